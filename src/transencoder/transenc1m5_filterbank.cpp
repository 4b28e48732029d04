#include "transencoder/transenc1m5_filterbank.h"

#include "zor_flib_cmfb.h"

namespace zortransenc {

void *filterBankSetUp(void *storage, size_t bytes, int bands) {
  const int need = zor_flib_cmfb_i32_t_sizeof(bands);
  if (need <= 0 || static_cast<size_t>(need) > bytes) return nullptr;
  auto *bank = static_cast<zor_flib_cmfb_i32_t *>(storage);
  if (zor_flib_cmfb_i32_t_initialize(bank, bands) != 0) return nullptr;
  return bank;
}

void filterBankRelease(void *bank) { zor_flib_cmfb_i32_t_deinitialize(static_cast<zor_flib_cmfb_i32_t *>(bank)); }

bool filterBankAnalyse(void *bank, const zorInt32 *input, zorInt32 *out, zorInt32 count, bool band64) {
  auto *b = static_cast<zor_flib_cmfb_i32_t *>(bank);
  if (!band64)
    return zor_flib_cmfb_i32_t_analysis_32band_i32i32(b, input, out, 8, count, k_zor_flib_cmfb_nonperfect, 0) == 0;
  if (zor_flib_cmfb_i32_t_analysis_64band_i32i32(b, input, out, 8, count, 1, 0) != 0) return false;
  // A 64-band block spans twice the samples of a 32-band one, so its lower
  // bands come out sqrt(2) above the 32-band analysis of the half-rate
  // signal, which is what the decoder's 32-band synthesis inverts.
  constexpr zorInt64 kInvSqrt2Q31 = 1518500250;  // round(2^31 / sqrt(2))
  for (int i = 0; i < 256; ++i)
    out[i] = static_cast<zorInt32>((static_cast<zorInt64>(out[i]) * kInvSqrt2Q31 + (1LL << 30)) >> 31);
  return true;
}

}  // namespace zortransenc
