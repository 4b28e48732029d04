/* The player context inside every frame player: the per-stream decoder
 * state of the primary and the secondary stream, every output stage, and
 * the lifecycle (initialise, de-initialise, flush) around them.
 *
 * The five memory pointers (both CA decoders, both shared areas, the
 * trans-encoder memory) are set by the frame player when it is created and
 * survive every flush and re-initialisation. */
#ifndef ZOR_PLAYER_H
#define ZOR_PLAYER_H

#include "common/zor_bitstream.h"
#include "common/zor_runtime_channels.h"
#include "common/zor_pcm_descriptor.h"
#include "core/zor_ca_decoder.h"
#include "downmixer/zor_dialnorm.h"
#include "downmixer/zor_downmixer.h"
#include "downmixer/zor_drc.h"
#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "player/zor_data_block_processor.h"
#include "player/zor_es_downmixer.h"
#include "player/zor_fade_in.h"
#include "player/zor_frame_player_config.h"
#include "player/zor_presentation.h"
#include "player/zor_segmenter.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"
#include "spdif_output/zor_spdif_output.h"
#include "transencoder/zor_transencoder_adapter.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_PLAYER_INITIALISED_MAGIC_NUMBER 0x7F2B6C1Du

/* Decoder types of a stream. */
#define ZOR_PLAYER_DECODER_NONE 0u
#define ZOR_PLAYER_DECODER_CA 1u
#define ZOR_PLAYER_DECODER_LBR 2u

#define ZOR_PLAYER_BUFFER_SAMPLES 512
#define ZOR_PLAYER_AD_PAN_MATRIX_WORDS 16

/* Decoder state of one stream. */
typedef struct zorPlayerStreamState {
  zorUInt32 restart;    /* 1 until the first whole frame after (re)start decoded */
  zorUInt32 firstFrame; /* 1 until the first sub-frame passed the output stages */
  zorPCMDescriptor *output; /* of the last decoded sub-frame */
  zorUInt32 decoderType;    /* ZOR_PLAYER_DECODER_* */
  zorCADecoderInstance *caDecoder;
  zorLBRDecoderState *sharedArea; /* the stream's shared area, as LBR state */
  zorPreviousFrame previousFrame;
} zorPlayerStreamState;

/* Secondary stream control. */
typedef struct zorPlayerSecondaryControl {
  zorAssetSegments *currentAsset;
  zorUInt32 newFrame;      /* a frame was handed in and not yet consumed */
  zorUInt32 readyForFrame; /* the stream can take a new frame */
  zorUInt32 parsed;
  zorUInt32 active;
  zorUInt32 outputThisSubFrame;
  zorUInt32 subSubFrameCount;
  zorUInt32 subFramesPerFrame;
} zorPlayerSecondaryControl;

typedef struct zorPlayer {
  zorPCMDescriptor extraDownmixOutputA;
  struct zorFadeIn extraDownmixOutputAFadeIn;
  zorPCMDescriptor extraDownmixOutputB;
  struct zorFadeIn extraDownmixOutputBFadeIn;
  ZORDecFramePlayerConfig *config;
  zorBitstreamSegment *currentFrame;
  zorSegmentedFrame primarySegmenter;
  /* Primary stream control. */
  zorAssetSegments *currentAsset;
  zorUInt32 subFrameIndex;
  zorUInt32 subFramesPerFrame;
  zorUInt32 samplesPerSubFrame;
  zorPlayerStreamState primary;
  zorPlayerStreamState *streamStates[2]; /* primary, secondary */
  struct zorFadeIn primaryFadeIn;
  zorBitstreamSegment *secondaryFrame;
  zorSegmentedFrame secondarySegmenter;
  zorPlayerSecondaryControl secondaryControl;
  zorPlayerStreamState secondary;
  struct zorFadeIn secondaryFadeIn;
  zorDownmixer downmixer1;
  zorDownmixer downmixer2;
  zorInt32 workingBuffers[ZOR_MAX_CHANNELS_RUNTIME][ZOR_PLAYER_BUFFER_SAMPLES];
  zorInt32 *workingBufferPointers[ZOR_MAX_CHANNELS_RUNTIME];
  /* Extra downmix output A's work area and output B's buffers, which the
   * caller reads behind the two descriptors. */
  zorESDownmixerWorkArea outputAWorkArea;
  zorInt32 outputBBuffers[ZOR_MAX_CHANNELS_RUNTIME][ZOR_PLAYER_BUFFER_SAMPLES];
  zorESDownmixer esDownmixer;
  zorUInt32 pcmModified;
  zorDialNorm dialNorm;
  zorDRC drc;
  zorDataBlockProcessor dataBlockProcessor;
  zorTransEncoderState *transEncoder;
  zorSPDIFController spdifController;
  zorInt32 spdifBuffers[2][ZOR_SPDIF_BUFFER_WORDS];
  zorInt32 *spdifBufferPointers[2];
  zorUInt32 maxSampleRate;
  zorUInt32 playerInitialisedMagicNumber;
  zorUInt32 reinitRequired;
  zorUInt32 audioDescriptionPanMatrices[2][ZOR_PLAYER_AD_PAN_MATRIX_WORDS];
  zorPresentationState presentation;
  /* What dial-norm and DRC read of the primary frame, refreshed per
   * sub-frame by the driver. */
  zorCoreLevelInfo primaryCoreLevels;
  zorLevelSources primaryLevelSources;
  /* A 96 kHz secondary doubled for a 192 kHz primary. */
  zorMixingInterpolation secondaryInterpolation;
} zorPlayer;

/* 1, or the first failing step's result (0). A player already initialised
 * is refused (0) with its context untouched. */
zorInt32 zorInitialisePlayer(zorPlayer *player, ZORDecFramePlayerConfig *config);
/* The trans-encoder adapter's de-initialisation result. */
zorInt32 zorDeinitialisePlayer(zorPlayer *player);
/* Zeroes the context and the decoder memory behind it, keeping the five
 * memory pointers. 1. */
zorInt32 zorPlayer_Flush(zorPlayer *player);
/* Derives the mix settings of the configuration record. */
void zorPlayerUpdateMixSettings(ZORDecFramePlayerConfig *config);
zorInt32 zorPlayerHasBeenInitialised(const zorPlayer *player);
/* Clears the magic number, the sub-frame index and the primary restart
 * flag, initialises, and on success clears reinitRequired. */
zorInt32 zorReinitialisePlayer(zorPlayer *player, ZORDecFramePlayerConfig *config);
/* The secondary stream ready for a new frame, with nothing in flight and
 * no previous frame recorded. */
void zorPlayerResetSecondaryControl(zorPlayer *player);
/* Hands in a secondary frame. 1. */
zorInt32 zorSetSecondaryFrame(zorPlayer *player, zorBitstreamSegment *frame);
/* Zeroes the working channel buffers (the first of them given). */
void zorClearChannelBuffers(zorInt32 *firstBuffer);

/* Bytes of one stream's shared area and of the trans-encoder memory, from
 * this build's layout. */
zorUInt32 zorPlayerLBRStateBytes(void);
zorUInt32 zorPlayerTransEncoderBytes(void);

ZOR_EXTERN_C_END

#endif
