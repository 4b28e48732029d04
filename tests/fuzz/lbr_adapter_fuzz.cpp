// An LBR component (asset header and frame, mutated) inside a builder
// substream, through the segmenter and the LBR adapter: frame parse, the 16
// sub-frames with their downmix, and the coefficient queries, over four frames
// so that split components, header changes and decoder state carry over.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_debug.h"
#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "player/zor_fade_in.h"
#include "player/zor_segmenter.h"
#include "support/lbr_asset_header.h"
#include "support/substream_builder.h"

namespace {

// Wraps the input bytes as the LBR component of a freshly built substream and decodes it four
// times, with the same body each time. The segmenter finds the asset, the frame parser reports how
// many units it holds, and each unit is decoded before its output descriptor is checked. Segmenter
// and decoder state last through the four frames but are cleared for every input. The two
// configuration bytes choose the header fields, speaker mask, target rate and downmix options.
constexpr zorUInt32 kSpeakerOut[4] = {0, 0x6, 0x3F, 0x1};

// Words read most significant bit first, as the segmenter leaves them.
struct Words {
  std::vector<zorUInt32> w;
  zorBitstreamSegment seg{};
  // The size is rounded up to whole words, plus two zero words beyond the segment. Ten bytes give
  // a three-word segment in a five-word buffer.
  explicit Words(const std::vector<uint8_t> &bytes) : w((bytes.size() + 3) / 4 + 2, 0) {
    std::memcpy(w.data(), bytes.data(), bytes.size());
    zorBitstreamInitSegment(w.data(), static_cast<zorUInt32>((bytes.size() + 3) / 4), &seg);
    // The end is set to the exact byte, not the padded word: ten bytes end at word 2, bit 16.
    const zorBitstreamPosition end{static_cast<zorUInt32>(bytes.size() / 4),
                                   static_cast<zorUInt8>((bytes.size() % 4) * 8)};
    zorBitstreamSetEndToPosition(&seg, &end);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 3 || size > 12000) return 0;
  const uint8_t cfg = data[0], cfg2 = data[1];
  static auto segmenter = std::make_unique<zorSegmentedFrame>();
  static auto state = std::make_unique<zorLBRDecoderState>();
  // Both objects are static to avoid allocating them for each input, so they must be cleared here
  // or one input's result would depend on those before it.
  std::memset(segmenter.get(), 0, sizeof *segmenter);
  std::memset(state.get(), 0, sizeof *state);
  zorSegmentFrameInit(segmenter.get(), -1, -1, 0, 0, 0, 0);

  zortest::LbrSubstream s;
  s.mode0 = (cfg & 4) != 0;
  // Bits 3 and 4 of cfg: code 0 stays in all four frames, while 1 to 3 appear in frame 0 only.
  s.syncDistanceCode = static_cast<uint8_t>((cfg >> 3) & 3);
  s.totalChannels = static_cast<uint16_t>(cfg2 & 7);
  s.one2one = (cfg2 & 8) == 0;
  s.representationType = static_cast<uint8_t>((cfg2 >> 4) & 3);
  const std::vector<uint8_t> body(data + 2, data + size);

  zorDecoderConfig config{};
  zorDecoderInitConfig(&config);
  config.speakerOutMask = kSpeakerOut[cfg & 3];
  struct zorFadeIn fade {};
  zorUInt32 restart = 0;
  for (int frame = 0; frame < 4; ++frame) {
    // Every frame but the first of a split component is a piece without sync.
    if (frame > 0 && s.syncDistanceCode && *s.syncDistanceCode > 0) s.syncDistanceCode.reset();
    zortest::AssetRecord a = zortest::lbrAssetRecord(s);
    a.data = body;
    a.lbrSize = static_cast<uint16_t>(body.size() > 16384 ? 16384 : body.size());
    // Keeps the data exactly as long as the size announced in the asset record.
    a.data.resize(a.lbrSize);
    zortest::SubstreamRecord desc;
    desc.assets = {a};
    Words frameWords(zortest::buildSubstream(desc).bytes);
    zorSegmentFrame(segmenter.get(), &frameWords.seg, 0, nullptr);
    if (segmenter->nuSelectedAssets == 0) continue;
    zorAssetSegments &r = segmenter->assets[0];
    if (!r.bPresent[ZOR_ASSET_LBR]) continue;
    state->isSecondary = (cfg >> 5) & 1;
    zorUInt32 count = 0;
    const zorUInt32 target = (cfg & 0x40) ? 48000u : 0u;
    const zorUInt32 reference = (cfg & 0x80) ? 0x6u : 0u;
    if (!zorLBRFrameParser(state.get(), &config, r.pSegment[ZOR_ASSET_LBR], r.pAsset, config.speakerOutMask,
                           reference, &count, target, &fade, &restart))
      continue;
    // A successful parse must report exactly this many units, whatever the input; anything else
    // counts as a crash.
    if (count != ZOR_LBR_UNITS_PER_FRAME) __builtin_trap();
    for (zorUInt32 k = 0; k < count; ++k) {
      // A unit that fails is skipped, and the remaining units still run on the state it leaves.
      if (zorLBRDecoderDecodeSubSubFrame(state.get(), 1) != 1) continue;
      zorPCMDescriptor *d = nullptr;
      zorLBRDecoderSetupActiveOutput(state.get(), &d);
      if (d->numSamples > ZOR_LBR_SAMPLES_PER_CHANNEL) __builtin_trap();
    }
    zorUInt32 amode = 0, type = 0;
    zorInt32 matrix[8 * 6] = {};
    zorLBRDecoderGetPrmDownMixCoeffTable(state.get(), &amode, &type, matrix);
    zorInt32 es[90] = {};
    zorLBRDecoderGetESDownMixCoeffTable(state.get(), es);
    if (cfg2 & 0x40) zorLBRDecoderInitDownmixer(state.get(), &config);
  }
  zorLBRDecoderDeinitialize(state.get());
  return 0;
}
