// Seeds: two configuration bytes, then an LBR component (asset header and a
// frame from the frame builder) for a few layouts and contents.
#include <fstream>
#include <string>
#include <vector>

#include "support/lbr_asset_header.h"
#include "support/lbr_frame_builder.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  struct Seed {
    uint8_t cfg, cfg2;
    LbrAssetHeader header;
    lbr::LbrLayout layout;
    lbr::LbrFrameContent content;
  };
  std::vector<Seed> seeds;
  auto add = [&](uint8_t cfg, uint8_t cfg2, uint16_t mask, uint8_t flags, uint8_t rateCode, uint32_t rate,
                 uint16_t channels, lbr::LbrFrameContent content) {
    Seed s{cfg, cfg2, {}, {}, content};
    s.header.activityMask = mask;
    s.header.flags = flags;
    s.header.rateCode = rateCode;
    s.header.bitRate = 64000 * channels;
    s.layout.channels = channels;
    s.layout.sampleRate = rate;
    s.layout.bitRate = s.header.bitRate;
    s.layout.flags = (flags & 2 ? LBRDEC_FLAG_LFE : 0) | (flags & 0x20 ? LBRDEC_FLAG_EXTRA_PAIR : 0);
    seeds.push_back(s);
  };
  lbr::LbrFrameContent silent;
  silent.padTo = 128;
  lbr::LbrFrameContent downmix = silent;
  downmix.ancillary = std::vector<uint8_t>{0x03, 0x3F, 0xE0, 0x03, 0xC0, 0x84};
  lbr::LbrFrameContent tone = silent;
  tone.tonal = {lbr::tonalTone(40, 20, 0, 2)};
  add(0x00, 0x00, 0x2, 0, 12, 48000, 2, silent);
  add(0x01, 0x00, 0x2, 0, 12, 48000, 2, downmix);
  add(0x02, 0x06, 0xF, 0x02, 12, 48000, 6, silent);
  add(0x01, 0x06, 0xF, 0x22, 12, 48000, 6, silent);
  add(0x00, 0x00, 0x2, 0, 12, 48000, 2, tone);
  add(0x44, 0x00, 0x1, 0, 11, 24000, 1, silent);
  add(0x10, 0x00, 0x2, 0, 0, 8000, 2, silent);   // split over frames
  add(0x24, 0x00, 0x2, 0, 12, 48000, 2, silent);  // mode 0, secondary
  int k = 0;
  for (const Seed &s : seeds) {
    std::vector<uint8_t> bytes = {s.cfg, s.cfg2};
    const auto header = lbrAssetHeaderBytes(s.header);
    const auto frame = lbr::buildLbrFrame(s.layout, s.content);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
