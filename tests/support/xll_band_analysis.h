// Test support: the two-band analysis of the lossless writer. A signal above
// 96 kHz is split into two bands at half its rate by running the decoder's
// two-band synthesis backwards over the whole signal: each lifting stage
// undone, each delay stage undone by a sample of look-ahead (the signal is
// continued with zeros past its end). Every frame gets the taps the
// synthesis holds at its start, for the frame's band-1 history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zortest {

struct XllBandSplit {
  // Per channel, half the input's samples each.
  std::vector<std::vector<int32_t>> band0, band1;
  // [frame][channel][tap]: the 7 taps at each frame's first band sample.
  std::vector<std::vector<std::vector<int32_t>>> history;
};

// pcm per channel (an even number of samples); frameSamples band samples per
// frame.
XllBandSplit xllAnalyseTwoBands(const std::vector<std::vector<int32_t>> &pcm, size_t frameSamples);

// The synthesis as a plain reference over whole signals: band0, band1 and
// 7 taps in, 2 x samples out; the taps are carried on.
std::vector<int32_t> xllSynthesiseTwoBands(std::vector<int32_t> band0, std::vector<int32_t> band1, int32_t taps[7]);

}  // namespace zortest
