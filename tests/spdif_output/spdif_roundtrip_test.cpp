// Round trips through the digital output: bursts taken apart as a receiver
// does (preamble, Pd, payload) and the payloads re-captured by the frame
// parser and decoded; for pass-through against the original stream, for
// trans-encoding against the PCM that went in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "../transencoder/transenc_test_util.h"
#include "spdif_output/zor_spdif_output.h"
#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/frame_segments.h"
#include "support/output_capture.h"
#include "support/parser_harness.h"
#include "support/spdif_receiver.h"
#include "transencoder/zor_transencoder_adapter.h"

namespace {

using transenc_test::Signal;

using Pair = zortest::SpdifPair;
using Burst = zortest::SpdifBurst;

// The controller keeps raw pointers into both vectors, since later calls pass only the controller.
// A copy of this struct would still write into the first one's buffers.
struct Spdif {
  std::vector<zorInt32> left = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS);
  std::vector<zorInt32> right = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS);
  zorSPDIFController c{};
  Spdif() {
    zorInt32 *const buffers[2] = {left.data(), right.data()};
    zorSPDIFInitialiseController(&c, buffers);
  }
  // The buffers and numSamples belong to the last prepare call, which starts again at index 0, so
  // take() must run before the next one or that part is lost.
  void take(std::vector<Pair> &out) const {
    for (uint32_t i = 0; i < c.output.numSamples; ++i) out.emplace_back(left[i], right[i]);
  }
};

Burst receive(const Pair *p, size_t pairs) { return zortest::receiveSpdifBurst(p, pairs); }

// ---- Pass-through ----

struct PassCase {
  int channels;
  bool lfe;
  int subFrames, subSubFrames;
  bool inSubstream;
  uint16_t pc;  // 0: no preamble
};

TEST(SpdifPassThroughRoundTrip, BurstsReCapturedGiveTheSameFramesAndPcm) {
  // Pc goes with the frame length, subFrames x subSubFrames x 256: 512 samples give 0x000B, 1024
  // give 0x010C, 2048 give 0x020D, and a 4096-sample frame goes out without a preamble.
  const PassCase cases[] = {
      {2, false, 1, 2, false, 0x000B}, {5, true, 1, 2, false, 0x000B}, {5, true, 1, 2, true, 0x000B},
      {2, true, 1, 4, false, 0x010C},  {5, false, 2, 4, true, 0x020D}, {1, false, 4, 4, false, 0},
  };
  zortest::OutputCapture quiet;
  for (const PassCase &c : cases) {
    const uint32_t samples = static_cast<uint32_t>(c.subFrames * c.subSubFrames) * 256;
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << samples << " samples"
                                    << (c.inSubstream ? ", in a substream" : ""));
    // cores keeps the plain frame even when frames holds it wrapped under another sync word.
    // Bursts are compared with the plain one, so the output has to put the core sync back.
    std::vector<std::vector<uint8_t>> cores, frames;
    for (int i = 0; i < 3; ++i) {
      // The tone sits in another band for each frame (2, 3, 4), so a burst built from the wrong
      // frame fails the byte comparison.
      zortest::CoreFrame f = zortest::toneFrame(c.channels, c.subFrames, c.subSubFrames, 2 + i, c.lfe);
      cores.push_back(zortest::buildCoreAudioFrame(f, zortest::Layout::kBE16));
      frames.push_back(c.inSubstream ? zortest::wrapCoreInSubstream(cores.back(), 12) : cores.back());
    }
    const auto stream = zortest::concatFrames(frames);
    const auto captured = zortest::framesOf(zortest::captureAll(stream, zortest::wholeChunks(stream.size())));
    ASSERT_EQ(captured.size(), 3u);

    // However the period is split, the joined parts must form the same burst; 512 samples in 16
    // parts are 32 samples a call.
    for (uint32_t parts : {1u, 2u, 4u, 8u, 16u}) {
      SCOPED_TRACE(testing::Message() << parts << " parts");
      std::vector<uint8_t> received;
      for (size_t f = 0; f < captured.size(); ++f) {
        zortest::FrameSegments seg(captured[f]);
        ASSERT_NE(seg.asset(), nullptr);
        Spdif s;
        zorSPDIFSetupCoreSegmentPointer(&s.c, seg.asset());
        std::vector<Pair> period;
        for (uint32_t i = 0; i < parts; ++i) {
          zorSPDIFPrepareSubSubFrameOutput(&s.c, i, parts);
          ASSERT_EQ(s.c.output.numSamples, samples / parts);
          s.take(period);
        }
        ASSERT_EQ(period.size(), samples);
        const Burst b = receive(period.data(), period.size());
        EXPECT_EQ(b.preamble, c.pc != 0);
        if (c.pc != 0) {
          EXPECT_EQ(b.pc, c.pc);
          EXPECT_EQ(b.pd, cores[f].size() * 8);
          EXPECT_EQ(b.payload, cores[f]);
        } else {
          // Without Pd nothing tells the receiver where the frame ends, so the payload may be
          // longer and only its beginning is compared.
          ASSERT_GE(b.payload.size(), cores[f].size());
          EXPECT_TRUE(std::equal(cores[f].begin(), cores[f].end(), b.payload.begin()));
        }
        EXPECT_TRUE(b.zerosAfter);
        received.insert(received.end(), cores[f].begin(), cores[f].end());
      }
      // The receiver's stream decodes as the core stream the bursts came from.
      zortest::CAPipeline original, fromBursts;
      original.decodeStream(stream);
      const auto results = fromBursts.decodeStream(received);
      ASSERT_EQ(results.size(), 3u);
      for (const auto &r : results) EXPECT_EQ(r.parseResult, 1);
      EXPECT_EQ(fromBursts.pcm().speakerMask, original.pcm().speakerMask);
      for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot)
        EXPECT_EQ(fromBursts.pcm().slots[slot], original.pcm().slots[slot]) << "slot " << slot;
      // Two pipelines that decoded nothing would also compare equal. Slot 0 is C and slot 1 is L,
      // so mono fills the first and the other layouts at least the second.
      EXPECT_FALSE(original.pcm().slots[0].empty() && original.pcm().slots[1].empty());
    }
  }
}

// ---- Trans-encoding ----

struct Adapter {
  zorTransEncoderConfig config{};
  std::unique_ptr<zorTransEncoderState> state = std::make_unique<zorTransEncoderState>();
  Spdif spdif;
  std::vector<Burst> bursts;

  Adapter() {
    zorTransEncoderInitConfig(&config);
    config.enabled = 1;
    // A fade-in would change the first samples, while the payload test expects the same bytes as a
    // bare encoder gives for the unfaded input.
    config.fadeInDisabled = 1;
    // ASSERT_* cannot be used in a constructor, so a failed initialisation is recorded and the
    // test runs on.
    EXPECT_EQ(zorInitialiseTransEncoder(state.get(), &config), 1);
  }
  ~Adapter() { zorDeInitialiseTransEncoder(state.get()); }

  // Feeds per-slot PCM (24 bits) in blocks and takes the bursts after each.
  void feed(uint32_t mask, uint32_t rate, const std::vector<Signal> &slots, size_t block) {
    const size_t total = slots[0].size();
    // A last block shorter than `block` is dropped, so callers pass whole multiples.
    for (size_t at = 0; at + block <= total; at += block) {
      std::vector<Signal> copies(ZOR_PCM_NUM_SLOTS);
      zorPCMDescriptor d{};
      d.speakerMask = mask;
      d.numSamples = static_cast<zorUInt32>(block);
      size_t k = 0;
      for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
        // k counts signals while s counts slots: with mask 0x6, slots[0] goes to slot 1 (L) and
        // slots[1] to slot 2 (R). The caller must give one signal per mask bit, in rising slot
        // order.
        if (!(mask & (1u << s))) continue;
        copies[s].assign(slots[k].begin() + static_cast<long>(at), slots[k].begin() + static_cast<long>(at + block));
        d.sampleBuffer[s] = copies[s].data();
        d.bitWidth[s] = 24;
        d.sampleRate[s] = rate;
        ++k;
      }
      zorPerformTransEncode(state.get(), nullptr, &d, static_cast<zorUInt32>(block));
      zorSPDIFPrepareTranscoderOutput(&spdif.c, state.get(), 1);
      std::vector<Pair> out;
      spdif.take(out);
      // A failure here leaves only feed(), not the test, which is why the callers check the number
      // of bursts as well. One call may give several bursts, one per 512 pairs.
      ASSERT_EQ(out.size() % 512, 0u);
      for (size_t b = 0; b < out.size(); b += 512) bursts.push_back(receive(out.data() + b, 512));
    }
  }
  std::vector<uint8_t> stream() const {
    std::vector<uint8_t> s;
    for (const Burst &b : bursts) s.insert(s.end(), b.payload.begin(), b.payload.end());
    return s;
  }
};

constexpr uint32_t k51 = 0x3F;  // C L R Ls Rs LFE

// Signals come in slot order, LFE last. Each main channel has its own noise seed (70 to 74), so
// swapped channels would show up as a poor signal-to-noise ratio.
std::vector<Signal> programme51(size_t n, double rate) {
  std::vector<Signal> in;
  for (int ch = 0; ch < 5; ++ch)
    in.push_back(transenc_test::lowPassNoise(n, 1e6, 0.3, 70u + static_cast<unsigned>(ch)));
  in.push_back(transenc_test::tone(n, 40, rate, 2e6));
  return in;
}

TEST(SpdifTransEncodeRoundTrip, BurstPayloadIsTheLibrarysFrame) {
  const size_t frames = 6, n = 512 * frames;
  const auto in = programme51(n, 48000);
  Adapter a;
  a.feed(k51, 48000, in, 512);
  ASSERT_EQ(a.bursts.size(), frames);
  // One reference encoder runs through all frames, like the adapter's, so that any state carried
  // between frames stays in step.
  transenc_test::Encoder ref;
  ASSERT_TRUE(ref.init(5, 1, 48000));
  for (size_t f = 0; f < frames; ++f) {
    const Burst &b = a.bursts[f];
    EXPECT_TRUE(b.preamble);
    EXPECT_EQ(b.pc, 0x000B);
    // Pd counts bits: 2032 bytes x 8 = 16256.
    EXPECT_EQ(b.pd, 16256);
    ASSERT_GT(ref.encode(in, f * 512), 0);
    const auto expected = ref.streamBytes();
    EXPECT_EQ(b.payload, std::vector<uint8_t>(expected.begin(), expected.begin() + 2032)) << "frame " << f;
    EXPECT_TRUE(b.zerosAfter);
  }
}

TEST(SpdifTransEncodeRoundTrip, FramesPerInputAtHighRates) {
  for (uint32_t rate : {96000u, 192000u}) {
    SCOPED_TRACE(rate);
    // A block always covers 512 samples at 48 kHz, one core frame: 1024 input samples at 96 kHz,
    // 2048 at 192 kHz. Five blocks must therefore give five bursts at either rate.
    const uint32_t decimation = rate > 96000 ? 2 : 1;
    const size_t n = 1024 * decimation * 5;
    std::vector<Signal> in = {transenc_test::tone(n, 1000, rate, 1e6), transenc_test::tone(n, 1500, rate, 1e6)};
    Adapter a;
    a.feed(0x6, rate, in, 1024 * decimation);
    EXPECT_EQ(a.bursts.size(), n / (1024 * decimation));
    EXPECT_EQ(a.spdif.c.output.sampleRate[ZOR_PCM_SLOT_L], 48000u);
    for (const Burst &b : a.bursts) EXPECT_EQ(b.pd, 16256);
  }
}

// The decoded bursts keep the trans-encoder's own quality, and a second
// generation (the decoded PCM trans-encoded again) loses little more.
TEST(SpdifTransEncodeRoundTrip, DecodedBurstsKeepTheEncodersQuality) {
  const size_t frames = 40, n = 512 * frames;
  const auto in = programme51(n, 48000);
  std::vector<Signal> generation = in;
  // Measured: first generation 35.7..36.1 dB, second 34.3..34.6 dB.
  const double minSnr[2] = {33, 31};
  std::vector<int> lags(2);
  for (int g = 0; g < 2; ++g) {
    Adapter a;
    a.feed(k51, 48000, generation, 512);
    ASSERT_EQ(a.bursts.size(), frames);
    zortest::CAPipeline p;
    zortest::OutputCapture quiet;
    const auto results = p.decodeStream(a.stream());
    ASSERT_EQ(results.size(), frames);
    ASSERT_EQ(p.pcm().speakerMask, k51);
    std::vector<Signal> decoded;
    for (int s = 0; s < 6; ++s) {
      Signal y = p.pcm().slots[s];
      y.resize(n + 4096, 0);
      decoded.push_back(y);
    }
    // n is 20480, so samples 4096 to 16383 of the input are compared, clear of the codec's
    // start-up and of the tail.
    const size_t from = 4096, count = n - 8192;
    // The delay is found on channel 0 and used for all five, so a channel that is late by itself
    // fails its limit.
    const int lag = transenc_test::delayOf(in[0], decoded[0], 2 * 1200, from, count);
    lags[static_cast<size_t>(g)] = lag;
    for (int ch = 0; ch < 5; ++ch) {
      // The comparison is with the first input in both rounds, not with `generation`, so loss and
      // delay add up over the generations.
      const double snr = transenc_test::snrDb(in[static_cast<size_t>(ch)], decoded[static_cast<size_t>(ch)], lag, from, count);
      std::printf("generation %d ch%d: delay %d, snr %.1f dB\n", g + 1, ch, lag, snr);
      EXPECT_GT(snr, minSnr[g]) << "generation " << g + 1 << ", channel " << ch;
    }
    // Cut back to n so that the second round feeds exactly 40 blocks again.
    for (auto &y : decoded) y.resize(n);
    generation = decoded;
  }
  EXPECT_EQ(lags[1], 2 * lags[0]);
}

}  // namespace
