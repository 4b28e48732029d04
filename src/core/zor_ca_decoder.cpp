// CA decoder object: sizing, creation in caller memory or through the
// allocator, flush, initialisation and the package description.
#include "core/zor_ca_decoder.h"

#include <cstdio>
#include <cstring>

#include "common/zor_debug.h"

// Provides the decoder object: its size, creation, flush, destruction, initialisation and the text
// that describes the package. The object consists of the decoder block, a lossless instance and a
// set of channel buffers, laid out in the caller's memory or obtained through callbacks.
// zorCADecoder_Create builds it, and zorInitialiseDecoder must then attach a configuration before
// frames are parsed. A flush keeps the memory but drops the configuration, so initialisation is
// needed again afterwards. zorCADecoder_Destroy returns what came from the callbacks.
#define ZOR_PKG_DESCRIPTION                     \
  "ZOR Decoder SDK\n"                           \
  " Version  3.80.09.0.00000\n"                 \
  " Time     " __DATE__ " " __TIME__ "\n"       \
  " Source   local\n"                           \
  " Math     32bit fixed point\n"               \
  " OS       Android\n"                         \
  " CPU      ARM\n"                             \
  " Compiler " __VERSION__ "\n"                 \
  " Checksum 00000000000000000000000000000000\n" \
  " Component versions \n"                      \
  "  Decoder 3.80.09.0\n"                       \
  "  LBR 3.02.00.00\n"                          \
  "  LBRDEC 3.01.02.07\n"                       \
  "  Transcoder 3.80.08.0\n"                    \
  "  LA_STRM_RECON 1.0.25.0\n"                  \
  "  Foundation lib 1.0.0.3\n"
// sizeof counts the terminating zero, so the text may have up to 1023 characters.
static_assert(sizeof ZOR_PKG_DESCRIPTION <= 1024, "the description must fit its buffer");
char zor_dec_pkg_description_string[1024] = ZOR_PKG_DESCRIPTION;

namespace {

// Areas start on 8 bytes; the decoder block itself on its own alignment
// (the synthesis filter banks want 16).
constexpr zorUInt32 kAlign = 8;
constexpr zorUInt32 kBlockAlign = alignof(zorCADecoderInstance) > kAlign ? alignof(zorCADecoderInstance) : kAlign;

// Works because kAlign is a power of two: 13 becomes 20 and is masked to 16, while 16 stays 16.
constexpr zorUInt32 roundUp8(zorUInt32 n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Moves the address up by at most align - 1 bytes, which callers must have reserved: 0x1009 at 16
// becomes 0x1010. align must be a power of two, and the 64-bit mask keeps the upper address bits.
zorUInt8 *alignUp(void *p, zorUInt32 align = kAlign) {
  const auto a = reinterpret_cast<zorUInt64>(p);
  return reinterpret_cast<zorUInt8 *>((a + align - 1) & ~zorUInt64{align - 1});
}

constexpr zorUInt32 kBlockBytes = roundUp8(sizeof(zorCADecoderInstance));

// The channel limit as this decoder uses it: absent gives the default, and
// fewer channels than the runtime count are raised to it, because the
// output pointers always take the first runtime-count buffers.
zorUInt32 channelsOf(const ZORDecChannelLimits *limits) {
  zorUInt32 c = limits ? limits->maxChannels : ZOR_DEFAULT_MAX_CHANNELS;
  if (c < ZOR_CA_RUNTIME_CHANNELS) c = ZOR_CA_RUNTIME_CHANNELS;
  return c;
}

zorUInt32 channelSetsOf(const ZORDecChannelLimits *limits) {
  return limits ? limits->maxChannelSets : ZOR_DEFAULT_MAX_CHANNEL_SETS;
}

// count is the number of buffers obtained so far, not an index: a failure at buffer 3 passes 3 and
// frees 2, 1 and 0.
void freeBuffers(zorCADecoderInstance *inst, zorUInt32 count, const ZORDecMemoryCallbacks *cb) {
  while (count > 0) {
    --count;
    cb->free(inst->channelBuffers[count], cb->userData);
    inst->channelBuffers[count] = nullptr;
  }
}

}  // namespace

extern "C" {

zorUInt32 zorCADecoder_GetSizeOf_Persistent(void) {
  // An unaligned block is moved on to the block's alignment: the slack is included.
  return (kBlockAlign - 1) + kBlockBytes + roundUp8(sizeof(zorDecoderXLLInstance));
}

// Adds up the parts in the order zorCADecoder_Create lays them out: channel buffers, then the
// lossless decoder's scratch. kAlign covers moving an unaligned start address.
zorUInt32 zorCADecoder_GetSizeOf_Scratch(const ZORDecChannelLimits *limits) {
  return channelsOf(limits) * ZOR_CA_CHANNEL_BUFFER_BYTES + kAlign +
         zorDecoderXLLInstance_GetSizeOf_Scratch(limits);
}

// Enough for one block passed as persistent with a null scratch, since creation then places the
// scratch area right behind the lossless instance.
zorUInt32 zorCADecoder_GetSizeOf(const ZORDecChannelLimits *limits) {
  return zorCADecoder_GetSizeOf_Persistent() + zorCADecoder_GetSizeOf_Scratch(limits);
}

// A null persistent selects the callbacks, and scratch is then ignored. On failure *instance stays
// null and the memory this method took from the callbacks is given back. With caller memory,
// persistent must have room for the persistent size, or for the full size if scratch is null.
zorInt32 zorCADecoder_Create(zorCADecoderInstance **instance, void *persistent, void *scratch,
                             const ZORDecMemoryCallbacks *callbacks,
                             const ZORDecChannelLimits *limits) {
  ZOR_CHECK_PTR(instance, 0);
  *instance = nullptr;
  const zorUInt32 channels = channelsOf(limits);
  const zorUInt32 sets = channelSetsOf(limits);
  if (channels > ZOR_CA_MAX_CHANNELS) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "channel limit %u above %u", static_cast<unsigned>(channels),
              static_cast<unsigned>(ZOR_CA_MAX_CHANNELS));
    return 0;
  }
  // Both callbacks are required up front, because a failure halfway must be able to free what was
  // already allocated.
  const bool fromCallbacks = persistent == nullptr;
  if (fromCallbacks && (!callbacks || !callbacks->alloc || !callbacks->free)) {
    ZOR_ASSERT_REPORT(callbacks);
    return 0;
  }

  zorCADecoderInstance *inst;
  zorUInt8 *scratchPos = nullptr;
  if (!fromCallbacks) {
    zorUInt8 *block = alignUp(persistent, kBlockAlign);
    std::memset(block, 0, kBlockBytes);
    inst = reinterpret_cast<zorCADecoderInstance *>(block);
    inst->pLosslessInstance = reinterpret_cast<zorDecoderXLLInstance *>(alignUp(block + kBlockBytes));
    scratchPos = scratch ? static_cast<zorUInt8 *>(scratch)
                         : reinterpret_cast<zorUInt8 *>(inst->pLosslessInstance) +
                               roundUp8(sizeof(zorDecoderXLLInstance));
  } else {
    // The allocator promises no alignment: ask for the slack and align inside.
    void *raw = callbacks->alloc(kBlockBytes + kBlockAlign - 1, ZOR_MEMTYPE_CA_DECODER, callbacks->userData);
    if (!raw) return 0;
    inst = reinterpret_cast<zorCADecoderInstance *>(alignUp(raw, kBlockAlign));
    std::memset(inst, 0, sizeof *inst);
    inst->allocatedByCallbacks = 1;
    // The aligned address may differ from the one the allocator returned, and the allocator must
    // get its own pointer back.
    inst->pAllocatedBlock = raw;
  }

  if (scratchPos) {
    scratchPos = alignUp(scratchPos);
    for (zorUInt32 c = 0; c < channels; ++c) {
      inst->channelBuffers[c] = reinterpret_cast<zorInt32 *>(scratchPos);
      scratchPos += ZOR_CA_CHANNEL_BUFFER_BYTES;
    }
    // The buffers lie one after another, so clearing from the first covers the whole run. The
    // size_t factor keeps the product from being computed in 32 bits where size_t is wider.
    std::memset(inst->channelBuffers[0], 0, size_t{channels} * ZOR_CA_CHANNEL_BUFFER_BYTES);
  } else {
    for (zorUInt32 c = 0; c < channels; ++c) {
      void *b = callbacks->alloc(ZOR_CA_CHANNEL_BUFFER_BYTES, ZOR_MEMTYPE_CA_CHANNEL_BUFFER,
                                 callbacks->userData);
      if (!b) {
        freeBuffers(inst, c, callbacks);
        callbacks->free(inst->pAllocatedBlock, callbacks->userData);
        return 0;
      }
      std::memset(b, 0, ZOR_CA_CHANNEL_BUFFER_BYTES);
      inst->channelBuffers[c] = static_cast<zorInt32 *>(b);
    }
  }

  // scratchPos now points just past the channel buffers, or is null when the callbacks supply the
  // memory. With caller memory the lossless pointer has already been set to its place behind the
  // decoder block.
  const zorInt32 result = zorDecoderXLLInstance_Create(&inst->pLosslessInstance, scratchPos,
                                                       fromCallbacks ? callbacks : nullptr, limits);
  if (!result) {
    if (fromCallbacks) {
      freeBuffers(inst, channels, callbacks);
      callbacks->free(inst->pAllocatedBlock, callbacks->userData);
    }
    return 0;
  }
  // Destroy, flush and initialisation depend on this count to know how many buffers exist.
  inst->maxChannels = channels;
  inst->maxChannelSets = sets;
  *instance = inst;
  return result;
}

zorInt32 zorCADecoder_Destroy(zorCADecoderInstance *inst, const ZORDecMemoryCallbacks *callbacks) {
  if (!inst) return 1;
  // Only what the allocator supplied goes back to it, whatever the caller passes.
  const bool owned = inst->allocatedByCallbacks && callbacks && callbacks->free;
  // Has to come before the block is freed, because the pointer to the lossless instance is read
  // from it.
  zorDecoderXLLInstance_Destroy(inst->pLosslessInstance, owned ? callbacks : nullptr);
  if (owned) {
    // The buffers go first: their pointers and their count are stored in the block freed on the
    // next line.
    freeBuffers(inst, inst->maxChannels, callbacks);
    callbacks->free(inst->pAllocatedBlock, callbacks->userData);
  }
  return 1;
}

// Saves the memory bookkeeping, clears the whole block and puts the bookkeeping back. The
// configuration pointer is lost on purpose of the clearing, and zorCAFrameParser refuses to run
// until zorInitialiseDecoder sets it again.
zorInt32 zorCADecoder_Flush(zorCADecoderInstance *inst) {
  ZOR_CHECK_PTR(inst, 0);
  zorInt32 *buffers[ZOR_CA_MAX_CHANNELS];
  std::memcpy(buffers, inst->channelBuffers, sizeof buffers);
  zorDecoderXLLInstance *lossless = inst->pLosslessInstance;
  const zorUInt32 channels = inst->maxChannels, sets = inst->maxChannelSets;
  // Without this flag and the raw pointer, a later destroy would not return the memory to the
  // allocator.
  const zorUInt32 owned = inst->allocatedByCallbacks;
  void *raw = inst->pAllocatedBlock;
  std::memset(inst, 0, sizeof *inst);
  for (zorUInt32 c = 0; c < channels && c < ZOR_CA_MAX_CHANNELS; ++c)
    if (buffers[c]) std::memset(buffers[c], 0, ZOR_CA_CHANNEL_BUFFER_BYTES);
  zorDecoderXLLInstance_Flush(lossless);
  std::memcpy(inst->channelBuffers, buffers, sizeof buffers);
  inst->pLosslessInstance = lossless;
  inst->maxChannels = channels;
  inst->maxChannelSets = sets;
  inst->allocatedByCallbacks = owned;
  inst->pAllocatedBlock = raw;
  return 1;
}

void zorInitialiseDecimatorHistoryChannelMask(zorXLLDecimationHistory *history) {
  ZOR_CHECK_PTR_VOID(history);
  std::memset(history->values, 0, sizeof history->values);
}

// Apart from losslessDecoding and channelLimit, the stage holds pointers into the decoder, so it
// must not outlive it. Those two are copies: fill the stage again after decoding, since
// losslessValid can change within a frame.
void zorCADecoderOutputStage(zorCADecoderInstance *inst, zorCoreOutputStage *stage) {
  ZOR_CHECK_PTR_VOID(inst);
  ZOR_CHECK_PTR_VOID(stage);
  stage->core = &inst->core;
  stage->channels = inst->outputChannels;
  stage->output = &inst->output;
  stage->coreDownmixer = &inst->coreDownmixer;
  stage->losslessDownmixer = &inst->losslessDownmixer;
  stage->losslessDecoding = inst->losslessValid;
  stage->lossless = &inst->lossless;
  stage->losslessChannels = inst->losslessLayout.channels;
  stage->losslessOutput = &inst->losslessLayout.decoded;
  stage->losslessBuffersA = inst->losslessLayout.channels;
  stage->losslessBuffersB = inst->losslessLayout.table;
  stage->channelLimit = inst->maxChannels;
}

void zorCADecoderOutputPrevious(const zorPreviousFrame *prev, zorCoreOutputPrevious *view) {
  ZOR_CHECK_PTR_VOID(prev);
  ZOR_CHECK_PTR_VOID(view);
  view->losslessActive = PreviousFrameHadValidXLL(prev) ? 1 : 0;
  // 0x20 is the LFE bit, as in the channel mapping.
  view->losslessLfe = (prev->channelMapMask & 0x20u) ? 1 : 0;
  view->losslessChannels = const_cast<zorInt32 **>(prev->losslessChannels);
}

// Copies the downmix choices into coreDownmixerConfig. zorDecoderInitXLLDownmixer builds its
// downmixer from the same record, so this method has to run first.
zorInt32 zorDecoderInitCoreDownmixer(zorCADecoderInstance *inst) {
  ZOR_CHECK_PTR(inst, 0);
  ZOR_CHECK_PTR(inst->config, 0);
  zorDownmixerConfig &dc = inst->coreDownmixerConfig;
  const zorDecoderConfig &cfg = *inst->config;
  dc.enable = cfg.downmixEnabled;
  dc.lfeIntoFront = cfg.lfeDownmixedIntoFront;
  dc.speakerOutMask = cfg.speakerOutMask;
  dc.analogCompensation = cfg.analogCompensation;
  const zorInt32 valid = zorDownmixerValidateConfig(&dc);
  if (valid != 1) ZOR_DEBUG(ZOR_DEBUG_CRIT, "Decoder downmixer configuration not valid!");
  zorDownmixerInitialise(&inst->coreDownmixer, &dc);
  return valid;
}

zorInt32 zorDecoderInitXLLDownmixer(zorCADecoderInstance *inst) {
  ZOR_CHECK_PTR(inst, 0);
  zorDownmixerInitialise(&inst->losslessDownmixer, &inst->coreDownmixerConfig);
  return 1;
}

// Keeps the pointer to config, so the configuration must stay alive while the decoder is in use.
// Call it after zorCADecoder_Create and again after a flush. Returns 1 on success, otherwise 0 or
// the result of the validation.
zorInt32 zorInitialiseDecoder(zorCADecoderInstance *inst, zorDecoderConfig *config) {
  ZOR_CHECK_PTR(inst, 0);
  ZOR_CHECK_PTR(config, 0);
  // A block that zorCADecoder_Create never set up has no channel buffers.
  if (inst->maxChannels < ZOR_CA_RUNTIME_CHANNELS || inst->maxChannels > ZOR_CA_MAX_CHANNELS ||
      inst->channelBuffers[inst->maxChannels - 1] == nullptr) {
    ZOR_ASSERT_REPORT(inst->channelBuffers[0]);
    return 0;
  }
  inst->config = config;
  const zorInt32 valid = zorDecoderValidateConfig(config);
  if (valid != 1) return valid;
  zorInitialiseDecimatorHistoryChannelMask(&inst->decimator);
  // Makes the next zorCAFrameParser call set up the core, synthesis and lossless decoders again,
  // this time from the new configuration.
  inst->initialised = 0;
  inst->frameNumber = 0;
  inst->goodFrames = 0;
  inst->frameFailed = 0;
  inst->failureLatched = 0;
  // The output pointers start on the first buffers in order. If there are exactly as many buffers
  // as runtime channels, the LFE assignment below picks the same buffer again; with more, it moves
  // the LFE out to the end.
  for (zorUInt32 i = 0; i < ZOR_CA_RUNTIME_CHANNELS; ++i) inst->outputChannels[i] = inst->channelBuffers[i];
  // The LFE is synthesised into the last buffer.
  inst->outputChannels[ZOR_CA_RUNTIME_CHANNELS - 1] = inst->channelBuffers[inst->maxChannels - 1];
  zorDecoderInitCoreDownmixer(inst);
  zorDecoderInitDitherLimit(inst->core.limiterState);
  return 1;
}

const char *ZOR_Decoder_UpdateDescriptionString(void) {
  // The text is fixed at build time: players on other threads may be
  // reading it while this is called.
  return zor_dec_pkg_description_string;
}

}  // extern "C"
