/* 192-to-96 kHz decimation: a 15-tap half-band filter over a block and its
 * channel's 16-sample history. */
#include "sec_audio_mixing/zor_decimator.h"

#include <cstring>

#include "common/zor_debug.h"

const zorInt32 ZOR_DECIMATOR_COEFFICIENTS[4] = {-5641170, 37493172, -146795088, 651764224};

void zorDecimatorInitialise(zorDecimatorState *state) {
  ZOR_CHECK_PTR_VOID(state);
  std::memset(state, 0, sizeof *state);
}
