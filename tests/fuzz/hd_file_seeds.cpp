// Seeds of hd_file_fuzz and the HD part of file_access_fuzz: containers from
// the test writer (constant-rate and VBR forms, navigation tables, chunks
// after the stream data, tails, a cut file) behind the control bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "support/hd_container_builder.h"

using namespace zortest;

namespace {

// Builds a small HD corpus from one joined run of frames, wrapping it in different chunk lists and
// saving each container behind the same eight control bytes. The containers start from two
// headers, a constant-rate one and a VBR one, and later seeds change the chunk order, a declared
// length or the file's end. A failed write clears the shared result flag but does not stop the
// later ones, and the exit code reports it. The output directory must already exist.
bool write(const std::string &dir, const std::string &name, const Bytes &file) {
  Bytes bytes = {1, 17, 3, 200, 5, 9, 33, 7};
  bytes.insert(bytes.end(), file.begin(), file.end());
  std::FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<Bytes> frames;
  // Sizes run from 50 to 167 bytes in steps of 3, so frame offsets are not evenly spaced, and each
  // frame is filled with its own index.
  for (int i = 0; i < 40; ++i) frames.push_back(Bytes(50 + i * 3, static_cast<uint8_t>(i)));
  const Bytes stream = joinFrames(frames);

  HdHeaderRecord cbr;
  cbr.streamBits = kHdCorePresent | kHdExtPresent;
  HdCoreRecord core;
  core.framePayloadBytes = 100;
  HdExtRecord ext;
  ext.framePayloadBytes = 20;
  HdPresentationRecord p;
  p.metadataBits = kHdBcCore | kHdBcCoreInfo | kHdLsbTrim;
  p.writeCoreTail = p.writeTrimTail = true;
  p.numSamples = 40 * 512;
  bool ok = write(dir, "cbr", buildHdContainer({hdHeaderChunk(cbr), hdCoreChunk(core),
                                                hdExtChunk(ext), hdPresentationChunk(p),
                                                hdStreamChunk(stream), hdTimecodeChunk({}),
                                                hdBuildVersionChunk("seed")}));
  HdHeaderRecord vbr;
  vbr.streamBits = kHdVbr | kHdNaviForVbr | kHdExtPresent;
  vbr.numPresentations = 12;
  HdExtRecord vext;
  vext.vbrForm = true;
  vext.peakBitRateKbps = 4000;
  HdNaviRecord navi{3, 16, 4, naviOffsets(frames, 16)};
  const Bytes vbrFile = buildHdContainer({hdHeaderChunk(vbr), hdExtChunk(vext),
                                          hdPresentationChunk({}), hdStreamChunk(stream),
                                          hdNaviChunk(navi), HdChunk{"FILEINFO", Bytes(9, 1), {}}});
  ok &= write(dir, "vbr_navi", vbrFile);
  // Cuts the finished VBR file to its first 200 bytes; the iterator arithmetic needs vbrFile to be
  // at least that long.
  ok &= write(dir, "vbr_cut", Bytes(vbrFile.begin(), vbrFile.begin() + 200));
  // These offsets are written by hand instead of computed from the frames, and this chunk goes
  // ahead of the stream data.
  HdNaviRecord wide{2, 8, 9, {0, 300}};
  ok &= write(dir, "navi_wide", buildHdContainer({hdHeaderChunk(vbr), hdPresentationChunk({}),
                                                  hdNaviChunk(wide), hdStreamChunk(stream)}));
  HdChunk longStream = hdStreamChunk(stream);
  // Declares 1048576 bytes while the chunk keeps its real, much shorter data; it is placed last so
  // that the file ends inside it.
  longStream.declaredLength = 1u << 20;
  ok &= write(dir, "stream_longer_than_file",
              buildHdContainer({hdHeaderChunk(cbr), hdPresentationChunk({}), longStream}));
  return ok ? 0 : 1;
}
