/* Constant tables of the core decoder. */
#ifndef ZOR_CORE_TABLES_H
#define ZOR_CORE_TABLES_H

#include "zor_types.h"

#define ZOR_CORE_ABITS_COUNT 27 /* ABITS 0..26 have a step size */
#define CORE_ADJ_FACTOR_ONE_Q22 4194304

ZOR_EXTERN_C_BEGIN

/* Scale factors: 6-bit and 7-bit tables (integer multipliers). */
extern const zorInt32 zorCoreScaleFactors6Bit[64];
extern const zorInt32 zorCoreScaleFactors7Bit[128];
/* Step sizes by ABITS, Q22: [0] lossy, [1] lossless (rate code 31). */
extern const zorInt32 quantizationStepSizeTables[2][ZOR_CORE_ABITS_COUNT];
/* Joint-intensity gains, Q17, entry 64 = 1.0. */
extern const zorInt32 jointScalesScaleFactorTables[129];
/* Scale factor adjustments by 2-bit index, Q30. */
extern const zorInt32 CORE_ADJ_FACTOR[4];
/* ADPCM predictors, Q13, coefficient 0 weighting the newest past sample. */
extern const zorInt16 linearPredictiveCodingTables[4096][4];
/* High-frequency VQ vectors, Q4; values 8k..8k+7 for sub-sub-frame k. */
extern const zorInt8 highFreqVQ[1024][32];

ZOR_EXTERN_C_END

#ifdef __cplusplus
/* Levels and code widths of the block codes for ABITS 1..7 (entry 0 unused),
 * shared by the decoder and the re-encoder. */
inline constexpr zorInt32 zorCoreBlockCodeLevels[8] = {0, 3, 5, 7, 9, 13, 17, 25};
inline constexpr zorInt32 zorCoreBlockCodeBits[8] = {0, 7, 10, 12, 13, 15, 17, 19};
#endif

#endif
