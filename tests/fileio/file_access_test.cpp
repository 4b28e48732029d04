/*
 * Runs the file layer on small generated WAV, HD and raw files and checks opening, reading,
 * seeking, writing, seek lookup, dumping and closing. Builder helpers produce the bytes, a fixture
 * writes them to a temporary file and opens it, and the tests then work on the resulting
 * descriptor. That descriptor holds the detected type, the format data and the read position, so
 * many checks look at its fields as well as at the returned data. Failing calls are checked for
 * their message and for what they leave untouched.
 */
#include "fileio/zor_file_access.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/hd_container_builder.h"
#include "support/output_capture.h"
#include "support/wav_fixture.h"

namespace {

using namespace zortest;

// Repeatable pseudo-random bytes: equal arguments give equal data, so an expected payload can be
// rebuilt. The arithmetic wraps at 32 bits on purpose, and each byte is taken from the top of x,
// where a generator of this kind varies best.
Bytes pattern(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

// A descriptor over the bytes in a named temporary file, opened the way the
// file reader opens its inputs.
struct Opened {
  // Opening may fail, and the test then inspects result and log. The capture ends with the
  // constructor, so log holds the messages of the open call alone.
  explicit Opened(const Bytes &bytes, const char *name = "in.bin") {
    path = dir.file(name);
    writeWholeFile(path, bytes);
    d = std::make_unique<zorFileDescriptor>();
    OutputCapture capture;
    result = zorOpenBitstreamInputFile(path.c_str(), d.get());
    log = capture.text();
  }
  // Also runs after a failed open or an explicit close, so zorCloseFile has to accept a descriptor
  // that is already closed.
  ~Opened() { zorCloseFile(d.get()); }
  // Declared first and therefore destroyed last, when the file inside it has been closed.
  TempDir dir;
  std::string path;
  std::unique_ptr<zorFileDescriptor> d;
  int result = 0;
  std::string log;
};

// The extra chunks go between the presentation and the stream data, so they shift the position at
// which the payload starts.
Bytes hdFile(const Bytes &stream, const std::vector<HdChunk> &extra = {},
             HdHeaderRecord header = {}) {
  std::vector<HdChunk> chunks = {hdHeaderChunk(header), hdPresentationChunk({})};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(hdStreamChunk(stream));
  return buildHdContainer(chunks);
}

// The `between` chunks move the sample data away from its usual offset of 44.
Bytes wavFile(const Bytes &data, uint16_t bits = 16, std::vector<WavChunk> between = {}) {
  WavFixture f;
  f.bits = bits;
  f.data = data;
  f.between = std::move(between);
  return buildWav(f);
}

TEST(FileAccess, ClassificationAndOpenMessages) {
  // The type is checked on failure too: a WAV file with a bad format or an HD file without stream
  // data is still reported as its type, with result 0.
  struct Case {
    const char *name;
    Bytes bytes;
    int result;
    zorUInt32 type;
    const char *message;
  };
  const Bytes raw = pattern(100);
  const std::vector<Case> cases = {
      {"wav", wavFile(pattern(8)), 1, ZOR_FILE_TYPE_WAV, "SoftZorK5: [zorClassifyInputFile "},
      {"hd", hdFile(pattern(8)), 1, ZOR_FILE_TYPE_HD, "]found ZOR HD file"},
      {"raw", raw, 1, ZOR_FILE_TYPE_RAW, "]found PCM file"},
      // Too short for the WAV test, long enough for the HD one: a raw stream.
      {"raw of 8", Bytes(raw.begin(), raw.begin() + 8), 1, ZOR_FILE_TYPE_RAW, "found PCM file"},
      {"raw of 11", Bytes(raw.begin(), raw.begin() + 11), 1, ZOR_FILE_TYPE_RAW, "found PCM file"},
      {"raw of 5", Bytes(raw.begin(), raw.begin() + 5), 0, ZOR_FILE_TYPE_NONE,
       "failed to read the chunk Id"},
      {"RIFF but not WAVE", [] {
         WavFixture f;
         f.formType = "AVI ";
         return buildWav(f);
       }(), 1, ZOR_FILE_TYPE_RAW, "found PCM file"},
      {"WAV with a bad format", [] {
         WavFixture f;
         f.formatTag = 3;
         return buildWav(f);
       }(), 0, ZOR_FILE_TYPE_WAV, "format does not indicate PCM (0x0003)"},
      {"HD without stream data",
       buildHdContainer({hdHeaderChunk({}), hdPresentationChunk({})}), 0, ZOR_FILE_TYPE_HD,
       "okToContinue/0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.bytes);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.d->fileType, c.type);
    EXPECT_NE(o.log.find(c.message), std::string::npos) << o.log;
    // Expected even where result is 0, because this message concerns opening the file and not
    // recognising its content.
    EXPECT_NE(o.log.find("open file " + o.path + " OK!"), std::string::npos);
    if (c.type == ZOR_FILE_TYPE_RAW && c.result) {
      EXPECT_EQ(o.d->format.rawFileLength, c.bytes.size());
      zorUInt64 size = 0;
      EXPECT_EQ(zorGetLossyFileSize(o.d.get(), &size), 1);
      EXPECT_EQ(size, c.bytes.size());
    }
  }
  zorFileDescriptor d{};
  OutputCapture capture;
  EXPECT_EQ(zorOpenBitstreamInputFile("/nonexistent/zor.bin", &d), 0);
  EXPECT_NE(capture.text().find("failed to open file /nonexistent/zor.bin"), std::string::npos);
  // After a failed open there must be no handle left that a later close or read could use.
  EXPECT_EQ(d.file, nullptr);
}

// Random read sizes across many 32768-byte refills give back the payload, for
// every type; the read past the end fails and the file reports its end.
TEST(FileAccess, BufferedReadsOfAnySizeDeliverThePayload) {
  // 99538 bytes: three full buffers and a partial one. The length is even, so the byte swap below
  // leaves no unpaired byte.
  const Bytes payload = pattern(3 * ZOR_FILE_READ_BUFFER_BYTES + 1234, 7);
  // A WAV file hands samples out most significant byte first.
  Bytes swapped = payload;
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  struct Case {
    const char *name;
    Bytes file;
    const Bytes *expect;
  };
  const Case cases[] = {
      {"raw", payload, &payload},
      {"hd", hdFile(payload, {hdNaviChunk({1, 1, 4, {0}})}), &payload},
      {"wav", wavFile(payload, 16, {{"LIST", pattern(5)}}), &swapped},
  };
  // The fixed seed makes the read sizes the same on every run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.file);
    ASSERT_EQ(o.result, 1);
    Bytes got;
    while (got.size() < c.expect->size()) {
      // Sizes run from 1 to 9000, cut to what is left. Odd sizes split a 16-bit WAV sample between
      // two reads, and its bytes must still come out swapped.
      const size_t n = std::min<size_t>(1 + rng() % 9000, c.expect->size() - got.size());
      Bytes chunk(n);
      ASSERT_EQ(zorReadAudioDataFromFile(o.d.get(), chunk.data(), static_cast<zorUInt32>(n)), 1);
      got.insert(got.end(), chunk.begin(), chunk.end());
      // The end has to be reported right after the last byte is delivered, without a failed read
      // first.
      EXPECT_EQ(zorIsEndOfFile(o.d.get()), got.size() == c.expect->size() ? 1 : 0);
    }
    EXPECT_TRUE(got == *c.expect);
    uint8_t extra[4];
    EXPECT_EQ(zorReadAudioDataFromFile(o.d.get(), extra, 1), 0);
  }
}

TEST(FileAccess, WordOrderPerType) {
  // Bytes with different values show every swap. In the raw case 01 02 becomes 0x0201 and 03 04
  // becomes 0x0403, which together make 0x02010403.
  const Bytes payload = {0x01, 0x02, 0x03, 0x04, 0x7F, 0xFE, 0x80, 0x01};
  struct Case {
    const char *name;
    Bytes file;
    zorUInt32 w0, w1;
  };
  const Case cases[] = {
      {"hd", hdFile(payload), 0x01020304, 0x7FFE8001},
      {"raw", payload, 0x02010403, 0xFE7F0180},
      // Two little-endian 16-bit units per word, the first in the upper half:
      // the 16-bit samples reversed by the WAV read come back in file order.
      {"wav", wavFile(payload), 0x01020304, 0x7FFE8001},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.file);
    ASSERT_EQ(o.result, 1);
    zorUInt32 words[2] = {};
    // The length counts 32-bit words, not bytes: 2 words use up all 8 bytes, so the single word
    // asked for below must fail.
    ASSERT_EQ(zorFileStreamRead(o.d.get(), words, 2), 1);
    EXPECT_EQ(words[0], c.w0);
    EXPECT_EQ(words[1], c.w1);
    EXPECT_EQ(zorFileStreamRead(o.d.get(), words, 1), 0);
  }
}

TEST(FileAccess, SeeksPerType) {
  const Bytes payload = pattern(70000, 9);
  {
    // The WAV data start after a list chunk, not at byte 44.
    Opened o(wavFile(payload, 16, {{"LIST", pattern(10)}}));
    ASSERT_EQ(o.result, 1);
    // The list chunk takes 8 header bytes and 10 data bytes, which gives the 18.
    ASSERT_EQ(o.d->format.wav.dataStartPos, 44 + 18);
    // The two arguments are added: 40000 + 2 is the offset within the sample data. bytesConsumed
    // has to follow, while the file handle also includes the 62 bytes in front of the data.
    ASSERT_EQ(zorSeekInToFile(o.d.get(), 40000, 2), 1);
    EXPECT_EQ(o.d->format.wav.bytesConsumed, 40002u);
    EXPECT_EQ(ftello(o.d->file), 44 + 18 + 40002);
    uint8_t b[2];
    ASSERT_EQ(zorReadAudioDataFromFile(o.d.get(), b, 2), 1);
    // The sample at 40002 and 40003 comes out with its bytes exchanged. An odd offset would pair
    // bytes of two different samples.
    EXPECT_EQ(b[0], payload[40003]);
    EXPECT_EQ(b[1], payload[40002]);
    ASSERT_EQ(zorSeekInToFile(o.d.get(), 0, 0), 1);
    EXPECT_EQ(ftello(o.d->file), 44 + 18);
  }
  {
    Opened o(payload);
    ASSERT_EQ(o.result, 1);
    uint8_t b[4];
    // Reading first leaves buffered data behind. If the seek kept it, the next read would go on at
    // byte 4 instead of 65005.
    ASSERT_EQ(zorReadAudioDataFromFile(o.d.get(), b, 4), 1);
    ASSERT_EQ(zorSeekInToFile(o.d.get(), 65000, 5), 1);
    ASSERT_EQ(zorReadAudioDataFromFile(o.d.get(), b, 4), 1);
    EXPECT_EQ(0, std::memcmp(b, &payload[65005], 4));
  }
  {
    // HD: the offset is a file position in the stream data; the handle stays.
    Opened o(hdFile(payload));
    ASSERT_EQ(o.result, 1);
    const zorInt64 start = o.d->format.hd.streamData.startPos;
    const off_t handle = ftello(o.d->file);
    // Unlike the WAV case the offset counts from the start of the file, so the data start is added
    // here. 70000 - 69990 leaves 10 bytes.
    ASSERT_EQ(zorSeekInToFile(o.d.get(), static_cast<zorUInt64>(start) + 69990, 0), 1);
    EXPECT_EQ(ftello(o.d->file), handle);
    EXPECT_EQ(zorHDBytesToEnd(&o.d->format.hd), 10u);
    uint8_t b[10];
    ASSERT_EQ(zorReadAudioDataFromFile(o.d.get(), b, 10), 1);
    EXPECT_EQ(0, std::memcmp(b, &payload[69990], 10));
    EXPECT_EQ(zorIsEndOfFile(o.d.get()), 1);
    // Before the data start nothing is left to read.
    ASSERT_EQ(zorSeekInToFile(o.d.get(), 0, 0), 1);
    EXPECT_EQ(zorIsEndOfFile(o.d.get()), 1);
    EXPECT_EQ(zorReadAudioDataFromFile(o.d.get(), b, 1), 0);
  }
}

// A position past 2^31 is reached in several relative moves.
TEST(FileAccess, SeekBeyondTwoGigabytesOnASparseFile) {
  TempDir dir;
  const std::string path = dir.file("sparse.bin");
  const off_t at = (off_t{1} << 31) + 12345;
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const uint8_t mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Writing far past the end leaves a hole that reads as zeros, so the file takes little disk
    // space where the file system supports that. The zeros at the start also make it classify as a
    // raw stream.
    ASSERT_EQ(::pwrite(fd, mark, 4, at), 4);
    ASSERT_EQ(::ftruncate(fd, at + 100000), 0);
    ::close(fd);
  }
  zorFileDescriptor d{};
  OutputCapture capture;
  ASSERT_EQ(zorOpenBitstreamInputFile(path.c_str(), &d), 1);
  ASSERT_EQ(d.fileType, static_cast<zorUInt32>(ZOR_FILE_TYPE_RAW));
  EXPECT_EQ(d.format.rawFileLength, static_cast<zorUInt64>(at + 100000));
  // The parts add up to exactly `at`, where the marker begins.
  ASSERT_EQ(zorSeekInToFile(&d, static_cast<zorUInt64>(at) - 2, 2), 1);
  zorUInt32 w = 0;
  ASSERT_EQ(zorFileStreamRead(&d, &w, 1), 1);
  // DE AD is read as 0xADDE and BE EF as 0xEFBE, the first one in the upper half. A position cut
  // to 32 signed bits would miss the marker.
  EXPECT_EQ(w, 0xADDEEFBEu);
  zorCloseFile(&d);
}

TEST(FileAccess, WritesNeedAnOpenWritableDescriptor) {
  TempDir dir;
  const uint8_t bytes[3] = {1, 2, 3};
  zorFileDescriptor d{};
  OutputCapture capture;
  EXPECT_EQ(zorWriteAudioDataToFile(&d, bytes, 3), 0);  // never opened
  ASSERT_EQ(zorOpenAudioOutputPCMFile(dir.file("out.pcm").c_str(), &d), 1);
  EXPECT_EQ(d.fileType, static_cast<zorUInt32>(ZOR_FILE_TYPE_RAW));
  EXPECT_EQ(zorWriteAudioDataToFile(&d, bytes, 3), 1);
  zorCloseFile(&d);
  EXPECT_EQ(zorWriteAudioDataToFile(&d, bytes, 3), 0);  // closed
  EXPECT_EQ(readWholeFile(dir.file("out.pcm")), Bytes(bytes, bytes + 3));
  // With a real open handle in place, the refusals below can only come from the file type.
  d.file = std::tmpfile();
  d.fileType = 9;
  EXPECT_EQ(zorWriteAudioDataToFile(&d, bytes, 3), 0);
  EXPECT_NE(capture.text().find("unrecognised file type 9"), std::string::npos);
  d.fileType = ZOR_FILE_TYPE_HD;
  EXPECT_EQ(zorWriteAudioDataToFile(&d, bytes, 3), 0);
  EXPECT_NE(capture.text().find("Writing to HD files is currently not supported"),
            std::string::npos);
  zorCloseFile(&d);
  EXPECT_EQ(zorOpenAudioOutputPCMFile((dir.path() + "/no/such/dir").c_str(), &d), 0);
  EXPECT_NE(capture.text().find("failed to open file"), std::string::npos);
}

TEST(FileAccess, HeaderGettersOnlyForHd) {
  Opened hd(hdFile(pattern(16)));
  Opened raw(pattern(16));
  ASSERT_EQ(hd.result, 1);
  zorHDFileHeader *h = nullptr;
  zorHDCoreSSMetadata *c = nullptr;
  zorHDExtSSMetadata *e = nullptr;
  zorHDAudioPresentation *p = nullptr;
  zorHDTimecode *t = nullptr;
  // The file holds no core, extension or timecode chunk, yet those getters succeed: they depend on
  // the file type, not on the chunk being present.
  EXPECT_EQ(zorGetZORHDHeader(hd.d.get(), &h), 1);
  EXPECT_EQ(zorGetCoreSSMetadata(hd.d.get(), &c), 1);
  EXPECT_EQ(zorGetExtSSMetadata(hd.d.get(), &e), 1);
  EXPECT_EQ(zorGetAudioPresentationHeader(hd.d.get(), &p), 1);
  EXPECT_EQ(zorGetTimecodeHeader(hd.d.get(), &t), 1);
  // The getters return pointers into the descriptor, not copies, so a result must not be used once
  // the descriptor is closed or destroyed.
  EXPECT_EQ(h, &hd.d->format.hd.header);
  EXPECT_EQ(p, &hd.d->format.hd.presentation[0]);
  EXPECT_EQ(p->Samples_Per_Frame_At_Max_Fs, 512);
  zorHDFileHeader *untouched = h;
  // On failure the caller's pointer keeps its old value.
  EXPECT_EQ(zorGetZORHDHeader(raw.d.get(), &untouched), 0);
  EXPECT_EQ(untouched, h);
  zorUInt64 size = 99;
  EXPECT_EQ(zorGetLossyFileSize(hd.d.get(), &size), 0);
  // In contrast to the header getters, this call does write its output on failure, and sets it to
  // 0.
  EXPECT_EQ(size, 0u);
}

// Constant-rate positions from the frame payloads, VBR ones from the
// navigation table.
TEST(FileAccess, SeekIndex) {
  HdHeaderRecord cbr;
  // Without the VBR bit all frames have the same size, the sum of both payloads: 1000 + 24 = 1024
  // bytes.
  cbr.streamBits = kHdCorePresent | kHdExtPresent;
  HdCoreRecord core;
  core.framePayloadBytes = 1000;
  HdExtRecord ext;
  ext.framePayloadBytes = 24;
  Opened c(hdFile(pattern(100), {hdCoreChunk(core), hdExtChunk(ext)}, cbr));
  ASSERT_EQ(c.result, 1);
  const zorUInt64 cStart = static_cast<zorUInt64>(c.d->format.hd.streamData.startPos);
  struct CbrCase {
    zorInt32 type;
    zorUInt64 value, position, frame;
  };
  // Frame numbers start at 1, and a request for 0 is answered as frame 1. Frame n begins (n - 1) *
  // 1024 bytes after the data start, so frame 5 is at 4096.
  const CbrCase cbrCases[] = {
      {ZOR_SEEK_TIME_MS, 1, cStart, 1},              // 1 ms of 10.67 ms frames
      {ZOR_SEEK_TIME_MS, 0, cStart, 1},
      {ZOR_SEEK_TIME_MS, 1000, cStart + 93 * 1024, 94},  // 93.75 rounds up
      {ZOR_SEEK_FRAME, 0, cStart, 1},
      {ZOR_SEEK_FRAME, 5, cStart + 4 * 1024, 5},
  };
  for (const CbrCase &k : cbrCases) {
    zorSeekRequest r{k.type, k.value, {}};
    zorUInt64 pos = 0, frame = 0;
    ASSERT_EQ(zorIndexSeekTable(c.d.get(), &r, &pos, &frame), 1) << k.value;
    EXPECT_EQ(pos, k.position) << k.value;
    EXPECT_EQ(frame, k.frame) << k.value;
  }

  // A timecode request, made a frame request as the reader does.
  zorTimecode tc{};
  tc.seconds = 2;
  tc.frames = 5;
  tc.isValid = 1;
  zorUInt64 samples = 0, tcFrame = 0;
  ASSERT_EQ(zorTimecodeToSamples(&tc, 3, 48000, &samples), 1);  // 2.2 s at 25 fps
  EXPECT_EQ(samples, 105600u);
  // 105600 / 512 is 206.25, cut to 206 whole frames, and counting from 1 makes it frame 207.
  tcFrame = samples / 512 + 1;
  zorSeekRequest tr{ZOR_SEEK_FRAME, tcFrame, tc};
  zorUInt64 pos = 0, frame = 0;
  ASSERT_EQ(zorIndexSeekTable(c.d.get(), &tr, &pos, &frame), 1);
  EXPECT_EQ(frame, 207u);
  EXPECT_EQ(pos, cStart + 206 * 1024);

  HdHeaderRecord vbr;
  vbr.streamBits = kHdVbr | kHdNaviForVbr | kHdCorePresent;
  const Bytes data = pattern(100);
  auto vbrFile = [&](HdNaviRecord n, HdHeaderRecord h) {
    return hdFile(data, {hdNaviChunk(n)}, h);
  };
  // Four entries, one for every 16 frames, 4 bytes each. The values are offsets from the start of
  // the stream data.
  Opened v(vbrFile({4, 16, 4, {0, 0x00010000, 300, 0xFFFFFFFF}}, vbr));
  ASSERT_EQ(v.result, 1);
  const zorUInt64 vStart = static_cast<zorUInt64>(v.d->format.hd.streamData.startPos);
  struct VbrCase {
    zorUInt64 frame;
    int result;
    zorUInt64 position, frameOut;
  };
  // The entry index is (frame - 1) / 16 and the result is the first frame of that group: frame 20
  // uses entry 1 and lands on 17. Frame 64 uses the last entry, and 65 would need a fifth, so it
  // fails. 0xFFFFFFFF must be taken as unsigned.
  const VbrCase vbrCases[] = {
      {0, 1, vStart, 1},   {1, 1, vStart, 1},           {16, 1, vStart, 1},
      {17, 1, vStart + 65536, 17}, {20, 1, vStart + 65536, 17}, {33, 1, vStart + 300, 33},
      {64, 1, vStart + 0xFFFFFFFFull, 49}, {65, 0, 0, 65},
  };
  for (const VbrCase &k : vbrCases) {
    SCOPED_TRACE(k.frame);
    zorSeekRequest r{ZOR_SEEK_FRAME, k.frame, {}};
    zorUInt64 p = 0, f = 0;
    // The lookup must not disturb reading, so the cursor and the consumed count are compared
    // afterwards.
    const zorInt64 cursor = v.d->format.hd.streamData.cursor;
    ASSERT_EQ(zorIndexSeekTable(v.d.get(), &r, &p, &f), k.result);
    EXPECT_EQ(f, k.frameOut);
    if (k.result) {
      EXPECT_EQ(p, k.position);
    }
    EXPECT_EQ(v.d->format.hd.streamData.cursor, cursor);
    EXPECT_EQ(v.d->format.hd.streamData.bytesConsumed, 0u);
  }

  struct Failing {
    const char *name;
    HdNaviRecord navi;
    HdHeaderRecord header;
    const char *message;
  };
  // The table is in the file, but the header does not announce it, and that alone makes the lookup
  // fail.
  HdHeaderRecord noNaviBit = vbr;
  noNaviBit.streamBits = kHdVbr | kHdCorePresent;
  const Failing failing[] = {
      {"entry size 33", {2, 16, 33, {0, 64}}, vbr, "too large for local buffer 33"},
      {"interval 0", {2, 0, 4, {0, 64}}, vbr, nullptr},
      {"navigation bit clear", {2, 16, 4, {0, 64}}, noNaviBit, nullptr},
  };
  for (const Failing &k : failing) {
    SCOPED_TRACE(k.name);
    Opened o(vbrFile(k.navi, k.header));
    ASSERT_EQ(o.result, 1);
    uint8_t first = 0;
    // Moves the read position off its start, so that a failing lookup which merely reset it to the
    // beginning would be noticed.
    ASSERT_EQ(zorReadAudioDataFromFile(o.d.get(), &first, 1), 1);
    const zorHDStreamData before = o.d->format.hd.streamData;
    OutputCapture capture;
    zorSeekRequest r{ZOR_SEEK_FRAME, 20, {}};
    // 77 is a marker: a failed lookup has to leave the position output alone.
    zorUInt64 p = 77, f = 0;
    EXPECT_EQ(zorIndexSeekTable(o.d.get(), &r, &p, &f), 0);
    EXPECT_EQ(p, 77u);
    if (k.message) {
      EXPECT_NE(capture.text().find(k.message), std::string::npos);
    }
    EXPECT_EQ(o.d->format.hd.streamData.cursor, before.cursor);
    EXPECT_EQ(o.d->format.hd.streamData.bytesConsumed, before.bytesConsumed);
  }
  // A VBR file without a navigation table.
  Opened none(hdFile(data, {}, vbr));
  ASSERT_EQ(none.result, 1);
  OutputCapture capture;
  // The expected message is a debug-level one, so that level is enabled before the call.
  zorDebugEnablePriority(ZOR_DEBUG_DEBG);
  zorSeekRequest r{ZOR_SEEK_FRAME, 3, {}};
  zorUInt64 p = 0, f = 0;
  EXPECT_EQ(zorIndexSeekTable(none.d.get(), &r, &p, &f), 0);
  EXPECT_NE(capture.text().find("This is a VBR file but Navi table is invalid"), std::string::npos);
  // Samples per frame or rate of 0 give no time conversion.
  HdPresentationRecord zero;
  // The header is the constant-rate one, so the lookup gets as far as the time conversion, which
  // needs the samples per frame.
  zero.samplesPerFrame = 0;
  Opened z(buildHdContainer({hdHeaderChunk(cbr), hdPresentationChunk(zero), hdStreamChunk(data)}));
  zorSeekRequest t{ZOR_SEEK_TIME_MS, 500, {}};
  EXPECT_EQ(zorIndexSeekTable(z.d.get(), &t, &p, &f), 0);
}

TEST(FileAccess, DumpOfAnHdFile) {
  HdHeaderRecord h;
  // The header's clock and frame rate codes are dumped as text: 2 appears as 1.0/48000.0 and 4 as
  // 29.97 Drop. The timecode chunk's frame rate further down is printed as the bare number 3.
  h.timeCode = 2;
  h.tcFrameRate = 4;
  h.streamBits = kHdVbr | kHdNaviForVbr | kHdCorePresent | kHdExtPresent;
  // The count is printed as stored, although the dump goes through just eight presentation
  // records.
  h.numPresentations = 12;
  HdCoreRecord core;  // 48000, 1509, 0x000F, 2013
  HdExtRecord ext;
  ext.vbrForm = true;
  ext.avgBitRateKbps = 3000;
  ext.pbrBufferKb = 64;
  HdPresentationRecord p0;
  // These bits decide which optional lines appear: the core lines and the trim percentage are
  // printed for this presentation and are missing from the empty ones.
  p0.metadataBits = kHdBcCore | kHdBcCoreInfo | kHdLsbTrim;
  p0.numFrames = 900;
  p0.numSamples = 460000;
  p0.codecDelay = 480;
  p0.writeCoreTail = true;
  p0.bcSampleRate = 48000;
  p0.bcBitRateKbps = 1509;
  p0.bcChannelMask = 0x000F;
  p0.writeTrimTail = true;
  p0.lsbTrimPercent = 12;
  HdPresentationRecord p9 = p0;
  p9.index = 9;  // past the eight records: ignored
  HdTimecodeRecord tc;
  tc.frameRate = 3;
  Opened o(buildHdContainer({hdHeaderChunk(h), hdCoreChunk(core), hdExtChunk(ext),
                             hdPresentationChunk(p0), hdPresentationChunk(p9),
                             hdStreamChunk(pattern(77)), hdNaviChunk({3, 16, 4, {0, 1, 2}}),
                             hdTimecodeChunk(tc), hdBuildVersionChunk("build 7")}));
  ASSERT_EQ(o.result, 1);
  char *text = nullptr;
  size_t size = 0;
  // The memory stream sets text and size when it is flushed or closed, so neither may be read
  // before fclose. The buffer then belongs to the test, which has to free it.
  FILE *out = open_memstream(&text, &size);
  zorDumpFileInfo(o.d.get(), out);
  std::fclose(out);
  std::string expect =
      "\nZORHD File Info:\nZORHD Header Chunk\n\tZORHD Header Version build 7\n"
      "\tTimeCode reference clock=1.0/48000.0\n\tTimeCode Frame Rate=29.97 Drop\n"
      "\tVBR mask enabled\n\tVBR Navigation Table mask enabled\n\tCore Substream mask enabled\n"
      "\tExtension Substream mask enabled\n\tNum of Audio Presentations=12\n"
      "End ZORHD Header Chunk\n\n"
      "Begin Core SubStream Chunk\n\tCore Sample Rate=48000\n\tCore Encode BitRate=1509\n"
      "\tCore ChMask=15\n\tCore Frame Payload(Bytes)=2013\nEnd Core SubStream Chunk\n\n"
      "Begin Ext SubStream Chunk\n\tAvg BitRate=3000\n\tExt contains VBR component.\n"
      "\tPBR=n/a\n\tPBRBuffer=64\nEnd Ext SubStream Chunk\n\n"
      "Begin Audio Presentation Chunk\n\tAudio Presentation Index =0\n\tMax SampleRate=48000\n"
      "\tTotal Number of Frames=900\n\tTotal Number of samples per frame=512\n"
      "\tTotal Number of samples in original(@ Max SampleRate)=460000\n\tChannel Mask=15\n"
      "\tCodec delay in samples=480\n\tBackward Compatible Core Designated\n"
      "\tBackward Compatible Core SampleRate=48000\n\tBackward Compatible Core BitRate=1509\n"
      "\tBackward Compatible Core ChMask=15\n\tLSB Trim percentage=12\n\tVBR Encoding\n"
      "End Audio Presentation Chunk\n\n";
  // The seven unused records are printed as well, with zeros and without optional lines.
  // Presentation 9 leaves no trace in them.
  for (int i = 1; i < 8; ++i) {
    expect += "Begin Audio Presentation Chunk\n\tAudio Presentation Index =" + std::to_string(i) +
              "\n\tMax SampleRate=0\n\tTotal Number of Frames=0\n"
              "\tTotal Number of samples per frame=0\n"
              "\tTotal Number of samples in original(@ Max SampleRate)=0\n\tChannel Mask=0\n"
              "\tCodec delay in samples=0\nEnd Audio Presentation Chunk\n\n";
  }
  expect +=
      "Begin Stream Data Chunk\nEncoded Stream Size=77 bytes\nEnd Stream Data Chunk\n\n"
      "Begin Navigation Table Chunk\n\tNum of Entries=3\n\tFrame Interval=16\n"
      "\tBytes Per Entry=4\n\tSkipping printing of Navigation entries.\n"
      "End Navigation Table Chunk\n\n"
      "Begin Time code Chunk\n\tTime code clock =48000\n\tTimeCode Frame Rate=3\n"
      "End Time code Chunk\n\n"
      "Begin Build Ver Chunk\nbuild 7\nEnd Build Ver Chunk\n\n";
  EXPECT_EQ(std::string(text, size), expect);
  std::free(text);
}

TEST(FileAccess, DumpOfWavAndRawFiles) {
  WavFixture f;
  f.channels = 6;
  f.bits = 24;
  // The dumped byte rate follows from these values: 96000 * 6 channels * 3 bytes = 1728000.
  f.sampleRate = 96000;
  f.data = pattern(36);
  Opened wav(buildWav(f));
  Opened raw(pattern(40));
  ASSERT_EQ(wav.result, 1);
  for (Opened *o : {&wav, &raw}) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    zorDumpFileInfo(o->d.get(), out);
    std::fclose(out);
    // A raw file has no header to describe, so nothing at all is expected for it.
    EXPECT_EQ(std::string(text, size),
              o == &wav ? "\nWAV File Info:\nNum Channels = 6\nBits per sample = 24\n"
                          "Samples per second = 96000\nAverage bytes per second = 1728000\n"
                        : "");
    std::free(text);
  }
}

TEST(FileAccess, CloseZeroesAndTypeQueryReportsAClosedDescriptor) {
  Opened o(pattern(20));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(zorQueryFileType(o.d.get()), static_cast<zorUInt32>(ZOR_FILE_TYPE_RAW));
  // The fixture closes the same descriptor again in its destructor, so a second close must do no
  // harm.
  EXPECT_EQ(zorCloseFile(o.d.get()), 1);
  EXPECT_EQ(o.d->file, nullptr);
  EXPECT_EQ(o.d->fileType, 0u);
  OutputCapture capture;
  EXPECT_EQ(zorQueryFileType(o.d.get()), 0u);
  EXPECT_NE(capture.text().find("Assertion failed"), std::string::npos);
  // An unknown type counts as the end of the file, so a loop that reads until the end stops on a
  // closed descriptor.
  EXPECT_EQ(zorIsEndOfFile(o.d.get()), 1);
  EXPECT_NE(capture.text().find("unknown file type 0"), std::string::npos);
}

TEST(FileAccess, IOParametersReset) {
  zorDecoderIOParameters p;
  // Filling the structure with a non-zero byte first makes a field that the reset forgets show up
  // below.
  std::memset(&p, 0x5A, sizeof p);
  zorDecoderInitialiseIOParameters(&p);
  EXPECT_EQ(p.inputName[0], '\0');
  EXPECT_EQ(p.secondaryInputName[0], '\0');
  EXPECT_EQ(p.outputName[0], '\0');
  EXPECT_EQ(p.outputDir[0], '\0');
  EXPECT_EQ(p.dirGiven, 0u);
  // The one flag checked here that is on after a reset.
  EXPECT_EQ(p.pairedFiles, 1u);
  EXPECT_EQ(p.spdifFile + p.dmixLess5Ch + p.dmix6Ch, 0u);
}

}  // namespace
