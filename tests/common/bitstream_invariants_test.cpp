#include "common/zor_bitstream.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/output_capture.h"

namespace {

int64_t bitsOf(const zorBitstreamPosition &p) {
  return int64_t{p.dword} * 32 + p.bit;
}

// A purge of an emptied segment whose start lies later in its word than its end
// must not leave start after end: moving to the start would then give a
// negative bit count, and a negative count makes the next extraction move
// backwards.
TEST(BitstreamInvariants, PurgeKeepsStartAtOrBeforeEnd) {
  std::vector<zorUInt32> words(16, 0xFFFFFFFFu);
  zorBitstreamSegment s;
  zorBitstreamInitSegment(words.data(), 8, &s);
  const zorBitstreamPosition end{5, 10}, start{3, 20};
  zortest::OutputCapture quiet;
  zorBitstreamSetEndToPosition(&s, &end);
  zorBitstreamSetStartToPosition(&s, &start);
  zorBitstreamMoveToEnd(&s);
  zorBitstreamFramePurge(&s);
  EXPECT_LE(bitsOf(s.start), bitsOf(s.end));
  zorBitstreamMoveToStart(&s);
  EXPECT_GE(s.bitsLeft, 0);
  zorBitstreamPosition before, after;
  zorBitstreamGetCurrentBitPosition(&s, &before);
  zorBitstreamExtractBitsUnsigned(&s, 8);
  zorBitstreamGetCurrentBitPosition(&s, &after);
  EXPECT_GE(bitsOf(after), bitsOf(before));
}

// Null reports carry the name of the operation that was called.
TEST(BitstreamInvariants, ResetModeReportsItsOwnName) {
  zortest::OutputCapture out;
  zorBitstreamResetMode(nullptr);
  EXPECT_NE(out.text().find("[zorBitstreamResetMode]["), std::string::npos)
      << out.text();
}

} // namespace
