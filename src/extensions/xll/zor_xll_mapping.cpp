// Translations between the lossless decoder's channel numbering (decoding
// order over the decoded sets) and loudspeaker positions, core channel
// arrangements and the slots of the output descriptor.
#include <bit>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_runtime_channels.h"
#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_internal.h"

extern "C" {

// Indexed by AMODE. Code that pairs a count with a row of ui32ChannelMask must keep the AMODE at 9
// or below, since that table has ten rows and this one sixteen entries.
const zorUInt8 zorXLLAmodeChannelCount[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

// The entries are bit numbers that double as output slots, not masks: row 6 is bits 1, 2 and 6,
// that is L, R and Cs. Short rows are padded with 0, which is also the number of C, so the channel
// count must bound a read. Row 9 holds two entries more than its count of five.
const zorUInt32 ui32ChannelMask[10][7] = {
    {0}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {0, 1, 2}, {1, 2, 6}, {0, 1, 2, 6}, {1, 2, 3, 4}, {0, 1, 2, 3, 4, 7, 8},
};

}  // extern "C"

namespace {

using zor::xll::recordAt;
using zor::xll::recordCount;

constexpr zorUInt32 kC = 0x1, kL = 0x2, kR = 0x4, kLs = 0x8, kRs = 0x10, kLfe = 0x20, kCs = 0x40;
constexpr zorUInt32 kLss = 0x200, kRss = 0x400;
// Each entry holds two speaker bits; the first is kLss and kRss together.
constexpr zorUInt32 kAltPairs[8] = {0x600, 0x180, 0x1800, 0xA000, 0x60000, 0x300000, 0x1800000, 0xC000000};
// The highest AMODE the 10-row tables (channel counts, slot rows, downmix
// matrices) have.
constexpr zorUInt8 kMaxTableAmode = 9;

// Clamped to the record count, so a loop up to this value never indexes past the headers.
zorUInt32 decodedCount(const zorDecoderXLLInstance *x) {
  const zorUInt32 n = recordCount(x);
  return x->numChSetsDecoded < n ? x->numChSetsDecoded : n;
}

// Null when the set has no remap table or its selection lies outside it, so callers must test the
// result before use.
const zorXLLRemapSet *selectedRemap(const zorXLLChSetHeader &r) {
  if (!r.remapSets || r.selectedRemapSet >= ZOR_XLL_REMAP_SETS) return nullptr;
  return &r.remapSets[r.selectedRemapSet];
}

// The set's speaker mask; false when its flag says there is none.
bool setSpeakerMask(const zorDecoderXLLInstance *x, const zorXLLChSetHeader &r, zorUInt32 *mask) {
  // The mask is written before its flag is tested, so its value means something only when the
  // result is true.
  if (x->one2OneMapChannels2Speakers == 1) {
    *mask = r.channelMask;
    return r.channelMaskPresent == 1;
  }
  const zorXLLRemapSet *remap = selectedRemap(r);
  if (!remap) return false;
  *mask = remap->speakerMask;
  return remap->speakerMaskPresent == 1;
}

// The bit of the i-th set bit of the mask, at most `limit` set bits; 0 past them.
zorUInt32 nthSetBit(zorUInt32 mask, zorUInt32 i, zorUInt32 limit) {
  if (i >= limit) return 0;
  // Each pass clears the lowest set bit, and the two's complement isolates the one wanted. For
  // mask 0x0E and i = 2 the mask shrinks to 0x0C, then 0x08, and 0x08 is returned.
  for (zorUInt32 seen = 0; mask; mask &= mask - 1, ++seen)
    if (seen == i) return mask & (~mask + 1u);
  return 0;
}

// Speaker bits of a core arrangement (AMODE 0 and 5 to 9; 0 for the others).
zorUInt32 coreLayoutSpeakers(zorUInt32 amode) {
  // AMODE 1 to 4 yield no speakers because the channel map handles a two-channel core by a path of
  // its own. AMODE 9 gives 0x1F, as only the five counted entries of its row are used.
  if (amode > kMaxTableAmode || (amode >= 1 && amode <= 4)) return 0;
  zorUInt32 mask = 0;
  for (zorUInt32 c = 0; c < zorXLLAmodeChannelCount[amode]; ++c) mask |= 1u << ui32ChannelMask[amode][c];
  return mask;
}

// Wraps the index lookup for callers that need only part of the answer. On a miss the outputs get
// the lookup's own miss values, 255 and the decoded set count, so they must not be used as
// positions then.
bool carried(zorDecoderXLLInstance *x, zorUInt32 speaker, zorUInt8 *index = nullptr, zorUInt8 *set = nullptr) {
  zorUInt8 i = 0, s = 0;
  const bool found = zorDecoderGetLLChannelIndex(x, speaker, &i, &s) == zorTrue;
  if (index) *index = i;
  if (set) *set = s;
  return found;
}

// Turns speaker counts into the AMODE whose row has that shape: three fronts and two surrounds
// give 5 + 4 = 9, two fronts and one surround give 2 * 3 = 6, two fronts alone give 2.
zorUInt8 amodeFromCounts(zorUInt32 front, zorUInt32 surround) {
  zorUInt32 amode = 0;
  if (front == 1)
    amode = 2 * surround;
  else if (front == 3)
    amode = 5 + 2 * surround;
  else if (front == 0 && surround == 0)
    amode = 0;
  else
    amode = surround == 0 ? 2 : 2 * (surround + 2);
  // Three surrounds would give 10 or 11; the placement puts those channels by
  // their speaker bits, so the richest arrangement the tables know stands in.
  return static_cast<zorUInt8>(amode > kMaxTableAmode ? kMaxTableAmode : amode);
}

}  // namespace

extern "C" {

// The index is the channels of all earlier decoded sets plus the number of mask bits below the
// speaker's lowest bit. With two channels in set 0 and mask 0x39 in set 1, kLs (0x8) has one bit
// below it, so it gets index 2 + 1 = 3 and set 1. When several bits are asked for, one set must
// hold them all.
zorInt32 zorDecoderGetLLChannelIndex(zorDecoderXLLInstance *x, zorUInt32 speaker, zorUInt8 *index, zorUInt8 *set) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(index, zorFalse);
  ZOR_CHECK_PTR(set, zorFalse);
  const zorUInt32 sets = decodedCount(x);
  zorUInt32 base = 0;
  // Speaker 0 would match the first set that has a mask, because no bit is required, so it goes
  // straight to the miss values.
  if (speaker != 0) {
    for (zorUInt32 s = 0; s < sets; ++s) {
      const zorXLLChSetHeader &r = x->chSetHeaders[s];
      zorUInt32 mask = 0;
      if (setSpeakerMask(x, r, &mask) && (mask & speaker) == speaker) {
        const zorUInt32 lowest = speaker & (~speaker + 1u);
        const zorUInt32 within = static_cast<zorUInt32>(std::popcount(mask & (lowest - 1u)));
        // A channel-mask bit past the set's channels names no channel of this
        // set (a remap set's speakers may outnumber its channels).
        if (within < r.numChannels || x->one2OneMapChannels2Speakers != 1) {
          *index = static_cast<zorUInt8>(base + within);
          *set = static_cast<zorUInt8>(s);
          return zorTrue;
        }
      }
      // Sets without a usable mask still add their channels; otherwise the indexes of later sets
      // would no longer follow decoding order.
      base += r.numChannels;
    }
  }
  *index = 255;
  *set = x->numChSetsDecoded;
  return zorFalse;
}

// Returns the number of the decoded set that holds the channel, or 255 when none does.
zorUInt8 zorDecoderXLLGetObjectByChIndex(zorDecoderXLLInstance *x, zorUInt8 index) {
  ZOR_CHECK_PTR(x, 255);
  zorUInt8 set = 255;
  if (!zorDecoderGetChSetByChIndex(x, index, &set)) return 255;
  return set;
}

// Counts the front and surround speakers carried and lets amodeFromCounts pick the arrangement.
// The highest set is tracked only when primaryOnly is 1; in other modes *highestSet comes back as
// 0.
zorUInt8 zorDecoderXLLGetLLAMODE(zorDecoderXLLInstance *x, zorUInt8 *highestSet, zorUInt32 primaryOnly) {
  ZOR_CHECK_PTR(x, 0);
  ZOR_CHECK_PTR(highestSet, 0);
  zorUInt8 highest = 0;
  auto count = [&](const zorUInt32 *list, int n) {
    zorUInt32 found = 0;
    for (int k = 0; k < n; ++k) {
      zorUInt8 index = 0;
      if (!carried(x, list[k], &index)) continue;
      zorUInt8 set = 0;
      if (primaryOnly == 1) {
        set = zorDecoderXLLGetObjectByChIndex(x, index);
        // In this mode a speaker counts only if its channel belongs to a primary set, which also
        // keeps *highestSet on primary sets.
        if (set == 255 || set >= recordCount(x) || !x->chSetHeaders[set].primaryChSet) continue;
      }
      ++found;
      if (set > highest) highest = set;
    }
    return found;
  };
  static constexpr zorUInt32 front[3] = {kC, kL, kR}, surround[3] = {kLs, kRs, kCs}, alt[2] = {kLss, kRss};
  const zorUInt32 f = count(front, 3);
  zorUInt32 s = count(surround, 3);
  // The embedded stereo test calls this function again with primaryOnly 1. Asking for it only when
  // primaryOnly is 0 is what ends that recursion. The test also moves esCursor.
  const zorUInt32 flag = primaryOnly == 0 ? static_cast<zorUInt32>(zorDecoderHaveEmbeddedStereo(x)) : 0;
  // The alternative surround pair is counted only if no ordinary surround was found, so the two
  // kinds never add up.
  if (s == 0 && zorDecoderHaveAltSrrd(x, flag) == zorTrue) s = count(alt, 2);
  zorUInt8 amode = amodeFromCounts(f, s);
  // Without a one-to-one mapping, representation types 2 and 3 override the counted arrangement.
  // Type 2 becomes AMODE 4, which the output mapping flags as LTRT.
  if (x->one2OneMapChannels2Speakers == 0) {
    if (x->representationType == 2) amode = 4;
    if (x->representationType == 3) amode = 2;
  }
  *highestSet = highest;
  return amode;
}

// Derives the arrangement that sets 0 to limit form together. A limit that is not decoded leaves
// *amode alone; finding no front or surround speaker fails with *amode at 0.
zorInt32 zorDecoderXLLDeriveLLAMODE(zorDecoderXLLInstance *x, zorUInt8 limit, zorUInt8 *amode) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(amode, zorFalse);
  if (limit >= x->numChSetsDecoded) return zorFalse;
  *amode = 0;
  auto count = [&](const zorUInt32 *list, int n, bool anySet) {
    zorUInt32 found = 0;
    for (int k = 0; k < n; ++k) {
      zorUInt8 set = 0;
      if (carried(x, list[k], nullptr, &set) && (anySet || set <= limit)) ++found;
    }
    return found;
  };
  static constexpr zorUInt32 front[3] = {kC, kL, kR}, surround[3] = {kLs, kRs, kCs}, alt[2] = {kLss, kRss};
  const zorUInt32 f = count(front, 3, false);
  zorUInt32 s = count(surround, 3, false);
  // Here the alternative pair counts in whichever decoded set carries it, while the front and
  // ordinary surround counts stop at limit.
  if (s == 0 && zorDecoderHaveAltSrrd(x, static_cast<zorUInt32>(zorDecoderHaveEmbeddedStereo(x))) == zorTrue)
    s = count(alt, 2, true);
  if (f == 0 && s == 0) return zorFalse;
  *amode = amodeFromCounts(f, s);
  return zorTrue;
}

// Tests whether a set uses other surrounds in place of Ls and Rs. Mask 0x607 (C, L, R, kLss, kRss)
// passes each test; adding kLs to it makes the result false.
zorInt32 zorDecoderChSetHasAltSrrd(zorDecoderXLLInstance *x, zorUInt8 set) {
  ZOR_CHECK_PTR(x, zorFalse);
  if (set >= recordCount(x)) return zorFalse;
  const zorXLLChSetHeader &r = x->chSetHeaders[set];
  if (!r.channelMaskPresent) return zorFalse;
  zorUInt32 mask = 0;
  if (!setSpeakerMask(x, r, &mask)) return zorFalse;
  if (mask & (kLs | kRs)) return zorFalse;
  if (!(mask & (kC | kL | kR | kLfe))) return zorFalse;
  // At least two speakers besides the fronts and the LFE are needed. Mask 0x47 has only Cs left
  // over and is turned down.
  if (std::popcount(mask & ~(kC | kL | kR | kLfe)) <= 1) return zorFalse;
  for (zorUInt32 pair : kAltPairs)
    if (mask & pair) return zorTrue;
  return zorFalse;
}

// Looks first at the leading run of primary sets, stopping at the first set that is not primary,
// and then, if asked, at the set that embeds the stereo downmix.
zorInt32 zorDecoderHaveAltSrrd(zorDecoderXLLInstance *x, zorUInt32 embeddedStereo) {
  ZOR_CHECK_PTR(x, zorFalse);
  const zorUInt32 sets = decodedCount(x);
  for (zorUInt32 s = 0; s < sets && x->chSetHeaders[s].primaryChSet; ++s)
    if (zorDecoderChSetHasAltSrrd(x, static_cast<zorUInt8>(s))) return zorTrue;
  if (embeddedStereo == 1 && zorDecoderHaveEmbeddedStereo(x)) {
    zorUInt8 highest = 0;
    zorDecoderXLLGetLLAMODE(x, &highest, 1);
    // The embedded data check leaves esCursor on the set it settled on, so it must run before
    // esCursor is read as the argument of the second call.
    if (zorDecoderChSetHasEmbeddedESData(x, highest)) return zorDecoderChSetHasAltSrrd(x, x->esCursor);
  }
  return zorFalse;
}

// True when set 0 is the highest primary set and a plain L/R pair, and a later set carries the
// embedded downmix. On success esCursor is left on that later set.
zorInt32 zorDecoderHaveEmbeddedStereo(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, zorFalse);
  if (decodedCount(x) < 2) return zorFalse;
  zorUInt8 highest = 0;
  zorDecoderXLLGetLLAMODE(x, &highest, 1);
  if (highest != 0) return zorFalse;
  if (x->chSetHeaders[0].numChannels != 2) return zorFalse;
  if (!carried(x, kL) || !carried(x, kR)) return zorFalse;
  if (!zorDecoderChSetHasEmbeddedESData(x, 0)) return zorFalse;
  // C and LFE may be absent, but if carried they must sit in the embedding set; found in any other
  // set, they rule the case out.
  const zorUInt8 embedded = x->esCursor;
  zorUInt8 set = 0;
  if (carried(x, kC, nullptr, &set) && set != embedded) return zorFalse;
  if (carried(x, kLfe, nullptr, &set) && set != embedded) return zorFalse;
  return zorTrue;
}

// Builds the table from core channel order to lossless index. For core AMODE 9 with only L and R
// carried at 0 and 1, the three missing channels take 2 to 4 if the runtime limit allows, so C, L,
// R, Ls, Rs map to 2, 0, 1, 3, 4. The LFE is kept apart in lfeLLChannelIndex, -1 when absent.
void zorDecoderXLLGetLLChlMap(zorDecoderXLLInstance *x, zorUInt32 coreAmode) {
  ZOR_CHECK_PTR_VOID(x);
  std::memset(x->llChannelMap, 0, sizeof x->llChannelMap);
  zorUInt8 index = 0;
  x->lfeLLChannelIndex = carried(x, kLfe, &index) ? index : -1;
  zorInt32 top = x->lfeLLChannelIndex;
  const bool stereoCore = coreAmode >= 1 && coreAmode <= 4;
  // This order matches the order of speakers in the core arrangement rows, which is why a position
  // in the list can serve as a core channel number.
  static constexpr zorUInt32 full[6] = {kC, kL, kR, kLs, kRs, kCs}, pair[2] = {kL, kR};
  const zorUInt32 *list = stereoCore ? pair : full;
  const int n = stereoCore ? 2 : 6;
  constexpr zorInt32 runtime = ZOR_MAX_CHANNELS_RUNTIME;
  zorInt32 j = 0;
  // A core channel the lossless part does not carry keeps its place in core
  // order, so the later entries still name their own core channels (packing
  // it away would put L where the core's C goes); it takes an index past the
  // used ones, as the channels after the last found one do. Only when those
  // indexes all fit; otherwise the list stays packed.
  const zorUInt32 coreSpeakers = stereoCore ? 0u : coreLayoutSpeakers(coreAmode);
  zorInt32 holes = 0;
  for (int k = 0; k < n; ++k) {
    if (carried(x, list[k], &index)) {
      // top must cover every used index, LFE included, before the second pass, because the places
      // for missing channels are numbered from top + 1.
      if (index > top) top = index;
    } else if (coreSpeakers & list[k]) {
      ++holes;
    }
  }
  const bool keepPlaces = holes > 0 && top + holes < runtime;
  zorInt32 next = top + 1;
  for (int k = 0; k < n; ++k) {
    if (carried(x, list[k], &index))
      x->llChannelMap[j++] = index;
    else if (keepPlaces && (coreSpeakers & list[k]))
      x->llChannelMap[j++] = static_cast<zorUInt8>(next++);
  }
  // For a stereo core the entries after the pair map to themselves below top. With L, R at 0, 1
  // and the LFE at 5, entries 2 to 4 keep their numbers and the fill goes on at 6, leaving 5 to
  // the LFE.
  if (stereoCore)
    for (; j < top; ++j) x->llChannelMap[j] = static_cast<zorUInt8>(j);
  top = keepPlaces ? next : top + 1;
  if (top < runtime)
    for (; j < runtime && top <= runtime; ++j, ++top) x->llChannelMap[j] = static_cast<zorUInt8>(top);
}

// The reverse of the index lookup: gives each output channel its speaker bit, or 0 where none is
// known. With channel masks 0x6 and 0x39 in sets of two and four channels, output 3 is place 1 of
// the second set and gets 0x8.
void zorDecoderXLLGetChannelMask(zorDecoderXLLInstance *x, zorUInt32 representationType, zorUInt32 rejected) {
  ZOR_CHECK_PTR_VOID(x);
  const zorUInt32 outputs = x->numOutputChannels < ZOR_PCM_NUM_SLOTS ? x->numOutputChannels : ZOR_PCM_NUM_SLOTS;
  const bool remapped = x->one2OneMapChannels2Speakers == 0 && representationType == 1 && rejected == 0;
  const zorUInt32 sets = decodedCount(x);
  for (zorUInt32 k = 0; k < ZOR_PCM_NUM_SLOTS; ++k) x->channelSpeaker[k] = 0;
  for (zorUInt32 k = 0; k < outputs; ++k) {
    zorUInt32 base = 0;
    for (zorUInt32 s = 0; s < sets; ++s) {
      const zorXLLChSetHeader &r = x->chSetHeaders[s];
      const zorXLLRemapSet *remap = selectedRemap(r);
      // When remapping applies, a set takes up as many outputs as its remap has speakers, not as
      // many as it has coded channels.
      const zorUInt32 places = remapped ? (remap ? remap->numSpeakers : 0u) : r.numChannels;
      if (k >= base + places) {
        base += places;
        continue;
      }
      const zorUInt32 i = k - base;
      // The set's own channel mask wins over the remap mask, even when the places were counted by
      // remapped speakers.
      if (r.channelMaskPresent)
        x->channelSpeaker[k] = nthSetBit(r.channelMask, i, r.numChannels);
      else if (representationType == 1 && rejected == 0) {
        if (remap && remap->speakerMaskPresent == 1)
          x->channelSpeaker[k] = nthSetBit(remap->speakerMask, i, remap->numSpeakers);
      } else if (representationType == 2 || representationType == 3) {
        if (k == 0) x->channelSpeaker[k] = kL;
        if (k == 1) x->channelSpeaker[k] = kR;
      }
      break;
    }
  }
}

// Hands core buffers to lossless slots by pointer; no samples are copied. Slots that no map entry
// aims at keep the pointer they had.
void zorDecoderLossLessMapCoreChXLLCh(zorUInt32 count, zorInt32 lfeIndex, const zorUInt8 *map, zorInt32 **core,
                                      zorInt32 **ll, zorUInt32 coreChannels) {
  ZOR_CHECK_PTR_VOID(map);
  ZOR_CHECK_PTR_VOID(core);
  ZOR_CHECK_PTR_VOID(ll);
  constexpr zorUInt32 runtime = ZOR_MAX_CHANNELS_RUNTIME;
  // The LFE is part of count but not of the map, so six channels with an LFE leave five to place
  // here.
  const zorUInt32 own = lfeIndex >= 0 && count > 0 ? count - 1 : count;
  zorUInt32 limit = coreChannels > own ? coreChannels : own;
  if (limit > runtime) limit = runtime;
  // Map entries past the found channels stay 0 and the fill can reach the
  // runtime limit: only the first entry aiming at an LL slot inside the
  // limit places a buffer, so no channel is overwritten by another.
  bool placed[ZOR_MAX_CHANNELS_RUNTIME] = {};
  for (zorUInt32 k = 0; k < limit; ++k) {
    const zorUInt32 target = map[k];
    if (target >= runtime || placed[target]) continue;
    placed[target] = true;
    ll[target] = core[k];
  }
  // The core's LFE buffer is expected in the last runtime entry of core. It is placed last, so it
  // takes its slot even if a map entry had claimed it.
  if (lfeIndex >= 0 && static_cast<zorUInt32>(lfeIndex) < runtime) ll[lfeIndex] = core[runtime - 1];
}

// With the downmixer on, the destination AMODE decides which slots are filled; otherwise each
// channel goes to the slot of its own speaker bit. Only buffer pointers are passed on.
zorInt32 zorDecoderLossLessMapXLLCh(zorUInt32 count, const zorUInt32 *speakers, zorInt32 **buffers,
                                    struct zorDownmixer *dm, const zorPCMDescriptor *source, zorPCMDescriptor *output) {
  ZOR_CHECK_PTR(speakers, zorFalse);
  ZOR_CHECK_PTR(buffers, zorFalse);
  ZOR_CHECK_PTR(dm, zorFalse);
  ZOR_CHECK_PTR(source, zorFalse);
  ZOR_CHECK_PTR(output, zorFalse);
  if (count > ZOR_PCM_NUM_SLOTS) count = ZOR_PCM_NUM_SLOTS;
  // Bit width and sample rate are read by channel number but stored by slot, as the source
  // descriptor is still in decoding order.
  auto place = [&](zorUInt32 i, zorUInt32 slot) {
    output->sampleBuffer[slot] = buffers[i];
    output->speakerMask |= 1u << slot;
    output->bitWidth[slot] = source->bitWidth[i];
    output->sampleRate[slot] = source->sampleRate[i];
  };
  zorInt32 ok = zorTrue;
  if (dm->enable) {
    const zorInt32 dst = dm->destinationAmode;
    if (dst < 0 || dst > kMaxTableAmode) return zorFalse;
    for (zorUInt32 c = 0; c < zorXLLAmodeChannelCount[dst] && c < 7; ++c) {
      const zorUInt32 slot = ui32ChannelMask[dst][c];
      zorUInt32 i = 0;
      while (i < count && !(speakers[i] != 0 && speakers[i] == 1u << slot)) ++i;
      if (i < count) {
        place(i, slot);
      } else {
        // A destination slot that no channel feeds is still announced in the mask, with the format
        // of channel 0; its buffer pointer is not touched here.
        output->speakerMask |= 1u << slot;
        output->bitWidth[slot] = source->bitWidth[0];
        output->sampleRate[slot] = source->sampleRate[0];
      }
    }
    // AMODE 4 fills the same L and R slots as AMODE 2, so this flag is what tells them apart.
    if (dst == 4) output->flags |= ZOR_PCM_FLAG_LTRT;
    // None of the arrangement rows contains the LFE bit, so it needs this separate search.
    if (dm->lfeOutput == 1) {
      for (zorUInt32 i = 0; i < count; ++i) {
        if (speakers[i] == kLfe) {
          place(i, ZOR_PCM_SLOT_LFE1);
          break;
        }
      }
    }
    return ok;
  }
  const zorInt32 src = dm->sourceAmode;
  for (zorUInt32 i = 0; i < count; ++i) {
    const zorUInt32 sp = speakers[i];
    if (sp == 0) {
      // No row for this channel: it stays out and the call reports it.
      if (src < 0 || src > kMaxTableAmode || i >= 7) {
        ok = zorFalse;
        continue;
      }
      // Without a speaker bit, the channel's position picks the slot from the source AMODE's row:
      // in AMODE 6 channel 2 goes to slot 6.
      place(i, ui32ChannelMask[src][i]);
    } else if (std::has_single_bit(sp) && std::countr_zero(sp) < ZOR_PCM_NUM_SLOTS) {
      // A speaker value with several bits, or a bit past the slots, is passed over without
      // affecting the result.
      place(i, static_cast<zorUInt32>(std::countr_zero(sp)));
    }
  }
  return ok;
}

// Counts the speakers of bits 6 to 28 carried in sets above the highest primary set. Each speaker
// counts once, by the first decoded set that has it.
void zorXLLDeriveNumXChannels(zorDecoderXLLInstance *x, zorUInt32 *count) {
  ZOR_CHECK_PTR_VOID(x);
  ZOR_CHECK_PTR_VOID(count);
  zorUInt8 highest = 0;
  zorDecoderXLLGetLLAMODE(x, &highest, 1);
  bool stereoRule = zorDecoderHaveEmbeddedStereo(x) == zorTrue;
  zorUInt8 embedded = 255;
  // The set after the primary ones holds the channels behind the embedded stereo downmix, so its
  // speakers are left out below. If no such decoded set exists, the exclusion is dropped.
  if (stereoRule && !zorDecoderGetNextChSetIndex(x, highest, 1, &embedded)) stereoRule = false;
  zorUInt32 n = 0;
  for (zorUInt32 bit = 6; bit <= 28; ++bit) {
    zorUInt8 set = 0;
    if (!carried(x, 1u << bit, nullptr, &set) || set <= highest) continue;
    if (stereoRule && set == embedded) continue;
    ++n;
  }
  *count = n;
}

}  // extern "C"
