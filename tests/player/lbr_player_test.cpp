// LBR assets through the frame player: decoder-type switches, components
// spread over frames, frame counts and the downmix queries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_player_queries.h"
#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/frame_player_harness.h"
#include "support/lbr_asset_header.h"
#include "support/lbr_frame_builder.h"
#include "support/output_capture.h"

namespace {

using namespace zortest;

std::vector<uint8_t> coreFrame() {
  CoreFrame f = toneFrame(2, 2, 2, 3);
  return buildCoreAudioFrame(f, Layout::kBE16);
}

std::vector<uint8_t> lbrFrame(const std::vector<uint8_t> &frame, uint16_t mask = 0x2) {
  LbrSubstream s;
  s.header.activityMask = mask;
  s.frame = frame;
  return lbrSubstreamBytes(s);
}

// A CA stream, then an LBR stream, then CA again: each change re-initialises
// the player, and every frame decodes all its sub-frames.
TEST(LbrPlayer, StreamSwitchingCaLbrCaDecodesEveryFrame) {
  OutputCapture quiet;
  FramePlayerHarness h;
  const auto core = coreFrame(), lbr = lbrFrame(lbrSilentFrame());
  struct Step {
    const std::vector<uint8_t> *frame;
    uint32_t subFrames;
    zorUInt32 type;
  } steps[] = {{&core, 4, ZOR_PLAYER_DECODER_CA},   {&core, 4, ZOR_PLAYER_DECODER_CA},
               {&lbr, 16, ZOR_PLAYER_DECODER_LBR},  {&lbr, 16, ZOR_PLAYER_DECODER_LBR},
               {&lbr, 16, ZOR_PLAYER_DECODER_LBR},  {&core, 4, ZOR_PLAYER_DECODER_CA},
               {&core, 4, ZOR_PLAYER_DECODER_CA},   {&lbr, 16, ZOR_PLAYER_DECODER_LBR}};
  int k = 0;
  for (const Step &s : steps) {
    const PlayerFrameResult r = h.decodeFrame(*s.frame);
    EXPECT_EQ(r.subFrames, s.subFrames) << k;
    for (int rc : r.results) EXPECT_EQ(rc, 0) << k;
    EXPECT_EQ(h.player()->player.primary.decoderType, s.type) << k;
    if (k == 4) {
      zorUInt32 frames = 0, good = 0;
      ASSERT_EQ(ZORDecFramePlayer_SAPI_GetFrameCount(h.player(), &frames, &good), 0);
      EXPECT_EQ(frames, 3u);
      EXPECT_EQ(good, 3u);
    }
    ++k;
  }
  EXPECT_EQ(h.player()->player.primary.sharedArea->frameCount, 1u);  // a fresh decoder after the switch
}

// The same in a caller's block, where each stream's shared area is also its
// CA decoder's scratch: the LBR state the CA frames wrote over is never
// trusted, and the LBR frames after them decode from a fresh state.
TEST(LbrPlayer, StreamSwitchingInACallersBlock) {
  OutputCapture quiet;
  std::vector<uint64_t> block(ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(nullptr) / 8 + 1);
  ZORDecFramePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, block.data(), nullptr, nullptr), 0);
  const auto *area = reinterpret_cast<const uint8_t *>(h->player.primary.sharedArea);
  const auto *buffer = reinterpret_cast<const uint8_t *>(h->player.primary.caDecoder->channelBuffers[0]);
  ASSERT_TRUE(buffer >= area && buffer < area + ZORDecFramePlayer_GetSizeOf_SharedMem(nullptr));
  const auto core = coreFrame(), lbr = lbrFrame(lbrSilentFrame());
  const std::vector<uint8_t> *frames[] = {&lbr, &core, &core, &lbr, &lbr, &core, &lbr};
  int k = 0;
  for (const auto *f : frames) {
    zorUInt32 flags = 0, calls = 0;
    do {
      zorPCMDescriptor *out = nullptr;
      ASSERT_EQ(ZORDecFramePlayer_SAPI_DecodeSubFrame(h, f->data(), static_cast<zorUInt32>(f->size()), &flags,
                                                      nullptr, 0, nullptr, &out, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr),
                0)
          << k << " " << calls;
      ++calls;
    } while ((flags & ZOR_FRAME_PLAYER_FLAG_MORE) && calls < 64);
    EXPECT_EQ(calls, f == &lbr ? 16u : 4u) << k;
    ++k;
  }
  ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(h, nullptr);
}

// An LBR frame spread over 4 frames of the stream reaches the adapter whole
// and from its start in each of the 4 frames that hand it over.
TEST(LbrPlayer, SplitComponentReachesTheAdapterWholeInEachOfItsFrames) {
  OutputCapture quiet;
  FramePlayerHarness h;
  std::vector<std::vector<uint8_t>> components;
  for (int c = 0; c < 3; ++c) {
    lbr::LbrLayout layout;
    layout.channels = 2;
    layout.bitRate = 64000;
    lbr::LbrFrameContent content;
    content.ancillary = std::vector<uint8_t>(37 + c, static_cast<uint8_t>(0x40 + c));
    content.padTo = 301 + c;  // pieces off word boundaries
    LbrAssetHeader header;
    header.activityMask = 0x2;
    auto bytes = lbrAssetHeaderBytes(header);
    const auto frame = lbr::buildLbrFrame(layout, content);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    components.push_back(bytes);
  }
  int frameNo = 0;
  for (int c = 0; c < 3; ++c) {
    const auto &whole = components[c];
    const size_t piece = (whole.size() + 3) / 4;
    for (int p = 0; p < 4; ++p, ++frameNo) {
      SubstreamRecord desc;
      AssetRecord a;
      a.codingMode = 2;
      a.speakerActivityMask = 0x2;
      const size_t from = p * piece, to = std::min(whole.size(), from + piece);
      a.data.assign(whole.begin() + static_cast<long>(from), whole.begin() + static_cast<long>(to));
      a.lbrSize = static_cast<uint16_t>(a.data.size());
      if (p == 0) a.lbrSyncDistanceCode = 2;
      desc.assets = {a};
      const PlayerFrameResult r = h.decodeFrame(buildSubstream(desc).bytes);
      if (frameNo < 3) continue;  // the first component is still being gathered
      // Frames 3 to 6 hand over component 0, 7 to 10 component 1.
      const auto &handed = components[(frameNo - 3) / 4];
      ASSERT_EQ(r.subFrames, 16u) << frameNo;
      for (int rc : r.results) EXPECT_EQ(rc, 0) << frameNo;
      const zorLBRDecoderState &lbr = *h.player()->player.primary.sharedArea;
      const size_t frameBytes = handed.size() - 16;
      ASSERT_GE(lbr.frameBytesCopied, frameBytes) << frameNo;
      EXPECT_EQ(std::memcmp(lbr.frameBuffer, handed.data() + 16, frameBytes), 0) << frameNo;
    }
  }
}

// A tone coded on the left channel of a stereo LBR stream comes out of the
// player on the left slot only, at the bin's frequency.
TEST(LbrPlayer, ToneOfTheLeftChannelReachesTheLeftSlot) {
  OutputCapture quiet;
  FramePlayerHarness h([](ZORDecFramePlayerInstance *p) { ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(p); });
  lbr::LbrLayout layout;
  layout.channels = 2;
  layout.bitRate = 64000;
  for (int f = 0; f < 6; ++f) {
    lbr::LbrFrameContent content;
    content.tonal = {lbr::tonalTone(40, 30, 0, 2)};
    content.padTo = 128;
    const PlayerFrameResult r = h.decodeFrame(lbrFrame(lbr::buildLbrFrame(layout, content)));
    ASSERT_EQ(r.subFrames, 16u) << f;
  }
  const SlotPcm &pcm = h.pcm();
  EXPECT_EQ(pcm.sampleRate, 48000u);
  const auto &left = pcm.slots[1], &right = pcm.slots[2];
  ASSERT_EQ(left.size(), 6u * 4096u);
  ASSERT_EQ(right.size(), left.size());
  double el = 0, er = 0;
  int crossings = 0;
  const size_t from = 2 * 4096;  // past the start-up of the tone
  for (size_t i = from; i < left.size(); ++i) {
    el += double(left[i]) * left[i];
    er += double(right[i]) * right[i];
    if (i > from && (left[i - 1] < 0) != (left[i] < 0)) ++crossings;
  }
  EXPECT_GT(el, 1e3 * (er + 1.0));
  // Bin 40 of 128 bands of 187.5 Hz (the 48 kHz sub-bands): 7.5 kHz, 2 crossings a period.
  const double seconds = double(left.size() - from) / 48000.0;
  const double hz = crossings / 2.0 / seconds;
  EXPECT_NEAR(hz, 40 * 48000.0 / 256.0, 200.0) << hz;
}

// The up-sample rate the player was configured with (after its request for a
// 24 kHz stream) makes the adapter decode at 48 kHz: twice the samples a unit.
TEST(LbrPlayer, ConfiguredUpSampleRateDoublesA24kHzStream) {
  OutputCapture quiet;
  FramePlayerHarness h([](ZORDecFramePlayerInstance *p) { ZORDecFramePlayer_SAPI_Config_Init_UpSampleRate(p, 48000); });
  LbrSubstream s;
  s.header.rateCode = 11;  // 24000 Hz
  s.sampleRateCode = 11;
  s.header.activityMask = 0x2;
  s.frame = lbrSilentFrame();
  const PlayerFrameResult r = h.decodeFrame(lbrSubstreamBytes(s));
  ASSERT_EQ(r.subFrames, 16u);
  for (int rc : r.results) EXPECT_EQ(rc, 0);
  const zorLBRDecoderState &lbr = *h.player()->player.primary.sharedArea;
  EXPECT_EQ(lbr.targetSampleRate, 48000u);
  EXPECT_EQ(lbr.samplesPerSubframe, 256u);  // 2048 x 2 / 16
  EXPECT_EQ(h.pcm().sampleRate, 48000u);
  EXPECT_EQ(h.pcm().slots[1].size(), 4096u);
}

// Frame counts of an LBR primary: the good count stops at the first failed
// frame.
TEST(LbrPlayer, FrameCountsOfTheAdapter) {
  OutputCapture quiet;
  FramePlayerHarness h;
  const auto good = lbrFrame(lbrSilentFrame()), bad = lbrFrame(lbrSilentFrame(true));
  for (const auto *f : {&good, &good, &bad, &good}) h.decodeFrame(*f);
  zorUInt32 frames = 0, errorFree = 0;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetFrameCount(h.player(), &frames, &errorFree), 0);
  EXPECT_EQ(frames, 4u);
  EXPECT_EQ(errorFree, 2u);
}

// The player's downmix queries answer from the LBR stream's ancillary data.
TEST(LbrPlayer, EmbeddedDownmixQueryOfAnLbrPrimary) {
  OutputCapture quiet;
  FramePlayerHarness h;
  lbr::LbrLayout layout;
  layout.channels = 2;
  layout.bitRate = 64000;
  lbr::LbrFrameContent content;
  content.ancillary = std::vector<uint8_t>{0x01, 0x3F, 0xE0, 0x03, 0xC0};  // type 1: 30, 0, 0, 30
  content.padTo = 128;
  const PlayerFrameResult r = h.decodeFrame(lbrFrame(lbr::buildLbrFrame(layout, content)));
  ASSERT_EQ(r.subFrames, 16u);
  zorUInt32 amode = 0, type = 9;
  zorInt32 coefficients[ZOR_PLAYER_EMBEDDED_DOWNMIX_WORDS] = {};
  ASSERT_EQ(ZORDecPlayer_GetEmbeddedPrmDownMixMatrix(&h.player()->player, &amode, &type, coefficients), 1);
  EXPECT_EQ(amode, 2u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(coefficients[0], 32768);
  EXPECT_EQ(coefficients[1], 5827);
  EXPECT_EQ(coefficients[6], 5827);
  EXPECT_EQ(coefficients[7], 32768);
  zorInt32 es[90] = {};
  EXPECT_EQ(ZORDecPlayer_GetESDownMixMatrix(&h.player()->player, es), 0);  // no activity byte
}

}  // namespace
