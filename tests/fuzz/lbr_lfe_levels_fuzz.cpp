// LFE and embedded-levels chunk payloads: the first bytes pick the geometry
// (rate, up-sampling, layout, spatial sets), the rest is the chunk. A frame
// of LFE decode (16 sub-frames, then a ring-down one) and a frame of levels
// with the un-scaling gains of every slot, twice so the ramps carry over.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"

namespace {

// Sets up a decoder by hand from four control bytes, without the normal initialization, and feeds
// the same payload to the LFE decoder and then to the embedded-levels readers. The geometry fields
// have to agree with each other as a real setup would leave them, so most of the code derives them
// from the rate, mode and channel count. Both parts share one sample buffer, and the gains are
// applied to whatever the LFE part left there.
const zorUInt32 kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
const zorUInt32 kModes[] = {LBR_UPSAMPLE_NONE, LBR_UPSAMPLE_1_5X, LBR_UPSAMPLE_2X,
                            LBR_UPSAMPLE_3X,   LBR_UPSAMPLE_4X,   LBR_UPSAMPLE_8X};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  auto d = std::make_unique<LBRDEC_Decoder>();
  const zorUInt32 rate = kRates[data[0] % 10];
  // One byte gives both choices: 47 picks rate index 7, 44100, and mode index 4, the 4X mode.
  const zorUInt32 mode = kModes[(data[0] / 10) % 6];
  const int r = rate < 14000 ? 0 : rate < 28000 ? 1 : rate < 50000 ? 2 : 3;
  // Holds twice the up-sampling factor so that 1.5 stays a whole number, 3; the sizes below divide
  // by 2 again.
  const int factor2 = mode == LBR_UPSAMPLE_1_5X ? 3 : mode == LBR_UPSAMPLE_2X ? 4 : mode == LBR_UPSAMPLE_3X ? 6
                      : mode == LBR_UPSAMPLE_4X ? 8 : mode == LBR_UPSAMPLE_8X ? 16 : 2;
  if ((32 << r) * factor2 / 2 > LBR_MAX_BLOCK) return 0;  // block sizes the decoder refuses
  d->coreSampleRate = rate;
  d->upsampleMode = mode;
  d->rangeIndex = static_cast<zorUInt8>(r);
  // At 48000 with the 1.5X mode this is 4096 * 3 / 2 = 6144 samples, or 384 per sub-frame.
  d->frameSize = static_cast<zorUInt16>((1024 << r) * factor2 / 2);
  d->subframeSize = static_cast<zorUInt16>(d->frameSize / 16);
  d->totalChannels = static_cast<zorUInt8>(1 + data[1] % 12);
  d->nonLfeChannels = static_cast<zorUInt8>(d->totalChannels - ((data[1] & 0x80) && d->totalChannels > 1 ? 1 : 0));
  d->codedChannels = d->nonLfeChannels;
  // Needing more than four channels leaves at least four without the LFE, so the subtraction below
  // keeps at least two coded channels.
  d->extendedDownmix = (data[2] & 1) && d->totalChannels > 4;
  if (d->extendedDownmix) d->codedChannels = static_cast<zorUInt8>(d->nonLfeChannels - 2);
  d->lfeInExtension = (data[2] >> 1) & 1;
  d->startupCountdown = (data[2] >> 2) & 1;
  d->strictValues = (data[2] >> 3) & 1;
  const bool spatial = (data[2] >> 4) & 1;
  // The extended downmix wins over the spatial mode, and stereo-only output is allowed only when
  // the spatial mode is off.
  d->spatialMode = spatial && !d->extendedDownmix;
  d->stereoDownmixOnly = !d->spatialMode && ((data[2] >> 5) & 1);
  for (int slot = 0; slot < LBR_LEVEL_SLOTS; ++slot) d->prevScaleIndex[slot] = static_cast<zorUInt8>(data[3] >> 3);

  std::vector<zorUInt8> payload(data + 4, data + size);
  const size_t length = payload.size() > 65535 ? 65535 : payload.size();
  // The length is capped to fit the chunk's 16-bit field, and eight zero bytes follow it; the
  // stream is told both sizes.
  payload.resize(length + 8, 0);
  LBR_BitStream s;
  lbr_OpenBitStream(&s, payload.data(), static_cast<zorUInt32>(length), static_cast<zorUInt32>(payload.size()));
  std::vector<zorInt32> out(LBR_MAX_SUBFRAME + 1);
  zorInt32 count = 0;
  lbrdec_LfeAdpcm_Initialize(d.get());
  // Tested after the initialize call, since nothing here sets the interpolation itself; it skips
  // LFE decoding for geometries over the sub-frame limit.
  if (d->lfeInterpolation * 4 <= LBR_MAX_SUBFRAME) {
    lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &s);
    for (int sf = 0; sf < 16; ++sf) lbrdec_LfeAdpcm_DecodeSubFrame(d.get(), out.data(), &count);
    lbrdec_LfeAdpcm_RingDown(d.get(), out.data(), &count);
  }

  LBR_Chunk chunk{11, 2, static_cast<zorUInt16>(length), payload.data()};
  d->embedLevelsChunk = &chunk;
  d->frameEnd = payload.data() + payload.size();
  if (spatial) {
    zorUInt8 replace[320], source[320];
    // Reopened from the start because the LFE part has already read from this stream.
    lbr_OpenBitStream(&s, payload.data(), static_cast<zorUInt32>(length), static_cast<zorUInt32>(payload.size()));
    lbrdec_ReadEmbedLevelsSpatial(d.get(), &s, replace, source, sizeof replace);
  }
  for (int frame = 0; frame < 2; ++frame) {
    lbrdec_ReadEmbedLevels(d.get());
    for (int sf = 0; sf < 16; ++sf) {
      d->subframeIndex = static_cast<zorUInt8>(sf);
      for (int slot = 0; slot < LBR_LEVEL_SLOTS; ++slot) {
        LBRDEC_ComputeUnScaling(d.get(), slot);
        lbrdec_ApplyUnScaling(d.get(), out.data(), d->subframeSize);
      }
    }
  }
  float contributions[4], levels[LBR_LEVEL_SLOTS];
  zorInt32 a, b;
  LBRDEC_GetMultichannelDownMixParameters(d.get(), contributions, levels, &a, &b, data[3] & 1);
  return 0;
}
