/*
 * Writes core frames bit by bit: header first, then optional extension headers, then zero padding
 * up to the frame size, and last the conversion to a stream layout. All positions count payload
 * bits, so the 14-bit layouts matter only when the target size is computed and when the bytes are
 * laid out. Content that does not fit throws std::invalid_argument.
 */
#include "support/core_frame_builder.h"

#include <stdexcept>

#include "common/zor_crc16.h"

namespace zortest {

// The fields take 104 bits, or 120 with the header CRC, so whatever follows starts on a byte
// boundary in both cases.
void writeCoreFrameHeader(BitWriter &w, const CoreFrameHeader &h) {
  w.put(h.sync, 32);
  w.put(h.frameType, 1);
  w.put(h.deficitSamples, 5);
  w.put(h.crcPresent, 1);
  w.put(h.nblks, 7);
  w.put(h.fsize, 14);
  w.put(h.amode, 6);
  w.put(h.sfreq, 4);
  w.put(h.rate, 5);
  w.put(h.downmix, 1);
  w.put(h.dynRange, 1);
  w.put(h.timeStamp, 1);
  w.put(h.aux, 1);
  w.put(h.hdcd, 1);
  w.put(h.extAudioId, 3);
  w.put(h.extAudio, 1);
  w.put(h.audioSync, 1);
  w.put(h.lff, 2);
  w.put(h.predictorHistory, 1);
  if (h.crcPresent) w.put(h.headerCrc, 16);
  w.put(h.filterSelect, 1);
  w.put(h.vernum, 4);
  w.put(h.copyHistory, 2);
  w.put(h.pcmResolution, 3);
  w.put(h.frontSumDiff, 1);
  w.put(h.surroundSumDiff, 1);
  w.put(h.dialNorm, 4);
}

size_t coreFramePayloadBits(uint32_t frameBytes, Layout layout) {
  // 1024 stream bytes are 512 words of 14 bits, 7168 payload bits instead of 8192.
  if (layout == Layout::kBE14 || layout == Layout::kLE14) return size_t{frameBytes} / 2 * 14;
  return size_t{frameBytes} * 8;
}

namespace {

// Size field of an extension that starts at the writer's (aligned) position
// and ends at frameBytes.
uint32_t sizeToFrameEnd(const BitWriter &w, uint32_t frameBytes, uint32_t limit) {
  const size_t at = w.bitCount() / 8;
  // The first test also protects the unsigned subtraction in the second from wrapping. The limit
  // is the largest size the caller's field can hold, such as 1024 for size - 1 in 10 bits.
  if (at >= frameBytes || frameBytes - at > limit)
    throw std::invalid_argument("extension does not fit before the frame end");
  return static_cast<uint32_t>(frameBytes - at);
}

}  // namespace

void appendXChHeader(BitWriter &w, const XChHeader &x, uint32_t frameBytes) {
  w.align(32);
  const uint32_t size = sizeToFrameEnd(w, frameBytes, 1024);
  w.put(0x5A5A5A5A, 32);
  w.put(size - 1, 10);
  w.put(x.reserved, 4);
  w.put(x.extraChannels - 1, 3);
}

void appendX96Header(BitWriter &w, const X96Header &x, uint32_t frameBytes) {
  w.align(32);
  const uint32_t size = sizeToFrameEnd(w, frameBytes, 4096);
  w.put(0x1D95F262, 32);
  w.put(size - 1, 12);
  w.put(x.revision, 4);
}

void appendXxchHeader(BitWriter &w, const XxchHeader &x) {
  w.align(32);
  const size_t start = w.bitCount();
  w.put(0x47004A03, 32);
  const size_t sizePos = w.bitCount();
  // Placeholder for the header size, patched once the length is known.
  w.put(0, 6);
  w.put(x.crcFlag, 1);
  w.put(x.maskBits - 1, 5);
  w.put(static_cast<uint32_t>(x.sets.size()) - 1, 2);
  for (const XxchChannelSet &s : x.sets) w.put(s.bytes - 1, 14);
  w.put(x.speakerMask, static_cast<int>(x.maskBits));
  w.align(8);
  // The added 2 counts the CRC that follows. With the default record, 76 bits align to 80, so the
  // size is 10 + 2 = 12 and the field holds 11.
  const uint32_t headerBytes = static_cast<uint32_t>((w.bitCount() - start) / 8) + 2;
  w.patch(sizePos, headerBytes - 1, 6);
  zorUInt16 crc = 0xFFFF;
  // Runs after the patch because the CRC covers the size field; it skips the 4 sync bytes.
  for (size_t b = start / 8 + 4; b < w.bitCount() / 8; ++b) zorDecoderCrc16Update(w.bytes()[b], &crc);
  w.put(crc, 16);
  for (const XxchChannelSet &s : x.sets) {
    const size_t setStart = w.bitCount();
    w.put(0, 7);
    w.put(s.channels - 1, 3);
    if (x.maskBits > 6) w.put(s.speakerMask, static_cast<int>(x.maskBits - 6));
    // The default set uses 7 + 3 + 10 = 20 of its 128 bits, and zeros fill the other 108.
    if (w.bitCount() - setStart > size_t{s.bytes} * 8)
      throw std::invalid_argument("channel set larger than its size");
    while (w.bitCount() - setStart < size_t{s.bytes} * 8) w.put(0, 1);
  }
}

void appendAlignedWord(BitWriter &w, uint32_t word) {
  w.align(32);
  w.put(word, 32);
}

void padCoreFrame(BitWriter &w, uint32_t frameBytes, Layout layout) {
  const size_t target = coreFramePayloadBits(frameBytes, layout);
  if (w.bitCount() > target) throw std::invalid_argument("core frame content exceeds its size");
  while (w.bitCount() + 32 <= target) w.put(0, 32);
  while (w.bitCount() < target) w.put(0, 1);
}

std::vector<uint8_t> finishCoreFrame(const BitWriter &w, Layout layout) {
  // For the 14-bit layouts, 20 written bits round up to 2 items, so 4 bytes remain.
  std::vector<uint8_t> out = layoutBytes(w.bytes(), layout);
  // The last stream byte may be partly filled: keep whole 14-bit items only.
  if (layout == Layout::kBE14 || layout == Layout::kLE14) out.resize((w.bitCount() + 13) / 14 * 2);
  return out;
}

std::vector<uint8_t> buildCoreFrame(const CoreFrameHeader &h, Layout layout) {
  BitWriter w;
  writeCoreFrameHeader(w, h);
  padCoreFrame(w, h.frameBytes(), layout);
  return finishCoreFrame(w, layout);
}

}  // namespace zortest
