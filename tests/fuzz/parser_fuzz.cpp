// Feeds arbitrary bytes to the frame parser in pseudo-random chunk sizes and
// describes every captured frame. Input layout: 6 control bytes, then the
// stream.
//   byte 0: bit 0 unaligned sync, bit 1 no-resync mode, bit 2 select a
//           presentation (byte 1), bit 3 select assets (bytes 2..5), bit 4
//           repair header CRCs so that mutated headers get past the check,
//           bit 5 reset the parser once, mid-stream
//   bytes 1..5: chunking seed (and the selection values)
// Each input runs twice, chunked and whole, and both runs must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/zor_crc16.h"
#include "zor_parser.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

uint32_t big32(const uint8_t *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Rewrites the CRC of every substream header (either byte order) and every
// extension header with a channel-set mask found in the stream.
void repairCrcs(std::vector<uint8_t> &s) {
  for (size_t i = 0; i + 12 <= s.size(); ++i) {
    const uint32_t w = big32(&s[i]);
    if (w == 0x64582025 || w == 0x58642520) {
      const bool le = w == 0x58642520;
      auto at = [&](size_t j) -> uint8_t & { return s[i + (le ? (j ^ 1u) : j)]; };
      uint64_t v = 0;
      for (size_t j = 5; j < 10; ++j) v = (v << 8) | at(j);
      const bool longSizes = (v >> 37) & 1u;
      const size_t header = (longSizes ? ((v >> 25) & 0xFFF) : ((v >> 29) & 0xFF)) + 1;
      if (header < 11 || i + header + 1 > s.size()) continue;
      zorUInt16 crc = 0xFFFF;
      for (size_t j = 5; j < header - 2; ++j) zorDecoderCrc16Update(at(j), &crc);
      at(header - 2) = static_cast<uint8_t>(crc >> 8);
      at(header - 1) = static_cast<uint8_t>(crc);
    } else if (w == 0x47004A03) {
      const size_t header = (s[i + 4] >> 2) + 1u;
      if (header < 7 || i + header > s.size()) continue;
      zorUInt16 crc = 0xFFFF;
      for (size_t j = 4; j < header - 2; ++j) zorDecoderCrc16Update(s[i + j], &crc);
      s[i + header - 2] = static_cast<uint8_t>(crc >> 8);
      s[i + header - 1] = static_cast<uint8_t>(crc);
    }
  }
}

// Adds the frame's description to the run's record after checking that
// every pointer it hands out lies inside the frame.
void describe(ZORDecParserInstance *p, const zorUInt8 *frame, zorUInt32 frameBytes,
              std::vector<uint32_t> &record) {
  ZORDecParserBitstreamInfo *info = nullptr;
  check(ZORDecParser_SAPI_GetBitstreamInfo(p, &info) == 0 && info != nullptr);
  check(info->pFrame == frame && info->frameBytes == frameBytes);
  const zorUInt8 *end = frame + frameBytes;
  check(info->numSubstreams <= 4);
  check(info->coreBytes <= frameBytes);
  for (zorUInt32 k = 0; k < info->numSubstreams; ++k)
    check(info->pSubstream[k] >= frame && info->pSubstream[k] < end);
  if (info->pBcCore != nullptr)
    check(info->pBcCore >= frame && info->pBcCore + info->bcCoreBytes <= end);
  record.insert(record.end(), {info->coreBytes, info->numSubstreams, info->bcCoreBytes,
                               static_cast<uint32_t>(info->pBcCore ? info->pBcCore - frame : -1),
                               info->streamSampleRate, info->samplesPerFrame, info->numChannels,
                               info->channelMask});
}

uint32_t hashBytes(const zorUInt8 *p, zorUInt32 n) {
  uint32_t h = 2166136261u;
  for (zorUInt32 i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

struct Setup {
  uint8_t options;
  const uint8_t *control;
};

// Feeds the stream (chunked by the seed, or whole) and records every frame,
// its description and the flags and errors between frames.
std::vector<uint32_t> run(ZORDecParserInstance *parser, const std::vector<uint8_t> &stream, const Setup &setup,
                          bool chunked) {
  ZORDecParser_SAPI_Initialize(parser);
  const uint8_t options = setup.options;
  if (options & 1) ZORDecParser_SAPI_AllowUnalignedSyncWord(parser);
  if (options & 2) ZORDecParser_SAPI_SetNoResyncMode(parser, 1);
  if (options & 4)
    ZORDecParser_SAPI_SelectAudioPresentation(parser, setup.control[0] & 3u, (setup.control[0] >> 2) & 7u);
  if (options & 8) ZORDecParser_SAPI_SelectActiveAssets(parser, setup.control + 1);
  uint32_t rng = big32(setup.control) | 1u;
  const size_t resetAt = (options & 32) ? stream.size() / 2 : stream.size() + 1;
  bool resetDone = false;

  std::vector<uint32_t> record;
  uint32_t pendingFlags = 0;
  size_t pos = 0;
  int calls = 0;
  while (true) {
    rng = rng * 1664525u + 1013904223u;
    const size_t limit = (rng >> 28) < 4 ? 4096 : 32;
    size_t n = chunked ? 1 + (rng >> 8) % limit : stream.size();
    if (n > stream.size() - pos) n = stream.size() - pos;
    if (!resetDone && pos >= resetAt) {
      resetDone = true;
      check(ZORDecParser_SAPI_Reset(parser) == 0);
    }
    const bool last = pos + n == stream.size();
    // A private buffer of exactly the chunk: reads past it are caught.
    std::vector<uint8_t> chunk(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                               stream.begin() + static_cast<std::ptrdiff_t>(pos + n));
    zorUInt32 offset = 0, left = static_cast<zorUInt32>(n);
    bool delivered;
    do {
      zorUInt32 flags = last ? ZOR_PARSER_FLAG_END_OF_STREAM : 0;
      zorUInt8 *frame = nullptr;
      zorUInt32 frameBytes = 0;
      const zorUInt32 before = left;
      static const zorUInt8 empty[1] = {0};
      const zorInt32 rc = ZORDecParser_SAPI_CaptureFrame(parser, chunk.empty() ? empty : chunk.data(), &offset,
                                                         &left, &flags, &frame, &frameBytes);
      check(rc == 0 || rc == ZOR_PARSER_ERR_OVERFLOW);
      check(offset + left == n);
      delivered = (flags & ZOR_PARSER_FLAG_FRAME_DELIVERED) != 0;
      check(delivered == (frame != nullptr));
      pendingFlags |= flags;
      if (delivered || rc != 0) {
        record.insert(record.end(), {static_cast<uint32_t>(rc), pendingFlags, frameBytes});
        pendingFlags = 0;
      }
      if (delivered) {
        check(reinterpret_cast<uintptr_t>(frame) % 4 == 0);
        for (int i = 0; i < 8; ++i) check(frame[frameBytes + i] == 0);
        record.push_back(hashBytes(frame, frameBytes));
        describe(parser, frame, frameBytes, record);
        // The caller may rewrite the frame.
        std::memset(frame, 0x5A, frameBytes);
      }
      // Every call either consumes, delivers or reports the overflow.
      check(delivered || rc != 0 || left < before || left == 0);
      if (++calls > 4000000) std::abort();
    } while (left > 0 || delivered);
    pos += n;
    if (last) break;
  }
  record.push_back(pendingFlags);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static ZORDecParserInstance *parser = [] {
    ZORDecParserInstance *p = nullptr;
    check(ZORDecParser_SAPI_Create(&p) == 0);
    return p;
  }();
  if (size < 6) return 0;
  const Setup setup{data[0], data + 1};
  std::vector<uint8_t> stream(data + 6, data + size);
  if (setup.options & 16) repairCrcs(stream);
  const std::vector<uint32_t> chunked = run(parser, stream, setup, true);
  // Chunking must not change what comes out (a reset mid-stream falls on a
  // chunk boundary, so it is left out of the comparison).
  if (!(setup.options & 32)) check(run(parser, stream, setup, false) == chunked);
  return 0;
}
