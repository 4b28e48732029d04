#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "support/bit_writer.h"
#include "support/output_capture.h"

namespace {

using namespace zortest;

struct State {
  std::unique_ptr<zorLBRDecoderState> s{new zorLBRDecoderState()};
  zorDecoderConfig config{};
  explicit State(zorUInt32 speakerOut = 0) {
    zorDecoderInitConfig(&config);
    config.speakerOutMask = speakerOut;
    EXPECT_EQ(zorLBRDecoderInitialize(s.get(), &config), 1u);
  }
  zorLBRDecoderState *operator->() { return s.get(); }
  // The frame's ancillary bytes as the decoder delivers them.
  void ancillary(const std::vector<uint8_t> &bytes) {
    if (!bytes.empty()) std::memcpy(s->ancillaryBuffer, bytes.data(), bytes.size());
    s->ancillary.data = s->ancillaryBuffer;
    s->ancillary.size = static_cast<zorUInt32>(bytes.size());
    zorLBRDecoderParseAncillaryMetadata(s.get());
  }
};

// Flags byte 0x01, then the type, the coded flags and the codes (and signs).
std::vector<uint8_t> downmixBytes(uint32_t type, const std::vector<int> &codes, const std::vector<int> &signs = {}) {
  BitWriter w;
  w.put(0x01, 8);
  w.put(type, 3);
  for (int c : codes) w.put(c >= 0 ? 1 : 0, 1);
  size_t k = 0;
  for (int c : codes) {
    if (c < 0) continue;
    w.put(static_cast<uint32_t>(c), 5);
    if (type == 2) w.put(static_cast<uint32_t>(signs.at(k++)), 1);
  }
  return w.bytes();
}

TEST(LbrAncillary, StereoIdentityWithCrossTermsAndTheIndexBound) {
  State st;
  st->channelCount = 2;
  st.ancillary(downmixBytes(1, {30, 0, 0, 30}));
  EXPECT_EQ(st->downmixType, 1u);
  EXPECT_EQ(st->downmixRows, 2u);
  ASSERT_EQ(st->coefficientCount, 4u);
  EXPECT_EQ(st->primaryDownmixPresent, 1u);
  const int32_t expect[4] = {32768, 5827, 5827, 32768};
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(static_cast<int32_t>(zorLBRDecoderGetDynamicDownmixCoeffByIndex(st.s.get(), i)), expect[i]) << i;
  EXPECT_EQ(zorLBRDecoderGetDynamicDownmixCoeffByIndex(st.s.get(), 4), 0u);
  zorUInt32 amode = 99, type = 99;
  int32_t matrix[8 * 6];
  std::memset(matrix, 0x7F, sizeof matrix);
  ASSERT_EQ(zorLBRDecoderGetPrmDownMixCoeffTable(st.s.get(), &amode, &type, matrix), 1u);
  EXPECT_EQ(amode, 2u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(matrix[0], 32768);
  EXPECT_EQ(matrix[1], 5827);
  EXPECT_EQ(matrix[6], 5827);
  EXPECT_EQ(matrix[7], 32768);
  EXPECT_EQ(matrix[2], 0x7F7F7F7F);  // beyond the channels: not written
}

TEST(LbrAncillary, TypeTwoSignsCodeThirtyOneAndTypeSeven) {
  State st;
  st->channelCount = 2;
  // Type 2: a sign bit after each code, 0 negative. Uncoded entries are 0.
  st.ancillary(downmixBytes(2, {30, -1, 4, 31}, {0, 1, 1}));
  EXPECT_EQ(static_cast<int32_t>(zorLBRDecoderGetDynamicDownmixCoeffByIndex(st.s.get(), 0)), -32768);
  EXPECT_EQ(zorLBRDecoderGetDynamicDownmixCoeffByIndex(st.s.get(), 1), 0u);
  // Code 4: entry 136, -13 dB.
  EXPECT_EQ(static_cast<int32_t>(zorLBRDecoderGetDynamicDownmixCoeffByIndex(st.s.get(), 2)),
            static_cast<int32_t>(std::lround(32768 * std::pow(10.0, -13.0 / 20))));
  // Code 31 would pass the table's end: 0 dB.
  EXPECT_EQ(static_cast<int32_t>(zorLBRDecoderGetDynamicDownmixCoeffByIndex(st.s.get(), 3)), 32768);
  // Type 7 has no rows and no downmix.
  st.ancillary(downmixBytes(7, {}));
  EXPECT_EQ(st->coefficientCount, 0u);
  EXPECT_EQ(st->primaryDownmixPresent, 0u);
  zorUInt32 amode = 5, type = 5;
  int32_t matrix[48] = {};
  EXPECT_EQ(zorLBRDecoderGetPrmDownMixCoeffTable(st.s.get(), &amode, &type, matrix), 0u);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(amode, 5u);
}

// A 5.1 stream's embedded stereo downmix codes six columns, the LFE last:
// five main channels and the LFE column, loaded without complaint.
TEST(LbrAncillary, FiveOneEmbeddedDownmixIsLoaded) {
  OutputCapture log;
  State st(0x6);
  st->channelCount = 6;
  st->lfePresent = 1;
  zorDownmixerInitialiseDefaultCoefficients(&st->downmixer, 9, 1);
  zorDownmixerScaleCoefficients(&st->downmixer);
  ASSERT_EQ(st->downmixer.destinationAmode, 2);
  st.ancillary(downmixBytes(1, {30, 20, 20, 10, 0, 5, 30, 20, 20, 0, 10, 5}));
  ASSERT_EQ(st->coefficientCount, 12u);
  log.clear();
  zorLBRDecoderApplyEmbeddedDownmixCoeffs(st.s.get());
  EXPECT_EQ(st->downmixer.embedded, 1);
  EXPECT_EQ(st->downmixer.embeddedType, 1);
  EXPECT_EQ(log.text().find("Assertion failed"), std::string::npos) << log.text();
}

TEST(LbrAncillary, EmbeddedStereoInUseLeavesNoPrimaryDownmix) {
  State st;
  st->channelCount = 3;
  st->useEmbeddedStereoDownmix = 1;
  st.ancillary(downmixBytes(1, {30, 30, 30, 30, 30, 30}));
  EXPECT_EQ(st->coefficientCount, 6u);
  EXPECT_EQ(st->primaryDownmixPresent, 0u);
}

TEST(LbrAncillary, ActivityByteExtendsTheMask) {
  State st;
  st->speakerActivityMask = 0x7;  // C, L R, Ls Rs
  st.ancillary({0x02, 0x84});
  EXPECT_EQ(st->activityByte, 0x84u);
  EXPECT_EQ(st->ancillaryActivityMask, (0x7u | 0x40u | 0x800u) & ~0x4u);
  EXPECT_EQ(st->accumulatedActivityMask, 0x40u);
  // C 1 + L R 2 + Lsr Rsr 2 + Lss Rss 2.
  EXPECT_EQ(st->activityChannelCount, 7u);
  // The extended flags byte: 0x80 | low bits, then the high part x 128.
  st.ancillary({0x82, 0x00, 0x01});
  EXPECT_EQ(st->activityByte, 0x01u);
  EXPECT_EQ(st->ancillaryActivityMask, 0x17u);
  EXPECT_EQ(st->accumulatedActivityMask, 0x50u);  // grows, never cleared
  // An empty payload: no downmix, no activity.
  st.ancillary({});
  EXPECT_EQ(st->activityByte, 0u);
  EXPECT_EQ(st->ancillaryActivityMask, 0u);
  EXPECT_EQ(st->ancillaryParsed, 1u);
}

// Ancillary bytes at the very end of the buffer are read from a padded copy:
// nothing past the buffer is touched (checked under the sanitizers).
TEST(LbrAncillary, FullBufferIsReadFromAPaddedCopy) {
  State st;
  st->channelCount = 6;
  std::vector<uint8_t> bytes(ZOR_LBR_FRAME_BUFFER_BYTES, 0xFF);
  st.ancillary(bytes);
  EXPECT_EQ(st->downmixType, 7u);
  EXPECT_EQ(st->activityByte, 0xFFu);
}

TEST(LbrAmode, FromSpeakerMasks) {
  struct Row {
    zorUInt32 mask, amode;
  } rows[] = {{0x1F, 9}, {0x3F, 9}, {0x6, 2}, {0x1, 0}, {0x607, 9}, {0x7, 5},  {0x47, 7},
              {0x46, 6}, {0x1E, 8}, {0x19, 4}, {0x41, 2}, {0x0, 2},  {0x606, 8}, {0x20, 2}};
  for (const Row &r : rows) {
    zorUInt32 a = 99;
    zorLBRDecoderDeriveAMODEFromChMask(r.mask, &a);
    EXPECT_EQ(a, r.amode) << std::hex << r.mask;
  }
  EXPECT_EQ(zorLBRDecoderHasOnlyAltSurrounds(0x607), 1u);
  EXPECT_EQ(zorLBRDecoderHasOnlyAltSurrounds(0x61F), 0u);
  EXPECT_EQ(zorLBRDecoderHasOnlyAltSurrounds(0x7), 0u);
}

TEST(LbrAncillary, EmbeddedStereoChoice) {
  State st;
  st->streamFlags = 0x2000;
  st->channelCount = 3;
  EXPECT_EQ(zorLBRDecoderNeedToUseEmbededdedStereoDownmix(st.s.get(), 0x6, 0), 1u);
  EXPECT_EQ(zorLBRDecoderNeedToUseEmbededdedStereoDownmix(st.s.get(), 0x6, 0x6), 1u);
  EXPECT_EQ(zorLBRDecoderNeedToUseEmbededdedStereoDownmix(st.s.get(), 0x6, 0x7), 0u);
  EXPECT_EQ(zorLBRDecoderNeedToUseEmbededdedStereoDownmix(st.s.get(), 0x7, 0), 0u);
  st->channelCount = 2;
  EXPECT_EQ(zorLBRDecoderNeedToUseEmbededdedStereoDownmix(st.s.get(), 0x6, 0), 0u);
  st->channelCount = 3;
  st->streamFlags = 0;
  EXPECT_EQ(zorLBRDecoderNeedToUseEmbededdedStereoDownmix(st.s.get(), 0x6, 0), 0u);
}

// Delivered channels in the state's buffers, described as the adapter does
// after a sub-frame: slot k of `slots` holds samples[k].
void deliver(State &st, const std::vector<int> &slots, uint32_t n) {
  st->outputChannelCount = static_cast<zorUInt16>(slots.size());
  st->channelCount = static_cast<zorUInt16>(slots.size());
  st->outputSpeakerMask = 0;
  st->sampleWidth = 24;
  zorPCMDescriptor &d = st->pcmDescriptor;
  std::memset(&d, 0, sizeof d);
  for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    d.bitWidth[slot] = 24;
    d.sampleRate[slot] = 48000;
  }
  d.numSamples = n;
  for (size_t k = 0; k < slots.size(); ++k) {
    st->outputSpeakerMask |= 1u << slots[k];
    d.sampleBuffer[slots[k]] = st->samples[k];
    for (uint32_t i = 0; i < n; ++i) st->samples[k][i] = static_cast<int32_t>((k + 1) * 1000 + i);
  }
  d.speakerMask = st->outputSpeakerMask;
  // What an earlier, wider layout left in the buffers after these.
  for (size_t c = slots.size(); c < 6; ++c)
    for (uint32_t i = 0; i < n; ++i) st->samples[c][i] = 777777;
}

// The secondary stream is never up-mixed (here mono to stereo).
TEST(LbrDownmixControl, SecondaryIsNotUpMixed) {
  State st(0x6);
  deliver(st, {0}, 64);
  st->speakerOutMask = 0x6;
  st->isSecondary = 1;
  zorDownmixerInitialiseDefaultCoefficients(&st->downmixer, 0, 0);
  zorDownmixerScaleCoefficients(&st->downmixer);
  ASSERT_LT(st->downmixer.sourceAmode, st->downmixer.destinationAmode);
  zorLBRDecoderControlDownmixing(st.s.get(), 64, 4096);
  EXPECT_EQ(st->downmixer.enable, 0);
  EXPECT_EQ(st->pcmDescriptor.speakerMask, 0x1u);
  EXPECT_EQ(st->samples[0][5], 1005);
  // A stereo secondary under a 5.1 destination stays stereo too.
  State wide(0x1F);
  deliver(wide, {1, 2}, 64);
  wide->speakerOutMask = 0x1F;
  wide->isSecondary = 1;
  zorDownmixerInitialiseDefaultCoefficients(&wide->downmixer, 2, 0);
  zorLBRDecoderControlDownmixing(wide.s.get(), 64, 4096);
  EXPECT_EQ(wide->pcmDescriptor.speakerMask, 0x6u);
  EXPECT_EQ(wide->samples[1][7], 2007);
}

// The primary stream is up-mixed; the buffer appended for the new channel
// starts silent, whatever it held.
TEST(LbrDownmixControl, PrimaryUpMixAppendsSilentBuffers) {
  State st(0x6);
  deliver(st, {0}, 64);
  st->speakerOutMask = 0x6;
  zorDownmixerInitialiseDefaultCoefficients(&st->downmixer, 0, 0);
  zorDownmixerScaleCoefficients(&st->downmixer);
  ASSERT_EQ(st->downmixer.enable, 1);
  zorLBRDecoderControlDownmixing(st.s.get(), 64, 4096);
  const zorPCMDescriptor &d = st->pcmDescriptor;
  EXPECT_EQ(d.speakerMask & 0x7u, 0x6u);
  for (int slot : {1, 2}) {
    ASSERT_NE(d.sampleBuffer[slot], nullptr) << slot;
    for (int i = 0; i < 64; ++i) ASSERT_NE(d.sampleBuffer[slot][i], 777777) << slot << " " << i;
  }
  EXPECT_EQ(d.sampleBuffer[1][10], d.sampleBuffer[2][10]);
}

// A mask with fewer delivered channels than the source layout needs is not
// downmixed (the matrix would read missing buffers).
TEST(LbrDownmixControl, MissingSourceChannelsCancelTheDownmix) {
  State st(0x6);
  deliver(st, {1, 2}, 32);
  st->outputSpeakerMask = 0x1F;  // five named, two delivered
  st->speakerOutMask = 0x6;
  zorDownmixerInitialiseDefaultCoefficients(&st->downmixer, 9, 0);
  zorDownmixerScaleCoefficients(&st->downmixer);
  zorLBRDecoderControlDownmixing(st.s.get(), 32, 4096);
  EXPECT_EQ(st->pcmDescriptor.speakerMask, 0x6u);
  EXPECT_EQ(st->samples[0][3], 1003);
}

// ES matrix from the activity byte and the embedded levels.
struct EsCase {
  const char *name;
  zorUInt32 headerMask, activityByte;
  zorUInt32 result;
};

class LbrEsTable : public ::testing::Test {
 protected:
  State st;
  LBRDEC_Decoder &dec() { return *st->decoder; }
  void levels(zorUInt32 headerMask, zorUInt32 activityByte, int totalChannels, int a, int b) {
    st->decoderCreated = 1;
    st->speakerActivityMask = headerMask;
    st.ancillary({0x02, static_cast<uint8_t>(activityByte)});
    dec().embedLevelsRead = 1;
    dec().spatialMode = 0;
    dec().stereoDownmixOnly = 0;
    dec().extendedDownmix = 0;
    dec().lfeInExtension = 0;
    dec().totalChannels = static_cast<zorUInt8>(totalChannels);
    dec().downmixChannelA = a;
    dec().downmixChannelB = b;
    for (int k = 0; k < 10; ++k) dec().levelDb[k] = -1.0f * static_cast<float>(k + 1);
    for (int k = 0; k < 4; ++k) dec().contributionDb[k] = -3.0f * static_cast<float>(k + 1);
  }
};

TEST_F(LbrEsTable, SupportedLayoutsOnly) {
  const EsCase cases[] = {
      {"C LR LsRs + Cs", 0x7, 0x01, 1},      {"LR LsRs + Lh Rh", 0x6, 0x02, 1},
      {"C LR LsRs + Lh Rh", 0x7, 0x02, 1},   {"C LR LsRs + Lsr Rsr", 0x7, 0x04, 1},
      {"LR LsRs + Lc Rc", 0x6, 0x20, 1},     {"C LR LsRs + Lw Rw", 0x7, 0x40, 1},
      {"5.0 with 0x84", 0x7, 0x84, 1},       {"5.1 + Cs (LFE ignored)", 0xF, 0x01, 1},
      {"C LR LsRs alone", 0x7, 0x00, 0},     {"LR + Lsr Rsr", 0x2, 0x04, 0},
      {"C LR LsRs + Oh", 0x7, 0x10, 0},      {"LR LsRs with 0x84", 0x6, 0x84, 0},
  };

  for (const EsCase &c : cases) {
    SCOPED_TRACE(c.name);
    levels(c.headerMask, c.activityByte, 7, 0, 1);
    int32_t m[90] = {};
    EXPECT_EQ(zorLBRDecoderGetESDownMixCoeffTable(st.s.get(), m), c.result);
  }
}

// 5.0 with an added centre surround (layout 0x17): rows are the header's five
// speakers, one column (Cs), row scales from the levels by layout position
// and the one pair's coefficients on channel A's row.
TEST_F(LbrEsTable, FiveChannelsPlusCentreSurround) {
  levels(0x7, 0x01, 6, 3, 4);
  int32_t m[90] = {};
  ASSERT_EQ(zorLBRDecoderGetESDownMixCoeffTable(st.s.get(), m), 1u);
  EXPECT_EQ(m[2], 0x40);  // the one column: Cs
  EXPECT_EQ(m[3], 0);
  const zorUInt32 rows[5] = {0x1, 0x2, 0x4, 0x8, 0x10};
  // Layout order (LBR): L R C Ls Rs Cs -> level positions 0..5.
  const int position[5] = {2, 0, 1, 3, 4};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(m[(r + 1) * 10], static_cast<int32_t>(rows[r])) << r;
    const double g = std::pow(10.0, -(position[r] + 1) / 20.0);
    EXPECT_EQ(m[(r + 1) * 10 + 1], static_cast<int32_t>(g * 32768)) << r;
  }
  // Channel A = 3 is Ls (row 4): contribution 0 over level 3.
  const double coefficient = std::pow(10.0, -3.0 / 20.0) / std::pow(10.0, -4.0 / 20.0);
  EXPECT_EQ(m[4 * 10 + 2], static_cast<int32_t>(coefficient * 32768));
  for (int r : {1, 2, 3, 5}) EXPECT_EQ(m[r * 10 + 2], 0) << r;
}

// Channel B of -1, channels past the levels, contributions past their count
// and a failing levels query never index anything.
TEST_F(LbrEsTable, IndexesStayInsideTheirCounts) {
  levels(0x7, 0x04, 4, 1, -1);  // C LR LsRs + Lsr Rsr: two pairs, B absent
  int32_t m[90] = {};
  ASSERT_EQ(zorLBRDecoderGetESDownMixCoeffTable(st.s.get(), m), 1u);
  levels(0x7, 0x04, 4, 9, 12);  // both channels past the four levels
  std::memset(m, 0, sizeof m);
  ASSERT_EQ(zorLBRDecoderGetESDownMixCoeffTable(st.s.get(), m), 1u);
  for (int r = 1; r < 9; ++r)
    for (int j = 2; j < 10; ++j) EXPECT_EQ(m[r * 10 + j], 0) << r << " " << j;
  dec().embedLevelsRead = 0;  // the query fails
  std::memset(m, 0, sizeof m);
  EXPECT_EQ(zorLBRDecoderGetESDownMixCoeffTable(st.s.get(), m), 0u);
}

// Swapped rear pair: Ls and Rs rows are written as the side surrounds.
TEST_F(LbrEsTable, SwapWritesSideSurrounds) {
  levels(0x7, 0x84, 7, 0, 1);
  int32_t m[90] = {};
  ASSERT_EQ(zorLBRDecoderGetESDownMixCoeffTable(st.s.get(), m), 1u);
  // Rows: C, L, R, Lss, Rss.
  const int32_t rows[5] = {0x1, 0x2, 0x4, 0x200, 0x400};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(m[(r + 1) * 10], rows[r]) << r;
  EXPECT_EQ(m[60], 0);
}

TEST(LbrSpeakerMasks, TablesAreInverseAndLookUpsCount) {
  for (int n = 0; n < 25; ++n) {
    const zorUInt32 bit = ZOR_LBR_SPEAKER_MASK_TO_SPEAKER_MASK_CONVERT_TABLE[n];
    ASSERT_EQ(__builtin_popcount(bit), 1);
    EXPECT_EQ(ZOR_SPEAKER_MASK_TO_LBR_SPEAKER_MASK_CONVERT_TABLE[__builtin_ctz(bit)], 1u << n) << n;
  }
  zorUInt32 lbr = 0, back = 0;
  zorLBRDecoderConvertSpeakerMaskToLBRSpeakerMask(0x3F | 0x1E000000u, &lbr);
  EXPECT_EQ(lbr, 0x3Fu);  // L R C LFE Ls Rs; bits 25 to 28 ignored
  zorLBRDecoderConvertLBRSpeakerMaskToSpeakerMask(0x7, &back);
  EXPECT_EQ(back, 0x7u);
  zorUInt32 index = 9, bit = 0;
  EXPECT_EQ(zorLBRDecoderGetChannelIndexInMask(0x10, 0x1F, &index), 1u);
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(zorLBRDecoderGetChannelIndexInMask(0x20, 0x1F, &index), 0u);
  EXPECT_EQ(zorLBRDecoderGetNthSpeakerInMask(2, 0x16, &bit), 1u);
  EXPECT_EQ(bit, 0x10u);
  EXPECT_EQ(zorLBRDecoderGetNthSpeakerInMask(3, 0x16, &bit), 0u);
}

}  // namespace
