/*
 * Checks the CRC-16 routines against fixed values and against a slow bit-at-a-time model. The
 * byte, nibble and table forms are pinned first; the bulk form is then compared with the model on
 * runs that start and end at arbitrary bits. The model reads the plain byte stream, while
 * SegmentBuffer holds the same data as 32-bit words for the bitstream reader. A bulk update
 * changes the CRC and also advances the reader, so position and bits left are checked too.
 */
#include "common/zor_crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/bit_writer.h"

namespace {

using zortest::BitWriter;
using zortest::Layout;
using zortest::layoutBytes;
using zortest::SegmentBuffer;

// Reference model: takes n bits from bit position from, most significant first, and shifts the
// register left once per bit. The polynomial goes in when the incoming bit differs from the bit
// shifted out, so 0xFFFF followed by a 0 bit gives 0xFFFE ^ 0x1021 = 0xEFDF. The range must lie
// within the stream, since nothing here checks it.
uint16_t bitByBit(uint16_t crc, const std::vector<uint8_t> &stream, size_t from, size_t n) {
  for (size_t p = from; p < from + n; ++p) {
    const unsigned bit = (stream[p / 8] >> (7 - p % 8)) & 1;
    const unsigned top = (crc >> 15) & 1;
    crc = static_cast<uint16_t>(((crc << 1) & 0xFFFF) ^ (bit != top ? 0x1021 : 0));
  }
  return crc;
}

TEST(Crc16, CheckValue) {
  zorUInt16 crc = 0xFFFF;
  for (char c : std::string("123456789")) zorDecoderCrc16Update(static_cast<zorUInt8>(c), &crc);
  EXPECT_EQ(crc, 0x29B1);
  const char *text = "123456789";
  EXPECT_EQ(zor::crc16::updateBytes(0xFFFF, reinterpret_cast<const zorUInt8 *>(text), 9), 0x29B1);
}

TEST(Crc16, NibbleTableAndNibbleUpdate) {
  EXPECT_EQ(zorDecoderCrc16NibbleTable[0], 0x0000);
  EXPECT_EQ(zorDecoderCrc16NibbleTable[1], 0x1021);
  EXPECT_EQ(zorDecoderCrc16NibbleTable[2], 0x2042);
  // The CRC is linear, so entry 15 is 0x1021 ^ 0x2042 ^ 0x4084 ^ 0x8108.
  EXPECT_EQ(zorDecoderCrc16NibbleTable[15], 0xF1EF);
  // Two nibble updates equal one byte update.
  for (unsigned b = 0; b < 256; ++b) {
    zorUInt16 a = 0x1D0F, c = 0x1D0F;
    zorDecoderCrc16UpdateNibble(b >> 4, &a);
    zorDecoderCrc16UpdateNibble(b & 0xF, &a);
    zorDecoderCrc16Update(b, &c);
    ASSERT_EQ(a, c) << b;
  }
}

TEST(Crc16, DataIncludingItsCrcGivesZero) {
  const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0x9A};
  zorUInt16 crc = 0xFFFF;
  for (auto b : data) zorDecoderCrc16Update(b, &crc);
  // Copied first because the next update changes crc. The high byte must go in first to cancel the
  // top of the register.
  const zorUInt16 stored = crc;
  zorDecoderCrc16Update(stored >> 8, &crc);
  zorDecoderCrc16Update(stored & 0xFF, &crc);
  EXPECT_EQ(crc, 0);
}

TEST(Crc16, BulkEqualsBitByBitOverRandomRuns) {
  std::mt19937 rng(99);
  BitWriter w;
  for (int i = 0; i < 600; ++i) w.put(rng(), 32);
  const auto stream = w.bytes();
  const size_t total = stream.size() * 8;
  SegmentBuffer buf(layoutBytes(stream, Layout::kWords32));
  for (int trial = 0; trial < 2000; ++trial) {
    auto &s = buf.segment();
    zorBitstreamMoveToStart(&s);
    const size_t from = rng() % (total / 2);
    // The first 20 trials use lengths 0 to 19, which covers the empty run; later ones stay below
    // total / 3, so from + n cannot pass the end.
    const size_t n = trial < 20 ? static_cast<size_t>(trial) : rng() % (total / 3);
    zorBitstreamFastForwardBits(&s, static_cast<zorInt32>(from));
    const uint16_t init = static_cast<uint16_t>(rng());
    zorUInt16 crc = init;
    zorDecoderCrc16UpdateBulk(&s, &crc, static_cast<zorInt32>(n));
    ASSERT_EQ(crc, bitByBit(init, stream, from, n)) << from << "+" << n;
    zorBitstreamPosition p;
    zorBitstreamGetCurrentBitPosition(&s, &p);
    ASSERT_EQ(size_t{p.dword} * 32 + p.bit, from + n);
    ASSERT_EQ(static_cast<size_t>(s.bitsLeft), total - from - n);
  }
}

TEST(Crc16, BulkCases) {
  BitWriter w;
  for (int i = 0; i < 4; ++i) w.put(0xA5C3F00Fu + static_cast<uint32_t>(i) * 0x01010101u, 32);
  const auto stream = w.bytes();
  const struct {
    const char *name;
    // The second case starts at bit 10 and takes 103 bits: 22 up to bit 32, 64 up to bit 96 and 17
    // more up to bit 113.
    int from, n;
  } cases[] = {
      {"inside one word", 3, 20},
      {"mid-word, two whole words, mid-word", 10, 10 + 22 + 64 + 7},
      {"exactly to the word boundary", 5, 27},
      {"whole words from a boundary", 32, 64},
  };
  for (const auto &c : cases) {
    SegmentBuffer buf(layoutBytes(stream, Layout::kWords32));
    auto &s = buf.segment();
    zorBitstreamFastForwardBits(&s, c.from);
    zorUInt16 crc = 0xFFFF;
    zorDecoderCrc16UpdateBulk(&s, &crc, c.n);
    EXPECT_EQ(crc, bitByBit(0xFFFF, stream, static_cast<size_t>(c.from), static_cast<size_t>(c.n)))
        << c.name;
    EXPECT_EQ(s.bitsLeft, 128 - c.from - c.n) << c.name;
  }
}

TEST(Crc16, BulkNeverReadsPastTheSegment) {
  // A count from stream data far beyond the segment is clamped to the bits left.
  BitWriter w;
  w.put(0x12345678, 32);
  w.put(0x9ABC, 16);
  const auto stream = w.bytes();
  SegmentBuffer buf(layoutBytes(stream, Layout::kWords32), 48);
  auto &s = buf.segment();
  zorBitstreamFastForwardBits(&s, 4);
  zorUInt16 crc = 0xFFFF;
  zorDecoderCrc16UpdateBulk(&s, &crc, 0x7FFFFFFF);
  EXPECT_EQ(crc, bitByBit(0xFFFF, stream, 4, 44));
  EXPECT_EQ(s.bitsLeft, 0);
  // A negative count must consume nothing.
  zorDecoderCrc16UpdateBulk(&s, &crc, -5);
  EXPECT_EQ(s.bitsLeft, 0);
}

}  // namespace
