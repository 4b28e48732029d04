/*
 * Checks how the core decoder reads the data that follows the audio: optional information, the
 * auxiliary block with its embedded downmix codes, and the Rev2 block. Most tests describe a frame
 * in a CoreFrame, let the builder turn it into a stream and decode that with a CoreDecoderRecords,
 * then compare the auxiliary fields and the log. Two tests call a reader directly, one for the
 * code count rule and one with a block written bit by bit. Records passed to a second decode carry
 * their state into it.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/zor_crc16.h"
#include "common/zor_dmix_tables.h"
#include "core/zor_core_decoder.h"
#include "support/core_audio_builder.h"
#include "support/core_decode_driver.h"
#include "support/output_capture.h"

namespace {

using zortest::CoreFrame;

struct Decoded {
  zortest::DecodedCoreFrame d;
  std::string log;
};

// The capture has to be running before the decode starts, and its text is copied into the result
// because the capture ends with this function. The log starts out empty and is filled once
// decoding is done.
Decoded decode(CoreFrame &f, zortest::CoreDecoderRecords &rec) {
  zortest::OutputCapture capture;
  zorDebugEnableAllPriorities();
  Decoded r{zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f)), {}};
  r.log = capture.text();
  return r;
}

TEST(CoreOptionalInformation, TimeStampAuxBytesAndCrc) {
  CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
  f.header.timeStamp = 1;
  f.header.aux = 1;
  f.header.crcPresent = 1;
  f.header.dynRange = 1;
  f.optional.timeStamp = 0xDEADBEEF;
  f.optional.auxBytes = {1, 2, 3, 250};
  f.optional.optionalCrc = 0xCAFE;
  // The aux flag calls for a block in the stream; without one the header itself fails, as
  // MissingBlockFailsTheHeader shows.
  f.auxBlocks.push_back({});
  zortest::CoreDecoderRecords rec;
  const Decoded r = decode(f, rec);
  ASSERT_TRUE(r.d.allSubSubFramesOk());
  EXPECT_EQ(r.d.optionalResult, 1);
  EXPECT_EQ(r.d.aux.timeStamp, 0xDEADBEEFu);
  EXPECT_EQ(r.d.aux.AUXCT, 4);
  EXPECT_EQ(r.d.aux.auxBytes[3], 250);
  // Four bytes were sent, so the entry just past the count must be zero.
  EXPECT_EQ(r.d.aux.auxBytes[4], 0);
  EXPECT_EQ(r.d.aux.optionalCrc, 0xCAFE);

  // AUXCT 0 fails the optional information; reading goes on.
  f.optional.auxBytes.clear();
  // Only the byte list has changed, so the count of 0 is the one new cause of failure. The result
  // covers the optional information alone, unlike a missing block.
  const Decoded z = decode(f, rec);
  EXPECT_EQ(z.d.optionalResult, 0);
  EXPECT_NE(z.log.find("AUXCT out of range [1..64] 0"), std::string::npos);
  EXPECT_NE(z.log.find("Unable to decode optional information"), std::string::npos);
  EXPECT_EQ(z.d.aux.optionalCrc, 0xCAFE);
}

TEST(CoreAuxData, SearchAndEmbeddedDownmixCodes) {
  struct Case {
    const char *name;
    uint32_t amode, lff, type;
    // The count is output rows times source channels, with an LFE counted once whatever its flag
    // value. Type 3 has 3 rows, and 3/2 with LFE has 6 channels, giving 18; type 6 has 4 rows,
    // giving 24 even with flag 2.
    size_t codes;
  } cases[] = {{"type 3, 3/2 with LFE", 9, 1, 3, 18}, {"type 0, mono", 0, 0, 0, 1},
               {"type 6, 3/2 with LFE: 24 of 32 codes", 9, 2, 6, 24}, {"type 7: none", 9, 1, 7, 0},
               {"type 5, 2/2 no LFE", 8, 0, 5, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
    f.header.aux = 1;
    f.header.amode = c.amode;
    f.header.lff = c.lff;
    // One coded channel is enough, because the number of downmix codes follows AMODE and the LFE
    // flag and not the channels that carry audio.
    f.audio.primaryChannels = 1;
    // Two LFE codes go in for each step of the flag, so flag 2 needs four.
    if (c.lff) f.subFrames[0].lfeCodes.assign(2 * c.lff, 0);
    f.optional.auxBytes = {7};
    zortest::CoreAuxBlock decoy;  // an earlier block: the last one is used
    decoy.embeddedDownmixPresent = 1;
    decoy.downmixType = 0;
    decoy.downmixCodes = {1};
    zortest::CoreAuxBlock a;
    a.timeStampPresent = 1;
    // The decoys are given no such stamp, so finding this value shows that the last block was
    // read.
    a.timeStamp = 0xABCDEF1;
    a.embeddedDownmixPresent = 1;
    a.downmixType = c.type;
    // Each code differs, which exposes a shifted or repeated read. The largest, for i = 23, is 162
    // + 0x100 = 0x1A2, so the low part never runs into bit 8.
    for (size_t i = 0; i < c.codes; ++i) a.downmixCodes.push_back(static_cast<uint32_t>(0x100 | (i * 7 + 1)));
    f.auxBlocks = {decoy, decoy, a};
    zortest::CoreDecoderRecords rec;
    const Decoded r = decode(f, rec);
    ASSERT_TRUE(r.d.allSubSubFramesOk());
    EXPECT_EQ(r.d.aux.auxTimeStampPresent, 1u);
    EXPECT_EQ(r.d.aux.auxTimeStamp, 0xABCDEF1u);
    EXPECT_EQ(r.d.aux.embeddedDownmixPresent, 1u);
    EXPECT_EQ(r.d.aux.downmixType, c.type);
    EXPECT_EQ(r.d.aux.downmixCodeCount, c.codes);
    for (size_t i = 0; i < c.codes; ++i) EXPECT_EQ(r.d.aux.downmixCodes[i], 0x100 | (i * 7 + 1)) << i;
  }
}

TEST(CoreAuxData, MissingBlockFailsTheHeader) {
  CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
  f.header.aux = 1;
  f.optional.auxBytes = {1};
  zortest::CoreDecoderRecords rec;
  const Decoded r = decode(f, rec);
  // The search for the block is part of header decoding, so its failure fails the header and not
  // just the optional part.
  EXPECT_EQ(r.d.headerResult, 0);
  EXPECT_NE(r.log.find("Did not find optional information header\n"), std::string::npos);
  EXPECT_NE(r.log.find("unable to decode primary audio header"), std::string::npos);
}

// A frame whose size is not a whole number of words still has its block on
// a 32-bit boundary: the search steps back word by word from the partial
// last word.
TEST(CoreAuxData, FoundWhenTheFrameEndsInsideAWord) {
  // 200 bytes are exactly 50 words; the other sizes leave one, two or three bytes in the last
  // word.
  for (uint32_t bytes : {200u, 201u, 202u, 203u}) {
    SCOPED_TRACE(bytes);
    CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
    f.header.aux = 1;
    f.optional.auxBytes = {7};
    // The builder must keep the size given here. The header field holds the size minus one, so 200
    // bytes are written as 199.
    f.autoSize = false;
    f.header.fsize = bytes - 1;
    zortest::CoreAuxBlock a;
    a.embeddedDownmixPresent = 1;
    a.downmixType = 0;  // 1 row x 2 channels
    a.downmixCodes = {0x1F0, 0x00F};
    f.auxBlocks = {a};
    zortest::CoreDecoderRecords rec;
    zortest::OutputCapture capture;
    // The exact bit length is passed in: 203 bytes are 1624 bits, which is 50.75 words.
    const auto d = zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f), size_t{bytes} * 8);
    ASSERT_EQ(d.headerResult, 1) << capture.text();
    EXPECT_TRUE(d.allSubSubFramesOk());
    EXPECT_EQ(d.aux.embeddedDownmixPresent, 1u);
    EXPECT_EQ(d.aux.downmixCodeCount, 2);
    EXPECT_EQ(d.aux.downmixCodes[0], 0x1F0u);
    EXPECT_EQ(d.aux.downmixCodes[1], 0x00Fu);
  }
}

TEST(CoreAuxData, DownmixCodeCountRule) {
  // Shared by the cases, so the row count has to be written on each call, also when it is 0 as for
  // type 7.
  zorCoreAuxInfo aux{};
  struct Case {
    zorUInt8 type, amode, lfe;
    // The row count depends on the type alone and is set even if no codes follow: type 2 with
    // AMODE 12 gives 2 rows and 0 codes. Type 1 with AMODE 2 and LFE gives 2 x 3 = 6.
    int count, rows;
  } cases[] = {{3, 9, 1, 18, 3}, {7, 9, 1, 0, 0}, {0, 0, 0, 1, 1}, {1, 2, 2, 6, 2}, {6, 7, 0, 16, 4}, {2, 12, 0, 0, 2}};
  for (const Case &c : cases) {
    EXPECT_EQ(DeriveNumDwnMixCodeCoeffs(c.type, c.amode, c.lfe, &aux), c.count) << int(c.type) << " " << int(c.amode);
    EXPECT_EQ(aux.downmixRows, c.rows);
  }
}

TEST(CoreRev2AuxData, FieldsCrcAndBudget) {
  struct Case {
    const char *name;
    zortest::CoreRev2Aux rev2;
    uint32_t esPresent, esScale;
    bool drc;
    uint32_t dialNormPresent;
  };
  // The base block has each field present, and the variants copy it with one change, so a
  // differing answer can be traced to that change.
  zortest::CoreRev2Aux full;
  full.present = true;
  full.esScalePresent = 1;
  // This code indexes the gain table directly, without the offset of one that the embedded downmix
  // codes have. Entry 240 is 32768, unity gain.
  full.esScaleCode = 240;
  full.broadcastMetadataPresent = 1;
  full.broadcastDrcPresent = 1;
  full.dialNormPresent = 1;
  full.drcVersion = 2;
  // The getter's last two arguments pick the entry in the same order as these indexes. Code 32
  // comes back as 1541, while 255 and 128 come back negative, so the byte acts as a signed value.
  full.drcCodes[0][0] = 32;
  full.drcCodes[0][1] = 255;
  full.drcCodes[1][0] = 0;
  full.drcCodes[1][1] = 128;
  full.dialNorm = 19;
  zortest::CoreRev2Aux badCrc = full;
  // A failed CRC discards the block as a whole, whereas a low ES code or DRC version 0 costs only
  // its own field.
  badCrc.corruptCrc = true;
  zortest::CoreRev2Aux lowEs = full;
  lowEs.esScaleCode = 39;
  zortest::CoreRev2Aux lowestEs = full;
  lowestEs.esScaleCode = 40;  // the smallest code taken
  zortest::CoreRev2Aux version0 = full;
  version0.drcVersion = 0;
  zortest::CoreRev2Aux dialOnly;
  dialOnly.present = true;
  dialOnly.broadcastMetadataPresent = 1;
  dialOnly.dialNormPresent = 1;
  dialOnly.dialNorm = 7;
  Case cases[] = {
      {"everything", full, 1, 32768, true, 1},
      {"bad CRC", badCrc, 0, 0, false, 0},
      {"ES code 39", lowEs, 0, 0, true, 1},
      {"ES code 40", lowestEs, 1, static_cast<uint32_t>(dmixCoeffTable[40]), true, 1},
      {"DRC version 0", version0, 1, 32768, false, 1},
      {"dial-norm only", dialOnly, 0, 0, false, 1},
      {"absent", zortest::CoreRev2Aux{}, 0, 0, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CoreFrame f = zortest::makeCoreFrame(2, 2, 2);
    f.rev2 = c.rev2;
    zortest::CoreDecoderRecords rec;
    const Decoded r = decode(f, rec);
    ASSERT_TRUE(r.d.allSubSubFramesOk());
    zorUInt32 es = 0;
    EXPECT_EQ(zorDecoderGetESPrimaryScaleFromRev2AUX(&rec.core, &es), static_cast<int>(c.esPresent));
    if (c.esPresent) {
      EXPECT_EQ(es, c.esScale);
      EXPECT_EQ(es, static_cast<zorUInt32>(dmixCoeffTable[c.rev2.esScaleCode]));
    }
    zorInt32 g = 0;
    EXPECT_EQ(zorDecoderCoreGetBroadcastDynRange(&rec.core, &g, 0, 0), c.drc ? 1 : 0);
    if (c.drc) {
      EXPECT_EQ(g, 1541);
      zorDecoderCoreGetBroadcastDynRange(&rec.core, &g, 0, 1);
      EXPECT_EQ(g, -35);
      zorDecoderCoreGetBroadcastDynRange(&rec.core, &g, 1, 0);
      EXPECT_EQ(g, 0);
      zorDecoderCoreGetBroadcastDynRange(&rec.core, &g, 1, 1);
      EXPECT_EQ(g, -6165);
      // Index 4 is refused even though this block does hold gains.
      EXPECT_EQ(zorDecoderCoreGetBroadcastDynRange(&rec.core, &g, 4, 0), 0);
    }
    EXPECT_EQ(r.d.rev2DialNormPresent, c.dialNormPresent);
    if (c.dialNormPresent) {
      EXPECT_EQ(r.d.rev2DialNorm, c.rev2.dialNorm);
    }
    if (c.rev2.corruptCrc) {
      EXPECT_NE(r.log.find("Rev2Aux CRC failed\n"), std::string::npos);
    }
  }
}

// The Rev2 reader stops at the block's budget: a block whose size field
// leaves no room for the dial-norm step does not read it.
TEST(CoreRev2AuxData, FieldsBeyondTheBudgetAreNotRead) {
  zortest::BitWriter w;
  w.put(0, 32);
  w.put(0x7004C070, 32);
  zortest::BitWriter block;
  // Three bytes are 24 bits; less the 7-bit size field and the 16-bit CRC, one bit is left, and
  // the ES flag uses it up.
  block.put(2, 7);  // size 3 bytes: budget 1 bit
  block.put(0, 1);  // ES scale absent
  block.put(1, 1);  // broadcast metadata: beyond the budget
  block.put(0, 7);
  // One byte is covered, which the size field and the ES flag fill exactly.
  const uint16_t crc = zor::crc16::updateBytes(0xFFFF, block.bytes().data(), 1);
  block.put(crc, 16);
  w.putBytes(block.bytes());
  w.align(32);
  const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
  zortest::SegmentBuffer buf(words, w.bitCount());
  zorCoreAuxInfo aux{};
  // Non-zero beforehand, as is present, so the zeros expected below must have been written by the
  // reader.
  aux.broadcastMetadataPresent = 1;
  zorUInt8 dial = 0;
  zorUInt32 present = 5;
  EXPECT_EQ(unpackRev2AuxData(&aux, &buf.segment(), 1, 1, &dial, &present), 1);
  EXPECT_EQ(aux.rev2Size, 3);
  EXPECT_EQ(aux.broadcastMetadataPresent, 0u);
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(buf.segment().bitsLeft, static_cast<zorInt32>(w.bitCount()));  // searched on a clone
}

}  // namespace
