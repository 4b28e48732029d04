/*
 * Builds substream frames around core frames, runs frames through the parser, and drives the frame
 * player with two streams at once. Tone frames come from the trans-encoder, the wrapper places
 * such a frame in one asset, and the capture step returns what the parser delivered, so one
 * helper's output can feed the next. Nothing is kept between calls except what the player instance
 * holds.
 */
#include "support/mixing_streams.h"

#include <cmath>

#include "support/parser_harness.h"
#include "support/transenc_streams.h"

namespace zortest {

std::vector<uint8_t> wrapCommentaryCore(const std::vector<uint8_t> &coreFrame, const CommentaryAsset &commentary) {
  std::vector<uint8_t> core = coreFrame;
  // Overwrites the first four bytes with the sync word, high byte first (shifts 24, 16, 8, 0), so
  // the core frame must hold at least four bytes.
  for (int i = 0; i < 4; ++i) core[i] = static_cast<uint8_t>(kSubstreamCoreSync >> (24 - 8 * i));
  SubstreamRecord desc;
  desc.mixMetadata = true;
  desc.mixOutMasks = commentary.mixOutMasks;
  AssetRecord a;
  a.sampleRateCode = 12;
  a.totalChannels = commentary.totalChannels;
  a.speakerActivityMask = commentary.activityMask;
  a.componentsMask = 0x010;
  a.coreSize = static_cast<uint16_t>(core.size());
  a.coreSyncDistanceCode = 0;
  a.data = core;
  a.mixing = commentary.mixing;
  a.oneToOneMixing = commentary.oneToOne;
  a.decodeInSecondary = commentary.decodeInSecondary;
  desc.assets = {a};
  // The size is known only once built, so a first build measures it and a second adds the padding:
  // 1022 bytes get 2 zeros, 1024 get none.
  const size_t size = buildSubstream(desc).bytes.size();
  desc.trailing.assign((4 - size % 4) % 4, 0);
  return buildSubstream(desc).bytes;
}

std::vector<std::vector<uint8_t>> capturedFrames(const std::vector<std::vector<uint8_t>> &frames) {
  const auto stream = concatFrames(frames);
  ParserHarness parser;
  std::vector<std::vector<uint8_t>> out;
  // Failed and empty captures are dropped, so the result can be shorter than the input.
  for (const CaptureEvent &e : parser.run(stream, wholeChunks(stream.size())))
    if (e.rc == 0 && !e.frame.empty()) out.push_back(e.frame);
  return out;
}

std::vector<std::vector<uint8_t>> toneCoreFrames(int channels, int lfe, double baseFreq, double amplitude,
                                                 int frames) {
  // The encoder gets 512 samples per channel for each frame: 3 frames take 1536, LFE channels
  // included.
  const size_t len = 512 * static_cast<size_t>(frames);
  std::vector<std::vector<int32_t>> in;
  for (int ch = 0; ch < channels + lfe; ++ch) {
    std::vector<int32_t> s(len);
    for (size_t n = 0; n < len; ++n)
      s[n] = static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * baseFreq * (ch + 1) * n / 48000 + ch)));
    in.push_back(s);
  }
  return encodeCoreFrames(channels, lfe, 48000, in, frames);
}

int decodeWithSecondary(ZORDecFramePlayerInstance *h, const std::vector<std::vector<uint8_t>> &primaryFrames,
                        const std::vector<std::vector<uint8_t>> &secondaryFrames, SlotPcm *pcm) {
  int failures = 0;
  size_t next = 0;
  zorUInt32 secondaryFlags = 0;
  for (const auto &frame : primaryFrames) {
    zorUInt32 flags = 0;
    for (int call = 0; call < 64; ++call) {
      // secondaryFlags outlives the primary frame, so a secondary frame still being consumed
      // carries on into the next one.
      const bool offer = next < secondaryFrames.size() && !(secondaryFlags & ZOR_FRAME_PLAYER_FLAG_MORE);
      const auto *sec = offer ? secondaryFrames[next].data() : nullptr;
      const zorUInt32 secBytes = offer ? static_cast<zorUInt32>(secondaryFrames[next].size()) : 0;
      zorPCMDescriptor *out = nullptr;
      const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
          h, frame.data(), static_cast<zorUInt32>(frame.size()), &flags, sec, secBytes, &secondaryFlags, &out,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr);
      if (rc != 0 || out == nullptr) {
        ++failures;
        break;
      }
      // Only a successful call uses up the secondary frame; after a failure the same one is
      // offered with the next primary frame.
      if (offer) ++next;
      if (pcm) appendSlotPcm(*pcm, *out);
      if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
      flags = 0;
    }
  }
  return failures;
}

}  // namespace zortest
