/*
 * Tabulates block-code levels and bits per four values: 3^4 = 81 needs 7.
 */
#include "transencoder/transenc1m5_tables.h"

namespace zortransenc {

const zorInt32 kBlockLevels[8] = {0, 3, 5, 7, 9, 13, 17, 25};
const zorInt32 kBlockBits[8] = {0, 7, 10, 12, 13, 15, 17, 19};

}  // namespace zortransenc
