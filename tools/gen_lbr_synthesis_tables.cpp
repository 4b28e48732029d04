// Writes the LBR synthesis filter bank's constant tables:
//   gen_lbr_synthesis_tables > src/lbr/lbr_synthesis_tables.cpp
//
// Long window. One curve w(x) = sin(pi/2 f(x)) with f(x) = x + sum_k b_k
// sin(2 pi k x), k = 1 to 3, so that f(x) + f(1 - x) = 1 and every entry i
// and 767 - i are power complementary. Entry i is round(2^31 w((i + 1/2) /
// 768)), entry 0 pinned to 0 and entry 767 saturated to 2^31 - 1. b_1 to
// b_3 are the least-squares fit (Gauss-Newton, in LSB) to the entries the
// format fixes: 1 to 5, 383 and 384; the generator fails if any of them
// misses by more than 2 LSB. A block of K lines reads every (768/K)-th
// entry, which is not power complementary at K < 768; the miss is set by
// the slope between entries 383 and 384 and no further term lowers it (a
// search over two more terms with the fixed entries held gains nothing), so
// the three-term fit stands. The comment block of the output lists the miss
// at every K.
//
// Tonal kernel rows 1 to 15 (lbr_SynthCoefficientsMDCT): a unit cosine at
// bin + p/32 (bin 20 of a K = 128 block, time from the MDCT basis' origin
// n + 1/2 + K/2, phase offset theta_p = 5 pi/4 + p 3 pi/64) through the
// block's window (the curve above at (i + 1/2)/K) and the MDCT basis, in
// double, times 2^30 / K; tap j holds the sine part for even j and the
// cosine part for odd j, signs by j mod 4 (+, +, -, -) as the kernel's
// weights -D, C, D, -C expect. theta_p is the offset that clears the other
// part (exactly at p = 0, within 500 LSB at p = 16). This reproduces the
// format's rows 0 and 16 within 0.4 % on every tap above 1 % of the peak
// and 5 % on the smaller ones; those two rows are committed as the format
// gives them, rows 17 to 31 mirror rows 15 to 1.
//
// Envelope: 2^32 sin^2(pi (i + 1) / 64) truncated, entry 31 2^32 - 1, entry
// 63 0. Cosine: round(2^31 cos(2 pi k / 256)), entry 0 2^31 - 1.
//
// Inverse-MDCT twiddles for the mixed-radix sizes (N/4 = 24, 48, 96, 192)
// and for the 256-point transform: cos and sin of 2 pi (k + 1/8) / N in Q31,
// truncated towards zero and saturated at 2^31 - 1, stored as (cos, sin)
// pairs for k = 0 to N/4 - 1. The 256-point pairs use the single-precision
// angle step 6.283186 / N, as the run-time builder of the other
// power-of-two sizes does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFixed[7] = {1, 2, 3, 4, 5, 383, 384};
constexpr double kFixedValue[7] = {196, 907, 2491, 5294, 9665, 1515585774, 1521409140};

double curve(const double *b, int i) {
  const double x = (i + 0.5) / 768.0;
  double f = x;
  for (int k = 0; k < 3; ++k) f += b[k] * std::sin(2 * M_PI * (k + 1) * x);
  return std::sin(M_PI / 2 * f);
}

void residuals(const double *b, double *r) {
  for (int q = 0; q < 7; ++q) r[q] = curve(b, kFixed[q]) * 2147483648.0 - kFixedValue[q];
}

void fit(double *b) {
  b[0] = -1 / (2 * M_PI);
  b[1] = b[2] = 0;
  for (int it = 0; it < 100; ++it) {
    double r[7], r2[7], J[7][3];
    residuals(b, r);
    for (int j = 0; j < 3; ++j) {
      double c[3] = {b[0], b[1], b[2]};
      c[j] += 1e-8;
      residuals(c, r2);
      for (int q = 0; q < 7; ++q) J[q][j] = (r2[q] - r[q]) / 1e-8;
    }
    // Normal equations, Gauss-Jordan with partial pivoting.
    double A[3][4] = {};
    for (int q = 0; q < 7; ++q)
      for (int a = 0; a < 3; ++a) {
        A[a][3] += J[q][a] * r[q];
        for (int c = 0; c < 3; ++c) A[a][c] += J[q][a] * J[q][c];
      }
    for (int c = 0; c < 3; ++c) {
      int p = c;
      for (int row = c + 1; row < 3; ++row)
        if (std::fabs(A[row][c]) > std::fabs(A[p][c])) p = row;
      for (int k = 0; k < 4; ++k) std::swap(A[c][k], A[p][k]);
      for (int row = 0; row < 3; ++row) {
        if (row == c) continue;
        const double f = A[row][c] / A[c][c];
        for (int k = c; k < 4; ++k) A[row][k] -= f * A[c][k];
      }
    }
    for (int a = 0; a < 3; ++a) b[a] -= A[a][3] / A[a][a];
  }
}

int32_t q31Trunc(double v) {
  const double s = v * 2147483648.0;
  if (s >= 2147483647.0) return INT32_MAX;
  if (s <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(s);
}

void printTable(const char *type, const char *name, const std::vector<int32_t> &v) {
  std::printf("const %s %s[%zu] = {", type, name, v.size());
  for (size_t i = 0; i < v.size(); ++i) std::printf("%s%d,", i % 6 == 0 ? "\n    " : " ", v[i]);
  std::printf("\n};\n\n");
}

std::vector<int32_t> twiddles(int quarter, bool floatStep) {
  const int N = 4 * quarter;
  std::vector<int32_t> t;
  for (int k = 0; k < quarter; ++k) {
    double angle;
    if (floatStep) {
      const float step = 6.283186f / static_cast<float>(N);
      angle = static_cast<double>(step) * (k + 0.125);
    } else {
      angle = 2 * M_PI * (k + 0.125) / N;
    }
    t.push_back(q31Trunc(std::cos(angle)));
    t.push_back(q31Trunc(std::sin(angle)));
  }
  return t;
}

constexpr int32_t kRow0[11] = {-1582095, 5746177, 62695344, 62203019, -529523146, 529523146,
                               -62203019, -62695344, -5746177, 1582095, -401422};
constexpr int32_t kRow16[11] = {924291, 8246946, 22228422, -56670733, -292205316, 630984593,
                                -292205316, -56670733, 22228422, 8246946, 924291};

std::vector<int32_t> kernelRows(const double *b) {
  const int K = 128, N = 2 * K, bin = 20;
  std::vector<double> h(static_cast<size_t>(N));
  for (int i = 0; i < K; ++i) {
    const double x = (i + 0.5) / K;
    double f = x;
    for (int k = 0; k < 3; ++k) f += b[k] * std::sin(2 * M_PI * (k + 1) * x);
    h[static_cast<size_t>(i)] = h[static_cast<size_t>(N - 1 - i)] = std::sin(M_PI / 2 * f);
  }
  std::vector<int32_t> rows(32 * 11);
  for (int p = 1; p < 16; ++p) {
    const double w = M_PI * (bin + p / 32.0) / K;
    const double theta = 5 * M_PI / 4 + p * 3 * M_PI / 64;
    for (int j = 0; j < 11; ++j) {
      const int m = bin - 5 + j;
      double pc = 0, ps = 0;
      for (int n = 0; n < N; ++n) {
        const double t = n + 0.5 + K / 2.0;
        const double basis = h[static_cast<size_t>(n)] * std::cos(2 * M_PI / N * (n + 0.5 + N / 4.0) * (m + 0.5));
        pc += std::cos(w * t) * basis;
        ps += std::sin(w * t) * basis;
      }
      pc *= 1073741824.0 / K;
      ps *= 1073741824.0 / K;
      const double rc = std::cos(theta) * pc + std::sin(theta) * ps;
      const double rs = -std::sin(theta) * pc + std::cos(theta) * ps;
      const double v = (j % 4 == 0) ? rs : (j % 4 == 1) ? rc : (j % 4 == 2) ? -rs : -rc;
      rows[static_cast<size_t>(11 * p + j)] = static_cast<int32_t>(std::lround(v));
    }
  }
  for (int j = 0; j < 11; ++j) {
    rows[static_cast<size_t>(j)] = kRow0[j];
    rows[static_cast<size_t>(11 * 16 + j)] = kRow16[j];
  }
  for (int r = 17; r < 32; ++r)
    for (int j = 0; j < 11; ++j) rows[static_cast<size_t>(11 * r + j)] = rows[static_cast<size_t>(11 * (32 - r) + 10 - j)];
  return rows;
}

}  // namespace

int main() {
  double b[3];
  fit(b);
  std::vector<int32_t> win(768);
  for (int i = 0; i < 768; ++i) {
    const double v = std::round(curve(b, i) * 2147483648.0);
    win[static_cast<size_t>(i)] = v >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
  }
  win[0] = 0;
  win[767] = INT32_MAX;
  for (int q = 0; q < 7; ++q)
    if (std::fabs(win[static_cast<size_t>(kFixed[q])] - kFixedValue[q]) > 2) {
      std::fprintf(stderr, "gen_lbr_synthesis_tables: entry %d misses by more than 2 LSB\n", kFixed[q]);
      return 1;
    }

  std::printf("// Generated by tools/gen_lbr_synthesis_tables.cpp; do not edit.\n");
  std::printf("#include \"lbr/lbr_filterbank.h\"\n#include \"lbr/lbr_mdct.h\"\n#include \"lbr/lbr_tonal.h\"\n\nextern \"C\" {\n\n");
  std::printf("/* lbrdec_LongWin: f(x) = x + b1 sin 2 pi x + b2 sin 4 pi x + b3 sin 6 pi x,\n");
  std::printf(" * b = %.9f, %.9f, %.9f.\n", b[0], b[1], b[2]);
  std::printf(" * Largest |w[i s]^2 + w[(K - 1 - i) s]^2 - 1| at block size K (s = 768 / K):\n *");
  for (int K : {24, 32, 48, 64, 96, 128, 192, 256, 384, 768}) {
    const int s = 768 / K;
    double m = 0;
    for (int i = 0; i < K; ++i) {
      const double x = win[static_cast<size_t>(i * s)] / 2147483648.0;
      const double y = win[static_cast<size_t>((K - 1 - i) * s)] / 2147483648.0;
      m = std::max(m, std::fabs(x * x + y * y - 1));
    }
    std::printf(" %d: %.2f %%%s", K, 100 * m, K == 128 ? "\n *" : ";");
  }
  std::printf("\n */\n");
  printTable("zorInt32", "lbrdec_LongWin", win);
  const std::vector<int32_t> rows = kernelRows(b);
  std::printf("const zorInt32 lbr_SynthCoefficientsMDCT[32][11] = {\n");
  for (int r = 0; r < 32; ++r) {
    std::printf("    {");
    for (int j = 0; j < 11; ++j) std::printf("%s%d", j ? ", " : "", rows[static_cast<size_t>(11 * r + j)]);
    std::printf("},\n");
  }
  std::printf("};\n\n");
  std::vector<int32_t> env(64);
  for (int i = 0; i < 63; ++i) {
    const double v = std::floor(4294967296.0 * std::pow(std::sin(M_PI * (i + 1) / 64), 2));
    env[static_cast<size_t>(i)] = static_cast<int32_t>(static_cast<uint32_t>(std::min(v, 4294967295.0)));
  }
  env[31] = -1;
  env[63] = 0;
  std::printf("const zorUInt32 lbrdec_Envelope[64] = {");
  for (int i = 0; i < 64; ++i) std::printf("%s%uu,", i % 6 == 0 ? "\n    " : " ", static_cast<uint32_t>(env[static_cast<size_t>(i)]));
  std::printf("\n};\n\n");
  std::vector<int32_t> cosine(256);
  for (int k = 0; k < 256; ++k) {
    const double v = std::round(2147483648.0 * std::cos(2 * M_PI * k / 256));
    cosine[static_cast<size_t>(k)] = v >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
  }
  printTable("zorInt32", "lbr_Cosine", cosine);
  printTable("zorInt32", "LbrImdctCos_Sine_24", twiddles(24, false));
  printTable("zorInt32", "LbrImdctCos_Sine_48", twiddles(48, false));
  printTable("zorInt32", "LbrImdctCos_Sine_96", twiddles(96, false));
  printTable("zorInt32", "LbrImdctCos_Sine_192", twiddles(192, false));
  printTable("zorInt32", "LbrImdctCos_Sine_256", twiddles(64, true));
  std::printf("}  // extern \"C\"\n");
  return 0;
}
