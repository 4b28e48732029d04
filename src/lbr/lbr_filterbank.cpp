/* LBR synthesis filter bank. */
#include "lbr/lbr_filterbank.h"

#include <cstring>

#include "lbr/lbr_decoder.h"
#include "cmfb/zor_flib_cmfb_simd.h"
#include "lbr/lbr_mdct.h"
#include "lbr/lbr_mdct_kernels.h"
#include "zor_fixed.h"

namespace {

// The block's window, rising and falling halves.
void gatherHalves(zorInt32 *rise, zorInt32 *fall, const zorInt32 *window, zorInt32 step, zorInt32 K) {
  for (zorInt32 i = 0; i < K; ++i) {
    rise[i] = window[i * step];
    fall[i] = window[(K - 1 - i) * step];
  }
}

void overlapAddHalves(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *rise,
                      const zorInt32 *fall, zorInt32 K) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (zor::cmfb::useAvx2()) {
    zor::lbr::overlapAddAvx2(output, history, y, rise, fall, K);
    return;
  }
#endif
  zor::lbr::overlapAddPlain(output, history, y, rise, fall, K);
}

}  // namespace

extern "C" {

const zorInt32 lbrdec_ShortWin[4] = {48986019, 897643290, 1950877377, 2146924867};
const zorInt32 lbrdec_CoefMDCT3[16] = {
    148122351,  -421816768, 631293407,  -744661346, 421816768,  -744661346, 148122351, 631293407,
    -744661346, -631293407, -421816768, -148122351, -631293407, 148122351,  744661346, 421816768};
const zorInt32 lbrdec_CoefAliasCancal[2] = {662838617, 81733729};

zorInt32 lbrdec_FilterbankBlockSize(zorInt32 n, zorUInt32 upsampleMode) {
  if (n != 8 && n != 16 && n != 32 && n != 64) return 0;
  const zorInt32 M = 4 * n;
  zorInt32 K;
  switch (upsampleMode) {
    case LBR_UPSAMPLE_1_5X: K = M * 3 / 2; break;
    case LBR_UPSAMPLE_2X: K = 2 * M; break;
    case LBR_UPSAMPLE_3X: K = 3 * M; break;
    case LBR_UPSAMPLE_4X: K = 4 * M; break;
    case LBR_UPSAMPLE_8X: K = 8 * M; break;
    default: K = M; break;
  }
  return K <= LBR_MAX_BLOCK ? K : 0;
}

zorInt32 lbrdec_FilterbankInit(LBRDEC_Decoder *d, zorInt32 *history, zorInt32 p) {
  if (d == nullptr || p < 0 || p > 3) return -6;
  d->windowBlock = 0;
  // The whole history: a block of 384 lines at 64 sub-bands needs 640 words.
  if (history != nullptr) std::memset(history, 0, sizeof(zorInt32) * LBR_MAX_CHANNELS * LBR_FILTERBANK_HISTORY);
  if (p != 2) return lbr_InitializeMDCT(&d->mdctTables, &d->mdctFftState, p + 6);
  return 0;
}

void lbrdec_FilterbankFree(LBRDEC_Decoder *) {}

void lbrdec_MDCT3_CancelAlias(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum, zorInt32 n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (zor::cmfb::useAvx2()) zor::lbr::shortTransformAvx2(block, prev, spectrum, n, lbrdec_ShortWin, lbrdec_CoefMDCT3);
  else zor::lbr::shortTransformPlain(block, prev, spectrum, n, lbrdec_ShortWin, lbrdec_CoefMDCT3);
#else
  zor::lbr::shortTransformPlain(block, prev, spectrum, n, lbrdec_ShortWin, lbrdec_CoefMDCT3);
#endif
  if (n < 16) return;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (zor::cmfb::useAvx2()) {
    zor::lbr::cancelAliasAvx2(spectrum, 12, n - 2, lbrdec_CoefAliasCancal[0], lbrdec_CoefAliasCancal[1]);
    return;
  }
#endif
  zor::lbr::cancelAliasPlain(spectrum, 12, n - 2, lbrdec_CoefAliasCancal[0], lbrdec_CoefAliasCancal[1]);
}

void lbrdec_OverlapAdd(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *window,
                       zorInt32 step, zorInt32 K) {
  if (K <= 0 || K > LBR_MAX_BLOCK) return;
  zorInt32 rise[LBR_MAX_BLOCK], fall[LBR_MAX_BLOCK];
  gatherHalves(rise, fall, window, step, K);
  overlapAddHalves(output, history, y, rise, fall, K);
}

zorInt32 lbrdec_FilterBank128(LBRDEC_Decoder *d, zorInt32 channel, const zorInt32 *block, zorInt32 *output,
                              zorInt32 h, zorInt32 log2n) {
  if (d == nullptr || block == nullptr || output == nullptr || channel < 0 || channel >= LBR_MAX_CHANNELS ||
      log2n < 3 || log2n > 6)
    return -6;
  const zorInt32 n = 1 << log2n, M = 4 * n;
  const zorInt32 K = lbrdec_FilterbankBlockSize(n, d->upsampleMode);
  if (K == 0) return -6;
  zorInt32 *history = d->filterbankHistory[channel];
  zorInt32 y[2 * LBR_MAX_BLOCK];
  lbrdec_MDCT3_CancelAlias(block, history + K, y, n);
  for (zorInt32 i = M; i < K; ++i) y[i] = 0;
  lbrdec_AddTonalWavesToMDCT(d, channel, y, h / 4);

  const zorInt32 N = 2 * K;
  zorInt32 r;
  switch (d->upsampleMode) {
    case LBR_UPSAMPLE_1_5X:
      r = lbr_IMDCT_non2N(&d->non2NFftState, y, N, 6);
      break;
    case LBR_UPSAMPLE_3X:
      r = lbr_IMDCT_non2N(&d->non2NFftState, y, N, 12);
      break;
    default: {
      const zorInt32 factor = K / M;
      const zorInt32 log2N = log2n + 3 + (factor == 2 ? 1 : factor == 4 ? 2 : factor == 8 ? 3 : 0);
      if (N == 256) {
        lbr_IMDCT8(y, factor);
        r = 0;
      } else {
        r = lbr_IMDCT(&d->mdctTables, &d->mdctFftState, y, log2N, factor);
      }
    }
  }
  if (r != 0) return r;
  // The halves are gathered once per block size, not per block.
  if (d->windowBlock != K) {
    gatherHalves(d->windowRise, d->windowFall, lbrdec_LongWin, LBR_FILTERBANK_HISTORY / K, K);
    d->windowBlock = K;
  }
  overlapAddHalves(output, history, y, d->windowRise, d->windowFall, K);
  return 0;
}

}  // extern "C"
