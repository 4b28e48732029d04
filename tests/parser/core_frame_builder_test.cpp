// The core frame builder writes every header field where a reader of the
// header syntax expects it: read back field by field with the reference
// reader, for records with and without the header CRC.
#include <gtest/gtest.h>

#include <vector>

#include "common/zor_crc16.h"
#include "support/bit_writer.h"
#include "support/core_frame_builder.h"

namespace zortest {
namespace {

// Field widths in stream order, the CRC only when present.
std::vector<uint32_t> readHeader(ReferenceReader &r, bool &crcPresent) {
  std::vector<uint32_t> v;
  for (int bits : {32, 1, 5, 1}) v.push_back(r.read(bits));
  // The fourth value, a single bit, decides whether 16 CRC bits follow further on. The widths add
  // up to 104 bits without the CRC and 120 with it.
  crcPresent = v.back() != 0;
  for (int bits : {7, 14, 6, 4, 5, 1, 1, 1, 1, 1, 3, 1, 1, 2, 1}) v.push_back(r.read(bits));
  if (crcPresent) v.push_back(r.read(16));
  for (int bits : {1, 4, 2, 3, 1, 1, 4}) v.push_back(r.read(bits));
  return v;
}

// Gives the values in the order in which readHeader reads them, so the two vectors compare
// directly. A field moved in one must move in the other.
std::vector<uint32_t> fieldsOf(const CoreFrameHeader &h) {
  std::vector<uint32_t> v = {h.sync,     h.frameType, h.deficitSamples, h.crcPresent, h.nblks,
                             h.fsize,    h.amode,     h.sfreq,          h.rate,       h.downmix,
                             h.dynRange, h.timeStamp, h.aux,            h.hdcd,       h.extAudioId,
                             h.extAudio, h.audioSync, h.lff,            h.predictorHistory};
  if (h.crcPresent) v.push_back(h.headerCrc);
  for (uint32_t f : {h.filterSelect, h.vernum, h.copyHistory, h.pcmResolution, h.frontSumDiff,
                     h.surroundSumDiff, h.dialNorm})
    v.push_back(f);
  return v;
}

// Neighbouring multi-bit fields get different values, so a swap or a wrong width shows in the
// read-back. Each value fits its width, such as 0x2AA in 14 bits.
CoreFrameHeader distinctive(bool crc) {
  CoreFrameHeader h;
  h.frameType = 0;
  h.deficitSamples = 17;
  h.crcPresent = crc ? 1 : 0;
  h.nblks = 0x55;
  h.fsize = 0x2AA;
  h.amode = 0x2B;
  h.sfreq = 0xA;
  h.rate = 0x13;
  h.downmix = 1;
  h.timeStamp = 1;
  h.hdcd = 1;
  h.extAudioId = 5;
  h.audioSync = 1;
  h.lff = 2;
  h.predictorHistory = 0;
  h.headerCrc = 0xBEEF;
  h.filterSelect = 1;
  h.vernum = 9;
  h.copyHistory = 2;
  h.pcmResolution = 5;
  h.surroundSumDiff = 1;
  h.dialNorm = 0xC;
  return h;
}

TEST(CoreFrameBuilder, HeaderFieldsReadBackInOrder) {
  for (bool crc : {false, true}) {
    const CoreFrameHeader h = distinctive(crc);
    BitWriter w;
    writeCoreFrameHeader(w, h);
    ReferenceReader r(w.bytes(), w.bitCount());
    bool crcPresent = false;
    EXPECT_EQ(readHeader(r, crcPresent), fieldsOf(h)) << "crc " << crc;
    EXPECT_EQ(r.left(), 0) << "the header ends after the dial-norm field";
  }
}

TEST(CoreFrameBuilder, FramesHaveTheirSizeInEveryLayout) {
  CoreFrameHeader h;
  // The size field holds the byte count less one, so 511 means 512 bytes. The 14-bit layouts are
  // held to the same 512.
  h.fsize = 511;
  for (Layout l : {Layout::kBE16, Layout::kLE16, Layout::kBE14, Layout::kLE14, Layout::kWords32})
    EXPECT_EQ(buildCoreFrame(h, l).size(), 512u) << static_cast<int>(l);
}

TEST(CoreFrameBuilder, ExtensionHeadersCloseWithTheirCrcOrSize) {
  CoreFrameHeader h;
  BitWriter w;
  writeCoreFrameHeader(w, h);
  appendXxchHeader(w, XxchHeader{});
  const std::vector<uint8_t> &b = w.bytes();
  // The scan steps by 32-bit words. Zero can stand for "not found" because the core header sits
  // there.
  size_t at = 0;
  for (size_t i = 0; i + 4 <= b.size(); i += 4)
    if (b[i] == 0x47 && b[i + 1] == 0x00 && b[i + 2] == 0x4A && b[i + 3] == 0x03) at = i;
  ASSERT_NE(at, 0u);
  // The top six bits after the sync hold the header length less one: a byte of 0x24 would give 9 +
  // 1 = 10 bytes.
  const uint32_t headerBytes = (b[at + 4] >> 2) + 1u;
  zorUInt16 crc = 0xFFFF;
  // Running the CRC over the header together with its stored CRC leaves zero. The sync word is not
  // covered.
  for (size_t i = at + 4; i < at + headerBytes; ++i) zorDecoderCrc16Update(b[i], &crc);
  EXPECT_EQ(crc, 0) << "the header's CRC closes it";

  appendXChHeader(w, XChHeader{}, h.frameBytes());
  // The division drops the odd bit: a start at byte 20 gives 209 bits, 209 / 8 = 26, and 26 - 6 =
  // 20.
  const size_t xch = w.bitCount() / 8 - 6;  // its 49 bits start on a 32-bit boundary
  ReferenceReader r(w.bytes(), w.bitCount());
  r.setPos(xch * 8);
  EXPECT_EQ(r.read(32), 0x5A5A5A5Au);
  EXPECT_EQ(r.read(10) + 1 + xch, h.frameBytes()) << "XCh ends at the frame end";
}

}  // namespace
}  // namespace zortest
