/* The player's side of the 1.5 Mbit/s re-encoder: takes the post-processed
 * primary PCM block by block, widens it to 24 bits, routes the channels in
 * the encoder's order (a centre surround feeds both surround inputs at
 * -3 dB), fades it in, halves 176.4/192 kHz input, encodes every whole frame
 * and keeps the encoded frames in a two-entry queue for the S/PDIF output.
 * Instead of encoding it can pass the stream's own 512-sample core through,
 * one frame late. */
#ifndef ZOR_TRANSENCODER_ADAPTER_H
#define ZOR_TRANSENCODER_ADAPTER_H

#include "common/zor_pcm_descriptor.h"
#include "player/zor_fade_in.h"
#include "sec_audio_mixing/zor_decimator.h"
#include "transencoder/transenc1m5_internal.h"
#include "zor_transenc1m5.h"
#include "zor_types.h"

/* Input channel buffers and their length: 16 words in front for the
 * decimator's output, then room for one 2048-sample block at 192 kHz. */
#define ZOR_TRANSENC_INPUT_CHANNELS 6
#define ZOR_TRANSENC_INPUT_WORDS (16 + 2048)
#define ZOR_TRANSENC_LIBRARY_INPUTS 8
#define ZOR_TRANSENC_QUEUE_LENGTH 2
#define ZOR_TRANSENC_ENTRY_BYTES 2048
/* Samples per channel the input buffers hold before a frame must be encoded. */
#define ZOR_TRANSENC_MAX_ACCUMULATED 1024

/* Room for the library instance and its alignment. */
#define ZOR_TRANSENC_LIBRARY_BYTES (zortransenc::kTotalBytes + zortransenc::kAlignment)

ZOR_EXTERN_C_BEGIN

struct zorAssetSegments;
struct zorCADecoder;

typedef struct zorTransEncoderConfig {
  zorUInt32 enabled;        /* 1: trans-encoding on */
  zorUInt32 mode;           /* 0 or 1 */
  zorUInt32 fadeInDisabled; /* 1: the adapter's fade-in is off */
} zorTransEncoderConfig;

/* One queued frame. */
typedef struct zorTransEncoderFrame {
  zorUInt32 fsize;     /* frame bytes: 2032 encoded, FSIZE + 1 passed through */
  zorUInt32 byteCount; /* burst bytes this entry fills: 2048 */
  zorUInt16 data[ZOR_TRANSENC_ENTRY_BYTES / 2]; /* 16-bit words in stream order; zero after the frame */
  zorUInt32 valid;     /* 1 once the entry holds a frame */
} zorTransEncoderFrame;

typedef struct zorTransEncoderState {
  zorTransEncoderConfig *config;
  ZORTransEnc1m5Instance *encoder; /* null when there is none */
  alignas(16) zorUInt8 encoderMemory[ZOR_TRANSENC_LIBRARY_BYTES];
  ZORTransEnc1m5Config encoderConfig;
  /* Library inputs in its order, each at the start of its buffer. */
  zorInt32 *inputChannels[ZOR_TRANSENC_LIBRARY_INPUTS];
  /* The encoder reads from word 0; input to be halved is copied 16 words
   * further in, and the decimator writes its output 16 words before it. */
  zorInt32 inputBuffers[ZOR_TRANSENC_INPUT_CHANNELS][ZOR_TRANSENC_INPUT_WORDS];
  zorUInt32 accumulated; /* samples per channel not yet encoded, at the encoder's rate */
  zorPCMDescriptor pcm;  /* the current chunk; its pointers lie inside inputBuffers */
  zorUInt32 lfePresent;
  zorUInt32 mainChannels; /* library main inputs routed (Cs counts twice) */
  zorUInt32 sampleRate;   /* rate given to the library; the passed core's in pass-through */
  zorUInt32 decimate;     /* the input rate is above 96000 */
  zorDecimatorState decimator;
  zorUInt16 *encodedFrameBuffer; /* the library's frame output area */
  zorTransEncoderFrame queue[ZOR_TRANSENC_QUEUE_LENGTH];
  zorUInt32 queueCount;
  zorUInt32 encoderReady;
  zorUInt32 encoderMask; /* speaker mask the library was configured for */
  struct zorFadeIn fadeIn;
  /* Frames queued since the player last cleared this word (it does so at the
   * first sub-frame of every frame it re-blocks). */
  zorUInt32 framesQueued;
  /* An odd last input sample per channel that the decimator could not take
   * yet; it leads the next block. */
  zorUInt32 carryCount;
  zorInt32 carry[ZOR_TRANSENC_INPUT_CHANNELS];
  zorUInt32 carryMask; /* speaker mask of the carried samples */
} zorTransEncoderState;

/* enabled 0, mode 0. */
void zorTransEncoderInitConfig(zorTransEncoderConfig *config);
/* 1 when mode is 0 or 1, else 0. */
zorInt32 zorTransEncoderValidateConfig(const zorTransEncoderConfig *config);

/* Clears the adapter and lays the library instance out in it (the library is
 * configured on the first block). 1, or 0 for an invalid configuration or
 * when the library refuses its memory. */
zorInt32 zorInitialiseTransEncoder(zorTransEncoderState *state, zorTransEncoderConfig *config);
/* Releases the library instance. 1, or 0 when the library refuses. */
zorInt32 zorDeInitialiseTransEncoder(zorTransEncoderState *state);

/* Takes one block of post-processed PCM; encodes every whole frame it
 * completes and queues it. caDecoder (or null) gives the core ES flag. */
void zorPerformTransEncode(zorTransEncoderState *state, struct zorCADecoder *caDecoder,
                           const zorPCMDescriptor *block, zorUInt32 samplesPerStep);
/* Steps of zorPerformTransEncode. Copy: up to `limit` samples of the block
 * from sample `offset`, widened to 24 bits, into the buffers behind what is
 * accumulated; returns the samples taken. */
zorUInt32 zorTransEncoderCopyPCMAudioToInternalBuffers(zorTransEncoderState *state,
                                                       const zorPCMDescriptor *block,
                                                       zorUInt32 offset, zorUInt32 limit);
/* Routes the buffers of the slots in pcm to the library inputs; sets
 * mainChannels and lfePresent from what was routed. */
void zorTransEncoderMapInputChannels(zorTransEncoderState *state);
/* Configures the library for pcm's layout and rate. 1, or 0 when it cannot
 * be configured (more than five routed main inputs, a refused set-up). */
zorInt32 zorTransEncoderInitialiseRealTransEncoder(zorTransEncoderState *state, zorUInt32 esFlag);

zorUInt32 zorTransEncoderGetNumberOfEncodedFrames(const zorTransEncoderState *state);
/* 1 and entry `index` for index below the queue count, else 0 and null. */
zorInt32 zorTransEncoderGetEncodedFrame(zorTransEncoderState *state, zorUInt32 index,
                                        zorTransEncoderFrame **entryOut);
void zorTransEncoderClearNumberOfEncodedFrames(zorTransEncoderState *state);

/* Core pass-through: queues the frame staged by the previous call and
 * stages this frame's core (its FSIZE + 1 bytes). */
void zorTransEncoderRipDelayedCore(zorTransEncoderState *state,
                                   const struct zorAssetSegments *segments);

ZOR_EXTERN_C_END

#endif
