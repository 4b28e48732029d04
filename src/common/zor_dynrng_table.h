/* Broadcast dynamic-range codes to gains in Q8 dB (256 = 1 dB). The 8-bit
 * code read as a signed number k gives a linear gain that is piecewise linear
 * in k and doubles every 32 codes: 1.0 at 0, 16 x 0.984 at 127, 1/16 at -128;
 * the entry is that gain in dB, rounded. Codes 0..127 run 0 .. +23.95 dB,
 * codes 128..255 run -24.08 .. -0.14 dB. Shared by the core's broadcast
 * dynamic range and the substream assets' DRC gains. */
#ifndef ZOR_DYNRNG_TABLE_H
#define ZOR_DYNRNG_TABLE_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_DYNRNG_TABLE_SIZE 256

extern const zorInt32 zor_dynrng_to_db_table[ZOR_DYNRNG_TABLE_SIZE];

ZOR_EXTERN_C_END

#endif
