// Seeds of file_reader_fuzz: core-frame streams from the frame builder
// behind the four control bytes, in both 16-bit byte orders.
#include <cstdio>
#include <string>
#include <vector>

#include "support/core_frame_builder.h"
#include "support/hd_container_builder.h"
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
  // Files for the access-layer mode (bit 7 of control byte 3): an HD
  // container with a timecode, a WAV carrier, a raw stream.
  CoreFrameHeader h;
  h.fsize = 511;
  const std::vector<uint8_t> frames = repeatFrames(buildCoreFrame(h), 8);
  HdHeaderRecord hdr;
  hdr.streamBits = kHdCorePresent;
  hdr.tcFrameRate = 3;
  HdCoreRecord core;
  core.framePayloadBytes = 512;
  HdPresentationRecord p;
  p.numFrames = 8;
  p.numSamples = 8 * 512;
  p.codecDelay = 480;
  HdTimecodeRecord tc;
  tc.frameRate = 3;
  tc.startSamples = 48000 * 3600;
  std::vector<uint8_t> hd = {0xC0, 0x05, 0x21, 0x83};
  append(hd, buildHdContainer({hdHeaderChunk(hdr), hdCoreChunk(core), hdPresentationChunk(p),
                               hdTimecodeChunk(tc), hdStreamChunk(frames)}));
  ok &= writeWholeFile(dir + "/hd_timecode", hd);
  WavFixture w;
  w.data = frames;
  for (size_t i = 0; i + 1 < w.data.size(); i += 2) std::swap(w.data[i], w.data[i + 1]);
  std::vector<uint8_t> wav = {0x40, 0x81, 0x08, 0x85};
  append(wav, buildWav(w));
  ok &= writeWholeFile(dir + "/wav_carrier", wav);
  std::vector<uint8_t> raw = {0x00, 0x81, 0x08, 0x81};
  append(raw, frames);
  ok &= writeWholeFile(dir + "/raw_file", raw);
  return ok ? 0 : 1;
}
