// zordec as a user runs it: zorenc streams of recorded speech decode to WAV
// files that sox, soxi and Python's wave module read, whose samples are the
// library's own decode of the same frames and the input after the codec
// delay; damaged streams lose only what was damaged; the digital output
// decodes again; refusals carry their exit status; with no input the
// demonstration stream is decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/hd_container_builder.h"
#include "support/hybrid_streams.h"
#include "support/layer_builder.h"
#include "support/lbr_encoder.h"
#include "support/lbr_pipeline.h"
#include "support/xll_encoder.h"
#include "support/transenc_streams.h"
#include "support/wav_fixture.h"
#include "transencoder/transenc_test_util.h"

namespace {

using namespace zortest;

const std::string kZordec = ZORDEC_PATH;
const std::string kZorenc = ZORENC_PATH;

CommandResult run(const std::string &program, const std::string &args) {
  return runCommand(shellQuote(program) + " " + args + " 2>&1");
}

// A PCM WAV read without the library: channels, rate, bits and the
// interleaved samples sign-extended.
struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int32_t> samples;
  size_t frames() const { return channels ? samples.size() / channels : 0; }
  std::vector<int32_t> channel(int c) const {
    std::vector<int32_t> out;
    for (size_t n = 0; n < frames(); ++n) out.push_back(samples[n * channels + c]);
    return out;
  }
};

Wav readWav(const std::string &path) {
  Wav w;
  const std::vector<uint8_t> b = readWholeFile(path);
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
  };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return w;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const size_t len = le(at + 4, 4);
    if (id == "fmt ") {
      w.channels = static_cast<int>(le(at + 10, 2));
      w.rate = static_cast<int>(le(at + 12, 4));
      w.bits = static_cast<int>(le(at + 22, 2));
    } else if (id == "data") {
      const int bytes = w.bits / 8;
      for (size_t i = at + 8; i + bytes <= at + 8 + len && i + bytes <= b.size(); i += bytes) {
        const uint32_t v = le(i, bytes) << (32 - w.bits);
        w.samples.push_back(static_cast<int32_t>(v) >> (32 - w.bits));
      }
      break;
    }
    at += 8 + len + (len & 1);
  }
  return w;
}

std::vector<uint8_t> interleave(const std::vector<PcmChannel> &ch) {
  std::vector<int32_t> v;
  for (size_t n = 0; n < ch[0].size(); ++n)
    for (const auto &c : ch) v.push_back(c[n]);
  return packLE(v, 3);
}

// A 24-bit speech WAV coded by zorenc; returns the stream path.
std::string encodeSpeech(const TempDir &dir, const std::string &name, int channels, int rate, size_t samples,
                         std::vector<PcmChannel> *input) {
  *input = speechChannels(channels, samples);
  if (input->empty()) return {};
  WavFixture w;
  w.channels = static_cast<uint16_t>(channels);
  w.sampleRate = static_cast<uint32_t>(rate);
  w.bits = 24;
  w.data = interleave(*input);
  const std::string wav = dir.file(name + "_in.wav"), stream = dir.file(name + ".zor");
  if (!writeWholeFile(wav, buildWav(w))) return {};
  const CommandResult r = run(kZorenc, "-o " + shellQuote(stream) + " " + shellQuote(wav));
  return r.status == 0 ? stream : std::string();
}

// WAV channel order of the decoded slots (no rear pair in these layouts).
std::vector<int> wavSlots(int channels) {
  switch (channels) {
    case 1: return {ZOR_PCM_SLOT_C};
    case 2: return {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R};
    default:
      return {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LFE1, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS};
  }
}

// Input channel (speechChannels order, as zorenc maps a plain header) of
// each WAV output channel: the same WAV order in and out.
TEST(Zordec, SpeechRoundTripReadByRealClients) {
  struct Case {
    const char *name;
    int channels, rate;
  };
  const Case cases[] = {{"mono48", 1, 48000}, {"stereo44", 2, 44100}, {"five1_48", 6, 48000}};
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t samples = 3 * static_cast<size_t>(c.rate) + 77;
    std::vector<PcmChannel> input;
    const std::string stream = encodeSpeech(dir, c.name, c.channels, c.rate, samples, &input);
    if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
    ASSERT_FALSE(stream.empty());
    const std::string out = dir.file(std::string(c.name) + ".wav");
    const CommandResult r = run(kZordec, "-ndial0 " + shellQuote(stream) + " -o " + shellQuote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("0 in error"), std::string::npos) << r.output;
    const Wav w = readWav(out);
    ASSERT_EQ(w.channels, c.channels);
    ASSERT_EQ(w.rate, c.rate);
    ASSERT_EQ(w.bits, 24);
    // Every input sample is there after the delay.
    ASSERT_GE(w.frames(), samples + 480);

    // The samples are the library's own decode of the same frames.
    CAPipeline p;
    p.decodeStream(readWholeFile(stream));
    const std::vector<int> slots = wavSlots(c.channels);
    for (int k = 0; k < c.channels; ++k) {
      const auto &ref = p.pcm().slots[static_cast<size_t>(slots[static_cast<size_t>(k)])];
      const std::vector<int32_t> got = w.channel(k);
      ASSERT_EQ(got.size(), ref.size()) << k;
      ASSERT_TRUE(got == ref) << "channel " << k;
      if (slots[static_cast<size_t>(k)] == ZOR_PCM_SLOT_LFE1) continue;
      // zorenc maps a plain 6-channel header as FL FR FC LFE BL BR: the
      // input channel k is WAV channel k.
      const double snr = transenc_test::snrDb(input[static_cast<size_t>(k)], got, 480, 1024, samples - 2048);
      EXPECT_GT(snr, 50) << k;
    }

    if (haveProgram("soxi")) {
      EXPECT_EQ(runCommand("soxi -c " + shellQuote(out)).output, std::to_string(c.channels) + "\n");
      EXPECT_EQ(runCommand("soxi -r " + shellQuote(out)).output, std::to_string(c.rate) + "\n");
      EXPECT_EQ(runCommand("soxi -p " + shellQuote(out)).output, "24\n");
      EXPECT_EQ(runCommand("soxi -s " + shellQuote(out)).output, std::to_string(w.frames()) + "\n");
    }
    if (haveProgram("sox")) {
      // sox's raw samples are the ones written.
      const std::string raw = dir.file(std::string(c.name) + ".raw");
      ASSERT_EQ(runCommand("sox " + shellQuote(out) + " -t raw " + shellQuote(raw)).status, 0);
      EXPECT_TRUE(readWholeFile(raw) == packLE(w.samples, 3));
    }
    if (haveProgram("python3")) {
      const CommandResult py = runCommand(
          "python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
          "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())' " +
          shellQuote(out));
      EXPECT_EQ(py.output, std::to_string(c.channels) + " " + std::to_string(c.rate) + " 3 " +
                               std::to_string(w.frames()) + "\n");
    }
  }
}

struct Summary {
  unsigned frames = 0, errors = ~0u;
};

// The counts of zordec's summary line "<n> frames (<e> in error), ...".
Summary summaryOf(const std::string &output) {
  Summary s;
  const size_t at = output.find(" frames (");
  if (at == std::string::npos) return s;
  const size_t start = output.rfind(' ', at - 1);
  std::sscanf(output.c_str() + start + 1, "%u frames (%u in error)", &s.frames, &s.errors);
  return s;
}

// Damage: after bytes cut out, bytes inserted, bit errors or a truncation,
// the process ends cleanly and the undamaged rest of the stream decodes
// as in the clean file (compared from 10 frames after the damage).
TEST(Zordec, DamagedStreamsKeepTheirUndamagedRest) {
  TempDir dir;
  std::vector<PcmChannel> input;
  const std::string stream = encodeSpeech(dir, "clean", 2, 48000, 60 * 512, &input);
  if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> clean = readWholeFile(stream);
  const CommandResult cleanRun = run(kZordec, shellQuote(stream) + " -o " + shellQuote(dir.file("clean.wav")));
  ASSERT_EQ(cleanRun.status, 0);
  const Summary cleanSummary = summaryOf(cleanRun.output);
  ASSERT_GT(cleanSummary.frames, 60u);
  ASSERT_EQ(cleanSummary.errors, 0u);
  const Wav reference = readWav(dir.file("clean.wav"));
  ASSERT_GT(reference.frames(), 0u);

  constexpr size_t kFrame = 2032;
  struct Damage {
    const char *name;
    std::vector<uint8_t> bytes;
    size_t lastDamagedFrame;
    bool truncated;
  };
  auto cut = [&](size_t at, size_t n) {
    std::vector<uint8_t> s = clean;
    s.erase(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + n));
    return s;
  };
  std::mt19937 rng(3);
  std::vector<uint8_t> inserted = clean;
  std::vector<uint8_t> junk(777);
  for (auto &j : junk) j = static_cast<uint8_t>(rng());
  inserted.insert(inserted.begin() + 20 * kFrame + 100, junk.begin(), junk.end());
  std::vector<uint8_t> flipped = clean;
  for (int i = 0; i < 40; ++i) flipped[20 * kFrame + 50 + rng() % 1900] ^= static_cast<uint8_t>(1u << (rng() % 8));
  const std::vector<Damage> cases = {
      {"cut1", cut(20 * kFrame + 10, 1), 20, false},
      {"cut3", cut(20 * kFrame + 500, 3), 20, false},
      {"cut5000", cut(20 * kFrame + 7, 5000), 23, false},
      {"inserted", inserted, 21, false},
      {"bitErrors", flipped, 20, false},
      {"truncated", std::vector<uint8_t>(clean.begin(), clean.begin() + 40 * kFrame + 1000), 40, true},
  };
  for (const Damage &d : cases) {
    SCOPED_TRACE(d.name);
    const std::string in = dir.file(std::string(d.name) + ".zor"), out = dir.file(std::string(d.name) + ".wav");
    ASSERT_TRUE(writeWholeFile(in, d.bytes));
    const CommandResult r = run(kZordec, shellQuote(in) + " -o " + shellQuote(out));
    ASSERT_EQ(r.status, 0) << r.output;
    const Wav w = readWav(out);
    ASSERT_EQ(w.channels, 2);
    if (d.truncated) {
      // Every whole frame before the cut is there, as in the clean file.
      ASSERT_GE(w.frames(), 40u * 512);
      for (size_t n = 0; n < 40u * 512 * 2; ++n) ASSERT_EQ(w.samples[n], reference.samples[n]) << n;
      continue;
    }
    // The tail after the damage equals the clean tail. The ADPCM histories
    // carry a damaged frame's error on for some frames (1 LSB 11 frames
    // later was seen); 12 frames on it is gone.
    const size_t from = (d.lastDamagedFrame + 12) * 512;
    ASSERT_GT(reference.frames(), from);
    const size_t tail = reference.frames() - from;
    ASSERT_GE(w.frames(), tail);
    const size_t offset = (w.frames() - tail) * 2, refOffset = from * 2;
    size_t differing = 0;
    for (size_t n = 0; n < tail * 2; ++n) differing += w.samples[offset + n] != reference.samples[refOffset + n];
    EXPECT_EQ(differing, 0u);
    // What was lost shows in the summary: fewer frames, or frames in error.
    const Summary got = summaryOf(r.output);
    EXPECT_TRUE(got.frames < cleanSummary.frames || got.errors > 0) << r.output;
  }
}

TEST(Zordec, DigitalOutputDecodesAgain) {
  TempDir dir;
  std::vector<PcmChannel> input;
  const std::string stream = encodeSpeech(dir, "s", 2, 48000, 20 * 512, &input);
  if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
  ASSERT_FALSE(stream.empty());
  const CommandResult r = run(kZordec, "-spdif " + shellQuote(stream) + " -o " + shellQuote(dir.file("s.wav")));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("s_SPDIF.wav"), std::string::npos) << r.output;
  const Wav bursts = readWav(dir.file("s_SPDIF.wav"));
  ASSERT_EQ(bursts.channels, 2);
  ASSERT_EQ(bursts.bits, 16);
  // The bursts' payload, captured again by the frame parser, decodes to the
  // PCM of the stream itself.
  CAPipeline again, direct;
  again.decodeStream(packLE(bursts.samples, 2));
  direct.decodeStream(readWholeFile(stream));
  ASSERT_FALSE(direct.pcm().slots[ZOR_PCM_SLOT_L].empty());
  EXPECT_TRUE(again.pcm().slots[ZOR_PCM_SLOT_L] == direct.pcm().slots[ZOR_PCM_SLOT_L]);
  EXPECT_TRUE(again.pcm().slots[ZOR_PCM_SLOT_R] == direct.pcm().slots[ZOR_PCM_SLOT_R]);
}

TEST(Zordec, OptionsAndRefusals) {
  TempDir dir;
  std::vector<PcmChannel> input;
  const std::string stream = encodeSpeech(dir, "s", 1, 48000, 4 * 512, &input);
  if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
  ASSERT_FALSE(stream.empty());
  ASSERT_TRUE(writeWholeFile(dir.file("text.txt"), std::vector<uint8_t>(5000, 'x')));
  const std::string s = shellQuote(stream), d = dir.path() + "/";
  struct Row {
    std::string args;
    int status;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"-x " + s, 1, "unknown option -x"},
      {"-b20 " + s, 1, "bad value for -b (16 or 24): '20'"},
      {"-drc101 " + s, 1, "bad value for -drc"},
      {"-drc " + s, 1, "bad value for -drc"},
      {"-lfe2 " + s, 1, "bad value for -lfe"},
      {"-apst1-3 " + s, 1, "bad value for -apst"},
      {"-spkrx " + s, 1, "bad value for -spkr"},
      {s + " -o", 1, "-o needs a file name"},
      {s + " " + s + " " + s + " " + s + " " + s + " " + s + " " + s + " " + s + " " + s, 1, "at most 8 layers"},
      {"-fn" + stream + " -fn" + stream, 1, "-fn names the input once"},
      {d + "missing.zor", 2, "cannot open"},
      {shellQuote(d + "text.txt") + " -o " + shellQuote(d + "t.wav"), 2, "is not a stream this decoder reads"},
      {s + " -o " + shellQuote(d + "no/such/dir/o.wav"), 2, "cannot write"},
      {"-b16 -drc50 -ndial0 -apst0_0 " + s + " -o " + shellQuote(d + "o16.wav"), 0, "16 bits"},
      {"-fn" + stream + " -o " + shellQuote(d + "fn.wav"), 0, "fn.wav"},
  };
  for (const Row &r : rows) {
    const CommandResult res = run(kZordec, r.args);
    EXPECT_EQ(res.status, r.status) << r.args << "\n" << res.output;
    EXPECT_NE(res.output.find(r.message), std::string::npos) << r.args << "\n" << res.output;
  }
  // A refused input leaves no output behind, complete-looking or partial.
  EXPECT_TRUE(readWholeFile(d + "t.wav").empty());
  EXPECT_TRUE(readWholeFile(d + "t.wav.part").empty());
  EXPECT_EQ(readWav(d + "o16.wav").bits, 16);
  // The default output is named after the input and never replaces a file.
  ASSERT_EQ(run(kZordec, s).status, 0);
  EXPECT_EQ(readWav(d + "s.wav").channels, 1);
  const CommandResult again = run(kZordec, s);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.output.find("exists"), std::string::npos) << again.output;
  EXPECT_EQ(run(kZordec, "-f " + s).status, 0);
  // The output is never the input, even named with -o.
  const std::vector<uint8_t> original = readWholeFile(stream);
  const CommandResult self = run(kZordec, s + " -o " + s);
  EXPECT_EQ(self.status, 2);
  EXPECT_NE(self.output.find("is an input file"), std::string::npos) << self.output;
  EXPECT_TRUE(readWholeFile(stream) == original);
  const CommandResult help = run(kZordec, "-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: zordec"), std::string::npos);
}

// The files named after a default output (the digital output, the pair
// set) are not replaced either unless -f asks; naming the output with -o
// names them too.
TEST(Zordec, DerivedOutputsAreNotReplacedUnlessNamed) {
  TempDir dir;
  std::vector<PcmChannel> input;
  const std::string stream = encodeSpeech(dir, "s", 1, 48000, 4 * 512, &input);
  if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
  const struct {
    const char *option, *file;
  } cases[] = {{"-spdif", "s_SPDIF.wav"}, {"-pairs", "s_C_0.wav"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_TRUE(writeWholeFile(dir.file(c.file), keep));
    const CommandResult r = run(kZordec, std::string(c.option) + " " + shellQuote(stream));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(std::string(c.file) + " exists"), std::string::npos) << r.output;
    EXPECT_TRUE(readWholeFile(dir.file(c.file)) == keep);
    EXPECT_TRUE(readWholeFile(dir.file("s.wav")).empty());
    ASSERT_EQ(run(kZordec, std::string(c.option) + " -f " + shellQuote(stream)).status, 0);
    EXPECT_FALSE(readWholeFile(dir.file(c.file)) == keep);
    std::remove(dir.file("s.wav").c_str());
    ASSERT_TRUE(writeWholeFile(dir.file(c.file), keep));
    EXPECT_EQ(run(kZordec, std::string(c.option) + " " + shellQuote(stream) + " -o " + shellQuote(dir.file("s.wav"))).status, 0);
    EXPECT_FALSE(readWholeFile(dir.file(c.file)) == keep);
    std::remove(dir.file("s.wav").c_str());
  }
}

// The temporary an output is written under is created afresh: a file of
// that name is left alone, whether the decode fails or would succeed.
TEST(Zordec, AFileWithTheTemporaryNameIsKept) {
  TempDir dir;
  std::vector<PcmChannel> input;
  const std::string stream = encodeSpeech(dir, "s", 1, 48000, 4 * 512, &input);
  if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(writeWholeFile(dir.file("o.wav.part"), keep));
  const CommandResult r = run(kZordec, shellQuote(stream) + " -o " + shellQuote(dir.file("o.wav")));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
  EXPECT_TRUE(readWholeFile(dir.file("o.wav.part")) == keep);
  EXPECT_TRUE(readWholeFile(dir.file("o.wav")).empty());
}

// -pairs gives the file writer's set: one file per speaker pair, named with
// the speakers, holding the channels of the interleaved decode.
TEST(Zordec, PairsWriteTheWritersSet) {
  TempDir dir;
  std::vector<PcmChannel> input;
  const std::string stream = encodeSpeech(dir, "p", 6, 48000, 10 * 512, &input);
  if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
  ASSERT_FALSE(stream.empty());
  ASSERT_EQ(run(kZordec, shellQuote(stream) + " -o " + shellQuote(dir.file("all.wav"))).status, 0);
  const CommandResult r = run(kZordec, "-pairs " + shellQuote(stream) + " -o " + shellQuote(dir.file("out.wav")));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("out_*.wav"), std::string::npos) << r.output;
  EXPECT_TRUE(readWholeFile(dir.file("out.wav")).empty());
  const Wav all = readWav(dir.file("all.wav"));
  // WAV order of all.wav: L R C LFE Ls Rs.
  const struct {
    const char *file;
    int first, second;
  } pairs[] = {{"out_L_R.wav", 0, 1}, {"out_C_LFE1.wav", 2, 3}, {"out_Ls_Rs.wav", 4, 5}};
  for (const auto &p : pairs) {
    SCOPED_TRACE(p.file);
    const Wav w = readWav(dir.file(p.file));
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.rate, 48000);
    EXPECT_TRUE(w.channel(0) == all.channel(p.first));
    EXPECT_TRUE(w.channel(1) == all.channel(p.second));
  }
}

// Several inputs are the layers of one stream: frames of trans-encoded
// speech in substream assets, rebuilt from a filler base and an enhancement
// layer by the layer builder's commands, decode to the PCM of the unsplit
// stream.
TEST(Zordec, LayersDecodeAsTheUnsplitStream) {
  TempDir dir;
  const auto input = speechChannels(2, 30 * 512);
  if (input.empty()) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
  std::vector<uint8_t> whole, base, enhancement;
  for (const auto &core : encodeCoreFrames(2, 0, 48000, input, 30)) {
    const std::vector<uint8_t> frame = wrapCoreInSubstream(core, 12);
    whole.insert(whole.end(), frame.begin(), frame.end());
    // The base is a filler frame of its own: the audio comes only through
    // the enhancement layer's commands.
    LayerSplit split;
    split.base = plainSubstreamFrame(300, static_cast<uint8_t>(whole.size()));
    split.enhancements = 1;
    const auto layers = splitFrame(frame, split);
    ASSERT_EQ(layers.size(), 2u);
    base.insert(base.end(), layers[0].begin(), layers[0].end());
    enhancement.insert(enhancement.end(), layers[1].begin(), layers[1].end());
  }
  ASSERT_TRUE(writeWholeFile(dir.file("whole.zor"), whole));
  ASSERT_TRUE(writeWholeFile(dir.file("layer0.zor"), base));
  ASSERT_TRUE(writeWholeFile(dir.file("layer1.zor"), enhancement));
  const CommandResult a = run(kZordec, shellQuote(dir.file("whole.zor")) + " -o " + shellQuote(dir.file("whole.wav")));
  ASSERT_EQ(a.status, 0) << a.output;
  const CommandResult b = run(kZordec, shellQuote(dir.file("layer0.zor")) + " " + shellQuote(dir.file("layer1.zor")) +
                                           " -o " + shellQuote(dir.file("layered.wav")));
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_NE(b.output.find("2 layers"), std::string::npos) << b.output;
  // The base layer alone holds no audio.
  EXPECT_EQ(run(kZordec, shellQuote(dir.file("layer0.zor")) + " -o " + shellQuote(dir.file("base.wav"))).status, 2);
  const Wav x = readWav(dir.file("whole.wav")), y = readWav(dir.file("layered.wav"));
  ASSERT_GT(x.frames(), 20u * 512);
  EXPECT_EQ(x.channels, y.channels);
  EXPECT_TRUE(x.samples == y.samples);
}

// The README's main job: zordec with no argument, in an empty directory.
TEST(Zordec, NoArgumentDecodesTheDemonstration) {
  TempDir dir;
  const CommandResult r = runCommand("cd " + shellQuote(dir.path()) + " && " + shellQuote(kZordec) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("demo_5.1.wav"), std::string::npos) << r.output;
  const Wav w = readWav(dir.file("demo_5.1.wav"));
  EXPECT_EQ(w.channels, 6);
  EXPECT_EQ(w.rate, 48000);
  EXPECT_GT(w.frames(), 48000u * 8);
  // Not silence: the voices are there.
  int64_t peak = 0;
  for (int32_t v : w.samples) peak = std::max<int64_t>(peak, std::abs(static_cast<int64_t>(v)));
  EXPECT_GT(peak, 100000);
}

// Lossless, hybrid and LBR streams as a user decodes them with zordec: the
// WAV carries the stream's rate, channels and width, and its samples are the
// PCM the stream was built from (lossless), or the coded tones (LBR).

// Per channel a sine pair with a little noise, `bits` wide at the 24-bit
// scale.
std::vector<PcmChannel> testSignal(size_t channels, size_t samples, int bits, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<PcmChannel> pcm(channels, PcmChannel(samples));
  for (size_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < samples; ++i) {
      const double v = 0.6 * std::sin(0.003 * static_cast<double>((c + 1) * i)) +
                       0.3 * std::sin(0.0171 * static_cast<double>((c + 2) * i)) +
                       0.05 * (static_cast<double>(rng() % 2001) / 1000.0 - 1.0);
      const int32_t x = static_cast<int32_t>(std::lround(v * 8388607.0 * 0.9));
      pcm[c][i] = bits == 16 ? (x / 256) * 256 : x;
    }
  return pcm;
}

// The WAV channel of a speaker slot, for the layouts these tests use.
int wavChannelOf(uint32_t mask, int slot) {
  const int order[] = {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LFE1, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS};
  int k = 0;
  for (int s : order) {
    if (s == slot) return (mask >> s) & 1 ? k : -1;
    k += (mask >> s) & 1;
  }
  return -1;
}

// The stream as a raw file and inside an HD container (no codec delay, every
// sample announced).
struct StreamFiles {
  std::string raw, hd;
};
StreamFiles writeStreamFiles(const TempDir &dir, const std::string &name, const std::vector<std::vector<uint8_t>> &frames,
                             uint32_t rate, uint16_t samplesPerFrame, bool core) {
  StreamFiles f{dir.file(name + ".zor"), dir.file(name + ".zhd")};
  const std::vector<uint8_t> stream = joinFrames(frames);
  EXPECT_TRUE(writeWholeFile(f.raw, stream));
  HdHeaderRecord h;
  h.streamBits = static_cast<uint16_t>(kHdExtPresent | (core ? kHdCorePresent : 0));
  std::vector<HdChunk> chunks = {hdHeaderChunk(h)};
  if (core) {
    HdCoreRecord c;
    c.framePayloadBytes = 2032;
    c.bitRateKbps = 1524;
    chunks.push_back(hdCoreChunk(c));
  }
  HdExtRecord ext;
  ext.avgBitRateKbps = 4000;
  ext.framePayloadBytes = static_cast<uint32_t>(frames[0].size());
  chunks.push_back(hdExtChunk(ext));
  HdPresentationRecord p;
  p.maxSampleRate = rate;
  p.numFrames = static_cast<uint32_t>(frames.size());
  p.samplesPerFrame = samplesPerFrame;
  p.numSamples = uint64_t{samplesPerFrame} * frames.size();
  chunks.push_back(hdPresentationChunk(p));
  chunks.push_back(hdStreamChunk(stream));
  EXPECT_TRUE(writeWholeFile(f.hd, buildHdContainer(chunks)));
  return f;
}

// Decodes with post-processing that changes samples off (dial-norm; DRC and
// the fade-in are off by default).
Wav decodeToWav(const TempDir &dir, const std::string &input, const std::string &name, std::string *output) {
  const std::string out = dir.file(name + ".wav");
  const CommandResult r = run(kZordec, "-ndial0 " + shellQuote(input) + " -o " + shellQuote(out));
  *output = r.output;
  if (r.status != 0) return {};
  return readWav(out);
}

TEST(ZordecStreams, LosslessOnlyStreamsDecodeToTheirInputExactly) {
  constexpr uint32_t C = 1u << ZOR_PCM_SLOT_C, L = 1u << ZOR_PCM_SLOT_L, R = 1u << ZOR_PCM_SLOT_R,
                     Ls = 1u << ZOR_PCM_SLOT_LS, Rs = 1u << ZOR_PCM_SLOT_RS, LFE = 1u << ZOR_PCM_SLOT_LFE1;
  const struct {
    const char *name;
    std::vector<uint32_t> setMasks;
    uint8_t rateIndex;
    int bits;
    uint32_t wavRate;  // band 0's above 96 kHz
  } cases[] = {
      {"five1_24_48k", {L | R, C | Ls | Rs | LFE}, 12, 24, 48000},
      {"five1_one_set_16_48k", {C | L | R | Ls | Rs | LFE}, 12, 16, 48000},
      {"stereo_24_96k", {L | R}, 13, 24, 96000},
      {"stereo_24_192k", {L | R}, 14, 24, 96000},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    constexpr size_t kFrames = 12, kLength = 512;
    XllEncodeLayout layout;
    std::vector<int> slots;  // of each coded channel
    for (uint32_t m : c.setMasks) {
      XllEncodeSet s;
      s.numChannels = static_cast<uint8_t>(__builtin_popcount(m));
      s.channelMask = m;
      s.pcmResolution = s.storageWidth = static_cast<uint8_t>(c.bits);
      s.sampleRateIndex = c.rateIndex;
      layout.sets.push_back(s);
      for (int b = 0; b < 32; ++b)
        if ((m >> b) & 1) slots.push_back(b);
    }
    XllEncodeInput in;
    in.pcm = testSignal(slots.size(), kFrames * kLength, 24, 5);
    if (c.rateIndex == 14) in.band1 = testSignal(slots.size(), kFrames * kLength, 16, 6);
    for (auto &ch : in.pcm)
      if (c.bits == 16)
        for (int32_t &v : ch) v /= 256;
    std::vector<std::vector<uint8_t>> frames;
    for (const auto &f : xllEncode(layout, in))
      frames.push_back(alignedXllSubstream(f, 1, c.rateIndex, static_cast<uint16_t>(slots.size())));
    ASSERT_EQ(frames.size(), kFrames);
    uint32_t mask = 0;
    for (int s : slots) mask |= 1u << s;
    // The container counts samples at the set's rate (two bands above 96 kHz).
    const uint32_t setRate = xllSampleRate(c.rateIndex);
    const StreamFiles files =
        writeStreamFiles(dir, c.name, frames, setRate, static_cast<uint16_t>(kLength * (setRate > 96000 ? 2 : 1)), false);
    for (const std::string &input : {files.raw, files.hd}) {
      SCOPED_TRACE(input);
      std::string output;
      const Wav w = decodeToWav(dir, input, c.name, &output);
      ASSERT_EQ(w.channels, static_cast<int>(slots.size())) << output;
      EXPECT_NE(output.find("(0 in error)"), std::string::npos) << output;
      EXPECT_EQ(w.rate, static_cast<int>(c.wavRate));
      EXPECT_EQ(w.bits, 24);
      ASSERT_EQ(w.frames(), kFrames * kLength);
      for (size_t k = 0; k < slots.size(); ++k) {
        const int at = wavChannelOf(mask, slots[k]);
        ASSERT_GE(at, 0);
        PcmChannel want = in.pcm[k];
        if (c.bits == 16)
          for (int32_t &v : want) v = static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
        EXPECT_TRUE(w.channel(at) == want) << "slot " << slots[k];
      }
    }
  }
}

TEST(ZordecStreams, HybridStreamsDecodeToTheirInputExactly) {
  constexpr uint32_t C = 1u << ZOR_PCM_SLOT_C, L = 1u << ZOR_PCM_SLOT_L, R = 1u << ZOR_PCM_SLOT_R,
                     Ls = 1u << ZOR_PCM_SLOT_LS, Rs = 1u << ZOR_PCM_SLOT_RS, LFE = 1u << ZOR_PCM_SLOT_LFE1;
  const struct {
    const char *name;
    HybridRecipe recipe;
    int bits;
  } cases[] = {
      {"hybrid_stereo_24", {2, 0, 48000, {{L, R}}}, 24},
      {"hybrid_five1_16", {5, 1, 48000, {{L, R}, {C, Ls, Rs, LFE}}}, 16},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kFrames = 8;
    const auto input = testSignal(static_cast<size_t>(c.recipe.channels + c.recipe.lfe), kFrames * 512, c.bits, 9);
    const HybridStream h = buildHybrid(c.recipe, input, kFrames);
    ASSERT_EQ(h.frames.size(), static_cast<size_t>(kFrames));
    const StreamFiles files = writeStreamFiles(dir, c.name, h.frames, 48000, 512, true);
    for (const std::string &in : {files.raw, files.hd}) {
      SCOPED_TRACE(in);
      std::string output;
      const Wav w = decodeToWav(dir, in, c.name, &output);
      ASSERT_EQ(w.channels, __builtin_popcount(h.speakerMask)) << output;
      EXPECT_NE(output.find("(0 in error)"), std::string::npos) << output;
      EXPECT_EQ(w.rate, 48000);
      EXPECT_EQ(w.bits, 24);
      ASSERT_EQ(w.frames(), static_cast<size_t>(kFrames) * 512);
      for (const auto &[slot, pcm] : h.expected) {
        const int at = wavChannelOf(h.speakerMask, static_cast<int>(slot));
        ASSERT_GE(at, 0);
        const auto got = w.channel(at);
        size_t first = 0, count = 0;
        int64_t worst = 0;
        for (size_t n = 0; n < pcm.size(); ++n)
          if (got[n] != pcm[n]) {
            if (!count++) first = n;
            worst = std::max<int64_t>(worst, std::abs(int64_t{got[n]} - pcm[n]));
          }
        EXPECT_TRUE(got == pcm) << "slot " << slot << ": " << count << " samples differ from " << first << ", by up to "
                                << worst;
      }
    }
  }
}

TEST(ZordecStreams, LbrTonesKeepTheirFrequencyAndLevel) {
  TempDir dir;
  for (const NamedLayout &c : lbrTestLayouts()) {
    SCOPED_TRACE(c.name);
    const lbr::EncoderLayout &l = c.layout;
    const std::vector<lbr::Tone> tones = lbrTestTones(l);
    constexpr int kFrames = 5;
    const std::string name = std::string("lbr_") + std::to_string(l.sampleRate) + "_" + std::to_string(l.channels) + "_" +
                             std::to_string(static_cast<int>(l.factor * 10));
    const std::string file = dir.file(name + ".zor");
    ASSERT_TRUE(writeWholeFile(file, lbrStream(l, lbr::LbrEncoder(l).encodeTones(tones, kFrames))));
    std::string output;
    const Wav w = decodeToWav(dir, file, name, &output);
    ASSERT_EQ(w.channels, l.channels) << output;
    EXPECT_NE(output.find("(0 in error)"), std::string::npos) << output;
    EXPECT_EQ(w.rate, static_cast<int>(l.sampleRate));
    EXPECT_EQ(w.bits, 24);
    const size_t fs = static_cast<size_t>(l.frameSamples());
    ASSERT_EQ(w.frames(), kFrames * fs);
    uint32_t mask = 0;
    for (int o = 0; o < l.channels; ++o) mask |= 1u << lbrOutputSlot(l, o);
    // From the third frame on the tones are at full level.
    const size_t from = 2 * fs, to = (kFrames - 1) * fs;
    for (const lbr::Tone &t : tones) {
      if (l.lfe && t.channel == 3) continue;
      SCOPED_TRACE(t.channel);
      const int at = wavChannelOf(mask, lbrOutputSlot(l, t.channel));
      ASSERT_GE(at, 0);
      const std::vector<int32_t> x = w.channel(at);
      const lbr::CodedTone ct = lbr::codeTone(l, t.frequency, t.amplitude, t.phase);
      const double rate = l.sampleRate, wc = 2 * M_PI * ct.frequency / rate;
      const double hz = (fitFrequency(x, wc, 2 * M_PI * 2 / rate, from, to) - wc) * rate / (2 * M_PI);
      EXPECT_LT(std::fabs(hz), 0.05);
      EXPECT_LT(std::fabs(20 * std::log10(fitSinusoid(x, wc, from, to).amplitude / ct.level)), 0.2);
    }
  }
}

}  // namespace
