// Two-band synthesis against a plain reference over whole signals (vector
// and plain forms, blocks carrying their taps), the rate doubling without
// band data and its slot-to-history map, and the history store's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_internal.h"
#include "extensions/xll/zor_xll_reconstruct192.h"
#include "support/ca_pipeline.h"
#include "support/hybrid_streams.h"
#include "support/output_capture.h"
#include "support/xll_band_analysis.h"
#include "support/xll_encoder.h"
#include "support/xll_driver.h"
#include "support/xll_harness.h"

namespace {

using namespace zortest;

constexpr zorInt32 kMin = std::numeric_limits<zorInt32>::min();
constexpr zorInt32 kMax = std::numeric_limits<zorInt32>::max();

// Scope guard for the kernel switch. The destructor turns the vector kernels back on whatever the
// setting was before, so a failed ASSERT, which returns from the test body, can't leave later
// tests on the plain forms. Nested guards would not restore the outer one's choice.
struct VectorKernels {
  explicit VectorKernels(bool on) { zor::cmfb::allowVectorKernels(on); }
  ~VectorKernels() { zor::cmfb::allowVectorKernels(true); }
};

// Kind 0 spans -8388608 to 8388607, kind 1 takes the raw generator word, and any other kind picks
// one of the two 32-bit limits for each sample. The generator comes in by reference, so
// consecutive calls give different bands and the order of calls decides the data.
std::vector<zorInt32> randomBand(std::mt19937 &rng, size_t n, int kind) {
  std::vector<zorInt32> v(n);
  for (zorInt32 &x : v) {
    switch (kind) {
      case 0: x = static_cast<zorInt32>(rng() % 16777216) - 8388608; break;  // 24-bit
      case 1: x = static_cast<zorInt32>(rng()); break;                      // any 32-bit
      default: x = rng() % 2 ? kMin : kMax; break;                          // extremes
    }
  }
  return v;
}

// The library's synthesis of consecutive blocks equals the reference run over
// the whole signal, with the vector kernels and without.
TEST(XllReconstruct, BlocksEqualTheReferenceOverTheWholeSignal) {
  for (bool vectors : {true, false}) {
    // Declared inside the loop, so its destructor runs at the end of each pass, before the next
    // pass picks its setting.
    VectorKernels use(vectors);
    // The lengths include one shorter than the seven taps, where the state after a block still
    // holds samples from before it, and 1 and 13, which are no multiple of 8.
    for (zorUInt32 block : {1u, 8u, 13u, 16u, 24u, 40u, 512u, 1024u}) {
      for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(::testing::Message() << "vectors " << vectors << " block " << block << " kind " << kind);
        // kind stays below 7, so each pair of block and kind gets its own seed, and both kernel
        // settings see the same signal for a given pair.
        std::mt19937 rng(block * 7 + kind);
        const size_t blocks = 3;
        const std::vector<zorInt32> a = randomBand(rng, block * blocks, kind), b = randomBand(rng, block * blocks, kind);
        zorInt32 refTaps[7], taps[7];
        // Both sides start from the same random taps, kept in separate arrays because each side
        // moves its own copy forward.
        for (int t = 0; t < 7; ++t) refTaps[t] = taps[t] = static_cast<zorInt32>(rng());
        // One reference call covers all three blocks. The library gets there in three calls, so a
        // mistake in the taps handed from block to block shows up as a difference in the second or
        // third block.
        const std::vector<int32_t> want = xllSynthesiseTwoBands(a, b, refTaps);
        std::vector<zorInt32> got(2 * a.size());
        for (size_t k = 0; k < blocks; ++k) {
          // The synthesis takes writable band pointers, so it works on copies and the source bands
          // stay as they were.
          std::vector<zorInt32> a0(a.begin() + k * block, a.begin() + (k + 1) * block);
          std::vector<zorInt32> b0(b.begin() + k * block, b.begin() + (k + 1) * block);
          zorXLLSynthesisContext ctx{block, taps};
          // n samples per band become 2n output samples, hence the doubled offset: for blocks of
          // 13, the third call writes from sample 52 of 78. ctx points at taps, so what this call
          // leaves there is the next call's starting state.
          ASSERT_EQ(zorDecoderReconstruct_192(&ctx, a0.data(), b0.data(), got.data() + 2 * k * block, 2), 1);
        }
        ASSERT_EQ(got, want);
        // Equal output alone would not show wrong taps left by the last block, since no later
        // block reads them.
        EXPECT_TRUE(std::equal(taps, taps + 7, refTaps));
      }
    }
  }
}

// The vector kernels against their plain twins on coefficients other than
// the band's, bit for bit.
TEST(XllReconstruct, VectorKernelsMatchThePlainForms) {
  std::mt19937 rng(11);
  // 9, 17 and 100 leave a remainder after groups of eight, so the handling of the tail is compared
  // too.
  for (zorUInt32 n : {8u, 9u, 16u, 17u, 64u, 100u, 512u}) {
    for (int trial = 0; trial < 6; ++trial) {
      zorInt32 c[16];
      for (zorInt32 &v : c) v = static_cast<zorInt32>(rng());
      // One above the most negative value: the largest negative coefficient whose product with
      // -2^31 still fits without saturating. Band a of this trial holds the 32-bit extremes, since
      // 5 % 3 = 2.
      if (trial == 5) c[3] = kMin + 1;
      // Band a goes through all three kinds, while band b alternates between 24-bit and full
      // 32-bit values.
      std::vector<zorInt32> a = randomBand(rng, n, trial % 3), b = randomBand(rng, n, trial % 2);
      std::vector<zorInt32> pa = a, pb = b;
      zorInt32 taps[7], ptaps[7];
      for (int t = 0; t < 7; ++t) taps[t] = ptaps[t] = static_cast<zorInt32>(rng());
      zorDecoderRevABksc(a.data(), b.data(), n);
      zor::xll::plain::revABksc(pa.data(), pb.data(), n);
      ASSERT_EQ(a, pa) << n;
      ASSERT_EQ(b, pb) << n;
      // Runs on what the first kernel left in a and b. The two ASSERTs before it make sure both
      // forms start this step from equal input, so a difference after it belongs to this kernel.
      zorDecoderRevABkSpPred(a.data(), b.data(), taps, c, n);
      zor::xll::plain::revABkSpPred(pa.data(), pb.data(), ptaps, c, n);
      ASSERT_EQ(a, pa) << n;
      ASSERT_EQ(b, pb) << n;
      // The kernels also write the taps back, and the next block would start from them.
      ASSERT_TRUE(std::equal(taps, taps + 7, ptaps));
    }
  }
}

// The product saturates only for -2^31 x -2^31; with only c0 set the stages
// after the first just delay band 0 through the taps.
TEST(XllReconstruct, OnlyTheMostNegativeProductSaturates) {
  zorInt32 c[16] = {};
  c[0] = kMin;
  // Nine samples against seven taps: the first seven outputs come out of the old taps, and the
  // last two are this block's own first samples.
  std::vector<zorInt32> a = {5, 6, 7, 8, 9, 10, 11, 12, 13}, b(9, kMin);
  b[8] = 1 << 30;  // R(2^30, -2^31) = -2^30
  zorInt32 taps[7] = {70, 60, 50, 40, 30, 20, 10};
  // With c0 and b both -2^31 the product 2^62 >> 31 would be 2^31, one too large, and becomes 2^31
  // - 1. Twice that is 2^32 - 2, which is -2 in 32 bits, so taking it off adds 2: a[0] = 5 turns
  // into 7 and comes out at index 7.
  zorDecoderRevABkSpPred(a.data(), b.data(), taps, c, 9);
  // Stage 0 takes 2 x (2^31 - 1) off, wrapping: a + 2 (the last a + 2^31).
  const std::vector<zorInt32> want = {70, 60, 50, 40, 30, 20, 10, 7, 8};
  EXPECT_EQ(a, want);
  // The other coefficients are zero, so no stage adds anything to band 1.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], kMin);
  EXPECT_EQ(b[8], 1 << 30);
  // a[2] to a[7], that is 7 to 12, wait here as 9 to 14. The last sample had -2^30 taken off
  // twice, and 13 + 2^31 wraps to kMin + 13.
  const zorInt32 tapsAfter[7] = {9, 10, 11, 12, 13, 14, kMin + 13};
  EXPECT_TRUE(std::equal(taps, taps + 7, tapsAfter));
}

// Checks that a reset clears the first array of taps and leaves the second alone, then that
// silence through cleared taps stays silent.
TEST(XllReconstruct, ZerosStayZerosAfterAReset) {
  zorXLLDecimationHistory h{};
  for (zorInt32 &t : h.taps[0]) t = 99;
  for (zorInt32 &t : h.taps[1]) t = 77;
  ResetDecimationHistory(h.taps[0]);
  EXPECT_TRUE(std::all_of(std::begin(h.taps[0]), std::end(h.taps[0]), [](zorInt32 v) { return v == 0; }));
  // Band 3 is the reader's alone.
  EXPECT_TRUE(std::all_of(std::begin(h.taps[1]), std::end(h.taps[1]), [](zorInt32 v) { return v == 77; }));
  for (bool vectors : {true, false}) {
    VectorKernels use(vectors);
    // The output starts at 5, so samples the synthesis failed to write would be noticed.
    std::vector<zorInt32> a(512, 0), b(512, 0), out(1024, 5);
    // Each channel owns seven consecutive taps, so this is channel 3's group, words 21 to 27.
    zorXLLSynthesisContext ctx{512, h.taps[0] + 7 * 3};
    ASSERT_EQ(zorDecoderReconstruct_192(&ctx, a.data(), b.data(), out.data(), 2), 1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](zorInt32 v) { return v == 0; }));
    // The rounding in the fixed-point stages must not turn zeros into ones, neither in the output
    // nor in the state kept for later blocks.
    EXPECT_TRUE(std::all_of(std::begin(h.taps[0]), std::end(h.taps[0]), [](zorInt32 v) { return v == 0; }));
  }
}

// A ratio other than 2 counts as success but leaves the bands and the output alone. A null output
// at ratio 2 returns 0 and logs a critical message.
TEST(XllReconstruct, OtherRatiosAndANullOutput) {
  std::vector<zorInt32> a = {1, 2, 3, 4, 5, 6, 7, 8}, b = {8, 7, 6, 5, 4, 3, 2, 1};
  zorInt32 taps[7] = {1, 2, 3, 4, 5, 6, 7};
  zorXLLSynthesisContext ctx{8, taps};
  // Filled with -1, a value no input sample has, so any write would show.
  std::vector<zorInt32> out(16, -1);
  for (zorUInt32 ratio : {0u, 1u, 3u, 4u}) {
    EXPECT_EQ(zorDecoderReconstruct_192(&ctx, a.data(), b.data(), out.data(), ratio), 1);
    EXPECT_EQ(a, (std::vector<zorInt32>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(out, std::vector<zorInt32>(16, -1));
  }
  OutputCapture log;
  EXPECT_EQ(zorDecoderReconstruct_192(&ctx, a.data(), b.data(), nullptr, 2), 0);
  EXPECT_NE(log.text().find("[CRIT][Null pointer detected"), std::string::npos) << log.text();
}

// Band b goes to the even places and band a to the odd ones: the output starts -1, 1, -2, 2.
TEST(XllReconstruct, CopyInterleavesBandOneFirst) {
  const zorInt32 a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
  zorInt32 out[16];
  zorDecoderReconstruct_192_copy(a, b, out, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[2 * i], b[i]);
    EXPECT_EQ(out[2 * i + 1], a[i]);
  }
}

constexpr zorUInt32 bit(int slot) { return 1u << slot; }

// One row of the mapping table. Slots that are not listed in want go unchecked, and values shorter
// than six entries are padded with zeros, which stand for channels without a history.
struct MapCase {
  const char *name;
  std::vector<zorUInt32> values;  // current history values 0..5
  zorUInt32 mask;
  std::vector<std::pair<int, zorUInt32>> want;  // slot, history channel
  std::vector<zorUInt32> valuesAfter;
};

TEST(XllReconstruct, SlotToHistoryMap) {
  const zorUInt32 none = ZOR_XLL_NO_HISTORY_CHANNEL;
  // In the first row L and R match history channels 1 and 2, and slots 9 and 10, which match
  // nothing, get the numbers after them, 3 and 4. In the fourth row the mask slots 1, 2 and 5 take
  // 0, 1 and 2, slots 0, 3 and 4 outside the mask take 3, 4 and 5, and slots from 6 up keep their
  // own number. There the stored values become the mask's bits in the same order.
  const MapCase cases[] = {
      {"C L R history, L R Lss Rss out", {bit(0), bit(1), bit(2)}, bit(1) | bit(2) | bit(9) | bit(10),
       {{1, 1}, {2, 2}, {9, 3}, {10, 4}, {0, none}, {3, none}}, {bit(0), bit(1), bit(2), 0, 0, 0}},
      {"Lss and Rss take Ls and Rs", {bit(3), bit(4), bit(1), bit(2)}, bit(1) | bit(2) | bit(9) | bit(10),
       {{1, 2}, {2, 3}, {9, 0}, {10, 1}}, {bit(3), bit(4), bit(1), bit(2), 0, 0}},
      {"nothing found starts at 1 and stops below 6", {bit(20)}, 0x7F,
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, none}, {6, none}}, {bit(20), 0, 0, 0, 0, 0}},
      {"no history: mask slots first, in slot order", {}, bit(1) | bit(2) | bit(5),
       {{1, 0}, {2, 1}, {5, 2}, {0, 3}, {3, 4}, {4, 5}, {6, 6}, {28, 28}}, {bit(1), bit(2), bit(5), 0, 0, 0}},
      {"no history: at most six", {}, 0x7F,
       {{0, 0}, {5, 5}, {6, 6}, {7, 7}}, {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5)}},
  };
  for (const MapCase &k : cases) {
    SCOPED_TRACE(k.name);
    zorUInt32 values[12] = {};
    for (size_t i = 0; i < k.values.size(); ++i) values[i] = k.values[i];
    values[6] = 1234;  // the saved copy is not read
    zorPCMDescriptor d{};
    d.speakerMask = k.mask;
    // Left uninitialised on purpose of the check below: every slot a row lists has to be written
    // by the call, also those that end up with no history channel.
    zorUInt32 map[ZOR_PCM_NUM_SLOTS];
    ASSERT_EQ(Init_192_384_NO_XLL(values, &d, map), 1);
    for (const auto &[slot, ch] : k.want) EXPECT_EQ(map[slot], ch) << "slot " << slot;
    // Where a history exists its values stay as they were, even for slots that were given new
    // channels. An empty history is filled from the mask, with at most six entries.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(values[i], k.valuesAfter[i]) << i;
  }
  // Calls the matching step directly. Two history channels carry bit 4, and the lower one, channel
  // 1, wins.
  zorUInt32 values[12] = {0, bit(4), bit(4)};
  zorUInt32 map[ZOR_PCM_NUM_SLOTS] = {};
  // A marker: a search without a match returns 0 and must leave the map entry alone.
  map[3] = 9;
  EXPECT_EQ(zorMatchHistoryChannelMaskToOutputChannelMask(3, values, bit(3), map), 0);
  EXPECT_EQ(map[3], 9u);
  EXPECT_EQ(zorMatchHistoryChannelMaskToOutputChannelMask(3, values, bit(4), map), 1);
  EXPECT_EQ(map[3], 1u);
}

// A descriptor with slot buffers of `capacity` samples holding a block of
// `n` samples per slot.
struct Doubling {
  // The seed is fixed, so two objects built with the same arguments hold the same samples and the
  // tests can use a second one as the picture from before the call. slots may name buffers that
  // mask leaves out. The descriptor and the work area point into this object's own vectors, so a
  // copy would still point at the original's.
  Doubling(zorUInt32 mask, zorUInt32 n, zorUInt32 capacity, zorUInt32 rate, std::vector<int> slots) {
    std::mt19937 rng(5);
    for (int s : slots) {
      buffers[s].assign(capacity, 0);
      for (zorUInt32 i = 0; i < n; ++i) buffers[s][i] = static_cast<zorInt32>(rng() % 1000001) - 500000;
      d.sampleBuffer[s] = buffers[s].data();
    }
    for (zorUInt32 &r : d.sampleRate) r = rate;
    d.speakerMask = mask;
    d.numSamples = n;
    for (int c = 0; c < 6; ++c) {
      band[0][c].assign(1024, 0);
      band[1][c].assign(1024, 0);
      work.band0[c] = band[0][c].data();
      work.band1[c] = band[1][c].data();
    }
    work.samples = 1024;
    // Every tap gets its own nonzero value, so taps that were moved, cleared or taken from another
    // channel can be told apart.
    for (size_t i = 0; i < 2 * ZOR_XLL_HISTORY_BLOCK_WORDS; ++i) store.taps[i] = static_cast<zorInt32>(i * 1000 + 1);
    std::fill(std::begin(store.guard), std::end(store.guard), 0x5A5A5A5A);
  }
  std::vector<zorInt32> buffers[ZOR_PCM_NUM_SLOTS];
  std::vector<zorInt32> band[2][6];
  zorPCMDescriptor d{};
  zorXLLReconstructWork work{};
  // The guard words follow the taps directly, so a write for a channel number beyond the stored
  // ones lands in memory the test can inspect.
  struct {
    zorInt32 taps[2 * ZOR_XLL_HISTORY_BLOCK_WORDS];
    zorInt32 guard[256];
  } store;
  // All zero means no history yet, so the first call gives out the channels from the speaker mask.
  zorUInt32 values[12] = {};
};

TEST(XllReconstruct, DoublingFrom48kTo192kGives1024SamplesOfTheSynthesis) {
  Doubling t(bit(1) | bit(2), 512, 1024, 96000, {1, 2});
  // Same arguments and same seed as t, so it still holds the samples and taps from before the
  // call.
  const Doubling before(bit(1) | bit(2), 512, 1024, 96000, {1, 2});
  ASSERT_EQ(zorDecodersReconstruct_192_384_NO_XLL(&t.work, 48000, 1, t.store.taps, t.values, 0, 192000, &t.d, 0,
                                                  nullptr, 1024),
            1);
  EXPECT_EQ(t.d.numSamples, 1024u);
  // The rate changes for all slots, also for those that have no buffer.
  for (zorUInt32 r : t.d.sampleRate) EXPECT_EQ(r, 192000u);
  // With an empty history the two mask slots take channels 0 and 1 in slot order, which is why
  // slot ch + 1 goes with the taps at 7 * ch below.
  EXPECT_EQ(t.values[0], bit(1));
  EXPECT_EQ(t.values[1], bit(2));
  for (int ch = 0; ch < 2; ++ch) {
    const int slot = ch + 1;
    zorInt32 taps[7];
    std::copy(before.store.taps + 7 * ch, before.store.taps + 7 * ch + 7, taps);
    const std::vector<zorInt32> in(before.buffers[slot].begin(), before.buffers[slot].begin() + 512);
    // Doubling without band data has to equal a synthesis whose upper band is all zeros. The
    // reference moves taps forward as it runs, so the next line can compare the state as well.
    EXPECT_EQ(t.buffers[slot], xllSynthesiseTwoBands(in, std::vector<zorInt32>(512, 0), taps)) << slot;
    EXPECT_TRUE(std::equal(taps, taps + 7, t.store.taps + 7 * ch));
  }
  // Channels without a slot keep their taps.
  EXPECT_TRUE(std::equal(before.store.taps + 14, before.store.taps + 2 * ZOR_XLL_HISTORY_BLOCK_WORDS, t.store.taps + 14));
}

TEST(XllReconstruct, DoublingRefusesBuffersTooSmallAndCountsOtherRatios) {
  // The rows' ratios fit the target divided by twice the base: 96000 / 96000 = 1, 384000 / 96000 =
  // 4, 256000 / 128000 = 2. Result 0 is a refusal, while 1 with changed false means there was
  // nothing to do. In both cases the count, the rate and the samples must stay.
  struct Case {
    const char *name;
    zorUInt16 base;
    zorUInt32 target, capacity, work;
    zorUInt32 altFlag, altRate;
    zorInt32 result;
    zorUInt32 samples, rate;  // after
    bool changed;
  } cases[] = {
      {"the CA decoder's 512-sample buffers", 48000, 192000, 512, 1024, 0, 0, 0, 512, 96000, false},
      {"work buffers below N", 48000, 192000, 1024, 511, 0, 0, 0, 512, 96000, false},
      {"no base rate", 0, 192000, 2048, 1024, 0, 0, 0, 512, 96000, false},
      {"disabled", 48000, 192000, 512, 1024, 0, 0, 1, 512, 96000, false},  // enable 0 below
      {"ratio 1 keeps the samples", 48000, 96000, 512, 1024, 0, 0, 1, 512, 96000, false},
      {"alternative rate", 48000, 192000, 512, 1024, 1, 96000, 1, 512, 96000, false},
      {"ratio 4 needs four times N", 48000, 384000, 1024, 1024, 0, 0, 0, 512, 96000, false},
      {"N 1024 above 48 kHz", 64000, 256000, 2048, 1024, 0, 0, 1, 2048, 256000, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The same choice of N as the table assumes: 4 x 48000 is not above 192000 and gives 512, 4 x
    // 64000 = 256000 gives 1024. It is unsigned arithmetic, and a base of 0 falls to 512.
    const zorUInt32 n = 4u * k.base > 192000u ? 1024u : 512u;
    // The real buffers hold 2048 samples in every row. The row's capacity is passed to the call as
    // a claim, so a check that let too much through would show as a changed buffer and not as a
    // stray write.
    Doubling t(bit(0), n, 2048, 96000, {0});
    const std::vector<zorInt32> was = t.buffers[0];
    t.work.samples = k.work;
    // Passed in every row, but just one sets the flag. There its 96000 takes the place of the
    // 192000 target, and the samples stay as they are.
    zorXLLAlternativeRate alt{k.altRate};
    OutputCapture quiet;
    // strcmp gives 0 on equal strings, so this turns the doubling off for the row of that name.
    // Renaming the row would switch it back on.
    const zorUInt32 enable = std::strcmp(k.name, "disabled") ? 1 : 0;
    EXPECT_EQ(zorDecodersReconstruct_192_384_NO_XLL(&t.work, k.base, enable, t.store.taps, t.values, 0, k.target,
                                                    &t.d, k.altFlag, &alt, k.capacity),
              k.result);
    EXPECT_EQ(t.d.numSamples, k.samples);
    EXPECT_EQ(t.d.sampleRate[0], k.rate);
    // Slot 20 has no buffer here, yet its rate has to follow slot 0's.
    EXPECT_EQ(t.d.sampleRate[20], k.rate);
    EXPECT_EQ(t.buffers[0] != was, k.changed);
  }
}

// History channels of 6 and more name taps past the block: their slots are
// left alone, the taps and what follows them untouched.
TEST(XllReconstruct, SlotsWithoutTapsInTheBlockAreNotSynthesised) {
  // Only C is in the mask: slots 20 and 27 carry buffers and get history
  // channels 20 and 27 in slot order.
  Doubling t(bit(0), 512, 1024, 96000, {0, 5, 20, 27});
  const Doubling before(bit(0), 512, 1024, 96000, {0, 5, 20, 27});
  // Channels 20 and 27 would have their taps at words 140 and 189, while six channels of seven
  // taps end at word 42.
  ASSERT_EQ(zorDecodersReconstruct_192_384_NO_XLL(&t.work, 48000, 1, t.store.taps, t.values, 0, 192000, &t.d, 0,
                                                  nullptr, 1024),
            1);
  EXPECT_NE(t.buffers[0], before.buffers[0]);
  // Slot 5 is outside the mask but has a buffer. With no history, slot 0 takes channel 0 and slots
  // 1 to 5 the next five, so it still has taps in the block and is synthesised.
  EXPECT_NE(t.buffers[5], before.buffers[5]);  // history channel 5
  EXPECT_EQ(t.buffers[20], before.buffers[20]);
  EXPECT_EQ(t.buffers[27], before.buffers[27]);
  EXPECT_TRUE(std::equal(before.store.taps + 42, before.store.taps + 2 * ZOR_XLL_HISTORY_BLOCK_WORDS, t.store.taps + 42));
  EXPECT_TRUE(std::all_of(std::begin(t.store.guard), std::end(t.store.guard), [](zorInt32 v) { return v == 0x5A5A5A5A; }));
}

// A failed decode of the second set puts back the saved taps of every
// channel, the first set's too (whose band-1 history the first decode had
// just read).
TEST(XllReconstruct, AFailedSecondSetRestoresAllTaps) {
  // The first set has channel 0, the second channels 1 and 2.
  XllEncodeLayout l;
  for (uint8_t n : {1, 2}) {
    XllEncodeSet s;
    s.numChannels = n;
    s.sampleRateIndex = 14;  // 192000: two bands
    l.sets.push_back(s);
  }
  l.bandCrcMode = 3;  // every band's data under a CRC
  XllEncodeInput in;
  std::mt19937 rng(2);
  in.pcm.assign(3, std::vector<int32_t>(512));
  in.band1.assign(3, std::vector<int32_t>(512));
  for (auto *p : {&in.pcm, &in.band1})
    for (auto &c : *p)
      for (int32_t &v : c) v = static_cast<int32_t>(rng() % 2001) - 1000;
  // A different run of numbers for each channel, none of them near the 1000 and up that the store
  // starts with.
  in.history = {{11, 12, 13, 14, 15, 16, 17}, {21, 22, 23, 24, 25, 26, 27}, {31, 32, 33, 34, 35, 36, 37}};
  std::vector<uint8_t> frame = xllEncode(l, in).at(0);
  for (bool corrupt : {false, true}) {
    SCOPED_TRACE(corrupt);
    XllHarness h;
    ASSERT_EQ(h.start(frame), 1);
    if (corrupt) {
      const zorDecoderXLLInstance *x = h.instance();
      // Parsing the good frame first gives the tables that tell where band 1, segment 0 of the
      // second set starts.
      const zorInt32 o = calculateNavIOffset(x->naviTable, 1, 0, 1);
      ASSERT_GE(o, 0);
      std::vector<uint8_t> bad = frame;
      // The offset counts from the end of the headers and the navigation table. The flip hits the
      // set's data and no header, so the frame still starts and the error comes up in the set's
      // decode.
      bad.at(x->commonHeader.headerSize + x->chSetHeaderBytes + x->naviTable->naviBytes + o) ^= 0x40;
      ASSERT_EQ(h.start(bad), 1);
    }
    zorInt32 taps[2 * ZOR_XLL_HISTORY_BLOCK_WORDS] = {};
    zorUInt32 values[ZOR_XLL_HISTORY_VALUES] = {};
    for (int i = 0; i < 42; ++i) taps[i] = 1000 + i;
    // The second half of the store starts out stale. If a failure put these back without the
    // decode having saved the current taps first, the result would be -1.
    for (int i = 0; i < 42; ++i) taps[42 + i] = -1;
    for (int i = 0; i < 6; ++i) values[i] = 500u + i;
    zorDecoderLossLessContext &ctx = h.context();
    // Band 1 is the one whose decode brings in the taps, and the sets are decoded in order, 0 and
    // then 1.
    ctx.currentBand = 1;
    ctx.subFramePosition = 0;
    zorPCMDescriptor d{};
    zorUInt32 valid = 1;
    ctx.currentChSet = 0;
    OutputCapture quiet;
    ASSERT_EQ(zorDecoderLossLessDecodePartial(&ctx, &d, &valid, taps, values), 1);
    // The first set has already replaced channel 0's taps, 1000 to 1006, with the frame's 11 to
    // 17, so there is something to undo.
    for (int t = 0; t < 7; ++t) EXPECT_EQ(taps[t], in.history[0][t]);
    ctx.currentChSet = 1;
    EXPECT_EQ(zorDecoderLossLessDecodePartial(&ctx, &d, &valid, taps, values), corrupt ? 0 : 1);
    for (int i = 0; i < 42; ++i) {
      const int ch = i / 7, t = i % 7;
      // Without corruption channels 0 to 2 hold the frame's taps and channels 3 to 5 keep their
      // old ones. After the failure channel 0 has gone from 1000 to 11 and back to 1000.
      const zorInt32 want = corrupt ? 1000 + i : (ch < 3 ? in.history[ch][t] : 1000 + i);
      EXPECT_EQ(taps[i], want) << i;
    }
    if (corrupt) {
      for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], 500u + i);
    }
  }
}

}  // namespace

namespace {

using namespace zortest;

// 192 kHz test signal: tones in both bands and noise, about 22 bits.
std::vector<std::vector<int32_t>> signal192(size_t channels, size_t samples) {
  std::mt19937 rng(9);
  std::vector<std::vector<int32_t>> pcm(channels, std::vector<int32_t>(samples));
  for (size_t ch = 0; ch < channels; ++ch)
    for (size_t i = 0; i < samples; ++i) {
      const double t = static_cast<double>(i) / 192000.0;
      const double v = 1.2e6 * std::sin(2 * M_PI * (440.0 * (ch + 1)) * t) + 6e5 * std::sin(2 * M_PI * 31000.0 * t) +
                       3e5 * std::sin(2 * M_PI * 61000.0 * t) +
                       static_cast<double>(static_cast<int32_t>(rng() % 200001) - 100000);
      pcm[ch][i] = static_cast<int32_t>(std::lround(v));
    }
  return pcm;
}

struct TwoBandCase {
  const char *name;
  std::vector<uint8_t> setChannels;  // channels of each set, all at 192 kHz
  uint8_t log2Segment;
  size_t firstFrame;  // frames before it are not decoded
};

// The writer splits a 192 kHz input into two 96 kHz bands with each frame's
// taps; band 0 decodes to the writer's band 0, and the synthesis of the two
// decoded bands (band 1 on a second instance) gives back the input, frame
// after frame, its taps carried from frame to frame matching what each
// frame's band-1 history says. A decode that starts mid-stream is exact from
// its first frame: the taps come with the frame.
TEST(XllTwoBands, AnalysedInputReturnsExactlyThroughTheSynthesis) {
  const TwoBandCase cases[] = {
      {"stereo, segments of 64", {2}, 6, 0},
      {"stereo, segments of 128", {2}, 7, 0},
      {"5.1 in sets of 2 and 4", {2, 4}, 6, 0},
      {"three sets of 1, 2, 3", {1, 2, 3}, 6, 0},
      {"mono joined at frame 2", {1}, 6, 2},
  };
  for (const TwoBandCase &k : cases) {
    SCOPED_TRACE(k.name);
    // Eight segments to a frame: 2^(6+3) = 512 samples per band, or 1024 for segments of 128. The
    // 3 has to agree with log2SegmentsPerFrame below.
    const size_t frameBand = size_t{1} << (k.log2Segment + 3), frames = 5;
    XllEncodeLayout l;
    size_t channels = 0;
    for (uint8_t n : k.setChannels) {
      XllEncodeSet s;
      s.numChannels = n;
      s.sampleRateIndex = 14;
      l.sets.push_back(s);
      channels += n;
    }
    l.log2SamplesPerSegment = k.log2Segment;
    l.log2SegmentsPerFrame = 3;
    const auto pcm = signal192(channels, 2 * frameBand * frames);
    const XllBandSplit split = xllAnalyseTwoBands(pcm, frameBand);
    ASSERT_EQ(split.history.size(), frames);
    for (const auto *band : {&split.band0, &split.band1})
      for (const auto &c : *band)
        for (int32_t v : c) ASSERT_LT(std::abs(v), 1 << 23);
    XllEncodeInput in;
    in.pcm = split.band0;
    in.band1 = split.band1;
    in.historyByFrame = split.history;
    const auto stream = xllEncode(l, in);
    ASSERT_EQ(stream.size(), frames);
    OutputCapture quiet;
    // One instance per band, both living through all frames so that state kept between frames
    // takes part.
    XllDriver band0, band1;
    zorInt32 carried[ZOR_XLL_MAX_CHANNELS][7] = {};
    for (size_t f = k.firstFrame; f < frames; ++f) {
      SCOPED_TRACE(f);
      const XllDecodeResult r0 = band0.decode({stream[f]}, 0), r1 = band1.decode({stream[f]}, 1);
      ASSERT_EQ(r0.failedFrames + r1.failedFrames, 0);
      ASSERT_EQ(r0.channels.size(), channels);
      ASSERT_EQ(r1.channels.size(), channels);
      for (size_t ch = 0; ch < channels; ++ch) {
        SCOPED_TRACE(ch);
        ASSERT_EQ(r0.channels[ch].size(), frameBand);
        ASSERT_TRUE(std::equal(r0.channels[ch].begin(), r0.channels[ch].end(), split.band0[ch].begin() + f * frameBand));
        // The frame's taps are where the last frame's synthesis left them.
        zorInt32 taps[7];
        // The taps come from the instance that decodes band 1. They are copied, so the synthesis
        // below doesn't change that instance's own history.
        std::copy(band1.historyTaps() + 7 * ch, band1.historyTaps() + 7 * ch + 7, taps);
        ASSERT_TRUE(std::equal(taps, taps + 7, split.history[f][ch].begin()));
        if (f > k.firstFrame) {
          // The first decoded frame has no synthesis before it to compare with.
          ASSERT_TRUE(std::equal(taps, taps + 7, carried[ch]));
        }
        // Synthesised in blocks of 256, as a sub-sub-frame would.
        std::vector<zorInt32> a = r0.channels[ch], b = r1.channels[ch], out(2 * frameBand);
        // The blocks share taps through ctx, two of them for a band frame of 512 samples and four
        // for 1024.
        for (size_t at = 0; at < frameBand; at += 256) {
          zorXLLSynthesisContext ctx{256, taps};
          ASSERT_EQ(zorDecoderReconstruct_192(&ctx, a.data() + at, b.data() + at, out.data() + 2 * at, 2), 1);
        }
        // Frame f covers 2 * frameBand samples at the full rate, so its input starts at twice the
        // band offset.
        ASSERT_TRUE(std::equal(out.begin(), out.end(), pcm[ch].begin() + 2 * f * frameBand));
        std::copy(taps, taps + 7, carried[ch]);
      }
    }
  }
}

}  // namespace

namespace {

using namespace zortest;

// Through the frame parser, the segmenter and the CA decoder: the 96 kHz
// output of a 192 kHz lossless-only asset is the writer's band 0, and with
// band 1 decoded on a second instance the synthesis returns the input.
TEST(XllTwoBands, TheCADecodersOutputIsTheWritersBandZero) {
  constexpr uint32_t C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20;
  const struct {
    const char *name;
    // Channel order and slot order can differ: for the 5.1 row, channels 0 to 5 go to slots 1, 2,
    // 0, 3, 4, 5.
    std::vector<std::vector<uint32_t>> setMasks;  // speaker bit of each channel, per set, in bit order
  } cases[] = {
      {"stereo", {{L, R}}},
      {"C L R", {{C, L, R}}},
      {"5.1 in sets of 2 and 4", {{L, R}, {C, Ls, Rs, LFE}}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    const size_t frameBand = 512, frames = 5;
    XllEncodeLayout l;
    std::vector<uint32_t> slots;  // per channel
    for (const auto &masks : k.setMasks) {
      XllEncodeSet s;
      s.numChannels = static_cast<uint8_t>(masks.size());
      s.sampleRateIndex = 14;
      // Cleared first, so the mask holds just the bits added in the loop.
      s.channelMask = 0;
      for (uint32_t m : masks) {
        s.channelMask |= m;
        // The index of the single bit that is set, so 0x20 gives slot 5. The builtin has no
        // defined result for 0, so each mask needs its bit.
        slots.push_back(static_cast<uint32_t>(__builtin_ctz(m)));
      }
      l.sets.push_back(s);
    }
    l.log2SamplesPerSegment = 6;
    l.log2SegmentsPerFrame = 3;
    const size_t channels = slots.size();
    const auto pcm = signal192(channels, 2 * frameBand * frames);
    const XllBandSplit split = xllAnalyseTwoBands(pcm, frameBand);
    XllEncodeInput in;
    in.pcm = split.band0;
    in.band1 = split.band1;
    in.historyByFrame = split.history;
    const auto stream = xllEncode(l, in);
    std::vector<std::vector<uint8_t>> substreams;
    for (const auto &f : stream) substreams.push_back(alignedXllSubstream(f, 1, 14, static_cast<uint16_t>(channels)));
    OutputCapture quiet;
    CAPipeline p(1);
    const auto results = p.decodeStream(concatFrames(substreams));
    ASSERT_EQ(results.size(), frames);
    for (const FrameResult &r : results) {
      EXPECT_EQ(r.parseResult, 1);
      for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
    }
    EXPECT_EQ(p.decoder()->frameFailed, 0u);
    EXPECT_EQ(p.pcm().sampleRate, 96000u);  // band 0: half the set's rate
    for (size_t ch = 0; ch < channels; ++ch) {
      ASSERT_TRUE((p.pcm().speakerMask >> slots[ch]) & 1u) << ch;
      // Compares the whole stream at once, five frames of 512 samples per channel.
      ASSERT_EQ(p.pcm().slots[slots[ch]], split.band0[ch]) << ch;
    }
    // Band 1 frame by frame on a second instance; frame 0's taps, carried by
    // the synthesis, serve the whole stream.
    XllDriver band1;
    std::vector<std::vector<zorInt32>> b(channels);
    zorInt32 taps[ZOR_XLL_MAX_CHANNELS][7];
    for (size_t f = 0; f < frames; ++f) {
      const XllDecodeResult r1 = band1.decode({stream[f]}, 1);
      ASSERT_EQ(r1.failedFrames, 0);
      for (size_t ch = 0; ch < channels; ++ch) {
        b[ch].insert(b[ch].end(), r1.channels[ch].begin(), r1.channels[ch].end());
        // Unlike the test above, the taps that later frames bring are left unused. If the
        // synthesis lost or changed its state at a frame boundary, the output would differ from
        // there on.
        if (f == 0) std::copy(band1.historyTaps() + 7 * ch, band1.historyTaps() + 7 * ch + 7, taps[ch]);
      }
    }
    for (size_t ch = 0; ch < channels; ++ch) {
      // The decoder's output is copied because the synthesis gets writable pointers. b is handed
      // over directly, as nothing reads it afterwards.
      std::vector<zorInt32> a = p.pcm().slots[slots[ch]], out(2 * a.size());
      ASSERT_EQ(b[ch].size(), a.size());
      for (size_t at = 0; at < a.size(); at += 256) {
        zorXLLSynthesisContext ctx{256, taps[ch]};
        ASSERT_EQ(zorDecoderReconstruct_192(&ctx, a.data() + at, b[ch].data() + at, out.data() + 2 * at, 2), 1);
      }
      EXPECT_EQ(out, pcm[ch]) << ch;
    }
  }
}

}  // namespace
