/*
 * Stands in for an LBR decoder: with no source installed every frame is refused, and with one
 * installed each unit decodes to zero samples in the source's layout. The parse step fills the
 * state's geometry and PCM descriptor from g_source. The unit step then advances the counters,
 * clears the sample buffers and sets the sample count, and the caller reads the result through the
 * descriptor pointer. A frame must parse before units decode, because subframesPerFrame is zero
 * until then.
 */
#include "lbr_decoder_api/zor_lbr_adapter.h"

#include <cstring>

#include "common/zor_debug.h"

namespace {

// Process-wide and written only by tests, like the debug enable table.
zorLBRStandInSource g_source{};
bool g_sourceInstalled = false;

zorUInt32 channelsOf(zorUInt32 mask) {
  zorUInt32 n = 0;
  for (zorUInt32 b = 0; b < ZOR_PCM_NUM_SLOTS; ++b) n += (mask >> b) & 1u;
  return n;
}

// Wipes the whole state, so the frame and error counters start again from zero after a
// de-initialisation.
void initialise(zorLBRDecoderState *state, const zorDecoderConfig *config) {
  std::memset(state, 0, sizeof(*state));
  state->config = config;
  state->decoderPlaced = 1;
}

}  // namespace

void zorLBRStandInSetSource(const zorLBRStandInSource *source) {
  g_sourceInstalled = source != nullptr;
  // The struct is copied, so the caller need not keep it; null only lowers the flag and leaves the
  // old values in place.
  if (source != nullptr) g_source = *source;
}

zorUInt32 zorLBRFrameParser(zorLBRDecoderState *state, const zorDecoderConfig *config,
                            zorBitstreamSegment *segment, const zorSubstreamAsset *asset,
                            zorUInt32 upSampleRate, zorUInt32 speakerOutMask,
                            zorUInt32 *unitsPerFrame, zorUInt32 referenceSpeakerMask,
                            struct zorFadeIn *fadeIn, zorUInt32 *restart) {
  (void)asset;
  (void)upSampleRate;
  (void)speakerOutMask;
  (void)referenceSpeakerMask;
  (void)fadeIn;
  (void)restart;
  ZOR_CHECK_PTR(state, 0u);
  ZOR_CHECK_PTR(unitsPerFrame, 0u);
  // Done before the refusal below, so a refused frame still leaves an initialised state behind.
  if (state->decoderPlaced == 0) initialise(state, config);
  if (!g_sourceInstalled || segment == nullptr) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "No LBR decoder in this build\n");
    return 0;
  }
  zorUInt32 mask = g_source.speakerMask;
  zorUInt32 channels = channelsOf(mask);
  if (channels > ZOR_LBR_MAX_CHANNELS) channels = ZOR_LBR_MAX_CHANNELS;
  zorUInt32 perUnit = g_source.samplesPerUnit;
  if (perUnit > ZOR_LBR_SAMPLES_PER_CHANNEL) perUnit = ZOR_LBR_SAMPLES_PER_CHANNEL;
  state->channelCount = static_cast<zorUInt16>(channels);
  state->outputChannelCount = static_cast<zorUInt16>(channels);
  state->samplesPerSubframe = perUnit;
  state->subframesPerFrame = ZOR_LBR_UNITS_PER_FRAME;
  *unitsPerFrame = ZOR_LBR_UNITS_PER_FRAME;

  zorPCMDescriptor &d = state->pcmDescriptor;
  std::memset(&d, 0, sizeof(d));
  zorUInt32 c = 0;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    d.bitWidth[slot] = 24;
    d.sampleRate[slot] = g_source.sampleRate;
    // Buffers are handed out in ascending slot order: mask 0x0B gives slots 0, 1 and 3 the buffers
    // 0, 1 and 2. Past the channel cap, higher speakers get neither a buffer nor a bit in the
    // descriptor's mask.
    if (((mask >> slot) & 1u) != 0 && c < channels) {
      d.sampleBuffer[slot] = state->samples[c++];
      d.speakerMask |= 1u << slot;
    }
  }
  return 1;
}

zorInt32 zorLBRDecoderDecodeSubSubFrame(zorLBRDecoderState *state, zorUInt32 firstCall) {
  (void)firstCall;
  ZOR_CHECK_PTR(state, 0);
  zorInt32 result = 1;
  if (!g_sourceInstalled || state->subframesPerFrame == 0) {
    state->frameError = 1;
    result = 0;
  } else if (g_source.failUnit != 0 && state->subframeCounter + 1 == g_source.failUnit) {
    // failUnit counts from 1 and subframeCounter from 0, so failUnit 3 strikes while the counter
    // is still 2.
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error %d decoding LBR frame", -1);
    state->frameError = 1;
    result = 0;
  }
  // A failed unit counts too, so sixteen calls close a frame whatever their results.
  if (++state->subframeCounter >= ZOR_LBR_UNITS_PER_FRAME) {
    if (state->frameError != 0) state->anyFrameError = 1;
    if (state->anyFrameError == 0) ++state->errorFreeFrameCount;
    state->subframeCounter = 0;
    state->frameError = 0;
    ++state->frameCount;
  }
  if (result == 1) {
    // Runs on success only; a failed unit leaves the samples and numSamples of the one before.
    for (zorUInt32 c = 0; c < state->outputChannelCount; ++c)
      std::memset(state->samples[c], 0, state->samplesPerSubframe * sizeof(zorInt32));
    state->pcmDescriptor.numSamples = state->samplesPerSubframe;
  }
  return result;
}

void zorLBRDecoderSetupActiveOutput(zorLBRDecoderState *state, zorPCMDescriptor **output) {
  ZOR_CHECK_PTR_VOID(state);
  ZOR_CHECK_PTR_VOID(output);
  *output = &state->pcmDescriptor;
}

zorInt32 zorLBRDecoderDeinitialize(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR(state, 0);
  state->decoderPlaced = 0;
  return 1;
}

void zorLBRDecoderInitDownmixer(zorLBRDecoderState *state, const zorDecoderConfig *config) {
  ZOR_CHECK_PTR_VOID(state);
  state->config = config;
}

zorInt32 zorLBRDecoderGetPrmDownMixCoeffTable(zorLBRDecoderState *state, zorUInt32 *amode,
                                              zorUInt32 *type, zorInt32 *coefficients) {
  (void)state;
  (void)amode;
  (void)coefficients;
  if (type != nullptr) *type = 0;
  return 0;
}

zorInt32 zorLBRDecoderGetESDownMixCoeffTable(zorLBRDecoderState *state, zorInt32 *coefficients) {
  (void)state;
  (void)coefficients;
  return 0;
}
