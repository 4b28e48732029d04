/*
 * Tests the defaults of the decoder configuration, its validation and the separate bit-depth
 * check. Validation is driven by a table: a case changes a default configuration, predicts the
 * repaired one on a copy, and then result, printed text and all compared fields are checked after
 * the call. Messages are read through OutputCapture, which therefore has to exist before the call
 * under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/zor_decoder_config.h"
#include "support/output_capture.h"

namespace {

using zortest::OutputCapture;

// The configuration is zeroed first because zorDecoderInitConfig leaves some fields alone; without
// that they would hold indeterminate values.
zorDecoderConfig defaults() {
  zorDecoderConfig c{};
  zorDecoderInitConfig(&c);
  return c;
}

TEST(DecoderConfig, Defaults) {
  zorDecoderConfig c{};
  c.upSampleRate = 48000;  // fields without a default are left alone
  zorDecoderInitConfig(&c);
  EXPECT_EQ(c.speakerOutMask, 0u);
  EXPECT_EQ(c.mode, 1u);
  EXPECT_EQ(c.substreamId, -1);
  EXPECT_EQ(c.audioPresentation, -1);
  EXPECT_EQ(c.soundFieldIndex, -1);
  EXPECT_EQ(c.downmixEnabled, 1u);
  EXPECT_EQ(c.upSampleRate, 48000u);
}

// One row of the validation table. The result and the repair are independent: a bad sound field
// index is replaced and still gives 1, while a bad replacement group is replaced and gives 0.
struct Case {
  const char *name;
  std::function<void(zorDecoderConfig &)> change;
  zorInt32 result;
  const char *message;  // expected in the output, or "" for silence
  // What validation may repair: applied to a copy of the configuration
  // before the call, it gives the configuration expected after it.
  std::function<void(zorDecoderConfig &)> repair;
};

// For cases that expect no repair. The test calls repair every time, and an empty std::function
// would throw.
void unchanged(zorDecoderConfig &) {}

// Compares field by field, so padding bytes play no part. A field added to the configuration has
// to be added here too, or an unwanted change to it goes unnoticed.
bool sameConfig(const zorDecoderConfig &a, const zorDecoderConfig &b) {
  bool same = a.speakerOutMask == b.speakerOutMask && a.mode == b.mode && a.substreamId == b.substreamId &&
              a.audioPresentation == b.audioPresentation && a.coreInterpolationX2 == b.coreInterpolationX2 &&
              a.decodeOnlyCore == b.decodeOnlyCore && a.decodeOnlyCoreSubstream == b.decodeOnlyCoreSubstream &&
              a.decodeOnly96kFrom192k == b.decodeOnly96kFrom192k && a.upSampleRate == b.upSampleRate &&
              a.soundFieldIndex == b.soundFieldIndex &&
              a.defaultSpeakerRemapDisabled == b.defaultSpeakerRemapDisabled &&
              a.lfeDownmixedIntoFront == b.lfeDownmixedIntoFront && a.downmixEnabled == b.downmixEnabled &&
              a.analogCompensation == b.analogCompensation && a.activatedAssetsFlag == b.activatedAssetsFlag &&
              a.max6ChannelMode == b.max6ChannelMode && a.force24BitLfeSynthesis == b.force24BitLfeSynthesis;
  for (int i = 0; i < ZOR_DECODER_NUM_REPLACEMENT_PAIRS; ++i)
    same = same && a.replacement[i].groupIndex == b.replacement[i].groupIndex &&
           a.replacement[i].channelSetIndex == b.replacement[i].channelSetIndex;
  for (int i = 0; i < ZOR_DECODER_MAX_SUBSTREAMS; ++i)
    same = same && a.activatedAssetMasks[i] == b.activatedAssetMasks[i];
  return same;
}

// Limits are tried from both sides where possible: substream 3 passes and 4 fails, sound field 3
// is kept and 4 becomes -1. A message need only be part of the output, so a row may list just the
// telling piece.
const Case kCases[] = {
    {"DefaultsValid", [](auto &) {}, 1, "", unchanged},
    {"MaskWithoutLfeBitValid", [](auto &c) { c.speakerOutMask = 0x1F; }, 1, "", unchanged},
    {"LtRtValid", [](auto &c) { c.speakerOutMask = 0x30000000; }, 1, "", unchanged},
    {"UnlistedMask", [](auto &c) { c.speakerOutMask = 0x40; }, 0, "Invalid SpkrOut mask (0x40)",
     unchanged},
    {"ListedMaskOverSixSpeakers", [](auto &c) { c.speakerOutMask = 0x7A7; }, 0,
     "Invalid SpkrOut mask (0x7A7) for K3 decoder (max 6 channels)", unchanged},
    {"SevenOneOverSixSpeakers", [](auto &c) { c.speakerOutMask = 0x1BF; }, 0,
     "for K3 decoder (max 6 channels)", unchanged},
    {"ModeTwo", [](auto &c) { c.mode = 2; }, 0, "Invalid operation mode", unchanged},
    {"ModeZeroValid", [](auto &c) { c.mode = 0; }, 1, "", unchanged},
    {"SubstreamFour", [](auto &c) { c.substreamId = 4; }, 0,
     "substream id (4) should be less than 4", unchanged},
    {"SubstreamThreeValid", [](auto &c) { c.substreamId = 3; }, 1, "", unchanged},
    {"PresentationEight", [](auto &c) { c.audioPresentation = 8; }, 0,
     "audio presentation num (8) should be less than 8", unchanged},
    {"SoundFieldRepaired", [](auto &c) { c.soundFieldIndex = 4; }, 1,
     "Invalid sound field config index specified, ignoring",
     [](auto &c) { c.soundFieldIndex = -1; }},
    {"SoundFieldThreeKept", [](auto &c) { c.soundFieldIndex = 3; }, 1, "",
     unchanged},
    {"UpSample192kRepaired", [](auto &c) { c.upSampleRate = 192000; }, 1,
     "Invalid upsamplerate specified, ignoring", [](auto &c) { c.upSampleRate = 0; }},
    {"UpSampleUnknownRepaired", [](auto &c) { c.upSampleRate = 50000; }, 1,
     "Invalid upsamplerate specified, ignoring", [](auto &c) { c.upSampleRate = 0; }},
    {"UpSample96kKept", [](auto &c) { c.upSampleRate = 96000; }, 1, "",
     unchanged},
    {"ReplacementGroupFive",
     [](auto &c) {
       // Only the group index is bad. The channel set index 2 has to survive the repair.
       c.replacement[0] = {5, 2};
     },
     0, "\n\tInvalid replacement group index designated =5.  Defaulting to 0\n",
     [](auto &c) { c.replacement[0].groupIndex = 0; }},
    {"ReplacementChannelSetSixteen",
     [](auto &c) {
       // The second pair is used here, with a valid group, so the check must go past the first
       // pair and reset the channel set index alone.
       c.replacement[1] = {1, 16};
     },
     0, "\n\tInvalid replacement chset index designated =16.\n",
     [](auto &c) { c.replacement[1].channelSetIndex = 0; }},
    // The check stops at the first bad pair.
    {"ReplacementStopsAtFirstBadPair",
     [](auto &c) {
       c.replacement[0] = {4, 0};
       // This pair is bad as well but must keep its 9, since the expected configuration repairs
       // only pair 0.
       c.replacement[2] = {9, 0};
     },
     0, "=4.", [](auto &c) { c.replacement[0].groupIndex = 0; }},
    // Checks run in order: a bad mode is not reached after a bad mask.
    {"StopsAtFirstFailure",
     [](auto &c) {
       c.speakerOutMask = 0x40;
       c.mode = 7;
       // If this check were reached, the 9 would become -1 and the comparison with an unchanged
       // configuration would fail.
       c.soundFieldIndex = 9;
     },
     0, "Invalid SpkrOut mask", unchanged},
};

class Validation : public ::testing::TestWithParam<Case> {};

// googletest finds this by argument lookup and shows the name of a failing case; its fallback
// would print the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

TEST_P(Validation, Case) {
  const Case &k = GetParam();
  zorDecoderConfig c = defaults();
  k.change(c);
  // Copied after the change but before validation, so it holds the input with only the predicted
  // repair applied.
  zorDecoderConfig expected = c;
  k.repair(expected);
  OutputCapture capture;
  EXPECT_EQ(zorDecoderValidateConfig(&c), k.result);
  // An empty message demands complete silence, so a valid configuration that prints anything
  // fails.
  if (*k.message) {
    EXPECT_NE(capture.text().find(k.message), std::string::npos) << capture.text();
  } else {
    EXPECT_EQ(capture.text(), "");
  }
  // Compared for rejected configurations too: a failed validation may change nothing except the
  // listed repair.
  EXPECT_TRUE(sameConfig(c, expected));
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(DecoderConfig, Validation, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The list check and the speaker-count check are independent: an unlisted
// mask with too many speakers is reported by both.
TEST(DecoderConfig, UnlistedMaskOverSixSpeakersReportsBothChecks) {
  zorDecoderConfig c = defaults();
  c.speakerOutMask = 0xFFF;
  OutputCapture capture;
  EXPECT_EQ(zorDecoderValidateConfig(&c), 0);
  const std::string text = capture.text();
  const size_t listed = text.find("Invalid SpkrOut mask (0xFFF)");
  ASSERT_NE(listed, std::string::npos) << text;
  EXPECT_NE(text.find("Invalid SpkrOut mask (0xFFF) for K3 decoder (max 6 channels)"),
            std::string::npos)
      << text;
  // The short text is also the beginning of the longer message, so the two searches above could
  // both be met by one report. Searching again from just past the first hit proves there are two.
  EXPECT_NE(text.find("Invalid SpkrOut mask (0xFFF)", listed + 1), std::string::npos) << text;
}

TEST(DecoderConfig, BitDepth) {
  for (zorInt32 bits : {0, 8, 15, 16, 20, 24, 32}) {
    // A new capture for each depth keeps the message of one value from satisfying the check of the
    // next.
    OutputCapture capture;
    // Only the two exact values pass. 20 lies between them and is still refused.
    const zorInt32 want = bits == 16 || bits == 24;
    EXPECT_EQ(ValidateBitDepth(bits), want) << bits;
    if (!want) {
      EXPECT_NE(capture.text().find("invalid bitdepth " + std::to_string(bits) +
                                    ".  Only 16 or 24 is supported"),
                std::string::npos);
    }
  }
}

}  // namespace
