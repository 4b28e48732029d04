/* One handle, the zorFileDescriptor, for every file the library reads or
 * writes: bitstream input files are classified at open as WAV (type 1), HD
 * container (type 2) or raw elementary stream (type 3), their compressed
 * bytes are read through a 32768-byte buffer, and seek requests (a frame
 * number or a time) become byte positions of an HD container through its
 * constant frame size or its navigation table.
 *
 * Results are 1 (success) or 0 (failure) unless stated. Lines beginning
 * "[%s %d]" go to the platform log, the others to zorDebug. Offsets are
 * 64-bit. */
#ifndef ZOR_FILE_ACCESS_H
#define ZOR_FILE_ACCESS_H

#include <stdio.h>

#include "fileio/zor_hd_file_access.h"
#include "fileio/zor_timecode.h"
#include "fileio/zor_wav_file_access.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_FILE_READ_BUFFER_BYTES 32768u

enum {
  ZOR_FILE_TYPE_NONE = 0,
  ZOR_FILE_TYPE_WAV = 1,
  ZOR_FILE_TYPE_HD = 2,
  ZOR_FILE_TYPE_RAW = 3 /* also a PCM output file */
};

/* Request types of zorSeekRequest. The seek index tells only a time from a
 * frame number; the timecode types are turned into frame requests first. */
enum {
  ZOR_SEEK_TIME_MS = 1,
  ZOR_SEEK_FRAME = 2,
  ZOR_SEEK_TIMECODE = 3,
  ZOR_SEEK_TIMECODE_SAMPLES = 4
};

typedef struct zorReadBuffer {
  zorUInt8 data[ZOR_FILE_READ_BUFFER_BYTES];
  zorUInt32 currentPosition; /* next byte to hand out */
  zorUInt32 endOfData;       /* valid bytes; never below currentPosition */
} zorReadBuffer;

typedef struct zorFileDescriptor {
  FILE *file;
  zorUInt32 fileType;
  zorReadBuffer readBuffer;
  union {
    zorUInt64 rawFileLength;
    zorWavFileInfo wav;
    zorHDFileInfo hd;
  } format;
} zorFileDescriptor;

/* A frame number (counted from 1) or, for type 1, milliseconds; a timecode
 * request carries its timecode. */
typedef struct zorSeekRequest {
  zorInt32 type;
  zorUInt64 value;
  zorTimecode timecode;
} zorSeekRequest;

#define ZOR_IO_NAME_BYTES 256

/* Names and modes of the decoder's inputs and outputs, filled by the WAV
 * output set and the player's debug outputs. */
typedef struct zorDecoderIOParameters {
  char inputName[ZOR_IO_NAME_BYTES];
  char secondaryInputName[ZOR_IO_NAME_BYTES];
  zorUInt32 dirGiven;
  char outputName[ZOR_IO_NAME_BYTES];
  char outputDir[ZOR_IO_NAME_BYTES];
  zorUInt32 pairedFiles; /* 1: two channels per file */
  zorUInt32 spdifFile;
  zorUInt32 dmixLess5Ch;
  zorUInt32 dmix6Ch;
} zorDecoderIOParameters;

/* Zeroes the descriptor, opens the file for reading and classifies it. A
 * failed open leaves the handle in the descriptor for zorCloseFile. */
zorInt32 zorOpenBitstreamInputFile(const char *fileName, zorFileDescriptor *descriptor);
/* The classification step of the open, on the handle already in the
 * descriptor (for streams opened by other means). */
zorInt32 zorClassifyInputFile(zorFileDescriptor *descriptor);
/* Creates or truncates the file for reading and writing, type 3. */
zorInt32 zorOpenAudioOutputPCMFile(const char *path, zorFileDescriptor *descriptor);
/* Closes the handle, if any, and zeroes the descriptor. Always 1. */
zorInt32 zorCloseFile(zorFileDescriptor *descriptor);
zorUInt32 zorQueryFileType(const zorFileDescriptor *descriptor);

/* 1 when no data byte is left in the file nor in the buffer. */
zorInt32 zorIsEndOfFile(zorFileDescriptor *descriptor);
void zorInitReadBuffer(zorReadBuffer *buffer);
zorInt32 zorFillInputBuffer(zorFileDescriptor *descriptor);
/* 1 only when every requested byte was delivered; a failed read may have
 * delivered part of them. */
zorInt32 zorReadAudioDataFromFile(zorFileDescriptor *descriptor, void *destination,
                                  zorUInt32 byteCount);
/* Reads wordCount words: big-endian for an HD container, two little-endian
 * 16-bit units (the first in the upper half) for WAV and raw files. */
zorInt32 zorFileStreamRead(zorFileDescriptor *descriptor, zorUInt32 *destination,
                           zorUInt32 wordCount);
/* Fails for HD containers, unknown types and closed descriptors. */
zorInt32 zorWriteAudioDataToFile(zorFileDescriptor *descriptor, const void *buffer,
                                 zorUInt32 byteCount);
/* HD: offset is the file position of a stream byte; WAV: offset + base is a
 * data byte offset; raw: offset + base is a file position. */
zorInt32 zorSeekInToFile(zorFileDescriptor *descriptor, zorUInt64 offset, zorUInt32 base);

/* HD containers only: pointers into the descriptor's record, valid while
 * the file is open. Other types fail and leave *out alone. */
zorInt32 zorGetZORHDHeader(zorFileDescriptor *descriptor, zorHDFileHeader **out);
zorInt32 zorGetCoreSSMetadata(zorFileDescriptor *descriptor, zorHDCoreSSMetadata **out);
zorInt32 zorGetExtSSMetadata(zorFileDescriptor *descriptor, zorHDExtSSMetadata **out);
/* The first of the eight presentation records. */
zorInt32 zorGetAudioPresentationHeader(zorFileDescriptor *descriptor,
                                       zorHDAudioPresentation **out);
zorInt32 zorGetTimecodeHeader(zorFileDescriptor *descriptor, zorHDTimecode **out);
/* File length of a raw stream, data length of a WAV file; other types set 0
 * and fail. */
zorInt32 zorGetLossyFileSize(zorFileDescriptor *descriptor, zorUInt64 *size);
/* Text description of a WAV or HD file (nothing for a raw stream). */
zorInt32 zorDumpFileInfo(zorFileDescriptor *descriptor, FILE *text);

/* HD containers: the byte position of the frame a request names and the
 * frame found there. A VBR file needs its navigation table. */
zorInt32 zorIndexSeekTable(zorFileDescriptor *descriptor, const zorSeekRequest *request,
                           zorUInt64 *position, zorUInt64 *frame);
/* Navigation-table lookup: the entry covering the frame; *frameOut becomes
 * the first frame of that entry. Fails for an interval of 0, a table that
 * is invalid or not flagged in the header, or an index past the table. */
zorInt32 GetSeekPosByFrame(zorFileDescriptor *descriptor, zorUInt64 frame, zorUInt64 *position,
                           zorUInt64 *frameOut);
/* Reads entry `index` (an offset from the stream-data start) and returns
 * the file position; the stream read state is restored. */
zorInt32 ReadFileEntry(zorFileDescriptor *descriptor, zorUInt64 index, zorUInt64 *position);

void zorDecoderInitialiseIOParameters(zorDecoderIOParameters *parameters);

ZOR_EXTERN_C_END

#endif
