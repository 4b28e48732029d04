/* File reader: turns a raw elementary stream, an HD container or a WAV file
 * carrying a stream into a sequence of whole compressed frames, through a
 * frame parser of its own fed 32768 bytes at a time. It summarises the file
 * (frames, duration, rate, speaker layout), keeps a copy of the HD container
 * headers, seeks by frame, time, timecode or timecode in samples, and in
 * layered mode rebuilds each frame from up to eight layer files. All file
 * access goes through fourteen replaceable callbacks whose defaults use the
 * library's file access layer.
 *
 * Result codes of the family:
 *    0     success
 *   -3000  allocation failed
 *   -3001  a null pointer or an invalid argument
 *   -3002  no file is open
 *   -3003  opening a file failed
 *   -3004  closing the file failed
 *   -3005  the layered frame rebuild failed (critical)
 *   -3006  the seek callback failed, or a time or frame seek in layered mode
 *   -3007  a timecode seek on a file that is not an HD container
 *   -3008  the index-seek callback failed
 *   -3009  no audio presentation header
 *   -3010  no timecode header, or (timecode requests) an invalid one
 *   -3011  the file summary lacks frame size, samples per frame or rate
 *   -3012  an unknown seek request type
 *   -3013  frame 0 requested from an HD container
 *   -3014  frame 0 or time 0 requested
 *   -3015  the timecode could not be converted to samples
 * Parser codes (-2000..-2004) pass through, and so do the positive codes of
 * the layered-audio library in layered mode.
 *
 * A reader is used by one thread at a time. */
#ifndef ZOR_FILE_READER_H
#define ZOR_FILE_READER_H

#include <stdio.h>

#include "fileio/zor_file_access.h"
#include "zor_parser.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct ZORDecFileReaderInstance ZORDecFileReaderInstance;

#define ZOR_FILE_READER_OK 0
#define ZOR_FILE_READER_ERR_ALLOC (-3000)
#define ZOR_FILE_READER_ERR_ARGUMENT (-3001)
#define ZOR_FILE_READER_ERR_NOT_OPEN (-3002)
#define ZOR_FILE_READER_ERR_OPEN (-3003)
#define ZOR_FILE_READER_ERR_CLOSE (-3004)
#define ZOR_FILE_READER_ERR_LAYERED (-3005)
#define ZOR_FILE_READER_ERR_SEEK (-3006)
#define ZOR_FILE_READER_ERR_NOT_HD (-3007)
#define ZOR_FILE_READER_ERR_INDEX_SEEK (-3008)
#define ZOR_FILE_READER_ERR_NO_PRESENTATION (-3009)
#define ZOR_FILE_READER_ERR_NO_TIMECODE (-3010)
#define ZOR_FILE_READER_ERR_NO_SUMMARY (-3011)
#define ZOR_FILE_READER_ERR_SEEK_TYPE (-3012)
#define ZOR_FILE_READER_ERR_HD_FRAME_ZERO (-3013)
#define ZOR_FILE_READER_ERR_ZERO_REQUEST (-3014)
#define ZOR_FILE_READER_ERR_TIMECODE (-3015)

/* Flags of ZORDecFileReader_SAPI_ReadFrame (the parser's, plus bit 2). */
#define ZOR_FILE_READER_FLAG_END 1u
#define ZOR_FILE_READER_FLAG_LOCK 2u
#define ZOR_FILE_READER_FLAG_SEEK_DONE 4u
#define ZOR_FILE_READER_FLAG_RESYNC 8u
#define ZOR_FILE_READER_FLAG_FRAME 16u

#define ZOR_FILE_READER_MAX_NAME 255u
#define ZOR_FILE_READER_MAX_LAYERS 8u
#define ZOR_FILE_READER_INPUT_BYTES ZOR_FILE_READ_BUFFER_BYTES

/* Storage behind the reader. Every callback gets the user data last; the
 * defaults take the reader itself. Results are 1 (or, where marked, not 0)
 * on success. */
typedef struct ZORDecFileReaderCallbacks {
  zorInt32 (*open)(void *user);
  zorInt32 (*close)(void *user);
  /* Up to maxBytes into buffer; *count written on success only. */
  zorInt32 (*read)(zorUInt8 *buffer, zorUInt32 maxBytes, zorUInt32 *count, void *user);
  zorInt32 (*isEndOfFile)(void *user);
  zorInt32 (*seek)(zorUInt64 offset, zorUInt32 base, void *user); /* not 0 */
  zorInt32 (*isHDFile)(void *user);
  zorInt32 (*isWavFile)(void *user);
  zorInt32 (*indexSeekTable)(const zorSeekRequest *request, zorUInt64 *position,
                             zorUInt64 *frame, void *user); /* not 0 */
  zorInt32 (*getLossyFileSize)(zorUInt64 *size, void *user); /* not 0 */
  zorInt32 (*getAudioPresentationHeader)(zorHDAudioPresentation **out, void *user);
  zorInt32 (*getZORHDHeader)(zorHDFileHeader **out, void *user);
  zorInt32 (*getTimecodeHeader)(zorHDTimecode **out, void *user);
  zorInt32 (*getCoreSSMetadata)(zorHDCoreSSMetadata **out, void *user);
  zorInt32 (*getExtSSMetadata)(zorHDExtSSMetadata **out, void *user);
  void *userData;
} ZORDecFileReaderCallbacks;

/* Copies of the HD container headers; each valid flag is the part's own,
 * 0 when the file has no such part. */
typedef struct ZORDecAuxBitstreamData {
  zorUInt32 headerValid;
  zorHDFileHeader header;
  zorUInt32 presentationValid;
  zorHDAudioPresentation presentation; /* record 0 */
  zorUInt32 timecodeValid;
  zorHDTimecode timecode;
  zorUInt32 coreValid;
  zorHDCoreSSMetadata core;
  zorUInt32 extValid;
  zorHDExtSSMetadata ext;
} ZORDecAuxBitstreamData;

/* File summary. */
typedef struct ZORDecFileInfo {
  zorUInt64 numFrames;
  zorUInt64 durationMs;
  zorUInt32 frameBytes;
  zorUInt32 samplesPerFrame;
  zorUInt32 sampleRate;
  zorUInt32 speakerMask; /* 0 when unknown */
  zorUInt32 numChannels;
} ZORDecFileInfo;

/* Bytes of one reader: its fields, the parser and the layered-audio area. */
zorUInt32 ZORDecFileReader_SAPI_GetSizeOf(void);
/* Builds a reader in the block (GetSizeOf bytes; the block is the handle,
 * so 8-byte aligned, else -3001) with the default callbacks; with a name
 * opens it and captures the first frame (the summary's result). */
zorInt32 ZORDecFileReader_SAPI_Initialize(void *block, const char *fileName);
zorInt32 ZORDecFileReader_SAPI_Create(ZORDecFileReaderInstance **handle, const char *fileName);
/* Closes the file and every layer file. */
zorInt32 ZORDecFileReader_SAPI_Deinitialize(ZORDecFileReaderInstance *reader);
zorInt32 ZORDecFileReader_SAPI_Destroy(ZORDecFileReaderInstance *reader);

/* All fourteen callbacks must be given (else -3001, nothing changes). */
zorInt32 ZORDecFileReader_SAPI_Config_Callbacks(
    ZORDecFileReaderInstance *reader, zorInt32 (*open)(void *), zorInt32 (*close)(void *),
    zorInt32 (*read)(zorUInt8 *, zorUInt32, zorUInt32 *, void *), zorInt32 (*isEndOfFile)(void *),
    zorInt32 (*seek)(zorUInt64, zorUInt32, void *), zorInt32 (*isHDFile)(void *),
    zorInt32 (*isWavFile)(void *),
    zorInt32 (*indexSeekTable)(const zorSeekRequest *, zorUInt64 *, zorUInt64 *, void *),
    zorInt32 (*getLossyFileSize)(zorUInt64 *, void *),
    zorInt32 (*getAudioPresentationHeader)(zorHDAudioPresentation **, void *),
    zorInt32 (*getZORHDHeader)(zorHDFileHeader **, void *),
    zorInt32 (*getTimecodeHeader)(zorHDTimecode **, void *),
    zorInt32 (*getCoreSSMetadata)(zorHDCoreSSMetadata **, void *),
    zorInt32 (*getExtSSMetadata)(zorHDExtSSMetadata **, void *), void *userData);
/* Closes the open file, then opens the name (at most 255 characters, else
 * -3001) and captures its first frame. */
zorInt32 ZORDecFileReader_SAPI_Config_FileName(ZORDecFileReaderInstance *reader, const char *fileName);
/* Opens a layer file (index 0 to 7, configured from 0 upwards without
 * gaps, else -3001) and switches to layered mode: each frame is rebuilt
 * from the layers. The name also becomes the reader's own file, so the
 * summary and headers describe the last layer configured. */
zorInt32 ZORDecFileReader_SAPI_Config_Layered_FileName(ZORDecFileReaderInstance *reader,
                                                       const char *fileName, zorUInt32 layer);

/* The next frame, valid until the next read or seek; at the end *flags has
 * bit 0 and no frame. In layered mode: the end of the base layer gives 19
 * with flags 1; a critical layered code -3005 with flags 1; a frame that
 * could not be rebuilt -3005 (the next read goes on). */
zorInt32 ZORDecFileReader_SAPI_ReadFrame(ZORDecFileReaderInstance *reader, zorUInt8 **frame,
                                         zorUInt32 *frameBytes, zorUInt32 *flags);
zorInt32 ZORDecFileReader_SAPI_GetFileInfo(ZORDecFileReaderInstance *reader, ZORDecFileInfo **info);
zorInt32 ZORDecFileReader_SAPI_GetBitstreamInfo(ZORDecFileReaderInstance *reader,
                                                ZORDecParserBitstreamInfo **info);
zorInt32 ZORDecFileReader_SAPI_GetAuxBitstreamData(ZORDecFileReaderInstance *reader,
                                                   ZORDecAuxBitstreamData **aux);
zorInt32 ZORDecFileReader_SAPI_DumpFileInfo(ZORDecFileReaderInstance *reader, FILE *text);
zorInt32 ZORDecFileReader_SAPI_GetFileType(ZORDecFileReaderInstance *reader, zorUInt32 *type);
ZORDecParserInstance *ZORDecFileReader_SAPI_GetParser(ZORDecFileReaderInstance *reader);
/* Position of the file handle, saturated to 32 bits; -1 without a file. */
zorInt32 ZORDecFileReader_SAPI_GetFileOffset(ZORDecFileReaderInstance *reader);

/* Seeks; *frameOut (may be null) receives the frame found. Frames count
 * from 1. */
zorInt32 ZORDecFileReader_SAPI_SeekFrame(ZORDecFileReaderInstance *reader, zorUInt64 frame,
                                         zorUInt64 *frameOut);
zorInt32 ZORDecFileReader_SAPI_SeekTime(ZORDecFileReaderInstance *reader, zorUInt64 milliseconds,
                                        zorUInt64 *frameOut);
zorInt32 ZORDecFileReader_SAPI_SeekTimecodeSamples(ZORDecFileReaderInstance *reader,
                                                   zorUInt64 samples, zorUInt64 *frameOut);
zorInt32 ZORDecFileReader_SAPI_SeekTimecode(ZORDecFileReaderInstance *reader, zorUInt8 hours,
                                            zorUInt8 minutes, zorUInt8 seconds, zorUInt8 frames,
                                            zorUInt32 isValid, zorUInt32 isDropFrame,
                                            zorUInt64 *frameOut);

ZOR_EXTERN_C_END

#endif
