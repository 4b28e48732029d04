/*
 * Drives zorDownmixControlOutputA and zorDownmixControlOutputB with random samples and compares
 * the results sample for sample with values obtained another way. Layout supplies a descriptor
 * over its own buffers; OutputB keeps one downmixer and its output buffers alive from block to
 * block, since gain ramps depend on earlier blocks. Expected values for output A come from q15 and
 * sat24 or from the input itself. Those for output B come from a second downmixer called step by
 * step, from the input, or from a run without embedded coefficients.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "downmixer/zor_downmixer.h"
#include "player/zor_downmix_control.h"

namespace {

constexpr zorUInt32 k51 = 0x3F;

// Owns the samples that desc points to. Slots outside the mask keep an empty vector and a null
// buffer pointer.
struct Layout {
  std::vector<std::vector<zorInt32>> storage;
  zorPCMDescriptor desc{};
  Layout(zorUInt32 mask, zorUInt32 n, unsigned seed = 3) : storage(ZOR_PCM_NUM_SLOTS) {
    std::mt19937 rng(seed);
    // The range leaves headroom: a sample plus one folded at 23199/32768 reaches about 6.83
    // million, below the 24-bit limit of 8388607.
    std::uniform_int_distribution<zorInt32> d(-4000000, 4000000);
    desc.speakerMask = mask;
    desc.numSamples = n;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      if (!(mask >> s & 1u)) continue;
      // Size the vector before taking data(), because a later resize could move the samples and
      // leave desc dangling.
      storage[s].resize(n);
      for (auto &v : storage[s]) v = d(rng);
      desc.sampleBuffer[s] = storage[s].data();
      desc.bitWidth[s] = 24;
      desc.sampleRate[s] = 48000;
    }
  }
};

struct OutputB {
  zorDownmixerConfig config{};
  zorDownmixer dm{};
  zorInt32 buffers[ZOR_DOWNMIX_OUTPUT_B_CHANNELS][ZOR_DOWNMIX_OUTPUT_B_SAMPLES]{};
  zorPCMDescriptor out{};
  explicit OutputB(zorUInt32 speakerOut) {
    zorDownmixerInitConfig(&config);
    config.speakerOutMask = speakerOut;
    // EXPECT, because a fatal assertion returns from its function, which googletest does not
    // support in a constructor.
    EXPECT_EQ(zorDownmixerInitialise(&dm, &config), 1);
  }
};

// Q15 product rounded to nearest, with halves going up: q15(3, 16384) is 65536 >> 15 = 2, while
// q15(-3, 16384) is -32768 >> 15 = -1.
zorInt64 q15(zorInt64 x, zorInt64 g) { return (x * g + 16384) >> 15; }
zorInt32 sat24(zorInt64 v) { return static_cast<zorInt32>(std::clamp<zorInt64>(v, -8388608, 8388607)); }

TEST(DownmixControl, DefaultSetWithSurroundsInsteadOfSideSurroundsFoldsTheRear) {
  // C L R LFE Ls Lsr: the default set's Lss row becomes Ls, so rows C, L, R,
  // LFE and Ls cover the layout and Lsr folds into Ls at the built-in gains.
  Layout in(0x1 | 0x2 | 0x4 | 0x20 | 0x8 | 0x80, 256);
  // Only copy.storage is independent; the pointers in copy.desc still lead to the buffers of in.
  // Compare against storage, not through the descriptor.
  const Layout copy = in;
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerWorkArea work;
  zorPCMDescriptor a{};
  EXPECT_EQ(zorDownmixControlOutputA(&es, nullptr, &in.desc, &a, &work, 2), 1);
  EXPECT_EQ(a.speakerMask, 0x1u | 0x2 | 0x4 | 0x20 | 0x8);
  EXPECT_EQ(a.numSamples, 256u);
  const zorInt32 scales[6] = {16423, 16243, 16423, 0, 0, 16423};  // by slot; Ls row carries 16423
  for (zorUInt32 slot : {0u, 1u, 2u, 3u, 5u}) {
    for (zorUInt32 t = 0; t < 256; ++t) {
      zorInt64 v = copy.storage[slot][t];
      // The folded channel is rounded on its own before the sum is scaled and rounded again.
      // Merging both gains into one product would change low bits and break the exact comparison.
      if (slot == 3) v += q15(copy.storage[7][t], 23199);
      const zorInt32 scale = slot == 3 ? 16423 : scales[slot];
      ASSERT_EQ(a.sampleBuffer[slot][t], sat24(q15(v, scale))) << "slot " << slot << " t " << t;
    }
  }
  // The primary itself is left alone.
  for (zorUInt32 slot : {0u, 3u, 7u}) EXPECT_EQ(in.storage[slot], copy.storage[slot]);
}

TEST(DownmixControl, StreamSetIsUsedAsGiven) {
  // A set naming Lss/Rss is not rewritten for a primary with Ls/Rs: no row
  // matches, so output A is a copy of the first six channels.
  Layout in(0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100, 128);
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerWorkArea work;
  zorPCMDescriptor a{};
  // A null set, as in the test above, selects the default set with its row rewritten. Passing the
  // same table explicitly must suppress that rewrite.
  EXPECT_EQ(zorDownmixControlOutputA(&es, DEFAULT_ES_MATRIX, &in.desc, &a, &work, 4), 1);
  EXPECT_EQ(a.speakerMask, k51);
  for (zorUInt32 slot = 0; slot < 6; ++slot)
    EXPECT_TRUE(std::equal(in.storage[slot].begin(), in.storage[slot].end(), a.sampleBuffer[slot]));
}

TEST(DownmixControl, OutputBEqualsTheDownmixersOwnDownmix) {
  // Two sub-frames per frame: the second block ramps within the same frame.
  for (zorUInt32 speakerOut : {0x6u, 0x7u, 0x1Eu}) {
    OutputB b(speakerOut);
    zorDownmixerConfig refConfig{};
    zorDownmixerInitConfig(&refConfig);
    refConfig.speakerOutMask = speakerOut;
    zorDownmixer ref{};
    ASSERT_EQ(zorDownmixerInitialise(&ref, &refConfig), 1);
    for (unsigned block = 0; block < 4; ++block) {
      // A new seed per block gives different samples, so output left over from the previous block
      // cannot pass.
      Layout a(k51, 256, 10 + block);
      ASSERT_EQ(zorDownmixControlOutputB(&b.dm, nullptr, &a.desc, &b.out, b.buffers, 2), 1);

      zorInt32 refOut[6][256];
      zorInt32 *in[6] = {a.desc.sampleBuffer[0], a.desc.sampleBuffer[1], a.desc.sampleBuffer[2],
                         a.desc.sampleBuffer[3], a.desc.sampleBuffer[4], a.desc.sampleBuffer[5]};
      zorInt32 *out[6] = {refOut[0], refOut[1], refOut[2], refOut[3], refOut[4], refOut[5]};
      // The reference repeats the order of coefficients, scaling, then mixing for each block, so
      // its ramp state advances in step with b.dm.
      ASSERT_EQ(zorDownmixerInitialiseDefaultCoefficients(&ref, 9, 1), 1);
      ASSERT_EQ(zorDownmixerScaleCoefficients(&ref), 1);
      ASSERT_EQ(zorDownmixerPerformDownmix(&ref, in, out, 256, 512), 1);
      // A frame is 512 samples, two blocks of 256, so only blocks 1 and 3 close one.
      if (block % 2 == 1) zorDownmixerEndOfFrame(&ref);

      ASSERT_EQ(b.out.speakerMask, speakerOut);
      ASSERT_EQ(b.out.numSamples, 256u);
      // Reference rows are packed in ascending slot order, whereas b.out is indexed by slot. For
      // mask 0x1E, slots 1 to 4 match rows 0 to 3.
      zorUInt32 d = 0;
      for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
        if (!(speakerOut >> slot & 1u)) continue;
        ASSERT_TRUE(std::equal(refOut[d], refOut[d] + 256, b.out.sampleBuffer[slot]))
            << "speaker-out " << speakerOut << " block " << block << " slot " << slot;
        ++d;
      }
    }
  }
}

TEST(DownmixControl, OutputBIsACopyWhenTheLayoutsMatch) {
  OutputB b(k51);
  Layout a(k51, 200);
  ASSERT_EQ(zorDownmixControlOutputB(&b.dm, nullptr, &a.desc, &b.out, b.buffers, 1), 1);
  EXPECT_EQ(b.out.speakerMask, k51);
  for (zorUInt32 slot = 0; slot < 6; ++slot) {
    // Equal samples alone would also pass if the output merely pointed at the input, so the
    // pointers must differ.
    ASSERT_NE(b.out.sampleBuffer[slot], a.desc.sampleBuffer[slot]);
    EXPECT_TRUE(std::equal(a.storage[slot].begin(), a.storage[slot].end(), b.out.sampleBuffer[slot]))
        << "slot " << slot;
  }
}

TEST(DownmixControl, EmbeddedDownmixOnlyForItsOwnDestination) {
  // Rows of six: L' = L + 0.5 C, R' = R + 0.5 C; type 1 leads to stereo.
  zorEmbeddedDownmix embedded{};
  embedded.present = 1;
  embedded.type = 1;
  // Q15 gains, with 32768 as 1.0 and 16384 as 0.5; the columns follow slot order, starting C, L,
  // R.
  const zorInt32 rows[2][6] = {{16384, 32768, 0, 0, 0, 0}, {16384, 0, 32768, 0, 0, 0}};
  std::memcpy(embedded.rowsOfSix, rows, sizeof rows);

  // Each run has its own downmixer, so coefficients or ramps from one cannot leak into another.
  OutputB stereo(0x6), plain(0x6), front(0x7), frontDefault(0x7);
  Layout a(k51, 128);
  ASSERT_EQ(zorDownmixControlOutputB(&stereo.dm, &embedded, &a.desc, &stereo.out, stereo.buffers, 1), 1);
  ASSERT_EQ(zorDownmixControlOutputB(&plain.dm, nullptr, &a.desc, &plain.out, plain.buffers, 1), 1);
  EXPECT_EQ(stereo.dm.embedded, 1);
  EXPECT_FALSE(std::equal(stereo.buffers[0], stereo.buffers[0] + 128, plain.buffers[0]));

  // C L R is not what type 1 gives: the defaults stay.
  ASSERT_EQ(zorDownmixControlOutputB(&front.dm, &embedded, &a.desc, &front.out, front.buffers, 1), 1);
  ASSERT_EQ(zorDownmixControlOutputB(&frontDefault.dm, nullptr, &a.desc, &frontDefault.out,
                                     frontDefault.buffers, 1), 1);
  EXPECT_EQ(front.dm.embedded, 0);
  for (zorUInt32 c = 0; c < 3; ++c)
    EXPECT_TRUE(std::equal(front.buffers[c], front.buffers[c] + 128, frontDefault.buffers[c]));
}

TEST(DownmixControl, OutputBLeftAloneForNoInputOrAnOverlongBlock) {
  OutputB b(0x6);
  // An arbitrary marker: finding it unchanged after a call that returned 1 shows that the mask was
  // not written.
  b.out.speakerMask = 0x12345;
  Layout empty(0, 128);
  EXPECT_EQ(zorDownmixControlOutputB(&b.dm, nullptr, &empty.desc, &b.out, b.buffers, 1), 1);
  EXPECT_EQ(b.out.speakerMask, 0x12345u);
  // One sample more than a row of b.buffers holds, so writing this block would overrun the row.
  Layout longBlock(k51, ZOR_DOWNMIX_OUTPUT_B_SAMPLES + 1);
  EXPECT_EQ(zorDownmixControlOutputB(&b.dm, nullptr, &longBlock.desc, &b.out, b.buffers, 1), 1);
  EXPECT_EQ(b.out.speakerMask, 0x12345u);
}

}  // namespace
