// Creating and destroying the Android component through its factory, beside
// the frame player's own creation and destruction (its share of the whole).
#include <benchmark/benchmark.h>

#include "zor_flib_print.h"
#include "zor_frame_player.h"
#include "zor_soft_zordec.h"

namespace {

// Times one create-and-destroy cycle per iteration, for the component its factory makes and for
// the bare frame player, so the two figures can be compared. Both benchmarks route library
// printing to this empty sink before the loop and pass null after it.
void dropOutput(const char *, size_t, void *) {}

void BM_ComponentCreateDestroy(benchmark::State &state) {
  zor_flib_set_output_sink(dropOutput, nullptr);
  OMX_CALLBACKTYPE callbacks{};
  for (auto _ : state) {
    OMX_COMPONENTTYPE *outer = nullptr;
    android::SoftOMXComponent *component =
        createSoftOMXComponent("VNT.google.zorhd.decoder", &callbacks, nullptr, &outer);
    // Takes the strong reference that decStrong gives up below, so the component's destruction
    // falls within the timed pass.
    component->incStrong(nullptr);
    benchmark::DoNotOptimize(outer);
    component->decStrong(nullptr);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_ComponentCreateDestroy)->Unit(benchmark::kMicrosecond);

void BM_FramePlayerCreateDestroy(benchmark::State &state) {
  zor_flib_set_output_sink(dropOutput, nullptr);
  for (auto _ : state) {
    ZORDecFramePlayerInstance *player = nullptr;
    ZORDecFramePlayer_SAPI_Create(&player);
    benchmark::DoNotOptimize(player);
    ZORDecFramePlayer_SAPI_Destroy(player);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FramePlayerCreateDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace
