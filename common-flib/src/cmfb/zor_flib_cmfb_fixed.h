/* The filter banks use the library's fixed-point operations. */
#ifndef ZOR_FLIB_CMFB_FIXED_H
#define ZOR_FLIB_CMFB_FIXED_H

#include "zor_fixed.h"

#endif
