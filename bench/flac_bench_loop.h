/* The benchmark loop over a FlacReference, shared by the lossless benches
 * so their flac figures are timed and reported the same way. */
#ifndef ZOR_BENCH_FLAC_BENCH_LOOP_H
#define ZOR_BENCH_FLAC_BENCH_LOOP_H

#include <benchmark/benchmark.h>

#include "support/flac_timing.h"

inline void runFlacDecodeLoop(benchmark::State &state, const zortest::FlacReference &flac) {
  for (auto _ : state) {
    const double t = flac.decodeSeconds();
    if (t < 0) {
      state.SkipWithError("flac -d failed");
      break;
    }
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * flac.pcmBytes()));
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * flac.audioSeconds(), benchmark::Counter::kIsRate);
}

#endif
