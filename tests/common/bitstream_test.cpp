/*
 * Tests the bitstream segment reader: a window with start, end and current position over a buffer
 * of 32-bit words, read from the top bit down. Hand-made cases pin what happens at word
 * boundaries, at either end of the window and on bad arguments. Conversion tests then feed the
 * same stream in several byte layouts and expect identical words. Finally, random operations run
 * in step on a segment and a simple reference reader, comparing bits left and position after each
 * one.
 */
#include "common/zor_bitstream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/bit_writer.h"
#include "support/output_capture.h"

namespace {

using zortest::BitWriter;
using zortest::Layout;
using zortest::layoutBytes;
using zortest::ReferenceReader;
using zortest::SegmentBuffer;

// The cast is needed because brace initialisation rejects narrowing an int to the 8-bit bit field;
// callers pass bits 0 to 31.
zorBitstreamPosition pos(zorUInt32 dword, int bit) {
  return zorBitstreamPosition{dword, static_cast<zorUInt8>(bit)};
}

// Counts from the front of the buffer, not from the start of the segment, so a purge lowers the
// result by 32 for each word it drops. Widening before the multiplication keeps it in 64 bits.
int64_t absPos(const zorBitstreamSegment &s) {
  zorBitstreamPosition p;
  zorBitstreamGetCurrentBitPosition(&s, &p);
  return int64_t{p.dword} * 32 + p.bit;
}

// Produces the bytes that read back as these values when the buffer is viewed as 32-bit words, so
// tests can state contents independently of byte order.
std::vector<uint8_t> wordsOf(std::initializer_list<uint32_t> words) {
  BitWriter w;
  for (uint32_t v : words) w.put(v, 32);
  return layoutBytes(w.bytes(), Layout::kWords32);
}

// Offset 0 is the edge case of a full-width read: taking a part from the next word there would
// mean a shift by 32, which is undefined on a 32-bit type.
TEST(Bitstream, Extract32AtOffsetZeroAndStraddling) {
  SegmentBuffer buf(wordsOf({0x12345678, 0x9ABCDEF0, 0x0F0F0F0F}));
  auto &s = buf.segment();
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 32), 0x12345678u);
  EXPECT_EQ(s.pBitstreamCurrent, buf.words() + 1);
  EXPECT_EQ(s.bitOffset, 0u);
  zorBitstreamExtractBitsUnsigned(&s, 5);
  // Last 27 bits of the current word, then the first 5 of the next.
  const uint32_t expected = (0x9ABCDEF0u << 5) | (0x0F0F0F0Fu >> 27);
  // The read covers bits 37 to 68 and gives 0x579BDE00 | 1 = 0x579BDE01.
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 32), expected);
  EXPECT_EQ(s.bitsLeft, 96 - 69);
}

// A read that asks for more than is left returns the remaining bits right-aligned, not padded to
// the requested width: 8 bits from a 3-bit stream holding 101 give 5. After that, reads return 0
// and bitsLeft stays at 0.
TEST(Bitstream, ShortenedReadsAtTheEnd) {
  BitWriter w;
  w.put(0x5, 3);
  SegmentBuffer buf(layoutBytes(w.bytes(), Layout::kWords32), 3);
  auto &s = buf.segment();
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 8), 0x5u);
  EXPECT_EQ(s.bitsLeft, 0);
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 8), 0u);
  EXPECT_EQ(zorBitstreamExtractBitsSigned(&s, 8), 0);
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 0), 0u);
  EXPECT_EQ(s.bitsLeft, 0);
}

// Unlike a plain extract, an attempt is all or nothing: asking for 9 bits with 8 left returns 0,
// clears the output and consumes nothing, so the following 8-bit attempt still sees the whole
// field.
TEST(Bitstream, SignedAndAttempt) {
  BitWriter w;
  w.put(0xA, 4);
  w.put(0x80, 8);
  SegmentBuffer buf(layoutBytes(w.bytes(), Layout::kWords32), 12);
  auto &s = buf.segment();
  // 0xA in four bits is 1010, and with the top bit as sign that is 10 - 16 = -6.
  EXPECT_EQ(zorBitstreamExtractBitsSigned(&s, 4), -6);
  zorInt32 v = 99;
  EXPECT_EQ(zorBitstreamAttemptToExtractBitsSigned(&s, 9, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(s.bitsLeft, 8);
  EXPECT_EQ(zorBitstreamAttemptToExtractBitsSigned(&s, 8, &v), 1);
  EXPECT_EQ(v, -128);
}

// Covers the widths at which sign extension is delicate: 32 bits leave nothing to extend, and a
// single set bit is -1. The zero-width read between them must return 0 without moving.
TEST(Bitstream, Signed32AndZeroWidth) {
  SegmentBuffer buf(wordsOf({0x80000000u, 0xFFFFFFFFu}));
  auto &s = buf.segment();
  EXPECT_EQ(zorBitstreamExtractBitsSigned(&s, 32), INT32_MIN);
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 0), 0u);
  EXPECT_EQ(zorBitstreamExtractBitsSigned(&s, 1), -1);
  EXPECT_EQ(zorBitstreamLookaheadBitsUnsigned(&s, 31), 0x7FFFFFFFu);
}

TEST(Bitstream, RewindBeyondStartStopsAtStart) {
  SegmentBuffer buf(wordsOf({1, 2, 3, 4}));
  auto &s = buf.segment();
  // The start is bit 36 and the end bit 112. Setting the start also pulls the current position
  // forward from 0 to 36, so the fast-forward of 20 lands on 56.
  zorBitstreamPosition start = pos(1, 4), end = pos(3, 16);
  zorBitstreamSetEndToPosition(&s, &end);
  zorBitstreamSetStartToPosition(&s, &start);
  zorBitstreamFastForwardBits(&s, 20);
  zortest::OutputCapture out;
  // 56 - 21 = 35 is one bit before the start, so the move is reported and stops at 36.
  zorBitstreamRewindBits(&s, 21);
  EXPECT_NE(out.text().find("Attempt to move beyond end of bitstream, current = 56, requested bit "
                            "movement = -21, start of bitstream = 36"),
            std::string::npos)
      << out.text();
  EXPECT_EQ(absPos(s), 36);
  EXPECT_EQ(s.bitsLeft, 112 - 36);
  // Rewinding exactly to the start is allowed.
  zorBitstreamFastForwardBits(&s, 10);
  zorBitstreamRewindBits(&s, 10);
  EXPECT_EQ(absPos(s), 36);
}

// Positions are absolute bit counts from the front of the buffer.
struct AlignCase {
  const char *name;
  int startBits;  // current position before the move
  int endBits;    // end of the segment
  bool to32;      // 32-bit boundary, else 8-bit
  int expectedBits;
};

TEST(Bitstream, AlignmentTable) {
  // An aligned position stays put, and the end wins over the boundary: from bit 70 the next word
  // boundary is 96, but with the end at 80 the move stops at 80.
  const AlignCase cases[] = {
      {"8 from bit 5", 5, 96, false, 8},
      {"8 from bit 29 crosses the word", 29, 96, false, 32},
      {"8 already aligned", 16, 96, false, 16},
      {"32 from bit 1", 1, 96, true, 32},
      {"32 already aligned", 32, 96, true, 32},
      {"32 past an end inside the last word stops at the end", 70, 80, true, 80},
      {"8 past an end inside the byte stops at the end", 65, 67, false, 67},
      {"32 to an end exactly on the boundary", 40, 64, true, 64},
  };
  for (const auto &c : cases) {
    SegmentBuffer buf(wordsOf({0, 0, 0}), static_cast<size_t>(c.endBits));
    auto &s = buf.segment();
    zorBitstreamFastForwardBits(&s, c.startBits);
    if (c.to32)
      zorBitstreamMoveTo32BitBoundary(&s);
    else
      zorBitstreamMoveTo8BitBoundary(&s);
    EXPECT_EQ(absPos(s), c.expectedBits) << c.name;
    EXPECT_EQ(s.bitsLeft, c.endBits - c.expectedBits) << c.name;
    // Reaching a word boundary must step to the next word with offset 0; an offset of 32 would
    // break later shifts.
    EXPECT_LT(s.bitOffset, 32u) << c.name;
    // Asks for 32 bits wherever the move ended, often with fewer left, so bitsLeft must stop at 0
    // and not go negative.
    EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 32) >> 0, 0u) << c.name;
    EXPECT_GE(s.bitsLeft, 0) << c.name;
  }
}

// Start, current and end stay in order by moving the other positions along: an end set before the
// current position pulls it back, and a start set after the end pushes the end forward.
TEST(Bitstream, SetEndBeforeCurrentAndSetStartAfterEnd) {
  SegmentBuffer buf(wordsOf({0xFFFFFFFF, 0xFFFFFFFF}));
  auto &s = buf.segment();
  zorBitstreamFastForwardBits(&s, 40);
  zorBitstreamPosition p = pos(0, 20);
  zorBitstreamSetEndToPosition(&s, &p);
  EXPECT_EQ(absPos(s), 20);
  EXPECT_EQ(s.bitsLeft, 0);
  // The buffer holds only ones, so a 0 here shows that the new end limits the read.
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 5), 0u);

  SegmentBuffer buf2(wordsOf({0, 0}));
  auto &t = buf2.segment();
  zorBitstreamPosition end = pos(1, 0), start = pos(1, 8);
  zorBitstreamSetEndToPosition(&t, &end);
  // The start at bit 40 passes the end at 32, so end and current position both become 40 and the
  // segment is empty.
  zorBitstreamSetStartToPosition(&t, &start);
  EXPECT_EQ(absPos(t), 40);
  EXPECT_EQ(t.bitsLeft, 0);
  EXPECT_TRUE(zorBitstreamPositionsEqual(&t.end, &start));
}

TEST(Bitstream, MoveToPositionOutsideIsRefused) {
  SegmentBuffer buf(wordsOf({0, 0}), 48);
  auto &s = buf.segment();
  zortest::OutputCapture out;
  // Word 1, bit 17 is bit 49, one past the end at 48. The move is refused and the position stays
  // at 0 instead of being clamped.
  zorBitstreamPosition p = pos(1, 17);
  zorBitstreamMoveToPosition(&s, &p);
  EXPECT_EQ(absPos(s), 0);
  EXPECT_NE(out.text().find("new position must be between start and end, new = 49, start = 0, "
                            "end = 48"),
            std::string::npos);
  // The end itself is a legal target, as it is the position reached once everything has been read.
  p = pos(1, 16);
  zorBitstreamMoveToPosition(&s, &p);
  EXPECT_EQ(absPos(s), 48);
  EXPECT_TRUE(zorBitstreamAtEnd(&s));
}

TEST(Bitstream, PurgeAfterMoveToEndEmptiesTheSegment) {
  SegmentBuffer buf(wordsOf({1, 2, 3, 4}));
  auto &s = buf.segment();
  zorBitstreamMoveToEnd(&s);
  zorBitstreamFramePurge(&s);
  EXPECT_EQ(s.pBitstreamCurrent, buf.words());
  EXPECT_EQ(s.end.dword, 0u);
  EXPECT_EQ(s.bitsLeft, 0);
  EXPECT_TRUE(zorBitstreamAtStart(&s));
}

// Purging drops only whole words that have been read. At bit 67 two words go and the last two move
// to the front; the end falls from word 4 to 2, while the offset of 3 bits inside the word is
// kept.
TEST(Bitstream, PurgeKeepsUnreadWords) {
  SegmentBuffer buf(wordsOf({1, 2, 3, 4}));
  auto &s = buf.segment();
  zorBitstreamFastForwardBits(&s, 64 + 3);
  zorBitstreamFramePurge(&s);
  EXPECT_EQ(buf.words()[0], 3u);
  EXPECT_EQ(buf.words()[1], 4u);
  EXPECT_EQ(s.end.dword, 2u);
  EXPECT_EQ(s.bitsLeft, 64 - 3);
  // The word holds 3 and its three leading zeros are already read, so the other 29 bits are still
  // 3.
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 29), 3u);
}

TEST(Bitstream, InitCopyAndReset) {
  std::vector<uint32_t> storage(6, 0);
  zorBitstreamSegment s;
  // The segment may use 4 of the 6 words and starts out empty: capacity and end are separate.
  zorBitstreamInitSegment(storage.data(), 4, &s);
  EXPECT_EQ(s.bitsLeft, 0);
  const uint32_t words[3] = {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC};
  EXPECT_EQ(zorBitstreamCopyToBitstream(&s, words, 3), 1);
  EXPECT_EQ(s.bitsLeft, 96);
  zortest::OutputCapture out;
  // After three words there is room for one, and a copy of two is refused as a whole, leaving the
  // end at word 3.
  EXPECT_EQ(zorBitstreamCopyToBitstream(&s, words, 2), 0);
  EXPECT_NE(out.text().find("insufficient room for extra words, need 2 words, only 1 available"),
            std::string::npos);
  EXPECT_EQ(s.end.dword, 3u);
  EXPECT_EQ(zorBitstream32bitWordsToEnd(&s), 3u);
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&s, 32), 0xAAAAAAAAu);
  zorBitstreamReset(&s);
  EXPECT_TRUE(zorBitstreamAtStart(&s));
  EXPECT_EQ(s.bitsLeft, 0);
}

// Null pointers produce a report and a neutral result, not a crash. A cleared segment counts as
// invalid in the same way as a null one.
TEST(Bitstream, NullArgumentsAreReported) {
  zortest::OutputCapture out;
  zorBitstreamMoveToStart(nullptr);
  EXPECT_EQ(zorBitstreamIsSegmentValid(nullptr), 0);
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(nullptr, 3), 0u);
  EXPECT_NE(out.text().find("Assertion failed, reason"), std::string::npos);
  zorBitstreamSegment s;
  zorBitstreamClearSegment(&s);
  EXPECT_EQ(zorBitstreamIsSegmentValid(&s), 0);
}

// --- byte layouts --------------------------------------------------------

TEST(Bitstream, ConversionOfEachLayoutGivesTheSameWords) {
  std::mt19937 rng(7);
  BitWriter w;
  w.put(0x7FFE8001, 32);
  for (int i = 0; i < 300; ++i) w.put(rng(), 13);
  w.align(32);
  const auto &canonical = w.bytes();
  const size_t bits = canonical.size() * 8;
  const struct {
    Layout layout;
    int mode;
  } cases[] = {{Layout::kWords32, 0}, {Layout::kBE16, 0}, {Layout::kLE16, 0},
               {Layout::kBE14, 1},    {Layout::kLE14, 1}};
  for (const auto &c : cases) {
    auto bytes = layoutBytes(canonical, c.layout);
    SegmentBuffer buf(bytes);
    EndiannessConversion(&buf.segment());
    EXPECT_EQ(buf.segment().mode, c.mode);
    SegmentBuffer ref(layoutBytes(canonical, Layout::kWords32));
    // Stops at the last word that holds stream data; the 14-bit layouts occupy more buffer words
    // than the stream has, and what follows isn't compared.
    for (size_t i = 0; i < bits / 32; ++i)
      ASSERT_EQ(buf.words()[i], ref.words()[i]) << "layout " << int(c.layout) << " word " << i;
  }
}

TEST(Bitstream, ConversionEdgeCases) {
  {
    // Little-endian 16-bit items: FE 7F 01 80 become 7FFE and 8001.
    SegmentBuffer buf({0xFE, 0x7F, 0x01, 0x80, 0x34, 0x12, 0x78, 0x56});
    EndiannessConversion(&buf.segment());
    EXPECT_EQ(buf.words()[0], 0x7FFE8001u);
    EXPECT_EQ(buf.words()[1], 0x12345678u);
    EXPECT_EQ(buf.segment().mode, 0);
  }
  {
    // Big-endian 14-bit items: 1FFF, E800 and 07F0 carry the payloads 1FFF, 2800 and 07F0. Joining
    // 14, 14 and the top 4 bits of these gives 7FFE8001.
    SegmentBuffer buf({0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0, 0x00, 0x00});
    EndiannessConversion(&buf.segment());
    EXPECT_EQ(buf.words()[0], 0x7FFE8001u);
    EXPECT_EQ(buf.segment().mode, 1);
  }
  {
    // Already in word form: untouched.
    auto bytes = wordsOf({0x7FFE8001, 0xDEADBEEF});
    SegmentBuffer buf(bytes);
    EndiannessConversion(&buf.segment());
    EXPECT_EQ(buf.words()[0], 0x7FFE8001u);
    EXPECT_EQ(buf.words()[1], 0xDEADBEEFu);
  }
}

TEST(Bitstream, FourteenBitUnpackOfThreeWords) {
  // Six items of 14 bits (84 bits): two full words and a 20-bit tail.
  std::vector<uint16_t> items = {0x1FFF, 0x2800, 0x07F0, 0x1234, 0x0ABC, 0x3FFF};
  std::vector<uint8_t> bytes;
  for (uint16_t it : items) {
    // Each 14-bit item is stored sign-extended to 16 bits, so 0x2800 is written as 0xE800 and the
    // unpacker has to drop the two extra top bits.
    const uint16_t stored = (it & 0x2000) ? static_cast<uint16_t>(it | 0xC000) : it;
    bytes.push_back(static_cast<uint8_t>(stored >> 8));
    bytes.push_back(static_cast<uint8_t>(stored));
  }
  SegmentBuffer buf(bytes);
  EndiannessConversion(&buf.segment());
  ReferenceReader ref([&] {
    BitWriter w;
    for (uint16_t it : items) w.put(it, 14);
    return w.bytes();
  }(), 84);
  EXPECT_EQ(buf.words()[0], ref.read(32));
  EXPECT_EQ(buf.words()[1], ref.read(32));
  // The tail is left-aligned in its word with zeros in the 12 bits below it.
  EXPECT_EQ(buf.words()[2], ref.read(20) << 12);
}

// --- differential: random operation sequences against the reference ------

TEST(Bitstream, RandomOperationsMatchReference) {
  std::mt19937 rng(12345);
  zortest::OutputCapture quiet;  // out-of-range rewinds are reported; not of interest here
  for (int trial = 0; trial < 200; ++trial) {
    // Every layout the reader accepts, converted once, then read the same way.
    const Layout layouts[] = {Layout::kWords32, Layout::kBE16, Layout::kLE16, Layout::kBE14,
                              Layout::kLE14};
    BitWriter w;
    w.put(0x7FFE8001, 32);
    const int nbits = 32 + static_cast<int>(rng() % 2000);
    for (int i = 32; i < nbits; ++i) w.put(rng() & 1, 1);
    const auto &stream = w.bytes();
    SegmentBuffer buf(layoutBytes(stream, layouts[trial % 5]));
    auto &s = buf.segment();
    EndiannessConversion(&s);
    // Set after conversion, because it counts unpacked bits: 1000 bits end at word 31, bit 8.
    const zorBitstreamPosition endPos{static_cast<zorUInt32>(nbits / 32),
                                      static_cast<zorUInt8>(nbits % 32)};
    zorBitstreamSetEndToPosition(&s, &endPos);
    ReferenceReader ref(stream, static_cast<size_t>(nbits));
    size_t refStart = 0;
    size_t shift = 0;  // stream bits purged from the front of the buffer
    for (int op = 0; op < 300; ++op) {
      // Widths cover 0 to 32 inclusive, so empty and full-word reads both occur.
      const int n = static_cast<int>(rng() % 33);
      switch (rng() % 13) {
        case 0:
          ASSERT_EQ(zorBitstreamExtractBitsUnsigned(&s, n), ref.read(n)) << trial << ":" << op;
          break;
        case 1:
          if (n > 0) {
            ASSERT_EQ(zorBitstreamExtractBitsSigned(&s, n), ref.readSigned(n)) << trial;
          }
          break;
        case 2:
          if (n > 0) {
            // Bits beyond the end are whatever the buffer holds there; compare those before it.
            const int past = static_cast<int>(std::max<int64_t>(0, n - ref.left()));
            ASSERT_EQ(uint64_t{zorBitstreamLookaheadBitsUnsigned(&s, n)} >> past,
                      uint64_t{ref.peek(n)} >> past)
                << trial;
          }
          break;
        case 3: {
          // Ranges from -10 to 89, so negative forward moves are exercised as well.
          const int k = static_cast<int>(rng() % 100) - 10;
          zorBitstreamFastForwardBits(&s, k);
          ref.skip(k);
          break;
        }
        case 4: {
          const int k = static_cast<int>(rng() % 100);
          zorBitstreamRewindBits(&s, k);
          // Compares before subtracting, since the positions are unsigned and would wrap; a rewind
          // past the start stops there.
          ref.setPos(ref.pos() - refStart >= static_cast<size_t>(k) ? ref.pos() - k : refStart);
          break;
        }
        case 5: {
          zorBitstreamSegment clone;
          zorBitstreamClone(&clone, &s);
          // Reading from the clone must leave the original alone, which the checks after the
          // switch confirm. The peek is cut to the bits left because an extract is shortened at
          // the end.
          ASSERT_EQ(zorBitstreamExtractBitsUnsigned(&clone, n), ref.peek(std::min<int64_t>(n, ref.left())) );
          break;
        }
        case 6:
          if (rng() & 1) {
            zorBitstreamMoveTo8BitBoundary(&s);
            // Rounding stream positions works even after purges, as these remove whole 32-bit
            // words and so keep the boundaries in place.
            ref.setPos(std::min((ref.pos() + 7) / 8 * 8, ref.end()));
          } else {
            zorBitstreamMoveTo32BitBoundary(&s);
            ref.setPos(std::min((ref.pos() + 31) / 32 * 32, ref.end()));
          }
          break;
        case 7: {
          // Narrow to [current, current + k].
          const int64_t k = std::min<int64_t>(rng() % 400, ref.left());
          zorBitstreamPosition a, b;
          zorBitstreamGetCurrentBitPosition(&s, &a);
          (void)a;
          // A scratch copy walks k bits ahead to find the new end, so the real segment hasn't
          // moved when its limits are set.
          zorBitstreamSegment tmp;
          zorBitstreamClone(&tmp, &s);
          zorBitstreamFastForwardBits(&tmp, static_cast<zorInt32>(k));
          zorBitstreamGetCurrentBitPosition(&tmp, &b);
          zorBitstreamSetStartToPosition(&s, &a);
          zorBitstreamSetEndToPosition(&s, &b);
          refStart = ref.pos();
          ref.setEnd(ref.pos() + static_cast<size_t>(k));
          break;
        }
        case 8:
          zorBitstreamMoveToStart(&s);
          ref.setPos(refStart);
          break;
        case 9: {
          // Purge: the unread words move to the front; positions follow them.
          const size_t k = static_cast<size_t>(s.pBitstreamCurrent - s.pBitstream);
          zorBitstreamFramePurge(&s);
          shift += 32 * k;
          // Read back from the segment because the old start may lie in a dropped word.
          refStart = shift + static_cast<size_t>(s.start.dword) * 32 + s.start.bit;
          break;
        }
        case 10:
          // Back to the word start, only where that stays inside the segment.
          if (ref.pos() - s.bitOffset >= refStart) {
            zorBitstreamAlignToPrevious32BitBoundary(&s);
            ref.setPos(ref.pos() - (ref.pos() - shift) % 32);
          }
          break;
        case 11: {
          const size_t span = ref.end() - refStart;
          // The + 1 lets the end itself be chosen; an empty segment has just one possible target.
          const size_t target = refStart + (span ? rng() % (span + 1) : 0);
          const zorBitstreamPosition p{static_cast<zorUInt32>((target - shift) / 32),
                                       static_cast<zorUInt8>((target - shift) % 32)};
          zorBitstreamMoveToPosition(&s, &p);
          ref.setPos(target);
          break;
        }
        case 12:
          // A reset leaves the segment empty, with little left to compare in the trial, so it is
          // made rarer than the other operations.
          if (rng() % 8 == 0) {
            zorBitstreamReset(&s);
            ref.setEnd(refStart);
            ref.setPos(refStart);
          }
          break;
      }
      ASSERT_EQ(s.bitsLeft, ref.left()) << trial << ":" << op;
      ASSERT_EQ(absPos(s) + static_cast<int64_t>(shift), static_cast<int64_t>(ref.pos()))
          << trial << ":" << op;
      ASSERT_LT(s.bitOffset, 32u);
    }
  }
}

// Distance is second minus first: 4 * 32 + 1 = 129 less 2 * 32 + 5 = 69 gives 60, and swapping the
// arguments flips the sign.
TEST(Bitstream, DistanceAndSizes) {
  zorBitstreamPosition a = pos(2, 5), b = pos(4, 1);
  EXPECT_EQ(zorBitstreamBitDistanceBetweenPositions(&a, &b), 60);
  EXPECT_EQ(zorBitstreamBitDistanceBetweenPositions(&b, &a), -60);
  SegmentBuffer buf(wordsOf({0, 0, 0, 0}));
  auto &s = buf.segment();
  zorBitstreamSetStartToPosition(&s, &a);
  // From bit 69 to the end at 128 there are 59 bits, which round up to two words.
  EXPECT_EQ(zorBitstreamGetCurrentSizeIn32BitWords(&s), 2u);
  zorBitstreamSetMode14bit(&s);
  EXPECT_EQ(zorBitstreamIn14BitMode(&s), 1);
  zorBitstreamResetMode(&s);
  EXPECT_EQ(zorBitstreamIn14BitMode(&s), 0);
}

}  // namespace
