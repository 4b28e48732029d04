/* Fixed-point cosine-modulated filter banks: 32- and 64-band analysis and
 * synthesis on signed 32-bit samples. All functions return a
 * zor_flib_result_t code: 0 success, -10003 unaligned memory, -10006 bad
 * arguments, -10012 an object whose fields are not those of an initialised
 * bank. Every failed argument test is reported through zor_flib_verify. */
#ifndef ZOR_FLIB_CMFB_H
#define ZOR_FLIB_CMFB_H

#include "zor_flib_print.h"
#include "zor_types.h"

#define ZOR_32BANDS 32
#define ZOR_64BANDS 64

ZOR_EXTERN_C_BEGIN

typedef enum {
  k_zor_flib_cmfb_perfect = 0,   /* perfect-reconstruction window */
  k_zor_flib_cmfb_nonperfect = 1 /* non-perfect-reconstruction window */
} zor_flib_cmfb_recon_t;

/* The object header. It lives at the start of a caller block of
 * zor_flib_cmfb_i32_t_sizeof bytes; history and partial sums follow it in the
 * same block. */
typedef struct zor_flib_cmfb_i32_t {
  zorUInt32 num_subbands; /* 32 or 64 */
  zorInt32 *p_xin;        /* history ring, 16 blocks of num_subbands words, 16-byte aligned */
  zorInt32 *p_zout;       /* num_subbands partial sums carried between synthesis blocks */
  zorUInt32 ring_index;   /* synthesis write position in p_xin, a multiple of num_subbands */
  zorUInt32 ring_bands;   /* band count the ring was last run with; 0 after a reset */
} zor_flib_cmfb_i32_t;

/* Alignment a bank's block needs: that of its header on this build (4 with
 * 32-bit pointers, 8 with 64-bit ones); the history inside is aligned to 16
 * whatever the block's alignment. */
#ifdef __cplusplus
#define ZOR_ALIGN_BYTES alignof(zor_flib_cmfb_i32_t)
#else
#define ZOR_ALIGN_BYTES _Alignof(zor_flib_cmfb_i32_t)
#endif

/* Bytes of a bank's block on this build: header, up to 15 bytes to the
 * history's 16-byte boundary, history and partial sums, rounded up to 4. */
#define ZOR_FLIB_CMFB_BLOCK_BYTES(bands) \
  ((sizeof(zor_flib_cmfb_i32_t) + 15 + (size_t)(17 * (bands)) * sizeof(zorInt32) + 3) & ~(size_t)3)

/* Bytes of the block for a bank of subband_count (32 or 64) bands, or -10006. */
int zor_flib_cmfb_i32_t_sizeof(int subband_count);
/* Lays out the block (aligned to ZOR_ALIGN_BYTES) and resets it. */
int zor_flib_cmfb_i32_t_initialize(zor_flib_cmfb_i32_t *p_cmfb, int subband_count);
/* Zeroes history and partial sums and sets the ring index to 0. */
int zor_flib_cmfb_i32_t_reset_state(zor_flib_cmfb_i32_t *p_cmfb);
/* Clears band count and pointers; the block may then be reused or freed. */
int zor_flib_cmfb_i32_t_deinitialize(zor_flib_cmfb_i32_t *p_cmfb);

/* Analysis of sample_count samples (a multiple of the band count) into
 * sample_count / N blocks of N bands. out_stride_sample > 0: band k of block b
 * at p_output[k * out_stride_sample + b]; otherwise at
 * p_output[k + b * -out_stride_sample]. Samples are shifted left by
 * pre_shift + 4 before windowing. The object forms keep the last 512 (1024)
 * samples as history; the stateless forms read 480 (960) samples before
 * p_input instead. recon_type is checked but both types share one window. */
int zor_flib_cmfb_i32_t_analysis_32band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                               zorInt32 *p_output, int out_stride_sample,
                                               int sample_count, int recon_type, int pre_shift);
int zor_flib_cmfb_i32_t_analysis_64band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                               zorInt32 *p_output, int out_stride_sample,
                                               int sample_count, int half_bands, int pre_shift);
int zor_flib_cmfb_i32_analysis_32band_i32i32(const zorInt32 *p_input, zorInt32 *p_output,
                                             int out_stride_sample, int sample_count, int recon_type,
                                             int pre_shift);
int zor_flib_cmfb_i32_analysis_64band_i32i32(const zorInt32 *p_input, zorInt32 *p_output,
                                             int out_stride_sample, int sample_count, int half_bands,
                                             int pre_shift);

/* Synthesis of sample_count output samples (sample_count / 32 or / 64 blocks,
 * N consecutive samples per block). Band k of block b is read from
 * p_input[k * stride_in + b] when stride_in > 0, else p_input[k + b * -stride_in].
 * Outputs are limited to 24 bits. A bank last run with another band count is
 * reset before use, so its ring index always stays inside its ring. */
int zor_flib_cmfb_i32_t_synthesis_32band_i32i32(zor_flib_cmfb_i32_t *p_cmfb, const zorInt32 *p_input,
                                                int stride_in, zorInt32 *p_output, int sample_count,
                                                int recon_type, int input_q);
/* Bit-exact 32-band synthesis of the lossless path. */
int zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(zor_flib_cmfb_i32_t *p_cmfb,
                                                         const zorInt32 *p_input, int stride_in,
                                                         zorInt32 *p_output, int sample_count,
                                                         int recon_type);
/* Bit-exact 64-band synthesis from 32 bands (the upper 32 are silent): the
 * core at twice its rate. Needs a bank initialised for 64 bands. */
int zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(zor_flib_cmfb_i32_t *p_cmfb,
                                                         const zorInt32 *p_input, int stride_in,
                                                         zorInt32 *p_output, int sample_count);

/* Fast DCT-IV: out[k] = 1/4 (32-point) or 1/(4 sqrt 2) (64-point) times
 * sum x[n] cos(pi (2n+1)(2k+1) / 4N). The input is destroyed. */
void zor_flib_cmfb_i32_fastdct_32(zorInt32 *in, zorInt32 *out);
void zor_flib_cmfb_i32_fastdct_64(zorInt32 *in, zorInt32 *out);
/* The lossless DCT-IV with 24-bit intermediates; the 64-point form reads
 * only in[0..31] (the rest is zero by contract). */
void zor_flib_cmfb_i32_fastdct_32_lossless(zorInt32 *in, zorInt32 *out);
void zor_flib_cmfb_i32_fastdct_64_lossless(zorInt32 *in, zorInt32 *out);

/* Window tables (generated). The synthesis windows are stored twice in
 * succession so that a rotated start never wraps. */
extern const zorInt32 zor_flib_cmfb_i32_coeff_analysis_32_arm[512];
extern const zorInt32 zor_flib_cmfb_i32_coeff_analysis_64_arm[1024];
extern const zorInt32 zor_flib_cmfb_i32_coeff_32_perfect_asm[1024];
extern const zorInt32 zor_flib_cmfb_i32_coeff_32_nperfect_asm[1024];
extern const zorInt32 zor_flib_cmfb_i32_coeff_32_perfect_lossless[1024];
extern const zorInt32 zor_flib_cmfb_i32_coeff_32_nperfect_lossless[1024];
extern const zorInt32 zor_flib_cmfb_i32_coeff_64_nperfect_lossless[2048];

ZOR_EXTERN_C_END

#endif
