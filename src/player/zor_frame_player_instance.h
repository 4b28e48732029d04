/* The object behind a frame-player handle. */
#ifndef ZOR_FRAME_PLAYER_INSTANCE_H
#define ZOR_FRAME_PLAYER_INSTANCE_H

#include "common/zor_bitstream.h"
#include "player/zor_frame_player_config.h"
#include "player/zor_player.h"
#include "zor_frame_player.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct ZORDecFramePlayerInstance {
  ZORDecFramePlayerConfig config;
  zorPlayer player;
  zorBitstreamSegment primaryFrame;
  zorBitstreamSegment secondaryFrame;
  zorUInt32 reinitialiseRequired; /* a setter changed a value since the last initialisation */
  const zorUInt32 *parkedSecondaryFrame;
  zorUInt32 parkedSecondaryFrameBytes;
  zorUInt32 digitalRaw;
  /* Blocks obtained from the caller's allocator, as returned by it (null
   * for a player built in one block); kept through every flush. */
  void *allocatedInstance;
  void *allocatedShared[2];
  void *allocatedTransEncoder;
};

ZOR_EXTERN_C_END

#endif
