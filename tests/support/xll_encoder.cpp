/*
 * Encodes PCM into lossless frames, choosing the cheapest of the permitted tools by bit count.
 * xllEncode first mixes embedded downmixes into the PCM, then for each frame and set splits off
 * LSBs, decorrelates pairs, predicts, and codes the residual segment by segment with Rice, hybrid
 * or binary codes. The payloads go into a frame record that buildXll serialises. One SetPlan per
 * set carries the header and a mirror of the decoder's entropy entries, so segments have to be
 * coded in stream order. Band 0 comes before band 1, which reuses its pair coefficients and
 * predictors.
 */
#include "support/xll_encoder.h"

#include "support/xll_downmix_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "support/bit_writer.h"

namespace zortest {
namespace {

constexpr int32_t kMax24 = 8388607, kMin24 = -8388608;

int bitLen(uint32_t u) { return u ? 32 - __builtin_clz(u) : 0; }
// Folds the sign into the lowest bit so that small magnitudes give small codes: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint32_t foldOf(int32_t e) { return (static_cast<uint32_t>(e) << 1) ^ static_cast<uint32_t>(e >> 31); }
// Both wrap helpers compute modulo 2^32 in unsigned arithmetic, so overflow is defined and the
// opposite operation gives the input back.
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// The smallest b with 2^b >= n: 5 gives 3, 8 gives 3, and both 0 and 1 give 0. n must not exceed
// 2^31, or the shift runs past the word.
int ceilLog2(uint32_t n) {
  int b = 0;
  while ((1u << b) < n) ++b;
  return b;
}

// The encoder's own reflection table, from the rule.
const std::vector<int32_t> &reflectionTable() {
  static const std::vector<int32_t> t = [] {
    std::vector<int32_t> v(128, 0);
    // Entry 0 stays 0 instead of following the formula, so index 0 means no reflection at all.
    // Entry 1 is 65536 * tanh(3/64), rounded to 3070. Only magnitudes are stored; users apply the
    // sign of the index.
    for (int k = 1; k < 128; ++k) v[k] = static_cast<int32_t>(std::lround(65536.0 * std::tanh((2.0 * k + 1) / 64.0)));
    return v;
  }();
  return t;
}

// Direct-form coefficients (oldest first) of quantised reflection indices,
// by the step-up the stream defines.
std::vector<int32_t> stepUp(const std::vector<int32_t> &indices) {
  const size_t p = indices.size();
  // a[0] is unused; after stage m, a[1..m] holds the coefficients of order m in Q16.
  std::vector<int64_t> a(p + 1, 0);
  for (size_t m = 1; m <= p; ++m) {
    const int i = indices[m - 1];
    const int64_t r = i < 0 ? -reflectionTable()[-i] : reflectionTable()[i];
    // Each pass updates a[j] and a[m - j] together from their old values, which is why both are
    // read first. For even m the middle pair is one element, and both writes give it the same
    // value.
    for (size_t j = 1; j <= m / 2; ++j) {
      const int64_t x = a[j], y = a[m - j];
      a[j] = static_cast<int32_t>(static_cast<uint32_t>(x + ((32768 + r * y) >> 16)));
      a[m - j] = static_cast<int32_t>(static_cast<uint32_t>(y + ((32768 + r * x) >> 16)));
    }
    a[m] = r;
  }
  std::vector<int32_t> c(p);
  // Reversed, so that c[0] meets the oldest sample of the window in prediction().
  for (size_t n = 0; n < p; ++n) c[n] = static_cast<int32_t>(a[p - n]);
  return c;
}

int32_t prediction(const std::vector<int32_t> &c, const int32_t *window) {
  // The sum starts at half of the 2^16 divisor for rounding. It is kept unsigned so that wrapping
  // is defined, then cut to 32 bits before the clamp; these steps have to match the decoder bit
  // for bit.
  uint64_t s = 32768;
  for (size_t j = 0; j < c.size(); ++j) s += static_cast<uint64_t>(static_cast<int64_t>(c[j]) * window[j]);
  const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(s) >> 16));
  return std::clamp(p, kMin24, kMax24);
}

// Residual of a frame of one channel: residual = sample + prediction.
std::vector<int32_t> adaptiveResidual(const std::vector<int32_t> &x, const std::vector<int32_t> &indices) {
  const std::vector<int32_t> c = stepUp(indices);
  const size_t p = indices.size();
  std::vector<int32_t> e(x);
  // The first p samples stay as they are, because no window reaches back into the previous frame;
  // they become part A of segment 0. The window is taken from x and not from e, since the decoder
  // predicts from restored samples.
  for (size_t n = p; n < x.size(); ++n) e[n] = wrapAdd(x[n], prediction(c, x.data() + n - p));
  return e;
}

// Takes differences order times, each pass starting from 0 before the frame, so frames stay
// independent. For 5, 7, 10 the first pass gives 5, 2, 3 and the second 5, -3, 1. Order 0 returns
// the input.
std::vector<int32_t> fixedResidual(const std::vector<int32_t> &x, int order) {
  std::vector<int32_t> e(x);
  for (int k = 0; k < order; ++k) {
    int32_t prev = 0;
    for (int32_t &v : e) {
      const int32_t cur = v;
      v = wrapSub(cur, prev);
      prev = cur;
    }
  }
  return e;
}

// Levinson-Durbin on the autocorrelation; indices of the reflection
// coefficients in the decoder's sign, nearest table entry.
std::vector<int32_t> lpcIndices(const std::vector<int32_t> &x, int order) {
  const size_t n = x.size();
  std::vector<double> w(n);
  for (size_t i = 0; i < n; ++i) {
    // A parabolic window centred on the frame. For n = 4, t is -0.75, -0.25, 0.25, 0.75 and the
    // weights are 0.4375, 0.9375, 0.9375, 0.4375.
    const double t = (2.0 * i + 1) / n - 1.0;
    w[i] = x[i] * (1.0 - t * t);
  }
  std::vector<double> r(order + 1, 0.0);
  for (int k = 0; k <= order; ++k)
    for (size_t i = static_cast<size_t>(k); i < n; ++i) r[k] += w[i] * w[i - k];
  std::vector<int32_t> out;
  // A silent frame has no energy to divide by; it gets zero indices, still order of them.
  if (r[0] <= 0) return std::vector<int32_t>(order, 0);
  // The slight lift of r[0] keeps the recursion well conditioned for signals that are almost
  // perfectly predictable.
  r[0] *= 1.0 + 1e-9;
  std::vector<double> a(order + 1, 0.0), prev;
  double err = r[0];
  for (int m = 1; m <= order; ++m) {
    double acc = r[m];
    for (int j = 1; j < m; ++j) acc -= a[j] * r[m - j];
    double k = err > 0 ? acc / err : 0.0;
    // Limits the reflection coefficient to a magnitude below 1, so the error energy stays positive
    // through rounding.
    k = std::clamp(k, -0.999, 0.999);
    // Quantise now so later stages see what the decoder will use.
    const double rc = -k;
    int best = 0;
    // Nearest table entry by magnitude; the strict comparison leaves a tie with the lower index.
    for (int i = 0; i < 128; ++i)
      if (std::fabs(reflectionTable()[i] / 65536.0 - std::fabs(rc)) < std::fabs(reflectionTable()[best] / 65536.0 - std::fabs(rc)))
        best = i;
    const int index = rc < 0 ? -best : best;
    out.push_back(index);
    // The quantised coefficient, turned back from the decoder's sign into the sign of this
    // recursion.
    const double kq = -(index < 0 ? -reflectionTable()[-index] : reflectionTable()[index]) / 65536.0;
    // The update of a[j] needs the old a[m - j], which the loop may already have overwritten,
    // hence the copy.
    prev = a;
    a[m] = kq;
    for (int j = 1; j < m; ++j) a[j] = prev[j] - kq * prev[m - j];
    err *= 1.0 - kq * kq;
  }
  return out;
}

// The code parameters of one channel's segment. paramA serves the unpredicted samples at the start
// of a frame and paramB the rest; isoWidth is nonzero only for the hybrid form, Rice with isolated
// outliers.
struct Entry {
  bool rice = true;
  uint32_t isoWidth = 0;
  uint32_t paramA = 0, paramB = 0;  // Rice k, or binary width (0 or >= 2)
  // Written in the current frame: a decoder that joins here (or plays the
  // frame before from the core) holds only those.
  bool known = false;
  bool operator==(const Entry &o) const {
    return rice == o.rice && isoWidth == o.isoWidth && paramA == o.paramA && paramB == o.paramB;
  }
};

uint64_t riceBits(const uint32_t *u, size_t n, uint32_t k) {
  uint64_t b = 0;
  // The quotient in unary with its closing 1, then k low bits: u = 13 with k = 2 costs 3 + 1 + 2 =
  // 6 bits.
  for (size_t i = 0; i < n; ++i) b += (u[i] >> k) + 1 + k;
  return b;
}

// Tries each k up to kmax and keeps the smallest one on a tie. An empty run costs 0 bits with k =
// 0. kmax must stay below 32 for the shift in riceBits.
uint32_t bestK(const uint32_t *u, size_t n, uint32_t kmax, uint64_t *bits) {
  uint32_t best = 0;
  uint64_t bestBits = riceBits(u, n, 0);
  for (uint32_t k = 1; k <= kmax; ++k) {
    const uint64_t b = riceBits(u, n, k);
    if (b < bestBits) {
      bestBits = b;
      best = k;
    }
  }
  if (bits) *bits = bestBits;
  return best;
}

uint32_t binaryWidth(const uint32_t *u, size_t n) {
  uint32_t m = 0;
  for (size_t i = 0; i < n; ++i) m = std::max(m, u[i]);
  const int w = bitLen(m);
  // Width 1 is raised to 2 because widths are sent less one: a 1 would be written as 0, which
  // already means that all values are zero and nothing is sent.
  return w == 1 ? 2 : static_cast<uint32_t>(w);
}

// One candidate coding. isolated has one flag per part B sample, counted from the start of part B
// and not of the segment.
struct Choice {
  Entry e;
  std::vector<uint8_t> isolated;  // part B positions
  uint64_t bits = 0;
};

// Isolated samples of part B for Rice k and width w: those whose Rice code
// is longer than a w-bit value plus its position.
std::vector<uint8_t> isolate(const uint32_t *u, size_t n, uint32_t k, uint32_t w, int posBits, uint32_t maxCount) {
  std::vector<uint8_t> iso(n, 0);
  std::vector<std::pair<uint64_t, size_t>> gain;
  for (size_t i = 0; i < n; ++i) {
    // With k = 2 a value of 200 takes 50 + 1 + 2 = 53 bits; as an outlier of width 8 with a 6-bit
    // position it takes 14, a gain of 39.
    const uint64_t rice = (u[i] >> k) + 1 + k;
    if (rice > w + static_cast<uint64_t>(posBits)) gain.push_back({rice - w - posBits, i});
  }
  // Largest gain first, as only maxCount outliers can be kept. Equal gains go by position, which
  // makes the output reproducible.
  std::sort(gain.begin(), gain.end(), [](auto &a, auto &b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
  for (size_t j = 0; j < gain.size() && j < maxCount; ++j) iso[gain[j].second] = 1;
  return iso;
}

// Picks the cheapest coding for a run whose first countA values form part A. Candidates are plain
// Rice, Rice with outliers, and binary; a later one has to be strictly cheaper to replace an
// earlier one.
Choice choose(const std::vector<uint32_t> &u, uint32_t countA, int paramBits, bool hybrid, XllCoding coding) {
  // k is sent as it is and widths less one, so a 4-bit field reaches k = 15 but width 16.
  const uint32_t kmax = (1u << paramBits) - 1, wmax = 1u << paramBits;
  const size_t m = u.size(), nb = m - countA;
  const uint32_t *a = u.data(), *b = u.data() + countA;
  Choice best;
  best.bits = UINT64_MAX;
  if (coding != XllCoding::kBinary) {
    uint64_t ba = 0, bb = 0;
    Choice c;
    c.e.rice = true;
    c.e.paramA = countA ? bestK(a, countA, kmax, &ba) : 0;
    c.e.paramB = bestK(b, nb, kmax, &bb);
    c.bits = ba + bb;
    c.isolated.assign(nb, 0);
    best = c;
    if (hybrid && nb > 1) {
      // The width of the largest value in part B, so whichever samples are isolated will fit it.
      const uint32_t w = static_cast<uint32_t>(bitLen(*std::max_element(b, b + nb)));
      const int posBits = ceilLog2(static_cast<uint32_t>(m));
      if (w >= 1 && w <= wmax) {
        Choice h = c;
        h.e.isoWidth = w;
        // The count of outliers is itself sent in posBits bits, which caps it at 2^posBits - 1.
        h.isolated = isolate(b, nb, c.e.paramB, w, posBits, (1u << posBits) - 1);
        // The Rice parameter of the rest, then the outliers again.
        std::vector<uint32_t> rest;
        for (size_t i = 0; i < nb; ++i)
          if (!h.isolated[i]) rest.push_back(b[i]);
        h.e.paramB = rest.empty() ? 0 : bestK(rest.data(), rest.size(), kmax, nullptr);
        // Without the outliers the best k is often smaller, which makes more of the remaining
        // codes too long; so the selection is repeated with the new k. The bits below are counted
        // for this final selection.
        h.isolated = isolate(b, nb, h.e.paramB, w, posBits, (1u << posBits) - 1);
        uint64_t bits = ba + posBits + paramBits + 1;
        size_t count = 0;
        for (size_t i = 0; i < nb; ++i) {
          if (h.isolated[i]) {
            bits += w + posBits;
            ++count;
          } else {
            bits += (b[i] >> h.e.paramB) + 1 + h.e.paramB;
          }
        }
        h.bits = bits;
        // Without any outlier the hybrid form would only add overhead to plain Rice.
        if (count > 0 && h.bits < best.bits) best = h;
      }
    }
  }
  if (coding != XllCoding::kRice) {
    const uint32_t wa = countA ? binaryWidth(a, countA) : 0, wb = binaryWidth(b, nb);
    // A residual wider than the field can express has no binary form. Rice has no such limit, only
    // longer unary parts.
    if (wa <= wmax && wb <= wmax) {
      Choice c;
      c.e.rice = false;
      c.e.paramA = wa;
      c.e.paramB = wb;
      c.bits = uint64_t{wa} * countA + uint64_t{wb} * nb;
      c.isolated.assign(nb, 0);
      if (c.bits < best.bits) best = c;
    }
  }
  // Reached only when binary is the sole coding allowed and a value needs more than wmax bits.
  if (best.bits == UINT64_MAX) throw std::invalid_argument("no code fits the residual");
  return best;
}

// Writes q zeros and a closing 1, the zeros in words of at most 32 bits: q = 70 goes out as 32, 32
// and 6 zeros, then the 1.
void putUnary(BitWriter &w, uint32_t q) {
  for (; q >= 32; q -= 32) w.put(0, 32);
  if (q) w.put(0, static_cast<int>(q));
  w.put(1, 1);
}

// For u = 13 and k = 2 this writes 0001 and then 01, the 6 bits that riceBits counts.
void putRice(BitWriter &w, uint32_t u, uint32_t k) {
  putUnary(w, u >> k);
  if (k) w.put(u & ((k >= 32) ? 0xFFFFFFFFu : ((1u << k) - 1)), static_cast<int>(k));
}

// Writes one channel's segment: part A, then for the hybrid form the outlier count and positions,
// then part B in sample order. The positions come first so that a reader knows which part B
// samples are raw.
void putResiduals(BitWriter &w, const std::vector<uint32_t> &u, uint32_t countA, const Choice &c, int posBits) {
  const size_t m = u.size();
  if (!c.e.rice) {
    // A binary width of 0 says that all values of the part are zero, so nothing is written for
    // them.
    for (uint32_t i = 0; i < countA; ++i)
      if (c.e.paramA) w.put(u[i], static_cast<int>(c.e.paramA));
    for (size_t i = countA; i < m; ++i)
      if (c.e.paramB) w.put(u[i], static_cast<int>(c.e.paramB));
    return;
  }
  for (uint32_t i = 0; i < countA; ++i) putRice(w, u[i], c.e.paramA);
  if (c.e.isoWidth) {
    uint32_t count = 0;
    for (uint8_t f : c.isolated) count += f;
    w.put(count, posBits);
    for (size_t i = 0; i < c.isolated.size(); ++i)
      if (c.isolated[i]) w.put(static_cast<uint32_t>(i), posBits);
  }
  for (size_t i = countA; i < m; ++i) {
    // Outliers are written raw at their own place in the sequence, not gathered at the front.
    if (c.e.isoWidth && c.isolated[i - countA])
      w.put(u[i], static_cast<int>(c.e.isoWidth));
    else
      putRice(w, u[i], c.e.paramB);
  }
}

// Coded value of a parameter: binary widths are sent as width - 1.
uint32_t paramCode(const Entry &e, uint32_t v) { return e.rice || v == 0 ? v : v - 1; }

// What is fixed or carried for one set. The header, order and decoderEntries live through the
// whole stream, while pair, adaptive, fixed and indices are set anew in each frame by band 0 and
// read again by band 1.
struct SetPlan {
  XllChSetRecord header;
  int paramBits = 4;
  int bands = 1;
  size_t firstChannel = 0;
  std::vector<int> order;  // output slot of coded channel i
  std::vector<int32_t> pair;
  std::vector<uint8_t> adaptive, fixed;
  std::vector<std::vector<int32_t>> indices;
  std::vector<Entry> decoderEntries[2];  // per band: what the decoder's entries hold
};

// MSB part of coded channel `x` after the LSB split, and its LSB values.
void splitLsb(const std::vector<int32_t> &x, uint32_t n, uint32_t a, std::vector<int32_t> &msb,
              std::vector<uint32_t> &lsb) {
  msb.resize(x.size());
  lsb.assign(x.size(), 0);
  // With an adjustment the split takes one bit less than n. For x = 100, n = 4, a = 2: y = 25, low
  // = 3, msb = 3 and lsb = 1, and (3 * 8 + 1) * 4 is 100 again.
  const uint32_t low = a && n ? n - 1 : n;
  for (size_t i = 0; i < x.size(); ++i) {
    const int32_t y = x[i] >> a;  // the low a bits are 0
    // The shift rounds down, so the LSB part is non-negative for negative samples too: -5 with 2
    // low bits gives -2 and 3, and -2 * 4 + 3 = -5.
    msb[i] = y >> low;
    lsb[i] = static_cast<uint32_t>(y) & ((1u << low) - 1u);
  }
}

// The least-squares factor that predicts b from a, in eighths: b equal to half of a gives 4. It is
// limited to -64..63, and a silent a gives 0, which means no decorrelation.
int32_t pairCoefficient(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
  double ab = 0, aa = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
  }
  if (aa <= 0) return 0;
  return static_cast<int32_t>(std::clamp(std::lround(8.0 * ab / aa), -64L, 63L));
}

std::vector<int32_t> decorrelated(const std::vector<int32_t> &a, const std::vector<int32_t> &b, int32_t c) {
  std::vector<int32_t> out(b);
  for (size_t i = 0; i < b.size(); ++i) {
    // The product is formed in 64 bits and rounded. For c = 4, a = 101, b = 50: (404 + 4) >> 3 =
    // 51, so -1 is coded. Channel a is left alone, so the decoder can form the same 51 and add it
    // back.
    const int64_t v = (static_cast<int64_t>(c) * a[i] + 4) >> 3;
    out[i] = wrapSub(b[i], static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
  }
  return out;
}

// Estimated bits of a frame's residual, by the best Rice parameter per segment.
uint64_t estimate(const std::vector<int32_t> &e, size_t m, uint32_t kmax) {
  // A ranking figure only: it charges the unpredicted first samples at the same k as the others
  // and ignores the binary and hybrid forms.
  uint64_t bits = 0;
  std::vector<uint32_t> u(m);
  for (size_t s = 0; s + m <= e.size(); s += m) {
    for (size_t i = 0; i < m; ++i) u[i] = foldOf(e[s + i]);
    uint64_t b = 0;
    bestK(u.data(), m, kmax, &b);
    bits += b;
  }
  return bits;
}

// Order 0 means no prediction, and it is always held as the non-adaptive kind.
struct Predictor {
  bool adaptive = false;
  uint8_t order = 0;
  std::vector<int32_t> indices;
};

std::vector<int32_t> residualOf(const std::vector<int32_t> &x, const Predictor &p) {
  return p.adaptive ? adaptiveResidual(x, p.indices) : fixedResidual(x, p.order);
}

// Tries the orders the settings permit and keeps the one with the fewest estimated bits. On a tie
// the earlier candidate stays, so fixed prediction is preferred to adaptive and low orders to high
// ones.
Predictor choosePredictor(const std::vector<int32_t> &x, const XllEncodeSet &s, size_t m, uint32_t kmax) {
  std::vector<Predictor> candidates;
  // The first order samples of an adaptive frame are part A of segment 0, so the order cannot
  // exceed the segment length m.
  const int maxOrder = static_cast<int>(std::min<size_t>(15, m));
  if (s.prediction == XllPrediction::kNone) return {};
  if (s.prediction == XllPrediction::kBest || s.prediction == XllPrediction::kFixed) {
    for (uint8_t f = 0; f <= 3; ++f)
      if (!s.order || (s.prediction == XllPrediction::kFixed && *s.order == f)) candidates.push_back({false, f, {}});
  }
  if (s.prediction == XllPrediction::kBest || s.prediction == XllPrediction::kAdaptive) {
    std::vector<int> orders = {1, 2, 4, 8, 12, 15};
    if (s.order && s.prediction == XllPrediction::kAdaptive) orders = {*s.order};
    for (int o : orders)
      if (o <= maxOrder) candidates.push_back({true, static_cast<uint8_t>(o), lpcIndices(x, o)});
  }
  // Stays at no prediction when there is no candidate, for example when a requested adaptive order
  // is above maxOrder.
  Predictor best;
  uint64_t bestBits = UINT64_MAX;
  for (const Predictor &p : candidates) {
    // Adaptive orders are also charged 8 bits per reflection index, so a high order has to earn
    // its side information.
    const uint64_t bits = estimate(residualOf(x, p), m, kmax) + (p.adaptive ? 8u * p.order : 0);
    if (bits < bestBits) {
      bestBits = bits;
      best = p;
    }
  }
  return best;
}

// Width of the code parameter fields: 3, 4 or 5 bits by storage width, one more with several sets
// or a rate above 96 kHz, and at most 5. A 16-bit set gets 4 bits on its own and 5 beside a second
// set.
int paramBitsOf(const XllEncodeSet &s, size_t sets) {
  int bits = s.storageWidth <= 8 ? 3 : (s.storageWidth <= 16 ? 4 : 5);
  const uint32_t rate = xllSampleRate(s.sampleRateIndex);
  if ((sets >= 2 || rate > 96000) && bits < 5) ++bits;
  return bits;
}

uint16_t crcOf(const std::vector<uint8_t> &b) { return referenceCrc16(b.data(), b.size()); }

}  // namespace

namespace {

// The PCM as coded: each embedded set's channels mixed into the channels
// before it, frame by frame, highest set first (the decoder takes them out
// again, lowest first).
struct EmbeddedSet {
  // first is the position of the set's first channel in the PCM, and rows the number of
  // hierarchical channels before it. Row r is mixed into PCM channel r, which presumes that
  // hierarchical sets precede parallel ones.
  size_t set = 0, first = 0;
  int rows = 0, channels = 0;
  bool hierarchical = true;
};

// Values of embedded set `e` in frame f, prepared as the stream rules do
// before the reversals: along the chain of hierarchical embedded sets each
// lower set for the one above it, and the top of the chain for each
// parallel embedded set above it.
std::vector<std::vector<int32_t>> preparedValues(const XllEncodeLayout &layout, const std::vector<EmbeddedSet> &sets,
                                                 size_t f) {
  std::vector<std::vector<int32_t>> v(sets.size()), inv(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    const XllEncodeSet &s = layout.sets[sets[i].set];
    // A code list shorter than the stream is cycled. xllEncode picks the codes it writes by the
    // same rule, and the two have to agree.
    const auto &codes = s.embeddedCodes[f % s.embeddedCodes.size()];
    v[i] = xllEmbeddedValues(codes, sets[i].rows, sets[i].channels);
    inv[i] = xllEmbeddedInverseScales(codes, sets[i].rows, sets[i].channels);
  }
  const std::vector<std::vector<int32_t>> raw = v;
  auto prepare = [&](size_t a, size_t b) {
    v[a] = xllPreparedValues(v[a], sets[a].rows, sets[a].channels, raw[b], inv[b], sets[b].rows, sets[b].channels);
  };
  size_t a = 0, b = 1;
  // The chain ends at a parallel set or at a gap in the set numbers. With embedded sets 1 and 2
  // hierarchical and 3 parallel, set 1 is prepared for 2, the loop stops, and then 2 is prepared
  // for 3.
  while (b < sets.size() && sets[b].hierarchical && sets[b].set == sets[b - 1].set + 1) {
    prepare(a, b);
    a = b++;
  }
  // The top of the chain, when hierarchical, for every parallel embedded set
  // above it, the last first.
  if (b < sets.size() && !sets[b].hierarchical && sets[a].hierarchical)
    for (size_t p = sets.size(); p-- > b;)
      if (!sets[p].hierarchical) prepare(a, p);
  return v;
}

// Returns a copy of the input with the downmixes mixed into pcm; band1 and the history are passed
// through unchanged.
XllEncodeInput embedDownmixes(const XllEncodeLayout &layout, const XllEncodeInput &given, size_t frameLength,
                              size_t frames) {
  XllEncodeInput out = given;
  const uint32_t rampBits = static_cast<uint32_t>(ceilLog2(static_cast<uint32_t>(frameLength)));
  std::vector<EmbeddedSet> embedded;
  size_t first = 0;
  int hierChannels = 0;
  for (size_t i = 0; i < layout.sets.size(); ++i) {
    const XllEncodeSet &s = layout.sets[i];
    // Recorded before the set's own channels are counted, so rows covers only the channels in
    // front of it.
    if (!s.embeddedCodes.empty()) embedded.push_back({i, first, hierChannels, s.numChannels, s.hierarchical});
    first += s.numChannels;
    if (s.hierarchical) hierChannels += s.numChannels;
  }
  if (embedded.empty()) return out;
  for (size_t f = 0; f < frames; ++f) {
    const auto cur = preparedValues(layout, embedded, f);
    // The first frame has no predecessor, so its coefficients are constant; later frames move from
    // the previous frame's values to their own.
    const auto prev = f ? preparedValues(layout, embedded, f - 1) : cur;
    // A lower set's channels are targets of the higher sets, so they must have received those
    // before they are mixed further down themselves.
    for (size_t e = embedded.size(); e-- > 0;) {
      const EmbeddedSet &s = embedded[e];
      std::vector<std::vector<int32_t>> target(static_cast<size_t>(s.rows)), ext(static_cast<size_t>(s.channels));
      std::vector<int32_t *> tp;
      std::vector<const int32_t *> ep;
      auto slice = [&](std::vector<int32_t> &to, size_t channel) {
        // Reads from out, which holds the mixes made so far, and pads with zeros past the end of
        // the channel.
        to.assign(frameLength, 0);
        for (size_t t = 0; t < frameLength && f * frameLength + t < out.pcm[channel].size(); ++t)
          to[t] = out.pcm[channel][f * frameLength + t];
      };
      for (int r = 0; r < s.rows; ++r) {
        slice(target[static_cast<size_t>(r)], static_cast<size_t>(r));
        tp.push_back(target[static_cast<size_t>(r)].data());
      }
      for (int c = 0; c < s.channels; ++c) {
        slice(ext[static_cast<size_t>(c)], s.first + static_cast<size_t>(c));
        ep.push_back(ext[static_cast<size_t>(c)].data());
      }
      xllEmbed(tp, ep, cur[e], prev[e], rampBits, 0, static_cast<uint32_t>(frameLength));
      // Only samples inside the channel's given length are written back; what was mixed into the
      // padding is dropped.
      for (int r = 0; r < s.rows; ++r)
        for (size_t t = 0; t < frameLength && f * frameLength + t < out.pcm[static_cast<size_t>(r)].size(); ++t)
          out.pcm[static_cast<size_t>(r)][f * frameLength + t] = target[static_cast<size_t>(r)][t];
    }
  }
  return out;
}

}  // namespace

// Gives the channels as xllEncode codes them, so a decoder that leaves the downmixes in place can
// be compared with it.
std::vector<std::vector<int32_t>> xllCodedPcm(const XllEncodeLayout &layout, const XllEncodeInput &input) {
  const size_t frameLength = size_t{1} << (layout.log2SamplesPerSegment + layout.log2SegmentsPerFrame);
  size_t total = 0;
  for (const auto &c : input.pcm) total = std::max(total, c.size());
  // The frame count is rounded up: 1000 samples in frames of 512 make 2 frames.
  return embedDownmixes(layout, input, frameLength, (total + frameLength - 1) / frameLength).pcm;
}

// Returns one byte vector per frame. The longest PCM channel sets the number of frames, and
// shorter channels are coded as zeros past their end.
std::vector<std::vector<uint8_t>> xllEncode(const XllEncodeLayout &layout, const XllEncodeInput &given,
                                            XllEncodeStats *stats) {
  XllEncodeStats local;
  // Counts are added to the caller's values and not reset, so one stats object can sum several
  // runs.
  XllEncodeStats &st = stats ? *stats : local;
  const size_t m = size_t{1} << layout.log2SamplesPerSegment;
  const size_t segments = size_t{1} << layout.log2SegmentsPerFrame;
  const size_t frameLength = m * segments;
  size_t total = 0, channels = 0;
  for (const XllEncodeSet &s : layout.sets) channels += s.numChannels;
  // pcm must hold exactly one vector per channel of all sets, in set order, as the sets address it
  // by running position.
  if (given.pcm.size() != channels) throw std::invalid_argument("channel count");
  for (const auto &c : given.pcm) total = std::max(total, c.size());
  const size_t frames = (total + frameLength - 1) / frameLength;
  const XllEncodeInput input = embedDownmixes(layout, given, frameLength, frames);
  const int posBits = ceilLog2(static_cast<uint32_t>(m));

  std::vector<SetPlan> plans(layout.sets.size());
  // Sets without a mask take the next bits in turn: two such stereo sets get 0x3 and 0xC. Masks
  // given explicitly do not move this counter.
  uint32_t nextMaskBit = 0;
  for (size_t si = 0, first = 0; si < layout.sets.size(); ++si) {
    const XllEncodeSet &s = layout.sets[si];
    SetPlan &p = plans[si];
    p.firstChannel = first;
    first += s.numChannels;
    p.paramBits = paramBitsOf(s, layout.sets.size());
    p.bands = xllSampleRate(s.sampleRateIndex) > 96000 ? 2 : 1;
    p.order.resize(s.numChannels);
    // Without decorrelation the stream has no channel order.
    for (int i = 0; i < s.numChannels; ++i)
      p.order[i] = s.pairwise && i < static_cast<int>(s.channelOrder.size()) ? s.channelOrder[i] : i;
    XllChSetRecord &h = p.header;
    h.numChannels = s.numChannels;
    h.residualEncodeMask = s.residualEncodeMask.value_or((1u << s.numChannels) - 1u);
    h.pcmResolution = s.pcmResolution;
    h.storageWidth = s.storageWidth;
    h.sampleRateIndex = s.sampleRateIndex;
    // The first set stops counting as primary when it carries an embedded downmix.
    h.primary = si == 0 && s.embeddedCodes.empty();
    h.hierarchical = s.hierarchical;
    h.channelMaskPresent = true;
    if (s.channelMask) {
      h.channelMask = s.channelMask;
    } else {
      h.channelMask = ((1u << s.numChannels) - 1u) << nextMaskBit;
      nextMaskBit += s.numChannels;
    }
    h.pairwise = s.pairwise;
    h.remapPresent = !s.remapConfigs.empty();
    h.remapConfigs = s.remapConfigs;
    h.remapCoeffCode = s.remapCoeffCode;
    p.decoderEntries[0].assign(s.numChannels, Entry{});
    p.decoderEntries[1].assign(s.numChannels, Entry{});
  }

  std::vector<std::vector<uint8_t>> out;
  for (size_t f = 0; f < frames; ++f) {
    // Entries written in an earlier frame must not be reused, so that decoding can begin at any
    // frame.
    for (SetPlan &p : plans)
      for (auto &band : p.decoderEntries)
        for (Entry &e : band) e.known = false;
    XllFrameRecord fr;
    fr.frameSizeBits = 24;
    fr.one2One = layout.one2One;
    fr.log2SegmentsPerFrame = layout.log2SegmentsPerFrame;
    fr.log2SamplesPerSegment = layout.log2SamplesPerSegment;
    fr.bandCrcMode = layout.bandCrcMode;
    fr.scalableLSBs = layout.scalableLSBs;
    int maxBands = 1;
    for (const SetPlan &p : plans) maxBands = std::max(maxBands, p.bands);
    // Indexed by band, segment and set. A set with one band leaves its band 1 payloads empty when
    // another set has two.
    fr.payloads.assign(maxBands, std::vector<std::vector<std::vector<uint8_t>>>(
                                     segments, std::vector<std::vector<uint8_t>>(plans.size())));
    uint32_t largest = 1;
    for (size_t si = 0; si < plans.size(); ++si) {
      SetPlan &p = plans[si];
      const XllEncodeSet &s = layout.sets[si];
      const size_t n = s.numChannels;
      XllChSetRecord &h = p.header;
      if (!s.embeddedCodes.empty()) {
        h.dmixCoeffsPresent = h.dmixEmbedded = true;
        h.dmixCodes = s.embeddedCodes[f % s.embeddedCodes.size()];
      }
      const uint32_t kmax = (1u << p.paramBits) - 1;
      // Per band: coded channels (coded i = output slot order[i]), LSB split,
      // decorrelation, prediction.
      std::vector<std::vector<std::vector<int32_t>>> msbByBand(p.bands), residualByBand(p.bands);
      std::vector<std::vector<std::vector<uint32_t>>> lsbByBand(p.bands);
      for (int band = 0; band < p.bands; ++band) {
        const auto &src = band == 0 ? input.pcm : input.band1;
        std::vector<std::vector<int32_t>> coded(n, std::vector<int32_t>(frameLength, 0));
        std::vector<std::vector<uint32_t>> lsb(n);
        for (size_t i = 0; i < n; ++i) {
          // Coded channel i takes the PCM of output slot order[i]. LSB counts and adjustments
          // below are indexed by i, the coded position.
          const size_t ch = p.firstChannel + static_cast<size_t>(p.order[i]);
          std::vector<int32_t> x(frameLength, 0);
          if (ch < src.size())
            for (size_t t = 0; t < frameLength && f * frameLength + t < src[ch].size(); ++t)
              x[t] = src[ch][f * frameLength + t];
          if (layout.scalableLSBs) {
            const uint32_t count = i < s.lsbCount.size() ? s.lsbCount[i] : 0;
            const uint32_t adjust = i < s.bitWidthAdjust.size() ? s.bitWidthAdjust[i] : 0;
            // Only the MSB part goes on to decorrelation and prediction; the LSBs are kept aside
            // and written raw.
            splitLsb(x, count, adjust, coded[i], lsb[i]);
          } else {
            coded[i] = x;
          }
        }
        if (s.pairwise) {
          if (band == 0) {
            // Found after the LSB split and from band 0 alone, since the header has one
            // coefficient per pair for both bands. With an odd channel count the last channel has
            // no partner.
            p.pair.assign(n / 2, 0);
            for (size_t q = 0; q < n / 2; ++q) p.pair[q] = pairCoefficient(coded[2 * q], coded[2 * q + 1]);
          }
          for (size_t q = 0; q < n / 2; ++q)
            if (p.pair[q]) coded[2 * q + 1] = decorrelated(coded[2 * q], coded[2 * q + 1], p.pair[q]);
        }
        // One predictor per channel serves both bands, so it is chosen here and only applied for
        // band 1.
        if (band == 0) {
          p.adaptive.assign(n, 0);
          p.fixed.assign(n, 0);
          p.indices.assign(n, {});
          for (size_t i = 0; i < n; ++i) {
            const Predictor pr = choosePredictor(coded[i], s, m, kmax);
            (pr.adaptive ? p.adaptive[i] : p.fixed[i]) = pr.order;
            p.indices[i] = pr.indices;
            (pr.adaptive ? st.adaptiveChannels : st.fixedChannels) += pr.order > 0;
          }
        }
        residualByBand[band].resize(n);
        for (size_t i = 0; i < n; ++i) {
          // Rebuilt from the plan, where a nonzero adaptive order marks the adaptive kind; band 1
          // gets band 0's choice this way.
          Predictor pr{p.adaptive[i] != 0, static_cast<uint8_t>(p.adaptive[i] ? p.adaptive[i] : p.fixed[i]),
                       p.indices[i]};
          residualByBand[band][i] = residualOf(coded[i], pr);
        }
        lsbByBand[band] = lsb;
      }
      h.channelOrder.assign(p.order.begin(), p.order.end());
      // The header record is reused from frame to frame, so the last frame's coefficients must go
      // before new ones are appended.
      h.pairCoeffs.clear();
      for (int32_t c : p.pair) {
        // A zero coefficient is passed as absent, matching the loop above that skips decorrelation
        // for it.
        h.pairCoeffs.push_back(c ? std::optional<int32_t>(c) : std::nullopt);
        st.pairsCoded += c != 0;
      }
      h.adaptiveOrder = p.adaptive;
      h.fixedOrder = p.fixed;
      h.rcIndices = p.indices;
      uint8_t maxOrder = 0;
      for (uint8_t o : p.adaptive) maxOrder = std::max(maxOrder, o);
      // LSB section: per channel m values, a CRC when the mode asks.
      uint32_t lsbBits = 0;
      if (layout.scalableLSBs)
        for (size_t i = 0; i < n; ++i) lsbBits += static_cast<uint32_t>(m) * (i < s.lsbCount.size() ? s.lsbCount[i] : 0);
      h.lsbCount = s.lsbCount;
      h.bitWidthAdjust = s.bitWidthAdjust;
      // The caller's lists may be shorter than the channel count; missing channels get 0 LSBs and
      // no adjustment.
      h.lsbCount.resize(n, 0);
      h.bitWidthAdjust.resize(n, 0);

      for (int band = 0; band < p.bands; ++band) {
        // Mode 1 protects the MSBs of band 0, mode 2 its LSBs as well, and mode 3 both parts in
        // both bands.
        const bool msbCrc = (band == 0 && layout.bandCrcMode >= 1) || layout.bandCrcMode == 3;
        const bool lsbCrc = lsbBits && ((band == 0 && layout.bandCrcMode >= 2) || layout.bandCrcMode == 3);
        // One section size serves every band: a band without the LSB CRC
        // leaves its two bytes unused.
        const bool anyLsbCrc = lsbBits && layout.bandCrcMode >= 2;
        // The size is per segment. With 64 samples and LSB counts 4 and 3 there are 448 bits, so
        // 56 bytes, or 58 with the CRC.
        const uint32_t lsbBytes = lsbBits ? (lsbBits + 7) / 8 + (anyLsbCrc ? 2 : 0) : 0;
        h.lsbSectionSize = lsbBytes;
        std::vector<Entry> &entries = p.decoderEntries[band];
        for (size_t seg = 0; seg < segments; ++seg) {
          std::vector<std::vector<uint32_t>> u(n, std::vector<uint32_t>(m));
          for (size_t i = 0; i < n; ++i)
            for (size_t t = 0; t < m; ++t) u[i][t] = foldOf(residualByBand[band][i][seg * m + t]);
          // Only segment 0 has a part A: the unpredicted first samples of each adaptively
          // predicted channel.
          std::vector<uint32_t> countA(n, 0);
          if (seg == 0)
            for (size_t i = 0; i < n; ++i) countA[i] = p.adaptive[i];
          std::vector<Choice> own(n);
          uint64_t ownBits = 0;
          // Each channel's own best coding, with its flags and parameter fields added so that the
          // total can be weighed against one shared entry.
          for (size_t i = 0; i < n; ++i) {
            own[i] = choose(u[i], countA[i], p.paramBits, layout.allowHybrid, layout.coding);
            ownBits += own[i].bits + 1 + (own[i].e.rice ? 1 : 0) + (own[i].e.isoWidth ? p.paramBits : 0) +
                       (seg == 0 ? 2u : 1u) * p.paramBits;
          }
          // One entry for all: part A is then maxOrder long for each channel.
          bool shared = false;
          Choice sharedChoice;
          // In segment 0 sharing is possible only if each channel's adaptive order equals the
          // largest one; in later segments there is no part A, so it is open to all.
          const bool orderFits = std::all_of(countA.begin(), countA.end(), [&](uint32_t c) { return seg != 0 || c == maxOrder; });
          if (layout.allowShared && orderFits) {
            std::vector<uint32_t> all, allA;
            // All part A samples are put before all part B samples, because choose() expects the
            // two parts as consecutive runs and finds one parameter for each.
            for (size_t i = 0; i < n; ++i) {
              allA.insert(allA.end(), u[i].begin(), u[i].begin() + countA[i]);
              all.insert(all.end(), u[i].begin() + countA[i], u[i].end());
            }
            std::vector<uint32_t> joined(allA);
            joined.insert(joined.end(), all.begin(), all.end());
            sharedChoice = choose(joined, static_cast<uint32_t>(allA.size()), p.paramBits, false, layout.coding);
            const uint64_t bits = sharedChoice.bits + 1 + (seg == 0 ? 2u : 1u) * p.paramBits;
            // On a tie the shared entry wins.
            shared = bits <= ownBits;
          }
          std::vector<Choice> use(n);
          for (size_t i = 0; i < n; ++i) {
            use[i] = shared ? sharedChoice : own[i];
            if (shared) {
              // Outliers cannot be isolated in a shared entry.
              use[i].isolated.assign(m - countA[i], 0);
            }
          }
          bool reuse = false;
          // Reuse needs each channel's wanted coding to equal what the decoder holds from this
          // frame. paramA is not compared, as there is no part A after segment 0. A shared entry
          // refreshes only entries[0], so other channels count only if they were written on their
          // own earlier in the frame.
          if (layout.allowReuse && seg != 0) {
            reuse = true;
            for (size_t i = 0; i < n; ++i) {
              const Entry &d = entries[i];
              if (!(d.known && d.rice == use[i].e.rice && d.isoWidth == use[i].e.isoWidth && d.paramB == use[i].e.paramB))
                reuse = false;
            }
          }
          BitWriter w;
          // Segment 0 has no reuse flag, as there is nothing to reuse at the start of a frame.
          if (seg != 0) w.put(reuse, 1);
          if (!reuse) {
            w.put(shared, 1);
            const size_t count = shared ? 1 : n;
            // The mode flags of all entries come before any of the parameters, which is why there
            // are two loops.
            for (size_t e = 0; e < count; ++e) {
              w.put(use[e].e.rice, 1);
              if (!shared && use[e].e.rice) {
                w.put(use[e].e.isoWidth != 0, 1);
                if (use[e].e.isoWidth) w.put(use[e].e.isoWidth - 1, p.paramBits);
              }
            }
            for (size_t e = 0; e < count; ++e) {
              // Part A's parameter is sent in segment 0 only, ahead of part B's.
              if (seg == 0) w.put(paramCode(use[e].e, use[e].e.paramA), p.paramBits);
              w.put(paramCode(use[e].e, use[e].e.paramB), p.paramBits);
            }
            if (shared) {
              entries[0] = use[0].e;
              entries[0].known = true;
              ++st.sharedSegments;
            } else {
              for (size_t i = 0; i < n; ++i) {
                entries[i] = use[i].e;
                entries[i].known = true;
              }
            }
            for (size_t e = 0; e < count; ++e)
              ++(use[e].e.isoWidth ? st.hybridEntries : (use[e].e.rice ? st.riceEntries : st.binaryEntries));
          } else {
            ++st.reusedSegments;
            for (size_t i = 0; i < n; ++i) {
              // The decoder keeps its entries (part A gone): code with them.
              use[i].e = entries[i];
              if (!use[i].e.isoWidth) use[i].isolated.assign(m, 0);
            }
          }
          // The channels follow one another, each with its whole segment, using the coding that
          // the decoder will hold at this point.
          for (size_t i = 0; i < n; ++i) putResiduals(w, u[i], countA[i], use[i], posBits);
          if (band == 1 && seg == 0) {
            // Decimator history: w + 1-bit unsigned taps; a negative one needs 32.
            auto tap = [&](size_t i, size_t t) {
              const size_t ch = p.firstChannel + i;
              // Taps given for this frame win over the common history; a missing channel or tap
              // counts as 0. Channels are taken in output order here, not in coded order.
              const auto &taps = f < input.historyByFrame.size() ? input.historyByFrame[f] : input.history;
              return ch < taps.size() && t < taps[ch].size() ? taps[ch][t] : 0;
            };
            uint32_t width = 1;
            for (size_t i = 0; i < n; ++i)
              for (size_t t = 0; t < 7; ++t) {
                const int32_t v = tap(i, t);
                // One width serves all taps of the set: a largest tap of 300 needs 9 bits, sent as
                // 8 in the 5-bit field. A negative tap is written as its full 32-bit pattern.
                width = std::max<uint32_t>(width, v < 0 ? 32 : static_cast<uint32_t>(std::max(1, bitLen(static_cast<uint32_t>(v)))));
              }
            w.put(width - 1, 5);
            for (size_t i = 0; i < n; ++i)
              for (size_t t = 0; t < 7; ++t) w.put(static_cast<uint32_t>(tap(i, t)), static_cast<int>(width));
          }
          // Padding to a whole byte comes before the CRC, which therefore covers the padding as
          // well.
          w.align(8);
          std::vector<uint8_t> bytes = w.bytes();
          bytes.resize(w.byteCount());
          if (msbCrc) {
            const uint16_t crc = crcOf(bytes);
            // The CRC is stored high byte first, here and in the LSB section.
            bytes.push_back(static_cast<uint8_t>(crc >> 8));
            bytes.push_back(static_cast<uint8_t>(crc));
          }
          if (lsbBits) {
            BitWriter l;
            for (size_t i = 0; i < n; ++i) {
              const uint32_t c = i < s.lsbCount.size() ? s.lsbCount[i] : 0;
              // Raw values, channel after channel, in c bits each; where an adjustment shortened
              // the split, the top bit of the field is 0.
              if (c)
                for (size_t t = 0; t < m; ++t) l.put(lsbByBand[band][i][seg * m + t], static_cast<int>(c));
            }
            l.align(8);
            std::vector<uint8_t> lb = l.bytes();
            lb.resize(l.byteCount());
            if (lsbCrc) {
              const uint16_t crc = crcOf(lb);
              lb.push_back(static_cast<uint8_t>(crc >> 8));
              lb.push_back(static_cast<uint8_t>(crc));
            }
            // Brings the section to the size announced in the header, which fills the CRC bytes
            // with zeros in a band that has no LSB CRC.
            lb.resize(lsbBytes, 0);
            bytes.insert(bytes.end(), lb.begin(), lb.end());
          }
          if (bytes.empty()) bytes.push_back(0);
          largest = std::max<uint32_t>(largest, static_cast<uint32_t>(bytes.size()));
          fr.payloads[band][seg][si] = std::move(bytes);
        }
      }
      // A copy is stored, so changes to the plan's header in the next frame do not reach this one.
      fr.sets.push_back(h);
    }
    // The field has to hold the largest payload size less one: 256 bytes need bitLen(255) = 8
    // bits.
    fr.segmentSizeBits = static_cast<uint8_t>(std::max(1, bitLen(largest - 1)));
    // LSB section sizes must fit the same field width without the subtraction, so a section of 256
    // bytes needs 9 bits.
    for (const XllChSetRecord &h : fr.sets)
      fr.segmentSizeBits = static_cast<uint8_t>(std::max<int>(fr.segmentSizeBits, bitLen(h.lsbSectionSize)));
    out.push_back(buildXll(fr).bytes);
    ++st.frames;
  }
  return out;
}

}  // namespace zortest
