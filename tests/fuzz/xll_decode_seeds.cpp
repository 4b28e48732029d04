// Seeds: test-encoder frames of speech-like tones: stereo and 2 + 3 sets,
// decorrelation, fixed and adaptive prediction, scalable LSBs, CRC modes and
// a two-band set, an embedded downmix (also with stereo and 5.1 asked for),
// each behind control bytes that repair CRCs; a sound field with two remap
// sets from the frame writer and from the encoder.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/xll_encoder.h"
#include "support/xll_writer.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  auto tone = [](int channels, size_t n) {
    std::vector<std::vector<int32_t>> pcm(channels, std::vector<int32_t>(n));
    for (int c = 0; c < channels; ++c)
      for (size_t i = 0; i < n; ++i)
        pcm[c][i] = static_cast<int32_t>(2000000 * std::sin(0.013 * (c + 1) * i) + ((i * 7919 + c) % 61) - 30);
    return pcm;
  };
  std::vector<std::pair<XllEncodeLayout, XllEncodeInput>> inputs;
  {
    XllEncodeLayout l;
    l.sets.resize(1);
    inputs.push_back({l, {tone(2, 512), {}, {}}});
  }
  {
    XllEncodeLayout l;
    l.sets.resize(2);
    l.sets[1].numChannels = 3;
    l.sets[0].pairwise = true;
    l.sets[0].channelOrder = {1, 0};
    l.sets[1].prediction = XllPrediction::kFixed;
    l.bandCrcMode = 1;
    l.log2SamplesPerSegment = 5;
    l.log2SegmentsPerFrame = 4;
    inputs.push_back({l, {tone(5, 512), {}, {}}});
  }
  {
    XllEncodeLayout l;
    l.sets.resize(1);
    l.sets[0].lsbCount = {3, 2};
    l.sets[0].sampleRateIndex = 14;
    l.scalableLSBs = true;
    l.bandCrcMode = 3;
    const auto pcm = tone(2, 512);
    inputs.push_back({l, {pcm, pcm, {{1, 2, 3, 4, 5, 6, 7}, {-1, 0, 0, 0, 0, 0, 0}}}});
  }
  {
    // L R with C Ls Rs LFE1 embedded into them.
    XllEncodeLayout l;
    l.sets.resize(2);
    l.sets[0].channelMask = 0x6;
    l.sets[1].numChannels = 4;
    l.sets[1].channelMask = 0x39;
    for (int f = 0; f < 2; ++f) {
      std::vector<uint16_t> codes;
      for (int r = 0; r < 2; ++r) {
        codes.push_back(static_cast<uint16_t>(0x100 | (221 + 10 * f + r)));
        for (int c = 0; c < 4; ++c) codes.push_back(static_cast<uint16_t>(((c + f) % 2 ? 0x100 : 0) | (120 + 20 * c + f)));
      }
      l.sets[1].embeddedCodes.push_back(codes);
    }
    inputs.push_back({l, {tone(6, 1024), {}, {}}});
  }
  int k = 0;
  auto write = [&](uint8_t control, const std::vector<uint8_t> &frame) {
    std::vector<uint8_t> seed = {control};
    seed.insert(seed.end(), frame.begin(), frame.end());
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto frames = xllEncode(inputs[i].first, inputs[i].second);
    if (frames.empty()) continue;
    // The first frame of each layout; the embedded downmix also with
    // stereo and 5.1 requested.
    for (uint8_t control : {uint8_t{0x01}, uint8_t{0x03}, uint8_t{0x00}}) write(control, frames[0]);
    if (i + 1 == inputs.size())
      for (uint8_t control : {uint8_t{0x11}, uint8_t{0x21}}) write(control, frames[0]);
  }
  {
    XllChSetRecord s = xllSet(2, 0);
    s.remapPresent = true;
    s.remapCoeffCode = 1;
    XllRemapConfig four;
    four.channelsMask = 0x3;
    four.numSpeakers = 4;
    four.speakerMask = 0x1E;
    four.coeffs = {{16, 0}, {0, 16}, {200, 9}, {9, 200}};
    XllRemapConfig two;
    two.channelsMask = 0x3;
    two.numSpeakers = 2;
    two.speakerMask = 0x6;
    two.coeffs = {{16, 1}, {1, 16}};
    s.remapConfigs = {four, two};
    const std::vector<uint8_t> frame = buildXll(xllFrame({s}, false)).bytes;
    for (uint8_t control : {uint8_t{0x0D}, uint8_t{0x1D}, uint8_t{0x2D}}) write(control, frame);
    // The same sound field coded by the encoder, so that it decodes and renders.
    XllEncodeLayout l;
    l.one2One = false;
    l.sets.resize(1);
    l.sets[0].remapConfigs = {four, two};
    l.sets[0].remapCoeffCode = 1;
    const auto frames = xllEncode(l, {tone(2, 512), {}, {}});
    if (!frames.empty())
      for (uint8_t control : {uint8_t{0x0C}, uint8_t{0x1D}}) write(control, frames[0]);
  }
  return 0;
}
