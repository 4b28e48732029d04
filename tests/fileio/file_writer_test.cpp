/*
 * Checks the PCM file writer by writing known samples and reading the files back by other means.
 * Block makes a descriptor whose samples tell slot and time, the writer splits it over WAV files
 * by speaker, and Python's wave module, soxi or the raw bytes show what arrived. Files are read
 * back after the writer is destroyed. A table of layouts fixes file names and channel order; later
 * tests cover widths, padding, paths, the callback interface and a failed open. Checks that need
 * Python are skipped where it is missing, after the plain checks on names have run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fileio/zor_file_writer_wav.h"
#include "support/output_capture.h"
#include "zor_file_writer.h"

namespace {

namespace fs = std::filesystem;
using zortest::OutputCapture;

// A block of PCM: per present slot a buffer of samples slot x 1000 + t
// (negated on odd t), at the slot's width.
struct Block {
  // Its sample pointers lead into the vectors below. Moving a Block keeps them valid, since a
  // moved vector hands over its storage; a copy would still point into the source. The naming test
  // depends on this when its vector of blocks grows.
  zorPCMDescriptor d{};
  std::array<std::vector<zorInt32>, ZOR_PCM_NUM_SLOTS> buffers;

  Block(zorUInt32 mask, zorUInt32 samples, zorUInt16 width = 24, zorUInt32 rate = 48000, zorUInt32 flags = 0) {
    d.speakerMask = mask;
    d.numSamples = samples;
    d.flags = flags;
    for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      // Slots outside the mask keep the null pointer and zero width and rate from the
      // value-initialised descriptor.
      if (!(mask >> s & 1u)) continue;
      d.bitWidth[s] = width;
      d.sampleRate[s] = rate;
      // Sized before the pointer is taken, as a later resize could move the storage.
      buffers[s].resize(samples);
      for (zorUInt32 t = 0; t < samples; ++t) buffers[s][t] = value(s, t, width);
      d.sampleBuffer[s] = buffers[s].data();
    }
  }
  // Slot 2 at time 3 gives -2003 for 16 bits and -2003 x 37 = -74111 otherwise. The factor pushes
  // most values past the 16-bit range, so a lost top byte shows, while slot 17 at time 4199 still
  // fits 24 bits with 784363. Alternating signs test the sign extension.
  static zorInt32 value(int slot, zorUInt32 t, zorUInt16 width) {
    const zorInt32 v = static_cast<zorInt32>(slot * 1000 + t) * (width == 16 ? 1 : 37);
    return t % 2 ? -v : v;
  }
  // Moves a slot's buffer to another slot, leaving the mask as it is.
  void moveBuffer(int from, int to) {
    buffers[to] = buffers[from];
    d.sampleBuffer[to] = buffers[to].data();
    d.bitWidth[to] = d.bitWidth[from];
    d.sampleRate[to] = d.sampleRate[from];
    // Only the pointer is cleared. Width and rate of the old slot stay set, so the descriptor
    // still describes a speaker that has no buffer.
    d.sampleBuffer[from] = nullptr;
  }
};

// What Python's wave module reads of a file: parameters and samples per
// channel (signed).
struct WavRead {
  bool ok = false;
  int channels = 0, rate = 0, width = 0, frames = 0;
  std::vector<std::vector<int>> samples;
};

// Imports the module too, so a Python without wave counts as no Python.
bool havePython() { return std::system("python3 -c 'import wave' >/dev/null 2>&1") == 0; }
bool haveSoxi() { return std::system("soxi --version >/dev/null 2>&1") == 0; }

// Returns what the command printed, and an empty string if it could not be started. The exit
// status is dropped, so callers judge by the text.
std::string run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Runs a small script that prints channels, rate, bytes per sample and frames, then one line of
// samples per channel. Sample f of channel ch starts at byte (f x c + ch) x b: in 24-bit stereo,
// frame 1 of channel 1 is at byte 9.
WavRead readWithPython(const fs::path &file) {
  static const char kScript[] =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "c, b, r, n = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()\n"
      "d = w.readframes(n)\n"
      "print(c, r, b, n)\n"
      "for ch in range(c):\n"
      "    print(' '.join(str(int.from_bytes(d[(f*c+ch)*b:(f*c+ch+1)*b], 'little', signed=True)) for f in range(n)))\n";
  const fs::path script = fs::temp_directory_path() / ("zor_wave_read_" + std::to_string(getpid()) + ".py");
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before Python starts.
  std::ofstream(script) << kScript;
  std::istringstream in(run("python3 " + script.string() + " '" + file.string() + "' 2>/dev/null"));
  fs::remove(script);
  WavRead r;
  // Without output, as when the file cannot be opened, the first number is missing and ok stays
  // false.
  if (!(in >> r.channels >> r.rate >> r.width >> r.frames)) return r;
  r.samples.resize(static_cast<size_t>(r.channels));
  for (auto &ch : r.samples) {
    ch.resize(static_cast<size_t>(r.frames));
    for (auto &v : ch) in >> v;
  }
  // Too few samples put the stream into the failed state, so a short listing is not accepted
  // either.
  r.ok = static_cast<bool>(in) || r.frames == 0;
  return r;
}

std::string soxi(const fs::path &file, const char *option) {
  std::string out = run(std::string("soxi ") + option + " '" + file.string() + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::vector<std::string> wavFilesIn(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).string());
  // Directory iteration has no set order, so the names are sorted before they are compared. There
  // is no filter on the extension: a stray file of any kind makes the comparison fail.
  std::sort(names.begin(), names.end());
  return names;
}

class FileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep runs side by side apart. The name of a parameterised test
    // contains a slash, which is why create_directories() has to make more than one level.
    dir_ = fs::temp_directory_path() /
           ("zor_writer_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string base(const std::string &name = "base.wav") const { return (dir_ / name).string(); }
  fs::path dir_;
  OutputCapture quiet_;
};

// ---- Naming, read back by the wave module and soxi ----

struct NamingCase {
  // One layout: the first block's mask and flags, the writer's mode and pairing, and the files
  // expected. With mixedRates the right speaker runs at 44100 and the rest at 48000.
  const char *name;
  zorUInt32 mask;
  zorUInt32 flags;
  zorUInt32 pairs;
  zorUInt32 mode;
  bool mixedRates;
  // Files in the order they are written, each with the slots of its
  // channels (-1: silence).
  std::vector<std::pair<std::string, std::vector<int>>> files;
};

class WriterNaming : public FileWriter, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(WriterNaming, FilesCarryTheirSpeakersSamples) {
  const NamingCase &c = GetParam();
  ZORDecFileWriterInstance *w = nullptr;
  ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, base().c_str()), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Mode(w, c.mode, c.pairs), 0);
  const zorUInt16 width = c.mode == ZOR_FILE_WRITER_MODE_SPDIF ? 16 : 24;
  // Two blocks, the second longer than one interleave chunk.
  const zorUInt32 lengths[2] = {100, 4200};
  std::vector<Block> blocks;
  for (zorUInt32 n : lengths) {
    blocks.emplace_back(c.mask, n, width, 48000, c.flags);
    if (c.mixedRates) blocks.back().d.sampleRate[ZOR_PCM_SLOT_R] = 44100;
  }
  for (Block &b : blocks) ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), 0);
  // Destroyed before anything is read, so the files are closed and their lengths final.
  ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);

  std::vector<std::string> expected;
  for (const auto &f : c.files) expected.push_back(f.first);
  std::sort(expected.begin(), expected.end());
  // Compared ahead of the Python check, so the names are tested on machines without it as well.
  EXPECT_EQ(wavFilesIn(dir_), expected);

  if (!havePython()) GTEST_SKIP() << "python3 with the wave module is not installed";
  const bool soxiPresent = haveSoxi();
  // The SPDIF mode adds two silent frames at the end: 100 + 4200 + 2 = 4302 frames instead of
  // 4300.
  const zorUInt32 closing = c.mode == ZOR_FILE_WRITER_MODE_SPDIF ? 2 : 0;
  for (const auto &[file, slots] : c.files) {
    SCOPED_TRACE(file);
    const fs::path path = dir_ / file;
    const WavRead r = readWithPython(path);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.channels, static_cast<int>(slots.size()));
    EXPECT_EQ(r.width, width / 8);
    // The file's rate is that of its first real speaker, so a silent channel in front would be
    // passed over.
    const int firstSlot = slots[0] >= 0 ? slots[0] : slots[1];
    EXPECT_EQ(r.rate, c.mixedRates && firstSlot == ZOR_PCM_SLOT_R ? 44100 : 48000);
    ASSERT_EQ(r.frames, static_cast<int>(lengths[0] + lengths[1] + closing));
    for (size_t ch = 0; ch < slots.size(); ++ch) {
      std::vector<int> want;
      // Both blocks must follow each other without a gap, and a silent channel must be zero over
      // the same length. The closing frames are then added as zeros.
      for (const Block &b : blocks)
        for (zorUInt32 t = 0; t < b.d.numSamples; ++t)
          want.push_back(slots[ch] < 0 ? 0 : Block::value(slots[ch], t, width));
      want.resize(want.size() + closing, 0);
      EXPECT_EQ(r.samples[ch], want) << "channel " << ch;
    }
    if (soxiPresent) {
      EXPECT_EQ(soxi(path, "-c"), std::to_string(slots.size()));
      EXPECT_EQ(soxi(path, "-r"), std::to_string(r.rate));
      EXPECT_EQ(soxi(path, "-b"), std::to_string(width));
      EXPECT_EQ(soxi(path, "-s"), std::to_string(r.frames));
    }
  }
}

// Slot numbers, which are also bit numbers in the speaker mask: 0x3F is slots 0 to 5, and 0x1BF
// leaves out bit 6, Cs, but has Lsr and Rsr. The order inside a file is the order in the table,
// not the slot order.
const int C = 0, L = 1, R = 2, Ls = 3, Rs = 4, LFE1 = 5, Cs = 6, Lsr = 7, Rsr = 8, Lss = 9, Rss = 10, Lw = 17;
const int Z = -1;

// To add a layout, list its files with the slots of their channels. Numbered names count the
// speakers present, not the slots: mask 0x19 holds slots 0, 3 and 4 and gives files 0, 1 and 2. A
// speaker left over in a numbered pair gets a silent partner and the word Empty, while named pairs
// use 0. Case names become part of the test names, so they must be unique and contain letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WriterNaming,
    ::testing::Values(
        NamingCase{"FivePointOne", 0x3F, 0, 1, 0, false,
                   {{"base_C_LFE1.wav", {C, LFE1}}, {"base_L_R.wav", {L, R}}, {"base_Ls_Rs.wav", {Ls, Rs}}}},
        NamingCase{"SevenPointOne", 0x1BF, 0, 1, 0, false,
                   {{"base_C_LFE1.wav", {C, LFE1}},
                    {"base_L_R.wav", {L, R}},
                    {"base_Ls_Rs.wav", {Ls, Rs}},
                    {"base_Lsr_Rsr.wav", {Lsr, Rsr}}}},
        // Below eight speakers the centre is not paired with Cs.
        NamingCase{"SixWithoutLfe", 0x5F, 0, 1, 0, false,
                   {{"base_L_R.wav", {L, R}},
                    {"base_Ls_Rs.wav", {Ls, Rs}},
                    {"base_C_0.wav", {C, Z}},
                    {"base_Cs_0.wav", {Cs, Z}}}},
        NamingCase{"EightWithCs", 0x1DF, 0, 1, 0, false,
                   {{"base_C_Cs.wav", {C, Cs}},
                    {"base_L_R.wav", {L, R}},
                    {"base_Ls_Rs.wav", {Ls, Rs}},
                    {"base_Lsr_Rsr.wav", {Lsr, Rsr}}}},
        NamingCase{"MixedRatesGoSingle", 0x6, 0, 1, 0, true, {{"baseL.wav", {L}}, {"baseR.wav", {R}}}},
        NamingCase{"NoPairs", 0x7, 0, 0, 0, false, {{"baseL.wav", {L}}, {"baseR.wav", {R}}, {"baseC.wav", {C}}}},
        // A speaker without a partner row sends every speaker to its own file.
        NamingCase{"LoneWideSpeaker", 0x20006, 0, 1, 0, false,
                   {{"baseL.wav", {L}}, {"baseR.wav", {R}}, {"baseLw.wav", {Lw}}}},
        NamingCase{"LtRt", 0x6, 2, 1, 0, false, {{"base_Lt_Rt.wav", {L, R}}}},
        NamingCase{"Headphones", 0x6, 4, 1, 0, false, {{"base_Lhp_Rhp.wav", {L, R}}}},
        NamingCase{"Spdif", 0x6, 0, 0, 1, false, {{"base_SPDIF.wav", {L, R}}}},
        NamingCase{"DownmixBelowFive", 0x7, 0, 1, 2, false,
                   {{"base_MultDmixLess5xCh_L_R.wav", {L, R}}, {"base_MultDmixLess5xCh_C_0.wav", {C, Z}}}},
        NamingCase{"DownmixSix", 0x3F, 0, 1, 3, false,
                   {{"base_MultDmix6Ch_C_LFE1.wav", {C, LFE1}},
                    {"base_MultDmix6Ch_L_R.wav", {L, R}},
                    {"base_MultDmix6Ch_Ls_Rs.wav", {Ls, Rs}}}},
        NamingCase{"NumberedPairs", 0x7, 1, 1, 0, false, {{"base_0_1.wav", {C, L}}, {"base_2_Empty.wav", {R, Z}}}},
        NamingCase{"NumberedSingles", 0x19, 1, 0, 0, false,
                   {{"base_0.wav", {C}}, {"base_1.wav", {Ls}}, {"base_2.wav", {Rs}}}}),
    [](const ::testing::TestParamInfo<NamingCase> &i) { return std::string(i.param.name); });

// ---- Samples and lengths ----

TEST_F(FileWriter, SurroundFallsBackToTheSideSpeakersBuffers) {
  ZORDecFileWriterInstance *w = nullptr;
  ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, base().c_str()), 0);
  // Mask 0x1E announces L, R, Ls and Rs, but the surround samples lie in slots 9 and 10. The file
  // keeps the name from the mask and must hold the values made for Ls and Rs.
  Block b(0x1E, 50);
  b.moveBuffer(Ls, Lss);
  b.moveBuffer(Rs, Rss);
  ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  const WavRead r = readWithPython(dir_ / "base_Ls_Rs.wav");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.frames, 50);
  for (int t = 0; t < 50; ++t) {
    EXPECT_EQ(r.samples[0][static_cast<size_t>(t)], Block::value(Ls, static_cast<zorUInt32>(t), 24));
    EXPECT_EQ(r.samples[1][static_cast<size_t>(t)], Block::value(Rs, static_cast<zorUInt32>(t), 24));
  }
}

TEST_F(FileWriter, WiderSamplesIntoASixteenBitFileKeepBits8To23) {
  ZORDecFileWriterInstance *w = nullptr;
  ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, base().c_str()), 0);
  // The first block opens the file at 16 bits, and the wider second block has to fit into it.
  Block first(0x6, 10, 16), second(0x6, 10, 24);
  ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &first.d), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &second.d), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  const WavRead r = readWithPython(dir_ / "base_L_R.wav");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.width, 2);
  ASSERT_EQ(r.frames, 20);
  for (zorUInt32 t = 0; t < 10; ++t) {
    EXPECT_EQ(r.samples[0][t], Block::value(L, t, 16));
    // At t = 1 the value is -1001 x 37 = -37037, and shifted down by 8 it is -145. The low byte is
    // dropped, not rounded.
    EXPECT_EQ(r.samples[0][10 + t], static_cast<int16_t>(Block::value(L, t, 24) >> 8));
  }
}

// Raw header fields, read as bytes.
std::vector<uint8_t> bytesOf(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Little-endian, as in WAV headers: 0F 00 00 00 reads as 15. Each byte is widened before its
// shift, and at + 3 must lie inside the vector, so callers check the size first.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

TEST_F(FileWriter, OddDataGetsAFillByteThatOnlyTheRiffLengthCounts) {
  ZORDecFileWriterInstance *w = nullptr;
  ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, base().c_str()), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Mode(w, 0, 0), 0);
  Block b(0x1, 5);  // 15 bytes of 24-bit mono
  ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);
  const auto bytes = bytesOf(dir_ / "baseC.wav");
  ASSERT_EQ(bytes.size(), 44u + 16u);
  // The data length at offset 40 is the true 15, while the RIFF length at offset 4 is 52, the file
  // size of 60 less 8, and so includes the fill byte.
  EXPECT_EQ(le32(bytes, 40), 15u);
  EXPECT_EQ(le32(bytes, 4), 36u + 16u);
  EXPECT_EQ(bytes.back(), 0);
}

TEST_F(FileWriter, SpdifFileEndsWithTwoSilentFrames) {
  ZORDecFileWriterInstance *w = nullptr;
  ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, base().c_str()), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Mode(w, ZOR_FILE_WRITER_MODE_SPDIF, 0), 0);
  Block b(0x6, 4, 16);
  ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);
  const auto bytes = bytesOf(dir_ / "base_SPDIF.wav");
  ASSERT_EQ(bytes.size(), 44u + 16u + 8u);
  // Four stereo frames of 16 bits take 16 bytes and the two closing frames 8. Here the data length
  // counts them, 24 in all, unlike a fill byte.
  EXPECT_EQ(le32(bytes, 40), 24u);
  for (size_t i = 60; i < 68; ++i) EXPECT_EQ(bytes[i], 0);
}

// ---- Paths ----

TEST_F(FileWriter, PathsFromTheNameOrTheDirectory) {
  fs::create_directories(dir_ / "out.d");
  fs::create_directories(dir_ / "data");
  {
    // The extension is taken off the file part only.
    ZORDecFileWriterInstance *w = nullptr;
    // The directory has a dot and the file name has none. Cutting at the last dot of the whole
    // path would remove "d/test" and put the file elsewhere.
    ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, base("out.d/test").c_str()), 0);
    Block b(0x6, 8);
    ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), 0);
    ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);
    EXPECT_TRUE(fs::exists(dir_ / "out.d/test_L_R.wav"));
  }
  {
    ZORDecFileWriterInstance *w = nullptr;
    ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, "elsewhere/test.wav"), 0);
    // The directory set here replaces the one in the name, so "elsewhere" need not exist.
    ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Dir(w, (dir_ / "data").c_str()), 0);
    Block b(0x6, 8);
    ASSERT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), 0);
    ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);
    EXPECT_TRUE(fs::exists(dir_ / "data/test_L_R.wav"));
  }
}

// A directory too long for the path buffer fails the set, and nothing is
// opened under a cut path.
TEST_F(FileWriter, PathThatDoesNotFitIsRefused) {
  OutputCapture capture;
  const std::string longDir = dir_.string() + "/" + std::string(300, 'd');
  ZORDecFileWriterInstance *w = nullptr;
  ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w, "test.wav"), 0);
  // Setting the directory succeeds; its length matters only when a path is put together at the
  // first write. The second write fails in the same way, so the failure is not forgotten.
  ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Dir(w, longDir.c_str()), 0);
  Block b(0x6, 8);
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), ZOR_FILE_WRITER_ERR_OPEN);
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), ZOR_FILE_WRITER_ERR_OPEN);
  EXPECT_NE(capture.text().find("Absolute output path too long for path buffer"), std::string::npos);
  EXPECT_TRUE(wavFilesIn(dir_).empty());
  // A long name in a short directory likewise.
  ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Dir(w, dir_.c_str()), 0);
  // The same writer recovers once the directory is short, with no new set-up.
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &b.d), 0);
  EXPECT_TRUE(fs::exists(dir_ / "test_L_R.wav"));
  ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w), 0);
  ZORDecFileWriterInstance *w2 = nullptr;
  // The name alone is accepted by Create. It is the sum of directory, name and suffix that does
  // not fit.
  ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&w2, (std::string(250, 'n') + ".wav").c_str()), 0);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Dir(w2, dir_.c_str()), 0);
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w2, &b.d), ZOR_FILE_WRITER_ERR_OPEN);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Destroy(w2), 0);
}

// ---- The interface ----

struct Recorder {
  // Counts the calls and sets what the callbacks return: 1 for success, 0 for failure. The writer
  // hands it back through the user pointer, as the lambdas capture nothing.
  int opens = 0, writes = 0, closes = 0;
  zorInt32 openResult = 1, writeResult = 1;
  zorUInt32 openedSamples = 0;
};

TEST_F(FileWriter, CallbacksArgumentsAndModes) {
  // A vector of 64-bit words gives the writer 8-byte alignment, and the extra word covers the
  // remainder of the division: 100 bytes would get 13 words, 104 bytes.
  std::vector<uint64_t> mem(ZORDecFileWriter_SAPI_GetSizeOf() / 8 + 1);
  auto *w = reinterpret_cast<ZORDecFileWriterInstance *>(mem.data());
  EXPECT_EQ(ZORDecFileWriter_SAPI_Initialize(nullptr, "x"), ZOR_FILE_WRITER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileWriter_SAPI_Initialize(w, nullptr), ZOR_FILE_WRITER_ERR_ARGUMENT);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Initialize(w, base().c_str()), 0);
  EXPECT_EQ(ZORDecFileWriter_SAPI_Config_Mode(w, 4, 1), ZOR_FILE_WRITER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileWriter_SAPI_Config_Mode(nullptr, 0, 1), ZOR_FILE_WRITER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileWriter_SAPI_Config_Dir(w, nullptr), ZOR_FILE_WRITER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(nullptr, nullptr), ZOR_FILE_WRITER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileWriter_SAPI_Deinitialize(nullptr), ZOR_FILE_WRITER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFileWriter_SAPI_Create(nullptr, "x"), ZOR_FILE_WRITER_ERR_ARGUMENT);

  Recorder rec;
  auto open = [](zorPCMDescriptor *, zorUInt32 n, void *u) {
    auto *r = static_cast<Recorder *>(u);
    ++r->opens;
    r->openedSamples = n;
    return r->openResult;
  };
  auto write = [](zorPCMDescriptor *, void *u) {
    auto *r = static_cast<Recorder *>(u);
    ++r->writes;
    return r->writeResult;
  };
  auto close = [](void *u) { ++static_cast<Recorder *>(u)->closes; };
  EXPECT_EQ(ZORDecFileWriter_SAPI_Config_Callbacks(w, open, close, nullptr, &rec), ZOR_FILE_WRITER_ERR_ARGUMENT);
  ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Callbacks(w, open, close, write, &rec), 0);

  // The first block fixes the layout even when empty; the open waits for
  // samples and is retried after a failure.
  Block empty(0x6, 0), block(0x6, 16);
  // A null block is accepted and does nothing, whereas a null writer is an error.
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, nullptr), 0);
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &empty.d), 0);
  EXPECT_EQ(rec.opens, 0);
  rec.openResult = 0;
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &block.d), ZOR_FILE_WRITER_ERR_OPEN);
  rec.openResult = 1;
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &block.d), 0);
  // One failed open and one repeated. The single write counted below shows that no samples went
  // out while the open had failed.
  EXPECT_EQ(rec.opens, 2);
  EXPECT_EQ(rec.openedSamples, 0u);  // the kept first block's count
  EXPECT_EQ(rec.writes, 1);
  rec.writeResult = 0;
  EXPECT_EQ(ZORDecFileWriter_SAPI_WritePCMData(w, &block.d), ZOR_FILE_WRITER_ERR_WRITE);
  EXPECT_EQ(ZORDecFileWriter_SAPI_Deinitialize(w), 0);
  // A failed write does not close anything by itself; the one close comes from de-initialising. No
  // WAV files appear, as the callbacks stand in for the built-in output.
  EXPECT_EQ(rec.closes, 1);
  EXPECT_TRUE(wavFilesIn(dir_).empty());
}

// A header that cannot be written fails the whole set: the files opened
// before are closed again.
TEST_F(FileWriter, FailedOpenClosesTheSet) {
  zorOutputWavFileSet set{};
  Block b(0x3F, 8, 4);  // 4-bit samples: no WAV header for them
  b.d.bitWidth[ZOR_PCM_SLOT_L] = b.d.bitWidth[ZOR_PCM_SLOT_R] = 4;
  // These lower functions return 1 for success and 0 for failure, the reverse of the interface
  // above.
  EXPECT_EQ(ZORDecPlayer_OpenDebugPCMFiles(&set, base().c_str(), 1, &b.d), 0);
  for (zorUInt32 r = 0; r < ZOR_WAV_OUTPUT_ROWS; ++r) {
    EXPECT_EQ(set.isOpen[r], 0u);
    EXPECT_EQ(set.file[r], nullptr);
  }
  Block ok(0x6, 8, 16);
  // The same set is used again without being cleared by the caller, which works only because the
  // failed open left each row closed.
  ASSERT_EQ(ZORDecPlayer_OpenDebugSPDIFFile(&set, base().c_str(), &ok.d), 1);
  EXPECT_EQ(ZORDecPlayer_WriteDebugSPDIFFile(&set, &ok.d), 1);
  ZORDecPlayer_CloseDebugFiles(&set);
  EXPECT_TRUE(fs::exists(dir_ / "base_SPDIF.wav"));
}

}  // namespace
