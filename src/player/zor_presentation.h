/* Presentation selection and the decoder-information exchange with the
 * platform: once per primary frame the player lists the audio presentations
 * of the frame's extension substreams, tells the platform's audio driver
 * node what the stream offers, and reads back which presentation and asset
 * the platform wants (see player/zor_driver_node.h for the node).
 *
 * Node text read: "StreamType", "ApreCnt", "ApreSel", "ApreAssetSel" and
 * "MulAssetHint" each followed by a decimal number, and "ApresAssetsArray"
 * followed by ApreCnt raw bytes. Written, as four separate writes:
 * "zork3_stream_type_set%d", "zork3_apre_cnt_set%d", "zork3_mulasset_hint%d"
 * and "zork3_apres_assets_set" followed by the count's raw array bytes. */
#ifndef ZOR_PRESENTATION_H
#define ZOR_PRESENTATION_H

#include "player/zor_segmenter.h"
#include "zor_types.h"

#define ZOR_PRESENTATION_MAX_ENTRIES 32
#define ZOR_PRESENTATION_ENTRY_BYTES 13
/* Bytes read from the node at most. */
#define ZOR_EXCHANGE_READ_BYTES 256
/* Buffer of one message written to the node. */
#define ZOR_EXCHANGE_WRITE_BYTES 128

/* Bytes of a presentation table entry. */
enum {
  ZOR_PRES_SUBSTREAM_MASK = 0,   /* active extension-substream mask */
  ZOR_PRES_ASSET_MASK = 1,       /* 1..4: active asset mask per substream index */
  ZOR_PRES_ASSET_COUNT = 5,      /* set bits of bytes 1..4 */
  ZOR_PRES_ENTRY_INDEX = 6,      /* presentation ID */
  ZOR_PRES_INDEX_IN_SUBSTREAM = 7,
  ZOR_PRES_SUBSTREAM_INDEX = 8,  /* stream ID */
  ZOR_PRES_BC_CORE_PRESENT = 9,
  ZOR_PRES_BC_CORE_SUBSTREAM = 10,
  ZOR_PRES_BC_CORE_ASSET = 11,
  ZOR_PRES_MIX_METADATA = 12     /* mixing metadata enabled in the substream header */
};

/* Stream types told to the platform. */
enum { ZOR_EXCHANGE_STREAM_OTHER = 0, ZOR_EXCHANGE_STREAM_LBR = 1, ZOR_EXCHANGE_STREAM_XLL = 2 };

ZOR_EXTERN_C_BEGIN

/* The player's presentation selection state; all zero after a player
 * initialisation, so the first frame rebuilds the table. */
typedef struct zorPresentationState {
  zorUInt32 numPresentationsAtLastBuild;
  zorInt32 lastSelectedPresentation;
  zorInt32 lastSelectedAsset;
  zorUInt32 numEntries; /* entries built, at most 32 */
  zorUInt8 table[ZOR_PRESENTATION_MAX_ENTRIES][ZOR_PRESENTATION_ENTRY_BYTES];
  /* Per entry its number of assets, as told to the platform. */
  zorUInt8 presentationAssets[ZOR_PRESENTATION_MAX_ENTRIES];
} zorPresentationState;

/* Reads the node. Each output may be null; all given outputs are 0 when the
 * node cannot be opened or lacks the key. A key followed by no decimal
 * number, or by one outside 32 bits, gives 0. The presentation count is
 * clamped to 0..32; the array (32 bytes, cleared first) receives that many
 * bytes from after its key, never beyond the text read. */
void zork3_get_exchange_info(zorInt32 *streamType, zorInt32 *presentationCount,
                             zorInt32 *selectedPresentation, zorInt32 *selectedAsset,
                             zorInt32 *multiAssetHint, zorUInt8 *presentationAssets);
/* Writes the four messages; the count is clamped to 0..32 (the array must
 * hold that many bytes). */
void zork3_set_exchange_info(zorInt32 streamType, zorInt32 presentationCount,
                             const zorUInt8 *presentationAssets, zorInt32 multiAssetHint);

/* The assets of table entry `entry` to decode for asset selection k: with
 * mixing metadata on, the first eligible asset plus the one at position k
 * (or the next eligible when the first is at k); with it off, the one at k.
 * The backward-compatible core is never taken but counts as a position.
 * Outputs cleared first; 0 when the entry was not built. */
zorInt32 zorSelectPresentationAssets(const zorPresentationState *state, zorInt32 entry,
                                     zorInt32 assetSelection, zorUInt8 *substreamMask,
                                     zorUInt8 assetMasks[4]);

/* The per-frame step of the driver, after segmenting: reads the node,
 * rebuilds the table when the number of presentations changed, tells the
 * platform about a changed stream type or presentation count, and applies a
 * new valid platform selection: *substreamId and *presentationIndex (each
 * may be null) get the entry's stream ID and index, and outputAssetMasks
 * (four bytes, may be null) the selected assets when an asset above 0 is
 * chosen. `asset` is the primary asset record (its LBR/XLL presence gives
 * the stream type; may be null). Returns 1 when a selection was applied. */
zorInt32 zorPresentationExchange(zorPresentationState *state, const zorSegmentedFrame *segmenter,
                                 const zorAssetSegments *asset, zorUInt32 multiAssetDecode,
                                 zorUInt32 *substreamId, zorUInt32 *presentationIndex,
                                 zorUInt8 outputAssetMasks[4]);

ZOR_EXTERN_C_END

#endif
