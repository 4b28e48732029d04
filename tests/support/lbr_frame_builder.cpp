/*
 * Turns a stream layout and a set of content records into the bytes of one LBR frame. The layout
 * methods build on one another: the up-sampling flags give the core rate, the rate gives the range
 * index, and that sets band count and frame length. Channel counts come from the same flags and
 * decide how many channels the spatial and tonal writers are given. Content passes through
 * lbrFrameChunks, which fixes the chunk order, and then to buildFrame.
 */
#include "support/lbr_frame_builder.h"

#include <algorithm>
#include <stdexcept>

namespace zortest::lbr {

LBRDEC_InitParams LbrLayout::params() const {
  LBRDEC_InitParams p{};
  p.version = version;
  p.channels = channels;
  p.sampleRate = sampleRate;
  p.bitRate = bitRate;
  p.nominalBitRate = nominalBitRate;
  p.flags = flags;
  return p;
}

namespace {

// Up-sampling factor as numerator / 2.
int upTimesTwo(uint32_t flags) {
  switch (flags & LBRDEC_FLAG_UPSAMPLE_MASK) {
    case LBRDEC_FLAG_UPSAMPLE_1_5X: return 3;
    case LBRDEC_FLAG_UPSAMPLE_2X: return 4;
    case LBRDEC_FLAG_UPSAMPLE_3X: return 6;
    case LBRDEC_FLAG_UPSAMPLE_4X: return 8;
    case LBRDEC_FLAG_UPSAMPLE_8X: return 16;
    default: return 2;
  }
}

}  // namespace

uint32_t LbrLayout::coreRate() const {
  const uint32_t mode = flags & LBRDEC_FLAG_UPSAMPLE_MASK;
  if (mode == LBRDEC_FLAG_UPSAMPLE_1_5X) return sampleRate * 2 / 3;
  return sampleRate * 2 / static_cast<uint32_t>(upTimesTwo(flags));
}

int LbrLayout::rangeIndex() const {
  const uint32_t r = coreRate();
  return r < 14000 ? 0 : r < 28000 ? 1 : r < 50000 ? 2 : 3;
}

// Multiplying before halving keeps 1.5 exact: range index 0 gives 1024 * 3 / 2 = 1536.
int LbrLayout::frameSamples() const { return (1024 << rangeIndex()) * upTimesTwo(flags) / 2; }

int LbrLayout::totalChannels() const {
  int n = channels;
  // The extended downmix wins when both flags are set, so the two additions never add up.
  if (flags & LBRDEC_FLAG_EXT_DOWNMIX) n += 4;
  else if (flags & LBRDEC_FLAG_EXTRA_PAIR) n += 2;
  return n;
}

int LbrLayout::nonLfeChannels() const { return totalChannels() - (lfe() ? 1 : 0); }

int LbrLayout::outputChannels() const {
  const bool ext = (flags & LBRDEC_FLAG_EXT_DOWNMIX) != 0;
  int out = channels + (ext ? 2 : 0) - (ext && (flags & LBRDEC_FLAG_LFE_IN_EXT) ? 1 : 0);
  // The stereo-only flag has no effect on an extended-downmix layout.
  if (!ext && (flags & LBRDEC_FLAG_STEREO_ONLY)) out = std::min(totalChannels(), 2);
  return out;
}

int LbrLayout::codedChannels() const {
  const bool ext = (flags & LBRDEC_FLAG_EXT_DOWNMIX) != 0;
  const bool stereoOnly = !ext && (flags & LBRDEC_FLAG_STEREO_ONLY);
  // Adds back the channel outputChannels() took off for an LFE in the extension. Six channels with
  // both LFE flags and the extended downmix give 7 outputs, then 8, then 7 coded.
  int coded = outputChannels() + (ext && (flags & LBRDEC_FLAG_LFE_IN_EXT) ? 1 : 0);
  if (lfe() && !stereoOnly) --coded;
  return coded;
}

std::vector<ChunkRecord> lbrFrameChunks(const LbrLayout &layout, const LbrFrameContent &content) {
  std::vector<ChunkRecord> chunks;
  auto add = [&](uint8_t id, std::vector<uint8_t> payload) {
    ChunkRecord c;
    c.id = id;
    c.payload = std::move(payload);
    chunks.push_back(std::move(c));
  };
  if (content.ancillary) add(1, *content.ancillary);
  // Both forms are written under chunk id 11, so a frame holds one or the other.
  if (content.levels && content.spatial) throw std::invalid_argument("one embedded-levels form per frame");
  if (content.levels) add(11, embedLevelsPayload(*content.levels));
  if (content.spatial) add(11, spatialReplacePayload(*content.spatial, layout.bands(), layout.codedChannels()));
  if (content.lfe) add(10, lfePayload(*content.lfe));
  for (const TonalChunkRecord &t : content.tonal) {
    if (t.group < 0 || t.group > 4) throw std::invalid_argument("tonal group outside 0..4");
    LsbWriter w;
    if (layout.flags & LBRDEC_FLAG_EXT_DOWNMIX) {
      const int n = layout.nonLfeChannels();
      // The two reads split the non-LFE channels and share one chunk: with n = 9 and k = 3, six go
      // to slots and three to extensionSlots. TonalChunkRecord::channels is ignored here.
      const int k = content.levels && content.levels->channelB < layout.codedChannels() ? 4 : 3;
      putTonalGroup(w, t.group, n - k, t.slots);
      putTonalGroup(w, t.group, k, t.extensionSlots);
    } else {
      putTonalGroup(w, t.group, t.channels < 0 ? layout.nonLfeChannels() : t.channels, t.slots);
    }
    // Ids run down as groups go up: group 0 is 0x15, group 4 is 0x11.
    add(static_cast<uint8_t>(0x15 - t.group), w.bytes());
  }
  for (const ChunkRecord &c : content.residual) {
    if (c.id < 48 || c.id > 111) throw std::invalid_argument("residual chunk id outside 48..111");
    chunks.push_back(c);
  }
  // These ids are not range-checked, unlike the residual ones.
  for (const ChunkRecord &c : content.extra) chunks.push_back(c);
  return chunks;
}

std::vector<uint8_t> buildLbrFrame(const LbrLayout &layout, const LbrFrameContent &content) {
  FrameRecord f;
  f.id = content.frameId;
  f.wrongChecksum = content.wrongChecksum;
  f.padTo = content.padTo;
  f.chunks = lbrFrameChunks(layout, content);
  return buildFrame(f);
}

TonalChunkRecord tonalTone(int bin, int amplitude, int channel, int channels) {
  TonalChunkRecord t;
  t.group = 0;
  t.channels = channels;
  TonalSlotRecord slot;
  TonalWaveRecord wave;
  // Positions have 32 steps per bin, so bin 10 becomes 320.
  wave.f = bin << 5;
  wave.mainChannel = channel;
  wave.amplitude = amplitude;
  slot.waves.push_back(wave);
  t.slots.push_back(slot);
  return t;
}

}  // namespace zortest::lbr
