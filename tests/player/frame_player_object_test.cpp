/*
 * Checks how a frame player is laid out in memory, created and torn down; no audio is decoded. A
 * player can live in a block supplied by the caller, in blocks obtained through allocation
 * callbacks, or in memory that Create obtains itself, and the tests take each route through
 * initialise and deinitialise. They look inside the instance to find its areas: the handle, two CA
 * decoders, two shared areas and the trans-encoder state. RecordingAllocator logs requests and
 * frees, so order, sizes and unwinding can be compared exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/zor_ca_decoder.h"
#include "player/zor_frame_player_instance.h"
#include "support/output_capture.h"
#include "support/recording_allocator.h"
#include "zor_frame_player.h"

namespace {

using zortest::RecordingAllocator;

// Initialisation turns every debug priority on; the capture keeps the log
// quiet and restores the enable table.
class FramePlayerObject : public ::testing::Test {
 protected:
  zortest::OutputCapture capture_;
};

// A half-open byte range: begin + bytes is the first byte past it, so neighbouring areas may touch
// without overlapping.
struct Area {
  const uint8_t *begin;
  size_t bytes;
};

bool inside(const Area &a, const uint8_t *lo, const uint8_t *hi) { return a.begin >= lo && a.begin + a.bytes <= hi; }
bool disjoint(const Area &a, const Area &b) { return a.begin + a.bytes <= b.begin || b.begin + b.bytes <= a.begin; }

// Lists the separately placed parts of an initialised player. The shared areas are sized with null
// limits, so the list only fits a player that was initialised with null limits too.
std::vector<Area> areasOf(const ZORDecFramePlayerInstance *h) {
  const zorPlayer &p = h->player;
  auto bytes = [](const void *q) { return static_cast<const uint8_t *>(q); };
  return {{bytes(h), sizeof(*h)},
          {bytes(p.primary.caDecoder), sizeof(zorCADecoderInstance)},
          {bytes(p.secondary.caDecoder), sizeof(zorCADecoderInstance)},
          {bytes(p.primary.sharedArea), ZORDecFramePlayer_GetSizeOf_SharedMem(nullptr)},
          {bytes(p.secondary.sharedArea), ZORDecFramePlayer_GetSizeOf_SharedMem(nullptr)},
          {bytes(p.transEncoder), sizeof(zorTransEncoderState)}};
}

TEST_F(FramePlayerObject, SizesComeFromThisBuildsLayout) {
  const zorUInt32 shared = ZORDecFramePlayer_GetSizeOf_SharedMem(nullptr);
  // One shared area serves either as CA scratch or as LBR decoder state, so it must hold the
  // larger of the two.
  EXPECT_EQ(shared, std::max<zorUInt32>(zorCADecoder_GetSizeOf_Scratch(nullptr), sizeof(zorLBRDecoderState)));
  const ZORDecChannelLimits eight{8, 2};
  EXPECT_GE(ZORDecFramePlayer_GetSizeOf_SharedMem(&eight), zorCADecoder_GetSizeOf_Scratch(&eight));
  // The primary and secondary paths each need a shared area and a persistent CA part, hence the
  // factor of two; the handle and the trans-encoder state exist once.
  const size_t parts = 2 * (size_t{shared} + zorCADecoder_GetSizeOf_Persistent()) +
                       sizeof(ZORDecFramePlayerInstance) + sizeof(zorTransEncoderState);
  const zorUInt32 total = ZORDecFramePlayer_SAPI_GetSizeOf();
  EXPECT_EQ(total, ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(nullptr));
  EXPECT_GE(total, parts);
  EXPECT_LE(total, parts + 64);  // alignment slack only
  // The LBR state outweighs the CA scratch of eight channels: the shared
  // areas keep their size, the CA decoders' persistent parts grow.
  EXPECT_GE(ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(&eight), total);
}

// A block at any address: every area inside the reported size, none
// overlapping another, the bytes around the block untouched.
TEST_F(FramePlayerObject, CarvingAtEveryMisalignmentStaysInsideTheSize) {
  // The base is first rounded up to a multiple of 16, so offset is its exact misalignment.
  for (int offset = 0; offset < 16; ++offset) {
    const zorUInt32 size = ZORDecFramePlayer_SAPI_GetSizeOf();
    const size_t guard = 64;
    // Rounding and offset move the base by at most 15 + 15 bytes past the front guard. With 144
    // spare bytes in total, at least 64 guard bytes remain before the block and 50 after it.
    std::vector<uint8_t> mem(size + 2 * guard + 16, 0xA5);
    uint8_t *base = mem.data() + guard + (16 - reinterpret_cast<uintptr_t>(mem.data() + guard) % 16) % 16 + offset;
    uint8_t *end = base + size;
    ZORDecFramePlayerInstance *h = nullptr;
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, base, nullptr, nullptr), 0) << offset;
    ASSERT_NE(h, nullptr);
    // The handle is the base rounded up to a multiple of 8: at offset 3 it sits 5 bytes in, at
    // offset 8 right at the base.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 8, 0u);
    EXPECT_LT(reinterpret_cast<uint8_t *>(h) - base, 8);
    const auto areas = areasOf(h);
    for (size_t i = 0; i < areas.size(); ++i) {
      EXPECT_TRUE(inside(areas[i], base, end)) << "area " << i << " offset " << offset;
      for (size_t j = i + 1; j < areas.size(); ++j)
        EXPECT_TRUE(disjoint(areas[i], areas[j])) << i << " and " << j << " offset " << offset;
    }
    EXPECT_EQ(zorPlayerHasBeenInitialised(&h->player), 1);
    EXPECT_EQ(ZORDecFramePlayer_SAPI_Deinitialize(h), 0);
    // Checked after deinitialising, so stray writes by either call would show.
    EXPECT_TRUE(std::all_of(end, mem.data() + mem.size(), [](uint8_t v) { return v == 0xA5; })) << offset;
    EXPECT_TRUE(std::all_of(mem.data(), base, [](uint8_t v) { return v == 0xA5; })) << offset;
  }
}

TEST_F(FramePlayerObject, InitializeTakesTheBlockAsHandleAndRefusesAMisalignedOne) {
  // Elements of uint64_t give an 8-aligned start. The two extra ones leave room for a whole block
  // at bytes + 8, even when the size is not a multiple of 8.
  std::vector<uint64_t> mem(ZORDecFramePlayer_SAPI_GetSizeOf() / 8 + 2);
  auto *bytes = reinterpret_cast<uint8_t *>(mem.data());
  // This call has no handle output: the block's address is the handle, so it cannot skip ahead to
  // an aligned address as Initialize_Dynamic does.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Initialize(bytes + 4), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Initialize(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize(bytes + 8), 0);
  auto *h = reinterpret_cast<ZORDecFramePlayerInstance *>(bytes + 8);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&h->player), 1);
  EXPECT_EQ(h->config.outputBitWidth, 24);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Deinitialize(h), 0);
  // The block still belongs to the test, so the handle may be read after deinitialising; after
  // Destroy below it may not.
  EXPECT_EQ(zorPlayerHasBeenInitialised(&h->player), 0);
}

TEST_F(FramePlayerObject, CreateAndDestroy) {
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Create(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  ZORDecFramePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&h->player), 1);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Destroy(h), 0);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Destroy(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Deinitialize(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
}

TEST_F(FramePlayerObject, NullArgumentsAreRefused) {
  // Starts as a non-null marker so that the check for null proves the failing call cleared it.
  ZORDecFramePlayerInstance *h = reinterpret_cast<ZORDecFramePlayerInstance *>(1);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(nullptr, nullptr, nullptr, nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  // With neither a block nor callbacks there is nowhere to place the player.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, nullptr, nullptr, nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(h, nullptr);
  RecordingAllocator a;
  auto cb = a.callbacks();
  // A null handle counts as success here, unlike in Deinitialize and Destroy, which return the
  // argument error.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(nullptr, &cb), 0);
  EXPECT_EQ(a.requests, 0);
  EXPECT_TRUE(a.freed.empty());
}

// Callback requests of one CA decoder, as the decoder makes them.
std::vector<zorUInt32> caDecoderRequests() {
  RecordingAllocator a;
  auto cb = a.callbacks();
  zorCADecoderInstance *inst = nullptr;
  // zorCADecoder_Create reports success as non-zero, the opposite of the frame player's calls.
  EXPECT_NE(zorCADecoder_Create(&inst, nullptr, nullptr, &cb, nullptr), 0);
  zorCADecoder_Destroy(inst, &cb);
  return a.types;
}

TEST_F(FramePlayerObject, CallbackModeRequestsInOrderWithThisBuildsSizes) {
  RecordingAllocator a;
  auto cb = a.callbacks();
  ZORDecFramePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, nullptr, &cb, nullptr), 0);
  // The decoder's own request list is measured instead of written out, so a change in its
  // allocations does not break this test.
  const auto ca = caDecoderRequests();
  // Expected order: the handle, then for each of the two paths the CA decoder's requests followed
  // by its shared area, and the trans-encoder last.
  std::vector<zorUInt32> expected{ZOR_MEMTYPE_FRAME_PLAYER};
  for (int s = 0; s < 2; ++s) {
    expected.insert(expected.end(), ca.begin(), ca.end());
    expected.push_back(ZOR_MEMTYPE_SHARED_AREA);
  }
  expected.push_back(ZOR_MEMTYPE_TRANSENCODER);
  ASSERT_EQ(a.types, expected);
  // Each request leaves room to align its area inside the block.
  auto withSlack = [](size_t bytes, size_t align) { return bytes + std::max<size_t>(align, 8) - 1; };
  // The slack is the alignment less one, with 8 as the smallest alignment: 100 bytes aligned to 16
  // request 115, aligned to 4 they request 107.
  EXPECT_EQ(a.sizes.front(), withSlack(sizeof(ZORDecFramePlayerInstance), 8));
  EXPECT_EQ(a.sizes.back(), withSlack(sizeof(zorTransEncoderState), alignof(zorTransEncoderState)));
  for (size_t k = 0; k < a.types.size(); ++k) {
    if (a.types[k] == ZOR_MEMTYPE_SHARED_AREA) {
      // With null limits the LBR state is the larger user of the shared area, so it sets the size.
      EXPECT_EQ(a.sizes[k], withSlack(sizeof(zorLBRDecoderState), alignof(zorLBRDecoderState)));
    }
  }
  const auto *first = static_cast<const uint8_t *>(a.allocated.front());
  EXPECT_GE(reinterpret_cast<const uint8_t *>(h), first);
  EXPECT_LT(reinterpret_cast<const uint8_t *>(h), first + 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h->player.transEncoder) % alignof(zorTransEncoderState), 0u);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&h->player), 1);

  // Copied before teardown as the reference for the frees, which must run in exactly the reverse
  // order.
  const auto order = a.allocated;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(h, &cb), 0);
  EXPECT_TRUE(a.live.empty());
  EXPECT_EQ(a.freed, std::vector<void *>(order.rbegin(), order.rend()));
}

// Refusing request k for every k: -1000, every block obtained before given
// back once, last first, and never a null block handed to free.
TEST_F(FramePlayerObject, EveryAllocationFailureUnwindsInReverseOrder) {
  // A first run without failures counts the requests, so the loop below covers each one even if
  // their number changes.
  int total;
  {
    RecordingAllocator a;
    auto cb = a.callbacks();
    ZORDecFramePlayerInstance *h = nullptr;
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, nullptr, &cb, nullptr), 0);
    total = a.requests;
    ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(h, &cb);
  }
  // Requests count from 1. At k = 1 nothing has been granted, so nothing may be freed; at k =
  // total everything but the trans-encoder must be given back.
  for (int k = 1; k <= total; ++k) {
    RecordingAllocator a;
    a.failAt = k;
    auto cb = a.callbacks();
    ZORDecFramePlayerInstance *h = reinterpret_cast<ZORDecFramePlayerInstance *>(1);
    EXPECT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, nullptr, &cb, nullptr), ZOR_FRAME_PLAYER_ERR_ALLOC) << k;
    EXPECT_EQ(h, nullptr) << k;
    EXPECT_TRUE(a.live.empty()) << "leak when request " << k << " fails";
    EXPECT_EQ(a.nullFrees, 0) << k;
    EXPECT_EQ(a.freed, std::vector<void *>(a.allocated.rbegin(), a.allocated.rend())) << "request " << k;
  }
}

TEST_F(FramePlayerObject, DeinitialiseWithCallbacksOfABlockPlayerReleasesNothing) {
  // Plain bytes will do, since Initialize_Dynamic aligns the handle itself and the reported size
  // includes the slack.
  std::vector<uint8_t> mem(ZORDecFramePlayer_SAPI_GetSizeOf());
  ZORDecFramePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, mem.data(), nullptr, nullptr), 0);
  // These callbacks never supplied the player's memory, so passing them must not free any part of
  // the caller's block.
  RecordingAllocator a;
  auto cb = a.callbacks();
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(h, &cb), 0);
  EXPECT_TRUE(a.freed.empty());
  EXPECT_EQ(zorPlayerHasBeenInitialised(&h->player), 0);
}

TEST_F(FramePlayerObject, TwoBlocksGiveIndependentIdenticalPlayers) {
  const zorUInt32 size = ZORDecFramePlayer_SAPI_GetSizeOf();
  std::vector<uint64_t> m1(size / 8 + 1), m2(size / 8 + 1);
  ZORDecFramePlayerInstance *a = nullptr, *b = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&a, m1.data(), nullptr, nullptr), 0);
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&b, m2.data(), nullptr, nullptr), 0);
  // A raw byte comparison, made before either player is configured; it also covers any padding in
  // the struct.
  EXPECT_EQ(std::memcmp(&a->config.primaryDecoderConfig, &b->config.primaryDecoderConfig,
                        sizeof(zorDecoderConfig)), 0);
  // Changing one player's speaker request marks that player alone for reinitialisation, which
  // shows that the configuration is held per instance.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(a, 0x2), 0);
  EXPECT_EQ(a->reinitialiseRequired, 1u);
  EXPECT_EQ(b->reinitialiseRequired, 0u);
  EXPECT_EQ(b->config.speakerOutRequest, 0u);
  EXPECT_NE(a->player.primary.caDecoder, b->player.primary.caDecoder);
}

}  // namespace
