/* The WAV output set behind the file writer and the player's debug outputs:
 * up to 60 files opened at the first block, one per row of the speaker table
 * (a speaker pair or a single speaker, named by the row's suffix) or
 * numbered, each block's channels interleaved into 16- or 24-bit
 * little-endian samples and appended with the WAV writer. */
#ifndef ZOR_FILE_WRITER_WAV_H
#define ZOR_FILE_WRITER_WAV_H

#include <stdio.h>

#include "common/zor_pcm_descriptor.h"
#include "fileio/zor_file_access.h"
#include "fileio/zor_wav_file_access.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_WAV_OUTPUT_ROWS 60
#define ZOR_WAV_OUTPUT_SILENT_SLOT 28
/* Frames interleaved per append: every append rewrites both WAV lengths, so
 * a whole player block (512 frames) goes in one. */
#define ZOR_WAV_OUTPUT_CHUNK_FRAMES 4096
#define ZOR_WAV_OUTPUT_BUFFER_BYTES (ZOR_WAV_OUTPUT_CHUNK_FRAMES * 2 * 3)
/* Paths are built in a buffer of this many bytes (terminator included). */
#define ZOR_WAV_OUTPUT_PATH_BYTES 256

/* One row of the speaker table. */
typedef struct zorWavOutputRow {
  zorUInt32 mask;     /* speakers of the file */
  zorUInt8 slots[2];  /* descriptor slots; ZOR_WAV_OUTPUT_SILENT_SLOT: silence */
  zorUInt8 channels;  /* 1 or 2 */
  const char *suffix; /* file-name suffix */
  zorUInt32 flags;    /* descriptor flags word the row serves: 0, 2 Lt/Rt, 4 headphone */
} zorWavOutputRow;

extern const zorWavOutputRow zorWavOutputTable[ZOR_WAV_OUTPUT_ROWS];

typedef struct zorWavFileConfig {
  zorUInt16 bitWidth[ZOR_PCM_NUM_SLOTS];
  zorUInt32 sampleRate[ZOR_PCM_NUM_SLOTS];
  zorUInt32 fileMask[ZOR_PCM_NUM_SLOTS]; /* speakers of each output file */
  zorUInt32 numberedFiles;
} zorWavFileConfig;

typedef struct zorOutputWavFileSet {
  zorUInt32 isOpen[ZOR_WAV_OUTPUT_ROWS];
  FILE *file[ZOR_WAV_OUTPUT_ROWS];
  zorWavFileInfo wavInfo[ZOR_WAV_OUTPUT_ROWS];
  zorUInt8 interleave[ZOR_WAV_OUTPUT_BUFFER_BYTES];
  zorUInt32 bytesWritten[ZOR_WAV_OUTPUT_ROWS];
  /* Numbered files: the descriptor slots each file takes (fixed at open). */
  zorUInt8 numberedSlots[ZOR_WAV_OUTPUT_ROWS][2];
  zorUInt8 numberedChannels[ZOR_WAV_OUTPUT_ROWS];
  zorUInt32 numbered;
  zorUInt32 spdifFile;
  zorUInt32 dmixLess5Ch;
  zorUInt32 dmix6Ch;
} zorOutputWavFileSet;

/* Zeroes the config, then takes the block's widths and rates (a width or
 * rate of 0 in slot 0 takes the first non-zero one of the other slots,
 * written into the block too). */
void zorInitialiseWavFileConfig(zorWavFileConfig *config, zorPCMDescriptor *block);
/* Splits the block's mask into file masks; *channelsPerFile may fall back
 * from 2 to 1 (mixed widths or rates, or a speaker without a partner). */
void zorSeperateCombinedSpeakerMask(zorUInt32 fileMasks[ZOR_PCM_NUM_SLOTS], const zorPCMDescriptor *block,
                                    zorUInt32 *channelsPerFile, zorUInt32 numbered, zorUInt32 *fileCount);
/* 1, or 0 with every file of the set closed again. */
zorInt32 zorOpenOutputWavFiles(zorWavFileConfig *config, zorOutputWavFileSet *set,
                               const zorPCMDescriptor *block, const zorDecoderIOParameters *io);
/* The stream opened "wb+" for the file name under the configured directory
 * (or the name's own); null when the path does not fit the path buffer. */
FILE *zorOpenOutputFile(const zorDecoderIOParameters *io, const char *name);
/* 1, or 0 after the first failed append. */
zorInt32 zorWriteToOutputWavFiles(zorOutputWavFileSet *set, const zorPCMDescriptor *block);
void zorCloseOutputWavFiles(zorOutputWavFileSet *set);
/* The slot itself when it has a buffer, else Ls<->Lss and Rs<->Rss. */
zorUInt32 zorSpeakerFallback(const zorPCMDescriptor *block, zorUInt32 slot);

/* The player's debug outputs over a caller's set: 1 or 0. */
zorInt32 ZORDecPlayer_OpenDebugPCMFiles(zorOutputWavFileSet *set, const char *name, zorUInt32 pairs,
                                        zorPCMDescriptor *block);
zorInt32 ZORDecPlayer_OpenDebugSPDIFFile(zorOutputWavFileSet *set, const char *name, zorPCMDescriptor *block);
zorInt32 ZORDecPlayer_WriteDebugPCMFiles(zorOutputWavFileSet *set, const zorPCMDescriptor *block);
zorInt32 ZORDecPlayer_WriteDebugSPDIFFile(zorOutputWavFileSet *set, const zorPCMDescriptor *block);
void ZORDecPlayer_CloseDebugFiles(zorOutputWavFileSet *set);

ZOR_EXTERN_C_END

#endif
