/*
 * Turns the coded subband samples of one sub-sub-frame into 24-bit samples, working in place in
 * one sample array. decodeVQHighFreqSubBand reads vector indexes for the upper bands, and
 * decodePrimaryAudio reads the sample codes of the lower ones. processAudioSubband needs both
 * results: it scales the codes, adds the ADPCM prediction, looks up the upper bands, fills joint
 * bands from another channel and clears the rest. updateADPCMHistory has to follow it, before new
 * codes overwrite the samples, because the next prediction starts from the last four.
 */
#include <array>
#include <bit>
#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_core_decoder.h"
#include "zor_fixed.h"
#include "core/zor_core_huffman.h"
#include "core/zor_core_scale_blocks.h"
#include "core/zor_core_tables.h"

namespace {

using zor::fx::sat24;
using zor::fx::sat32;

constexpr int kN = ZOR_CORE_SUBBAND_SAMPLES;

constexpr const auto &kBlockLevels = zorCoreBlockCodeLevels;
constexpr const auto &kBlockBits = zorCoreBlockCodeBits;
// ceil(2^32 / L): the division by L as a multiply, exact for codes below 2^19.
constexpr zorInt64 reciprocal(zorInt32 l) { return ((zorInt64{1} << 32) + l - 1) / l; }

// ceil(2^40 / L^i) for i = 1..4 and the block levels up to 25: exact
// quotients of every code below 2^19 (2^19 x 25^4 < 2^40).
constexpr int kMaxTabledLevels = 26;
// Row L serves the divisors L, L^2, L^3 and L^4, so all four quotients come from the code itself
// and none waits for the one before.
struct BlockReciprocals {
  zorInt64 r[4];
};
// Rows 0 and 1 stay zero because the loop starts at 2, so levels below 2 must be ruled out before
// a lookup.
constexpr std::array<BlockReciprocals, kMaxTabledLevels> kBlockReciprocals = [] {
  std::array<BlockReciprocals, kMaxTabledLevels> t{};
  for (zorInt64 l = 2; l < kMaxTabledLevels; ++l) {
    zorInt64 d = 1;
    for (int i = 0; i < 4; ++i) {
      d *= l;
      t[l].r[i] = ((zorInt64{1} << 40) + d - 1) / d;
    }
  }
  return t;
}();

// Huffman group of ABITS a (1..10) and the select below which it is used.
constexpr zorUInt8 huffmanEscape(int a) { return a == 1 ? 1 : (a <= 5 ? 3 : 7); }

void readHuffmanSamples(zorInt32 *out, zorUInt32 bookId, zorBitstreamSegment *seg) {
  // A code that matches nothing gives 0, not the previous sub-sub-frame's value.
  if (zor::core::huffmanDecodeSamples8(zorCoreHuffmanLuts[bookId], seg, out) != 0)
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "HUFFMAN Error");
}

// x[n] * scale * step / 2^22, the product of scale and step first cut to 23
// significant bits; saturated to 24 bits (the 32-bit saturation before it
// never changes the result). The multiplier fits 24 bits, so every product
// is a 32x32-bit one. The common case, a right shift, is left in `block` for
// a batch (returns 1); a left shift is done here (returns 0).
inline int inverseQuantize(zorInt32 scale, zorInt32 stepSize, zorInt32 *x, zor::core::ScaledBlock *block) {
  const zorInt64 product = static_cast<zorInt64>(scale) * stepSize;
  const zorUInt64 magnitude = product < 0 ? 0 - static_cast<zorUInt64>(product) : static_cast<zorUInt64>(product);
  // A zero product has 64 leading zeros, so its length, h and m are all 0 and the block becomes
  // silence. With scale 1000 and step 4194304 (1.0 in Q22) the product has 32 bits, h is 9, m is
  // 8192000 and a right shift of 13 remains: code 3 becomes 3 x 8192000 / 8192 = 3000.
  const int bitLength = 64 - std::countl_zero(magnitude);
  const int h = bitLength > 23 ? bitLength - 23 : 0;
  const zorInt32 m = static_cast<zorInt32>(product >> h);
  if (h < 22) {
    *block = {x, x, m, 22 - h};
    return 1;
  }
  // Reached for products of 45 bits or more; at exactly 45 the shift is 0 and just the
  // multiplication and saturation remain.
  const int shift = h - 22;
  for (int n = 0; n < kN; ++n) x[n] = sat24((static_cast<zorInt64>(x[n]) * m) * (zorInt64{1} << shift));
  return 0;
}

// The sample array has room for five channels, so a larger count in the record is cut before it
// bounds a loop.
int channelCount(const zorCoreSubbandSamples *s) {
  return s->channels > ZOR_CORE_EXT_PRM_CHANNELS ? ZOR_CORE_EXT_PRM_CHANNELS : s->channels;
}

}  // namespace

extern "C" {

// Reads one 10-bit index for each band from vqStartSubband up to subbandCount, the same bands
// processAudioSubband later rebuilds. Ten bits cover the 1024 rows of highFreqVQ exactly. An empty
// channel range reads nothing and still returns 1.
zorInt32 decodeVQHighFreqSubBand(zorCoreHFVQIndexes *vq, const zorCorePrimaryAudioHeader *p,
                                 zorBitstreamSegment *seg, zorInt32 firstChannel,
                                 zorInt32 endChannel) {
  ZOR_CHECK_PTR(vq, 0);
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(seg, 0);
  const int end = endChannel > ZOR_CORE_EXT_PRM_CHANNELS ? ZOR_CORE_EXT_PRM_CHANNELS : endChannel;
  for (int ch = firstChannel < 0 ? 0 : firstChannel; ch < end; ++ch)
    for (int b = p->vqStartSubband[ch]; b < p->subbandCount[ch]; ++b)
      vq->index[ch][b] = static_cast<zorInt32>(zor::bits::extractUnsigned(seg, 10));
  return 1;
}

}  // extern "C"

namespace {

// The two block codes of a subband, levels 2..25: the four digits of each at
// once, each power of L with its own reciprocal. -1 when a code is past L^4-1.
inline zorInt32 blockDecodeTabled(zorInt32 *out, zorInt32 levels, zorInt32 bits, zorBitstreamSegment *seg) {
  const zorInt64 *r = kBlockReciprocals[levels].r;
  const zorInt32 half = (levels - 1) / 2;
  const zorInt64 limit = zorInt64{levels} * levels * levels * levels - 1;
  zorUInt32 codes[2];
  zor::bits::extractUnsignedRun(seg, bits, 2, codes);
  zorInt32 result = 0;
  for (int half4 = 0; half4 < 2; ++half4) {
    const zorInt64 c = codes[half4];
    // A code past the limit still gives digits in range, since q4 takes up the excess: with L = 3,
    // code 81 has q4 = 1 and yields the same samples as code 0. Both codes are consumed either
    // way.
    if (c > limit) result = -1;
    // A code is a number in base L whose lowest digit is the first sample. For L = 3, code 50
    // gives quotients 16, 5, 1 and 0, digits 2, 1, 2, 1 and, less half = 1, the samples 1, 0, 1,
    // 0.
    const zorInt64 q1 = (c * r[0]) >> 40, q2 = (c * r[1]) >> 40, q3 = (c * r[2]) >> 40, q4 = (c * r[3]) >> 40;
    zorInt32 *o = out + 4 * half4;
    o[0] = static_cast<zorInt32>(c - q1 * levels) - half;
    o[1] = static_cast<zorInt32>(q1 - q2 * levels) - half;
    o[2] = static_cast<zorInt32>(q2 - q3 * levels) - half;
    o[3] = static_cast<zorInt32>(q3 - q4 * levels) - half;
  }
  return result;
}

}  // namespace

extern "C" {

// Levels or widths out of range return -1 before a bit is read and leave out untouched. A code
// past the limit also returns -1, but with both codes read and all eight samples written.
zorInt32 decoderCommonBlockDecode(zorInt32 *out, zorInt32 levels, zorInt32 bits,
                                  zorBitstreamSegment *seg, zorInt32 unused) {
  (void)unused;
  ZOR_CHECK_PTR(out, 0);
  ZOR_CHECK_PTR(seg, 0);
  if (levels < 2 || bits < 1 || bits > 19) return -1;  // outside the exact range of the split
  if (levels < kMaxTabledLevels) return blockDecodeTabled(out, levels, bits, seg);
  const zorInt64 inv = reciprocal(levels);
  const zorInt32 half = (levels - 1) / 2;
  const zorInt32 limit = levels * levels * levels * levels - 1;
  zorInt32 result = 0;
  for (int half4 = 0; half4 < 2; ++half4) {
    zorInt32 c = static_cast<zorInt32>(zor::bits::extractUnsigned(seg, bits));
    if (c > limit) result = -1;
    // Here each quotient is the dividend of the next step, so a single reciprocal serves all four
    // digits.
    for (int i = 0; i < 4; ++i) {
      const zorInt32 q = static_cast<zorInt32>((c * inv) >> 32);
      out[4 * half4 + i] = c - q * levels - half;
      c = q;
    }
  }
  return result;
}

// Reads the codes of the bands below vqStartSubband straight into samples, where
// processAudioSubband later scales them. Bands follow each other in the bitstream without markers,
// so each branch has to consume the full width of its codes. A Huffman or block code error does
// not end the loop.
zorInt32 decodePrimaryAudio(zorCoreSubbandSamples *samples, const zorCoreFrameHeader *h,
                            const zorCorePrimaryAudioHeader *p, const zorCoreSideInfo *s,
                            zorInt8 indexPlus1, zorBitstreamSegment *seg, zorInt32 firstChannel,
                            zorInt32 endChannel) {
  ZOR_CHECK_PTR(samples, 0);
  ZOR_CHECK_PTR(h, 0);
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(s, 0);
  ZOR_CHECK_PTR(seg, 0);
  const int end = endChannel > ZOR_CORE_EXT_PRM_CHANNELS ? ZOR_CORE_EXT_PRM_CHANNELS : endChannel;
  for (int ch = firstChannel < 0 ? 0 : firstChannel; ch < end; ++ch) {
    for (int b = 0; b < p->vqStartSubband[ch]; ++b) {
      zorInt32 *out = samples->samples[ch][b];
      const int a = s->ABITS[ch][b];
      if (a <= 0) {
        // Nothing is read for this band, but the array may still hold earlier samples, so zeros
        // must be written; processAudioSubband skips the band and relies on them.
        std::memset(out, 0, kN * sizeof *out);
        continue;
      }
      if (a <= 10) {
        const zorUInt8 sel = p->codebookSelect[ch][a - 1];
        // Selects below the limit name a Huffman book, the others are an escape. For ABITS 5,
        // selects 0 to 2 are books and 3 leads to the block codes.
        if (sel < huffmanEscape(a)) {
          readHuffmanSamples(out, zor::core::huffmanBookId(ZOR_HUFF_SAMPLES_ABITS1 + a - 1, sel), seg);
          continue;
        }
        // ABITS 8 to 10 with an escape go on to the linear codes of a - 3 bits per sample: 5 bits
        // for ABITS 8, 23 for ABITS 26.
        if (a <= 7) {
          static_assert(kBlockLevels[7] < kMaxTabledLevels, "every block-coded ABITS has its reciprocals");
          blockDecodeTabled(out, kBlockLevels[a], kBlockBits[a], seg);
          continue;
        }
      }
      // Linear codes; ABITS 27..31 are read the same way and rebuilt as silence.
      zor::bits::extractSignedRun(seg, a - 3, kN, out);
    }
  }
  // The sync word follows the last sub-sub-frame, or each one when audioSyncInserted is 1. It is
  // read once per call, after the last channel of the range, and a mismatch returns 0 with the
  // samples already written.
  if (h->audioSyncInserted == 1 || indexPlus1 == s->subSubFrameCount) {
    const zorUInt32 sync = zor::bits::extractUnsigned(seg, 16);
    if (sync != ZOR_CORE_DSYNC) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unknown DSYNC %x", sync);
      return 0;
    }
  }
  return 1;
}

void processAudioSubbandInverseQuantizeCore(zorInt32 scale, zorInt32 stepSize, zorInt32 *x) {
  ZOR_CHECK_PTR_VOID(x);
  zor::core::ScaledBlock block;
  // On a return of 0 the samples are already scaled and block was never filled, so it must not be
  // passed on.
  if (inverseQuantize(scale, stepSize, x, &block)) zor::core::scaleBlocksPlain(&block, 1);
}

// Each output is the newest past sample of the next step, so samples must be rebuilt in order. The
// coefficients are Q21, and history is only read; updateADPCMHistory renews it.
void processAudioSubbandInverseADPCMCore(zorInt32 *x, const zorInt32 *history, const zorInt32 *c) {
  ZOR_CHECK_PTR_VOID(x);
  ZOR_CHECK_PTR_VOID(history);
  ZOR_CHECK_PTR_VOID(c);
  // x1 newest .. x4 oldest
  zorInt64 x1 = history[3], x2 = history[2], x3 = history[1], x4 = history[0];
  for (int n = 0; n < kN; ++n) {
    // Adding 2^20, half the divisor, rounds to nearest. With c[0] = 2^21 (1.0), the others 0, x1 =
    // 100 and a residual of 5, p is 100 and the output 105.
    const zorInt64 p = ((zorInt64{1} << 20) + c[0] * x1 + c[1] * x2 + c[2] * x3 + c[3] * x4) >> 21;
    // The inner saturation affects the result: a prediction above the maximum with a residual of
    // -10 gives the maximum less 10, not the maximum.
    const zorInt32 v = sat24(static_cast<zorInt64>(sat24(p)) + x[n]);
    x[n] = v;
    x4 = x3;
    x3 = x2;
    x2 = x1;
    x1 = v;
  }
}

// The order of the passes matters: prediction needs scaled residuals, and joint bands need a
// source channel that is finished, VQ bands included. The codes are replaced by samples, so a
// second call on the same data would scale them again.
zorInt32 processAudioSubband(zorCoreSubbandSamples *samples, const zorCoreFrameHeader *h,
                             const zorCorePrimaryAudioHeader *p, const zorCoreSideInfo *s,
                             const zorCoreHFVQIndexes *vq, const zorCoreADPCMHistory *history,
                             zorInt8 indexPlus1) {
  ZOR_CHECK_PTR(samples, 0);
  ZOR_CHECK_PTR(h, 0);
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(s, 0);
  ZOR_CHECK_PTR(vq, 0);
  ZOR_CHECK_PTR(history, 0);
  const int k = indexPlus1 - 1;
  if (k < 0 || k > 3) {  // the VQ vectors hold four sub-sub-frames
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "sub-sub-frame %d out of range", k);
    return 0;
  }
  const int nch = channelCount(samples);
  const zorInt32 *steps = quantizationStepSizeTables[h->rateCode == 31 ? 1 : 0];

  zor::core::ScaledBlock blocks[ZOR_CORE_SUBBANDS];
  for (int ch = 0; ch < nch; ++ch) {
    int batched = 0;
    for (int b = 0; b < p->vqStartSubband[ch]; ++b) {
      const int a = s->ABITS[ch][b];
      zorInt32 *x = samples->samples[ch][b];
      if (a <= 0) continue;
      if (a >= ZOR_CORE_ABITS_COUNT) {  // no step size: silence
        std::memset(x, 0, kN * sizeof *x);
        continue;
      }
      // transientMode is the sub-sub-frame where the second scale factor takes over: with 2, k = 0
      // and 1 use factor 0, k = 2 and 3 use factor 1. Zero means no change, so t becomes the
      // sub-sub-frame count.
      int t = s->transientMode[ch][b];
      if (t <= 0) t = s->subSubFrameCount;
      const zorInt32 factor = s->scaleFactors[ch][b][k >= t ? 1 : 0];
      // scaleAdjust is Q22, so 4194304 leaves the factor as it is.
      zorInt64 scale = (static_cast<zorInt64>(p->scaleAdjust[ch][a - 1]) * factor) >> 22;
      if (scale > zor::fx::kMax24) scale = zor::fx::kMax24;
      // When the band was scaled directly, 0 is added and the next band reuses the same slot.
      batched += inverseQuantize(static_cast<zorInt32>(scale), steps[a], x, &blocks[batched]);
    }
    // Must run before the next channel refills blocks and before the prediction pass reads these
    // samples.
    zor::core::scaleBlocks(blocks, batched);
  }

  for (int ch = 0; ch < nch; ++ch) {
    for (int b = 0; b < p->vqStartSubband[ch]; ++b) {
      if (s->predictionMode[ch][b] == 0) continue;
      const zorInt16 *row = linearPredictiveCodingTables[s->predictorIndex[ch][b] & 4095];
      // Times 256 turns Q13 into the Q21 that the predictor shifts out: 8192 (1.0) becomes 2^21.
      const zorInt32 c[4] = {row[0] * 256, row[1] * 256, row[2] * 256, row[3] * 256};
      processAudioSubbandInverseADPCMCore(samples->samples[ch][b], history->history[ch][b], c);
    }
  }

  for (int ch = 0; ch < nch; ++ch) {
    for (int b = p->vqStartSubband[ch]; b < p->subbandCount[ch]; ++b) {
      const zorInt32 f = s->scaleFactors[ch][b][0];
      const zorInt8 *v = highFreqVQ[vq->index[ch][b] & 1023] + 8 * k;
      zorInt32 *x = samples->samples[ch][b];
      // The vectors are Q4, and the 8 rounds to nearest: f = 5 and v = 24 (1.5) give 128 >> 4 = 8
      // for the exact 7.5.
      for (int n = 0; n < kN; ++n) x[n] = sat24((static_cast<zorInt64>(f) * v[n] + 8) >> 4);
    }
  }

  for (int ch = 0; ch < nch; ++ch) {
    const int j = p->jointChannel[ch];
    int zeroFrom = p->subbandCount[ch];
    // jointChannel counts from one; 0 means no source, and a number above the channel count is
    // ignored.
    if (j > 0 && j <= nch) {
      const int src = j - 1;
      // Bands this channel takes from its source lie above its own count and
      // below the source's, where no other channel writes the source.
      int batched = 0;
      // With an own count of 20 and a source count of 28, bands 20 to 27 are taken over with a Q17
      // gain (65536 halves) and zeroing starts at 28. A source with no more bands than this
      // channel adds nothing.
      for (int b = p->subbandCount[ch]; b < p->subbandCount[src]; ++b)
        blocks[batched++] = {samples->samples[src][b], samples->samples[ch][b], s->jointScales[ch][b], 17};
      zor::core::scaleBlocks(blocks, batched);
      if (p->subbandCount[src] > zeroFrom) zeroFrom = p->subbandCount[src];
    }
    for (int b = zeroFrom; b < ZOR_CORE_SUBBANDS; ++b)
      std::memset(samples->samples[ch][b], 0, kN * sizeof(zorInt32));
  }
  return 1;
}

// Stores samples 4 to 7 of each band as history 0 to 3, oldest first, as the predictor expects.
// Bands without prediction are saved too, since they may use it in the next sub-sub-frame.
void updateADPCMHistory(const zorCoreSubbandSamples *samples, const zorCorePrimaryAudioHeader *p,
                        zorCoreADPCMHistory *history) {
  ZOR_CHECK_PTR_VOID(samples);
  ZOR_CHECK_PTR_VOID(p);
  ZOR_CHECK_PTR_VOID(history);
  const int nch = channelCount(samples);
  for (int ch = 0; ch < nch; ++ch)
    for (int b = 0; b < ZOR_CORE_SUBBANDS; ++b)
      std::memcpy(history->history[ch][b], samples->samples[ch][b] + 4, 4 * sizeof(zorInt32));
}

// Clears the channels from firstChannel up to, not including, endChannel, so prediction restarts
// from silence. An empty range such as 2, 2 counts as broken and returns 0 with nothing cleared;
// 0, 5 clears all five.
zorInt32 clearADPCMHistory(zorCoreADPCMHistory *history, zorInt32 firstChannel,
                           zorInt32 endChannel) {
  ZOR_CHECK_PTR(history, 0);
  // A wrong range is a caller's fault: reported, never fatal.
  const char *broken = nullptr;
  if (!(firstChannel >= 0 && firstChannel < ZOR_CORE_EXT_PRM_CHANNELS))
    broken = "startChannel < ZOR_CORE_EXT_PRM_CHANNELS";
  else if (!(endChannel <= ZOR_CORE_EXT_PRM_CHANNELS))
    broken = "endChannel <= ZOR_CORE_EXT_PRM_CHANNELS";
  else if (!(firstChannel < endChannel))
    broken = "startChannel < endChannel";
  if (broken) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Assertion failed: %s, at line %d in function %s of file  %s\n",
              broken, __LINE__, __func__, __FILE__);
    return 0;
  }
  std::memset(history->history[firstChannel], 0,
              static_cast<size_t>(endChannel - firstChannel) * sizeof history->history[0]);
  return 1;
}

}  // extern "C"
