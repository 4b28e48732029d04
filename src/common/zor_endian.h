/* Host byte order, byte reversal and little-endian file helpers. */
#ifndef ZOR_ENDIAN_H
#define ZOR_ENDIAN_H

#include <stdio.h>

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Sets the process-wide flag from a run-time test; the flag is correct from
 * program start as well (taken from the compiler), so calling this is only a
 * confirmation. */
void zorPlatformEndianCheckInit(void);
/* 1 on a little-endian host. */
zorInt32 zorPlatformIsLittleEndian(void);

zorUInt16 zorHDEndianConvert16(zorUInt32 value);
zorUInt32 zorHDEndianConvert32(zorUInt32 value);
/* The eight bytes of (high << 32 | low) reversed. */
zorUInt64 zorHDEndianConvert64(zorUInt32 low, zorUInt32 high);

/* Read 2, 4 or 8 bytes into the buffer; reversed in place on a big-endian host
 * when all were read. Result: bytes read. */
size_t freadLE16(void *buffer, FILE *file);
size_t freadLE32(void *buffer, FILE *file);
size_t freadLE64(void *buffer, FILE *file);
/* Write least significant byte first, one byte per write. Result: bytes written. */
size_t fwriteLE16(zorUInt32 value, FILE *file);
size_t fwriteLE32(zorUInt32 value, FILE *file);
size_t fwriteLE64(zorUInt32 low, zorUInt32 high, FILE *file);

ZOR_EXTERN_C_END

#endif
