// Residual codes, prediction and decorrelation kernels on their own: the
// worked numbers, running out of bits, CRC modes, and the spans and fields
// a set decode must refuse.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "extensions/xll/zor_xll_internal.h"
#include "extensions/xll/zor_xll_residual.h"
#include "support/bit_writer.h"
#include "support/generated_file.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"
#include "support/xll_driver.h"
#include "support/xll_encoder.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

// The quoted entries pin the table down, and the loop checks the formula to within rounding: for k
// = 1, 65536 x tanh(3/64) is about 3069.75, stored as 3070. Entry 0 is outside the rule, which
// would give about 1024 and not 0, so the loop starts at 1. Values below 65536 keep a reflection
// coefficient below 1 in Q16.
TEST(XllTables, HyperbolicTableFollowsItsRule) {
  const std::pair<int, int> quoted[] = {{1, 3070}, {2, 5110}, {3, 7140}, {10, 20764}, {64, 63250}, {127, 65491}};
  for (auto [k, v] : quoted) EXPECT_EQ(hyperbolicTables[k], v) << k;
  EXPECT_EQ(hyperbolicTables[0], 0);
  for (int k = 1; k < 128; ++k) {
    EXPECT_GT(hyperbolicTables[k], hyperbolicTables[k - 1]) << k;
    EXPECT_LT(hyperbolicTables[k], 65536) << k;
    EXPECT_NEAR(hyperbolicTables[k], 65536.0 * std::tanh((2.0 * k + 1) / 64.0), 0.5) << k;
  }
}

TEST(XllTables, CommittedFileMatchesGenerator) {
  const GeneratedFile f = loadGeneratedFile("gen_xll_tables", "src/extensions/xll/zor_xll_tables.cpp");
  // Without the generator's output there is nothing to compare, so the test is skipped and not
  // failed.
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

TEST(XllPrediction, ThePartsNumbers) {
  // Order 1, index 10: 1000, 0, 0 gives 1000, -317, 100.
  std::vector<zorInt32> x = {1000, 0, 0};
  zorInt32 coeffs[16] = {}, history[16] = {};
  const zorInt32 index[1] = {10};
  ASSERT_EQ(inverseAdaptivePrediction(x.data(), 1, index, 3, 0, coeffs, history), 1);
  EXPECT_EQ(coeffs[0], 20764);
  // The prediction is subtracted. (32768 + 20764 x 1000) >> 16 is 317, giving -317, and (32768 -
  // 20764 x 317) >> 16 rounds down to -100, giving 100.
  EXPECT_EQ(x, (std::vector<zorInt32>{1000, -317, 100}));
  EXPECT_EQ(history[0], 100);
  // A later segment predicts its first samples from the history.
  std::vector<zorInt32> y = {0, 0};
  // Segment 1 passes no indices and relies on the coefficients and history the call for segment 0
  // left behind. 2109168 >> 16 is 32, so the first sample becomes -32.
  ASSERT_EQ(inverseAdaptivePrediction(y.data(), 1, nullptr, 2, 1, coeffs, history), 1);
  EXPECT_EQ(y[0], -((32768 + 20764 * 100) >> 16));
  // A prediction past 2^23 is limited to 8388607.
  std::vector<zorInt32> big = {1 << 24, 0};
  // Index 127 stands for 65491, so the prediction from 2^24 would be about 16.8 million before the
  // limit.
  const zorInt32 top[1] = {127};
  ASSERT_EQ(inverseAdaptivePrediction(big.data(), 1, top, 2, 0, coeffs, history), 1);
  EXPECT_EQ(big[1], -8388607);
  // Fixed order 2 on a constant 1 from a cleared state.
  std::vector<zorInt32> f = {1, 1, 1, 1};
  // Filled with 9 to show that segment 0 starts from zeros: any 9 left in the state would change
  // the sums.
  zorInt32 state[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  inverseFixedPrediction(f.data(), 2, 4, 0, state);
  // Order 2 sums twice: 1, 1, 1, 1 becomes 1, 2, 3, 4 and then 1, 3, 6, 10.
  EXPECT_EQ(f, (std::vector<zorInt32>{1, 3, 6, 10}));
  // Orders past the segment or the table are refused.
  EXPECT_EQ(inverseAdaptivePrediction(x.data(), 4, index, 3, 0, coeffs, history), 0);
  // The table ends at index 127, and a negative index takes the negated entry, so -128 is the
  // first one outside.
  const zorInt32 outside[1] = {-128};
  EXPECT_EQ(inverseAdaptivePrediction(x.data(), 1, outside, 3, 0, coeffs, history), 0);
}

TEST(XllPrediction, StepUpOfTwoReflections) {
  zorInt32 r[2] = {10, -3}, c[16] = {};
  RCInd2Coeffs(r, c, 2);
  // The indices are replaced in place by their table values, with the sign carried over, so r
  // can't be used as indices again.
  EXPECT_EQ(r[0], 20764);
  EXPECT_EQ(r[1], -7140);
  // a1 = r1 + ((32768 + r2 x r1) >> 16), a2 = r2; c[0] = a2 multiplies the older sample.
  EXPECT_EQ(c[0], -7140);
  // -7140 x 20764 plus the rounding term, shifted right by 16, rounds down to -2262, so the
  // coefficient is 18502.
  EXPECT_EQ(c[1], 20764 + static_cast<zorInt32>((32768 + int64_t{-7140} * 20764) >> 16));
}

// Feeds the kernels the largest values they can meet. The first two calls have no expected
// numbers, they just have to run; the last one has its wrapped sum checked.
TEST(XllPrediction, SumsWrapWithoutOverflow) {
  std::vector<zorInt32> x(40, INT32_MIN);
  zorInt32 coeffs[16];
  for (zorInt32 &c : coeffs) c = INT32_MAX;
  inverseAdaptivePredictionCore(x.data(), coeffs, 16, 40);
  // The segment argument below is 1, so these values are used as the state and not cleared.
  zorInt32 state[8] = {INT32_MAX, INT32_MAX, INT32_MAX};
  std::vector<zorInt32> f = {INT32_MAX, INT32_MAX};
  inverseFixedPrediction(f.data(), 3, 2, 1, state);
  std::vector<zorInt32> msb = {INT32_MAX, -1}, lsb = {INT32_MAX, INT32_MAX};
  zorXLLCombineMSBLSBPartsCore(msb.data(), lsb.data(), 30, 15, 2);
  // Computed in unsigned arithmetic, where wrapping is defined: 0xC0000000 + 0xFFFF8000 leaves
  // 0xBFFF8000.
  EXPECT_EQ(msb[0], static_cast<zorInt32>((0x7FFFFFFFu << 30) + (0x7FFFFFFFu << 15)));
}

TEST(XllDecorrelation, PairCoefficientAndChannelOrder) {
  std::vector<zorInt32> a = {5, -7, 1 << 30, INT32_MIN}, b = {10, 10, 0, 0};
  zorXLLChSetHeader rec{};
  // Sends decoded channel 0 to output 1 and channel 1 to output 0. The pointers are swapped, and
  // no samples are copied.
  zorUInt8 order[2] = {1, 0};
  zorInt32 pair[1] = {-8};
  rec.numChannels = 2;
  rec.channelOrder = order;
  rec.pairCoeff = pair;
  zorInt32 *in[2] = {a.data(), b.data()}, *out[2] = {};
  ASSERT_EQ(inverseJChDecorrelation(out, in, &rec, 0, 0, 4, 0, 1), 1);
  // -8 in Q3 subtracts channel 0 exactly; -8 x INT32_MIN saturates.
  EXPECT_EQ(b, (std::vector<zorInt32>{5, 17, -(1 << 30), INT32_MAX}));
  EXPECT_EQ(out[0], b.data());
  EXPECT_EQ(out[1], a.data());
  // The product saturates before the wrapping add.
  std::vector<zorInt32> s = {INT32_MAX}, t = {0};
  // 63 in Q3 is 7.875, so the product is far above the 32-bit range and is cut to INT32_MAX before
  // it is added to 0.
  inverseJChDecorrelationCore(s.data(), t.data(), 63, 1);
  EXPECT_EQ(t[0], INT32_MAX);
}

// A reader over written bits.
struct Bits {
  BitWriter w;
  std::unique_ptr<SegmentBuffer> buffer;
  zorBitstreamSegment *segment() {
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(w.byteCount());
    buffer = std::make_unique<SegmentBuffer>(layoutBytes(bytes, Layout::kWords32), w.bitCount());
    return &buffer->segment();
  }
};

TEST(XllResiduals, RiceOneThenElevenIsMinusTwo) {
  Bits b;
  b.w.put(0b111, 3);
  zorInt32 v = 0;
  ASSERT_EQ(zorXLLUnpackMSBRiceIso(&v, 1, b.segment(), 2), 1);
  // The 1 ends a quotient of 0, and the remainder 11 makes 3. Odd codes are the negative numbers,
  // -(3 + 1) / 2 = -2.
  EXPECT_EQ(v, -2);
}

TEST(XllResiduals, RunningOutOfBits) {
  OutputCapture log;
  zorDebugEnableAllPriorities();
  {
    Bits b;
    b.w.put(0, 20);  // no terminating 1
    zorInt32 v[2];
    EXPECT_EQ(zorXLLUnpackMSBRiceIso(v, 2, b.segment(), 0), 0);
    EXPECT_NE(log.text().find("[WARN][End of Stream found while unpacking unary code"), std::string::npos);
  }
  {
    Bits b;
    b.w.put(0b01, 2);  // quotient 1, then 3 of 5 remainder bits
    b.w.put(0b101, 3);
    zorInt32 v[1];
    EXPECT_EQ(zorXLLUnpackMSBRiceIso(v, 1, b.segment(), 5), 0);
    EXPECT_NE(log.text().find("[WARN][End of Stream found while unpacking residuals"), std::string::npos);
  }
  {
    Bits b;
    b.w.put(0b0011, 4);  // 3, then 1 bit of the next value
    b.w.put(1, 1);
    // Prefilled with 99 to show that the samples past the end of the bits are set to 0. The
    // incomplete second value gives 0 too, not its one bit.
    std::vector<zorInt32> v(4, 99);
    zorXLLUnpackMSBBinary(v.data(), 4, b.segment(), 4);
    EXPECT_EQ(v, (std::vector<zorInt32>{-2, 0, 0, 0}));
  }
  {
    // q x 2^31 + r wraps in 32 bits.
    Bits b;
    b.w.put(0b0001, 4);
    b.w.put(0x12345678u, 31);
    zorInt32 v = 0;
    ASSERT_EQ(zorXLLUnpackMSBRiceIso(&v, 1, b.segment(), 31), 1);
    // Quotient 3 shifted by 31 keeps just its lowest bit, 0x80000000. The sum 0x92345678 is even,
    // so the sample is half of it, 0x491A2B3C.
    const zorUInt32 u = (3u << 31) + 0x12345678u;
    EXPECT_EQ(v, static_cast<zorInt32>((u >> 1) ^ (0u - (u & 1u))));
  }
  {
    // An LSB sample the bits cover only partly takes what is left.
    Bits b;
    b.w.put(0b101, 3);
    b.w.put(0b11, 2);
    std::vector<zorInt32> v(3, 99);
    zorXLLUnpackLSBCore(v.data(), 3, b.segment(), 3);
    // LSB parts are plain unsigned values: 101 is 5, the two bits left over give 3, and the third
    // sample gets 0.
    EXPECT_EQ(v, (std::vector<zorInt32>{5, 3, 0}));
  }
}

TEST(XllResiduals, IsolatedSamplesAndPartA) {
  zorXLLCommonHeader h{};
  h.samplesPerSegment = 16;
  zorXLLCodingParams e{};
  e.riceCode = 1;
  e.isoWidth = 6;
  e.paramA = 0;
  e.countA = 4;
  e.paramB = 0;
  // Writes a segment of 16 samples: four in part A and twelve in part B, one of them stored at the
  // isolated width of 6 bits in place of its Rice code. With position 12 no sample matches, and
  // all twelve are written as Rice codes.
  auto build = [](uint32_t position) {
    auto b = std::make_unique<Bits>();
    for (int i = 0; i < 4; ++i) b->w.put(1, 1);  // part A: four zeros
    b->w.put(1, 4);                               // one isolated sample
    b->w.put(position, 4);
    for (uint32_t i = 0; i < 12; ++i) {
      if (i == position)
        b->w.put(63, 6);
      else
        b->w.put(0b01, 2);  // Rice 1
    }
    return b;
  };
  std::vector<zorInt32> s(16, 99);
  auto good = build(11);
  ASSERT_EQ(zorXLLUnpackMSB(s.data(), &h, &e, good->segment()), 1);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[4], -1);
  // Position 11 counts from the start of part B, so it is sample 4 + 11 = 15. The code 63 is odd
  // and gives -32.
  EXPECT_EQ(s[15], -32);
  // Positions past part B (12 samples) and a part A past the segment fail.
  OutputCapture quiet;
  // 12 is the first position outside part B, whose samples are 0 to 11.
  auto bad = build(12);
  EXPECT_EQ(zorXLLUnpackMSB(s.data(), &h, &e, bad->segment()), 0);
  e.countA = 17;
  auto again = build(0);
  EXPECT_EQ(zorXLLUnpackMSB(s.data(), &h, &e, again->segment()), 0);
}

TEST(XllResiduals, PartAOnlyInTheFramesFirstSegment) {
  XllFrameRecord f = xllFrame({xllSet(2, 0x6)});
  // The orders show up again below as countA, the length of part A for each channel.
  f.sets[0].adaptiveOrder = {4, 2};
  f.sets[0].rcIndices = {{1, 2, 3, 4}, {5, 6}};
  XllHarness harness;
  ASSERT_EQ(harness.start(buildXll(f).bytes), 1);
  zorDecoderXLLInstance *x = harness.instance();
  const zorUInt32 p = x->chSetHeaders[0].codingParamBits;
  // Segment 0: shared 0, two Rice entries without isolated samples, paramA, paramB.
  Bits b0;
  b0.w.put(0, 1);
  // Two bits per channel: 1 for Rice, 0 for no isolated samples.
  b0.w.put(0b1010, 4);
  for (int e = 0; e < 2; ++e) {
    b0.w.put(3, static_cast<int>(p));
    b0.w.put(2, static_cast<int>(p));
  }
  // A value the reader can't produce from a single flag bit, so the check shows that it was
  // written.
  zorUInt32 shared = 9;
  x->currentSegment = 0;
  zorXLLGetChannelParams(x, 0, 0, &shared, b0.segment());
  EXPECT_EQ(shared, 0u);
  EXPECT_EQ(x->codingParams[0].countA, 4u);
  EXPECT_EQ(x->codingParams[1].countA, 2u);
  EXPECT_EQ(x->codingParams[0].paramA, 3u);
  // Segment 1, reused: the entries stay without part A.
  Bits b1;
  b1.w.put(1, 1);
  x->currentSegment = 1;
  OutputCapture log;
  zorDebugEnableAllPriorities();
  zorXLLGetChannelParams(x, 0, 0, &shared, b1.segment());
  EXPECT_EQ(x->codingParams[0].countA, 0u);
  // paramB still has segment 0's value, while countA has dropped from 4 to 0.
  EXPECT_EQ(x->codingParams[0].paramB, 2u);
  EXPECT_NE(log.text().find("Error decoding XLL coding parameters - missing code"), std::string::npos);
  // Segment 1, shared binary entry: widths are code + 1, no part A.
  Bits b2;
  b2.w.put(0, 1);
  b2.w.put(1, 1);
  b2.w.put(0, 1);
  b2.w.put(7, static_cast<int>(p));
  zorXLLGetChannelParams(x, 0, 0, &shared, b2.segment());
  EXPECT_EQ(shared, 1u);
  EXPECT_EQ(x->codingParams[0].riceCode, 0u);
  // The stored 7 means a width of 8.
  EXPECT_EQ(x->codingParams[0].paramB, 8u);
  EXPECT_EQ(x->codingParams[0].countA, 0u);
}

// Each code goes with the start of its log line. The handler returns 1 even for codes it doesn't
// know, and 0 when its second argument is null; dummy is there to be a valid pointer.
TEST(XllResiduals, ErrorHandlerMessages) {
  OutputCapture log;
  zorDebugEnableAllPriorities();
  int dummy = 0;
  const std::pair<int, std::string> rows[] = {{1, "[INFO][xll hdr is corrupt"},
                                              {4, "[INFO][xll hdr is corrupt"},
                                              {5, "[INFO][xll freq band 0 is corrupt"},
                                              {7, "[DEBG][Unsupported xll freq band error passed to handler"},
                                              {9, "[DEBG][Unknown XLL error passed to handler"}};
  for (const auto &[code, text] : rows) {
    log.clear();
    EXPECT_EQ(xllErrorHandler(code, &dummy), 1);
    EXPECT_NE(log.text().find(text), std::string::npos) << code;
  }
  EXPECT_EQ(xllErrorHandler(1, nullptr), 0);
}

// Falls back to sine tones, a different one for each channel, when no speech samples are to be
// had, so the callers get a signal either way.
std::vector<std::vector<int32_t>> speechOrTone(int channels, size_t n) {
  std::vector<std::vector<int32_t>> pcm;
  for (const PcmChannel &c : speechChannels(channels, n)) pcm.push_back(c);
  if (pcm.empty())
    for (int c = 0; c < channels; ++c) {
      pcm.emplace_back(n);
      for (size_t i = 0; i < n; ++i) pcm.back()[i] = static_cast<int32_t>(300000 * std::sin(0.02 * i * (c + 1)));
    }
  return pcm;
}

// Where a set's data sits in a frame, from the frame's own tables.
struct SetSpan {
  uint32_t start = 0, bytes = 0, lsbBytes = 0;
};
// Adds up the headers, the navigation table and the set's offset to get a position from the start
// of the frame. A frame that doesn't parse gives all zeros, which the caller catches by checking
// lsbBytes.
SetSpan spanOf(const std::vector<uint8_t> &frame, uint32_t band, uint32_t segment, uint32_t set) {
  XllHarness h;
  OutputCapture quiet;
  if (h.start(frame) != 1) return {};
  const zorDecoderXLLInstance *x = h.instance();
  const zorXLLNavITable &t = *x->naviTable;
  SetSpan s;
  s.start = x->commonHeader.headerSize + x->chSetHeaderBytes + t.naviBytes +
            static_cast<uint32_t>(calculateNavIOffset(&t, band, segment, set));
  s.bytes = t.bands[band].segments[segment].chSetBytes[set];
  s.lsbBytes = x->chSetHeaders[set].lsbSectionSize;
  return s;
}

TEST(XllCrc, FlippedByteFailsOrPassesAsTheModeSays) {
  const auto pcm = speechOrTone(2, 2048);
  for (uint8_t mode = 0; mode <= 3; ++mode)
    for (uint32_t band : {0u, 1u})
      for (bool lsbPart : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " band " << band << " lsb " << lsbPart);
        XllEncodeSet s;
        s.sampleRateIndex = 14;  // two bands
        s.lsbCount = {2, 2};
        XllEncodeLayout l;
        l.sets = {s};
        l.scalableLSBs = true;
        l.bandCrcMode = mode;
        XllEncodeInput in{pcm, pcm, {}};
        auto frames = xllEncode(l, in);
        const SetSpan span = spanOf(frames[0], band, 0, 0);
        ASSERT_GT(span.lsbBytes, 2u);
        // The LSB section is the last part of the set's data, so its first byte is at start +
        // bytes - lsbBytes. The other choice is the middle of the MSB part before it.
        const uint32_t at = lsbPart ? span.start + span.bytes - span.lsbBytes : span.start + (span.bytes - span.lsbBytes) / 2;
        frames[0][at] ^= 0x10;
        // Mode 1 covers band 0's MSB part, mode 2 adds its LSB part, and mode 3 covers both parts
        // of both bands. So in mode 1 a flipped LSB byte in band 0 goes unnoticed.
        const bool msbChecked = (band == 0 && mode >= 1) || mode == 3;
        const bool lsbChecked = (band == 0 && mode >= 2) || mode == 3;
        OutputCapture log;
        zorDebugEnableAllPriorities();
        XllDriver d;
        const XllDecodeResult r = d.decode(frames, band);
        const bool crcFailed = log.text().find("CRC failed") != std::string::npos;
        if (msbChecked && (!lsbPart || lsbChecked)) {
          EXPECT_TRUE(crcFailed);
          EXPECT_EQ(r.failedFrames, 1);
          EXPECT_NE(log.text().find(lsbPart ? "LSB CRC failed" : "MSB CRC failed"), std::string::npos);
        } else {
          EXPECT_FALSE(crcFailed);
          // An unchecked LSB flip just changes sample values, since any bits there are valid. A
          // flipped MSB code can upset the codes after it and may or may not end in a failure, so
          // nothing is asked of that case.
          if (lsbPart) {
            EXPECT_EQ(r.failedFrames, 0);
          }
        }
      }
}

// Frames a set decode must refuse, each without a read or write outside its
// buffers (the sanitizer build watches).
TEST(XllRefusals, SpansAndFieldsOutsideTheSegment) {
  // truncate is the number of bytes cut off the end of the built frame. An empty message means the
  // log text isn't checked.
  struct Case {
    std::string name;
    XllFrameRecord frame;
    size_t truncate = 0;
    std::string message;
  };
  std::vector<Case> cases;
  {
    Case c{"LSB section larger than the set's data", xllFrame({xllSet(2, 0x6)}), 0,
           "xll channel set data outside the frame"};
    c.frame.scalableLSBs = true;
    // The header claims 100 bytes of LSB data, more than the set has in total.
    c.frame.sets[0].lsbSectionSize = 100;
    c.frame.sets[0].lsbCount = {1, 1};
    cases.push_back(c);
  }
  {
    Case c{"data past the end", xllFrame({xllSet(2, 0x6)}), 3, "xll channel set data outside the frame"};
    c.frame.log2SegmentsPerFrame = 3;
    cases.push_back(c);
  }
  {
    Case c{"order above the segment length", xllFrame({xllSet(1, 0x1)}), 0, ""};
    c.frame.log2SamplesPerSegment = 3;
    c.frame.log2SegmentsPerFrame = 5;
    // Order 9 against segments of 2^3 = 8 samples, so part A would be longer than the segment.
    c.frame.sets[0].adaptiveOrder = {9};
    c.frame.sets[0].rcIndices = {{1, 1, 1, 1, 1, 1, 1, 1, 1}};
    // Segment 0 of 8 samples: not shared, Rice, paramA 0, paramB 0, then
    // nine part-A zeros cannot fit.
    std::vector<uint8_t> payload = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    // One band of 32 segments, matching log2SegmentsPerFrame 5, each with the same bytes for the
    // single set.
    c.frame.payloads.assign(1, std::vector<std::vector<std::vector<uint8_t>>>(32, {payload}));
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = buildXll(c.frame).bytes;
    bytes.resize(bytes.size() - c.truncate);
    OutputCapture log;
    zorDebugEnableAllPriorities();
    XllDriver d;
    const XllDecodeResult r = d.decode({bytes});
    // The headers are accepted in all three cases, so the refusal has to come from the set's
    // decode.
    EXPECT_EQ(r.frameStarts, std::vector<int>{1});
    EXPECT_EQ(r.failedFrames, 1);
    if (!c.message.empty()) {
      EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
  }
}

}  // namespace
