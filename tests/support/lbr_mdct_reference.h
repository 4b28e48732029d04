// Test support: the MDCT pair in double precision, from the definition
//   X[k] = sum_m x[m] cos(2 pi / N (m + 1/2 + N/4)(k + 1/2)),  k < N/2
//   y[m] = sum_k X[k] cos(2 pi / N (m + 1/2 + N/4)(k + 1/2)),  m < N
// each times the gain given. With a power-complementary window on both
// sides and gains whose product is 2 / (N / 2) = 4 / N, windowed overlap-add
// of successive inverse blocks gives the input back.
#pragma once

#include <vector>

namespace zortest::lbr {

std::vector<double> mdctReference(const std::vector<double> &x, double gain);
std::vector<double> imdctReference(const std::vector<double> &X, double gain);
// The inverse's gain for N outputs at up-sampling factor f: 1/2 min(1, 8 / sqrt(N / f)).
double imdctGain(int N, double factor);

}  // namespace zortest::lbr
