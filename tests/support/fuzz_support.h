// Test support for fuzz targets and their seed generators: writing seeds
// (a configuration byte, then stream bytes) and cutting a fuzz input into
// frames at the sync words it carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zortest {

// Writes seed0, seed1, ... into a directory.
class SeedWriter {
 public:
  explicit SeedWriter(std::string directory) : directory_(std::move(directory)) {}
  void write(uint8_t config, const std::vector<uint8_t> &stream);

 private:
  std::string directory_;
  int count_ = 0;
};

// Cuts the bytes at core and substream sync words (word-aligned, a
// substream after a core staying with it) into at most maxFrames frames,
// the last taking the rest; `use` gets each frame and its index.
void forEachSyncFrame(const uint8_t *data, size_t size, int maxFrames,
                      const std::function<void(const uint8_t *frame, size_t bytes, int index)> &use);

}  // namespace zortest
