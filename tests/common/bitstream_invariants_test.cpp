#include "common/zor_bitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/output_capture.h"

namespace {

int64_t bitsOf(const zorBitstreamPosition &p) {
  return int64_t{p.dword} * 32 + p.bit;
}

// A purge of an emptied segment whose start lies later in its word than its end
// must not leave start after end: moving to the start would then give a
// negative bit count, and a negative count makes the next extraction move
// backwards.
TEST(BitstreamInvariants, PurgeKeepsStartAtOrBeforeEnd) {
  std::vector<zorUInt32> words(16, 0xFFFFFFFFu);
  zorBitstreamSegment s;
  zorBitstreamInitSegment(words.data(), 8, &s);
  const zorBitstreamPosition end{5, 10}, start{3, 20};
  zortest::OutputCapture quiet;
  zorBitstreamSetEndToPosition(&s, &end);
  zorBitstreamSetStartToPosition(&s, &start);
  zorBitstreamMoveToEnd(&s);
  zorBitstreamFramePurge(&s);
  EXPECT_LE(bitsOf(s.start), bitsOf(s.end));
  zorBitstreamMoveToStart(&s);
  EXPECT_GE(s.bitsLeft, 0);
  zorBitstreamPosition before, after;
  zorBitstreamGetCurrentBitPosition(&s, &before);
  zorBitstreamExtractBitsUnsigned(&s, 8);
  zorBitstreamGetCurrentBitPosition(&s, &after);
  EXPECT_GE(bitsOf(after), bitsOf(before));
}

// Null reports carry the name of the operation that was called.
TEST(BitstreamInvariants, ResetModeReportsItsOwnName) {
  zortest::OutputCapture out;
  zorBitstreamResetMode(nullptr);
  EXPECT_NE(out.text().find("[zorBitstreamResetMode]["), std::string::npos)
      << out.text();
}

} // namespace

#include <random>

#include "support/bit_writer.h"

namespace {

using zortest::BitWriter;
using zortest::Layout;
using zortest::layoutBytes;
using zortest::SegmentBuffer;

// Widths from corrupt stream fields are clamped to 0..32: no shift of 32 or
// more, and the reader never moves backwards.
TEST(BitstreamInvariants, OutOfRangeWidthsAreClamped) {
  BitWriter w;
  w.put(0xCAFEBABE, 32);
  w.put(0x12345678, 32);
  SegmentBuffer buf(layoutBytes(w.bytes(), Layout::kWords32));
  auto &s = buf.segment();
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, -1), 0u);
  EXPECT_EQ(s.bitsLeft, 64);
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 33), 0xCAFEBABEu);
  EXPECT_EQ(s.bitsLeft, 32);
  EXPECT_EQ(zorBitstreamLookaheadBitsUnsigned(&s, 40), 0x12345678u);
  EXPECT_EQ(zorBitstreamExtractBitsSigned(&s, -7), 0);
  zorInt32 v = 1;
  EXPECT_EQ(zorBitstreamAttemptToExtractBitsSigned(&s, -3, &v), 0);
  EXPECT_EQ(v, 0);
  zorBitstreamFastForwardBits(&s, -100);
  EXPECT_EQ(s.bitsLeft, 32);
}

TEST(BitstreamInvariants, ConversionRecordsTheSourceModeEachTime) {
  std::vector<zorUInt8> frame14 = {0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0, 0x00, 0x00};
  std::vector<zorUInt8> frame16 = {0x7F, 0xFE, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};
  SegmentBuffer buf(frame14);
  EndiannessConversion(&buf.segment());
  EXPECT_EQ(buf.segment().mode, 1);
  // The same segment over the next frame, a 16-bit one.
  std::memcpy(buf.words(), frame16.data(), frame16.size());
  EndiannessConversion(&buf.segment());
  EXPECT_EQ(buf.segment().mode, 0);
  EXPECT_EQ(buf.words()[0], 0x7FFE8001u);
}

TEST(BitstreamInvariants, FourteenBitTailReadsAsZeros) {
  // 16 input words unpack to 14 words; the two after them are cleared.
  BitWriter w;
  w.put(0x7FFE8001, 32);
  for (int i = 0; i < 16; ++i) w.put(0xFFFFFFFF, 32);
  auto bytes = layoutBytes(w.bytes(), Layout::kBE14);
  bytes.resize(64);
  SegmentBuffer buf(bytes);
  EndiannessConversion(&buf.segment());
  EXPECT_EQ(buf.words()[0], 0x7FFE8001u);
  EXPECT_EQ(buf.words()[14], 0u);
  EXPECT_EQ(buf.words()[15], 0u);
}

TEST(BitstreamInvariants, EverySyncAndLayoutConverts) {
  const struct {
    zorUInt32 sync;
    Layout layout;
    int mode;
  } cases[] = {
      {0x7FFE8001, Layout::kBE16, 0},  {0x7FFE8001, Layout::kLE16, 0},
      {0x7FFE8001, Layout::kBE14, 1},  {0x7FFE8001, Layout::kLE14, 1},
      {0x64582025, Layout::kBE16, 0},  {0x64582025, Layout::kLE16, 0},
      {0x64582025, Layout::kWords32, 0},
  };
  for (const auto &c : cases) {
    BitWriter w;
    w.put(c.sync, 32);
    w.put(0x0BADF00D, 32);
    w.put(0x13572468, 32);
    SegmentBuffer buf(layoutBytes(w.bytes(), c.layout));
    EndiannessConversion(&buf.segment());
    EXPECT_EQ(buf.segment().mode, c.mode) << std::hex << c.sync << " " << int(c.layout);
    EXPECT_EQ(buf.words()[0], c.sync) << std::hex << c.sync << " " << int(c.layout);
    EXPECT_EQ(buf.words()[1], 0x0BADF00Du) << std::hex << c.sync << " " << int(c.layout);
  }
}

TEST(BitstreamInvariants, PurgeInsideThePartialEndWordKeepsItsBits) {
  BitWriter w;
  w.put(0x11111111, 32);
  w.put(0xABCD0000, 32);
  SegmentBuffer buf(layoutBytes(w.bytes(), Layout::kWords32), 48);  // end inside word 1
  auto &s = buf.segment();
  zorBitstreamFastForwardBits(&s, 36);
  zorBitstreamFramePurge(&s);
  EXPECT_EQ(s.bitsLeft, 12);
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 12), 0xBCDu);
}

}  // namespace

// A run of fields (signed and unsigned) read at their own positions equals
// the same fields read one by one: every width and start bit, runs that fit, and runs that
// reach past the end (read one by one, clamped, as before).
TEST(BitstreamInvariants, FieldRunsEqualSingleReads) {
  std::mt19937 rng(5);
  constexpr zorUInt32 kWords = 40;
  std::vector<zorUInt32> buffer(kWords + 2, 0);
  for (zorUInt32 i = 0; i < kWords; ++i) buffer[i] = static_cast<zorUInt32>(rng());
  for (int n = 0; n <= 33; ++n) {
    for (int start = 0; start < 64; ++start) {
      for (int endBits : {static_cast<int>(kWords * 32), 8 * n + start + 70, 8 * n + start, 8 * n + start - 1}) {
        if (endBits <= start || endBits > static_cast<int>(kWords * 32)) continue;
        zorBitstreamSegment a, b;
        zorBitstreamInitSegment(buffer.data(), kWords, &a);
        const zorBitstreamPosition end{static_cast<zorUInt32>(endBits / 32), static_cast<zorUInt8>(endBits % 32)};
        zorBitstreamSetEndToPosition(&a, &end);
        zorBitstreamFastForwardBits(&a, start);
        b = a;
        zorBitstreamSegment c = a, d = a;
        zorInt32 run[8], single[8];
        zor::bits::extractSignedRun(&a, n, 8, run);
        for (int i = 0; i < 8; ++i) single[i] = zor::bits::extractSigned(&b, n);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(run[i], single[i]) << n << " " << start << " " << endBits << " " << i;
        ASSERT_EQ(a.pBitstreamCurrent, b.pBitstreamCurrent);
        ASSERT_EQ(a.bitOffset, b.bitOffset);
        ASSERT_EQ(a.bitsLeft, b.bitsLeft);
        zorUInt32 urun[8], usingle[8];
        zor::bits::extractUnsignedRun(&c, n, 8, urun);
        for (int i = 0; i < 8; ++i) usingle[i] = zor::bits::extractUnsigned(&d, n);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(urun[i], usingle[i]) << n << " " << start << " " << endBits << " " << i;
        ASSERT_EQ(c.pBitstreamCurrent, d.pBitstreamCurrent);
        ASSERT_EQ(c.bitOffset, d.bitOffset);
        ASSERT_EQ(c.bitsLeft, d.bitsLeft);
      }
    }
  }
}
