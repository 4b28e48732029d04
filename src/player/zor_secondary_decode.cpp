/* The secondary stream beside the primary: one unit (a CA sub-sub-frame or
 * an LBR sixteenth) per primary sub-frame, a new frame taken only when the
 * stream is ready for one, and its downmixer aimed at the primary's layout. */
#include <bit>

#include "common/zor_debug.h"
#include "player/zor_fade_in.h"
#include "player/zor_player_driver.h"
#include "player/zor_secondary_audio.h"

namespace {

/* A lossless primary is normalised only where its channels are speaker
 * feeds the mixer can address. */
bool primaryMayBeNormalised(const zorPlayer &p) {
  const zorAssetSegments *a = p.currentAsset;
  if (a == nullptr || !a->bPresent[ZOR_ASSET_XLL]) return true;
  const zorCADecoderInstance *ca = p.primary.caDecoder;
  if (ca == nullptr) return true;
  const zorDecoderXLLInstance *xll = ca->pLosslessInstance;
  const zorUInt32 o = xll ? xll->one2OneMapChannels2Speakers : ca->bOne2OneMapping;
  const zorUInt32 e = xll ? xll->embDwnMixFirstFrame : 0;
  const zorUInt32 r = ca->representationType;
  if (o == 1 && e == 0) return true;
  if (o == 0 && r != 1) return true;
  return r == 1 && ca->defaultSpeakerRemapDisabled == 1;
}

zorUInt32 unitsPerFrame(const zorPlayer &p) {
  if (p.secondary.decoderType == ZOR_PLAYER_DECODER_LBR && p.secondary.sharedArea)
    return p.secondary.sharedArea->subframesPerFrame;
  if (p.secondary.decoderType == ZOR_PLAYER_DECODER_CA && p.secondary.caDecoder)
    return p.secondary.caDecoder->subFramesPerFrame * p.secondary.caDecoder->subSubFramesPerSubFrame;
  return 0;
}

/* What the next secondary frame's decode compares itself with, as the
 * driver keeps it for the primary. */
void recordFrame(zorPlayer &p) {
  const zorAssetSegments *a = p.secondaryControl.currentAsset;
  zorPlayerStreamState &st = p.secondary;
  if (a == nullptr) return;
  if (st.decoderType == ZOR_PLAYER_DECODER_CA && st.caDecoder) {
    zorUInt32 channels = 0;
    zorDecoderGetPrimaryChannelCount(st.caDecoder, a, &channels);
    zorRecordPreviousFrameDetails(&st.previousFrame, st.decoderType, st.caDecoder, a, st.output, channels);
  } else if (st.decoderType == ZOR_PLAYER_DECODER_LBR && st.sharedArea) {
    zorRecordPreviousFrameDetails(&st.previousFrame, st.decoderType, nullptr, a, st.output,
                                  st.sharedArea->channelCount);
  }
}

/* Back to idle: the frame is given up and the next one may be taken. */
void dropFrame(zorPlayer &p) {
  zorPlayerSecondaryControl &sc = p.secondaryControl;
  sc.subSubFrameCount = 0;
  sc.active = 0;
  sc.parsed = 0;
  sc.newFrame = 0;
  sc.readyForFrame = 1;
  sc.outputThisSubFrame = 0;
}

}  // namespace

extern "C" {

void UpdateSecondaryDownmixer(zorPlayer *player) {
  ZOR_CHECK_PTR_VOID(player);
  zorPlayer &p = *player;
  const zorPCMDescriptor *out = p.primary.output;
  if (out == nullptr || p.config == nullptr || std::popcount(out->speakerMask) >= 6) return;
  /* A CA secondary keeps its own layout: its downmix would be applied only
   * by the downmix control, which runs the primary's alone, so aiming it
   * elsewhere would just relabel its channels (a mono commentary as L with
   * R silent). The mixers take the secondary as decoded. Its speaker-out is
   * left alone too, or the next initialisation would aim it after all. */
  if (p.secondary.decoderType != ZOR_PLAYER_DECODER_CA) {
    zorDecoderConfig &config = p.config->secondaryDecoderConfig;
    config.speakerOutMask = out->speakerMask;
    if (p.secondary.decoderType == ZOR_PLAYER_DECODER_LBR && p.secondary.sharedArea)
      zorLBRDecoderInitDownmixer(p.secondary.sharedArea, &config);
  }
  if (p.transEncoder) zorDecimatorInitialise(&p.transEncoder->decimator);
}

zorInt32 zorControlSecondaryAudioDecode(zorPlayer *player, zorUInt32 *maxSampleRate,
                                        zorUInt32 discontinuity) {
  ZOR_CHECK_PTR(player, 0);
  ZOR_CHECK_PTR(maxSampleRate, 0);
  zorPlayer &p = *player;
  ZOR_CHECK_PTR(p.config, 0);
  ZORDecFramePlayerConfig &c = *p.config;
  zorPlayerSecondaryControl &sc = p.secondaryControl;
  sc.outputThisSubFrame = 0;

  if (c.secondaryAudioEnabled == 1 && primaryMayBeNormalised(p)) zorPlayerWidenTo24(p.primary.output);

  bool downmixerUpdated = false;
  if (p.secondary.restart == 1 && sc.newFrame == 1) {
    p.secondary.restart = 0;
    downmixerUpdated = true;
  }

  zorInt32 result = 1;
  if (sc.readyForFrame == 1 && sc.newFrame == 1 && c.secondaryDecodeEnabled == 1) {
    sc.currentAsset = &p.secondarySegmenter.assets[0];
    result = zorControlSegmentFrame(&p.secondarySegmenter, p.secondaryFrame, p.streamStates,
                                    &c.secondaryDecoderConfig, maxSampleRate, 0, c.playerDecOut,
                                    &sc.newFrame, c.secondaryDecodeEnabled, &p.secondary.decoderType);
  }
  /* After the segmentation, so that the decoder type is the new frame's
   * (after an initialisation it is not known before). */
  if (downmixerUpdated) UpdateSecondaryDownmixer(&p);

  if (sc.readyForFrame == 1) {
    if (result == 1 && sc.newFrame == 1 && sc.parsed == 0) {
      zorAssetSegments *a = sc.currentAsset;
      if (p.secondary.decoderType == ZOR_PLAYER_DECODER_LBR && a && p.secondary.sharedArea) {
        zorDecoderConfig &config = c.secondaryDecoderConfig;
        config.upSampleRate = *maxSampleRate > 96000 ? 96000 : *maxSampleRate;
        const zorUInt32 reference = p.primary.output ? p.primary.output->speakerMask : 0;
        result = static_cast<zorInt32>(zorLBRFrameParser(
            p.secondary.sharedArea, &config, a->pSegment[ZOR_ASSET_LBR], a->pAsset, config.speakerOutMask,
            reference, &sc.subFramesPerFrame, config.upSampleRate, &p.secondaryFadeIn, &p.secondary.restart));
      } else if (p.secondary.decoderType == ZOR_PLAYER_DECODER_CA && a && p.secondary.caDecoder) {
        p.secondary.caDecoder->frameFailed = 0;
        result = zorCAFrameParser(p.secondary.caDecoder, a, &sc.subFramesPerFrame,
                                  c.secondaryDecoderConfig.defaultSpeakerRemapDisabled,
                                  &p.secondary.previousFrame, discontinuity);
      }
      if (result != 0) {
        sc.active = 1;
        sc.parsed = 1;
        sc.subSubFrameCount = 0;
      }
    }
  }

  zorUInt32 unitLength = 0;
  if (result == 1 && sc.active == 1 && sc.currentAsset && sc.currentAsset->nuComponentMask != 0) {
    if (p.secondary.decoderType == ZOR_PLAYER_DECODER_LBR && p.secondary.sharedArea) {
      zorLBRDecoderState *lbr = p.secondary.sharedArea;
      lbr->isSecondary = 1;
      result = zorLBRDecoderDecodeSubSubFrame(lbr, 1);
      if (result == 1) {
        zorLBRDecoderSetupActiveOutput(lbr, &p.secondary.output);
        if (sc.currentAsset->pAsset) sc.currentAsset->pAsset->nuTotalNumChannels = lbr->channelCount;
        sc.outputThisSubFrame = 1;
        unitLength = lbr->subframesPerFrame;
      }
    } else if (p.secondary.decoderType == ZOR_PLAYER_DECODER_CA && p.secondary.caDecoder) {
      zorCADecoderInstance *ca = p.secondary.caDecoder;
      result = zorDecodeSubSubFrame(ca, &p.secondary.previousFrame, sc.currentAsset,
                                    c.secondaryDecoderConfig.defaultSpeakerRemapDisabled, &p.secondary.output);
      if (result == 1) {
        sc.outputThisSubFrame = 1;
        unitLength = ca->subFramesPerFrame * ca->subSubFramesPerSubFrame;
      }
    }
    if (result == 1 && p.secondary.output) {
      const zorUInt32 frameLength = unitLength * p.secondary.output->numSamples;
      zorUpdateFadeIn(&p.secondaryFadeIn, p.secondary.output, sc.subSubFrameCount, frameLength,
                      downmixerUpdated ? 0 : discontinuity);
      sc.subSubFrameCount += 1;
      result = zorFadeIn(&p.secondaryFadeIn, p.secondary.output, frameLength);
    }
  }

  /* A secondary frame that cannot be segmented, parsed or decoded is
   * dropped: the primary goes on alone and the next frame may be taken. */
  if (result != 1) {
    zorDebug(ZOR_DEBUG_DEBG, __func__, __LINE__, "Secondary frame dropped after a decoding failure\n");
    dropFrame(p);
    return 1;
  }

  /* Only a frame in progress holds the stream: an idle one stays ready, or
   * a frame that never started would keep every later one out. */
  const zorUInt32 units = unitsPerFrame(p);
  if (units == 0 || sc.active == 0) return result;
  sc.readyForFrame = 0;
  if (sc.subSubFrameCount >= units) {
    recordFrame(p);
    sc.subSubFrameCount = 0;
    sc.active = 0;
    sc.readyForFrame = 1;
    sc.newFrame = 0;
    sc.parsed = 0;
  } else {
    const zorUInt32 distance = p.secondarySegmenter.split[0].nuLastDistance;
    if (distance != 0 && units / distance != 0 && sc.subSubFrameCount % (units / distance) == 0)
      sc.readyForFrame = 1;
  }
  return result;
}

}  // extern "C"
