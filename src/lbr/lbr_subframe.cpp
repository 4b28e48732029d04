/* LBR residual sub-frame synthesis. */
#include "lbr/lbr_subframe.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"
#include "lbr/lbr_lpc.h"
#include "lbr/lbr_tonal.h"
#include "zor_fixed.h"

extern "C" {

// Turns the frame's coded residual streams into sub-band samples, eight per sub-band and
// sub-frame, and hands them to the synthesis filter bank. For a channel pair, each sub-band is
// decoded (or filled with noise), scaled, de-matrixed and LPC-restored in that order, in place in
// residualSamples. Partial stereo and spatial prediction then work on the same samples and have to
// run before the filter bank takes them. A frame has 16 sub-frames in four quarters; streams,
// modes and stereo scales change per quarter. Stream records, packed codes and last scales carry
// over between calls, so sub-frames must be processed in ascending order.
const zorInt32 lbrdec_ResidualQuantizednLevel10[2] = {-15770583, 15770583};
const zorInt32 lbrdec_ResidualLevels3[3] = {-21642608, 0, 21642608};
const zorInt32 lbrdec_ResidualQuantizednLevel16[2] = {-21642608, 21642608};
const zorInt32 lbrdec_ResidualLevels5[5] = {-29360128, -12582912, 0, 12582912, 29360128};
const zorInt32 lbr_ResidualLevels8[8] = {-33554432, -20971520, -9786709, 0, 8388608, 16777216, 25165824, 33554432};
const zorInt32 lbr_ResidualLevels16[16] = {-44040192, -38168166, -32296140, -26424115, -20552089, -14680064,
                                           -8808038,  -2936012,  2936012,   8808038,   14680064,  20552089,
                                           26424115,  32296140,  38168166,  44040192};
// Gains with 2^20, entry 16, as unity. Lower entries amplify and higher ones attenuate. The users
// weight them with factors that add up to 32, hence their shift by 25.
const zorInt32 lbrdec_ResidualScale[33] = {
    902905664, 902905664, 451452800, 225726416, 112863208, 56431604, 28215802, 19951582, 14107901,
    9975793,   7053950,   4987896,   3526976,   2493946,   1763486,  1246973,  1048576,  881743,
    623488,    440871,    311744,    220435,    155870,    110219,   77936,    55109,    38966,
    19485,     9740,      4872,      2436,      1218,      610};

}  // extern "C"

namespace {

using zor::fx::sat32;

// Rounds halves upwards and needs k of at least 1: -3 with k = 1 gives -1.
inline zorInt64 roundShift(zorInt64 v, int k) { return (v + (zorInt64{1} << (k - 1))) >> k; }
inline zorInt32 subbands(const LBRDEC_Decoder *d) { return 8 << (d->rangeIndex & 3); }
inline zorInt32 negSat(zorInt32 v) { return v == INT32_MIN ? INT32_MAX : -v; }

// Partial-stereo and spatial scale indexes outside the table are clamped.
inline zorInt32 scaleIndex(zorInt32 code) {
  // Codes alternate around entry 16, even ones going down and odd ones up: 4 gives 14, 5 gives 18,
  // and both 0 and 1 give 16. Code 34 would give -1 and becomes 0.
  const zorInt32 v = code % 2 == 0 ? 16 - code / 2 : 16 + code / 2;
  return v < 0 ? 0 : v > 32 ? 32 : v;
}

// Packed groups restart after a quarter the spatial pair supplied: the
// group origin is the start of the quarter after the latest such quarter.
zorInt32 groupOrigin(const LBRDEC_Decoder *d, zorInt32 c, zorInt32 b, zorInt32 m, zorInt32 q) {
  if (d->stereoDownmixOnly || (m != 2 && m != 3) || q == 0) return 0;
  const zorInt32 n = subbands(d);
  // A replaced quarter keeps origin 0, so its groups count from the first sample of the frame.
  if (lbr_StreamMaskBit(d->streamReplaceMask, c, n, b, q)) return 0;
  // With only quarter 0 replaced, quarter 2 finds e = 0 and gets origin 32. Sub-frame 8 then has x
  // = 64 - 32 = 32 and starts at place 2 of a group of five.
  for (zorInt32 e = q - 1; e >= 0; --e)
    if (lbr_StreamMaskBit(d->streamReplaceMask, c, n, b, e)) return 32 * (e + 1);
  return 0;
}

// A case that returns has filled all eight entries of u. A case that breaks for lack of bits, and
// any mode not listed, ends in the noise call at the bottom.
void decodeSamples(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c, zorInt32 b, zorInt32 m, zorInt32 *u) {
  const zorInt32 q = d->subframeIndex / 4;
  const zorInt32 x = 8 * d->subframeIndex - groupOrigin(d, c, b, m, q);
  zorUInt8 &packed = d->packedCode[c][b];
  switch (m) {
    case 1: {
      if (s->bitsLeft < 8) break;
      const zorUInt32 v = lbrdec_GetBitStreamValueSafe(s, 8, d, 0, 255, 85);
      for (int i = 0; i < 8; ++i) u[i] = lbrdec_ResidualQuantizednLevel10[(v >> i) & 1];
      return;
    }
    case 2:
      // 16 bits is the most either form can use: two bits for each of eight sparse samples, or two
      // new 8-bit codes, so neither runs short midway.
      if (s->bitsLeft < 16) break;
      if (d->sparseFlag[c][b][q]) {
        for (int i = 0; i < 8; ++i)
          u[i] = lbr_GetBitStreamBit(s) ? lbrdec_ResidualQuantizednLevel16[lbr_GetBitStreamBit(s)] : 0;
      } else {
        // Eight samples do not fill whole groups of five, so the last code is kept in packedCode.
        // At x = 8 the first two samples take places 3 and 4 of the kept code, and the third reads
        // a new one.
        zorUInt32 code = packed;
        for (int i = 0; i < 8; ++i) {
          const zorInt32 j = (x + i) % 5;
          if (j == 0) {
            if (s->bitsLeft >= 24) {
              code = lbrdec_GetBitStreamValueSafe(s, 8, d, 0, 242, 121);
            } else if (s->bitsLeft >= 8) {
              code = lbr_GetBitStreamValue(s, 8);
              if (code > 242) code = 121;
            } else {
              code = 121;
            }
          }
          u[i] = lbrdec_ResidualLevels3[(lbrdec_ResidualPack5In8_packed[code & 255] >> (2 * j)) & 3];
        }
        packed = static_cast<zorUInt8>(code);
      }
      return;
    case 3: {
      // Only the first code is sure to be there. Eight samples may need three codes, 21 bits, and
      // those that no longer fit become the middle code 62.
      if (s->bitsLeft < 7) break;
      // The byte is shared with mode 2, which can leave values up to 242 when the mode changes
      // between quarters. The clamp keeps the table index within the valid codes.
      zorUInt32 code = packed > 124 ? 124 : packed;
      for (int i = 0; i < 8; ++i) {
        const zorInt32 j = (x + i) % 3;
        if (j == 0) {
          if (s->bitsLeft >= 24) {
            code = lbrdec_GetBitStreamValueSafe(s, 7, d, 0, 124, 62);
          } else if (s->bitsLeft >= 7) {
            code = lbr_GetBitStreamValue(s, 7);
            if (code > 124) code = 62;
          } else {
            code = 62;
          }
        }
        u[i] = lbrdec_ResidualLevels5[lbrdec_ResidualPack3In7[code & 127][j]];
      }
      packed = static_cast<zorUInt8>(code);
      return;
    }
    case 4:
      // The shortage test is made per sample, so one run can begin with coded values and end in
      // noise.
      for (int i = 0; i < 8; ++i)
        u[i] = s->bitsLeft < 24 ? lbrdec_GetRandomSample(d, b) : lbr_ResidualLevels8[lbrdec_GetHuffmanCodeRQ30(s) & 7];
      return;
    case 5:
      for (int i = 0; i < 8; ++i)
        u[i] = s->bitsLeft < 4 ? lbrdec_GetRandomSample(d, b)
                               : lbr_ResidualLevels16[lbrdec_GetBitStreamValueSafe(s, 4, d, 0, 15, 7)];
      return;
    default:
      break;
  }
  lbrdec_SetRandomSamples(d, b, u, c);
}

}  // namespace

extern "C" {

// One step of a 16-bit congruential generator. The signed state counts as a fraction of 32768, so
// the result stays within plus or minus the sub-band's amplitude.
zorInt32 lbrdec_GetRandomSample(LBRDEC_Decoder *d, zorInt32 subband) {
  d->randomState = static_cast<zorInt16>(static_cast<zorUInt16>(d->randomState * 9293 + 13849));
  return static_cast<zorInt32>((zorInt64{d->residualRandomAmplitude[subband & 63]} * d->randomState) >> 15);
}

// Draws the same values as eight calls of lbrdec_GetRandomSample and leaves the same state. From
// sub-band 10 up, the noise also follows the channel's low-band envelope, so sub-bands 2 to 5 must
// already be scaled.
void lbrdec_SetRandomSamples(LBRDEC_Decoder *d, zorInt32 subband, zorInt32 *out, zorInt32 channel) {
  // The generator's states i + 1 steps on (16-bit words): s_i = a_i s + c_i,
  // so the eight samples do not wait on each other.
  static constexpr struct Ahead {
    zorUInt16 a[8], c[8];
    constexpr Ahead() : a(), c() {
      zorUInt32 x = 1, y = 0;
      for (int i = 0; i < 8; ++i) {
        x = (x * 9293) & 0xFFFF;
        y = (y * 9293 + 13849) & 0xFFFF;
        a[i] = static_cast<zorUInt16>(x);
        c[i] = static_cast<zorUInt16>(y);
      }
    }
  } ahead;
  const zorUInt32 s0 = static_cast<zorUInt16>(d->randomState);
  // The 32-bit result of (amplitude x state) >> 15 in 32-bit steps: with
  // amplitude = hi 2^16 + lo it is 2 hi state + (lo state) >> 15, and both
  // products fit in 32 bits.
  const zorInt32 amplitude = d->residualRandomAmplitude[subband & 63];
  const zorInt32 hi = amplitude >> 16, lo = amplitude & 0xFFFF;
  zorInt32 r[8];
  for (int i = 0; i < 8; ++i) {
    const zorInt32 state = static_cast<zorInt16>(static_cast<zorUInt16>(ahead.a[i] * s0 + ahead.c[i]));
    r[i] = static_cast<zorInt32>(static_cast<zorUInt32>(hi * state) * 2u + static_cast<zorUInt32>((lo * state) >> 15));
  }
  d->randomState = static_cast<zorInt16>(static_cast<zorUInt16>(ahead.a[7] * s0 + ahead.c[7]));
  if (subband < 10) {
    for (int i = 0; i < 8; ++i) out[i] = r[i];
    return;
  }
  const zorInt32 *envelope = d->lowBandEnvelope[channel];
  for (int i = 0; i < 8; ++i) {
    // The result is r / 2 times (1 + envelope / 2^26): an empty envelope halves the noise, and a
    // sum of 2^26 gives r back.
    const zorInt32 half = r[i] >> 1;
    out[i] = static_cast<zorInt32>(half + roundShift(zorInt64{envelope[i] >> 1} * half, 25));
  }
}

void lbrdec_ScaleTimeSamples(LBRDEC_Decoder *d, zorInt32 c, zorInt32 b, const zorInt32 *u) {
  const zorInt32 s = d->subframeIndex;
  zorInt32 *out = d->residualSamples[c][b];
  // Adds up unscaled magnitudes per sample position over four sub-bands, noise included.
  if (b >= 2 && b <= 5)
    for (int i = 0; i < 8; ++i) d->lowBandEnvelope[c][i] += u[i] < 0 ? -u[i] : u[i];
  zorInt8 *sf = d->compiledScalefactors[c][b];
  if (!d->grid1Present[c / 2]) {
    // Concealment: fade by 6 dB at sub-frames 0 and 8; silent from 25 up.
    if (s == 0 || s == 8) {
      // The lowered values are written back, so the fade accumulates over successive steps. Values
      // 40 and 42 become 38 and 40, which selects gain index 39.
      sf[6] = static_cast<zorInt8>(sf[6] - 2 < 0 ? 0 : sf[6] - 2);
      sf[7] = static_cast<zorInt8>(sf[7] - 2 < 0 ? 0 : sf[7] - 2);
    }
    const zorInt64 gain = b < 25 ? lbr_xLawToLinear[((sf[6] + sf[7]) / 2) & 63] : 0;
    for (int i = 0; i < 8; ++i) out[i] = static_cast<zorInt32>(roundShift(u[i] * gain, 30));
    return;
  }
  // Eight scale factors cover the 16 sub-frames, one for every two.
  const zorInt32 base = sf[s / 2];
  if (b < 4) {
    const zorInt64 gain = lbr_xLawToLinear[(base < 0 ? 0 : base) & 63];
    for (int i = 0; i < 8; ++i) out[i] = static_cast<zorInt32>(roundShift(u[i] * gain, 30));
    return;
  }
  const zorInt8 *g2 = d->grid2Values[c][lbr_ScalefactorToGrid2[b]];
  for (int p = 0; p < 4; ++p) {
    // Each grid-2 value serves two samples: in sub-frame 3, p = 1 takes entry 13 for samples 2 and
    // 3. One unit lowers the gain by a factor of about 1.41.
    const zorInt32 index = base - g2[4 * s + p];
    const zorInt64 gain = lbr_xLawToLinear[(index < 0 ? 0 : index) & 63];
    out[2 * p] = static_cast<zorInt32>(roundShift(u[2 * p] * gain, 30));
    out[2 * p + 1] = static_cast<zorInt32>(roundShift(u[2 * p + 1] * gain, 30));
  }
}

// Undoes the pair coding of one sub-band, each matrix bit covering two sub-frames. The caller sets
// both restore flags to 1 beforehand; they are cleared only where the second channel is made from
// the first.
void lbrdec_DeMatrixing(LBRDEC_Decoder *d, zorInt32 b, zorInt32 c1, zorInt32 c2, zorUInt8 *restoreFirst,
                        zorUInt8 *restoreSecond) {
  const LBR_SubbandProfile &prof = d->subbandProfile[c1 / 2];
  const zorInt32 t = (d->subframeIndex / 2) & 7;
  const bool negative = (prof.matrixCode[b] >> t) & 1;
  zorInt32 *a = d->residualSamples[c1][b];
  zorInt32 *e = d->residualSamples[c2][b];
  if (b < d->lowBand) {
    if (!negative) return;
    for (int i = 0; i < 8; ++i) {
      // The 64-bit sums cannot overflow, and once halved they fit 32 bits again.
      const zorInt64 x = a[i], y = e[i];
      a[i] = static_cast<zorInt32>((x + y) >> 1);
      e[i] = static_cast<zorInt32>((x - y) >> 1);
    }
    return;
  }
  if (((prof.matrixCode2[b] >> t) & 1) == 0) {
    if (prof.secondCoded[b]) return;
    *restoreFirst = 0;
    *restoreSecond = 0;
    const bool flip = d->partialStereoEnabled[c1 / 2] && negative;
    for (int i = 0; i < 8; ++i) e[i] = flip ? negSat(a[i]) : a[i];
    return;
  }
  // With the matrixCode2 bit set the channels change places, and matrixCode gives the sign of the
  // one that moves to the second.
  for (int i = 0; i < 8; ++i) {
    const zorInt32 first = a[i];
    a[i] = e[i];
    e[i] = negative ? negSat(first) : first;
  }
}

// Runs one sub-frame of channels c1 to c2; c1 == c2 means a single channel. Sub-bands go in
// ascending order because noise in the upper ones needs the envelope gathered in the lower ones.
void lbrdec_DecodeResidualSubFrame(LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2) {
  // The layout refuses more than 10 channels before any frame is decoded.
  assert(c1 >= 0 && c2 < LBR_MAX_CHANNELS && c1 <= c2);
  if (c1 < 0 || c2 >= LBR_MAX_CHANNELS || c1 > c2) return;
  const zorInt32 n = subbands(d);
  const zorInt32 q = d->subframeIndex / 4;
  // Scaling only adds to the envelope, so it has to start each run at zero.
  for (zorInt32 c = 0; c < d->codedChannels && c < LBR_MAX_CHANNELS; ++c)
    std::memset(d->lowBandEnvelope[c], 0, sizeof d->lowBandEnvelope[c]);
  const LBR_SubbandProfile &prof = d->subbandProfile[c1 / 2];
  for (zorInt32 b = 0; b < n; ++b) {
    const zorInt32 last = (b >= d->lowBand && !prof.secondCoded[b]) ? c1 : c2;
    for (zorInt32 c = c1; c <= last; ++c) {
      const zorInt32 m = d->quantMode[c][b][q];
      // Seeding anew per sub-band and channel makes the noise independent of how many draws
      // earlier streams took. Sub-band 5 of channel 3 starts from the base plus 41, or plus 11
      // with stereoDownmixOnly.
      d->randomState = static_cast<zorInt16>(
          static_cast<zorUInt16>(d->randomSeedBase + (d->stereoDownmixOnly ? 2 * b : 8 * b) + (c & 1)));
      lbrdec_GetRandomSample(d, b);
      LBR_SampleStream &rec = d->sampleStreams[c][b][q];
      LBR_BitStream s;
      lbr_OpenSampleStream(&rec, &s, d->frameData, d->frameEnd);
      zorInt32 u[8];
      decodeSamples(d, &s, c, b, m, u);
      lbrdec_ScaleTimeSamples(d, c, b, u);
      // The four sub-frames of a quarter share one record; each continues where the previous one
      // stopped.
      lbr_StoreSampleStream(&rec, &s, d->frameData, d->frameEnd);
    }
    zorUInt8 first = 1, second = 1;
    // De-matrixing needs both channels scaled, and LPC restoration works on its result.
    if (c2 != c1) lbrdec_DeMatrixing(d, b, c1, c2, &first, &second);
    if (first) lbrdec_LPCRestoreSubframeSubband(d, b, c1);
    if (c2 != c1 && second) lbrdec_LPCRestoreSubframeSubband(d, b, c2);
  }
}

// Scales the sub-bands whose second channel is not coded, in groups of four from lowBand up. The
// gain moves linearly over the 32 samples of a quarter from the previous scale to the current one.
void lbrdec_ProcessResidualPartialStereo(LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2) {
  if (c1 < 0 || c2 >= LBR_MAX_CHANNELS) return;
  const zorInt32 n = subbands(d);
  const zorInt32 s = d->subframeIndex, q = s / 4, p0 = 8 * (s & 3);
  const LBR_SubbandProfile &prof = d->subbandProfile[c1 / 2];
  for (zorInt32 g = 0; d->lowBand + 4 * g < n && g < 17; ++g) {
    for (zorInt32 c : {c1, c2}) {
      const zorInt32 v = scaleIndex(d->stereoGrid[c][g][q]);
      const zorInt64 current = lbrdec_ResidualScale[v];
      const zorInt32 lastIndex = d->partialStereoLastScale[c][g] < 0 ? 0 : d->partialStereoLastScale[c][g] > 32 ? 32 : d->partialStereoLastScale[c][g];
      const zorInt64 previous = d->startupCountdown < 13 ? lbrdec_ResidualScale[lastIndex] : current;
      for (zorInt32 b = d->lowBand + 4 * g; b < d->lowBand + 4 * g + 4 && b < n; ++b) {
        if (prof.secondCoded[b]) continue;
        zorInt32 *y = d->residualSamples[c][b];
        for (int i = 0; i < 8; ++i) {
          // Position in the quarter: in its third sub-frame sample 4 has p = 20, so the previous
          // scale weighs 12 and the current one 20.
          const zorUInt32 p = static_cast<zorUInt32>(p0 + i);
          // The 32-bit products wrap as unsigned words.
          const zorInt32 a = static_cast<zorInt32>((32u - p) * static_cast<zorUInt32>(y[i]));
          const zorInt32 e = static_cast<zorInt32>(p * static_cast<zorUInt32>(y[i]));
          y[i] = sat32(roundShift(a * previous + e * current, 25));
        }
      }
      // Stored only after the quarter's last sub-frame, since all four ramp from the same previous
      // scale.
      if ((s & 3) == 3) d->partialStereoLastScale[c][g] = static_cast<zorInt8>(v);
    }
  }
}

// Overwrites channel c with a scaled copy of the source channel, ramped like partial stereo but
// over all sub-bands from 0.
void lbrdec_ProcessSpatial(LBRDEC_Decoder *d, zorInt32 source, zorInt32 c, zorInt32 enabled) {
  assert(c >= 0 && c < LBR_MAX_CHANNELS && (source == 0 || source == 1));
  if (c < 0 || c >= LBR_MAX_CHANNELS || source < 0 || source > 1) return;
  const zorInt32 s = d->subframeIndex, q = s / 4;
  // Even when disabled, the quarter's last sub-frame records the scale, so that a later enabled
  // quarter ramps from the right value.
  if (!enabled && (s & 3) != 3) return;
  const zorInt32 n = subbands(d);
  for (zorInt32 g = 0; 4 * g < n && g < 17; ++g) {
    const zorInt32 v = scaleIndex(d->spatialGrid[c][g][q]);
    if (enabled) {
      const zorInt64 current = lbrdec_ResidualScale[v];
      const zorInt32 last = d->spatialLastScale[c][g] < 0 ? 0 : d->spatialLastScale[c][g] > 32 ? 32 : d->spatialLastScale[c][g];
      const zorInt64 previous = lbrdec_ResidualScale[last];
      for (zorInt32 b = 4 * g; b < 4 * g + 4 && b < n; ++b)
        for (int i = 0; i < 8; ++i) {
          const zorUInt32 p = static_cast<zorUInt32>(8 * (s & 3) + i);
          const zorUInt32 y = static_cast<zorUInt32>(d->residualSamples[source][b][i]);
          const zorInt32 a = static_cast<zorInt32>((32u - p) * y), e = static_cast<zorInt32>(p * y);
          // Both terms are rounded separately here, unlike in partial stereo; merging them could
          // change the lowest bit.
          d->residualSamples[c][b][i] = sat32(roundShift(a * previous, 25) + roundShift(e * current, 25));
        }
    }
    if ((s & 3) == 3) d->spatialLastScale[c][g] = static_cast<zorInt8>(v);
  }
}

void lbrdec_SynthResidual(LBRDEC_Decoder *d) {
  const zorInt32 n = subbands(d);
  const zorInt32 K = lbrdec_FilterbankBlockSize(n, d->upsampleMode);
  if (K == 0) return;
  zorInt32 block[4 * LBR_MAX_SUBBANDS];
  for (zorInt32 c = 0; c < d->codedChannels && c < LBR_MAX_CHANNELS; ++c) {
    if (d->channelBuffers[c] == nullptr) continue;
    for (zorInt32 h : {0, 4}) {
      // The filter bank takes four samples per sub-band, sub-band by sub-band, so the eight are
      // passed in two halves, the second output starting K samples on.
      for (zorInt32 b = 0; b < n; ++b) std::memcpy(block + 4 * b, d->residualSamples[c][b] + h, 4 * sizeof(zorInt32));
      lbrdec_FilterBank128(d, c, block, d->channelBuffers[c] + (h / 4) * K, h, d->rangeIndex + 3);
    }
  }
}

}  // extern "C"
