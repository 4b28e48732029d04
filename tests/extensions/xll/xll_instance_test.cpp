// Lossless decoder instance: sizing and carving, allocator failures, the
// frame cycle's bookkeeping, downmix codes across frames and the record walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/zor_ca_decoder.h"
#include "extensions/xll/zor_xll_internal.h"
#include "support/ca_pipeline.h"
#include "support/output_capture.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

// Every block the instance points at, as (start, bytes).
std::vector<std::pair<const uint8_t *, size_t>> blocksOf(const zorDecoderXLLInstance *x) {
  auto b = [](const void *p, size_t n) { return std::make_pair(static_cast<const uint8_t *>(p), n); };
  // The record comes first, and callers rely on that: it holds live pointers, so the zero checks
  // exempt it, one by address and one by starting at index 1.
  std::vector<std::pair<const uint8_t *, size_t>> out = {
      b(x, sizeof *x), b(x->naviTable, sizeof(zorXLLNavITable)), b(x->frameState, 16),
      b(x->chSetHeaders, 4 * sizeof(zorXLLChSetHeader))};
  for (int k = 0; k < 6; ++k) {
    out.push_back(b(x->sampleBuffer[k], 512 * 4));
    out.push_back(b(x->predCoeffs[k], 16 * 4));
    out.push_back(b(x->predHistory[k], 16 * 4));
    out.push_back(b(x->fixedState[k], 8 * 4));
    out.push_back(b(x->rcIndices[k], 16 * 4));
  }
  return out;
}

// Channel limits do not change the layout: 2 channels and 1 set report the same size as null, and
// Create still yields 6 and 4. Memory is then carved at eight byte offsets, with the record inside
// it or placed elsewhere.
TEST(XllInstance, CallerMemoryAtAnyAlignmentStaysInsideTheReportedSize) {
  const ZORDecChannelLimits small{2, 1}, defaults{6, 4};
  const size_t size = zorDecoderXLLInstance_GetSizeOf(nullptr);
  EXPECT_EQ(zorDecoderXLLInstance_GetSizeOf(&small), size);
  EXPECT_EQ(zorDecoderXLLInstance_GetSizeOf(&defaults), size);
  EXPECT_EQ(size, zorDecoderXLLInstance_GetSizeOf_Persistent() + zorDecoderXLLInstance_GetSizeOf_Scratch(nullptr));
  for (bool placed : {false, true}) {
    for (size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(::testing::Message() << "placed " << placed << " offset " << offset);
      const size_t guard = 64;
      // The 0xA5 fill exposes writes outside the span and makes the zero check below prove that
      // Create cleared the blocks.
      std::vector<uint8_t> mem(size + offset + guard + 8, 0xA5);
      uint8_t *base = mem.data() + 8 + offset;  // 8 guard bytes in front
      alignas(8) static uint8_t record[sizeof(zorDecoderXLLInstance)];
      zorDecoderXLLInstance *x = placed ? reinterpret_cast<zorDecoderXLLInstance *>(record) : nullptr;
      // A placed record has its own storage, so the memory passed in needs just the scratch share.
      const size_t span = placed ? zorDecoderXLLInstance_GetSizeOf_Scratch(nullptr) : size;
      ASSERT_EQ(zorDecoderXLLInstance_Create(&x, base, nullptr, &small), 1);
      EXPECT_EQ(x->maxChannels, 6u);
      EXPECT_EQ(x->maxChSets, 4u);
      for (const auto &[p, n] : blocksOf(x)) {
        // Blocks start on 8-byte boundaries even when base does not, so the reported size has to
        // include room for padding.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        if (placed && p == reinterpret_cast<const uint8_t *>(x)) continue;
        EXPECT_GE(p, base);
        EXPECT_LE(p + n, base + span);
        EXPECT_TRUE(std::all_of(p, p + n, [](uint8_t v) { return v == 0; }) || p == reinterpret_cast<const uint8_t *>(x));
      }
      // In the placed case span is smaller than size, so this range covers the unneeded persistent
      // share as well as the 64 guard bytes.
      EXPECT_TRUE(std::all_of(base + span, mem.data() + mem.size(), [](uint8_t v) { return v == 0xA5; }));
      EXPECT_TRUE(std::all_of(mem.data(), base, [](uint8_t v) { return v == 0xA5; }));
      // Flush keeps the carving.
      const auto before = blocksOf(x);
      x->sampleBuffer[3][7] = 5;
      EXPECT_EQ(zorDecoderXLLInstance_Flush(x), 1);
      EXPECT_EQ(blocksOf(x), before);
      EXPECT_EQ(x->sampleBuffer[3][7], 0);
      EXPECT_EQ(zorDecoderXLLInstance_Destroy(x, nullptr), 1);
    }
  }
  zorDecoderXLLInstance *x = nullptr;
  EXPECT_EQ(zorDecoderXLLInstance_Create(&x, nullptr, nullptr, nullptr), 0);
}

// Allocator that fails its k-th request and logs every call.
struct Allocator {
  // Zero-based; the default -1 matches no request, since requests counts up from 0.
  int failAt = -1;
  int requests = 0;
  std::vector<zorUInt32> types;
  std::vector<void *> allocated, freed;
  std::map<void *, std::vector<uint64_t>> live;
  static void *alloc(zorUInt32 size, zorUInt32 type, void *user) {
    auto *a = static_cast<Allocator *>(user);
    // A refused request is not logged in allocated, which thus lists just the blocks that have to
    // be freed.
    if (a->requests++ == a->failAt) return nullptr;
    // Whole 64-bit words give 8-byte alignment: 20 bytes become 20 / 8 + 1 = 3 words. The all-ones
    // fill means that zeros seen later were written after allocation.
    std::vector<uint64_t> block(size / 8 + 1, 0xFFFFFFFFFFFFFFFFull);
    void *p = block.data();
    // Moving the vector hands over its heap buffer, so p stays valid as the key and as the block.
    a->live[p] = std::move(block);
    a->types.push_back(type);
    a->allocated.push_back(p);
    return p;
  }
  static void release(void *p, void *user) {
    auto *a = static_cast<Allocator *>(user);
    a->freed.push_back(p);
    a->live.erase(p);
  }
  ZORDecMemoryCallbacks callbacks() { return {&Allocator::alloc, &Allocator::release, this}; }
};

// A good run fixes the order of requests; the loop then repeats it with a failure at each
// position. No Destroy follows a failed Create, so Create itself has to release what it got.
TEST(XllInstance, AllocatorBlocksInOrderAndEveryFailureFreesInReverse) {
  Allocator a;
  auto cb = a.callbacks();
  zorDecoderXLLInstance *x = nullptr;
  ASSERT_EQ(zorDecoderXLLInstance_Create(&x, nullptr, &cb, nullptr), 1);
  std::vector<zorUInt32> want = {0x4000000D, 0x4000000E, 0x4000000F, 0x40000011};
  want.insert(want.end(), 6, 0x40000010);
  want.insert(want.end(), 4, 0x40000012);
  EXPECT_EQ(a.types, want);
  const auto blocks = blocksOf(x);
  // Entry 0 is the record with its pointers set, hence the start at 1.
  for (size_t i = 1; i < blocks.size(); ++i)
    EXPECT_TRUE(std::all_of(blocks[i].first, blocks[i].first + blocks[i].second, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(zorDecoderXLLInstance_Destroy(x, &cb), 1);
  EXPECT_TRUE(a.live.empty());
  EXPECT_EQ(a.freed, std::vector<void *>(a.allocated.rbegin(), a.allocated.rend()));

  // With k 0 nothing was allocated and both lists are empty; with k 13 thirteen blocks have to
  // come back, last one first.
  for (int k = 0; k < static_cast<int>(want.size()); ++k) {
    SCOPED_TRACE(k);
    Allocator f;
    f.failAt = k;
    auto fcb = f.callbacks();
    zorDecoderXLLInstance *y = nullptr;
    EXPECT_EQ(zorDecoderXLLInstance_Create(&y, nullptr, &fcb, nullptr), 0);
    EXPECT_TRUE(f.live.empty());
    EXPECT_EQ(f.freed, std::vector<void *>(f.allocated.rbegin(), f.allocated.rend()));
  }
}

// A null record clears the initialised flag, and frames are refused until a valid one arrives. The
// first start succeeds, so the later refusal comes from the failed call and not from the frame.
TEST(XllInstance, InitializeWithoutARecordFailsAndSoDoesEveryFrameStart) {
  const std::vector<uint8_t> frame = buildXll(xllFrame({xllSet(2, 0x6)})).bytes;
  XllHarness h;
  ASSERT_EQ(h.start(frame), 1);
  OutputCapture log;
  EXPECT_EQ(zorDecoderLossLessInitialize(nullptr, h.instance()), 0);
  EXPECT_NE(log.text().find("[CRIT][Invalid Config Pointer"), std::string::npos) << log.text();
  EXPECT_EQ(h.instance()->initialised, 0u);
  EXPECT_EQ(h.start(frame), 0);
  zorUInt32 count = 9;
  zorDecoderLossLessGetNumSubSubFrames(&h.context(), &count);
  EXPECT_EQ(count, 0u);
  const zorUInt32 init[2] = {7, 0};
  ASSERT_EQ(zorDecoderLossLessInitialize(init, h.instance()), 1);
  EXPECT_EQ(h.instance()->initRecord[0], 7u);
  EXPECT_EQ(h.start(frame), 1);
  zorDecoderLossLessGetNumSubSubFrames(&h.context(), &count);
  EXPECT_EQ(count, 1u);  // 8 segments of 32 samples
  // Records are linked in order.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(h.instance()->chSetHeaders[i].prevChSetHeader, i ? &h.instance()->chSetHeaders[i - 1] : nullptr);
}

// A failed decode still points the descriptor at the set's buffers, but puts the filter history
// back. The first set has one channel, so the second set's two channels are numbers 1 and 2.
TEST(XllInstance, PartialDecodePointsTheDescriptorAndRestoresHistoryOnFailure) {
  XllChSetRecord s = xllSet(2, 0x6);
  s.storageWidth = 20;
  s.sampleRateIndex = 6;  // 44100
  XllFrameRecord f = xllFrame({xllSet(1, 0x1), s});
  f.bandCrcMode = 1;  // the marker payloads carry no CRC: every set decode fails
  XllHarness h;
  ASSERT_EQ(h.start(buildXll(f).bytes), 1);
  zorPCMDescriptor d{};
  // Two halves of 42 words: live history for 6 channels of 7 taps, then the saved copy from index
  // 42. values splits likewise into 6 and 6.
  zorInt32 taps[2 * 6 * 7] = {};
  zorUInt32 values[12] = {};
  // Channel 0's history was saved when its set was decoded.
  for (int i = 0; i < 42; ++i) taps[i] = i + 1;
  // Saved words of channels 1 to 5 stay zero, so recalling a channel that was not stored first
  // would zero its live words and fail the checks below.
  for (int i = 0; i < 7; ++i) taps[42 + i] = i + 1;
  for (int i = 0; i < 6; ++i) values[i] = 100u + i;
  values[6] = 100u;
  h.context().currentChSet = 1;
  zorUInt32 valid = 1;
  OutputCapture quiet;
  EXPECT_EQ(zorDecoderLossLessDecodePartial(&h.context(), &d, &valid, taps, values), 0);
  EXPECT_EQ(valid, 0u);
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(d.sampleBuffer[k], h.instance()->sampleBuffer[k]);
    EXPECT_EQ(d.sampleRate[k], 44100u);
    EXPECT_EQ(d.bitWidth[k], 20u);
  }
  EXPECT_EQ(d.sampleBuffer[0], nullptr);
  for (int i = 0; i < 42; ++i) EXPECT_EQ(taps[i], i + 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], 100u + i);
  // A set that is not decoded fails without touching anything.
  h.context().currentChSet = 2;
  // Index 2 is past the frame's two sets. valid is raised again so that its clearing can be seen.
  valid = 1;
  EXPECT_EQ(zorDecoderLossLessDecodePartial(&h.context(), &d, &valid, taps, values), 0);
  EXPECT_EQ(valid, 0u);
}

TEST(XllInstance, HistoryStoreAndRecall) {
  zorInt32 taps[2 * 6 * 7];
  zorUInt32 values[12];
  // Distinct values show that a copy took place: index 43 starts as -43 and must be -1 after the
  // store.
  for (int i = 0; i < 84; ++i) taps[i] = -i;
  for (int i = 0; i < 12; ++i) values[i] = 50u + i;
  zorDecoderStorePrevDecHistoryFreqBand(taps, values, 0);
  for (int i = 0; i < 42; ++i) EXPECT_EQ(taps[42 + i], -i);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values[6 + i], 50u + i);
  for (int i = 0; i < 42; ++i) taps[i] = 1000;
  for (int i = 0; i < 6; ++i) values[i] = 0;
  zorDecoderRecallPrevDecHistoryFreqBand(taps, values);
  for (int i = 0; i < 42; ++i) EXPECT_EQ(taps[i], -i);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], 50u + i);
  // Clears 84 words, the saved half included; otherwise a later recall would bring old history
  // back.
  ResetDecimationHistory(taps);
  EXPECT_TRUE(std::all_of(taps, taps + 84, [](zorInt32 v) { return v == 0; }));
}

// Core buffers hold 7 and lossless buffers 1 and 2, so each output sample shows its source.
// Channel 0 keeps 7 when a core is present and takes 1 when not; channel 1 takes 2 either way.
TEST(XllInstance, CombineKeepsTheCoreOfAChannelCodedAsCorePlusResidual) {
  XllChSetRecord s = xllSet(2, 0x6);
  s.residualEncodeMask = 0x2;  // channel 0: the core channel plus a residual
  s.pcmResolution = 16;
  for (bool core : {true, false}) {
    SCOPED_TRACE(core);
    XllHarness h;
    ASSERT_EQ(h.start(buildXll(xllFrame({s})).bytes), 1);
    h.context().corePresent = core ? 1 : 0;
    std::vector<zorInt32> c0(512, 7), c1(512, 7), l0(512, 1), l1(512, 2);
    zorInt32 *coreOut[ZOR_PCM_NUM_SLOTS] = {c0.data(), c1.data()};
    zorPCMDescriptor d{};
    d.sampleBuffer[0] = l0.data();
    d.sampleBuffer[1] = l1.data();
    // Half the buffer length: index 255 is the last combined sample and 256 must keep its 7.
    d.numSamples = 256;
    d.bitWidth[0] = d.bitWidth[1] = 24;
    zorSetupScalableLSBs(&h.context(), 1, 1);
    EXPECT_EQ(zorDecoderLossLessCombine(&h.context(), coreOut, &d), 1);
    EXPECT_EQ(c0[0], core ? 7 : 1);
    EXPECT_EQ(c0[255], core ? 7 : 1);
    EXPECT_EQ(c1[255], 2);
    EXPECT_EQ(c1[256], 7);
    // Shift 0 - 16 + 24 > 0: the channels carry their PCM resolution.
    EXPECT_EQ(d.bitWidth[1], 16u);
    // A missing buffer is reported and skipped.
    OutputCapture log;
    // A null slot does not fail the call, which still returns 1; the message is the sign of the
    // skipped channel.
    coreOut[1] = nullptr;
    EXPECT_EQ(zorDecoderLossLessCombine(&h.context(), coreOut, &d), 1);
    EXPECT_NE(log.text().find("Null pointer detected"), std::string::npos);
    // A core-less asset does not decode the core beside the residual-only
    // channel; with a core channel it must.
    EXPECT_EQ(zorUseLossyDecoder(h.instance(), 1), 0);
    EXPECT_EQ(zorUseLossyDecoder(h.instance(), 0), 1);
  }
}

// The shift is count plus adjustment, less one when both are nonzero: 5 with 0 gives 5, 0 with 8
// gives 8, 6 with 8 gives 13.
TEST(XllInstance, ScalableLsbShiftFollowsWidthAndAdjustment) {
  XllFrameRecord f = xllFrame({xllSet(3, 0x7)});
  f.scalableLSBs = true;
  f.sets[0].lsbSectionSize = 4;
  f.sets[0].lsbCount = {5, 0, 6};
  f.sets[0].bitWidthAdjust = {0, 8, 8};
  XllHarness h;
  ASSERT_EQ(h.start(buildXll(f).bytes), 1);
  zorSetupScalableLSBs(&h.context(), 1, 1);
  EXPECT_EQ(h.instance()->lsbShift[0][0], 5);
  EXPECT_EQ(h.instance()->lsbShift[0][1], 8);       // n 0 stays 0
  EXPECT_EQ(h.instance()->lsbShift[0][2], 8 + 5);   // n reduced by one
  // A fixed width replaces the counts per channel: channel 1 now gets 8 + 3 - 1 = 10, although its
  // own count is 0.
  f.fixedLSBWidth = 3;
  ASSERT_EQ(h.start(buildXll(f).bytes), 1);
  zorSetupScalableLSBs(&h.context(), 1, 1);
  EXPECT_EQ(h.instance()->lsbShift[0][0], 3);
  EXPECT_EQ(h.instance()->lsbShift[0][1], 10);
  // Without an LSB section the shift is 0, even though the adjustment of 8 and the fixed width are
  // still set.
  f.sets[0].lsbSectionSize = 0;
  ASSERT_EQ(h.start(buildXll(f).bytes), 1);
  zorSetupScalableLSBs(&h.context(), 1, 1);
  EXPECT_EQ(h.instance()->lsbShift[0][2], 0);
}

TEST(XllInstance, LossyDecoderDecision) {
  XllHarness h;
  ASSERT_EQ(h.start(buildXll(xllFrame({xllSet(2, 0x6), xllSet(2, 0x18, false)})).bytes), 1);
  EXPECT_EQ(zorUseLossyDecoder(h.instance(), 2), 0);
  EXPECT_EQ(zorUseLossyDecoder(h.instance(), 0), 1);  // two decoded sets
  EXPECT_EQ(zorGetNumDecodedChSet(h.instance()), 2u);
  EXPECT_EQ(zorGetNumDecodableChSet(h.instance()), 2u);
  ASSERT_EQ(h.start(buildXll(xllFrame({xllSet(2, 0x6)})).bytes), 1);
  EXPECT_EQ(zorUseLossyDecoder(h.instance(), 0), 1);  // the one set of the frame
  // Cleared by hand: the frame still has a set, but none counts as decoded, and argument 0 now
  // gives 0.
  h.instance()->numChSetsDecoded = 0;
  h.instance()->numChannelsDecoded = 0;
  EXPECT_EQ(zorUseLossyDecoder(h.instance(), 0), 0);
}

// Downmix codes of a dependent set: last frame's values are taken from where
// last frame stored them, a changed code count leaves none valid, and a frame
// without codes keeps or clears them by the count they would have.
TEST(XllInstance, DownmixValuesAcrossFrames) {
  XllChSetRecord dep = xllSet(1, 0x1, false, false);
  dep.dmixCoeffsPresent = true;
  dep.dmixCodes = {1, 2, 3, 4};  // (1 + 1) x 2
  // Frame 1: a stereo primary set reserves codes 0..11, so the dependent
  // set's 4 codes sit at 12.
  XllHarness h;
  ASSERT_EQ(h.start(buildXll(xllFrame({xllSet(2, 0x6), dep})).bytes), 1);
  zorDecoderXLLInstance *x = h.instance();
  // Refers to record 1 in place; later starts refill the same records, so r shows the state after
  // each frame.
  zorXLLChSetHeader &r = x->chSetHeaders[1];
  ASSERT_EQ(r.numDmixCodes, 4u);
  ASSERT_EQ(r.dmixCodes, x->dmixCodes + 12);
  // What the downmix stage would leave.
  r.dmixCoeffsReady = 1;
  for (int i = 0; i < 4; ++i) r.dmixCoeffValues[i] = 21 + i;
  r.dmixInvScales[0] = 31;
  r.dmixInvScales[1] = 32;
  // Marks the slots before the set. Frame 2 moves the set to position 2, so reading old values at
  // the new position would give -1 instead of 21.
  for (int i = 0; i < 12; ++i) x->dmixCoeffValues[i] = -1;

  // Frame 2: a primary set with 2 codes moves the dependent set to 2.
  XllChSetRecord p = xllSet(2, 0x6);
  p.dmixCoeffsPresent = true;
  p.dmixType = 0;
  p.dmixCodes = {9, 9};
  ASSERT_EQ(h.start(buildXll(xllFrame({p, dep})).bytes), 1);
  ASSERT_EQ(r.dmixCodes, x->dmixCodes + 2);
  EXPECT_EQ(r.prevDmixValid, 1u);
  EXPECT_EQ(r.prevDmixChannels, 2u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.prevDmixCoeffValues[i], 21 + i);
  EXPECT_EQ(r.prevDmixInvScales[0], 31);
  EXPECT_EQ(r.prevDmixInvScales[1], 32);
  EXPECT_EQ(r.dmixCoeffsReady, 0u);

  // Frame 3 without codes, same layout: the codes stay.
  XllChSetRecord quiet = dep;
  quiet.dmixCoeffsPresent = false;
  // Stands in for the downmix stage, since frame 2 left the flag at 0.
  r.dmixCoeffsReady = 1;
  ASSERT_EQ(h.start(buildXll(xllFrame({p, quiet})).bytes), 1);
  EXPECT_EQ(r.dmixCoeffsReady, 1u);
  EXPECT_EQ(r.numDmixCodes, 4u);
  // Frame 4 without codes after three hierarchical channels: 6 codes would
  // be needed, the stored ones are dropped.
  ASSERT_EQ(h.start(buildXll(xllFrame({xllSet(3, 0x7), quiet})).bytes), 1);
  EXPECT_EQ(r.dmixCoeffsReady, 0u);
  EXPECT_EQ(r.numDmixCodes, 0u);
  EXPECT_EQ(r.dmixChannels, 0u);
  // Frame 5 with 6 codes after values of 4: no valid previous values.
  r.dmixCoeffsReady = 1;
  // Frame 4 cleared the count, so it is put back by hand; 4 stored against 6 new codes is then
  // what makes the previous values invalid.
  r.numDmixCodes = 4;
  dep.dmixCodes.assign(6, 5);
  ASSERT_EQ(h.start(buildXll(xllFrame({xllSet(3, 0x7), dep})).bytes), 1);
  EXPECT_EQ(r.numDmixCodes, 6u);
  EXPECT_EQ(r.prevDmixValid, 0u);
}

// Walks over synthetic records: 0 primary hierarchical (2 channels),
// 1 hierarchical with embedded coefficients (2 channels, 2 bands),
// 2 parallel with embedded coefficients (1), 3 parallel, parsed only (3).
TEST(XllInstance, RecordWalks) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  zorXLLChSetHeader *r = x->chSetHeaders;
  // Record 3 is parsed but not decoded, which separates walks over decoded sets from walks over
  // the parsed records.
  x->numChSetRecords = 4;
  x->numChSetsDecoded = 3;
  const int channels[4] = {2, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    r[i].numChannels = static_cast<zorUInt8>(channels[i]);
    r[i].numFreqBands = 1;
  }
  r[0].primaryChSet = 1;
  r[0].hierChSet = 1;
  r[1].hierChSet = 1;
  r[1].dmixCoeffsPresent = r[1].dmixEmbedded = 1;
  r[1].numFreqBands = 2;
  r[2].dmixCoeffsPresent = r[2].dmixEmbedded = 1;

  zorUInt8 out = 77;
  // Channels of earlier sets are added up: set 2, channel 0 is 2 + 2 + 0 = 4; set 3, channel 1 is
  // 5 + 1 = 6.
  EXPECT_EQ(zorDecoderGetLLChIndexFromChSet(x, 2, 0, &out), 1);
  EXPECT_EQ(out, 4);
  EXPECT_EQ(zorDecoderGetLLChIndexFromChSet(x, 3, 1, &out), 1);
  EXPECT_EQ(out, 6);
  out = 77;
  // Set 4 is past the last record: the return value is 1 all the same, and the output keeps its
  // 77.
  EXPECT_EQ(zorDecoderGetLLChIndexFromChSet(x, 4, 0, &out), 1);
  EXPECT_EQ(out, 77);

  // Decoded sets hold 2 + 2 + 1 = 5 channels, so indices 0 to 4 resolve and 5 does not.
  const std::pair<int, int> bySet[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
  for (auto [ch, want] : bySet) {
    EXPECT_EQ(zorDecoderGetChSetByChIndex(x, static_cast<zorUInt8>(ch), &out), 1);
    EXPECT_EQ(out, want) << ch;
  }
  EXPECT_EQ(zorDecoderGetChSetByChIndex(x, 5, &out), 0);  // parsed-only channels

  // With a third argument of 1 the walk covers decoded sets, so from 2 it finds nothing and writes
  // 255; with 0 it goes on to record 3.
  EXPECT_EQ(zorDecoderGetNextChSetIndex(x, 0, 1, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(zorDecoderGetNextChSetIndex(x, 2, 1, &out), 0);
  EXPECT_EQ(out, 255);
  EXPECT_EQ(zorDecoderGetNextChSetIndex(x, 2, 0, &out), 1);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(zorDecoderGetNextChSetIndex(x, 3, 0, &out), 0);
  r[1].primaryChSet = 1;  // a primary set skips primary candidates
  EXPECT_EQ(zorDecoderGetNextChSetIndex(x, 0, 1, &out), 1);
  EXPECT_EQ(out, 2);
  r[1].primaryChSet = 0;

  // Looks at the record after the given one and leaves that index in esCursor.
  EXPECT_EQ(zorDecoderChSetHasEmbeddedESData(x, 0), 1);
  EXPECT_EQ(x->esCursor, 1);
  EXPECT_EQ(zorDecoderChSetHasEmbeddedESData(x, 1), 1);
  EXPECT_EQ(zorDecoderChSetHasEmbeddedESData(x, 2), 0);  // the next is neither
  EXPECT_EQ(zorDecoderChSetHasEmbeddedESCoeff(x, 0), 1);
  EXPECT_EQ(zorDecoderChSetHasEmbeddedESCoeff(x, 2), 0);
  r[1].dmixCoeffsPresent = 0;
  EXPECT_EQ(zorDecoderChSetHasEmbeddedESCoeff(x, 0), 1);  // walks on to 2
  r[2].dmixCoeffsPresent = 0;
  EXPECT_EQ(zorDecoderChSetHasEmbeddedESCoeff(x, 0), 0);
  r[1].dmixCoeffsPresent = r[2].dmixCoeffsPresent = 1;

  EXPECT_EQ(zorDecoderGetFirstDecodedChSet(x, &out), 1);
  EXPECT_EQ(out, 0);
  // Parsed sets count here: record 3 is the answer although it is not decoded.
  EXPECT_EQ(zorDecoderGetLastParallelChSetIndex(x, &out), 1);
  EXPECT_EQ(out, 3);
  zorUInt8 in = 3, prev = 77;
  EXPECT_EQ(zorDecoderGetPrevParallelChSetIndex(x, &in, &prev), 0);  // 2 is embedded
  r[2].dmixEmbedded = 0;
  // Success moves the input index too, from 3 to 2, which is why in is set again before the next
  // call.
  EXPECT_EQ(zorDecoderGetPrevParallelChSetIndex(x, &in, &prev), 1);
  EXPECT_EQ(in, 2);
  EXPECT_EQ(prev, 2);
  r[2].dmixEmbedded = 1;
  in = 4;
  EXPECT_EQ(zorDecoderGetPrevParallelChSetIndex(x, &in, &prev), 0);
  EXPECT_EQ(zorDecoderGetPrevHierChSetIndex(x, 0, &out), 0);
  EXPECT_EQ(zorDecoderGetPrevHierChSetIndex(x, 3, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(zorDecoderGetHighHierChSetWithESDownMix(x, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(zorDecoderGetLowParallelChSetWithESDownMix(x, &out), 1);
  EXPECT_EQ(out, 2);
  // Channel 3 lies in set 1, which has 2 bands.
  EXPECT_EQ(zorDecoderGetNumFreqBandsByChIndex(x, 3, &out), 1);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(zorDecoderGetNumFreqBandsByChIndex(x, 0, &out), 1);
  EXPECT_EQ(out, 1);
  x->numChSetsDecoded = 0;
  EXPECT_EQ(zorDecoderGetFirstDecodedChSet(x, &out), 0);
}

// Channels take the mask's set bits from the lowest up: 0x10000025 has bits 0, 2, 5 and 28, so
// channel 2 gets 0x20.
TEST(XllInstance, ChannelMaskForChannel) {
  zorXLLChSetHeader r{};
  r.numChannels = 3;
  r.channelMaskPresent = 1;
  r.channelMask = 0x10000025u;
  zorUInt32 mask = 9;
  EXPECT_EQ(XLLChSetHeaderGetChannelMaskForChannel(&r, 0, &mask), 1);
  EXPECT_EQ(mask, 0x1u);
  EXPECT_EQ(XLLChSetHeaderGetChannelMaskForChannel(&r, 2, &mask), 1);
  EXPECT_EQ(mask, 0x20u);
  // Bit 28 would be a fourth channel, but numChannels is 3; failure also clears the output.
  EXPECT_EQ(XLLChSetHeaderGetChannelMaskForChannel(&r, 3, &mask), 0);
  EXPECT_EQ(mask, 0u);
  r.channelMaskPresent = 0;
  EXPECT_EQ(XLLChSetHeaderGetChannelMaskForChannel(&r, 0, &mask), 0);
}

// The same lossless frame as a mode 1 asset, a mode 0 asset, and a mode 0
// asset after a core reaches the same frame start through the segmenter.
TEST(XllInstance, AssetModesThroughTheSegmenterGiveTheSameFrameStart) {
  XllFrameRecord f = xllFrame({xllSet(2, 0x6), xllSet(1, 0x1, false)});
  // Recognisable prediction data: the last check of the test looks for the 3, which shows that the
  // second set's header was parsed and not just counted.
  f.sets[1].adaptiveOrder = {3};
  f.sets[1].rcIndices = {{1, 2, 3}};
  const BuiltXll b = buildXll(f);
  XllHarness ref;
  ASSERT_EQ(ref.start(b.bytes), 1);
  const zorDecoderXLLInstance &want = *ref.instance();

  std::vector<std::vector<uint8_t>> streams = {xllInSubstream(b.bytes, 1), xllInSubstream(b.bytes, 0)};
  {
    CoreFrame tone = toneFrame(2, 1, 2, 1);
    std::vector<uint8_t> core = buildCoreAudioFrame(tone, Layout::kBE16);
    SubstreamRecord desc;
    AssetRecord a;
    a.codingMode = 0;
    a.componentsMask = 0x201;
    a.xllSize = static_cast<uint32_t>(b.bytes.size());
    a.data = b.bytes;
    desc.assets = {a};
    const auto ss = buildSubstream(desc).bytes;
    core.insert(core.end(), ss.begin(), ss.end());
    streams.push_back(core);
    // The core inside the asset itself, before the lossless data.
    std::vector<uint8_t> inAsset = buildCoreAudioFrame(tone, Layout::kBE16);
    // The first four bytes become the substream core sync, most significant byte first, with
    // shifts 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) inAsset[i] = static_cast<uint8_t>(kSubstreamCoreSync >> (24 - 8 * i));
    streams.push_back(xllInSubstream(b.bytes, 0, inAsset));
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    OutputCapture quiet;
    // Enables messages of all priorities, as a missing corrupt message proves little if it could
    // have been filtered out.
    zorDebugEnableAllPriorities();
    CAPipeline p(1);
    p.decodeFrame(streams[i]);
    const zorDecoderXLLInstance &got = *p.decoder()->pLosslessInstance;
    EXPECT_EQ(quiet.text().find("is corrupt"), std::string::npos) << quiet.text();
    EXPECT_EQ(got.initialised, 1u);
    EXPECT_EQ(got.commonHeader.frameSize, want.commonHeader.frameSize);
    EXPECT_EQ(got.numChSetRecords, want.numChSetRecords);
    EXPECT_EQ(got.numChSetsDecoded, want.numChSetsDecoded);
    EXPECT_EQ(got.numChannelsDecoded, want.numChannelsDecoded);
    EXPECT_EQ(got.chSetHeaderBytes, want.chSetHeaderBytes);
    EXPECT_EQ(got.segPerSSFrame, want.segPerSSFrame);
    EXPECT_EQ(got.naviTable->valid, 1u);
    EXPECT_EQ(got.naviTable->totalBytes, want.naviTable->totalBytes);
    EXPECT_EQ(got.naviTable->naviBytes, want.naviTable->naviBytes);
    EXPECT_EQ(got.chSetHeaders[1].rcIndices[0][2], 3);
  }
}

}  // namespace
