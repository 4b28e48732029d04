// Differential test: the frame parser's description of a substream frame and
// the full header and asset parse must agree on the presentations, the
// active assets, the backward-compatible core and what follows from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "common/zor_speaker_masks.h"
#include "common/zor_substream.h"
#include "common/zor_substream_asset.h"
#include "support/bit_writer.h"
#include "support/substream_builder.h"
#include "zor_parser.h"

namespace {

using namespace zortest;

// Starts all zero, so it also stands for a selection that matches no asset. An empty bcCoreOffset
// means that no core is expected, which the test checks as a null pBcCore.
struct Expected {
  uint32_t rate = 0, samples = 0, channels = 0, mask = 0;
  std::optional<uint32_t> bcCoreOffset;  // from the frame start
  uint32_t bcCoreBytes = 0;
};

// Move-only, because it owns its assets through unique_ptr; parseFrame therefore moves each record
// into the result.
struct SubstreamRecords {
  zorSubstreamHeader header{};
  std::vector<std::unique_ptr<zorSubstreamAsset>> assets;
  uint32_t start = 0;  // byte offset in the frame
};

// Walks the frame substream by substream. A header that fails to parse ends the walk early, and
// the caller notices this by comparing the number of records with the number of substreams it
// built.
std::vector<SubstreamRecords> parseFrame(const std::vector<uint8_t> &frame) {
  SegmentBuffer buf(layoutBytes(frame, Layout::kWords32), frame.size() * 8);
  std::vector<SubstreamRecords> out;
  // One header object serves the whole walk, so a field that a parse leaves unwritten keeps its
  // value from the previous substream.
  zorSubstreamHeader h{};
  while (buf.segment().bitsLeft > 0) {
    SubstreamRecords r;
    // The segment pointers count 32-bit words, hence the factor 4, and bitOffset adds the bytes
    // already consumed in the current word. Two words and 16 bits give 2 * 4 + 2 = 10.
    r.start = static_cast<uint32_t>((buf.segment().pBitstreamCurrent - buf.segment().pBitstream) * 4 +
                                    buf.segment().bitOffset / 8);
    if (!zorSubstreamParse(&buf.segment(), &h)) break;
    zorBitstreamSegment clone;
    // Asset descriptors are read through a clone, so jumping between descriptor positions leaves
    // the main segment where the header parse put it, which is where the next iteration continues.
    zorBitstreamClone(&clone, &buf.segment());
    for (uint32_t k = 0; k < h.nuNumAssets; ++k) {
      auto a = std::make_unique<zorSubstreamAsset>();
      zorBitstreamMoveToPosition(&clone, &h.descriptorPosition[k]);
      EXPECT_EQ(zorSubstreamParseAsset(&clone, &h, a.get()), 1);
      r.assets.push_back(std::move(a));
    }
    r.header = h;
    out.push_back(std::move(r));
  }
  return out;
}

// What the description of the frame must say, worked out from the full
// records: the selection of presentation `presentation` of substream index
// `selectedIndex`, or the given asset masks.
Expected expectFrom(const std::vector<SubstreamRecords> &subs, uint32_t selectedIndex,
                    uint32_t presentation, const std::optional<std::array<uint8_t, 4>> &masks) {
  static constexpr uint32_t kClocks[4] = {32000, 44100, 48000, 0x7FFFFFFF};
  std::array<uint8_t, 4> active{};
  // Stays empty when asset masks are given, so those cases expect no core.
  std::optional<std::pair<uint32_t, uint32_t>> bcCore;  // substream index, asset index
  if (masks) {
    active = *masks;
  } else {
    for (const auto &s : subs) {
      if (s.header.nuSubstreamIndex != selectedIndex) continue;
      // A header carries masks only for substreams up to its own index; entries above it stay 0,
      // which makes their assets inactive. With index 1 and masks {0x01, 0x06}, asset 0 of
      // substream 0 and assets 1 and 2 of substream 1 are active.
      for (uint32_t j = 0; j <= s.header.nuSubstreamIndex; ++j)
        active[j] = s.header.staticFields.nuActiveAssetMask[presentation][j];
      if (s.header.bBcCorePresent[presentation])
        bcCore = {s.header.nuBcCoreSubstreamIndex[presentation],
                  s.header.nuBcCoreAssetIndex[presentation]};
    }
  }
  Expected e;
  for (const auto &s : subs) {
    const zorSubstreamHeader &h = s.header;
    uint32_t offset = 0;
    for (uint32_t k = 0; k < h.nuNumAssets; ++k) {
      const zorSubstreamAsset &a = *s.assets[k];
      if (bcCore && bcCore->first == h.nuSubstreamIndex) {
        // Asset data follows the header in order, so the core begins after the sizes of all
        // lower-numbered assets. The running sum is complete at the match only if assets are
        // stored in ascending index order. For core asset 2 behind asset 1, the offset is the
        // header size plus the size of asset 1.
        if (a.nuAssetIndex < bcCore->second) offset += h.nuAssetSize[k];
        if (a.nuAssetIndex == bcCore->second) {
          e.bcCoreOffset = s.start + h.nuHeaderSize + offset;
        }
      }
      // Bits are numbered by asset index, not by position in the substream. The core lookup comes
      // before this test, so the core is located whether or not its asset is active.
      if (!((active[h.nuSubstreamIndex] >> a.nuAssetIndex) & 1)) continue;
      const uint32_t rate = h.bStaticFieldsPresent ? a.nuMaxSampleRate : 0;
      const uint32_t channels = h.bStaticFieldsPresent ? a.nuTotalNumChannels : 0;
      const auto &map = a.one2OneMapChannels2Speakers;
      // Without a one-to-one mapping and an enabled speaker mask there is no layout to report, so
      // the expected mask is 0.
      const uint32_t mask = map.bOne2OneMapping && map.bSpeakerMaskEnabled
                                ? zorConvertSpkrActMaskToSpkrMask(map.nuSpeakerActivityMask)
                                : 0;
      // Scales the frame duration from reference clock ticks to samples at the asset's own rate:
      // 512 ticks of a 48000 clock at 96000 Hz give 1024. The product is formed in 64 bits because
      // rate times duration can exceed 32, and the & 3 keeps the index inside the table.
      const uint32_t samples =
          h.bStaticFieldsPresent
              ? static_cast<uint32_t>(uint64_t{rate} * h.staticFields.nuFrameDuration /
                                      kClocks[h.staticFields.nuRefClockCode & 3])
              : 0;
      // Rate and sample count are independent maxima over the active assets, so they may come from
      // a different asset than the channel count.
      e.rate = std::max(e.rate, rate);
      e.samples = std::max(e.samples, samples);
      // The mask always belongs to the asset with the most channels. The strict comparison keeps
      // the first asset on a tie.
      if (e.channels < channels) {
        e.channels = channels;
        e.mask = mask;
      }
    }
  }
  return e;
}

// Ties one parser instance to a scope, so a failed ASSERT that leaves the test body still destroys
// it.
struct FrameParser {
  FrameParser() { EXPECT_EQ(ZORDecParser_SAPI_Create(&p), 0); }
  ~FrameParser() { ZORDecParser_SAPI_Destroy(p); }
  ZORDecParserInstance *p = nullptr;

  // Feeds three copies of the frame and returns the first frame's description.
  const ZORDecParserBitstreamInfo *describe(const std::vector<uint8_t> &frame) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    zorUInt32 offset = 0, left = static_cast<zorUInt32>(stream.size());
    // Bounds the number of calls, so a parser that makes no progress yields null instead of
    // hanging the test.
    for (int guard = 0; guard < 64; ++guard) {
      // The parser updates offset and left itself; once the input is used up, each further call
      // signals the end of the stream.
      zorUInt32 flags = left == 0 ? ZOR_PARSER_FLAG_END_OF_STREAM : 0;
      zorUInt8 *out = nullptr;
      zorUInt32 outBytes = 0;
      if (ZORDecParser_SAPI_CaptureFrame(p, stream.data(), &offset, &left, &flags, &out,
                                         &outBytes) != 0)
        return nullptr;
      // Checked before the end-of-stream flag, so a frame delivered by the final flushing call
      // still counts.
      if (flags & ZOR_PARSER_FLAG_FRAME_DELIVERED) {
        ZORDecParserBitstreamInfo *info = nullptr;
        if (ZORDecParser_SAPI_GetBitstreamInfo(p, &info) != 0) return nullptr;
        return info;
      }
      if (flags & ZOR_PARSER_FLAG_END_OF_STREAM) return nullptr;
    }
    return nullptr;
  }
};

// When masks is set it replaces the selection by index and presentation, and the default single
// entry in presentations makes the case run once.
struct FrameCase {
  const char *name = "";
  std::vector<SubstreamRecord> substreams;
  uint32_t selectedIndex = 0;
  std::vector<uint32_t> presentations{0};
  std::optional<std::array<uint8_t, 4>> masks;
};

AssetRecord pcmAsset(uint8_t index, uint8_t rateCode, uint16_t channels, uint16_t activity) {
  AssetRecord a;
  a.assetIndex = index;
  a.sampleRateCode = rateCode;
  a.totalChannels = channels;
  a.speakerActivityMask = activity;
  a.bitsPerSpeakerMask = 16;
  // Each asset gets a different fill byte, index + 1, so payloads can be told apart.
  a.data.assign(16, static_cast<uint8_t>(index + 1));
  return a;
}

std::vector<FrameCase> frameCases() {
  std::vector<FrameCase> cases;
  {
    FrameCase c;
    c.name = "one_asset_6ch_48k";
    SubstreamRecord s;
    s.frameDurationCode = 3;
    s.assets = {pcmAsset(0, 12, 6, 0x000F)};
    c.substreams = {s};
    cases.push_back(c);
  }
  {
    FrameCase c;
    c.name = "presentations_choose_assets";
    SubstreamRecord s;
    s.refClockCode = 1;
    s.frameDurationCode = 1;
    s.presentations.resize(3);
    s.presentations[0].activeAssetMask = {0x01, 0, 0, 0};
    // 0x06 selects assets 1 and 2, so the expected channel count is 8 and the speaker mask comes
    // from asset 2. The next mask, 0x05, pairs asset 2 with asset 0 instead.
    s.presentations[1].activeAssetMask = {0x06, 0, 0, 0};
    s.presentations[2].activeAssetMask = {0x05, 0, 0, 0};
    s.presentations[2].activeSubstreamMask = 1;
    s.assets = {pcmAsset(0, 6, 2, 0x0002), pcmAsset(1, 13, 6, 0x000F), pcmAsset(2, 12, 8, 0x004F)};
    s.assets[2].embedded6Ch = s.assets[2].embeddedStereo = true;
    c.substreams = {s};
    c.presentations = {0, 1, 2};
    cases.push_back(c);
  }
  {
    FrameCase c;
    c.name = "two_substreams_bc_core";
    SubstreamRecord s0;
    s0.assets = {pcmAsset(0, 12, 2, 0x0002)};
    s0.presentations[0].activeAssetMask = {0x01, 0, 0, 0};
    SubstreamRecord s1;
    s1.substreamIndex = 1;
    s1.longHeader = true;
    s1.presentations.resize(2);
    s1.presentations[0].activeSubstreamMask = 0x3;
    s1.presentations[0].activeAssetMask = {0x01, 0x06, 0, 0};
    s1.presentations[0].bcCore = true;
    s1.presentations[0].bcCoreSubstreamIndex = 1;
    s1.presentations[0].bcCoreAssetIndex = 2;
    // This presentation sets no core, so the same frame is also checked for a null pBcCore.
    s1.presentations[1].activeSubstreamMask = 0x2;
    s1.presentations[1].activeAssetMask = {0, 0x02, 0, 0};
    AssetRecord core = pcmAsset(2, 12, 6, 0x000F);
    core.data = substreamCorePayload(64);
    // Must match the payload length above and the literal 64 that the test compares with
    // bcCoreBytes.
    core.coreSize = 64;
    s1.assets = {pcmAsset(1, 13, 8, 0x004F), core};
    c.substreams = {s0, s1};
    c.selectedIndex = 1;
    c.presentations = {0, 1};
    cases.push_back(c);
  }
  {
    FrameCase c;
    c.name = "mix_metadata_and_masks_given";
    SubstreamRecord s;
    s.substreamIndex = 0;
    s.mixMetadata = true;
    s.mixOutMasks = {0x0006, 0x004F};
    // Indices 3 and 5 differ from the positions 0 and 1, which exposes any mix-up of the two. The
    // mask 0x28 has exactly bits 3 and 5 set.
    AssetRecord a = pcmAsset(3, 14, 4, 0x0007);
    AssetRecord b = pcmAsset(5, 12, 1, 0x0001);
    b.speakerMaskEnabled = false;
    b.one2one = false;
    s.assets = {a, b};
    c.substreams = {s};
    c.masks = std::array<uint8_t, 4>{0x28, 0, 0, 0};
    cases.push_back(c);
  }
  return cases;
}

TEST(SubstreamFrameInfo, AgreesWithTheFrameParser) {
  for (const FrameCase &c : frameCases()) {
    const std::vector<uint8_t> frame = buildSubstreamFrame(c.substreams, true);
    const std::vector<SubstreamRecords> subs = parseFrame(frame);
    ASSERT_EQ(subs.size(), c.substreams.size()) << c.name;
    for (uint32_t presentation : c.presentations) {
      SCOPED_TRACE(testing::Message() << c.name << " presentation " << presentation);
      // A new parser for each presentation keeps an earlier selection from leaking into the next
      // run.
      FrameParser fp;
      if (c.masks) {
        ASSERT_EQ(ZORDecParser_SAPI_SelectActiveAssets(fp.p, c.masks->data()), 0);
      } else if (c.selectedIndex != 0 || presentation != 0) {
        // Skipped for index 0 with presentation 0, so that combination tests the parser's default
        // selection.
        ASSERT_EQ(ZORDecParser_SAPI_SelectAudioPresentation(fp.p, c.selectedIndex, presentation), 0);
      }
      const ZORDecParserBitstreamInfo *info = fp.describe(frame);
      ASSERT_NE(info, nullptr);
      ASSERT_EQ(info->numSubstreams, subs.size());
      for (size_t k = 0; k < subs.size(); ++k) {
        EXPECT_EQ(info->pSubstream[k] - info->pFrame, subs[k].start);
        EXPECT_EQ(info->substreamSize[k], subs[k].header.nuFrameSize);
        EXPECT_EQ(info->extSSIndex[k], subs[k].header.nuSubstreamIndex);
      }
      const Expected e = expectFrom(subs, c.selectedIndex, presentation, c.masks);
      EXPECT_NE(e.channels, 0u);  // every case selects something
      EXPECT_EQ(info->streamSampleRate, e.rate);
      EXPECT_EQ(info->samplesPerFrame, e.samples);
      EXPECT_EQ(info->numChannels, e.channels);
      EXPECT_EQ(info->channelMask, e.mask);
      if (e.bcCoreOffset) {
        ASSERT_NE(info->pBcCore, nullptr);
        EXPECT_EQ(info->pBcCore - info->pFrame, *e.bcCoreOffset);
        EXPECT_EQ(info->bcCoreBytes, 64u);
      } else {
        EXPECT_EQ(info->pBcCore, nullptr);
      }
    }
  }
}

}  // namespace
