// The output chain on a frame player's own context, through the
// post-process-only entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "player/zor_fade_in.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_output_stages.h"
#include "player/zor_player.h"
#include "transencoder/zor_transencoder_adapter.h"
#include "support/output_capture.h"
#include "zor_frame_player.h"

namespace {

constexpr zorUInt32 k51 = 0x3F;
constexpr zorUInt32 kN = 256;

// Random samples with a descriptor that points into them. Copying a Pcm copies the vectors, but
// the copy's desc still points at the first object's buffers. A saved "original" must therefore be
// read through storage, never through desc.sampleBuffer.
struct Pcm {
  std::vector<std::vector<zorInt32>> storage{ZOR_PCM_NUM_SLOTS};
  zorPCMDescriptor desc{};
  Pcm(zorUInt32 mask, zorUInt32 n, unsigned seed) {
    std::mt19937 rng(seed);
    // The range lies inside 24 bits, so rounding to 16 bits does not saturate here.
    std::uniform_int_distribution<zorInt32> d(-3000000, 3000000);
    desc.speakerMask = mask;
    desc.numSamples = n;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      // Absent slots keep an empty vector, a null buffer and zero width and rate.
      if (!(mask >> s & 1u)) continue;
      storage[s].resize(n);
      for (auto &v : storage[s]) v = d(rng);
      desc.sampleBuffer[s] = storage[s].data();
      desc.bitWidth[s] = 24;
      desc.sampleRate[s] = 48000;
    }
  }
};

// A null buffer gives an empty vector, so a missing slot fails the comparison instead of crashing
// the test.
std::vector<zorInt32> samples(const zorPCMDescriptor &d, zorUInt32 slot) {
  if (d.sampleBuffer[slot] == nullptr) return {};
  return std::vector<zorInt32>(d.sampleBuffer[slot], d.sampleBuffer[slot] + d.numSamples);
}

// Owns the memory and handle of one frame player. The tests reach into its player directly, and
// those needing other settings rebuild it through configure() first.
class OutputChain : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size is in bytes and the vector holds 8-byte words: 1001 bytes give 126 words, or 1008
    // bytes. The word type also gives the block 8-byte alignment.
    mem_.resize(ZORDecFramePlayer_SAPI_GetSizeOf() / 8 + 1);
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h_, mem_.data(), nullptr, nullptr), 0);
  }
  // Runs before the members are destroyed, so mem_ is still there while the player shuts down.
  void TearDown() override { ZORDecFramePlayer_SAPI_Deinitialize(h_); }
  // The player is taken down before its configuration is rewritten, then initialised from the new
  // one. Starting from the defaults each time means settings of an earlier call do not carry over.
  // As the ASSERT only leaves this method, a failed initialisation does not stop the calling test.
  void configure(const std::function<void(ZORDecFramePlayerConfig &)> &settings) {
    zorDeinitialisePlayer(&h_->player);
    zorPlayerInitConfig(&h_->config);
    settings(h_->config);
    ASSERT_EQ(zorInitialisePlayer(&h_->player, &h_->config), 1);
  }
  zorPlayer &player() { return h_->player; }
  zortest::OutputCapture capture_;
  std::vector<uint64_t> mem_;
  ZORDecFramePlayerInstance *h_ = nullptr;
};

// Output A gets no speaker mask of its own and is expected in the primary's layout, while B is
// asked for slots 1 and 2.
void outputsAB16(ZORDecFramePlayerConfig &c) {
  c.extraDownmixOutputAEnabled = 1;
  c.extraDownmixOutputBEnabled = 1;
  c.extraDownmixOutputBSpeakerOut = 0x6;
  c.outputBitWidth = 16;
}

/* The stereo downmix of a 5.1 block by a downmixer of its own, in slot order. */
std::vector<std::vector<zorInt32>> stereoDownmix(const Pcm &in, zorUInt32 frameLength) {
  zorDownmixerConfig config{};
  zorDownmixerInitConfig(&config);
  config.speakerOutMask = 0x6;
  zorDownmixer dm{};
  EXPECT_EQ(zorDownmixerInitialise(&dm, &config), 1);
  EXPECT_EQ(zorDownmixerInitialiseDefaultCoefficients(&dm, 9, 1), 1);
  EXPECT_EQ(zorDownmixerScaleCoefficients(&dm), 1);
  // The downmixer takes writable pointers, so it works on a copy and the caller's block stays
  // usable as the expected value.
  auto copy = in.storage;
  zorInt32 *src[6] = {copy[0].data(), copy[1].data(), copy[2].data(), copy[3].data(), copy[4].data(), copy[5].data()};
  std::vector<std::vector<zorInt32>> out(2, std::vector<zorInt32>(in.desc.numSamples));
  zorInt32 *dst[6] = {out[0].data(), out[1].data(), nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(zorDownmixerPerformDownmix(&dm, src, dst, in.desc.numSamples, frameLength), 1);
  return out;
}

std::vector<zorInt32> rounded16(std::vector<zorInt32> v) {
  for (auto &x : v) x = zorRound24To16Bit(x);
  return v;
}

TEST_F(OutputChain, FiveOneWithOutputsAAndBAt16BitsEqualsTheStagesAppliedDirectly) {
  configure(outputsAB16);
  Pcm in(k51, kN, 5);
  // Saved before the call because the chain changes the samples in place.
  const Pcm original = in;
  const auto stereo = stereoDownmix(original, kN);
  ASSERT_EQ(zorPostProcessOnly(&player(), &in.desc), 1);

  const zorPCMDescriptor &primary = *player().primary.output;
  const zorPCMDescriptor &a = player().extraDownmixOutputA;
  const zorPCMDescriptor &b = player().extraDownmixOutputB;
  EXPECT_EQ(primary.speakerMask, k51);
  EXPECT_EQ(a.speakerMask, k51);
  EXPECT_EQ(b.speakerMask, 0x6u);
  for (zorUInt32 slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(samples(primary, slot), rounded16(original.storage[slot])) << "slot " << slot;
    EXPECT_EQ(samples(a, slot), rounded16(original.storage[slot])) << "slot " << slot;
    EXPECT_EQ(primary.bitWidth[slot], 16);
    EXPECT_EQ(a.bitWidth[slot], 16);
  }
  // B keeps its channels at their slot numbers, whereas the helper packs them: result 0 belongs to
  // slot 1, result 1 to slot 2.
  EXPECT_EQ(samples(b, 1), rounded16(stereo[0]));
  EXPECT_EQ(samples(b, 2), rounded16(stereo[1]));
  EXPECT_EQ(b.bitWidth[1], 16);
  EXPECT_EQ(player().spdifController.output.numSamples, 0u);
}

TEST_F(OutputChain, DefaultsLeaveTheBlockAndEmptyTheExtraOutputs) {
  // The empty lambda still matters: it rebuilds the player from the plain defaults.
  configure([](ZORDecFramePlayerConfig &) {});
  Pcm in(k51, kN, 6);
  const Pcm original = in;
  ASSERT_EQ(zorPostProcessOnly(&player(), &in.desc), 1);
  for (zorUInt32 slot = 0; slot < 6; ++slot) EXPECT_EQ(in.storage[slot], original.storage[slot]);
  EXPECT_EQ(player().extraDownmixOutputA.numSamples, 0u);
  EXPECT_EQ(player().extraDownmixOutputB.numSamples, 0u);
}

TEST_F(OutputChain, NarrowInputIsWidenedAndSideSurroundsMove) {
  // C L R LFE Lss Rss at 16 bits, no speaker-out mask: the target is 5.1,
  // so the side surrounds land in Ls and Rs, and every channel is 24-bit.
  configure([](ZORDecFramePlayerConfig &c) { c.primaryDecoderConfig.speakerOutMask = 0; });
  // Mask 0x627 has bits 0, 1, 2, 5, 9 and 10; moving 9 to 3 and 10 to 4 gives 0x3F.
  Pcm in(0x627, 64, 7);
  for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if (in.desc.speakerMask >> s & 1u) {
      in.desc.bitWidth[s] = 16;
      // Brings the values, at most 3000000 in size, down to at most 11718, which fits 16 bits.
      for (auto &v : in.storage[s]) v /= 256;
    }
  const Pcm original = in;
  ASSERT_EQ(zorPostProcessOnly(&player(), &in.desc), 1);
  EXPECT_EQ(in.desc.speakerMask, k51);
  // The move hands over the buffer pointer and copies no samples, so slot 3 now refers to the
  // storage made for slot 9.
  EXPECT_EQ(in.desc.sampleBuffer[3], in.storage[9].data());
  EXPECT_EQ(in.desc.sampleBuffer[4], in.storage[10].data());
  for (zorUInt32 slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(in.desc.bitWidth[slot], 24);
    // Maps each output slot back to the slot its samples were generated in: 3 comes from 9, 4 from
    // 10, the others from themselves.
    const zorUInt32 from = slot == 3 ? 9 : (slot == 4 ? 10 : slot);
    std::vector<zorInt32> widened = original.storage[from];
    for (auto &v : widened) v *= 256;
    EXPECT_EQ(samples(in.desc, slot), widened) << "slot " << slot;
  }
}

TEST_F(OutputChain, FadeInFollowsThePrimaryOnEveryOutput) {
  configure(outputsAB16);
  // A restart at 48 kHz with 256-sample frames: 19 steps, frame 0 from 33.
  Pcm in(k51, kN, 8);
  const Pcm original = in;
  const auto stereo = stereoDownmix(original, kN);
  // The primary's fade is set going before the chain runs, and the extra outputs are expected to
  // follow it. The 19 steps of 256 samples make 4864 samples, about 101 ms, close to the 96 ms of
  // nine steps of 512.
  ASSERT_EQ(zorUpdateFadeIn(&player().primaryFadeIn, &in.desc, 0, kN, 1), 1);
  ASSERT_EQ(zorPostProcessOnly(&player(), &in.desc), 1);
  const zorInt32 cur = zorFadeInStepGain(0, 19, kN), prev = ZOR_FADE_IN_START_GAIN;
  // Rounding comes first and the gain is applied to the 16-bit values. The other order could
  // differ in the lowest bits, so this helper fixes the sequence for the primary and both extra
  // outputs.
  auto faded = [&](std::vector<zorInt32> v) {
    v = rounded16(std::move(v));
    zorFadeInChannel(v.data(), kN, kN, 0, cur, prev);
    return v;
  };
  for (zorUInt32 slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(samples(in.desc, slot), faded(original.storage[slot])) << "slot " << slot;
    EXPECT_EQ(samples(player().extraDownmixOutputA, slot), faded(original.storage[slot])) << "slot " << slot;
  }
  EXPECT_EQ(samples(player().extraDownmixOutputB, 1), faded(stereo[0]));
  EXPECT_EQ(samples(player().extraDownmixOutputB, 2), faded(stereo[1]));
  // Output B's own fade has moved on by exactly one block.
  EXPECT_EQ(player().extraDownmixOutputBFadeIn.position, kN);
}

TEST_F(OutputChain, CallbackReplacesTheOutputBeforeTheExtraDownmixes) {
  // Static storage makes it zero-filled and lets the lambda below use it without a capture, which
  // it needs to convert to a plain function pointer.
  static zorInt32 silence[kN];
  configure([](ZORDecFramePlayerConfig &c) {
    c.extraDownmixOutputAEnabled = 1;
    c.thirdPartyPostProcessingCallback = [](zorPCMDescriptor *, zorPCMDescriptor *out, void *) -> zorInt32 {
      out->sampleBuffer[0] = silence;  // mutes the centre
      return 0;
    };
  });
  Pcm in(k51, kN, 9);
  ASSERT_EQ(zorPostProcessOnly(&player(), &in.desc), 1);
  EXPECT_EQ(player().pcmModified, 1u);
  // The caller's descriptor now carries the callback's pointer; in.storage[0] is no longer what
  // slot 0 refers to.
  EXPECT_EQ(in.desc.sampleBuffer[0], silence);
  // Silence in output A shows that it was filled after the callback ran. Slot 1, which the
  // callback left alone, still matches the input.
  EXPECT_EQ(samples(player().extraDownmixOutputA, 0), std::vector<zorInt32>(kN, 0));
  EXPECT_EQ(samples(player().extraDownmixOutputA, 1), in.storage[1]);
}

TEST_F(OutputChain, BadInputIsRefusedUnchanged) {
  configure(outputsAB16);
  Pcm in(k51, kN, 10);
  // The buffers hold 256 samples, so the count has to be refused before any sample is read. The
  // descriptor and the player's output pointer must both come through unchanged.
  in.desc.numSamples = 600;
  const zorPCMDescriptor before = in.desc;
  const zorPCMDescriptor *output = player().primary.output;
  EXPECT_EQ(zorPostProcessOnly(&player(), &in.desc), 0);
  EXPECT_EQ(std::memcmp(&before, &in.desc, sizeof before), 0);
  EXPECT_EQ(player().primary.output, output);
}

TEST_F(OutputChain, PostProcessPCMRefusals) {
  struct Case {
    const char *name;
    void (*edit)(zorPCMDescriptor &);
    zorInt32 result;
  };
  // The 16-bit edit changes only widths that are not zero, so absent slots stay absent. The rows
  // with -1001 each break one property of an otherwise valid 5.1 block.
  const Case cases[] = {
      {"5.1 of 256 at 24 bits", [](zorPCMDescriptor &) {}, 0},
      {"16-bit input", [](zorPCMDescriptor &d) { for (auto &w : d.bitWidth) w = w ? 16 : 0; }, 0},
      {"no samples", [](zorPCMDescriptor &d) { d.numSamples = 0; }, -1001},
      {"513 samples", [](zorPCMDescriptor &d) { d.numSamples = 513; }, -1001},
      {"present slot without buffer", [](zorPCMDescriptor &d) { d.sampleBuffer[2] = nullptr; }, -1001},
      {"width 0", [](zorPCMDescriptor &d) { d.bitWidth[1] = 0; }, -1001},
      {"width 40", [](zorPCMDescriptor &d) { d.bitWidth[1] = 40; }, -1001},
      {"rate 0", [](zorPCMDescriptor &d) { d.sampleRate[0] = 0; }, -1001},
      {"rate 400 kHz", [](zorPCMDescriptor &d) { d.sampleRate[5] = 400000; }, -1001},
  };
  for (const Case &c : cases) {
    // The buffers are longer than the count in use, so the 513-sample case has real memory behind
    // it and is refused for its count alone.
    Pcm in(k51, 600, 11);
    in.desc.numSamples = kN;
    c.edit(in.desc);
    // Taken after the edit, so the comparison below is against the faulty descriptor as it was
    // passed in.
    const Pcm original = in;
    zorPCMDescriptor *out = nullptr;
    EXPECT_EQ(ZORDecFramePlayer_SAPI_PostProcessPCM(h_, &in.desc, &out, nullptr, nullptr, nullptr), c.result)
        << c.name;
    // A refusal must leave descriptor, samples and the out pointer untouched; a success returns
    // the caller's own descriptor.
    if (c.result != 0) {
      EXPECT_EQ(std::memcmp(&in.desc, &original.desc, sizeof in.desc), 0) << c.name;
      EXPECT_EQ(in.storage, original.storage) << c.name;
      EXPECT_EQ(out, nullptr) << c.name;
    } else {
      EXPECT_EQ(out, &in.desc) << c.name;
    }
  }
  EXPECT_EQ(ZORDecFramePlayer_SAPI_PostProcessPCM(h_, nullptr, nullptr, nullptr, nullptr, nullptr), -1001);
}

// The post-process call hands the caller's own descriptor back, but the
// player keeps no pointer to it: later calls (a frame that fails to parse,
// the fade-in reset) must not read or write a descriptor the caller has
// since freed.
TEST_F(OutputChain, PostProcessPCMLeavesNoPointerToTheCallersDescriptor) {
  configure([](ZORDecFramePlayerConfig &c) { c.transEncoderConfig.enabled = 1; });
  // The pointer the player held before the call, which must be back in place afterwards.
  zorPCMDescriptor *const decoded = player().primary.output;
  auto in = std::make_unique<Pcm>(k51, kN, 3);
  zorPCMDescriptor *out = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_PostProcessPCM(h_, &in->desc, &out, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(out, &in->desc);
  EXPECT_EQ(player().primary.output, decoded);
  // From here the descriptor and its samples are freed. The calls below have no results to
  // compare: they are there to run the paths that would touch a leftover pointer, which a memory
  // checker would report.
  in.reset();
  const std::vector<uint8_t> garbage(64, 0x6E);
  zorUInt32 flags = 0;
  ZORDecFramePlayer_SAPI_DecodeSubFrame(h_, garbage.data(), static_cast<zorUInt32>(garbage.size()), &flags,
                                        nullptr, 0, nullptr, &out, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  ZORDecFramePlayer_SAPI_ResetFadeIn(h_, 0x6);
}

TEST_F(OutputChain, TransEncodingTakesOutputAInBlocksAndFadesAtBlockStarts) {
  configure([](ZORDecFramePlayerConfig &c) { c.transEncoderConfig.enabled = 1; });
  zorTransEncoderState &te = *player().transEncoder;
  // Puts the adapter's fade back to its start, so that the first period restarts it.
  zorResetFadeIn(&te.fadeIn, 0xFFFFFFFFu);
  // 48 kHz sub-frames of 256: 512-sample periods, each begun every second
  // sub-frame; the adapter's fade restarts at the first and steps at each
  // later period start.
  const zorUInt32 expectedStep[6] = {0, 0, 1, 1, 2, 2};
  // Even k opens a period and odd k closes it. For k = 3 the second period ends: step 1, position
  // 512 and one frame queued. At k = 4 the step becomes 2, the position returns to 256 and the
  // queue count to 0.
  for (int k = 0; k < 6; ++k) {
    Pcm in(k51, kN, 20 + k);
    ASSERT_EQ(zorPostProcessOnly(&player(), &in.desc), 1) << k;
    EXPECT_EQ(player().dataBlockProcessor.blockSize, 512u);
    EXPECT_EQ(te.fadeIn.stepCount, 9u) << k;
    EXPECT_EQ(te.fadeIn.step, expectedStep[k]) << k;
    EXPECT_EQ(te.fadeIn.position, k % 2 == 0 ? kN : 2 * kN) << k;
    // A frame of 512 is encoded at the end of every period.
    EXPECT_EQ(te.framesQueued, k % 2 == 1 ? 1u : 0u) << k;
  }
}

TEST_F(OutputChain, PostProcessDownmixesFiveOneToTheConfiguredLayoutOnly) {
  // Both blocks below go through this one player, so the choice between leaving and downmixing has
  // to be made for each block from its layout.
  configure([](ZORDecFramePlayerConfig &c) {
    c.primaryDecoderConfig.speakerOutMask = 0x6;
    c.primaryDecoderConfig.downmixEnabled = 1;
  });
  // A stereo block is left as it is.
  Pcm two(0x6, kN, 30);
  const Pcm twoBefore = two;
  ASSERT_EQ(zorPostProcessOnly(&player(), &two.desc), 1);
  EXPECT_EQ(two.desc.speakerMask, 0x6u);
  EXPECT_EQ(two.storage, twoBefore.storage);
  // 5.1 goes to stereo in place, as the downmixer gives it.
  Pcm in(k51, kN, 31);
  // Worked out before the call, which overwrites the 5.1 block. No output width is configured, so
  // the comparison is at full 24-bit precision.
  const auto want = stereoDownmix(in, kN);
  ASSERT_EQ(zorPostProcessOnly(&player(), &in.desc), 1);
  EXPECT_EQ(in.desc.speakerMask, 0x6u);
  EXPECT_EQ(samples(in.desc, 1), want[0]);
  EXPECT_EQ(samples(in.desc, 2), want[1]);
}

}  // namespace
