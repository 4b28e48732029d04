/* Secondary-audio mixer: the choice of the mix-out configuration that fits
 * the current primary and secondary layouts, and the mask conversions the
 * mixer works with. Internal functions return 1 on success, 0 on failure. */
#ifndef ZOR_SEC_AUDIO_MIXING_H
#define ZOR_SEC_AUDIO_MIXING_H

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

ZOR_EXTERN_C_END

#endif
