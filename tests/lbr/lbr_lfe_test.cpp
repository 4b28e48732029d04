/*
 * Checks the LFE ADPCM decoder from its constant tables up to finished output blocks. Tests build
 * a frame record, turn it into bytes with lfePayload, and wrap those in a Payload reader.
 * DecodeFrameInitial takes the width, predictor and step index from that reader, after which up to
 * sixteen DecodeSubFrame calls use four codes each. Predictor, step index and filter state live in
 * the decoder between calls, so Initialize must run first and frames must be fed in order.
 * Expected values come from independent models: the encoder's own reconstruction, an exact integer
 * filter, a double filter and the analytic frequency response.
 */
#include "lbr/lbr_lfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/generated_file.h"
#include "support/lbr_writer.h"

namespace {

using zortest::lbr::LfeAdpcmEncoder;
using zortest::lbr::LfeFrameRecord;
using zortest::lbr::lfePayload;

// Sets the rate and upsampling mode before Initialize, because the interpolation factor, the gain
// and the coefficient set are derived from them there.
std::unique_ptr<LBRDEC_Decoder> lfeDecoder(zorUInt32 rate, zorUInt32 mode = LBR_UPSAMPLE_NONE) {
  auto d = std::make_unique<LBRDEC_Decoder>();
  d->coreSampleRate = rate;
  d->upsampleMode = mode;
  lbrdec_LfeAdpcm_Initialize(d.get());
  return d;
}

// A reader over a payload copy with zeroed padding behind it.
struct Payload {
  std::vector<zorUInt8> bytes;
  LBR_BitStream s{};
  // The padding is added before the stream is opened, since a later resize could move the buffer
  // the reader was given. The reader gets both lengths: the payload alone, which decides the
  // frame's width and where codes run out, and the whole buffer including the 8 zero bytes.
  explicit Payload(std::vector<uint8_t> p) : bytes(p.begin(), p.end()) {
    bytes.resize(p.size() + 8, 0);
    lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(p.size()), static_cast<zorUInt32>(bytes.size()));
  }
};

// H(z) of the three sections at angular frequency w (radians per sample).
std::complex<double> response(const zorInt32 *c, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
  std::complex<double> h = 1.0;
  for (int s = 0; s < 3; ++s) {
    const double b0 = c[5 * s] / 1073741824.0, b1 = c[5 * s + 1] / 1073741824.0, b2 = c[5 * s + 2] / 1073741824.0;
    const double a1 = c[5 * s + 3] / 1073741824.0, a2 = c[5 * s + 4] / 1073741824.0;
    h *= (b0 + b1 * z1 + b2 * z2) / (1.0 - a1 * z1 - a2 * z2);
  }
  return h;
}

// Compares the committed source with fresh generator output, so a hand edit of the tables fails
// here. Where the generator's output can't be obtained the test is skipped with the reason, not
// failed.
TEST(LbrLfe, TablesAreTheGeneratorsOutput) {
  const zortest::GeneratedFile f =
      zortest::loadGeneratedFile("gen_lbr_lfe_level_tables", "src/lbr/lbr_lfe_level_tables.cpp");
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

TEST(LbrLfe, StepSizesKeepTheListedEndsAndRiseByTenPercent) {
  struct Case {
    const zorInt32 *table;
    int size;
    std::vector<zorInt32> head, tail;
  };
  const Case cases[] = {
      {lbr_lfeadpcm_StepSizeTable16, 101,
       {28672, 32769, 36865, 36865, 40961, 45057, 53249, 57345, 61441, 69634, 77826, 81922},
       {275017920, 302519328, 332769184, 366050208, 402653184}},
      {lbr_lfeadpcm_StepSizeTable24, 144,
       {480, 528, 592, 640, 704, 784, 864, 944, 1040, 1136, 1264, 1376},
       {275017536, 302519296, 332771232, 366048352, 402653152}},
  };
  for (const Case &c : cases) {
    // The ends are compared literally because the low entries are too coarsely rounded for a ratio
    // test: in the first table 36865 occurs twice in a row and the next entry is 11 percent
    // higher. That repeat is also why the order check below allows equal neighbours.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(c.table[i], c.head[i]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.table[c.size - 5 + i], c.tail[i]) << i;
    for (int i = 1; i < c.size; ++i) EXPECT_LE(c.table[i - 1], c.table[i]) << i;
    // Starts where the listed head ends and stops at the first tail entry. The remaining four
    // steps are pinned by the tail values themselves.
    for (int i = 12; i <= c.size - 5; ++i) {
      const double ratio = static_cast<double>(c.table[i]) / c.table[i - 1];
      EXPECT_GE(ratio, 1.09) << i;
      EXPECT_LE(ratio, 1.11) << i;
    }
  }
}

// The gain at zero frequency may not exceed 1, so a constant input can't grow through the filter.
// Stability is checked per section, because one pole on or outside the unit circle would let the
// kept filter state grow without end.
TEST(LbrLfe, EachFilterSetIsAStableUnityGainLowPass) {
  for (int set = 0; set < LBR_LFE_IIR_SETS; ++set) {
    const zorInt32 *c = lbrdec_lfeadpcm_LFE_IIR_Sets[set];
    const double dc = std::abs(response(c, 0.0));
    EXPECT_GE(dc, 0.99) << set;
    EXPECT_LE(dc, 1.0) << set;
    for (int s = 0; s < 3; ++s) {
      const double a1 = c[5 * s + 3] / 1073741824.0, a2 = c[5 * s + 4] / 1073741824.0;
      // Poles: roots of z^2 - a1 z - a2.
      const std::complex<double> disc = std::sqrt(std::complex<double>(a1 * a1 + 4 * a2, 0.0));
      EXPECT_LT(std::abs((a1 + disc) / 2.0), 1.0) << set << " " << s;
      EXPECT_LT(std::abs((a1 - disc) / 2.0), 1.0) << set << " " << s;
    }
    // A low-pass: far down at a quarter of the output rate.
    EXPECT_LT(std::abs(response(c, M_PI / 2)), 1e-3) << set;
  }
}

// The factor is a base chosen by the core rate, times the upsampling ratio; the set follows the
// rate after upsampling. For 16000 Hz at 1.5X the base 32 becomes 48 and the set is the one for
// 24000 Hz. The pair 13999 and 14000 pins a boundary of the base factor: it doubles from 16 to 32
// while the set stays the same.
TEST(LbrLfe, FactorGainAndSetFollowTheRate) {
  struct Case {
    zorUInt32 rate, mode;
    zorInt32 factor;
    const zorInt32 *set;
  };
  const Case cases[] = {
      {8000, LBR_UPSAMPLE_NONE, 16, lbrdec_lfeadpcm_LFE_IIR_Coefs_8000},
      {11025, LBR_UPSAMPLE_NONE, 16, lbrdec_lfeadpcm_LFE_IIR_Coefs_11025},
      {12000, LBR_UPSAMPLE_NONE, 16, lbrdec_lfeadpcm_LFE_IIR_Coefs_12000},
      {13999, LBR_UPSAMPLE_NONE, 16, lbrdec_lfeadpcm_LFE_IIR_Coefs_16000},
      {14000, LBR_UPSAMPLE_NONE, 32, lbrdec_lfeadpcm_LFE_IIR_Coefs_16000},
      {22050, LBR_UPSAMPLE_NONE, 32, lbrdec_lfeadpcm_LFE_IIR_Coefs_22050},
      {24000, LBR_UPSAMPLE_NONE, 32, lbrdec_lfeadpcm_LFE_IIR_Coefs_24000},
      {32000, LBR_UPSAMPLE_NONE, 64, lbrdec_lfeadpcm_LFE_IIR_Coefs_32000},
      {44100, LBR_UPSAMPLE_NONE, 64, lbrdec_lfeadpcm_LFE_IIR_Coefs_44100},
      {48000, LBR_UPSAMPLE_NONE, 64, lbrdec_lfeadpcm_LFE_IIR_Coefs_48000},
      {96000, LBR_UPSAMPLE_NONE, 128, lbrdec_lfeadpcm_LFE_IIR_Coefs_96000},
      {48000, LBR_UPSAMPLE_2X, 128, lbrdec_lfeadpcm_LFE_IIR_Coefs_96000},
      {16000, LBR_UPSAMPLE_1_5X, 48, lbrdec_lfeadpcm_LFE_IIR_Coefs_24000},
      {11025, LBR_UPSAMPLE_4X, 64, lbrdec_lfeadpcm_LFE_IIR_Coefs_44100},
      {16000, LBR_UPSAMPLE_3X, 96, lbrdec_lfeadpcm_LFE_IIR_Coefs_48000},
      {8000, LBR_UPSAMPLE_8X, 128, lbrdec_lfeadpcm_LFE_IIR_Coefs_96000},
  };
  for (const Case &c : cases) {
    auto d = std::make_unique<LBRDEC_Decoder>();
    d->coreSampleRate = c.rate;
    d->upsampleMode = c.mode;
    // Non-zero values are planted before Initialize so the checks can tell a field that is cleared
    // from one that is left alone.
    d->lfePredictor = 5;
    d->lfeStepIndex = 7;
    d->lfeIirState[1].y1 = 9;
    lbrdec_LfeAdpcm_Initialize(d.get());
    EXPECT_EQ(d->lfeInterpolation, c.factor) << c.rate << " " << c.mode;
    EXPECT_EQ(d->lfeGain, c.factor * 32767);
    EXPECT_EQ(d->lfeIirCoefficients, c.set) << c.rate << " " << c.mode;
    EXPECT_EQ(d->lfeIirSections, 3);
    EXPECT_EQ(d->lfePredictor, 0);
    EXPECT_EQ(d->lfeStepIndex, 0);
    EXPECT_EQ(d->lfeIirState[1].y1, 9);  // the filter keeps ringing
  }
}

// The width isn't signalled in the frame; it follows from the chunk's length. A narrow record is 3
// header bytes plus 64 codes of 4 bits, 35 bytes, and a wide one is 4 plus 64 codes of 6 bits, 52
// bytes. Padding the narrow record to 51 bytes tests the last length still read as narrow.
TEST(LbrLfe, FrameStartReadsEitherModeByTheChunkSize) {
  struct Case {
    bool wide;
    int32_t predictor;
    uint8_t step;
    size_t padTo;
    bool expectWide;
  };
  const Case cases[] = {
      {false, 4096 * 1234, 57, 51, false},   // 408 bits
      {false, -4096 * 32767, 100, 0, false},
      {true, 16 * 777777, 143, 52, true},    // 416 bits
      {true, -16 * 0x7FFFFF, 3, 0, true},
  };
  for (const Case &c : cases) {
    LfeFrameRecord r;
    r.wide = c.wide;
    r.predictor = c.predictor;
    r.stepIndex = c.step;
    r.codes.assign(64, 0);
    r.padTo = c.padTo;
    Payload p(lfePayload(r));
    auto d = lfeDecoder(48000);
    lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
    EXPECT_EQ(d->lfe24Bit, c.expectWide ? 1 : 0) << p.bytes.size();
    EXPECT_EQ(d->lfePredictor, c.predictor);
    EXPECT_EQ(d->lfeStepIndex, c.step);
  }
  // The chunk reader itself is left where it was.
  LfeFrameRecord r;
  r.predictor = 4096;
  r.codes.assign(64, 0);
  Payload p(lfePayload(r));
  auto d = lfeDecoder(48000);
  const zorInt32 before = p.s.bitsLeft;
  lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
  EXPECT_EQ(p.s.bitsLeft, before);
  // The decoder reads on through its own stream, lfeStream, which has already consumed the 24-bit
  // narrow header.
  EXPECT_EQ(d->lfeStream.bitsLeft, before - 24);
}

TEST(LbrLfe, OutOfRangeStepIndexTakesZeroAndRaisesTheMark) {
  for (const bool wide : {false, true}) {
    LfeFrameRecord r;
    r.wide = wide;
    // The first index past each table: valid indices end at 143 for wide frames and at 100 for
    // narrow ones.
    r.stepIndex = wide ? 144 : 101;
    r.codes.assign(64, 0);
    r.padTo = wide ? 0 : 40;
    Payload p(lfePayload(r));
    auto d = lfeDecoder(48000);
    d->strictValues = 1;
    lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
    EXPECT_EQ(d->lfeStepIndex, 0);
    EXPECT_EQ(d->valueError, 1);
  }
}

// A sub-frame yields four ADPCM samples, each widened by the interpolation factor. For 44100 Hz at
// 1.5X that is 64 x 1.5 = 96, times 4, or 384 output samples.
TEST(LbrLfe, SubFrameSizesFollowTheFactor) {
  struct Case {
    zorUInt32 rate, mode;
    zorInt32 samples;
  };
  const Case cases[] = {{8000, LBR_UPSAMPLE_NONE, 64},  {48000, LBR_UPSAMPLE_NONE, 256},
                        {96000, LBR_UPSAMPLE_NONE, 512}, {44100, LBR_UPSAMPLE_1_5X, 384},
                        {24000, LBR_UPSAMPLE_3X, 384},   {8000, LBR_UPSAMPLE_8X, 512}};
  for (const Case &c : cases) {
    LfeFrameRecord r;
    r.codes.assign(64, 5);
    Payload p(lfePayload(r));
    auto d = lfeDecoder(c.rate, c.mode);
    lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
    // The buffer is larger than the biggest block and filled with a pattern, so a write just
    // behind the block shows up.
    std::vector<zorInt32> out(1024, 0x5A5A5A5A);
    zorInt32 count = -1;
    EXPECT_EQ(lbrdec_LfeAdpcm_DecodeSubFrame(d.get(), out.data(), &count), 0);
    EXPECT_EQ(count, c.samples);
    EXPECT_EQ(out[c.samples], 0x5A5A5A5A);  // nothing written past the block
  }
}

TEST(LbrLfe, PredictorSaturatesAtTheLimits) {
  for (const bool wide : {false, true}) {
    for (const bool up : {true, false}) {
      LfeFrameRecord r;
      r.wide = wide;
      // The largest magnitude a code can hold, with the sign in the bit above it: 4-bit codes for
      // narrow frames, 6-bit codes for wide ones. Repeating it drives the step index to the
      // table's end and the predictor to its limit.
      const uint8_t top = wide ? 31 : 7, sign = wide ? 32 : 8;
      r.codes.assign(64, up ? top : static_cast<uint8_t>(top | sign));
      Payload p(lfePayload(r));
      auto d = lfeDecoder(48000);
      lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
      std::vector<zorInt32> out(256);
      zorInt32 count;
      for (int sf = 0; sf < 16; ++sf) lbrdec_LfeAdpcm_DecodeSubFrame(d.get(), out.data(), &count);
      EXPECT_EQ(d->lfePredictor, up ? 174483040 : -174483040) << wide;
      EXPECT_EQ(d->lfeStepIndex, wide ? 143 : 100);
      // The scaled sample is predictor x factor x 32767 / 2^19, rounded by adding half of the
      // divisor. The product needs 64 bits: 174483040 x 64 x 32767 is about 3.7 x 10^14, and the
      // result is 697910861.
      const int64_t expected = (int64_t{d->lfePredictor} * 64 * 32767 + (1 << 18)) >> 19;
      EXPECT_EQ(d->lfeSamples[3], expected);
    }
  }
}

TEST(LbrLfe, CodesPastTheChunkMoveTheStepUpwards) {
  // A bare header: every code reads as 0, an eighth of the step upwards.
  LfeFrameRecord r;
  r.predictor = -4096 * 100;
  r.stepIndex = 20;
  Payload p(lfePayload(r));
  auto d = lfeDecoder(48000);
  lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
  std::vector<zorInt32> out(256);
  zorInt32 count;
  lbrdec_LfeAdpcm_DecodeSubFrame(d.get(), out.data(), &count);
  int32_t predictor = -4096 * 100;
  int step = 20;
  // Repeats the decoder's rule for code 0 by hand. The step is read before the index drops by 4,
  // so the entries used are 20, 16, 12 and 8, and the index ends at 4.
  for (int k = 0; k < 4; ++k) {
    predictor += lbr_lfeadpcm_StepSizeTable16[step] >> 3;
    step -= 4;
    if (step < 0) step = 0;
  }
  EXPECT_EQ(d->lfePredictor, predictor);
  EXPECT_EQ(d->lfeStepIndex, step);
}

// A low tone through the encoder and back: the decoder follows the
// encoder's own model exactly, the model the tone within a measured SNR,
// and the interpolated output has the tone's level and phase through the
// filter's response.
TEST(LbrLfe, AdpcmToneRoundTrip) {
  for (const bool wide : {false, true}) {
    const zorUInt32 rate = 48000;
    const int F = 64;
    const double f0 = 20.0, amplitude = 1.0e8, phase0 = 0.3;
    const int frames = 10;
    LfeAdpcmEncoder enc(wide);
    auto d = lfeDecoder(rate);
    std::vector<double> target, output;
    std::vector<int32_t> modelSamples;
    for (int fr = 0; fr < frames; ++fr) {
      std::vector<int32_t> t(64);
      for (int k = 0; k < 64; ++k) {
        // One ADPCM sample stands for F output samples, so sample k of frame fr lies at output
        // time (fr x 64 + k) x F. At 48000 Hz the tone is thus sampled 750 times a second.
        const double v = amplitude * std::cos(2 * M_PI * f0 * (fr * 64 + k) * F / rate + phase0);
        t[k] = static_cast<int32_t>(std::lround(v));
        target.push_back(v);
      }
      // Taken before encodeFrame appends this frame's samples, so it marks where they begin in the
      // running reconstruction.
      const size_t first = enc.reconstruction().size();
      Payload p(lfePayload(enc.encodeFrame(t)));
      EXPECT_EQ(p.bytes.size() - 8, wide ? 52u : 35u);
      lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
      ASSERT_EQ(d->lfe24Bit, wide ? 1 : 0);
      for (int sf = 0; sf < 16; ++sf) {
        std::vector<zorInt32> out(256);
        zorInt32 count = 0;
        lbrdec_LfeAdpcm_DecodeSubFrame(d.get(), out.data(), &count);
        ASSERT_EQ(count, 256);
        for (int k = 0; k < 4; ++k) {
          const int64_t model = enc.reconstruction()[first + sf * 4 + k];
          // An exact match is required. Any difference in prediction or step adaptation would
          // otherwise carry over into later samples, as the decoder state isn't reset between
          // frames.
          ASSERT_EQ(d->lfeSamples[k], (model * F * 32767 + (1 << 18)) >> 19) << fr << " " << sf << " " << k;
        }
        output.insert(output.end(), out.begin(), out.end());
      }
    }
    // SNR of the model against the tone, after the step has adapted.
    double signal = 0, noise = 0;
    // Leaves out the first frame, during which the step is still growing towards the tone's size.
    for (size_t k = 64; k < target.size(); ++k) {
      signal += target[k] * target[k];
      const double e = enc.reconstruction()[k] - target[k];
      noise += e * e;
    }
    const double snr = 10 * std::log10(signal / noise);
    EXPECT_GT(snr, wide ? 45.0 : 33.0) << "measured 49.3 and 38.1 dB";
    // Level and phase of the output tone against the filter's response.
    const double w = 2 * M_PI * f0 / rate;
    std::complex<double> fit = 0;
    // Skips two frames of 4096 output samples for the filter to settle, then keeps whole periods
    // only. One period is 2400 samples, and of the 32768 left 13 periods fit, 31200 samples. Over
    // whole periods a constant offset and the tone's mirror frequency sum to zero, so the fit
    // holds only its amplitude and phase.
    size_t from = 2 * 64 * F, to = output.size();
    const size_t span = static_cast<size_t>(std::lround(rate / f0));
    to = from + (to - from) / span * span;
    for (size_t n = from; n < to; ++n) fit += output[n] * std::polar(1.0, -w * static_cast<double>(n));
    fit *= 2.0 / static_cast<double>(to - from);
    const std::complex<double> expected =
        amplitude * 32767.0 / 524288.0 * std::polar(1.0, phase0) * response(d->lfeIirCoefficients, w);
    EXPECT_NEAR(std::abs(fit) / std::abs(expected), 1.0, wide ? 0.004 : 0.01) << wide;  // measured 0.0008, 0.0018
    EXPECT_NEAR(std::arg(fit / expected), 0.0, wide ? 0.003 : 0.01) << wide;  // measured 0.0003, 0.0012 rad
  }
}

// The interpolator against two references on a materialised zero-stuffed
// signal: an exact integer form with every product, and the same filter in
// double.
struct IntegerSection {
  __int128 X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;  // outputs in units of 2^-32
};

TEST(LbrLfe, InterpolatorMatchesPlainReferences) {
  std::mt19937 rng(27);
  const zorInt32 factors[] = {16, 24, 32, 48, 64, 96, 128};
  for (int set = 0; set < LBR_LFE_IIR_SETS; ++set) {
    const zorInt32 *c = lbrdec_lfeadpcm_LFE_IIR_Sets[set];
    for (const zorInt32 F : factors) {
      // The three states are declared outside the call loop, so they run on through all 12 calls
      // and a fault in carrying state from block to block would show.
      LBR_LfeIirSection state[3] = {};
      IntegerSection ref[3];
      double dx[3][2] = {}, dy[3][2] = {};
      double worst = 0;
      for (int call = 0; call < 12; ++call) {
        zorInt32 in[4];
        for (int k = 0; k < 4; ++k) {
          // Large steps, a run of silence, full-scale ADPCM samples.
          const int64_t top = 1395864320;  // the largest sample at F = 128
          // Calls 4 and 9 are silent, which leaves the sections running on their state alone. The
          // integer quotient is 1395, so inputs stay within 1395000000 either way and fit 32 bits.
          in[k] = call % 5 == 4 ? 0 : static_cast<zorInt32>(static_cast<int64_t>(rng() % 2000001) - 1000000) * (top / 1000000);
        }
        std::vector<zorInt32> out(4 * F);
        lbrdec_LfeAdpcm_InterpolateCore64(in, out.data(), c, state, F, 4);
        for (int n = 0; n < 4 * F; ++n) {
          __int128 x = n % F == 0 ? in[n / F] : 0;
          double xd = static_cast<double>(x);
          for (int s = 0; s < 3; ++s) {
            const zorInt32 *cs = c + 5 * s;
            IntegerSection &r = ref[s];
            // Input terms are raised by 2^32 to match the feedback history, which has 32 fraction
            // bits. With the coefficients' 2^30 the sum is in units of 2^-62. Such sums exceed 64
            // bits, hence the 128-bit type.
            const __int128 t = (cs[0] * x + cs[1] * r.X1 + cs[2] * r.X2) * (static_cast<__int128>(1) << 32) +
                               cs[3] * r.Y1 + cs[4] * r.Y2;
            const __int128 y = (t + (static_cast<__int128>(1) << 61)) >> 62;
            // Keeps the part lost by rounding y, cut to 32 fraction bits, for this section's own
            // feedback. The next section receives only the rounded y.
            const __int128 Y = y * (static_cast<__int128>(1) << 32) + ((t - y * (static_cast<__int128>(1) << 62)) >> 30);
            r.X2 = r.X1;
            r.X1 = x;
            r.Y2 = r.Y1;
            r.Y1 = Y;
            x = y;
            // Nothing is rounded between sections here, so this reference departs slightly from
            // the integer one and is held to a tolerance, not to equality.
            const double yd = (cs[0] * xd + cs[1] * dx[s][0] + cs[2] * dx[s][1] + cs[3] * dy[s][0] + cs[4] * dy[s][1]) /
                              1073741824.0;
            dx[s][1] = dx[s][0];
            dx[s][0] = xd;
            dy[s][1] = dy[s][0];
            dy[s][0] = yd;
            xd = yd;
          }
          ASSERT_EQ(out[n], static_cast<zorInt32>(x)) << set << " " << F << " " << call << " " << n;
          worst = std::max(worst, std::abs(out[n] - xd));
        }
      }
      EXPECT_LT(worst, 2.0) << set << " " << F;  // measured up to 1.2 LSB
    }
  }
}

TEST(LbrLfe, RingDownDecaysFromTheLastBlock) {
  LfeAdpcmEncoder enc(false);
  std::vector<int32_t> t(64, 100000000);
  Payload p(lfePayload(enc.encodeFrame(t)));
  auto d = lfeDecoder(48000);
  lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &p.s);
  std::vector<zorInt32> out(256);
  zorInt32 count;
  for (int sf = 0; sf < 16; ++sf) lbrdec_LfeAdpcm_DecodeSubFrame(d.get(), out.data(), &count);
  // Saved now because RingDown writes into the same buffer.
  const zorInt32 last = out[255];
  ASSERT_GT(last, 1000000);
  // A frame without an LFE chunk: the filter runs on silence.
  int64_t peak = 0;
  for (int sf = 0; sf < 32; ++sf) {
    EXPECT_EQ(lbrdec_LfeAdpcm_RingDown(d.get(), out.data(), &count), 0);
    EXPECT_EQ(count, 256);
    if (sf == 0) {
      // The first silent sample must continue from the last decoded one within 2 percent. Filter
      // state cleared at the change would give a jump instead.
      EXPECT_LT(std::abs(out[0] - last), last / 50);
    }
    // Measures the last 8 blocks only, after 24 x 256 = 6144 samples of decay.
    if (sf >= 24) {
      for (zorInt32 v : out) peak = std::max<int64_t>(peak, std::abs(v));
    }
  }
  EXPECT_LT(peak, last / 1000);
}

}  // namespace
