/*
 * Builds a fixed list of small streams, each paired with a configuration byte, and returns them in
 * a set order. Four groups follow one another: built core frames, substreams with filler payloads,
 * LBR streams, and frames from the trans-encoder. The same stream is often stored under two
 * configuration bytes, so one input reaches the player in two setups. The last group shrinks when
 * the encoder gives too few frames, so the list has 26 to 30 entries.
 */
#include "support/frame_player_seed_streams.h"

#include <cmath>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/lbr_asset_header.h"
#include "support/lbr_frame_builder.h"
#include "support/substream_builder.h"
#include "support/transenc_streams.h"

namespace zortest {

std::vector<std::pair<uint8_t, std::vector<uint8_t>>> framePlayerSeedStreams() {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> seeds;
  auto write = [&](uint8_t cfg, const std::vector<uint8_t> &stream) { seeds.emplace_back(cfg, stream); };
  for (int channels : {1, 2, 5}) {
    for (bool lfe : {false, true}) {
      std::vector<std::vector<uint8_t>> frames;
      for (int i = 0; i < 2; ++i) {
        // The second argument differs between the two frames, so the joined stream does not simply
        // repeat one frame.
        CoreFrame f = toneFrame(channels, 1 + i, 2, 2, lfe);
        frames.push_back(buildCoreAudioFrame(f, Layout::kBE16));
      }
      write(0x00, concatFrames(frames));
      write(0x26, concatFrames(frames));
      write(0x00, wrapCoreInSubstream(frames[0], 12));
    }
  }
  for (uint8_t mode : {1, 2}) {
    SubstreamRecord desc;
    AssetRecord a;
    a.codingMode = mode;
    a.lbrSize = 96;
    a.lbrSyncDistanceCode = 0;
    a.xllSize = 96;
    // Filler bytes rather than encoded audio: these seeds have a built substream header around a
    // payload no encoder made.
    a.data = std::vector<uint8_t>(96, 0x5A);
    desc.assets = {a};
    write(0x02, buildSubstream(desc).bytes);
    write(0x10, buildSubstream(desc).bytes);
  }
  // Decodable LBR assets: silent stereo frames, and 5.1 frames with a tone and
  // an embedded downmix in their ancillary data.
  for (bool fiveOne : {false, true}) {
    lbr::LbrLayout layout;
    layout.channels = fiveOne ? 6 : 2;
    // The rate grows with the channel count: 128000 for stereo, 384000 for six channels.
    layout.bitRate = 64000u * layout.channels;
    layout.flags = fiveOne ? LBRDEC_FLAG_LFE : 0;
    std::vector<uint8_t> stream;
    for (int f = 0; f < 2; ++f) {
      lbr::LbrFrameContent content;
      content.padTo = 128;
      if (fiveOne) {
        content.tonal = {lbr::tonalTone(30 + f, 28, 1, 5)};
        content.ancillary = std::vector<uint8_t>{0x03, 0x3F, 0xE0, 0x03, 0xC0, 0x01};
      }
      LbrSubstream s;
      s.header.activityMask = fiveOne ? 0xF : 0x2;
      s.header.flags = fiveOne ? 0x02 : 0;
      s.header.bitRate = layout.bitRate;
      s.totalChannels = layout.channels;
      s.frame = lbr::buildLbrFrame(layout, content);
      SubstreamRecord desc;
      desc.assets = {lbrAssetRecord(s)};
      const auto bytes = buildSubstreamFrame({desc}, true);
      stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    write(0x00, stream);
    write(0x42, stream);
  }
  const int frames = 4;
  for (int channels : {2, 5}) {
    std::vector<std::vector<int32_t>> in;
    // One input more than the main channels, as the encoder is called with an LFE, whose samples
    // come last.
    for (int ch = 0; ch < channels + 1; ++ch) {
      std::vector<int32_t> s(512 * frames);
      // Channel ch runs at ch + 1 times the base frequency, so channels differ; the peak of 1e6
      // stays within 24-bit range.
      for (size_t n = 0; n < s.size(); ++n) s[n] = static_cast<int32_t>(1e6 * std::sin(0.01 * (ch + 1) * n));
      in.push_back(s);
    }
    const auto coded = encodeCoreFrames(channels, 1, 48000, in, frames);
    // Both writes below index the coded frames, the first up to coded[1].
    if (coded.size() < 2) continue;
    write(0x00, concatFrames({coded[0], coded[1]}));
    write(0x01, wrapCoreInSubstream(coded[0], 12));
  }
  return seeds;
}

}  // namespace zortest
