// Seeds: builder frames (tonal waves, LFE, embedded levels in both forms,
// ancillary bytes, residual-looking and unknown chunks) for several layouts
// of the target's table, behind its layout and option bytes.
#include <cmath>
#include <fstream>
#include <string>

#include "support/lbr_encoder.h"
#include "support/lbr_frame_builder.h"
#include "support/lbr_pipeline.h"

using namespace zortest::lbr;

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int k = 0;
  auto save = [&](uint8_t layout, uint8_t opts, const std::vector<std::vector<uint8_t>> &frames) {
    std::vector<uint8_t> bytes = {layout, opts};
    for (const auto &f : frames) {
      bytes.push_back(static_cast<uint8_t>(f.size()));
      bytes.push_back(static_cast<uint8_t>(f.size() >> 8));
      bytes.insert(bytes.end(), f.begin(), f.end());
    }
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // Layout 12: 5.1 at 48 kHz.
  LbrLayout five;
  five.channels = 6;
  five.flags = LBRDEC_FLAG_LFE;
  std::vector<std::vector<uint8_t>> frames;
  LfeAdpcmEncoder enc(false);
  for (int f = 0; f < 3; ++f) {
    LbrFrameContent c;
    if (f == 0) c.ancillary = std::vector<uint8_t>{1, 2, 3, 4};
    c.tonal.push_back(tonalTone(20 + f, 40, f % 5, 5));
    std::vector<int32_t> t(64);
    for (int i = 0; i < 64; ++i) t[i] = static_cast<int32_t>(5e7 * std::sin(i / 3.0));
    c.lfe = enc.encodeFrame(t);
    EmbedLevelsRecord lv;
    lv.perChannel = true;
    lv.indices = {1, 3, 5, 7, 9, 11};
    c.levels = lv;
    c.residual.push_back(ChunkRecord{static_cast<uint8_t>(0x30 + f), std::vector<uint8_t>(40, static_cast<uint8_t>(0x5A + f))});
    if (f == 2) c.extra.push_back(ChunkRecord{2, {9, 9}});
    frames.push_back(buildLbrFrame(five, c));
  }
  save(12, 0, frames);
  save(12, 16 | 8, frames);
  save(13, 2 | 4, frames);
  // Layout 14: the extended downmix, levels in their slots.
  LbrLayout ext = five;
  ext.flags |= LBRDEC_FLAG_EXT_DOWNMIX;
  {
    LbrFrameContent c;
    EmbedLevelsRecord lv;
    lv.channelB = 7;
    lv.perChannel = true;
    lv.indices = {7, 1, 3, 1, 1, 2};
    c.levels = lv;
    c.tonal.push_back(tonalTone(20, 44, 0, 6));
    save(14, 32, {buildLbrFrame(ext, c), buildLbrFrame(ext, c)});
  }
  // Layout 6: stereo with the spatial pair and its stream map.
  LbrLayout spatial;
  spatial.flags = LBRDEC_FLAG_EXTRA_PAIR;
  {
    LbrFrameContent c;
    SpatialReplaceRecord m;
    m.firstBand = 2;
    m.endBand = 10;
    m.marks = {{0, 3, 1, 0}, {1, 4, 2, 1}};
    c.spatial = m;
    c.tonal.push_back(tonalTone(12, 40, 1, 4));
    save(6, 1, {buildLbrFrame(spatial, c)});
  }
  // Smaller layouts: mono 8 kHz, stereo 8 kHz in the 8x mode.
  for (uint8_t layout : {0, 1, 18, 3}) {
    LbrLayout m;
    m.channels = layout < 2 ? 1 : 2;
    LbrFrameContent c;
    c.tonal.push_back(tonalTone(5, 36, 0, m.channels));
    c.wrongChecksum = layout == 3;
    save(layout, 0, {buildLbrFrame(m, c)});
  }
  // The test encoder's streams at the target's bit rate (64 kbit/s per
  // channel): tones, and recorded speech (or, without the recordings, tones
  // as PCM) through the residual path with the LFE ADPCM.
  struct EncoderSeed {
    uint8_t layout;
    uint32_t rate;
    int channels;
    bool lfe;
  };
  for (const EncoderSeed &e : {EncoderSeed{0, 8000, 1, false}, EncoderSeed{3, 24000, 2, false},
                               EncoderSeed{10, 96000, 4, false}, EncoderSeed{12, 48000, 6, true}}) {
    EncoderLayout l;
    l.sampleRate = e.rate;
    l.channels = e.channels;
    l.lfe = e.lfe;
    l.bitRate = 64000u * static_cast<uint32_t>(e.channels);
    const LbrEncoder enc(l);
    std::vector<Tone> tones;
    for (int o = 0; o < e.channels; ++o) tones.push_back({o, e.rate * (0.03 + 0.05 * o), 1e6, 0.5 * o});
    save(e.layout, 0, enc.encodeTones(tones, 3));
    const size_t n = static_cast<size_t>(2 * l.frameSamples());
    std::vector<std::vector<double>> x = zortest::speechAtCodedRate(l, n, 0.5);
    if (x.empty()) {
      x.assign(static_cast<size_t>(e.channels), std::vector<double>(n));
      for (size_t i = 0; i < n; ++i)
        for (int o = 0; o < e.channels; ++o) x[static_cast<size_t>(o)][i] = 1e6 * std::sin(0.01 * (o + 1) * static_cast<double>(i));
    }
    save(e.layout, 16, enc.encodePcm(x));
  }
  return 0;
}
