// Scaling of 8-sample subband blocks, the inner step of inverse quantisation
// and joint intensity: out[n] = sat24((in[n] * m + 2^(shift - 1)) >> shift).
// The plain form is the reference; the AVX2 and AVX-512 forms give the same
// bits.
#pragma once

#include "zor_types.h"

namespace zor::core {

struct ScaledBlock {
  const zorInt32 *in;
  zorInt32 *out;
  zorInt32 m;
  zorInt32 shift;  // 1..32
};

void scaleBlocksPlain(const ScaledBlock *blocks, int count);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
void scaleBlocksAvx2(const ScaledBlock *blocks, int count);
void scaleBlocksAvx512(const ScaledBlock *blocks, int count);
#endif
// The form the processor has.
void scaleBlocks(const ScaledBlock *blocks, int count);

}  // namespace zor::core
