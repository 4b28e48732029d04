// Seeds of file_reader_fuzz: core-frame streams from the frame builder
// behind the four control bytes, in both 16-bit byte orders.
#include <cstdio>
#include <string>
#include <vector>

#include "support/core_frame_builder.h"
#include "support/parser_harness.h"
#include "support/wav_fixture.h"

using namespace zortest;

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  int n = 0;
  for (Layout layout : {Layout::kBE16, Layout::kLE16, Layout::kBE14}) {
    for (uint32_t fsize : {255u, 1023u}) {
      CoreFrameHeader h;
      h.fsize = fsize;
      std::vector<uint8_t> bytes = {0x40, 0x81, 0x08, static_cast<uint8_t>(n * 37)};
      append(bytes, repeatFrames(buildCoreFrame(h, layout), 6));
      ok &= writeWholeFile(dir + "/core" + std::to_string(n++), bytes);
    }
  }
  return ok ? 0 : 1;
}
