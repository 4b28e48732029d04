/*
 * Feeds short streams of core audio frames through one decoder pipeline per test and judges the
 * PCM collected per speaker slot. Hand-built tone frames must match a reference synthesis bit for
 * bit, silent frames must give only zeros, and trans-encoded sine tones must return with little
 * error after a fixed delay. The first and last checks run over the same grid of layouts, so a
 * layout added there reaches both. Each test joins its frames into one stream and confirms the
 * frame count before looking at samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"

namespace {

using namespace zortest;

// The argument order differs from toneFrame's, which takes the sub-frame counts before the band
// and the LFE flag.
CoreFrame audioFrame(int channels, bool lfe, uint32_t sfreq, int band, int subFrames = 1, int subSubFrames = 4,
                     bool silent = false) {
  CoreFrame f = toneFrame(channels, subFrames, subSubFrames, band, lfe, silent);
  f.header.sfreq = sfreq;
  return f;
}

// sfreq is the code put in the core header and rate is the same rate in Hz, so the two must agree:
// 8 goes with 44100, 13 with 48000.
struct Case {
  int channels;
  bool lfe;
  uint32_t sfreq, rate;
  bool inSubstream;
};

std::string caseName(const Case &c);

class CAEndToEnd : public testing::TestWithParam<Case> {};

// The plumbing: the decoder's PCM is the synthesis of its own rebuilt subband
// samples, slot by slot. The decode itself is judged against its input below.
TEST_P(CAEndToEnd, PcmIsTheSynthesisOfTheSubbandSamples) {
  const Case &c = GetParam();
  OutputCapture quiet;
  std::vector<CoreFrame> frames;
  std::vector<std::vector<uint8_t>> bytes;
  for (int i = 0; i < 3; ++i) {
    frames.push_back(audioFrame(c.channels, c.lfe, c.sfreq, 3 + i));
    // The builder works on a copy, so the frame kept for referencePcm stays as it was made.
    CoreFrame copy = frames.back();
    auto core = buildCoreAudioFrame(copy, Layout::kBE16);
    bytes.push_back(c.inSubstream ? wrapCoreInSubstream(core, c.rate == 44100 ? 6 : 12) : core);
  }
  CAPipeline p;
  const auto results = p.decodeStream(concatFrames(bytes));
  ASSERT_EQ(results.size(), 3u);
  for (const FrameResult &r : results) {
    EXPECT_EQ(r.segmentResult, 1);
    ASSERT_EQ(r.parseResult, 1);
    // One sub-frame of 4 sub-sub-frames, the defaults of audioFrame.
    EXPECT_EQ(r.total, 4u);
    for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
  }
  const SlotPcm ref = referencePcm(frames);
  const SlotPcm &got = p.pcm();
  EXPECT_EQ(got.speakerMask, ref.speakerMask);
  EXPECT_EQ(got.sampleRate, c.rate);
  EXPECT_EQ(p.decoder()->goodFrames, 3u);
  // Two silent outputs would also compare equal, so at least one sample must be non-zero.
  bool nonZero = false;
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    ASSERT_EQ(got.slots[s].size(), ref.slots[s].size()) << "slot " << s;
    EXPECT_EQ(got.slots[s], ref.slots[s]) << "slot " << s;
    for (int32_t v : got.slots[s]) nonZero |= v != 0;
  }
  EXPECT_TRUE(nonZero);
  EXPECT_EQ(got.slots[ZOR_PCM_SLOT_LFE1].empty(), !c.lfe);
}

// 3 channel counts x 2 LFE x 2 rates x 2 wrappings = 24 cases.
std::vector<Case> allLayouts() {
  std::vector<Case> cases;
  for (int channels : {1, 2, 5})
    for (bool lfe : {false, true})
      for (bool is441 : {false, true})
        for (bool inSubstream : {false, true})
          cases.push_back(Case{channels, lfe, is441 ? 8u : 13u, is441 ? 44100u : 48000u, inSubstream});
  return cases;
}

// Test names must be unique and hold only letters, digits and underscores; five channels with LFE
// at 44100 in a substream give "5Lfe_44k1_inSubstream".
std::string caseName(const Case &c) {
  return std::to_string(c.channels) + (c.lfe ? "Lfe" : "") + (c.rate == 44100 ? "_44k1" : "_48k") +
         (c.inSubstream ? "_inSubstream" : "_core");
}

INSTANTIATE_TEST_SUITE_P(Layouts, CAEndToEnd, testing::ValuesIn(allLayouts()),
                         [](const testing::TestParamInfo<Case> &i) { return caseName(i.param); });

TEST(CAEndToEndSilence, ZeroSamplesDecodeToSilence) {
  OutputCapture quiet;
  std::vector<std::vector<uint8_t>> bytes;
  for (int i = 0; i < 3; ++i) {
    CoreFrame f = audioFrame(5, true, 13, 0, 2, 2, true);
    bytes.push_back(buildCoreAudioFrame(f, Layout::kBE16));
  }
  CAPipeline p;
  const auto results = p.decodeStream(concatFrames(bytes));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].total, 4u);  // 2 sub-frames of 2 sub-sub-frames
  EXPECT_EQ(p.pcm().speakerMask, 0x3Fu);
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    if (!(p.pcm().speakerMask & (1u << s))) continue;
    // 3 frames x 4 sub-sub-frames x 256 samples = 3072 per slot.
    EXPECT_EQ(p.pcm().slots[s].size(), 3u * 4u * 256u);
    for (int32_t v : p.pcm().slots[s]) ASSERT_EQ(v, 0) << "slot " << s;
  }
}

}  // namespace

namespace {

// An oracle outside the decoder: trans-encoder frames of known tones, decoded
// through the segmenter and the CA decoder, must give the tones back after the
// codec delay (480 samples) at the round trip's quality. Gain is fitted by
// least squares, so the figure is the signal-to-(noise + distortion) ratio.
double sinadDb(const std::vector<int32_t> &in, const std::vector<int32_t> &out, size_t lag, size_t from,
               size_t count) {
  // Sums are kept in double because a product of two samples near 2e6 is about 4e12, far beyond 32
  // bits. The input must not be all zero in the window, or the gain divides by zero.
  double xy = 0, xx = 0;
  for (size_t n = from; n < from + count; ++n) {
    xy += static_cast<double>(in[n]) * out[n + lag];
    xx += static_cast<double>(in[n]) * in[n];
  }
  const double g = xy / xx;
  double err = 0;
  for (size_t n = from; n < from + count; ++n) {
    const double e = out[n + lag] - g * in[n];
    err += e * e;
  }
  return 10 * std::log10(g * g * xx / err);
}

class CAEndToEndTones : public testing::TestWithParam<Case> {};

TEST_P(CAEndToEndTones, TranscodedTonesComeBackAfterTheCodecDelay) {
  const Case &c = GetParam();
  OutputCapture quiet;
  const int frames = 16;
  const size_t len = 512 * frames;
  // Each channel has its own tone, so swapped channels would fit badly and fail.
  const double freqs[5] = {997, 1503, 440.5, 2711, 5100};
  std::vector<std::vector<int32_t>> in;
  for (int ch = 0; ch < c.channels; ++ch) {
    std::vector<int32_t> s(len);
    for (size_t n = 0; n < len; ++n)
      s[n] = static_cast<int32_t>(std::lround(2e6 * std::sin(2 * M_PI * freqs[ch] * n / c.rate + ch)));
    in.push_back(s);
  }
  // The LFE input comes after the main channels and is silent; only its slot's presence is
  // checked.
  if (c.lfe) in.push_back(std::vector<int32_t>(len, 0));
  const auto coded = encodeCoreFrames(c.channels, c.lfe, static_cast<int>(c.rate), in, frames);
  ASSERT_EQ(coded.size(), static_cast<size_t>(frames));
  std::vector<std::vector<uint8_t>> bytes;
  for (const auto &f : coded) bytes.push_back(c.inSubstream ? wrapCoreInSubstream(f, c.rate == 44100 ? 6 : 12) : f);
  CAPipeline p;
  const auto results = p.decodeStream(concatFrames(bytes));
  ASSERT_EQ(results.size(), static_cast<size_t>(frames));
  EXPECT_EQ(p.decoder()->goodFrames, static_cast<uint32_t>(frames));
  const SlotPcm &got = p.pcm();
  EXPECT_EQ(got.sampleRate, c.rate);
  std::vector<int> slots;
  // Channels are matched to slots in ascending order: a stereo mask of 0x6 gives slots 1 and 2 for
  // channels 0 and 1.
  for (int s = 0; s < 5; ++s)
    if (got.speakerMask & (1u << s)) slots.push_back(s);
  ASSERT_EQ(slots.size(), static_cast<size_t>(c.channels));
  EXPECT_EQ(got.slots[ZOR_PCM_SLOT_LFE1].empty(), !c.lfe);
  for (int ch = 0; ch < c.channels; ++ch) {
    const auto &out = got.slots[static_cast<size_t>(slots[static_cast<size_t>(ch)])];
    ASSERT_EQ(out.size(), len);
    // Skips 2048 samples at the start and 1024 at the end. Of 8192 samples 5120 are measured, and
    // with the lag the last output index read is 7647, still in range.
    const double sinad = sinadDb(in[static_cast<size_t>(ch)], out, 480, 2048, len - 2048 - 1024);
    EXPECT_GT(sinad, 77.0) << "channel " << ch;  // measured: 79.9 to 87.8 dB
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CAEndToEndTones, testing::ValuesIn(allLayouts()),
                         [](const testing::TestParamInfo<Case> &i) { return caseName(i.param); });

}  // namespace
