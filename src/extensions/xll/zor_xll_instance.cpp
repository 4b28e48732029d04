// XLL decoder instance: sizing, creation in caller memory or through the
// allocator, flush and initialisation, and the frame cycle the CA decoder
// drives (frame start, partial decodes, LSB set-up, combination, frame end).
#include <algorithm>
#include <cstring>

#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_internal.h"

namespace {

// Must stay a power of two, because the rounding and the alignment test use kAlign - 1 as a bit
// mask.
constexpr zorUInt32 kAlign = 8;
// Adding 7 and clearing the low three bits gives the next multiple of 8: 13 becomes 20, then 16,
// while 16 becomes 23 and stays 16.
constexpr zorUInt32 roundUp8(zorUInt32 n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Moves the pointer up by at most 7 bytes. The spare kAlign in kScratchBytes pays for this.
zorUInt8 *alignUp(void *p) {
  const auto a = reinterpret_cast<zorUInt64>(p);
  return reinterpret_cast<zorUInt8 *>((a + kAlign - 1) & ~zorUInt64{kAlign - 1});
}

constexpr zorUInt32 kChannels = ZOR_XLL_MAX_CHANNELS;
constexpr zorUInt32 kSets = ZOR_XLL_MAX_CHANNEL_SETS;
// Rounded so that the blocks carved straight after the record in createInMemory start on a
// multiple of 8.
constexpr zorUInt32 kRecordBytes = roundUp8(sizeof(zorDecoderXLLInstance));
constexpr zorUInt32 kNaviBytes = roundUp8(sizeof(zorXLLNavITable));
constexpr zorUInt32 kStateBytes = roundUp8(4 * sizeof(zorUInt32));
constexpr zorUInt32 kHeadersBytes = roundUp8(kSets * sizeof(zorXLLChSetHeader));
constexpr zorUInt32 kBufferBytes = roundUp8(ZOR_XLL_BUFFER_SAMPLES * sizeof(zorInt32));
// The four per-channel arrays: coefficients, history, integrators, indices.
constexpr zorUInt32 kArrayWords[4] = {ZOR_XLL_MAX_ORDER, ZOR_XLL_MAX_ORDER, ZOR_XLL_FIXED_STATE_WORDS,
                                      ZOR_XLL_MAX_ORDER};
constexpr zorUInt32 arrayBytes(int i) { return roundUp8(kChannels * kArrayWords[i] * sizeof(zorInt32)); }
// Must add up what createInMemory carves, block for block; a block added there and not here would
// run past the caller's memory. The last kAlign covers the bytes lost when the start is aligned.
constexpr zorUInt32 kScratchBytes = kNaviBytes + kStateBytes + kHeadersBytes + kChannels * kBufferBytes +
                                    arrayBytes(0) + arrayBytes(1) + arrayBytes(2) + arrayBytes(3) + kAlign;

// The per-channel slots of the four arrays, from their first channel's block.
zorInt32 **arraySlots(zorDecoderXLLInstance *x, int i) {
  // The order must match kArrayWords, since one index selects both the pointers and the words per
  // channel.
  zorInt32 **const slots[4] = {x->predCoeffs, x->predHistory, x->fixedState, x->rcIndices};
  return slots[i];
}

// One block holds the array of each channel back to back, channel k starting at k *
// kArrayWords[i]. Slot 0 is therefore the start of the block, which clearBlocks and Destroy use to
// clear or free it whole.
void pointArrays(zorDecoderXLLInstance *x, int i, zorInt32 *block) {
  for (zorUInt32 k = 0; k < kChannels; ++k) arraySlots(x, i)[k] = block + k * kArrayWords[i];
}

// Finds the blocks through the record's own pointers, so it has to run before the record itself is
// cleared.
void clearBlocks(zorDecoderXLLInstance *x) {
  std::memset(x->naviTable, 0, sizeof(zorXLLNavITable));
  std::memset(x->frameState, 0, 4 * sizeof(zorUInt32));
  std::memset(x->chSetHeaders, 0, kSets * sizeof(zorXLLChSetHeader));
  for (zorUInt32 k = 0; k < kChannels; ++k) std::memset(x->sampleBuffer[k], 0, ZOR_XLL_BUFFER_SAMPLES * sizeof(zorInt32));
  for (int i = 0; i < 4; ++i) std::memset(arraySlots(x, i)[0], 0, kChannels * kArrayWords[i] * sizeof(zorInt32));
}

bool aligned(const void *p) { return (reinterpret_cast<zorUInt64>(p) & (kAlign - 1)) == 0; }

// Requests the blocks in order; on a failed (or misaligned) request returns
// everything obtained in reverse order.
zorInt32 createFromAllocator(zorDecoderXLLInstance **slot, const ZORDecMemoryCallbacks *cb) {
  struct Request {
    zorUInt32 bytes;
    zorUInt32 type;
  };
  // Four single blocks, one sample buffer per channel and four per-channel arrays: 4 + 6 + 4 = 14
  // requests with 6 channels.
  Request requests[4 + kChannels + 4];
  zorUInt32 n = 0;
  // The order of the requests fixes the indices by which the blocks are assigned below, so both
  // must change together. Sizes are not rounded here, as each block stands alone.
  requests[n++] = {static_cast<zorUInt32>(sizeof(zorDecoderXLLInstance)), ZOR_MEMTYPE_XLL_INSTANCE};
  requests[n++] = {static_cast<zorUInt32>(sizeof(zorXLLNavITable)), ZOR_MEMTYPE_XLL_NAVI_TABLE};
  requests[n++] = {4 * sizeof(zorUInt32), ZOR_MEMTYPE_XLL_STATE};
  requests[n++] = {static_cast<zorUInt32>(kSets * sizeof(zorXLLChSetHeader)), ZOR_MEMTYPE_XLL_CHANNEL_SETS};
  for (zorUInt32 k = 0; k < kChannels; ++k)
    requests[n++] = {ZOR_XLL_BUFFER_SAMPLES * sizeof(zorInt32), ZOR_MEMTYPE_XLL_CHANNEL_BUFFER};
  for (int i = 0; i < 4; ++i)
    requests[n++] = {kChannels * kArrayWords[i] * static_cast<zorUInt32>(sizeof(zorInt32)),
                     ZOR_MEMTYPE_XLL_CHANNEL_ARRAYS};
  void *blocks[4 + kChannels + 4] = {};
  for (zorUInt32 i = 0; i < n; ++i) {
    void *b = cb->alloc(requests[i].bytes, requests[i].type, cb->userData);
    // The blocks are used as structures and 32-bit arrays, so a misaligned one goes back at once
    // and then counts as a failed request.
    if (b && !aligned(b)) {
      ZOR_ASSERT_REPORT(b);
      cb->free(b, cb->userData);
      b = nullptr;
    }
    // The failing request has nothing left to return, so freeing starts one below it: a failure at
    // i = 3 frees blocks 2, 1 and 0. The caller's pointer is left as it was.
    if (!b) {
      while (i-- > 0) cb->free(blocks[i], cb->userData);
      return zorFalse;
    }
    // The callback's memory may hold anything. Zeroing makes the record start as not initialised,
    // with its counts at 0.
    std::memset(b, 0, requests[i].bytes);
    blocks[i] = b;
  }
  // Block 0 is the record, 1 to 3 are the single tables, the sample buffers start at 4 and the
  // four arrays at 4 + kChannels.
  auto *x = static_cast<zorDecoderXLLInstance *>(blocks[0]);
  x->naviTable = static_cast<zorXLLNavITable *>(blocks[1]);
  x->frameState = static_cast<zorUInt32 *>(blocks[2]);
  x->chSetHeaders = static_cast<zorXLLChSetHeader *>(blocks[3]);
  for (zorUInt32 k = 0; k < kChannels; ++k) x->sampleBuffer[k] = static_cast<zorInt32 *>(blocks[4 + k]);
  for (int i = 0; i < 4; ++i) pointArrays(x, i, static_cast<zorInt32 *>(blocks[4 + kChannels + i]));
  // Marks the blocks as owned by the instance. Destroy frees nothing without this flag, and
  // createInMemory leaves it 0.
  x->allocatedByCallbacks = 1;
  *slot = x;
  return zorTrue;
}

// Serves two layouts. With *slot null, the record goes at the aligned start of memory and the
// blocks follow it; otherwise *slot already names the caller's record and memory supplies just the
// scratch blocks. The caller must therefore set *slot before the call.
void createInMemory(zorDecoderXLLInstance **slot, void *memory) {
  zorUInt8 *pos;
  if (*slot == nullptr) {
    *slot = reinterpret_cast<zorDecoderXLLInstance *>(alignUp(memory));
    pos = reinterpret_cast<zorUInt8 *>(*slot) + kRecordBytes;
  } else {
    pos = alignUp(memory);
  }
  zorDecoderXLLInstance *x = *slot;
  std::memset(x, 0, sizeof *x);
  // Hands out the next zeroed piece. As the start is aligned and the sizes passed are multiples of
  // 8, the pieces stay aligned without further checks.
  auto carve = [&pos](zorUInt32 bytes) {
    zorUInt8 *p = pos;
    std::memset(p, 0, bytes);
    pos += bytes;
    return p;
  };
  x->naviTable = reinterpret_cast<zorXLLNavITable *>(carve(kNaviBytes));
  x->frameState = reinterpret_cast<zorUInt32 *>(carve(kStateBytes));
  x->chSetHeaders = reinterpret_cast<zorXLLChSetHeader *>(carve(kHeadersBytes));
  for (zorUInt32 k = 0; k < kChannels; ++k) x->sampleBuffer[k] = reinterpret_cast<zorInt32 *>(carve(kBufferBytes));
  for (int i = 0; i < 4; ++i) pointArrays(x, i, reinterpret_cast<zorInt32 *>(carve(arrayBytes(i))));
}

// Does no range check; callers bound the index by kSets or by a record count first.
zorXLLChSetHeader &rec(zorDecoderXLLInstance *x, zorUInt32 i) { return x->chSetHeaders[i]; }

// Points a record's per-channel storage at the decoded-channel slots from
// `first` on, or clears it for a parse-only record.
void pointChannelStorage(zorDecoderXLLInstance *x, zorXLLChSetHeader &r, zorUInt32 first, bool decoded) {
  r.remapSets = x->remapSets;
  // Clearing the pointers keeps a parse-only record from reaching channel slots it was given in an
  // earlier frame, which may now belong to another set.
  if (!decoded) {
    r.channelOrder = nullptr;
    r.pairCoeff = nullptr;
    r.adaptiveOrder = nullptr;
    r.predCoeffs = r.predHistory = r.fixedState = r.rcIndices = nullptr;
    r.fixedOrder = nullptr;
    r.lsbCount = r.bitWidthAdjust = nullptr;
    r.speakerPositions = nullptr;
    r.positionSlots = 0;
    r.codingParams = nullptr;
    return;
  }
  r.channelOrder = x->channelOrder + first;
  r.pairCoeff = x->pairCoeff + first;
  r.adaptiveOrder = x->adaptiveOrder + first;
  r.predCoeffs = x->predCoeffs + first;
  r.predHistory = x->predHistory + first;
  r.fixedOrder = x->fixedOrder + first;
  r.fixedState = x->fixedState + first;
  r.rcIndices = x->rcIndices + first;
  r.lsbCount = x->lsbCount + first;
  r.bitWidthAdjust = x->bitWidthAdjust + first;
  r.speakerPositions = x->speakerPositions + first;
  // Slots left from this set's first channel to the end of the table: with 6 channels and first =
  // 2, four remain.
  r.positionSlots = kChannels - first;
  r.codingParams = x->codingParams + first;
}

// Places record r in the shared downmix stores at the trial passes' code and
// row totals of the records before it, remembering where last frame's
// values are.
void placeInStores(zorDecoderXLLInstance *x, zorXLLChSetHeader &r, zorUInt32 codes, zorUInt32 rows) {
  // Last frame's offsets have to be read here, before they are overwritten below. Clamping them
  // keeps the unsigned room calculations from wrapping below zero.
  const zorUInt32 lastCode = std::min(r.dmixCodeOffset, ZOR_XLL_MAX_DMIX_CODES);
  const zorUInt32 lastRow = std::min(r.dmixRowOffset, ZOR_XLL_MAX_DMIX_ROWS);
  // Points into the copy FrameStart takes before the headers are read, because this frame's values
  // may already have overwritten the working store.
  r.lastCoeffValues = x->lastDmixCoeffValues + lastCode;
  r.lastCodeRoom = ZOR_XLL_MAX_DMIX_CODES - lastCode;
  r.lastInvScales = x->lastDmixInvScales + lastRow;
  r.lastRowRoom = ZOR_XLL_MAX_DMIX_ROWS - lastRow;
  // The totals are bounded before a record is given, so the offsets are too.
  r.dmixCodeOffset = std::min(codes, ZOR_XLL_MAX_DMIX_CODES);
  r.dmixRowOffset = std::min(rows, ZOR_XLL_MAX_DMIX_ROWS);
  // The current and previous-frame stores share this frame's offsets, so one index names the same
  // coefficient in both, even when last frame placed the set elsewhere.
  r.dmixCodes = x->dmixCodes + r.dmixCodeOffset;
  r.dmixCoeffValues = x->dmixCoeffValues + r.dmixCodeOffset;
  r.prevDmixCoeffValues = x->prevDmixCoeffValues + r.dmixCodeOffset;
  r.dmixInvScales = x->dmixInvScales + r.dmixRowOffset;
  r.prevDmixInvScales = x->prevDmixInvScales + r.dmixRowOffset;
}

zorInt32 bitsFromStart(const zorBitstreamSegment *r) {
  zorBitstreamPosition p;
  zorBitstreamGetCurrentBitPosition(r, &p);
  return zorBitstreamBitDistanceBetweenPositions(&r->start, &p);
}

// Reads the channel-set headers; 1 when all were read.
zorInt32 readChannelSets(zorDecoderLossLessContext *ctx, zorUInt8 *setBands) {
  zorDecoderXLLInstance *x = ctx->instance;
  const zorXLLCommonHeader &ch = x->commonHeader;
  zorBitstreamSegment *bs = &x->bitstream;
  // Running totals over the sets of the frame, raised by each trial pass.
  zorUInt32 hier = 0, codes = 0, rows = 0;
  bool refused = false, decodeFurther = true, parseOnly = false;
  for (zorUInt32 h = 0; h < ch.numChSets; ++h) {
    // The totals before the trial pass are where this set's own codes and rows begin. If set 0
    // brings 10 codes and 2 rows, set 1 is placed at code 10 and row 2.
    const zorUInt32 codesBefore = codes, rowsBefore = rows;
    zorUInt32 size = 0, skip = 0;
    zorUInt8 n = 0;
    // The trial pass comes first because it gives the size and counts needed to step over a set,
    // or to refuse it, before any record is written.
    if (!decodeTryXLLChSetHeader(bs, ch.headerSize + x->chSetHeaderBytes, ctx->one2OneMapChannels2Speakers,
                                 ch.channelMaskBits, h, ctx->replacementSets, &size, &n, &hier, &codes, &rows,
                                 &setBands[h], &skip)) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error decoding XLL Channel Set Header %d\n", static_cast<int>(x->numChSetRecords));
      return zorFalse;
    }
    // Includes sets that are skipped or refused below, since the NavI table is read with the band
    // counts of the stream's sets, not just of those with a record.
    x->maxFreqBands = std::max(x->maxFreqBands, setBands[h]);
    if (skip) {
      x->chSetHeaderBytes += size;
      continue;
    }
    // Once a set is refused, later ones are refused too, but their headers are still stepped over
    // so that the reader ends where the NavI table starts. Refusal is not an error: the sets
    // before it are kept.
    if (refused || codes > ZOR_XLL_MAX_DMIX_CODES || rows > ZOR_XLL_MAX_DMIX_ROWS ||
        x->numChSetRecords >= ZOR_XLL_MAX_CHANNEL_SETS || !decodeFurther) {
      x->chSetHeaderBytes += size;
      refused = true;
      continue;
    }
    const zorUInt32 index = x->numChSetRecords;
    zorXLLChSetHeader &r = rec(x, index);
    placeInStores(x, r, codesBefore, rowsBefore);
    r.chSetIndex = static_cast<zorUInt8>(h);
    const zorUInt32 first = x->numChannelsDecoded;
    // A set that would need a seventh channel is only parsed: 4 + 2 = 6 still fits, 5 + 2 = 7 does
    // not. The flag stays set for the rest of the frame, so decoded records form an unbroken run
    // from record 0 and numChSetsDecoded can bound loops over them.
    if (parseOnly || first + n >= 7) parseOnly = true;
    pointChannelStorage(x, r, first, !parseOnly);
    r.decoded = parseOnly ? 0 : 1;
    // Reads the same header again from the same offset, this time into the record; the byte total
    // has not moved since the trial pass.
    if (!decodeXLLChSetHeader(&r, bs, ch.headerSize + x->chSetHeaderBytes, ctx->one2OneMapChannels2Speakers,
                              ch.channelMaskBits, ch.numChSets, ch.scalableLSBs, ch.segmentSizeBits,
                              parseOnly ? 1 : 0)) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error decoding XLL Channel Set Header %d\n", static_cast<int>(x->numChSetRecords));
      return zorFalse;
    }
    // The limit itself belongs to the lower group: 48000 gives 256 samples, 96000 gives 512.
    x->samplesPerSSFrame[index] = r.sampleRate > 48000 ? 512 : 256;
    if (!parseOnly) {
      for (zorUInt32 k = 0; k < n; ++k) {
        // Bit k of the mask belongs to the set's channel k. With first = 2 and a mask of binary
        // 01, channel 2 gets 1 and channel 3 gets 0.
        x->residualEncode[first + k] = static_cast<zorUInt32>((r.residualEncodeMask >> k) & 1u);
        x->pcmResolution[first + k] = r.pcmResolution;
        x->chSetOfChannel[first + k] = index;
      }
      x->chSetCodingParams[index] = r.codingParams;
      x->numChannelsDecoded = static_cast<zorUInt8>(first + n);
      ++x->numChSetsDecoded;
      r.numChannelsToDecode = n;
      // Without one-to-one mapping and with representation type 1, the first decoded set is
      // enough; the sets after it then take the refused path.
      if (ctx->one2OneMapChannels2Speakers == 0 && ctx->representationType == 1) decodeFurther = false;
    }
    XLLChSetHeaderPostProcessing(&r, &x->chSetHeaderBytes, ch.numChSets);
    ++x->numChSetRecords;
  }
  return zorTrue;
}

// Frames the NavI table and the segment arithmetic cannot hold are refused
// before the table is read.
zorInt32 checkFrameLayout(zorDecoderXLLInstance *x) {
  const zorXLLCommonHeader &ch = x->commonHeader;
  if (ch.segmentsPerFrame > ZOR_XLL_MAX_SEGMENTS) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Too many segments to process\n");
    return zorFalse;
  }
  // The order of the tests matters: FrameStart zeroed segPerSSFrame, so it can be compared with
  // the LSB limit only after the calculation has succeeded.
  if (x->maxFreqBands > ZOR_XLL_MAX_BANDS || !calculateSegmentsPerSubSubFrame(x) ||
      (ch.scalableLSBs && x->segPerSSFrame > ZOR_XLL_LSB_SEGMENTS)) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "XLL frame layout not supported\n");
    return zorFalse;
  }
  return zorTrue;
}

}  // namespace

extern "C" {

// Size of the record alone, for callers that keep it apart from the scratch memory.
zorUInt32 zorDecoderXLLInstance_GetSizeOf_Persistent(void) { return kRecordBytes; }

zorUInt32 zorDecoderXLLInstance_GetSizeOf_Scratch(const ZORDecChannelLimits *limits) {
  (void)limits;
  return kScratchBytes;
}

// Enough for the layout with record and blocks in one piece. That layout is aligned once, and the
// scratch size already includes the spare bytes for it.
zorUInt32 zorDecoderXLLInstance_GetSizeOf(const ZORDecChannelLimits *limits) {
  return zorDecoderXLLInstance_GetSizeOf_Persistent() + zorDecoderXLLInstance_GetSizeOf_Scratch(limits);
}

// Caller memory takes precedence over the callbacks. In that case the incoming *instance selects
// the layout, so it must be null or point to the caller's record; the allocator path ignores its
// old value.
zorInt32 zorDecoderXLLInstance_Create(zorDecoderXLLInstance **instance, void *memory,
                                      const ZORDecMemoryCallbacks *callbacks, const ZORDecChannelLimits *limits) {
  (void)limits;  // the tables always hold 6 channels and 4 sets
  ZOR_CHECK_PTR(instance, zorFalse);
  if (memory) {
    createInMemory(instance, memory);
  } else if (callbacks && callbacks->alloc && callbacks->free) {
    if (!createFromAllocator(instance, callbacks)) return zorFalse;
  } else {
    return zorFalse;
  }
  (*instance)->maxChannels = kChannels;
  (*instance)->maxChSets = kSets;
  return zorTrue;
}

// Does nothing, and still reports success, for an instance in caller memory. Otherwise it frees in
// the reverse order of creation, with the record last because the other pointers are read from it.
zorInt32 zorDecoderXLLInstance_Destroy(zorDecoderXLLInstance *x, const ZORDecMemoryCallbacks *cb) {
  if (!x || !cb || !cb->free || !x->allocatedByCallbacks) return zorTrue;
  // Slot 0 of each array is the start of its block, so one call frees the array for all channels.
  for (int i = 4; i-- > 0;) cb->free(arraySlots(x, i)[0], cb->userData);
  for (zorUInt32 k = kChannels; k-- > 0;) cb->free(x->sampleBuffer[k], cb->userData);
  cb->free(x->chSetHeaders, cb->userData);
  cb->free(x->frameState, cb->userData);
  cb->free(x->naviTable, cb->userData);
  cb->free(x, cb->userData);
  return zorTrue;
}

// Returns the instance to its state after creation: contents are zeroed, while limits, ownership
// and block pointers survive. The initialised flag does not, so FrameStart fails until
// zorDecoderLossLessInitialize has run again.
zorInt32 zorDecoderXLLInstance_Flush(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorDecoderXLLInstance keep;
  std::memcpy(&keep, x, sizeof keep);
  // Has to come before the record is cleared, which would wipe the pointers this call follows.
  clearBlocks(x);
  std::memset(x, 0, sizeof *x);
  x->maxChannels = keep.maxChannels;
  x->maxChSets = keep.maxChSets;
  x->allocatedByCallbacks = keep.allocatedByCallbacks;
  x->naviTable = keep.naviTable;
  x->frameState = keep.frameState;
  x->chSetHeaders = keep.chSetHeaders;
  std::memcpy(x->sampleBuffer, keep.sampleBuffer, sizeof x->sampleBuffer);
  std::memcpy(x->predCoeffs, keep.predCoeffs, sizeof x->predCoeffs);
  std::memcpy(x->predHistory, keep.predHistory, sizeof x->predHistory);
  std::memcpy(x->fixedState, keep.fixedState, sizeof x->fixedState);
  std::memcpy(x->rcIndices, keep.rcIndices, sizeof x->rcIndices);
  return zorTrue;
}

// Flushes before it looks at initRecord, so a null configuration still discards the old state and
// leaves the instance uninitialised.
zorInt32 zorDecoderLossLessInitialize(const zorUInt32 *initRecord, zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorDecoderXLLInstance_Flush(x);
  if (!initRecord) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid Config Pointer\n");
    return zorFalse;
  }
  x->initRecord[0] = initRecord[0];
  x->initRecord[1] = initRecord[1];
  for (zorUInt32 i = 0; i < kSets; ++i) {
    zorXLLChSetHeader &r = rec(x, i);
    r.numDmixEntries = 0;
    r.prevDmixChannels = 0;
    r.dmixCoeffsReady = 0;
    r.prevDmixValid = 0;
    r.dmixChannels = 0;
    r.numDmixCodes = 0;
    r.chSetIndex = static_cast<zorUInt8>(i);
    // Chains each record to the one before it, with null at the first. The flush above cleared the
    // headers, so the links can only be set after it.
    r.prevChSetHeader = i ? &rec(x, i - 1) : nullptr;
  }
  x->initialised = 1;
  return zorTrue;
}

// Prepares a frame in a fixed order: common header, set headers, layout check, NavI table, then
// downmix set-up. A failure skips the later steps. The return value and *frameValid are separate:
// the latter becomes 0 when no channel was decoded, so a failed frame can still leave it at 1.
zorInt32 zorDecoderLossLessFrameStart(zorDecoderLossLessContext *ctx, zorUInt32 *bandCount, zorUInt32 *decodedSets,
                                      struct zorDownmixer *xllDownmixer, struct zorDownmixer *coreDownmixer,
                                      zorUInt32 *frameValid) {
  ZOR_CHECK_PTR(ctx, zorFalse);
  ZOR_CHECK_PTR(ctx->instance, zorFalse);
  ZOR_CHECK_PTR(frameValid, zorFalse);
  zorDecoderXLLInstance *x = ctx->instance;
  *frameValid = 1;
  x->segPerSSFrame = 0;
  x->representationType = ctx->representationType;
  if (!ctx->segment) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error Updating internal Bitstream\n");
    return zorFalse;
  }
  zorBitstreamClone(&x->bitstream, ctx->segment);
  // The caller's reader is moved past the data at once, whatever becomes of the frame; decoding
  // goes on with the instance's clone.
  zorBitstreamMoveToEnd(ctx->segment);
  x->one2OneMapChannels2Speakers = ctx->one2OneMapChannels2Speakers;
  x->chSetHeaderBytes = 0;
  x->maxFreqBands = 0;
  x->numChannelsDecoded = 0;
  x->numChSetsDecoded = 0;
  x->numChSetRecords = 0;

  // From here failures are carried in ok instead of returning, so that the resets further down
  // also happen for a bad frame.
  zorInt32 ok = x->initialised ? zorTrue : zorFalse;
  if (ok && !decodeXLLCommonHeader(&x->commonHeader, &x->bitstream)) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error decoding XLL Common Header\n");
    ok = zorFalse;
  }
  // Indexed by the set's position in the stream, not by record, so it needs room for skipped and
  // refused sets too.
  zorUInt8 setBands[ZOR_XLL_MAX_STREAM_SETS] = {};
  if (ok) {
    // Only values made ready last frame can become previous-frame values.
    bool ready = false;
    for (zorUInt32 i = 0; i < kSets; ++i) ready = ready || rec(x, i).dmixCoeffsReady;
    // The copy must be taken before readChannelSets, which gives the sets new offsets and lets new
    // values into the working stores.
    if (ready) {
      std::memcpy(x->lastDmixCoeffValues, x->dmixCoeffValues, sizeof x->lastDmixCoeffValues);
      std::memcpy(x->lastDmixInvScales, x->dmixInvScales, sizeof x->lastDmixInvScales);
    }
    ok = readChannelSets(ctx, setBands);
  }
  for (zorUInt32 i = 0; i < x->numChSetsDecoded; ++i) std::memset(rec(x, i).dmixRamp, 0, sizeof rec(x, i).dmixRamp);
  std::memset(x->esScaleRamp[0], 0, sizeof x->esScaleRamp[0]);
  std::memset(x->invScaleRamp, 0, sizeof x->invScaleRamp);
  // A later primary downmix must not be read as the last stream's stereo rows.
  x->embStereoNumValues = 0;
  if (ok) {
    const zorXLLCommonHeader &ch = x->commonHeader;
    // The NavI table follows the last set header directly, so the reader must stand exactly there:
    // 30 header bytes and 50 set-header bytes require bit 640. Otherwise the table would be read
    // from the wrong place.
    if (bitsFromStart(&x->bitstream) != static_cast<zorInt32>((ch.headerSize + x->chSetHeaderBytes) * 8)) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error reading channel set headers\n");
      ok = zorFalse;
    }
    if (ok) ok = checkFrameLayout(x);
    if (ok)
      ok = initializeNavITable(&x->bitstream, x->maxFreqBands, setBands, ch.segmentsPerFrame, ch.numChSets,
                               ch.segmentSizeBits, x->naviTable);
    if (ok) {
      x->samplesDecoded = 0;
      x->ssfSamplePosition = 0;
      x->currentSegment = 0;
      zorXLLDeriveEmbeddedStereoDownmixCoefficients(x);
      // Gets the rejected flag by value, as it stands before the configuration call below is
      // handed its address; keep the two in this order.
      zorXLLManageNumChannelsDecoded(x, xllDownmixer, coreDownmixer, x->representationType,
                                     ctx->soundFieldRejected);
      ok = zorManageCfgForNotOne2OneCh2Spkr(x, xllDownmixer, coreDownmixer, x->representationType,
                                            ctx->corePresent, &ctx->soundFieldRejected, ctx->soundFieldIndex);
    }
    if (ok) {
      // The caller's counts are written only when the whole set-up succeeded; after a failure they
      // keep their old values.
      if (bandCount) *bandCount = 1;
      if (decodedSets) *decodedSets = x->numChSetsDecoded;
    }
  }
  // With 0 here, DecodePartial runs no segments and GetNumSubSubFrames reports 0, even if the
  // failure came after the layout was worked out.
  if (!ok) x->segPerSSFrame = 0;
  if (x->numChannelsDecoded == 0) *frameValid = 0;
  if (ok) x->embDwnMixPrepNeeded = 1;
  x->reversalSetKnown = 0;
  return ok;
}

// Decodes segPerSSFrame segments of the set ctx->currentChSet, continuing where the instance's
// bitstream stands, and fills that set's slots in the band descriptor.
zorInt32 zorDecoderLossLessDecodePartial(zorDecoderLossLessContext *ctx, zorPCMDescriptor *band, zorUInt32 *valid,
                                         zorInt32 *historyTaps, zorUInt32 *historyValues) {
  ZOR_CHECK_PTR(ctx, zorFalse);
  ZOR_CHECK_PTR(ctx->instance, zorFalse);
  ZOR_CHECK_PTR(band, zorFalse);
  ZOR_CHECK_PTR(valid, zorFalse);
  zorDecoderXLLInstance *x = ctx->instance;
  const zorUInt32 set = ctx->currentChSet;
  if (set >= x->numChSetsDecoded) {
    *valid = 0;
    return zorFalse;
  }
  zorUInt32 offset = 0;
  // The set's first channel slot is the number of channels in the sets before it: after two sets
  // of 2 channels, the third starts at slot 4.
  for (zorUInt32 i = 0; i < set; ++i) offset += rec(x, i).numChannels;
  // Saves the history before any segment changes it, so that a failure below can put it back.
  if (historyTaps && historyValues) zorDecoderStorePrevDecHistoryFreqBand(historyTaps, historyValues, offset);
  const zorXLLChSetHeader &r = rec(x, set);
  zorInt32 *buffers[ZOR_XLL_MAX_CHANNELS] = {};
  zorInt32 *reordered[ZOR_XLL_MAX_CHANNELS] = {};
  for (zorUInt32 k = 0; k < r.numChannels && offset + k < kChannels; ++k) {
    const zorUInt32 slot = offset + k;
    // The descriptor gets the buffers in plain order first, so its slots are filled even when
    // decoding is skipped or fails.
    band->sampleBuffer[slot] = buffers[k] = reordered[k] = x->sampleBuffer[slot];
    band->sampleRate[slot] = r.sampleRate;
    band->bitWidth[slot] = r.storageWidth;
  }
  zorInt32 result = zorTrue;
  // On an embedded-downmix first frame no segment is decoded, yet the call succeeds with *valid =
  // 1; numSamples is left untouched.
  if (!zorDecoderLossLessIsEmbDwnMixFirstFrame(x)) {
    const zorUInt32 sps = x->commonHeader.samplesPerSegment;
    for (zorUInt32 s = 0; s < x->segPerSSFrame; ++s) {
      if (!zorXLLDecodeChannelSet(x, set, ctx->currentBand, offset, ctx->subFramePosition, &x->bitstream,
                                  historyTaps, historyValues, buffers, reordered)) {
        // Segments that did decode have already changed the history, so it goes back as a whole
        // instead of staying half updated.
        if (historyTaps && historyValues) zorDecoderRecallPrevDecHistoryFreqBand(historyTaps, historyValues);
        result = zorFalse;
        break;
      }
      // Advanced only after a segment has decoded, so a failure leaves the counters at the segment
      // that failed.
      ++x->currentSegment;
      x->samplesDecoded += sps;
      x->ssfSamplePosition += sps;
    }
    if (result) {
      band->numSamples = x->ssfSamplePosition;
      // Hands over the buffers in the order the decoding call left them in, replacing the plain
      // order set above.
      for (zorUInt32 k = 0; k < r.numChannels && offset + k < kChannels; ++k)
        band->sampleBuffer[offset + k] = reordered[k];
    }
  }
  *valid = result ? 1u : 0u;
  return result;
}

void zorSetupScalableLSBs(zorDecoderLossLessContext *ctx, zorUInt32 bandCount, zorUInt32 decodedSets) {
  ZOR_CHECK_PTR_VOID(ctx);
  ZOR_CHECK_PTR_VOID(ctx->instance);
  zorDecoderXLLInstance *x = ctx->instance;
  const zorXLLCommonHeader &ch = x->commonHeader;
  const zorUInt32 bands = std::min(bandCount, ZOR_XLL_MAX_BANDS);
  const zorUInt32 sets = std::min<zorUInt32>(decodedSets, x->numChSetsDecoded);
  // Counts channels across the sets, while k restarts in each set; lsbShift is indexed by p, the
  // set's own arrays by k.
  zorUInt32 p = 0;
  for (zorUInt32 s = 0; s < sets; ++s) {
    const zorXLLChSetHeader &r = rec(x, s);
    for (zorUInt32 k = 0; k < r.numChannels && p < kChannels; ++k, ++p) {
      for (zorUInt32 b = 0; b < bands; ++b) {
        zorInt32 shift = 0;
        if (ch.scalableLSBs && r.lsbSectionSize != 0) {
          // A nonzero fixed width overrides the per-channel count. A nonzero adjustment takes one
          // bit off the count: count 4 with adjustment 0 shifts by 4, count 4 with adjustment 2 by
          // 2 + 3 = 5, and count 0 with adjustment 2 by 2.
          zorInt32 n = static_cast<zorInt32>(ch.fixedLSBWidth ? ch.fixedLSBWidth : r.lsbCount[k]);
          const zorInt32 a = static_cast<zorInt32>(r.bitWidthAdjust[k]);
          if (a != 0 && n >= 1) --n;
          shift = a + n;
        }
        x->lsbShift[b][p] = shift;
      }
    }
  }
}

// Moves the lossless samples into the core output buffers, channel by channel. A channel with a
// missing buffer is reported and passed over, and the call still succeeds.
zorInt32 zorDecoderLossLessCombine(zorDecoderLossLessContext *ctx, zorInt32 **coreOutput, zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR(ctx, zorFalse);
  ZOR_CHECK_PTR(ctx->instance, zorFalse);
  ZOR_CHECK_PTR(desc, zorFalse);
  zorDecoderXLLInstance *x = ctx->instance;
  // Limits the copy to what one channel buffer holds, whatever the descriptor says.
  const zorUInt32 samples = std::min(desc->numSamples, ZOR_XLL_BUFFER_SAMPLES);
  for (zorUInt32 p = 0; p < x->numChannelsDecoded && p < kChannels; ++p) {
    zorInt32 *core = coreOutput ? coreOutput[p] : nullptr;
    const zorInt32 *lossless = desc->sampleBuffer[p];
    if (!core || !lossless) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
      continue;
    }
    if (x->embDwnMixFirstFrame) continue;
    // A channel coded as the core plus a residual keeps its core samples.
    const bool residualOnCore = ctx->corePresent && x->residualEncode[p] == 0;
    // When both pointers name the same buffer the samples are already in place, and memcpy must
    // not be given overlapping memory.
    if (!residualOnCore && core != lossless) std::memcpy(core, lossless, samples * sizeof(zorInt32));
    // True when the shift exceeds the resolution minus 24. A 16-bit channel with shift 0 gives 8
    // and has its width set; a 24-bit channel with shift 0 gives 0 and keeps the old width, but
    // with shift 2 it is set to 24.
    if (x->lsbShift[0][p] - static_cast<zorInt32>(x->pcmResolution[p]) + 24 > 0)
      desc->bitWidth[p] = static_cast<zorUInt16>(x->pcmResolution[p]);
  }
  return zorTrue;
}

zorInt32 zorDecoderLossLessOutputCore(zorDecoderLossLessContext *ctx, zorInt32 **coreOutput,
                                      zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR(ctx, zorFalse);
  ZOR_CHECK_PTR(ctx->instance, zorFalse);
  ZOR_CHECK_PTR(desc, zorFalse);
  // Only reports missing buffers; no sample is copied or changed.
  for (zorUInt32 p = 0; p < ctx->instance->numChannelsDecoded && p < kChannels; ++p)
    if (!coreOutput || !coreOutput[p] || !desc->sampleBuffer[p]) ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
  return zorTrue;
}

// Belongs after the frame's last partial decode, since it moves the reader those calls use on to a
// word boundary.
void zorDecoderLossLessFrameEnd(zorDecoderLossLessContext *ctx) {
  ZOR_CHECK_PTR_VOID(ctx);
  ZOR_CHECK_PTR_VOID(ctx->instance);
  zorDecoderXLLInstance *x = ctx->instance;
  zorBitstreamMoveTo32BitBoundary(&x->bitstream);
  // Keeps this frame's scales as the previous ones before the next frame can replace them.
  std::memcpy(x->prevTotalScale, x->totalScale, sizeof x->prevTotalScale);
}

zorInt32 zorDecoderLossLessGetNumSubSubFrames(zorDecoderLossLessContext *ctx, zorUInt32 *count) {
  ZOR_CHECK_PTR(count, zorFalse);
  *count = 0;
  ZOR_CHECK_PTR(ctx, zorFalse);
  ZOR_CHECK_PTR(ctx->instance, zorFalse);
  const zorDecoderXLLInstance *x = ctx->instance;
  // 16 segments per frame at 4 per step give 4. The test avoids a division by zero after a failed
  // frame start, when the count stays 0.
  if (x->segPerSSFrame) *count = x->commonHeader.segmentsPerFrame / x->segPerSSFrame;
  return zorTrue;
}

zorUInt32 zorGetNumDecodedChSet(const zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, 0);
  return x->numChSetsDecoded;
}

// The number of sets the common header announces, which can exceed the decoded count when sets are
// skipped, refused or only parsed.
zorUInt32 zorGetNumDecodableChSet(const zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, 0);
  return x->commonHeader.numChSets;
}

// Tells whether the core decoder's output is needed as well. The tests run from the general to the
// special, and the first that applies decides.
zorInt32 zorUseLossyDecoder(zorDecoderXLLInstance *x, zorUInt32 codingMode) {
  ZOR_CHECK_PTR(x, zorTrue);
  if (codingMode != 0) return zorFalse;
  if (zorDecoderLossLessIsEmbDwnMixFirstFrame(x)) return zorTrue;
  // One channel coded as a residual on the core is enough to need it; this is the same flag value
  // for which Combine keeps the core samples.
  for (zorUInt32 p = 0; p < x->numChannelsDecoded && p < kChannels; ++p)
    if (x->residualEncode[p] == 0) return zorTrue;
  if (x->numChSetsDecoded > 1) return zorTrue;
  if (x->numChSetsDecoded == 1) {
    zorUInt8 highest = 0;
    zorDecoderXLLGetLLAMODE(x, &highest, 1);
    if (highest == 0 && x->commonHeader.numChSets == 1) return zorTrue;
  }
  // With no decoded set the answer is no. Past this point exactly one set is decoded, as larger
  // counts have returned above.
  if (x->numChSetsDecoded == 0) return zorFalse;
  // Starts at 0, so if no count is delivered the result is zorTrue; only a two-channel group does
  // without the core.
  zorUInt8 channels = 0;
  zorXLLGetNumChannelsInPrimaryChSetGrp(x, &channels);
  return channels == 2 ? zorFalse : zorTrue;
}

zorInt32 zorDecoderLossLessDecode(zorDecoderLossLessContext *ctx, void *a, void *b, void *c) {
  (void)ctx;
  (void)a;
  (void)b;
  (void)c;
  return zorTrue;
}

void ResetDecimationHistory(zorInt32 *taps) {
  ZOR_CHECK_PTR_VOID(taps);
  std::memset(taps, 0, ZOR_XLL_HISTORY_BLOCK_WORDS * sizeof(zorInt32));
}

// Both arrays hold a live half followed by a saved half. With 6 channels, channel 2's taps go to
// the place of channel 8 and values[2] to values[8]. Channels below first keep the copy an earlier
// call made.
void zorDecoderStorePrevDecHistoryFreqBand(zorInt32 *taps, zorUInt32 *values, zorUInt32 first) {
  ZOR_CHECK_PTR_VOID(taps);
  ZOR_CHECK_PTR_VOID(values);
  constexpr zorUInt32 saved = kChannels * ZOR_XLL_HISTORY_TAPS;
  for (zorUInt32 ch = first; ch < kChannels; ++ch) {
    std::memcpy(taps + saved + ch * ZOR_XLL_HISTORY_TAPS, taps + ch * ZOR_XLL_HISTORY_TAPS,
                ZOR_XLL_HISTORY_TAPS * sizeof(zorInt32));
    values[kChannels + ch] = values[ch];
  }
}

// Restores the whole saved half, including channels the latest store left out; those return to the
// state of the earlier store that saved them.
void zorDecoderRecallPrevDecHistoryFreqBand(zorInt32 *taps, zorUInt32 *values) {
  ZOR_CHECK_PTR_VOID(taps);
  ZOR_CHECK_PTR_VOID(values);
  constexpr zorUInt32 saved = kChannels * ZOR_XLL_HISTORY_TAPS;
  std::memcpy(taps, taps + saved, saved * sizeof(zorInt32));
  std::memcpy(values, values + kChannels, kChannels * sizeof(zorUInt32));
}

}  // extern "C"
