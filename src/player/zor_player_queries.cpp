// The player's queries and run-time controls, the mix metadata lookups they
// use, and the tokenizer of the downmix-configuration text.
#include "player/zor_player_queries.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "common/zor_speaker_masks.h"
#include "core/zor_ca_decoder.h"
#include "core/zor_core_output.h"
#include "player/zor_secondary_audio.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"


namespace {

// ---- Mix metadata ----

constexpr zorUInt32 kActLsRs = 0x0004, kActLsrRsr = 0x0040, kActLssRss = 0x0800;
// Activity masks are compared as 16-bit values. Both the configuration masks from the header and
// the masks derived from the output are cut to these bits, so higher bits cannot spoil an equality
// test.
constexpr zorUInt32 kActBits = 0xFFFF;
// This code is answered with exactly 0x100000, which is 1.0 in Q20, instead of the rounded product
// of the table path.
constexpr zorUInt32 kUnityPostMixCode = 30;
// Largest accepted post-mix code. The test against it also bounds the direct index into
// dmixCoeffTable.
constexpr zorUInt32 kMaxPostMixCode = 60;
// 10^(45/20) / 32768 in Q30: a Q15 table gain raised by 45 dB into Q20.
constexpr zorInt64 kPostMixRaise = 5827066;
// Size of the channel arrays that levelsOf fills. It writes up to three entries, so the limit must
// not fall below 3.
constexpr zorUInt32 kLevels = ZOR_SUBSTREAM_ASSET_MAX_EMBEDDED_DOWNMIXES;
// Bounds two things in the coefficient table: the channels read per level and the coefficients
// read per channel.
constexpr zorUInt32 kStoredChannels = ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT;

// Q15 gain of a 6-bit scale or coefficient code; false for 0, 62, 63 and
// anything wider.
bool gainOfCode(zorUInt32 code, zorUInt32 &gain) {
  // Code 1 is a valid code meaning silence, so it succeeds with gain 0. Callers have to look at
  // the result, not at the gain, to detect a bad code.
  if (code == 1) {
    gain = 0;
    return true;
  }
  if (code < 2 || code > 61) return false;
  // Codes are four table entries apart: code 2 reads entry 4 and code 61 reads entry 240. The
  // range test above keeps the index within these two.
  gain = static_cast<zorUInt32>(dmixCoeffTable[4 * (code - 1)]);
  return true;
}

// Null when the asset or its header is missing. Only keptConfigs checks for that; the other
// helpers dereference the result directly.
const zorSubstreamMixMetaData *mixOf(const zorAssetSegments *asset) {
  return asset && asset->pHeader ? &asset->pHeader->staticFields.mixMetaData : nullptr;
}

// The header's count is capped to the size of the configuration arrays, and is 0 without metadata.
// Loops bounded by it therefore neither run past the arrays nor reach configMask without a header.
zorUInt32 keptConfigs(const zorAssetSegments *asset) {
  const zorSubstreamMixMetaData *mix = mixOf(asset);
  return mix ? std::min<zorUInt32>(mix->nuNumMixOutConfigs, ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS) : 0;
}

// Needs k below keptConfigs(asset), which also guarantees that mixOf is not null. The same holds
// for configSpeakers.
zorUInt32 configMask(const zorAssetSegments *asset, zorUInt32 k) {
  return mixOf(asset)->nuMixOutChMask[k] & kActBits;
}

// Speakers of configuration k, bounded by the table.
zorUInt32 configSpeakers(const zorAssetSegments *asset, zorUInt32 k) {
  return std::min<zorUInt32>(mixOf(asset)->nuNumMixOutSpeakers[k], ZOR_MIX_TABLE_ROWS);
}

// True for a layout whose only Ls/Rs-like pair is Lss/Rss. The searches below let such a
// configuration stand in for one with Ls/Rs.
bool sideOnly(zorUInt32 mask) { return (mask & kActLssRss) && !(mask & kActLsRs); }

// The output's activity mask and its alternative with the side or rear
// surrounds read as Ls/Rs.
struct OutputMasks {
  // Both masks are equal unless the output has alternative surrounds.
  zorUInt32 act, alt;
  explicit OutputMasks(zorUInt32 speakerMask) {
    // With alternative surrounds, an activity mask of 0x0803 gives alt 0x0007: Ls/Rs is added and
    // Lss/Rss removed. A mask of 0x0043 gives 0x0007 too, by removing Lsr/Rsr instead.
    act = zorConvertSpkrMaskToSpkrActMask(speakerMask) & kActBits;
    alt = act;
    if (zorDecoderHasAltSrrd(speakerMask)) {
      alt |= kActLsRs;
      if (act & kActLssRss)
        alt &= ~kActLssRss;
      else
        alt &= ~kActLsrRsr;
    }
  }
};

// Channel counts of the asset's downmix levels: all its channels, then the
// embedded 6-channel and stereo downmixes it carries.
zorUInt32 levelsOf(const zorSubstreamAsset *d, zorUInt32 channels[kLevels]) {
  // No descriptor means no levels, which makes every level index out of range for the callers.
  if (!d) return 0;
  zorUInt32 n = 0;
  // A level's index is its position here, not a fixed meaning. An 8-channel asset with both
  // embedded downmixes gives 8, 6, 2, but with the stereo one alone it gives 8, 2, so stereo is
  // then level 1.
  channels[n++] = d->nuTotalNumChannels;
  if (d->one2OneMapChannels2Speakers.bEmbedded6Ch) channels[n++] = 6;
  if (d->one2OneMapChannels2Speakers.bEmbeddedStereo) channels[n++] = 2;
  return n;
}

zorUInt32 amodeOfSpeakerMask(zorUInt32 speakerMask) {
  // 9 is the answer unless the derivation writes another value.
  zorUInt32 amode = 9;
  zorDecoderDeriveAMODEFromSpeakerOut(speakerMask, &amode);
  return amode;
}

// Writes the speaker-mask bits of configuration k (ascending) into the
// first words of up to `rows` entries spaced `stride` words apart.
void writeSpeakerBits(const zorAssetSegments *asset, zorUInt32 k, zorUInt32 rows, zorUInt32 *first,
                      zorUInt32 stride) {
  // The stride lets one loop fill both table shapes: the speaker word of each scale entry (2 words
  // apart) and the first word of each coefficient row. Bits 0x13 with three rows and stride 2 put
  // 0x1, 0x2 and 0x10 into words 0, 2 and 4.
  const zorUInt32 bits = zorConvertSpkrActMaskToSpkrMask(configMask(asset, k));
  zorUInt32 row = 0;
  // Stops at whichever ends first, the bits or the rows. Rows without a bit are not written, so
  // callers clear the speaker words beforehand.
  for (zorUInt32 b = 0; b < 32 && row < rows; ++b)
    if (bits & (1u << b)) first[stride * row++] = 1u << b;
}

// Chooses the search used by both embedded-mix lookups. All three conditions must hold; otherwise
// the search that also picks a downmix level is used.
bool oneToOneChoice(const zorAssetSegments *asset, const zorSubstreamAsset *d) {
  return zorGetOne2OneMixingFlag(d) && zorGetOne2OneMapChannels2Speakers(d) &&
         zorGetMixMetadataEnabled(asset);
}

}  // namespace

extern "C" {

zorInt32 zorGetCustomDRCdB(const zorSubstreamAsset *d, float *dB) {
  ZOR_CHECK_PTR(dB, 0);
  *dB = 0.0f;
  ZOR_CHECK_PTR(d, 0);
  if (!zorGetMixMetadataPresent(d)) return 0;
  zorUInt8 control = 0, limit = 0, custom = 0;
  zorGetControlMixerDRCVars(d, &control, &limit, &custom);
  // The custom code counts only under control value 3. It runs in quarter-dB steps: 0 gives -31.75
  // dB, 127 gives 0 dB and 255 gives +32 dB.
  if (control != 3) return 0;
  *dB = static_cast<float>((custom + 1) * 0.25 - 32.0);
  return 1;
}

zorInt32 zorGetLimitEmbededDRCRatio(const zorSubstreamAsset *d, float *ratio) {
  ZOR_CHECK_PTR(ratio, 0);
  *ratio = 0.0f;
  ZOR_CHECK_PTR(d, 0);
  if (!zorGetMixMetadataPresent(d)) return 0;
  zorUInt8 control = 0, limit = 0, custom = 0;
  zorGetControlMixerDRCVars(d, &control, &limit, &custom);
  // Control 3 selects the custom curve and so has no ratio, and the limit must stay inside the
  // eight table entries used. The entries are hundredths, hence the factor 0.01.
  if (control > 2 || limit >= 8) return 0;
  *ratio = static_cast<float>(ZOR_nScaleDRCTbl[limit]) * 0.01f;
  return 1;
}

zorInt32 zorGetPostMixGainAdjustCoeff(const zorSubstreamAsset *d, zorUInt32 *coefficient) {
  ZOR_CHECK_PTR(coefficient, 0);
  *coefficient = 0;
  ZOR_CHECK_PTR(d, 0);
  if (!zorGetMixMetadataPresent(d)) return 0;
  const zorUInt32 code = zorGetPostMixGainAdjCode(d);
  if (code > kMaxPostMixCode) return 0;
  if (code == kUnityPostMixCode) {
    *coefficient = 0x100000;
  } else {
    // Here the code indexes the table directly, unlike the four-entry steps in gainOfCode. The
    // product needs 64 bits: a gain of 32768 times the raise, divided by 1024, gives 186466112,
    // about 177.83 in Q20. Adding 512 first rounds to nearest.
    const zorInt64 gain = dmixCoeffTable[code];
    *coefficient = static_cast<zorUInt32>((gain * kPostMixRaise + 512) / 1024);
  }
  return 1;
}

zorInt32 zorFindOneToOneMixConfigIndex(const zorAssetSegments *asset, zorUInt32 minSpeakers,
                                       zorUInt32 speakerMask, zorUInt32 *index) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(index, 0);
  // The search goes from best to worst fit: an exact match, the largest configuration inside the
  // output, the smallest one covering it, and last the smallest one inside it even if it has too
  // few speakers. With no configurations every loop is skipped and the result is 0.
  const zorUInt32 configs = keptConfigs(asset);
  const OutputMasks out(speakerMask);
  // Union of both readings of the output, so a speaker present in either one counts as available.
  const zorUInt32 either = out.act | out.alt;

  // The first exact match wins, and minSpeakers plays no part in it.
  for (zorUInt32 k = 0; k < configs; ++k) {
    const zorUInt32 m = configMask(asset, k);
    if (m == out.act || m == out.alt) {
      *index = k;
      return 1;
    }
  }

  // Inside the output: the largest with enough speakers, and the smallest of all.
  const bool lsWithoutLss = (out.act & kActLsRs) && !(out.act & kActLssRss);
  // -1 marks "none found", which is why the indices are signed here.
  zorInt32 largest = -1, smallest = -1;
  for (zorUInt32 k = 0; k < configs; ++k) {
    zorUInt32 m = configMask(asset, k);
    // Lets a side-surround configuration count as inside an output that has only Ls/Rs. For output
    // 0x0007, configuration 0x0803 is tested as 0x0003 and passes, while its speakers are still
    // counted from the unreduced mask.
    if (sideOnly(m) && lsWithoutLss) m &= ~kActLssRss;
    if (m & ~either) continue;
    const zorUInt32 n = zorGetNumSpeakersFromSpeakerActMask(configMask(asset, k));
    // The strict comparison keeps the earliest configuration among equals.
    if (n >= minSpeakers &&
        (largest < 0 || n > zorGetNumSpeakersFromSpeakerActMask(configMask(asset, largest))))
      largest = static_cast<zorInt32>(k);
    // Tracked without regard to minSpeakers, because it is only the last resort after the covering
    // search.
    if (smallest < 0 || n < zorGetNumSpeakersFromSpeakerActMask(configMask(asset, smallest)))
      smallest = static_cast<zorInt32>(k);
  }
  if (largest >= 0) {
    *index = static_cast<zorUInt32>(largest);
    return 1;
  }

  // Covering the output: the smallest with enough speakers.
  const bool mayLackLs = lsWithoutLss || ((out.act & kActLssRss) && !(out.act & kActLsRs)) ||
                         ((out.act & kActLsrRsr) && !(out.act & kActLsRs));
  zorInt32 covering = -1;
  for (zorUInt32 k = 0; k < configs; ++k) {
    const zorUInt32 m = configMask(asset, k);
    // A covering configuration must hold every speaker of the union, so an output with alternative
    // surrounds asks for both pairs unless the next line relaxes it.
    zorUInt32 needed = either;
    // A side-only configuration is excused from Ls/Rs when the output itself has just one kind of
    // surround. With act 0x0803 and alt 0x0007 the union is 0x0807, and configuration 0x080B
    // passes because only 0x0803 is still needed.
    if (sideOnly(m) && mayLackLs) needed &= ~kActLsRs;
    if ((m & needed) != needed) continue;
    const zorUInt32 n = zorGetNumSpeakersFromSpeakerActMask(m);
    if (n >= minSpeakers &&
        (covering < 0 || n < zorGetNumSpeakersFromSpeakerActMask(configMask(asset, covering))))
      covering = static_cast<zorInt32>(k);
  }
  // Falls back to a configuration inside the output that has fewer than minSpeakers speakers. If
  // there is none either, the call fails and *index keeps its old value.
  if (covering < 0) covering = smallest;
  if (covering < 0) return 0;
  *index = static_cast<zorUInt32>(covering);
  return 1;
}

zorInt32 zorFindNonOneToOneMixConfigIndex(const zorAssetSegments *asset, zorUInt32 decodedChannels,
                                          zorUInt32 speakerMask, zorUInt32 *level, zorUInt32 *index) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(level, 0);
  ZOR_CHECK_PTR(index, 0);
  const zorUInt32 configs = keptConfigs(asset);
  // At least one configuration is needed, since the fallback at the end relies on finding an
  // index.
  if (configs == 0) return 0;
  const OutputMasks out(speakerMask);
  zorUInt32 channels[kLevels];
  // A missing descriptor gives zero levels. No exact match is then possible and the choice falls
  // to the AMODE comparison.
  const zorUInt32 levels = levelsOf(asset->pAsset, channels);

  bool matched = false;
  for (zorUInt32 k = 0; k < configs; ++k) {
    const zorUInt32 m = configMask(asset, k);
    // A side-only configuration is also compared as if it had Ls/Rs: 0x0803 becomes 0x0007 and can
    // match an output whose alternative mask is 0x0007.
    const zorUInt32 adjusted = sideOnly(m) ? (m & ~kActLssRss) | kActLsRs : m;
    if (m != out.act && m != out.alt && adjusted != out.alt) continue;
    // The speaker layout alone is not enough; some level must also have the number of channels
    // that was decoded. The loops do not stop at a hit, so the last matching pair of configuration
    // and level is the one returned.
    for (zorUInt32 e = 0; e < levels; ++e) {
      if (channels[e] != decodedChannels) continue;
      *level = e;
      *index = k;
      matched = true;
    }
  }
  if (matched) return 1;

  *level = 0;
  // Without an exact match, layouts are ranked by AMODE number and level 0, all channels, is used.
  const zorUInt32 outAmode = amodeOfSpeakerMask(speakerMask);
  zorInt32 atLeast = -1, atMost = -1;
  for (zorUInt32 k = 0; k < configs; ++k) {
    const zorUInt32 amode = amodeOfSpeakerMask(zorConvertSpkrActMaskToSpkrMask(configMask(asset, k)));
    // The last configuration at or above the output's AMODE is preferred, else the last one below
    // it. Each configuration satisfies at least one of the two tests, so with one or more
    // configurations the chosen index cannot be -1.
    if (amode >= outAmode) atLeast = static_cast<zorInt32>(k);
    if (amode <= outAmode) atMost = static_cast<zorInt32>(k);
  }
  *index = static_cast<zorUInt32>(atLeast >= 0 ? atLeast : atMost);
  return 1;
}

zorInt32 zorGetMainAudioScaleTable(const zorAssetSegments *asset, zorUInt32 k,
                                   zorMainAudioScale table[ZOR_MIX_TABLE_ROWS]) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(table, 0);
  // Only the speaker words are cleared; a speaker of 0 marks an unused row. The scale words of
  // such rows keep whatever the caller had in them.
  for (zorUInt32 r = 0; r < ZOR_MIX_TABLE_ROWS; ++r) table[r].speaker = 0;
  const zorSubstreamAsset *d = asset->pAsset;
  if (!d || k >= keptConfigs(asset)) return 0;
  const zorUInt32 speakers = configSpeakers(asset, k);
  writeSpeakerBits(asset, k, speakers, &table[0].speaker, 2);

  zorUInt32 codes[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS][ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT];
  zorDecoderGetMainAudioScaleCodes(d, codes);
  // Either each speaker has its own code or the first code serves all of them. A bad code ends the
  // call after the speaker words, and perhaps some gains, were written, so the table counts only
  // when the result is 1.
  if (zorGetEnblPerChMainAudioScale(d)) {
    for (zorUInt32 i = 0; i < speakers; ++i) {
      zorUInt32 gain = 0;
      // A per-speaker code of 0 is read as 1 and gives silence. The shared code below gets no such
      // treatment, so 0 fails there.
      if (!gainOfCode(codes[k][i] == 0 ? 1 : codes[k][i], gain)) return 0;
      table[i].scale = gain;
    }
    return 1;
  }
  zorUInt32 gain = 0;
  if (!gainOfCode(codes[k][0], gain)) return 0;
  for (zorUInt32 i = 0; i < speakers; ++i) table[i].scale = gain;
  return 1;
}

zorInt32 zorGetEmbeddedMixMainAudioScale(const zorAssetSegments *asset, zorUInt32 channels,
                                         zorUInt32 speakerMask,
                                         zorMainAudioScale table[ZOR_MIX_TABLE_ROWS]) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(table, 0);
  const zorSubstreamAsset *d = asset->pAsset;
  if (!d) return 0;
  // The level is needed only to call the second search. Main audio scales depend on the
  // configuration alone.
  zorUInt32 k = 0, level = 0;
  const zorInt32 found = oneToOneChoice(asset, d)
                             ? zorFindOneToOneMixConfigIndex(asset, channels, speakerMask, &k)
                             : zorFindNonOneToOneMixConfigIndex(asset, channels, speakerMask, &level, &k);
  if (!found) return 0;
  return zorGetMainAudioScaleTable(asset, k, table);
}

zorInt32 zorGetMixCoeffTable(const zorAssetSegments *asset, zorUInt32 e, zorUInt32 k,
                             zorUInt32 *columns,
                             zorUInt32 table[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS]) {
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(columns, 0);
  ZOR_CHECK_PTR(table, 0);
  const zorSubstreamAsset *d = asset->pAsset;
  if (!d || !zorGetMixMetadataPresent(d)) return 0;
  zorUInt32 levelChannels[kLevels];
  // Both indices address the stored map and code arrays below, so they are checked before anything
  // is read.
  if (e >= levelsOf(d, levelChannels) || k >= keptConfigs(asset)) return 0;

  // Clears the speaker word of every row. The coefficient words are written only for the
  // configuration's rows, so the player queries clear the whole table first.
  for (zorUInt32 r = 0; r < ZOR_MIX_TABLE_ROWS; ++r) table[r][0] = 0;
  const zorUInt32 rows = configSpeakers(asset, k);
  writeSpeakerBits(asset, k, rows, &table[0][0], ZOR_MIX_COEFF_ROW_WORDS);
  // Only six channels of a level are stored, and a row has five coefficients.
  const zorUInt32 decoded = std::min(levelChannels[e], kStoredChannels);
  *columns = std::min<zorUInt32>(decoded, ZOR_MIX_COEFF_COLUMNS);
  // Runs over all stored channels, even those that do not fit into a row. Their codes are still
  // checked, so a bad code in a channel that is not output also fails the table.
  for (zorUInt32 c = 0; c < decoded; ++c) {
    const zorUInt32 map = d->nuMixMapMask[k][e][c];
    // Coefficients are stored packed, one per set map bit, so they have a counter of their own.
    // With map 0b101 and three rows, row 0 takes code 0, row 1 gets gain 0 and row 2 takes code 1.
    zorUInt32 i = 0;
    for (zorUInt32 r = 0; r < rows; ++r) {
      zorUInt32 gain = 0;
      if (map & (1u << r)) {
        if (i >= kStoredChannels || !gainOfCode(d->nuMixCoeffCodes[k][e][c][i++], gain)) return 0;
      }
      if (c + 1 < ZOR_MIX_COEFF_ROW_WORDS) table[r][c + 1] = gain;
    }
  }
  return 1;
}

zorInt32 zorGetEmbeddedMixCoeffTable(const zorAssetSegments *asset, zorUInt32 channels,
                                     zorUInt32 speakerMask, zorUInt32 *columns,
                                     zorUInt32 table[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS]) {
  ZOR_CHECK_PTR(asset, 0);
  const zorSubstreamAsset *d = asset->pAsset;
  if (!d) return 0;
  // The one-to-one search does not choose a level, so level 0, all channels, stands in that case.
  zorUInt32 k = 0, level = 0;
  const zorInt32 found = oneToOneChoice(asset, d)
                             ? zorFindOneToOneMixConfigIndex(asset, channels, speakerMask, &k)
                             : zorFindNonOneToOneMixConfigIndex(asset, channels, speakerMask, &level, &k);
  if (!found) return 0;
  return zorGetMixCoeffTable(asset, level, k, columns, table);
}

}  // extern "C"

// ---- Tokenizer ----

extern "C" {

void zorTokenizerInitialise(zorTokenizer *t) {
  ZOR_CHECK_PTR_VOID(t);
  // With a null position, a request to continue before any text was given returns null.
  t->position = nullptr;
  t->tokenStart = nullptr;
}

// Works like strtok: the first call passes the text and later calls pass null. Terminators are
// written into the text and tokens point into it, so the buffer must be writable and must outlive
// the tokens.
char *zorTokenizerGetToken(zorTokenizer *t, char *text) {
  ZOR_CHECK_PTR(t, nullptr);
  if (text) t->position = text;
  char *p = t->position;
  // A newline ends the tokens only when a call starts on it. Elsewhere it is white space like any
  // other.
  if (!p || *p == '\0' || *p == '\n') return nullptr;
  t->tokenStart = p;
  bool begun = false;
  char quote = '\0';
  for (; *p != '\0'; ++p) {
    const char c = *p;
    if (quote != '\0') {
      if (c == quote) {  // the closing quote ends the token
        *p = '\0';
        t->position = p + 1;
        return t->tokenStart;
      }
      continue;
    }
    // The cast is required because isspace is undefined for negative char values.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (begun) {
        *p = '\0';
        t->position = p + 1;
        return t->tokenStart;
      }
      // Moves the start past leading blanks, so the token begins at the first character that is
      // kept.
      t->tokenStart = p + 1;
      continue;
    }
    if (begun) continue;  // a quote inside a token is an ordinary character
    if (c == '\\') {      // cannot begin a token
      t->tokenStart = p + 1;
      continue;
    }
    begun = true;
    if (c == '"' || c == '\'') {
      quote = c;
      t->tokenStart = p + 1;
    }
  }
  // Reached when the text ends first, which also ends an unclosed quote. The position stays on the
  // terminator, so the next call returns null. If only blanks were left, the token is an empty
  // string rather than null.
  t->position = p;
  return t->tokenStart;
}

}  // extern "C"

// ---- Downmix configuration text ----

namespace {

constexpr zorUInt32 kDefaultAmode = 9;
constexpr zorUInt32 kLtRtAmode = 4;

// Anything but a digit counts as 0. A front value that is not a digit is therefore rejected later,
// while such a rear value means no rear channels.
zorUInt32 digitOf(char c) { return c >= '0' && c <= '9' ? static_cast<zorUInt32>(c - '0') : 0; }

void reportBadConfiguration() {
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid down-mix channel configuration !");
}

// "-d F[/R[/L]]" after the option letter; false on a bad value.
bool parseDownmixOption(const char *p, zorDmixConfigRequest &req) {
  // Every character read lies inside the token: its end stops the option.
  if (*p == '\0') {
    reportBadConfiguration();
    return false;
  }
  const zorUInt32 front = digitOf(*p++);
  zorUInt32 rear = 0;
  bool matrix = false;
  if (*p == '/') {
    ++p;
    if (*p == '\0') {
      reportBadConfiguration();
      return false;
    }
    const char r = *p++;
    // With two front channels the second field may be a letter: "2/o" keeps plain stereo and "2/t"
    // asks for the matrix form. Rear stays 0 in both cases.
    if (front == 2 && (r == 'o' || r == 't'))
      matrix = r == 't';
    else
      rear = digitOf(r);
    if (*p == '/') {
      ++p;
      if (*p == '\0') {
        reportBadConfiguration();
        return false;
      }
      // Any character other than '1' means no LFE. Without a third field the earlier value
      // remains. This is stored before the layout is checked, which does no harm because the
      // caller drops the whole request on failure.
      req.lfe = *p == '1' ? 1 : 0;
    }
  }
  if (front == 0 || (front == 1 && rear != 0) || rear > front) {
    reportBadConfiguration();
    return false;
  }
  // Examples: 1 gives 0, 2/0 gives 2, 2/1 gives 6, 2/2 gives 8, 3/0 gives 5, 3/1 gives 7 and 3/2
  // gives 9. A 3/3 layout would be 11 and is refused below.
  zorUInt32 amode;
  if (front == 1)
    amode = 2 * rear;
  else if (front == 3)
    amode = 5 + 2 * rear;
  else
    amode = rear != 0 ? (rear + 2) * 2 : 2;
  if (amode > 9) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid channel configuration (AMODE=%d).\n", static_cast<int>(amode));
    return false;
  }
  if (amode == 2 && matrix) amode = kLtRtAmode;
  req.amode = amode;
  return true;
}

}  // namespace

extern "C" {

zorInt32 zorDmixConfigParse(const char *text, zorDmixConfigRequest *request) {
  ZOR_CHECK_PTR(text, 0);
  ZOR_CHECK_PTR(request, 0);
  // The text is cut to the buffer size. The extra zeroed byte keeps it terminated, and the copy is
  // needed because the tokenizer writes into its input.
  char buffer[ZOR_DMIX_CONFIG_TEXT_BYTES + 1] = {};
  for (zorUInt32 i = 0; i < ZOR_DMIX_CONFIG_TEXT_BYTES && text[i] != '\0'; ++i) buffer[i] = text[i];

  // Options that do not appear keep these defaults, so an empty text is valid and yields AMODE 9
  // without LFE.
  zorDmixConfigRequest req = {kDefaultAmode, 0, 0};
  bool ok = true;
  zorTokenizer tokenizer;
  zorTokenizerInitialise(&tokenizer);
  for (char *token = zorTokenizerGetToken(&tokenizer, buffer); token;
       token = zorTokenizerGetToken(&tokenizer, nullptr)) {
    // Values must be joined to their option letter, as in "-d3/2/1 -l0". In "-d 3/2" the token
    // "-d" has no value and fails, while the loose "3/2" is skipped here, as are empty tokens.
    if (token[0] != '-') continue;
    switch (std::tolower(static_cast<unsigned char>(token[1]))) {
      case 'd':
        // The parse stands before "&& ok" so that it runs, and reports its error, even after an
        // earlier option failed. One failure still rejects the whole text.
        ok = parseDownmixOption(token + 2, req) && ok;
        break;
      case 'l':
        if (token[2] == '0' || token[2] == '1') {
          req.lfeIntoFront = token[2] == '1' ? 1 : 0;
        } else {
          ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid downmix configuration (-l%c).\n", token[2]);
          ok = false;
        }
        break;
      default:
        ok = false;
        break;
    }
  }
  // The caller's request is written only on full success, so a bad text leaves it unchanged.
  if (!ok) return 0;
  *request = req;
  return 1;
}

zorUInt32 zorDmixConfigToSpkrOutMask(zorUInt32 amode, zorUInt32 lfe) {
  zorUInt32 mask;
  // "-d3/2/1" parses to AMODE 9 with LFE, which takes the default 0x7 and becomes 0xF once the LFE
  // bit is added. AMODEs 1 to 3 share one mask, so they cannot be told apart afterwards.
  switch (amode) {
    case 0: mask = 0x1; break;
    case 1:
    case 2:
    case 3: mask = 0x2; break;
    case 4: mask = 0x40000; break;
    case 5: mask = 0x3; break;
    case 6: mask = 0x12; break;
    case 7: mask = 0x13; break;
    case 8: mask = 0x6; break;
    default: mask = 0x7; break;
  }
  return lfe == 1 ? mask | 0x8 : mask;
}

}  // extern "C"

// ---- Player queries ----

namespace {

constexpr zorUInt32 kStereoSpeakers = 0x3;

bool initialised(const zorPlayer *p) { return zorPlayerHasBeenInitialised(p) == 1; }

bool decoderKnown(const zorPlayerStreamState &s) {
  return s.decoderType == ZOR_PLAYER_DECODER_CA || s.decoderType == ZOR_PLAYER_DECODER_LBR;
}

// Initialised with a CA or LBR primary.
bool primaryReady(const zorPlayer *p) { return initialised(p) && decoderKnown(p->primary); }

// Says only that the secondary is enabled, not that it has an asset. The descriptor-based queries
// answer 0 when there is none.
bool secondaryReady(const zorPlayer *p) {
  return initialised(p) && p->config && p->config->secondaryAudioEnabled == 1;
}

bool isCA(const zorPlayerStreamState &s) { return s.decoderType == ZOR_PLAYER_DECODER_CA; }

const zorSubstreamAsset *descriptorOf(const zorAssetSegments *asset) {
  if (!asset) return nullptr;
  // Starts as null so that a lookup that sets nothing reads as "no descriptor".
  zorSubstreamAsset *d = nullptr;
  zorGetPrimAssetPtr(asset, &d);
  return d;
}

// A descriptor lookup on the asset record's descriptor; 0 without one.
template <typename T>
zorInt32 onDescriptor(const zorAssetSegments *asset, zorInt32 (*lookup)(const zorSubstreamAsset *, T *),
                      T *out) {
  const zorSubstreamAsset *d = descriptorOf(asset);
  return d ? lookup(d, out) : 0;
}

zorInt32 drcOf(const zorPlayerStreamState &s, const zorAssetSegments *asset, float *dB,
               zorUInt32 stereo, zorUInt32 subFrame, zorUInt32 subSubFrame) {
  // The level arrives in 1/256 dB, so -512 becomes -2.0 dB. The caller's dB is written only when a
  // level was found.
  zorCoreLevelInfo core;
  zorLevelSources sources;
  zorPlayerFillLevelSources(&s, asset, &core, &sources);
  zorInt32 value = 0;
  const zorInt32 found =
      zorGetDRCdb(&sources, stereo == 1 ? kStereoSpeakers : 0, &value, subFrame, subSubFrame);
  if (found) *dB = static_cast<float>(value) / 256.0f;
  return found;
}

zorUInt16 dialNormOf(const zorPlayerStreamState &s, const zorAssetSegments *asset) {
  zorCoreLevelInfo core;
  zorLevelSources sources;
  zorPlayerFillLevelSources(&s, asset, &core, &sources);
  // Rounds from 1/256 dB to whole dB: -6912 gives -27. The unsigned result then holds 65509, which
  // has to be read as a signed 16-bit value to get -27 back. If the lookup sets nothing, the
  // result is 0.
  zorInt32 value = 0;
  zorGetDialNorm(&sources, &value);
  return static_cast<zorUInt16>((value + 128) >> 8);
}

zorUInt32 outputChannels(const zorPlayerStreamState &s) {
  // Dereferences the output descriptor without a test; both table helpers below check it first.
  return zorDecoderGetNumSpkrOutFromSpkrOutMask(s.output->speakerMask, 0);
}

zorInt32 scaleTableOf(const zorPlayerStreamState &s, const zorAssetSegments *asset,
                      zorUInt32 speakerMask, zorMainAudioScale *table) {
  if (!s.output) return 0;
  return zorGetEmbeddedMixMainAudioScale(asset, outputChannels(s), speakerMask, table);
}

zorInt32 coeffTableOf(const zorPlayerStreamState &s, const zorAssetSegments *asset,
                      zorUInt32 speakerMask, zorUInt32 *columns,
                      zorUInt32 (*table)[ZOR_MIX_COEFF_ROW_WORDS]) {
  if (!s.output) return 0;
  return zorGetEmbeddedMixCoeffTable(asset, outputChannels(s), speakerMask, columns, table);
}

zorInt32 controlMixerDRCOf(const zorAssetSegments *asset, zorUInt32 *code) {
  const zorSubstreamAsset *d = descriptorOf(asset);
  if (!d || zorGetMixMetadataPresent(d) != 1) return 0;
  zorUInt8 control = 0, limit = 0, custom = 0;
  zorGetControlMixerDRCVars(d, &control, &limit, &custom);
  *code = control;
  return 1;
}

}  // namespace

// Returns 0 from the enclosing function, so it fits only functions where 0 means failure. The
// do/while form makes it a single statement, usable in an if without braces.
#define ZOR_REQUIRE(cond) \
  do {                    \
    if (!(cond)) return 0; \
  } while (0)

extern "C" {

zorInt32 ZORDecPlayer_GetCoreESFlag(zorPlayer *p, zorUInt32 *flag) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(flag, 0);
  // An LBR primary, or a CA one without a decoder, still succeeds and reports flag 0.
  ZOR_REQUIRE(primaryReady(p));
  *flag = isCA(p->primary) && p->primary.caDecoder ? p->primary.caDecoder->core.frameHeader.esFlag : 0;
  return 1;
}

zorInt32 ZORDecPlayer_GetDRCdB(zorPlayer *p, float *dB, zorUInt32 stereo, zorUInt32 subFrame,
                               zorUInt32 subSubFrame) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(dB, 0);
  ZOR_REQUIRE(primaryReady(p));
  return drcOf(p->primary, p->currentAsset, dB, stereo, subFrame, subSubFrame);
}

zorInt32 ZORDecPlayer_GetDialNormdB(zorPlayer *p, zorUInt16 *dB) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(dB, 0);
  ZOR_REQUIRE(primaryReady(p));
  *dB = dialNormOf(p->primary, p->currentAsset);
  return 1;
}

zorInt32 ZORDecPlayer_GetESDownMixMatrix(zorPlayer *p, zorInt32 *matrix) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(matrix, 0);
  ZOR_REQUIRE(primaryReady(p));
  if (isCA(p->primary))
    return zorDecoderGetEsDownMixMatrix(p->primary.caDecoder, p->currentAsset, matrix);
  return zorLBRDecoderGetESDownMixCoeffTable(p->primary.sharedArea, matrix);
}

zorInt32 ZORDecPlayer_GetEmbeddedPrmDownMixMatrix(zorPlayer *p, zorUInt32 *amode, zorUInt32 *type,
                                                  zorInt32 *coefficients) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(amode, 0);
  ZOR_CHECK_PTR(type, 0);
  ZOR_CHECK_PTR(coefficients, 0);
  ZOR_REQUIRE(primaryReady(p));
  // Each decoder keeps its downmix data elsewhere: LBR in its shared area, CA in the decoder
  // instance together with the current asset.
  if (!isCA(p->primary))
    return zorLBRDecoderGetPrmDownMixCoeffTable(p->primary.sharedArea, amode, type, coefficients);
  const zorCADecoderInstance *ca = p->primary.caDecoder;
  *amode = ca->coreAMODE;
  const zorInt32 result = zorDecoderGetEmbedPrmDownMixCoeffs(ca, p->currentAsset, coefficients);
  // The type is written only if coefficients were found, whereas on the CA path AMODE is already
  // set even when the call returns 0.
  if (result == 1) *type = zorGetEmbedPrmDownMixType(ca, p->currentAsset);
  return result;
}

zorInt32 ZORDecPlayer_GetESDownMixPrmScaleCoeff(zorPlayer *p, zorInt32 *coefficient) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(coefficient, 0);
  ZOR_REQUIRE(primaryReady(p));
  *coefficient = 0;
  // Only the CA decoder has this coefficient. An LBR primary gets 0 in the output and a failed
  // result.
  if (!isCA(p->primary)) return 0;
  zorDecoderGetESDownMixScaleCoeff(p->primary.caDecoder, p->currentAsset,
                                   p->config->mixOutDownmixActive, coefficient);
  return 1;
}

zorInt32 ZORDecPlayer_GetPrmNumberSubSubFrames(zorPlayer *p, zorUInt32 *count) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(count, 0);
  // The count is the player's own sub-frames, each holding samplesPerSubFrame samples. It differs
  // from the core's sub-frame count that the next query returns.
  ZOR_REQUIRE(primaryReady(p));
  *count = p->subFramesPerFrame;
  return 1;
}

zorInt32 ZORDecPlayer_GetPrmNumberSubFrames(zorPlayer *p, zorUInt32 *count) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(count, 0);
  // A known decoder is not demanded up front because the type is tested below; anything but LBR or
  // CA ends in 0.
  ZOR_REQUIRE(initialised(p));
  if (p->primary.decoderType == ZOR_PLAYER_DECODER_LBR) {
    *count = 1;
    return 1;
  }
  if (!isCA(p->primary) || !p->currentAsset) return 0;
  // The core is tested before XLL, so an asset with both reports the core's sub-frames. If it has
  // neither, the call fails and leaves the count alone.
  if (CorePresent(p->currentAsset)) {
    *count = p->primary.caDecoder->core.subFrameCount;
    return 1;
  }
  if (XLLPresent(p->currentAsset)) {
    *count = 1;
    return 1;
  }
  return 0;
}

zorInt32 ZORDecPlayer_GetNumberOfSamplesPerSubSubFrame(zorPlayer *p, zorUInt32 *count) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(count, 0);
  ZOR_REQUIRE(primaryReady(p));
  *count = p->samplesPerSubFrame;
  return 1;
}

zorInt32 ZORDecPlayer_GetPrmEmbeddedMixMainAudioScaleTable(zorPlayer *p, zorUInt32 speakerMask,
                                                           zorMainAudioScale *table) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(table, 0);
  ZOR_REQUIRE(initialised(p));
  // The caller must provide all ZOR_MIX_TABLE_ROWS entries. They are cleared only after the check
  // above, so a player that is not initialised leaves the table untouched.
  std::memset(table, 0, sizeof(zorMainAudioScale) * ZOR_MIX_TABLE_ROWS);
  return scaleTableOf(p->primary, p->currentAsset, speakerMask, table);
}

zorInt32 ZORDecPlayer_GetPrmEmbeddedMixCoeffTable(zorPlayer *p, zorUInt32 speakerMask,
                                                  zorUInt32 *columns,
                                                  zorUInt32 (*table)[ZOR_MIX_COEFF_ROW_WORDS]) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(columns, 0);
  ZOR_CHECK_PTR(table, 0);
  ZOR_REQUIRE(initialised(p));
  // The column count is not cleared here, so it means something only when the result is 1.
  std::memset(table, 0, sizeof(zorUInt32) * ZOR_MIX_TABLE_ROWS * ZOR_MIX_COEFF_ROW_WORDS);
  return coeffTableOf(p->primary, p->currentAsset, speakerMask, columns, table);
}

zorInt32 ZORDecPlayer_GetPrmControlMixerDRC(zorPlayer *p, zorUInt32 *code) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(code, 0);
  ZOR_REQUIRE(initialised(p));
  *code = 0;
  // A code of 0 is also a possible stored value, so only the result tells it from missing
  // metadata.
  return controlMixerDRCOf(p->currentAsset, code);
}

zorInt32 ZORDecPlayer_GetPrmLimitEmbededDRCRatio(zorPlayer *p, float *ratio) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(ratio, 0);
  ZOR_REQUIRE(initialised(p));
  *ratio = 0.0f;
  return onDescriptor(p->currentAsset, zorGetLimitEmbededDRCRatio, ratio);
}

zorInt32 ZORDecPlayer_GetPrmCustomDRCdB(zorPlayer *p, float *dB) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(dB, 0);
  ZOR_REQUIRE(initialised(p));
  *dB = 0.0f;
  return onDescriptor(p->currentAsset, zorGetCustomDRCdB, dB);
}

zorInt32 ZORDecPlayer_GetPrmPostMixGainAdjustCoeff(zorPlayer *p, zorUInt32 *coefficient) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(coefficient, 0);
  ZOR_REQUIRE(initialised(p));
  *coefficient = 0;
  return onDescriptor(p->currentAsset, zorGetPostMixGainAdjustCoeff, coefficient);
}

zorInt32 ZORDecPlayer_GetVerifyData(zorPlayer *p, zorUInt32 *channels, zorUInt32 *sampleRate,
                                    zorUInt32 *frameCount, zorUInt32 *samplesPerFrame,
                                    zorUInt32 *coreFrameBytes, zorUInt32 *substreamBytes,
                                    double *duration, zorUInt32 *lossless) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(channels, 0);
  ZOR_CHECK_PTR(sampleRate, 0);
  ZOR_CHECK_PTR(frameCount, 0);
  ZOR_CHECK_PTR(samplesPerFrame, 0);
  ZOR_CHECK_PTR(coreFrameBytes, 0);
  ZOR_CHECK_PTR(substreamBytes, 0);
  ZOR_CHECK_PTR(duration, 0);
  ZOR_CHECK_PTR(lossless, 0);
  ZOR_REQUIRE(primaryReady(p));
  *channels = *sampleRate = *frameCount = *samplesPerFrame = 0;
  *coreFrameBytes = *substreamBytes = *lossless = 0;
  *duration = 0.0;
  // Without an output descriptor, channels, rate and duration stay 0. With one, a frame of 2
  // sub-frames of 256 samples at 48000 Hz has 512 samples and lasts about 0.0107 s.
  const zorPCMDescriptor *out = p->primary.output;
  if (out) {
    *channels = zorDecoderGetNumSpkrOutFromSpkrOutMask(out->speakerMask, 0);
    *sampleRate = out->sampleRate[0];
  }
  *samplesPerFrame = p->subFramesPerFrame * p->samplesPerSubFrame;
  // No rate yet (nothing decoded) gives no duration rather than a division by zero.
  if (*sampleRate != 0) *duration = static_cast<double>(*samplesPerFrame) / *sampleRate;
  if (isCA(p->primary)) {
    const zorCADecoderInstance *ca = p->primary.caDecoder;
    *frameCount = ca->frameNumber;
    // With XLL present the core size comes from the segmenter. Otherwise it comes from the core
    // header, whose FSIZE holds the size minus one: 1005 means 1006 bytes.
    if (p->currentAsset && XLLPresent(p->currentAsset)) {
      *lossless = 1;
      *coreFrameBytes = p->primarySegmenter.nuCoreSize;
    } else {
      *coreFrameBytes = static_cast<zorUInt32>(ca->core.frameHeader.FSIZE + 1);
    }
  } else if (p->primary.sharedArea) {
    *frameCount = p->primary.sharedArea->frameCount;
  }
  // The substream size is taken only from a header marked valid; otherwise it stays 0.
  const zorSubstreamHeader *h = p->currentAsset ? p->currentAsset->pHeader : nullptr;
  if (h && h->bValid == 1) *substreamBytes = h->nuFrameSize;
  return 1;
}

// ---- Secondary twins ----

zorInt32 ZORDecPlayer_GetSecDRCdB(zorPlayer *p, float *dB, zorUInt32 stereo, zorUInt32 subFrame,
                                  zorUInt32 subSubFrame) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(dB, 0);
  ZOR_REQUIRE(secondaryReady(p));
  return drcOf(p->secondary, p->secondaryControl.currentAsset, dB, stereo, subFrame, subSubFrame);
}

zorInt32 ZORDecPlayer_GetSecDialNormdB(zorPlayer *p, zorUInt16 *dB) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(dB, 0);
  *dB = 0;
  ZOR_REQUIRE(secondaryReady(p));
  *dB = dialNormOf(p->secondary, p->secondaryControl.currentAsset);
  return 1;
}

zorInt32 ZORDecPlayer_GetSecControlMixerDRC(zorPlayer *p, zorUInt32 *code) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(code, 0);
  ZOR_REQUIRE(secondaryReady(p));
  *code = 0;
  return controlMixerDRCOf(p->secondaryControl.currentAsset, code);
}

zorInt32 ZORDecPlayer_GetSecLimitEmbededDRCRatio(zorPlayer *p, float *ratio) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(ratio, 0);
  // The ratio is not cleared beforehand, unlike in the primary query. If the player is not ready
  // or the asset has no descriptor, the caller's old value remains.
  ZOR_REQUIRE(secondaryReady(p));
  return onDescriptor(p->secondaryControl.currentAsset, zorGetLimitEmbededDRCRatio, ratio);
}

zorInt32 ZORDecPlayer_GetSecCustomDRCdB(zorPlayer *p, float *dB) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(dB, 0);
  ZOR_REQUIRE(secondaryReady(p));
  return onDescriptor(p->secondaryControl.currentAsset, zorGetCustomDRCdB, dB);
}

zorInt32 ZORDecPlayer_GetSecPostMixGainAdjustCoeff(zorPlayer *p, zorUInt32 *coefficient) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(coefficient, 0);
  *coefficient = 0;
  ZOR_REQUIRE(secondaryReady(p));
  return onDescriptor(p->secondaryControl.currentAsset, zorGetPostMixGainAdjustCoeff, coefficient);
}

zorInt32 ZORDecPlayer_GetSecEmbeddedMixMainAudioScaleTable(zorPlayer *p, zorUInt32 speakerMask,
                                                           zorMainAudioScale *table) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(table, 0);
  ZOR_REQUIRE(secondaryReady(p));
  std::memset(table, 0, sizeof(zorMainAudioScale) * ZOR_MIX_TABLE_ROWS);
  return scaleTableOf(p->secondary, p->secondaryControl.currentAsset, speakerMask, table);
}

zorInt32 ZORDecPlayer_GetSecEmbeddedMixCoeffTable(zorPlayer *p, zorUInt32 speakerMask,
                                                  zorUInt32 *columns,
                                                  zorUInt32 (*table)[ZOR_MIX_COEFF_ROW_WORDS]) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(columns, 0);
  ZOR_CHECK_PTR(table, 0);
  ZOR_REQUIRE(secondaryReady(p));
  std::memset(table, 0, sizeof(zorUInt32) * ZOR_MIX_TABLE_ROWS * ZOR_MIX_COEFF_ROW_WORDS);
  *columns = 0;
  return coeffTableOf(p->secondary, p->secondaryControl.currentAsset, speakerMask, columns, table);
}

zorInt32 ZORDecPlayer_GetSecGainControl(zorPlayer *p, zorUInt32 oneToOneMode, float *dB,
                                        zorInt32 *gain) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(dB, 0);
  ZOR_CHECK_PTR(gain, 0);
  // Requires a CA primary with a current asset, because the downmix scales below are read from
  // that decoder. The secondary itself may be of either type.
  ZOR_REQUIRE(secondaryReady(p) && isCA(p->primary) && p->currentAsset);
  ZORDecFramePlayerConfig &c = *p->config;
  zorMixingConfig &m = c.mixingConfig;
  const zorCADecoderInstance *ca = p->primary.caDecoder;
  // This call is more than a query: the mode, both downmix scales and the results are kept in the
  // player's mixing configuration.
  m.oneToOneMode = oneToOneMode;
  zorDecoderGetESDownMixScaleCoeff(ca, p->currentAsset, c.mixOutDownmixActive, &m.esDownmixScale);
  zorDecoderGetStereoPrmDownMixScaleCoeff(ca, p->currentAsset, c.mixOutDownmixActive,
                                          &m.primaryEmbeddedDownmixCoeffs[0][0],
                                          &m.primaryStereoDownmixScale,
                                          m.numPrimaryEmbeddedDownmixCoeffs);
  // The gain step receives the same mixing configuration, so the mode and scales have to be stored
  // before it. The dial norm adjustment is in 1/256 dB, so 384 is returned as 1.5 dB.
  zorCoreLevelInfo core;
  zorLevelSources sources;
  zorMixingGetSecondaryGainControl(zorPlayerFillLevelSources(&p->primary, p->currentAsset, &core, &sources), &m);
  *dB = static_cast<float>(m.primaryDialNormAdjust) / 256.0f;
  *gain = m.secondaryGain;
  return 1;
}

// ---- Run-time controls ----

zorInt32 ZORDecPlayer_Reset_SpkrOut_Config(zorPlayer *p, zorUInt32 speakerOutMask) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_REQUIRE(primaryReady(p));
  ZORDecFramePlayerConfig &c = *p->config;
  // A refused mask passes its own result code on and stops before any downmixer is touched.
  const zorInt32 stored = zorPlayerConfigSetSpeakerOutMask(&c, speakerOutMask);
  if (stored != 1) return stored;
  // The mix settings are refreshed from the new mask before the downmixers are set up again.
  zorPlayerUpdateMixSettings(&c);
  if (isCA(p->primary)) {
    zorDecoderInitCoreDownmixer(p->primary.caDecoder);
    zorDecoderInitXLLDownmixer(p->primary.caDecoder);
  } else {
    zorLBRDecoderInitDownmixer(p->primary.sharedArea, &c.primaryDecoderConfig);
  }
  // The secondary may have no decoder, so its pointers are tested first. With neither a CA decoder
  // nor a shared area it is skipped and the call still succeeds.
  if (isCA(p->secondary) && p->secondary.caDecoder) {
    zorDecoderInitCoreDownmixer(p->secondary.caDecoder);
    zorDecoderInitXLLDownmixer(p->secondary.caDecoder);
  } else if (p->secondary.sharedArea) {
    zorLBRDecoderInitDownmixer(p->secondary.sharedArea, &c.secondaryDecoderConfig);
  }
  return 1;
}

zorInt32 ZORDecPlayer_Reset_DMix_Config(zorPlayer *p, const char *text) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(text, 0);
  ZOR_REQUIRE(initialised(p));
  zorDmixConfigRequest request;
  // Parsing comes first, so a bad text changes nothing in the player.
  if (zorDmixConfigParse(text, &request) != 1) return 0;
  // Stored before the speaker reset because that call sets up the downmixers again, and the LBR
  // ones receive these configurations. The two flags stay changed even if the reset then fails.
  p->config->primaryDecoderConfig.lfeDownmixedIntoFront = request.lfeIntoFront;
  p->config->secondaryDecoderConfig.lfeDownmixedIntoFront = request.lfeIntoFront;
  return ZORDecPlayer_Reset_SpkrOut_Config(p, zorDmixConfigToSpkrOutMask(request.amode, request.lfe));
}

}  // extern "C"

namespace {

zorInt32 decodeOnly(zorPlayer *p, zorUInt32 core, zorUInt32 coreSubstream) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_REQUIRE(initialised(p));
  ZORDecFramePlayerConfig &c = *p->config;
  zorDecoderConfig &d = c.primaryDecoderConfig;
  // Both restrictions are written on every call, so choosing one mode cancels the other and 0, 0
  // restores full decoding. Only the primary is affected.
  d.decodeOnlyCore = core;
  d.decodeOnlyCoreSubstream = coreSubstream;
  // The segmenter gets the restrictions as arguments, so it is initialised again here to keep it
  // in step with the configuration.
  zorSegmentFrameInit(&p->primarySegmenter, d.substreamId, d.audioPresentation, core,
                      coreSubstream, c.multiAssetDecode, c.max6ChannelMode);
  return 1;
}

}  // namespace

extern "C" {

zorInt32 ZORDecPlayer_DecStream_Native(zorPlayer *p) { return decodeOnly(p, 0, 0); }
zorInt32 ZORDecPlayer_DecStream_Core(zorPlayer *p) { return decodeOnly(p, 1, 0); }
zorInt32 ZORDecPlayer_DecStream_CoreSubStream(zorPlayer *p) { return decodeOnly(p, 0, 1); }

zorInt32 ZORDecPlayer_SetUserMixRatio(zorPlayer *p, double ratio) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_REQUIRE(initialised(p));
  // Written so that NaN fails as well.
  if (!(ratio >= 0.0 && ratio <= 1.0)) return 0;
  // Stored in Q30: 0.5 becomes 536870912 and 1.0 becomes 1073741824. The range check above keeps
  // the result within a signed 32-bit value.
  p->config->mixingConfig.userMixRatio = static_cast<zorInt32>(ratio * 1073741824.0);
  return 1;
}

zorInt32 ZORDecPlayer_DisableSecAudioMixing(zorPlayer *p, zorUInt32 disable) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_REQUIRE(initialised(p));
  // The argument is inverted: 0 turns mixing on and any other value turns it off. Decoding of the
  // secondary has its own setting, secondaryAudioEnabled, which is not changed.
  p->config->secondaryMixingEnabled = disable == 0 ? 1 : 0;
  return 1;
}

zorInt32 ZORDecPlayer_Reset_Solo_Setting(zorPlayer *p) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_REQUIRE(initialised(p));
  p->config->mixingConfig.solo = 0;
  return 1;
}

}  // extern "C"
