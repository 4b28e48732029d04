// Sizing, creation and tear-down of the frame player: one caller block
// carved into the instance, two CA decoders, two shared areas and the
// trans-encoder memory, or the same areas requested one by one from the
// caller's allocator.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_ca_decoder.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_player.h"
#include "zor_frame_player.h"

namespace {

using Instance = ZORDecFramePlayerInstance;

// The handle of a player built in a block is the block rounded up to 8.
constexpr uintptr_t kInstanceAlign = 8;
static_assert(alignof(Instance) <= kInstanceAlign, "the handle is only 8-byte aligned");
constexpr uintptr_t kSharedAlign = alignof(zorLBRDecoderState) > 8 ? alignof(zorLBRDecoderState) : 8;
constexpr uintptr_t kTransEncoderAlign = alignof(zorTransEncoderState) > 8 ? alignof(zorTransEncoderState) : 8;
constexpr uintptr_t kMaxAlign = kSharedAlign > kTransEncoderAlign ? kSharedAlign : kTransEncoderAlign;

uintptr_t alignUp(uintptr_t p, uintptr_t a) { return (p + a - 1) & ~(a - 1); }

// Where each area of a player built in a block at `block` lies. The CA
// decoders take any address (their sizes carry their own slack).
struct Layout {
  uintptr_t instance;
  uintptr_t persistent[2];
  uintptr_t shared[2];
  uintptr_t transEncoder;
  uintptr_t end;
};

Layout carve(uintptr_t block, const ZORDecChannelLimits *limits) {
  const uintptr_t persistentBytes = zorCADecoder_GetSizeOf_Persistent();
  const uintptr_t sharedBytes = ZORDecFramePlayer_GetSizeOf_SharedMem(limits);
  Layout l{};
  l.instance = alignUp(block, kInstanceAlign);
  uintptr_t p = l.instance + sizeof(Instance);
  for (uintptr_t &area : l.persistent) {
    area = p;
    p += persistentBytes;
  }
  for (uintptr_t &area : l.shared) {
    area = alignUp(p, kSharedAlign);
    p = area + sharedBytes;
  }
  l.transEncoder = alignUp(p, kTransEncoderAlign);
  l.end = l.transEncoder + sizeof(zorTransEncoderState);
  return l;
}

template <typename T>
T *at(uintptr_t address) {
  return reinterpret_cast<T *>(address);
}

// Releases a block obtained from the allocator; null is never handed over.
void release(const ZORDecMemoryCallbacks *cb, void *block) {
  if (block != nullptr) cb->free(block, cb->userData);
}

// A block from the allocator with room to align `bytes` inside it (the
// allocator promises no alignment); the aligned area is zeroed. Null when
// the request fails.
void *obtain(const ZORDecMemoryCallbacks *cb, size_t bytes, zorUInt32 type, uintptr_t align, void **area) {
  void *block = cb->alloc(static_cast<zorUInt32>(bytes + align - 1), type, cb->userData);
  if (block == nullptr) return nullptr;
  *area = reinterpret_cast<void *>(alignUp(reinterpret_cast<uintptr_t>(block), align));
  std::memset(*area, 0, bytes);
  return block;
}

zorInt32 initialisePlayer(Instance *inst) {
  zorPlayerInitConfig(&inst->config);
  return zorInitialisePlayer(&inst->player, &inst->config) == 1 ? ZOR_FRAME_PLAYER_OK : ZOR_FRAME_PLAYER_ERR_INIT;
}

zorInt32 initialiseInBlock(Instance **handle, void *block, const ZORDecMemoryCallbacks *callbacks,
                           const ZORDecChannelLimits *limits) {
  const Layout l = carve(reinterpret_cast<uintptr_t>(block), limits);
  Instance *inst = at<Instance>(l.instance);
  std::memset(inst, 0, sizeof(*inst));
  *handle = inst;  // the caller owns it even when a step below fails
  zorPlayer &p = inst->player;
  zorCADecoderInstance **decoders[2] = {&p.primary.caDecoder, &p.secondary.caDecoder};
  zorLBRDecoderState **shared[2] = {&p.primary.sharedArea, &p.secondary.sharedArea};
  for (int s = 0; s < 2; ++s) {
    *shared[s] = at<zorLBRDecoderState>(l.shared[s]);
    if (zorCADecoder_Create(decoders[s], at<void>(l.persistent[s]), at<void>(l.shared[s]), callbacks, limits) == 0)
      return ZOR_FRAME_PLAYER_ERR_INIT;
  }
  p.transEncoder = at<zorTransEncoderState>(l.transEncoder);
  return initialisePlayer(inst);
}

zorInt32 initialiseWithCallbacks(Instance **handle, const ZORDecMemoryCallbacks *cb,
                                 const ZORDecChannelLimits *limits) {
  void *area = nullptr;
  void *block = obtain(cb, sizeof(Instance), ZOR_MEMTYPE_FRAME_PLAYER, kInstanceAlign, &area);
  if (block == nullptr) return ZOR_FRAME_PLAYER_ERR_ALLOC;
  Instance *inst = static_cast<Instance *>(area);
  inst->allocatedInstance = block;
  zorPlayer &p = inst->player;
  zorCADecoderInstance **decoders[2] = {&p.primary.caDecoder, &p.secondary.caDecoder};
  zorLBRDecoderState **shared[2] = {&p.primary.sharedArea, &p.secondary.sharedArea};
  for (int s = 0; s < 2; ++s) {
    void *sharedBlock = nullptr;
    if (zorCADecoder_Create(decoders[s], nullptr, nullptr, cb, limits) != 0)
      sharedBlock = obtain(cb, sizeof(zorLBRDecoderState), ZOR_MEMTYPE_SHARED_AREA, kSharedAlign, &area);
    if (sharedBlock == nullptr) {
      // Unwind in reverse order of what was obtained.
      if (*decoders[s] != nullptr) zorCADecoder_Destroy(*decoders[s], cb);
      for (int t = s - 1; t >= 0; --t) {
        release(cb, inst->allocatedShared[t]);
        zorCADecoder_Destroy(*decoders[t], cb);
      }
      cb->free(block, cb->userData);
      return ZOR_FRAME_PLAYER_ERR_ALLOC;
    }
    inst->allocatedShared[s] = sharedBlock;
    *shared[s] = static_cast<zorLBRDecoderState *>(area);
  }
  void *teBlock = obtain(cb, sizeof(zorTransEncoderState), ZOR_MEMTYPE_TRANSENCODER, kTransEncoderAlign, &area);
  if (teBlock == nullptr) {
    ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(inst, cb);
    return ZOR_FRAME_PLAYER_ERR_ALLOC;
  }
  inst->allocatedTransEncoder = teBlock;
  p.transEncoder = static_cast<zorTransEncoderState *>(area);
  *handle = inst;
  return initialisePlayer(inst);
}

}  // namespace

zorUInt32 ZORDecFramePlayer_GetSizeOf_SharedMem(const ZORDecChannelLimits *limits) {
  const zorUInt32 scratch = zorCADecoder_GetSizeOf_Scratch(limits);
  const zorUInt32 lbr = zorPlayerLBRStateBytes();
  return scratch > lbr ? scratch : lbr;
}

// The carving at each misalignment of the block, at its largest.
zorUInt32 ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(const ZORDecChannelLimits *limits) {
  uintptr_t size = 0;
  for (uintptr_t m = 0; m < 2 * kMaxAlign; ++m) {
    const Layout l = carve(m, limits);
    if (l.end - m > size) size = l.end - m;
  }
  return static_cast<zorUInt32>(size);
}

zorUInt32 ZORDecFramePlayer_SAPI_GetSizeOf(void) { return ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(nullptr); }

zorInt32 ZORDecFramePlayer_SAPI_Initialize_Dynamic(Instance **handle, void *block,
                                                   const ZORDecMemoryCallbacks *callbacks,
                                                   const ZORDecChannelLimits *limits) {
  if (handle == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  *handle = nullptr;
  if (block != nullptr) return initialiseInBlock(handle, block, callbacks, limits);
  if (callbacks == nullptr || callbacks->alloc == nullptr || callbacks->free == nullptr)
    return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return initialiseWithCallbacks(handle, callbacks, limits);
}

zorInt32 ZORDecFramePlayer_SAPI_Initialize(void *block) {
  if (block == nullptr || reinterpret_cast<uintptr_t>(block) % kInstanceAlign != 0)
    return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  Instance *handle = nullptr;
  const zorInt32 result = ZORDecFramePlayer_SAPI_Initialize_Dynamic(&handle, block, nullptr, nullptr);
  ZOR_Decoder_UpdateDescriptionString();
  return result;
}

zorInt32 ZORDecFramePlayer_SAPI_Create(Instance **handle) {
  if (handle == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  *handle = nullptr;
  void *block = std::malloc(ZORDecFramePlayer_SAPI_GetSizeOf());
  if (block == nullptr) return ZOR_FRAME_PLAYER_ERR_ALLOC;
  // malloc's alignment is at least the instance's, so the handle is the block.
  return ZORDecFramePlayer_SAPI_Initialize_Dynamic(handle, block, nullptr, nullptr);
}

zorInt32 ZORDecFramePlayer_SAPI_Deinitialize(Instance *handle) {
  if (handle == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(handle, nullptr);
}

zorInt32 ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(Instance *handle, const ZORDecMemoryCallbacks *callbacks) {
  if (handle == nullptr) return ZOR_FRAME_PLAYER_OK;
  if (callbacks == nullptr || handle->allocatedInstance == nullptr) {
    // A player in one block owns nothing an allocator could take back.
    zorDeinitialisePlayer(&handle->player);
    return ZOR_FRAME_PLAYER_OK;
  }
  zorPlayer &p = handle->player;
  release(callbacks, handle->allocatedTransEncoder);
  release(callbacks, handle->allocatedShared[1]);
  if (p.secondary.caDecoder != nullptr) zorCADecoder_Destroy(p.secondary.caDecoder, callbacks);
  release(callbacks, handle->allocatedShared[0]);
  if (p.primary.caDecoder != nullptr) zorCADecoder_Destroy(p.primary.caDecoder, callbacks);
  callbacks->free(handle->allocatedInstance, callbacks->userData);
  return ZOR_FRAME_PLAYER_OK;
}

zorInt32 ZORDecFramePlayer_SAPI_Destroy(Instance *handle) {
  if (handle == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  const zorInt32 result = ZORDecFramePlayer_SAPI_Deinitialize(handle);
  if (result >= 0) std::free(handle);
  return result;
}
