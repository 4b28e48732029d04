// Benchmark support: `flac -d` of given PCM (looped to a length, encoded by
// flac at its default level), a generic lossless codec to compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zortest {

class FlacReference {
 public:
  // Writes the PCM (per channel, 24-bit, looped to `seconds`) as WAV and
  // encodes it; ok() is false when flac is not installed or fails.
  FlacReference(const std::vector<std::vector<int32_t>> &pcm, uint32_t rate, double seconds, const std::string &tag);
  ~FlacReference();
  FlacReference(const FlacReference &) = delete;
  FlacReference &operator=(const FlacReference &) = delete;
  bool ok() const { return ok_; }
  // Seconds one `flac -d` to /dev/null takes, or a negative value on failure.
  double decodeSeconds() const;
  double audioSeconds() const { return seconds_; }
  uint64_t pcmBytes() const { return bytes_; }

 private:
  std::string base_;
  double seconds_ = 0;
  uint64_t bytes_ = 0;
  bool ok_ = false;
};

}  // namespace zortest
