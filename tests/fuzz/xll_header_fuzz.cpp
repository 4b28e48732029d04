// Arbitrary lossless frames through frame start: the headers, the NavI table
// and the walks over the records must stay inside their tables. Control byte:
// bit 0 repairs the header and NavI CRCs so that mutations reach the parsers,
// bit 1 the one-to-one mapping, bits 2..3 the representation type, bits 4..5
// the requested speaker layout (none, stereo, 5.1, 5.0); the next byte is a
// replacement-set entry (group, chosen set).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/zor_debug.h"
#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_internal.h"
#include "support/bit_writer.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

// A request for zero bytes still gets one, because calloc may return null for size 0 and that
// would look like a failed allocation.
void *allocBlock(zorUInt32 size, zorUInt32, void *) { return std::calloc(1, size ? size : 1); }
void freeBlock(void *p, void *) { std::free(p); }

// Owns one decoder instance; create and destroy get the same callbacks, so blocks from calloc go
// back to free. A failed create traps, since the rest of the run needs the instance.
struct Instance {
  ZORDecMemoryCallbacks cb{&allocBlock, &freeBlock, nullptr};
  zorDecoderXLLInstance *x = nullptr;
  Instance() {
    if (!zorDecoderXLLInstance_Create(&x, nullptr, &cb, nullptr)) __builtin_trap();
  }
  ~Instance() { zorDecoderXLLInstance_Destroy(x, &cb); }
};

struct Downmixers {
  zorDownmixerConfig config{};
  zorDownmixer core{}, xll{};
  explicit Downmixers(zorUInt32 speakerOut) {
    // The config is initialised first, so the speaker mask has to be set after this call and
    // before the two downmixers are initialised from it.
    zorDownmixerInitConfig(&config);
    config.speakerOutMask = speakerOut;
    zorDownmixerInitialise(&core, &config);
    zorDownmixerInitialise(&xll, &config);
  }
};

int start(zorDecoderXLLInstance *x, zorDecoderLossLessContext &ctx, const std::vector<uint8_t> &bytes,
          Downmixers &dm) {
  // Lives only for this call while ctx outlives it, which is why ctx.segment is cleared before
  // returning. The length in bits comes from the frame bytes, not from the 32-bit word layout.
  zortest::SegmentBuffer buffer(zortest::layoutBytes(bytes, zortest::Layout::kWords32), bytes.size() * 8);
  ctx.instance = x;
  ctx.segment = &buffer.segment();
  zorUInt32 bands = 0, sets = 0, valid = 0;
  // Has to be set before frame start. It depends on the core downmixer set up for the requested
  // layout: 1 in destinationSupported turns it off, other values turn it on.
  x->invEmbDwnMixNeeded = dm.core.destinationSupported != 1 ? 1 : 0;
  const int ok = zorDecoderLossLessFrameStart(&ctx, &bands, &sets, &dm.xll, &dm.core, &valid);
  ctx.segment = nullptr;
  return ok;
}

void exercise(zorDecoderXLLInstance *x, zorDecoderLossLessContext &ctx) {
  // Checked before anything else because the loop at the end indexes chSetHeaders up to
  // numChSetRecords.
  if (x->numChSetRecords > ZOR_XLL_MAX_CHANNEL_SETS || x->numChSetsDecoded > x->numChSetRecords ||
      x->numChannelsDecoded > ZOR_XLL_MAX_CHANNELS || x->numOutputChannels > ZOR_XLL_MAX_CHANNELS)
    __builtin_trap();
  zorUInt32 count = 0;
  zorDecoderLossLessGetNumSubSubFrames(&ctx, &count);
  const zorXLLNavITable *t = x->naviTable;
  // Bands and sets run up to and including their maximum, so the lookup also gets an index one
  // past a zero-based table. Steps of 7 thin out the segments to keep the triple loop short.
  for (zorUInt32 b = 0; b <= ZOR_XLL_MAX_BANDS; ++b)
    for (zorUInt32 s = 0; s <= ZOR_XLL_MAX_SEGMENTS; s += 7)
      for (zorUInt32 c = 0; c <= ZOR_XLL_MAX_STREAM_SETS; ++c) (void)calculateNavIOffset(t, b, s, c);
  zorUInt8 out = 0, in = 0;
  // Indices 0 to 5 are asked for whatever the frame held, so the queries can meet sets that were
  // not decoded.
  for (zorUInt8 set = 0; set < 6; ++set) {
    zorDecoderGetNextChSetIndex(x, set, set & 1, &out);
    zorDecoderChSetHasEmbeddedESData(x, set);
    zorDecoderChSetHasEmbeddedESCoeff(x, set);
    zorDecoderGetPrevHierChSetIndex(x, set, &out);
    in = set;
    zorDecoderGetPrevParallelChSetIndex(x, &in, &out);
    zorDecoderGetLLChIndexFromChSet(x, set, 0, &out);
  }
  for (zorUInt8 ch = 0; ch < 8; ++ch) {
    zorDecoderGetChSetByChIndex(x, ch, &out);
    zorDecoderGetNumFreqBandsByChIndex(x, ch, &out);
  }
  zorDecoderGetLastParallelChSetIndex(x, &out);
  zorDecoderGetHighHierChSetWithESDownMix(x, &out);
  zorDecoderGetLowParallelChSetWithESDownMix(x, &out);
  zorSetupScalableLSBs(&ctx, 1, x->numChSetsDecoded);
  zorUseLossyDecoder(x, 0);
  for (zorUInt32 i = 0; i < x->numChSetRecords; ++i) {
    zorUInt32 mask = 0;
    for (zorUInt32 k = 0; k < 17; ++k) XLLChSetHeaderGetChannelMaskForChannel(&x->chSetHeaders[i], k, &mask);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 3) return 0;
  // Static, so state left by one input is still there for the next; reproducing a failure may need
  // the inputs that ran before it.
  static Instance inst;
  static constexpr zorUInt32 kSpeakerOut[4] = {0, 0x6, 0x3F, 0x1F};
  const uint8_t control = data[0];
  zorDecoderLossLessContext ctx{};
  // Control 0x07, for example, repairs the CRCs, turns the mapping on, gives representation type 1
  // and leaves the speaker layout at 0.
  ctx.one2OneMapChannels2Speakers = (control >> 1) & 1u;
  ctx.representationType = static_cast<zorUInt8>((control >> 2) & 3u);
  // The high half of the byte is the group and the low half the set: 0x10 gives group 1, set 0.
  ctx.replacementSets[0].group = data[1] >> 4;
  ctx.replacementSets[0].chSetIndex = data[1] & 15u;
  ctx.soundFieldIndex = -1;
  const zorUInt32 init[2] = {0, 0};
  zorDecoderLossLessInitialize(init, inst.x);
  // Two frames in a row on one instance, so that records carry over.
  for (int round = 0; round < 2; ++round) {
    // Copied afresh each round because the CRC repair edits the bytes in place.
    std::vector<uint8_t> bytes(data + 2, data + size);
    if (control & 1u) zortest::repairXllCrcs(bytes, ctx.one2OneMapChannels2Speakers != 0);
    Downmixers dm(kSpeakerOut[(control >> 4) & 3u]);
    start(inst.x, ctx, bytes, dm);
    ctx.instance = inst.x;
    exercise(inst.x, ctx);
  }
  return 0;
}
