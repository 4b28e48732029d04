/*
 * Splits PCM into two half-rate bands and joins such bands again. Both directions are built from
 * lifting steps, each changing one band by a rounded product of the other, so repeating the steps
 * in reverse order with the opposite sign restores the integers exactly despite the rounding.
 * Synthesis runs a rotation and then eight filter stages, delaying a by one sample between stages;
 * analysis runs the stages backwards, advancing a instead, and undoes the rotation last. Analysis
 * also records, per frame and channel, the seven delayed samples that synthesis takes as its taps.
 */
#include "support/xll_band_analysis.h"

#include <algorithm>
#include <limits>

namespace zortest {

namespace {

// The synthesis constants, written out again so that the library's table is
// checked by the round trip rather than trusted.
constexpr int32_t kBand[16] = {
    static_cast<int32_t>(0xFFAF9F00u), static_cast<int32_t>(0x00A0C100u), static_cast<int32_t>(0x01DF0700u),
    static_cast<int32_t>(0xFC422600u), static_cast<int32_t>(0xF9FE5100u), static_cast<int32_t>(0x0BFC9C00u),
    static_cast<int32_t>(0x0DCD1C00u), static_cast<int32_t>(0xE4B6FC00u), static_cast<int32_t>(0xE61DCF00u),
    static_cast<int32_t>(0x31BBC500u), static_cast<int32_t>(0x2B1C6100u), static_cast<int32_t>(0xB2900300u),
    static_cast<int32_t>(0xBC647000u), static_cast<int32_t>(0x69B8A600u), static_cast<int32_t>(0x67A09100u),
    static_cast<int32_t>(0x82CDAD00u)};
constexpr int32_t kRotA = 0x1A827A00, kRotB = static_cast<int32_t>(0xD2BEC300u),
                  kRotC = static_cast<int32_t>(0xDA827A00u);
constexpr int kStages = 8;

// (2 x c + 2^31) >> 32, saturated.
int32_t r(int32_t x, int32_t c) {
  // Treats c as a fraction of 2^31 and rounds halves upwards: with c = 2^30, x = 3 gives 2 and x =
  // -3 gives -1. The doubled product can reach 2^63, too large for int64_t; only x and c both at
  // the int32_t minimum need the clamp.
  const __int128 v = (static_cast<__int128>(2) * x * c + (static_cast<__int128>(1) << 31)) >> 32;
  return static_cast<int32_t>(std::clamp<__int128>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}
// Wraps modulo 2^32 through unsigned arithmetic, where signed overflow would be undefined. Since
// add and sub wrap alike, one still undoes the other exactly.
int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t times4(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) * 4u); }

}  // namespace

std::vector<int32_t> xllSynthesiseTwoBands(std::vector<int32_t> a, std::vector<int32_t> b, int32_t taps[7]) {
  // The longer band is cut to the shorter; with no samples the taps are left as they are.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    a[i] = sub(a[i], r(b[i], kRotA));
    b[i] = sub(b[i], r(times4(a[i]), kRotB));
    a[i] = sub(a[i], r(b[i], kRotC));
    b[i] = sub(b[i], a[i]);
  }
  for (int k = 0; k < kStages; ++k) {
    // Eight stages have seven delays between them, so the first stage has none. Stage k uses
    // taps[7 - k], from taps[6] for k = 1 down to taps[0] for k = 7; the sample pushed out is kept
    // there for the next frame.
    if (k > 0 && n > 0) {
      const int32_t last = a[n - 1];
      a.insert(a.begin(), taps[7 - k]);
      a.resize(n);
      taps[7 - k] = last;
    }
    for (size_t i = 0; i < n; ++i) {
      a[i] = sub(a[i], r(b[i], kBand[2 * k]));
      b[i] = sub(b[i], r(a[i], kBand[2 * k + 1]));
      a[i] = sub(a[i], r(b[i], kBand[2 * k]));
    }
  }
  std::vector<int32_t> out(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // Band b supplies the even samples and a the odd ones, matching how the analysis deals them
    // out.
    out[2 * i] = b[i];
    out[2 * i + 1] = a[i];
  }
  return out;
}

XllBandSplit xllAnalyseTwoBands(const std::vector<std::vector<int32_t>> &pcm, size_t frameSamples) {
  XllBandSplit out;
  const size_t channels = pcm.size();
  // Counted in band samples, half the PCM rate, as is frameSamples. The first channel sets the
  // length for all, so the others must be at least as long; an odd last sample is dropped.
  const size_t length = channels ? pcm[0].size() / 2 : 0;
  // Rounds up so that a partial last frame gets its history too: 1000 samples in frames of 512
  // make 2.
  const size_t frames = frameSamples ? (length + frameSamples - 1) / frameSamples : 0;
  out.history.assign(frames, std::vector<std::vector<int32_t>>(channels, std::vector<int32_t>(7, 0)));
  for (size_t ch = 0; ch < channels; ++ch) {
    // One band sample of look-ahead for each of the 7 delay stages.
    const size_t m = length + kStages - 1;
    std::vector<int32_t> a(m, 0), b(m, 0);
    for (size_t i = 0; i < length; ++i) {
      b[i] = pcm[ch][2 * i];
      a[i] = pcm[ch][2 * i + 1];
    }
    size_t valid = m;  // samples of a known at this stage
    for (int k = kStages - 1; k >= 0; --k) {
      for (size_t i = 0; i < valid; ++i) {
        a[i] = add(a[i], r(b[i], kBand[2 * k]));
        b[i] = add(b[i], r(a[i], kBand[2 * k + 1]));
        a[i] = add(a[i], r(b[i], kBand[2 * k]));
      }
      if (k == 0) break;
      // The stage took a[i - 1] for a[i]: its input is a one sample on; the
      // sample before each frame is the tap the frame starts with.
      for (size_t f = 0; f < frames; ++f) out.history[f][ch][7 - k] = a[f * frameSamples];
      // Only a moves; b keeps its place, as in the synthesis. Each shift costs one valid sample at
      // the end: a length of 512 starts with 519 and reaches stage 0 with exactly 512.
      std::copy(a.begin() + 1, a.begin() + static_cast<std::ptrdiff_t>(valid), a.begin());
      --valid;
    }
    // Undoes the synthesis rotation from its last step to its first. times4 must see the same a as
    // it did there, which holds because a is restored to that value one line earlier.
    for (size_t i = 0; i < length; ++i) {
      b[i] = add(b[i], a[i]);
      a[i] = add(a[i], r(b[i], kRotC));
      b[i] = add(b[i], r(times4(a[i]), kRotB));
      a[i] = add(a[i], r(b[i], kRotA));
    }
    out.band0.emplace_back(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(length));
    out.band1.emplace_back(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return out;
}

}  // namespace zortest
