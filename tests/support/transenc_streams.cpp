/*
 * Turns recorded or caller-supplied PCM into core frames. The WAV reader scales 16-bit samples to
 * the 24-bit range, the next step cuts or loops one recording per channel to a common length, and
 * the encoder wrapper feeds PCM of that shape through a single encoder instance, frame after
 * frame. Failures come back as an empty vector, so callers have to test for that before indexing.
 */
#include "support/transenc_streams.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "zor_transenc1m5.h"

namespace zortest {

PcmChannel readMonoWav16(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t p) {
    return uint32_t{b[p]} | uint32_t{b[p + 1]} << 8 | uint32_t{b[p + 2]} << 16 | uint32_t{b[p + 3]} << 24;
  };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return {};
  size_t p = 12;
  int channels = 0, bits = 0;
  // The format chunk has to come before the data: a data chunk met while channels and bits are
  // still 0 is skipped like an unknown one.
  while (p + 8 <= b.size()) {
    const uint32_t size = u32(p + 4);
    if (std::memcmp(b.data() + p, "fmt ", 4) == 0 && p + 24 <= b.size()) {
      channels = b[p + 10] | b[p + 11] << 8;
      bits = b[p + 22] | b[p + 23] << 8;
    } else if (std::memcmp(b.data() + p, "data", 4) == 0 && channels == 1 && bits == 16) {
      PcmChannel s;
      // Bounded by the declared size and by the end of the file, so a truncated file yields the
      // samples it has. The int16_t cast sets the sign before scaling: bytes FF FF are -1 and
      // become -256.
      for (size_t i = p + 8; i + 1 < b.size() && i + 1 < p + 8 + size; i += 2)
        s.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8) * 256);
      return s;
    }
    // The fill byte after an odd chunk is not part of its size: size 5 moves p by 8 + 5 + 1 = 14.
    p += 8 + size + (size & 1);
  }
  return {};
}

std::vector<PcmChannel> speechChannels(int channels, size_t samples) {
  static const char *const kFiles[] = {"Front_Center.wav", "Front_Left.wav", "Front_Right.wav",
                                       "Rear_Left.wav",    "Rear_Right.wav", "Side_Left.wav",
                                       "Side_Right.wav",   "Rear_Center.wav", "Noise.wav"};
  std::vector<PcmChannel> out;
  for (int ch = 0; ch < channels; ++ch) {
    const PcmChannel s = readMonoWav16(std::string("/usr/share/sounds/alsa/") + kFiles[ch % 9]);
    // One absent recording empties the whole set; the check also keeps the modulo below from
    // dividing by zero.
    if (s.empty()) return {};
    PcmChannel c(samples);
    for (size_t i = 0; i < samples; ++i) c[i] = s[i % s.size()];
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::vector<uint8_t>> encodeCoreFrames(int channels, int lfe, int rate,
                                                   const std::vector<PcmChannel> &input, int frames) {
  zorUInt32 align = 0;
  const zorUInt32 size = ZORTransEnc1m5_Sizeof(&align);
  // aligned_alloc wants a multiple of the alignment, hence the rounding up: 1000 bytes at
  // alignment 16 become 1008. The block has to stay alive until the last frame is encoded.
  std::unique_ptr<void, decltype(&std::free)> block(std::aligned_alloc(align, (size + align - 1) / align * align),
                                                    &std::free);
  ZORTransEnc1m5Instance *enc = ZORTransEnc1m5_Initialize(block.get());
  ZORTransEnc1m5Config cfg{channels, lfe, 24, 1, rate, 0};
  if (enc == nullptr || ZORTransEnc1m5_Init(enc, &cfg) != 1) return {};
  const size_t len = rate > 48000 ? 1024 : 512;
  zorUInt32 fsize = 0;
  ZORTransEnc1m5_GetEncodeFrame_FSIZE(enc, &fsize);
  std::vector<std::vector<uint8_t>> out;
  std::vector<zorUInt16> words(1024);
  for (int f = 0; f < frames; ++f) {
    std::vector<const zorInt32 *> ptrs;
    for (const auto &ch : input) ptrs.push_back(ch.data() + len * static_cast<size_t>(f));
    zorUInt32 bytes = 0;
    // A failing frame discards those already encoded, so the result holds all the frames or none.
    if (ZORTransEnc1m5_Encode_Frame(enc, ptrs.data(), words.data(), 0, &bytes) <= 0) return {};
    std::vector<uint8_t> frame;
    // The length comes from fsize, not from the count the call reports: 2032 bytes are 1016 of the
    // 1024 words.
    for (zorUInt32 i = 0; i < fsize / 2; ++i) {
      frame.push_back(static_cast<uint8_t>(words[i] >> 8));
      frame.push_back(static_cast<uint8_t>(words[i] & 0xFF));
    }
    out.push_back(std::move(frame));
  }
  return out;
}

}  // namespace zortest
