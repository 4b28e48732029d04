/* The run-time channel limit: how many channels the channel loops of
 * decoding, mixing, decimation and re-encoding handle. One constant, 6: the
 * six-channel mode setting does not change it. */
#ifndef ZOR_RUNTIME_CHANNELS_H
#define ZOR_RUNTIME_CHANNELS_H

#include "zor_types.h"

#define ZOR_MAX_CHANNELS_RUNTIME 6

/* Channel buffers every per-channel table of the player is built with. */
#define ZOR_MAX_CHANNELS_RUNTIME_CAPACITY ZOR_MAX_CHANNELS_RUNTIME

#ifdef __cplusplus
inline constexpr zorUInt32 zorRuntimeChannels() { return ZOR_MAX_CHANNELS_RUNTIME; }
#endif

#endif
