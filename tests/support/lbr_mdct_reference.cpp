#include "support/lbr_mdct_reference.h"

#include <algorithm>
#include <cmath>

namespace zortest::lbr {

namespace {
double basis(size_t N, size_t m, size_t k) {
  // The phase reduced modulo 2N in exact integer steps of pi / (2N) x ...:
  // (2m + 1 + N/2)(2k + 1) quarter-steps of pi / N.
  const unsigned long long p = (2 * m + 1 + N / 2) * (2 * k + 1) % (4 * N);
  return std::cos(M_PI * static_cast<double>(p) / (2.0 * static_cast<double>(N)));
}
}  // namespace

std::vector<double> mdctReference(const std::vector<double> &x, double gain) {
  const size_t N = x.size();
  std::vector<double> X(N / 2, 0.0);
  for (size_t k = 0; k < N / 2; ++k) {
    double acc = 0;
    for (size_t m = 0; m < N; ++m) acc += x[m] * basis(N, m, k);
    X[k] = gain * acc;
  }
  return X;
}

std::vector<double> imdctReference(const std::vector<double> &X, double gain) {
  const size_t N = 2 * X.size();
  std::vector<double> y(N, 0.0);
  for (size_t m = 0; m < N; ++m) {
    double acc = 0;
    for (size_t k = 0; k < N / 2; ++k) acc += X[k] * basis(N, m, k);
    y[m] = gain * acc;
  }
  return y;
}

double imdctGain(int N, double factor) { return 0.5 * std::min(1.0, 8.0 / std::sqrt(N / factor)); }

}  // namespace zortest::lbr
