/* Extension substream header: sizes, presentations, asset masks, mix-out
 * configurations, asset sizes and descriptor positions, and the
 * backward-compatible core of each presentation.
 *
 * The record holds sizes as the stream sends them. Nothing here tests the
 * asset sizes, descriptor sizes or the frame size against the buffer: the
 * reader never leaves its segment, but whoever cuts data out of the
 * substream by these sizes must check them against the frame it holds. */
#ifndef ZOR_SUBSTREAM_H
#define ZOR_SUBSTREAM_H

#include "common/zor_bitstream.h"
#include "zor_types.h"

#define ZOR_SUBSTREAM_SYNC 0x64582025u
#define ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS 8
#define ZOR_SUBSTREAM_MAX_INDEXES 4
#define ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS 4
#define ZOR_SUBSTREAM_MAX_AUDIO_ASSETS 8

ZOR_EXTERN_C_BEGIN

typedef struct zorSubstreamMixMetaData {
  zorUInt32 bMixMetadataEnabled;
  zorUInt8 nuMixMetadataAdjLevel; /* 2-bit code */
  zorUInt8 nuBitsPerMixOutMask;   /* 4, 8, 12 or 16 */
  zorUInt8 nuNumMixOutConfigs;    /* kept configurations (6 speakers or fewer), 0..4 */
  zorUInt8 nuNumCodedMixOutConfigs; /* configurations in the stream, 1..4 */
  /* Kept configurations in stream order: speaker-activity masks. */
  zorUInt32 nuMixOutChMask[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS];
  zorUInt8 nuNumMixOutSpeakers[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS];
  /* By position in the stream, dropped configurations included. */
  zorUInt8 nuNumCodedMixOutSpeakers[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS];
} zorSubstreamMixMetaData;

/* Kept from the previous parse when a header has no static fields (except
 * the time stamp and mix metadata flags, which every parse clears). */
typedef struct zorSubstreamStaticFields {
  zorUInt8 nuRefClockCode;  /* 0: 32000, 1: 44100, 2: 48000 Hz */
  zorUInt32 nuFrameDuration; /* reference clock periods: 512 .. 4096 */
  zorUInt32 bTimeStampPresent;
  zorUInt64 nuTimeStamp; /* 36 bits */
  /* Per presentation: bit s when substream index s takes part. */
  zorUInt8 nuActiveSubstreamMask[ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS];
  /* Per presentation and substream index: bit n when asset index n takes part. */
  zorUInt8 nuActiveAssetMask[ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS][ZOR_SUBSTREAM_MAX_INDEXES];
  zorSubstreamMixMetaData mixMetaData;
} zorSubstreamStaticFields;

typedef struct zorSubstreamHeader {
  zorUInt32 bValid;
  zorUInt8 nuUserDefinedBits;
  zorUInt8 nuSubstreamIndex; /* 0..3 */
  zorUInt32 nuHeaderSizeType; /* 0: short field widths, 1: long */
  zorUInt32 nuHeaderSizeBits; /* 8 or 12 */
  zorUInt32 nuFrameSizeBits;  /* 16 or 20; also the width of asset and lossless sizes */
  zorUInt32 nuHeaderSize;     /* bytes from the sync word to the end of the header CRC */
  zorUInt32 nuFrameSize;      /* bytes of the whole substream from the sync word */
  zorUInt32 bStaticFieldsPresent;
  zorUInt8 nuNumAudioPresentations; /* 1..8 */
  zorUInt8 nuNumAssets;             /* 1..8 */
  zorSubstreamStaticFields staticFields;
  zorUInt32 nuAssetSize[ZOR_SUBSTREAM_MAX_AUDIO_ASSETS]; /* bytes, in descriptor order */
  zorUInt32 bBcCorePresent[ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS];
  zorUInt8 nuBcCoreSubstreamIndex[ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS];
  zorUInt8 nuBcCoreAssetIndex[ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS];
  zorBitstreamPosition substreamStart; /* first bit of the sync word */
  zorBitstreamPosition descriptorPosition[ZOR_SUBSTREAM_MAX_AUDIO_ASSETS];
  zorUInt8 nuAssetIndex[ZOR_SUBSTREAM_MAX_AUDIO_ASSETS]; /* declared by each descriptor */
  /* Per descriptor: the asset may be decoded instead of the backward-compatible core. */
  zorUInt32 bReplacesCore[ZOR_SUBSTREAM_MAX_AUDIO_ASSETS];
} zorSubstreamHeader;

/* Parses the substream whose sync word starts at the reader's position.
 * Returns 1 with bValid = 1 and the reader on the first bit after the
 * substream (start + frame size bytes, or the segment end if that is
 * nearer). Returns 0 with bValid = 0 on a missing sync word, a header larger
 * than the bits left, a header size too small to hold its own fields and
 * CRC, a frame size below the header size, or a CRC error; the reader then
 * stands wherever reading stopped. */
zorInt32 zorSubstreamParse(zorBitstreamSegment *seg, zorSubstreamHeader *header);

/* Records descriptor k's position, asset index and replaces-core flag, and
 * leaves the reader after the descriptor. Returns 1; 0 only for a null
 * argument or k outside the record. */
zorInt32 zorSubstreamPreParseAsset(zorBitstreamSegment *seg, zorSubstreamHeader *header,
                                   zorUInt32 k);

ZOR_EXTERN_C_END

#endif
