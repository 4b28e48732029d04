/*
 * Serialises field records into chunks and chunks into a container. Each hd...Chunk function fills
 * a payload in fixed field order through putBE, and buildHdContainer puts an id and a length
 * before each payload. Values are written as given, without checks between fields, so inconsistent
 * files can be made on purpose.
 */
#include "support/hd_container_builder.h"

namespace zortest {

// Writes the low bytes of the value, highest first: 0x1234 in 3 bytes gives 00 12 34. Higher bits
// are dropped, which is how 24-bit and 40-bit fields are cut from wider types. The count must not
// exceed 8, as a larger shift is undefined.
void putBE(Bytes &out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

HdChunk hdHeaderChunk(const HdHeaderRecord &r) {
  HdChunk c{"ZORHDHDR", {}, {}};
  putBE(c.payload, r.version, 4);
  putBE(c.payload, r.timeCode, 5);
  putBE(c.payload, r.tcFrameRate, 1);
  putBE(c.payload, r.streamBits, 2);
  putBE(c.payload, r.numPresentations, 1);
  return c;
}

HdChunk hdCoreChunk(const HdCoreRecord &r) {
  HdChunk c{"CORESSMD", {}, {}};
  putBE(c.payload, r.maxSampleRate, 3);
  putBE(c.payload, r.bitRateKbps, 2);
  putBE(c.payload, r.channelMask, 2);
  putBE(c.payload, r.framePayloadBytes, 4);
  return c;
}

HdChunk hdExtChunk(const HdExtRecord &r) {
  HdChunk c{"EXTSS_MD", {}, {}};
  putBE(c.payload, r.avgBitRateKbps, 3);
  // The two forms differ in size, 8 bytes against 7, so a reader must know which one to expect.
  if (r.vbrForm) {
    putBE(c.payload, r.peakBitRateKbps, 3);
    putBE(c.payload, r.pbrBufferKb, 2);
  } else {
    putBE(c.payload, r.framePayloadBytes, 4);
  }
  return c;
}

HdChunk hdPresentationChunk(const HdPresentationRecord &r) {
  HdChunk c{"AUPR-HDR", {}, {}};
  putBE(c.payload, r.index, 1);
  putBE(c.payload, r.metadataBits, 2);
  putBE(c.payload, r.maxSampleRate, 3);
  putBE(c.payload, r.numFrames, 4);
  putBE(c.payload, r.samplesPerFrame, 2);
  putBE(c.payload, r.numSamples, 5);
  putBE(c.payload, r.channelMask, 2);
  putBE(c.payload, r.codecDelay, 2);
  // The fixed part is 21 bytes; this tail adds 7 and the trim tail 1.
  if (r.writeCoreTail) {
    putBE(c.payload, r.bcSampleRate, 3);
    putBE(c.payload, r.bcBitRateKbps, 2);
    putBE(c.payload, r.bcChannelMask, 2);
  }
  if (r.writeTrimTail) putBE(c.payload, r.lsbTrimPercent, 1);
  return c;
}

HdChunk hdNaviChunk(const HdNaviRecord &r) {
  HdChunk c{"NAVI-TBL", {}, {}};
  putBE(c.payload, r.numEntries, 4);
  putBE(c.payload, r.interval, 2);
  putBE(c.payload, r.entryBytes, 1);
  for (uint64_t e : r.entries) {
    // Entries wider than 8 bytes carry zeros above the 64-bit value.
    for (int i = r.entryBytes - 1; i >= 0; --i)
      c.payload.push_back(i >= 8 ? 0 : static_cast<uint8_t>(e >> (8 * i)));
  }
  return c;
}

HdChunk hdStreamChunk(const Bytes &stream) { return HdChunk{"STRMDATA", stream, {}}; }

HdChunk hdTimecodeChunk(const HdTimecodeRecord &r) {
  HdChunk c{"TIMECODE", {}, {}};
  putBE(c.payload, r.clock, 4);
  putBE(c.payload, r.frameRate, 1);
  putBE(c.payload, r.startSamples, 8);
  putBE(c.payload, r.startResidual, 4);
  putBE(c.payload, r.referenceSamples, 8);
  putBE(c.payload, r.referenceResidual, 4);
  return c;
}

HdChunk hdBuildVersionChunk(const std::string &text) {
  return HdChunk{"BUILDVER", Bytes(text.begin(), text.end()), {}};
}

Bytes buildHdContainer(const std::vector<HdChunk> &chunks) {
  Bytes out;
  for (const HdChunk &c : chunks) {
    std::string id = c.id;
    // The id field is exactly 8 bytes: shorter ids get trailing spaces, longer ones are cut.
    id.resize(8, ' ');
    out.insert(out.end(), id.begin(), id.end());
    putBE(out, c.declaredLength ? *c.declaredLength : c.payload.size(), 8);
    out.insert(out.end(), c.payload.begin(), c.payload.end());
  }
  return out;
}

Bytes joinFrames(const std::vector<Bytes> &frames) {
  Bytes out;
  for (const Bytes &f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

// Gives the start of every interval-th frame: sizes 100, 120 and 110 with interval 2 give 0 and
// 220. An interval of 0 gives an empty list.
std::vector<uint64_t> naviOffsets(const std::vector<Bytes> &frames, uint16_t interval) {
  std::vector<uint64_t> offsets;
  uint64_t at = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (interval != 0 && i % interval == 0) offsets.push_back(at);
    at += frames[i].size();
  }
  return offsets;
}

}  // namespace zortest
