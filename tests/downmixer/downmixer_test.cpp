/*
 * Checks the downmixer from the choice of a default matrix, through scaling, to the mixing of
 * sample blocks. Most tests build a downmixer that already has scaled default coefficients,
 * optionally load ready or embedded coefficients over them and scale again, then inspect the
 * matrix or run blocks. Blocks go either through the general path into separate buffers or through
 * the in-place path, whose results must be looked up through sourceOrder because destinations may
 * land in other buffers. The downmixer carries its frame position and previous gains from block to
 * block, so the order of calls within a frame matters. Expected samples come from 64-bit reference
 * formulas, or from running both paths on the same input.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "downmixer/zor_downmixer.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"
#include "support/output_capture.h"

namespace {

using zortest::OutputCapture;

// The table rows fill this positionally, so the field order is part of every case. A row such as
// {0x6, 9, 1, 1} leaves enable, analog and dualMono at their defaults, while dual-mono rows must
// spell out all seven values to reach the last one.
struct DmSetup {
  zorUInt32 mask;
  zorInt32 sourceAmode;
  zorInt32 sourceLfe;
  zorUInt32 lfeIntoFront = 0;
  zorUInt32 enable = 1;
  zorUInt32 analog = 0;
  zorInt32 dualMono = 2;
};

// Brings a downmixer to the state in which blocks can be processed: configured, default matrix
// chosen, coefficients scaled. The result of choosing the defaults is kept rather than checked,
// because some setups expect 0 there.
struct Downmix {
  zorDownmixerConfig config{};
  zorDownmixer dm{};
  zorInt32 defaultResult = 0;

  // The order matters: the configuration is overridden before initialisation reads it, and
  // dualMonoMode is set before the default coefficients are chosen, since that choice depends on
  // it. Scaling comes last because it works on the chosen matrix. The checks are EXPECT and not
  // ASSERT, as a fatal assertion returns from its function and cannot be used in a constructor.
  explicit Downmix(const DmSetup &s) {
    zorDownmixerInitConfig(&config);
    config.speakerOutMask = s.mask;
    config.lfeIntoFront = s.lfeIntoFront;
    config.enable = s.enable;
    config.analogCompensation = s.analog;
    EXPECT_EQ(zorDownmixerInitialise(&dm, &config), 1);
    dm.dualMonoMode = s.dualMono;
    defaultResult = zorDownmixerInitialiseDefaultCoefficients(&dm, s.sourceAmode, s.sourceLfe);
    EXPECT_EQ(zorDownmixerScaleCoefficients(&dm), 1);
  }
};

// The row is a destination channel and the column a source channel. With five source channels the
// columns are centre, left, right and the two surrounds. The LFE column follows the last source
// channel, so it is 5 for source AMODE 9 but 4 for the four-channel AMODE 7.
struct Coef {
  int row, col;
  zorInt32 value;
};

// The coefficients are expected after scaling. In FiveToStereo the centre starts as 23193 and
// becomes (23193 x 23193 + 16384) >> 15 = 16416, while a unity gain of 32768 becomes the scale
// itself, 23193.
struct MatrixCase {
  const char *name;
  DmSetup setup;
  zorInt32 result, enable, destAmode, lfeOutput, scale;
  std::vector<Coef> coefs;  // every other entry of the used rows must be 0
};

// Scaled matrices: a Q15 coefficient k becomes (k x scale + 16384) >> 15.
// clang-format off
const MatrixCase kMatrixCases[] = {
    {"FiveToStereo", {0x6, 9, 0}, 1, 1, 2, 0, 23193,
     {{0, 0, 16416}, {0, 1, 23193}, {0, 3, 16416}, {1, 0, 16416}, {1, 2, 23193}, {1, 4, 16416}}},
    {"FivePointOneToStereoLfeIntoFront", {0x6, 9, 1, 1}, 1, 1, 2, 0, 16384,
     {{0, 0, 11597}, {0, 1, 16384}, {0, 3, 11597}, {0, 5, 36646},
      {1, 0, 11597}, {1, 2, 16384}, {1, 4, 11597}, {1, 5, 36646}}},
    {"FivePointOneToFiveLfeDropped", {0x1F, 9, 1}, 1, 1, 9, 0, 32768,
     {{0, 0, 32768}, {1, 1, 32768}, {2, 2, 32768}, {3, 3, 32768}, {4, 4, 32768}}},
    {"FivePointOneToFiveLfeIntoFront", {0x1F, 9, 1, 1}, 1, 1, 9, 0, 23193,
     {{0, 0, 23193}, {1, 1, 23193}, {2, 2, 23193}, {3, 3, 23193}, {4, 4, 23193},
      {1, 5, 51875}, {2, 5, 51875}}},
    {"ConfigDisabled", {0x6, 9, 1, 0, 0}, 1, 0, 9, 1, 23198, {}},
    {"NativeLayoutMask", {0x0, 9, 1}, 1, 0, 9, 1, 23198, {}},
    {"UnsupportedMask", {0x2F, 7, 0}, 1, 0, 7, 0, 23198, {}},
    {"DualMonoToMonoBoth", {0x1, 1, 0, 0, 1, 0, 2}, 1, 1, 0, 0, 23193, {{0, 0, 16416}, {0, 1, 16416}}},
    {"DualMonoToStereoB", {0x6, 1, 0, 0, 1, 0, 1}, 1, 1, 2, 0, 23193, {{0, 1, 16416}, {1, 1, 16416}}},
    {"DualMonoBothToStereoPassesThrough", {0x6, 1, 0, 0, 1, 0, 2}, 1, 0, 1, 0, 23198, {}},
    // No dual-mono table for five channels: channels pass through instead of silence.
    {"DualMonoAToFiveFallsBack", {0x1F, 1, 0, 0, 1, 0, 0}, 0, 0, 1, 0, 23198, {}},
    {"MonoToStereo", {0x6, 0, 0}, 1, 1, 2, 0, 23193, {{0, 0, 23193}, {1, 0, 23193}}},
    {"LtRtFromFive", {0x30000000, 9, 0}, 1, 1, 4, 0, 23193,
     {{0, 0, 16416}, {0, 1, 23193}, {0, 3, -16416}, {0, 4, -16416},
      {1, 0, 16416}, {1, 2, 23193}, {1, 3, 16416}, {1, 4, 16416}}},
    {"LtRtFromMonoBecomesStereo", {0x30000000, 0, 0}, 1, 1, 2, 0, 23193,
     {{0, 0, 23193}, {1, 0, 23193}}},
    {"LtRtFromStereoNoDownmix", {0x30000000, 2, 0}, 1, 0, 2, 0, 23198, {}},
    {"ThreeToCentreSurroundKeepsSource", {0x47, 5, 0}, 1, 1, 5, 0, 32768,
     {{0, 0, 32768}, {1, 1, 32768}, {2, 2, 32768}}},
    {"SourceAmodeOutOfRangeTakesDestination", {0x1F, -1, 1}, 1, 1, 9, 0, 32768,
     {{0, 0, 32768}, {1, 1, 32768}, {2, 2, 32768}, {3, 3, 32768}, {4, 4, 32768}}},
    {"SourceAmodeTooLargeTakesDestination", {0x6, 12, 1}, 1, 0, 2, 1, 23198, {}},
    {"AnalogLevel", {0x6, 9, 0, 0, 1, 1}, 1, 1, 2, 0, 13566,
     {{0, 0, 9602}, {0, 1, 13566}, {0, 3, 9602}, {1, 0, 9602}, {1, 2, 13566}, {1, 4, 9602}}},
    {"SixToFiveLfeMixedAtUnitySplit", {0x1F, 7, 1, 1}, 1, 1, 9, 0, 16384,
     {{0, 0, 23148}, {1, 1, 23148}, {2, 2, 23148}, {3, 3, 16384}, {4, 3, 16384},
      {1, 4, 51774}, {2, 4, 51774}}},
};
// clang-format on

void PrintTo(const MatrixCase &c, std::ostream *os) { *os << c.name; }

class DefaultMatrix : public ::testing::TestWithParam<MatrixCase> {};

// Compares the whole state left by the constructor with one table row. The output is captured
// because some rows make the downmixer report a message. The source AMODE must end up in range
// even for rows that pass -1 or 12, since it is replaced by the destination there.
TEST_P(DefaultMatrix, Values) {
  const MatrixCase &c = GetParam();
  OutputCapture capture;
  Downmix d(c.setup);
  EXPECT_EQ(d.defaultResult, c.result);
  EXPECT_EQ(d.dm.enable, c.enable);
  EXPECT_EQ(d.dm.destinationAmode, c.destAmode);
  EXPECT_EQ(d.dm.lfeOutput, c.lfeOutput);
  EXPECT_EQ(d.dm.scale, c.scale);
  EXPECT_GE(d.dm.sourceAmode, 0);
  EXPECT_LE(d.dm.sourceAmode, ZOR_MAX_SUPPORTED_AMODE);
  // Without a downmix the channels pass through and the matrix is not used, so its contents are
  // not compared.
  if (!c.enable) return;
  zorInt32 expected[8][8] = {};
  for (const Coef &k : c.coefs) expected[k.row][k.col] = k.value;
  // Rows past the destination's channel count are left out, but all eight columns of a used row
  // are compared, so a stray gain for an absent source channel is noticed.
  for (int r = 0; r < zorDownmixerNumChannels(c.destAmode); ++r)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(d.dm.coefficients[r][col], expected[r][col]) << "row " << r << " col " << col;
}

INSTANTIATE_TEST_SUITE_P(Downmixer, DefaultMatrix, ::testing::ValuesIn(kMatrixCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Calls the steps by hand instead of using Downmix, because the constructor would already have
// scaled the matrix. Before scaling the LFE gain is 73291; with the limit of 16384 it becomes
// (73291 x 16384 + 16384) >> 15 = 36646, the value in the FivePointOneToStereoLfeIntoFront row.
TEST(Downmixer, LfeColumnBeforeScalingAndItsCap) {
  zorDownmixerConfig config;
  zorDownmixerInitConfig(&config);
  config.speakerOutMask = 0x6;
  config.lfeIntoFront = 1;
  zorDownmixer dm;
  zorDownmixerInitialise(&dm, &config);
  ASSERT_EQ(zorDownmixerInitialiseDefaultCoefficients(&dm, 9, 1), 1);
  EXPECT_EQ(dm.coefficients[0][5], 73291);
  EXPECT_EQ(dm.coefficients[1][5], 73291);
  EXPECT_EQ(dm.lfeMixLevel, 73291);
  zorDownmixerScaleCoefficients(&dm);
  EXPECT_EQ(dm.scaleLimit, 16384);
}

// The message is written while the default coefficients are chosen, that is inside the Downmix
// constructor, so the capture and the debug priorities must be in place before d is built. The
// matrix that results is covered by LtRtFromMonoBecomesStereo.
TEST(Downmixer, LtRtFromMonoReportsInvalidSource) {
  OutputCapture capture;
  zorDebugEnableAllPriorities();
  Downmix d({0x30000000, 0, 0});
  EXPECT_NE(capture.text().find(
                "Invalid source AMODE (0) when initialising LtRt default downmix coefficients"),
            std::string::npos);
}

TEST(Downmixer, DualMonoFallbackIsReported) {
  OutputCapture capture;
  zorDebugEnableAllPriorities();
  Downmix d({0x1F, 1, 0, 0, 1, 0, 1});
  EXPECT_NE(capture.text().find("Error choosing correct downmix table"), std::string::npos);
  // The fallback passes both channels through unchanged.
  std::vector<zorInt32> a(64, 1000), b(64, -2000);
  // The same array serves as input and output, and the slots without a channel are null, so this
  // also shows that pass-through copes with both.
  zorInt32 *buf[6] = {a.data(), b.data(), nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(zorDownmixerPerformDownmix(&d.dm, buf, buf, 64, 64), 1);
  EXPECT_EQ(a[10], 1000);
  EXPECT_EQ(b[10], -2000);
}

TEST(Downmixer, AnalogLevelTable) {
  struct Row {
    zorUInt32 src, dst;
    zorInt32 result, level;
  };
  // Equal source and destination are refused for 6 and 9 but give unity, 32768, for 5. AMODE 10
  // lies past the supported range and is refused on either side.
  const Row rows[] = {{9, 0, 1, 9582}, {5, 5, 1, 32768}, {8, 6, 1, 23145}, {6, 6, 0, -1},
                      {4, 0, 0, -1},   {9, 9, 0, -1},    {10, 2, 0, -1},   {9, 10, 0, -1}};
  for (const Row &r : rows) {
    // Starts at a value that no accepted pair returns, so a refused pair must leave it at -1 to
    // pass.
    zorInt32 level = -1;
    EXPECT_EQ(zorDownmixerGetDownmixLevelForAnalogDomain(r.src, r.dst, &level), r.result)
        << r.src << "->" << r.dst;
    EXPECT_EQ(level, r.level);
  }
}

// With analog compensation the limit stays at 23193, where the same LFE mix without it is held to
// 16384. The two factors are then multiplied into a single scale.
TEST(Downmixer, AnalogLevelWithLfeMixKeepsLimiter) {
  Downmix d({0x6, 9, 1, 1, 1, 1});
  EXPECT_EQ(d.dm.scaleLimit, 23193);
  EXPECT_EQ(d.dm.scale, 9602);  // (23193 x 13566 + 16384) >> 15
  EXPECT_EQ(d.dm.analogSaturation, 0);
}

// The shift is the smallest s for which 2^s is at least the frame length, and 0 for lengths 0 and
// 1. A length of 257 therefore gives 9, a ramp laid out over 512 samples that is still under way
// when the frame ends.
TEST(Downmixer, RampShift) {
  const std::pair<zorUInt32, zorUInt32> rows[] = {{0, 0},   {1, 0},   {2, 1},    {256, 8},
                                                  {257, 9}, {512, 9}, {4096, 12}};
  for (auto [f, s] : rows) EXPECT_EQ(zorDownmixerRampShift(f), s) << f;
}

// ---------------------------------------------------------------- ready coefficients

TEST(Downmixer, ReadyCoefficientsMatchingTypeAreUsedUnscaled) {
  // Type 1 matches the stereo destination of mask 0x6, so the later scaling call must leave the
  // numbers alone. Had the scale of 23193 been applied, 30000 would have become 21234. The packed
  // array holds one row per destination, here five channels followed by the LFE.
  Downmix d({0x6, 9, 1});
  const zorInt32 packed[2 * 6] = {30000, 20000, 0,     10000, 0,     5000,
                                  30000, 0,     20000, 0,     10000, -5000};
  ASSERT_EQ(zorDownmixerInitialiseCoefficients(&d.dm, 1, nullptr, packed, 5, 1, 2), 1);
  ASSERT_EQ(zorDownmixerScaleCoefficients(&d.dm), 1);
  EXPECT_EQ(d.dm.embeddedInUse, 1);
  EXPECT_EQ(d.dm.coefficients[0][0], 30000);
  EXPECT_EQ(d.dm.coefficients[1][5], -5000);
}

// Stream-carried coefficients are used unscaled, whatever their size: the
// pass-through gain averages them without overflowing.
TEST(Downmixer, LfePassGainOfExtremeReadyCoefficients) {
  // Every coefficient has the same value, so any average of them is that value up to rounding. The
  // expected gains agree with (a + b + 1) / 2 where the division truncates toward zero: two times
  // -3 gives -5 / 2 = -2. For INT32_MAX the sum alone needs more than 32 bits.
  const struct {
    zorInt32 value, gain;
  } rows[] = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN + 1}, {-3, -2}};
  for (const auto &r : rows) {
    Downmix d({0x26, 9, 1});
    const std::vector<zorInt32> packed(2 * 5, r.value);
    ASSERT_EQ(zorDownmixerInitialiseCoefficients(&d.dm, 1, nullptr, packed.data(), 5, 0, 2), 1);
    ASSERT_EQ(zorDownmixerScaleCoefficients(&d.dm), 1);
    EXPECT_EQ(d.dm.embeddedInUse, 1);
    EXPECT_EQ(d.dm.lfePassGain, r.gain) << r.value;
  }
}

// The other input layout always has six entries per row, whatever the channel count. With five
// channels and no LFE the sixth entry is not taken over, so column 5 stays 0 although the input
// holds a 6 there.
TEST(Downmixer, ReadyCoefficientsFromRowsOfSix) {
  Downmix d({0x1, 9, 0});
  zorInt32 rows[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(zorDownmixerInitialiseCoefficients(&d.dm, 0, rows, nullptr, 5, 0, 1), 1);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(d.dm.coefficients[0][c], c + 1);
  EXPECT_EQ(d.dm.coefficients[0][5], 0);
}

TEST(Downmixer, ReadyCoefficientsRefusedLeaveMatrixUnchanged) {
  struct Bad {
    zorUInt32 type, channels, lfe, rows;
    bool packed;
  };
  // In turn: two types out of range, nine columns (eight channels plus LFE), nine rows, and seven
  // columns in the layout whose rows hold six. The last shape would fit if it were packed.
  const Bad bad[] = {{7, 5, 1, 2, true},
                     {255, 2, 0, 1, true},
                     {1, 8, 1, 2, true},
                     {1, 5, 0, 9, true},
                     {1, 6, 1, 2, false}};
  std::vector<zorInt32> big(128, 7);
  for (const Bad &b : bad) {
    Downmix d({0x6, 9, 0});
    // The whole structure is compared byte by byte, so a refusal must come before anything is
    // written, including fields unrelated to the matrix.
    const zorDownmixer before = d.dm;
    OutputCapture capture;
    EXPECT_EQ(zorDownmixerInitialiseCoefficients(&d.dm, b.type, b.packed ? nullptr : big.data(),
                                                 b.packed ? big.data() : nullptr, b.channels, b.lfe,
                                                 b.rows),
              0);
    EXPECT_EQ(std::memcmp(&before, &d.dm, sizeof before), 0) << b.type << " " << b.channels;
  }
}

// ---------------------------------------------------------------- blocks and ramps

std::vector<zorInt32> randomSamples(std::mt19937 &rng, size_t n, zorInt32 amplitude) {
  // The range is that of a signed integer: an amplitude of 1 << 23 covers -8388608 to 8388607, the
  // full 24-bit range, and an amplitude of 1 gives -1 or 0.
  std::uniform_int_distribution<zorInt32> dist(-amplitude, amplitude - 1);
  std::vector<zorInt32> v(n);
  for (auto &x : v) x = dist(rng);
  return v;
}

// Calls the mixing kernel directly, without limiter or frame tracking. The lengths include ones
// below 8, exactly 8 and ones that leave a remainder, so any grouping of samples must agree with
// the plain formula.
TEST(Downmixer, ApplyKernelAnyLengthMatchesFormula) {
  std::mt19937 rng(5);
  for (zorUInt32 n : {1u, 3u, 7u, 8u, 13u, 129u, 255u}) {
    auto a = randomSamples(rng, n, 1 << 23), b = randomSamples(rng, n, 1 << 23);
    // A non-zero start value shows that the kernel overwrites the output instead of adding to it.
    std::vector<zorInt32> y(n, 12345);
    // Each term holds the samples, the current gain and the previous gain. The first one ramps
    // from 30000 to 23193, the second has equal gains and stays constant.
    const zorDownmixerTerm terms[2] = {{a.data(), 23193, 30000}, {b.data(), -16416, -16416}};
    const zorUInt32 pos = 100, s = 9;
    zorDownmixerPerformDownmixApply(y.data(), 2, terms, n, pos, s);
    for (zorUInt32 t = 0; t < n; ++t) {
      // The position counts from the start of the ramp and not of the block. At t = 0 the offset
      // is (-6807 x 100 + 256) >> 9 = -1329, which gives a gain of 28671.
      const zorInt64 g = 30000 + (((23193LL - 30000) * (pos + t) + 256) >> 9);
      // Each product is rounded on its own before the sum. Rounding the sum once could differ by
      // one.
      const zorInt64 want = ((a[t] * g + 16384) >> 15) + ((b[t] * -16416LL + 16384) >> 15);
      ASSERT_EQ(y[t], want) << "n " << n << " t " << t;
    }
  }
}

// Unscaled stream coefficients can differ by more than 32 bits hold: the
// ramp still runs from one to the other.
TEST(Downmixer, RampBetweenExtremeGains) {
  const zorUInt32 n = 64, s = 6;
  // Small samples keep the result within 32 bits: 256 times a gain of about 2^31, shifted right by
  // 15, is about 2^24.
  const std::vector<zorInt32> x(n, 1 << 8);
  for (auto [cur, prev] : {std::pair{INT32_MIN, INT32_MAX}, std::pair{INT32_MAX, INT32_MIN}}) {
    std::vector<zorInt32> y(n, 0);
    const zorDownmixerTerm term{x.data(), cur, prev};
    zorDownmixerPerformDownmixApply(y.data(), 1, &term, n, 0, s);
    for (zorUInt32 t = 0; t < n; ++t) {
      // The gains are 2^32 - 1 apart, so the difference is taken in 64 bits. Halfway from
      // INT32_MAX to INT32_MIN, at t = 32, the offset is -2^31 + 1 and the gain is exactly 0.
      const zorInt64 g = prev + (((zorInt64{cur} - prev) * t + (1 << (s - 1))) >> s);
      ASSERT_EQ(y[t], (x[t] * g + 16384) >> 15) << cur << " t " << t;
    }
  }
}

// A matrix change between frames moves linearly and reaches its new value
// at the next frame's start (frame length a power of two).
TEST(Downmixer, RampReachesTargetAtFrameEnd) {
  Downmix d({0x6, 9, 0});
  const zorUInt32 F = 256;
  zorInt32 packed[2 * 5] = {32768, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<zorInt32> c(F, 1 << 16), l(F, 0), r(F, 0), sl(F, 0), sr(F, 0), oL(F), oR(F);
  zorInt32 *in[6] = {c.data(), l.data(), r.data(), sl.data(), sr.data(), nullptr};
  zorInt32 *out[6] = {oL.data(), oR.data(), nullptr, nullptr, nullptr, nullptr};
  // Runs one whole frame with a given centre gain for the left output. Each frame reloads the
  // defaults, puts the ready matrix over them and scales, and only then processes its blocks,
  // because the ramp is set by the matrix in force when the frame starts.
  auto frame = [&](zorInt32 centre) {
    zorDownmixerInitialiseDefaultCoefficients(&d.dm, 9, 0);
    packed[0] = centre;
    zorDownmixerInitialiseCoefficients(&d.dm, 1, nullptr, packed, 5, 0, 2);
    zorDownmixerScaleCoefficients(&d.dm);
    // Uneven blocks that add up to the frame.
    zorUInt32 done = 0;
    for (zorUInt32 n : {37u, 100u, 119u}) {
      // The pointers are advanced by hand, since each call takes the start of its own block. The
      // frame length F stays 256 throughout, so the ramp runs across the blocks without
      // restarting.
      zorInt32 *const inAt[6] = {in[0] + done, in[1] + done, in[2] + done,
                                 in[3] + done, in[4] + done, nullptr};
      zorInt32 *const outAt[6] = {out[0] + done, out[1] + done, nullptr, nullptr, nullptr, nullptr};
      ASSERT_EQ(zorDownmixerPerformDownmix(&d.dm, inAt, outAt, n, F), 1);
      done += n;
    }
    // 37 + 100 + 119 = 256 samples complete the frame, so the position wraps to 0 and the next
    // matrix change starts a new ramp.
    EXPECT_EQ(d.dm.framePosition, 0u);
  };
  // The constructor's default centre gain of 16416 was never used on a block, so it is not a
  // starting point for a ramp; the output is 65536 from the first sample.
  frame(32768);
  EXPECT_EQ(oL[0], 1 << 16);  // first frame: no ramp
  EXPECT_EQ(oL[F - 1], 1 << 16);
  frame(16384);
  // gain(t) = 32768 - 64 t; output = 2 gain.
  const std::pair<zorUInt32, zorInt32> points[] = {
      {0, 65536}, {1, 65408}, {128, 49152}, {255, 32896}};
  for (auto [t, want] : points) EXPECT_EQ(oL[t], want) << t;
  // The same gain again gives no ramp: the target that the last frame was approaching, 32896 at t
  // = 255, is reached as 32768 at t = 0.
  frame(16384);
  EXPECT_EQ(oL[0], 32768);
  EXPECT_EQ(oL[F - 1], 32768);
}

// ---------------------------------------------------------------- differential

const zorUInt32 kDestinationMasks[] = {0x1,  0x6,  0x7,  0x1E, 0x1F, 0x46, 0x47, 0x30000000,
                                       0x21, 0x26, 0x27, 0x3E, 0x3F, 0x66, 0x67};

// Six channels of random samples with a pointer array in the form the downmixer takes. A copy of
// the structure copies the pointers as well, and they still lead to the original's samples until
// they are set again.
struct Buffers {
  std::vector<std::vector<zorInt32>> data;
  zorInt32 *ptr[6] = {};
  Buffers(std::mt19937 &rng, zorUInt32 n, zorInt32 amplitude) {
    for (int c = 0; c < 6; ++c) data.push_back(randomSamples(rng, n, amplitude));
    for (int c = 0; c < 6; ++c) ptr[c] = data[c].data();
  }
};

// Replaces the non-zero gains and turns about one in five into 0, but never fills a zero, so no
// source starts to feed a destination it did not feed before. It writes the matrix directly, after
// scaling.
void perturb(zorDownmixer *dm, std::mt19937 &rng) {
  std::uniform_int_distribution<zorInt32> gain(-40000, 40000);
  std::bernoulli_distribution drop(0.2);
  for (auto &row : dm->coefficients)
    for (auto &k : row)
      if (k != 0) k = drop(rng) ? 0 : gain(rng);
}

// One random block through the general downmix into separate buffers and
// through the in-place path (which may decline and fall back); the
// destinations, wherever the in-place path left them, must be identical.
// Returns whether the in-place path ran.
bool expectSameBlock(Downmix &general, Downmix &inplace, std::mt19937 &rng, zorUInt32 n,
                     zorUInt32 frameLength, const std::string &where) {
  Buffers in(rng, n, 1 << 22);
  Buffers buf = in;
  // Points the copy at its own samples. Otherwise the in-place path would overwrite the input of
  // the general path.
  for (int c = 0; c < 6; ++c) buf.ptr[c] = buf.data[c].data();
  std::vector<std::vector<zorInt32>> out(6, std::vector<zorInt32>(n, 0));
  zorInt32 *outPtr[6];
  for (int c = 0; c < 6; ++c) outPtr[c] = out[c].data();
  EXPECT_EQ(zorDownmixerPerformDownmix(&general.dm, in.ptr, outPtr, n, frameLength), 1);
  // A return of 0 means the in-place path declined, and the general path then runs on the same
  // buffers as input and output, so both downmixers move on by one block and keep the same ramp
  // state.
  const bool ran = zorDownmixerPerformInplaceDownmix(&inplace.dm, buf.ptr, buf.ptr, n, frameLength);
  if (!ran) {
    EXPECT_EQ(zorDownmixerPerformDownmix(&inplace.dm, buf.ptr, buf.ptr, n, frameLength), 1);
  }
  const bool mixed = general.dm.enable;
  // Without a downmix nothing is reordered, and all five main channels are compared as plain
  // copies.
  const zorInt32 nd = mixed ? zorDownmixerNumChannels(general.dm.destinationAmode) : 5;
  for (zorInt32 d = 0; d < nd; ++d) {
    // sourceOrder[d] names the buffer that holds destination d after the block. It is read only
    // once the block has run.
    const zorInt32 *got = buf.ptr[mixed ? inplace.dm.sourceOrder[d] : d];
    EXPECT_EQ(std::vector<zorInt32>(got, got + n), out[d]) << where << " dest " << d;
  }
  // Buffer 5 is compared when the source has an LFE or when channels are merely passed through.
  if (general.dm.sourceLfe || !mixed) {
    EXPECT_EQ(buf.data[5], out[5]) << where << " LFE";
  }
  return ran && mixed;
}

// Writing destinations into the source buffers gives exactly the samples of
// the general downmix into separate buffers, for every AMODE pair.
TEST(Downmixer, InPlaceEqualsGeneralForAllPairs) {
  std::mt19937 rng(2024);
  // 171 is 8 x 21 + 3, and a frame of 513 samples is no power of two, so the ramp is cut off
  // before its target. Three blocks per frame also make the ramp continue from block to block.
  const zorUInt32 n = 171, F = 3 * n;  // blocks not a multiple of 8
  int inPlaceRuns = 0;
  for (zorUInt32 mask : kDestinationMasks)
    for (zorInt32 src = 0; src <= 9; ++src)
      for (zorInt32 lfe = 0; lfe <= 1; ++lfe)
        for (zorUInt32 front = 0; front <= 1; ++front) {
          // A dual-mono source uses mode 0, because mode 2 to a stereo destination passes the
          // channels through without mixing.
          const DmSetup s{mask, src, lfe, front, 1, 0, src == 1 ? 0 : 2};
          OutputCapture quiet;
          Downmix general(s), inplace(s);
          for (int frame = 0; frame < 3; ++frame) {
            if (frame == 2) {  // a ramp from the defaults to other gains
              // Both matrices must receive the same random gains, so the second call works from a
              // copy of the generator taken before the first. Since the matrices are equal, both
              // calls draw the same sequence.
              std::mt19937 a = rng;
              perturb(&general.dm, rng);
              perturb(&inplace.dm, a);
            }
            const std::string where = "mask " + std::to_string(mask) + " src " +
                                      std::to_string(src) + " lfe " + std::to_string(lfe) +
                                      " front " + std::to_string(front) + " frame " +
                                      std::to_string(frame);
            for (zorUInt32 done = 0; done < F; done += n)
              inPlaceRuns += expectSameBlock(general, inplace, rng, n, F, where);
            // Stops at the first setup that differs, so the output is not flooded by the remaining
            // ones of the 600 combinations.
            ASSERT_FALSE(HasFailure()) << where;
          }
        }
  // If the in-place path declined every time, both sides would run the general code and the
  // comparison would mean little.
  EXPECT_GT(inPlaceRuns, 0);
}

// Stream-carried matrices can have any pattern of zeros; the in-place path
// must either give the general result or decline.
TEST(Downmixer, InPlaceEqualsGeneralForRandomEmbeddedMatrices) {
  std::mt19937 rng(77);
  // Indexed by downmix type: each mask selects the destination layout of that type, so the ready
  // coefficients are used unscaled.
  const zorUInt32 typeMasks[ZOR_MAX_DOWNMIX_TYPES] = {0x1, 0x6, 0x30000000, 0x7, 0x46, 0x1E, 0x47};
  std::uniform_int_distribution<zorInt32> gain(-30000, 30000);
  std::bernoulli_distribution zero(0.5);
  const zorUInt32 n = 40;
  for (int trial = 0; trial < 3000; ++trial) {
    // The remainders by 7 and by 10 together step through all 70 combinations of type, source
    // AMODE 5 to 9 and LFE, each with a new random matrix every time round.
    const zorUInt32 type = trial % ZOR_MAX_DOWNMIX_TYPES;
    const zorInt32 src = 5 + trial % 5;
    const zorInt32 lfe = (trial / 5) % 2;
    DmSetup s{typeMasks[type], src, lfe};
    OutputCapture quiet;
    Downmix general(s), inplace(s);
    // Coefficients have no effect when the source needs no downmix to this destination.
    if (!general.dm.enable) continue;
    const zorUInt32 rows = zorDownmixerNumChannels(general.dm.destinationAmode);
    std::vector<zorInt32> packed(rows * (zorDownmixerNumChannels(src) + lfe));
    for (auto &k : packed) k = zero(rng) ? 0 : gain(rng);
    for (Downmix *d : {&general, &inplace}) {
      ASSERT_EQ(zorDownmixerInitialiseCoefficients(&d->dm, type, nullptr, packed.data(),
                                                   zorDownmixerNumChannels(src), lfe, rows),
                1);
      zorDownmixerScaleCoefficients(&d->dm);
    }
    expectSameBlock(general, inplace, rng, n, n, "trial " + std::to_string(trial));
    ASSERT_FALSE(HasFailure());
  }
}

// With the default matrix the left output reads columns 0, 1 and 3 and the right one reads 0, 2
// and 4. Buffers 1 and 3 thus feed the left output alone, and reusing them takes nothing from the
// right.
TEST(Downmixer, InPlaceFiveToStereoReordersIntoSourceBuffers) {
  Downmix d({0x6, 9, 0});
  std::mt19937 rng(3);
  Buffers b(rng, 64, 1 << 20);
  ASSERT_EQ(zorDownmixerPerformInplaceDownmix(&d.dm, b.ptr, b.ptr, 64, 64), 1);
  // L lands in L's buffer, R in the first surround's.
  EXPECT_EQ(d.dm.sourceOrder[0], 1);
  EXPECT_EQ(d.dm.sourceOrder[1], 3);
}

// The in-place path works only when input and output are the same pointer array; a return of 0
// tells the caller to use the general downmix.
TEST(Downmixer, InPlaceRefusesSeparateArrays) {
  Downmix d({0x6, 9, 0});
  std::mt19937 rng(4);
  Buffers a(rng, 16, 100), b(rng, 16, 100);
  EXPECT_EQ(zorDownmixerPerformInplaceDownmix(&d.dm, a.ptr, b.ptr, 16, 16), 0);
}

TEST(Downmixer, DisabledCopiesChannels) {
  Downmix d({0x0, 9, 1});
  std::mt19937 rng(6);
  // The destination starts with values of -1 or 0, so matching the full-range input requires a
  // real copy, including the LFE in buffer 5.
  Buffers in(rng, 40, 1 << 23), out(rng, 40, 1);
  ASSERT_EQ(zorDownmixerPerformDownmix(&d.dm, in.ptr, out.ptr, 40, 40), 1);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(in.data[c], out.data[c]);
}

TEST(Downmixer, MixedOutputsPassSoftLimiter) {
  Downmix d({0x6, 9, 0});
  const zorUInt32 n = 8;
  // 8388607 is the largest 24-bit sample, which is also where the limited output must end.
  std::vector<zorInt32> full(n, 8388607), zero(n, 0), oL(n), oR(n);
  zorInt32 *in[6] = {full.data(), full.data(), full.data(), full.data(), full.data(), nullptr};
  zorInt32 *out[6] = {oL.data(), oR.data(), nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(zorDownmixerPerformDownmix(&d.dm, in, out, n, 64), 1);
  // 3 x 16416 + 23193 over full scale is above 1.25 FS: the soft limiter clips.
  EXPECT_EQ(oL[0], 8388607);
  // 6710886 is 0.8 of full scale, so half of it gives inputs at 0.4. The centre is silent in this
  // second run.
  std::vector<zorInt32> knee(n, 6710886 / 2);
  zorInt32 *in2[6] = {zero.data(), knee.data(), knee.data(), knee.data(), knee.data(), nullptr};
  ASSERT_EQ(zorDownmixerPerformDownmix(&d.dm, in2, out, n, 64), 1);
  // (23193 + 16416) / 32768 x 0.4 FS ~ 0.4835 FS: below the knee, unchanged.
  const zorInt64 x = 6710886 / 2;
  EXPECT_EQ(oL[0], ((x * 23193 + 16384) >> 15) + ((x * 16416 + 16384) >> 15));
}

}  // namespace

namespace {

// ---------------------------------------------------------------- embedded codes

constexpr zorUInt32 kPositive = 0x100;

// The low bits of a code are a table index and bit 8 is the sign, so 217 gives -23170 and
// kPositive | 217 gives 23170. Type 1 matches the stereo destination, which is why the values
// survive the scaling call.
TEST(DownmixerEmbedded, CodesDecodeToSignedTableGains) {
  Downmix d({0x6, 9, 0});
  // 2 rows x 5 columns; index 0 is silence, bit 8 clear is negative.
  const zorUInt32 codes[10] = {
      kPositive | 217, kPositive | 241, 0, 217, 0, kPositive | 2, 0, 241, 0, kPositive | 61};
  ASSERT_EQ(zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(&d.dm, 1, codes, 5, 0, 2), 1);
  ASSERT_EQ(zorDownmixerScaleCoefficients(&d.dm), 1);
  EXPECT_EQ(d.dm.embeddedInUse, 1);  // hard limiter, coefficients unscaled
  const zorInt32 want[2][5] = {{23170, 32768, 0, -23170, 0}, {35, 0, -32768, 0, 1036}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(d.dm.coefficients[r][c], want[r][c]) << r << c;
}

// A mono matrix (type 0) loaded for a stereo destination is accepted, but it counts as ordinary
// coefficients: unity is scaled to (32768 x 23193 + 16384) >> 15 = 23193.
TEST(DownmixerEmbedded, OtherDestinationTypeIsScaled) {
  Downmix d({0x6, 9, 0});
  const zorUInt32 codes[5] = {kPositive | 241, 0, 0, 0, 0};
  ASSERT_EQ(zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(&d.dm, 0, codes, 5, 0, 1), 1);
  zorDownmixerScaleCoefficients(&d.dm);
  EXPECT_EQ(d.dm.embeddedInUse, 0);
  EXPECT_EQ(d.dm.coefficients[0][0], 23193);
}

TEST(DownmixerEmbedded, RefusedInputsLeaveDownmixerUnchanged) {
  struct Bad {
    const char *what;
    zorUInt32 type, channels, lfe, rows;
  };
  // Six rows of six columns are each within eight, yet the 36 codes together are refused, so the
  // total has a limit of its own.
  const Bad bad[] = {{"type 7", 7, 5, 1, 2},
                     {"type 255", 255, 2, 0, 1},
                     {"too many codes", 1, 5, 1, 6},
                     {"too many rows", 1, 2, 0, 9},
                     {"too many columns", 1, 8, 1, 1}};
  const std::vector<zorUInt32> codes(64, kPositive | 241);
  for (const Bad &b : bad) {
    Downmix d({0x6, 9, 0});
    const zorDownmixer before = d.dm;
    OutputCapture capture;
    EXPECT_EQ(zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(&d.dm, b.type, codes.data(),
                                                                  b.channels, b.lfe, b.rows),
              0)
        << b.what;
    EXPECT_EQ(std::memcmp(&before, &d.dm, sizeof before), 0) << b.what;
  }
}

// Index 241 is accepted elsewhere, 242 is past the end. Unlike a refused shape, this does not
// promise an unchanged structure; the test asks only for the failure result, the message and a
// non-zero first gain.
TEST(DownmixerEmbedded, IndexBeyondTableStopsDecoding) {
  OutputCapture capture;
  zorDebugEnableAllPriorities();
  Downmix d({0x6, 9, 0});
  const zorUInt32 codes[4] = {kPositive | 100, kPositive | 242, kPositive | 100, kPositive | 100};
  EXPECT_EQ(zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(&d.dm, 1, codes, 2, 0, 2), 0);
  EXPECT_NE(capture.text().find("Error reading dmixCoeffTable table"), std::string::npos);
  EXPECT_NE(d.dm.coefficients[0][0], 0);
}

// The call reports success although nothing is stored, so a caller need not check first whether a
// downmix takes place.
TEST(DownmixerEmbedded, IgnoredWithoutDownmix) {
  Downmix d({0x0, 9, 0});
  const zorUInt32 codes[5] = {kPositive | 241, 0, 0, 0, 0};
  EXPECT_EQ(zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(&d.dm, 1, codes, 5, 0, 1), 1);
  EXPECT_EQ(d.dm.embedded, 0);
  EXPECT_EQ(d.dm.coefficients[0][0], 0);
}

// The lossless hand-over downmixes in place and describes the result.
TEST(DownmixerEmbedded, DownMixToLosslessFillsDescriptor) {
  Downmix d({0x6, 9, 1});
  std::mt19937 rng(8);
  Buffers b(rng, 32, 1 << 20);
  zorPCMDescriptor desc{};
  // Only slot 0 has a width and a rate. The rate expected in slot 2 later must therefore have been
  // carried over from the old descriptor before its mask was replaced.
  desc.bitWidth[0] = 24;
  desc.sampleRate[0] = 48000;
  desc.speakerMask = 0x3F;
  desc.numSamples = 32;
  zorDecoderDownMixToLossless(&d.dm, nullptr, 1, b.ptr, 32, 32, 1, &desc);
  EXPECT_EQ(desc.speakerMask, 0x6u);
  EXPECT_EQ(desc.sampleBuffer[1], b.ptr[d.dm.sourceOrder[0]]);
  EXPECT_EQ(desc.sampleBuffer[2], b.ptr[d.dm.sourceOrder[1]]);
  EXPECT_EQ(desc.sampleRate[2], 48000u);
  for (zorInt32 x : b.data[5]) ASSERT_EQ(x, 0);  // LFE dropped
}

}  // namespace
