// File layer throughput: stream reads of raw, HD-container and WAV files from
// the page cache through the access layer (word reads of 4096 words, as the
// file reader issues them), reported as bytes per second; and WAV appends of
// 256 and 4096 stereo 24-bit frames with both lengths rewritten each time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fileio/zor_file_access.h"
#include "support/hd_container_builder.h"
#include "support/wav_fixture.h"
#include "zor_flib_print.h"

namespace {

using namespace zortest;

constexpr size_t kPayloadBytes = 64u << 20;
constexpr zorUInt32 kWordsPerRead = 4096;

Bytes payload() {
  Bytes b(kPayloadBytes);
  uint32_t x = 1;
  for (auto &v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

// One file per kind, written once for the whole run.
const std::string &fileOf(int kind) {
  static TempDir dir;
  static std::string paths[3];
  if (paths[kind].empty()) {
    const Bytes data = payload();
    Bytes bytes;
    if (kind == 0) {
      bytes = data;
    } else if (kind == 1) {
      bytes = buildHdContainer({hdHeaderChunk({}), hdPresentationChunk({}), hdStreamChunk(data)});
    } else {
      WavFixture f;
      f.data = data;
      bytes = buildWav(f);
    }
    paths[kind] = dir.file("bench" + std::to_string(kind));
    writeWholeFile(paths[kind], bytes);
  }
  return paths[kind];
}

void BM_StreamRead(benchmark::State &state) {
  const std::string &path = fileOf(static_cast<int>(state.range(0)));
  std::vector<zorUInt32> words(kWordsPerRead);
  static zorFileDescriptor d;
  // The open messages would be timed and fill the report.
  zor_flib_set_output_sink([](const char *, size_t, void *) {}, nullptr);
  for (auto _ : state) {
    if (!zorOpenBitstreamInputFile(path.c_str(), &d)) {
      state.SkipWithError("open failed");
      break;
    }
    while (zorFileStreamRead(&d, words.data(), kWordsPerRead)) benchmark::DoNotOptimize(words[0]);
    zorCloseFile(&d);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayloadBytes));
}
BENCHMARK(BM_StreamRead)->ArgName("raw0_hd1_wav2")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WavAppend(benchmark::State &state) {
  const size_t frames = static_cast<size_t>(state.range(0));
  const Bytes block(frames * 2 * 3, 0x55);
  TempDir dir;
  const std::string path = dir.file("append.wav");
  FILE *f = std::fopen(path.c_str(), "wb+");
  zorWavFileInfo info{};
  zorUInt32 written = 0;
  zorWavFileInitWrite(f, &info, 2, 48000, 24, &written);
  size_t appended = 0;
  for (auto _ : state) {
    if (!zorWavFileWrite(f, block.data(), static_cast<zorUInt32>(block.size()), &info, 1)) {
      state.SkipWithError("write failed");
      break;
    }
    // Start over well before the 4 GiB limit of the lengths.
    if ((appended += block.size()) > (256u << 20)) {
      state.PauseTiming();
      zorWavFileInitWrite(f, &info, 2, 48000, 24, &written);
      appended = 0;
      state.ResumeTiming();
    }
  }
  std::fclose(f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WavAppend)->ArgName("frames")->Arg(256)->Arg(4096);

}  // namespace
