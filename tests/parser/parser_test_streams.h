// Streams shared by the parser tests.
#pragma once

#include <cstdint>
#include <vector>

#include "support/core_frame_builder.h"
#include "support/parser_harness.h"
#include "support/substream_builder.h"

namespace zortest {

constexpr uint32_t kFlagEnd = ZOR_PARSER_FLAG_END_OF_STREAM;
constexpr uint32_t kFlagLock = ZOR_PARSER_FLAG_LOCK_ACQUIRED;
constexpr uint32_t kFlagSync = ZOR_PARSER_FLAG_SYNC_FOUND;
constexpr uint32_t kFlagFrame = ZOR_PARSER_FLAG_FRAME_DELIVERED;

// A core frame with a small tag word after the header, so that frames of one
// stream differ.
inline std::vector<uint8_t> taggedCoreFrame(const CoreFrameHeader &h, Layout layout, uint32_t tag) {
  BitWriter w;
  writeCoreFrameHeader(w, h);
  w.align(32);
  w.put(tag & 0x3F, 32);
  padCoreFrame(w, h.frameBytes(), layout);
  return finishCoreFrame(w, layout);
}

inline std::vector<std::vector<uint8_t>> coreFrames(int count, Layout layout = Layout::kBE16,
                                                    CoreFrameHeader h = {}) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) frames.push_back(taggedCoreFrame(h, layout, static_cast<uint32_t>(i)));
  return frames;
}

inline std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>> &parts) {
  std::vector<uint8_t> s;
  for (const auto &p : parts) append(s, p);
  return s;
}

// Substream-only frames: each frame is one substream per index in `indexes`.
// Frame i carries `payload + i * growth` data bytes per substream and i in
// its user bits.
inline std::vector<std::vector<uint8_t>> substreamFrames(int count, const std::vector<uint8_t> &indexes,
                                                         bool littleEndian = false, uint32_t payload = 40,
                                                         uint32_t growth = 4) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f;
    for (uint8_t idx : indexes) {
      SubstreamRecord desc = simpleSubstreamRecord(idx, payload + static_cast<uint32_t>(i) * growth);
      desc.userBits = static_cast<uint8_t>(i);
      append(f, makeSubstream(desc, littleEndian));
    }
    frames.push_back(f);
  }
  return frames;
}

// Core plus substream frames: a 16-bit core of `coreBytes` followed by one
// substream per index.
inline std::vector<std::vector<uint8_t>> coreSubstreamFrames(int count, const std::vector<uint8_t> &indexes,
                                                             bool littleEndian = false,
                                                             uint32_t coreBytes = 1024, uint32_t growth = 4) {
  CoreFrameHeader h;
  h.fsize = coreBytes - 1;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f =
        taggedCoreFrame(h, littleEndian ? Layout::kLE16 : Layout::kBE16, static_cast<uint32_t>(i));
    for (uint8_t idx : indexes)
      append(f, makeSubstream(simpleSubstreamRecord(idx, 40 + static_cast<uint32_t>(i) * growth), littleEndian));
    frames.push_back(f);
  }
  return frames;
}

// Every frame delivered in order on a locked stream: the first delivery also
// reports the sync and the lock, the run ends with the end flag.
inline std::vector<CaptureEvent> lockedRun(const std::vector<std::vector<uint8_t>> &frames,
                                           uint32_t firstFlags = kFlagSync | kFlagLock | kFlagFrame) {
  std::vector<CaptureEvent> events;
  for (size_t i = 0; i < frames.size(); ++i)
    events.push_back(CaptureEvent{0, i == 0 ? firstFlags : kFlagFrame, frames[i]});
  events.push_back(CaptureEvent{0, kFlagEnd, {}});
  return events;
}

}  // namespace zortest
