/* Small helpers the coefficient build and the fold-downs share. */
#ifndef ZOR_MIXING_INTERNAL_H
#define ZOR_MIXING_INTERNAL_H

#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "zor_fixed.h"

namespace zor::mixing {

inline constexpr zorUInt32 kLfeBit = 0x20;

/* (a x b + 2^14) >> 15 in 64 bits; the low 32 bits are kept. */
inline zorInt32 q15(zorInt64 a, zorInt64 b) { return fx::wrap32((a * b + (1 << 14)) >> 15); }

/* The chosen configuration, bounded to the metadata arrays. */
inline bool chosenConfig(const zorMixingConfig &c, zorUInt32 *index) {
  if (c.mixOutConfigIndex >= ZOR_MIXING_MAX_MIX_OUT_CONFIGS) return false;
  *index = c.mixOutConfigIndex;
  return true;
}
/* Mix-out slots: the chosen configuration's channel count, at most six. */
inline zorUInt32 numSlots(const zorMixingConfig &c) {
  if (c.mixOutConfigIndex >= ZOR_MIXING_MAX_MIX_OUT_CONFIGS) return 0;
  const zorUInt32 n = c.numMixOutChannels[c.mixOutConfigIndex];
  return n < ZOR_MIXING_MAX_CHANNELS ? n : ZOR_MIXING_MAX_CHANNELS;
}
inline zorUInt32 numSecondary(const zorMixingConfig &c) {
  return c.numSecDecChannels < ZOR_MIXING_MAX_CHANNELS ? c.numSecDecChannels
                                                       : ZOR_MIXING_MAX_CHANNELS;
}
/* Slot of a speaker in a layout: only a hit inside the slots counts. */
inline bool slotOf(zorUInt32 speakerMask, zorUInt32 speakerBit, zorUInt32 slots, zorUInt32 *slot) {
  zorUInt32 p = 0;
  if (!zorMixingGetMixOutIndexFromMixOutChMask(speakerMask, speakerBit, &p) || p >= slots)
    return false;
  *slot = p;
  return true;
}

}  // namespace zor::mixing

#endif
