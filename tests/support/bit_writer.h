// Test support: writes streams MSB first, lays them out in every byte layout
// the bit reader accepts, and reads them back with a naive reference reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/zor_bitstream.h"

namespace zortest {

class BitWriter {
 public:
  // Appends the low `bits` bits of value (0..32), most significant first.
  void put(uint32_t value, int bits);
  void putSigned(int32_t value, int bits) { put(static_cast<uint32_t>(value), bits); }
  void putBytes(const std::vector<uint8_t> &bytes);
  // Zero bits up to the next multiple of `bits` (8 or 32).
  void align(int bits);
  // Overwrites `bits` bits at bit position `pos` (already written).
  void patch(size_t pos, uint32_t value, int bits);
  size_t bitCount() const { return bits_; }
  size_t byteCount() const { return (bits_ + 7) / 8; }
  // The stream as bytes in stream order (big-endian), last byte zero-padded.
  const std::vector<uint8_t> &bytes() const { return bytes_; }
  // Reads back bits already written (for CRCs over written fields).
  uint32_t peek(size_t pos, int bits) const;

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

enum class Layout {
  kWords32,  // 32-bit words in host order: the reader's own form
  kBE16,     // 16-bit big-endian words (stream bytes as they are)
  kLE16,     // 16-bit little-endian words
  kBE14,     // 14-bit payloads in 16-bit big-endian words (sign-extended)
  kLE14,     // 14-bit payloads in 16-bit little-endian words
};

// Lays stream bytes out in a layout. For the 14-bit layouts the stream is cut
// into 14-bit items, the last one zero-filled.
std::vector<uint8_t> layoutBytes(const std::vector<uint8_t> &stream, Layout layout);

// A word-aligned buffer with zeroed padding after the data, ready for a
// segment. The segment covers `bits` bits from word 0.
class SegmentBuffer {
 public:
  SegmentBuffer(const std::vector<uint8_t> &bytes, size_t bits);
  explicit SegmentBuffer(const std::vector<uint8_t> &bytes) : SegmentBuffer(bytes, bytes.size() * 8) {}
  zorBitstreamSegment &segment() { return seg_; }
  uint32_t *words() { return words_.data(); }
  size_t wordCount() const { return words_.size() - kPaddingWords; }

 private:
  static constexpr size_t kPaddingWords = 2;
  std::vector<uint32_t> words_;
  zorBitstreamSegment seg_{};
};

// Naive bit-by-bit reader over stream bytes, for differential tests.
class ReferenceReader {
 public:
  ReferenceReader(const std::vector<uint8_t> &stream, size_t bits) : stream_(stream), end_(bits) {}
  // Shortened to the bits left, like the library's reader.
  uint32_t read(int n);
  int32_t readSigned(int n);
  uint32_t peek(int n) const;  // bits past the end read as 0
  void skip(int64_t n);
  size_t pos() const { return pos_; }
  void setPos(size_t p) { pos_ = p; }
  size_t end() const { return end_; }
  void setEnd(size_t e) { end_ = e; }
  int64_t left() const { return static_cast<int64_t>(end_) - static_cast<int64_t>(pos_); }
  int bit(size_t p) const;

 private:
  std::vector<uint8_t> stream_;
  size_t pos_ = 0;
  size_t end_;
};

}  // namespace zortest
