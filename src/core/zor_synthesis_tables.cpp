/* LFE interpolation constants of the core synthesis (the FIR is generated
 * separately). */
#include "core/zor_synthesis_tables.h"

const zorInt32 zorLfeX96Coeff[4] = {2097471, 6291137, 6291137, 2097471};

const zorInt32 zorLfeIirCoeff[15] = {
    119953148, -235628266, 119953148, 2114846269, -1041371822,  //
    53355655,  -106454388, 53355655,  2124456800, -1050971898,  //
    384101968, -767212207, 384101968, 2139192975, -1065699083,
};

const zorInt32 *const lfeCoeff[3] = {zorLfeFirCoeff, zorLfeX96Coeff, zorLfeIirCoeff};
