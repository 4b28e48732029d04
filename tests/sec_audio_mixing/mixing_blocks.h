// PCM blocks for the mixing-stage tests: a descriptor over owned buffers,
// filled with seeded random 24-bit samples, and the reference gains of a
// real-number model.
#pragma once

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/zor_dmix_tables.h"
#include "common/zor_pcm_descriptor.h"

namespace mixtest {

struct Block {
  zorPCMDescriptor d;
  std::vector<std::vector<zorInt32>> buffers;
  Block(zorUInt32 mask, zorUInt32 samples, zorUInt32 rate, unsigned seed, zorInt32 amplitude = 2000000,
        zorUInt32 capacity = 0)
      : buffers(ZOR_PCM_NUM_SLOTS) {
    std::memset(&d, 0, sizeof d);
    d.speakerMask = mask;
    d.numSamples = samples;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<zorInt32> dist(-amplitude, amplitude);
    /* As the decoders set them: every slot carries the stream's rate. */
    for (zorUInt32 &r : d.sampleRate) r = rate;
    for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
      if (!(mask >> slot & 1u)) continue;
      buffers[slot].resize(capacity > samples ? capacity : samples);
      for (zorUInt32 k = 0; k < samples; ++k) buffers[slot][k] = dist(rng);
      d.sampleBuffer[slot] = buffers[slot].data();
      d.bitWidth[slot] = 24;
    }
  }
  Block(const Block &o) : d(o.d), buffers(o.buffers) {
    for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot)
      if (d.sampleBuffer[slot]) d.sampleBuffer[slot] = buffers[slot].data();
  }
  Block &operator=(const Block &) = delete;
  std::vector<zorInt32> &at(zorUInt32 speaker) { return buffers[std::countr_zero(speaker)]; }
  const std::vector<zorInt32> &at(zorUInt32 speaker) const {
    return buffers[std::countr_zero(speaker)];
  }
};

/* Q15 gain of a 6-bit metadata code. */
inline double codeGain(int code) { return code <= 1 ? 0.0 : dmixCoeffTable[4 * (code - 1)]; }

/* Gain at sample `position` of a frame of `length` samples on the straight
 * line from `previous` to `current`. */
inline double line(double current, double previous, zorUInt32 position, zorUInt32 length) {
  return previous + (current - previous) * position / length;
}

constexpr zorUInt32 C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20, Cs = 0x40,
                    Lsr = 0x80, Rsr = 0x100, Lss = 0x200, Rss = 0x400;

}  // namespace mixtest
