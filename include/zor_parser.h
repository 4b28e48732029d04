/* Frame parser: finds sync words in a byte stream that arrives in chunks of
 * any size and captures whole frames (core only, core plus extension
 * substreams, or extension substreams only), one frame per call, into a
 * buffer of its own. Also describes the captured frame (rates, channels,
 * presentations and assets).
 *
 * Result codes of the family:
 *    0     success
 *   -2000  allocation of the object failed
 *   -2001  a null pointer or an invalid argument
 *   -2002  no frame has been captured (GetBitstreamInfo)
 *   -2004  the frame being captured does not fit in the capture buffer; the
 *          frame is dropped and the parser searches again from the next byte
 *
 * An instance is used by one thread at a time; instances share nothing. */
#ifndef ZOR_PARSER_H
#define ZOR_PARSER_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct ZORDecParserInstance ZORDecParserInstance;

#define ZOR_PARSER_OK 0
#define ZOR_PARSER_ERR_ALLOC (-2000)
#define ZOR_PARSER_ERR_ARGUMENT (-2001)
#define ZOR_PARSER_ERR_NO_FRAME (-2002)
#define ZOR_PARSER_ERR_OVERFLOW (-2004)

/* Flags word of ZORDecParser_SAPI_CaptureFrame: read on entry, overwritten
 * on return. */
#define ZOR_PARSER_FLAG_END_OF_STREAM 1u   /* in: no input follows; out: ended, no frame */
#define ZOR_PARSER_FLAG_LOCK_ACQUIRED 2u   /* out: lock taken in this call */
#define ZOR_PARSER_FLAG_SYNC_FOUND 8u      /* out: a new capture began */
#define ZOR_PARSER_FLAG_FRAME_DELIVERED 16u /* out: a frame is delivered */

#define ZOR_PARSER_MAX_SUBSTREAMS 4

/* Description of the delivered frame. Pointers lie in the parser's capture
 * buffer and stay valid as long as the frame does. */
typedef struct ZORDecParserBitstreamInfo {
  const zorUInt8 *pFrame;
  zorUInt32 frameBytes;
  const zorUInt8 *pCore; /* = pFrame, or null in a substream-only stream */
  zorUInt32 coreBytes;   /* measured core length, 0 without a core */
  zorUInt32 numSubstreams;
  const zorUInt8 *pSubstream[ZOR_PARSER_MAX_SUBSTREAMS];
  zorUInt32 substreamSize[ZOR_PARSER_MAX_SUBSTREAMS];
  zorUInt32 extSSIndex[ZOR_PARSER_MAX_SUBSTREAMS];
  const zorUInt8 *pBcCore; /* core for the selected presentation; always inside the frame */
  zorUInt32 bcCoreBytes;
  zorUInt32 streamSampleRate; /* Hz */
  zorUInt32 samplesPerFrame;  /* per channel */
  zorUInt32 numChannels;      /* LFE included */
  zorUInt32 channelMask;      /* one bit per loudspeaker position */
} ZORDecParserBitstreamInfo;

/* Bytes of caller memory an instance needs (8-byte aligned). */
zorUInt32 ZORDecParser_SAPI_GetSizeOf(void);
/* Zeroes the whole object: searching, unlocked, no selection. */
zorInt32 ZORDecParser_SAPI_Initialize(ZORDecParserInstance *instance);
/* Releases nothing; 0, or -2001 for null. */
zorInt32 ZORDecParser_SAPI_Deinitialize(ZORDecParserInstance *instance);
/* Allocates an instance from the heap and initialises it; -2000 when the
 * heap refuses, -2001 for a null out pointer. */
zorInt32 ZORDecParser_SAPI_Create(ZORDecParserInstance **instance);
/* Deinitialises and frees an instance made by Create. */
zorInt32 ZORDecParser_SAPI_Destroy(ZORDecParserInstance *instance);
/* For a caller that moved its input to the start of a frame (a seek):
 * forgets the captured frames and expects the next four bytes to be the
 * current stream's sync word; lock and measured lengths are kept. */
zorInt32 ZORDecParser_SAPI_Reset(ZORDecParserInstance *instance);
/* Accept sync words at any byte position (default: only at offsets that
 * are multiples of 4). Only Initialize clears it. */
zorInt32 ZORDecParser_SAPI_AllowUnalignedSyncWord(ZORDecParserInstance *instance);
/* flag 1: never report the lock-acquired flag. */
zorInt32 ZORDecParser_SAPI_SetNoResyncMode(ZORDecParserInstance *instance, zorInt32 flag);
/* Bytes the current step still waits for (4 while searching), 0 when the
 * step is not a counted read. */
zorInt32 ZORDecParser_SAPI_GetInputNeeded(ZORDecParserInstance *instance, zorUInt32 *bytes);
/* Consumes input from input + *offset, at most *bytesLeft bytes; adds the
 * bytes consumed to *offset and stores the bytes not consumed in *bytesLeft.
 * *flags: in, ZOR_PARSER_FLAG_END_OF_STREAM; out, the ZOR_PARSER_FLAG_*
 * events of this call. Delivers a frame (pointer, length) or null and 0; the
 * frame is 4-byte aligned, followed by zeroed padding, and valid until the
 * next CaptureFrame, Reset or Initialize. The caller may modify it. Returns
 * 0, -2001 for a null pointer, or -2004 (the oversized frame is dropped, the
 * bytes consumed so far are reported and the next call searches again). */
zorInt32 ZORDecParser_SAPI_CaptureFrame(ZORDecParserInstance *instance, const zorUInt8 *input,
                                        zorUInt32 *offset, zorUInt32 *bytesLeft,
                                        zorUInt32 *flags, zorUInt8 **frame,
                                        zorUInt32 *frameBytes);
/* Describes the frame delivered by the last CaptureFrame for the selected
 * presentation or assets. -2001 for null pointers; -2002 and *info = null
 * when no frame is queued. The record lives in the instance. */
zorInt32 ZORDecParser_SAPI_GetBitstreamInfo(ZORDecParserInstance *instance,
                                            ZORDecParserBitstreamInfo **info);
/* Chooses the presentation (0..7) of the substream index (0..3) whose
 * headers define the active assets; -2001 for out-of-range values, which
 * change nothing. */
zorInt32 ZORDecParser_SAPI_SelectAudioPresentation(ZORDecParserInstance *instance,
                                                   zorUInt32 substreamIndex,
                                                   zorUInt32 presentation);
/* Gives the active assets directly: one 8-bit mask of asset indexes per
 * substream index. */
zorInt32 ZORDecParser_SAPI_SelectActiveAssets(ZORDecParserInstance *instance,
                                              const zorUInt8 masks[4]);

ZOR_EXTERN_C_END

#endif
