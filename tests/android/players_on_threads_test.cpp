// Each component's decoder thread sets up and runs a frame player of its own,
// so several players start and decode at the same moment. What they share in
// the process (the log's enable table) must stand that; the
// thread-sanitizer build runs these cases.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <thread>
#include <vector>

#include "support/frame_player_harness.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"

namespace {

std::vector<uint8_t> toneStream(int channels, int lfe, int rate, int frames) {
  const size_t len = static_cast<size_t>(rate > 48000 ? 1024 : 512) * static_cast<size_t>(frames);
  std::vector<zortest::PcmChannel> in;
  for (int ch = 0; ch < channels + lfe; ++ch) {
    zortest::PcmChannel s(len);
    for (size_t n = 0; n < len; ++n)
      s[n] = static_cast<int32_t>(std::lround(6000.0 * std::sin(2 * M_PI * 440.0 * (ch + 1) * n / rate)));
    in.push_back(s);
  }
  std::vector<uint8_t> out;
  for (const auto &f : zortest::encodeCoreFrames(channels, lfe, rate, in, frames))
    out.insert(out.end(), f.begin(), f.end());
  return out;
}

zortest::SlotPcm decodeAlone(const std::vector<uint8_t> &stream) {
  zortest::FramePlayerHarness player;
  player.decodeStream(stream);
  return player.pcm();
}

// Players set up while others decode (and log), round after round: each
// gives what it gives alone.
TEST(PlayersOnThreads, SetUpAndDecodeAtOnceAsAlone) {
  zortest::OutputCapture capture;  // setting a player up enables every log priority
  const std::vector<uint8_t> streams[2] = {toneStream(2, 0, 48000, 4), toneStream(5, 1, 44100, 4)};
  ASSERT_FALSE(streams[0].empty());
  ASSERT_FALSE(streams[1].empty());
  const zortest::SlotPcm alone[2] = {decodeAlone(streams[0]), decodeAlone(streams[1])};
  ASSERT_FALSE(alone[0].slots[ZOR_PCM_SLOT_L].empty());
  ASSERT_FALSE(alone[1].slots[ZOR_PCM_SLOT_L].empty());

  constexpr int kThreads = 4, kRounds = 3;
  std::barrier start(kThreads);
  std::vector<zortest::SlotPcm> together(kThreads * kRounds);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        start.arrive_and_wait();
        zortest::FramePlayerHarness player;
        player.decodeStream(streams[t % 2]);
        together[t * kRounds + r] = player.pcm();
      }
    });
  for (auto &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRounds; ++r) {
      SCOPED_TRACE(testing::Message() << "thread " << t << " round " << r);
      const zortest::SlotPcm &got = together[t * kRounds + r];
      EXPECT_EQ(got.speakerMask, alone[t % 2].speakerMask);
      EXPECT_EQ(got.sampleRate, alone[t % 2].sampleRate);
      EXPECT_TRUE(got.slots == alone[t % 2].slots);
    }
}

// The log's priorities switched on one thread while players on others test
// them before each message.
TEST(PlayersOnThreads, PrioritiesSwitchedWhilePlayersLog) {
  zortest::OutputCapture capture;
  const std::vector<uint8_t> stream = toneStream(2, 0, 48000, 4);
  const zortest::SlotPcm alone = decodeAlone(stream);
  std::atomic<bool> done{false};
  std::thread switcher([&] {
    for (int k = 0; !done.load(); ++k) {
      if (k % 2) zorDebugDisableAllPriorities();
      else zorDebugEnableAllPriorities();
      zorDebugDisablePriority(ZOR_DEBUG_DETAIL);
      zorDebugEnablePriority(ZOR_DEBUG_INFO);
      std::this_thread::yield();
    }
  });
  std::vector<zortest::SlotPcm> got(2);
  std::vector<std::thread> players;
  for (int t = 0; t < 2; ++t)
    players.emplace_back([&, t] {
      zortest::FramePlayerHarness player;
      player.decodeStream(stream);
      got[t] = player.pcm();
    });
  for (auto &th : players) th.join();
  done = true;
  switcher.join();
  for (const auto &g : got) EXPECT_TRUE(g.slots == alone.slots);
}

}  // namespace
