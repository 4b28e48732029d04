/* Gain tables indexed by the downmix and mixing gain codes of the stream.
 *
 * dmixCoeffTable: Q15 (32768 = 1.0). Entry 0 is silence; entries 1..240 run
 * from -59.5 dB to 0 dB in steps of 0.5 dB (1..60), 0.25 dB (61..120) and
 * 0.125 dB (121..240). Entry 216 (-3 dB) is exactly 1/sqrt(2).
 * invDmixCoeffTable: Q16 (65536 = 1.0), entry j the reciprocal of
 * dmixCoeffTable entry j + 40 (+40 dB down to 0 dB).
 *
 * Both tables are signed so that sign codes and sample products stay in
 * signed arithmetic; every entry is non-negative. Bound indexes with the two
 * length functions. */
#ifndef ZOR_DMIX_TABLES_H
#define ZOR_DMIX_TABLES_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_DMIX_COEFF_TABLE_SIZE 241
#define ZOR_INV_DMIX_COEFF_TABLE_SIZE 201
/* invDmixCoeffTable[j] belongs to dmixCoeffTable[j + ZOR_INV_DMIX_COEFF_TABLE_OFFSET]. */
#define ZOR_INV_DMIX_COEFF_TABLE_OFFSET 40

extern const zorInt32 dmixCoeffTable[ZOR_DMIX_COEFF_TABLE_SIZE];
extern const zorInt32 invDmixCoeffTable[ZOR_INV_DMIX_COEFF_TABLE_SIZE];

/* 241 */
zorUInt32 GetNumElementsInDmixCoeffTable(void);
/* 201 */
zorUInt32 GetNumElementsInInvDmixCoeffTable(void);

ZOR_EXTERN_C_END

#endif
