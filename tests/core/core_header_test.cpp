/*
 * Tests the core frame header on three levels. Some tests write a bare header with a BitWriter and
 * read it back through readHeader, which also reports how many bits were used. Others build a
 * whole frame and check what the decoder derives from its header, such as the dialogue
 * normalisation code, the cleared predictor history or the LFE and extension answers. The last one
 * calls the interface with an instance that was not initialised and with null arguments, and
 * checks that the stream position does not move.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/zor_core_decoder.h"
#include "support/bit_writer.h"
#include "support/core_audio_builder.h"
#include "support/core_decode_driver.h"
#include "support/core_frame_builder.h"
#include "support/output_capture.h"

namespace {

using zortest::CoreFrameHeader;

struct HeaderRead {
  int result;
  zorCoreFrameHeader h;
  int bitsRead;
  std::string log;
};

// The segment is given the bit count and not the padded words, so subtracting bitsLeft yields the
// bits consumed. A 104-bit header plus the 16 guard bits makes 120; with 16 left, 104 were read. A
// reader that goes too far shows up as a larger number.
HeaderRead readHeader(const CoreFrameHeader &in) {
  zortest::BitWriter w;
  zortest::writeCoreFrameHeader(w, in);
  w.put(0xABCD, 16);  // what follows must stay unread
  const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
  zortest::SegmentBuffer buf(words, w.bitCount());
  zortest::OutputCapture log;
  // Zeroed first, so a header field the decoder does not write reads as 0 and not as leftover
  // memory.
  HeaderRead r{};
  r.result = decodeFrameHeader(&r.h, &buf.segment());
  r.bitsRead = static_cast<int>(w.bitCount()) - buf.segment().bitsLeft;
  r.log = log.text();
  return r;
}

TEST(CoreFrameHeader, EveryFieldAndTheEndPosition) {
  for (uint32_t crc : {0u, 1u}) {
    CoreFrameHeader in;
    in.frameType = 0;
    in.deficitSamples = 17;
    in.crcPresent = crc;
    in.nblks = 0x5A;
    in.fsize = 0x2ABC;
    in.amode = 9;
    in.sfreq = 12;
    in.rate = 31;
    // These five flags alternate between 1 and 0, so reading one position off changes the result.
    in.downmix = 1;
    in.dynRange = 0;
    in.timeStamp = 1;
    in.aux = 0;
    in.hdcd = 1;
    in.extAudioId = 6;
    in.extAudio = 1;
    in.audioSync = 1;
    in.lff = 2;
    in.predictorHistory = 0;
    in.headerCrc = 0xBEEF;
    in.filterSelect = 1;
    in.vernum = 6;
    in.copyHistory = 2;
    in.pcmResolution = 5;
    in.frontSumDiff = 1;
    in.surroundSumDiff = 0;
    in.dialNorm = 11;
    const HeaderRead r = readHeader(in);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.bitsRead, crc ? 120 : 104);  // 88 + optional 16-bit CRC + 16
    const zorCoreFrameHeader &h = r.h;
    EXPECT_EQ(h.frameType, 0);
    EXPECT_EQ(h.deficitSamples, 17);
    EXPECT_EQ(h.crcPresent, crc);
    EXPECT_EQ(h.NBLKS, 0x5A);
    EXPECT_EQ(h.FSIZE, 0x2ABC);
    EXPECT_EQ(h.AMODE, 9);
    EXPECT_EQ(h.SFREQ, 12);
    EXPECT_EQ(h.rateCode, 31);
    EXPECT_EQ(h.downmixPresent, 1);
    EXPECT_EQ(h.dynRangePresent, 0);
    EXPECT_EQ(h.timeStampPresent, 1);
    EXPECT_EQ(h.auxPresent, 0);
    EXPECT_EQ(h.masteringFlag, 1);
    EXPECT_EQ(h.extAudioId, 6);
    EXPECT_EQ(h.extAudioPresent, 1);
    EXPECT_EQ(h.audioSyncInserted, 1);
    EXPECT_EQ(h.lfeFlag, 2);
    EXPECT_EQ(h.predictorHistory, 0);
    // Without the CRC flag the value is not in the stream, although the input still names 0xBEEF,
    // and the field must stay 0.
    EXPECT_EQ(h.headerCrc, crc ? 0xBEEF : 0);
    EXPECT_EQ(h.filterSelect, 1);
    EXPECT_EQ(h.VERNUM, 6);
    EXPECT_EQ(h.copyHistory, 2);
    EXPECT_EQ(h.pcmResolution, 5);
    // Derived from the PCM resolution code: the odd codes used in these tests, 1 and 5, set it,
    // while 0 and 4 do not.
    EXPECT_EQ(h.esFlag, 1u);
    EXPECT_EQ(h.frontSumDiff, 1);
    EXPECT_EQ(h.surroundSumDiff, 0);
    EXPECT_EQ(h.dialNorm, 11);
  }
}

TEST(CoreFrameHeader, ChecksReadTheWholeHeader) {
  struct Case {
    const char *name;
    // Rows start from legal values (FSIZE 500, SFREQ 13, VERNUM 7, AMODE 2) and move one of them
    // over or onto a limit, so the message can be tied to one field. FSIZE 96 is the smallest size
    // taken.
    uint32_t fsize, sfreq, vernum, amode, pcmr;
    int result;
    const char *message;
    uint32_t esFlag;
  } cases[] = {
      {"FSIZE 95", 95, 13, 7, 2, 0, 0, "illegal FSIZE while decoding primary audio header", 0},
      {"FSIZE 96", 96, 13, 7, 2, 4, 1, nullptr, 0},
      {"SFREQ 5", 500, 5, 7, 2, 0, 0, "Unknown Sampling Rate 5", 0},
      {"VERNUM 8", 500, 13, 8, 2, 0, 0, "illegal VERNUM while decoding primary audio header", 0},
      {"AMODE 10", 500, 13, 7, 10, 0, 0, "unsupported AMODE 10", 0},
      {"AMODE 63", 500, 13, 7, 63, 1, 0, "unsupported AMODE 63", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CoreFrameHeader in;
    in.fsize = c.fsize;
    in.sfreq = c.sfreq;
    in.vernum = c.vernum;
    in.amode = c.amode;
    in.pcmResolution = c.pcmr;
    in.dialNorm = 9;
    const HeaderRead r = readHeader(in);
    EXPECT_EQ(r.result, c.result);
    // A refused field does not end the reading: the full 104 bits are consumed and dialNorm, which
    // comes after the bad field, is still filled in.
    EXPECT_EQ(r.bitsRead, 104);
    EXPECT_EQ(r.h.dialNorm, 9);
    EXPECT_EQ(r.h.esFlag, c.esFlag);
    if (c.message) {
      EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    }
  }
}

TEST(CoreFrameHeader, SampleRateCodes) {
  // The position is the SFREQ code, so 8 is 44100 and 13 is 48000. A 0 marks a code without a
  // rate, for which the conversion must fail.
  const zorUInt16 rates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
  zortest::CoreDecoderRecords rec;
  zortest::OutputCapture quiet;
  // Codes -1 and 16 lie just outside the table and must be refused like an unknown code.
  for (int code = -1; code < 17; ++code) {
    // Starts at 1, a value no code yields, so the 0 expected on failure has to be written by the
    // call.
    zorUInt16 rate = 1;
    const zorUInt16 expected = code >= 0 && code < 16 ? rates[code] : 0;
    EXPECT_EQ(zorDecoderCoreConvertSFREQ(&rec.core, static_cast<zorInt8>(code), &rate), expected ? 1 : 0) << code;
    EXPECT_EQ(rate, expected) << code;
  }
}

zortest::DecodedCoreFrame decode(zortest::CoreFrame &f, zortest::CoreDecoderRecords &rec) {
  const auto words = zortest::buildCoreAudioFrame(f);
  return zortest::decodeCoreFrame(rec, words);
}

TEST(CoreDecoderHeader, DialNormCodeByVersion) {
  struct Case {
    uint32_t vernum, dialNorm;
    // Version 7 uses the field as it is and version 6 adds 16, so 5 becomes 5 or 21. Versions 3
    // and 0 ignore the field and give 1.
    int code;
  } cases[] = {{7, 5, 5}, {6, 5, 21}, {3, 5, 1}, {0, 15, 1}, {6, 15, 31}};
  for (const Case &c : cases) {
    zortest::CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
    f.header.vernum = c.vernum;
    f.header.dialNorm = c.dialNorm;
    zortest::CoreDecoderRecords rec;
    const auto d = decode(f, rec);
    ASSERT_EQ(d.headerResult, 1);
    EXPECT_EQ(d.dialNormCode, c.code) << c.vernum;
  }
}

TEST(CoreDecoderHeader, PredictorHistoryFlagClearsTheHistory) {
  for (uint32_t keep : {0u, 1u}) {
    zortest::CoreDecoderRecords rec;
    // Filled with a value other than zero, so that both clearing and keeping can be seen.
    for (auto &ch : rec.adpcmHistory.history)
      for (auto &b : ch)
        for (auto &v : b) v = 77;
    zortest::CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
    f.header.predictorHistory = keep;
    zorUInt8 subFrames = 0, dial = 0;
    const auto words = zortest::buildCoreAudioFrame(f);
    zortest::SegmentBuffer buf(words);
    // Only the header is decoded. Decoding the subframes as well could change the history before
    // it is checked.
    ASSERT_EQ(zorDecoderCoreDecodeHeader(&rec.core, &buf.segment(), &subFrames, &dial), 1);
    EXPECT_EQ(subFrames, 1);
    EXPECT_EQ(rec.adpcmHistory.history[4][31][3], keep ? 77 : 0);
    EXPECT_EQ(rec.adpcmHistory.history[0][0][0], keep ? 77 : 0);
  }
}

TEST(CoreDecoderHeader, LfeAndExtensionQueries) {
  struct Case {
    uint32_t lff, extAudio, extId;
    int lfePresent;
  } cases[] = {{0, 0, 5, 0}, {1, 1, 2, 1}, {2, 1, 6, 1}, {3, 0, 0, 1}};
  for (const Case &c : cases) {
    zortest::CoreFrame f = zortest::makeCoreFrame(1, 1, 2);
    f.header.lff = c.lff;
    f.header.extAudio = c.extAudio;
    f.header.extAudioId = c.extId;
    // Codes are supplied for flags 1 and 2 only. Flag 3 still counts as LFE present, though its
    // frame is built without codes.
    if (c.lff == 1 || c.lff == 2) f.subFrames[0].lfeCodes.assign(2 * 2 * c.lff, 3);
    zortest::CoreDecoderRecords rec;
    const auto d = decode(f, rec);
    ASSERT_TRUE(d.allSubSubFramesOk());
    EXPECT_EQ(zorDecoderCoreIsLFEPresent(&rec.core), c.lfePresent);
    // Stays at 99 when the getter returns 0: the first case has ID 5 in its header, but without
    // the extension flag it must not be handed out.
    zorUInt8 id = 99;
    EXPECT_EQ(zorDecoderCoreGetExtAudioID(&rec.core, &id), static_cast<int>(c.extAudio));
    EXPECT_EQ(id, c.extAudio ? c.extId : 99);
  }
}

// Every operation refuses an instance that was never initialised, and null
// arguments, instead of carrying on.
TEST(CoreDecoderInterface, UninitialisedAndNullArguments) {
  zorDecoderCore core{};
  zortest::BitWriter w;
  w.put(0, 32);
  const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
  zortest::SegmentBuffer buf(words);
  zorBitstreamSegment *seg = &buf.segment();
  zorUInt8 u8 = 0;
  zorUInt32 u32 = 0;
  zorInt32 s32 = 0;
  zorUInt16 rate = 0;
  zorCoreLFEData *lfe = nullptr;
  zorCoreSubbandSamples *samples = nullptr;
  zortest::OutputCapture log;
  EXPECT_EQ(zorDecoderCoreDecodeHeader(&core, seg, &u8, &u8), 0);
  EXPECT_EQ(zorDecoderCoreDecodeSubFrame(&core, seg, &lfe, &u8), 0);
  EXPECT_EQ(zorDecoderCoreDecodeSubSubFrame(&core, seg, &samples, 0), 0);
  // For an uninitialised instance this call answers 1, unlike its neighbours, which answer 0.
  EXPECT_EQ(zorDecoderCoreProcessAudioSubband(&core, &core, 1), 1);
  EXPECT_EQ(zorDecoderCoreDecodeOptionalInformation(&core, seg), 0);
  EXPECT_EQ(zorDecoderCoreDecodeRev2AuxData(&core, seg, 1, 1, &u8, &u32), 0);
  EXPECT_EQ(zorDecoderCoreIsLFEPresent(&core), 0);
  EXPECT_EQ(zorDecoderCoreGetExtAudioID(&core, &u8), 0);
  EXPECT_EQ(zorDecoderCoreConvertSFREQ(&core, 13, &rate), 0);
  // Returns nothing, so the check is that it gets through without the LFE record it was never
  // given.
  zorDecoderCoreClearLFEData(&core);
  EXPECT_EQ(seg->bitsLeft, 32);  // nothing was read
  EXPECT_NE(log.text().find("Core not initialised"), std::string::npos);

  zortest::CoreDecoderRecords rec;
  // Emptied so that the assertion text looked for below can only come from the null calls.
  log.clear();
  // Each of these calls has one null argument and is otherwise valid, so the refusal belongs to
  // that argument. The stream position is compared once after the whole group.
  EXPECT_EQ(zorDecoderCoreDecodeHeader(nullptr, seg, &u8, &u8), 0);
  EXPECT_EQ(zorDecoderCoreDecodeHeader(&rec.core, nullptr, &u8, &u8), 0);
  EXPECT_EQ(zorDecoderCoreDecodeHeader(&rec.core, seg, nullptr, &u8), 0);
  EXPECT_EQ(zorDecoderCoreDecodeSubFrame(&rec.core, seg, nullptr, &u8), 0);
  EXPECT_EQ(zorDecoderCoreDecodeSubSubFrame(&rec.core, seg, nullptr, 0), 0);
  EXPECT_EQ(zorDecoderCoreProcessAudioSubband(&rec.core, nullptr, 1), 0);
  EXPECT_EQ(zorDecoderCoreGetBroadcastDynRange(nullptr, &s32, 0, 0), 0);
  EXPECT_EQ(zorDecoderGetESPrimaryScaleFromRev2AUX(nullptr, &u32), 0);
  EXPECT_EQ(zorDecoderCoreGetBroadcastDynRange(&rec.core, nullptr, 0, 0), 0);
  EXPECT_EQ(seg->bitsLeft, 32);
  EXPECT_NE(log.text().find("Assertion failed, reason"), std::string::npos);

  // Initialising with a missing record leaves the instance unusable.
  zorDecoderCoreInitialize(&core, &rec.primaryAudioHeader, nullptr, &rec.vqIndexes,
                           &rec.subbandSamples, &rec.adpcmHistory);
  // The other four records are valid ones from rec, so the null record is the only reason to
  // refuse. The flag was 0 from the start and has to remain so.
  EXPECT_EQ(core.initialised, 0u);
}

}  // namespace
