#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs the whole suite: a release build,
# an AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer
# build of the multi-threaded parts, and the fuzz targets for a fixed number
# of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev alsa-utils sox flac python3 pkg-config libomxil-bellagio-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${missing[@]}"
fi

jobs=$(nproc)
fuzz_runs=${ZOR_FUZZ_RUNS:-100000}
fuzz_seconds=${ZOR_FUZZ_SECONDS:-30}
# Inputs may grow to a full-size frame (16 KB) and beyond a few of them.
fuzz_max_len=${ZOR_FUZZ_MAX_LEN:-20000}

echo "=== release build ==="
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" | tee build/release-ctest.log

echo "=== the README's main job, in an empty directory ==="
root=$(pwd)
demo_dir=$(mktemp -d)
(cd "$demo_dir" && "$root/build/release/apps/zordec")
soxi "$demo_dir/demo_5.1.wav"
rm -rf "$demo_dir"

echo "=== address + undefined behaviour sanitizer build ==="
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZOR_SANITIZE=ON -DZOR_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs" | tee build/asan-ctest.log

echo "=== thread sanitizer build (the Android component and players on threads) ==="
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZOR_THREAD_SANITIZE=ON -DZOR_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target test_android
# Only test_android is built; the other executables show up as *_NOT_BUILT.
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -E '_NOT_BUILT$' | tee build/tsan-ctest.log

echo "=== fuzz targets ==="
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZOR_SANITIZE=ON -DZOR_BUILD_FUZZ=ON -DZOR_BUILD_BENCH=OFF
cmake --build build/fuzz -j "$jobs"
shopt -s nullglob
# The targets run side by side, each with its own corpus and log.
run_fuzz() {
  local target=$1 name
  name=$(basename "$target" _fuzz)
  local corpus=build/fuzz/corpus/$name log=build/fuzz/$name.log
  rm -rf "$corpus"; mkdir -p "$corpus"
  if [ -x "build/fuzz/tests/${name}_seeds" ]; then
    "build/fuzz/tests/${name}_seeds" "$corpus" >"$log" 2>&1 || { cat "$log"; return 1; }
  fi
  if "$target" -runs="$fuzz_runs" -max_total_time="$fuzz_seconds" -max_len="$fuzz_max_len" \
               -print_final_stats=1 "$corpus" >>"$log" 2>&1; then
    echo "--- $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs"
  else
    echo "--- $name FAILED"; tail -n 60 "$log"; return 1
  fi
}
export -f run_fuzz
export fuzz_runs fuzz_seconds fuzz_max_len
targets=(build/fuzz/tests/*_fuzz)
fuzz_targets=${#targets[@]}
echo "--- $fuzz_targets targets, each up to $fuzz_runs inputs or $fuzz_seconds s, $jobs at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_fuzz "$1"' _ {}
count() { sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -n 1; }
total=$(( $(count build/release-ctest.log) + $(count build/asan-ctest.log) + $(count build/tsan-ctest.log) + fuzz_targets ))
echo "all suites passed (release, address/undefined and thread sanitizers, $fuzz_targets fuzz targets)"
echo "$total passed, 0 failed"
