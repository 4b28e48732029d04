// The player's digital output control: which cores may pass through the
// trans-encoder unchanged, and what the S/PDIF controller emits per
// sub-frame for each combination of settings and decoder type.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "player/zor_player.h"
#include "player/zor_spdif_output_control.h"
#include "support/core_frame_builder.h"
#include "support/frame_segments.h"

namespace {

// The header field holds the size minus one. The pass-through cases use nblks 15, which gives 16
// blocks of 32 samples, or 512 for each frame.
std::vector<uint8_t> coreFrame(uint32_t nblks, uint32_t bytes,
                               zortest::Layout layout = zortest::Layout::kBE16) {
  zortest::CoreFrameHeader h;
  h.nblks = nblks;
  h.fsize = bytes - 1;
  return zortest::buildCoreFrame(h, layout);
}

// A player context with just what the digital output reads: configuration,
// the primary stream's state, the current asset, controller and adapter.
struct Player {
  std::unique_ptr<zorPlayer> p = std::make_unique<zorPlayer>();
  std::unique_ptr<zorTransEncoderState> te = std::make_unique<zorTransEncoderState>();
  // p->config points at this member, so a test can change settings after construction and the
  // player sees them. The declared destructor and the unique_ptr members keep Player from being
  // moved or copied, which would leave that pointer behind.
  ZORDecFramePlayerConfig config{};

  Player() {
    std::memset(p.get(), 0, sizeof *p);
    zorPlayerInitConfig(&config);
    // Together with the CA decoder type set below, these two settings meet the pass-through
    // conditions, so a test has to break only the one it is about.
    config.primaryDecodeOnly = 1;
    config.corePassThroughAllowed = 1;
    p->config = &config;
    p->primary.decoderType = ZOR_PLAYER_DECODER_CA;
    // A constructor cannot use ASSERT_EQ, which returns from the function on failure.
    EXPECT_EQ(zorInitialiseTransEncoder(te.get(), &config.transEncoderConfig), 1);
    p->transEncoder = te.get();
    // Both channel pointers have to be filled in before the controller is initialised with them.
    p->spdifBufferPointers[0] = p->spdifBuffers[0];
    p->spdifBufferPointers[1] = p->spdifBuffers[1];
    zorSPDIFInitialiseController(&p->spdifController, p->spdifBufferPointers);
  }
  // Runs before the members are destroyed, so the trans-encoder state still exists when it is torn
  // down.
  ~Player() { zorDeInitialiseTransEncoder(te.get()); }
  zorUInt32 samples() const { return p->spdifController.output.numSamples; }
  zorInt32 left(size_t i) const { return p->spdifBuffers[0][i]; }
  zorInt32 right(size_t i) const { return p->spdifBuffers[1][i]; }
};

TEST(UseParse512Core, EachTestFailsAlone) {
  const auto good = coreFrame(15, 2000);
  // A burst of 512 pairs holds 2048 bytes, four for each pair. The preamble takes two pairs, or 8
  // bytes, which leaves 2040 for the core.
  const auto atLimit = coreFrame(15, 2040);
  const auto tooLong = coreFrame(15, 2041);
  const auto blocks7 = coreFrame(7, 1000);
  const auto fourteen = coreFrame(15, 1500, zortest::Layout::kBE14);
  struct Case {
    const char *name;
    const std::vector<uint8_t> *frame;
    void (*change)(Player &);
    zorInt32 expected;
  };
  const Case cases[] = {
      {"passable", &good, [](Player &) {}, 1},
      {"2040 bytes fill the burst", &atLimit, [](Player &) {}, 1},
      {"PCM modified", &good, [](Player &q) { q.p->pcmModified = 1; }, 0},
      {"no core", &good, [](Player &q) { q.p->currentAsset = nullptr; }, 0},
      {"LBR primary", &good, [](Player &q) { q.p->primary.decoderType = ZOR_PLAYER_DECODER_LBR; }, 0},
      {"pass-through not allowed", &good, [](Player &q) { q.config.corePassThroughAllowed = 0; }, 0},
      {"not primary-only", &good, [](Player &q) { q.config.primaryDecodeOnly = 0; }, 0},
      {"14-bit core", &fourteen, [](Player &) {}, 0},
      {"NBLKS 7", &blocks7, [](Player &) {}, 0},
      {"over 2040 bytes", &tooLong, [](Player &) {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    zortest::FrameSegments seg(*c.frame);
    ASSERT_NE(seg.asset(), nullptr);
    Player q;
    // Assigned before the case's change is applied, because the case without a core sets this
    // pointer back to null.
    q.p->currentAsset = seg.asset();
    c.change(q);
    EXPECT_EQ(zorUseParse512Core(q.p.get()), c.expected);
  }
  // An asset whose component list has no core.
  zortest::FrameSegments seg(good);
  Player q;
  // A shallow copy: clearing the flag leaves the original asset as it was, and the segment
  // pointers still lead into seg, which must stay alive.
  zorAssetSegments noCore = *seg.asset();
  noCore.bPresent[ZOR_ASSET_CORE] = 0;
  q.p->currentAsset = &noCore;
  EXPECT_EQ(zorUseParse512Core(q.p.get()), 0);
}

TEST(UseParse512Core, CoreSegmentOverFiveHundredTwelveWordsFails) {
  // A 2000-byte core frame whose segment runs on to 513 words.
  auto frame = coreFrame(15, 2000);
  // The reader's word form: each word's first stream byte in its top bits.
  std::vector<zorUInt32> words(513 + 2, 0);
  // Byte 5, for example, goes into word 1 shifted left by 16. Words past the 2000 bytes of the
  // frame stay zero.
  for (size_t i = 0; i < frame.size(); ++i) words[i / 4] |= zorUInt32{frame[i]} << (24 - 8 * (i % 4));
  // The header states 2000 bytes in both rounds, so only the segment's length can change the
  // answer.
  for (uint32_t n : {512u, 513u}) {
    zorBitstreamSegment seg{};
    zorBitstreamInitSegment(words.data(), n, &seg);
    const zorBitstreamPosition end{n, 0};
    zorBitstreamSetEndToPosition(&seg, &end);
    zorAssetSegments asset{};
    asset.bPresent[ZOR_ASSET_CORE] = 1;
    asset.pSegment[ZOR_ASSET_CORE] = &seg;
    Player q;
    q.p->currentAsset = &asset;
    EXPECT_EQ(zorUseParse512Core(q.p.get()), n <= 512 ? 1 : 0) << n << " words";
  }
}

TEST(SPDIFOutputControl, WhatIsKeptBySettingsAndDecoderType) {
  const auto frame = coreFrame(15, 1000);
  struct Case {
    zorUInt32 spdif, transEncode, decoderType;
    // One sixteenth of the 512 pairs is 32 for pass-through. The trans-encoder entry puts all 512
    // into the first sub-frame.
    zorUInt32 expected;  // pairs of sub-frame 0 of 16
  };
  const Case cases[] = {
      {1, 0, ZOR_PLAYER_DECODER_CA, 32},   // the core's first share
      {1, 0, ZOR_PLAYER_DECODER_LBR, 0},   // driven, nothing kept
      {0, 0, ZOR_PLAYER_DECODER_CA, 0},
      {0, 1, ZOR_PLAYER_DECODER_CA, 512},  // the staged trans-encoder entry
      {1, 1, ZOR_PLAYER_DECODER_LBR, 512},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "spdif " << c.spdif << ", trans-encode " << c.transEncode
                                    << ", decoder " << c.decoderType);
    zortest::FrameSegments seg(frame);
    Player q;
    q.config.spdifOutput = c.spdif;
    q.config.transEncoderConfig.enabled = c.transEncode;
    q.p->primary.decoderType = c.decoderType;
    q.p->currentAsset = seg.asset();
    // Puts an entry in the queue for the output control to take; the check on queueCount below
    // confirms that it was removed.
    if (c.transEncode) zorTransEncoderRipDelayedCore(q.te.get(), seg.asset());
    // A leftover value that no case expects, so a result of 0 proves that the count was written
    // and not merely left alone.
    q.p->spdifController.output.numSamples = 77;
    EXPECT_EQ(zorPlayerSPDIFOutputControl(q.p.get(), 0, 16), 1);
    EXPECT_EQ(q.samples(), c.expected);
    if (c.transEncode) {
      EXPECT_EQ(q.te->queueCount, 0u);
    }
  }
}

TEST(SPDIFOutputControl, PassThroughSharesAndAFrameWithoutCore) {
  const auto frame = coreFrame(15, 1000);
  zortest::FrameSegments seg(frame);
  Player q;
  q.config.spdifOutput = 1;
  q.p->currentAsset = seg.asset();
  std::vector<zorInt32> left;
  for (zorUInt32 i = 0; i < 4; ++i) {
    // Four sub-frames share the 512 pairs, so each one emits 128 and the left channel is collected
    // across the calls.
    zorPlayerSPDIFOutputControl(q.p.get(), i, 4);
    ASSERT_EQ(q.samples(), 128u);
    for (size_t k = 0; k < 128; ++k) left.push_back(q.left(k));
  }
  // Samples are signed 16-bit values, so 0xF872 arrives as -1934 and the expected value needs the
  // same conversion. Pairs 0 and 1 are the preamble, and the core's sync word starts in pair 2.
  EXPECT_EQ(left[0], static_cast<int16_t>(0xF872));
  EXPECT_EQ(left[2], 0x7FFE);
  EXPECT_EQ(left[1], 0x000B);
  // The next frame has no asset: nothing of the last core goes out again.
  q.p->currentAsset = nullptr;
  for (zorUInt32 i = 0; i < 4; ++i) {
    zorPlayerSPDIFOutputControl(q.p.get(), i, 4);
    EXPECT_EQ(q.samples(), 0u);
  }
}

TEST(SPDIFOutputControl, FirstSubFrameOfSixChannelPassThroughHasNoPreambles) {
  const auto frame = coreFrame(15, 1200);
  struct Case {
    zorUInt32 max6, firstFrame;
    bool preamble;
  };
  // The preamble is left out only when both settings are 1; the other two rows switch off one
  // each.
  for (const Case &c : {Case{1, 1, false}, Case{1, 0, true}, Case{0, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "max6 " << c.max6 << ", first frame " << c.firstFrame);
    zortest::FrameSegments seg(frame);
    Player q;
    q.config.transEncoderConfig.enabled = 1;
    q.config.max6ChannelMode = c.max6;
    q.p->primary.firstFrame = c.firstFrame;
    q.p->currentAsset = seg.asset();
    // Two calls: the second queues the first frame, valid.
    zorTransEncoderRipDelayedCore(q.te.get(), seg.asset());
    zorTransEncoderRipDelayedCore(q.te.get(), seg.asset());
    zorPlayerSPDIFOutputControl(q.p.get(), 0, 16);
    ASSERT_EQ(q.samples(), 512u);
    if (c.preamble) {
      EXPECT_EQ(q.left(0), static_cast<int16_t>(0xF872));
      // The last preamble word gives the core's length in bits, 9600 for 1200 bytes.
      EXPECT_EQ(q.right(1), 1200 * 8);
      EXPECT_EQ(q.left(2), 0x7FFE);
    } else {
      EXPECT_EQ(q.left(0), 0x7FFE);  // the payload from pair 0
      // The 1200 bytes fill 300 pairs, so without a preamble everything from pair 300 to 511 is
      // zero.
      EXPECT_EQ(q.left(510), 0);
      EXPECT_EQ(q.right(511), 0);
    }
  }
}

}  // namespace
