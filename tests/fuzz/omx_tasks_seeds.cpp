// Writes the seed corpus of omx_tasks_fuzz into argv[1]: trans-encoder and
// builder streams behind the four control bytes the target reads first.
#include <cstdio>
#include <string>
#include <vector>

#include "support/core_frame_builder.h"
#include "support/mixing_streams.h"

using namespace zortest;

namespace {

// Joins four control bytes and the frames of one stream into a named corpus file, reporting
// failure if it can't be opened, fully written or closed. main builds the streams once, pairs them
// with different control bytes and returns 1 if any write failed.
bool write(const std::string &dir, const std::string &name, std::vector<uint8_t> control,
           const std::vector<std::vector<uint8_t>> &frames) {
  std::vector<uint8_t> bytes = control;
  for (const auto &f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
  FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto stereo = toneCoreFrames(2, 0, 440.0, 8000.0, 3);
  const auto five1 = toneCoreFrames(5, 1, 300.0, 6000.0, 2);
  CoreFrameHeader h;
  h.fsize = 255;
  const std::vector<uint8_t> core = buildCoreFrame(h, Layout::kBE16);
  bool ok = true;
  // With &= the call on the right always runs, so one failure doesn't stop the remaining seeds.
  ok &= write(dir, "stereo_plain", {0x00, 1, 0, 5}, stereo);
  ok &= write(dir, "stereo_raw_empty_eos", {0x21, 2, 0, 4}, stereo);
  ok &= write(dir, "five1_multpcm", {0x06, 3, 0, 5}, five1);
  // 0x0C sets bits 2 and 3, speaker output 0 and 24-bit width; the last byte, 2, picks 100-byte
  // output buffers.
  ok &= write(dir, "five1_24bit_small_out", {0x0C, 4, 0, 2}, five1);
  ok &= write(dir, "five1_tiny_chunks", {0x10, 5, 0, 3}, five1);
  ok &= write(dir, "builder_core", {0x00, 6, 0, 5}, {core, core, core});
  return ok ? 0 : 1;
}
