// Seeds: builder streams of core audio frames (1, 2 and 5 channels, with and
// without LFE), a core carried in a substream asset, silence, full-size
// trans-encoder frames of recorded speech (when the recordings are installed),
// lossless-only assets and lossless assets over a trans-encoded core.
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/fuzz_support.h"
#include "support/hybrid_streams.h"
#include "support/transenc_streams.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  SeedWriter seeds(argv[1]);
  auto write = [&](uint8_t cfg, const std::vector<uint8_t> &stream) { seeds.write(cfg, stream); };
  for (int channels : {1, 2, 5}) {
    for (bool lfe : {false, true}) {
      std::vector<std::vector<uint8_t>> frames;
      for (int i = 0; i < 2; ++i) {
        CoreFrame f = toneFrame(channels, 1 + i, 2, 2, lfe);
        frames.push_back(buildCoreAudioFrame(f, Layout::kBE16));
      }
      write(0x00, concatFrames(frames));
      write(0x3F, concatFrames(frames));
      write(0x00, wrapCoreInSubstream(frames[0], 12));
    }
  }
  struct Speech {
    int channels, lfe, rate;
  };
  for (const Speech &c : {Speech{1, 0, 48000}, Speech{2, 0, 44100}, Speech{2, 1, 48000}, Speech{5, 1, 48000},
                          Speech{5, 0, 44100}}) {
    const auto in = speechChannels(c.channels + c.lfe, 512 * 24);
    if (in.empty()) break;
    const auto frames = encodeCoreFrames(c.channels, c.lfe, c.rate, in, 24);
    // Frames from the middle of the programme, where the speech is.
    for (size_t i = 8; i + 1 < frames.size(); i += 6) {
      write(0x00, concatFrames({frames[i], frames[i + 1]}));
      write(0x00, wrapCoreInSubstream(frames[i], 12));
    }
  }
  // Lossless: configuration bit 0 selects lossless mode.
  auto tones = [](size_t channels, size_t samples, int bits) {
    std::vector<PcmChannel> pcm(channels, PcmChannel(samples));
    for (size_t c = 0; c < channels; ++c)
      for (size_t i = 0; i < samples; ++i)
        pcm[c][i] = static_cast<int32_t>(((i * (c + 3) * 2654435761u) >> 8) % (1u << (bits - 2))) -
                    (1 << (bits - 3));
    return pcm;
  };
  struct Lossless {
    std::vector<uint32_t> masks;
    int bits;
    uint8_t rate;
  };
  for (const Lossless &c : {Lossless{{0x6}, 24, 12}, Lossless{{0x6, 0x39}, 16, 12}, Lossless{{0x7}, 24, 13}}) {
    XllEncodeLayout layout;
    size_t channels = 0;
    for (uint32_t m : c.masks) {
      XllEncodeSet s;
      s.numChannels = static_cast<uint8_t>(__builtin_popcount(m));
      s.channelMask = m;
      s.pcmResolution = s.storageWidth = static_cast<uint8_t>(c.bits);
      s.sampleRateIndex = c.rate;
      channels += s.numChannels;
      layout.sets.push_back(s);
    }
    XllEncodeInput in;
    in.pcm = tones(channels, 2 * 512, c.bits);
    std::vector<std::vector<uint8_t>> frames;
    for (const auto &f : xllEncode(layout, in))
      frames.push_back(alignedXllSubstream(f, 1, c.rate, static_cast<uint16_t>(channels)));
    write(0x01, concatFrames(frames));
  }
  for (const HybridRecipe &recipe : {HybridRecipe{2, 0, 48000, {{0x2, 0x4}}}, HybridRecipe{5, 1, 48000, {{0x2, 0x4}, {0x1, 0x8, 0x10, 0x20}}}}) {
    const auto in = tones(static_cast<size_t>(recipe.channels + recipe.lfe), 3 * 512, 24);
    const HybridStream h = buildHybrid(recipe, in, 3);
    if (h.frames.size() < 2) continue;
    write(0x01, concatFrames({h.frames[1], h.frames[2]}));
    write(0x11, concatFrames({h.frames[1], h.frames[2]}));  // stereo speaker-out: a downmix
  }
  {
    // A builder core of 2 sub-frames of 2 sub-sub-frames under a 1024-sample lossless asset.
    std::vector<std::vector<uint8_t>> cores;
    for (int f = 0; f < 2; ++f) {
      CoreFrame tone = toneFrame(2, 2, 2, 3 + f);
      cores.push_back(buildCoreAudioFrame(tone, Layout::kBE16));
    }
    HybridRecipe recipe{2, 0, 48000, {{0x2, 0x4}}};
    recipe.frameLength = 1024;
    const HybridStream h = buildHybridOver(recipe, cores, tones(2, 2 * 1024, 24));
    if (h.frames.size() == 2) write(0x01, concatFrames(h.frames));
    // The same core under a 5.1 asset whose L R set codes the input alone,
    // played in stereo: the core is read but not needed.
    HybridRecipe alone{2, 0, 48000, {{0x2, 0x4}, {0x1, 0x8, 0x10}}};
    alone.frameLength = 1024;
    alone.residualOnCore = false;
    const HybridStream a = buildHybridOver(alone, cores, tones(5, 2 * 1024, 24));
    if (a.frames.size() == 2) write(0x11, concatFrames(a.frames));
  }
  return 0;
}
