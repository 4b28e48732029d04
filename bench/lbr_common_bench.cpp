// LBR common layer: prefix-code decoding per value (tree walk against the
// fast decoders), the 64- and 128-point FFTs, and the output limiter per
// sample and channel.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lbr/lbr_fft.h"
#include "lbr/lbr_huffman.h"
#include "lbr/lbr_limiter.h"
#include "support/lbr_writer.h"

namespace {

using namespace zortest::lbr;

// Times prefix-code decoders, FFTs and the output limiter, each apart from the rest of the
// decoder. The tree walk and the fast decoder of a table read identical bytes, since codedValues()
// starts from a fixed seed, and run() times both with the same loop. The FFT benchmarks likewise
// share noise(), so the general transform at 128 points and the dedicated kernel get the same
// input.
constexpr int kValues = 4096;

// A chunk of kValues codewords of one tree, values spread like the model.
std::vector<uint8_t> codedValues(const uint8_t *tree, uint32_t top) {
  // The book is derived from the tree the decoders walk, so the codewords written always match the
  // table being timed.
  const CodeBook book = codeBookFromTree(tree);
  std::mt19937 rng(4);
  std::geometric_distribution<int> g(0.25);
  LsbWriter w;
  for (int i = 0; i < kValues; ++i) {
    // The draw has no upper bound, so it is wrapped into 0..top; with top 18, a draw of 20 becomes
    // 1. Values without a codeword move on to the next one that has one, going from top back to 0.
    // At least one value in the range must have a codeword, or the search would not end.
    uint32_t v = static_cast<uint32_t>(g(rng)) % (top + 1);
    while (!book.has(v)) v = (v + 1) % (top + 1);
    putValue(w, book, v);
  }
  std::vector<uint8_t> bytes = w.bytes();
  // Eight zero bytes follow the last codeword, and run() counts them in the stream size it passes
  // on.
  bytes.resize(bytes.size() + 8, 0);
  return bytes;
}

void perValue(benchmark::State &state) {
  state.counters["ns/value"] = benchmark::Counter(static_cast<double>(state.iterations()) * kValues,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Decode>
void run(benchmark::State &state, std::vector<uint8_t> &bytes, Decode decode) {
  for (auto _ : state) {
    LBR_BitStream s;
    // Reopening the stream puts each iteration back at the first codeword; without it the second
    // pass would start behind the coded values.
    lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(bytes.size()), static_cast<zorUInt32>(bytes.size()));
    zorUInt32 acc = 0;
    // Summing the results keeps the decode calls from being optimised away. The sum is unsigned,
    // so wrapping is harmless.
    for (int i = 0; i < kValues; ++i) acc += decode(&s);
    benchmark::DoNotOptimize(acc);
  }
  perValue(state);
}

void BM_LbrGrid2TreeWalk(benchmark::State &state) {
  auto bytes = codedValues(lbr_ResidualGrid2AmplitudeHuffmanTable, 18);
  run(state, bytes, [](LBR_BitStream *s) { return lbrdec_GetHuffmanCodeByTree(lbr_ResidualGrid2AmplitudeHuffmanTable, s); });
}
void BM_LbrGrid2Fast(benchmark::State &state) {
  auto bytes = codedValues(lbr_ResidualGrid2AmplitudeHuffmanTable, 18);
  run(state, bytes, lbrdec_GetHuffmanCodeByTree_RGr2A);
}
void BM_LbrGrid3TreeWalk(benchmark::State &state) {
  auto bytes = codedValues(lbr_ResidualGrid3AmplitudeHuffmanTable, 11);
  run(state, bytes, [](LBR_BitStream *s) { return lbrdec_GetHuffmanCodeByTree(lbr_ResidualGrid3AmplitudeHuffmanTable, s); });
}
void BM_LbrGrid3Fast(benchmark::State &state) {
  auto bytes = codedValues(lbr_ResidualGrid3AmplitudeHuffmanTable, 11);
  run(state, bytes, lbrdec_GetHuffmanCodeByTree_RGr3A);
}
void BM_LbrRQ30TreeWalk(benchmark::State &state) {
  auto bytes = codedValues(lbr_ResidualQuantization30HuffmanTable, 7);
  run(state, bytes, [](LBR_BitStream *s) { return lbrdec_GetHuffmanCodeByTree(lbr_ResidualQuantization30HuffmanTable, s); });
}
void BM_LbrRQ30Fast(benchmark::State &state) {
  auto bytes = codedValues(lbr_ResidualQuantization30HuffmanTable, 7);
  run(state, bytes, lbrdec_GetHuffmanCodeRQ30);
}

std::vector<zorInt32> noise(size_t n) {
  std::mt19937 rng(2);
  std::vector<zorInt32> x(n);
  // Gives values from -524288 to 524287, the same sequence on every call.
  for (auto &v : x) v = static_cast<zorInt32>(rng() % (1 << 20)) - (1 << 19);
  return x;
}

void BM_LbrComplexFFT(benchmark::State &state) {
  const zorInt32 log2n = static_cast<zorInt32>(state.range(0));
  LBR_FFTState fft;
  // Set-up takes one more than the transform's own log2n: 7 for the 64-point case, whose buffer
  // holds 128 words, two per point.
  lbr_InitializeFFT(&fft, log2n + 1);
  const std::vector<zorInt32> src = noise(size_t{2} << log2n);
  std::vector<zorInt32> x = src;
  for (auto _ : state) {
    // The transform works in place, so the input is restored each time; otherwise it would run on
    // its own output. This copy is part of the measured time, here and in the kernel benchmark.
    x = src;
    lbr_ComplexFFT(&fft, x.data(), log2n);
    benchmark::DoNotOptimize(x.data());
  }
}
void BM_LbrComplexFft128Kernel(benchmark::State &state) {
  const std::vector<zorInt32> src = noise(256);
  std::vector<zorInt32> x = src;
  for (auto _ : state) {
    x = src;
    ComplexFft128_I32(x.data());
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_LbrLimiter(benchmark::State &state) {
  const int channels = static_cast<int>(state.range(0));
  const bool hot = state.range(1) != 0;
  const int n = 256;
  std::mt19937 rng(6);
  std::vector<std::vector<zorInt32>> d(static_cast<size_t>(channels), std::vector<zorInt32>(n));
  std::vector<zorInt32 *> slots;
  for (auto &c : d) {
    // Hot input reaches 10000000 in magnitude, beyond the 24-bit limit of 8388608, while the other
    // setting stays within 4000000.
    for (auto &v : c) v = static_cast<zorInt32>(rng() % (hot ? 20000000 : 8000000)) - (hot ? 10000000 : 4000000);
    // The pointers stay valid because the channel vectors are sized beforehand and not resized
    // later.
    slots.push_back(c.data());
  }
  // Two bytes per output sample: six channels of 256 samples take 3072 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(n * channels * 2));
  LBR_Limiter l;
  // Initialised once, so the limiter's state carries over from one block to the next.
  lbrdec_InitializeLimiter(&l, 2048, 64000, 2);
  for (auto _ : state) {
    lbrdec_LimitRange16Bit(slots.data(), out.data(), &l, n, channels);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns/sample/ch"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * channels,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_LbrGrid2TreeWalk);
BENCHMARK(BM_LbrGrid2Fast);
BENCHMARK(BM_LbrGrid3TreeWalk);
BENCHMARK(BM_LbrGrid3Fast);
BENCHMARK(BM_LbrRQ30TreeWalk);
BENCHMARK(BM_LbrRQ30Fast);
// The arguments are log2 of the size, giving 64 and 128 points.
BENCHMARK(BM_LbrComplexFFT)->Arg(6)->Arg(7);
BENCHMARK(BM_LbrComplexFft128Kernel);
// Channel count first, then whether the input is hot.
BENCHMARK(BM_LbrLimiter)->Args({2, 0})->Args({6, 0})->Args({6, 1});
