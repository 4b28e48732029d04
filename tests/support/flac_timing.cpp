/*
 * Measures how long the flac command line tool takes to decode given PCM, as a reference time. The
 * constructor writes a temporary WAV file and encodes it once; decodeSeconds then times only the
 * decode and can be called repeatedly until the destructor deletes both files.
 */
#include "support/flac_timing.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace zortest {

namespace {

void putLE(std::ofstream &o, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// The process id keeps parallel runs apart; objects alive together in one process need different
// tags.
FlacReference::FlacReference(const std::vector<std::vector<int32_t>> &pcm, uint32_t rate, double seconds,
                             const std::string &tag)
    : base_("/tmp/zor_flac_" + std::to_string(getpid()) + "_" + tag), seconds_(seconds) {
  if (pcm.empty() || pcm[0].empty() || std::system("flac --version > /dev/null 2>&1") != 0) return;
  const size_t total = static_cast<size_t>(rate * seconds), channels = pcm.size(), length = pcm[0].size();
  bytes_ = uint64_t{total} * channels * 3;
  {
    // The enclosing braces close the file, flushing its buffer, before flac reads it.
    std::ofstream o(base_ + ".wav", std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(bytes_);
    o.write("RIFF", 4);
    // RIFF size leaves out its own first 8 bytes: 44 header bytes - 8 = 36.
    putLE(o, 36 + bytes, 4);
    o.write("WAVEfmt ", 8);
    putLE(o, 16, 4);
    putLE(o, 1, 2);
    putLE(o, static_cast<uint32_t>(channels), 2);
    putLE(o, rate, 4);
    putLE(o, static_cast<uint32_t>(rate * channels * 3), 4);
    putLE(o, static_cast<uint32_t>(channels * 3), 2);
    putLE(o, 24, 2);
    o.write("data", 4);
    putLE(o, bytes, 4);
    // Repeats the input until the duration is filled; every channel needs at least pcm[0].size()
    // samples.
    for (size_t i = 0; i < total; ++i)
      for (size_t c = 0; c < channels; ++c) putLE(o, static_cast<uint32_t>(pcm[c][i % length]), 3);
  }
  const std::string encode = "flac -s -f --channel-map=none -o " + base_ + ".flac " + base_ + ".wav";
  ok_ = std::system(encode.c_str()) == 0;
}

FlacReference::~FlacReference() {
  std::remove((base_ + ".wav").c_str());
  std::remove((base_ + ".flac").c_str());
}

double FlacReference::decodeSeconds() const {
  if (!ok_) return -1;
  const std::string decode = "flac -s -d -f -o /dev/null " + base_ + ".flac";
  // The measured time includes starting the shell and the tool.
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(decode.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace zortest
