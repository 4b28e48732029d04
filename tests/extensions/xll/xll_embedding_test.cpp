// Embedded downmixes from encoder to decoder: the test encoder mixes the
// upper sets into the lower ones by its own model of the stream rules (values,
// preparation, order, ramps); with every set decoded the originals come back
// exactly, and with the lower sets alone the played downmix is the one the
// model predicts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "support/xll_downmix_model.h"
#include "support/xll_driver.h"
#include "support/xll_encoder.h"

namespace {

using namespace zortest;

constexpr uint32_t C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20, Lsr = 0x80, Rsr = 0x100;
constexpr size_t kFrames = 6;

uint32_t lcg(uint32_t &s) { return s = s * 1664525u + 1013904223u; }

uint16_t code(int index, bool positive = true) { return static_cast<uint16_t>((positive ? 0x100 : 0) | (index + 1)); }

// rows x (channels + 1) codes: row scales -7.5 dB .. 0 dB, coefficients
// -45 dB .. 0 dB of either sign.
std::vector<uint16_t> codesFor(uint32_t seed, int rows, int channels) {
  std::vector<uint16_t> c;
  for (int r = 0; r < rows; ++r) {
    c.push_back(code(static_cast<int>(180 + lcg(seed) % 61)));
    for (int k = 0; k < channels; ++k) c.push_back(code(static_cast<int>(60 + lcg(seed) % 181), (lcg(seed) >> 7) & 1));
  }
  return c;
}

struct SetSpec {
  uint32_t mask;
  bool embedded = false;
  bool hierarchical = true;
};

XllEncodeLayout layoutOf(const std::vector<SetSpec> &sets, uint32_t seed) {
  XllEncodeLayout layout;
  int hierChannels = 0;
  for (const SetSpec &s : sets) {
    XllEncodeSet e;
    e.numChannels = static_cast<uint8_t>(__builtin_popcount(s.mask));
    e.channelMask = s.mask;
    e.hierarchical = s.hierarchical;
    if (s.embedded)
      for (size_t f = 0; f < kFrames; ++f) e.embeddedCodes.push_back(codesFor(seed + 31 * static_cast<uint32_t>(f), hierChannels, e.numChannels));
    if (s.hierarchical) hierChannels += e.numChannels;
    layout.sets.push_back(e);
  }
  return layout;
}

size_t frameLengthOf(const XllEncodeLayout &l) { return size_t{1} << (l.log2SamplesPerSegment + l.log2SegmentsPerFrame); }

XllEncodeInput tones(size_t channels, size_t samples, uint32_t seed) {
  XllEncodeInput input;
  input.pcm.assign(channels, std::vector<int32_t>(samples));
  for (size_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < samples; ++i)
      input.pcm[c][i] = static_cast<int32_t>(300000 * std::sin(0.01 * static_cast<double>((c + 1) * i))) +
                        static_cast<int32_t>(lcg(seed) % 2001) - 1000;
  return input;
}

// Samples [from, to) of each channel's frames.
std::vector<std::vector<int32_t>> span(const std::vector<std::vector<int32_t>> &pcm, size_t channels, size_t from,
                                       size_t to) {
  std::vector<std::vector<int32_t>> out;
  for (size_t c = 0; c < channels; ++c) out.emplace_back(pcm[c].begin() + from, pcm[c].begin() + to);
  return out;
}

TEST(XllEmbedding, AllSetsDecodedGiveTheOriginalsBack) {
  const struct {
    const char *name;
    std::vector<SetSpec> sets;
  } cases[] = {
      {"5.1 with Ls Rs embedded", {{C | L | R | LFE}, {Ls | Rs, true}}},
      {"stereo with C Ls Rs LFE1 embedded", {{L | R}, {C | Ls | Rs | LFE, true}}},
      {"two levels: C into L R, Ls Rs LFE1 into L R C", {{L | R}, {C, true}, {Ls | Rs | LFE, true}}},
      {"a parallel set above a hierarchical one", {{L | R}, {C, true}, {Ls | Rs | LFE, true, false}}},
  };
  // Both forms of the kernels (vector, where the processor has it, and plain).
  for (bool vectors : {true, false}) {
    zor::cmfb::allowVectorKernels(vectors);
    SCOPED_TRACE(vectors ? "vector kernels" : "plain kernels");
    uint32_t seed = 3;
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const XllEncodeLayout layout = layoutOf(c.sets, seed += 100);
      const size_t n = frameLengthOf(layout);
      const XllEncodeInput input = tones(6, kFrames * n, seed);
      const auto stream = xllEncode(layout, input);
      ASSERT_EQ(stream.size(), kFrames);
      XllDriver driver;
      // Frames 0..2, a gap, frames 3..5: frames 0 and 3 have nothing to ramp
      // from and are played from the core (their segments are not decoded).
      const XllDecodeResult a = driver.decode({stream.begin(), stream.begin() + 3});
      zorXLLDownMixLacunaInc(driver.instance());
      const XllDecodeResult b = driver.decode({stream.begin() + 3, stream.end()});
      ASSERT_EQ(a.failedFrames + b.failedFrames, 0);
      ASSERT_EQ(a.channels.size(), 6u);
      ASSERT_EQ(b.channels.size(), 6u);
      EXPECT_EQ(driver.instance()->numChSetsDecoded, c.sets.size());
      EXPECT_EQ(a.channels, span(input.pcm, 6, n, 3 * n));
      EXPECT_EQ(b.channels, span(input.pcm, 6, 4 * n, 6 * n));
    }
  }
  zor::cmfb::allowVectorKernels(true);
}

// A frame's coding parameters never lean on a frame the decoder did not
// decode (a first frame of an embedded downmix is played from the core, a
// stream can be joined anywhere): a later segment that keeps its entries only
// keeps what this frame wrote.
TEST(XllEmbedding, FramesDecodeWithoutTheFramesBeforeThem) {
  const struct {
    const char *name;
    std::vector<SetSpec> sets;
    size_t from;  // first frame handed to the decoder
    size_t exactFrom;
  } cases[] = {
      {"C embedded, the first frame played from the core", {{L | R}, {C, true}, {Ls | Rs, false, false}, {LFE, false, false}}, 0, 1},
      {"joined at frame 1", {{L | R}, {C}, {Ls | Rs}, {LFE}}, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t seed : {303u, 703u, 1103u, 1703u, 3403u}) {
      SCOPED_TRACE(seed);
      XllEncodeLayout layout = layoutOf(c.sets, seed);
      for (XllEncodeSet &s : layout.sets) s.prediction = XllPrediction::kAdaptive;
      const size_t n = frameLengthOf(layout);
      const XllEncodeInput input = tones(6, 3 * n, seed);
      const auto stream = xllEncode(layout, input);
      XllDriver driver;
      const XllDecodeResult out = driver.decode({stream.begin() + static_cast<std::ptrdiff_t>(c.from), stream.end()});
      ASSERT_EQ(out.failedFrames, 0);
      ASSERT_EQ(out.channels.size(), 6u);
      const auto want = span(input.pcm, 6, c.exactFrom * n, 3 * n);
      for (size_t k = 0; k < 6; ++k) EXPECT_TRUE(out.channels[k] == want[k]) << "channel " << k;
    }
  }
}

// Every embedded parallel set is taken out, whatever parallel sets come
// after it, embedded or not; the top of the hierarchy is prepared for each.
TEST(XllEmbedding, EveryParallelSetIsReversed) {
  const struct {
    const char *name;
    std::vector<SetSpec> sets;
  } cases[] = {
      {"two parallel sets above a hierarchical one", {{L | R}, {C, true}, {Ls | Rs, true, false}, {LFE, true, false}}},
      {"two parallel sets on the pair", {{L | R}, {C, true, false}, {Ls | Rs | LFE, true, false}}},
      {"a parallel set below a plain parallel one", {{L | R}, {C, true}, {Ls | Rs, true, false}, {LFE, false, false}}},
      {"three parallel sets on the pair", {{L | R}, {C, true, false}, {Ls | Rs, true, false}, {LFE, true, false}}},
  };
  for (bool vectors : {true, false}) {
    zor::cmfb::allowVectorKernels(vectors);
    SCOPED_TRACE(vectors ? "vector kernels" : "plain kernels");
    uint32_t seed = 7;
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      const XllEncodeLayout layout = layoutOf(c.sets, seed += 100);
      const size_t n = frameLengthOf(layout);
      const XllEncodeInput input = tones(6, 4 * n, seed);
      XllDriver driver;
      const XllDecodeResult out = driver.decode(xllEncode(layout, input));
      ASSERT_EQ(out.failedFrames, 0);
      ASSERT_EQ(out.channels.size(), 6u);
      EXPECT_EQ(driver.instance()->numChSetsDecoded, c.sets.size());
      // Frame 0 has no previous coefficients and is played from the core.
      const auto want = span(input.pcm, 6, n, 4 * n);
      for (size_t k = 0; k < 6; ++k) EXPECT_TRUE(out.channels[k] == want[k]) << "channel " << k;
    }
  }
  zor::cmfb::allowVectorKernels(true);
}

// A parallel set the channel limit leaves undecoded does not stop the
// reversal of the embedded parallel sets below it.
TEST(XllEmbedding, UndecodedParallelSetLeavesTheOthersReversed) {
  const XllEncodeLayout layout =
      layoutOf({{L | R}, {C, true}, {Ls | Rs, true, false}, {Lsr | Rsr, false, false}}, 41);
  const size_t n = frameLengthOf(layout);
  const XllEncodeInput input = tones(7, 4 * n, 41);
  XllDriver driver;
  const XllDecodeResult out = driver.decode(xllEncode(layout, input));
  ASSERT_EQ(out.failedFrames, 0);
  EXPECT_EQ(driver.instance()->numChSetsDecoded, 3);
  ASSERT_EQ(out.channels.size(), 5u);
  const auto want = span(input.pcm, 5, n, 4 * n);
  for (size_t k = 0; k < 5; ++k) EXPECT_TRUE(out.channels[k] == want[k]) << "channel " << k;
}

// The played downmix: the coded lower channels times the product of the
// upper sets' row scales (Q23, highest set first), ramped over the frame from
// last frame's product, clamped to 24 bits.
std::vector<std::vector<int32_t>> predictedDownmix(const XllEncodeLayout &layout, const XllEncodeInput &input,
                                                  size_t rows) {
  const size_t n = frameLengthOf(layout);
  const auto coded = xllCodedPcm(layout, input);
  const int rampBits = static_cast<int>(std::log2(static_cast<double>(n) + 1.0));
  std::vector<std::vector<int32_t>> out(rows);
  std::vector<int64_t> prev(rows, 0);
  for (size_t f = 0; f < kFrames; ++f) {
    std::vector<int64_t> total(rows, 8388608);
    for (size_t s = layout.sets.size(); s-- > 0;) {
      const XllEncodeSet &set = layout.sets[s];
      if (set.embeddedCodes.empty()) continue;
      const auto &codes = set.embeddedCodes[f % set.embeddedCodes.size()];
      const size_t width = set.numChannels + 1u;
      for (size_t r = 0; r < rows && r * width < codes.size(); ++r)
        total[r] = (total[r] * xllDmixGain(codes[r * width]) + 16384) >> 15;
    }
    if (f > 0) {  // frame 0 is played from the core
      for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < n; ++i) {
          const int64_t step = static_cast<int64_t>(i) * (total[r] - prev[r]);
          const int64_t g =
              total[r] == prev[r] ? total[r] : prev[r] + (((int64_t{1} << (rampBits - 1)) + step) >> rampBits);
          int64_t x = (int64_t{coded[r][f * n + i]} * g + (int64_t{1} << 22)) >> 23;
          x = x > 8388607 ? 8388607 : x < -8388608 ? -8388608 : x;
          out[r].push_back(static_cast<int32_t>(x));
        }
      }
    }
    prev = total;
  }
  return out;
}

TEST(XllEmbedding, LowerSetsAlonePlayTheWritersDownmix) {
  const struct {
    const char *name;
    std::vector<SetSpec> sets;
    uint32_t speakerOut;  // 0: a layout the downmixer does not produce
    size_t decoded;       // channels of the lower sets
  } cases[] = {
      {"two levels, stereo asked", {{L | R}, {C, true}, {Ls | Rs | LFE, true}}, L | R, 2},
      {"parallel set, stereo asked", {{L | R}, {C, true}, {Ls | Rs | LFE, true, false}}, L | R, 2},
      {"stereo plus four, stereo asked", {{L | R}, {C | Ls | Rs | LFE, true}}, L | R, 2},
      {"7.1, the upper set parse-only, 5.1 asked", {{C | L | R | Ls | Rs | LFE}, {Lsr | Rsr, true}}, 0x3F, 6},
      {"7.1, the upper set parse-only, nothing asked", {{C | L | R | Ls | Rs | LFE}, {Lsr | Rsr, true}}, 0, 6},
  };
  uint32_t seed = 11;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const XllEncodeLayout layout = layoutOf(c.sets, seed += 100);
    size_t channels = 0;
    for (const XllEncodeSet &s : layout.sets) channels += s.numChannels;
    const XllEncodeInput input = tones(channels, kFrames * frameLengthOf(layout), seed);
    const auto stream = xllEncode(layout, input);
    XllDriver driver;
    if (c.speakerOut) driver.harness().speakerOut(c.speakerOut);
    const XllDecodeResult r = driver.decode(stream);
    ASSERT_EQ(r.failedFrames, 0);
    const zorDecoderXLLInstance *x = driver.instance();
    EXPECT_EQ(x->numChannelsDecoded, c.decoded);
    EXPECT_EQ(x->invEmbDwnMixNeeded, c.speakerOut ? 0u : 1u);
    ASSERT_EQ(r.channels.size(), c.decoded);
    EXPECT_EQ(r.channels, predictedDownmix(layout, input, c.decoded));
  }
}

// The core side's ES matrix of the 7.1 stream holds the writer's values of the
// last frame: speakers, row scales, coefficients over their row's scale.
TEST(XllEmbedding, QueriesReportTheWritersCoefficients) {
  const XllEncodeLayout layout = layoutOf({{C | L | R | Ls | Rs | LFE}, {Lsr | Rsr, true}}, 77);
  const auto stream = xllEncode(layout, tones(8, kFrames * frameLengthOf(layout), 5));
  XllDriver driver;
  driver.harness().speakerOut(0x3F);
  ASSERT_EQ(driver.decode(stream).failedFrames, 0);
  zorInt32 m[90] = {};
  ASSERT_EQ(zorXLLGetESDownMixCoefArray(driver.instance(), m), 1);
  EXPECT_EQ(m[2], static_cast<zorInt32>(Lsr));
  EXPECT_EQ(m[3], static_cast<zorInt32>(Rsr));
  const std::vector<int32_t> v = xllEmbeddedValues(layout.sets[1].embeddedCodes[(kFrames - 1) % kFrames], 6, 2);
  const uint32_t speakers[6] = {C, L, R, Ls, Rs, LFE};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(m[(row + 1) * 10], static_cast<zorInt32>(speakers[row])) << row;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m[(row + 1) * 10 + 1 + k], v[static_cast<size_t>(row * 3 + k)]) << row << " " << k;
  }
  EXPECT_EQ(m[70], 0);
}

}  // namespace
