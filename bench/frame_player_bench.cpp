// Frame-player life: creating one on the heap, and the re-initialisation a
// stream change costs (de-initialise, flush, initialise), in microseconds on
// one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/zor_debug.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_player.h"
#include "zor_flib_print.h"
#include "zor_frame_player.h"

namespace {

// Initialisation turns the log on; what it prints is not what is measured.
void discard(const char *, size_t, void *) {}
void quiet() {
  zor_flib_set_output_sink(&discard, nullptr);
  zorDebugDisableAllPriorities();
}

void BM_FramePlayerCreate(benchmark::State &state) {
  quiet();
  for (auto _ : state) {
    ZORDecFramePlayerInstance *h = nullptr;
    ZORDecFramePlayer_SAPI_Create(&h);
    quiet();
    benchmark::DoNotOptimize(h);
    ZORDecFramePlayer_SAPI_Destroy(h);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FramePlayerCreate)->Unit(benchmark::kMicrosecond);

void BM_FramePlayerReinitialise(benchmark::State &state) {
  std::vector<uint64_t> mem(ZORDecFramePlayer_SAPI_GetSizeOf() / 8 + 1);
  ZORDecFramePlayerInstance *h = nullptr;
  quiet();
  ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, mem.data(), nullptr, nullptr);
  quiet();
  for (auto _ : state) {
    zorDeinitialisePlayer(&h->player);
    zorPlayer_Flush(&h->player);
    benchmark::DoNotOptimize(zorInitialisePlayer(&h->player, &h->config));
  }
  ZORDecFramePlayer_SAPI_Deinitialize(h);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FramePlayerReinitialise)->Unit(benchmark::kMicrosecond);

}  // namespace
