// CA decoder frame parse and sub-sub-frame decode: the core through the core
// decoder and the synthesis, the lossless extension through the lossless
// decoder, and the choice between them.
#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_ca_decoder.h"
#include "core/zor_core_output.h"

namespace {

constexpr zorUInt32 kCoreSamplesPerSubSubFrame = 256;

zorBitstreamSegment *coreSegment(zorAssetSegments *asset) {
  return asset->bPresent[ZOR_ASSET_CORE] ? asset->pSegment[ZOR_ASSET_CORE]
                                         : asset->pSegment[ZOR_ASSET_EXSS_CORE];
}

zorUInt32 codingModeOf(const zorAssetSegments *asset) {
  return asset->pAsset ? asset->pAsset->nuCodingMode : ZOR_SUBSTREAM_CODING_COMPONENTS;
}

bool losslessMode(const zorCADecoderInstance &inst) { return inst.config && inst.config->mode == 1; }

void zeroChannelBuffers(zorCADecoderInstance &inst) {
  for (zorUInt32 c = 0; c < inst.maxChannels; ++c)
    if (inst.channelBuffers[c]) std::memset(inst.channelBuffers[c], 0, ZOR_CA_CHANNEL_BUFFER_BYTES);
}

zorInt32 extnInitialize(zorCADecoderInstance &inst) {
  if (!losslessMode(inst)) return 1;
  inst.losslessSettings.losslessMode = inst.config->mode;
  inst.losslessSettings.max6Channel = inst.config->max6ChannelMode;
  inst.lossless.instance = inst.pLosslessInstance;
  inst.lossless.max6Channel = inst.config->max6ChannelMode;
  if (!zorDecoderLossLessInitialize(&inst.losslessSettings, inst.pLosslessInstance)) return 0;
  return zorDecoderInitXLLDownmixer(&inst);
}

// The lossless header of the frame; its outcome shows only in the flags.
void extnDecodeHeader(zorCADecoderInstance &inst, zorAssetSegments *asset, const zorPreviousFrame *prev,
                      zorUInt32 remapDisabled) {
  inst.extensionChannels = 0;
  inst.losslessStopped = 0;
  if (!XLLPresent(asset)) {
    inst.losslessValid = 0;
    if (prev && prev->bPresent[ZOR_PREV_XLL]) inst.losslessStopped = 1;
    return;
  }
  const bool core = CorePresent(asset) != 0;
  const zorSubstreamAsset *d = asset->pAsset;
  inst.bOne2OneMapping = d ? d->one2OneMapChannels2Speakers.bOne2OneMapping : 1;
  inst.representationType = d ? d->nuRepresentationType : 0;
  inst.defaultSpeakerRemapDisabled = remapDisabled;
  inst.lossless.instance = inst.pLosslessInstance;
  inst.lossless.segment = asset->pSegment[ZOR_ASSET_XLL];
  inst.pLosslessInstance->oneToOneMapping = inst.bOne2OneMapping;
  zorInt32 ok = 1;
  if (core)
    ok = zorXLLInitDwnMixCoeffs(inst.pLosslessInstance, &inst.losslessDownmixer, &inst.coreDownmixerConfig);

  zorUInt32 smoothingBytes = 0;
  const zorSubstreamXllParams *x = d ? d->pXllParams : nullptr;
  if (ok && x && x->bXllSyncPresent) smoothingBytes = zorUInt32{x->nuPeakBitRateBufferKB} * 1024u;
  const bool max6 = inst.config->max6ChannelMode != 0;
  if (ok && smoothingBytes) {
    // A smoothing buffer cannot be served: the frame decodes from its core.
    asset->bPresent[ZOR_ASSET_XLL] = 0;
    if (!core) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "frame contains pbr and there is no core to fall back to\n");
      if (max6) ok = 0;
    }
  } else if (ok) {
    inst.lossless.corePresent = core ? 1 : 0;
    for (int i = 0; i < ZOR_DECODER_NUM_REPLACEMENT_PAIRS; ++i) {
      inst.lossless.replacementSets[i][0] = inst.config->replacement[i].groupIndex;
      inst.lossless.replacementSets[i][1] = inst.config->replacement[i].channelSetIndex;
    }
    zorUInt32 perSubSubFrame = 0;
    ok = zorDecoderLossLessFrameStart(&inst.lossless, &perSubSubFrame);
    inst.losslessValid = ok ? 1 : 0;
    if (ok && max6 && core) asset->bPresent[ZOR_ASSET_XLL] = 0;
  }
  if (!XLLPresent(asset)) return;
  if (!ok) {
    if (x && x->bXllSyncPresent)
      ZOR_DEBUG(ZOR_DEBUG_WARN, "lossless frame %i is corrupt\n", static_cast<int>(inst.frameNumber));
    inst.frameFailed = 1;
    zorResetXLLStreams(&inst, 1);
    inst.losslessValid = 0;
    return;
  }
  zorDecoderXLLGetLLChlMap(inst.pLosslessInstance, inst.coreAMODE);
  inst.losslessLayout.channelMask =
      zorDecoderXLLGetChannelMask(inst.pLosslessInstance, inst.representationType, remapDisabled);
  if (!core) {
    zorDecoderInitCoreDownmixer(&inst);
    zorDecoderInitXLLDownmixer(&inst);
    zorUInt32 setIndex = 0;
    const zorInt32 amode = static_cast<zorInt32>(zorDecoderXLLGetLLAMODE(inst.pLosslessInstance, &setIndex, 0));
    const zorInt32 lfe = (inst.losslessLayout.channelMask & 0x20u) ? 1 : 0;
    inst.coreDownmixer.sourceAmode = inst.losslessDownmixer.sourceAmode = amode;
    inst.coreDownmixer.sourceLfe = inst.losslessDownmixer.sourceLfe = lfe;
    zorXLLInitDwnMixCoeffs(inst.pLosslessInstance, &inst.losslessDownmixer, &inst.coreDownmixerConfig);
  }
}

// Sub-sub-frames of the current sub-frame, from the core or else the lossless decoder.
zorUInt32 subSubFrameCount(zorCADecoderInstance &inst, bool core, zorUInt8 coreCount) {
  if (core) return coreCount;
  zorUInt32 n = 0;
  zorDecoderLossLessGetNumSubSubFrames(&inst.lossless, &n);
  return n;
}

bool doubledOutput(const zorCADecoderInstance &inst) {
  return inst.config && (inst.config->upSampleRate > 48000 || inst.config->coreInterpolationX2);
}

void setUpInterpolation(zorCADecoderInstance &inst, zorAssetSegments *asset,
                        const zorPreviousFrame *prev, bool useLossy) {
  inst.interpolate96k = 0;
  inst.lfeDoubled = 0;
  zorPCMDescriptor &out = inst.output;
  const bool validLossless = XLLPresent(asset) && inst.losslessValid;
  if (validLossless) {
    // Lossless rates above 96 kHz are decoded at 96 kHz.
    zorUInt32 rate = asset->pAsset ? asset->pAsset->nuMaxSampleRate : 0;
    if (rate > 96000) rate = 96000;
    if (rate > 48000) inst.interpolate96k = 1;
  } else if (prev && prev->bPresent[ZOR_PREV_XLL] && prev->sampleRate > 48000) {
    inst.interpolate96k = 1;
  }
  if (CorePresent(asset)) {
    if (useLossy) {
      const zorUInt32 rate = inst.subbandSamples.sampleRate;
      for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) out.sampleRate[s] = rate;
    }
    out.numSamples = kCoreSamplesPerSubSubFrame;
    if (doubledOutput(inst)) {
      out.numSamples *= 2;
      for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) out.sampleRate[s] *= 2;
      inst.interpolate96k = 1;
      inst.lfeDoubled = 1;
    }
  }
  if (PreviousFrameHadValidXLL(prev)) {
    out.numSamples = prev->numSamples;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) out.sampleRate[s] = prev->sampleRate;
  }
}

void clearCoreHistories(zorCADecoderInstance &inst) {
  clearADPCMHistory(&inst.adpcmHistory, 0, ZOR_CORE_EXT_PRM_CHANNELS);
  zorClearSynthesisHistory(&inst.synthesis, 0, ZOR_CORE_EXT_PRM_CHANNELS);
  zorClearLFEMemory(&inst.synthesis);
  zorClearLFE(&inst.synthesis);
  zeroChannelBuffers(inst);
}

void clearSpeakerMappings(zorPCMDescriptor &out) {
  out.speakerMask = 0;
  for (zorInt32 *&b : out.sampleBuffer) b = nullptr;
}

void setBitWidths(zorPCMDescriptor &out, zorUInt32 width) {
  for (zorUInt16 &w : out.bitWidth) w = static_cast<zorUInt16>(width);
}

void finishFrame(zorCADecoderInstance &inst, zorAssetSegments *asset, const zorPreviousFrame *prev) {
  ++inst.frameNumber;
  if (!inst.frameFailed && !inst.failureLatched) ++inst.goodFrames;
  if (inst.frameFailed) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Decode frame %d failed\n", static_cast<int>(inst.frameNumber));
    inst.failureLatched = 1;
  }
  if (prev && prev->bPresent[ZOR_PREV_XLL] && prev->sampleRate > 48000) {
    if (XLLPresent(asset) && inst.losslessValid)
      inst.erroredLosslessFrames = 0;
    else if (XLLPresent(asset))
      ++inst.erroredLosslessFrames;
    else if (!(inst.config && inst.config->decodeOnlyCore))
      ++inst.erroredLosslessFrames;
  }
}

}  // namespace

extern "C" {

void zorResetXLLStreams(zorCADecoderInstance *inst, zorUInt32 discontinuity) {
  ZOR_CHECK_PTR_VOID(inst);
  if (discontinuity == 1) ResetDecimationHistory(&inst->decimator.stages);
  zorXLLDownMixLacunaInc(inst->pLosslessInstance);
}

void zorResetStreams(zorCADecoderInstance *inst) {
  ZOR_CHECK_PTR_VOID(inst);
  zorClearSynthesisHistory(&inst->synthesis, 0, ZOR_CORE_EXT_PRM_CHANNELS);
  zorClearLFEMemory(&inst->synthesis);
  zorXLLDownMixLacunaInc(inst->pLosslessInstance);
  inst->output.speakerMask = 0;
  inst->losslessLayout.channelMask = 0;
  zorClearLFE(&inst->synthesis);
  for (zorUInt32 c = 0; c < inst->maxChannels; ++c)
    if (inst->channelBuffers[c])
      std::memset(inst->channelBuffers[c], 0, ZOR_CA_CHANNEL_BUFFER_SAMPLES * sizeof(zorInt32));
}

zorInt32 zorDecoderInitialiseCoreDownmixCoefficients(zorCADecoderInstance *inst) {
  ZOR_CHECK_PTR(inst, 0);
  zorDownmixer &dm = inst->coreDownmixer;
  const zorInt32 source = dm.sourceAmode > static_cast<zorInt32>(inst->coreAMODE)
                              ? dm.sourceAmode
                              : static_cast<zorInt32>(inst->coreAMODE);
  zorInt32 ok = zorDownmixerInitialiseDefaultCoefficients(&dm, source, static_cast<zorInt32>(inst->coreLFEPresent));
  const zorCoreAuxInfo &aux = inst->core.auxInfo;
  if (ok && aux.embeddedDownmixPresent &&
      dm.destinationAmode == zorDownmixerAmodeFromDownmixType(aux.downmixType)) {
    ok = zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(
        &dm, aux.downmixType, aux.downmixCodes,
        static_cast<zorUInt32>(zorDownmixerNumChannels(static_cast<zorInt32>(inst->coreAMODE))),
        inst->coreLFEPresent, aux.downmixRows);
  }
  if (ok) ok = zorDownmixerScaleCoefficients(&dm);
  return ok;
}

zorInt32 zorDecoderChannelMapping(zorCADecoderInstance *inst, const zorPreviousFrame *prev,
                                  zorAssetSegments *asset, zorUInt32 remapDisabled) {
  ZOR_CHECK_PTR(inst, 0);
  ZOR_CHECK_PTR(asset, 0);
  zorPCMDescriptor &out = inst->output;
  zorUInt32 indicator = 0;
  const bool core = CorePresent(asset) != 0;
  const bool validLossless = XLLPresent(asset) && inst->losslessValid;
  zorInt32 ok = 1;
  zorCALosslessLayout &ll = inst->losslessLayout;
  if (validLossless && inst->pLosslessInstance->frameDelay == 0) {
    zorUInt32 segments = inst->lossless.segmentsPerSubSubFrame;
    zorSetupScalableLSBs(&inst->lossless, &segments);
    if (!inst->pLosslessInstance->embDwnMixFirstFrame) {
      zorDecoderLossLessInverseScaleLossy(inst->pLosslessInstance, inst->outputChannels, 0,
                                          inst->primaryAudioHeader.primaryChannels, inst->subbandSamples.bitWidth);
      ok = zorDecoderLossLessCombine(&inst->lossless, inst->outputChannels);
      for (zorUInt32 seg = 0; ok && seg < inst->lossless.segmentsPerSubSubFrame; ++seg)
        zorXLLMSBLSB(&inst->lossless, 0, seg, ll.table);
    } else if (core) {
      zorDecoderInitialiseCoreDownmixCoefficients(inst);
      ok = zorDecoderLossLessOutputCore(&inst->lossless, inst->outputChannels, ll.table);
    }
    if (!inst->bOne2OneMapping) {
      if (inst->representationType == 1) {
        if (remapDisabled)
          indicator = 1;
        else
          zorDecoderLossLessAmbisonicReconstruct(inst->pLosslessInstance, inst->outputChannels, ll.table,
                                                 ll.speakerMap, &inst->decimator.stages, &ll.reconstructState);
      } else if (inst->representationType == 2) {
        indicator = 2;
      } else if (inst->representationType == 3) {
        indicator = 4;
      }
    }
    out.numSamples = inst->pLosslessInstance->sampleCount;
    clearSpeakerMappings(out);
    if (ok)
      ok = zorDecoderLossLessMapXLLCh(ll.numChannels, ll.channelMap, ll.speakerTable, ll.channelToSpeaker,
                                      ll.channels, out.sampleBuffer);
  } else if (PreviousFrameHadValidXLL(prev) && !validLossless) {
    // Lossless data lost: the core keeps the layout of the previous frames.
    // (Valid data still in its initial delay takes the core path.)
    zorDecoderInitialiseCoreDownmixCoefficients(inst);
    setBitWidths(out, inst->subbandSamples.bitWidth);
    clearSpeakerMappings(out);
    zorUInt32 count = prev->numLosslessChannels;
    if (count > ZOR_PCM_NUM_SLOTS) count = ZOR_PCM_NUM_SLOTS;
    zorInt32 *channels[ZOR_PCM_NUM_SLOTS];
    zorUInt32 toSpeaker[ZOR_PCM_NUM_SLOTS];
    std::memcpy(channels, prev->losslessChannels, sizeof channels);
    zorDecoderLossLessMapCoreChXLLCh(count, prev->channelMap, prev->channelToSpeaker, inst->outputChannels,
                                     channels, inst->primaryAudioHeader.primaryChannels);
    ok = zorDecoderLossLessMapXLLCh(count, prev->channelMap, prev->channelToSpeaker, toSpeaker, channels,
                                    out.sampleBuffer);
  } else {
    if (!core) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "No core or xll present - illegal format for CA.\n");
      return 0;
    }
    zorDecoderInitialiseCoreDownmixCoefficients(inst);
    // Read from this asset: the decoder's copies are only taken with lossless data.
    const zorSubstreamAsset *d = asset->pAsset;
    if (asset->bPresent[ZOR_ASSET_EXSS_CORE] && d && !d->one2OneMapChannels2Speakers.bOne2OneMapping &&
        d->nuRepresentationType == 3)
      indicator = 4;
    setBitWidths(out, inst->subbandSamples.bitWidth);
    const zorUInt32 rate = out.sampleRate[0];
    for (zorUInt32 &r : out.sampleRate) r = rate;
    clearSpeakerMappings(out);
    ok = zorDecoderCoreMapCoreCh(&inst->core, out.sampleBuffer, inst->outputChannels,
                                 static_cast<zorUInt32>(inst->coreDownmixer.destinationAmode),
                                 inst->coreLFEPresent, &out.speakerMask, &out.flags);
  }
  inst->representationIndicator = indicator;
  return ok;
}

zorInt32 zorCAFrameParser(zorCADecoderInstance *inst, zorAssetSegments *asset, zorUInt32 *total,
                          zorUInt32 remapDisabled, const zorPreviousFrame *prev,
                          zorUInt32 discontinuity) {
  ZOR_CHECK_PTR(inst, 0);
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(total, 0);
  ZOR_CHECK_PTR(inst->config, 0);
  zorInt32 ok = 1;
  const bool lossless = XLLPresent(asset) != 0;
  if (!inst->initialised) {
    zorDecoderCoreInitialize(&inst->core, &inst->primaryAudioHeader, &inst->sideInfo, &inst->vqIndexes,
                             &inst->subbandSamples, &inst->adpcmHistory);
    // Doubled output is only made by the 64-band lossless synthesis: a lossy
    // synthesis would fail every sub-sub-frame of such a configuration.
    inst->synthesisSettings.filterType = (lossless || doubledOutput(*inst)) ? 0 : 1;
    inst->synthesisSettings.force24BitLfe = inst->config->force24BitLfeSynthesis;
    ok = zorDecoderSynthesisInitialize(&inst->synthesisSettings, &inst->synthesis);
    if (ok) ok = extnInitialize(*inst);
    inst->initialised = ok ? 1 : 0;
  } else if (lossless) {
    if (PreviousFrameHadValidXLL(prev)) zorDecoderLossLessFrameEnd(&inst->lossless);
    zorXLLDecrementFrameDelay(&inst->lossless);
  }
  if (!lossless) zorResetXLLStreams(inst, discontinuity);

  *total = 0;
  inst->subFrameIndex = 0;
  inst->subSubFrameIndex = -1;
  inst->frameBroken = 0;
  inst->subFramesPerFrame = 0;
  inst->subSubFramesPerSubFrame = 0;
  const bool core = CorePresent(asset) != 0;
  zorBitstreamSegment *seg = core ? coreSegment(asset) : nullptr;
  zorUInt8 subFrames = 0, subSubFrames = 0;
  if (ok) {
    zeroChannelBuffers(*inst);
    if (core) {
      ok = zorDecoderCoreDecodeHeader(&inst->core, seg, &subFrames, &inst->dialNormCode);
      inst->coreAMODE = inst->core.frameHeader.AMODE;
      inst->coreLFEPresent = zorDecoderCoreIsLFEPresent(&inst->core) ? 1 : 0;
      inst->coreDownmixer.sourceAmode = static_cast<zorInt32>(inst->coreAMODE);
      inst->coreDownmixer.sourceLfe = static_cast<zorInt32>(inst->coreLFEPresent);
    }
  }
  if (ok) {
    extnDecodeHeader(*inst, asset, prev, remapDisabled);
    inst->subFramesPerFrame = core ? subFrames : 1;
    if (core) ok = zorDecoderCoreDecodeSubFrame(&inst->core, seg, &inst->lfeData, &subSubFrames);
    inst->subSubFramesPerSubFrame = subSubFrameCount(*inst, core, subSubFrames);
    if (ok) *total = inst->subFramesPerFrame * inst->subSubFramesPerSubFrame;
  }
  if (core && ok) {
    ok = zorDecoderCoreDecodeRev2AuxData(&inst->core, seg, subFrames, subSubFrames, &inst->rev2DialNorm,
                                         &inst->rev2DialNormPresent);
    if (!ok) ZOR_DEBUG(ZOR_DEBUG_DEBG, "unable to decode Rev2Aux header");
  }
  if (!ok) *total = 0;
  return ok;
}

zorInt32 zorDecodeSubSubFrame(zorCADecoderInstance *inst, const zorPreviousFrame *prev,
                              zorAssetSegments *asset, zorUInt32 remapDisabled,
                              zorPCMDescriptor **output) {
  ZOR_CHECK_PTR(inst, 0);
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(output, 0);
  *output = &inst->output;
  // Calls beyond the frame's total decode nothing.
  if (inst->subSubFramesPerSubFrame == 0 ||
      static_cast<zorUInt32>(inst->subFrameIndex) >= inst->subFramesPerFrame)
    return 0;
  if (inst->subSubFrameIndex + 1 >= static_cast<zorInt32>(inst->subSubFramesPerSubFrame)) {
    ++inst->subFrameIndex;
    inst->subSubFrameIndex = 0;
    if (static_cast<zorUInt32>(inst->subFrameIndex) >= inst->subFramesPerFrame) return 0;
  } else {
    ++inst->subSubFrameIndex;
  }
  const bool core = CorePresent(asset) != 0;
  zorBitstreamSegment *seg = core ? coreSegment(asset) : nullptr;
  const bool lastSubFrame = static_cast<zorUInt32>(inst->subFrameIndex) + 1 == inst->subFramesPerFrame;
  const bool last = lastSubFrame && inst->subSubFrameIndex + 1 == static_cast<zorInt32>(inst->subSubFramesPerSubFrame);
  zorInt32 ok = inst->frameBroken ? 0 : 1;

  if (ok && inst->subSubFrameIndex == 0 && inst->subFrameIndex >= 1) {
    zorUInt8 coreCount = 0;
    if (core) ok = zorDecoderCoreDecodeSubFrame(&inst->core, seg, &inst->lfeData, &coreCount);
    const zorUInt32 count = subSubFrameCount(*inst, core, coreCount);
    if (count != inst->subSubFramesPerSubFrame) {
      // The frame's total was fixed by the parse: another count would drop
      // blocks or index the core past its count. The frame fails.
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "SubSubFrame count differs between sub frames");
      inst->frameBroken = 1;
      ok = 0;
    }
  }

  zorInt32 useLossy = 1;
  const bool validLossless = XLLPresent(asset) && inst->losslessValid;
  if (validLossless) useLossy = zorUseLossyDecoder(inst->pLosslessInstance, codingModeOf(asset));

  zorInt32 coreOk = 1;
  if (ok && core && useLossy) {
    coreOk = zorDecoderCoreDecodeSubSubFrame(&inst->core, seg, &inst->coreSamples,
                                             static_cast<zorInt8>(inst->subSubFrameIndex));
    if (coreOk)
      coreOk = zorDecoderCoreProcessAudioSubband(&inst->core, inst, static_cast<zorInt8>(inst->subSubFrameIndex + 1));
  }
  if (ok && validLossless && inst->losslessValid) {
    inst->lossless.subFrame = static_cast<zorUInt32>(inst->subFrameIndex);
    inst->lossless.subSubFrame = static_cast<zorUInt32>(inst->subSubFrameIndex);
    for (zorUInt32 s = 0; s < inst->lossless.segmentsPerSubSubFrame && inst->losslessValid; ++s)
      if (!zorDecoderLossLessDecodePartial(&inst->lossless, 0)) ok = 0;
    const zorUInt32 coreChannels = useLossy ? inst->primaryAudioHeader.primaryChannels : 0;
    zorCALosslessLayout &ll = inst->losslessLayout;
    zorDecoderLossLessMapCoreChXLLCh(ll.numChannels, ll.channelMap, ll.speakerTable, inst->outputChannels,
                                     ll.channels, coreChannels);
    zorUInt32 x = 0;
    zorXLLDeriveNumXChannels(inst->pLosslessInstance, &x);
    inst->extensionChannels = static_cast<zorUInt8>(x);
  }

  setUpInterpolation(*inst, asset, prev, useLossy != 0);

  if (ok && core && useLossy) {
    if (!coreOk) {
      clearCoreHistories(*inst);
      ok = 0;
    } else if (!zorDecoderSynthesisProcessSubSubFrame(inst, &inst->synthesis, inst->outputChannels,
                                                      inst->lfeData, inst->coreSamples,
                                                      inst->interpolate96k, inst->lfeDoubled,
                                                      static_cast<zorUInt32>(inst->subSubFrameIndex))) {
      ok = 0;
    }
  }
  if (inst->frameBroken) zeroChannelBuffers(*inst);

  if (ok) ok = zorDecoderChannelMapping(inst, prev, asset, inst->defaultSpeakerRemapDisabled == 1 ? 1 : remapDisabled);

  if (last && ok && core && useLossy) {
    if (!zorDecoderCoreDecodeOptionalInformation(&inst->core, seg)) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "unable to decode optional information header");
      ok = 0;
    }
  }
  // Any failed sub-sub-frame fails the frame, not only the last one.
  if (!ok) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Decode sub frame %d of frame %d failed\n", static_cast<int>(inst->subFrameIndex),
              static_cast<int>(inst->frameNumber));
    inst->frameFailed = 1;
  }
  if (last) finishFrame(*inst, asset, prev);
  return ok;
}

}  // extern "C"
