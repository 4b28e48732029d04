/*
 * Feeds captured frames to a frame player it owns and gathers what each call returns. The
 * constructor creates the player and lets the caller set it up; decodeFrame then repeats the
 * sub-frame call on one frame, and decodeStream does so for the frames a parser cuts from a
 * stream. The PCM and digital buffers are members that are not cleared, so the output of
 * successive frames is joined.
 */
#include "support/frame_player_harness.h"

#include <stdexcept>

#include "support/parser_harness.h"

namespace zortest {

FramePlayerHarness::FramePlayerHarness(const std::function<void(ZORDecFramePlayerInstance *)> &configure) {
  if (ZORDecFramePlayer_SAPI_Create(&player_) != 0) throw std::runtime_error("frame player creation failed");
  if (configure) configure(player_);
}

FramePlayerHarness::~FramePlayerHarness() { ZORDecFramePlayer_SAPI_Destroy(player_); }

PlayerFrameResult FramePlayerHarness::decodeFrame(const std::vector<uint8_t> &frame, uint32_t inFlags,
                                                  uint32_t maxCalls) {
  PlayerFrameResult r;
  // The call updates the flags in place, so the caller's inFlags reach only the first call.
  uint32_t flags = inFlags;
  for (uint32_t call = 0; call < maxCalls; ++call) {
    zorPCMDescriptor *out = nullptr, *a = nullptr, *b = nullptr, *d = nullptr;
    const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        player_, frame.data(), static_cast<zorUInt32>(frame.size()), &flags, nullptr, 0, nullptr, &out, &a, &b,
        &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr);
    r.results.push_back(rc);
    // A failing call is counted too, and its code is the last entry in results.
    ++r.subFrames;
    if (rc != 0) break;
    if (out) appendSlotPcm(pcm_, *out);
    if (a) appendSlotPcm(extraA_, *a);
    if (b) appendSlotPcm(extraB_, *b);
    if (d) {
      for (zorUInt32 i = 0; i < d->numSamples; ++i)
        digital_.emplace_back(d->sampleBuffer[ZOR_PCM_SLOT_L][i], d->sampleBuffer[ZOR_PCM_SLOT_R][i]);
      digitalCounts_.push_back(d->numSamples);
    }
    if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
    flags = 0;
  }
  return r;
}

std::vector<PlayerFrameResult> FramePlayerHarness::decodeStream(const std::vector<uint8_t> &stream) {
  ParserHarness parser;
  std::vector<PlayerFrameResult> results;
  // Captures with an error code or no bytes are skipped, so result indices can differ from capture
  // indices.
  for (const CaptureEvent &e : parser.run(stream, wholeChunks(stream.size())))
    if (e.rc == 0 && !e.frame.empty()) results.push_back(decodeFrame(e.frame));
  return results;
}

}  // namespace zortest
