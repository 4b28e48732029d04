// zorenc as a user runs it: WAV files of recorded speech in, a core stream
// out, which the library's parser and CA decoder give back after the codec
// delay at the round trip's quality with every input sample present; and
// the refusals, each with its exit status and message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/transenc_streams.h"
#include "support/wav_fixture.h"
#include "transencoder/transenc_test_util.h"

namespace {

using namespace zortest;

const std::string kZorenc = ZORENC_PATH;

CommandResult zorenc(const std::string &args) { return runCommand(shellQuote(kZorenc) + " " + args + " 2>&1"); }

// Interleaved little-endian PCM of `bytes` per sample from 24-bit channels.
std::vector<uint8_t> interleave(const std::vector<PcmChannel> &ch, int bytes) {
  std::vector<int32_t> v;
  for (size_t n = 0; n < ch[0].size(); ++n)
    for (const auto &c : ch) v.push_back(bytes == 2 ? c[n] >> 8 : c[n]);
  return packLE(v, bytes);
}

std::vector<uint8_t> extensible(uint16_t bits, uint32_t mask) {
  std::vector<uint8_t> x = {22, 0, static_cast<uint8_t>(bits), 0};
  for (int i = 0; i < 4; ++i) x.push_back(static_cast<uint8_t>(mask >> (8 * i)));
  const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  x.insert(x.end(), pcm, pcm + 16);
  return x;
}

struct SpeechCase {
  const char *name;
  int channels;  // in the file
  int rate, bits;
  uint32_t mask;  // 0: plain PCM header
  std::vector<int> slots;  // decoded slot of each file channel
  double minSnr;
};

TEST(Zorenc, SpeechDecodesBackAfterTheCodecDelay) {
  // Measured 56.3 to 60.0 dB per channel (one voice each, so a channel
  // routed to the wrong speaker fails).
  const std::vector<SpeechCase> cases = {
      {"mono48", 1, 48000, 16, 0, {ZOR_PCM_SLOT_C}, 50},
      {"stereo44", 2, 44100, 24, 0, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 50},
      // 5.1 as WAV orders it: FL FR FC LFE BL BR.
      {"five1ext", 6, 48000, 24, 0x3F,
       {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LFE1, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}, 50},
      // Side surrounds, no LFE: FL FR FC SL SR.
      {"five0side", 5, 48000, 16, 0x607,
       {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}, 50},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t samples = 48000 + 123;  // not a whole number of frames
    auto input = speechChannels(c.channels, samples);
    if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
    if (c.bits == 16)
      for (auto &ch : input)
        for (auto &v : ch) v = v / 256 * 256;
    WavFixture w;
    w.channels = static_cast<uint16_t>(c.channels);
    w.sampleRate = static_cast<uint32_t>(c.rate);
    w.bits = static_cast<uint16_t>(c.bits);
    if (c.mask) {
      w.formatTag = 0xFFFE;
      w.fmtExtra = extensible(w.bits, c.mask);
    }
    w.data = interleave(input, c.bits / 8);
    const std::string wav = dir.file(std::string(c.name) + ".wav");
    ASSERT_TRUE(writeWholeFile(wav, buildWav(w)));
    const CommandResult r = zorenc(shellQuote(wav));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("codec delay 480 samples"), std::string::npos) << r.output;
    const std::vector<uint8_t> stream = readWholeFile(dir.file(std::string(c.name) + ".zor"));
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(stream.size() % 2032, 0u);

    CAPipeline p;
    p.decodeStream(stream);
    const SlotPcm &pcm = p.pcm();
    ASSERT_EQ(pcm.sampleRate, static_cast<uint32_t>(c.rate));
    for (size_t k = 0; k < c.slots.size(); ++k) {
      const auto &y = pcm.slots[static_cast<size_t>(c.slots[k])];
      // Every input sample is there after the delay.
      ASSERT_GE(y.size(), samples + 480) << k;
      if (c.slots[k] == ZOR_PCM_SLOT_LFE1) continue;  // band-limited: checked by the round-trip tests
      EXPECT_EQ(transenc_test::delayOf(input[k], y, 1000, 1024, 8192), 480) << k;
      const double snr = transenc_test::snrDb(input[k], y, 480, 1024, samples - 2048);
      std::printf("%s channel %zu: snr %.1f dB\n", c.name, k, snr);
      EXPECT_GT(snr, c.minSnr) << k;
    }
  }
}

// The WAV reader walks the chunks as laid out (odd lengths with their fill
// byte, chunks before and after the format, a cbSize field), and refuses a
// file whose chunks claim more than it holds, leaving no output.
TEST(Zorenc, WavChunksAreWalkedAndDamageRefused) {
  TempDir dir;
  WavFixture base;
  std::vector<int32_t> tone;
  for (int n = 0; n < 2 * 3000; ++n) tone.push_back(static_cast<int32_t>(8000 * std::sin(0.01 * n * (1 + n % 2))));
  base.data = packLE(tone, 2);
  auto code = [&](const std::string &name, const std::vector<uint8_t> &file) {
    EXPECT_TRUE(writeWholeFile(dir.file(name + ".wav"), file));
    return zorenc(shellQuote(dir.file(name + ".wav")));
  };
  ASSERT_EQ(code("base", buildWav(base)).status, 0);
  const std::vector<uint8_t> expected = readWholeFile(dir.file("base.zor"));
  ASSERT_FALSE(expected.empty());

  WavFixture odd = base;
  odd.before = {{"LIST", {'a', 'b', 'c', 'd', 'e'}}};
  odd.between = {{"fact", {1, 2, 3}}};
  odd.after = {{"id3 ", {9}}};
  odd.fmtExtra = {0, 0};  // cbSize 0
  const CommandResult r = code("odd", buildWav(odd));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(readWholeFile(dir.file("odd.zor")) == expected);

  WavFixture huge = base;
  huge.dataLength = 0xFFFFFFF0u;
  WavFixture endless = base;
  endless.before = {{"JUNK", {}}};
  std::vector<uint8_t> endlessFile = buildWav(endless);
  for (int i = 0; i < 4; ++i) endlessFile[16 + i] = 0xFF;  // the JUNK chunk's length
  WavFixture valid20 = base;
  valid20.bits = 24;
  valid20.formatTag = 0xFFFE;
  valid20.fmtExtra = extensible(20, 0x3);
  valid20.data = packLE(tone, 3);
  WavFixture notPcm = valid20;
  notPcm.fmtExtra = extensible(24, 0x3);
  notPcm.fmtExtra[8] = 3;  // the float sub-format
  WavFixture padded = valid20;  // 24 bits in 32-bit containers
  padded.fmtExtra = extensible(24, 0x3);
  padded.blockAlign = 8;
  padded.data = packLE(tone, 4);
  const std::vector<uint8_t> whole = buildWav(base);
  const struct {
    std::string name;
    std::vector<uint8_t> file;
    std::string message;
  } refused[] = {
      {"huge", buildWav(huge), "data ends before its stated length"},
      {"cutdata", std::vector<uint8_t>(whole.begin(), whole.end() - 1001), "data ends before its stated length"},
      {"cutfmt", std::vector<uint8_t>(whole.begin(), whole.begin() + 30), "truncated format chunk"},
      {"endless", endlessFile, "no data chunk"},
      {"valid20", buildWav(valid20), "20 valid bits in 24-bit samples"},
      {"float", buildWav(notPcm), "samples are not integer PCM"},
      {"padded", buildWav(padded), "8-byte sample frames for 2 channels of 24 bits"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.name);
    const CommandResult r = code(c.name, c.file);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_TRUE(readWholeFile(dir.file(c.name + ".zor")).empty());
    EXPECT_TRUE(readWholeFile(dir.file(c.name + ".zor.part")).empty());
  }
}

TEST(Zorenc, RefusalsSayWhyWithTheirExitStatus) {
  TempDir dir;
  WavFixture ok;
  ok.data = std::vector<uint8_t>(4 * 1000, 0);
  ASSERT_TRUE(writeWholeFile(dir.file("ok.wav"), buildWav(ok)));
  WavFixture eight = ok;
  eight.bits = 8;
  ASSERT_TRUE(writeWholeFile(dir.file("eight.wav"), buildWav(eight)));
  WavFixture seven = ok;
  seven.channels = 7;
  seven.data = std::vector<uint8_t>(14 * 100, 0);
  ASSERT_TRUE(writeWholeFile(dir.file("seven.wav"), buildWav(seven)));
  WavFixture rate = ok;
  rate.sampleRate = 32000;
  ASSERT_TRUE(writeWholeFile(dir.file("rate.wav"), buildWav(rate)));
  WavFixture quad = ok;  // front and back centres: no layout of the stream
  quad.channels = 3;
  quad.formatTag = 0xFFFE;
  quad.fmtExtra = extensible(16, 0x103);
  quad.data = std::vector<uint8_t>(6 * 100, 0);
  ASSERT_TRUE(writeWholeFile(dir.file("layout.wav"), buildWav(quad)));
  WavFixture floats = ok;
  floats.formatTag = 3;
  ASSERT_TRUE(writeWholeFile(dir.file("float.wav"), buildWav(floats)));
  ASSERT_TRUE(writeWholeFile(dir.file("text.wav"), std::vector<uint8_t>(100, 'x')));

  struct Row {
    std::string args;
    int status;
    std::string message;
  };
  const std::string d = dir.path() + "/";
  const std::vector<Row> rows = {
      {"", 1, "no input file"},
      {"-x " + d + "ok.wav", 1, "unknown option -x"},
      {d + "ok.wav -o", 1, "-o needs a file name"},
      {d + "ok.wav " + d + "ok.wav", 1, "one input file only"},
      {d + "missing.wav", 2, "cannot open"},
      {d + "text.wav", 2, "is not a WAV file"},
      {d + "eight.wav", 2, "8-bit samples"},
      {d + "seven.wav", 2, "7 channels"},
      {d + "rate.wav", 2, "32000 Hz"},
      {d + "layout.wav", 2, "channel layout 0x103 cannot be coded"},
      {d + "float.wav", 2, "format tag 3 is not PCM"},
      {"-o " + d + "no/such/dir/out.zor " + d + "ok.wav", 2, "cannot write"},
  };
  for (const Row &r : rows) {
    const CommandResult res = zorenc(r.args);
    EXPECT_EQ(res.status, r.status) << r.args << "\n" << res.output;
    EXPECT_NE(res.output.find(r.message), std::string::npos) << r.args << "\n" << res.output;
  }
  // No partial output is left by a refusal.
  EXPECT_TRUE(readWholeFile(d + "text.zor").empty());
  EXPECT_TRUE(readWholeFile(d + "text.zor.part").empty());

  // The default output is not replaced unless asked; -o and -f replace it.
  ASSERT_EQ(zorenc(shellQuote(d + "ok.wav")).status, 0);
  const CommandResult again = zorenc(shellQuote(d + "ok.wav"));
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.output.find("exists"), std::string::npos) << again.output;
  EXPECT_EQ(zorenc("-f " + shellQuote(d + "ok.wav")).status, 0);
  EXPECT_EQ(zorenc("-o " + shellQuote(d + "ok.zor") + " " + shellQuote(d + "ok.wav")).status, 0);
  // A file with the temporary's name is someone's: kept, and the run fails.
  const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(writeWholeFile(d + "kept.zor.part", keep));
  EXPECT_EQ(zorenc("-o " + shellQuote(d + "kept.zor") + " " + shellQuote(d + "ok.wav")).status, 2);
  EXPECT_TRUE(readWholeFile(d + "kept.zor.part") == keep);
  EXPECT_TRUE(readWholeFile(d + "kept.zor").empty());
  // The input is never the output, even when its name ends in .zor.
  const std::vector<uint8_t> wavNamedZor = buildWav(ok);
  ASSERT_TRUE(writeWholeFile(d + "in.zor", wavNamedZor));
  for (const std::string &args : {"-f " + shellQuote(d + "in.zor"), "-o " + shellQuote(d + "in.zor") + " " + shellQuote(d + "in.zor")}) {
    const CommandResult self = zorenc(args);
    EXPECT_EQ(self.status, 2) << args;
    EXPECT_NE(self.output.find("is the input file"), std::string::npos) << self.output;
    EXPECT_TRUE(readWholeFile(d + "in.zor") == wavNamedZor);
  }
  const CommandResult help = zorenc("-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("480 samples late"), std::string::npos);
}

}  // namespace
