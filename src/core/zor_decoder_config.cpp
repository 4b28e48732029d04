/*
 * Fills a decoder configuration with defaults and checks it before use. The checks run as one
 * chain over the struct: some reject a value, others overwrite it in place and let the chain go
 * on. The struct is therefore both input and output, and its fields may differ after validation.
 */
#include "core/zor_decoder_config.h"

#include "common/zor_debug.h"
#include "common/zor_substream_asset.h"
#include "zor_flib_print.h"

namespace {

constexpr zorUInt32 kLfeBit = 0x20;
constexpr zorUInt32 kValidSpeakerOut[] = {0x21,    0x26,    0x27,     0x3E,      0x3F,   0x66,
                                          0x67,    0x7F,    0x1BF,    0x7A7,     0x407F, 0xA03F,
                                          0x6003F, 0x8007F, 0x30003F, 0x30000020};
constexpr zorUInt32 kMaxUpSampleRate = 96000;
constexpr zorUInt8 kMaxReplacementGroup = 3;
constexpr zorUInt8 kMaxReplacementChannelSet = 15;

// Speakers of a channel mask, bits 0..28, the LFE not counted.
zorInt32 speakersWithoutLfe(zorUInt32 mask) {
  return __builtin_popcount(mask & 0x1FFFFFFFu & ~kLfeBit);
}

// The LFE bit is forced on for the lookup, so 0x6 matches the entry 0x26. Being listed is not
// enough: 0x1BF is in the table but has seven speakers besides the LFE, above the limit of six.
zorInt32 ValidateSpkrOut(zorUInt32 mask) {
  if (mask == 0) return 1;
  const zorUInt32 m = mask | kLfeBit;
  bool listed = false;
  for (zorUInt32 v : kValidSpeakerOut) listed = listed || v == m;
  zorInt32 result = 1;
  if (!listed) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid SpkrOut mask (0x%X)", mask);
    result = 0;
  }
  // The speaker count is checked whether or not the mask is listed.
  if (speakersWithoutLfe(mask) > ZOR_DECODER_MAX_OUTPUT_SPEAKERS) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid SpkrOut mask (0x%X) for K3 decoder (max %d channels)", mask,
              ZOR_DECODER_MAX_OUTPUT_SPEAKERS);
    result = 0;
  }
  return result;
}

zorInt32 ValidateMode(zorUInt32 mode) {
  if (mode <= 1) return 1;
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid operation mode");
  return 0;
}

// Just the upper bound is tested, so negative ids, which select automatically, pass.
zorInt32 ValidateSubStreamID(zorInt32 id) {
  if (id < ZOR_DECODER_MAX_SUBSTREAMS) return 1;
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "substream id (%d) should be less than %d\n", id,
            ZOR_DECODER_MAX_SUBSTREAMS);
  return 0;
}

zorInt32 ValidateAudioPresentationNum(zorInt32 num) {
  if (num < ZOR_DECODER_MAX_AUDIO_PRESENTATIONS) return 1;
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "audio presentation num (%d) should be less than %d\n", num,
            ZOR_DECODER_MAX_AUDIO_PRESENTATIONS);
  return 0;
}

zorInt32 ValidateSoundFieldIndex(zorInt32 *index) {
  if (*index < -1 || *index > 3) {
    *index = -1;
    zor_flib_printf("Invalid sound field config index specified, ignoring");
  }
  return 1;
}

// A rate must be in ZORLL_nFsTbl and at most 96000, so 192000 is reset to 0. The result is 1 even
// then, which keeps the chain going.
zorInt32 ValidateUpSampleRate(zorUInt32 *rate) {
  if (*rate == 0) return 1;
  bool found = false;
  for (zorUInt32 fs : ZORLL_nFsTbl) found = found || fs == *rate;
  if (!found || *rate > kMaxUpSampleRate) {
    *rate = 0;
    zor_flib_printf("Invalid upsamplerate specified, ignoring");
  }
  return 1;
}

zorInt32 ValidateReplacementChannelSet(zorDecoderReplacementPair *pairs) {
  for (zorInt32 i = 0; i < ZOR_DECODER_NUM_REPLACEMENT_PAIRS; ++i) {
    zorDecoderReplacementPair &p = pairs[i];
    bool bad = false;
    if (p.groupIndex > kMaxReplacementGroup) {
      zor_flib_printf("\n\tInvalid replacement group index designated =%d.  Defaulting to 0\n",
                      p.groupIndex);
      p.groupIndex = 0;
      bad = true;
    }
    if (p.channelSetIndex > kMaxReplacementChannelSet) {
      zor_flib_printf("\n\tInvalid replacement chset index designated =%d.\n", p.channelSetIndex);
      p.channelSetIndex = 0;
      bad = true;
    }
    // Both fields of a pair are checked before leaving, but later pairs are not reached, so
    // another bad pair shows up only on a further call.
    if (bad) return 0;
  }
  return 1;
}

}  // namespace

// upSampleRate and replacement are not written here although validation reads them, so the caller
// has to set them, for instance by zeroing the struct first.
void zorDecoderInitConfig(zorDecoderConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  config->speakerOutMask = 0;
  config->mode = 1;
  config->substreamId = -1;
  config->audioPresentation = -1;
  config->soundFieldIndex = -1;
  config->downmixEnabled = 1;
}

zorInt32 zorDecoderValidateConfig(zorDecoderConfig *config) {
  ZOR_CHECK_PTR(config, 0);
  // The chain stops at the first 0: a bad mode leaves the sound-field index and the up-sample rate
  // unrepaired.
  return ValidateSpkrOut(config->speakerOutMask) && ValidateMode(config->mode) &&
         ValidateSubStreamID(config->substreamId) &&
         ValidateAudioPresentationNum(config->audioPresentation) &&
         ValidateSoundFieldIndex(&config->soundFieldIndex) &&
         ValidateUpSampleRate(&config->upSampleRate) &&
         ValidateReplacementChannelSet(config->replacement);
}

// Not part of zorDecoderValidateConfig, since the configuration has no bit depth; callers run it
// separately.
zorInt32 ValidateBitDepth(zorInt32 bits) {
  if (bits == 16 || bits == 24) return 1;
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "invalid bitdepth %d.  Only 16 or 24 is supported", bits);
  return 0;
}
