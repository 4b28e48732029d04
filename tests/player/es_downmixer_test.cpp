#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "player/zor_es_downmixer.h"
#include "support/output_capture.h"

namespace {

using Set = std::array<zorInt32, ZOR_ES_SET_WORDS>;

/* A layout with buffers of random 24-bit samples, slot by slot. */
struct Layout {
  std::vector<std::vector<zorInt32>> storage;
  zorPCMDescriptor desc{};
  Layout(zorUInt32 mask, zorUInt32 n, unsigned seed = 1) : storage(ZOR_PCM_NUM_SLOTS) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<zorInt32> d(-6000000, 6000000);
    desc.speakerMask = mask;
    desc.numSamples = n;
    desc.flags = 0;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      if (!(mask >> s & 1u)) continue;
      storage[s].resize(n);
      for (auto &v : storage[s]) v = d(rng);
      desc.sampleBuffer[s] = storage[s].data();
      desc.bitWidth[s] = 24;
      desc.sampleRate[s] = 48000;
    }
  }
  std::vector<zorInt32> slot(zorUInt32 s) const { return storage[s]; }
};

/* Outputs C L R Ls Rs; Lsr folds into Ls and Rsr into Rs. */
Set coveringSet(zorInt32 fold, zorInt32 scale) {
  Set s{};
  s[2] = 0x80;
  s[3] = 0x100;
  const zorInt32 masks[5] = {0x1, 0x2, 0x4, 0x8, 0x10};
  for (int r = 1; r <= 5; ++r) {
    s[r * 10] = masks[r - 1];
    s[r * 10 + 1] = scale;
  }
  s[4 * 10 + 2] = fold;  // Ls <- Lsr
  s[5 * 10 + 3] = fold;  // Rs <- Rsr
  return s;
}

zorInt32 sat24(zorInt64 v) { return static_cast<zorInt32>(std::clamp<zorInt64>(v, -8388608, 8388607)); }

/* The ramped gain of sample t of a block at frame position pos. */
zorInt64 gain(zorInt32 c, zorInt32 p, zorUInt32 pos, zorUInt32 t, zorUInt32 frame) {
  if (c == p) return c;
  zorUInt32 s = 0;
  while ((1u << s) < frame) ++s;
  const zorInt64 d = zorInt64{c} - p;
  return p + ((d * pos + (s ? zorInt64{1} << (s - 1) : 0) + zorInt64{t} * d) >> s);
}

zorInt64 q15(zorInt64 x, zorInt64 g) { return (x * g + 16384) >> 15; }

TEST(ESDownmixer, DefaultSetDoesNotCover71WithSixRunTimeChannels) {
  // C L R LFE Ls Rs Lsr Rsr: the Lss row becomes Ls, the Rss row lies past the
  // run-time rows, so output A is a copy of the first six channels.
  Layout in(0x1BF, 256);
  Set set;
  std::memcpy(set.data(), DEFAULT_ES_MATRIX, sizeof set);
  for (int r = 0; r < 8; ++r) {
    if (set[r * 10] == 0x200) set[r * 10] = 0x8;
    if (set[r * 10] == 0x400) set[r * 10] = 0x10;
  }
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerSetCoefficientMatrix(&es, set.data());
  zorESDownmixerWorkArea work;
  zorPCMDescriptor out;
  std::memset(&out, 0xA5, sizeof out);
  ASSERT_EQ(zorESDownmixerProcess(&es, &in.desc, &out, &work, 512), 1);
  EXPECT_EQ(out.speakerMask, 0x3Fu);
  EXPECT_EQ(out.numSamples, 256u);
  for (zorUInt32 s = 0; s < 6; ++s) {
    ASSERT_NE(out.sampleBuffer[s], in.desc.sampleBuffer[s]);
    EXPECT_EQ(std::vector<zorInt32>(out.sampleBuffer[s], out.sampleBuffer[s] + 256), in.slot(s)) << s;
  }
  EXPECT_EQ(out.sampleBuffer[7], nullptr);
  EXPECT_EQ(es.framePosition, 0u);  // nothing mixed
}

TEST(ESDownmixer, CoveringSetFoldsTheSourcesAndDropsThem) {
  Layout in(0x19F, 200);
  const Set set = coveringSet(23170, 30000);
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerSetCoefficientMatrix(&es, set.data());
  zorESDownmixerWorkArea work;
  zorPCMDescriptor out{};
  ASSERT_EQ(zorESDownmixerProcess(&es, &in.desc, &out, &work, 200), 1);
  EXPECT_EQ(out.speakerMask, 0x1Fu);
  for (zorUInt32 s = 0; s < 5; ++s) {
    for (zorUInt32 t = 0; t < 200; ++t) {
      zorInt64 v = in.storage[s][t];
      if (s == 3) v += q15(in.storage[7][t], 23170);
      if (s == 4) v += q15(in.storage[8][t], 23170);
      ASSERT_EQ(out.sampleBuffer[s][t], sat24(q15(v, 30000))) << s << " " << t;
    }
  }
  // The input is untouched when the output is separate.
  EXPECT_EQ(in.desc.sampleBuffer[3][0], in.storage[3][0]);
  EXPECT_EQ(es.applied, 1u);
  EXPECT_EQ(es.previousValid, 1u);  // one whole frame processed
}

TEST(ESDownmixer, RampsFromItsFourthFrameAndFollowsTheFormula) {
  // Frames of two 128-sample blocks; each frame brings a new fold gain.
  const zorUInt32 frame = 256, block = 128;
  const zorInt32 folds[5] = {8000, 12000, 16000, 26000, 3000};
  const zorInt32 scales[5] = {32768, 32768, 20000, 32768, 28000};
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerWorkArea work;
  for (int f = 0; f < 5; ++f) {
    const Set set = coveringSet(folds[f], scales[f]);
    // From the fourth frame (f = 3) on, the gains ramp from the previous set.
    const bool ramp = f >= 3;
    const zorInt32 pf = ramp ? folds[f - 1] : folds[f], ps = ramp ? scales[f - 1] : scales[f];
    for (zorUInt32 b = 0; b < frame / block; ++b) {
      Layout in(0x19F, block, 100 + f * 2 + b);
      zorESDownmixerSetCoefficientMatrix(&es, set.data());
      zorPCMDescriptor out{};
      ASSERT_EQ(zorESDownmixerProcess(&es, &in.desc, &out, &work, frame), 1);
      for (zorUInt32 t = 0; t < block; ++t) {
        const zorUInt32 pos = b * block;
        zorInt64 v = in.storage[4][t] + q15(in.storage[8][t], gain(folds[f], pf, pos, t, frame));
        zorInt64 y = v;
        if (scales[f] != 32768 || ps != 32768) y = q15(v, gain(scales[f], ps, pos, t, frame));
        ASSERT_EQ(out.sampleBuffer[4][t], sat24(y)) << "frame " << f << " block " << b << " t " << t;
      }
    }
  }
}

TEST(ESDownmixer, InPlaceAndBadMaskWords) {
  // In place: the outputs are the input's own buffers.
  Layout in(0x19F, 64);
  const auto ls = in.slot(3);
  const auto lsr = in.slot(7);
  const Set set = coveringSet(32768, 32768);
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerSetCoefficientMatrix(&es, set.data());
  ASSERT_EQ(zorESDownmixerProcess(&es, &in.desc, nullptr, nullptr, 64), 1);
  EXPECT_EQ(in.desc.speakerMask, 0x1Fu);
  for (zorUInt32 t = 0; t < 64; ++t) EXPECT_EQ(in.storage[3][t], sat24(zorInt64{ls[t]} + lsr[t]));

  // A mask word of two bits, or past the 29 slots, takes no part: the set no
  // longer covers the layout and output A is a plain copy.
  const zorInt32 bad[] = {0x18, 1 << 29, static_cast<zorInt32>(0x80000000u)};
  for (zorInt32 w : bad) {
    Layout in2(0x19F, 64, 3);
    Set s = coveringSet(20000, 32768);
    s[4 * 10] = w;
    zorESDownmixerInitialise(&es);
    zorESDownmixerSetCoefficientMatrix(&es, s.data());
    zorESDownmixerWorkArea work;
    zorPCMDescriptor out{};
    ASSERT_EQ(zorESDownmixerProcess(&es, &in2.desc, &out, &work, 64), 1);
    EXPECT_EQ(out.speakerMask, 0x1Fu | 0x80u) << std::hex << w;  // first six in slot order
    EXPECT_EQ(std::vector<zorInt32>(out.sampleBuffer[3], out.sampleBuffer[3] + 64), in2.slot(3));
  }
}

TEST(ESDownmixer, RefusesBlocksLongerThanTheWorkArea) {
  zortest::OutputCapture capture;
  Layout in(0x19F, 513);
  const Set set = coveringSet(20000, 32768);
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerSetCoefficientMatrix(&es, set.data());
  zorESDownmixerWorkArea work;
  zorPCMDescriptor out{};
  out.speakerMask = 0x3F;
  EXPECT_EQ(zorESDownmixerProcess(&es, &in.desc, &out, &work, 1024), 0);
  EXPECT_EQ(out.speakerMask, 0u);
}

}  // namespace
