/* File player: plays files instead of a byte stream. It owns a frame player
 * and two file readers, one for the primary stream and one for an optional
 * secondary stream (secondary audio or audio description); each sub-frame
 * call reads a frame of each when needed and hands both to the frame
 * player, keeps the secondary aligned with the primary by their HD
 * container timecodes, and trims the codec delay (and anything after the
 * encoded length) from the decoded PCM.
 *
 * Result codes of the family:
 *    0     success
 *   -5000  allocation failed
 *   -5001  a null argument (create, destroy, initialise)
 *   -5002  not supported
 * Several entries use the frame-player codes -1000 (allocation) and -1001
 * (null or invalid argument); reader (-3000..-3015) and frame-player codes
 * pass through.
 *
 * A file player is used by one thread at a time. */
#ifndef ZOR_FILE_PLAYER_H
#define ZOR_FILE_PLAYER_H

#include "common/zor_pcm_descriptor.h"
#include "zor_file_reader.h"
#include "zor_frame_player.h"
#include "zor_memory.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct ZORDecFilePlayerInstance ZORDecFilePlayerInstance;

#define ZOR_FILE_PLAYER_OK 0
#define ZOR_FILE_PLAYER_ERR_ALLOC (-5000)
#define ZOR_FILE_PLAYER_ERR_ARGUMENT (-5001)
#define ZOR_FILE_PLAYER_ERR_UNSUPPORTED (-5002)

/* Stream information: the frame player's record, with the frame duration
 * and the four bit rates (core, total, peak total, average total) taken
 * from an HD container's headers, and the fields only files have. */
typedef struct ZORDecFilePlayerDecInfo {
  ZORDecFramePlayerDecInfo stream; /* totalBitRate2: peak total, totalBitRate3: average total */
  zorUInt32 durationMs;
  float frameRate; /* 0 when the container names none */
  char startTimecode[16]; /* "hh:mm:ss:ff" (";" before the frames when drop-frame), or empty */
  char endTimecode[16];
} ZORDecFilePlayerDecInfo;

/* Bytes of one file player in a caller block of any address: its fields,
 * the frame player for the limits (null: 6 channels, 4 channel sets) and
 * two readers, with the slack for rounding the block up to 8. */
zorUInt32 ZORDecFilePlayer_SAPI_GetSizeOf_Dynamic(const ZORDecChannelLimits *limits);
zorUInt32 ZORDecFilePlayer_SAPI_GetSizeOf(void);
/* Builds a file player in `block` or, with a null block, through the
 * callbacks (the frame player then requests its own memory), opens the
 * primary file and the secondary file when one is named, and aligns the
 * secondary with the primary. The first failing step's code is the result;
 * *handle is written whenever the object was built (the caller
 * de-initialises it). */
zorInt32 ZORDecFilePlayer_SAPI_Initialize_Dynamic(ZORDecFilePlayerInstance **handle, const char *primaryFile,
                                                  const char *secondaryFile, void *block,
                                                  const ZORDecMemoryCallbacks *callbacks,
                                                  const ZORDecChannelLimits *limits);
zorInt32 ZORDecFilePlayer_SAPI_Initialize(void *block, const char *primaryFile, const char *secondaryFile);
/* On the process heap; *handle is written when the object was built. */
zorInt32 ZORDecFilePlayer_SAPI_Create(ZORDecFilePlayerInstance **handle, const char *primaryFile,
                                      const char *secondaryFile);
/* With callbacks (those of Initialize_Dynamic) also returns the blocks. */
zorInt32 ZORDecFilePlayer_SAPI_Deinitialize_Dynamic(ZORDecFilePlayerInstance *player,
                                                    const ZORDecMemoryCallbacks *callbacks);
zorInt32 ZORDecFilePlayer_SAPI_Deinitialize(ZORDecFilePlayerInstance *player);
/* For players from Create. */
zorInt32 ZORDecFilePlayer_SAPI_Destroy(ZORDecFilePlayerInstance *player);

/* Another primary (secondary) file; playback positions and delay counters
 * start afresh. A null secondary name gives -3001 and no secondary. */
zorInt32 ZORDecFilePlayer_SAPI_SetPrimaryFile(ZORDecFilePlayerInstance *player, const char *fileName);
zorInt32 ZORDecFilePlayer_SAPI_SetSecondaryFile(ZORDecFilePlayerInstance *player, const char *fileName);
/* A layer file (index 0 to 7) of a layered-audio primary; -1001 for a null
 * argument or an index of 8 or more. */
zorInt32 ZORDecFilePlayer_SAPI_SetLayeredAudioFile(ZORDecFilePlayerInstance *player, const char *fileName,
                                                   zorUInt32 layer);
zorInt32 ZORDecFilePlayer_SAPI_SetNoResyncMode(ZORDecFilePlayerInstance *player, zorInt32 mode);
/* While set no codec delay is trimmed. Result 1 (-1001 for null). */
zorInt32 ZORDecFilePlayer_SAPI_SetOutputAllFrames(ZORDecFilePlayerInstance *player, zorUInt32 flag);
zorInt32 ZORDecFilePlayer_SAPI_GetFileInfo(ZORDecFilePlayerInstance *player, ZORDecFileInfo **info);

ZORDecFramePlayerInstance *ZORDecFilePlayer_SAPI_GetFramePlayer(ZORDecFilePlayerInstance *player);
ZORDecFileReaderInstance *ZORDecFilePlayer_SAPI_GetPrimaryFileReader(ZORDecFilePlayerInstance *player);
ZORDecFileReaderInstance *ZORDecFilePlayer_SAPI_GetSecondaryFileReader(ZORDecFilePlayerInstance *player);

/* Decodes one sub-frame: reads the next primary (and secondary) frame when
 * the previous one is finished, decodes through the frame player and trims
 * the codec delay from each output given. Outputs (each may be null): the
 * main PCM, the two extra downmix outputs, the digital output; *endOfFile
 * becomes 1 once the primary file is exhausted. With no frame to decode
 * every output given is set to null. */
zorInt32 ZORDecFilePlayer_SAPI_DecodeSubFrame(ZORDecFilePlayerInstance *player, zorPCMDescriptor **pcmOut,
                                              zorPCMDescriptor **extraDownmixOutputA,
                                              zorPCMDescriptor **extraDownmixOutputB,
                                              zorPCMDescriptor **digitalOutput, zorUInt32 *endOfFile);
/* Not supported: -5002. */
zorInt32 ZORDecFilePlayer_SAPI_DecodeFrame(ZORDecFilePlayerInstance *player, zorPCMDescriptor **pcmOut);
/* The frame player's post-processing with the same outputs. */
zorInt32 ZORDecFilePlayer_SAPI_PostProcessPCM(ZORDecFilePlayerInstance *player, zorPCMDescriptor *input,
                                              zorPCMDescriptor **pcmOut, zorPCMDescriptor **extraDownmixOutputA,
                                              zorPCMDescriptor **extraDownmixOutputB,
                                              zorPCMDescriptor **digitalOutput);

/* 1 with the record filled (zeroed first when the frame player has nothing
 * to report), 0 when a raw or WAV file has no summary, -1001 for a null
 * argument; other frame-player answers pass through. */
zorInt32 ZORDecFilePlayer_SAPI_GetDecInfoData(ZORDecFilePlayerInstance *player, ZORDecFilePlayerDecInfo *info);

/* For a caller that feeds the frame player itself. */
ZORDecFramePlayerInstance *OmxZORDecFilePlayer_SAPI_getFramePlayer(ZORDecFilePlayerInstance *player);
zorInt32 OmxZORDecFilePlayer_SAPI_ReadFrame(ZORDecFilePlayerInstance *player, zorUInt8 **frame,
                                            zorUInt32 *frameBytes, zorUInt32 *flags);
zorInt32 OmxZORDecFilePlayer_SAPI_SecReadFrame(ZORDecFilePlayerInstance *player, zorUInt8 **frame,
                                               zorUInt32 *frameBytes, zorUInt32 *flags);
/* Advances the primary position by the descriptor's samples. Result 0. */
zorInt32 OmxZorMixingTimecodeSyncControl(ZORDecFilePlayerInstance *player, const zorPCMDescriptor *pcm);

ZOR_EXTERN_C_END

#endif
