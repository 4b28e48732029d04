/*
 * Converts between activity masks, where one bit may stand for a pair of speakers, and speaker
 * masks with one bit per speaker. The three tables run in parallel: entry n of each describes
 * activity bit n, so they must be changed together.
 */
#include "common/zor_speaker_masks.h"

const zorUInt32 SPEAKER_ACT_TABLE[NUM_ELEMENTS_IN_SPEAKER_ACT_TABLE] = {
    0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
    0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000,
};

const zorUInt32 SPEAKER_ACT_CH_MASK_TABLE[NUM_ELEMENTS_IN_SPEAKER_ACT_CH_MASK_TABLE] = {
    0x1,        /* C */
    0x6,        /* L, R */
    0x18,       /* Ls, Rs */
    0x20,       /* LFE1 */
    0x40,       /* Cs */
    0xA000,     /* Lh, Rh */
    0x180,      /* Lsr, Rsr */
    0x4000,     /* Ch */
    0x80000,    /* Oh */
    0x1800,     /* Lc, Rc */
    0x60000,    /* Lw, Rw */
    0x600,      /* Lss, Rss */
    0x10000,    /* LFE2 */
    0x300000,   /* Lhs, Rhs */
    0x400000,   /* Chr */
    0x1800000,  /* Lhr, Rhr */
};

// Each entry equals the number of bits set in the same entry of SPEAKER_ACT_CH_MASK_TABLE.
const zorUInt8 SPKRACTNUMCH_TABLE[NUM_ELEMENTS_IN_SPKRACTNUMCH_TABLE] = {
    1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1, 2, 1, 2,
};

// 0x000F counts 1 + 2 + 2 + 1 = 6. All sixteen bits give 25, which fits the return type.
zorUInt8 zorGetNumSpeakersFromSpeakerActMask(zorUInt32 speakerActMask) {
  zorUInt32 count = 0;
  for (zorInt32 n = 0; n < NUM_ELEMENTS_IN_SPEAKER_ACT_TABLE; ++n)
    if (speakerActMask & SPEAKER_ACT_TABLE[n]) count += SPKRACTNUMCH_TABLE[n];
  return static_cast<zorUInt8>(count);
}

zorUInt32 zorConvertSpkrActMaskToSpkrMask(zorUInt32 speakerActMask) {
  zorUInt32 mask = 0;
  for (zorInt32 n = 0; n < NUM_ELEMENTS_IN_SPEAKER_ACT_TABLE; ++n)
    if (speakerActMask & SPEAKER_ACT_TABLE[n]) mask |= SPEAKER_ACT_CH_MASK_TABLE[n];
  return mask;
}

// One speaker of a pair is enough to set the pair's bit, so 0x2 gives 0x0002, which converts back
// to 0x6. Speaker bits from 25 up have no entry and are dropped.
zorUInt32 zorConvertSpkrMaskToSpkrActMask(zorUInt32 speakerMask) {
  zorUInt32 mask = 0;
  for (zorInt32 n = 0; n < NUM_ELEMENTS_IN_SPEAKER_ACT_TABLE; ++n)
    if (speakerMask & SPEAKER_ACT_CH_MASK_TABLE[n]) mask |= SPEAKER_ACT_TABLE[n];
  return mask;
}
