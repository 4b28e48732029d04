/* Helpers shared by the substream header and asset descriptor parsers. */
#ifndef ZOR_SUBSTREAM_INTERNAL_H
#define ZOR_SUBSTREAM_INTERNAL_H

#include "common/zor_substream_asset.h"
#include "zor_types.h"

/* Layouts of more speakers than this are read and dropped. */
#define ZOR_SUBSTREAM_MAX_SPEAKERS_KEPT ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT

#ifdef __cplusplus
namespace zor::substream {

/* Speaker count of a 16-bit speaker-activity mask: one or two speakers per bit. */
inline zorUInt8 speakersInActivityMask(zorUInt32 mask) {
  constexpr zorUInt32 kPairs = 0xAE66u; /* bits that stand for a speaker pair */
  mask &= 0xFFFFu;
  return static_cast<zorUInt8>(__builtin_popcount(mask) + __builtin_popcount(mask & kPairs));
}

}  // namespace zor::substream
#endif

#endif
