/* 1.5 Mbit/s core trans-encoder: turns up to five main channels and an LFE
 * channel of 24-bit PCM into core frames of 2032 bytes per 512 coded samples.
 *
 * The library never logs; it reports through results only: 0 (or null) for
 * failure, 1 (or a pointer, or a positive count) for success. It allocates
 * nothing after ZORTransEnc1m5_Initialize: every buffer lies in the block the
 * caller hands it. One instance is used by one thread at a time; instances
 * share no state. */
#ifndef ZOR_TRANSENC1M5_H
#define ZOR_TRANSENC1M5_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Stream set-up, filled by the caller before ZORTransEnc1m5_Init. */
typedef struct ZORTransEnc1m5Config {
  zorInt32 channels;     /* main (non-LFE) channels, 1..5 */
  zorInt32 lfe;          /* 1: an LFE channel follows the main channels; 0: none */
  zorInt32 pcmBits;      /* source resolution 16, 20 or 24 (coded in the header only) */
  zorInt32 reinitialise; /* 0: an initialised instance keeps its set-up */
  zorInt32 sampleRate;   /* input rate: 44100, 48000, 88200 or 96000 Hz */
  zorInt32 es;           /* 1: the source carried extended surround */
} ZORTransEnc1m5Config;

typedef struct ZORTransEnc1m5Instance ZORTransEnc1m5Instance;

/* Bytes of one instance block; stores the block's required alignment (16)
 * in *alignmentOut when it is not null. */
zorUInt32 ZORTransEnc1m5_Sizeof(zorUInt32 *alignmentOut);

/* Lays an instance out in a caller block of ZORTransEnc1m5_Sizeof bytes,
 * aligned as reported. Returns the instance (the block's address), or null
 * for a null or misaligned block. The instance is not yet set up. */
ZORTransEnc1m5Instance *ZORTransEnc1m5_Initialize(void *memory);

/* Heap form of the above (three blocks); null when the heap refuses.
 * Release with ZORTransEnc1m5_Free. */
ZORTransEnc1m5Instance *ZORTransEnc1m5_Allocate(void);

/* Sets the encoder up for a stream and restarts every filter and predictor
 * history. Returns 1, or 0 for a null instance or configuration, a channel
 * count outside 1..5, an LFE flag other than 0 or 1, a resolution other than
 * 16, 20 or 24 bits, an input rate the frame header cannot code (only 44100,
 * 48000, 88200 and 96000 Hz are accepted), or a filter bank that cannot be
 * set up. A refused configuration leaves the instance not set up. With
 * reinitialise 0 an instance that is set up keeps its set-up and returns 1 at
 * once; one released by ZORTransEnc1m5_Deinitialize is set up again. */
zorInt32 ZORTransEnc1m5_Init(ZORTransEnc1m5Instance *instance, const ZORTransEnc1m5Config *config);

/* Encodes one frame. inputs holds `channels` pointers to 24-bit PCM in 32-bit
 * words, followed by the LFE pointer when the set-up has one; each supplies
 * 512 samples (1024 above 48 kHz). Writes the frame to output as 1024 16-bit
 * words (each 32-bit frame word high half first) and sets *bytesOut to the
 * 2048 bytes written; the core frame itself is the first
 * ZORTransEnc1m5_GetEncodeFrame_FSIZE bytes of them, the rest is zero.
 * Returns the frame's length in bits (header included, always positive), or
 * 0 for a null argument or an instance that is not set up. frameLength is
 * not read: the length comes from the set-up. */
zorInt32 ZORTransEnc1m5_Encode_Frame(ZORTransEnc1m5Instance *instance,
                                     const zorInt32 *const *inputs, zorUInt16 *output,
                                     zorInt32 frameLength, zorUInt32 *bytesOut);

/* Stores the frame size in bytes (2032) and returns 1; 0 when the instance
 * is null or not set up. */
zorInt32 ZORTransEnc1m5_GetEncodeFrame_FSIZE(const ZORTransEnc1m5Instance *instance,
                                             zorUInt32 *fsizeOut);

/* Releases the filter banks. Returns 1, or 0 for a null instance. The
 * instance then refuses to encode until it is set up again. */
zorInt32 ZORTransEnc1m5_Deinitialize(ZORTransEnc1m5Instance *instance);

/* De-initialises and frees an instance of ZORTransEnc1m5_Allocate; 1, also
 * for null. */
zorInt32 ZORTransEnc1m5_Free(ZORTransEnc1m5Instance *instance);

/* "3.80.08.0" */
const char *ZORTransEnc1m5_GetVersion(void);
extern const char zor_transcoder_lib_version_string[];

ZOR_EXTERN_C_END

#endif
