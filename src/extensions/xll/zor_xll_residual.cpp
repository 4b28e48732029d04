// Residual decoding of one channel set in one segment: coding parameters,
// CRC checks, Rice and binary MSB residuals, the band-1 decimator history,
// then inverse prediction and decorrelation; and the scalable LSB stage.
#include <algorithm>
#include <cstring>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "common/zor_crc16.h"
#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_internal.h"
#include "extensions/xll/zor_xll_residual.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

#if ZOR_CMFB_X86_KERNELS
/* (msb << shift) + (lsb << adjust), eight samples a step. Returns the
 * samples done. */
__attribute__((target("avx2"))) zorUInt32 combineAvx2(zorInt32 *msb, const zorInt32 *lsb, zorInt32 shift,
                                                      zorUInt32 adjust, zorUInt32 count) {
  // Counts are masked to 0..31 as in the scalar form. Without the mask the vector shift would turn
  // a count of 32 or more into all zeros, and the two forms would disagree.
  const __m128i s = _mm_cvtsi32_si128(static_cast<int>(static_cast<zorUInt32>(shift) & 31u));
  const __m128i a = _mm_cvtsi32_si128(static_cast<int>(adjust & 31u));
  zorUInt32 i = 0;
  // Only whole groups of eight are done here; with count 20 the result is 16 and the caller
  // finishes the last four.
  for (; i + 8 <= count; i += 8) {
    __m256i *m = reinterpret_cast<__m256i *>(msb + i);
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lsb + i));
    _mm256_storeu_si256(m, _mm256_add_epi32(_mm256_sll_epi32(_mm256_loadu_si256(m), s), _mm256_sll_epi32(l, a)));
  }
  return i;
}
#endif


using zor::xll::orderBits;

// Undoes the sign folding: even codes are the non-negative values, odd codes the negative ones, so
// 0, 1, 2, 3, 4 become 0, -1, 1, -2, 2.
inline zorInt32 foldU(zorUInt32 u) { return static_cast<zorInt32>((u >> 1) ^ (0u - (u & 1u))); }

inline zorUInt32 take(zorBitstreamSegment *r, zorUInt32 n) { return zor::bits::extractUnsigned(r, static_cast<zorInt32>(n)); }

// The offset counts bytes from the segment's start, not from the current position, hence the
// rewind first.
void moveToByte(zorBitstreamSegment *r, zorUInt32 offset) {
  zorBitstreamMoveToStart(r);
  zor::bits::fastForward(r, static_cast<zorInt32>(offset) * 8);
}

// Size of the whole segment in bytes, wherever the reader stands; it bounds offsets that also
// count from the start.
zorUInt64 dataBytes(const zorBitstreamSegment *r) {
  return static_cast<zorUInt64>(zorBitstreamBitDistanceBetweenPositions(&r->start, &r->end)) / 8;
}

// The range includes its own stored checksum, so an intact range ends at 0. The reader is left
// behind the checked bytes, and a caller that still has to parse them must restore its position.
bool crcPasses(zorBitstreamSegment *r, zorUInt32 offset, zorUInt32 bytes) {
  moveToByte(r, offset);
  zorUInt16 crc = 0xFFFF;
  zorDecoderCrc16UpdateBulk(r, &crc, static_cast<zorInt32>(bytes) * 8);
  return crc == 0;
}

// Rice value: unary quotient then k bits; false when the bits run out.
inline bool riceValue(zorBitstreamSegment *r, zorUInt32 k, zorUInt32 *u) {
  // The value is q x 2^k plus k low bits: with k = 2 the bits 001 11 give q = 2 and 2 x 4 + 3 =
  // 11. When the low bits are missing, the quotient has already been consumed.
  zorUInt32 q = 0;
  if (!extractUnary(r, &q)) return false;
  if (k == 0) {
    *u = q;
    return true;
  }
  if (r->bitsLeft < static_cast<zorInt32>(k)) return false;
  *u = (q << (k & 31u)) + take(r, k);
  return true;
}

// The residual loops' cursor: Rice values through the buffer, falling back
// to the segment's reader near the end or for a long quotient.
struct RiceCursor : zor::xll::BitCursor {
  using BitCursor::BitCursor;
  // Fast path of riceValue on the 64-bit buffer, whose top bit is the next bit of the stream. It
  // must yield the same values and consume the same bits as the reader path below it.
  bool rice(zorUInt32 k, zorUInt32 *u) {
    refill();
    // The buffer's fill and the data left in the segment both limit a code, so the smaller one
    // decides whether it lies wholly in the buffer.
    const zorInt64 valid = have < left ? have : left;
    // Counting leading zeros is undefined for 0, and a zero buffer does not hold the end of the
    // quotient anyway.
    if (buf != 0) {
      const zorUInt32 zeros = static_cast<zorUInt32>(__builtin_clzll(buf));
      const zorUInt32 length = zeros + 1 + k;
      if (static_cast<zorInt64>(length) <= valid) {
        // Shifted in two steps because zeros can be 63, and a single shift by 64 is undefined. The
        // test of k below avoids the same shift for k = 0.
        const zorUInt64 rest = buf << zeros << 1;
        *u = (zeros << (k & 31u)) + (k ? static_cast<zorUInt32>(rest >> (64 - k)) : 0);
        consume(length);
        return true;
      }
    }
    // A long quotient, or the end of the data near: through the reader.
    zorBitstreamSegment r{};
    // The position goes out to a temporary reader and the cursor is rebuilt from it, also on
    // failure, so a later store() reports where the reading stopped.
    store(&r);
    const bool ok = riceValue(&r, k, u);
    static_cast<BitCursor &>(*this) = BitCursor(&r);
    return ok;
  }
};


void runOut(zorUInt32 k) {
  if (k)
    ZOR_DEBUG(ZOR_DEBUG_WARN, "End of Stream found while unpacking residuals\n");
  else
    ZOR_DEBUG(ZOR_DEBUG_WARN, "End of Stream found while unpacking unary code\n");
}

// Index of the set's first channel in the arrays that run across all sets: after sets of 2 and 3
// channels, set 2 starts at 5.
zorUInt32 channelOffsetOf(const zorDecoderXLLInstance *x, zorUInt32 set) {
  zorUInt32 offset = 0;
  for (zorUInt32 i = 0; i < set; ++i) offset += x->chSetHeaders[i].numChannels;
  return offset;
}

}  // namespace

extern "C" {

void getSegmentType(zorBitstreamSegment *r, zorUInt32 segment, zorUInt32 *reuse, zorUInt32 *shared) {
  *reuse = 0;
  *shared = 0;
  // The first segment has no earlier parameters to reuse, so the stream carries no reuse bit there
  // and reading one would shift everything after it.
  if (segment != 0) *reuse = take(r, 1);
  if (*reuse) return;
  *shared = take(r, 1);
}

void getChannelRiceCode(zorXLLCodingParams *e, zorBitstreamSegment *r, zorUInt8 bits, zorUInt32 shared) {
  e->riceCode = static_cast<zorUInt8>(take(r, 1));
  e->isoWidth = 0;
  // The order of the tests decides which bits are consumed: the isolated-sample flag is read only
  // for unshared Rice parameters. The width is coded minus one, which leaves isoWidth 0 free to
  // mean no isolated samples.
  if (!shared && e->riceCode && take(r, 1)) e->isoWidth = static_cast<zorUInt8>(take(r, bits) + 1);
}

void getChannelCodingParams(zorXLLCodingParams *e, const zorXLLChSetHeader *rec, zorBitstreamSegment *r,
                            zorUInt32 segment, zorUInt32 channel, zorUInt32 band, zorUInt32 shared) {
  (void)band;
  const zorUInt8 bits = rec->codingParamBits;
  // Part A, the first countA samples, has its own parameter because the adaptive predictor has no
  // full history there yet. A shared entry serves every channel and so takes the set's largest
  // order.
  if (segment == 0) {
    e->paramA = static_cast<zorUInt8>(take(r, bits));
    e->countA = shared ? rec->maxAdaptiveOrder : rec->adaptiveOrder[channel];
  } else {
    e->paramA = 0;
    e->countA = 0;
  }
  e->paramB = static_cast<zorUInt8>(take(r, bits));
  // For binary coding the parameters are bit widths, and a width of 1 is never coded: 0 stays 0
  // (all samples zero), 1 means 2 bits, 4 means 5. riceCode must therefore already be read by
  // getChannelRiceCode.
  if (!e->riceCode) {
    if (e->paramA) ++e->paramA;
    if (e->paramB) ++e->paramB;
  }
}

zorInt32 zorXLLGetChannelParams(zorDecoderXLLInstance *x, zorUInt32 set, zorUInt32 band, zorUInt32 *shared,
                                zorBitstreamSegment *r) {
  const zorXLLChSetHeader &rec = x->chSetHeaders[set];
  // The entries live in the set's header and outlast the call, which is what lets a later segment
  // reuse them.
  zorXLLCodingParams *entries = rec.codingParams;
  const zorUInt32 n = std::min<zorUInt32>(rec.numChannels, ZOR_XLL_MAX_CHANNELS);
  zorUInt32 reuse = 0;
  getSegmentType(r, x->currentSegment, &reuse, shared);
  if (reuse) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error decoding XLL coding parameters - missing code\n");
    // Part A belongs to the frame's first segment only.
    for (zorUInt32 k = 0; k < n; ++k) entries[k].countA = 0;
    return zorTrue;
  }
  const zorUInt32 count = *shared ? 1 : n;
  // The stream holds the Rice flags of all entries before the first parameter, so these two loops
  // cannot be merged.
  for (zorUInt32 e = 0; e < count; ++e) getChannelRiceCode(&entries[e], r, rec.codingParamBits, *shared);
  for (zorUInt32 e = 0; e < count; ++e)
    getChannelCodingParams(&entries[e], &rec, r, x->currentSegment, e, band, *shared);
  return zorTrue;
}

// Counts the zeros before the next 1 bit and consumes that bit too, looking at up to 32 bits at a
// time. When the data ends first, the zeros are consumed, their count is stored and the result is
// false.
zorInt32 extractUnary(zorBitstreamSegment *r, zorUInt32 *value) {
  zorUInt32 q = 0;
  for (;;) {
    const zorInt32 avail = r->bitsLeft < 32 ? r->bitsLeft : 32;
    if (avail <= 0) {
      *value = q;
      return zorFalse;
    }
    const zorUInt32 w = zor::bits::lookahead(r, avail);
    if (w == 0) {
      q += static_cast<zorUInt32>(avail);
      zor::bits::fastForward(r, avail);
      continue;
    }
    // The peeked bits are right-aligned, so the unused upper 32 - avail bits are taken off: with
    // avail = 10 and w = 32, 26 - 22 gives 4 zeros, and 5 bits are consumed.
    const zorInt32 zeros = __builtin_clz(w) - (32 - avail);
    zor::bits::fastForward(r, zeros + 1);
    *value = q + static_cast<zorUInt32>(zeros);
    return zorTrue;
  }
}

zorUInt32 zorXLLUnpackExtractBits(zorBitstreamSegment *r, zorInt32 n) { return zor::bits::extractUnsigned(r, n); }

void zorXLLUnpackMSBBinary(zorInt32 *s, zorUInt32 count, zorBitstreamSegment *r, zorUInt32 width) {
  zorUInt32 i = 0;
  // Width 0 reads nothing and yields zeros. Data that ends early also gives zeros for the
  // remaining samples, with no failure reported, unlike the Rice forms.
  if (width != 0)
    for (; i < count && r->bitsLeft >= static_cast<zorInt32>(width); ++i) s[i] = foldU(take(r, width));
  for (; i < count; ++i) s[i] = 0;
}

zorInt32 zorXLLUnpackMSBRiceIso(zorInt32 *s, zorUInt32 count, zorBitstreamSegment *r, zorUInt32 k) {
  // The cursor keeps its own position, so each way out has to store it back into r, or the next
  // read would start at the old place.
  RiceCursor c(r);
  for (zorUInt32 i = 0; i < count; ++i) {
    zorUInt32 u = 0;
    if (!c.rice(k, &u)) {
      c.store(r);
      runOut(k);
      return zorFalse;
    }
    s[i] = foldU(u);
  }
  c.store(r);
  return zorTrue;
}

zorInt32 zorXLLUnpackMSBRiceBinaryIso(zorInt32 *s, zorUInt32 count, zorBitstreamSegment *r, zorUInt32 k,
                                      zorUInt32 isoWidth, const zorUInt8 *isolated) {
  RiceCursor c(r);
  for (zorUInt32 i = 0; i < count; ++i) {
    zorUInt32 u = 0;
    // An isolated sample is a plain isoWidth-bit number instead of a Rice code, which spares a
    // large value its long quotient. Both kinds are sign-folded alike.
    if (isolated[i]) {
      if (c.left < static_cast<zorInt64>(isoWidth)) {
        c.store(r);
        runOut(isoWidth);
        return zorFalse;
      }
      u = c.bits(isoWidth);
    } else if (!c.rice(k, &u)) {
      c.store(r);
      runOut(k);
      return zorFalse;
    }
    s[i] = foldU(u);
  }
  c.store(r);
  return zorTrue;
}

zorInt32 zorXLLUnpackMSB(zorInt32 *s, const zorXLLCommonHeader *h, const zorXLLCodingParams *e,
                         zorBitstreamSegment *r) {
  ZOR_CHECK_PTR(s, zorFalse);
  ZOR_CHECK_PTR(h, zorFalse);
  ZOR_CHECK_PTR(e, zorFalse);
  const zorUInt32 m = h->samplesPerSegment;
  // This keeps m - countA from wrapping below zero and the positions below inside the isolated
  // array.
  if (e->countA > m || m > ZOR_XLL_BUFFER_SAMPLES) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "xll part A longer than the segment\n");
    return zorFalse;
  }
  const zorUInt32 countB = m - e->countA;
  if (!e->riceCode) {
    zorXLLUnpackMSBBinary(s, e->countA, r, e->paramA);
    zorXLLUnpackMSBBinary(s + e->countA, countB, r, e->paramB);
    return zorTrue;
  }
  // Stream order is part A, the isolated sample list if there is one, then part B; each read
  // starts where the last one ended.
  if (!zorXLLUnpackMSBRiceIso(s, e->countA, r, e->paramA)) return zorFalse;
  if (e->isoWidth == 0) return zorXLLUnpackMSBRiceIso(s + e->countA, countB, r, e->paramB);
  zorUInt8 isolated[ZOR_XLL_BUFFER_SAMPLES] = {};
  const zorInt32 n = orderBits(m);
  const zorUInt32 isolatedCount = take(r, static_cast<zorUInt32>(n));
  for (zorUInt32 i = 0; i < isolatedCount; ++i) {
    // Positions count from the start of part B, not of the segment, hence the limit countB. A
    // repeated position only sets the same flag again.
    const zorUInt32 pos = take(r, static_cast<zorUInt32>(n));
    if (pos >= countB) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "xll isolated sample outside part B\n");
      return zorFalse;
    }
    isolated[pos] = 1;
  }
  return zorXLLUnpackMSBRiceBinaryIso(s + e->countA, countB, r, e->paramB, e->isoWidth, isolated);
}

zorInt32 zorXLLUnpackDecimatorHistory(zorInt32 *taps, zorUInt32 *values, const zorUInt32 *speakerBits,
                                      const zorXLLChSetHeader *rec, zorBitstreamSegment *r, zorUInt32 segment,
                                      zorUInt32 band, zorUInt32 offset) {
  // The history is in the stream only in the first segment of bands 1 and 3; in other cases no bit
  // may be consumed.
  if (segment != 0 || (band != 1 && band != 3)) return zorTrue;
  const zorUInt32 width = take(r, 5) + 1;
  // Band 3 has a second block of taps behind the one of band 1.
  zorInt32 *block = taps ? taps + (band == 3 ? ZOR_XLL_HISTORY_BLOCK_WORDS : 0) : nullptr;
  for (zorUInt32 k = 0; k < rec->numChannels; ++k) {
    const zorUInt32 ch = offset + k;
    const bool kept = block && ch < ZOR_XLL_MAX_CHANNELS;
    for (zorUInt32 t = 0; t < ZOR_XLL_HISTORY_TAPS; ++t) {
      // Read even when the channel is not kept, so that the reader still passes over the taps of
      // the channels that follow.
      const zorUInt32 v = take(r, width);
      if (kept) block[ch * ZOR_XLL_HISTORY_TAPS + t] = static_cast<zorInt32>(v);
    }
    // Labels the channel's taps with its speaker bit; band 3 leaves the label as it is.
    if (kept && band == 1 && values && speakerBits) values[ch] = speakerBits[ch];
  }
  return zorTrue;
}

// Finds the set's bytes through the NavI table, reads the parameters, checks the CRCs, unpacks
// every channel's residuals, then undoes prediction and decorrelation in place. A false result
// after the unpacking has begun leaves the buffers partly rewritten.
zorInt32 zorXLLDecodeChannelSet(zorDecoderXLLInstance *x, zorUInt32 set, zorUInt32 band, zorUInt32 offset,
                                zorUInt16 position, zorBitstreamSegment *r, zorInt32 *taps, zorUInt32 *values,
                                zorInt32 **buffers, zorInt32 **reordered) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(r, zorFalse);
  ZOR_CHECK_PTR(buffers, zorFalse);
  ZOR_CHECK_PTR(reordered, zorFalse);
  if (set >= x->numChSetsDecoded || x->segPerSSFrame == 0 || band >= ZOR_XLL_MAX_BANDS) return zorFalse;
  const zorXLLChSetHeader &rec = x->chSetHeaders[set];
  const zorXLLCommonHeader &h = x->commonHeader;
  const zorUInt32 n = rec.numChannels, m = h.samplesPerSegment;
  // A band the set does not have holds no data of its own.
  if (!rec.decoded || band >= rec.numFreqBands || offset + n > ZOR_XLL_MAX_CHANNELS ||
      m * x->segPerSSFrame > ZOR_XLL_BUFFER_SAMPLES)
    return zorFalse;
  const zorUInt32 segment = convertFrameToSeg(position, x->segPerSSFrame, &x->ssfSamplePosition, m);
  x->currentSegment = segment;
  const zorXLLNavITable &t = *x->naviTable;
  const zorInt32 o = calculateNavIOffset(&t, band, segment, rec.chSetIndex);
  if (o < 0) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error reading XLL NavI table\n");
    return zorFalse;
  }
  // The set's data follows the common header, the channel set headers and the NavI table. The sum
  // is made in 64 bits so that it cannot wrap before the range check.
  const zorUInt64 start = zorUInt64{h.headerSize} + x->chSetHeaderBytes + t.naviBytes + static_cast<zorUInt32>(o);
  const zorUInt32 bytes = t.bands[band].segments[segment].chSetBytes[rec.chSetIndex];
  const zorUInt32 lsbBytes = h.scalableLSBs ? rec.lsbSectionSize : 0;
  // The second test also keeps bytes - lsbBytes, used below for the CRC ranges and the LSB offset,
  // from wrapping.
  if (start + bytes > dataBytes(r) || lsbBytes > bytes) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "xll channel set data outside the frame\n");
    return zorFalse;
  }
  const zorUInt32 at = static_cast<zorUInt32>(start);
  moveToByte(r, at);
  zorUInt32 shared = 0;
  zorXLLGetChannelParams(x, set, band, &shared, r);
  zorBitstreamPosition afterParams;
  // The CRC checks move the reader, so the place behind the parameters is kept, together with
  // bitsLeft, to resume the residuals there.
  zorBitstreamGetCurrentBitPosition(r, &afterParams);
  const zorInt32 bitsAfterParams = r->bitsLeft;
  const zorUInt32 mode = h.bandCrcMode;
  // Mode 0 checks nothing, mode 1 the MSB part of band 0, mode 2 also its LSB part, and mode 3
  // both parts in every band.
  if ((band == 0 && mode >= 1) || mode == 3) {
    if (!crcPasses(r, at, bytes - lsbBytes)) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "MSB CRC failed\n");
      return zorFalse;
    }
    if (lsbBytes && ((band == 0 && mode >= 2) || mode == 3) && !crcPasses(r, at + bytes - lsbBytes, lsbBytes)) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "LSB CRC failed\n");
      return zorFalse;
    }
    zorBitstreamMoveToPosition(r, &afterParams);
    r->bitsLeft = bitsAfterParams;
  }
  // Place of the segment within the frame's buffers: with 4 segments per frame, segment 5 has slot
  // 1 and its samples start at m.
  const zorUInt32 slot = x->segPerSSFrame ? segment % x->segPerSSFrame : 0;
  for (zorUInt32 k = 0; k < n; ++k) {
    const zorXLLCodingParams &e = rec.codingParams[shared ? 0 : k];
    if (!zorXLLUnpackMSB(buffers[k] + m * slot, &h, &e, r)) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "zorXLLUnpackMSB() returned false\n");
      return zorFalse;
    }
  }
  // The taps follow the residuals of all channels in the stream, so this has to come after the
  // loop above.
  zorXLLUnpackDecimatorHistory(taps, values, x->channelSpeaker, &rec, r, segment, band, offset);
  // The LSB part is the tail of the set's data: 80 bytes at 100 with 20 LSB bytes give offset 160.
  // zorXLLMSBLSB reads it later. The entry has no band index, so decoding another band of the set
  // replaces it.
  if (h.scalableLSBs && slot < ZOR_XLL_LSB_SEGMENTS) x->lsbOffsets[set][slot] = at + bytes - lsbBytes;
  zorInt32 *segmentSamples[ZOR_XLL_MAX_CHANNELS];
  for (zorUInt32 k = 0; k < n; ++k) {
    segmentSamples[k] = buffers[k] + m * slot;
    // Fixed prediction applies only to channels without adaptive prediction; a channel never gets
    // both.
    if (!rec.adaptiveOrder[k] && rec.fixedOrder[k])
      inverseFixedPrediction(segmentSamples[k], rec.fixedOrder[k], m, segment, rec.fixedState[k]);
  }
  if (!inverseAdaptivePredictionSet(segmentSamples, rec.adaptiveOrder, rec.rcIndices, n, m, segment, rec.predCoeffs,
                                    rec.predHistory)) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "xll prediction order longer than the segment\n");
    return zorFalse;
  }
  // Decorrelation combines finished channel samples, so it has to wait until prediction is undone
  // in all of them.
  if (rec.pairwiseDecorrelation) inverseJChDecorrelation(reordered, buffers, &rec, band, offset, m, segment, x->segPerSSFrame);
  return zorTrue;
}

void zorXLLUnpackLSBCore(zorInt32 *s, zorUInt32 count, zorBitstreamSegment *r, zorUInt32 width) {
  // A channel without LSBs takes no bits, but its samples are still cleared because the caller
  // adds them to the MSBs.
  if (width == 0) {
    std::memset(s, 0, count * sizeof(zorInt32));
    return;
  }
  // extractUnsigned takes what is left of a partly covered sample.
  for (zorUInt32 i = 0; i < count; ++i) s[i] = static_cast<zorInt32>(take(r, width));
}

zorInt32 zorXLLUnpackLSB(zorInt32 *lsb, const zorXLLCommonHeader *h, const zorXLLChSetHeader *rec,
                         zorBitstreamSegment *r, zorUInt32 channel, zorUInt32 band) {
  (void)band;
  zorXLLUnpackLSBCore(lsb, h->samplesPerSegment, r, rec->lsbCount[channel]);
  return zorTrue;
}

void zorXLLCombineMSBLSBPartsCore(zorInt32 *msb, const zorInt32 *lsb, zorInt32 shift, zorUInt32 adjust,
                                  zorUInt32 count) {
  zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
  // The vector form does the first samples and the scalar form goes on from there, so done must be
  // exactly the number already combined; doing a sample twice would shift it twice.
  if (zor::cmfb::useAvx2()) done = combineAvx2(msb, lsb, shift, adjust, count);
#endif
  zor::xll::plain::combineCore(msb + done, lsb + done, shift, adjust, count - done);
}

void zorXLLCombineMSBLSBParts(zorInt32 *msb, const zorInt32 *lsb, zorInt32 shift, const zorXLLCommonHeader *h,
                              const zorXLLChSetHeader *rec, zorUInt32 channel, zorUInt32 band) {
  (void)band;
  zorXLLCombineMSBLSBPartsCore(msb, lsb, shift, rec->bitWidthAdjust[channel], h->samplesPerSegment);
}

zorInt32 zorXLLMSBLSB(zorDecoderLossLessContext *ctx, zorUInt32 band, zorUInt32 set, zorPCMDescriptor *desc) {
  (void)desc;  // each coded channel's LSBs go to its own buffer, wherever the reorder put it
  ZOR_CHECK_PTR(ctx, zorFalse);
  ZOR_CHECK_PTR(ctx->instance, zorFalse);
  zorDecoderXLLInstance *x = ctx->instance;
  const zorXLLCommonHeader &h = x->commonHeader;
  // A set or band with nothing to combine counts as success here and in the test below; the MSB
  // samples stay as they are.
  if (set >= x->numChSetsDecoded || band >= ZOR_XLL_MAX_BANDS) return zorTrue;
  const zorXLLChSetHeader &rec = x->chSetHeaders[set];
  // A set without an LSB section has no LSB data of its own to read.
  if (rec.numFreqBands <= band || !h.scalableLSBs || rec.lsbSectionSize == 0) return zorTrue;
  const zorUInt32 offset = channelOffsetOf(x, set), m = h.samplesPerSegment;
  const zorUInt32 segments = std::min<zorUInt32>(x->segPerSSFrame, ZOR_XLL_LSB_SEGMENTS);
  for (zorUInt32 j = 0; j < segments; ++j) {
    // Needs the offsets that zorXLLDecodeChannelSet recorded. Within a segment the channels' LSBs
    // follow one another, so one seek serves them all.
    moveToByte(&x->bitstream, x->lsbOffsets[set][j]);
    for (zorUInt32 k = 0; k < rec.numChannels && offset + k < ZOR_XLL_MAX_CHANNELS; ++k) {
      // lsbSamples is one scratch buffer for all channels, so each channel must be combined before
      // the next is unpacked.
      zorXLLUnpackLSB(x->lsbSamples, &h, &rec, &x->bitstream, k, band);
      zorXLLCombineMSBLSBParts(x->sampleBuffer[offset + k] + m * j, x->lsbSamples, x->lsbShift[band][offset + k], &h,
                               &rec, k, band);
    }
  }
  return zorTrue;
}

// Only logs the kind of error. The pointer is merely tested for null, and unknown codes also
// return true.
zorInt32 xllErrorHandler(zorInt32 code, const void *pointer) {
  if (!pointer) {
    ZOR_ASSERT_REPORT(pointer);
    return zorFalse;
  }
  if (code >= 1 && code <= 4)
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll hdr is corrupt\n");
  else if (code == 5)
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll freq band 0 is corrupt\n");
  else if (code >= 6 && code <= 8)
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Unsupported xll freq band error passed to handler\n");
  else
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Unknown XLL error passed to handler\n");
  return zorTrue;
}

}  // extern "C"

namespace zor::xll::plain {

void combineCore(zorInt32 *msb, const zorInt32 *lsb, zorInt32 shift, zorUInt32 adjust, zorUInt32 count) {
  // The work is done on unsigned values so that negative samples and overflow wrap: msb -3, shift
  // 4, lsb 5, adjust 0 gives -48 + 5 = -43.
  const zorUInt32 s = static_cast<zorUInt32>(shift) & 31u, a = adjust & 31u;
  for (zorUInt32 i = 0; i < count; ++i)
    msb[i] = static_cast<zorInt32>((static_cast<zorUInt32>(msb[i]) << s) + (static_cast<zorUInt32>(lsb[i]) << a));
}

// Rice decoding straight from the reader, without the buffered cursor. A null isolated makes every
// sample a Rice code; a failure returns false without a message and keeps the samples already
// written.
zorInt32 unpackRice(zorInt32 *s, zorUInt32 count, zorBitstreamSegment *r, zorUInt32 k, zorUInt32 isoWidth,
                    const zorUInt8 *isolated) {
  for (zorUInt32 i = 0; i < count; ++i) {
    zorUInt32 u = 0;
    if (isolated && isolated[i]) {
      if (r->bitsLeft < static_cast<zorInt32>(isoWidth)) return zorFalse;
      u = take(r, isoWidth);
    } else if (!riceValue(r, k, &u)) {
      return zorFalse;
    }
    s[i] = foldU(u);
  }
  return zorTrue;
}

}  // namespace zor::xll::plain
