// Bit extraction and bulk CRC throughput.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/zor_bitstream.h"
#include "common/zor_crc16.h"

namespace {

// Measures field extraction, bulk CRC and endianness conversion over seeded pseudo-random words,
// so runs are repeatable. Each benchmark wraps its buffer in a segment, sets the end and rewinds
// or rebuilds the segment for each pass. The buffer holds two zero words beyond the n the segment
// is told of.
std::vector<zorUInt32> randomWords(size_t n) {
  std::mt19937 rng(1);
  std::vector<zorUInt32> w(n + 2, 0);
  for (size_t i = 0; i < n; ++i) w[i] = rng();
  return w;
}

// A mix of field widths typical of frame headers and side information.
constexpr int kWidths[16] = {1, 7, 14, 6, 4, 5, 1, 3, 2, 10, 16, 8, 5, 1, 24, 32};

// Extract is a template argument rather than a run-time pointer, so the inline extractor can be
// expanded inside the loop.
template <zorUInt32 (*Extract)(zorBitstreamSegment *, zorInt32)>
void extractMixedWidths(benchmark::State &state) {
  const size_t words = 1 << 16;
  auto buf = randomWords(words);
  zorBitstreamSegment seg;
  zorBitstreamInitSegment(buf.data(), static_cast<zorUInt32>(words), &seg);
  zorBitstreamPosition end{static_cast<zorUInt32>(words), 0};
  int64_t bits = 0;
  for (auto _ : state) {
    zorBitstreamSetEndToPosition(&seg, &end);
    zorBitstreamMoveToStart(&seg);
    zorUInt32 acc = 0;
    int i = 0;
    // At least 33 bits are left before each read, so even the widest field, 32 bits, fits.
    while (seg.bitsLeft > 32) {
      acc += Extract(&seg, kWidths[i & 15]);
      ++i;
    }
    benchmark::DoNotOptimize(acc);
    // Counts 65536 * 32 - 32 = 2097120 bits a pass, the least the loop can consume; the last field
    // may take up to 31 more.
    bits += static_cast<int64_t>(words) * 32 - 32;
  }
  state.counters["Mbit/s"] = benchmark::Counter(static_cast<double>(bits) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// The inline hot path the decoders use, and the exported function.
void BM_ExtractMixedWidths(benchmark::State &state) {
  extractMixedWidths<zor::bits::extractUnsigned>(state);
}
BENCHMARK(BM_ExtractMixedWidths);

void BM_ExtractExported(benchmark::State &state) {
  extractMixedWidths<zorBitstreamExtractBitsUnsigned>(state);
}
BENCHMARK(BM_ExtractExported);

void BM_Crc16Bulk(benchmark::State &state) {
  const size_t words = 1 << 16;
  auto buf = randomWords(words);
  zorBitstreamSegment seg;
  zorBitstreamInitSegment(buf.data(), static_cast<zorUInt32>(words), &seg);
  zorBitstreamPosition end{static_cast<zorUInt32>(words), 0};
  zorBitstreamSetEndToPosition(&seg, &end);
  // With the 5 bits skipped below, the range starts off a byte boundary and ends 8 bits before the
  // end: 5 + 2097139 = 2097152 - 8.
  const zorInt32 n = static_cast<zorInt32>(words * 32 - 13);
  for (auto _ : state) {
    zorBitstreamMoveToStart(&seg);
    zorBitstreamFastForwardBits(&seg, 5);
    zorUInt16 crc = 0xFFFF;
    zorDecoderCrc16UpdateBulk(&seg, &crc, n);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n / 8));
}
BENCHMARK(BM_Crc16Bulk);

void BM_EndiannessConversion16(benchmark::State &state) {
  const size_t words = 1 << 14;
  auto buf = randomWords(words);
  for (auto _ : state) {
    state.PauseTiming();
    // Written again with the clock stopped, because the previous pass may have changed these
    // bytes; the other words carry over.
    const zorUInt8 sync[4] = {0xFE, 0x7F, 0x01, 0x80};
    std::memcpy(buf.data(), sync, 4);
    zorBitstreamSegment seg;
    zorBitstreamInitSegment(buf.data(), static_cast<zorUInt32>(words), &seg);
    zorBitstreamPosition end{static_cast<zorUInt32>(words), 0};
    zorBitstreamSetEndToPosition(&seg, &end);
    state.ResumeTiming();
    EndiannessConversion(&seg);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(words * 4));
}
BENCHMARK(BM_EndiannessConversion16);

}  // namespace
