// The digital output through the frame player's decode call: the bursts of
// every sub-frame, taken apart by a receiver and re-captured by the frame
// parser, decode to the PCM the player gave; in trans-encode mode the
// re-encoded frames decode to that PCM at the encoder's quality; with
// primary-only decoding the stream's own cores go out one frame late.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "../transencoder/transenc_test_util.h"
#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/frame_player_harness.h"
#include "support/output_capture.h"
#include "support/parser_harness.h"
#include "support/spdif_receiver.h"
#include "support/transenc_streams.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

// Applied to the player under test and to the player that decodes its bursts again, so that
// fade-in, dialogue normalisation or range compression cannot make two decodes of the same cores
// differ in level.
void neutralLevels(ZORDecFramePlayerInstance *h) {
  ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
  ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
}

// Bursts of `period` pairs each.
std::vector<SpdifBurst> bursts(const std::vector<SpdifPair> &pairs, size_t period) {
  // Pairs left over after the last full period are dropped without a report: 1100 pairs at a
  // period of 512 give two bursts and 76 unread pairs. Callers therefore check the burst count,
  // and `period` must not be zero or the loop would not advance.
  std::vector<SpdifBurst> out;
  for (size_t at = 0; at + period <= pairs.size(); at += period)
    out.push_back(receiveSpdifBurst(pairs.data() + at, period));
  return out;
}

// Joins the payloads back to back, without the zero stuffing between bursts, so the result can be
// fed to a decoder as one elementary stream.
std::vector<uint8_t> payloads(const std::vector<SpdifBurst> &b) {
  std::vector<uint8_t> s;
  for (const SpdifBurst &x : b) s.insert(s.end(), x.payload.begin(), x.payload.end());
  return s;
}

// The ASSERT on the slot sizes leaves this helper and not the calling test; it also guards the
// vector comparison and the printing that follow it.
void expectSamePcm(const SlotPcm &got, const SlotPcm &want) {
  EXPECT_EQ(got.speakerMask, want.speakerMask);
  bool nonZero = false;
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    ASSERT_EQ(got.slots[s].size(), want.slots[s].size()) << "slot " << s;
    EXPECT_TRUE(got.slots[s] == want.slots[s]) << "slot " << s;
    // Two silent outputs would compare equal, so at least one wanted sample must differ from zero
    // for the comparison to count.
    for (int32_t v : want.slots[s]) nonZero |= v != 0;
  }
  EXPECT_TRUE(nonZero);
}

// Runs two frame lengths, plus a core wrapped in a substream. The bursts are checked twice: byte
// for byte against the cores that were built, and by decoding them again and comparing the PCM.
TEST(SpdifOutputEndToEnd, PassThroughBurstsDecodeToThePlayersPcm) {
  OutputCapture quiet;
  struct Case {
    int subSubFrames;  // 2: 512 samples, 4: 1024
    bool inSubstream;
  };
  for (const Case &c : {Case{2, false}, Case{4, false}, Case{2, true}}) {
    // A sub-sub-frame holds 256 samples, so 2 of them give 512 and 4 give 1024. The same number
    // serves below as the burst period in sample pairs.
    const uint32_t samples = static_cast<uint32_t>(c.subSubFrames) * 256;
    SCOPED_TRACE(testing::Message() << samples << " samples" << (c.inSubstream ? ", in a substream" : ""));
    std::vector<std::vector<uint8_t>> cores, frames;
    for (int i = 0; i < 4; ++i) {
      CoreFrame f = toneFrame(5, 1, c.subSubFrames, 2 + i, true);
      // The bare core is kept even when the stream carries it wrapped, because the burst payload
      // is compared with the core and not with the stream's frame.
      cores.push_back(buildCoreAudioFrame(f, Layout::kBE16));
      frames.push_back(c.inSubstream ? wrapCoreInSubstream(cores.back(), 12) : cores.back());
    }
    FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
      neutralLevels(h);
      ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(h);
    });
    const auto results = player.decodeStream(concatFrames(frames));
    ASSERT_EQ(results.size(), frames.size());
    for (const auto &r : results) {
      EXPECT_EQ(r.subFrames, static_cast<uint32_t>(c.subSubFrames));
      for (int rc : r.results) ASSERT_EQ(rc, 0);
    }
    // Each sub-frame carries its equal share of the frame's burst.
    for (uint32_t n : player.digitalCounts()) EXPECT_EQ(n, samples / static_cast<uint32_t>(c.subSubFrames));
    const auto received = bursts(player.digital(), samples);
    ASSERT_EQ(received.size(), frames.size());
    for (size_t f = 0; f < received.size(); ++f) {
      EXPECT_TRUE(received[f].preamble);
      // The expected Pc depends on the frame length, and this choice knows two lengths; a new case
      // with another length needs its own value here.
      EXPECT_EQ(received[f].pc, samples == 512 ? 0x000B : 0x010C);
      EXPECT_EQ(received[f].payload, cores[f]) << "frame " << f;
      EXPECT_TRUE(received[f].zerosAfter);
    }
    // The second player gets the neutral levels but no digital output, since its PCM alone is of
    // interest.
    FramePlayerHarness again(neutralLevels);
    ASSERT_EQ(again.decodeStream(payloads(received)).size(), frames.size());
    expectSamePcm(again.pcm(), player.pcm());
  }
}

// Each channel has its own frequency, so channels that were swapped in the chain would show up as
// a very poor signal-to-noise ratio.
std::vector<std::vector<int32_t>> tones51(size_t len) {
  const double freqs[6] = {997, 1503, 440.5, 2711, 5100, 61};
  std::vector<std::vector<int32_t>> in;
  for (int ch = 0; ch < 6; ++ch) in.push_back(transenc_test::tone(len, freqs[ch], 48000, 2e6, ch));
  return in;
}

// Re-encoding is lossy, so the PCM cannot be compared for equality as in the pass-through test.
// The delay of each measured slot is found first, then the noise is measured at that delay.
TEST(SpdifOutputEndToEnd, TransEncodedBurstsDecodeToThePlayersPcm) {
  OutputCapture quiet;
  constexpr int kFrames = 24;
  const auto stream = concatFrames(encodeCoreFrames(5, 1, 48000, tones51(512 * kFrames), kFrames));
  FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
    neutralLevels(h);
    ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(h);
  });
  ASSERT_EQ(player.decodeStream(stream).size(), static_cast<size_t>(kFrames));
  const auto received = bursts(player.digital(), 512);
  // One re-encoded frame for each 512 decoded samples.
  ASSERT_EQ(received.size(), static_cast<size_t>(kFrames));
  // bursts() ignores an incomplete tail, so the total is checked as well: 512 x 24 = 12288 pairs
  // with nothing left over.
  EXPECT_EQ(player.digital().size(), 512u * kFrames);
  for (const SpdifBurst &b : received) {
    EXPECT_TRUE(b.preamble);
    EXPECT_EQ(b.pc, 0x000B);
    // Equal to 2032 x 8, the payload length of 2032 bytes counted in bits.
    EXPECT_EQ(b.pd, 16256);
    EXPECT_TRUE(b.zerosAfter);
  }
  CAPipeline decoded;
  const auto frames = decoded.decodeStream(payloads(received));
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  for (const auto &f : frames) EXPECT_EQ(f.parseResult, 1);
  const SlotPcm &in = player.pcm(), &out = decoded.pcm();
  ASSERT_EQ(out.speakerMask, in.speakerMask);
  // Leaves out 2048 samples at both ends, where the start and the end of the stream would disturb
  // the measurement. A slot of 12288 samples gives a window of 8192 from sample 2048. The
  // subtraction is unsigned, so the stream must stay longer than 4096 samples.
  const size_t len = in.slots[0].size(), from = 2048, count = len - 4096;
  // Slots 0 to 4 are measured; the sixth channel gets no quality limit here.
  for (int s = 0; s < 5; ++s) {
    std::vector<int32_t> y = out.slots[s];
    // Pads or cuts the decoded slot to `len + 2048` values whatever length came back, which leaves
    // room for the window shifted by the delay.
    y.resize(len + 2048, 0);
    const int lag = transenc_test::delayOf(in.slots[s], y, 1200, from, count);
    const double snr = transenc_test::snrDb(in.slots[s], y, lag, from, count);
    std::printf("trans-encoded slot %d: delay %d, snr %.1f dB\n", s, lag, snr);
    // Measured 53.3..59.4 dB (the tones make the delay ambiguous by periods).
    EXPECT_GT(snr, 50) << "slot " << s;
  }
}

// Five frames go in and five bursts come out, but the first is empty. Burst f carries core f - 1,
// so cores 0 to 3 are seen and the last one is not among the bursts.
TEST(SpdifOutputEndToEnd, PrimaryOnlyPassesTheCoresThroughOneFrameLate) {
  OutputCapture quiet;
  constexpr int kFrames = 5;
  const auto coded = encodeCoreFrames(5, 1, 48000, tones51(512 * kFrames), kFrames);
  FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
    neutralLevels(h);
    // Trans-encoding stays enabled here; adding the primary-only setting is what makes the
    // stream's own cores appear in place of re-encoded ones.
    ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(h);
    ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(h);
  });
  ASSERT_EQ(player.decodeStream(concatFrames(coded)).size(), static_cast<size_t>(kFrames));
  const auto received = bursts(player.digital(), 512);
  ASSERT_EQ(received.size(), static_cast<size_t>(kFrames));
  EXPECT_FALSE(received[0].preamble);  // the empty staging entry
  for (size_t f = 1; f < received.size(); ++f) {
    EXPECT_TRUE(received[f].preamble);
    // Pd counts bits, hence the 2032 payload bytes times 8.
    EXPECT_EQ(received[f].pd, 2032 * 8);
    EXPECT_EQ(received[f].payload, coded[f - 1]) << "burst " << f;
  }
}

}  // namespace
