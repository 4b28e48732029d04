/* Secondary-audio mixer: the choice of the mix-out configuration that fits
 * the current primary and secondary layouts, and the mask conversions the
 * mixer works with. Internal functions return 1 on success, 0 on failure. */
#ifndef ZOR_SEC_AUDIO_MIXING_H
#define ZOR_SEC_AUDIO_MIXING_H

#include "common/zor_pcm_descriptor.h"
#include "downmixer/zor_dialnorm.h"
#include "downmixer/zor_drc.h"
#include "downmixer/zor_level_sources.h"
#include "sec_audio_mixing/zor_mixing_config.h"

ZOR_EXTERN_C_BEGIN

/* Activity-mask bits the selections treat specially. */
#define ZOR_MIXING_ACT_LS_RS 0x4u
#define ZOR_MIXING_ACT_REAR_PAIR 0x40u
#define ZOR_MIXING_ACT_SIDE_PAIR 0x800u

/* Speaker mask to activity mask: a pair's bit for either speaker of it. */
void zorMixingConvertChMaskToSpkrActChMask(zorUInt32 speakerMask, zorUInt32 *activityMask);
/* Activity mask to speaker mask: both speakers of every active pair. */
void zorMixingConvertSpkrActChMaskToChMask(zorUInt32 activityMask, zorUInt32 *speakerMask);

/* Sets primaryActivityMask and primaryAltActivityMask from the primary's
 * speaker mask and alternate-surround flag. */
void zorMixingSetPrimaryViews(zorMixingConfig *config);

/* Chooses the mix-out configuration by the one-to-one rules (exact, subset,
 * superset, fallback, overlap); 1 with mixOutConfigIndex set, 0 for none.
 * Configurations of more than ZOR_MIXING_MAX_CHANNELS channels never win. */
zorInt32 zorMixingFindOneToOneMixConfig(zorMixingConfig *config);
/* Chooses by exact layout with a matching downmix level (which sets
 * downmixLevelIndex), else by AMODE (larger, then smaller); 1 or 0. */
zorInt32 zorMixingFindNonOneToOneMixConfig(zorMixingConfig *config);

/* Mixing stages. Both descriptors carry the same block; the primary's
 * channels are rewritten in place, the secondary's only read (except by the
 * secondary gain, which scales them). */

/* 1 and the slot of a speaker among C..Rss that the mask has; else 0 with
 * the slot untouched. */
zorInt32 zorMixingGetAudioBufferIdxByChMask(zorUInt32 speakerBit, zorUInt32 *slot,
                                            zorUInt32 speakerMask);
/* 1 and the first position whose primary slot is none (~0u); else 0. */
zorInt32 zorMixingGetFirstEmptyBufferIdx(const zorUInt32 primarySlot[ZOR_MIXING_MAX_CHANNELS],
                                         zorUInt32 *index);
/* Average main-audio scale of the chosen configuration and its previous
 * value (32768 both without valid coefficients). */
void zorMixingGetAvgScaleCoeff(const zorMixingConfig *config, zorInt32 *current,
                               zorInt32 *previous);
/* Each side's side and rear scales become their mean. */
void zorMixingAverageSurroundScales(zorMixingConfig *config);
/* One secondary channel per mix-out position, without metadata. 1, or 0
 * when the build fails or the limiter type is unknown. */
zorInt32 zorMixingMixOneToOnePrimaryAndSecondary(zorMixingConfig *config, zorInt32 limiterType,
                                                 zorPCMDescriptor *primary,
                                                 const zorPCMDescriptor *secondary);
/* Every secondary channel into every position by the metadata's matrix,
 * then the post-mix gain. 1 or 0 likewise. */
zorInt32 zorMixingMixNonOneToOnePrimaryAndSecondary(zorMixingConfig *config, zorInt32 limiterType,
                                                    zorPCMDescriptor *primary,
                                                    const zorPCMDescriptor *secondary);
void zorMixingPostMixGainAdjustPrmAndSecMix(zorMixingConfig *config, zorPCMDescriptor *primary);
/* The metadata mixer, else the one-to-one mixer in one-to-one mode, else
 * nothing (1 only with multiple-asset decoding). */
zorInt32 zorMixingMixPrimaryAndSecondary(zorMixingConfig *config, zorInt32 limiterType,
                                         zorPCMDescriptor *primary,
                                         const zorPCMDescriptor *secondary,
                                         zorUInt32 multipleAssetDecode);

/* Level controls of the mix. */
#define NUM_ELEMENTS_IN_ZOR_nScaleDRCTbl 8
extern const zorInt32 ZOR_nScaleDRCTbl[NUM_ELEMENTS_IN_ZOR_nScaleDRCTbl];
/* DRC on the primary, the secondary or both as the metadata's mixer DRC code
 * asks. Always 1. */
zorInt32 zorMixingDRCControl(zorMixingConfig *config, zorDRC *drc, zorPCMDescriptor *primary,
                             zorPCMDescriptor *secondary);
/* Secondary gain from the primary's ES downmix scale against its dial-norm
 * (`primary`: what the primary's dial-norm is read from). Always 1. */
zorInt32 zorMixingGetSecondaryGainControl(const zorLevelSources *primary, zorMixingConfig *config);
zorInt32 zorMixingGetESDownMixScaleCoeff(const zorMixingConfig *config, zorInt32 *gain);
/* Ramps every secondary channel to secondaryGain. */
void zorMixingScaleSecAudio(zorMixingConfig *config, const zorPCMDescriptor *primary,
                            zorPCMDescriptor *secondary);
zorInt32 zorMixingScaleSecondaryAudio(zorMixingConfig *config, const zorLevelSources *primarySources,
                                      const zorPCMDescriptor *primary, zorPCMDescriptor *secondary);
/* The dial-norm amounts on each stream with its own ramp. Always 1. */
zorInt32 zorMixingDialNormControl(zorMixingConfig *config, zorDialNorm *dialNorm,
                                  zorPCMDescriptor *primary, zorPCMDescriptor *secondary);

/* 96-to-192 kHz interpolation into the mixer's own buffers (the decoders'
 * hold one 512-sample block). */
#define ZOR_MIXING_INTERPOLATION_SAMPLES 1024
#define ZOR_MIXING_MAX_INTERPOLATED_INPUT (ZOR_MIXING_INTERPOLATION_SAMPLES / 2)
typedef struct zorMixingInterpolation {
  zorInt32 buffer[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_INTERPOLATION_SAMPLES];
  zorPCMDescriptor output;
} zorMixingInterpolation;
/* Doubles the rate of the secondary's first six channels into `work`;
 * *mixInput is then &work->output (or the secondary itself when its mask is
 * empty). 1, or 0 (nothing written, the block is not to be mixed) for a
 * block above 512 samples. */
zorInt32 zorMixingInterpolate96to192(zorMixingConfig *config, const zorPCMDescriptor *secondary,
                                     zorMixingInterpolation *work,
                                     const zorPCMDescriptor **mixInput);
/* Ratio mix without metadata (HD DVD mixing mode). Always 1. */
zorInt32 zorMixingMixPrimaryAndSecondaryWithNoMixingCoeff(zorMixingConfig *config,
                                                          zorPCMDescriptor *primary,
                                                          const zorPCMDescriptor *secondary);
void zorMixingHDDVDMapAltSurroundChannels(const zorMixingConfig *config,
                                          const zorPCMDescriptor *primary,
                                          zorPCMDescriptor *secondaryCopy);
void zorMixGetUserMixRatios(const zorMixingConfig *config, zorInt32 *primaryRatio,
                            zorInt32 *secondaryRatio);
void zorMixingPerformPrimarySecondaryMixWithNoMixingCoeff(zorMixingConfig *config,
                                                          zorPCMDescriptor *primary,
                                                          const zorPCMDescriptor *secondaryCopy);

ZOR_EXTERN_C_END

#endif
