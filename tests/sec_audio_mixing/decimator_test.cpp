/*
 * Checks the 2:1 decimation from 192 kHz to 96 kHz at two levels: the filter on one channel, and
 * the block function on a whole PCM descriptor. reference() computes the expected output over an
 * uncut signal in 64-bit arithmetic, while filterInBlocks() cuts the same signal into pieces and
 * carries the history between them in a zorDecimatorState. Equal results show that block borders
 * leave no trace. Output is written 16 samples before the input, so the buffers here reserve that
 * much room in front of the samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "sec_audio_mixing/zor_decimator.h"
#include "support/output_capture.h"

namespace {

// Q31 values of the outer four taps of a symmetric filter; they are used again in mirrored order.
// The centre tap is one half and is applied as a shift, and the odd offsets other than the centre
// have no tap.
constexpr zorInt32 kTaps[4] = {-5641170, 37493172, -146795088, 651764224};

/* The filter written out over a whole signal that starts after 16 zeros. */
std::vector<zorInt32> reference(const std::vector<zorInt32> &x) {
  // With 16 zeros in front, x[i] sits at s[16 + i], which matches the silent history of a freshly
  // initialised state.
  std::vector<zorInt64> s(16, 0);
  s.insert(s.end(), x.begin(), x.end());
  // Q31 product rounded to nearest: 2cv / 2^32 equals cv / 2^31, and adding 2^31 before the shift
  // rounds. For c = 651764224 and v = 2^30 the result is 325882112.
  auto p = [](zorInt64 c, zorInt64 v) {
    const zorInt64 prod = 2 * c * v + (zorInt64{1} << 31);
    return static_cast<zorInt32>(prod >> 32);
  };
  std::vector<zorInt32> y(x.size() / 2);
  for (size_t n = 0; n < y.size(); ++n) {
    const zorInt64 *w = s.data() + 2 * n;  // w[k] = s[2n - 16 + k]
    // The centre sample is x[2n - 9], halved with truncation and not with rounding. The sum is
    // unsigned so that it wraps without undefined behaviour: the absolute tap gains add up to
    // about 1.28, so full-scale input can leave the 32-bit range.
    zorUInt32 sum = static_cast<zorUInt32>(w[7] >> 1);
    const zorInt64 c[8] = {kTaps[0], kTaps[1], kTaps[2], kTaps[3], kTaps[3], kTaps[2], kTaps[1], kTaps[0]};
    for (int t = 0; t < 8; ++t) sum += static_cast<zorUInt32>(p(c[t], w[2 * t]));
    y[n] = static_cast<zorInt32>(sum);
  }
  return y;
}

// A fixed seed makes failures repeatable. The range is symmetric, so an amplitude of 0x7FFFFFFF
// does not produce the most negative 32-bit value.
std::vector<zorInt32> randomSignal(size_t n, zorInt32 amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<zorInt32> d(-amplitude, amplitude);
  std::vector<zorInt32> x(n);
  for (auto &v : x) v = d(rng);
  return x;
}

/* Runs the filter over x in blocks of the given even lengths, each block in
 * place (output 16 samples before its input), as the block function does. */
std::vector<zorInt32> filterInBlocks(const std::vector<zorInt32> &x, const std::vector<size_t> &blocks) {
  // One state lives for the whole run; creating it inside the loop would restart each block from
  // silence.
  zorDecimatorState state;
  zorDecimatorInitialise(&state);
  std::vector<zorInt32> y;
  size_t at = 0;
  for (size_t i = 0; at < x.size(); ++i) {
    // The block lengths are used in rotation and the last block takes what is left. With 4096
    // samples and blocks of 6, that last block has 4 samples. Lengths must be even and not zero.
    const size_t len = std::min(blocks[i % blocks.size()], x.size() - at);
    // The fill value is not zero, so samples taken from the headroom or from beyond the block
    // would change the output and not pass for silence.
    std::vector<zorInt32> buffer(16 + len + 8, 0x5A5A5A5A);
    std::memcpy(buffer.data() + 16, x.data() + at, len * sizeof(zorInt32));
    EXPECT_EQ(zorDecimate192to96_filter(buffer.data() + 16, state.record[0], buffer.data(),
                                        static_cast<zorUInt32>(len)), 1);
    y.insert(y.end(), buffer.begin(), buffer.begin() + static_cast<long>(len / 2));
    at += len;
  }
  return y;
}

// Runs the tests with the vector kernels forbidden and allowed. The switch outlives a test, so
// TearDown allows them again for whatever runs next.
class DecimatorFilter : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { zor::cmfb::allowVectorKernels(GetParam()); }
  void TearDown() override { zor::cmfb::allowVectorKernels(true); }
};

// The short lengths matter most: a block below 16 samples replaces just part of the history, so
// the rest must be moved along correctly. The input is full scale, which also compares how sums
// outside the 32-bit range wrap.
TEST_P(DecimatorFilter, EveryEvenLengthMatchesTheFilterOverTheWholeSignal) {
  const auto x = randomSignal(4096, 0x7FFFFFFF, 11);
  const auto expected = reference(x);
  std::vector<size_t> lengths;
  for (size_t n = 2; n <= 64; n += 2) lengths.push_back(n);
  lengths.push_back(2048);
  for (size_t n : lengths) {
    EXPECT_EQ(filterInBlocks(x, {n}), expected) << "blocks of " << n;
  }
  // Mixed lengths, the history carried across short and long blocks alike.
  EXPECT_EQ(filterInBlocks(x, {2, 30, 512, 6, 14, 1000, 16, 4}), expected);
}

TEST_P(DecimatorFilter, ImpulseDcAndDoubleModel) {
  // Output 0 sees only the silent history; input 0 reaches output 1 through c0.
  std::vector<zorInt32> impulse(64, 0);
  // Half of full scale, so output 1 is half of the first tap: -5641170 / 2 = -2820585.
  impulse[0] = 1 << 30;
  const auto y = filterInBlocks(impulse, {64});
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[1], static_cast<zorInt32>((2 * zorInt64{kTaps[0]} * (1 << 30) + (zorInt64{1} << 31)) >> 32));

  // A constant settles to v x 0.99995.
  const zorInt32 v = 4000000;
  // The last of the 128 outputs lies far past the start, so its whole window holds the constant.
  // The expected value is about 3999815 for an input of 4000000.
  const auto dc = filterInBlocks(std::vector<zorInt32>(256, v), {256});
  const double gain = 0.5 + 2.0 * (kTaps[0] + kTaps[1] + kTaps[2] + kTaps[3]) / 2147483648.0;
  EXPECT_NEAR(gain, 0.99995, 5e-6);
  EXPECT_NEAR(dc.back(), v * gain, 3.0);

  // Against a double-precision FIR with the fractional taps.
  const auto x = randomSignal(2048, 8388607, 5);
  // The 24-bit input keeps the sums far from 32-bit wrapping, which the floating-point model does
  // not imitate.
  const auto out = filterInBlocks(x, {2048});
  const double c[4] = {kTaps[0] / 2147483648.0, kTaps[1] / 2147483648.0, kTaps[2] / 2147483648.0,
                       kTaps[3] / 2147483648.0};
  double sumSq = 0, worst = 0;
  // Starts at 8 because output n reads back to x[2n - 16]; smaller n would index before the
  // signal.
  for (size_t n = 8; n < out.size(); ++n) {
    const long m = 2 * static_cast<long>(n);
    const double yd = c[0] * (x[m - 16] + x[m - 2]) + c[1] * (x[m - 14] + x[m - 4]) +
                      c[2] * (x[m - 12] + x[m - 6]) + c[3] * (x[m - 10] + x[m - 8]) + 0.5 * x[m - 9];
    const double e = out[n] - yd;
    sumSq += e * e;
    worst = std::max(worst, std::fabs(e));
  }
  // Eight rounded products and a truncated centre: at most 4.5 LSB, about 1 RMS.
  EXPECT_LE(worst, 4.5);
  EXPECT_LT(std::sqrt(sumSq / static_cast<double>(out.size() - 8)), 1.0);
}

INSTANTIATE_TEST_SUITE_P(VectorOnOff, DecimatorFilter, ::testing::Bool());

// A plain test outside the parameterised fixture, so it runs once. The refusal must come before
// the first write: neither the samples nor the marker planted in the history may change.
TEST(DecimatorFilter, OddLengthIsRefusedUnchanged) {
  zortest::OutputCapture capture;
  zorDecimatorState state;
  zorDecimatorInitialise(&state);
  state.record[0][3] = 77;
  std::vector<zorInt32> buffer(16 + 33, 9);
  const auto before = buffer;
  EXPECT_EQ(zorDecimate192to96_filter(buffer.data() + 16, state.record[0], buffer.data(), 33), 0);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(state.record[0][3], 77);
}

// A descriptor over its own buffers, with 16 spare samples in front of each active channel for the
// output. The pointers refer to this object's storage, so it is to be used in place and not
// copied.
struct Block {
  std::vector<std::vector<zorInt32>> storage;
  zorPCMDescriptor desc{};
  Block(zorUInt32 mask, zorUInt32 n, zorUInt32 rate) {
    storage.resize(ZOR_PCM_NUM_SLOTS);
    desc.speakerMask = mask;
    desc.numSamples = n;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      // Slots outside the mask keep a null pointer and a zero rate from the descriptor's
      // initialisation.
      if (!(mask >> s & 1u)) continue;
      storage[s] = randomSignal(16 + n, 8388607, s + 1);
      desc.sampleBuffer[s] = storage[s].data() + 16;
      desc.sampleRate[s] = rate;
      desc.bitWidth[s] = 24;
    }
  }
};

TEST(Decimator, BlockHalvesCountRatesAndMovesPointers) {
  Block b(0x3F, 1024, 192000);
  // Saved before the call, since the output overwrites the front of the same storage.
  const std::vector<zorInt32> c(b.storage[0].begin() + 16, b.storage[0].end());
  zorDecimatorState state;
  zorDecimatorInitialise(&state);
  ASSERT_EQ(zorDecimate192to96(&state, &b.desc), 1);
  EXPECT_EQ(b.desc.numSamples, 512u);
  EXPECT_EQ(b.desc.speakerMask, 0x3Fu);
  for (zorUInt32 s = 0; s < 6; ++s) {
    EXPECT_EQ(b.desc.sampleRate[s], 96000u);
    // The pointer moves back by 16 samples, to the start of the storage where the output now
    // begins.
    EXPECT_EQ(b.desc.sampleBuffer[s], b.storage[s].data());
  }
  const auto expected = reference(c);
  EXPECT_EQ(std::vector<zorInt32>(b.desc.sampleBuffer[0], b.desc.sampleBuffer[0] + 512), expected);
}

// Bits 0 to 8 are active, and the six lowest survive as 0x3F. The call still succeeds, so a caller
// learns about the dropped channels from the mask and the message.
TEST(Decimator, ChannelsPastTheLimitLeaveTheMask) {
  zortest::OutputCapture capture;
  Block b(0x1FF, 64, 192000);  // nine channels, six run-time channels
  const auto lsr = b.storage[7];
  zorDecimatorState state;
  zorDecimatorInitialise(&state);
  ASSERT_EQ(zorDecimate192to96(&state, &b.desc), 1);
  EXPECT_NE(capture.text().find("Too many channels for decimator to handle"), std::string::npos);
  EXPECT_EQ(b.desc.speakerMask, 0x3Fu);
  EXPECT_EQ(b.storage[7], lsr);  // not filtered
}

TEST(Decimator, OddBlockAndMissingBufferAreRefused) {
  zortest::OutputCapture capture;
  zorDecimatorState state;
  zorDecimatorInitialise(&state);
  Block odd(0x3, 31, 192000);
  const zorPCMDescriptor before = odd.desc;
  EXPECT_EQ(zorDecimate192to96(&state, &odd.desc), 0);
  EXPECT_EQ(std::memcmp(&before, &odd.desc, sizeof before), 0);
  Block missing(0x3, 32, 192000);
  // The first channel stays valid, so a check made channel by channel during the work would
  // already have changed the descriptor before reaching this one.
  missing.desc.sampleBuffer[1] = nullptr;
  const zorPCMDescriptor before2 = missing.desc;
  EXPECT_EQ(zorDecimate192to96(&state, &missing.desc), 0);
  EXPECT_EQ(std::memcmp(&before2, &missing.desc, sizeof before2), 0);
}

}  // namespace
