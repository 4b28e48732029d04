// The player context's lifecycle: initialise, de-initialise, flush, the
// derived mix settings and the hand-in of a secondary frame.
#include "player/zor_player.h"

#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_endian.h"
#include "core/zor_core_output.h"

namespace {

// Brings a player context from raw memory to a running state and back, and derives the settings
// its parts share. zorInitialisePlayer is the centre: it flushes the context, attaches the
// caller's configuration, settles the mix settings and then initialises decoders, downmixers and
// the remaining processors, with later initialisers skipped once one fails. The configuration is
// kept by pointer and written to, so the caller sees the derived values. A magic number stored at
// the very end marks success; it blocks a second initialisation until zorDeinitialisePlayer or
// zorReinitialisePlayer clears it. Decoder instances, shared areas and the trans-encoder are
// separate memory whose pointers survive a flush.
constexpr zorUInt32 kFullMask51 = 0x3F;
constexpr zorUInt32 kFullMaskStereo = 0x6;
// Goes through zorPlayerConfigSetSpeakerOutMask, unlike the two masks above, which are stored
// directly in speakerOutMask.
constexpr zorUInt32 kCompact51 = 15;
constexpr zorUInt32 kNoAmode = 9;

zorUInt32 amodeOfSpeakerOut(zorUInt32 speakerOut) {
  // The preset makes a mask for which the derivation stores nothing read as 9, and callers test
  // for values below that.
  zorUInt32 amode = kNoAmode;
  zorDecoderDeriveAMODEFromSpeakerOut(speakerOut, &amode);
  return amode;
}

// The secondary decoder takes the primary's settings, keeping its own
// speaker-out and, once set, its own activated assets; it never decodes
// the core alone.
void deriveSecondaryDecoderConfig(ZORDecFramePlayerConfig *config) {
  // A full copy, because the assignment below overwrites the secondary settings that must be put
  // back.
  const zorDecoderConfig own = config->secondaryDecoderConfig;
  zorDecoderConfig &s = config->secondaryDecoderConfig;
  s = config->primaryDecoderConfig;
  s.speakerOutMask = own.speakerOutMask;
  // Unless the secondary has its own asset selection, it inherits the primary's flag and masks
  // together.
  if (own.activatedAssetsFlag == 1) {
    s.activatedAssetsFlag = own.activatedAssetsFlag;
    std::memcpy(s.activatedAssetMasks, own.activatedAssetMasks, sizeof(s.activatedAssetMasks));
  }
  s.decodeOnlyCore = 0;
  s.decodeOnlyCoreSubstream = 0;
}


}  // namespace

void zorPlayerResetSecondaryControl(zorPlayer *p) {
  ZOR_CHECK_PTR_VOID(p);
  // The resting state is ready for a frame with none pending. A zeroed context is not equivalent,
  // since this flag must be 1.
  p->secondaryControl.readyForFrame = 1;
  p->secondaryControl.newFrame = 0;
  p->secondaryControl.parsed = 0;
  p->secondaryControl.active = 0;
  p->secondaryControl.subSubFrameCount = 0;
  p->secondary.previousFrame.bValid = 0;
}

// zorPlayer_Flush clears this many bytes through each shared-area pointer, so the memory behind it
// must be at least this large.
zorUInt32 zorPlayerLBRStateBytes(void) { return sizeof(zorLBRDecoderState); }
zorUInt32 zorPlayerTransEncoderBytes(void) { return sizeof(zorTransEncoderState); }

void zorClearChannelBuffers(zorInt32 *firstBuffer) {
  ZOR_CHECK_PTR_VOID(firstBuffer);
  // Clears the buffers of all channels in one go, so the pointer must be the first of
  // ZOR_MAX_CHANNELS_RUNTIME adjoining buffers, not that of a single later channel.
  std::memset(firstBuffer, 0, sizeof(zorInt32) * ZOR_PLAYER_BUFFER_SAMPLES * ZOR_MAX_CHANNELS_RUNTIME);
}

zorInt32 zorPlayerHasBeenInitialised(const zorPlayer *player) {
  ZOR_CHECK_PTR(player, 0);
  return player->playerInitialisedMagicNumber == ZOR_PLAYER_INITIALISED_MAGIC_NUMBER ? 1 : 0;
}

void zorPlayerUpdateMixSettings(ZORDecFramePlayerConfig *c) {
  ZOR_CHECK_PTR_VOID(c);
  zorDecoderConfig &primary = c->primaryDecoderConfig;
  zorDecoderConfig &secondary = c->secondaryDecoderConfig;
  c->downmixerConfig1.lfeIntoFront = primary.lfeDownmixedIntoFront;
  // Taken before the mask is replaced below: the decoders may then work in the mix layout while
  // the first downmixer still aims at the layout asked for.
  c->downmixerConfig1.speakerOutMask = primary.speakerOutMask;
  c->downmixerConfig1.analogCompensation = primary.analogCompensation;
  c->downmixerConfig2.lfeIntoFront = primary.lfeDownmixedIntoFront;
  c->downmixerConfig2.analogCompensation = primary.analogCompensation;
  c->downmixerConfig2.speakerOutMask = c->extraDownmixOutputBSpeakerOut;
  // Without secondary audio this downmixer stays off, unless the trans-encoder branch below turns
  // it on again.
  c->downmixerConfig1.enable = c->secondaryAudioEnabled == 1 ? primary.downmixEnabled : 0;

  if (c->mixOutMode == 1) {
    primary.speakerOutMask = secondary.speakerOutMask = kFullMask51;
    c->mixOutDownmixActive = 1;
  } else if (c->mixOutMode == 2) {
    primary.speakerOutMask = secondary.speakerOutMask = kFullMaskStereo;
    c->mixOutDownmixActive = 1;
  } else if (c->secondaryAudioEnabled == 1 && amodeOfSpeakerOut(primary.speakerOutMask) < kNoAmode) {
    primary.speakerOutMask = secondary.speakerOutMask = kFullMask51;
    c->mixOutDownmixActive = 1;
  }

  if (c->transEncoderConfig.enabled != 0) {
    // Tests the mask as the branches above left it, not as the caller set it.
    if (c->transEncoderConfig.mode == 0 || amodeOfSpeakerOut(primary.speakerOutMask) < kNoAmode) {
      // The mixOutMode branches have already run in this call, so the speaker-out mask is set here
      // separately.
      c->mixOutMode = 1;
      c->mixOutDownmixActive = 1;
      zorPlayerConfigSetSpeakerOutMask(c, kCompact51);
      c->downmixerConfig1.enable = primary.downmixEnabled;
    }
  }
  // Comes after the other rules so that the stereo limit has the last word on the secondary mask.
  if (c->limitSecondaryDecodeToStereo == 1) {
    secondary.speakerOutMask = kFullMaskStereo;
    c->mixOutDownmixActive = 1;
  }
  // Comes after the trans-encoder branch, so enabling it here does not change the masks in this
  // call.
  if (c->spdifOutput == 1 && c->primaryDecodeOnly == 1) c->transEncoderConfig.enabled = 1;
  // Must follow the line above, which may just have enabled the trans-encoder.
  if (c->transEncoderConfig.enabled == 1 && c->primaryDecodeOnly == 1) c->corePassThroughAllowed = 1;
}

zorInt32 zorPlayer_Flush(zorPlayer *p) {
  ZOR_CHECK_PTR(p, 0);
  // The five pointers are saved because the memset below wipes the whole context; without them the
  // separately held areas could no longer be reached from the player.
  zorCADecoderInstance *const primaryCA = p->primary.caDecoder;
  zorCADecoderInstance *const secondaryCA = p->secondary.caDecoder;
  zorLBRDecoderState *const primaryShared = p->primary.sharedArea;
  zorLBRDecoderState *const secondaryShared = p->secondary.sharedArea;
  zorTransEncoderState *const transEncoder = p->transEncoder;
  // This also drops the configuration pointer and the magic number, so a flushed player has to be
  // initialised again before use.
  std::memset(p, 0, sizeof(*p));
  // CA decoders have their own flush, while the shared areas and the trans-encoder are simply
  // zeroed. Null pointers are skipped.
  if (primaryCA != nullptr) zorCADecoder_Flush(primaryCA);
  if (primaryShared != nullptr) std::memset(primaryShared, 0, sizeof(*primaryShared));
  if (secondaryCA != nullptr) zorCADecoder_Flush(secondaryCA);
  if (secondaryShared != nullptr) std::memset(secondaryShared, 0, sizeof(*secondaryShared));
  if (transEncoder != nullptr) std::memset(transEncoder, 0, sizeof(*transEncoder));
  p->primary.caDecoder = primaryCA;
  p->secondary.caDecoder = secondaryCA;
  p->primary.sharedArea = primaryShared;
  p->secondary.sharedArea = secondaryShared;
  p->transEncoder = transEncoder;
  return 1;
}

zorInt32 zorInitialisePlayer(zorPlayer *p, ZORDecFramePlayerConfig *c) {
  if (p == nullptr || c == nullptr) {
    ZOR_ASSERT_REPORT(p == nullptr ? static_cast<const void *>(p) : static_cast<const void *>(c));
    return 0;
  }
  // This reads the context before anything is written to it, so new memory must not happen to
  // contain the magic number; zeroed memory will do.
  if (p->playerInitialisedMagicNumber == ZOR_PLAYER_INITIALISED_MAGIC_NUMBER) {
    // A caller error: refused, the running player left as it is.
    zorDebug(ZOR_DEBUG_CRIT, __func__, 487, "Assertion failed: %s, at line %d in function %s of file  %s\n",
             "pPlayer->playerInitialisedMagicNumber != ZOR_PLAYER_INITIALISED_MAGIC_NUMBER", 487, __func__,
             __FILE__);
    return 0;
  }
  zorPlayer_Flush(p);

  p->config = c;
  p->subFrameIndex = 0;
  p->currentFrame = nullptr;
  p->secondaryFrame = nullptr;
  std::memset(&p->extraDownmixOutputA, 0, sizeof(p->extraDownmixOutputA));
  std::memset(&p->extraDownmixOutputB, 0, sizeof(p->extraDownmixOutputB));
  p->primary.previousFrame.bValid = 0;
  // The flush left readyForFrame at 0; this call is what allows a first secondary frame.
  zorPlayerResetSecondaryControl(p);

  c->primaryDecoderConfig.max6ChannelMode = c->max6ChannelMode;
  c->secondaryDecoderConfig.max6ChannelMode = c->max6ChannelMode;

  zorPlatformEndianCheckInit();
  ZOR_DEBUG(ZOR_DEBUG_DETAIL, zorPlatformIsLittleEndian() ? "target platform is little endian"
                                                          : "target platform is big endian");
  // Has to come before zorPlayerUpdateMixSettings, which chooses layouts and the downmixer's
  // enable by secondaryAudioEnabled.
  if (c->primaryDecodeOnly != 0) {
    c->secondaryAudioEnabled = 0;
    c->secondaryDecodeEnabled = 0;
  }
  zorPlayerUpdateMixSettings(c);

  const zorDecoderConfig &pc = c->primaryDecoderConfig;
  zorSegmentFrameInit(&p->primarySegmenter, pc.substreamId, pc.audioPresentation, pc.decodeOnlyCore,
                      pc.decodeOnlyCoreSubstream, c->multiAssetDecode, c->max6ChannelMode);
  p->currentAsset = &p->primarySegmenter.assets[0];

  zorInt32 result = zorInitialiseDecoder(p->primary.caDecoder, &c->primaryDecoderConfig);
  p->streamStates[0] = &p->primary;
  if (result == 1) {
    // Can be read once the primary decoder has been initialised.
    if (p->primary.caDecoder->coreDownmixer.destinationSupported != 0) c->mixOutDownmixActive = 1;
    p->primaryFadeIn.disabled = c->disableAllFadeIn;
    // Done after the mix settings are settled, so the secondary copies the primary's final values.
    deriveSecondaryDecoderConfig(c);
    result = zorInitialiseDecoder(p->secondary.caDecoder, &c->secondaryDecoderConfig);
    p->streamStates[1] = &p->secondary;
    const zorDecoderConfig &sc = c->secondaryDecoderConfig;
    zorSegmentFrameInit(&p->secondarySegmenter, sc.substreamId, sc.audioPresentation, sc.decodeOnlyCore,
                        sc.decodeOnlyCoreSubstream, c->multiAssetDecode, c->max6ChannelMode);
    // With multi-asset decoding the secondary audio is the second asset of the primary stream;
    // otherwise it is the first asset of its own stream.
    p->secondaryControl.currentAsset =
        c->multiAssetDecode == 1 ? &p->primarySegmenter.assets[1] : &p->secondarySegmenter.assets[0];
    p->secondaryFadeIn.disabled = c->disableAllFadeIn;
  }
  if (result == 1) {
    result = zorDownmixerInitialise(&p->downmixer1, &c->downmixerConfig1);
    c->downmixerConfig2.speakerOutMask = c->extraDownmixOutputBSpeakerOut;
    if (result == 1) result = zorDownmixerInitialise(&p->downmixer2, &c->downmixerConfig2);
  }
  for (int ch = 0; ch < ZOR_MAX_CHANNELS_RUNTIME; ++ch) p->workingBufferPointers[ch] = p->workingBuffers[ch];
  // The working buffers are one array, so clearing from the first covers them all. This and the
  // pointer set-up above run even after a failed step.
  zorClearChannelBuffers(p->workingBuffers[0]);
  if (result == 1) result = zorInitialiseDRC(&p->drc, &c->drcConfig);
  if (result == 1) result = zorInitialiseDialNorm(&p->dialNorm, &c->dialNormConfig);
  if (result == 1) {
    zorESDownmixerInitialise(&p->esDownmixer);
    zorDataBlockProcessorInitialise(&p->dataBlockProcessor);
    result = zorInitialiseTransEncoder(p->transEncoder, &c->transEncoderConfig);
  }
  if (result == 1) {
    p->spdifBufferPointers[0] = p->spdifBuffers[0];
    p->spdifBufferPointers[1] = p->spdifBuffers[1];
    zorSPDIFInitialiseController(&p->spdifController, p->spdifBufferPointers);
  }
  p->primary.restart = 1;
  p->primary.firstFrame = 1;
  p->secondary.restart = 1;
  p->secondary.firstFrame = 1;
  p->pcmModified = 0;
  // A failed initialisation returns without the magic number, so it can be tried again without
  // being refused as a running player.
  if (result != 1) return result;
  p->playerInitialisedMagicNumber = ZOR_PLAYER_INITIALISED_MAGIC_NUMBER;
  return 1;
}

zorInt32 zorDeinitialisePlayer(zorPlayer *p) {
  ZOR_CHECK_PTR(p, 0);
  // The shared area is shut down just for a stream whose current decoder type is LBR.
  if (p->primary.decoderType == ZOR_PLAYER_DECODER_LBR && p->primary.sharedArea != nullptr)
    zorLBRDecoderDeinitialize(p->primary.sharedArea);
  if (p->secondary.decoderType == ZOR_PLAYER_DECODER_LBR && p->secondary.sharedArea != nullptr)
    zorLBRDecoderDeinitialize(p->secondary.sharedArea);
  // Having no trans-encoder counts as success.
  const zorInt32 result = p->transEncoder != nullptr ? zorDeInitialiseTransEncoder(p->transEncoder) : 1;
  // Cleared even when the trans-encoder reports a failure, so the player can be initialised again.
  // The area pointers stay in the context.
  p->playerInitialisedMagicNumber = 0;
  return result;
}

zorInt32 zorReinitialisePlayer(zorPlayer *p, ZORDecFramePlayerConfig *c) {
  ZOR_CHECK_PTR(p, 0);
  // Without this zorInitialisePlayer would refuse the player as already running.
  p->playerInitialisedMagicNumber = 0;
  p->subFrameIndex = 0;
  p->primary.restart = 0;
  const zorInt32 result = zorInitialisePlayer(p, c);
  if (result == 1) p->reinitRequired = 0;
  return result;
}

zorInt32 zorSetSecondaryFrame(zorPlayer *p, zorBitstreamSegment *frame) {
  ZOR_CHECK_PTR(p, 0);
  // The frame is kept by pointer, so it must stay valid for as long as the player uses it.
  p->secondaryFrame = frame;
  // zorMoveSpeakersForOutput also handles the secondary output while this is 1.
  p->secondaryControl.newFrame = 1;
  // Scales left from an earlier secondary frame must not carry over to this one. Without a
  // configuration the frame is still accepted.
  if (p->config != nullptr)
    std::memset(p->config->mixingConfig.inverseMainAudioScale, 0,
                sizeof(p->config->mixingConfig.inverseMainAudioScale));
  return 1;
}
