/* Mixing metadata codes turned into main-audio scales, the mixing matrix and
 * the post-mix gain, with the previous frame's snapshot. */
#include <bit>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "common/zor_speaker_masks.h"
#include "core/zor_core_output.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_mixing_internal.h"

namespace {

using namespace zor::mixing;

// 1.0 squared in Q15, so dividing by a Q15 gain gives its reciprocal in Q15: 16384 (0.5) becomes
// 65536 (2.0).
constexpr zorInt64 kInverseNumerator = zorInt64{1} << 30;
/* 2^10 x the Q20 gain of 0 dB over the Q15 table's: the post-mix codes
 * index the table directly, 0.5 dB steps around code 30. */
constexpr zorInt64 kPostMixFactor = 5827066;

/* Table gain of a metadata code: entry 4 x (code - 1); false for an entry
 * outside the table (code 0 included, as the subtraction wraps). */
bool gainOfCode(zorUInt32 code, zorInt32 *gain) {
  // The product is taken in 64 bits so that a huge code cannot wrap back into the table: in 32
  // bits code 0x40000001 would land on entry 0. Code 3 reads entry 8.
  const zorUInt64 index = zorUInt64{4} * static_cast<zorUInt32>(code - 1u);
  if (index >= GetNumElementsInDmixCoeffTable()) return false;
  *gain = dmixCoeffTable[index];
  return true;
}
/* A main-audio scale code of 0 counts as 1. */
bool scaleOfCode(zorUInt32 code, bool inverse, zorInt32 *scale) {
  zorInt32 g = 0;
  // On failure the caller's scale is left untouched. A table gain of 0 has no reciprocal and stays
  // 0 even when the inverse is asked for.
  if (!gainOfCode(code == 0 ? 1 : code, &g)) return false;
  *scale = inverse && g != 0 ? static_cast<zorInt32>(kInverseNumerator / g) : g;
  return true;
}

/* Slot bit i: the i-th set bit of the mix-out layout, 0 past its last. */
zorUInt32 slotBit(zorUInt32 mask, zorUInt32 i) {
  // Each pass clears the lowest set bit, and the return isolates the lowest one left. Mask 0b10110
  // with i = 1 becomes 0b10100 and gives 0b00100.
  for (zorUInt32 k = 0; k < i && mask; ++k) mask &= mask - 1;
  return mask & (0u - mask);
}

/* Channel counts of the downmix levels: total, then 6 and 2 when embedded. */
zorUInt32 downmixLevels(const zorMixingConfig &c, zorUInt32 levels[ZOR_MIXING_NUM_DOWNMIX_LEVELS]) {
  // The list is packed, so an index does not name a fixed layout: 8 decoded channels with both
  // downmixes give 8, 6, 2, but with stereo alone 8, 2. The same index selects the level in the
  // mix map and coefficient code tables.
  zorUInt32 n = 0;
  levels[n++] = c.totalDecodedChannels;
  if (c.embeddedSixChannel) levels[n++] = 6;
  if (c.embeddedStereo) levels[n++] = 2;
  return n;
}

void clearMatrixBlock(zorMixingConfig &c, zorUInt32 rows, zorUInt32 columns) {
  for (zorUInt32 n = 0; n < rows; ++n)
    for (zorUInt32 o = 0; o < columns; ++o) c.mixCoeff[n][o] = 0;
}

zorUInt32 amodeOf(zorUInt32 speakerMask) {
  // 9 is the result whenever the derivation leaves the value unwritten.
  zorUInt32 amode = 9;
  zorDecoderDeriveAMODEFromSpeakerOut(speakerMask, &amode);
  return amode;
}

// Adapts the matrix just read from the metadata to the primary and mix-out layouts. It edits
// mixCoeff in place, so it must run once per freshly filled matrix.
void foldDown(zorMixingConfig &c, zorUInt32 nCh) {
  const zorUInt32 mixOutMask = c.mixOutSpeakerMask;
  const zorUInt32 mixOutAmode = amodeOf(mixOutMask);
  const zorUInt32 primaryAmode = amodeOf(c.primarySpeakerMask);
  const zorUInt32 mixOutLfe = (mixOutMask & kLfeBit) ? ZOR_MIXING_LFE_PRESENT : 0;
  zorUInt32 primaryLfe = (c.primarySpeakerMask & kLfeBit) ? ZOR_MIXING_LFE_PRESENT : 0;
  const zorUInt32 primaryCount = static_cast<zorUInt32>(std::popcount(c.primarySpeakerMask & ~kLfeBit));
  // Both counts leave out the LFE. A mix-out of 8 slots with LFE counts 7 and a primary of five
  // speakers plus LFE counts 5, which meets the condition below. The nCh test keeps 0 from
  // wrapping.
  const zorUInt32 mixOutCount = mixOutLfe && nCh > 0 ? nCh - 1 : nCh;
  if (mixOutCount > 5 && primaryCount < 6) zorMixingESDownMixMixCoeff(&c, primaryCount);
  zorUInt32 needed = 0;
  // The LFE state goes in by address, so the downmix below must take the value as it stands after
  // this call.
  zorMixingInitMixCoeffDwnMixCoeffs(&c, primaryAmode, &primaryLfe, mixOutAmode, mixOutLfe, &needed);
  if (needed) zorMixingDMixAssetMixingCoeff(&c, primaryAmode, primaryLfe, mixOutAmode, mixOutLfe);
}

// Used when the mix-out layout changes: the old coefficients are indexed by slots that now mean
// other speakers. prevStored stays set, so the next store makes the snapshot valid again.
void dropSnapshot(zorMixingConfig &c) {
  c.prevValid = 0;
  c.prevPostMixGain = 0;
  std::memset(c.prevMainAudioScale, 0, sizeof c.prevMainAudioScale);
  std::memset(c.prevMixCoeff, 0, sizeof c.prevMixCoeff);
}

}  // namespace

extern "C" {

// Must run before the current values are overwritten. Scales and matrix are copied only at
// sub-sub-frame 0, while the layout and post-mix gain follow on each call. The snapshot becomes
// valid only once a matrix has been copied.
void zorMixingStorePrevFrameAssetMixCoefData(zorMixingConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  zorMixingConfig &c = *config;
  if (c.primarySubSubFrameIndex == 0) {
    std::memcpy(c.prevMainAudioScale, c.mainAudioScale, sizeof c.prevMainAudioScale);
    for (zorUInt32 n = 0; n < ZOR_MIXING_MAX_CHANNELS; ++n)
      for (zorUInt32 o = 0; o < ZOR_MIXING_MAX_CHANNELS; ++o) c.prevMixCoeff[n][o] = c.mixCoeff[n][o];
    c.prevStored = 1;
  }
  c.prevMixOutSpeakerMask = c.mixOutSpeakerMask;
  c.prevPostMixGain = c.postMixGain;
  if (c.prevStored == 1) c.prevValid = 1;
}

// Converts the code to a Q20 gain. The unity code yields the exact constant instead of a rounded
// table value. For other codes the product needs 64 bits, as an entry above 368 would already
// overflow 32, and adding 512 before the shift by 10 rounds to nearest. On failure the gain is not
// written.
zorInt32 zorMixingGetPostMixGainCoeff(const zorMixingConfig *config, zorInt32 *gain) {
  ZOR_CHECK_PTR(config, zorFalse);
  ZOR_CHECK_PTR(gain, zorFalse);
  if (!config->mixMetadataPresent) return zorFalse;
  const zorUInt32 code = config->nuPostMixGainAdjCode;
  if (code == 0 || code > ZOR_MIXING_POST_MIX_MAX_CODE) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid nuPostMixGainAdjCode: %d\n", static_cast<int>(code));
    return zorFalse;
  }
  *gain = code == ZOR_MIXING_POST_MIX_UNITY_CODE
              ? ZOR_MIXING_POST_MIX_UNITY
              : static_cast<zorInt32>((zorInt64{dmixCoeffTable[code]} * kPostMixFactor + 512) >> 10);
  return zorTrue;
}

zorInt32 zorMixingGetMainAudioScaleCode(const zorMixingConfig *config, zorUInt32 position,
                                        zorUInt32 *code) {
  ZOR_CHECK_PTR(config, zorFalse);
  ZOR_CHECK_PTR(code, zorFalse);
  // Both the index and the position are checked twice: against the counts carried by the
  // configuration, and against the array sizes, since the counts might exceed them.
  const zorUInt32 i = config->mixOutConfigIndex;
  if (i >= config->numMixOutConfigs || i >= ZOR_MIXING_MAX_MIX_OUT_CONFIGS) return zorFalse;
  if (position >= config->numMixOutChannels[i] || position >= ZOR_MIXING_MAX_CHANNELS)
    return zorFalse;
  *code = config->mainAudioScaleCodes[i][position];
  return zorTrue;
}

zorInt32 zorMixingLookupMainAudioScale(zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, zorFalse);
  zorMixingConfig &c = *config;
  // Cleared first, so slots past the last one read 0 instead of an earlier layout's scale. After a
  // failure in the per-channel loop the slots before the bad code are already filled.
  std::memset(c.mainAudioScale, 0, sizeof c.mainAudioScale);
  zorUInt32 cfg = 0;
  if (!chosenConfig(c, &cfg)) return zorFalse;
  const zorUInt32 n = numSlots(c);
  if (n == 0) return zorTrue;
  if (c.perChannelMainAudioScale) {
    for (zorUInt32 i = 0; i < n; ++i) {
      zorUInt32 code = 0;
      if (!zorMixingGetMainAudioScaleCode(config, i, &code) ||
          !scaleOfCode(code, c.inverseMainAudioScale[cfg][i] != 0, &c.mainAudioScale[i]))
        return zorFalse;
    }
    return zorTrue;
  }
  // One code serves every slot, but each slot applies its own inverse flag. The plain lookup here
  // proves the code is in the table, which is why the loop below can ignore the result.
  zorUInt32 code = 0;
  zorInt32 gain = 0;
  if (!zorMixingGetMainAudioScaleCode(config, 0, &code) || !scaleOfCode(code, false, &gain))
    return zorFalse;
  for (zorUInt32 i = 0; i < n; ++i)
    scaleOfCode(code, c.inverseMainAudioScale[cfg][i] != 0, &c.mainAudioScale[i]);
  return zorTrue;
}

zorInt32 zorMixingGetMixMapMask(const zorMixingConfig *config, zorUInt32 configIndex,
                                zorUInt32 level, zorUInt32 channel, zorUInt32 *mask) {
  ZOR_CHECK_PTR(config, zorFalse);
  ZOR_CHECK_PTR(mask, zorFalse);
  if (configIndex >= ZOR_MIXING_MAX_MIX_OUT_CONFIGS || level >= ZOR_MIXING_NUM_DOWNMIX_LEVELS ||
      channel >= ZOR_MIXING_MAX_CHANNELS)
    return zorFalse;
  *mask = config->mixMapMasks[configIndex][level][channel];
  return zorTrue;
}

// k is not an output slot but the rank of that slot among the channel's mapped outputs: with map
// mask 0b101, slot 2 has k = 1.
zorInt32 zorMixingGetMixCoeff(const zorMixingConfig *config, zorUInt32 channel, zorUInt32 k,
                              zorUInt32 *code) {
  ZOR_CHECK_PTR(config, zorFalse);
  ZOR_CHECK_PTR(code, zorFalse);
  if (config->mixOutConfigIndex >= ZOR_MIXING_MAX_MIX_OUT_CONFIGS ||
      config->downmixLevelIndex >= ZOR_MIXING_NUM_DOWNMIX_LEVELS ||
      channel >= ZOR_MIXING_MAX_CHANNELS || k >= ZOR_MIXING_MAX_CHANNELS)
    return zorFalse;
  *code = config->mixCoeffCodes[config->mixOutConfigIndex][config->downmixLevelIndex][channel][k];
  return zorTrue;
}

zorInt32 zorMixingSetMixCoeff(zorMixingConfig *config, zorUInt32 position, zorUInt32 channel,
                              zorInt32 value) {
  ZOR_CHECK_PTR(config, zorFalse);
  if (position >= ZOR_MIXING_MAX_CHANNELS || channel >= ZOR_MIXING_MAX_CHANNELS) return zorFalse;
  // The matrix is indexed by input channel first and mix-out slot second, the reverse of the
  // argument order.
  config->mixCoeff[channel][position] = value;
  return zorTrue;
}

// Puts the main-audio scale on the matrix diagonal and sets mainAudioScale to unity, so the scale
// is applied through the matrix alone. It needs decoded and mix-out layouts that match in both
// channel count and activity mask, as input i goes straight to slot i.
zorInt32 zorMixingInitScaledOneToOneMixCoeffs(zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, zorFalse);
  zorMixingConfig &c = *config;
  zorUInt32 cfg = 0;
  if (!chosenConfig(c, &cfg)) return zorFalse;
  const zorUInt32 n = numSlots(c);
  if (c.totalDecodedChannels != c.numMixOutChannels[cfg] ||
      c.primaryActivityMask != c.mixOutActivityMask[cfg])
    return zorFalse;
  for (zorUInt32 i = 0; i < n; ++i) {
    c.channelMapMask[i] = slotBit(c.mixOutSpeakerMask, i);
    c.mainAudioScale[i] = ZOR_MIXING_UNITY;
  }
  if (c.perChannelMainAudioScale) {
    for (zorUInt32 i = 0; i < n; ++i) {
      zorInt32 gain = 0;
      if (!scaleOfCode(c.mainAudioScaleCodes[cfg][i], c.inverseMainAudioScale[cfg][i] != 0, &gain))
        return zorFalse;
      for (zorUInt32 o = 0; o < n; ++o) c.mixCoeff[i][o] = o == i ? gain : 0;
    }
    return zorTrue;
  }
  /* One shared scale: position 0's code and position 0's inverse flag. */
  zorInt32 gain = 0;
  if (n == 0 || !scaleOfCode(c.mainAudioScaleCodes[cfg][0], c.inverseMainAudioScale[cfg][0] != 0,
                             &gain))
    return zorTrue;
  for (zorUInt32 i = 0; i < n; ++i)
    for (zorUInt32 o = 0; o < n; ++o) c.mixCoeff[i][o] = o == i ? gain : 0;
  return zorTrue;
}

// Leaves mainAudioScale alone, so the scales looked up beforehand stay in force. Rows run over the
// decoded channels: with 8 decoded and 6 slots, rows 6 and 7 are all zero and add nothing to the
// mix.
zorInt32 zorMixingInitUnityOneToOneMixCoeffs(zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, zorFalse);
  zorMixingConfig &c = *config;
  const zorUInt32 n = numSlots(c);
  const zorUInt32 rows = c.totalDecodedChannels < ZOR_MIXING_MAX_CHANNELS ? c.totalDecodedChannels
                                                                         : ZOR_MIXING_MAX_CHANNELS;
  for (zorUInt32 i = 0; i < n; ++i) c.channelMapMask[i] = slotBit(c.mixOutSpeakerMask, i);
  for (zorUInt32 i = 0; i < rows; ++i)
    for (zorUInt32 o = 0; o < n; ++o) c.mixCoeff[i][o] = o == i ? ZOR_MIXING_UNITY : 0;
  return zorTrue;
}

// Rebuilds scales, matrix and post-mix gain for the chosen mix-out configuration. The steps depend
// on their order: snapshot the old values, set the new layout, look up the gains, fill the matrix,
// fold it down, then check the snapshot against the new layout.
zorInt32 zorMixingLookUpAssetMixCoefArray(zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, zorFalse);
  zorMixingConfig &c = *config;
  if (c.coeffsValid == 1) zorMixingStorePrevFrameAssetMixCoefData(config);
  zorUInt32 cfg = 0;
  if (!chosenConfig(c, &cfg)) return zorFalse;
  // Set after the snapshot, which records the previous mask, and before the slot bits and the
  // fold-down, which read the new one.
  c.mixOutSpeakerMask = zorConvertSpkrActMaskToSpkrMask(c.mixOutActivityMask[cfg]);
  const zorUInt32 nCh = numSlots(c);

  if (!c.mixMetadataPresent) {
    if (c.oneToOneMode != 1) return zorFalse;
    // Without metadata only a one-to-one mix is possible. The main-audio scale goes either into
    // the matrix or into mainAudioScale beside a unity matrix, never into both.
    const bool built = c.decodeInSecondary == 0 ? zorMixingInitScaledOneToOneMixCoeffs(config)
                                                : zorMixingLookupMainAudioScale(config) &&
                                                      zorMixingInitUnityOneToOneMixCoeffs(config);
    if (!built) return zorFalse;
    c.coeffsValid = 1;
    return zorTrue;
  }

  if (!zorMixingGetPostMixGainCoeff(config, &c.postMixGain)) return zorFalse;
  if (!zorMixingLookupMainAudioScale(config)) return zorFalse;

  zorUInt32 levels[ZOR_MIXING_NUM_DOWNMIX_LEVELS];
  const zorUInt32 numLevels = downmixLevels(c, levels);
  // Level 0, the full channel count, stands unless a forced output matches another. With levels 8,
  // 6, 2 and 2 decoded secondary channels the index is 2. The last match wins: 6, 6, 2 with 6
  // channels gives 1, the embedded downmix.
  c.downmixLevelIndex = 0;
  if (c.forcedSpeakerOut == 1)
    for (zorUInt32 l = 0; l < numLevels; ++l)
      if (levels[l] == c.numSecDecChannels) c.downmixLevelIndex = l;
  const zorUInt32 level = levels[c.downmixLevelIndex];
  const zorUInt32 nIn = level < ZOR_MIXING_MAX_CHANNELS ? level : ZOR_MIXING_MAX_CHANNELS;

  // The whole matrix is cleared, as the loop below fills only nIn rows and nCh columns and a
  // larger earlier layout would show through.
  clearMatrixBlock(c, ZOR_MIXING_MAX_CHANNELS, ZOR_MIXING_MAX_CHANNELS);
  std::memset(c.channelMapMask, 0, sizeof c.channelMapMask);
  bool failed = false;
  for (zorUInt32 n = 0; n < nIn; ++n) {
    zorUInt32 mask = 0;
    zorMixingGetMixMapMask(config, cfg, c.downmixLevelIndex, n, &mask);
    c.channelMapMask[n] = mask;
    // Codes are stored only for mapped outputs, so k advances on set mask bits alone: mask
    // 0b100110 takes codes 0, 1 and 2 for slots 1, 2 and 5.
    zorUInt32 k = 0;
    for (zorUInt32 o = 0; o < nCh; ++o) {
      if (!(mask & (1u << o))) {
        c.mixCoeff[n][o] = 0;
        continue;
      }
      zorUInt32 code = 0;
      zorMixingGetMixCoeff(config, n, k, &code);
      zorInt32 gain = 0;
      if (!gainOfCode(code, &gain)) {
        // The break ends only this channel's row. The remaining channels are still processed, and
        // the call fails after the loop, before the fold-down.
        failed = true;
        break;
      }
      c.mixCoeff[n][o] = gain;
      ++k;
    }
  }
  if (failed) return zorFalse;
  c.coeffsValid = 1;

  foldDown(c, nCh);

  // The snapshot taken at the top carries the layout of the previous call, so a difference here
  // means the layout changed with this one.
  if (c.prevValid == 1 && c.prevMixOutSpeakerMask != c.mixOutSpeakerMask) dropSnapshot(c);
  return zorTrue;
}

}  // extern "C"
