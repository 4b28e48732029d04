/* RIFF/WAVE files of linear PCM: recognition, reading (samples handed out
 * most significant byte first) and writing (a 44-byte header whose RIFF and
 * data lengths are rewritten in place after every append, so the file is
 * valid after each write). The caller opens and closes the stream.
 *
 * Sample widths of 8 to 32 bits are taken, (bits + 7) / 8 bytes per sample;
 * other widths are refused by both opens. Stored lengths saturate at
 * 0xFFFFFFFF instead of wrapping. The chunk walk skips the fill byte that
 * follows a chunk of odd length.
 *
 * Results are 1 (success) or 0 (failure); messages go through zorDebug at
 * priority 0. File positions are 64-bit offsets. */
#ifndef ZOR_WAV_FILE_ACCESS_H
#define ZOR_WAV_FILE_ACCESS_H

#include <stdio.h>

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_WAV_HEADER_BYTES 44
#define ZOR_WAV_MIN_BITS 8
#define ZOR_WAV_MAX_BITS 32

typedef struct zorWavFileInfo {
  zorUInt16 formatTag;
  zorUInt16 numChannels;
  zorUInt32 samplesPerSec;
  zorUInt32 avgBytesPerSec;
  zorUInt16 blockAlign;
  zorUInt16 bitsPerSample;
  zorUInt64 dataLength;    /* bytes of sample data ("data" chunk length when reading) */
  zorUInt64 bytesConsumed; /* data bytes read so far */
  zorUInt32 isWritable;
  zorUInt32 isInit;
  zorUInt32 isEndOfFile; /* a read asked for more than the data hold */
  zorInt64 riffLengthPos;
  zorInt64 dataLengthPos;
  zorInt64 writePos;
  zorInt64 dataStartPos;
} zorWavFileInfo;

/* The first 12 bytes of a RIFF file. */
typedef struct zorWavFileHeader {
  zorUInt32 riffLength;
  zorUInt8 riffId[4];
  zorUInt8 formType[4];
} zorWavFileHeader;

/* Bytes one sample of that width takes: (bits + 7) / 8, or 0 for a width
 * outside 8..32. */
zorUInt32 zorWavBytesPerSample(zorUInt32 bitsPerSample);

/* *isWav = 1 when the file starts "RIFF" .... "WAVE". Fails only when the
 * 12 bytes cannot be read. */
zorInt32 zorIsWavFile(FILE *file, zorInt32 *isWav);
zorInt32 zorReadWavFileHeader(FILE *file, zorWavFileHeader *header);
zorInt32 zorWavFileHeaderIsValid(const zorWavFileHeader *header);
/* Walks the chunks from the current position to the one with that id and
 * leaves the stream right after the id. */
zorInt32 zorWavFileLocateChunk(FILE *file, const char *id);
/* Validates the header, reads "fmt " (16 bytes, PCM, 8..32 bits) and
 * positions the stream at the first data byte. */
zorInt32 zorWavFileInitRead(FILE *file, zorWavFileInfo *info);
/* Writes a header with zero lengths; *bytesWritten is set to 0. Refuses
 * widths outside 8..32. */
zorInt32 zorWavFileInitWrite(FILE *file, zorWavFileInfo *info, zorUInt16 numChannels,
                             zorUInt32 samplesPerSec, zorUInt16 bitsPerSample,
                             zorUInt32 *bytesWritten);
/* Reads count / bytesPerSample whole samples into buffer, each with its
 * bytes reversed. Fails, setting isEndOfFile and consuming nothing, when
 * count passes the end of the data. */
zorInt32 zorWavFileRead(FILE *file, void *buffer, zorUInt32 count, zorWavFileInfo *info);
/* Appends count bytes at the write position and adds count to the RIFF
 * length (and to the data length when updateDataLength is 1); the stream's
 * own position is left where it was. */
zorInt32 zorWavFileWrite(FILE *file, const void *data, zorUInt32 count, zorWavFileInfo *info,
                         zorUInt32 updateDataLength);
zorInt32 zorUpdateWavFileLengths(FILE *file, zorWavFileInfo *info, zorUInt32 count,
                                 zorUInt32 updateDataLength);
/* 1 at the stream's end of file, after a read past the data, or when every
 * data byte was consumed. */
zorInt32 zorWavIsEndofFile(FILE *file, const zorWavFileInfo *info);
/* Data bytes not yet consumed; 0 once bytesConsumed reaches dataLength. */
zorUInt64 zorWavBytesToEnd(const zorWavFileInfo *info);

ZOR_EXTERN_C_END

#endif
