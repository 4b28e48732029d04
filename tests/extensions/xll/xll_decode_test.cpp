// Lossless decoding against its oracle: PCM written by the test encoder
// decodes through the frame cycle to exactly that PCM. Recorded speech,
// tones, noise, saturating squares, silence and impulses, in every layout
// the decoder keeps, with each code and tool the stream has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/bit_writer.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"
#include "support/xll_driver.h"
#include "support/xll_encoder.h"

namespace {

using namespace zortest;
using Pcm = std::vector<std::vector<int32_t>>;

// Recorded speech, `bits` wide: 16-bit recordings, or shifted left by 8 with
// noise in the new bits.
Pcm speech(int channels, size_t samples, int bits, uint32_t seed = 1) {
  // Samples come from speechChannels with the 16-bit value in the bits above the low 8, so the
  // shift by 8 recovers it. With no recordings installed the result has no channels, and the tests
  // that use speech skip on that before calling it.
  Pcm pcm;
  for (const PcmChannel &c : speechChannels(channels, samples)) {
    std::vector<int32_t> x(c.size());
    // Each channel gets its own seed, so the added low bits differ between channels yet repeat
    // from run to run.
    std::mt19937 rng(seed++);
    for (size_t i = 0; i < c.size(); ++i) {
      const int32_t v16 = c[i] >> 8;
      // Multiplying and then adding 0 to 255 works for negative values too: -3 becomes -768 to
      // -513, and each of these shifted right by 8 is -3 again. Any width other than 16 gives the
      // 24-bit form.
      x[i] = bits == 16 ? v16 : v16 * 256 + static_cast<int32_t>(rng() & 255u);
    }
    pcm.push_back(x);
  }
  return pcm;
}

// Plain linear resampler from 48 kHz.
Pcm resample(const Pcm &in, double ratio) {
  Pcm out;
  for (const auto &c : in) {
    // The length is rounded down: 12000 samples at 44100/48000 give 11025, and at 2.0 they give
    // 24000. An empty channel gives n = 0, so the size() - 1 below is never reached for it.
    const size_t n = static_cast<size_t>(c.size() * ratio);
    std::vector<int32_t> y(n);
    for (size_t i = 0; i < n; ++i) {
      const double t = i / ratio;
      const size_t k = static_cast<size_t>(t);
      const double f = t - k;
      // Both indices are clamped because the last outputs fall beyond the last input pair. At
      // ratio 2 the final output sits half a sample past the end and repeats the last input.
      // Interpolating between two samples cannot leave their range, so the bit width holds.
      const double a = c[std::min(k, c.size() - 1)], b = c[std::min(k + 1, c.size() - 1)];
      y[i] = static_cast<int32_t>(std::lround(a + (b - a) * f));
    }
    out.push_back(y);
  }
  return out;
}

// Sines at 0.7 of full scale, about 5872025 at 24 bits. Channel c advances 0.01 * (c + 1) radians
// per sample from phase c, so no two channels carry the same signal.
Pcm tones(int channels, size_t samples, int bits) {
  Pcm pcm(channels, std::vector<int32_t>(samples));
  const double full = std::ldexp(1.0, bits - 1) - 1;
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < samples; ++i)
      pcm[c][i] = static_cast<int32_t>(std::lround(0.7 * full * std::sin(0.01 * (c + 1) * i + c)));
  return pcm;
}

// Uniform over the whole signed range with both ends included, for example -2048 to 2047 at 12
// bits, which leaves prediction nothing to exploit. The fixed seed makes a failure repeatable.
Pcm noise(int channels, size_t samples, int bits, uint32_t seed = 7) {
  Pcm pcm(channels, std::vector<int32_t>(samples));
  std::mt19937 rng(seed);
  const int32_t lo = -(1 << (bits - 1)), hi = (1 << (bits - 1)) - 1;
  std::uniform_int_distribution<int32_t> d(lo, hi);
  for (auto &c : pcm)
    for (auto &v : c) v = d(rng);
  return pcm;
}

// Each channel jumps between the two extremes, starting at the lowest, every 37 + 11 * c samples:
// 37 for channel 0, 48 for channel 1. At 24 bits a jump spans 16777215, so the difference of two
// neighbours needs 25 bits.
Pcm squares(int channels, size_t samples, int bits) {
  Pcm pcm(channels, std::vector<int32_t>(samples));
  const int32_t hi = (1 << (bits - 1)) - 1, lo = -(1 << (bits - 1));
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < samples; ++i) pcm[c][i] = ((i / (37 + 11 * c)) & 1) ? hi : lo;
  return pcm;
}

// Isolated full-scale samples in silence. The step of 777 is odd, so the index changes parity and
// the sign alternates: channel 0 has its minimum at 100, its maximum at 877, and so on. The offset
// of 13 per channel keeps the channels from peaking together.
Pcm impulses(int channels, size_t samples, int bits) {
  Pcm pcm(channels, std::vector<int32_t>(samples, 0));
  for (int c = 0; c < channels; ++c)
    for (size_t i = 100 + 13 * c; i < samples; i += 777) pcm[c][i] = (i & 1) ? (1 << (bits - 1)) - 1 : -(1 << (bits - 1));
  return pcm;
}

// Resolution and storage width are kept equal. The rate index must match the rate the case's audio
// is resampled to; the cases below pair 6 with 44.1 kHz and 13 with 96 kHz, and the default goes
// with the 48 kHz recordings.
XllEncodeSet setOf(uint8_t channels, int bits, uint8_t rateIndex = 12) {
  XllEncodeSet s;
  s.numChannels = channels;
  s.pcmResolution = static_cast<uint8_t>(bits);
  s.storageWidth = static_cast<uint8_t>(bits);
  s.sampleRateIndex = rateIndex;
  return s;
}

// The name is more than a label: the round-trip test compares it as text to decide which encoder
// statistics to check, so renaming a case can silently drop its check.
struct Case {
  std::string name;
  XllEncodeLayout layout;
  Pcm pcm;
  size_t exactChannels = 0;  // 0: all (the leading ones within six channels)
};

// The decoded channels equal the input, sample for sample, over the input's
// length.
void expectExact(const Pcm &input, const XllDecodeResult &r, size_t channels) {
  // A fatal assertion here leaves only this function, and the calling test goes on. More decoded
  // samples than input are accepted because the input need not fill its last frame: 12000 samples
  // are 23.4 frames of 512.
  ASSERT_EQ(r.failedFrames, 0);
  ASSERT_GE(r.channels.size(), channels);
  for (size_t c = 0; c < channels; ++c) {
    ASSERT_GE(r.channels[c].size(), input[c].size()) << "channel " << c;
    size_t wrong = 0, first = 0;
    // The counter rises only on a mismatch, and its old value is 0 just once, so first keeps the
    // earliest wrong index while wrong counts them all.
    for (size_t i = 0; i < input[c].size(); ++i)
      if (r.channels[c][i] != input[c][i] && wrong++ == 0) first = i;
    EXPECT_EQ(wrong, 0u) << "channel " << c << " first at " << first << ": " << r.channels[c][first] << " for "
                         << input[c][first];
  }
}

size_t totalBytes(const std::vector<std::vector<uint8_t>> &frames) {
  size_t n = 0;
  for (const auto &f : frames) n += f.size();
  return n;
}

// Both sizes are powers of two. The defaults 6 and 3 mean 64 samples per segment and 8 segments, a
// frame of 512 samples.
XllEncodeLayout layoutOf(std::vector<XllEncodeSet> sets, uint8_t log2Segment = 6, uint8_t log2Segments = 3) {
  XllEncodeLayout l;
  l.sets = std::move(sets);
  l.log2SamplesPerSegment = log2Segment;
  l.log2SegmentsPerFrame = log2Segments;
  return l;
}

std::vector<Case> cases() {
  std::vector<Case> c;
  const size_t n = 12000;
  c.push_back({"mono speech 24-bit", layoutOf({setOf(1, 24)}), speech(1, n, 24)});
  c.push_back({"stereo speech 16-bit", layoutOf({setOf(2, 16)}), speech(2, n, 16)});
  c.push_back({"3 channels in one set", layoutOf({setOf(3, 24)}), speech(3, n, 24)});
  c.push_back({"5 channels as 2 + 3", layoutOf({setOf(2, 24), setOf(3, 24)}), speech(5, n, 24)});
  c.push_back({"6 channels as 2 + 2 + 2", layoutOf({setOf(2, 24), setOf(2, 24), setOf(2, 24)}), speech(6, n, 24)});
  c.push_back({"6 channels in one set, 16-bit", layoutOf({setOf(6, 16)}), speech(6, n, 16)});
  c.push_back({"6 channels as 1 + 5", layoutOf({setOf(1, 24), setOf(5, 24)}), speech(6, n, 24)});
  {
    // The first three sets fill the six decoded channels, so only six are compared with the input.
    // In the next case 2 + 3 + 1 fill them in the same way.
    Case k{"7 channels, the seventh parse-only", layoutOf({setOf(2, 24), setOf(2, 24), setOf(2, 24), setOf(1, 24)}),
           speech(7, n, 24), 6};
    c.push_back(k);
    Case e{"8 channels, the last two parse-only",
           layoutOf({setOf(2, 24), setOf(3, 24), setOf(1, 24), setOf(2, 24)}), speech(8, n, 24), 6};
    c.push_back(e);
  }
  c.push_back({"44.1 kHz", layoutOf({setOf(2, 24, 6)}), resample(speech(2, n, 24), 44100.0 / 48000)});
  c.push_back({"96 kHz", layoutOf({setOf(2, 24, 13)}, 7, 3), resample(speech(2, n, 24), 2.0)});
  c.push_back({"16-sample segments, 256-sample frames", layoutOf({setOf(2, 24)}, 4, 4), speech(2, 4096, 24)});
  c.push_back({"256-sample segments, 4096-sample frames", layoutOf({setOf(2, 24)}, 8, 4), speech(2, n, 24)});
  c.push_back({"32-sample segments at 96 kHz, 512-sample frames", layoutOf({setOf(2, 24, 13)}, 5, 4),
               resample(speech(2, 4096, 24), 2.0)});
  {
    XllEncodeSet s = setOf(3, 24);
    s.pairwise = true;
    s.channelOrder = {2, 0, 1};
    // Channel 0 is replaced below by half of channel 2 plus an eighth of channel 1. That is at
    // most 0.625 of full scale, so it still fits 24 bits.
    Case k{"decorrelation with a reordering", layoutOf({s}), speech(3, n, 24)};
    // Correlated channels: the pair coefficient has work to do.
    for (size_t i = 0; i < n; ++i) k.pcm[0][i] = k.pcm[2][i] / 2 + k.pcm[1][i] / 8;
    c.push_back(k);
  }
  for (XllPrediction p : {XllPrediction::kFixed, XllPrediction::kAdaptive, XllPrediction::kNone}) {
    XllEncodeSet s = setOf(2, 24);
    s.prediction = p;
    c.push_back({"prediction " + std::to_string(static_cast<int>(p)), layoutOf({s}), speech(2, n, 24)});
  }
  for (uint8_t order : {1, 2, 3}) {
    XllEncodeSet s = setOf(1, 24);
    s.prediction = XllPrediction::kFixed;
    s.order = order;
    c.push_back({"fixed order " + std::to_string(order), layoutOf({s}), speech(1, 6000, 24)});
  }
  // Segments are 16 samples long here, so order 15 is only one short of a whole segment.
  for (uint8_t order : {1, 7, 15}) {
    XllEncodeSet s = setOf(1, 24);
    s.prediction = XllPrediction::kAdaptive;
    s.order = order;
    c.push_back({"adaptive order " + std::to_string(order), layoutOf({s}, 4, 4), speech(1, 6000, 24)});
  }
  // The enum's number becomes part of the name, and the test looks for "coding 2" to check the
  // binary entries. Renumbering XllCoding would move or lose that check without an error.
  for (XllCoding code : {XllCoding::kRice, XllCoding::kBinary}) {
    XllEncodeLayout l = layoutOf({setOf(2, 16)});
    l.coding = code;
    l.allowHybrid = false;
    c.push_back({"coding " + std::to_string(static_cast<int>(code)), l, speech(2, n, 16)});
  }
  {
    XllEncodeLayout l = layoutOf({setOf(2, 24)});
    l.coding = XllCoding::kRice;
    Pcm pcm = speech(2, n, 24);
    // Flipping bit 22 moves a sample by 4194304 and leaves the sign bit alone, so it stays within
    // 24 bits. A spacing of 97 puts at most one outlier in a 64-sample segment.
    for (size_t i = 50; i < n; i += 97) pcm[1][i] ^= 0x400000;  // outliers for isolated samples
    c.push_back({"hybrid codes", l, pcm});
  }
  {
    XllEncodeLayout l = layoutOf({setOf(2, 24)});
    l.allowShared = false;
    l.allowReuse = false;
    c.push_back({"no shared or reused entries", l, speech(2, n, 24)});
  }
  for (uint8_t mode = 0; mode <= 3; ++mode) {
    XllEncodeLayout l = layoutOf({setOf(2, 24), setOf(1, 24)});
    l.bandCrcMode = mode;
    c.push_back({"band CRC mode " + std::to_string(mode), l, speech(3, 6000, 24)});
  }
  {
    XllEncodeSet s = setOf(2, 24);
    s.lsbCount = {4, 0};
    XllEncodeLayout l = layoutOf({s, setOf(1, 24)});
    l.scalableLSBs = true;
    l.bandCrcMode = 2;
    c.push_back({"scalable LSBs, no adjustment", l, speech(3, n, 24)});
  }
  {
    // 16-bit audio in a 24-bit set: a = 8, its low 8 bits are 0.
    XllEncodeSet s = setOf(2, 24);
    s.pairwise = true;
    s.channelOrder = {1, 0};
    // The counts differ on purpose of the channel order: with 3 and 5 under the order {1, 0}, a
    // count applied to the wrong channel can show up as wrong samples.
    s.lsbCount = {3, 5};
    s.bitWidthAdjust = {8, 8};
    XllEncodeLayout l = layoutOf({s});
    l.scalableLSBs = true;
    // The lowest 16-bit value times 256 is -8388608, exactly the 24-bit minimum, so the scaling
    // below cannot overflow the set's width.
    Pcm pcm = speech(2, n, 16);
    for (auto &ch : pcm)
      for (auto &v : ch) v *= 256;
    c.push_back({"scalable LSBs with a = 8 under a reorder", l, pcm});
  }
  c.push_back({"tones", layoutOf({setOf(2, 24)}), tones(2, n, 24)});
  c.push_back({"white noise 24-bit", layoutOf({setOf(2, 24)}), noise(2, 6000, 24)});
  c.push_back({"white noise 16-bit", layoutOf({setOf(1, 16)}), noise(1, 6000, 16)});
  c.push_back({"full-scale squares", layoutOf({setOf(2, 24)}), squares(2, n, 24)});
  c.push_back({"silence", layoutOf({setOf(2, 24)}), Pcm(2, std::vector<int32_t>(n, 0))});
  {
    XllEncodeLayout l = layoutOf({setOf(2, 24)});
    l.allowShared = false;
    Pcm pcm(2, std::vector<int32_t>(n, 0));
    // The step equals the segment length, so each segment of channel 0 starts with the same 5 and
    // is otherwise zero.
    for (size_t i = 0; i < n; i += 64) pcm[0][i] = 5;  // the same small code every segment
    c.push_back({"reused entries", l, pcm});
  }
  c.push_back({"impulses", layoutOf({setOf(2, 16)}), impulses(2, n, 16)});
  return c;
}

TEST(XllDecode, EncodedPcmDecodesToExactlyItself) {
  if (speechChannels(1, 16).empty()) GTEST_SKIP() << "recordings not installed";
  for (const Case &k : cases()) {
    SCOPED_TRACE(k.name);
    XllEncodeStats stats;
    const auto frames = xllEncode(k.layout, XllEncodeInput{k.pcm, {}, {}}, &stats);
    // A new driver for each case keeps decoder state from one layout out of the next.
    XllDriver d;
    OutputCapture quiet;
    const size_t exact = k.exactChannels ? k.exactChannels : k.pcm.size();
    expectExact(k.pcm, d.decode(frames), exact);
    // Exact output alone would also pass if the encoder never picked the tool a case is named for.
    // These checks on the statistics prove that the tool was used.
    if (k.name == "hybrid codes") {
      EXPECT_GT(stats.hybridEntries, 0u);
    }
    if (k.name == "coding 2") {
      EXPECT_GT(stats.binaryEntries, 0u);
    }
    if (k.name == "silence") {
      EXPECT_GT(stats.sharedSegments, 0u);
    }
    if (k.name == "reused entries") {
      EXPECT_GT(stats.reusedSegments, 0u);
    }
    if (k.name == "decorrelation with a reordering") {
      EXPECT_GT(stats.pairsCoded, 0u);
    }
  }
}

// The layout keeps its default segment sizes and the signal is computed, so this round trip runs
// even where the recordings are missing.
TEST(XllDecode, ToneRoundTrip) {
  XllEncodeLayout l;
  l.sets = {setOf(2, 24)};
  const Pcm pcm = tones(2, 4096, 24);
  XllEncodeInput in{pcm, {}, {}};
  const auto frames = xllEncode(l, in);
  XllDriver d;
  OutputCapture quiet;
  expectExact(pcm, d.decode(frames), 2);
}

}  // namespace

namespace {

TEST(XllDecode, SpeechCodesBelowSixtyPercentOfItsPcm) {
  if (speechChannels(1, 16).empty()) GTEST_SKIP() << "recordings not installed";
  const size_t n = 48000;
  const Pcm pcm = speech(2, n, 16);
  const auto frames = xllEncode(layoutOf({setOf(2, 16)}, 7, 5), XllEncodeInput{pcm, {}, {}});
  // The divisor is samples times 2 channels times 2 bytes, 192000 here, so the frames together
  // must stay below 115200 bytes.
  const double ratio = static_cast<double>(totalBytes(frames)) / (n * 2 * 2);
  EXPECT_LT(ratio, 0.6);
  RecordProperty("ratio", std::to_string(ratio));
}

// 192 kHz carried as two 96 kHz bands: each band decodes exactly on its own
// instance, band 1 with its decimator history.
TEST(XllDecode, TwoBandsEachExact) {
  if (speechChannels(1, 16).empty()) GTEST_SKIP() << "recordings not installed";
  const size_t n = 8192;
  XllEncodeInput in;
  // Half the length is doubled by the resampler, which gives band 0 the same 8192 samples as band
  // 1.
  in.pcm = resample(speech(2, n / 2, 24), 2.0);
  in.band1 = noise(2, n, 12);
  in.history = {{1, 2, 3, -4, 5, 6, 7}, {100, 200, 300, 400, 500, 600, 700}};
  const XllEncodeLayout l = layoutOf({setOf(2, 24, 14)}, 6, 3);
  const auto frames = xllEncode(l, in);
  OutputCapture quiet;
  XllDriver band0, band1;
  expectExact(in.pcm, band0.decode(frames, 0), 2);
  expectExact(in.band1, band1.decode(frames, 1), 2);
  EXPECT_EQ(band1.instance()->maxFreqBands, 2u);
  for (int t = 0; t < 7; ++t) {
    // The taps lie in one array, seven for channel 0 followed by seven for channel 1.
    EXPECT_EQ(band1.historyTaps()[t], in.history[0][t]);
    EXPECT_EQ(band1.historyTaps()[7 + t], in.history[1][t]);
  }
}

TEST(XllDecode, SeveralFramesAndAStartInTheMiddle) {
  if (speechChannels(1, 16).empty()) GTEST_SKIP() << "recordings not installed";
  XllEncodeSet s = setOf(3, 24);
  s.pairwise = true;
  const XllEncodeLayout l = layoutOf({s, setOf(2, 24)}, 6, 4);  // 1024-sample frames
  const Pcm pcm = speech(5, 10 * 1024, 24);
  const auto frames = xllEncode(l, XllEncodeInput{pcm, {}, {}});
  ASSERT_EQ(frames.size(), 10u);
  OutputCapture quiet;
  // Decoding starts at the fifth frame on an instance that has seen nothing before it. The
  // expected PCM drops the same 4 * 1024 samples, which is right only while a frame holds 1024.
  const std::vector<std::vector<uint8_t>> tail(frames.begin() + 4, frames.end());
  Pcm rest(5);
  for (size_t c = 0; c < 5; ++c) rest[c].assign(pcm[c].begin() + 4 * 1024, pcm[c].end());
  XllDriver d;
  expectExact(rest, d.decode(tail), 5);
  // Frame by frame on one instance: every frame's state starts afresh.
  XllDriver e;
  XllDecodeResult all;
  for (const auto &f : frames) {
    const XllDecodeResult r = e.decode({f});
    all.channels.resize(r.channels.size());
    for (size_t c = 0; c < r.channels.size(); ++c)
      all.channels[c].insert(all.channels[c].end(), r.channels[c].begin(), r.channels[c].end());
    // Failures are summed over the single-frame calls so that expectExact sees one from any of the
    // ten frames.
    all.failedFrames += r.failedFrames;
  }
  expectExact(pcm, all, 5);
}

}  // namespace

namespace {

// zorllenc (built beside the tests) makes a stream of a recording that
// decodes to the recording.
TEST(XllDecode, ZorllencStreamOfARecordingDecodesToIt) {
  const std::string wav = "/usr/share/sounds/alsa/Front_Left.wav";
  std::error_code ec;
  // The tool is found relative to the running test: build/tests/name leads to
  // build/tools/zorllenc. If the link cannot be read, ec is set and the test skips below.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto tool = exe.parent_path().parent_path() / "tools" / "zorllenc";
  const PcmChannel recording = readMonoWav16(wav);
  if (ec || !std::filesystem::exists(tool) || recording.empty()) GTEST_SKIP() << "zorllenc or recording missing";
  const std::string out = ::testing::TempDir() + "zorllenc_test.xll";
  ASSERT_EQ(std::system((tool.string() + " " + wav + " " + out + " 2> /dev/null").c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  // Frames back to back, each as long as its common header says.
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + 8 <= stream.size();) {
    const std::vector<uint8_t> head(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                    stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + 16)));
    // The size field has a variable width: after the 32-bit word and 12 skipped bits, 5 bits hold
    // the width less one, then that many bits hold the size less one. A 5-bit 15 followed by 2047
    // in 16 bits means 2048 bytes. At most 81 bits are read, within the 16-byte head.
    ReferenceReader r(head, head.size() * 8);
    ASSERT_EQ(r.read(32), 0x41A29547u);
    r.skip(4 + 8);
    const int width = static_cast<int>(r.read(5)) + 1;
    const size_t size = r.read(width) + 1;
    // This must come before the copy, which would otherwise run past the end of the stream. A size
    // that is wrong but fits is caught on the next pass, where the frame's first word does not
    // match.
    ASSERT_LE(at + size, stream.size());
    frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  ASSERT_FALSE(frames.empty());
  Pcm want(1);
  // The reader's samples carry the 16-bit value above 8 low bits, as in speech(), while the stream
  // decodes at 16-bit scale.
  for (int32_t v : recording) want[0].push_back(v >> 8);
  XllDriver d;
  OutputCapture quiet;
  expectExact(want, d.decode(frames), 1);
}

}  // namespace
