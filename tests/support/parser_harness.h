// Test support: drives the frame parser over a stream cut into chunks and
// records what comes out, checking the delivery invariants on the way
// (aligned frames, zeroed padding, progress on every call). Also assembles
// streams of builder-made frames.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "support/bit_writer.h"
#include "support/core_frame_builder.h"
#include "support/substream_builder.h"
#include "zor_parser.h"

namespace zortest {

// One delivered frame or error, with the flags of every call since the
// previous event ORed together: independent of how the input was chunked.
struct CaptureEvent {
  int rc = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> frame;
  bool operator==(const CaptureEvent &o) const {
    return rc == o.rc && flags == o.flags && frame == o.frame;
  }
};

struct CaptureOptions {
  bool unalignedSync = false;
  bool noResync = false;
};

// Chunk sizes for a stream of `total` bytes.
std::vector<size_t> wholeChunks(size_t total);
std::vector<size_t> byteChunks(size_t total);
std::vector<size_t> randomChunks(size_t total, uint32_t seed, size_t maxChunk = 3000);

class ParserHarness {
 public:
  explicit ParserHarness(const CaptureOptions &options = {});
  ~ParserHarness();
  ParserHarness(const ParserHarness &) = delete;
  ParserHarness &operator=(const ParserHarness &) = delete;

  ZORDecParserInstance *parser() { return parser_; }

  // Feeds the chunks in order, the last with the end-of-stream flag, and
  // keeps calling at the end until the parser reports the end. `onFrame`
  // runs right after each delivery (the frame is still valid then).
  // Throws std::runtime_error when an invariant breaks.
  std::vector<CaptureEvent> run(const std::vector<uint8_t> &stream, const std::vector<size_t> &chunks,
                                const std::function<void(ZORDecParserInstance *)> &onFrame = {});

  // Total bytes the parser reported as consumed in the last run.
  size_t consumed() const { return consumed_; }

 private:
  ZORDecParserInstance *parser_ = nullptr;
  size_t consumed_ = 0;
};

// Convenience: a fresh parser over the whole stream.
std::vector<CaptureEvent> captureAll(const std::vector<uint8_t> &stream,
                                     const std::vector<size_t> &chunks,
                                     const CaptureOptions &options = {});

// Frames delivered (ignoring flags and errors).
std::vector<std::vector<uint8_t>> framesOf(const std::vector<CaptureEvent> &events);

void append(std::vector<uint8_t> &stream, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> repeatFrames(const std::vector<uint8_t> &frame, int count);

// A substream in stream byte order padded to a multiple of 4 bytes (as the
// parser requires), optionally laid out as 16-bit little-endian words.
std::vector<uint8_t> makeSubstream(SubstreamRecord desc, bool littleEndian = false);
// A simple substream of one asset with `payload` data bytes.
SubstreamRecord simpleSubstreamRecord(uint8_t index, uint32_t payload);

}  // namespace zortest
