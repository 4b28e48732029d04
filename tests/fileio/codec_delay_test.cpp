/*
 * Checks how decoded PCM is trimmed to the original audio, how a secondary stream is lined up with
 * a primary one by timecode, and how the real-time test keywords are classified. The trimming
 * tests feed numbered samples through the delay control one frame at a time and carry a stream
 * record between calls, so a lost, repeated or shifted sample changes the output. The sync tests
 * initialise the primary record first, then the secondary against the primary's data, and compare
 * positions counted in samples at the primary's rate.
 */
#include "fileio/zor_codec_delay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// A descriptor of `channels` slots from slot 0, each with its own buffer of
// distinct samples (slot * 100000 + sample index of the whole stream).
struct Pcm {
  // The descriptor points into the vectors, so they must not be resized, and a copied Pcm would
  // still point at the source's samples. A frame may hold at most 4096 samples.
  Pcm(int channels, zorUInt32 rate) : buffers(channels, std::vector<zorInt32>(4096)) {
    // This has to come before the loop, which ORs bits into speakerMask.
    std::memset(&d, 0, sizeof d);
    for (int s = 0; s < channels; ++s) {
      d.speakerMask |= 1u << s;
      d.sampleRate[s] = rate;
      d.bitWidth[s] = 24;
      d.sampleBuffer[s] = buffers[s].data();
    }
  }
  // Fills the next frame of n samples, continuing the stream.
  void frame(zorUInt32 n) {
    // Writing restarts at index 0 for each frame while pos runs on: sample 3 of the second
    // 512-sample frame in slot 5 is 500000 + 512 + 3 = 500515.
    for (size_t s = 0; s < buffers.size(); ++s)
      for (zorUInt32 i = 0; i < n; ++i) buffers[s][i] = static_cast<zorInt32>(s * 100000 + pos + i);
    pos += n;
    // The delay control lowers numSamples, so the full length is set again with each frame.
    d.numSamples = n;
  }
  zorPCMDescriptor d;
  std::vector<std::vector<zorInt32>> buffers;
  zorUInt32 pos = 0;
};

// Total and delay are counted at `rate`, which may differ from the rate the samples are decoded
// at.
ZORDecAuxBitstreamData aux(zorUInt64 total, zorUInt16 delay, zorUInt32 rate = 48000) {
  ZORDecAuxBitstreamData a{};
  a.presentationValid = 1;
  a.presentation.isValid = 1;
  a.presentation.Num_Samples_Orig_Audio_At_Max_Fs = total;
  a.presentation.Codec_Delay_At_Max_Fs = delay;
  a.presentation.Max_Sample_Rate_Hz = rate;
  a.presentation.Samples_Per_Frame_At_Max_Fs = 512;
  return a;
}

// Decodes the stream frame by frame through the delay control and returns
// what comes out of slot `slot`.
std::vector<zorInt32> trimmed(Pcm &pcm, const ZORDecAuxBitstreamData &a, zorUInt32 frameLen, int frames,
                              std::vector<zorUInt32> *counts = nullptr, int slot = 0) {
  // One record serves the whole run, because the amount of delay already dropped has to carry over
  // from frame to frame.
  zorFilePlayerStreamRecord r{};
  std::vector<zorInt32> out;
  for (int f = 0; f < frames; ++f) {
    pcm.frame(frameLen);
    zorCodecDelayControl(&a, &r, &pcm.d);
    if (counts) counts->push_back(pcm.d.numSamples);
    // The kept samples are expected at the front of the buffer. With a delay of 700 and 512-sample
    // frames, the second call keeps 324 samples, moved from index 188 to index 0.
    out.insert(out.end(), pcm.buffers[slot].begin(), pcm.buffers[slot].begin() + pcm.d.numSamples);
  }
  return out;
}

std::vector<zorInt32> range(zorInt32 from, zorInt32 to) {
  std::vector<zorInt32> v(to - from);
  std::iota(v.begin(), v.end(), from);
  return v;
}

TEST(CodecDelay, DelayOfTwoFramesThenTheAudio) {
  Pcm pcm(2, 48000);
  std::vector<zorUInt32> counts;
  const auto out = trimmed(pcm, aux(100000, 1024), 512, 4, &counts);
  EXPECT_EQ(counts, (std::vector<zorUInt32>{0, 0, 512, 512}));
  EXPECT_EQ(out, range(1024, 2048));
}

TEST(CodecDelay, EveryOutputIsTheAudioExactly) {
  struct Case {
    zorUInt64 total;
    zorUInt16 delay;
    zorUInt32 frameLen;
  };
  const Case cases[] = {{1000, 480, 512}, {5000, 700, 512}, {412, 1024, 512}, {3, 0, 1024},
                        {2048, 512, 512}, {10, 511, 512},  {100000, 1, 256},
                        // The whole audio inside the frame that ends the delay.
                        {10, 100, 512},   {0, 100, 512},   {300, 1500, 1024}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.delay);
    Pcm pcm(6, 48000);
    // The extra frames run past the end of the audio, where nothing more may come out. Delay 480
    // and total 1000 give 1480 / 512 + 3 = 5 frames.
    const int frames = static_cast<int>((c.delay + c.total) / c.frameLen) + 3;
    for (int slot : {0, 5}) {
      // A new stream for each slot, since the numbering of a used one would no longer begin at 0.
      Pcm p(6, 48000);
      const auto out = trimmed(p, aux(c.total, c.delay), c.frameLen, frames, nullptr, slot);
      EXPECT_EQ(out, range(slot * 100000 + c.delay, slot * 100000 + c.delay + static_cast<zorInt32>(c.total)));
    }
  }
}

TEST(CodecDelay, LastFrameRunningPastTheEndIsCut) {
  // D + T ends 100 samples before the end of frame 3.
  Pcm pcm(1, 48000);
  std::vector<zorUInt32> counts;
  // The total is 956 samples. The first frame gives 512 - 480 = 32, the second 512, and the third
  // the remaining 412.
  trimmed(pcm, aux(3 * 512 - 100 - 480, 480), 512, 5, &counts);
  EXPECT_EQ(counts, (std::vector<zorUInt32>{32, 512, 412, 0, 0}));
}

TEST(CodecDelay, DecodedAtHalfTheFileRate) {
  // A 96 kHz presentation decoded at 48 kHz: delay and length halve.
  Pcm pcm(2, 48000);
  const auto out = trimmed(pcm, aux(2000, 960, 96000), 512, 6);
  EXPECT_EQ(out, range(480, 1480));
}

TEST(CodecDelay, AbsentSlotsAndMissingBuffersAreLeftAlone) {
  Pcm pcm(3, 48000);
  pcm.d.sampleBuffer[1] = nullptr;       // present, no buffer
  pcm.d.speakerMask &= ~(1u << 2);       // absent, buffer kept
  std::vector<zorUInt32> counts;
  const auto before = pcm.buffers[2];
  const auto out = trimmed(pcm, aux(1000, 300), 512, 2, &counts);
  EXPECT_EQ(counts[0], 212u);
  // The two frames give 212 + 512 = 724 samples, short of the total of 1000, so only the delay is
  // cut here. Slot 0 is trimmed as usual beside the unusual slots.
  EXPECT_EQ(out, range(300, 1024));
  EXPECT_EQ(pcm.buffers[2][0], 2 * 100000 + 512);  // the fill of frame 2, not moved
}

TEST(CodecDelay, NothingWithoutAValidPresentation) {
  Pcm pcm(1, 48000);
  ZORDecAuxBitstreamData a = aux(10, 1000);
  // Clearing this one flag is enough to turn trimming off, although presentationValid stays set.
  a.presentation.isValid = 0;
  std::vector<zorUInt32> counts;
  trimmed(pcm, a, 512, 2, &counts);
  EXPECT_EQ(counts, (std::vector<zorUInt32>{512, 512}));
  zorFilePlayerStreamRecord r{};
  pcm.frame(512);
  zorCodecDelayControl(nullptr, &r, &pcm.d);
  EXPECT_EQ(pcm.d.numSamples, 512u);
}

// Start, length and delay are all in samples at `rate`, and the end is stored as start + length.
ZORDecAuxBitstreamData timed(zorUInt64 start, zorUInt64 length, zorUInt32 rate, zorUInt16 delay = 0) {
  ZORDecAuxBitstreamData a = aux(length, delay, rate);
  a.timecodeValid = 1;
  a.timecode.isValid = 1;
  a.timecode.Start_Samples_Since_Midnight = start;
  a.timecode.endSample = start + length;
  return a;
}

TEST(SecondarySync, LateSecondaryWaitsForThePrimary) {
  const ZORDecAuxBitstreamData pa = timed(48000 * 10, 48000 * 60, 48000, 480);
  // Not const, because initialising the secondary can rescale its codec delay in place.
  ZORDecAuxBitstreamData sa = timed(48000 * 12, 48000 * 5, 48000);
  zorFilePlayerStreamRecord p{}, s{};
  zorStreamRecordInitPrimary(&p, &pa);
  zorStreamRecordInitSecondary(&s, &sa, &pa);
  EXPECT_EQ(p.startSample, 48000u * 10 - 480);
  EXPECT_EQ(s.startSample, 48000u * 12);
  zorUInt64 frame = 0;
  EXPECT_EQ(zorSecondaryAlignFrame(&p, &s, &pa, &sa, &frame), 0);  // not yet inside
  Pcm pcm(2, 48000);
  int framesBefore = 0;
  // Ends only because the sync control moves the primary position on by each frame's samples.
  while (!zorSecondaryInSpan(&p, &s)) {
    pcm.frame(512);
    zorMixingTimecodeSyncControl(1, &p, &s, &pcm.d);
    ++framesBefore;
  }
  // The gap is 576000 - 479520 = 96480 samples. 188 frames cover 96256, so the count rounds up to
  // 189.
  EXPECT_EQ(framesBefore, (2 * 48000 + 480 + 511) / 512);
  // Inside the span the secondary is moved to the frame playing now.
  ASSERT_EQ(zorSecondaryAlignFrame(&p, &s, &pa, &sa, &frame), 1);
  // Frame numbers start at 1 and a partial frame rounds up. 189 frames put the primary 288 samples
  // into the span, so the secondary continues at frame 2.
  EXPECT_EQ(frame, (p.currentSample - s.startSample + 511) / 512 + 1);
  while (zorSecondaryInSpan(&p, &s)) {
    pcm.frame(512);
    zorMixingTimecodeSyncControl(1, &p, &s, &pcm.d);
  }
  EXPECT_GT(p.currentSample, s.endSample);
  // No secondary: the position is not advanced.
  const zorUInt64 now = p.currentSample;
  zorMixingTimecodeSyncControl(0, &p, &s, &pcm.d);
  EXPECT_EQ(p.currentSample, now);
}

// 44.1 kHz against 48 kHz: the secondary's positions are scaled exactly
// (an integer ratio would be 0 and the secondary would never play).
TEST(SecondarySync, RatesOf44100And48000) {
  const ZORDecAuxBitstreamData pa = timed(0, 48000 * 30, 48000);
  ZORDecAuxBitstreamData sa = timed(44100 * 10, 44100 * 5, 44100, 441);
  zorFilePlayerStreamRecord p{}, s{};
  zorStreamRecordInitPrimary(&p, &pa);
  zorStreamRecordInitSecondary(&s, &sa, &pa);
  // 441 samples at 44.1 kHz last as long as 480 at 48 kHz. The converted delay is written back to
  // the secondary's data and also taken off its start.
  EXPECT_EQ(sa.presentation.Codec_Delay_At_Max_Fs, 480);
  EXPECT_EQ(s.startSample, 48000u * 10 - 480);
  EXPECT_EQ(s.endSample, 48000u * 15);
  // Positions are converted to the primary's rate, but the record keeps the stream's own rate.
  EXPECT_EQ(s.sampleRate, 44100u);
  p.currentSample = 48000 * 11;
  EXPECT_EQ(zorSecondaryInSpan(&p, &s), 1);
  zorUInt64 frame = 0;
  ASSERT_EQ(zorSecondaryAlignFrame(&p, &s, &pa, &sa, &frame), 1);
  // 48480 samples at 48 kHz; a 512-sample frame at 44.1 kHz is 557 of them.
  EXPECT_EQ(frame, (48480 + 556) / 557 + 1);
  // The reverse pairing works as well.
  ZORDecAuxBitstreamData pb = timed(0, 44100 * 30, 44100);
  ZORDecAuxBitstreamData sb = timed(48000 * 10, 48000 * 5, 48000);
  zorFilePlayerStreamRecord p2{}, s2{};
  zorStreamRecordInitPrimary(&p2, &pb);
  zorStreamRecordInitSecondary(&s2, &sb, &pb);
  EXPECT_EQ(s2.startSample, 44100u * 10);
  EXPECT_EQ(s2.endSample, 44100u * 15);
}

TEST(SecondarySync, WithoutTimecodesTheSecondaryAlwaysPlays) {
  ZORDecAuxBitstreamData none{};
  zorFilePlayerStreamRecord p{}, s{};
  zorStreamRecordInitPrimary(&p, &none);
  zorStreamRecordInitSecondary(&s, &none, &none);
  // Without a valid timecode the record stays uninitialised and takes 48000 as its rate.
  EXPECT_EQ(p.isInitialised, 0u);
  EXPECT_EQ(p.sampleRate, 48000u);
  EXPECT_EQ(zorSecondaryInSpan(&p, &s), 1);
  zorUInt64 frame = 0;
  EXPECT_EQ(zorSecondaryAlignFrame(&p, &s, &none, &none, &frame), 0);
  // Rates of 0 divide nothing.
  ZORDecAuxBitstreamData pz = timed(100, 1000, 0), sz = timed(50, 1000, 0);
  zorStreamRecordInitPrimary(&p, &pz);
  zorStreamRecordInitSecondary(&s, &sz, &pz);
  // Position 200 lies inside both spans as given, 100 to 1100 and 50 to 1050, so the refusal is
  // due to the zero rates.
  p.currentSample = 200;
  EXPECT_EQ(zorSecondaryAlignFrame(&p, &s, &pz, &sz, &frame), 0);
}

TEST(RealTimeTest, Keywords) {
  struct Case {
    std::string text;
    zorInt32 code;
    std::string after;
  };
  const Case cases[] = {{"ad_fade", 0, "ad_fade"},         {"AD_PAN", 1, "ad_pan"},
                        {"ad_front", 2, "ad_front"},       {"Ad_Center", 3, "ad_center"},
                        {"ad_surround", 4, "ad_surround"}, {"ad_user", 5, "ad_user"},
                        {"ca_front", 6, "ca_front"},       {"CA_CENTER", 7, "ca_center"},
                        {"ca_surround", 8, "ca_surround"}, {"ca_user", 9, "ca_user"},
                        {"ad-fade", 10, "ad-fade"},        {"", 10, ""},
                        {"ad_fade ", 10, "ad_fade "}};
  // Copied by value because the classifier lowercases the text in place. The whole string has to
  // match: a trailing blank already gives 10, the code for no keyword.
  for (Case c : cases) {
    EXPECT_EQ(zorClassifyRealTimeTest(c.text.data()), c.code) << c.after;
    EXPECT_EQ(c.text, c.after);
  }
}

}  // namespace
