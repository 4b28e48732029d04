#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "player/zor_fade_in.h"
#include "support/lbr_asset_header.h"
#include "support/lbr_frame_builder.h"
#include "support/lbr_writer.h"
#include "support/output_capture.h"

namespace {

using namespace zortest;

// A component as the segmenter hands it over: words read most significant
// bit first, zeroed padding after them.
struct NativeSegment {
  std::vector<uint32_t> words;
  zorBitstreamSegment seg{};
  explicit NativeSegment(const std::vector<uint8_t> &bytes) : words((bytes.size() + 3) / 4 + 2, 0) {
    for (size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= uint32_t{bytes[i]} << (8 * (3 - i % 4));
    zorBitstreamInitSegment(words.data(), static_cast<zorUInt32>(words.size() - 2), &seg);
    zorBitstreamPosition end{static_cast<zorUInt32>(bytes.size() / 4), static_cast<zorUInt8>(8 * (bytes.size() % 4))};
    seg.end = end;
    seg.bitsLeft = static_cast<zorInt32>(bytes.size() * 8);
  }
};

std::vector<uint8_t> component(const LbrAssetHeader &h, const std::vector<uint8_t> &frame) {
  std::vector<uint8_t> b = lbrAssetHeaderBytes(h);
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

LbrAssetHeader header(uint16_t mask, uint8_t flags = 0, uint8_t rateCode = 12, uint32_t bitRate = 64000) {
  LbrAssetHeader h;
  h.activityMask = mask;
  h.flags = flags;
  h.rateCode = rateCode;
  h.bitRate = bitRate;
  return h;
}

struct Adapter {
  std::unique_ptr<zorLBRDecoderState> s{new zorLBRDecoderState()};
  zorDecoderConfig config{};
  zorSubstreamAsset asset{};
  struct zorFadeIn fade {};
  zorUInt32 reset = 0, count = 0;
  OutputCapture quiet;
  Adapter() {
    zorDecoderInitConfig(&config);
    asset.one2OneMapChannels2Speakers.bOne2OneMapping = 1;
  }
  zorUInt32 parse(const std::vector<uint8_t> &bytes, zorUInt32 speakerOut = 0, zorUInt32 configured = 0,
                  zorUInt32 target = 0) {
    NativeSegment n(bytes);
    count = 0;
    return zorLBRFrameParser(s.get(), &config, &n.seg, &asset, speakerOut, configured, &count, target, &fade, &reset);
  }
  // Decodes the frame's 16 units; the number that succeeded.
  int decode() {
    int ok = 0;
    for (int k = 0; k < 16; ++k) ok += zorLBRDecoderDecodeSubSubFrame(s.get(), 1);
    return ok;
  }
  zorLBRDecoderState *operator->() { return s.get(); }
};

TEST(LbrAdapter, HeaderBytesGiveTheirFields) {
  const std::vector<uint8_t> bytes = {0x0A, 0x80, 0x19, 0x21, 0x02, 0x0C, 0x0F, 0x00,
                                      0x01, 0x08, 0x02, 0x03, 0x00, 0xE8, 0x00, 0x00};
  LbrAssetHeader h = header(0x000F, 0x02, 12, 256000);
  EXPECT_EQ(lbrAssetHeaderBytes(h), bytes);  // the test writer agrees
  Adapter a;
  a.asset.nuTotalNumChannels = 6;
  std::vector<uint8_t> c = bytes;
  const auto frame = lbrSilentFrame();
  c.insert(c.end(), frame.begin(), frame.end());
  ASSERT_EQ(a.parse(c), 1u);
  EXPECT_EQ(a.count, 16u);
  EXPECT_EQ(a->sampleRate, 48000u);
  EXPECT_EQ(a->speakerActivityMask, 0x000Fu);
  EXPECT_EQ(a->version, 0x0801u);
  EXPECT_EQ(a->streamFlags, 0x200u);
  EXPECT_EQ(a->bitRate, 256000u);
  EXPECT_EQ(a->nominalBitRate, 0u);
  EXPECT_EQ(a->channelCount, 6u);
  EXPECT_EQ(a->sampleWidth, 16u);
  EXPECT_EQ(a->samplesPerFrame, 4096u);
  EXPECT_EQ(a->samplesPerSubframe, 256u);
  EXPECT_EQ(a->outputSpeakerMask, 0x3Fu);
  EXPECT_EQ(a.decode(), 16);
  EXPECT_EQ(a->frameCount, 1u);
  EXPECT_EQ(a->errorFreeFrameCount, 1u);
}

// Refused headers change nothing: a sync-only header decodes with the last
// header that was applied, and a failed creation runs no decoder until one
// succeeds.
TEST(LbrAdapter, HeadersCommitOnlyOnSuccess) {
  Adapter a;
  const auto frame = lbrSilentFrame();
  LbrAssetHeader syncOnly;
  syncOnly.formatCode = 1;
  EXPECT_EQ(a.parse(component(syncOnly, frame)), 0u);  // nothing applied yet
  ASSERT_EQ(a.parse(component(header(0x2), frame)), 1u);
  EXPECT_EQ(a.decode(), 16);
  ASSERT_EQ(a.parse(component(syncOnly, frame)), 1u);
  EXPECT_EQ(a->sampleRate, 48000u);
  EXPECT_EQ(a.decode(), 16);

  LbrAssetHeader badRate = header(0x2);
  badRate.rateCode = 16;
  EXPECT_EQ(a.parse(component(badRate, frame)), 0u);
  EXPECT_EQ(a->sampleRate, 48000u);
  ASSERT_EQ(a.parse(component(syncOnly, frame)), 1u);
  EXPECT_EQ(a.decode(), 16);

  LbrAssetHeader badSync = header(0x2);
  badSync.sync = 0x0A801920u;
  EXPECT_EQ(a.parse(component(badSync, frame)), 0u);
  LbrAssetHeader badFormat = header(0x2);
  badFormat.formatCode = 3;
  EXPECT_EQ(a.parse(component(badFormat, frame)), 0u);
  EXPECT_EQ(a.decode(), 16);  // the decoder of the good header still runs

  LbrAssetHeader badVersion = header(0x2);
  badVersion.version = 0x0901;
  EXPECT_EQ(a.parse(component(badVersion, frame)), 0u);
  EXPECT_EQ(a.decode(), 0);  // the old decoder was ended, no new one runs
  EXPECT_EQ(a->version, 0x0801u);
  ASSERT_EQ(a.parse(component(syncOnly, frame)), 1u);
  EXPECT_EQ(a.decode(), 16);
}

TEST(LbrAdapter, EightSpeakersAreDeliveredAsSixChannels) {
  Adapter a;
  a.asset.nuTotalNumChannels = 8;
  ASSERT_EQ(a.parse(component(header(0x4F, 0x02), lbrSilentFrame())), 1u);  // 5.1 + Lsr Rsr
  EXPECT_EQ(a->channelCount, 6u);
  EXPECT_EQ(a->outputChannelCount, 6u);
  ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  const zorPCMDescriptor &d = a->pcmDescriptor;
  EXPECT_EQ(__builtin_popcount(d.speakerMask), 6);
  int buffers = 0;
  for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (d.sampleBuffer[slot] == nullptr) continue;
    ++buffers;
    EXPECT_TRUE(d.speakerMask & (1u << slot)) << slot;
    bool own = false;
    for (int c = 0; c < 6; ++c) own |= d.sampleBuffer[slot] == a->samples[c];
    EXPECT_TRUE(own) << slot;
  }
  EXPECT_EQ(buffers, 6);
}

TEST(LbrAdapter, FiveOneSlotMap) {
  Adapter a;
  ASSERT_EQ(a.parse(component(header(0xF, 0x02), lbrSilentFrame())), 1u);
  ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  zorPCMDescriptor *d = nullptr;
  zorLBRDecoderSetupActiveOutput(a.s.get(), &d);
  ASSERT_EQ(d, &a->pcmDescriptor);
  EXPECT_EQ(d->speakerMask, 0x3Fu);
  EXPECT_EQ(d->numSamples, 256u);
  const int slotOfBuffer[6] = {1, 2, 0, 5, 3, 4};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(d->sampleBuffer[slotOfBuffer[c]], a->samples[c]) << c;
  EXPECT_EQ(d->sampleRate[0], 48000u);
  EXPECT_EQ(d->bitWidth[3], 16u);
}

// A bit-rate change retunes the decoder in place; a rate change re-creates
// it and resets the fade-in once.
TEST(LbrAdapter, BitRateChangeKeepsTheDecoderRateChangeResetsTheFadeIn) {
  Adapter a;
  const auto frame = lbrSilentFrame();
  ASSERT_EQ(a.parse(component(header(0x2, 0, 12, 64000), frame)), 1u);
  EXPECT_EQ(a.reset, 1u);
  EXPECT_EQ(a.fade.resetPending, 1u);
  ASSERT_EQ(a.decode(), 16);
  a.reset = 0;
  a.fade.resetPending = 0;
  ASSERT_EQ(a.parse(component(header(0x2, 0, 12, 96000), frame)), 1u);
  EXPECT_EQ(a.reset, 0u);
  EXPECT_EQ(a.fade.resetPending, 0u);
  EXPECT_EQ(a->lastBitRate, 96000u);
  EXPECT_EQ(a->initParams.bitRate, 96000u);
  EXPECT_EQ(a->previous.bitRate, 64000u);  // no creation since
  EXPECT_EQ(a.decode(), 16);
  ASSERT_EQ(a.parse(component(header(0x2, 0, 6, 96000), frame)), 1u);  // 44100 Hz
  EXPECT_EQ(a.reset, 1u);
  EXPECT_EQ(a.fade.resetPending, 1u);
  EXPECT_EQ(a->previous.sampleRate, 44100u);
  EXPECT_EQ(a.decode(), 16);
}

// A stereo request for a 5.1 stream with two extra channels decodes only the
// stream's own stereo pair.
TEST(LbrAdapter, EmbeddedStereoPair) {
  Adapter a;
  a.config.speakerOutMask = 0x6;
  ASSERT_EQ(a.parse(component(header(0xF, 0x22), lbrSilentFrame()), 0x6, 0), 1u);
  EXPECT_EQ(a->useEmbeddedStereoDownmix, 1u);
  EXPECT_EQ(a->outputChannelCount, 2u);
  EXPECT_EQ(a->outputSpeakerMask, 0x6u);
  EXPECT_TRUE(a->decoderFlags & 0x20000u);
  ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  const zorPCMDescriptor &d = a->pcmDescriptor;
  EXPECT_EQ(d.speakerMask, 0x6u);
  EXPECT_EQ(d.sampleBuffer[1], a->samples[0]);
  EXPECT_EQ(d.sampleBuffer[2], a->samples[1]);
  EXPECT_EQ(d.sampleBuffer[0], nullptr);
  // With a reference layout other than stereo all channels are decoded.
  Adapter b;
  ASSERT_EQ(b.parse(component(header(0xF, 0x22), lbrSilentFrame()), 0x6, 0x3F), 1u);
  EXPECT_EQ(b->useEmbeddedStereoDownmix, 0u);
  EXPECT_EQ(b->outputChannelCount, 6u);
}

TEST(LbrAdapter, ErrorFreeFramesStopCountingAtTheFirstError) {
  Adapter a;
  const LbrAssetHeader h = header(0x2);
  const bool wrong[5] = {false, false, true, false, false};
  for (bool w : wrong) {
    ASSERT_EQ(a.parse(component(h, lbrSilentFrame(w))), 1u);
    EXPECT_EQ(a.decode(), w ? 0 : 16);  // every unit of that frame reports it
  }
  EXPECT_EQ(a->frameCount, 5u);
  EXPECT_EQ(a->errorFreeFrameCount, 2u);
  EXPECT_EQ(a->anyFrameError, 1u);
  EXPECT_EQ(a->subframeCounter, 0u);
}

// The frame copy takes at most what the component holds; a frame that says
// it is longer than what was copied is refused.
TEST(LbrAdapter, FrameMustLieInsideTheComponent) {
  Adapter a;
  lbr::FrameRecord longer;
  longer.declaredLength = 500;  // within the 682 bytes 64 kbit/s allows
  longer.padTo = 128;
  EXPECT_EQ(a.parse(component(header(0x2), lbr::buildFrame(longer))), 0u);
  EXPECT_LE(a->frameBytesCopied, 128u);
  EXPECT_EQ(a.count, 0u);  // a refused frame has no units to decode
  // A component of fewer than 16 words after its header is refused.
  EXPECT_EQ(a.parse(component(header(0x2), lbrSilentFrame(false, 40))), 0u);
  ASSERT_EQ(a.parse(component(header(0x2), lbrSilentFrame())), 1u);
  EXPECT_EQ(a.decode(), 16);
}

// In block mode the shared area is also the CA decoder's scratch: an area
// written over is never trusted, and nothing is ended through its pointers.
TEST(LbrAdapter, OverwrittenAreaIsInitialisedAfresh) {
  Adapter a;
  const auto c = component(header(0x2), lbrSilentFrame());
  ASSERT_EQ(a.parse(c), 1u);
  ASSERT_EQ(a.decode(), 16);
  std::memset(a.s.get(), 0x5A, 4096);  // the CA decoder's channel buffers
  EXPECT_EQ(zorLBRDecoderIsPlaced(a.s.get()), 0u);
  EXPECT_EQ(zorLBRDecoderDeinitialize(a.s.get()), 0);
  std::memset(a.s.get(), 0x5A, 4096);
  ASSERT_EQ(a.parse(c), 1u);
  EXPECT_EQ(a.decode(), 16);
  EXPECT_EQ(a->frameCount, 1u);  // a fresh state
  // A copy of a good state elsewhere points into the other state's storage.
  auto copy = std::make_unique<zorLBRDecoderState>(*a.s);
  EXPECT_EQ(zorLBRDecoderIsPlaced(copy.get()), 0u);
  EXPECT_EQ(zorLBRDecoderDecodeSubSubFrame(copy.get(), 1), 0);
  // A forgotten state initialises again at the next parse.
  zorLBRDecoderForgetState(a.s.get());
  ASSERT_EQ(a.parse(c), 1u);
  EXPECT_EQ(a->frameCount, 0u);
}

// Ancillary data of the frame, delivered by the decoder, is parsed once the
// first unit decoded.
TEST(LbrAdapter, AncillaryDownmixFromTheFrame) {
  lbr::LbrLayout layout;
  layout.channels = 2;
  layout.bitRate = 64000;
  lbr::LbrFrameContent content;
  // Type 1 with all four coded: 30, 0, 0, 30.
  content.ancillary = std::vector<uint8_t>{0x01, 0x3F, 0xE0, 0x03, 0xC0};
  content.padTo = 128;
  Adapter a;
  a.config.speakerOutMask = 0x6;
  ASSERT_EQ(a.parse(component(header(0x2), lbr::buildLbrFrame(layout, content)), 0x6), 1u);
  EXPECT_EQ(a->primaryDownmixPresent, 0u);
  ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  EXPECT_EQ(a->ancillaryParsed, 1u);
  ASSERT_EQ(a->primaryDownmixPresent, 1u);
  const int32_t expect[4] = {32768, 5827, 5827, 32768};
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(static_cast<int32_t>(zorLBRDecoderGetDynamicDownmixCoeffByIndex(a.s.get(), i)), expect[i]);
  // It holds for the rest of the frame; the next frame parses its own.
  for (int k = 1; k < 16; ++k) ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  EXPECT_EQ(a->primaryDownmixPresent, 1u);
  ASSERT_EQ(a.parse(component(header(0x2), lbrSilentFrame()), 0x6), 1u);
  ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  EXPECT_EQ(a->primaryDownmixPresent, 0u);
}

// The whole-frame decode holds frames of at most 1024 samples.
TEST(LbrAdapter, WholeFrameDecodeOfShortFramesOnly) {
  Adapter a;
  ASSERT_EQ(a.parse(component(header(0x2, 0, 0, 32000), lbrSilentFrame())), 1u);  // 8000 Hz
  EXPECT_EQ(a->samplesPerFrame, 1024u);
  EXPECT_EQ(zorLBRDecoderDecodeFrame(a.s.get()), 1u);
  EXPECT_EQ(a->pcmDescriptor.numSamples, 1024u);
  Adapter b;
  ASSERT_EQ(b.parse(component(header(0x2), lbrSilentFrame())), 1u);  // 48000 Hz
  EXPECT_EQ(zorLBRDecoderDecodeFrame(b.s.get()), 0u);
}

// Sub-frames decoded without resetting the pointers accumulate in the
// buffers only as far as they reach: a 48 kHz frame (4096 samples) never
// writes past the 1024 samples and 4096 staging bytes of a channel.
TEST(LbrAdapter, AccumulatedSubFramesStayInsideTheBuffers) {
  Adapter a;
  ASSERT_EQ(a.parse(component(header(0x2, 0x01), lbrSilentFrame())), 1u);
  ASSERT_EQ(a->samplesPerSubframe, 256u);
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 0), 1);
    for (int c = 0; c < 2; ++c) {
      EXPECT_LE(a->writeCursor[c], a->samples[c] + ZOR_LBR_SAMPLES_PER_CHANNEL);
      EXPECT_LE(a->outputs[c].data, a->pcmStaging[c] + ZOR_LBR_STAGING_BYTES);
      EXPECT_EQ(a->pcmDescriptor.sampleBuffer[c + 1], a->samples[c]);
    }
  }
}

// A stereo stream left the downmixer without a downmix (its destination
// the source's); a 5.1 stream after it is laid out for the configured 5.1
// again, not folded to stereo.
TEST(LbrAdapter, NewLayoutStartsFromTheConfiguredDestination) {
  Adapter a;
  a.config.speakerOutMask = 0x1F;
  ASSERT_EQ(a.parse(component(header(0x2), lbrSilentFrame()), 0x1F), 1u);
  EXPECT_EQ(a->downmixer.destinationAmode, 2);
  ASSERT_EQ(a.parse(component(header(0x7), lbrSilentFrame()), 0x1F), 1u);
  EXPECT_EQ(a->downmixer.destinationAmode, 9);
  ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  EXPECT_EQ(a->pcmDescriptor.speakerMask, 0x1Fu);
}

// A refused header leaves the downmixer as the last good header set it up:
// a stereo header whose decoder cannot be created must not fold the 5.0
// stream that goes on after it to stereo.
TEST(LbrAdapter, RefusedHeaderLeavesTheDownmixerAlone) {
  Adapter a;
  a.config.speakerOutMask = 0x1F;
  ASSERT_EQ(a.parse(component(header(0x7), lbrSilentFrame()), 0x1F), 1u);
  EXPECT_EQ(a.decode(), 16);
  LbrAssetHeader stereo = header(0x2);
  stereo.version = 0x0901;  // refused by the decoder
  EXPECT_EQ(a.parse(component(stereo, lbrSilentFrame()), 0x1F), 0u);
  LbrAssetHeader syncOnly;
  syncOnly.formatCode = 1;
  for (const LbrAssetHeader &h : {syncOnly, header(0x7)}) {
    ASSERT_EQ(a.parse(component(h, lbrSilentFrame()), 0x1F), 1u);
    EXPECT_EQ(a->downmixer.destinationAmode, 9);
    ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
    EXPECT_EQ(a->pcmDescriptor.speakerMask, 0x1Fu);
    for (int k = 1; k < 16; ++k) zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1);
  }
}

TEST(LbrAdapter, SamplesAreSignExtendedAtTheirOwnScale) {
  const uint8_t three[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFE, 0xFF, 0xFF};
  const uint8_t two[] = {0xFF, 0x7F, 0x00, 0x80, 0xFE, 0xFF};
  int32_t out[3] = {};
  zorLBRDecoderPrepareDecodedAudioDataCore(out, three, 3, 3);
  EXPECT_EQ(out[0], 8388607);
  EXPECT_EQ(out[1], -8388608);
  EXPECT_EQ(out[2], -2);
  zorLBRDecoderPrepareDecodedAudioDataCore(out, two, 2, 3);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], -2);
  // A 24-bit stream is described as 24-bit samples.
  Adapter a;
  ASSERT_EQ(a.parse(component(header(0x2, 0x01), lbrSilentFrame())), 1u);
  EXPECT_EQ(a->sampleWidth, 24u);
  ASSERT_EQ(zorLBRDecoderDecodeSubSubFrame(a.s.get(), 1), 1);
  EXPECT_EQ(a->pcmDescriptor.bitWidth[1], 24u);
}

}  // namespace
