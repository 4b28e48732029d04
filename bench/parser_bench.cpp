// Frame capture throughput: a long stream of back-to-back frames fed in
// buffers of a typical input size; reports MB/s of stream.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/core_frame_builder.h"
#include "support/parser_harness.h"
#include "support/substream_builder.h"
#include "zor_parser.h"

namespace {

using namespace zortest;

// Target length, 8388608 bytes. The stream built from it can be a little shorter, because fill()
// rounds down to whole frames.
constexpr size_t kStreamBytes = 8u << 20;
constexpr size_t kInputBuffer = 32768;

// Whole-number division drops the remainder, so the stream ends on a frame boundary: a frame of
// 2048 bytes would be repeated 4096 times. The frame must not be empty, as its size is the
// divisor, and one longer than kStreamBytes gives a count of 0.
std::vector<uint8_t> fill(const std::vector<uint8_t> &frame) {
  return repeatFrames(frame, static_cast<int>(kStreamBytes / frame.size()));
}

std::vector<uint8_t> coreStream() {
  CoreFrameHeader h;
  h.fsize = 2047;
  return fill(buildCoreFrame(h));
}

std::vector<uint8_t> substreamStream() {
  SubstreamRecord desc = simpleSubstreamRecord(0, 4000);
  return fill(makeSubstream(desc));
}

std::vector<uint8_t> coreSubstreamStream() {
  CoreFrameHeader h;
  h.fsize = 2047;
  // The substream is appended to its core before fill() repeats them, so the two alternate through
  // the whole stream.
  std::vector<uint8_t> frame = buildCoreFrame(h);
  append(frame, makeSubstream(simpleSubstreamRecord(0, 4000)));
  return fill(frame);
}

void captureStream(benchmark::State &state, const std::vector<uint8_t> &stream, bool describe) {
  ZORDecParserInstance *p = nullptr;
  ZORDecParser_SAPI_Create(&p);
  size_t frames = 0;
  for (auto _ : state) {
    // Each pass starts again at the first byte of the stream, so the parser is initialised anew
    // instead of going on from the end of the pass before.
    ZORDecParser_SAPI_Initialize(p);
    for (size_t pos = 0; pos < stream.size(); pos += kInputBuffer) {
      // The last buffer may be shorter than kInputBuffer; min() keeps the read inside the stream.
      const zorUInt32 n = static_cast<zorUInt32>(std::min(kInputBuffer, stream.size() - pos));
      zorUInt32 offset = 0, left = n, flags;
      // One buffer can take many calls. The loop goes on while input is left, and also after a
      // delivery that used the last byte, so it ends only on a call that leaves no input and
      // delivers no frame.
      do {
        // The call gets flags by address and the loop condition reads them back, so the input
        // value is set again before each call. End of stream is raised only for calls on the last
        // buffer.
        flags = pos + n == stream.size() ? ZOR_PARSER_FLAG_END_OF_STREAM : 0;
        zorUInt8 *frame = nullptr;
        zorUInt32 bytes = 0;
        ZORDecParser_SAPI_CaptureFrame(p, stream.data() + pos, &offset, &left, &flags, &frame, &bytes);
        if (frame) {
          ++frames;
          if (describe) {
            ZORDecParserBitstreamInfo *info = nullptr;
            ZORDecParser_SAPI_GetBitstreamInfo(p, &info);
            benchmark::DoNotOptimize(info->numChannels);
          }
          benchmark::DoNotOptimize(frame[0]);
        }
      } while (left > 0 || (flags & ZOR_PARSER_FLAG_FRAME_DELIVERED));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  // frames counts over all iterations, and kIsRate divides it by the elapsed time.
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  ZORDecParser_SAPI_Destroy(p);
}

void BM_CaptureCore(benchmark::State &state) {
  // Static, so the stream is built on the first call only; the library may call the function
  // several times while it settles the iteration count.
  static const auto stream = coreStream();
  captureStream(state, stream, false);
}
void BM_CaptureSubstream(benchmark::State &state) {
  static const auto stream = substreamStream();
  captureStream(state, stream, false);
}
void BM_CaptureCoreSubstream(benchmark::State &state) {
  static const auto stream = coreSubstreamStream();
  captureStream(state, stream, false);
}
void BM_CaptureAndDescribeCoreSubstream(benchmark::State &state) {
  static const auto stream = coreSubstreamStream();
  captureStream(state, stream, true);
}

BENCHMARK(BM_CaptureCore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSubstream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureCoreSubstream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureAndDescribeCoreSubstream)->Unit(benchmark::kMillisecond);

}  // namespace
