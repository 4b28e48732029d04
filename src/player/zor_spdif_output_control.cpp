/*
 * Chooses, for one sub-frame, what the S/PDIF controller's output descriptor holds: trans-encoder
 * frames, a share of the passed-through core, or nothing. Trans-encoding takes precedence when
 * both outputs are enabled. The core's segment pointer is set up at sub-frame 0 and used by the
 * sub-frames after it, so a frame's sub-frames must start at 0. The pass-through test parses a
 * copy of the core's reader and feeds one flag of the trans-encoder's output.
 */
#include "player/zor_spdif_output_control.h"

#include "common/zor_debug.h"
#include "player/zor_player.h"
#include "spdif_output/zor_spdif_output.h"
#include "transencoder/zor_transencoder_adapter.h"

namespace {

constexpr zorUInt32 kMaxCoreWords = 512;
constexpr zorInt32 kHeaderBits = 39 + 7 + 14;  // up to and with FSIZE

// 32-bit words from the one holding the segment's first bit to the one
// holding its last.
zorUInt32 wordsSpanned(const zorBitstreamSegment &seg) {
  const zorInt64 first = seg.start.dword;
  const zorInt64 endBits = zorInt64{seg.end.dword} * 32 + seg.end.bit;
  const zorInt64 startBits = first * 32 + seg.start.bit;
  if (endBits <= startBits) return 0;
  // The end is exclusive, so the last bit is endBits - 1. From dword 3 bit 16 to dword 5 bit 0
  // this is 159 / 32 - 3 + 1 = 2 words; dword 5 is not counted.
  return static_cast<zorUInt32>((endBits - 1) / 32 - first + 1);
}

}  // namespace

extern "C" {

zorInt32 zorUseParse512Core(zorPlayer *player) {
  ZOR_CHECK_PTR(player, 0);
  const ZORDecFramePlayerConfig *config = player->config;
  const zorAssetSegments *asset = player->currentAsset;
  if (config == nullptr || asset == nullptr) return 0;
  if (player->pcmModified != 0) return 0;
  if (!CorePresent(asset)) return 0;
  if (config->corePassThroughAllowed == 0 || config->primaryDecodeOnly == 0 ||
      player->primary.decoderType != ZOR_PLAYER_DECODER_CA)
    return 0;

  // A core in the core substream wins over one in an extension substream asset.
  const zorBitstreamSegment *core = nullptr;
  if (asset->bPresent[ZOR_ASSET_CORE])
    core = asset->pSegment[ZOR_ASSET_CORE];
  else
    core = asset->pSegment[ZOR_ASSET_EXSS_CORE];
  if (core == nullptr || !zorBitstreamIsSegmentValid(core)) return 0;
  // All header reading is done on this copy, so the decoder's own reader keeps its position.
  zorBitstreamSegment clone = *core;
  if (zorBitstreamIn14BitMode(&clone)) return 0;
  if (wordsSpanned(clone) > kMaxCoreWords) return 0;
  zorBitstreamMoveToStart(&clone);
  if (clone.bitsLeft < kHeaderBits) return 0;
  // The four skipped fields take 32 + 1 + 5 + 1 = 39 bits.
  zor::bits::fastForward(&clone, 39);  // SYNC, FTYPE, SHORT, CPF
  const zorUInt32 nblks = zor::bits::extractUnsigned(&clone, 7);
  // FSIZE holds the frame's byte count less one.
  const zorUInt32 frameBytes = zor::bits::extractUnsigned(&clone, 14) + 1;
  // NBLKS is one less than the number of 32-sample blocks: 15 gives 512 samples and passes, 7
  // gives 256 and is refused.
  if ((nblks + 1) * 32 != 512) return 0;
  // The preamble takes 8 of the burst's 2048 bytes: a longer core would be
  // cut, so it is re-encoded instead.
  return frameBytes <= ZOR_SPDIF_BURST_PAYLOAD_BYTES ? 1 : 0;
}

zorInt32 zorPlayerSPDIFOutputControl(zorPlayer *player, zorUInt32 subFrameIndex,
                                     zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(player, 1);
  const ZORDecFramePlayerConfig *config = player->config;
  ZOR_CHECK_PTR(config, 1);
  zorSPDIFController *controller = &player->spdifController;
  const bool transEncode = config->transEncoderConfig.enabled == 1;
  const bool spdif = config->spdifOutput == 1;
  const bool caPrimary = player->primary.decoderType == ZOR_PLAYER_DECODER_CA;
  const bool keepOutput = (spdif || transEncode) && (transEncode || caPrimary);

  if (transEncode) {
    if (player->transEncoder != nullptr) {
      const bool bare = config->max6ChannelMode == 1 && zorUseParse512Core(player) == 1 &&
                        player->primary.firstFrame == 1;
      zorSPDIFPrepareTranscoderOutput(controller, player->transEncoder, bare ? 0u : 1u);
    } else {
      // Without an encoder nothing rewrites the descriptor, so the count is zeroed here.
      controller->output.numSamples = 0;
    }
  } else if (spdif) {
    if (subFrameIndex == 0) {
      // Without an asset the frame has no core: nothing of the previous
      // frame may go out again.
      const zorAssetSegments none{};
      const zorAssetSegments *asset = player->currentAsset != nullptr ? player->currentAsset : &none;
      zorSPDIFSetupCoreSegmentPointer(controller, asset);
    }
    zorSPDIFPrepareSubSubFrameOutput(controller, subFrameIndex, subFramesPerFrame);
  }
  // Reached with S/PDIF on but a primary decoder other than CA, too: the controller has then
  // prepared its output above, and only the sample count is taken back.
  if (!keepOutput) controller->output.numSamples = 0;
  return 1;
}

}  // extern "C"
