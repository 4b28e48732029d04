/*
 * Writes fields into an MSB-first bit stream, lays the bytes out in the word layouts of a bit
 * reader, and reads bits back one at a time. SegmentBuffer copies bytes unchanged into words and
 * opens a segment over them, so they must already be in host word order, as layoutBytes gives for
 * kWords32. The reference reader works on plain stream bytes instead.
 */
#include "support/bit_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zortest {

void BitWriter::put(uint32_t value, int bits) {
  if (bits < 0 || bits > 32) throw std::invalid_argument("BitWriter::put: bits out of range");
  for (int i = bits - 1; i >= 0; --i) {
    // A zero byte is added when its first bit is written, so only 1 bits need setting and the last
    // byte is zero-filled at any time. put(5, 3) on an empty writer leaves 0xA0.
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

void BitWriter::putBytes(const std::vector<uint8_t> &bytes) {
  for (uint8_t b : bytes) put(b, 8);
}

void BitWriter::align(int bits) {
  while (bits_ % static_cast<size_t>(bits) != 0) put(0, 1);
}

// Clears bits as well as setting them, so old content does not matter; the whole field must lie
// within the bits already written.
void BitWriter::patch(size_t pos, uint32_t value, int bits) {
  if (pos + static_cast<size_t>(bits) > bits_) throw std::out_of_range("BitWriter::patch");
  for (int i = bits - 1; i >= 0; --i, ++pos) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (pos % 8));
    if ((value >> i) & 1)
      bytes_[pos / 8] |= mask;
    else
      bytes_[pos / 8] &= static_cast<uint8_t>(~mask);
  }
}

uint32_t BitWriter::peek(size_t pos, int bits) const {
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i, ++pos) v = (v << 1) | ((bytes_[pos / 8] >> (7 - pos % 8)) & 1);
  return v;
}

std::vector<uint8_t> layoutBytes(const std::vector<uint8_t> &stream, Layout layout) {
  std::vector<uint8_t> out;
  switch (layout) {
    case Layout::kBE16:
      out = stream;
      if (out.size() % 2) out.push_back(0);
      return out;
    case Layout::kLE16:
      out = stream;
      if (out.size() % 2) out.push_back(0);
      for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
      return out;
    case Layout::kWords32: {
      out = stream;
      while (out.size() % 4) out.push_back(0);
      for (size_t i = 0; i < out.size(); i += 4) {
        // Built by value and then stored in host order: bytes 01 02 03 04 become the word
        // 0x01020304 on any host.
        uint32_t w = uint32_t{out[i]} << 24 | uint32_t{out[i + 1]} << 16 |
                     uint32_t{out[i + 2]} << 8 | out[i + 3];
        std::memcpy(&out[i], &w, 4);
      }
      return out;
    }
    case Layout::kBE14:
    case Layout::kLE14: {
      const size_t bits = stream.size() * 8;
      for (size_t pos = 0; pos < bits; pos += 14) {
        uint32_t item = 0;
        for (size_t i = 0; i < 14; ++i) {
          const size_t p = pos + i;
          const uint32_t b = p < bits ? (stream[p / 8] >> (7 - p % 8)) & 1 : 0;
          item = (item << 1) | b;
        }
        // Bit 13 is the sign: 0x2000 becomes 0xE000, while 0x1FFF stays as it is.
        if (item & 0x2000) item |= 0xC000;  // sign-extended like real 14-bit streams
        const uint8_t hi = static_cast<uint8_t>(item >> 8), lo = static_cast<uint8_t>(item);
        if (layout == Layout::kBE14) {
          out.push_back(hi);
          out.push_back(lo);
        } else {
          out.push_back(lo);
          out.push_back(hi);
        }
      }
      return out;
    }
  }
  return out;
}

SegmentBuffer::SegmentBuffer(const std::vector<uint8_t> &bytes, size_t bits)
    : words_((bytes.size() + 3) / 4 + kPaddingWords, 0) {
  if (!bytes.empty()) std::memcpy(words_.data(), bytes.data(), bytes.size());
  zorBitstreamInitSegment(words_.data(), static_cast<zorUInt32>(wordCount()), &seg_);
  // The end is a word index and a bit offset: 40 bits end at word 1, bit 8.
  zorBitstreamPosition end{static_cast<zorUInt32>(bits / 32), static_cast<zorUInt8>(bits % 32)};
  zorBitstreamSetEndToPosition(&seg_, &end);
}

int ReferenceReader::bit(size_t p) const {
  if (p / 8 >= stream_.size()) return 0;
  return (stream_[p / 8] >> (7 - p % 8)) & 1;
}

uint32_t ReferenceReader::read(int n) {
  if (left() < n) n = static_cast<int>(std::max<int64_t>(left(), 0));
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<uint32_t>(bit(pos_++));
  return v;
}

int32_t ReferenceReader::readSigned(int n) {
  // The sign bit is that of the shortened field, so the width is cut before read() is called.
  if (left() < n) n = static_cast<int>(std::max<int64_t>(left(), 0));
  if (n == 0) return 0;
  uint32_t v = read(n);
  // Three bits 101 give -3. A full 32-bit value needs no extension, and shifting by 32 would be
  // undefined.
  if (n < 32 && (v >> (n - 1)) & 1) v |= ~((1u << n) - 1);
  return static_cast<int32_t>(v);
}

uint32_t ReferenceReader::peek(int n) const {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<uint32_t>(bit(pos_ + i));
  return v;
}

void ReferenceReader::skip(int64_t n) {
  n = std::clamp<int64_t>(n, 0, std::max<int64_t>(left(), 0));
  pos_ += static_cast<size_t>(n);
}

}  // namespace zortest
