/*
 * Drives the file reader through its C interface, from opening an input to its end. Builders make
 * streams of numbered frames and store them raw, in an HD container or inside a WAV; the reader
 * has to give the numbers back in order, also after seeks. Opened ties a temporary file to a
 * reader over it, while the configuration tests take a bare ReaderBlock and initialise it
 * themselves. Later tests put callbacks over memory behind the reader, then feed it layer files
 * set from slot 0 upwards. Error codes are compared exactly, so changing one in the reader shows
 * up here.
 */
#include "zor_file_reader.h"
#include "zor_layered_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fileio/zor_file_reader_instance.h"
#include "support/core_frame_builder.h"
#include "support/hd_container_builder.h"
#include "support/layer_builder.h"
#include "support/output_capture.h"
#include "support/wav_fixture.h"

namespace {

using namespace zortest;

// In a raw stream of these frames, frame n starts at byte (n - 1) x 1536, so frame 94 starts at
// 142848. The seek tests rely on this arithmetic.
constexpr uint32_t kFrameBytes = 1536;  // 512 samples at 48 kHz

// Core frames, each carrying its number (from 1) near its end so that
// frames can be told apart.
std::vector<Bytes> coreFrames(int n) {
  // The size field holds the length less one, 1535 for 1536 bytes. The tags below are written at
  // places counted from kFrameBytes, so the built frame must be at least that long.
  CoreFrameHeader h;
  h.fsize = kFrameBytes - 1;
  const Bytes frame = buildCoreFrame(h);
  std::vector<Bytes> frames;
  for (int i = 1; i <= n; ++i) {
    Bytes f = frame;
    // The high byte goes to offset 1528 and the low byte to 1529, where Opened::next() picks them
    // up: frame 300 would carry 1 and 44. Numbering starts at 1 because next() returns 0 for the
    // end of the input.
    f[kFrameBytes - 8] = static_cast<uint8_t>(i >> 8);
    f[kFrameBytes - 7] = static_cast<uint8_t>(i);
    frames.push_back(f);
  }
  return frames;
}

// A 16-bit WAV carrying the stream: every 16-bit sample holds two stream
// bytes, little-endian, which the WAV read hands out in stream order.
Bytes wavCarrier(const Bytes &stream) {
  WavFixture f;
  f.data = stream;
  // Stream bytes 01 02 are stored as 02 01. The bound i + 1 < size leaves the last byte of an odd
  // stream in place and skips the loop for an empty one.
  for (size_t i = 0; i + 1 < f.data.size(); i += 2) std::swap(f.data[i], f.data[i + 1]);
  return buildWav(f);
}

HdPresentationRecord presentation(uint32_t frames) {
  HdPresentationRecord p;
  p.numFrames = frames;
  // Widened before the multiplication, so a large frame count does not wrap at 32 bits.
  p.numSamples = uint64_t{frames} * 512;
  p.channelMask = 0x000F;
  return p;
}

// Builds a constant-rate container around the frames. A presentation with numFrames 0, the
// default, means "count the frames given" and is replaced as a whole, other fields included. A
// test that alters a field therefore starts from a non-zero count, such as presentation(50).
Bytes hdCbr(const std::vector<Bytes> &frames, std::vector<HdChunk> extra = {},
            HdPresentationRecord p = presentation(0)) {
  if (p.numFrames == 0) p = presentation(static_cast<uint32_t>(frames.size()));
  HdHeaderRecord h;
  h.streamBits = kHdCorePresent;
  HdCoreRecord c;
  c.framePayloadBytes = kFrameBytes;
  std::vector<HdChunk> chunks = {hdHeaderChunk(h), hdCoreChunk(c), hdPresentationChunk(p)};
  // Extra chunks, such as a timecode, land after the presentation and before the stream, so the
  // metadata precede the first frame in the file.
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(hdStreamChunk(joinFrames(frames)));
  return buildHdContainer(chunks);
}

struct ReaderBlock {
  // aligned_alloc wants a size that is a multiple of the alignment, so the reader's size is
  // rounded up to 8: 1001 would become 1008. The memory is only allocated here; the test must call
  // Initialize before the block is destroyed, because the destructor de-initialises whatever it
  // holds.
  ReaderBlock() : block(static_cast<uint8_t *>(std::aligned_alloc(8, (ZORDecFileReader_SAPI_GetSizeOf() + 7) & ~7u))) {}
  ~ReaderBlock() {
    ZORDecFileReader_SAPI_Deinitialize(reader());
    std::free(block);
  }
  ZORDecFileReaderInstance *reader() { return reinterpret_cast<ZORDecFileReaderInstance *>(block); }
  uint8_t *block;
};

// A reader over a file written from the bytes.
struct Opened {
  // Members are destroyed in reverse order, so the reader in mem is de-initialised before path and
  // dir go. Keep dir declared ahead of mem.
  explicit Opened(const Bytes &bytes) {
    path = dir.file("stream.bin");
    writeWholeFile(path, bytes);
    OutputCapture capture;
    // Kept rather than asserted: GoogleTest's fatal assertions cannot be used in a constructor,
    // and some tests expect opening to fail. Tests that go on to read check it first.
    result = ZORDecFileReader_SAPI_Initialize(mem.block, path.c_str());
  }
  ZORDecFileReaderInstance *r() { return mem.reader(); }
  // The frame number carried by the next frame, 0 at the end, -1 on error.
  int next(zorUInt32 *flagsOut = nullptr) {
    zorUInt8 *frame = nullptr;
    zorUInt32 size = 0, flags = 0;
    if (ZORDecFileReader_SAPI_ReadFrame(r(), &frame, &size, &flags) < 0) return -1;
    // Reached only after a successful read, so on an error the caller's variable keeps its earlier
    // value.
    if (flagsOut) *flagsOut = flags;
    // A null frame counts as the end only together with the end flag. Without the flag it gives
    // -1, as a frame of the wrong size does, so neither can pass for a clean end.
    if (!frame) return (flags & ZOR_FILE_READER_FLAG_END) ? 0 : -1;
    if (size != kFrameBytes) return -1;
    return frame[kFrameBytes - 8] << 8 | frame[kFrameBytes - 7];
  }
  TempDir dir;
  std::string path;
  ReaderBlock mem;
  int result = 0;
};

// A way of storing the same frames. The makers capture nothing, so the lambdas convert to plain
// function pointers, and the name tells a failing test's trace which storage was in use.
struct Kind {
  const char *name;
  Bytes (*make)(const std::vector<Bytes> &);
};
const Kind kKinds[] = {
    {"raw", [](const std::vector<Bytes> &f) { return joinFrames(f); }},
    {"hd", [](const std::vector<Bytes> &f) { return hdCbr(f); }},
    {"wav", [](const std::vector<Bytes> &f) { return wavCarrier(joinFrames(f)); }},
};

TEST(FileReader, ReadsEveryFrameInOrderThenEnds) {
  const auto frames = coreFrames(30);
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    Opened o(k.make(frames));
    ASSERT_EQ(o.result, 0);
    zorUInt32 flags = 0;
    EXPECT_EQ(o.next(&flags), 1);
    EXPECT_TRUE(flags & ZOR_FILE_READER_FLAG_FRAME);
    // Fatal, so that one lost frame stops the run instead of reporting each later number as wrong
    // too.
    for (int i = 2; i <= 30; ++i) ASSERT_EQ(o.next(), i);
    EXPECT_EQ(o.next(&flags), 0);
    EXPECT_EQ(flags & ZOR_FILE_READER_FLAG_END, ZOR_FILE_READER_FLAG_END);
    // The end is lasting: another read gives the end again, not an error and not the first frame.
    EXPECT_EQ(o.next(), 0);
  }
}

TEST(FileReader, SeekFrameGivesThatFrameNextAndFlagsTheSeekOnce) {
  const auto frames = coreFrames(40);
  for (const Kind &k : kKinds) {
    SCOPED_TRACE(k.name);
    Opened o(k.make(frames));
    ASSERT_EQ(o.result, 0);
    // One frame is read first, so the seeks start from a reader already under way.
    ASSERT_EQ(o.next(), 1);
    // The order covers a jump forward, one back, the last frame, the first frame and forward
    // again. After frame 40 there is no next frame, hence the target < 40 test below.
    for (zorUInt64 target : {17u, 3u, 40u, 1u, 25u}) {
      zorUInt64 found = 0;
      ASSERT_EQ(ZORDecFileReader_SAPI_SeekFrame(o.r(), target, &found), 0);
      EXPECT_EQ(found, target);
      zorUInt32 flags = 0;
      EXPECT_EQ(o.next(&flags), static_cast<int>(target));
      EXPECT_TRUE(flags & ZOR_FILE_READER_FLAG_SEEK_DONE);
      if (target < 40) {
        EXPECT_EQ(o.next(&flags), static_cast<int>(target + 1));
        EXPECT_FALSE(flags & ZOR_FILE_READER_FLAG_SEEK_DONE);
      }
    }
  }
}

TEST(FileReader, SeekEdgeCases) {
  const auto frames = coreFrames(100);
  Opened raw(joinFrames(frames));
  Opened hd(hdCbr(frames));
  ASSERT_EQ(raw.result, 0);
  ASSERT_EQ(hd.result, 0);
  zorUInt64 f = 0;
  // Frames are numbered from 1, so 0 is refused, with a code that depends on the type of file. A
  // time of 0 is refused for a raw stream as well.
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekFrame(raw.r(), 0, &f), ZOR_FILE_READER_ERR_ZERO_REQUEST);
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekFrame(hd.r(), 0, &f), ZOR_FILE_READER_ERR_HD_FRAME_ZERO);
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekTime(raw.r(), 0, &f), ZOR_FILE_READER_ERR_ZERO_REQUEST);
  // Beyond the end: frame 101, just past the last frame.
  ASSERT_EQ(ZORDecFileReader_SAPI_SeekFrame(raw.r(), 5000, &f), 0);
  EXPECT_EQ(f, 101u);
  EXPECT_EQ(raw.next(), 0);
  // 1000 ms of 512-sample frames at 48 kHz: frame 93 at 142848.
  ASSERT_EQ(ZORDecFileReader_SAPI_SeekTime(raw.r(), 1000, &f), 0);
  // 1000 ms is 48000 samples, and 48000 / 512 = 93.75, cut to 93. That is the number of whole
  // frames skipped, 93 x 1536 = 142848 bytes, so the next frame read is number 94.
  EXPECT_EQ(f, 93u);
  // The seek beyond the end left the reader at its end. This seek has to clear that mark, or the
  // read below would report the end instead of frame 94.
  EXPECT_EQ(raw.r()->descriptor.readBuffer.endOfData, 0u);
  EXPECT_EQ(ftello(raw.r()->descriptor.file), 142848);
  EXPECT_EQ(raw.next(), 94);
  ASSERT_EQ(ZORDecFileReader_SAPI_SeekTime(hd.r(), 1000, &f), 0);
  EXPECT_EQ(f, 94u);  // the seek index counts frames from 1
  EXPECT_EQ(hd.next(), 94);
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekFrame(nullptr, 1, &f), ZOR_FILE_READER_ERR_ARGUMENT);
}

TEST(FileReader, SummaryPerType) {
  const auto frames = coreFrames(50);
  Opened raw(joinFrames(frames));
  Opened hd(hdCbr(frames));
  ZORDecFileInfo *info = nullptr;
  ASSERT_EQ(ZORDecFileReader_SAPI_GetFileInfo(raw.r(), &info), 0);
  EXPECT_EQ(info->numFrames, 50u);
  EXPECT_EQ(info->frameBytes, kFrameBytes);
  EXPECT_EQ(info->samplesPerFrame, 512u);
  EXPECT_EQ(info->sampleRate, 48000u);
  // 50 x 512 = 25600 samples; 25600 x 1000 / 48000 = 533.3, cut to 533 ms. The same length is
  // expected of the container.
  EXPECT_EQ(info->durationMs, 50u * 512 * 1000 / 48000);
  EXPECT_EQ(info->speakerMask, 0u);
  ASSERT_EQ(ZORDecFileReader_SAPI_GetFileInfo(hd.r(), &info), 0);
  EXPECT_EQ(info->numFrames, 50u);
  // Container channel mask 0x000F becomes speaker mask 0x3F. Four mask bits yield six speakers, so
  // the channel count must come from the speaker mask, not from the bits in the file.
  EXPECT_EQ(info->speakerMask, 0x3Fu);
  EXPECT_EQ(info->numChannels, 6u);
  EXPECT_EQ(info->durationMs, 50u * 512 * 1000 / 48000);
  zorUInt32 type = 0;
  ASSERT_EQ(ZORDecFileReader_SAPI_GetFileType(hd.r(), &type), 0);
  EXPECT_EQ(type, static_cast<zorUInt32>(ZOR_FILE_TYPE_HD));
  ZORDecAuxBitstreamData *aux = nullptr;
  ASSERT_EQ(ZORDecFileReader_SAPI_GetAuxBitstreamData(hd.r(), &aux), 0);
  // The valid marks follow the chunks hdCbr() wrote: presentation, header and core are there,
  // extension and timecode are not. A raw stream carries no such chunks.
  EXPECT_EQ(aux->presentationValid, 1u);
  EXPECT_EQ(aux->headerValid, 1u);
  EXPECT_EQ(aux->coreValid, 1u);
  EXPECT_EQ(aux->extValid, 0u);
  EXPECT_EQ(aux->timecodeValid, 0u);
  EXPECT_EQ(aux->core.Frame_Payload_In_Bytes, kFrameBytes);
  ASSERT_EQ(ZORDecFileReader_SAPI_GetAuxBitstreamData(raw.r(), &aux), 0);
  EXPECT_EQ(aux->presentationValid + aux->headerValid, 0u);
  // A presentation rate of 0 gives duration 0 and -3001.
  HdPresentationRecord zero = presentation(50);
  // presentation(50) has a non-zero count, so hdCbr() keeps this record and its zero rate. The
  // code comes from opening the file, before any read.
  zero.maxSampleRate = 0;
  Opened z(hdCbr(frames, {}, zero));
  EXPECT_EQ(z.result, ZOR_FILE_READER_ERR_ARGUMENT);
}

TEST(FileReader, ChannelMaskTable) {
  EXPECT_EQ(zorFileReaderChannelMaskToSpkrOutMask(0x000F), 0x3Fu);
  EXPECT_EQ(zorFileReaderChannelMaskToSpkrOutMask(0xFFFF), 0x1FFFFFFu);
  // One mask bit can name a pair, and the two speakers need not be neighbours: the two bits of
  // 0x8020 set four speaker bits, 13, 15, 23 and 24. With all 16 mask bits set, 25 speakers
  // result.
  EXPECT_EQ(zorFileReaderChannelMaskToSpkrOutMask(0x8020), 0x180A000u);
  EXPECT_EQ(zorFileReaderCountBits(0x1FFFFFF), 25u);
}

TEST(FileReader, TimecodeSeeks) {
  const auto frames = coreFrames(20);
  HdPresentationRecord p = presentation(20);
  p.codecDelay = 480;
  HdTimecodeRecord tc;
  tc.frameRate = 3;  // 25 fps
  tc.startSamples = 48000ull * 3600;
  const Bytes file = hdCbr(frames, {hdTimecodeChunk(tc)}, p);
  Opened o(file);
  ASSERT_EQ(o.result, 0);
  // The codec delay is taken off the start: 172800000 - 480 = 172799520. Frame numbers are the
  // distance from here divided by 512 and rounded. A distance of 0 gives frame 0, which is
  // refused.
  const zorUInt64 start = tc.startSamples - 480;
  zorUInt64 f = 0;
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekTimecodeSamples(o.r(), start, &f),
            ZOR_FILE_READER_ERR_HD_FRAME_ZERO);
  // The first four arguments are hours, minutes, seconds and frames. One hour exactly lies 480
  // samples after the start: 480 / 512 = 0.94, rounded to frame 1.
  ASSERT_EQ(ZORDecFileReader_SAPI_SeekTimecode(o.r(), 1, 0, 0, 0, 1, 0, &f), 0);
  EXPECT_EQ(f, 1u);
  EXPECT_EQ(o.next(), 1);
  // Frame 5 starts 4 x 512 samples after the start; half a frame rounds up.
  ASSERT_EQ(ZORDecFileReader_SAPI_SeekTimecodeSamples(o.r(), start + 4 * 512 + 256, &f), 0);
  EXPECT_EQ(f, 5u);
  EXPECT_EQ(o.next(), 5);
  // 1:00:00:05 at 25 fps is 9600 samples after 1 h, 10080 after the
  // start: 19.7 frames, rounded to 20.
  ASSERT_EQ(ZORDecFileReader_SAPI_SeekTimecode(o.r(), 1, 0, 0, 5, 1, 0, &f), 0);
  EXPECT_EQ(f, 20u);
  EXPECT_EQ(o.next(), 20);

  Opened raw(joinFrames(frames));
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekTimecode(raw.r(), 1, 0, 0, 0, 1, 0, &f),
            ZOR_FILE_READER_ERR_NOT_HD);
  // Each refusal has its own code: no container at all, a container without a timecode chunk, and
  // a timecode whose frame rate is not accepted. The last is looked for at the seek, so the result
  // of opening is left unchecked.
  Opened noTc(hdCbr(frames));
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekTimecode(noTc.r(), 1, 0, 0, 0, 1, 0, &f),
            ZOR_FILE_READER_ERR_NO_TIMECODE);
  HdTimecodeRecord badRate = tc;
  badRate.frameRate = 12;
  Opened bad(hdCbr(frames, {hdTimecodeChunk(badRate)}, p));
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekTimecode(bad.r(), 1, 0, 0, 0, 1, 0, &f),
            ZOR_FILE_READER_ERR_TIMECODE);
  // Samples per frame 0: no division, -3011 for both timecode seeks.
  HdPresentationRecord noSpf = p;
  noSpf.samplesPerFrame = 0;
  Opened zs(hdCbr(frames, {hdTimecodeChunk(tc)}, noSpf));
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekTimecode(zs.r(), 1, 0, 0, 0, 1, 0, &f),
            ZOR_FILE_READER_ERR_NO_SUMMARY);
  // 5000 samples lie well past the start, so the refusal cannot come from the frame-zero rule
  // tested above.
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekTimecodeSamples(zs.r(), start + 5000, &f),
            ZOR_FILE_READER_ERR_NO_SUMMARY);
}

TEST(FileReader, OpenFailuresAndNames) {
  ReaderBlock mem;
  OutputCapture capture;
  EXPECT_EQ(ZORDecFileReader_SAPI_Initialize(nullptr, nullptr), ZOR_FILE_READER_ERR_ARGUMENT);
  // Four bytes into an 8-aligned block is misaligned, and Initialize refuses the address. A null
  // name, as in the next call, is allowed and gives a reader with no file.
  EXPECT_EQ(ZORDecFileReader_SAPI_Initialize(mem.block + 4, nullptr), ZOR_FILE_READER_ERR_ARGUMENT);
  ASSERT_EQ(ZORDecFileReader_SAPI_Initialize(mem.block, nullptr), 0);
  zorUInt8 *frame = nullptr;
  zorUInt32 size = 0, flags = 0;
  EXPECT_EQ(ZORDecFileReader_SAPI_ReadFrame(mem.reader(), &frame, &size, &flags),
            ZOR_FILE_READER_ERR_NOT_OPEN);
  // Arguments are checked before the state: with no file open, a null frame pointer still gives
  // the argument code, not the not-open one.
  EXPECT_EQ(ZORDecFileReader_SAPI_ReadFrame(mem.reader(), nullptr, &size, &flags),
            ZOR_FILE_READER_ERR_ARGUMENT);
  ZORDecFileInfo *info = nullptr;
  EXPECT_EQ(ZORDecFileReader_SAPI_GetFileInfo(mem.reader(), &info), ZOR_FILE_READER_ERR_NOT_OPEN);
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_FileName(mem.reader(), "/nonexistent/x"),
            ZOR_FILE_READER_ERR_OPEN);
  EXPECT_EQ(ZORDecFileReader_SAPI_ReadFrame(mem.reader(), &frame, &size, &flags),
            ZOR_FILE_READER_ERR_NOT_OPEN);
  // A name of 256 characters is refused, not cut to another name.
  TempDir dir;
  // Directory, slash and fill come to exactly 255 characters, the longest name accepted here. The
  // file really exists under this name, so a reader that dropped the 256th character would open it
  // and return 0 below.
  const std::string cut = dir.path() + "/" + std::string(255 - dir.path().size() - 1, 'a');
  ASSERT_EQ(cut.size(), 255u);
  writeWholeFile(cut, joinFrames(coreFrames(3)));
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_FileName(mem.reader(), (cut + "b").c_str()),
            ZOR_FILE_READER_ERR_ARGUMENT);
  EXPECT_EQ(mem.reader()->isOpen, 0u);
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_FileName(mem.reader(), cut.c_str()), 0);
  // Refused at initialisation too, with the reader set up all the same: it
  // de-initialises and takes a name afterwards.
  {
    ReaderBlock other;
    // The pattern makes sure that the zero in isOpen was written by Initialize and was not there
    // by chance.
    std::memset(other.block, 0xA5, ZORDecFileReader_SAPI_GetSizeOf());
    EXPECT_EQ(ZORDecFileReader_SAPI_Initialize(other.block, (cut + "b").c_str()), ZOR_FILE_READER_ERR_ARGUMENT);
    EXPECT_EQ(other.reader()->isOpen, 0u);
    EXPECT_EQ(ZORDecFileReader_SAPI_ReadFrame(other.reader(), &frame, &size, &flags), ZOR_FILE_READER_ERR_NOT_OPEN);
    EXPECT_EQ(ZORDecFileReader_SAPI_Deinitialize(other.reader()), 0);
    // Set up again because the destructor of the block de-initialises it once more, and because
    // the reader has to take a name after the refusal.
    ASSERT_EQ(ZORDecFileReader_SAPI_Initialize(other.block, nullptr), 0);
    EXPECT_EQ(ZORDecFileReader_SAPI_Config_FileName(other.reader(), cut.c_str()), 0);
  }
  // A WAV that fails its open keeps its handle until the next open closes
  // it (the sanitizer build would report the leak).
  WavFixture badWav;
  badWav.formatTag = 3;
  writeWholeFile(dir.file("bad.wav"), buildWav(badWav));
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_FileName(mem.reader(), dir.file("bad.wav").c_str()),
            ZOR_FILE_READER_ERR_OPEN);
  // A good file opens on the same reader straight after the failed one, so a failure does not
  // block later opens.
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_FileName(mem.reader(), cut.c_str()), 0);
  Opened o(joinFrames(coreFrames(3)));
  EXPECT_EQ(o.next(), 1);
  EXPECT_EQ(o.next(), 2);
}

// Data that end inside a sample: the last read brings no bytes although the
// end test still sees data; the reader ends instead of reading for ever.
TEST(FileReader, ReadThatBringsNothingEndsTheInput) {
  WavFixture f;
  Bytes stream = joinFrames(coreFrames(2));
  stream.push_back(0);  // 3073 bytes: 1536 samples and a byte
  Opened o(wavCarrier(stream));
  ASSERT_EQ(o.result, 0);
  int frames = 0;
  // The limit of ten turns a reader that never ends into a failing check below instead of a
  // hanging test. Two frames need far fewer reads.
  for (int i = 0; i < 10; ++i) {
    zorUInt8 *frame = nullptr;
    zorUInt32 size = 0, flags = 0;
    ASSERT_GE(ZORDecFileReader_SAPI_ReadFrame(o.r(), &frame, &size, &flags), 0);
    if (flags & ZOR_FILE_READER_FLAG_END) break;
    frames += frame != nullptr;
  }
  // Only an upper limit: the test is about reaching the end, not about how many frames come out
  // before the odd byte.
  EXPECT_LE(frames, 2);
  zorUInt8 *frame = nullptr;
  zorUInt32 size = 0, flags = 0;
  ASSERT_GE(ZORDecFileReader_SAPI_ReadFrame(o.r(), &frame, &size, &flags), 0);
  EXPECT_TRUE(flags & ZOR_FILE_READER_FLAG_END);
}

TEST(FileReader, WavDataDeclaredLongerThanTheFileReadsToTheFileEnd) {
  // A cut file, and one whose writer could not know the length: every frame
  // that is there is read, then the input ends.
  const Bytes stream = joinFrames(coreFrames(30));
  // The stream holds 30 x 1536 = 46080 bytes. The first case declares 56080, the second the
  // largest 32-bit value.
  for (uint32_t declared : {static_cast<uint32_t>(stream.size()) + 10000, 0xFFFFFFFFu}) {
    SCOPED_TRACE(declared);
    WavFixture f;
    f.data = stream;
    // The swap of wavCarrier() is repeated because the declared length has to be set on the
    // fixture before the WAV is built.
    for (size_t i = 0; i + 1 < f.data.size(); i += 2) std::swap(f.data[i], f.data[i + 1]);
    f.dataLength = declared;
    Opened o(buildWav(f));
    ASSERT_EQ(o.result, 0);
    for (int i = 1; i <= 30; ++i) ASSERT_EQ(o.next(), i);
    EXPECT_EQ(o.next(), 0);
    ZORDecFileInfo *info = nullptr;
    ASSERT_EQ(ZORDecFileReader_SAPI_GetFileInfo(o.r(), &info), 0);
    // The count must come from the bytes present: 46080 / 1536 = 30, where the declared 56080
    // would give 36.
    EXPECT_EQ(info->numFrames, 30u);
  }
}

// The reader over storage of the caller's: a stream held in memory.
struct MemoryStream {
  Bytes bytes;
  // Stays at or below bytes.size(): memRead() subtracts it from the size, which would wrap
  // otherwise, and memSeek() refuses positions past the end.
  size_t pos = 0;
  int opens = 0;
  bool refuseSeek = false;
};

// These callbacks return 1 for success and 0 for failure, unlike the reader's own functions, where
// 0 is success. Opening rewinds, so a stream can be opened again.
zorInt32 memOpen(void *u) {
  static_cast<MemoryStream *>(u)->pos = 0;
  ++static_cast<MemoryStream *>(u)->opens;
  return 1;
}
zorInt32 memClose(void *) { return 1; }
// At the end it copies nothing, sets the count to 0 and still returns 1. The end is told by
// memEnd(), not by a failed read.
zorInt32 memRead(zorUInt8 *buffer, zorUInt32 max, zorUInt32 *count, void *u) {
  auto *m = static_cast<MemoryStream *>(u);
  const size_t n = std::min<size_t>(max, m->bytes.size() - m->pos);
  std::memcpy(buffer, m->bytes.data() + m->pos, n);
  m->pos += n;
  *count = static_cast<zorUInt32>(n);
  return 1;
}
zorInt32 memEnd(void *u) {
  auto *m = static_cast<MemoryStream *>(u);
  return m->pos >= m->bytes.size();
}
zorInt32 memSeek(zorUInt64 offset, zorUInt32 base, void *u) {
  auto *m = static_cast<MemoryStream *>(u);
  // A refusal leaves the position as it was. A target equal to the size is allowed and puts the
  // stream at its end.
  if (m->refuseSeek || offset + base > m->bytes.size()) return 0;
  m->pos = offset + base;
  return 1;
}
zorInt32 memNo(void *) { return 0; }
// Returns 0 and leaves both outputs alone. The seek to frame 7 below succeeds with this callback
// in place.
zorInt32 memIndex(const zorSeekRequest *, zorUInt64 *, zorUInt64 *, void *) { return 0; }
zorInt32 memSize(zorUInt64 *size, void *u) {
  *size = static_cast<MemoryStream *>(u)->bytes.size();
  return 1;
}
// A template, so that each metadata callback gets a function of its own pointer type. It reports
// that there is nothing and does not write the pointer.
template <typename T>
zorInt32 memNone(T **, void *) {
  return 0;
}

TEST(FileReader, CallbacksPutAnyStorageBehindTheReader) {
  ReaderBlock mem;
  ASSERT_EQ(ZORDecFileReader_SAPI_Initialize(mem.block, nullptr), 0);
  MemoryStream m{joinFrames(coreFrames(12))};
  // One null callback: refused, nothing changes.
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_Callbacks(
                mem.reader(), memOpen, memClose, memRead, memEnd, memSeek, memNo, memNo, memIndex,
                memSize, memNone<zorHDAudioPresentation>, memNone<zorHDFileHeader>, nullptr,
                memNone<zorHDCoreSSMetadata>, memNone<zorHDExtSSMetadata>, &m),
            ZOR_FILE_READER_ERR_ARGUMENT);
  // Still the reader itself, its value before the call. The null timecode callback stands in the
  // middle of the list, so this shows that the arguments ahead of it were not taken over
  // piecemeal.
  EXPECT_EQ(mem.reader()->callbacks.userData, mem.reader());
  ASSERT_EQ(ZORDecFileReader_SAPI_Config_Callbacks(
                mem.reader(), memOpen, memClose, memRead, memEnd, memSeek, memNo, memNo, memIndex,
                memSize, memNone<zorHDAudioPresentation>, memNone<zorHDFileHeader>,
                memNone<zorHDTimecode>, memNone<zorHDCoreSSMetadata>, memNone<zorHDExtSSMetadata>,
                &m),
            0);
  // The name is no path here. Setting it makes the reader call memOpen(), which opens counts.
  ASSERT_EQ(ZORDecFileReader_SAPI_Config_FileName(mem.reader(), "memory"), 0);
  EXPECT_EQ(m.opens, 1);
  ZORDecFileInfo *info = nullptr;
  ASSERT_EQ(ZORDecFileReader_SAPI_GetFileInfo(mem.reader(), &info), 0);
  EXPECT_EQ(info->numFrames, 12u);
  zorUInt64 f = 0;
  ASSERT_EQ(ZORDecFileReader_SAPI_SeekFrame(mem.reader(), 7, &f), 0);
  zorUInt8 *frame = nullptr;
  zorUInt32 size = 0, flags = 0;
  ASSERT_EQ(ZORDecFileReader_SAPI_ReadFrame(mem.reader(), &frame, &size, &flags), 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[kFrameBytes - 7], 7);
  EXPECT_TRUE(flags & ZOR_FILE_READER_FLAG_SEEK_DONE);
  // The seek callback failing gives -3006.
  m.refuseSeek = true;
  // The callback only has to return 0 for the seek to fail; the stream itself is unchanged.
  EXPECT_EQ(ZORDecFileReader_SAPI_SeekFrame(mem.reader(), 10, &f), ZOR_FILE_READER_ERR_SEEK);
}

TEST(FileReader, CreateAndDestroy) {
  ZORDecFileReaderInstance *r = nullptr;
  EXPECT_EQ(ZORDecFileReader_SAPI_Create(nullptr, nullptr), ZOR_FILE_READER_ERR_ARGUMENT);
  ASSERT_EQ(ZORDecFileReader_SAPI_Create(&r, nullptr), 0);
  EXPECT_NE(ZORDecFileReader_SAPI_GetParser(r), nullptr);
  EXPECT_EQ(ZORDecFileReader_SAPI_GetParser(nullptr), nullptr);
  // No file has been named, so there is no position to report.
  EXPECT_EQ(ZORDecFileReader_SAPI_GetFileOffset(r), -1);
  EXPECT_EQ(ZORDecFileReader_SAPI_Destroy(r), 0);
  EXPECT_EQ(ZORDecFileReader_SAPI_Destroy(nullptr), ZOR_FILE_READER_ERR_ARGUMENT);
}

}  // namespace

namespace {

// Layered mode: frames split by the layer builder into a base and
// enhancement layers come back rebuilt byte for byte.
struct LayeredFiles {
  // targets[i] is rebuilt from its own base frame (the whole target when
  // there are no enhancement layers).
  LayeredFiles(std::vector<Bytes> &targets, LayerSplit split, int frames) {
    // One file per layer: index 0 is the base, n the n-th enhancement layer, so the index is also
    // the slot the layer is set in.
    std::vector<Bytes> files(static_cast<size_t>(split.enhancements) + 1);
    for (int i = 0; i < frames; ++i) {
      // Sizes change from frame to frame: base 200, 216, 232 bytes, target 600, 637, 674. Neither
      // a fixed frame size nor even lengths can be taken for granted.
      split.base = plainSubstreamFrame(200 + 16 * i, static_cast<uint8_t>(i));
      Bytes target = split.base;
      if (split.enhancements > 0) {
        target = plainSubstreamFrame(600 + 37 * i, static_cast<uint8_t>(0x40 + i));
        // Target and base agree in the first 100 bytes, which fits even the smallest base of 200.
        std::copy(split.base.begin(), split.base.begin() + 100, target.begin());
      }
      targets.push_back(target);
      const auto layers = splitFrame(target, split);
      for (size_t n = 0; n < layers.size(); ++n) files[n].insert(files[n].end(), layers[n].begin(), layers[n].end());
    }
    for (size_t n = 0; n < files.size(); ++n) {
      paths.push_back(dir.file("layer" + std::to_string(n)));
      writeWholeFile(paths.back(), files[n]);
    }
  }
  TempDir dir;
  std::vector<std::string> paths;
};

TEST(FileReaderLayered, FramesRebuiltFromTheLayers) {
  for (int enh : {0, 1, 3, 7}) {
    for (bool layeredBase : {false, true}) {
      // The trace number joins both settings: 31 is three enhancement layers over a layered base,
      // 70 is seven over a plain one.
      SCOPED_TRACE(enh * 10 + layeredBase);
      LayerSplit split;
      split.enhancements = enh;
      split.layeredBase = layeredBase;
      if (enh == 0 && layeredBase) continue;  // a layered base needs commands above it
      std::vector<Bytes> targets;
      LayeredFiles files(targets, split, 6);
      ReaderBlock mem;
      OutputCapture quiet;
      ASSERT_EQ(ZORDecFileReader_SAPI_Initialize(mem.block, nullptr), 0);
      // Slots are filled from the base upwards, because a slot above a gap is refused. Seven
      // enhancement layers use all slots, 0 to 7.
      for (size_t n = 0; n < files.paths.size(); ++n)
        ASSERT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(mem.reader(), files.paths[n].c_str(),
                                                                static_cast<zorUInt32>(n)),
                  0);
      for (size_t i = 0; i < targets.size(); ++i) {
        zorUInt8 *frame = nullptr;
        zorUInt32 size = 0, flags = 0;
        ASSERT_EQ(ZORDecFileReader_SAPI_ReadFrame(mem.reader(), &frame, &size, &flags), 0) << i;
        ASSERT_EQ(Bytes(frame, frame + size), targets[i]) << i;
        // The whole flag word is compared: the lock flag comes with the first frame only, and no
        // other flag may appear.
        EXPECT_EQ(flags, ZOR_FILE_READER_FLAG_FRAME | (i == 0 ? ZOR_FILE_READER_FLAG_LOCK : 0u));
        // The eight bytes after the frame, outside the reported size, must read as zero.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(frame[size + k], 0) << "padding " << k;
      }
      zorUInt8 *frame = nullptr;
      zorUInt32 size = 0, flags = 0;
      // Layered input ends with a code of its own together with the end flag, not with 0 as in the
      // other modes.
      EXPECT_EQ(ZORDecFileReader_SAPI_ReadFrame(mem.reader(), &frame, &size, &flags), ZORLAR_BASE_END);
      EXPECT_EQ(flags, ZOR_FILE_READER_FLAG_END);
      EXPECT_EQ(frame, nullptr);
      zorUInt64 f = 0;
      // Layered mode cannot seek; frame and time seeks both give the seek code.
      EXPECT_EQ(ZORDecFileReader_SAPI_SeekFrame(mem.reader(), 1, &f), ZOR_FILE_READER_ERR_SEEK);
      EXPECT_EQ(ZORDecFileReader_SAPI_SeekTime(mem.reader(), 10, &f), ZOR_FILE_READER_ERR_SEEK);
    }
  }
}

TEST(FileReaderLayered, ConfigurationErrors) {
  LayerSplit split;
  split.enhancements = 2;
  std::vector<Bytes> targets;
  LayeredFiles files(targets, split, 2);
  ReaderBlock mem;
  OutputCapture quiet;
  ASSERT_EQ(ZORDecFileReader_SAPI_Initialize(mem.block, nullptr), 0);
  ZORDecFileReaderInstance *r = mem.reader();
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(r, files.paths[1].c_str(), 1),
            ZOR_FILE_READER_ERR_ARGUMENT);  // a gap below
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(r, files.paths[0].c_str(), 8),
            ZOR_FILE_READER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(r, nullptr, 0), ZOR_FILE_READER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(r, "/nonexistent/l", 0), ZOR_FILE_READER_ERR_OPEN);
  // The open that failed just above must leave slot 0 free, or this call would be refused as a
  // slot in use.
  ASSERT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(r, files.paths[0].c_str(), 0), 0);
  EXPECT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(r, files.paths[0].c_str(), 0),
            ZOR_FILE_READER_ERR_ARGUMENT);  // slot in use
  ASSERT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(r, files.paths[1].c_str(), 1), 0);
  // The top layer missing: the frame is rebuilt from the layers there are
  // (the base alone here), or reported; reading never stops the process.
  zorUInt8 *frame = nullptr;
  zorUInt32 size = 0, flags = 0;
  const zorInt32 rc = ZORDecFileReader_SAPI_ReadFrame(r, &frame, &size, &flags);
  EXPECT_TRUE(rc == 0 || rc == ZOR_FILE_READER_ERR_LAYERED) << rc;
}

// A layer file that is not layered audio at all: a critical code, -3005
// and the end flag.
TEST(FileReaderLayered, CriticalCodesEndTheInput) {
  TempDir dir;
  const std::string junk = dir.file("junk");
  writeWholeFile(junk, Bytes(200, 0x11));
  ReaderBlock mem;
  OutputCapture quiet;
  ASSERT_EQ(ZORDecFileReader_SAPI_Initialize(mem.block, nullptr), 0);
  // Setting the file succeeds although its content is junk. The bytes are judged at the first
  // read.
  ASSERT_EQ(ZORDecFileReader_SAPI_Config_Layered_FileName(mem.reader(), junk.c_str(), 0), 0);
  zorUInt8 *frame = nullptr;
  zorUInt32 size = 0, flags = 0;
  EXPECT_EQ(ZORDecFileReader_SAPI_ReadFrame(mem.reader(), &frame, &size, &flags), ZOR_FILE_READER_ERR_LAYERED);
  EXPECT_EQ(flags, ZOR_FILE_READER_FLAG_END);
  EXPECT_EQ(frame, nullptr);
}

}  // namespace
