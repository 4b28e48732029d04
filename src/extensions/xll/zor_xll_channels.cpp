// How many channel sets a frame decodes and how many channels it delivers:
// the run-time channel limit, stopping where a set's layout already serves
// the requested speaker layout, and the sound-field route with its choice of
// remap set and the rendering of that set into loudspeaker feeds.
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_runtime_channels.h"
#include "core/zor_core_output.h"
#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_downmix.h"
#include "extensions/xll/zor_xll_internal.h"

namespace {

using zor::xll::recordAt;
using zor::xll::recordCount;

constexpr zorUInt32 kLfe = 0x20;
constexpr zorUInt32 kChannels = ZOR_XLL_MAX_CHANNELS;

// True when the channels are not mapped one to one to loudspeakers, the representation type is 1
// and no remap set has been rejected; the primary set is then rendered into feeds. A rejection
// sends the frame back to the ordinary channel limit.
bool soundFieldRoute(const zorDecoderXLLInstance *x, zorUInt32 representationType, zorUInt32 rejected) {
  return x->one2OneMapChannels2Speakers == 0 && representationType == 1 && rejected == 0;
}

// Keeps only the first primary set among the decoded ones.
void keepFirstPrimarySet(zorDecoderXLLInstance *x) {
  // The decoded count is held to the number of records, so the loop cannot run past the header
  // array.
  const zorUInt32 decoded = x->numChSetsDecoded < recordCount(x) ? x->numChSetsDecoded : recordCount(x);
  x->numChannelsDecoded = 0;
  x->numOutputChannels = 0;
  for (zorUInt32 s = 0; s < decoded; ++s) {
    const zorXLLChSetHeader &r = x->chSetHeaders[s];
    // Only a set read with channel storage can be decoded.
    if (!r.primaryChSet || !r.decoded) continue;
    x->numChannelsDecoded = r.numChannels;
    x->lastDecodedChSet = static_cast<zorUInt8>(s);
    // The set count is an index bound and includes earlier sets, while the channel count covers
    // the kept set alone: a primary set of 3 channels at index 1 gives 2 sets and 3 channels.
    x->numChSetsDecoded = static_cast<zorUInt8>(s + 1);
    return;
  }
  x->numChSetsDecoded = 0;
}

// Keeps the leading decoded sets whose channels stay within the limit.
void keepSetsWithin(zorDecoderXLLInstance *x, zorUInt32 limit) {
  const zorUInt32 decoded = x->numChSetsDecoded < recordCount(x) ? x->numChSetsDecoded : recordCount(x);
  zorUInt32 total = 0, kept = 0;
  // Sets are kept whole and in order. With sizes 4, 3, 1 and a limit of 6, the first set alone
  // stays: the second would make 7, and the third is not tried.
  for (; kept < decoded; ++kept) {
    const zorUInt32 n = x->chSetHeaders[kept].numChannels;
    if (total + n > limit) break;
    total += n;
  }
  x->numChSetsDecoded = static_cast<zorUInt8>(kept);
  // When nothing is kept, the last-set index holds its old value, so callers must look at
  // numChSetsDecoded first.
  if (kept) x->lastDecodedChSet = static_cast<zorUInt8>(kept - 1);
  x->numChannelsDecoded = static_cast<zorUInt8>(total);
}

// True when an LFE exists but sits in a later set, so stopping at this set would lose it.
bool lfeOnlyAbove(zorDecoderXLLInstance *x, zorUInt8 set) {
  zorUInt8 index = 0, holder = 0;
  return zorDecoderGetLLChannelIndex(x, kLfe, &index, &holder) == zorTrue && holder > set;
}

zorUInt32 amodeOfMask(zorUInt32 mask) {
  zorUInt32 amode = 9;
  zorDecoderDeriveAMODEFromSpeakerOut(mask, &amode);
  return amode;
}

zorUInt32 speakersWithoutLfe(const zorXLLRemapSet &s) {
  return s.numSpeakers - ((s.speakerMask & kLfe) ? 1u : 0u);
}

// A remap set a downmix can start from: at most six speakers, one per
// channel of its arrangement.
bool arrangementSized(const zorXLLRemapSet &s) {
  // The count must match the AMODE that the mask maps to: six speakers including the LFE fit a
  // five-channel AMODE, while six without an LFE do not.
  return s.numSpeakers < 7 &&
         speakersWithoutLfe(s) == static_cast<zorUInt32>(zorDownmixerNumChannels(static_cast<zorInt32>(amodeOfMask(s.speakerMask))));
}

void listConfigurations(const zorXLLChSetHeader &r, zorUInt32 sets) {
  for (zorUInt32 i = 0; i < sets; ++i)
    ZOR_DEBUG(ZOR_DEBUG_WARN, "ConfigIndex=%d, has %d speakers\n", static_cast<int>(i),
              static_cast<int>(r.remapSets[i].numSpeakers));
  ZOR_DEBUG(ZOR_DEBUG_WARN, "Please use -spkrout=x command option to designate speaker out configuration\n");
  ZOR_DEBUG(ZOR_DEBUG_WARN, "Or -sndfldspkoutindex=x command option to designate speaker out configuration\n");
  ZOR_DEBUG(ZOR_DEBUG_WARN, "for non channel mask based speaker out configuration.\n");
}

// Gives 0 when the array is missing or the set has no remap data, and otherwise caps the stream's
// count at the stored sets, so callers can index remapSets up to the result.
zorUInt32 remapSetCount(const zorXLLChSetHeader &r) {
  if (!r.remapSets || !r.remapPresent) return 0;
  return r.numRemapSets < ZOR_XLL_REMAP_SETS ? r.numRemapSets : ZOR_XLL_REMAP_SETS;
}

}  // namespace

extern "C" {

// Takes a count, not an index: 3 makes set 2 the last one. A count of 0 stores 255 as the last
// set, and a refused count changes nothing.
zorInt32 zorDecoderSetLastDecodedChSet(zorDecoderXLLInstance *x, zorUInt32 count) {
  ZOR_CHECK_PTR(x, zorFalse);
  if (count > x->numChSetRecords) return zorFalse;
  // A parse-only record has no channel storage to decode into.
  if (count > 0 && (!recordAt(x, count - 1) || !recordAt(x, count - 1)->decoded)) return zorFalse;
  x->lastDecodedChSet = static_cast<zorUInt8>(count - 1);
  x->numChSetsDecoded = static_cast<zorUInt8>(count);
  return zorTrue;
}

zorUInt8 zorDecoderGetLastDecodedChSet(const zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, 0);
  return x->lastDecodedChSet;
}

// Derived from the set count and not from lastDecodedChSet, so it gives 255 when no set is
// decoded, even if an older index is still stored.
zorUInt8 zorDecoderGetLastInverseLLChSet(const zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, 255);
  return x->numChSetsDecoded ? static_cast<zorUInt8>(x->numChSetsDecoded - 1) : 255;
}

// Returns false when no set can be kept, either because no primary set has storage or because the
// first set is already over the limit.
zorInt32 zorDecoderSetMaxChannelsDecoded(zorDecoderXLLInstance *x, zorUInt32 limit, zorUInt32 representationType) {
  ZOR_CHECK_PTR(x, zorFalse);
  if (soundFieldRoute(x, representationType, 0))
    keepFirstPrimarySet(x);
  else
    keepSetsWithin(x, limit);
  if (x->numChSetsDecoded == 0) return zorFalse;
  const zorUInt8 last = x->lastDecodedChSet;
  // The kept sets end at a primary set whose extension is not decoded: its
  // embedded downmix is played, not reversed.
  if (recordAt(x, last)->primaryChSet && zorDecoderChSetHasEmbeddedESData(x, last)) x->invEmbDwnMixNeeded = 0;
  return zorTrue;
}

// Prepares the lossless downmixer for the core downmixer's destination. Default coefficients go in
// first; those carried by the highest set replace them when they were made for the same
// destination and fit the store.
zorInt32 zorXLLInitDwnMixCoeffs(zorDecoderXLLInstance *x, struct zorDownmixer *xllDm, struct zorDownmixer *coreDm) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(xllDm, zorFalse);
  ZOR_CHECK_PTR(coreDm, zorFalse);
  // The initialisation below is passed the source layout alone, so the destination and the LFE
  // choice have to be in xllDm beforehand.
  xllDm->destinationAmode = coreDm->destinationAmode;
  xllDm->lfeOutput = coreDm->lfeOutput;
  zorDownmixerInitialiseDefaultCoefficients(xllDm, coreDm->sourceAmode, coreDm->sourceLfe);
  // Initialising may change these two, so they are copied back to keep both downmixers in
  // agreement.
  coreDm->enable = xllDm->enable;
  coreDm->lfeOutput = xllDm->lfeOutput;
  zorUInt8 highest = 0;
  // Called for the set index it writes, not for the AMODE it returns.
  zorDecoderXLLGetLLAMODE(x, &highest, 1);
  zorXLLChSetHeader *p = recordAt(x, highest);
  zorInt32 ok = zorTrue;
  if (p && p->dmixCoeffsPresent == 1 && p->dmixType <= 6 &&
      xllDm->destinationAmode == zorDownmixerAmodeFromDownmixType(p->dmixType)) {
    ok = zorDecoderLookUpLLESDownMixCoefArray(p);
    const zorUInt32 columns = static_cast<zorUInt32>(zorDownmixerNumChannels(xllDm->sourceAmode));
    const zorUInt32 rows = static_cast<zorUInt32>(zorDownmixerNumChannels(xllDm->destinationAmode));
    const zorUInt32 lfe = xllDm->sourceLfe ? 1u : 0u;
    // The downmixer reads rows x (columns + LFE) values: only from within
    // the record's part of the store.
    const zorUInt32 room = ZOR_XLL_MAX_DMIX_CODES - (p->dmixCodeOffset < ZOR_XLL_MAX_DMIX_CODES
                                                         ? p->dmixCodeOffset
                                                         : ZOR_XLL_MAX_DMIX_CODES);
    // Two rows of five channels plus LFE need 12 values. If they do not fit in the room left, or
    // the look-up failed, the defaults stay in place.
    if (ok && p->dmixCoeffValues && rows * (columns + lfe) <= room)
      zorDownmixerInitialiseCoefficients(xllDm, p->dmixType, nullptr, p->dmixCoeffValues, columns, lfe, rows);
  }
  // Scaling comes last so that it covers whichever coefficients ended up in the matrix.
  zorDownmixerScaleCoefficients(xllDm);
  return ok;
}

// Walks up the sets until the layout reached so far covers the requested AMODE. On the way it
// decides how many sets to decode, whether embedded downmixes must be reversed, and whether a
// further downmix is needed.
zorInt32 zorXLLManageNumChannelsDecodedByAMODE(zorDecoderXLLInstance *x, struct zorDownmixer *xllDm,
                                               struct zorDownmixer *coreDm, zorUInt32 representationType) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(xllDm, zorFalse);
  ZOR_CHECK_PTR(coreDm, zorFalse);
  const zorInt32 d = coreDm->destinationAmode;
  zorUInt8 s = 0;
  zorInt32 a = zorDecoderXLLGetLLAMODE(x, &s, 1);
  if (a == 0) return zorFalse;
  // Holds a number of sets, one more than the set's index; 0 means the decoded count is left alone
  // at the end.
  zorUInt32 candidate = 0;
  for (; s < recordCount(x) && zorXLLChSetHasCorePrmCh(x, s); ++s) {
    const bool primary = x->chSetHeaders[s].primaryChSet != 0;
    if (!primary) {
      // A set that is not primary extends the layout, so the AMODE is derived again and the core
      // downmixer's source follows it.
      zorUInt8 derived = static_cast<zorUInt8>(a);
      zorDecoderXLLDeriveLLAMODE(x, s, &derived);
      a = derived;
      coreDm->sourceAmode = a;
    }
    const bool stereo = zorDecoderHaveEmbeddedStereo(x) == zorTrue;
    // The output wants more than this set reaches, so the walk goes on. The set is remembered as a
    // fallback in case no later one serves, except for a primary set with embedded stereo.
    if (d > a) {
      if (!primary || !stereo) candidate = s + 1u;
      if (stereo) x->invEmbDwnMixNeeded = 1;
      continue;
    }
    // The layout would do, but the LFE the output needs is in a later set, so the walk continues.
    if (coreDm->lfeOutput == 1 && lfeOnlyAbove(x, s)) continue;
    if (zorDecoderChSetHasEmbeddedESData(x, s)) {
      // The set already contains the downmix of the sets above it, so stopping here means that
      // downmix is played as it is. The embedded stereo test below may raise the flag again, so it
      // has to come after this line.
      x->invEmbDwnMixNeeded = 0;
      candidate = s + 1u;
      if (d < a)
        zorXLLInitDwnMixCoeffs(x, xllDm, coreDm);
      else
        coreDm->enable = 0;
      if (stereo && !primary) x->invEmbDwnMixNeeded = 1;
    } else if (zorDecoderChSetHasEmbeddedESCoeff(x, s)) {
      // Here as many sets as the run-time limit allows are kept and the embedded downmix is
      // reversed; any reduction to the requested layout is then left to the downmixer.
      zorDecoderSetMaxChannelsDecoded(x, ZOR_MAX_CHANNELS_RUNTIME, representationType);
      x->invEmbDwnMixNeeded = 1;
      if (d < a)
        zorXLLInitDwnMixCoeffs(x, xllDm, coreDm);
      else
        coreDm->enable = 0;
      // Clearing the candidate stops the final call from cutting back the sets that were just
      // kept.
      candidate = 0;
    } else {
      zorXLLInitDwnMixCoeffs(x, xllDm, coreDm);
      candidate = s + 1u;
      // This compares with the set count as it was before the candidate is applied, so it must run
      // ahead of the call at the end.
      if (zorDecoderGetLastInverseLLChSet(x) == s) x->invEmbDwnMixNeeded = 1;
    }
    break;
  }
  // A candidate whose record has no channel storage is refused there, and the earlier count then
  // stays.
  if (candidate) zorDecoderSetLastDecodedChSet(x, candidate);
  return zorTrue;
}

zorInt32 zorXLLManageNumChannelsDecoded(zorDecoderXLLInstance *x, struct zorDownmixer *xllDm,
                                        struct zorDownmixer *coreDm, zorUInt32 representationType,
                                        zorUInt32 soundFieldRejected) {
  ZOR_CHECK_PTR(x, zorFalse);
  // The AMODE walk is skipped when a reversal is already requested, or when the channels need
  // sound-field rendering and so have no loudspeaker layout to compare.
  if (x->invEmbDwnMixNeeded == 0 && (x->one2OneMapChannels2Speakers == 1 || representationType != 1))
    zorXLLManageNumChannelsDecodedByAMODE(x, xllDm, coreDm, representationType);
  if (soundFieldRoute(x, representationType, soundFieldRejected)) {
    // This leaves numOutputChannels at 0 unless a set is found and does not fill it; the output
    // count is set when a remap set is selected.
    keepFirstPrimarySet(x);
    return zorTrue;
  }
  // The limit is applied after the AMODE walk because the walk can change how many sets are
  // decoded.
  keepSetsWithin(x, ZOR_MAX_CHANNELS_RUNTIME);
  x->numOutputChannels = x->numChannelsDecoded;
  return zorTrue;
}

// Chooses the remap set to render. A lone set is taken as it is; without a requested mask the
// caller's index decides; with one, three passes go from an exact match, to a layout that can be
// downmixed, to the largest usable one.
zorInt32 zorXLLSelectSoundFieldCfg(zorDecoderXLLInstance *x, zorXLLChSetHeader *r, struct zorDownmixer *xllDm,
                                   zorUInt32 *amode, zorInt32 index, zorUInt32 *rejected) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(r, zorFalse);
  ZOR_CHECK_PTR(xllDm, zorFalse);
  ZOR_CHECK_PTR(amode, zorFalse);
  ZOR_CHECK_PTR(rejected, zorFalse);
  r->selectedRemapSet = 0;
  const zorUInt32 sets = remapSetCount(*r);
  if (sets == 0) return zorFalse;
  zorInt32 result = zorFalse;
  auto choose = [&](zorUInt32 i, zorUInt32 outputs) {
    r->selectedRemapSet = i;
    // The output count is stored in eight bits, so larger values are held at 255 and do not wrap
    // to a small, valid-looking number.
    x->numOutputChannels = static_cast<zorUInt8>(outputs > 255 ? 255 : outputs);
    *amode = amodeOfMask(r->remapSets[i].speakerMask);
    result = zorTrue;
  };
  if (sets == 1) {
    choose(0, r->remapSets[0].numSpeakers);
  } else if (xllDm->speakerOutMask == 0) {
    if (index >= 0 && static_cast<zorUInt32>(index) < sets) {
      choose(static_cast<zorUInt32>(index), r->remapSets[index].numSpeakers);
    } else {
      ZOR_DEBUG(ZOR_DEBUG_WARN, "Sound field has %d speaker out configurations!\n", static_cast<int>(sets));
      listConfigurations(*r, sets);
      return zorFalse;
    }
  } else {
    // The count without LFE1 only sizes the arrangement; every loudspeaker
    // of the chosen set, LFE1 included, gets its feed.
    const zorUInt32 m = xllDm->speakerOutMask;
    // An exact match, or one that lacks just the LFE: a request of 0x2F accepts a set of 0x0F, but
    // a request of 0x0F does not accept 0x2F. The feeds then already suit the output, so the
    // downmix is switched off.
    for (zorUInt32 i = 0; i < sets && !result; ++i) {
      const zorXLLRemapSet &c = r->remapSets[i];
      if (c.speakerMaskPresent == 1 && (c.speakerMask == m || (c.speakerMask | kLfe) == m)) {
        choose(i, c.numSpeakers);
        xllDm->enable = 0;
      }
    }
    // Takes the first set whose AMODE is at least the destination's; enable is left alone because
    // a downmix may still have to follow.
    for (zorUInt32 i = 0; i < sets && !result; ++i) {
      const zorXLLRemapSet &c = r->remapSets[i];
      if (c.speakerMaskPresent == 1 && arrangementSized(c) &&
          static_cast<zorUInt32>(xllDm->destinationAmode) <= amodeOfMask(c.speakerMask))
        choose(i, c.numSpeakers);
    }
    if (!result) {
      // No set reaches the destination, so the one with the most speakers is used without a
      // downmix. The strict comparison keeps the first of equals.
      zorInt32 best = -1;
      for (zorUInt32 i = 0; i < sets; ++i) {
        const zorXLLRemapSet &c = r->remapSets[i];
        if (c.speakerMaskPresent == 1 && arrangementSized(c) &&
            (best < 0 || c.numSpeakers > r->remapSets[best].numSpeakers))
          best = static_cast<zorInt32>(i);
      }
      if (best >= 0) {
        choose(static_cast<zorUInt32>(best), r->remapSets[best].numSpeakers);
        xllDm->enable = 0;
      }
    }
  }
  // More than six feeds cannot be rendered. The choice still counts as a success, but the output
  // count returns to the decoded channels, and the rejection flag takes later calls off the
  // sound-field route.
  if (result && x->numOutputChannels >= 7) {
    ZOR_DEBUG(ZOR_DEBUG_WARN, "Selected sound field has more than 6 channels.  This is invalid in K3 mode\n");
    listConfigurations(*r, sets);
    x->numOutputChannels = x->numChannelsDecoded;
    *rejected = 1;
  }
  return result;
}

zorInt32 zorManageCfgForNotOne2OneCh2Spkr(zorDecoderXLLInstance *x, struct zorDownmixer *xllDm,
                                          struct zorDownmixer *coreDm, zorUInt32 representationType,
                                          zorUInt32 corePresent, zorUInt32 *rejected, zorInt32 index) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(rejected, zorFalse);
  // Outside the sound-field route there is nothing to configure, which is reported as success.
  if (!soundFieldRoute(x, representationType, *rejected)) return zorTrue;
  ZOR_CHECK_PTR(xllDm, zorFalse);
  ZOR_CHECK_PTR(coreDm, zorFalse);
  const zorUInt32 decoded = x->numChSetsDecoded < recordCount(x) ? x->numChSetsDecoded : recordCount(x);
  zorInt32 result = zorTrue;
  for (zorUInt32 s = 0; s < decoded; ++s) {
    zorXLLChSetHeader &r = x->chSetHeaders[s];
    if (!r.primaryChSet) continue;
    zorUInt32 amode = 9;
    if (!zorXLLSelectSoundFieldCfg(x, &r, xllDm, &amode, index, rejected)) return zorFalse;
    // Loudspeakers past the decoded channels are fed from this set: they
    // take its sample count.
    for (zorUInt32 k = x->numChannelsDecoded; k < x->numOutputChannels && k < kChannels; ++k) x->chSetOfChannel[k] = s;
    // Without a core, nothing else has given the core downmixer a source layout, so it takes the
    // arrangement of the selected remap set.
    if (!corePresent) {
      coreDm->sourceAmode = static_cast<zorInt32>(amode);
      coreDm->sourceLfe = xllDm->sourceLfe;
      if (coreDm->destinationAmode <= coreDm->sourceAmode) coreDm->enable = 1;
    }
    if (coreDm->enable) result = zorXLLInitDwnMixCoeffs(x, xllDm, coreDm);
  }
  return result;
}

// A channel gets the sample count of the set it belongs to, times the number of frequency bands
// when allBands is 1: 256 samples in two bands give 512.
zorUInt32 zorDecoderGetNumSamples(const zorDecoderXLLInstance *x, zorUInt32 channel, zorUInt32 allBands) {
  ZOR_CHECK_PTR(x, 0);
  if (channel >= kChannels) return 0;
  const zorUInt32 set = x->chSetOfChannel[channel];
  if (set >= ZOR_XLL_MAX_CHANNEL_SETS) return 0;
  zorUInt32 n = x->samplesPerSSFrame[set];
  if (allBands == 1 && x->chSetHeaders) n *= x->chSetHeaders[set].numFreqBands;
  return n;
}

// Converts unsigned b-bit codes to signed values in place. With 16 bits, 40000 becomes 40000 -
// 65536 = -25536, while exactly 32768 stays positive. Running it twice does no harm, because
// converted values no longer exceed the half.
zorInt32 zorInitSndFieldCoeff(zorXLLChSetHeader *s, zorXLLRemapSet *r) {
  ZOR_CHECK_PTR(s, zorTrue);
  ZOR_CHECK_PTR(r, zorTrue);
  const zorUInt32 b = s->remapCoeffBits;
  if (b >= 1 && b < 32) {
    const zorInt64 half = zorInt64{1} << (b - 1);
    const zorUInt32 speakers = r->numSpeakers < ZOR_XLL_REMAP_GRID ? r->numSpeakers : ZOR_XLL_REMAP_GRID;
    const zorUInt32 channels = s->numChannels < ZOR_XLL_REMAP_GRID ? s->numChannels : ZOR_XLL_REMAP_GRID;
    for (zorUInt32 k = 0; k < speakers; ++k)
      for (zorUInt32 c = 0; c < channels; ++c)
        if (r->remapCoeffs[k][c] > half) r->remapCoeffs[k][c] = static_cast<zorInt32>(r->remapCoeffs[k][c] - 2 * half);
  }
  r->remapCoeffsSignExtended = 1;
  return zorTrue;
}

// Computes loudspeaker feed k as a weighted sum of the set's channels. Coefficients have b - 4
// fraction bits, so with 16 bits 4096 is unity. Sources must not share memory with the
// destination, since each output sample is written before later inputs are read.
zorInt32 zorDecoderConvertXLLCh2Speaker(zorDecoderXLLInstance *x, zorUInt32 k, zorUInt32 shift,
                                        zorInt32 *const *sources, zorInt32 **destinations) {
  ZOR_CHECK_PTR(x, zorTrue);
  ZOR_CHECK_PTR(sources, zorTrue);
  ZOR_CHECK_PTR(destinations, zorTrue);
  if (shift >= 9) return zorTrue;
  zorXLLChSetHeader *s = recordAt(x, x->lastDecodedChSet);
  if (!s || !s->remapSets || s->selectedRemapSet >= ZOR_XLL_REMAP_SETS || k >= ZOR_XLL_REMAP_GRID) return zorTrue;
  zorXLLRemapSet &r = s->remapSets[s->selectedRemapSet];
  if (!destinations[k]) return zorTrue;
  // Coefficients are converted on first use; the flag keeps later feeds and frames from repeating
  // the work.
  if (r.remapCoeffsSignExtended == 0) zorInitSndFieldCoeff(s, &r);
  // This range puts q between 1 and 32, which keeps both the rounding shift and the final shift
  // valid.
  if (s->remapCoeffBits < 5 || s->remapCoeffBits > 36) return zorTrue;
  const zorUInt32 q = s->remapCoeffBits - 4;
  const zorUInt32 channels = s->numChannels < ZOR_XLL_REMAP_GRID ? s->numChannels : ZOR_XLL_REMAP_GRID;
  // One missing source leaves the whole feed as it was, so the caller supplies silence for absent
  // channels.
  for (zorUInt32 c = 0; c < channels; ++c)
    if (!sources[c]) return zorTrue;
  // The widening to 24 bits is folded into the coefficients: 4096 shifted by 8 is 1048576, and a
  // sample of 1000 then gives 256000, the same as 1000 shifted by 8.
  zorInt32 g[ZOR_XLL_REMAP_GRID] = {};
  for (zorUInt32 c = 0; c < channels; ++c)
    g[c] = static_cast<zorInt32>(static_cast<zorUInt32>(r.remapCoeffs[k][c]) << shift);
  zorUInt32 n = zorDecoderGetNumSamples(x, k, 0);
  if (n > ZOR_XLL_SOUND_FIELD_COPY_SAMPLES) n = ZOR_XLL_SOUND_FIELD_COPY_SAMPLES;
  zorInt32 *out = destinations[k];
  for (zorUInt32 i = 0; i < n; ++i) {
    // Starting at half of the final divisor rounds the sum to nearest.
    zorInt64 acc = zorInt64{1} << (q - 1);
    for (zorUInt32 c = 0; c < channels; ++c) acc += zorInt64{g[c]} * sources[c][i];
    out[i] = static_cast<zorInt32>(acc >> q);
  }
  return zorTrue;
}

// Renders the last decoded set into loudspeaker feeds, writing over the channel buffers. Inputs
// are copied first; otherwise feed 0 would overwrite channel 0 before feed 1 had read it.
zorInt32 zorDecoderLossLessAmbisonicReconstruct(zorDecoderXLLInstance *x, zorInt32 **buffers,
                                                zorPCMDescriptor *decoded, void *a, void *b, void *c) {
  ZOR_CHECK_PTR(x, zorTrue);
  ZOR_CHECK_PTR(buffers, zorTrue);
  ZOR_CHECK_PTR(decoded, zorTrue);
  // Null here is reported but does not stop the rendering, which makes no use of these three
  // pointers.
  if (!a) ZOR_ASSERT_REPORT(a);
  if (!b) ZOR_ASSERT_REPORT(b);
  if (!c) ZOR_ASSERT_REPORT(c);
  zorXLLChSetHeader *s = recordAt(x, x->lastDecodedChSet);
  if (!s || !s->remapSets || s->selectedRemapSet >= ZOR_XLL_REMAP_SETS || x->numChSetsDecoded == 0) return zorTrue;
  // A set of more than six speakers (the one a six-channel rejection
  // leaves selected) has no stored coefficients to render with.
  if (s->remapSets[s->selectedRemapSet].numSpeakers > ZOR_XLL_REMAP_GRID) return zorTrue;
  const zorUInt32 channels = x->numChannelsDecoded < kChannels ? x->numChannelsDecoded : kChannels;
  zorInt32 *copies[kChannels] = {};
  for (zorUInt32 k = 0; k < channels; ++k) {
    copies[k] = x->soundFieldCopies[k];
    zorUInt32 n = zorDecoderGetNumSamples(x, k, 0);
    if (n > ZOR_XLL_SOUND_FIELD_COPY_SAMPLES) n = ZOR_XLL_SOUND_FIELD_COPY_SAMPLES;
    // A channel without a buffer becomes silence, because the conversion gives up on a feed when
    // any of its sources is null.
    if (buffers[k])
      std::memcpy(copies[k], buffers[k], n * sizeof(zorInt32));
    else
      std::memset(copies[k], 0, n * sizeof(zorInt32));
  }
  // Every feed reads one copy per channel of the set.
  for (zorUInt32 k = channels; k < kChannels; ++k) copies[k] = x->soundFieldCopies[k];
  const zorUInt32 outputs = x->numOutputChannels < kChannels ? x->numOutputChannels : kChannels;
  for (zorUInt32 k = 0; k < outputs; ++k) {
    // Feeds past the decoded channels have no descriptor entry yet, so width, rate, speaker and
    // buffer are filled in here. The width has to be set before the shift below is derived from
    // it.
    if (k >= channels) {
      decoded->bitWidth[k] = s->storageWidth;
      decoded->sampleRate[k] = s->sampleRate;
      if (x->channelSpeaker[k]) decoded->speakerMask |= x->channelSpeaker[k];
      decoded->sampleBuffer[k] = buffers[k];
    }
    // A 16-bit channel gets a shift of 8, and anything at 24 bits or above gets 0.
    const zorInt32 shift = 24 - static_cast<zorInt32>(decoded->bitWidth[k]);
    zorDecoderConvertXLLCh2Speaker(x, k, static_cast<zorUInt32>(shift < 0 ? 0 : shift), copies, buffers);
    decoded->bitWidth[k] = 24;
  }
  return zorTrue;
}

}  // extern "C"
