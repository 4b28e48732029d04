// Writes the core's 4096 x 4 ADPCM predictor table (src/core/zor_core_predictor_table.cpp).
//
// Rows are Q13 coefficient vectors, coefficient 0 weighting the newest past
// sample. The table is 64 clusters of 64 rows: row 64c + m is member m of
// cluster c, so that an encoder can search it as a tree (nearest cluster
// centroid first, then the 64 rows of that cluster).
//
// Design, in the reflection-coefficient domain where stability is |k| < 1:
//  - cluster 0 is centred on the fixed row 0, cluster 63 on the fixed row
//    4095; row 1 is fixed too and lies in cluster 0;
//  - the other 62 centres come from a Halton sequence (bases 2, 3, 5, 7) over
//    k1 in [-0.9, 0.97], k2..k4 in [-0.75, 0.75], keeping a centre only when
//    its Q13 row is at least kMinCentreGap from every centre taken so far;
//  - members are the centre's reflection coefficients with a deterministic
//    pseudo-random offset of up to kSpread each, turned into Q13 direct-form
//    rows; a member is kept only when its Q13 row is stable, within
//    [-21806, 21657], and nearer its own centre than any other.
// A final pass checks every row against the cluster centroids, the property
// the tests check.
//
// Usage: gen_core_predictors > src/core/zor_core_predictor_table.cpp
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Row = std::array<int, 4>;
using Vec = std::array<double, 4>;

constexpr int kMin = -21806, kMax = 21657;
constexpr double kSpread = 0.035;
constexpr double kMinCentreGap = 2600.0;  // Q13 units

// Direct form p = sum a[i] x[n-1-i] from reflection coefficients (step-up).
Vec toDirect(const Vec &k) {
  Vec a{};
  for (int m = 0; m < 4; ++m) {
    Vec prev = a;
    a[m] = k[m];
    for (int i = 0; i < m; ++i) a[i] = prev[i] - k[m] * prev[m - 1 - i];
  }
  return a;
}

// Reflection coefficients of a direct-form vector (step-down); false when a
// step meets |k| >= 1.
bool toReflection(Vec a, Vec &k) {
  for (int m = 3; m >= 0; --m) {
    k[m] = a[m];
    if (std::fabs(k[m]) >= 1.0) return false;
    Vec prev = a;
    for (int i = 0; i < m; ++i) a[i] = (prev[i] + k[m] * prev[m - 1 - i]) / (1 - k[m] * k[m]);
  }
  return true;
}

Row quantise(const Vec &a) {
  Row r;
  for (int i = 0; i < 4; ++i) r[i] = static_cast<int>(std::lround(a[i] * 8192.0));
  return r;
}

Vec fromRow(const Row &r) { return {r[0] / 8192.0, r[1] / 8192.0, r[2] / 8192.0, r[3] / 8192.0}; }

bool acceptable(const Row &r) {
  Vec k;
  for (int v : r)
    if (v < kMin || v > kMax) return false;
  return toReflection(fromRow(r), k);
}

double dist(const Row &a, const Row &b) {
  double s = 0;
  for (int i = 0; i < 4; ++i) s += double(a[i] - b[i]) * double(a[i] - b[i]);
  return std::sqrt(s);
}

double halton(uint32_t i, uint32_t base) {
  double f = 1, r = 0;
  while (i > 0) {
    f /= base;
    r += f * (i % base);
    i /= base;
  }
  return r;
}

uint32_t lcg(uint32_t &s) {
  s = s * 1664525u + 1013904223u;
  return s;
}
double uniform(uint32_t &s) { return (lcg(s) >> 8) / double(1u << 24) * 2.0 - 1.0; }  // [-1, 1)

size_t nearest(const std::vector<Row> &centres, const Row &r) {
  size_t best = 0;
  for (size_t c = 1; c < centres.size(); ++c)
    if (dist(centres[c], r) < dist(centres[best], r)) best = c;
  return best;
}

}  // namespace

int main() {
  const Row row0{9928, -2618, -1093, -1263}, row1{11077, -2876, -1747, -308},
      row4095{8538, -6997, 5309, 453};
  for (const Row &r : {row0, row1, row4095})
    if (!acceptable(r)) return 1;

  std::vector<Row> centres(64);
  centres[0] = row0;
  centres[63] = row4095;
  std::vector<Row> taken{row0, row4095};
  uint32_t h = 1;
  for (int c = 1; c < 63; ++c) {
    for (;; ++h) {
      Vec k{-0.9 + 1.87 * halton(h, 2), -0.75 + 1.5 * halton(h, 3), -0.75 + 1.5 * halton(h, 5),
            -0.75 + 1.5 * halton(h, 7)};
      const Row r = quantise(toDirect(k));
      if (!acceptable(r)) continue;
      bool far = true;
      for (const Row &t : taken) far = far && dist(t, r) >= kMinCentreGap;
      if (!far) continue;
      centres[c] = r;
      taken.push_back(r);
      ++h;
      break;
    }
  }
  if (nearest(centres, row1) != 0) return 2;

  std::vector<Row> table(4096);
  uint32_t seed = 0x5EED1234u;
  for (int c = 0; c < 64; ++c) {
    Vec kc;
    if (!toReflection(fromRow(centres[c]), kc)) return 3;
    for (int m = 0; m < 64; ++m) {
      const int row = 64 * c + m;
      if (row == 0 || row == 4095) {
        table[row] = centres[c];
        continue;
      }
      if (row == 1) {
        table[row] = row1;
        continue;
      }
      for (;;) {
        Vec k = kc;
        for (double &x : k) x = std::fmax(-0.98, std::fmin(0.98, x + kSpread * uniform(seed)));
        const Row r = quantise(toDirect(k));
        if (acceptable(r) && nearest(centres, r) == static_cast<size_t>(c)) {
          table[row] = r;
          break;
        }
      }
    }
  }

  // The property the tests check: each row is nearest its own cluster's centroid.
  std::vector<Row> centroid(64);
  for (int c = 0; c < 64; ++c)
    for (int i = 0; i < 4; ++i) {
      long s = 0;
      for (int m = 0; m < 64; ++m) s += table[64 * c + m][i];
      centroid[c][i] = static_cast<int>(std::lround(s / 64.0));
    }
  for (int row = 0; row < 4096; ++row)
    if (nearest(centroid, table[row]) != static_cast<size_t>(row / 64)) {
      std::fprintf(stderr, "row %d is nearer another cluster\n", row);
      return 4;
    }

  std::printf("// Generated by tools/gen_core_predictors.cpp; do not edit.\n");
  std::printf("#include \"core/zor_core_tables.h\"\n\n");
  std::printf("extern \"C\" const zorInt16 linearPredictiveCodingTables[4096][4] = {\n");
  for (int row = 0; row < 4096; ++row)
    std::printf("    {%d, %d, %d, %d},\n", table[row][0], table[row][1], table[row][2], table[row][3]);
  std::printf("};\n");
  return 0;
}
