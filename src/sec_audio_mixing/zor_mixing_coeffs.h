/* The mixer's coefficients: main-audio scales of the primary, the matrix
 * from secondary channels to mix-out positions and the post-mix gain, built
 * from the asset's mixing metadata (or a diagonal without metadata), with a
 * snapshot of the previous frame's values as the start of the ramps; and the
 * fold-downs that make the matrix address the primary's own layout when the
 * mix-out layout is larger. Internal functions return 1 or 0. */
#ifndef ZOR_MIXING_COEFFS_H
#define ZOR_MIXING_COEFFS_H

#include "sec_audio_mixing/zor_mixing_config.h"

ZOR_EXTERN_C_BEGIN

/* Q15 */
#define ZOR_MIXING_UNITY 32768
/* Q20 post-mix unity, and its code */
#define ZOR_MIXING_POST_MIX_UNITY 0x100000
#define ZOR_MIXING_POST_MIX_UNITY_CODE 30
#define ZOR_MIXING_POST_MIX_MAX_CODE 60
/* LFE flag value of a layout with an LFE. */
#define ZOR_MIXING_LFE_PRESENT 2

/* The build: snapshot, mix-out layout, scales, post-mix gain, matrix of the
 * secondary's downmix level, then the fold-downs. 0 leaves the block
 * unmixed. */
zorInt32 zorMixingLookUpAssetMixCoefArray(zorMixingConfig *config);
/* Takes the previous-frame snapshot (scales and matrix only at the first
 * sub-sub-frame of a sub-frame). */
void zorMixingStorePrevFrameAssetMixCoefData(zorMixingConfig *config);
/* Q20 post-mix gain of nuPostMixGainAdjCode (1..60, 30 is unity); 0 without
 * metadata or for a code outside 1..60 (reported). */
zorInt32 zorMixingGetPostMixGainCoeff(const zorMixingConfig *config, zorInt32 *gain);
/* mainAudioScale of every position of the chosen configuration; 0 for a code
 * outside the gain table. */
zorInt32 zorMixingLookupMainAudioScale(zorMixingConfig *config);
zorInt32 zorMixingGetMainAudioScaleCode(const zorMixingConfig *config, zorUInt32 position,
                                        zorUInt32 *code);
/* 0 for an index outside the metadata arrays. */
zorInt32 zorMixingGetMixMapMask(const zorMixingConfig *config, zorUInt32 configIndex,
                                zorUInt32 level, zorUInt32 channel, zorUInt32 *mask);
zorInt32 zorMixingGetMixCoeff(const zorMixingConfig *config, zorUInt32 channel, zorUInt32 k,
                              zorUInt32 *code);
zorInt32 zorMixingSetMixCoeff(zorMixingConfig *config, zorUInt32 position, zorUInt32 channel,
                              zorInt32 value);
/* Diagonal matrices without metadata: the scaled one from the scale codes,
 * the unity one at 32768. */
zorInt32 zorMixingInitScaledOneToOneMixCoeffs(zorMixingConfig *config);
zorInt32 zorMixingInitUnityOneToOneMixCoeffs(zorMixingConfig *config);

/* Folds the channels beyond 5.1 into C, L, R, Ls, Rs when the primary has
 * fewer than six channels. */
void zorMixingESDownMixMixCoeff(zorMixingConfig *config, zorUInt32 primaryNumChannels);
/* With the default table (layout becomes 0x3F, six channels). */
void zorMixingRemapDefaultESMixCoeff(zorMixingConfig *config);
/* With the primary's ES downmix matrix (layout kept). */
void zorMixingRemapMatrixESMixCoeff(zorMixingConfig *config);
/* matrix[n][d]: the matrix column of speaker d of C, L, R, Ls, Rs, LFE (0
 * where the layout lacks it) among the first `numSlots` positions. */
void zorMixingInitRemapESMixCoeff(const zorMixingConfig *config,
                                  zorInt32 matrix[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_MAX_CHANNELS],
                                  zorUInt32 numSlots);
/* The two halves of the matrix fold: ES columns added into the
 * destinations (then cleared), and the destinations' scales. `positions`
 * holds the destinations' slots, then the ES channels' slots. */
void zorMixingESDownMixPrmESCoeffs(zorMixingConfig *config, const zorInt32 *positions,
                                   zorUInt32 numDestinations, zorUInt32 numES);
void zorMixingESDownMixScalePrmChMixCoeff(zorMixingConfig *config, const zorInt32 *positions,
                                          zorUInt32 numDestinations);
/* 1 when the speaker is in the mix-out layout and some secondary channel
 * reaches it with a positive coefficient. */
zorInt32 zorMixingIsChannelInMixOut(const zorMixingConfig *config, zorUInt32 speakerBit);
/* Prepares mixCoeffDownmix from the mix-out AMODE to the primary AMODE;
 * *needed is 1 when the matrix must be downmixed. LFE flags are 0 or 2. */
void zorMixingInitMixCoeffDwnMixCoeffs(zorMixingConfig *config, zorUInt32 primaryAmode,
                                       zorUInt32 *primaryLfe, zorUInt32 mixOutAmode,
                                       zorUInt32 mixOutLfe, zorUInt32 *needed);
/* Downmixes the matrix with mixCoeffDownmix; the layout becomes the
 * primary's. */
void zorMixingDMixAssetMixingCoeff(zorMixingConfig *config, zorUInt32 primaryAmode,
                                   zorUInt32 primaryLfe, zorUInt32 mixOutAmode,
                                   zorUInt32 mixOutLfe);
/* 1 and the number of mask bits below the lowest bit shared with
 * `speakerBit`; 0 (position = the mask's bit count, not a slot) for none. */
zorInt32 zorMixingGetMixOutIndexFromMixOutChMask(zorUInt32 speakerMask, zorUInt32 speakerBit,
                                                 zorUInt32 *position);
/* 1 when the layout's alternate surrounds that carry signal are the rear
 * pair only. */
zorInt32 zorMixingIsMixOutAltSrrdRearOnly(const zorMixingConfig *config);

ZOR_EXTERN_C_END

#ifdef __cplusplus
#include <array>

namespace zor::mixing {

/* Default matrices from a mix-out AMODE (source) to a primary AMODE
 * (destination), packed: rows of the destination's channels, each as long as
 * the source's channel count, for every pair a fold-down can ask for.
 * Destinations 1, 3 and 4 use destination 2's matrix. */
inline constexpr int kNumDefaultWords = 233;
extern const std::array<zorInt32, kNumDefaultWords> mixing_anTemp;
/* Q15 default coefficient into primary channel k from mix-out channel j; 0
 * for a pair or channel outside the table. */
zorInt32 defaultDownmixCoeff(zorUInt32 mixOutAmode, zorUInt32 primaryAmode, zorUInt32 k,
                             zorUInt32 j);
/* Speaker mask of an AMODE's channels (0 outside 0..9) and its channel
 * count. */
zorUInt32 amodeSpeakerMask(zorUInt32 amode);

}  // namespace zor::mixing
#endif

#endif
