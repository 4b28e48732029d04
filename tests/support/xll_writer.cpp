/*
 * Turns frame records into XLL frame bytes and recomputes CRCs in finished frames. buildXll joins
 * the common header, the set headers, the NavI table, the segment data and the trailing bytes, in
 * that order; both kinds of header end in closeHeader, which fills in their size and CRC.
 * Overrides and corrupt flags change only the stored value, so a test can make one field disagree
 * with an otherwise consistent frame. The repair functions find the headers again through the size
 * fields written here.
 */
#include "support/xll_writer.h"

#include <algorithm>
#include <stdexcept>

#include "support/bit_writer.h"

namespace zortest {
namespace {

constexpr uint32_t kRates[16] = {8000,  16000, 32000,  64000,  128000, 22050, 44100,  88200,
                                 176400, 352800, 12000, 24000, 48000, 96000, 192000, 384000};

// Interleaves the signs so that small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2, 3.
uint32_t unfold(int32_t v) { return v >= 0 ? 2u * static_cast<uint32_t>(v) : 2u * static_cast<uint32_t>(-v) - 1u; }

// Bits needed to number n channels: 0 for one channel, 1 for two, 3 for five to eight, 4 for
// sixteen.
int orderWidth(uint32_t n) {
  int b = 0;
  while ((1u << b) < n) ++b;
  return b;
}

void putPositions(BitWriter &w, const XllPosition &p) {
  w.put(p[0], 9);
  w.put(p[1], 9);
  w.put(p[2], 7);
}

// Lets a record leave its per-channel lists short or empty; entries past the end take the
// fallback.
template <typename T>
T at(const std::vector<T> &v, size_t i, T fallback = T{}) {
  return i < v.size() ? v[i] : fallback;
}

// Closes a header: padding, byte alignment, the size field at bit 0..width
// (coded - 1) unless overridden, and the CRC over everything from `crcFrom`.
std::vector<uint8_t> closeHeader(BitWriter &w, uint32_t padding, size_t sizePos, int sizeWidth,
                                 std::optional<uint32_t> sizeOverride, size_t crcFrom, bool corrupt) {
  for (uint32_t i = 0; i < padding; ++i) w.put(0, 1);
  w.align(8);
  // Counts the two CRC bytes that are appended below: 20 bytes of fields give a size of 22, stored
  // as 21.
  const uint32_t size = static_cast<uint32_t>(w.byteCount()) + 2;
  // Patched before the CRC is computed, because the size field lies inside the covered bytes. An
  // override alters the field but not the real length.
  w.patch(sizePos, (sizeOverride ? *sizeOverride : size) - 1, sizeWidth);
  std::vector<uint8_t> bytes = w.bytes();
  bytes.resize(size - 2);
  uint16_t crc = referenceCrc16(bytes.data() + crcFrom, bytes.size() - crcFrom);
  if (corrupt) crc ^= 1;
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  bytes.push_back(static_cast<uint8_t>(crc));
  return bytes;
}

// Writes one set header. Later fields exist only when earlier flags or the frame's settings call
// for them, so each condition here decides where everything after it lands. The channel count is
// stored less one in 4 bits, hence the limit of 1 to 16.
std::vector<uint8_t> setHeader(const XllFrameRecord &f, const XllChSetRecord &s) {
  const uint32_t n = s.numChannels;
  if (n < 1 || n > 16) throw std::invalid_argument("channel count");
  BitWriter w;
  // Room for the size, which closeHeader patches at bit 0 once the length is known.
  w.put(0, 10);
  w.put(n - 1, 4);
  w.put(s.residualEncodeMask, static_cast<int>(n));
  w.put(s.pcmResolution - 1u, 5);
  w.put(s.storageWidth - 1u, 5);
  w.put(s.sampleRateIndex, 4);
  w.put(s.interpolationCode, 2);
  w.put(s.replacementSet, 2);
  if (s.replacementSet) w.put(s.activeReplacementSet, 1);
  if (f.one2One) {
    w.put(s.primary, 1);
    // The codes follow the hierarchical bit and carry no count of their own: as many are written
    // as the record holds, so the caller must supply the number the layout implies.
    w.put(s.dmixCoeffsPresent, 1);
    if (s.dmixCoeffsPresent) w.put(s.dmixEmbedded, 1);
    if (s.dmixCoeffsPresent && s.primary) w.put(s.dmixType, 3);
    w.put(s.hierarchical, 1);
    if (s.dmixCoeffsPresent)
      for (uint16_t c : s.dmixCodes) w.put(c, 9);
    w.put(s.channelMaskPresent, 1);
    if (s.channelMaskPresent)
      w.put(s.channelMask, f.channelMaskBits);
    else
      for (uint32_t k = 0; k < n; ++k) putPositions(w, at(s.positions, k));
  } else {
    w.put(s.remapPresent, 1);
    if (s.remapPresent) {
      // Coefficient width in bits: code 0 gives 6, code 7 gives 20.
      const int width = (s.remapCoeffCode + 3) * 2;
      w.put(s.remapCoeffCode, 3);
      w.put(static_cast<uint32_t>(s.remapConfigs.size()) - 1u, 2);
      for (const XllRemapConfig &c : s.remapConfigs) {
        w.put(static_cast<uint32_t>(c.channelsMask), static_cast<int>(n));
        w.put(c.numSpeakers - 1u, 6);
        w.put(c.speakerMaskPresent, 1);
        if (c.speakerMaskPresent)
          w.put(c.speakerMask, f.channelMaskBits);
        else
          for (uint32_t sp = 0; sp < c.numSpeakers; ++sp) putPositions(w, at(c.positions, sp));
        for (uint32_t sp = 0; sp < c.numSpeakers; ++sp) {
          // Counts only the channels in the mask, so rows are packed: with mask 0b101, channels 0
          // and 2 take row entries 0 and 1.
          uint32_t k = 0;
          for (uint32_t ch = 0; ch < n; ++ch) {
            if (!((c.channelsMask >> ch) & 1u)) continue;
            const std::vector<uint32_t> row = at(c.coeffs, sp);
            w.put(at(row, k++), width);
          }
        }
      }
    }
  }
  // Present only above 96 kHz, the same limit at which xllSetBands goes beyond one band.
  if (xllSampleRate(s.sampleRateIndex) > 96000) w.put(s.bandExtension, 1);
  w.put(s.pairwise, 1);
  if (s.pairwise) {
    for (uint32_t k = 0; k < n; ++k) w.put(at(s.channelOrder, k, static_cast<uint8_t>(k)), orderWidth(n));
    // With an odd channel count the last channel belongs to no pair. A coefficient must lie in
    // -64..63 to fit 7 bits once unfolded; -3 is written as 5.
    for (uint32_t p = 0; p < n / 2; ++p) {
      const std::optional<int32_t> c = at(s.pairCoeffs, p);
      w.put(c.has_value(), 1);
      if (c) w.put(unfold(*c), 7);
    }
  }
  // Adaptive order 0 selects fixed prediction, and only then does the 2-bit fixed order follow.
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t order = at(s.adaptiveOrder, k);
    w.put(order, 4);
    if (order == 0) w.put(at(s.fixedOrder, k), 2);
  }
  // A second pass, since the coefficients come after the orders of all channels. A channel with
  // order 0 adds nothing; indices must lie in -128..127.
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t order = at(s.adaptiveOrder, k);
    const std::vector<int32_t> rc = at(s.rcIndices, k);
    for (uint32_t i = 0; i < order; ++i) w.put(unfold(at(rc, i)), 8);
  }
  if (f.scalableLSBs) {
    w.put(s.lsbSectionSize, f.segmentSizeBits);
    for (uint32_t k = 0; k < n; ++k) w.put(at(s.lsbCount, k), 4);
    for (uint32_t k = 0; k < n; ++k) w.put(at(s.bitWidthAdjust, k), 4);
  }
  return closeHeader(w, s.paddingBits, 0, 10, s.headerSizeOverride, 0, s.corruptCrc);
}

// Bit position of the common header's size: 32 sync bits and 4 version bits come before it.
constexpr size_t kHeaderSizePos = 36;

// The header's length does not depend on the value of frameSize, only on f, which lets buildXll
// measure it before the frame size is known.
std::vector<uint8_t> commonHeader(const XllFrameRecord &f, uint32_t frameSize) {
  BitWriter w;
  w.put(kXllSync, 32);
  w.put(f.version - 1u, 4);
  w.put(0, 8);
  w.put(f.frameSizeBits - 1u, 5);
  w.put(frameSize - 1u, f.frameSizeBits);
  const uint32_t sets = f.numChSetsOverride ? *f.numChSetsOverride : static_cast<uint32_t>(f.sets.size());
  w.put(sets - 1u, 4);
  w.put(f.log2SegmentsPerFrame, 4);
  w.put(f.log2SamplesPerSegment, 4);
  w.put(f.segmentSizeBits - 1u, 5);
  w.put(f.bandCrcMode, 2);
  w.put(f.scalableLSBs, 1);
  w.put(f.channelMaskBits - 1u, 5);
  if (f.scalableLSBs) w.put(f.fixedLSBWidth, 4);
  // The CRC starts at byte 4, leaving out the sync word.
  return closeHeader(w, f.commonPaddingBits, kHeaderSizePos, 8, f.headerSizeOverride, 4, f.corruptCrc);
}

}  // namespace

uint32_t xllSampleRate(uint8_t index) { return kRates[index & 15]; }

// Bands the set is coded in: 1 up to 96 kHz, above that 2, or 4 with the extension.
int xllSetBands(const XllChSetRecord &s) {
  if (xllSampleRate(s.sampleRateIndex) <= 96000) return 1;
  return s.bandExtension ? 4 : 2;
}

XllChSetRecord xllSet(uint8_t channels, uint32_t mask, bool primary, bool hierarchical) {
  XllChSetRecord s;
  s.numChannels = channels;
  s.residualEncodeMask = (1u << channels) - 1u;
  s.channelMask = mask;
  s.primary = primary;
  s.hierarchical = hierarchical;
  return s;
}

XllFrameRecord xllFrame(std::vector<XllChSetRecord> sets, bool one2One) {
  XllFrameRecord f;
  f.one2One = one2One;
  f.sets = std::move(sets);
  return f;
}

// Default payload that names its band, segment and set, so a test can tell which one it received.
// Its length varies from 4 to 6 bytes: segment 1 of set 1 gives 6.
std::vector<uint8_t> xllMarkerPayload(int band, int segment, int set) {
  std::vector<uint8_t> p(4 + static_cast<size_t>((segment + set) % 3), 0xEE);
  p[0] = static_cast<uint8_t>(0xB0 | band);
  p[1] = static_cast<uint8_t>(segment);
  p[2] = static_cast<uint8_t>(set);
  p[3] = 0x5A;
  return p;
}

// Builds the frame and records where each part lies. Payload offsets count from dataOffset, not
// from the start of the frame.
BuiltXll buildXll(const XllFrameRecord &f) {
  BuiltXll out;
  std::vector<uint8_t> body;
  // Measuring pass with a dummy frame size; the real header is written once the total is known.
  const uint32_t common = static_cast<uint32_t>(commonHeader(f, 1).size());
  out.commonHeaderSize = common;
  for (const XllChSetRecord &s : f.sets) {
    const std::vector<uint8_t> h = setHeader(f, s);
    out.setOffset.push_back(common + static_cast<uint32_t>(body.size()));
    out.setSize.push_back(static_cast<uint32_t>(h.size()));
    body.insert(body.end(), h.begin(), h.end());
  }
  int maxBands = 0;
  for (const XllChSetRecord &s : f.sets) maxBands = std::max(maxBands, xllSetBands(s));
  const uint32_t segments = 1u << f.log2SegmentsPerFrame;
  const size_t sets = f.sets.size();
  // An offset of -1 and size 0 remain for bands a set does not have.
  out.payloadOffset.assign(maxBands, std::vector<std::vector<int64_t>>(segments, std::vector<int64_t>(sets, -1)));
  out.payloadSize.assign(maxBands, std::vector<std::vector<uint32_t>>(segments, std::vector<uint32_t>(sets, 0)));
  std::vector<uint8_t> data;
  BitWriter navi;
  for (int b = 0; b < maxBands; ++b)
    for (uint32_t s = 0; s < segments; ++s)
      for (size_t c = 0; c < sets; ++c) {
        // Such a set gets no NavI entry either, so the table holds entries only for bands that
        // exist. Entries and data grow in the same band, segment, set order.
        if (b >= xllSetBands(f.sets[c])) continue;
        std::vector<uint8_t> p;
        if (b < static_cast<int>(f.payloads.size()) && s < f.payloads[b].size() && c < f.payloads[b][s].size())
          p = f.payloads[b][s][c];
        else
          p = xllMarkerPayload(b, static_cast<int>(s), static_cast<int>(c));
        // The table stores size less one, so a length of zero cannot be expressed.
        if (p.empty()) throw std::invalid_argument("empty payload");
        navi.put(static_cast<uint32_t>(p.size()) - 1u, f.segmentSizeBits);
        out.payloadOffset[b][s][c] = static_cast<int64_t>(data.size());
        out.payloadSize[b][s][c] = static_cast<uint32_t>(p.size());
        data.insert(data.end(), p.begin(), p.end());
      }
  navi.align(8);
  std::vector<uint8_t> table = navi.bytes();
  table.resize(navi.byteCount());
  uint16_t crc = referenceCrc16(table.data(), table.size());
  if (f.corruptNaviCrc) crc ^= 1;
  table.push_back(static_cast<uint8_t>(crc >> 8));
  table.push_back(static_cast<uint8_t>(crc));
  out.naviOffset = common + static_cast<uint32_t>(body.size());
  out.naviBytes = static_cast<uint32_t>(table.size());
  out.dataOffset = out.naviOffset + out.naviBytes;
  // Trailing bytes are appended later and are not part of the stored frame size.
  const uint32_t frameSize = out.dataOffset + static_cast<uint32_t>(data.size());
  out.bytes = commonHeader(f, f.frameSizeOverride ? *f.frameSizeOverride : frameSize);
  out.bytes.insert(out.bytes.end(), body.begin(), body.end());
  out.bytes.insert(out.bytes.end(), table.begin(), table.end());
  out.bytes.insert(out.bytes.end(), data.begin(), data.end());
  out.bytes.insert(out.bytes.end(), f.trailing.begin(), f.trailing.end());
  return out;
}

// Recomputes the CRC of a span whose size includes the two CRC bytes: for size 10 it covers 8
// bytes and writes the last two. Returns false and changes nothing if the span does not fit.
bool fixXllCrcSpan(std::vector<uint8_t> &bytes, size_t from, size_t size) {
  if (size < 2 || from > bytes.size() || size > bytes.size() - from) return false;
  const size_t end = from + size;
  const uint16_t crc = referenceCrc16(bytes.data() + from, size - 2);
  bytes[end - 2] = static_cast<uint8_t>(crc >> 8);
  bytes[end - 1] = static_cast<uint8_t>(crc);
  return true;
}

void fixXllHeaderCrcs(std::vector<uint8_t> &bytes) {
  if (bytes.size() < 8) return;
  ReferenceReader r(bytes, bytes.size() * 8);
  // These reads follow the field order of commonHeader; a change there must be made here too.
  r.setPos(kHeaderSizePos);
  const uint32_t headerSize = r.read(8) + 1;
  const uint32_t sizeBits = r.read(5) + 1;
  r.skip(sizeBits);
  const uint32_t sets = r.read(4) + 1;
  auto fix = [&bytes](size_t from, size_t end) { fixXllCrcSpan(bytes, from, end - from); };
  // Below 7 bytes there would be nothing between the sync word and the CRC.
  if (headerSize < 7 || headerSize > bytes.size()) return;
  fix(4, headerSize);
  size_t offset = headerSize;
  for (uint32_t i = 0; i < sets && offset + 2 <= bytes.size(); ++i) {
    // The 10-bit size spans all of the first byte and the top two bits of the second: 0x05, 0x40
    // gives 21, so 22 bytes.
    const uint32_t size = ((uint32_t{bytes[offset]} << 2) | (bytes[offset + 1] >> 6)) + 1;
    // The next header is found only through this size, so the walk ends at the first one that
    // cannot be right.
    if (size < 3 || offset + size > bytes.size()) return;
    fix(offset, offset + size);
    offset += size;
  }
}

// Wraps a frame in a substream with a single asset, the core bytes placed ahead of the XLL bytes.
std::vector<uint8_t> xllInSubstream(const std::vector<uint8_t> &xll, int mode, const std::vector<uint8_t> &core,
                                    uint8_t rateCode, uint16_t channels, bool one2One) {
  SubstreamRecord desc;
  AssetRecord a;
  a.sampleRateCode = rateCode;
  a.totalChannels = channels;
  a.one2one = one2One;
  a.codingMode = static_cast<uint8_t>(mode);
  a.xllSize = static_cast<uint32_t>(xll.size());
  a.data = core;
  a.data.insert(a.data.end(), xll.begin(), xll.end());
  // Only mode 0 sets a components mask; a non-empty core adds 0x10 to it and has its size
  // recorded.
  if (mode == 0) {
    a.componentsMask = core.empty() ? 0x200 : 0x210;
    if (!core.empty()) a.coreSize = static_cast<uint16_t>(core.size());
  }
  desc.assets = {a};
  return buildSubstream(desc).bytes;
}

}  // namespace zortest
