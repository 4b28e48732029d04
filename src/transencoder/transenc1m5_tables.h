// Tables of the trans-encoder. The scale factors, step sizes and predictor
// vectors are those the core decoder reads, reached through these accessors
// so that the encoder never keeps copies of its own.
#pragma once

#include "core/zor_core_tables.h"
#include "zor_types.h"

namespace zortransenc {

constexpr int kScaleCount = 125;       // 7-bit scale indexes in use, 0..124
constexpr int kSilentScaleIndex = 125; // the table's zero entry
constexpr int kPredictorCount = 4096;  // 64 groups of 64 vectors
constexpr int kPredictorGroups = 64;

// Core 7-bit scale-factor table (ascending, about 1.1 dB apart).
inline const zorInt32 *rms7Bit() { return zorCoreScaleFactors7Bit; }
// Core lossy quantiser step sizes in Q22, indexed by ABITS 0..26.
inline const zorInt32 *stepSizeLossy() { return quantizationStepSizeTables[0]; }
// Core predictor vectors, four Q13 coefficients each (the first weights the
// newest sample); vector 64 g + i is member i of group g.
inline const zorInt16 (*predictorVectors())[4] { return linearPredictiveCodingTables; }
// Core block codes for ABITS 1..7: levels and code widths (entry 0 unused).
inline constexpr const auto &kBlockLevels = zorCoreBlockCodeLevels;
inline constexpr const auto &kBlockBits = zorCoreBlockCodeBits;

// Encoder-only tables.
extern const zorInt32 kTransientThreshold[32];  // Q3, per subband
extern const zorUInt8 kRmsIndexSmall[64];       // scale index of doubled RMS values below 64
extern const zorInt32 kLfeHalfRateTaps[16];     // Q31
extern const zorInt32 kLfeIirCoefficients[3][5];  // Q30: b0, b1, b2, a1, a2

}  // namespace zortransenc
