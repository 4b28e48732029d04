/* Helpers shared by the substream header and asset descriptor parsers. */
#ifndef ZOR_SUBSTREAM_INTERNAL_H
#define ZOR_SUBSTREAM_INTERNAL_H

#include "common/zor_substream_asset.h"

/* Layouts of more speakers than this are read and dropped. */
#define ZOR_SUBSTREAM_MAX_SPEAKERS_KEPT ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT

#endif
