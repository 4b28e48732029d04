/* Core synthesis and LFE interpolation. */
#include "core/zor_synthesis.h"

#include <string.h>

#include "zor_fixed.h"
#include "cmfb/zor_flib_cmfb_simd.h"
#include "common/zor_debug.h"
#include "core/zor_synthesis_tables.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using zor::fx::clip24;
using zor::fx::roundShift;
using zor::fx::sat32;

constexpr int kSubSubFrameSamples = ZOR_CORE_SUBBANDS * ZOR_CORE_SUBBAND_SAMPLES;  // 256
constexpr zorUInt32 kMaxSubSubFrames = 4;
constexpr int kLfeSequence = ZOR_CORE_LFE_HISTORY + ZOR_CORE_LFE_MAX_SAMPLES;

/* The LFE record's history and samples as one sequence. */
void lfeSequence(const zorCoreLFEData *lfe, zorInt32 *seq) {
  // History goes first, so taps that reach back from the first new sample land on the preceding
  // samples rather than outside the array. seq must hold kLfeSequence words.
  memcpy(seq, lfe->history, sizeof(lfe->history));
  memcpy(seq + ZOR_CORE_LFE_HISTORY, lfe->samples, sizeof(lfe->samples));
}

/* Start of this sub-sub-frame's LFE input in the sequence, or -1 when the
 * type or index would read outside the record. */
int lfeStart(zorUInt32 type, zorUInt32 subSubFrame) {
  // The type also serves as a multiplier, so other values are refused before they reach the index
  // arithmetic.
  if ((type != ZOR_LFE_DECIMATION_128 && type != ZOR_LFE_DECIMATION_64) || subSubFrame >= kMaxSubSubFrames) return -1;
  // Each sub-sub-frame consumes 2 x type samples: type 2 with index 3 starts at 8 + 12 = 20, type
  // 1 with index 3 at 8 + 6 = 14.
  return ZOR_CORE_LFE_HISTORY + static_cast<int>(2 * type * subSubFrame);
}

// Doubles the rate by linear interpolation between the previous input and the current one. With
// prev = 0 and u[0] = 1000 the pair is about 250 and 750. The last input is kept in *state so that
// the next block joins without a step. out must not overlap u, because out[1] is written before
// u[1] is read.
void lfeDouble(const zorInt32 *u, zorUInt32 count, const zorInt32 *kernel, zorInt32 *state, zorInt32 *out) {
  // The two weights add up to exactly 2^23, so a constant input keeps its level.
  const zorInt64 ka = kernel[0], kb = kernel[2];
  zorInt32 prev = *state;
  for (zorUInt32 i = 0; i < count; ++i) {
    out[2 * i] = clip24(sat32(roundShift(ka * u[i] + kb * prev, 23)));
    out[2 * i + 1] = clip24(sat32(roundShift(kb * u[i] + ka * prev, 23)));
    prev = u[i];
  }
  *state = prev;
}

// A missing LFE buffer is reported and turned into a failure before any filter state moves.
bool lfeBufferReady(zorDecoderSynthesis *s) {
  if (s->outputChannels[ZOR_SYNTHESIS_LFE_INDEX] == nullptr) {
    ZOR_ASSERT_REPORT(s->outputChannels[ZOR_SYNTHESIS_LFE_INDEX]);
    return false;
  }
  return true;
}

/* One IIR section with its state words x[n-2], x[n-1], y[n-2], y[n-1],
 * E[n-2], E[n-1] (E: the fraction the output dropped, fed back). */
struct IirSection {
  // Coefficients are held in 64 bits so that each product with a 32-bit state word is formed in 64
  // bits. The feedback terms are added, not subtracted, so a1 and a2 already carry their signs.
  zorInt64 b0, b1, b2, a1, a2;
  zorInt32 x2, x1, y2, y1, e2, e1;
  // Takes five coefficient words and six state words. The state is a local copy, and the caller's
  // memory stays unchanged until store() runs.
  IirSection(const zorInt32 *c, const zorInt32 *m)
      : b0(c[0]), b1(c[1]), b2(c[2]), a1(c[3]), a2(c[4]), x2(m[0]), x1(m[1]), y2(m[2]), y1(m[3]), e2(m[4]),
        e1(m[5]) {}
  // The word order must mirror the constructor, and iirCascadeAvx2 relies on the same layout,
  // because either kernel may continue from the state the other left.
  void store(zorInt32 *m) const {
    m[0] = x2;
    m[1] = x1;
    m[2] = y2;
    m[3] = y1;
    m[4] = e2;
    m[5] = e1;
  }
  /* Symmetric: b0 == b2, so the two outer taps share one product (the
   * 64-bit sums wrap, so the grouping gives the same bits). */
  template <bool Symmetric>
  inline zorInt32 step(zorInt32 xn) {
    // xn is widened before x2 is added, so the sum of two large 32-bit inputs does not wrap.
    const zorInt64 ff = Symmetric ? b0 * (static_cast<zorInt64>(xn) + x2) + b1 * x1 : b0 * xn + b1 * x1 + b2 * x2;
    return finish(xn, static_cast<zorUInt64>(ff));
  }
  /* A step whose input and two previous inputs are all zero. */
  inline zorInt32 stepQuiet() { return finish(0, 0); }

 private:
  inline zorInt32 finish(zorInt32 xn, zorUInt64 ff) {
    // Feeds back the rounding error of the last two outputs. Each product is shifted on its own
    // before the addition; adding first could change the low bit, and the AVX2 kernel does it in
    // the same order.
    const zorInt64 e = ((a2 * e2) >> 32) + ((a1 * e1) >> 32);
    /* Sums wrap at 64 bits rather than overflow on absurd state values. */
    const zorUInt64 sum =
        ff + static_cast<zorUInt64>(a2 * y2) + static_cast<zorUInt64>(a1 * y1) + static_cast<zorUInt64>(e);
    const zorInt64 acc = static_cast<zorInt64>(sum);
    // Adding bit 29 rounds to nearest: 5.5 in Q30 gives 5 + 1 = 6. The cast keeps the low 32 bits
    // and does not saturate, so clipping is left to the callers.
    const zorInt32 y = static_cast<zorInt32>(static_cast<zorUInt32>((acc >> 30) + ((acc >> 29) & 1)));
    // The older word of each pair must be written first, or the n-1 value would be lost.
    x2 = x1;
    x1 = xn;
    y2 = y1;
    y1 = y;
    e2 = e1;
    // Stores the dropped fraction in units of 2^-32, read as signed. A fraction of 0.75 becomes
    // -0.25 x 2^32, which is the true error, since y was rounded up. The >> 32 in the next step
    // brings the product back to Q30.
    e1 = static_cast<zorInt32>(static_cast<zorUInt32>(sum & 0x3FFFFFFFu) << 2);
    return y;
  }
};

/* The cascade over count inputs, each followed by factor - 1 zeros; past the
 * first three samples of a group the first section's input taps are all zero. */
template <bool Symmetric>
void iirCascade(IirSection &s0, IirSection &s1, IirSection &s2, const zorInt32 *x, zorUInt32 count, zorUInt32 factor,
                zorInt32 *out) {
  // An input stays in the first section's taps for three steps (x[n], x[n-1], x[n-2]). With a
  // factor of 2 there is no quiet part and the last loop is empty.
  const zorUInt32 loud = factor < 3 ? factor : 3;
  for (zorUInt32 q = 0; q < count; ++q) {
    zorInt32 *o = out + q * factor;
    o[0] = s2.step<Symmetric>(s1.step<Symmetric>(s0.step<Symmetric>(x[q])));
    for (zorUInt32 i = 1; i < loud; ++i) o[i] = s2.step<Symmetric>(s1.step<Symmetric>(s0.step<Symmetric>(0)));
    // Only the first section can skip its input taps: the later two are fed by recursive outputs,
    // which go on after the input has turned to zero.
    for (zorUInt32 i = loud; i < factor; ++i) o[i] = s2.step<Symmetric>(s1.step<Symmetric>(s0.stepQuiet()));
  }
}

#if ZOR_CMFB_X86_KERNELS
// Enables AVX2 for the marked functions alone, so the rest can be built for a lower baseline. They
// may be called only after a run-time check.
#define ZOR_AVX2 __attribute__((target("avx2")))

/* The three sections as lanes 0..2 of one vector, two samples apart: at
 * step t lane s works on sample t - 2s, its input what lane s - 1 gave at
 * step t - 2 (two steps, so the hand-over between lanes is off the critical
 * path). The multiplies read only the low halves of the 64-bit lanes, so
 * the state words are kept as such halves; the outputs and the fed-back
 * fraction are the low halves of logical shifts of the sum. */
struct IirLanes {
  __m256i b0, b1, b2, a1, a2;
  __m256i x2, x1, y2, y1, e2, e1;
};

// Arithmetic 64-bit shift right by 32, which AVX2 has no instruction for. The low halves come from
// the logical shift, and mask 0xAA takes the odd words from the sign fill. For -2^33 this gives
// the words 0xFFFFFFFE and 0xFFFFFFFF, that is -2.
ZOR_AVX2 inline __m256i highWordSigned(__m256i p) {
  return _mm256_blend_epi32(_mm256_srli_epi64(p, 32), _mm256_srai_epi32(p, 31), 0xAA);
}

/* One step; lanes outside `active` keep their state. Returns the outputs. */
template <bool Masked>
ZOR_AVX2 inline __m256i iirStep(IirLanes &l, __m256i xn, __m256i active) {
  // Shifts each product before adding, as IirSection::finish does, to give the same bits.
  const __m256i e = _mm256_add_epi64(highWordSigned(_mm256_mul_epi32(l.a2, l.e2)),
                                     highWordSigned(_mm256_mul_epi32(l.a1, l.e1)));
  __m256i sum = _mm256_add_epi64(_mm256_mul_epi32(l.b1, l.x1), _mm256_mul_epi32(l.b2, l.x2));
  sum = _mm256_add_epi64(sum, _mm256_add_epi64(_mm256_mul_epi32(l.a2, l.y2), _mm256_mul_epi32(l.a1, l.y1)));
  sum = _mm256_add_epi64(_mm256_add_epi64(sum, e), _mm256_mul_epi32(l.b0, xn));
  // The logical shift differs from the scalar arithmetic one only in the top bits of the lane, and
  // carries move upwards, so the low 32 bits agree with the scalar y.
  const __m256i y = _mm256_add_epi64(_mm256_srli_epi64(sum, 30),
                                     _mm256_and_si256(_mm256_srli_epi64(sum, 29), _mm256_set1_epi64x(1)));
  // No mask is needed: bits 30 and up move into the upper half, which the multiplies ignore.
  const __m256i err = _mm256_slli_epi64(sum, 2);
  if (Masked) {
    // As in the scalar code, the older word is taken before the newer one is replaced. Each lane
    // of active is all ones or all zeros, so a lane is updated whole or not at all.
    l.x2 = _mm256_blendv_epi8(l.x2, l.x1, active);
    l.x1 = _mm256_blendv_epi8(l.x1, xn, active);
    l.y2 = _mm256_blendv_epi8(l.y2, l.y1, active);
    l.y1 = _mm256_blendv_epi8(l.y1, y, active);
    l.e2 = _mm256_blendv_epi8(l.e2, l.e1, active);
    l.e1 = _mm256_blendv_epi8(l.e1, err, active);
  } else {
    l.x2 = l.x1;
    l.x1 = xn;
    l.y2 = l.y1;
    l.y1 = y;
    l.e2 = l.e1;
    l.e1 = err;
  }
  return y;
}

// Runs the cascade as a pipeline and needs four steps beyond the sample count, because the third
// section trails the first by four samples. Updates memory in the scalar layout.
ZOR_AVX2 void iirCascadeAvx2(const zorInt32 *x, zorUInt32 count, zorUInt32 factor, const zorInt32 *coeffs,
                             zorInt32 *memory, zorInt32 *out) {
  IirLanes l;
  __m256i *c[5] = {&l.b0, &l.b1, &l.b2, &l.a1, &l.a2};
  // Transposes the tables: vector i holds coefficient i of sections 0, 1 and 2, which lie five
  // words apart. The fourth lane has zero coefficients and takes no part in the result.
  for (int i = 0; i < 5; ++i) *c[i] = _mm256_setr_epi64x(coeffs[i], coeffs[5 + i], coeffs[10 + i], 0);
  __m256i *m[6] = {&l.x2, &l.x1, &l.y2, &l.y1, &l.e2, &l.e1};
  for (int i = 0; i < 6; ++i) *m[i] = _mm256_setr_epi64x(memory[i], memory[6 + i], memory[12 + i], 0);
  const zorInt64 total = static_cast<zorInt64>(count) * factor;
  // The delay of each lane in samples.
  const __m256i lane = _mm256_setr_epi64x(0, 2, 4, 6);
  __m256i y_last = _mm256_setzero_si256(), y_before = _mm256_setzero_si256();
  zorUInt32 q = 0, phase = 0;
  for (zorInt64 t = 0; t < total + 4; ++t) {
    zorInt32 in = 0;
    if (t < total) {
      // Takes one real input at the start of each group and leaves zeros for the other factor - 1
      // steps, so x is read exactly count times.
      if (phase == 0) in = x[q++];
      if (++phase == factor) phase = 0;
    }
    // Permute 0x90 moves every lane's output of two steps ago up by one lane, so section 1 gets
    // section 0's value and section 2 gets section 1's. The blend then puts the new input into
    // lane 0.
    const __m256i xn = _mm256_blend_epi32(_mm256_permute4x64_epi64(y_before, 0x90), _mm256_set1_epi64x(in), 0x03);
    __m256i y;
    // From step 4 until the input ends, all three sections work on samples inside the block and
    // the masks can be skipped. The third argument is unused in this form.
    if (t >= 4 && t < total) {
      y = iirStep<false>(l, xn, xn);
    } else {
      // d is the sample index each lane is on, and a lane is active while 0 <= d < total. At t = 1
      // the indices are 1, -1 and -3, so only section 0 advances. Without the mask, sections would
      // step on samples outside the block and leave wrong state for the next call.
      const __m256i d = _mm256_sub_epi64(_mm256_set1_epi64x(t), lane);
      const __m256i active = _mm256_and_si256(_mm256_cmpgt_epi64(d, _mm256_set1_epi64x(-1)),
                                              _mm256_cmpgt_epi64(_mm256_set1_epi64x(total), d));
      y = iirStep<true>(l, xn, active);
    }
    // The hand-over needs the output from two steps back, so the older value moves before y
    // replaces the newer one.
    y_before = y_last;
    y_last = y;
    // Word 4 is the low half of lane 2, the third section, which at step t finishes sample t - 4.
    if (t >= 4) out[t - 4] = _mm256_extract_epi32(y, 4);
  }
  for (int i = 0; i < 6; ++i) {
    // The aligned store needs 32-byte alignment. Just the low half of each lane is state, and the
    // fourth lane is dropped.
    alignas(32) zorInt64 v[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(v), *m[i]);
    for (int s = 0; s < 3; ++s) memory[6 * s + i] = static_cast<zorInt32>(v[s]);
  }
}
#endif

// The 96 kHz forms run the same 256-sample interpolation and then pass it through lfeDouble for
// 512 samples.
enum class LfePath { kIir, kIirX96, kFir, kFir96k };

// Shared body of the four public interpolators. Pointers, type, index and output buffer are
// checked first, so a refused call leaves the output and the filter state as they were.
zorInt32 interpolateLfe(zorDecoderSynthesis *s, const zorCoreLFEData *lfe, zorUInt32 subSubFrame, LfePath path) {
  ZOR_CHECK_PTR(s, zorFalse);
  ZOR_CHECK_PTR(lfe, zorFalse);
  const int start = lfeStart(lfe->lfeFlag, subSubFrame);
  if (start < 0 || !lfeBufferReady(s)) return zorFalse;
  zorInt32 seq[kLfeSequence];
  lfeSequence(lfe, seq);
  const zorUInt32 count = 2 * lfe->lfeFlag;
  zorInt32 *out = s->outputChannels[ZOR_SYNTHESIS_LFE_INDEX];
  // Scratch for the 256-sample stage, needed because lfeDouble cannot work in place and the IIR
  // result still has to be clipped.
  zorInt32 u[kSubSubFrameSamples];
  switch (path) {
    case LfePath::kFir:
    case LfePath::kFir96k:
      // With type 2, 4 inputs x 64 phases give the 256 samples. The FIR keeps no state between
      // calls: its past inputs come from the history in seq.
      zorDecoderSynthesisLfeFirInterpolationCore(seq + start, count, lfeCoeff[0], path == LfePath::kFir ? out : u);
      if (path == LfePath::kFir96k) lfeDouble(u, kSubSubFrameSamples, lfeCoeff[1], &s->x96LfeState, out);
      break;
    case LfePath::kIir:
    case LfePath::kIirX96:
      // The factor makes up for the input count: 2 x 128 and 4 x 64 both give 256.
      zorDecoderSynthesisLfeIirInterpolationCore(seq + start, count, kSubSubFrameSamples / count, lfeCoeff[2],
                                                 s->lfeIirMemory, u);
      if (path == LfePath::kIir) {
        // The cascade keeps its own unclipped outputs as state, so clipping is done on the copy.
        // The X96 branch gets its clipping from lfeDouble.
        for (int i = 0; i < kSubSubFrameSamples; ++i) out[i] = clip24(u[i]);
      } else {
        lfeDouble(u, kSubSubFrameSamples, lfeCoeff[1], &s->x96LfeState, out);
      }
      break;
  }
  return zorTrue;
}

// Runs the channels in order and stops at the first bank error. By then earlier channels have been
// written and their banks have advanced.
bool synthesiseChannels(zorDecoderSynthesis *s, const zorCoreSubbandSamples *sb, zorUInt32 channels) {
  const bool lossless = s->filterType == ZOR_SYNTHESIS_FILTER_LOSSLESS;
  // The stream's filter choice applies to both 32-band forms; the 64-band call takes no such
  // argument.
  const int recon = sb->filterSelect ? k_zor_flib_cmfb_perfect : k_zor_flib_cmfb_nonperfect;
  for (zorUInt32 c = 0; c < channels; ++c) {
    const zorInt32 *in = &sb->samples[c][0][0];
    int rc;
    if (!lossless)
      rc = zor_flib_cmfb_i32_t_synthesis_32band_i32i32(s->lossyBanks[c], in, ZOR_CORE_SUBBAND_SAMPLES,
                                                       s->outputChannels[c], kSubSubFrameSamples, recon, 0);
    else if (s->x96Flag)
      rc = zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(s->losslessBanks[c], in, ZOR_CORE_SUBBAND_SAMPLES,
                                                                s->outputChannels[c], 2 * kSubSubFrameSamples);
    else
      rc = zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(s->losslessBanks[c], in, ZOR_CORE_SUBBAND_SAMPLES,
                                                                s->outputChannels[c], kSubSubFrameSamples, recon);
    if (rc != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" {

// Each bank is set up for 64 bands and serves the 32-band calls too. The bank pointers refer to
// blocks inside the structure, so a plain copy of it would still point at the original.
zorInt32 zorDecoderSynthesisInitialize(const zorDecoderSynthesisSettings *settings, zorDecoderSynthesis *synthesis) {
  ZOR_CHECK_PTR(synthesis, zorFalse);
  memset(synthesis, 0, sizeof(*synthesis));
  for (int c = 0; c < ZOR_SYNTHESIS_BANKS; ++c) {
    auto *bank = reinterpret_cast<zor_flib_cmfb_i32_t *>(synthesis->bankBlocks[c]);
    if (zor_flib_cmfb_i32_t_initialize(bank, ZOR_64BANDS) != 0) return zorFalse;
    synthesis->lossyBanks[c] = bank;
    synthesis->losslessBanks[c] = bank;
  }
  // Null settings are refused after the banks are laid out. initialised is then still 0, so
  // processing refuses the object.
  if (settings == nullptr) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid Config Pointer\n");
    return zorFalse;
  }
  synthesis->filterType = settings->filterType;
  synthesis->force24BitLfe = settings->force24BitLfe;
  synthesis->iirSections = ZOR_SYNTHESIS_IIR_SECTIONS;
  synthesis->initialised = 1;
  return zorTrue;
}

zorInt32 zorDecoderSynthesisProcessSubSubFrame(struct zorCADecoder *caDecoder, zorDecoderSynthesis *synthesis,
                                               zorInt32 *const *channels, const zorCoreLFEData *lfe,
                                               const zorCoreSubbandSamples *subbands, zorUInt32 x96Flag,
                                               zorUInt32 lfeDoubling, zorUInt32 subSubFrame) {
  (void)caDecoder;
  (void)lfeDoubling;
  ZOR_CHECK_PTR(synthesis, zorFalse);
  if (!synthesis->initialised) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Synthesis not initialised\n");
    return zorFalse;
  }
  ZOR_CHECK_PTR(channels, zorFalse);
  ZOR_CHECK_PTR(lfe, zorFalse);
  ZOR_CHECK_PTR(subbands, zorFalse);
  // Stored before the checks below, so it changes even when the call fails.
  synthesis->x96Flag = x96Flag;
  const zorUInt32 count = subbands->channels;
  if (count > ZOR_SYNTHESIS_BANKS) {
    ZOR_ASSERT_REPORT(subbands);
    return zorFalse;
  }
  // All six entries are read whatever the channel count, so the caller's array must have six, with
  // null allowed for unused ones.
  for (int c = 0; c < ZOR_SYNTHESIS_CHANNEL_POINTERS; ++c) synthesis->outputChannels[c] = channels[c];
  // Every needed output is checked before the first bank runs, so a null pointer cannot leave some
  // banks advanced and others not.
  for (zorUInt32 c = 0; c < count; ++c) ZOR_CHECK_PTR(channels[c], zorFalse);

  const zorUInt32 type = synthesis->filterType;
  if (type > ZOR_SYNTHESIS_FILTER_MAX) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Invalid filter type %d\n", static_cast<int>(type));
    return zorFalse;
  }
  const bool lossless = type == ZOR_SYNTHESIS_FILTER_LOSSLESS;
  if (!lossless && x96Flag) {
    /* No 96 kHz synthesis of a lossy core: the sub-sub-frame fails rather
     * than report samples it never wrote. */
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "96kHz information encountered but no X96 support is available in this program.\n");
    return zorFalse;
  }
  // Channels come before the LFE. If the LFE step then fails, the PCM is already written and the
  // banks have moved on, so repeating the call would not give the same output.
  if (!synthesiseChannels(synthesis, subbands, count)) return zorFalse;

  switch (lfe->lfeFlag) {
    case ZOR_LFE_INTERPOLATION_NONE:
      return zorTrue;
    case ZOR_LFE_DECIMATION_128:
      // These modes use the FIR, which makes 64 outputs per input: the 2 inputs of this type would
      // fill just 128 of the 256 samples.
      if (lossless || synthesis->force24BitLfe) {
        ZOR_DEBUG(ZOR_DEBUG_DEBG, "The LFE Decimation by 128 is not supported in this mode %d\n",
                  static_cast<int>(type));
        return zorFalse;
      }
      return zorDecoderSynthesisLfeIirInterpolation(synthesis, lfe, subSubFrame);
    case ZOR_LFE_DECIMATION_64:
      if (lossless || synthesis->force24BitLfe)
        return x96Flag ? zorDecoderSynthesisLfeFir96KInterpolation(synthesis, lfe, subSubFrame)
                       : zorDecoderSynthesisLfeFirInterpolation(synthesis, lfe, subSubFrame);
      return x96Flag ? zorDecoderX96SynthesisLfeIirInterpolation(synthesis, lfe, subSubFrame)
                     : zorDecoderSynthesisLfeIirInterpolation(synthesis, lfe, subSubFrame);
    default:
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "Invalid Interpolation Type %d\n", static_cast<int>(lfe->lfeFlag));
      return zorFalse;
  }
}

// Limits end to the number of banks, and an empty range does nothing. Since both pointer arrays
// name the same objects, this clears the lossless history too.
void zorClearSynthesisHistory(zorDecoderSynthesis *synthesis, zorUInt32 first, zorUInt32 end) {
  ZOR_CHECK_PTR_VOID(synthesis);
  for (zorUInt32 c = first; c < end && c < ZOR_SYNTHESIS_BANKS; ++c)
    if (synthesis->lossyBanks[c] != nullptr) zor_flib_cmfb_i32_t_reset_state(synthesis->lossyBanks[c]);
}

// Covers the IIR sections only; the carried sample of the doubling stage is cleared by
// zorClearLFE.
void zorClearLFEMemory(zorDecoderSynthesis *synthesis) {
  ZOR_CHECK_PTR_VOID(synthesis);
  memset(synthesis->lfeIirMemory, 0, sizeof(synthesis->lfeIirMemory));
}

void zorClearLFE(zorDecoderSynthesis *synthesis) {
  ZOR_CHECK_PTR_VOID(synthesis);
  if (synthesis->outputChannels[ZOR_SYNTHESIS_LFE_INDEX] != nullptr)
    synthesis->outputChannels[ZOR_SYNTHESIS_LFE_INDEX][0] = 0;
  synthesis->x96LfeState = 0;
}

zorInt32 zorDecoderSynthesisLfeIirInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                zorUInt32 subSubFrame) {
  return interpolateLfe(synthesis, lfe, subSubFrame, LfePath::kIir);
}

zorInt32 zorDecoderX96SynthesisLfeIirInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                   zorUInt32 subSubFrame) {
  return interpolateLfe(synthesis, lfe, subSubFrame, LfePath::kIirX96);
}

zorInt32 zorDecoderSynthesisLfeFirInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                zorUInt32 subSubFrame) {
  return interpolateLfe(synthesis, lfe, subSubFrame, LfePath::kFir);
}

zorInt32 zorDecoderSynthesisLfeFir96KInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                   zorUInt32 subSubFrame) {
  return interpolateLfe(synthesis, lfe, subSubFrame, LfePath::kFir96k);
}

// Polyphase form: output 64q + m uses the eight taps of phase m on x[q] back to x[q-7]. As each
// phase sums to 2^23, a constant input of 1000 comes out as 1000.
void zorDecoderSynthesisLfeFirInterpolationCore(const zorInt32 *x, zorUInt32 count, const zorInt32 *fir,
                                                zorInt32 *out) {
  for (zorUInt32 q = 0; q < count; ++q) {
    for (int m = 0; m < 64; ++m) {
      // Half of the final divisor, so that the shift by 23 rounds to nearest.
      zorInt64 acc = zorInt64{1} << 22;
      // q is made signed first: for q = 0 and t = 7 the index must be -7, where unsigned
      // arithmetic would wrap.
      for (int t = 0; t < 8; ++t) acc += static_cast<zorInt64>(x[static_cast<int>(q) - t]) * fir[64 * t + m];
      out[64 * q + m] = clip24(acc >> 23);
    }
  }
}

void zorDecoderSynthesisLfeIirInterpolationCore(const zorInt32 *x, zorUInt32 count, zorUInt32 factor,
                                                const zorInt32 *coeffs, zorInt32 *memory, zorInt32 *out) {
  /* The three sections run in one pass with their state in locals: each
   * sample goes through the cascade at once, so the sections' recursions
   * overlap instead of running one after another through memory. */
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2() && count * factor >= 4) {
    iirCascadeAvx2(x, count, factor, coeffs, memory, out);
    return;
  }
#endif
  // Sections lie 5 words apart in coeffs and 6 apart in memory, 15 and 18 words in all.
  IirSection s0(coeffs, memory), s1(coeffs + 5, memory + 6), s2(coeffs + 10, memory + 12);
  // The shared-product form is valid only if all three sections are symmetric, as those in
  // zorLfeIirCoeff are.
  if (s0.b0 == s0.b2 && s1.b0 == s1.b2 && s2.b0 == s2.b2)
    iirCascade<true>(s0, s1, s2, x, count, factor, out);
  else
    iirCascade<false>(s0, s1, s2, x, count, factor, out);
  s0.store(memory);
  s1.store(memory + 6);
  s2.store(memory + 12);
}

}  // extern "C"
