// Writes the seed corpus of parser_fuzz into the directory argv[1]: small
// streams of every kind made by the stream builders, each behind the six
// control bytes the target reads first.
#include <cstdio>
#include <string>
#include <vector>

#include "support/core_frame_builder.h"
#include "support/parser_harness.h"
#include "support/substream_builder.h"

using namespace zortest;

namespace {

CoreFrameHeader smallCore() {
  CoreFrameHeader h;
  h.fsize = 255;  // 256 bytes keeps the seeds short
  return h;
}

std::vector<uint8_t> cores(int n, Layout layout, const CoreFrameHeader &h = smallCore()) {
  return repeatFrames(buildCoreFrame(h, layout), n);
}

// The id goes into the core header and also picks the extension header appended below, so only 0,
// 2 and 6 give a frame that carries what it announces.
std::vector<uint8_t> coreWithExtension(uint32_t id) {
  CoreFrameHeader h = smallCore();
  h.extAudio = 1;
  h.extAudioId = id;
  BitWriter w;
  writeCoreFrameHeader(w, h);
  // Aligning first lets the 32-bit zero writes end exactly at byte 128, where the extension header
  // then starts; from bit 100 they would stop at bit 1028 instead.
  w.align(32);
  while (w.bitCount() < 128 * 8) w.put(0, 32);
  if (id == 0) appendXChHeader(w, {0, 2}, h.frameBytes());
  if (id == 2) appendX96Header(w, {}, h.frameBytes());
  if (id == 6) {
    XxchHeader x;
    // In each set the first number matches the bits set in the mask: 2 for 0x3, 1 for 0x10.
    x.sets = {XxchChannelSet{2, 0x3, 12}, XxchChannelSet{1, 0x10, 12}};
    appendXxchHeader(w, x);
  }
  padCoreFrame(w, h.frameBytes());
  return repeatFrames(finishCoreFrame(w, Layout::kBE16), 4);
}

SubstreamRecord presentationsRecord() {
  SubstreamRecord desc;
  desc.frameDurationCode = 3;
  desc.presentations = {SubstreamPresentation{}, SubstreamPresentation{}};
  // Presentation 1 activates only asset 1 (mask 0x2) and names the same asset as its core, so
  // asset b below must keep index 1 and a core payload.
  desc.presentations[1].activeAssetMask = {0x2, 0, 0, 0};
  desc.presentations[1].bcCore = true;
  desc.presentations[1].bcCoreAssetIndex = 1;
  AssetRecord a = desc.assets[0];
  a.data.assign(24, 0x01);
  AssetRecord b = a;
  b.assetIndex = 1;
  b.totalChannels = 6;
  b.speakerActivityMask = 0x0F;
  b.data = substreamCorePayload(32);
  desc.assets = {a, b};
  return desc;
}

std::vector<uint8_t> substreams(int n, bool le) {
  std::vector<uint8_t> s;
  for (int i = 0; i < n; ++i) {
    append(s, makeSubstream(presentationsRecord(), le));
    SubstreamRecord second;
    second.substreamIndex = 1;
    // Mask 0x3 covers substreams 0 and 1, so this presentation spans the pair appended in each
    // round.
    second.presentations[0].activeSubstreamMask = 0x3;
    second.assets[0].data.assign(16, 0x02);
    append(s, makeSubstream(second, le));
  }
  return s;
}

std::vector<uint8_t> coreSubstreams(int n, size_t filler) {
  std::vector<uint8_t> s;
  for (int i = 0; i < n; ++i) {
    append(s, buildCoreFrame(smallCore()));
    append(s, makeSubstream(presentationsRecord()));
    s.resize(s.size() + filler, 0);
  }
  return s;
}

bool write(const std::string &dir, const std::string &name, uint8_t options, const std::vector<uint8_t> &stream) {
  // The target takes its selection values and chunking seed from the five fixed bytes: 0x04
  // selects with 0x04 & 3 = 0 and (0x04 >> 2) & 7 = 1, the asset masks are 3, 1, 0, 0, and the
  // chunking generator starts at 0x04030101.
  std::vector<uint8_t> bytes = {options, 0x04, 0x03, 0x01, 0x00, 0x00};
  append(bytes, stream);
  FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and a failed final
  // flush also counts as an error.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // With &= every write still runs after an earlier one has failed; the exit code reports the
  // failure at the end.
  ok &= write(dir, "core_be16", 0x00, cores(4, Layout::kBE16));
  ok &= write(dir, "core_le16_noresync", 0x02, cores(4, Layout::kLE16));
  ok &= write(dir, "core_be14", 0x00, cores(4, Layout::kBE14));
  ok &= write(dir, "core_le14_unaligned", 0x01, cores(4, Layout::kLE14));
  ok &= write(dir, "core_xch", 0x10, coreWithExtension(0));
  ok &= write(dir, "core_x96", 0x10, coreWithExtension(2));
  ok &= write(dir, "core_xxch", 0x10, coreWithExtension(6));
  ok &= write(dir, "substream_be", 0x10, substreams(4, false));
  ok &= write(dir, "substream_le_presentation1", 0x14, substreams(4, true));
  ok &= write(dir, "core_substream", 0x10, coreSubstreams(4, 0));
  // 0x30 asks for CRC repair and a reset at the first chunk boundary at or past half the stream;
  // the 32 zero bytes after each pair make the parser find sync again across a gap.
  ok &= write(dir, "core_substream_filler_reset", 0x30, coreSubstreams(5, 32));
  ok &= write(dir, "core_substream_assets", 0x18, coreSubstreams(4, 0));
  return ok ? 0 : 1;
}
