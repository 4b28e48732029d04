// Arbitrary PCM (any 32-bit values, not only 24-bit ones) and set-ups through
// the trans-encoder: every frame must stay within its 2032 bytes, start with
// the sync word and never touch memory outside the instance and the output.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zor_transenc1m5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  static const zorInt32 kRates[4] = {44100, 48000, 88200, 96000};
  const int channels = 1 + data[0] % 5;
  const int lfe = (data[0] >> 3) & 1;
  const zorInt32 rate = kRates[(data[0] >> 4) & 3];
  const int frames = 1 + (data[1] & 3);
  const size_t frameLength = rate > 48000 ? 1024 : 512;
  data += 2;
  size -= 2;

  zorUInt32 align = 0;
  const zorUInt32 bytes = ZORTransEnc1m5_Sizeof(&align);
  void *block = std::aligned_alloc(align, (bytes + align - 1) / align * align);
  ZORTransEnc1m5Instance *enc = ZORTransEnc1m5_Initialize(block);
  ZORTransEnc1m5Config cfg{channels, lfe, 24, 1, rate, 0};
  if (ZORTransEnc1m5_Init(enc, &cfg) != 1) abort();

  // The input bytes, repeated, as 32-bit samples.
  const size_t total = frameLength * static_cast<size_t>(frames);
  std::vector<std::vector<zorInt32>> pcm(static_cast<size_t>(channels + lfe), std::vector<zorInt32>(total, 0));
  size_t k = 0;
  for (auto &ch : pcm)
    for (auto &v : ch) {
      zorUInt32 w = 0;
      for (int b = 0; b < 4 && size > 0; ++b, ++k) w = (w << 8) | data[k % size];
      v = static_cast<zorInt32>(w);
    }
  std::vector<zorUInt16> out(1024);
  for (int f = 0; f < frames; ++f) {
    std::vector<const zorInt32 *> in;
    for (auto &ch : pcm) in.push_back(ch.data() + frameLength * static_cast<size_t>(f));
    zorUInt32 written = 0;
    const zorInt32 bits = ZORTransEnc1m5_Encode_Frame(enc, in.data(), out.data(), 0, &written);
    if (bits <= 0 || bits > 2032 * 8 || written != 2048 || out[0] != 0x7FFE || out[1] != 0x8001) abort();
  }
  ZORTransEnc1m5_Deinitialize(enc);
  std::free(block);
  return 0;
}
