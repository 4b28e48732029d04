// Output stage of a lossless block: the core under core-plus-residual
// channels, embedded downmixes finished, lossless samples copied into the CA
// decoder's output buffers, narrow channels raised to 24 bits, the core-order
// downmix and the 24-bit limiter.
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_runtime_channels.h"
#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_downmix.h"
#include "extensions/xll/zor_xll_internal.h"

namespace {

using zor::xll::recordAt;

constexpr zorUInt32 kChannels = ZOR_XLL_MAX_CHANNELS;

// Never exceeds kChannels, so the result can bound loops over band0, which has kChannels entries,
// even when the runtime setting is larger.
zorUInt32 runtimeChannels() {
  const zorUInt32 n = ZOR_MAX_CHANNELS_RUNTIME;
  return n < kChannels ? n : kChannels;
}

// Caps a sample count at ZOR_XLL_BUFFER_SAMPLES before it drives an add, copy, shift or clamp.
// Smaller counts pass unchanged.
zorUInt32 bounded(zorUInt32 n) { return n < ZOR_XLL_BUFFER_SAMPLES ? n : ZOR_XLL_BUFFER_SAMPLES; }

// Shifts as unsigned, so negative samples keep their two's complement pattern and bits leaving the
// top are dropped. With shift 8, -2 becomes -512.
void shiftLeft(zorInt32 *samples, zorUInt32 n, zorUInt32 shift) {
  for (zorUInt32 i = 0; i < n; ++i)
    samples[i] = static_cast<zorInt32>(static_cast<zorUInt32>(samples[i]) << shift);
}

// Adds the core left under each core-plus-residual channel to its residual.
void addCoreUnderResiduals(const zorDecoderLossLessContext *ctx, zorInt32 *const *band0, zorInt32 *const *out) {
  zorDecoderXLLInstance *x = ctx->instance;
  for (zorUInt32 k = 0; k < x->numChannelsDecoded && k < runtimeChannels(); ++k) {
    // A residualEncode of 0 marks a channel whose band holds only the difference to the core. When
    // both pointers name the same buffer no separate core is left, and adding would double the
    // samples.
    if (x->residualEncode[k] != 0 || !band0[k] || !out || !out[k] || band0[k] == out[k]) continue;
    const zorUInt32 n = bounded(zorDecoderGetNumSamples(x, k, 0));
    zorInt32 *s = band0[k];
    const zorInt32 *core = out[k];
    for (zorUInt32 i = 0; i < n; ++i)
      s[i] = static_cast<zorInt32>(static_cast<zorUInt32>(s[i]) + static_cast<zorUInt32>(core[i]));
  }
}

}  // namespace

extern "C" {

// Clamps in place: 8388608 becomes 8388607 and -8388609 becomes -8388608, while values inside the
// range stay as they are.
void zorDecoderLimitLossLessOutputCore(zorInt32 *samples, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(samples);
  // Shifting up by 8 with saturation and back is a clamp to 24 bits.
  for (zorUInt32 i = 0; i < count; ++i) {
    const zorInt32 v = samples[i];
    samples[i] = v > 8388607 ? 8388607 : (v < -8388608 ? -8388608 : v);
  }
}

void zorDecoderLimitLossLessOutput(zorDecoderXLLInstance *x, zorInt32 **buffers) {
  ZOR_CHECK_PTR_VOID(x);
  ZOR_CHECK_PTR_VOID(buffers);
  for (zorUInt32 k = 0; k < x->numOutputChannels && k < runtimeChannels(); ++k) {
    const zorXLLChSetHeader *r = recordAt(x, x->chSetOfChannel[k]);
    // The clamp is chosen per channel set: channels whose set stores more than 24 bits keep their
    // full range, and channels without a record or buffer are skipped.
    if (!r || r->storageWidth > 24 || !buffers[k]) continue;
    zorDecoderLimitLossLessOutputCore(buffers[k], bounded(zorDecoderGetNumSamples(x, k, 0)));
  }
}

// Takes decoded bands to finished output in a fixed order: core addition, embedded downmix, copy,
// widening to 24 bits, core-order downmix, limiter. Each step reads what the one before left in
// band0 or out. The null checks also yield zorTrue, so the result does not tell the caller whether
// output was written.
zorInt32 zorDecoderControlLossLessDownMix(zorDecoderLossLessContext *ctx, zorInt32 **out, zorPCMDescriptor *decoded,
                                          zorPCMDescriptor *output, void *a, void *b, struct zorDownmixer *xllDm,
                                          struct zorDownmixer *coreDm, zorInt32 **coreBuffers, zorUInt32 unused) {
  (void)unused;
  ZOR_CHECK_PTR(ctx, zorTrue);
  ZOR_CHECK_PTR(ctx->instance, zorTrue);
  ZOR_CHECK_PTR(out, zorTrue);
  ZOR_CHECK_PTR(decoded, zorTrue);
  ZOR_CHECK_PTR(output, zorTrue);
  ZOR_CHECK_PTR(a, zorTrue);
  ZOR_CHECK_PTR(b, zorTrue);
  ZOR_CHECK_PTR(xllDm, zorTrue);
  ZOR_CHECK_PTR(coreDm, zorTrue);
  ZOR_CHECK_PTR(coreBuffers, zorTrue);
  zorDecoderXLLInstance *x = ctx->instance;
  const zorUInt32 runtime = runtimeChannels();
  zorInt32 *band0[kChannels] = {};
  for (zorUInt32 k = 0; k < runtime; ++k) band0[k] = decoded->sampleBuffer[k];

  const bool one2One = x->one2OneMapChannels2Speakers == 1;
  const bool soundField = ctx->representationType == 1;
  const bool copy = (one2One || !soundField) && x->embDwnMixFirstFrame == 0;
  // At this point out still holds the core samples. The addition has to come before the copy
  // below, which overwrites them.
  if (copy && ctx->corePresent) addCoreUnderResiduals(ctx, band0, out);

  if (x->invEmbDwnMixNeeded == 0)
    zorDecoderScaleLastDecodedChSet(x, band0, nullptr);
  else
    zorDecoderInvLLESEmbeddedDownMixing(x, band0, nullptr);

  if (copy) {
    const zorXLLChSetHeader *first = recordAt(x, 0);
    // A missing first record or a band count of 0 is taken as one band, which keeps the division
    // below from dividing by zero.
    const zorUInt32 bands = first && first->numFreqBands ? first->numFreqBands : 1u;
    for (zorUInt32 k = 0; k < x->numOutputChannels && k < runtime; ++k) {
      if (!band0[k] || !out[k]) {
        ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
        continue;
      }
      // The count is split over the bands: 1024 with two bands copies 512 samples per channel.
      const zorUInt32 n = bounded(zorDecoderGetNumSamples(x, k, 1) / bands);
      if (out[k] != band0[k]) std::memmove(out[k], band0[k], n * sizeof(zorInt32));
      // The output slot is found by comparing buffer pointers, since channel k and slot s are
      // numbered independently. The first active slot that shares the buffer takes over the
      // decoded bit width.
      for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
        if ((output->speakerMask & (1u << s)) && output->sampleBuffer[s] == out[k]) {
          output->bitWidth[s] = decoded->bitWidth[k];
          break;
        }
      }
    }
  }

  const bool rejected = ctx->soundFieldRejected == 1;
  // Widening runs in three cases: a one-to-one speaker map with embDwnMixFirstFrame at 0, no
  // one-to-one map and no sound field, or a sound field that was rejected.
  if ((one2One && x->embDwnMixFirstFrame == 0) || (!one2One && !soundField) || (soundField && rejected)) {
    for (zorUInt32 k = 0; k < runtime; ++k) {
      const zorUInt32 w = decoded->bitWidth[k];
      // Width 0 and widths of 24 or more need no shift. A 16-bit channel is shifted by 24 - 16 =
      // 8.
      if (!band0[k] || w == 0 || w >= 24) continue;
      shiftLeft(band0[k], bounded(decoded->numSamples), 24 - w);
      decoded->bitWidth[k] = 24;
      // The output is shifted separately only when it is another buffer; a shared one was already
      // raised through band0 and would otherwise be shifted twice.
      if (out[k] && out[k] != band0[k]) shiftLeft(out[k], bounded(output->numSamples), 24 - w);
    }
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
      if (output->speakerMask & (1u << s)) output->bitWidth[s] = 24;
  }

  // Core channel order; map entries can name slot 6 and beyond, which carry
  // no buffer.
  zorInt32 *inputs[ZOR_DOWNMIXER_MAX_CHANNELS] = {};
  // The mode is checked against 0..15 before it indexes the table; outside that range no mapped
  // inputs are set up.
  const zorInt32 source = coreDm->sourceAmode;
  zorUInt32 n = source >= 0 && source < 16 ? zorXLLAmodeChannelCount[source] : 0;
  if (n > 5) n = 5;
  for (zorUInt32 j = 0; j < n; ++j) {
    const zorUInt32 ll = x->llChannelMap[j];
    inputs[j] = ll < runtime ? out[ll] : nullptr;
  }
  // When the source mode is below the destination mode, one more input is taken from the core
  // buffers, directly behind the mapped channels.
  if (coreDm->sourceAmode < coreDm->destinationAmode && n < ZOR_DOWNMIXER_MAX_CHANNELS) inputs[n] = coreBuffers[n];
  zorUInt32 lfe = 0;
  if (coreDm->sourceLfe == 1 && x->lfeLLChannelIndex >= 0) {
    const zorUInt32 ll = static_cast<zorUInt32>(x->lfeLLChannelIndex);
    inputs[ZOR_DOWNMIXER_LFE_INDEX] = ll < runtime ? out[ll] : nullptr;
    lfe = 1;
  }

  zorDownmixer *chosen = coreDm;
  // With coreDm enabled, its destination is first replaced by xllDm's, so the copy back leaves
  // xllDm's own destination in force. With it disabled, xllDm takes over the core's destination.
  // Swapping these assignments would lose the lossless destination.
  if (x->embDwnMixFirstFrame == 0) {
    chosen = xllDm;
    if (coreDm->enable) coreDm->destinationAmode = xllDm->destinationAmode;
    xllDm->sourceAmode = coreDm->sourceAmode;
    xllDm->destinationAmode = coreDm->destinationAmode;
    xllDm->sourceLfe = coreDm->sourceLfe;
    xllDm->lfeOutput = coreDm->lfeOutput;
  }
  zorDecoderDownMixToLossless(chosen, xllDm, coreDm->enable == 1 ? 1u : 0u, inputs,
                              x->commonHeader.samplesPerSegment * x->commonHeader.segmentsPerFrame,
                              bounded(x->samplesPerSSFrame[0]), lfe, output);
  // The limiter runs last because the downmix inputs point into these same buffers and are read
  // there before clamping.
  zorDecoderLimitLossLessOutput(x, out);
  x->embDwnMixPrepNeeded = 0;
  return zorTrue;
}

}  // extern "C"
