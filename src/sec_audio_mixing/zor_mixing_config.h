/* The secondary-audio mixer's record: what the player tells the mixer about
 * the current primary and secondary streams before every mixing call, and
 * the mixer's own state between calls (coefficients, ramps, snapshots).
 * It lives inside the frame-player configuration record, which zeroes it
 * before zorMixingInitConfig gives it its defaults. */
#ifndef ZOR_MIXING_CONFIG_H
#define ZOR_MIXING_CONFIG_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct zorSubstreamAsset;

/* Positions the mixer works on (the run-time channel limit). */
#define ZOR_MIXING_MAX_CHANNELS 6
#define ZOR_MIXING_MAX_MIX_OUT_CONFIGS 4
#define ZOR_MIXING_NUM_DOWNMIX_LEVELS 3
#define ZOR_MIXING_PREV_COEFF_COLUMNS 8
#define ZOR_MIXING_NUM_SLOTS 29
#define ZOR_MIXING_ES_MATRIX_WORDS 90
/* 0.9 in Q30: the secondary's share of the ratio mix by default. */
#define ZOR_MIXING_DEFAULT_USER_MIX_RATIO 0x39999999

typedef struct zorMixingConfig {
  zorUInt32 oneToOneMode;
  zorUInt32 oneToOneMixingFlag;
  zorUInt32 mixOutConfigIndex; /* 0..3 */
  zorUInt32 primaryHasAltSurround;
  zorUInt32 primaryAltSurroundRearOnly;
  zorUInt32 secondaryHasAltSurround;
  zorUInt32 oneToOneChannelMapping;
  zorUInt32 primarySpeakerMask;
  zorUInt32 primaryActivityMask;
  zorUInt32 primaryAltActivityMask;
  zorUInt32 secondarySpeakerMask;
  zorUInt32 numMixOutConfigs; /* 0..4 */
  zorUInt32 mixOutActivityMask[ZOR_MIXING_MAX_MIX_OUT_CONFIGS];
  zorUInt32 mixOutSpeakerMask;
  zorUInt8 numMixOutChannels[ZOR_MIXING_MAX_MIX_OUT_CONFIGS];
  zorUInt32 coeffsValid;
  zorUInt32 mixMetadataPresent;
  zorUInt32 decodeInSecondary;
  zorUInt32 mixerDRCControlCode;  /* 0..3 */
  zorUInt32 embeddedDRCLimitCode; /* 0..7 */
  zorUInt32 customDRCCode;        /* 0..255 */
  zorUInt32 drcPercent;           /* 0..100 */
  zorUInt32 perChannelMainAudioScale;
  zorUInt32 mainAudioScaleCodes[ZOR_MIXING_MAX_MIX_OUT_CONFIGS][ZOR_MIXING_MAX_CHANNELS];
  zorInt32 mainAudioScale[ZOR_MIXING_MAX_CHANNELS]; /* Q15 */
  /* [secondary channel][mix-out position], Q15 */
  zorInt32 mixCoeff[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_MAX_CHANNELS];
  /* [primary channel][mix-out channel], Q15 */
  zorInt32 mixCoeffDownmix[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_MAX_CHANNELS];
  zorUInt32 primarySourceAMODE;
  zorUInt32 primaryDestinationAMODE;
  zorUInt32 primarySourceLFE;
  zorUInt32 framePosition; /* samples into the current frame */
  zorUInt32 numSecDecChannels;
  zorInt32 interpolationHistory[ZOR_MIXING_NUM_SLOTS];
  zorUInt32 embeddedSixChannel;
  zorUInt32 embeddedStereo;
  zorUInt32 primarySubSubFrameIndex;
  zorUInt32 downmixLevelIndex; /* 0..2 */
  zorUInt32 totalDecodedChannels;
  zorUInt8 nuPostMixGainAdjCode;
  /* [configuration][downmix level][secondary channel] */
  zorUInt32 mixMapMasks[ZOR_MIXING_MAX_MIX_OUT_CONFIGS][ZOR_MIXING_NUM_DOWNMIX_LEVELS]
                       [ZOR_MIXING_MAX_CHANNELS];
  /* [configuration][downmix level][secondary channel][set bit of the map mask] */
  zorUInt8 mixCoeffCodes[ZOR_MIXING_MAX_MIX_OUT_CONFIGS][ZOR_MIXING_NUM_DOWNMIX_LEVELS]
                        [ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_MAX_CHANNELS];
  zorUInt32 channelMapMask[ZOR_MIXING_MAX_CHANNELS];
  zorUInt32 forcedSpeakerOut;
  zorInt32 postMixGain; /* Q20, 0x100000 = 1.0 */
  zorInt32 primaryLFEBoost; /* Q15 */
  zorUInt32 primaryLFEIntoFront;
  zorUInt32 primaryEmbeddedDownmix;
  zorUInt32 primaryEmbeddedDownmixType; /* 0..6 */
  /* [destination channel][source channel], Q15 */
  zorInt32 primaryEmbeddedDownmixCoeffs[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_MAX_CHANNELS];
  zorUInt32 numPrimaryEmbeddedDownmixCoeffs;
  zorUInt32 esDownmixMatrixPresent;
  zorInt32 secondaryGain;           /* Q15 */
  zorInt32 primaryDialNormAdjust;   /* Q8 dB */
  zorInt32 secondaryDialNormAdjust; /* Q8 dB */
  zorInt32 primaryDRCdB;            /* Q8 dB */
  zorInt32 secondaryDRCdB;          /* Q8 dB */
  zorInt32 esDownmixScale;          /* Q15 */
  /* nine rows of ten words: row 0 the ES channels' masks from word 2, then
   * per destination its mask, its scale and the coefficient of each ES channel */
  zorInt32 esDownmixMatrix[ZOR_MIXING_ES_MATRIX_WORDS];
  zorInt32 primaryStereoDownmixScale; /* Q15 */
  zorUInt32 mixCoeffDownmixColumns;
  zorUInt32 prevMixOutSpeakerMask;
  zorInt32 prevMixCoeff[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_PREV_COEFF_COLUMNS];
  zorInt32 prevPostMixGain; /* Q20 */
  zorUInt32 prevValid;
  zorUInt32 prevStored;
  zorInt32 prevMainAudioScale[ZOR_MIXING_MAX_CHANNELS];
  zorInt32 prevSecondaryGain;
  zorUInt32 prevSecondaryGainValid;
  void *primaryDecoderState;   /* the caller's own use */
  void *secondaryDecoderState; /* the caller's own use */
  const struct zorSubstreamAsset *mixingAsset;
  zorUInt32 limitOutput; /* only ever set; cleared when the record is zeroed */
  zorUInt32 solo;        /* 0 none, 1 primary only, 2 secondary only */
  zorUInt32 hdDvdMixing;
  zorInt32 userMixRatio; /* Q30 */
  zorUInt32 inverseMainAudioScale[ZOR_MIXING_MAX_MIX_OUT_CONFIGS][ZOR_MIXING_MAX_CHANNELS];
} zorMixingConfig;

/* Defaults on a zeroed record: one-to-one mode off, no solo, user mix ratio
 * 0.9. Every other field is left as it is. */
void zorMixingInitConfig(zorMixingConfig *config);
/* 1; a null record is only reported. */
zorInt32 zorMixingValidateConfig(const zorMixingConfig *config);

ZOR_EXTERN_C_END

#endif
