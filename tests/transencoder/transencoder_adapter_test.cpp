// The player's trans-encoder adapter: blocks of PCM in, queued frames out,
// each compared with the library run directly on the same samples routed
// and widened by hand; core pass-through one frame late.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/zor_ca_decoder.h"
#include "sec_audio_mixing/zor_decimator.h"
#include "spdif_output/zor_spdif_output.h"
#include "support/core_frame_builder.h"
#include "support/frame_segments.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"
#include "transenc_test_util.h"
#include "transencoder/zor_transencoder_adapter.h"

namespace {

using transenc_test::Encoder;
using transenc_test::Signal;

constexpr uint32_t kC = 1u << ZOR_PCM_SLOT_C, kL = 1u << ZOR_PCM_SLOT_L, kR = 1u << ZOR_PCM_SLOT_R;
constexpr uint32_t kLs = 1u << ZOR_PCM_SLOT_LS, kRs = 1u << ZOR_PCM_SLOT_RS, kLfe = 1u << ZOR_PCM_SLOT_LFE1;
constexpr uint32_t kCs = 1u << ZOR_PCM_SLOT_CS, kLsr = 1u << ZOR_PCM_SLOT_LSR, kRsr = 1u << ZOR_PCM_SLOT_RSR;
constexpr uint32_t kLss = 1u << ZOR_PCM_SLOT_LSS, kRss = 1u << ZOR_PCM_SLOT_RSS;
constexpr uint32_t kLc = 1u << ZOR_PCM_SLOT_LC, kRc = 1u << ZOR_PCM_SLOT_RC;

// The state keeps a pointer to its config, so the two live together in one object that can be
// neither copied nor moved: the unique_ptr rules out copying, and the declared destructor
// suppresses the implicit move.
struct Adapter {
  zorTransEncoderConfig config{};
  std::unique_ptr<zorTransEncoderState> state = std::make_unique<zorTransEncoderState>();
  std::vector<zorTransEncoderFrame> frames;  // every frame queued, drained after each block

  // The fade-in is off by default, since it alters the first samples and the frames could then not
  // equal the reference.
  explicit Adapter(bool fadeInDisabled = true) {
    // Must come first: it resets the config to disabled with fade-in off, and would undo the two
    // settings below.
    zorTransEncoderInitConfig(&config);
    config.enabled = 1;
    config.fadeInDisabled = fadeInDisabled ? 1 : 0;
    EXPECT_EQ(zorInitialiseTransEncoder(state.get(), &config), 1);
  }
  ~Adapter() { zorDeInitialiseTransEncoder(state.get()); }
  // Copies the entries out before the clear. The queue has room for two frames, so this must run
  // before a further block can overfill it, or later frames are dropped.
  void drain() {
    for (uint32_t i = 0; i < state->queueCount; ++i) frames.push_back(state->queue[i]);
    zorTransEncoderClearNumberOfEncodedFrames(state.get());
  }
};

// Per-slot signals of one stream, handed to the adapter in blocks.
struct Source {
  uint32_t mask, rate, width;
  std::vector<Signal> slots = std::vector<Signal>(ZOR_PCM_NUM_SLOTS);

  Source(uint32_t m, uint32_t r, uint32_t w, size_t length, unsigned seed = 1) : mask(m), rate(r), width(w) {
    // An eighth of full scale: 1048576 at 24 bits, 4096 at 16. noise() clamps to 24 bits only, so
    // for narrower widths this headroom of eight deviations is what keeps the samples in range.
    const double rms = static_cast<double>(1 << (w - 1)) / 8;
    for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
      if (mask & (1u << s)) slots[s] = transenc_test::noise(length, rms, seed + static_cast<unsigned>(s));
  }
  size_t length() const {
    for (const Signal &s : slots)
      if (!s.empty()) return s.size();
    return 0;
  }
  // Samples [from, from + n) as a block descriptor over a copy (the adapter
  // must not write the caller's PCM).
  zorPCMDescriptor block(size_t from, size_t n, std::vector<Signal> &copies) const {
    // The descriptor points into copies, which must outlive it and not be refilled while it is in
    // use. Unmasked slots keep a zeroed entry. The range is not checked: from + n may not exceed
    // length().
    zorPCMDescriptor d{};
    d.speakerMask = mask;
    d.numSamples = static_cast<zorUInt32>(n);
    copies.assign(ZOR_PCM_NUM_SLOTS, {});
    for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      if (!(mask & (1u << s))) continue;
      copies[s].assign(slots[s].begin() + static_cast<long>(from), slots[s].begin() + static_cast<long>(from + n));
      d.sampleBuffer[s] = copies[s].data();
      d.bitWidth[s] = static_cast<zorUInt16>(width);
      d.sampleRate[s] = rate;
    }
    return d;
  }
  // The slot's samples as the encoder must see them: 24 bits.
  Signal widened(int slot) const {
    Signal v = slots[static_cast<size_t>(slot)];
    // Shifted as unsigned, since a left shift of a negative int was undefined before C++20. At 16
    // bits, -1 becomes 0xFFFFFF00, which is -256.
    for (auto &x : v) x = static_cast<int32_t>(static_cast<uint32_t>(x) << (24 - width));
    return v;
  }
};

// Takes consecutive blocks from the start of the source, so their sum must not exceed its length.
// Draining after each block keeps the two-frame queue from overflowing, provided one block
// completes at most two frames. A null ca means no core decoder.
void feed(Adapter &a, const Source &src, const std::vector<size_t> &blocks, zorCADecoderInstance *ca = nullptr) {
  size_t at = 0;
  for (size_t n : blocks) {
    std::vector<Signal> copies;
    const zorPCMDescriptor d = src.block(at, n, copies);
    const std::vector<Signal> before = copies;
    zorPerformTransEncode(a.state.get(), ca, &d, static_cast<zorUInt32>(n));
    EXPECT_EQ(copies, before) << "the caller's PCM was changed";
    a.drain();
    at += n;
  }
}

// The division drops a remainder: 2000 samples in blocks of 512 give three blocks and leave 464
// unfed.
std::vector<size_t> blocksOf(size_t total, size_t n) { return std::vector<size_t>(total / n, n); }

// The library run directly: `inputs` in its order, frames of frameLength.
std::vector<std::vector<zorUInt16>> reference(const std::vector<Signal> &inputs, int mains, int lfe, int rate,
                                              size_t frames, int es = 0) {
  Encoder enc;
  EXPECT_TRUE(enc.init(mains, lfe, rate, 24, es));
  const size_t len = rate > 48000 ? 1024 : 512;
  std::vector<std::vector<zorUInt16>> out;
  for (size_t f = 0; f < frames; ++f) {
    EXPECT_GT(enc.encode(inputs, f * len), 0);
    out.push_back(enc.words());
  }
  return out;
}

// The count is asserted first because the loop indexes a.frames by the reference's size. The
// compare spans 2048 bytes, 16 beyond fsize, so the bytes after the frame have to match as well.
void expectFrames(const Adapter &a, const std::vector<std::vector<zorUInt16>> &ref) {
  ASSERT_EQ(a.frames.size(), ref.size());
  for (size_t f = 0; f < ref.size(); ++f) {
    const zorTransEncoderFrame &e = a.frames[f];
    EXPECT_EQ(e.fsize, 2032u);
    EXPECT_EQ(e.byteCount, 2048u);
    EXPECT_EQ(e.valid, 1u);
    ASSERT_EQ(std::memcmp(e.data, ref[f].data(), 2048), 0) << "frame " << f;
  }
}

Signal minus3dB(Signal v) {
  // 23170 / 32768 is about 0.7071 and 16384 rounds to nearest: 1000 becomes 23186384 >> 15 = 707.
  // The product needs 64 bits, as a 24-bit peak times 23170 is about 1.9e11.
  for (auto &x : v) x = static_cast<int32_t>((static_cast<int64_t>(x) * 23170 + 16384) >> 15);
  return v;
}

TEST(TransEncoderAdapter, FramesEqualTheLibraryOnRoutedWidenedInput) {
  struct Case {
    const char *name;
    uint32_t mask, rate, width;
    size_t block;
    std::vector<int> route;  // library inputs by slot; negative: Cs at -3 dB
    int mains, lfe;
  };
  // The minus sign marks the -3 dB gain, which works because Cs is not slot 0. The route names it
  // twice, as the one Cs signal feeds both surround inputs and so makes five mains.
  const int cs = -ZOR_PCM_SLOT_CS;
  const Case cases[] = {
      {"stereo, 512-sample blocks", kL | kR, 48000, 24, 512, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 2, 0},
      {"stereo, 256-sample blocks", kL | kR, 44100, 24, 256, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 2, 0},
      {"mono 16-bit", kC, 48000, 16, 512, {ZOR_PCM_SLOT_C}, 1, 0},
      {"stereo 20-bit", kL | kR, 48000, 20, 512, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 2, 0},
      {"5.1 at 96 kHz, 1024-sample blocks", kC | kL | kR | kLs | kRs | kLfe, 96000, 24, 1024,
       {0, 1, 2, 3, 4, ZOR_PCM_SLOT_LFE1}, 5, 1},
      {"C L R Cs", kC | kL | kR | kCs, 48000, 24, 512, {0, 1, 2, cs, cs}, 5, 0},
      {"5.1 with side surrounds", kC | kL | kR | kLfe | kLss | kRss, 48000, 24, 512,
       {0, 1, 2, ZOR_PCM_SLOT_LSS, ZOR_PCM_SLOT_RSS, ZOR_PCM_SLOT_LFE1}, 5, 1},
      {"5.1 with rear surrounds", kC | kL | kR | kLfe | kLsr | kRsr, 48000, 24, 512,
       {0, 1, 2, ZOR_PCM_SLOT_LSR, ZOR_PCM_SLOT_RSR, ZOR_PCM_SLOT_LFE1}, 5, 1},
      // Only routed inputs count: the wide pair is not coded.
      {"C L R Lc Rc LFE", kC | kL | kR | kLc | kRc | kLfe, 48000, 24, 512, {0, 1, 2, ZOR_PCM_SLOT_LFE1}, 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t frameLength = c.rate > 48000 ? 1024 : 512;
    const size_t frames = 4;
    const Source src(c.mask, c.rate, c.width, frames * frameLength);
    Adapter a;
    feed(a, src, blocksOf(src.length(), c.block));
    EXPECT_EQ(a.state->encoderConfig.channels, c.mains);
    EXPECT_EQ(a.state->encoderConfig.lfe, c.lfe);
    EXPECT_EQ(a.state->encoderConfig.sampleRate, static_cast<zorInt32>(c.rate));
    std::vector<Signal> inputs;
    for (int slot : c.route) inputs.push_back(slot < 0 ? minus3dB(src.widened(-slot)) : src.widened(slot));
    expectFrames(a, reference(inputs, c.mains, c.lfe, static_cast<int>(c.rate), frames));
  }
}

// Calls the adapter directly instead of through feed(), which would drain the queue after each
// block and hide the limit.
TEST(TransEncoderAdapter, QueueCountsAndTheThirdFrameIsDropped) {
  const Source src(kL | kR, 48000, 24, 512 * 8);
  Adapter a;
  std::vector<Signal> copies;
  zorPCMDescriptor d = src.block(0, 256, copies);
  zorPerformTransEncode(a.state.get(), nullptr, &d, 256);
  EXPECT_EQ(zorTransEncoderGetNumberOfEncodedFrames(a.state.get()), 0u);
  d = src.block(256, 256, copies);
  zorPerformTransEncode(a.state.get(), nullptr, &d, 256);
  EXPECT_EQ(zorTransEncoderGetNumberOfEncodedFrames(a.state.get()), 1u);
  zortest::OutputCapture log;
  d = src.block(512, 1536, copies);  // three more frames, room for one
  zorPerformTransEncode(a.state.get(), nullptr, &d, 1536);
  EXPECT_EQ(zorTransEncoderGetNumberOfEncodedFrames(a.state.get()), 2u);
  EXPECT_NE(log.text().find("not enough room to store transencoded frame!!"), std::string::npos);
  // The samples of all four frames are consumed: those of a dropped frame are not kept for another
  // try.
  EXPECT_EQ(a.state->accumulated, 0u);
  EXPECT_EQ(a.state->framesQueued, 2u);  // frames stored, the dropped ones not
  zorTransEncoderFrame *e = nullptr;
  EXPECT_EQ(zorTransEncoderGetEncodedFrame(a.state.get(), 1, &e), 1);
  EXPECT_EQ(e, &a.state->queue[1]);
  // e still points at entry 1 before this call, so the null check shows that a failed lookup also
  // clears the caller's pointer.
  EXPECT_EQ(zorTransEncoderGetEncodedFrame(a.state.get(), 2, &e), 0);
  EXPECT_EQ(e, nullptr);
  // The S/PDIF output takes and empties the queue.
  std::vector<zorInt32> left(ZOR_SPDIF_BUFFER_WORDS), right(ZOR_SPDIF_BUFFER_WORDS);
  zorInt32 *const buffers[2] = {left.data(), right.data()};
  zorSPDIFController c{};
  zorSPDIFInitialiseController(&c, buffers);
  zorSPDIFPrepareTranscoderOutput(&c, a.state.get(), 1);
  EXPECT_EQ(c.output.numSamples, 1024u);
  EXPECT_EQ(zorTransEncoderGetNumberOfEncodedFrames(a.state.get()), 0u);
}

TEST(TransEncoderAdapter, LayoutChangeDropsThePartialFrame) {
  // Half a stereo frame. Were these 256 samples kept, the surround samples after them would start
  // in mid-frame and both frames would differ from the reference.
  const Source stereo(kL | kR, 48000, 24, 256);
  const Source surround(kC | kL | kR | kLs | kRs | kLfe, 48000, 24, 1024, 7);
  Adapter a;
  feed(a, stereo, {256});
  feed(a, surround, {256, 256, 512});
  // Two frames, both of the 5.1 samples alone, from a fresh set-up.
  std::vector<Signal> inputs;
  for (int s : {0, 1, 2, 3, 4, 5}) inputs.push_back(surround.widened(s));
  expectFrames(a, reference(inputs, 5, 1, 48000, 2));
  EXPECT_EQ(a.state->encoderMask, surround.mask);
}

// Without an LFE the Cs is the sixth channel and takes part in routing, giving six mains. With an
// LFE it becomes the seventh and is left out instead, as the last test shows.
TEST(TransEncoderAdapter, MoreThanFiveRoutedMainsAreRefused) {
  const Source src(kC | kL | kR | kLs | kRs | kCs, 48000, 24, 1024);
  Adapter a;
  zortest::OutputCapture log;
  feed(a, src, {512, 512});
  EXPECT_TRUE(a.frames.empty());
  EXPECT_EQ(a.state->encoderReady, 0u);
  EXPECT_NE(log.text().find("Assertion failed"), std::string::npos);
}

TEST(TransEncoderAdapter, CoreEsFlagReachesTheLibrary) {
  const Source src(kC | kL | kR | kLs | kRs, 48000, 24, 512);
  auto ca = std::make_unique<zorCADecoderInstance>();
  std::memset(ca.get(), 0, sizeof *ca);
  // The rest of the instance is zero, so es = 1 has to come from this flag; the other tests pass a
  // null decoder and get frames coded with es 0.
  ca->core.frameHeader.esFlag = 1;
  Adapter a;
  feed(a, src, {512}, ca.get());
  EXPECT_EQ(a.state->encoderConfig.es, 1);
  std::vector<Signal> inputs;
  for (int s : {0, 1, 2, 3, 4}) inputs.push_back(src.widened(s));
  expectFrames(a, reference(inputs, 5, 0, 48000, 1, 1));
}

TEST(TransEncoderAdapter, FadeInAttenuatesTheStartUnlessDisabled) {
  const Source src(kL | kR, 48000, 24, 2048);
  Adapter faded(false);
  // The player arms the fade-in at the block starts.
  std::vector<Signal> copies;
  for (size_t at = 0; at < 2048; at += 512) {
    const zorPCMDescriptor d = src.block(at, 512, copies);
    zorUpdateFadeIn(&faded.state->fadeIn, &d, 0, 512, at == 0 ? 1 : 0);
    zorPerformTransEncode(faded.state.get(), nullptr, &d, 512);
    faded.drain();
  }
  std::vector<Signal> inputs = {src.widened(1), src.widened(2)};
  const auto ref = reference(inputs, 2, 0, 48000, 4);
  ASSERT_EQ(faded.frames.size(), 4u);
  EXPECT_NE(std::memcmp(faded.frames[0].data, ref[0].data(), 2048), 0);
}

// 192 kHz input: halved by the decimator (the same filter as a reference
// decimation of the whole signal at once), encoded at 96 kHz, whatever the
// block lengths, odd ones included.
TEST(TransEncoderAdapter, HighRateInputIsHalvedAndNothingIsDropped) {
  // 12288 samples at 192 kHz become 6144 at 96 kHz, which fill six frames of 1024.
  const size_t total = 2048 * 6;
  const Source src(kL | kR | kLfe, 192000, 24, total);
  std::vector<Signal> halved;
  {
    zorDecimatorState dec{};
    zorDecimatorInitialise(&dec);
    // Each buffer has 16 zero samples before the signal, and the descriptor points past them, so
    // the memory just in front of the first sample belongs to the buffer too.
    std::vector<Signal> work(3, Signal(16 + total));
    zorPCMDescriptor d{};
    d.speakerMask = src.mask;
    d.numSamples = static_cast<zorUInt32>(total);
    int k = 0;
    for (int s : {1, 2, 5}) {
      std::copy(src.slots[s].begin(), src.slots[s].end(), work[k].begin() + 16);
      d.sampleBuffer[s] = work[k].data() + 16;
      d.sampleRate[s] = 192000;
      d.bitWidth[s] = 24;
      ++k;
    }
    // Works on the descriptor in place. The result is read through d.sampleBuffer and copied to
    // halved inside this scope, because work ends with it.
    ASSERT_EQ(zorDecimate192to96(&dec, &d), 1);
    for (int s : {1, 2, 5}) halved.emplace_back(d.sampleBuffer[s], d.sampleBuffer[s] + total / 2);
  }
  // Route: L, R, then LFE.
  const auto ref = reference(halved, 2, 1, 96000, total / 2048);
  // The uneven split also adds up to 12288, or the frame count would fall short. After 1000 + 1001
  // samples the total is odd, so the halving has to carry its phase into the next call. The
  // largest block, 3192, yields 1596 samples, which complete two frames at most.
  for (const std::vector<size_t> &blocks :
       {blocksOf(total, 2048), std::vector<size_t>{1000, 1001, 2047, 3000, 2048, 3192}}) {
    Adapter a;
    feed(a, src, blocks);
    EXPECT_EQ(a.state->decimate, 1u);
    EXPECT_EQ(a.state->sampleRate, 96000u);
    EXPECT_EQ(a.state->encoderConfig.sampleRate, 96000);
    expectFrames(a, ref);
  }
}

// ---- Core pass-through ----

std::vector<uint8_t> coreFrame(uint32_t bytes, uint32_t sfreq = 13) {
  zortest::CoreFrameHeader h;
  h.fsize = bytes - 1;
  h.sfreq = sfreq;
  std::vector<uint8_t> f = zortest::buildCoreFrame(h);
  f.resize(bytes);
  // Bytes 0 to 11 keep the built header. The rest depend on position and size, so the 1500- and
  // 1001-byte frames differ in content: byte 12 of the first is 444 + 1500 = 1944, stored as 152.
  for (size_t i = 12; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 37 + bytes);
  return f;
}

// The entry packs two stream bytes per word, first byte high, and must be zero from the frame's
// end up to 2048. For 1001 bytes, byte 1000 is the high half of word 500, and the low half must be
// 0.
void expectEntry(const zorTransEncoderFrame &e, const std::vector<uint8_t> &frame) {
  EXPECT_EQ(e.fsize, frame.size());
  EXPECT_EQ(e.byteCount, 2048u);
  EXPECT_EQ(e.valid, 1u);
  for (size_t i = 0; i < 2048; ++i) {
    const uint8_t b = static_cast<uint8_t>(i % 2 == 0 ? e.data[i / 2] >> 8 : e.data[i / 2] & 0xFF);
    ASSERT_EQ(b, i < frame.size() ? frame[i] : 0) << "byte " << i;
  }
}

TEST(TransEncoderAdapter, CorePassThroughIsOneFrameLate) {
  const auto first = coreFrame(1500);
  const auto second = coreFrame(1001, 8);
  Adapter a;
  {
    zortest::FrameSegments seg(first);
    zorTransEncoderRipDelayedCore(a.state.get(), seg.asset());
  }
  EXPECT_EQ(a.state->queueCount, 1u);
  // Nothing precedes the first frame, so the queued entry is an invalid one of full length while
  // the frame itself waits in queue[1].
  EXPECT_EQ(a.state->queue[0].valid, 0u);
  EXPECT_EQ(a.state->queue[0].byteCount, 2048u);
  EXPECT_EQ(a.state->sampleRate, 48000u);

  // The staged entry goes out as a burst with a zero preamble.
  std::vector<zorInt32> left(ZOR_SPDIF_BUFFER_WORDS), right(ZOR_SPDIF_BUFFER_WORDS);
  zorInt32 *const buffers[2] = {left.data(), right.data()};
  zorSPDIFController c{};
  zorSPDIFInitialiseController(&c, buffers);
  zorSPDIFPrepareTranscoderOutput(&c, a.state.get(), 1);
  EXPECT_EQ(c.output.numSamples, 512u);
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(right[1], 0);

  {
    zortest::FrameSegments seg(second);
    zorTransEncoderRipDelayedCore(a.state.get(), seg.asset());
  }
  ASSERT_EQ(a.state->queueCount, 1u);
  expectEntry(a.state->queue[0], first);  // with its own size, not the second's
  expectEntry(a.state->queue[1], second); // a shorter frame leaves no trace of the first
  EXPECT_EQ(a.state->sampleRate, 44100u);
  zorSPDIFPrepareTranscoderOutput(&c, a.state.get(), 1);
  // The right word of the second sample pair carries the payload length in bits: 1500 * 8 = 12000,
  // the size of the delayed frame.
  EXPECT_EQ(right[1], 1500 * 8);
}

TEST(TransEncoderAdapter, PassThroughCarriesInFrameExtensionsOnce) {
  // A core with an X96 extension inside its frame size.
  zortest::CoreFrameHeader h;
  h.fsize = 1599;
  zortest::BitWriter w;
  zortest::writeCoreFrameHeader(w, h);
  zortest::appendX96Header(w, zortest::X96Header{}, h.frameBytes());
  zortest::padCoreFrame(w, h.frameBytes());
  const auto frame = zortest::finishCoreFrame(w, zortest::Layout::kBE16);
  ASSERT_EQ(frame.size(), 1600u);
  Adapter a;
  // The first call stages the frame, the second moves it to queue[0]. A size of 1600 there shows
  // that the extension was not appended a second time.
  for (int k = 0; k < 2; ++k) {
    zortest::FrameSegments seg(frame);
    zorTransEncoderRipDelayedCore(a.state.get(), seg.asset());
  }
  expectEntry(a.state->queue[0], frame);
}

TEST(TransEncoderAdapter, PassThroughOfASubstreamCoreGetsTheCoreSync) {
  const auto core = coreFrame(1000);
  zortest::SubstreamRecord desc;
  zortest::AssetRecord asset;
  asset.sampleRateCode = 13;
  asset.componentsMask = 0x010;
  asset.coreSize = static_cast<uint16_t>(core.size());
  asset.coreSyncDistanceCode = 0;
  asset.data = core;
  // Only the asset's copy gets the substream sync, written high byte first; core keeps the plain
  // core sync and serves as the expected result.
  for (int i = 0; i < 4; ++i) asset.data[i] = static_cast<uint8_t>(zortest::kSubstreamCoreSync >> (24 - 8 * i));
  desc.assets = {asset};
  const auto frame = zortest::buildSubstream(desc).bytes;
  zortest::FrameSegments seg(frame);
  ASSERT_NE(seg.asset(), nullptr);
  Adapter a;
  zorTransEncoderRipDelayedCore(a.state.get(), seg.asset());
  expectEntry(a.state->queue[1], core);
}

TEST(TransEncoderAdapter, ConfigurationAndLifecycle) {
  // Starts from nonzero values, so the zeros checked below must come from
  // zorTransEncoderInitConfig.
  zorTransEncoderConfig cfg{7, 7, 1};
  zorTransEncoderInitConfig(&cfg);
  EXPECT_EQ(cfg.enabled, 0u);
  EXPECT_EQ(cfg.mode, 0u);
  EXPECT_EQ(cfg.fadeInDisabled, 1u);
  for (uint32_t mode : {0u, 1u, 2u, 99u}) {
    cfg.mode = mode;
    EXPECT_EQ(zorTransEncoderValidateConfig(&cfg), mode < 2 ? 1 : 0);
  }
  auto st = std::make_unique<zorTransEncoderState>();
  cfg.mode = 2;
  EXPECT_EQ(zorInitialiseTransEncoder(st.get(), &cfg), 0);
  cfg.mode = 1;
  ASSERT_EQ(zorInitialiseTransEncoder(st.get(), &cfg), 1);
  // The state holds the address rather than a copy, so a config must outlive the state that uses
  // it.
  EXPECT_EQ(st->config, &cfg);
  EXPECT_EQ(st->fadeIn.disabled, 1u);
  ASSERT_NE(st->encoder, nullptr);
  // The instance lies inside the adapter's block, aligned.
  const auto *p = reinterpret_cast<const uint8_t *>(st->encoder);
  zorUInt32 align = 0;
  const zorUInt32 size = ZORTransEnc1m5_Sizeof(&align);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
  EXPECT_GE(p, st->encoderMemory);
  // Moving the start up to an aligned address can use part of the block, so the end is checked
  // with the library's own size.
  EXPECT_LE(p + size, st->encoderMemory + sizeof st->encoderMemory);
  EXPECT_EQ(zorDeInitialiseTransEncoder(st.get()), 1);
  EXPECT_EQ(st->encoder, nullptr);
  EXPECT_EQ(zorDeInitialiseTransEncoder(st.get()), 1);
}

}  // namespace

namespace {

// A centre surround past the run-time channel limit gets no buffer: the
// library is set up without it, and the platform log says so once.
TEST(TransEncoderAdapter, CentreSurroundWithoutBufferIsLoggedAndLeftOut) {
  const Source src(kC | kL | kR | kLs | kRs | kLfe | kCs, 48000, 24, 1024);
  Adapter a;
  zortest::OutputCapture log;
  feed(a, src, {512, 512});
  const std::string text = log.text();
  const std::string line = "SoftZorK5: [zorPerformTransEncode ";
  // Needed before the find/rfind comparison below, which would also hold with no match at all,
  // both being npos.
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_NE(text.find("]WARING: maybe wrong AcMode getted!...\n"), std::string::npos);
  EXPECT_EQ(text.find(line), text.rfind(line));  // not again once the library is ready
  // Cs is absent from these inputs, so equal frames show that the other six channels were coded as
  // if it had not been there.
  std::vector<Signal> inputs;
  for (int s : {0, 1, 2, 3, 4, 5}) inputs.push_back(src.widened(s));
  expectFrames(a, reference(inputs, 5, 1, 48000, 2));
}

}  // namespace
