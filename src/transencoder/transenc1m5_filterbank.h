// The analysis filter banks of the trans-encoder's main channels.
#pragma once

#include <cstddef>

#include "zor_types.h"

namespace zortransenc {

// Places a bank of `bands` (32 or 64) bands in storage (16-byte aligned) and
// resets it; null when it does not fit or refuses.
void *filterBankSetUp(void *storage, size_t bytes, int bands);
void filterBankRelease(void *bank);
// Analyses `count` input samples into 8 samples of each of the 32 lower
// subbands, subband-major (sample k of band b at out[8 b + k]).
bool filterBankAnalyse(void *bank, const zorInt32 *input, zorInt32 *out, zorInt32 count, bool band64);

}  // namespace zortransenc
