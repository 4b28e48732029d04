/*
 * Gives the run-time channel limit its value, six channels.
 */
#include "common/zor_runtime_channels.h"

zorUInt32 ZOR_MAX_CHANNELS_RUNTIME = 6;
