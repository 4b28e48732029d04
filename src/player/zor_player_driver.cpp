// The per-frame driver: segmenting, decoder choice, re-initialisation on
// layout changes, one sub-frame of decoding and the chain of stages after it.
#include "player/zor_player_driver.h"

#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_core_decoder.h"
#include "player/zor_fade_in.h"
#include "player/zor_player_seams.h"
#include "player/zor_audio_description.h"
#include "player/zor_secondary_audio.h"

namespace {

constexpr zorUInt32 kAllChannels = ZOR_FADE_IN_ALL_CHANNELS;
constexpr zorUInt32 kFramesPerReport = 100;
// Set by zorDecodeSubFrame in the flags of the primary output descriptor, for substream assets of
// representation type 0 whose channels do not map one to one to speakers.
constexpr zorUInt32 kOutputNotOneToOne = 0x1;

// Logs at critical level and returns. It does not stop the program, so the caller has to leave its
// function itself.
void fatalAssertion(const char *condition, zorInt32 line, const char *function) {
  zorDebug(ZOR_DEBUG_CRIT, function, line, "Assertion failed: %s, at line %d in function %s of file  %s\n",
           condition, line, function, __FILE__);
}

// The decoder writes through working pointers that the output stages may
// have redirected; each sub-frame starts from the decoder's own buffers.
void restoreWorkingPointers(zorCADecoderInstance *ca) {
  for (zorUInt32 c = 0; c < ZOR_CA_RUNTIME_CHANNELS; ++c) ca->outputChannels[c] = ca->channelBuffers[c];
  // The last runtime slot is pointed at the instance's own last channel, not at the buffer of the
  // same index. With a maxChannels of 6, for example, it gets channelBuffers[5]. When maxChannels
  // equals ZOR_CA_RUNTIME_CHANNELS the line changes nothing. maxChannels must be at least 1.
  ca->outputChannels[ZOR_CA_RUNTIME_CHANNELS - 1] = ca->channelBuffers[ca->maxChannels - 1];
}

void clearADPCM(zorCADecoderInstance *ca) { clearADPCMHistory(&ca->adpcmHistory, 0, ZOR_CORE_EXT_PRM_CHANNELS); }

// CA is tested first, so an asset that carries both CA and LBR data is decoded as CA. A null asset
// yields NONE, because both presence tests return 0 for it.
zorUInt32 streamTypeOf(const zorAssetSegments *a) {
  if (CAPresent(a) || XLLPresent(a)) return ZOR_PLAYER_DECODER_CA;
  if (LBRPresent(a)) return ZOR_PLAYER_DECODER_LBR;
  return ZOR_PLAYER_DECODER_NONE;
}

// Dial-norm and DRC read the core's levels and the asset of this frame.
const zorLevelSources *levelSources(zorPlayer *p, const zorAssetSegments *a) {
  return zorPlayerFillLevelSources(&p->primary, a, &p->primaryCoreLevels, &p->primaryLevelSources);
}

// Runs at the start of the next frame, before segmenting refills the asset, so currentAsset and
// the output still describe the frame just finished. An LBR frame has no CA decoder to pass and
// takes its channel count from the shared area. An asset with neither kind leaves the older record
// in place.
void recordPreviousFrame(zorPlayer *p) {
  zorAssetSegments *a = p->currentAsset;
  zorPlayerStreamState &st = p->primary;
  if (a == nullptr) return;
  if (CAPresent(a)) {
    zorUInt32 channels = 0;
    zorDecoderGetPrimaryChannelCount(st.caDecoder, a, &channels);
    zorRecordPreviousFrameDetails(&st.previousFrame, st.decoderType, st.caDecoder, a, st.output, channels);
  } else if (LBRPresent(a)) {
    zorRecordPreviousFrameDetails(&st.previousFrame, st.decoderType, nullptr, a, st.output,
                                  st.sharedArea->channelCount);
  }
}

// In block mode the shared area is also the CA decoder's scratch: when the
// decoder type changes, an LBR decoder that ran until now is ended while its
// state is intact, and any other state is forgotten (the CA decoder may have
// overwritten it, pointers included).
void leaveSharedArea(zorPlayerStreamState &st) {
  if (st.sharedArea == nullptr) return;
  // The old type has to come from previousFrame: st.decoderType already holds the new frame's
  // type, written by zorControlSegmentFrame before this is called.
  if (st.previousFrame.decoderType == ZOR_PLAYER_DECODER_LBR)
    zorLBRDecoderDeinitialize(st.sharedArea);
  else
    zorLBRDecoderForgetState(st.sharedArea);
}

// Rewinds the frame so that the next pass of segmentAndParse segments it from its beginning again.
// Without the rewind, the pass would go on from wherever the last one stopped reading.
void restartSegment(zorPlayer *p, zorBitstreamSegment *frame) {
  zorBitstreamMoveToStart(frame);
  p->currentFrame = frame;
}

// The segmenting and parsing of a new primary frame (sub-frame 0). 1 or 0;
// *done is set when the frame ends here (the caller returns the result).
zorInt32 segmentAndParse(zorPlayer *p, zorBitstreamSegment *frame, zorUInt32 discontinuity, zorUInt32 *reconfigure,
                         zorUInt32 *multipleAssets, zorInt32 *substreamId, zorInt32 *presentationIndex,
                         zorUInt8 *outputAssetMasks, bool *done) {
  ZORDecFramePlayerConfig *c = p->config;
  zorInt32 result = 1;
  // Each repeat follows a re-initialisation or the one-time limit, which do
  // not recur on their own; the cap keeps a stream that keeps changing from
  // holding the call.
  for (int pass = 0; pass < ZOR_PLAYER_MAX_SEGMENTING_PASSES; ++pass) {
    // Each continue below is reached with result at 1, so every pass segments afresh.
    if (result == 1) result = zorMultiAssetSegmenter(p, frame, &p->maxSampleRate);
    zorAssetSegments *a = p->currentAsset;
    // This flag and the next are only set here, never cleared, so the caller has to zero them
    // before the call. Both are judged even when segmenting failed.
    if (c->transEncoderConfig.enabled == 0 && (XLLPresent(a) || LBRPresent(a))) *reconfigure = 1;
    if (p->primarySegmenter.nuSelectedAssets >= 2 && c->multiAssetDecode == 0) *multipleAssets = 1;
    zorPlayerExchangePresentation(p, substreamId, presentationIndex, outputAssetMasks);

    // Result 0 together with reinitRequired is how zorMultiAssetSegmenter reports a changed
    // decoder type. A plain segmenting failure leaves the flag at 0 and falls through to the final
    // return, as does a re-initialisation that fails.
    if (result == 0 && p->reinitRequired == 1) {
      result = zorReinitialisePlayer(p, c);
      if (result == 1) {
        restartSegment(p, frame);
        continue;
      }
    }
    zorPlayerStreamState &st = p->primary;
    zorPreviousFrame &prev = st.previousFrame;
    a = p->currentAsset;
    if (result == 1 && CAPresent(a)) {
      zorCADecoderInstance *ca = st.caDecoder;
      // Cleared before the parse so that the check on frameFailed further down sees this frame's
      // failure and not an earlier one.
      ca->frameFailed = 0;
      result = zorCAFrameParser(ca, a, &p->subFramesPerFrame, c->primaryDecoderConfig.defaultSpeakerRemapDisabled,
                                &prev, discontinuity);
      // The parser can withdraw the CA parts of the asset. Nothing is left to decode then, and the
      // frame ends with the parser's own result. As the sub-frame index is still 0, the next call
      // takes a new frame.
      if (!CAPresent(a)) {
        *done = true;
        return result;
      }
      const zorCoreFrameHeader &h = ca->core.frameHeader;
      // A new channel arrangement makes the filter and ADPCM history of the old one useless, so
      // both are cleared. Storing the new amode in the record keeps a repeated pass over the same
      // frame from clearing them again.
      if (prev.bValid && h.AMODE != prev.amode) {
        zorResetStreams(ca);
        clearADPCM(ca);
        prev.amode = h.AMODE;
      }
      // With no valid previous frame there is nothing to carry on from, so a failed first XLL
      // frame is given up at once.
      if (!prev.bValid && XLLPresent(a) && ca->frameFailed) {
        *done = true;
        return 0;
      }
      // A changed block count in a frame without dynamic range data re-initialises the player and
      // parses the same frame again. The fade-in is reset as well, because output starts anew
      // after it.
      if (result == 1 && prev.bValid && h.NBLKS != prev.nblks && h.dynRangePresent == 0) {
        result = zorReinitialisePlayer(p, c);
        if (result == 1) {
          restartSegment(p, frame);
          zorResetFadeIn(&p->primaryFadeIn, kAllChannels);
          continue;
        }
      }
    } else if (result == 1 && LBRPresent(a)) {
      // The primary has no reference layout.
      result = static_cast<zorInt32>(zorLBRFrameParser(
          st.sharedArea, &c->primaryDecoderConfig, a->pSegment[ZOR_ASSET_LBR], a->pAsset,
          c->primaryDecoderConfig.speakerOutMask, 0, &p->subFramesPerFrame, c->primaryDecoderConfig.upSampleRate,
          &p->primaryFadeIn, &st.restart));
      // The same rule as for XLL above: an LBR error with no valid previous frame ends the frame
      // with 0.
      if (!prev.bValid && st.sharedArea->frameError) {
        *done = true;
        return 0;
      }
    }
    // When this limits the segmenter, the pass that just succeeded is discarded and the frame is
    // segmented and parsed again with the limit in force.
    if (result == 1 && zorLimitTheSegmenter(p) == 1) {
      restartSegment(p, frame);
      continue;
    }
    return result;
  }
  // The passes are used up and each one asked for a repeat. *done stays false, so
  // zorDecodeSubFrame still runs on to its sub-frame bookkeeping with a result of 0.
  return 0;
}

}  // namespace

// Any one of core, substream core or XLL is enough, so an asset with XLL alone counts as CA. Null
// is accepted and gives 0, which lets callers test a stream that has no asset yet.
zorInt32 CAPresent(const zorAssetSegments *a) {
  if (a == nullptr) return 0;
  return a->bPresent[ZOR_ASSET_CORE] == 1 || a->bPresent[ZOR_ASSET_EXSS_CORE] == 1 || a->bPresent[ZOR_ASSET_XLL] == 1
             ? 1
             : 0;
}

zorInt32 LBRPresent(const zorAssetSegments *a) { return a != nullptr && a->bPresent[ZOR_ASSET_LBR] == 1 ? 1 : 0; }

// Adds up the set bits of all four bytes: masks of 0x01, 0x03, 0 and 0 give 3.
zorUInt32 zorCountAssetMaskBits(const zorUInt8 masks[4]) {
  ZOR_CHECK_PTR(masks, 0u);
  zorUInt32 n = 0;
  for (int i = 0; i < 4; ++i) n += static_cast<zorUInt32>(__builtin_popcount(masks[i]));
  return n;
}

// Packs the speakers into the lowest bits, one per speaker, and loses their positions: a
// speakerMask of 0x29 has three bits set and adds 0x7. The bits are ORed in, so the caller clears
// *mask first if it wants only these. Speaker bits from ZOR_PCM_NUM_SLOTS upwards are ignored.
void zorCompactChannelMask(zorUInt32 *mask, zorUInt32 speakerMask) {
  ZOR_CHECK_PTR_VOID(mask);
  zorUInt32 next = 0;
  for (zorUInt32 b = 0; b < ZOR_PCM_NUM_SLOTS; ++b)
    if (speakerMask & (1u << b)) *mask |= 1u << next++;
}

// Called after every decoded piece, but logs only on the last sub-sub-frame of the last sub-frame,
// and then only when the frame number is a multiple of 100.
void zorReportCAFrameCount(const zorCADecoderInstance *ca) {
  ZOR_CHECK_PTR_VOID(ca);
  const bool lastSubFrame = static_cast<zorUInt32>(ca->subFrameIndex) + 1 == ca->subFramesPerFrame;
  const bool last = lastSubFrame && static_cast<zorUInt32>(ca->subSubFrameIndex) + 1 == ca->subSubFramesPerSubFrame;
  if (last && ca->frameNumber % kFramesPerReport == 0)
    zorDebug(ZOR_DEBUG_DETAIL, __func__, 2119, "Decoded: %d frames", static_cast<int>(ca->frameNumber));
}

void zorReportLBRFrameCount(const zorLBRDecoderState *lbr) {
  ZOR_CHECK_PTR_VOID(lbr);
  if (lbr->subframeCounter == 0 && lbr->frameCount % kFramesPerReport == 0)
    zorDebug(ZOR_DEBUG_DETAIL, __func__, 2133, "Decoded: %d frames", static_cast<int>(lbr->frameCount));
}

// Returns 1 only on the call that turns bLimited from 0 to 1, which tells segmentAndParse to
// repeat the frame. While bLimited stays set, later calls return 0, so the repeat does not loop.
zorInt32 zorLimitTheSegmenter(zorPlayer *p) {
  ZOR_CHECK_PTR(p, 0);
  if (p->config == nullptr || p->config->playerDecOut == 0 || p->primarySegmenter.bLimited != 0) return 0;
  p->primarySegmenter.bLimited = 1;
  return 1;
}

zorInt32 zorControlSegmentFrame(zorSegmentedFrame *seg, zorBitstreamSegment *frame,
                                zorPlayerStreamState *const streamStates[2], zorDecoderConfig *config,
                                zorUInt32 *maxSampleRate, zorUInt32 primary, zorUInt32 playerDecOut,
                                zorUInt32 *secondaryNewFrame, zorUInt32 secondaryDecodeEnabled,
                                zorUInt32 *secondaryDecoderType) {
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(streamStates, 0);
  ZOR_CHECK_PTR(config, 0);
  ZOR_CHECK_PTR(maxSampleRate, 0);
  ZOR_CHECK_PTR(secondaryNewFrame, 0);
  ZOR_CHECK_PTR(secondaryDecoderType, 0);
  zorInt32 result = zorSegmentFrame(seg, frame, config->activatedAssetsFlag, config->activatedAssetMasks);
  // A segmenter failure leaves the decoder types, the secondary outputs and the sample rate as
  // they were. The later failures only clear result and carry on, so that those values are still
  // brought up to date.
  if (result != 1) return result;
  zorUInt32 selected = seg->nuSelectedAssets;
  if (selected > ZOR_SEGMENTER_MAX_ASSETS) selected = ZOR_SEGMENTER_MAX_ASSETS;
  // A secondary frame feeds a single stream, so only its first asset is used. The clamps act on
  // the local count; seg->nuSelectedAssets keeps its value.
  if (!primary && selected > 1) selected = 1;
  if (primary && selected == 0) {
    // Nothing to decode is reported as the first asset's missing decoder.
    zorDebug(ZOR_DEBUG_CRIT, __func__, 2026, "Decoder is not CA or LBR or XLL\n");
    result = 0;
  }
  for (zorUInt32 i = 0; i < selected; ++i) {
    zorAssetSegments *a = &seg->assets[i];
    // Has to come before streamTypeOf: in mode 0 an asset with core and XLL stays CA, while one
    // with XLL alone ends up as NONE and, as the first primary asset, fails the frame.
    if (config->mode == 0) a->bPresent[ZOR_ASSET_XLL] = 0;
    if (config->decodeOnlyCore != 0 && !CorePresent(a)) {
      zorDebug(ZOR_DEBUG_WARN, __func__, 1987, "Core only decode was requested but this stream has no core\n");
      result = 0;
    }
    // Asset 0 of a primary frame belongs to the primary stream and asset 1 to the secondary. The
    // asset of a secondary frame goes to entry 1.
    zorPlayerStreamState *st = streamStates[primary ? i : 1];
    const zorUInt32 type = streamTypeOf(a);
    if (st != nullptr) st->decoderType = type;
    // Only the first primary asset must have a decoder. A later asset without one just gets the
    // type NONE.
    if (primary && i == 0 && type == ZOR_PLAYER_DECODER_NONE) {
      zorDebug(ZOR_DEBUG_CRIT, __func__, 2026, "Decoder is not CA or LBR or XLL\n");
      result = 0;
    }
  }
  // A primary frame rules the secondary out only if several assets are decoded, the second is
  // empty and no separate secondary decode is enabled. A secondary frame does so when it has no
  // asset or an empty first one.
  const bool noSecondary = primary ? (seg->bMultipleAssetDecode != 0 && seg->assets[1].nuComponentMask == 0 &&
                                      secondaryDecodeEnabled == 0)
                                   : (selected == 0 || seg->assets[0].nuComponentMask == 0);
  if (noSecondary) {
    *secondaryNewFrame = 0;
    // The descriptor outlives the frame, so its sample count is zeroed to keep old output from
    // passing as new.
    if (streamStates[1] != nullptr && streamStates[1]->output != nullptr) streamStates[1]->output->numSamples = 0;
    *secondaryDecoderType = ZOR_PLAYER_DECODER_NONE;
  }
  // The rate only ever rises here; zorDecodeSubFrame zeroes it at the start of each frame. The cap
  // below then turns 96000 into 48000 when playerDecOut is 2.
  if (primary && result == 1 && seg->nuSampleRate > *maxSampleRate) *maxSampleRate = seg->nuSampleRate;
  if (playerDecOut == 2 && *maxSampleRate > 48000) *maxSampleRate = 48000;
  return result;
}

zorInt32 zorMultiAssetSegmenter(zorPlayer *p, zorBitstreamSegment *frame, zorUInt32 *maxSampleRate) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(p->config, 0);
  ZORDecFramePlayerConfig *c = p->config;
  // Set before segmenting so that callers find a non-null asset even when segmenting fails.
  p->currentAsset = &p->primarySegmenter.assets[0];
  zorInt32 result = zorControlSegmentFrame(&p->primarySegmenter, frame, p->streamStates, &c->primaryDecoderConfig,
                                           maxSampleRate, 1, c->playerDecOut, &p->secondaryControl.newFrame,
                                           c->secondaryDecodeEnabled, &p->secondary.decoderType);
  // The stream state already holds the new type while previousFrame holds the old one. Without a
  // valid previous frame there is nothing to compare, so a first frame never counts as a change.
  if (p->primary.previousFrame.bValid && p->primary.previousFrame.decoderType != p->primary.decoderType) {
    zorDebug(ZOR_DEBUG_DETAIL, __func__, 1909, "INFO: Primary decoder type changed");
    leaveSharedArea(p->primary);
    p->reinitRequired = 1;
    result = 0;
  }
  // Both streams share one reinitRequired flag, so a change in the secondary alone also
  // re-initialises the whole player.
  if (p->secondary.previousFrame.bValid && p->secondary.previousFrame.decoderType != p->secondary.decoderType) {
    zorDebug(ZOR_DEBUG_DETAIL, __func__, 1921, "INFO: Secondary decoder type changed");
    leaveSharedArea(p->secondary);
    p->reinitRequired = 1;
    result = 0;
  }
  if (p->primarySegmenter.nuSelectedAssets >= 2 && c->multiAssetDecode == 1) {
    zorAssetSegments *second = &p->primarySegmenter.assets[1];
    p->secondaryControl.currentAsset = second;
    // The frame is announced only when the secondary can take one, so one still being worked on is
    // not disturbed.
    if (second->nuComponentMask != 0 && p->secondaryControl.readyForFrame) p->secondaryControl.newFrame = 1;
  }
  return result;
}

// Clears the history of both streams and keeps the configuration. The decoder to clear is chosen
// by each stream's current asset, so a stream without an asset only has its frame and control
// state reset.
void zorPlayerRestartStream(zorPlayer *p) {
  ZOR_CHECK_PTR_VOID(p);
  const zorAssetSegments *a = p->currentAsset;
  if (CAPresent(a) && p->primary.caDecoder != nullptr) {
    zorCADecoderInstance *ca = p->primary.caDecoder;
    zorResetStreams(ca);
    zorDecoderCoreClearLFEData(&ca->core);
    clearADPCM(ca);
    zorResetXLLStreams(ca, 1);
  } else if (LBRPresent(a) && p->primary.sharedArea != nullptr) {
    zorLBRDecoderDeinitialize(p->primary.sharedArea);
  }
  zorResetFadeIn(&p->primaryFadeIn, kAllChannels);
  if (p->currentFrame != nullptr) {
    zorBitstreamMoveToEnd(p->currentFrame);
    zorBitstreamFramePurge(p->currentFrame);
  }
  // Until a whole frame has been decoded, zorDecodeSubFrame then records no previous frame and
  // lets autoFadeInStart decide the fade-in.
  p->primary.restart = 1;

  const zorAssetSegments *s = p->secondaryControl.currentAsset;
  if (CAPresent(s) && p->secondary.caDecoder != nullptr) {
    zorCADecoderInstance *ca = p->secondary.caDecoder;
    zorResetStreams(ca);
    clearADPCM(ca);
    zorResetXLLStreams(ca, 1);
  } else if (LBRPresent(s) && p->secondary.sharedArea != nullptr) {
    zorLBRDecoderDeinitialize(p->secondary.sharedArea);
  }
  if (p->secondaryFrame != nullptr) {
    zorBitstreamMoveToEnd(p->secondaryFrame);
    zorBitstreamFramePurge(p->secondaryFrame);
  }
  p->secondary.restart = 1;
  zorPlayerResetSecondaryControl(p);

  if (p->transEncoder != nullptr) {
    // The library is configured afresh with the next frame.
    p->transEncoder->encoderReady = 0;
    zorResetFadeIn(&p->transEncoder->fadeIn, kAllChannels);
  }
}

// Decodes one sub-frame per call. A new frame is taken, segmented and parsed only when
// subFrameIndex is 0; the calls after that ignore the frame argument and go on with the parsed
// state.
zorInt32 zorDecodeSubFrame(zorPlayer *p, zorBitstreamSegment *frame, zorUInt32 discontinuity, zorUInt32 *reconfigure,
                           zorUInt32 *multipleAssets, zorInt32 *substreamId, zorInt32 *presentationIndex,
                           zorUInt8 *outputAssetMasks) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(reconfigure, 0);
  ZOR_CHECK_PTR(multipleAssets, 0);
  if (zorPlayerHasBeenInitialised(p) != 1 || p->config == nullptr) {
    fatalAssertion("( zorTrue == zorPlayerHasBeenInitialised( pPlayer ) )", 1023, __func__);
    return 0;
  }
  ZORDecFramePlayerConfig *c = p->config;
  zorInt32 result = 1;
  // Starts at 0 for each sub-frame; the stages below receive its address to report that they
  // changed the samples.
  p->pcmModified = 0;

  if (p->subFrameIndex == 0) {
    ZOR_CHECK_PTR(frame, 0);
    // The segmenter only raises this value, so without the reset a 96000 Hz frame would still set
    // the rate for a 48000 Hz frame after it.
    p->maxSampleRate = 0;
    // A frame that fails before its parse gave a count ends with this call.
    p->subFramesPerFrame = 0;
    p->currentFrame = frame;
    // Must run before segmentAndParse, which overwrites the asset being recorded. During a restart
    // there is no completed frame to record or to clear history from.
    if (p->primary.restart == 0) {
      recordPreviousFrame(p);
      zorCADecoderInstance *ca = p->primary.caDecoder;
      if (discontinuity == 1 && ca != nullptr && ca->initialised) {
        zorResetFadeIn(&p->primaryFadeIn, kAllChannels);
        zorResetStreams(ca);
        clearADPCM(ca);
      }
    }
    bool done = false;
    result = segmentAndParse(p, frame, discontinuity, reconfigure, multipleAssets, substreamId, presentationIndex,
                             outputAssetMasks, &done);
    // Returns without advancing subFrameIndex, which stays 0.
    if (done) return result;
  }

  zorPlayerStreamState &st = p->primary;
  zorAssetSegments *a = p->currentAsset;
  if (a == nullptr) return 0;
  const bool ca = CAPresent(a) == 1;
  const bool lbr = !ca && LBRPresent(a) == 1;
  if (ca) restoreWorkingPointers(st.caDecoder);

  if (result == 1) {
    zorPCMDescriptor *out = nullptr;
    if (ca) {
      result = zorDecodeSubSubFrame(st.caDecoder, &st.previousFrame, a,
                                    c->primaryDecoderConfig.defaultSpeakerRemapDisabled, &out);
      if (out != nullptr) p->samplesPerSubFrame = out->numSamples;
      zorReportCAFrameCount(st.caDecoder);
    } else if (lbr) {
      result = zorLBRDecoderDecodeSubSubFrame(st.sharedArea, 1);
      if (result == 1) {
        zorLBRDecoderSetupActiveOutput(st.sharedArea, &out);
        if (a->pAsset != nullptr) a->pAsset->nuTotalNumChannels = st.sharedArea->channelCount;
        if (out != nullptr) p->samplesPerSubFrame = out->numSamples;
      }
      zorReportLBRFrameCount(st.sharedArea);
    }
    if (out == nullptr) {
      // Without output the frame ends here: a decoder that keeps failing
      // mid-frame must not keep the player from taking the next frame.
      p->subFrameIndex = 0;
      return result;
    }
    st.output = out;
  }
  // When decoding was skipped this is still the previous output, or null if there was none.
  zorPCMDescriptor *out = st.output;
  // Samples in the whole frame, over which the fade-in is placed: 4 sub-frames of 256 samples give
  // 1024.
  const zorUInt32 frameLength = out != nullptr ? p->subFramesPerFrame * out->numSamples : 0;

  // After a restart the configured autoFadeInStart decides whether to fade in; in running playback
  // the caller's discontinuity flag does.
  if (result == 1)
    zorUpdateFadeIn(&p->primaryFadeIn, out, p->subFrameIndex, frameLength,
                    st.restart != 0 ? c->autoFadeInStart : discontinuity);
  if (result == 1) result = zorControlSecondaryAudioDecode(p, &p->maxSampleRate, discontinuity);
  zorPlayerSecondaryControl &sc = p->secondaryControl;
  // The description data applies to a whole secondary frame, so it is taken once, at the first
  // sub-sub-frame of a new one.
  if (result == 1 && sc.subSubFrameCount == 1 && c->secondaryAudioEnabled == 1 && sc.newFrame == 1)
    result = zorAudioDescriptionControl(p, sc.currentAsset, &c->audioDescription, &c->mixingConfig);
  if (ca && result == 1)
    result = zorPlayerControlDownmix(p, a, sc.currentAsset, static_cast<zorInt8>(p->subFrameIndex),
                                     p->subFramesPerFrame, out);
  // Without secondary output, dial-norm and DRC are applied here. Otherwise their state goes to
  // the mixing stage below, and applying them here too would do it twice.
  if (result == 1 && sc.outputThisSubFrame == 0) {
    const zorLevelSources *levels = levelSources(p, a);
    result = zorDecoderControlDialNorm(&p->dialNorm, levels, out, &p->pcmModified);
    if (result == 1) {
      // DRC locates itself by sub-frame and sub-sub-frame counts. LBR has only one level of
      // division, so it passes 1 and its sub-frames per frame.
      if (ca)
        result = zorDecoderControlDRC(levels, &p->drc, st.caDecoder->subFramesPerFrame,
                                      st.caDecoder->subSubFramesPerSubFrame, p->subFrameIndex, out, &p->pcmModified);
      else
        result = zorDecoderControlDRC(levels, &p->drc, 1, st.sharedArea->subframesPerFrame, p->subFrameIndex, out,
                                      &p->pcmModified);
    }
  }
  if (result == 1) result = zorMoveSpeakersForOutput(p);
  if (result == 1 && sc.outputThisSubFrame != 0)
    zorMixingControlSecondaryAudioMixing(p, a, sc.currentAsset, &p->primary, &p->secondary, &c->mixingConfig,
                                         c->drcConfig.percentage, &p->drc, &p->dialNorm, c, &p->pcmModified);
  if (result == 1) {
    zorPerformPostProcessingThirdPartyCallout(p, st.output);
    result = zorPlayerPostProcessPrimary(p, discontinuity);
    if (result == 1) result = zorDecodeOutputStage(p);
    // Cleared only once every output stage has succeeded, so a failed first sub-frame leaves the
    // next one to count as the first.
    if (result == 1) st.firstFrame = 0;
  }
  // An asset with only the plain core never gets the flag.
  const bool substreamCoded = a->bPresent[ZOR_ASSET_XLL] || a->bPresent[ZOR_ASSET_EXSS_CORE] || a->bPresent[ZOR_ASSET_LBR];
  if (result != 0 && substreamCoded && a->pAsset != nullptr && st.output != nullptr &&
      !zorGetOne2OneMapChannels2Speakers(a->pAsset) && a->pAsset->nuRepresentationType == 0)
    st.output->flags |= kOutputNotOneToOne;

  // A frame whose parse gave no sub-frame count ends with this call.
  if (++p->subFrameIndex >= p->subFramesPerFrame) {
    // With 4 sub-frames per frame the index runs from 0 to 3, and the fourth call brings it back
    // to 0, which makes the next call take a new frame.
    p->subFrameIndex = 0;
    // Checked only at the end of a frame: the sub-frame has been through the output stages, but
    // the call reports failure once the count of errored lossless frames reaches the limit.
    if (result == 1 && st.decoderType == ZOR_PLAYER_DECODER_CA && st.caDecoder != nullptr &&
        st.caDecoder->erroredLosslessFrames >= ZOR_PLAYER_MAX_ERRORED_XLL_FRAMES) {
      result = 0;
      zorDebug(ZOR_DEBUG_CRIT, __func__, 1765, "Too many errored XLL frames encountered");
    }
    // Depends on the result of the frame's last sub-frame. After a failure there, restart keeps
    // its value.
    if (result == 1) st.restart = 0;
  }
  return result;
}
