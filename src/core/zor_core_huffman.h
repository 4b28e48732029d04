/* Code books of the core and their decoders.
 *
 * A code book is an array of entries (code length, code) in symbol order,
 * each a pair of 32-bit words, the code being its bits read most significant
 * first. tHuffmanTables lists the 24 books or groups of equal-sized books;
 * book s of a group starts s x (words per book) words after the group. */
#ifndef ZOR_CORE_HUFFMAN_H
#define ZOR_CORE_HUFFMAN_H

#include "common/zor_bitstream.h"
#include "zor_types.h"

#define ZOR_HUFFMAN_TABLE_COUNT 24
#define ZOR_HUFFMAN_BOOK_COUNT 62
#define ZOR_HUFFMAN_PEEK_BITS 23

/* Groups of tHuffmanTables. */
enum {
  ZOR_HUFF_SAMPLES_ABITS1 = 0, /* groups 0..9: samples for ABITS 1..10 */
  ZOR_HUFF_TMODE = 10,         /* 10..13: transient mode, THUFF 0..3 */
  ZOR_HUFF_ABITS = 14,         /* 14..18: bit allocation, BHUFF 0..4 */
  ZOR_HUFF_SCALES = 19         /* 19..23: scale differences, SHUFF / JOIN_SHUFF 0..4 */
};

ZOR_EXTERN_C_BEGIN

typedef struct zorHuffmanTable {
  const zorUInt32 *entries; /* first book of the group */
  zorInt16 bookWords;       /* size of one book in 32-bit words (2 per entry) */
  zorUInt8 books;           /* books in the group */
  zorUInt8 firstBookId;     /* index of the group's first book in zorCoreHuffmanLuts */
} zorHuffmanTable;

/* Two-level lookup table of one book. A root slot holds either an answer,
 * (code length << 16) | (entry index + 1), 0 for no match, or 0x80000000 |
 * the offset in zorCoreHuffmanLutData of a subtable indexed by the low
 * maxLen - rootBits bits of the peek. */
typedef struct zorCoreHuffmanLut {
  const zorUInt32 *root;
  zorUInt32 rootBits;
  zorUInt32 maxLen;
} zorCoreHuffmanLut;

extern const zorHuffmanTable tHuffmanTables[ZOR_HUFFMAN_TABLE_COUNT];
extern const zorUInt32 zorCoreHuffmanBookData[];
extern const zorUInt32 zorCoreHuffmanLutData[];
extern const zorCoreHuffmanLut zorCoreHuffmanLuts[ZOR_HUFFMAN_BOOK_COUNT];

/* Entry-by-entry decode of one code: entry index + 1 with the code's bits
 * consumed, or 0 ("HUFFMAN Error") with nothing consumed. bookWords is the
 * book's size in 32-bit words. */
zorInt32 decoderCommonHuffmanDecode(const zorUInt32 *book, zorInt16 bookWords,
                                    zorBitstreamSegment *seg);

/* The same answer from a book's lookup table. */
zorInt32 zorCoreHuffmanDecodeLut(zorUInt32 bookId, zorBitstreamSegment *seg);

/* Lookup table of a book of tHuffmanTables given by its first entry and size,
 * or null for any other book. */
const zorCoreHuffmanLut *zorCoreHuffmanLutOfBook(const zorUInt32 *book, zorInt16 bookWords);

ZOR_EXTERN_C_END

#ifdef __cplusplus
namespace zor::core {

/* Book id of book s of group g, and its first entry. */
inline zorUInt32 huffmanBookId(zorUInt32 group, zorUInt32 book) {
  return tHuffmanTables[group].firstBookId + book;
}
inline const zorUInt32 *huffmanBook(zorUInt32 group, zorUInt32 book) {
  return tHuffmanTables[group].entries + book * static_cast<zorUInt32>(tHuffmanTables[group].bookWords);
}

/* Signed symbol of entry e: 0, +1, -1, +2, -2, ... */
inline zorInt32 huffmanSymbolValue(zorInt32 e) { return (e & 1) ? (e + 1) >> 1 : -(e >> 1); }

/* Hot-path decode without the error report: entry index + 1, or 0 with
 * nothing consumed. */
inline zorInt32 huffmanDecode(const zorCoreHuffmanLut &lut, zorBitstreamSegment *seg) {
  const zorUInt32 v = zor::bits::lookahead(seg, static_cast<zorInt32>(lut.maxLen));
  const zorUInt32 sub = lut.maxLen - lut.rootBits;
  zorUInt32 a = lut.root[v >> sub];
  if (a & 0x80000000u) a = zorCoreHuffmanLutData[(a & 0xFFFFFFu) + (v & ((1u << sub) - 1u))];
  zor::bits::fastForward(seg, static_cast<zorInt32>(a >> 16));
  return static_cast<zorInt32>(a & 0xFFFFu);
}

/* Eight sample codes of one book into their signed values, with the reader
 * state held in registers (the output cannot alias it). Same answers and
 * position as eight huffmanDecode calls; returns the number of codes that
 * matched nothing (those samples are 0). */
inline int huffmanDecodeSamples8(const zorCoreHuffmanLut &lut, zorBitstreamSegment *seg, zorInt32 *out) {
  zorUInt32 *cur = seg->pBitstreamCurrent;
  zorUInt32 offset = seg->bitOffset;
  zorInt32 left = seg->bitsLeft;
  const zorUInt32 maxLen = lut.maxLen, sub = maxLen - lut.rootBits, mask = (1u << sub) - 1u;
  int misses = 0;
  for (int n = 0; n < 8; ++n) {
    zorUInt32 w = cur[0] << offset;
    if (maxLen > 32u - offset) w |= cur[1] >> (32u - offset);
    const zorUInt32 v = static_cast<zorUInt32>(static_cast<zorUInt64>(w) >> (32 - maxLen));
    zorUInt32 a = lut.root[v >> sub];
    if (a & 0x80000000u) a = zorCoreHuffmanLutData[(a & 0xFFFFFFu) + (v & mask)];
    zorInt32 len = static_cast<zorInt32>(a >> 16);
    if (len > left) len = left;
    left -= len;
    const zorUInt32 next = offset + static_cast<zorUInt32>(len);
    cur += next >> 5;
    offset = next & 31u;
    const zorInt32 e = static_cast<zorInt32>(a & 0xFFFFu);
    misses += e == 0;
    out[n] = e == 0 ? 0 : huffmanSymbolValue(e - 1);
  }
  seg->pBitstreamCurrent = cur;
  seg->bitOffset = offset;
  seg->bitsLeft = left;
  return misses;
}

/* One book for a run of codes: its lookup table when it has one, else the
 * walk. decode() gives entry index + 1 or 0 (reported). */
struct HuffmanReader {
  const zorUInt32 *book;
  zorInt16 bookWords;
  const zorCoreHuffmanLut *lut;
  HuffmanReader(const zorUInt32 *b, zorInt16 words)
      : book(b), bookWords(words), lut(zorCoreHuffmanLutOfBook(b, words)) {}
  // Inline on the table path; the walk and the miss report stay out of line.
  zorInt32 decode(zorBitstreamSegment *seg) const {
    if (lut == nullptr) return walk(seg);
    const zorInt32 r = huffmanDecode(*lut, seg);
    if (r == 0) reportMiss();
    return r;
  }

 private:
  zorInt32 walk(zorBitstreamSegment *seg) const;
  static void reportMiss();
};


}  // namespace zor::core
#endif

#endif
