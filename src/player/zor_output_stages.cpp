/* The player's output stages and the post-process-only path. */
#include "player/zor_output_stages.h"

#include "common/zor_debug.h"
#include "core/zor_core_output.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"
#include "player/zor_downmix_control.h"
#include "player/zor_audio_description.h"
#include "player/zor_player.h"
#include "player/zor_spdif_output_control.h"
#include "zor_fixed.h"

namespace {

// Takes decoded or handed-in PCM through the last steps before output, working in place on the
// buffers a zorPCMDescriptor points to. zorPlayerPostProcessPrimary runs first and prepares the
// extra downmix outputs and the trans-encoder's input. One of the two output stages then does the
// combined downmix and passes its result to finishOutputs for bit width, fade-in and digital
// output. The stages share p->primary.output, subFramesPerFrame and the configuration, and a
// result other than 1 stops the steps that depend on it. zorPostProcessOnly runs the whole
// sequence on a caller's block, after checking it and setting up the player state that a decoder
// would have left.
constexpr zorUInt32 kSlots = ZOR_PCM_NUM_SLOTS;
// Bit n of a speaker mask stands for slot n of the descriptor's arrays: kLs is 0x8, bit 3, so its
// samples are in slot 3, and kLss is 0x200, slot 9. The literal slot numbers in
// zorRemapSurroundSpeakers rely on this.
constexpr zorUInt32 kLs = 0x8, kRs = 0x10, kLfe = 0x20, kLsr = 0x80, kRsr = 0x100, kLss = 0x200,
                    kRss = 0x400;
constexpr zorUInt32 kMaxPostProcessSamples = 512, kMaxPostProcessRate = 384000;

/* zorRound24To16Bit in 32-bit steps the compiler can vectorise: beyond
 * +-2^24 the result saturates anyway, so the input is clamped there first.
 * Adding 128 (positive) or 127 (else) and shifting down floors to the same
 * quotient as the rule's +-128 and truncation toward zero; the clamp to
 * -8388353 is the rule's saturation at -8388608 after that offset. */
inline zorInt32 round24To16One(zorInt32 x) {
  // The clamp also keeps the addition below from overflowing for inputs near the 32-bit limits.
  x = x > (1 << 24) ? (1 << 24) : (x < -(1 << 24) ? -(1 << 24) : x);
  // Halves go away from zero: 128 gives 256 >> 8 = 1 and -128 gives -1 >> 8 = -1, while 127 gives
  // 255 >> 8 = 0 and -127 gives 0.
  zorInt32 v = x + 127 + (x > 0 ? 1 : 0);
  v = v > 0x7FFFFF ? 0x7FFFFF : (v < -8388353 ? -8388353 : v);
  return v >> 8;
}

ZOR_VECTOR_KERNEL void round24To16(zorInt32 *x, zorUInt32 n) {
  for (zorUInt32 i = 0; i < n; ++i) x[i] = round24To16One(x[i]);
}

// The shift is signed: callers pass the target width minus the present one, so a positive value
// widens and a negative one narrows.
ZOR_VECTOR_KERNEL void shiftSamples(zorInt32 *x, zorUInt32 n, zorInt32 shift) {
  for (zorUInt32 i = 0; i < n; ++i) x[i] = zor::fx::shiftWrap(x[i], shift);
}

}  // namespace

void zorMoveSpeaker(zorPCMDescriptor *desc, zorUInt32 dst, zorUInt32 dstBit, zorUInt32 src,
                    zorUInt32 srcBit) {
  ZOR_CHECK_PTR_VOID(desc);
  // A slot out of range leaves the descriptor untouched, mask included.
  if (dst >= kSlots || src >= kSlots) return;
  desc->speakerMask &= ~srcBit;
  // The buffer pointer changes slot and no samples are copied. Whatever pointer dst held is
  // overwritten, so callers first make sure that dst is free.
  desc->sampleBuffer[dst] = desc->sampleBuffer[src];
  desc->bitWidth[dst] = desc->bitWidth[src];
  desc->sampleRate[dst] = desc->sampleRate[src];
  // The source slot keeps its old sample rate; the cleared mask bit is what marks it absent.
  desc->sampleBuffer[src] = nullptr;
  desc->bitWidth[src] = 0;
  desc->speakerMask |= dstBit;
}

void zorRemapSurroundSpeakers(zorPCMDescriptor *desc, zorUInt32 target) {
  ZOR_CHECK_PTR_VOID(desc);
  // The LFE bit is ignored in the target, so exactly 0x3F and 0x1F pass.
  if ((target | kLfe) != 0x3F) return;
  const zorUInt32 m = desc->speakerMask;
  const bool rear = (m & (kLsr | kRsr)) != 0, side = (m & (kLss | kRss)) != 0;
  // With both pairs present two sources would compete for slots 3 and 4, and with Ls or Rs present
  // their buffers would be overwritten. One speaker of a pair is enough to count as that pair.
  if ((rear && side) || !(rear || side) || (m & (kLs | kRs)) != 0) return;
  // After the test above at most two of these four moves run. Mask 0x607 becomes 0x40F after the
  // first and 0x1F after the second.
  if (desc->speakerMask & kLss) zorMoveSpeaker(desc, 3, kLs, 9, kLss);
  if (desc->speakerMask & kRss) zorMoveSpeaker(desc, 4, kRs, 10, kRss);
  if (desc->speakerMask & kLsr) zorMoveSpeaker(desc, 3, kLs, 7, kLsr);
  if (desc->speakerMask & kRsr) zorMoveSpeaker(desc, 4, kRs, 8, kRsr);
}

// Shares its arithmetic with the block kernel, so a single sample and a converted slot round
// alike.
zorInt32 zorRound24To16Bit(zorInt32 sample) { return round24To16One(sample); }

zorInt32 zorConvertPCMBitWidth(zorPCMDescriptor *desc, zorUInt32 width, zorUInt32 *forceMono) {
  ZOR_CHECK_PTR(desc, 0);
  const zorUInt32 mask = desc->speakerMask;
  zorUInt32 w0 = 0;
  // Finds the first non-zero width among the present slots; it stays 0 when there is none.
  for (zorUInt32 s = 0; s < kSlots && w0 == 0; ++s)
    if (mask >> s & 1u) w0 = desc->bitWidth[s];
  if (width == 0) {
    // The flag is set here but never cleared, so a 1 from an earlier call stays until the owner
    // resets it.
    for (zorUInt32 s = 0; s < kSlots; ++s)
      if ((mask >> s & 1u) && desc->bitWidth[s] != w0 && forceMono != nullptr) *forceMono = 1;
    return 1;
  }
  for (zorUInt32 s = 0; s < kSlots; ++s) {
    if (!(mask >> s & 1u)) continue;
    zorInt32 *x = desc->sampleBuffer[s];
    const zorUInt32 n = desc->numSamples;
    // Narrowing from 24 to 16 bits is the one conversion that rounds. It records the new width at
    // once, so the equality test below then skips the plain shift.
    if (desc->bitWidth[s] == 24 && width == 16) {
      if (x == nullptr) return 0;
      round24To16(x, n);
      desc->bitWidth[s] = 16;
    }
    // A slot already at the target width is passed over before its buffer is looked at, so a null
    // buffer there is no failure.
    if (desc->bitWidth[s] == width) continue;
    if (x == nullptr) return 0;
    // Widths above 24 count as 24 for the shift. A slot marked 32 going to 24 shifts by 0 and just
    // gets the new width, and going to 16 it shifts by -8. From 16 to 24 the shift is 8.
    const zorInt32 from = desc->bitWidth[s] > 24 ? 24 : desc->bitWidth[s];
    shiftSamples(x, n, static_cast<zorInt32>(width) - from);
    desc->bitWidth[s] = static_cast<zorUInt16>(width);
  }
  return 1;
}

void zorRunPostProcessingCallback(zorPostProcessingCallback callback, void *userData,
                                  zorPCMDescriptor *desc, zorUInt32 *pcmModified) {
  ZOR_CHECK_PTR_VOID(desc);
  if (callback == nullptr) return;
  // Set before the call and whatever the callback does, since its return value is not used.
  if (pcmModified != nullptr) *pcmModified = 1;
  // The copy is of the descriptor, not of the samples: both records point to the same buffers at
  // first. Samples written through either are kept, but descriptor fields changed in desc itself
  // are lost when the replacement is stored.
  zorPCMDescriptor replacement = *desc;
  callback(desc, &replacement, userData);
  *desc = replacement;
}

zorInt32 zorPostProcessInputIsValid(const zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR(desc, 0);
  // The chain copies into 512-sample areas, shifts by 24 minus the width and
  // divides by the frame length.
  if (desc->numSamples < 1 || desc->numSamples > kMaxPostProcessSamples) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Cannot post-process %u samples\n", desc->numSamples);
    return 0;
  }
  for (zorUInt32 s = 0; s < kSlots; ++s) {
    // Absent slots may hold anything without the input being refused, and a speaker mask of 0
    // passes.
    if (!(desc->speakerMask >> s & 1u)) continue;
    if (desc->sampleBuffer[s] == nullptr || desc->bitWidth[s] < 1 || desc->bitWidth[s] > 32 ||
        desc->sampleRate[s] < 1 || desc->sampleRate[s] > kMaxPostProcessRate) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Cannot post-process channel %u\n", s);
      return 0;
    }
  }
  return 1;
}

void zorWidenTo24Bits(zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR_VOID(desc);
  for (zorUInt32 s = 0; s < kSlots; ++s) {
    // A present slot without a buffer is skipped and keeps its width, where zorConvertPCMBitWidth
    // would return 0. Slots of 24 bits or more stay as they are.
    if (!(desc->speakerMask >> s & 1u) || desc->bitWidth[s] >= 24 || desc->sampleBuffer[s] == nullptr)
      continue;
    shiftSamples(desc->sampleBuffer[s], desc->numSamples, 24 - desc->bitWidth[s]);
    desc->bitWidth[s] = 24;
  }
}

zorInt32 zorComboDownmixSetup(zorDownmixer *dm, zorUInt32 outputMask, const zorCoreAuxInfo *aux) {
  ZOR_CHECK_PTR(dm, 0);
  zorUInt32 amode = 0;
  zorDecoderDeriveAMODEFromSpeakerOut(outputMask, &amode);
  const zorUInt32 lfe = (outputMask & kLfe) ? 1 : 0;
  zorInt32 result = zorDownmixerInitialiseDefaultCoefficients(dm, static_cast<zorInt32>(amode),
                                                              static_cast<zorInt32>(lfe));
  // The embedded coefficients are tried after the defaults have succeeded, and their result then
  // replaces the earlier one. A failure there is returned to the caller, with no second try of the
  // defaults.
  if (result == 1 && aux != nullptr && aux->embeddedDownmixPresent == 1 &&
      dm->destinationAmode == zorDownmixerAmodeFromDownmixType(aux->downmixType)) {
    result = zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(
        dm, aux->downmixType, aux->downmixCodes,
        static_cast<zorUInt32>(zorDownmixerNumChannels(static_cast<zorInt32>(amode))), lfe,
        aux->downmixRows);
  }
  // Runs on every path that reaches it, including after a failed initialisation.
  zorDownmixerScaleCoefficients(dm);
  return result;
}

zorInt32 zorPostProcessComboDownmixBlock(zorDownmixer *dm, zorPCMDescriptor *desc,
                                         zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(dm, 0);
  ZOR_CHECK_PTR(desc, 0);
  // No auxiliary data exists for handed-in PCM, so the default coefficients are used.
  const zorInt32 result = zorComboDownmixSetup(dm, desc->speakerMask, nullptr);
  if (dm->enable == 1 && desc->speakerMask == 0x3F) {
    // AMODE 9 order, the LFE last, downmixed in place.
    zorInt32 *buffers[ZOR_DOWNMIXER_MAX_CHANNELS] = {
        desc->sampleBuffer[ZOR_PCM_SLOT_C],  desc->sampleBuffer[ZOR_PCM_SLOT_L],
        desc->sampleBuffer[ZOR_PCM_SLOT_R],  desc->sampleBuffer[ZOR_PCM_SLOT_LS],
        desc->sampleBuffer[ZOR_PCM_SLOT_RS], desc->sampleBuffer[ZOR_PCM_SLOT_LFE1]};
    const zorUInt32 n = desc->numSamples;
    // The last argument is the frame length in samples: 2 sub-frames of 256 give 512. Under
    // zorPostProcessOnly the block is the whole frame.
    zorDownmixerPerformDownmix(dm, buffers, buffers, n, subFramesPerFrame * n);
    zorDownmixerSetupPCMDescriptor(dm, buffers, desc);
  }
  return result;
}

/* ---- The player's chain ---- */

namespace {

/* A layout's own target: side surrounds count as surrounds. */
zorUInt32 ownTarget(zorUInt32 mask) {
  // Used when no speaker-out mask is configured. Mask 0x607 gives target 0x1F, which
  // zorRemapSurroundSpeakers accepts, so the side pair moves to Ls/Rs. Rear surrounds are not
  // translated: 0x187 stays 0x187 and the remap leaves that layout alone.
  if (mask & kLss) mask = (mask & ~kLss) | kLs;
  if (mask & kRss) mask = (mask & ~kRss) | kRs;
  return mask;
}

/* Steps 2 to 6 of both output stages, after the combined downmix. */
zorInt32 finishOutputs(zorPlayer *p, zorInt32 result) {
  // The incoming result is that of the combined downmix; unless it is 1, the conversions, fades
  // and digital output below are skipped.
  ZORDecFramePlayerConfig *c = p->config;
  zorPCMDescriptor *out = p->primary.output;
  // The extra outputs fade exactly as the primary.
  if (c->extraDownmixOutputBEnabled) p->extraDownmixOutputBFadeIn = p->primaryFadeIn;
  // Copied before the primary is faded, because zorFadeIn gets the state by pointer and may
  // advance it; a later copy could start the extra outputs at another point of the ramp.
  if (c->extraDownmixOutputAEnabled) p->extraDownmixOutputAFadeIn = p->primaryFadeIn;
  const zorUInt32 spf = p->subFramesPerFrame;
  if (result == 1) {
    zorConvertOutputBitWidth(p, out, c->outputBitWidth);
    result = zorFadeIn(&p->primaryFadeIn, out, spf * out->numSamples);
  }
  struct Extra {
    zorUInt32 enabled;
    zorPCMDescriptor *desc;
    struct zorFadeIn *fade;
  };
  // Output B is handled before A, so a failed fade of B leaves A unconverted.
  const Extra extras[2] = {{c->extraDownmixOutputBEnabled, &p->extraDownmixOutputB, &p->extraDownmixOutputBFadeIn},
                           {c->extraDownmixOutputAEnabled, &p->extraDownmixOutputA, &p->extraDownmixOutputAFadeIn}};
  for (const Extra &e : extras) {
    if (result != 1) break;
    if (e.enabled) {
      zorConvertOutputBitWidth(p, e.desc, c->outputBitWidth);
      result = zorFadeIn(e.fade, e.desc, spf * e.desc->numSamples);
    } else {
      // Zero samples mark a disabled output as empty, whatever its descriptor held before.
      e.desc->numSamples = 0;
    }
  }
  if (result == 1) result = zorPlayerSPDIFOutputControl(p, p->subFrameIndex, spf);
  return result;
}

// The player-level stages test this before they dereference the configuration or the output; on
// failure they report and return 0. Decoder pointers are not covered and are checked where they
// are used.
bool chainReady(const zorPlayer *p) {
  return p != nullptr && p->config != nullptr && p->primary.output != nullptr;
}

}  // namespace

zorInt32 zorPlayerPostProcessPrimary(zorPlayer *p, zorUInt32 discontinuity) {
  if (!chainReady(p)) {
    ZOR_ASSERT_REPORT(p);
    return 0;
  }
  ZORDecFramePlayerConfig *c = p->config;
  zorApplyCleanAudioGain(&c->gains[ZOR_GAIN_CLEAN_AUDIO_CENTRE], 0x1, &p->primary, 0, &p->pcmModified);
  zorApplyCleanAudioGain(&c->gains[ZOR_GAIN_CLEAN_AUDIO_FRONT], 0x6, &p->primary, 0, &p->pcmModified);
  // 0x7D8 covers bits 3, 4 and 6 to 10, which leaves out the LFE at bit 5. The user gain below
  // covers everything but bit 0.
  zorApplyCleanAudioGain(&c->gains[ZOR_GAIN_CLEAN_AUDIO_SURROUND], 0x7D8, &p->primary, 0, &p->pcmModified);
  zorApplyCleanAudioGain(&c->gains[ZOR_GAIN_CLEAN_AUDIO_USER], 0xFFFFFFFEu, &p->primary, 1, &p->pcmModified);

  zorInt32 result = 1;
  // With this flag set neither extra downmix is run and the result stays 1, so the trans-encoder
  // part can still follow.
  if (!(p->primary.output->flags & ZOR_PCM_FLAG_NOT_ONE_TO_ONE)) {
    result = zorPlayerControlSixChannelDownmix(p, p->subFramesPerFrame);
    if (result == 1) {
      // The target is fixed at 5.1 here, whatever the configuration says. It runs before the data
      // block processor takes this same output further down.
      zorRemapSurroundSpeakers(&p->extraDownmixOutputA, 0x3F);
      result = zorPlayerControlNon6ChannelDownmix(p, p->subFramesPerFrame);
    }
  }
  if (result == 1 && c->transEncoderConfig.enabled && p->transEncoder != nullptr) {
    zorTransEncoderState *te = p->transEncoder;
    if (zorUseParse512Core(p) == 1) {
      // The delayed core is taken once per frame, on the first sub-frame, and no PCM is fed on
      // this path.
      if (p->subFrameIndex == 0) zorTransEncoderRipDelayedCore(te, p->currentAsset);
    } else {
      // The count restarts with the first sub-frame and is left to run on through the others of
      // the frame.
      if (p->subFrameIndex == 0) te->framesQueued = 0;
      zorDataBlockProcessor *dbp = &p->dataBlockProcessor;
      zorDataBlockProcessorNewData(dbp, &p->extraDownmixOutputA);
      zorPCMDescriptor block;
      zorUInt32 blockStart = 0;
      zorCADecoderInstance *ca = p->primary.decoderType == ZOR_PLAYER_DECODER_CA ? p->primary.caDecoder : nullptr;
      // A sub-frame need not match the encoder's block size, so the loop drains whatever number of
      // blocks is ready, which may be none. The fade state is updated just on pieces that begin a
      // block.
      while (zorDataBlockProcessorGetData(dbp, &block, &blockStart) == 1) {
        if (blockStart) zorUpdateFadeIn(&te->fadeIn, &block, 0, dbp->blockSize, discontinuity);
        zorPerformTransEncode(te, ca, &block, dbp->blockSize);
      }
    }
  }
  return result;
}

zorInt32 zorControlPrimarySecondaryComboDownmix(zorPlayer *p, zorUInt32 subFramesPerFrame) {
  if (!chainReady(p)) {
    ZOR_ASSERT_REPORT(p);
    return 0;
  }
  zorPCMDescriptor *out = p->primary.output;
  zorDownmixer *dm = &p->downmixer1;
  // Every type other than LBR is handled as CA.
  const bool ca = p->primary.decoderType != ZOR_PLAYER_DECODER_LBR;
  if (ca && p->primary.caDecoder == nullptr) return 0;
  if (!ca && p->primary.sharedArea == nullptr) return 0;
  const zorCoreAuxInfo *aux = ca ? &p->primary.caDecoder->core.auxInfo : nullptr;
  const zorInt32 result = zorComboDownmixSetup(dm, out->speakerMask, aux);
  // A disabled downmixer is no error: the result 1 is returned and the output keeps its layout.
  if (result != 1 || dm->enable != 1) return result;
  zorInt32 *source[ZOR_DOWNMIXER_MAX_CHANNELS] = {}, *wide[ZOR_DOWNMIXER_MAX_CHANNELS] = {};
  // In place unless the LBR case below chooses the wide buffers.
  zorInt32 *const *destination = source;
  if (ca) {
    // The samples come straight from the decoder's channel buffers, not through the descriptor's
    // slots; the descriptor is rewritten afterwards to describe the result.
    for (zorUInt32 k = 0; k < ZOR_DOWNMIXER_MAX_CHANNELS; ++k) source[k] = p->primary.caDecoder->outputChannels[k];
  } else {
    zorLBRDecoderState *lbr = p->primary.sharedArea;
    for (zorUInt32 k = 0; k < ZOR_DOWNMIXER_MAX_CHANNELS; ++k) {
      source[k] = lbr->samples[k];
      wide[k] = lbr->wideSamples[k];
    }
    // A widening downmix cannot work in place.
    if (dm->destinationAmode > dm->sourceAmode) destination = wide;
  }
  const zorUInt32 n = out->numSamples;
  zorDownmixerPerformDownmix(dm, source, destination, n, subFramesPerFrame * n);
  zorDownmixerSetupPCMDescriptor(dm, destination, out);
  return result;
}

zorInt32 zorPostProcessComboDownmix(zorPlayer *p, zorUInt32 subFramesPerFrame) {
  if (!chainReady(p)) {
    ZOR_ASSERT_REPORT(p);
    return 0;
  }
  return zorPostProcessComboDownmixBlock(&p->downmixer1, p->primary.output, subFramesPerFrame);
}

zorInt32 zorDecodeOutputStage(zorPlayer *p) {
  if (!chainReady(p)) {
    ZOR_ASSERT_REPORT(p);
    return 0;
  }
  return finishOutputs(p, zorControlPrimarySecondaryComboDownmix(p, p->subFramesPerFrame));
}

// Differs from zorDecodeOutputStage in the downmix alone: this one reads the descriptor's slots,
// the other the decoder's own buffers.
zorInt32 zorPostProcessOnlyOutputStage(zorPlayer *p) {
  if (!chainReady(p)) {
    ZOR_ASSERT_REPORT(p);
    return 0;
  }
  return finishOutputs(p, zorPostProcessComboDownmix(p, p->subFramesPerFrame));
}

zorInt32 zorMoveSpeakersForOutput(zorPlayer *p) {
  ZOR_CHECK_PTR(p, 1);
  ZOR_CHECK_PTR(p->config, 1);
  const ZORDecFramePlayerConfig *c = p->config;
  if (p->primary.output != nullptr) {
    // A configured mask of 0 means the layout's own target from ownTarget.
    const zorUInt32 target = c->primaryDecoderConfig.speakerOutMask != 0 ? c->primaryDecoderConfig.speakerOutMask
                                                                        : ownTarget(p->primary.output->speakerMask);
    zorRemapSurroundSpeakers(p->primary.output, target);
  }
  // Without a new secondary frame the secondary output is left alone.
  if (p->secondaryControl.newFrame == 1 && p->secondary.output != nullptr) {
    const zorUInt32 target = c->secondaryDecoderConfig.speakerOutMask != 0
                                 ? c->secondaryDecoderConfig.speakerOutMask
                                 : ownTarget(p->secondary.output->speakerMask);
    zorRemapSurroundSpeakers(p->secondary.output, target);
  }
  return 1;
}

zorInt32 zorConvertOutputBitWidth(zorPlayer *p, zorPCMDescriptor *desc, zorUInt32 width) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(p->config, 0);
  return zorConvertPCMBitWidth(desc, width, &p->config->forceMonoOutput);
}

void zorPerformPostProcessingThirdPartyCallout(zorPlayer *p, zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR_VOID(p);
  ZOR_CHECK_PTR_VOID(p->config);
  zorRunPostProcessingCallback(p->config->thirdPartyPostProcessingCallback,
                               p->config->thirdPartyPostProcessingUserData, desc, &p->pcmModified);
}

zorInt32 zorPostProcessOnly(zorPlayer *p, zorPCMDescriptor *input) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(p->config, 0);
  ZOR_CHECK_PTR(p->primary.caDecoder, 0);
  // Checked before the first write, so refused input leaves player and samples as they were.
  if (!zorPostProcessInputIsValid(input)) return 0;
  ZORDecFramePlayerConfig *c = p->config;
  // The player keeps the caller's pointer, also after return, and the steps below change the
  // caller's descriptor and samples.
  p->primary.output = input;
  p->subFramesPerFrame = 1;
  zorWidenTo24Bits(input);
  p->primary.decoderType = ZOR_PLAYER_DECODER_CA;
  // zorPlayerUpdateMixSettings can turn this off when secondary audio is disabled, so the
  // primary's setting is taken again here.
  c->downmixerConfig1.enable = c->primaryDecoderConfig.downmixEnabled;
  zorCADecoderInstance *ca = p->primary.caDecoder;
  // Taken from the mask as handed in, before the surround moves can change it. Together with the
  // decoder type and esFlag it makes the block look like the output of a CA decode to the later
  // stages.
  zorDecoderDeriveAMODEFromSpeakerOut(input->speakerMask, &ca->coreAMODE);
  ca->core.frameHeader.esFlag = (input->speakerMask & 0x40) ? 1 : 0;
  zorInt32 result = zorMoveSpeakersForOutput(p);
  if (result == 1) {
    // The callback sees 24-bit or wider samples with the surrounds already moved, and the stages
    // below work on the record it leaves.
    zorPerformPostProcessingThirdPartyCallout(p, input);
    result = zorPlayerPostProcessPrimary(p, 0);
  }
  if (result == 1) result = zorPostProcessOnlyOutputStage(p);
  return result;
}

zorInt32 zorPlayerReinitRequired(const zorPlayer *p) {
  ZOR_CHECK_PTR(p, 0);
  // zorReinitialisePlayer clears the flag once it succeeds.
  return static_cast<zorInt32>(p->reinitRequired);
}
