// The encoder's fast kernels against plain references: the LPC quotient
// against a wide integer division; the LPC (whose autocorrelation has a
// vector form), the residual energy of a predictor and the LFE's three
// second-order sections with and without the vector kernels, on random and
// extreme inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "transencoder/transenc1m5_internal.h"

namespace {

using namespace zortransenc;

// trunc(n x 2^23 / d) clamped to +-(2^23 - 1), in 128 bits.
zorInt32 referenceDiv(zorInt64 n, zorInt64 d) {
  if (n == 0 || d == 0) return 0;
  const __int128 q = (static_cast<__int128>(n) * (1 << 23)) / d;
  return q > 8388607 ? 8388607 : (q < -8388607 ? -8388607 : static_cast<zorInt32>(q));
}

TEST(TransEncKernels, LpcQuotientIsTheTruncatedDivision) {
  std::mt19937_64 rng(5);
  std::vector<std::pair<zorInt64, zorInt64>> cases;
  // Exact multiples and their neighbours, where truncation turns.
  for (const zorInt64 d : {1LL, 3LL, 7LL, 536870911LL, (1LL << 38) - 1, 1LL << 38, (1LL << 40) + 3})
    for (const zorInt64 q : {1LL, 2LL, 8388607LL, 8388608LL, 12345LL})
      for (const zorInt64 e : {-1LL, 0LL, 1LL}) {
        const __int128 target = static_cast<__int128>(q) * d + e;  // numerator x 2^23
        const zorInt64 n = static_cast<zorInt64>(target >> 23);
        for (const zorInt64 v : {n - 1, n, n + 1}) {
          cases.push_back({v, d});
          cases.push_back({-v, d});
        }
      }
  for (const zorInt64 n : std::initializer_list<zorInt64>{(1LL << 39) - 1, -(1LL << 39) + 1, 1LL << 39, -(1LL << 39), INT64_MAX, INT64_MIN + 1})
    for (const zorInt64 d : std::initializer_list<zorInt64>{1LL, 1000LL, (1LL << 29) - 1, -5LL, INT64_MAX}) cases.push_back({n, d});
  for (int i = 0; i < 200000; ++i) {
    const int nb = static_cast<int>(rng() % 40), db = 1 + static_cast<int>(rng() % 39);
    const zorInt64 n = static_cast<zorInt64>(rng() >> (63 - nb)) * (rng() & 1 ? 1 : -1);
    const zorInt64 d = static_cast<zorInt64>(rng() >> (64 - db)) | 1;
    cases.push_back({n, d});
  }
  for (const auto &[n, d] : cases) ASSERT_EQ(lpc_div(n, d), referenceDiv(n, d)) << n << " / " << d;
}

TEST(TransEncKernels, LpcIsTheSameWithAndWithoutVectorKernels) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20000; ++trial) {
    zorInt32 w[20];
    const int kind = trial % 4;
    for (auto &v : w) {
      const zorInt32 r = static_cast<zorInt32>(rng());
      switch (kind) {
        case 0: v = r >> (4 + rng() % 24); break;                                   // random levels
        case 1: v = rng() & 1 ? (1 << 28) - 1 : -((1 << 28) - 1); break;            // the edge of the narrow sums
        case 2: v = r % 3 == 0 ? INT32_MIN : (r % 3 == 1 ? INT32_MAX : 0); break;   // the wide sums
        default: v = r % 5 == 0 ? 8388607 : (r % 5 == 1 ? -8388608 : r % 64); break;
      }
    }
    zorInt32 vector[4], plain[4];
    zorTranscode_lpc(w, vector);
    zor::cmfb::allowVectorKernels(false);
    zorTranscode_lpc(w, plain);
    zor::cmfb::allowVectorKernels(true);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(vector[i], plain[i]) << trial << " coefficient " << i;
  }
}

TEST(TransEncKernels, PredictionResidualIsTheSameWithAndWithoutVectorKernels) {
  std::mt19937 rng(23);
  const zorInt16 edges[] = {-32768, -32767, -1, 0, 1, 32767};
  // Window sizes on both sides of the vector form's limit (2^27).
  const zorInt32 ranges[] = {1 << 10, 1 << 23, (1 << 27) - 1, 1 << 27, (1 << 27) + 1, INT32_MAX};
  for (int trial = 0; trial < 30000; ++trial) {
    const zorInt32 range = ranges[trial % 6];
    zorInt32 w[20];
    for (auto &v : w) {
      const int pick = static_cast<int>(rng() % 8);
      if (pick == 0) v = range;
      else if (pick == 1) v = -range;
      else v = static_cast<zorInt32>(static_cast<zorInt64>(rng()) % (2 * static_cast<zorInt64>(range) + 1) - range);
    }
    zorInt16 c[4];
    for (auto &k : c) k = trial % 3 == 0 ? edges[rng() % 6] : static_cast<zorInt16>(rng());
    const zorUInt64 vector = zorTranscode_ForwardADPCMLossy(w, c);
    zor::cmfb::allowVectorKernels(false);
    const zorUInt64 plain = zorTranscode_ForwardADPCMLossy(w, c);
    zor::cmfb::allowVectorKernels(true);
    ASSERT_EQ(vector, plain) << trial;
  }
}

TEST(TransEncKernels, LfeSectionsAreTheSameWithAndWithoutVectorKernels) {
  // Three frames on, from random states of every size: samples and carried
  // state equal after each.
  std::mt19937 rng(31);
  auto vector = std::make_unique<TransEncWork>();
  auto plain = std::make_unique<TransEncWork>();
  TransEncSetup setup{};
  std::vector<zorInt32> in(512);
  for (int trial = 0; trial < 60; ++trial) {
    for (auto &v : vector->lfeState) {
      const zorUInt32 r = rng();
      v = trial % 3 == 0 ? (r & 1 ? INT32_MAX : INT32_MIN) : static_cast<zorInt32>(r) >> (trial % 3 == 1 ? 0 : 12);
    }
    std::memcpy(plain->lfeState, vector->lfeState, sizeof(plain->lfeState));
    for (int frame = 0; frame < 3; ++frame) {
      for (size_t i = 0; i < in.size(); ++i) {
        const zorUInt32 r = rng();
        switch ((trial + frame) % 4) {
          case 0: in[i] = static_cast<zorInt32>(r) >> 8; break;                   // 24-bit noise
          case 1: in[i] = static_cast<zorInt32>(r); break;                        // beyond 24 bits
          case 2: in[i] = (i / 37) % 2 ? 8388607 : -8388608; break;               // full-scale square
          default: in[i] = i < 100 ? 0 : static_cast<zorInt32>(r % 2001) - 1000;  // silence, then quiet
        }
      }
      IIR(in.data(), &setup, vector.get());
      zor::cmfb::allowVectorKernels(false);
      IIR(in.data(), &setup, plain.get());
      zor::cmfb::allowVectorKernels(true);
      for (int i = 0; i < kLfeCodes; ++i) ASSERT_EQ(vector->lfeSamples[i], plain->lfeSamples[i]) << trial << " " << frame;
      for (int i = 0; i < 18; ++i) ASSERT_EQ(vector->lfeState[i], plain->lfeState[i]) << trial << " " << frame;
    }
  }
}

}  // namespace
