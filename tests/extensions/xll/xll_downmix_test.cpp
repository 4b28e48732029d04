// Embedded downmixes: code conversion, the ramps of the three kernels, the
// embedded stereo downmix, and the oracle: a downmix embedded by the test
// model comes back out exactly; with the upper set left out the played
// downmix is the model's scaled one.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/zor_dmix_tables.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_downmix.h"
#include "support/xll_downmix_model.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

constexpr uint32_t C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20;

uint16_t code(int index, bool positive = true) { return static_cast<uint16_t>((positive ? 0x100 : 0) | (index + 1)); }

zorXLLChSetHeader embeddedRecord(std::vector<uint16_t> &codes, std::vector<zorInt32> &values,
                                 std::vector<zorInt32> &scales, int rows, int channels) {
  zorXLLChSetHeader r{};
  r.numChannels = static_cast<zorUInt8>(channels);
  r.dmixChannels = static_cast<zorUInt8>(rows);
  r.dmixCoeffsPresent = r.dmixEmbedded = 1;
  r.numDmixCodes = static_cast<zorUInt32>(codes.size());
  values.assign(codes.size(), -7);
  scales.assign(static_cast<size_t>(rows), -7);
  r.dmixCodes = codes.data();
  r.dmixCoeffValues = values.data();
  r.dmixInvScales = scales.data();
  r.dmixCodeOffset = static_cast<zorUInt32>(ZOR_XLL_MAX_DMIX_CODES - codes.size());
  r.dmixRowOffset = static_cast<zorUInt32>(ZOR_XLL_MAX_DMIX_ROWS - rows);
  return r;
}

TEST(XllDownmix, CodeConversion) {
  // Row 0: unity scale, its coefficients keep their table values; row 1:
  // -20 dB scale (index 99), coefficients divided by it; a zero code is 0
  // whatever its sign bit.
  std::vector<uint16_t> codes = {code(240), code(216), code(99, false), code(99, false), code(230), 0x100};
  std::vector<zorInt32> values, scales;
  zorXLLChSetHeader r = embeddedRecord(codes, values, scales, 2, 2);
  ASSERT_EQ(zorDecoderLookUpLLESDownMixCoefArray(&r), 1);
  EXPECT_EQ(r.dmixCoeffsReady, 1u);
  EXPECT_EQ(scales[0], 65536);
  EXPECT_EQ(values[0], 32768);
  EXPECT_EQ(values[1], 23170);
  EXPECT_EQ(values[2], -dmixCoeffTable[99]);
  EXPECT_EQ(scales[1], -invDmixCoeffTable[99 - 40]);
  EXPECT_EQ(values[3], -dmixCoeffTable[99]);  // that row's own scale
  EXPECT_EQ(values[4], static_cast<zorInt32>((int64_t{dmixCoeffTable[230]} * invDmixCoeffTable[59] + 32768) >> 16));
  EXPECT_EQ(values[5], 0);
  zorInt32 v = 5;
  EXPECT_EQ(zorDecoderGetInvDwnMixCoeffByChIndex(&r, 1, &v), 1);
  EXPECT_EQ(v, scales[1]);
  v = 5;
  EXPECT_EQ(zorDecoderGetInvDwnMixCoeffByChIndex(&r, 2, &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(zorDecoderGetScaleCoeffByChIndex(&r, 1, &v), 1);
  EXPECT_EQ(v, values[3]);
  v = 5;
  EXPECT_EQ(zorDecoderGetScaleCoeffByChIndex(&r, 2, &v), 1);
  EXPECT_EQ(v, 5);

  // A row scale of index 39 (below -40 dB) or an index past the table fails.
  for (uint16_t bad : {code(39), uint16_t{0x100 | 242}, uint16_t{0x1FF}}) {
    std::vector<uint16_t> c2 = {code(239), code(10), bad, code(10)};
    zorXLLChSetHeader b = embeddedRecord(c2, values, scales, 2, 1);
    EXPECT_EQ(zorDecoderLookUpLLESDownMixCoefArray(&b), 0) << bad;
    EXPECT_EQ(b.dmixCoeffsReady, 0u);
    EXPECT_EQ(zorDecoderGetScaleCoeffByChIndex(&b, 0, &v), 0);
    EXPECT_EQ(v, 0);
  }
  // Codes the record does not hold fail instead of being read.
  std::vector<uint16_t> few = {code(239), code(10)};
  zorXLLChSetHeader s = embeddedRecord(few, values, scales, 2, 1);
  EXPECT_EQ(zorDecoderLookUpLLESDownMixCoefArray(&s), 0);
}

// Last frame's row count is cleared at this frame's place: never past the
// 30 rows of the store.
// Values no frame converts (a store left by other frames) rescale without
// overflowing: the result is the low word of the exact product.
TEST(XllDownmix, PreparationOfExtremeValuesWraps) {
  std::vector<uint16_t> ca(2 * 2, 0), cb(3 * 2, 0);
  std::vector<zorInt32> va, sa, vb, sb;
  zorXLLChSetHeader a = embeddedRecord(ca, va, sa, 2, 1), b = embeddedRecord(cb, vb, sb, 3, 1);
  a.dmixCoeffsReady = b.dmixCoeffsReady = 1;
  va = {0, INT32_MAX, 0, INT32_MIN};
  sb = {6553600, -6553600, 0};
  vb = {0, 0, 0, 0, 797444123, 0};  // row 2 (a's channel) scale
  ASSERT_EQ(zorDecoderScaleEmbedDownMixCoeffs(&a, &b), 1);
  auto expected = [](zorInt64 v, zorInt64 inv, zorInt64 scale) {
    const __int128 w = (static_cast<__int128>((v * inv + 32768) >> 16) * scale + 16384) >> 15;
    return static_cast<zorInt32>(static_cast<zorUInt32>(static_cast<unsigned __int128>(w)));
  };
  EXPECT_EQ(va[1], expected(INT32_MAX, 6553600, 797444123));
  EXPECT_EQ(va[3], expected(INT32_MIN, -6553600, 797444123));
}

TEST(XllDownmix, ClearingInverseScalesStaysInTheStore) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  zorXLLChSetHeader &r = x->chSetHeaders[0];
  r.dmixRowOffset = 28;
  r.dmixInvScales = x->dmixInvScales + 28;
  r.prevDmixChannels = 6;
  x->dmixInvScales[27] = 11;
  x->dmixInvScales[28] = x->dmixInvScales[29] = 12;
  const zorInt32 after = x->prevDmixCoeffValues[0] = 13;
  EXPECT_EQ(zorDecoderClearInvDwnMixCoeff(&r), 1);
  EXPECT_EQ(x->dmixInvScales[27], 11);
  EXPECT_EQ(x->dmixInvScales[28], 0);
  EXPECT_EQ(x->dmixInvScales[29], 0);
  EXPECT_EQ(x->prevDmixCoeffValues[0], after);
}

TEST(XllDownmix, ReversalKernelRampsAndKeepsState) {
  // prev 0 -> cur 16384 over 1024 samples (L = 10), four sub-sub-frames: the
  // coefficient of sample i is floor((512 + 16384 i) / 1024).
  std::vector<zorInt32> target(1024, 0), ext(1024, 32768);
  zorInt64 state = 0;
  for (int q = 0; q < 4; ++q)
    state = zorDecoderInv_LLESDownMixingCore(target.data() + 256 * q, ext.data() + 256 * q, 16384, 0, 0, 10, 256,
                                             state);
  EXPECT_EQ(state, int64_t{16384} * 1024);
  EXPECT_EQ(target[0], 0);
  EXPECT_EQ(target[1], -16);
  EXPECT_EQ(target[1023], -16368);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(target[i], -((512 + 16384 * i) / 1024)) << i;

  // Constant coefficient: e x cur / 2^15 rounded half up, state unchanged;
  // both zero: nothing.
  std::vector<zorInt32> t2 = {100, 100, 100, 100}, e2 = {3, -3, 1 << 20, -(1 << 20)};
  EXPECT_EQ(zorDecoderInv_LLESDownMixingCore(t2.data(), e2.data(), 16384, 16384, 0, 10, 4, 77), 77);
  EXPECT_EQ(t2, (std::vector<zorInt32>{98, 101, 100 - (1 << 19), 100 + (1 << 19)}));
  EXPECT_EQ(zorDecoderInv_LLESDownMixingCore(t2.data(), e2.data(), 0, 0, 0, 10, 4, 5), 5);
  EXPECT_EQ(t2[0], 98);
  // Coefficients far above unity over a long frame: the ramp position passes
  // 32 bits and still ends where the coefficient does.
  std::vector<zorInt32> t3(4096, 0), e3(4096, 1);
  const zorInt32 big = 3276800;  // a coefficient over a -40 dB scale
  zorInt64 s3 = 0;
  for (int q = 0; q < 16; ++q)
    s3 = zorDecoderInv_LLESDownMixingCore(t3.data() + 256 * q, e3.data() + 256 * q, big, -big, 0, 12, 256, s3);
  EXPECT_EQ(s3, int64_t{2} * big * 4096);
  const int64_t last = -big + ((2048 + int64_t{4095} * 2 * big) >> 12);
  EXPECT_EQ(t3[4095], -static_cast<zorInt32>((last + 16384) >> 15));
}

TEST(XllDownmix, ScaleKernelsRampClampAndUnity) {
  // Unity in both frames leaves samples untouched, even out of 24 bits.
  std::vector<zorInt32> s = {9000000, -9000000, 5};
  zorInt64 state = 0;
  EXPECT_EQ(zorDecoderLLES_ScalePrmCh(s.data(), 3, 8388608, 8388608, &state, 1024), 1);
  EXPECT_EQ(s, (std::vector<zorInt32>{9000000, -9000000, 5}));
  // A constant half: x / 2 rounded half up, then clamped.
  s = {9000000 * 2 + 4, 3, -3, 20000000};
  EXPECT_EQ(zorDecoderLLES_ScalePrmCh(s.data(), 4, 4194304, 4194304, &state, 1024), 1);
  EXPECT_EQ(s, (std::vector<zorInt32>{8388607, 2, -1, 8388607}));
  // A ramp from unity to a half over 1024 samples, in two calls.
  std::vector<zorInt32> r(1024, 1000000);
  state = 0;
  zorDecoderLLES_ScalePrmCh(r.data(), 512, 4194304, 8388608, &state, 1024);
  zorDecoderLLES_ScalePrmCh(r.data() + 512, 512, 4194304, 8388608, &state, 1024);
  for (int i = 0; i < 1024; ++i) {
    const int64_t g = 8388608 + ((512 + int64_t{i} * (4194304 - 8388608)) >> 10);
    ASSERT_EQ(r[i], static_cast<zorInt32>((int64_t{1000000} * g + (1 << 22)) >> 23)) << i;
  }
  EXPECT_EQ(state, int64_t{4194304 - 8388608} * 1024);

  // Inverse scale: unity leaves, a null buffer fails, a ramp in Q16.
  std::vector<zorInt32> v = {7, -7, 100000, 3};
  EXPECT_EQ(zorDecoder_InvScalePrmCh(nullptr, 4, 65536, 65536, &state, 1024), 0);
  EXPECT_EQ(zorDecoder_InvScalePrmCh(v.data(), 4, 65536, 65536, &state, 1024), 1);
  EXPECT_EQ(v, (std::vector<zorInt32>{7, -7, 100000, 3}));
  EXPECT_EQ(zorDecoder_InvScalePrmCh(v.data(), 4, 131072, 131072, &state, 1024), 1);
  EXPECT_EQ(v, (std::vector<zorInt32>{14, -14, 200000, 6}));
  std::vector<zorInt32> w(1024, 3000);
  zorInt64 ws = 0;
  for (int q = 0; q < 4; ++q) zorDecoder_InvScalePrmCh(w.data() + 256 * q, 256, 655360, 65536, &ws, 1024);
  for (int i = 0; i < 1024; ++i) {
    const int64_t g = 65536 + ((512 + int64_t{i} * (655360 - 65536)) >> 10);
    ASSERT_EQ(w[i], static_cast<zorInt32>((3000 * g + 32768) >> 16)) << i;
  }
}

// --- the stereo-plus-four stream ---

uint32_t lcg(uint32_t &s) { return s = s * 1664525u + 1013904223u; }

std::vector<uint16_t> codesFor(uint32_t seed) {
  std::vector<uint16_t> c(10);
  for (int r = 0; r < 2; ++r) {
    c[static_cast<size_t>(r * 5)] = code(static_cast<int>(180 + lcg(seed) % 61));  // -7.5 dB .. 0 dB
    for (int k = 1; k < 5; ++k)
      c[static_cast<size_t>(r * 5 + k)] = code(static_cast<int>(60 + lcg(seed) % 181), (lcg(seed) >> 7) & 1);
  }
  return c;
}

XllFrameRecord stereoPlusFour(const std::vector<uint16_t> &codes, uint32_t upperMask = C | Ls | Rs | LFE) {
  const int n = std::popcount(upperMask);
  XllChSetRecord upper = xllSet(static_cast<uint8_t>(n), upperMask, false, true);
  upper.dmixCoeffsPresent = upper.dmixEmbedded = true;
  upper.dmixCodes = codes;
  XllFrameRecord f = xllFrame({xllSet(2, L | R), upper});
  f.log2SegmentsPerFrame = 4;  // 16 x 64 = 1024 samples, four sub-sub-frames
  f.log2SamplesPerSegment = 6;
  return f;
}

TEST(XllDownmix, EmbeddedStereoDownmixOfTheExtensionSet) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  std::vector<uint16_t> codes = {code(240), code(200), code(150), code(100),
                                 code(230), code(201, false), code(151), code(101)};
  ASSERT_EQ(h.start(buildXll(stereoPlusFour(codes, C | Ls | Rs)).bytes), 1);
  EXPECT_EQ(x->embStereoNumValues, 10u);
  // Rows: output L, output R; columns C, L, R, Ls, Rs, LFE1.
  const zorInt32 want[2][6] = {
      {dmixCoeffTable[200], 32768, 0, dmixCoeffTable[150], dmixCoeffTable[100], 0},
      {-dmixCoeffTable[201], 0, dmixCoeffTable[230], dmixCoeffTable[151], dmixCoeffTable[101], 0},
  };
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(x->embStereoCoeffs[r][c], want[r][c]) << r << c;
  const zorXLLChSetHeader &p = x->chSetHeaders[0];
  EXPECT_EQ(p.dmixCoeffsPresent, 1u);
  EXPECT_EQ(p.dmixType, 1);
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(p.dmixCoeffValues[r * 5 + j], want[r][j]);

  // The next stream has no embedded stereo: no stale count.
  ASSERT_EQ(h.start(buildXll(xllFrame({xllSet(2, L | R)})).bytes), 1);
  EXPECT_EQ(x->embStereoNumValues, 0u);
}

struct Frames {
  std::vector<std::vector<int32_t>> original, stream;  // per LL channel, whole frames
};

// Runs frames through frame start and the reversal per sub-sub-frame; the
// stream samples are the model's embedding of the originals.
TEST(XllDownmix, EmbeddedDownmixComesBackOutExactly) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  uint32_t seed = 99;
  std::vector<int32_t> prevValues;
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    if (frame == 4) zorXLLDownMixLacunaInc(x);  // a gap: the next frame is a first frame again
    const std::vector<uint16_t> codes = codesFor(static_cast<uint32_t>(frame + 1));
    ASSERT_EQ(h.start(buildXll(stereoPlusFour(codes)).bytes), 1);
    ASSERT_EQ(x->numChSetsDecoded, 2);
    x->invEmbDwnMixNeeded = 1;
    const bool first = frame == 0 || frame == 4;
    EXPECT_EQ(zorDecoderLossLessIsEmbDwnMixFirstFrame(x), first ? 1 : 0);
    const std::vector<int32_t> values = xllEmbeddedValues(codes, 2, 4);
    for (int q = 0; q < 4; ++q) {
      std::vector<std::vector<int32_t>> orig(6, std::vector<int32_t>(256)), buf;
      for (auto &ch : orig)
        for (auto &s : ch) s = static_cast<int32_t>(lcg(seed) >> 8) - (1 << 23);
      buf = orig;
      if (!first)
        xllEmbed({buf[0].data(), buf[1].data()}, {buf[2].data(), buf[3].data(), buf[4].data(), buf[5].data()}, values,
                 prevValues, 10, 256u * static_cast<uint32_t>(q), 256);
      const std::vector<std::vector<int32_t>> embedded = buf;
      zorInt32 *ll[ZOR_PCM_NUM_SLOTS] = {};
      for (int k = 0; k < 6; ++k) ll[k] = buf[static_cast<size_t>(k)].data();
      ASSERT_EQ(zorDecoderInvLLESEmbeddedDownMixing(x, ll, nullptr), 1);
      // First frame: nothing reversed (there is nothing to ramp from).
      for (int k = 0; k < 6; ++k) ASSERT_EQ(buf[k], first ? embedded[k] : orig[k]) << "channel " << k << " q " << q;
    }
    prevValues = values;
    zorDecoderLossLessFrameEnd(&h.context());
  }
}

TEST(XllDownmix, LowerSetAlonePlaysTheScaledDownmix) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  uint32_t seed = 5;
  int64_t prevTotal[2] = {8388608, 8388608};
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    const std::vector<uint16_t> codes = codesFor(static_cast<uint32_t>(frame + 11));
    ASSERT_EQ(h.start(buildXll(stereoPlusFour(codes)).bytes), 1);
    // Stereo asked for: only the pair is decoded.
    x->numChSetsDecoded = 1;
    x->numChannelsDecoded = 2;
    x->lastDecodedChSet = 0;
    x->invEmbDwnMixNeeded = 0;
    int64_t total[2];
    for (int r = 0; r < 2; ++r) total[r] = int64_t{xllDmixGain(codes[static_cast<size_t>(r * 5)])} * 256;
    for (int q = 0; q < 4; ++q) {
      std::vector<std::vector<int32_t>> buf(2, std::vector<int32_t>(256));
      for (auto &ch : buf)
        for (auto &s : ch) s = static_cast<int32_t>(lcg(seed) >> 7) - (1 << 24);  // 25 bits: clamping shows
      const auto stream = buf;
      zorInt32 *ll[ZOR_PCM_NUM_SLOTS] = {buf[0].data(), buf[1].data()};
      ASSERT_EQ(zorDecoderScaleLastDecodedChSet(x, ll, nullptr), 1);
      for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 256; ++i) {
          int64_t want = stream[r][i];
          if (frame > 0) {
            const int64_t pos = 256 * q + i;
            const int64_t g = total[r] == prevTotal[r] ? total[r]
                                                       : prevTotal[r] + ((512 + pos * (total[r] - prevTotal[r])) >> 10);
            want = (want * g + (1 << 22)) >> 23;
            want = want > 8388607 ? 8388607 : want < -8388608 ? -8388608 : want;
          }
          ASSERT_EQ(buf[r][i], want) << r << " " << i << " q " << q;
        }
      }
    }
    prevTotal[0] = total[0];
    prevTotal[1] = total[1];
    EXPECT_EQ(x->totalScale[0], total[0]);
    zorDecoderLossLessFrameEnd(&h.context());
  }
}

TEST(XllDownmix, InverseScaleOfCoreChannelsConvertsThisFramesCodesFirst) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  std::vector<uint16_t> codes = codesFor(3);
  ASSERT_EQ(h.start(buildXll(stereoPlusFour(codes)).bytes), 1);
  x->residualEncode[0] = 0;  // L is the core plus a residual
  std::vector<int32_t> l(256, 1000), r(256, 1000);
  zorInt32 *ll[ZOR_PCM_NUM_SLOTS] = {l.data(), r.data()};
  ASSERT_EQ(zorDecoderLossLessInverseScaleLossy(x, ll, 256, 2, 0), 1);
  const int64_t inv = invDmixCoeffTable[(codes[0] & 0xFF) - 1 - 40];
  for (int i = 0; i < 256; ++i) ASSERT_EQ(l[i], static_cast<int32_t>((1000 * inv + 32768) >> 16)) << i;
  EXPECT_EQ(r, std::vector<int32_t>(256, 1000));  // residual-coded: left alone
}

TEST(XllDownmix, WiderExtensionSetIsNotReversed) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  for (int frame = 0; frame < 2; ++frame) {
    XllFrameRecord f = stereoPlusFour(codesFor(7 + static_cast<uint32_t>(frame)));
    f.sets[0].storageWidth = f.sets[0].pcmResolution = 16;
    ASSERT_EQ(h.start(buildXll(f).bytes), 1);
    std::vector<std::vector<int32_t>> buf(6, std::vector<int32_t>(256, 1234));
    zorInt32 *ll[ZOR_PCM_NUM_SLOTS] = {};
    for (int k = 0; k < 6; ++k) ll[k] = buf[static_cast<size_t>(k)].data();
    ASSERT_EQ(zorDecoderInvLLESEmbeddedDownMixing(x, ll, nullptr), 1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(buf[k], std::vector<int32_t>(256, 1234));
    zorDecoderLossLessFrameEnd(&h.context());
  }
}

TEST(XllDownmix, PrimaryGroupAndFirstFrameRule) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  ASSERT_EQ(h.start(buildXll(stereoPlusFour(codesFor(1))).bytes), 1);
  zorUInt8 n = 0;
  zorXLLGetNumChannelsInPrimaryChSetGrp(x, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(zorDecoderLossLessIsEmbDwnMixFirstFrame(x), 1);
  EXPECT_EQ(x->embDwnMixFirstFrame, 1u);
  EXPECT_EQ(zorUseLossyDecoder(x, 0), 1);
  ASSERT_EQ(h.start(buildXll(xllFrame({xllSet(2, L | R)})).bytes), 1);
  EXPECT_EQ(zorDecoderLossLessIsEmbDwnMixFirstFrame(x), 0);
  EXPECT_EQ(x->embDwnMixFirstFrame, 0u);
}

}  // namespace

namespace {

TEST(XllQueries, MixLevelCodes) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 61}, {-2304, 43}, {2304, 43}, {-17920, 1}, {-15360, 1}, {-256, 59}};
  for (auto [level, want] : cases) {
    zorInt32 k = -1;
    zorConvertMixCoeffToCode(level, &k);
    EXPECT_EQ(k, want) << level;
  }
}

TEST(XllQueries, PrimaryDownmixRowsOfSix) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  // Embedded stereo with C Ls Rs LFE1: 2 rows of 6, L in L the L row's scale, R in L 0.
  ASSERT_EQ(h.start(buildXll(stereoPlusFour(codesFor(4))).bytes), 1);
  zorInt32 out[36];
  std::fill(std::begin(out), std::end(out), 77);
  ASSERT_EQ(zorXLLGetDownMixCoeffs(x, out), 1);
  EXPECT_EQ(zorXLLGetDownMixFlag(x), 1u);
  EXPECT_EQ(zorXLLGetDownMixType(x), 1u);
  EXPECT_EQ(zorXLLHasEmbeddedCoeffs(x), 1u);
  const std::vector<uint16_t> codes = codesFor(4);
  EXPECT_EQ(out[1], xllDmixGain(codes[0]));
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[6 + 2], xllDmixGain(codes[5]));
  EXPECT_EQ(out[0], xllDmixGain(codes[1]));      // C in L
  EXPECT_EQ(out[5], xllDmixGain(codes[4]));      // LFE1 in L
  EXPECT_EQ(out[12], 77);

  // A five-channel primary set with a three-channel downmix: 3 rows of 5.
  XllChSetRecord p = xllSet(5, C | L | R | Ls | Rs);
  p.dmixCoeffsPresent = true;
  p.dmixType = 3;
  for (int i = 0; i < 15; ++i) p.dmixCodes.push_back(code(100 + 9 * i, i % 2 == 0));
  ASSERT_EQ(h.start(buildXll(xllFrame({p})).bytes), 1);
  std::fill(std::begin(out), std::end(out), 77);
  ASSERT_EQ(zorXLLGetDownMixCoeffs(x, out), 1);
  EXPECT_EQ(zorXLLHasEmbeddedCoeffs(x), 0u);
  EXPECT_EQ(zorXLLGetDownMixType(x), 3u);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 5; ++c) EXPECT_EQ(out[6 * r + c], xllDmixGain(p.dmixCodes[static_cast<size_t>(5 * r + c)]));
    EXPECT_EQ(out[6 * r + 5], 77);
  }
  EXPECT_EQ(out[18], 77);
}

XllFrameRecord esStream(std::vector<uint16_t> scaleCodes) {
  XllChSetRecord upper = xllSet(2, 0x600, false, true);  // Lss Rss: no core channels
  upper.dmixCoeffsPresent = upper.dmixEmbedded = true;
  for (uint16_t s : scaleCodes) {
    upper.dmixCodes.push_back(s);
    upper.dmixCodes.push_back(code(200));
    upper.dmixCodes.push_back(code(150, false));
  }
  return xllFrame({xllSet(3, C | L | R), upper});
}

TEST(XllQueries, EsMatrixAndAverageScale) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  ASSERT_EQ(dmixCoeffTable[144], 8231);
  ASSERT_EQ(h.start(buildXll(esStream({code(240), code(216), code(144)})).bytes), 1);
  zorInt32 m[90] = {};
  ASSERT_EQ(zorXLLGetESDownMixCoefArray(x, m), 1);
  EXPECT_EQ(m[2], 0x200);
  EXPECT_EQ(m[3], 0x400);
  const zorInt32 speakers[3] = {C, L, R}, scales[3] = {32768, 23170, 8231};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m[(r + 1) * 10], speakers[r]);
    EXPECT_EQ(m[(r + 1) * 10 + 1], scales[r]);
  }
  // Coefficients come divided by their row's scale.
  EXPECT_EQ(m[30 + 2], static_cast<zorInt32>((int64_t{dmixCoeffTable[200]} * invDmixCoeffTable[104] + 32768) >> 16));
  EXPECT_EQ(m[40], 0);
  zorInt32 avg = 0;
  ASSERT_EQ(zorXLLGetAvgESDownMixScaleCoeff(x, &avg), 1);
  EXPECT_EQ(avg, 27969);  // -12 dB is below the -9 dB threshold

  // An extension set wider than the matrix's 8 columns is refused.
  x->chSetHeaders[1].numChannels = 12;
  std::fill(std::begin(m), std::end(m), 0);
  EXPECT_EQ(zorXLLGetESDownMixCoefArray(x, m), 0);
  EXPECT_EQ(m[2], 0);  // refused before any of its columns is written
  // Without one-to-one mapping there is no ES matrix.
  x->chSetHeaders[1].numChannels = 2;
  x->one2OneMapChannels2Speakers = 0;
  EXPECT_EQ(zorXLLGetESDownMixCoefArray(x, m), 0);
  EXPECT_EQ(zorXLLGetAvgESDownMixScaleCoeff(x, &avg), 0);
  EXPECT_EQ(avg, 32768);
}

}  // namespace

#include "support/xll_driver.h"
#include "support/xll_encoder.h"

namespace {

// Encoder to decoder: the encoder embeds C Ls Rs LFE1 into L R with codes
// changing every frame; the decoder's reversal gives the PCM back exactly
// from the second frame on (the first has nothing to ramp from).
TEST(XllDownmix, EncodedEmbeddedDownmixDecodesToTheOriginalPcm) {
  XllEncodeLayout layout;
  layout.sets.resize(2);
  layout.sets[0].channelMask = L | R;
  layout.sets[1].numChannels = 4;
  layout.sets[1].channelMask = C | Ls | Rs | LFE;
  for (uint32_t f = 0; f < 4; ++f) layout.sets[1].embeddedCodes.push_back(codesFor(20 + f));
  const size_t frameLength = size_t{1} << (layout.log2SamplesPerSegment + layout.log2SegmentsPerFrame);
  const size_t frames = 5;
  XllEncodeInput input;
  input.pcm.assign(6, std::vector<int32_t>(frames * frameLength));
  uint32_t seed = 17;
  for (size_t c = 0; c < 6; ++c)
    for (size_t i = 0; i < input.pcm[c].size(); ++i)
      input.pcm[c][i] = static_cast<int32_t>(300000 * std::sin(0.01 * static_cast<double>((c + 1) * i))) +
                        static_cast<int32_t>(lcg(seed) % 2001) - 1000;
  const auto stream = xllEncode(layout, input);
  ASSERT_EQ(stream.size(), frames);
  XllDriver driver;
  const XllDecodeResult r = driver.decode(stream);
  ASSERT_EQ(r.failedFrames, 0);
  ASSERT_EQ(r.channels.size(), 6u);
  // The first frame's segments are skipped (it is played from the core).
  for (size_t c = 0; c < 6; ++c) {
    ASSERT_EQ(r.channels[c].size(), input.pcm[c].size() - frameLength);
    size_t wrong = 0;
    for (size_t i = frameLength; i < input.pcm[c].size(); ++i)
      wrong += r.channels[c][i - frameLength] != input.pcm[c][i];
    EXPECT_EQ(wrong, 0u) << "channel " << c;
  }
}

}  // namespace
