// LBR ancillary metadata (embedded primary downmix, extra speaker activity),
// the adapter's downmix set-up and control, and the coefficient queries the
// player builds its own downmix matrices from.
#include <cmath>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "common/zor_speaker_masks.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"
#include "lbr_decoder_api/zor_lbr_decoder_api.h"

// Indexed by the 3-bit downmix type read from the ancillary data. Type 7 has no entry here, so
// both users reject types above 6 before indexing.
extern "C" const zorUInt32 AMODE_FROM_DOWNMIX_TYPE[7] = {0, 2, 4, 5, 6, 8, 7};

namespace {

constexpr zorUInt32 kFrontBits = 0x1u | 0x2u | 0x4u;
constexpr zorUInt32 kSurroundBits = 0x8u | 0x10u | 0x40u;
constexpr zorUInt32 kPrimarySurroundBits = 0x8u | 0x10u;
constexpr zorUInt32 kAltSurroundBits = 0x200u | 0x400u;
constexpr zorUInt32 kLfeBit = 0x20u;
// Eight entries, one for each value a 3-bit type can take. Type 7 maps to zero rows, which makes
// its coefficient count zero.
constexpr zorUInt32 kRowsByType[8] = {1, 2, 2, 3, 3, 4, 4, 0};
constexpr int kEsRows = 9, kEsWords = 10, kEsColumns = 8;
constexpr zorUInt32 kFirstCoefficientEntry = 120;
constexpr zorUInt32 kLastCoefficientEntry = 240;

// A 5-bit code selects entry 120 + 4 x code; 31 would pass the table's end
// (+0.5 dB) and is taken as the last entry, 0 dB.
zorInt32 coefficientOfCode(zorUInt32 code) {
  zorUInt32 entry = kFirstCoefficientEntry + 4u * code;
  if (entry > kLastCoefficientEntry) entry = kLastCoefficientEntry;
  return dmixCoeffTable[entry];
}

zorUInt32 popcount(zorUInt32 v) { return static_cast<zorUInt32>(__builtin_popcount(v)); }

zorUInt32 numChannelsOfAmode(zorUInt32 amode) {
  return static_cast<zorUInt32>(zorDownmixerNumChannels(static_cast<zorInt32>(amode)));
}

// 10^(dB / 20), 0 at -200 dB or below.
double gainOfDb(float db) { return db <= -200.0f ? 0.0 : std::pow(10.0, static_cast<double>(db) / 20.0); }

// Truncates toward zero, so 1.0 gives 32768 and a gain of -6 dB (0.50119) gives 16422. The upper
// clamp is needed because converting an out-of-range double to an integer is undefined.
zorInt32 q15(double g) {
  const double v = g * 32768.0;
  if (v >= 2147483647.0) return 2147483647;
  return static_cast<zorInt32>(v);
}

}  // namespace

extern "C" {

// Fills the configuration with defaults first, so null settings still give a defined downmixer.
// The state keeps the settings pointer, not a copy.
void zorLBRDecoderSetUpDownmixer(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings) {
  ZOR_CHECK_PTR_VOID(state);
  state->downmixSettings = downmixSettings;
  zorDownmixerConfig &dc = state->downmixerSettings;
  zorDownmixerInitConfig(&dc);
  if (downmixSettings != nullptr) {
    dc.enable = downmixSettings->downmixEnabled;
    dc.lfeIntoFront = downmixSettings->lfeDownmixedIntoFront;
    dc.speakerOutMask = downmixSettings->speakerOutMask;
    dc.analogCompensation = downmixSettings->analogCompensation;
  }
  zorDownmixerInitialise(&state->downmixer, &dc);
}

void zorLBRDecoderInitDownmixer(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings) {
  ZOR_CHECK_PTR_VOID(state);
  // An area not initialised as LBR state may be the CA decoder's scratch in
  // use: leave it; the first frame parse sets the downmixer up.
  if (!zorLBRDecoderIsPlaced(state)) return;
  zorLBRDecoderSetUpDownmixer(state, downmixSettings);
}

// The stream codes one coefficient for each row and decoded channel, the LFE included: type 5 with
// six channels gives 4 x 6 = 24. Needs downmixType and channelCount set beforehand; the cap keeps
// the parse loops inside the coefficient arrays.
void zorLBRDecoderSetDownmixCoeffCount(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR_VOID(state);
  state->downmixRows = kRowsByType[state->downmixType & 7u];
  state->coefficientCount = state->downmixRows * state->channelCount;
  if (state->coefficientCount > ZOR_LBR_MAX_COEFFICIENTS) state->coefficientCount = ZOR_LBR_MAX_COEFFICIENTS;
}

// An index past the coded count reads as 0. Negative coefficients, possible with type 2, come back
// as their two's complement bit pattern, so the caller has to cast back to signed.
zorUInt32 zorLBRDecoderGetDynamicDownmixCoeffByIndex(const zorLBRDecoderState *state, zorUInt32 index) {
  ZOR_CHECK_PTR(state, 0u);
  if (index >= state->coefficientCount || index >= ZOR_LBR_MAX_COEFFICIENTS) return 0;
  return static_cast<zorUInt32>(state->coefficients[index]);
}

// Clears the previous frame's results before looking for data, so a frame without ancillary bytes
// leaves no downmix and no activity byte behind. accumulatedActivityMask is deliberately left out
// of that reset: it gathers speakers across frames.
void zorLBRDecoderParseAncillaryMetadata(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR_VOID(state);
  zorLBRDecoderState &s = *state;
  s.primaryDownmixPresent = 0;
  s.coefficientCount = 0;
  s.activityByte = 0;
  s.ancillaryActivityMask = 0;
  s.ancillaryParsed = 1;
  // Only data sitting in the state's own ancillary buffer is parsed; a descriptor pointing
  // elsewhere counts as empty.
  zorUInt32 bytes = s.ancillary.data == s.ancillaryBuffer ? s.ancillary.size : 0;
  if (bytes == 0) return;
  // With the clamp, 8917 bytes round up to 2230 words, which leaves two zero words at the end of
  // ancillaryWords.
  if (bytes > ZOR_LBR_FRAME_BUFFER_BYTES) bytes = ZOR_LBR_FRAME_BUFFER_BYTES;

  // Regroup the bytes into big-endian words in a copy of their own, whole
  // words with zeroed padding after them.
  const zorUInt32 words = (bytes + 3) / 4;
  std::memset(s.ancillaryWords, 0, sizeof(s.ancillaryWords));
  // The first byte of each group of four lands in the top bits: byte 5 goes to word 1, shifted
  // left by 16.
  for (zorUInt32 i = 0; i < bytes; ++i)
    s.ancillaryWords[i >> 2] |= zorUInt32{s.ancillaryBuffer[i]} << (8u * (3u - (i & 3u)));
  zorBitstreamSegment &r = s.ancillaryReader;
  zorBitstreamInitSegment(s.ancillaryWords, words, &r);
  r.end.dword = words;
  r.end.bit = 0;
  r.bitsLeft = static_cast<zorInt32>(words * 32);

  zorUInt32 flags = zorBitstreamExtractBitsUnsigned(&r, 8);
  // Bit 7 announces a second flag byte, whose bits go above the first seven: 0x81 followed by 0x01
  // gives 129. Only bits 0 and 1 are tested below, but the extra byte must still be consumed or
  // the following fields would be read out of position.
  if (flags & 0x80u) flags = zorBitstreamExtractBitsUnsigned(&r, 8) * 128u + (flags & 0x7Fu);
  if (flags & 0x1u) {
    s.downmixType = static_cast<zorUInt8>(zorBitstreamExtractBitsUnsigned(&r, 3));
    zorLBRDecoderSetDownmixCoeffCount(state);
    std::memset(s.coefficients, 0, sizeof(s.coefficients));
    std::memset(s.coefficientPresent, 0, sizeof(s.coefficientPresent));
    // All the presence bits come before the first code, so they need a loop of their own.
    // Coefficients without a code stay 0 from the clearing above.
    for (zorUInt32 i = 0; i < s.coefficientCount; ++i) s.coefficientPresent[i] = zorBitstreamExtractBitsUnsigned(&r, 1);
    for (zorUInt32 i = 0; i < s.coefficientCount; ++i) {
      if (!s.coefficientPresent[i]) continue;
      zorInt32 value = coefficientOfCode(zorBitstreamExtractBitsUnsigned(&r, 5));
      // Only type 2 carries a sign bit after each code, 0 meaning negative. The type test must
      // come first, since evaluating the right-hand side consumes a bit.
      if (s.downmixType == 2 && zorBitstreamExtractBitsUnsigned(&r, 1) == 0) value = -value;
      s.coefficients[i] = value;
    }
    // A type without rows (7) carries no downmix.
    if (!s.useEmbeddedStereoDownmix && s.coefficientCount > 0) s.primaryDownmixPresent = 1;
  }
  if (flags & 0x2u) {
    s.activityByte = static_cast<zorUInt8>(zorBitstreamExtractBitsUnsigned(&r, 8));
    s.ancillaryActivityMask = s.speakerActivityMask;
    // Activity bit k stands for mask bit 0x10 << k, so bits 0 to 6 cover 0x10 to 0x400.
    for (zorUInt32 k = 0; k < 7; ++k) {
      if (!(s.activityByte & (1u << k))) continue;
      s.ancillaryActivityMask |= 0x10u << k;
      s.accumulatedActivityMask |= 0x10u << k;
    }
    // With bits 2 and 7 both set, 0x4 gives way to 0x800. A header mask of 0x7 with activity byte
    // 0x84 first becomes 0x47, then 0x843, one of the layouts the ES query accepts.
    if ((s.activityByte & 0x84u) == 0x84u) s.ancillaryActivityMask = (s.ancillaryActivityMask & ~0x4u) | 0x800u;
    s.activityChannelCount = zorGetNumSpeakersFromSpeakerActMask(s.ancillaryActivityMask & 0xFFFFu);
  }
}

zorUInt32 zorLBRDecoderNeedToUseEmbededdedStereoDownmix(const zorLBRDecoderState *state,
                                                        zorUInt32 speakerOutMask, zorUInt32 configuredMask) {
  ZOR_CHECK_PTR(state, 0u);
  // The output must be exactly 0x6; the same pair plus another speaker does not qualify.
  return speakerOutMask == 0x6u && (configuredMask == 0 || configuredMask == 0x6u) &&
                 (state->streamFlags & 0x2000u) && state->channelCount >= 3
             ? 1u
             : 0u;
}

zorUInt32 zorLBRDecoderHasOnlyAltSurrounds(zorUInt32 mask) {
  return !(mask & kPrimarySurroundBits) && (mask & kAltSurroundBits) ? 1u : 0u;
}

// Examples: 0x7 gives 5, 0x1E gives 8 and 0x1F gives 9. The LFE bit is not counted, and three
// fronts with three surrounds would give 11, which is capped to 9.
void zorLBRDecoderDeriveAMODEFromChMask(zorUInt32 mask, zorUInt32 *amode) {
  ZOR_CHECK_PTR_VOID(amode);
  const zorUInt32 f = popcount(mask & kFrontBits);
  zorUInt32 s = popcount(mask & kSurroundBits);
  // The alternate pair counts only when no other surround bit is set, so it is never added to the
  // regular surrounds.
  if (s == 0 && zorLBRDecoderHasOnlyAltSurrounds(mask)) s = popcount(mask & kAltSurroundBits);
  zorUInt32 a;
  if (f == 1)
    a = 2 * s;
  else if (f == 3)
    a = 5 + 2 * s;
  else if (s == 0)
    a = 2;
  else
    a = 2 * (s + 2);
  *amode = a > 9 ? 9 : a;
}

zorUInt32 zorLBRDecoderGetPrmDownMixCoeffTable(zorLBRDecoderState *state, zorUInt32 *amode, zorUInt32 *type,
                                               zorInt32 *matrix) {
  ZOR_CHECK_PTR(state, 0u);
  ZOR_CHECK_PTR(type, 0u);
  // type is written even on failure, so it must be valid; amode and matrix are checked only once a
  // downmix is known to exist.
  if (!zorLBRDecoderIsPlaced(state) || !state->primaryDownmixPresent || state->downmixType > 6) {
    *type = 0;
    return 0;
  }
  ZOR_CHECK_PTR(amode, 0u);
  ZOR_CHECK_PTR(matrix, 0u);
  *type = state->downmixType;
  *amode = AMODE_FROM_DOWNMIX_TYPE[state->downmixType];
  const zorUInt32 rows = numChannelsOfAmode(*amode);
  const zorUInt32 channels = state->channelCount < 6 ? state->channelCount : 6;
  for (zorUInt32 r = 0; r < rows; ++r)
    for (zorUInt32 c = 0; c < channels; ++c) {
      // The stored coefficients are packed by channelCount while the output has six words per row:
      // with five channels, row 1 column 2 moves from index 7 to index 8. Columns beyond the
      // channel count are not written, so the caller must clear them.
      const zorUInt32 i = r * state->channelCount + c;
      matrix[r * 6 + c] = i < state->coefficientCount ? state->coefficients[i] : 0;
    }
  return 1;
}

void zorLBRDecoderApplyEmbeddedDownmixCoeffs(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR_VOID(state);
  zorLBRDecoderState &s = *state;
  if (!s.primaryDownmixPresent || s.downmixType > 6) return;
  const zorUInt32 amode = AMODE_FROM_DOWNMIX_TYPE[s.downmixType];
  // The embedded coefficients describe one target layout. If the downmixer is heading for another,
  // its present coefficients are kept.
  if (s.downmixer.destinationAmode != static_cast<zorInt32>(amode)) return;
  zorInt32 matrix[ZOR_DOWNMIXER_MATRIX_SIZE * 6] = {};
  zorUInt32 a = 0, type = 0;
  if (!zorLBRDecoderGetPrmDownMixCoeffTable(state, &a, &type, matrix)) return;
  // The stream codes one column per decoded channel, the LFE (its last
  // channel) included: the LFE is the downmixer's LFE column, not one more.
  const zorUInt32 mainChannels = s.channelCount > s.lfePresent ? s.channelCount - s.lfePresent : 0u;
  if (zorDownmixerInitialiseCoefficients(&s.downmixer, type, matrix, nullptr, mainChannels, s.lfePresent,
                                         numChannelsOfAmode(amode)))
    zorDownmixerScaleCoefficients(&s.downmixer);
}

// Gathers the decoded channels from the PCM descriptor, runs the downmixer in place on that
// pointer list and then points the descriptor at the result. On an early return the descriptor
// keeps the undownmixed channels.
void zorLBRDecoderControlDownmixing(zorLBRDecoderState *state, zorUInt32 sampleCount, zorUInt32 frameLength) {
  ZOR_CHECK_PTR_VOID(state);
  zorLBRDecoderState &s = *state;
  zorDownmixer &dm = s.downmixer;
  zorPCMDescriptor &d = s.pcmDescriptor;
  const bool asked = s.speakerOutMask != 0;
  bool cancelled = false;
  zorUInt32 gathered = 0;
  if (asked) {
    std::memset(s.downmixChannels, 0, sizeof(s.downmixChannels));
    for (zorUInt32 b = 0; b < ZOR_PCM_NUM_SLOTS; ++b) {
      const zorUInt32 bit = 1u << b;
      // Ascending slot order fixes the source order the matrix sees. The LFE is skipped because it
      // has its own fixed entry, and counting it would spoil the comparison with the source
      // channel count.
      if (bit == kLfeBit || !(s.outputSpeakerMask & bit) || d.sampleBuffer[b] == nullptr) continue;
      if (gathered >= ZOR_LBR_MAX_CHANNELS_RUNTIME) {
        // A seventh main channel has no entry in downmixChannels, so the whole downmix is dropped
        // instead of running on a partial set.
        cancelled = true;
        break;
      }
      s.downmixChannels[gathered++] = d.sampleBuffer[b];
    }
  }
  // A secondary stream is never up-mixed.
  if (s.isSecondary && dm.sourceAmode < dm.destinationAmode) dm.enable = 0;
  if (!asked || cancelled) return;
  if ((s.outputSpeakerMask & kLfeBit) && d.sampleBuffer[5] != nullptr)
    s.downmixChannels[ZOR_DOWNMIXER_LFE_INDEX] = d.sampleBuffer[5];
  if (!dm.enable) return;
  const zorUInt32 source = numChannelsOfAmode(static_cast<zorUInt32>(dm.sourceAmode));
  // The matrix reads every source channel: too few delivered means no downmix.
  if (gathered < source || source > ZOR_DOWNMIXER_LFE_INDEX) return;
  if (dm.sourceAmode < dm.destinationAmode) {
    const zorUInt32 destination = numChannelsOfAmode(static_cast<zorUInt32>(dm.destinationAmode));
    // Spare buffers start after the delivered channels, so decoded samples are not overwritten.
    // With two sources, four destinations and three output channels including the LFE, entries 2
    // and 3 get samples[3] and samples[4].
    zorUInt32 next = s.outputChannelCount;
    for (zorUInt32 k = source; k < destination && k < ZOR_DOWNMIXER_LFE_INDEX && next < ZOR_LBR_MAX_CHANNELS;
         ++k, ++next) {
      // Silent, whatever an earlier layout left in the buffer.
      const zorUInt32 n = sampleCount < ZOR_LBR_SAMPLES_PER_CHANNEL ? sampleCount : ZOR_LBR_SAMPLES_PER_CHANNEL;
      std::memset(s.samples[next], 0, n * sizeof(zorInt32));
      s.downmixChannels[k] = s.samples[next];
    }
  }
  zorDownmixerPerformDownmix(&dm, s.downmixChannels, s.downmixChannels, sampleCount, frameLength);
  zorDownmixerSetupPCMDescriptor(&dm, s.downmixChannels, &d);
}

// Row 0 holds the added speakers from word 2 onwards. Each later row holds a speaker bit, that
// speaker's own Q15 level and its contributions to the added speakers. Unused words are not
// written, hence the need for a cleared matrix.
zorUInt32 zorLBRDecoderGetESDownMixCoeffTable(zorLBRDecoderState *state, zorInt32 *matrix) {
  ZOR_CHECK_PTR(state, 0u);
  ZOR_CHECK_PTR(matrix, 0u);
  zorLBRDecoderState &s = *state;
  if (!zorLBRDecoderIsPlaced(state) || s.decoderCreated == 0 || s.activityByte == 0) return 0;
  // Entries the library leaves untouched stay at -200 dB, which converts to a gain of 0.
  float contributions[4] = {-200.0f, -200.0f, -200.0f, -200.0f};
  float levels[LBR_LEVEL_SLOTS];
  for (float &l : levels) l = -200.0f;
  zorInt32 a = -1, b = -1;
  if (LBRDEC_GetMultichannelDownMixParameters(s.decoder, contributions, levels, &a, &b, 1) != 0) return 0;
  const LBRDEC_Decoder &dec = *s.decoder;
  zorInt32 levelCount = dec.totalChannels - (dec.extendedDownmix ? 4 : 0);
  if (levelCount < 0) levelCount = 0;
  if (levelCount > LBR_LEVEL_SLOTS) levelCount = LBR_LEVEL_SLOTS;
  const zorUInt32 contributionCount = dec.lfeInExtension ? 2u : 4u;

  // Bit 0x8 is ignored, so 0x4F is handled like 0x47. Layouts outside this list are refused before
  // the matrix is touched.
  const zorUInt32 m = s.ancillaryActivityMask & ~0x8u;
  if (m != 0x17 && m != 0x26 && m != 0x27 && m != 0x47 && m != 0x206 && m != 0x407 && m != 0x843) return 0;
  const zorUInt32 pairs = m == 0x17 ? 1u : 2u;
  // The swap changes only the speaker bit written to the matrix; rowSpeaker keeps the header's
  // bit, because the level and channel look-ups depend on it.
  const bool swap = m == 0x843 || (s.activityByte & 0x80u);

  // Rows: the header's speakers (their own bits kept for the look-ups below).
  zorUInt32 rowSpeaker[kEsRows - 1] = {};
  zorUInt32 rows = 0;
  const zorUInt32 rowMask = zorConvertSpkrActMaskToSpkrMask(s.speakerActivityMask);
  for (zorUInt32 bit = 0; bit < ZOR_PCM_NUM_SLOTS && rows < kEsRows - 1; ++bit) {
    const zorUInt32 sp = 1u << bit;
    if (!(rowMask & sp)) continue;
    zorUInt32 written = sp;
    if (swap && sp == 0x8u) written = 0x200u;
    if (swap && sp == 0x10u) written = 0x400u;
    rowSpeaker[rows] = sp;
    matrix[(rows + 1) * kEsWords] = static_cast<zorInt32>(written);
    ++rows;
  }
  zorUInt32 columns = 0;
  // Columns come from the accumulated mask, so a speaker announced in an earlier frame keeps its
  // column even if this frame omits it.
  const zorUInt32 columnMask = zorConvertSpkrActMaskToSpkrMask(s.accumulatedActivityMask);
  for (zorUInt32 bit = 0; bit < ZOR_PCM_NUM_SLOTS && columns < kEsColumns; ++bit)
    if (columnMask & (1u << bit)) matrix[2 + columns++] = static_cast<zorInt32>(1u << bit);

  // The library's levels are indexed by position in its own speaker mask, not by matrix row, so
  // each row's speaker is converted and then located in this layout.
  zorUInt32 layout = 0;
  zorLBRDecoderConvertSpeakerMaskToLBRSpeakerMask(zorConvertSpkrActMaskToSpkrMask(s.ancillaryActivityMask), &layout);
  for (zorUInt32 r = 0; r < rows; ++r) {
    zorUInt32 lbrBit = 0, k = 0;
    zorLBRDecoderConvertSpeakerMaskToLBRSpeakerMask(rowSpeaker[r], &lbrBit);
    if (!zorLBRDecoderGetChannelIndexInMask(lbrBit, layout, &k) || k >= static_cast<zorUInt32>(levelCount)) continue;
    matrix[(r + 1) * kEsWords + 1] = levels[k] < -200.0f ? 0 : q15(gainOfDb(levels[k]));
  }
  for (zorUInt32 p = 0; p < pairs; ++p) {
    const zorInt32 channel = p == 0 ? a : b;
    // Channel B of -1 names no channel.
    if (channel < 0 || channel >= levelCount) continue;
    zorUInt32 lbrBit = 0, speaker = 0;
    if (!zorLBRDecoderGetNthSpeakerInMask(static_cast<zorUInt32>(channel), layout, &lbrBit)) continue;
    zorLBRDecoderConvertLBRSpeakerMaskToSpeakerMask(lbrBit, &speaker);
    zorUInt32 row = rows;
    for (zorUInt32 r = 0; r < rows; ++r)
      if (rowSpeaker[r] == speaker) {
        row = r;
        break;
      }
    if (row == rows) continue;
    const double gA = gainOfDb(levels[channel]);
    for (zorUInt32 j = 0; j < columns; ++j) {
      // Contributions for channel a come first, then those for b: with two columns, a uses entries
      // 0 and 1 and b uses 2 and 3.
      const zorUInt32 index = columns * p + j;
      if (index >= contributionCount) break;
      const double gC = gainOfDb(contributions[index]);
      // The contribution is stored relative to the row's own level: -6 dB against a level of -3 dB
      // gives 0.70795, or 23197. The zero test also prevents a division by a silent level.
      matrix[(row + 1) * kEsWords + 2 + j] = (gA == 0.0 || gC == 0.0) ? 0 : q15(gC / gA);
    }
  }
  return 1;
}

}  // extern "C"
