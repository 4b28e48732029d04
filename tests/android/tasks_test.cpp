// The component end to end: stream bytes in input buffers of random size and
// offset, PCM out, compared with the frame player fed the same frames and a
// plain interleaving of its channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "component_harness.h"
#include "zor_android_properties.h"
#include "support/frame_player_harness.h"
#include "support/mixing_streams.h"
#include "support/parser_harness.h"

namespace {

using zortest::Component;

std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>> &frames) {
  std::vector<uint8_t> out;
  for (const auto &f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

struct Played {
  std::vector<uint8_t> bytes;          // output payloads in order
  std::vector<OMX_TICKS> stamps;       // of each non-empty output buffer
  std::vector<OMX_U32> lengths;        // nFilledLen of each output buffer
  int eosBuffers = 0;
  bool finished = false;
};

struct PlayOptions {
  uint32_t seed = 1;
  bool emptyEosBuffer = false;
  size_t maxChunk = 4000;
  int outputBuffers = 6;  // handed in at the start; the rest come late
  OMX_U32 outputRoom = 0;  // bytes left free at the end of each output buffer (0: all)
  int seconds = 10;        // stall limit
};

// Plays the stream through the component the way the framework does, until
// the end-of-stream output buffer (or a 10 s stall).
Played play(Component &c, const std::vector<uint8_t> &stream, const PlayOptions &opt) {
  Played result;
  OMX_COMPONENTTYPE *h = c.h();
  std::vector<OMX_BUFFERHEADERTYPE *> in, out;
  for (int k = 0; k < 6; ++k) in.push_back(c.allocate(0));
  for (int k = 0; k < 6; ++k) out.push_back(c.allocate(1));
  if (!c.toState(OMX_StateIdle) || !c.toState(OMX_StateExecuting)) return result;
  std::mt19937 rng(opt.seed);
  std::vector<OMX_BUFFERHEADERTYPE *> freeIn = in;
  auto fill = [&](OMX_BUFFERHEADERTYPE *b) {
    b->nOffset = opt.outputRoom ? b->nAllocLen - opt.outputRoom : 0;
    h->FillThisBuffer(h, b);
  };
  for (int k = 0; k < opt.outputBuffers; ++k) fill(out[k]);
  std::vector<OMX_BUFFERHEADERTYPE *> lateOut(out.begin() + opt.outputBuffers, out.end());
  size_t pos = 0, seen = 0;
  bool eosSent = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.seconds);
  while (!result.finished && std::chrono::steady_clock::now() < deadline) {
    while (!freeIn.empty() && !eosSent) {
      OMX_BUFFERHEADERTYPE *b = freeIn.back();
      freeIn.pop_back();
      const size_t offset = rng() % 97;
      size_t n = 1 + rng() % opt.maxChunk;
      if (n > stream.size() - pos) n = stream.size() - pos;
      std::memcpy(b->pBuffer + offset, stream.data() + pos, n);
      pos += n;
      b->nOffset = offset;
      b->nFilledLen = n;
      b->nFlags = 0;
      if (pos == stream.size() && (!opt.emptyEosBuffer || n == 0)) {
        b->nFlags = OMX_BUFFERFLAG_EOS;
        eosSent = true;
      }
      h->EmptyThisBuffer(h, b);
    }
    if (!c.client().waitReturned(seen + 1)) break;
    if (!lateOut.empty()) {
      for (auto *b : lateOut) fill(b);
      lateOut.clear();
    }
    const std::vector<OMX_BUFFERHEADERTYPE *> returned = c.client().returned();
    for (; seen < returned.size(); ++seen) {
      OMX_BUFFERHEADERTYPE *b = returned[seen];
      if (b->nInputPortIndex == 0) {
        freeIn.push_back(b);
        continue;
      }
      result.lengths.push_back(static_cast<OMX_U32>(b->nFilledLen));
      if (b->nFilledLen) result.stamps.push_back(b->nTimeStamp);
      result.bytes.insert(result.bytes.end(), b->pBuffer + b->nOffset, b->pBuffer + b->nOffset + b->nFilledLen);
      if (b->nFlags & OMX_BUFFERFLAG_EOS) {
        ++result.eosBuffers;
        result.finished = true;
      }
      b->nFlags = 0;
      fill(b);
    }
  }
  c.toState(OMX_StateIdle);
  return result;
}

// The frame player fed the stream's frames directly, configured as the
// component configures its own.
zortest::SlotPcm referencePcm(const std::vector<uint8_t> &stream, OMX_U32 spkrOut, OMX_U32 bits) {
  zortest::FramePlayerHarness player([&](ZORDecFramePlayerInstance *p) {
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(p, spkrOut);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(p, bits);
  });
  zortest::ParserHarness parser({true, false});
  bool first = true;
  for (const zortest::CaptureEvent &e : parser.run(stream, zortest::wholeChunks(stream.size())))
    if (e.rc == 0 && !e.frame.empty()) {
      player.decodeFrame(e.frame, first ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0);
      first = false;
    }
  return player.pcm();
}

std::vector<uint8_t> interleave(const std::vector<const std::vector<int32_t> *> &channels, int bytes) {
  std::vector<uint8_t> out;
  const size_t n = channels[0]->size();
  for (size_t k = 0; k < n; ++k)
    for (const auto *ch : channels) {
      const int32_t s = ch ? (*ch)[k] : 0;
      for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(s >> (8 * b)));
    }
  return out;
}

class ComponentStream : public ::testing::TestWithParam<PlayOptions> {};

TEST_P(ComponentStream, StereoPcmEqualsThePlayerFedTheSameFrames) {
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 12));
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  const Played played = play(c, stream, GetParam());
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(played.eosBuffers, 1);
  EXPECT_EQ(c.client().count(OMX_EventBufferFlag, 1, OMX_BUFFERFLAG_EOS), 1);
  EXPECT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 1);

  const zortest::SlotPcm ref = referencePcm(stream, 2, 16);
  ASSERT_EQ(ref.speakerMask & 0x6u, 0x6u);
  ASSERT_EQ(ref.slots[1].size(), 12u * 512);
  EXPECT_EQ(played.bytes, interleave({&ref.slots[1], &ref.slots[2]}, 2));

  auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  ASSERT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
  EXPECT_EQ(pcm.nChannels, 2u);
  EXPECT_EQ(pcm.nSamplingRate, 48000u);
  EXPECT_EQ(pcm.nBitPerSample, 16u);
  // Time stamps step by the samples written.
  ASSERT_GE(played.stamps.size(), 2u);
  for (size_t k = 1; k < played.stamps.size(); ++k) EXPECT_GT(played.stamps[k], played.stamps[k - 1]);
}

INSTANTIATE_TEST_SUITE_P(Feeds, ComponentStream,
                         ::testing::Values(PlayOptions{1, false, 4000, 6}, PlayOptions{2, true, 700, 6},
                                           PlayOptions{3, true, 9000, 1}, PlayOptions{4, false, 1, 6},
                                           // Room for 250 sample frames: a block spans buffers, a
                                           // full one goes back while its frame still has sub-frames.
                                           PlayOptions{8, false, 3000, 6, 1000}));

// Room under one sample frame: every output buffer goes back empty (it was
// kept for ever, the thread spinning on it).
TEST(ComponentStreams, OutputBufferWithoutRoomGoesBackEmpty) {
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 3));
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  const Played played = play(c, stream, {9, false, 3000, 6, 3, 1});
  EXPECT_FALSE(played.finished);
  ASSERT_GE(played.lengths.size(), 6u);
  for (OMX_U32 len : played.lengths) EXPECT_EQ(len, 0u);
}

}  // namespace

namespace {

// Multichannel PCM: 5.1 in the order L R C LFE Ls Rs, published as written.
TEST(ComponentStreams, MultichannelPcmOrderAndReportedChannels) {
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(5, 1, 300.0, 6000.0, 6));
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  auto z = zortest::omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(0);
  z.nMultiChannelPcm = 1;
  ASSERT_EQ(c.h()->SetParameter(c.h(), OMX_IndexParamAudioZorhd, &z), OMX_ErrorNone);
  ASSERT_EQ(c.ctx()->decoderOptions.MultPCMOutMode, 1u);
  const Played played = play(c, stream, {5, true, 3000, 6});
  ASSERT_TRUE(played.finished);
  const zortest::SlotPcm ref = referencePcm(stream, static_cast<OMX_U32>(c.ctx()->decoderOptions.nSpkrOut), 16);
  ASSERT_EQ(ref.speakerMask, 0x3Fu);
  EXPECT_EQ(played.bytes, interleave({&ref.slots[1], &ref.slots[2], &ref.slots[0], &ref.slots[5], &ref.slots[3],
                                      &ref.slots[4]},
                                     2));
  auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  ASSERT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
  EXPECT_EQ(pcm.nChannels, 6u);
  EXPECT_EQ(pcm.eChannelMapping[3], OMX_AUDIO_ChannelLFE);
  EXPECT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 1);
}

// Raw packets without a digital output: 4 + P + 4 with a raw count of 0.
TEST(ComponentStreams, RawPacketsCarryBothCounts) {
  zorAndroidPropertySet("media.libplayer.zoropt0", "1");
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(2, 0, 500.0, 7000.0, 5));
  Component c;
  zorAndroidPropertySet("media.libplayer.zoropt0", "");
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  ASSERT_EQ(c.ctx()->PktPcmRawFlag, 1u);
  const Played played = play(c, stream, {6, false, 5000, 6});
  ASSERT_TRUE(played.finished);
  const zortest::SlotPcm ref = referencePcm(stream, 2, 16);
  const std::vector<uint8_t> expected = interleave({&ref.slots[1], &ref.slots[2]}, 2);
  // Each non-empty buffer: P, the PCM, a raw count of 0.
  std::vector<uint8_t> pcm;
  size_t at = 0;
  for (OMX_U32 len : played.lengths) {
    if (len == 0) continue;
    ASSERT_GE(len, 8u);
    uint32_t p = 0, r = 0;
    std::memcpy(&p, &played.bytes[at], 4);
    ASSERT_EQ(p + 8, len);
    pcm.insert(pcm.end(), played.bytes.begin() + at + 4, played.bytes.begin() + at + 4 + p);
    std::memcpy(&r, &played.bytes[at + 4 + p], 4);
    EXPECT_EQ(r, 0u);
    at += len;
  }
  EXPECT_EQ(pcm, expected);
}

// A corrupt frame mid-stream: no hang, no extra event, the end still comes.
TEST(ComponentStreams, CorruptFrameIsSkipped) {
  std::vector<std::vector<uint8_t>> frames = zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 8);
  // The header stays intact, so the parser keeps its lock and the frame
  // reaches the decoder.
  for (size_t k = 60; k < frames[4].size(); k += 7) frames[4][k] ^= 0x5A;
  const std::vector<uint8_t> stream = concat(frames);
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  const Played played = play(c, stream, {7, true, 2500, 6});
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 1);
  EXPECT_EQ(c.client().count(OMX_EventError, OMX_ErrorInsufficientResources, 0), 0);
  // The frames before it are intact. (The parser, re-initialised by the
  // error, finds no further frame of this stream; the player fed directly
  // with the same reset loses them too.)
  const std::vector<uint8_t> head = concat({frames.begin(), frames.begin() + 4});
  const zortest::SlotPcm ref = referencePcm(head, 2, 16);
  const std::vector<uint8_t> expected = interleave({&ref.slots[1], &ref.slots[2]}, 2);
  ASSERT_GE(played.bytes.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.bytes.begin()));
  EXPECT_EQ(played.eosBuffers, 1);
}

}  // namespace

namespace {

// Output bytes gathered on the client side; buffers re-submitted at once.
struct Collector {
  Component &c;
  std::vector<OMX_BUFFERHEADERTYPE *> in, out, freeIn;
  std::vector<uint8_t> bytes;
  size_t seen = 0;
  explicit Collector(Component &component) : c(component) {
    for (int k = 0; k < 6; ++k) in.push_back(c.allocate(0));
    for (int k = 0; k < 6; ++k) out.push_back(c.allocate(1));
    freeIn = in;
  }
  void start() {
    for (auto *b : out) {
      b->nFilledLen = 0;
      c.h()->FillThisBuffer(c.h(), b);
    }
  }
  // Takes what came back; true when it did within the time.
  bool drain(size_t atLeast) {
    if (!c.client().waitReturned(atLeast)) return false;
    const std::vector<OMX_BUFFERHEADERTYPE *> r = c.client().returned();
    for (; seen < r.size(); ++seen) {
      OMX_BUFFERHEADERTYPE *b = r[seen];
      if (b->nInputPortIndex == 0) {
        freeIn.push_back(b);
        continue;
      }
      bytes.insert(bytes.end(), b->pBuffer + b->nOffset, b->pBuffer + b->nOffset + b->nFilledLen);
      b->nOffset = 0;
      b->nFilledLen = 0;
      b->nFlags = 0;
      c.h()->FillThisBuffer(c.h(), b);
    }
    return true;
  }
  // Hands in the bytes in chunks of at most 3000, the last with `flags`.
  void feed(const std::vector<uint8_t> &s, OMX_U32 flags) {
    for (size_t pos = 0; pos < s.size();) {
      while (freeIn.empty()) drain(seen + 1);
      OMX_BUFFERHEADERTYPE *b = freeIn.back();
      freeIn.pop_back();
      const size_t n = std::min<size_t>(3000, s.size() - pos);
      std::memcpy(b->pBuffer, s.data() + pos, n);
      pos += n;
      b->nOffset = 0;
      b->nFilledLen = n;
      b->nFlags = pos == s.size() ? flags : 0;
      c.h()->EmptyThisBuffer(c.h(), b);
    }
  }
};

// Quiesce, flush, seek: the frames after the flush decode as the player fed
// the same frames directly (the parser's held frame dropped, the lock flag
// again at the first frame after it).
TEST(ComponentStreams, FlushAndSeek) {
  const std::vector<std::vector<uint8_t>> frames = zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 12);
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  Collector io(c);
  ASSERT_TRUE(c.toState(OMX_StateIdle));
  ASSERT_TRUE(c.toState(OMX_StateExecuting));
  io.start();
  io.feed(concat({frames.begin(), frames.begin() + 6}), 0);
  // Frames 0 to 4 come out; frame 5 waits in the parser for the next sync.
  const size_t before = 5u * 512 * 4;
  for (int k = 0; k < 200 && (io.bytes.size() < before || io.freeIn.size() < 6); ++k) io.drain(io.seen + 1);
  ASSERT_EQ(io.bytes.size(), before);
  const int flushes = c.client().count(OMX_EventCmdComplete, OMX_CommandFlush, 1);
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, OMX_ALL, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandFlush, 1, flushes));
  io.drain(io.seen);
  io.start();  // the flush gave every output buffer back
  const int eos = c.client().count(OMX_EventBufferFlag, 1, OMX_BUFFERFLAG_EOS);
  io.feed(concat({frames.begin() + 8, frames.end()}), OMX_BUFFERFLAG_EOS);
  for (int k = 0; k < 200 && c.client().count(OMX_EventBufferFlag, 1, OMX_BUFFERFLAG_EOS) == eos; ++k)
    io.drain(io.seen + 1);
  io.drain(io.seen);

  zortest::FramePlayerHarness player([](ZORDecFramePlayerInstance *p) {
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(p, 2);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(p, 16);
  });
  for (int k = 0; k < 5; ++k) player.decodeFrame(frames[k], k == 0 ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0);
  for (int k = 8; k < 12; ++k) player.decodeFrame(frames[k], k == 8 ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0);
  const zortest::SlotPcm &ref = player.pcm();
  const std::vector<uint8_t> expected = interleave({&ref.slots[1], &ref.slots[2]}, 2);
  EXPECT_EQ(io.bytes.size(), expected.size());
  size_t firstDiff = 0;
  while (firstDiff < std::min(expected.size(), io.bytes.size()) && expected[firstDiff] == io.bytes[firstDiff]) ++firstDiff;
  EXPECT_EQ(firstDiff, expected.size()) << "first difference at byte " << firstDiff;
}

}  // namespace

namespace {

// Widths, layouts and folds against the player's slots, interleaved here.
TEST(ComponentStreams, WidthsLayoutsAndFolds) {
  struct Case {
    const char *name;
    int channels, lfe;
    bool multPcm;
    OMX_U32 spkrOut, bits;
    std::vector<int> slots;  // output order; -1: the centre at -3 dB
    OMX_U32 reported;
  };
  const Case cases[] = {
      {"stereo 24-bit", 2, 0, false, 2, 24, {1, 2}, 2},
      {"5.1 to stereo 16-bit", 5, 1, false, 2, 16, {1, 2}, 2},
      {"5.1 24-bit in slot order", 5, 1, false, 0, 24, {0, 1, 2, 3, 4, 5}, 6},
      {"mono folded to both sides", 1, 0, true, 0, 16, {-1, -1}, 2},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(t.channels, t.lfe, 350.0, 9000.0, 4));
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    if (t.multPcm) {
      auto z = zortest::omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(0);
      z.nMultiChannelPcm = 1;
      ASSERT_EQ(c.h()->SetParameter(c.h(), OMX_IndexParamAudioZorhd, &z), OMX_ErrorNone);
    }
    // Loaded: the thread applies the options when it leaves it.
    pthread_mutex_lock(&c.ctx()->formatLock);
    c.ctx()->decoderOptions.nSpkrOut = t.spkrOut;
    c.ctx()->decoderOptions.nOutputBitWidth = t.bits;
    pthread_mutex_unlock(&c.ctx()->formatLock);
    const Played played = play(c, stream, {11, true, 2000, 6});
    ASSERT_TRUE(played.finished);
    const zortest::SlotPcm ref = referencePcm(stream, t.spkrOut, t.bits);
    std::vector<int32_t> folded;
    for (int32_t s : ref.slots[0]) folded.push_back(static_cast<int32_t>((static_cast<int64_t>(s) * 23170) >> 15));
    std::vector<const std::vector<int32_t> *> order;
    for (int slot : t.slots) {
      const std::vector<int32_t> *ch = slot < 0 ? &folded : &ref.slots[slot];
      ASSERT_FALSE(ch->empty()) << "slot " << slot;
      order.push_back(ch);
    }
    EXPECT_EQ(played.bytes, interleave(order, t.bits == 24 ? 3 : 2));
    auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
    ASSERT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
    EXPECT_EQ(pcm.nChannels, t.reported);
    EXPECT_EQ(pcm.nBitPerSample, t.bits);
  }
}

}  // namespace
