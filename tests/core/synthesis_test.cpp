// Core synthesis: path selection, the refused 96 kHz lossy request, the three
// channel paths against the filter banks, and the LFE interpolators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "core/zor_synthesis.h"
#include "core/zor_synthesis_tables.h"
#include "support/output_capture.h"

namespace {

// The buffers start at 77, so a word that a call leaves alone can be told from a written one. The
// input depends only on loop indices, so two fixtures built with the same arguments start out
// identical.
struct Fixture {
  std::unique_ptr<zorDecoderSynthesis> syn = std::make_unique<zorDecoderSynthesis>();
  std::vector<std::vector<zorInt32>> buffers = std::vector<std::vector<zorInt32>>(6, std::vector<zorInt32>(512, 77));
  zorInt32 *channels[6];
  zorCoreSubbandSamples sb{};
  zorCoreLFEData lfe{};

  // The subband pattern spans -45000 to 45000 in steps of 3000. Channel 0, band 0, time 0 gives (0
  // % 31 - 15) * 3000 = -45000, and the same place in channel 1 gives -30000, so a mixed-up
  // channel does not go unnoticed.
  Fixture(zorUInt32 filter_type, zorUInt32 force24) {
    const zorDecoderSynthesisSettings settings = {filter_type, force24};
    EXPECT_EQ(zorDecoderSynthesisInitialize(&settings, syn.get()), 1);
    for (int c = 0; c < 6; ++c) channels[c] = buffers[c].data();
    sb.channels = 2;
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 32; ++k)
        for (int j = 0; j < 8; ++j) sb.samples[c][k][j] = ((k * 7 + j * 13 + c * 5) % 31 - 15) * 3000;
    for (int i = 0; i < 8; ++i) lfe.history[i] = 1000 * (i + 1);
    for (int i = 0; i < 16; ++i) lfe.samples[i] = 20000 - 1500 * i;
  }
  zorInt32 process(zorUInt32 x96, zorUInt32 ssf = 0) {
    return zorDecoderSynthesisProcessSubSubFrame(nullptr, syn.get(), channels, &lfe, &sb, x96, 0, ssf);
  }
};

// kNone and kFail both expect the LFE buffer to keep its fill value; they differ only in the
// result and the message.
enum class Lfe { kNone, kIir, kFir, kFir96, kFail };

struct PathCase {
  const char *name;
  zorUInt32 filter, force24, lfe_type, x96;
  zorInt32 result;
  Lfe path;
  const char *message;
};

}  // namespace

// Each case runs the full process call on one fixture and the expected interpolator directly on a
// twin, then compares the LFE buffers. Sub-sub-frame 1 is used so that the read offset into the
// LFE samples is tested too.
TEST(CoreSynthesis, LfePathSelection) {
  const PathCase cases[] = {
      {"lossy, no LFE", 1, 0, 0, 0, 1, Lfe::kNone, nullptr},
      {"lossy, by 128: IIR", 2, 0, 1, 0, 1, Lfe::kIir, nullptr},
      {"lossy + force 24, by 128", 1, 1, 1, 0, 0, Lfe::kFail, "The LFE Decimation by 128 is not supported in this mode 1"},
      {"lossless, by 128", 0, 0, 1, 0, 0, Lfe::kFail, "The LFE Decimation by 128 is not supported in this mode 0"},
      {"lossy, by 64: IIR", 1, 0, 2, 0, 1, Lfe::kIir, nullptr},
      {"lossy + force 24, by 64: FIR", 1, 1, 2, 0, 1, Lfe::kFir, nullptr},
      {"lossless, by 64: FIR", 0, 0, 2, 0, 1, Lfe::kFir, nullptr},
      {"lossless 96 kHz, by 64: 96 kHz FIR", 0, 0, 2, 1, 1, Lfe::kFir96, nullptr},
      {"invalid interpolation type", 1, 0, 3, 0, 0, Lfe::kFail, "Invalid Interpolation Type 3"},
      {"invalid filter type", 3, 0, 2, 0, 0, Lfe::kFail, "Invalid filter type 3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    zortest::OutputCapture out;
    zorDebugEnableAllPriorities();
    // Two separate synthesis objects are needed because an interpolator advances filter state;
    // with a shared one, the second run would start from different memory.
    Fixture f(c.filter, c.force24), ref(c.filter, c.force24);
    f.lfe.lfeFlag = ref.lfe.lfeFlag = static_cast<zorUInt8>(c.lfe_type);
    EXPECT_EQ(f.process(c.x96, 1), c.result);
    if (c.message) {
      EXPECT_NE(out.text().find(c.message), std::string::npos) << out.text();
    }
    // The twin never goes through process, so its LFE output pointer has to be set by hand before
    // an interpolator is called directly.
    ref.syn->outputChannels[ZOR_SYNTHESIS_LFE_INDEX] = ref.channels[ZOR_SYNTHESIS_LFE_INDEX];
    switch (c.path) {
      case Lfe::kNone:
      case Lfe::kFail:
        break;
      case Lfe::kIir:
        ASSERT_EQ(zorDecoderSynthesisLfeIirInterpolation(ref.syn.get(), &ref.lfe, 1), 1);
        break;
      case Lfe::kFir:
        ASSERT_EQ(zorDecoderSynthesisLfeFirInterpolation(ref.syn.get(), &ref.lfe, 1), 1);
        break;
      case Lfe::kFir96:
        ASSERT_EQ(zorDecoderSynthesisLfeFir96KInterpolation(ref.syn.get(), &ref.lfe, 1), 1);
        break;
    }
    EXPECT_EQ(f.buffers[ZOR_SYNTHESIS_LFE_INDEX], ref.buffers[ZOR_SYNTHESIS_LFE_INDEX]);
  }
}

// The LFE type is 2, which this filter type accepts at the normal rate, so the untouched LFE
// buffer shows that the refusal comes before any output, not just before the channel synthesis.
TEST(CoreSynthesis, LossyRequestAt96kHzFailsAndWritesNothing) {
  zortest::OutputCapture out;
  zorDebugEnableAllPriorities();
  Fixture f(1, 0);
  f.lfe.lfeFlag = 2;
  EXPECT_EQ(f.process(1), 0);
  EXPECT_NE(out.text().find("96kHz information encountered but no X96 support is available in this program."),
            std::string::npos);
  for (const auto &b : f.buffers)
    for (zorInt32 v : b) ASSERT_EQ(v, 77);
}

TEST(CoreSynthesis, NotInitialisedFailsWithItsMessage) {
  zortest::OutputCapture out;
  zorDebugEnableAllPriorities();
  Fixture f(1, 0);
  f.syn->initialised = 0;
  EXPECT_EQ(f.process(0), 0);
  EXPECT_NE(out.text().find("Synthesis not initialised"), std::string::npos);
  EXPECT_EQ(zorDecoderSynthesisInitialize(nullptr, f.syn.get()), 0);
  EXPECT_NE(out.text().find("Invalid Config Pointer"), std::string::npos);
}

// The same subband record goes in three times, so the outputs differ between sub-sub-frames only
// through the filter history. Comparing all three therefore checks that the history is carried,
// not just that one block is right.
TEST(CoreSynthesis, ChannelPathsAreTheFilterBanksOnTheBandMajorRecord) {
  struct Case {
    zorUInt32 filter, x96, select;
    int samples;
  } cases[] = {{1, 0, 0, 256}, {2, 0, 1, 256}, {0, 0, 0, 256}, {0, 0, 1, 256}, {0, 1, 0, 512}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << " x96 " << c.x96 << " select " << c.select);
    Fixture f(c.filter, 0);
    f.sb.filterSelect = static_cast<zorUInt8>(c.select);
    // The block is static and reused by every case, so it is initialised again at sub-sub-frame 0.
    // Doing that at the later ones would drop the history that the fixture's own bank still holds.
    alignas(16) static zorUInt8 block[ZOR_SYNTHESIS_BANK_BYTES];
    auto *bank = reinterpret_cast<zor_flib_cmfb_i32_t *>(block);
    for (int ssf = 0; ssf < 3; ++ssf) {
      ASSERT_EQ(f.process(c.x96, static_cast<zorUInt32>(ssf)), 1);
      if (ssf == 0) {
        ASSERT_EQ(zor_flib_cmfb_i32_t_initialize(bank, 64), 0);
      }
      // All 512 words are compared, so a path that yields 256 samples must also leave the upper
      // half at 77.
      std::vector<zorInt32> expect(512, 77);
      const zorInt32 *in = &f.sb.samples[1][0][0];
      // The sense is inverted: filterSelect 0 asks the bank for reconstruction argument 1, and
      // filterSelect 1 for 0.
      const int recon = c.select ? 0 : 1;
      if (c.filter != 0)
        zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank, in, 8, expect.data(), 256, recon, 0);
      else if (c.x96)
        zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(bank, in, 8, expect.data(), 512);
      else
        zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(bank, in, 8, expect.data(), 256, recon);
      ASSERT_EQ(f.buffers[1], expect);
    }
  }
}

// The process call has to come first: it sets the LFE output pointer that zorClearLFE writes
// through, and it puts data in the histories that the later clears must remove.
TEST(CoreSynthesis, ClearOperations) {
  Fixture f(1, 0);
  f.lfe.lfeFlag = 2;
  ASSERT_EQ(f.process(0), 1);
  f.syn->x96LfeState = 5;
  zorClearLFE(f.syn.get());
  EXPECT_EQ(f.buffers[ZOR_SYNTHESIS_LFE_INDEX][0], 0);
  EXPECT_EQ(f.syn->x96LfeState, 0);
  zorClearLFEMemory(f.syn.get());
  for (zorInt32 v : f.syn->lfeIirMemory) EXPECT_EQ(v, 0);
  zorClearSynthesisHistory(f.syn.get(), 0, 2);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(f.syn->lossyBanks[c]->p_xin[i], 0);
}

// The FIR has eight words of matching history in front of its input, so it is exact from the first
// output. The IIR starts from zero memory and has to settle, so only the last of 400 blocks is
// checked, to within 0.5 percent, about 6173.
TEST(CoreSynthesisLfe, ConstantSettlesToItselfThroughBothInterpolators) {
  const zorInt32 level = 1234567;
  {
    std::vector<zorInt32> x(8 + 40, level), out(64 * 40);
    zorDecoderSynthesisLfeFirInterpolationCore(x.data() + 8, 40, lfeCoeff[0], out.data());
    for (zorInt32 v : out) ASSERT_EQ(v, level);
  }
  {
    zorInt32 memory[18] = {}, out[256];
    const zorInt32 x[4] = {level, level, level, level};
    double last_max = 0, last_min = 1e30;
    for (int ssf = 0; ssf < 400; ++ssf) {
      zorDecoderSynthesisLfeIirInterpolationCore(x, 4, 64, lfeCoeff[2], memory, out);
      if (ssf == 399)
        for (zorInt32 v : out) {
          last_max = std::max(last_max, static_cast<double>(v));
          last_min = std::min(last_min, static_cast<double>(v));
        }
    }
    EXPECT_NEAR(last_max, level, level * 0.005);
    EXPECT_NEAR(last_min, level, level * 0.005);
  }
}

// Output phase m is built from the eight taps 64 * t + m. A sum of 2^23 is a gain of exactly one;
// a phase with another sum would put a ripple with a period of 64 outputs on a constant signal.
TEST(CoreSynthesisLfe, FirPhasesSumToUnityAndLeadingWordsAreFixed) {
  EXPECT_EQ(lfeCoeff[0][0], 6103);
  EXPECT_EQ(lfeCoeff[0][1], 1930);
  EXPECT_EQ(lfeCoeff[0][2], 2228);
  EXPECT_EQ(lfeCoeff[0][3], 2552);
  for (int m = 0; m < 64; ++m) {
    zorInt64 sum = 0;
    for (int t = 0; t < 8; ++t) sum += lfeCoeff[0][64 * t + m];
    EXPECT_EQ(sum, 1 << 23) << "phase " << m;
  }
}

// The input starts at index 8, so index 1 is the oldest sample that the eight taps reach and index
// 0 lies just outside. Callers must therefore have at least seven readable words before the input
// pointer.
TEST(CoreSynthesisLfe, FirFirstOutputDependsOnTheSevenSamplesBefore) {
  std::vector<zorInt32> a(8 + 4, 0), b(8 + 4, 0), oa(256), ob(256);
  for (int i = 8; i < 12; ++i) a[i] = b[i] = 50000;
  b[1] = 400000;  // seven samples before the first input
  zorDecoderSynthesisLfeFirInterpolationCore(a.data() + 8, 4, lfeCoeff[0], oa.data());
  zorDecoderSynthesisLfeFirInterpolationCore(b.data() + 8, 4, lfeCoeff[0], ob.data());
  EXPECT_NE(oa[0], ob[0]);
  b[0] = 999999;  // eight before: outside the filter
  std::vector<zorInt32> oc(256);
  zorDecoderSynthesisLfeFirInterpolationCore(b.data() + 8, 4, lfeCoeff[0], oc.data());
  EXPECT_EQ(ob, oc);
}

TEST(CoreSynthesisLfe, By128InterpolatesTwoSamplesTo256AndTheX96StageDoubles) {
  Fixture f(1, 0);
  f.lfe.lfeFlag = 1;
  f.syn->outputChannels[ZOR_SYNTHESIS_LFE_INDEX] = f.channels[ZOR_SYNTHESIS_LFE_INDEX];
  std::fill(f.buffers[5].begin(), f.buffers[5].end(), 77);
  ASSERT_EQ(zorDecoderSynthesisLfeIirInterpolation(f.syn.get(), &f.lfe, 0), 1);
  EXPECT_EQ(f.buffers[5][256], 77);  // exactly 256 written
  // The 2x stage of a constant: ka + kb = 2^23 (within 1), so it keeps the level.
  Fixture g(0, 0);
  g.lfe.lfeFlag = 2;
  for (auto &v : g.lfe.history) v = 300000;
  for (auto &v : g.lfe.samples) v = 300000;
  g.syn->outputChannels[ZOR_SYNTHESIS_LFE_INDEX] = g.channels[ZOR_SYNTHESIS_LFE_INDEX];
  // The doubling stage mixes each sample with the one before it. With a zero state the first
  // output would be 300000 * 2097471 / 2^23, about 75011, instead of 300000.
  g.syn->x96LfeState = 300000;
  ASSERT_EQ(zorDecoderSynthesisLfeFir96KInterpolation(g.syn.get(), &g.lfe, 0), 1);
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(g.buffers[5][i], 300000, 1) << i;
  EXPECT_EQ(g.syn->x96LfeState, 300000);
  EXPECT_EQ(zorDecoderSynthesisLfeFirInterpolation(g.syn.get(), &g.lfe, 4), 0);  // index past the record
}

// The 2x stage on a varying input: out[2i] = (ka u[i] + kb u[i-1]) / 2^23 and
// out[2i+1] = (kb u[i] + ka u[i-1]) / 2^23, rounded, with u[-1] carried in the
// X96 state from one sub-sub-frame to the next.
TEST(CoreSynthesisLfe, X96StageDoublesAVaryingInputByItsFormula) {
  const double ka = 2097471, kb = 6291137;
  // Doubles hold these products exactly, so the comparison can demand equality. With a previous
  // sample of -250000 and a current one of 100000, the even output is -162487 and the odd one
  // 12487. Results are clamped to the 24-bit range.
  auto expectDoubled = [&](const std::vector<zorInt32> &u, zorInt32 before, const std::vector<zorInt32> &out) {
    for (int i = 0; i < 256; ++i) {
      const double prev = i ? u[i - 1] : before;
      const double even = std::floor((ka * u[i] + kb * prev) / 8388608.0 + 0.5);
      const double odd = std::floor((kb * u[i] + ka * prev) / 8388608.0 + 0.5);
      ASSERT_EQ(out[2 * i], std::clamp(even, -8388608.0, 8388607.0)) << i;
      ASSERT_EQ(out[2 * i + 1], std::clamp(odd, -8388608.0, 8388607.0)) << i;
    }
  };
  for (const bool fir : {true, false}) {
    SCOPED_TRACE(fir ? "FIR" : "IIR");
    Fixture f(fir ? 0 : 1, 0);
    f.lfe.lfeFlag = fir ? 2 : 1;
    for (int i = 0; i < 8; ++i) f.lfe.history[i] = (i % 3 - 1) * 700000 + i * 9000;
    for (int i = 0; i < 16; ++i) f.lfe.samples[i] = ((i * 5) % 7 - 3) * 1100000;
    f.syn->outputChannels[ZOR_SYNTHESIS_LFE_INDEX] = f.channels[ZOR_SYNTHESIS_LFE_INDEX];
    f.syn->x96LfeState = -250000;
    // The core reads backwards from its input pointer, so history and samples are joined in one
    // array. For the FIR at sub-sub-frame 1 the input starts at seq[12], and its seven
    // predecessors are three history words and four samples.
    std::vector<zorInt32> seq(f.lfe.history, f.lfe.history + 8);
    seq.insert(seq.end(), f.lfe.samples, f.lfe.samples + 16);
    for (zorUInt32 ssf = 0; ssf < 2; ++ssf) {
      // The state must be read before the call, which replaces it with the last undoubled sample,
      // u[255].
      const zorInt32 before = f.syn->x96LfeState;
      std::vector<zorInt32> u(256);
      const zorUInt32 count = 2 * f.lfe.lfeFlag;
      if (fir) {
        zorDecoderSynthesisLfeFirInterpolationCore(seq.data() + 8 + count * ssf, count, lfeCoeff[0], u.data());
        ASSERT_EQ(zorDecoderSynthesisLfeFir96KInterpolation(f.syn.get(), &f.lfe, ssf), 1);
      } else {
        zorInt32 memory[ZOR_SYNTHESIS_IIR_SECTIONS * 6];
        // The core updates the memory in place, so the reference runs on a copy taken before the
        // call; both then start from the same state.
        std::memcpy(memory, f.syn->lfeIirMemory, sizeof(memory));
        zorDecoderSynthesisLfeIirInterpolationCore(seq.data() + 8 + count * ssf, count, 256 / count, lfeCoeff[2],
                                                   memory, u.data());
        ASSERT_EQ(zorDecoderX96SynthesisLfeIirInterpolation(f.syn.get(), &f.lfe, ssf), 1);
      }
      expectDoubled(u, before, f.buffers[5]);
      EXPECT_EQ(f.syn->x96LfeState, u[255]);
    }
  }
}

namespace {

/* The IIR kernel written plainly, section after section over the stuffed input. */
void plainIir(const zorInt32 *x, zorUInt32 count, zorUInt32 factor, const zorInt32 *coeffs, zorInt32 *memory,
              zorInt32 *out) {
  const zorUInt32 total = count * factor;
  // With a factor of 64, out[0] is x[0], out[64] is x[1] and the words between are zero. The
  // output array then serves as the input of each section in turn.
  for (zorUInt32 i = 0; i < total; ++i) out[i] = (i % factor == 0) ? x[i / factor] : 0;
  for (int s = 0; s < 3; ++s) {
    const int64_t b0 = coeffs[5 * s], b1 = coeffs[5 * s + 1], b2 = coeffs[5 * s + 2];
    const int64_t a1 = coeffs[5 * s + 3], a2 = coeffs[5 * s + 4];
    // Six words per section, older value first: two past inputs, two past outputs and two past
    // rounding errors.
    zorInt32 *m = memory + 6 * s;
    for (zorUInt32 i = 0; i < total; ++i) {
      const zorInt32 xn = out[i];
      // The rounding errors are fractions scaled by 2^32, so shifting their products down by 32
      // bits puts them on the 2^30 scale of the accumulator.
      const int64_t e = ((a2 * m[4]) >> 32) + ((a1 * m[5]) >> 32);
      // Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic, where it
      // wraps modulo 2^64. The wild-state cases depend on this.
      const uint64_t sum = static_cast<uint64_t>(b0 * xn) + static_cast<uint64_t>(b1 * m[1]) +
                           static_cast<uint64_t>(b2 * m[0]) + static_cast<uint64_t>(a1 * m[3]) +
                           static_cast<uint64_t>(a2 * m[2]) + static_cast<uint64_t>(e);
      const int64_t acc = static_cast<int64_t>(sum);
      // Rounds to nearest by adding the bit below the cut, then keeps the low 32 bits; it wraps
      // and does not saturate.
      const zorInt32 y = static_cast<zorInt32>(static_cast<uint32_t>((acc >> 30) + ((acc >> 29) & 1)));
      // Read as signed, the shifted remainder is what rounding left over. A fraction of 0.75 is
      // 0x30000000, which becomes 0xC0000000, or -0.25, matching an output that was rounded up by
      // 0.25.
      const zorInt32 err = static_cast<zorInt32>(static_cast<uint32_t>(sum & 0x3FFFFFFFu) << 2);
      m[0] = m[1];
      m[1] = xn;
      m[2] = m[3];
      m[3] = y;
      m[4] = m[5];
      m[5] = err;
      out[i] = y;
    }
  }
}

struct IirCase {
  const char *name;
  // The product of count and factor must be 256, the number of words compared, and count may not
  // exceed the 128 inputs the test provides.
  zorUInt32 count, factor;
  zorInt32 amplitude;
  bool wild_state;  // state words anywhere in 32 bits, as a corrupt history could leave them
  const zorInt32 *coeffs;
};

/* The IIR table with each section's outer taps made unequal (b2 != b0). */
const zorInt32 kSkewedIir[15] = {
    119953148, -235628266, 119950000, 2114846269, -1041371822,  //
    53355655,  -106454388, 53350000,  2124456800, -1050971898,  //
    384101968, -767212207, 384100000, 2139192975, -1065699083,
};

}  // namespace

TEST(CoreSynthesisLfe, IirKernelMatchesThePlainSectionCascade) {
  const IirCase cases[] = {
      {"by 64, typical", 4, 64, 1 << 20, false, lfeCoeff[2]},
      {"by 128, typical", 2, 128, 1 << 20, false, lfeCoeff[2]},
      {"by 64, full scale", 4, 64, (1 << 23) - 1, false, lfeCoeff[2]},
      {"by 64, 32-bit input", 4, 64, INT32_MAX, false, lfeCoeff[2]},
      {"by 128, wild state", 2, 128, INT32_MAX, true, lfeCoeff[2]},
      {"by 64, unequal outer taps", 4, 64, 1 << 20, false, kSkewedIir},
      {"by 2, unequal outer taps, wild state", 128, 2, INT32_MAX, true, kSkewedIir},
  };
  for (const bool vector : {true, false}) {
    zor::cmfb::allowVectorKernels(vector);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (vector ? ", vector kernel" : ", plain kernel"));
      // Seeding anew for each case gives the vector and the plain kernel the same inputs, so a
      // failure in just one of them points at that kernel.
      std::mt19937 rng(11);
      std::uniform_int_distribution<zorInt32> value(-c.amplitude, c.amplitude);
      std::uniform_int_distribution<zorInt32> word(INT32_MIN, INT32_MAX);
      zorInt32 memory[18] = {}, expect_memory[18] = {};
      if (c.wild_state)
        for (int i = 0; i < 18; ++i) memory[i] = expect_memory[i] = word(rng);
      for (int call = 0; call < 50; ++call) {
        zorInt32 x[128] = {};
        for (zorUInt32 i = 0; i < c.count; ++i)
          x[i] = call % 10 == 9 ? (call & 1 ? c.amplitude : -c.amplitude) : value(rng);
        zorInt32 out[256], expect[256];
        zorDecoderSynthesisLfeIirInterpolationCore(x, c.count, c.factor, c.coeffs, memory, out);
        plainIir(x, c.count, c.factor, c.coeffs, expect_memory, expect);
        ASSERT_EQ(std::vector<zorInt32>(out, out + 256), std::vector<zorInt32>(expect, expect + 256))
            << "call " << call;
        // Comparing the memory as well catches a wrong state word in the call that made it, before
        // it has reached an output.
        ASSERT_EQ(std::vector<zorInt32>(memory, memory + 18), std::vector<zorInt32>(expect_memory, expect_memory + 18));
      }
    }
  }
  // The switch is not tied to this test's lifetime, so vector kernels are allowed again for the
  // tests that follow.
  zor::cmfb::allowVectorKernels(true);
}
