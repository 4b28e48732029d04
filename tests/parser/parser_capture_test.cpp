/*
 * Builds byte streams of core frames, substreams and both together, feeds them to the frame
 * capture in pieces of different sizes and compares the events that come back: return code, flags
 * and frame bytes. The table tests take either the run on the undivided stream or a written event
 * list as their reference. The CallLevel fixture makes single calls on a parser of its own and
 * follows the input offset, which a call advances by what it consumed. Calls with kFlagEnd drain
 * the last frame once the input is used up. Later tests cover resets, null arguments, caller
 * memory and frames of extreme size.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "parser/parser_test_streams.h"

namespace zortest {
namespace {

// One input for the chunking test. It holds no expected events, because the run on the undivided
// stream serves as the reference; damaged streams and noise can therefore be listed too. The
// builder is a function, so the bytes are made when the test runs and not during static
// initialisation.
struct StreamCase {
  const char *name;
  std::function<std::vector<uint8_t>()> build;
  CaptureOptions options{};
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

// A linear congruential generator: the same seed gives the same bytes on each run, so a failure
// can be repeated. The unsigned product wraps modulo 2^32 by definition.
std::vector<uint8_t> junk(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of such a generator repeat after short periods.
    // Seed 1 becomes 1103527590, whose first byte is 0xC6.
    v[i] = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

// Puts the same number of zero bytes after each frame, the last one included, so equally long
// frames start at a constant distance.
std::vector<uint8_t> withFiller(const std::vector<std::vector<uint8_t>> &frames, size_t filler) {
  std::vector<uint8_t> s;
  for (const auto &f : frames) {
    append(s, f);
    s.resize(s.size() + filler, 0);
  }
  return s;
}

// A substream whose header gives its size as 200000 bytes, a number that needs 18 bits. The
// OverflowDropsOneFrame case expects ZOR_PARSER_ERR_OVERFLOW for it.
std::vector<uint8_t> oversizedSubstream() {
  SubstreamRecord desc = simpleSubstreamRecord(0, 40);
  desc.longHeader = true;
  desc.frameSizeOverride = 200000;
  return makeSubstream(desc);
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores. Where the options are left out, the defaults of CaptureOptions apply.
const StreamCase kStreams[] = {
    {"CoreBE16", [] { return concat(coreFrames(6, Layout::kBE16)); }},
    {"CoreLE16", [] { return concat(coreFrames(6, Layout::kLE16)); }},
    {"CoreBE14", [] { return concat(coreFrames(6, Layout::kBE14)); }},
    {"CoreLE14", [] { return concat(coreFrames(6, Layout::kLE14)); }},
    {"CoreSubstream", [] { return concat(coreSubstreamFrames(5, {0})); }},
    {"CoreTwoSubstreamsLE", [] { return concat(coreSubstreamFrames(5, {0, 1}, true)); }},
    {"CoreSubstreamFiller", [] { return withFiller(coreSubstreamFrames(6, {0}), 64); }},
    {"Substream", [] { return concat(substreamFrames(6, {0})); }},
    {"SubstreamPairLE", [] { return concat(substreamFrames(6, {0, 2}, true)); }},
    {"SubstreamFiller", [] { return withFiller(substreamFrames(6, {1}), 32); }},
    {"JunkBetweenCores",
     [] {
       // With cores of 1024 bytes the two groups start at 301 and 301 + 4096 + 777 = 5174, neither
       // a multiple of four. The test asks only that the result does not depend on the split, not
       // that these cores come out.
       auto f = coreFrames(8);
       std::vector<uint8_t> s = junk(301, 1);
       for (int i = 0; i < 4; ++i) append(s, f[i]);
       append(s, junk(777, 2));
       for (int i = 4; i < 8; ++i) append(s, f[i]);
       return s;
     }},
    {"KindChanges",
     [] {
       // The kind of frame changes twice at a frame boundary, from plain cores to substreams and
       // then to cores with a substream, so what was measured for one kind does not fit the next.
       std::vector<uint8_t> s = concat(coreFrames(4));
       append(s, concat(substreamFrames(4, {0})));
       append(s, concat(coreSubstreamFrames(4, {0})));
       return s;
     }},
    {"Oversized",
     [] {
       // The third frame is replaced by the oversized one. OverflowDropsOneFrame gives the
       // expected events for the same stream; here the error must also stay in place under random
       // splits.
       auto f = substreamFrames(6, {0});
       std::vector<uint8_t> s = concat({f[0], f[1], oversizedSubstream(), f[3], f[4], f[5]});
       return s;
     }},
    {"Noise", [] { return junk(20000, 3); }},
    {"UnalignedCore", [] {
       // Three bytes of junk move the first sync off the word grid, which is why this case sets
       // the first option, the one that lets a sync start at an odd position.
       std::vector<uint8_t> s = junk(3, 4);
       append(s, concat(coreFrames(5)));
       return s;
     }, CaptureOptions{true, false}},
};

class ChunkingInvariance : public ::testing::TestWithParam<StreamCase> {};

// Feeds the stream undivided, then byte by byte, then in four random splits, and wants identical
// events each time. A mistake that is the same for all splits passes here; the fixed event lists
// of EdgeCases are there to catch it.
TEST_P(ChunkingInvariance, SameFramesAndFlagsWhateverTheSplit) {
  const std::vector<uint8_t> stream = GetParam().build();
  const auto whole = captureAll(stream, wholeChunks(stream.size()), GetParam().options);
  EXPECT_EQ(captureAll(stream, byteChunks(stream.size()), GetParam().options), whole);
  // Fixed seeds keep the splits the same from run to run, and the seed in the message tells which
  // split failed.
  for (uint32_t seed = 1; seed <= 4; ++seed)
    EXPECT_EQ(captureAll(stream, randomChunks(stream.size(), seed), GetParam().options), whole)
        << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Streams, ChunkingInvariance, ::testing::ValuesIn(kStreams),
                         [](const auto &info) { return std::string(info.param.name); });

// Well-formed streams come back frame for frame.
TEST(Capture, WellFormedStreamsYieldEveryFrame) {
  // The nesting is stream, frame, byte. The frames stay separate so that the expected events can
  // be built from the same data that is joined for the input.
  const std::vector<std::vector<std::vector<uint8_t>>> streams = {
      coreFrames(6, Layout::kBE16), coreFrames(6, Layout::kLE16), coreFrames(6, Layout::kBE14),
      coreFrames(6, Layout::kLE14), coreSubstreamFrames(5, {0}),  coreSubstreamFrames(5, {0, 1, 2, 3}, true),
      substreamFrames(6, {0}),      substreamFrames(6, {1, 2}, true)};
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::vector<uint8_t> s = concat(streams[i]);
    EXPECT_EQ(captureAll(s, wholeChunks(s.size())), lockedRun(streams[i])) << "stream " << i;
  }
  // Filler up to a fixed frame period is learned at lock and skipped.
  for (const auto &f : {coreSubstreamFrames(6, {0}, false, 1024, 0), substreamFrames(6, {1}, false, 40, 0)}) {
    const std::vector<uint8_t> s = withFiller(f, 64);
    // The expected events are built from the frames without filler, so a delivered frame that
    // carried some of the 64 zero bytes would fail the comparison.
    EXPECT_EQ(captureAll(s, wholeChunks(s.size())), lockedRun(f));
  }
}

// Like StreamCase, but with the exact events to expect. Both the stream and the events are built
// when the test runs, usually from the same helper, so the two cannot drift apart.
struct EdgeCase {
  const char *name;
  std::function<std::vector<uint8_t>()> build;
  CaptureOptions options;
  std::function<std::vector<CaptureEvent>()> expected;
};
void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.name; }

// Three frames of the default size, then five of 2048 bytes (size field 2047). The tags run on
// from 0 to 7, so a lost or repeated frame shows even among frames of equal size.
std::vector<std::vector<uint8_t>> sizeChangeFrames() {
  CoreFrameHeader small, large;
  large.fsize = 2047;
  std::vector<std::vector<uint8_t>> f;
  for (int i = 0; i < 3; ++i) f.push_back(taggedCoreFrame(small, Layout::kBE16, static_cast<uint32_t>(i)));
  for (int i = 3; i < 8; ++i) f.push_back(taggedCoreFrame(large, Layout::kBE16, static_cast<uint32_t>(i)));
  return f;
}

// Damages the header CRC of the fourth of six frames, which leaves three frames before it and two
// after it to show how far the loss reaches.
std::vector<std::vector<uint8_t>> badCrcFrames() {
  auto f = substreamFrames(6, {0});
  SubstreamRecord bad = simpleSubstreamRecord(0, 40 + 3 * 4);
  bad.corruptCrc = true;
  f[3] = makeSubstream(bad);
  return f;
}

std::vector<std::vector<uint8_t>> shortSubstreamFrames() {
  auto f = substreamFrames(6, {0});
  SubstreamRecord bad = simpleSubstreamRecord(0, 40 + 3 * 4);
  bad.frameSizeOverride = 12;  // shorter than its own header
  f[3] = makeSubstream(bad);
  return f;
}

std::vector<uint8_t> misplacedSubstreamFrame() {
  // The substream starts 4 bytes after the end the core's size field gives.
  std::vector<uint8_t> f = coreFrames(1)[0];
  // These four zero bytes stand where a substream would have to begin. The capture finds no sync
  // there, so it takes the gap and the substream behind it as part of the core frame.
  f.resize(f.size() + 4, 0);
  append(f, makeSubstream(simpleSubstreamRecord(0, 40)));
  return f;
}

// Columns are name, stream, options and expected events. EndAfterTwoFrames differs from
// EndAfterThreeFrames because plain cores lock only on the third sync: two cores give one event
// with the sync and end flags and no frame, while the end of input is enough to bound the last of
// three.
const EdgeCase kEdgeCases[] = {
    {"Locked", [] { return concat(coreFrames(6)); }, {}, [] { return lockedRun(coreFrames(6)); }},
    {"UnalignedSyncIgnored",
     [] {
       // Two zero bytes put each sync off the word grid. With the default options nothing is
       // found, not even a sync flag, and only the end event remains.
       std::vector<uint8_t> s(2, 0);
       append(s, concat(coreFrames(5)));
       return s;
     },
     {}, [] { return std::vector<CaptureEvent>{{0, kFlagEnd, {}}}; }},
    {"UnalignedSyncAllowed",
     [] {
       // The same bytes as in the case before, now with the first option set: all five frames come
       // out and the two leading zeros are not delivered.
       std::vector<uint8_t> s(2, 0);
       append(s, concat(coreFrames(5)));
       return s;
     },
     {true, false}, [] { return lockedRun(coreFrames(5)); }},
    {"LongRunWithoutSync",
     [] {
       // 16388 bytes after a sync: measuring gives up at 16385 and the
       // search starts again with the next byte.
       std::vector<uint8_t> s(4 + 16388, 0);
       // A lone core sync with nothing valid behind it. The 4 + 16388 = 16392 bytes are a multiple
       // of four, so the real cores that follow stay on the grid that the default options need.
       const uint8_t sync[4] = {0x7F, 0xFE, 0x80, 0x01};
       std::memcpy(s.data(), sync, 4);
       append(s, concat(coreFrames(5)));
       return s;
     },
     {}, [] { return lockedRun(coreFrames(5)); }},
    {"SizeChange", [] { return concat(sizeChangeFrames()); }, {},
     [] {
       auto f = sizeChangeFrames();
       std::vector<CaptureEvent> e = lockedRun(f);
       // Index 3 is the first of the larger frames. The change of size costs no frame; it shows
       // only in the flags of this event.
       e[3].flags = kFlagSync | kFlagLock | kFlagFrame;  // measured again, locked again
       return e;
     }},
    {"EndAfterThreeFrames", [] { return concat(coreFrames(3)); }, {}, [] { return lockedRun(coreFrames(3)); }},
    {"EndAfterTwoFrames", [] { return concat(coreFrames(2)); }, {},
     [] { return std::vector<CaptureEvent>{{0, kFlagSync | kFlagEnd, {}}}; }},
    {"MisplacedSubstreamIsCoreData", [] { return repeatFrames(misplacedSubstreamFrame(), 4); }, {},
     [] {
       const auto f = misplacedSubstreamFrame();
       return lockedRun({f, f, f, f});
     }},
    {"BadSubstreamCrc", [] { return concat(badCrcFrames()); }, {},
     [] {
       // The frame before the bad header cannot be confirmed and is lost.
       auto f = badCrcFrames();
       // The damaged f[3] and the f[2] before it are gone, and f[4] locks afresh. The two
       // substream frames left over both come out, unlike the two plain cores of
       // EndAfterTwoFrames.
       return std::vector<CaptureEvent>{{0, kFlagSync | kFlagLock | kFlagFrame, f[0]},
                                        {0, kFlagFrame, f[1]},
                                        {0, kFlagSync | kFlagLock | kFlagFrame, f[4]},
                                        {0, kFlagFrame, f[5]},
                                        {0, kFlagEnd, {}}};
     }},
    {"SubstreamShorterThanHeader", [] { return concat(shortSubstreamFrames()); }, {},
     [] {
       // Refused at its sizes: the frame before it is lost as after a bad CRC.
       auto f = shortSubstreamFrames();
       return std::vector<CaptureEvent>{{0, kFlagSync | kFlagLock | kFlagFrame, f[0]},
                                        {0, kFlagFrame, f[1]},
                                        {0, kFlagSync | kFlagLock | kFlagFrame, f[4]},
                                        {0, kFlagFrame, f[5]},
                                        {0, kFlagEnd, {}}};
     }},
    {"NoResyncMode", [] { return concat(sizeChangeFrames()); }, {false, true},
     [] {
       // With the second option set, kFlagLock is expected neither at the start nor at the change
       // of size, while kFlagSync still marks both places. The frames are the same eight as in
       // SizeChange.
       std::vector<CaptureEvent> e = lockedRun(sizeChangeFrames(), kFlagSync | kFlagFrame);
       e[3].flags = kFlagSync | kFlagFrame;
       return e;
     }},
    {"OverflowDropsOneFrame",
     [] {
       auto f = substreamFrames(6, {0});
       return concat({f[0], f[1], oversizedSubstream(), f[3], f[4], f[5]});
     },
     {},
     [] {
       auto f = substreamFrames(6, {0});
       // The overflow is an event of its own, with the error code but no flags and no frame.
       // Unlike after a bad CRC, the frame before it is still delivered; capture then locks again
       // on f[3].
       return std::vector<CaptureEvent>{{0, kFlagSync | kFlagLock | kFlagFrame, f[0]},
                                        {0, kFlagFrame, f[1]},
                                        {ZOR_PARSER_ERR_OVERFLOW, 0, {}},
                                        {0, kFlagSync | kFlagLock | kFlagFrame, f[3]},
                                        {0, kFlagFrame, f[4]},
                                        {0, kFlagFrame, f[5]},
                                        {0, kFlagEnd, {}}};
     }},
};

class EdgeCases : public ::testing::TestWithParam<EdgeCase> {};

// Both runs are held to the written list and not to each other, so an error that is common to the
// two ways of feeding is caught as well.
TEST_P(EdgeCases, EventsMatchWholeAndByteWise) {
  const EdgeCase &c = GetParam();
  const std::vector<uint8_t> s = c.build();
  const auto expected = c.expected();
  EXPECT_EQ(captureAll(s, wholeChunks(s.size()), c.options), expected);
  EXPECT_EQ(captureAll(s, byteChunks(s.size()), c.options), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EdgeCases, ::testing::ValuesIn(kEdgeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What one capture call returned. The frame pointer refers to memory the parser holds, so nothing
// here frees it; it is null when the call delivered no frame.
struct Call {
  zorInt32 rc;
  zorUInt32 flags;
  zorUInt32 consumed;
  zorUInt8 *frame;
  zorUInt32 frameBytes;
};

class CallLevel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZORDecParser_SAPI_Create(&p_), 0); }
  void TearDown() override { ZORDecParser_SAPI_Destroy(p_); }
  // Offers n bytes from the offset on and moves the offset past what was consumed. The flags go
  // both ways: inFlags carries kFlagEnd in, and c.flags holds the answer. The caller must keep
  // offset + n within the vector.
  Call call(const std::vector<uint8_t> &s, zorUInt32 &offset, zorUInt32 n, zorUInt32 inFlags = 0) {
    Call c{};
    zorUInt32 left = n;
    const zorUInt32 before = offset;
    c.flags = inFlags;
    c.rc = ZORDecParser_SAPI_CaptureFrame(p_, s.data(), &offset, &left, &c.flags, &c.frame, &c.frameBytes);
    c.consumed = offset - before;
    // The offset and the remaining count must agree: of 4096 bytes offered with 2052 consumed,
    // 2044 are left.
    EXPECT_EQ(left, n - c.consumed);
    return c;
  }
  zorUInt32 inputNeeded() {
    // Starts from a value the tests never expect, so a query that succeeds without writing its
    // result is noticed.
    zorUInt32 n = 99;
    EXPECT_EQ(ZORDecParser_SAPI_GetInputNeeded(p_, &n), 0);
    return n;
  }
  ZORDecParserInstance *p_ = nullptr;
};

TEST_F(CallLevel, FirstLockOnOneBuffer) {
  const auto f = coreFrames(4);
  const std::vector<uint8_t> s = concat(f);
  zorUInt32 off = 0;
  EXPECT_EQ(inputNeeded(), 0u);
  Call c = call(s, off, static_cast<zorUInt32>(s.size()));
  EXPECT_EQ(c.rc, 0);
  EXPECT_EQ(c.flags, kFlagSync | kFlagLock | kFlagFrame);
  EXPECT_EQ(c.consumed, 2 * 1024u + 4);  // two frames and the third one's sync
  ASSERT_EQ(c.frameBytes, 1024u);
  EXPECT_EQ(0, std::memcmp(c.frame, f[0].data(), 1024));

  c = call(s, off, static_cast<zorUInt32>(s.size() - off));
  EXPECT_EQ(c.flags, kFlagFrame);
  // Frame 2 and the sync behind it were taken in by the first call, so this frame comes out
  // without new input. A call that consumes nothing can still deliver a frame.
  EXPECT_EQ(c.consumed, 0u);
  EXPECT_EQ(0, std::memcmp(c.frame, f[1].data(), 1024));

  c = call(s, off, static_cast<zorUInt32>(s.size() - off));
  EXPECT_EQ(c.flags, kFlagFrame);
  // Three of the 1024 bytes' worth of sync were not new to the parser's reading of frame 3: its
  // own sync came with the first call, so 1020 bytes finish it and 4 more are the next sync,
  // ending at offset 3076.
  EXPECT_EQ(c.consumed, 1024u);  // the rest of frame 3 and frame 4's sync
  EXPECT_EQ(0, std::memcmp(c.frame, f[2].data(), 1024));

  // The last 1020 bytes complete frame 4, but no sync follows to confirm its end, so it is held
  // back.
  c = call(s, off, static_cast<zorUInt32>(s.size() - off));
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.frame, nullptr);
  EXPECT_EQ(c.frameBytes, 0u);
  EXPECT_EQ(inputNeeded(), 4u);  // waiting for the next sync

  // With no input left, kFlagEnd bounds the held frame. The answer has only the frame flag, so a
  // caller must go on calling until kFlagEnd itself comes back, or it would lose the last frame.
  c = call(s, off, 0, kFlagEnd);
  EXPECT_EQ(c.flags, kFlagFrame);
  EXPECT_EQ(0, std::memcmp(c.frame, f[3].data(), 1024));
  c = call(s, off, 0, kFlagEnd);
  EXPECT_EQ(c.flags, kFlagEnd);
  EXPECT_EQ(c.frame, nullptr);
}

TEST_F(CallLevel, ByteWiseDecisionWaitsForTheNextByte) {
  const auto f = coreFrames(5);
  const std::vector<uint8_t> s = concat(f);
  zorUInt32 off = 0;
  // Offset 3 * 1024 + 3 = 3075 is the last of the four sync bytes. The loop stops just before it
  // is offered, when two frames have come out.
  const zorUInt32 lastSyncByte = 3 * 1024 + 3;  // frame 4's sync, which ends frame 3
  int frames = 0;
  while (off < lastSyncByte) {
    Call c = call(s, off, 1);
    if (c.frame) ++frames;
  }
  EXPECT_EQ(frames, 2);
  Call c = call(s, off, 1);
  EXPECT_EQ(c.consumed, 1u);
  EXPECT_EQ(c.frame, nullptr);
  // The byte after the sync is offered but not consumed while frame 3 is delivered; the next call
  // takes that same byte. A caller that steps on by the bytes it offered, and not by the offset,
  // would skip it here.
  c = call(s, off, 1);
  EXPECT_EQ(c.consumed, 0u);
  ASSERT_NE(c.frame, nullptr);
  EXPECT_EQ(0, std::memcmp(c.frame, f[2].data(), 1024));
  c = call(s, off, 1);
  EXPECT_EQ(c.consumed, 1u);
  EXPECT_EQ(c.frame, nullptr);
}

// A seek to a frame start: lock and the measured lengths are kept, the
// frames from there come out without a new search.
TEST(Reset, AfterSeekToAFrameStartCaptureGoesOn) {
  const std::vector<std::vector<std::vector<uint8_t>>> streams = {coreFrames(8), substreamFrames(8, {0, 1}),
                                                                  coreSubstreamFrames(8, {0}, true)};
  for (size_t k = 0; k < streams.size(); ++k) {
    const auto &f = streams[k];
    ParserHarness h;
    // The fourth frame has no sync behind it, so getting four frames back also shows that the run
    // was drained to its end before the reset.
    const std::vector<uint8_t> head = concat({f[0], f[1], f[2], f[3]});
    ASSERT_EQ(framesOf(h.run(head, randomChunks(head.size(), 3))).size(), 4u);
    ASSERT_EQ(ZORDecParser_SAPI_Reset(h.parser()), 0);
    zorUInt32 n = 0;
    ZORDecParser_SAPI_GetInputNeeded(h.parser(), &n);
    // After the reset the parser asks for just the four bytes of a sync, where a new parser
    // reports 0.
    EXPECT_EQ(n, 4u);
    // f[4] is left out, as a seek would do. The tail must still begin exactly at a frame start for
    // the kept lengths to hold.
    const std::vector<uint8_t> tail = concat({f[5], f[6], f[7]});
    const auto events = h.run(tail, randomChunks(tail.size(), 4));
    EXPECT_EQ(framesOf(events), (std::vector<std::vector<uint8_t>>{f[5], f[6], f[7]})) << "stream " << k;
    ASSERT_FALSE(events.empty());
    // Neither the sync nor the lock flag is set, which is the sign that no new search took place.
    EXPECT_EQ(events[0].flags, kFlagFrame) << "stream " << k;
  }
}

TEST_F(CallLevel, ResetOnForeignDataSearchesAgain) {
  const auto f = coreFrames(8);
  ParserHarness h;
  h.run(concat({f[0], f[1], f[2]}), {3072});
  ASSERT_EQ(ZORDecParser_SAPI_Reset(h.parser()), 0);
  // The tail begins with 200 zero bytes where the parser expects a sync, so the kept lock cannot
  // be used. Being a multiple of four, they leave the cores on the word grid.
  std::vector<uint8_t> tail(200, 0);
  append(tail, concat({f[3], f[4], f[5], f[6]}));
  const auto events = h.run(tail, {tail.size()});
  EXPECT_EQ(framesOf(events), (std::vector<std::vector<uint8_t>>{f[3], f[4], f[5], f[6]}));
  EXPECT_NE(events[0].flags & kFlagSync, 0u);
}

// Passes null for one argument at a time with the others valid, so each check is reached on its
// own.
TEST(Capture, NullArgumentsAreRefused) {
  ZORDecParserInstance *p = nullptr;
  ASSERT_EQ(ZORDecParser_SAPI_Create(&p), 0);
  const zorUInt8 in[4] = {};
  zorUInt32 off = 0, left = 4, flags = 0, bytes = 0;
  zorUInt8 *frame = nullptr;
  EXPECT_EQ(ZORDecParser_SAPI_CaptureFrame(nullptr, in, &off, &left, &flags, &frame, &bytes), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_CaptureFrame(p, nullptr, &off, &left, &flags, &frame, &bytes), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_CaptureFrame(p, in, nullptr, &left, &flags, &frame, &bytes), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_CaptureFrame(p, in, &off, nullptr, &flags, &frame, &bytes), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_CaptureFrame(p, in, &off, &left, nullptr, &frame, &bytes), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_CaptureFrame(p, in, &off, &left, &flags, nullptr, &bytes), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_CaptureFrame(p, in, &off, &left, &flags, &frame, nullptr), -2001);
  // The refused calls must leave the caller's counters untouched, so the same input can be offered
  // again.
  EXPECT_EQ(left, 4u);
  EXPECT_EQ(off, 0u);
  EXPECT_EQ(ZORDecParser_SAPI_Initialize(nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_Deinitialize(nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_Create(nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_Reset(nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_AllowUnalignedSyncWord(nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_SetNoResyncMode(nullptr, 1), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_GetInputNeeded(p, nullptr), -2001);
  EXPECT_EQ(ZORDecParser_SAPI_Destroy(p), 0);
}

// The object lives in caller memory of exactly the reported size.
TEST(Capture, RunsInCallerMemoryOfTheReportedSize) {
  const zorUInt32 size = ZORDecParser_SAPI_GetSizeOf();
  ASSERT_GT(size, 131072u);
  // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 131081
  // would become 131088.
  void *mem = std::aligned_alloc(16, (size + 15) / 16 * 16);
  ASSERT_NE(mem, nullptr);
  // Fills the memory with a non-zero pattern, so that Initialize has to set up what the capture
  // relies on instead of finding zeros by chance.
  std::memset(mem, 0xCD, size);
  auto *p = static_cast<ZORDecParserInstance *>(mem);
  ASSERT_EQ(ZORDecParser_SAPI_Initialize(p), 0);
  const auto f = coreFrames(4);
  const std::vector<uint8_t> s = concat(f);
  zorUInt32 off = 0, left = static_cast<zorUInt32>(s.size()), flags = 0, bytes = 0;
  zorUInt8 *frame = nullptr;
  ASSERT_EQ(ZORDecParser_SAPI_CaptureFrame(p, s.data(), &off, &left, &flags, &frame, &bytes), 0);
  EXPECT_EQ(bytes, 1024u);
  // Deinitialize is paired with Initialize and leaves the memory to the caller, who frees it next.
  // Destroy belongs to objects made by Create.
  EXPECT_EQ(ZORDecParser_SAPI_Deinitialize(p), 0);
  std::free(mem);
}

// A run of sync words is no frame: nothing may wrap a copy length, and the
// stream behind it is found.
TEST(CaptureFaults, RepeatedSyncWordsDoNotBreakCapture) {
  std::vector<uint8_t> s;
  for (int i = 0; i < 64; ++i) append(s, {0x7F, 0xFE, 0x80, 0x01});
  const auto f = coreFrames(6);
  append(s, concat(f));
  for (const auto &chunks : {wholeChunks(s.size()), byteChunks(s.size())}) {
    const auto frames = framesOf(captureAll(s, chunks));
    // Must stop the test on failure, because the iterator end() - 4 below needs at least four
    // frames. The first two cores may be lost while the parser works its way out of the 256 bytes
    // of sync words.
    ASSERT_GE(frames.size(), 4u);
    for (const auto &fr : frames) EXPECT_GE(fr.size(), 96u);
    const std::vector<std::vector<uint8_t>> tail(frames.end() - 4, frames.end());
    EXPECT_EQ(tail, (std::vector<std::vector<uint8_t>>{f[2], f[3], f[4], f[5]}));
  }
}

// The shortest core frame the capture takes is 96 bytes (size field 95); a
// sync word repeating sooner is frame data, so 92-byte frames come out only
// as the 184-byte pairs the sync words bound.
TEST(CaptureFaults, ShortestCoreFrameIsNinetySixBytes) {
  // The chunking is passed as a function because three streams of different length are split in
  // each round.
  for (const auto &chunks : {std::function<std::vector<size_t>(size_t)>(wholeChunks),
                             std::function<std::vector<size_t>(size_t)>(byteChunks)}) {
    CoreFrameHeader h;
    h.fsize = 95;
    const auto f = coreFrames(6, Layout::kBE16, h);
    ASSERT_EQ(f[0].size(), 96u);
    const auto s = concat(f);
    EXPECT_EQ(captureAll(s, chunks(s.size())), lockedRun(f));

    h.fsize = 91;
    const auto shortFrames = coreFrames(8, Layout::kBE16, h);
    ASSERT_EQ(shortFrames[0].size(), 92u);
    const auto t = concat(shortFrames);
    const auto got = framesOf(captureAll(t, chunks(t.size())));
    // Without this check an empty result would pass, as the loop below would have nothing to
    // compare.
    EXPECT_FALSE(got.empty());
    for (const auto &fr : got) EXPECT_EQ(fr.size(), 184u);

    // One byte short of the limit, searched at every byte.
    h.fsize = 94;
    auto oddFrames = coreFrames(8, Layout::kBE16, h);
    for (auto &fr : oddFrames) fr.resize(95);  // the builder pads to whole 16-bit words
    const auto u = concat(oddFrames);
    // Frames of 95 bytes start at offsets such as 95 and 190, off the word grid, so the first
    // option is needed. The delivered size is again that of two frames, 2 * 95 = 190.
    const auto gotOdd = framesOf(captureAll(u, chunks(u.size()), {true, false}));
    EXPECT_FALSE(gotOdd.empty());
    for (const auto &fr : gotOdd) EXPECT_EQ(fr.size(), 190u);
  }
}

// A short frame followed by a frame with a large header: the carried-over
// header overlaps its destination when it moves to the slot start.
TEST(CaptureFaults, CarriedOverHeaderMayOverlapItsDestination) {
  std::vector<std::vector<uint8_t>> f;
  f.push_back(makeSubstream(simpleSubstreamRecord(0, 4)));
  for (int i = 0; i < 4; ++i) {
    SubstreamRecord desc = simpleSubstreamRecord(0, 40 + static_cast<uint32_t>(i) * 4);
    // Each header carries 200 bytes of text in a letter of its own, from a to d, so bytes damaged
    // or mixed up by the move show in the comparison.
    desc.assets[0].infoText.assign(200, static_cast<uint8_t>('a' + i));
    f.push_back(makeSubstream(desc));
  }
  // This is the condition for the overlap: the header moves down by less than 200 bytes while it
  // is more than 200 bytes long, so source and destination share bytes.
  ASSERT_LT(f[0].size(), 200u);
  const std::vector<uint8_t> s = concat(f);
  EXPECT_EQ(captureAll(s, wholeChunks(s.size())), lockedRun(f));
  EXPECT_EQ(captureAll(s, byteChunks(s.size())), lockedRun(f));
}

// The caller may convert a delivered frame in place; the frames after it
// must not suffer, whatever sits behind the frame in the capture buffer.
TEST(CaptureFaults, CallerMayOverwriteDeliveredFrames) {
  const std::vector<std::vector<std::vector<uint8_t>>> streams = {coreFrames(5), substreamFrames(5, {0}),
                                                                  substreamFrames(5, {0, 1}, true),
                                                                  coreSubstreamFrames(5, {0})};
  for (const auto &f : streams) {
    const std::vector<uint8_t> s = concat(f);
    ParserHarness h;
    const auto events = h.run(s, randomChunks(s.size(), 9), [](ZORDecParserInstance *p) {
      ZORDecParserBitstreamInfo *info = nullptr;
      ASSERT_EQ(ZORDecParser_SAPI_GetBitstreamInfo(p, &info), 0);
      // Overwrites the whole delivered frame in the parser's own memory. The frames can match at
      // the end only if the harness copies each one before this hook runs and the parser never
      // reads those bytes again.
      std::memset(const_cast<zorUInt8 *>(info->pFrame), 0xEE, info->frameBytes);
    });
    EXPECT_EQ(framesOf(events), f);
  }
}

}  // namespace
}  // namespace zortest
