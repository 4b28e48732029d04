/*
 * Exercises reading and writing of PCM wav files through a zorWavFileInfo record that carries the
 * state between calls. For reading, a fixture is turned into bytes, wrapped in a memory stream,
 * opened with zorWavFileInitRead and then consumed by zorWavFileRead, which reverses the bytes of
 * each sample. For writing, zorWavFileInitWrite puts down a 44-byte header and zorWavFileWrite
 * appends data and updates the stored lengths. An init call has to succeed before the matching
 * read or write is accepted.
 */
#include "fileio/zor_wav_file_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/output_capture.h"
#include "support/wav_fixture.h"

namespace {

using zortest::buildWav;
using zortest::WavFixture;

// The stream reads straight out of the data member, so the bytes must stay in place while it is
// open. The destructor body closes the stream before the vector is released.
struct MemFile {
  explicit MemFile(const std::vector<uint8_t> &bytes) : data(bytes) {
    f = fmemopen(data.empty() ? nullptr : data.data(), data.size(), "rb");
  }
  ~MemFile() {
    if (f) std::fclose(f);
  }
  std::vector<uint8_t> data;
  FILE *f = nullptr;
};

uint32_t le32At(const std::vector<uint8_t> &b, size_t at) {
  // The top byte is widened to unsigned before the shift, since a value such as 0xFF shifted by 24
  // would not fit a signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // Neighbouring bytes differ (1, 8, 15, 22, ...) and values repeat only after 256 bytes, so
  // swapped or shifted bytes show up in a comparison.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

// The bytes of every sample of `width` bytes reversed.
std::vector<uint8_t> reversedSamples(std::vector<uint8_t> v, size_t width) {
  // Trailing bytes that do not fill a whole sample stay as they are, and a width of 1 changes
  // nothing.
  for (size_t i = 0; i + width <= v.size(); i += width)
    std::reverse(v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(i + width));
  return v;
}

struct OpenCase {
  const char *name;
  // Applied to the fixture before it becomes bytes, whereas cut works on the finished bytes; a
  // null function skips its step.
  std::function<void(WavFixture &)> edit;
  std::function<void(std::vector<uint8_t> &)> cut;  // applied to the bytes
  int isWavResult;   // zorIsWavFile
  int isWav;         // its flag
  int initResult;    // zorWavFileInitRead
  const char *message;
};

TEST(WavFileAccess, OpenCases) {
  // Being a wav file and being readable are judged apart: a float file is recognised as wav but
  // refused by the init call, while a foreign form type is a successful check with a flag of 0.
  // Cutting to 36 bytes keeps the 12-byte RIFF header and the 24-byte fmt chunk and nothing more;
  // cutting to 30 ends inside the fmt payload, which starts at byte 20.
  const std::vector<OpenCase> cases = {
      {"canonical", nullptr, nullptr, 1, 1, 1, ""},
      {"other form type", [](WavFixture &f) { f.formType = "AVI "; }, nullptr, 1, 0, 0, ""},
      {"other riff id", [](WavFixture &f) { f.riffId = "RIFX"; }, nullptr, 1, 0, 0, ""},
      {"under 12 bytes", nullptr, [](std::vector<uint8_t> &b) { b.resize(11); }, 0, 0, 0,
       "failed to read the file content of the potential wav file"},
      {"fmt of 18", [](WavFixture &f) { f.fmtExtra = {0, 0}; }, nullptr, 1, 1, 0,
       "format chunk is the incorrect size ... cannot have PCM content"},
      {"list chunk between", [](WavFixture &f) { f.between = {{"LIST", std::vector<uint8_t>(26, 'x')}}; },
       nullptr, 1, 1, 1, ""},
      {"chunk before fmt", [](WavFixture &f) { f.before = {{"junk", std::vector<uint8_t>(10, 1)}}; },
       nullptr, 1, 1, 1, ""},
      {"odd chunk with fill byte", [](WavFixture &f) { f.between = {{"odd ", {1, 2, 3}}}; }, nullptr, 1,
       1, 1, ""},
      {"float tag", [](WavFixture &f) { f.formatTag = 3; }, nullptr, 1, 1, 0,
       "format does not indicate PCM (0x0003)"},
      {"4 bits", [](WavFixture &f) { f.bits = 4; }, nullptr, 1, 1, 0, "unsupported number of bits"},
      {"40 bits", [](WavFixture &f) { f.bits = 40; }, nullptr, 1, 1, 0, "unsupported number of bits"},
      {"data before fmt",
       [](WavFixture &f) {
         // Moves the samples ahead of fmt. The regular data chunk is left empty and the cut
         // removes its 8-byte header, so no data chunk follows fmt and the search must fail.
         f.before = {{"data", f.data}};
         f.data.clear();
         f.dataLength = 0;
       },
       [](std::vector<uint8_t> &b) { b.erase(b.end() - 8, b.end()); }, 1, 1, 0,
       "failed to locate the data chunk"},
      {"no data chunk", nullptr, [](std::vector<uint8_t> &b) { b.resize(36); }, 1, 1, 0,
       "failed to locate the data chunk"},
      {"fmt cut short", nullptr, [](std::vector<uint8_t> &b) { b.resize(30); }, 1, 1, 0,
       "failed to read the chunk payload"},
  };
  for (const OpenCase &c : cases) {
    SCOPED_TRACE(c.name);
    WavFixture f;
    f.data = ramp(40);
    if (c.edit) c.edit(f);
    std::vector<uint8_t> bytes = buildWav(f);
    if (c.cut) c.cut(bytes);
    MemFile m(bytes);
    ASSERT_NE(m.f, nullptr);
    zortest::OutputCapture capture;
    // Starting from -1 shows that the flag is set to 0 even when the check itself fails.
    zorInt32 isWav = -1;
    EXPECT_EQ(zorIsWavFile(m.f, &isWav), c.isWavResult);
    EXPECT_EQ(isWav, c.isWav);
    zorWavFileInfo info{};
    // The stream is not rewound after zorIsWavFile, so the init call must find the start of the
    // file by itself.
    EXPECT_EQ(zorWavFileInitRead(m.f, &info), c.initResult);
    EXPECT_EQ(info.isInit, static_cast<zorUInt32>(c.initResult));
    EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    if (c.initResult) {
      EXPECT_EQ(info.dataLength, f.data.size());
      std::vector<uint8_t> out(f.data.size());
      ASSERT_EQ(zorWavFileRead(m.f, out.data(), static_cast<zorUInt32>(out.size()), &info), 1);
      EXPECT_EQ(out, reversedSamples(f.data, 2));
      // Reading exactly dataLength bytes is enough to report the end; no further failing read is
      // needed.
      EXPECT_EQ(zorWavIsEndofFile(m.f, &info), 1);
    }
  }
}

TEST(WavFileAccess, ReadReversesEachSampleForEveryWidth) {
  for (int bits : {8, 12, 16, 20, 24, 32}) {
    SCOPED_TRACE(bits);
    // Widths round up to whole bytes: 12 bits take 2 bytes and 20 bits take 3.
    const size_t width = (bits + 7) / 8;
    WavFixture f;
    f.bits = static_cast<uint16_t>(bits);
    f.data = ramp(width * 2 * 30);
    MemFile m(buildWav(f));
    zorWavFileInfo info{};
    ASSERT_EQ(zorWavFileInitRead(m.f, &info), 1);
    std::vector<uint8_t> out(f.data.size());
    // Two reads; a count that is not a whole number of samples reads the
    // whole samples it holds.
    const zorUInt32 first = static_cast<zorUInt32>(width * 7 + (width > 1 ? 1 : 0));
    ASSERT_EQ(zorWavFileRead(m.f, out.data(), first, &info), 1);
    // For 3-byte samples the request is 22 bytes but only 21 are consumed, so the second read has
    // to start at byte 21. One-byte samples get no extra byte, as any count is whole there.
    EXPECT_EQ(info.bytesConsumed, width * 7);
    const zorUInt32 rest = static_cast<zorUInt32>(out.size() - width * 7);
    ASSERT_EQ(zorWavFileRead(m.f, out.data() + width * 7, rest, &info), 1);
    EXPECT_EQ(out, reversedSamples(f.data, width));
  }
}

TEST(WavFileAccess, ReadPastTheEndFailsAndConsumesNothing) {
  WavFixture f;
  f.data = ramp(100);
  MemFile m(buildWav(f));
  zorWavFileInfo info{};
  ASSERT_EQ(zorWavFileInitRead(m.f, &info), 1);
  std::vector<uint8_t> out(200);
  ASSERT_EQ(zorWavFileRead(m.f, out.data(), 60, &info), 1);
  EXPECT_EQ(zorWavBytesToEnd(&info), 40u);
  EXPECT_EQ(zorWavIsEndofFile(m.f, &info), 0);
  zortest::OutputCapture capture;
  // 42 bytes are 21 whole samples, so the refusal comes from the 40 bytes left and not from
  // alignment. The request is not shortened to fit: the position stays at 60 and only the end flag
  // changes.
  EXPECT_EQ(zorWavFileRead(m.f, out.data(), 42, &info), 0);
  EXPECT_NE(capture.text().find("insufficient room to read 42 bytes, current position = 60, "
                                "length in bytes = 100"),
            std::string::npos);
  EXPECT_EQ(info.bytesConsumed, 60u);
  EXPECT_EQ(info.isEndOfFile, 1u);
  EXPECT_EQ(zorWavIsEndofFile(m.f, &info), 1);
  // A caller asking for at most what is left still succeeds.
  EXPECT_EQ(zorWavFileRead(m.f, out.data(), 40, &info), 1);
  EXPECT_EQ(zorWavBytesToEnd(&info), 0u);
}

TEST(WavFileAccess, DataCutShortFailsTheRead) {
  WavFixture f;
  f.data = ramp(100);
  std::vector<uint8_t> bytes = buildWav(f);
  // The header still declares 100 bytes while 70 remain. Opening succeeds because it goes by the
  // declared length; the shortage appears in the read, which counts nothing as consumed yet marks
  // the end.
  bytes.resize(bytes.size() - 30);
  MemFile m(bytes);
  zorWavFileInfo info{};
  ASSERT_EQ(zorWavFileInitRead(m.f, &info), 1);
  std::vector<uint8_t> out(100);
  zortest::OutputCapture capture;
  EXPECT_EQ(zorWavFileRead(m.f, out.data(), 100, &info), 0);
  EXPECT_EQ(info.bytesConsumed, 0u);
  EXPECT_EQ(zorWavIsEndofFile(m.f, &info), 1);
}

TEST(WavFileAccess, RecordsOpenedForTheOtherDirectionAreRefused) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  zorWavFileInfo info{};
  // The nonzero start shows that the init call resets the caller's count.
  zorUInt32 written = 7;
  ASSERT_EQ(zorWavFileInitWrite(f, &info, 2, 48000, 16, &written), 1);
  EXPECT_EQ(written, 0u);
  uint8_t buf[4] = {};
  EXPECT_EQ(zorWavFileRead(f, buf, 4, &info), 0);
  // This record is merely zeroed, not opened by either init call, and that alone is enough for the
  // write to be refused.
  zorWavFileInfo reading{};
  EXPECT_EQ(zorWavFileWrite(f, buf, 4, &reading, 1), 0);
  std::fclose(f);
}

struct Written {
  std::vector<uint8_t> bytes;
  zorWavFileInfo info{};
};

// Returns the finished file's bytes together with the record as the last append left it. Failures
// are reported with EXPECT because ASSERT needs a function returning void.
Written writeWav(zorUInt16 channels, zorUInt32 rate, zorUInt16 bits,
                 const std::vector<std::vector<uint8_t>> &appends, zorUInt32 flag = 1) {
  Written w;
  FILE *f = std::tmpfile();
  zorUInt32 count = 0;
  EXPECT_EQ(zorWavFileInitWrite(f, &w.info, channels, rate, bits, &count), 1);
  for (const auto &a : appends)
    EXPECT_EQ(zorWavFileWrite(f, a.data(), static_cast<zorUInt32>(a.size()), &w.info, flag), 1);
  // A stream that was just written to must be flushed or repositioned before it can be read.
  std::fflush(f);
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) w.bytes.insert(w.bytes.end(), buf, buf + n);
  std::fclose(f);
  return w;
}

TEST(WavFileAccess, HeaderAsWritten) {
  struct Case {
    zorUInt16 channels;
    zorUInt32 rate;
    zorUInt16 bits;
    zorUInt16 blockAlign;
    zorUInt32 avg;
  };
  // The block size is channels times whole bytes per sample, and the average rate is that times
  // the sample rate: 2 * 3 = 6 and 6 * 48000 = 288000. The 20-bit and 24-bit rows therefore share
  // both figures.
  for (const Case c : {Case{2, 48000, 24, 6, 288000}, Case{2, 48000, 20, 6, 288000},
                       Case{6, 96000, 16, 12, 1152000}, Case{1, 44100, 8, 1, 44100},
                       Case{1, 8000, 32, 4, 32000}}) {
    const Written w = writeWav(c.channels, c.rate, c.bits, {});
    ASSERT_EQ(w.bytes.size(), 44u);
    EXPECT_EQ(std::string(w.bytes.begin(), w.bytes.begin() + 4), "RIFF");
    // The RIFF length leaves out its own 8-byte chunk header: 44 - 8 = 36 with no data yet.
    EXPECT_EQ(le32At(w.bytes, 4), 36u);
    EXPECT_EQ(std::string(w.bytes.begin() + 8, w.bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32At(w.bytes, 16), 16u);
    EXPECT_EQ(w.bytes[20] | w.bytes[21] << 8, 1);
    EXPECT_EQ(w.bytes[22] | w.bytes[23] << 8, c.channels);
    EXPECT_EQ(le32At(w.bytes, 24), c.rate);
    EXPECT_EQ(le32At(w.bytes, 28), c.avg);
    EXPECT_EQ(w.bytes[32] | w.bytes[33] << 8, c.blockAlign);
    // The header keeps the nominal width, so 20 stays 20 although each sample occupies 3 bytes.
    EXPECT_EQ(w.bytes[34] | w.bytes[35] << 8, c.bits);
    EXPECT_EQ(std::string(w.bytes.begin() + 36, w.bytes.begin() + 40), "data");
    EXPECT_EQ(le32At(w.bytes, 40), 0u);
    EXPECT_EQ(w.info.blockAlign, c.blockAlign);
    EXPECT_EQ(w.info.avgBytesPerSec, c.avg);
  }
}

TEST(WavFileAccess, WidthsOutsideEightToThirtyTwoAreRefusedForWriting) {
  // The values sit on both sides of the range, with 7 and 33 right next to its limits.
  for (zorUInt16 bits : {0, 4, 7, 33, 40}) {
    FILE *f = std::tmpfile();
    zorWavFileInfo info{};
    zorUInt32 count = 5;
    zortest::OutputCapture capture;
    EXPECT_EQ(zorWavFileInitWrite(f, &info, 2, 48000, bits, &count), 0) << bits;
    EXPECT_EQ(info.isInit, 0u);
    std::fclose(f);
  }
}

TEST(WavFileAccess, AppendsKeepBothLengthsCurrent) {
  // Two appends total 1000 bytes, so the file has 44 + 1000 = 1044 bytes and the RIFF length is
  // 1044 - 8 = 1036.
  const Written with = writeWav(2, 48000, 16, {ramp(400), ramp(600)});
  EXPECT_EQ(le32At(with.bytes, 4), 1036u);
  EXPECT_EQ(le32At(with.bytes, 40), 1000u);
  EXPECT_EQ(with.bytes.size(), 1044u);
  // With the flag at 0 the RIFF length still follows the append, but the data length keeps its
  // initial 0.
  const Written without = writeWav(2, 48000, 16, {ramp(1000)}, 0);
  EXPECT_EQ(le32At(without.bytes, 4), 1036u);
  EXPECT_EQ(le32At(without.bytes, 40), 0u);
}

TEST(WavFileAccess, AppendLeavesTheCallersPosition) {
  FILE *f = std::tmpfile();
  zorWavFileInfo info{};
  zorUInt32 count = 0;
  ASSERT_EQ(zorWavFileInitWrite(f, &info, 1, 8000, 16, &count), 1);
  // Offset 10 lies inside the header, so appending at the caller's position would overwrite it.
  // The append goes by writePos instead and then restores the offset.
  ASSERT_EQ(fseeko(f, 10, SEEK_SET), 0);
  const std::vector<uint8_t> data = ramp(64);
  ASSERT_EQ(zorWavFileWrite(f, data.data(), 64, &info, 1), 1);
  EXPECT_EQ(ftello(f), 10);
  EXPECT_EQ(info.writePos, 44 + 64);
  std::fclose(f);
}

TEST(WavFileAccess, TwentyBitSamplesReadBack) {
  // Three bytes per sample on both sides.
  std::vector<uint8_t> data = ramp(3 * 2 * 50);
  const Written w = writeWav(2, 48000, 20, {data});
  MemFile m(w.bytes);
  zorWavFileInfo info{};
  ASSERT_EQ(zorWavFileInitRead(m.f, &info), 1);
  EXPECT_EQ(info.bitsPerSample, 20);
  EXPECT_EQ(info.dataLength, data.size());
  std::vector<uint8_t> out(data.size());
  ASSERT_EQ(zorWavFileRead(m.f, out.data(), static_cast<zorUInt32>(out.size()), &info), 1);
  // The round trip is not an identity: the file holds the bytes as given, and reading reverses
  // each group of three.
  EXPECT_EQ(out, reversedSamples(data, 3));
  EXPECT_EQ(zorWavBytesPerSample(20), 3u);
}

TEST(WavFileAccess, StoredLengthsSaturateInsteadOfWrapping) {
  FILE *f = std::tmpfile();
  zorWavFileInfo info{};
  zorUInt32 count = 0;
  ASSERT_EQ(zorWavFileInitWrite(f, &info, 2, 48000, 16, &count), 1);
  // Lengths as a file near 4 GiB would hold them.
  ASSERT_EQ(fseeko(f, 4, SEEK_SET), 0);
  // Only the file is patched, not the record, so the update must work from the stored lengths.
  // These little-endian bytes are 0xFFFFFF00, which leaves room for 255 more; the data length
  // below leaves 239. Adding 1000 passes both limits, and each field stops at the maximum instead
  // of wrapping to a small number.
  const uint8_t nearRiff[4] = {0x00, 0xFF, 0xFF, 0xFF};
  std::fwrite(nearRiff, 1, 4, f);
  ASSERT_EQ(fseeko(f, 40, SEEK_SET), 0);
  const uint8_t nearData[4] = {0x10, 0xFF, 0xFF, 0xFF};
  std::fwrite(nearData, 1, 4, f);
  const std::vector<uint8_t> data = ramp(1000);
  ASSERT_EQ(zorWavFileWrite(f, data.data(), 1000, &info, 1), 1);
  std::vector<uint8_t> head(44);
  std::rewind(f);
  ASSERT_EQ(std::fread(head.data(), 1, 44, f), 44u);
  EXPECT_EQ(le32At(head, 4), 0xFFFFFFFFu);
  EXPECT_EQ(le32At(head, 40), 0xFFFFFFFFu);
  // Below the limit the sum is exact.
  ASSERT_EQ(zorUpdateWavFileLengths(f, &info, 0, 1), 1);
  ASSERT_EQ(fseeko(f, 40, SEEK_SET), 0);
  // 0xFFFFFC00 leaves room for 1023 more, so adding 1000 fits and gives 0xFFFFFFE8. Only the data
  // length is reset and compared here.
  const uint8_t below[4] = {0x00, 0xFC, 0xFF, 0xFF};
  std::fwrite(below, 1, 4, f);
  ASSERT_EQ(zorUpdateWavFileLengths(f, &info, 1000, 1), 1);
  std::rewind(f);
  ASSERT_EQ(std::fread(head.data(), 1, 44, f), 44u);
  EXPECT_EQ(le32At(head, 40), 0xFFFFFC00u + 1000u);
  std::fclose(f);
}

TEST(WavFileAccess, NullArgumentsAreReported) {
  zortest::OutputCapture capture;
  zorWavFileInfo info{};
  zorInt32 flag = 0;
  EXPECT_EQ(zorIsWavFile(nullptr, &flag), 0);
  EXPECT_EQ(zorWavFileInitRead(nullptr, &info), 0);
  EXPECT_EQ(zorWavBytesToEnd(nullptr), 0u);
  // The return values are checked call by call, the reported text once for all three.
  EXPECT_NE(capture.text().find("Assertion failed, reason"), std::string::npos);
}

}  // namespace
