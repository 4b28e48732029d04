// The file player decoding a 60 s 5.1 48 kHz stream (trans-encoder frames in
// a test-writer HD container) to a 24-bit WAV file, beside the frame player
// alone on the same frames in memory; both reported as x real time on one
// core. The WAV output interleaves 4096-frame chunks and rewrites both
// lengths on every append.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fileio/zor_wav_file_access.h"
#include "support/hd_container_builder.h"
#include "support/transenc_streams.h"
#include "support/wav_fixture.h"
#include "zor_file_player.h"
#include "zor_flib_print.h"
#include "zor_parser.h"

namespace {

using namespace zortest;

// Measures how many seconds of audio get decoded per second of running time, once through the file
// player and once through the frame player. Both draw on frames(), which encodes six sine tones on
// first use and keeps the result; containerPath() wraps those same frames in one file on disk.
// WavOut gathers decoded blocks and writes them in larger chunks. Both benchmarks check frames()
// for emptiness first, because containerPath() reads its first element.
constexpr int kEncodedFrames = 188;  // 2 s, repeated to 60 s
constexpr int kFrames = 5625;        // 60 s of 512-sample frames
constexpr double kSeconds = kFrames * 512 / 48000.0;

const std::vector<Bytes> &frames() {
  static const std::vector<Bytes> all = [] {
    std::vector<std::vector<int32_t>> in;
    const double freqs[6] = {997, 1503, 440.5, 2711, 5100, 61};
    for (int ch = 0; ch < 6; ++ch) {
      std::vector<int32_t> s(512 * kEncodedFrames);
      // The channel number is added as a phase in radians, so the six tones do not start together
      // at zero.
      for (size_t n = 0; n < s.size(); ++n)
        s[n] = static_cast<int32_t>(std::lround(2e6 * std::sin(2 * M_PI * freqs[ch] * n / 48000 + ch)));
      in.push_back(s);
    }
    const auto coded = encodeCoreFrames(5, 1, 48000, in, kEncodedFrames);
    std::vector<Bytes> out;
    // The index wraps at kEncodedFrames, so frame 188 is coded[0] again; 5625 frames make 29 full
    // passes and 173 frames more. An empty encoder result leaves the list empty, which the callers
    // report as an error.
    for (int i = 0; i < kFrames && !coded.empty(); ++i) out.push_back(coded[static_cast<size_t>(i % kEncodedFrames)]);
    return out;
  }();
  return all;
}

const std::string &containerPath() {
  // Static like the path, so the directory object lasts as long as the path handed out.
  static TempDir dir;
  static const std::string path = [] {
    const auto &f = frames();
    HdHeaderRecord h;
    h.streamBits = kHdCorePresent;
    HdCoreRecord core;
    core.framePayloadBytes = static_cast<uint32_t>(f[0].size());
    HdPresentationRecord p;
    p.numFrames = kFrames;
    // Samples and delay together fill the frames exactly: 2879520 + 480 = 5625 * 512.
    p.numSamples = uint64_t{kFrames} * 512 - 480;
    p.codecDelay = 480;
    p.channelMask = 0x000F;
    const std::string file = dir.file("stream.hd");
    writeWholeFile(file, buildHdContainer({hdHeaderChunk(h), hdCoreChunk(core), hdPresentationChunk(p),
                                           hdStreamChunk(joinFrames(f))}));
    return file;
  }();
  return path;
}

void quiet() { zor_flib_set_output_sink([](const char *, size_t, void *) {}, nullptr); }

// 24-bit interleaved chunks into a WAV file.
struct WavOut {
  explicit WavOut(const std::string &path) : file(std::fopen(path.c_str(), "wb+")) {
    // Room for two chunks of 4096 frames at 6 * 3 = 18 bytes a frame. An append starts below one
    // chunk, so blocks of up to 4096 frames never reallocate.
    chunk.reserve(4096 * 18 + 4096 * 18);
    zorUInt32 written = 0;
    // The format is fixed here, before the first block arrives, so the blocks given to add() must
    // have six channels.
    zorWavFileInitWrite(file, &info, 6, 48000, 24, &written);
  }
  ~WavOut() {
    flush();
    std::fclose(file);
  }
  void add(const zorPCMDescriptor &d) {
    const zorInt32 *slots[ZOR_PCM_NUM_SLOTS];
    size_t channels = 0;
    // Packs the slots in use, lowest mask bit first, which sets the channel order within a WAV
    // frame.
    for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
      if (d.speakerMask & (1u << s)) slots[channels++] = d.sampleBuffer[s];
    const size_t at = chunk.size();
    chunk.resize(at + size_t{d.numSamples} * channels * 3);
    uint8_t *o = chunk.data() + at;
    for (zorUInt32 n = 0; n < d.numSamples; ++n) {
      for (size_t c = 0; c < channels; ++c) {
        const zorInt32 v = slots[c][n];
        // Low byte first, and the top byte of the word is dropped: -2 is stored as FE FF FF.
        o[0] = static_cast<uint8_t>(v);
        o[1] = static_cast<uint8_t>(v >> 8);
        o[2] = static_cast<uint8_t>(v >> 16);
        o += 3;
      }
    }
    // A 512-frame block of six channels adds 9216 bytes, so the eighth one reaches 73728 and
    // triggers the write.
    if (chunk.size() >= 4096 * 18) flush();
  }
  void flush() {
    if (!chunk.empty()) zorWavFileWrite(file, chunk.data(), static_cast<zorUInt32>(chunk.size()), &info, 1);
    // Clearing keeps the capacity, so the reservation made in the constructor serves the whole
    // file.
    chunk.clear();
  }
  FILE *file;
  zorWavFileInfo info{};
  std::vector<uint8_t> chunk;
};

void BM_FilePlayerToWav(benchmark::State &state) {
  if (frames().empty()) {
    state.SkipWithError("trans-encoder refused the set-up");
    return;
  }
  quiet();
  const std::string &path = containerPath();
  const bool toWav = state.range(0) != 0;
  TempDir out;
  for (auto _ : state) {
    ZORDecFilePlayerInstance *p = nullptr;
    ZORDecFilePlayer_SAPI_Create(&p, path.c_str(), nullptr);
    // Opened with or without WAV output, so both variants pay for creating the file. The
    // destructor runs at the end of the iteration, which puts the last flush and the close inside
    // the timed part.
    WavOut wav(out.file("out.wav"));
    for (;;) {
      zorPCMDescriptor *pcm = nullptr;
      zorUInt32 end = 0;
      ZORDecFilePlayer_SAPI_DecodeSubFrame(p, &pcm, nullptr, nullptr, nullptr, &end);
      // The end flag is tested before the PCM pointer, and it is the only way out of the loop. A
      // round without PCM just goes on to the next call.
      if (end) break;
      if (pcm && toWav) wav.add(*pcm);
    }
    ZORDecFilePlayer_SAPI_Destroy(p);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
  // Audio seconds divided by elapsed seconds: an iteration of 100 ms gives 60 / 0.1 = 600.
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilePlayerToWav)->ArgName("wav")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame player on the same frames, captured beforehand.
void BM_FramePlayerAlone(benchmark::State &state) {
  if (frames().empty()) {
    state.SkipWithError("trans-encoder refused the set-up");
    return;
  }
  quiet();
  for (auto _ : state) {
    ZORDecFramePlayerInstance *fp = nullptr;
    ZORDecFramePlayer_SAPI_Create(&fp);
    for (const Bytes &frame : frames()) {
      // The parser's frames carry zeroed padding; so do these.
      static thread_local Bytes padded;
      // The buffer keeps its capacity between frames, so after the largest one only the copy is
      // timed. The resize then zeroes the 64 bytes behind the frame, overwriting what a longer
      // frame left there.
      padded.assign(frame.begin(), frame.end());
      padded.resize(frame.size() + 64, 0);
      zorUInt32 flags = 0;
      do {
        zorPCMDescriptor *pcm = nullptr, *a = nullptr, *b = nullptr, *d = nullptr;
        // The size passed is that of the frame without its padding. The same frame is offered
        // again until the call leaves the MORE flag clear.
        ZORDecFramePlayer_SAPI_DecodeSubFrame(fp, padded.data(), static_cast<zorUInt32>(frame.size()), &flags,
                                              nullptr, 0, nullptr, &pcm, &a, &b, &d, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr);
        if (pcm) benchmark::DoNotOptimize(pcm->sampleBuffer[0]);
      } while (flags & ZOR_FRAME_PLAYER_FLAG_MORE);
    }
    ZORDecFramePlayer_SAPI_Destroy(fp);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FramePlayerAlone)->Unit(benchmark::kMillisecond);

}  // namespace
