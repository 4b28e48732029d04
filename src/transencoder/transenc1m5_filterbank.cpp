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
  const int r = band64 ? zor_flib_cmfb_i32_t_analysis_64band_i32i32(b, input, out, 8, count, 1, 0)
                       : zor_flib_cmfb_i32_t_analysis_32band_i32i32(b, input, out, 8, count,
                                                                    k_zor_flib_cmfb_nonperfect, 0);
  return r == 0;
}

}  // namespace zortransenc
