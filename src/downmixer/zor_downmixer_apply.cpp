// Downmix of one block: the general path, the in-place path that writes
// destinations into source buffers, the apply kernel and the end of frame.
//
// Every per-sample loop works on chunks: the gains of a chunk are computed
// once (constant or ramped), then applied by plain loops the compiler can
// vectorise.
#include <cstring>

#include "common/zor_debug.h"
#include "downmixer/zor_downmixer.h"
#include "zor_fixed.h"
#include "player/zor_peak_limiter.h"

namespace {

// Also the size of the stack gain and sum arrays below, so no loop may run past it in one go. A
// block of 300 samples is handled as 128, 128 and 44.
constexpr zorUInt32 kChunk = 128;
constexpr zorInt32 kQ15Round = 16384;

// Taken by value before the block is processed, so gains stay tied to the block's start even after
// framePosition moves on.
struct Ramp {
  zorUInt32 position;  // frame position of the block's first sample
  zorUInt32 shift;
};

inline bool ramps(zorInt32 current, zorInt32 previous) { return current != previous; }

// Gains of samples [t0, t0 + len) of the block.
ZOR_VECTOR_KERNEL void rampGains(zorInt32 *__restrict g, zorInt32 current, zorInt32 previous,
                                 const Ramp &r, zorUInt32 t0, zorUInt32 len) {
  // The gain is previous + ((d x frame position + half) >> shift). From 0 to 32768 with shift 10,
  // position 512 gives 16384 and position 1023 gives 32736; current itself would be reached at
  // position 1024, where the next frame takes over.
  const zorInt64 d = zorInt64{current} - previous;
  // Rounds to nearest. A shift of 0 needs its own case because the half would otherwise be a shift
  // by -1.
  const zorInt64 half = r.shift ? (zorInt64{1} << (r.shift - 1)) : 0;
  // Starting from the absolute frame position makes the gains independent of how a frame is cut
  // into blocks and chunks.
  zorInt64 acc = d * (zorInt64{r.position} + t0) + half;
  for (zorUInt32 t = 0; t < len; ++t) {
    // Within a frame the gain lies between previous and current, but the
    // step from previous may not fit 32 bits.
    g[t] = static_cast<zorInt32>(previous + (acc >> r.shift));
    acc += d;
  }
}

// The product needs 64 bits. Halves round upwards: with gain 16384, a sample of 3 gives 2 and a
// sample of -3 gives -1. Gain 32768 returns the sample unchanged.
inline zorInt64 q15(zorInt32 x, zorInt32 g) { return (zorInt64{x} * g + kQ15Round) >> 15; }

// Separate from assignTerm because __restrict there promises that source and target do not
// overlap. In these kernels g is read only when ramp is true; otherwise the caller may leave it
// unfilled and gc applies.
ZOR_VECTOR_KERNEL void scaleInPlace(zorInt32 *__restrict y, const zorInt32 *__restrict g,
                                    zorInt32 gc, bool ramp, zorUInt32 len) {
  if (ramp) {
    for (zorUInt32 t = 0; t < len; ++t) y[t] = static_cast<zorInt32>(q15(y[t], g[t]));
  } else {
    for (zorUInt32 t = 0; t < len; ++t) y[t] = static_cast<zorInt32>(q15(y[t], gc));
  }
}

ZOR_VECTOR_KERNEL void assignTerm(zorInt32 *__restrict y, const zorInt32 *__restrict x,
                                  const zorInt32 *__restrict g, zorInt32 gc, bool ramp,
                                  zorUInt32 len) {
  if (ramp) {
    for (zorUInt32 t = 0; t < len; ++t) y[t] = static_cast<zorInt32>(q15(x[t], g[t]));
  } else {
    for (zorUInt32 t = 0; t < len; ++t) y[t] = static_cast<zorInt32>(q15(x[t], gc));
  }
}

ZOR_VECTOR_KERNEL void addTerm(zorInt32 *__restrict y, const zorInt32 *__restrict x,
                               const zorInt32 *__restrict g, zorInt32 gc, bool ramp,
                               zorUInt32 len) {
  // Sums wrap to 32 bits like the stored result of a 64-bit accumulation.
  if (ramp) {
    for (zorUInt32 t = 0; t < len; ++t) y[t] = static_cast<zorInt32>(y[t] + q15(x[t], g[t]));
  } else {
    for (zorUInt32 t = 0; t < len; ++t) y[t] = static_cast<zorInt32>(y[t] + q15(x[t], gc));
  }
}

// Keeps 64-bit sums so that nothing is stored until all sources of a chunk have been read.
ZOR_VECTOR_KERNEL void accumulateTerm(zorInt64 *__restrict acc, const zorInt32 *__restrict x,
                                      const zorInt32 *__restrict g, zorInt32 gc, bool ramp,
                                      zorUInt32 len) {
  if (ramp) {
    for (zorUInt32 t = 0; t < len; ++t) acc[t] += q15(x[t], g[t]);
  } else {
    for (zorUInt32 t = 0; t < len; ++t) acc[t] += q15(x[t], gc);
  }
}

// Until a first frame has been completed with a scaled matrix there is nothing to ramp from, so
// the current value serves as both ends and the gain is constant.
zorInt32 previousOf(const zorDownmixer *dm, zorInt32 row, zorInt32 col) {
  return dm->rampValid ? dm->prevCoefficients[row][col] : dm->coefficients[row][col];
}

// A coefficient that has just become 0 still counts while its previous value is not 0. Dropping it
// would cut the source off at the frame start instead of fading it out.
bool nonZero(const zorDownmixer *dm, zorInt32 row, zorInt32 col) {
  return dm->coefficients[row][col] != 0 || (dm->rampValid && dm->prevCoefficients[row][col] != 0);
}

zorInt32 previousLfePassGain(const zorDownmixer *dm) {
  return dm->rampValid ? dm->prevLfePassGain : dm->lfePassGain;
}

// Equal layouts still count as mixing when the LFE goes into the front, which sends the channels
// through the matrix and the limiter.
bool isMixing(const zorDownmixer *dm) {
  return dm->sourceAmode != dm->destinationAmode || dm->lfeIntoFront == 1;
}

bool mixesLfe(const zorDownmixer *dm) { return dm->sourceLfe && !dm->lfeOutput; }

void limit(const zorDownmixer *dm, zorInt32 *samples, zorUInt32 n) {
  if (samples == nullptr || n == 0) return;
  // Analog-domain levels leave headroom by themselves: saturation only.
  zorPeakLimitMixOut(samples, n, dm->analogSaturation ? 1 : dm->embeddedInUse);
}

// Call this after the last use of the previous gains in a block: on reaching frameLength it
// overwrites them with the current ones.
void advanceFrame(zorDownmixer *dm, zorUInt32 n, zorUInt32 frameLength) {
  dm->framePosition += n;
  if (dm->framePosition >= frameLength) zorDownmixerEndOfFrame(dm);
}

void resetOrders(zorDownmixer *dm) {
  for (zorInt32 i = 0; i < ZOR_DOWNMIXER_MAX_CHANNELS; ++i) {
    dm->sourceOrder[i] = i;
    dm->destinationOrder[i] = i;
  }
}

// Selection sort by key, ascending; the first minimum wins, as the reordering
// must be reproducible for the descriptor that follows it.
void sortByKey(zorInt32 *items, zorInt32 *keys, zorInt32 count) {
  // Keys move together with the items, so on return keys[p] belongs to items[p]; planInPlace
  // relies on this in its dkey check.
  for (zorInt32 p = 0; p < count; ++p) {
    zorInt32 best = p;
    for (zorInt32 q = p + 1; q < count; ++q)
      if (keys[q] < keys[best]) best = q;
    if (best != p) {
      const zorInt32 k = keys[p], it = items[p];
      keys[p] = keys[best];
      items[p] = items[best];
      keys[best] = k;
      items[best] = it;
    }
  }
}

// Builds the source and destination orders; false when writing destinations
// into source buffers in that order would read an overwritten source.
bool planInPlace(zorDownmixer *dm, zorInt32 *const *buf) {
  // Destination d will be written to buffer sourceOrder[d]. Example with five sources and two
  // rows: row 0 reads sources 0, 1, 3 and row 1 reads 0, 2, 4. The last-use keys are 1, 0, 1, 0,
  // 1, giving source order 1, 3, 2, 0, 4. Row 0 goes to buffer 1, then row 1 to buffer 3, whose
  // source was last needed by row 0.
  const zorInt32 ns = zorDownmixerNumChannels(dm->sourceAmode);
  const zorInt32 nd = zorDownmixerNumChannels(dm->destinationAmode);
  zorInt32 skey[ZOR_DOWNMIXER_MAX_CHANNELS], dkey[ZOR_DOWNMIXER_MAX_CHANNELS];
  for (zorInt32 c = 0; c < ns; ++c) {
    // The key is the last row that reads the source, or -1 for an unused one, so buffers that
    // become free earliest sort first.
    skey[c] = -1;
    for (zorInt32 d = 0; d < nd; ++d)
      if (nonZero(dm, d, c)) skey[c] = d;
  }
  sortByKey(dm->sourceOrder, skey, ns);
  for (zorInt32 d = 0; d < nd; ++d) {
    // The key is the position of the first source the row reads. A row without sources gets 6,
    // beyond any valid position, and so is written last.
    dkey[d] = ZOR_DOWNMIXER_MAX_CHANNELS;
    for (zorInt32 j = 0; j < ns; ++j)
      if (nonZero(dm, d, dm->sourceOrder[j])) {
        dkey[d] = j;
        break;
      }
  }
  sortByKey(dm->destinationOrder, dkey, nd);
  for (zorInt32 p = 0; p < nd; ++p)
    if (dkey[p] < p) return false;

  // Check the plan buffer by buffer: a target must exist, must not already
  // hold a destination, and no source may be read after its buffer was
  // written (the target's own source only as the row's first term).
  bool written[ZOR_DOWNMIXER_MAX_CHANNELS] = {};
  for (zorInt32 p = 0; p < nd; ++p) {
    const zorInt32 d = dm->destinationOrder[p];
    const zorInt32 target = dm->sourceOrder[d];
    if (buf[target] == nullptr || written[target]) return false;
    bool first = true;
    for (zorInt32 j = 0; j < ns; ++j) {
      const zorInt32 c = dm->sourceOrder[j];
      if (!nonZero(dm, d, c)) continue;
      // The kernel overwrites the target with the first term, so a later term reading that same
      // buffer would get the partial sum instead of the source.
      if (buf[c] == nullptr || written[c] || (c == target && !first)) return false;
      first = false;
    }
    written[target] = true;
  }
  return true;
}

void copyIfDifferent(const zorInt32 *in, zorInt32 *out, zorUInt32 n) {
  if (in != nullptr && out != nullptr && in != out) std::memmove(out, in, n * sizeof(zorInt32));
}

// Adds a ramped LFE gain column to the given destinations.
void addLfe(const zorDownmixer *dm, const zorInt32 *lfe, zorInt32 *const *targets, zorInt32 nd,
            zorUInt32 n, const Ramp &r) {
  // The LFE gains sit in the column right after the primary ones, for example column 3 for a
  // three-channel source.
  const zorInt32 col = zorDownmixerNumChannels(dm->sourceAmode);
  for (zorInt32 d = 0; d < nd; ++d) {
    if (targets[d] == nullptr) continue;
    // The target enters as its own first term at constant unity, which the kernel leaves
    // untouched, so the call purely adds the LFE.
    const zorDownmixerTerm terms[2] = {{targets[d], ZOR_DOWNMIXER_UNITY, ZOR_DOWNMIXER_UNITY},
                                       {lfe, dm->coefficients[d][col], previousOf(dm, d, col)}};
    zorDownmixerPerformDownmixApply(targets[d], 2, terms, n, r.position, r.shift);
  }
}

}  // namespace

void zorDownmixerPerformDownmixApply(zorInt32 *target, zorUInt32 numTerms,
                                     const zorDownmixerTerm *terms, zorUInt32 n,
                                     zorUInt32 framePosition, zorUInt32 rampShift) {
  if (target == nullptr || terms == nullptr || numTerms == 0) return;
  const Ramp r{framePosition, rampShift};
  zorInt32 g[kChunk];
  for (zorUInt32 t0 = 0; t0 < n; t0 += kChunk) {
    const zorUInt32 len = (n - t0 < kChunk) ? n - t0 : kChunk;
    zorInt32 *y = target + t0;
    // Term 0 replaces the target's content and later terms add to it. All terms of a chunk are
    // finished before the next chunk starts, so one gain array is enough.
    for (zorUInt32 k = 0; k < numTerms; ++k) {
      const zorDownmixerTerm &term = terms[k];
      if (term.buffer == nullptr) continue;
      const bool ramp = ramps(term.current, term.previous);
      if (ramp) rampGains(g, term.current, term.previous, r, t0, len);
      const zorInt32 *x = term.buffer + t0;
      if (k == 0 && x == y) {
        // Unity on the target itself leaves it as it is.
        if (ramp || term.current != ZOR_DOWNMIXER_UNITY)
          scaleInPlace(y, g, term.current, ramp, len);
      } else if (k == 0) {
        assignTerm(y, x, g, term.current, ramp, len);
      } else {
        addTerm(y, x, g, term.current, ramp, len);
      }
    }
  }
}

void zorDownmixerEndOfFrame(zorDownmixer *dm) {
  ZOR_CHECK_PTR_VOID(dm);
  dm->framePosition = 0;
  // Without a scaled matrix the position still restarts, but the ramp history stays as it was.
  if (!dm->scaled) return;
  // Six rows and columns suffice: at most five primary channels are read here, plus the LFE column
  // behind them.
  for (zorInt32 r = 0; r < ZOR_DOWNMIXER_MAX_CHANNELS; ++r)
    for (zorInt32 c = 0; c < ZOR_DOWNMIXER_MAX_CHANNELS; ++c)
      dm->prevCoefficients[r][c] = dm->coefficients[r][c];
  dm->prevLfePassGain = dm->lfePassGain;
  dm->rampValid = 1;
}

zorInt32 zorDownmixerPerformInplaceDownmix(zorDownmixer *dm, zorInt32 *const *in,
                                           zorInt32 *const *out, zorUInt32 n,
                                           zorUInt32 frameLength) {
  ZOR_CHECK_PTR(dm, 0);
  ZOR_CHECK_PTR(in, 0);
  if (dm->enable != 1) return 1;
  // Compares the pointer arrays, not the buffers in them. Two different arrays naming the same
  // buffers are left to the general path.
  if (in != out) return 0;
  zorInt32 *const *buf = in;
  const zorInt32 ns = zorDownmixerNumChannels(dm->sourceAmode);
  const zorInt32 nd = zorDownmixerNumChannels(dm->destinationAmode);
  const bool mixing = isMixing(dm);
  const Ramp r{dm->framePosition, zorDownmixerRampShift(frameLength)};
  zorInt32 *const lfe = buf[ZOR_DOWNMIXER_LFE_INDEX];
  resetOrders(dm);

  if (mixing) {
    // Must precede any write to samples or framePosition: after a 0, zorDownmixerPerformDownmix
    // processes the same block again from the start.
    if (!planInPlace(dm, buf)) return 0;
    for (zorInt32 p = 0; p < nd; ++p) {
      const zorInt32 d = dm->destinationOrder[p];
      zorInt32 *target = buf[dm->sourceOrder[d]];
      zorDownmixerTerm terms[ZOR_DOWNMIXER_MAX_CHANNELS];
      zorUInt32 count = 0;
      for (zorInt32 j = 0; j < ns; ++j) {
        const zorInt32 c = dm->sourceOrder[j];
        if (nonZero(dm, d, c))
          terms[count++] = {buf[c], dm->coefficients[d][c], previousOf(dm, d, c)};
      }
      // The target buffer still holds a source channel at this point, so an empty row has to be
      // silenced explicitly.
      if (count == 0)
        std::memset(target, 0, n * sizeof(zorInt32));
      else
        zorDownmixerPerformDownmixApply(target, count, terms, n, r.position, r.shift);
    }
  }

  if (mixesLfe(dm)) {
    if (lfe != nullptr) {
      zorInt32 *targets[ZOR_DOWNMIXER_MAX_CHANNELS] = {};
      // Destinations are looked up through sourceOrder because mixing may have placed them out of
      // sequence. Without mixing the orders are still the identity.
      for (zorInt32 d = 0; d < nd; ++d) targets[d] = buf[dm->sourceOrder[d]];
      addLfe(dm, lfe, targets, nd, n, r);
      // Clear it only after addLfe has read it; its signal now lives in the destinations.
      std::memset(lfe, 0, n * sizeof(zorInt32));
    }
  } else if (dm->sourceLfe && dm->lfeOutput && lfe != nullptr) {
    const zorDownmixerTerm term{lfe, dm->lfePassGain, previousLfePassGain(dm)};
    zorDownmixerPerformDownmixApply(lfe, 1, &term, n, r.position, r.shift);
  }

  advanceFrame(dm, n, frameLength);
  if (mixing)
    for (zorInt32 d = 0; d < nd; ++d) limit(dm, buf[dm->sourceOrder[d]], n);
  return 1;
}

zorInt32 zorDownmixerPerformDownmix(zorDownmixer *dm, zorInt32 *const *in, zorInt32 *const *out,
                                    zorUInt32 n, zorUInt32 frameLength) {
  ZOR_CHECK_PTR(dm, 0);
  ZOR_CHECK_PTR(in, 0);
  ZOR_CHECK_PTR(out, 0);
  if (dm->enable != 1) {
    for (zorInt32 c = 0; c < ZOR_DOWNMIXER_MAX_CHANNELS; ++c) copyIfDifferent(in[c], out[c], n);
    return 1;
  }
  if (zorDownmixerPerformInplaceDownmix(dm, in, out, n, frameLength)) return 1;

  // A refused in-place attempt can leave sorted orders behind, whereas this path puts destination
  // d into out[d].
  resetOrders(dm);
  const zorInt32 ns = zorDownmixerNumChannels(dm->sourceAmode);
  const zorInt32 nd = zorDownmixerNumChannels(dm->destinationAmode);
  const bool mixing = isMixing(dm);
  const bool mixLfe = mixesLfe(dm);
  const Ramp r{dm->framePosition, zorDownmixerRampShift(frameLength)};
  const zorInt32 *lfeIn = in[ZOR_DOWNMIXER_LFE_INDEX];

  if (mixing) {
    // A chunk of every destination is summed before any is stored, so
    // outputs may share buffers with the inputs.
    zorInt64 acc[ZOR_DOWNMIXER_MAX_CHANNELS][kChunk];
    zorInt32 g[kChunk];
    for (zorUInt32 t0 = 0; t0 < n; t0 += kChunk) {
      const zorUInt32 len = (n - t0 < kChunk) ? n - t0 : kChunk;
      for (zorInt32 d = 0; d < nd; ++d) {
        std::memset(acc[d], 0, len * sizeof(zorInt64));
        // The extra step c == ns stands for the LFE column, whose buffer is null unless the LFE is
        // to be mixed in.
        for (zorInt32 c = 0; c <= ns; ++c) {
          const zorInt32 *x = c < ns ? in[c] : (mixLfe ? lfeIn : nullptr);
          if (x == nullptr || !nonZero(dm, d, c)) continue;
          const zorInt32 cur = dm->coefficients[d][c], prev = previousOf(dm, d, c);
          const bool ramp = ramps(cur, prev);
          if (ramp) rampGains(g, cur, prev, r, t0, len);
          accumulateTerm(acc[d], x + t0, g, cur, ramp, len);
        }
      }
      for (zorInt32 d = 0; d < nd; ++d) {
        if (out[d] == nullptr) continue;
        zorInt32 *y = out[d] + t0;
        // Narrowing the sum here wraps just as addTerm does term by term, so both paths yield the
        // same samples before limiting.
        for (zorUInt32 t = 0; t < len; ++t) y[t] = static_cast<zorInt32>(acc[d][t]);
      }
    }
  } else {
    for (zorInt32 c = 0; c < ns; ++c) copyIfDifferent(in[c], out[c], n);
    // The channels have to be copied first, since addLfe adds to what the outputs already hold.
    if (mixLfe && lfeIn != nullptr) addLfe(dm, lfeIn, out, nd, n, r);
  }

  zorInt32 *lfeOut = out[ZOR_DOWNMIXER_LFE_INDEX];
  if (mixLfe) {
    // Cleared after the mix because the LFE output may be the very buffer the LFE was read from.
    if (lfeOut != nullptr) std::memset(lfeOut, 0, n * sizeof(zorInt32));
  } else if (dm->sourceLfe && dm->lfeOutput && lfeIn != nullptr && lfeOut != nullptr) {
    const zorDownmixerTerm term{lfeIn, dm->lfePassGain, previousLfePassGain(dm)};
    zorDownmixerPerformDownmixApply(lfeOut, 1, &term, n, r.position, r.shift);
  }

  advanceFrame(dm, n, frameLength);
  if (mixing)
    for (zorInt32 d = 0; d < nd; ++d) limit(dm, out[d], n);
  return 1;
}
