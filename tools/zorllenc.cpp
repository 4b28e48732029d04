// zorllenc: a PCM WAV file (16 or 24 bits, 1 to 16 channels, a lossless
// rate) in, a lossless stream out (back-to-back frames of the test encoder),
// so that benchmarks and checks can make streams of any recording.
//   zorllenc in.wav out.xll [log2 samples per segment] [log2 segments per frame]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/xll_encoder.h"

namespace {

// Folds the bytes in from the highest address down, so 34 12 gives 0x1234. The index is unchecked:
// callers keep at + bytes within b, and bytes at most 4.
uint32_t le(const std::vector<uint8_t> &b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// Linear search over the sixteen index values; the lowest match wins, and -1 tells main that the
// rate has no index.
int rateIndex(uint32_t rate) {
  for (int i = 0; i < 16; ++i)
    if (zortest::xllSampleRate(static_cast<uint8_t>(i)) == rate) return i;
  return -1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zorllenc in.wav out.xll [log2 segment] [log2 segments]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    std::fprintf(stderr, "zorllenc: not a WAV file\n");
    return 1;
  }
  uint32_t channels = 0, rate = 0, bits = 0;
  size_t data = 0, dataBytes = 0;
  // Starts past the 12-byte RIFF header and goes on while a whole 8-byte chunk header fits. Only
  // offsets and fields are recorded here, so the order of the fmt and data chunks does not matter.
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = le(b, at + 4, 4);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16 && at + 24 <= b.size()) {
      channels = le(b, at + 10, 2);
      rate = le(b, at + 12, 4);
      bits = le(b, at + 22, 2);
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      data = at + 8;
      // A chunk size larger than what is left of the file is cut to the bytes present.
      dataBytes = std::min<size_t>(size, b.size() - data);
    }
    // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  const int index = rateIndex(rate);
  // A found data chunk starts at offset 20 or later, so data == 0 means there was none.
  if (!data || channels < 1 || channels > 16 || (bits != 16 && bits != 24) || index < 0) {
    std::fprintf(stderr, "zorllenc: needs 16- or 24-bit PCM, 1 to 16 channels, a lossless rate\n");
    return 1;
  }
  // Rounds down, dropping a trailing partial sample frame.
  const size_t bytesPer = bits / 8, frames = dataBytes / (bytesPer * channels);
  zortest::XllEncodeInput input;
  input.pcm.assign(channels, std::vector<int32_t>(frames));
  for (size_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      const uint32_t raw = le(b, data + (i * channels + c) * bytesPer, static_cast<int>(bytesPer));
      const int shift = 32 - static_cast<int>(bits);
      // Moves the sample's sign bit to bit 31 and shifts back to extend it: 24-bit 0xFFFFFF
      // becomes -1.
      input.pcm[c][i] = static_cast<int32_t>(raw << shift) >> shift;
    }
  zortest::XllEncodeLayout layout;
  // The defaults give 64-sample segments up to 48000 Hz and 128 above, 16 segments to a frame.
  layout.log2SamplesPerSegment = static_cast<uint8_t>(argc > 3 ? std::atoi(argv[3]) : (rate > 48000 ? 7 : 6));
  layout.log2SegmentsPerFrame = static_cast<uint8_t>(argc > 4 ? std::atoi(argv[4]) : 4);
  // Sets of at most two channels, stereo pairs decorrelated.
  for (uint32_t c = 0; c < channels; c += 2) {
    // Five channels give sets of 2, 2 and 1; the single one is not pairwise.
    zortest::XllEncodeSet s;
    s.numChannels = static_cast<uint8_t>(std::min<uint32_t>(2, channels - c));
    s.pcmResolution = s.storageWidth = static_cast<uint8_t>(bits);
    s.sampleRateIndex = static_cast<uint8_t>(index);
    s.pairwise = s.numChannels == 2;
    layout.sets.push_back(s);
  }
  std::ofstream out(argv[2], std::ios::binary);
  size_t written = 0;
  for (const auto &frame : zortest::xllEncode(layout, input)) {
    out.write(reinterpret_cast<const char *>(frame.data()), static_cast<std::streamsize>(frame.size()));
    written += frame.size();
  }
  // The divisor falls back to 1 when the data chunk is empty.
  std::fprintf(stderr, "zorllenc: %zu samples x %u channels, %zu bytes (%.1f %% of PCM)\n", frames, channels, written,
               100.0 * written / static_cast<double>(dataBytes ? dataBytes : 1));
  return out ? 0 : 1;
}
