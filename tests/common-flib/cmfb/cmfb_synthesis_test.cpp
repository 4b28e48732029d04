// Synthesis: bit-exactness against a ring-free integer form, reconstruction
// quality of analysis followed by synthesis, the ring and its guard, limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "cmfb_support.h"
#include "support/output_capture.h"

using cmfbtest::Bank;

namespace {

// Clamps to the signed 24-bit sample range, both limits included; the argument is 64-bit so that a
// sum or difference is clamped at its true value.
int32_t clip24(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -8388608, 8388607)); }
int32_t sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Divides by 2^s and rounds halves upwards: rnd(3, 1) is 2 and rnd(-3, 1) is -1. The count s must
// be at least 1, since s = 0 would shift by -1, and v needs headroom for the added half.
int64_t rnd(int64_t v, int s) { return (v + (int64_t{1} << (s - 1))) >> s; }

/* The synthesis written without the ring: the D and S values of the last 16
 * blocks, weighted by one period of the window table. */
class RingFreeSynthesis {
 public:
  // Both histories start as 16 blocks of zeros, bands / 2 values each, so the first blocks see
  // silence behind them. The window is kept by pointer and must outlive the object.
  RingFreeSynthesis(int bands, const zorInt32 *window, bool lossless, int q, int big_q)
      : n_(bands), w_(window), lossless_(lossless), q_(q), bigq_(big_q),
        d_(16, std::vector<int32_t>(bands / 2, 0)), s_(16, std::vector<int32_t>(bands / 2, 0)) {}

  // Reads 32 band values for either size and writes n_ samples. Each call ages the history by one
  // block, so calls must follow the order of the blocks in time.
  void block(const int32_t *bands_in, int32_t *out) {
    int32_t x[64] = {}, t[64];
    // The lossy path scales by 2^4, the input scaling for input_q 0. Shifting as unsigned makes
    // full-scale inputs wrap instead of overflowing a signed type. With 64 bands, x[32] to x[63]
    // stay zero.
    for (int k = 0; k < 32; ++k) x[k] = lossless_ ? bands_in[k] : static_cast<int32_t>(static_cast<uint32_t>(bands_in[k]) << 4);
    if (n_ == 64)
      zor_flib_cmfb_i32_fastdct_64_lossless(x, t);
    else if (lossless_)
      zor_flib_cmfb_i32_fastdct_32_lossless(x, t);
    else
      zor_flib_cmfb_i32_fastdct_32(x, t);
    std::vector<int32_t> d(n_ / 2), s(n_ / 2);
    for (int n = 0; n < n_ / 2; ++n) {
      // The transform output is folded about its middle: the difference feeds D, the sum feeds S.
      // Both are formed in 64 bits because two 32-bit values can need 33; the lossless form then
      // clips to 24 bits, while the lossy form keeps the low 32 bits.
      const int64_t dv = static_cast<int64_t>(t[n]) - t[n_ - 1 - n], sv = static_cast<int64_t>(t[n]) + t[n_ - 1 - n];
      d[n] = lossless_ ? clip24(dv) : static_cast<int32_t>(static_cast<uint32_t>(dv));
      s[n] = lossless_ ? clip24(sv) : static_cast<int32_t>(static_cast<uint32_t>(sv));
    }
    // D enters its history before the window sums and S only after them. The even indices below
    // therefore reach D values 0, 2, ..., 14 blocks old and S values 1, 3, ..., 15 blocks old.
    d_.push_front(d);
    d_.pop_back();
    for (int n = 0; n < n_ / 2; ++n) {
      int64_t z = 0, zp = 0, a = 0, ap = 0;
      for (int m = 0; m < 8; ++m) {
        // Each step of m covers 2 * n_ window words: the first n_ weight D, the next n_ weight S.
        // Within a pair, the even word serves out[n] and the odd word its mirror out[n_ - 1 - n].
        // For 32 bands, m = 1 and n = 3, D uses words 70 and 71, S words 102 and 103.
        z += static_cast<int64_t>(w_[2 * n_ * m + n_ + 2 * n]) * s_[2 * m][n];  // s_[0] is one block back
        zp += static_cast<int64_t>(w_[2 * n_ * m + n_ + 2 * n + 1]) * s_[2 * m][n];
        a += static_cast<int64_t>(w_[2 * n_ * m + 2 * n]) * d_[2 * m][n];
        ap += static_cast<int64_t>(w_[2 * n_ * m + 2 * n + 1]) * d_[2 * m][n];
      }
      // The S sums are rounded and saturated to 32 bits before D is added, because the bank
      // carries them between blocks as 32-bit partial sums. Adding z and a directly would lose
      // that rounding step and differ in the last bits.
      const int64_t zn = sat32(rnd(z, q_)), zpn = sat32(rnd(zp, q_));
      // The partial sum returns to the scale of a by a multiplication, which is well defined for
      // negative values too. The lossy form then drops 32 bits (q is 28), the lossless forms drop
      // q bits again. Saturation to 32 bits comes before the 24-bit clip.
      out[n] = clip24(sat32(rnd(zn * (int64_t{1} << q_) + a, bigq_)));
      out[n_ - 1 - n] = clip24(sat32(rnd(zpn * (int64_t{1} << q_) + ap, bigq_)));
    }
    s_.push_front(s);
    s_.pop_back();
  }

 private:
  int n_;
  const zorInt32 *w_;
  bool lossless_;
  int q_, bigq_;
  std::deque<std::vector<int32_t>> d_, s_;
};

enum class Form { kLossy, kLossless32, kLossless64 };

// The window must be the table that recon selects inside the library, as the reference gets it by
// pointer: 1 goes with the non-perfect tables, 0 with the perfect ones.
struct ExactCase {
  const char *name;
  Form form;
  int recon;
  const zorInt32 *window;
  double amplitude;
};

// Gives the three entry points one signature. The lossy call always uses input_q 0, which the
// reference's fixed shift by 4 relies on, and the 64-band call has no recon argument, so that
// value is dropped.
int run(Form form, zor_flib_cmfb_i32_t *bank, const zorInt32 *in, int stride, zorInt32 *out, int count, int recon) {
  switch (form) {
    case Form::kLossy:
      return zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank, in, stride, out, count, recon, 0);
    case Form::kLossless32:
      return zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(bank, in, stride, out, count, recon);
    case Form::kLossless64:
      return zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(bank, in, stride, out, count);
  }
  return -1;
}

/* The band-major layout the core decoder hands over: 32 bands x 8 samples. */
std::vector<zorInt32> subSubFrame(const std::vector<zorInt32> &block_major, int ssf) {
  // Transposes eight blocks so that each band's samples lie together, which callers pass on as
  // stride 8. For ssf 1, band 2 and sample 3, word (8 + 3) * 32 + 2 = 354 moves to word 19. The
  // source needs at least (ssf + 1) * 256 values.
  std::vector<zorInt32> v(256);
  for (int k = 0; k < 32; ++k)
    for (int j = 0; j < 8; ++j) v[8 * k + j] = block_major[(ssf * 8 + j) * 32 + k];
  return v;
}

}  // namespace

// The bank and the reference get the same blocks from a zero state and are compared after every
// eight blocks. Both carry their history along, so an early mismatch would also spoil later
// output; the ASSERT stops at the first one.
TEST(CmfbSynthesis, MatchesTheRingFreeFormBitForBit) {
  const ExactCase cases[] = {
      {"lossy non-perfect", Form::kLossy, 1, zor_flib_cmfb_i32_coeff_32_nperfect_asm, 3e6},
      {"lossy perfect", Form::kLossy, 0, zor_flib_cmfb_i32_coeff_32_perfect_asm, 3e6},
      {"lossy full-scale (clips)", Form::kLossy, 1, zor_flib_cmfb_i32_coeff_32_nperfect_asm, 2e9},
      {"lossy near full-scale", Form::kLossy, 1, zor_flib_cmfb_i32_coeff_32_nperfect_asm, 1e8},
      {"lossy perfect full-scale", Form::kLossy, 0, zor_flib_cmfb_i32_coeff_32_perfect_asm, 2e9},
      {"lossless 32 non-perfect", Form::kLossless32, 1, zor_flib_cmfb_i32_coeff_32_nperfect_lossless, 1e5},
      {"lossless 32 perfect", Form::kLossless32, 0, zor_flib_cmfb_i32_coeff_32_perfect_lossless, 1e5},
      {"lossless 32 pre-scaled", Form::kLossless32, 1, zor_flib_cmfb_i32_coeff_32_nperfect_lossless, 8e5},
      {"lossless 32 full-scale", Form::kLossless32, 1, zor_flib_cmfb_i32_coeff_32_nperfect_lossless, 2e9},
      {"lossless 64", Form::kLossless64, 1, zor_flib_cmfb_i32_coeff_64_nperfect_lossless, 1e5},
      {"lossless 64 pre-scaled", Form::kLossless64, 1, zor_flib_cmfb_i32_coeff_64_nperfect_lossless, 8e5},
  };
  for (const bool vector : {true, false}) {
    zor::cmfb::allowVectorKernels(vector);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (vector ? ", vector kernels" : ", plain kernels"));
      const int n = c.form == Form::kLossless64 ? 64 : 32;
      const bool lossless = c.form != Form::kLossy;
      // The two shifts are the fixed-point formats of the form: 28 and 32 for lossy, 21 and 21 for
      // lossless 32, 20 and 20 for lossless 64.
      RingFreeSynthesis ref(n, c.window, lossless, c.form == Form::kLossy ? 28 : (n == 64 ? 20 : 21),
                            c.form == Form::kLossy ? 32 : (n == 64 ? 20 : 21));
      Bank bank(64);
      // That makes 320 blocks, and a ring holds 16, so the position wraps 20 times.
      const int ssfs = 40;  // more than one trip round the ring
      auto bands = cmfbtest::noise(static_cast<size_t>(ssfs * 256), c.amplitude, 5);
      for (int ssf = 0; ssf < ssfs; ++ssf) {
        auto in = subSubFrame(bands, ssf);
        std::vector<zorInt32> out(8 * n), expect(8 * n);
        ASSERT_EQ(run(c.form, bank.get(), in.data(), 8, out.data(), 8 * n, c.recon), 0);
        for (int j = 0; j < 8; ++j) ref.block(&bands[(ssf * 8 + j) * 32], expect.data() + n * j);
        ASSERT_EQ(out, expect) << "sub-sub-frame " << ssf;
      }
    }
  }
  // The kernel switch belongs to no bank and outlasts the test, so it is turned back on for the
  // tests that follow.
  zor::cmfb::allowVectorKernels(true);
}

/* The vector kernels take eight blocks at a time; calls of other lengths and
 * the block-major layout (negative stride) must give the plain kernels' bits. */
TEST(CmfbSynthesis, VectorKernelsMatchThePlainOnesForAnyLengthAndLayout) {
  struct LayoutCase {
    const char *name;
    int blocks;  // per call
    bool block_major;
  };
  const LayoutCase cases[] = {
      {"one block", 1, false}, {"three blocks", 3, false}, {"eleven blocks", 11, false},
      {"sixteen blocks", 16, false}, {"block-major, eight", 8, true}, {"block-major, five", 5, true},
  };
  // Each bank keeps its own history over twelve calls, so lengths such as three or eleven blocks
  // also start later calls at ring positions that are not multiples of eight blocks. Every fourth
  // call is near full scale to reach the saturating paths.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bank vec(32), plain(32);
    for (int call = 0; call < 12; ++call) {
      const int count = 32 * c.blocks;
      auto in = cmfbtest::noise(static_cast<size_t>(count), call % 4 == 3 ? 2e9 : 3e6, 20 + call);
      // A positive stride is the distance between bands, here the number of blocks in the call;
      // -32 says that whole 32-band blocks follow one another.
      const int stride = c.block_major ? -32 : c.blocks;
      std::vector<zorInt32> got(count), expect(count);
      zor::cmfb::allowVectorKernels(true);
      ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(vec.get(), in.data(), stride, got.data(), count, 1, 0), 0);
      zor::cmfb::allowVectorKernels(false);
      ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(plain.get(), in.data(), stride, expect.data(), count, 1, 0),
                0);
      ASSERT_EQ(got, expect) << "call " << call;
    }
  }
  zor::cmfb::allowVectorKernels(true);
}

// The analysis runs in one call and writes block-major bands (stride -32); subSubFrame then
// reorders them for synthesis calls of eight blocks. The synthesis bank must persist across those
// calls, as each output depends on the 15 blocks before it.
TEST(CmfbSynthesis, NonPerfectAnalysisThenSynthesisReconstructs) {
  // The library's analysis and synthesis, both in fixed point.
  const size_t count = 32 * 8 * 200;
  const size_t delay = 480;  // the bank's delay in samples (analysis and synthesis)
  struct Signal {
    const char *name;
    std::vector<zorInt32> x;
  } signals[] = {{"noise", cmfbtest::noise(count, 4194304, 9)}, {"tones", cmfbtest::tones(count, 4194304)}};
  for (auto &s : signals) {
    SCOPED_TRACE(s.name);
    Bank analysis(32), synthesis(32);
    std::vector<zorInt32> bands(count), y(count);
    ASSERT_EQ(zor_flib_cmfb_i32_t_analysis_32band_i32i32(analysis.get(), s.x.data(), bands.data(), -32,
                                                         static_cast<int>(count), 1, 0), 0);
    for (size_t ssf = 0; ssf < count / 256; ++ssf) {
      auto in = subSubFrame(bands, static_cast<int>(ssf));
      ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(synthesis.get(), in.data(), 8, y.data() + 256 * ssf, 256,
                                                            k_zor_flib_cmfb_nonperfect, 0), 0);
    }
    // Skipping 2048 samples at the start leaves out the fill-up of both histories, and stopping
    // 2048 early keeps y[n + 480] inside the buffer. With no reference given, the error is
    // relative to the signal's own power.
    const double err = cmfbtest::errorDb(s.x, y, delay, 2048, count - 2048);
    std::printf("non-perfect reconstruction, %s: %.1f dB\n", s.name, err);
    EXPECT_LT(err, -55.0);
  }
}

TEST(CmfbSynthesis, PerfectWindowReconstructsWithItsMatchingAnalysis) {
  // The perfect window's matching analysis, in double precision: the analysis
  // table relates to the non-perfect synthesis table as word l to half the
  // synthesis word of tap 511 - l; the same relation gives the analysis
  // window of the perfect prototype.
  std::vector<int> word_of_tap(512);
  // synthesisTap maps each word to a different tap, so this inverts it and every tap gets its
  // word.
  for (int i = 0; i < 512; ++i) word_of_tap[cmfbtest::synthesisTap(32, i)] = i;
  std::vector<double> w(512);
  for (int l = 0; l < 512; ++l) {
    const int i = word_of_tap[511 - l];
    // The ratio of the two non-perfect tables supplies the sign for each tap, and the check
    // confirms its magnitude of one half. Only the sign is reused below; the magnitude comes from
    // the perfect table.
    const double ratio = static_cast<double>(zor_flib_cmfb_i32_coeff_analysis_32_arm[l]) /
                         zor_flib_cmfb_i32_coeff_32_nperfect_asm[i];
    if (l >= 4 && i >= 5) {  // fixed words
      ASSERT_NEAR(std::fabs(ratio), 0.5, 1e-3) << l;
    }
    w[l] = (ratio > 0 ? 0.5 : -0.5) * zor_flib_cmfb_i32_coeff_32_perfect_asm[i];
  }
  const size_t count = 32 * 8 * 200, delay = 480;
  struct Signal {
    const char *name;
    std::vector<zorInt32> x;
  } signals[] = {{"noise", cmfbtest::noise(count, 4194304, 19)}, {"tones", cmfbtest::tones(count, 4194304)}};
  for (auto &s : signals) {
    SCOPED_TRACE(s.name);
    std::vector<zorInt32> bands(count, 0), y(count);
    std::vector<double> h(512, 0.0);
    // h holds the last 512 inputs, oldest first. Each block moves them down by 32 and puts the new
    // samples at 480 to 511.
    for (size_t b = 0; b < count / 32; ++b) {
      std::copy(h.begin() + 32, h.end(), h.begin());
      for (int i = 0; i < 32; ++i) h[480 + i] = s.x[32 * b + i];
      double u[64], f[32];
      for (int i = 0; i < 64; ++i) {
        u[i] = 0;
        for (int j = 0; j < 8; ++j) u[i] += 16 * h[64 * j + i] * w[64 * j + i] / 4294967296.0;
      }
      // Folds the 64 window sums into 32 values for the cosine sum below, a 32-point DCT-IV. The
      // division by 16 cancels the factor 16 in u.
      for (int m = 0; m < 32; ++m) f[m] = (u[m] - u[31 - m] - u[32 + m] - u[63 - m]) / 16;
      for (int k = 0; k < 32; ++k) {
        double acc = 0;
        for (int m = 0; m < 32; ++m) acc += f[m] * std::cos(M_PI * (2 * m + 1) * (2 * k + 1) / 128.0);
        bands[32 * b + k] = static_cast<zorInt32>(std::lround(acc / 4));
      }
    }
    Bank synthesis(32);
    for (size_t ssf = 0; ssf < count / 256; ++ssf) {
      auto in = subSubFrame(bands, static_cast<int>(ssf));
      ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(synthesis.get(), in.data(), 8, y.data() + 256 * ssf, 256,
                                                            k_zor_flib_cmfb_perfect, 0), 0);
    }
    // The error is measured against a fixed full-scale power, 2^45, and not the signal's own, so
    // the limit is an absolute noise floor. The signals themselves peak near half of full scale.
    const double full_scale = 8388608.0 * 8388608.0 / 2;  // power of a full-scale sine
    const double err = cmfbtest::errorDb(s.x, y, delay, 2048, count - 2048, full_scale);
    std::printf("perfect reconstruction, %s: %.1f dB re full scale\n", s.name, err);
    EXPECT_LT(err, -90.0);
  }
}

// One non-zero band is enough to fill all 32 words of a ring block, so the non-zero words show
// where each call wrote. The first write must go to 480..511 and the next to 448..479; after 16
// calls the index has passed 0 and is back at 480.
TEST(CmfbSynthesis, RingIndexMovesDownOneBlockAndWraps) {
  Bank bank(32);
  bank->ring_index = 480;
  std::vector<zorInt32> in(32, 0), out(32);
  in[3] = 100000;
  ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in.data(), -32, out.data(), 32, 1, 0), 0);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(bank->p_xin[i] != 0, i >= 480) << i;
  EXPECT_EQ(bank->ring_index, 448u);
  ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in.data(), -32, out.data(), 32, 1, 0), 0);
  for (int i = 448; i < 480; ++i) ASSERT_NE(bank->p_xin[i], 0) << i;
  for (int b = 0; b < 14; ++b)
    ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in.data(), -32, out.data(), 32, 1, 0), 0);
  EXPECT_EQ(bank->ring_index, 480u);
}

TEST(CmfbSynthesis, ABandCountChangeRestartsTheRingInsideIt) {
  // A 64-band run leaves a ring position outside the 32-band ring; the next
  // 32-band run must start from a clean ring, giving a fresh bank's output.
  auto bands = cmfbtest::noise(256 * 3, 5e4, 21);
  // Both banks are sized for 64 bands, so they differ only in the history that the 64-band run
  // leaves in one of them.
  Bank mixed(64), fresh(64);
  std::vector<zorInt32> out64(512), a(256), b(256);
  ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(mixed.get(), bands.data(), 8, out64.data(), 512), 0);
  // Without this the test would prove nothing: the index has to lie beyond the 16 * 32 = 512 words
  // of the 32-band ring before the switch.
  ASSERT_GE(mixed->ring_index, 512u);
  ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(mixed.get(), bands.data() + 256, 8, a.data(), 256, 1), 0);
  ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(fresh.get(), bands.data() + 256, 8, b.data(), 256, 1), 0);
  EXPECT_LT(mixed->ring_index, 512u);
  EXPECT_EQ(a, b);
}

TEST(CmfbSynthesis, LargeInputsClipAt24BitsWithoutWrapping) {
  Bank bank(32);
  std::vector<zorInt32> in(256), out(256);
  // The range checks alone would also pass on silence, so the test demands that both limits are
  // actually reached.
  bool hit_max = false, hit_min = false;
  for (int ssf = 0; ssf < 8; ++ssf) {
    for (int i = 0; i < 256; ++i) in[i] = (i % 8 < 4 ? 1 : -1) * (1 << 27) * ((ssf & 1) ? -1 : 1);
    ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in.data(), 8, out.data(), 256, 1, 0), 0);
    for (zorInt32 v : out) {
      ASSERT_LE(v, 8388607);
      ASSERT_GE(v, -8388608);
      hit_max |= v == 8388607;
      hit_min |= v == -8388608;
    }
  }
  EXPECT_TRUE(hit_max);
  EXPECT_TRUE(hit_min);
}

// A null text means that no message is looked for, as in the accepted cases.
struct SynthArgCase {
  const char *name;
  Form form;
  int stride, count, recon, expected;
  const char *text;
};

TEST(CmfbSynthesis, ArgumentRules) {
  const SynthArgCase cases[] = {
      {"stride 0", Form::kLossy, 0, 32, 1, -10006, "( stride_in > 0 ) ? ( stride_in >= sample_count / ZOR_32BANDS )"},
      {"block-major", Form::kLossy, -32, 32, 1, 0, nullptr},
      {"recon 2 lossy", Form::kLossy, 8, 256, 2, -10006, "recon_type == k_zor_flib_cmfb_nonperfect"},
      {"recon 2 lossless", Form::kLossless32, 8, 256, 2, -10006, "recon_type == k_zor_flib_cmfb_nonperfect"},
      {"48 samples", Form::kLossless32, 8, 48, 1, -10006, "sample_count should be multiple of 32"},
      {"64-band 32 samples", Form::kLossless64, 8, 32, 0, -10006, "sample_count should be multiple of 64"},
      {"64-band stride", Form::kLossless64, 7, 512, 0, -10006, "( stride_in > 0 ) ? ( stride_in >= sample_count / ZOR_64BANDS )"},
      {"64-band ignores recon", Form::kLossless64, 8, 512, 2, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps the message of one case from satisfying the search of the
    // next.
    zortest::OutputCapture out;
    Bank bank(64);
    std::vector<zorInt32> in(2048, 0), o(1024);
    EXPECT_EQ(run(c.form, bank.get(), in.data(), c.stride, o.data(), c.count, c.recon), c.expected);
    if (c.text) {
      EXPECT_NE(out.text().find(c.text), std::string::npos) << out.text();
    }
  }
  zortest::OutputCapture out;
  Bank small(32);
  std::vector<zorInt32> in(256, 0), o(512);
  // A bank too small for 64 bands has its own code, -10012, while a null bank counts as a bad
  // argument.
  EXPECT_EQ(zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(small.get(), in.data(), 8, o.data(), 512), -10012);
  EXPECT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(nullptr, in.data(), 8, o.data(), 256, 1, 0), -10006);
}

#if ZOR_CMFB_X86_KERNELS
/* The carried partial sums saturate from their high words in the vector
 * windowing: check the lanes exactly at, one below and one above each limit
 * against the plain 64-bit reading. */
TEST(CmfbSynthesis, VectorCarrySaturationAtItsExactEdges) {
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  std::vector<int64_t> acc;
  // The lowest sum that rounds to a value r is r * 2^28 - 2^27. Offset -1 thus falls to r - 1,
  // offsets 0 to 2^28 - 1 give r, and 2^28 gives r + 1. For r = INT32_MAX + 1, offset -1 still
  // yields INT32_MAX unsaturated, while offset 0 has to saturate.
  for (const int64_t limit : {int64_t{INT32_MAX}, int64_t{INT32_MIN}})
    for (const int64_t step : {-1, 0, 1})
      for (const int64_t d : {int64_t{-1}, int64_t{0}, int64_t{1}, (int64_t{1} << 28) - 1, int64_t{1} << 28})
        acc.push_back((limit + step) * (int64_t{1} << 28) - (int64_t{1} << 27) + d);
  for (const int64_t v : {int64_t{0}, int64_t{1} << 62, -(int64_t{1} << 62), int64_t{123456789} << 20})
    acc.push_back(v);
  while (acc.size() % 4) acc.push_back(0);
  // The kernel takes four sums per call, hence the padding with zeros: 30 edge values and 4 others
  // are filled up to 36.
  for (size_t i = 0; i < acc.size(); i += 4) {
    int32_t got[4];
    zor::cmfb::carry28Lanes4Avx2(acc.data() + i, got);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(got[l], sat32(rnd(acc[i + l], 28))) << acc[i + l];
  }
}
#endif

/* Ring words and carried sums at the 32-bit extremes drive every saturation
 * of the windowing: the vector and plain kernels give the same outputs and
 * leave the same carried sums. */
TEST(CmfbSynthesis, VectorAndPlainAgreeOnExtremeRingValues) {
  const int32_t extremes[] = {INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, 1 << 30, -(1 << 30)};
  std::mt19937 rng(11);
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    Bank vec(32), plain(32);
    for (int i = 0; i < 16 * 32; ++i) {
      const int32_t v = extremes[rng() % 6];
      // Every third trial negates the odd words to vary the sign patterns. INT32_MIN is left as it
      // is, since its negation does not fit in 32 bits.
      vec->p_xin[i] = plain->p_xin[i] = (trial % 3 == 0 && i % 2 && v != INT32_MIN) ? -v : v;
    }
    for (int i = 0; i < 32; ++i) vec->p_zout[i] = plain->p_zout[i] = extremes[rng() % 6];
    // The index has to be a multiple of 32; 24 trials cover all 16 positions.
    vec->ring_index = plain->ring_index = 32 * static_cast<zorUInt32>(trial % 16);
    // Marking the ring as a 32-band one matters because a change of band count restarts it, which
    // would discard the values planted above.
    vec->ring_bands = plain->ring_bands = 32;
    auto in = cmfbtest::noise(256, trial % 2 ? 2e9 : 0, 40 + trial);
    std::vector<zorInt32> got(256), expect(256);
    zor::cmfb::allowVectorKernels(true);
    ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(vec.get(), in.data(), 8, got.data(), 256, 1, 0), 0);
    zor::cmfb::allowVectorKernels(false);
    ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(plain.get(), in.data(), 8, expect.data(), 256, 1, 0), 0);
    zor::cmfb::allowVectorKernels(true);
    ASSERT_EQ(got, expect);
    // The sums left by the last block do not show in this call's output, only in the next call's,
    // so they are compared directly.
    ASSERT_TRUE(std::equal(vec->p_zout, vec->p_zout + 32, plain->p_zout));
  }
}
