/* ES downmixer: matching a coefficient set to a layout, the ramped mix and
 * the ramped scale. */
#include "player/zor_es_downmixer.h"

#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_runtime_channels.h"
#include "downmixer/zor_downmixer.h"
#include "player/zor_peak_limiter.h"

namespace {

// Index into the flat set: row 5, column 2 is word 52, which is 23199 in the built-in matrix.
constexpr zorUInt32 word(zorUInt32 r, zorUInt32 c) { return r * ZOR_ES_COLUMNS + c; }
// 1.0 in Q15.
constexpr zorInt32 kUnity = 32768;

/* The slot of a mask word that names exactly one of the 29 slots, else -1. */
zorInt32 slotOf(zorInt32 maskWord) {
  const zorUInt32 m = static_cast<zorUInt32>(maskWord);
  // Exactly one bit may be set: 0x200 gives slot 9, 0x600 gives -1. Negative words become large
  // unsigned values and fail the range test, and zero must be refused because __builtin_ctz is
  // undefined for it.
  if (m == 0 || (m & (m - 1)) != 0 || m >= (1u << ZOR_PCM_NUM_SLOTS)) return -1;
  return __builtin_ctz(m);
}

zorInt32 previousOf(const zorESDownmixer *es, zorUInt32 w) {
  // Without a valid previous set, start and end of the ramp are equal, so the gain is constant
  // over the frame.
  return es->previousValid ? es->previous[w] : es->current[w];
}

/* Slots named by `count` mask words from `first` on (stride words apart)
 * that the input carries, in the order found; their bits as the mask. */
zorUInt32 collect(const zorInt32 *set, zorUInt32 first, zorUInt32 stride, zorUInt32 count,
                  zorUInt32 inputMask, zorInt32 *slots, zorUInt32 *found) {
  zorUInt32 mask = 0, n = 0;
  for (zorUInt32 i = 0; i < count; ++i) {
    const zorInt32 slot = slotOf(set[first + i * stride]);
    if (slot < 0 || !(inputMask >> slot & 1u)) continue;
    slots[n++] = slot;
    mask |= 1u << slot;
  }
  *found = n;
  return mask;
}

}  // namespace

// clang-format off
const zorInt32 DEFAULT_ES_MATRIX[ZOR_ES_SET_WORDS] = {
  0,     0,     0x80,  0x100, 0, 0, 0, 0, 0, 0,
  0x1,   16423, 0,     0,     0, 0, 0, 0, 0, 0,
  0x2,   16243, 0,     0,     0, 0, 0, 0, 0, 0,
  0x4,   16423, 0,     0,     0, 0, 0, 0, 0, 0,
  0x20,  16423, 0,     0,     0, 0, 0, 0, 0, 0,
  0x200, 16423, 23199, 16423, 0, 0, 0, 0, 0, 0,
  0x400, 16423, 16423, 23199, 0, 0, 0, 0, 0, 0,
  0,     0,     0,     0,     0, 0, 0, 0, 0, 0,
  0,     0,     0,     0,     0, 0, 0, 0, 0, 0,
};
// clang-format on

void zorESDownmixerInitialise(zorESDownmixer *es) {
  ZOR_CHECK_PTR_VOID(es);
  // All zero means no set loaded and no previous one, so the first set takes effect at once
  // instead of fading in.
  std::memset(es, 0, sizeof *es);
}

void zorESDownmixerSetCoefficientMatrix(zorESDownmixer *es, const zorInt32 *set) {
  ZOR_CHECK_PTR_VOID(es);
  ZOR_CHECK_PTR_VOID(set);
  // Only the ramp's target changes here. The starting point is replaced at the frame end, so
  // loading the same set again for every block leaves a running ramp undisturbed.
  std::memcpy(es->current, set, sizeof es->current);
  es->setLoaded = 1;
}

// Matches the set's mask words to the input's speakers, then mixes the sources into the outputs,
// scales the outputs and drops the sources from the layout. For a separate `out` the output
// channels are first copied into the work area, so the input samples stay unchanged; in place they
// are overwritten.
zorInt32 zorESDownmixerProcess(zorESDownmixer *es, zorPCMDescriptor *in, zorPCMDescriptor *out,
                               zorESDownmixerWorkArea *work, zorUInt32 samplesPerFrame) {
  ZOR_CHECK_PTR(es, 0);
  ZOR_CHECK_PTR(in, 0);
  const bool inPlace = out == nullptr || out == in;
  if (!inPlace) ZOR_CHECK_PTR(work, 0);
  zorPCMDescriptor *o = inPlace ? in : out;
  const zorUInt32 n = in->numSamples;
  if (!inPlace && n > ZOR_ES_WORK_SAMPLES) {
    // The work area holds 512 samples per channel.
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Block of %u samples too long for the ES downmixer\n", n);
    std::memset(o, 0, sizeof *o);
    return 0;
  }
  // Each speaker named in the mask needs a buffer, as the copies and the mix below use these
  // pointers.
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if ((in->speakerMask >> slot & 1u) && in->sampleBuffer[slot] == nullptr) {
      ZOR_ASSERT_REPORT(in->sampleBuffer[slot]);
      if (!inPlace) std::memset(o, 0, sizeof *o);
      return 0;
    }
  }

  const zorUInt32 channels = zorRuntimeChannels();
  zorInt32 outSlots[ZOR_ES_ROWS], srcSlots[ZOR_ES_COLUMNS];
  zorUInt32 numOut = 0, numSrc = 0;
  // The guards stop the unsigned subtraction from wrapping at a channel count of 0 or 1.
  const zorUInt32 rows = channels > 1 ? channels - 1 : 0;
  const zorUInt32 cols = channels > 2 ? channels - 2 : 0;
  // Output words lie one row apart in column 0, from row 1 on; source words lie side by side in
  // row 0, from column 2 on.
  const zorUInt32 outMask =
      collect(es->current, word(1, 0), ZOR_ES_COLUMNS, rows, in->speakerMask, outSlots, &numOut);
  const zorUInt32 srcMask = collect(es->current, word(0, 2), 1, cols, in->speakerMask, srcSlots, &numSrc);

  // Each input speaker must be an output or a source, or it would be lost. With the built-in set
  // read in full, 0x7A7 splits into outputs 0x627 and sources 0x180 and is covered; adding 0x8 to
  // the input breaks this.
  if ((outMask | srcMask) != in->speakerMask) {
    // Not covered: output A is a plain copy of up to six channels.
    if (inPlace) return 1;
    const zorPCMDescriptor source = *in;
    std::memset(o, 0, sizeof *o);
    zorUInt32 k = 0;
    // Takes the first six speakers in slot order; further ones do not reach the output.
    for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS && k < ZOR_ES_WORK_CHANNELS; ++slot) {
      if (!(source.speakerMask >> slot & 1u)) continue;
      std::memcpy(work->buffer[k], source.sampleBuffer[slot], sizeof(zorInt32) * n);
      o->sampleBuffer[slot] = work->buffer[k++];
      o->bitWidth[slot] = source.bitWidth[slot];
      o->sampleRate[slot] = source.sampleRate[slot];
      o->speakerMask |= 1u << slot;
    }
    o->numSamples = n;
    o->flags = source.flags;
    return 1;
  }

  zorInt32 *sources[ZOR_ES_COLUMNS] = {};
  zorInt32 *outputs[ZOR_ES_ROWS] = {};
  // Sources are only read, so they come straight from the input even when the output is separate.
  for (zorUInt32 j = 0; j < numSrc; ++j) sources[j] = in->sampleBuffer[srcSlots[j]];
  const zorPCMDescriptor source = *in;
  if (inPlace) {
    for (zorUInt32 k = 0; k < numOut; ++k) outputs[k] = in->sampleBuffer[outSlots[k]];
  } else {
    std::memset(o, 0, sizeof *o);
    for (zorUInt32 k = 0; k < numOut; ++k) {
      const zorInt32 slot = outSlots[k];
      std::memcpy(work->buffer[k], source.sampleBuffer[slot], sizeof(zorInt32) * n);
      outputs[k] = work->buffer[k];
      o->sampleBuffer[slot] = work->buffer[k];
      o->bitWidth[slot] = source.bitWidth[slot];
      o->sampleRate[slot] = source.sampleRate[slot];
    }
    o->speakerMask = outMask;
  }

  if (es->setLoaded) {
    // The previous set belongs to another layout, so ramping from it would bring in gains meant
    // for other channels. Dropping it makes the current gains apply without a ramp.
    if (es->previousValid && outMask != es->outputMask) {
      es->outputMask = outMask;
      es->previousValid = 0;
    }
    if (es->previousValid && srcMask != es->sourceMask) {
      es->sourceMask = srcMask;
      es->previousValid = 0;
    }
    // The mix comes first because it sets `applied`, which the scaling step tests, and because the
    // scale must act on the sum. Both use the same framePosition, which moves on only afterwards.
    zorESDownmixerPerformDownmix(es, sources, numSrc, outputs, numOut, n, samplesPerFrame);
    zorESDownmixerPerformScaling(es, outputs, numOut, n, samplesPerFrame);
  }

  o->numSamples = source.numSamples;
  o->flags = source.flags;
  // The folded channels leave the layout: 0x7A7 without 0x180 becomes 0x627.
  o->speakerMask = source.speakerMask & ~srcMask;
  es->framePosition += n;
  // In a frame of 1024 samples, the second block of 512 brings the position to 1024; it restarts
  // at 0 and the current set becomes the starting point of the next ramp.
  if (es->framePosition >= samplesPerFrame) {
    es->framePosition = 0;
    zorESDownmixerStorePreviousCoefficients(es);
  }
  return 1;
}

void zorESDownmixerPerformDownmix(zorESDownmixer *es, zorInt32 *const *sources,
                                  zorUInt32 numSources, zorInt32 *const *outputs,
                                  zorUInt32 numOutputs, zorUInt32 n, zorUInt32 samplesPerFrame) {
  ZOR_CHECK_PTR_VOID(es);
  if (!es->setLoaded) return;
  // The limits match the set's eight output rows and eight source columns, and `terms` has room
  // for the output itself plus eight sources.
  if (numOutputs > ZOR_ES_ROWS - 1) numOutputs = ZOR_ES_ROWS - 1;
  if (numSources > ZOR_ES_COLUMNS - 2) numSources = ZOR_ES_COLUMNS - 2;
  const zorUInt32 shift = zorDownmixerRampShift(samplesPerFrame);
  // Decided afresh for each block, so a block without folding is not scaled because of an earlier
  // one.
  es->applied = 0;
  for (zorUInt32 k = 0; k < numOutputs; ++k) {
    // The output itself first, at unity, then every source that takes part.
    zorDownmixerTerm terms[ZOR_ES_COLUMNS - 1] = {{outputs[k], kUnity, kUnity}};
    zorUInt32 count = 1;
    for (zorUInt32 j = 0; j < numSources; ++j) {
      const zorUInt32 w = word(k + 1, 2 + j);
      const zorInt32 c = es->current[w], p = previousOf(es, w);
      // A source is left out only when both ends of its ramp are zero. One that has just gone to
      // zero still takes part, so that it fades out instead of stopping abruptly.
      if (c == 0 && p == 0) continue;
      es->applied = 1;
      terms[count++] = {sources[j], c, p};
    }
    // A count of 1 means only the output at unity, which would change nothing.
    if (count > 1 && outputs[k] != nullptr)
      zorDownmixerPerformDownmixApply(outputs[k], count, terms, n, es->framePosition, shift);
  }
}

void zorESDownmixerPerformScaling(zorESDownmixer *es, zorInt32 *const *outputs,
                                  zorUInt32 numOutputs, zorUInt32 n, zorUInt32 samplesPerFrame) {
  ZOR_CHECK_PTR_VOID(es);
  // Nothing was folded in, so there is no added level to make up for, and neither scale nor
  // saturation touches the samples.
  if (!es->applied) return;
  if (numOutputs > ZOR_ES_ROWS - 1) numOutputs = ZOR_ES_ROWS - 1;
  const zorUInt32 shift = zorDownmixerRampShift(samplesPerFrame);
  for (zorUInt32 k = 0; k < numOutputs; ++k) {
    if (outputs[k] == nullptr) continue;
    const zorUInt32 w = word(k + 1, 1);
    const zorInt32 c = es->current[w], p = previousOf(es, w);
    // Skipped only if the scale is 1.0 throughout the ramp. The built-in 16423 is about 0.501, so
    // a source mixed in at 23199 (about 0.708) ends up at about 0.355.
    if (c != kUnity || p != kUnity) {
      const zorDownmixerTerm term{outputs[k], c, p};
      zorDownmixerPerformDownmixApply(outputs[k], 1, &term, n, es->framePosition, shift);
    }
    // Runs even when the scale was skipped, since the sum alone can exceed the range.
    zorPeakLimiter_Hard(outputs[k], n);
  }
}

void zorESDownmixerStorePreviousCoefficients(zorESDownmixer *es) {
  ZOR_CHECK_PTR_VOID(es);
  // Without a loaded set there is nothing to ramp from, so previousValid stays unset.
  if (!es->setLoaded) return;
  std::memcpy(es->previous, es->current, sizeof es->previous);
  es->previousValid = 1;
}
