/*
 * Checks the life cycle of the decoder object: size queries, creation, initialisation, flush and
 * destruction. Memory comes either from the caller, as one block or as separate persistent and
 * scratch blocks, or from callbacks, which RecordingAllocator stands in for and logs. Pattern
 * bytes around caller blocks reveal writes outside the reported sizes, and the allocator's lists
 * reveal leaks and the order of release. The expected sequence is create, initialise with a
 * configuration, and initialise again after a flush, since a flush drops the configuration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/zor_ca_decoder.h"
#include "support/output_capture.h"
#include "support/recording_allocator.h"

namespace {

using zortest::RecordingAllocator;

// Each channel buffer is 512 samples of 4 bytes, or 2048 bytes. Null limits count as 6 channels,
// giving 12296 bytes before the lossless part; 8 channels give 16392. The persistent size takes no
// limits.
TEST(CADecoderObject, SizesFollowTheChannelLimits) {
  const zorUInt32 persistent = zorCADecoder_GetSizeOf_Persistent();
  EXPECT_GE(persistent, sizeof(zorCADecoderInstance) + sizeof(zorDecoderXLLInstance));
  EXPECT_EQ(zorCADecoder_GetSizeOf_Scratch(nullptr),
            6u * 2048u + 8u + zorDecoderXLLInstance_GetSizeOf_Scratch(nullptr));
  const ZORDecChannelLimits eight{8, 2};
  EXPECT_EQ(zorCADecoder_GetSizeOf_Scratch(&eight),
            8u * 2048u + 8u + zorDecoderXLLInstance_GetSizeOf_Scratch(&eight));
  EXPECT_EQ(zorCADecoder_GetSizeOf(&eight), persistent + zorCADecoder_GetSizeOf_Scratch(&eight));
}

// Creation in one caller block at every alignment stays inside the size it
// reported: a guard pattern after the block survives.
TEST(CADecoderObject, CarvingStaysInsideTheReportedSize) {
  // The last entry asks for 2 channels, below the minimum: the instance still gets 6, and the
  // reported size has to cover them.
  const ZORDecChannelLimits limitCases[] = {{6, 4}, {8, 2}, {2, 1}};
  for (const auto &limits : limitCases) {
    for (int offset = 0; offset < 16; ++offset) {
      const zorUInt32 size = zorCADecoder_GetSizeOf(&limits);
      const size_t guard = 256;
      // The 32 extra bytes cover up to 15 for rounding the start and up to 15 for the offset, so
      // the full guard always fits behind the block.
      std::vector<uint8_t> mem(size + guard + 32, 0xA5);
      // Rounds up to a multiple of 16 first, so that offset alone sets the address modulo 16. The
      // outer remainder makes the step 0 when the start is already aligned.
      uint8_t *base = mem.data() + (16 - reinterpret_cast<uintptr_t>(mem.data()) % 16) % 16 + offset;
      const uint8_t *end = base + size;
      zorCADecoderInstance *inst = nullptr;
      ASSERT_NE(zorCADecoder_Create(&inst, base, nullptr, nullptr, &limits), 0);
      ASSERT_NE(inst, nullptr);
      const auto *p = reinterpret_cast<const uint8_t *>(inst);
      const size_t align = alignof(zorCADecoderInstance);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(inst) % align, 0u);
      EXPECT_GE(p, base);
      // Only the padding needed for alignment may be skipped at the front of the block.
      EXPECT_LT(p - base, static_cast<ptrdiff_t>(align));
      EXPECT_EQ(inst->maxChannels, std::max<zorUInt32>(limits.maxChannels, 6));
      for (zorUInt32 c = 0; c < inst->maxChannels; ++c) {
        const auto *b = reinterpret_cast<const uint8_t *>(inst->channelBuffers[c]);
        EXPECT_GE(b, base);
        EXPECT_LE(b + 2048, end);
        // The memory was filled with 0xA5, so a zero here was written by the creation.
        EXPECT_EQ(inst->channelBuffers[c][0], 0);
      }
      EXPECT_TRUE(std::all_of(end, end + guard, [](uint8_t v) { return v == 0xA5; }))
          << "offset " << offset << " channels " << limits.maxChannels;
      EXPECT_TRUE(std::all_of(mem.data(), base, [](uint8_t v) { return v == 0xA5; }));
      EXPECT_EQ(zorCADecoder_Destroy(inst, nullptr), 1);
    }
  }
}

TEST(CADecoderObject, SeparateScratchStaysInsideBothSizes) {
  const zorUInt32 ps = zorCADecoder_GetSizeOf_Persistent(), ss = zorCADecoder_GetSizeOf_Scratch(nullptr);
  for (int offset : {0, 4}) {
    std::vector<uint8_t> pm(ps + 64, 0xA5), sm(ss + 64, 0xA5);
    // The scratch block starts at an odd distance of 3, and the 64 spare bytes leave at least 60
    // behind either block to show an overrun.
    uint8_t *pb = pm.data() + offset, *sb = sm.data() + 3;
    zorCADecoderInstance *inst = nullptr;
    ASSERT_NE(zorCADecoder_Create(&inst, pb, sb, nullptr, nullptr), 0);
    EXPECT_TRUE(std::all_of(pb + ps, pm.data() + pm.size(), [](uint8_t v) { return v == 0xA5; }));
    EXPECT_TRUE(std::all_of(sb + ss, sm.data() + sm.size(), [](uint8_t v) { return v == 0xA5; }));
    const auto *b0 = reinterpret_cast<const uint8_t *>(inst->channelBuffers[0]);
    // With a separate scratch block, the channel buffers are carved from it and not from the
    // persistent one.
    EXPECT_GE(b0, sb);
    EXPECT_LT(b0, sb + ss);
  }
}

TEST(CADecoderObject, NeitherMemoryNorCallbacksFails) {
  zortest::OutputCapture capture;
  // A non-null start value shows that a failed creation clears the caller's pointer.
  zorCADecoderInstance *inst = reinterpret_cast<zorCADecoderInstance *>(1);
  EXPECT_EQ(zorCADecoder_Create(&inst, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(inst, nullptr);
  const ZORDecChannelLimits tooMany{33, 4};
  RecordingAllocator a;
  auto cb = a.callbacks();
  EXPECT_EQ(zorCADecoder_Create(&inst, nullptr, nullptr, &cb, &tooMany), 0);
  // Limits that are too large must be refused before the first request, so nothing has to be
  // returned.
  EXPECT_EQ(a.requests, 0);
}

TEST(CADecoderObject, CallbackCreationAsksForTheBlockThenEachBuffer) {
  RecordingAllocator a;
  auto cb = a.callbacks();
  zorCADecoderInstance *inst = nullptr;
  ASSERT_NE(zorCADecoder_Create(&inst, nullptr, nullptr, &cb, nullptr), 0);
  ASSERT_GE(a.types.size(), 7u);
  EXPECT_EQ(a.types[0], ZOR_MEMTYPE_CA_DECODER);
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(a.types[c], ZOR_MEMTYPE_CA_CHANNEL_BUFFER);
  for (size_t k = 7; k < a.types.size(); ++k) EXPECT_GE(a.types[k], ZOR_MEMTYPE_XLL_INSTANCE);
  for (zorUInt32 c = 0; c < 6; ++c) EXPECT_EQ(inst->channelBuffers[c][511], 0);
  // Copied before the destruction, to compare how many blocks went out and came back.
  const auto order = a.allocated;
  EXPECT_EQ(zorCADecoder_Destroy(inst, &cb), 1);
  EXPECT_TRUE(a.live.empty());
  EXPECT_EQ(a.freed.size(), order.size());
}

// Refusing request k for every k: creation fails, and everything obtained
// before is returned exactly once, last obtained first.
TEST(CADecoderObject, EveryAllocationFailureUnwindsInReverseOrder) {
  int total;
  {
    RecordingAllocator a;
    auto cb = a.callbacks();
    zorCADecoderInstance *inst = nullptr;
    ASSERT_NE(zorCADecoder_Create(&inst, nullptr, nullptr, &cb, nullptr), 0);
    // Counts the requests of one undisturbed creation, which sets the range of the loop below.
    // More than 7 means that others follow the decoder block and its six buffers.
    total = a.requests;
    zorCADecoder_Destroy(inst, &cb);
  }
  ASSERT_GT(total, 7);
  zortest::OutputCapture capture;
  for (int k = 1; k <= total; ++k) {
    RecordingAllocator a;
    a.failAt = k;
    auto cb = a.callbacks();
    zorCADecoderInstance *inst = reinterpret_cast<zorCADecoderInstance *>(1);
    EXPECT_EQ(zorCADecoder_Create(&inst, nullptr, nullptr, &cb, nullptr), 0) << k;
    EXPECT_EQ(inst, nullptr) << k;
    EXPECT_TRUE(a.live.empty()) << "leak when request " << k << " fails";
    // If request 3 fails, the decoder block and one buffer were obtained, and the buffer must be
    // returned before the block. For request 1 both lists are empty.
    std::vector<void *> reversed(a.allocated.rbegin(), a.allocated.rend());
    EXPECT_EQ(a.freed, reversed) << "request " << k;
  }
}

TEST(CADecoderObject, DestroyReturnsNothingOfCallerMemory) {
  std::vector<uint8_t> mem(zorCADecoder_GetSizeOf(nullptr) + 8);
  zorCADecoderInstance *inst = nullptr;
  ASSERT_NE(zorCADecoder_Create(&inst, mem.data(), nullptr, nullptr, nullptr), 0);
  RecordingAllocator a;
  auto cb = a.callbacks();
  // Callbacks are passed although the memory came from the caller. What is released depends on how
  // the object was created, not on what this call is given.
  EXPECT_EQ(zorCADecoder_Destroy(inst, &cb), 1);
  EXPECT_TRUE(a.freed.empty());
  EXPECT_EQ(zorCADecoder_Destroy(nullptr, &cb), 1);
}

// Owns the block that inst points into, so inst is usable only as long as this object lives, and a
// copy would still point into the first object's block. The constructor uses EXPECT because the
// fatal ASSERT macros cannot be used in constructors.
struct Decoder {
  std::vector<uint8_t> mem = std::vector<uint8_t>(zorCADecoder_GetSizeOf(nullptr));
  zorCADecoderInstance *inst = nullptr;
  zorDecoderConfig config{};
  Decoder() {
    EXPECT_NE(zorCADecoder_Create(&inst, mem.data(), nullptr, nullptr, nullptr), 0);
    zorDecoderInitConfig(&config);
  }
};

TEST(CADecoderObject, InitialisePointsTheOutputsAndTheLfeBuffer) {
  Decoder d;
  ASSERT_EQ(zorInitialiseDecoder(d.inst, &d.config), 1);
  // The configuration is kept by address, so it must outlive the decoder's use of it.
  EXPECT_EQ(d.inst->config, &d.config);
  for (zorUInt32 i = 0; i + 1 < ZOR_CA_RUNTIME_CHANNELS; ++i)
    EXPECT_EQ(d.inst->outputChannels[i], d.inst->channelBuffers[i]);
  // The last output takes the last buffer the instance has, which with the default limits is
  // buffer 5, instead of the one at its own index.
  EXPECT_EQ(d.inst->outputChannels[ZOR_CA_RUNTIME_CHANNELS - 1], d.inst->channelBuffers[d.inst->maxChannels - 1]);
  EXPECT_EQ(d.inst->initialised, 0u);
}

TEST(CADecoderObject, InitialiseRefusesABadConfiguration) {
  zortest::OutputCapture capture;
  Decoder d;
  d.config.mode = 7;
  EXPECT_EQ(zorInitialiseDecoder(d.inst, &d.config), 0);
}

// A block that was never created has no channel limits: refused, nothing read
// from its (zero) buffer table.
TEST(CADecoderObject, InitialiseRefusesABlockThatWasNeverCreated) {
  zortest::OutputCapture capture;
  std::vector<uint8_t> mem(sizeof(zorCADecoderInstance), 0);
  auto *inst = reinterpret_cast<zorCADecoderInstance *>(mem.data());
  zorDecoderConfig config{};
  zorDecoderInitConfig(&config);
  EXPECT_EQ(zorInitialiseDecoder(inst, &config), 0);
  // The refusal comes before the configuration is stored.
  EXPECT_EQ(inst->config, nullptr);
}

TEST(CADecoderObject, FlushZeroesBuffersAndKeepsTheMemory) {
  Decoder d;
  ASSERT_EQ(zorInitialiseDecoder(d.inst, &d.config), 1);
  zorInt32 *buffers[ZOR_CA_MAX_CHANNELS];
  // The pointer table is saved first, to show that the flush clears the samples but keeps the same
  // buffers.
  std::memcpy(buffers, d.inst->channelBuffers, sizeof buffers);
  auto *lossless = d.inst->pLosslessInstance;
  for (zorUInt32 c = 0; c < d.inst->maxChannels; ++c) std::fill_n(buffers[c], 512, 77);
  // Set by hand so that the zeros below come from the flush. The buffers, the lossless instance
  // and both channel limits must survive it.
  d.inst->initialised = 1;
  d.inst->frameNumber = 9;
  EXPECT_EQ(zorCADecoder_Flush(d.inst), 1);
  EXPECT_EQ(d.inst->initialised, 0u);
  EXPECT_EQ(d.inst->frameNumber, 0u);
  EXPECT_EQ(d.inst->config, nullptr);
  EXPECT_EQ(d.inst->pLosslessInstance, lossless);
  EXPECT_EQ(d.inst->maxChannels, 6u);
  EXPECT_EQ(d.inst->maxChannelSets, 4u);
  for (zorUInt32 c = 0; c < 6; ++c) {
    EXPECT_EQ(d.inst->channelBuffers[c], buffers[c]);
    EXPECT_TRUE(std::all_of(buffers[c], buffers[c] + 512, [](zorInt32 v) { return v == 0; }));
  }
}

TEST(CADecoderObject, DescriptionNamesTheComponents) {
  const std::string text = ZOR_Decoder_UpdateDescriptionString();
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind("ZOR Decoder SDK", 0), 0u);
  for (const char *line : {" Version  3.80.09.0.00000", " Math     32bit fixed point", " OS       Android",
                           " CPU      ARM", " Component versions ", "Decoder 3.80.09.0", "LBR 3.02.00.00",
                           "LBRDEC 3.01.02.07", "Transcoder 3.80.08.0", "LA_STRM_RECON 1.0.25.0",
                           "Foundation lib 1.0.0.3"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Only the labels of these two lines are checked, so their values may vary.
  EXPECT_NE(text.find(" Time     "), std::string::npos);
  EXPECT_NE(text.find(" Source   "), std::string::npos);
  EXPECT_LT(text.size(), 1024u);
}

}  // namespace
