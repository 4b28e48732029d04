#!/bin/bash
# Whole-process comparison, in one run and alternated: zordec of a 60 s 5.1
# 48 kHz 24-bit stream to WAV beside `flac -d` of the same audio as 24-bit
# FLAC, and zorenc beside `flac -5` encoding. Prints the median of each.
#   bench/cli_bench.sh [build dir] [rounds]
set -euo pipefail
build=${1:-build/release}
rounds=${2:-5}
command -v flac >/dev/null || { echo "flac absent: skipped"; exit 0; }
command -v sox >/dev/null || { echo "sox absent: skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 60 s of 5.1 recorded speech, a voice on every channel all the time (the
# alsa-utils recordings looped); the demonstration programme if absent.
voices=/usr/share/sounds/alsa
if [ -f "$voices/Front_Left.wav" ]; then
  parts=()
  for v in Front_Left Front_Right Front_Center Noise Rear_Left Rear_Right; do
    sox "$voices/$v.wav" -b 24 "$work/$v.wav" repeat 60 trim 0 60
    parts+=("$work/$v.wav")
  done
  # sox writes WAVE_FORMAT_EXTENSIBLE above two channels, as flac requires.
  sox -M "${parts[@]}" -b 24 "$work/long.wav"
else
  "$build/apps/zor_demo_source" "$work/demo.wav"
  sox "$work/demo.wav" "$work/long.wav" repeat 6 trim 0 60
fi
"$build/apps/zorenc" -o "$work/long.zor" "$work/long.wav" >/dev/null
flac -s -5 -f -o "$work/long.flac" "$work/long.wav"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
dec=() fdec=() enc=() fenc=()
for ((r = 0; r < rounds; ++r)); do
  dec+=("$(seconds "$build/apps/zordec" -f "$work/long.zor" -o "$work/out.wav")")
  fdec+=("$(seconds flac -s -d -f -o "$work/out_flac.wav" "$work/long.flac")")
  enc+=("$(seconds "$build/apps/zorenc" -f -o "$work/again.zor" "$work/long.wav")")
  fenc+=("$(seconds flac -s -5 -f -o "$work/again.flac" "$work/long.wav")")
done
d=$(printf '%s\n' "${dec[@]}" | median) fd=$(printf '%s\n' "${fdec[@]}" | median)
e=$(printf '%s\n' "${enc[@]}" | median) fe=$(printf '%s\n' "${fenc[@]}" | median)
printf 'decode 60 s 5.1: zordec %.3f s, flac -d %.3f s (ratio %.2f)\n' "$d" "$fd" "$(echo "$d / $fd" | bc -l)"
printf 'encode 60 s 5.1: zorenc %.3f s, flac -5 %.3f s (ratio %.2f)\n' "$e" "$fe" "$(echo "$e / $fe" | bc -l)"
