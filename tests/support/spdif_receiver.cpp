/*
 * Turns word pairs back into bytes, left word first and high byte first, and splits them into
 * payload and the fill behind it.
 */
#include "support/spdif_receiver.h"

#include <algorithm>

namespace zortest {

namespace {

void put16(std::vector<uint8_t> &b, int32_t w) {
  b.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(w & 0xFF));
}

}  // namespace

SpdifBurst receiveSpdifBurst(const SpdifPair *p, size_t pairs) {
  SpdifBurst b;
  std::vector<uint8_t> bytes;
  size_t from = 0;
  // The casts drop a sign extension, as these words may arrive negative.
  if (pairs >= 2 && static_cast<uint16_t>(p[0].first) == 0xF872 && static_cast<uint16_t>(p[0].second) == 0x4E1F) {
    b.preamble = true;
    b.pc = static_cast<uint16_t>(p[1].first);
    b.pd = static_cast<uint16_t>(p[1].second);
    from = 2;
  }
  for (size_t i = from; i < pairs; ++i) {
    put16(bytes, p[i].first);
    put16(bytes, p[i].second);
  }
  // A pd of 4096 gives 512 bytes, and never more than the pairs hold.
  const size_t n = b.preamble ? std::min<size_t>(b.pd / 8u, bytes.size()) : bytes.size();
  b.payload.assign(bytes.begin(), bytes.begin() + static_cast<long>(n));
  for (size_t i = n; i < bytes.size(); ++i) b.zerosAfter = b.zerosAfter && bytes[i] == 0;
  return b;
}

}  // namespace zortest
