// The lossless output stage is not built yet: it leaves the core output as
// it is.
#include <cstring>

#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_decoder.h"

extern "C" {

zorInt32 zorDecoderControlLossLessDownMix(zorDecoderLossLessContext *context, zorInt32 **outputBuffers,
                                          zorPCMDescriptor *decoded, zorPCMDescriptor *output, void *a, void *b,
                                          struct zorDownmixer *xllDownmixer, struct zorDownmixer *coreDownmixer,
                                          zorInt32 **coreBuffers, zorUInt32 unused) {
  (void)context;
  (void)outputBuffers;
  (void)decoded;
  (void)output;
  (void)a;
  (void)b;
  (void)xllDownmixer;
  (void)coreDownmixer;
  (void)coreBuffers;
  (void)unused;
  return zorTrue;
}

}  // extern "C"
