// Seeds: two configuration bytes, then an LBR component (asset header and a
// frame from the frame builder) for a few layouts and contents.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/lbr_asset_header.h"
#include "support/lbr_encoder.h"
#include "support/lbr_frame_builder.h"
#include "support/lbr_pipeline.h"

// Writes twelve inputs for the LBR adapter target, each made of two configuration bytes, an asset
// header and one frame. The four encoder seeds are saved first, as seed0 to seed3, and the eight
// builder seeds collected earlier follow as seed4 to seed11. In both groups the header and the
// frame describe the same layout, so the parser can get past the header into the frame's contents.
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
  // Fills the asset header and the frame layout from the same arguments so that they agree. The
  // bit rate is 64000 per channel, 384000 for six, and header flags 0x02 and 0x20 become the
  // layout's LFE and extra-pair flags, so 0x22 sets both.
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
  // Bit 0x40 makes the target request 48000 from this 24000 stream, and bit 0x04 selects mode 0.
  add(0x44, 0x00, 0x1, 0, 11, 24000, 1, silent);
  add(0x10, 0x00, 0x2, 0, 0, 8000, 2, silent);   // split over frames
  add(0x24, 0x00, 0x2, 0, 12, 48000, 2, silent);  // mode 0, secondary
  int k = 0;
  // Both groups share the counter k, so the order of the save calls decides the seed numbers.
  auto save = [&](const std::vector<uint8_t> &bytes) {
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // The test encoder's frames behind their asset header: tones at 48 kHz
  // (and 24 kHz up-sampled to 48 kHz), recorded speech (or tones as PCM
  // without the recordings) through the residual path at 8 kHz mono and
  // 48 kHz 5.1 with the LFE; mode 2 and mode 0.
  struct EncoderSeed {
    uint8_t cfg, cfg2;
    uint32_t rate;
    double factor;
    int channels;
    bool lfe, pcm;
  };
  // The configuration bytes must suit the layout: in the last entry 0x06 picks speaker mask 0x3F
  // with mode 0, and the second 0x06 announces six channels.
  for (const EncoderSeed &e : {EncoderSeed{0x00, 0x00, 48000, 1, 2, false, false},
                               EncoderSeed{0x04, 0x00, 48000, 2, 2, false, false},
                               EncoderSeed{0x01, 0x00, 8000, 1, 1, false, true},
                               EncoderSeed{0x06, 0x06, 48000, 1, 6, true, true}}) {
    lbr::EncoderLayout l;
    l.sampleRate = e.rate;
    l.factor = e.factor;
    l.channels = e.channels;
    l.lfe = e.lfe;
    const lbr::LbrEncoder enc(l);
    std::vector<uint8_t> frame;
    if (e.pcm) {
      const size_t n = static_cast<size_t>(l.codedFrameSamples());
      std::vector<std::vector<double>> x = speechAtCodedRate(l, n, 0.5);
      // An empty result means there are no recordings; each channel then gets a sine of its own,
      // with channel o advancing 0.01 * (o + 1) radians per sample.
      if (x.empty()) {
        x.assign(static_cast<size_t>(e.channels), std::vector<double>(n));
        for (size_t i = 0; i < n; ++i)
          for (int o = 0; o < e.channels; ++o) x[static_cast<size_t>(o)][i] = 1e6 * std::sin(0.01 * (o + 1) * static_cast<double>(i));
      }
      // Only the first frame is kept, because the target repeats one body over all its frames.
      frame = enc.encodePcm(x)[0];
    } else {
      std::vector<lbr::Tone> tones;
      for (int o = 0; o < e.channels; ++o) tones.push_back({o, 1000.0 * (o + 1), 1e6, 0});
      frame = enc.encodeTones(tones, 1)[0];
    }
    std::vector<uint8_t> bytes = {e.cfg, e.cfg2};
    const auto header = lbrAssetHeaderBytes(lbrHeaderFor(l, {}));
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    save(bytes);
  }
  for (const Seed &s : seeds) {
    std::vector<uint8_t> bytes = {s.cfg, s.cfg2};
    const auto header = lbrAssetHeaderBytes(s.header);
    const auto frame = lbr::buildLbrFrame(s.layout, s.content);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    save(bytes);
  }
  return 0;
}
