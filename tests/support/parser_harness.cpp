/*
 * Cuts a stream into chunks, pushes them through one parser instance and turns the calls into a
 * list of events. run() does the work: it checks the counters, flag and pointer of each call and
 * throws at the first mismatch, while the free functions around it make chunk lists and input
 * streams. The chunk sizes must not add up to more than the stream holds, because run() slices by
 * them without a check.
 */
#include "support/parser_harness.h"

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace zortest {

std::vector<size_t> wholeChunks(size_t total) { return {total}; }

std::vector<size_t> byteChunks(size_t total) { return std::vector<size_t>(total, 1); }

std::vector<size_t> randomChunks(size_t total, uint32_t seed, size_t maxChunk) {
  std::mt19937 rng(seed);
  std::vector<size_t> chunks;
  while (total > 0) {
    // Mostly small pieces, now and then a large one.
    const size_t limit = (rng() % 4 == 0) ? maxChunk : 16;
    // The draw gives 1 to limit, so each piece makes progress, and the minimum cuts the last one:
    // with 10 bytes left a draw of 16 becomes 10.
    const size_t n = std::min<size_t>(total, 1 + rng() % limit);
    chunks.push_back(n);
    total -= n;
  }
  // An empty stream still gets one chunk of zero bytes, so that run() makes a call with the
  // end-of-stream flag.
  if (chunks.empty()) chunks.push_back(0);
  return chunks;
}

ParserHarness::ParserHarness(const CaptureOptions &options) {
  if (ZORDecParser_SAPI_Create(&parser_) != 0) throw std::runtime_error("parser create failed");
  if (options.unalignedSync) ZORDecParser_SAPI_AllowUnalignedSyncWord(parser_);
  if (options.noResync) ZORDecParser_SAPI_SetNoResyncMode(parser_, 1);
}

ParserHarness::~ParserHarness() { ZORDecParser_SAPI_Destroy(parser_); }

namespace {

// Reads eight bytes beyond the frame, so the parser's buffer must reach that far past each
// delivery.
void checkDelivery(const zorUInt8 *frame, zorUInt32 bytes) {
  if (reinterpret_cast<uintptr_t>(frame) % 4 != 0) throw std::runtime_error("frame not 4-byte aligned");
  for (zorUInt32 i = 0; i < 8; ++i)
    if (frame[bytes + i] != 0) throw std::runtime_error("padding after frame not zero");
}

}  // namespace

std::vector<CaptureEvent> ParserHarness::run(const std::vector<uint8_t> &stream,
                                             const std::vector<size_t> &chunks,
                                             const std::function<void(ZORDecParserInstance *)> &onFrame) {
  std::vector<CaptureEvent> events;
  uint32_t pendingFlags = 0;
  consumed_ = 0;
  size_t pos = 0;
  for (size_t c = 0; c < chunks.size(); ++c) {
    const bool last = c + 1 == chunks.size();
    // A private copy per chunk: the parser must not keep pointers into input.
    std::vector<uint8_t> chunk(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                               stream.begin() + static_cast<std::ptrdiff_t>(pos + chunks[c]));
    chunk.push_back(0xA5);  // never handed to the parser: guards the bound
    pos += chunks[c];
    zorUInt32 offset = 0, left = static_cast<zorUInt32>(chunks[c]);
    bool delivered = false;
    int guard = 0;
    // A delivery asks for another call even when no input is left, so a frame still held by the
    // parser comes out before the next chunk.
    do {
      zorUInt32 flags = last ? ZOR_PARSER_FLAG_END_OF_STREAM : 0;
      zorUInt8 *frame = nullptr;
      zorUInt32 frameBytes = 0;
      const zorUInt32 before = left;
      const zorInt32 rc =
          ZORDecParser_SAPI_CaptureFrame(parser_, chunk.data(), &offset, &left, &flags, &frame, &frameBytes);
      // The offset must grow by what the bytes left shrink: 30 of 100 consumed means 30 and 70.
      if (offset + left != chunks[c]) throw std::runtime_error("offset and bytes left disagree");
      consumed_ += before - left;
      pendingFlags |= flags;
      delivered = (flags & ZOR_PARSER_FLAG_FRAME_DELIVERED) != 0;
      if (delivered != (frame != nullptr)) throw std::runtime_error("frame flag and pointer disagree");
      if (rc != 0 && rc != ZOR_PARSER_ERR_OVERFLOW) throw std::runtime_error("unexpected result " + std::to_string(rc));
      if (delivered || rc != 0) {
        CaptureEvent e;
        e.rc = rc;
        e.flags = pendingFlags;
        if (delivered) {
          checkDelivery(frame, frameBytes);
          e.frame.assign(frame, frame + frameBytes);
          if (onFrame) onFrame(parser_);
        }
        events.push_back(std::move(e));
        pendingFlags = 0;
      } else if (left > 0) {
        // Without a delivery or an error the call must use up its input.
        throw std::runtime_error("call consumed nothing and delivered nothing");
      }
      if (++guard > 1000000) throw std::runtime_error("parser does not finish the chunk");
      if (last && !delivered && rc == 0 && left == 0) break;
    } while (left > 0 || delivered);
  }
  // Flags left from calls after the last delivery or error become a final event without a frame,
  // which framesOf() skips.
  if (pendingFlags != 0) events.push_back(CaptureEvent{0, pendingFlags, {}});
  return events;
}

std::vector<CaptureEvent> captureAll(const std::vector<uint8_t> &stream, const std::vector<size_t> &chunks,
                                     const CaptureOptions &options) {
  ParserHarness h(options);
  return h.run(stream, chunks);
}

std::vector<std::vector<uint8_t>> framesOf(const std::vector<CaptureEvent> &events) {
  std::vector<std::vector<uint8_t>> frames;
  for (const CaptureEvent &e : events)
    if (!e.frame.empty()) frames.push_back(e.frame);
  return frames;
}

void append(std::vector<uint8_t> &stream, const std::vector<uint8_t> &bytes) {
  stream.insert(stream.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> repeatFrames(const std::vector<uint8_t> &frame, int count) {
  std::vector<uint8_t> s;
  for (int i = 0; i < count; ++i) append(s, frame);
  return s;
}

std::vector<uint8_t> makeSubstream(SubstreamRecord desc, bool littleEndian) {
  // Padding comes before the byte swap, which then has whole 16-bit words to work on.
  const std::vector<uint8_t> bytes = buildSubstreamFrame({std::move(desc)}, true);
  return littleEndian ? layoutBytes(bytes, Layout::kLE16) : bytes;
}

SubstreamRecord simpleSubstreamRecord(uint8_t index, uint32_t payload) {
  SubstreamRecord desc;
  desc.substreamIndex = index;
  // Index 2 gives the mask 0b100, and entry 2 of the asset masks then selects asset 0; four
  // entries limit the index to 3.
  desc.presentations[0].activeSubstreamMask = static_cast<uint8_t>(1u << index);
  desc.presentations[0].activeAssetMask = {0, 0, 0, 0};
  desc.presentations[0].activeAssetMask[index] = 1;
  AssetRecord &a = desc.assets[0];
  a.data.resize(payload);
  // Low six bits only: no sync word can appear in the data.
  for (uint32_t i = 0; i < payload; ++i) a.data[i] = static_cast<uint8_t>((i * 7 + index * 13 + payload) & 0x3F);
  return desc;
}

}  // namespace zortest
