// Arbitrary captured frames through the segmenter into the digital output:
// the burst set-up on each selected asset's core, its shares for 1 to 16
// parts, core pass-through staging and the queue's bursts. No write may pass
// the buffers' capacity (guard words after them), and a 16-bit burst's
// payload must be the core's own bytes, zeros after.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_debug.h"
#include "player/zor_segmenter.h"
#include "spdif_output/zor_spdif_output.h"
#include "transencoder/zor_transencoder_adapter.h"

namespace {

constexpr size_t kGuards = 16;
constexpr zorInt32 kGuard = 0x5A5A5A5A;

struct Buffers {
  std::vector<zorInt32> left = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS + kGuards, kGuard);
  std::vector<zorInt32> right = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS + kGuards, kGuard);
  void check() const {
    for (size_t i = ZOR_SPDIF_BUFFER_WORDS; i < left.size(); ++i)
      if (left[i] != kGuard || right[i] != kGuard) __builtin_trap();
  }
};

// The segment's bytes as its reader gives them, from its first bit.
std::vector<uint8_t> bytesOf(const zorBitstreamSegment &s) {
  zorBitstreamSegment c = s;
  zorBitstreamMoveToStart(&c);
  std::vector<uint8_t> b;
  while (c.bitsLeft >= 8) b.push_back(static_cast<uint8_t>(zor::bits::extractUnsigned(&c, 8)));
  return b;
}

void put16(std::vector<uint8_t> &b, zorInt32 w) {
  b.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(w & 0xFF));
}

void checkBurst(const zorSPDIFController &c, const std::vector<uint8_t> &sent, const zorBitstreamSegment &core) {
  if (c.stream14Bit || c.samplesPerFrame == 0) return;
  std::vector<uint8_t> expected = bytesOf(core);
  const size_t headerBytes = c.preamble[0] != 0 ? 8 : 0;
  if (sent.size() < headerBytes) __builtin_trap();
  // FSIZE + 1 bytes, no more than the segment holds.
  const zorUInt32 frameBytes = ((static_cast<zorUInt32>(expected[5]) & 0x3) << 12 |
                                static_cast<zorUInt32>(expected[6]) << 4 | expected[7] >> 4) + 1;
  expected.resize(std::min<size_t>(expected.size(), frameBytes));
  if (c.coreFromSubstream && expected.size() >= 4) {
    expected[0] = 0x7F, expected[1] = 0xFE, expected[2] = 0x80, expected[3] = 0x01;
  }
  if (headerBytes && c.preamble[3] != static_cast<zorUInt16>(expected.size() * 8)) __builtin_trap();
  for (size_t i = headerBytes; i < sent.size(); ++i) {
    const size_t k = i - headerBytes;
    const uint8_t want = k < expected.size() ? expected[k] : 0;
    if (sent[i] != want) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 2) return 0;
  static auto state = std::make_unique<zorSegmentedFrame>();
  static auto te = std::make_unique<zorTransEncoderState>();
  std::memset(state.get(), 0, sizeof *state);
  std::memset(te.get(), 0, sizeof *te);
  // First byte: parts (1..16) and the preamble flag of the queue's bursts.
  const zorUInt32 parts = 1u + (data[0] & 15u);
  const zorUInt32 withPreamble = (data[0] >> 4) & 1u;
  zorSegmentFrameInit(state.get(), -1, -1, 0, 0, 0, 0);
  const uint8_t mask[4] = {data[1], 0xFF, 1, 0};
  const size_t bytes = size - 2;
  std::vector<zorUInt32> buf((bytes + 3) / 4 + 2, 0);
  std::memcpy(buf.data(), data + 2, bytes);
  zorBitstreamSegment seg;
  zorBitstreamInitSegment(buf.data(), static_cast<zorUInt32>((bytes + 3) / 4), &seg);
  const zorBitstreamPosition end{static_cast<zorUInt32>(bytes / 4), static_cast<zorUInt8>((bytes % 4) * 8)};
  zorBitstreamSetEndToPosition(&seg, &end);
  (void)zorSegmentFrame(state.get(), &seg, 0, mask);

  Buffers b;
  zorInt32 *const pointers[2] = {b.left.data(), b.right.data()};
  zorSPDIFController c;
  zorSPDIFInitialiseController(&c, pointers);
  for (zorUInt32 j = 0; j < std::min<zorUInt32>(state->nuSelectedAssets, ZOR_SEGMENTER_MAX_ASSETS); ++j) {
    zorAssetSegments &asset = state->assets[j];
    zorSPDIFSetupCoreSegmentPointer(&c, &asset);
    std::vector<uint8_t> sent;
    for (zorUInt32 i = 0; i < parts; ++i) {
      zorSPDIFPrepareSubSubFrameOutput(&c, i, parts);
      if (c.output.numSamples > ZOR_SPDIF_BUFFER_WORDS) __builtin_trap();
      b.check();
      for (zorUInt32 k = 0; k < c.output.numSamples; ++k) {
        put16(sent, b.left[k]);
        put16(sent, b.right[k]);
      }
    }
    const zorBitstreamSegment *core = asset.bPresent[ZOR_ASSET_CORE] ? asset.pSegment[ZOR_ASSET_CORE]
                                                                      : asset.pSegment[ZOR_ASSET_EXSS_CORE];
    // The shares of one period hold the core from its first byte.
    if (core != nullptr && c.corePresent) checkBurst(c, sent, *core);

    // Core pass-through, staged twice so that a valid entry goes out.
    for (int k = 0; k < 2; ++k) {
      zorTransEncoderRipDelayedCore(te.get(), &asset);
      if (te->queueCount > ZOR_TRANSENC_QUEUE_LENGTH) __builtin_trap();
      zorSPDIFPrepareTranscoderOutput(&c, te.get(), withPreamble);
      if (c.output.numSamples > ZOR_SPDIF_BUFFER_WORDS) __builtin_trap();
      b.check();
    }
  }
  return 0;
}
