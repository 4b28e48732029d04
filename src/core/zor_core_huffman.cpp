/*
 * Turns the next bits of a segment into a symbol of a code book, either by scanning the book's
 * entries or by indexing its lookup table. Both ways consume bits only on a match. HuffmanReader
 * picks the way when it is built, through zorCoreHuffmanLutOfBook, and scans a book that has no
 * table.
 */
#include "core/zor_core_huffman.h"

#include "common/zor_debug.h"

extern "C" {

zorInt32 decoderCommonHuffmanDecode(const zorUInt32 *book, zorInt16 bookWords,
                                    zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(book, 0);
  ZOR_CHECK_PTR(seg, 0);
  const zorUInt32 peek = zor::bits::lookahead(seg, ZOR_HUFFMAN_PEEK_BITS);
  const zorInt32 entries = bookWords / 2;
  zorUInt32 length = 0, candidate = 0;
  for (zorInt32 e = 0; e < entries; ++e) {
    const zorUInt32 l = book[2 * e];
    if (l < 1 || l > ZOR_HUFFMAN_PEEK_BITS) continue;  // no code of that length can match
    // Neighbouring entries of equal length share one candidate. Length 3 shifts the 23-bit peek by
    // 20, leaving its first three bits.
    if (l != length) {
      length = l;
      candidate = peek >> (ZOR_HUFFMAN_PEEK_BITS - l);
    }
    if (book[2 * e + 1] == candidate) {
      zor::bits::fastForward(seg, static_cast<zorInt32>(l));
      return e + 1;
    }
  }
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "HUFFMAN Error");
  return 0;
}

zorInt32 zorCoreHuffmanDecodeLut(zorUInt32 bookId, zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(seg, 0);
  if (bookId >= ZOR_HUFFMAN_BOOK_COUNT) {
    ZOR_ASSERT_REPORT(nullptr);
    return 0;
  }
  const zorInt32 r = zor::core::huffmanDecode(zorCoreHuffmanLuts[bookId], seg);
  if (r == 0) ZOR_DEBUG(ZOR_DEBUG_CRIT, "HUFFMAN Error");
  return r;
}

const zorCoreHuffmanLut *zorCoreHuffmanLutOfBook(const zorUInt32 *book, zorInt16 bookWords) {
  for (const zorHuffmanTable &t : tHuffmanTables) {
    if (t.bookWords != bookWords || book < t.entries) continue;
    const auto offset = static_cast<size_t>(book - t.entries);
    const auto words = static_cast<size_t>(t.bookWords);
    // Only the start of a book counts: with 10-word books, offset 20 is book 2 of the group and
    // offset 21 is none.
    if (offset % words == 0 && offset / words < t.books) return &zorCoreHuffmanLuts[t.firstBookId + offset / words];
  }
  return nullptr;
}

}  // extern "C"

zorInt32 zor::core::HuffmanReader::walk(zorBitstreamSegment *seg) const {
  return decoderCommonHuffmanDecode(book, bookWords, seg);
}

void zor::core::HuffmanReader::reportMiss() { ZOR_DEBUG(ZOR_DEBUG_CRIT, "HUFFMAN Error"); }
