// LBR adapter: asset header, decoder life cycle, frame copy, sub-frame decode
// and the conversion of the decoded PCM into the player's channel buffers.
#include "lbr_decoder_api/zor_lbr_decoder_api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_speaker_masks.h"
#include "player/zor_fade_in.h"

extern "C" {

// Entry n is the system bit of LBR bit n, so LBR bit 0 is system bit 0x2. The 25 entries are
// distinct single bits, which is what makes the inverse below possible; change both tables
// together. The order matters as well: zorLBRDecoderMapChannels hands out decoded channels in the
// order of this table.
const zorUInt32 ZOR_LBR_SPEAKER_MASK_TO_SPEAKER_MASK_CONVERT_TABLE[25] = {
    0x2,     0x4,     0x1,     0x20,     0x8,      0x10,     0x800,    0x1000,   0x40,
    0x200,   0x400,   0x80000, 0x2000,   0x4000,   0x8000,   0x800000, 0x400000, 0x1000000,
    0x80,    0x100,   0x10000, 0x20000,  0x40000,  0x100000, 0x200000};

// The inverse of the table above: system bit n to its LBR bit.
const zorUInt32 ZOR_SPEAKER_MASK_TO_LBR_SPEAKER_MASK_CONVERT_TABLE[25] = {
    0x4,      0x1,      0x2,      0x10,     0x20,      0x8,      0x100,    0x40000, 0x80000,
    0x200,    0x400,    0x40,     0x80,     0x1000,    0x2000,   0x4000,   0x100000, 0x200000,
    0x400000, 0x800,    0x800000, 0x1000000, 0x10000,  0x8000,   0x20000};

}  // extern "C"

namespace {

// Indexed by the header's 8-bit rate code, which must be checked against 16 first; code 12 gives
// 48000.
constexpr zorUInt32 kSampleRates[16] = {8000,   16000,  32000, 64000, 128000, 22050, 44100, 88200,
                                        176400, 352800, 12000, 24000, 48000, 96000, 192000, 384000};
// A header of this format carries no fields of its own and reuses those of the last header that
// was applied.
constexpr zorUInt32 kFormatNoFields = 1;
constexpr zorUInt32 kFormatFields = 2;
constexpr zorUInt32 kAllChannels = 0xFFFFFFFFu;
// These three are header flag bits moved up by eight, so they can appear in streamFlags.
constexpr zorUInt32 kFlag24Bit = 0x100, kFlagLfe = 0x200, kFlagExtraChannels = 0x2000;
// The adapter adds these two to decoderFlags itself. They lie above the bits a header can set, so
// streamFlags still describes the stream alone.
constexpr zorUInt32 kFlagNonInterleaved = 0x10000, kFlagStereoOnly = 0x20000;

// Rounds the storage address up to the next multiple of align: base 1003 with align 16 gives 1018
// / 16 * 16 = 1008. An align of 0 counts as 1, which also keeps the division valid. The result can
// lie up to align - 1 bytes into the storage.
LBRDEC_Decoder *alignedStorage(zorLBRDecoderState *s, zorUInt32 align) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(s->decoderStorage);
  const uintptr_t a = align == 0 ? 1 : align;
  return reinterpret_cast<LBRDEC_Decoder *>((base + a - 1) / a * a);
}

// The state is trusted only when all three marks agree: the area may have
// been the CA decoder's scratch since it was set up.
bool trusted(zorLBRDecoderState *s) {
  if (s->decoderPlaced != 1 || s->checkWord != ZOR_LBR_STATE_CHECK_WORD) return false;
  zorUInt32 align = 0;
  // Called for the alignment alone. The expected address is worked out afresh from where the state
  // lies now, so a state copied elsewhere, whose pointer still leads into the old storage, fails
  // the comparison.
  LBRDEC_Sizeof(&align);
  return s->decoder == alignedStorage(s, align);
}

zorUInt32 place(zorLBRDecoderState *s) {
  zorUInt32 align = 0;
  const zorUInt32 bytes = LBRDEC_Sizeof(&align);
  if (align == 0) align = 1;
  // Reserves the worst-case padding, since the start of the storage may be misaligned: 100 bytes
  // at alignment 16 need 115.
  if (bytes + (align - 1) > sizeof(s->decoderStorage)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "LBR memory too small\n");
    return 0;
  }
  // Sets the three marks the check above compares. No decoder exists yet; decoderCreated stays as
  // it is until LBRDEC_Initialize succeeds.
  s->decoder = alignedStorage(s, align);
  s->decoderPlaced = 1;
  s->checkWord = ZOR_LBR_STATE_CHECK_WORD;
  return 1;
}

// Swaps the two bytes of a 16-bit header field, so 0x1234 becomes 0x3412; higher bits of the
// argument are dropped.
zorUInt16 swap16(zorUInt32 v) { return static_cast<zorUInt16>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF)); }

// The header-derived fields, saved so that a refused header leaves the last
// good ones in place.
struct Derived {
  // save() fills this struct by position, so the order here must match its initialiser list. A new
  // header-derived field needs a place here, in save() and in restore(), or a refused header would
  // leave it changed.
  zorUInt16 version, sampleWidth, channelCount, outputChannelCount;
  zorUInt32 speakerActivityMask, sampleRate, bitRate, nominalBitRate, streamFlags, decoderFlags;
  zorUInt32 targetSampleRate, oneToOneMapping, useEmbeddedStereoDownmix, outputSpeakerMask;
  zorUInt32 lbrSpeakerMask, sourceAmode, descriptorFlags, lfePresent, firstHeaderSeen, lastBitRate;
  zorUInt32 samplesPerFrame, samplesPerSubframe;
};

Derived save(const zorLBRDecoderState &s) {
  return {s.version,          s.sampleWidth,         s.channelCount,        s.outputChannelCount,
          s.speakerActivityMask, s.sampleRate,       s.bitRate,             s.nominalBitRate,
          s.streamFlags,      s.decoderFlags,        s.targetSampleRate,    s.oneToOneMapping,
          s.useEmbeddedStereoDownmix, s.outputSpeakerMask, s.lbrSpeakerMask, s.sourceAmode,
          s.descriptorFlags,  s.lfePresent,          s.firstHeaderSeen,     s.lastBitRate,
          s.samplesPerFrame,  s.samplesPerSubframe};
}

// Puts back the derived fields only. The raw header fields, initParams, the frame buffer and the
// decoder itself are not covered.
void restore(zorLBRDecoderState &s, const Derived &d) {
  s.version = d.version;
  s.sampleWidth = d.sampleWidth;
  s.channelCount = d.channelCount;
  s.outputChannelCount = d.outputChannelCount;
  s.speakerActivityMask = d.speakerActivityMask;
  s.sampleRate = d.sampleRate;
  s.bitRate = d.bitRate;
  s.nominalBitRate = d.nominalBitRate;
  s.streamFlags = d.streamFlags;
  s.decoderFlags = d.decoderFlags;
  s.targetSampleRate = d.targetSampleRate;
  s.oneToOneMapping = d.oneToOneMapping;
  s.useEmbeddedStereoDownmix = d.useEmbeddedStereoDownmix;
  s.outputSpeakerMask = d.outputSpeakerMask;
  s.lbrSpeakerMask = d.lbrSpeakerMask;
  s.sourceAmode = d.sourceAmode;
  s.descriptorFlags = d.descriptorFlags;
  s.lfePresent = d.lfePresent;
  s.firstHeaderSeen = d.firstHeaderSeen;
  s.lastBitRate = d.lastBitRate;
  s.samplesPerFrame = d.samplesPerFrame;
  s.samplesPerSubframe = d.samplesPerSubframe;
}

// Moves both cursors of each channel back to the start: the staging bytes the decoder writes and
// the 32-bit samples made from them. The two must move together, and the output sizes are left
// alone.
void resetCursors(zorLBRDecoderState *s) {
  for (int c = 0; c < ZOR_LBR_MAX_CHANNELS; ++c) {
    s->outputs[c].data = s->pcmStaging[c];
    s->writeCursor[c] = s->samples[c];
  }
}

// Sub-frames accumulate behind the cursors only as far as the buffers reach
// (a whole frame of at most 1024 samples).
bool nextSubframeFits(const zorLBRDecoderState &s) {
  // Signed on purpose, as the sums below mix these with pointer differences.
  const std::ptrdiff_t n = s.samplesPerSubframe;
  const std::ptrdiff_t bytes = n * (s.sampleWidth / 8u);
  for (int c = 0; c < ZOR_LBR_MAX_CHANNELS; ++c) {
    // A cursor before its buffer, as the null ones of a freshly wiped state, counts as not
    // fitting, so the caller resets it before use.
    if (s.writeCursor[c] < s.samples[c] || s.outputs[c].data < s.pcmStaging[c]) return false;
    // With 256 samples a sub-frame, four fill the 1024 and the fifth no longer fits, which sends
    // the cursors back to the start.
    if (s.writeCursor[c] - s.samples[c] + n > ZOR_LBR_SAMPLES_PER_CHANNEL) return false;
    if (s.outputs[c].data - s.pcmStaging[c] + bytes > ZOR_LBR_STAGING_BYTES) return false;
  }
  return true;
}

// The decoder's output geometry must fit the adapter's buffers.
zorUInt32 setUpOutputs(zorLBRDecoderState *s) {
  // Reads what LBRDEC_Initialize left in initParams, so it must follow a successful creation.
  // Nothing in the state is changed until the checks have passed.
  const zorUInt32 channels = s->outputChannelCount;
  const zorUInt32 bytes = s->sampleWidth / 8u;
  // The zero test also protects the division below. With the embedded stereo downmix the source's
  // channel count went into initParams, so it must have become 2 by now or the header is refused.
  if (channels == 0 || channels > ZOR_LBR_MAX_CHANNELS || s->initParams.channels != channels) return 0;
  // For 12288 bytes a frame, two channels and 24 bits: 6144 bytes a channel, 2048 samples, and 128
  // samples in each of the sixteen sub-frames.
  const zorUInt32 perChannel = s->initParams.pcmBytesPerFrame / channels;
  const zorUInt32 samplesPerFrame = perChannel / bytes;
  const zorUInt32 perSubframe = samplesPerFrame / ZOR_LBR_UNITS_PER_FRAME;
  if (perSubframe == 0 || perSubframe > ZOR_LBR_SAMPLES_PER_CHANNEL ||
      perSubframe * bytes > ZOR_LBR_STAGING_BYTES)
    return 0;
  for (int c = 0; c < ZOR_LBR_MAX_CHANNELS; ++c) {
    // Never more than the staging buffer behind it, whatever a frame needs.
    s->outputs[c].size = perChannel < ZOR_LBR_STAGING_BYTES ? perChannel : ZOR_LBR_STAGING_BYTES;
  }
  resetCursors(s);
  s->samplesPerFrame = samplesPerFrame;
  s->samplesPerSubframe = perSubframe;
  s->subframesPerFrame = ZOR_LBR_UNITS_PER_FRAME;
  return 1;
}

// Only logs; the caller decides what a failure does to the counters and the result.
void reportDecodeError(zorInt32 code) {
  if (code == -10)
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Checksum failure when decoding LBR frame");
  else if (code == -11)
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Invalid Bitstream value when decoding LBR frame");
  else
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error %d decoding LBR frame", static_cast<int>(code));
}

// Covers the codes of LBRDEC_Initialize. The texts are string literals, so the caller has nothing
// to free.
const char *initialiseErrorText(zorInt32 code) {
  switch (code) {
    case -7: return "Invalid samples per frame";
    case -6: return "Out of memory";
    case -5: return "Invalid data length";
    case -4: return "Incompatible bitstream version";
    case -3: return "Invalid sample rate";
    case -2: return "Invalid number of channels";
    case -1: return "Invalid bit rate";
    default: return "Unknown Error";
  }
}

// The player gives up a frame whose sub-frame failed and hands over the next
// one, while the decoder, which parses a frame only at its sub-frame 0, is
// still inside the old frame: its remaining sub-frames are decoded (from the
// old bytes, still in place) and dropped, so that the new frame starts at
// sub-frame 0.
void finishAbandonedFrame(zorLBRDecoderState *s) {
  // Zero means the last frame was finished or none was begun, so there is nothing to catch up on.
  if (s->subframeCounter == 0) return;
  if (s->decoderCreated) {
    LBR_Buffer scratch[ZOR_LBR_MAX_CHANNELS];
    // With the counter at 5 this decodes sub-frames 5 to 15. It has to happen before the next
    // header is read, because that overwrites the frame buffer and frame.size.
    for (zorUInt32 k = s->subframeCounter; k < ZOR_LBR_UNITS_PER_FRAME; ++k) {
      // The scratch descriptors point to the start of the staging buffers in every round, so the
      // dropped PCM overwrites itself and the real output cursors stay where they are.
      for (int c = 0; c < ZOR_LBR_MAX_CHANNELS; ++c) scratch[c] = {s->outputs[c].size, s->pcmStaging[c]};
      LBRDEC_DecodeSubFrame(s->decoder, &s->frame, scratch, nullptr);
    }
  }
  // Closes the frame in the counters as the sixteenth sub-frame would have done, except that an
  // abandoned frame is not added to errorFreeFrameCount.
  if (s->frameError) s->anyFrameError = 1;
  s->subframeCounter = 0;
  s->frameError = 0;
  ++s->frameCount;
}

}  // namespace

extern "C" {

// Reports the full three-mark check, not just the decoderPlaced field.
zorUInt32 zorLBRDecoderIsPlaced(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR(state, 0u);
  return trusted(state) ? 1u : 0u;
}

// Translates bit by bit, so 0x3 becomes 0x4 | 0x1 = 0x5. Bits 25 and up have no LBR counterpart
// and are dropped.
void zorLBRDecoderConvertSpeakerMaskToLBRSpeakerMask(zorUInt32 mask, zorUInt32 *lbrMask) {
  ZOR_CHECK_PTR_VOID(lbrMask);
  zorUInt32 out = 0;
  for (int n = 0; n < 25; ++n)
    if (mask & (1u << n)) out |= ZOR_SPEAKER_MASK_TO_LBR_SPEAKER_MASK_CONVERT_TABLE[n];
  *lbrMask = out;
}

// The way back through the other table: 0x5 becomes 0x2 | 0x1 = 0x3.
void zorLBRDecoderConvertLBRSpeakerMaskToSpeakerMask(zorUInt32 lbrMask, zorUInt32 *mask) {
  ZOR_CHECK_PTR_VOID(mask);
  zorUInt32 out = 0;
  for (int n = 0; n < 25; ++n)
    if (lbrMask & (1u << n)) out |= ZOR_LBR_SPEAKER_MASK_TO_SPEAKER_MASK_CONVERT_TABLE[n];
  *mask = out;
}

// The index is the number of set mask bits below the wanted one: bit 0x8 in mask 0x2B has bits 0
// and 1 below it and gets index 2. The argument must be a single bit; a combination matches no
// slot and returns 0. On 0 the index is not written.
zorUInt32 zorLBRDecoderGetChannelIndexInMask(zorUInt32 bit, zorUInt32 mask, zorUInt32 *index) {
  ZOR_CHECK_PTR(index, 0u);
  zorUInt32 n = 0;
  for (zorUInt32 b = 0; b < ZOR_PCM_NUM_SLOTS; ++b) {
    const zorUInt32 m = 1u << b;
    if (m == bit) {
      if (!(mask & m)) return 0;
      *index = n;
      return 1;
    }
    if (mask & m) ++n;
  }
  return 0;
}

// The reverse lookup, counting from zero: n = 2 in mask 0x2B gives 0x8. With too few speakers in
// the mask it returns 0 and leaves *bit alone.
zorUInt32 zorLBRDecoderGetNthSpeakerInMask(zorUInt32 n, zorUInt32 mask, zorUInt32 *bit) {
  ZOR_CHECK_PTR(bit, 0u);
  zorUInt32 k = 0;
  for (zorUInt32 b = 0; b < ZOR_PCM_NUM_SLOTS; ++b) {
    if (!(mask & (1u << b))) continue;
    if (k++ == n) {
      *bit = 1u << b;
      return 1;
    }
  }
  return 0;
}

// A requested target rate takes precedence over the stream's own, since the decoder was then set
// up to deliver the target rate.
zorUInt32 zorLBRDecoderGetSampleRate(const zorLBRDecoderState *state) {
  ZOR_CHECK_PTR(state, 0u);
  return state->targetSampleRate != 0 ? state->targetSampleRate : state->sampleRate;
}

zorUInt32 zorLBRDecoderInitialize(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings) {
  ZOR_CHECK_PTR(state, 0u);
  // Also clears firstHeaderSeen and the previous settings, so a header without fields is refused
  // until a full one has been applied. Everything else in this function must come after the wipe.
  std::memset(state, 0, sizeof(*state));
  for (int c = 0; c < ZOR_LBR_MAX_CHANNELS; ++c) state->samplePointer[c] = state->samples[c];
  zorLBRDecoderSetUpDownmixer(state, downmixSettings);
  return place(state);
}

// Drops the marks and the pointer but keeps the buffers and header fields. The header decoder
// relies on this when it ends a decoder in the middle of a header and places a new one with the
// values just read.
void zorLBRDecoderForgetState(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR_VOID(state);
  state->decoder = nullptr;
  state->decoderPlaced = 0;
  state->checkWord = 0;
  state->decoderCreated = 0;
}

zorInt32 zorLBRDecoderDeinitialize(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR(state, 0);
  if (!trusted(state)) {
    // Nothing of ours to end: never follow pointers an overwritten area holds.
    zorLBRDecoderForgetState(state);
    return 0;
  }
  // Returns the library's own result, or 0 when storage was placed but no decoder had been created
  // in it.
  const zorInt32 result = state->decoderCreated ? LBRDEC_Deinitialize(state->decoder) : 0;
  zorLBRDecoderForgetState(state);
  return result;
}

// On entry frame.size is the largest frame the decoder accepts; on return it is the number of
// bytes copied. The callers must therefore set it again from initParams.maxFrameBytes before each
// call.
zorUInt32 zorLBRDecoderPrepareEncodedFrame(zorLBRDecoderState *state, zorBitstreamSegment *segment) {
  ZOR_CHECK_PTR(state, 0u);
  ZOR_CHECK_PTR(segment, 0u);
  if (zorBitstream32bitWordsToEnd(segment) < 16) return 0;
  // At most what the component holds and what the buffer holds.
  zorUInt32 n = state->frame.size;
  // Whole bytes only, and none when bitsLeft is zero or negative: 12007 bits left give 1500 bytes.
  const zorUInt32 left = segment->bitsLeft > 0 ? static_cast<zorUInt32>(segment->bitsLeft) / 8u : 0u;
  if (n > left) n = left;
  if (n > ZOR_LBR_FRAME_BUFFER_BYTES) n = ZOR_LBR_FRAME_BUFFER_BYTES;
  // Read through the bit reader rather than with memcpy, so the data need not start on a byte
  // boundary.
  for (zorUInt32 i = 0; i < n; ++i)
    state->frameBuffer[i] = static_cast<zorUInt8>(zor::bits::extractUnsigned(segment, 8));
  // Zeroes the tail, so that no bytes of an earlier, longer frame remain behind a short one.
  std::memset(state->frameBuffer + n, 0, sizeof(state->frameBuffer) - n);
  state->frameBytesCopied = n;
  state->frame.size = n;
  state->frame.data = state->frameBuffer;
  return 1;
}

zorInt32 zorLBRDecoderAllocateAndInitialiseRealLBRDecoder(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR(state, 0);
  LBRDEC_InitParams &p = state->initParams;
  p.version = state->version;
  p.sampleRate = state->sampleRate;
  p.bitRate = state->bitRate;
  p.nominalBitRate = state->nominalBitRate;
  p.flags = state->decoderFlags;
  p.channels = state->channelCount;
  // After a de-initialisation the marks are gone, so the storage is normally placed again here.
  if (!trusted(state) && !place(state)) return 0;
  if (state->targetSampleRate != 0) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Changing sample rate to %lu Hz...",
              static_cast<unsigned long>(state->targetSampleRate));
    // Must come before LBRDEC_Initialize, which takes the adjusted parameters from the same
    // struct.
    const zorInt32 r = LBRDEC_ChangeSampleRate(&p, state->targetSampleRate);
    if (r != 0) ZOR_DEBUG(ZOR_DEBUG_DEBG, "\nError %d: Invalid sample rate\n", static_cast<int>(r));
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Original sample rate is changed to %lu Hz \n",
              static_cast<unsigned long>(state->targetSampleRate));
    if (r != 0) return 0;
  }
  const zorInt32 r = LBRDEC_Initialize(state->decoder, &p);
  if (r != 0) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "\nError %d initializing LBR decoder: %s\n", static_cast<int>(r),
              initialiseErrorText(r));
    return 0;
  }
  // Set after success only. On a failure the caller clears the flag, which forces a new attempt at
  // the next header.
  state->decoderCreated = 1;
  return 1;
}

zorUInt32 zorLBRDecoderCheckForReinit(zorLBRDecoderState *state, zorBitstreamSegment *segment) {
  ZOR_CHECK_PTR(state, 1u);
  (void)segment;
  const auto &prev = state->previous;
  // These settings cannot change under a running decoder, so a difference in any of them means a
  // rebuild. The bit rate is left out because it can be changed in place below.
  const bool differs = state->decoderCreated == 0 || state->version != prev.version ||
                       state->sampleRate != prev.sampleRate || state->sampleWidth != prev.sampleWidth ||
                       state->streamFlags != prev.streamFlags || state->channelCount != prev.channelCount ||
                       state->targetSampleRate != prev.targetSampleRate ||
                       state->useEmbeddedStereoDownmix != prev.useEmbeddedStereoDownmix;
  if (differs) {
    // The rebuild takes the current bit rate anyway, so noting it here avoids a needless rate
    // change at the next header.
    state->lastBitRate = state->bitRate;
    return 1;
  }
  if (state->bitRate == state->lastBitRate) return 0;
  LBRDEC_InitParams &p = state->initParams;
  p.version = state->version;
  p.sampleRate = state->sampleRate;
  p.bitRate = state->bitRate;
  p.nominalBitRate = state->nominalBitRate;
  p.flags = state->streamFlags;
  state->lastBitRate = state->bitRate;
  // The order counts: maxFrameBytes is looked at after the call has had its chance to update it. A
  // refused change, or a limit under the 4 bytes the frame parser demands, falls back to a
  // rebuild.
  if (LBRDEC_ChangeBitRate(state->decoder, &p) != 0 || p.maxFrameBytes < 4) return 1;
  return 0;
}

zorInt32 zorLBRDecoderDecodeHeader(zorLBRDecoderState *state, zorBitstreamSegment *segment,
                                   const zorSubstreamAsset *asset, zorUInt32 targetSampleRate,
                                   zorUInt32 speakerOutMask, zorUInt32 configuredMask, struct zorFadeIn *fadeIn,
                                   zorUInt32 *fadeInReset) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(segment, 0);
  // Works in stages: read the raw fields, derive the settings, prepare the downmixer, then either
  // keep the running decoder or build a new one, and finally copy the frame. Later stages read
  // what earlier ones stored in the state, so the order matters.
  zorLBRDecoderState &s = *state;
  const Derived good = save(s);
  // The downmixer is set up for the new layout before the decoder is
  // created: a refusal puts back the one the last good header left.
  const zorDownmixer goodDownmixer = s.downmixer;
  // Undoes the derived fields and the downmixer. Bits already taken from the segment are not given
  // back.
  auto refuse = [&]() {
    restore(s, good);
    s.downmixer = goodDownmixer;
    return 0;
  };

  s.sync = 0;
  // Clearing formatCode matters: with a wrong sync word it is not read, stays 0 and ends in the
  // unexpected-format branch rather than reusing the last header's code.
  s.formatCode = s.rateCode = s.headerFlags = s.bitRateHigh = 0;
  s.activityMaskLE = s.versionLE = s.bitRateLow = s.nominalBitRateLow = 0;
  s.speakerOutMask = speakerOutMask;
  s.sync = zorBitstreamExtractBitsUnsigned(segment, 32);
  if (s.sync == ZOR_LBR_HEADER_SYNC) s.formatCode = static_cast<zorUInt8>(zorBitstreamExtractBitsUnsigned(segment, 8));

  if (s.formatCode == kFormatFields) {
    // The seven fields, 88 bits in all, are read before any of them is judged, so the segment
    // stands behind them even when the rate code is refused.
    s.rateCode = static_cast<zorUInt8>(zorBitstreamExtractBitsUnsigned(segment, 8));
    s.activityMaskLE = static_cast<zorUInt16>(zorBitstreamExtractBitsUnsigned(segment, 16));
    s.versionLE = static_cast<zorUInt16>(zorBitstreamExtractBitsUnsigned(segment, 16));
    s.headerFlags = static_cast<zorUInt8>(zorBitstreamExtractBitsUnsigned(segment, 8));
    s.bitRateHigh = static_cast<zorUInt8>(zorBitstreamExtractBitsUnsigned(segment, 8));
    s.bitRateLow = static_cast<zorUInt16>(zorBitstreamExtractBitsUnsigned(segment, 16));
    s.nominalBitRateLow = static_cast<zorUInt16>(zorBitstreamExtractBitsUnsigned(segment, 16));
    if (s.rateCode >= 16) {
      // The stream's rate stays the last good one (the frame is refused).
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "Invalid LBR sample rate code %d", static_cast<int>(s.rateCode));
      return refuse();
    }
    s.sampleRate = kSampleRates[s.rateCode];
    s.speakerActivityMask = swap16(s.activityMaskLE);
    s.version = swap16(s.versionLE);
    // Both rates are 20 bits wide and share bitRateHigh: its low four bits top the bit rate, its
    // high four the nominal one. With bitRateHigh 0x21 and a swapped low word of 0x86A0 the bit
    // rate is 0x186A0 = 100000, and the nominal rate starts from 0x20000.
    s.bitRate = swap16(s.bitRateLow) + (static_cast<zorUInt32>(s.bitRateHigh & 0x0Fu) << 16);
    s.nominalBitRate = swap16(s.nominalBitRateLow) + (static_cast<zorUInt32>(s.bitRateHigh & 0xF0u) << 12);
    s.targetSampleRate = targetSampleRate;
    // In effect header bits 0 to 5 move up by eight and bits 6 and 7 are dropped: 0x27 becomes
    // 0x2700.
    s.streamFlags = ((s.headerFlags & 0x01u) ? kFlag24Bit : 0u) | ((s.headerFlags & 0x02u) ? kFlagLfe : 0u) |
                    ((s.headerFlags & 0x20u) ? kFlagExtraChannels : 0u) |
                    (static_cast<zorUInt32>(s.headerFlags & 0x1Cu) << 8);
  } else if (s.formatCode == kFormatNoFields) {
    // Only after a header that was applied.
    if (s.firstHeaderSeen == 0) return refuse();
  } else {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error reading LBR header - unexpected format code %d", static_cast<int>(s.formatCode));
    return refuse();
  }

  // Covered by the saved fields, so if the very first header is refused further down, the flag
  // goes back to 0.
  if (s.firstHeaderSeen == 0) {
    s.lastBitRate = s.bitRate;
    s.firstHeaderSeen = 1;
  }
  s.frame.size = s.initParams.maxFrameBytes;

  // A channel count in the asset wins over the count derived from the activity mask; either is cut
  // to the adapter's channel buffers.
  zorUInt32 channels = (asset != nullptr && asset->nuTotalNumChannels != 0)
                           ? asset->nuTotalNumChannels
                           : zorGetNumSpeakersFromSpeakerActMask(s.speakerActivityMask);
  if (channels > ZOR_LBR_MAX_CHANNELS) channels = ZOR_LBR_MAX_CHANNELS;
  s.channelCount = static_cast<zorUInt16>(channels);
  s.outputChannelCount = static_cast<zorUInt16>(channels);

  s.outputSpeakerMask = zorConvertSpkrActMaskToSpkrMask(s.speakerActivityMask);
  // Taken before the stereo case below replaces outputSpeakerMask, so lbrSpeakerMask keeps
  // describing the source layout.
  zorLBRDecoderConvertSpeakerMaskToLBRSpeakerMask(s.outputSpeakerMask, &s.lbrSpeakerMask);
  s.oneToOneMapping = asset != nullptr ? asset->one2OneMapChannels2Speakers.bOne2OneMapping : 1u;
  const zorUInt32 representation = asset != nullptr ? asset->nuRepresentationType : 0u;
  // When channels are not mapped one to one to speakers, these two representation types fix the
  // arrangement directly; otherwise it is derived from the speaker mask.
  if (s.oneToOneMapping == 0 && representation == 2) {
    s.sourceAmode = 4;
    s.descriptorFlags = 2;
  } else if (s.oneToOneMapping == 0 && representation == 3) {
    s.sourceAmode = 2;
    s.descriptorFlags = 4;
  } else {
    zorLBRDecoderDeriveAMODEFromChMask(s.outputSpeakerMask, &s.sourceAmode);
    s.descriptorFlags = 0;
  }
  s.lfePresent = (s.outputSpeakerMask & 0x20u) ? 1u : 0u;

  // Only 24 or 16 can result, so sampleWidth / 8 is 3 or 2, the two sizes the PCM conversion
  // handles.
  s.sampleWidth = (s.streamFlags & kFlag24Bit) ? 24 : 16;
  // Non-interleaved output is requested every time, because the adapter hands the decoder one
  // buffer per channel.
  s.decoderFlags = s.streamFlags | kFlagNonInterleaved;
  s.useEmbeddedStereoDownmix = zorLBRDecoderNeedToUseEmbededdedStereoDownmix(state, speakerOutMask, configuredMask);
  if (s.useEmbeddedStereoDownmix) {
    // Has to be set before the reinit check and the creation. The downmix switch is among the
    // compared settings, so turning it on or off rebuilds the decoder with the new flags.
    s.decoderFlags |= kFlagStereoOnly;
    s.outputChannelCount = 2;
    s.outputSpeakerMask = speakerOutMask;
  } else if (speakerOutMask != 0) {
    // Without a downmix the downmixer takes the source layout as its
    // destination: a new layout starts again from the configured one.
    if (s.sourceAmode != good.sourceAmode || s.lfePresent != good.lfePresent)
      zorDownmixerInitialise(&s.downmixer, &s.downmixerSettings);
    // The defaults for this layout are loaded first and scaled after, on every header that takes
    // this branch.
    zorDownmixerInitialiseDefaultCoefficients(&s.downmixer, static_cast<zorInt32>(s.sourceAmode),
                                              static_cast<zorInt32>(s.lfePresent));
    zorDownmixerScaleCoefficients(&s.downmixer);
  }

  if (!zorLBRDecoderCheckForReinit(state, segment)) {
    // The check may have changed the bit rate and with it maxFrameBytes, so the size set further
    // up can be out of date.
    s.frame.size = s.initParams.maxFrameBytes;
    s.frame.data = s.frameBuffer;
    if (!zorLBRDecoderPrepareEncodedFrame(state, segment)) return 0;
    return 1;
  }

  // The old decoder is ended before its storage is used for the new one.
  zorLBRDecoderDeinitialize(state);
  // The flag makes the reset happen once: a caller that passes 0 finds 1 afterwards, and later
  // rebuilds under the same flag leave the fade alone. Without a flag there is no reset.
  if (fadeInReset != nullptr && *fadeInReset == 0) {
    if (fadeIn != nullptr) zorResetFadeIn(fadeIn, kAllChannels);
    *fadeInReset = 1;
  }
  if (!zorLBRDecoderAllocateAndInitialiseRealLBRDecoder(state) || !setUpOutputs(state)) {
    // No decoder runs until a creation succeeds.
    state->decoderCreated = 0;
    return refuse();
  }
  s.frame.size = s.initParams.maxFrameBytes;
  s.frame.data = s.frameBuffer;
  if (!zorLBRDecoderPrepareEncodedFrame(state, segment)) return 0;
  s.ancillary.size = ZOR_LBR_FRAME_BUFFER_BYTES;
  s.ancillary.data = s.ancillaryBuffer;

  // Recorded once the new decoder exists and its frame is copied. The path that keeps the decoder
  // returns earlier, since the compared settings are equal there and lastBitRate follows the bit
  // rate.
  s.previous.version = s.version;
  s.previous.speakerActivityMask = s.speakerActivityMask;
  s.previous.sampleRate = s.sampleRate;
  s.previous.sampleWidth = s.sampleWidth;
  s.previous.bitRate = s.bitRate;
  s.previous.nominalBitRate = s.nominalBitRate;
  s.previous.streamFlags = s.streamFlags;
  s.previous.decoderFlags = s.decoderFlags;
  s.previous.channelCount = s.channelCount;
  s.previous.targetSampleRate = s.targetSampleRate;
  s.previous.useEmbeddedStereoDownmix = s.useEmbeddedStereoDownmix;
  return 1;
}

zorUInt32 zorLBRFrameParser(zorLBRDecoderState *state, const zorDecoderConfig *downmixSettings,
                            zorBitstreamSegment *segment, const zorSubstreamAsset *asset,
                            zorUInt32 speakerOutMask, zorUInt32 configuredMask, zorUInt32 *subframeCount,
                            zorUInt32 targetSampleRate, struct zorFadeIn *fadeIn, zorUInt32 *fadeInReset) {
  ZOR_CHECK_PTR(state, 0u);
  ZOR_CHECK_PTR(segment, 0u);
  ZOR_CHECK_PTR(subframeCount, 0u);
  // Covers both the first call and an area overwritten since; either way the state starts from
  // zero.
  if (!trusted(state) && !zorLBRDecoderInitialize(state, downmixSettings)) return 0;
  finishAbandonedFrame(state);
  // The ancillary destination takes as much as its buffer holds.
  state->ancillary.size = ZOR_LBR_FRAME_BUFFER_BYTES;
  state->ancillary.data = state->ancillaryBuffer;
  // Lets the first sub-frame of this frame parse its ancillary data again.
  state->ancillaryParsed = 0;
  const zorInt32 header = zorLBRDecoderDecodeHeader(state, segment, asset, targetSampleRate, speakerOutMask,
                                                    configuredMask, fadeIn, fadeInReset);
  if (header != 1) return 0;
  // A separate descriptor goes in with the copied byte count and comes back with the frame's real
  // size, leaving state->frame alone until the size has been checked.
  LBR_Buffer probe = {state->frameBytesCopied, state->frameBuffer};
  if (LBRDEC_ReadActualFrameSize(state->decoder, &probe) != 0 || probe.size < 4) return 0;
  // The frame must lie inside what was copied.
  if (probe.size > state->frameBytesCopied) return 0;
  // With 1500 bytes copied, a real size of 1100 becomes the frame size, while 1600 would have been
  // refused above.
  state->frame.size = probe.size;
  state->frame.data = state->frameBuffer;
  // Only a frame that is ready has units: with a count the player would wait
  // for the refused frame's units and take the next frame for them.
  *subframeCount = ZOR_LBR_UNITS_PER_FRAME;
  return 1;
}

void zorLBRDecoderPrepareDecodedAudioDataCore(zorInt32 *destination, const zorUInt8 *source,
                                              zorUInt32 bytesPerSample, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(destination);
  ZOR_CHECK_PTR_VOID(source);
  if (bytesPerSample == 3) {
    for (zorUInt32 i = 0; i < count; ++i, source += 3) {
      // The bytes are little-endian. Shifting left by eight puts the sample's sign in bit 31, and
      // the signed shift back spreads it: FE FF FF becomes 0x00FFFFFE, then -2. The value is not
      // scaled up to 32 bits.
      const zorUInt32 v = source[0] | (zorUInt32{source[1]} << 8) | (zorUInt32{source[2]} << 16);
      destination[i] = static_cast<zorInt32>(v << 8) >> 8;
    }
  } else {
    // Every size other than 3 is read as two bytes; the cast through 16 bits extends the sign, so
    // FE FF is -2 as well.
    for (zorUInt32 i = 0; i < count; ++i, source += 2)
      destination[i] = static_cast<zorInt16>(static_cast<zorUInt16>(source[0] | (source[1] << 8)));
  }
}

// Decoded channels arrive in LBR speaker order, while the descriptor is indexed by system bit. For
// mask 0x7 the table gives 0x2, 0x4, 0x1, so slots 1, 2 and 0 get channels 0, 1 and 2. The slots
// must have been set to null beforehand, as the unmatched ones are not touched.
void zorLBRDecoderMapChannels(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR_VOID(state);
  zorUInt32 next = 0;
  for (int n = 0; n < 25 && next < state->outputChannelCount && next < ZOR_LBR_MAX_CHANNELS; ++n) {
    const zorUInt32 bit = ZOR_LBR_SPEAKER_MASK_TO_SPEAKER_MASK_CONVERT_TABLE[n];
    if (!(state->outputSpeakerMask & bit)) continue;
    state->pcmDescriptor.sampleBuffer[__builtin_ctz(bit)] = state->samples[next++];
  }
  state->pcmDescriptor.flags = state->descriptorFlags;
}

void zorLBRDecoderPrepareDecodedAudioData(zorLBRDecoderState *state, zorUInt32 perSubframe,
                                          zorUInt32 resetPointers) {
  ZOR_CHECK_PTR_VOID(state);
  zorLBRDecoderState &s = *state;
  if (resetPointers) resetCursors(state);
  // One conversion covers either a sub-frame or the whole frame, and the count must match what the
  // decoder has just written.
  const zorUInt32 n = perSubframe ? s.samplesPerSubframe : s.samplesPerFrame;
  const zorUInt32 bytes = s.sampleWidth / 8u;
  const zorUInt32 channels = s.outputChannelCount < ZOR_LBR_MAX_CHANNELS ? s.outputChannelCount : ZOR_LBR_MAX_CHANNELS;
  for (zorUInt32 c = 0; c < channels; ++c) {
    zorLBRDecoderPrepareDecodedAudioDataCore(s.writeCursor[c], s.outputs[c].data, bytes, n);
    // Both cursors move on by the same number of samples, each in its own unit: 128 samples at 24
    // bits are 128 words here and 384 bytes in staging. The decoder's next sub-frame then lands
    // behind this one.
    s.writeCursor[c] += n;
    s.outputs[c].data += n * bytes;
  }
  zorPCMDescriptor &d = s.pcmDescriptor;
  d.speakerMask = 0;
  for (zorUInt32 c = 0; c < channels; ++c) {
    zorUInt32 lbrBit = 0, bit = 0;
    // The speakers are taken in LBR order and only as many as are delivered: two channels of
    // source mask 0x7 give LBR bits 0x1 and 0x2, so the mask is 0x2 | 0x4 = 0x6. If the mask has
    // fewer speakers than channels, the loop ends early.
    if (!zorLBRDecoderGetNthSpeakerInMask(c, s.lbrSpeakerMask, &lbrBit)) break;
    zorLBRDecoderConvertLBRSpeakerMaskToSpeakerMask(lbrBit, &bit);
    d.speakerMask |= bit;
  }
  d.numSamples = n;
  const zorUInt32 rate = zorLBRDecoderGetSampleRate(state);
  for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    d.bitWidth[slot] = s.sampleWidth;
    d.sampleRate[slot] = rate;
    // Clears buffers left from an earlier layout before the mapping below fills the slots in use.
    d.sampleBuffer[slot] = nullptr;
  }
  zorLBRDecoderMapChannels(state);
}

zorInt32 zorLBRDecoderDecodeSubSubFrame(zorLBRDecoderState *state, zorUInt32 resetPointers) {
  ZOR_CHECK_PTR(state, 0);
  zorLBRDecoderState &s = *state;
  // Runs before the decoder call, because the decoder writes through these cursors.
  if (resetPointers == 1 || !nextSubframeFits(s)) resetCursors(state);
  zorInt32 result = 1;
  if (!trusted(state) || s.decoderCreated == 0) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error %d decoding LBR frame", -12);
    s.frameError = 1;
    result = 0;
  } else {
    const zorInt32 r = LBRDEC_DecodeSubFrame(s.decoder, &s.frame, s.outputs, &s.ancillary);
    if (r != 0) {
      reportDecodeError(r);
      s.frameError = 1;
      result = 0;
    }
  }
  // Failed sub-frames are counted as well, so the count stays in step with the sixteen calls the
  // player makes for a frame.
  if (++s.subframeCounter >= ZOR_LBR_UNITS_PER_FRAME) {
    if (s.frameError) s.anyFrameError = 1;
    // anyFrameError lasts until the state is initialised again, so this count stops for good at
    // the first failed frame.
    if (s.anyFrameError == 0) ++s.errorFreeFrameCount;
    s.subframeCounter = 0;
    s.frameError = 0;
    ++s.frameCount;
  }
  // The counter has already moved, so 1 means the first sub-frame was just decoded. If that one
  // failed, the ancillary data of this frame is not parsed.
  if (result == 1 && s.subframeCounter == 1 && s.ancillaryParsed == 0) zorLBRDecoderParseAncillaryMetadata(state);
  if (result == 1) {
    // Conversion comes first because it fills the samples and the descriptor; the embedded
    // coefficients are then applied before the downmix step runs.
    zorLBRDecoderPrepareDecodedAudioData(state, 1, 0);
    zorLBRDecoderApplyEmbeddedDownmixCoeffs(state);
    zorLBRDecoderControlDownmixing(state, s.samplesPerSubframe, s.samplesPerFrame);
  }
  return result;
}

// Decodes a whole frame in one library call, as an alternative to sixteen sub-frame calls. It does
// not touch subframeCounter or the frame and error counters.
zorUInt32 zorLBRDecoderDecodeFrame(zorLBRDecoderState *state) {
  ZOR_CHECK_PTR(state, 0u);
  zorLBRDecoderState &s = *state;
  if (!trusted(state) || s.decoderCreated == 0) return 0;
  // The sample buffers hold 1024 samples a channel.
  if (s.samplesPerFrame > ZOR_LBR_SAMPLES_PER_CHANNEL ||
      s.samplesPerFrame * (s.sampleWidth / 8u) > ZOR_LBR_STAGING_BYTES) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error %d decoding LBR frame", -7);
    return 0;
  }
  s.ancillary.size = ZOR_LBR_FRAME_BUFFER_BYTES;
  s.ancillary.data = s.ancillaryBuffer;
  std::memset(s.ancillaryBuffer, 0, sizeof(s.ancillaryBuffer));
  // The decoder must write from the start of staging, since a whole frame may need all of the
  // room.
  resetCursors(state);
  const zorInt32 r = LBRDEC_DecodeFrame(s.decoder, &s.frame, s.outputs, &s.ancillary);
  if (r != 0) {
    reportDecodeError(r);
    return 0;
  }
  if (s.ancillaryParsed == 0) zorLBRDecoderParseAncillaryMetadata(state);
  // The cursors are rewound once more, so conversion begins exactly where the decoder began to
  // write, and the count is that of the full frame.
  zorLBRDecoderPrepareDecodedAudioData(state, 0, 1);
  zorLBRDecoderApplyEmbeddedDownmixCoeffs(state);
  zorLBRDecoderControlDownmixing(state, s.samplesPerFrame, s.samplesPerFrame);
  return 1;
}

// Hands out a pointer into the state, not a copy: the contents change with the next decoded
// sub-frame or frame.
void zorLBRDecoderSetupActiveOutput(zorLBRDecoderState *state, zorPCMDescriptor **descriptor) {
  ZOR_CHECK_PTR_VOID(state);
  ZOR_CHECK_PTR_VOID(descriptor);
  *descriptor = &state->pcmDescriptor;
}

}  // extern "C"

// Counts the worst-case alignment padding on top of the instance. place() repeats the test at run
// time against the storage array, using the size and alignment the library reports.
static_assert(offsetof(zorLBRDecoderState, decoderStorage) + sizeof(LBRDEC_Decoder) + ZOR_LBR_INSTANCE_ALIGN - 1 <=
                  sizeof(zorLBRDecoderState),
              "the instance and its alignment fit the state");
