/* The presentation exchange with the platform, called by the driver once per
 * primary frame (zor_presentation.cpp). The driver's other stages have
 * their own headers: zor_downmix_control.h, zor_output_stages.h,
 * zor_secondary_audio.h, zor_audio_description.h. */
#ifndef ZOR_PLAYER_SEAMS_H
#define ZOR_PLAYER_SEAMS_H

#include "common/zor_pcm_descriptor.h"
#include "player/zor_downmix_control.h"
#include "player/zor_frame_player_config.h"
#include "player/zor_output_stages.h"
#include "player/zor_player.h"
#include "player/zor_segmenter.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Once per primary frame after segmenting: tells the platform what the
 * stream offers and applies its selection to the substream ID, the
 * presentation index and the four output asset mask bytes (each may be
 * null). */
void zorPlayerExchangePresentation(zorPlayer *player, zorInt32 *substreamId, zorInt32 *presentationIndex,
                                   zorUInt8 *outputAssetMasks);

ZOR_EXTERN_C_END

#endif
