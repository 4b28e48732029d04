// Stream-derived fields of the mixing record (codes, masks, counts, AMODEs,
// downmix types, the ES set) through the selections, the coefficient build
// and its fold-downs, and the mixing stages over blocks of any layout, three
// calls in a row so that the snapshot and the folded layout carry over.
// Every index must stay inside the record's and the blocks' arrays (the
// sanitizers see it) and a chosen configuration must exist.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zor_debug.h"
#include "common/zor_pcm_descriptor.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

namespace {

// Turns the fuzz input into a mixing configuration and two PCM blocks, then runs selection, the
// coefficient build and the mixing stages on them for three rounds. One Reader feeds everything in
// sequence, so adding, dropping or moving a read shifts the meaning of all later input bytes and
// of any saved corpus. The configuration is cleared once per input but not between rounds, which
// lets a later round meet state left by an earlier one. Results are checked by trapping on
// out-of-range indices and counts.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint32_t byte() {
    // Past the end every read yields 0 and p stays put, so a short input still fills all fields
    // and finishes all three rounds.
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint32_t word() { return byte() | byte() << 8 | byte() << 16 | byte() << 24; }
};

// Overwrites the stream-derived fields and leaves the rest of c as the previous round left them.
// Flags and codes are masked to their field widths, while some counts keep a wider range on
// purpose of reaching the bounds checks in the code under test.
void fill(zorMixingConfig &c, Reader &r) {
  c.oneToOneMode = r.byte() & 1;
  c.oneToOneMixingFlag = r.byte() & 1;
  c.primaryHasAltSurround = r.byte() & 1;
  c.primaryAltSurroundRearOnly = r.byte() & 1;
  c.secondaryHasAltSurround = r.byte() & 1;
  c.primarySpeakerMask = r.word() & 0x1FFFFFFF;
  c.secondarySpeakerMask = r.word() & 0x1FFFFFFF;
  // Gives 0 to 4. With 0 there is no valid configuration, so a selection that still reports one
  // trips the index trap below.
  c.numMixOutConfigs = r.byte() % 5;
  for (auto &m : c.mixOutActivityMask) m = r.word() & 0xFFFF;
  // The full byte range is kept, so a count may exceed ZOR_MIXING_MAX_CHANNELS; a selection that
  // accepts such a configuration traps.
  for (auto &n : c.numMixOutChannels) n = static_cast<zorUInt8>(r.byte());
  c.mixMetadataPresent = r.byte() & 1;
  c.decodeInSecondary = r.byte() & 1;
  c.perChannelMainAudioScale = r.byte() & 1;
  for (auto &row : c.mainAudioScaleCodes)
    for (auto &code : row) code = r.byte() & 0x3F;
  for (auto &row : c.inverseMainAudioScale)
    for (auto &f : row) f = r.byte() & 1;
  c.primarySourceAMODE = r.byte() & 0x3F;
  c.primaryDestinationAMODE = r.byte() & 0x3F;
  c.primarySourceLFE = r.byte() & 1;
  c.numSecDecChannels = r.byte() & 0x1F;
  c.embeddedSixChannel = r.byte() & 1;
  c.embeddedStereo = r.byte() & 1;
  c.totalDecodedChannels = r.byte() & 0x1F;
  c.nuPostMixGainAdjCode = static_cast<zorUInt8>(r.byte());
  for (auto &cfg : c.mixMapMasks)
    for (auto &level : cfg)
      for (auto &m : level) m = r.byte() & 0x3F;
  for (auto &cfg : c.mixCoeffCodes)
    for (auto &level : cfg)
      for (auto &ch : level)
        for (auto &code : ch) code = static_cast<zorUInt8>(r.byte() & 0x3F);
  c.forcedSpeakerOut = r.byte() & 1;
  c.primaryLFEBoost = (r.byte() & 1) ? 103547 : 0;
  // Derived from the boost and not read from the input, so the two fields always agree.
  c.primaryLFEIntoFront = c.primaryLFEBoost != 0;
  c.primaryEmbeddedDownmix = r.byte() & 1;
  c.primaryEmbeddedDownmixType = r.byte() & 0xF;
  for (auto &row : c.primaryEmbeddedDownmixCoeffs)
    for (auto &v : row) v = static_cast<zorInt16>(r.word());
  c.esDownmixMatrixPresent = r.byte() & 1;
  for (auto &w : c.esDownmixMatrix) w = static_cast<zorInt32>(r.word());
}

/* A block over owned buffers: the layout, sample count and widths from the
 * input, every present slot `samples` long. */
struct Block {
  zorPCMDescriptor d{};
  std::vector<zorInt32> samples;
  // Rebuilds the block from scratch, so no pointer or width from an earlier round survives. Slots
  // outside the speaker mask keep a null buffer and zero width but still get the sample rate.
  void fill(Reader &r, zorUInt32 n) {
    std::memset(&d, 0, sizeof d);
    d.speakerMask = r.word() & 0x1FFFFFFF;
    d.numSamples = n;
    const zorUInt32 rate = (r.byte() & 1) ? 96000 : 48000;
    // Sized before the loop takes pointers into it, since a later resize could move the storage.
    // Slot s starts at s * n: with n = 129, slot 3 starts at sample 387.
    samples.assign(static_cast<size_t>(n) * ZOR_PCM_NUM_SLOTS, 0);
    for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
      d.sampleRate[slot] = rate;
      if (!(d.speakerMask >> slot & 1u)) continue;
      d.sampleBuffer[slot] = samples.data() + static_cast<size_t>(slot) * n;
      d.bitWidth[slot] = static_cast<zorUInt16>(16 + (r.byte() & 1) * 8);
      // Only every seventh sample comes from the input, the others stay zero; n = 129 costs 19
      // words per slot. The shift brings each value into signed 24-bit range.
      for (zorUInt32 k = 0; k < n; k += 7) d.sampleBuffer[slot][k] = static_cast<zorInt32>(r.word()) >> 8;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  static zorMixingConfig c;
  // c is static, so without this clear a result would depend on the inputs run before it and a
  // crash might not reproduce.
  std::memset(&c, 0, sizeof c);
  zorMixingInitConfig(&c);
  Reader r{data, size};
  for (int round = 0; round < 3; ++round) {
    fill(c, r);
    c.primarySubSubFrameIndex = static_cast<zorUInt32>(round & 1);
    // The index runs 0, 1, 0 over the rounds, so the stored flag is dropped in rounds 0 and 2 and
    // only round 1 can start with what its predecessor stored.
    if (c.primarySubSubFrameIndex == 0) c.prevStored = 0;
    const zorInt32 found = c.oneToOneMode ? zorMixingFindOneToOneMixConfig(&c)
                                          : zorMixingFindNonOneToOneMixConfig(&c);
    if (found) {
      if (c.mixOutConfigIndex >= c.numMixOutConfigs) __builtin_trap();
      if (c.numMixOutChannels[c.mixOutConfigIndex] > ZOR_MIXING_MAX_CHANNELS) __builtin_trap();
      if (c.downmixLevelIndex >= ZOR_MIXING_NUM_DOWNMIX_LEVELS) __builtin_trap();
    } else {
      c.mixOutConfigIndex = r.byte();  // a caller's index, bounded by the build
    }
    // An odd byte runs the coefficient build by itself and ends the round; an even one goes on to
    // the mixing stages.
    if (r.byte() & 1) {
      zorMixingLookUpAssetMixCoefArray(&c);
      continue;
    }
    static Block primary, secondary;
    // Gives 1, 129, 257 or 385 samples, the same for both blocks.
    const zorUInt32 n = 1 + (r.byte() & 3) * 128;
    primary.fill(r, n);
    secondary.fill(r, n);
    c.mixerDRCControlCode = r.byte() & 3;
    c.hdDvdMixing = r.byte() & 1;
    c.userMixRatio = static_cast<zorInt32>(r.word() & 0x3FFFFFFF);
    zorMixingMixPrimaryAndSecondary(&c, static_cast<zorInt32>(r.byte() % 4), &primary.d, &secondary.d, r.byte() & 1);
    zorMixingMixPrimaryAndSecondaryWithNoMixingCoeff(&c, &primary.d, &secondary.d);
    static zorMixingInterpolation work;
    const zorPCMDescriptor *interpolated = nullptr;
    if (zorMixingInterpolate96to192(&c, &secondary.d, &work, &interpolated) == 1 && interpolated &&
        interpolated->numSamples > ZOR_MIXING_INTERPOLATION_SAMPLES)
      __builtin_trap();
  }
  return 0;
}
