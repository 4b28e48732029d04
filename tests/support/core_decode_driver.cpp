/*
 * Runs one frame through the decoder and copies the results after each step. The copies are needed
 * because the decoder works in the one set of records held by CoreDecoderRecords, which the next
 * sub-frame or sub-sub-frame reuses.
 */
#include "support/core_decode_driver.h"

#include "support/bit_writer.h"

namespace zortest {

void CoreDecoderRecords::reset() {
  // Clears the ADPCM history too, so a reset core starts with no trace of earlier frames.
  primaryAudioHeader = {};
  sideInfo = {};
  vqIndexes = {};
  subbandSamples = {};
  adpcmHistory = {};
  zorDecoderCoreInitialize(&core, &primaryAudioHeader, &sideInfo, &vqIndexes, &subbandSamples,
                           &adpcmHistory);
}

bool DecodedCoreFrame::allSubSubFramesOk() const {
  // The header result comes first: decodeCoreFrame returns early on a failed header and leaves
  // subFrames empty.
  if (headerResult != 1 || subFrames.size() != subFrameCount) return false;
  for (const DecodedSubFrame &s : subFrames)
    for (const DecodedSubSubFrame &k : s.subSubFrames)
      if (k.decodeResult != 1 || k.processResult != 1) return false;
  return true;
}

DecodedCoreFrame decodeCoreFrame(CoreDecoderRecords &r, const std::vector<uint8_t> &words,
                                 size_t bits) {
  SegmentBuffer buffer(words, bits ? bits : words.size() * 8);
  zorBitstreamSegment &seg = buffer.segment();
  DecodedCoreFrame out;
  zorDecoderCore *core = &r.core;
  out.headerResult = zorDecoderCoreDecodeHeader(core, &seg, &out.subFrameCount, &out.dialNormCode);
  out.header = core->frameHeader;
  out.primaryAudioHeader = r.primaryAudioHeader;
  if (out.headerResult != 1) return out;
  for (uint8_t s = 0; s < out.subFrameCount; ++s) {
    DecodedSubFrame sf;
    zorCoreLFEData *lfe = nullptr;
    zorDecoderCoreDecodeSubFrame(core, &seg, &lfe, &sf.subSubFrameCount);
    // Runs once, after the first sub-frame's side information, since it needs that sub-frame's
    // sub-sub-frame count.
    if (s == 0)
      zorDecoderCoreDecodeRev2AuxData(core, &seg, out.subFrameCount, sf.subSubFrameCount,
                                      &out.rev2DialNorm, &out.rev2DialNormPresent);
    sf.sideInfo = r.sideInfo;
    sf.vqIndexes = r.vqIndexes;
    // With no LFE record handed out, sf.lfe keeps its zeros.
    if (lfe) sf.lfe = *lfe;
    for (uint8_t k = 0; k < sf.subSubFrameCount; ++k) {
      DecodedSubSubFrame d;
      zorCoreSubbandSamples *samples = nullptr;
      d.decodeResult = zorDecoderCoreDecodeSubSubFrame(core, &seg, &samples, static_cast<zorInt8>(k));
      // Must be copied before the next call, which rebuilds the samples in the same record.
      d.codes = r.subbandSamples;
      // Decoding takes the zero-based index, processing the index plus one: two sub-sub-frames
      // give 0, 1 and then 1, 2.
      d.processResult = zorDecoderCoreProcessAudioSubband(core, samples, static_cast<zorInt8>(k + 1));
      d.rebuilt = r.subbandSamples;
      sf.subSubFrames.push_back(d);
    }
    out.subFrames.push_back(sf);
  }
  out.optionalResult = zorDecoderCoreDecodeOptionalInformation(core, &seg);
  out.aux = core->auxInfo;
  return out;
}

}  // namespace zortest
