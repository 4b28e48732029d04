/* Adapter between the player and the LBR decoder library: one state per
 * decoded stream, placed in that stream's shared area by the frame player.
 *
 * The adapter reads the asset's small LBR header, creates or retunes the
 * library instance held inside its own state, copies the frame out of the
 * substream, decodes one sixteenth of the frame per player call into 32-bit
 * channel buffers described by a zorPCMDescriptor, and runs the downmix the
 * player asked for, with the coefficients the stream's ancillary data may
 * carry.
 *
 * In block mode the shared area is also the CA decoder's scratch, so the
 * state is trusted only while its check word is intact and its instance
 * pointer lies inside its own storage; anything else is an uninitialised
 * state. Internal functions return 1 on success and 0 on failure. */
#ifndef ZOR_LBR_DECODER_API_H
#define ZOR_LBR_DECODER_API_H

#include "common/zor_bitstream.h"
#include "common/zor_pcm_descriptor.h"
#include "common/zor_substream_asset.h"
#include "core/zor_decoder_config.h"
#include "downmixer/zor_downmixer.h"
#include "lbr/lbr_decoder.h"
#include "zor_lbr_decoder.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_LBR_MAX_CHANNELS 6
#define ZOR_LBR_MAX_CHANNELS_RUNTIME 6
#define ZOR_LBR_SAMPLES_PER_CHANNEL 1024
#define ZOR_LBR_UNITS_PER_FRAME 16
/* Frame and ancillary buffers, each followed by zeroed padding. */
#define ZOR_LBR_FRAME_BUFFER_BYTES 8917
#define ZOR_LBR_BUFFER_PADDING_BYTES 8
#define ZOR_LBR_STAGING_BYTES 4096
#define ZOR_LBR_ANCILLARY_WORDS ((ZOR_LBR_FRAME_BUFFER_BYTES + 3) / 4 + 2)
#define ZOR_LBR_MAX_COEFFICIENTS 32
#define ZOR_LBR_INSTANCE_ALIGN 32
/* The value of checkWord while the state is initialised. */
#define ZOR_LBR_STATE_CHECK_WORD 0x4C425231u
#define ZOR_LBR_HEADER_SYNC 0x0A801921u

struct zorFadeIn;

typedef struct zorLBRDecoderState {
  LBRDEC_Decoder *decoder; /* inside decoderStorage, aligned as the library asks */
  zorUInt32 decoderPlaced;
  zorUInt32 checkWord;     /* ZOR_LBR_STATE_CHECK_WORD while decoderPlaced */
  const zorDecoderConfig *downmixSettings;

  /* The header as read; cleared before every header read. */
  zorUInt32 sync;
  zorUInt8 formatCode;
  zorUInt8 rateCode;
  zorUInt16 activityMaskLE;
  zorUInt16 versionLE;
  zorUInt8 headerFlags;
  zorUInt8 bitRateHigh;
  zorUInt16 bitRateLow;
  zorUInt16 nominalBitRateLow;

  LBRDEC_InitParams initParams;
  LBR_Buffer frame;
  LBR_Buffer ancillary;
  LBR_Buffer outputs[ZOR_LBR_MAX_CHANNELS];
  zorUInt16 version;
  zorUInt32 speakerActivityMask;
  zorUInt32 sampleRate;
  zorUInt16 sampleWidth;
  zorUInt32 bitRate;
  zorUInt32 nominalBitRate;
  zorUInt32 streamFlags;
  zorUInt32 decoderFlags;
  zorUInt16 channelCount;
  zorUInt16 outputChannelCount;
  zorUInt32 targetSampleRate;
  zorUInt32 oneToOneMapping;
  zorUInt32 useEmbeddedStereoDownmix;
  zorUInt32 isSecondary;

  /* The header as used at the last decoder creation. */
  struct {
    zorUInt16 version;
    zorUInt32 speakerActivityMask;
    zorUInt32 sampleRate;
    zorUInt16 sampleWidth;
    zorUInt32 bitRate;
    zorUInt32 nominalBitRate;
    zorUInt32 streamFlags;
    zorUInt32 decoderFlags;
    zorUInt16 channelCount;
    zorUInt32 targetSampleRate;
    zorUInt32 useEmbeddedStereoDownmix;
  } previous;
  zorUInt32 decoderCreated; /* the instance was initialised with the previous header */

  zorUInt32 samplesPerFrame;
  zorUInt32 samplesPerSubframe;
  zorUInt16 subframesPerFrame;
  zorUInt32 frameCount;
  zorUInt32 subframeCounter;
  zorUInt32 errorFreeFrameCount;
  zorUInt32 frameError;
  zorUInt32 anyFrameError;
  zorUInt32 outputSpeakerMask;
  zorUInt32 lbrSpeakerMask;
  zorUInt32 sourceAmode;
  zorUInt32 descriptorFlags;
  zorUInt32 lfePresent;
  zorUInt32 speakerOutMask;

  /* Downmix state. */
  zorDownmixerConfig downmixerSettings;
  zorDownmixer downmixer;
  zorInt32 *downmixChannels[ZOR_LBR_MAX_CHANNELS];
  zorUInt32 ancillaryParsed;
  zorBitstreamSegment ancillaryReader;
  zorInt32 coefficients[ZOR_LBR_MAX_COEFFICIENTS];
  zorUInt32 coefficientPresent[ZOR_LBR_MAX_COEFFICIENTS];
  zorUInt32 downmixRows;
  zorUInt8 downmixType;
  zorUInt32 coefficientCount;
  zorUInt32 primaryDownmixPresent;
  zorUInt32 ancillaryActivityMask;
  zorUInt32 accumulatedActivityMask;
  zorUInt16 activityChannelCount;
  zorUInt8 activityByte;

  zorUInt32 firstHeaderSeen;
  zorUInt32 lastBitRate;
  zorUInt32 frameBytesCopied; /* bytes of frameBuffer taken from the substream */
  zorUInt8 frameBuffer[ZOR_LBR_FRAME_BUFFER_BYTES + ZOR_LBR_BUFFER_PADDING_BYTES];
  zorUInt8 ancillaryBuffer[ZOR_LBR_FRAME_BUFFER_BYTES + ZOR_LBR_BUFFER_PADDING_BYTES];
  /* Word copy of the ancillary bytes the ancillary reader covers, padded. */
  zorUInt32 ancillaryWords[ZOR_LBR_ANCILLARY_WORDS];
  zorUInt8 pcmStaging[ZOR_LBR_MAX_CHANNELS][ZOR_LBR_STAGING_BYTES];
  zorInt32 samples[ZOR_LBR_MAX_CHANNELS][ZOR_LBR_SAMPLES_PER_CHANNEL];
  /* The second buffer set: the destination when the player's combined
   * downmix widens the layout. */
  zorInt32 wideSamples[ZOR_LBR_MAX_CHANNELS][ZOR_LBR_SAMPLES_PER_CHANNEL];
  zorInt32 *writeCursor[ZOR_LBR_MAX_CHANNELS];
  zorInt32 *samplePointer[ZOR_LBR_MAX_CHANNELS];
  zorPCMDescriptor pcmDescriptor;

  /* Room for the library instance and its alignment. */
  zorUInt8 decoderStorage[sizeof(LBRDEC_Decoder) + ZOR_LBR_INSTANCE_ALIGN];
} zorLBRDecoderState;

/* Called by the player. */

/* Initialises the state on the first call after a de-initialisation (or when
 * the check word says it was overwritten), reads the asset's LBR header,
 * creates or retunes the decoder and copies the frame. 1 with
 * *subframeCount = 16 when a frame is ready to decode, else 0.
 * configuredMask is the reference layout (0 for the primary stream, the
 * primary output's mask for the secondary); *fadeInReset is the stream's
 * restart flag, set once the fade-in was reset for a new decoder. */
zorUInt32 zorLBRFrameParser(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings,
                            zorBitstreamSegment *segment, const zorSubstreamAsset *asset,
                            zorUInt32 speakerOutMask, zorUInt32 configuredMask, zorUInt32 *subframeCount,
                            zorUInt32 targetSampleRate, struct zorFadeIn *fadeIn, zorUInt32 *fadeInReset);
/* Decodes the next sixteenth of the frame. 1, or 0 with frameError set. */
zorInt32 zorLBRDecoderDecodeSubSubFrame(zorLBRDecoderState *state, zorUInt32 resetPointers);
void zorLBRDecoderSetupActiveOutput(zorLBRDecoderState *state, zorPCMDescriptor **descriptor);
/* Ends the decoder instance; the next frame parse initialises the state
 * again. The library's result, 0 when there was nothing to end. */
zorInt32 zorLBRDecoderDeinitialize(zorLBRDecoderState *state);
/* Forgets whatever the area holds without touching the library instance
 * through it (its pointers may have been overwritten). */
void zorLBRDecoderForgetState(zorLBRDecoderState *state);

/* Downmix set-up and queries. */
void zorLBRDecoderInitDownmixer(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings);
/* 1 with the embedded primary downmix (rows of six Q15 words), else 0 with
 * *type = 0 and nothing else written. */
zorUInt32 zorLBRDecoderGetPrmDownMixCoeffTable(zorLBRDecoderState *state, zorUInt32 *amode, zorUInt32 *type,
                                               zorInt32 *matrix);
/* 1 with the ES matrix (nine rows of ten words, cleared by the caller)
 * built from the activity byte and the embedded levels, else 0. */
zorUInt32 zorLBRDecoderGetESDownMixCoeffTable(zorLBRDecoderState *state, zorInt32 *matrix);

/* Internal, exported like every function of the library. */
zorUInt32 zorLBRDecoderInitialize(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings);
zorInt32 zorLBRDecoderDecodeHeader(zorLBRDecoderState *state, zorBitstreamSegment *segment,
                                   const zorSubstreamAsset *asset, zorUInt32 targetSampleRate,
                                   zorUInt32 speakerOutMask, zorUInt32 configuredMask, struct zorFadeIn *fadeIn,
                                   zorUInt32 *fadeInReset);
zorInt32 zorLBRDecoderAllocateAndInitialiseRealLBRDecoder(zorLBRDecoderState *state);
zorUInt32 zorLBRDecoderCheckForReinit(zorLBRDecoderState *state, zorBitstreamSegment *segment);
zorUInt32 zorLBRDecoderPrepareEncodedFrame(zorLBRDecoderState *state, zorBitstreamSegment *segment);
void zorLBRDecoderPrepareDecodedAudioData(zorLBRDecoderState *state, zorUInt32 perSubframe,
                                          zorUInt32 resetPointers);
void zorLBRDecoderPrepareDecodedAudioDataCore(zorInt32 *destination, const zorUInt8 *source,
                                              zorUInt32 bytesPerSample, zorUInt32 count);
void zorLBRDecoderMapChannels(zorLBRDecoderState *state);
zorUInt32 zorLBRDecoderGetSampleRate(const zorLBRDecoderState *state);
void zorLBRDecoderConvertSpeakerMaskToLBRSpeakerMask(zorUInt32 mask, zorUInt32 *lbrMask);
void zorLBRDecoderConvertLBRSpeakerMaskToSpeakerMask(zorUInt32 lbrMask, zorUInt32 *mask);
zorUInt32 zorLBRDecoderGetChannelIndexInMask(zorUInt32 bit, zorUInt32 mask, zorUInt32 *index);
zorUInt32 zorLBRDecoderGetNthSpeakerInMask(zorUInt32 n, zorUInt32 mask, zorUInt32 *bit);
/* Decodes a whole frame in one call (frames of at most 1024 samples). */
zorUInt32 zorLBRDecoderDecodeFrame(zorLBRDecoderState *state);

/* 1 when the state is initialised and its marks are intact. */
zorUInt32 zorLBRDecoderIsPlaced(zorLBRDecoderState *state);
/* InitDownmixer without the trust test, for the state being initialised. */
void zorLBRDecoderSetUpDownmixer(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings);
void zorLBRDecoderParseAncillaryMetadata(zorLBRDecoderState *state);
void zorLBRDecoderSetDownmixCoeffCount(zorLBRDecoderState *state);
zorUInt32 zorLBRDecoderGetDynamicDownmixCoeffByIndex(const zorLBRDecoderState *state, zorUInt32 index);
void zorLBRDecoderApplyEmbeddedDownmixCoeffs(zorLBRDecoderState *state);
void zorLBRDecoderControlDownmixing(zorLBRDecoderState *state, zorUInt32 sampleCount, zorUInt32 frameLength);
zorUInt32 zorLBRDecoderNeedToUseEmbededdedStereoDownmix(const zorLBRDecoderState *state,
                                                        zorUInt32 speakerOutMask, zorUInt32 configuredMask);
void zorLBRDecoderDeriveAMODEFromChMask(zorUInt32 mask, zorUInt32 *amode);
zorUInt32 zorLBRDecoderHasOnlyAltSurrounds(zorUInt32 mask);

extern const zorUInt32 ZOR_LBR_SPEAKER_MASK_TO_SPEAKER_MASK_CONVERT_TABLE[25];
extern const zorUInt32 ZOR_SPEAKER_MASK_TO_LBR_SPEAKER_MASK_CONVERT_TABLE[25];
extern const zorUInt32 AMODE_FROM_DOWNMIX_TYPE[7];

ZOR_EXTERN_C_END

#endif
