/*
 * Feeds built bitstreams through a parser and checks what it reports about each delivered frame:
 * where the core and substreams lie, and the sample rate, frame length, channel count and speaker
 * mask. Most tests build a frame, repeat it, run the copies through a harness and turn each report
 * into a plain value whose pointers have become offsets, so copies at different buffer positions
 * can be compared byte for byte. Parameterized tables cover core headers, extension headers,
 * presentation and asset selection, and cores carried inside assets. Selections are made before
 * the first frame goes in, since they decide which assets count. The remaining tests cover limits
 * a scan must respect, argument errors, and frames rewritten in place between two queries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "parser/parser_test_streams.h"

namespace zortest {
namespace {

// The description of one delivered frame, with its pointers as offsets
// from the frame start (-1 for null).
struct Described {
  // Instances are compared with memcmp, so the struct must have no padding bytes. Four 32-bit
  // fields come before the longs, and twelve follow them, which keeps 8-byte longs aligned without
  // gaps; a single extra uint32_t here would add padding with undefined content and make equal
  // descriptions differ.
  uint32_t frameBytes = 0, coreBytes = 0, numSubstreams = 0, bcCoreBytes = 0;
  long core = -1, bcCore = -1;
  long substream[4] = {-1, -1, -1, -1};
  uint32_t substreamSize[4] = {}, extSSIndex[4] = {};
  uint32_t rate = 0, samples = 0, channels = 0, mask = 0;
};

// An offset stays the same wherever in the capture buffer a frame lands, which a raw pointer does
// not. Zero means the very start of the frame, so null needs the separate value -1.
long offsetIn(const ZORDecParserBitstreamInfo &i, const zorUInt8 *p) { return p ? p - i.pFrame : -1; }

Described describe(const ZORDecParserBitstreamInfo &i) {
  Described d;
  d.frameBytes = i.frameBytes;
  d.coreBytes = i.coreBytes;
  d.numSubstreams = i.numSubstreams;
  d.core = offsetIn(i, i.pCore);
  d.bcCore = offsetIn(i, i.pBcCore);
  d.bcCoreBytes = i.bcCoreBytes;
  for (int k = 0; k < 4; ++k) {
    d.substream[k] = offsetIn(i, i.pSubstream[k]);
    d.substreamSize[k] = i.substreamSize[k];
    d.extSSIndex[k] = i.extSSIndex[k];
  }
  d.rate = i.streamSampleRate;
  d.samples = i.samplesPerFrame;
  d.channels = i.numChannels;
  d.mask = i.channelMask;
  return d;
}

using Setup = std::function<void(ZORDecParserInstance *)>;

// Every delivered frame of the stream, described.
std::vector<Described> describeStream(const std::vector<uint8_t> &stream, const Setup &setup = {}) {
  // A new harness per stream means no selection or parser state carries over from another case.
  ParserHarness h;
  // Setup runs before any data, so the selection already holds for the first frame. The test for
  // an empty function is needed because calling an empty std::function throws.
  if (setup) setup(h.parser());
  std::vector<Described> out;
  h.run(stream, randomChunks(stream.size(), 5), [&](ZORDecParserInstance *p) {
    ZORDecParserBitstreamInfo *info = nullptr;
    // A failed ASSERT leaves just this callback, not the enclosing function. The frame is then
    // missing from the result, which callers notice by checking the count.
    ASSERT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), 0);
    ASSERT_NE(info, nullptr);
    out.push_back(describe(*info));
  });
  return out;
}

// The description of a stream of identical frames (all must agree).
Described describeFrames(const std::vector<uint8_t> &frame, const Setup &setup = {}) {
  // Four copies show that the description does not drift as the parser carries state from one
  // frame to the next.
  const auto all = describeStream(repeatFrames(frame, 4), setup);
  EXPECT_EQ(all.size(), 4u);
  // The size check above does not stop the function, so this return keeps all[0] from being read
  // when nothing was delivered.
  if (all.empty()) return {};
  for (const Described &d : all) EXPECT_EQ(std::memcmp(&d, &all[0], sizeof d), 0);
  return all[0];
}

struct Expect {
  uint32_t rate, samples, channels, mask;
};

// Compares field by field, so a failure names the value that differs. Four zeros are how the
// tables below express a frame with no active asset and no core to fall back on.
void expectAudio(const Described &d, const Expect &e) {
  EXPECT_EQ(d.rate, e.rate);
  EXPECT_EQ(d.samples, e.samples);
  EXPECT_EQ(d.channels, e.channels);
  EXPECT_EQ(d.mask, e.mask);
}

struct CoreCase {
  const char *name;
  CoreFrameHeader header;
  Layout layout;
  Expect expect;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Failures then print the case name instead of raw bytes.
void PrintTo(const CoreCase &c, std::ostream *os) { *os << c.name; }

CoreFrameHeader header(uint32_t amode, uint32_t lff, uint32_t sfreq, uint32_t nblks) {
  CoreFrameHeader h;
  h.amode = amode;
  h.lff = lff;
  h.sfreq = sfreq;
  h.nblks = nblks;
  return h;
}

// The expected frame length is (nblks + 1) * 32: 15 gives 512 samples, 7 gives 256, 3 gives 128. A
// nonzero lff adds one channel and mask bit 0x20, so amode 9 goes from 5 channels and 0x1F to 6
// and 0x3F. With amode 10 the low-frequency channel is all that is counted, and sfreq 5 yields
// rate 0 while the other fields stay filled in.
const CoreCase kCoreCases[] = {
    {"Surround51BE16", header(9, 1, 13, 15), Layout::kBE16, {48000, 512, 6, 0x3F}},
    {"Surround51LE16", header(9, 1, 13, 15), Layout::kLE16, {48000, 512, 6, 0x3F}},
    {"Surround51BE14", header(9, 1, 13, 15), Layout::kBE14, {48000, 512, 6, 0x3F}},
    {"Surround51LE14", header(9, 1, 13, 15), Layout::kLE14, {48000, 512, 6, 0x3F}},
    {"Stereo44k", header(2, 0, 8, 7), Layout::kBE16, {44100, 256, 2, 0x6}},
    {"Mono8k", header(0, 0, 1, 3), Layout::kLE16, {8000, 128, 1, 0x1}},
    {"ThreeRearLfe", header(6, 2, 12, 15), Layout::kBE16, {24000, 512, 4, 0x66}},
    {"UnknownAmodeKeepsLfe", header(10, 1, 13, 15), Layout::kBE16, {48000, 512, 1, 0x20}},
    {"UnassignedRate", header(9, 0, 5, 15), Layout::kBE16, {0, 512, 5, 0x1F}},
};

class CoreInfo : public ::testing::TestWithParam<CoreCase> {};

TEST_P(CoreInfo, HeaderFieldsComeBack) {
  const CoreCase &c = GetParam();
  const auto frame = buildCoreFrame(c.header, c.layout);
  // The four layouts of the same 5.1 header must give one result, so the values have to be
  // independent of byte order and of 14-bit packing.
  const Described d = describeFrames(frame);
  expectAudio(d, c.expect);
  EXPECT_EQ(d.frameBytes, c.header.frameBytes());
  EXPECT_EQ(d.core, 0);
  EXPECT_EQ(d.coreBytes, c.header.frameBytes());
  EXPECT_EQ(d.numSubstreams, 0u);
  EXPECT_EQ(d.bcCore, -1) << "a core-only frame names no backward-compatible core";
}

// The case name becomes part of the test name, so it must be unique within the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, CoreInfo, ::testing::ValuesIn(kCoreCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Extension scans of the core frame.
struct ExtensionCase {
  const char *name;
  std::function<std::vector<uint8_t>()> frame;
  Expect expect;
};
void PrintTo(const ExtensionCase &c, std::ostream *os) { *os << c.name; }

// Builds a core frame whose header announces extension type id. The body callback writes the
// extension itself and gets the frame size, because some extensions are recognised by ending
// exactly at the frame end. Padding has to come last, as it fills whatever the body left open.
std::vector<uint8_t> withExtension(uint32_t id, const std::function<void(BitWriter &, uint32_t)> &body,
                                   Layout layout = Layout::kBE16) {
  CoreFrameHeader h;  // 48 kHz 5.1, 1024 bytes
  h.extAudio = 1;
  h.extAudioId = id;
  BitWriter w;
  writeCoreFrameHeader(w, h);
  body(w, h.frameBytes());
  padCoreFrame(w, h.frameBytes(), layout);
  return finishCoreFrame(w, layout);
}

// Fills with zero bits up to the given byte offset, which puts the next header at a known place.
// If the writer is already past that offset, nothing is written.
void skipTo(BitWriter &w, size_t byte) {
  while (w.bitCount() < byte * 8) w.put(0, 1);
}

XxchHeader xxch(uint32_t maskBits, uint32_t mask, std::vector<XxchChannelSet> sets) {
  XxchHeader x;
  x.maskBits = maskBits;
  x.speakerMask = mask;
  x.sets = std::move(sets);
  return x;
}

// The core alone would give 48000 Hz, 512 samples, 6 channels and mask 0x3F, so a case that
// expects exactly this shows that the extension was ignored. An accepted X96 doubles rate and
// samples to 96000 and 1024; XCh and XXCH change the channel count and the mask.
const ExtensionCase kExtensionCases[] = {
    {"X96AtFrameEnd",
     [] { return withExtension(2, [](BitWriter &w, uint32_t n) { skipTo(w, 600); appendX96Header(w, {}, n); }); },
     {96000, 1024, 6, 0x3F}},
    {"X96AtFrameEndLE",
     [] {
       return withExtension(2, [](BitWriter &w, uint32_t n) { skipTo(w, 900); appendX96Header(w, {}, n); },
                            Layout::kLE16);
     },
     {96000, 1024, 6, 0x3F}},
    {"X96SyncElsewhere",
     [] {
       return withExtension(2, [](BitWriter &w, uint32_t n) {
         skipTo(w, 600);
         appendX96Header(w, {}, n - 8);  // ends 8 bytes before the frame end
       });
     },
     {48000, 512, 6, 0x3F}},
    {"X96WithoutFlag",
     [] {
       CoreFrameHeader h;
       // The frame holds a complete X96 header ending at the frame end, as in the accepted case.
       // Only the missing extAudio flag keeps it from counting.
       h.extAudioId = 2;  // flag 0: nothing is looked for
       BitWriter w;
       writeCoreFrameHeader(w, h);
       skipTo(w, 600);
       appendX96Header(w, {}, h.frameBytes());
       padCoreFrame(w, h.frameBytes());
       return finishCoreFrame(w, Layout::kBE16);
     },
     {48000, 512, 6, 0x3F}},
    {"XChOneChannel",
     [] { return withExtension(0, [](BitWriter &w, uint32_t n) { skipTo(w, 700); appendXChHeader(w, {0, 1}, n); }); },
     {48000, 512, 7, 0x7F}},
    {"XChAfterStrayCandidate",
     [] {
       return withExtension(0, [](BitWriter &w, uint32_t n) {
         skipTo(w, 200);
         appendAlignedWord(w, 0x5A5A5A5A);  // a candidate whose size does not fit
         // These ten bits sit where a real header has its size. The scan must reject this
         // candidate at byte 200 and go on to the real header at byte 700.
         w.put(5, 10);
         skipTo(w, 700);
         // Two extra channels raise the count from 6 to 8, yet the mask gains just the one bit
         // 0x40, the same as with a single extra channel.
         appendXChHeader(w, {0, 2}, n);
       });
     },
     {48000, 512, 8, 0x7F}},
    {"XXCHReplacesMaskAndAddsSets",
     [] {
       return withExtension(6, [](BitWriter &w, uint32_t) {
         skipTo(w, 500);
         // The count is the core's 6 plus 2 and 1 from the sets, giving 9. Set masks are shifted
         // left by 6 before they are merged: 0x3 becomes 0xC0 and 0x100 becomes 0x4000.
         appendXxchHeader(w, xxch(16, 0x3F, {{2, 0x3, 16}, {1, 0x100, 16}}));
       });
     },
     {48000, 512, 9, 0x3F | (0x3 << 6) | (0x100 << 6)}},
    {"XXCHLittleEndian",
     [] {
       // The header's mask 0x1F replaces the core's 0x3F, so bit 0x20 disappears, while the count
       // still starts at the core's 6 and becomes 7 with the added set.
       return withExtension(
           6, [](BitWriter &w, uint32_t) { skipTo(w, 500); appendXxchHeader(w, xxch(12, 0x1F, {{1, 0x1, 8}})); },
           Layout::kLE16);
     },
     {48000, 512, 7, 0x1F | 0x40}},
    {"XXCHBadCrcIsPassedOver",
     [] {
       auto f = withExtension(6, [](BitWriter &w, uint32_t) {
         skipTo(w, 500);
         appendXxchHeader(w, xxch(16, 0x3F, {{2, 0x3, 16}}));
       });
       // The header starts at byte 500 and its sync takes four bytes, so the candidate is still
       // found and fails on its checksum alone. Indexing the finished bytes directly works because
       // this frame uses the big-endian layout, where no bytes are swapped.
       f[506] ^= 0x10;  // inside the header, after the sync
       return f;
     },
     {48000, 512, 6, 0x3F}},
};

class ExtensionInfo : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionInfo, ScanFindsWhatTheFrameCarries) {
  expectAudio(describeFrames(GetParam().frame()), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtensionInfo, ::testing::ValuesIn(kExtensionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A frame size field larger than the measured frame must not lead the scan
// into the next frame sitting behind it in the capture buffer.
TEST(InfoBounds, ScanStopsAtTheDeliveredFrame) {
  CoreFrameHeader h;
  h.fsize = 4095;  // claims 4096 bytes; frames are 1024 apart
  h.extAudio = 1;
  h.extAudioId = 2;
  BitWriter w;
  writeCoreFrameHeader(w, h);
  skipTo(w, 512);
  // Seen from the previous frame this X96 would end exactly at 4096 bytes
  // (the next frame starts 1024 + 8 padding bytes later); from its own
  // frame it does not.
  appendAlignedWord(w, 0x1D95F262);
  // The value is 4096 - 1544 - 1 = 2551, meaning 2552 bytes. Counted from the previous frame the
  // sync is at 1032 + 512 = 1544, and 1544 + 2552 = 4096 matches the claimed size. Counted from
  // its own frame it ends at 512 + 2552 = 3064, which does not match.
  w.put(4096 - (1032 + 512) - 1, 12);
  padCoreFrame(w, 1024);
  const auto frame = finishCoreFrame(w, Layout::kBE16);

  ParserHarness harness;
  std::vector<const zorUInt8 *> starts;
  std::vector<Described> out;
  // The whole stream is offered at once so that the following frame can already be in the buffer
  // while the current one is described.
  harness.run(repeatFrames(frame, 4), wholeChunks(4096), [&](ZORDecParserInstance *p) {
    ZORDecParserBitstreamInfo *info = nullptr;
    ASSERT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), 0);
    starts.push_back(info->pFrame);
    out.push_back(describe(*info));
  });
  ASSERT_EQ(out.size(), 4u);
  // The bait is computed for a distance of 1032 bytes. With any other spacing it would match
  // nothing, and the test would pass without exercising the bound.
  ASSERT_EQ(starts[1] - starts[0], 1032) << "test assumes the second slot follows the first";
  for (const Described &d : out) expectAudio(d, {48000, 512, 6, 0x3F});
}

// Substream-only frames.
SubstreamRecord surroundSubstream() {
  SubstreamRecord desc = simpleSubstreamRecord(0, 64);
  desc.refClockCode = 2;
  desc.frameDurationCode = 3;
  AssetRecord &a = desc.assets[0];
  a.sampleRateCode = 12;
  a.totalChannels = 6;
  a.speakerActivityMask = 0x0F;
  return desc;
}

TEST(SubstreamInfo, AssetOfTheDefaultPresentation) {
  const auto ss = makeSubstream(surroundSubstream());
  const Described d = describeFrames(ss);
  expectAudio(d, {48000, 2048, 6, 0x3F});
  EXPECT_EQ(d.core, -1);
  EXPECT_EQ(d.coreBytes, 0u);
  EXPECT_EQ(d.numSubstreams, 1u);
  EXPECT_EQ(d.substream[0], 0);
  EXPECT_EQ(d.substreamSize[0], ss.size());
  EXPECT_EQ(d.extSSIndex[0], 0u);
  EXPECT_EQ(d.substream[1], -1);
  EXPECT_EQ(d.bcCore, -1);
}

TEST(SubstreamInfo, LittleEndianFramesDescribeTheSame) {
  expectAudio(describeFrames(makeSubstream(surroundSubstream(), true)), {48000, 2048, 6, 0x3F});
}

TEST(SubstreamInfo, WithoutStaticFieldsNoAssetCounts) {
  SubstreamRecord desc = surroundSubstream();
  desc.staticFields = false;
  const Described d = describeFrames(makeSubstream(desc));
  // One asset, active by the mask left from before (none): nothing to report.
  expectAudio(d, {0, 0, 0, 0});
}

// Two substreams per frame: the presentation of the first index decides.
TEST(SubstreamInfo, SubstreamRecordsOfTheFrame) {
  SubstreamRecord a = surroundSubstream();
  SubstreamRecord b = simpleSubstreamRecord(1, 100);
  // The second substream's own presentation activates its own asset. As the selection stays on
  // index 0, this must have no influence on the result.
  b.presentations[0].activeSubstreamMask = 0x3;
  b.presentations[0].activeAssetMask = {0, 1, 0, 0};
  std::vector<uint8_t> frame = makeSubstream(a);
  const size_t second = frame.size();
  append(frame, makeSubstream(b));
  // Eight substreams go in and four frames are expected, so index 1 must join the frame that index
  // 0 opened.
  const Described d = describeFrames(frame);
  EXPECT_EQ(d.numSubstreams, 2u);
  EXPECT_EQ(d.substream[1], static_cast<long>(second));
  EXPECT_EQ(d.substreamSize[1], frame.size() - second);
  EXPECT_EQ(d.extSSIndex[1], 1u);
  // Index 0 defines the presentation; its asset mask for index 1 is 0.
  expectAudio(d, {48000, 2048, 6, 0x3F});
}

// Presentation 0 activates the stereo asset and presentation 1 the surround asset. The two differ
// in rate, channel count and mask, so the description reveals which one was chosen. At 96 kHz the
// 1024 reference samples become 2048.
SubstreamRecord twoPresentations() {
  SubstreamRecord desc = simpleSubstreamRecord(0, 32);
  desc.frameDurationCode = 1;  // 1024 at 48 kHz reference
  desc.presentations = {SubstreamPresentation{}, SubstreamPresentation{}};
  desc.presentations[0].activeAssetMask = {0x1, 0, 0, 0};
  desc.presentations[1].activeAssetMask = {0x2, 0, 0, 0};
  AssetRecord stereo = desc.assets[0];
  stereo.sampleRateCode = 12;
  stereo.totalChannels = 2;
  stereo.speakerActivityMask = 0x2;
  // Copied after the stereo fields are set; the index, rate, channels and mask must then be
  // overwritten, or the two assets could not be told apart.
  AssetRecord surround = stereo;
  surround.assetIndex = 1;
  surround.sampleRateCode = 13;  // 96 kHz
  surround.totalChannels = 8;
  surround.speakerActivityMask = 0x4F;  // C, L/R, Ls/Rs, LFE, Lsr/Rsr
  desc.assets = {stereo, surround};
  return desc;
}

struct SelectionCase {
  const char *name;
  Setup setup;
  Expect expect;
};
void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }

// The rejected calls use presentation 8 and substream 4, and afterwards the default still applies.
// Index 2 is different: the frame has no such substream, so nothing is active and every value is
// 0.
const SelectionCase kSelectionCases[] = {
    {"DefaultIsPresentationZero", {}, {48000, 1024, 2, 0x6}},
    {"PresentationOne", [](ZORDecParserInstance *p) { ZORDecParser_SAPI_SelectAudioPresentation(p, 0, 1); },
     {96000, 2048, 8, 0x3F | 0x180}},
    {"PresentationOutOfRangeChangesNothing",
     [](ZORDecParserInstance *p) { EXPECT_EQ(ZORDecParser_SAPI_SelectAudioPresentation(p, 0, 8), -2001); },
     {48000, 1024, 2, 0x6}},
    {"SubstreamIndexOutOfRange",
     [](ZORDecParserInstance *p) { EXPECT_EQ(ZORDecParser_SAPI_SelectAudioPresentation(p, 4, 1), -2001); },
     {48000, 1024, 2, 0x6}},
    {"AssetsGivenDirectly",
     [](ZORDecParserInstance *p) {
       // Both assets are active here, and the surround asset's values are reported; the channels
       // are not summed to 10.
       const zorUInt8 masks[4] = {0x3, 0, 0, 0};
       ZORDecParser_SAPI_SelectActiveAssets(p, masks);
     },
     {96000, 2048, 8, 0x3F | 0x180}},
    {"NoActiveAsset",
     [](ZORDecParserInstance *p) {
       // With no core in the frame there is nothing to fall back on, hence the zeros.
       const zorUInt8 masks[4] = {0, 0, 0, 0};
       ZORDecParser_SAPI_SelectActiveAssets(p, masks);
     },
     {0, 0, 0, 0}},
    {"PresentationOfAnAbsentSubstream",
     [](ZORDecParserInstance *p) { ZORDecParser_SAPI_SelectAudioPresentation(p, 2, 0); }, {0, 0, 0, 0}},
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, ActiveAssetsDecideTheDescription) {
  expectAudio(describeFrames(makeSubstream(twoPresentations()), GetParam().setup), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(Table, Selection, ::testing::ValuesIn(kSelectionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Core plus substream: the asset describes the frame unless none is active;
// then the core header does, and the core is the backward-compatible one.
std::vector<uint8_t> coreWithSurroundSubstream(bool bcCore) {
  CoreFrameHeader h;
  h.amode = 2;
  h.lff = 0;
  std::vector<uint8_t> f = buildCoreFrame(h);
  SubstreamRecord desc = twoPresentations();
  desc.presentations[0].bcCore = bcCore;
  append(f, makeSubstream(desc));
  return f;
}

TEST(CoreSubstreamInfo, ActiveAssetDescribesTheFrame) {
  const Described d = describeFrames(coreWithSurroundSubstream(false));
  expectAudio(d, {48000, 1024, 2, 0x6});
  EXPECT_EQ(d.core, 0);
  EXPECT_EQ(d.coreBytes, 1024u);
  EXPECT_EQ(d.numSubstreams, 1u);
  EXPECT_EQ(d.substream[0], 1024);
  EXPECT_EQ(d.bcCore, -1);
}

TEST(CoreSubstreamInfo, BackwardCompatibleCoreIsTheFrameCore) {
  const Described d = describeFrames(coreWithSurroundSubstream(true));
  EXPECT_EQ(d.bcCore, 0);
  EXPECT_EQ(d.bcCoreBytes, 1024u);
}

TEST(CoreSubstreamInfo, ZeroMasksFallBackToTheCore) {
  const Described d = describeFrames(coreWithSurroundSubstream(false), [](ZORDecParserInstance *p) {
    const zorUInt8 masks[4] = {0, 0, 0, 0};
    ZORDecParser_SAPI_SelectActiveAssets(p, masks);
  });
  expectAudio(d, {48000, 512, 2, 0x6});
  // The presentation does not flag a backward-compatible core here; the core is named as one
  // because the description fell back to it.
  EXPECT_EQ(d.bcCore, 0);
  EXPECT_EQ(d.bcCoreBytes, 1024u);
}

// A core carried as asset data inside a substream.
enum class CoreFit { kGiven, kToFrameEnd, kOnePastFrameEnd };

struct AssetCoreCase {
  const char *name;
  CoreFit fit;
  uint32_t declaredCoreBytes;  // size field of the carried core, for kGiven
  bool inSecondAsset;
  long expectOffset;  // from the substream start, -1 for none
};
void PrintTo(const AssetCoreCase &c, std::ostream *os) { *os << c.name; }

struct AssetCoreStream {
  std::vector<uint8_t> bytes;
  uint32_t headerSize;
  uint32_t declared;
};

// Builds the substream twice: first to learn the header and total sizes, then with the carried
// core's size field set from them. This works because rewriting the field changes no lengths, so
// the first measurements still hold.
AssetCoreStream substreamWithAssetCore(const AssetCoreCase &c) {
  SubstreamRecord desc = twoPresentations();
  desc.presentations[0].bcCore = true;
  desc.presentations[0].bcCoreAssetIndex = c.inSecondAsset ? 1 : 0;
  const size_t coreAsset = c.inSecondAsset ? 1 : 0;
  desc.assets[coreAsset].data = substreamCorePayload(64);
  desc.assets[1 - coreAsset].data.assign(20, 0x11);
  AssetCoreStream out;
  out.headerSize = buildSubstream(desc).headerSize;
  const uint32_t total = static_cast<uint32_t>(makeSubstream(desc).size());
  // The carried core starts right behind the header, or 20 bytes later when the filler asset comes
  // first.
  const uint32_t at = out.headerSize + (c.inSecondAsset ? 20 : 0);
  out.declared = c.fit == CoreFit::kGiven        ? c.declaredCoreBytes
                 : c.fit == CoreFit::kToFrameEnd ? total - at
                                                 : total - at + 1;
  // Rewrite the carried core's size field (14 bits after 46 bits).
  std::vector<uint8_t> &core = desc.assets[coreAsset].data;
  // The field stores the size minus one. Bit 46 is bit 6 of byte 5, so the 14 bits cover the low
  // two bits of byte 5, all of byte 6 and the high half of byte 7. For 4096 bytes the value is
  // 0xFFF: byte 5 gets 0, byte 6 gets 0xFF and the high half of byte 7 gets 0xF. Neighbouring bits
  // are kept by the masks.
  const uint32_t v = out.declared - 1;
  core[5] = static_cast<uint8_t>((core[5] & 0xFC) | (v >> 12));
  core[6] = static_cast<uint8_t>(v >> 4);
  core[7] = static_cast<uint8_t>((core[7] & 0x0F) | ((v & 0xF) << 4));
  out.bytes = makeSubstream(desc);
  return out;
}

// In EndsAtFrameEnd the first asset's core declares more than its own 64 bytes and reaches across
// the second asset. It is still accepted, so the limit is the frame end and not the asset end; one
// byte more is refused.
const AssetCoreCase kAssetCoreCases[] = {
    {"FirstAsset", CoreFit::kGiven, 64, false, 0},
    {"SecondAsset", CoreFit::kGiven, 64, true, 20},
    {"EndsAtFrameEnd", CoreFit::kToFrameEnd, 0, false, 0},
    {"ReachesPastTheFrame", CoreFit::kGiven, 4096, false, -1},
    {"OneBytePastTheFrame", CoreFit::kOnePastFrameEnd, 0, true, -1},
};

class AssetCore : public ::testing::TestWithParam<AssetCoreCase> {};

TEST_P(AssetCore, PointerOnlyInsideTheFrame) {
  const AssetCoreCase &c = GetParam();
  const AssetCoreStream ss = substreamWithAssetCore(c);
  const Described d = describeFrames(ss.bytes);
  if (c.expectOffset < 0) {
    EXPECT_EQ(d.bcCore, -1);
    EXPECT_EQ(d.bcCoreBytes, 0u);
  } else {
    // Expected offsets count from the end of the substream header: 0 for the first asset, 20 for
    // the second.
    EXPECT_EQ(d.bcCore, static_cast<long>(ss.headerSize) + c.expectOffset);
    EXPECT_EQ(d.bcCoreBytes, ss.declared);
    EXPECT_LE(d.bcCore + static_cast<long>(d.bcCoreBytes), static_cast<long>(d.frameBytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AssetCore, ::testing::ValuesIn(kAssetCoreCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A header whose size field ends it inside the second asset descriptor (its
// CRC made to match the cut): the description stops at the cut, what was
// read before it counts.
std::vector<uint8_t> headerCutInSecondDescriptor() {
  const SubstreamRecord desc = twoPresentations();
  const BuiltSubstream built = buildSubstream(desc);
  std::vector<uint8_t> s = makeSubstream(desc);
  // The cut falls about two bytes into the second descriptor. If that descriptor began at bit 400,
  // cut would be 52, the checksum would occupy bytes 52 and 53, and the header would be 54 bytes
  // long.
  const size_t cut = built.descriptorBitPos[1] / 8 + 2;
  const uint32_t headerBytes = static_cast<uint32_t>(cut + 2);
  BitWriter w;
  w.putBytes(s);
  w.patch(43, headerBytes - 1, 8);  // after sync, user bits, index, size type
  std::vector<uint8_t> out = w.bytes();
  // The checksum covers the bytes from offset 5 up to the cut, so it must be computed after the
  // size field is patched. Otherwise the header would be rejected as corrupt before the cut could
  // matter.
  const uint16_t crc = referenceCrc16(out.data() + 5, cut - 5);
  out[cut] = static_cast<uint8_t>(crc >> 8);
  out[cut + 1] = static_cast<uint8_t>(crc);
  return out;
}

TEST(InfoBounds, DescriptionStopsAtTheHeaderEnd) {
  const auto frame = headerCutInSecondDescriptor();
  expectAudio(describeFrames(frame), {48000, 1024, 2, 0x6});
  // Presentation 1 needs the asset whose descriptor was cut, so nothing is active, whereas the
  // stereo asset above was read in full before the cut.
  expectAudio(describeFrames(frame, [](ZORDecParserInstance *p) { ZORDecParser_SAPI_SelectAudioPresentation(p, 0, 1); }),
              {0, 0, 0, 0});
}

TEST(InfoApi, NoFrameYet) {
  ZORDecParserInstance *p = nullptr;
  ASSERT_EQ(ZORDecParser_SAPI_Create(&p), 0);
  // A non-null start value proves that the failing call itself cleared the pointer. Without a
  // frame the result is -2002; null arguments give -2001.
  ZORDecParserBitstreamInfo *info = reinterpret_cast<ZORDecParserBitstreamInfo *>(0x1);
  EXPECT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), -2002);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(nullptr, &info), -2001);
  const zorUInt8 masks[4] = {};
  EXPECT_EQ(ZORDecParser_SAPI_SelectActiveAssets(p, nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_SelectActiveAssets(nullptr, masks), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_SelectAudioPresentation(nullptr, 0, 0), -2001);
  ZORDecParser_SAPI_Destroy(p);
}

// The frame player may convert the frame to 32-bit host words before it
// asks; the description reads that form too.
TEST(InfoApi, FrameConvertedToHostWords) {
  const auto frame = buildCoreFrame(header(9, 1, 13, 15));
  ParserHarness h;
  std::vector<Described> out;
  h.run(repeatFrames(frame, 3), wholeChunks(3072), [&](ZORDecParserInstance *p) {
    ZORDecParserBitstreamInfo *info = nullptr;
    ASSERT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), 0);
    // The report points into the parser's own buffer, so writing through it changes the frame that
    // the next query describes. This has to happen inside the callback, while the frame is the
    // current one.
    auto *bytes = const_cast<zorUInt8 *>(info->pFrame);
    const std::vector<uint8_t> words = layoutBytes(std::vector<uint8_t>(bytes, bytes + 1024), Layout::kWords32);
    std::memcpy(bytes, words.data(), 1024);
    ASSERT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), 0);
    out.push_back(describe(*info));
  });
  ASSERT_EQ(out.size(), 3u);
  for (const Described &d : out) expectAudio(d, {48000, 512, 6, 0x3F});
}

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

// Converted to host words, a substream frame describes as it did before,
// whatever its header size: the header's last word is only partly header.
TEST(InfoApi, SubstreamConvertedToHostWords) {
  // Text lengths 1 to 4 shift the header end one byte at a time, so each position within a 32-bit
  // word is covered.
  for (uint32_t text = 1; text <= 4; ++text) {
    SubstreamRecord desc = twoPresentations();
    desc.presentations[0].bcCore = true;
    desc.assets[0].data = substreamCorePayload(64);
    desc.assets[1].data.assign(20, 0x11);
    desc.assets[1].infoText.assign(text, 'x');  // moves the header end through a word
    const std::vector<uint8_t> frame = makeSubstream(desc);
    const uint32_t headerSize = buildSubstream(desc).headerSize;
    std::vector<Described> before, after;
    ParserHarness h;
    h.run(repeatFrames(frame, 3), wholeChunks(3 * frame.size()), [&](ZORDecParserInstance *p) {
      ZORDecParserBitstreamInfo *info = nullptr;
      ASSERT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), 0);
      before.push_back(describe(*info));
      auto *bytes = const_cast<zorUInt8 *>(info->pFrame);
      const std::vector<uint8_t> words =
          layoutBytes(std::vector<uint8_t>(bytes, bytes + info->frameBytes), Layout::kWords32);
      std::memcpy(bytes, words.data(), info->frameBytes);
      ASSERT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), 0);
      after.push_back(describe(*info));
    });
    ASSERT_EQ(before.size(), 3u);
    for (size_t i = 0; i < before.size(); ++i) {
      // Checked first because two equally wrong descriptions would pass the comparison below. The
      // core in the first asset must be found directly behind the header.
      EXPECT_EQ(before[i].bcCore, static_cast<long>(headerSize)) << "header " << headerSize;
      // Compares the complete description, so the offsets and sizes must survive the conversion as
      // well as the audio values.
      EXPECT_EQ(std::memcmp(&before[i], &after[i], sizeof(Described)), 0) << "header " << headerSize;
    }
  }
}

}  // namespace
}  // namespace zortest

namespace zortest {
namespace {

// A frame without the selected presentation activates none of its assets,
// whatever an earlier frame's presentation of that number activated.
TEST(SubstreamInfo, SelectedPresentationMissingFromTheFrame) {
  const SubstreamRecord two = twoPresentations();
  SubstreamRecord one = two;
  one.presentations = {SubstreamPresentation{}};
  // Presentation 0 now activates the surround asset. Both a leftover mask from the earlier frames
  // and a fallback to presentation 0 would therefore report 96000 Hz, and the zeros expected for
  // the last three frames rule out both.
  one.presentations[0].activeAssetMask = {0x2, 0, 0, 0};  // the surround asset
  std::vector<uint8_t> s = repeatFrames(makeSubstream(two), 3);
  append(s, repeatFrames(makeSubstream(one), 3));
  const auto all = describeStream(s, [](ZORDecParserInstance *p) { ZORDecParser_SAPI_SelectAudioPresentation(p, 0, 1); });
  ASSERT_EQ(all.size(), 6u);
  for (size_t i = 0; i < 3; ++i) expectAudio(all[i], {96000, 2048, 8, 0x3F | 0x180});
  for (size_t i = 3; i < 6; ++i) expectAudio(all[i], {0, 0, 0, 0});
}

}  // namespace
}  // namespace zortest
