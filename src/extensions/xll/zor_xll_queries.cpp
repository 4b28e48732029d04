// Answers to the core side's questions about the downmix a lossless stream
// carries, read from the records frame start left.
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "common/zor_runtime_channels.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_downmix.h"
#include "extensions/xll/zor_xll_internal.h"
#include "zor_flib_math.h"

namespace {

using zor::xll::recordAt;

// Layout of the matrix: row 0 holds the extension channels' speaker masks from column 2 on. Each
// later row holds its own speaker mask in column 0, a scale in column 1 and the coefficients from
// column 2.
constexpr zorUInt32 kEsRows = 9, kEsColumns = 10;
constexpr zorUInt32 kEsChannels = 8;  // rows and extension channels the matrix holds
constexpr zorUInt32 kOutputColumns = 6;

// The set number comes back through the pointer argument. It starts at 0, so set 0 is used if the
// call does not write it. The result can be null, and callers have to test it.
zorXLLChSetHeader *highestPrimary(zorDecoderXLLInstance *x) {
  zorUInt8 highest = 0;
  zorDecoderXLLGetLLAMODE(x, &highest, 1);
  return recordAt(x, highest);
}

zorUInt32 speakerOf(const zorXLLChSetHeader &r, zorUInt32 channel) {
  zorUInt32 mask = 0;
  XLLChSetHeaderGetChannelMaskForChannel(&r, channel, &mask);
  return mask;
}

}  // namespace

extern "C" {

// True when a decoded set carries a speaker from the low six mask bits. A set without a channel
// mask never qualifies.
zorInt32 zorXLLChSetHasCorePrmCh(zorDecoderXLLInstance *x, zorUInt8 set) {
  ZOR_CHECK_PTR(x, zorFalse);
  const zorXLLChSetHeader *r = recordAt(x, set);
  if (!r || set >= x->numChSetsDecoded || !r->channelMaskPresent) return zorFalse;
  if (r->channelMask & 0x3Fu) return zorTrue;
  // A primary set with none of those bits itself still counts when the combined mask reported for
  // the stream contains one.
  if (r->primaryChSet) {
    zorUInt8 highest = 0;
    return (zorDecoderXLLGetLLAMODE(x, &highest, 1) & 0x3Fu) ? zorTrue : zorFalse;
  }
  return zorFalse;
}

zorUInt32 zorXLLGetDownMixFlag(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, 0);
  const zorXLLChSetHeader *p = highestPrimary(x);
  return p ? p->dmixCoeffsPresent : 0;
}

zorUInt32 zorXLLGetDownMixType(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, 0);
  const zorXLLChSetHeader *p = highestPrimary(x);
  return p ? p->dmixType : 0;
}

zorUInt32 zorXLLHasEmbeddedCoeffs(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, 0);
  zorUInt8 highest = 0;
  zorDecoderXLLGetLLAMODE(x, &highest, 1);
  return zorDecoderChSetHasEmbeddedESCoeff(x, highest) ? 1u : 0u;
}

// Copies the downmix coefficients of the highest primary set into rows with a fixed stride of six.
// All checks come before the first write, so a refused request leaves rowsOfSix untouched; columns
// beyond the set's own are not written either.
zorInt32 zorXLLGetDownMixCoeffs(zorDecoderXLLInstance *x, zorInt32 *rowsOfSix) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(rowsOfSix, zorFalse);
  zorXLLChSetHeader *p = highestPrimary(x);
  if (!p || !zorDecoderLookUpLLESDownMixCoefArray(p) || !p->dmixCoeffValues) return zorFalse;
  zorUInt32 rows = 0, columns = 0;
  // Embedded stereo values are two equal rows: 12 values make 2 rows of 6. Otherwise the shape
  // follows from the downmix type, masked to 0..7 for the table, and the channel count.
  if (x->embStereoNumValues) {
    rows = 2;
    columns = x->embStereoNumValues / 2;
  } else {
    rows = nLLDownMixType2ChannelNumber[p->dmixType & 7u];
    columns = p->numChannels;
  }
  // Output rows are six wide; the values must be the record's own.
  const zorUInt32 room = p->dmixCodeOffset < ZOR_XLL_MAX_DMIX_CODES ? ZOR_XLL_MAX_DMIX_CODES - p->dmixCodeOffset : 0;
  if (columns > kOutputColumns || rows * columns > room) return zorFalse;
  // The source is packed while the output is not: with five columns, row 1 column 2 is read from
  // value 7 and written to entry 8.
  for (zorUInt32 r = 0; r < rows; ++r)
    for (zorUInt32 c = 0; c < columns; ++c) rowsOfSix[kOutputColumns * r + c] = p->dmixCoeffValues[columns * r + c];
  return zorTrue;
}

// Fills the matrix for the first set without core speakers, with one row per channel of the sets
// before it. Entries not covered are left alone, so the caller clears the matrix first; on failure
// it may be partly filled.
zorInt32 zorXLLGetESDownMixCoefArray(zorDecoderXLLInstance *x, zorInt32 *matrix) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(matrix, zorFalse);
  if (x->one2OneMapChannels2Speakers != 1) return zorFalse;
  zorUInt32 rows = 0;
  zorInt32 e = -1;
  for (zorUInt32 s = 0; s < x->numChSetRecords && recordAt(x, s); ++s) {
    if (!zorXLLChSetHasCorePrmCh(x, static_cast<zorUInt8>(s))) {
      e = static_cast<zorInt32>(s);
      break;
    }
    const zorXLLChSetHeader &r = *recordAt(x, s);
    for (zorUInt32 c = 0; c < r.numChannels; ++c) {
      // Rows past the matrix's eight refuse the stream.
      if (rows >= kEsChannels) return zorFalse;
      matrix[(rows + 1) * kEsColumns] = static_cast<zorInt32>(speakerOf(r, c));
      ++rows;
    }
  }
  // When the search finds no such set, the last decoded one is tried. The check below still
  // refuses it if it holds core speakers.
  if (e < 0) {
    if (x->numChSetsDecoded == 0) return zorFalse;
    e = x->numChSetsDecoded - 1;
  }
  zorXLLChSetHeader *es = recordAt(x, static_cast<zorUInt32>(e));
  if (!es || zorXLLChSetHasCorePrmCh(x, static_cast<zorUInt8>(e))) return zorFalse;
  // A parse-only set may declare 16 channels: the matrix has columns for 8.
  if (es->numChannels > kEsChannels) return zorFalse;
  for (zorUInt32 c = 0; c < es->numChannels; ++c) matrix[c + 2] = static_cast<zorInt32>(speakerOf(*es, c));
  if (!zorDecoderLookUpLLESDownMixCoefArray(es) || !es->dmixCoeffValues) return zorFalse;
  // Each row has one value more than the set has channels. The leading one lands in column 1,
  // which the averaging function reads as the row's scale.
  const zorUInt32 cols = zorUInt32{es->numChannels} + 1;
  const zorUInt32 room = es->dmixCodeOffset < ZOR_XLL_MAX_DMIX_CODES ? ZOR_XLL_MAX_DMIX_CODES - es->dmixCodeOffset : 0;
  // Only E's own rows are read.
  const zorUInt32 listed = rows < es->dmixChannels ? rows : es->dmixChannels;
  if (listed * cols > room) return zorFalse;
  // Moves packed rows into the ten-column matrix, one row down and one column right, because row 0
  // and column 0 hold speaker masks.
  for (zorUInt32 r = 0; r < listed; ++r)
    for (zorUInt32 j = 0; j < cols; ++j) matrix[(r + 1) * kEsColumns + j + 1] = es->dmixCoeffValues[r * cols + j];
  return zorTrue;
}

// Maps a level's magnitude to a code from 1 to 61 in three ranges whose rounding step halves from
// 512 to 256 to 128 as the level nears 0. The ranges meet without a jump: 7680 gives index 61 and
// code 16, 3840 gives index 121 and code 31, and 0 gives index 241 and code 61.
void zorConvertMixCoeffToCode(zorInt32 level, zorInt32 *code) {
  ZOR_CHECK_PTR_VOID(code);
  const zorInt32 a = level < 0 ? -level : level;
  zorInt32 i = 0;
  if (a > 15360)
    i = 0;
  else if (a >= 7680)
    i = ((15360 - ((a + 256) & ~511)) >> 7) + 1;
  else if (a >= 3840)
    i = ((7680 - ((a + 128) & ~255)) >> 6) + 61;
  else
    i = ((3840 - ((a + 64) & ~127)) >> 5) + 121;
  *code = (i >> 2) + 1;
}

// Averages the row scales close to the loudest one. On failure after the null checks, scale holds
// the default table entry written first.
zorInt32 zorXLLGetAvgESDownMixScaleCoeff(zorDecoderXLLInstance *x, zorInt32 *scale) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(scale, zorFalse);
  *scale = dmixCoeffTable[240];
  zorInt32 m[kEsRows * kEsColumns] = {};
  if (!zorXLLGetESDownMixCoefArray(x, m)) return zorFalse;
  zorInt32 loudest = 0;
  bool any = false;
  for (zorUInt32 r = 1; r < ZOR_MAX_CHANNELS_RUNTIME; ++r) {
    const zorInt32 s = m[r * kEsColumns + 1];
    // Rows without a speaker, and rows whose scale lies below table entry 100, cannot become the
    // loudest.
    if (m[r * kEsColumns] != 0 && s >= dmixCoeffTable[100] && (!any || s > loudest)) {
      loudest = s;
      any = true;
    }
  }
  if (!any) return zorFalse;
  const zorInt32 l = zor_flib_math_log10_i32(loudest, 15, 13);
  // Below 32768 the scaled logarithm is negated, rounded and negated back, so rounding acts on the
  // magnitude on both sides: l = -2466 gives (49320 + 16) >> 5 = 1541, hence -1541.
  zorInt32 level = loudest < 32768 ? -((-20 * l + 16) >> 5) : (20 * l + 16) >> 5;
  level -= 2304;
  zorInt32 k = 0;
  zorConvertMixCoeffToCode(level, &k);
  // Codes run from 1 to 61, so the index runs from 0 to 240 in steps of four.
  const zorInt32 threshold = dmixCoeffTable[4 * (k - 1)];
  zorInt64 sum = 0;
  zorInt64 count = 0;
  for (zorUInt32 r = 1; r < ZOR_MAX_CHANNELS_RUNTIME; ++r) {
    const zorInt32 s = m[r * kEsColumns + 1];
    if (m[r * kEsColumns] != 0 && s >= threshold) {
      sum += s;
      ++count;
    }
  }
  // The threshold comes from a rounded level, so this guards the division in case no row reaches
  // it.
  if (count == 0) return zorFalse;
  *scale = static_cast<zorInt32>(sum / count);
  return zorTrue;
}

}  // extern "C"
