/* The object behind a frame-player handle. */
#ifndef ZOR_FRAME_PLAYER_INSTANCE_H
#define ZOR_FRAME_PLAYER_INSTANCE_H

#include "common/zor_bitstream.h"
#include "player/zor_frame_player_config.h"
#include "player/zor_player.h"
#include "zor_frame_player.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Words of a frame copy: the largest frame and the bit reader's padding. */
#define ZOR_FRAME_PLAYER_FRAME_WORDS \
  ((ZOR_FRAME_PLAYER_MAX_FRAME_BYTES + ZOR_BITSTREAM_PADDING_BYTES + 3) / 4)

struct ZORDecFramePlayerInstance {
  ZORDecFramePlayerConfig config;
  zorPlayer player;
  zorBitstreamSegment primaryFrame;
  zorBitstreamSegment secondaryFrame;
  zorUInt32 reinitialiseRequired; /* a setter changed a value since the last initialisation */
  const void *parkedSecondaryFrame;
  zorUInt32 parkedSecondaryFrameBytes;
  zorUInt32 digitalRaw;
  /* The frames the segments cover: copies of the caller's, with zeroed
   * padding after the data, so the reader never reaches past what the
   * caller handed in. */
  zorUInt32 primaryFrameWords[ZOR_FRAME_PLAYER_FRAME_WORDS];
  zorUInt32 secondaryFrameWords[ZOR_FRAME_PLAYER_FRAME_WORDS];
  /* Blocks obtained from the caller's allocator, as returned by it (null
   * for a player built in one block); kept through every flush. */
  void *allocatedInstance;
  void *allocatedShared[2];
  void *allocatedTransEncoder;
};

ZOR_EXTERN_C_END

#endif
