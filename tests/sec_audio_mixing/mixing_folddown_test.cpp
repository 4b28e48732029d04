/*
 * Tests how a mix-out matrix is folded down to the primary's speaker layout. Fold holds a
 * configuration whose gains are set by hand per speaker, and its fold() runs three steps in order:
 * reduce extra surround channels, choose the downmix coefficients, and apply them if a fold-down
 * is needed. The first and last steps can change the speaker mask, and with it the meaning of the
 * matrix columns. Expected values come from q15(), which repeats the rounding after each product,
 * so chained products must be nested in the same order as the code applies them. The last test
 * checks the packed default coefficients against the full downmix matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "downmixer/zor_downmixer_matrices.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "support/output_capture.h"

namespace {

/* Q15 product as the fold-downs round it, from real numbers. */
zorInt32 q15(double a, double b) { return static_cast<zorInt32>(std::floor(a * b / 32768 + 0.5)); }

/* A built mix-out configuration: the matrix set by hand at the positions
 * of `speakerMask`. */
struct Fold {
  // Secondary channels are the rows of mixCoeff, and speakers of the current mix-out mask are its
  // columns in rising bit order.
  zorMixingConfig c;
  Fold(zorUInt32 speakerMask, zorUInt32 primaryMask, zorUInt32 numSec = 2) {
    std::memset(&c, 0, sizeof c);
    zorMixingInitConfig(&c);
    c.mixMetadataPresent = 1;
    c.numMixOutConfigs = 1;
    c.mixOutSpeakerMask = speakerMask;
    c.numMixOutChannels[0] = static_cast<zorUInt8>(__builtin_popcount(speakerMask));
    c.primarySpeakerMask = primaryMask;
    c.primaryDestinationAMODE = amode(primaryMask);
    c.primarySourceAMODE = 9;
    c.numSecDecChannels = numSec;
  }
  // Finds the column from the current mask, so after a fold the same speaker may lie in another
  // column. Ask for speakers in the mask: a miss returns the mask's bit count, which is no valid
  // column.
  zorInt32 &at(zorUInt32 n, zorUInt32 speaker) {
    zorUInt32 p = 0;
    EXPECT_EQ(zorMixingGetMixOutIndexFromMixOutChMask(c.mixOutSpeakerMask, speaker, &p), 1);
    return c.mixCoeff[n][p];
  }
  /* Runs the fold-down steps of the build. */
  void fold(zorUInt32 primaryCount) {
    // The modes and LFE flags are taken before the first step, which may rewrite the mix-out mask.
    const zorUInt32 mixOutAmode = amode(c.mixOutSpeakerMask);
    const zorUInt32 primaryAmode = amode(c.primarySpeakerMask);
    const zorUInt32 mixOutLfe = (c.mixOutSpeakerMask & 0x20) ? 2 : 0;
    zorUInt32 primaryLfe = (c.primarySpeakerMask & 0x20) ? 2 : 0;
    zorMixingESDownMixMixCoeff(&c, primaryCount);
    zorUInt32 needed = 0;
    zorMixingInitMixCoeffDwnMixCoeffs(&c, primaryAmode, &primaryLfe, mixOutAmode, mixOutLfe, &needed);
    // Runs just when the previous step asked for it; that step also fills the coefficients used
    // here.
    if (needed) zorMixingDMixAssetMixingCoeff(&c, primaryAmode, primaryLfe, mixOutAmode, mixOutLfe);
  }
  static zorUInt32 amode(zorUInt32 mask) {
    // The LFE bit is ignored, and a layout without its own case counts as mode 9. That covers 0x1F
    // as well as the layouts with rear or side pairs.
    switch (mask & ~0x20u) {
      case 0x1: return 0;
      case 0x6: return 2;
      case 0x7: return 5;
      case 0x1E: return 8;
      default: return 9;
    }
  }
};

constexpr zorUInt32 C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20, Cs = 0x40,
                    Lsr = 0x80, Rsr = 0x100, Lss = 0x200, Rss = 0x400;

// The rear and side channels each go to the surround on their own side at 23170, then the result
// is scaled by 23198. The channel count stays six, but the columns now mean C, L, R, Ls, Rs and
// LFE.
TEST(MixingFoldDown, SidesAndRearsIntoFiveOne) {
  Fold f(L | R | Lsr | Rsr | Lss | Rss, 0x3F);
  f.at(0, Lsr) = 32768;
  f.at(0, L) = 20000;
  f.at(1, Rss) = 16000;
  f.fold(5);
  EXPECT_EQ(f.c.mixOutSpeakerMask, 0x3Fu);
  EXPECT_EQ(f.c.numMixOutChannels[0], 6);
  // Lsr at unity becomes 23170 and then 16403 in the Ls column. L takes the final scale alone:
  // 20000 becomes 14159.
  const zorInt32 row0[6] = {0, q15(20000, 23198), 0, q15(q15(32768, 23170), 23198), 0, 0};
  const zorInt32 row1[6] = {0, 0, 0, 0, q15(q15(16000, 23170), 23198), 0};
  for (int d = 0; d < 6; ++d) {
    EXPECT_EQ(f.c.mixCoeff[0][d], row0[d]) << d;
    EXPECT_EQ(f.c.mixCoeff[1][d], row1[d]) << d;
  }
}

// With surrounds already present, a rear channel is spread over both: 27440 to its own side and
// 17911 to the other. The squares of the two add up to almost exactly 32768 squared, so power is
// kept.
TEST(MixingFoldDown, RearPairSplitsAcrossTheSurrounds) {
  Fold f(L | R | Ls | Rs | Lsr | Rsr, 0x3F);
  f.at(0, Lsr) = 32768;
  f.at(1, Rsr) = 10000;
  f.at(1, Rs) = 5000;
  f.fold(5);
  EXPECT_EQ(f.c.mixCoeff[0][3], q15(27440, 23198));
  EXPECT_EQ(f.c.mixCoeff[0][4], q15(17911, 23198));
  EXPECT_EQ(f.c.mixCoeff[1][3], q15(q15(10000, 17911), 23198));
  // The sum is formed before the scaling: 10000 gives 8374, plus 5000 is 13374, and the final
  // scale makes it 9468.
  EXPECT_EQ(f.c.mixCoeff[1][4], q15(5000 + q15(10000, 27440), 23198));
}

// The single rear channel is shared equally, 23170 to each side, and the final scale leaves 16403
// in both columns.
TEST(MixingFoldDown, CentreSurroundFoldsIntoBothSurrounds) {
  Fold f(C | L | R | Ls | Rs | Cs, 0x1F);
  f.at(0, Cs) = 32768;
  f.fold(5);
  EXPECT_EQ(f.c.mixCoeff[0][3], q15(23170, 23198));
  EXPECT_EQ(f.c.mixCoeff[0][4], q15(23170, 23198));
}

// No secondary channel uses the rear pair, so the layout stays as it was and column 0 still means
// L.
TEST(MixingFoldDown, NothingToFoldWhenTheExtraChannelsAreSilent) {
  Fold f(L | R | Ls | Rs | Lsr | Rsr, 0x3F);
  f.at(0, L) = 32768;
  f.fold(5);
  EXPECT_EQ(f.c.mixOutSpeakerMask, L | R | Ls | Rs | Lsr | Rsr);
  EXPECT_EQ(f.c.mixCoeff[0][0], 32768);
}

// The unclamped result would be about 10.4 million. The limit applies after the final scale:
// clamping the sum first and scaling afterwards would leave about 5.9 million.
TEST(MixingFoldDown, ClampedToTwentyFourBits) {
  Fold f(L | R | Ls | Rs | Lsr | Rsr, 0x3F);
  f.at(0, Lsr) = 8000000;
  f.at(0, Ls) = 8000000;
  f.fold(5);
  EXPECT_EQ(f.c.mixCoeff[0][3], 8388607);
}

// C reaches both outputs and Ls just the left one, at 23193 applied twice, which gives 16416. With
// no LFE gain set the LFE entry is dropped, so row 1 shows the surround alone.
TEST(MixingFoldDown, FiveOneIntoStereo) {
  Fold f(0x3F, 0x6);
  f.at(0, C) = 32768;
  f.at(1, Ls) = 32768;
  f.at(1, LFE) = 32768;
  f.fold(2);
  const zorInt32 minus6 = q15(23193, 23193);
  EXPECT_EQ(f.c.mixOutSpeakerMask, 0x6u);
  EXPECT_EQ(f.c.numMixOutChannels[0], 2);
  EXPECT_EQ(f.c.mixCoeff[0][0], minus6);
  EXPECT_EQ(f.c.mixCoeff[0][1], minus6);
  EXPECT_EQ(f.c.mixCoeff[1][0], minus6);
  EXPECT_EQ(f.c.mixCoeff[1][1], 0);
  EXPECT_EQ(f.c.mixCoeffDownmixColumns, 5u);
}

TEST(MixingFoldDown, MixOutLfeFoldsIntoTheFrontWithLfeIntoFront) {
  Fold f(0x3F, 0x6);
  f.c.primaryLFEBoost = 103547;
  f.c.primaryLFEIntoFront = 1;
  f.at(0, LFE) = 10000;
  f.fold(2);
  // The boost is reduced by about 3 dB with rounding, from 103547 to 73291. That is above unity in
  // Q15, so an entry of 10000 grows to 22367 in both front channels.
  const zorInt32 lfe = static_cast<zorInt32>((103547LL * 0x5A9931 + (1 << 22)) >> 23);
  EXPECT_NEAR(20 * std::log10(lfe / 103547.0), -3.0, 0.002);
  EXPECT_EQ(f.c.mixCoeff[0][0], q15(10000, lfe));
  EXPECT_EQ(f.c.mixCoeff[0][1], q15(10000, lfe));
  // The level drops to -6 dB when an LFE gain applies.
  EXPECT_EQ(f.c.mixCoeffDownmix[0][1], 16384);
}

// Layout 0x26 has L, R and LFE in columns 0 to 2. The LFE entry moves to column 2 unscaled, while
// R takes the downmix level.
TEST(MixingFoldDown, LfeCarriedWhenBothHaveIt) {
  Fold f(0x3F, 0x26);
  f.at(0, LFE) = 12345;
  f.at(0, R) = 32768;
  f.fold(2);
  EXPECT_EQ(f.c.mixOutSpeakerMask, 0x26u);
  EXPECT_EQ(f.c.numMixOutChannels[0], 3);
  EXPECT_EQ(f.c.mixCoeff[0][2], 12345);
  EXPECT_EQ(f.c.mixCoeff[0][1], q15(32768, 23193));
}

// The negative Ls entry lands in the left column and is raised to zero there; the right column has
// its own sum and stays positive.
TEST(MixingFoldDown, NegativeSumsGiveZero) {
  Fold f(0x1F, 0x6);
  f.at(0, Ls) = -32768;
  f.at(0, R) = 1000;
  f.fold(2);
  EXPECT_EQ(f.c.mixCoeff[0][0], 0);
  EXPECT_GT(f.c.mixCoeff[0][1], 0);
}

TEST(MixingFoldDown, NoDownmixForEqualOrSmallerLayouts) {
  for (zorUInt32 mixOut : {0x3Fu, 0x6u}) {
    Fold f(mixOut, 0x3F);
    f.at(0, L) = 777;
    // The preset 9 shows that the call writes a zero itself, and the LFE flag must come back
    // unchanged.
    zorUInt32 primaryLfe = 2, needed = 9;
    zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 9, &primaryLfe, Fold::amode(mixOut), mixOut & 0x20 ? 2 : 0,
                                      &needed);
    EXPECT_EQ(needed, 0u) << mixOut;
    EXPECT_EQ(primaryLfe, 2u);
  }
}

// Calls the coefficient step alone, with the primary in mode 2 and the mix-out in mode 9, and
// changes one field at a time between calls.
TEST(MixingFoldDown, EmbeddedCoefficientsAndLevels) {
  Fold f(0x1F, 0x6);
  f.c.primaryEmbeddedDownmix = 1;
  f.c.primaryEmbeddedDownmixType = 1;  // into L, R
  f.c.primaryDestinationAMODE = 2;
  f.c.primarySourceAMODE = 9;
  f.c.primarySourceLFE = 1;
  f.c.primaryEmbeddedDownmixCoeffs[0][0] = 11111;
  f.c.primaryEmbeddedDownmixCoeffs[1][5] = 2222;
  zorUInt32 lfeFlag = 0, needed = 0;
  zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 2, &lfeFlag, 9, 0, &needed);
  EXPECT_EQ(needed, 1u);
  // Five full-range source channels plus one for the source LFE; the default matrices used further
  // down have no LFE column and report 5.
  EXPECT_EQ(f.c.mixCoeffDownmixColumns, 6u);
  EXPECT_EQ(f.c.mixCoeffDownmix[0][0], 11111);
  EXPECT_EQ(f.c.mixCoeffDownmix[1][5], 2222);

  // A type past the table is no embedded downmix: default matrix at -3 dB.
  f.c.primaryEmbeddedDownmixType = 9;
  zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 2, &lfeFlag, 9, 0, &needed);
  EXPECT_EQ(f.c.mixCoeffDownmixColumns, 5u);
  EXPECT_EQ(f.c.mixCoeffDownmix[0][1], 23193);

  // Analog-domain level with LFE into front (but no LFE gain to apply).
  f.c.primaryEmbeddedDownmixType = 0;
  f.c.primaryLFEIntoFront = 1;
  zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 2, &lfeFlag, 9, 0, &needed);
  zorInt32 analog = 0;
  ASSERT_EQ(zorDownmixerGetDownmixLevelForAnalogDomain(2, 0, &analog), 0);
  EXPECT_EQ(f.c.mixCoeffDownmix[0][1], 23193);

  // Stream AMODEs past the tables: no fold-down at all.
  f.c.primaryDestinationAMODE = 10;
  // Modes end at 9. The preset 7 makes sure that the refusal clears the flag and does not merely
  // leave it alone.
  needed = 7;
  zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 2, &lfeFlag, 9, 0, &needed);
  EXPECT_EQ(needed, 0u);
  f.c.primaryDestinationAMODE = 2;
  f.c.primarySourceAMODE = 0xFFFFFFFF;
  zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 2, &lfeFlag, 9, 0, &needed);
  EXPECT_EQ(needed, 0u);
}

// An LFE gain is set, and the mix-out has an LFE that the primary lacks, so the LFE fold-down is
// attempted for primary mode 1. The message text is matched letter for letter.
TEST(MixingFoldDown, InvalidPrimaryModeIsReported) {
  Fold f(0x3F, 0x6);
  f.c.primaryLFEBoost = 103547;
  zortest::OutputCapture out;
  zorUInt32 lfeFlag = 0, needed = 0;
  zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 1, &lfeFlag, 9, 2, &needed);
  EXPECT_NE(out.text().find("Invalid donwmix mode: 1"), std::string::npos);
}

TEST(MixingFoldDown, MatrixFoldKeepsTheLayout) {
  Fold f(L | R | Ls | Rs | Lsr | Rsr, 0x3F);
  f.c.esDownmixMatrixPresent = 1;
  // A flat array with ten entries per row. Row 0 names the source speakers from column 2 on; each
  // later row starts with a destination speaker and its own scale, followed by one coefficient per
  // source.
  zorInt32 *m = f.c.esDownmixMatrix;
  m[2] = Lsr;
  m[3] = Rsr;
  const zorUInt32 destinations[4] = {L, R, Ls, Rs};
  for (int j = 0; j < 4; ++j) {
    m[(j + 1) * 10] = static_cast<zorInt32>(destinations[j]);
    m[(j + 1) * 10 + 1] = 32768;
  }
  m[3 * 10 + 2] = 32768;  // Lsr into Ls
  m[4 * 10 + 3] = 20000;  // Rsr into Rs
  m[4 * 10 + 1] = 16384;  // Rs scaled by half
  f.at(0, Lsr) = 32768;
  f.at(0, Ls) = 1000;
  f.at(1, Rsr) = 30000;
  f.fold(5);
  EXPECT_EQ(f.c.mixOutSpeakerMask, L | R | Ls | Rs | Lsr | Rsr);
  EXPECT_EQ(f.c.numMixOutChannels[0], 6);
  // The existing 1000 is scaled by unity, then the full rear gain is added.
  EXPECT_EQ(f.at(0, Ls), 33768);
  EXPECT_EQ(f.at(0, Lsr), 0);
  // First the rear share, 30000 x 20000 in Q15 = 18311, then the destination's half scale, giving
  // 9156. The rear entries are cleared afterwards so that they are not mixed twice.
  EXPECT_EQ(f.at(1, Rs), q15(q15(20000, 30000), 16384));
  EXPECT_EQ(f.at(1, Rsr), 0);

  // A matrix for another layout changes nothing.
  Fold g(L | R | Ls | Rs | Lss | Rss, 0x3F);
  g.c.esDownmixMatrixPresent = 1;
  // The copied matrix names Lsr and Rsr as sources, but this layout has side channels instead, so
  // the side gain must survive.
  std::memcpy(g.c.esDownmixMatrix, f.c.esDownmixMatrix, sizeof g.c.esDownmixMatrix);
  g.at(0, Lss) = 32768;
  g.fold(5);
  EXPECT_EQ(g.at(0, Lss), 32768);
}

/* A looked-up speaker the layout lacks must not give a position: the miss
 * reports the mask's bit count, one past the six slots here. */
TEST(MixingFoldDown, MissingSpeakersAddNothing) {
  // Mask 0x786 has bits 1, 2, 7, 8, 9 and 10. C is absent, while four bits lie below that of Lss,
  // hence position 4.
  zorUInt32 p = 0;
  EXPECT_EQ(zorMixingGetMixOutIndexFromMixOutChMask(0x786, C, &p), 0);
  EXPECT_EQ(p, 6u);
  EXPECT_EQ(zorMixingGetMixOutIndexFromMixOutChMask(0x786, Lss, &p), 1);
  EXPECT_EQ(p, 4u);

  Fold f(L | R | Lsr | Rsr | Lss | Rss, 0x6);
  f.at(0, L) = 32768;
  f.at(1, L) = 32768;  // where a miss of C in row 0 would read past the row
  f.at(0, Lss) = 32768;
  zorUInt32 lfeFlag = 0, needed = 0;
  // Called directly and not through fold(), so the side and rear pairs are still in the layout
  // when the mode 9 matrix looks for C and Ls.
  zorMixingInitMixCoeffDwnMixCoeffs(&f.c, 2, &lfeFlag, 9, 0, &needed);
  ASSERT_EQ(needed, 1u);
  zorMixingDMixAssetMixingCoeff(&f.c, 2, 0, 9, 0);
  // L at -3 dB plus the side surround standing for Ls at -6 dB.
  EXPECT_EQ(f.c.mixCoeff[0][0], q15(32768, 23193) + q15(32768, q15(23193, 23193)));
}

// A channel counts as present when a secondary row within numSecDecChannels has a gain for it. A
// single nonzero side gain, however small, ends the rear-only state.
TEST(MixingFoldDown, AlternateSurroundsAreRearsOnlyWhenOnlyRearsCarrySignal) {
  Fold f(L | R | Lsr | Rsr | Lss | Rss, 0x6);
  f.at(0, Lsr) = 100;
  EXPECT_EQ(zorMixingIsMixOutAltSrrdRearOnly(&f.c), 1);
  EXPECT_EQ(zorMixingIsChannelInMixOut(&f.c, Lsr), 1);
  EXPECT_EQ(zorMixingIsChannelInMixOut(&f.c, Rsr), 0);
  f.at(1, Rss) = 1;
  EXPECT_EQ(zorMixingIsMixOutAltSrrdRearOnly(&f.c), 0);
  f.c.numSecDecChannels = 1;  // row 1 is no secondary channel now
  EXPECT_EQ(zorMixingIsMixOutAltSrrdRearOnly(&f.c), 1);
  f.at(0, Rss) = 5;
  EXPECT_EQ(zorMixingIsMixOutAltSrrdRearOnly(&f.c), 0);
  f.c.mixMetadataPresent = 0;
  EXPECT_EQ(zorMixingIsChannelInMixOut(&f.c, Lsr), 0);
}

/* The packed defaults against the matrices they come from. */
TEST(MixingFoldDown, PackedDefaultsMatchTheirSources) {
  // Number of full-range channels for modes 0 to 9, used to skip fold-downs that would add
  // channels.
  static const zorUInt32 kNumCh[10] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};
  int checked = 0;
  for (zorUInt32 src = 0; src < 10; ++src) {
    for (zorUInt32 dst = 0; dst < 10; ++dst) {
      if (kNumCh[dst] > kNumCh[src]) continue;
      // Modes 1 to 4 are folded to mode 0 alone, and mode 0 is no source. Modes from 5 on may go
      // to any other mode with no more channels, such as 5 to 6 with three each.
      const bool asked = (src >= 1 && src <= 4) ? dst == 0 : src >= 5 && dst != src;
      if (!asked) continue;
      // The two-channel modes 1, 3 and 4 share the matrix stored for mode 2.
      const zorUInt32 stored = dst == 1 || dst == 3 || dst == 4 ? 2 : dst;
      for (zorUInt32 k = 0; k < kNumCh[dst]; ++k) {
        for (zorUInt32 j = 0; j < kNumCh[src]; ++j) {
          zorInt32 want;
          if (src == 1 && dst == 0) {
            want = 23193;
          } else if (src == 5 && dst == 6) {
            // This pair takes its first two rows from the fold-down to mode 2 and has zeros in the
            // third.
            want = k < 2 ? zor::downmix::detail::SRC_AMODE5_DEST_AMODE2.m[k][j] : 0;
          } else {
            ASSERT_NE(zor::downmix::MATRIX_MAPPING_TABLE[stored][src], nullptr) << src << dst;
            want = (*zor::downmix::MATRIX_MAPPING_TABLE[stored][src])[k][j];
          }
          EXPECT_EQ(zor::mixing::defaultDownmixCoeff(src, dst, k, j), want)
              << src << "->" << dst << " " << k << "," << j;
          ++checked;
        }
      }
    }
  }
  // Shared matrices are visited through several mode pairs, so the comparisons must outnumber the
  // stored words. A loop that skipped most pairs would fail here.
  EXPECT_GT(checked, zor::mixing::kNumDefaultWords);
  EXPECT_EQ(zor::mixing::defaultDownmixCoeff(2, 5, 0, 0), 0);   // never asked
  EXPECT_EQ(zor::mixing::defaultDownmixCoeff(9, 2, 2, 0), 0);   // past the rows
  EXPECT_EQ(zor::mixing::defaultDownmixCoeff(10, 0, 0, 0), 0);
}

}  // namespace
