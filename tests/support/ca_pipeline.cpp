/*
 * Runs streams through the parser, segmenter, CA decoder and downmix and gathers PCM per speaker
 * slot; it also builds small test frames and a reference decode. decodeStream captures frames and
 * passes each to decodeFrame, which appends every sub-sub-frame's output to pcm_. The decoder, the
 * segmenter state and the previous-frame record live as long as the pipeline, so frames must
 * arrive in stream order and an unrelated stream needs a new object. referencePcm takes a shorter
 * way: rebuilt subband samples go straight into its own synthesis, with no segmenter or downmix
 * between.
 */
#include "support/ca_pipeline.h"

#include <cstring>
#include <stdexcept>

#include "core/zor_synthesis.h"
#include "support/bit_writer.h"
#include "support/core_decode_driver.h"
#include "support/parser_harness.h"
#include "support/substream_builder.h"

namespace zortest {

void appendSlotPcm(SlotPcm &pcm, const zorPCMDescriptor &d) {
  pcm.speakerMask |= d.speakerMask;
  for (uint32_t s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    // A mask bit without a buffer still counts in pcm.speakerMask but adds no samples.
    if (!(d.speakerMask & (1u << s)) || !d.sampleBuffer[s]) continue;
    pcm.sampleRate = d.sampleRate[s];
    pcm.slots[s].insert(pcm.slots[s].end(), d.sampleBuffer[s], d.sampleBuffer[s] + d.numSamples);
  }
}

// Slots of the channels of an AMODE, in buffer order.
std::vector<int> slotsOfAmode(uint32_t amode) {
  switch (amode) {
    case 0: return {ZOR_PCM_SLOT_C};
    case 1: case 2: case 3: case 4: return {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R};
    case 5: return {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R};
    case 6: return {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_CS};
    case 7: return {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_CS};
    case 8: return {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS};
    case 9: return {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS};
    default: return {};
  }
}

// The instance is created inside memory_, so that vector must keep its storage until the
// destructor has destroyed the instance.
CAPipeline::CAPipeline(uint32_t mode, uint32_t speakerOut, uint32_t max6ChannelMode)
    : memory_(zorCADecoder_GetSizeOf(nullptr)), seg_(std::make_unique<zorSegmentedFrame>()) {
  if (!zorCADecoder_Create(&inst_, memory_.data(), nullptr, nullptr, nullptr))
    throw std::runtime_error("CA decoder creation failed");
  std::memset(&config_, 0, sizeof config_);
  zorDecoderInitConfig(&config_);
  config_.mode = mode;
  config_.speakerOutMask = speakerOut;
  config_.max6ChannelMode = max6ChannelMode;
  if (zorInitialiseDecoder(inst_, &config_) != 1) throw std::runtime_error("CA decoder initialisation failed");
  std::memset(seg_.get(), 0, sizeof *seg_);
  // The substream and presentation come from config_, so this follows zorDecoderInitConfig and the
  // overrides above.
  zorSegmentFrameInit(seg_.get(), config_.substreamId, config_.audioPresentation, config_.decodeOnlyCore,
                      config_.decodeOnlyCoreSubstream, 0, config_.max6ChannelMode);
}

CAPipeline::~CAPipeline() { zorCADecoder_Destroy(inst_, nullptr); }

FrameResult CAPipeline::decodeFrame(const std::vector<uint8_t> &frame) {
  FrameResult r;
  // The frame in its own word buffer with zeroed padding, as the player holds it.
  std::vector<uint8_t> padded = frame;
  // Rounded up to whole words, and the segment then covers the padding too: 101 bytes become 104.
  padded.resize((frame.size() + 3) / 4 * 4, 0);
  SegmentBuffer buf(padded);
  r.segmentResult = zorSegmentFrame(seg_.get(), &buf.segment(), config_.activatedAssetsFlag,
                                    config_.activatedAssetMasks);
  // With no asset selected the PCM and the previous-frame record stay as the last decoded frame
  // left them, and total is 0.
  if (seg_->nuSelectedAssets == 0) return r;
  zorAssetSegments *asset = &seg_->assets[0];
  inst_->frameFailed = 0;
  r.parseResult = zorCAFrameParser(inst_, asset, &r.total, config_.defaultSpeakerRemapDisabled, &prev_, 0);
  zorPCMDescriptor *out = nullptr;
  for (uint32_t k = 0; k < r.total; ++k) {
    // The result is stored even when there is no output, so the vector has one entry per
    // sub-sub-frame while the PCM may have fewer blocks.
    r.subSubFrameResults.push_back(
        zorDecodeSubSubFrame(inst_, &prev_, asset, config_.defaultSpeakerRemapDisabled, &out));
    if (!out) continue;
    if (beforeDownmix_) beforeDownmix_(*out);
    // The downmix stage, as the player's downmix control runs it.
    zorCoreOutputStage stage{};
    zorCoreOutputPrevious previous{};
    zorCADecoderOutputStage(inst_, &stage);
    zorCADecoderOutputPrevious(&prev_, &previous);
    zorUInt32 changed = 0;
    zorDecoderPerformDownmix(&stage, &previous, asset, r.total, out, &changed);
    appendSlotPcm(pcm_, *out);
  }
  // Runs after the last sub-sub-frame, because decoding and downmix above still need the details
  // of the frame before. The channel count is the number of mask bits, 6 for 0x3F, or 0 without
  // output.
  zorRecordPreviousFrameDetails(&prev_, ZOR_DECODER_TYPE_CA, inst_, asset, out,
                                static_cast<uint32_t>(__builtin_popcount(out ? out->speakerMask : 0)));
  return r;
}

std::vector<FrameResult> CAPipeline::decodeStream(const std::vector<uint8_t> &stream) {
  ParserHarness parser;
  std::vector<FrameResult> results;
  for (const CaptureEvent &e : parser.run(stream, wholeChunks(stream.size())))
    if (e.rc == 0 && !e.frame.empty()) results.push_back(decodeFrame(e.frame));
  return results;
}

CoreFrame toneFrame(int channels, int subFrames, int subSubFrames, int band, bool lfe, bool silent) {
  CoreFrame f = makeCoreFrame(channels, subFrames, subSubFrames);
  f.header.rate = 31;
  f.header.lff = lfe ? 2 : 0;
  // 1 is the escape value for ABITS 1, so the writer packs these samples as block codes rather
  // than Huffman codes.
  for (auto &c : f.audio.ch) c.codebookSelect[0] = 1;
  for (CoreSubFrame &s : f.subFrames) {
    if (!silent) {
      // ABITS 1 has three levels, so the codes -1, 0 and 1 written below use its full range.
      s.abits[0][band] = 1;
      s.scaleIndex[0][band][0] = 40;
      for (auto &k : s.codes)
        for (int n = 0; n < 8; ++n) k[0][band][n] = (n % 3) - 1;
    }
    if (lfe) {
      // With lff 2 the writer wants four codes per sub-sub-frame, 8 for two of them, and throws on
      // any other count.
      s.lfeCodes.assign(s.subSubFrames * 2 * 2, silent ? 0 : 17);
      s.lfeScaleIndex = 100;
    }
  }
  return f;
}

std::vector<uint8_t> concatFrames(const std::vector<std::vector<uint8_t>> &frames) {
  std::vector<uint8_t> out;
  for (const auto &f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

std::vector<uint8_t> wrapCoreInSubstream(const std::vector<uint8_t> &coreFrame, uint8_t sampleRateCode) {
  std::vector<uint8_t> core = coreFrame;
  // Only the first four bytes change, so the frame must hold at least a sync word.
  for (int i = 0; i < 4; ++i) core[i] = static_cast<uint8_t>(kSubstreamCoreSync >> (24 - 8 * i));
  SubstreamRecord desc;
  desc.longHeader = core.size() > 60000;
  AssetRecord a;
  a.sampleRateCode = sampleRateCode;
  a.componentsMask = 0x010;
  a.coreSize = static_cast<uint16_t>(core.size());
  a.coreSyncDistanceCode = 0;  // a whole core every frame
  a.data = core;
  desc.assets = {a};
  return buildSubstream(desc).bytes;
}

SlotPcm referencePcm(const std::vector<std::vector<uint8_t>> &frameWords) {
  SlotPcm pcm;
  // The decoder records and the synthesis carry history from frame to frame, so they are created
  // once and the frames must be in stream order.
  CoreDecoderRecords records;
  auto synthesis = std::make_unique<zorDecoderSynthesis>();
  const zorDecoderSynthesisSettings settings{1, 0};
  if (!zorDecoderSynthesisInitialize(&settings, synthesis.get())) throw std::runtime_error("synthesis");
  std::vector<std::vector<int32_t>> buffers(ZOR_SYNTHESIS_CHANNEL_POINTERS, std::vector<int32_t>(512));
  zorInt32 *ptrs[ZOR_SYNTHESIS_CHANNEL_POINTERS];
  for (int c = 0; c < ZOR_SYNTHESIS_CHANNEL_POINTERS; ++c) ptrs[c] = buffers[c].data();
  for (const auto &words : frameWords) {
    const DecodedCoreFrame d = decodeCoreFrame(records, words);
    if (!d.allSubSubFramesOk()) throw std::runtime_error("reference decode failed");
    const std::vector<int> slots = slotsOfAmode(d.header.AMODE);
    const bool lfe = d.header.lfeFlag > 0;
    // Indexed by SFREQ, with 0 for codes that have no rate here; code 13 gives 48000.
    static const uint16_t kRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};
    pcm.sampleRate = kRates[d.header.SFREQ & 15];
    for (const DecodedSubFrame &sf : d.subFrames) {
      for (uint32_t k = 0; k < sf.subSubFrames.size(); ++k) {
        if (!zorDecoderSynthesisProcessSubSubFrame(nullptr, synthesis.get(), ptrs, &sf.lfe,
                                                   &sf.subSubFrames[k].rebuilt, 0, 0, k))
          throw std::runtime_error("reference synthesis failed");
        // Buffer c belongs to the c-th coded channel, and slots gives its speaker. An AMODE
        // without a layout has an empty list and adds no channel samples.
        for (size_t c = 0; c < slots.size(); ++c) {
          // Channels are limited to 24 bits on output.
          for (int n = 0; n < 256; ++n) {
            int32_t v = buffers[c][n];
            pcm.slots[slots[c]].push_back(v);
          }
          pcm.speakerMask |= 1u << slots[c];
        }
        if (lfe) {
          pcm.slots[ZOR_PCM_SLOT_LFE1].insert(pcm.slots[ZOR_PCM_SLOT_LFE1].end(),
                                              buffers[ZOR_SYNTHESIS_LFE_INDEX].begin(),
                                              buffers[ZOR_SYNTHESIS_LFE_INDEX].begin() + 256);
          pcm.speakerMask |= 1u << ZOR_PCM_SLOT_LFE1;
        }
      }
    }
  }
  return pcm;
}

SlotPcm referencePcm(const std::vector<CoreFrame> &frames) {
  std::vector<std::vector<uint8_t>> words;
  // Copied on purpose: building a frame writes its final size into the header.
  for (CoreFrame f : frames) words.push_back(buildCoreAudioFrame(f, Layout::kWords32));
  return referencePcm(words);
}

}  // namespace zortest
