/* LBR LPC of the three lowest residual sub-bands: reflection-code reading,
 * the step-up conversion to direct-form coefficients (Q25), the per-frame
 * double buffer of coefficient sets and the all-pole synthesis filter. */
#ifndef LBR_LPC_H
#define LBR_LPC_H

#include "lbr/lbr_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct LBRDEC_Decoder;

/* Q25 reflection coefficient of each 4-bit code. */
extern const zorInt32 lbr_LPCReflectionCoefficients[16];

/* Reads the sets of sub-band indexes [first, end) for channels c1 to c2
 * (two sets for indexes 0 and 1, one for 2); a set due with fewer than 32
 * bits left drops the rest of the chunk and is marked missing. */
void lbrdec_ProcessLPCData(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 first, zorInt32 end, zorInt32 c1,
                           zorInt32 c2);
/* codes: `order` 4-bit reflection codes; coefficients out: a(1) to a(order). */
void lbr_GetLPC(const zorInt32 *codes, zorInt32 *coefficients, zorInt32 order, zorInt32 unused);
void lbr_GetLPCByReflection(const zorInt32 *reflection, zorInt32 *coefficients, zorInt32 order);
/* Per-frame swap: this frame's sets become the previous frame's. */
void lbrdec_InitializeLPCData(struct LBRDEC_Decoder *d);
/* Clears the filter history of channels c1 to c2. */
void lbrdec_ResetLPC(struct LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2);
/* Filters the eight samples of sub-band 0, 1 or 2 of a channel with the set
 * of the current sub-frame; any other sub-band, or a missing set, leaves the
 * samples as they are. */
void lbrdec_LPCRestoreSubframeSubband(struct LBRDEC_Decoder *d, zorInt32 subband, zorInt32 channel);
void lbrdec_LPCSynth(struct LBRDEC_Decoder *d, const zorInt32 *coefficients, zorInt32 order, zorInt32 channel,
                     zorInt32 subband);
/* Order 8 on one block: x[t] = e[t] - round(sum a_k x[t-k] / 2^25); history
 * most recent first, updated. */
void lbrdec_LPCSynthCore(zorInt32 *samples, zorInt32 *history, const zorInt32 *coefficients);
/* Any order, each product rounded on its own: signal[-order .. -1] are the
 * previous outputs (oldest first), signal[0 .. length - 1] are filtered in
 * place. */
void lbrdec_LPCSynthDecoder(zorInt32 *signal, zorInt32 length, const zorInt32 *coefficients, zorInt32 order);

ZOR_EXTERN_C_END

#endif
