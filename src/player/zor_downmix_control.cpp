/* Extra downmix outputs A and B. */
#include "player/zor_downmix_control.h"

#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_core_output.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"
#include "player/zor_player.h"

namespace {

// Speaker-mask bits, tested against the primary's layout and matched with the output words of the
// ES set; the built-in set names 0x200 in row 5 and 0x400 in row 6.
constexpr zorUInt32 kLs = 0x8, kRs = 0x10, kLss = 0x200, kRss = 0x400;

/* Rows 0..7 whose output word is `from` take `to`. */
void substituteRows(zorInt32 *set, zorUInt32 from, zorUInt32 to) {
  for (zorUInt32 r = 0; r < ZOR_ES_ROWS - 1; ++r) {
    if (static_cast<zorUInt32>(set[r * ZOR_ES_COLUMNS]) == from) set[r * ZOR_ES_COLUMNS] = static_cast<zorInt32>(to);
  }
}

}  // namespace

// Picks the coefficient set, loads it and runs the ES downmixer for one block. When outputA is a
// separate descriptor, its sample pointers lead into `work`, so the samples last only until the
// next block is written there.
zorInt32 zorDownmixControlOutputA(zorESDownmixer *es, const zorInt32 *streamSet,
                                  zorPCMDescriptor *primary, zorPCMDescriptor *outputA,
                                  zorESDownmixerWorkArea *work, zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(es, 1);
  ZOR_CHECK_PTR(primary, 1);
  ZOR_CHECK_PTR(outputA, 1);
  ZOR_CHECK_PTR(work, 1);
  // A local copy, because the substitution below edits it and the built-in matrix is const; the
  // downmixer copies it again, so it may go out of scope.
  zorInt32 set[ZOR_ES_SET_WORDS];
  if (streamSet != nullptr) {
    std::memcpy(set, streamSet, sizeof set);
  } else {
    std::memcpy(set, DEFAULT_ES_MATRIX, sizeof set);
    const zorUInt32 mask = primary->speakerMask;
    // The ES downmixer mixes only when outputs and sources together cover the input layout. For a
    // primary of 0x3F, rows 5 and 6 change from 0x200 and 0x400 to 0x8 and 0x10, which makes the
    // layout covered; no source column is found, so the samples pass through unscaled.
    if (!(mask & kLss) && (mask & kLs)) substituteRows(set, kLss, kLs);
    if (!(mask & kRss) && (mask & kRs)) substituteRows(set, kRss, kRs);
  }
  zorESDownmixerSetCoefficientMatrix(es, set);
  // The last argument is the frame length over which gains ramp: 2 sub-frames of 512 samples give
  // 1024.
  zorESDownmixerProcess(es, primary, outputA, work, subFramesPerFrame * primary->numSamples);
  return 1;
}

// Works out the coefficients for output A's layout, gathers the channel pointers, then copies or
// downmixes into `buffers`. The early exits also return 1 and leave *outputB as it was, so the
// result does not tell whether a block was produced.
zorInt32 zorDownmixControlOutputB(zorDownmixer *dm, const zorEmbeddedDownmix *embedded,
                                  const zorPCMDescriptor *outputA, zorPCMDescriptor *outputB,
                                  zorInt32 (*buffers)[ZOR_DOWNMIX_OUTPUT_B_SAMPLES],
                                  zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(dm, 1);
  ZOR_CHECK_PTR(outputA, 1);
  ZOR_CHECK_PTR(outputB, 1);
  ZOR_CHECK_PTR(buffers, 1);
  const zorUInt32 mask = outputA->speakerMask;
  const zorUInt32 n = outputA->numSamples;
  if (mask == 0) return 1;
  if (n > ZOR_DOWNMIX_OUTPUT_B_SAMPLES) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Block of %u samples too long for extra downmix output B\n", n);
    return 1;
  }
  zorUInt32 amode = 0;
  zorDecoderDeriveAMODEFromSpeakerOut(mask, &amode);
  const zorInt32 lfe = (mask & ZOR_DOWNMIXER_SPKR_LFE) ? 1 : 0;
  // Defaults go in first, so that there is a usable set when the stream has no embedded downmix or
  // has one for another target.
  if (zorDownmixerInitialiseDefaultCoefficients(dm, static_cast<zorInt32>(amode), lfe) != 1) return 1;
  // An embedded set counts only if its type leads to the very layout this downmixer is configured
  // for; otherwise the defaults stay.
  if (embedded != nullptr && embedded->present &&
      dm->destinationAmode == zorDownmixerAmodeFromDownmixType(embedded->type)) {
    const zorInt32 rows = zorDownmixerNumChannels(dm->destinationAmode);
    if (zorDownmixerInitialiseCoefficients(dm, embedded->type, embedded->rowsOfSix, nullptr,
                                           static_cast<zorUInt32>(zorDownmixerNumChannels(static_cast<zorInt32>(amode))),
                                           static_cast<zorUInt32>(lfe), static_cast<zorUInt32>(rows)) != 1)
      return 1;
  }
  // Scaling follows the choice of set, so it acts on whichever coefficients were loaded last.
  if (zorDownmixerScaleCoefficients(dm) != 1) return 1;

  zorInt32 *in[ZOR_DOWNMIXER_MAX_CHANNELS] = {};
  zorInt32 *out[ZOR_DOWNMIXER_MAX_CHANNELS] = {};
  // Main channels are packed without gaps in ascending slot order; the LFE is left out here
  // because it has a fixed index of its own, set just after the loop.
  zorUInt32 k = 0;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS && k < ZOR_DOWNMIXER_MAX_CHANNELS; ++slot) {
    if ((mask >> slot & 1u) && slot != ZOR_PCM_SLOT_LFE1) in[k++] = outputA->sampleBuffer[slot];
  }
  if (lfe) in[ZOR_DOWNMIXER_LFE_INDEX] = outputA->sampleBuffer[ZOR_PCM_SLOT_LFE1];
  for (zorUInt32 c = 0; c < ZOR_DOWNMIXER_MAX_CHANNELS; ++c) out[c] = buffers[c];

  // Output A already has the target layout, so the samples are copied rather than mixed; null
  // entries are channels the layout lacks.
  if (mask == dm->speakerOutMask) {
    for (zorUInt32 c = 0; c < ZOR_DOWNMIXER_MAX_CHANNELS; ++c) {
      if (in[c] != nullptr) std::memcpy(out[c], in[c], sizeof(zorInt32) * n);
    }
  } else {
    zorDownmixerPerformDownmix(dm, in, out, n, subFramesPerFrame * n);
  }
  *outputB = *outputA;
  // The descriptor starts as a copy of output A's, so what this call does not set carries over;
  // the channels then refer to `buffers`, which must outlive the use of output B.
  zorDownmixerSetupPCMDescriptor(dm, out, outputB);
  return 1;
}

// Fetches the output stage of both CA decoders, undoes the ES downmix on each, and only then lets
// the primary be downmixed. Both decoders must exist, even though only the primary's samples reach
// `output`.
zorInt32 zorPlayerControlDownmix(zorPlayer *player, zorAssetSegments *primarySegments,
                                 zorAssetSegments *secondarySegments, zorInt8 flag,
                                 zorUInt32 blocksPerFrame, zorPCMDescriptor *output) {
  ZOR_CHECK_PTR(player, 0);
  ZOR_CHECK_PTR(player->primary.caDecoder, 0);
  ZOR_CHECK_PTR(player->secondary.caDecoder, 0);
  // Widened through a signed type, so a negative flag keeps its sign bits: -1 becomes 0xFFFFFFFF,
  // not 255.
  const zorUInt32 first = static_cast<zorUInt32>(static_cast<zorInt32>(flag));
  zorCoreOutputStage primary{}, secondary{};
  zorCADecoderOutputStage(player->primary.caDecoder, &primary);
  zorCADecoderOutputStage(player->secondary.caDecoder, &secondary);
  const zorInt32 result = zorDecoderPerformESInverseDownmix(&primary, primarySegments, first, blocksPerFrame);
  // The secondary is processed only after the primary gave 1. If the secondary fails, the downmix
  // is skipped but the primary's result is still what the caller gets.
  if (result == 1 &&
      zorDecoderPerformESInverseDownmix(&secondary, secondarySegments, first, blocksPerFrame) == 1) {
    // The previous frame's state comes from the primary alone, as the secondary is not downmixed
    // here.
    zorCoreOutputPrevious previous{};
    zorCADecoderOutputPrevious(&player->primary.previousFrame, &previous);
    zorDecoderPerformDownmix(&primary, &previous, primarySegments, blocksPerFrame, output,
                             &player->pcmModified);
  }
  return result;
}

// Looks for an ES set in the stream, by way of the LBR or the CA decoder, and passes it on to
// zorDownmixControlOutputA.
zorInt32 zorPlayerControlSixChannelDownmix(zorPlayer *player, zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(player, 1);
  ZOR_CHECK_PTR(player->config, 1);
  const ZORDecFramePlayerConfig *c = player->config;
  // Output B is made from output A, so asking for B alone still needs this step.
  if (!c->extraDownmixOutputAEnabled && !c->extraDownmixOutputBEnabled && !c->transEncoderConfig.enabled)
    return 1;
  ZOR_CHECK_PTR(player->primary.output, 1);
  zorInt32 set[ZOR_ES_SET_WORDS] = {};
  zorInt32 found = 0;
  if (player->primary.decoderType == ZOR_PLAYER_DECODER_LBR) {
    if (player->primary.sharedArea != nullptr) found = zorLBRDecoderGetESDownMixCoeffTable(player->primary.sharedArea, set);
  } else if (player->primary.caDecoder != nullptr && player->currentAsset != nullptr) {
    found = zorDecoderGetEsDownMixMatrix(player->primary.caDecoder, player->currentAsset, set);
  }
  // Without a set from the stream, null selects the built-in matrix; the zeroed local one is not
  // used.
  return zorDownmixControlOutputA(&player->esDownmixer, found ? set : nullptr, player->primary.output,
                                  &player->extraDownmixOutputA, &player->outputAWorkArea, subFramesPerFrame);
}

// Must follow zorPlayerControlSixChannelDownmix for the same block, since it reads the player's
// output A. It does not look at the configuration itself; an output A without speakers ends the
// work in zorDownmixControlOutputB.
zorInt32 zorPlayerControlNon6ChannelDownmix(zorPlayer *player, zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(player, 1);
  // Zeroed, so `present` stays 0 unless a decoder delivers a complete set, and output B then uses
  // default coefficients.
  zorEmbeddedDownmix embedded{};
  if (player->primary.decoderType == ZOR_PLAYER_DECODER_LBR) {
    zorUInt32 amode = 0;
    if (player->primary.sharedArea != nullptr)
      embedded.present = zorLBRDecoderGetPrmDownMixCoeffTable(player->primary.sharedArea, &amode,
                                                              &embedded.type, embedded.rowsOfSix) == 1;
  } else if (player->primary.caDecoder != nullptr && player->currentAsset != nullptr) {
    const zorCADecoderInstance *ca = player->primary.caDecoder;
    // The flag is asked first; type and coefficients are fetched only for a stream that carries
    // them, and `present` depends on the coefficients having been read.
    if (zorGetEmbedPrmDownMixCoeffFlag(ca, player->currentAsset) == 1) {
      embedded.type = zorGetEmbedPrmDownMixType(ca, player->currentAsset);
      embedded.present = zorDecoderGetEmbedPrmDownMixCoeffs(ca, player->currentAsset, embedded.rowsOfSix) == 1;
    }
  }
  return zorDownmixControlOutputB(&player->downmixer2, &embedded, &player->extraDownmixOutputA,
                                  &player->extraDownmixOutputB, player->outputBBuffers, subFramesPerFrame);
}
