/*
 * Stores seeds as one configuration byte followed by the stream, and splits fuzz input at sync
 * words found on 4-byte steps.
 */
#include "support/fuzz_support.h"

#include <fstream>

namespace zortest {

namespace {

bool syncAt(const uint8_t *p) {
  const uint32_t w = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  return w == 0x7FFE8001u || w == 0x64582025u;
}

}  // namespace

void SeedWriter::write(uint8_t config, const std::vector<uint8_t> &stream) {
  std::vector<uint8_t> seed = {config};
  seed.insert(seed.end(), stream.begin(), stream.end());
  std::ofstream(directory_ + "/seed" + std::to_string(count_++), std::ios::binary)
      .write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

void forEachSyncFrame(const uint8_t *data, size_t size, int maxFrames,
                      const std::function<void(const uint8_t *frame, size_t bytes, int index)> &use) {
  size_t start = 0;
  int frames = 0;
  // The final call below takes the remainder, so at most maxFrames - 1 cuts are made here.
  for (size_t i = 4; i + 4 <= size && frames + 1 < maxFrames; i += 4) {
    // Both ends must be sync words: input that does not begin with one is never cut and arrives
    // whole.
    if (!syncAt(data + i) || !syncAt(data + start)) continue;
    // A substream following a core belongs to the same frame.
    if (data[start] == 0x7F && data[i] == 0x64) continue;
    use(data + start, i - start, frames);
    start = i;
    ++frames;
  }
  use(data + start, size - start, frames);
}

}  // namespace zortest
