#include <gtest/gtest.h>

#include "common/zor_substream.h"
#include "support/bit_writer.h"
#include "support/substream_builder.h"

namespace {

using namespace zortest;

TEST(SubstreamHeader, ParsesBuiltDefault) {
  SubstreamSpec spec;
  spec.assets[0].data.assign(10, 0xAB);
  const BuiltSubstream built = buildSubstream(spec);
  SegmentBuffer buf(layoutBytes(built.bytes, Layout::kWords32), built.bytes.size() * 8);
  zorSubstreamHeader h{};
  ASSERT_EQ(zorSubstreamParse(&buf.segment(), &h), 1);
  EXPECT_EQ(h.nuHeaderSize, built.headerSize);
  EXPECT_EQ(h.nuFrameSize, built.frameSize);
  EXPECT_EQ(h.nuAssetSize[0], 10u);
}

}  // namespace
