/* One captured frame through the frame player's decode call, sub-frame by
 * sub-frame, shared by the player benches so each times the same calls. */
#ifndef ZOR_BENCH_FRAME_PLAYER_BENCH_LOOP_H
#define ZOR_BENCH_FRAME_PLAYER_BENCH_LOOP_H

#include "zor_frame_player.h"

// Primary input and PCM output only, until the frame is finished (at most 64
// calls, a guard against a player that never says so). `use` sees each
// sub-frame's PCM and returns false to stop; false when a call failed or
// `use` stopped.
template <typename Use>
bool decodeCapturedFrame(ZORDecFramePlayerInstance *h, zorUInt8 *frame, zorUInt32 bytes, zorUInt32 flags, Use use) {
  for (int call = 0; call < 64; ++call) {
    zorPCMDescriptor *pcm = nullptr;
    if (ZORDecFramePlayer_SAPI_DecodeSubFrame(h, frame, bytes, &flags, nullptr, 0, nullptr, &pcm, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
        !use(pcm))
      return false;
    if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
  }
  return true;
}

#endif
