// Seeds of wav_file_fuzz: WAV files from the fixture writer (widths 8 to
// 32, extra chunks, odd chunks, cut files) behind the four control bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "support/wav_fixture.h"

using namespace zortest;

namespace {

// Puts four control bytes before the file. With them wav_file_fuzz first asks for 16 * 257 = 4112
// bytes, and its writer pass uses 16 bits, 1 + 2 % 8 = 3 channels and pieces of 38 and 201 bytes
// in turn.
bool write(const std::string &dir, const std::string &name, std::vector<uint8_t> file) {
  std::vector<uint8_t> bytes = {16, 2, 37, 200};
  bytes.insert(bytes.end(), file.begin(), file.end());
  return writeWholeFile(dir + "/" + name, bytes);
}

std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 29 + 3);
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  for (uint16_t bits : {8, 16, 20, 24, 32}) {
    WavFixture f;
    f.bits = bits;
    f.data = ramp(600);
    // The &= lets the remaining seeds be written after a failure, which then shows in the exit
    // code.
    ok &= write(dir, "bits" + std::to_string(bits), buildWav(f));
  }
  WavFixture list;
  list.between = {{"LIST", ramp(7)}, {"junk", ramp(4)}};
  list.data = ramp(300);
  ok &= write(dir, "list_odd", buildWav(list));
  WavFixture ext;
  ext.fmtExtra = {22, 0};
  ok &= write(dir, "fmt18", buildWav(ext));
  WavFixture cut;
  cut.data = ramp(400);
  // The header claims 100000 bytes while 400 follow, so the stated length and the real end of the
  // file disagree.
  cut.dataLength = 100000;
  ok &= write(dir, "long_data", buildWav(cut));
  return ok ? 0 : 1;
}
