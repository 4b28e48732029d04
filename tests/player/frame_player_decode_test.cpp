// The decode call's own behaviour: frame set-up, secondary parking,
// reconfiguration requests, re-initialisation, the driver's reactions to
// stream changes, and the small calls around it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "player/zor_driver_node.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_player_driver.h"
#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/lbr_asset_header.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

// Every argument of the decode call, with sentinels in the outputs so a test
// sees which were written.
struct Call {
  const void *primary = nullptr;
  zorUInt32 primaryBytes = 0;
  zorUInt32 flags = 0;
  const void *secondary = nullptr;
  zorUInt32 secondaryBytes = 0;
  zorUInt32 secondaryFlags = 0xBEEF;
  // Address 1 stands for "not written" and is only compared, never dereferenced. Null would not do
  // as the start value, because a call that wrote null could not be told from one that left the
  // pointer alone.
  zorPCMDescriptor *pcm = reinterpret_cast<zorPCMDescriptor *>(1);
  zorPCMDescriptor *outA = reinterpret_cast<zorPCMDescriptor *>(1);
  zorPCMDescriptor *outB = reinterpret_cast<zorPCMDescriptor *>(1);
  zorPCMDescriptor *digital = reinterpret_cast<zorPCMDescriptor *>(1);
  zorUInt8 lossless = 0xAA;
  // The 7 is a value the tests do not expect from the call, which writes 0 or 1 in these words
  // when it reports something. A 7 afterwards therefore means the word was left alone.
  zorUInt32 reconfigure = 7, companion = 7, multipleAssets = 7;
  zorInt32 substreamId = -1, presentation = -1;
  zorUInt32 upSample = 7, upSampleRate = 7;
  // Unlike the words around it, multiDetect starts at 1, so the detection of several assets is on
  // unless a test turns it off. The word detected starts at 0, meaning that no stream has been
  // reported yet.
  zorUInt32 multiDetect = 1, detected = 0;
  zorUInt8 masks[4] = {0, 0, 0, 0};
  zorUInt32 masksChanged = 7;

  // Keeps the address and length, not the bytes, so the vector must outlive each later run.
  // Passing a temporary would leave primary dangling.
  void frame(const std::vector<uint8_t> &f) {
    primary = f.data();
    primaryBytes = static_cast<zorUInt32>(f.size());
  }
  // Hands over the addresses of the members, so what one run writes goes back in with the next run
  // of the same Call. Flags and detected carry over this way, and a test that needs a fresh value
  // must set it between runs.
  int run(ZORDecFramePlayerInstance *h) {
    return ZORDecFramePlayer_SAPI_DecodeSubFrame(h, primary, primaryBytes, &flags, secondary, secondaryBytes,
                                                 &secondaryFlags, &pcm, &outA, &outB, &digital, &lossless,
                                                 &reconfigure, &companion, &multipleAssets, &substreamId,
                                                 &presentation, &upSample, &upSampleRate, &multiDetect, &detected,
                                                 masks, &masksChanged);
  }
};

// Short call (the file player's form): first eleven arguments.
int decode(ZORDecFramePlayerInstance *h, const std::vector<uint8_t> &f, zorUInt32 *flags,
           zorPCMDescriptor **pcm = nullptr) {
  // All outputs except flags and perhaps pcm are null here, so the tests using this helper also
  // show that the call works without them.
  return ZORDecFramePlayer_SAPI_DecodeSubFrame(h, f.data(), static_cast<zorUInt32>(f.size()), flags, nullptr, 0,
                                               nullptr, pcm, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr);
}

// One frame takes subFrames times subSubFrames decode calls, each giving 256 samples. The default
// 2 x 2 needs four calls with the same bytes, and coreFrame(2, 1, 2) needs two. Many tests rely on
// this product to stop in the middle of a frame or exactly at its end.
std::vector<uint8_t> coreFrame(int channels = 2, int subFrames = 2, int subSubFrames = 2) {
  CoreFrame f = toneFrame(channels, subFrames, subSubFrames, 3);
  return buildCoreAudioFrame(f, Layout::kBE16);
}

// A stereo LBR asset of one silent frame at a rate code (12: 48 kHz); with a
// wrong checksum its first unit fails.
std::vector<uint8_t> lbrFrame(uint8_t rateCode = 12, bool wrongChecksum = false) {
  LbrSubstream s;
  s.header.rateCode = rateCode;
  s.header.activityMask = 0x2;
  // The rate code goes in twice, in the LBR header and in the substream settings, so that the two
  // agree.
  s.sampleRateCode = rateCode;
  s.frame = lbrSilentFrame(wrongChecksum);
  return lbrSubstreamBytes(s);
}

// A substream with one asset of the coding mode (1 XLL, 2 LBR), garbage data.
std::vector<uint8_t> substreamFrame(uint8_t codingMode, uint8_t rateCode = 12) {
  SubstreamRecord desc;
  AssetRecord a;
  a.codingMode = codingMode;
  a.sampleRateCode = rateCode;
  // Both sizes equal the 64 data bytes, so one record serves either coding mode.
  a.lbrSize = 64;
  a.lbrSyncDistanceCode = 0;  // a whole LBR frame in every substream
  a.xllSize = 64;
  a.data = std::vector<uint8_t>(64, 0x11);
  desc.assets = {a};
  return buildSubstream(desc).bytes;
}

class FramePlayerDecode : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h_), 0); }
  // gtest calls TearDown even when SetUp fails, so h_ can still be null here if Create did not
  // hand out an instance.
  void TearDown() override {
    ZORDecFramePlayer_SAPI_Destroy(h_);
  }
  // Direct access to the player inside the instance. The tests read state that the decode call
  // does not return, and set state that would otherwise take a long stream to reach.
  zorPlayer &player() { return h_->player; }
  // Collects the log text. Tests clear it just before the step they check, so that a message from
  // an earlier call cannot satisfy the search.
  OutputCapture capture_;
  ZORDecFramePlayerInstance *h_ = nullptr;
};

TEST_F(FramePlayerDecode, FrameOfAnyLengthBecomesWholeWordsWithZeroedPadding) {
  // 4097 bytes are 1024 whole words and one byte over, so the copy needs 1025 words or 4100 bytes.
  // The fill is 0xFF so that a padding byte that was not cleared shows up against the expected 0.
  std::vector<uint8_t> bytes(4097, 0xFF);
  zorUInt32 flags = 0;
  // The result is ignored: these bytes are no valid frame, and only the copy made before decoding
  // matters here.
  decode(h_, bytes, &flags);
  const zorBitstreamSegment &s = h_->primaryFrame;
  EXPECT_EQ(s.sizeIn32BitWords, 1025u);
  EXPECT_EQ(s.end.dword, 1025u);
  EXPECT_EQ(s.end.bit, 0u);
  // The caller's frame is copied, never read past its length.
  const auto *copy = reinterpret_cast<const uint8_t *>(h_->primaryFrameWords);
  // Starts at 4097, not 4100, so the three filler bytes of the last word are checked together with
  // the padding behind it.
  for (size_t i = 4097; i < 4100 + ZOR_BITSTREAM_PADDING_BYTES; ++i) EXPECT_EQ(copy[i], 0) << i;
}

TEST_F(FramePlayerDecode, RefusedArguments) {
  zorUInt32 flags = 0;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_DecodeSubFrame(nullptr, nullptr, 0, &flags, nullptr, 0, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  Call c;
  c.primaryBytes = 16;  // no frame but a length
  EXPECT_EQ(c.run(h_), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  // One byte over the limit, the smallest length that must be refused.
  std::vector<uint8_t> big(ZOR_FRAME_PLAYER_MAX_FRAME_BYTES + 1);
  c.frame(big);
  EXPECT_EQ(c.run(h_), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  // The whole-frame call gives the same code for a live handle with data and for a null handle
  // with nothing, so the answer does not depend on its arguments here.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_DecodeFrame(h_, big.data(), 4, nullptr), ZOR_FRAME_PLAYER_ERR_UNSUPPORTED);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_DecodeFrame(nullptr, nullptr, 0, nullptr), ZOR_FRAME_PLAYER_ERR_UNSUPPORTED);
}

TEST_F(FramePlayerDecode, SubFramesOfAFrameAndTheOutFlags) {
  const auto f = coreFrame(2, 2, 2);  // four sub-frames
  std::vector<zorUInt32> outFlags;
  for (int k = 0; k < 4; ++k) {
    // The word works in both directions: it carries the restart request in and the "more" flag
    // out. It is cleared for each call so that the value collected below comes from that call.
    zorUInt32 flags = 0;
    zorPCMDescriptor *pcm = nullptr;
    ASSERT_EQ(decode(h_, f, &flags, &pcm), 0) << k;
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->numSamples, 256u);
    outFlags.push_back(flags);
  }
  // 0x20 is the "more" flag: it is set after sub-frames 0, 1 and 2 and clear after the last one.
  // That last call also takes subFrameIndex back to 0 and ends the restart state.
  EXPECT_EQ(outFlags, (std::vector<zorUInt32>{0x20, 0x20, 0x20, 0}));
  EXPECT_EQ(player().subFrameIndex, 0u);
  EXPECT_EQ(player().primary.restart, 0u);
}

TEST_F(FramePlayerDecode, RestartFlagCountsOnlyAtSubFrameZero) {
  const auto f = coreFrame(2, 2, 2);
  zorUInt32 flags = 0;
  ASSERT_EQ(decode(h_, f, &flags), 0);
  ASSERT_EQ(player().primary.restart, 1u);  // the first frame is not finished
  // Cleared by hand because the player does this only when the frame's last sub-frame is done.
  // Left at 1, it would hide whether the flag in the next call had set it.
  player().primary.restart = 0;             // as after a whole frame
  flags = ZOR_FRAME_PLAYER_FLAG_RESTART;
  ASSERT_EQ(decode(h_, f, &flags), 0);
  EXPECT_EQ(player().primary.restart, 0u) << "restart at sub-frame 1 has no effect";
  // The index moved on from 1 to 2, so the call continued the same frame instead of starting it
  // again.
  EXPECT_EQ(player().subFrameIndex, 2u);
}

TEST_F(FramePlayerDecode, RestartFlagAtSubFrameZeroRestartsTheStreams) {
  const auto f = coreFrame(2, 1, 2);
  zorUInt32 flags = 0;
  // Two calls finish this two-sub-frame frame, so the next call is at sub-frame 0, where the
  // restart flag counts.
  for (int k = 0; k < 2; ++k) ASSERT_EQ(decode(h_, f, &flags), 0);
  ASSERT_EQ(player().primary.restart, 0u);
  // Set by hand so that the restart has something to clear. Otherwise a 0 further down would prove
  // nothing.
  player().transEncoder->encoderReady = 1;
  flags = ZOR_FRAME_PLAYER_FLAG_RESTART;
  ASSERT_EQ(decode(h_, f, &flags), 0);
  EXPECT_EQ(player().primary.restart, 1u) << "until this frame is finished";
  EXPECT_EQ(player().secondary.restart, 1u);
  EXPECT_EQ(player().secondaryControl.readyForFrame, 1u);
  EXPECT_EQ(player().transEncoder->encoderReady, 0u) << "the encoder is configured afresh";
  flags = 0;
  ASSERT_EQ(decode(h_, f, &flags), 0);
  EXPECT_EQ(player().primary.restart, 0u);
}

TEST_F(FramePlayerDecode, FrameCountIsReportedEveryHundredFrames) {
  // One sub-frame of one sub-sub-frame makes each call a whole frame, so 100 calls are 100 frames.
  // The flags check in the loop confirms it, since no call reports more to come.
  CoreFrame silent = toneFrame(2, 1, 1, 0, false, true);
  const auto f = buildCoreAudioFrame(silent, Layout::kBE16);
  capture_.clear();
  for (int n = 0; n < 100; ++n) {
    zorUInt32 flags = 0;
    ASSERT_EQ(decode(h_, f, &flags), 0) << n;
    ASSERT_EQ(flags, 0u);
    // At n == 98 there are 99 finished frames and the message must still be absent. The call with
    // n == 99 finishes the hundredth and writes it.
    if (n == 98) {
      EXPECT_EQ(capture_.text().find("Decoded: "), std::string::npos);
    }
  }
  EXPECT_NE(capture_.text().find("Decoded: 100 frames"), std::string::npos);
}

// Secondary parking: at even sub-frames a stream that can take a frame takes
// the given one (or the parked one); odd sub-frames park it.
TEST_F(FramePlayerDecode, SecondaryParkingTable) {
  struct Row {
    const char *name;
    int subFrame;                    // primary sub-frame of the call
    bool ready, restarting;          // secondary stream state before the call
    bool given, parkedBefore;        // argument 4; a frame parked earlier
    int taken;                       // 0 none, 1 the given frame, 2 the parked one
    bool parkedAfter;
  };
  // At an even sub-frame a given frame goes first and also clears a parked one, so a stale frame
  // is not played later. If the stream is busy there, a given frame is dropped but a parked one
  // stays. At an odd sub-frame nothing is taken, and the latest given frame replaces the one
  // parked before.
  const Row rows[] = {
      {"even ready takes the given frame", 0, true, false, true, false, 1, false},
      {"even restarting takes the given frame", 2, false, true, true, false, 1, false},
      {"even busy neither takes nor parks", 2, false, false, true, false, 0, false},
      {"odd parks the given frame", 1, true, false, true, false, 0, true},
      {"odd replaces the parked frame", 3, true, false, true, true, 0, true},
      {"even ready without a frame takes the parked one", 2, true, false, false, true, 2, false},
      {"even busy keeps the parked one", 2, false, false, false, true, 0, true},
      {"even given frame wins over the parked one", 0, true, false, true, true, 1, false},
  };
  const auto primary = coreFrame(2, 2, 2);
  // Different fill bytes and lengths show which frame was taken: 40 bytes of 0x5A become 10 words,
  // 24 bytes of 0xC3 become 6.
  const std::vector<uint8_t> given(40, 0x5A), parked(24, 0xC3);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ZORDecFramePlayerInstance *h = nullptr;
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
    // Comes before the first decode, which initialises the player from the configuration.
    ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
    // Moves the player to the row's sub-frame with real calls. A row with subFrame 3 needs three
    // of them, still inside the four-sub-frame frame.
    for (int k = 0; k < r.subFrame; ++k) {
      zorUInt32 flags = 0;
      ASSERT_EQ(decode(h, primary, &flags), 0);
    }
    zorPlayer &p = h->player;
    ASSERT_EQ(p.subFrameIndex, static_cast<zorUInt32>(r.subFrame));
    // The secondary state is set after the lead-in calls, because those calls run the stream and
    // could change it.
    p.secondaryControl.readyForFrame = r.ready;
    p.secondary.restart = r.restarting;
    p.secondaryControl.newFrame = 0;
    if (r.parkedBefore) {
      h->parkedSecondaryFrame = parked.data();
      h->parkedSecondaryFrameBytes = static_cast<zorUInt32>(parked.size());
    }
    Call c;
    c.frame(primary);
    if (r.given) {
      c.secondary = given.data();
      c.secondaryBytes = static_cast<zorUInt32>(given.size());
    }
    ASSERT_EQ(c.run(h), 0);
    const auto *copy = reinterpret_cast<const uint8_t *>(h->secondaryFrameWords);
    if (r.taken == 0) {
      EXPECT_EQ(p.secondaryControl.newFrame, 0u);
    } else {
      const std::vector<uint8_t> &want = r.taken == 1 ? given : parked;
      // newFrame is not checked: the secondary decode of the same call
      // consumes it (this test's frames do not segment and are dropped).
      EXPECT_EQ(p.secondaryFrame, &h->secondaryFrame);
      EXPECT_EQ(std::vector<uint8_t>(copy, copy + want.size()), want);
      EXPECT_EQ(h->secondaryFrame.sizeIn32BitWords, (want.size() + 3) / 4);
      EXPECT_EQ(h->secondaryFrame.end.dword, (want.size() + 3) / 4);
    }
    EXPECT_EQ(h->parkedSecondaryFrame != nullptr, r.parkedAfter);
    if (r.parkedAfter) {
      // The parked frame is the caller's own address, not a copy. The caller must therefore keep
      // the buffer alive and unchanged until a later even sub-frame takes it.
      EXPECT_EQ(h->parkedSecondaryFrame, r.given ? static_cast<const void *>(given.data()) : parked.data());
      EXPECT_EQ(c.secondaryFlags, ZOR_FRAME_PLAYER_FLAG_MORE);
    }
    ZORDecFramePlayer_SAPI_Destroy(h);
  }
}

TEST_F(FramePlayerDecode, SecondaryFlagsUntouchedWithSecondaryAudioOff) {
  Call c;
  const auto f = coreFrame();
  c.frame(f);
  ASSERT_EQ(c.run(h_), 0);
  EXPECT_EQ(c.secondaryFlags, 0xBEEFu);
  EXPECT_EQ(c.flags, ZOR_FRAME_PLAYER_FLAG_MORE);
  // The outputs point at descriptors inside the player, so they are valid only as long as the
  // instance, and a later call may change what they describe.
  EXPECT_EQ(c.pcm, h_->player.primary.output);
  EXPECT_EQ(c.outA, &h_->player.extraDownmixOutputA);
  EXPECT_EQ(c.outB, &h_->player.extraDownmixOutputB);
  EXPECT_EQ(c.digital, &h_->player.spdifController.output);
  EXPECT_EQ(c.lossless, 0u);
}

// Reconfiguration requests: digitalRaw x asset x rate -> arguments 12 to 18;
// a request returns -1004 and leaves arguments 3 and 6 to 11 as they were.
TEST_F(FramePlayerDecode, ReconfigurationTable) {
  struct Row {
    const char *name;
    zorUInt32 digitalRaw;
    int asset;           // 0 core, 1 XLL asset, 2 LBR asset, 3 LBR failing at once
    zorUInt32 lbrRate;   // of the LBR fake
    bool request;
    zorUInt32 reconfigure, upSample, upSampleRate;
  };
  // A request needs digital raw output together with an XLL or LBR asset; a core alone raises
  // none. For LBR at 24 and 22.05 kHz the caller is also told to up-sample to twice the rate,
  // 48000 and 44100. At 32 and 48 kHz those two words stay 7, meaning not written.
  const Row rows[] = {
      {"core, digital raw", 1, 0, 0, false, 7, 7, 7},
      {"XLL, no digital raw", 0, 1, 0, false, 7, 7, 7},
      {"XLL, digital raw", 1, 1, 0, true, 1, 7, 7},
      {"LBR 48 kHz, digital raw", 1, 2, 48000, true, 1, 7, 7},
      {"LBR 48 kHz, no digital raw", 0, 2, 48000, false, 7, 7, 7},
      {"LBR 24 kHz, digital raw", 1, 2, 24000, true, 1, 1, 48000},
      {"LBR 22.05 kHz, digital raw", 1, 2, 22050, true, 1, 1, 44100},
      {"LBR 32 kHz, digital raw", 1, 2, 32000, true, 1, 7, 7},
      // The first unit fails: no output to read the rate from.
      {"LBR 24 kHz failing, digital raw", 1, 3, 24000, true, 1, 7, 7},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ZORDecFramePlayerInstance *h = nullptr;
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
    ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(h, r.digitalRaw);
    // Turns the row's rate into the code for the stream: 24000 gives 11, 22050 gives 5, 32000
    // gives 2, and the rest 12 for 48 kHz. Rows without LBR have rate 0 and do not use the code.
    const uint8_t rateCode = r.lbrRate == 24000 ? 11 : r.lbrRate == 22050 ? 5 : r.lbrRate == 32000 ? 2 : 12;
    const auto f = r.asset == 0 ? coreFrame() : r.asset == 1 ? substreamFrame(1) : lbrFrame(rateCode, r.asset == 3);
    Call c;
    c.frame(f);
    const int rc = c.run(h);
    if (r.request) {
      EXPECT_EQ(rc, ZOR_FRAME_PLAYER_ERR_DECODE);
      EXPECT_EQ(c.companion, 0u);
      EXPECT_EQ(c.flags, 0u);  // as handed in
      EXPECT_EQ(c.secondaryFlags, 0xBEEFu);
      EXPECT_EQ(c.pcm, reinterpret_cast<zorPCMDescriptor *>(1));
      EXPECT_EQ(c.digital, reinterpret_cast<zorPCMDescriptor *>(1));
      EXPECT_EQ(c.lossless, 0xAAu);
    } else {
      EXPECT_EQ(c.companion, 7u);
      // The result is checked for the core row only. The XLL asset holds garbage, so whether it
      // decodes says nothing about requests.
      if (r.asset == 0) {
        EXPECT_EQ(rc, 0);
      }
    }
    EXPECT_EQ(c.reconfigure, r.reconfigure);
    EXPECT_EQ(c.upSample, r.upSample);
    EXPECT_EQ(c.upSampleRate, r.upSampleRate);
    EXPECT_EQ(c.multipleAssets, 7u);
    EXPECT_EQ(c.masksChanged, 7u);
    // A core alone names no components: nothing to log.
    EXPECT_EQ(c.detected, r.asset == 0 ? 0u : 1u);
    ZORDecFramePlayer_SAPI_Destroy(h);
  }
}

TEST_F(FramePlayerDecode, StreamDetectionAndRequestsAreLogged) {
  ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(h_, 1);
  const auto f = substreamFrame(1);
  Call c;
  c.frame(f);
  capture_.clear();
  EXPECT_EQ(c.run(h_), ZOR_FRAME_PLAYER_ERR_DECODE);
  const std::string &log = capture_.text();
  // The message is matched whole, including the function name, the number in brackets and the line
  // end, so any change to the log text or the order of its fields fails here.
  EXPECT_NE(log.find("SoftZorK5: [ZORDecFramePlayer_SAPI_DecodeSubFrame 716]ZORHD_Stream Detect:exss_xll/1 "
                     "exss_lbr/0 exss_x96/0 exss_xxch/0 exss_xbr/0 exss_core/0 x96/0 xch/0 xxch/0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[ZORDecFramePlayer_SAPI_DecodeSubFrame 728]exss_xll/1 exss_lbr/0 detect,need reset configure.."),
            std::string::npos)
      << log;
  // A second call finds the stream already detected.
  capture_.clear();
  c.run(h_);
  EXPECT_EQ(capture_.text().find("Stream Detect"), std::string::npos);
}

// Two assets in the presentation without multi-asset decoding: a request,
// made only when the caller asks for the detection.
TEST_F(FramePlayerDecode, MultipleAssetsRequestFollowsTheDetectionWord) {
  SubstreamRecord desc;
  // Bits 0 and 1 select the assets with index 0 and 1, which is why b gets its own assetIndex
  // below. The segmenter then counts two selected assets.
  desc.presentations[0].activeAssetMask = {0x3, 0, 0, 0};
  AssetRecord a;
  a.codingMode = 1;
  a.xllSize = 32;
  a.data = std::vector<uint8_t>(32, 0x11);
  AssetRecord b = a;
  b.assetIndex = 1;
  desc.assets = {a, b};
  const auto f = buildSubstream(desc).bytes;
  for (zorUInt32 detect : {0u, 1u}) {
    SCOPED_TRACE(detect);
    ZORDecFramePlayerInstance *h = nullptr;
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
    Call c;
    c.frame(f);
    c.multiDetect = detect;
    const int rc = c.run(h);
    // Holds for both values of detect: the segmenter finds the two assets either way, and the
    // detection word only decides whether the caller is told.
    EXPECT_EQ(h->player.primarySegmenter.nuSelectedAssets, 2u);
    EXPECT_EQ(c.multipleAssets, detect == 1 ? 1u : 7u);
    if (detect == 1) {
      EXPECT_EQ(rc, ZOR_FRAME_PLAYER_ERR_DECODE);
      EXPECT_EQ(c.lossless, 0xAAu);
    }
    ZORDecFramePlayer_SAPI_Destroy(h);
  }
}

// The platform selects the second presentation: the call hands the caller
// its substream ID and index and asks to reconfigure; the same values next
// time raise nothing.
TEST_F(FramePlayerDecode, PresentationRequestOnlyWhenTheDriverChangedTheValues) {
  auto node = std::make_unique<zorDriverMemoryNode>();
  std::memset(node.get(), 0, sizeof *node);
  // Each name is followed directly by its number. The two presentations match the two entries in
  // the substream below, and the 1 after ApreSel is the index the call hands back in presentation.
  const std::string text = "StreamType2ApreCnt2ApreSel1ApreAssetSel0MulAssetHint0";
  std::memcpy(node->text, text.data(), text.size());
  // The text is copied without a terminator, so its length has to be given here.
  node->textBytes = static_cast<zorUInt32>(text.size());
  zorDriverNodeUseMemory(node.get());
  SubstreamRecord desc;
  desc.presentations = {SubstreamPresentation{}, SubstreamPresentation{}};
  AssetRecord a;
  a.codingMode = 1;
  a.xllSize = 32;
  a.data = std::vector<uint8_t>(32, 0x11);
  desc.assets = {a};
  const auto f = buildSubstream(desc).bytes;
  Call c;
  c.frame(f);
  // Both values start at 0 instead of the usual -1, so that only the presentation index differs
  // from the selection. The log then shows 0->1 for the index and 0->0 for the substream ID.
  c.substreamId = 0;
  c.presentation = 0;
  capture_.clear();
  EXPECT_EQ(c.run(h_), ZOR_FRAME_PLAYER_ERR_DECODE);
  EXPECT_EQ(c.substreamId, 0);
  EXPECT_EQ(c.presentation, 1);
  EXPECT_NE(capture_.text().find("[ZORDecFramePlayer_SAPI_DecodeSubFrame 742] AudioPresentIndexSelect(0->1) "
                                 "SSID(0->0),need reset configure.."),
            std::string::npos)
      << capture_.text();
  capture_.clear();
  // The Call still holds presentation 1 from the first run, which now equals the selection, so no
  // new request is logged.
  c.run(h_);
  EXPECT_EQ(capture_.text().find("AudioPresentIndexSelect"), std::string::npos);
  EXPECT_EQ(c.presentation, 1);
  // The node is set for the driver and not for one player, so it has to be taken back before node
  // is freed at the end of the test. The checks above are EXPECT for this reason too: an ASSERT
  // would leave the test early and skip this line.
  zorDriverNodeUseMemory(nullptr);
}

TEST_F(FramePlayerDecode, PaddedFrameRequestLogsTheCount) {
  ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(h_, 1);
  const auto f = coreFrame();
  Call c;
  c.frame(f);
  ASSERT_EQ(c.run(h_), 0);  // initialises the player
  // Set after the first call, because that call initialises the player. With 1024 samples, above
  // the 512 named in the message, the next call asks for reconfiguration even though it is in the
  // middle of a frame.
  player().spdifController.samplesPerFrame = 1024;
  capture_.clear();
  EXPECT_EQ(c.run(h_), ZOR_FRAME_PLAYER_ERR_DECODE);
  EXPECT_EQ(c.reconfigure, 1u);
  EXPECT_EQ(c.companion, 0u);
  EXPECT_NE(capture_.text().find("[ZORDecFramePlayer_SAPI_DecodeSubFrame 764]numSamplesInPaddedFrame/1024(>512),"
                                 "force transcode,reset configure"),
            std::string::npos)
      << capture_.text();
}

TEST_F(FramePlayerDecode, FailedReinitialisationGivesMinus1003AfterTheLosslessIndicator) {
  const auto f = coreFrame();
  Call c;
  c.frame(f);
  ASSERT_EQ(c.run(h_), 0);
  c.lossless = 0xAA;
  // Finish the frame, then mark a configuration the decoder refuses.
  while (player().subFrameIndex != 0) ASSERT_EQ(c.run(h_), 0);
  // The flag below makes the next call initialise the player again from this stored configuration,
  // and the decoder refuses mode 9. The player must be at sub-frame 0 first, which the loop above
  // sees to.
  h_->config.primaryDecoderConfig.mode = 9;
  h_->reinitialiseRequired = 1;
  c.flags = 0x55;
  c.lossless = 0xAA;
  EXPECT_EQ(c.run(h_), ZOR_FRAME_PLAYER_ERR_INIT);
  EXPECT_EQ(c.lossless, 0u) << "written also on failure";
  EXPECT_EQ(c.flags, 0x55u);
  // A failed attempt leaves the player uninitialised. The next call does not repeat the
  // initialisation error but returns the decode error, and so would later ones until the player is
  // configured and initialised again.
  EXPECT_EQ(zorPlayerHasBeenInitialised(&player()), 0);
  // Not initialised: the decode fails cleanly.
  EXPECT_EQ(c.run(h_), ZOR_FRAME_PLAYER_ERR_DECODE);
}

TEST_F(FramePlayerDecode, FlushThenConfigInitDecodesWithDefaults) {
  const auto f = coreFrame();
  zorUInt32 flags = 0;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Flush(h_), 0);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&player()), 0);
  // A new instance decodes without any set-up call, but a flushed one does not: Flush also drops
  // the configuration, and decoding works again only after Config_Init.
  EXPECT_EQ(decode(h_, f, &flags), ZOR_FRAME_PLAYER_ERR_DECODE) << "no configuration after a flush";
  EXPECT_EQ(ZORDecFramePlayer_SAPI_ResetFadeIn(h_, 0xFFFFFFFFu), ZOR_FRAME_PLAYER_ERR_DECODE);
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Config_Init(h_), 0);
  flags = 0;
  EXPECT_EQ(decode(h_, f, &flags), 0);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&player()), 1);
  EXPECT_EQ(h_->config.outputBitWidth, 24u);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_ResetFadeIn(h_, 0xFFFFFFFFu), 0);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_InitialisePlayer(h_), ZOR_FRAME_PLAYER_ERR_INIT) << "already initialised";
  EXPECT_EQ(ZORDecFramePlayer_SAPI_ResetStreams(h_), 0);
  EXPECT_EQ(player().primary.restart, 1u);
}

TEST_F(FramePlayerDecode, ResetFadeInNeedsADecodedSubFrame) {
  EXPECT_EQ(ZORDecFramePlayer_SAPI_ResetFadeIn(nullptr, 0), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_ResetFadeIn(h_, 0xFFFFFFFFu), ZOR_FRAME_PLAYER_ERR_DECODE);
  zorUInt32 a = 0, b = 0;
  // Both count pointers are required, and one null is enough for a refusal.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetFrameCount(h_, &a, nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetFrameCount(h_, &a, &b), 0);
  EXPECT_EQ(a, 0u);
}

// CA then LBR: the decoder type changes, the player re-initialises and
// decodes the same frame from its start with the LBR decoder.
TEST_F(FramePlayerDecode, DecoderTypeChangeReinitialisesAndRedoesTheFrame) {
  const auto core = coreFrame(2, 1, 2);
  zorUInt32 flags = 0;
  // Finishes the whole two-sub-frame core frame, so the LBR frame arrives at sub-frame 0 with no
  // restart pending.
  for (int k = 0; k < 2; ++k) ASSERT_EQ(decode(h_, core, &flags), 0);
  ASSERT_EQ(player().primary.restart, 0u);
  capture_.clear();
  const auto lbr = lbrFrame();
  flags = 0;
  zorPCMDescriptor *pcm = nullptr;
  ASSERT_EQ(decode(h_, lbr, &flags, &pcm), 0);
  EXPECT_NE(capture_.text().find("INFO: Primary decoder type changed"), std::string::npos) << capture_.text();
  EXPECT_EQ(player().primary.decoderType, ZOR_PLAYER_DECODER_LBR);
  // An LBR frame takes 16 calls of 256 samples, 4096 in all. The call that noticed the change has
  // already decoded the first of them, so the loop below starts at 1.
  EXPECT_EQ(player().subFramesPerFrame, 16u);
  ASSERT_EQ(pcm, &player().primary.sharedArea->pcmDescriptor);
  EXPECT_EQ(pcm->numSamples, 256u);
  for (int k = 1; k < 16; ++k) ASSERT_EQ(decode(h_, lbr, &flags), 0);
  EXPECT_EQ(flags, 0u);
  zorUInt32 frames = 0, good = 0;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetFrameCount(h_, &frames, &good), 0);
  // The core frame decoded before the change is not included: the counts begin again with the new
  // initialisation.
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(good, 1u);
}

// An LBR unit that fails without output ends the frame: the next call takes
// a new frame instead of waiting for a sub-frame that never comes, and that
// frame decodes from its own first unit.
TEST_F(FramePlayerDecode, FailedUnitWithoutOutputEndsTheFrame) {
  const auto good = lbrFrame(), bad = lbrFrame(12, true);
  zorUInt32 flags = 0;
  for (int k = 0; k < 16; ++k) ASSERT_EQ(decode(h_, good, &flags), 0);
  EXPECT_EQ(decode(h_, bad, &flags), ZOR_FRAME_PLAYER_ERR_DECODE);
  EXPECT_EQ(player().subFrameIndex, 0u);
  flags = 0;
  for (int k = 0; k < 16; ++k) ASSERT_EQ(decode(h_, good, &flags), 0) << k;
  EXPECT_EQ(flags, 0u);
  const zorLBRDecoderState &lbr = *player().primary.sharedArea;
  EXPECT_EQ(lbr.subframeCounter, 0u);
  // The failed frame counts here too: good, bad, good makes 3. The error-free count below is 1,
  // not 2, so it is no total of the good frames.
  EXPECT_EQ(lbr.frameCount, 3u);
  EXPECT_EQ(lbr.errorFreeFrameCount, 1u);
}

// A frame that fails before its parse gave a count ends with the call.
TEST_F(FramePlayerDecode, UndecodableFrameEndsWithTheCall) {
  const auto good = coreFrame(2, 2, 2);
  zorUInt32 flags = 0;
  for (int k = 0; k < 4; ++k) ASSERT_EQ(decode(h_, good, &flags), 0);
  const std::vector<uint8_t> junk(100, 0x33);
  // Several bad frames in a row show that each one starts and ends at sub-frame 0, and that
  // earlier failures do not stop the good frame afterwards.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(decode(h_, junk, &flags), ZOR_FRAME_PLAYER_ERR_DECODE);
    EXPECT_EQ(player().subFrameIndex, 0u);
  }
  flags = 0;
  EXPECT_EQ(decode(h_, good, &flags), 0);
  EXPECT_EQ(flags, ZOR_FRAME_PLAYER_FLAG_MORE);
}

TEST_F(FramePlayerDecode, PlayerDecOutSegmentsTheFirstFrameTwice) {
  ZORDecFramePlayer_SAPI_Config_Init_PlayerDecOut(h_, 1);
  const auto f = coreFrame();
  zorUInt32 flags = 0;
  ASSERT_EQ(decode(h_, f, &flags), 0);
  EXPECT_EQ(player().primarySegmenter.bLimited, 1u);
  // The decode above has already set bLimited, so a direct call has nothing left to do and returns
  // 0. It still does after the option is switched off.
  EXPECT_EQ(zorLimitTheSegmenter(&player()), 0) << "once per initialisation";
  ZORDecFramePlayer_SAPI_Config_Init_PlayerDecOut(h_, 0);
  EXPECT_EQ(zorLimitTheSegmenter(&player()), 0);
}

TEST_F(FramePlayerDecode, CoreOnlyDecodeOfAnXllOnlyStreamFails) {
  ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(h_);
  // This substream holds an XLL asset and no core. Core-only decoding must then fail with a
  // message and not fall back to the XLL data.
  const auto f = substreamFrame(1);
  zorUInt32 flags = 0;
  capture_.clear();
  EXPECT_EQ(decode(h_, f, &flags), ZOR_FRAME_PLAYER_ERR_DECODE);
  EXPECT_NE(capture_.text().find("Core only decode was requested but this stream has no core"), std::string::npos);
}

TEST_F(FramePlayerDecode, AmodeChangeResetsAndNblksChangeReinitialises) {
  zorUInt32 flags = 0;
  const auto stereo = coreFrame(2, 1, 2);
  for (int k = 0; k < 2; ++k) ASSERT_EQ(decode(h_, stereo, &flags), 0);
  const auto five = coreFrame(5, 1, 2);
  // Two channels become five at a frame start. The call still returns 0, so the caller does not
  // see the reset as an error.
  ASSERT_EQ(decode(h_, five, &flags), 0);
  EXPECT_EQ(player().primary.previousFrame.amode, 9u) << "the new AMODE is recorded";
  ASSERT_EQ(decode(h_, five, &flags), 0);
  // Twice the blocks: the layout of the frame changed, the player starts over.
  const auto longer = coreFrame(5, 2, 2);
  ASSERT_EQ(decode(h_, longer, &flags), 0);
  // The restart state lasts until the frame is finished, and this was only the first of its four
  // sub-frames. Before, a frame had two.
  EXPECT_EQ(player().primary.restart, 1u);
  EXPECT_EQ(player().subFramesPerFrame, 4u);
}

TEST(PlayerDriver, PredicatesAndMasks) {
  zorAssetSegments a{};
  EXPECT_EQ(CAPresent(&a), 0);
  // An XLL asset counts for the CA decoder even without a core, while an LBR asset alone does not.
  a.bPresent[ZOR_ASSET_XLL] = 1;
  EXPECT_EQ(CAPresent(&a), 1);
  EXPECT_EQ(LBRPresent(&a), 0);
  a = {};
  a.bPresent[ZOR_ASSET_LBR] = 1;
  EXPECT_EQ(CAPresent(&a), 0);
  EXPECT_EQ(LBRPresent(&a), 1);
  EXPECT_EQ(CAPresent(nullptr), 0);
  const zorUInt8 masks[4] = {0x81, 0xFF, 0, 0x10};
  // The bits of all four bytes are added: 0x81 has 2, 0xFF has 8, 0 has none and 0x10 has 1, which
  // makes 11.
  EXPECT_EQ(zorCountAssetMaskBits(masks), 11u);
  // As many low bits are set as speakerMask has bits, wherever those are, and they are added to
  // what the mask already held. 0x609 has four bits and gives 0xF; 0x10000000 has one, so 0x100
  // becomes 0x101.
  struct {
    zorUInt32 in, speakerMask, out;
  } rows[] = {{0, 0x3F, 0x3F}, {0, 0x609, 0xF}, {0x100, 0x10000000, 0x101}, {0, 0, 0}};
  for (auto r : rows) {
    zorUInt32 m = r.in;
    zorCompactChannelMask(&m, r.speakerMask);
    EXPECT_EQ(m, r.out) << std::hex << r.speakerMask;
  }
}

TEST(PlayerDriver, ControlSegmentFrameCapsTheRateForPlayerDecOut2) {
  OutputCapture quiet;
  auto seg = std::make_unique<zorSegmentedFrame>();
  std::memset(seg.get(), 0, sizeof *seg);
  zorSegmentFrameInit(seg.get(), -1, -1, 0, 0, 0, 1);
  SubstreamRecord desc;
  AssetRecord a;
  a.codingMode = 1;
  a.sampleRateCode = 13;  // 96 kHz
  a.xllSize = 32;
  a.data = std::vector<uint8_t>(32, 0);
  a.totalChannels = 2;
  desc.assets = {a};
  std::vector<uint8_t> bytes = buildSubstream(desc).bytes;
  // Rounds up to whole words and adds two zero words: 50 bytes would become 52 and then 60. The
  // segment set up below leaves those two words out, so they lie behind its end as padding.
  bytes.resize((bytes.size() + 3) / 4 * 4 + 8, 0);
  for (zorUInt32 decOut : {0u, 2u}) {
    // Each pass gets its own copy, so whatever the first one does to the words cannot affect the
    // second.
    std::vector<uint8_t> copy = bytes;
    zorBitstreamSegment frame;
    zorBitstreamInitSegment(reinterpret_cast<zorUInt32 *>(copy.data()), static_cast<zorUInt32>(copy.size() / 4 - 2),
                            &frame);
    const zorBitstreamPosition end{static_cast<zorUInt32>(copy.size() / 4 - 2), 0};
    zorBitstreamSetEndToPosition(&frame, &end);
    zorPlayerStreamState primary{}, secondary{};
    zorPlayerStreamState *const states[2] = {&primary, &secondary};
    zorDecoderConfig config{};
    zorDecoderInitConfig(&config);
    zorUInt32 rate = 0, newFrame = 1, secondaryType = 5;
    EXPECT_EQ(zorControlSegmentFrame(seg.get(), &frame, states, &config, &rate, 1, decOut, &newFrame, 0,
                                     &secondaryType),
              1);
    // The asset is coded at 96 kHz. With decOut 0 that rate is reported as it is, and with 2 it
    // comes down to 48000.
    EXPECT_EQ(rate, decOut == 2 ? 48000u : 96000u);
    EXPECT_EQ(primary.decoderType, ZOR_PLAYER_DECODER_CA);
  }
}

}  // namespace
