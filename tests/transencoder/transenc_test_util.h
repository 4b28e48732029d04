// Test helpers of the trans-encoder: an instance in aligned memory, signal
// generators, and a reader of the frames it writes (written from the frame
// syntax, independent of the encoder's packer).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "support/bit_writer.h"
#include "transencoder/transenc1m5_internal.h"
#include "zor_transenc1m5.h"

namespace transenc_test {

// Blocks from std::aligned_alloc must go back through std::free; the default deleter of unique_ptr
// would use delete and does not compile for void.
struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};

// An instance in a caller block, as the adapter places it.
class Encoder {
 public:
  Encoder() {
    zorUInt32 align = 0;
    const zorUInt32 size = ZORTransEnc1m5_Sizeof(&align);
    // std::aligned_alloc takes a size that is a multiple of the alignment, hence the rounding up:
    // size 1000 with align 16 gives 1015 / 16 * 16 = 1008.
    block_.reset(std::aligned_alloc(align, (size + align - 1) / align * align));
    inst_ = ZORTransEnc1m5_Initialize(block_.get());
  }
  ZORTransEnc1m5Instance *get() const { return inst_; }
  bool init(int channels, int lfe, int rate, int pcmBits = 24, int es = 0) {
    ZORTransEnc1m5Config cfg{channels, lfe, pcmBits, 1, rate, es};
    return ZORTransEnc1m5_Init(inst_, &cfg) == 1;
  }
  // Encodes one frame from per-channel sample arrays (main channels, then
  // LFE); returns the frame bits and leaves the output in words().
  int encode(const std::vector<std::vector<int32_t>> &in, size_t offset = 0) {
    // The offset, in samples, applies to every channel alike, so reference() can walk whole
    // signals with f * len. Nothing checks the range: the channels must hold a full frame from the
    // offset on.
    std::vector<const zorInt32 *> ptrs;
    for (const auto &ch : in) ptrs.push_back(ch.data() + offset);
    zorUInt32 bytes = 0;
    const int bits = ZORTransEnc1m5_Encode_Frame(inst_, ptrs.data(), out_.data(), 0, &bytes);
    bytes_ = bytes;
    return bits;
  }
  const std::vector<zorUInt16> &words() const { return out_; }
  zorUInt32 bytes() const { return bytes_; }
  // The frame as stream bytes (each 16-bit word high byte first).
  std::vector<uint8_t> streamBytes() const {
    // Converts the whole 1024-word buffer, not just bytes() of it, so the result has 2048 bytes; a
    // word 0x1234 becomes 0x12, 0x34.
    std::vector<uint8_t> b;
    for (zorUInt16 w : out_) {
      b.push_back(static_cast<uint8_t>(w >> 8));
      b.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return b;
  }

 private:
  std::unique_ptr<void, FreeDeleter> block_;
  ZORTransEnc1m5Instance *inst_ = nullptr;
  // The 0xEEEE fill keeps words the encoder left unwritten from passing for zero padding.
  std::vector<zorUInt16> out_ = std::vector<zorUInt16>(1024, 0xEEEE);
  zorUInt32 bytes_ = 0;
};

inline std::vector<int32_t> tone(size_t n, double freq, double rate, double amplitude, double phase = 0) {
  std::vector<int32_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * freq * i / rate + phase)));
  return s;
}

// The amplitude is the standard deviation, not the peak, and must be above 0. Single samples
// exceed it, so they are clamped to the signed 24-bit range before rounding.
inline std::vector<int32_t> noise(size_t n, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, amplitude);
  std::vector<int32_t> s(n);
  for (auto &v : s) {
    double x = d(rng);
    if (x > 8388607) x = 8388607;
    if (x < -8388608) x = -8388608;
    v = static_cast<int32_t>(std::lround(x));
  }
  return s;
}

using Signal = std::vector<int32_t>;

// Delay of y against x (0..maxLag) by the largest cross-correlation.
inline int delayOf(const Signal &x, const Signal &y, int maxLag, size_t from, size_t count) {
  int best = 0;
  // Starts below any reachable sum so that lag 0 is accepted even with a negative correlation; the
  // strict comparison below keeps the smallest lag on a tie.
  double bestC = -1e300;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double c = 0;
    // The end of y cuts the sum short for large lags, while x is not checked: from + count must
    // stay within x.size().
    for (size_t i = from; i < from + count && i + static_cast<size_t>(lag) < y.size(); ++i)
      c += double(x[i]) * y[i + static_cast<size_t>(lag)];
    if (c > bestC) {
      bestC = c;
      best = lag;
    }
  }
  return best;
}

// SNR in dB of y (delayed by lag) against x over [from, from + count).
inline double snrDb(const Signal &x, const Signal &y, int lag, size_t from, size_t count) {
  double s = 0, e = 0;
  for (size_t i = from; i < from + count; ++i) {
    const double a = x[i], b = y[i + static_cast<size_t>(lag)];
    s += a * a;
    e += (a - b) * (a - b);
  }
  // The differences are whole numbers, so a nonzero error is at least 1 and the floor acts only on
  // an exact match, where it prevents a division by zero: s = 1e10 then gives 190 dB.
  return 10 * std::log10(s / std::max(e, 1e-9));
}

// White noise through a windowed-sinc low-pass at `cutoff` of the rate:
// keeps the noise inside the subbands coded with ABITS (the top two are
// rebuilt from random vectors at the right level, not the right waveform).
inline Signal lowPassNoise(size_t n, double rms, double cutoff, unsigned seed) {
  // The furthest read below is white[n - 1 + 126], which the 128 extra samples cover.
  const Signal white = noise(n + 128, rms, seed);
  constexpr int kTaps = 127;
  std::vector<double> h(kTaps);
  double sum = 0;
  for (int i = 0; i < kTaps; ++i) {
    const double m = i - (kTaps - 1) / 2.0;
    // At the centre tap, i = 63, m is 0 and the quotient would be 0 / 0; its limit 2 * cutoff is
    // used instead.
    const double sinc = m == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * m) / (M_PI * m);
    h[static_cast<size_t>(i)] = sinc * (0.42 - 0.5 * std::cos(2 * M_PI * i / (kTaps - 1)) + 0.08 * std::cos(4 * M_PI * i / (kTaps - 1)));
    sum += h[static_cast<size_t>(i)] * h[static_cast<size_t>(i)];
  }
  Signal out(n);
  for (size_t i = 0; i < n; ++i) {
    double acc = 0;
    for (int k = 0; k < kTaps; ++k) acc += h[static_cast<size_t>(k)] * white[i + static_cast<size_t>(k)];
    // The two sqrt(2 * cutoff) factors cancel, leaving acc / sqrt(sum). As sum is the filter's
    // power gain for white noise, the output keeps about the requested rms whatever the cutoff.
    out[i] = static_cast<int32_t>(std::lround(acc / std::sqrt(sum * 2 * cutoff) * std::sqrt(2 * cutoff)));
  }
  return out;
}

struct Header {
  uint32_t sync, ftype, shortCount, cpf, nblks, fsize, amode, sfreq, rate;
  uint32_t flags[5], extId, ext, aspf, lff, hflag, filts, vernum, chist, pcmr, sumf, sums, dialnorm;
  uint32_t subfs, pchs;
  uint32_t subs[5], vqsub[5], joinx[5], thuff[5], shuff[5], bhuff[5], sel[10][5];
  size_t bits;
};

struct Subframe {
  uint32_t ssc, psc;
  int pmode[5][32], pvq[5][32], abits[5][30], tmode[5][30], scale[5][32][2], vq[5][2];
  int lfe[8], lfeScale;
  std::vector<uint32_t> codes[2][5][30];
  uint32_t dsync[2];
  size_t end;  // bit position after the last DSYNC
};

inline Header readHeader(zortest::ReferenceReader &r) {
  Header h{};
  h.sync = r.read(32);
  h.ftype = r.read(1);
  h.shortCount = r.read(5);
  h.cpf = r.read(1);
  h.nblks = r.read(7);
  h.fsize = r.read(14);
  h.amode = r.read(6);
  h.sfreq = r.read(4);
  h.rate = r.read(5);
  for (auto &f : h.flags) f = r.read(1);
  h.extId = r.read(3);
  h.ext = r.read(1);
  h.aspf = r.read(1);
  h.lff = r.read(2);
  h.hflag = r.read(1);
  // With cpf set, 16 more bits sit here; they must be consumed, or the fields after them would be
  // read 16 bits early.
  if (h.cpf) r.read(16);
  h.filts = r.read(1);
  h.vernum = r.read(4);
  h.chist = r.read(2);
  h.pcmr = r.read(3);
  h.sumf = r.read(1);
  h.sums = r.read(1);
  h.dialnorm = r.read(4);
  h.subfs = r.read(4);
  h.pchs = r.read(3);
  // pchs holds the channel count minus one: 4 means five channels, the most the arrays can hold.
  const int ch = static_cast<int>(h.pchs) + 1;
  for (int c = 0; c < ch; ++c) h.subs[c] = r.read(5);
  for (int c = 0; c < ch; ++c) h.vqsub[c] = r.read(5);
  for (int c = 0; c < ch; ++c) h.joinx[c] = r.read(3);
  for (int c = 0; c < ch; ++c) h.thuff[c] = r.read(2);
  for (int c = 0; c < ch; ++c) h.shuff[c] = r.read(3);
  for (int c = 0; c < ch; ++c) h.bhuff[c] = r.read(3);
  for (int c = 0; c < ch; ++c) h.sel[0][c] = r.read(1);
  for (int s = 1; s <= 4; ++s)
    for (int c = 0; c < ch; ++c) h.sel[s][c] = r.read(2);
  for (int s = 5; s <= 9; ++s)
    for (int c = 0; c < ch; ++c) h.sel[s][c] = r.read(3);
  h.bits = r.pos();
  return h;
}

inline Subframe readSubframe(zortest::ReferenceReader &r, int ch, bool lfe) {
  static const int kBlockBits[8] = {0, 7, 10, 12, 13, 15, 17, 19};
  Subframe s{};
  s.ssc = r.read(2);
  s.psc = r.read(3);
  // The flags of all channels come before the first 12-bit index, so which indices exist is known
  // when they are read; the same goes for abits ahead of tmode.
  for (int c = 0; c < ch; ++c)
    for (int b = 0; b < 32; ++b) s.pmode[c][b] = static_cast<int>(r.read(1));
  for (int c = 0; c < ch; ++c)
    for (int b = 0; b < 32; ++b)
      if (s.pmode[c][b]) s.pvq[c][b] = static_cast<int>(r.read(12));
  for (int c = 0; c < ch; ++c)
    for (int b = 0; b < 30; ++b) s.abits[c][b] = static_cast<int>(r.read(5));
  for (int c = 0; c < ch; ++c)
    for (int b = 0; b < 30; ++b)
      if (s.abits[c][b]) s.tmode[c][b] = static_cast<int>(r.read(2));
  // A band with no allocation has no scale factor, and a nonzero tmode adds a second one. Bands 30
  // and 31 have no abits and take one unconditionally.
  for (int c = 0; c < ch; ++c) {
    for (int b = 0; b < 30; ++b) {
      if (!s.abits[c][b]) continue;
      s.scale[c][b][0] = static_cast<int>(r.read(7));
      if (s.tmode[c][b]) s.scale[c][b][1] = static_cast<int>(r.read(7));
    }
    for (int b = 30; b < 32; ++b) s.scale[c][b][0] = static_cast<int>(r.read(7));
  }
  for (int c = 0; c < ch; ++c)
    for (int b = 0; b < 2; ++b) s.vq[c][b] = static_cast<int>(r.read(10));
  if (lfe) {
    for (int &v : s.lfe) v = r.readSigned(8);
    s.lfeScale = static_cast<int>(r.read(8));
  }
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < ch; ++c) {
      for (int b = 0; b < 30; ++b) {
        const int a = s.abits[c][b];
        if (a == 0) continue;
        // Allocations 1 to 7 are stored as two block codes, larger ones as eight codes of a - 3
        // bits. So a = 3 reads 2 * 12 = 24 bits and a = 10 reads 8 * 7 = 56.
        const int n = a <= 7 ? 2 : 8;
        const int w = a <= 7 ? kBlockBits[a] : a - 3;
        for (int i = 0; i < n; ++i) s.codes[k][c][b].push_back(r.read(w));
      }
    }
    s.dsync[k] = r.read(16);
  }
  s.end = r.pos();
  return s;
}

}  // namespace transenc_test
