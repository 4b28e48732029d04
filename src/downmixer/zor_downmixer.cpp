// Downmixer set-up: configuration, default matrices, Lt/Rt rule, LFE column
// and the scale rule.
#include "downmixer/zor_downmixer.h"

#include <cstring>

#include "common/zor_debug.h"
#include "downmixer/zor_downmixer_matrices.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"
#include "zor_fixed.h"

using zor::downmix::Matrix;

namespace {

// Channels per AMODE without the LFE. NUMCH[src] is therefore also the matrix column where the LFE
// goes.
constexpr zorInt32 NUMCH[ZOR_MAX_SUPPORTED_AMODE + 1] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};
// Index of the left channel: 1 in the layouts that start with a centre (5, 7, 9), otherwise 0. In
// layouts with a pair, right is the next index.
constexpr zorInt32 LEFT_CHANNEL_INDEX_FROM_AMODE[ZOR_MAX_SUPPORTED_AMODE + 1] = {0, 0, 0, 0, 0,
                                                                                 1, 0, 1, 0, 1};
constexpr zorInt32 AMODE_FROM_DOWNMIX_TYPE[ZOR_MAX_DOWNMIX_TYPES] = {0, 2, 4, 5, 6, 8, 7};

// Q23 -3 dB applied to the LFE level when it is split over two rows.
constexpr zorInt32 kLfeSplitGainQ23 = 5937457;

struct SpeakerOut {
  zorUInt32 mask;
  zorInt32 amode;
};
// Masks are listed without the LFE bit, so both lookups must strip it before comparing.
constexpr SpeakerOut kSupportedOut[] = {
    {0x1, 0},  {0x6, 2},  {0x7, 5},  {0x1E, 8},
    {0x1F, 9}, {0x46, 6}, {0x47, 7}, {ZOR_DOWNMIXER_SPKR_LTRT, 4}};

// AMODE of a speaker-out mask, LFE ignored; unsupported masks give 9.
zorInt32 amodeFromSpeakerOut(zorUInt32 mask) {
  mask &= ~ZOR_DOWNMIXER_SPKR_LFE;
  for (const SpeakerOut &s : kSupportedOut)
    if (s.mask == mask) return s.amode;
  // The fallback equals the value of a real 0x1F mask, so support has to be asked for separately,
  // as zorDownmixerInitialise does.
  return ZOR_MAX_SUPPORTED_AMODE;
}

void copyMatrix(zorDownmixer *dm, const Matrix &m) {
  std::memcpy(dm->coefficients, m, sizeof(dm->coefficients));
}

// Changes the caller's local and the stored layout together, because the matrix is picked with the
// first and scaled with the second.
void setDestination(zorDownmixer *dm, zorInt32 *dst, zorInt32 amode) {
  *dst = amode;
  dm->destinationAmode = amode;
}

zorInt32 zorDownmixerInitialiseLtRtDefaultCoefficients(zorDownmixer *dm, zorInt32 src) {
  // Lt/Rt needs at least one surround, and layouts below 6 have none.
  if (src < 6) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG,
              "Invalid source AMODE (%d) when initialising LtRt default downmix coefficients", src);
    return 0;
  }
  std::memset(dm->coefficients, 0, sizeof(dm->coefficients));
  zorInt32 left = 0;
  // These layouts start with a centre, which goes into both rows at -3 dB and moves left and right
  // to columns 1 and 2. For source 9, Lt = L + 0.707 C - 0.707 (Ls + Rs).
  if (src == 7 || src == 9) {
    dm->coefficients[0][0] = ZOR_DOWNMIXER_MINUS_3DB;
    dm->coefficients[1][0] = ZOR_DOWNMIXER_MINUS_3DB;
    left = 1;
  }
  dm->coefficients[0][left] = ZOR_DOWNMIXER_UNITY;
  dm->coefficients[1][left + 1] = ZOR_DOWNMIXER_UNITY;
  // Surrounds go in anti-phase into Lt and in phase into Rt.
  for (zorInt32 k = left + 2; k < NUMCH[src]; ++k) {
    dm->coefficients[0][k] = -ZOR_DOWNMIXER_MINUS_3DB;
    dm->coefficients[1][k] = ZOR_DOWNMIXER_MINUS_3DB;
  }
  return 1;
}

// Fills the column after the source channels with the LFE level. Must run after the matrix is in
// place, since loading a matrix overwrites every column.
zorInt32 zorDownmixerInitialiseLFEDefaultCoefficients(zorDownmixer *dm, zorInt32 src,
                                                      zorInt32 dst) {
  // Without a source LFE, or when the LFE keeps its own output, nothing is mixed in; the level of
  // 0 also tells the scale rule so.
  if (!dm->sourceLfe || dm->lfeOutput) {
    dm->lfeMixLevel = 0;
    return 1;
  }
  zorInt32 level = dm->lfeIntoFront ? ZOR_DOWNMIXER_LFE_BOOST : 0;
  zorInt32 firstRow = 0, rows = 2;
  bool split = true;
  switch (dst) {
    case 0:
      rows = 1;
      split = false;
      break;
    case 2:
    case 4:
    case 6:
    case 8:
      // For these two pairs the level goes into both rows without the 3 dB reduction.
      split = !((src == 6 && dst == 8) || (src == 0 && dst == 2));
      break;
    case 3:
    case 5:
    case 7:
    case 9:
      firstRow = 1;  // the centre row keeps no LFE
      split = !(src == 7 && dst == 9);
      break;
    default:
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "LFE not supported when downmixing to AMode = %d", dst);
      return 0;
  }
  if (split) level = zor::fx::mulRound(level, kLfeSplitGainQ23, 23);
  dm->lfeMixLevel = level;
  // Destination 9 from source 5 writes rows 1 and 2 at column 3. The NUMCH[dst] test keeps the
  // loop inside the destination's rows.
  for (zorInt32 r = firstRow; r < firstRow + rows && r < NUMCH[dst]; ++r)
    dm->coefficients[r][NUMCH[src]] = level;
  return 1;
}

// No downmix: channels pass through in the source layout.
void passThrough(zorDownmixer *dm, zorInt32 src) {
  dm->enable = 0;
  dm->scale = ZOR_DOWNMIXER_NO_MIX_SCALE;
  dm->destinationAmode = src;
  dm->lfeOutput = dm->sourceLfe;
}

bool validEmbeddedSize(zorUInt32 type, zorUInt32 columns, zorUInt32 rows, zorUInt32 maxColumns) {
  return type < ZOR_MAX_DOWNMIX_TYPES && columns <= maxColumns && rows <= ZOR_DOWNMIXER_MATRIX_SIZE;
}

}  // namespace

// Returns 0 for an invalid AMODE, which zorDownmixerScaleCoefficients uses as its range check.
zorInt32 zorDownmixerNumChannels(zorInt32 amode) {
  return (amode >= 0 && amode <= ZOR_MAX_SUPPORTED_AMODE) ? NUMCH[amode] : 0;
}

zorInt32 zorDownmixerLeftChannelIndex(zorInt32 amode) {
  return (amode >= 0 && amode <= ZOR_MAX_SUPPORTED_AMODE) ? LEFT_CHANNEL_INDEX_FROM_AMODE[amode]
                                                          : 0;
}

zorInt32 zorDownmixerAmodeFromDownmixType(zorUInt32 type) {
  return type < ZOR_MAX_DOWNMIX_TYPES ? AMODE_FROM_DOWNMIX_TYPE[type] : -1;
}

void zorDownmixerInitConfig(zorDownmixerConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  config->enable = 1;
  config->lfeIntoFront = 0;
  config->speakerOutMask = 0;
  config->analogCompensation = 0;
}

zorInt32 zorDownmixerValidateConfig(const zorDownmixerConfig *config) {
  ZOR_CHECK_PTR(config, 0);
  return 1;
}

zorInt32 zorDownmixerIsSupportedSpeakerOut(zorUInt32 speakerOutMask) {
  const zorUInt32 mask = speakerOutMask & ~ZOR_DOWNMIXER_SPKR_LFE;
  for (const SpeakerOut &s : kSupportedOut)
    if (s.mask == mask) return 1;
  return 0;
}

// Clears the object before looking at the configuration, so a failed call leaves it zeroed. The
// mask and LFE choice are copied here, while enable and analogCompensation are read later through
// the stored pointer, which must stay valid.
zorInt32 zorDownmixerInitialise(zorDownmixer *dm, zorDownmixerConfig *config) {
  ZOR_CHECK_PTR(dm, 0);
  std::memset(dm, 0, sizeof(*dm));
  if (!zorDownmixerValidateConfig(config)) return 0;
  dm->config = config;
  dm->speakerOutMask = config->speakerOutMask;
  dm->lfeIntoFront = config->lfeIntoFront ? 1 : 0;
  dm->lfeOutput = (config->speakerOutMask & ZOR_DOWNMIXER_SPKR_LFE) ? 1 : 0;
  dm->destinationSupported = zorDownmixerIsSupportedSpeakerOut(config->speakerOutMask);
  dm->destinationAmode = amodeFromSpeakerOut(config->speakerOutMask);
  dm->lfeBoost = dm->lfeIntoFront ? ZOR_DOWNMIXER_LFE_BOOST : 0;
  // Mixing stays off until zorDownmixerInitialiseDefaultCoefficients decides that the source needs
  // it.
  dm->enable = 0;
  dm->dualMonoMode = 2;
  for (zorInt32 i = 0; i < ZOR_DOWNMIXER_MAX_CHANNELS; ++i) {
    dm->sourceOrder[i] = i;
    dm->destinationOrder[i] = i;
  }
  return 1;
}

// Decides whether to mix, settles the real destination and loads its matrix. Call it after
// zorDownmixerInitialise and before any stream coefficients or scaling. destinationAmode and
// lfeOutput are updated in place, so another call starts from what this one left.
zorInt32 zorDownmixerInitialiseDefaultCoefficients(zorDownmixer *dm, zorInt32 sourceAmode,
                                                   zorInt32 sourceLfe) {
  ZOR_CHECK_PTR(dm, 0);
  ZOR_CHECK_PTR(dm->config, 0);
  zorInt32 dst = dm->destinationAmode;
  if (dst < 0 || dst > ZOR_MAX_SUPPORTED_AMODE) dst = ZOR_MAX_SUPPORTED_AMODE;
  dm->destinationAmode = dst;
  // The stored source layout indexes the channel tables: keep it in range.
  const zorInt32 src =
      (sourceAmode < 0 || sourceAmode > ZOR_MAX_SUPPORTED_AMODE) ? dst : sourceAmode;
  const zorInt32 f = sourceLfe ? 1 : 0;

  // Drops stream coefficients from an earlier setup, so zorDownmixerInitialiseCoefficients has to
  // come after this call. The scale limit returns to unity here as well.
  dm->embedded = 0;
  dm->embeddedType = 0;
  dm->sourceAmode = src;
  dm->sourceLfe = f;
  std::memset(dm->coefficients, 0, sizeof(dm->coefficients));
  dm->scaleLimit = ZOR_DOWNMIXER_UNITY;
  dm->scale = ZOR_DOWNMIXER_UNITY;

  if (dm->destinationSupported) {
    auto applies = [&] {
      dm->enable = 1;
      // A source without an LFE cannot feed an LFE output.
      if (!f) dm->lfeOutput = 0;
    };
    if (src == 0 || src >= 5) {
      // A difference in the LFE alone is enough to need a mix.
      if (src != dst || f != dm->lfeOutput) applies();
      if (src == 0 && (dst == 2 || dst == 6 || dst == 8)) {
        // Mono into a layout with left and right but no centre becomes plain stereo, leaving no
        // silent surrounds.
        setDestination(dm, &dst, 2);
      } else if (src == 0 && (dst == 5 || dst == 7 || dst == 9)) {
        // Where the target has a centre, mono stays mono. dst then equals src, and the one-to-one
        // matrix is chosen below.
        setDestination(dm, &dst, 0);
      } else if (src == 5 && dst == 8) {
        setDestination(dm, &dst, 2);
      } else if (src == 6 && dst == 9) {
        setDestination(dm, &dst, 8);
      } else if ((src == 0 || src == 5) && dst == 4) {
        ZOR_DEBUG(ZOR_DEBUG_DEBG,
                  "Invalid source AMODE (%d) when initialising LtRt default downmix coefficients",
                  src);
        // A source without surrounds cannot be matrix encoded, so it gets an ordinary stereo mix.
        setDestination(dm, &dst, 2);
      }
    } else if ((src == 1 && dm->dualMonoMode < 2) || dst == 0) {
      applies();
    }
  }
  // The configuration has the last word, whatever the layouts ask for.
  if (dm->config->enable == 0) dm->enable = 0;
  if (!dm->enable) {
    passThrough(dm, src);
    return 1;
  }

  const Matrix *m = nullptr;
  if (src == 1) {
    const zorInt32 mode = dm->dualMonoMode;
    if (dst == 0 && mode >= 0 && mode <= 2) {
      static const Matrix *const kMono[3] = {&zor::downmix::SRC_AMODE1_DEST_AMODE0_DUALMONO0,
                                             &zor::downmix::SRC_AMODE1_DEST_AMODE0_DUALMONO1,
                                             &zor::downmix::SRC_AMODE1_DEST_AMODE0_DUALMONO2};
      m = kMono[mode];
    } else if (dst == 2 && (mode == 0 || mode == 1)) {
      m = mode == 0 ? &zor::downmix::SRC_AMODE1_DEST_AMODE2_DUALMONO0
                    : &zor::downmix::SRC_AMODE1_DEST_AMODE2_DUALMONO1;
    } else {
      // An all-zero matrix would silence the output: keep both channels as
      // they are instead.
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error choosing correct downmix table\n");
      passThrough(dm, src);
      return 0;
    }
  } else if (dst == 4) {
    if (!zorDownmixerInitialiseLtRtDefaultCoefficients(dm, src)) {
      passThrough(dm, src);
      return 0;
    }
    // Returns early because the Lt/Rt matrix is computed in place; copying a table matrix now
    // would overwrite it.
    return zorDownmixerInitialiseLFEDefaultCoefficients(dm, src, dst);
  } else if (src == dst) {
    m = &zor::downmix::NO_MIX_MATRIX;
  } else {
    m = zor::downmix::MATRIX_MAPPING_TABLE[dst][src];
    // Pairs without a table entry are not mixed: the destination falls back to the source layout,
    // and dst follows so that the LFE rows match it.
    if (m == nullptr) {
      m = &zor::downmix::NO_MIX_MATRIX;
      dm->destinationAmode = src;
      dst = src;
    }
  }
  copyMatrix(dm, *m);
  return zorDownmixerInitialiseLFEDefaultCoefficients(dm, src, dst);
}

// Lays the stream's matrix over the default one; cells outside the given rows and columns keep
// their values. packed wins when both sources are given.
zorInt32 zorDownmixerInitialiseCoefficients(zorDownmixer *dm, zorUInt32 type,
                                            const zorInt32 *rowsOfSix, const zorInt32 *packed,
                                            zorUInt32 numChannels, zorUInt32 lfeColumn,
                                            zorUInt32 numRows) {
  ZOR_CHECK_PTR(dm, 0);
  if (rowsOfSix == nullptr && packed == nullptr) {
    ZOR_ASSERT_REPORT(packed);
    return 0;
  }
  const zorUInt32 columns = numChannels + (lfeColumn ? 1 : 0);
  // numChannels is tested by itself because the LFE increment could wrap a huge count to 0 and
  // pass the column test.
  if (numChannels > ZOR_DOWNMIXER_MATRIX_SIZE ||
      !validEmbeddedSize(type, columns, numRows, packed ? ZOR_DOWNMIXER_MATRIX_SIZE : 6)) {
    ZOR_ASSERT_REPORT(packed ? packed : rowsOfSix);
    return 0;
  }
  dm->embedded = 1;
  dm->embeddedType = static_cast<zorInt32>(type);
  // Packed rows follow each other directly, the others start every six words: with 2 channels and
  // an LFE, row 1 begins at word 3 or at word 6.
  for (zorUInt32 r = 0; r < numRows; ++r)
    for (zorUInt32 c = 0; c < columns; ++c)
      dm->coefficients[r][c] = packed ? packed[r * columns + c] : rowsOfSix[r * 6 + c];
  return 1;
}

// Settles the overall scale and applies it to the default matrix. The coefficients are changed in
// place, so a second call without rebuilding them would scale them twice.
zorInt32 zorDownmixerScaleCoefficients(zorDownmixer *dm) {
  ZOR_CHECK_PTR(dm, 0);
  ZOR_CHECK_PTR(dm->config, 0);
  if (dm->enable != 1) return 1;
  const zorInt32 src = dm->sourceAmode;
  const zorInt32 dst = dm->destinationAmode;
  // Owners may copy layouts between downmixers: never index with a bad one.
  if (zorDownmixerNumChannels(src) == 0 || zorDownmixerNumChannels(dst) == 0) {
    ZOR_ASSERT_REPORT(dm);
    return 0;
  }
  // Stream coefficients count only if their downmix type leads to the layout really being
  // produced.
  const bool match = dm->embedded && dm->embeddedType >= 0 &&
                     dm->embeddedType < ZOR_MAX_DOWNMIX_TYPES &&
                     dst == AMODE_FROM_DOWNMIX_TYPE[dm->embeddedType];
  if (match) {
    // Matching stream coefficients are used as sent; the scale is recorded but not multiplied in.
    dm->scale = dm->scaleLimit;
    dm->embeddedInUse = 1;
  } else {
    zorInt32 cap = ZOR_DOWNMIXER_UNITY;
    // More mixing gets a lower cap: same layout with LFE mixed in -3 dB, different layout -3 dB,
    // both together -6 dB. From source 9 to 2 with an LFE mixed in, the cap is -6 dB.
    if (src == dst && dm->lfeMixLevel > 0) cap = ZOR_DOWNMIXER_MINUS_3DB;
    if (src != dst) cap = dm->lfeMixLevel > 0 ? ZOR_DOWNMIXER_MINUS_6DB : ZOR_DOWNMIXER_MINUS_3DB;
    // The limit can only fall here; loading the default coefficients raises it to unity again.
    if (dm->scaleLimit > cap) dm->scaleLimit = cap;
    dm->scale = dm->scaleLimit;
    dm->embeddedInUse = 0;

    zorInt32 level = 0;
    if (dm->config->analogCompensation == 1 &&
        zorDownmixerGetDownmixLevelForAnalogDomain(src, dst, &level)) {
      // The analog level replaces the capped scale when no LFE is mixed in. Otherwise it is
      // multiplied by -3 dB in Q15.
      if (dm->lfeMixLevel <= 0) {
        dm->scale = level;
        dm->analogSaturation = 1;
      } else {
        dm->scaleLimit = ZOR_DOWNMIXER_MINUS_3DB;
        dm->scale = zor::fx::mulRound(ZOR_DOWNMIXER_MINUS_3DB, level, 15);
      }
    }
  }

  const bool lfeMixed = dm->sourceLfe && !dm->lfeOutput;
  // A matching stream matrix has an LFE column whenever the source has an LFE; the default matrix
  // has one only when the LFE is mixed in.
  const zorInt32 columns =
      NUMCH[src] + (((match && dm->sourceLfe) || (!match && lfeMixed)) ? 1 : 0);
  if (!match) {
    for (zorInt32 r = 0; r < NUMCH[dst]; ++r)
      for (zorInt32 c = 0; c < columns; ++c)
        dm->coefficients[r][c] = zor::fx::mulRound(dm->coefficients[r][c], dm->scale, 15);
  }

  if (dst == 0) {
    // Mono has a single row, so there is no left and right pair to average.
    dm->lfePassGain = dm->coefficients[0][0];
  } else {
    // Averages the left-to-left and right-to-right gains: 20000 and 20001 give (40001 + 1) / 2 =
    // 20001.
    const zorInt32 l = LEFT_CHANNEL_INDEX_FROM_AMODE[dst], k = LEFT_CHANNEL_INDEX_FROM_AMODE[src];
    // Unscaled stream coefficients may use the whole 32-bit range.
    dm->lfePassGain = static_cast<zorInt32>(
        (zorInt64{dm->coefficients[l][k]} + dm->coefficients[l + 1][k + 1] + 1) / 2);
  }
  dm->scaled = 1;
  return 1;
}

zorInt32 zorDownmixerGetDownmixLevelForAnalogDomain(zorUInt32 sourceAmode, zorUInt32 destAmode,
                                                    zorInt32 *level) {
  ZOR_CHECK_PTR(level, 0);
  if (sourceAmode > ZOR_MAX_SUPPORTED_AMODE || destAmode > ZOR_MAX_SUPPORTED_AMODE) return 0;
  const zorInt32 v = zor::downmix::ANALOG_DOWNMIX_LEVELS[destAmode][sourceAmode];
  // A zero entry means there is no level for this pair, and *level keeps its old value.
  if (v == 0) return 0;
  *level = v;
  return 1;
}

// Smallest shift whose power of two covers the frame: 256 gives 8, 300 gives 9, and 0 or 1 gives
// 0. The limit of 31 keeps the shift defined.
zorUInt32 zorDownmixerRampShift(zorUInt32 frameLength) {
  zorUInt32 s = 0;
  while (s < 31 && (1u << s) < frameLength) ++s;
  return s;
}

zorInt32 zorDecoderDownMixInPCMDomain(zorDownmixer *dm, zorInt32 *const *buffers, zorUInt32 n,
                                      zorUInt32 frameLength, zorUInt32 keepLfe) {
  ZOR_CHECK_PTR(dm, 0);
  // Clears the flag in the downmixer itself, so the LFE stays out of later calls too until the
  // defaults are loaded again.
  if (!keepLfe) dm->sourceLfe = 0;
  // Mixes in place, with the same buffers as input and output.
  return zorDownmixerPerformDownmix(dm, buffers, buffers, n, frameLength);
}

void zorDecoderDownMixToLossless(zorDownmixer *dm, zorDownmixer * /*losslessDm*/, zorUInt32 active,
                                 zorInt32 *const *buffers, zorUInt32 frameLength, zorUInt32 n,
                                 zorUInt32 keepLfe, zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR_VOID(dm);
  ZOR_CHECK_PTR_VOID(buffers);
  ZOR_CHECK_PTR_VOID(desc);
  if (active != 1) return;
  zorDecoderDownMixInPCMDomain(dm, buffers, n, frameLength, keepLfe);
  // The descriptor is filled in after the mix, whatever the mix returned.
  zorDownmixerSetupPCMDescriptor(dm, buffers, desc);
}
