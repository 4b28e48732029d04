// Decoded-channel management: the run-time channel limit, stopping at the
// set whose layout serves the requested speakers, and the sound-field route
// (choice of remap set, its messages, the six-channel refusal and the
// rendering into loudspeaker feeds).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "support/output_capture.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

constexpr uint32_t C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20;

// Decoded records of the given channel counts (L R first, then one
// distinct speaker bit per channel), every set primary unless told.
void decodedSets(zorDecoderXLLInstance *x, const std::vector<int> &channels, int firstDependent = 99) {
  x->numChSetRecords = x->numChSetsDecoded = static_cast<zorUInt8>(channels.size());
  x->one2OneMapChannels2Speakers = 1;
  uint32_t bit = 0x2;
  int total = 0;
  for (size_t i = 0; i < channels.size(); ++i) {
    zorXLLChSetHeader &r = x->chSetHeaders[i];
    r.numChannels = static_cast<zorUInt8>(channels[i]);
    r.decoded = 1;
    r.primaryChSet = static_cast<int>(i) < firstDependent ? 1 : 0;
    r.hierChSet = 1;
    r.dmixCoeffsPresent = r.dmixEmbedded = 0;
    r.channelMaskPresent = 1;
    r.channelMask = 0;
    for (int k = 0; k < channels[i]; ++k, bit <<= 1) r.channelMask |= bit;
    r.remapSets = x->remapSets;
    total += channels[i];
  }
  x->numChannelsDecoded = static_cast<zorUInt8>(total);
}

TEST(XllChannels, RuntimeLimitKeepsTheLeadingSets) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  // 2 + 4 fill the six channels; a third set of one channel is dropped.
  decodedSets(x, {2, 4, 1}, 1);
  x->invEmbDwnMixNeeded = 1;
  ASSERT_EQ(zorXLLManageNumChannelsDecoded(x, &h.xllDownmixer(), &h.coreDownmixer(), 0, 0), 1);
  EXPECT_EQ(x->numChSetsDecoded, 2);
  EXPECT_EQ(x->lastDecodedChSet, 1);
  EXPECT_EQ(x->numChannelsDecoded, 6);
  EXPECT_EQ(x->numOutputChannels, 6);
  EXPECT_EQ(zorDecoderGetLastDecodedChSet(x), 1);
  EXPECT_EQ(zorDecoderGetLastInverseLLChSet(x), 1);

  // A tighter limit keeps the primary pair; the downmix embedded above it
  // is then played rather than reversed.
  decodedSets(x, {2, 4}, 1);
  x->chSetHeaders[1].dmixCoeffsPresent = x->chSetHeaders[1].dmixEmbedded = 1;
  x->invEmbDwnMixNeeded = 1;
  ASSERT_EQ(zorDecoderSetMaxChannelsDecoded(x, 5, 0), 1);
  EXPECT_EQ(x->numChSetsDecoded, 1);
  EXPECT_EQ(x->lastDecodedChSet, 0);
  EXPECT_EQ(x->numChannelsDecoded, 2);
  EXPECT_EQ(x->invEmbDwnMixNeeded, 0u);
  // Without an embedded downmix above it nothing is played instead.
  decodedSets(x, {2, 4}, 1);
  x->invEmbDwnMixNeeded = 1;
  ASSERT_EQ(zorDecoderSetMaxChannelsDecoded(x, 5, 0), 1);
  EXPECT_EQ(x->invEmbDwnMixNeeded, 1u);

  // Set counts: past the records, or onto a record without channel storage,
  // nothing changes.
  decodedSets(x, {2, 4}, 1);
  EXPECT_EQ(zorDecoderSetLastDecodedChSet(x, 3), 0);
  x->chSetHeaders[1].decoded = 0;
  EXPECT_EQ(zorDecoderSetLastDecodedChSet(x, 2), 0);
  EXPECT_EQ(x->numChSetsDecoded, 2);
  EXPECT_EQ(zorDecoderSetLastDecodedChSet(x, 1), 1);
  EXPECT_EQ(x->numChSetsDecoded, 1);
  EXPECT_EQ(x->lastDecodedChSet, 0);
  x->numChSetsDecoded = 0;
  EXPECT_EQ(zorDecoderGetLastInverseLLChSet(x), 255);
}

// L R primary, C Ls Rs LFE1 in the set above, its downmix embedded in the
// pair or only described by coefficients.
XllFrameRecord stereoPlusFour(bool embedded) {
  XllChSetRecord upper = xllSet(4, C | Ls | Rs | LFE, false, true);
  upper.dmixCoeffsPresent = true;
  upper.dmixEmbedded = embedded;
  upper.dmixCodes.assign(10, 0x100 | 40);
  return xllFrame({xllSet(2, L | R), upper});
}

TEST(XllChannels, RequestedLayoutChoosesTheDecodedSets) {
  const struct {
    const char *name;
    bool embedded;
    uint32_t speakerOut;
    int sets;
    uint32_t reverse;  // invEmbDwnMixNeeded after frame start
    int downmixActive;
  } cases[] = {
      // The pair already is the layout: its embedded downmix is played.
      {"stereo asked, embedded", true, L | R, 1, 0, 0},
      // 5.1 needs the upper set: decoded, its downmix reversed.
      {"5.1 asked, embedded", true, C | L | R | Ls | Rs | LFE, 2, 1, -1},
      {"5.0 asked, embedded", true, C | L | R | Ls | Rs, 2, 1, -1},
      // Coefficients without embedding: every set within the limit is kept.
      {"stereo asked, coefficients only", false, L | R, 2, 1, 0},
      // A layout the downmixer does not produce: everything is played.
      {"unsupported layout", true, 0x1FF, 2, 1, -1},
  };
  for (const auto &c : cases) {
    XllHarness h;
    h.speakerOut(c.speakerOut);
    ASSERT_EQ(h.start(buildXll(stereoPlusFour(c.embedded)).bytes), 1) << c.name;
    const zorDecoderXLLInstance *x = h.instance();
    EXPECT_EQ(x->numChSetsDecoded, c.sets) << c.name;
    EXPECT_EQ(h.sets, static_cast<zorUInt32>(c.sets)) << c.name;
    EXPECT_EQ(x->numChannelsDecoded, c.sets == 1 ? 2 : 6) << c.name;
    EXPECT_EQ(x->numOutputChannels, x->numChannelsDecoded) << c.name;
    EXPECT_EQ(x->lastDecodedChSet, c.sets - 1) << c.name;
    EXPECT_EQ(x->invEmbDwnMixNeeded, c.reverse) << c.name;
    if (c.downmixActive >= 0) {
      EXPECT_EQ(h.coreDownmixer().enable, c.downmixActive) << c.name;
    }
  }
}

// ---- sound fields ----

XllRemapConfig remap(uint8_t speakers, uint32_t mask) {
  XllRemapConfig r;
  r.channelsMask = 0x3;
  r.numSpeakers = speakers;
  r.speakerMaskPresent = mask != 0;
  r.speakerMask = mask;
  for (uint8_t s = 0; s < speakers; ++s) {
    if (!mask) r.positions.push_back({s, 0, 0});
    r.coeffs.push_back({static_cast<uint32_t>(s + 1), 3});
  }
  return r;
}

std::vector<uint8_t> soundField(const std::vector<XllRemapConfig> &configs, uint8_t channels = 2,
                                uint8_t coeffCode = 0, uint8_t storageWidth = 24) {
  XllChSetRecord s = xllSet(channels, 0);
  s.storageWidth = s.pcmResolution = storageWidth;
  s.remapPresent = true;
  s.remapCoeffCode = coeffCode;
  s.remapConfigs = configs;
  return buildXll(xllFrame({s}, false)).bytes;
}

const std::string kInstructions =
    "Please use -spkrout=x command option to designate speaker out configuration\n"
    "Or -sndfldspkoutindex=x command option to designate speaker out configuration\n"
    "for non channel mask based speaker out configuration.\n";

TEST(XllSoundField, RemapSetChoice) {
  const struct {
    const char *name;
    std::vector<XllRemapConfig> configs;
    uint32_t speakerOut;
    int index;
    int ok, selected, outputs, xllDownmixActive;
  } cases[] = {
      {"one set is used whatever is asked", {remap(4, L | R | Ls | Rs)}, L | R, 3, 1, 0, 4, -1},
      {"no mask: the index picks", {remap(2, L | R), remap(3, C | L | R)}, 0, 1, 1, 1, 3, -1},
      {"0x3F matches 0x1F with LFE1 added", {remap(3, C | L | R), remap(5, 0x1F)}, 0x3F, -1, 1, 1, 5, 0},
      {"downmixable to stereo", {remap(3, C | L | R), remap(5, 0x1F)}, L | R, -1, 1, 0, 3, -1},
      {"largest below 7 speakers", {remap(2, L | R), remap(3, C | L | R)}, 0x1F, -1, 1, 1, 3, 0},
      {"eight speakers are never downmixed", {remap(8, 0xFF), remap(2, L | R)}, 0x1F, -1, 1, 1, 2, 0},
      {"no set with a mask", {remap(2, 0), remap(3, 0)}, L | R, -1, 0, 0, -1, -1},
  };
  for (const auto &c : cases) {
    XllHarness h(false, 1);
    h.speakerOut(c.speakerOut);
    h.context().soundFieldIndex = c.index;
    // With a core the core downmixer is left as it is set up.
    h.context().corePresent = 1;
    const int ok = h.start(soundField(c.configs));
    EXPECT_EQ(ok, c.ok) << c.name;
    const zorDecoderXLLInstance *x = h.instance();
    EXPECT_EQ(h.record(0).selectedRemapSet, static_cast<zorUInt32>(c.selected)) << c.name;
    if (c.outputs >= 0) {
      EXPECT_EQ(x->numOutputChannels, c.outputs) << c.name;
    }
    if (c.xllDownmixActive >= 0) {
      EXPECT_EQ(h.xllDownmixer().enable, c.xllDownmixActive) << c.name;
    }
    EXPECT_EQ(h.context().soundFieldRejected, 0u) << c.name;
    if (ok) {
      EXPECT_EQ(x->numChSetsDecoded, 1) << c.name;
      EXPECT_EQ(x->numChannelsDecoded, 2) << c.name;
    }
  }
  // Without a core the core downmixer downmixes from the sound field's layout.
  XllHarness h(false, 1);
  h.speakerOut(L | R);
  ASSERT_EQ(h.start(soundField({remap(4, L | R | Ls | Rs)})), 1);
  EXPECT_EQ(h.coreDownmixer().sourceAmode, 8);
  EXPECT_EQ(h.coreDownmixer().enable, 1);
  EXPECT_EQ(h.xllDownmixer().destinationAmode, 2);
  EXPECT_EQ(h.xllDownmixer().sourceAmode, 8);
}

TEST(XllSoundField, IndexNamingNoSetLogsTheFiveMessagesAndFails) {
  XllHarness h(false, 1);
  OutputCapture capture;
  zorDebugEnablePriority(ZOR_DEBUG_WARN);
  EXPECT_EQ(h.start(soundField({remap(2, L | R), remap(3, C | L | R)})), 0);
  const std::string &t = capture.text();
  const std::string expected[] = {"Sound field has 2 speaker out configurations!\n", "ConfigIndex=0, has 2 speakers\n",
                                  "ConfigIndex=1, has 3 speakers\n", kInstructions};
  size_t at = 0;
  for (const std::string &e : expected) {
    const size_t found = t.find(e.substr(0, e.find('\n') + 1), at);
    ASSERT_NE(found, std::string::npos) << e << "\nin\n" << t;
    at = found;
  }
  for (const char *line : {"Please use -spkrout=x", "Or -sndfldspkoutindex=x", "for non channel mask based"})
    EXPECT_NE(t.find(line), std::string::npos) << line;
  EXPECT_EQ(t.find("more than 6 channels"), std::string::npos);
}

// Chosen by index, a set of eight speakers is refused for the six-channel
// edition: the frame goes on with the decoded channels, and the rendering
// (which has no stored coefficients for such a set) leaves them alone.
TEST(XllSoundField, EightSpeakersByIndexAreRefusedAndNotRendered) {
  XllHarness h(false, 1);
  h.context().soundFieldIndex = 0;
  OutputCapture capture;
  zorDebugEnablePriority(ZOR_DEBUG_WARN);
  ASSERT_EQ(h.start(soundField({remap(8, 0), remap(2, L | R)})), 1);
  const std::string &t = capture.text();
  const size_t k3 = t.find("Selected sound field has more than 6 channels.  This is invalid in K3 mode\n");
  ASSERT_NE(k3, std::string::npos) << t;
  EXPECT_NE(t.find("ConfigIndex=0, has 8 speakers\n", k3), std::string::npos);
  EXPECT_NE(t.find("ConfigIndex=1, has 2 speakers\n", k3), std::string::npos);
  EXPECT_NE(t.find("for non channel mask based speaker out configuration.\n", k3), std::string::npos);
  EXPECT_EQ(t.find("speaker out configurations!"), std::string::npos);
  zorDecoderXLLInstance *x = h.instance();
  EXPECT_EQ(h.context().soundFieldRejected, 1u);
  EXPECT_EQ(x->numOutputChannels, 2);

  std::vector<std::vector<zorInt32>> pcm(6, std::vector<zorInt32>(512));
  zorInt32 *buffers[ZOR_PCM_NUM_SLOTS] = {};
  for (int k = 0; k < 6; ++k) {
    for (int i = 0; i < 512; ++i) pcm[k][i] = (k + 1) * 1000 + i;
    buffers[k] = pcm[k].data();
  }
  const auto before = pcm;
  zorPCMDescriptor d{};
  d.bitWidth[0] = d.bitWidth[1] = 24;
  zorInt32 *t0[ZOR_PCM_NUM_SLOTS] = {};
  zorUInt32 map[ZOR_PCM_NUM_SLOTS] = {}, state = 0;
  EXPECT_EQ(zorDecoderLossLessAmbisonicReconstruct(x, buffers, &d, t0, map, &state), 1);
  EXPECT_EQ(pcm, before);
}

// A sound field of eight channels is read without channel storage: it is
// not taken as the set to decode (nothing is decoded, the frame is not valid).
TEST(XllSoundField, SetWithoutChannelStorageIsNotDecoded) {
  XllHarness h(false, 1);
  XllRemapConfig r = remap(2, L | R);
  r.channelsMask = 0xFF;
  r.coeffs = {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}};
  ASSERT_EQ(h.start(soundField({r}, 8)), 1);
  EXPECT_EQ(h.valid, 0u);
  const zorDecoderXLLInstance *x = h.instance();
  EXPECT_EQ(x->numChSetRecords, 1);
  EXPECT_EQ(x->numChSetsDecoded, 0);
  EXPECT_EQ(x->numChannelsDecoded, 0);
}

TEST(XllSoundField, SignedCoefficients) {
  XllHarness h(false, 1);
  XllRemapConfig r = remap(2, L | R);
  r.coeffs = {{32, 33}, {63, 0}};
  ASSERT_EQ(h.start(soundField({r})), 1);  // 6-bit coefficients
  zorXLLChSetHeader &s = h.instance()->chSetHeaders[0];
  zorXLLRemapSet &set = s.remapSets[0];
  ASSERT_EQ(s.remapCoeffBits, 6u);
  EXPECT_EQ(set.remapCoeffsSignExtended, 0u);
  EXPECT_EQ(zorInitSndFieldCoeff(&s, &set), 1);
  EXPECT_EQ(set.remapCoeffs[0][0], 32);
  EXPECT_EQ(set.remapCoeffs[0][1], -31);
  EXPECT_EQ(set.remapCoeffs[1][0], -1);
  EXPECT_EQ(set.remapCoeffs[1][1], 0);
  EXPECT_EQ(set.remapCoeffsSignExtended, 1u);
}

// Rendering against a plain 64-bit form of the remap matrix: three decoded
// channels into four loudspeakers (the fourth without a decoded channel of
// its own), at 24 and at 16 bits (lifted by 8).
TEST(XllSoundField, RenderingMatchesThePlainMatrix) {
  for (uint8_t width : {24, 16}) {
    XllHarness h(false, 1);
    XllRemapConfig r;
    r.channelsMask = 0x7;
    r.numSpeakers = 4;
    r.speakerMask = L | R | Ls | Rs;
    // 8-bit codes: above 128 negative, 128 itself positive.
    r.coeffs = {{16, 0, 200}, {128, 129, 1}, {255, 17, 64}, {3, 250, 100}};
    ASSERT_EQ(h.start(soundField({r}, 3, 1, width)), 1) << int{width};
    zorDecoderXLLInstance *x = h.instance();
    ASSERT_EQ(x->numOutputChannels, 4);
    ASSERT_EQ(x->numChannelsDecoded, 3);
    zorDecoderXLLGetChannelMask(x, 1, 0);
    const zorUInt32 n = zorDecoderGetNumSamples(x, 0, 0);
    ASSERT_EQ(n, 256u);
    EXPECT_EQ(zorDecoderGetNumSamples(x, 3, 0), 256u);

    const int32_t range = width == 24 ? 8388607 : 32767;
    std::vector<std::vector<zorInt32>> pcm(6, std::vector<zorInt32>(512, 0x5A5A));
    uint32_t seed = 7u + width;
    for (int c = 0; c < 3; ++c)
      for (zorUInt32 i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        pcm[c][i] = static_cast<int32_t>(seed % (2u * static_cast<uint32_t>(range) + 1u)) - range;
      }
    pcm[0][0] = range;
    pcm[1][0] = -range - 1;
    const auto source = pcm;
    zorInt32 *buffers[ZOR_PCM_NUM_SLOTS] = {};
    for (int k = 0; k < 6; ++k) buffers[k] = pcm[k].data();
    zorPCMDescriptor d{};
    for (int k = 0; k < 3; ++k) d.bitWidth[k] = width;
    zorInt32 *table[ZOR_PCM_NUM_SLOTS] = {};
    zorUInt32 map[ZOR_PCM_NUM_SLOTS] = {}, state = 0;
    ASSERT_EQ(zorDecoderLossLessAmbisonicReconstruct(x, buffers, &d, table, map, &state), 1);

    const int q = 8 - 4, lift = 24 - width;
    for (int k = 0; k < 4; ++k) {
      for (zorUInt32 i = 0; i < n; ++i) {
        int64_t acc = int64_t{1} << (q - 1);
        for (int c = 0; c < 3; ++c) {
          const int64_t code = r.coeffs[k][c];
          const int64_t g = code > 128 ? code - 256 : code;
          acc += g * (int64_t{source[c][i]} * (int64_t{1} << lift));
        }
        ASSERT_EQ(pcm[k][i], static_cast<int32_t>(acc >> q)) << "width " << int{width} << " feed " << k << " at " << i;
      }
      EXPECT_EQ(pcm[k][n], source[k][n]) << "past the sub-sub-frame";
      EXPECT_EQ(d.bitWidth[k], 24);
    }
    EXPECT_EQ(d.sampleBuffer[3], buffers[3]);
    EXPECT_EQ(d.sampleRate[3], 48000u);
    EXPECT_EQ(d.speakerMask & Rs, Rs);
    EXPECT_EQ(pcm[4], source[4]);
  }
}

}  // namespace

#include "support/xll_driver.h"
#include "support/xll_encoder.h"

namespace {

// Encoder to decoder: a two-channel sound field with one remap set of four
// loudspeakers decodes into the four feeds of the plain 64-bit matrix
// product of the channels it was built from.
TEST(XllSoundField, EncodedSoundFieldPlaysItsFeeds) {
  XllEncodeLayout layout;
  layout.one2One = false;
  layout.sets.resize(1);
  XllRemapConfig r;
  r.channelsMask = 0x3;
  r.numSpeakers = 4;
  r.speakerMask = L | R | Ls | Rs;
  r.coeffs = {{16, 0}, {0, 16}, {200, 9}, {9, 129}};  // 8-bit: above 128 negative
  layout.sets[0].remapConfigs = {r};
  layout.sets[0].remapCoeffCode = 1;
  const size_t n = size_t{1} << (layout.log2SamplesPerSegment + layout.log2SegmentsPerFrame);
  XllEncodeInput input;
  input.pcm.assign(2, std::vector<int32_t>(3 * n));
  uint32_t seed = 41;
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < 3 * n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      input.pcm[c][i] = static_cast<int32_t>(400000 * std::sin(0.02 * static_cast<double>((c + 2) * i))) +
                        static_cast<int32_t>(seed % 1001) - 500;
    }
  XllDriver driver(false, 1);
  const XllDecodeResult out = driver.decode(xllEncode(layout, input));
  ASSERT_EQ(out.failedFrames, 0);
  ASSERT_EQ(out.channels.size(), 4u);
  EXPECT_EQ(out.speakerMask, L | R | Ls | Rs);
  for (size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(out.channels[k].size(), 3 * n) << k;
    for (size_t i = 0; i < 3 * n; ++i) {
      int64_t acc = 8;  // q = 8 - 4 fractional bits
      for (size_t c = 0; c < 2; ++c) {
        const int64_t code = r.coeffs[k][c];
        acc += (code > 128 ? code - 256 : code) * input.pcm[c][i];
      }
      ASSERT_EQ(out.channels[k][i], static_cast<int32_t>(acc >> 4)) << "feed " << k << " at " << i;
    }
  }
}

}  // namespace

namespace {

// A remap set that holds LFE1, chosen by the speaker-out passes, plays every
// one of its loudspeakers: the LFE feed (last in mask order) is not dropped.
TEST(XllSoundField, ChosenSetWithLfePlaysEveryFeed) {
  const struct {
    const char *name;
    uint32_t speakerOut;
    uint32_t mask;
  } cases[] = {
      {"exact", 0x3F, 0x3F},                     // C L R Ls Rs LFE1
      {"downmixable", L | R, 0x3F},              // downmixed to stereo later
      {"largest", 0x1F, C | L | R | LFE},        // C L R LFE1: too small to downmix to 5.0
  };
  for (const auto &c : cases) {
    XllEncodeLayout layout;
    layout.one2One = false;
    layout.sets.resize(1);
    XllRemapConfig small, big;
    small.channelsMask = big.channelsMask = 0x3;
    small.numSpeakers = 2;
    small.speakerMask = 0x600;  // Lss Rss: never chosen here
    small.coeffs = {{16, 0}, {0, 16}};
    big.speakerMask = c.mask;
    big.numSpeakers = static_cast<uint8_t>(__builtin_popcount(c.mask));
    for (uint8_t s = 0; s < big.numSpeakers; ++s)
      big.coeffs.push_back({static_cast<uint32_t>(3 + 5 * s), static_cast<uint32_t>(250 - 7 * s)});
    layout.sets[0].remapConfigs = {big, small};
    layout.sets[0].remapCoeffCode = 1;
    const size_t n = size_t{1} << (layout.log2SamplesPerSegment + layout.log2SegmentsPerFrame);
    XllEncodeInput input;
    input.pcm.assign(2, std::vector<int32_t>(2 * n));
    for (size_t ch = 0; ch < 2; ++ch)
      for (size_t i = 0; i < 2 * n; ++i)
        input.pcm[ch][i] = static_cast<int32_t>(300000 * std::sin(0.03 * static_cast<double>((ch + 1) * i)));
    XllDriver driver(false, 1);
    driver.harness().speakerOut(c.speakerOut);
    driver.harness().context().corePresent = 1;
    const XllDecodeResult out = driver.decode(xllEncode(layout, input));
    ASSERT_EQ(out.failedFrames, 0) << c.name;
    EXPECT_EQ(driver.instance()->chSetHeaders[0].selectedRemapSet, 0u) << c.name;
    ASSERT_EQ(driver.instance()->numOutputChannels, big.numSpeakers) << c.name;
    EXPECT_EQ(out.speakerMask, c.mask) << c.name;
    ASSERT_EQ(out.channels.size(), big.numSpeakers) << c.name;
    for (size_t k = 0; k < big.numSpeakers; ++k) {
      ASSERT_EQ(out.channels[k].size(), 2 * n) << c.name << " " << k;
      for (size_t i = 0; i < 2 * n; ++i) {
        int64_t acc = 8;
        for (size_t ch = 0; ch < 2; ++ch) {
          const int64_t code = big.coeffs[k][ch];
          acc += (code > 128 ? code - 256 : code) * input.pcm[ch][i];
        }
        ASSERT_EQ(out.channels[k][i], static_cast<int32_t>(acc >> 4)) << c.name << " feed " << k << " at " << i;
      }
    }
  }
}

}  // namespace
