/* Embedded downmixes of the lossless decoder: code conversion, the embedded
 * stereo downmix, reversal with coefficient ramps and the target scalings.
 * Buffers are per-LL-channel sample pointers. Results 1 / 0. */
#ifndef ZOR_XLL_DOWNMIX_H
#define ZOR_XLL_DOWNMIX_H

#include "extensions/xll/zor_xll_types.h"

ZOR_EXTERN_C_BEGIN

/* Converts the frame's codes once (dmixCoeffsReady); 0 for an index past the
 * table, a row scale below -40 dB or codes outside the record's stores. */
zorInt32 zorDecoderLookUpLLESDownMixCoefArray(zorXLLChSetHeader *record);
zorInt32 zorDecoderLookUpLLPCMDownMixCoefArray(zorXLLChSetHeader *record);
/* Clears last frame's row count of inverse scales, within the store. */
zorInt32 zorDecoderClearInvDwnMixCoeff(zorXLLChSetHeader *record);
zorInt32 zorDecoderGetInvDwnMixCoeffByChIndex(zorXLLChSetHeader *record, zorUInt32 row, zorInt32 *inv);
zorInt32 zorDecoderGetScaleCoeffByChIndex(zorXLLChSetHeader *record, zorUInt32 row, zorInt32 *scale);

zorInt32 zorXLLGetEmbeddedStereoDownmixCoefficients(zorDecoderXLLInstance *instance, zorUInt8 set);
zorInt32 zorXLLSetChSetHeaderStereoDownmixCoefficients(zorDecoderXLLInstance *instance, zorUInt8 set);

/* Reverses every embedded downmix of the decoded sets over one sub-sub-frame
 * and scales the targets; 1. */
zorInt32 zorDecoderInvLLESEmbeddedDownMixing(zorDecoderXLLInstance *instance, zorInt32 **band0, zorInt32 **band1);
zorInt32 zorDecoderInvLLESDownMixing(zorDecoderXLLInstance *instance, zorInt32 **buffers);
/* The set at esCursor; a set wider than one of its targets is left alone. */
zorInt32 zorDecoderInv_LLESDownMixing(zorDecoderXLLInstance *instance, zorInt32 **buffers, zorUInt32 n);
/* target[i] -= (ext[i] << shift) x k_i / 2^15 rounded, k_i ramping from prev
 * to cur over 2^rampBits samples; returns the new ramp state. */
zorInt64 zorDecoderInv_LLESDownMixingCore(zorInt32 *target, const zorInt32 *extension, zorInt32 cur, zorInt32 prev,
                                          zorUInt32 shift, zorUInt32 rampBits, zorUInt32 n, zorInt64 state);
zorInt32 zorDecoderPrepForInvLLESEmbeddedDownMixing(zorDecoderXLLInstance *instance);
zorInt32 zorDecoderScaleEmbedDownMixCoeffs(zorXLLChSetHeader *a, zorXLLChSetHeader *b);

/* Scales the targets when the decoded sets end below an embedded downmix; 1. */
zorInt32 zorDecoderScaleLastDecodedChSet(zorDecoderXLLInstance *instance, zorInt32 **band0, zorInt32 **band1);
void zorInitTotalLLESScaleCoeff(zorDecoderXLLInstance *instance, zorUInt32 *found);
void zorLLES_AccumulateTotalScalePrmCh(zorDecoderXLLInstance *instance, zorUInt8 set, zorUInt32 n,
                                       zorUInt32 *found);
zorInt32 zorDecoderLLESScalePrmCh(zorDecoderXLLInstance *instance, zorInt32 **buffers);
zorInt32 zorDecoderLLES_ScalePrmChs(zorDecoderXLLInstance *instance, zorInt32 **buffers, zorUInt32 n);
/* Q23 scale (ramping from prev to cur), then a 24-bit clamp; unity in both
 * frames leaves the samples untouched. */
zorInt32 zorDecoderLLES_ScalePrmCh(zorInt32 *samples, zorUInt32 n, zorInt32 cur, zorInt32 prev, zorInt64 *state,
                                   zorUInt32 rampLength);
/* Q16 inverse scale ramping from prev to inv; 0 for a null buffer. */
zorInt32 zorDecoder_InvScalePrmCh(zorInt32 *samples, zorUInt32 n, zorInt32 inv, zorInt32 prev, zorInt64 *state,
                                  zorUInt32 rampLength);

ZOR_EXTERN_C_END

#ifdef __cplusplus
/* The plain forms of the three kernels, which their vector forms (chosen at
 * run time) match bit for bit. */
namespace zor::xll::plain {
zorInt64 invDownmixCore(zorInt32 *target, const zorInt32 *extension, zorInt32 cur, zorInt32 prev, zorUInt32 shift,
                        zorUInt32 rampBits, zorUInt32 n, zorInt64 state);
zorInt32 scaleCore(zorInt32 *samples, zorUInt32 n, zorInt32 cur, zorInt32 prev, zorInt64 *state, zorUInt32 rampLength);
zorInt32 invScaleCore(zorInt32 *samples, zorUInt32 n, zorInt32 inv, zorInt32 prev, zorInt64 *state,
                      zorUInt32 rampLength);
}  // namespace zor::xll::plain
#endif

#endif
