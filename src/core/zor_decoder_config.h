/* Settings of one CA decoder: what to decode and how to lay it out, with
 * their defaults and the checks the decoder runs before it starts. */
#ifndef ZOR_DECODER_CONFIG_H
#define ZOR_DECODER_CONFIG_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_DECODER_NUM_REPLACEMENT_PAIRS 3
#define ZOR_DECODER_MAX_SUBSTREAMS 4
#define ZOR_DECODER_MAX_AUDIO_PRESENTATIONS 8
#define ZOR_DECODER_MAX_OUTPUT_SPEAKERS 6

typedef struct zorDecoderReplacementPair {
  zorUInt8 groupIndex;    /* channel-set group 1..3 */
  zorUInt8 channelSetIndex;
} zorDecoderReplacementPair;

typedef struct zorDecoderConfig {
  zorUInt32 speakerOutMask; /* requested layout; 0 keeps the stream's own */
  zorUInt32 mode;           /* 0 lossy (core only), 1 lossless */
  zorInt32 substreamId;     /* negative selects automatically */
  zorInt32 audioPresentation; /* negative selects automatically */
  zorUInt32 coreInterpolationX2;
  zorUInt32 decodeOnlyCore;
  zorUInt32 decodeOnlyCoreSubstream;
  zorUInt32 decodeOnly96kFrom192k;
  zorUInt32 upSampleRate; /* 0, or an output rate in Hz */
  zorDecoderReplacementPair replacement[ZOR_DECODER_NUM_REPLACEMENT_PAIRS];
  zorInt32 soundFieldIndex; /* -1 for none */
  zorUInt32 defaultSpeakerRemapDisabled;
  zorUInt32 lfeDownmixedIntoFront;
  zorUInt32 downmixEnabled;
  zorUInt32 analogCompensation;
  zorUInt32 activatedAssetsFlag;
  zorUInt8 activatedAssetMasks[ZOR_DECODER_MAX_SUBSTREAMS]; /* one byte per substream */
  zorUInt32 max6ChannelMode;
  zorUInt32 force24BitLfeSynthesis;
} zorDecoderConfig;

/* Writes the defaults (speaker-out 0, mode 1, substream id -1, presentation
 * -1, sound field -1, downmix enabled) and leaves every other field. */
void zorDecoderInitConfig(zorDecoderConfig *config);
/* 1 when valid. Speaker-out mask, mode, substream id and presentation are
 * checked (0 on the first bad one); the sound-field index and up-sample
 * rate are repaired; bad replacement pairs are zeroed and give 0. */
zorInt32 zorDecoderValidateConfig(zorDecoderConfig *config);
/* 1 for 16 or 24 bits. */
zorInt32 ValidateBitDepth(zorInt32 bits);

ZOR_EXTERN_C_END

#endif
