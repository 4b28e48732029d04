// Bounded reader of the captured bytes in any of the stream layouts (32-bit
// host words, 16-bit words of either byte order, 14-bit payloads in 16-bit
// words), so frames can be inspected without converting them first. Bits
// past the region read as 0 and mark the reader as overrun; nothing outside
// the region is ever touched.
#pragma once

#include <cstring>

#include "zor_types.h"

namespace zor::parser {

class WordReader {
 public:
  // width 32: host-order 32-bit words; 16 and 14: 16-bit words, little-endian
  // when `littleEndian`, using the low `width` bits of each.
  WordReader(const zorUInt8 *data, zorUInt32 bytes, zorUInt32 width, bool littleEndian)
      : data_(data), width_(width), littleEndian_(littleEndian) {
    const zorUInt32 wordBytes = width == 32 ? 4 : 2;
    words_ = bytes / wordBytes;
    totalBits_ = static_cast<zorUInt64>(words_) * width;
  }

  // n bits (0..32) at the current position, most significant first.
  zorUInt32 read(zorInt32 n) {
    const zorUInt32 v = peekAt(pos_, n);
    pos_ += static_cast<zorUInt64>(n);
    return v;
  }
  zorUInt32 peekAt(zorUInt64 pos, zorInt32 n) {
    if (n <= 0) return 0;
    if (pos + static_cast<zorUInt64>(n) > totalBits_) {
      overrun_ = true;
      return 0;
    }
    zorUInt64 index = pos / width_;
    const zorUInt32 skip = static_cast<zorUInt32>(pos % width_);
    zorUInt64 acc = word(index) & ((zorUInt64{1} << (width_ - skip)) - 1);
    zorInt32 have = static_cast<zorInt32>(width_ - skip);
    while (have < n) {
      acc = (acc << width_) | word(++index);
      have += static_cast<zorInt32>(width_);
    }
    return static_cast<zorUInt32>((acc >> (have - n)) & ((zorUInt64{1} << n) - 1));
  }
  void skip(zorUInt64 n) {
    pos_ += n;
    if (pos_ > totalBits_) overrun_ = true;
  }
  zorUInt64 position() const { return pos_; }
  void seek(zorUInt64 pos) {
    pos_ = pos;
    if (pos_ > totalBits_) overrun_ = true;
  }
  zorUInt64 totalBits() const { return totalBits_; }
  // Ends the region `bits` bits in, inside its last word.
  void limitBits(zorUInt64 bits) {
    if (bits < totalBits_) totalBits_ = bits;
  }
  // Bits of payload per byte of the region's layout, for byte offsets.
  zorUInt32 width() const { return width_; }
  bool overrun() const { return overrun_; }
  void clearOverrun() { overrun_ = false; }

 private:
  zorUInt32 word(zorUInt64 index) const {
    if (width_ == 32) {
      zorUInt32 w;
      std::memcpy(&w, data_ + index * 4, 4);
      return w;
    }
    const zorUInt8 *p = data_ + index * 2;
    const zorUInt32 w = littleEndian_ ? (zorUInt32{p[1]} << 8 | p[0]) : (zorUInt32{p[0]} << 8 | p[1]);
    return width_ == 14 ? (w & 0x3FFF) : w;
  }

  const zorUInt8 *data_;
  zorUInt32 width_;
  bool littleEndian_;
  zorUInt32 words_ = 0;
  zorUInt64 totalBits_ = 0;
  zorUInt64 pos_ = 0;
  bool overrun_ = false;
};

}  // namespace zor::parser
