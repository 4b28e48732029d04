// WAV files of the library read by other programs (soxi, sox, Python's wave
// module), and files made by sox read by the library. Skipped when a
// program is missing (scripts/check.sh installs sox and python3).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fileio/zor_wav_file_access.h"
#include "support/wav_fixture.h"

namespace {

using zortest::haveProgram;
using zortest::runCommand;
using zortest::shellQuote;

// Checks WAV writing and reading in both directions over one table of formats. The first three
// tests write generated bytes through the library and compare what another program reports or
// decodes with the table and, except for soxi, with those bytes. The last test lets sox make the
// file and takes sox's own raw decode as the reference for the library's reader. Each test works
// in its own temporary directory, and the generated data is reproducible, so it can be made again
// instead of being kept.
struct Format {
  zorUInt16 channels;
  zorUInt16 bits;
  zorUInt32 rate;
  size_t frames;
};

// The last entry holds 999 * 1 * 3 = 2997 data bytes, so RIFF needs a pad byte after the data
// chunk, which must not count as sample data.
const std::vector<Format> kFormats = {
    {1, 16, 44100, 1001}, {2, 16, 48000, 4097}, {2, 24, 96000, 777},
    {6, 16, 48000, 513},  {6, 24, 88200, 301},  {1, 24, 44100, 999},  // odd data length
};

std::string numbered(const char *stem, size_t k, const char *ext) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%zu.%s", stem, k, ext);
  return name;
}

// A linear congruential generator with a fixed start value fills the buffer, so equal formats give
// equal bytes on each call. The Python test relies on this when it compares its results at the
// end.
std::vector<uint8_t> samplesFor(const Format &f) {
  // Rounds up to whole bytes: 16 bits give 23 / 8 = 2 and 24 bits give 31 / 8 = 3.
  const size_t width = (f.bits + 7) / 8;
  std::vector<uint8_t> data(f.frames * f.channels * width);
  uint32_t x = 12345;
  for (auto &b : data) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23 of the state, because the lowest bits of such a generator repeat after
    // very few steps.
    b = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

// Writes through the library in appends of uneven sizes.
bool writeLibraryWav(const std::string &path, const Format &f, const std::vector<uint8_t> &data) {
  FILE *file = std::fopen(path.c_str(), "wb+");
  if (!file) return false;
  zorWavFileInfo info{};
  zorUInt32 count = 0;
  bool ok = zorWavFileInitWrite(file, &info, f.channels, f.rate, f.bits, &count) == 1;
  // The step grows 1000, 1501, 2252 and so on, so 2997 bytes go out as 1000, 1501 and 496. The
  // first append then ends inside a 3-byte sample.
  size_t at = 0, step = 1000;
  while (ok && at < data.size()) {
    const size_t n = std::min(step, data.size() - at);
    ok = zorWavFileWrite(file, data.data() + at, static_cast<zorUInt32>(n), &info, 1) == 1;
    at += n;
    step = step * 3 / 2 + 1;
  }
  // Runs after a failed write too. Closing flushes the stream, which has to happen before another
  // program opens the path.
  std::fclose(file);
  return ok;
}

TEST(WavRealClients, SoxiReadsTheHeader) {
  if (!haveProgram("soxi")) GTEST_SKIP() << "soxi not installed";
  zortest::TempDir dir;
  for (const Format &f : kFormats) {
    // Names the format in a failure message: 6 channels at 24 bits show as 6024.
    SCOPED_TRACE(f.channels * 1000 + f.bits);
    const std::string path = dir.file("lib.wav");
    ASSERT_TRUE(writeLibraryWav(path, f, samplesFor(f)));
    const std::string q = shellQuote(path);
    EXPECT_EQ(runCommand("soxi -c " + q).output, std::to_string(f.channels) + "\n");
    EXPECT_EQ(runCommand("soxi -r " + q).output, std::to_string(f.rate) + "\n");
    EXPECT_EQ(runCommand("soxi -p " + q).output, std::to_string(f.bits) + "\n");
    // soxi -s counts samples per channel, so the channel count does not enter here.
    EXPECT_EQ(runCommand("soxi -s " + q).output, std::to_string(f.frames) + "\n");
  }
}

TEST(WavRealClients, SoxDecodesTheSamplesWritten) {
  if (!haveProgram("sox")) GTEST_SKIP() << "sox not installed";
  zortest::TempDir dir;
  for (const Format &f : kFormats) {
    SCOPED_TRACE(f.channels * 1000 + f.bits);
    const std::vector<uint8_t> data = samplesFor(f);
    const std::string wav = dir.file("lib.wav"), raw = dir.file("out.raw");
    ASSERT_TRUE(writeLibraryWav(wav, f, data));
    // Raw output has no header and keeps the sample size of the input, so it can be compared byte
    // for byte with the data written.
    ASSERT_EQ(runCommand("sox " + shellQuote(wav) + " -t raw " + shellQuote(raw) + " 2>&1").status, 0);
    EXPECT_EQ(zortest::readWholeFile(raw), data);
  }
}

TEST(WavRealClients, PythonWaveReadsTheFile) {
  // Importing the module probes the interpreter and wave in one command.
  if (runCommand("python3 -c 'import wave' 2>/dev/null").status != 0)
    GTEST_SKIP() << "python3 not installed";
  zortest::TempDir dir;
  // One interpreter for all files: each argument pair is a WAV file and the
  // raw file to write its frames to.
  const std::string code =
      "import sys, wave\n"
      "for i in range(1, len(sys.argv), 2):\n"
      "  w = wave.open(sys.argv[i], 'rb')\n"
      "  sys.stdout.write('%d %d %d %d\\n' % (w.getnchannels(), w.getsampwidth(),"
      " w.getframerate(), w.getnframes()))\n"
      "  open(sys.argv[i + 1], 'wb').write(w.readframes(w.getnframes()))\n";
  const std::string script = dir.file("read.py");
  zortest::writeWholeFile(script, std::vector<uint8_t>(code.begin(), code.end()));
  std::string args, expected;
  for (size_t k = 0; k < kFormats.size(); ++k) {
    const Format &f = kFormats[k];
    // The script runs once after this loop, so all files must exist side by side; the index keeps
    // their names apart.
    const std::string wav = dir.file(numbered("lib", k, "wav"));
    ASSERT_TRUE(writeLibraryWav(wav, f, samplesFor(f)));
    args += ' ';
    args += shellQuote(wav);
    args += ' ';
    args += shellQuote(dir.file(numbered("py", k, "raw")));
    std::ostringstream line;
    // Must match the script's print format and argument order. The third format gives "2 3 96000
    // 777", with the width in bytes.
    line << f.channels << ' ' << (f.bits + 7) / 8 << ' ' << f.rate << ' ' << f.frames << '\n';
    expected += line.str();
  }
  const auto r = runCommand("python3 " + shellQuote(script) + args);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.output, expected);
  for (size_t k = 0; k < kFormats.size(); ++k)
    EXPECT_EQ(zortest::readWholeFile(dir.file(numbered("py", k, "raw"))),
              samplesFor(kFormats[k]))
        << k;
}

TEST(WavRealClients, FilesMadeBySoxReadBackAsSoxDecodesThem) {
  if (!haveProgram("sox")) GTEST_SKIP() << "sox not installed";
  zortest::TempDir dir;
  for (const Format &f : kFormats) {
    SCOPED_TRACE(f.channels * 1000 + f.bits);
    const std::string wav = dir.file("sox.wav"), raw = dir.file("sox.raw");
    // wavpcm keeps the plain 16-byte format chunk above two channels and 16 bits.
    std::string fmt = " -r ";
    fmt += std::to_string(f.rate);
    fmt += " -c ";
    fmt += std::to_string(f.channels);
    std::string make = "sox";
    make += fmt;
    make += " -n -t wavpcm";
    make += fmt;
    make += " -b ";
    make += std::to_string(f.bits);
    make += " -e signed-integer ";
    make += shellQuote(wav);
    make += " synth ";
    // The suffix s added below makes this a length in samples rather than seconds.
    make += std::to_string(f.frames);
    make += "s sine 440 sine 1000 noise 2>&1";
    ASSERT_EQ(runCommand(make).status, 0);
    ASSERT_EQ(runCommand("sox " + shellQuote(wav) + " -t raw " + shellQuote(raw) + " 2>&1").status, 0);
    const std::vector<uint8_t> expected = zortest::readWholeFile(raw);
    const size_t width = (f.bits + 7) / 8;
    // Guards the comparison below, which steps by whole samples and would index past the end on a
    // partial one.
    ASSERT_EQ(expected.size(), f.frames * f.channels * width);

    FILE *file = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    zorWavFileInfo info{};
    ASSERT_EQ(zorWavFileInitRead(file, &info), 1);
    EXPECT_EQ(info.numChannels, f.channels);
    EXPECT_EQ(info.samplesPerSec, f.rate);
    EXPECT_EQ(info.bitsPerSample, f.bits);
    std::vector<uint8_t> got(expected.size());
    ASSERT_EQ(zorWavFileRead(file, got.data(), static_cast<zorUInt32>(got.size()), &info), 1);
    std::fclose(file);
    // The library delivers each sample with its bytes in the reverse of the order in sox's raw
    // file: at 24 bits, got bytes 0, 1, 2 are compared with expected bytes 2, 1, 0.
    for (size_t i = 0; i < got.size(); i += width)
      for (size_t k = 0; k < width; ++k) ASSERT_EQ(got[i + k], expected[i + width - 1 - k]) << i;
  }
}

}  // namespace
