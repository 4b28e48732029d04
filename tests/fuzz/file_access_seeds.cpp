// Seeds of file_access_fuzz: one file of each type (WAV, HD container, raw
// stream, short raw streams) behind the six control bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "support/hd_container_builder.h"
#include "support/wav_fixture.h"

using namespace zortest;

namespace {

// Builds small files in memory and stores each behind control bytes that the fuzz target turns
// into reads and seeks. The caller picks only the first byte, and so the first operation: 0x31 is
// odd and reads 638 words, 0x02 reads 75 bytes. The fixed 0x10 has a zero low nibble and seeks to
// 16 * 97 = 1552.
bool write(const std::string &dir, const std::string &name, const Bytes &file, uint8_t c0) {
  Bytes bytes = {c0, 0x22, 0x13, 0x44, 0x10, 0x7};
  bytes.insert(bytes.end(), file.begin(), file.end());
  return writeWholeFile(dir + "/" + name, bytes);
}

Bytes ramp(size_t n) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 11 + 5);
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  WavFixture w;
  w.data = ramp(5000);
  // An odd chunk length, so a pad byte precedes the next chunk.
  w.between = {{"LIST", ramp(3)}};
  bool ok = write(dir, "wav", buildWav(w), 0x31);
  WavFixture w24;
  w24.bits = 24;
  w24.channels = 6;
  // 1800 bytes are 100 frames of 6 * 3 bytes.
  w24.data = ramp(36 * 50);
  // The compound form still calls write after an earlier failure.
  ok &= write(dir, "wav24", buildWav(w24), 0x02);
  ok &= write(dir, "hd", buildHdContainer({hdHeaderChunk({}), hdPresentationChunk({}),
                                           hdStreamChunk(ramp(3000))}), 0x03);
  ok &= write(dir, "raw", ramp(40000), 0x05);
  ok &= write(dir, "raw9", ramp(9), 0x04);
  return ok ? 0 : 1;
}
