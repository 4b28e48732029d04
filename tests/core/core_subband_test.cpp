/*
 * Generates random core frames, decodes them and checks the results, then tests the arithmetic
 * kernels on worked-out and random values. roundTrip ties the first part together: randomFrame
 * fills a frame from Options and Path, the builder turns it into bits, and checkRoundTrip compares
 * the decoded fields and every rebuilt sample with its own calculation in floating point. That
 * calculation predicts from the decoder's own earlier output, so the sub-sub-frames have to be
 * checked in stream order with the history carried along. The kernel tests compare exactly, either
 * with listed results or with plain rewrites of the same steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "core/zor_core_decoder.h"
#include "core/zor_core_huffman.h"
#include "core/zor_core_tables.h"
#include "support/bit_writer.h"
#include "support/core_audio_builder.h"
#include "support/core_decode_driver.h"
#include "support/output_capture.h"

namespace {

using zortest::CoreFrame;
using zortest::CoreSubFrame;

// ---------------------------------------------------------------------------
// Random frames over one code book path, and the oracle that checks them.

struct Path {
  int abits = 0;        // fixed ABITS of every ADPCM subband (0: random 1..12 from the book)
  uint32_t select = 0;  // codebookSelect of that ABITS
};

// A test starts from these defaults and changes the fields it is about. transients has an effect
// just with more than one sub-sub-frame, and joint just with more than one channel, where channel
// 1 takes channel 0 as its source.
struct Options {
  int channels = 2;
  int subFrames = 2;
  int subSubFrames = 2;
  uint32_t bhuff = 5;  // 5: 4-bit fixed
  uint32_t shuff = 5;
  uint32_t thuff = 0;
  uint32_t joinShuff = 5;
  bool predict = true;
  bool transients = true;
  bool vq = true;
  bool joint = true;
  uint32_t rate = 24;
  uint32_t crc = 0;
  uint32_t audioSync = 0;
  uint32_t lfe = 0;
};

// Largest magnitude of a sample code of ABITS a under select sel.
int codeRange(int a, uint32_t sel) {
  static const int huffLevels[11] = {0, 3, 5, 7, 9, 13, 17, 25, 33, 65, 129};
  static const int blockLevels[8] = {0, 3, 5, 7, 9, 13, 17, 25};
  if (a <= 10) {
    // Selects below esc pick a Huffman book; esc itself means block or linear codes. ABITS 3 with
    // select 0 has 7 levels, so codes run from -3 to 3.
    const uint32_t esc = a == 1 ? 1 : (a <= 5 ? 3 : 7);
    if (sel < esc) return (huffLevels[a] - 1) / 2;
    if (a <= 7) return (blockLevels[a] - 1) / 2;
  }
  // ABITS 8 with select 7 gets here too: 5-bit codes, limited to -15..15.
  return (1 << (a - 4)) - 1;  // linear codes of a - 3 bits (keep -2^(a-4) out for symmetry)
}

// Fills the channel headers before the sub-frames, because the subband limits, ABITS and code
// ranges below depend on them. The same seed, options and path give the same frame.
CoreFrame randomFrame(std::mt19937 &rng, const Options &o, const Path &path) {
  // Both ends are included, so rnd(0, 3) gives four values; hi must not be below lo.
  auto rnd = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  CoreFrame f = zortest::makeCoreFrame(o.channels, o.subFrames, o.subSubFrames);
  f.header.rate = o.rate;
  f.header.crcPresent = o.crc;
  f.header.audioSync = o.audioSync;
  f.header.predictorHistory = 0;
  f.header.lff = o.lfe;
  if (o.crc) {
    f.header.headerCrc = 0x1234;
    f.audio.audioHeaderCrc = 0x5678;
  }
  for (int ch = 0; ch < o.channels; ++ch) {
    auto &c = f.audio.ch[ch];
    c.bhuff = o.bhuff;
    c.shuff = o.shuff;
    c.thuff = o.thuff;
    // With joint coding channel 1 gets 6 to 14 subbands against 20 or more in channel 0, which
    // leaves subbands for it to copy.
    c.subbandCount = static_cast<uint32_t>(ch == 1 && o.joint ? rnd(6, 14) : rnd(20, 32));
    c.vqStartSubband = static_cast<uint32_t>(o.vq ? rnd(4, static_cast<int>(c.subbandCount)) : 32);
    // Without vector quantisation the start has to equal the subband count, so no subband falls
    // between the two.
    if (!o.vq && c.subbandCount < 32) c.vqStartSubband = c.subbandCount;
    c.jointChannel = (ch == 1 && o.joint) ? 1 : 0;
    for (int slot = 0; slot < 10; ++slot) {
      const uint32_t esc = slot == 0 ? 1 : (slot < 5 ? 3 : 7);
      c.codebookSelect[slot] = static_cast<uint32_t>(rnd(0, static_cast<int>(esc)));
      c.adjustIndex[slot] = static_cast<uint32_t>(rnd(0, 3));
    }
    // The fixed path replaces the random select for its ABITS; above 10 there is no select to set.
    if (path.abits >= 1 && path.abits <= 10) c.codebookSelect[path.abits - 1] = path.select;
  }
  if (o.joint && o.channels > 1 && f.audio.ch[1].subbandCount >= f.audio.ch[0].subbandCount)
    f.audio.ch[1].subbandCount = f.audio.ch[0].subbandCount - 1;
  if (o.joint && o.channels > 1 && f.audio.ch[1].vqStartSubband > f.audio.ch[1].subbandCount)
    f.audio.ch[1].vqStartSubband = f.audio.ch[1].subbandCount;
  const int scaleMax = o.shuff == 6 ? 124 : 62;
  for (CoreSubFrame &s : f.subFrames) {
    for (int ch = 0; ch < o.channels; ++ch) {
      const auto &c = f.audio.ch[ch];
      for (int b = 0; b < static_cast<int>(c.subbandCount); ++b) {
        s.predictionMode[ch][b] = o.predict ? rnd(0, 1) : 0;
        s.predictorIndex[ch][b] = rnd(0, 4095);
      }
      for (int b = 0; b < static_cast<int>(c.vqStartSubband); ++b) {
        int a = path.abits;
        // The Huffman books cover ABITS 1 to 12, the fixed forms 0 to 15 in 4 bits and 0 to 31 in
        // 5 bits.
        if (a == 0) a = o.bhuff < 5 ? rnd(1, 12) : rnd(0, o.bhuff == 5 ? 15 : 31);
        s.abits[ch][b] = a;
        s.transientMode[ch][b] = o.transients && o.subSubFrames > 1 ? rnd(0, 3) : 0;
        // the Huffman scale forms send differences: keep them within +-64
        s.scaleIndex[ch][b][0] = rnd(0, scaleMax);
        s.scaleIndex[ch][b][1] = rnd(0, scaleMax);
      }
      for (int b = static_cast<int>(c.vqStartSubband); b < static_cast<int>(c.subbandCount); ++b) {
        s.scaleIndex[ch][b][0] = rnd(0, scaleMax);
        s.vqIndex[ch][b] = rnd(0, 1023);
      }
      if (c.jointChannel) {
        s.joinShuff[ch] = o.joinShuff;
        // Fixed forms are bounded by their 6 or 7 bits; the Huffman forms can reach index 128.
        const int jmax = o.joinShuff == 5 ? 63 : (o.joinShuff == 6 ? 127 : 128);
        for (int b = 0; b < 32; ++b) s.jointIndex[ch][b] = rnd(0, jmax);
      }
    }
    if (o.lfe) {
      // One sub-sub-frame carries 2 codes per unit of lfe, so 4 sub-sub-frames with lfe 2 need 16.
      s.lfeCodes.resize(s.subSubFrames * o.lfe * 2);
      for (auto &v : s.lfeCodes) v = rnd(-128, 127);
      s.lfeScaleIndex = static_cast<uint32_t>(rnd(0, 255));
    }
    for (auto &k : s.codes)
      for (int ch = 0; ch < o.channels; ++ch)
        for (int b = 0; b < static_cast<int>(f.audio.ch[ch].vqStartSubband); ++b) {
          const int a = s.abits[ch][b];
          if (a == 0) continue;
          // ABITS 27 to 31 rebuild to silence whatever the code, so a small range is enough to
          // show that the codes themselves are read.
          const int m = a < 27 ? codeRange(a, a <= 10 ? f.audio.ch[ch].codebookSelect[a - 1] : 7) : 100;
          for (auto &v : k[ch][b]) v = rnd(-m, m);
        }
  }
  return f;
}

double sat24(double v) { return std::fmax(-8388608.0, std::fmin(8388607.0, v)); }

// Checks the decoded records against the fields written, and every rebuilt
// sample against the ideal arithmetic (real-valued products) within the
// rounding the fixed-point forms may add.
void checkRoundTrip(const CoreFrame &f, const zortest::DecodedCoreFrame &d) {
  ASSERT_EQ(d.headerResult, 1);
  ASSERT_TRUE(d.allSubSubFramesOk());
  ASSERT_EQ(d.optionalResult, 1);
  const int nch = static_cast<int>(f.audio.primaryChannels);
  const auto &pah = d.primaryAudioHeader;
  ASSERT_EQ(pah.numSubFrames, f.audio.numSubFrames);
  ASSERT_EQ(pah.primaryChannels, nch);
  for (int ch = 0; ch < nch; ++ch) {
    const auto &c = f.audio.ch[ch];
    ASSERT_EQ(pah.subbandCount[ch], c.subbandCount);
    ASSERT_EQ(pah.vqStartSubband[ch], c.vqStartSubband);
    ASSERT_EQ(pah.jointChannel[ch], c.jointChannel);
    ASSERT_EQ(pah.THUFF[ch], c.thuff);
    ASSERT_EQ(pah.SHUFF[ch], c.shuff);
    ASSERT_EQ(pah.BHUFF[ch], c.bhuff);
    for (int slot = 0; slot < 10; ++slot) {
      ASSERT_EQ(pah.codebookSelect[ch][slot], c.codebookSelect[slot]);
      const uint32_t esc = slot == 0 ? 1 : (slot < 5 ? 3 : 7);
      // A factor is sent with Huffman selects. Otherwise the decoder must hold 4194304 = 2^22,
      // which is 1.0 under the shift by 22 further down.
      ASSERT_EQ(pah.scaleAdjust[ch][slot], c.codebookSelect[slot] < esc ? CORE_ADJ_FACTOR[c.adjustIndex[slot]] >> 8 : 4194304);
    }
  }
  const zorInt32 *steps = quantizationStepSizeTables[f.header.rate == 31 ? 1 : 0];
  const zorInt32 *scaleTable = f.audio.ch[0].shuff == 6 ? zorCoreScaleFactors7Bit : zorCoreScaleFactors6Bit;
  static zorInt32 history[5][32][4];
  // The array is static and would carry the last frame's samples into this one, while the decoder
  // starts from new records.
  std::memset(history, 0, sizeof history);
  for (size_t s = 0; s < d.subFrames.size(); ++s) {
    const CoreSubFrame &in = f.subFrames[s];
    const auto &side = d.subFrames[s].sideInfo;
    ASSERT_EQ(side.subSubFrameCount, in.subSubFrames);
    for (int ch = 0; ch < nch; ++ch) {
      const auto &c = f.audio.ch[ch];
      for (int b = 0; b < 32; ++b) {
        SCOPED_TRACE(testing::Message() << "sub-frame " << s << " ch " << ch << " band " << b);
        const bool coded = b < static_cast<int>(c.subbandCount);
        ASSERT_EQ(side.predictionMode[ch][b], coded ? in.predictionMode[ch][b] : 0);
        ASSERT_EQ(side.predictorIndex[ch][b], coded && in.predictionMode[ch][b] ? in.predictorIndex[ch][b] : 0);
        const bool adpcm = b < static_cast<int>(c.vqStartSubband);
        const int a = adpcm ? in.abits[ch][b] : 0;
        ASSERT_EQ(side.ABITS[ch][b], a);
        // With no bits or a single sub-sub-frame the transient mode is not sent and reads as 0.
        const int t = a > 0 && in.subSubFrames > 1 ? in.transientMode[ch][b] : 0;
        ASSERT_EQ(side.transientMode[ch][b], t);
        const bool vq = !adpcm && coded;
        ASSERT_EQ(side.scaleFactors[ch][b][0], (a > 0 || vq) ? scaleTable[in.scaleIndex[ch][b][0]] : 0);
        ASSERT_EQ(side.scaleFactors[ch][b][1], a > 0 && t > 0 ? scaleTable[in.scaleIndex[ch][b][1]] : 0);
        if (vq) {
          ASSERT_EQ(d.subFrames[s].vqIndexes.index[ch][b], in.vqIndex[ch][b]);
        }
        const int src = static_cast<int>(c.jointChannel) - 1;
        // Joint scales cover the subbands from the channel's own count up to the source's.
        const bool joint = src >= 0 && b >= static_cast<int>(c.subbandCount) &&
                           b < static_cast<int>(f.audio.ch[src].subbandCount);
        if (joint) {
          ASSERT_EQ(side.jointScales[ch][b], jointScalesScaleFactorTables[in.jointIndex[ch][b]]);
        }
      }
    }
    for (size_t k = 0; k < d.subFrames[s].subSubFrames.size(); ++k) {
      const auto &dk = d.subFrames[s].subSubFrames[k];
      for (int ch = 0; ch < nch; ++ch) {
        const auto &c = f.audio.ch[ch];
        for (int b = 0; b < 32; ++b) {
          SCOPED_TRACE(testing::Message() << "sub-frame " << s << " sub-sub-frame " << k << " ch " << ch << " band " << b);
          const zorInt32 *x = dk.rebuilt.samples[ch][b];
          const bool adpcm = b < static_cast<int>(c.vqStartSubband);
          const int a = adpcm ? in.abits[ch][b] : 0;
          if (adpcm) {
            for (int n = 0; n < 8; ++n) ASSERT_EQ(dk.codes.samples[ch][b][n], a > 0 ? in.codes[k][ch][b][n] : 0) << n;
            {
              // ABITS 0 and 27..31 leave no residual; prediction still runs.
              const bool residualCoded = a > 0 && a < 27;
              // t is the first sub-sub-frame on the second scale factor: with t = 2, k = 0 and 1
              // use the first and k = 2 and 3 the second. 99 is beyond any k, so no switch takes
              // place.
              const int t = in.transientMode[ch][b] > 0 && in.subSubFrames > 1 ? in.transientMode[ch][b] : 99;
              const zorInt32 sf = scaleTable[in.scaleIndex[ch][b][static_cast<int>(k) >= t ? 1 : 0]];
              // The adjustment is in units of 2^-22 and the product is held to 24 bits: 4194304
              // with a scale factor of 200 leaves 200. ABITS starts at 1, hence the index a - 1.
              const zorInt64 scale = residualCoded ? std::min<zorInt64>(8388607, (zorInt64{d.primaryAudioHeader.scaleAdjust[ch][a - 1]} * sf) >> 22) : 0;
              const double unit = residualCoded ? static_cast<double>(scale) * steps[a] / 4194304.0 : 0.0;
              const zorInt16 *row = linearPredictiveCodingTables[in.predictorIndex[ch][b]];
              const bool pred = in.predictionMode[ch][b] == 1;
              for (int n = 0; n < 8; ++n) {
                const double residual = in.codes[k][ch][b][n] * unit;
                double predicted = 0;
                if (pred) {
                  // previous rebuilt outputs: this sub-sub-frame, then the history
                  auto prev = [&](int back) { return n - back >= 0 ? x[n - back] : history[ch][b][4 + n - back]; };
                  const double acc = (row[0] * double(prev(1)) + row[1] * double(prev(2)) + row[2] * double(prev(3)) + row[3] * double(prev(4))) / 8192.0;
                  // Rounding half up and limiting come before the residual is added; the order
                  // changes the result once a part saturates.
                  predicted = std::fmax(-8388608.0, std::fmin(8388607.0, std::floor(acc + 0.5)));
                }
                // The quantiser keeps 23 bits of scale times step, so its error can grow with the
                // residual by up to 2^-22 of it; the constant 1 allows for rounding.
                const double tol = 1.0 + std::fabs(residual) * std::ldexp(1.0, -22);
                const double ideal = pred ? predicted + sat24(std::round(residual)) : residual;
                ASSERT_LE(std::fabs(x[n] - sat24(ideal)), tol) << n << " ideal " << ideal;
              }
            }
          } else if (b < static_cast<int>(c.subbandCount)) {
            // A vector holds 8 values for each sub-sub-frame, so k = 2 starts at entry 16. The
            // values count in sixteenths of the scale factor.
            const zorInt8 *v = highFreqVQ[in.vqIndex[ch][b]] + 8 * k;
            for (int n = 0; n < 8; ++n)
              ASSERT_LE(std::fabs(x[n] - sat24(scaleTable[in.scaleIndex[ch][b][0]] * double(v[n]) / 16.0)), 0.5) << n;
          } else {
            const int src = static_cast<int>(c.jointChannel) - 1;
            const bool joint = src >= 0 && b < static_cast<int>(f.audio.ch[src].subbandCount);
            for (int n = 0; n < 8; ++n) {
              // 131072 is a gain of 1.0. The source's rebuilt samples are used, not its codes, so
              // the source subband must be finished before the copy.
              const double ideal = joint ? dk.rebuilt.samples[src][b][n] * double(jointScalesScaleFactorTables[in.jointIndex[ch][b]]) / 131072.0 : 0;
              ASSERT_LE(std::fabs(x[n] - sat24(ideal)), 0.5) << n;
            }
          }
        }
      }
      // The last four samples become the history once the whole sub-sub-frame is checked; doing it
      // earlier would give the prediction above samples from the same block.
      for (int ch = 0; ch < nch; ++ch)
        for (int b = 0; b < 32; ++b)
          for (int i = 0; i < 4; ++i) history[ch][b][i] = dk.rebuilt.samples[ch][b][4 + i];
    }
  }
}

// New records for each run mean that no ADPCM history is left from the frame before, which
// checkRoundTrip relies on.
void roundTrip(const Options &o, const Path &p, uint32_t seed) {
  std::mt19937 rng(seed);
  CoreFrame f = randomFrame(rng, o, p);
  const auto words = zortest::buildCoreAudioFrame(f);
  zortest::CoreDecoderRecords rec;
  const auto d = zortest::decodeCoreFrame(rec, words);
  checkRoundTrip(f, d);
}

TEST(CoreRoundTrip, EveryHuffmanSampleBook) {
  // One book for ABITS 1, three each for 2 to 5 and seven each for 6 to 10 make 48 books, run
  // without and with prediction.
  for (int a = 1; a <= 10; ++a) {
    const uint32_t books = a == 1 ? 1 : (a <= 5 ? 3 : 7);
    for (uint32_t sel = 0; sel < books; ++sel) {
      SCOPED_TRACE(testing::Message() << "ABITS " << a << " book " << sel);
      Options o;
      o.predict = false;
      roundTrip(o, {a, sel}, 100 + a * 10 + sel);
      o.predict = true;
      roundTrip(o, {a, sel}, 200 + a * 10 + sel);
    }
  }
}

// ABITS 27..31 have no step size: their codes are read and rebuilt as silence.
TEST(CoreRoundTrip, BlockAndLinearCodes) {
  for (int a = 1; a <= 31; ++a) {
    SCOPED_TRACE(testing::Message() << "ABITS " << a);
    Options o;
    o.bhuff = 6;  // 5-bit allocation reaches ABITS 26
    // esc as the select leaves the Huffman books: block codes up to ABITS 7, linear codes from 8.
    // Above 10 it is unused.
    const uint32_t esc = a == 1 ? 1 : (a <= 5 ? 3 : 7);
    roundTrip(o, {a, esc}, 300 + a);
    o.rate = 31;  // lossless step sizes
    roundTrip(o, {a, esc}, 400 + a);
  }
}

// Side-information code book choices, each over several random frames.
TEST(CoreRoundTrip, SideInformationCodeBooks) {
  struct Case {
    const char *name;
    std::function<void(Options &)> set;
  } cases[] = {
      {"BHUFF 0..4 Huffman ABITS", [](Options &o) { o.bhuff = 0; }},
      {"BHUFF 1", [](Options &o) { o.bhuff = 1; }},
      {"BHUFF 2", [](Options &o) { o.bhuff = 2; }},
      {"BHUFF 3", [](Options &o) { o.bhuff = 3; }},
      {"BHUFF 4", [](Options &o) { o.bhuff = 4; }},
      {"BHUFF 5 4-bit", [](Options &o) { o.bhuff = 5; }},
      {"BHUFF 6 5-bit", [](Options &o) { o.bhuff = 6; }},
      {"SHUFF 0", [](Options &o) { o.shuff = 0; }},
      {"SHUFF 1", [](Options &o) { o.shuff = 1; }},
      {"SHUFF 2", [](Options &o) { o.shuff = 2; }},
      {"SHUFF 3", [](Options &o) { o.shuff = 3; }},
      {"SHUFF 4", [](Options &o) { o.shuff = 4; }},
      {"SHUFF 6 7-bit", [](Options &o) { o.shuff = 6; }},
      {"THUFF 1, four sub-sub-frames", [](Options &o) { o.thuff = 1; o.subSubFrames = 4; }},
      {"THUFF 2", [](Options &o) { o.thuff = 2; o.subSubFrames = 3; }},
      {"THUFF 3", [](Options &o) { o.thuff = 3; o.subSubFrames = 4; o.subFrames = 4; }},
      {"JOIN_SHUFF 0", [](Options &o) { o.joinShuff = 0; }},
      {"JOIN_SHUFF 3", [](Options &o) { o.joinShuff = 3; }},
      {"JOIN_SHUFF 4", [](Options &o) { o.joinShuff = 4; }},
      {"JOIN_SHUFF 6 7-bit", [](Options &o) { o.joinShuff = 6; }},
      {"one sub-sub-frame", [](Options &o) { o.subSubFrames = 1; o.subFrames = 3; }},
      {"five channels, CRCs, DSYNC every sub-sub-frame",
       [](Options &o) { o.channels = 5; o.crc = 1; o.audioSync = 1; o.subSubFrames = 4; }},
      {"mono, no VQ, no prediction", [](Options &o) { o.channels = 1; o.vq = false; o.predict = false; o.joint = false; }},
      {"LFE 1", [](Options &o) { o.lfe = 1; }},
      {"LFE 2", [](Options &o) { o.lfe = 2; o.subSubFrames = 4; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t seed = 0; seed < 4; ++seed) {
      // Every case runs on the same four seeds and starts from the defaults, so cases do not
      // affect one another. The path {0, 0} lets each subband draw its own ABITS.
      Options o;
      c.set(o);
      roundTrip(o, {0, 0}, 1000 + seed);
    }
  }
}

// ---------------------------------------------------------------------------
// Kernels: exact cases.

zortest::SegmentBuffer bitsOf(std::initializer_list<std::pair<uint32_t, int>> fields, size_t *count = nullptr) {
  zortest::BitWriter w;
  for (auto [v, n] : fields) w.put(v, n);
  if (count) *count = w.bitCount();
  // The bit count is passed along so that padding in the last word does not count in bitsLeft,
  // which a test below compares with 0.
  return zortest::SegmentBuffer(zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32), w.bitCount());
}

TEST(CoreKernels, BlockSplit) {
  struct Case {
    // Four samples share one code as digits in base levels, lowest digit first, with half the
    // range taken off. 80 = 2 + 6 + 18 + 54 gives four digits of 2, so four times 1.
    int levels, bits;
    uint32_t c0, c1;
    int result;
    int out[8];
  } cases[] = {
      {3, 7, 0, 80, 0, {-1, -1, -1, -1, 1, 1, 1, 1}},
      {3, 7, 1 + 2 * 3 + 0 * 9 + 1 * 27, 40, 0, {0, 1, -1, 0, 0, 0, 0, 0}},
      {3, 7, 81, 0, -1, {-1, -1, -1, -1, -1, -1, -1, -1}},  // 81 = 3^4: the fifth digit is lost
      {25, 19, 390624, 0, 0, {12, 12, 12, 12, -12, -12, -12, -12}},
      {13, 15, 28560, 12 + 13 * 3, 0, {6, 6, 6, 6, 6, -3, -6, -6}},
  };
  for (const Case &c : cases) {
    auto buf = bitsOf({{c.c0, c.bits}, {c.c1, c.bits}});
    zorInt32 out[8];
    // A code that is too large returns -1, but the eight outputs are written and both codes
    // consumed all the same.
    EXPECT_EQ(decoderCommonBlockDecode(out, c.levels, c.bits, &buf.segment(), 0), c.result);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(out[n], c.out[n]) << c.levels << " " << n;
    EXPECT_EQ(buf.segment().bitsLeft, 0);
  }
}

TEST(CoreKernels, InverseQuantisation) {
  struct Case {
    // The result is x times scale times step over 2^22, rounded, then limited to 24 bits.
    zorInt32 scale, step, x, expected;
  } cases[] = {
      {8, 4194304, 5, 40},              // P = 2^25: h = 3, M = 2^22
      {8317638, 251658, 127, 8388607},  // saturates
      {8317638, 251658, -127, -8388608},
      {1, 4194304, -7, -7},
      {1, 6710886, 3, 5},               // 3 x 1.6 = 4.8
      {3, 1887, 1000, 1},               // 1000 x 3 x 1887 / 2^22 = 1.35
      {8388607, 6710886, 0, 0},         // h >= 22: left shift path
      {8388607, 6710886, 1, 8388607},
      {0, 4194304, 99, 0},
  };
  for (const Case &c : cases) {
    zorInt32 x[8];
    for (int n = 0; n < 8; ++n) x[n] = c.x;
    processAudioSubbandInverseQuantizeCore(c.scale, c.step, x);
    for (int n = 0; n < 8; ++n) EXPECT_EQ(x[n], c.expected) << c.scale << " " << c.step << " " << c.x;
  }
}

/* The two kernels written plainly: digits split off one after another, and
 * the scaling with both saturations. */
void plainBlockSplit(uint32_t code, int levels, zorInt32 *out) {
  // For levels 3 and code 34 the digits are 1, 2, 0, 1, which gives 0, 1, -1, 0.
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<zorInt32>(code % static_cast<uint32_t>(levels)) - (levels - 1) / 2;
    code /= static_cast<uint32_t>(levels);
  }
}

zorInt32 plainInverseQuantise(zorInt32 scale, zorInt32 step, zorInt32 x) {
  const int64_t product = static_cast<int64_t>(scale) * step;
  const uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  int bits = 0;
  while (bits < 64 && (magnitude >> bits) != 0) ++bits;
  // h shortens the product to 23 bits. 8388607 x 6710886 takes 46 bits, so h = 23 and the last
  // branch shifts left by 1; 8 x 4194304 = 2^25 takes 26 bits, so h = 3.
  const int h = bits > 23 ? bits - 23 : 0;
  const int64_t m = product >> h;
  int64_t v;
  // From h = 22 on there are no fraction bits left to round, and 21 - h would be a negative shift
  // count.
  if (h < 22)
    v = (x * m + (int64_t{1} << (21 - h))) >> (22 - h);
  else
    v = (x * m) * (int64_t{1} << (h - 22));
  v = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
  return static_cast<zorInt32>(std::clamp<int64_t>(v, -8388608, 8388607));
}

TEST(CoreKernels, BlockSplitMatchesPlainDivisionForEveryCodeSize) {
  const int levels[] = {3, 5, 7, 9, 13, 17, 25};
  const int bits[] = {7, 10, 12, 13, 15, 17, 19};
  std::mt19937 rng(17);
  for (int t = 0; t < 7; ++t) {
    SCOPED_TRACE(levels[t]);
    // The largest valid code is levels^4 - 1, for example 80 of the 127 that 7 bits can hold. Each
    // width here leaves some invalid codes, so top - limit is never 0 as a divisor.
    const uint32_t limit = static_cast<uint32_t>(levels[t] * levels[t] * levels[t] * levels[t]) - 1;
    for (int trial = 0; trial < 2000; ++trial) {
      const uint32_t top = (1u << bits[t]) - 1;
      // Mostly valid codes, then the invalid ones above the limit, and both ends.
      uint32_t c0 = trial == 0 ? 0 : (trial == 1 ? limit : rng() % (limit + 1));
      const uint32_t c1 = trial == 2 ? top : (trial % 7 == 3 ? limit + 1 + rng() % (top - limit) : rng() % (limit + 1));
      if (trial % 11 == 5) c0 = top;
      auto buf = bitsOf({{c0, bits[t]}, {c1, bits[t]}});
      zorInt32 out[8], expect[8];
      const int result = decoderCommonBlockDecode(out, levels[t], bits[t], &buf.segment(), 0);
      plainBlockSplit(c0, levels[t], expect);
      plainBlockSplit(c1, levels[t], expect + 4);
      ASSERT_EQ(result, (c0 > limit || c1 > limit) ? -1 : 0) << c0 << " " << c1;
      for (int n = 0; n < 8; ++n) ASSERT_EQ(out[n], expect[n]) << c0 << " " << c1 << " " << n;
    }
  }
}

TEST(CoreKernels, InverseQuantisationMatchesThePlainFormOnRandomInput) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<zorInt32> scale(0, 8388607), step(1, 8388607), sample(-(1 << 23), 1 << 23);
  std::uniform_int_distribution<zorInt32> wide(INT32_MIN, INT32_MAX);
  for (int trial = 0; trial < 20000; ++trial) {
    // The varying right shifts spread the values over many magnitudes, so the scaling meets both
    // short and long products.
    const zorInt32 sc = trial % 13 == 0 ? 0 : scale(rng) >> (trial % 24);
    const zorInt32 st = step(rng) >> (trial % 23);
    zorInt32 x[8], expect[8];
    for (int n = 0; n < 8; ++n) {
      x[n] = trial % 5 == 4 ? wide(rng) : sample(rng) >> (trial % 20);
      expect[n] = plainInverseQuantise(sc, st, x[n]);
    }
    processAudioSubbandInverseQuantizeCore(sc, st, x);
    for (int n = 0; n < 8; ++n) ASSERT_EQ(x[n], expect[n]) << sc << " " << st << " " << n;
  }
}

TEST(CoreKernels, InverseAdpcm) {
  // A coefficient of 8192 x 256 is 1.0, and the first one applies to the newest sample. With a
  // residual of 1 and zero history, each output is the one before plus 1, so the results are 1 to
  // 8.
  const zorInt32 previous[4] = {8192 * 256, 0, 0, 0};
  zorInt32 history[4] = {0, 0, 0, 0};
  zorInt32 x[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  processAudioSubbandInverseADPCMCore(x, history, previous);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(x[n], n + 1);
  // The newest history entry is the last, 8, so the run starts at 8 + 1 = 9; reading from the
  // wrong end would give 6.
  const zorInt32 next[4] = {5, 6, 7, 8};
  zorInt32 y[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  processAudioSubbandInverseADPCMCore(y, next, previous);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(y[n], 9 + n);
  // rounding: 0.5 x 3 = 1.5 -> 2; -0.5 x 3 = -1.5 -> -1 (half up)
  const zorInt32 half[4] = {4096 * 256, 0, 0, 0}, minusHalf[4] = {-4096 * 256, 0, 0, 0};
  const zorInt32 h3[4] = {0, 0, 0, 3};
  zorInt32 z[8] = {};
  processAudioSubbandInverseADPCMCore(z, h3, half);
  EXPECT_EQ(z[0], 2);
  zorInt32 m[8] = {};
  processAudioSubbandInverseADPCMCore(m, h3, minusHalf);
  EXPECT_EQ(m[0], -1);
  // saturation of the sum
  const zorInt32 big[4] = {0, 0, 0, 8388607};
  zorInt32 s[8] = {100};
  processAudioSubbandInverseADPCMCore(s, big, previous);
  EXPECT_EQ(s[0], 8388607);
  // four taps, newest first: 1 x 40 + 0.5 x 30 - 0.25 x 20 + 0.125 x 10 = 51.25
  const zorInt32 taps[4] = {8192 * 256, 4096 * 256, -2048 * 256, 1024 * 256};
  const zorInt32 h4[4] = {10, 20, 30, 40};
  zorInt32 t[8] = {};
  processAudioSubbandInverseADPCMCore(t, h4, taps);
  EXPECT_EQ(t[0], 51);
}

// Frame-level exact cases: transient scale switch, VQ silence, joint copy,
// wrong DSYNC.
TEST(CoreKernels, FrameCases) {
  zortest::OutputCapture quiet;
  auto frame = [] {
    CoreFrame f = zortest::makeCoreFrame(2, 1, 4);
    f.header.rate = 31;  // ABITS 1 step is 1.0
    for (auto &c : f.audio.ch) {
      c.subbandCount = 8;
      c.vqStartSubband = 4;
      c.codebookSelect[0] = 1;  // ABITS 1: block code
    }
    CoreSubFrame &s = f.subFrames[0];
    for (int ch = 0; ch < 2; ++ch)
      for (int b = 0; b < 4; ++b) {
        s.abits[ch][b] = 1;
        s.scaleIndex[ch][b][0] = 10;  // 16
        s.scaleIndex[ch][b][1] = 20;  // 200
        // Mode 2 switches to the second scale factor from sub-sub-frame 2 on: codes of -1, 0, 1
        // become -16, 0, 16 and then -200, 0, 200.
        s.transientMode[ch][b] = 2;
        for (int k = 0; k < 4; ++k)
          for (int n = 0; n < 8; ++n) s.codes[k][ch][b][n] = (n % 3) - 1;
      }
    for (int ch = 0; ch < 2; ++ch)
      for (int b = 4; b < 8; ++b) {
        s.scaleIndex[ch][b][0] = 62;
        s.vqIndex[ch][b] = 0;
      }
    return f;
  };
  {
    CoreFrame f = frame();
    // Channel 1 codes subbands 0 and 1 itself and takes 2 to 7 from channel 0; from 8 on neither
    // has data, so both are zero.
    f.audio.ch[1].subbandCount = 2;
    f.audio.ch[1].vqStartSubband = 2;
    f.audio.ch[1].jointChannel = 1;
    f.subFrames[0].joinShuff[1] = 6;
    for (int b = 0; b < 32; ++b) f.subFrames[0].jointIndex[1][b] = 64;  // 1.0
    zortest::CoreDecoderRecords rec;
    const auto d = zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f));
    ASSERT_TRUE(d.allSubSubFramesOk());
    for (int k = 0; k < 4; ++k) {
      const auto &x = d.subFrames[0].subSubFrames[k].rebuilt.samples;
      const int scale = k >= 2 ? 200 : 16;
      for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(x[0][0][n], ((n % 3) - 1) * scale) << k;
        EXPECT_EQ(x[0][5][n], 0) << "VQ vector 0 is silence";
        EXPECT_EQ(x[1][2][n], x[0][2][n]) << "joint gain 1.0 copies";
        EXPECT_EQ(x[1][7][n], x[0][7][n]);
        EXPECT_EQ(x[1][8][n], 0) << "above the source's subbands";
        EXPECT_EQ(x[0][8][n], 0);
      }
    }
  }
  {
    CoreFrame f = frame();
    // The last sync word alone is wrong, so sub-sub-frame 2 still succeeds and sub-sub-frame 3
    // returns 0.
    f.subFrames[0].dsync = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE};
    zortest::CoreDecoderRecords rec;
    zortest::OutputCapture log;
    const auto d = zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f));
    ASSERT_EQ(d.subFrames.size(), 1u);
    EXPECT_EQ(d.subFrames[0].subSubFrames[2].decodeResult, 1);
    EXPECT_EQ(d.subFrames[0].subSubFrames[3].decodeResult, 0);
    EXPECT_NE(log.text().find("Unknown DSYNC fffe"), std::string::npos);
    EXPECT_NE(log.text().find("Unable to decode primary audio"), std::string::npos);
  }
}

// A joint channel whose source codes fewer subbands than the channel itself
// copies nothing and keeps its own subbands; only those above both are zero.
TEST(CoreKernels, JointSourceWithFewerSubbandsKeepsTheChannelsOwn) {
  CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
  f.header.rate = 31;  // ABITS 1 step is 1.0
  f.audio.ch[0].subbandCount = 4;
  f.audio.ch[0].vqStartSubband = 4;
  f.audio.ch[1].subbandCount = 8;
  f.audio.ch[1].vqStartSubband = 8;
  f.audio.ch[1].jointChannel = 1;
  f.subFrames[0].joinShuff[1] = 6;
  for (auto &c : f.audio.ch) c.codebookSelect[0] = 1;  // ABITS 1: block code
  CoreSubFrame &s = f.subFrames[0];
  for (int ch = 0; ch < 2; ++ch)
    for (int b = 0; b < 8; ++b) {
      s.abits[ch][b] = 1;
      s.scaleIndex[ch][b][0] = 10;  // 16
      // The pattern depends on the subband, so a subband copied from the wrong place shows: sample
      // 0 is -16 in subband 0, 0 in subband 1 and 16 in subband 2.
      for (int n = 0; n < 8; ++n) s.codes[0][ch][b][n] = ((n + b) % 3) - 1;
    }
  zortest::CoreDecoderRecords rec;
  const auto d = zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f));
  ASSERT_TRUE(d.allSubSubFramesOk());
  const auto &x = d.subFrames[0].subSubFrames[0].rebuilt.samples;
  for (int b = 0; b < 32; ++b)
    for (int n = 0; n < 8; ++n) EXPECT_EQ(x[1][b][n], b < 8 ? (((n + b) % 3) - 1) * 16 : 0) << b << " " << n;
}

}  // namespace
