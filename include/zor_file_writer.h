/* File writer: blocks of decoded PCM (zorPCMDescriptor) into a set of WAV
 * files, one per speaker pair (or per speaker) of the first block's speaker
 * mask, named after a base name with a suffix per speaker group
 * ("out_L_R.wav", "out_C_LFE1.wav", "outLs.wav", ...), or numbered
 * ("out_0_1.wav") for a block whose flags word is 1. The first block fixes
 * the files' layout, rates and widths for the writer's whole life.
 *
 * Life: GetSizeOf + Initialize in the caller's block, or Create; optional
 * Config_Mode, Config_Dir, Config_Callbacks; WritePCMData per block; then
 * Deinitialize (or Destroy for a created writer).
 *
 * Results: 0, -4000 allocation failed, -4001 bad argument or unknown mode,
 * -4002 the output files could not be opened, -4004 a write failed. */
#ifndef ZOR_FILE_WRITER_H
#define ZOR_FILE_WRITER_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_FILE_WRITER_OK 0
#define ZOR_FILE_WRITER_ERR_ALLOC (-4000)
#define ZOR_FILE_WRITER_ERR_ARGUMENT (-4001)
#define ZOR_FILE_WRITER_ERR_OPEN (-4002)
#define ZOR_FILE_WRITER_ERR_WRITE (-4004)

/* Output modes of Config_Mode. */
#define ZOR_FILE_WRITER_MODE_PCM 0
#define ZOR_FILE_WRITER_MODE_SPDIF 1       /* "_SPDIF.wav", always paired */
#define ZOR_FILE_WRITER_MODE_DMIX_LESS5 2  /* "_MultDmixLess5xCh" before the suffix */
#define ZOR_FILE_WRITER_MODE_DMIX_6CH 3    /* "_MultDmix6Ch" before the suffix */

/* Longest output name and directory kept, in characters. */
#define ZOR_FILE_WRITER_MAX_NAME 255

typedef struct ZORDecFileWriterInstance ZORDecFileWriterInstance;

/* Callbacks: open (first block, its sample count, user) -> 1 or 0; write
 * (block, user) -> non-zero on success; close (user). */
typedef zorInt32 (*ZORDecFileWriterOpen)(zorPCMDescriptor *firstBlock, zorUInt32 numSamples, void *user);
typedef zorInt32 (*ZORDecFileWriterWrite)(zorPCMDescriptor *block, void *user);
typedef void (*ZORDecFileWriterClose)(void *user);

/* Bytes of a writer block in this build. */
zorUInt32 ZORDecFileWriter_SAPI_GetSizeOf(void);
/* Zeroes the block (GetSizeOf bytes, 8-aligned) and sets it up for the base
 * name (at most 255 characters kept), with the WAV output callbacks. */
zorInt32 ZORDecFileWriter_SAPI_Initialize(ZORDecFileWriterInstance *writer, const char *name);
zorInt32 ZORDecFileWriter_SAPI_Create(ZORDecFileWriterInstance **writer, const char *name);
zorInt32 ZORDecFileWriter_SAPI_Config_Callbacks(ZORDecFileWriterInstance *writer, ZORDecFileWriterOpen open,
                                                ZORDecFileWriterClose close, ZORDecFileWriterWrite write,
                                                void *user);
/* mode: ZOR_FILE_WRITER_MODE_*; pairs 1: two channels per file. */
zorInt32 ZORDecFileWriter_SAPI_Config_Mode(ZORDecFileWriterInstance *writer, zorUInt32 mode, zorUInt32 pairs);
/* Directory of the output files (at most 255 characters kept; "" for the
 * name's own directory). */
zorInt32 ZORDecFileWriter_SAPI_Config_Dir(ZORDecFileWriterInstance *writer, const char *directory);
/* A null or empty block is no error. */
zorInt32 ZORDecFileWriter_SAPI_WritePCMData(ZORDecFileWriterInstance *writer, zorPCMDescriptor *block);
/* Ends the S/PDIF file with two silent frames and closes the files. */
zorInt32 ZORDecFileWriter_SAPI_Deinitialize(ZORDecFileWriterInstance *writer);
/* For a created writer: de-initialises and frees it. */
zorInt32 ZORDecFileWriter_SAPI_Destroy(ZORDecFileWriterInstance *writer);

ZOR_EXTERN_C_END

#endif
