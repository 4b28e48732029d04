// Whole-frame decode of a 5.1 48 kHz core stream: frame capture, segmenting,
// core decoding, synthesis and the core output stage. Reported as x real
// time (audio seconds decoded per second) on one core, with the stages
// measured apart to show where the time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/zor_ca_decoder.h"
#include "core/zor_core_output.h"
#include "player/zor_segmenter.h"
#include "support/core_bench_stream.h"
#include "support/transenc_streams.h"
#include "zor_parser.h"

namespace {

using namespace zortest;

// Builder frames: 2 sub-frames of 2 sub-sub-frames of 256 samples.
constexpr double kSamplesPerFrame = kBenchSamplesPerFrame, kRate = 48000;
// Trans-encoder frames: 512 samples.
constexpr double kSpeechSamplesPerFrame = 512;
// 94 frames of 512 samples are 48128 samples, or 1.003 s at 48 kHz.
constexpr int kSpeechFrames = 94;  // about one second

// Holds what has to persist from frame to frame: the decoder instance, the segmented frame and the
// previous-frame record. The instance is created in the memory vector, which outlives the
// destructor body and so is still there when zorCADecoder_Destroy runs. A copy would share inst
// and destroy it twice, so runStream keeps a single local.
struct Decoder {
  std::vector<uint8_t> memory = std::vector<uint8_t>(zorCADecoder_GetSizeOf(nullptr));
  zorCADecoderInstance *inst = nullptr;
  zorDecoderConfig config{};
  std::unique_ptr<zorSegmentedFrame> seg = std::make_unique<zorSegmentedFrame>();
  zorPreviousFrame prev{};
  Decoder() {
    zorCADecoder_Create(&inst, memory.data(), nullptr, nullptr, nullptr);
    zorDecoderInitConfig(&config);
    config.mode = 0;
    zorInitialiseDecoder(inst, &config);
    // Cleared as a whole before zorSegmentFrameInit, so fields that call leaves alone start from
    // zero.
    std::memset(seg.get(), 0, sizeof *seg);
    zorSegmentFrameInit(seg.get(), -1, -1, 0, 0, 0, 0);
  }
  ~Decoder() { zorCADecoder_Destroy(inst, nullptr); }

  // One captured frame: segment, parse, every sub-sub-frame and its output stage.
  int64_t frame(zorBitstreamSegment *frameSeg, bool outputStage) {
    zorSegmentFrame(seg.get(), frameSeg, 0, nullptr);
    zorAssetSegments *asset = &seg->assets[0];
    zorUInt32 total = 0;
    // The instance is reused for the whole run, so the flag is cleared before parsing to keep one
    // frame's failure from showing in the next.
    inst->frameFailed = 0;
    zorCAFrameParser(inst, asset, &total, 0, &prev, 0);
    zorPCMDescriptor *out = nullptr;
    int64_t sum = 0;
    // The parser sets total; if it stays 0 the loop is skipped, out is never read while null, and
    // the frame returns 0.
    for (zorUInt32 k = 0; k < total; ++k) {
      zorDecodeSubSubFrame(inst, &prev, asset, 0, &out);
      if (outputStage) {
        zorCoreOutputStage stage;
        zorCoreOutputPrevious previous;
        zorCADecoderOutputStage(inst, &stage);
        zorCADecoderOutputPrevious(&prev, &previous);
        zorUInt32 changed = 0;
        zorDecoderPerformDownmix(&stage, &previous, asset, total, out, &changed);
      }
      // Reading one sample of each decoded block makes the return value depend on the output,
      // which callers hand to DoNotOptimize.
      sum += out->sampleBuffer[1][17];
    }
    return sum;
  }
};

// Runs the parser over the stream once and keeps a copy of each frame, so later stages can be
// timed without capture.
std::vector<std::vector<zorUInt32>> capturedFrames(const std::vector<uint8_t> &stream) {
  ZORDecParserInstance *parser = nullptr;
  ZORDecParser_SAPI_Create(&parser);
  std::vector<std::vector<zorUInt32>> frames;
  captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32 bytes) {
    // Rounds up to whole words and adds two zero words: 1001 bytes give 251 + 2 = 253 words. Users
    // of these vectors subtract the 2 again to get the frame's length.
    std::vector<zorUInt32> w((bytes + 3) / 4 + 2, 0);
    std::memcpy(w.data(), frame, bytes);
    frames.push_back(std::move(w));
  });
  ZORDecParser_SAPI_Destroy(parser);
  return frames;
}

// Reports seconds of audio divided by measured time. One pass of 94 speech frames adds 94 * 512 /
// 48000 = 1.003 s, so a pass taking 10 ms would show about 100.
void realTime(benchmark::State &state, int64_t frames, double samplesPerFrame = kSamplesPerFrame) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) * samplesPerFrame / kRate, benchmark::Counter::kIsRate);
}

// 5.1 48 kHz recorded speech (one voice per channel, the sixth on the LFE)
// through the trans-encoder: frames as real programme fills them.
const std::vector<uint8_t> &speechStream() {
  // Built on the first call and kept, so encoding is done once. An empty result is kept too, and
  // runSpeech checks for it.
  static const std::vector<uint8_t> stream = [] {
    std::vector<uint8_t> out;
    const auto input = speechChannels(6, static_cast<size_t>(kSpeechFrames * kSpeechSamplesPerFrame));
    if (input.empty()) return out;
    for (const auto &f : encodeCoreFrames(5, 1, 48000, input, kSpeechFrames)) out.insert(out.end(), f.begin(), f.end());
    return out;
  }();
  return stream;
}

// The shared loop behind the whole-frame benchmarks: capture chooses between parsing the byte
// stream in each pass and replaying frames captured beforehand, and outputStage is passed on to
// Decoder::frame.
void runStream(benchmark::State &state, const std::vector<uint8_t> &stream, double samplesPerFrame, bool capture,
               bool outputStage) {
  // Done in both modes, outside the timed loop; with capture on, it serves only to check that the
  // stream yields frames.
  const auto frames = capturedFrames(stream);
  if (frames.empty()) {
    state.SkipWithError("no frames captured");
    return;
  }
  Decoder d;
  std::vector<zorUInt32> work;
  ZORDecParserInstance *parser = nullptr;
  ZORDecParser_SAPI_Create(&parser);
  int64_t frameCount = 0;
  for (auto _ : state) {
    if (capture) {
      // Capture from the byte stream, then decode what was captured.
      captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32 bytes) {
        zorBitstreamSegment s;
        zorBitstreamInitSegment(reinterpret_cast<zorUInt32 *>(frame), bytes / 4, &s);
        // The end is a word index and a bit offset within that word, so a length that is not a
        // multiple of 4 keeps its tail: 1001 bytes end at word 250, bit 8.
        const zorBitstreamPosition end{bytes / 4, static_cast<zorUInt8>((bytes % 4) * 8)};
        zorBitstreamSetEndToPosition(&s, &end);
        benchmark::DoNotOptimize(d.frame(&s, outputStage));
        ++frameCount;
      });
      // Initialised again because the next pass feeds the same stream from its beginning.
      ZORDecParser_SAPI_Initialize(parser);
    } else {
      for (const auto &f : frames) {
        // The copy is timed along with the decoding, a cost the capture path does not have.
        work = f;  // the segmenter converts the frame in place
        zorBitstreamSegment s;
        const zorUInt32 words = static_cast<zorUInt32>(work.size() - 2);
        zorBitstreamInitSegment(work.data(), words, &s);
        // The length was rounded up to words, so this end can take in up to 3 zero bytes after the
        // frame.
        const zorBitstreamPosition end{words, 0};
        zorBitstreamSetEndToPosition(&s, &end);
        benchmark::DoNotOptimize(d.frame(&s, outputStage));
        ++frameCount;
      }
    }
  }
  ZORDecParser_SAPI_Destroy(parser);
  // x real time: seconds of audio per second of decoding.
  realTime(state, frameCount, samplesPerFrame);
  // A plain value read after the last pass, not a rate; the instance is initialised once, before
  // the loop.
  state.counters["good_frames"] = static_cast<double>(d.inst->goodFrames);
}

void runFrames(benchmark::State &state, bool capture, bool outputStage) {
  runStream(state, fiveOneBenchStream(), kSamplesPerFrame, capture, outputStage);
}

void runSpeech(benchmark::State &state, bool capture, bool outputStage) {
  // Checked before runStream, so that missing recordings are reported as such rather than as a
  // failure to capture frames.
  if (speechStream().empty()) {
    state.SkipWithError("speech recordings (alsa-utils) not installed");
    return;
  }
  runStream(state, speechStream(), kSpeechSamplesPerFrame, capture, outputStage);
}

// The stages apart: capture alone, and segmenting alone.
void BM_CaptureOnly51(benchmark::State &state) {
  const auto stream = fiveOneBenchStream();
  ZORDecParserInstance *parser = nullptr;
  ZORDecParser_SAPI_Create(&parser);
  int64_t frames = 0;
  for (auto _ : state) {
    captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32) {
      // Touches only the first byte, so the time is nearly all the parser's.
      benchmark::DoNotOptimize(frame[0]);
      ++frames;
    });
    ZORDecParser_SAPI_Initialize(parser);
  }
  ZORDecParser_SAPI_Destroy(parser);
  realTime(state, frames);
}

void BM_SegmentOnly51(benchmark::State &state) {
  const auto frames = capturedFrames(fiveOneBenchStream());
  auto seg = std::make_unique<zorSegmentedFrame>();
  std::memset(seg.get(), 0, sizeof *seg);
  zorSegmentFrameInit(seg.get(), -1, -1, 0, 0, 0, 0);
  std::vector<zorUInt32> work;
  int64_t count = 0;
  for (auto _ : state) {
    for (const auto &f : frames) {
      // A fresh copy each time, as the segmenter alters its input. The vector keeps its capacity,
      // so it allocates only when a frame is larger than those before it.
      work = f;
      zorBitstreamSegment s;
      const zorUInt32 words = static_cast<zorUInt32>(work.size() - 2);
      zorBitstreamInitSegment(work.data(), words, &s);
      const zorBitstreamPosition end{words, 0};
      zorBitstreamSetEndToPosition(&s, &end);
      benchmark::DoNotOptimize(zorSegmentFrame(seg.get(), &s, 0, nullptr));
      ++count;
    }
  }
  realTime(state, count);
}

// The three variants drop one stage at a time. The gap between the first two is roughly capture
// less the frame copy, and the gap between the last two is the output stage.
void BM_CADecodeWholeFrame51(benchmark::State &state) { runFrames(state, true, true); }
void BM_CADecodeFrame51_NoCapture(benchmark::State &state) { runFrames(state, false, true); }
void BM_CADecodeFrame51_NoOutputStage(benchmark::State &state) { runFrames(state, false, false); }

void BM_CADecodeSpeech51(benchmark::State &state) { runSpeech(state, true, true); }
void BM_CADecodeSpeech51_NoCapture(benchmark::State &state) { runSpeech(state, false, true); }
void BM_CADecodeSpeech51_NoOutputStage(benchmark::State &state) { runSpeech(state, false, false); }

BENCHMARK(BM_CADecodeWholeFrame51);
BENCHMARK(BM_CADecodeSpeech51);
BENCHMARK(BM_CADecodeSpeech51_NoCapture);
BENCHMARK(BM_CADecodeSpeech51_NoOutputStage);
BENCHMARK(BM_CaptureOnly51);
BENCHMARK(BM_SegmentOnly51);
BENCHMARK(BM_CADecodeFrame51_NoCapture);
BENCHMARK(BM_CADecodeFrame51_NoOutputStage);

}  // namespace
