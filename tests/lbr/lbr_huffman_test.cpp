/*
 * Checks the Huffman trees and their decoders in three layers. Each tree is first walked entry by
 * entry to prove that it is well formed and gives the expected codewords. A code book derived from
 * that same tree then encodes random values, which the bit-by-bit walk must read back at the same
 * bit positions. Finally the walk serves as the reference for the faster table-driven decoders,
 * over every bit pattern as long as the tree's longest codeword. Bits are written and read from
 * the least significant end of each byte.
 */
#include "lbr/lbr_huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/generated_file.h"
#include "support/lbr_writer.h"

namespace {

using zortest::lbr::CodeBook;
using zortest::lbr::LsbWriter;

// What a tree must look like, written down independently of the table bytes so that a change in
// them cannot go unnoticed.
struct TreeCase {
  const char *name;
  const zorUInt8 *table;
  size_t bytes;
  // Counts the escape as well: 23 values and the escape make 24.
  int codes;
  // Must be in ascending order, since it is compared with a list gathered by rising value.
  std::vector<int> values;
  // In bits, with the escape codeword included.
  size_t longest;
  // Codeword that announces a value sent in plain bits; its characters are in the order the bits
  // are read.
  std::string escape;
  std::map<int, std::string> listed;  // codewords stated for the table
};

// Both ends are included, and the values in without are left out because the tree has no codeword
// for them: range(5, 22, {21}) gives 17 values.
std::vector<int> range(int lo, int hi, std::set<int> without = {}) {
  std::vector<int> v;
  for (int i = lo; i <= hi; ++i)
    if (!without.count(i)) v.push_back(i);
  return v;
}

// Built once and shared by the tests. An empty last member means that no single codewords are
// checked, only the shape, the escape and the set of values.
const std::vector<TreeCase> &trees() {
  static const std::vector<TreeCase> t = {
      {"ResidualAmplitude", lbr_ResidualAmplitudeHuffmanTable, sizeof lbr_ResidualAmplitudeHuffmanTable, 24,
       range(0, 22), 10, "0011111011", {{15, "011"}, {14, "101"}, {12, "110"}, {13, "111"}}},
      {"ResidualAmplitudeDifference", lbr_ResidualAmplitudeDifferenceHuffmanTable,
       sizeof lbr_ResidualAmplitudeDifferenceHuffmanTable, 33, range(0, 35, {26, 30, 32, 34}), 13,
       "1110101000111", {}},
      {"ResidualApproximation", lbr_ResidualApproximationHuffmanTable, sizeof lbr_ResidualApproximationHuffmanTable,
       6, range(0, 4), 5, "11111", {{0, "0"}, {1, "10"}, {2, "110"}, {3, "1110"}, {4, "11110"}}},
      {"ResidualGrid2Amplitude", lbr_ResidualGrid2AmplitudeHuffmanTable,
       sizeof lbr_ResidualGrid2AmplitudeHuffmanTable, 20, range(0, 18), 14, "10111000010111",
       {{2, "00"}, {1, "01"}, {0, "11"}, {3, "100"}}},
      {"ResidualGrid3Amplitude", lbr_ResidualGrid3AmplitudeHuffmanTable,
       sizeof lbr_ResidualGrid3AmplitudeHuffmanTable, 13, range(10, 21), 12, "001111010101",
       {{16, "1"}, {15, "01"}, {17, "000"}}},
      {"ResidualGrid3Average", lbr_ResidualGrid3AverageHuffmanTable, sizeof lbr_ResidualGrid3AverageHuffmanTable, 18,
       range(5, 22, {21}), 11, "00100110011", {}},
      {"ResidualStereoGrid", lbr_ResidualStereoGridHuffmanTable, sizeof lbr_ResidualStereoGridHuffmanTable, 22,
       range(0, 23, {18, 20, 22}), 13, "0011010011111", {{5, "1"}, {0, "01"}}},
      {"ResidualQuantization30", lbr_ResidualQuantization30HuffmanTable,
       sizeof lbr_ResidualQuantization30HuffmanTable, 9, range(0, 7), 6, "001111",
       {{0, "011"}, {1, "000"}, {2, "10"}, {3, "11"}, {4, "010"}, {5, "0010"}, {6, "00110"}, {7, "001110"}}},
      {"TonalScalefactor", lbr_TonalScalefactorHuffmanTable, sizeof lbr_TonalScalefactorHuffmanTable, 20,
       range(0, 18), 12, "001001001111", {}},
      {"TonalAmplitudeDifference", lbr_TonalAmplitudeDifferenceHuffmanTable,
       sizeof lbr_TonalAmplitudeDifferenceHuffmanTable, 7, range(0, 5), 6, "011111",
       {{0, "1"}, {1, "00"}, {2, "010"}, {3, "0110"}, {4, "01110"}, {5, "011110"}}},
      {"TonalPhaseDifference", lbr_TonalPhaseDifferenceHuffmanTable, sizeof lbr_TonalPhaseDifferenceHuffmanTable, 9,
       range(0, 7), 6, "101011",
       {{0, "01"}, {1, "00"}, {2, "1000"}, {3, "1011"}, {4, "101010"}, {5, "10100"}, {6, "1001"}, {7, "11"}}},
      {"TonalFrequencyDifference0", lbr_TonalFrequencyDifferenceHuffmanTable0,
       sizeof lbr_TonalFrequencyDifferenceHuffmanTable0, 23, range(0, 21), 10, "0111000111", {{0, "1"}, {1, "00"}}},
      {"TonalFrequencyDifference1", lbr_TonalFrequencyDifferenceHuffmanTable1,
       sizeof lbr_TonalFrequencyDifferenceHuffmanTable1, 28, range(0, 26), 11, "00100101111", {}},
      {"TonalFrequencyDifference2", lbr_TonalFrequencyDifferenceHuffmanTable2,
       sizeof lbr_TonalFrequencyDifferenceHuffmanTable2, 31, range(0, 30, {1}), 13, "0000011011101", {}},
      {"TonalFrequencyDifference3", lbr_TonalFrequencyDifferenceHuffmanTable3,
       sizeof lbr_TonalFrequencyDifferenceHuffmanTable3, 34, range(0, 33, {1}), 14, "01010111110011", {}},
      {"TonalFrequencyDifference4", lbr_TonalFrequencyDifferenceHuffmanTable4,
       sizeof lbr_TonalFrequencyDifferenceHuffmanTable4, 37, range(0, 36, {1}), 15, "010000010100101", {}},
  };
  return t;
}

TEST(LbrHuffman, TablesAreTheGeneratorsOutput) {
  const zortest::GeneratedFile f = zortest::loadGeneratedFile("gen_lbr_tables", "src/lbr/lbr_tables.cpp");
  // Without the generator's output there is nothing to compare, so the test is skipped and does
  // not fail.
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

TEST(LbrHuffman, EveryTreeHasItsShape) {
  for (const TreeCase &t : trees()) {
    SCOPED_TRACE(t.name);
    // A binary tree with C leaves has C - 1 inner nodes. With the header entry that makes 2C
    // entries of two bytes, so 24 codes take 96 bytes.
    EXPECT_EQ(t.bytes, static_cast<size_t>(4 * t.codes));
    // Entry 0 is a header and not a node; the root is entry 1, where the walk below starts.
    EXPECT_EQ(t.table[0], 1);
    EXPECT_EQ(t.table[1], 0);
    // Every entry is reached once; distances forward, inside the table, never 255.
    const size_t entries = t.bytes / 2;
    std::vector<int> reached(entries, 0);
    std::vector<size_t> todo = {1};
    int leaves = 0, escapes = 0;
    while (!todo.empty()) {
      const size_t e = todo.back();
      todo.pop_back();
      ASSERT_LT(e, entries);
      reached[e]++;
      // A first byte of 255 marks a leaf, and a zero second byte makes that leaf the escape. Other
      // entries hold the distances to their two children, counted in entries from the node itself.
      if (t.table[2 * e] == 255) {
        leaves++;
        escapes += t.table[2 * e + 1] == 0;
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        const zorUInt8 d = t.table[2 * e + k];
        // A distance of 255 would be taken for the leaf mark.
        ASSERT_NE(d, 255);
        // A zero distance would lead back to the same node. As each step goes forward and must
        // land inside the table, this loop ends even on a damaged tree.
        ASSERT_GT(d, 0);
        todo.push_back(e + d);
      }
    }
    // Starts past the header. A count of 0 is an entry no codeword leads to, and 2 or more is a
    // node shared by several parents.
    for (size_t e = 1; e < entries; ++e) EXPECT_EQ(reached[e], 1) << e;
    EXPECT_EQ(leaves, t.codes);
    EXPECT_EQ(escapes, 1);

    const CodeBook book = zortest::lbr::codeBookFromTree(t.table);
    EXPECT_EQ(book.escape, t.escape);
    std::vector<int> values;
    size_t longest = book.escape.size();
    // Kraft sum scaled by 2^40, which keeps it in integers: a codeword of L bits adds 2^(40 - L).
    // The escape is stored apart from the values, so it is counted first.
    uint64_t kraft = uint64_t{1} << (40 - book.escape.size());
    for (size_t v = 0; v < book.code.size(); ++v) {
      if (book.code[v].empty()) continue;
      values.push_back(static_cast<int>(v));
      longest = std::max(longest, book.code[v].size());
      kraft += uint64_t{1} << (40 - book.code[v].size());
    }
    EXPECT_EQ(values, t.values);
    EXPECT_EQ(longest, t.longest);
    // Equality means that no bit sequence is left without a meaning. Lengths 1, 2, 3, 4, 5 and 5
    // give 1/2 + 1/4 + 1/8 + 1/16 + 1/32 + 1/32 = 1.
    EXPECT_EQ(kraft, uint64_t{1} << 40);  // complete
    for (const auto &[v, code] : t.listed) EXPECT_EQ(book.code[v], code) << v;
  }
}

TEST(LbrHuffman, WalkDecodesWhatTheEncoderWrote) {
  std::mt19937 rng(11);
  for (const TreeCase &t : trees()) {
    SCOPED_TRACE(t.name);
    const CodeBook book = zortest::lbr::codeBookFromTree(t.table);
    LsbWriter w;
    std::vector<uint32_t> sent;
    std::vector<size_t> ends;
    for (int i = 0; i < 400; ++i) {
      uint32_t v;
      // About one value in eight is forced through the escape, even where the tree has a codeword
      // for it. Escaped values stay below 256 because their plain form has at most 8 bits.
      bool escape = rng() % 8 == 0;
      if (escape) v = rng() % 256;
      else v = static_cast<uint32_t>(t.values[rng() % t.values.size()]);
      zortest::lbr::putValue(w, book, v, escape);
      sent.push_back(v);
      ends.push_back(w.bitCount());
    }
    w.put(0, 24);  // room for the escape's byte loads
    std::vector<uint8_t> bytes = w.bytes();
    LBR_BitStream s;
    lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(bytes.size()), static_cast<zorUInt32>(bytes.size()));
    for (size_t i = 0; i < sent.size(); ++i) {
      ASSERT_EQ(lbrdec_GetHuffmanCodeByTree(t.table, &s), sent[i]) << i;
      // Comparing the position after each value pins a wrong length to the codeword that caused
      // it, instead of to a later value that happens to decode badly.
      ASSERT_EQ(static_cast<size_t>(static_cast<zorInt32>(bytes.size() * 8) - s.bitsLeft), ends[i]) << i;
    }
  }
}

TEST(LbrHuffman, EscapeAndRareValue) {
  // Width field 7 and eight ones: 255, 11 bits after the codeword.
  const CodeBook book = zortest::lbr::codeBookFromTree(lbr_TonalPhaseDifferenceHuffmanTable);
  LsbWriter w;
  w.putCode(book.escape);
  // The field holds the width less one, so 7 announces 8 bits.
  w.put(7, 3);
  w.put(0xFF, 8);
  // A marker behind the value: reading it back as 5 shows that the decoder stopped at the right
  // bit.
  w.put(0x5, 3);
  w.put(0, 16);
  std::vector<uint8_t> bytes = w.bytes();
  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(bytes.size()), static_cast<zorUInt32>(bytes.size()));
  const zorInt32 before = s.bitsLeft;
  EXPECT_EQ(lbrdec_GetHuffmanCodeByTree(lbr_TonalPhaseDifferenceHuffmanTable, &s), 255u);
  EXPECT_EQ(before - s.bitsLeft, static_cast<zorInt32>(book.escape.size() + 11));
  EXPECT_EQ(lbr_GetBitStreamValue(&s, 3), 5u);

  // The rare value on its own, and its failure when fewer than 8 bits are left.
  LsbWriter r;
  r.putRare(6);
  std::vector<uint8_t> rb = r.bytes();
  rb.push_back(0);
  LBR_BitStream rs;
  lbr_OpenBitStream(&rs, rb.data(), 2, 2);
  EXPECT_EQ(lbrdec_ReadRareValue(&rs), 6u);
  lbr_OpenBitStream(&rs, rb.data(), 2, 2);
  // The bytes are still there; only the count is lowered, so the failure must come from checking
  // it.
  rs.bitsLeft = 7;
  EXPECT_EQ(lbrdec_ReadRareValue(&rs), LBR_HUFFMAN_FAILURE);
}

TEST(LbrHuffman, RunningOutAndTheCheckedWalk) {
  for (zorUInt8 strict : {0, 1}) {
    LBRDEC_Decoder *d = new LBRDEC_Decoder();
    d->strictValues = strict;
    std::vector<uint8_t> b = {0x00, 0x00};
    LBR_BitStream s;
    lbr_OpenBitStream(&s, b.data(), 2, 2);
    s.bitsLeft = 0;
    EXPECT_EQ(lbrdec_GetHuffmanCodeByTree(lbr_ResidualAmplitudeHuffmanTable, &s), LBR_HUFFMAN_FAILURE);
    // The plain walk reports failure, while the checked one hands back its last argument, here 5,
    // so that decoding can go on. The error mark is set only in strict mode, which is why it is
    // compared with strict itself.
    EXPECT_EQ(lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualAmplitudeHuffmanTable, &s, d, 0, 68, 5), 5);
    EXPECT_EQ(d->valueError, strict);
    // In range: returned, no mark. Value 1 is "00" in the frequency table 0.
    d->valueError = 0;
    lbr_OpenBitStream(&s, b.data(), 2, 2);
    EXPECT_EQ(lbrdec_GetHuffmanCodeByTreeSafe(lbr_TonalFrequencyDifferenceHuffmanTable0, &s, d, 0, 5, 3), 1);
    // The next two zero bits give 1 again, now below the minimum of 2, so the fallback 3 comes
    // back.
    EXPECT_EQ(lbrdec_GetHuffmanCodeByTreeSafe(lbr_TonalFrequencyDifferenceHuffmanTable0, &s, d, 2, 5, 3), 3);
    EXPECT_EQ(d->valueError, strict);
    delete d;
  }
}

// Each fast decoder against the walk of its tree over every pattern of the
// longest codeword's length, followed by a rare value below and above 57.
struct FastCase {
  const char *name;
  const zorUInt8 *tree;
  zorUInt32 (*fast)(LBR_BitStream *);
  // Length of the longest codeword, so the patterns of this many bits begin with each codeword of
  // the tree, followed by all bits that can come after it within that length.
  int bits;
  zorUInt32 escapedHigh;  // what the fast decoder gives for an escaped value of 57 or more
};

TEST(LbrHuffman, FastDecodersAgreeWithTheWalk) {
  const FastCase cases[] = {
      {"grid 2", lbr_ResidualGrid2AmplitudeHuffmanTable, lbrdec_GetHuffmanCodeByTree_RGr2A, 14, 0},
      {"grid 3", lbr_ResidualGrid3AmplitudeHuffmanTable, lbrdec_GetHuffmanCodeByTree_RGr3A, 12, 16},
      {"8-level", lbr_ResidualQuantization30HuffmanTable, lbrdec_GetHuffmanCodeRQ30, 6, 0},
  };
  for (const FastCase &c : cases) {
    SCOPED_TRACE(c.name);
    const CodeBook book = zortest::lbr::codeBookFromTree(c.tree);
    for (zorUInt32 rare : {40u, 102u}) {
      for (uint32_t p = 0; p < (1u << c.bits); ++p) {
        LsbWriter w;
        w.put(p, c.bits);
        std::vector<uint8_t> bytes;
        {
          // Bits after the pattern: where the pattern is the escape, a rare value.
          const bool isEscape = [&] {
            // Bit 0 of p is sent first, so character i of the codeword is compared with bit i.
            for (size_t i = 0; i < book.escape.size(); ++i)
              if (((p >> i) & 1u) != static_cast<uint32_t>(book.escape[i] - '0')) return false;
            return true;
          }();
          LsbWriter x;
          for (size_t i = 0; i < (isEscape ? book.escape.size() : static_cast<size_t>(c.bits)); ++i)
            x.put((p >> i) & 1u, 1);
          if (isEscape) x.putRare(rare);
          // Known bits behind the codeword, for the comparison of the next 8 bits below.
          x.put(0x2D, 8);
          x.put(0, 24);
          bytes = x.bytes();
        }
        std::vector<uint8_t> copy = bytes;
        LBR_BitStream a, b;
        lbr_OpenBitStream(&a, bytes.data(), static_cast<zorUInt32>(bytes.size()), static_cast<zorUInt32>(bytes.size()));
        lbr_OpenBitStream(&b, copy.data(), static_cast<zorUInt32>(copy.size()), static_cast<zorUInt32>(copy.size()));
        const zorUInt32 walked = lbrdec_GetHuffmanCodeByTree(c.tree, &a);
        const zorUInt32 fast = c.fast(&b);
        // Ordinary values end at 21, the top of grid 3, and both rare values used here lie above
        // it, so the value alone tells an escape.
        const bool escaped = walked > 21;
        if (c.tree == lbr_ResidualQuantization30HuffmanTable && escaped) {
          EXPECT_EQ(fast, 4u) << p;  // 001111 decodes to 4 in 6 bits, no rare value
          EXPECT_EQ(static_cast<zorInt32>(copy.size() * 8) - b.bitsLeft, 6) << p;
          continue;
        }
        // Below 57 the two must agree in the value, in the bits used and in what is read next.
        if (walked < 57) {
          ASSERT_EQ(fast, walked) << p;
          ASSERT_EQ(b.bitsLeft, a.bitsLeft) << p;
          ASSERT_EQ(lbr_GetBitStreamValue(&b, 8), lbr_GetBitStreamValue(&a, 8)) << p;
        } else {
          // From 57 on the fast decoders return a fixed value of their own, so only that value is
          // checked and not the position.
          ASSERT_EQ(fast, c.escapedHigh) << p;
        }
      }
    }
  }
}

TEST(LbrHuffman, FastTablesQuotedEntries) {
  const zorUInt8 g2[] = {66, 99, 65, 64, 66, 132, 65, 64};
  const zorUInt8 g3[] = {113, 48, 79, 48, 142, 48, 79, 48};
  const zorInt8 len[] = {3, 2, 3, 2, 4, 2, 3, 2};
  const zorInt8 val[] = {1, 2, 4, 3, 5, 2, 0, 3};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(lbr_Grid2FastTable[i], g2[i]) << i;
    EXPECT_EQ(lbr_Grid3FastTable[i], g3[i]) << i;
    EXPECT_EQ(lbr_RQ30FastLengths[i], len[i]) << i;
    EXPECT_EQ(lbr_RQ30FastValues[i], val[i]) << i;
  }
  EXPECT_EQ(lbr_Grid2FastTable[13], 165);
  EXPECT_EQ(lbr_Grid2FastTable[29], 191);
  EXPECT_EQ(lbr_Grid3FastTable[12], 178);
  EXPECT_EQ(lbr_Grid3FastTable[28], 191);
  // The index is the next 6 bits with the first one lowest. 28 is 011100 in binary, read as
  // 001110, the codeword of 7; 60 is read as 001111, the escape, which this decoder turns into 4.
  EXPECT_EQ(lbr_RQ30FastLengths[28], 6);
  EXPECT_EQ(lbr_RQ30FastValues[28], 7);
  EXPECT_EQ(lbr_RQ30FastLengths[60], 6);
  EXPECT_EQ(lbr_RQ30FastValues[60], 4);
}

TEST(LbrHuffman, FastDecodersStayInsideTheFrame) {
  // A chunk at the very end of the frame: the decoders' byte loads past it
  // see zeros (the array's next bytes are not zero).
  std::vector<uint8_t> bytes = {0x1D, 0xFF, 0xFF, 0xFF};  // 10111 (grid 2 continue)
  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.data(), 1, 1);
  EXPECT_EQ(lbrdec_GetHuffmanCodeByTree_RGr2A(&s), 10u);  // 10111 0000 00 from zeros
  // The codeword is longer than the 8 bits of the frame, so the count drops below zero, which is
  // how the overrun can be seen afterwards.
  EXPECT_LT(s.bitsLeft, 0);
}

TEST(LbrHuffman, FirstNumRule) {
  EXPECT_EQ(lbr_HuffmanFirstNum[0], 0);
  for (int k = 0; k + 1 < LBR_HUFFMAN_FIRST_NUM_COUNT; ++k)
    EXPECT_EQ(lbr_HuffmanFirstNum[k + 1], lbr_HuffmanFirstNum[k] + (1 << (k / 4))) << k;
  const zorUInt16 quoted[] = {0, 1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 28, 36, 44, 52};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(lbr_HuffmanFirstNum[k], quoted[k]);
  // The step doubles after every four entries: 1 four times, then 2, then 4. Forty entries add up
  // to 4 * (1 + 2 + ... + 512) = 4092, and three more steps of 1024 give 7164.
  EXPECT_EQ(lbr_HuffmanFirstNum[40], 4092);
  EXPECT_EQ(lbr_HuffmanFirstNum[43], 7164);
  EXPECT_EQ(lbr_TonalFrequencyDifferenceHuffmanTable[0], lbr_TonalFrequencyDifferenceHuffmanTable0);
  EXPECT_EQ(lbr_TonalFrequencyDifferenceHuffmanTable[4], lbr_TonalFrequencyDifferenceHuffmanTable4);
}

}  // namespace
