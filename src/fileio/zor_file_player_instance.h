/* Layout of a file player. In a caller block the frame player and the two
 * readers follow these fields; built through callbacks, each part is a
 * block of its own, remembered here to be returned. */
#ifndef ZOR_FILE_PLAYER_INSTANCE_H
#define ZOR_FILE_PLAYER_INSTANCE_H

#include "fileio/zor_codec_delay.h"
#include "zor_file_player.h"

struct ZORDecFilePlayerInstance {
  ZORDecFramePlayerInstance *framePlayer;
  ZORDecFileReaderInstance *primaryReader;
  ZORDecAuxBitstreamData *primaryAux;
  zorFilePlayerStreamRecord primary; /* also the delay record of the main PCM */
  zorFilePlayerStreamRecord delayA;  /* extra downmix output A */
  zorFilePlayerStreamRecord delayB;  /* extra downmix output B */
  zorUInt32 primaryFlags;
  ZORDecFileReaderInstance *secondaryReader;
  ZORDecAuxBitstreamData *secondaryAux;
  zorFilePlayerStreamRecord secondary;
  zorUInt32 secondaryFlags;
  zorUInt32 secondaryPresent;
  zorUInt32 outputAllFrames;
  zorUInt32 frameCount;
  /* The frames being decoded (kept while the frame player asks for more
     sub-frames of them). */
  zorUInt8 *primaryFrame;
  zorUInt32 primaryFrameBytes;
  zorUInt8 *secondaryFrame;
  zorUInt32 secondaryFrameBytes;
  /* In/out words of the decode call. */
  zorUInt32 multipleAssetsDetection;
  zorUInt32 streamDetected;
  zorUInt32 assetMasksChanged;
  /* Blocks obtained from the allocator (null in a caller block). */
  void *ownBlock;
  void *primaryReaderBlock;
  void *secondaryReaderBlock;
};

ZOR_EXTERN_C_BEGIN

/* Header copies of the primary (secondary) reader into the records. */
zorInt32 zorFilePlayerInitializePrimaryAuxBitstreamData(ZORDecFilePlayerInstance *player);
zorInt32 zorFilePlayerInitializeSecondaryAuxBitstreamData(ZORDecFilePlayerInstance *player);
/* Moves the secondary reader to the frame that plays at the primary's
 * position; the seek's result, or 0 when no move is needed. */
zorInt32 zorFilePlayerAlignSecondaryWithPrimary(ZORDecFilePlayerInstance *player);
/* 1 when the secondary is to be decoded now. */
zorInt32 zorSecondaryAudioEnabled(ZORDecFilePlayerInstance *player);

ZOR_EXTERN_C_END

#endif
