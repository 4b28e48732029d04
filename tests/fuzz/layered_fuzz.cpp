// Layer files in memory through the layered-audio reader and rebuild: every
// frame read is rebuilt until a layer file ends or a critical code stops it.
// Input: a layer count byte, a CRC flag byte, then per layer a 2-byte length
// and that many bytes (the last layer takes the rest).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zor_flib_print.h"
#include "zor_layered_audio.h"

namespace {
void discard(const char *, size_t, void *) {}
constexpr int kCapacity = 9220;
constexpr int kOutput = 8192;
constexpr int kMaxFrames = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  zor_flib_set_output_sink(discard, nullptr);
  const int layers = data[0] % (ZORLAR_MAX_LAYERS + 2);  // 0 and 9 are refused
  const int crc = data[1] & 1;
  size_t at = 2;
  std::vector<std::vector<uint8_t>> contents(ZORLAR_MAX_LAYERS);
  for (int n = 0; n < layers && n < ZORLAR_MAX_LAYERS; ++n) {
    size_t len = size - at;
    if (n + 1 < layers && at + 2 <= size) {
      len = static_cast<size_t>(data[at] << 8 | data[at + 1]);
      at += 2;
      if (len > size - at) len = size - at;
    }
    contents[n].assign(data + at, data + at + len);
    at += len;
  }
  FILE *files[ZORLAR_MAX_LAYERS] = {};
  for (int n = 0; n < ZORLAR_MAX_LAYERS; ++n) {
    // fmemopen refuses an empty buffer; an empty layer is an empty file.
    contents[n].push_back(0);
    files[n] = fmemopen(contents[n].data(), contents[n].size() - 1 ? contents[n].size() - 1 : 1, "rb");
    if (files[n] && contents[n].size() == 1) std::fgetc(files[n]);
  }
  std::vector<std::vector<uint8_t>> buffers(ZORLAR_MAX_LAYERS, std::vector<uint8_t>(kCapacity));
  zorLARFrameBuffer frames[ZORLAR_MAX_LAYERS];
  for (int n = 0; n < ZORLAR_MAX_LAYERS; ++n) frames[n] = {buffers[n].data(), 0, kCapacity};
  std::vector<uint8_t> out(kOutput);
  for (int k = 0; k < kMaxFrames; ++k) {
    zorInt32 count = layers;
    const zorInt32 got = ZORLAR_GetFrames(files, frames, &count);
    if (got != 0 && got != ZORLAR_LAYER_END && got != ZORLAR_NO_EXECUTABLE_ABOVE) break;
    if (count < 1 || count > layers) __builtin_trap();
    for (int n = 0; n < count; ++n)
      if (frames[n].size < 0 || frames[n].size > kCapacity) __builtin_trap();
    zorLARFrameBuffer output{out.data(), 0, kOutput};
    zorInt32 used = 0;
    ZORLAR_RebuildFrame(frames, &output, count, &used, 3, static_cast<zorUInt32>(k), crc);
    if (output.size < 0 || output.size > kOutput || used < -1 || used >= count) __builtin_trap();
  }
  for (FILE *f : files)
    if (f) std::fclose(f);
  zor_flib_set_output_sink(nullptr, nullptr);
  return 0;
}
