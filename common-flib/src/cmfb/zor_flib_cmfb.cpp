/* Filter-bank object, analysis and synthesis. */
#include "zor_flib_cmfb.h"

#include <string.h>

#include "zor_fixed.h"
#include "cmfb/zor_flib_cmfb_simd.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using zor::fx::clip24;
using zor::fx::roundShift;
using zor::fx::sat32;
using zor::fx::shiftWrap;
using zor::fx::wrapAdd;
using zor::fx::wrapSub;

/* Reports a failed test with its condition text and returns from the caller. */
#define CMFB_REQUIRE(cond, text, code, ...)                                     \
  do {                                                                          \
    if (!(cond)) {                                                              \
      zor_flib_verify(__FILE__, __LINE__, __func__, text, "%s", "" __VA_ARGS__); \
      return code;                                                              \
    }                                                                           \
  } while (0)

// A failed argument test returns kBad, a misaligned object kUnaligned, and an object whose own
// fields do not fit the call kUnexpected.
constexpr int kBad = k_zor_flib_result_error_bad_arguments;
constexpr int kUnaligned = k_zor_flib_result_error_unaligned_memory;
constexpr int kUnexpected = k_zor_flib_result_error_unexpected_value;

// Sixteen blocks of N words, 512 for 32 bands and 1024 for 64. Analysis keeps 15 old blocks plus
// the current one here, and synthesis runs its ring in the same words, so one object carries one
// direction at a time.
constexpr int historyWords(int bands) { return 16 * bands; }

/* The history starts at the first 16-byte boundary after the header. */
zorInt32 *historyOf(zor_flib_cmfb_i32_t *p) {
  // Adding 15 and clearing the low four bits rounds up: a start ending in 0x28 moves to 0x30, and
  // one already on a boundary stays put.
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) + sizeof(zor_flib_cmfb_i32_t);
  return reinterpret_cast<zorInt32 *>((start + 15) & ~static_cast<uintptr_t>(15));
}

// Deinitialising nulls both pointers and zeroes the band count, so a closed object fails here
// until it is initialised again. The pointer p itself must already be known to be non-null.
bool validObject(const zor_flib_cmfb_i32_t *p) {
  return p->p_xin != nullptr && p->p_zout != nullptr &&
         (p->num_subbands == ZOR_32BANDS || p->num_subbands == ZOR_64BANDS);
}

/* ---------------------------------------------------------------- analysis */

/* Windowing and folding of one block: history h (16N words, oldest first). */
template <int N>
void analysisQmf(const zorInt32 *h, const zorInt32 *w, int pre_shift, zorInt32 *f) {
  // Each of the 2N sums takes eight history words spaced 2N apart, so the 16N words of history are
  // used once each. The later fold brings the 2N sums down to the N inputs of the transform.
  zorInt32 u[2 * N];
  const int shift = pre_shift + 4;
  for (int i = 0; i < 2 * N; ++i) {
    zorInt64 acc = 0;
    for (int j = 0; j < 8; ++j)
      acc += static_cast<zorInt64>(shiftWrap(h[2 * N * j + i], shift)) * w[2 * N * j + i];
    // The rounded shift takes the 32 fraction bits off the 64-bit sum before it is narrowed, so
    // precision is lost once per sum and not once per product.
    u[i] = sat32(roundShift(acc, 32));
  }
  // kRound is half of 2^kShift, so halves round upward: with N 32, s = 24 gives (24 + 8) >> 4 = 2
  // and s = -24 gives -16 >> 4 = -1.
  constexpr int kRound = N == 32 ? 8 : 16;
  constexpr int kShift = N == 32 ? 4 : 5;
  for (int m = 0; m < N; ++m) {
    // For N 32 and m 0 this is u[0] - u[31] - u[32] - u[63]. The subtractions wrap instead of
    // saturating, which is what lets the packed 32-bit subtractions of the AVX2 form give
    // identical words.
    const zorInt32 s = wrapSub(wrapSub(wrapSub(u[m], u[N - 1 - m]), u[N + m]), u[2 * N - 1 - m]);
    f[m] = wrapAdd(s, kRound) >> kShift;
  }
}

// Takes 512 words, oldest first, and leaves 32 words ready for zor_flib_cmfb_i32_fastdct_32. The
// history is only read, so moving it on by a block is left to the caller.
void zor_flib_cmfb_i32_analysis_32band_qmf(const zorInt32 *h, int pre_shift, zorInt32 *f) {
  analysisQmf<32>(h, zor_flib_cmfb_i32_coeff_analysis_32_arm, pre_shift, f);
}
void zor_flib_cmfb_i32_analysis_64band_qmf(const zorInt32 *h, int pre_shift, zorInt32 *f) {
  analysisQmf<64>(h, zor_flib_cmfb_i32_coeff_analysis_64_arm, pre_shift, f);
}

// Writes one block's bands in either of two layouts. With stride 10, band 2 of block 3 goes to
// out[23], bands apart and blocks adjacent; with stride -32 it goes to out[98], each block's bands
// together.
template <int N>
void storeBands(const zorInt32 *x, int count, zorInt32 *out, int stride, int block) {
  for (int k = 0; k < count; ++k) {
    // The 64-band fold shifted down by 5 where the 32-band one shifted by 4. Doubling here evens
    // that out, so both sizes end with the same net scale.
    const zorInt32 v = N == 32 ? x[k] : wrapAdd(x[k], x[k]);
    if (stride > 0)
      out[k * stride + block] = v;
    else
      out[k + block * -stride] = v;
  }
}

#if ZOR_CMFB_X86_KERNELS
// Compiles the marked functions for AVX2 whatever the target of the rest of the build. They must
// be reached only after zor::cmfb::useAvx2() has said yes, or the processor may meet instructions
// it does not have.
#define ZOR_AVX2 __attribute__((target("avx2")))

/* shiftWrap of eight lanes by one count. */
ZOR_AVX2 inline __m256i shiftWrap8(__m256i v, int shift) {
  // A count of 32 makes the packed shift give zero, so larger counts are cut to it.
  if (shift >= 0) return _mm256_sll_epi32(v, _mm_cvtsi32_si128(shift >= 32 ? 32 : shift));
  // Counts below -31 become an arithmetic shift by 31, which leaves 0 or -1 by sign. Testing
  // before negating also keeps INT_MIN from being negated.
  return _mm256_sra_epi32(v, _mm_cvtsi32_si128(shift < -31 ? 31 : -shift));
}

/* Lanes 7..0 of v. */
ZOR_AVX2 inline __m256i reverse8(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

/* analysisQmf with eight windowed words a step, from input already shifted:
 * even words multiply in the low halves of 64-bit lanes, odd words through
 * loads one word on (so h and w are read one word past the block's span);
 * the rounded shift by 32 is the high word of the wrapping sum with 2^31,
 * which the plain form's sat32 never changes. */
template <int N>
ZOR_AVX2 void analysisQmfAvx2(const zorInt32 *h, const zorInt32 *w, zorInt32 *f) {
  // Aligned because the windowing stores and the fold loads use the aligned instructions, which
  // fault on other addresses.
  alignas(32) zorInt32 u[2 * N];
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 31);
  for (int i = 0; i < 2 * N; i += 8) {
    // Starting both sums at 2^31 adds the rounding half once, ahead of the products, so no
    // separate rounding step is needed at the end.
    __m256i even = round, odd = round;
    for (int j = 0; j < 8; ++j) {
      const int k = 2 * N * j + i;
      const __m256i xe = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + k));
      // The multiply reads the low word of each 64-bit lane, here words k+1, k+3, k+5 and k+7.
      // Word k+8 is loaded but lies in a high half, so its value has no effect on the result.
      const __m256i xo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + k + 1));
      const __m256i ce = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + k));
      const __m256i co = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + k + 1));
      even = _mm256_add_epi64(even, _mm256_mul_epi32(xe, ce));
      odd = _mm256_add_epi64(odd, _mm256_mul_epi32(xo, co));
    }
    // The odd results already sit in the high words of their lanes, which are the odd positions of
    // u. The even results are moved down by 32 bits and the mask 0xAA interleaves the two.
    _mm256_store_si256(reinterpret_cast<__m256i *>(u + i),
                       _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA));
  }
  const __m256i kRound = _mm256_set1_epi32(N == 32 ? 8 : 16);
  constexpr int kShift = N == 32 ? 4 : 5;
  for (int m = 0; m < N; m += 8) {
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i *>(u + m));
    // The mirrored term u[N-1-m] runs backwards as m grows. For N 32 and m 0 this loads u[24..31]
    // and reverses it, so lane 0 holds u[31].
    const __m256i b = reverse8(_mm256_load_si256(reinterpret_cast<const __m256i *>(u + N - 8 - m)));
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i *>(u + N + m));
    const __m256i d = reverse8(_mm256_load_si256(reinterpret_cast<const __m256i *>(u + 2 * N - 8 - m)));
    const __m256i s = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(a, b), c), d);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(f + m), _mm256_srai_epi32(_mm256_add_epi32(s, kRound), kShift));
  }
}

/* The window with one word of padding, for the windowing's reads one word on. */
template <int N>
const zorInt32 *paddedAnalysisWindow() {
  // The table is copied once, on the first call for each N, and C++ makes that first
  // initialisation thread-safe. The eight extra words stay zero.
  struct Padded {
    zorInt32 w[16 * N + 8] = {};
    Padded() {
      memcpy(w, N == 32 ? zor_flib_cmfb_i32_coeff_analysis_32_arm : zor_flib_cmfb_i32_coeff_analysis_64_arm,
             16 * N * sizeof(zorInt32));
    }
  };
  static const Padded p;
  return p.w;
}

/* The analysis with the AVX2 windowing, and for 32 bands the transforms of
 * eight blocks at once. Per group of eight blocks the history and the new
 * input are laid out once, shifted (so no block moves the history or shifts
 * a word again). */
template <int N>
ZOR_AVX2 void analysisBlocksAvx2(zor_flib_cmfb_i32_t *bank, const zorInt32 *in, zorInt32 *out, int stride,
                                 int sample_count, int bands_out, int pre_shift) {
  // The 15 blocks of past input that a block needs before its own N words: 480 words for 32 bands,
  // 960 for 64.
  constexpr int kKeep = historyWords(N) - N;
  const zorInt32 *w = paddedAnalysisWindow<N>();
  const int shift = pre_shift + 4;
  // Room for the kept history, up to eight new blocks and one more vector, whose first word takes
  // the read past the end. Block l's window is then run + l * N, with no copying between blocks.
  alignas(32) zorInt32 run[kKeep + 8 * N + 8];
  alignas(32) zorInt32 f[N], x[N], xs[8 * 32], ys[8 * 32];
  const int blocks = sample_count / N;
  for (int b0 = 0; b0 < blocks; b0 += 8) {
    // A count of 320 samples in 32 bands is 10 blocks, handled as a group of eight and a group of
    // two.
    const int nb = blocks - b0 < 8 ? blocks - b0 : 8;
    const int words = kKeep + nb * N;
    /* The raw words: the bank's history then the input, or the input with
     * the history before it. */
    const zorInt32 *history = bank != nullptr ? bank->p_xin : in + b0 * N - kKeep;
    // Without a bank, the 15N words in front of the input must be readable, since they serve as
    // history. For later groups they are simply the input of the blocks before.
    const zorInt32 *fresh = bank != nullptr ? in + b0 * N : history + kKeep;
    // The stored history is unshifted and is shifted again on each call, so a caller may change
    // pre_shift between calls and old and new words still get the same scale.
    for (int k = 0; k < kKeep; k += 8)
      _mm256_store_si256(reinterpret_cast<__m256i *>(run + k),
                         shiftWrap8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(history + k)), shift));
    for (int k = kKeep; k < words; k += 8)
      _mm256_store_si256(reinterpret_cast<__m256i *>(run + k),
                         shiftWrap8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(fresh + k - kKeep)), shift));
    // The last block's odd-word loads touch this word. The multiply ignores it, but it has to be
    // initialised storage inside the array.
    run[words] = 0;
    for (int l = 0; l < nb; ++l) {
      analysisQmfAvx2<N>(run + l * N, w, f);
      if constexpr (N == 32) {
        // Turns the blocks into lanes: word k of block l goes to 8k + l, so one vector holds the
        // same word of eight blocks, as the eight-lane transform takes it.
        for (int k = 0; k < 32; ++k) xs[8 * k + l] = f[k];
      } else {
        // For 64 bands only the windowing is vectorised. The transform runs per block and the
        // result is stored at once, possibly just its lower 32 bands.
        zor_flib_cmfb_i32_fastdct_64(f, x);
        storeBands<N>(x, bands_out, out, stride, b0 + l);
      }
    }
    if (bank != nullptr) {
      /* As the plain form leaves it: the last block's input stays at the end. */
      /* (A group never holds more words than the history keeps.) */
      memmove(bank->p_xin, bank->p_xin + nb * N, (kKeep - nb * N) * sizeof(zorInt32));
      // Done after the whole group has been windowed, and with the raw words. With two blocks of
      // 32, 416 words move down by 64 and the 64 new ones fill positions 416 to 479.
      memcpy(bank->p_xin + kKeep - nb * N, fresh, nb * N * sizeof(zorInt32));
      memcpy(bank->p_xin + kKeep, fresh + (nb - 1) * N, N * sizeof(zorInt32));
    }
    if constexpr (N == 32) {
      // A short group still goes through the eight-lane transform. Its spare lanes are zeroed so
      // that no uninitialised words are read, and their results are not stored.
      for (int l = nb; l < 8; ++l)
        for (int k = 0; k < 32; ++k) xs[8 * k + l] = 0;
      // With stride 8 the caller's layout, band k of block l at 8k + l, is the lane layout itself,
      // so the transform can write straight to the output. Other strides and short groups go
      // through ys.
      if (stride == 8 && nb == 8) {
        zor::cmfb::dct32Lanes8Avx2(xs, out + b0);
      } else {
        zor::cmfb::dct32Lanes8Avx2(xs, ys);
        // Only the nb real lanes are unpacked, so a short group writes nothing beyond the blocks
        // the caller asked for.
        for (int l = 0; l < nb; ++l) {
          for (int k = 0; k < 32; ++k) x[k] = ys[8 * k + l];
          storeBands<N>(x, bands_out, out, stride, b0 + l);
        }
      }
    }
  }
}
#endif

// Runs a whole number of blocks through windowing, transform and storing. A null bank selects the
// form that takes its history from the words before the input. The AVX2 and plain paths leave the
// same history in the bank, so a stream may switch between them from call to call.
template <int N>
void analysisBlocks(zor_flib_cmfb_i32_t *bank, const zorInt32 *in, zorInt32 *out, int stride,
                    int sample_count, int bands_out, int pre_shift) {
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) {
    analysisBlocksAvx2<N>(bank, in, out, stride, sample_count, bands_out, pre_shift);
    return;
  }
#endif
  constexpr int kLen = historyWords(N);
  zorInt32 f[N], x[N];
  for (int b = 0; b < sample_count / N; ++b) {
    const zorInt32 *h;
    if (bank != nullptr) {
      // The new block goes into the last N words before the windowing, because analysis sees the
      // history oldest first with the current block at its end.
      memcpy(bank->p_xin + kLen - N, in + b * N, N * sizeof(zorInt32));
      h = bank->p_xin;
    } else {
      // Block b of 32 bands reads from 480 words before its own first sample to its last sample,
      // so block 0 depends wholly on words the caller keeps ahead of the input.
      h = in + b * N - (kLen - N);
    }
    if (N == 32)
      zor_flib_cmfb_i32_analysis_32band_qmf(h, pre_shift, f);
    else
      zor_flib_cmfb_i32_analysis_64band_qmf(h, pre_shift, f);
    // Drops the oldest block. The regions overlap, hence memmove, and the last N words keep their
    // old content until the next block overwrites them.
    if (bank != nullptr) memmove(bank->p_xin, bank->p_xin + N, (kLen - N) * sizeof(zorInt32));
    if (N == 32)
      zor_flib_cmfb_i32_fastdct_32(f, x);
    else
      zor_flib_cmfb_i32_fastdct_64(f, x);
    storeBands<N>(x, bands_out, out, stride, b);
  }
}

// Checks for both 32-band analysis forms. A count of zero passes and then does no work, though the
// pointers must still be non-null.
int checkAnalysis32(const zorInt32 *p_input, zorInt32 *p_output, int out_stride_sample, int sample_count,
                    int recon_type) {
  CMFB_REQUIRE(p_input != nullptr, "p_input != NULL", kBad);
  CMFB_REQUIRE(p_output != nullptr, "p_output != NULL", kBad);
  CMFB_REQUIRE(sample_count % ZOR_32BANDS == 0, "sample_count % ZOR_32BANDS == 0", kBad,
               "sample_count should be multiple of 32");
  // A positive stride must hold one word per block and a negative one a full set of bands, or
  // blocks would overwrite each other. Stride 0 fails the second test, and INT32_MIN is excluded
  // first because its negation overflows.
  CMFB_REQUIRE(sample_count >= 0 && out_stride_sample != INT32_MIN && ((out_stride_sample > 0) ? (out_stride_sample >= sample_count / ZOR_32BANDS)
                                                              : (-out_stride_sample >= ZOR_32BANDS)),
               "( out_stride_sample > 0 ) ? ( out_stride_sample >= sample_count / ZOR_32BANDS ) : "
               "( -out_stride_sample >= ZOR_32BANDS )",
               kBad);
  CMFB_REQUIRE(recon_type == k_zor_flib_cmfb_nonperfect || recon_type == k_zor_flib_cmfb_perfect,
               "recon_type == k_zor_flib_cmfb_nonperfect || recon_type == k_zor_flib_cmfb_perfect", kBad);
  return 0;
}

int checkAnalysis64(const zorInt32 *p_input, zorInt32 *p_output, int out_stride_sample, int sample_count,
                    int half_bands) {
  CMFB_REQUIRE(p_input != nullptr, "p_input != NULL", kBad);
  CMFB_REQUIRE(p_output != nullptr, "p_output != NULL", kBad);
  CMFB_REQUIRE(sample_count % ZOR_64BANDS == 0, "sample_count % ZOR_64BANDS == 0", kBad,
               "sample_count should be multiple of 64");
  // With half_bands, 32 words are written per block, so a negative stride of -32 is enough where
  // the full output needs at least -64.
  const int num_bands_out = half_bands ? 32 : 64;
  CMFB_REQUIRE(sample_count >= 0 && out_stride_sample != INT32_MIN && ((out_stride_sample > 0) ? (out_stride_sample >= sample_count / ZOR_64BANDS)
                                                              : (-out_stride_sample >= num_bands_out)),
               "( out_stride_sample > 0 ) ? ( out_stride_sample >= sample_count / ZOR_64BANDS ) : "
               "( -out_stride_sample >= num_bands_out )",
               kBad);
  return 0;
}

/* --------------------------------------------------------------- synthesis */

/* Gathers block `block`'s 32 bands and shifts them. */
void zor_flib_cmfb_i32_synthesis_dct_copy(const zorInt32 *in, int stride, int block, int shift, zorInt32 *x) {
  // Reads the same two layouts storeBands writes: a positive stride spaces the bands, a negative
  // one spaces the blocks. The shift goes left for positive counts and right for negative ones.
  for (int k = 0; k < 32; ++k) {
    const zorInt32 v = stride > 0 ? in[k * stride + block] : in[k + block * -stride];
    x[k] = shiftWrap(v, shift);
  }
}

/* A bank whose ring was last run with another band count starts again from
 * silence: a ring position left by a 64-band run is no position of the
 * 32-band ring (and would read past the window table). */
void prepareRing(zor_flib_cmfb_i32_t *p, zorUInt32 bands) {
  // A count of 0 means the ring has not run since the last reset, when the memory is already
  // clear. A call with the same band count as before keeps all state, so a stream can be split
  // over calls.
  if (p->ring_bands != 0 && p->ring_bands != bands) {
    // Clears by the object's own band count, not the requested one, so a 64-band object switching
    // to 32 bands has all 1024 history words and 64 partial sums cleared.
    memset(p->p_xin, 0, historyWords(static_cast<int>(p->num_subbands)) * sizeof(zorInt32));
    memset(p->p_zout, 0, p->num_subbands * sizeof(zorInt32));
    p->ring_index = 0;
  }
  p->ring_bands = bands;
  // Forces the position to a block boundary inside the ring. For 32 bands the mask is 511 & ~31 =
  // 480, giving 0, 32 and so on up to 480; for 64 bands it is 960.
  p->ring_index &= static_cast<zorUInt32>(historyWords(static_cast<int>(bands)) - 1) & ~(bands - 1);
}

/* A window table split into its even and odd words (over both stored
 * periods): the windowing then reads contiguous runs of window, ring and
 * accumulators, which vectorises. */
template <int Words>
struct SplitWindow {
  // Word W[a + 2i] is even[a / 2 + i] and W[a + 2i + 1] is odd[a / 2 + i]. This works because the
  // window offsets used here are even.
  zorInt32 even[Words / 2];
  zorInt32 odd[Words / 2];
  explicit SplitWindow(const zorInt32 *w) {
    for (int i = 0; i < Words / 2; ++i) {
      even[i] = w[2 * i];
      odd[i] = w[2 * i + 1];
    }
  }
};

// The first call builds all four tables and later calls only pick one. A recon value other than
// perfect selects the nonperfect table, so the value has to be checked beforehand, as
// checkSynthesis does.
const SplitWindow<1024> &splitWindow32(int recon, bool lossless) {
  static const SplitWindow<1024> lossy_p(zor_flib_cmfb_i32_coeff_32_perfect_asm);
  static const SplitWindow<1024> lossy_np(zor_flib_cmfb_i32_coeff_32_nperfect_asm);
  static const SplitWindow<1024> lossless_p(zor_flib_cmfb_i32_coeff_32_perfect_lossless);
  static const SplitWindow<1024> lossless_np(zor_flib_cmfb_i32_coeff_32_nperfect_lossless);
  if (lossless) return recon == k_zor_flib_cmfb_perfect ? lossless_p : lossless_np;
  return recon == k_zor_flib_cmfb_perfect ? lossy_p : lossy_np;
}

const SplitWindow<2048> &splitWindow64() {
  static const SplitWindow<2048> w(zor_flib_cmfb_i32_coeff_64_nperfect_lossless);
  return w;
}

#if ZOR_CMFB_X86_KERNELS
/* The lossy windows' split words widened to 64 bits, for the AVX2 windowing:
 * its multiplies read the low half of each 64-bit lane, so the window needs
 * no conversion per block. */
struct WideWindow {
  alignas(32) zorInt64 even[512];
  alignas(32) zorInt64 odd[512];
  explicit WideWindow(const SplitWindow<1024> &w) {
    for (int i = 0; i < 512; ++i) {
      even[i] = w.even[i];
      odd[i] = w.odd[i];
    }
  }
};

// Both tables are built from the lossy split windows on the first use. The lossless windows have
// no wide form, because lossless synthesis does not use the AVX2 windowing.
const WideWindow &wideWindow32(int recon) {
  static const WideWindow p(splitWindow32(k_zor_flib_cmfb_perfect, false));
  static const WideWindow np(splitWindow32(k_zor_flib_cmfb_nonperfect, false));
  return recon == k_zor_flib_cmfb_perfect ? p : np;
}
#endif

/* Windowing of one block from the ring (steps shared by the three forms):
 * outputs n and N-1-n from W[a + 2Nj + 2n (+1)] and the difference values
 * V[p + 2Nj + n]; new partial sums from W[c + ...] and the sum values
 * V[p + N/2 + 2Nj + n]. Outputs at scale 2^QOut, partial sums at 2^QCarry. */
template <int N, int QOut, int QCarry, int Words>
void synthesisQmf(const SplitWindow<Words> &w, const zorInt32 *v, zorInt32 *z, int a, int c, int p,
                  zorInt32 *out) {
  constexpr int kHalf = N / 2;
  zorInt64 acc_lo[kHalf], acc_hi[kHalf], car_lo[kHalf], car_hi[kHalf];
  for (int n = 0; n < kHalf; ++n) {
    // The sums start from what the previous block left in z, scaled back up by 2^QCarry. The new
    // partial sums are gathered separately, and z is overwritten only after these reads.
    acc_lo[n] = static_cast<zorInt64>(z[2 * n]) * (zorInt64{1} << QCarry);
    acc_hi[n] = static_cast<zorInt64>(z[2 * n + 1]) * (zorInt64{1} << QCarry);
    car_lo[n] = 0;
    car_hi[n] = 0;
  }
  for (int j = 0; j < 8; ++j) {
    // The offset a advances in window words while even and odd hold half as many each, hence a / 2
    // and a step of N, not 2N. With N 32, a 512 and j 7 the last index is 256 + 224 + 15 = 495,
    // within the 512 stored.
    const zorInt32 *ea = w.even + a / 2 + N * j, *oa = w.odd + a / 2 + N * j;
    const zorInt32 *ec = w.even + c / 2 + N * j, *oc = w.odd + c / 2 + N * j;
    const zorInt32 *vd = v + p + 2 * N * j;
    const zorInt32 *vs = vd + kHalf;
    for (int n = 0; n < kHalf; ++n) {
      acc_lo[n] += static_cast<zorInt64>(ea[n]) * vd[n];
      acc_hi[n] += static_cast<zorInt64>(oa[n]) * vd[n];
      car_lo[n] += static_cast<zorInt64>(ec[n]) * vs[n];
      car_hi[n] += static_cast<zorInt64>(oc[n]) * vs[n];
    }
  }
  for (int n = 0; n < kHalf; ++n) {
    // One pass over n fills the block from both ends: n 0 gives outputs 0 and N-1, and n N/2 - 1
    // gives the middle pair. Results beyond 24 bits are clipped, not wrapped.
    out[n] = clip24(sat32(roundShift(acc_lo[n], QOut)));
    out[N - 1 - n] = clip24(sat32(roundShift(acc_hi[n], QOut)));
    // Partial sums saturate to 32 bits and are not clipped to 24, since they are not output yet.
    // The even words of z feed the low outputs of the next block and the odd words the high ones.
    z[2 * n] = sat32(roundShift(car_lo[n], QCarry));
    z[2 * n + 1] = sat32(roundShift(car_hi[n], QCarry));
  }
}

#if ZOR_CMFB_X86_KERNELS
ZOR_AVX2 inline __m256i load4(const zorInt32 *p) {
  return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}
ZOR_AVX2 inline __m256i loadWide(const zorInt64 *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
/* The low (Word 0) or high (Word 1) 32 bits of the four 64-bit lanes, in order. */
template <int Word>
ZOR_AVX2 inline __m128i dwords(__m256i v) {
  const __m256i idx = _mm256_setr_epi32(Word, 2 + Word, 4 + Word, 6 + Word, 0, 0, 0, 0);
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, idx));
}

/* sat32((acc + 2^27) >> 28) of four lanes, the saturation read from the high words. */
ZOR_AVX2 inline __m128i carry28(__m256i acc) {
  const __m256i t = _mm256_add_epi64(acc, _mm256_set1_epi64x(zorInt64{1} << 27));
  const __m128i hi = dwords<1>(t);
  // A logical shift will do here: it differs from an arithmetic one only in the top 28 bits of the
  // lane, and just the low 32 are kept.
  const __m128i r = dwords<0>(_mm256_srli_epi64(t, 28));
  // The shifted value fits 32 bits exactly when t lies from -2^59 up to but not including 2^59, so
  // its high word must lie from -2^27 to 2^27 - 1. Lanes outside that range take the nearest
  // 32-bit limit.
  const __m128i over = _mm_cmpgt_epi32(hi, _mm_set1_epi32((1 << 27) - 1));
  const __m128i under = _mm_cmpgt_epi32(_mm_set1_epi32(-(1 << 27)), hi);
  return _mm_blendv_epi8(_mm_blendv_epi8(r, _mm_set1_epi32(INT32_MAX), over), _mm_set1_epi32(INT32_MIN), under);
}

/* The lossy windowing with four 64-bit products per instruction. Outputs:
 * the high word of acc + 2^31 is the rounded shift by 32, which always fits
 * 32 bits, then clipped to 24. */
ZOR_AVX2 void synthesisQmf32Avx2(const WideWindow &w, const zorInt32 *v, zorInt32 *z, int a, int c, int p,
                                 zorInt32 *out) {
  const __m256i q28 = _mm256_set1_epi64x(zorInt64{1} << 28);
  const __m256i round_out = _mm256_set1_epi64x(zorInt64{1} << 31);
  const __m128i max24 = _mm_set1_epi32(zor::fx::kMax24), min24 = _mm_set1_epi32(zor::fx::kMin24);
  const zorInt64 *ea = w.even + a / 2, *oa = w.odd + a / 2, *ec = w.even + c / 2, *oc = w.odd + c / 2;
  const zorInt32 *vp = v + p;
  for (int n = 0; n < 16; n += 4) {
    // Eight interleaved partial sums: the low words of the lanes are z[2n], z[2n+2] and so on for
    // acc_lo, and the shift by 32 brings the odd ones down for acc_hi.
    const __m256i zz = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(z + 2 * n));
    __m256i acc_lo = _mm256_mul_epi32(zz, q28);
    __m256i acc_hi = _mm256_mul_epi32(_mm256_srli_epi64(zz, 32), q28);
    __m256i car_lo = _mm256_setzero_si256(), car_hi = _mm256_setzero_si256();
    // The products are summed at full 64-bit width over all eight taps and narrowed once after the
    // loop, as in the plain form, so the results match it bit for bit.
    for (int j = 0; j < 8; ++j) {
      const __m256i vd = load4(vp + 64 * j + n), vs = load4(vp + 64 * j + 16 + n);
      acc_lo = _mm256_add_epi64(acc_lo, _mm256_mul_epi32(loadWide(ea + 32 * j + n), vd));
      acc_hi = _mm256_add_epi64(acc_hi, _mm256_mul_epi32(loadWide(oa + 32 * j + n), vd));
      car_lo = _mm256_add_epi64(car_lo, _mm256_mul_epi32(loadWide(ec + 32 * j + n), vs));
      car_hi = _mm256_add_epi64(car_hi, _mm256_mul_epi32(loadWide(oc + 32 * j + n), vs));
    }
    const __m128i o_lo = _mm_min_epi32(_mm_max_epi32(dwords<1>(_mm256_add_epi64(acc_lo, round_out)), min24), max24);
    const __m128i o_hi = _mm_min_epi32(_mm_max_epi32(dwords<1>(_mm256_add_epi64(acc_hi, round_out)), min24), max24);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + n), o_lo);
    // The high outputs run backwards. For n 0 the four lanes are reversed and stored at
    // out[28..31], so lane 0 lands on out[31].
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 28 - n), _mm_shuffle_epi32(o_hi, 0x1B));
    const __m128i z_lo = carry28(car_lo), z_hi = carry28(car_hi);
    // Puts the low and high sums back in alternating order. This group rewrites just the eight
    // words of z it loaded, so later groups still find the old values.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(z + 2 * n), _mm_unpacklo_epi32(z_lo, z_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(z + 2 * n + 4), _mm_unpackhi_epi32(z_lo, z_hi));
  }
}
#endif

// The outputs drop 32 bits but the partial sums only 28, so what is carried to the next block
// keeps four more fraction bits than the samples. synthesisQmf32Avx2 uses the same pair of scales.
void zor_flib_cmfb_i32_synthesis_32band_qmf(const SplitWindow<1024> &w, zorInt32 *v, zorInt32 *z, int a, int c,
                                           int p, zorInt32 *out) {
  synthesisQmf<32, 32, 28>(w, v, z, a, c, p, out);
}
// Outputs and partial sums share the scale 2^21 here, so the carried words are at sample scale.
// The 64-band form below does the same with 2^20.
void zor_flib_cmfb_i32_synthesis_lossless_32band_qmf(const SplitWindow<1024> &w, zorInt32 *v, zorInt32 *z, int a,
                                                    int c, int p, zorInt32 *out) {
  synthesisQmf<32, 21, 21>(w, v, z, a, c, p, out);
}
void zor_flib_cmfb_i32_synthesis_lossless_64band_qmf(const SplitWindow<2048> &w, zorInt32 *v, zorInt32 *z, int a,
                                                    int c, int p, zorInt32 *out) {
  synthesisQmf<64, 20, 20>(w, v, z, a, c, p, out);
}

// Runs before anything in the object is changed, so a refused call leaves the stream's state as it
// was. A 64-band object may run the 32-band ring, but a 32-band object is too small for the
// 64-band one.
int checkSynthesis(const zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input, zorInt32 *p_output,
                   int stride_in, int sample_count, int bands, bool has_recon, int recon_type) {
  CMFB_REQUIRE(p_cmfb != nullptr, "p_cmfb != NULL", kBad);
  CMFB_REQUIRE(p_input != nullptr, "p_input != NULL", kBad);
  CMFB_REQUIRE(p_output != nullptr, "p_output != NULL", kBad);
  if (bands == ZOR_32BANDS) {
    CMFB_REQUIRE(sample_count % ZOR_32BANDS == 0, "sample_count % ZOR_32BANDS == 0", kBad,
                 "sample_count should be multiple of 32");
    CMFB_REQUIRE(sample_count >= 0 &&
                     (stride_in != INT32_MIN) && ((stride_in > 0) ? (stride_in >= sample_count / ZOR_32BANDS) : (-stride_in >= ZOR_32BANDS)),
                 "( stride_in > 0 ) ? ( stride_in >= sample_count / ZOR_32BANDS ) : ( -stride_in >= ZOR_32BANDS )",
                 kBad);
  } else {
    CMFB_REQUIRE(sample_count % ZOR_64BANDS == 0, "sample_count % ZOR_64BANDS == 0", kBad,
                 "sample_count should be multiple of 64");
    CMFB_REQUIRE(sample_count >= 0 &&
                     (stride_in != INT32_MIN) && ((stride_in > 0) ? (stride_in >= sample_count / ZOR_64BANDS) : (-stride_in >= ZOR_64BANDS)),
                 "( stride_in > 0 ) ? ( stride_in >= sample_count / ZOR_64BANDS ) : ( -stride_in >= ZOR_64BANDS )",
                 kBad);
  }
  // The 64-band form has a single window and passes false, which skips this test.
  if (has_recon)
    CMFB_REQUIRE(recon_type == k_zor_flib_cmfb_nonperfect || recon_type == k_zor_flib_cmfb_perfect,
                 "recon_type == k_zor_flib_cmfb_nonperfect || recon_type == k_zor_flib_cmfb_perfect", kBad);
  /* The history must be able to hold the ring this form runs. */
  CMFB_REQUIRE(validObject(p_cmfb) && p_cmfb->num_subbands >= static_cast<zorUInt32>(bands),
               "p_cmfb->num_subbands >= num_bands", kUnexpected);
  return 0;
}

// Synthesises blocks of 32 samples: transform the bands, write sums and differences into the ring
// at r, window the ring, then step r back. The ring and the partial sums carry the overlap, so
// blocks must be given in stream order.
template <bool Lossless>
int synthesis32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input, int stride_in, zorInt32 *p_output,
                int sample_count, int recon_type, int input_q) {
  const int rc = checkSynthesis(p_cmfb, p_input, p_output, stride_in, sample_count, ZOR_32BANDS, true, recon_type);
  if (rc != 0) return rc;
  prepareRing(p_cmfb, ZOR_32BANDS);
  const SplitWindow<1024> &w = splitWindow32(recon_type, Lossless);
  zorInt32 *v = p_cmfb->p_xin;
  zorUInt32 r = p_cmfb->ring_index;
  zorInt32 x[32], t[32];
  const int blocks = sample_count / 32;
  // Lossy input with input_q 0 is shifted left by 4, with 4 it is taken as it is, and with 6 it is
  // shifted right by 2. Lossless input is never shifted.
  const int shift = Lossless ? 0 : 4 - input_q;
#if ZOR_CMFB_X86_KERNELS
  /* The lossy transforms of eight blocks at a time, one block per lane. */
  const bool lanes = !Lossless && zor::cmfb::useAvx2();
  alignas(32) zorInt32 xs[32 * 8], words[32 * 8];
  const WideWindow *wide = lanes ? &wideWindow32(recon_type) : nullptr;
#else
  constexpr bool lanes = false;
#endif
  for (int b = 0; b < blocks; ++b) {
#if ZOR_CMFB_X86_KERNELS
    if (lanes) {
      // Lane 0 transforms the next eight blocks together and the following seven passes only copy
      // their words. Windowing stays one block at a time, because each block needs the partial
      // sums of the one before.
      const int lane = b % 8;
      if (lane == 0) {
        // The direct gather needs bands spaced by a positive stride and eight blocks left.
        // Otherwise blocks are fetched singly, and lanes past the end are zeroed so that no input
        // beyond the last block is read.
        if (stride_in > 0 && b + 8 <= blocks) {
          for (int k = 0; k < 32; ++k)
            for (int l = 0; l < 8; ++l) xs[8 * k + l] = shiftWrap(p_input[k * stride_in + b + l], shift);
        } else {
          for (int l = 0; l < 8; ++l) {
            if (b + l < blocks)
              zor_flib_cmfb_i32_synthesis_dct_copy(p_input, stride_in, b + l, shift, x);
            else
              memset(x, 0, sizeof(x));
            for (int k = 0; k < 32; ++k) xs[8 * k + l] = x[k];
          }
        }
        zor::cmfb::ringWords32Lanes8Avx2(xs, words);
      }
      // The words for one block come out contiguous and already in ring order, differences first
      // and then sums, so this copy stands in for the transform and the loop below.
      memcpy(v + r, words + 32 * lane, 32 * sizeof(zorInt32));
    }
#endif
    if (!lanes) {
      zor_flib_cmfb_i32_synthesis_dct_copy(p_input, stride_in, b, shift, x);
      if (Lossless)
        zor_flib_cmfb_i32_fastdct_32_lossless(x, t);
      else
        zor_flib_cmfb_i32_fastdct_32(x, t);
      for (int k = 0; k < 16; ++k) {
        if (Lossless) {
          // Lossless words are formed in 64 bits and clipped to 24, while the lossy ones below
          // wrap at 32 bits. The first 16 words hold the differences and the next 16 the sums, the
          // order the windowing reads.
          v[r + k] = clip24(static_cast<zorInt64>(t[k]) - t[31 - k]);
          v[r + 16 + k] = clip24(static_cast<zorInt64>(t[k]) + t[31 - k]);
        } else {
          v[r + k] = wrapSub(t[k], t[31 - k]);
          v[r + 16 + k] = wrapAdd(t[k], t[31 - k]);
        }
      }
    }
    // The ring data stays put and the window offset moves instead. Position 0 gives a 512, c 32, p
    // 0; position 480 gives a 64, c 96, p 32; position 448 gives a 64, c 96, p 0. As a reaches
    // 512, the table must hold two periods.
    const int a = static_cast<int>(((512 - r) & 4032) + 2 * (r & 32));
    const int c = (a + 32) & 511;
    // Picks the half of each 64-word span of the ring that the differences and sums come from. It
    // alternates between 0 and 32 as r steps by 32.
    const int p = static_cast<int>(r & 32);
    if (Lossless)
      zor_flib_cmfb_i32_synthesis_lossless_32band_qmf(w, v, p_cmfb->p_zout, a, c, p, p_output + 32 * b);
#if ZOR_CMFB_X86_KERNELS
    else if (lanes)
      synthesisQmf32Avx2(*wide, v, p_cmfb->p_zout, a, c, p, p_output + 32 * b);
#endif
    else
      zor_flib_cmfb_i32_synthesis_32band_qmf(w, v, p_cmfb->p_zout, a, c, p, p_output + 32 * b);
    // The ring fills downwards. From 0 the unsigned subtraction wraps and the mask gives 480, so
    // the newest block replaces the oldest.
    r = (r - 32) & 511;
  }
  // Stored once the whole call is done, so the next call goes on where this one stopped.
  p_cmfb->ring_index = r;
  return 0;
}

}  // namespace

#if ZOR_CMFB_X86_KERNELS
// Gives other sources the same rounding and saturation the windowing uses, on four accumulators at
// once. Neither pointer needs vector alignment, but the caller must have made sure AVX2 is
// available.
ZOR_AVX2 void zor::cmfb::carry28Lanes4Avx2(const zorInt64 *acc, zorInt32 *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                   carry28(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(acc))));
}
#endif

extern "C" {

// The size covers header and state in one block, which the caller has to provide. An invalid band
// count returns the error code through the same int, so the result needs checking before it is
// used as a size.
int zor_flib_cmfb_i32_t_sizeof(int subband_count) {
  CMFB_REQUIRE(subband_count == ZOR_32BANDS || subband_count == ZOR_64BANDS,
               "subband_count == ZOR_32BANDS || subband_count == ZOR_64BANDS", kBad,
               "subband_count should be either 32 or 64");
  return static_cast<int>(ZOR_FLIB_CMFB_BLOCK_BYTES(subband_count));
}

// Lays the object out inside the caller's block, which must be at least as large as the sizeof
// call reports for the same band count. Nothing is allocated.
int zor_flib_cmfb_i32_t_initialize(zor_flib_cmfb_i32_t *p_cmfb, int subband_count) {
  CMFB_REQUIRE(p_cmfb != nullptr, "p_cmfb != NULL", kBad);
  CMFB_REQUIRE(subband_count == ZOR_32BANDS || subband_count == ZOR_64BANDS,
               "subband_count == ZOR_32BANDS || subband_count == ZOR_64BANDS", kBad,
               "subband_count should be either 32 or 64");
  CMFB_REQUIRE((reinterpret_cast<uintptr_t>(p_cmfb) & (ZOR_ALIGN_BYTES - 1)) == 0,
               "( ( uintptr_t )p_cmfb & ( ( ZOR_ALIGN_BYTES ) - 1 ) ) == 0", kUnaligned);
  p_cmfb->num_subbands = static_cast<zorUInt32>(subband_count);
  p_cmfb->p_xin = historyOf(p_cmfb);
  // The partial sums follow the history directly, 512 words on for 32 bands. Both pointers lead
  // into this same block, so the object must stay at its address: a byte copy would still point at
  // the old state.
  p_cmfb->p_zout = p_cmfb->p_xin + historyWords(subband_count);
  const int rc = zor_flib_cmfb_i32_t_reset_state(p_cmfb);
  if (rc != 0) ZOR_RESULT(rc, "zor_flib_cmfb_i32_t_reset_state( p_cmfb )");
  return rc;
}

// Returns an initialised object to silence without changing its layout, for starting a new stream.
int zor_flib_cmfb_i32_t_reset_state(zor_flib_cmfb_i32_t *p_cmfb) {
  CMFB_REQUIRE(p_cmfb != nullptr, "p_cmfb != NULL", kBad);
  zor_flib_cmfb_i32_t *p_cmfb_struct = p_cmfb;
  CMFB_REQUIRE(p_cmfb_struct->p_xin != nullptr, "p_cmfb_struct->p_xin != NULL", kUnexpected);
  CMFB_REQUIRE(p_cmfb_struct->p_zout != nullptr, "p_cmfb_struct->p_zout != NULL", kUnexpected);
  CMFB_REQUIRE(p_cmfb_struct->num_subbands == ZOR_32BANDS || p_cmfb_struct->num_subbands == ZOR_64BANDS,
               "p_cmfb_struct->num_subbands == ZOR_32BANDS || p_cmfb_struct->num_subbands == ZOR_64BANDS",
               kUnexpected);
  const int bands = static_cast<int>(p_cmfb->num_subbands);
  p_cmfb->ring_index = 0;
  // Zero marks the ring as not yet run, so the next synthesis call may choose either band count
  // its history can hold without clearing again.
  p_cmfb->ring_bands = 0;
  memset(p_cmfb->p_zout, 0, bands * sizeof(zorInt32));
  memset(p_cmfb->p_xin, 0, historyWords(bands) * sizeof(zorInt32));
  return 0;
}

// Releases no memory, as the block belongs to the caller. It only makes the object unusable until
// it is initialised again.
int zor_flib_cmfb_i32_t_deinitialize(zor_flib_cmfb_i32_t *p_cmfb) {
  CMFB_REQUIRE(p_cmfb != nullptr, "p_cmfb != NULL", kBad);
  p_cmfb->num_subbands = 0;
  p_cmfb->p_xin = nullptr;
  p_cmfb->p_zout = nullptr;
  return 0;
}

int zor_flib_cmfb_i32_t_analysis_32band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                               zorInt32 *p_output, int out_stride_sample, int sample_count,
                                               int recon_type, int pre_shift) {
  // The shared code takes a null bank to mean history in front of the input, so a null object has
  // to be turned away here or it would silently select that form.
  CMFB_REQUIRE(p_cmfb != nullptr, "p_cmfb != NULL", kBad);
  const int rc = checkAnalysis32(p_input, p_output, out_stride_sample, sample_count, recon_type);
  if (rc != 0) return rc;
  // Either object size will do, since the 32-band history of 512 words also fits in a 64-band
  // object.
  CMFB_REQUIRE(validObject(p_cmfb), "p_cmfb->num_subbands >= num_bands", kUnexpected);
  analysisBlocks<32>(p_cmfb, p_input, p_output, out_stride_sample, sample_count, 32, pre_shift);
  return 0;
}

int zor_flib_cmfb_i32_t_analysis_64band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                               zorInt32 *p_output, int out_stride_sample, int sample_count,
                                               int half_bands, int pre_shift) {
  CMFB_REQUIRE(p_cmfb != nullptr, "p_cmfb != NULL", kBad);
  const int rc = checkAnalysis64(p_input, p_output, out_stride_sample, sample_count, half_bands);
  if (rc != 0) return rc;
  // Here the object must be a 64-band one: the 1024 history words would run past the end of a
  // 32-band object.
  CMFB_REQUIRE(validObject(p_cmfb) && p_cmfb->num_subbands == ZOR_64BANDS, "p_cmfb->num_subbands >= num_bands",
               kUnexpected);
  analysisBlocks<64>(p_cmfb, p_input, p_output, out_stride_sample, sample_count, half_bands ? 32 : 64, pre_shift);
  return 0;
}

// Keeps no state between calls. The caller must have 480 valid words directly before p_input, the
// tail of the previous input or zeros at the start of a stream.
int zor_flib_cmfb_i32_analysis_32band_i32i32(const zorInt32 *p_input, zorInt32 *p_output, int out_stride_sample,
                                             int sample_count, int recon_type, int pre_shift) {
  const int rc = checkAnalysis32(p_input, p_output, out_stride_sample, sample_count, recon_type);
  if (rc != 0) return rc;
  analysisBlocks<32>(nullptr, p_input, p_output, out_stride_sample, sample_count, 32, pre_shift);
  return 0;
}

// As the 32-band form without an object, but it needs 960 words before p_input. With half_bands
// the upper 32 bands are computed and then left out of the output.
int zor_flib_cmfb_i32_analysis_64band_i32i32(const zorInt32 *p_input, zorInt32 *p_output, int out_stride_sample,
                                             int sample_count, int half_bands, int pre_shift) {
  const int rc = checkAnalysis64(p_input, p_output, out_stride_sample, sample_count, half_bands);
  if (rc != 0) return rc;
  analysisBlocks<64>(nullptr, p_input, p_output, out_stride_sample, sample_count, half_bands ? 32 : 64, pre_shift);
  return 0;
}

int zor_flib_cmfb_i32_t_synthesis_32band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                                int stride_in, zorInt32 *p_output, int sample_count, int recon_type,
                                                int input_q) {
  return synthesis32<false>(p_cmfb, p_input, stride_in, p_output, sample_count, recon_type, input_q);
}

int zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                                         int stride_in, zorInt32 *p_output, int sample_count,
                                                         int recon_type) {
  return synthesis32<true>(p_cmfb, p_input, stride_in, p_output, sample_count, recon_type, 0);
}

// The 64-band counterpart of synthesis32, with one window and no vector path. Ring size, offsets
// and steps are all doubled, while the order of work per block is the same.
int zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                                         int stride_in, zorInt32 *p_output, int sample_count) {
  const int rc = checkSynthesis(p_cmfb, p_input, p_output, stride_in, sample_count, ZOR_64BANDS, false, 0);
  if (rc != 0) return rc;
  prepareRing(p_cmfb, ZOR_64BANDS);
  const SplitWindow<2048> &w = splitWindow64();
  zorInt32 *v = p_cmfb->p_xin;
  zorUInt32 r = p_cmfb->ring_index;
  zorInt32 x[64], t[64];
  for (int b = 0; b < sample_count / 64; ++b) {
    zor_flib_cmfb_i32_synthesis_dct_copy(p_input, stride_in, b, 0, x);
    zor_flib_cmfb_i32_fastdct_64_lossless(x, t);
    for (int k = 0; k < 32; ++k) {
      v[r + k] = clip24(static_cast<zorInt64>(t[k]) - t[63 - k]);
      v[r + 32 + k] = clip24(static_cast<zorInt64>(t[k]) + t[63 - k]);
    }
    // Position 0 gives a 1024, c 64, p 0, and position 960 gives a 128, c 192, p 64.
    const int a = static_cast<int>(((1024 - r) & 3968) + 2 * (r & 64));
    // Holds for any r that is a multiple of 64 below 1024, which prepareRing and the step at the
    // end of the loop ensure. A larger a could take the windowing past the 2048 table words.
    CMFB_REQUIRE(a <= 1024, "a <= 1024", kUnexpected);
    const int c = (a + 64) & 1023;
    const int p = static_cast<int>(r & 64);
    zor_flib_cmfb_i32_synthesis_lossless_64band_qmf(w, v, p_cmfb->p_zout, a, c, p, p_output + 64 * b);
    r = (r - 64) & 1023;
  }
  p_cmfb->ring_index = r;
  return 0;
}

}  // extern "C"
