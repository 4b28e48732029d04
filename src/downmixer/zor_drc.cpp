/*
 * Finds the gain the stream carries for one block and applies it through the shared gain stage. A
 * core that is present decides alone; otherwise an asset with XLL or LBR is asked for its block
 * gain first, then for its asset-wide codes. The block position comes from the caller for every
 * call, and the state's indexes are an output naming the next block. The primary ramp carries the
 * smoothed gain from block to block, so the state must be initialised once and then kept.
 */
#include "downmixer/zor_drc.h"

#include "common/zor_debug.h"
#include "common/zor_dynrng_table.h"
#include "downmixer/zor_dialnorm.h"
#include "downmixer/zor_level_scale.h"

namespace {

// Code 127 is 0 dB: code 131 gives 4 x 64 = 256, which is 1 dB in Q8, and code 0 gives -8128,
// which is -31.75 dB.
constexpr zorInt32 kAssetDrcZeroCode = 127;
constexpr zorInt32 kAssetDrcStepQ8 = 64;  // a quarter dB per code
constexpr zorUInt32 kSpeakerBits = 0x1FFFFFFFu;
constexpr zorUInt32 kLfeBit = 0x20u;

// On false the value is left untouched, and the index checks keep the read inside the 4 x 4 gain
// array.
bool coreBroadcastDrc(const zorCoreLevelInfo *core, zorUInt32 sf, zorUInt32 ssf, zorInt32 *value) {
  if (!core->broadcastDrcPresent || core->drcVersion == 0) return false;
  if (sf >= ZOR_CORE_MAX_DRC_SUBFRAMES || ssf >= ZOR_CORE_MAX_DRC_SUBSUBFRAMES) return false;
  *value = core->broadcastDrc[sf][ssf];
  return true;
}

// Two-speaker output prefers the code meant for the stereo downmix and falls back to the general
// one when the asset has none.
bool assetCodeDrc(const zorSubstreamAsset *asset, bool twoSpeakers, zorInt32 *value) {
  return (twoSpeakers && zorDRCGet2ChDMixdB(asset, value)) || zorGetAssetDRCdB(asset, value);
}

}  // namespace

void zorDRCInitConfig(zorDRCConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  config->percentage = 0;
}

zorInt32 zorInitialiseDRC(zorDRC *drc, zorDRCConfig *config) {
  ZOR_CHECK_PTR(drc, 0);
  ZOR_CHECK_PTR(config, 0);
  drc->subFrameIndex = 0;
  drc->subSubFrameIndex = 0;
  // The pointer is kept, not the contents: the config must outlive this state, and a changed
  // percentage takes effect with the next block.
  drc->config = config;
  zor::level::resetRamp(&drc->primary);
  zor::level::resetRamp(&drc->secondary);
  return 1;
}

zorInt32 zorGetAssetBroadcastDRCdB(const zorSubstreamAsset *asset, zorInt32 *value,
                                   zorUInt32 blockIndex) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(value, 0);
  if (!asset->bRev2DrcPresent || asset->nuRev2DrcVersion != 1) return 0;
  // The index must be below both the count in the stream and the array size; the cast in the
  // look-up keeps the table index within 0..255.
  if (blockIndex >= asset->nuRev2DrcCount || blockIndex >= ZOR_SUBSTREAM_ASSET_MAX_REV2_DRC_GAINS)
    return 0;
  *value = zor_dynrng_to_db_table[static_cast<zorUInt8>(asset->nuRev2DrcGains[blockIndex])];
  return 1;
}

zorInt32 zorDRCGet2ChDMixdB(const zorSubstreamAsset *asset, zorInt32 *value) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(value, 0);
  if (!asset->bDrcPresent || !asset->one2OneMapChannels2Speakers.bEmbeddedStereo) return 0;
  *value =
      (static_cast<zorInt32>(asset->nuStereoDownmixDrcCode) - kAssetDrcZeroCode) * kAssetDrcStepQ8;
  return 1;
}

zorInt32 zorGetAssetDRCdB(const zorSubstreamAsset *asset, zorInt32 *value) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(value, 0);
  if (!asset->bDrcPresent) return 0;
  *value = (static_cast<zorInt32>(asset->nuDrcCode) - kAssetDrcZeroCode) * kAssetDrcStepQ8;
  return 1;
}

zorInt32 zorGetDRCdb(const zorLevelSources *sources, zorUInt32 outputSpeakerMask, zorInt32 *value,
                     zorUInt32 subFrameIndex, zorUInt32 subSubFrameIndex) {
  ZOR_CHECK_PTR(sources, 0);
  ZOR_CHECK_PTR(value, 0);
  *value = 0;
  // A core without usable gains ends the search with 0; the asset's values are not tried in its
  // place.
  if (sources->core != nullptr && (sources->coreInCoreStream || sources->coreInSubstream))
    return coreBroadcastDrc(sources->core, subFrameIndex, subSubFrameIndex, value) ? 1 : 0;
  const zorSubstreamAsset *asset = sources->asset;
  if (asset == nullptr || !(sources->hasXll || sources->hasLbr)) return 0;
  if (zorGetAssetBroadcastDRCdB(asset, value, subSubFrameIndex)) return 1;
  // The LFE does not count, so a mask of left, right and LFE still selects the stereo code.
  const bool twoSpeakers = __builtin_popcount(outputSpeakerMask & kSpeakerBits & ~kLfeBit) == 2;
  if (assetCodeDrc(asset, twoSpeakers, value)) return 1;
  *value = 0;
  return 0;
}

void zorDRCControl(zorPCMDescriptor *desc, zorGainRamp *ramp, zorInt32 percentage, zorInt32 value) {
  ZOR_CHECK_PTR_VOID(desc);
  ZOR_CHECK_PTR_VOID(ramp);
  // A ramp settled at unity returns before scaling, so such a block also keeps its original bit
  // width.
  if (!zor::level::startBlock(value, percentage, ramp)) return;
  // DRC widens first, so gains above unity have 24 bits to work in.
  zor::level::scaleBlock(desc, ramp, zor::level::Widen::BeforeScale);
}

zorInt32 zorDecoderControlDRC(const zorLevelSources *sources, zorDRC *drc,
                              zorUInt32 subFramesPerFrame, zorUInt32 subSubFramesPerSubFrame,
                              zorUInt32 blockIndex, zorPCMDescriptor *desc, zorUInt32 *changed) {
  ZOR_CHECK_PTR(sources, 1);
  ZOR_CHECK_PTR(drc, 1);
  ZOR_CHECK_PTR(drc->config, 1);
  ZOR_CHECK_PTR(desc, 1);
  ZOR_CHECK_PTR(changed, 1);
  // Zero counts are read as one, which keeps the divisions and remainders below defined.
  const zorUInt32 perSubFrame = subSubFramesPerSubFrame ? subSubFramesPerSubFrame : 1;
  const zorUInt32 blocks = (subFramesPerFrame ? subFramesPerFrame : 1) * perSubFrame;
  // With 2 sub-frames of 4 blocks, blockIndex 5 is sub-frame 1, position 1, and the state then
  // names 1 and 2; after block 7 it wraps to 0 and 0.
  const zorUInt32 block = blockIndex % blocks;
  const zorInt32 percentage = drc->config->percentage;
  if (percentage != 0) {
    zorInt32 value = 0;
    if (zorGetDRCdb(sources, desc->speakerMask, &value, block / perSubFrame, block % perSubFrame)) {
      *changed = 1;
      zorDRCControl(desc, &drc->primary, percentage, value);
    }
  }
  // The indexes always name the next block, also when nothing was applied.
  const zorUInt32 next = (block + 1) % blocks;
  drc->subFrameIndex = next / perSubFrame;
  drc->subSubFrameIndex = next % perSubFrame;
  return 1;
}
