/*
 * Checks the constant tables of the core decoder (Huffman books, scale factors, predictor rows and
 * high-frequency vectors) together with the decode routines that read the books. allBooks()
 * flattens the group and book layout into one list, and most of the Huffman tests loop over it.
 * The decode tests write codes from a fixed random seed and give two segments the same words, one
 * per decoder, so results and positions can be compared step by step. The numeric tables are held
 * to pinned values, ranges and structural rules. The final test compares generator output with the
 * committed sources.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/zor_core_huffman.h"
#include "core/zor_core_tables.h"
#include "support/bit_writer.h"
#include "support/generated_file.h"
#include "support/output_capture.h"

namespace {

// A view of one book inside the tables. Entry e is a pair: entries[2 * e] is the code length and
// entries[2 * e + 1] the code, so count is the number of pairs, not of words.
struct BookRef {
  int group, book;
  const zorUInt32 *entries;
  int count;
};

std::vector<BookRef> allBooks() {
  std::vector<BookRef> v;
  // bookWords counts words, two per entry, so half of it is the entry count: 6 words make 3
  // entries. The size belongs to the group, which means all its books have equally many entries.
  for (int g = 0; g < ZOR_HUFFMAN_TABLE_COUNT; ++g)
    for (int s = 0; s < tHuffmanTables[g].books; ++s)
      v.push_back({g, s, zor::core::huffmanBook(g, s), tHuffmanTables[g].bookWords / 2});
  return v;
}

// Gives the code as text, highest bit first and with leading zeros kept: code 2 of length 3
// becomes "010". The index is signed so that the countdown can pass zero and end; a length of 0
// gives an empty string.
std::string bits(zorUInt32 code, zorUInt32 length) {
  std::string s;
  for (int i = static_cast<int>(length) - 1; i >= 0; --i) s += ((code >> i) & 1) ? '1' : '0';
  return s;
}

TEST(CoreHuffmanBooks, LayoutOfTheTable) {
  // entries per book and books per group, in table order
  const int entries[24] = {3, 5, 7, 9, 13, 17, 25, 33, 65, 129, 4, 4, 4, 4,
                           12, 12, 12, 12, 12, 129, 129, 129, 129, 129};
  const int books[24] = {1, 3, 3, 3, 3, 7, 7, 7, 7, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Running sum of the books seen so far. Group 0 has one book, so group 1 must start at id 1 and,
  // with its three books, group 2 at id 4; the sum after the last group is 62.
  int id = 0;
  for (int g = 0; g < 24; ++g) {
    EXPECT_EQ(tHuffmanTables[g].bookWords, 2 * entries[g]) << g;
    EXPECT_EQ(tHuffmanTables[g].books, books[g]) << g;
    EXPECT_EQ(tHuffmanTables[g].firstBookId, id) << g;
    id += books[g];
  }
  EXPECT_EQ(id, ZOR_HUFFMAN_BOOK_COUNT);
}

TEST(CoreHuffmanBooks, CompletePrefixFreeCodesOfAtMost16Bits) {
  for (const BookRef &b : allBooks()) {
    SCOPED_TRACE(testing::Message() << "group " << b.group << " book " << b.book);
    zorUInt64 kraft = 0;  // in units of 2^-16
    for (int e = 0; e < b.count; ++e) {
      const zorUInt32 l = b.entries[2 * e], c = b.entries[2 * e + 1];
      ASSERT_GE(l, 1u);
      ASSERT_LE(l, 16u);
      // A code must fit in its own length, or the prefix comparison below would look at bits that
      // do not belong to it.
      ASSERT_LT(c, 1u << l);
      // A code of length l covers 2^(16 - l) of the 65536 possible 16-bit patterns. Lengths 1, 2,
      // 2 give 32768 + 16384 + 16384 = 65536. With no shared prefixes, that exact total means
      // every pattern starts with one code.
      kraft += zorUInt64{1} << (16 - l);
      for (int o = 0; o < e; ++o) {
        const zorUInt32 lo = b.entries[2 * o], co = b.entries[2 * o + 1];
        // Both codes are cut to the shorter length; if they are then equal, one begins the other
        // or they are duplicates. For 0 and 10 the comparison is 0 against 1.
        const zorUInt32 l2 = std::min(l, lo);
        EXPECT_NE(c >> (l - l2), co >> (lo - l2)) << "entries " << o << " and " << e << " share a prefix";
      }
    }
    EXPECT_EQ(kraft, 65536u);
  }
}

TEST(CoreHuffmanBooks, FixedBooksAsListed) {
  struct Case {
    int group;
    std::vector<std::string> codes;
  } cases[] = {
      {0, {"0", "10", "11"}},
      {11, {"10", "110", "111", "0"}},
      {13, {"00", "01", "10", "11"}},
      {14, {"0", "10", "110", "1110", "11110", "111110", "11111111", "11111110", "111111011",
            "111111010", "111111001", "111111000"}},
      {17, {"11", "10", "00", "010", "0110", "01110", "011110", "0111110", "01111110", "011111110",
            "0111111111", "0111111110"}},
  };
  for (const Case &c : cases) {
    // The strings stand in entry order, so both length and value are pinned: "110" needs length 3
    // and code 6.
    const zorUInt32 *b = zor::core::huffmanBook(c.group, 0);
    for (size_t e = 0; e < c.codes.size(); ++e) EXPECT_EQ(bits(b[2 * e + 1], b[2 * e]), c.codes[e]) << c.group;
  }
}

// Designed books: shorter codes for smaller magnitudes, and the books of a
// group ordered from narrow (long tail codes) to wide.
TEST(CoreHuffmanBooks, DesignedBooksFollowTheirSource) {
  for (const BookRef &b : allBooks()) {
    // The other groups are not held to the ordering. The lengths 2, 3, 3, 1 listed above for group
    // 11, for example, would break it.
    const bool designed = (b.group >= 1 && b.group <= 9) || b.group >= ZOR_HUFF_SCALES;
    if (!designed) continue;
    SCOPED_TRACE(testing::Message() << "group " << b.group << " book " << b.book);
    // entries run 0, +1, -1, +2, ...: lengths never fall along them
    for (int e = 1; e < b.count; ++e) EXPECT_GE(b.entries[2 * e], b.entries[2 * (e - 1)]) << e;
    if (b.book > 0) {
      // The same entry can be compared in both books because they have equal counts. The last
      // entry has the longest code, since lengths never fall along the book.
      const zorUInt32 *narrower = zor::core::huffmanBook(b.group, b.book - 1);
      EXPECT_GE(narrower[2 * (b.count - 1)], b.entries[2 * (b.count - 1)]) << "tails shorten from narrow to wide";
    }
  }
}

// The lookup decoder gives the walk's answer and position for every book on
// random streams, near the end of a segment too, and for a book with gaps.
TEST(CoreHuffmanDecode, LookupTableMatchesTheWalk) {
  zortest::OutputCapture quiet;
  std::mt19937 rng(7);
  for (const BookRef &b : allBooks()) {
    SCOPED_TRACE(testing::Message() << "group " << b.group << " book " << b.book);
    zortest::BitWriter w;
    for (int i = 0; i < 600; ++i) {
      const int e = static_cast<int>(rng() % b.count);
      w.put(b.entries[2 * e + 1], static_cast<int>(b.entries[2 * e]));
      // After the noise a decoder may pick up the stream in the middle of a code. That is why the
      // two decoders are compared with each other and not with the entries written.
      if (i % 7 == 0) w.put(rng() & 0xFFFF, 16);  // noise between codes
    }
    const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
    // Decoding moves the segment, so each decoder needs a buffer of its own over the same words.
    zortest::SegmentBuffer walkBuf(words, w.bitCount()), lutBuf(words, w.bitCount());
    zorBitstreamSegment &sw = walkBuf.segment(), &sl = lutBuf.segment();
    const zorUInt32 id = zor::core::huffmanBookId(b.group, b.book);
    while (sw.bitsLeft > 0) {
      const zorInt32 rw = decoderCommonHuffmanDecode(b.entries, static_cast<zorInt16>(2 * b.count), &sw);
      const zorInt32 rl = zorCoreHuffmanDecodeLut(id, &sl);
      ASSERT_EQ(rw, rl);
      ASSERT_EQ(sw.bitsLeft, sl.bitsLeft);
      // The walk consumes nothing when no code matches. Skipping one bit keeps the loop going
      // forward, and both segments must skip it to stay aligned.
      if (rw == 0) {
        zorBitstreamFastForwardBits(&sw, 1);
        zorBitstreamFastForwardBits(&sl, 1);
      }
    }
  }
}

// The eight-sample form used for sample codes gives the walk's values.
TEST(CoreHuffmanDecode, EightSampleFormMatchesTheWalk) {
  zortest::OutputCapture quiet;
  std::mt19937 rng(11);
  for (const BookRef &b : allBooks()) {
    if (b.group > 9) continue;
    zortest::BitWriter w;
    for (int i = 0; i < 800; ++i) {
      const int e = static_cast<int>(rng() % b.count);
      w.put(b.entries[2 * e + 1], static_cast<int>(b.entries[2 * e]));
    }
    // The 800 codes fill exactly 100 groups of eight, so group 101 has only these three bits to
    // read for its eight samples.
    w.put(rng() & 0x7, 3);  // a short tail: the last group runs past the end
    const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
    zortest::SegmentBuffer walkBuf(words, w.bitCount()), fastBuf(words, w.bitCount());
    zorBitstreamSegment &sw = walkBuf.segment(), &sf = fastBuf.segment();
    const zorCoreHuffmanLut &lut = zorCoreHuffmanLuts[zor::core::huffmanBookId(b.group, b.book)];
    while (sw.bitsLeft > 0) {
      zorInt32 fast[8];
      zor::core::huffmanDecodeSamples8(lut, &sf, fast);
      for (int n = 0; n < 8; ++n) {
        const zorInt32 e = decoderCommonHuffmanDecode(b.entries, static_cast<zorInt16>(2 * b.count), &sw);
        // The walk returns the entry number plus one, with 0 for no match. So 1, 2, 3 become
        // symbols 0, 1, 2 and samples 0, +1, -1, while no match must appear as sample 0.
        ASSERT_EQ(fast[n], e ? zor::core::huffmanSymbolValue(e - 1) : 0) << b.group << "/" << b.book;
      }
      ASSERT_EQ(sw.bitsLeft, sf.bitsLeft);
      // The buffers lie at different addresses, so the pointers are compared as distances from
      // their own starts.
      ASSERT_EQ(sw.pBitstreamCurrent - sw.pBitstream, sf.pBitstreamCurrent - sf.pBitstream);
      ASSERT_EQ(sw.bitOffset, sf.bitOffset);
    }
  }
}

TEST(CoreHuffmanDecode, BooksFindTheirLookupTables) {
  for (const BookRef &b : allBooks()) {
    const zorInt16 words = static_cast<zorInt16>(2 * b.count);
    EXPECT_EQ(zorCoreHuffmanLutOfBook(b.entries, words), &zorCoreHuffmanLuts[zor::core::huffmanBookId(b.group, b.book)]);
    EXPECT_EQ(zorCoreHuffmanLutOfBook(b.entries + 2, words), nullptr);  // not a book start
    EXPECT_EQ(zorCoreHuffmanLutOfBook(b.entries, static_cast<zorInt16>(words + 2)), nullptr);
  }
  // These are the codes 0, 10, 11, the same as the book of group 0. Equal contents are not enough:
  // a book is recognised by its place in the tables.
  const zorUInt32 foreign[6] = {1, 0, 2, 2, 2, 3};
  EXPECT_EQ(zorCoreHuffmanLutOfBook(foreign, 6), nullptr);
}

TEST(CoreHuffmanDecode, WalkFindsCodesAndReportsNoMatch) {
  // The 3-level book: 0, 10, 11 -> entries 1, 2, 3 (samples 0, +1, -1).
  zortest::BitWriter w;
  w.put(0b01011, 5);
  w.put(0b1111, 4);
  const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
  zortest::SegmentBuffer buf(words, w.bitCount());
  const zorUInt32 *book = zor::core::huffmanBook(0, 0);
  for (int expected : {1, 2, 3}) EXPECT_EQ(decoderCommonHuffmanDecode(book, 6, &buf.segment()), expected);
  EXPECT_EQ(buf.segment().bitsLeft, 4);
  // A book with only the code 0: "1111" matches nothing, nothing is consumed.
  const zorUInt32 gap[2] = {1, 0};
  zortest::OutputCapture log;
  EXPECT_EQ(decoderCommonHuffmanDecode(gap, 2, &buf.segment()), 0);
  EXPECT_EQ(buf.segment().bitsLeft, 4);
  EXPECT_NE(log.text().find("HUFFMAN Error"), std::string::npos);
}

TEST(CoreScaleTables, RuleValues) {
  const int head6[] = {1, 2, 2, 3, 3, 4, 6, 7, 10, 12};
  const int head7[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 4};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(zorCoreScaleFactors6Bit[i], head6[i]);
    EXPECT_EQ(zorCoreScaleFactors7Bit[i], head7[i]);
  }
  EXPECT_EQ(zorCoreScaleFactors6Bit[61], 6456542);
  EXPECT_EQ(zorCoreScaleFactors6Bit[62], 8317638);
  EXPECT_EQ(zorCoreScaleFactors6Bit[63], 0);
  EXPECT_EQ(zorCoreScaleFactors7Bit[123], 7328245);
  EXPECT_EQ(zorCoreScaleFactors7Bit[124], 8317638);
  // Seven bits can index up to 127, so the table is filled with zeros after its last value at 124.
  for (int i = 125; i < 128; ++i) EXPECT_EQ(zorCoreScaleFactors7Bit[i], 0);
  // the 6-bit table is every second entry of the 7-bit one
  for (int i = 0; i < 63; ++i) EXPECT_EQ(zorCoreScaleFactors6Bit[i], zorCoreScaleFactors7Bit[2 * i]) << i;
}

// Reflection coefficients by step-down; false when unstable.
bool stable(const zorInt16 *row) {
  double a[4];
  // Rows are in Q13, where 8192 is 1.0, so 9928 is about 1.21. A coefficient above 1 is allowed;
  // only the reflection coefficients must stay below 1.
  for (int i = 0; i < 4; ++i) a[i] = row[i] / 8192.0;
  for (int m = 3; m >= 0; --m) {
    const double k = a[m];
    // Testing before the division below also keeps 1 - k * k away from zero.
    if (std::fabs(k) >= 1.0) return false;
    // Each new value mixes two old ones from opposite ends, so the old row is copied before it is
    // overwritten.
    double prev[4];
    for (int i = 0; i < 4; ++i) prev[i] = a[i];
    for (int i = 0; i < m; ++i) a[i] = (prev[i] + k * prev[m - 1 - i]) / (1 - k * k);
  }
  return true;
}

TEST(CorePredictorTable, FixedRowsRangeAndStability) {
  const zorInt16 fixed[3][4] = {{9928, -2618, -1093, -1263}, {11077, -2876, -1747, -308}, {8538, -6997, 5309, 453}};
  const int rows[3] = {0, 1, 4095};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(linearPredictiveCodingTables[rows[r]][i], fixed[r][i]);
  for (int r = 0; r < 4096; ++r) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_GE(linearPredictiveCodingTables[r][i], -21806) << r;
      EXPECT_LE(linearPredictiveCodingTables[r][i], 21657) << r;
    }
    EXPECT_TRUE(stable(linearPredictiveCodingTables[r])) << "row " << r;
  }
  // A known unstable vector is caught by the same test.
  const zorInt16 unstable[4] = {16384, -8192, 0, 4096};
  // In Q13 the vector is 2, -1, 0, 0.5. The first step has k = 0.5 and passes; it leaves (0 + 0.5
  // * 2) / 0.75 = 1.33 as the next k, which fails.
  EXPECT_FALSE(stable(unstable));
}

TEST(CorePredictorTable, SixtyFourClustersOfSixtyFour) {
  double centroid[64][4] = {};
  // Cluster c is the block of rows 64 * c to 64 * c + 63, and its centroid is the mean of that
  // block.
  for (int r = 0; r < 4096; ++r)
    for (int i = 0; i < 4; ++i) centroid[r / 64][i] += linearPredictiveCodingTables[r][i] / 64.0;
  auto dist = [](const zorInt16 *row, const double *c) {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += (row[i] - c[i]) * (row[i] - c[i]);
    return s;
  };
  // Each row must be nearest to the mean of its own block, so row 130 must find cluster 2.
  // Reordering rows across blocks breaks this even if the set of rows stays the same.
  for (int r = 0; r < 4096; ++r) {
    int best = 0;
    for (int c = 1; c < 64; ++c)
      if (dist(linearPredictiveCodingTables[r], centroid[c]) < dist(linearPredictiveCodingTables[r], centroid[best])) best = c;
    EXPECT_EQ(best, r / 64) << "row " << r << " is nearer another cluster";
  }
}

TEST(CoreHighFreqVQTable, FixedVectorsRangeAndLevel) {
  for (int i = 0; i < 32; ++i) EXPECT_EQ(highFreqVQ[0][i], 0);
  const int start1[8] = {-4, -2, 2, 1, -16, -10, 1, 3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(highFreqVQ[1][i], start1[i]);
  double total = 0;
  int groups = 0;
  for (int v = 1; v < 1024; ++v)
    for (int g = 0; g < 4; ++g) {
      double e = 0, mean = 0;
      for (int i = 0; i < 8; ++i) {
        const int x = highFreqVQ[v][8 * g + i];
        EXPECT_GE(x, -87);
        EXPECT_LE(x, 89);
        e += x * x;
        mean += x;
      }
      // The pinned start of vector 1 is much quieter than the rest: its squares add up to 391, an
      // rms of about 7, below the limit of 12. Its values have already passed the range check.
      if (v == 1 && g == 0) continue;
      const double rms = std::sqrt(e / 8);
      EXPECT_GE(rms, 12.0) << v << "/" << g;  // about 1.0 in Q4
      EXPECT_LE(rms, 20.0) << v << "/" << g;
      // Up to here mean holds the sum of eight values, hence the division.
      total += mean / 8;
      ++groups;
    }
  EXPECT_LT(std::fabs(total / groups), 1.0);  // noise, no offset
}

TEST(CoreTables, CommittedFilesMatchGenerators) {
  const char *pairs[][2] = {{"gen_core_huffman", "src/core/zor_core_huffman_tables.cpp"},
                            {"gen_core_predictors", "src/core/zor_core_predictor_table.cpp"},
                            {"gen_core_hfvq", "src/core/zor_core_hfvq_table.cpp"},
                            {"gen_core_scale_tables", "src/core/zor_core_scale_tables.cpp"}};
  for (const auto &p : pairs) {
    const zortest::GeneratedFile f = zortest::loadGeneratedFile(p[0], p[1]);
    // The skip leaves the whole test, so the pairs after the first unavailable one are not
    // compared.
    if (!f.available) GTEST_SKIP() << f.error;
    EXPECT_EQ(f.generated, f.committed) << p[1];
  }
}

}  // namespace
