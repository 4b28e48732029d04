/* Fold-downs of the mixing matrix onto the primary's layout: channels beyond
 * 5.1 into C, L, R, Ls, Rs (default table or the primary's ES matrix), then
 * the mix-out AMODE downmixed to the primary AMODE. */
#include <bit>
#include <cstring>

#include "common/zor_debug.h"
#include "downmixer/zor_downmixer.h"
#include "downmixer/zor_downmixer_matrices.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_mixing_internal.h"

namespace zor::mixing {
namespace {

using Matrix6 = zorInt32[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_MAX_CHANNELS];

// One bit per speaker. A speaker's matrix slot is the number of mask bits below its own, so the
// bit values also fix the column order.
enum : zorUInt32 {
  kC = 0x1, kL = 0x2, kR = 0x4, kLs = 0x8, kRs = 0x10, kCs = 0x40, kLsr = 0x80, kRsr = 0x100,
  kLss = 0x200, kRss = 0x400, kLc = 0x800, kRc = 0x1000, kLh = 0x2000, kCh = 0x4000,
  kRh = 0x8000, kLfe2 = 0x10000, kLw = 0x20000, kRw = 0x40000, kOh = 0x80000, kLhs = 0x100000,
  kRhs = 0x200000, kChr = 0x400000, kLhr = 0x800000, kRhr = 0x1000000,
};
constexpr zorUInt32 kFiveOne = 0x3F;
// Compared for equality against the extra speakers found, so one more or one fewer selects the
// default table instead.
constexpr zorUInt32 kSidesAndRears = kLsr | kRsr | kLss | kRss;
// 23170 / 32768 = 0.707 in Q15.
constexpr zorInt32 kMinus3dB = 23170;
/* -3.0 dB applied to the whole ES-folded matrix. */
constexpr zorInt32 kEsFoldLevel = 23198;
constexpr zorInt32 kMixerMinus3dB = ZOR_DOWNMIXER_MINUS_3DB;
/* Q23 -3 dB for the LFE gain. */
constexpr zorInt64 kLfeMinus3dBQ23 = 0x5A9931;

/* Destinations of the ES fold, in the reordered matrix's column order. */
constexpr zorUInt32 kEsDestinations[ZOR_MIXING_MAX_CHANNELS] = {kC, kL, kR, kLs, kRs, kLfeBit};

// What one ES channel gives to each destination in Q15. The index of into[] equals the column of
// the reordered matrix, so it must keep the order of the first five kEsDestinations.
struct EsRow {
  zorUInt32 speaker;
  zorInt32 into[5]; /* C, L, R, Ls, Rs */
};
/* Cs has no row of its own in the layout's table; it folds into Ls and Rs
 * as Chr does, so that a commentary on Cs is not lost. */
constexpr EsRow kDefaultEsRows[] = {
    {kLsr, {0, 0, 0, 27440, 17911}},  {kRsr, {0, 0, 0, 17911, 27440}},
    {kLss, {0, 12036, 0, 30478, 0}},  {kRss, {0, 0, 12036, 0, 30478}},
    {kLc, {23170, 23170, 0, 0, 0}},   {kRc, {23170, 0, 23170, 0, 0}},
    {kLh, {0, 32768, 0, 0, 0}},       {kRh, {0, 0, 32768, 0, 0}},
    {kCh, {32768, 0, 0, 0, 0}},       {kLfe2, {0, 0, 0, 0, 0}},
    {kLw, {0, 32768, 0, 0, 0}},       {kRw, {0, 0, 32768, 0, 0}},
    {kOh, {14267, 0, 0, 20857, 20857}}, {kLhs, {0, 0, 0, 32768, 0}},
    {kRhs, {0, 0, 0, 0, 32768}},      {kChr, {0, 0, 0, 23170, 23170}},
    {kLhr, {0, 0, 0, 32768, 0}},      {kRhr, {0, 0, 0, 0, 32768}},
    {kCs, {0, 0, 0, kMinus3dB, kMinus3dB}},
};
/* With exactly the side and rear pairs beyond 5.1, each goes to its side. */
constexpr EsRow kSidesAndRearsRows[] = {
    {kLsr, {0, 0, 0, kMinus3dB, 0}},
    {kRsr, {0, 0, 0, 0, kMinus3dB}},
    {kLss, {0, 0, 0, kMinus3dB, 0}},
    {kRss, {0, 0, 0, 0, kMinus3dB}},
};

// Linear search in one table only: with sidesAndRears set there is no fall-back to the default
// rows. A speaker without a row gives null, and the caller then drops its contribution.
const EsRow *findRow(zorUInt32 speaker, bool sidesAndRears) {
  if (sidesAndRears) {
    for (const EsRow &r : kSidesAndRearsRows)
      if (r.speaker == speaker) return &r;
    return nullptr;
  }
  for (const EsRow &r : kDefaultEsRows)
    if (r.speaker == speaker) return &r;
  return nullptr;
}

// Main channels per AMODE, without LFE. It bounds the loops over kAmodeChannels and the packed
// matrices, so the tables must agree.
constexpr zorUInt32 kNumCh[ZOR_MAX_SUPPORTED_AMODE + 1] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};
// Indexed by embedded downmix type: type 3, for example, is AMODE 5 (C, L, R).
constexpr zorUInt32 kAmodeFromDownmixType[ZOR_MAX_DOWNMIX_TYPES] = {0, 2, 4, 5, 6, 8, 7};
/* The channels of each AMODE in buffer order. */
constexpr zorUInt32 kAmodeChannels[ZOR_MAX_SUPPORTED_AMODE + 1][5] = {
    {kC},          {kL, kR},          {kL, kR},          {kL, kR},          {kL, kR},
    {kC, kL, kR},  {kL, kR, kCs},     {kC, kL, kR, kCs}, {kL, kR, kLs, kRs}, {kC, kL, kR, kLs, kRs},
};

// The tables here are indexed directly by AMODE, so values taken from the configuration have to
// pass this first.
constexpr bool validAmode(zorUInt32 a) { return a <= ZOR_MAX_SUPPORTED_AMODE; }
/* Destinations 1, 3 and 4 have two channels like 2 and share its matrices. */
constexpr zorUInt32 storedDestination(zorUInt32 d) { return d == 1 || d == 3 || d == 4 ? 2 : d; }
/* The pairs a fold-down can ask for: never more destination channels than
 * source ones; two-channel sources only fold into mono. */
constexpr bool storedPair(zorUInt32 src, zorUInt32 dst) {
  // Aliased destinations 1, 3 and 4 are refused here, so pack() stores their shared matrix once,
  // under 2.
  if (!validAmode(src) || !validAmode(dst) || storedDestination(dst) != dst) return false;
  if (kNumCh[dst] > kNumCh[src]) return false;
  // Mono as a source falls through to the last test and is refused, having nothing smaller to fold
  // into.
  if (src >= 1 && src <= 4) return dst == 0;
  return src >= 5 && dst != src;
}
/* The source of each stored pair: the downmixer's default matrix, except
 * for dual mono into mono (both channels at -3 dB) and C, L, R into L, R, S
 * (the stereo rows, S silent), which are the mixer's own. */
constexpr zorInt32 sourceCoeff(zorUInt32 src, zorUInt32 dst, zorUInt32 k, zorUInt32 j) {
  // Both special cases must come before the general table lookup, which would otherwise choose the
  // coefficients for these pairs.
  if (src == 1 && dst == 0) return kMixerMinus3dB;
  if (src == 5 && dst == 6) return k < 2 ? (*zor::downmix::MATRIX_MAPPING_TABLE[2][5])[k][j] : 0;
  // Every stored pair has a matrix: a missing one stops the compilation.
  return (*zor::downmix::MATRIX_MAPPING_TABLE[dst][src])[k][j];
}

// The coefficients end to end, and for each [source][destination] the index of its first word, or
// -1 when the pair is not stored.
struct Packed {
  std::array<zorInt32, kNumDefaultWords> words{};
  std::array<std::array<zorInt16, ZOR_MAX_SUPPORTED_AMODE + 1>, ZOR_MAX_SUPPORTED_AMODE + 1> offset{};
};
// Lays the matrices out by source, then destination, then row. Source 1 into 0 takes words 0 and
// 1, sources 2 to 4 follow with two words each, so source 5 into 0 starts at word 8. The last
// pair, 9 into 8, takes 20 words and ends at 233.
constexpr Packed pack() {
  Packed p{};
  int w = 0;
  for (zorUInt32 src = 0; src <= ZOR_MAX_SUPPORTED_AMODE; ++src) {
    for (zorUInt32 dst = 0; dst <= ZOR_MAX_SUPPORTED_AMODE; ++dst) {
      p.offset[src][dst] = -1;
      if (!storedPair(src, dst)) continue;
      p.offset[src][dst] = static_cast<zorInt16>(w);
      for (zorUInt32 k = 0; k < kNumCh[dst]; ++k)
        for (zorUInt32 j = 0; j < kNumCh[src]; ++j) p.words.at(w++) = sourceCoeff(src, dst, k, j);
    }
  }
  // Evaluated in a constant expression, so reaching the throw, or at() running past the array,
  // stops the build. A change to storedPair or kNumCh therefore also needs a new kNumDefaultWords.
  if (w != kNumDefaultWords) throw "the packed size is wrong";
  return p;
}
constexpr Packed kPacked = pack();

/* Q15 product, clamped to 24 bits. */
zorInt32 q15Clamped(zorInt64 a, zorInt64 b) { return fx::sat24((a * b + (1 << 14)) >> 15); }

}  // namespace

const std::array<zorInt32, kNumDefaultWords> mixing_anTemp = kPacked.words;

// Worked example: mix-out 9 into primary 3 uses destination 2, whose matrix starts at word 153
// with rows of five, so k = 1, j = 3 reads word 153 + 5 + 3 = 161.
zorInt32 defaultDownmixCoeff(zorUInt32 mixOutAmode, zorUInt32 primaryAmode, zorUInt32 k,
                             zorUInt32 j) {
  if (!validAmode(mixOutAmode) || !validAmode(primaryAmode)) return 0;
  const zorUInt32 dst = storedDestination(primaryAmode);
  const zorInt32 offset = kPacked.offset[mixOutAmode][dst];
  // Equal AMODEs have no stored matrix either, so they give 0 and not an identity; callers have to
  // skip the fold in that case.
  if (offset < 0 || k >= kNumCh[dst] || j >= kNumCh[mixOutAmode]) return 0;
  return mixing_anTemp[static_cast<zorUInt32>(offset) + k * kNumCh[mixOutAmode] + j];
}

// AMODE 8 gives 0x2 | 0x4 | 0x8 | 0x10 = 0x1E. Each row of kAmodeChannels rises in bit order, so
// turning it into a mask does not lose the order of the main channels.
zorUInt32 amodeSpeakerMask(zorUInt32 amode) {
  if (!validAmode(amode)) return 0;
  zorUInt32 m = 0;
  for (zorUInt32 j = 0; j < kNumCh[amode]; ++j) m |= kAmodeChannels[amode][j];
  return m;
}

namespace {

/* The embedded downmix is only taken with a type the tables know. */
bool embeddedType(const zorMixingConfig &c, zorUInt32 *amode) {
  // Type 0 also maps to AMODE 0, so the return value, not *amode, tells an unknown type apart.
  const zorUInt32 type = c.primaryEmbeddedDownmixType;
  *amode = type < ZOR_MAX_DOWNMIX_TYPES ? kAmodeFromDownmixType[type] : 0;
  return type < ZOR_MAX_DOWNMIX_TYPES;
}

/* LFE gain of a mix-out LFE the primary does not carry. */
zorInt32 lfeGain(const zorMixingConfig &c, zorUInt32 primaryAmode, zorUInt32 primaryLfe,
                 zorUInt32 mixOutLfe, bool report) {
  // A gain is only due when the LFE would otherwise have no place to go.
  if (!mixOutLfe || primaryLfe) return 0;
  if (primaryAmode == 1) {
    if (report) ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid donwmix mode: %d\n", static_cast<int>(primaryAmode));
    return c.primaryLFEBoost;
  }
  // Mono has a single target and takes the whole boost; the AMODEs after this get it at -3 dB per
  // target.
  if (primaryAmode == 0) return c.primaryLFEBoost;
  // The product is formed in 64 bits and rounded in Q23: a boost of 32768 gives 23193.
  return fx::wrap32((zorInt64{c.primaryLFEBoost} * kLfeMinus3dBQ23 + (1 << 22)) >> 23);
}

/* Primary channels a mix-out LFE folds into when the primary has none. */
zorUInt32 lfeTargets(zorUInt32 primaryAmode, zorUInt32 targets[2]) {
  // Targets are channel indices in the primary's buffer order, not speaker bits. AMODEs 5, 7 and 9
  // begin with C, which moves L and R to 1 and 2. Where 1 is returned, targets[1] stays unwritten,
  // so callers may read only the returned count.
  switch (primaryAmode) {
    case 0: targets[0] = 0; return 1;
    case 2: case 6: case 8: targets[0] = 0; targets[1] = 1; return 2;
    case 3: case 4: targets[0] = 1; return 1;
    default: targets[0] = 1; targets[1] = 2; return 2;
  }
}

}  // namespace
}  // namespace zor::mixing

using namespace zor::mixing;

extern "C" {

zorInt32 zorMixingGetMixOutIndexFromMixOutChMask(zorUInt32 speakerMask, zorUInt32 speakerBit,
                                                 zorUInt32 *position) {
  ZOR_CHECK_PTR(position, zorFalse);
  const zorUInt32 shared = speakerMask & speakerBit;
  if (shared == 0) {
    *position = static_cast<zorUInt32>(std::popcount(speakerMask));
    return zorFalse;
  }
  // Isolates the lowest shared bit; subtracting 1 then masks everything below it. For mask 0x3F
  // and bit 0x8 that leaves 0x7, three bits, so the position is 3.
  const zorUInt32 lowest = shared & (0u - shared);
  *position = static_cast<zorUInt32>(std::popcount(speakerMask & (lowest - 1)));
  return zorTrue;
}

zorInt32 zorMixingIsChannelInMixOut(const zorMixingConfig *config, zorUInt32 speakerBit) {
  ZOR_CHECK_PTR(config, zorFalse);
  const zorMixingConfig &c = *config;
  zorUInt32 slot = 0;
  // Without metadata the answer is no for every speaker, which also keeps both ES remaps from
  // touching the matrix, as they act only on a reached ES channel.
  if (!c.mixMetadataPresent || !slotOf(c.mixOutSpeakerMask, speakerBit, numSlots(c), &slot))
    return zorFalse;
  // Scans one column over the secondary channels; zero and negative coefficients count as no
  // signal.
  for (zorUInt32 n = 0; n < numSecondary(c); ++n)
    if (c.mixCoeff[n][slot] > 0) return zorTrue;
  return zorFalse;
}

zorInt32 zorMixingIsMixOutAltSrrdRearOnly(const zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, zorFalse);
  const zorMixingConfig &c = *config;
  const zorUInt32 m = c.mixOutSpeakerMask;
  // The question only arises when Ls and Rs are not both present and the layout has at least one
  // side and at least one rear speaker; any other layout answers no.
  if (!c.mixMetadataPresent || ((m & kLs) && (m & kRs)) || !(m & (kLss | kRss)) ||
      !(m & (kLsr | kRsr)))
    return zorFalse;
  const zorUInt32 slots = numSlots(c);
  bool rear = false, side = false;
  for (zorUInt32 bit : {kLsr, kRsr, kLss, kRss}) {
    zorUInt32 slot = 0;
    if (!slotOf(m, bit, slots, &slot)) continue;
    for (zorUInt32 n = 0; n < numSecondary(c); ++n) {
      if (c.mixCoeff[n][slot] <= 0) continue;
      (bit == kLsr || bit == kRsr ? rear : side) = true;
    }
  }
  // A signal on both pairs, or on neither, gives 0, and zorMixingDMixAssetMixingCoeff then takes
  // the side pair as the surrounds.
  return rear && !side;
}

void zorMixingInitRemapESMixCoeff(const zorMixingConfig *config,
                                  zorInt32 matrix[ZOR_MIXING_MAX_CHANNELS][ZOR_MIXING_MAX_CHANNELS],
                                  zorUInt32 slots) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(matrix);
  if (slots > ZOR_MIXING_MAX_CHANNELS) slots = ZOR_MIXING_MAX_CHANNELS;
  // Fills all 36 cells, including rows beyond the secondary's channels and columns of absent
  // speakers, so the caller may pass an uninitialised matrix.
  for (zorUInt32 d = 0; d < ZOR_MIXING_MAX_CHANNELS; ++d) {
    zorUInt32 slot = 0;
    const bool present = slotOf(config->mixOutSpeakerMask, kEsDestinations[d], slots, &slot);
    for (zorUInt32 n = 0; n < ZOR_MIXING_MAX_CHANNELS; ++n)
      matrix[n][d] = present ? config->mixCoeff[n][slot] : 0;
  }
}

void zorMixingRemapDefaultESMixCoeff(zorMixingConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  zorMixingConfig &c = *config;
  const zorUInt32 slots = numSlots(c);
  zorUInt32 extraSlots[ZOR_MIXING_MAX_CHANNELS], extraBits[ZOR_MIXING_MAX_CHANNELS];
  zorUInt32 numExtra = 0, extraMask = 0;
  bool reached = false;
  zorUInt32 m = c.mixOutSpeakerMask;
  // Walks the mask from its lowest bit up; o counts the 5.1 speakers too, because it must stay
  // equal to the matrix slot of the current bit.
  for (zorUInt32 o = 0; o < slots && m; ++o, m &= m - 1) {
    const zorUInt32 bit = m & (0u - m);
    if (bit & kFiveOne) continue;
    extraSlots[numExtra] = o;
    extraBits[numExtra++] = bit;
    extraMask |= bit;
    if (zorMixingIsChannelInMixOut(config, bit)) reached = true;
  }
  // Extra speakers that no secondary channel feeds are no reason to fold: matrix, layout and
  // channel count stay as they were, and the -3 dB level is not applied.
  if (!reached) return;

  Matrix6 folded;
  zorMixingInitRemapESMixCoeff(config, folded, slots);
  const bool sidesAndRears = extraMask == kSidesAndRears;
  const zorUInt32 secondary = numSecondary(c);
  for (zorUInt32 e = 0; e < numExtra; ++e) {
    const EsRow *row = findRow(extraBits[e], sidesAndRears);
    if (row == nullptr) continue;
    // The sixth column, LFE, receives nothing from the ES channels; it keeps its own coefficient.
    // A zero row, as for kLfe2, drops that channel.
    for (zorUInt32 d = 0; d < 5; ++d) {
      if (row->into[d] == 0) continue;
      for (zorUInt32 n = 0; n < secondary; ++n) {
        const zorInt32 v = c.mixCoeff[n][extraSlots[e]];
        // Reads the untouched matrix and adds into the separate copy, so the order of the extra
        // channels cannot feed one fold into another.
        if (v != 0) folded[n][d] = zor::fx::wrapAdd(folded[n][d], q15(row->into[d], v));
      }
    }
  }
  // The level hits the kept 5.1 columns as well as the folded parts. With the default table, Lss
  // alone at 32768 adds 12036 to L and 30478 to Ls, which become 8521 and 21577; a lone C at 32768
  // becomes 23198.
  for (zorUInt32 n = 0; n < ZOR_MIXING_MAX_CHANNELS; ++n)
    for (zorUInt32 d = 0; d < ZOR_MIXING_MAX_CHANNELS; ++d)
      c.mixCoeff[n][d] = folded[n][d] != 0 ? q15Clamped(folded[n][d], kEsFoldLevel) : 0;
  // The columns now stand in 5.1 order whatever the layout was, so the mask and the count must
  // change together with the matrix. Speakers the old layout lacked have zero columns.
  c.mixOutSpeakerMask = kFiveOne;
  c.numMixOutChannels[c.mixOutConfigIndex] = ZOR_MIXING_MAX_CHANNELS;
}

/* Word w of row r of the 90-word ES set. */
static zorInt32 esWord(const zorMixingConfig &c, zorUInt32 r, zorUInt32 w) {
  return c.esDownmixMatrix[r * 10 + w];
}

// Needs numDestinations + numES valid slots in positions and at most six ES channels. It works in
// place and must run before the scaling, which applies to the finished sums.
void zorMixingESDownMixPrmESCoeffs(zorMixingConfig *config, const zorInt32 *positions,
                                   zorUInt32 numDestinations, zorUInt32 numES) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(positions);
  zorMixingConfig &c = *config;
  const zorUInt32 secondary = numSecondary(c);
  for (zorUInt32 n = 0; n < secondary; ++n) {
    // The ES coefficients are read once per secondary channel, before any destination in that row
    // is written.
    zorInt32 es[ZOR_MIXING_MAX_CHANNELS] = {};
    for (zorUInt32 i = 0; i < numES; ++i) es[i] = c.mixCoeff[n][positions[numDestinations + i]];
    for (zorUInt32 j = 0; j < numDestinations; ++j) {
      zorInt32 &v = c.mixCoeff[n][positions[j]];
      for (zorUInt32 i = 0; i < numES; ++i) {
        // Row 0 holds the ES masks, hence j + 1; the coefficients start after the row's mask and
        // scale.
        const zorInt32 coeff = esWord(c, j + 1, 2 + i);
        if (coeff != 0 && es[i] != 0) v = zor::fx::wrapAdd(v, q15(coeff, es[i]));
      }
    }
    // The ES slots stay in the layout, so a coefficient left here would let the same signal
    // through a second time beside its folded share.
    for (zorUInt32 i = 0; i < numES; ++i) c.mixCoeff[n][positions[numDestinations + i]] = 0;
  }
}

void zorMixingESDownMixScalePrmChMixCoeff(zorMixingConfig *config, const zorInt32 *positions,
                                          zorUInt32 numDestinations) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(positions);
  zorMixingConfig &c = *config;
  for (zorUInt32 n = 0; n < numSecondary(c); ++n)
    for (zorUInt32 j = 0; j < numDestinations; ++j) {
      // Scales the sum, not just the folded part: 32768 plus an ES share of 23170 is 55938, and a
      // scale of 16384 turns it into 27969. Unity skips the product and with it the 24-bit clamp.
      const zorInt32 scale = esWord(c, j + 1, 1);
      zorInt32 &v = c.mixCoeff[n][positions[j]];
      if (scale != ZOR_MIXING_UNITY) v = q15Clamped(scale, v);
    }
}

void zorMixingRemapMatrixESMixCoeff(zorMixingConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  zorMixingConfig &c = *config;
  /* Rows 1..5 are the destinations, row 0's words 2..5 the ES channels;
   * entries without a positive mask take no part. */
  constexpr zorUInt32 kMaxDestinations = ZOR_MIXING_MAX_CHANNELS - 1;
  constexpr zorUInt32 kMaxES = ZOR_MIXING_MAX_CHANNELS - 2;
  // Collects the speakers the ES matrix describes, destinations and ES channels alike, to compare
  // them with the layout.
  zorUInt32 all = 0;
  for (zorUInt32 j = 0; j < kMaxDestinations; ++j)
    if (esWord(c, j + 1, 0) > 0) all |= static_cast<zorUInt32>(esWord(c, j + 1, 0));
  bool reached = false;
  for (zorUInt32 i = 0; i < kMaxES; ++i) {
    const zorInt32 mask = esWord(c, 0, 2 + i);
    if (mask <= 0) continue;
    all |= static_cast<zorUInt32>(mask);
    if (zorMixingIsChannelInMixOut(config, static_cast<zorUInt32>(mask))) reached = true;
  }
  // The set is written for one exact layout. If the mix-out has a speaker more or fewer, or no
  // secondary channel reaches an ES speaker, nothing is changed.
  if (c.mixOutSpeakerMask != all || !reached) return;

  /* Slots of the destinations, then of the ES channels; a channel without a
   * slot is left out, and so are its coefficients. */
  const zorUInt32 slots = numSlots(c);
  // Destinations come first and ES slots directly after the last one found, the order both halves
  // expect; rows and columns remember which matrix entry each slot came from.
  zorInt32 positions[kMaxDestinations + kMaxES];
  zorUInt32 rows[kMaxDestinations], columns[kMaxES];
  zorUInt32 numDestinations = 0, numES = 0;
  for (zorUInt32 j = 0; j < kMaxDestinations; ++j) {
    const zorInt32 mask = esWord(c, j + 1, 0);
    zorUInt32 slot = 0;
    if (mask > 0 && slotOf(c.mixOutSpeakerMask, static_cast<zorUInt32>(mask), slots, &slot)) {
      rows[numDestinations] = j;
      positions[numDestinations++] = static_cast<zorInt32>(slot);
    }
  }
  zorUInt32 esSlots[kMaxES];
  for (zorUInt32 i = 0; i < kMaxES; ++i) {
    const zorInt32 mask = esWord(c, 0, 2 + i);
    zorUInt32 slot = 0;
    if (mask > 0 && slotOf(c.mixOutSpeakerMask, static_cast<zorUInt32>(mask), slots, &slot)) {
      columns[numES] = i;
      esSlots[numES++] = slot;
    }
  }
  // Appended only now, when the number of destinations is final.
  for (zorUInt32 i = 0; i < numES; ++i) positions[numDestinations + i] = static_cast<zorInt32>(esSlots[i]);

  /* The halves read the set by destination and ES index: give them a set
   * compacted to the channels that have slots. */
  zorMixingConfig compact = c;
  // Reads from the original set and writes into the copy, so moving rows up cannot overwrite one
  // still needed. If only destinations 0 and 2 have slots, compact row 2 takes its values from
  // original row 3.
  for (zorUInt32 j = 0; j < numDestinations; ++j) {
    compact.esDownmixMatrix[(j + 1) * 10 + 1] = esWord(c, rows[j] + 1, 1);
    for (zorUInt32 i = 0; i < numES; ++i)
      compact.esDownmixMatrix[(j + 1) * 10 + 2 + i] = esWord(c, rows[j] + 1, 2 + columns[i]);
  }
  zorMixingESDownMixPrmESCoeffs(&compact, positions, numDestinations, numES);
  zorMixingESDownMixScalePrmChMixCoeff(&compact, positions, numDestinations);
  // Only the mixing matrix goes back; the configuration's own ES set must survive uncompacted for
  // later calls.
  std::memcpy(c.mixCoeff, compact.mixCoeff, sizeof c.mixCoeff);
}

void zorMixingESDownMixMixCoeff(zorMixingConfig *config, zorUInt32 primaryNumChannels) {
  ZOR_CHECK_PTR_VOID(config);
  // A primary with six or more channels keeps the matrix as it is.
  if (primaryNumChannels >= 6) return;
  if (config->esDownmixMatrixPresent == 0)
    zorMixingRemapDefaultESMixCoeff(config);
  else
    zorMixingRemapMatrixESMixCoeff(config);
}

void zorMixingInitMixCoeffDwnMixCoeffs(zorMixingConfig *config, zorUInt32 primaryAmode,
                                       zorUInt32 *primaryLfe, zorUInt32 mixOutAmode,
                                       zorUInt32 mixOutLfe, zorUInt32 *needed) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(primaryLfe);
  ZOR_CHECK_PTR_VOID(needed);
  zorMixingConfig &c = *config;
  *needed = 0;
  /* AMODEs from the stream index the channel-count table: without a valid
   * one there is nothing to fold by. */
  if (!validAmode(primaryAmode) || !validAmode(mixOutAmode) ||
      !validAmode(c.primaryDestinationAMODE) || !validAmode(c.primarySourceAMODE))
    return;
  // Mix-out 5 into primary 6 needs a fold although both have three channels, while 2 into 1 does
  // not: two-channel layouts only fold into mono.
  bool need = false;
  if (kNumCh[primaryAmode] <= kNumCh[mixOutAmode]) {
    if (mixOutAmode >= 1 && mixOutAmode <= 4) need = primaryAmode == 0;
    else if (mixOutAmode >= 5) need = primaryAmode != mixOutAmode;
  }
  // Leaves the coefficients, the column count and *primaryLfe untouched, so callers must look at
  // *needed before using them.
  if (!need) return;
  // Without an LFE in the mix-out there is none to pass on; the caller's flag is cleared so that
  // its later steps agree.
  if (!mixOutLfe) *primaryLfe = 0;

  const zorInt32 lfe = lfeGain(c, primaryAmode, *primaryLfe, mixOutLfe, true);

  if (mixOutAmode >= 1) {
    // Fills the defaults even when an embedded downmix may replace them below, as that is decided
    // only after the level is known.
    for (zorUInt32 k = 0; k < kNumCh[primaryAmode]; ++k)
      for (zorUInt32 j = 0; j < kNumCh[mixOutAmode]; ++j)
        c.mixCoeffDownmix[k][j] = defaultDownmixCoeff(mixOutAmode, primaryAmode, k, j);
  } else {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "ERROR: Downmixing is not supported for mixout AMODE=%d\n",
              static_cast<int>(mixOutAmode));
  }

  zorUInt32 typeAmode = 0;
  const bool typeKnown = embeddedType(c, &typeAmode);
  const bool embedded = c.primaryEmbeddedDownmix != 0 && typeKnown;
  zorInt32 level;
  // Unity is kept for an embedded downmix that already ends in the primary's AMODE; all other
  // folds are attenuated.
  if (embedded && c.primaryEmbeddedDownmix == 1 && typeAmode == primaryAmode) {
    level = ZOR_MIXING_UNITY;
  } else {
    // Starts at -6 dB when an LFE is folded in as well and at -3 dB otherwise. With LFE into front
    // on, a level found by the analog lookup replaces this, lowered by a further 3 dB if the LFE
    // is folded.
    level = lfe > 0 ? ZOR_DOWNMIXER_MINUS_6DB : kMixerMinus3dB;
    zorInt32 analog = 0;
    if (c.primaryLFEIntoFront == 1 &&
        zorDownmixerGetDownmixLevelForAnalogDomain(primaryAmode, typeAmode, &analog))
      level = lfe <= 0 ? analog : q15(kMixerMinus3dB, analog);
  }

  const bool fromEmbedded = embedded && c.primaryDestinationAMODE == typeAmode;
  zorUInt32 columns = kNumCh[mixOutAmode];
  // Embedded matrices are as wide as their source: AMODE 9 with LFE gives 5 + 1 = 6 columns.
  if (fromEmbedded) columns = kNumCh[c.primarySourceAMODE] + (c.primarySourceLFE ? 1 : 0);
  if (columns > ZOR_MIXING_MAX_CHANNELS) columns = ZOR_MIXING_MAX_CHANNELS;
  c.mixCoeffDownmixColumns = columns;
  // Embedded coefficients are copied as they stand, without the level; only the value 1 of
  // primaryEmbeddedDownmix selects them, and otherwise the cells are scaled in place.
  for (zorUInt32 k = 0; k < kNumCh[c.primaryDestinationAMODE]; ++k)
    for (zorUInt32 j = 0; j < columns; ++j)
      c.mixCoeffDownmix[k][j] = fromEmbedded && c.primaryEmbeddedDownmix == 1
                                    ? c.primaryEmbeddedDownmixCoeffs[k][j]
                                    : q15(level, c.mixCoeffDownmix[k][j]);
  *needed = 1;
}

void zorMixingDMixAssetMixingCoeff(zorMixingConfig *config, zorUInt32 primaryAmode,
                                   zorUInt32 primaryLfe, zorUInt32 mixOutAmode,
                                   zorUInt32 mixOutLfe) {
  ZOR_CHECK_PTR_VOID(config);
  zorMixingConfig &c = *config;
  if (!validAmode(primaryAmode) || !validAmode(mixOutAmode)) return;
  // Mask and slot count describe the matrix as it comes in, so they are taken before the layout is
  // replaced at the end.
  const zorUInt32 mask = c.mixOutSpeakerMask;
  const zorUInt32 slots = numSlots(c);

  zorUInt32 lookup[5];
  for (zorUInt32 j = 0; j < kNumCh[mixOutAmode]; ++j) lookup[j] = kAmodeChannels[mixOutAmode][j];
  // The AMODE only knows Ls and Rs. In a layout that has the side pair instead, the surround
  // lookups are redirected to the sides, or to the rears when those alone carry signal.
  if ((mask & kLss) && (mask & kRss) && !(mask & (kLs | kRs))) {
    const bool rear = zorMixingIsMixOutAltSrrdRearOnly(config) != 0;
    for (zorUInt32 j = 0; j < kNumCh[mixOutAmode]; ++j) {
      if (lookup[j] == kLs) lookup[j] = rear ? kLsr : kLss;
      else if (lookup[j] == kRs) lookup[j] = rear ? kRsr : kRss;
    }
  }
  zorInt32 p[5];
  for (zorUInt32 j = 0; j < kNumCh[mixOutAmode]; ++j) {
    zorUInt32 slot = 0;
    // -1 marks a channel without a slot; the sum below leaves it out.
    p[j] = slotOf(mask, lookup[j], slots, &slot) ? static_cast<zorInt32>(slot) : -1;
  }
  zorUInt32 lfeSlot = 0;
  const bool mixOutLfeSlot = slotOf(mask, kLfeBit, slots, &lfeSlot);
  // Passing the LFE through takes all three: a primary LFE, a mix-out LFE and a slot for it. This
  // and lfeFold exclude each other, so the LFE is never counted twice.
  const bool lfePass = primaryLfe && mixOutLfe && mixOutLfeSlot;
  /* A mix-out LFE the primary cannot carry goes where the primary's own
   * downmix puts its LFE, at its LFE gain (0 unless LFE into front is on). */
  const zorInt32 lfeFold = mixOutLfe && !primaryLfe && mixOutLfeSlot
                               ? lfeGain(c, primaryAmode, primaryLfe, mixOutLfe, false)
                               : 0;
  zorUInt32 targets[2];
  const zorUInt32 numTargets = lfeTargets(primaryAmode, targets);

  // Zeroed because the whole matrix is copied back: rows past the secondary's channels and columns
  // past the primary's must end up silent.
  Matrix6 folded = {};
  for (zorUInt32 n = 0; n < numSecondary(c); ++n) {
    for (zorUInt32 k = 0; k < kNumCh[primaryAmode]; ++k) {
      // Products are summed at full precision in 64 bits and rounded once. Coefficients 32768 and
      // 16384, both folded at 23170, give 34755.
      zorInt64 acc = 0;
      for (zorUInt32 j = 0; j < kNumCh[mixOutAmode]; ++j)
        if (p[j] >= 0) acc += zorInt64{c.mixCoeff[n][p[j]]} * c.mixCoeffDownmix[k][j];
      if (lfeFold != 0)
        for (zorUInt32 t = 0; t < numTargets; ++t)
          if (targets[t] == k) acc += zorInt64{c.mixCoeff[n][lfeSlot]} * lfeFold;
      // A negative sum becomes 0, so the main-channel coefficients leave the fold non-negative.
      folded[n][k] = acc > 0 ? zor::fx::wrap32((acc + (1 << 14)) >> 15) : 0;
    }
    // The LFE coefficient is carried over unscaled, behind the main channels.
    if (lfePass) folded[n][kNumCh[primaryAmode]] = c.mixCoeff[n][lfeSlot];
  }
  // Copied only after the last row, since every sum reads the old matrix.
  std::memcpy(c.mixCoeff, folded, sizeof c.mixCoeff);
  // The columns are now the primary's channels, so mask and count must follow: AMODE 8 without LFE
  // leaves 0x1E and four channels.
  c.mixOutSpeakerMask = (amodeSpeakerMask(primaryAmode) | (lfePass ? kLfeBit : 0)) & 0xFFFF;
  if (c.mixOutConfigIndex < ZOR_MIXING_MAX_MIX_OUT_CONFIGS)
    c.numMixOutChannels[c.mixOutConfigIndex] =
        static_cast<zorUInt8>(kNumCh[primaryAmode] + (lfePass ? 1 : 0));
}

}  // extern "C"
