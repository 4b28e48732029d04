/*
 * Builds extension sub-streams from SubstreamRecord descriptions, parses them with
 * zorSubstreamParse and compares the resulting header with the description. headerCases supplies
 * records, buildSubstream turns one into bytes plus the sizes and bit positions it chose, and
 * Parsed holds bytes as a reader segment beside the header that receives the result. expectHeader
 * then checks that header against both the record and the built sizes. Other tests damage, shorten
 * or chain the built bytes. The segment keeps its read position and the header its contents
 * between parses, so the order of parse calls matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zor_substream.h"
#include "support/bit_writer.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"

namespace {

using namespace zortest;

// Flattens a word index and a bit within that word into one bit count: dword 2, bit 5 gives 69.
// The widening comes before the multiplication, so a large position does not wrap at 32 bits.
int64_t bitPos(const zorBitstreamPosition &p) { return int64_t{p.dword} * 32 + p.bit; }

// The pointer difference counts 32-bit words, hence the factor 32. The result is on the same scale
// as bitPos, so the two can be compared.
int64_t readerPos(const zorBitstreamSegment &s) {
  return int64_t{s.pBitstreamCurrent - s.pBitstream} * 32 + s.bitOffset;
}

// Keeps the bytes, the reader and the parsed header alive together. The two-argument constructor
// can announce a bit count of its own; the other announces all bits of the given bytes.
struct Parsed {
  explicit Parsed(const std::vector<uint8_t> &bytes, size_t bits)
      : buf(layoutBytes(bytes, Layout::kWords32), bits) {}
  explicit Parsed(const std::vector<uint8_t> &bytes) : Parsed(bytes, bytes.size() * 8) {}
  SegmentBuffer buf;
  zorSubstreamHeader h{};
  // Continues where the previous call left the reader and writes into the same header, so a second
  // call reads the next substream over the first one's results.
  int parse() { return zorSubstreamParse(&buf.segment(), &h); }
};

// Compares a parsed header with the record it was built from.
void expectHeader(const SubstreamRecord &desc, const BuiltSubstream &built,
                  const zorSubstreamHeader &h) {
  // Valid only for a substream that starts the buffer: the positions in the built record count
  // from the substream's own first bit, and the last check here expects a start of 0.
  EXPECT_EQ(h.bValid, 1u);
  EXPECT_EQ(h.nuUserDefinedBits, desc.userBits);
  EXPECT_EQ(h.nuSubstreamIndex, desc.substreamIndex);
  EXPECT_EQ(h.nuHeaderSizeType, desc.longHeader ? 1u : 0u);
  EXPECT_EQ(h.nuHeaderSizeBits, desc.longHeader ? 12u : 8u);
  EXPECT_EQ(h.nuFrameSizeBits, desc.longHeader ? 20u : 16u);
  EXPECT_EQ(h.nuHeaderSize, built.headerSize);
  EXPECT_EQ(h.nuFrameSize, built.frameSize);
  EXPECT_EQ(h.bStaticFieldsPresent, desc.staticFields ? 1u : 0u);
  // Without static fields the counts are not coded and one presentation and one asset are implied,
  // whatever the record's lists hold. The record must still have a first entry in both lists,
  // because the loops below index them.
  const size_t nPres = desc.staticFields ? desc.presentations.size() : 1;
  const size_t nAssets = desc.staticFields ? desc.assets.size() : 1;
  EXPECT_EQ(h.nuNumAudioPresentations, nPres);
  EXPECT_EQ(h.nuNumAssets, nAssets);
  if (desc.staticFields) {
    const zorSubstreamStaticFields &s = h.staticFields;
    EXPECT_EQ(s.nuRefClockCode, desc.refClockCode);
    EXPECT_EQ(s.nuFrameDuration, static_cast<uint32_t>(substreamFrameDuration(desc)));
    EXPECT_EQ(s.bTimeStampPresent, desc.timeStamp ? 1u : 0u);
    if (desc.timeStamp) {
      EXPECT_EQ(s.nuTimeStamp, *desc.timeStamp);
    }
    for (size_t p = 0; p < nPres; ++p) {
      const auto &pres = desc.presentations[p];
      EXPECT_EQ(s.nuActiveSubstreamMask[p], pres.activeSubstreamMask) << "presentation " << p;
      for (int i = 0; i < 4; ++i) {
        // An asset mask is coded only for substreams up to this one's own index whose bit is set
        // in the presentation's mask; the others must read as 0. With index 2 and mask 0x5,
        // substreams 0 and 2 carry a mask, while 1 and 3 do not.
        const bool read = i <= desc.substreamIndex && (pres.activeSubstreamMask >> i & 1);
        EXPECT_EQ(s.nuActiveAssetMask[p][i], read ? pres.activeAssetMask[i] : 0)
            << "presentation " << p << " substream " << i;
      }
    }
    const zorSubstreamMixMetaData &m = s.mixMetaData;
    EXPECT_EQ(m.bMixMetadataEnabled, desc.mixMetadata ? 1u : 0u);
    if (desc.mixMetadata) {
      EXPECT_EQ(m.nuMixMetadataAdjLevel, desc.mixAdjLevel);
      EXPECT_EQ(m.nuBitsPerMixOutMask, desc.bitsPerMixOutMask);
      EXPECT_EQ(m.nuNumCodedMixOutConfigs, desc.mixOutMasks.size());
      // Configurations with more than 6 speakers stay in the coded lists but are left out of the
      // mix-out lists, which close the gap. So c runs over what was coded and kept over what
      // remains: speaker counts 6, 10, 2, 25 leave entry 0 from c = 0 and entry 1 from c = 2.
      size_t kept = 0;
      for (size_t c = 0; c < desc.mixOutMasks.size(); ++c) {
        const int speakers = activityMaskSpeakers(desc.mixOutMasks[c]);
        EXPECT_EQ(m.nuNumCodedMixOutSpeakers[c], speakers);
        if (speakers > 6) continue;
        EXPECT_EQ(m.nuMixOutChMask[kept], desc.mixOutMasks[c]);
        EXPECT_EQ(m.nuNumMixOutSpeakers[kept], speakers);
        ++kept;
      }
      EXPECT_EQ(m.nuNumMixOutConfigs, kept);
    }
  } else {
    EXPECT_EQ(h.staticFields.mixMetaData.bMixMetadataEnabled, 0u);
    EXPECT_EQ(h.staticFields.bTimeStampPresent, 0u);
  }
  for (size_t k = 0; k < nAssets; ++k) {
    const AssetRecord &a = desc.assets[k];
    // An override replaces the announced size only, so the header is compared with the override
    // and not with the number of data bytes.
    const uint32_t size = a.assetSizeOverride ? *a.assetSizeOverride : a.data.size();
    EXPECT_EQ(h.nuAssetSize[k], size) << "asset " << k;
    EXPECT_EQ(bitPos(h.descriptorPosition[k]), static_cast<int64_t>(built.descriptorBitPos[k]));
    EXPECT_EQ(h.nuAssetIndex[k], a.assetIndex);
    if (desc.staticFields) {
      // Only representation type 1 on an asset that is not one-to-one counts as replacing the
      // core; type 2 gives 0.
      EXPECT_EQ(h.bReplacesCore[k], !a.one2one && a.representationType == 1 ? 1u : 0u);
    }
  }
  for (size_t p = 0; p < nPres; ++p) {
    const auto &pres = desc.presentations[p];
    EXPECT_EQ(h.bBcCorePresent[p], pres.bcCore ? 1u : 0u);
    // The two core indexes are compared only where the presentation announces a core.
    if (!pres.bcCore) continue;
    EXPECT_EQ(h.nuBcCoreSubstreamIndex[p], pres.bcCoreSubstreamIndex);
    EXPECT_EQ(h.nuBcCoreAssetIndex[p], pres.bcCoreAssetIndex);
  }
  EXPECT_EQ(bitPos(h.substreamStart), 0);
}

// The fill byte depends on the index, so assets with different indexes hold different data: index
// 5 is filled with 0x15.
AssetRecord dataAsset(uint8_t index, uint32_t bytes) {
  AssetRecord a;
  a.assetIndex = index;
  a.data.assign(bytes, static_cast<uint8_t>(0x10 + index));
  return a;
}

struct HeaderCase {
  const char *name;
  SubstreamRecord desc;
};

// Other tests pick entries 0 and 1 by position: the plain short header and the long one with three
// presentations. New cases belong after those two.
std::vector<HeaderCase> headerCases() {
  std::vector<HeaderCase> cases;
  {
    SubstreamRecord s;
    s.assets = {dataAsset(0, 20)};
    cases.push_back({"short_single_asset", s});
  }
  {
    SubstreamRecord s;
    s.longHeader = true;
    s.userBits = 0xA5;
    s.substreamIndex = 2;
    s.refClockCode = 1;
    s.frameDurationCode = 7;
    // Needs 36 bits, so a time stamp cut to 32 bits would lose the leading 0xF and fail the
    // comparison.
    s.timeStamp = 0xF12345678ull;
    s.presentations.resize(3);
    s.presentations[0].activeSubstreamMask = 0x5;
    s.presentations[0].activeAssetMask = {0x81, 0x00, 0x03, 0x00};
    s.presentations[1].activeSubstreamMask = 0x2;
    s.presentations[1].activeAssetMask = {0x00, 0x7F, 0x00, 0x00};
    s.presentations[1].bcCore = true;
    s.presentations[1].bcCoreSubstreamIndex = 3;
    s.presentations[1].bcCoreAssetIndex = 5;
    s.presentations[2].activeSubstreamMask = 0x7;
    s.presentations[2].activeAssetMask = {0x01, 0x02, 0x04, 0x00};
    s.presentations[2].bcCore = true;
    s.presentations[2].bcCoreSubstreamIndex = 1;
    s.presentations[2].bcCoreAssetIndex = 7;
    // The assets alone add up to 70301 bytes, more than a 16-bit frame size can express (65535 at
    // most), so this case depends on the 20-bit field of the long header.
    s.assets = {dataAsset(0, 70000), dataAsset(5, 300), dataAsset(7, 1)};
    cases.push_back({"long_three_presentations_three_assets", s});
  }
  {
    SubstreamRecord s;
    s.substreamIndex = 3;
    s.presentations.resize(8);
    for (int p = 0; p < 8; ++p) {
      // The masks run 1, 3, 5 up to 15, so every presentation includes substream 0 and only the
      // later ones reach substream 3. For p = 1 the expected asset masks are 0x02, 0x11, 0, 0.
      s.presentations[p].activeSubstreamMask = static_cast<uint8_t>(p * 2 + 1);
      s.presentations[p].activeAssetMask = {static_cast<uint8_t>(1 << p), 0x11, 0x22,
                                            static_cast<uint8_t>(0xF0 | p)};
      s.presentations[p].bcCore = p % 3 == 0;
      s.presentations[p].bcCoreSubstreamIndex = static_cast<uint8_t>(p % 4);
      s.presentations[p].bcCoreAssetIndex = static_cast<uint8_t>(p);
    }
    s.assets.clear();
    // Asset indexes run down from 7 to 0 while positions run up, so a parser that stored the
    // position instead of the coded index would fail. Sizes run from 5 to 12 bytes, which tells
    // the entries apart as well.
    for (uint8_t k = 0; k < 8; ++k) s.assets.push_back(dataAsset(static_cast<uint8_t>(7 - k), 5 + k));
    // Assets 3 and 5 are both not one-to-one but differ in type, so only asset 3 is expected to
    // replace the core.
    s.assets[3].one2one = false;
    s.assets[3].representationType = 1;
    s.assets[5].one2one = false;
    s.assets[5].representationType = 2;
    cases.push_back({"index3_eight_presentations_eight_assets", s});
  }
  {
    SubstreamRecord s;
    s.mixMetadata = true;
    s.mixAdjLevel = 2;
    s.bitsPerMixOutMask = 4;
    s.mixOutMasks = {0x1};
    s.assets = {dataAsset(0, 8)};
    cases.push_back({"one_mix_out_config", s});
  }
  {
    SubstreamRecord s;
    s.mixMetadata = true;
    s.mixAdjLevel = 3;
    s.bitsPerMixOutMask = 16;
    s.mixOutMasks = {0x000F, 0x084F, 0x0006, 0xFFFF};  // 6, 10, 2, 25 speakers
    s.assets = {dataAsset(0, 8)};
    cases.push_back({"four_mix_out_configs_two_dropped", s});
  }
  {
    SubstreamRecord s;
    s.mixMetadata = true;
    s.bitsPerMixOutMask = 12;
    // With the first configuration dropped, the kept list must begin with the second: entry 0 is
    // 0x00B with 4 speakers, and the kept count is 1 against 3 coded.
    s.mixOutMasks = {0x04F, 0x00B, 0x807};  // 8 dropped, 4, 7 dropped
    s.assets = {dataAsset(0, 8)};
    cases.push_back({"three_mix_out_configs_first_dropped", s});
  }
  {
    SubstreamRecord s;
    // The asset index and the core fields are still coded when the static fields are absent, so
    // both are given values other than zero.
    s.staticFields = false;
    s.assets = {dataAsset(2, 100)};
    s.presentations[0].bcCore = true;
    s.presentations[0].bcCoreAssetIndex = 2;
    cases.push_back({"no_static_fields", s});
  }
  {
    SubstreamRecord s;
    s.assets = {dataAsset(0, 4)};
    // 37 is not a multiple of 8, so the fields before the end of the header do not simply fill up
    // whole bytes with the reserved bits.
    s.reservedHeaderBits = 37;
    s.trailing = {1, 2, 3, 4, 5};
    cases.push_back({"reserved_bits_and_trailing_bytes", s});
  }
  return cases;
}

TEST(SubstreamHeader, RoundTripsBuilderRecords) {
  for (const HeaderCase &c : headerCases()) {
    SCOPED_TRACE(c.name);
    const BuiltSubstream built = buildSubstream(c.desc);
    Parsed p(built.bytes);
    ASSERT_EQ(p.parse(), 1);
    expectHeader(c.desc, built, p.h);
    // A successful parse leaves the reader at the end of the whole frame, past the asset data, and
    // not just behind the header.
    EXPECT_EQ(readerPos(p.buf.segment()), int64_t{built.frameSize} * 8);
  }
}

TEST(SubstreamHeader, ReadsConsecutiveSubstreamsOfAFrame) {
  std::vector<SubstreamRecord> specs(3);
  specs[0].assets = {dataAsset(0, 33)};
  specs[1].substreamIndex = 1;
  specs[1].longHeader = true;
  specs[1].presentations[0].activeSubstreamMask = 3;
  specs[1].assets = {dataAsset(1, 7), dataAsset(2, 9)};
  specs[2].substreamIndex = 2;
  specs[2].staticFields = false;
  specs[2].assets = {dataAsset(0, 3)};
  std::vector<uint8_t> frame;
  std::vector<BuiltSubstream> built;
  for (const auto &s : specs) {
    built.push_back(buildSubstream(s));
    frame.insert(frame.end(), built.back().bytes.begin(), built.back().bytes.end());
  }
  // Each substream starts on a byte, not necessarily on a word.
  Parsed p(frame);
  // Sum of the frame sizes so far in bits. Built descriptor positions count from their own
  // substream, so this sum must be added before comparing them with positions in the joined
  // buffer.
  int64_t start = 0;
  for (size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(zorSubstreamParse(&p.buf.segment(), &p.h), 1);
    EXPECT_EQ(bitPos(p.h.substreamStart), start);
    EXPECT_EQ(p.h.nuSubstreamIndex, specs[i].substreamIndex);
    EXPECT_EQ(p.h.nuFrameSize, built[i].frameSize);
    EXPECT_EQ(bitPos(p.h.descriptorPosition[0]), start + int64_t(built[i].descriptorBitPos[0]));
    start += int64_t{built[i].frameSize} * 8;
    EXPECT_EQ(readerPos(p.buf.segment()), start);
  }
  EXPECT_EQ(zorSubstreamParse(&p.buf.segment(), &p.h), 0);  // nothing left
}

TEST(SubstreamHeader, ParsesConvertedSixteenBitLayouts) {
  const SubstreamRecord desc = headerCases()[1].desc;
  const BuiltSubstream built = buildSubstream(desc);
  for (Layout layout : {Layout::kBE16, Layout::kLE16}) {
    // Parsed always lays bytes out as 32-bit words, so the 16-bit layouts need their own buffer.
    // EndiannessConversion has to run before the parse.
    SegmentBuffer buf(layoutBytes(built.bytes, layout), built.bytes.size() * 8);
    EndiannessConversion(&buf.segment());
    zorSubstreamHeader h{};
    ASSERT_EQ(zorSubstreamParse(&buf.segment(), &h), 1);
    expectHeader(desc, built, h);
  }
}

TEST(SubstreamHeader, StaticFieldsAbsentKeepEarlierMasks) {
  SubstreamRecord first = headerCases()[1].desc;  // three presentations, mix metadata off
  // Switched on so that the flag is 1 after the first parse; its zero after the second then shows
  // a reset. The time stamp in this record does the same for its own flag.
  first.mixMetadata = true;
  first.mixOutMasks = {0x000F};
  SubstreamRecord second;
  second.staticFields = false;
  second.substreamIndex = 2;
  second.assets = {dataAsset(4, 10)};

  const BuiltSubstream a = buildSubstream(first), b = buildSubstream(second);
  std::vector<uint8_t> frame = a.bytes;
  frame.insert(frame.end(), b.bytes.begin(), b.bytes.end());
  Parsed p(frame);
  ASSERT_EQ(p.parse(), 1);
  // A copy is needed because the second parse writes into the same header.
  const zorSubstreamStaticFields before = p.h.staticFields;
  ASSERT_EQ(p.parse(), 1);
  EXPECT_EQ(p.h.bStaticFieldsPresent, 0u);
  EXPECT_EQ(p.h.nuNumAudioPresentations, 1);
  EXPECT_EQ(p.h.nuNumAssets, 1);
  EXPECT_EQ(p.h.nuAssetIndex[0], 4);
  EXPECT_EQ(p.h.staticFields.mixMetaData.bMixMetadataEnabled, 0u);
  EXPECT_EQ(p.h.staticFields.bTimeStampPresent, 0u);
  EXPECT_EQ(p.h.staticFields.nuFrameDuration, before.nuFrameDuration);
  for (int pr = 0; pr < 8; ++pr)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(p.h.staticFields.nuActiveAssetMask[pr][i], before.nuActiveAssetMask[pr][i]);
  // The first substream announces a core in presentations 1 and 2. The second has only one
  // presentation, yet all eight flags must be cleared.
  for (int pr = 0; pr < 8; ++pr) EXPECT_EQ(p.h.bBcCorePresent[pr], 0u);
}

TEST(SubstreamHeader, EveryCoveredByteIsCheckedByTheCrc) {
  SubstreamRecord desc = headerCases()[1].desc;
  const BuiltSubstream built = buildSubstream(desc);
  // Starts behind the four sync bytes and the user byte, which the CRC leaves out, and runs
  // through the last byte of the header.
  for (uint32_t i = 5; i < built.headerSize; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> bytes = built.bytes;
    // In byte 5 the substream index bit, not the header size: the CRC is
    // what must fail.
    bytes[i] ^= i == 5 ? 0x80 : 0x40;
    Parsed p(bytes);
    OutputCapture out;
    zorDebugEnableAllPriorities();
    EXPECT_EQ(p.parse(), 0);
    EXPECT_EQ(p.h.bValid, 0u);
    EXPECT_NE(out.text().find("Extension sub-stream CRC error (CRC = 0x"), std::string::npos)
        << out.text();
  }
}

TEST(SubstreamHeader, UserByteIsNotCoveredByTheCrc) {
  const BuiltSubstream built = buildSubstream(headerCases()[0].desc);
  std::vector<uint8_t> bytes = built.bytes;
  // Byte 4 is the user byte. It is 0 in this record, so flipping all its bits gives the 0xFF
  // expected below.
  bytes[4] ^= 0xFF;
  Parsed p(bytes);
  ASSERT_EQ(p.parse(), 1);
  EXPECT_EQ(p.h.nuUserDefinedBits, 0xFF);
}

struct FailureCase {
  const char *name;
  SubstreamRecord desc;
  // A plain function pointer, so only lambdas without captures fit here. The change is applied to
  // the complete substream, before keepBytes cuts it.
  std::vector<uint8_t> (*mutate)(std::vector<uint8_t>);
  size_t keepBytes;   // 0: the whole substream
  const char *message;  // expected log text, or null for none
};

TEST(SubstreamHeader, RejectsBrokenHeaders) {
  SubstreamRecord base;
  base.assets = {dataAsset(0, 40)};
  auto same = [](std::vector<uint8_t> b) { return b; };
  std::vector<FailureCase> cases;
  cases.push_back({"wrong_sync", base, [](std::vector<uint8_t> b) { b[1] ^= 1; return b; }, 0,
                   nullptr});
  cases.push_back({"fewer_than_32_bits", base, same, 3, nullptr});
  {
    const uint32_t header = buildSubstream(base).headerSize;
    cases.push_back({"header_beyond_bits_left", base, same, header - 1,
                     "Out of bits for Extension sub-stream"});
  }
  SubstreamRecord s = base;
  s.headerSizeOverride = 8;  // too small, and beyond the seven bytes there are
  // Both faults are present: 8 is too small and only 7 bytes exist. The missing bits must be the
  // one reported, which fixes the order of the two checks.
  cases.push_back({"small_header_beyond_bits_left", s, same, 7,
                   "Out of bits for Extension sub-stream"});
  s.headerSizeOverride = 4;  // below the five bytes the CRC starts after
  cases.push_back({"header_size_4", s, same, 0, "too small"});
  s.headerSizeOverride = 8;  // holds the fields so far, not the CRC as well
  cases.push_back({"header_size_8", s, same, 0, "too small"});
  s = base;
  s.longHeader = true;
  s.headerSizeOverride = 1;
  cases.push_back({"long_header_size_1", s, same, 0, "too small"});
  s = base;
  // One byte less than the header itself, the nearest value that must be refused.
  s.frameSizeOverride = buildSubstream(base).headerSize - 1;
  cases.push_back({"frame_below_header", s, same, 0, "below header size"});
  s = base;
  s.corruptCrc = true;
  cases.push_back({"corrupt_crc", s, same, 0, "CRC error"});

  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.mutate(buildSubstream(c.desc).bytes);
    if (c.keepBytes) bytes.resize(c.keepBytes);
    Parsed p(bytes);
    OutputCapture out;
    zorDebugEnableAllPriorities();
    // Set beforehand so that the zero afterwards shows that a failed parse clears the flag.
    p.h.bValid = 1;
    EXPECT_EQ(p.parse(), 0);
    EXPECT_EQ(p.h.bValid, 0u);
    if (c.message) {
      EXPECT_NE(out.text().find(c.message), std::string::npos) << out.text();
      // The size and CRC messages must appear exactly in the cases that name them, so a header
      // refused for its size must not also log a CRC error.
      EXPECT_EQ(out.text().find("too small") != std::string::npos,
                std::string(c.message) == "too small")
          << out.text();
      EXPECT_EQ(out.text().find("CRC error") != std::string::npos,
                std::string(c.message) == "CRC error")
          << out.text();
    } else {
      EXPECT_EQ(out.text(), "");
    }
  }
}

TEST(SubstreamHeader, HeaderEndingTheBufferIsAccepted) {
  // The smallest substream: header and a one-byte asset, and nothing after
  // it in the buffer.
  SubstreamRecord s;
  s.assets = {dataAsset(0, 1)};
  const BuiltSubstream built = buildSubstream(s);
  Parsed p(built.bytes);
  ASSERT_EQ(p.parse(), 1);
  expectHeader(s, built, p.h);
  // All asset data is cut off. The parse needs only the header's bits, so it still succeeds
  // although the announced frame runs past the buffer.
  Parsed headerOnly(std::vector<uint8_t>(built.bytes.begin(), built.bytes.begin() + built.headerSize));
  EXPECT_EQ(headerOnly.parse(), 1);
}

TEST(SubstreamHeader, FrameSizeBeyondTheBufferStopsAtItsEnd) {
  SubstreamRecord s;
  s.assets = {dataAsset(0, 10)};
  s.frameSizeOverride = 60000;
  const BuiltSubstream built = buildSubstream(s);
  Parsed p(built.bytes);
  ASSERT_EQ(p.parse(), 1);
  // The coded size is reported unchanged; only the reader's advance is limited to the bits that
  // exist.
  EXPECT_EQ(p.h.nuFrameSize, 60000u);
  EXPECT_EQ(p.buf.segment().bitsLeft, 0);
  EXPECT_EQ(readerPos(p.buf.segment()), int64_t(built.bytes.size()) * 8);
}

TEST(SubstreamHeader, NullArgumentsAreReported) {
  OutputCapture out;
  zorSubstreamHeader h{};
  zorBitstreamSegment seg{};
  EXPECT_EQ(zorSubstreamParse(nullptr, &h), 0);
  EXPECT_EQ(zorSubstreamParse(&seg, nullptr), 0);
  EXPECT_EQ(zorSubstreamPreParseAsset(&seg, nullptr, 0), 0);
  EXPECT_NE(out.text().find("Assertion failed, reason"), std::string::npos);
}

}  // namespace
