/* The player's digital output: per sub-frame, the primary core passed
 * through as IEC 61937 bursts, or the trans-encoder's queued frames, laid
 * into the S/PDIF controller's output descriptor. */
#ifndef ZOR_SPDIF_OUTPUT_CONTROL_H
#define ZOR_SPDIF_OUTPUT_CONTROL_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct zorPlayer;

/* Payload bytes one 512-pair burst carries after its preamble. */
#define ZOR_SPDIF_BURST_PAYLOAD_BYTES (2048 - 8)

/* 1 when the primary frame's core can go out unchanged (trans-encoder core
 * pass-through): primary-only CA decoding with pass-through allowed, PCM not
 * altered in this sub-frame, and a 16-bit 512-sample core whose frame fits
 * one burst's payload; else 0. */
zorInt32 zorUseParse512Core(struct zorPlayer *player);

/* Fills the controller's output for this sub-frame: the trans-encoder's
 * frames when trans-encoding is on, else this sub-frame's share of the
 * core's burst when S/PDIF output is on; sample count 0 when neither gives
 * output for this stream. 1. */
zorInt32 zorPlayerSPDIFOutputControl(struct zorPlayer *player, zorUInt32 subFrameIndex,
                                     zorUInt32 subFramesPerFrame);

ZOR_EXTERN_C_END

#endif
