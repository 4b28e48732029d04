/* Audio description and clean audio. The AD settings become the secondary
 * asset's mixing metadata for the frame (pan codes of the commentary, scale
 * codes that duck the programme), which the ordinary mixer then applies;
 * clean audio smooths four user gains on the primary output. */
#include "player/zor_audio_description.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "common/zor_speaker_masks.h"
#include "player/zor_player_driver.h"
#include "zor_fixed.h"
#include "zor_flib_math.h"

namespace {

// The first layout has eight speakers and the second six. Without bit 0x20 they become 0x787 and
// 0x1F, the two masks that zorAudioDescriptionCalculatePanningMatrix has a ring for.
constexpr zorUInt32 kAdLayouts[2] = {0x7A7, 0x3F};
constexpr zorUInt32 kMaxCodes = 6; /* per-speaker code arrays of the metadata */
constexpr zorUInt32 kNumConfigs = 4;

// Speakers in order of rising angle around the listener. `angle` has n + 1 entries, the last being
// 360, and `table` is indexed by the 8-bit pan value.
struct PanRing {
  zorUInt32 n;
  zorUInt32 angle[8];
  zorUInt32 speaker[7];
  const zorUInt32 *table;
};
constexpr zorUInt32 C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, Lsr = 0x80, Rsr = 0x100,
                    Lss = 0x200, Rss = 0x400;

/* Q15 gain to its 6-bit metadata code. */
zorUInt32 codeOfGain(zorInt32 gain) { return (zorFindNearestDmixCoeffIndex(gain) >> 2) + 1; }

/* 10^(dB / 20) in Q30 for a Q8 dB value. */
zorInt32 linearQ30(zorInt32 dB) {
  // Multiplying by 4096 takes Q8 to Q20 and dividing by 20 gives the exponent: -1536 (-6 dB)
  // becomes -314572, about -0.3 in Q20, and so a gain near 0.501. The 64-bit product avoids
  // overflow.
  return zor_flib_math_pow10_i32(static_cast<zorInt32>((zorInt64{dB} * 4096) / 20), 20, 30);
}

// Isolates the k-th lowest set bit, counting from 0, by clearing the lowest bit k times; 0 when
// the mask has no such bit. For mask 0x7A7, k = 3 gives 0x20 and k = 4 gives 0x80.
zorUInt32 slotBit(zorUInt32 mask, zorUInt32 k) {
  for (zorUInt32 i = 0; i < k && mask; ++i) mask &= mask - 1;
  return mask & (0u - mask);
}

/* The scale codes the mixer reads: the metadata's, or the one-to-one set
 * of an asset without metadata. */
zorUInt32 (&scaleCodes(zorSubstreamAsset &a))[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS][ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT] {
  // Returned by reference, so callers write through it as well. The flag must be settled first:
  // panCodes sets it, which sends later writes to the main audio codes.
  return a.bMixMetadataPresent ? a.nuMainAudioScaleCodes : a.nuOneToOneScaleCodes;
}

// Replaces the asset's mixing metadata with two configurations built from the pan position. The
// matrices live in the player, so a call without a new pan value reuses those computed earlier.
void panCodes(zorPlayer &p, zorSubstreamAsset &asset, zorSubstreamMixMetaData &mix,
              zorAudioDescriptionSettings &ad, zorMixingConfig &m) {
  asset.bMixMetadataPresent = 1;
  mix.nuNumMixOutConfigs = 2;
  std::memset(asset.nuMixCoeffCodes, 0, sizeof asset.nuMixCoeffCodes);
  for (zorUInt32 i = 0; i < 2; ++i) {
    const zorUInt32 layout = kAdLayouts[i];
    const zorUInt32 count = static_cast<zorUInt32>(std::popcount(layout));
    mix.nuNumMixOutSpeakers[i] = static_cast<zorUInt8>(count);
    mix.nuMixOutChMask[i] = zorConvertSpkrMaskToSpkrActMask(layout);
    zorCompactChannelMask(&asset.nuMixMapMask[i][0][0], layout);
    zorUInt32 *matrix = p.audioDescriptionPanMatrices[i];
    if (ad.panPresent == 1) {
      std::memset(matrix, 0, sizeof p.audioDescriptionPanMatrices[i]);
      zorAudioDescriptionCalculatePanningMatrix(ad.panValue & 0xFF, layout, matrix);
    }
    // Codes go in speaker-bit order while the matrix is in ring order, so each speaker is looked
    // up by its bit. One that is not in the ring, such as 0x20, keeps gain 0 and gets code 1.
    for (zorUInt32 k = 0; k < count && k < kMaxCodes; ++k) {
      const zorUInt32 speaker = slotBit(layout, k);
      zorInt32 gain = 0;
      for (zorUInt32 pos = 0; pos < count && pos < ZOR_AD_MAX_SPEAKERS; ++pos)
        if (matrix[pos] == speaker) {
          gain = static_cast<zorInt32>(matrix[ZOR_AD_MAX_SPEAKERS + pos]);
          break;
        }
      const zorUInt8 code = static_cast<zorUInt8>(codeOfGain(gain));
      asset.nuMixCoeffCodes[i][0][0][k] = code;
      m.mixCoeffCodes[i][0][0][k] = code;
    }
  }
  // Marks the pan value as consumed; the matrices are recomputed only when panPresent is 1 again.
  ad.panPresent = 0;
}

/* Configurations of fewer than five speakers are widened to the primary's
 * layout: its speakers missing from the configuration are silent. */
void widenConfigs(zorSubstreamAsset &asset, zorSubstreamMixMetaData &mix, zorUInt32 primaryMask) {
  const zorUInt32 n = mix.nuNumMixOutConfigs < kNumConfigs ? mix.nuNumMixOutConfigs : kNumConfigs;
  const zorUInt8 silent = static_cast<zorUInt8>(codeOfGain(0));
  for (zorUInt32 i = 0; i < n; ++i) {
    if (mix.nuNumMixOutSpeakers[i] >= 5) continue;
    const zorUInt32 cfgMask = zorConvertSpkrActMaskToSpkrMask(mix.nuMixOutChMask[i]);
    zorUInt8 coeffs[kMaxCodes];
    zorUInt32 scales[kMaxCodes];
    // The codes are rewritten in place and the write index k can run ahead of the read index
    // `kept`, so the old values are copied first.
    std::memcpy(coeffs, asset.nuMixCoeffCodes[i][0][0], sizeof coeffs);
    std::memcpy(scales, scaleCodes(asset)[i], sizeof scales);
    zorUInt32 k = 0, kept = 0;
    for (zorUInt32 bit = 0; bit < ZOR_PCM_NUM_SLOTS; ++bit) {
      const zorUInt32 speaker = 1u << bit;
      if (!(primaryMask & speaker)) continue;
      if (k < kMaxCodes) {
        // With a primary of 0x1F and a configuration of 0x6 holding codes {a, b}, the result is
        // {1, a, b, 1, 1}, where 1 is the silent code.
        const bool present = (cfgMask & speaker) && kept < kMaxCodes;
        asset.nuMixCoeffCodes[i][0][0][k] = present ? coeffs[kept] : silent;
        scaleCodes(asset)[i][k] = present ? scales[kept] : silent;
        if (present) ++kept;
      }
      ++k;
    }
    mix.nuNumMixOutSpeakers[i] = static_cast<zorUInt8>(k);
    mix.nuMixOutChMask[i] = zorConvertSpkrMaskToSpkrActMask(primaryMask);
    zorCompactChannelMask(&asset.nuMixMapMask[i][0][0], primaryMask);
  }
}

}  // namespace

extern "C" {

// Walks the table until the distance to the gain starts to grow, which relies on the entries being
// in rising order. A tie goes to the higher index. Gains of 0 or less give index 0, and those
// above 32768 (1.0 in Q15) are clamped.
zorUInt32 zorFindNearestDmixCoeffIndex(zorInt32 gain) {
  if (gain <= 0) return 0;
  if (gain > 32768) gain = 32768;
  const zorUInt32 n = GetNumElementsInDmixCoeffTable();
  zorInt32 previous = 32768;
  for (zorUInt32 i = 0; i < n; ++i) {
    const zorInt32 d = std::abs(dmixCoeffTable[i] - gain);
    if (d > previous) return i - 1;
    previous = d;
  }
  return n - 1;
}

// dB is indexed by position among the speakers present, not by bit number: with speakerMask 0x1F
// and selection 0x6, dB[1] and dB[2] change. Gains add to what is already there, so calls can be
// stacked.
void zorAddGainToMaskedChannels(zorInt32 dB[ZOR_AD_MAX_SPEAKERS], zorUInt32 speakerMask, zorInt32 gain,
                                zorUInt32 selection) {
  ZOR_CHECK_PTR_VOID(dB);
  zorUInt32 k = 0;
  for (zorUInt32 bit = 0; bit < ZOR_PCM_NUM_SLOTS && k < ZOR_AD_MAX_SPEAKERS; ++bit) {
    if (!(speakerMask >> bit & 1u)) continue;
    if (selection >> bit & 1u) dB[k] = zor::fx::wrapAdd(dB[k], gain);
    ++k;
  }
}

// Fills the first ZOR_AD_MAX_SPEAKERS words with speaker bits in ring order and the words after
// them with the matching Q15 gains. At most two neighbouring speakers get a gain; an unsupported
// layout leaves the matrix all zero.
void zorAudioDescriptionCalculatePanningMatrix(zorUInt32 pan, zorUInt32 speakerMask,
                                               zorUInt32 matrix[ZOR_PLAYER_AD_PAN_MATRIX_WORDS]) {
  ZOR_CHECK_PTR_VOID(matrix);
  std::memset(matrix, 0, sizeof(zorUInt32) * ZOR_PLAYER_AD_PAN_MATRIX_WORDS);
  static const PanRing kFive = {5, {0, 30, 110, 250, 330, 360}, {C, R, Rs, Ls, L}, fiveChannelPanGainTable};
  static const PanRing kSeven = {
      7, {0, 30, 110, 150, 210, 250, 330, 360}, {C, R, Rss, Rsr, Lsr, Lss, L}, sevenChannelPanGainTable};
  // Equivalent surround layouts are folded onto the two rings: 0x607 becomes 0x1F and 0x19F
  // becomes 0x787. The matrix then names the substituted speakers, not those of the caller's mask.
  zorUInt32 m = speakerMask & ~0x20u;
  if ((m & (Lss | Rss)) == (Lss | Rss) && !(m & (Lsr | Rsr)))
    m = (m & ~(Lss | Rss)) | Ls | Rs;
  else if ((m & (Ls | Rs)) == (Ls | Rs) && (m & (Lsr | Rsr)) == (Lsr | Rsr))
    m = (m & ~(Ls | Rs)) | Lss | Rss;
  const PanRing *ring = m == 0x1F ? &kFive : (m == 0x787 ? &kSeven : nullptr);
  if (ring == nullptr) {
    zorDebug(ZOR_DEBUG_CRIT, __func__, __LINE__, "Unsupported output speaker configuration for audio description");
    return;
  }
  pan &= 0xFF;
  zorUInt32 i = 0;
  // Finds the last speaker at or before the pan angle, pan * 360 / 256 degrees, without dividing.
  // Pan 64 is 90 degrees, so on the five-speaker ring i = 1 (R, 30) and j = 2 (Rs, 110).
  for (zorUInt32 k = 0; k < ring->n; ++k)
    if (ring->angle[k] * 256 <= 360 * pan) i = k;
  const zorUInt32 j = i + 1;
  for (zorUInt32 k = 0; k < ring->n; ++k) matrix[k] = ring->speaker[k];
  const zorUInt32 gains = ring->table[pan];
  matrix[ZOR_AD_MAX_SPEAKERS + i] = gains >> 16;
  // Past the last speaker the pair wraps to the first: pan 255 is about 358.6 degrees, between L
  // at 330 and C at 360.
  matrix[ZOR_AD_MAX_SPEAKERS + (j == ring->n ? 0 : j)] = gains & 0xFFFF;
}

// Rewrites the asset's mix and scale codes in place, mirroring changed mix codes into the mixing
// configuration. Only a secondary output of exactly one speaker is handled; otherwise it returns
// early with mixingAsset already set.
zorInt32 zorAudioDescriptionControl(zorPlayer *player, zorAssetSegments *secondaryAsset,
                                    zorAudioDescriptionSettings *audioDescription,
                                    zorMixingConfig *mixing) {
  ZOR_CHECK_PTR(player, 1);
  ZOR_CHECK_PTR(secondaryAsset, 1);
  ZOR_CHECK_PTR(audioDescription, 1);
  ZOR_CHECK_PTR(mixing, 1);
  ZOR_CHECK_PTR(player->config, 1);
  zorPlayer &p = *player;
  zorAudioDescriptionSettings &ad = *audioDescription;
  zorMixingConfig &m = *mixing;
  zorSubstreamAsset *asset = nullptr;
  zorGetPrimAssetPtr(secondaryAsset, &asset);
  m.mixingAsset = asset;
  if (asset == nullptr || secondaryAsset->pHeader == nullptr) return 1;
  const zorPCMDescriptor *secondaryOut = p.secondary.output;
  if (secondaryOut == nullptr || std::popcount(secondaryOut->speakerMask) != 1) return 1;
  zorSubstreamMixMetaData &mix = secondaryAsset->pHeader->staticFields.mixMetaData;
  const zorUInt32 primaryMask = p.primary.output ? p.primary.output->speakerMask : 0;

  if (ad.enabled == 1) {
    // Panning takes precedence over the metadata carried by the asset. Either path must run before
    // the gain loop, which reads the configurations and codes it leaves behind.
    if (ad.panEnabled == 1) panCodes(p, *asset, mix, ad, m);
    else if (asset->bMixMetadataPresent == 1) widenConfigs(*asset, mix, primaryMask);
  }

  const zorPlayerGainRecord *gains = p.config->gains;
  const zorUInt32 n = mix.nuNumMixOutConfigs < kNumConfigs ? mix.nuNumMixOutConfigs : kNumConfigs;
  for (zorUInt32 i = 0; i < n; ++i) {
    zorInt32 fade = gains[ZOR_GAIN_AD_FADE].gainDb;
    zorInt32 user = gains[ZOR_GAIN_SECONDARY_USER].gainDb;
    /* A boost of the commentary becomes a deeper duck of the programme. */
    if (user > 0) {
      fade -= user;
      user = 0;
    }
    const zorInt64 u = linearQ30(user);
    const zorUInt32 speakers = mix.nuNumMixOutSpeakers[i];
    for (zorUInt32 k = 0; k < speakers && k < kMaxCodes; ++k) {
      const zorUInt32 c = asset->nuMixCoeffCodes[i][0][0][k];
      // Inverse of codeOfGain: code c stands for table entry 4 * (c - 1). Codes 0 and 1 both give
      // index 0 and are left alone, so a silent speaker stays silent.
      const zorUInt32 index = c == 0 ? 0 : 4 * (c - 1);
      if (index == 0 || index >= GetNumElementsInDmixCoeffTable()) continue;
      const zorInt32 g = zor::fx::wrap32((dmixCoeffTable[index] * u + (zorInt64{1} << 29)) >> 30);
      const zorUInt8 code = static_cast<zorUInt8>(codeOfGain(g));
      asset->nuMixCoeffCodes[i][0][0][k] = code;
      m.mixCoeffCodes[i][0][0][k] = code;
    }
    if (ad.enabled != 1 && fade == 0) continue;
    zorInt32 dB[ZOR_AD_MAX_SPEAKERS] = {};
    const zorUInt32 cfgMask = zorConvertSpkrActMaskToSpkrMask(mix.nuMixOutChMask[i]);
    zorAddGainToMaskedChannels(dB, cfgMask, fade, 0xFFFFFFFFu);
    zorAddGainToMaskedChannels(dB, cfgMask, gains[ZOR_GAIN_AD_CENTRE].gainDb, 0x1);
    zorAddGainToMaskedChannels(dB, cfgMask, gains[ZOR_GAIN_AD_FRONT].gainDb, 0x6);
    // The three selections leave out bit 0x20, so that speaker receives the fade alone.
    zorAddGainToMaskedChannels(dB, cfgMask, gains[ZOR_GAIN_AD_SURROUND].gainDb, 0x7D8);
    asset->bOneToOnePerChannelScale = 1;
    for (zorUInt32 k = 0; k < speakers && k < kMaxCodes; ++k) {
      const zorInt32 d = dB[k];
      zorInt32 x = 0;
      if (d < 1) {
        x = linearQ30(d);
      } else {
        /* A boost is carried as the reciprocal of its attenuation. */
        x = linearQ30(-d);
        m.inverseMainAudioScale[i][k] = 1;
      }
      zorUInt32 index = zorFindNearestDmixCoeffIndex(static_cast<zorInt32>((zorInt64{x} + 16384) >> 15));
      // Index 5 gives code 2, so however deep the fade, the programme never gets code 1, the one
      // used for silence.
      if (index < 5) index = 5;
      scaleCodes(*asset)[i][k] = (index >> 2) + 1;
    }
    asset->nuPostMixGainAdjCode = 30;
  }
  return 1;
}

// Picks the fixed-point format of the ramp gain. Up to 6 dB the factor is below 2 and fits a
// signed 32-bit Q30; above that Q18 is used. On the way up currentGain is converted at once; on
// the way down the frame stays in Q18 and `back` asks the caller to convert afterwards. `back` is
// never cleared here, so it must start at 0.
void GetDVBAttenuationQ(zorInt32 gain, zorGainRamp *ramp, zorInt32 *q, zorUInt32 *back) {
  ZOR_CHECK_PTR_VOID(ramp);
  ZOR_CHECK_PTR_VOID(q);
  ZOR_CHECK_PTR_VOID(back);
  constexpr zorInt32 kSixDb = 1536;
  const zorInt32 last = ramp->initialised ? ramp->lastDb : 0;
  *q = gain > kSixDb ? 18 : 30;
  if (gain <= kSixDb && last > kSixDb) {
    *q = 18;
    *back = 1;
  }
  if (gain > kSixDb && last <= kSixDb) ramp->currentGain >>= 12;
}

// Ramps one user gain over the frame. In mode 0, or for a cut, it acts on the speakers in
// speakerMask. In other modes a boost is made by attenuating the speakers outside the mask: +768
// lowers those by 3 dB and leaves the masked ones untouched.
void zorApplyCleanAudioGain(zorPlayerGainRecord *record, zorUInt32 speakerMask,
                            zorPlayerStreamState *stream, zorUInt32 mode, zorUInt32 *pcmModified) {
  ZOR_CHECK_PTR_VOID(record);
  ZOR_CHECK_PTR_VOID(stream);
  ZOR_CHECK_PTR_VOID(pcmModified);
  const zorInt32 gain = record->gainDb, previous = record->outputGain;
  // A gain that has just returned to 0 still has to be processed, so that the ramp can glide back;
  // only two zeros in a row are skipped.
  if (gain == 0 && previous == 0) return;
  *pcmModified = 1;
  /* A change of sign passes through 0 dB for one frame. */
  const zorInt32 g = gain == previous || zorInt64{gain} * previous >= 0 ? gain : 0;
  zorGainRamp &ramp = record->ramp;
  zorInt32 q = 30, out = 0;
  zorUInt32 back = 0;
  if (mode == 0 || g < 0) {
    GetDVBAttenuationQ(g, &ramp, &q, &back);
    zorSmoothCoefficients(g, &ramp, 100, 1, &out, q);
  } else {
    zorSmoothCoefficients(-g, &ramp, 100, 1, &out, 30);
  }
  const zorInt64 coefficient = ramp.coefficient, target = ramp.targetGain;
  const zorInt64 half = zorInt64{1} << (q - 1), oneQ30 = zorInt64{1} << 30;
  zorInt32 reached = ramp.currentGain;
  zorPCMDescriptor *d = stream->output;
  if (d != nullptr) {
    const bool inMask = mode == 0 || g < 1;
    for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
      if (!(d->speakerMask >> slot & 1u) || d->sampleBuffer[slot] == nullptr) continue;
      if (((speakerMask >> slot & 1u) != 0) != inMask) continue;
      zorInt32 *x = d->sampleBuffer[slot];
      // Each channel restarts from the same gain, so they all follow an identical ramp.
      zorInt64 c = ramp.currentGain;
      for (zorUInt32 k = 0; k < d->numSamples; ++k) {
        x[k] = zor::fx::sat24((x[k] * c + half) >> q);
        // No step follows the last sample, so `reached` is the gain applied to it and the next
        // frame continues from there.
        if (k + 1 < d->numSamples)
          c = ((c * coefficient + (1 << 29)) >> 30) + ((target * (oneQ30 - coefficient) + (1 << 29)) >> 30);
      }
      reached = static_cast<zorInt32>(c);
    }
  }
  // 4096 is 2^12, the step from Q18 to Q30. A gain still at 2 or more does not fit Q30 and is
  // saturated.
  ramp.currentGain = back ? zor::fx::sat32(zorInt64{reached} * 4096) : reached;
  // Stores the requested gain, not g. After a change from +768 to -768 the next frame sees equal
  // values and applies -768, which limits the 0 dB pass to one frame.
  record->outputGain = gain;
}

}  // extern "C"
