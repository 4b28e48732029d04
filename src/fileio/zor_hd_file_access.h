/* The chunked HD container: a sequence of chunks, each an 8-character id, a
 * 64-bit big-endian payload length and the payload, the first one
 * "ZORHDHDR". Opening decodes every known chunk into a zorHDFileInfo and
 * leaves the handle at the first byte of the stream data; stream reads then
 * go through a cursor of their own, so other reads and seeks on the shared
 * handle do not disturb them, and the handle's position is the same before
 * and after each stream read.
 *
 * The stream-data length is cut to the bytes the file holds at open; a chunk
 * length that cannot be a file offset fails the open. Writing is not
 * supported.
 *
 * Results are 1 (success) or 0 (failure). Lines beginning "[%s %d]" go to
 * the platform log, the others to zorDebug. File positions are 64-bit
 * offsets. */
#ifndef ZOR_HD_FILE_ACCESS_H
#define ZOR_HD_FILE_ACCESS_H

#include <stdio.h>

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_HD_MAX_ASSETS 8
#define ZOR_HD_CHUNK_ID_BYTES 8
#define ZOR_HD_BUILDVER_MAX_BYTES 128

/* File header ("ZORHDHDR"). */
typedef struct zorHDFileHeader {
  zorUInt32 isValid;
  zorUInt32 Hdr_Version;
  zorUInt64 Time_Code; /* 40-bit value */
  zorUInt8 TC_Frame_Rate;
  /* Bitw_Stream_Metadata, bits 0 to 4 */
  zorUInt32 vbr;
  zorUInt32 pbrScheduled;
  zorUInt32 naviTableForVbr;
  zorUInt32 coreSubstreamPresent;
  zorUInt32 extSubstreamPresent;
  zorUInt8 Num_Audio_Presentations;
} zorHDFileHeader;

/* Core-substream metadata ("CORESSMD"). */
typedef struct zorHDCoreSSMetadata {
  zorUInt32 isValid;
  zorUInt32 Max_Sample_Rate_Hz;
  zorUInt16 Bit_Rate_Kbps;
  zorUInt16 Channel_Mask;
  zorUInt32 Frame_Payload_In_Bytes;
} zorHDCoreSSMetadata;

/* Extension-substream metadata ("EXTSS_MD"). */
typedef struct zorHDExtSSMetadata {
  zorUInt32 isValid;
  zorUInt32 Avg_Bit_Rate_Kbps;
  zorUInt32 Peak_Bit_Rate_Kbps;       /* 0 in the constant-rate form */
  zorUInt16 Pbr_Smooth_Buff_Size_Kb;  /* 0 in the constant-rate form */
  zorUInt32 Frame_Payload_In_Bytes;   /* 0 in the VBR form */
} zorHDExtSSMetadata;

/* One audio presentation ("AUPR-HDR"). */
typedef struct zorHDAudioPresentation {
  zorUInt32 isValid;
  /* Bitw_Aupres_Metadata, bits 0 to 3 */
  zorUInt32 bcCoreDesignated;
  zorUInt32 bcCoreInfoPresent;
  zorUInt32 lsbTrimPresent;
  zorUInt32 lbrEncoding;
  zorUInt32 Max_Sample_Rate_Hz;
  zorUInt32 Num_Frames_Total;
  zorUInt16 Samples_Per_Frame_At_Max_Fs;
  zorUInt64 Num_Samples_Orig_Audio_At_Max_Fs; /* 40-bit value */
  zorUInt16 Channel_Mask; /* speaker-activity mask */
  zorUInt16 Codec_Delay_At_Max_Fs;
  zorUInt32 BC_Core_Max_Sample_Rate_Hz;
  zorUInt16 BC_Core_Bit_Rate_Kbps;
  zorUInt16 BC_Core_Channel_Mask;
  zorUInt8 LSB_Trim_Percent;
} zorHDAudioPresentation;

/* Where the stream data ("STRMDATA") lie and how far they were read. */
typedef struct zorHDStreamData {
  zorUInt32 isValid;
  zorUInt64 payloadLength;
  zorUInt64 bytesConsumed;
  zorInt64 cursor;    /* file position of the next stream byte */
  zorInt64 startPos;  /* file position of the first stream byte */
} zorHDStreamData;

/* Head of the navigation table ("NAVI-TBL"); entries are read on demand. */
typedef struct zorHDNaviTable {
  zorUInt32 isValid;
  zorUInt32 Num_Entries_In_Navi_Tbl;
  zorUInt16 Navi_Interval_In_Frames;
  zorUInt8 Navi_Tbl_Entry_Byte_Size;
  zorInt64 firstEntryPos;
} zorHDNaviTable;

typedef struct zorHDBuildVersion {
  zorUInt32 isValid;
  char text[ZOR_HD_BUILDVER_MAX_BYTES + 1];
} zorHDBuildVersion;

typedef struct zorHDTimecode {
  zorUInt32 isValid;
  zorUInt32 Timecode_Clock;
  zorUInt8 Timecode_Frame_Rate;
  zorUInt64 Start_Samples_Since_Midnight;
  zorUInt32 Start_Residual;
  zorUInt64 Reference_Samples_Since_Midnight;
  zorUInt32 Reference_Residual;
  zorUInt64 endSample; /* start + the samples of presentation 0 */
} zorHDTimecode;

typedef struct zorHDFileInfo {
  zorHDFileHeader header;
  zorHDCoreSSMetadata coreSS;
  zorHDExtSSMetadata extSS;
  zorHDAudioPresentation presentation[ZOR_HD_MAX_ASSETS];
  zorHDStreamData streamData;
  zorHDNaviTable naviTable;
  zorHDBuildVersion buildVersion;
  zorHDTimecode timecode;
  zorUInt32 endOfStream; /* a read asked for more than the stream data hold */
} zorHDFileInfo;

/* *isHD = 1 when the file starts "ZORHDHDR"; fails when 8 bytes cannot be
 * read from the start. Leaves the handle after the 8 bytes. */
zorInt32 zorIsHDFile(FILE *file, zorInt32 *isHD);
/* Decodes every chunk in file order and leaves the handle at the first
 * stream byte. Fails for a file that is not an HD container, a chunk that
 * cannot be walked, or one without stream data. */
zorInt32 zorHDFileInitRead(FILE *file, zorHDFileInfo *info);
/* Reads the next count stream bytes at the cursor. A count passing the end
 * of the stream data reads nothing and sets endOfStream. A short read (the
 * file shrank) counts the bytes it got, sets endOfStream and fails.
 * *bytesRead (may be null) receives the bytes delivered. */
zorInt32 zorHDFileRead(FILE *file, void *buffer, zorUInt32 count, zorHDFileInfo *info,
                       zorUInt32 *bytesRead);
/* Stream bytes not yet consumed (0 when consumed is not below the length). */
zorUInt64 zorHDBytesToEnd(const zorHDFileInfo *info);
zorInt32 zorSetHDFileCurrentPos(zorHDFileInfo *info, zorInt64 position);
/* 1 at the handle's end of file or after a read past the stream data. */
zorInt32 zorHDIsEndofFile(FILE *file, const zorHDFileInfo *info);
/* Clears the valid flag of every part. */
zorInt32 zorHDFileResetInfo(zorHDFileInfo *info);

/* Chunk walk, one step: reads the length after the id just read, decodes
 * the chunk and moves to the next one. */
zorInt32 decodeChunkAndAdvance(FILE *file, const char *chunkId, zorHDFileInfo *info);
/* Decodes one chunk whose payload starts at the current position; the
 * position is the same afterwards. */
void zorHDDecodeChunk(FILE *file, const char *chunkId, zorUInt64 length, zorHDFileInfo *info);

void zorDecodeZORHDHR(FILE *file, zorHDFileInfo *info, zorUInt64 length);
void zorDecodeCORESSMD(FILE *file, zorHDFileInfo *info, zorUInt64 length);
void zorDecodeEXTSSMD(FILE *file, zorHDFileInfo *info, zorUInt64 length);
void zorDecodeAUPRHDR(FILE *file, zorHDFileInfo *info, zorUInt64 length);
void zorDecodeNAVITBL(FILE *file, zorHDFileInfo *info, zorUInt64 length);
void zorDecodeSTRMDATA(FILE *file, zorHDFileInfo *info, zorUInt64 length);
void zorDecodeTIMECODE(FILE *file, zorHDFileInfo *info, zorUInt64 length);
void zorDecodeBUILDVER(FILE *file, zorHDFileInfo *info, zorUInt64 length);

/* Both always fail: HD files are not written. */
zorInt32 zorHDFileInitWrite(FILE *file, zorHDFileInfo *info);
zorInt32 zorHDFileWrite(FILE *file, const void *buffer, zorUInt32 count, zorHDFileInfo *info);

ZOR_EXTERN_C_END

#endif
