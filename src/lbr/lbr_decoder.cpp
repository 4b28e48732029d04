/* LBR decoder instance: initialisation from the stream parameters, the frame
 * and sub-frame drivers, chunk dispatch, output slots and rate changes. */
#include "lbr/lbr_decoder.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "lbr/lbr_subframe.h"

// The noise-scale product is rounded as written, never fused.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

extern "C" {

namespace {

// Sets up a decoder from the stream parameters and turns each frame into PCM in 16 sub-frame
// steps. The order of use is LBRDEC_Allocate, LBRDEC_Initialize, decoding, LBRDEC_Free. The step
// with subframeIndex 0 parses the frame and keeps pointers into its bytes, which the later steps
// go on using, so the caller must leave those bytes in place for the whole frame.
// lbrdec_DecodeSubFrameChannels fills the channel buffers, lbrdec_SynthResidual runs on the
// decoder next, and lbrdec_DeliverSubFrame writes the output and advances subframeIndex.
constexpr zorUInt32 kAlignment = 32;
// The upsampling mode sits in these flag bits; all clear is read as LBR_UPSAMPLE_NONE.
constexpr zorUInt32 kModeMask = 0x1C00u;

// Residual profiles: (low, high) band limits in kHz.
const zorUInt8 lbr_ResidualProfile[7][2] = {{2, 16}, {2, 16}, {2, 18}, {2, 18}, {2, 24}, {2, 24}, {2, 24}};

// Each step doubles the band count (8 << r) and the frame length (1024 << r): 44100 Hz gives 2,
// hence 32 bands and 4096 samples.
zorInt32 rangeIndexOf(zorUInt32 rate) { return rate < 14000 ? 0 : rate < 28000 ? 1 : rate < 50000 ? 2 : 3; }

bool knownMode(zorUInt32 mode) {
  return mode == LBR_UPSAMPLE_1_5X || mode == LBR_UPSAMPLE_2X || mode == LBR_UPSAMPLE_3X ||
         mode == LBR_UPSAMPLE_4X || mode == LBR_UPSAMPLE_NONE || mode == LBR_UPSAMPLE_8X;
}

// Output rate back to core rate, rounded down. The 64-bit argument keeps rate * 2 from wrapping.
zorUInt64 coreRateOf(zorUInt64 rate, zorUInt32 mode) {
  switch (mode) {
    case LBR_UPSAMPLE_1_5X: return rate * 2 / 3;
    case LBR_UPSAMPLE_2X: return rate / 2;
    case LBR_UPSAMPLE_3X: return rate / 3;
    case LBR_UPSAMPLE_4X: return rate / 4;
    case LBR_UPSAMPLE_8X: return rate / 8;
    default: return rate;
  }
}

// Scales a sample count at the core rate to the output rate; 64 samples at 1.5x become 96.
zorUInt32 raised(zorUInt32 x, zorUInt32 mode) {
  switch (mode) {
    case LBR_UPSAMPLE_1_5X: return x + x / 2;
    case LBR_UPSAMPLE_2X: return 2 * x;
    case LBR_UPSAMPLE_3X: return 3 * x;
    case LBR_UPSAMPLE_4X: return 4 * x;
    case LBR_UPSAMPLE_8X: return 8 * x;
    default: return x;
  }
}

// The channel count is 64 bits wide so the products cannot wrap. A nominal rate of 0 means not
// given and passes. Its lower bound of 6400 is for the whole stream, unlike the other limits,
// which are per channel: stereo takes 16000 to 4096000, nominal 6400 to 1024000.
bool bitRatesValid(zorUInt64 channels, zorUInt32 bitRate, zorUInt32 nominal) {
  if (bitRate < 8000u * channels || bitRate > 2048000u * channels) return false;
  if (nominal != 0 && (nominal < 6400u || nominal > 512000u * channels)) return false;
  return true;
}

// Largest frame in bytes (even), or -1 when it does not fit 16 bits.
zorInt64 maxFrameBytesOf(zorUInt32 frameSize, zorUInt32 bitRate, zorUInt32 coreRate) {
  if (coreRate == 0) return -1;
  // 4096 samples at 128000 bit/s and 48000 Hz give 4096 * 16000 / 48000 = 1365, then 1364 once
  // made even. High bit rates push the product past 32 bits.
  const zorUInt64 bytes = zorUInt64{frameSize} * (bitRate / 8u) / coreRate;
  if (bytes > 65535u) return -1;
  return static_cast<zorInt64>(bytes & ~zorUInt64{1});
}

// Cuts sub-chunks to the end of the frame chunk. Measured from where each
// payload lies, so filler bytes before an overrunning chunk count too.
void clipToPayload(const zorUInt8 *data, LBR_Frame *f) {
  // lbr_ReadFrame bounds sub-chunks by the bytes supplied, which may reach beyond the frame chunk
  // itself; this applies the tighter limit.
  const zorInt64 end = zorInt64{f->frame.headerLength} + f->frame.length;
  for (zorInt32 i = 0; i < f->subChunkCount; ++i) {
    LBR_Chunk *c = &f->subChunks[i];
    const zorInt64 at = c->payload - data;
    // With end at 100, a chunk at 90 of length 20 keeps 10 bytes, and one starting at 104 keeps
    // none.
    if (at + c->length > end) c->length = static_cast<zorUInt16>(end > at ? end - at : 0);
  }
}

zorInt32 readFrame(zorUInt8 *data, zorUInt32 bytes, LBR_Frame *f) {
  LBR_BitStream s;
  lbr_OpenBitStream(&s, data, bytes, bytes);
  const zorInt32 r = lbr_ReadFrame(&s, f);
  // After -8 no sub-chunk was read. After -10 the list is complete and still gets cut, because a
  // decoder without strict checksums goes on to use it.
  if (r == -8) f->subChunkCount = 0;
  else clipToPayload(data, f);
  return r;
}

// Ids that lbrdec_ParseFrame accepts without reporting -8.
bool recognised(zorUInt8 id) {
  return id == 0 || id == 1 || id == 10 || id == 11 || id == 14 || (id >= 16 && id <= 27) || (id >= 48 && id <= 111);
}

// True when the output has a channel beyond the coded ones: six outputs with five coded channels
// leave one for the LFE.
bool lfeKept(const LBRDEC_Decoder *d) {
  return d->lfeDecoding && d->outputChannels + d->lfeInExtension - d->codedChannels >= 1;
}

// The bit count covers just the chunk, while bytes may be fetched up to frameEnd, so a value
// straddling the chunk's end sees the bytes that follow. The payload must not be null.
void openOnChunk(const LBRDEC_Decoder *d, const LBR_Chunk *c, LBR_BitStream *s) {
  zorUInt32 readable = c->length;
  if (d->frameEnd != nullptr && d->frameEnd > c->payload) readable = static_cast<zorUInt32>(d->frameEnd - c->payload);
  lbr_OpenBitStream(s, c->payload, c->length, readable);
}

}  // namespace

// Rounds halves away from zero (2.5 to 3, -2.5 to -3), turns NaN into 0 and saturates at the int
// limits. The sum is done in double because in float 0.49999997 + 0.5 would round up to 1.
zorInt32 fast_ftol_nearest(float value) {
  if (value != value) return 0;
  const double v = value >= 0.0f ? static_cast<double>(value) + 0.5 : static_cast<double>(value) - 0.5;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<zorInt32>(v);
}

// Returns a factor in units of 2^-25, rising from 0.85 below 14000 bit/s per channel to 1.0 above
// 32000. For 48000 bit/s over two channels it is 10000 * 8.333333e-6 + 0.85, about 0.933. An
// unknown bit rate of 0 is treated as 32000 per channel.
zorInt32 lbrdec_GetRandomScale(zorUInt32 bitRate, zorUInt32 channels) {
  zorUInt32 per = channels != 0 ? bitRate / channels : bitRate;
  if (per == 0) per = 32000;
  if (per < 14000) return 28521268;
  if (per > 32000) return 0x2000000;
  const float f = static_cast<float>(per - 14000) * 8.333333e-6f + 0.85f;
  return static_cast<zorInt32>(static_cast<double>(f) * 33554432.0);
}

// Sets the fields that depend on bit rate and core rate. It runs at initialisation and again from
// LBRDEC_ChangeBitRate, so it must not touch running decoder state.
void lbr_InitializeParameters(zorUInt32 rate, zorInt32 channels, zorUInt32 bitRate, LBRDEC_Decoder *d) {
  const zorInt32 r = rangeIndexOf(rate);
  d->rangeIndex = static_cast<zorUInt8>(r);
  const zorInt64 B = 8 << r;
  const zorInt64 u = static_cast<zorInt64>(static_cast<zorInt8>(channels)) * 250 + 500;
  const zorInt64 br = bitRate;
  // For two channels u is 1000, so the steps lie at 88, 100, 144, 176, 224 and 320 kbit/s; 128000
  // bit/s gives profile 2.
  d->profileIndex = br >= 320 * u ? 6 : br >= 224 * u ? 5 : br >= 176 * u ? 4 : br >= 144 * u ? 3
                  : br >= 100 * u ? 2 : br >= 88 * u ? 1 : 0;
  const zorInt64 n = rate / 2;
  // Limits in plain integers, never past the band count.
  auto band = [&](zorInt64 hz) -> zorUInt8 {
    // Band index of a frequency, rounded down. At 48000 Hz there are 32 bands over 24000 Hz: 18000
    // Hz gives 24, 2000 Hz gives 2 and 14000 Hz gives 18. At 8000 Hz, 14000 Hz would give 28 and
    // is held at 8.
    const zorInt64 v = n > 0 ? hz * B / n : B;
    return static_cast<zorUInt8>(v > B ? B : v);
  };
  d->highBand = band(zorInt64{lbr_ResidualProfile[d->profileIndex][1]} * 1000);
  d->lowBand = band(zorInt64{lbr_ResidualProfile[d->profileIndex][0]} * 1000);
  d->band14k = band(14000);
}

zorUInt32 LBRDEC_Sizeof(zorUInt32 *alignment) {
  if (alignment != nullptr) *alignment = kAlignment;
  return static_cast<zorUInt32>(sizeof(LBRDEC_Decoder));
}

zorInt32 LBRDEC_Allocate(LBRDEC_Decoder **decoder) {
  if (decoder == nullptr) return -6;
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up to the next 32
  // bytes.
  const size_t size = (sizeof(LBRDEC_Decoder) + kAlignment - 1) / kAlignment * kAlignment;
  *decoder = static_cast<LBRDEC_Decoder *>(aligned_alloc(kAlignment, size));
  if (*decoder == nullptr) return -6;
  // Lets LBRDEC_Free run on a decoder that was not initialised: lbrdec_FilterbankFree then finds
  // zeroed fields instead of leftover heap contents.
  memset(*decoder, 0, sizeof(LBRDEC_Decoder));
  return 0;
}

// Does not test initialized, so a decoder whose LBRDEC_Initialize failed halfway is handed to
// lbrdec_FilterbankFree as well. Afterwards the decode calls return -12 until the next
// initialisation.
zorInt32 LBRDEC_Deinitialize(LBRDEC_Decoder *d) {
  if (d == nullptr) return -12;
  lbrdec_FilterbankFree(d);
  d->initialized = 0;
  return 0;
}

// A null decoder counts as success, and the caller's pointer is cleared, so a second call does
// nothing.
zorInt32 LBRDEC_Free(LBRDEC_Decoder **decoder) {
  if (decoder == nullptr || *decoder == nullptr) return 0;
  LBRDEC_Deinitialize(*decoder);
  free(*decoder);
  *decoder = nullptr;
  return 0;
}

// The parameters are both input and output: channels, pcmBytesPerFrame and maxFrameBytes are
// written back. Since channels changes, and may have changed even on failure, refill it before
// using the same structure again. On failure initialized stays 0 and the decode calls refuse the
// instance.
zorInt32 LBRDEC_Initialize(LBRDEC_Decoder *d, LBRDEC_InitParams *p) {
  if (d == nullptr) return -12;
  if (p == nullptr) return -6;
  // Wipes all earlier state, so an instance already in use must go through LBRDEC_Deinitialize
  // first, while lbrdec_FilterbankFree can still see its fields.
  memset(d, 0, sizeof *d);
  const zorUInt32 flags = p->flags;
  const bool extended = (flags & LBRDEC_FLAG_EXT_DOWNMIX) != 0;
  zorUInt32 channels = p->channels;
  if (extended) {
    // Comes before the checks below, which apply to the raised count: 6 channels are checked as 8,
    // and total later becomes 10.
    channels += 2;
    p->channels = static_cast<zorUInt16>(channels);
  }
  if (channels < 1 || channels > LBR_MAX_CHANNELS) return -2;
  if (!bitRatesValid(channels, p->bitRate, p->nominalBitRate)) return -1;
  if (p->sampleRate < 8000 || p->sampleRate > 250000) return -3;
  // Just the high byte has to match, so 0x0801 is accepted.
  if ((p->version & 0xFF00u) != 0x0800u) return -4;

  d->streamChannels = static_cast<zorUInt16>(channels);
  d->strictValues = (flags & LBRDEC_FLAG_STRICT_VALUES) ? 1 : 0;
  d->strictChecksum = (flags & LBRDEC_FLAG_STRICT_CHECKSUM) ? 1 : 0;
  d->output24Bit = (flags & LBRDEC_FLAG_24BIT) ? 1 : 0;
  d->nonInterleaved = (flags & LBRDEC_FLAG_NON_INTERLEAVED) ? 1 : 0;
  zorUInt32 total = channels, out = channels;
  d->lfeInExtension = (flags & LBRDEC_FLAG_LFE_IN_EXT) ? 1 : 0;

  // Extended downmix counts two more channels again: the level form's slot
  // count (totalChannels - 4) relies on it.
  if (extended) {
    d->extendedDownmix = 1;
    total += 2;
    out -= d->lfeInExtension;
  } else if (flags & LBRDEC_FLAG_EXTRA_PAIR) {
    // The extra pair counts towards the buffers needed but not towards the output channels.
    total += 2;
    if (flags & LBRDEC_FLAG_STEREO_ONLY) d->stereoDownmixOnly = 1;
    else d->spatialMode = 1;
  } else {
    d->stereoDownmixOnly = (flags & LBRDEC_FLAG_STEREO_ONLY) ? 1 : 0;
  }
  // Every channel, extra ones included, needs one of the ten buffers.
  if (total > LBR_MAX_CHANNELS) return -2;
  d->totalChannels = static_cast<zorUInt8>(total);
  d->nonLfeChannels = static_cast<zorUInt8>(total);

  zorUInt32 mode = flags & kModeMask;
  if (mode == 0) mode = LBR_UPSAMPLE_NONE;
  if (!knownMode(mode)) return -3;
  d->upsampleMode = mode;
  const zorUInt32 core = static_cast<zorUInt32>(coreRateOf(p->sampleRate, mode));
  d->coreSampleRate = core;

  // Taken before the stereo reduction, so the profile follows the stream's channel count.
  // LBRDEC_ChangeBitRate reuses the stored value.
  d->profileChannels = static_cast<zorUInt8>(out);
  lbr_InitializeParameters(core, d->profileChannels, p->bitRate, d);
  const zorInt32 r = d->rangeIndex;

  if (d->stereoDownmixOnly) out = total < 2 ? total : 2;
  d->outputChannels = static_cast<zorUInt8>(out);
  p->channels = static_cast<zorUInt16>(out);
  // Adds back the channel taken from out for an LFE in the extension, since it still counts as
  // coded at this point.
  zorUInt32 coded = out + (extended ? d->lfeInExtension : 0u);

  const zorUInt32 frameSize = 1024u << r;
  const zorInt64 maxBytes = maxFrameBytesOf(frameSize, p->bitRate, core);
  if (maxBytes < 0) return -5;
  // Blocks past 384 lines have no window or transform here.
  const zorInt32 K = lbrdec_FilterbankBlockSize(8 << r, mode);
  if (K == 0) return -3;
  d->frameSize = static_cast<zorUInt16>(raised(frameSize, mode));
  d->subframeSize = static_cast<zorUInt16>(raised(64u << r, mode));
  d->subframeSize2x = static_cast<zorUInt16>(raised(128u << r, mode));
  if (mode != LBR_UPSAMPLE_1_5X && mode != LBR_UPSAMPLE_3X) {
    // The number of doublings above the core rate, so that 64 << (r + extra) equals subframeSize:
    // with r = 2 and 2x both are 512. The factors 1.5 and 3 are not powers of two and skip this
    // set-up.
    const zorInt32 extra = mode == LBR_UPSAMPLE_2X ? 1 : mode == LBR_UPSAMPLE_4X ? 2 : mode == LBR_UPSAMPLE_8X ? 3 : 0;
    const zorInt32 fb = lbrdec_FilterbankInit(d, &d->filterbankHistory[0][0], r + extra);
    if (fb != 0) return -3;
  }
  d->randomSeedBase = 1;
  // Two channels of 4096 samples at 16 bits need 16384 bytes.
  p->pcmBytesPerFrame = out * d->frameSize * (d->output24Bit ? 3u : 2u);

  if (flags & LBRDEC_FLAG_LFE) {
    if (d->nonLfeChannels <= 1) return -2;
    // Making nonLfeChannels differ from totalChannels is how lbrdec_OutputSlotBuffer learns that
    // the stream has an LFE. This happens even for stereo-only output, where the LFE is not
    // decoded.
    d->nonLfeChannels--;
    if (!d->stereoDownmixOnly) {
      if (coded <= 1) return -2;
      // With the LFE taken out, its samples go to the buffer just after the coded channels: for
      // six channels coded is 5 and the LFE uses buffer 5.
      coded--;
      lbrdec_LfeAdpcm_Initialize(d);
      d->lfeDecoding = 1;
    }
  }
  d->codedChannels = static_cast<zorUInt8>(coded);
  d->channelPairsTimesTwo = static_cast<zorUInt8>((coded + 1) & ~1u);
  if (d->spatialMode && d->channelPairsTimesTwo + 2 > LBR_MAX_CHANNELS) return -2;
  p->maxFrameBytes = static_cast<zorUInt32>(maxBytes);
  d->maxFrameBytes = static_cast<zorUInt16>(maxBytes);

  const zorInt32 scale = lbrdec_GetRandomScale(p->nominalBitRate, coded);
  d->bitRate = p->bitRate;
  // Without a nominal rate, lbrdec_ParseFrame derives the bit rate afresh from each frame's size.
  if (p->nominalBitRate == 0) d->bitRateFromFrameSize = 1;
  else d->bitRate = p->nominalBitRate;
  lbrdec_InitializeResidual(d, scale);
  lbrdec_InitializeLimiter(&d->limiter, d->frameSize, p->nominalBitRate != 0 ? p->nominalBitRate : p->bitRate,
                           coded);

  // One count per sub-frame, so the start-up phase lasts one frame.
  d->startupCountdown = 16;
  memset(d->lpcValid[1], 1, sizeof d->lpcValid[1]);
  // No slot is numbered -1, so channel B excludes nothing in lbrdec_DeliverSubFrame until it is
  // set.
  d->downmixChannelB = -1;
  d->downmixChannelBOrder = -1;
  // Unity levels until a levels chunk says otherwise (index 0 is silence).
  memset(d->scaleIndex, 1, sizeof d->scaleIndex);
  memset(d->prevScaleIndex, 1, sizeof d->prevScaleIndex);
  memset(d->prevPrevScaleIndex, 1, sizeof d->prevPrevScaleIndex);
  for (zorInt32 i = 0; i < LBR_LEVEL_SLOTS; ++i) {
    // Target and current start out equal, so there is no level difference to bridge at the start.
    d->invScale[i] = d->targetUnscale[i] = d->currentUnscale[i] = lbr_DMixScaling_IndexToInvScale[1];
    d->levelDb[i] = lbr_DMixScaling_IndexTodB[1];
  }
  // These pointers lead into the instance itself, so a decoder must not be copied or moved byte by
  // byte: the copy would still write into the original's samples.
  for (zorInt32 c = 0; c < LBR_MAX_CHANNELS; ++c) d->channelBuffers[c] = d->channelSamples[c];
  d->initialized = 1;
  return 0;
}

// Maps an output slot to the channel buffer it plays. With five coded channels and an LFE, slots 0
// to 5 take buffers 0, 1, 4, 5, 2, 3; without an LFE, slots 0 to 4 take 0, 1, 4, 2, 3. In extended
// downmix with an LFE and six coded channels, slots 0 to 6 take 0, 1, 3, 6, 2, 4, 5.
zorInt32 lbrdec_OutputSlotBuffer(const LBRDEC_Decoder *d, zorInt32 i) {
  const zorInt32 M = d->codedChannels;
  const bool lfe = d->nonLfeChannels != d->totalChannels;
  zorInt32 b;
  if (d->extendedDownmix && lfe && M % 2 == 0) {
    b = i < 3 ? i : i == 3 ? M : i - 1;
    if (M == 6 && i == 2) b = 3;
    else if (M == 6 && i == 4) b = 2;
  } else if (!lfe) {
    b = (M < 5 || M % 2 == 0) ? i : i < 2 ? i : i == 2 ? M - 1 : i - 1;
  } else {
    b = (i == 2 && M > 3) ? M - 1 : i == 3 ? M : i < 4 ? i : i - 2;
  }
  // Keeps the result a valid index into channelBuffers for any combination of counts.
  return b < 0 ? 0 : b >= LBR_MAX_CHANNELS ? LBR_MAX_CHANNELS - 1 : b;
}

// Sorts the frame's sub-chunks into the lists and pointers the later stages read. The pointers
// refer to entries of d->frame, so they hold until the next parse. Where a single-chunk id occurs
// twice, the last one wins.
zorInt32 lbrdec_ParseFrame(LBRDEC_Decoder *d, LBR_Buffer *ancillary) {
  if (d->bitRateFromFrameSize) {
    // Bytes * 8 * rate / (1024 << r), written as one shift: 1364 bytes at 48000 Hz with r = 2 give
    // 65472000 >> 9 = 127875 bit/s.
    d->bitRate = static_cast<zorUInt32>((zorUInt64{d->coreSampleRate} * d->frameBytes) >> (d->rangeIndex + 7));
    lbrdec_SetResidualRandomAmplitude(d, lbrdec_GetRandomScale(d->bitRate, d->codedChannels));
  }
  // Must be cleared for every frame, or entries left by the previous one would be decoded again.
  d->tonalChunkCount = 0;
  d->residualChunkCount = 0;
  d->tonalScalefactorChunk = nullptr;
  d->lfeChunk = nullptr;
  d->embedLevelsChunk = nullptr;
  const zorInt32 read = readFrame(d->frameData, d->frameBytes, &d->frame);
  // The seed depends on the frame's own bytes, so decoding does not rely on a seed carried over
  // from earlier frames.
  d->randomSeedBase = d->frame.checksum;
  // Saved because size is overwritten with the bytes copied; a second ancillary chunk must still
  // be measured against the full room.
  const zorUInt32 capacity = ancillary != nullptr ? ancillary->size : 0;
  bool unknown = false;
  for (zorInt32 i = 0; i < d->frame.subChunkCount; ++i) {
    LBR_Chunk *c = &d->frame.subChunks[i];
    const zorUInt8 id = c->id;
    if (id == 1) {
      if (ancillary != nullptr && ancillary->data != nullptr) {
        const zorUInt32 n = c->length < capacity ? c->length : capacity;
        if (n > 0 && c->payload != nullptr) memcpy(ancillary->data, c->payload, n);
        ancillary->size = n;
      }
    } else if (id == 10) {
      // A chunk for an LFE that is not output is dropped here, so later stages need to test just
      // the pointer.
      d->lfeChunk = lfeKept(d) ? c : nullptr;
    } else if (id == 11) {
      d->embedLevelsChunk = c;
    } else if (id == 14) {
      d->tonalScalefactorChunk = c;
    } else if (id >= 16 && id <= 27) {
      d->tonalChunks[d->tonalChunkCount++] = c;
    } else if (id >= 48 && id <= 111) {
      d->residualChunks[d->residualChunkCount++] = c;
    } else if (!recognised(id)) {
      if (d->strictChecksum && read == -10) return -10;
      unknown = true;
    }
  }
  // A checksum failure is reported even beside an unrecognised chunk.
  if (read != 0) return read;
  return unknown ? -8 : 0;
}

// Works without a decoder and stops at the first ancillary chunk. Data longer than the buffer are
// cut to its size, and a size of 0 means nothing was copied. The result is that of the frame read,
// so -10 can come together with copied data.
zorInt32 LBRDEC_GetAncillaryData(LBR_Buffer *frame, LBR_Buffer *ancillary) {
  if (frame == nullptr || frame->data == nullptr || ancillary == nullptr) return -6;
  LBR_Frame f;
  const zorInt32 r = readFrame(frame->data, frame->size > 65535u ? 65535u : frame->size, &f);
  const zorUInt32 capacity = ancillary->size;
  ancillary->size = 0;
  for (zorInt32 i = 0; i < f.subChunkCount; ++i) {
    const LBR_Chunk *c = &f.subChunks[i];
    if (c->id != 1) continue;
    const zorUInt32 n = c->length < capacity ? c->length : capacity;
    if (n > 0 && ancillary->data != nullptr && c->payload != nullptr) {
      memcpy(ancillary->data, c->payload, n);
      ancillary->size = n;
    }
    break;
  }
  return r;
}

// Fills channelBuffers for one sub-frame but does not advance subframeIndex;
// lbrdec_DeliverSubFrame does that. An early error return therefore leaves index 0 in place, and
// the next call parses a frame again.
zorInt32 lbrdec_DecodeSubFrameChannels(LBRDEC_Decoder *d, LBR_Buffer *frame, LBR_Buffer *ancillary) {
  if (d == nullptr || !d->initialized) return -12;
  if (frame == nullptr || frame->data == nullptr) return -6;
  if (d->subframeIndex != 0 && ancillary != nullptr) ancillary->size = 0;
  memset(d->grid1Scalefactors, 0, sizeof d->grid1Scalefactors);

  if (d->subframeIndex == 0) {
    // The chunks found now are read during the frame's later calls: every
    // reader stays on these bytes, whatever buffer those calls pass.
    d->frameData = frame->data;
    // frameBytes has 16 bits, so a longer buffer is cut rather than wrapped to a small number.
    d->frameBytes = static_cast<zorUInt16>(frame->size > 65535u ? 65535u : frame->size);
    d->frameEnd = d->frameData + d->frameBytes;
    // Both error marks are reset once per frame, so an error found in one sub-frame is reported by
    // the remaining ones too.
    d->valueError = 0;
    d->frameChecksumFailed = 0;
    const zorInt32 r = lbrdec_ParseFrame(d, ancillary);
    if (r == -10) {
      if (d->strictChecksum) return -10;
      d->frameChecksumFailed = 1;
    } else if (r != 0 && r != -8) {
      return r;
    }
    // Ancillary data are reported to the caller only when their chunk comes first in the frame.
    if (ancillary != nullptr && (d->frame.subChunkCount == 0 || d->frame.subChunks[0].id != 1)) ancillary->size = 0;
    lbrdec_ReadEmbedLevels(d);
    if (d->lfeChunk != nullptr && d->lfeChunk->payload != nullptr) {
      LBR_BitStream s;
      openOnChunk(d, d->lfeChunk, &s);
      lbrdec_LfeAdpcm_DecodeFrameInitial(d, &s);
    } else {
      d->lfeChunk = nullptr;
    }
    for (zorInt32 i = 0; i < 6; ++i)
      d->tonalScalefactorOffsets[i] = static_cast<zorUInt16>(d->tonalScalefactorOffsets[i] > 3 ? d->tonalScalefactorOffsets[i] - 3 : 0);
    lbrdec_DecodeResidual(d);
  }
  // Runs on chunks located eleven sub-frames earlier, one reason the frame's bytes must still be
  // in place.
  if (d->subframeIndex == 11) lbrdec_DecodeTonal(d);
  const zorInt32 M = d->codedChannels;
  // Buffer M follows the coded channels, so the bound keeps the LFE inside the ten buffers.
  if (d->lfeDecoding && M < LBR_MAX_CHANNELS) {
    zorInt32 count = 0;
    // Without an LFE chunk the filter rings down rather than repeating the
    // last block.
    if (d->lfeChunk != nullptr) lbrdec_LfeAdpcm_DecodeSubFrame(d, d->channelBuffers[M], &count);
    else lbrdec_LfeAdpcm_RingDown(d, d->channelBuffers[M], &count);
  }
  for (zorInt32 c1 = 0; c1 < M; c1 += 2) {
    // With an odd count the last channel is its own partner, and c2 == c1 turns the pair steps
    // off.
    const zorInt32 c2 = c1 + 1 < M ? c1 + 1 : c1;
    lbrdec_DecodeResidualSubFrame(d, c1, c2);
    if (c2 != c1 && d->partialStereoEnabled[c1 / 2]) lbrdec_ProcessResidualPartialStereo(d, c1, c2);
    // Spatial processing starts with the second pair; channels 0 and 1 are left out.
    if (d->spatialMode && c1 >= 2) {
      lbrdec_ProcessSpatial(d, 0, c1, d->spatialEnabled[c1]);
      if (c2 != c1) lbrdec_ProcessSpatial(d, 1, c2, d->spatialEnabled[c2]);
    }
  }
  return 0;
}

// Expects the channel buffers to hold finished samples. Results -11 and -10 are given after the
// output has been written, so the samples are there despite the error.
zorInt32 lbrdec_DeliverSubFrame(LBRDEC_Decoder *d, LBR_Buffer *outputs) {
  const zorInt32 out = d->outputChannels;
  zorInt32 *slots[LBR_MAX_CHANNELS];
  for (zorInt32 i = 0; i < out; ++i) slots[i] = d->channelBuffers[lbrdec_OutputSlotBuffer(d, i)];
  if (d->extendedDownmix) {
    // Gives totalChannels - 4 slots: with 8 stream channels and no LFE in the extension, out is 8
    // and slots 0 to 5 are handled; with one, out is 7 and last is again 5.
    const zorInt32 last = out + d->lfeInExtension - 3;
    for (zorInt32 s = 0; s <= last && s < out; ++s) {
      LBRDEC_ComputeUnScaling(d, s);
      // The level is computed for every slot in the range, but the samples of the two downmix
      // channels are left unscaled.
      if (s != d->downmixChannelA && s != d->downmixChannelB) lbrdec_ApplyUnScaling(d, slots[s], d->subframeSize);
    }
    if (d->subframeIndex == 15) d->startupFrame = d->startupCountdown != 0 ? 1 : 0;
  }
  const zorInt32 S = d->subframeSize;
  if (d->nonInterleaved) {
    if (d->output24Bit) lbrdec_LimitRange24Bit_NI(slots, outputs, &d->limiter, S, out);
    else lbrdec_LimitRange16Bit_NI(slots, outputs, &d->limiter, S, out);
  } else {
    if (d->output24Bit) lbrdec_LimitRange24Bit(slots, outputs[0].data, &d->limiter, S, out);
    else lbrdec_LimitRange16Bit(slots, outputs[0].data, &d->limiter, S, out);
  }

  // Wraps from 15 to 0, which makes the next call parse a new frame.
  d->subframeIndex = static_cast<zorUInt8>((d->subframeIndex + 1) & 15);
  // Gives each sub-frame of a frame its own seed.
  d->randomSeedBase += 4099;
  if (d->startupCountdown > 0) d->startupCountdown--;
  if (d->strictValues && d->valueError) return -11;
  return d->frameChecksumFailed ? -10 : 0;
}

zorInt32 LBRDEC_DecodeSubFrame(LBRDEC_Decoder *d, LBR_Buffer *frame, LBR_Buffer *outputs, LBR_Buffer *ancillary) {
  if (d == nullptr || !d->initialized) return -12;
  if (frame == nullptr || frame->data == nullptr || outputs == nullptr) return -6;
  // Output pointers are checked before any decoding, so a missing buffer does not leave the
  // decoder halfway through a sub-frame.
  for (zorInt32 i = 0; i < (d->nonInterleaved ? d->outputChannels : 1); ++i)
    if (outputs[i].data == nullptr) return -6;
  const zorInt32 r = lbrdec_DecodeSubFrameChannels(d, frame, ancillary);
  if (r != 0) return r;
  lbrdec_SynthResidual(d);
  return lbrdec_DeliverSubFrame(d, outputs);
}

// Has to start at a frame boundary: if single sub-frames were decoded before, the first steps
// would finish that older frame. Any result other than 0, -11 or a tolerated -10 ends the frame
// early.
zorInt32 LBRDEC_DecodeFrame(LBRDEC_Decoder *d, LBR_Buffer *frame, LBR_Buffer *outputs, LBR_Buffer *ancillary) {
  if (d == nullptr || !d->initialized) return -12;
  if (frame == nullptr || frame->data == nullptr || outputs == nullptr) return -6;
  const zorInt32 out = d->outputChannels;
  const zorInt32 buffers = d->nonInterleaved ? out : 1;
  // Bytes one buffer advances per sub-frame. For stereo at 16 bits and 256 samples that is 1024
  // interleaved, or 512 for each of two separate buffers.
  const zorUInt32 stride = static_cast<zorUInt32>(out) * d->subframeSize * (d->output24Bit ? 3u : 2u) /
                           static_cast<zorUInt32>(buffers);
  LBR_Buffer local[LBR_MAX_CHANNELS];
  // Copies are advanced, so the caller's own buffer pointers stay unchanged.
  for (zorInt32 i = 0; i < buffers; ++i) local[i] = outputs[i];
  bool checksumFailed = false;
  zorInt32 last = 0;
  for (zorInt32 sf = 0; sf < 16; ++sf) {
    if (sf > 0)
      for (zorInt32 i = 0; i < buffers; ++i) local[i].data += stride;
    // Later sub-frames get no ancillary buffer, because they would set its size to 0 and lose what
    // the first one stored.
    last = LBRDEC_DecodeSubFrame(d, frame, local, sf == 0 ? ancillary : nullptr);
    if (last == -10) {
      if (d->strictChecksum) return last;
      checksumFailed = true;
    } else if (last != 0 && last != -11) {
      return last;
    }
  }
  // A value error takes precedence over a checksum failure when both occurred.
  if (d->strictValues && d->valueError) return -11;
  if (checksumFailed) return -10;
  return last;
}

// Edits the parameters alone; a decoder follows after LBRDEC_Initialize is run with them. The core
// rate stays fixed and the upsampling mode that reaches the new rate is looked up: 48000 Hz
// without upsampling changed to 96000 selects 2x. When no mode fits, the parameters are left as
// they were.
zorInt32 LBRDEC_ChangeSampleRate(LBRDEC_InitParams *p, zorUInt32 newRate) {
  if (p == nullptr) return -6;
  if (newRate == p->sampleRate) return 0;
  if (newRate > 96000) return -3;
  zorUInt32 mode = p->flags & kModeMask;
  if (mode == 0) mode = LBR_UPSAMPLE_NONE;
  if (!knownMode(mode)) return -3;
  const zorUInt64 base = coreRateOf(p->sampleRate, mode);
  const struct { zorUInt32 mode; zorUInt64 rate; } choices[] = {
      {LBR_UPSAMPLE_NONE, base}, {LBR_UPSAMPLE_1_5X, 3 * base / 2}, {LBR_UPSAMPLE_2X, 2 * base},
      {LBR_UPSAMPLE_3X, 3 * base}, {LBR_UPSAMPLE_4X, 4 * base},      {LBR_UPSAMPLE_8X, 8 * base}};
  for (const auto &c : choices) {
    if (c.rate != newRate) continue;
    // The other flags are kept; just the mode bits are replaced.
    p->flags = (p->flags & ~kModeMask) | c.mode;
    p->sampleRate = newRate;
    return 0;
  }
  return -3;
}

// Changes the rate of a running decoder without resetting its signal history. The frame limit,
// profile, noise scale and limiter all depend on the rate and have to change together.
zorInt32 LBRDEC_ChangeBitRate(LBRDEC_Decoder *d, LBRDEC_InitParams *p) {
  if (d == nullptr) return -12;
  if (p == nullptr) return -6;
  if (d->coreSampleRate == 0 || !d->initialized) return -3;
  // Checked as at initialisation before anything changes (a rate of 0
  // would divide by zero in the limiter).
  if (!bitRatesValid(d->streamChannels, p->bitRate, p->nominalBitRate)) return -1;
  const zorInt32 r = rangeIndexOf(d->coreSampleRate);
  const zorInt64 maxBytes = maxFrameBytesOf(1024u << r, p->bitRate, d->coreSampleRate);
  if (maxBytes < 0) return -5;
  lbr_InitializeParameters(d->coreSampleRate, d->profileChannels, p->bitRate, d);
  p->maxFrameBytes = static_cast<zorUInt32>(maxBytes);
  d->maxFrameBytes = static_cast<zorUInt16>(maxBytes);
  if (p->nominalBitRate == 0) {
    // The old bitRate stays until the next parse replaces it.
    d->bitRateFromFrameSize = 1;
  } else {
    d->bitRate = p->nominalBitRate;
    d->bitRateFromFrameSize = 0;
  }
  lbrdec_SetResidualRandomAmplitude(d, lbrdec_GetRandomScale(p->nominalBitRate, d->codedChannels));
  d->limiter.maxReduction = lbrdec_LimiterMaxReduction(p->nominalBitRate != 0 ? p->nominalBitRate : p->bitRate,
                                                       d->codedChannels);
  return 0;
}

}  // extern "C"
