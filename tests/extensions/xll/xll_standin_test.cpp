// The lossless services of a build without lossless decoding: creation in
// both memory forms, and "no usable lossless data" answers.
#include <gtest/gtest.h>

#include <vector>

#include "extensions/xll/zor_xll_decoder.h"
#include "support/output_capture.h"

namespace {
// Counting allocator behind the memory callbacks. The static functions have no object of their
// own, so the user pointer must be an Allocator that outlives the instance.
struct Allocator {
  int allocs = 0, frees = 0;
  zorUInt32 lastType = 0;
  bool fail = false;
  static void *alloc(zorUInt32 size, zorUInt32 type, void *user) {
    auto *a = static_cast<Allocator *>(user);
    a->lastType = type;
    // A refused request is not counted, so allocs and frees can still be compared after a failure.
    if (a->fail) return nullptr;
    ++a->allocs;
    return ::operator new(size);
  }
  static void release(void *p, void *user) {
    ++static_cast<Allocator *>(user)->frees;
    ::operator delete(p);
  }
};
}  // namespace

TEST(XllStandIn, ScratchSizeFollowsTheChannelLimits) {
  // A null argument yields the larger default size, 33664 bytes; the limits below yield 23424.
  EXPECT_EQ(zorDecoderXLLInstance_GetSizeOf_Scratch(nullptr), 18488u + 1536u + 6u * 2272u + 8u);
  const ZORDecChannelLimits limits = {2, 1};
  EXPECT_EQ(zorDecoderXLLInstance_GetSizeOf_Scratch(&limits), 18488u + 384u + 2u * 2272u + 8u);
}

TEST(XllStandIn, CreatesInScratchOrThroughCallbacks) {
  // The 64-bit elements give the block 8-byte alignment, and 33664 / 8 + 1 makes 4209 of them.
  // Filling them with ones lets the zero frameDelay below prove that creation wrote the field.
  std::vector<zorUInt64> scratch(zorDecoderXLLInstance_GetSizeOf_Scratch(nullptr) / 8 + 1, ~0ull);
  zorDecoderXLLInstance *inst = nullptr;
  ASSERT_NE(zorDecoderXLLInstance_Create(&inst, scratch.data(), nullptr, nullptr), 0);
  EXPECT_EQ(static_cast<void *>(inst), static_cast<void *>(scratch.data()));
  EXPECT_EQ(inst->frameDelay, 0);

  Allocator a;
  const ZORDecMemoryCallbacks cb = {Allocator::alloc, Allocator::release, &a};
  zorDecoderXLLInstance *dyn = nullptr;
  ASSERT_NE(zorDecoderXLLInstance_Create(&dyn, nullptr, &cb, nullptr), 0);
  EXPECT_EQ(a.lastType, 0x4000000Du);
  EXPECT_EQ(zorDecoderXLLInstance_Destroy(dyn, &cb), 1);
  // However many blocks creation asked for, destruction has to hand each one back.
  EXPECT_EQ(a.allocs, a.frees);
  a.fail = true;
  zorDecoderXLLInstance *none = nullptr;
  EXPECT_EQ(zorDecoderXLLInstance_Create(&none, nullptr, &cb, nullptr), 0);
  EXPECT_EQ(zorDecoderXLLInstance_Destroy(nullptr, nullptr), 1);
}

TEST(XllStandIn, AnswersAsForAStreamWithoutUsableLosslessData) {
  zortest::OutputCapture out;
  zorDebugEnableAllPriorities();
  zorDecoderXLLInstance inst{};
  EXPECT_EQ(zorDecoderLossLessInitialize(nullptr, &inst), 0);
  EXPECT_NE(out.text().find("Invalid Config Pointer"), std::string::npos);
  const zorDecoderLossLessSettings settings = {1, 0};
  EXPECT_EQ(zorDecoderLossLessInitialize(&settings, &inst), 1);

  zorDecoderLossLessRecord rec{};
  rec.instance = &inst;
  // Starting at 9 shows that the zeros below were really written, although the calls return 0.
  zorUInt32 per_ssf = 9, count = 9;
  EXPECT_EQ(zorDecoderLossLessFrameStart(&rec, &per_ssf), 0);
  EXPECT_NE(out.text().find("Error decoding XLL Common Header"), std::string::npos);
  EXPECT_EQ(per_ssf, 0u);
  EXPECT_EQ(zorDecoderLossLessGetNumSubSubFrames(&rec, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(zorUseLossyDecoder(&inst, 1), 0);
  EXPECT_EQ(zorUseLossyDecoder(&inst, 0), 1);
  EXPECT_EQ(zorDecoderLossLessIsEmbDwnMixFirstFrame(&inst), 0);
  EXPECT_EQ(zorXLLGetDownMixFlag(&inst), 0u);
  zorInt32 m[36];
  EXPECT_EQ(zorXLLGetDownMixCoeffs(&inst, m), 0);
  zorUInt32 channels = 9;
  zorXLLDeriveNumXChannels(&inst, &channels);
  EXPECT_EQ(channels, 0u);

  inst.frameDelayActive = 1;
  inst.frameDelay = 2;
  // The calls reach inst through rec.instance. The delay goes 2, 1, 0, and the third call must
  // leave it at 0 instead of turning it negative.
  zorXLLDecrementFrameDelay(&rec);
  zorXLLDecrementFrameDelay(&rec);
  zorXLLDecrementFrameDelay(&rec);
  EXPECT_EQ(inst.frameDelay, 0);
}
