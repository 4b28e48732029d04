#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/zor_driver_node.h"
#include "player/zor_presentation.h"
#include "player/zor_player_driver.h"
#include "player/zor_segmenter.h"
#include "support/bit_writer.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"

namespace {

using namespace zortest;

std::string bytesOf(const zorDriverMemoryNode &node, zorUInt32 i) {
  return std::string(reinterpret_cast<const char *>(node.writes[i]), node.writeBytes[i]);
}

// Every test starts and ends with the node off, as off the device.
class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = std::make_unique<zorDriverMemoryNode>();
    std::memset(node_.get(), 0, sizeof *node_);
    zorDriverNodeSetRoot(nullptr);
  }
  void TearDown() override { zorDriverNodeSetRoot(nullptr); }
  void serve(const std::string &text) {
    ASSERT_LE(text.size(), sizeof node_->text);
    std::memcpy(node_->text, text.data(), text.size());
    node_->textBytes = static_cast<zorUInt32>(text.size());
    zorDriverNodeUseMemory(node_.get());
  }
  std::unique_ptr<zorDriverMemoryNode> node_;
};

struct Values {
  zorInt32 type = -9, count = -9, sel = -9, asset = -9, hint = -9;
  std::vector<zorUInt8> array = std::vector<zorUInt8>(32, 0xEE);
};

Values readNode() {
  Values v;
  zork3_get_exchange_info(&v.type, &v.count, &v.sel, &v.asset, &v.hint, v.array.data());
  return v;
}

TEST_F(NodeTest, OffNodeReadsAsEmptyWritesNothingAndLogsNothing) {
  OutputCapture capture;
  EXPECT_EQ(zorDriverNodeGetKind(), ZOR_DRIVER_NODE_OFF);
  const Values v = readNode();
  EXPECT_EQ(v.type, 0);
  EXPECT_EQ(v.count, 0);
  EXPECT_EQ(v.sel, 0);
  EXPECT_EQ(v.asset, 0);
  EXPECT_EQ(v.hint, 0);
  EXPECT_EQ(v.array, std::vector<zorUInt8>(32, 0));
  const zorUInt8 a[1] = {1};
  zork3_set_exchange_info(1, 1, a, 0);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(NodeTest, TextGivesValuesMissingKeysZeroAndBadValuesRefused) {
  using std::string_literals::operator""s;
  struct Case {
    std::string text;
    zorInt32 type, count, sel, asset, hint;
    std::vector<zorUInt8> arrayStart;
  };
  const Case cases[] = {
      {"StreamType2ApreCnt3ApreSel1ApreAssetSel2MulAssetHint1ApresAssetsArray\x01\x02\x03"s, 2, 3, 1,
       2, 1, {1, 2, 3}},
      {"", 0, 0, 0, 0, 0, {}},
      {"ApreSel4", 0, 0, 4, 0, 0, {}},
      {"ApreSel-4 ApreAssetSel +7", 0, 0, -4, 7, 0, {}},
      {"ApreSelx ApreAssetSel", 0, 0, 0, 0, 0, {}},           // no number follows
      {"ApreSel99999999999", 0, 0, 0, 0, 0, {}},              // beyond 32 bits
      {"ApreSel2147483648 StreamType-2147483648", -2147483647 - 1, 0, 0, 0, 0, {}},
      {"ApreCnt40", 0, 32, 0, 0, 0, {}},                      // clamped
      {"ApreCnt-3ApresAssetsArray\x05", 0, 0, 0, 0, 0, {}},   // clamped: nothing copied
      // The array may hold NULs; keys after them are still found.
      {"ApreCnt3ApresAssetsArray\0\x05\0ApreSel2"s, 0, 3, 2, 0, 0, {0, 5, 0}},
      // The array stops at the end of the text read.
      {"ApreCnt5ApresAssetsArray\x04\x04"s, 0, 5, 0, 0, 0, {4, 4, 0, 0, 0}},
      {"ApreSel1ApreSel3", 0, 0, 1, 0, 0, {}},                 // first occurrence
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    serve(c.text);
    const Values v = readNode();
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.count, c.count);
    EXPECT_EQ(v.sel, c.sel);
    EXPECT_EQ(v.asset, c.asset);
    EXPECT_EQ(v.hint, c.hint);
    std::vector<zorUInt8> expected(32, 0);
    std::copy(c.arrayStart.begin(), c.arrayStart.end(), expected.begin());
    EXPECT_EQ(v.array, expected);
  }
}

TEST_F(NodeTest, OnlyTheFirst256BytesAreRead) {
  std::string text(250, ' ');
  text += "ApreSel7";  // its number lies past byte 256
  serve(text);
  EXPECT_EQ(readNode().sel, 0);
  serve(std::string(240, ' ') + "ApreSel7");
  EXPECT_EQ(readNode().sel, 7);
}

TEST_F(NodeTest, NullOutputsAreSkipped) {
  serve("StreamType1ApreSel3");
  zorInt32 sel = -1;
  zork3_get_exchange_info(nullptr, nullptr, &sel, nullptr, nullptr, nullptr);
  EXPECT_EQ(sel, 3);
}

TEST_F(NodeTest, FourMessagesByteForByte) {
  using std::string_literals::operator""s;
  serve("");
  const zorUInt8 assets[3] = {1, 0, 2};
  zork3_set_exchange_info(2, 3, assets, 1);
  ASSERT_EQ(node_->writeCount, 4u);
  EXPECT_EQ(bytesOf(*node_, 0), "zork3_stream_type_set2");
  EXPECT_EQ(bytesOf(*node_, 1), "zork3_apre_cnt_set3");
  EXPECT_EQ(bytesOf(*node_, 2), "zork3_mulasset_hint1");
  EXPECT_EQ(bytesOf(*node_, 3), "zork3_apres_assets_set\x01\0\x02"s);
  EXPECT_EQ(node_->opens, 1u);
}

TEST_F(NodeTest, WrittenCountIsClampedToTheTable) {
  serve("");
  std::vector<zorUInt8> assets(32, 1);
  zork3_set_exchange_info(0, 40, assets.data(), 0);
  EXPECT_EQ(bytesOf(*node_, 1), "zork3_apre_cnt_set32");
  EXPECT_EQ(bytesOf(*node_, 3), "zork3_apres_assets_set" + std::string(32, '\x01'));
  zork3_set_exchange_info(0, -5, assets.data(), 0);
  EXPECT_EQ(bytesOf(*node_, 5), "zork3_apre_cnt_set0");
  EXPECT_EQ(bytesOf(*node_, 7), "zork3_apres_assets_set");
}

TEST_F(NodeTest, NodeThatCannotBeOpenedIsLoggedAndEmpty) {
  serve("ApreSel3");
  node_->failOpen = 1;
  OutputCapture capture;
  EXPECT_EQ(readNode().sel, 0);
  zork3_set_exchange_info(0, 0, nullptr, 0);
  EXPECT_EQ(node_->writeCount, 0u);
  EXPECT_EQ(capture.text(),
            "SoftZorK5: [zork3_get_exchange_info 969]open /sys/class/vnaudio/debug failed!\n"
            "SoftZorK5: [zork3_set_exchange_info 997]open /sys/class/vnaudio/debug failed!\n");
}

TEST_F(NodeTest, RootTooLongForThePathIsRefused) {
  const std::string root(ZOR_DRIVER_NODE_PATH_BYTES, 'r');
  EXPECT_EQ(zorDriverNodeSetRoot(root.c_str()), 0);
  EXPECT_EQ(zorDriverNodeGetKind(), ZOR_DRIVER_NODE_OFF);
  const std::string fits(ZOR_DRIVER_NODE_PATH_BYTES - sizeof ZOR_DRIVER_NODE_PATH, 'r');
  EXPECT_EQ(zorDriverNodeSetRoot(fits.c_str()), 1);
  EXPECT_EQ(std::string(zorDriverNodeGetPath()), fits + ZOR_DRIVER_NODE_PATH);
}

class TempRoot {
 public:
  TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zornodeXXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~TempRoot() { std::filesystem::remove_all(root_); }
  const std::string &root() const { return root_; }
  std::filesystem::path node() const { return std::filesystem::path(root_ + ZOR_DRIVER_NODE_PATH); }
  void create(const std::string &text) const {
    std::filesystem::create_directories(node().parent_path());
    std::ofstream(node(), std::ios::binary) << text;
  }
  std::string contents() const {
    std::ifstream in(node(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string root_;
};

TEST_F(NodeTest, FileNodeIsReadWithoutEmptyingItAndWrittenWithoutCreatingOrTruncating) {
  TempRoot dir;
  ASSERT_EQ(zorDriverNodeSetRoot(dir.root().c_str()), 1);
  {
    OutputCapture capture;
    zork3_set_exchange_info(1, 0, nullptr, 0);  // no node yet: not created
    EXPECT_FALSE(std::filesystem::exists(dir.node()));
    EXPECT_NE(capture.text().find("[zork3_set_exchange_info 997]open " + dir.root() +
                                  "/sys/class/vnaudio/debug failed!"),
              std::string::npos);
  }
  const std::string text = "StreamType1 ApreCnt2 ApreSel1 MulAssetHint1" + std::string(80, '.');
  dir.create(text);
  EXPECT_EQ(readNode().sel, 1);
  EXPECT_EQ(readNode().type, 1);
  EXPECT_EQ(dir.contents(), text);

  const zorUInt8 assets[2] = {'A', 'B'};
  zork3_set_exchange_info(2, 2, assets, 0);
  const std::string written =
      "zork3_stream_type_set2zork3_apre_cnt_set2zork3_mulasset_hint0zork3_apres_assets_setAB";
  ASSERT_LT(written.size(), text.size());
  EXPECT_EQ(dir.contents(), written + text.substr(written.size()));
}

// ---- Presentation table, selection and the driver step ----

zorPresentationState freshState() {
  zorPresentationState st;
  std::memset(&st, 0, sizeof st);
  return st;
}

// One table entry stated as its bytes 0..5 and 9..12.
void setEntry(zorPresentationState &st, int entry, zorUInt8 ssMask, std::array<zorUInt8, 4> masks,
              bool mixMeta, bool bcCore = false, zorUInt8 bcSubstream = 0, zorUInt8 bcAsset = 0) {
  zorUInt8 *e = st.table[entry];
  e[ZOR_PRES_SUBSTREAM_MASK] = ssMask;
  for (int i = 0; i < 4; ++i) e[ZOR_PRES_ASSET_MASK + i] = masks[i];
  e[ZOR_PRES_ASSET_COUNT] = static_cast<zorUInt8>(zorCountAssetMaskBits(masks.data()));
  e[ZOR_PRES_BC_CORE_PRESENT] = bcCore;
  e[ZOR_PRES_BC_CORE_SUBSTREAM] = bcSubstream;
  e[ZOR_PRES_BC_CORE_ASSET] = bcAsset;
  e[ZOR_PRES_MIX_METADATA] = mixMeta;
  if (st.numEntries <= static_cast<zorUInt32>(entry)) st.numEntries = entry + 1;
}

TEST(PresentationSelection, AssetsTakenPerMixingMetadataAndPosition) {
  struct Case {
    const char *name;
    zorUInt8 ssMask;
    std::array<zorUInt8, 4> masks;
    bool mixMeta, bcCore;
    zorUInt8 bcSubstream, bcAsset;
    zorInt32 k;
    zorUInt8 outSs;
    std::array<zorUInt8, 4> out;
  };
  const Case cases[] = {
      {"mix on, k 0: first and the next", 0x1, {0x07, 0, 0, 0}, true, false, 0, 0, 0, 0x1, {0x03, 0, 0, 0}},
      {"mix on, k 2: first and position 2", 0x1, {0x07, 0, 0, 0}, true, false, 0, 0, 2, 0x1, {0x05, 0, 0, 0}},
      {"mix off, k 1: only position 1", 0x1, {0x07, 0, 0, 0}, false, false, 0, 0, 1, 0x1, {0x02, 0, 0, 0}},
      {"mix off, k beyond: nothing", 0x1, {0x03, 0, 0, 0}, false, false, 0, 0, 5, 0x0, {0, 0, 0, 0}},
      {"bc core first, mix off, k 1", 0x1, {0x03, 0, 0, 0}, false, true, 0, 0, 1, 0x1, {0x02, 0, 0, 0}},
      {"bc core first, mix on, k 0", 0x1, {0x07, 0, 0, 0}, true, true, 0, 0, 0, 0x1, {0x02, 0, 0, 0}},
      {"across substreams", 0x5, {0x01, 0x01, 0x06, 0}, true, false, 0, 0, 2, 0x5, {0x01, 0, 0x04, 0}},
      {"masked-out substream not walked", 0x4, {0x01, 0, 0x06, 0}, false, false, 0, 0, 1, 0x4, {0, 0, 0x04, 0}},
      {"mix on, first at k, the next is the bc core", 0x3, {0x03, 0x01, 0, 0}, true, true, 0, 1, 0, 0x3,
       {0x01, 0x01, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    zorPresentationState st = freshState();
    setEntry(st, 0, c.ssMask, c.masks, c.mixMeta, c.bcCore, c.bcSubstream, c.bcAsset);
    zorUInt8 ss = 0xFF, out[4] = {9, 9, 9, 9};
    ASSERT_EQ(zorSelectPresentationAssets(&st, 0, c.k, &ss, out), 1);
    EXPECT_EQ(ss, c.outSs);
    EXPECT_EQ(std::vector<zorUInt8>(out, out + 4), std::vector<zorUInt8>(c.out.begin(), c.out.end()));
  }
}

TEST(PresentationSelection, EntryNotBuiltSelectsNothing) {
  zorPresentationState st = freshState();
  setEntry(st, 0, 0x1, {1, 0, 0, 0}, true);
  zorUInt8 ss = 0xFF, out[4] = {9, 9, 9, 9};
  EXPECT_EQ(zorSelectPresentationAssets(&st, 1, 0, &ss, out), 0);
  EXPECT_EQ(zorSelectPresentationAssets(&st, -1, 0, &ss, out), 0);
  EXPECT_EQ(ss, 0);
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
}

struct Frame {
  std::unique_ptr<zorSegmentedFrame> seg = std::make_unique<zorSegmentedFrame>();
  std::unique_ptr<SegmentBuffer> buf;
  explicit Frame(const std::vector<SubstreamRecord> &substreams) {
    std::memset(seg.get(), 0, sizeof *seg);
    zorSegmentFrameInit(seg.get(), -1, -1, 0, 0, 0, 0);
    buf = std::make_unique<SegmentBuffer>(buildSubstreamFrame(substreams, true));
    zorSegmentFrame(seg.get(), &buf->segment(), 0, nullptr);
  }
};

SubstreamRecord substream(uint8_t index, int presentations, bool staticFields) {
  SubstreamRecord r;
  r.substreamIndex = index;
  r.staticFields = staticFields;
  r.presentations.assign(presentations, SubstreamPresentation{});
  for (int p = 0; p < presentations; ++p) {
    r.presentations[p].activeSubstreamMask = static_cast<uint8_t>((2u << index) - 1);
    r.presentations[p].activeAssetMask = {0x1, 0, 0, 0};
    r.presentations[p].activeAssetMask[index] = static_cast<uint8_t>(p == 0 ? 0x1 : 0x3);
  }
  return r;
}

class ExchangeTest : public NodeTest {
 protected:
  zorInt32 step(const Frame &f, zorUInt32 multiAsset = 0, const zorAssetSegments *asset = nullptr) {
    return zorPresentationExchange(&st_, f.seg.get(), asset ? asset : &f.seg->assets[0], multiAsset,
                                   &ssid_, &apid_, masks_);
  }
  zorPresentationState st_ = freshState();
  zorUInt32 ssid_ = 77, apid_ = 77;
  zorUInt8 masks_[4] = {0xAA, 0xAA, 0xAA, 0xAA};
};

TEST_F(ExchangeTest, OneSubstreamWithoutStaticFieldsGivesOneEntry) {
  serve("");
  Frame f({substream(0, 1, false)});
  ASSERT_TRUE(f.seg->substreams[0].bValid);
  OutputCapture capture;
  EXPECT_EQ(step(f), 0);
  ASSERT_EQ(st_.numEntries, 1u);
  EXPECT_EQ(st_.numPresentationsAtLastBuild, 1u);
  const zorUInt8 expected[ZOR_PRESENTATION_ENTRY_BYTES] = {0x1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(st_.table[0], expected, sizeof expected), 0);
  EXPECT_NE(capture.text().find("SoftZorK5: |  [StreamID/0]bStaticField/0 bMixMetaDataEnbl/0 "
                                "APre_ID/0 APre_ID_INSS/0 ExSSMask/0x1 nuActiveAssetMask/0x[0 0 0 0]\n"),
            std::string::npos);
  // Nothing to tell: the node's empty values match a stream of type 0 without multi-asset decode.
  EXPECT_EQ(node_->writeCount, 0u);
  EXPECT_EQ(ssid_, 77u);
}

TEST_F(ExchangeTest, EntriesOfSeveralSubstreamsInStreamIdOrder) {
  serve("");
  SubstreamRecord s1 = substream(1, 1, true);
  s1.presentations[0].bcCore = true;
  s1.presentations[0].bcCoreSubstreamIndex = 1;
  s1.presentations[0].bcCoreAssetIndex = 0;
  Frame f({s1, substream(0, 2, true)});  // index 1 first in the frame
  step(f, 1);
  ASSERT_EQ(st_.numEntries, 3u);
  const zorUInt8 e0[13] = {0x1, 0x1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  const zorUInt8 e1[13] = {0x1, 0x3, 0, 0, 0, 2, 1, 1, 0, 0, 0, 0, 0};
  const zorUInt8 e2[13] = {0x3, 0x1, 0x1, 0, 0, 2, 2, 0, 1, 1, 1, 0, 0};
  EXPECT_EQ(std::memcmp(st_.table[0], e0, 13), 0);
  EXPECT_EQ(std::memcmp(st_.table[1], e1, 13), 0);
  EXPECT_EQ(std::memcmp(st_.table[2], e2, 13), 0);
  // Multi-asset decode tells the platform the count and each entry's assets.
  using std::string_literals::operator""s;
  ASSERT_EQ(node_->writeCount, 4u);
  EXPECT_EQ(bytesOf(*node_, 1), "zork3_apre_cnt_set3");
  EXPECT_EQ(bytesOf(*node_, 3), "zork3_apres_assets_set\x01\x02\x02"s);
}

TEST_F(ExchangeTest, WhatIsWrittenToTheNode) {
  Frame f({substream(0, 2, true)});
  zorAssetSegments xll{};
  xll.bPresent[ZOR_ASSET_XLL] = 1;
  xll.bPresent[ZOR_ASSET_LBR] = 1;  // XLL wins
  zorAssetSegments lbr{};
  lbr.bPresent[ZOR_ASSET_LBR] = 1;
  struct Case {
    const char *name;
    std::string text;
    zorUInt32 multiAsset;
    const zorAssetSegments *asset;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"count changed, multi-asset off, same type: nothing", "StreamType0ApreCnt5", 0, nullptr, {}},
      {"count changed, multi-asset on", "StreamType0ApreCnt5MulAssetHint1", 1, nullptr,
       {"zork3_stream_type_set0", "zork3_apre_cnt_set2", "zork3_mulasset_hint0",
        std::string("zork3_apres_assets_set\x01\x02")}},
      {"type changed, multi-asset off: count 0", "StreamType0ApreCnt2", 0, &xll,
       {"zork3_stream_type_set2", "zork3_apre_cnt_set0", "zork3_mulasset_hint0",
        "zork3_apres_assets_set"}},
      {"LBR against a node already told", "StreamType1ApreCnt2", 1, &lbr, {}},
      {"nothing changed", "StreamType0ApreCnt2", 1, nullptr, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    st_ = freshState();
    std::memset(node_.get(), 0, sizeof *node_);
    serve(c.text);
    step(f, c.multiAsset, c.asset);
    ASSERT_EQ(node_->writeCount, c.writes.size());
    for (size_t i = 0; i < c.writes.size(); ++i) EXPECT_EQ(bytesOf(*node_, i), c.writes[i]);
  }
}

TEST_F(ExchangeTest, PlatformSelectionIsAppliedOnceAndOnlyForBuiltEntries) {
  Frame f({substream(0, 1, true), substream(1, 2, true)});
  serve("ApreSel3");  // beyond the three entries
  EXPECT_EQ(step(f), 0);
  EXPECT_EQ(ssid_, 77u);
  serve("ApreSel-1");
  EXPECT_EQ(step(f), 0);

  serve("ApreSel2");
  {
    OutputCapture capture;
    EXPECT_EQ(step(f), 1);
    EXPECT_NE(capture.text().find("|  ApreSel  Update:0->2(SSID/1  APID/1)\n"), std::string::npos);
  }
  EXPECT_EQ(ssid_, 1u);
  EXPECT_EQ(apid_, 1u);
  EXPECT_EQ(masks_[0], 0xAA);  // asset selection 0 leaves the masks alone
  ssid_ = apid_ = 77;
  EXPECT_EQ(step(f), 0);  // the same selection again changes nothing
  EXPECT_EQ(ssid_, 77u);

  // Another asset of the same entry: entry 2 has assets 0x1 in substream 0,
  // 0x3 in 1; without mixing metadata only the one at position 2 is taken.
  serve("ApreSel2ApreAssetSel2");
  EXPECT_EQ(step(f), 1);
  EXPECT_EQ(ssid_, 1u);
  EXPECT_EQ(std::vector<zorUInt8>(masks_, masks_ + 4), (std::vector<zorUInt8>{0, 0x2, 0, 0}));
  // An asset selection at or beyond the entry's count is not a change.
  serve("ApreSel2ApreAssetSel3");
  EXPECT_EQ(step(f), 0);
  // A negative asset selection counts as asset 0.
  serve("ApreSel2ApreAssetSel-4");
  EXPECT_EQ(step(f), 1);
  EXPECT_EQ(st_.lastSelectedAsset, 0);
}

TEST_F(ExchangeTest, TableIsRebuiltOnlyWhenThePresentationCountChanges) {
  serve("");
  Frame one({substream(0, 2, true)});
  step(one);
  EXPECT_EQ(st_.numEntries, 2u);
  st_.table[0][ZOR_PRES_ASSET_COUNT] = 9;  // marks the built table
  step(one);
  EXPECT_EQ(st_.table[0][ZOR_PRES_ASSET_COUNT], 9);
  Frame three({substream(0, 3, true)});
  step(three);
  EXPECT_EQ(st_.numEntries, 3u);
  EXPECT_EQ(st_.table[0][ZOR_PRES_ASSET_COUNT], 1);
}

}  // namespace
