// CA decoder frame parse and sub-sub-frame decode: the core through the core
// decoder and the synthesis, the lossless extension through the lossless
// decoder, and the choice between them.
#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_ca_decoder.h"
#include "core/zor_core_output.h"

namespace {

// Parses a frame and then decodes it one sub-sub-frame per call. zorCAFrameParser comes first: it
// sets up the decoders on first use, reads the core and lossless headers and fixes the number of
// sub-sub-frames. zorDecodeSubSubFrame then advances the position, decodes core and lossless data,
// decides whether the core is synthesised and lets zorDecoderChannelMapping fill inst->output.
// Both work on state in the decoder instance, chiefly the position counters, frameBroken and
// losslessValid. losslessValid can drop to 0 in mid-frame, and the rest of that frame then comes
// from the core.
constexpr zorUInt32 kCoreSamplesPerSubSubFrame = 256;

// The ZOR_ASSET_CORE segment wins when both are present. The fallback entry is returned without a
// check of its own, so callers ask CorePresent first.
zorBitstreamSegment *coreSegment(zorAssetSegments *asset) {
  return asset->bPresent[ZOR_ASSET_CORE] ? asset->pSegment[ZOR_ASSET_CORE]
                                         : asset->pSegment[ZOR_ASSET_EXSS_CORE];
}

// Without an asset descriptor the stream counts as component coded; the result feeds
// zorUseLossyDecoder.
zorUInt32 codingModeOf(const zorAssetSegments *asset) {
  return asset->pAsset ? asset->pAsset->nuCodingMode : ZOR_SUBSTREAM_CODING_COMPONENTS;
}

bool losslessMode(const zorCADecoderInstance &inst) { return inst.config && inst.config->mode == 1; }

// Pointers stay as they are and null entries are skipped. Cleared buffers make a block that
// decodes nothing silent instead of repeating samples of an earlier frame.
void zeroChannelBuffers(zorCADecoderInstance &inst) {
  for (zorUInt32 c = 0; c < inst.maxChannels; ++c)
    if (inst.channelBuffers[c]) std::memset(inst.channelBuffers[c], 0, ZOR_CA_CHANNEL_BUFFER_BYTES);
}

// Run from the first parse after initialisation. A configuration whose mode is not 1 returns 1
// with the lossless decoder untouched, so decoding the core alone is not an error.
zorInt32 extnInitialize(zorCADecoderInstance &inst) {
  if (!losslessMode(inst)) return 1;
  inst.lossless.initRecord[0] = inst.config->max6ChannelMode;
  inst.lossless.initRecord[1] = 0;
  inst.lossless.instance = inst.pLosslessInstance;
  if (!zorDecoderLossLessInitialize(inst.lossless.initRecord, inst.pLosslessInstance)) return 0;
  return zorDecoderInitXLLDownmixer(&inst);
}

// The lossless header of the frame; its outcome shows only in the flags.
void extnDecodeHeader(zorCADecoderInstance &inst, zorAssetSegments *asset, const zorPreviousFrame *prev,
                      zorUInt32 remapDisabled) {
  // Reset ahead of the early return below, so that a frame without lossless data does not inherit
  // these values from the frame before.
  inst.extensionChannels = 0;
  inst.losslessStopped = 0;
  if (!XLLPresent(asset)) {
    inst.losslessValid = 0;
    // Marks the change from a frame with lossless data to one without.
    if (prev && prev->bPresent[ZOR_PREV_XLL]) inst.losslessStopped = 1;
    return;
  }
  const bool core = CorePresent(asset) != 0;
  const zorSubstreamAsset *d = asset->pAsset;
  // Without a descriptor the mapping counts as one to one with type 0, and
  // zorDecoderChannelMapping then does no representation step.
  inst.bOne2OneMapping = d ? d->one2OneMapChannels2Speakers.bOne2OneMapping : 1;
  inst.representationType = d ? d->nuRepresentationType : 0;
  inst.defaultSpeakerRemapDisabled = remapDisabled;
  inst.lossless.instance = inst.pLosslessInstance;
  inst.lossless.segment = asset->pSegment[ZOR_ASSET_XLL];
  inst.lossless.one2OneMapChannels2Speakers = inst.bOne2OneMapping;
  inst.lossless.representationType = static_cast<zorUInt8>(inst.representationType);
  inst.lossless.soundFieldRejected = remapDisabled;
  // Validated with the configuration; kept in range here all the same.
  const zorInt32 soundField = inst.config->soundFieldIndex;
  inst.lossless.soundFieldIndex = soundField >= -1 && soundField <= 3 ? soundField : -1;
  inst.pLosslessInstance->invEmbDwnMixNeeded = inst.coreDownmixer.destinationSupported != 1 ? 1 : 0;
  zorInt32 ok = 1;
  // With a core, the parser has already stored its amode and LFE flag in coreDownmixer. Without
  // one the source layout is known once the lossless header has been read, so the coefficients are
  // set at the end of this method instead.
  if (core) ok = zorXLLInitDwnMixCoeffs(inst.pLosslessInstance, &inst.losslessDownmixer, &inst.coreDownmixer);

  zorUInt32 smoothingBytes = 0;
  const zorSubstreamXllParams *x = d ? d->pXllParams : nullptr;
  // The buffer size is in units of 1024 bytes: 4 gives 4096. Without sync information it stays 0
  // and the frame starts in the normal way.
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
    // The two arrays have separately defined sizes; stopping at the smaller one keeps both indexes
    // in range.
    for (int i = 0; i < ZOR_DECODER_NUM_REPLACEMENT_PAIRS && i < static_cast<int>(ZOR_XLL_REPLACEMENT_PAIRS); ++i) {
      inst.lossless.replacementSets[i].group = static_cast<zorUInt8>(inst.config->replacement[i].groupIndex);
      inst.lossless.replacementSets[i].chSetIndex = static_cast<zorUInt8>(inst.config->replacement[i].channelSetIndex);
    }
    zorUInt32 frameValid = 0;
    inst.losslessBands = inst.losslessDecodedSets = 0;
    // This call uses the segment, the sound field and the replacement sets stored above, so it has
    // to come after them. The band and set counts it returns drive the decode loop and
    // zorSetupScalableLSBs later.
    ok = zorDecoderLossLessFrameStart(&inst.lossless, &inst.losslessBands, &inst.losslessDecodedSets,
                                      &inst.losslessDownmixer, &inst.coreDownmixer, &frameValid);
    // A call that succeeds but reports no valid frame leaves ok at 1: the frame is not failed, but
    // its lossless data is not used.
    inst.losslessValid = ok && frameValid ? 1 : 0;
    // The lossless frame has been started by now, but with max6ChannelMode set and a core present
    // its presence is withdrawn, so output comes from the core.
    if (ok && max6 && core) asset->bPresent[ZOR_ASSET_XLL] = 0;
  }
  // Asked again because the branches above may have withdrawn the lossless data. Such a frame
  // leaves here without being marked as failed.
  if (!XLLPresent(asset)) return;
  if (!ok) {
    if (x && x->bXllSyncPresent)
      ZOR_DEBUG(ZOR_DEBUG_WARN, "lossless frame %i is corrupt\n", static_cast<int>(inst.frameNumber));
    // The failure is not returned to the parser. finishFrame picks it up from this flag, while
    // clearing losslessValid sends the sub-sub-frames to the core.
    inst.frameFailed = 1;
    zorResetXLLStreams(&inst, 1);
    inst.losslessValid = 0;
    return;
  }
  zorDecoderXLLInstance *xll = inst.pLosslessInstance;
  zorDecoderXLLGetLLChlMap(xll, inst.coreAMODE);
  zorDecoderXLLGetChannelMask(xll, inst.representationType, inst.lossless.soundFieldRejected);
  // With no core header to describe the source, the layout comes from the lossless decoder. The
  // source fields are written after both downmixers are initialised and before the coefficient
  // call, which works from them.
  if (!core) {
    zorDecoderInitCoreDownmixer(&inst);
    zorDecoderInitXLLDownmixer(&inst);
    zorUInt8 setIndex = 0;
    const zorInt32 amode = static_cast<zorInt32>(zorDecoderXLLGetLLAMODE(xll, &setIndex, 0));
    // A negative index means no LFE; index 0 is a real channel and counts as present.
    const zorInt32 lfe = xll->lfeLLChannelIndex >= 0 ? 1 : 0;
    inst.coreDownmixer.sourceAmode = inst.losslessDownmixer.sourceAmode = amode;
    inst.coreDownmixer.sourceLfe = inst.losslessDownmixer.sourceLfe = lfe;
    zorXLLInitDwnMixCoeffs(xll, &inst.losslessDownmixer, &inst.coreDownmixer);
  }
}

// Points every output LL channel at a channel buffer: those carrying core
// channels at the core's (the lossless map), the others at buffers no core
// channel uses.
void pointLosslessChannels(zorCADecoderInstance &inst, zorUInt32 coreChannels) {
  const zorDecoderXLLInstance *x = inst.pLosslessInstance;
  zorInt32 **ll = inst.losslessLayout.channels;
  // Emptied first, so that after the map call a null slot means that no core channel was placed
  // there.
  for (zorUInt32 k = 0; k < ZOR_PCM_NUM_SLOTS; ++k) ll[k] = nullptr;
  zorDecoderLossLessMapCoreChXLLCh(x->numOutputChannels, x->lfeLLChannelIndex, x->llChannelMap, inst.outputChannels,
                                   ll, coreChannels);
  // The search goes on from the last buffer taken instead of starting again. With slots 0 and 1 on
  // buffers 0 and 2 and four output channels, slot 2 passes buffer 0 and takes 1, then slot 3
  // passes 2 and takes 3. If the buffers run out, the slot stays null.
  zorUInt32 next = 0;
  for (zorUInt32 k = 0; k < x->numOutputChannels && k < ZOR_CA_RUNTIME_CHANNELS; ++k) {
    if (ll[k]) continue;
    for (; next < inst.maxChannels && !ll[k]; ++next) {
      zorInt32 *b = inst.channelBuffers[next];
      bool used = false;
      // The scan covers the whole runtime range, so core channels mapped beyond numOutputChannels
      // keep their buffers too. A null buffer equals the still empty slot k and is passed over as
      // used.
      for (zorUInt32 j = 0; j < ZOR_CA_RUNTIME_CHANNELS && !used; ++j) used = ll[j] == b;
      if (!used) ll[k] = b;
    }
  }
}

// An active downmix takes its inputs in core order: a core channel the
// decoded lossless channels do not carry comes from the core, which must then
// be synthesised even where the lossless channels alone would not need it.
bool downmixReadsCoreOnlyChannels(const zorCADecoderInstance &inst) {
  const zorDecoderXLLInstance *x = inst.pLosslessInstance;
  const zorDownmixer &dm = inst.coreDownmixer;
  // The range test also guards the table lookup below, which takes sourceAmode as its index.
  if (!x || dm.enable != 1 || dm.sourceAmode < 0 || dm.sourceAmode >= 16) return false;
  // At most five map entries are looked at. An entry not below numOutputChannels has no decoded
  // lossless channel: with two output channels and a map starting 0, 1, 2, the third entry gives
  // true.
  zorUInt32 n = zorXLLAmodeChannelCount[dm.sourceAmode];
  if (n > 5) n = 5;
  for (zorUInt32 j = 0; j < n; ++j)
    if (x->llChannelMap[j] >= x->numOutputChannels) return true;
  return false;
}

// Sub-sub-frames of the current sub-frame, from the core or else the lossless decoder.
zorUInt32 subSubFrameCount(zorCADecoderInstance &inst, bool core, zorUInt8 coreCount) {
  if (core) return coreCount;
  // Stays 0 if the lossless decoder supplies no count. The frame total is then 0 and
  // zorDecodeSubSubFrame returns at its first test.
  zorUInt32 n = 0;
  zorDecoderLossLessGetNumSubSubFrames(&inst.lossless, &n);
  return n;
}

// The limit is exclusive: 48000 does not double, 96000 does. The filter choice in zorCAFrameParser
// and the sample count in setUpInterpolation both ask here, and they must agree for the synthesis
// to deliver the doubled block.
bool doubledOutput(const zorCADecoderInstance &inst) {
  return inst.config && (inst.config->upSampleRate > 48000 || inst.config->coreInterpolationX2);
}

// Settles block length, rates and interpolation in steps where a later one overrides an earlier
// one: current lossless data or the rate of the previous frame, then the core, then the layout of
// a previous valid lossless frame. It must run after the lossless sets are decoded, because it
// reads losslessValid, and before the synthesis, which takes interpolate96k and lfeDoubled.
void setUpInterpolation(zorCADecoderInstance &inst, zorAssetSegments *asset,
                        const zorPreviousFrame *prev, bool useLossy) {
  inst.interpolate96k = 0;
  inst.lfeDoubled = 0;
  zorPCMDescriptor &out = inst.output;
  const bool validLossless = XLLPresent(asset) && inst.losslessValid;
  if (validLossless) {
    // Sets above 96 kHz give band 0 only: each split into two bands halves
    // the rate (192 and 384 kHz to 96, 176.4 to 88.2, 128 to 64).
    for (zorUInt32 &r : inst.losslessLayout.decoded.sampleRate)
      while (r > 96000) r /= 2;
    zorUInt32 rate = asset->pAsset ? asset->pAsset->nuMaxSampleRate : 0;
    if (rate > 96000) rate = 96000;
    if (rate > 48000) inst.interpolate96k = 1;
  } else if (prev && prev->bPresent[ZOR_PREV_XLL] && prev->sampleRate > 48000) {
    // The lossless data is gone but the previous frame ran above 48 kHz, so the core is
    // interpolated to keep up with that rate.
    inst.interpolate96k = 1;
  }
  if (CorePresent(asset)) {
    if (useLossy) {
      // The rate is written afresh for a core that is synthesised, so the doubling below starts
      // from the core rate: 48000 gives 96000 with 512 samples, and the next block gives the same
      // again.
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
  // This has the last word here, so block length and rate do not jump between frames. If the
  // current lossless data is valid, zorDecoderChannelMapping still replaces numSamples with the
  // decoded count.
  if (PreviousFrameHadValidXLL(prev)) {
    out.numSamples = prev->numSamples;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) out.sampleRate[s] = prev->sampleRate;
  }
}

// Used when a core block that is needed fails to decode. The predictor and filter memories reach
// back over earlier blocks, and without this the damage would be heard in the blocks that follow.
void clearCoreHistories(zorCADecoderInstance &inst) {
  clearADPCMHistory(&inst.adpcmHistory, 0, ZOR_CORE_EXT_PRM_CHANNELS);
  zorClearSynthesisHistory(&inst.synthesis, 0, ZOR_CORE_EXT_PRM_CHANNELS);
  zorClearLFEMemory(&inst.synthesis);
  zorClearLFE(&inst.synthesis);
  zeroChannelBuffers(inst);
}

// Done before a mapping call, so that a slot it does not fill reads as empty instead of pointing
// at the previous block's channel.
void clearSpeakerMappings(zorPCMDescriptor &out) {
  out.speakerMask = 0;
  for (zorInt32 *&b : out.sampleBuffer) b = nullptr;
}

void setBitWidths(zorPCMDescriptor &out, zorUInt32 width) {
  for (zorUInt16 &w : out.bitWidth) w = static_cast<zorUInt16>(width);
}

// Run when the last sub-sub-frame of a frame is reached, whether it decoded or not. The frame
// number goes up first, so the message below shows the number already advanced. goodFrames stops
// rising after the first failure, because failureLatched stays set until the decoder is
// initialised again or flushed.
void finishFrame(zorCADecoderInstance &inst, zorAssetSegments *asset, const zorPreviousFrame *prev) {
  ++inst.frameNumber;
  if (!inst.frameFailed && !inst.failureLatched) ++inst.goodFrames;
  if (inst.frameFailed) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Decode frame %d failed\n", static_cast<int>(inst.frameNumber));
    inst.failureLatched = 1;
  }
  // Follows streams whose previous frame was lossless above 48 kHz. Valid lossless data clears the
  // count and invalid data raises it. Missing data raises it too, unless decodeOnlyCore is set,
  // since the loss is then intended.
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

// Called when a frame has no lossless data or its header is corrupt. Just a discontinuity of
// exactly 1 clears the decimation history; with other values the filter runs on across the gap.
void zorResetXLLStreams(zorCADecoderInstance *inst, zorUInt32 discontinuity) {
  ZOR_CHECK_PTR_VOID(inst);
  if (discontinuity == 1) ResetDecimationHistory(inst->decimator.taps[0]);
  zorXLLDownMixLacunaInc(inst->pLosslessInstance);
}

// Silences the decoder while keeping its configuration, counters and buffer pointers, so decoding
// can go on without zorInitialiseDecoder.
void zorResetStreams(zorCADecoderInstance *inst) {
  ZOR_CHECK_PTR_VOID(inst);
  zorClearSynthesisHistory(&inst->synthesis, 0, ZOR_CORE_EXT_PRM_CHANNELS);
  zorClearLFEMemory(&inst->synthesis);
  zorXLLDownMixLacunaInc(inst->pLosslessInstance);
  inst->output.speakerMask = 0;
  if (inst->pLosslessInstance)
    std::memset(inst->pLosslessInstance->channelSpeaker, 0, sizeof inst->pLosslessInstance->channelSpeaker);
  zorClearLFE(&inst->synthesis);
  for (zorUInt32 c = 0; c < inst->maxChannels; ++c)
    if (inst->channelBuffers[c])
      std::memset(inst->channelBuffers[c], 0, ZOR_CA_CHANNEL_BUFFER_SAMPLES * sizeof(zorInt32));
}

zorInt32 zorDecoderInitialiseCoreDownmixCoefficients(zorCADecoderInstance *inst) {
  ZOR_CHECK_PTR(inst, 0);
  zorDownmixer &dm = inst->coreDownmixer;
  // The larger amode wins: a sourceAmode of 2 with a coreAMODE of 9 uses 9, and a negative
  // sourceAmode gives way to the core's.
  const zorInt32 source = dm.sourceAmode > static_cast<zorInt32>(inst->coreAMODE)
                              ? dm.sourceAmode
                              : static_cast<zorInt32>(inst->coreAMODE);
  zorInt32 ok = zorDownmixerInitialiseDefaultCoefficients(&dm, source, static_cast<zorInt32>(inst->coreLFEPresent));
  const zorCoreAuxInfo &aux = inst->core.auxInfo;
  // Default coefficients are in place by now. Codes from the stream replace them when they were
  // made for the destination layout in use; codes for another layout are ignored.
  if (ok && aux.embeddedDownmixPresent &&
      dm.destinationAmode == zorDownmixerAmodeFromDownmixType(aux.downmixType)) {
    ok = zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(
        &dm, aux.downmixType, aux.downmixCodes,
        static_cast<zorUInt32>(zorDownmixerNumChannels(static_cast<zorInt32>(inst->coreAMODE))),
        inst->coreLFEPresent, aux.downmixRows);
  }
  // Scaling comes last, so that it applies to default and embedded coefficients alike.
  if (ok) ok = zorDownmixerScaleCoefficients(&dm);
  return ok;
}

// Takes one of three paths: valid lossless data, a core standing in for lost lossless data, or the
// core alone. It must follow the synthesis, because the lossless path combines with core samples
// through the same channel buffers. The indicator stays 0 unless the channels do not map one to
// one to speakers.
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
  if (validLossless) {
    zorDecoderXLLInstance *x = inst->pLosslessInstance;
    zorSetupScalableLSBs(&inst->lossless, inst->losslessBands, inst->losslessDecodedSets);
    // While embDwnMixFirstFrame is set nothing is combined: the core goes out through the lossless
    // layout, or, without a core, the channels are passed on as decoded.
    if (!x->embDwnMixFirstFrame) {
      zorDecoderLossLessInverseScaleLossy(x, ll.channels, ll.decoded.numSamples,
                                          inst->primaryAudioHeader.primaryChannels, inst->coreLFEPresent);
      ok = zorDecoderLossLessCombine(&inst->lossless, ll.channels, &ll.decoded);
      for (zorUInt32 set = 0; ok && set < inst->losslessDecodedSets; ++set)
        zorXLLMSBLSB(&inst->lossless, 0, set, &ll.decoded);
    } else if (core) {
      zorDecoderInitialiseCoreDownmixCoefficients(inst);
      ok = zorDecoderLossLessOutputCore(&inst->lossless, ll.channels, &ll.decoded);
    }
    if (!inst->bOne2OneMapping) {
      // Type 1 is turned into speaker channels here, unless remapping is disabled, when the caller
      // is told by indicator 1. Types 2 and 3 are passed on unchanged and reported as 2 and 4.
      if (inst->representationType == 1) {
        if (remapDisabled)
          indicator = 1;
        else
          zorDecoderLossLessAmbisonicReconstruct(x, ll.channels, &ll.decoded, ll.table, ll.speakerMap,
                                                 &ll.reconstructState);
      } else if (inst->representationType == 2) {
        indicator = 2;
      } else if (inst->representationType == 3) {
        indicator = 4;
      }
    }
    // The decoded lossless length replaces the one chosen by setUpInterpolation.
    out.numSamples = ll.decoded.numSamples;
    clearSpeakerMappings(out);
    if (ok)
      ok = zorDecoderLossLessMapXLLCh(x->numOutputChannels, x->channelSpeaker, ll.channels, &inst->losslessDownmixer,
                                      &ll.decoded, &out);
  } else if (PreviousFrameHadValidXLL(prev) && !validLossless) {
    // Lossless data lost: the core keeps the layout of the previous frames.
    // (Valid data still in its initial delay takes the core path.)
    zorDecoderInitialiseCoreDownmixCoefficients(inst);
    setBitWidths(out, inst->subbandSamples.bitWidth);
    clearSpeakerMappings(out);
    zorUInt32 count = prev->numLosslessChannels;
    // The local array below has ZOR_PCM_NUM_SLOTS entries, and the count is used to index it.
    if (count > ZOR_PCM_NUM_SLOTS) count = ZOR_PCM_NUM_SLOTS;
    zorInt32 *channels[ZOR_PCM_NUM_SLOTS];
    // Works on a copy, because the core mapping writes into the array while the previous frame's
    // record is read-only here.
    std::memcpy(channels, prev->losslessChannels, sizeof channels);
    zorInt32 lfeIndex = -1;
    // 0x20 is the speaker bit of the LFE. Without a match the index stays -1, meaning no LFE.
    for (zorUInt32 k = 0; k < count; ++k)
      if (prev->channelToSpeaker[k] == 0x20u) lfeIndex = static_cast<zorInt32>(k);
    zorDecoderLossLessMapCoreChXLLCh(count, lfeIndex, prev->channelMap, inst->outputChannels, channels,
                                     inst->primaryAudioHeader.primaryChannels);
    ok = zorDecoderLossLessMapXLLCh(count, prev->channelToSpeaker, channels, &inst->losslessDownmixer, &ll.decoded,
                                    &out);
  } else {
    if (!core) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "No core or xll present - illegal format for CA.\n");
      return 0;
    }
    zorDecoderInitialiseCoreDownmixCoefficients(inst);
    // Read from this asset: the decoder's copies are only taken with lossless data.
    const zorSubstreamAsset *d = asset->pAsset;
    // This is for a core carried in the extension substream whose descriptor has type 3 without a
    // one-to-one mapping, reported with the same indicator as on the lossless path.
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

// Reads headers and the side information of the first sub-frame; zorDecodeSubSubFrame reads the
// later ones. The caller then makes total calls to zorDecodeSubSubFrame with the same asset, whose
// presence flags may have been changed here.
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
    // A setup that fails leaves the flag at 0, so the next frame tries it again.
    inst->initialised = ok ? 1 : 0;
  } else if (lossless) {
    // Closes the previous lossless frame before extnDecodeHeader starts a new one.
    if (PreviousFrameHadValidXLL(prev)) zorDecoderLossLessFrameEnd(&inst->lossless);
  }
  if (!lossless) zorResetXLLStreams(inst, discontinuity);

  *total = 0;
  inst->subFrameIndex = 0;
  // One before the first block, because zorDecodeSubSubFrame steps forward before it decodes; the
  // first call lands on 0.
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
      // Has to be stored before extnDecodeHeader, which hands this downmixer to the lossless
      // coefficient setup.
      inst->coreDownmixer.sourceAmode = static_cast<zorInt32>(inst->coreAMODE);
      inst->coreDownmixer.sourceLfe = static_cast<zorInt32>(inst->coreLFEPresent);
    }
  }
  if (ok) {
    // Comes before the count below: without a core, the number of sub-sub-frames is known to the
    // lossless decoder once its frame is started. Such a frame is treated as a single sub-frame.
    extnDecodeHeader(*inst, asset, prev, remapDisabled);
    inst->subFramesPerFrame = core ? subFrames : 1;
    if (core) ok = zorDecoderCoreDecodeSubFrame(&inst->core, seg, &inst->lfeData, &subSubFrames);
    inst->subSubFramesPerSubFrame = subSubFrameCount(*inst, core, subSubFrames);
    // Two sub-frames of four sub-sub-frames give a total of 8.
    if (ok) *total = inst->subFramesPerFrame * inst->subSubFramesPerSubFrame;
  }
  if (core && ok) {
    ok = zorDecoderCoreDecodeRev2AuxData(&inst->core, seg, subFrames, subSubFrames, &inst->rev2DialNorm,
                                         &inst->rev2DialNormPresent);
    if (!ok) ZOR_DEBUG(ZOR_DEBUG_DEBG, "unable to decode Rev2Aux header");
  }
  // Also covers a failure after the total was set, such as bad auxiliary data, so a caller looping
  // up to total decodes nothing.
  if (!ok) *total = 0;
  return ok;
}

// Decodes the next block and returns 1 on success. The output pointer refers to the decoder's own
// descriptor, which the next call overwrites, so the samples must be used before then.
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
  // With four sub-sub-frames per sub-frame, index 3 wraps to 0 of the next sub-frame. For two
  // sub-frames the calls run from (0,0) to (0,3) and from (1,0) to (1,3), and a ninth call returns
  // 0.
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

  // The parser has already read the side information of sub-frame 0; reading it again would put
  // the segment out of step.
  if (ok && inst->subSubFrameIndex == 0 && inst->subFrameIndex >= 1) {
    zorUInt8 coreCount = 0;
    if (core) ok = zorDecoderCoreDecodeSubFrame(&inst->core, seg, &inst->lfeData, &coreCount);
    const zorUInt32 count = subSubFrameCount(*inst, core, coreCount);
    if (count != inst->subSubFramesPerSubFrame) {
      // The frame's total was fixed by the parse: another count would drop
      // blocks or index the core past its count. The frame fails.
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "SubSubFrame count differs between sub frames");
      // Stays set until the next parse, so the remaining calls for this frame skip decoding and
      // give silence.
      inst->frameBroken = 1;
      ok = 0;
    }
  }

  zorInt32 useLossy = 1;
  const bool validLossless = XLLPresent(asset) && inst->losslessValid;
  // The lossless decoder says whether it needs the core's samples for this coding mode. Without
  // valid lossless data the core is used.
  if (validLossless) useLossy = zorUseLossyDecoder(inst->pLosslessInstance, codingModeOf(asset));
  if (validLossless && core && !useLossy && downmixReadsCoreOnlyChannels(*inst)) useLossy = 1;

  // The core is read even when its output is not needed: the next sub-frame
  // is read after it, and a lossless block that fails falls back on it.
  zorInt32 coreOk = 1;
  if (ok && core) {
    coreOk = zorDecoderCoreDecodeSubSubFrame(&inst->core, seg, &inst->coreSamples,
                                             static_cast<zorInt8>(inst->subSubFrameIndex));
    if (coreOk)
      coreOk = zorDecoderCoreProcessAudioSubband(&inst->core, inst, static_cast<zorInt8>(inst->subSubFrameIndex + 1));
  }
  if (ok && validLossless) {
    zorDecoderXLLInstance *x = inst->pLosslessInstance;
    zorCALosslessLayout &ll = inst->losslessLayout;
    // The segment index counts sub-sub-frames from the frame start, whatever
    // the core's sub-frame grouping: the running index as sub-frame 0.
    const zorUInt32 running =
        static_cast<zorUInt32>(inst->subFrameIndex) * inst->subSubFramesPerSubFrame +
        static_cast<zorUInt32>(inst->subSubFrameIndex);
    // The running index goes into the upper byte: sub-frame 1, index 2, with four per sub-frame is
    // 6 and gives 0x0600. The mask keeps the index to eight bits.
    inst->lossless.subFramePosition = static_cast<zorUInt16>((running & 0xFFu) << 8);
    inst->lossless.currentBand = 0;
    // A set that fails leaves the rest of the frame to the core.
    for (zorUInt32 set = 0; set < inst->losslessDecodedSets && inst->losslessValid; ++set) {
      inst->lossless.currentChSet = set;
      zorUInt32 valid = 0;
      zorDecoderLossLessDecodePartial(&inst->lossless, &ll.decoded, &valid, inst->decimator.taps[0],
                                      inst->decimator.values);
      if (!valid) inst->losslessValid = 0;
    }
    // Must come before the pointers are set: with the core in use its channels claim their buffers
    // first, otherwise a count of 0 lets the lossless channels take them.
    if (core && !inst->losslessValid) useLossy = 1;
    pointLosslessChannels(*inst, useLossy ? inst->primaryAudioHeader.primaryChannels : 0);
    zorUInt32 extension = 0;
    zorXLLDeriveNumXChannels(x, &extension);
    inst->extensionChannels = static_cast<zorUInt8>(extension);
  }

  setUpInterpolation(*inst, asset, prev, useLossy != 0);

  if (ok && core && useLossy) {
    // A core failure matters just here, where its output is needed. If the lossless channels
    // suffice, coreOk is ignored and the block succeeds.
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

  // Remapping is off if either the value stored with the lossless header or the argument of this
  // call says so.
  if (ok) ok = zorDecoderChannelMapping(inst, prev, asset, inst->defaultSpeakerRemapDisabled == 1 ? 1 : remapDisabled);

  // The optional information is read after the core's last audio block, hence the wait for the
  // last call.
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
