/*
 * Checks the LBR bit stream reader and writer, the chunk headers, the frame reader and the frame
 * size queries against bytes from the test writer or spelled out by hand. The tests build up in
 * layers: raw bits first, then one chunk header, then whole frames whose sub-chunks are compared
 * by id, length and payload address. Recorded payloads point into the input bytes, so each test
 * keeps its vector alive and unresized while the stream or frame is in use. Expected error codes
 * are literal numbers, so a changed code shows up here.
 */
#include "lbr/lbr_bitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/lbr_writer.h"

namespace {

using zortest::lbr::ChunkRecord;
using zortest::lbr::FrameRecord;
using zortest::lbr::HeaderForm;

// The stream refers to the vector's storage, so the vector must outlive it and must not grow. A
// readable count of 0 stands for the whole vector, which means an empty limit cannot be requested
// through this helper.
LBR_BitStream openOn(std::vector<uint8_t> &bytes, size_t readable = 0) {
  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(bytes.size()),
                    static_cast<zorUInt32>(readable ? readable : bytes.size()));
  return s;
}

TEST(LbrBitStream, LeastSignificantBitFirst) {
  // 0xB4 is 10110 100 in binary: the low three bits give 4 and the upper five give 22. The stream
  // is then on a byte boundary for 0x34, 0x12.
  std::vector<uint8_t> b = {0xB4, 0x34, 0x12};
  LBR_BitStream s = openOn(b);
  EXPECT_EQ(lbr_GetBitStreamValue(&s, 3), 4u);
  EXPECT_EQ(lbr_GetBitStreamValue(&s, 5), 22u);
  EXPECT_EQ(lbr_GetBitStreamValue(&s, 16), 0x1234u);  // aligned: little-endian
  EXPECT_EQ(s.bitsLeft, 0);
  EXPECT_EQ(lbr_GetBitStreamValue(&s, 0), 0u);
}

TEST(LbrBitStream, ReadsWhatTheWriterPut) {
  std::mt19937 rng(5);
  std::vector<std::pair<uint32_t, int>> fields;
  zortest::lbr::LsbWriter w;
  for (int i = 0; i < 2000; ++i) {
    const int n = static_cast<int>(rng() % 17);
    // Widths run from 0 to 16. The mask keeps the value inside its field, and for width 0 it is 0,
    // so a zero-width field has to read back as 0.
    const uint32_t v = rng() & ((1u << n) - 1u);
    fields.push_back({v, n});
    w.put(v, n);
  }
  std::vector<uint8_t> bytes = w.bytes();
  LBR_BitStream s = openOn(bytes);
  for (size_t i = 0; i < fields.size(); ++i) {
    // Some of the one-bit fields go through the single-bit reader, to show that both readers can
    // be mixed on one stream without losing the position.
    const uint32_t got = (i % 5 == 0 && fields[i].second == 1) ? lbr_GetBitStreamBit(&s)
                                                                : lbr_GetBitStreamValue(&s, fields[i].second);
    ASSERT_EQ(got, fields[i].first) << i;
  }
  // What remains is the padding that fills up the last byte.
  EXPECT_EQ(s.bitsLeft, static_cast<zorInt32>(bytes.size() * 8 - w.bitCount()));

  // The library's own writer lays the same fields down byte for byte.
  std::vector<uint8_t> out(bytes.size() + 4, 0xEE);
  LBR_BitStream o;
  lbr_OpenBitStream(&o, out.data(), static_cast<zorUInt32>(bytes.size()), static_cast<zorUInt32>(bytes.size()));
  for (const auto &f : fields) lbr_PutBitStreamValue(&o, f.first, f.second);
  lbr_FlushBitStream(&o);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(bytes.size())), bytes);
  EXPECT_EQ(out[bytes.size()], 0xEE);  // nothing past the stream
}

TEST(LbrBitStream, NothingReadPastTheLimit) {
  // Readable bytes 2 of a larger array whose rest is not zero: reads past
  // the limit see zeros and the byte count still moves.
  std::vector<uint8_t> b = {0xFF, 0x01, 0xAB, 0xCD};
  LBR_BitStream s;
  // The limit is two bytes although the array has four. The second 16-bit read takes bitsLeft from
  // 0 to -16 and the position from 2 to 4, yet must not return 0xAB or 0xCD.
  lbr_OpenBitStream(&s, b.data(), 2, 2);
  EXPECT_EQ(lbr_GetBitStreamValue(&s, 16), 0x01FFu);
  EXPECT_EQ(lbr_GetBitStreamValue(&s, 16), 0u);
  EXPECT_EQ(s.bytePosition, 4u);
  EXPECT_EQ(s.bitsLeft, -16);
}

TEST(LbrBitStream, EmptyMakesSafeReadsDefault) {
  LBRDEC_Decoder *d = new LBRDEC_Decoder();
  std::vector<uint8_t> b = {0x0F, 0xFF, 0xFF, 0xFF};
  LBR_BitStream s = openOn(b);
  (void)lbr_GetBitStreamValue(&s, 3);
  // Called in the middle of a byte with set bits still ahead. The position moves to the end and no
  // bits remain, so the safe read below must return its default 9, not data that would also be in
  // range.
  lbr_EmptyBitStream(&s);
  EXPECT_EQ(s.bitsLeft, 0);
  EXPECT_EQ(s.bytePosition, 4u);
  EXPECT_EQ(lbrdec_GetBitStreamValueSafe(&s, 4, d, 0, 15, 9), 9);
  delete d;
}

// Each case reads four bits with range 0 to max and default 3. A value outside the range is
// replaced by the default in both modes; strictValues only decides whether valueError is set as
// well.
TEST(LbrBitStream, SafeRead) {
  struct Case {
    uint8_t byte;
    zorUInt16 max;
    zorUInt8 strict;
    zorUInt16 expected;
    zorUInt8 error;
  };
  const Case cases[] = {
      {0x0F, 14, 0, 3, 0},  // 15 out of range: default, no mark
      {0x0F, 14, 1, 3, 1},  // strict: marked
      {0x0E, 14, 1, 14, 0},
      {0x0F, 15, 1, 15, 0},
  };
  for (const Case &c : cases) {
    LBRDEC_Decoder *d = new LBRDEC_Decoder();
    d->strictValues = c.strict;
    std::vector<uint8_t> b = {c.byte};
    LBR_BitStream s = openOn(b);
    EXPECT_EQ(lbrdec_GetBitStreamValueSafe(&s, 4, d, 0, c.max, 3), c.expected);
    EXPECT_EQ(d->valueError, c.error);
    EXPECT_EQ(s.bitsLeft, 4);  // read even when out of range
    delete d;
  }
  // With no bits left nothing is read.
  LBRDEC_Decoder *d = new LBRDEC_Decoder();
  std::vector<uint8_t> b = {0x0F};
  LBR_BitStream s = openOn(b);
  // The count is cleared by hand while the position still points at an unread byte, which shows
  // that bitsLeft decides whether the safe read goes ahead.
  s.bitsLeft = 0;
  EXPECT_EQ(lbrdec_GetBitStreamValueSafe(&s, 4, d, 0, 15, 7), 7);
  EXPECT_EQ(s.bytePosition, 0u);
  delete d;
}

// The short form is an id byte and a length byte. The long form sets the top bit of the id and
// stores the length in two bytes, high byte first: id 0x10 with length 300 becomes 0x90, 0x01,
// 0x2C. Id 0 is a single byte with no length and no payload.
TEST(LbrChunk, HeaderFormsRoundTrip) {
  struct Case {
    uint8_t id;
    size_t length;
    HeaderForm form;
    std::vector<uint8_t> header;
  };
  const Case cases[] = {
      {0x30, 5, HeaderForm::kShort, {0x30, 0x05}},
      {0x30, 255, HeaderForm::kAuto, {0x30, 0xFF}},
      {0x10, 300, HeaderForm::kAuto, {0x90, 0x01, 0x2C}},
      {0x7F, 65535, HeaderForm::kAuto, {0xFF, 0xFF, 0xFF}},
      {0x0A, 7, HeaderForm::kLong, {0x8A, 0x00, 0x07}},
      {0x00, 0, HeaderForm::kAuto, {0x00}},
  };
  for (const Case &c : cases) {
    ChunkRecord r;
    r.id = c.id;
    r.payload.assign(c.id ? c.length : 0, 0x5A);
    r.form = c.form;
    std::vector<uint8_t> bytes = zortest::lbr::chunkBytes(r);
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.header.size())), c.header);
    LBR_BitStream s = openOn(bytes);
    LBR_Chunk chunk;
    lbr_ReadChunkHeader(&s, &chunk);
    EXPECT_EQ(chunk.id, c.id);
    EXPECT_EQ(chunk.headerLength, c.header.size());
    EXPECT_EQ(chunk.length, c.id ? c.length : 0);
    if (c.id == 0) EXPECT_EQ(chunk.payload, nullptr);
    else EXPECT_EQ(chunk.payload, bytes.data() + c.header.size());

    // The library's writer picks the form by length alone (id 0 included).
    if (c.form != HeaderForm::kLong && c.id != 0) {
      std::vector<uint8_t> out(4, 0);
      LBR_BitStream o;
      lbr_OpenBitStream(&o, out.data(), 4, 4);
      LBR_Chunk w{c.id, 0, static_cast<zorUInt16>(c.length), nullptr};
      lbr_WriteChunkHeader(&o, &w);
      EXPECT_EQ(w.headerLength, c.header.size());
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + w.headerLength), c.header);
      EXPECT_EQ(w.payload, out.data() + w.headerLength);
    }
  }
  std::vector<uint8_t> out(4, 9);
  LBR_BitStream o;
  lbr_OpenBitStream(&o, out.data(), 4, 4);
  // For id 0 the library's writer still emits a length byte, giving a two-byte header, whereas the
  // reader above takes id 0 as one byte.
  LBR_Chunk zero{0, 0, 3, nullptr};
  lbr_WriteChunkHeader(&o, &zero);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(zero.headerLength, 2);
}

// The bytes step by 37 and wrap at 256, so neighbours differ and a shifted payload or a wrong sum
// is likely to show. Seed 0x30 gives 48, 85, 122 and so on.
std::vector<uint8_t> payload(size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + 37 * i);
  return p;
}

struct FrameCase {
  const char *name;
  FrameRecord record;
  zorInt32 result;
  size_t recorded;  // sub-chunks recorded (the first ones written, fillers left out)
};

std::vector<FrameCase> frameCases() {
  std::vector<FrameCase> cases;
  auto chunk = [](uint8_t id, size_t n, HeaderForm form = HeaderForm::kAuto) {
    ChunkRecord c;
    c.id = id;
    c.payload = payload(n, id);
    c.form = form;
    return c;
  };
  // A default record has id 0. Such fillers take up space in the frame but are not recorded as
  // sub-chunks.
  ChunkRecord filler;
  {
    FrameRecord f;
    f.chunks = {chunk(1, 3), chunk(0x30, 40), chunk(0x40, 300), chunk(0x10, 0)};
    cases.push_back({"checksummed, short frame header", f, 0, 4});
  }
  {
    FrameRecord f;
    f.form = HeaderForm::kLong;
    f.chunks = {chunk(0x50, 2, HeaderForm::kLong), filler, filler, chunk(0x60, 9), filler};
    cases.push_back({"long frame header, fillers", f, 0, 2});
  }
  {
    FrameRecord f;
    f.wrongChecksum = true;
    f.chunks = {chunk(0x30, 4), chunk(0x0A, 6)};
    cases.push_back({"wrong checksum", f, -10, 2});
  }
  {
    FrameRecord f;
    f.id = 6;
    f.wrongChecksum = true;  // no stored checksum: never -10
    f.chunks = {chunk(0x30, 4), chunk(0x0A, 6)};
    cases.push_back({"id 6", f, 0, 2});
  }
  {
    FrameRecord f;
    // The ids stay within 0x30 to 0x6F, so none is a filler and none has the long-form bit set.
    // Recording stops at 88 sub-chunks, and the two left over do not make the read fail.
    for (int i = 0; i < 90; ++i) f.chunks.push_back(chunk(static_cast<uint8_t>(0x30 + i % 64), 1));
    cases.push_back({"90 sub-chunks", f, 0, 88});
  }
  {
    FrameRecord f;
    ChunkRecord over = chunk(0x40, 4);
    // With 2 header, 2 checksum and 5 bytes for the first sub-chunk, then 2 header bytes, the
    // claimed 50 bytes end at byte 61. That is past the frame payload but inside the padded input,
    // so the length is expected as declared.
    over.declaredLength = 50;  // runs past the frame payload
    f.chunks = {chunk(0x30, 3), over};
    f.padTo = 80;
    cases.push_back({"sub-chunk past the frame payload", f, 0, 2});
  }
  {
    FrameRecord f;
    f.id = 5;
    f.chunks = {chunk(0x30, 3)};
    cases.push_back({"not a frame chunk", f, -8, 0});
  }
  return cases;
}

TEST(LbrFrame, WriterFramesReadBack) {
  for (FrameCase &c : frameCases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = zortest::lbr::buildFrame(c.record);
    LBR_BitStream s = openOn(bytes);
    LBR_Frame *frame = new LBR_Frame();
    EXPECT_EQ(lbr_ReadFrame(&s, frame), c.result);
    // A refused chunk leaves no id or checksum to compare, but its sub-chunk count must still be
    // 0.
    if (c.result != -8) {
      EXPECT_EQ(frame->frame.id, c.record.id);
      EXPECT_EQ(frame->checksum, zortest::lbr::frameChecksum(bytes));
    }
    ASSERT_EQ(frame->subChunkCount, c.recorded);
    // Walk the written chunks in order, fillers left out.
    size_t at = ((bytes[0] & 0x80) ? 3 : 2) + (c.record.id == 4 ? 2 : 0);
    size_t k = 0;
    for (const ChunkRecord &w : c.record.chunks) {
      const std::vector<uint8_t> cb = zortest::lbr::chunkBytes(w);
      // Fillers, and sub-chunks beyond the recorded ones, are not compared but still advance the
      // offset below.
      if (w.id != 0 && k < frame->subChunkCount) {
        const LBR_Chunk &r = frame->subChunks[k++];
        EXPECT_EQ(r.id, w.id);
        EXPECT_EQ(r.length, w.declaredLength >= 0 ? static_cast<size_t>(w.declaredLength) : w.payload.size());
        // The difference in sizes is the sub-chunk's header length, so the payload address is
        // checked for both header forms.
        EXPECT_EQ(r.payload, bytes.data() + at + (cb.size() - w.payload.size()));
      }
      at += cb.size();
    }
    delete frame;
  }
}

TEST(LbrFrame, ChecksumOfIdSixIsHeaderAndPayloadAfterTwoBytes) {
  std::vector<uint8_t> bytes = {0x06, 0x05, 0x30, 0x01, 0x77, 0x00, 0x00};
  LBR_BitStream s = openOn(bytes);
  LBR_Frame *frame = new LBR_Frame();
  EXPECT_EQ(lbr_ReadFrame(&s, frame), 0);
  // The first two payload bytes, 0x30 and 0x01, are left out of the sum: 6 + 5 + 119 = 130. They
  // are still parsed, as the header of the one sub-chunk; the two zeros after it are fillers.
  EXPECT_EQ(frame->checksum, 0x06 + 0x05 + 0x77);
  EXPECT_EQ(frame->subChunkCount, 1);
  delete frame;
}

TEST(LbrFrame, StopsAtTheBytesGiven) {
  // The frame chunk claims 600 bytes; only 20 are given, the rest of the
  // array is not zero. Nothing past byte 20 is summed or recorded.
  FrameRecord f;
  ChunkRecord c;
  c.id = 0x30;
  c.payload = payload(30, 1);
  f.chunks = {c};
  f.declaredLength = 600;
  std::vector<uint8_t> bytes = zortest::lbr::buildFrame(f);
  bytes.resize(700, 0xFF);
  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.data(), 20, 20);
  LBR_Frame *frame = new LBR_Frame();
  (void)lbr_ReadFrame(&s, frame);
  std::vector<uint8_t> given(bytes.begin(), bytes.begin() + 20);
  EXPECT_EQ(frame->checksum, zortest::lbr::frameChecksum(given));
  ASSERT_EQ(frame->subChunkCount, 1);
  // The recorded length is cut at the input's end. A claim of 600 needs the three-byte header, so
  // with 2 checksum and 2 sub-chunk header bytes the payload starts at 7 and keeps 13 of its 30
  // bytes.
  EXPECT_EQ(frame->subChunks[0].payload + frame->subChunks[0].length, bytes.data() + 20);
  delete frame;
}

// The size is header plus payload, rounded up to an even number: 2 + 5 = 7 gives 8, 3 + 256 = 259
// gives 260, and 2 + 4 stays 6. An input size of 0 does not limit the header read, while 1 or 2
// must be enough for the header form. On -5 the size becomes 0.
TEST(LbrFrame, ActualFrameSize) {
  struct Case {
    std::vector<uint8_t> bytes;
    zorUInt32 sizeIn;
    zorInt16 result;
    zorUInt32 size;
  };
  const Case cases[] = {
      {{0x04, 0x05}, 0, 0, 8},
      {{0x86, 0x01, 0x00}, 0, 0, 260},
      {{0x06, 0x04}, 0, 0, 6},
      {{0x05, 0x04}, 0, -5, 0},
      {{0x00, 0x04}, 0, -5, 0},
      {{0x84, 0x01, 0x00}, 2, -5, 0},  // long header does not fit the buffer
      {{0x04, 0x05}, 1, -5, 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> b = c.bytes;
    LBR_Buffer buffer{c.sizeIn, b.data()};
    EXPECT_EQ(lbr_ReadActualFrameSize(&buffer), c.result);
    EXPECT_EQ(buffer.size, c.size);
    // The frame reader refuses the same first bytes.
    if (c.result == -5 && (c.bytes[0] & 0x7F) != 4) {
      LBR_BitStream s = openOn(b);
      LBR_Frame *frame = new LBR_Frame();
      EXPECT_EQ(lbr_ReadFrame(&s, frame), -8);
      delete frame;
    }
  }
  LBR_Buffer none{0, nullptr};
  EXPECT_EQ(lbr_ReadActualFrameSize(&none), -6);

  LBRDEC_Decoder *d = new LBRDEC_Decoder();
  // The limit applies to the rounded size: the frame takes 259 bytes but counts as 260, so 259
  // refuses it and 260 accepts it.
  d->maxFrameBytes = 259;
  std::vector<uint8_t> b = {0x86, 0x01, 0x00};
  LBR_Buffer buffer{3, b.data()};
  EXPECT_EQ(LBRDEC_ReadActualFrameSize(d, &buffer), -5);
  d->maxFrameBytes = 260;
  // Restored because the call overwrites size with its result.
  buffer.size = 3;
  EXPECT_EQ(LBRDEC_ReadActualFrameSize(d, &buffer), 0);
  EXPECT_EQ(buffer.size, 260u);
  EXPECT_EQ(LBRDEC_ReadActualFrameSize(nullptr, &buffer), -12);
  delete d;
}

TEST(LbrFrame, NominalSizeAndVersions) {
  EXPECT_EQ(LBR_GetFrameSize(48000, 64000), 682);
  EXPECT_EQ(LBR_GetFrameSize(44100, 64000), 742);   // 5944.67 bits
  // 2048 * 32000 / 24000 is 2730.67 bits or 341.33 bytes, and 340 is expected: the nominal size is
  // rounded down to an even number of bytes, unlike the actual frame size, which is rounded up.
  EXPECT_EQ(LBR_GetFrameSize(24000, 32000), 340);   // 2048 samples
  EXPECT_EQ(LBR_GetFrameSize(96000, 128000), 1364);  // 8192 samples: 10922.67 bits
  EXPECT_EQ(LBR_GetFrameSize(8000, 8000), 128);
  // 770 is 3 * 256 + 2, the same 3.02 that opens the version string below, so the two have to
  // change together.
  EXPECT_EQ(LBR_GetLibraryVersion(), 770u);
  EXPECT_EQ(LBR_GetBitStreamVersion(), 2049u);
  EXPECT_STREQ(zor_lbr_lib_version_string, "3.02.00.00");
  EXPECT_STREQ(zor_lbrdec_lib_version_string, "3.01.02.07");
}

}  // namespace
