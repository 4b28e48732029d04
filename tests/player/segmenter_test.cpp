/*
 * Builds core frames and substreams in memory, passes them to zorSegmentFrame and checks which
 * assets get records and which bytes each component segment covers. The helpers at the top make
 * the input; the Segmenter fixture owns the frame state and the input buffer, and the tests read
 * records through it after run(). That state carries over from one run() to the next, which the
 * tests of the last known rate and of components split over frames rely on, so the order of their
 * calls matters. The remaining tests feed truncated, corrupt or contradictory input and check that
 * segments stay within their bounds or that the frame fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "player/zor_segmenter.h"
#include "support/bit_writer.h"
#include "support/core_frame_builder.h"
#include "support/substream_builder.h"

namespace {

using namespace zortest;

// Flattens a position to one bit count, so dword 50, bit 0 becomes 1600, which is byte 200. The
// widening to 64 bits comes before the multiplication, so a large dword cannot wrap.
int64_t bitsOf(const zorBitstreamPosition &p) { return int64_t{p.dword} * 32 + p.bit; }

// The header field holds the size minus one, so a 200-byte frame stores 199. The default rate code
// 13 is the one the tests expect to report 48000.
std::vector<uint8_t> coreFrame(uint32_t bytes, uint32_t sfreq = 13) {
  CoreFrameHeader h;
  h.fsize = bytes - 1;
  h.sfreq = sfreq;
  return buildCoreFrame(h);
}

// Pads the header so that asset data starts on a word.
SubstreamRecord alignHeader(SubstreamRecord desc) {
  // A trial build measures the header, then reserved bits fill it to a multiple of four: 22 bytes
  // need 2 more, so 16 bits, while 24 bytes need none. Pass a record with no reserved bits set
  // yet, because the trial size would include them and the assignment then replaces them.
  const uint32_t size = buildSubstream(desc).headerSize;
  desc.reservedHeaderBits = 8 * ((4 - size % 4) % 4);
  return desc;
}

// An asset in coding mode 1, which the tests expect to come back as component mask 0x200. The size
// is only what the descriptor states, so a test can make it disagree with the data.
AssetRecord losslessAsset(uint8_t index, uint32_t xllSize) {
  AssetRecord a;
  a.assetIndex = index;
  a.codingMode = 1;
  a.xllSize = xllSize;
  return a;
}

// An asset in coding mode 2, expected back as component mask 0x100. An empty syncCode makes a
// piece without a sync; codes 0, 1 and 2 are used below for distances of 1, 2 and 4 frames.
AssetRecord lbrAsset(uint8_t index, uint16_t size, std::optional<uint8_t> syncCode) {
  AssetRecord a;
  a.assetIndex = index;
  a.codingMode = 2;
  a.lbrSize = size;
  a.lbrSyncDistanceCode = syncCode;
  return a;
}

// Owns everything one zorSegmentFrame caller keeps between frames. Use a new object for an
// independent case and the same object for consecutive frames of one stream.
struct Segmenter {
  std::unique_ptr<zorSegmentedFrame> st = std::make_unique<zorSegmentedFrame>();
  // Held as a member because the tests read bits through a record's segments after run() has
  // returned. The next run() replaces it, so compare or copy a frame's bytes before then.
  std::unique_ptr<SegmentBuffer> buf;

  // The defaults of -1 ask for automatic selection, which the tests below expect to pick
  // presentation 0 of the last valid substream. Mode flags in st must be set after construction,
  // since the zeroing here would erase them.
  explicit Segmenter(int32_t id = -1, int32_t presentation = -1) {
    std::memset(st.get(), 0, sizeof *st);
    zorSegmentFrameInit(st.get(), id, presentation, 0, 0, 0, 0);
  }
  // Without a mask the call gets a count of 0 and a null pointer, so the presentations in the
  // stream decide. With one it gets a count of 1 and the four-byte mask.
  int run(const std::vector<uint8_t> &bytes, const uint8_t *activated = nullptr) {
    buf = std::make_unique<SegmentBuffer>(bytes);
    return zorSegmentFrame(st.get(), &buf->segment(), activated ? 1 : 0, activated);
  }
  const zorAssetSegments &rec(int j) const { return st->assets[j]; }
  // Byte range of a record's component, relative to the frame's first byte.
  std::pair<int64_t, int64_t> range(int j, int component) const {
    // The pointer is followed without a check, so call this only for a component that is present.
    // Dividing by 8 drops leftover bits, so the result is exact only for segments that start and
    // end on whole bytes.
    const zorBitstreamSegment &s = *rec(j).pSegment[component];
    return {bitsOf(s.start) / 8, bitsOf(s.end) / 8};
  }
};

// Nothing is put between the parts, so a substream after a 200-byte core starts at byte 200.
std::vector<uint8_t> concat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Segmenter, CoreOnlyFrameIsOneRecordOverTheWholeBuffer) {
  Segmenter s;
  const auto frame = coreFrame(200);
  ASSERT_EQ(s.run(frame), 1);
  ASSERT_EQ(s.st->nuSelectedAssets, 1u);
  const zorAssetSegments &r = s.rec(0);
  EXPECT_EQ(r.nuComponentMask, 0x001u);
  EXPECT_EQ(r.bPresent[ZOR_ASSET_CORE], 1u);
  // A bare core has no asset descriptor, so code that follows pAsset must expect null here, even
  // though pHeader still points at the first substream slot.
  EXPECT_EQ(r.pAsset, nullptr);
  EXPECT_EQ(r.pHeader, &s.st->substreams[0]);
  EXPECT_EQ(r.pOwner, s.st.get());
  EXPECT_EQ(s.range(0, ZOR_ASSET_CORE), std::make_pair(int64_t{0}, int64_t{200}));
  EXPECT_EQ(s.st->bCorePresent, 1u);
  EXPECT_EQ(s.st->nuCoreSize, 200u);
  EXPECT_EQ(s.st->nuSampleRate, 48000u);
  // The core segment reads the sync word in native order.
  zorBitstreamSegment core = *r.pSegment[ZOR_ASSET_CORE];
  // Extraction advances the reader, so it works on a copy and the record's own segment stays at
  // its start.
  EXPECT_EQ(zorBitstreamExtractBitsUnsigned(&core, 32), 0x7FFE8001u);
}

TEST(Segmenter, CoreSampleRateCodes) {
  struct Case {
    uint32_t sfreq, rate;
  } cases[] = {{1, 8000}, {2, 16000}, {3, 32000}, {6, 11025}, {7, 22050}, {8, 44100},
               {11, 12000}, {12, 24000}, {13, 48000}};
  // Each code gets a new Segmenter, so a rate remembered from the case before cannot hide a code
  // that was not recognised.
  for (const Case &c : cases) {
    Segmenter s;
    ASSERT_EQ(s.run(coreFrame(128, c.sfreq)), 1);
    EXPECT_EQ(s.st->nuSampleRate, c.rate) << c.sfreq;
  }
  // An unknown code reports the last known rate.
  Segmenter s;
  // Both frames go through one Segmenter on purpose: code 13 sets 48000, and code 4, absent from
  // the table above, must leave it there.
  ASSERT_EQ(s.run(coreFrame(128, 13)), 1);
  ASSERT_EQ(s.run(coreFrame(128, 4)), 1);
  EXPECT_EQ(s.st->nuSampleRate, 48000u);
}

// The header still states 1024 bytes after the buffer is cut to 300. Both the reported size and
// the end of the segment must follow the bytes that exist.
TEST(Segmenter, CoreSizeFieldLargerThanTheCaptureIsCut) {
  Segmenter s;
  auto frame = coreFrame(1024);
  frame.resize(300);
  ASSERT_EQ(s.run(frame), 1);
  EXPECT_EQ(s.st->nuCoreSize, 300u);
  EXPECT_EQ(s.range(0, ZOR_ASSET_CORE).second, 300);
}

// Finding nothing is not a failure: the call returns 1 with no selected assets, so a caller has to
// look at the count as well as the return value.
TEST(Segmenter, NothingToSelectWithoutSyncWords) {
  Segmenter s;
  ASSERT_EQ(s.run(std::vector<uint8_t>(64, 0x55)), 1);
  EXPECT_EQ(s.st->nuSelectedAssets, 0u);
  EXPECT_EQ(s.st->bCorePresent, 0u);
}

// The asset's descriptor sits in the substream, but its component 0x001 is the core frame in front
// of it. The record therefore joins a header and asset from the substream with bytes 0 to 200 of
// the core.
TEST(Segmenter, CorePlusSubstreamCutsTheBackwardCompatibleCore) {
  SubstreamRecord desc;
  AssetRecord a;
  a.componentsMask = 0x001;
  desc.assets = {a};
  const auto core = coreFrame(200);
  const auto ss = buildSubstream(desc);
  Segmenter s;
  ASSERT_EQ(s.run(concat({core, ss.bytes})), 1);
  ASSERT_EQ(s.st->nuSelectedAssets, 1u);
  const zorAssetSegments &r = s.rec(0);
  EXPECT_EQ(r.nuComponentMask, 0x001u);
  EXPECT_EQ(r.bPresent[ZOR_ASSET_CORE], 1u);
  EXPECT_EQ(r.bComponent[ZOR_ASSET_CORE], 1u);
  EXPECT_EQ(r.pHeader, &s.st->substreams[0]);
  EXPECT_EQ(r.pAsset, &s.st->descriptors[0]);
  EXPECT_EQ(s.range(0, ZOR_ASSET_CORE), std::make_pair(int64_t{0}, int64_t{200}));
  EXPECT_EQ(s.st->substreams[0].bValid, 1u);
  EXPECT_EQ(bitsOf(s.st->substreams[0].substreamStart), 200 * 8);
  EXPECT_EQ(s.st->nuSampleRate, 48000u);  // the asset's maximum rate
}

// Mask 0x201 combines 0x001, found in the core frame, with 0x200, found in the substream. The
// second range is thus offset by the core's 128 bytes, and its size of 40 is already a multiple of
// four, so rounding does not change it.
TEST(Segmenter, CorePlusLosslessAssetInMode0CutsBothComponents) {
  SubstreamRecord desc;
  AssetRecord a;
  a.componentsMask = 0x201;
  a.xllSize = 40;
  desc.assets = {a};
  const auto core = coreFrame(128);
  const auto ss = buildSubstream(desc);
  Segmenter s;
  ASSERT_EQ(s.run(concat({core, ss.bytes})), 1);
  const zorAssetSegments &r = s.rec(0);
  EXPECT_EQ(r.nuComponentMask, 0x201u);
  EXPECT_EQ(r.bPresent[ZOR_ASSET_CORE], 1u);
  EXPECT_EQ(r.bPresent[ZOR_ASSET_XLL], 1u);
  const int64_t data = 128 + ss.assetOffset[0];
  EXPECT_EQ(s.range(0, ZOR_ASSET_XLL), std::make_pair(data, data + 40));
}

TEST(Segmenter, SubstreamOnlyLosslessAsset) {
  SubstreamRecord desc;
  desc.assets = {losslessAsset(0, 37)};
  const auto ss = buildSubstream(desc);
  Segmenter s;
  ASSERT_EQ(s.run(ss.bytes), 1);
  ASSERT_EQ(s.st->nuSelectedAssets, 1u);
  const zorAssetSegments &r = s.rec(0);
  EXPECT_EQ(s.st->bCorePresent, 0u);
  EXPECT_EQ(r.nuComponentMask, 0x200u);
  EXPECT_EQ(r.bPresent[ZOR_ASSET_XLL], 1u);
  EXPECT_EQ(r.bComponent[ZOR_ASSET_XLL], 1u);
  const int64_t data = ss.assetOffset[0];
  // 37 bytes round up to 40, but the segment may not leave the substream.
  EXPECT_EQ(s.range(0, ZOR_ASSET_XLL).first, data);
  EXPECT_EQ(s.range(0, ZOR_ASSET_XLL).second, std::min<int64_t>(data + 40, ss.bytes.size()));
}

TEST(Segmenter, SeveralAssetsInOneSubstreamFollowTheirSizes) {
  SubstreamRecord desc;
  // Bits 0 to 2 activate all three assets, one more than the two records expected below.
  desc.presentations[0].activeAssetMask = {0x07, 0, 0, 0};
  desc.assets = {losslessAsset(0, 12), lbrAsset(1, 20, 0), losslessAsset(2, 8)};
  const auto ss = buildSubstream(desc);
  Segmenter s;
  ASSERT_EQ(s.run(ss.bytes), 1);
  // Three selected: only the first two found get records.
  ASSERT_EQ(s.st->nuSelectedAssets, 2u);
  EXPECT_EQ(s.rec(0).nuComponentMask, 0x200u);
  EXPECT_EQ(s.rec(1).nuComponentMask, 0x100u);
  EXPECT_EQ(s.rec(1).bPresent[ZOR_ASSET_LBR], 1u);
  EXPECT_EQ(s.range(0, ZOR_ASSET_XLL).first, int64_t{ss.assetOffset[0]});
  // The start depends on the size of the asset before it being added up correctly. The end is
  // exactly 20 bytes on.
  EXPECT_EQ(s.range(1, ZOR_ASSET_LBR), std::make_pair(int64_t{ss.assetOffset[1]},
                                                      int64_t{ss.assetOffset[1]} + 20));
  EXPECT_EQ(s.rec(1).pAsset, &s.st->descriptors[1]);
  EXPECT_EQ(s.st->descriptors[1].nuAssetIndex, 1u);
}

TEST(Segmenter, AssetsAcrossTwoSubstreams) {
  SubstreamRecord a, b;
  a.assets = {losslessAsset(0, 16)};
  b.substreamIndex = 1;
  // Bits 0 and 1 bring in both substreams. The asset mask has one byte for each substream, so the
  // two 0x01 entries pick asset 0 in each.
  b.presentations[0].activeSubstreamMask = 0x3;
  b.presentations[0].activeAssetMask = {0x01, 0x01, 0, 0};
  b.assets = {lbrAsset(0, 24, 0)};
  const auto ssa = buildSubstream(a), ssb = buildSubstream(b);
  Segmenter s;  // automatic: the last valid substream, presentation 0
  ASSERT_EQ(s.run(concat({ssa.bytes, ssb.bytes})), 1);
  ASSERT_EQ(s.st->nuSelectedAssets, 2u);
  EXPECT_EQ(s.rec(0).pHeader, &s.st->substreams[0]);
  EXPECT_EQ(s.rec(1).pHeader, &s.st->substreams[1]);
  // Offsets from the builder count from their own substream, so the length of the first substream
  // is added to get a position in the frame.
  const int64_t second = ssa.bytes.size() + ssb.assetOffset[0];
  EXPECT_EQ(s.range(1, ZOR_ASSET_LBR), std::make_pair(second, second + 24));
}

TEST(Segmenter, PresentationSelection) {
  SubstreamRecord a, b;
  a.presentations = {SubstreamPresentation{}, SubstreamPresentation{}};
  // Presentation 1 picks asset 1, the LBR one, while presentation 0 keeps the default choice of
  // asset 0. The resulting masks 0x100 and 0x200 tell the two apart.
  a.presentations[1].activeAssetMask = {0x02, 0, 0, 0};
  a.assets = {losslessAsset(0, 8), lbrAsset(1, 8, 0)};
  b.substreamIndex = 1;
  b.presentations = {SubstreamPresentation{}, SubstreamPresentation{}};
  // Only bit 1 is set, so these presentations leave out substream 0, and only the second byte of
  // their asset masks counts.
  for (auto &p : b.presentations) p.activeSubstreamMask = 0x2;
  b.presentations[0].activeAssetMask = {0, 0x01, 0, 0};
  b.presentations[1].activeAssetMask = {0, 0x01, 0, 0};
  b.assets = {losslessAsset(0, 8)};
  const auto frame = concat({buildSubstream(a).bytes, buildSubstream(b).bytes});
  struct Case {
    int32_t id, presentation;
    uint32_t selected, mask;
    int slot;
  } cases[] = {
      {-1, -1, 1, 0x200, 1},  // last valid substream, presentation 0
      {0, 0, 1, 0x200, 0},
      {0, 1, 1, 0x100, 0},
      {1, 1, 1, 0x200, 1},
      {1, 2, 0, 0, -1},  // substream 1 has only 2 presentations
      {2, 0, 0, 0, -1},
  };
  for (const Case &c : cases) {
    Segmenter s(c.id, c.presentation);
    ASSERT_EQ(s.run(frame), 1);
    ASSERT_EQ(s.st->nuSelectedAssets, c.selected) << c.id << "/" << c.presentation;
    // Cases that select nothing carry slot -1, which must never be used as an index.
    if (c.selected) {
      EXPECT_EQ(s.rec(0).nuComponentMask, c.mask);
      EXPECT_EQ(s.rec(0).pHeader, &s.st->substreams[c.slot]);
    }
  }
}

TEST(Segmenter, ActivatedAssetsOverrideThePresentation) {
  SubstreamRecord desc;
  desc.assets = {losslessAsset(0, 8), lbrAsset(1, 8, 0)};
  Segmenter s;
  // Bit 1 names the LBR asset, whereas the stream's own presentation would choose asset 0. A
  // result of 0x100 thus shows that the mask won.
  const uint8_t mask[4] = {0x02, 0, 0, 0};
  ASSERT_EQ(s.run(buildSubstream(desc).bytes, mask), 1);
  ASSERT_EQ(s.st->nuSelectedAssets, 1u);
  EXPECT_EQ(s.rec(0).nuComponentMask, 0x100u);
}

// A presentation of the core frame (substream 0, asset 0, as backward-
// compatible core) and one substream asset.
std::vector<uint8_t> coreAndOtherAsset(bool mayReplace, uint8_t assetMask = 0x03) {
  SubstreamRecord desc;
  desc.presentations[0].activeAssetMask = {assetMask, 0, 0, 0};
  // This makes the core frame asset 0, which is why the substream's own assets are numbered 1 and
  // 2. Mask 0x01 then means the core alone, 0x03 the core and the first other asset, and 0x07 all
  // three.
  desc.presentations[0].bcCore = true;
  AssetRecord other = losslessAsset(1, 16);
  // The asset may stand in for the core only when representationType is 1; with 0 the tests expect
  // the core to win.
  other.one2one = false;
  other.representationType = mayReplace ? 1 : 0;
  AssetRecord third = losslessAsset(2, 16);
  desc.assets = {other, third};
  return concat({coreFrame(128), buildSubstream(desc).bytes});
}

TEST(Segmenter, BackwardCompatibleCoreAgainstAnotherAsset) {
  struct Case {
    bool mayReplace, multiple;
    uint8_t mask;
    uint32_t expectMask;
  } cases[] = {
      {false, false, 0x03, 0x001},  // the other asset may not replace the core
      {true, false, 0x03, 0x200},   // it may: decoded alone
      {false, false, 0x07, 0x001},  // three assets with the core present: core only
      {false, true, 0x03, 0x200},   // multiple-asset decode drops the core
      {false, true, 0x01, 0x001},   // ... unless it is the only one
  };
  for (const Case &c : cases) {
    Segmenter s;
    // Set between construction and run(), because the constructor clears the whole state.
    s.st->bMultipleAssetDecode = c.multiple;
    ASSERT_EQ(s.run(coreAndOtherAsset(c.mayReplace, c.mask)), 1);
    ASSERT_GE(s.st->nuSelectedAssets, 1u);
    EXPECT_EQ(s.rec(0).nuComponentMask, c.expectMask)
        << c.mayReplace << c.multiple << int(c.mask);
    // When the core wins it is the sole record, even if the presentation asked for two or three
    // assets.
    if (c.expectMask == 0x001) {
      EXPECT_EQ(s.st->nuSelectedAssets, 1u);
    }
  }
}

TEST(Segmenter, AuxiliaryAssetUsesNoRecord) {
  SubstreamRecord desc;
  desc.presentations[0].activeAssetMask = {0x03, 0, 0, 0};
  AssetRecord aux;
  aux.codingMode = 3;
  aux.auxSize = 10;
  desc.assets = {aux, losslessAsset(1, 8)};
  Segmenter s;
  ASSERT_EQ(s.run(buildSubstream(desc).bytes), 1);
  ASSERT_EQ(s.st->nuSelectedAssets, 1u);
  EXPECT_EQ(s.rec(0).nuComponentMask, 0x200u);
  // The lossless asset has index 1 but is expected in descriptor slot 0. Slots therefore follow
  // the assets that are kept, not the asset indexes in the stream.
  EXPECT_EQ(s.rec(0).pAsset, &s.st->descriptors[0]);
}

// The only asset is auxiliary and yields no record, so the core frame is used as if there were no
// substream: mask 0x001 and a null pAsset.
TEST(Segmenter, AuxiliaryAssetZeroFallsBackToTheCoreFrame) {
  SubstreamRecord desc;
  AssetRecord aux;
  aux.codingMode = 3;
  desc.assets = {aux};
  Segmenter s;
  ASSERT_EQ(s.run(concat({coreFrame(100), buildSubstream(desc).bytes})), 1);
  ASSERT_EQ(s.st->nuSelectedAssets, 1u);
  EXPECT_EQ(s.rec(0).nuComponentMask, 0x001u);
  EXPECT_EQ(s.rec(0).pAsset, nullptr);
}

// The asset refers to a core frame that is not in the buffer. The call returns 0 while the
// selected count is already 1, so records must not be used after a failed call: their pHeader may
// be null.
TEST(Segmenter, CoreComponentWithoutCoreFrameFailsTheFrame) {
  SubstreamRecord desc;
  AssetRecord a;
  a.componentsMask = 0x001;
  desc.assets = {a};
  Segmenter s;
  EXPECT_EQ(s.run(buildSubstream(desc).bytes), 0);
  EXPECT_EQ(s.st->nuSelectedAssets, 1u);
  EXPECT_EQ(s.rec(0).pHeader, nullptr);
  EXPECT_EQ(s.rec(0).bPresent[ZOR_ASSET_CORE], 0u);
}

// A substream with a wrong checksum is marked invalid, but the call still succeeds and falls back
// to the core frame.
TEST(Segmenter, BrokenSubstreamLeavesTheCore) {
  SubstreamRecord desc;
  desc.corruptCrc = true;
  Segmenter s;
  ASSERT_EQ(s.run(concat({coreFrame(100), buildSubstream(desc).bytes})), 1);
  EXPECT_EQ(s.st->substreams[0].bValid, 0u);
  ASSERT_EQ(s.st->nuSelectedAssets, 1u);
  EXPECT_EQ(s.rec(0).nuComponentMask, 0x001u);
}

TEST(Segmenter, LimitedAndCoreSubstreamOnlySkipSubstreams) {
  SubstreamRecord desc;
  desc.assets = {losslessAsset(0, 8)};
  const auto frame = concat({coreFrame(100), buildSubstream(desc).bytes});
  // Pass 0 sets bDecodeOnlyCoreSubstream and pass 1 sets bLimited. The substream is intact in
  // both, so bValid staying 0 comes from the flag and not from the data.
  for (int which = 0; which < 2; ++which) {
    Segmenter s;
    (which ? s.st->bLimited : s.st->bDecodeOnlyCoreSubstream) = 1;
    ASSERT_EQ(s.run(frame), 1);
    EXPECT_EQ(s.st->substreams[0].bValid, 0u);
    ASSERT_EQ(s.st->nuSelectedAssets, 1u);
    EXPECT_EQ(s.rec(0).nuComponentMask, 0x001u);
  }
}

// Sizes in the stream that point past the substream or the frame.
TEST(Segmenter, OversizedFieldsStayInsideTheFrame) {
  struct Case {
    const char *name;
    uint32_t xllSize;
    // An empty value keeps the size the builder worked out; a set one overrides what the stream
    // states.
    std::optional<uint32_t> assetSize, frameSize;
    size_t cut;  // bytes removed from the end of the capture
  } cases[] = {
      {"component larger than its asset", 4000, 16, std::nullopt, 0},
      {"asset larger than its substream", 16, 60000, std::nullopt, 0},
      {"substream larger than the frame", 16, std::nullopt, 65000, 0},
      {"everything larger than the capture", 60000, 60000, 65000, 8},
  };
  for (const Case &c : cases) {
    SubstreamRecord desc;
    AssetRecord a = losslessAsset(0, c.xllSize);
    a.assetSizeOverride = c.assetSize;
    // Only 16 data bytes are written, so a stated asset size of 60000 reaches far beyond them.
    if (c.assetSize) a.data.assign(16, 0xA5);
    if (!c.assetSize && c.xllSize > 100) a.data.assign(16, 0xA5), a.assetSizeOverride = 16;
    desc.assets = {a};
    desc.frameSizeOverride = c.frameSize;
    desc.trailing.assign(12, 0x5A);
    auto built = buildSubstream(desc);
    auto bytes = concat({coreFrame(100), built.bytes});
    bytes.resize(bytes.size() - c.cut);
    Segmenter s(0, 0);
    ASSERT_EQ(s.run(bytes), 1) << c.name;
    ASSERT_EQ(s.st->nuSelectedAssets, 1u) << c.name;
    const zorAssetSegments &r = s.rec(0);
    ASSERT_EQ(r.nuComponentMask, 0x200u) << c.name;
    // The substream begins after the 100-byte core and ends at its stated size or at the end of
    // the capture, whichever comes first. A stated size of 65000 therefore ends at bytes.size().
    const int64_t ssStart = 100, ssEnd = std::min<int64_t>(
        ssStart + (c.frameSize ? *c.frameSize : built.frameSize), bytes.size());
    const int64_t dataStart = ssStart + built.assetOffset[0];
    const int64_t assetEnd = std::min<int64_t>(dataStart + built.assetSize[0], ssEnd);
    const auto [from, to] = s.range(0, ZOR_ASSET_XLL);
    EXPECT_EQ(from, dataStart) << c.name;
    EXPECT_LE(to, assetEnd) << c.name;
    EXPECT_LE(to, int64_t(bytes.size())) << c.name;
    // The size is rounded up to whole words and then cut at the asset's end. In the first case
    // 4000 is already a multiple of four, and the cut leaves the asset's 16 bytes.
    EXPECT_EQ(to, std::min<int64_t>(dataStart + (c.xllSize + 3) / 4 * 4, assetEnd)) << c.name;
  }
}

// Code 14 gives 192000 without restriction. Six-channel mode lowers that to 96000 for mask 0x200,
// and to 48000 once the mask also holds 0x010, the core inside the substream. The last two rows
// check that 48000 is also the result for codes 13 and 12.
TEST(Segmenter, MaximumRateFollowsTheModes) {
  struct Case {
    uint8_t rateCode;
    uint16_t mask;
    bool max6;
    uint32_t rate;
  } cases[] = {
      {14, 0x200, false, 192000}, {14, 0x200, true, 96000}, {14, 0x210, true, 48000},
      {13, 0x210, true, 48000},   {12, 0x210, true, 48000},
  };
  for (const Case &c : cases) {
    SubstreamRecord desc;
    AssetRecord a;
    a.sampleRateCode = c.rateCode;
    a.componentsMask = c.mask;
    a.coreSize = 16;
    a.coreSyncDistanceCode = 0;  // every frame a whole core
    a.xllSize = 16;
    desc.assets = {a};
    Segmenter s;
    s.st->bMax6ChannelMode = c.max6;
    ASSERT_EQ(s.run(buildSubstream(desc).bytes), 1);
    EXPECT_EQ(s.st->nuSampleRate, c.rate) << int(c.rateCode) << " " << c.mask;
  }
}

// Code 8 would report 44100, as the rate table above shows. With bLimited set, the 48000 from the
// first frame must stay.
TEST(Segmenter, LimitedKeepsThePreviousRate) {
  Segmenter s;
  ASSERT_EQ(s.run(coreFrame(100, 13)), 1);
  s.st->bLimited = 1;
  ASSERT_EQ(s.run(coreFrame(100, 8)), 1);
  EXPECT_EQ(s.st->nuSampleRate, 48000u);
}

// One frame of a component spread over frames: a substream whose LBR asset
// carries `piece` bytes, with a sync distance code in the first piece.
std::vector<uint8_t> lbrPieceFrame(uint8_t fill, std::optional<uint8_t> syncCode) {
  SubstreamRecord desc;
  AssetRecord a = lbrAsset(0, 8, syncCode);
  // A fill value of its own for each frame lets the tests see which frame every gathered byte came
  // from.
  a.data.assign(8, fill);
  desc.assets = {a};
  return buildSubstream(alignHeader(desc)).bytes;
}

std::vector<uint8_t> segmentBytes(const zorBitstreamSegment &seg) {
  // Reading from a copy leaves the record's reader where it was. Fewer than eight bits at the end
  // are not returned.
  zorBitstreamSegment s = seg;
  std::vector<uint8_t> out;
  while (s.bitsLeft >= 8) out.push_back(static_cast<uint8_t>(zorBitstreamExtractBitsUnsigned(&s, 8)));
  return out;
}

TEST(Segmenter, SplitLbrComponentIsHandedOverForItsDistance) {
  Segmenter s;
  // Distance 4 (code 2): a sync piece every 4 frames.
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 12; ++f)
    frames.push_back(lbrPieceFrame(static_cast<uint8_t>(0x10 + f),
                                   f % 4 == 0 ? std::optional<uint8_t>(2) : std::nullopt));
  for (int f = 0; f < 12; ++f) {
    ASSERT_EQ(s.run(frames[f]), 1);
    const zorAssetSegments &r = s.rec(0);
    // Frames 0 to 2 have delivered only one to three of the four pieces, so neither the present
    // flag nor the mask may announce the component yet.
    if (f < 3) {
      EXPECT_EQ(r.bPresent[ZOR_ASSET_LBR], 0u) << f;
      EXPECT_EQ(r.nuComponentMask & 0x100u, 0u) << f;
      continue;
    }
    ASSERT_EQ(r.bPresent[ZOR_ASSET_LBR], 1u) << f;
    EXPECT_EQ(r.nuComponentMask & 0x100u, 0x100u);
    // A gathered component is read from the split state's output, not from the current frame,
    // whose asset holds just one piece.
    EXPECT_EQ(r.pSegment[ZOR_ASSET_LBR], &s.st->split[0].output);
    // Frames 3..6 carry the component of frames 0..3, 7..10 that of 4..7.
    const int first = f < 7 ? 0 : (f < 11 ? 4 : 8);
    std::vector<uint8_t> expect;
    // In frame 7, for example, first is 4, so 32 bytes are expected: eight each of 0x14, 0x15,
    // 0x16 and 0x17.
    for (int p = first; p < first + 4; ++p) expect.insert(expect.end(), 8, uint8_t(0x10 + p));
    EXPECT_EQ(segmentBytes(*r.pSegment[ZOR_ASSET_LBR]), expect) << f;
  }
}

// The same gathering for a core carried in the substream, distance 2.
TEST(Segmenter, SplitSubstreamCoreIsGatheredLikeLbr) {
  Segmenter s;
  for (int f = 0; f < 6; ++f) {
    SubstreamRecord desc;
    AssetRecord a;
    a.componentsMask = 0x010;
    a.coreSize = 12;
    // Code 1 means distance 2, so frames 0, 2 and 4 each begin a new component and the frame after
    // each completes it.
    if (f % 2 == 0) a.coreSyncDistanceCode = 1;
    a.data.assign(12, static_cast<uint8_t>(0x40 + f));
    desc.assets = {a};
    ASSERT_EQ(s.run(buildSubstream(alignHeader(desc)).bytes), 1);
    const zorAssetSegments &r = s.rec(0);
    if (f == 0) {
      EXPECT_EQ(r.bPresent[ZOR_ASSET_EXSS_CORE], 0u);
      continue;
    }
    ASSERT_EQ(r.bPresent[ZOR_ASSET_EXSS_CORE], 1u) << f;
    EXPECT_EQ(r.nuComponentMask, 0x010u);
    // Frames 1 and 2 carry the pieces of frames 0 and 1, frames 3 and 4 those of 2 and 3, and
    // frame 5 those of 4 and 5.
    const int first = f < 3 ? 0 : (f < 5 ? 2 : 4);
    std::vector<uint8_t> expect;
    for (int p = first; p < first + 2; ++p) expect.insert(expect.end(), 12, uint8_t(0x40 + p));
    EXPECT_EQ(segmentBytes(*r.pSegment[ZOR_ASSET_EXSS_CORE]), expect) << f;
  }
}

TEST(Segmenter, SplitComponentIsNotHandedOverAgainWithoutNewPieces) {
  Segmenter s;
  // Only frame 0 has a sync. The pieces in frames 2 and 3 therefore begin no new component.
  for (int f = 0; f < 4; ++f)
    ASSERT_EQ(s.run(lbrPieceFrame(uint8_t(0x20 + f), f == 0 ? std::optional<uint8_t>(1) : std::nullopt)), 1);
  // Distance 2: complete after frames 0 and 1, handed over in frames 1 and 2.
  for (int f = 4; f < 10; ++f) {
    // The finished component has been handed over for its two frames. Repeating it here would play
    // old audio again, so it must stay absent until another sync starts a new one.
    ASSERT_EQ(s.run(lbrPieceFrame(0x77, std::nullopt)), 1);
    EXPECT_EQ(s.rec(0).bPresent[ZOR_ASSET_LBR], 0u) << f;
  }
}

TEST(Segmenter, UnsplitComponentWithoutSyncIsDropped) {
  Segmenter s;
  // Distance 1 with a sync: passed through as it is.
  ASSERT_EQ(s.run(lbrPieceFrame(0x31, std::optional<uint8_t>(0))), 1);
  EXPECT_EQ(s.rec(0).bPresent[ZOR_ASSET_LBR], 1u);
  // With distance 1 there is nothing to gather, so the pointer leads to the asset's own segment
  // rather than to the split output.
  EXPECT_EQ(s.rec(0).pSegment[ZOR_ASSET_LBR], &s.st->assets[0].segments[ZOR_SEGMENT_LBR]);
  // No sync and a last distance below 2: dropped.
  ASSERT_EQ(s.run(lbrPieceFrame(0x32, std::nullopt)), 1);
  EXPECT_EQ(s.rec(0).bPresent[ZOR_ASSET_LBR], 0u);
}

TEST(Segmenter, OversizedSplitPieceIsNotGathered) {
  Segmenter s;
  SubstreamRecord desc;
  desc.longHeader = true;
  AssetRecord a = lbrAsset(0, 9000, std::optional<uint8_t>(1));
  desc.assets = {a};
  const auto first = buildSubstream(alignHeader(desc)).bytes;
  // The asset was copied into desc.assets, so clearing the code here has no effect on the record
  // until the asset is assigned again.
  a.lbrSyncDistanceCode.reset();
  desc.assets = {a};
  const auto second = buildSubstream(alignHeader(desc)).bytes;
  ASSERT_EQ(s.run(first), 1);
  ASSERT_EQ(s.run(second), 1);
  // Each 9000-byte piece exceeds the 8 KiB buffer: nothing was appended.
  EXPECT_EQ(s.st->split[0].gather.bitsLeft, 0);
  EXPECT_LE(s.st->split[0].output.bitsLeft, 0);
}


// A mode-0 asset with an LBR component after a core in the substream: the
// LBR segment starts at its offset and covers its size.
TEST(Segmenter, ModeZeroLbrIsCutAtItsOffsetAndSize) {
  SubstreamRecord desc;
  AssetRecord a;
  a.componentsMask = 0x110;
  a.coreSize = 10;
  a.coreSyncDistanceCode = 0;
  a.lbrSize = 13;
  a.lbrSyncDistanceCode = 0;
  // The values equal their positions: 0 to 9 belong to the core and 10 to 22 to the LBR component,
  // so a wrong offset shows in the first byte read.
  for (int i = 0; i < 23; ++i) a.data.push_back(static_cast<uint8_t>(i));
  desc.assets = {a};
  const BuiltSubstream built = buildSubstream(desc);
  Segmenter s;
  ASSERT_EQ(s.run(built.bytes), 1);
  const zorAssetSegments &r = s.rec(0);
  ASSERT_EQ(r.bPresent[ZOR_ASSET_LBR], 1u);
  EXPECT_EQ(r.nuComponentMask, 0x110u);
  EXPECT_EQ(s.range(0, ZOR_ASSET_LBR).first, int64_t{built.assetOffset[0]} + 10);
  std::vector<uint8_t> expect;
  for (int i = 10; i < 23; ++i) expect.push_back(static_cast<uint8_t>(i));
  auto got = segmentBytes(*r.pSegment[ZOR_ASSET_LBR]);
  // Drops surplus bytes at the end only. A segment shorter than 13 bytes still fails the
  // comparison.
  got.resize(std::min(got.size(), expect.size()));
  EXPECT_EQ(got, expect);
}

// The LBR segment ends with the component's last byte, not at the next word
// boundary: the bytes after it in the asset are no part of the frame.
TEST(Segmenter, LbrSegmentHoldsOnlyTheComponentsBytes) {
  for (uint8_t mode : {uint8_t{0}, uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    SubstreamRecord desc;
    AssetRecord a;
    a.codingMode = mode;
    a.componentsMask = 0x110;
    a.coreSize = 10;
    a.coreSyncDistanceCode = 0;
    a.lbrSize = 13;
    a.lbrSyncDistanceCode = 0;
    // In mode 0 the component follows the 10-byte core. In mode 2 it starts at the asset's first
    // byte, although the mask and core size are set there too.
    const int lbrStart = mode == 0 ? 10 : 0;
    // The three extra bytes are just what rounding 13 up to 16 would take in, so a segment cut at
    // a word boundary would fail here.
    for (int i = 0; i < lbrStart + 13 + 3; ++i) a.data.push_back(static_cast<uint8_t>(i + 1));
    desc.assets = {a};
    Segmenter s;
    ASSERT_EQ(s.run(buildSubstream(desc).bytes), 1);
    const zorAssetSegments &r = s.rec(0);
    ASSERT_EQ(r.bPresent[ZOR_ASSET_LBR], 1u);
    std::vector<uint8_t> expect;
    for (int i = lbrStart; i < lbrStart + 13; ++i) expect.push_back(static_cast<uint8_t>(i + 1));
    EXPECT_EQ(segmentBytes(*r.pSegment[ZOR_ASSET_LBR]), expect);
  }
}

// An LBR component the descriptor places past the asset's data is refused.
TEST(Segmenter, ModeZeroLbrOutsideTheAssetIsRefused) {
  // The component claims 40 bytes in an asset of 12. Unlike an oversized XLL component, which is
  // cut to fit, this one makes the whole call return 0.
  SubstreamRecord desc;
  AssetRecord a;
  a.componentsMask = 0x100;
  a.lbrSize = 40;
  a.lbrSyncDistanceCode = 0;
  a.data.assign(12, 0x55);
  a.assetSizeOverride = 12;
  desc.assets = {a};
  Segmenter s;
  EXPECT_EQ(s.run(buildSubstream(desc).bytes), 0);
  EXPECT_EQ(s.rec(0).bPresent[ZOR_ASSET_LBR], 0u);
}

// Pieces of odd sizes behind a header that leaves them off word boundaries
// join byte for byte, and every frame that hands the component over gives a
// reader at its start, even after the decoder read the previous one to the
// end.
TEST(Segmenter, SplitPiecesJoinByteForByteAndEveryHandOverStartsAtTheStart) {
  for (const int mode : {0, 2}) {
    Segmenter s;
    std::vector<uint8_t> all;
    for (int f = 0; f < 12; ++f) {
      SubstreamRecord desc;
      AssetRecord a;
      // Four consecutive pieces add up to 23, 24 or 25 bytes: 5+6+7+5 for frames 0 to 3, 6+7+5+6
      // for 4 to 7 and 7+5+6+7 for 8 to 11. The joined data thus ends both on and off a word
      // boundary.
      const uint16_t size = static_cast<uint16_t>(5 + f % 3);  // 5, 6, 7 bytes
      std::optional<uint8_t> sync;
      if (f % 4 == 0) sync = 2;
      if (mode == 0) {
        a.componentsMask = 0x100;
        a.lbrSize = size;
        a.lbrSyncDistanceCode = sync;
      } else {
        a = lbrAsset(0, size, sync);
      }
      // The upper half of each byte is the frame and the lower half the position in its piece, so
      // a lost, repeated or swapped byte is visible.
      for (int i = 0; i < size; ++i) a.data.push_back(static_cast<uint8_t>(f * 16 + i));
      desc.assets = {a};
      desc.reservedHeaderBits = 8;  // data off a word boundary
      ASSERT_EQ(s.run(buildSubstream(desc).bytes), 1);
      const zorAssetSegments &r = s.rec(0);
      if (f < 3) {
        EXPECT_EQ(r.bPresent[ZOR_ASSET_LBR], 0u) << f;
        continue;
      }
      ASSERT_EQ(r.bPresent[ZOR_ASSET_LBR], 1u) << mode << " " << f;
      const int first = f < 7 ? 0 : (f < 11 ? 4 : 8);
      std::vector<uint8_t> expect;
      for (int p = first; p < first + 4; ++p)
        for (int i = 0; i < 5 + p % 3; ++i) expect.push_back(static_cast<uint8_t>(p * 16 + i));
      // Taken as a pointer, not a copy, so the loop below moves the stored reader to its end. The
      // next frame must then hand it over at the start again.
      zorBitstreamSegment *seg = r.pSegment[ZOR_ASSET_LBR];
      EXPECT_EQ(seg->bitsLeft, static_cast<int32_t>(expect.size() * 8)) << mode << " " << f;
      // Read it the way a decoder does: the segment itself, to its end.
      std::vector<uint8_t> got;
      while (seg->bitsLeft >= 8) got.push_back(static_cast<uint8_t>(zorBitstreamExtractBitsUnsigned(seg, 8)));
      EXPECT_EQ(got, expect) << mode << " " << f;
      // The padding after the data reads as zeros.
      EXPECT_EQ(seg->pBitstreamCurrent[seg->bitOffset ? 1 : 0], 0u) << mode << " " << f;
    }
  }
}

}  // namespace
