// The component end to end through the framework-like client: stream bytes
// in input buffers of random size and offset, PCM out, compared with the
// frame player fed the same frames and a plain selection and interleaving of
// its channels written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/frame_player_harness.h"
#include "support/mixing_streams.h"
#include "support/omx_client.h"
#include "support/parser_harness.h"
#include "support/transenc_streams.h"
#include "zor_android_properties.h"

namespace {

using zortest::Component;
using zortest::OmxHandleSource;
using zortest::OmxPcmFormat;
using zortest::OmxPlayed;
using zortest::OmxPlayOptions;
using zortest::OmxSettingsReaction;

std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>> &frames) {
  std::vector<uint8_t> out;
  for (const auto &f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

// Trans-encoded sines at any rate (channel c at (c + 1) x base).
std::vector<std::vector<uint8_t>> toneFrames(int channels, int lfe, int rate, int frames) {
  const size_t len = static_cast<size_t>(rate > 48000 ? 1024 : 512) * static_cast<size_t>(frames);
  std::vector<zortest::PcmChannel> in;
  for (int ch = 0; ch < channels + lfe; ++ch) {
    zortest::PcmChannel s(len);
    for (size_t n = 0; n < len; ++n)
      s[n] = static_cast<int32_t>(std::lround(7000.0 * std::sin(2 * M_PI * 330.0 * (ch + 1) * n / rate + ch)));
    in.push_back(s);
  }
  return zortest::encodeCoreFrames(channels, lfe, rate, in, frames);
}

// One block as the frame player gave it.
struct RefBlock {
  uint32_t mask = 0, rate = 0, bits = 0, samples = 0;
  std::array<std::vector<int32_t>, ZOR_PCM_NUM_SLOTS> slots;
  std::vector<uint8_t> digital;  // the digital output's pairs, 16-bit little endian
};

struct RefConfig {
  OMX_U32 spkrOut = 2, bits = 16;
  bool multPcm = false;
  bool spdif = false;
};

// The frame player fed the frames the parser finds in the stream, configured
// as the component configures its own; each decode call's block kept apart.
std::vector<RefBlock> referenceBlocks(const std::vector<uint8_t> &stream, const RefConfig &cfg) {
  zortest::FramePlayerHarness player([&](ZORDecFramePlayerInstance *p) {
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(p, cfg.spkrOut);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(p, cfg.bits);
    if (cfg.spdif) ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(p);
  });
  zortest::ParserHarness parser({true, false});
  std::vector<RefBlock> blocks;
  bool first = true;
  for (const zortest::CaptureEvent &e : parser.run(stream, zortest::wholeChunks(stream.size()))) {
    if (e.rc != 0 || e.frame.empty()) continue;
    zorUInt32 flags = first ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0;
    first = false;
    for (int call = 0; call < 64; ++call) {
      zorPCMDescriptor *out = nullptr, *a = nullptr, *b = nullptr, *d = nullptr;
      const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
          player.player(), e.frame.data(), static_cast<zorUInt32>(e.frame.size()), &flags, nullptr, 0, nullptr, &out,
          &a, &b, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr);
      if (rc != 0) break;
      if (out) {
        RefBlock blk;
        blk.mask = out->speakerMask;
        blk.samples = out->numSamples;
        for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
          if (!(out->speakerMask & (1u << s)) || !out->sampleBuffer[s]) continue;
          blk.rate = out->sampleRate[s];
          blk.bits = out->bitWidth[s];
          blk.slots[s].assign(out->sampleBuffer[s], out->sampleBuffer[s] + out->numSamples);
        }
        if (d)
          for (zorUInt32 i = 0; i < d->numSamples; ++i)
            for (int slot : {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}) {
              const int32_t v = d->sampleBuffer[slot][i];
              blk.digital.push_back(static_cast<uint8_t>(v));
              blk.digital.push_back(static_cast<uint8_t>(v >> 8));
            }
        blocks.push_back(std::move(blk));
      }
      if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
      flags = 0;
    }
  }
  return blocks;
}

// The output channels of a block: slots (or -1, the centre at -3 dB on both
// sides; -2, silence).
std::vector<int> outputSlots(const RefBlock &b, const RefConfig &cfg) {
  auto has = [&](int s) { return (b.mask & (1u << s)) != 0; };
  if (cfg.multPcm) {
    std::vector<int> order(6, -2);
    if (b.mask == 0x1 || b.mask == 0x21) {
      order[0] = order[1] = -1;
    } else {
      order[0] = has(1) ? 1 : -2;
      order[1] = has(2) ? 2 : -2;
      order[2] = has(0) ? 0 : -2;
    }
    if (has(5) && cfg.spkrOut != 2) order[3] = 5;
    if (has(3) && has(4)) {
      order[4] = 3;
      order[5] = 4;
    }
    size_t n = 2;
    for (size_t k = 2; k < 6; ++k)
      if (order[k] != -2) n = k + 1;
    order.resize(cfg.spkrOut == 2 ? 2 : n);
    return order;
  }
  std::vector<int> taken;
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS && taken.size() < 6; ++s)
    if (has(s)) taken.push_back(s);
  if (b.bits == 16 && taken.size() >= 3) return {1, 2};
  return taken;
}

struct Expected {
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> digital;
  std::vector<OmxPcmFormat> formats;  // each change of format
  std::vector<size_t> formatStarts;   // the PCM byte where each begins
};

Expected expectedOutput(const std::vector<RefBlock> &blocks, const RefConfig &cfg) {
  Expected e;
  for (const RefBlock &b : blocks) {
    const std::vector<int> slots = outputSlots(b, cfg);
    const OmxPcmFormat f{static_cast<OMX_U32>(slots.size()), b.rate, b.bits};
    if (e.formats.empty() || !(e.formats.back() == f)) {
      e.formats.push_back(f);
      e.formatStarts.push_back(e.pcm.size());
    }
    const int width = b.bits == 24 ? 3 : 2;
    for (uint32_t n = 0; n < b.samples; ++n)
      for (int s : slots) {
        int32_t v = 0;
        if (s >= 0) v = b.slots[s][n];
        if (s == -1) v = static_cast<int32_t>((static_cast<int64_t>(b.slots[0][n]) * 23170) >> 15);
        for (int k = 0; k < width; ++k) e.pcm.push_back(static_cast<uint8_t>(v >> (8 * k)));
      }
    e.digital.insert(e.digital.end(), b.digital.begin(), b.digital.end());
  }
  return e;
}

// The played PCM equals the expected one; one port-settings event per
// format, each before the first buffer that carries it.
void expectAsReference(const OmxPlayed &played, const Expected &e) {
  const std::vector<uint8_t> pcm = played.pcm();
  EXPECT_EQ(pcm.size(), e.pcm.size());
  size_t firstDiff = 0;
  while (firstDiff < std::min(pcm.size(), e.pcm.size()) && pcm[firstDiff] == e.pcm[firstDiff]) ++firstDiff;
  EXPECT_EQ(firstDiff, e.pcm.size()) << "first difference at byte " << firstDiff;
  EXPECT_EQ(played.formats, e.formats);
  size_t at = 0;
  for (size_t k = 0; k < played.buffers.size(); ++k) {
    const zortest::OmxOutputBuffer &b = played.buffers[k];
    EXPECT_TRUE(b.layoutOk) << "buffer " << k;
    if (b.pcm.empty()) continue;
    size_t seg = 0;
    while (seg + 1 < e.formatStarts.size() && e.formatStarts[seg + 1] <= at) ++seg;
    const size_t segEnd = seg + 1 < e.formatStarts.size() ? e.formatStarts[seg + 1] : e.pcm.size();
    ASSERT_LT(seg, e.formats.size());
    EXPECT_TRUE(b.format == e.formats[seg]) << "buffer " << k << " came back before its format was announced";
    EXPECT_LE(at + b.pcm.size(), segEnd) << "buffer " << k << " mixes two formats";
    at += b.pcm.size();
  }
}

// Options written into the record the thread applies when it leaves Loaded.
void configure(Component &c, const RefConfig &cfg) {
  if (cfg.multPcm) {
    auto z = zortest::omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(0);
    z.nMultiChannelPcm = 1;
    ASSERT_EQ(c.h()->SetParameter(c.h(), OMX_IndexParamAudioZorhd, &z), OMX_ErrorNone);
  }
  pthread_mutex_lock(&c.ctx()->formatLock);
  c.ctx()->decoderOptions.nSpkrOut = cfg.spkrOut;
  c.ctx()->decoderOptions.nOutputBitWidth = cfg.bits;
  if (cfg.spdif) c.ctx()->decoderOptions.bSpdifOutput = 1;
  pthread_mutex_unlock(&c.ctx()->formatLock);
}

struct FeedCase {
  const char *name;
  OmxHandleSource source;
  OmxPlayOptions opt;
};

class Feeds : public ::testing::TestWithParam<FeedCase> {};

TEST_P(Feeds, StereoPcmEqualsThePlayerFedTheSameFrames) {
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 12));
  Component c(GetParam().source);
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  const OmxPlayed played = zortest::playStream(c, stream, GetParam().opt);
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(played.eosBuffers, 1);
  EXPECT_EQ(c.client().count(OMX_EventBufferFlag, 1, OMX_BUFFERFLAG_EOS), 1);

  const RefConfig cfg;
  const std::vector<RefBlock> blocks = referenceBlocks(stream, cfg);
  ASSERT_EQ(blocks.size(), 24u);  // two sub-frames a frame
  expectAsReference(played, expectedOutput(blocks, cfg));
  EXPECT_EQ(played.formats, (std::vector<OmxPcmFormat>{{2, 48000, 16}}));
  // Time stamps rise; within one block they step by the samples written
  // (n x 10^6 / rate from the block's start).
  std::vector<OMX_TICKS> stamps;
  std::vector<uint64_t> firstSample;
  uint64_t at = 0;
  for (const auto &b : played.buffers) {
    if (b.bytes.empty()) continue;
    stamps.push_back(b.timeStamp);
    firstSample.push_back(at);
    at += b.pcm.size() / 4;
  }
  ASSERT_GE(stamps.size(), 2u);
  std::vector<uint64_t> blockStart;
  uint64_t total = 0;
  for (const RefBlock &b : blocks) {
    blockStart.push_back(total);
    total += b.samples;
  }
  auto blockOf = [&](uint64_t sample) {
    return std::upper_bound(blockStart.begin(), blockStart.end(), sample) - blockStart.begin() - 1;
  };
  int sameBlock = 0;
  for (size_t k = 1; k < stamps.size(); ++k) {
    EXPECT_GT(stamps[k], stamps[k - 1]);
    const auto j = blockOf(firstSample[k - 1]);
    if (j != blockOf(firstSample[k])) continue;
    ++sameBlock;
    const int64_t b0 = static_cast<int64_t>(firstSample[k - 1] - blockStart[j]);
    const int64_t b1 = static_cast<int64_t>(firstSample[k] - blockStart[j]);
    EXPECT_EQ(stamps[k] - stamps[k - 1], b1 * 1000000 / 48000 - b0 * 1000000 / 48000) << "buffer " << k;
  }
  if (GetParam().opt.outputRoom) {
    EXPECT_GT(sameBlock, 0);
  }
}

OmxPlayOptions feed(uint32_t seed, bool emptyEos, size_t maxChunk, int outputBuffers = 6, OMX_U32 room = 0) {
  OmxPlayOptions o;
  o.seed = seed;
  o.emptyEosBuffer = emptyEos;
  o.maxChunk = maxChunk;
  o.outputBuffers = outputBuffers;
  o.outputRoom = room;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    ComponentStream, Feeds,
    ::testing::Values(FeedCase{"Chunks4000", OmxHandleSource::kInitialiser, feed(1, false, 4000)},
                      FeedCase{"EmptyEosBufferFromTheCore", OmxHandleSource::kCore, feed(2, true, 700)},
                      FeedCase{"LateOutputsFromTheFactory", OmxHandleSource::kFactory, feed(3, true, 9000, 1)},
                      FeedCase{"ByteSizedInput", OmxHandleSource::kInitialiser, feed(4, false, 1)},
                      // Room for 250 sample frames: a block spans buffers, a
                      // full one goes back while its frame still has sub-frames.
                      FeedCase{"LimitedRoom", OmxHandleSource::kFactory, feed(8, false, 3000, 6, 1000)}),
    [](const auto &info) { return std::string(info.param.name); });

// Trans-encoder streams at both rates, both output layouts, both reactions
// to the port-settings change, through handles from all three sources.
TEST(ComponentStreams, TransEncoderStreamsAsThePlayer) {
  struct Case {
    const char *name;
    int channels, lfe, rate;
    RefConfig cfg;
    OmxHandleSource source;
    OmxSettingsReaction reaction;
    uint32_t seed;
  };
  const Case cases[] = {
      {"2.0 44.1 kHz", 2, 0, 44100, {2, 16, false}, OmxHandleSource::kCore, OmxSettingsReaction::kReadPcmRecord, 21},
      {"2.0 44.1 kHz, port 1 reallocated", 2, 0, 44100, {2, 16, false}, OmxHandleSource::kFactory,
       OmxSettingsReaction::kReallocateOutputs, 22},
      {"5.1 48 kHz to stereo", 5, 1, 48000, {2, 16, false}, OmxHandleSource::kFactory,
       OmxSettingsReaction::kReadPcmRecord, 23},
      {"5.1 48 kHz MultPCM", 5, 1, 48000, {0, 16, true}, OmxHandleSource::kCore,
       OmxSettingsReaction::kReallocateOutputs, 24},
      {"5.1 48 kHz 24-bit in slot order", 5, 1, 48000, {0, 24, false}, OmxHandleSource::kInitialiser,
       OmxSettingsReaction::kReallocateOutputs, 25},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    const std::vector<uint8_t> stream = concat(toneFrames(t.channels, t.lfe, t.rate, 10));
    ASSERT_FALSE(stream.empty());
    Component c(t.source);
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    configure(c, t.cfg);
    OmxPlayOptions opt = feed(t.seed, t.seed % 2 == 0, 3500);
    opt.reaction = t.reaction;
    const OmxPlayed played = zortest::playStream(c, stream, opt);
    ASSERT_TRUE(played.finished);
    const std::vector<RefBlock> blocks = referenceBlocks(stream, t.cfg);
    ASSERT_FALSE(blocks.empty());
    const Expected e = expectedOutput(blocks, t.cfg);
    ASSERT_EQ(e.formats.size(), 1u);
    expectAsReference(played, e);
    if (t.reaction == OmxSettingsReaction::kReallocateOutputs) {
      EXPECT_EQ(c.client().count(OMX_EventCmdComplete, OMX_CommandPortDisable, 1), 1);
      EXPECT_EQ(c.client().count(OMX_EventCmdComplete, OMX_CommandPortEnable, 1), 1);
    }
    auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
    ASSERT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
    EXPECT_EQ(pcm.nChannels, e.formats[0].channels);
    EXPECT_EQ(pcm.nSamplingRate, static_cast<OMX_U32>(t.rate));
    EXPECT_EQ(pcm.nBitPerSample, t.cfg.bits);
  }
}

// Builder frames: a plain core stream and the same cores each carried in an
// extension-substream asset.
TEST(ComponentStreams, BuilderCoreFramesPlainAndInAnAsset) {
  std::vector<std::vector<uint8_t>> cores, wrapped;
  for (int i = 0; i < 6; ++i) {
    zortest::CoreFrame f = zortest::toneFrame(5, 1, 2, 2 + i, true);
    cores.push_back(zortest::buildCoreAudioFrame(f, zortest::Layout::kBE16));
    wrapped.push_back(zortest::wrapCoreInSubstream(cores.back(), 12));
  }
  for (const auto *frames : {&cores, &wrapped}) {
    SCOPED_TRACE(frames == &cores ? "core" : "core in an asset");
    const std::vector<uint8_t> stream = concat(*frames);
    for (const RefConfig &cfg : {RefConfig{2, 16, false}, RefConfig{0, 16, true}}) {
      Component c(OmxHandleSource::kFactory);
      ASSERT_EQ(c.initResult(), OMX_ErrorNone);
      configure(c, cfg);
      const OmxPlayed played = zortest::playStream(c, stream, feed(61, cfg.multPcm, 1800));
      ASSERT_TRUE(played.finished);
      const Expected e = expectedOutput(referenceBlocks(stream, cfg), cfg);
      ASSERT_EQ(e.pcm.size(), 6u * 512 * 2 * (cfg.multPcm ? 6 : 2));
      expectAsReference(played, e);
    }
  }
}

// 2.0 then 5.1 in one stream, multichannel PCM: two formats, each announced
// once before its first buffer, no buffer holding both.
TEST(ComponentStreams, LayoutChangeWithinOneStream) {
  std::vector<std::vector<uint8_t>> frames = toneFrames(2, 0, 48000, 5);
  for (auto &f : toneFrames(5, 1, 48000, 5)) frames.push_back(f);
  const std::vector<uint8_t> stream = concat(frames);
  struct Case {
    const char *name;
    OmxSettingsReaction reaction;
    int outputsUsed;
    OMX_U32 outputRoom;
  };
  for (const Case &t : {Case{"record re-read", OmxSettingsReaction::kReadPcmRecord, 0, 0},
                        Case{"record re-read, one output buffer", OmxSettingsReaction::kReadPcmRecord, 1, 0},
                        Case{"one output buffer, blocks split", OmxSettingsReaction::kReadPcmRecord, 1, 1200},
                        Case{"port 1 reallocated", OmxSettingsReaction::kReallocateOutputs, 0, 0}}) {
    SCOPED_TRACE(t.name);
    const RefConfig cfg{0, 16, true};
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    configure(c, cfg);
    OmxPlayOptions opt = feed(31, false, 2500);
    opt.reaction = t.reaction;
    opt.outputsUsed = t.outputsUsed;
    opt.outputRoom = t.outputRoom;
    const OmxPlayed played = zortest::playStream(c, stream, opt);
    ASSERT_TRUE(played.finished);
    const Expected e = expectedOutput(referenceBlocks(stream, cfg), cfg);
    ASSERT_EQ(e.formats, (std::vector<OmxPcmFormat>{{2, 48000, 16}, {6, 48000, 16}}));
    expectAsReference(played, e);
  }
}

// 4096-sample 5.1 frames decoded by sub-frames at 24 bits: a frame fills
// more than one output buffer; the stream still ends.
TEST(ComponentStreams, LongSixChannelFramesAt24BitsEnd) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 3; ++i) {
    zortest::CoreFrame f = zortest::toneFrame(5, 4, 4, 3 + i, true);
    frames.push_back(zortest::buildCoreAudioFrame(f, zortest::Layout::kBE16));
  }
  const std::vector<uint8_t> stream = concat(frames);
  const RefConfig cfg{0, 24, false};
  const std::vector<RefBlock> blocks = referenceBlocks(stream, cfg);
  uint32_t samples = 0;
  for (const RefBlock &b : blocks) samples += b.samples;
  ASSERT_EQ(samples, 3u * 4096);
  ASSERT_EQ(blocks[0].mask, 0x3Fu);
  for (bool late : {false, true}) {
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    configure(c, cfg);
    const OmxPlayed played = zortest::playStream(c, stream, feed(41, late, 6000, late ? 1 : 6));
    ASSERT_TRUE(played.finished);
    const Expected e = expectedOutput(blocks, cfg);
    ASSERT_EQ(e.formats, (std::vector<OmxPcmFormat>{{6, 48000, 24}}));
    ASSERT_GT(e.pcm.size() / 3, c.portDefinition(1).nBufferSize);
    expectAsReference(played, e);
  }
}

// Room under one sample frame: every output buffer goes back empty (it was
// kept for ever, the thread spinning on it).
TEST(ComponentStreams, OutputBufferWithoutRoomGoesBackEmpty) {
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 3));
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  OmxPlayOptions opt = feed(9, false, 3000, 6, 3);
  opt.seconds = 1;
  const OmxPlayed played = zortest::playStream(c, stream, opt);
  EXPECT_FALSE(played.finished);
  ASSERT_GE(played.buffers.size(), 6u);
  for (const auto &b : played.buffers) EXPECT_EQ(b.bytes.size(), 0u);
}

// Multichannel PCM: 5.1 in the order L R C LFE Ls Rs, published as written.
TEST(ComponentStreams, MultichannelPcmOrderAndReportedChannels) {
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(5, 1, 300.0, 6000.0, 6));
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  const RefConfig cfg{0, 16, true};
  configure(c, cfg);
  ASSERT_EQ(c.ctx()->decoderOptions.MultPCMOutMode, 1u);
  const OmxPlayed played = zortest::playStream(c, stream, feed(5, true, 3000));
  ASSERT_TRUE(played.finished);
  const std::vector<RefBlock> blocks = referenceBlocks(stream, cfg);
  ASSERT_EQ(blocks[0].mask, 0x3Fu);
  expectAsReference(played, expectedOutput(blocks, cfg));
  auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  ASSERT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
  EXPECT_EQ(pcm.nChannels, 6u);
  EXPECT_EQ(pcm.eChannelMapping[3], OMX_AUDIO_ChannelLFE);
  EXPECT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 1);
}

// Raw packets: 4 + P + 4 + R, R = 0 without a digital output, else the
// digital output's words as the player gave them.
TEST(ComponentStreams, RawPacketsCarryBothCounts) {
  struct Case {
    const char *name;
    bool spdif;
  };
  for (const Case &t : {Case{"no digital output", false}, Case{"S/PDIF output", true}}) {
    SCOPED_TRACE(t.name);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 5; ++i) {
      zortest::CoreFrame f = zortest::toneFrame(5, 1, 2, 2 + i, true);
      frames.push_back(zortest::buildCoreAudioFrame(f, zortest::Layout::kBE16));
    }
    const std::vector<uint8_t> stream = concat(frames);
    zorAndroidPropertySet("media.libplayer.zoropt0", "1");
    Component c;
    zorAndroidPropertySet("media.libplayer.zoropt0", "");
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    ASSERT_EQ(c.ctx()->PktPcmRawFlag, 1u);
    RefConfig cfg;
    cfg.spdif = t.spdif;
    configure(c, cfg);
    OmxPlayOptions opt = feed(6, false, 5000);
    opt.rawPackets = true;
    const OmxPlayed played = zortest::playStream(c, stream, opt);
    ASSERT_TRUE(played.finished);
    const Expected e = expectedOutput(referenceBlocks(stream, cfg), cfg);
    expectAsReference(played, e);
    std::vector<uint8_t> raw;
    for (const auto &b : played.buffers) raw.insert(raw.end(), b.raw.begin(), b.raw.end());
    EXPECT_EQ(raw, e.digital);
    if (t.spdif) {
      EXPECT_EQ(raw.size(), 5u * 512 * 4);
    }
  }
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
  const OmxPlayed played = zortest::playStream(c, stream, feed(7, true, 2500));
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 1);
  EXPECT_EQ(c.client().count(OMX_EventError, OMX_ErrorInsufficientResources, 0), 0);
  // The frames before it are intact. (The parser, re-initialised by the
  // error, finds no further frame of this stream; the player fed directly
  // with the same reset loses them too.)
  const RefConfig cfg;
  const Expected e = expectedOutput(referenceBlocks(concat({frames.begin(), frames.begin() + 4}), cfg), cfg);
  const std::vector<uint8_t> pcm = played.pcm();
  ASSERT_GE(pcm.size(), e.pcm.size());
  EXPECT_TRUE(std::equal(e.pcm.begin(), e.pcm.end(), pcm.begin()));
  EXPECT_EQ(played.eosBuffers, 1);
}

// Quiesce, flush, seek: the frames after the flush decode as the player fed
// the same frames directly (the parser's held frame dropped, the lock flag
// again at the first frame after it).
TEST(ComponentStreams, FlushAndSeek) {
  const std::vector<std::vector<uint8_t>> frames = zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 12);
  Component c(OmxHandleSource::kCore);
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  zortest::OmxStreamClient io(c, feed(12, false, 3000));
  ASSERT_TRUE(io.start());
  ASSERT_TRUE(io.feed(concat({frames.begin(), frames.begin() + 6}), false));
  // Frames 0 to 4 come out; frame 5 waits in the parser for the next sync.
  const size_t before = 5u * 512 * 4;
  ASSERT_TRUE(io.drainTo(before));
  ASSERT_EQ(io.pcmBytes(), before);
  ASSERT_TRUE(io.flush());
  ASSERT_TRUE(io.feed(concat({frames.begin() + 8, frames.end()}), true));
  ASSERT_TRUE(io.finish());
  io.stop();

  zortest::FramePlayerHarness player([](ZORDecFramePlayerInstance *p) {
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(p, 2);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(p, 16);
  });
  for (int k = 0; k < 5; ++k) player.decodeFrame(frames[k], k == 0 ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0);
  for (int k = 8; k < 12; ++k) player.decodeFrame(frames[k], k == 8 ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0);
  const zortest::SlotPcm &ref = player.pcm();
  std::vector<uint8_t> expected;
  for (size_t n = 0; n < ref.slots[1].size(); ++n)
    for (int s : {1, 2})
      for (int k = 0; k < 2; ++k) expected.push_back(static_cast<uint8_t>(ref.slots[s][n] >> (8 * k)));
  EXPECT_EQ(io.played().pcm(), expected);
}

// Widths, layouts and folds against the player's slots, selected here.
TEST(ComponentStreams, WidthsLayoutsAndFolds) {
  struct Case {
    const char *name;
    int channels, lfe;
    RefConfig cfg;
    OMX_U32 reported;
  };
  const Case cases[] = {
      {"stereo 24-bit", 2, 0, {2, 24, false}, 2},
      {"5.1 to stereo 16-bit", 5, 1, {2, 16, false}, 2},
      {"5.1 24-bit in slot order", 5, 1, {0, 24, false}, 6},
      {"mono folded to both sides", 1, 0, {0, 16, true}, 2},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(t.channels, t.lfe, 350.0, 9000.0, 4));
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    configure(c, t.cfg);
    const OmxPlayed played = zortest::playStream(c, stream, feed(11, true, 2000));
    ASSERT_TRUE(played.finished);
    const Expected e = expectedOutput(referenceBlocks(stream, t.cfg), t.cfg);
    ASSERT_EQ(e.formats.size(), 1u);
    EXPECT_EQ(e.formats[0].channels, t.reported);
    expectAsReference(played, e);
    auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
    ASSERT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
    EXPECT_EQ(pcm.nChannels, t.reported);
    EXPECT_EQ(pcm.nBitPerSample, t.cfg.bits);
  }
}

// The secondary-decoder option without file mode: the output task still
// runs, so a stream decodes and its buffers come back with PCM (they never
// came back at all).
TEST(ComponentStreams, SecondaryOptionWithoutFileModeStillGivesPcm) {
  const std::vector<uint8_t> stream = concat(zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 5));
  zorAndroidPropertySet("media.libplayer.zordecopt", "-sec");
  Component c;
  zorAndroidPropertySet("media.libplayer.zordecopt", "");
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  ASSERT_EQ(c.ctx()->sec_dec_flag, 1u);
  const OmxPlayed played = zortest::playStream(c, stream, feed(13, true, 3000));
  ASSERT_TRUE(played.finished);
  EXPECT_EQ(c.ctx()->secondaryFileMode, 0u);
  EXPECT_EQ(played.eosBuffers, 1);
  const RefConfig cfg;
  expectAsReference(played, expectedOutput(referenceBlocks(stream, cfg), cfg));
}

// Two components at once, each fed by its own client thread, output buffers
// handed in again from inside their callbacks on the decoder threads, and a
// third thread reading both PCM records while they decode.
TEST(ComponentStreams, TwoComponentsResubmittingFromCallbacks) {
  const std::vector<uint8_t> streams[2] = {concat(toneFrames(2, 0, 48000, 12)), concat(toneFrames(5, 1, 44100, 12))};
  Component a(OmxHandleSource::kCore), b(OmxHandleSource::kFactory);
  ASSERT_EQ(a.initResult(), OMX_ErrorNone);
  ASSERT_EQ(b.initResult(), OMX_ErrorNone);
  Component *components[2] = {&a, &b};
  OmxPlayed played[2];
  std::atomic<int> running{2};
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k)
    threads.emplace_back([&, k] {
      OmxPlayOptions opt = feed(51 + k, k == 1, 1500 + 1000 * k);
      opt.resubmitInCallback = true;
      played[k] = zortest::playStream(*components[k], streams[k], opt);
      --running;
    });
  int queries = 0;
  while (running.load() > 0) {
    for (Component *c : components) {
      auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
      EXPECT_EQ(c->h()->GetParameter(c->h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
      EXPECT_TRUE(pcm.nChannels == 2 || pcm.nChannels == 1) << pcm.nChannels;
      ++queries;
    }
    std::this_thread::yield();
  }
  for (auto &t : threads) t.join();
  EXPECT_GT(queries, 0);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(played[k].finished);
    EXPECT_EQ(played[k].eosBuffers, 1);
    const RefConfig cfg;
    expectAsReference(played[k], expectedOutput(referenceBlocks(streams[k], cfg), cfg));
  }
}

// The three tasks run on the test's thread (the component stays in Loaded,
// its own thread asleep), so a buffer can be caught half filled.
class DirectTasks {
 public:
  explicit DirectTasks(bool rawPackets, const RefConfig &cfg) {
    zorAndroidPropertySet("media.libplayer.zoropt0", rawPackets ? "1" : "");
    c_ = std::make_unique<Component>();
    zorAndroidPropertySet("media.libplayer.zoropt0", "");
    configure(*c_, cfg);
    ResetZORParser(ctx());
    ResetZORDecoder(ctx());
  }
  ~DirectTasks() {
    omx_ZORDec_FlushInputPort(c_->inner(), ctx());
    omx_ZORDec_FlushOutputPort(c_->inner(), ctx());
  }
  omxZORDecContext *ctx() { return c_->ctx(); }
  Component &component() { return *c_; }
  OMX_BUFFERHEADERTYPE *input(const std::vector<uint8_t> &bytes, OMX_U32 flags = 0) {
    OMX_BUFFERHEADERTYPE *h = c_->allocate(0);
    std::memcpy(h->pBuffer, bytes.data(), bytes.size());
    h->nOffset = 0;
    h->nFilledLen = static_cast<OMX_U32>(bytes.size());
    h->nFlags = flags;
    zorOmxQueuePush(&ctx()->inputQueue, h);
    return h;
  }
  OMX_BUFFERHEADERTYPE *output(OMX_U32 offset) {
    OMX_BUFFERHEADERTYPE *h = c_->allocate(1);
    h->nOffset = offset;
    zorOmxQueuePush(&ctx()->outputQueue, h);
    return h;
  }
  void pass() {
    omx_ZORDec_CaptureTask(c_->inner(), ctx());
    omx_ZORDec_DecodeTask(c_->inner(), ctx());
    omx_ZORDec_OutputTask(c_->inner(), ctx());
  }

 private:
  std::unique_ptr<Component> c_;
};

uint32_t u32At(const OMX_U8 *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Long 5.1 frames at 24 bits, decoded by sub-frames, in raw-packet mode: after
// one pass a buffer holds the first sub-frame while the frame stays captured.
struct HalfFilledPacket {
  DirectTasks t{true, RefConfig{0, 24, false}};
  OMX_BUFFERHEADERTYPE *out = nullptr;
  OMX_U32 pcmBytes = 0;
  HalfFilledPacket() {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 3; ++i) {
      zortest::CoreFrame f = zortest::toneFrame(5, 4, 4, 3 + i, true);
      frames.push_back(zortest::buildCoreAudioFrame(f, zortest::Layout::kBE16));
    }
    t.input(concat(frames));
    out = t.output(12);
    t.pass();
    pcmBytes = out->nFilledLen;
  }
  // Back once, at the client's offset, as count P, P bytes, count 0.
  void expectWholePacket() {
    const std::vector<OMX_BUFFERHEADERTYPE *> back = t.component().client().returned();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], out);
    EXPECT_EQ(out->nOffset, 12u);
    ASSERT_EQ(out->nFilledLen, 4 + pcmBytes + 4);
    const OMX_U8 *p = out->pBuffer + out->nOffset;
    EXPECT_EQ(u32At(p), pcmBytes);
    EXPECT_EQ(u32At(p + 4 + pcmBytes), 0u);
  }
};

// A flush while a frame's sub-frames are still being written gives the held
// raw packet back whole (it came back 4 bytes past the client's offset,
// without either count).
TEST(ComponentTasks, FlushMidFrameGivesBackAWholeRawPacket) {
  HalfFilledPacket h;
  ASSERT_EQ(h.t.ctx()->heldOutput, h.out);
  ASSERT_GT(h.pcmBytes, 0u);
  ASSERT_NE(h.t.ctx()->captureFlags & ZOR_PARSER_FLAG_FRAME_DELIVERED, 0u);
  omx_ZORDec_FlushOutputPort(h.t.component().inner(), h.t.ctx());
  h.expectWholePacket();
}

// The same packet as the end-of-stream buffer: the frame dropped (as a decode
// error drops it, resetting parser and player), the input at its end.
TEST(ComponentTasks, EndOfStreamAfterADroppedFrameGivesBackAWholeRawPacket) {
  HalfFilledPacket h;
  ASSERT_EQ(h.t.ctx()->heldOutput, h.out);
  ASSERT_GT(h.pcmBytes, 0u);
  omxZORDecContext *ctx = h.t.ctx();
  ResetZORParser(ctx);
  ResetZORDecoder(ctx);
  OMX_BUFFERHEADERTYPE *in = ctx->heldInput;
  ctx->heldInput = nullptr;
  in->nFilledLen = 0;
  in->nFlags = OMX_BUFFERFLAG_EOS;
  zorOmxQueuePush(&ctx->inputQueue, in);
  for (int k = 0; k < 3 && h.t.component().client().returned().size() < 2; ++k) h.t.pass();
  EXPECT_EQ(h.t.component().client().count(OMX_EventBufferFlag, 1, OMX_BUFFERFLAG_EOS), 1);
  std::vector<OMX_BUFFERHEADERTYPE *> back = h.t.component().client().returned();
  ASSERT_EQ(back.size(), 2u);  // the input, then the output
  EXPECT_EQ(back[0], in);
  EXPECT_EQ(back[1], h.out);
  EXPECT_EQ(h.out->nOffset, 12u);
  ASSERT_EQ(h.out->nFilledLen, 4 + h.pcmBytes + 4);
  EXPECT_EQ(u32At(h.out->pBuffer + 12), h.pcmBytes);
}

// A PCM record the client set in Loaded (here between two runs of the same
// stream) is replaced by what the next run writes, announced by an event:
// the thread compared the block with its own last format only, so the
// client's 44.1 kHz stayed published over 48 kHz PCM.
TEST(ComponentTasks, ClientPcmRecordGivesWayToTheDecodedFormat) {
  const std::vector<uint8_t> stream = concat(toneFrames(2, 0, 48000, 3));
  DirectTasks t(false, RefConfig{});
  Component &c = t.component();
  auto run = [&] {
    ResetZORParser(t.ctx());
    ResetZORDecoder(t.ctx());
    t.input(stream, OMX_BUFFERFLAG_EOS);
    t.output(0);
    for (int k = 0; k < 16 && t.ctx()->inputEos == 0; ++k) t.pass();
    omx_ZORDec_FlushInputPort(c.inner(), t.ctx());
    omx_ZORDec_FlushOutputPort(c.inner(), t.ctx());
  };
  auto published = [&] {
    auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
    EXPECT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
    return pcm;
  };
  run();
  ASSERT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 1);
  ASSERT_EQ(published().nSamplingRate, 48000u);
  auto mine = published();
  mine.nSamplingRate = 44100;
  ASSERT_EQ(c.h()->SetParameter(c.h(), OMX_IndexParamAudioPcm, &mine), OMX_ErrorNone);
  run();
  EXPECT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 2);
  EXPECT_EQ(published().nSamplingRate, 48000u);
}

// A flush after the input's end came, before the end-of-stream buffer could
// go out (every output buffer was with the client), takes the end with it:
// an output buffer handed in after the seek got the end-of-stream flag as
// soon as the input queue ran dry.
TEST(ComponentTasks, FlushForgetsAnEndNotYetSignalled) {
  DirectTasks t(false, RefConfig{});
  Component &c = t.component();
  t.input(concat(toneFrames(2, 0, 48000, 3)), OMX_BUFFERFLAG_EOS);
  for (int k = 0; k < 3; ++k) t.output(0);  // one for each frame's block
  for (int k = 0; k < 8; ++k) t.pass();
  ASSERT_EQ(t.ctx()->inputEos, 1u);
  ASSERT_EQ(t.ctx()->heldOutput, nullptr);
  ASSERT_EQ(c.client().count(OMX_EventBufferFlag, 1, OMX_BUFFERFLAG_EOS), 0);
  omx_ZORDec_FlushInputPort(c.inner(), t.ctx());
  omx_ZORDec_FlushOutputPort(c.inner(), t.ctx());
  const size_t before = c.client().returned().size();
  t.output(0);
  for (int k = 0; k < 4; ++k) t.pass();
  EXPECT_EQ(c.client().count(OMX_EventBufferFlag, 1, OMX_BUFFERFLAG_EOS), 0);
  EXPECT_EQ(c.client().returned().size(), before);
}

// An input flush while a frame's sub-frames are pending ends that frame: the
// next pass decodes nothing (the pending flag sent the decoder back to the
// frame the parser's reset had invalidated).
TEST(ComponentTasks, InputFlushEndsTheFrameBeingDecoded) {
  HalfFilledPacket h;
  omxZORDecContext *ctx = h.t.ctx();
  ASSERT_NE(ctx->decodeFlags & ZOR_FRAME_PLAYER_FLAG_MORE, 0u);
  ASSERT_EQ(ctx->samplesRemaining, 0u);
  omx_ZORDec_FlushInputPort(h.t.component().inner(), ctx);
  omx_ZORDec_FlushOutputPort(h.t.component().inner(), ctx);
  EXPECT_EQ(ctx->decodeFlags & ZOR_FRAME_PLAYER_FLAG_MORE, 0u);
  OMX_BUFFERHEADERTYPE *out = h.t.output(0);
  EXPECT_EQ(omx_ZORDec_CaptureTask(h.t.component().inner(), ctx), OMX_ZORDEC_RC_EMPTY);
  EXPECT_EQ(omx_ZORDec_DecodeTask(h.t.component().inner(), ctx), OMX_ZORDEC_RC_NO_FRAME);
  EXPECT_EQ(omx_ZORDec_OutputTask(h.t.component().inner(), ctx), OMX_ZORDEC_RC_NO_SAMPLES);
  EXPECT_EQ(ctx->heldOutput, out);
  EXPECT_EQ(out->nFilledLen, 0u);
}

// The parser's reset forgets its no-resync mode; a flush puts it back for a
// digitally delivered stream (no lock flag reported), and leaves it off
// otherwise.
TEST(ComponentTasks, FlushKeepsTheNoResyncModeOfADigitalDelivery) {
  for (OMX_U32 digital : {0u, 1u}) {
    SCOPED_TRACE(digital);
    DirectTasks t(false, RefConfig{});
    omxZORDecContext *ctx = t.ctx();
    pthread_mutex_lock(&ctx->formatLock);
    ctx->decoderOptions.bDigDeliveryParser = digital;
    pthread_mutex_unlock(&ctx->formatLock);
    omx_ZORDec_FlushInputPort(t.component().inner(), ctx);
    t.input(concat(toneFrames(2, 0, 48000, 3)));
    ASSERT_EQ(omx_ZORDec_CaptureTask(t.component().inner(), ctx), 0u);
    EXPECT_EQ((ctx->captureFlags & ZOR_PARSER_FLAG_LOCK_ACQUIRED) != 0, digital == 0);
  }
}

// A PCM record the client sets between a block's decode and its output
// (here 8 channels over stereo) changes nothing written: the interleaver
// writes the channels the selection took, never reading past them.
TEST(ComponentTasks, InterleaverWritesTheChannelsTakenNotTheClientCount) {
  const std::vector<uint8_t> stream = concat(toneFrames(2, 0, 48000, 3));
  DirectTasks t(false, RefConfig{});
  Component &c = t.component();
  omxZORDecContext *ctx = t.ctx();
  t.input(stream, OMX_BUFFERFLAG_EOS);
  OMX_BUFFERHEADERTYPE *out = t.output(0);
  omx_ZORDec_CaptureTask(c.inner(), ctx);
  omx_ZORDec_DecodeTask(c.inner(), ctx);
  const OMX_U32 block = ctx->samplesRemaining;
  ASSERT_GT(block, 0u);
  auto eight = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  ASSERT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamAudioPcm, &eight), OMX_ErrorNone);
  ASSERT_EQ(eight.nChannels, 2u);
  eight.nChannels = 8;
  for (OMX_U32 k = 2; k < 8; ++k) eight.eChannelMapping[k] = OMX_AUDIO_ChannelCF;
  ASSERT_EQ(c.h()->SetParameter(c.h(), OMX_IndexParamAudioPcm, &eight), OMX_ErrorNone);
  std::memset(out->pBuffer, 0xEE, out->nAllocLen);
  omx_ZORDec_OutputTask(c.inner(), ctx);
  // Held for the frame's next block, or back with the client.
  ASSERT_TRUE(ctx->heldOutput == out || c.client().returned() == std::vector<OMX_BUFFERHEADERTYPE *>{out});
  const Expected e = expectedOutput(referenceBlocks(stream, RefConfig{}), RefConfig{});
  ASSERT_EQ(out->nFilledLen, block * 2 * 2);
  ASSERT_GE(e.pcm.size(), out->nFilledLen);
  EXPECT_TRUE(std::equal(out->pBuffer, out->pBuffer + out->nFilledLen, e.pcm.begin()));
  EXPECT_EQ(out->pBuffer[out->nFilledLen], 0xEE);
}

// Positions of the multichannel order with no channel behind them (no L or R
// in the block) are written as silence.
TEST(ComponentTasks, InterleaverWritesAbsentPositionsAsSilence) {
  DirectTasks t(false, RefConfig{0, 16, true});
  omxZORDecContext *ctx = t.ctx();
  constexpr OMX_U32 kSamples = 4;
  std::vector<zorInt32> centre{100, -200, 300, -400}, ls{5, 6, 7, 8}, rs{-9, -10, -11, -12};
  for (OMX_U32 k = 0; k < ZOR_OMX_OUT_CHANNELS; ++k) ctx->outChannels[k] = nullptr;
  ctx->outChannels[2] = centre.data();
  ctx->outChannels[4] = ls.data();
  ctx->outChannels[5] = rs.data();
  ctx->outBits = 16;
  ctx->outChannelCount = 6;
  ctx->samplesInBlock = ctx->samplesRemaining = kSamples;
  OMX_BUFFERHEADERTYPE *out = t.component().allocate(1);
  std::memset(out->pBuffer, 0xEE, out->nAllocLen);
  out->nOffset = 2;
  out->nFilledLen = 0;
  ctx->heldOutput = out;
  omx_ZORDec_InterleavePcm(ctx, kSamples);
  ctx->samplesInBlock = ctx->samplesRemaining = 0;
  for (OMX_U32 k = 0; k < ZOR_OMX_OUT_CHANNELS; ++k) ctx->outChannels[k] = nullptr;
  ASSERT_EQ(out->nFilledLen, kSamples * 6 * 2);
  std::vector<uint8_t> want;
  for (OMX_U32 n = 0; n < kSamples; ++n)
    for (zorInt32 v : {0, 0, centre[n], 0, ls[n], rs[n]}) {
      want.push_back(static_cast<uint8_t>(v));
      want.push_back(static_cast<uint8_t>(v >> 8));
    }
  EXPECT_TRUE(std::equal(want.begin(), want.end(), out->pBuffer + 2));
  EXPECT_EQ(out->pBuffer[2 + out->nFilledLen], 0xEE);
}

}  // namespace
