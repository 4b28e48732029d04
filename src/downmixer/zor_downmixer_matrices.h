/* Built-in downmix matrices, the table that picks them per AMODE pair and the
 * analog-domain levels. Matrices are [destination row][source column], Q15. */
#ifndef ZOR_DOWNMIXER_MATRICES_H
#define ZOR_DOWNMIXER_MATRICES_H

#include "downmixer/zor_downmixer.h"

namespace zor::downmix {

using Matrix = zorInt32[ZOR_DOWNMIXER_MATRIX_SIZE][ZOR_DOWNMIXER_MATRIX_SIZE];

extern const Matrix &NO_MIX_MATRIX;
extern const Matrix &SRC_AMODE1_DEST_AMODE0_DUALMONO0;
extern const Matrix &SRC_AMODE1_DEST_AMODE0_DUALMONO1;
extern const Matrix &SRC_AMODE1_DEST_AMODE0_DUALMONO2;
extern const Matrix &SRC_AMODE1_DEST_AMODE2_DUALMONO0;
extern const Matrix &SRC_AMODE1_DEST_AMODE2_DUALMONO1;

/* Default matrix for (destination, source), null where the pair has none. */
extern const Matrix *const MATRIX_MAPPING_TABLE[ZOR_MAX_SUPPORTED_AMODE + 1]
                                               [ZOR_MAX_SUPPORTED_AMODE + 1];

/* Q15 analog-domain level by [destination][source]; 0 means none. */
extern const zorInt32 ANALOG_DOWNMIX_LEVELS[ZOR_MAX_SUPPORTED_AMODE + 1]
                                           [ZOR_MAX_SUPPORTED_AMODE + 1];

}  // namespace zor::downmix

#endif
