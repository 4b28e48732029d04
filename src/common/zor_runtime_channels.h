/* The run-time channel limit: how many channels the channel loops of
 * decoding, mixing, decimation and re-encoding handle. It is a writable
 * value (6 by default); readers take it through zorRuntimeChannels, which
 * keeps it within the buffers those loops are built with. */
#ifndef ZOR_RUNTIME_CHANNELS_H
#define ZOR_RUNTIME_CHANNELS_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Channel buffers every per-channel table of the player is built with. */
#define ZOR_MAX_CHANNELS_RUNTIME_CAPACITY 6

extern zorUInt32 ZOR_MAX_CHANNELS_RUNTIME;

ZOR_EXTERN_C_END

#ifdef __cplusplus
/* ZOR_MAX_CHANNELS_RUNTIME within 1..ZOR_MAX_CHANNELS_RUNTIME_CAPACITY. */
inline zorUInt32 zorRuntimeChannels() {
  const zorUInt32 n = ZOR_MAX_CHANNELS_RUNTIME;
  return n < 1 ? 1 : (n > ZOR_MAX_CHANNELS_RUNTIME_CAPACITY ? ZOR_MAX_CHANNELS_RUNTIME_CAPACITY : n);
}
#endif

#endif
