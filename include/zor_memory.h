/* Memory provision shared by every object of the decoder library: the
 * caller's allocator record, the optional channel limits that size scratch
 * areas, and the codes that name each block requested through the
 * allocator. */
#ifndef ZOR_MEMORY_H
#define ZOR_MEMORY_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* alloc returns a block of at least `size` bytes or null; the library zeroes
 * what it receives. free returns a block obtained from alloc. userData is
 * passed unchanged to both. */
typedef struct ZORDecMemoryCallbacks {
  void *(*alloc)(zorUInt32 size, zorUInt32 memoryType, void *userData);
  void (*free)(void *block, void *userData);
  void *userData;
} ZORDecMemoryCallbacks;

/* Channels a decoder provides buffers for and lossless channel-set records
 * provided; absent, 6 and 4. Only scratch sizes depend on it. */
typedef struct ZORDecChannelLimits {
  zorUInt32 maxChannels;
  zorUInt32 maxChannelSets;
} ZORDecChannelLimits;

#define ZOR_DEFAULT_MAX_CHANNELS 6u
#define ZOR_DEFAULT_MAX_CHANNEL_SETS 4u

/* Memory-type codes: each names the block being requested. */
#define ZOR_MEMTYPE_FILE_PLAYER_HEADER 0x40000000u
#define ZOR_MEMTYPE_PRIMARY_FILE_READER 0x40000001u
#define ZOR_MEMTYPE_FRAME_PLAYER 0x40000002u
#define ZOR_MEMTYPE_CA_DECODER 0x40000003u
#define ZOR_MEMTYPE_CA_CHANNEL_BUFFER 0x40000004u
#define ZOR_MEMTYPE_SHARED_AREA 0x40000005u
#define ZOR_MEMTYPE_SECONDARY_FILE_READER 0x40000006u
#define ZOR_MEMTYPE_TRANSENCODER 0x40000008u
#define ZOR_MEMTYPE_XLL_INSTANCE 0x4000000Du
#define ZOR_MEMTYPE_XLL_NAVI_TABLE 0x4000000Eu
#define ZOR_MEMTYPE_XLL_STATE 0x4000000Fu
#define ZOR_MEMTYPE_XLL_CHANNEL_BUFFER 0x40000010u
#define ZOR_MEMTYPE_XLL_CHANNEL_SETS 0x40000011u
#define ZOR_MEMTYPE_XLL_CHANNEL_ARRAYS 0x40000012u

ZOR_EXTERN_C_END

#endif
