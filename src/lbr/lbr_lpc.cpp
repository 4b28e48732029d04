/* LBR LPC. */
#include "lbr/lbr_lpc.h"

#include <cstring>

#include "lbr/lbr_decoder.h"
#include "zor_fixed.h"

// Turns 4-bit reflection codes into direct-form predictor coefficients and runs the matching
// all-pole filter over residual samples in place. The decoder keeps two buffers of sets: index 1
// is filled while a frame is read, index 0 holds the frame before. In each frame
// lbrdec_InitializeLPCData has to run before lbrdec_ProcessLPCData, because it moves the sets
// along and restarts the slot counters; restoration then picks a set by sub-frame. The filter
// history of a channel and sub-band carries over from block to block until lbrdec_ResetLPC clears
// it.
const zorInt32 lbr_LPCReflectionCoefficients[16] = {
    -33411294, -32273513, -30036697, -26777016, -22605476, -17664133, -12121259, -6165610,
    0,         6976359,   13647818,  19722802,  24935805,  29058992,  31912163,  33370618};

namespace {

inline bool channelOk(zorInt32 c) { return c >= 0 && c < LBR_MAX_CHANNELS; }

}  // namespace

extern "C" {

// Step-up recursion: stage m replaces a(i) by a(i) + r(m) a(m - i) and appends a(m) = r(m).
// Reflections 0.5 and 0.25 (16777216 and 8388608) give a(1) = 0.5 + 0.125 = 0.625 (20971520) and
// a(2) = 0.25. An order out of range leaves the output unwritten.
void lbr_GetLPCByReflection(const zorInt32 *reflection, zorInt32 *coefficients, zorInt32 order) {
  if (order < 1 || order > LBR_LPC_ORDER) return;
  zorInt32 a[LBR_LPC_ORDER + 1] = {1 << 25};
  zorInt32 next[LBR_LPC_ORDER + 1];
  for (zorInt32 m = 1; m <= order; ++m) {
    const zorInt64 r = reflection[m - 1];
    for (zorInt32 i = 1; i < m; ++i)
      next[i] = zor::fx::wrap32(zorInt64{a[i]} + ((r * a[m - i] + (zorInt64{1} << 24)) >> 25));
    next[m] = static_cast<zorInt32>(r);
    // Copied back only after the whole stage, since a(i) and a(m - i) each need the other's old
    // value.
    for (zorInt32 i = 1; i <= m; ++i) a[i] = next[i];
  }
  for (zorInt32 i = 0; i < order; ++i) coefficients[i] = a[i + 1];
}

void lbr_GetLPC(const zorInt32 *codes, zorInt32 *coefficients, zorInt32 order, zorInt32) {
  if (order < 1 || order > LBR_LPC_ORDER) return;
  zorInt32 r[LBR_LPC_ORDER];
  for (zorInt32 i = 0; i < order; ++i) r[i] = lbr_LPCReflectionCoefficients[codes[i] & 15];
  lbr_GetLPCByReflection(r, coefficients, order);
}

void lbrdec_ProcessLPCData(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 first, zorInt32 end, zorInt32 c1,
                           zorInt32 c2) {
  for (zorInt32 k = first; k < end; ++k) {
    for (zorInt32 c = c1; c <= c2; ++c) {
      if (!channelOk(c)) continue;
      for (zorInt32 set = 0; set < (k < 2 ? 2 : 1); ++set) {
        // Slots follow reading order: index 0 fills sets 0 and 1, index 1 fills 2 and 3, index 2
        // fills 4. The set choice in lbrdec_LPCRestoreSubframeSubband depends on that.
        const zorInt32 slot = d->lpcSetCount[c];
        if (s->bitsLeft < 32) {
          lbr_EmptyBitStream(s);
          if (slot < LBR_LPC_SETS) d->lpcValid[1][c][slot] = 0;
        } else {
          zorInt32 codes[LBR_LPC_ORDER];
          for (zorInt32 i = 0; i < LBR_LPC_ORDER; ++i) codes[i] = lbrdec_GetBitStreamValueSafe(s, 4, d, 0, 15, 8);
          if (slot < LBR_LPC_SETS) {
            lbr_GetLPC(codes, d->lpcCoefficients[1][c][slot], LBR_LPC_ORDER, 0);
            d->lpcValid[1][c][slot] = 1;
          }
        }
        // A missing set uses up its slot too, so later sets keep their places. The count stops at
        // 255, as the 8-bit field would otherwise wrap to 0 and let further sets overwrite the
        // first ones.
        if (slot < 255) d->lpcSetCount[c] = static_cast<zorUInt8>(slot + 1);
      }
    }
  }
}

void lbrdec_InitializeLPCData(LBRDEC_Decoder *d) {
  std::memset(d->lpcSetCount, 0, sizeof d->lpcSetCount);
  std::memcpy(d->lpcCoefficients[0], d->lpcCoefficients[1], sizeof d->lpcCoefficients[0]);
  std::memcpy(d->lpcValid[0], d->lpcValid[1], sizeof d->lpcValid[0]);
  // The flags are cleared after they were copied; the old coefficients may stay, because a set is
  // used only while its flag is 1.
  std::memset(d->lpcValid[1], 0, sizeof d->lpcValid[1]);
}

void lbrdec_ResetLPC(LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2) {
  for (zorInt32 c = c1; c <= c2; ++c)
    if (channelOk(c)) std::memset(d->lpcHistory[c], 0, sizeof d->lpcHistory[c]);
}

void lbrdec_LPCRestoreSubframeSubband(LBRDEC_Decoder *d, zorInt32 subband, zorInt32 channel) {
  if (subband < 0 || subband >= LBR_LPC_SUBBANDS || !channelOk(channel)) return;
  const zorInt32 s = d->subframeIndex & 15;
  // Sub-frames 0 and 1 still run on the previous frame's sets. For sub-band 1 that means set 3 of
  // buffer 0, then set 2 of buffer 1 for sub-frames 2 to 9 and set 3 of buffer 1 for 10 to 15.
  const zorInt32 buffer = s < 2 ? 0 : 1;
  zorInt32 set;
  if (subband == 2) set = 4;
  else set = (s >= 2 && s <= 9) ? 2 * subband : 2 * subband + 1;
  if (!d->lpcValid[buffer][channel][set]) return;
  lbrdec_LPCSynth(d, d->lpcCoefficients[buffer][channel][set], LBR_LPC_ORDER, channel, subband);
}

void lbrdec_LPCSynthCore(zorInt32 *samples, zorInt32 *history, const zorInt32 *a) {
  // x[-1] .. x[-8] then the block: x lives at buf[8 ..].
  zorInt32 buf[16];
  for (int k = 0; k < 8; ++k) buf[7 - k] = history[k];
  for (int t = 0; t < 8; ++t) {
    // The 64-bit sum wraps rather than overflowing (unstable rounding paths).
    zorUInt64 acc = zorUInt64{1} << 24;
    // buf[8 + t - k] is x[t - k]: t = 3, k = 2 reads buf[9], the output of t = 1, so the samples
    // have to be computed in order.
    for (int k = 1; k <= 8; ++k) acc += static_cast<zorUInt64>(zorInt64{a[k - 1]} * buf[8 + t - k]);
    buf[8 + t] = zor::fx::wrapSub(samples[t], static_cast<zorInt32>(static_cast<zorInt64>(acc) >> 25));
  }
  for (int t = 0; t < 8; ++t) samples[t] = buf[8 + t];
  for (int k = 0; k < 8; ++k) history[k] = buf[15 - k];
}

void lbrdec_LPCSynthDecoder(zorInt32 *signal, zorInt32 length, const zorInt32 *a, zorInt32 order) {
  for (zorInt32 t = 0; t < length; ++t) {
    zorInt32 sum = 0;
    for (zorInt32 k = 1; k <= order; ++k)
      sum = zor::fx::wrapAdd(sum, static_cast<zorInt32>((zorInt64{a[k - 1]} * signal[t - k] + (zorInt64{1} << 24)) >> 25));
    signal[t] = zor::fx::wrapSub(signal[t], sum);
  }
}

void lbrdec_LPCSynth(LBRDEC_Decoder *d, const zorInt32 *coefficients, zorInt32 order, zorInt32 channel,
                     zorInt32 subband) {
  if (!channelOk(channel) || subband < 0 || subband >= LBR_LPC_SUBBANDS) return;
  zorInt32 *samples = d->residualSamples[channel][subband];
  zorInt32 *history = d->lpcHistory[channel][subband];
  if (order == LBR_LPC_ORDER) {
    lbrdec_LPCSynthCore(samples, history, coefficients);
    return;
  }
  if (order < 1 || order > LBR_LPC_ORDER) return;
  zorInt32 buf[LBR_LPC_ORDER + LBR_SUBFRAME_SAMPLES];
  for (zorInt32 k = 0; k < order; ++k) buf[order - 1 - k] = history[k];
  for (zorInt32 t = 0; t < LBR_SUBFRAME_SAMPLES; ++t) buf[order + t] = samples[t];
  lbrdec_LPCSynthDecoder(buf + order, LBR_SUBFRAME_SAMPLES, coefficients, order);
  for (zorInt32 t = 0; t < LBR_SUBFRAME_SAMPLES; ++t) samples[t] = buf[order + t];
  for (zorInt32 k = 0; k < LBR_LPC_ORDER; ++k) history[k] = buf[order + LBR_SUBFRAME_SAMPLES - 1 - k];
}

}  // extern "C"
