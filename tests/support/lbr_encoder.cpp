#include "support/lbr_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "lbr/lbr_filterbank.h"
#include "lbr/lbr_huffman.h"
#include "lbr/lbr_residual.h"
#include "lbr/lbr_subframe.h"
#include "lbr/lbr_tonal.h"
#include "support/lbr_residual_writer.h"
#include "support/lbr_tonal_writer.h"

namespace zortest::lbr {

namespace {

constexpr double kTwoPi = 2 * M_PI;

// Group 0 of the tonal chunks: 1/32 bin, one slot per frame.
constexpr int kToneGroup = 0;
constexpr uint8_t kToneChunkId = 0x15;

double wrapTurns(double x) { return x - std::floor(x); }

// A frame as it stands in a stream: an odd size gains a byte (the size the
// decoder reads from the header is made even).
std::vector<uint8_t> streamFrame(const FrameRecord &f) {
  std::vector<uint8_t> b = buildFrame(f);
  if (b.size() & 1) b.push_back(0);
  return b;
}

// Output samples per LFE ADPCM sample: 64 ADPCM samples a frame.
int lfeFactor(const EncoderLayout &l) { return l.frameSamples() / 64; }

// The LFE chunk of one frame: ADPCM of the LFE signal taken at every
// factor-th output sample, in the predictor's units (the decoder's sample is
// predictor x factor x 32767 / 2^19, the interpolator's gain 1 / factor).
ChunkRecord lfeChunk(LfeAdpcmEncoder &enc, const std::vector<double> &atOutputRate) {
  std::vector<int32_t> t;
  for (double v : atOutputRate) {
    const double p = v * 524288.0 / 32767.0;
    t.push_back(static_cast<int32_t>(std::lround(std::clamp(p, -174483040.0, 174483040.0))));
  }
  return {10, lfePayload(enc.encodeFrame(t))};
}

}  // namespace

int EncoderLayout::rangeIndex() const {
  const uint32_t r = coreRate();
  return r < 14000 ? 0 : r < 28000 ? 1 : r < 50000 ? 2 : 3;
}

uint32_t EncoderLayout::upsampleFlags() const {
  if (factor == 1.5) return 0x400;
  if (factor == 2) return 0x800;
  if (factor == 3) return 0xC00;
  if (factor == 4) return 0x1000;
  if (factor == 8) return 0x1800;
  return 0x1400;
}

uint32_t EncoderLayout::effectiveBitRate() const {
  if (bitRate != 0) return bitRate;
  // Frames of up to about 8000 bytes: room for every mode the encoder writes
  // while staying inside the adapter's frame buffer.
  const uint64_t core = static_cast<uint64_t>(1024 << rangeIndex());
  uint64_t b = 8000ull * 8 * coreRate() / core;
  const uint64_t lo = 8000ull * static_cast<uint64_t>(channels), hi = 2048000ull * static_cast<uint64_t>(channels);
  b = std::clamp(b, lo, hi);
  return static_cast<uint32_t>(b);
}

uint32_t EncoderLayout::maxFrameBytes() const {
  const uint64_t core = static_cast<uint64_t>(1024 << rangeIndex());
  const uint32_t v = static_cast<uint32_t>(core * (effectiveBitRate() / 8) / coreRate()) & 0xFFFF;
  return v & ~1u;
}

namespace {

int profileHigh(const EncoderLayout &l) {
  const uint32_t u = static_cast<uint32_t>(l.channels * 250 + 500), br = l.effectiveBitRate();
  const int index = br >= 320 * u ? 6 : br >= 224 * u ? 5 : br >= 176 * u ? 4 : br >= 144 * u ? 3
                  : br >= 100 * u ? 2 : br >= 88 * u ? 1 : 0;
  static const int kHigh[7] = {16, 16, 18, 18, 24, 24, 24};
  return kHigh[index];
}

int bandLimit(const EncoderLayout &l, uint32_t hz) {
  const uint32_t B = static_cast<uint32_t>(l.subbands());
  const uint32_t v = (hz * B / (l.coreRate() / 2)) & 0xFF;
  return static_cast<int8_t>(v) > static_cast<int>(B) ? static_cast<int>(B) : static_cast<int>(v);
}

}  // namespace

int EncoderLayout::lowBand() const { return bandLimit(*this, 2000); }
int EncoderLayout::band14k() const { return bandLimit(*this, 14000); }
int EncoderLayout::highBand() const { return bandLimit(*this, static_cast<uint32_t>(profileHigh(*this)) * 1000); }

int EncoderLayout::codedOf(int i) const {
  const int M = codedChannels();
  if (lfe) {
    if (i == 2 && M > 3) return M - 1;
    if (i == 3) return M;
    if (i < 4) return i;
    return i - 2;
  }
  if (M < 5 || M % 2 == 0) return i;
  if (i < 2) return i;
  if (i == 2) return M - 1;
  return i - 1;
}

namespace {

// The stored phase (1/256 turn) at the first use of frame `frame`'s wave that
// gives A cos(w N + phase), and the part of the stored phase that the coded
// phase does not set. The wave is first used at half sub-frame
// 2 (16 frame + 11); the kernel's spectrum at a use with stored phase p is
// that of cos(w (n + 1/2 + K/2) - theta - p) over the block, theta the kernel
// row's own offset, so the stored phase must be
// w (1/2 + K/2 - H K) - theta - phase.
struct PhaseTerms {
  double wanted;
  int fixed;
};
// f in 1/32 bin (a multiple of 2^group), H the half sub-frame of the wave's
// first use.
PhaseTerms phaseTerms(const EncoderLayout &l, int group, int f, double phase, double H) {
  static const int R[8] = {-32, 96, -96, 32, 96, -32, 32, -96};
  const int K = static_cast<int>(l.lines() * l.factor);
  const int bin = f >> 5, sub = f & 31, t = 4 - group, own = f >> group;
  const double w = M_PI * (bin + sub / 32.0) / K;
  const double theta = 5 * M_PI / 4 + sub * 3 * M_PI / 64;
  const double wanted = wrapTurns((w * (0.5 + K / 2.0 - H * K) - theta - phase) / kTwoPi) * 256;
  const int step = ((bin & 1) * -32 - sub + 64) * 4;
  return {wanted, 128 - ((step * ((1 << (t + 1)) - 1)) & 255) + R[(bin & 3) * 2 + (own & 1)]};
}
PhaseTerms phaseTerms(const EncoderLayout &l, int f, double phase, int frame) {
  return phaseTerms(l, 0, f, phase, 32.0 * frame + 22);
}

// A coded phase and the phase it gives back.
std::pair<int, double> codePhase(const PhaseTerms &p, double phase) {
  const int code = static_cast<int>(std::lround((p.fixed - p.wanted) / 32.0)) & 7;
  double miss = (p.fixed - 32.0 * code - p.wanted) / 256;
  miss -= std::round(miss);
  return {code, std::remainder(phase - miss * kTwoPi, kTwoPi)};
}

}  // namespace

int tonePhaseCode(const EncoderLayout &layout, int f, double phase, int frame) {
  return codePhase(phaseTerms(layout, f, phase, frame), phase).first;
}

namespace {

CodedTone codeAt(const EncoderLayout &layout, int group, double frequency, double amplitude) {
  CodedTone c;
  const double binHz = layout.coreRate() / (2.0 * layout.lines());
  const int unit = 1 << group;  // group g: 2^g / 32 of a bin
  c.f = static_cast<int>(std::lround(frequency / binHz * 32 / unit)) * unit;
  const int limit = (layout.lines() - 5) * 32;  // bins below M - 5 are synthesised
  c.f = std::clamp(c.f, 64, limit - unit);
  c.frequency = c.f / 32.0 * binHz;
  // Decoded peak of amplitude code a: lbr_xLawToLinear[a - 2] / 16 at every
  // range index (the stored index grows with the range, the inverse
  // transform's gain falls by as much).
  double best = 1e30;
  for (int a = 2; a <= 56; ++a) {
    const double level = lbr_xLawToLinear[a - 2] / 16.0;
    const double d = std::fabs(std::log(level / amplitude));
    if (d < best) {
      best = d;
      c.amplitude = a;
      c.level = level;
    }
  }
  return c;
}

}  // namespace

CodedTone codeTone(const EncoderLayout &layout, double frequency, double amplitude, double phase) {
  CodedTone c = codeAt(layout, 0, frequency, amplitude);
  // The coded phase misses the wanted one by what rounding to 1/8 turn left.
  c.phase = codePhase(phaseTerms(layout, c.f, phase, 0), phase).second;
  return c;
}

LbrEncoder::LbrEncoder(const EncoderLayout &layout) : layout_(layout) {
  if (layout.channels < 1 || layout.channels > 10 || layout.codedChannels() < 1)
    throw std::invalid_argument("LBR layout: channel count");
  if (layout.upsampleFlags() == 0x1400 && layout.factor != 1) throw std::invalid_argument("LBR layout: up-sampling factor");
}

namespace {

// Tones of the coded channels at their coded positions.
struct PlacedTone {
  CodedTone c;
  int channel;  // coded channel
  double phase;
};

// The frame's group-0 chunk: waves of equal position share one record, the
// loudest channel the main one, the others coded as drops below it (up to 5
// amplitude steps).
ChunkRecord toneChunk(const EncoderLayout &l, const std::vector<PlacedTone> &list, int frame) {
  const int coded = l.codedChannels() + (l.embeddedStereo ? 2 : 0);  // the tonal reads' channels
  std::map<int, std::vector<std::pair<int, int>>> byF;  // f -> (channel, coded phase)
  std::map<int, std::vector<int>> ampByF;
  for (const PlacedTone &c : list) {
    byF[c.c.f].push_back({c.channel, tonePhaseCode(l, c.c.f, c.phase, frame)});
    ampByF[c.c.f].push_back(c.c.amplitude);
  }
  TonalSlotRecord slot;
  for (auto &[f, chans] : byF) {
    const std::vector<int> &amps = ampByF[f];
    size_t main = 0;
    for (size_t i = 1; i < chans.size(); ++i)
      if (amps[i] > amps[main]) main = i;
    TonalWaveRecord wave;
    wave.f = f;
    wave.mainChannel = chans[main].first;
    wave.amplitude = amps[main];
    wave.phase = chans[main].second;
    for (int c = 0; c < coded; ++c) {
      if (c == wave.mainChannel) continue;
      TonalChannelRecord rec;
      for (size_t i = 0; i < chans.size(); ++i) {
        if (chans[i].first != c) continue;
        rec.present = true;
        rec.amplitudeDrop = std::min(5, amps[main] - amps[i]);
        rec.phaseDrop = (chans[main].second - chans[i].second) & 7;
      }
      wave.others.push_back(rec);
    }
    slot.waves.push_back(wave);
  }
  LsbWriter w;
  putTonalGroup(w, kToneGroup, coded, {slot});
  return {kToneChunkId, w.bytes()};
}

}  // namespace

namespace {

// Level counts of the ranks for a profile code, from the profile rule (the
// encoder's own copy, so that a fault in the decoder's shows).
std::vector<int> profileLevels(uint32_t code, int n, int F) {
  const int pivot = static_cast<int>(code & 7), boost = static_cast<int>((code >> 3) & 7),
            tilt = static_cast<int>(code >> 6);
  std::vector<int> lv(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int f = F * i / n;
    const int v = 18000 / (f * 12 / 1000 + 100 + 40 * tilt) + 20 * boost;
    lv[static_cast<size_t>(i)] = v < 96 ? 1 : v < 141 ? 2 : v < 181 ? 3 : v < 231 ? 4 : 5;
  }
  std::array<int, 8> c;
  for (int i = 0; i < 8; ++i) c[static_cast<size_t>(i)] = lv[static_cast<size_t>(i)];
  lv[static_cast<size_t>(pivot)] = c[0];
  int k = 1, lower = 0;
  if (pivot >= 3) {
    lv[0] = c[1];
    lv[1] = c[2];
    k = 3;
    lower = 2;
  }
  int pos = pivot, step = -1;
  while (k < 7) {
    do {
      pos += step;
      step = step > 0 ? -(std::abs(step) + 1) : std::abs(step) + 1;
    } while (pos < lower || pos > 7);
    lv[static_cast<size_t>(pos)] = c[static_cast<size_t>(k++)];
  }
  if (pivot == 7) std::swap(lv[6], lv[7]);
  return lv;
}

// The levels a mode's samples take (Q25).
const int32_t *modeLevels(int mode, int &count) {
  switch (mode) {
    case 1: count = 2; return lbrdec_ResidualQuantizednLevel10;
    case 2: count = 3; return lbrdec_ResidualLevels3;
    case 3: count = 5; return lbrdec_ResidualLevels5;
    case 4: count = 8; return lbr_ResidualLevels8;
    default: count = 16; return lbr_ResidualLevels16;
  }
}

// Largest level magnitude of a mode, as a fraction of 2^25.
double modePeak(int mode) {
  int count = 0;
  const int32_t *levels = modeLevels(mode, count);
  return levels[count - 1] / 33554432.0;
}

// Index of the level of `levels` nearest v.
int nearest(const int32_t *levels, int count, double v) {
  int best = 0;
  double bd = 1e300;
  for (int i = 0; i < count; ++i) {
    const double d = std::fabs(levels[i] / 33554432.0 - v);
    if (d < bd) {
      bd = d;
      best = i;
    }
  }
  return best;
}

// Sub-band samples of one coded channel (at the core rate) for the whole
// signal: [sub-band][sample], 4 per half sub-frame. The decoder's spectrum of
// half H is its short transform of the sub-band samples of halves H - 1 and
// H, then the alias cancellation; the spectrum that reconstructs the input is
// its forward MDCT over [H M, H M + 2M) with a window that makes the
// decoder's overlap-add exact. Both decoder steps are inverted here.
std::vector<std::vector<double>> subbandSamples(const std::vector<double> &x, int n, int halves) {
  const int M = 4 * n, N = 2 * M, step = 768 / M;
  // The decoder's gain of the inverse transform and its synthesis window.
  const double g = 0.5 * std::min(1.0, 8.0 / std::sqrt(static_cast<double>(N)));
  std::vector<double> ws(static_cast<size_t>(N)), wa(static_cast<size_t>(N));
  for (int i = 0; i < M; ++i) {
    ws[static_cast<size_t>(i)] = lbrdec_LongWin[i * step] / 2147483648.0;
    ws[static_cast<size_t>(N - 1 - i)] = ws[static_cast<size_t>(i)];
  }
  for (int i = 0; i < N; ++i) {
    const int j = i % M;
    const double d = ws[static_cast<size_t>(j)] * ws[static_cast<size_t>(j)] +
                     ws[static_cast<size_t>(j + M)] * ws[static_cast<size_t>(j + M)];
    wa[static_cast<size_t>(i)] = ws[static_cast<size_t>(i)] / d;
  }
  std::vector<double> basis(static_cast<size_t>(N) * static_cast<size_t>(M));
  for (int m = 0; m < N; ++m)
    for (int k = 0; k < M; ++k)
      basis[static_cast<size_t>(m) * static_cast<size_t>(M) + static_cast<size_t>(k)] =
          std::cos(2 * M_PI / N * (m + 0.5 + N / 4.0) * (k + 0.5));
  const double alpha = 2.0 / (g * M);

  // The short transform's matrix (line j from folded value m) inverted.
  double A[4][4], inv[4][4];
  for (int j = 0; j < 4; ++j)
    for (int m = 0; m < 4; ++m) A[j][m] = lbrdec_CoefMDCT3[4 * m + j] / 2147483648.0;
  {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? A[i][j] : (j - 4 == i ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
      int p = c;
      for (int r = c + 1; r < 4; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
      for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[p][j]);
      const double d = a[c][c];
      for (int j = 0; j < 8; ++j) a[c][j] /= d;
      for (int r = 0; r < 4; ++r) {
        if (r == c) continue;
        const double f = a[r][c];
        for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
      }
    }
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) inv[i][j] = a[i][j + 4];
  }
  const double w[4] = {lbrdec_ShortWin[0] / 2147483648.0, lbrdec_ShortWin[1] / 2147483648.0,
                       lbrdec_ShortWin[2] / 2147483648.0, lbrdec_ShortWin[3] / 2147483648.0};
  const double A0 = lbrdec_CoefAliasCancal[0] / 2147483648.0, A1 = lbrdec_CoefAliasCancal[1] / 2147483648.0;

  // Folded values t of every half (one extra half for the last samples).
  std::vector<std::vector<std::array<double, 4>>> t(static_cast<size_t>(halves + 1),
                                                    std::vector<std::array<double, 4>>(static_cast<size_t>(n)));
  std::vector<double> X(static_cast<size_t>(M));
  for (int H = 0; H <= halves; ++H) {
    for (int k = 0; k < M; ++k) {
      double acc = 0;
      for (int m = 0; m < N; ++m) {
        const size_t at = static_cast<size_t>(H) * static_cast<size_t>(M) + static_cast<size_t>(m);
        if (at >= x.size()) break;
        acc += wa[static_cast<size_t>(m)] * x[at] *
               basis[static_cast<size_t>(m) * static_cast<size_t>(M) + static_cast<size_t>(k)];
      }
      X[static_cast<size_t>(k)] = alpha * acc;
    }
    // Undo the alias cancellation of each boundary from sub-band 12 up.
    if (n >= 16)
      for (int b = 12; b <= n - 2; ++b) {
        auto undo = [&](size_t lo, size_t hi, double Ac) {
          const double a = 1 - Ac, c = Ac, d = a * a + c * c;
          const double y0 = X[lo], y1 = X[hi];
          X[lo] = (a * y0 - c * y1) / d;
          X[hi] = (c * y0 + a * y1) / d;
        };
        undo(static_cast<size_t>(4 * b + 2), static_cast<size_t>(4 * b + 5), A1);
        undo(static_cast<size_t>(4 * b + 3), static_cast<size_t>(4 * b + 4), A0);
      }
    for (int b = 0; b < n; ++b)
      for (int m = 0; m < 4; ++m) {
        double acc = 0;
        for (int j = 0; j < 4; ++j) acc += inv[m][j] * X[static_cast<size_t>(4 * b + j)];
        t[static_cast<size_t>(H)][static_cast<size_t>(b)][static_cast<size_t>(m)] = acc;
      }
  }
  // Samples of half H from t2, t3 of half H and t0, t1 of half H + 1.
  std::vector<std::vector<double>> out(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(4 * halves)));
  const double e12 = w[1] * w[1] + w[2] * w[2], e03 = w[0] * w[0] + w[3] * w[3];
  for (int H = 0; H < halves; ++H)
    for (int b = 0; b < n; ++b) {
      const auto &now = t[static_cast<size_t>(H)][static_cast<size_t>(b)];
      const auto &next = t[static_cast<size_t>(H + 1)][static_cast<size_t>(b)];
      double *o = &out[static_cast<size_t>(b)][static_cast<size_t>(4 * H)];
      o[1] = (w[2] * now[2] + w[1] * next[0]) / e12;
      o[2] = (w[1] * now[2] - w[2] * next[0]) / e12;
      o[0] = (w[3] * now[3] + w[0] * next[1]) / e03;
      o[3] = (w[0] * now[3] - w[3] * next[1]) / e03;
    }
  return out;
}

// The residual chunks of one channel pair (c2 == c1 for a single channel)
// for one frame, written in the order the decoder reads them.
class PairWriter {
 public:
  PairWriter(const EncoderLayout &l, uint32_t profile, const std::array<const std::vector<std::vector<double>> *, 2> &sb,
             size_t frameStart, bool pair, bool first, bool matrixing)
      : l_(l), n_(l.subbands()), L_(l.lowBand()), T_(l.band14k()), Hb_(l.highBand()), pair_(pair), first_(first),
        matrixing_(matrixing), sb_(sb),
        start_(frameStart), profile_(profile) {
    level_ = profileLevels(profile, n_, static_cast<int>(l.coreRate()));
    B_ = lbr_ScalefactorToGrid1[n_ - 1] + 1;
    m_ = n_ - 1 > 4 ? n_ - 4 : 1;
    analyse();
  }

  void write(std::vector<ChunkRecord> &chunks, int slot) {
    chunks.push_back({static_cast<uint8_t>(0x30 + slot), grid1Chunk()});
    LsbWriter hi, ts1, ts2;
    // High grids.
    hi.put(profile_, 8);
    lpcSets(hi, 2 * 2);
    timeSamples(hi, 0, 2, 0);
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < chans(); ++c) envelope(hi, c, b);
    pad(hi);
    chunks.push_back({static_cast<uint8_t>(0x40 + slot), hi.bytes()});
    // Time samples 1.
    lpcSets(ts1, 1);
    timeSamples(ts1, 2, 4, 0);
    grid2(ts1, 0, 0, 0);
    timeSamples(ts1, 4, 6, 0);
    pad(ts1);
    chunks.push_back({static_cast<uint8_t>(0x50 + slot), ts1.bytes()});
    // Time samples 2.
    grid2(ts2, 1, 3, 0);
    timeSamples(ts2, 6, T_, 0);
    if (pair_) {
      for (int b = 2; b < B_; ++b)
        if (lbr_Grid1ToLowRes[b] >= L_) envelope(ts2, 1, b);
      for (int g = 0; g < m_; ++g)
        if (g + 4 >= L_) average(ts2, 1, g);
    }
    grid2(ts2, 0, 3, 1);
    timeSamples(ts2, L_, n_, 1);
    pad(ts2);
    chunks.push_back({static_cast<uint8_t>(0x60 + slot), ts2.bytes()});
  }

 private:
  int chans() const { return pair_ ? 2 : 1; }

  static void pad(LsbWriter &w) {
    // The decoder's thresholds (20, 24, 28, 32 bits left) are met by every
    // value of the chunk: zero bytes after the last one.
    w.alignByte();
    for (int i = 0; i < 8; ++i) w.put(0, 8);
  }

  // Scale indexes: per channel, sub-band and 16-sample slot, the smallest
  // whose step holds the slot's peak at the sub-band's mode; then the grids
  // that give them: grid 1 per slot for sub-bands 0 to 3, a constant grid 1
  // from band 4 up with the grid-3 average and values per sub-band.
  void analyse() {
    // Sum and difference, slot by slot, in the sub-bands below lowBand where
    // the channels differ by less than a quarter of their sum's energy.
    matrix_.assign(static_cast<size_t>(n_), 0);
    if (pair_ && matrixing_)
      for (int s = 0; s < std::min(L_, n_); ++s)
        for (int t = 0; t < 8; ++t) {
          double sum = 0, diff = 0;
          for (int i = 16 * t; i < 16 * t + 16; ++i) {
            sum += std::pow(raw(0, s, i) + raw(1, s, i), 2);
            diff += std::pow(raw(0, s, i) - raw(1, s, i), 2);
          }
          if (diff < 0.25 * sum) matrix_[static_cast<size_t>(s)] |= 1u << t;
        }
    // Ranks: 0 to 5 are sub-bands 0 to 5; 6 to band14k - 1 and band14k up
    // are given to the sub-bands of their range by falling energy.
    rankBand_.assign(static_cast<size_t>(n_), 0);
    for (int k = 0; k < std::min(6, n_); ++k) rankBand_[static_cast<size_t>(k)] = k;
    auto energy = [&](int s) {
      double e = 0;
      for (int c = 0; c < chans(); ++c)
        for (int i = 0; i < 128; ++i) e += std::pow(sample(c, s, i), 2);
      return e;
    };
    for (auto [lo, hi] : {std::pair<int, int>{6, std::max(6, std::min(T_, n_))}, {std::max(6, std::min(T_, n_)), n_}}) {
      std::vector<int> s;
      for (int b = lo; b < hi; ++b) s.push_back(b);
      std::stable_sort(s.begin(), s.end(), [&](int a, int b) { return energy(a) > energy(b); });
      for (size_t i = 0; i < s.size(); ++i) rankBand_[static_cast<size_t>(lo) + i] = s[i];
    }
    modeOf_.assign(static_cast<size_t>(n_), 1);
    for (int k = 0; k < n_; ++k) modeOf_[static_cast<size_t>(rankBand_[static_cast<size_t>(k)])] = level_[static_cast<size_t>(k)];

    for (int c = 0; c < chans(); ++c) {
      for (int s = 0; s < n_; ++s) {
        const double peak = modePeak(modeOf_[static_cast<size_t>(s)]);
        std::array<int, 8> idx;
        for (int t = 0; t < 8; ++t) {
          double p = 0;
          for (int i = 16 * t; i < 16 * t + 16; ++i) p = std::max(p, std::fabs(sample(c, s, i)));
          int I = 0;
          while (I < 55 && lbr_xLawToLinear[I] / 32.0 * peak < p) ++I;
          // A step or two finer may clip the peak but fit the rest better.
          double best = 1e300;
          int chosen = I;
          for (int J = std::max(0, I - 2); J <= I; ++J) {
            const double e = slotError(c, s, t, J);
            if (e < best) {
              best = e;
              chosen = J;
            }
          }
          idx[static_cast<size_t>(t)] = chosen;
        }
        if (s < 4) {
          for (int t = 0; t < 8; ++t) grid1_[c][s][static_cast<size_t>(t)] = std::min(56, idx[static_cast<size_t>(t)]);
          for (int t = 0; t < 8; ++t) index_[c][s][t] = grid1_[c][s][static_cast<size_t>(t)];
          continue;
        }
        const int Imax = *std::max_element(idx.begin(), idx.end());
        const int g = s - 4;
        if (s < Hb_) {
          avg_[c][g] = kBase - Imax + 6;
          for (int t = 0; t < 8; ++t) val_[c][g][t] = std::clamp(Imax - 6 - idx[static_cast<size_t>(t)], -6, 5);
        } else {
          avg_[c][g] = kBase - Imax;
          for (int t = 0; t < 8; ++t) val_[c][g][t] = 0;
        }
        avg_[c][g] = std::clamp(avg_[c][g], -16, 56);
        for (int t = 0; t < 8; ++t) index_[c][s][t] = kBase - avg_[c][g] - (s < Hb_ ? val_[c][g][t] : 0);
      }
      for (int b = 4; b < LBR_GRID1_BANDS; ++b) grid1_[c][b].fill(kBase);
    }
  }

  // Squared error of slot t of (c, s) quantised in its mode at index I.
  double slotError(int c, int s, int t, int I) const {
    int count = 0;
    const int32_t *levels = modeLevels(modeOf_[static_cast<size_t>(s)], count);
    const double gain = lbr_xLawToLinear[I] / 32.0;
    double e = 0;
    for (int i = 16 * t; i < 16 * t + 16; ++i) {
      const double x = sample(c, s, i);
      const double q = levels[nearest(levels, count, x / gain)] / 33554432.0 * gain;
      e += (x - q) * (x - q);
    }
    return e;
  }

  double raw(int c, int s, int i) const {
    const auto &v = (*sb_[static_cast<size_t>(c)])[static_cast<size_t>(s)];
    const size_t at = start_ + static_cast<size_t>(i);
    return at < v.size() ? v[at] : 0.0;
  }
  // The samples as coded: in a matrixed slot of a sub-band below lowBand the
  // pair carries sum and difference (the decoder halves them back).
  double sample(int c, int s, int i) const {
    if (pair_ && s < L_ && (matrix_[static_cast<size_t>(s)] >> (i / 16) & 1))
      return c == 0 ? raw(0, s, i) + raw(1, s, i) : raw(0, s, i) - raw(1, s, i);
    return raw(c, s, i);
  }

  void envelope(LsbWriter &w, int c, int b) {
    const auto &e = grid1_[c][b];
    std::vector<EnvelopeRun> runs;
    for (int t = 1; t < 8; ++t) runs.push_back({1, e[static_cast<size_t>(t)] - e[static_cast<size_t>(t - 1)]});
    putEnvelope(w, e[0], runs);
  }

  void average(LsbWriter &w, int c, int g) {
    static const CodeBook book = codeBookFromTree(lbr_ResidualGrid3AverageHuffmanTable);
    putValue(w, book, static_cast<uint32_t>(avg_[c][g] + 16));
  }

  std::vector<uint8_t> grid1Chunk() {
    LsbWriter w;
    for (int b = 2; b < B_; ++b) {
      envelope(w, 0, b);
      if (pair_ && lbr_Grid1ToLowRes[b] < L_) envelope(w, 1, b);
    }
    for (int g = 0; g < m_; ++g) {
      average(w, 0, g);
      if (pair_ && g + 4 < L_) average(w, 1, g);
    }
    // Stereo grids (read when more than 7 bits are left): they only act on
    // sub-bands whose second channel is not coded, and every one is; code 0
    // (unity) throughout. The chunk of the pair at channel 0 then has the
    // other channels' spatial grids, which act only in the spatial layout.
    static const CodeBook grid = codeBookFromTree(lbr_ResidualStereoGridHuffmanTable);
    auto codes = [&](int from) {
      for (int s = from; s < n_; s += 4)
        for (int q = 0; q < 4; ++q) putValue(w, grid, 0);
    };
    if (pair_) {
      w.put(0, 8);  // both channels' offsets
      for (int s = L_; s < n_; s += 4)
        for (int c = 0; c < 2; ++c)
          for (int q = 0; q < 4; ++q) putValue(w, grid, 0);
    }
    if (first_)
      for (int c = 2; c < l_.codedChannels(); ++c) {
        w.put(0, 4);
        codes(0);
      }
    pad(w);
    return w.bytes();
  }

  // Coefficient sets of reflection code 8 throughout: no filter.
  void lpcSets(LsbWriter &w, int setsPerChannel) const {
    for (int c = 0; c < chans(); ++c)
      for (int i = 0; i < setsPerChannel; ++i) w.put(0x88888888u, 32);
  }

  void grid2(LsbWriter &w, int f, int t, int pass) const {
    const int bands = lbr_ScalefactorToGrid2[n_ - 1] + 1;
    for (int g = f; g <= t && g < bands; ++g) {
      const bool secondRead = lbr_Grid2Mapping[g] < L_;
      const int reads = pass == 0 ? (pair_ && secondRead ? 2 : 1) : (pair_ && !secondRead ? 1 : 0);
      for (int r = 0; r < reads; ++r) w.put(0, 8);  // eight empty groups
    }
  }

  void grid3(LsbWriter &w, int c, int g, int pass) {
    if (read3_[c][g]) return;
    const bool second = c == 1 && g + 4 >= L_;
    if (pass == 0 && second) return;
    if (pass != 0 && !second) return;
    std::vector<int> v(8);
    for (int t = 0; t < 8; ++t) v[static_cast<size_t>(t)] = val_[c][g][t];
    putGrid3Group(w, v);
    read3_[c][g] = true;
  }

  void timeSamples(LsbWriter &w, int f, int t, int pass) {
    t = std::min(t, n_);
    for (int k = f; k < t; ++k) {
      const bool assigns = pass == 0 || k >= T_;
      const int sb = rankBand_[static_cast<size_t>(k)];
      if (k >= 6 && assigns) w.put(static_cast<uint32_t>(sb), l_.rangeIndex() + 3);
      const int mode = level_[static_cast<size_t>(k)];
      if (k == 12) {
        const int groups = Hb_ < 5 ? 0 : Hb_ - 4;
        for (int g = 0; g < groups && g < LBR_GRID3_GROUPS; ++g)
          for (int c = 0; c < chans(); ++c) grid3(w, c, g, pass);
      } else if (k < 12 && sb > 3) {
        for (int c = 0; c < chans(); ++c) grid3(w, c, std::max(0, sb - 4), pass);
      }
      if (pair_) {
        if (pass == 0 || sb >= T_) w.put(sb < L_ ? matrix_[static_cast<size_t>(sb)] : 0, 8);
        if (pass != 0 && sb >= L_) w.put(0, 8);   // second code: channels kept
      }
      int first = 0, count = chans();
      if (pair_ && sb >= L_ && k < T_) {
        first = pass == 0 ? 0 : 1;
        count = 1;
      }
      for (int c = first; c < first + count; ++c) {
        w.put(0, 1);  // not sparse
        for (int q = 0; q < 4; ++q) stream(w, c, sb, q, mode);
      }
    }
  }

  // Quantised level index of sample i of (c, s) in mode `mode`.
  double scaled(int c, int s, int i) const {
    const double gain = lbr_xLawToLinear[index_[c][s][i / 16] & 63] / 32.0;
    return gain > 0 ? sample(c, s, i) / gain : 0.0;
  }

  void stream(LsbWriter &w, int c, int s, int q, int mode) {
    static const CodeBook rq30 = codeBookFromTree(lbr_ResidualQuantization30HuffmanTable);
    const int from = 32 * q, to = from + 32;
    switch (mode) {
      case 1:
        for (int sf = from; sf < to; sf += 8) {
          uint32_t bits = 0;
          for (int i = 0; i < 8; ++i)
            if (scaled(c, s, sf + i) >= 0) bits |= 1u << i;
          w.put(bits, 8);
        }
        break;
      case 2:
        for (int p = 0; p < 128; p += 5) {
          if (p < from || p >= to) continue;
          uint32_t code = 0;
          for (int j = 0; j < 5; ++j)
            code = code * 3 + static_cast<uint32_t>(p + j < 128 ? nearest(lbrdec_ResidualLevels3, 3, scaled(c, s, p + j)) : 1);
          w.put(code, 8);
        }
        break;
      case 3:
        for (int p = 0; p < 128; p += 3) {
          if (p < from || p >= to) continue;
          uint32_t code = 0;
          for (int j = 0; j < 3; ++j)
            code = code * 5 + static_cast<uint32_t>(p + j < 128 ? nearest(lbrdec_ResidualLevels5, 5, scaled(c, s, p + j)) : 2);
          w.put(code, 7);
        }
        break;
      case 4:
        for (int i = from; i < to; ++i)
          putValue(w, rq30, static_cast<uint32_t>(nearest(lbr_ResidualLevels8, 8, scaled(c, s, i))));
        break;
      default:
        for (int i = from; i < to; ++i) w.put(static_cast<uint32_t>(nearest(lbr_ResidualLevels16, 16, scaled(c, s, i))), 4);
        break;
    }
  }

  static constexpr int kBase = 40;  // grid 1 from band 4 up
  const EncoderLayout &l_;
  int n_, L_, T_, Hb_;
  bool pair_, first_;  // a channel pair; the pair at channel 0
  bool matrixing_;
  std::array<const std::vector<std::vector<double>> *, 2> sb_;
  size_t start_;
  uint32_t profile_;
  std::vector<int> level_, rankBand_, modeOf_;
  std::vector<uint32_t> matrix_;  // per sub-band below lowBand: matrixed slots
  int B_ = 0, m_ = 0;
  std::array<std::array<int, 8>, LBR_GRID1_BANDS> grid1_[2]{};
  int avg_[2][LBR_GRID3_GROUPS]{};
  int val_[2][LBR_GRID3_GROUPS][8]{};
  int index_[2][64][8]{};
  bool read3_[2][LBR_GRID3_GROUPS]{};
};

}  // namespace

namespace {

// The half sub-frame of a burst's first use: its slot's start in the tonal
// time of its frame, which begins at sub-frame 11.
double burstFirstHalf(const ToneBurst &b) {
  const int t = 4 - b.group;
  return 2.0 * (16 * b.frame + 11) + 2.0 * (b.slot - 1) * (1 << t);
}

}  // namespace

CodedTone codeBurst(const EncoderLayout &layout, const ToneBurst &b) {
  CodedTone c = codeAt(layout, b.group, b.frequency, b.amplitude);
  c.phase = codePhase(phaseTerms(layout, b.group, c.f, b.phase, burstFirstHalf(b)), b.phase).second;
  return c;
}

BurstSpan burstSpan(const EncoderLayout &layout, const ToneBurst &b) {
  const size_t K = static_cast<size_t>(layout.lines() * layout.factor);
  const size_t halves = size_t{4} << (4 - b.group);  // two slot lengths
  return {static_cast<size_t>(burstFirstHalf(b)) * K, halves * K};
}

std::vector<std::vector<uint8_t>> LbrEncoder::encodeBursts(const std::vector<ToneBurst> &bursts, int frames) const {
  const EncoderLayout &l = layout_;
  const int coded = l.codedChannels();
  std::vector<std::vector<uint8_t>> out;
  for (int F = 0; F < frames; ++F) {
    FrameRecord fr;
    fr.id = 4;
    for (int g = 0; g < 5; ++g) {
      std::vector<TonalSlotRecord> slots(static_cast<size_t>(1) << g);
      bool any = false;
      for (const ToneBurst &b : bursts) {
        if (b.group != g || b.frame != F) continue;
        if (b.slot < 1 || b.slot > (1 << g)) throw std::invalid_argument("burst slot outside its group");
        const int ch = l.codedOf(b.channel);
        if (ch >= coded) throw std::invalid_argument("bursts on the LFE are not coded");
        const CodedTone c = codeAt(l, g, b.frequency, b.amplitude);
        TonalWaveRecord w;
        w.f = c.f >> g;
        w.mainChannel = ch;
        w.amplitude = c.amplitude;
        w.phase = codePhase(phaseTerms(l, g, c.f, b.phase, burstFirstHalf(b)), b.phase).first;
        w.others.assign(static_cast<size_t>(coded - 1), TonalChannelRecord{});
        auto &waves = slots[static_cast<size_t>(b.slot - 1)].waves;
        waves.push_back(w);
        std::sort(waves.begin(), waves.end(), [](const TonalWaveRecord &a, const TonalWaveRecord &z) { return a.f < z.f; });
        any = true;
      }
      if (!any) continue;
      LsbWriter w;
      putTonalGroup(w, g, coded, slots);
      fr.chunks.push_back({static_cast<uint8_t>(0x15 - g), w.bytes()});
    }
    out.push_back(streamFrame(fr));
  }
  return out;
}

std::vector<std::vector<uint8_t>> LbrEncoder::encodeTones(const std::vector<Tone> &tones, int frames) const {
  return encode(tones, {}, frames);
}

std::vector<std::vector<uint8_t>> LbrEncoder::encodePcm(const std::vector<std::vector<double>> &pcm) const {
  return encode({}, pcm, 0);
}

std::vector<std::vector<uint8_t>> LbrEncoder::encode(const std::vector<Tone> &tones,
                                                     const std::vector<std::vector<double>> &pcm, int frames) const {
  const EncoderLayout &l = layout_;
  if (!pcm.empty() && static_cast<int>(pcm.size()) != l.channels)
    throw std::invalid_argument("one PCM channel per output channel");
  const int n = l.subbands();
  const int coded = l.codedChannels();
  const int coreFrame = l.codedFrameSamples();
  size_t longest = 0;
  for (const auto &c : pcm) longest = std::max(longest, c.size());
  frames = std::max(frames, static_cast<int>((longest + static_cast<size_t>(coreFrame) - 1) / static_cast<size_t>(coreFrame)));

  std::vector<PlacedTone> placed;
  std::vector<Tone> lfeTones;
  // With the embedded stereo pair the tonal reads' channels 0 and 1 are the
  // pair's, the coded channels follow.
  const int pairShift = l.embeddedStereo ? 2 : 0;
  for (const Tone &t : tones) {
    if (l.embeddedStereo && t.channel >= l.channels) {
      if (!pcm.empty()) throw std::invalid_argument("the embedded stereo pair carries tones only");
      placed.push_back({codeTone(l, t.frequency, t.amplitude), t.channel - l.channels, t.phase});
      continue;
    }
    const int ch = l.codedOf(t.channel);
    if (ch >= coded) lfeTones.push_back(t);
    else placed.push_back({codeTone(l, t.frequency, t.amplitude), ch + pairShift, t.phase});
  }
  if (l.embeddedStereo && !pcm.empty()) throw std::invalid_argument("the embedded stereo pair carries tones only");
  std::vector<std::vector<std::vector<double>>> sub(static_cast<size_t>(coded));
  const std::vector<double> *lfeIn = nullptr;
  for (int o = 0; o < static_cast<int>(pcm.size()); ++o) {
    const int c = l.codedOf(o);
    if (c >= coded) lfeIn = &pcm[static_cast<size_t>(o)];
    else sub[static_cast<size_t>(c)] = subbandSamples(pcm[static_cast<size_t>(o)], n, frames * 32);
  }
  // Profiles from the finest down, until the frame fits the decoder's limit.
  static const uint32_t kProfiles[] = {0x38, 0x30, 0x28, 0x20, 0x18, 0x10, 0x08, 0x00, 0x40, 0x80, 0xC0};
  const size_t limit = l.maxFrameBytes();
  std::vector<std::vector<uint8_t>> out;
  LfeAdpcmEncoder lfe(false);
  for (int F = 0; F < frames; ++F) {
    std::vector<ChunkRecord> fixed;
    if (l.lfe) {
      // The LFE at every 64th of the frame: the PCM's (at the coded rate)
      // and the LFE tones (at the output rate).
      const int factor = lfeFactor(l);
      std::vector<double> x(64, 0.0);
      for (int k = 0; k < 64; ++k) {
        const size_t at = static_cast<size_t>((64 * F + k) * (l.codedFrameSamples() / 64));
        if (lfeIn != nullptr && at < lfeIn->size()) x[static_cast<size_t>(k)] = (*lfeIn)[at];
        for (const Tone &t : lfeTones)
          x[static_cast<size_t>(k)] += t.amplitude * std::cos(2 * M_PI * t.frequency / l.sampleRate *
                                                                  static_cast<double>((64 * F + k) * factor) + t.phase);
      }
      fixed.push_back(lfeChunk(lfe, x));
    }
    if (!placed.empty()) fixed.push_back(toneChunk(l, placed, F));
    std::vector<uint8_t> bytes;
    for (uint32_t profile : kProfiles) {
      FrameRecord fr;
      fr.id = 4;
      fr.chunks = fixed;
      if (!pcm.empty())
        for (int c1 = 0, slot = 0; c1 < coded; c1 += 2, ++slot) {
          const bool pair = c1 + 1 < coded;
          PairWriter pw(l, profile, {&sub[static_cast<size_t>(c1)], &sub[static_cast<size_t>(pair ? c1 + 1 : c1)]},
                        static_cast<size_t>(F) * 128, pair, c1 == 0, l.matrixing);
          pw.write(fr.chunks, slot);
        }
      bytes = streamFrame(fr);
      if (pcm.empty() || bytes.size() <= limit) break;
    }
    out.push_back(bytes);
  }
  return out;
}

}  // namespace zortest::lbr
