/*
 * Turns the LFE chunk's ADPCM codes into samples at the output rate, with everything that lasts
 * between calls kept in the decoder structure. Initialization picks the interpolation factor, gain
 * and filter set, and must come first. Each frame with a chunk then loads a fresh predictor and
 * step index and takes its own copy of the bit reader, from which the sub-frame calls draw four
 * codes apiece and pass the scaled samples through the filter. A frame without a chunk uses the
 * ring-down call instead. The filter state runs on across frames and is not cleared here.
 */
#include "lbr/lbr_lfe.h"

#include "lbr/lbr_decoder.h"

extern "C" {

// Indexed by a code's magnitude bits without the sign: 0 to 3 shrink the step, 4 to 7 enlarge it.
const zorInt8 lbr_lfeadpcm_StepIndexTable16[8] = {-4, -3, -2, -1, 2, 4, 6, 8};
// The five-bit counterpart: magnitudes 0 to 15 lower the step index, 16 to 31 raise it.
const zorInt8 lbr_lfeadpcm_StepIndexTable24[32] = {-8, -8, -7, -7, -6, -6, -5, -5, -4, -4, -3, -3, -2, -2, -1, -1,
                                                   1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8};

const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_8000[15] = {
    3520852,   -3708292,   3520852,   2043109416, -972716391,  45173918,  -82977970, 45173918,
    2068700758, -1002328800, 124016407, -236730070, 124016407, 2110725085, -1048286005};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_11025[15] = {
    3168077,   -4558623,   3168077,   2071430233, -999474145,  44745915,  -85575144, 44745915,
    2091245788, -1021420650, 123232324, -240490696, 123232324, 2122961318, -1055193447};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_12000[15] = {
    3107693,   -4710823,   3107693,   2077546017, -1005315700, 44688044,  -86063377, 44688044,
    2096001507, -1025572394, 123112509, -241178369, 123112509, 2125381035, -1056685860};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_16000[15] = {
    2882442,   -4964442,   2882442,   2096921813, -1023985052, 45014717,  -88204499, 45014717,
    2110745061, -1038828172, 125123724, -247450681, 125123724, 2132382284, -1061437226};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_22050[15] = {
    2805767,   -5187418,   2805767,   2110721285, -1037406026, 45008539,  -89051863, 45008539,
    2121067807, -1048291197, 125027771, -248580446, 125027771, 2137064004, -1064797277};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_24000[15] = {
    2793119,   -5227752,   2793119,   2113693603, -1040312333, 45015845,  -89216162, 45015845,
    2123262350, -1050336054, 125019281, -248792981, 125019281, 2138017166, -1065520923};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_32000[15] = {
    2764768,   -5327107,   2764768,   2122109945, -1048571719, 45053155,  -89646317, 45053155,
    2129420526, -1056138696, 125018558, -249335766, 125018558, 2140610154, -1067569680};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_44100[15] = {
    2749711,   -5392495,   2749711,   2129053143, -1055418863, 45102437,  -89962126, 45102437,
    2134438490, -1060939414, 125043819, -249718053, 125043819, 2142631626, -1069259387};
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_48000[15] = {
    2747459,   -5404598,   2747459,   2130546906, -1056895923, 45115227,  -90025450, 45115227,
    2135510671, -1061973851, 125052301, -249792579, 125052301, 2143052649, -1069622847};
// The a1 words come close to 2.0 in Q30 (2145344019 / 2^30 is about 1.998) and still fit a signed
// 32-bit word. The gain at zero frequency is close to 1 in each section here: in the first, b0 +
// b1 + b2 is 22667 against 2^30 - a1 - a2 = 22800.
const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_96000[15] = {
    2741319,   -5459971,   2741319,   2139004726, -1065285702, 45202260,  -90353128, 45202260,
    2141531982, -1067841550, 125120609, -250163136, 125120609, 2145344019, -1071680278};

const zorInt32 *const lbrdec_lfeadpcm_LFE_IIR_Sets[LBR_LFE_IIR_SETS] = {
    lbrdec_lfeadpcm_LFE_IIR_Coefs_8000,  lbrdec_lfeadpcm_LFE_IIR_Coefs_11025, lbrdec_lfeadpcm_LFE_IIR_Coefs_12000,
    lbrdec_lfeadpcm_LFE_IIR_Coefs_16000, lbrdec_lfeadpcm_LFE_IIR_Coefs_22050, lbrdec_lfeadpcm_LFE_IIR_Coefs_24000,
    lbrdec_lfeadpcm_LFE_IIR_Coefs_32000, lbrdec_lfeadpcm_LFE_IIR_Coefs_44100, lbrdec_lfeadpcm_LFE_IIR_Coefs_48000,
    lbrdec_lfeadpcm_LFE_IIR_Coefs_96000};
// Must stay parallel to the list of sets. The search stops at the last index without comparing its
// entry.
const zorUInt32 lbrdec_lfeadpcm_LFE_IIR_Rates[LBR_LFE_IIR_SETS] = {8000,  11025, 12000, 16000, 22050,
                                                                   24000, 32000, 44100, 48000, 0xFFFFFFFFu};

void lbrdec_LfeAdpcm_Initialize(LBRDEC_Decoder *d) {
  d->lfePredictor = 0;
  d->lfeStepIndex = 0;
  const zorUInt32 core = d->coreSampleRate;
  // Up-sampling scales the factor and the output rate alike, so the rate of the LFE samples
  // themselves does not change. A core rate of 32000 doubled gives f = 128 and 64000, again 500
  // samples per second, and selects the last set.
  zorInt32 f = core < 14000 ? 16 : core < 28000 ? 32 : core < 50000 ? 64 : 128;
  zorUInt32 rate = core;
  switch (d->upsampleMode) {
    case LBR_UPSAMPLE_1_5X: f = f * 3 / 2; rate = rate * 3 / 2; break;
    case LBR_UPSAMPLE_2X: f *= 2; rate *= 2; break;
    case LBR_UPSAMPLE_3X: f *= 3; rate *= 3; break;
    case LBR_UPSAMPLE_4X: f *= 4; rate *= 4; break;
    case LBR_UPSAMPLE_8X: f *= 8; rate *= 8; break;
    default: break;
  }
  d->lfeInterpolation = f;
  // Zero stuffing divides the signal's level by f; the factor f in the gain restores it.
  d->lfeGain = f * 32767;
  zorInt32 set = 0;
  while (set < LBR_LFE_IIR_SETS - 1 && rate > lbrdec_lfeadpcm_LFE_IIR_Rates[set]) ++set;
  d->lfeIirCoefficients = lbrdec_lfeadpcm_LFE_IIR_Sets[set];
  d->lfeIirSections = LBR_LFE_IIR_SECTIONS;
}

void lbrdec_LfeAdpcm_DecodeFrameInitial(LBRDEC_Decoder *d, const LBR_BitStream *s) {
  // Reading goes on in the copy, so the caller's reader does not move. The mode has to be taken
  // from bitsLeft before the first read lowers it.
  d->lfeStream = *s;
  LBR_BitStream *r = &d->lfeStream;
  d->lfe24Bit = r->bitsLeft > LBR_LFE_24BIT_THRESHOLD ? 1 : 0;
  if (d->lfe24Bit) {
    const zorUInt32 low = lbrdec_GetBitStreamValueSafe(r, 8, d, 0, 255, 0);
    const zorUInt32 high = lbrdec_GetBitStreamValueSafe(r, 16, d, 0, 65535, 0);
    // The start value is sign and magnitude, not two's complement. The shift by 4 here and by 12
    // in the 16-bit mode both give a 27-bit magnitude, so the two modes share one predictor scale;
    // in the 16-bit mode 0x8001 becomes -4096.
    const zorUInt32 v = low | (high << 8);
    const zorInt32 magnitude = static_cast<zorInt32>((v & 0x7FFFFFu) << 4);
    d->lfePredictor = (v & 0x800000u) ? -magnitude : magnitude;
    d->lfeStepIndex = static_cast<zorUInt8>(lbrdec_GetBitStreamValueSafe(r, 8, d, 0, 143, 0));
  } else {
    const zorUInt32 v = lbrdec_GetBitStreamValueSafe(r, 16, d, 0, 65535, 0);
    const zorInt32 magnitude = static_cast<zorInt32>((v & 0x7FFFu) << 12);
    d->lfePredictor = (v & 0x8000u) ? -magnitude : magnitude;
    d->lfeStepIndex = static_cast<zorUInt8>(lbrdec_GetBitStreamValueSafe(r, 8, d, 0, 100, 0));
  }
}

namespace {

zorInt32 saturate32(zorInt64 v) {
  return v > 2147483647 ? 2147483647 : v < -2147483647 - 1 ? -2147483647 - 1 : static_cast<zorInt32>(v);
}

// One ADPCM code: the predictor moves by the step's binary fractions the
// magnitude bits select, the step index by the table.
void adpcmStep(LBRDEC_Decoder *d, zorUInt32 code) {
  const bool wide = d->lfe24Bit != 0;
  const zorInt32 last = wide ? 143 : 100;
  // Keeps the table look-up in range for the current mode, whose last index is 100 or 143.
  const zorInt32 index = d->lfeStepIndex > last ? last : d->lfeStepIndex;
  const zorInt32 s = wide ? lbr_lfeadpcm_StepSizeTable24[index] : lbr_lfeadpcm_StepSizeTable16[index];
  const zorInt32 magnitudeBits = wide ? 5 : 3;
  // Each fraction is truncated on its own, so one multiplication would not give the same result:
  // with three magnitude bits, s = 7 and code 5 the sum is 0 + 7 + 1 = 8, while 7 * 11 / 8 is 9.
  zorInt32 delta = s >> magnitudeBits;
  for (zorInt32 b = magnitudeBits - 1; b >= 0; --b)
    if (code & (1u << b)) delta += s >> (magnitudeBits - 1 - b);
  const zorUInt32 magnitude = code & ((1u << magnitudeBits) - 1u);
  zorInt64 p = d->lfePredictor;
  // The bit above the magnitude is the sign. Testing only the limit on the side of the move is
  // enough because frame start values, at most 134217712, lie within it.
  if (code & (1u << magnitudeBits)) {
    p -= delta;
    if (p < -LBR_LFE_PREDICTOR_LIMIT) p = -LBR_LFE_PREDICTOR_LIMIT;
  } else {
    p += delta;
    if (p > LBR_LFE_PREDICTOR_LIMIT) p = LBR_LFE_PREDICTOR_LIMIT;
  }
  d->lfePredictor = static_cast<zorInt32>(p);
  zorInt32 next = index + (wide ? lbr_lfeadpcm_StepIndexTable24[magnitude] : lbr_lfeadpcm_StepIndexTable16[magnitude]);
  if (next < 0) next = 0;
  if (next > last) next = last;
  d->lfeStepIndex = static_cast<zorUInt8>(next);
}

// y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2 with the outputs' fractions, the
// forward part given. The exact sum is W 2^32 + low in units of 2^-62 of an
// output step (W the integer products plus the fraction products' high
// word); since low < 2^32 it never moves the rounding of W / 2^30, and it
// adds its top two bits to the kept fraction. With |x|, |y| <= 2^31 every
// set's products and W stay below 2^63.
struct Section {
  // Held in 64 bits so that products with the 32-bit history are formed without overflow.
  zorInt64 b0, b1, b2, a1, a2;
  zorInt32 x1, x2, y1, y2, f1, f2;

  void load(const zorInt32 *c, const LBR_LfeIirSection &st) {
    b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2, f1 = st.f1, f2 = st.f2;
  }
  void store(LBR_LfeIirSection &st) const {
    st.x1 = x1, st.x2 = x2, st.y1 = y1, st.y2 = y2, st.f1 = f1, st.f2 = f2;
  }
  inline zorInt32 step(zorInt64 forward, zorInt32 x) {
    const zorInt64 fp = a1 * f1 + a2 * f2;
    const zorInt64 w = forward + a1 * y1 + a2 * y2 + (fp >> 32);
    // Rounds to the nearest integer and keeps the signed remainder for the next two outputs. For w
    // = 1.5 * 2^30, y is 2 and the fraction -2^31, which stands for -0.5. The remainder times 4
    // plus at most 3 still fits 32 bits.
    zorInt64 y = (w + (static_cast<zorInt64>(1) << 29)) >> 30;
    zorInt32 fraction = static_cast<zorInt32>((w - y * (static_cast<zorInt64>(1) << 30)) * 4 +
                                              static_cast<zorInt64>((static_cast<zorUInt64>(fp) & 0xFFFFFFFFu) >> 30));
    if (y > 2147483647 || y < -2147483647 - 1) {
      y = y > 0 ? 2147483647 : -2147483647 - 1;
      // After clipping, the remainder no longer belongs to the stored output, so it is dropped.
      fraction = 0;
    }
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = static_cast<zorInt32>(y);
    f2 = f1;
    f1 = fraction;
    return y1;
  }
  // The input terms are summed from x1 and x2 before step() shifts the history. step() still needs
  // x itself to record it.
  inline zorInt32 full(zorInt32 x) { return step(b0 * x + b1 * x1 + b2 * x2, x); }
};

}  // namespace

void lbrdec_LfeAdpcm_InterpolateCore64(const zorInt32 *samples, zorInt32 *output, const zorInt32 *c,
                                       LBR_LfeIirSection *state, zorInt32 factor, zorInt32 count) {
  // Leaves the output and the filter state untouched.
  if (factor <= 0 || count <= 0) return;
  Section s1, s2, s3;
  s1.load(c, state[0]);
  s2.load(c + 5, state[1]);
  s3.load(c + 10, state[2]);
  // The three sections run sample by sample (independent chains overlap);
  // section 1 sees the stuffed signal, so only the sample itself and the
  // two positions after it have non-zero input terms.
  zorInt32 *y = output;
  for (zorInt32 k = 0; k < count; ++k) {
    *y++ = s3.full(s2.full(s1.full(samples[k])));
    // One position after the sample it sits in x1, two positions after in x2, and from the third
    // on section 1 runs on feedback alone. Sections 2 and 3 receive non-zero input throughout and
    // need the full form.
    if (factor > 1) *y++ = s3.full(s2.full(s1.step(s1.b1 * s1.x1 + s1.b2 * s1.x2, 0)));
    if (factor > 2) *y++ = s3.full(s2.full(s1.step(s1.b2 * s1.x2, 0)));
    for (zorInt32 i = 3; i < factor; ++i) *y++ = s3.full(s2.full(s1.step(0, 0)));
  }
  // Without the write-back the next sub-frame would restart from old history and break the
  // waveform at the block border.
  s1.store(state[0]);
  s2.store(state[1]);
  s3.store(state[2]);
}

// *count is both input and output: the caller sets the number of samples before the call. output
// needs room for that number times the factor.
void lbrdec_LfeAdpcm_Interpolate(LBRDEC_Decoder *d, const zorInt32 *samples, zorInt32 *output, zorInt32 *count) {
  lbrdec_LfeAdpcm_InterpolateCore64(samples, output, d->lfeIirCoefficients, d->lfeIirState, d->lfeInterpolation,
                                    *count);
  *count *= d->lfeInterpolation;
}

zorInt32 lbrdec_LfeAdpcm_DecodeSubFrame(LBRDEC_Decoder *d, zorInt32 *output, zorInt32 *count) {
  // One sign bit plus five or three magnitude bits, as adpcmStep() splits them.
  const zorInt32 bits = d->lfe24Bit ? 6 : 4;
  for (zorInt32 k = 0; k < LBR_LFE_SAMPLES; ++k) {
    const zorUInt32 code =
        lbrdec_GetBitStreamValueSafe(&d->lfeStream, bits, d, 0, static_cast<zorUInt16>((1 << bits) - 1), 0);
    // Must precede the scaling, which uses the updated predictor. With f = 64 a predictor of 4096
    // gives (2^33 - 2^18 + 2^18) >> 19 = 16384, that is the predictor times f / 16.
    adpcmStep(d, code);
    // The product reaches 2^31 only past the interpolation factors the
    // block sizes allow; it saturates rather than wrapping.
    d->lfeSamples[k] = saturate32((static_cast<zorInt64>(d->lfePredictor) * d->lfeGain + (1 << 18)) >> 19);
  }
  *count = LBR_LFE_SAMPLES;
  lbrdec_LfeAdpcm_Interpolate(d, d->lfeSamples, output, count);
  return 0;
}

zorInt32 lbrdec_LfeAdpcm_RingDown(LBRDEC_Decoder *d, zorInt32 *output, zorInt32 *count) {
  // Predictor and step index are not touched; only the filter moves on, and the block has the same
  // length as a decoded one.
  const zorInt32 zeros[LBR_LFE_SAMPLES] = {0, 0, 0, 0};
  *count = LBR_LFE_SAMPLES;
  lbrdec_LfeAdpcm_Interpolate(d, zeros, output, count);
  return 0;
}

}  // extern "C"
