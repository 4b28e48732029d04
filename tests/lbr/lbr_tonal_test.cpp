#include "lbr/lbr_tonal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"
#include "support/lbr_tonal_writer.h"

namespace {

using namespace zortest::lbr;

std::vector<uint8_t> tonalFrame(uint8_t id, const std::vector<std::vector<TonalSlotRecord>> &groups, int channels,
                                int firstGroup) {
  LsbWriter w;
  for (size_t i = 0; i < groups.size(); ++i) putTonalGroup(w, firstGroup + static_cast<int>(i), channels, groups[i]);
  FrameRecord f;
  f.id = 6;
  ChunkRecord c;
  c.id = id;
  c.payload = w.bytes();
  f.chunks.push_back(c);
  return buildFrame(f);
}

// One wave in slot 1 of a group's own chunk (ids 0x15 down to 0x11 for
// groups 0 to 4).
std::vector<uint8_t> oneWave(int f, int amplitude, int phase, int group = 0) {
  TonalSlotRecord slot;
  slot.waves.push_back({f, 0, amplitude, phase, {}});
  return tonalFrame(static_cast<uint8_t>(0x15 - group), {{slot}}, 1, group);
}

struct Fit {
  double omega;
  double magnitude;
  double phase;
};

// The frequency that maximises the correlation (the tone's own sin^2
// envelope is the analysis window), by golden-section search near guess.
Fit fitTone(const std::vector<int32_t> &x, double guess, double span) {
  auto corr = [&](double w) {
    std::complex<double> acc = 0;
    for (size_t n = 0; n < x.size(); ++n) acc += static_cast<double>(x[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return acc;
  };
  // A grid finer than the main lobe, then golden-section refinement.
  const double grid = 0.0005;
  double best = guess, bestValue = -1;
  for (double w = guess - span; w <= guess + span; w += grid) {
    const double v = std::abs(corr(w));
    if (v > bestValue) {
      bestValue = v;
      best = w;
    }
  }
  double lo = best - grid, hi = best + grid;
  for (int it = 0; it < 40; ++it) {
    const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
    if (std::abs(corr(a)) > std::abs(corr(b))) hi = b;
    else lo = a;
  }
  const double w = (lo + hi) / 2;
  const std::complex<double> c = corr(w);
  return {w, std::abs(c), std::arg(c)};
}

std::vector<int32_t> decodeWave(int rangeIndex, int f, int amplitude, int phase,
                                uint32_t mode = LBR_UPSAMPLE_NONE, int group = 0) {
  Geometry g;
  g.rangeIndex = rangeIndex;
  g.upsampleMode = mode;
  SynthesisHarness h(g);
  h.runFrame(oneWave(f, amplitude, phase, group));
  h.runFrame({});
  h.runFrame({});
  return h.output(0);
}

TEST(LbrTonal, OneWaveIsASinusoidOfItsFrequencyAndAmplitude) {
  // Every group, several sub-positions, rangeIndex 0 to 3, with and without
  // up-sampling: the fitted frequency, and the amplitude as a multiple of
  // the wave's gain (the same multiple everywhere).
  struct Case {
    int r, group, sub;
    uint32_t mode;
    int factor;
  };
  std::vector<Case> cases;
  for (int r : {0, 1, 2, 3})
    for (int g = 0; g < 5; ++g)
      for (int sub : {0, 5, 8, 16, 27}) {
        if (sub % (1 << g) != 0) continue;  // group g has 32 / 2^g sub-positions
        cases.push_back({r, g, sub, LBR_UPSAMPLE_NONE, 1});
      }
  for (int sub : {0, 8, 21}) {
    cases.push_back({0, 0, sub, LBR_UPSAMPLE_2X, 2});
    cases.push_back({1, 0, sub, LBR_UPSAMPLE_4X, 4});
    cases.push_back({0, 0, sub, LBR_UPSAMPLE_8X, 8});
    cases.push_back({2, 2, sub & ~3, LBR_UPSAMPLE_2X, 2});
  }
  const int amplitude = 40;
  double kappaMin = 1e9, kappaMax = 0, worstOmega = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " group " << c.group << " sub " << c.sub << " x" << c.factor);
    const int M = 32 << c.r, K = M * c.factor;
    const int bin = M / 3;
    const int f = (bin << (5 - c.group)) + (c.sub >> c.group);
    const std::vector<int32_t> y = decodeWave(c.r, f, amplitude, 0, c.mode, c.group);
    const double expected = M_PI * (bin + c.sub / 32.0) / K;
    const Fit fit = fitTone(y, expected, M_PI / K);
    const double err = (fit.omega - expected) / (M_PI / K);
    worstOmega = std::max(worstOmega, std::fabs(err));
    EXPECT_NEAR(err, 0.0, 0.01);
    // The sin^2 envelope spans two slot lengths of 2^(4 - g) sub-frames:
    // the correlation is amplitude x (sum of the envelope) / 2.
    const double life = 2.0 * (16 >> c.group) * 2 * K;
    const double amp = 4 * fit.magnitude / life;
    const double kappa = amp / lbr_xLawToLinear[amplitude - 2];
    kappaMin = std::min(kappaMin, kappa);
    kappaMax = std::max(kappaMax, kappa);
  }
  ::testing::Test::RecordProperty("frequency_error_bins", std::to_string(worstOmega));
  ::testing::Test::RecordProperty("amplitude_per_gain_min", std::to_string(kappaMin));
  ::testing::Test::RecordProperty("amplitude_per_gain_max", std::to_string(kappaMax));
  EXPECT_LT(kappaMax / kappaMin, 1.05);
}

TEST(LbrTonal, EnvelopeRisesAndFalls) {
  const int M = 32;
  const std::vector<int32_t> y = decodeWave(0, 10 * 32 + 8, 24, 0);
  // Half sub-frames: frame 1 sub-frame 11 (half 22) starts the rise.
  std::vector<double> rms;
  for (size_t b = 0; b + 1 <= y.size() / M; ++b) {
    double e = 0;
    for (int i = 0; i < M; ++i) e += std::pow(static_cast<double>(y[b * M + static_cast<size_t>(i)]), 2);
    rms.push_back(std::sqrt(e / M));
  }
  double peak = 0;
  size_t at = 0;
  for (size_t b = 0; b < rms.size(); ++b)
    if (rms[b] > peak) {
      peak = rms[b];
      at = b;
    }
  for (size_t b = 0; b < 22; ++b) EXPECT_EQ(rms[b], 0.0) << b;
  EXPECT_NEAR(static_cast<double>(at), 22 + 31.5, 2.5);
  for (size_t b = 22; b < 22 + 64 && b < rms.size(); ++b) {
    const double shape = std::pow(std::sin(M_PI * (static_cast<double>(b - 22) + 0.5) / 64), 2);
    EXPECT_NEAR(rms[b] / peak, shape, 0.08) << b;
  }
  for (size_t b = 22 + 65; b < rms.size(); ++b) EXPECT_EQ(rms[b], 0.0) << b;
}

TEST(LbrTonal, AmplitudeAndPhaseSteps) {
  const int r = 1, M = 64, bin = 20, sub = 8, f = bin * 32 + sub;
  const double omega = M_PI * (bin + sub / 32.0) / M;
  const Fit a = fitTone(decodeWave(r, f, 40, 0), omega, M_PI / M);
  const Fit b = fitTone(decodeWave(r, f, 42, 0), omega, M_PI / M);
  const Fit c = fitTone(decodeWave(r, f, 40, 2), omega, M_PI / M);
  EXPECT_NEAR(b.magnitude / a.magnitude, 2.0, 0.02);  // two steps of 3 dB
  double dphi = c.phase - a.phase;
  while (dphi > M_PI) dphi -= 2 * M_PI;
  while (dphi < -M_PI) dphi += 2 * M_PI;
  EXPECT_NEAR(std::fabs(dphi), M_PI / 2, 0.05);  // two steps of 1/8 turn
  ::testing::Test::RecordProperty("phase_step_2", std::to_string(dphi));
}

// A decoder with the tonal chunk of `bytes` (one chunk of the given id)
// read, as at sub-frame 11.
std::unique_ptr<SynthesisHarness> readTonal(const std::vector<uint8_t> &frame, int rangeIndex = 0, int channels = 1) {
  Geometry g;
  g.rangeIndex = rangeIndex;
  g.codedChannels = g.nonLfeChannels = channels;
  auto h = std::make_unique<SynthesisHarness>(g);
  h->decoder().strictValues = 1;
  h->runFrame(frame);
  return h;
}

std::vector<uint8_t> rawTonalFrame(uint8_t id, const LsbWriter &w) {
  FrameRecord f;
  f.id = 6;
  ChunkRecord c;
  c.id = id;
  c.payload = w.bytes();
  f.chunks.push_back(c);
  return buildFrame(f);
}

TEST(LbrTonal, SlotCodesEmptyAndSkipEight) {
  // Group 4 (16 slots): slot 1 empty, slot 2 one wave, slot 3 ends with
  // code 1 (to slot 11), slot 11 one wave, the rest empty.
  std::vector<TonalSlotRecord> slots(4);
  slots[1].waves.push_back({2 * 10 + 1, 0, 30, 3, {}});
  slots[2].skipEight = true;
  slots[3].waves.push_back({2 * 12, 0, 31, 1, {}});
  auto h = readTonal(tonalFrame(0x11, {slots}, 1, 4));
  const LBRDEC_Decoder &d = h->decoder();
  ASSERT_EQ(d.tonalWaveCount[0], 2);
  auto slot = [&](int k) { return std::make_pair(d.tonalSlotStart[0][4][k], d.tonalSlotEnd[0][4][k]); };
  EXPECT_EQ(slot(1).first, slot(1).second);
  EXPECT_EQ(slot(2), (std::pair<zorInt16, zorInt16>(0, 1)));
  EXPECT_EQ(slot(3).first, slot(3).second);
  EXPECT_EQ(slot(11), (std::pair<zorInt16, zorInt16>(1, 2)));
  EXPECT_EQ(d.tonalWaves[0][0].bin, 10);
  EXPECT_EQ(d.tonalWaves[0][0].subPosition, 16);
  EXPECT_EQ(d.tonalWaves[0][1].bin, 12);
  EXPECT_EQ(d.valueError, 0);
}

TEST(LbrTonal, ReaderEdgeCases) {
  struct Case {
    const char *name;
    std::function<void(LsbWriter &)> write;
    int channels;
    std::vector<int> bins;  // stored waves' bins, in order
    int valueError;
  };
  const CodeBook amp = codeBookFromTree(lbr_TonalScalefactorHuffmanTable);
  auto wave = [&](LsbWriter &w, int v, int main, int mainBits, int others) {
    putTonalFrequency(w, 0, static_cast<uint32_t>(v));
    if (mainBits) w.put(static_cast<uint32_t>(main), mainBits);
    putValue(w, amp, 30);
    w.put(5, 3);
    for (int c = 0; c < others; ++c) w.put(0, 1);
  };
  std::vector<Case> cases;
  // rangeIndex 0: bins up to 27 (2^5 - 5) pass. A wave at bin 28 is skipped
  // before its amplitudes; the next one reads right.
  cases.push_back({"bin past the limit", [&](LsbWriter &w) {
                     putTonalFrequency(w, 0, 28 * 32 + 2 - 1);  // f = 28 x 32
                     putTonalFrequency(w, 0, 0);
                     putTonalFrequency(w, 0, 0);  // no slot 2 in group 0: the read ends
                   }, 1, {}, 0});
  cases.push_back({"bin at the limit then one inside", [&](LsbWriter &w) {
                     wave(w, 4 * 32 + 2 - 1, 0, 0, 0);  // f = 128: bin 4
                     putTonalFrequency(w, 0, 0);
                   }, 1, {4}, 0});
  // Three channels: a 2-bit main channel; 3 names no channel: read, dropped.
  cases.push_back({"main channel beyond the end", [&](LsbWriter &w) {
                     wave(w, 5 * 32 + 1, 3, 2, 3);  // all three channels are "others"
                     wave(w, 32 + 2, 1, 2, 2);  // next: f = 5 x 32 + 1 + 1 + 32
                     putTonalFrequency(w, 0, 0);
                   }, 3, {6}, 0});
  // A class from 44 up (through the escape) has no first value: default 0
  // (the slot ends) and the mark.
  cases.push_back({"frequency class past the table", [&](LsbWriter &w) {
                     const CodeBook freq = codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[4]);
                     putValue(w, freq, 50, true);
                     wave(w, 32 * 9 + 2, 0, 0, 0);  // not read: the group has ended
                   }, 1, {}, 1});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LsbWriter w;
    c.write(w);
    auto h = readTonal(rawTonalFrame(0x15, w), 0, c.channels);
    const LBRDEC_Decoder &d = h->decoder();
    ASSERT_EQ(d.tonalWaveCount[0], static_cast<int>(c.bins.size()));
    for (size_t i = 0; i < c.bins.size(); ++i) EXPECT_EQ(d.tonalWaves[0][i].bin, c.bins[i]) << i;
    EXPECT_EQ(d.valueError, c.valueError);
  }
}

TEST(LbrTonal, At360WavesFurtherWavesAreReadAndDropped) {
  // rangeIndex 3: 251 bins; group 0 at 1/32 bin. 370 waves in one slot of
  // group 0, then one wave of group 1 (chunk 0x10 reads groups 0 to 4).
  std::vector<std::vector<TonalSlotRecord>> groups(5);
  groups[0].resize(1);
  for (int i = 0; i < 370; ++i) groups[0][0].waves.push_back({32 + 20 * i, 0, 10 + i % 30, i % 8, {}});
  groups[1].resize(2);
  groups[1][1].waves.push_back({16 * 50, 0, 30, 0, {}});
  auto h = readTonal(tonalFrame(0x10, groups, 1, 0), 3);
  const LBRDEC_Decoder &d = h->decoder();
  EXPECT_EQ(d.tonalWaveCount[0], 360);
  EXPECT_EQ(d.tonalSlotEnd[0][0][1], 360);
  EXPECT_EQ(d.tonalWaves[0][359].bin, (32 + 20 * 359) >> 5);
  // The group-1 wave was read in step (its slot is right) but not stored.
  EXPECT_EQ(d.tonalSlotStart[0][1][2], 360);
  EXPECT_EQ(d.tonalSlotEnd[0][1][2], 360);
  EXPECT_EQ(d.valueError, 0);
}

TEST(LbrTonal, CarryOverKeepsEachGroupsLastSlot) {
  // Regression: the last slots' waves are gathered into the front of the
  // table; group 1's lie before group 0's here, and moving group 0 first
  // must not overwrite them.
  std::vector<std::vector<TonalSlotRecord>> groups(2);
  groups[0].resize(1);
  groups[0][0].waves.push_back({32 * 7, 0, 30, 0, {}});
  groups[0][0].waves.push_back({32 * 9, 0, 30, 0, {}});
  groups[1].resize(2);
  groups[1][0].waves.push_back({16 * 3, 0, 30, 0, {}});
  groups[1][1].waves.push_back({16 * 11, 0, 30, 0, {}});
  groups[1][1].waves.push_back({16 * 13, 0, 30, 0, {}});
  // Group 1 first (chunk 0x14), then group 0 (chunk 0x15).
  LsbWriter w1, w0;
  putTonalGroup(w1, 1, 1, groups[1]);
  putTonalGroup(w0, 0, 1, groups[0]);
  FrameRecord f;
  f.id = 6;
  f.chunks.push_back({0x14, w1.bytes()});
  f.chunks.push_back({0x15, w0.bytes()});
  auto h = readTonal(buildFrame(f));
  LBRDEC_Decoder &d = h->decoder();
  ASSERT_EQ(d.tonalWaveCount[0], 5);
  h->runFrame({});  // the next decode carries the last slots over
  ASSERT_EQ(d.tonalWaveCount[0], 4);
  auto bins = [&](int g) {
    std::vector<int> b;
    for (int i = d.tonalSlotStart[0][g][0]; i < d.tonalSlotEnd[0][g][0]; ++i) b.push_back(d.tonalWaves[0][i].bin);
    return b;
  };
  EXPECT_EQ(bins(0), (std::vector<int>{7, 9}));
  EXPECT_EQ(bins(1), (std::vector<int>{11, 13}));
  for (int g = 0; g < 2; ++g)
    for (int k = 1; k < LBR_TONAL_SLOTS; ++k) EXPECT_EQ(d.tonalSlotStart[0][g][k], d.tonalSlotEnd[0][g][k]);
}

TEST(LbrTonal, ScalefactorOffsetsAndChunk0x16) {
  // Chunk 14: six offsets (0 to 55); chunk 0x16: the six offsets, then
  // groups 0 to 4. The offset of a wave's region adds to its amplitude.
  LsbWriter sf;
  for (int v : {1, 2, 3, 4, 5, 60}) sf.put(static_cast<uint32_t>(v), 6);  // 60: out of range, default 0
  LsbWriter w;
  for (int v : {7, 0, 0, 0, 0, 0}) w.put(static_cast<uint32_t>(v), 6);
  std::vector<TonalSlotRecord> slot(1);
  slot[0].waves.push_back({32 * 2 + 3, 0, 20, 0, {}});  // bin 2: region 0
  putTonalGroup(w, 0, 1, slot);
  for (int g = 1; g < 5; ++g) putTonalGroup(w, g, 1, {});
  FrameRecord f;
  f.id = 6;
  f.chunks.push_back({14, sf.bytes()});
  f.chunks.push_back({0x16, w.bytes()});
  auto h = readTonal(buildFrame(f));
  const LBRDEC_Decoder &d = h->decoder();
  EXPECT_EQ(d.tonalScalefactorOffsets[0], 7);
  EXPECT_EQ(d.tonalScalefactorOffsets[1], 0);
  EXPECT_EQ(d.valueError, 1);  // the 60 of chunk 14
  ASSERT_EQ(d.tonalWaveCount[0], 1);
  EXPECT_EQ(d.tonalWaves[0][0].amplitude[0], 20 + 7 + 0 - 2);  // rangeIndex 0: two steps down
}

TEST(LbrTonal, ExtendedDownmixWaveSets) {
  // Which set and wave channel each output channel c takes.
  struct Case {
    int N, P1, P2;
    std::vector<std::pair<int, int>> setAndChannel;  // per c = 0 .. N - 1
  };
  const Case cases[] = {
      {5, 1, -1, {{0, 0}, {1, 5}, {0, 2}, {1, 3}, {1, 4}}},
      {6, 0, 3, {{1, 6}, {0, 1}, {0, 2}, {1, 7}, {1, 4}, {1, 5}}},
      {5, 0, 1, {{1, 5}, {1, 6}, {1, 3}, {1, 4}, {0, 2}}},
  };
  for (const Case &c : cases) {
    Geometry g;
    g.codedChannels = g.nonLfeChannels = c.N;
    SynthesisHarness h(g);
    LBRDEC_Decoder &d = h.decoder();
    d.extendedDownmix = 1;
    d.downmixChannelAOrder = static_cast<zorInt8>(c.P1);
    d.downmixChannelBOrder = static_cast<zorInt8>(c.P2);
    // One wave in slot 0 of group 0 of both sets, on every channel with a
    // distinct amplitude: the spectrum shows which one was added.
    for (int S = 0; S < 2; ++S) {
      d.tonalWaveCount[S] = 1;
      d.tonalSlotStart[S][0][0] = 0;
      d.tonalSlotEnd[S][0][0] = 1;
      LBR_TonalWave &w = d.tonalWaves[S][0];
      std::memset(&w, 0, sizeof w);
      w.bin = 10;
      for (int ch = 0; ch < 10; ++ch) w.amplitude[ch] = static_cast<zorUInt8>(S == 0 ? 10 + ch : 30 + ch);
    }
    d.subframeIndex = 11;  // tonal time 0: slot 0 falls from index 32
    for (int ch = 0; ch < c.N; ++ch) {
      std::vector<zorInt32> spectrum(32, 0);
      lbrdec_AddTonalWavesToMDCT(&d, ch, spectrum.data(), 0);
      double peak = 0;
      for (zorInt32 v : spectrum) peak = std::max(peak, std::fabs(static_cast<double>(v)));
      // Reference: the kernel alone with the expected set and channel.
      const auto [S, wc] = c.setAndChannel[static_cast<size_t>(ch)];
      LBR_TonalWave w = d.tonalWaves[S][0];
      std::vector<zorInt32> ref(32, 0);
      lbrdec_AddTonalWaves(&w, 1, lbrdec_Envelope[32], 27, ref.data(), wc);
      EXPECT_EQ(spectrum, ref) << c.N << " " << c.P1 << " " << c.P2 << " c " << ch;
      EXPECT_GT(peak, 0);
    }
  }
}

}  // namespace
