/* Choice of the mix-out configuration for the current pair of layouts. */
#include <bit>

#include "common/zor_debug.h"
#include "common/zor_speaker_masks.h"
#include "core/zor_core_output.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

namespace {

// Picks one of the metadata's mix-out configurations for the current primary layout and stores its
// index in the config. Layouts are compared as activity masks, so both searches first call
// zorMixingSetPrimaryViews to refresh the primary's mask and its alternate view. They then walk
// the list in passes from strict to loose, and the first pass that finds a match returns. When no
// pass does, they return zorFalse with mixOutConfigIndex left at its old value.
constexpr zorUInt32 kActivityBits = 0xFFFFu;

/* Configurations a selection may consider: those the metadata lists, with no
 * more channels than the mixer has positions. */
zorUInt32 numConfigs(const zorMixingConfig &c) {
  return c.numMixOutConfigs < ZOR_MIXING_MAX_MIX_OUT_CONFIGS ? c.numMixOutConfigs
                                                             : ZOR_MIXING_MAX_MIX_OUT_CONFIGS;
}
bool eligible(const zorMixingConfig &c, zorUInt32 i) {
  return c.numMixOutChannels[i] <= ZOR_MIXING_MAX_CHANNELS;
}
zorUInt32 speakers(zorUInt32 activityMask) {
  return zorGetNumSpeakersFromSpeakerActMask(activityMask);
}
bool has(zorUInt32 mask, zorUInt32 bits) { return (mask & bits) != 0; }
/* The side pair stands in for Ls+Rs. */
bool sideWithoutLsRs(zorUInt32 mask) {
  return has(mask, ZOR_MIXING_ACT_SIDE_PAIR) && !has(mask, ZOR_MIXING_ACT_LS_RS);
}

bool isSubset(const zorMixingConfig &c, zorUInt32 cfg) {
  // Bits of either view count as covered, so a configuration may draw on both at once.
  const zorUInt32 views = c.primaryActivityMask | c.primaryAltActivityMask;
  zorUInt32 extra = cfg & kActivityBits & ~views;
  // A side pair is forgiven when it replaces an Ls+Rs the primary has: with primary 0x7 and
  // configuration 0x803, extra is 0x800, gets cleared, and the configuration passes as a subset.
  if (has(extra, ZOR_MIXING_ACT_SIDE_PAIR) && sideWithoutLsRs(cfg) &&
      has(c.primaryActivityMask, ZOR_MIXING_ACT_LS_RS) &&
      !has(c.primaryActivityMask, ZOR_MIXING_ACT_SIDE_PAIR))
    extra &= ~ZOR_MIXING_ACT_SIDE_PAIR;
  return extra == 0;
}

bool isSuperset(const zorMixingConfig &c, zorUInt32 cfg) {
  const zorUInt32 p = c.primaryActivityMask;
  zorUInt32 missing = ~cfg & kActivityBits & (p | c.primaryAltActivityMask);
  if (has(missing, ZOR_MIXING_ACT_LS_RS)) {
    // The last two cases cover an Ls+Rs bit that comes from the alternate view alone, since the
    // primary itself lacks it. Primary 0x43 with alternate view 0x07 and configuration 0x143
    // misses just 0x4, so it still counts as a superset.
    const bool forgiven = (sideWithoutLsRs(cfg) && has(p, ZOR_MIXING_ACT_LS_RS) &&
                           !has(p, ZOR_MIXING_ACT_SIDE_PAIR)) ||
                          sideWithoutLsRs(p) ||
                          (has(p, ZOR_MIXING_ACT_REAR_PAIR) && !has(p, ZOR_MIXING_ACT_LS_RS));
    if (forgiven) missing &= ~ZOR_MIXING_ACT_LS_RS;
  }
  return missing == 0;
}

zorUInt32 amodeOfSpeakerMask(zorUInt32 speakerMask) {
  // The start value is what the comparison gets if the derivation writes nothing.
  zorUInt32 amode = 9;
  zorDecoderDeriveAMODEFromSpeakerOut(speakerMask, &amode);
  return amode;
}

}  // namespace

extern "C" {

void zorMixingConvertChMaskToSpkrActChMask(zorUInt32 speakerMask, zorUInt32 *activityMask) {
  ZOR_CHECK_PTR_VOID(activityMask);
  *activityMask = zorConvertSpkrMaskToSpkrActMask(speakerMask);
}

void zorMixingConvertSpkrActChMaskToChMask(zorUInt32 activityMask, zorUInt32 *speakerMask) {
  ZOR_CHECK_PTR_VOID(speakerMask);
  *speakerMask = zorConvertSpkrActMaskToSpkrMask(activityMask);
}

void zorMixingSetPrimaryViews(zorMixingConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  zorMixingConvertChMaskToSpkrActChMask(config->primarySpeakerMask, &config->primaryActivityMask);
  zorUInt32 alt = config->primaryActivityMask;
  // Without alternate surrounds both views are equal. With them one pair is exchanged for Ls+Rs,
  // the side pair first: 0x843 becomes 0x47, with the rear pair kept, and 0x43 becomes 0x07.
  if (config->primaryHasAltSurround) {
    alt &= has(alt, ZOR_MIXING_ACT_SIDE_PAIR) ? ~ZOR_MIXING_ACT_SIDE_PAIR : ~ZOR_MIXING_ACT_REAR_PAIR;
    alt |= ZOR_MIXING_ACT_LS_RS;
  }
  config->primaryAltActivityMask = alt;
}

zorInt32 zorMixingFindOneToOneMixConfig(zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, zorFalse);
  zorMixingConfig &c = *config;
  zorMixingSetPrimaryViews(config);
  const zorUInt32 n = numConfigs(c);
  const zorUInt32 wanted = c.numSecDecChannels;

  for (zorUInt32 i = 0; i < n; ++i) {
    const zorUInt32 cfg = c.mixOutActivityMask[i];
    // The first exact match in list order wins, whatever its speaker count is against
    // numSecDecChannels.
    if (eligible(c, i) && (cfg == c.primaryActivityMask || cfg == c.primaryAltActivityMask)) {
      c.mixOutConfigIndex = i;
      return zorTrue;
    }
  }

  zorInt32 best = -1, smallest = -1;
  zorUInt32 bestCount = 0, smallestCount = 0;
  for (zorUInt32 i = 0; i < n; ++i) {
    if (!eligible(c, i) || !isSubset(c, c.mixOutActivityMask[i])) continue;
    const zorUInt32 count = speakers(c.mixOutActivityMask[i]);
    // Among subsets with room for the secondary the widest wins, and the strict comparison keeps
    // the earlier one on a tie. With 2 channels wanted, subsets of 2 and 6 speakers give the one
    // with 6.
    if (count >= wanted && (best < 0 || count > bestCount)) {
      best = static_cast<zorInt32>(i);
      bestCount = count;
    }
    // Noted whether or not it has enough speakers, as the fallback for when no superset fits
    // either.
    if (smallest < 0 || count < smallestCount) {
      smallest = static_cast<zorInt32>(i);
      smallestCount = count;
    }
  }
  if (best >= 0) {
    c.mixOutConfigIndex = static_cast<zorUInt32>(best);
    return zorTrue;
  }

  best = -1;
  for (zorUInt32 i = 0; i < n; ++i) {
    if (!eligible(c, i) || !isSuperset(c, c.mixOutActivityMask[i])) continue;
    const zorUInt32 count = speakers(c.mixOutActivityMask[i]);
    // Supersets go the other way and the narrowest sufficient one wins. The best < 0 test has to
    // come first, because bestCount is still 0 here and no count is below that.
    if (count >= wanted && (best < 0 || count < bestCount)) {
      best = static_cast<zorInt32>(i);
      bestCount = count;
    }
  }
  if (best >= 0) {
    c.mixOutConfigIndex = static_cast<zorUInt32>(best);
    return zorTrue;
  }

  // Reaching this point means every eligible subset has fewer speakers than the secondary has
  // channels.
  if (smallest >= 0) {
    c.mixOutConfigIndex = static_cast<zorUInt32>(smallest);
    return zorTrue;
  }

  best = -1;
  zorUInt32 bestShared = 0;
  for (zorUInt32 i = 0; i < n; ++i) {
    const zorUInt32 common = c.mixOutActivityMask[i] & c.primaryActivityMask & kActivityBits;
    if (!eligible(c, i) || common == 0) continue;
    const zorUInt32 shared = static_cast<zorUInt32>(std::popcount(common));
    const zorUInt32 count = speakers(c.mixOutActivityMask[i]);
    // A later entry must have fewer speakers and share at least as many activity bits. After 6
    // speakers sharing 2 bits, 4 speakers sharing 2 win, but 4 sharing 1 do not.
    if (best < 0 || (count < bestCount && shared >= bestShared)) {
      best = static_cast<zorInt32>(i);
      bestCount = count;
      bestShared = shared;
    }
  }
  if (best >= 0) {
    c.mixOutConfigIndex = static_cast<zorUInt32>(best);
    return zorTrue;
  }
  return zorFalse;
}

zorInt32 zorMixingFindNonOneToOneMixConfig(zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, zorFalse);
  zorMixingConfig &c = *config;
  zorMixingSetPrimaryViews(config);
  const zorUInt32 n = numConfigs(c);

  zorUInt32 levels[ZOR_MIXING_NUM_DOWNMIX_LEVELS];
  zorUInt32 numLevels = 0;
  // downmixLevelIndex is a position in this packed list, not a fixed code: stereo is index 2
  // behind an embedded six-channel level but index 1 without one.
  levels[numLevels++] = c.totalDecodedChannels;
  if (c.embeddedSixChannel) levels[numLevels++] = 6;
  if (c.embeddedStereo) levels[numLevels++] = 2;

  for (zorUInt32 i = 0; i < n; ++i) {
    if (!eligible(c, i)) continue;
    const zorUInt32 cfg = c.mixOutActivityMask[i];
    // Reads a lone side pair as Ls+Rs, so 0x803 also matches a primary of 0x7.
    const zorUInt32 modified =
        sideWithoutLsRs(cfg) ? (cfg & ~ZOR_MIXING_ACT_SIDE_PAIR) | ZOR_MIXING_ACT_LS_RS : cfg;
    if (cfg != c.primaryActivityMask && cfg != c.primaryAltActivityMask &&
        modified != c.primaryActivityMask)
      continue;
    for (zorUInt32 l = 0; l < numLevels; ++l) {
      // A layout match without a matching level is not enough, and the search moves on to the next
      // configuration.
      if (levels[l] == c.numSecDecChannels) {
        c.downmixLevelIndex = l;
        c.mixOutConfigIndex = i;
        return zorTrue;
      }
    }
  }

  c.downmixLevelIndex = 0;
  const zorUInt32 primaryAmode = amodeOfSpeakerMask(c.primarySpeakerMask);
  // The first pass takes the first AMODE not below the primary's, which need not be the nearest.
  // The second is reached when all eligible ones are smaller and so takes the first of them.
  // zorFalse therefore means that no configuration was eligible.
  for (int larger = 1; larger >= 0; --larger) {
    for (zorUInt32 i = 0; i < n; ++i) {
      if (!eligible(c, i)) continue;
      const zorUInt32 amode =
          amodeOfSpeakerMask(zorConvertSpkrActMaskToSpkrMask(c.mixOutActivityMask[i]));
      if (larger ? amode >= primaryAmode : amode <= primaryAmode) {
        c.mixOutConfigIndex = i;
        return zorTrue;
      }
    }
  }
  return zorFalse;
}

}  // extern "C"
