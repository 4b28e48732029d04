/*
 * Turns blocks of decoded PCM into queued core frames, either by encoding them or by passing the
 * stream's own core through one call late. On the encoding path a block is copied chunk by chunk
 * into per-channel buffers, processed in place there, halved if its rate is above 96 kHz, and
 * encoded whenever a full frame has gathered. Both paths share the queue in zorTransEncoderState,
 * which the reader empties by resetting its count. Initialisation has to come first because it
 * clears the state and places the library instance inside it; the library itself is configured by
 * the first block and again when the channel layout changes.
 */
#include "transencoder/zor_transencoder_adapter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "common/zor_platform_log.h"
#include "common/zor_runtime_channels.h"
#include "core/zor_ca_decoder.h"
#include "core/zor_core_decoder.h"
#include "player/zor_segmenter.h"

namespace {

constexpr zorInt32 kMinus3dB = 216;  // dmixCoeffTable entry: 23170, -3 dB
constexpr zorInt32 kCoreHeaderBits = 46 + 14 + 6 + 4;  // to the end of SFREQ
constexpr zorUInt32 kCsBit = 1u << ZOR_PCM_SLOT_CS;

using SlotBuffers = std::array<zorInt32, ZOR_PCM_NUM_SLOTS>;

// The k-th present slot, in slot order, uses input buffer k; slots past the
// run-time channel limit get none (-1).
SlotBuffers slotBuffers(zorUInt32 mask) {
  SlotBuffers b;
  b.fill(-1);
  const zorInt32 limit = static_cast<zorInt32>(
      std::min<zorUInt32>(zorRuntimeChannels(), ZOR_TRANSENC_INPUT_CHANNELS));
  zorInt32 k = 0;
  // With slots 1, 2 and 5 present, they get buffers 0, 1 and 2; under a channel limit of 2 the
  // loop ends early and slot 5 keeps -1.
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS && k < limit; ++s)
    if (mask & (1u << s)) b[s] = k++;
  return b;
}

// The slots that get a buffer.
zorUInt32 takenMask(zorUInt32 mask) {
  // Slots are dropped from the top of the slot order only, so slotBuffers numbers the reduced mask
  // exactly as it numbers the full one. zorTransEncoderMapInputChannels relies on this, because it
  // starts from the reduced mask in pcm.
  const SlotBuffers b = slotBuffers(mask);
  zorUInt32 taken = 0;
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if (b[s] >= 0) taken |= 1u << s;
  return taken;
}

// One rate stands for the whole block: that of the lowest present slot with a non-zero rate, or 0
// when there is none.
zorUInt32 firstRate(const zorPCMDescriptor &d) {
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if ((d.speakerMask & (1u << s)) && d.sampleRate[s] != 0) return d.sampleRate[s];
  return 0;
}

// 16-bit stream words of up to `bytes` bytes read from the segment's first
// byte; an odd last byte is the high half of its word. Returns the bytes read.
zorUInt32 readStreamWords(zorBitstreamSegment seg, zorUInt32 bytes, zorUInt16 *out) {
  // The segment was passed by value, so rewinding and reading here leave the caller's read
  // position alone.
  zorBitstreamMoveToStart(&seg);
  const zorUInt32 have = static_cast<zorUInt32>(std::max(seg.bitsLeft, 0)) / 8;
  bytes = std::min(bytes, have);
  zorUInt32 w = 0;
  for (; 2 * w + 2 <= bytes; ++w)
    out[w] = static_cast<zorUInt16>(zor::bits::extractUnsigned(&seg, 16));
  // For 5 bytes the loop fills out[0] and out[1], and the fifth byte becomes the high half of
  // out[2]. The output therefore needs room for (bytes + 1) / 2 words.
  if (bytes & 1u) out[w] = static_cast<zorUInt16>(zor::bits::extractUnsigned(&seg, 8) << 8);
  return bytes;
}

// Moves the unencoded remainder of every buffer to word 0, where the pointers in inputChannels
// point. The routing then stays valid from frame to frame.
void moveToStart(zorTransEncoderState &st, zorUInt32 from, zorUInt32 count) {
  for (auto &buffer : st.inputBuffers) std::memmove(buffer, buffer + from, count * sizeof(zorInt32));
}

void queueFrame(zorTransEncoderState &st, zorUInt32 bytes) {
  // The samples of this frame have already been taken off the accumulated count, so a frame that
  // finds the queue full is lost. The reader has to clear the count before more than two frames
  // gather.
  if (st.queueCount >= ZOR_TRANSENC_QUEUE_LENGTH) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "not enough room to store transencoded frame!!\n");
    return;
  }
  zorTransEncoderFrame &e = st.queue[st.queueCount];
  zorUInt32 fsize = 0;
  ZORTransEnc1m5_GetEncodeFrame_FSIZE(st.encoder, &fsize);
  bytes = std::min<zorUInt32>(bytes, sizeof(e.data));
  e.fsize = fsize;
  e.byteCount = bytes;
  std::memcpy(e.data, st.encodedFrameBuffer, bytes);
  // Entries are reused, so the tail is cleared to keep the words of an earlier, longer frame out
  // of this one.
  std::memset(reinterpret_cast<zorUInt8 *>(e.data) + bytes, 0, sizeof(e.data) - bytes);
  e.valid = 1;
  ++st.queueCount;
  ++st.framesQueued;
}

}  // namespace

extern "C" {

void zorTransEncoderInitConfig(zorTransEncoderConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  config->enabled = 0;
  config->mode = 0;
}

zorInt32 zorTransEncoderValidateConfig(const zorTransEncoderConfig *config) {
  ZOR_CHECK_PTR(config, 0);
  return config->mode < 2 ? 1 : 0;
}

zorInt32 zorInitialiseTransEncoder(zorTransEncoderState *state, zorTransEncoderConfig *config) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(config, 0);
  std::memset(state, 0, sizeof(*state));
  zorDecimatorInitialise(&state->decimator);
  if (!zorTransEncoderValidateConfig(config)) return 0;
  // The pointer is kept, not a copy, so the configuration must outlive the state. Only
  // fadeInDisabled is copied, and changing it later has no effect here.
  state->config = config;
  state->fadeIn.disabled = config->fadeInDisabled;
  zorUInt32 alignment = 0;
  const zorUInt32 size = ZORTransEnc1m5_Sizeof(&alignment);
  // Rounding up can skip as many as alignment - 1 bytes, so room is required for the instance plus
  // one whole alignment.
  if (alignment == 0 || size_t{alignment} + size > sizeof(state->encoderMemory)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "TransEncoder memory too small\n");
    return 0;
  }
  const auto base = reinterpret_cast<std::uintptr_t>(state->encoderMemory);
  // With base 1000 and alignment 16 this gives 1015 / 16 * 16 = 1008, so the instance starts 8
  // bytes in. As the encoder pointer leads into the state's own memory, the state must not be
  // copied or moved after this.
  const std::uintptr_t aligned = (base + alignment - 1) / alignment * alignment;
  state->encoder = ZORTransEnc1m5_Initialize(state->encoderMemory + (aligned - base));
  if (state->encoder == nullptr) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unable to allocate TransEncoder instance\n");
    return 0;
  }
  return 1;
}

zorInt32 zorDeInitialiseTransEncoder(zorTransEncoderState *state) {
  ZOR_CHECK_PTR(state, 0);
  // A second call finds no instance and succeeds. If the library refuses below, the pointer is
  // kept so that the release can be tried again.
  if (state->encoder == nullptr) return 1;
  if (!ZORTransEnc1m5_Deinitialize(state->encoder)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Error deallocating TransEncoder instance\n");
    return 0;
  }
  state->encoder = nullptr;
  state->encoderReady = 0;
  return 1;
}

zorUInt32 zorTransEncoderCopyPCMAudioToInternalBuffers(zorTransEncoderState *state,
                                                       const zorPCMDescriptor *block,
                                                       zorUInt32 offset, zorUInt32 limit) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(block, 0);
  zorTransEncoderState &st = *state;
  zorPCMDescriptor &pcm = st.pcm;
  // The copy brings over rates and other fields; the mask, pointers, widths and sample count are
  // then rewritten to describe only the new chunk inside inputBuffers.
  pcm = *block;
  const SlotBuffers buffers = slotBuffers(block->speakerMask);
  pcm.speakerMask = takenMask(block->speakerMask);
  const zorUInt32 available = block->numSamples > offset ? block->numSamples - offset : 0;
  // The decimator writes its output 16 samples before its input.
  const zorUInt32 base = st.decimate ? ZOR_DECIMATOR_HISTORY + st.accumulated : st.accumulated;
  // A sample held back from the previous chunk goes in front of the new ones and uses up one place
  // of the limit.
  const zorUInt32 lead = st.decimate && st.carryCount ? 1u : 0u;
  const zorUInt32 n = std::min(available, limit > lead ? limit - lead : 0u);
  const zorUInt32 total = lead + n;
  // Halving needs an even count. One carried sample plus 512 new ones make 513, so 512 are passed
  // on and the last is held for the next chunk.
  const bool holdLast = st.decimate && (total & 1u);
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    if (buffers[s] < 0) {
      // The copied descriptor still points at the caller's samples here. Clearing the pointer
      // keeps the in-place steps that follow, such as the Cs gain, away from them.
      pcm.sampleBuffer[s] = nullptr;
      continue;
    }
    zorInt32 *dst = st.inputBuffers[buffers[s]] + base;
    pcm.sampleBuffer[s] = dst;
    if (lead) dst[0] = st.carry[buffers[s]];
    const zorInt32 *src = block->sampleBuffer[s];
    const zorUInt32 width = block->bitWidth[s];
    if (src == nullptr || width > 24) {
      // Nothing usable to widen: silence rather than what the buffer held.
      std::fill_n(dst + lead, n, 0);
    } else {
      src += offset;
      // A 16-bit sample is shifted by 8, so 1000 becomes 256000; a width of 0 is taken as 24 bits
      // and not shifted. The shift is done unsigned because left-shifting a negative value is not
      // well defined in every C++ standard.
      const zorUInt32 shift = 24 - (width == 0 ? 24 : width);
      for (zorUInt32 i = 0; i < n; ++i)
        dst[lead + i] = static_cast<zorInt32>(static_cast<zorUInt32>(src[i]) << shift);
    }
    // Saved after widening but before the fade-in and the Cs gain, so the carried sample goes
    // through those steps once, with the chunk it leads.
    if (holdLast) st.carry[buffers[s]] = dst[total - 1];
    pcm.bitWidth[s] = 24;
  }
  st.carryCount = holdLast ? 1u : 0u;
  pcm.numSamples = holdLast ? total - 1 : total;
  // Counts only samples taken from this block, without the carried one, because the caller
  // advances its offset by it.
  return n;
}

void zorTransEncoderMapInputChannels(zorTransEncoderState *state) {
  ZOR_CHECK_PTR_VOID(state);
  zorTransEncoderState &st = *state;
  const zorUInt32 mask = st.pcm.speakerMask;
  const SlotBuffers buffers = slotBuffers(mask);
  std::fill(std::begin(st.inputChannels), std::end(st.inputChannels), nullptr);
  zorUInt32 k = 0;
  zorUInt32 mains = 0;
  // Inputs are filled without gaps: a missing slot takes no position and the next one moves up.
  // With all of 5.1 present the order is C, L, R, LS, RS, LFE1.
  auto route = [&](int slot) {
    if (buffers[slot] < 0 || k >= ZOR_TRANSENC_LIBRARY_INPUTS) return false;
    st.inputChannels[k++] = st.inputBuffers[buffers[slot]];
    return true;
  };
  auto routeMain = [&](int slot) {
    if (!route(slot)) return false;
    ++mains;
    return true;
  };
  routeMain(ZOR_PCM_SLOT_C);
  routeMain(ZOR_PCM_SLOT_L);
  routeMain(ZOR_PCM_SLOT_R);
  // The first slot of the three that has a buffer becomes the left surround input; the || stops
  // there, so the others are not routed. The right side works the same way.
  routeMain(ZOR_PCM_SLOT_LS) || routeMain(ZOR_PCM_SLOT_LSS) || routeMain(ZOR_PCM_SLOT_LSR);
  routeMain(ZOR_PCM_SLOT_RS) || routeMain(ZOR_PCM_SLOT_RSS) || routeMain(ZOR_PCM_SLOT_RSR);
  // Both routes point at the same buffer, so Cs feeds two inputs and counts as two mains: C, L, R
  // and Cs give 5, while adding LS and RS gives 7, which the set-up refuses.
  if (routeMain(ZOR_PCM_SLOT_CS)) routeMain(ZOR_PCM_SLOT_CS);
  st.lfePresent = route(ZOR_PCM_SLOT_LFE1) ? 1u : 0u;
  st.mainChannels = mains;
}

zorInt32 zorTransEncoderInitialiseRealTransEncoder(zorTransEncoderState *state, zorUInt32 esFlag) {
  ZOR_CHECK_PTR(state, 0);
  zorTransEncoderState &st = *state;
  // Cleared first so that a failed set-up leaves the encoder not ready, and the next block tries
  // again.
  st.encoderReady = 0;
  if (st.mainChannels > 5) {
    // The encoder codes at most five main channels.
    ZOR_ASSERT_REPORT(state);
    return 0;
  }
  const zorUInt32 rate = firstRate(st.pcm);
  // 192000 is encoded at 96000 and 176400 at 88200, while 96000 itself goes in unchanged.
  st.decimate = rate > 96000 ? 1u : 0u;
  st.sampleRate = st.decimate ? rate / 2 : rate;
  ZORTransEnc1m5Config &cfg = st.encoderConfig;
  cfg.channels = static_cast<zorInt32>(st.mainChannels);
  cfg.lfe = static_cast<zorInt32>(st.lfePresent);
  cfg.pcmBits = 24;
  cfg.reinitialise = 1;
  cfg.sampleRate = static_cast<zorInt32>(st.sampleRate);
  cfg.es = esFlag == 1 ? 1 : 0;
  if (st.encoder == nullptr || !ZORTransEnc1m5_Init(st.encoder, &cfg)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Error initialising Transencoder\n");
    return 0;
  }
  st.encodedFrameBuffer = reinterpret_cast<zorUInt16 *>(st.encoder->frameBuffer);
  st.encoderReady = 1;
  return 1;
}

void zorPerformTransEncode(zorTransEncoderState *state, zorCADecoderInstance *caDecoder,
                           const zorPCMDescriptor *block, zorUInt32 samplesPerStep) {
  ZOR_CHECK_PTR_VOID(state);
  ZOR_CHECK_PTR_VOID(block);
  zorTransEncoderState &st = *state;
  const zorUInt32 mask = takenMask(block->speakerMask);
  if ((block->speakerMask & kCsBit) && !(mask & kCsBit) && !st.encoderReady)
    ZOR_PLATFORM_LOG("[%s %d]WARING: maybe wrong AcMode getted!...\n");
  if (!st.encoderReady || mask != st.encoderMask) {
    // A new layout starts from empty buffers: a partial frame of the old one
    // would be encoded with the wrong channels.
    st.accumulated = 0;
    st.carryCount = 0;
    st.pcm = *block;
    st.pcm.speakerMask = mask;
    // Routing has to run before the set-up, which reads mainChannels and lfePresent, and both need
    // the block's descriptor in st.pcm.
    zorTransEncoderMapInputChannels(&st);
    const zorUInt32 es =
        caDecoder != nullptr && caDecoder->core.frameHeader.esFlag == 1 ? 1u : 0u;
    if (!zorTransEncoderInitialiseRealTransEncoder(&st, es)) return;
    st.encoderMask = mask;
  }

  const zorUInt32 frameLength = st.sampleRate > 48000 ? 1024u : 512u;
  const zorUInt32 factor = st.decimate ? 2u : 1u;
  bool encodeFailed = false;
  zorUInt32 offset = 0;
  while (offset < block->numSamples) {
    // Never more than the buffers hold: at most 1024 samples at the
    // encoder's rate (2048 before halving), encoded before the next chunk.
    const zorUInt32 limit = (ZOR_TRANSENC_MAX_ACCUMULATED - st.accumulated) * factor;
    if (limit == 0) break;
    offset += zorTransEncoderCopyPCMAudioToInternalBuffers(&st, block, offset, limit);
    zorPCMDescriptor &pcm = st.pcm;
    // Happens when a single sample is left for the decimator: it is held as the carry. The offset
    // has still moved on, so the loop ends.
    if (pcm.numSamples == 0) continue;
    zorFadeIn(&st.fadeIn, &pcm, samplesPerStep);
    if (zorInt32 *cs = pcm.sampleBuffer[ZOR_PCM_SLOT_CS]; cs != nullptr) {
      // The table value is in Q15, so a sample of 32768 becomes 23170. The product of a 24-bit
      // sample and this factor exceeds 32 bits, hence the 64-bit type.
      const zorInt64 g = dmixCoeffTable[kMinus3dB];
      for (zorUInt32 i = 0; i < pcm.numSamples; ++i)
        cs[i] = static_cast<zorInt32>((cs[i] * g + 16384) >> 15);
    }
    if (st.decimate && !zorDecimate192to96(&st.decimator, &pcm)) break;
    // Counted after halving, at the encoder's rate: 2048 samples at 192 kHz add 1024, one whole
    // frame at 96 kHz.
    st.accumulated += pcm.numSamples;
    while (!encodeFailed && st.accumulated >= frameLength) {
      zorUInt32 bytes = 0;
      const zorInt32 bits = ZORTransEnc1m5_Encode_Frame(
          st.encoder, st.inputChannels, st.encodedFrameBuffer,
          static_cast<zorInt32>(frameLength), &bytes);
      if (bits < 1) {
        ZOR_DEBUG(ZOR_DEBUG_CRIT, "Error performing transencode\n");
        encodeFailed = true;
        break;
      }
      st.accumulated -= frameLength;
      // At 48 kHz, 700 accumulated samples give one frame of 512, and the other 188 move to the
      // front.
      if (st.accumulated > 0) moveToStart(st, frameLength, st.accumulated);
      queueFrame(st, bytes);
    }
  }
}

zorUInt32 zorTransEncoderGetNumberOfEncodedFrames(const zorTransEncoderState *state) {
  ZOR_CHECK_PTR(state, 0);
  return state->queueCount;
}

zorInt32 zorTransEncoderGetEncodedFrame(zorTransEncoderState *state, zorUInt32 index,
                                        zorTransEncoderFrame **entryOut) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(entryOut, 0);
  if (index < state->queueCount && index < ZOR_TRANSENC_QUEUE_LENGTH) {
    *entryOut = &state->queue[index];
    return 1;
  }
  *entryOut = nullptr;
  return 0;
}

void zorTransEncoderClearNumberOfEncodedFrames(zorTransEncoderState *state) {
  ZOR_CHECK_PTR_VOID(state);
  // Only the count is reset. The entries keep their data, including a core staged in queue[1], and
  // framesQueued goes on counting.
  state->queueCount = 0;
}

void zorTransEncoderRipDelayedCore(zorTransEncoderState *state, const zorAssetSegments *segments) {
  ZOR_CHECK_PTR_VOID(state);
  ZOR_CHECK_PTR_VOID(segments);
  zorTransEncoderState &st = *state;
  const zorBitstreamSegment *core = nullptr;
  bool fromSubstream = false;
  if (segments->bPresent[ZOR_ASSET_CORE] && segments->pSegment[ZOR_ASSET_CORE] != nullptr) {
    core = segments->pSegment[ZOR_ASSET_CORE];
  } else if (segments->bPresent[ZOR_ASSET_EXSS_CORE] &&
             segments->pSegment[ZOR_ASSET_EXSS_CORE] != nullptr) {
    core = segments->pSegment[ZOR_ASSET_EXSS_CORE];
    fromSubstream = true;
  }
  // Without a usable core nothing moves: the staged frame stays staged and the queue count keeps
  // its value.
  if (core == nullptr || !zorBitstreamIsSegmentValid(core)) return;
  zorBitstreamSegment clone = *core;
  zorBitstreamMoveToStart(&clone);
  if (clone.bitsLeft < kCoreHeaderBits) return;
  zor::bits::fastForward(&clone, 46);
  const zorUInt32 frameBytes = zor::bits::extractUnsigned(&clone, 14) + 1;
  zor::bits::fastForward(&clone, 6);  // AMODE
  zorUInt16 rate = 0;
  zorCoreSampleRateOfSFREQ(static_cast<zorInt32>(zor::bits::extractUnsigned(&clone, 4)), &rate);
  st.sampleRate = rate;

  // The frame staged last time goes out now, with its own size.
  st.queue[0] = st.queue[1];
  st.queue[0].byteCount = ZOR_TRANSENC_ENTRY_BYTES;
  st.queueCount = 1;

  // The core segment holds the frame's in-frame extensions already: its
  // FSIZE + 1 bytes are the whole frame.
  zorTransEncoderFrame &staged = st.queue[1];
  const zorUInt32 bytes =
      readStreamWords(*core, std::min<zorUInt32>(frameBytes, ZOR_TRANSENC_ENTRY_BYTES), staged.data);
  std::fill(staged.data + (bytes + 1) / 2, std::end(staged.data), zorUInt16{0});
  // A core from the substream entry has its first 32 bits replaced, so that it starts with 0x7FFE
  // 0x8001. At least 4 bytes must have been read for both words to belong to the frame.
  if (fromSubstream && bytes >= 4) {
    staged.data[0] = 0x7FFE;
    staged.data[1] = 0x8001;
  }
  // A frame longer than the entry is announced as what it carries.
  staged.fsize = bytes;
  staged.byteCount = ZOR_TRANSENC_ENTRY_BYTES;
  staged.valid = 1;
}

}  // extern "C"
