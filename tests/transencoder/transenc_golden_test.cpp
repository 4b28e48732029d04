// Pins the trans-encoder's output bytes: a hash of every frame of a few
// programmes (speech, tones with noise, extreme and out-of-contract input, at
// 32 and 64 analysis bands), recorded once from the encoder before its
// kernels were vectorised. Any change of arithmetic anywhere in the encoder
// changes a hash; a deliberate change of the coding must record them again
// (the test prints the new values).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/transenc_streams.h"
#include "transenc_test_util.h"
#include "cmfb/zor_flib_cmfb_simd.h"

namespace {

using transenc_test::Encoder;

// 64-bit FNV-1a.
uint64_t fnv(const std::vector<uint8_t> &b, uint64_t h = 14695981039346656037ULL) {
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ULL;
  return h;
}

// A small generator of its own, so the programmes do not hang on a library's
// distributions.
struct Lcg {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 32);
  }
  // Uniform in [-amp, amp].
  int32_t uniform(int32_t amp) {
    return static_cast<int32_t>(static_cast<int64_t>(next() % (2u * static_cast<uint32_t>(amp) + 1u)) - amp);
  }
};

using Pcm = std::vector<std::vector<int32_t>>;

// Tones per channel (a bass tone on the LFE), a shared high tone and noise,
// rising in level over the programme.
Pcm tonesAndNoise(int channels, size_t n, double rate) {
  Lcg g{99};
  Pcm in(static_cast<size_t>(channels), std::vector<int32_t>(n));
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double f = c == channels - 1 ? 70.0 : 180.0 * (c + 1) + 13.0;
      const double gain = 0.2 + 0.8 * static_cast<double>(i) / static_cast<double>(n);
      const double v = gain * (3e6 * std::sin(2 * M_PI * f * t) + 4e5 * std::sin(2 * M_PI * 7300 * t)) +
                       g.uniform(150000);
      in[static_cast<size_t>(c)][i] = static_cast<int32_t>(std::lround(v));
    }
  return in;
}

// Full-scale squares of several periods, 24-bit noise at full scale, and
// 32-bit values far outside the contract, a third of the programme each.
Pcm extremes(int channels, size_t n) {
  Lcg g{7};
  Pcm in(static_cast<size_t>(channels), std::vector<int32_t>(n));
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < n; ++i) {
      int32_t v;
      if (i < n / 3)
        v = (i / static_cast<size_t>(3 + 5 * c)) % 2 ? 8388607 : -8388608;
      else if (i < 2 * n / 3)
        v = g.uniform(8388607);
      else
        v = i % 5 == 0 ? INT32_MIN : (i % 5 == 1 ? INT32_MAX : static_cast<int32_t>(g.next()));
      in[static_cast<size_t>(c)][i] = v;
    }
  return in;
}

// Hashes of every frame of one programme, chained.
uint64_t encodeHash(int channels, int lfe, int rate, const Pcm &in, int frames) {
  Encoder enc;
  if (!enc.init(channels, lfe, rate)) return 0;
  const size_t len = rate > 48000 ? 1024 : 512;
  uint64_t h = 14695981039346656037ULL;
  for (int f = 0; f < frames; ++f) {
    const int bits = enc.encode(in, len * static_cast<size_t>(f));
    if (bits <= 0) return 0;
    h = fnv(enc.streamBytes(), h ^ static_cast<uint64_t>(bits));
  }
  return h;
}

struct Case {
  const char *name;
  int channels, lfe, rate, frames;
  enum { kSpeech, kTones, kExtremes } programme;
  uint64_t hash;
};

const Case kCases[] = {
    {"speech 5.1 48k", 5, 1, 48000, 64, Case::kSpeech, 0x90ff1f487d1d058aULL},
    {"speech 2.0 44.1k", 2, 0, 44100, 12, Case::kSpeech, 0xb9e592c65f73c990ULL},
    {"speech 3.1 96k", 3, 1, 96000, 12, Case::kSpeech, 0x9c912be0b9d41a7dULL},
    {"tones 5.1 48k", 5, 1, 48000, 16, Case::kTones, 0xf7f197bc48216e29ULL},
    {"tones 1.0 48k", 1, 0, 48000, 8, Case::kTones, 0xeb817ef0acb66a6fULL},
    {"tones 4.0 88.2k", 4, 0, 88200, 8, Case::kTones, 0xbe86b73f69641f23ULL},
    {"extremes 5.1 48k", 5, 1, 48000, 12, Case::kExtremes, 0xdb6eb1ccdad6b0bfULL},
    {"extremes 5.1 96k", 5, 1, 96000, 9, Case::kExtremes, 0x889baeae43353ab4ULL},
};

uint64_t run(const Case &c) {
  const size_t n = (c.rate > 48000 ? 1024u : 512u) * static_cast<size_t>(c.frames);
  const int total = c.channels + c.lfe;
  Pcm in;
  if (c.programme == Case::kSpeech)
    in = zortest::speechChannels(total, n);
  else if (c.programme == Case::kTones)
    in = tonesAndNoise(total, n, c.rate);
  else
    in = extremes(total, n);
  if (in.empty()) return 0;
  return encodeHash(c.channels, c.lfe, c.rate, in, c.frames);
}

class TransEncGolden : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { zor::cmfb::allowVectorKernels(true); }
};

// Both with the vector kernels and with the plain forms alone.
TEST_P(TransEncGolden, FramesKeepTheirRecordedBytes) {
  zor::cmfb::allowVectorKernels(GetParam());
  for (const Case &c : kCases) {
    const uint64_t h = run(c);
    if (h == 0 && c.programme == Case::kSpeech) {
      std::printf("skipped %s: speech recordings not installed\n", c.name);
      continue;
    }
    EXPECT_EQ(h, c.hash) << c.name << ": now 0x" << std::hex << h;
  }
}

INSTANTIATE_TEST_SUITE_P(VectorAndPlain, TransEncGolden, ::testing::Bool());

}  // namespace
