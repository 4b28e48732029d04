/* The player's mixing control: both blocks brought to one form, the mixing
 * record refreshed from the decoders and the secondary asset, the mix-out
 * configuration chosen, and the mixer's level and mixing stages run. */
#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_core_output.h"
#include "player/zor_peak_limiter.h"
#include "player/zor_secondary_audio.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

namespace {

// Zeroes the samples but leaves mask, rate and sample count alone, so later stages still process
// the block, as silence. Slots outside the mask or without a buffer are skipped.
void silence(zorPCMDescriptor *d) {
  if (d == nullptr) return;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot)
    if ((d->speakerMask >> slot & 1u) && d->sampleBuffer[slot])
      std::memset(d->sampleBuffer[slot], 0, sizeof(zorInt32) * d->numSamples);
}

// Reads slot 0 whatever the speaker mask says. A null descriptor gives 0, which fails both rate
// comparisons in the mixing control.
zorUInt32 rateOf(const zorPCMDescriptor *d) { return d ? d->sampleRate[0] : 0; }

bool dialNormEnabled(const zorDialNorm *dn) {
  return dn != nullptr && dn->config != nullptr && dn->config->enable == 1;
}

}  // namespace

extern "C" {

// Scales narrower samples up to 24 bits by shifting them left, slot by slot, since each slot has
// its own width. A 16-bit 0x1234 becomes 0x123400.
void zorPlayerWidenTo24(zorPCMDescriptor *d) {
  if (d == nullptr) return;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (!(d->speakerMask >> slot & 1u) || d->sampleBuffer[slot] == nullptr) continue;
    const zorUInt32 width = d->bitWidth[slot];
    // A width of 0 is left alone, and so is 24 or more, which keeps the shift count between 1 and
    // 23.
    if (width == 0 || width >= 24) continue;
    zorInt32 *x = d->sampleBuffer[slot];
    // The shift is done on the unsigned value because left-shifting a negative signed integer is
    // undefined before C++20. A 16-bit -3 becomes -768.
    for (zorUInt32 k = 0; k < d->numSamples; ++k)
      x[k] = static_cast<zorInt32>(static_cast<zorUInt32>(x[k]) << (24 - width));
    // Recording the new width makes a second call skip this slot; otherwise the samples would be
    // shifted again.
    d->bitWidth[slot] = 24;
  }
}

// Fills storage owned by the caller and returns sources. When a CA decoder is present,
// sources->core points at the caller's core, so core must outlive every use of sources. Without
// one, core is not written and sources->core stays null.
const zorLevelSources *zorPlayerFillLevelSources(const zorPlayerStreamState *stream,
                                                 const zorAssetSegments *asset,
                                                 zorCoreLevelInfo *core, zorLevelSources *sources) {
  ZOR_CHECK_PTR(core, nullptr);
  ZOR_CHECK_PTR(sources, nullptr);
  std::memset(sources, 0, sizeof *sources);
  if (asset != nullptr) {
    sources->asset = asset->pAsset;
    sources->coreInCoreStream = asset->bPresent[ZOR_ASSET_CORE];
    sources->coreInSubstream = asset->bPresent[ZOR_ASSET_EXSS_CORE];
    sources->hasXll = asset->bPresent[ZOR_ASSET_XLL];
    sources->hasLbr = asset->bPresent[ZOR_ASSET_LBR];
  }
  if (stream != nullptr && stream->decoderType == ZOR_PLAYER_DECODER_CA && stream->caDecoder != nullptr) {
    const zorCADecoderInstance *ca = stream->caDecoder;
    const zorCoreAuxInfo &aux = ca->core.auxInfo;
    core->headerDialNorm = static_cast<zorInt8>(ca->dialNormCode);
    core->rev2DialNormPresent = ca->rev2DialNormPresent;
    core->rev2DialNorm = static_cast<zorInt8>(ca->rev2DialNorm);
    core->broadcastDrcPresent = aux.broadcastDrcPresent;
    core->drcVersion = aux.drcVersion;
    // Compares only the total sizes, which is what the memcpy below depends on.
    static_assert(sizeof core->broadcastDrc == sizeof aux.broadcastDrc, "DRC tables of one shape");
    std::memcpy(core->broadcastDrc, aux.broadcastDrc, sizeof core->broadcastDrc);
    sources->core = core;
  }
  return sources;
}

// Refreshes the mixing record in two parts: first the secondary and shared fields, then those that
// need the primary's CA decoder. It must run before the mix-out search, which depends on
// oneToOneMode, and before the level stages, which use the DRC and dialogue values stored here.
void zorInitialiseMixingConfig(zorMixingConfig *mixing, zorAssetSegments *primaryAsset,
                               zorAssetSegments *secondaryAsset,
                               const zorPlayerStreamState *primary,
                               const zorPlayerStreamState *secondary, const zorDialNorm *dialNorm,
                               zorInt32 drcPercentage, const ZORDecFramePlayerConfig *config) {
  ZOR_CHECK_PTR_VOID(mixing);
  ZOR_CHECK_PTR_VOID(primaryAsset);
  ZOR_CHECK_PTR_VOID(secondaryAsset);
  ZOR_CHECK_PTR_VOID(primary);
  ZOR_CHECK_PTR_VOID(secondary);
  ZOR_CHECK_PTR_VOID(config);
  zorMixingConfig &m = *mixing;
  const zorUInt32 primaryMask = primary->output ? primary->output->speakerMask : 0;
  const zorUInt32 secondaryMask = secondary->output ? secondary->output->speakerMask : 0;
  zorCoreLevelInfo core{};
  zorLevelSources sources{};

  // Set to 0 first because zorGetDialNorm is called only when dialogue normalisation is enabled.
  m.secondaryDialNormAdjust = 0;
  if (secondary->decoderType == ZOR_PLAYER_DECODER_LBR) {
    m.mixingAsset = secondaryAsset->pAsset;
    m.oneToOneChannelMapping = zorGetOne2OneMapChannels2Speakers(secondaryAsset->pAsset);
    m.numSecDecChannels = secondary->sharedArea ? secondary->sharedArea->channelCount : 0;
    // Null marks a secondary without a core decoder; the DRC lookup below tests this pointer to
    // decide whether to pass the stream.
    m.secondaryDecoderState = nullptr;
  } else if (secondary->decoderType == ZOR_PLAYER_DECODER_CA) {
    zorSubstreamAsset *asset = nullptr;
    zorGetPrimAssetPtr(secondaryAsset, &asset);
    m.mixingAsset = asset;
    m.oneToOneChannelMapping = secondary->caDecoder
                                   ? zorGetCAOne2OneMapChannels2Speakers(secondary->caDecoder, secondaryAsset)
                                   : 0;
    // A CA secondary takes its channel count from the output's speaker mask, whereas the LBR
    // branch takes it from the shared area.
    m.numSecDecChannels = zorDecoderGetNumSpkrOutFromSpkrOutMask(secondaryMask, 0);
    m.secondaryDecoderState = secondary->caDecoder ? &secondary->caDecoder->core : nullptr;
  }
  const bool knownSecondary = secondary->decoderType == ZOR_PLAYER_DECODER_LBR ||
                              secondary->decoderType == ZOR_PLAYER_DECODER_CA;
  if (knownSecondary && dialNormEnabled(dialNorm))
    zorGetDialNorm(zorPlayerFillLevelSources(secondary, secondaryAsset, &core, &sources),
                   &m.secondaryDialNormAdjust);

  const zorSubstreamAsset *asset = m.mixingAsset;
  m.oneToOneMixingFlag = zorGetOne2OneMixingFlag(asset);
  // All three conditions must equal 1. The resulting mode selects which search
  // zorGetPrimarySecondaryMixOutConfig runs.
  if (m.oneToOneChannelMapping == 1 && zorGetMixMetadataEnabled(secondaryAsset) == 1 &&
      m.oneToOneMixingFlag == 1)
    m.oneToOneMode = 1;
  m.mixMetadataPresent = zorGetMixMetadataPresent(asset);
  m.decodeInSecondary = zorGetAssetDecodedInSecondary(asset);

  /* The secondary's DRC comes from its asset alone when it has no core. */
  zorLevelSources secondarySources{};
  zorPlayerFillLevelSources(m.secondaryDecoderState ? secondary : nullptr, secondaryAsset, &core,
                            &secondarySources);
  m.secondaryDRCdB = 0;
  // The lookup is given the primary's speaker mask, although the sources describe the secondary.
  zorGetDRCdb(&secondarySources, primaryMask, &m.secondaryDRCdB, 0, 0);

  if (m.mixMetadataPresent == 1) {
    zorUInt8 control = 0, limit = 0, custom = 0;
    zorGetControlMixerDRCVars(asset, &control, &limit, &custom);
    m.mixerDRCControlCode = control;
    m.embeddedDRCLimitCode = limit;
    m.customDRCCode = custom;
  }
  // A negative percentage counts as 0; cast directly, -1 would become 4294967295.
  m.drcPercent = drcPercentage < 0 ? 0u : static_cast<zorUInt32>(drcPercentage);
  m.perChannelMainAudioScale = zorGetEnblPerChMainAudioScale(asset);
  zorDecoderGetMixOutChMask(secondaryAsset, m.mixOutActivityMask);
  zorDecoderGetNumMixOutChs(secondaryAsset, m.numMixOutChannels);

  const bool primaryCA = primary->decoderType == ZOR_PLAYER_DECODER_CA && primary->caDecoder;
  m.embeddedSixChannel = primaryCA ? zorGetEmbeddedSixChFlag(primary->caDecoder, primaryAsset, asset) : 0;
  m.embeddedStereo = zorGetEmbeddedStereoFlag(asset);
  m.totalDecodedChannels = zorGetTotalDecodedChannels(asset);
  m.nuPostMixGainAdjCode = static_cast<zorUInt8>(zorGetPostMixGainAdjCode(asset));
  /* A secondary without an asset (a core stream) has no metadata. */
  if (asset != nullptr) {
    zorDecoderGetMainAudioScaleCodes(asset, m.mainAudioScaleCodes);
    zorDecoderGetMixMapMask(asset, m.mixMapMasks);
    zorDecoderGetMixCoeffs(asset, m.mixCoeffCodes);
  } else {
    // The record belongs to the caller, so without this clearing, codes from an earlier asset
    // would still be in the tables.
    std::memset(m.mainAudioScaleCodes, 0, sizeof m.mainAudioScaleCodes);
    std::memset(m.mixMapMasks, 0, sizeof m.mixMapMasks);
    std::memset(m.mixCoeffCodes, 0, sizeof m.mixCoeffCodes);
  }

  m.secondarySpeakerMask = secondaryMask;
  m.secondaryHasAltSurround = zorDecoderHasAltSrrd(secondaryMask);
  m.numMixOutConfigs = zorDecoderGetNumMixOutCfgs(secondaryAsset);
  m.forcedSpeakerOut = config->mixOutDownmixActive;
  m.primarySpeakerMask = primaryMask;
  m.primaryHasAltSurround = zorDecoderHasAltSrrd(primaryMask);
  m.primaryAltSurroundRearOnly = zorDecoderHasAltSrrdRearOnly(primaryMask);

  // Everything below reads the CA decoder. For any other primary the function ends here and the
  // remaining primary fields keep their previous contents.
  if (!primaryCA) return;
  const zorCADecoderInstance *ca = primary->caDecoder;
  m.primaryDecoderState = &primary->caDecoder->core;
  m.primarySourceAMODE = ca->coreAMODE;
  m.primaryDestinationAMODE = static_cast<zorUInt32>(ca->coreDownmixer.destinationAmode);
  m.primarySourceLFE = ca->coreLFEPresent;
  // A negative index is treated as 0, so it also triggers the prevStored reset on the next line.
  m.primarySubSubFrameIndex = ca->subSubFrameIndex < 0 ? 0u : static_cast<zorUInt32>(ca->subSubFrameIndex);
  if (m.primarySubSubFrameIndex == 0) m.prevStored = 0;
  // Reuses core, which secondarySources may still point to. The secondary's DRC lookup therefore
  // has to be finished before this call overwrites it.
  const zorLevelSources *primarySources = zorPlayerFillLevelSources(primary, primaryAsset, &core, &sources);
  m.primaryDialNormAdjust = 0;
  if (dialNormEnabled(dialNorm)) zorGetDialNorm(primarySources, &m.primaryDialNormAdjust);
  m.primaryDRCdB = 0;
  zorGetDRCdb(primarySources, primaryMask, &m.primaryDRCdB, 0, 0);
  m.primaryLFEBoost = ca->coreDownmixer.lfeBoost;
  m.primaryLFEIntoFront = m.primaryLFEBoost != 0;
  m.primaryEmbeddedDownmix = zorGetEmbedPrmDownMixCoeffFlag(ca, primaryAsset);
  m.primaryEmbeddedDownmixType = m.primaryEmbeddedDownmix == 1 ? zorGetEmbedPrmDownMixType(ca, primaryAsset) : 0;
  // The coefficients and their count are fetched first because the stereo scale lookup at the end
  // takes both as arguments.
  m.numPrimaryEmbeddedDownmixCoeffs = static_cast<zorUInt32>(
      zorDecoderGetEmbedPrmDownMixCoeffs(ca, primaryAsset, &m.primaryEmbeddedDownmixCoeffs[0][0]));
  zorDecoderGetESDownMixScaleCoeff(ca, primaryAsset, m.forcedSpeakerOut, &m.esDownmixScale);
  m.esDownmixMatrixPresent = static_cast<zorUInt32>(zorDecoderGetEsDownMixMatrix(ca, primaryAsset, m.esDownmixMatrix));
  zorDecoderGetStereoPrmDownMixScaleCoeff(ca, primaryAsset, m.forcedSpeakerOut, &m.primaryEmbeddedDownmixCoeffs[0][0],
                                          &m.primaryStereoDownmixScale, m.numPrimaryEmbeddedDownmixCoeffs);
}

zorInt32 zorGetPrimarySecondaryMixOutConfig(zorMixingConfig *mixing) {
  ZOR_CHECK_PTR(mixing, 0);
  return mixing->oneToOneMode == 1 ? zorMixingFindOneToOneMixConfig(mixing)
                                   : zorMixingFindNonOneToOneMixConfig(mixing);
}

// A solo of 1 keeps the primary by zeroing the secondary, 2 does the reverse, and other values
// change nothing. The samples are overwritten in place.
void zorHandleSoloMuting(const zorMixingConfig *mixing, zorPlayerStreamState *primary,
                         zorPlayerStreamState *secondary) {
  ZOR_CHECK_PTR_VOID(mixing);
  ZOR_CHECK_PTR_VOID(primary);
  ZOR_CHECK_PTR_VOID(secondary);
  if (mixing->solo == 1) silence(secondary->output);
  if (mixing->solo == 2) silence(primary->output);
}

// Runs the stages in a fixed order: widen, interpolate, refresh the record, find a configuration,
// mute for solo, apply DRC and scaling, normalise dialogue, mix, limit. Later stages read what
// earlier ones stored in the mixing record, so the order matters.
zorInt32 zorMixingControlSecondaryAudioMixing(zorPlayer *player, zorAssetSegments *primaryAsset,
                                              zorAssetSegments *secondaryAsset,
                                              zorPlayerStreamState *primary,
                                              zorPlayerStreamState *secondary,
                                              zorMixingConfig *mixing, zorInt32 drcPercentage,
                                              zorDRC *drc, zorDialNorm *dialNorm,
                                              ZORDecFramePlayerConfig *config,
                                              zorUInt32 *pcmModified) {
  ZOR_CHECK_PTR(player, 0);
  ZOR_CHECK_PTR(primaryAsset, 0);
  ZOR_CHECK_PTR(secondaryAsset, 0);
  ZOR_CHECK_PTR(primary, 0);
  ZOR_CHECK_PTR(secondary, 0);
  ZOR_CHECK_PTR(mixing, 0);
  ZOR_CHECK_PTR(drc, 0);
  ZOR_CHECK_PTR(dialNorm, 0);
  ZOR_CHECK_PTR(config, 0);
  ZOR_CHECK_PTR(pcmModified, 0);
  zorMixingConfig &m = *mixing;
  zorPCMDescriptor *p = primary->output;
  zorPCMDescriptor *s = secondary->output;
  // With either output absent there is nothing to mix; this counts as success and pcmModified is
  // not touched.
  if (p == nullptr || s == nullptr) return 1;

  // This comes before the test of secondaryMixingEnabled, so the secondary's buffers are widened
  // even when mixing is off.
  zorPlayerWidenTo24(s);
  zorInt32 result = 1;
  /* A 96 kHz secondary under a 192 kHz primary is doubled into the
   * mixer's own buffers, which the later stages then read and scale. */
  zorPCMDescriptor *mixInput = s;
  // The secondary must be at exactly 96000: 192000 over 96000 is interpolated, 192000 over 48000
  // is not.
  if (rateOf(p) > 96000 && rateOf(s) == 96000) {
    const zorPCMDescriptor *interpolated = s;
    result = zorMixingInterpolate96to192(&m, s, &player->secondaryInterpolation, &interpolated);
    // interpolated starts out as s, so mixInput changes only if the call redirects the pointer.
    // The cast is needed because later stages write to these samples.
    mixInput = const_cast<zorPCMDescriptor *>(interpolated);
  }
  if (result != 1 || config->secondaryMixingEnabled != 1) return result;

  *pcmModified = 1;
  zorInitialiseMixingConfig(&m, primaryAsset, secondaryAsset, primary, secondary, dialNorm,
                            drcPercentage, config);
  const zorInt32 found = zorGetPrimarySecondaryMixOutConfig(&m);
  // A shallow copy lets the output be swapped without altering the caller's state, so solo muting
  // reaches the buffers the mixer will actually read.
  zorPlayerStreamState secondaryView = *secondary;
  secondaryView.output = mixInput;
  zorHandleSoloMuting(&m, primary, &secondaryView);

  // With a configuration, the mixer's own DRC and secondary scaling run. Without one, plain DRC is
  // applied to both blocks, but only if the percentage and both gains are nonzero, and it requests
  // the limiter.
  if (found == 1) {
    zorMixingDRCControl(&m, drc, p, mixInput);
    zorCoreLevelInfo core{};
    zorLevelSources sources{};
    // Built again here because the sources filled in zorInitialiseMixingConfig were locals of that
    // function.
    const zorLevelSources *primarySources = zorPlayerFillLevelSources(primary, primaryAsset, &core, &sources);
    zorMixingScaleSecondaryAudio(&m, primarySources, p, mixInput);
  } else if (m.drcPercent != 0 && m.primaryDRCdB != 0 && m.secondaryDRCdB != 0) {
    zorDRCControl(p, &drc->primary, static_cast<zorInt32>(m.drcPercent), m.primaryDRCdB);
    zorDRCControl(mixInput, &drc->secondary, static_cast<zorInt32>(m.drcPercent), m.secondaryDRCdB);
    m.limitOutput = 1;
  }
  // Runs on both paths and before mixing, while the two blocks are still separate. Its result is
  // the one returned if no mix follows.
  result = zorMixingDialNormControl(&m, dialNorm, p, mixInput);

  if (found == 1) {
    const zorUInt32 multiple = player->primarySegmenter.bMultipleAssetDecode;
    const zorUInt32 assets = player->primarySegmenter.nuSelectedAssets + player->secondarySegmenter.nuSelectedAssets;
    // With multiple at 1, one selected asset on each side gives 2 and the mix runs; a single asset
    // in total skips it. That case does not fall through to the coefficient-free mix, which needs
    // found to differ from 1.
    if (multiple == 0 || (multiple == 1 && assets >= 2))
      result = zorMixingMixPrimaryAndSecondary(&m, static_cast<zorInt32>(config->mixerPeakLimiter), p, mixInput,
                                               multiple);
  } else if (m.hdDvdMixing == 1) {
    result = zorMixingMixPrimaryAndSecondaryWithNoMixingCoeff(&m, p, mixInput);
  }
  // Limiting comes last so that it acts on the primary block after every gain and mix stage; it
  // does not affect result.
  if (m.limitOutput == 1) zorLimitOutput(p);
  return result;
}

}  // extern "C"
