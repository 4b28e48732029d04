// The decoder instance through its exported calls: validation, geometry,
// rate changes, and whole frames from the frame builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_lfe.h"
#include "support/lbr_encoder.h"
#include "support/lbr_frame_builder.h"
#include "zor_lbr_decoder.h"

namespace {

using namespace zortest::lbr;

// Owns one decoder for the life of a scope. A gtest ASSERT cannot be used in a constructor because
// it returns from the function, so a failed allocation is recorded by EXPECT and the test runs on.
// The raw pointer must have one owner: a copied Instance would pass the same pointer to
// LBRDEC_Free twice.
struct Instance {
  LBRDEC_Decoder *d = nullptr;
  Instance() { EXPECT_EQ(LBRDEC_Allocate(&d), 0); }
  ~Instance() { LBRDEC_Free(&d); }
};

// One decoder for a layout, decoding whole frames into 16-bit (or 24-bit)
// interleaved or per-channel PCM.
struct Stream {
  Instance inst;
  LbrLayout layout;
  // Starts as the layout's request, and LBRDEC_Initialize writes its results back into it: the
  // output channel count, PCM bytes per frame and the largest frame size. That is why decode()
  // takes the channel count from here and not from the layout, where a mono stream with the stereo
  // downmix still says 1.
  LBRDEC_InitParams params{};
  int rc = 0;
  // The result is kept and not checked here, so a test must look at rc before it relies on the
  // stream.
  explicit Stream(const LbrLayout &l) : layout(l), params(l.params()) { rc = LBRDEC_Initialize(inst.d, &params); }
  int bytesPerSample() const { return (layout.flags & LBRDEC_FLAG_24BIT) ? 3 : 2; }
  // Decodes one frame; pcm[c] gets channel c's samples.
  int decode(std::vector<uint8_t> frame, std::vector<std::vector<int32_t>> &pcm, LBR_Buffer *anc = nullptr) {
    // The frame length comes from the instance because it follows the up-sampling mode: 4096
    // samples at 48 kHz, 8192 when doubled.
    const int out = params.channels, n = static_cast<int>(inst.d->frameSize), bps = bytesPerSample();
    const bool ni = (layout.flags & LBRDEC_FLAG_NON_INTERLEAVED) != 0;
    // One buffer per channel, or a single one for all of them. For 16-bit 5.1 with 4096 samples
    // that is six buffers of 8192 bytes or one of 49152. They start at zero, so a call that writes
    // nothing comes back as silence.
    std::vector<std::vector<uint8_t>> bytes(ni ? out : 1, std::vector<uint8_t>(size_t(n) * bps * (ni ? 1 : out)));
    std::vector<LBR_Buffer> outs(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) outs[i] = {static_cast<zorUInt32>(bytes[i].size()), bytes[i].data()};
    // Eight zero bytes follow the frame in memory, but the size passed on leaves them out, so the
    // decoder still sees the true frame length.
    frame.resize(frame.size() + 8, 0);
    LBR_Buffer f{static_cast<zorUInt32>(frame.size() - 8), frame.data()};
    // The code is returned and not asserted, because some tests expect a failure and still compare
    // the samples that came with it.
    const int r = LBRDEC_DecodeFrame(inst.d, &f, outs.data(), anc);
    pcm.assign(static_cast<size_t>(out), {});
    for (int c = 0; c < out; ++c)
      for (int j = 0; j < n; ++j) {
        // Interleaved sample j of channel c starts at byte (j * out + c) * bps: with six 16-bit
        // channels, j = 2 and c = 3 give (12 + 3) * 2 = 30.
        const uint8_t *p = ni ? &bytes[c][size_t(j) * bps] : &bytes[0][(size_t(j) * out + c) * bps];
        // Samples are stored low byte first. Assembled from unsigned bytes they come out
        // non-negative, so the sign is put back below: 24-bit 0xFFFFFF is 16777215 - 16777216 =
        // -1, and 16-bit 0x8000 is 32768 - 65536 = -32768.
        int32_t v = bps == 3 ? (p[0] | p[1] << 8 | p[2] << 16) : (p[0] | p[1] << 8);
        if (bps == 3 && (v & 0x800000)) v -= 1 << 24;
        if (bps == 2 && (v & 0x8000)) v -= 1 << 16;
        pcm[c].push_back(v);
      }
    return r;
  }
};

LbrLayout layout51() {
  LbrLayout l;
  // The count includes the LFE, so five full-range channels remain.
  l.channels = 6;
  l.flags = LBRDEC_FLAG_LFE;
  l.bitRate = 256000;
  l.nominalBitRate = 256000;
  return l;
}

// The squares are summed in double because a 24-bit sample squared needs up to 46 bits. An empty
// channel gives 0, so it would pass a silence check such as EXPECT_LT(rms(x), 1.0).
double rms(const std::vector<int32_t> &x) {
  double e = 0;
  for (int32_t v : x) e += double(v) * v;
  return x.empty() ? 0 : std::sqrt(e / double(x.size()));
}

TEST(LbrDecoder, FiveOneChannelsLandInTheirOutputSlots) {
  // Coded order L, R, Ls, Rs, C and the LFE; output order L, R, C, LFE, Ls,
  // Rs. A tone on one coded channel (or the LFE) is heard in its slot only.
  const LbrLayout l = layout51();
  // Indexed by coded position, giving the output slot: the centre, coded at 4, is heard in slot 2,
  // and Ls, coded at 2, in slot 4.
  const int slotOf[6] = {0, 1, 4, 5, 2, 3};
  for (int coded = 0; coded < 6; ++coded) {
    SCOPED_TRACE(coded);
    // A new stream for each coded channel, so that the tail of the previous tone cannot sound in a
    // slot that has to be silent.
    Stream s(l);
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.params.channels, 6);
    LbrFrameContent c;
    if (coded < 5) {
      c.tonal.push_back(tonalTone(20, 40, coded, 5));
    } else {
      LfeAdpcmEncoder enc(false);
      std::vector<int32_t> target(64);
      // One full sine period over the 64 LFE samples of a frame, so the same chunk sent three
      // times joins up without a jump in phase.
      for (int i = 0; i < 64; ++i) target[i] = static_cast<int32_t>(20000000 * std::sin(2 * M_PI * i / 64.0));
      c.lfe = enc.encodeFrame(target);
    }
    std::vector<std::vector<int32_t>> pcm;
    // decode() replaces pcm on each call, so the levels below are those of the third frame, after
    // the tone's rise in the first.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(s.decode(buildLbrFrame(l, c), pcm), 0);
    for (int slot = 0; slot < 6; ++slot) {
      if (slot == slotOf[coded]) EXPECT_GT(rms(pcm[slot]), 300.0) << slot;
      else EXPECT_LT(rms(pcm[slot]), 1.0) << slot;
    }
  }
}


struct InitCase {
  const char *name;
  uint16_t channels;
  uint32_t sampleRate, bitRate, nominal, flags;
  uint16_t version;
  // The code LBRDEC_Initialize must return: 0, or the negative code of the first check that fails.
  int expected;
};

// The order of the checks is part of the contract: channels (-2), bit rate (-1), sample rate (-3),
// then version (-4). Rows with two bad values pin it down. With 0 channels and a bit rate of 1 the
// answer must be -2, and with 7000 Hz and a bit rate of 1000 it must be -1.
TEST(LbrDecoder, InitializeValidatesInOrder) {
  // Several rows sit on both sides of a limit. The extra pair counts as two channels against the
  // maximum of ten, so 8 passes and 9 does not. The row with 20480000 over ten channels is exactly
  // 2048000 each, which the bit rate check accepts, so the frame size is what fails it. A nominal
  // rate of 0 means none is given and is accepted.
  const InitCase cases[] = {
      {"no channels", 0, 48000, 128000, 0, 0, 0x0801, -2},
      {"11 channels", 11, 48000, 512000, 0, 0, 0x0801, -2},
      {"9 plus the extra pair", 9, 48000, 512000, 0, LBRDEC_FLAG_EXTRA_PAIR, 0x0801, -2},
      {"8 plus the extra pair", 8, 48000, 512000, 0, LBRDEC_FLAG_EXTRA_PAIR, 0x0801, 0},
      {"7 in the extended downmix", 7, 48000, 512000, 0, LBRDEC_FLAG_EXT_DOWNMIX, 0x0801, -2},
      {"6 in the extended downmix", 6, 48000, 512000, 0, LBRDEC_FLAG_EXT_DOWNMIX, 0x0801, 0},
      {"channels before bit rate", 0, 48000, 1, 0, 0, 0x0901, -2},
      {"15999 for two", 2, 48000, 15999, 0, 0, 0x0801, -1},
      {"16000 for two", 2, 48000, 16000, 0, 0, 0x0801, 0},
      {"above 2048000 per channel", 1, 48000, 2048001, 0, 0, 0x0801, -1},
      {"nominal 6399", 2, 48000, 64000, 6399, 0, 0x0801, -1},
      {"nominal 6400", 2, 48000, 64000, 6400, 0, 0x0801, 0},
      {"nominal above 512000 per channel", 1, 48000, 64000, 512001, 0, 0x0801, -1},
      {"bit rate before sample rate", 2, 7000, 1000, 0, 0, 0x0801, -1},
      {"7999 Hz", 2, 7999, 64000, 0, 0, 0x0801, -3},
      {"250001 Hz", 2, 250001, 64000, 0, 0, 0x0801, -3},
      {"sample rate before version", 2, 7999, 64000, 0, 0, 0x0901, -3},
      {"version 0x0801", 2, 48000, 64000, 0, 0, 0x0801, 0},
      {"version 0x08FF", 2, 48000, 64000, 0, 0, 0x08FF, 0},
      {"version 0x0901", 2, 48000, 64000, 0, 0, 0x0901, -4},
      {"up-sampling field 0x1C00", 2, 48000, 64000, 0, 0x1C00, 0x0801, -3},
      {"192 kHz doubled: 512 lines", 2, 192000, 64000, 0, LBRDEC_FLAG_UPSAMPLE_2X, 0x0801, -3},
      {"96 kHz doubled: 256 lines", 2, 96000, 64000, 0, LBRDEC_FLAG_UPSAMPLE_2X, 0x0801, 0},
      {"8000 Hz in the 8x mode", 2, 8000, 16000, 0, LBRDEC_FLAG_UPSAMPLE_8X, 0x0801, 0},
      {"frames past 65535 bytes", 10, 8000, 20480000, 0, 0, 0x0801, -5},
      {"LFE alone", 1, 48000, 64000, 0, LBRDEC_FLAG_LFE, 0x0801, -2},
  };
  for (const InitCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new decoder per row keeps an earlier initialisation, failed or not, from affecting the
    // next.
    Instance inst;
    LBRDEC_InitParams p{};
    p.version = c.version;
    p.channels = c.channels;
    p.sampleRate = c.sampleRate;
    p.bitRate = c.bitRate;
    p.nominalBitRate = c.nominal;
    p.flags = c.flags;
    EXPECT_EQ(LBRDEC_Initialize(inst.d, &p), c.expected);
  }
  // With both pointers null the answer is -12, the same code the decode and rate change calls give
  // for a null instance.
  EXPECT_EQ(LBRDEC_Initialize(nullptr, nullptr), -12);
}

TEST(LbrDecoder, GeometryAndBandLimits) {
  {
    LbrLayout l;
    l.bitRate = 128000;
    Stream s(l);
    ASSERT_EQ(s.rc, 0);
    const LBRDEC_Decoder &d = *s.inst.d;
    EXPECT_EQ(d.rangeIndex, 2);
    EXPECT_EQ(d.frameSize, 4096);
    EXPECT_EQ(d.subframeSize, 256);
    EXPECT_EQ(d.subframeSize2x, 512);
    EXPECT_EQ(d.coreSampleRate, 48000u);
    // Two channels of 4096 samples at two bytes each: 16384 bytes.
    EXPECT_EQ(s.params.pcmBytesPerFrame, 2u * 4096 * 2);
    // 128000 bit/s is 16000 bytes/s, so a frame takes 4096 * 16000 / 48000 = 1365 bytes, cut to
    // the even 1364. The mask binds last, after the multiplication and division.
    EXPECT_EQ(s.params.maxFrameBytes, 4096u * 16000 / 48000 & ~1u);
    EXPECT_EQ(d.maxFrameBytes, s.params.maxFrameBytes);
    // 128000 >= 100 x (2 x 250 + 500): profile 2, 2 to 18 kHz of 32 bands.
    EXPECT_EQ(d.profileIndex, 2);
    // At 48 kHz the 32 bands are 750 Hz wide and the limits round down: 2000 / 750 gives 2, 18000
    // / 750 gives 24 and 14000 / 750 = 18.67 gives 18.
    EXPECT_EQ(d.lowBand, 2);
    EXPECT_EQ(d.highBand, 24);
    EXPECT_EQ(d.band14k, 18);
  }
  {
    LbrLayout l;
    // The requested rate is the output rate. Doubling halves it to a coded rate of 48000, and the
    // frame and sub-frame lengths count output samples, hence twice the plain 4096 and 256.
    l.sampleRate = 96000;
    l.flags = LBRDEC_FLAG_UPSAMPLE_2X | LBRDEC_FLAG_24BIT;
    Stream s(l);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(s.inst.d->coreSampleRate, 48000u);
    EXPECT_EQ(s.inst.d->frameSize, 8192);
    EXPECT_EQ(s.inst.d->subframeSize, 512);
    EXPECT_EQ(s.params.pcmBytesPerFrame, 2u * 8192 * 3);
  }
  {
    // 8000 Hz in the 8x mode: a 1000 Hz coded rate puts 14 kHz at band 224
    // of 8; every limit stays at the band count.
    LbrLayout l;
    l.sampleRate = 8000;
    l.bitRate = 16000;
    l.flags = LBRDEC_FLAG_UPSAMPLE_8X;
    Stream s(l);
    ASSERT_EQ(s.rc, 0);
    EXPECT_EQ(s.inst.d->rangeIndex, 0);
    EXPECT_EQ(s.inst.d->band14k, 8);
    // Bands are 62.5 Hz wide here, so even the 2 kHz lower limit would be band 32 and is held at 8
    // like the others, which leaves the range from lowBand to highBand empty.
    EXPECT_EQ(s.inst.d->lowBand, 8);
    EXPECT_EQ(s.inst.d->highBand, 8);
  }
  // The alignment pointer is optional: the size is the same with or without it. LifecycleCalls
  // checks that LBRDEC_Allocate delivers this alignment of 32.
  uint32_t alignment = 0;
  EXPECT_EQ(LBRDEC_Sizeof(&alignment), sizeof(LBRDEC_Decoder));
  EXPECT_EQ(alignment, 32u);
  EXPECT_EQ(LBRDEC_Sizeof(nullptr), sizeof(LBRDEC_Decoder));
}

TEST(LbrDecoder, LayoutFlagsSetTheChannelCounts) {
  struct Case {
    const char *name;
    uint16_t channels;
    uint32_t flags;
    // In these rows total is nonLfe plus one when there is an LFE, and pairs is coded rounded up
    // to even. Extended 5.1 codes its 5 channels and 2 extension channels, so coded is 7 and pairs
    // is 8. With stereo only, 5.1 keeps its total of 6 but codes and outputs 2.
    int out, total, nonLfe, coded, pairs, spatial, stereoOnly;
  };
  const Case cases[] = {
      {"stereo", 2, 0, 2, 2, 2, 2, 2, 0, 0},
      {"5.1", 6, LBRDEC_FLAG_LFE, 6, 6, 5, 5, 6, 0, 0},
      {"5.1 stereo only", 6, LBRDEC_FLAG_LFE | LBRDEC_FLAG_STEREO_ONLY, 2, 6, 5, 2, 2, 0, 1},
      {"stereo with the spatial pair", 2, LBRDEC_FLAG_EXTRA_PAIR, 2, 4, 4, 2, 2, 1, 0},
      {"mono with the stereo downmix", 1, LBRDEC_FLAG_EXTRA_PAIR | LBRDEC_FLAG_STEREO_ONLY, 2, 3, 3, 2, 2, 0, 1},
      {"extended 5.1", 6, LBRDEC_FLAG_LFE | LBRDEC_FLAG_EXT_DOWNMIX, 8, 10, 9, 7, 8, 0, 0},
      {"extended 5.1, LFE in extension", 6, LBRDEC_FLAG_LFE | LBRDEC_FLAG_EXT_DOWNMIX | LBRDEC_FLAG_LFE_IN_EXT,
       7, 10, 9, 7, 8, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LbrLayout l;
    l.channels = c.channels;
    l.flags = c.flags;
    // High enough for the widest row and still within the limit for one channel, so the bit rate
    // check does not decide a row's result.
    l.bitRate = 512000;
    Stream s(l);
    ASSERT_EQ(s.rc, 0);
    const LBRDEC_Decoder &d = *s.inst.d;
    EXPECT_EQ(s.params.channels, c.out);
    EXPECT_EQ(d.outputChannels, c.out);
    EXPECT_EQ(d.totalChannels, c.total);
    EXPECT_EQ(d.nonLfeChannels, c.nonLfe);
    EXPECT_EQ(d.codedChannels, c.coded);
    EXPECT_EQ(d.channelPairsTimesTwo, c.pairs);
    EXPECT_EQ(d.spatialMode, c.spatial);
    EXPECT_EQ(d.stereoDownmixOnly, c.stereoOnly);
    // The builder's geometry (from the format's rules) agrees.
    EXPECT_EQ(l.outputChannels(), c.out);
    EXPECT_EQ(l.codedChannels(), c.coded);
    EXPECT_EQ(l.nonLfeChannels(), c.nonLfe);
  }
}

TEST(LbrDecoder, OutputSlotsFollowTheCodedOrder) {
  struct Case {
    const char *name;
    uint16_t channels;
    uint32_t flags;
    // buffers[i] is the coded buffer heard in output slot i, the inverse of the slotOf table in
    // the first test: there the centre, coded at 4, goes to slot 2, and here slot 2 reads buffer
    // 4.
    std::vector<int> buffers;
  };
  // The centre is coded after the surround pairs and the LFE after the centre. 7.1 therefore reads
  // slots 2 and 3 from buffers 6 and 7, and the pairs move back behind them. In 3.1 the coded
  // order already equals the output order.
  const Case cases[] = {
      {"stereo", 2, 0, {0, 1}},
      {"5.1: L R C LFE Ls Rs", 6, LBRDEC_FLAG_LFE, {0, 1, 4, 5, 2, 3}},
      {"5.0: centre coded last", 5, 0, {0, 1, 4, 2, 3}},
      {"4.0", 4, 0, {0, 1, 2, 3}},
      {"3.1", 4, LBRDEC_FLAG_LFE, {0, 1, 2, 3}},
      {"7.1", 8, LBRDEC_FLAG_LFE, {0, 1, 6, 7, 2, 3, 4, 5}},
      {"extended 4.1 (M = 6 exchanges slots 2 and 4)", 5, LBRDEC_FLAG_LFE | LBRDEC_FLAG_EXT_DOWNMIX,
       {0, 1, 3, 6, 2, 4, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LbrLayout l;
    l.channels = c.channels;
    l.flags = c.flags;
    l.bitRate = 512000;
    Stream s(l);
    ASSERT_EQ(s.rc, 0);
    // Fatal, because the loop below asks for a buffer for each listed slot and must not go past
    // the decoder's outputs.
    ASSERT_EQ(s.params.channels, c.buffers.size());
    for (size_t i = 0; i < c.buffers.size(); ++i)
      EXPECT_EQ(lbrdec_OutputSlotBuffer(s.inst.d, static_cast<zorInt32>(i)), c.buffers[i]) << i;
  }
}

// The call works on the parameters alone, without an instance. The mode is the new rate over the
// coded rate, and the coded rate is the old rate divided by its present mode: 96000 in the 2x mode
// is coded at 48000, so a change to 48000 gives the 1x mode.
TEST(LbrDecoder, ChangeSampleRateChoosesTheMode) {
  struct Case {
    uint32_t from, flags, to;
    int expected;
    uint32_t mode;
  };
  // The ratio alone does not settle it: a factor of 4 is accepted from 24000 but refused from
  // 48000. 44100 from 48000 matches no mode at all.
  const Case cases[] = {
      {48000, 0, 48000, 0, 0},
      {48000, 0, 96000, 0, LBRDEC_FLAG_UPSAMPLE_2X},
      {48000, 0, 72000, 0, LBRDEC_FLAG_UPSAMPLE_1_5X},
      {48000, 0, 44100, -3, 0},
      {48000, 0, 192000, -3, 0},
      {96000, LBRDEC_FLAG_UPSAMPLE_2X, 48000, 0, LBRDEC_FLAG_UPSAMPLE_1X},
      {24000, LBRDEC_FLAG_UPSAMPLE_1X, 96000, 0, LBRDEC_FLAG_UPSAMPLE_4X},
      {11025, 0, 88200, 0, LBRDEC_FLAG_UPSAMPLE_8X},
      {16000, 0, 48000, 0, LBRDEC_FLAG_UPSAMPLE_3X},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    LBRDEC_InitParams p{};
    p.sampleRate = c.from;
    // The 24-bit flag is set in each row to show that a change replaces the up-sampling field and
    // leaves the other flags as they were.
    p.flags = c.flags | LBRDEC_FLAG_24BIT;
    EXPECT_EQ(LBRDEC_ChangeSampleRate(&p, c.to), c.expected);
    // Asking for the rate already set succeeds but changes nothing, not even to the explicit 1x
    // flag, so that row is checked with the refused ones.
    if (c.expected == 0 && c.to != c.from) {
      EXPECT_EQ(p.sampleRate, c.to);
      EXPECT_EQ(p.flags & LBRDEC_FLAG_UPSAMPLE_MASK, c.mode);
      EXPECT_EQ(p.flags & LBRDEC_FLAG_24BIT, LBRDEC_FLAG_24BIT);
    } else {
      EXPECT_EQ(p.sampleRate, c.from);
      EXPECT_EQ(p.flags, c.flags | LBRDEC_FLAG_24BIT);
    }
  }
}

TEST(LbrDecoder, NoiseScaleByBitRatePerChannel) {
  // Scales are fixed point with 1 << 25 as 1.0, and the rate is divided by the channel count
  // first: 46000 over two is 23000 each, which gives 0.925. A rate of 0 is treated as 32000 per
  // channel.
  EXPECT_EQ(lbrdec_GetRandomScale(10000, 1), 28521268);  // 0.85
  EXPECT_NEAR(lbrdec_GetRandomScale(46000, 2) / 33554432.0, 0.925, 1e-6);
  EXPECT_EQ(lbrdec_GetRandomScale(40000, 1), 1 << 25);
  EXPECT_EQ(lbrdec_GetRandomScale(0, 2), lbrdec_GetRandomScale(32000, 1));
  // Initialisation sets the noise from the nominal rate and the coded
  // channels (the LFE excluded): 115000 over five is 23000.
  LbrLayout l = layout51();
  l.nominalBitRate = 115000;
  Stream s(l);
  ASSERT_EQ(s.rc, 0);
  // Only the amplitude table of this object is filled and compared. The scale for 23000 on one
  // channel must give the same table, byte for byte, as 115000 over five.
  LBRDEC_Decoder ref;
  lbrdec_SetResidualRandomAmplitude(&ref, lbrdec_GetRandomScale(23000, 1));
  EXPECT_EQ(std::memcmp(ref.residualRandomAmplitude, s.inst.d->residualRandomAmplitude,
                        sizeof ref.residualRandomAmplitude), 0);
}

TEST(LbrDecoder, BitRateFromTheFrameSizeWithoutANominalRate) {
  LbrLayout l;
  l.bitRate = 128000;
  Stream s(l);
  ASSERT_EQ(s.rc, 0);
  LbrFrameContent c;
  // 674 payload bytes, with two 3-byte headers and the 2-byte checksum, make a frame of exactly
  // 682 bytes, the number the rate below is worked out from.
  c.ancillary = std::vector<uint8_t>(682 - 3 - 3 - 2, 0x5A);  // frame and chunk headers, checksum
  const std::vector<uint8_t> f = buildLbrFrame(l, c);
  ASSERT_EQ(f.size(), 682u);
  std::vector<std::vector<int32_t>> pcm;
  EXPECT_EQ(s.decode(f, pcm), 0);
  // 682 * 8 bits * 48000 / 4096 = 63937.5, cut to 63937. The frame's own size replaces the 128000
  // given at initialisation.
  EXPECT_EQ(s.inst.d->bitRate, 63937u);
  EXPECT_EQ(s.inst.d->bitRateFromFrameSize, 1);
}

TEST(LbrDecoder, ChangeBitRateChecksBeforeChanging) {
  LbrLayout l;
  l.bitRate = 128000;
  l.nominalBitRate = 128000;
  Stream s(l);
  ASSERT_EQ(s.rc, 0);
  // Taken before the refused calls, to show that they leave the limiter and the frame limit alone.
  const LBR_Limiter before = s.inst.d->limiter;
  const zorUInt16 maxBefore = s.inst.d->maxFrameBytes;
  LBRDEC_InitParams p = s.params;
  // The lowest rate for two channels is 16000, as at initialisation. Unlike a nominal rate, a bit
  // rate of 0 is an error.
  for (uint32_t bad : {0u, 15999u}) {
    p.bitRate = bad;
    EXPECT_EQ(LBRDEC_ChangeBitRate(s.inst.d, &p), -1) << bad;
  }
  p.bitRate = 64000;
  // The bit rate is good and the nominal rate is not. The whole call must fail with nothing
  // written, so both rates have to be checked before the first field changes.
  p.nominalBitRate = 6399;
  EXPECT_EQ(LBRDEC_ChangeBitRate(s.inst.d, &p), -1);
  EXPECT_EQ(s.inst.d->maxFrameBytes, maxBefore);
  EXPECT_EQ(std::memcmp(&before, &s.inst.d->limiter, sizeof before), 0);
  EXPECT_EQ(s.inst.d->bitRate, 128000u);

  p.bitRate = 64000;
  // Without a nominal rate the decoder goes back to deriving the bit rate from the frame size.
  p.nominalBitRate = 0;
  EXPECT_EQ(LBRDEC_ChangeBitRate(s.inst.d, &p), 0);
  // 64000 bit/s is 8000 bytes/s: 4096 * 8000 / 48000 = 682.67, cut to 682, which is already even.
  // Both the parameters and the instance get the new limit.
  EXPECT_EQ(p.maxFrameBytes, 4096u * 8000 / 48000 & ~1u);
  EXPECT_EQ(s.inst.d->maxFrameBytes, p.maxFrameBytes);
  EXPECT_EQ(s.inst.d->bitRateFromFrameSize, 1);
  // The largest reduction follows the new bit rate, while the release does not depend on it.
  EXPECT_EQ(s.inst.d->limiter.maxReduction, lbrdec_LimiterMaxReduction(64000, 2));
  EXPECT_EQ(s.inst.d->limiter.release, before.release);

  // An instance that is allocated but not initialised answers -3, a null one -12.
  Instance fresh;
  EXPECT_EQ(LBRDEC_ChangeBitRate(fresh.d, &p), -3);
  EXPECT_EQ(LBRDEC_ChangeBitRate(nullptr, &p), -12);
}

// A 5.1 frame with something in every kind of chunk.
LbrFrameContent busyFrame(int k) {
  LbrFrameContent c;
  // One chunk per group: a second group-0 chunk would take the slot over.
  TonalChunkRecord t = tonalTone(20 + k, 40, 0, 5);
  // A wave carries its own channel, so this one stays on the centre (coded channel 4) although it
  // is added to the record made for channel 0.
  t.slots[0].waves.push_back(tonalTone(33, 36, 4, 5).slots[0].waves[0]);
  c.tonal.push_back(t);
  // The encoder is new for each frame while the sine's phase runs on through 64 * k, so the frames
  // differ but each can be built on its own.
  LfeAdpcmEncoder enc(false);
  std::vector<int32_t> target(64);
  for (int i = 0; i < 64; ++i) target[i] = static_cast<int32_t>(3e7 * std::sin(2 * M_PI * (64 * k + i) / 15.0));
  c.lfe = enc.encodeFrame(target);
  return c;
}

TEST(LbrDecoder, FrameEqualsSixteenSubFramesAndLayoutsAgree) {
  LbrLayout l = layout51();
  std::vector<std::vector<uint8_t>> frames;
  // Three different frames, so that state carried from one frame to the next is compared too.
  for (int k = 0; k < 3; ++k) frames.push_back(buildLbrFrame(l, busyFrame(k)));

  // Whole frames, interleaved 16-bit.
  Stream a(l);
  ASSERT_EQ(a.rc, 0);
  std::vector<std::vector<std::vector<int32_t>>> whole;
  for (const auto &f : frames) {
    std::vector<std::vector<int32_t>> pcm;
    ASSERT_EQ(a.decode(f, pcm), 0);
    whole.push_back(pcm);
  }
  for (int slot : {0, 2, 3}) EXPECT_GT(rms(whole[2][slot]), 100.0) << slot;  // L, C and the LFE carry sound
  // Sub-frame by sub-frame into the same layout.
  Stream b(l);
  ASSERT_EQ(b.rc, 0);
  for (size_t k = 0; k < frames.size(); ++k) {
    std::vector<uint8_t> f = frames[k];
    std::vector<uint8_t> bytes(4096 * 6 * 2);
    LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()};
    // Sixteen calls of 256 samples make up the 4096 of a frame, each writing 256 * 6 * 2 = 3072
    // bytes after the last. The frame buffer is passed again on each call, and the output's size
    // field is left at 0.
    for (int sf = 0; sf < 16; ++sf) {
      LBR_Buffer out{0, bytes.data() + sf * 256 * 6 * 2};
      ASSERT_EQ(LBRDEC_DecodeSubFrame(b.inst.d, &fb, &out, nullptr), 0);
    }
    for (int ch = 0; ch < 6; ++ch)
      for (int j = 0; j < 4096; ++j) {
        // The cast to int16_t restores the sign that decode() puts back by subtraction, so the two
        // values compare directly.
        const int16_t v = static_cast<int16_t>(bytes[(j * 6 + ch) * 2] | bytes[(j * 6 + ch) * 2 + 1] << 8);
        ASSERT_EQ(v, whole[k][ch][j]) << k << " " << ch << " " << j;
      }
  }
  // One buffer per channel gives the same samples.
  LbrLayout ni = l;
  ni.flags |= LBRDEC_FLAG_NON_INTERLEAVED;
  Stream c(ni);
  ASSERT_EQ(c.rc, 0);
  for (size_t k = 0; k < frames.size(); ++k) {
    std::vector<std::vector<int32_t>> pcm;
    ASSERT_EQ(c.decode(frames[k], pcm), 0);
    EXPECT_EQ(pcm, whole[k]) << k;
  }
  // 24-bit output carries the same signal, 16-bit being its rounding.
  LbrLayout wide = l;
  wide.flags |= LBRDEC_FLAG_24BIT;
  Stream w(wide);
  ASSERT_EQ(w.rc, 0);
  for (size_t k = 0; k < frames.size(); ++k) {
    std::vector<std::vector<int32_t>> pcm;
    ASSERT_EQ(w.decode(frames[k], pcm), 0);
    // Adding 128, half of a 16-bit step, before the shift rounds to nearest: 200 becomes 328 >> 8
    // = 1 and 100 becomes 0. The clamp is for the top of the range, where 8388607 would round up
    // to 32768.
    for (int ch = 0; ch < 6; ++ch)
      for (int j = 0; j < 4096; ++j) ASSERT_EQ(std::clamp((pcm[ch][j] + 128) >> 8, -32768, 32767), whole[k][ch][j]);
  }
}

TEST(LbrDecoder, ChecksumFailuresAndUnknownChunks) {
  const LbrLayout l = layout51();
  std::vector<std::vector<int32_t>> good;
  {
    Stream s(l);
    // Decoded as the first frame of a new stream, as in the cases below, so that the samples can
    // be compared exactly.
    ASSERT_EQ(s.decode(buildLbrFrame(l, busyFrame(0)), good), 0);
  }
  struct Case {
    const char *name;
    bool wrongChecksum, unknown, strict;
    int expected;
    bool decoded;
  };
  const Case cases[] = {
      {"wrong checksum decodes and reports", true, false, false, -10, true},
      {"unknown id is skipped", false, true, false, 0, true},
      {"unknown id does not hide a wrong checksum", true, true, false, -10, true},
      {"strict checksum stops at once", true, false, true, -10, false},
      {"strict checksum beside an unknown id", true, true, true, -10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LbrLayout sl = l;
    // The strict flag turns a checksum failure from a report beside normal output into a refusal
    // before decoding.
    if (c.strict) sl.flags |= LBRDEC_FLAG_STRICT_CHECKSUM;
    Stream s(sl);
    ASSERT_EQ(s.rc, 0);
    LbrFrameContent content = busyFrame(0);
    content.wrongChecksum = c.wrongChecksum;
    // Id 2 is one the decoder has no reader for. Its presence must change neither the samples nor
    // the result of the checksum.
    if (c.unknown) content.extra.push_back(ChunkRecord{2, {1, 2, 3, 4}});
    std::vector<std::vector<int32_t>> pcm;
    EXPECT_EQ(s.decode(buildLbrFrame(sl, content), pcm), c.expected);
    if (c.decoded) EXPECT_EQ(pcm, good);
    else EXPECT_LT(rms(pcm[0]), 1.0);  // nothing written
    // Sub-frame calls: every call of a failed frame reports it.
    if (c.wrongChecksum && !c.strict) {
      // The frame is sent again on the same stream, this time in sixteen calls. They share one
      // output block, since only the return codes matter here.
      std::vector<uint8_t> f = buildLbrFrame(sl, content);
      std::vector<uint8_t> bytes(256 * 6 * 2);
      LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()}, out{0, bytes.data()};
      for (int sf = 0; sf < 16; ++sf) EXPECT_EQ(LBRDEC_DecodeSubFrame(s.inst.d, &fb, &out, nullptr), -10) << sf;
    }
  }
}

TEST(LbrDecoder, AncillaryOnlyFromTheFirstSubChunk) {
  const LbrLayout l = layout51();
  const std::vector<uint8_t> payload = {9, 8, 7, 6, 5, 4, 3};
  struct Case {
    const char *name;
    bool first;
    uint32_t capacity;
    uint32_t delivered;
  };
  const Case cases[] = {{"first sub-chunk", true, 64, 7}, {"capacity clips", true, 4, 4}, {"second sub-chunk", false, 64, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LbrFrameContent content;
    if (c.first) {
      content.ancillary = payload;
    } else {
      content.tonal.push_back(tonalTone(20, 40, 0, 5));
      // The extra chunk is written after the tonal one, so the ancillary data is no longer in the
      // first place and the decoder must not deliver it.
      content.extra.push_back(ChunkRecord{1, payload});
    }
    const std::vector<uint8_t> f = buildLbrFrame(l, content);
    Stream s(l);
    std::vector<uint8_t> anc(64, 0xEE);
    // The size is the capacity on the way in and the number of bytes delivered on the way out: a
    // capacity of 4 takes 4 of the 7 payload bytes.
    LBR_Buffer a{c.capacity, anc.data()};
    std::vector<std::vector<int32_t>> pcm;
    EXPECT_EQ(s.decode(f, pcm, &a), 0);
    EXPECT_EQ(a.size, c.delivered);
    for (uint32_t i = 0; i < c.delivered; ++i) EXPECT_EQ(anc[i], payload[i]);
    // The frame on its own: the first ancillary chunk wherever it is.
    std::vector<uint8_t> copy = f;
    LBR_Buffer fb{static_cast<zorUInt32>(copy.size()), copy.data()};
    std::vector<uint8_t> anc2(64, 0);
    LBR_Buffer a2{c.capacity, anc2.data()};
    EXPECT_EQ(LBRDEC_GetAncillaryData(&fb, &a2), 0);
    // This call searches the whole frame, so the expected size depends on the capacity alone and
    // not on the chunk's position.
    EXPECT_EQ(a2.size, std::min<uint32_t>(c.capacity, 7));
    EXPECT_EQ(anc2[0], 9);
  }
  // None at all.
  std::vector<uint8_t> f = buildLbrFrame(l, busyFrame(0));
  LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()};
  std::vector<uint8_t> anc(8, 0);
  LBR_Buffer a{8, anc.data()};
  // A frame without ancillary data is no error: the call succeeds and sets the size to 0.
  EXPECT_EQ(LBRDEC_GetAncillaryData(&fb, &a), 0);
  EXPECT_EQ(a.size, 0u);
}

TEST(LbrDecoder, BytesThatAreNotAFrameDecodeAsAnEmptyFrame) {
  const LbrLayout l = layout51();
  Stream s(l);
  ASSERT_EQ(s.rc, 0);
  std::vector<uint8_t> junk(200, 0x33);  // id 0x33: not a frame chunk
  std::vector<uint8_t> anc(16, 0);
  LBR_Buffer a{16, anc.data()};
  std::vector<std::vector<int32_t>> pcm;
  // The decode call accepts the bytes and gives a silent frame, whereas LBRDEC_GetAncillaryData
  // below answers -8 for the same bytes.
  EXPECT_EQ(s.decode(junk, pcm, &a), 0);
  EXPECT_EQ(a.size, 0u);
  EXPECT_EQ(s.inst.d->frame.subChunkCount, 0);
  for (int ch = 0; ch < 6; ++ch) EXPECT_LT(rms(pcm[ch]), 1.0) << ch;
  LBR_Buffer fb{static_cast<zorUInt32>(junk.size()), junk.data()};
  EXPECT_EQ(LBRDEC_GetAncillaryData(&fb, &a), -8);
  // Both calls must be refused before any PCM is written, as the output they are given is the
  // small ancillary buffer.
  LBR_Buffer none{0, nullptr};
  EXPECT_EQ(LBRDEC_DecodeFrame(s.inst.d, &none, &a, nullptr), -6);
  EXPECT_EQ(LBRDEC_DecodeFrame(nullptr, &fb, &a, nullptr), -12);
}

TEST(LbrDecoder, FrameParseGivesTheBuildersRecordsBack) {
  // Every chunk kind the builder writes comes back in stream order with its
  // bytes, sorted into the instance's lists; the LFE and levels readers see
  // the records' values.
  const LbrLayout l = layout51();
  LbrFrameContent c = busyFrame(1);
  c.ancillary = std::vector<uint8_t>{1, 2, 3};
  EmbedLevelsRecord levels;
  levels.channelA = 0;
  levels.channelB = 1;
  levels.contributions = {5, 6, 7, 8};
  levels.perChannel = true;
  levels.indices = {1, 2, 3, 4, 5, 6};
  c.levels = levels;
  c.residual.push_back(ChunkRecord{0x30, std::vector<uint8_t>(10, 0)});
  c.residual.push_back(ChunkRecord{0x52, std::vector<uint8_t>(300, 0x11)});
  c.extra.push_back(ChunkRecord{14, std::vector<uint8_t>(6, 0)});
  // The list the builder writes from, in stream order, serves as the expected result of the parse.
  const std::vector<ChunkRecord> records = lbrFrameChunks(l, c);
  Stream s(l);
  ASSERT_EQ(s.rc, 0);
  std::vector<uint8_t> f = buildLbrFrame(l, c);
  LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()};
  std::vector<uint8_t> bytes(256 * 6 * 2);
  LBR_Buffer out{0, bytes.data()};
  // One sub-frame call is enough, because the first call of a frame parses all of its chunks.
  ASSERT_EQ(LBRDEC_DecodeSubFrame(s.inst.d, &fb, &out, nullptr), 0);
  const LBRDEC_Decoder &d = *s.inst.d;
  ASSERT_EQ(d.frame.subChunkCount, records.size());
  int tonal = 0, residual = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const LBR_Chunk &k = d.frame.subChunks[i];
    EXPECT_EQ(k.id, records[i].id) << i;
    // Fatal, since the comparison below reads that many bytes from the decoder's payload.
    ASSERT_EQ(k.length, records[i].payload.size()) << i;
    EXPECT_TRUE(std::equal(records[i].payload.begin(), records[i].payload.end(), k.payload)) << i;
    // Ids 16 to 27 are tonal and 48 to 111 residual, so 0x30 and 0x52 (48 and 82) go to the
    // residual list. Addresses are compared, because the lists must point at the entries of
    // frame.subChunks and keep their order.
    if (k.id >= 16 && k.id <= 27) {
      EXPECT_EQ(d.tonalChunks[tonal++], &k);
    } else if (k.id >= 48 && k.id <= 111) {
      EXPECT_EQ(d.residualChunks[residual++], &k);
    } else if (k.id == 10) {
      EXPECT_EQ(d.lfeChunk, &k);
    } else if (k.id == 11) {
      EXPECT_EQ(d.embedLevelsChunk, &k);
    } else if (k.id == 14) {
      EXPECT_EQ(d.tonalScalefactorChunk, &k);
    }
  }
  EXPECT_EQ(d.tonalChunkCount, tonal);
  EXPECT_EQ(d.residualChunkCount, residual);
  EXPECT_EQ(d.frame.checksum, frameChecksum(f));
  // The LFE reader starts from the record.
  EXPECT_EQ(d.lfe24Bit, 0);
  // Levels: slot 5's level (the LFE, coded last) moved to slot 3.
  const int expected[6] = {1, 2, 3, 6, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.scaleIndex[i], expected[i]) << i;
  float contributions[4], dbs[10];
  // Start values that the call cannot leave in place unnoticed: 0 and 1 are expected.
  zorInt32 a = -9, b = -9;
  ASSERT_EQ(LBRDEC_GetMultichannelDownMixParameters(s.inst.d, contributions, dbs, &a, &b, 1), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // An index i stands for -(i - 1) / 2 dB: contribution 5 is -2 dB, and slot 3, which now holds
  // index 6, is -2.5 dB.
  EXPECT_FLOAT_EQ(contributions[0], -2.0f);
  EXPECT_FLOAT_EQ(dbs[3], -2.5f);
}

TEST(LbrDecoder, SubChunksPastTheFramePayloadAreCut) {
  // The last chunk declares 40 bytes where 6 are left before the frame's
  // end; an id-6 frame has no checksum to leave out.
  const LbrLayout l = layout51();
  for (uint8_t id : {4, 6}) {
    FrameRecord fr;
    fr.id = id;
    fr.chunks.push_back(ChunkRecord{2, {1, 2, 3}});
    ChunkRecord last{30, {1, 2, 3, 4, 5, 6}};
    // The header declares 40 bytes while 6 are written, so the declared length cannot be believed.
    last.declaredLength = 40;
    fr.chunks.push_back(last);
    // The buffer goes on well past the frame chunk. All 40 declared bytes would fit into it, so
    // only the end of the frame chunk can be what cuts the length to 6.
    fr.padTo = 80;
    std::vector<uint8_t> f = buildFrame(fr);
    Stream s(l);
    LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()};
    std::vector<uint8_t> bytes(256 * 6 * 2);
    LBR_Buffer out{0, bytes.data()};
    const int r = LBRDEC_DecodeSubFrame(s.inst.d, &fb, &out, nullptr);
    // Whether the checksum matches is not the point here, so both results are accepted. The chunk
    // lengths are what counts.
    EXPECT_TRUE(r == 0 || r == -10) << r;
    ASSERT_EQ(s.inst.d->frame.subChunkCount, 2) << int(id);
    EXPECT_EQ(s.inst.d->frame.subChunks[0].length, 3) << int(id);
    EXPECT_EQ(s.inst.d->frame.subChunks[1].length, 6) << int(id);
  }
  // Filler bytes before the overrunning chunk take room too: it still ends
  // at the frame's end, not past it.
  FrameRecord fr;
  fr.chunks.push_back(ChunkRecord{2, {1, 2, 3}});
  // A filler chunk is a single byte with no length. The frame payload is then 5 + 4 + 8 bytes of
  // chunks and a 2-byte checksum, the 19 expected in f[1], and with the 2-byte frame header the
  // frame chunk ends at byte 21.
  for (int i = 0; i < 4; ++i) fr.chunks.push_back(ChunkRecord{0, {}});
  // Id 1 makes the overrunning chunk the ancillary one, so a wrong length would also show in the
  // bytes delivered.
  ChunkRecord last{1, {1, 2, 3, 4, 5, 6}};
  last.declaredLength = 40;
  fr.chunks.push_back(last);
  fr.padTo = 80;
  std::vector<uint8_t> f = buildFrame(fr);
  for (size_t i = 21; i < f.size(); ++i) f[i] = 0xEE;  // past the frame chunk
  Stream s(l);
  LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()};
  std::vector<uint8_t> bytes(256 * 6 * 2);
  LBR_Buffer out{0, bytes.data()};
  std::vector<uint8_t> anc(64, 0);
  LBR_Buffer ab{static_cast<zorUInt32>(anc.size()), anc.data()};
  ASSERT_EQ(f[0], 4);
  ASSERT_EQ(f[1], 19);
  const int r = LBRDEC_DecodeSubFrame(s.inst.d, &fb, &out, &ab);
  EXPECT_TRUE(r == 0 || r == -10) << r;
  ASSERT_EQ(s.inst.d->frame.subChunkCount, 2);
  EXPECT_EQ(s.inst.d->frame.subChunks[1].length, 6);
  // The size has to be set to the capacity again, as the decode call may have written its own
  // count there.
  ab.size = static_cast<zorUInt32>(anc.size());
  EXPECT_EQ(LBRDEC_GetAncillaryData(&fb, &ab), 0);
  EXPECT_EQ(ab.size, 6u);
  // The two zeros after the payload show that nothing was copied from beyond the cut.
  EXPECT_EQ(std::vector<uint8_t>(anc.begin(), anc.begin() + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
}

// The LFE output from its ADPCM samples: gain, zero stuffing by 64 and the
// three sections in double precision (48 kHz coefficient set).
struct LfeReference {
  // The last two inputs and outputs of each section, newest first. They carry over from call to
  // call, so the ADPCM samples must be run in stream order through one object.
  double x[3][2] = {}, y[3][2] = {};
  std::vector<double> out;
  void run(int32_t adpcmSample) {
    // The gain is 64 * 32767 / 2^19, just under 4, and adding 1 << 18 rounds to nearest: 1000
    // gives 4000. The product needs 64 bits.
    const int64_t v = (int64_t{adpcmSample} * 64 * 32767 + (1 << 18)) >> 19;
    const zorInt32 *c = lbrdec_lfeadpcm_LFE_IIR_Coefs_48000;
    for (int i = 0; i < 64; ++i) {
      // The sample goes in once, followed by 63 zeros. The sections smooth these into 64 output
      // values, so 64 LFE samples fill a frame of 4096.
      double in = i == 0 ? double(v) : 0.0;
      for (int sct = 0; sct < 3; ++sct) {
        // Five coefficients per section, scaled by 2^30: three for the input and its history, then
        // two for the output history, which are added and not subtracted.
        const zorInt32 *k = c + 5 * sct;
        const double o = (k[0] * in + k[1] * x[sct][0] + k[2] * x[sct][1] + k[3] * y[sct][0] + k[4] * y[sct][1]) /
                         1073741824.0;
        // The older value must be moved before the newer one is overwritten, or both places would
        // hold the same sample. The section's output then becomes the input of the next.
        x[sct][1] = x[sct][0];
        x[sct][0] = in;
        y[sct][1] = y[sct][0];
        y[sct][0] = o;
        in = o;
      }
      out.push_back(in);
    }
  }
};

TEST(LbrDecoder, LfeToneAndRingDownThroughTheDecoder) {
  // Four frames of a 46.875 Hz LFE tone, then two without an LFE chunk: the
  // LFE slot follows the ADPCM model through the interpolator, and rings
  // down (rather than repeating its last block) once the chunks stop.
  LbrLayout l = layout51();
  // In 24-bit output the rounding step is small enough for the model to be compared within a few
  // units.
  l.flags |= LBRDEC_FLAG_24BIT;
  Stream s(l);
  ASSERT_EQ(s.rc, 0);
  LfeAdpcmEncoder enc(false);
  LfeReference ref;
  std::vector<int32_t> lfe;
  std::vector<std::vector<int32_t>> pcm;
  for (int k = 0; k < 6; ++k) {
    LbrFrameContent c;
    if (k < 4) {
      std::vector<int32_t> target(64);
      for (int i = 0; i < 64; ++i) target[i] = static_cast<int32_t>(6.0e7 * std::sin(2 * M_PI * (64 * k + i) / 16.0));
      // The encoder's reconstruction grows over the frames, so only the samples added by this
      // frame are passed to the model. What the decoder rebuilds is the reconstruction, not the
      // target.
      const size_t from = enc.reconstruction().size();
      c.lfe = enc.encodeFrame(target);
      for (size_t i = from; i < enc.reconstruction().size(); ++i) ref.run(enc.reconstruction()[i]);
    } else {
      // Zero input lets the model's sections ring down as the decoder must. The loop still runs 64
      // times to keep both outputs the same length.
      for (int i = 0; i < 64; ++i) ref.run(0);
    }
    ASSERT_EQ(s.decode(buildLbrFrame(l, c), pcm), 0);
    lfe.insert(lfe.end(), pcm[3].begin(), pcm[3].end());
    for (int ch : {0, 1, 2, 4, 5}) EXPECT_LT(rms(pcm[ch]), 1.0) << ch;
  }
  ASSERT_EQ(lfe.size(), ref.out.size());
  double worst = 0, peak = 0;
  for (size_t i = 0; i < lfe.size(); ++i) {
    worst = std::max(worst, std::fabs(lfe[i] - ref.out[i]));
    peak = std::max(peak, std::fabs(ref.out[i]));
  }
  ::testing::Test::RecordProperty("lfe_worst_lsb", std::to_string(worst));
  EXPECT_LT(worst, 2.5);
  EXPECT_GT(peak, 3.0e6);  // the tone is there (24-bit scale)
  // The last frame has rung down.
  const std::vector<int32_t> tail(lfe.end() - 2048, lfe.end());
  // Over the last half frame the level must be at least 60 dB below the peak.
  EXPECT_LT(rms(tail), 1e-3 * peak);
}

TEST(LbrDecoder, ExtendedDownmixUndoesTheEmbeddedLevels) {
  // 5.1 with the extended downmix (two extension channels): six level
  // slots, the downmix channels 3 and none. Slot 0 coded at -3 dB comes out
  // 10^(3/20) louder than at 0 dB; slot 1 stays as coded, and so it does in
  // a stream without any levels chunk (levels start at unity).
  LbrLayout l = layout51();
  l.flags |= LBRDEC_FLAG_EXT_DOWNMIX;
  l.bitRate = l.nominalBitRate = 512000;
  // Each run has its own stream, so the three differ only in their levels. With nullopt the frames
  // have no levels chunk.
  auto run = [&](std::optional<EmbedLevelsRecord> levels) {
    Stream s(l);
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.params.channels, 8);
    std::vector<std::vector<std::vector<int32_t>>> frames;
    for (int k = 0; k < 3; ++k) {
      LbrFrameContent c;
      c.levels = levels;
      TonalChunkRecord t = tonalTone(20, 44, 0, 6);
      t.slots[0].waves.push_back(tonalTone(29, 44, 1, 6).slots[0].waves[0]);
      c.tonal.push_back(t);
      std::vector<std::vector<int32_t>> pcm;
      EXPECT_EQ(s.decode(buildLbrFrame(l, c), pcm), 0);
      frames.push_back(pcm);
    }
    return frames;
  };
  EmbedLevelsRecord unity;
  unity.channelA = 3;
  // The 5 channels and the 2 extension channels make 7 coded channels, numbered from 0, so 7 is
  // past the last one.
  unity.channelB = 7;  // the coded channel count: none
  unity.perChannel = true;
  unity.indices = {1, 1, 1, 1, 1, 1};
  // Only slot 0 differs from unity. Index 7 is (7 - 1) / 2 = 3 dB down, which the decoder undoes
  // with a gain of about 1.413.
  EmbedLevelsRecord minus3 = unity;
  minus3.indices[0] = 7;
  const auto a = run(unity), b = run(minus3), none = run(std::nullopt);
  // The table is fixed point with 2^28 as 1.0.
  const double g = lbr_DMixScaling_IndexToInvScale[7] / 268435456.0;
  EXPECT_NEAR(g, std::pow(10.0, 3.0 / 20), 1e-6);
  double worst = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    if (k > 0) {  // the first frame holds the waves' rise
      EXPECT_GT(rms(a[k][0]), 200.0);
      EXPECT_GT(rms(a[k][1]), 200.0);
    }
    EXPECT_EQ(a[k][1], b[k][1]) << k;
    EXPECT_EQ(none[k][1], a[k][1]) << k;
    for (size_t j = 0; j < a[k][0].size(); ++j) worst = std::max(worst, std::fabs(b[k][0][j] - a[k][0][j] * g));
  }
  // Both outputs are rounded: half a unit times 1.413, plus another half, is about 1.2, which
  // stays below the limit.
  EXPECT_LE(worst, 1.5);
}

TEST(LbrDecoder, StrictValuesFailTheFrameFromTheBadValueOn) {
  // A levels chunk whose first contribution (6 bits, 0 to 32) reads 63:
  // with strict values every call of the frame reports -11, the frame
  // still decodes; without, it is taken as the default.
  const LbrLayout l = layout51();
  LbrFrameContent c = busyFrame(0);
  EmbedLevelsRecord bad;
  bad.contributions = {63, 1, 1, 1};
  c.levels = bad;
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    LbrLayout sl = l;
    if (strict) sl.flags |= LBRDEC_FLAG_STRICT_VALUES;
    // One stream takes whole frames and the other the same bad frame in sub-frame calls, since
    // both ways must report it.
    Stream whole(sl), parts(sl);
    std::vector<std::vector<int32_t>> pcm;
    EXPECT_EQ(whole.decode(buildLbrFrame(sl, busyFrame(1)), pcm), 0);
    EXPECT_EQ(whole.decode(buildLbrFrame(sl, c), pcm), strict ? -11 : 0);
    // Unlike a strict checksum failure, a bad value is reported with the frame still decoded, so
    // there must be sound.
    EXPECT_GT(rms(pcm[0]), 10.0);
    std::vector<uint8_t> f = buildLbrFrame(sl, c);
    std::vector<uint8_t> bytes(256 * 6 * 2);
    LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()}, out{0, bytes.data()};
    for (int sf = 0; sf < 16; ++sf) EXPECT_EQ(LBRDEC_DecodeSubFrame(parts.inst.d, &fb, &out, nullptr), strict ? -11 : 0);
    // The next frame starts clean.
    EXPECT_EQ(whole.decode(buildLbrFrame(sl, busyFrame(1)), pcm), 0);
  }
}

TEST(LbrDecoder, LifecycleCalls) {
  // Ending a null instance is an error, but freeing one is not, whether the pointer or what it
  // points to is null.
  EXPECT_EQ(LBRDEC_Deinitialize(nullptr), -12);
  EXPECT_EQ(LBRDEC_Free(nullptr), 0);
  LBRDEC_Decoder *none = nullptr;
  EXPECT_EQ(LBRDEC_Free(&none), 0);
  EXPECT_EQ(LBRDEC_Allocate(nullptr), -6);
  LBRDEC_Decoder *d = nullptr;
  ASSERT_EQ(LBRDEC_Allocate(&d), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 32, 0u);
  LBRDEC_InitParams p = layout51().params();
  EXPECT_EQ(LBRDEC_Initialize(d, &p), 0);
  EXPECT_EQ(LBRDEC_Deinitialize(d), 0);
  // Ended: decoding is refused until the next initialisation.
  std::vector<uint8_t> f = buildLbrFrame(layout51(), busyFrame(0)), pcm(p.pcmBytesPerFrame);
  // The output was sized from pcmBytesPerFrame, which LBRDEC_Initialize filled in above.
  LBR_Buffer fb{static_cast<zorUInt32>(f.size()), f.data()}, out{0, pcm.data()};
  EXPECT_EQ(LBRDEC_DecodeFrame(d, &fb, &out, nullptr), -12);
  // Taken anew from the layout, because the first initialisation wrote its results into p.
  p = layout51().params();
  EXPECT_EQ(LBRDEC_Initialize(d, &p), 0);
  EXPECT_EQ(LBRDEC_DecodeFrame(d, &fb, &out, nullptr), 0);
  EXPECT_EQ(LBRDEC_Free(&d), 0);
  // The call takes the address of the pointer so that it can clear it.
  EXPECT_EQ(d, nullptr);
  // Halves round away from zero. 0.49999997f is there because adding 0.5 in float arithmetic would
  // round the sum up to 1 and give the wrong integer. Values beyond the int range stop at its
  // ends.
  EXPECT_EQ(fast_ftol_nearest(2.5f), 3);
  EXPECT_EQ(fast_ftol_nearest(-2.5f), -3);
  EXPECT_EQ(fast_ftol_nearest(0.49999997f), 0);
  EXPECT_EQ(fast_ftol_nearest(-0.4f), 0);
  EXPECT_EQ(fast_ftol_nearest(3e9f), 2147483647);
  EXPECT_EQ(fast_ftol_nearest(-3e9f), -2147483647 - 1);
}

TEST(LbrDecoder, ALevelChangeRampsOverOneFrameFromTheChangePoint) {
  // Extended 5.1, slot 0 coded at 0 dB for two frames, then at -3 dB: the
  // un-scaling gain stays 1 up to the change point (3584) of the first -3 dB
  // frame, rises over one frame, and holds 10^(3/20) from the same point of
  // the next frame on (gain = output over the output of a stream that stays
  // at 0 dB).
  LbrLayout l = layout51();
  l.flags |= LBRDEC_FLAG_EXT_DOWNMIX;
  l.bitRate = l.nominalBitRate = 512000;
  // Frames 0 and 1 are coded at index 1 (0 dB) and frames 2 to 4 at changeTo. With changeTo = 1
  // nothing changes, which gives the reference for the gain.
  auto run = [&](int changeTo) {
    Stream s(l);
    EXPECT_EQ(s.rc, 0);
    std::vector<int32_t> slot0;
    for (int k = 0; k < 5; ++k) {
      LbrFrameContent c;
      EmbedLevelsRecord lv;
      lv.channelA = 3;
      lv.channelB = 7;
      lv.perChannel = true;
      lv.indices = {static_cast<uint8_t>(k < 2 ? 1 : changeTo), 1, 1, 1, 1, 1};
      c.levels = lv;
      c.tonal.push_back(tonalTone(20, 44, 0, 6));
      std::vector<std::vector<int32_t>> pcm;
      EXPECT_EQ(s.decode(buildLbrFrame(l, c), pcm), 0);
      slot0.insert(slot0.end(), pcm[0].begin(), pcm[0].end());
    }
    return slot0;
  };
  const std::vector<int32_t> a = run(1), b = run(7);
  // Finds the smallest and largest ratio of b to a over a range.
  auto gain = [&](size_t from, size_t to, double &lo, double &hi) {
    lo = 1e9;
    hi = 0;
    for (size_t i = from; i < to; ++i) {
      // Near a zero crossing the rounding of both samples would swamp the ratio. From 1500 up it
      // adds less than 0.001, within the tolerances below.
      if (std::abs(a[i]) < 1500) continue;
      const double g = double(b[i]) / a[i];
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
  };
  const size_t F = 4096, point = 3584;
  const double target = std::pow(10.0, 3.0 / 20);
  double lo, hi;
  // Sixteen samples are left out on each side of the change points, so that the checks do not
  // depend on the exact sample where the ramp begins or ends.
  gain(2 * F, 2 * F + point - 16, lo, hi);
  EXPECT_NEAR(lo, 1.0, 2e-3);
  EXPECT_NEAR(hi, 1.0, 2e-3);
  gain(3 * F + point + 16, 5 * F, lo, hi);
  EXPECT_NEAR(lo, target, 3e-3);
  EXPECT_NEAR(hi, target, 3e-3);
  // Half way along the ramp, half way in decibels.
  gain(3 * F + 1400, 3 * F + 1700, lo, hi);
  EXPECT_GT(lo, std::pow(10.0, 1.2 / 20));
  EXPECT_LT(hi, std::pow(10.0, 1.8 / 20));
}

TEST(LbrDecoder, LaterSubFramesStayOnTheFirstCallsFrame) {
  // The chunks of sub-frame 0 are read during the later calls; a different
  // buffer passed then (here shorter, filled with other bytes) changes
  // nothing: every reader stays on the first call's bytes.
  const LbrLayout l = layout51();
  // These frames come from the encoder and not from the frame builder, and its layout has to match
  // the decoder's.
  EncoderLayout el;
  el.channels = 6;
  el.lfe = true;
  el.bitRate = l.bitRate;
  // Samples for two frames, so that the switch of buffers is also tried where one frame follows
  // another.
  std::vector<std::vector<double>> x(6, std::vector<double>(4096 * 2));
  for (int o = 0; o < 6; ++o)
    for (size_t i = 0; i < x[o].size(); ++i) x[o][i] = 4e5 * std::sin(0.01 * (o + 1) * static_cast<double>(i));
  const auto frames = LbrEncoder(el).encodePcm(x);
  ASSERT_EQ(frames.size(), 2u);
  std::vector<std::vector<uint8_t>> expected;
  {
    Stream s(l);
    for (const auto &f : frames) {
      std::vector<uint8_t> bytes(f.begin(), f.end()), pcm(256 * 6 * 2);
      LBR_Buffer fb{static_cast<zorUInt32>(bytes.size()), bytes.data()};
      for (int sf = 0; sf < 16; ++sf) {
        LBR_Buffer out{0, pcm.data()};
        ASSERT_EQ(LBRDEC_DecodeSubFrame(s.inst.d, &fb, &out, nullptr), 0);
        // Kept block by block, 32 in all, so that a mismatch below names the sub-frame where it
        // began.
        expected.push_back(pcm);
      }
    }
  }
  Stream s(l);
  size_t k = 0;
  for (const auto &f : frames) {
    // bytes has to stay alive and unchanged until the sixteenth call, since the decoder goes on
    // reading it although it is given other by then.
    std::vector<uint8_t> bytes(f.begin(), f.end()), other(64, 0xA5), pcm(256 * 6 * 2);
    LBR_Buffer fb{static_cast<zorUInt32>(bytes.size()), bytes.data()};
    LBR_Buffer ob{static_cast<zorUInt32>(other.size()), other.data()};
    for (int sf = 0; sf < 16; ++sf, ++k) {
      LBR_Buffer out{0, pcm.data()};
      // Only the first call of each frame sees the real bytes. k counts on across the frames to
      // match the order in expected.
      ASSERT_EQ(LBRDEC_DecodeSubFrame(s.inst.d, sf == 0 ? &fb : &ob, &out, nullptr), 0);
      EXPECT_EQ(pcm, expected[k]) << k;
    }
  }
}

}  // namespace
