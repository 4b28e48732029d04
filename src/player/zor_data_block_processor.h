/* Re-blocking of the player's sub-frames for the re-encoder: a sub-frame's
 * descriptor goes in, blocks of at most one block size (512, 1024 or 2048
 * samples by the first descriptor's rate) come out, each flagged when it
 * begins a new period of one block size. Periods span sub-frames. */
#ifndef ZOR_DATA_BLOCK_PROCESSOR_H
#define ZOR_DATA_BLOCK_PROCESSOR_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct zorDataBlockProcessor {
  zorUInt32 haveData;    /* the block size is fixed */
  zorUInt32 blockSize;
  zorUInt32 samplesLeft; /* of the current descriptor */
  zorPCMDescriptor descriptor; /* its buffer pointers advance block by block */
  zorUInt32 position;    /* samples handed out in the current period */
  zorUInt32 blockStart;  /* the next block begins a period */
} zorDataBlockProcessor;

void zorDataBlockProcessorInitialise(zorDataBlockProcessor *dbp);
/* Takes one sub-frame (copied; its buffers must stay valid while blocks are
 * drawn). */
void zorDataBlockProcessorNewData(zorDataBlockProcessor *dbp, const zorPCMDescriptor *desc);
/* 1 and the next block (and whether it begins a period), or 0 when the
 * sub-frame is used up. */
zorInt32 zorDataBlockProcessorGetData(zorDataBlockProcessor *dbp, zorPCMDescriptor *block,
                                      zorUInt32 *blockStart);

ZOR_EXTERN_C_END

#endif
