/* The frame player's configuration record, which the Config_* setters fill
 * and every player initialisation reads, and the speaker-out mask helpers of
 * the configuration interface. */
#ifndef ZOR_FRAME_PLAYER_CONFIG_H
#define ZOR_FRAME_PLAYER_CONFIG_H

#include "core/zor_decoder_config.h"
#include "downmixer/zor_dialnorm.h"
#include "downmixer/zor_downmixer.h"
#include "downmixer/zor_drc.h"
#include "math/zor_smooth.h"
#include "common/zor_pcm_descriptor.h"
#include "sec_audio_mixing/zor_mixing_config.h"
#include "transencoder/zor_transencoder_adapter.h"
#include "zor_frame_player.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* A caller-set gain: dB in Q8, a word the output stages keep, and its ramp. */
typedef struct zorPlayerGainRecord {
  zorInt32 gainDb;
  zorInt32 outputGain;
  zorGainRamp ramp;
} zorPlayerGainRecord;

/* The nine gain records, in this order. */
enum {
  ZOR_GAIN_AD_FADE = 0,
  ZOR_GAIN_AD_CENTRE,
  ZOR_GAIN_AD_FRONT,
  ZOR_GAIN_AD_SURROUND,
  ZOR_GAIN_SECONDARY_USER,
  ZOR_GAIN_CLEAN_AUDIO_CENTRE,
  ZOR_GAIN_CLEAN_AUDIO_FRONT,
  ZOR_GAIN_CLEAN_AUDIO_SURROUND,
  ZOR_GAIN_CLEAN_AUDIO_USER,
  ZOR_NUM_GAIN_RECORDS
};

typedef struct zorAudioDescriptionSettings {
  zorUInt32 enabled;
  zorUInt32 panEnabled;
  zorUInt32 panValue; /* low byte */
  zorUInt32 panPresent; /* a new pan value waits to be applied */
} zorAudioDescriptionSettings;

typedef struct ZORDecFramePlayerConfig {
  zorUInt32 speakerOutRequest; /* compact convention */
  zorDecoderConfig primaryDecoderConfig;
  zorDecoderConfig secondaryDecoderConfig;
  zorMixingConfig mixingConfig;
  zorDownmixerConfig downmixerConfig1;
  zorDownmixerConfig downmixerConfig2;
  zorUInt32 verifyMode;
  zorUInt32 mixOutDownmixActive;
  zorUInt32 playerDecOut; /* 0..2 */
  zorUInt32 secondaryAudioEnabled;
  zorUInt32 secondaryDecodeEnabled;
  zorUInt32 primaryDecodeOnly;
  zorUInt32 mixOutMode; /* 0..2 */
  zorUInt32 secondaryMixingEnabled;
  zorUInt32 limitSecondaryDecodeToStereo;
  zorUInt32 spdifOutput;
  zorUInt32 corePassThroughAllowed;
  zorUInt32 mixerPeakLimiter; /* 0..2 */
  zorUInt16 outputBitWidth;
  zorUInt32 forceMonoOutput;
  zorUInt32 autoFadeInStart;
  zorUInt32 disableAllFadeIn;
  zorUInt32 extraDownmixOutputAEnabled;
  zorUInt32 extraDownmixOutputBEnabled;
  zorUInt32 extraDownmixOutputBSpeakerOut; /* full convention */
  zorAudioDescriptionSettings audioDescription;
  zorPlayerGainRecord gains[ZOR_NUM_GAIN_RECORDS];
  zorUInt32 multiAssetDecode;
  zorUInt32 max6ChannelMode;
  ZORDecFramePlayerPostProcessingCallback thirdPartyPostProcessingCallback;
  void *thirdPartyPostProcessingUserData;
  zorDialNormConfig dialNormConfig;
  zorDRCConfig drcConfig;
  zorTransEncoderConfig transEncoderConfig;
} ZORDecFramePlayerConfig;

/* Defaults, after zeroing the whole record. Also enables every debug
 * priority. */
void zorPlayerInitConfig(ZORDecFramePlayerConfig *config);
/* Stores the compact mask converted in both speaker-out fields when it is
 * valid (1); a refused mask leaves the record as it was (0). */
zorInt32 zorPlayerConfigSetSpeakerOutMask(ZORDecFramePlayerConfig *config, zorUInt32 compactMask);
/* 1 when the compact mask names a supported layout (LFE optional), or is 0. */
zorInt32 checkValidSpkrOut(zorUInt32 compactMask);
/* Compact to full convention, in place. */
void convertSpkrOut(zorUInt32 *mask);
/* Gain code (low byte, signed) to Q8 dB: 0.6 dB steps, -128 gives -144 dB. */
zorInt32 zorPlayerGainCodeToDb(zorUInt32 code);
/* Fade code (low byte) to Q8 dB: -0.3 dB steps. */
zorInt32 zorPlayerFadeCodeToDb(zorUInt32 code);

ZOR_EXTERN_C_END

#endif
