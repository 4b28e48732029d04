/* The per-frame driver of the player: segments a new primary frame into its
 * assets, chooses the CA or LBR decoder, re-initialises the player when the
 * stream's layout changes, decodes one sub-frame and runs the secondary
 * stream and every output stage in a fixed order (see zor_player_seams.h
 * for the stages provided elsewhere). */
#ifndef ZOR_PLAYER_DRIVER_H
#define ZOR_PLAYER_DRIVER_H

#include "common/zor_bitstream.h"
#include "core/zor_ca_decoder.h"
#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "player/zor_player.h"
#include "player/zor_segmenter.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Passes of the segmenting loop of one frame at most (a re-initialisation
 * and the one-time segmenter limit each cost one). */
#define ZOR_PLAYER_MAX_SEGMENTING_PASSES 8
/* Errored lossless frames after which every CA frame end fails. */
#define ZOR_PLAYER_MAX_ERRORED_XLL_FRAMES 101

/* One sub-frame of the primary stream; at sub-frame 0 the frame segment
 * holds a new frame. The request words are set (never cleared) when the
 * stream asks for trans-encoding (XLL or LBR without it) or multi-asset
 * decoding; substream ID, presentation index and the four output asset mask
 * bytes (may be null) are rewritten by the platform's selection. 1, or 0 on
 * failure or for a player that is not initialised. */
zorInt32 zorDecodeSubFrame(zorPlayer *player, zorBitstreamSegment *frame, zorUInt32 discontinuity,
                           zorUInt32 *reconfigureRequest, zorUInt32 *multipleAssetsRequest,
                           zorInt32 *substreamId, zorInt32 *presentationIndex, zorUInt8 *outputAssetMasks);
/* Restarts both streams: decoder histories, fade-in, the frames in flight. */
void zorPlayerRestartStream(zorPlayer *player);
/* Segments the primary frame and assigns the decoder types. 1 or 0. */
zorInt32 zorMultiAssetSegmenter(zorPlayer *player, zorBitstreamSegment *frame, zorUInt32 *maxSampleRate);
/* Segments a frame for one stream (primary 1: all selected assets;
 * 0: the secondary, its first asset) and sets the stream states' decoder
 * types. 1 or 0. */
zorInt32 zorControlSegmentFrame(zorSegmentedFrame *segmenter, zorBitstreamSegment *frame,
                                zorPlayerStreamState *const streamStates[2], zorDecoderConfig *config,
                                zorUInt32 *maxSampleRate, zorUInt32 primary, zorUInt32 playerDecOut,
                                zorUInt32 *secondaryNewFrame, zorUInt32 secondaryDecodeEnabled,
                                zorUInt32 *secondaryDecoderType);
/* 1 when it has just set the segmenter's one-time limit (the frame is then
 * segmented again), else 0. */
zorInt32 zorLimitTheSegmenter(zorPlayer *player);
/* A core of either kind or XLL: decoded by the CA decoder. */
zorInt32 CAPresent(const zorAssetSegments *asset);
zorInt32 LBRPresent(const zorAssetSegments *asset);
/* "Decoded: %d frames" every 100 frames, at a frame's end. */
void zorReportCAFrameCount(const zorCADecoderInstance *decoder);
void zorReportLBRFrameCount(const zorLBRDecoderState *state);
/* Set bits of the 4 x 8 asset mask. */
zorUInt32 zorCountAssetMaskBits(const zorUInt8 masks[4]);
/* ORs one bit per speaker of the mask (bits 0..28, ascending) into *mask,
 * from bit 0 upward; *mask is not cleared first. */
void zorCompactChannelMask(zorUInt32 *mask, zorUInt32 speakerMask);

ZOR_EXTERN_C_END

#endif
