/* Re-blocking of sub-frames into the re-encoder's block size. */
#include "player/zor_data_block_processor.h"

#include "common/zor_debug.h"

// Clearing haveData lets the next descriptor choose the block size again, and the first block
// drawn after it is flagged as a period start.
void zorDataBlockProcessorInitialise(zorDataBlockProcessor *dbp) {
  ZOR_CHECK_PTR_VOID(dbp);
  dbp->haveData = 0;
  dbp->position = 0;
  dbp->blockStart = 1;
}

void zorDataBlockProcessorNewData(zorDataBlockProcessor *dbp, const zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR_VOID(dbp);
  ZOR_CHECK_PTR_VOID(desc);
  dbp->descriptor = *desc;
  dbp->samplesLeft = desc->numSamples;
  // The first descriptor fixes the size; later ones only replace the samples, so a period runs on
  // across sub-frames.
  if (dbp->haveData) return;
  zorUInt32 rate = 0;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS && rate == 0; ++slot) {
    if (desc->speakerMask >> slot & 1u) rate = desc->sampleRate[slot];
  }
  // The lowest active slot with a non-zero rate decides: 48000 gives 512, 96000 gives 1024, 192000
  // gives 2048, and no rate at all gives 512.
  dbp->blockSize = rate > 96000 ? 2048 : (rate > 48000 ? 1024 : 512);
  dbp->haveData = 1;
}

zorInt32 zorDataBlockProcessorGetData(zorDataBlockProcessor *dbp, zorPCMDescriptor *block,
                                      zorUInt32 *blockStart) {
  ZOR_CHECK_PTR(dbp, 0);
  ZOR_CHECK_PTR(block, 0);
  ZOR_CHECK_PTR(blockStart, 0);
  if (dbp->samplesLeft == 0) {
    *blockStart = 0;
    return 0;
  }
  zorUInt32 n = dbp->samplesLeft;
  if (dbp->blockSize != 0 && dbp->blockSize < n) n = dbp->blockSize;
  *block = dbp->descriptor;
  block->numSamples = n;
  // Only the private copy's pointers move, after *block took the old ones.
  for (zorInt32 *&buffer : dbp->descriptor.sampleBuffer) {
    if (buffer != nullptr) buffer += n;
  }
  dbp->samplesLeft -= n;
  *blockStart = dbp->blockStart;
  dbp->position += n;
  // With size 512 and sub-frames of 256, the flags run 1, 0, 1, 0.
  if (dbp->position >= dbp->blockSize) {
    dbp->position = 0;
    dbp->blockStart = 1;
  } else {
    dbp->blockStart = 0;
  }
  return 1;
}
