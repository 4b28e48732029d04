/*
 * Builds short core frames with chosen field values, decodes them and compares the side
 * information, scale factors, ADPCM history and LFE samples with worked-out numbers. Many tests go
 * through the decode helper, which gives each frame new decoder records and can return the text
 * logged on the way; tests that need records filled beforehand, or inspected afterwards, create
 * their own. A few call single readers or clearing functions directly. The closing test converts
 * one frame from several byte layouts and requires the same rebuilt samples.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/zor_core_decoder.h"
#include "core/zor_core_tables.h"
#include "support/bit_writer.h"
#include "support/core_audio_builder.h"
#include "support/core_decode_driver.h"
#include "support/output_capture.h"

namespace {

using zortest::CoreFrame;

zortest::DecodedCoreFrame decode(CoreFrame &f, std::string *log = nullptr) {
  // The records live for this call, so no history from an earlier frame reaches the result. The
  // capture has to exist before decoding starts, or the messages would be missed.
  zortest::CoreDecoderRecords rec;
  zortest::OutputCapture capture;
  const auto d = zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f));
  if (log) *log = capture.text();
  return d;
}

TEST(CorePrimaryAudioHeader, OutOfRangeCountsAreLimited) {
  // 16 sub-frames are written and 4 are kept; 8 channels become 5. The frame still has to decode
  // after both limits.
  CoreFrame f = zortest::makeCoreFrame(5, 16, 1);
  f.audio.primaryChannels = 8;  // raw 7
  std::string log;
  const auto d = decode(f, &log);
  ASSERT_EQ(d.headerResult, 1);
  EXPECT_EQ(d.subFrameCount, 4);
  EXPECT_EQ(d.primaryAudioHeader.numSubFrames, 4);
  EXPECT_EQ(d.primaryAudioHeader.primaryChannels, 5);
  EXPECT_NE(log.find("Illegal value for Audio Coding Header number of sub-frames"), std::string::npos);
  EXPECT_NE(log.find("Illegal value for Audio Coding Header primary channel"), std::string::npos);
  for (const auto &s : d.subFrames)
    for (const auto &k : s.subSubFrames) EXPECT_EQ(k.decodeResult, 1);
}

// Code book selects 7 read nothing for that channel's field.
TEST(CoreSideInfo, UnknownSelectsReadNothing) {
  struct Case {
    uint32_t bhuff, shuff, joinShuff;
    const char *message;
  } cases[] = {{7, 5, 5, "Unknown BHUFF 7"}, {5, 7, 5, "Unknown SHUFF 7"}, {5, 5, 7, "Unknown JOIN_SHUFF 7"}};
  for (const Case &c : cases) {
    CoreFrame f = zortest::makeCoreFrame(2, 1, 2);
    for (auto &ch : f.audio.ch) {
      ch.bhuff = c.bhuff;
      ch.shuff = c.shuff;
      ch.subbandCount = 12;
      ch.vqStartSubband = 8;
    }
    // Channel 0 codes 12 subbands and channel 1 codes 6, so subbands 6 to 11 of channel 1 carry
    // joint scales; subband 7 is the one checked.
    f.audio.ch[1].subbandCount = 6;
    f.audio.ch[1].vqStartSubband = 6;
    f.audio.ch[1].jointChannel = 1;
    auto &s = f.subFrames[0];
    s.joinShuff[1] = c.joinShuff;
    for (int ch = 0; ch < 2; ++ch)
      for (int b = 0; b < 12; ++b) {
        s.abits[ch][b] = 3;
        s.scaleIndex[ch][b][0] = 30;
        s.jointIndex[ch][b] = 40;  // fits the 6-bit fixed form
      }
    std::string log;
    const auto d = decode(f, &log);
    ASSERT_TRUE(d.allSubSubFramesOk()) << c.message;
    EXPECT_NE(log.find(c.message), std::string::npos);
    const auto &side = d.subFrames[0].sideInfo;
    EXPECT_EQ(side.ABITS[0][0], c.bhuff == 7 ? 0 : 3);
    // An ADPCM subband without bits has no scale factor to read, so an unknown BHUFF, which leaves
    // ABITS at 0, takes the scale factors away as well.
    EXPECT_EQ(side.scaleFactors[0][0][0], c.shuff == 7 || c.bhuff == 7 ? 0 : zorCoreScaleFactors6Bit[30]);
    EXPECT_EQ(side.jointScales[1][7], c.joinShuff == 7 ? 0 : jointScalesScaleFactorTables[40]);
  }
}

TEST(CoreSideInfo, HuffmanScaleDifferencesAndRunningIndexLimits) {
  CoreFrame f = zortest::makeCoreFrame(1, 1, 1);
  auto &c = f.audio.ch[0];
  c.shuff = 0;
  c.subbandCount = 9;
  c.vqStartSubband = 9;
  auto &s = f.subFrames[0];
  // Running index 3, 2, 4 (differences +3, -1, +2); then 64 and 128 leave the
  // table (silence) and 64 steps back bring it into range again; below 0 too.
  const int index[9] = {3, 2, 4, 64, 128, 64, 0, -64, 0};
  for (int b = 0; b < 9; ++b) {
    s.abits[0][b] = 2;
    s.scaleIndex[0][b][0] = index[b];
  }
  const auto d = decode(f);
  ASSERT_TRUE(d.allSubSubFramesOk());
  // The running index has to keep its out-of-range value: 64 and 128 give 0, and from 128 two
  // steps of -64 return to index 0, whose scale is 1. An index held at the table's end would miss
  // it.
  const zorInt32 expected[9] = {3, 2, 3, 0, 0, 0, 1, 0, 1};
  for (int b = 0; b < 9; ++b) EXPECT_EQ(d.subFrames[0].sideInfo.scaleFactors[0][b][0], expected[b]) << b;
}

TEST(CoreSideInfo, JointScaleForms) {
  for (uint32_t js : {0u, 2u, 5u, 6u}) {
    CoreFrame f = zortest::makeCoreFrame(2, 1, 1);
    f.audio.ch[0].subbandCount = 10;
    f.audio.ch[0].vqStartSubband = 10;
    f.audio.ch[1].subbandCount = 4;
    f.audio.ch[1].vqStartSubband = 4;
    f.audio.ch[1].jointChannel = 1;
    f.subFrames[0].joinShuff[1] = js;
    // Select 5 sends the index itself in 6 bits, hence 60 to 63. The other forms get values around
    // 64: subbands 4, 5 and 6 give 64, 65 and 63.
    for (int b = 4; b < 10; ++b) f.subFrames[0].jointIndex[1][b] = js == 5 ? 60 + b % 4 : 64 + (b % 3) - 1;
    const auto d = decode(f);
    ASSERT_TRUE(d.allSubSubFramesOk());
    for (int b = 4; b < 10; ++b)
      EXPECT_EQ(d.subFrames[0].sideInfo.jointScales[1][b],
                jointScalesScaleFactorTables[f.subFrames[0].jointIndex[1][b]]) << js << " " << b;
    // The source stops at 10 subbands, so nothing is sent for subband 10.
    EXPECT_EQ(d.subFrames[0].sideInfo.jointScales[1][10], 0);
  }
  EXPECT_EQ(jointScalesScaleFactorTables[64], 131072);
}

// Values the records cannot hold are limited where they are read.
TEST(CoreSideInfo, SubbandCount33AndJointSourceNotDecoded) {
  CoreFrame f = zortest::makeCoreFrame(2, 1, 2);
  f.audio.ch[0].subbandCount = 33;
  // Subbands 20 to 31 are vector quantised, so subband 31 shows that the last one the records can
  // hold is still read after the count is cut to 32.
  f.audio.ch[0].vqStartSubband = 20;
  for (int b = 0; b < 32; ++b) {
    f.subFrames[0].scaleIndex[0][b][0] = 40;
    f.subFrames[0].vqIndex[0][b] = 5;
  }
  auto d = decode(f);
  ASSERT_TRUE(d.allSubSubFramesOk());
  EXPECT_EQ(d.primaryAudioHeader.subbandCount[0], 32);
  EXPECT_EQ(d.subFrames[0].vqIndexes.index[0][31], 5);
  EXPECT_NE(d.subFrames[0].subSubFrames[1].rebuilt.samples[0][31][0], 0);

  // channel 0 names channel 6 as its joint source in a 2-channel frame
  CoreFrame g = zortest::makeCoreFrame(2, 1, 1);
  // The field holds the source channel plus one and 0 means none, so 7 is turned into 0 here.
  g.audio.ch[0].jointChannel = 7;
  g.audio.ch[0].subbandCount = 8;
  g.audio.ch[0].vqStartSubband = 8;
  g.subFrames[0].joinShuff[0] = 7;  // keeps the builder from writing joint scales
  std::string log;
  d = decode(g, &log);
  ASSERT_EQ(d.headerResult, 1);
  EXPECT_EQ(d.primaryAudioHeader.jointChannel[0], 0);
  EXPECT_NE(log.find("joint intensity source 6 of channel 0 is not decoded"), std::string::npos);
}

TEST(CoreAdpcmHistory, ClearRangesAreCheckedWithoutEndingTheProcess) {
  zorCoreADPCMHistory h;
  struct Case {
    // The end is exclusive, so {0, 5} clears all five channels. {5, 5} breaks both the first
    // condition and the one that start lies below end, and the first is the one reported. A start
    // of -1 has to fail too, not pass as a small number.
    int first, end, result;
    const char *condition;
  } cases[] = {{0, 5, 1, nullptr},
               {2, 4, 1, nullptr},
               {5, 5, 0, "startChannel < ZOR_CORE_EXT_PRM_CHANNELS"},
               {-1, 3, 0, "startChannel < ZOR_CORE_EXT_PRM_CHANNELS"},
               {0, 6, 0, "endChannel <= ZOR_CORE_EXT_PRM_CHANNELS"},
               {3, 3, 0, "startChannel < endChannel"}};
  for (const Case &c : cases) {
    for (auto &ch : h.history)
      for (auto &b : ch)
        for (auto &v : b) v = 5;
    zortest::OutputCapture log;
    EXPECT_EQ(clearADPCMHistory(&h, c.first, c.end), c.result);
    for (int ch = 0; ch < 5; ++ch) {
      const bool cleared = c.result && ch >= c.first && ch < c.end;
      // One value per channel stands for the whole channel: 0 inside the accepted range, 5 where
      // the call must not reach or was refused.
      EXPECT_EQ(h.history[ch][17][2], cleared ? 0 : 5) << c.first << " " << c.end << " " << ch;
    }
    if (c.condition) {
      EXPECT_NE(log.text().find(std::string("Assertion failed: ") + c.condition), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------------------
// LFE

TEST(CoreLfe, SamplesScaleAndHistory) {
  struct Case {
    // A sub-frame holds lff x subSubFrames x 2 codes: 2 in the first two cases, 16 in the last.
    // The product with g is shifted down by 4, which rounds towards minus infinity, so codes 1 and
    // -1 give 291117 and -291118.
    uint32_t lff, subSubFrames, scaleIndex;
    std::vector<int32_t> codes;
    std::vector<int32_t> expected;
  } cases[] = {
      // scale index 200 is taken as 0: f = 1, g = 1, sample = code >> 4
      {1, 1, 200, {127, -128}, {7, -8}},
      // f = 8317638: g = 4657877; 127 saturates, 1 gives 291117
      {1, 1, 124, {127, 1}, {8388607, 291117}},
      {2, 4, 124, {1, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -128},
       {291117, -291118, 582234, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -8388608}},
  };
  for (const Case &c : cases) {
    CoreFrame f = zortest::makeCoreFrame(1, 2, static_cast<int>(c.subSubFrames));
    f.header.lff = c.lff;
    for (auto &s : f.subFrames) {
      s.lfeCodes = c.codes;
      s.lfeScaleIndex = c.scaleIndex;
    }
    f.subFrames[1].lfeCodes.assign(c.codes.size(), 16);
    f.subFrames[1].lfeScaleIndex = 0;
    const auto d = decode(f);
    ASSERT_TRUE(d.allSubSubFramesOk());
    const auto &l0 = d.subFrames[0].lfe;
    EXPECT_EQ(l0.lfeFlag, c.lff);
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(l0.samples[i], c.expected[i]) << i;
    // the second sub-frame slides the first one's samples into the history
    const auto &l1 = d.subFrames[1].lfe;
    const size_t n = c.codes.size();
    // The history is the last 8 samples before this sub-frame. With n = 2 the two new ones land in
    // places 6 and 7 behind six zeros; with n = 16 it is samples 8 to 15 of the first sub-frame.
    for (size_t i = 0; i < 8; ++i) {
      const int32_t want = i + n >= 8 ? c.expected[i + n - 8] : 0;
      EXPECT_EQ(l1.history[i], want) << i;
    }
    EXPECT_EQ(l1.samples[0], 1);  // code 16, scale 1: 16 >> 4
  }
}

TEST(CoreLfe, FlagZeroAndThreeReadNoSamples) {
  for (uint32_t lff : {0u, 3u}) {
    CoreFrame f = zortest::makeCoreFrame(2, 1, 4);
    f.header.lff = lff;
    zortest::CoreDecoderRecords rec;
    for (auto &v : rec.core.lfeData.samples) v = 123;
    const auto d = zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f));
    ASSERT_TRUE(d.allSubSubFramesOk()) << lff;  // nothing was read in place of samples
    // Flag 0 leaves the record as it was, with the preset 123; flag 3 leaves zeros. The clearing
    // call after it changes neither.
    EXPECT_EQ(d.subFrames[0].lfe.samples[15], lff == 0 ? 123 : 0);
    zorDecoderCoreClearLFEData(&rec.core);
    EXPECT_EQ(rec.core.lfeData.samples[15], lff == 0 ? 123 : 0);
  }
}

TEST(CoreLfe, ClearLfeDataClearsTheCurrentSamples) {
  CoreFrame f = zortest::makeCoreFrame(1, 1, 1);
  f.header.lff = 1;
  f.subFrames[0].lfeCodes = {100, 100};
  zortest::CoreDecoderRecords rec;
  for (auto &v : rec.core.lfeData.samples) v = 9;
  const auto d = zortest::decodeCoreFrame(rec, zortest::buildCoreAudioFrame(f));
  ASSERT_TRUE(d.allSubSubFramesOk());
  EXPECT_EQ(rec.core.lfeData.samples[0], 6);
  zorDecoderCoreClearLFEData(&rec.core);
  EXPECT_EQ(rec.core.lfeData.samples[0], 0);
  EXPECT_EQ(rec.core.lfeData.samples[1], 0);
  EXPECT_EQ(rec.core.lfeData.samples[2], 9);  // only the 1 x 1 x 2 current samples
}

}  // namespace

namespace {

// The per-channel readers take any book; one with gaps shows the values for
// codes that match nothing: ABITS 0, transient mode -1, and nothing consumed.
TEST(CoreSideInfo, ReadersWithABookThatHasGaps) {
  // The entries are pairs of code length and code, and a match gives its position plus one as
  // ABITS.
  const zorUInt32 book[4] = {1, 0, 2, 2};  // "0" and "10"; "11" matches nothing
  zortest::BitWriter w;
  // The readers see 0, 10 and then 1111. The first two codes use 3 of the 7 bits; the rest match
  // nothing, so 4 bits stay.
  w.put(0b0101111, 7);
  const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
  zortest::SegmentBuffer buf(words, w.bitCount());
  zorCorePrimaryAudioHeader p{};
  p.vqStartSubband[0] = 4;
  p.subbandCount[0] = 4;
  zorCoreSideInfo s{};
  zortest::OutputCapture log;
  decodeSideInformationGetABits(&s, &p, book, 4, 0, &buf.segment());
  EXPECT_EQ(s.ABITS[0][0], 1);
  EXPECT_EQ(s.ABITS[0][1], 2);
  EXPECT_EQ(s.ABITS[0][2], 0);
  EXPECT_EQ(s.ABITS[0][3], 0);
  EXPECT_EQ(buf.segment().bitsLeft, 4);
  decodeSideInformationGetTMode(&s, &p, book, 4, 0, &buf.segment());
  for (int b = 0; b < 2; ++b) EXPECT_EQ(s.transientMode[0][b], -1) << b;
  EXPECT_EQ(s.transientMode[0][2], 0);  // ABITS 0: not read
  EXPECT_EQ(buf.segment().bitsLeft, 4);
  EXPECT_NE(log.text().find("HUFFMAN Error"), std::string::npos);
  // a channel outside the records is refused
  decodeSideInformationGetABits(&s, &p, book, 4, 5, &buf.segment());
  EXPECT_EQ(buf.segment().bitsLeft, 4);
}

// A frame decodes the same from every byte layout once converted to words.
TEST(CoreFrameLayouts, EveryLayoutDecodesAlike) {
  CoreFrame f = zortest::makeCoreFrame(2, 1, 2);
  f.audio.ch[0].bhuff = 0;
  for (int b = 0; b < 32; ++b) {
    f.subFrames[0].abits[0][b] = 1 + b % 6;
    f.subFrames[0].scaleIndex[0][b][0] = b;
    for (auto &k : f.subFrames[0].codes)
      for (int n = 0; n < 8; ++n) k[0][b][n] = (n + b) % 3 - 1;
  }
  zortest::BitWriter w;
  zortest::writeCoreFrame(w, f);
  zortest::CoreDecoderRecords reference;
  const auto expected = zortest::decodeCoreFrame(reference, zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32));
  ASSERT_TRUE(expected.allSubSubFramesOk());
  for (auto layout : {zortest::Layout::kBE16, zortest::Layout::kLE16, zortest::Layout::kBE14, zortest::Layout::kLE14}) {
    const auto bytes = zortest::layoutBytes(w.bytes(), layout);
    zortest::SegmentBuffer buf(bytes);
    // The conversion works in place, so the words read back below come from the same buffer.
    EndiannessConversion(&buf.segment());
    // the segment covers the stream bits the conversion produced
    const size_t bits = w.bitCount();
    // The length is rounded up to whole 32-bit words: 33 bits take 2 words, 8 bytes.
    std::vector<uint8_t> converted(reinterpret_cast<const uint8_t *>(buf.words()),
                                   reinterpret_cast<const uint8_t *>(buf.words()) + (bits + 31) / 32 * 4);
    zortest::CoreDecoderRecords rec;
    const auto d = zortest::decodeCoreFrame(rec, converted, bits);
    ASSERT_TRUE(d.allSubSubFramesOk()) << static_cast<int>(layout);
    // The second sub-sub-frame comes last in the stream, so a lost or added bit earlier on would
    // shift it.
    EXPECT_EQ(std::memcmp(&d.subFrames[0].subSubFrames[1].rebuilt, &expected.subFrames[0].subSubFrames[1].rebuilt,
                          sizeof(zorCoreSubbandSamples)), 0);
  }
}

}  // namespace
