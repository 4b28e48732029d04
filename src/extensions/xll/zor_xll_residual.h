/* Residual decoding of one channel set in one segment, the scalable LSB
 * stage, inverse prediction and joint-channel decorrelation of the lossless
 * decoder. Sample arithmetic wraps in 32 bits; prediction sums are 64-bit. */
#ifndef ZOR_XLL_RESIDUAL_H
#define ZOR_XLL_RESIDUAL_H

#include "extensions/xll/zor_xll_types.h"

ZOR_EXTERN_C_BEGIN

/* Q16 reflection-coefficient magnitudes by index 0..127 (generated). */
extern const zorInt32 hyperbolicTables[128];

/* ---- coding parameters ---- */

void getSegmentType(zorBitstreamSegment *reader, zorUInt32 segment, zorUInt32 *reuse, zorUInt32 *shared);
void getChannelRiceCode(zorXLLCodingParams *entry, zorBitstreamSegment *reader, zorUInt8 codingParamBits,
                        zorUInt32 shared);
void getChannelCodingParams(zorXLLCodingParams *entry, const zorXLLChSetHeader *record, zorBitstreamSegment *reader,
                            zorUInt32 segment, zorUInt32 channel, zorUInt32 band, zorUInt32 shared);
/* Reads the set's entries (or keeps last segment's on reuse, with no part A). */
zorInt32 zorXLLGetChannelParams(zorDecoderXLLInstance *instance, zorUInt32 set, zorUInt32 band, zorUInt32 *shared,
                                zorBitstreamSegment *reader);

/* ---- MSB residuals ---- */

/* Zeros before the next 1 bit, both consumed; 0 when no 1 bit is left. */
zorInt32 extractUnary(zorBitstreamSegment *reader, zorUInt32 *value);
/* min(n, bits left) bits; 0 for n = 0. */
zorUInt32 zorXLLUnpackExtractBits(zorBitstreamSegment *reader, zorInt32 n);
/* `width`-bit folded values; once the bits cannot cover a sample it and the
 * rest are 0. */
void zorXLLUnpackMSBBinary(zorInt32 *samples, zorUInt32 count, zorBitstreamSegment *reader, zorUInt32 width);
/* Rice values with parameter k; 0 when the bits run out. */
zorInt32 zorXLLUnpackMSBRiceIso(zorInt32 *samples, zorUInt32 count, zorBitstreamSegment *reader, zorUInt32 k);
/* Rice values, except the marked ones, which are `isoWidth`-bit values. */
zorInt32 zorXLLUnpackMSBRiceBinaryIso(zorInt32 *samples, zorUInt32 count, zorBitstreamSegment *reader, zorUInt32 k,
                                      zorUInt32 isoWidth, const zorUInt8 *isolated);
/* One channel's segment (`samplesPerSegment` samples). 0 on running out of
 * bits in Rice codes, a part A longer than the segment or an isolated
 * position outside part B. */
zorInt32 zorXLLUnpackMSB(zorInt32 *samples, const zorXLLCommonHeader *header, const zorXLLCodingParams *entry,
                         zorBitstreamSegment *reader);
zorInt32 zorXLLUnpackDecimatorHistory(zorInt32 *historyTaps, zorUInt32 *historyValues, const zorUInt32 *speakerBits,
                                      const zorXLLChSetHeader *record, zorBitstreamSegment *reader, zorUInt32 segment,
                                      zorUInt32 band, zorUInt32 channelOffset);

/* ---- LSB part ---- */

void zorXLLUnpackLSBCore(zorInt32 *samples, zorUInt32 count, zorBitstreamSegment *reader, zorUInt32 width);
zorInt32 zorXLLUnpackLSB(zorInt32 *lsbSamples, const zorXLLCommonHeader *header, const zorXLLChSetHeader *record,
                         zorBitstreamSegment *reader, zorUInt32 channel, zorUInt32 band);
void zorXLLCombineMSBLSBPartsCore(zorInt32 *msb, const zorInt32 *lsb, zorInt32 shift, zorUInt32 adjust,
                                  zorUInt32 count);
void zorXLLCombineMSBLSBParts(zorInt32 *msb, const zorInt32 *lsb, zorInt32 shift, const zorXLLCommonHeader *header,
                              const zorXLLChSetHeader *record, zorUInt32 channel, zorUInt32 band);

/* ---- prediction and decorrelation ---- */

/* Indices -127..127 become Q16 reflection coefficients (in place), then
 * direct-form coefficients (c[0] for the oldest sample). 1. */
zorInt32 RCInd2Coeffs(zorInt32 *reflection, zorInt32 *coeffs, zorUInt32 order);
void inverseAdaptivePredictionCore(zorInt32 *samples, const zorInt32 *coeffs, zorUInt32 order, zorUInt32 count);
/* 0 for an order above 16 or past the segment, or an index of -128. */
zorInt32 inverseAdaptivePrediction(zorInt32 *samples, zorUInt32 order, const zorInt32 *rcIndices, zorUInt32 count,
                                   zorUInt32 segment, zorInt32 *coeffs, zorInt32 *history);
/* Inverse adaptive prediction of every channel of a set with a non-zero
 * order (the channels' vector form when the processor has one). */
zorInt32 inverseAdaptivePredictionSet(zorInt32 **samples, const zorUInt8 *orders, zorInt32 *const *rcIndices,
                                      zorUInt32 channels, zorUInt32 count, zorUInt32 segment, zorInt32 **coeffs,
                                      zorInt32 **history);
zorInt32 inverseFixedPrediction(zorInt32 *samples, zorUInt32 order, zorUInt32 count, zorUInt32 segment,
                                zorInt32 *state);
void inverseJChDecorrelationCore(const zorInt32 *source, zorInt32 *target, zorInt32 coeff, zorUInt32 count);
zorInt32 inverseJChDecorrelation(zorInt32 **reordered, zorInt32 **channels, const zorXLLChSetHeader *record,
                                 zorUInt32 band, zorUInt32 channelOffset, zorUInt32 count, zorUInt32 segment,
                                 zorUInt16 segPerSSFrame);

/* Logs the message of an error code; 0 for a null pointer, else 1. */
zorInt32 xllErrorHandler(zorInt32 code, const void *pointer);

ZOR_EXTERN_C_END

#ifdef __cplusplus
/* Plain forms of the fast loops (a reader call per value, one sum loop for
 * every order, one sample a step), kept to check the fast and vector ones
 * bit for bit; the vector forms run when zor::cmfb::useAvx2() holds. */
namespace zor::xll::plain {
zorInt32 unpackRice(zorInt32 *samples, zorUInt32 count, zorBitstreamSegment *reader, zorUInt32 k,
                    zorUInt32 isoWidth, const zorUInt8 *isolated);
void predictionCore(zorInt32 *samples, const zorInt32 *coeffs, zorUInt32 order, zorUInt32 count);
void decorrelationCore(const zorInt32 *source, zorInt32 *target, zorInt32 coeff, zorUInt32 count);
void combineCore(zorInt32 *msb, const zorInt32 *lsb, zorInt32 shift, zorUInt32 adjust, zorUInt32 count);
}  // namespace zor::xll::plain
#endif

#endif
