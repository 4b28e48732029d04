/* Frame segmenter: cuts one captured frame (a core frame, extension
 * substreams, or both) into per-asset component segments for the decoders,
 * chooses which assets to decode, works out the frame's sample rate and
 * reassembles components that the stream spreads over several frames.
 *
 * Segments are windows onto the frame buffer, never reaching past the frame;
 * an asset's data never reaches past its substream. Only split components
 * are copied, into fixed buffers of the segmenter. */
#ifndef ZOR_SEGMENTER_H
#define ZOR_SEGMENTER_H

#include "common/zor_bitstream.h"
#include "common/zor_substream.h"
#include "common/zor_substream_asset.h"
#include "zor_types.h"

#define ZOR_SEGMENTER_MAX_ASSETS 2
#define ZOR_SPLIT_COMPONENT_WORDS 2048

/* Indexes of the presence flags, component flags and segment pointers. */
enum {
  ZOR_ASSET_CORE = 0,      /* core frame in the core substream */
  ZOR_ASSET_X96 = 1,       /* the next three inside the core substream */
  ZOR_ASSET_XCH = 2,
  ZOR_ASSET_XXCH = 3,
  ZOR_ASSET_EXSS_CORE = 4, /* core carried in an extension substream asset */
  ZOR_ASSET_XBR = 5,
  ZOR_ASSET_EXSS_XXCH = 6,
  ZOR_ASSET_EXSS_X96 = 7,
  ZOR_ASSET_LBR = 8,
  ZOR_ASSET_XLL = 9,
  ZOR_ASSET_NUM_COMPONENTS = 10
};

/* The record's own segments, which the ten pointers share. */
enum {
  ZOR_SEGMENT_CORE = 0,
  ZOR_SEGMENT_XCH = 1,
  ZOR_SEGMENT_XXCH = 2,
  ZOR_SEGMENT_XBR = 3,
  ZOR_SEGMENT_X96 = 4,
  ZOR_SEGMENT_XLL = 5,
  ZOR_SEGMENT_LBR = 6,
  ZOR_SEGMENT_COUNT = 7
};

ZOR_EXTERN_C_BEGIN

struct zorSegmentedFrame;

/* One selected asset as the decoders see it. */
typedef struct zorAssetSegments {
  zorUInt32 bPresent[ZOR_ASSET_NUM_COMPONENTS];   /* segment ready */
  zorUInt32 bComponent[ZOR_ASSET_NUM_COMPONENTS]; /* named by the asset; only gains bits */
  zorBitstreamSegment *pSegment[ZOR_ASSET_NUM_COMPONENTS];
  zorUInt32 nuComponentMask; /* coding components, 0x200 lossless, 0x100 LBR, 0x001 core alone */
  zorSubstreamHeader *pHeader;
  zorSubstreamAsset *pAsset; /* null for the core alone */
  zorBitstreamSegment segments[ZOR_SEGMENT_COUNT];
  struct zorSegmentedFrame *pOwner;
} zorAssetSegments;

/* A component spread over several frames, gathered piece by piece into one
 * buffer while the previous whole component is read from the other. */
typedef struct zorSplitComponentStore {
  /* Two words of zeroed padding after each buffer for the bit reader. */
  zorUInt32 buffer[2][ZOR_SPLIT_COMPONENT_WORDS + 2];
  zorBitstreamSegment output;    /* the reader handed to the decoder, at its start each frame */
  zorBitstreamSegment assembled; /* the last whole component, never read */
  zorBitstreamSegment gather;    /* pieces appended byte for byte */
  zorUInt32 nuOutputFramesLeft;
  zorUInt32 nuPiecesLeft;
  zorUInt32 nuCurrentBuffer;
  zorUInt32 nuLastDistance;
  zorUInt32 nuPieces;
  zorUInt32 nuGatherKind; /* 0x010 or 0x100 */
  zorUInt32 nuOutputKind;
} zorSplitComponentStore;

typedef struct zorSegmentedFrame {
  zorSubstreamHeader substreams[ZOR_SUBSTREAM_MAX_INDEXES];
  zorAssetSegments assets[ZOR_SEGMENTER_MAX_ASSETS];
  zorSubstreamAsset descriptors[ZOR_SEGMENTER_MAX_ASSETS];
  zorSplitComponentStore split[ZOR_SEGMENTER_MAX_ASSETS];
  zorUInt32 bCorePresent;
  zorUInt32 nuCoreSize; /* bytes */
  zorUInt32 nuSampleRate;
  zorUInt32 nuPreviousSampleRate;
  zorUInt32 nuSelectedAssets;
  zorInt32 nSubstreamId;         /* negative: automatic */
  zorInt32 nAudioPresentation;   /* negative: automatic */
  zorUInt32 bDecodeOnlyCore;
  zorUInt32 bDecodeOnlyCoreSubstream;
  zorUInt32 bLimited;            /* extension substreams no longer parsed */
  zorUInt32 bMultipleAssetDecode;
  zorUInt32 bMax6ChannelMode;
} zorSegmentedFrame;

/* Stores the configured selection and modes; nothing else changes. */
void zorSegmentFrameInit(zorSegmentedFrame *state, zorInt32 substreamId, zorInt32 audioPresentation,
                         zorUInt32 decodeOnlyCore, zorUInt32 decodeOnlyCoreSubstream,
                         zorUInt32 multipleAssetDecode, zorUInt32 max6ChannelMode);

/* Segments the frame the reader covers (converted in place to word form and
 * consumed). activatedMask holds one asset-index mask per substream index
 * and is used when activated is non-zero. Returns 1, or 0 when a selected
 * component could not be cut (the other records are still set up). Reads:
 * nuSelectedAssets, assets[], nuSampleRate, bCorePresent. */
zorInt32 zorSegmentFrame(zorSegmentedFrame *state, zorBitstreamSegment *frame, zorUInt32 activated,
                         const zorUInt8 activatedMask[4]);

/* Points the ten segment pointers at the record's seven segments. */
void SetupSegmentPtrs(zorAssetSegments *record);

/* Cuts `bytes` (rounded up to whole words, but never past the source's end)
 * from the source's position into seg, which stands at its start; the source
 * moves to the segment's end. 0 when the source is not valid. */
zorInt32 zorSegmentFromBitstream(zorBitstreamSegment *source, zorUInt32 bytes,
                                 zorBitstreamSegment *seg);

ZOR_EXTERN_C_END

#endif
