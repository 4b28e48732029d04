/*
 * Feeds sub-frames to the data block processor and checks how they are cut into blocks, which
 * blocks are flagged as the start of a period, and that no sample is lost or repeated. Each case
 * initialises one processor, then alternates one NewData call with GetData calls until these
 * return 0. The period count runs on across sub-frames, so a case's sub-frames form a sequence.
 * The second test checks when the block size is chosen.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "player/zor_data_block_processor.h"

namespace {

// One expected block: its length and whether it opens a new period. A block never spans two
// sub-frames: after 600 samples at 48 kHz, the remaining 88 come out alone, and the next sub-frame
// starts with a full 512 whose flag is 0.
struct Expected {
  zorUInt32 samples;
  zorUInt32 start;
};

TEST(DataBlockProcessor, BlocksByRateAndPeriodAcrossSubFrames) {
  struct Case {
    const char *name;
    zorUInt32 mask, rate;
    std::vector<zorUInt32> subFrames;
    zorUInt32 blockSize;
    std::vector<std::vector<Expected>> blocks;  // per sub-frame
  };
  const Case cases[] = {
      {"48k sub-frames of 256", 0x3F, 48000, {256, 256, 256, 256, 256}, 512,
       {{{256, 1}}, {{256, 0}}, {{256, 1}}, {{256, 0}}, {{256, 1}}}},
      {"48k 1024", 0x3F, 48000, {1024}, 512, {{{512, 1}, {512, 1}}}},
      {"48k 600 then 600", 0x3, 48000, {600, 600}, 512, {{{512, 1}, {88, 1}}, {{512, 0}, {88, 1}}}},
      {"96k", 0x3, 96000, {2048}, 1024, {{{1024, 1}, {1024, 1}}}},
      {"192k", 0x3, 192000, {4096}, 2048, {{{2048, 1}, {2048, 1}}}},
      {"44.1k", 0x1, 44100, {512}, 512, {{{512, 1}}}},
      {"no channel", 0x0, 0, {300}, 512, {{{300, 1}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const zorUInt32 total = std::accumulate(c.subFrames.begin(), c.subFrames.end(), 0u);
    std::vector<zorInt32> signal(total);
    // Counts up from 1, so each sample is distinct and a lost, repeated or reordered one shows in
    // the final comparison.
    std::iota(signal.begin(), signal.end(), 1);
    std::vector<zorInt32> joined;
    zorDataBlockProcessor dbp;
    zorDataBlockProcessorInitialise(&dbp);
    zorUInt32 at = 0;
    for (size_t f = 0; f < c.subFrames.size(); ++f) {
      zorPCMDescriptor d{};
      d.speakerMask = c.mask;
      d.numSamples = c.subFrames[f];
      for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
        if (c.mask >> s & 1u) d.sampleRate[s] = c.rate;
      d.sampleBuffer[0] = signal.data() + at;  // slot 0 carries the signal
      zorDataBlockProcessorNewData(&dbp, &d);
      EXPECT_EQ(dbp.blockSize, c.blockSize);
      for (const Expected &e : c.blocks[f]) {
        zorPCMDescriptor block;
        // 7 is neither flag value, so the check proves that the call wrote it, also when it
        // returns 0.
        zorUInt32 start = 7;
        ASSERT_EQ(zorDataBlockProcessorGetData(&dbp, &block, &start), 1);
        EXPECT_EQ(block.numSamples, e.samples);
        EXPECT_EQ(start, e.start);
        EXPECT_EQ(block.sampleBuffer[1], nullptr);
        joined.insert(joined.end(), block.sampleBuffer[0], block.sampleBuffer[0] + block.numSamples);
      }
      zorPCMDescriptor block;
      zorUInt32 start = 7;
      EXPECT_EQ(zorDataBlockProcessorGetData(&dbp, &block, &start), 0);
      EXPECT_EQ(start, 0u);
      at += c.subFrames[f];
    }
    EXPECT_EQ(joined, signal);
  }
}

TEST(DataBlockProcessor, BlockSizeStaysUntilInitialisedAgain) {
  zorDataBlockProcessor dbp;
  zorDataBlockProcessorInitialise(&dbp);
  zorPCMDescriptor d{};
  d.speakerMask = 0x1;
  d.sampleRate[0] = 48000;
  // Even a sub-frame with no samples fixes the block size. The later change to 192 kHz is ignored
  // until the processor is initialised again.
  d.numSamples = 0;
  zorDataBlockProcessorNewData(&dbp, &d);
  d.sampleRate[0] = 192000;
  zorDataBlockProcessorNewData(&dbp, &d);
  EXPECT_EQ(dbp.blockSize, 512u);
  zorDataBlockProcessorInitialise(&dbp);
  zorDataBlockProcessorNewData(&dbp, &d);
  EXPECT_EQ(dbp.blockSize, 2048u);
}

}  // namespace
