// Whole LBR frames through the decoder's exported calls: the first byte
// picks a layout from a table (mono to 5.1, with the extra pair, the
// extended downmix, 16 and 24 bits, every rate range and up-sampling mode),
// the second the flags (strict values and checksum, per-channel output);
// the rest is split into frames by 2-byte lengths and decoded one after the
// other, whole or sub-frame by sub-frame, with the ancillary and level
// queries after each.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zor_lbr_decoder.h"

namespace {

struct Layout {
  zorUInt16 channels;
  zorUInt32 sampleRate;
  zorUInt32 flags;
};

const Layout kLayouts[] = {
    {1, 8000, 0},
    {1, 11025, LBRDEC_FLAG_UPSAMPLE_2X},
    {2, 16000, LBRDEC_FLAG_UPSAMPLE_3X},
    {2, 24000, LBRDEC_FLAG_24BIT},
    {2, 32000, LBRDEC_FLAG_UPSAMPLE_1_5X},
    {2, 44100, 0},
    {2, 48000, LBRDEC_FLAG_EXTRA_PAIR},
    {2, 48000, LBRDEC_FLAG_EXTRA_PAIR | LBRDEC_FLAG_STEREO_ONLY},
    {3, 48000, LBRDEC_FLAG_LFE},
    {4, 96000, LBRDEC_FLAG_UPSAMPLE_2X | LBRDEC_FLAG_24BIT},
    {4, 96000, 0},
    {5, 48000, LBRDEC_FLAG_EXTRA_PAIR},
    {6, 48000, LBRDEC_FLAG_LFE},
    {6, 48000, LBRDEC_FLAG_LFE | LBRDEC_FLAG_24BIT | LBRDEC_FLAG_EXTRA_PAIR},
    {6, 48000, LBRDEC_FLAG_LFE | LBRDEC_FLAG_EXT_DOWNMIX},
    {6, 48000, LBRDEC_FLAG_LFE | LBRDEC_FLAG_EXT_DOWNMIX | LBRDEC_FLAG_LFE_IN_EXT},
    {5, 44100, LBRDEC_FLAG_EXT_DOWNMIX},
    {6, 48000, LBRDEC_FLAG_LFE | LBRDEC_FLAG_STEREO_ONLY},
    {2, 8000, LBRDEC_FLAG_UPSAMPLE_8X},
    {2, 24000, LBRDEC_FLAG_UPSAMPLE_4X},
    {8, 48000, LBRDEC_FLAG_LFE},
    {8, 48000, LBRDEC_FLAG_EXTRA_PAIR},
};
constexpr size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const Layout &l = kLayouts[data[0] % kLayoutCount];
  const uint8_t opts = data[1];
  LBRDEC_Decoder *d = nullptr;
  if (LBRDEC_Allocate(&d) != 0) return 0;
  LBRDEC_InitParams p{};
  p.version = 0x0801;
  p.channels = l.channels;
  p.sampleRate = l.sampleRate;
  p.bitRate = 64000u * l.channels;
  p.nominalBitRate = (opts & 1) ? 0 : p.bitRate;
  p.flags = l.flags | ((opts & 2) ? LBRDEC_FLAG_STRICT_VALUES : 0u) | ((opts & 4) ? LBRDEC_FLAG_STRICT_CHECKSUM : 0u) |
            ((opts & 8) ? LBRDEC_FLAG_NON_INTERLEAVED : 0u);
  if (LBRDEC_Initialize(d, &p) != 0) {
    LBRDEC_Free(&d);
    return 0;
  }
  const zorUInt32 out = p.channels;
  const zorUInt32 perChannel = p.pcmBytesPerFrame / out;
  std::vector<std::vector<zorUInt8>> pcm((opts & 8) ? out : 1, std::vector<zorUInt8>((opts & 8) ? perChannel : p.pcmBytesPerFrame));
  std::vector<LBR_Buffer> outputs(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) outputs[i] = {static_cast<zorUInt32>(pcm[i].size()), pcm[i].data()};
  std::vector<zorUInt8> ancillary(64);
  size_t at = 2;
  int frames = 0;
  while (at + 2 <= size && frames < 6) {
    size_t n = size_t{data[at]} | size_t{data[at + 1]} << 8;
    at += 2;
    if (n > size - at) n = size - at;
    std::vector<zorUInt8> frame(data + at, data + at + n);
    at += n;
    ++frames;
    LBR_Buffer f{static_cast<zorUInt32>(frame.size()), frame.empty() ? nullptr : frame.data()};
    LBR_Buffer anc{static_cast<zorUInt32>(ancillary.size()), ancillary.data()};
    LBR_Buffer sized = f;
    LBRDEC_ReadActualFrameSize(d, &sized);
    if (opts & 16) {
      // Sub-frame by sub-frame, each into the start of the buffers.
      for (int sf = 0; sf < 16; ++sf) LBRDEC_DecodeSubFrame(d, &f, outputs.data(), sf == 0 ? &anc : nullptr);
    } else {
      LBRDEC_DecodeFrame(d, &f, outputs.data(), &anc);
    }
    LBR_Buffer anc2{static_cast<zorUInt32>(ancillary.size()), ancillary.data()};
    LBRDEC_GetAncillaryData(&f, &anc2);
    float contributions[4], levels[10];
    zorInt32 a = 0, b = 0;
    LBRDEC_GetMultichannelDownMixParameters(d, contributions, levels, &a, &b, frames & 1);
    if (opts & 32) {
      LBRDEC_InitParams q = p;
      q.bitRate = static_cast<zorUInt32>(frame.size()) * 100u;
      q.nominalBitRate = (frames & 1) ? 0 : q.bitRate;
      LBRDEC_ChangeBitRate(d, &q);
    }
  }
  LBRDEC_Free(&d);
  return 0;
}
