// Lossless assets through the frame parser, the segmenter, the CA decoder and
// its downmix stage: every frame decodes to exactly the PCM it was encoded
// from; a corrupt frame is played from the core and counted, the next one is
// exact again.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/zor_debug.h"
#include "downmixer/zor_downmixer.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"
#include "extensions/xll/zor_xll_internal.h"
#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/hybrid_streams.h"
#include "support/output_capture.h"
#include "support/xll_harness.h"
#include "support/xll_downmix_model.h"
#include "support/xll_encoder.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;
using Pcm = std::vector<std::vector<int32_t>>;

constexpr uint32_t C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20;

// Tones and noise, `bits` wide, near full scale.
Pcm signal(size_t channels, size_t samples, int bits, uint32_t seed) {
  Pcm pcm(channels, std::vector<int32_t>(samples));
  std::mt19937 rng(seed);
  const double peak = std::ldexp(1.0, bits - 1) - 1;
  for (size_t c = 0; c < channels; ++c) {
    const double f = 0.003 * static_cast<double>(c + 1), g = 0.0171 * static_cast<double>(c + 2);
    for (size_t i = 0; i < samples; ++i) {
      const double noise = static_cast<double>(rng() % 2001) / 1000.0 - 1.0;
      const double v = 0.6 * std::sin(f * static_cast<double>(i)) + 0.3 * std::sin(g * static_cast<double>(i)) +
                       0.05 * noise;
      pcm[c][i] = static_cast<int32_t>(std::lround(v * peak));
    }
  }
  return pcm;
}

struct LosslessCase {
  std::string name;
  std::vector<std::vector<uint32_t>> setMasks;  // speaker bit of each channel, per set
  int bits;
  uint8_t rateIndex;  // 6 44.1 kHz, 12 48 kHz, 13 96 kHz
  uint8_t rateCode;   // the asset's
};

std::vector<LosslessCase> cases() {
  return {
      {"mono 16-bit 48 kHz", {{C}}, 16, 12, 12},
      {"stereo 24-bit 44.1 kHz", {{L, R}}, 24, 6, 6},
      {"stereo 16-bit 96 kHz", {{L, R}}, 16, 13, 13},
      {"C L R 24-bit 48 kHz", {{C, L, R}}, 24, 12, 12},
      {"quad 16-bit 44.1 kHz", {{L, R, Ls, Rs}}, 16, 6, 6},
      {"five 24-bit 96 kHz", {{C, L, R, Ls, Rs}}, 24, 13, 13},
      {"5.1 in 2 + 4 24-bit 48 kHz", {{L, R}, {C, Ls, Rs, LFE}}, 24, 12, 12},
      {"5.1 in one set 16-bit 48 kHz", {{C, L, R, Ls, Rs, LFE}}, 16, 12, 12},
  };
}

struct Built {
  std::vector<std::vector<uint8_t>> frames;  // substream frames
  Pcm pcm;                                   // per channel, set order
  std::vector<uint32_t> masks;               // speaker bit per channel
};

Built buildLossless(const LosslessCase &c, size_t frames, int log2Segments = 3) {
  XllEncodeLayout layout;
  layout.log2SamplesPerSegment = 6;
  layout.log2SegmentsPerFrame = static_cast<uint8_t>(log2Segments);
  Built b;
  for (const auto &masks : c.setMasks) {
    XllEncodeSet s;
    s.numChannels = static_cast<uint8_t>(masks.size());
    s.pcmResolution = s.storageWidth = static_cast<uint8_t>(c.bits);
    s.sampleRateIndex = c.rateIndex;
    s.channelMask = 0;
    for (uint32_t m : masks) s.channelMask |= m;
    // Channels of a set are listed in mask-bit order, as the set numbers them.
    layout.sets.push_back(s);
    for (uint32_t m : masks) b.masks.push_back(m);
  }
  const size_t frameLength = size_t{1} << (layout.log2SamplesPerSegment + layout.log2SegmentsPerFrame);
  XllEncodeInput in;
  in.pcm = signal(b.masks.size(), frames * frameLength, c.bits, 7);
  b.pcm = in.pcm;
  for (const auto &f : xllEncode(layout, in))
    b.frames.push_back(alignedXllSubstream(f, 1, c.rateCode, static_cast<uint16_t>(b.masks.size())));
  return b;
}

uint32_t slotOf(uint32_t mask) { return static_cast<uint32_t>(__builtin_ctz(mask)); }

// The decoded PCM of a channel: 16-bit channels come out raised to 24 bits.
std::vector<int32_t> expected(const std::vector<int32_t> &in, int bits) {
  std::vector<int32_t> out(in);
  if (bits < 24)
    for (int32_t &v : out) v = static_cast<int32_t>(static_cast<uint32_t>(v) << (24 - bits));
  return out;
}

TEST(CALossless, LosslessOnlyAssetsDecodeExactlyThroughTheCADecoder) {
  for (const LosslessCase &c : cases()) {
    SCOPED_TRACE(c.name);
    const Built b = buildLossless(c, 4);
    ASSERT_EQ(b.frames.size(), 4u);
    CAPipeline p(1);
    const auto results = p.decodeStream(concatFrames(b.frames));
    ASSERT_EQ(results.size(), 4u);
    for (const FrameResult &r : results) {
      EXPECT_EQ(r.parseResult, 1);
      EXPECT_GT(r.total, 0u);
      for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
    }
    EXPECT_EQ(p.decoder()->losslessValid, 1u);
    EXPECT_EQ(p.decoder()->frameFailed, 0u);
    uint32_t mask = 0;
    for (uint32_t m : b.masks) mask |= m;
    EXPECT_EQ(p.pcm().speakerMask, mask);
    EXPECT_EQ(p.pcm().sampleRate, xllSampleRate(c.rateIndex));
    for (size_t k = 0; k < b.masks.size(); ++k)
      EXPECT_EQ(p.pcm().slots[slotOf(b.masks[k])], expected(b.pcm[k], c.bits)) << "channel " << k;
  }
}

// Input for the trans-encoder: main channels then the LFE, `bits` wide at the
// 24-bit scale (16-bit sources have 8 zero bits below).
std::vector<PcmChannel> hybridInput(size_t channels, size_t samples, int bits) {
  Pcm pcm = signal(channels, samples, 24, 11);
  for (auto &c : pcm)
    for (int32_t &v : c) v = bits == 16 ? (v / 256) * 256 : v;
  return pcm;
}

struct HybridCase {
  std::string name;
  HybridRecipe recipe;
  int bits;
};

std::vector<HybridCase> hybridCases() {
  std::vector<HybridCase> v;
  v.push_back({"stereo 48 kHz 24-bit", {2, 0, 48000, {{L, R}}}, 24});
  v.push_back({"stereo 44.1 kHz 16-bit", {2, 0, 44100, {{L, R}}}, 16});
  v.push_back({"5.1 48 kHz 16-bit, 2 + 4 sets", {5, 1, 48000, {{L, R}, {C, Ls, Rs, LFE}}}, 16});
  v.push_back({"5.1 44.1 kHz 24-bit, one set", {5, 1, 44100, {{C, L, R, Ls, Rs, LFE}}}, 24});
  HybridCase lsb{"stereo 48 kHz 24-bit, scalable LSBs", {2, 0, 48000, {{L, R}}}, 24};
  lsb.recipe.scalableLSBs = true;
  v.push_back(lsb);
  // Residual-encode bits name channels in the set's speaker order, whatever
  // the coded order: mixed bits under pairwise reordering.
  HybridCase swapped{"stereo, pairwise swapped, L over the core, R coded alone", {2, 0, 48000, {{L, R}}}, 24};
  swapped.recipe.residualMasks = {0x2};
  swapped.recipe.channelOrders = {{1, 0}};
  v.push_back(swapped);
  HybridCase five{"5.1 one set, pairwise reordered, mixed bits", {5, 1, 48000, {{C, L, R, Ls, Rs, LFE}}}, 24};
  five.recipe.residualMasks = {0x25};  // C, R, LFE coded alone
  five.recipe.channelOrders = {{2, 0, 5, 1, 3, 4}};
  v.push_back(five);
  return v;
}

TEST(CALossless, LosslessOverACoreDecodesExactlyToTheInput) {
  for (const HybridCase &c : hybridCases()) {
    SCOPED_TRACE(c.name);
    constexpr int kFrames = 5;
    const auto input = hybridInput(static_cast<size_t>(c.recipe.channels + c.recipe.lfe), kFrames * 512, c.bits);
    const HybridStream h = buildHybrid(c.recipe, input, kFrames);
    ASSERT_EQ(h.frames.size(), static_cast<size_t>(kFrames));
    CAPipeline p(1);
    const auto results = p.decodeStream(concatFrames(h.frames));
    ASSERT_EQ(results.size(), static_cast<size_t>(kFrames));
    for (const FrameResult &r : results)
      for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
    EXPECT_EQ(p.decoder()->frameFailed, 0u);
    EXPECT_EQ(p.pcm().speakerMask, h.speakerMask);
    for (const auto &[slot, pcm] : h.expected) EXPECT_EQ(p.pcm().slots[slot], pcm) << "slot " << slot;
  }
}

// A frame whose lossless header is corrupt plays the core and is counted as
// failed; the frame after it is exact again.
TEST(CALossless, CorruptLosslessFrameMidStreamPlaysTheCoreAndTheNextIsExact) {
  constexpr int kFrames = 4;
  const HybridRecipe recipe{2, 0, 48000, {{L, R}}};
  const auto input = hybridInput(2, kFrames * 512, 24);
  HybridStream h = buildHybrid(recipe, input, kFrames);
  ASSERT_EQ(h.frames.size(), static_cast<size_t>(kFrames));
  // The lossless common header's sync word of frame 2 (after its core).
  std::vector<uint8_t> &f = h.frames[2];
  size_t at = 0;
  for (size_t i = 2032; i + 4 <= f.size(); ++i)
    if (f[i] == 0x41 && f[i + 1] == 0xA2 && f[i + 2] == 0x95 && f[i + 3] == 0x47) {
      at = i;
      break;
    }
  ASSERT_GT(at, 0u);
  f[at + 6] ^= 0x10;  // a header bit: its CRC fails

  CAPipeline p(1);
  std::vector<uint32_t> failedAfter;
  std::vector<size_t> lengths;
  OutputCapture quiet;
  for (size_t k = 0; k < h.frames.size(); ++k) {
    p.decodeFrame(h.frames[k]);
    failedAfter.push_back(p.decoder()->frameFailed);
    lengths.push_back(p.pcm().slots[ZOR_PCM_SLOT_L].size());
  }
  EXPECT_EQ(failedAfter, (std::vector<uint32_t>{0, 0, 1, 0}));
  EXPECT_EQ(p.decoder()->goodFrames, 2u);  // the failure latches
  EXPECT_EQ(p.decoder()->frameNumber, 4u);
  for (const auto &[slot, pcm] : h.expected) {
    const std::vector<int32_t> &got = p.pcm().slots[slot];
    ASSERT_EQ(got.size(), pcm.size());
    auto part = [&](const std::vector<int32_t> &v, size_t frame) {
      return std::vector<int32_t>(v.begin() + static_cast<std::ptrdiff_t>(frame * 512),
                                  v.begin() + static_cast<std::ptrdiff_t>(frame * 512 + 512));
    };
    for (size_t fr : {0u, 1u, 3u}) EXPECT_EQ(part(got, fr), part(pcm, fr)) << "slot " << slot << " frame " << fr;
    EXPECT_NE(part(got, 2), part(pcm, 2)) << "the core alone is not exact";
    // ... it is the core, limited to 24 bits on the core path.
    std::vector<int32_t> core = part(h.core[slot], 2);
    for (int32_t &v : core) v = std::clamp(v, -8388608, 8388607);
    EXPECT_EQ(part(got, 2), core) << "slot " << slot;
  }
}

// Max-6-channel mode parses the lossless header and plays the core: the PCM
// is what a corrupt lossless header would give, without a failed frame.
TEST(CALossless, MaxSixChannelModePlaysTheCoreOfAHybridStream) {
  constexpr int kFrames = 3;
  const HybridRecipe recipe{2, 0, 48000, {{L, R}}};
  const HybridStream h = buildHybrid(recipe, hybridInput(2, kFrames * 512, 24), kFrames);
  ASSERT_EQ(h.frames.size(), static_cast<size_t>(kFrames));
  CAPipeline p(1, 0, 1);
  OutputCapture quiet;
  for (const auto &f : h.frames) p.decodeFrame(f);
  EXPECT_EQ(p.decoder()->failureLatched, 0u);
  EXPECT_EQ(p.decoder()->goodFrames, static_cast<uint32_t>(kFrames));
  EXPECT_EQ(p.decoder()->pLosslessInstance->numChSetRecords, 1u);  // the header was read
  for (const auto &[slot, pcm] : h.expected) {
    std::vector<int32_t> core = h.core[slot];
    for (int32_t &v : core) v = std::clamp(v, -8388608, 8388607);
    EXPECT_EQ(p.pcm().slots[slot], core) << "slot " << slot;
    EXPECT_NE(p.pcm().slots[slot], pcm);
  }
}

// An embedded downmix (C Ls Rs LFE1 mixed into L R, codes changing every
// frame) through the CA decoder: every set is played, the downmix reversed,
// the PCM exact from the second frame (the first is the embedding's first).
TEST(CALossless, EmbeddedDownmixIsReversedThroughTheCADecoder) {
  XllEncodeLayout layout;
  layout.sets.resize(2);
  layout.sets[0].channelMask = L | R;
  layout.sets[1].numChannels = 4;
  layout.sets[1].channelMask = C | Ls | Rs | LFE;
  uint32_t seed = 9;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int f = 0; f < 4; ++f) {
    std::vector<uint16_t> codes(10);
    for (int r = 0; r < 2; ++r) {
      codes[static_cast<size_t>(r * 5)] = static_cast<uint16_t>(0x100 | (181 + next() % 61));
      for (int k = 1; k < 5; ++k)
        codes[static_cast<size_t>(r * 5 + k)] = static_cast<uint16_t>(((next() >> 7) & 1 ? 0x100 : 0) | (61 + next() % 181));
    }
    layout.sets[1].embeddedCodes.push_back(codes);
  }
  constexpr size_t kFrames = 5, kLength = 512;
  XllEncodeInput in;
  in.pcm = signal(6, kFrames * kLength, 20, 5);
  std::vector<std::vector<uint8_t>> frames;
  for (const auto &f : xllEncode(layout, in)) frames.push_back(alignedXllSubstream(f, 1, 12, 6));
  ASSERT_EQ(frames.size(), kFrames);
  CAPipeline p(1);
  OutputCapture quiet;
  const auto results = p.decodeStream(concatFrames(frames));
  ASSERT_EQ(results.size(), kFrames);
  const uint32_t slots[6] = {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS,
                             ZOR_PCM_SLOT_LFE1};
  // Without a core the embedding's first frame places no channel (and does
  // not fail).
  for (const FrameResult &r : results)
    for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
  EXPECT_EQ(p.decoder()->goodFrames, kFrames);
  for (size_t k = 0; k < 6; ++k) {
    const std::vector<int32_t> &got = p.pcm().slots[slots[k]];
    ASSERT_EQ(got.size(), (kFrames - 1) * kLength) << "channel " << k;
    EXPECT_EQ(got, std::vector<int32_t>(in.pcm[k].begin() + kLength, in.pcm[k].end())) << "channel " << k;
  }
  EXPECT_EQ(p.decoder()->pLosslessInstance->invEmbDwnMixNeeded, 1u);
  // The CA decoder's queries give the last frame's stereo downmix of the first set.
  zorAssetSegments *asset = &p.segmenter()->assets[0];
  EXPECT_EQ(zorGetEmbedPrmDownMixCoeffFlag(p.decoder(), asset), 1u);
  EXPECT_EQ(zorGetEmbedPrmDownMixType(p.decoder(), asset), 1u);
  zorInt32 rows[36];
  std::fill(std::begin(rows), std::end(rows), 77);
  ASSERT_EQ(zorDecoderGetEmbedPrmDownMixCoeffs(p.decoder(), asset, rows), 1);
  const std::vector<uint16_t> &codes = layout.sets[1].embeddedCodes[(kFrames - 1) % 4];
  EXPECT_EQ(rows[1], xllDmixGain(codes[0]));      // L in L: the row's scale
  EXPECT_EQ(rows[2], 0);                          // R in L
  EXPECT_EQ(rows[6 + 2], xllDmixGain(codes[5]));  // R in R
  EXPECT_EQ(rows[0], xllDmixGain(codes[1]));      // C in L
  EXPECT_EQ(rows[12], 77);
}

// A core of 2 sub-frames of 2 sub-sub-frames: the lossless segments are
// found by the running sub-sub-frame index (with sub-frame and sub-sub-frame
// taken as 4 x f + q, the second sub-frame would read segments past the
// frame's).
TEST(CALossless, CoreOfTwoSubFramesOfTwoFindsEverySegment) {
  std::vector<std::vector<uint8_t>> cores;
  for (int f = 0; f < 3; ++f) {
    CoreFrame tone = toneFrame(2, 2, 2, 3 + f);
    cores.push_back(buildCoreAudioFrame(tone, Layout::kBE16));
  }
  HybridRecipe recipe{2, 0, 48000, {{L, R}}};
  recipe.frameLength = 1024;
  const HybridStream h = buildHybridOver(recipe, cores, hybridInput(2, 3 * 1024, 24));
  ASSERT_EQ(h.frames.size(), 3u);
  CAPipeline p(1);
  OutputCapture quiet;
  for (const auto &f : h.frames) {
    const FrameResult r = p.decodeFrame(f);
    EXPECT_EQ(r.total, 4u);
    for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
  }
  EXPECT_EQ(p.decoder()->failureLatched, 0u);
  for (const auto &[slot, pcm] : h.expected) EXPECT_EQ(p.pcm().slots[slot], pcm) << "slot " << slot;
}

// A stereo set coded without the core (residual-encode bits 1), decoded alone
// from a 5.1 asset over a stereo core: the core's output is not needed, yet
// every sub-frame of the core must still be read. Cores of one sub-frame and
// of two; every frame exact.
TEST(CALossless, StereoSetIndependentOfTheCoreIsExactOverCoresOfOneAndTwoSubFrames) {
  for (int subFrames : {1, 2}) {
    SCOPED_TRACE(subFrames);
    HybridRecipe recipe{2, 0, 48000, {{L, R}, {C, Ls, Rs}}};
    recipe.residualOnCore = false;
    HybridStream h;
    if (subFrames == 1) {
      h = buildHybrid(recipe, hybridInput(5, 3 * 512, 24), 3);
    } else {
      std::vector<std::vector<uint8_t>> cores;
      for (int f = 0; f < 3; ++f) {
        CoreFrame tone = toneFrame(2, 2, 2, 3 + f);
        cores.push_back(buildCoreAudioFrame(tone, Layout::kBE16));
      }
      recipe.frameLength = 1024;
      h = buildHybridOver(recipe, cores, hybridInput(5, 3 * 1024, 24));
    }
    ASSERT_EQ(h.frames.size(), 3u);
    CAPipeline p(1, 0x6);
    OutputCapture quiet;
    for (const auto &f : h.frames) {
      const FrameResult r = p.decodeFrame(f);
      for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
    }
    EXPECT_EQ(zorUseLossyDecoder(p.decoder()->pLosslessInstance, 0), 0);
    EXPECT_EQ(p.decoder()->failureLatched, 0u);
    EXPECT_EQ(p.pcm().speakerMask, L | R);
    for (const auto &[slot, pcm] : h.expected) {
      if (slot != ZOR_PCM_SLOT_L && slot != ZOR_PCM_SLOT_R) continue;
      EXPECT_EQ(p.pcm().slots[slot], pcm) << "slot " << slot;
    }
  }
}

// The same stereo set with frame 2's lossless data corrupt from its first
// block: the frame plays the core (read although it was not needed, not the
// zeros of a core never decoded), its lossless part is marked invalid, and the
// next frame is exact. The input is silent before frame 2, so the core's
// synthesis history is that of a decode that synthesised the core all along.
TEST(CALossless, CorruptFrameOfAStereoSetIndependentOfTheCorePlaysTheCore) {
  constexpr int kFrames = 4;
  std::vector<PcmChannel> input = hybridInput(5, kFrames * 512, 24);
  for (auto &c : input) std::fill(c.begin(), c.begin() + 2 * 512, 0);
  HybridRecipe recipe{2, 0, 48000, {{L, R}, {C, Ls, Rs}}};
  recipe.residualOnCore = false;
  recipe.bandCrcMode = 3;
  HybridStream h = buildHybrid(recipe, input, kFrames);
  ASSERT_EQ(h.frames.size(), static_cast<size_t>(kFrames));
  // The core as a hybrid over the same core frames sees it.
  const HybridStream onCore = buildHybrid(HybridRecipe{2, 0, 48000, {{L, R}}}, input, kFrames);
  ASSERT_EQ(onCore.cores, h.cores);

  // A byte of set 0's data in segment 0 of frame 2.
  std::vector<uint8_t> &f = h.frames[2];
  size_t sync = 0;
  for (size_t i = h.cores[2].size(); i + 4 <= f.size() && !sync; ++i)
    if (f[i] == 0x41 && f[i + 1] == 0xA2 && f[i + 2] == 0x95 && f[i + 3] == 0x47) sync = i;
  ASSERT_GT(sync, 0u);
  XllHarness x;
  ASSERT_EQ(x.start(std::vector<uint8_t>(f.begin() + static_cast<std::ptrdiff_t>(sync), f.end())), 1);
  const zorDecoderXLLInstance *xi = x.instance();
  const zorInt32 o = calculateNavIOffset(xi->naviTable, 0, 0, 0);
  ASSERT_GE(o, 0);
  f.at(sync + xi->commonHeader.headerSize + xi->chSetHeaderBytes + xi->naviTable->naviBytes +
       static_cast<size_t>(o) + 2) ^= 0x40;

  CAPipeline p(1, 0x6);
  std::vector<uint32_t> validAfter;
  OutputCapture quiet;
  for (const auto &fr : h.frames) {
    p.decodeFrame(fr);
    validAfter.push_back(p.decoder()->losslessValid);
  }
  EXPECT_EQ(validAfter, (std::vector<uint32_t>{1, 1, 0, 1}));
  auto frame = [](const std::vector<int32_t> &v, size_t k) {
    return std::vector<int32_t>(v.begin() + static_cast<std::ptrdiff_t>(k * 512),
                                v.begin() + static_cast<std::ptrdiff_t>(k * 512 + 512));
  };
  for (const auto &[slot, pcm] : h.expected) {
    if (slot != ZOR_PCM_SLOT_L && slot != ZOR_PCM_SLOT_R) continue;
    const std::vector<int32_t> &got = p.pcm().slots[slot];
    ASSERT_EQ(got.size(), pcm.size());
    for (size_t k : {0u, 1u, 3u}) EXPECT_EQ(frame(got, k), frame(pcm, k)) << "slot " << slot << " frame " << k;
    std::vector<int32_t> core = frame(onCore.core[slot], 2);
    for (int32_t &v : core) v = std::clamp(v, -8388608, 8388607);
    EXPECT_NE(core, std::vector<int32_t>(512, 0));
    EXPECT_EQ(frame(got, 2), core) << "slot " << slot;
  }
}

// Asked for stereo, a 5.1 asset whose first set is L R stops there: only that
// set is decoded, and it plays exactly.
TEST(CALossless, StereoSpeakerOutPlaysTheStereoSetOfA51Asset) {
  const LosslessCase c{"5.1 in 2 + 4", {{L, R}, {C, Ls, Rs, LFE}}, 24, 12, 12};
  const Built b = buildLossless(c, 3);
  CAPipeline p(1, 0x6);
  OutputCapture quiet;
  const auto results = p.decodeStream(concatFrames(b.frames));
  ASSERT_EQ(results.size(), 3u);
  for (const FrameResult &r : results)
    for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
  EXPECT_EQ(p.decoder()->pLosslessInstance->numChSetsDecoded, 1u);
  EXPECT_EQ(p.pcm().speakerMask, L | R);
  EXPECT_EQ(p.pcm().slots[ZOR_PCM_SLOT_L], b.pcm[0]);
  EXPECT_EQ(p.pcm().slots[ZOR_PCM_SLOT_R], b.pcm[1]);
}

// Asked for stereo, a 5.1 asset in one set is decoded whole and downmixed in
// the output stage: the downmixer's own downmix of the exact PCM.
TEST(CALossless, StereoSpeakerOutDownmixesA51SetAsTheDownmixerDoes) {
  const LosslessCase c{"5.1 in one set", {{C, L, R, Ls, Rs, LFE}}, 24, 12, 12};
  const Built b = buildLossless(c, 3);
  CAPipeline p(1, 0x6);
  OutputCapture quiet;
  ASSERT_EQ(p.decodeStream(concatFrames(b.frames)).size(), 3u);
  EXPECT_EQ(p.pcm().speakerMask, L | R);

  zorDownmixerConfig cfg{};
  zorDownmixerInitConfig(&cfg);
  cfg.speakerOutMask = 0x6;
  zorDownmixer dm{};
  ASSERT_EQ(zorDownmixerInitialise(&dm, &cfg), 1);
  ASSERT_EQ(zorDownmixerInitialiseDefaultCoefficients(&dm, 9, 1), 1);
  zorDownmixerScaleCoefficients(&dm);
  std::vector<int32_t> wantL, wantR;
  for (size_t block = 0; block * 256 < b.pcm[0].size(); ++block) {
    std::vector<std::vector<int32_t>> buf(6, std::vector<int32_t>(256));
    for (size_t k = 0; k < 6; ++k)
      for (size_t i = 0; i < 256; ++i) buf[k][i] = b.pcm[k][block * 256 + i];  // C L R Ls Rs LFE1
    zorInt32 *ptrs[6];
    for (size_t k = 0; k < 6; ++k) ptrs[k] = buf[k].data();
    zorDownmixerPerformDownmix(&dm, ptrs, ptrs, 256, 512);
    zorPCMDescriptor d{};
    zorDownmixerSetupPCMDescriptor(&dm, ptrs, &d);
    ASSERT_NE(d.sampleBuffer[ZOR_PCM_SLOT_L], nullptr);
    wantL.insert(wantL.end(), d.sampleBuffer[ZOR_PCM_SLOT_L], d.sampleBuffer[ZOR_PCM_SLOT_L] + 256);
    wantR.insert(wantR.end(), d.sampleBuffer[ZOR_PCM_SLOT_R], d.sampleBuffer[ZOR_PCM_SLOT_R] + 256);
  }
  EXPECT_NE(wantL, b.pcm[1]) << "a real downmix";
  EXPECT_EQ(p.pcm().slots[ZOR_PCM_SLOT_L], wantL);
  EXPECT_EQ(p.pcm().slots[ZOR_PCM_SLOT_R], wantR);
}

// Asked for stereo, a 5.1 asset over a 5.1 core whose L R set stops the
// decode: the downmix takes its inputs in core order, L and R from the
// lossless set (exact) and C Ls Rs from the core, whether the pair codes a
// residual over the core (bits 0) or the input alone (bits 1). The reference
// is the downmixer's own downmix of the input's L R and of the core as the
// lossless path saw it.
TEST(CALossless, StereoSpeakerOutOverA51CoreDownmixesTheLosslessPairInItsCorePlaces) {
  auto downmix = [](const Pcm &in5) {
    zorDownmixerConfig cfg{};
    zorDownmixerInitConfig(&cfg);
    cfg.speakerOutMask = 0x6;
    zorDownmixer dm{};
    EXPECT_EQ(zorDownmixerInitialise(&dm, &cfg), 1);
    EXPECT_EQ(zorDownmixerInitialiseDefaultCoefficients(&dm, 9, 0), 1);
    zorDownmixerScaleCoefficients(&dm);
    Pcm out(2);
    for (size_t at = 0; at < in5[0].size(); at += 256) {
      Pcm buf(6, std::vector<int32_t>(256));
      zorInt32 *ptrs[6];
      for (size_t k = 0; k < 6; ++k) {
        if (k < 5) std::copy_n(in5[k].begin() + static_cast<std::ptrdiff_t>(at), 256, buf[k].begin());
        ptrs[k] = buf[k].data();
      }
      zorDownmixerPerformDownmix(&dm, ptrs, ptrs, 256, 512);
      zorPCMDescriptor d{};
      zorDownmixerSetupPCMDescriptor(&dm, ptrs, &d);
      for (size_t c = 0; c < 2; ++c) {
        const zorInt32 *s = d.sampleBuffer[c == 0 ? ZOR_PCM_SLOT_L : ZOR_PCM_SLOT_R];
        EXPECT_NE(s, nullptr);
        if (s) out[c].insert(out[c].end(), s, s + 256);
      }
    }
    return out;
  };
  constexpr int kFrames = 3;
  const auto input = hybridInput(5, kFrames * 512, 24);  // C L R Ls Rs
  for (uint32_t ownPair : {0u, 3u}) {
    SCOPED_TRACE(ownPair);
    HybridRecipe recipe{5, 0, 48000, {{L, R}, {C, Ls, Rs}}};
    recipe.residualMasks = {ownPair, 0};
    const HybridStream h = buildHybrid(recipe, input, kFrames);
    ASSERT_EQ(h.frames.size(), static_cast<size_t>(kFrames));
    CAPipeline p(1, 0x6);
    OutputCapture quiet;
    for (const auto &f : h.frames) {
      const FrameResult r = p.decodeFrame(f);
      for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
    }
    EXPECT_EQ(p.decoder()->pLosslessInstance->numChSetsDecoded, 1u);
    EXPECT_EQ(p.pcm().speakerMask, L | R);
    const Pcm want =
        downmix({h.core[ZOR_PCM_SLOT_C], input[1], input[2], h.core[ZOR_PCM_SLOT_LS], h.core[ZOR_PCM_SLOT_RS]});
    EXPECT_NE(want[0], input[1]) << "a real downmix";
    EXPECT_EQ(p.pcm().slots[ZOR_PCM_SLOT_L], want[0]);
    EXPECT_EQ(p.pcm().slots[ZOR_PCM_SLOT_R], want[1]);
  }
}

// 96 kHz lossless over a 48 kHz core, which the CA decoder synthesises at
// 96 kHz for it: exact at 96 kHz.
TEST(CALossless, NinetySixKilohertzOverAFortyEightKilohertzCore) {
  constexpr int kFrames = 3;
  const std::vector<PcmChannel> in96 = hybridInput(2, kFrames * 1024, 24);
  std::vector<PcmChannel> in48(2, PcmChannel(kFrames * 512));
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < in48[c].size(); ++i) in48[c][i] = in96[c][2 * i];
  const auto cores = encodeCoreFrames(2, 0, 48000, in48, kFrames);
  ASSERT_EQ(cores.size(), static_cast<size_t>(kFrames));
  HybridRecipe recipe{2, 0, 96000, {{L, R}}};
  recipe.frameLength = 1024;
  const HybridStream h = buildHybridOver(recipe, cores, in96);
  ASSERT_EQ(h.frames.size(), static_cast<size_t>(kFrames));
  CAPipeline p(1);
  OutputCapture quiet;
  const auto results = p.decodeStream(concatFrames(h.frames));
  ASSERT_EQ(results.size(), static_cast<size_t>(kFrames));
  for (const FrameResult &r : results)
    for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
  EXPECT_EQ(p.pcm().sampleRate, 96000u);
  for (const auto &[slot, pcm] : h.expected) {
    EXPECT_EQ(p.pcm().slots[slot], pcm) << "slot " << slot;
    // The core under it fills each 512-sample block at 96 kHz (after the
    // first frame's start-up).
    const std::vector<int32_t> &core = h.core[slot];
    for (size_t block = 2; block < core.size() / 512; ++block) {
      size_t silent = 0;
      for (size_t i = block * 512 + 256; i < block * 512 + 512; ++i) silent += core[i] == 0;
      EXPECT_LT(silent, 16u) << "slot " << slot << " block " << block;
    }
  }
}

}  // namespace
