// Lossless frame headers and NavI table: writer records through frame start
// come back field for field, and every NavI offset lands on its payload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_internal.h"
#include "support/output_capture.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

// `derivedStereo`: the first set of an embedded stereo stream, which frame
// start gives the stereo downmix of the set embedded in it.
void expectRecord(const XllFrameRecord &f, const XllChSetRecord &s, const zorXLLChSetHeader &r, bool decoded,
                  bool derivedStereo = false) {
  // The fields down to the one2One branch are read for a parse-only record too, so they are
  // compared whether or not the set is decoded.
  EXPECT_EQ(r.numChannels, s.numChannels);
  EXPECT_EQ(r.residualEncodeMask, s.residualEncodeMask);
  EXPECT_EQ(r.pcmResolution, s.pcmResolution);
  EXPECT_EQ(r.storageWidth, s.storageWidth);
  EXPECT_EQ(r.sampleRate, xllSampleRate(s.sampleRateIndex));
  // The stream stores the exponent: code 3 has to come back as factor 8.
  EXPECT_EQ(r.interpolationFactor, 1u << s.interpolationCode);
  EXPECT_EQ(r.replacementSet, s.replacementSet);
  // The active flag is compared only for a set with a nonzero replacement group.
  if (s.replacementSet) {
    EXPECT_EQ(r.activeReplacementSet, s.activeReplacementSet ? 1u : 0u);
  }
  EXPECT_EQ(r.numFreqBands, xllSetBands(s));
  EXPECT_EQ(r.decoded, decoded ? 1u : 0u);
  // one2One picks which of two header layouts the stream carries: masks, positions and downmix
  // codes here, or the speaker remap fields in the else branch. It must match the flag the harness
  // was built with.
  if (f.one2One) {
    EXPECT_EQ(r.primaryChSet, s.primary ? 1u : 0u);
    // The || binds tighter than the ?:, so either condition makes the wanted value 1.
    EXPECT_EQ(r.dmixCoeffsPresent, s.dmixCoeffsPresent || derivedStereo ? 1u : 0u);
    EXPECT_EQ(r.hierChSet, s.hierarchical ? 1u : 0u);
    EXPECT_EQ(r.channelMaskPresent, s.channelMaskPresent ? 1u : 0u);
    if (s.channelMaskPresent) {
      EXPECT_EQ(r.channelMask, s.channelMask);
    }
    if (s.dmixCoeffsPresent) {
      EXPECT_EQ(r.dmixEmbedded, s.dmixEmbedded ? 1u : 0u);
      if (s.primary) {
        EXPECT_EQ(r.dmixType, s.dmixType);
      }
      // The sizes must agree before the loop, which indexes both arrays by the writer's count. A
      // failed ASSERT leaves only this helper, and the calling test goes on.
      ASSERT_EQ(r.numDmixCodes, s.dmixCodes.size());
      for (size_t i = 0; i < s.dmixCodes.size(); ++i) EXPECT_EQ(r.dmixCodes[i], s.dmixCodes[i]) << i;
    }
    // Positions share one table with the remap branch. Its middle index is the remap
    // configuration, which is 0 here.
    if (!s.channelMaskPresent && decoded) {
      for (size_t k = 0; k < s.numChannels; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(r.speakerPositions[k][0][j], s.positions[k][j]) << k;
    }
  } else {
    // In this layout the record reads as primary and hierarchical with no downmix codes, whatever
    // the writer's record says, so constants are compared.
    EXPECT_EQ(r.primaryChSet, 1u);
    EXPECT_EQ(r.hierChSet, 1u);
    EXPECT_EQ(r.numDmixCodes, 0u);
    if (decoded) {
      EXPECT_EQ(r.remapPresent, s.remapPresent ? 1u : 0u);
    }
    if (s.remapPresent && decoded) {
      EXPECT_EQ(r.numRemapSets, s.remapConfigs.size());
      // The width code counts in steps of two bits from 6: code 2 gives (2 + 3) x 2 = 10 bits.
      EXPECT_EQ(r.remapCoeffBits, (s.remapCoeffCode + 3u) * 2u);
      for (size_t c = 0; c < s.remapConfigs.size(); ++c) {
        const XllRemapConfig &w = s.remapConfigs[c];
        const zorXLLRemapSet &g = r.remapSets[c];
        EXPECT_EQ(g.channelsMask, w.channelsMask);
        EXPECT_EQ(g.numSpeakers, w.numSpeakers);
        EXPECT_EQ(g.speakerMaskPresent, w.speakerMaskPresent ? 1u : 0u);
        if (w.speakerMaskPresent) {
          EXPECT_EQ(g.speakerMask, w.speakerMask);
        }
        if (w.numSpeakers > 6) continue;  // read, not stored
        for (size_t sp = 0; sp < w.numSpeakers; ++sp) {
          // positionSlots says how many speakers of this set have room in the shared position
          // table. Speakers beyond it are dropped, so there is nothing to compare for them.
          if (!w.speakerMaskPresent && sp < r.positionSlots) {
            for (int j = 0; j < 3; ++j) EXPECT_EQ(r.speakerPositions[sp][c][j], w.positions[sp][j]);
          }
          // The writer lists coefficients only for channels in the mask, while the record has a
          // column for each channel. k walks the packed list and ch the columns: with mask 0x2 and
          // codes {5}, column 0 must be 0 and column 1 must be 5.
          size_t k = 0;
          for (size_t ch = 0; ch < s.numChannels && ch < 6; ++ch) {
            if (!((w.channelsMask >> ch) & 1u)) {
              EXPECT_EQ(g.remapCoeffs[sp][ch], 0);
              continue;
            }
            EXPECT_EQ(static_cast<uint32_t>(g.remapCoeffs[sp][ch]), w.coeffs[sp][k]);
            ++k;
          }
        }
      }
    }
  }
  // A parse-only record stops here, as decorrelation, prediction and LSB fields are checked only
  // for a decoded set.
  if (!decoded) return;
  EXPECT_EQ(r.pairwiseDecorrelation, s.pairwise ? 1u : 0u);
  uint8_t maxOrder = 0;
  for (size_t k = 0; k < s.numChannels; ++k) {
    // Without decorrelation, or when the writer gave no order, the channels keep their own order,
    // so entry k has to be k.
    EXPECT_EQ(r.channelOrder[k], s.pairwise && k < s.channelOrder.size() ? s.channelOrder[k] : k);
    const uint8_t order = k < s.adaptiveOrder.size() ? s.adaptiveOrder[k] : 0;
    maxOrder = std::max(maxOrder, order);
    EXPECT_EQ(r.adaptiveOrder[k], order);
    // A fixed order counts only where the adaptive order is 0. With adaptive {0, 3, 0} and fixed
    // {3, 0, 1} the record holds 3, 0, 1; a fixed order next to a nonzero adaptive one must come
    // back as 0.
    EXPECT_EQ(r.fixedOrder[k], order == 0 && k < s.fixedOrder.size() ? s.fixedOrder[k] : 0);
    for (size_t i = 0; i < order; ++i) EXPECT_EQ(r.rcIndices[k][i], s.rcIndices[k][i]);
    EXPECT_EQ(r.lsbCount[k], f.scalableLSBs && k < s.lsbCount.size() ? s.lsbCount[k] : 0);
    EXPECT_EQ(r.bitWidthAdjust[k], f.scalableLSBs && k < s.bitWidthAdjust.size() ? s.bitWidthAdjust[k] : 0);
  }
  EXPECT_EQ(r.maxAdaptiveOrder, maxOrder);
  // Integer division drops the unpaired last channel: five channels have two pairs. A pair that
  // the writer left as nullopt has to read as coefficient 0.
  for (size_t p = 0; p < s.numChannels / 2u; ++p) {
    const int32_t want = s.pairwise && p < s.pairCoeffs.size() && s.pairCoeffs[p] ? *s.pairCoeffs[p] : 0;
    EXPECT_EQ(r.pairCoeff[p], want);
  }
  EXPECT_EQ(r.lsbSectionSize, f.scalableLSBs ? s.lsbSectionSize : 0u);
}

// Every NavI entry returns, and the offset of each (band, segment, set)
// lands on the payload the writer put there.
void expectNavi(const XllHarness &h, const BuiltXll &b) {
  // The cast is there to call instance() on a const harness; the instance is only read below.
  const zorDecoderXLLInstance *x = const_cast<XllHarness &>(h).instance();
  const zorXLLNavITable &t = *x->naviTable;
  ASSERT_EQ(t.valid, 1u);
  EXPECT_EQ(t.naviBytes, b.naviBytes);
  // The table starts right behind the common header and the headers of all sets, including sets
  // that got no record.
  EXPECT_EQ(x->commonHeader.headerSize + x->chSetHeaderBytes, b.naviOffset);
  EXPECT_EQ(t.numBands, b.payloadOffset.size());
  for (size_t band = 0; band < b.payloadOffset.size(); ++band)
    for (size_t s = 0; s < b.payloadOffset[band].size(); ++s)
      for (size_t c = 0; c < b.payloadOffset[band][s].size(); ++c) {
        SCOPED_TRACE(::testing::Message() << "band " << band << " segment " << s << " set " << c);
        const int32_t o = calculateNavIOffset(&t, static_cast<zorUInt32>(band), static_cast<zorUInt32>(s),
                                              static_cast<zorUInt32>(c));
        // A negative writer offset marks a set with no data in this band. Its size entry must be
        // 0, and the computed offset is not compared because no payload is there.
        if (b.payloadOffset[band][s][c] < 0) {
          EXPECT_EQ(t.bands[band].segments[s].chSetBytes[c], 0u);
          continue;
        }
        EXPECT_EQ(t.bands[band].segments[s].chSetBytes[c], b.payloadSize[band][s][c]);
        ASSERT_EQ(o, b.payloadOffset[band][s][c]);
        // Offsets count from the end of the NavI table, not from the start of the frame, so the
        // table's position and its size are both added.
        const size_t at = b.naviOffset + t.naviBytes + static_cast<size_t>(o);
        // The four marker bytes read below must lie inside the frame, so this has to stop the
        // check before the first read.
        ASSERT_LT(at + 3, b.bytes.size());
        // The payload begins with a marker naming its own place, so an offset that lands on a
        // neighbour shows up. Band 1, segment 3, set 0 reads B1 03 00 5A.
        EXPECT_EQ(b.bytes[at], 0xB0 | band);
        EXPECT_EQ(b.bytes[at + 1], s);
        EXPECT_EQ(b.bytes[at + 2], c);
        EXPECT_EQ(b.bytes[at + 3], 0x5A);
      }
}

// One case of the round trip test. Records are numbered without gaps while stream sets may be
// skipped, so `recorded` maps a record number to its stream index; the first `decoded` records are
// the decoded ones.
struct RoundTrip {
  std::string name;
  XllFrameRecord frame;
  std::vector<size_t> recorded;  // stream indices of the sets given records
  size_t decoded;                // of those, how many are decoded
  // Copied by index into the context before frame start. The default lets the cases without
  // replacement sets leave it out.
  std::vector<zorXLLReplacementEntry> replacement{};
};

std::vector<RoundTrip> roundTrips() {
  std::vector<RoundTrip> cases;
  cases.push_back({"stereo", xllFrame({xllSet(2, 0x6)}), {0}, 1});
  {
    XllFrameRecord f = xllFrame({});
    for (int i = 0; i < 16; ++i) f.sets.push_back(xllSet(1, 1u << i, i == 0, true));
    // Two segments per frame, so the single band has 2 x 16 size entries. The table must count all
    // sixteen sets although only four get a record.
    f.log2SegmentsPerFrame = 1;
    cases.push_back({"sixteen sets, four records", f, {0, 1, 2, 3}, 4});
  }
  {
    // The first three pairs make six decoded channels. The fourth set still gets a record, but its
    // channels must not appear in the per-channel arrays.
    XllFrameRecord f = xllFrame({xllSet(2, 0x6), xllSet(2, 0x18, false), xllSet(2, 0x60, false), xllSet(2, 0x180, false),
                                xllSet(2, 0x600, false)});
    cases.push_back({"fifth set gets no record, fourth parse-only", f, {0, 1, 2, 3}, 3});
  }
  {
    XllChSetRecord big = xllSet(16, 0xFFFF, false, false);
    big.channelMaskPresent = false;
    for (int k = 0; k < 16; ++k) big.positions.push_back({static_cast<uint16_t>(k), 511, 127});
    big.pairwise = true;  // not read parse-only
    cases.push_back({"sixteen channels parse-only with positions", xllFrame({xllSet(1, 0x1), big}), {0, 1}, 1});
  }
  {
    XllChSetRecord unselected = xllSet(2, 0x18, false);
    unselected.replacementSet = 1;
    XllChSetRecord inactive = xllSet(2, 0x60, false);
    inactive.replacementSet = 2;
    XllChSetRecord active = xllSet(2, 0x180, false);
    active.replacementSet = 3;
    active.activeReplacementSet = true;
    // Sets 1 and 2 are left out, so record 1 must describe stream set 3. Confusing record and
    // stream numbers would fail here.
    RoundTrip t{"replacement sets", xllFrame({xllSet(2, 0x6), unselected, inactive, active}), {0, 3}, 2};
    t.replacement = {{1, 0}, {0, 0}, {0, 0}};
    cases.push_back(t);
    XllChSetRecord chosen = unselected;
    // The set's own flag stays 0 and must be reported as 0, yet the set is recorded and decoded
    // because the context's table selects it.
    chosen.activeReplacementSet = false;
    RoundTrip u{"replacement set selected by the table", xllFrame({xllSet(2, 0x6), chosen}), {0, 1}, 2};
    u.replacement = {{2, 5}, {1, 1}, {0, 0}};
    cases.push_back(u);
  }
  {
    // A stereo primary set reserves 12 codes; 7 sets of (1 + 1) x H codes
    // then pass 98 at the set that would need more.
    XllFrameRecord f = xllFrame({xllSet(2, 0x6)});
    XllChSetRecord dep = xllSet(1, 0x1, false, false);
    dep.dmixCoeffsPresent = true;
    dep.dmixEmbedded = true;
    dep.dmixCodes = {1, 2, 3, 4};  // (1 + 1) x 2 hierarchical channels
    f.sets.push_back(dep);
    cases.push_back({"twelve reserved codes and a dependent set's codes", f, {0, 1}, 2});
  }
  {
    XllChSetRecord p = xllSet(3, 0x7);
    p.dmixCoeffsPresent = true;
    p.dmixEmbedded = true;
    p.dmixType = 1;  // 2 target channels: 6 codes
    p.dmixCodes = {1, 100, 200, 300, 400, 511};
    cases.push_back({"primary set with downmix codes", xllFrame({p}), {0}, 1});
  }
  {
    XllChSetRecord p = xllSet(3, 0x7);
    p.dmixCoeffsPresent = true;
    p.dmixType = 5;  // 4 targets: 12 codes
    p.dmixCodes.assign(12, 7);
    XllChSetRecord d = xllSet(2, 0x18, false);
    d.dmixCoeffsPresent = true;
    d.dmixCodes.assign(9, 9);  // (2 + 1) x 3 hierarchical channels
    // 12 + 9 + (1 + 1) x 5 = 31 codes, then a set past 98 is refused and so
    // is every later one.
    XllChSetRecord e = xllSet(1, 0x20, false);
    e.dmixCoeffsPresent = true;
    e.dmixCodes.assign(10, 3);
    XllChSetRecord over = xllSet(16, 0xFFFF, false, false);
    over.dmixCoeffsPresent = true;
    // (16 + 1) x (3 + 2 + 1) = 102 codes, which passes 98 even before the 31 already counted.
    over.dmixCodes.assign(17 * 6, 1);
    // The last set is small and carries no codes, but it follows the refused one and must not get
    // a record either.
    XllFrameRecord f = xllFrame({p, d, e, over, xllSet(1, 0x40, false)});
    cases.push_back({"code total past 98 refuses the rest", f, {0, 1, 2}, 3});
  }
  {
    XllChSetRecord p = xllSet(3, 0x7);
    p.channelMaskPresent = false;
    p.positions = {{1, 2, 3}, {511, 0, 127}, {256, 300, 64}};
    cases.push_back({"speaker positions", xllFrame({p}), {0}, 1});
  }
  {
    XllChSetRecord r = xllSet(2, 0);
    r.remapPresent = true;
    r.remapCoeffCode = 2;  // 10-bit codes
    XllRemapConfig eight;
    eight.channelsMask = 0x3;
    eight.numSpeakers = 8;
    eight.speakerMaskPresent = false;
    for (int s = 0; s < 8; ++s) {
      eight.positions.push_back({static_cast<uint16_t>(s), 0, 0});
      eight.coeffs.push_back({static_cast<uint32_t>(s), 1000});
    }
    XllRemapConfig masked;
    // Only channel 1 is in the mask, so each speaker has a single code. 1023 is the largest value
    // that fits 10 bits.
    masked.channelsMask = 0x2;
    masked.numSpeakers = 3;
    masked.speakerMaskPresent = true;
    masked.speakerMask = 0x7;
    masked.coeffs = {{5}, {1023}, {0}};
    XllRemapConfig placed;
    placed.channelsMask = 0x3;
    placed.numSpeakers = 2;
    placed.speakerMaskPresent = false;
    placed.positions = {{9, 8, 7}, {6, 5, 4}};
    placed.coeffs = {{1, 2}, {3, 4}};
    // The eight-speaker configuration goes first on purpose of order: its fields must be read in
    // full though not stored, or the two configurations behind it would be read from the wrong
    // bit.
    r.remapConfigs = {eight, masked, placed};
    cases.push_back({"remap branch with eight speakers", xllFrame({r}, false), {0}, 1});
    XllChSetRecord off = xllSet(1, 0);
    cases.push_back({"remap branch without remap", xllFrame({off, xllSet(2, 0)}, false), {0, 1}, 2});
  }
  {
    XllChSetRecord s96 = xllSet(2, 0x6);
    s96.sampleRateIndex = 13;
    cases.push_back({"96000 Hz, one band", xllFrame({s96}), {0}, 1});
    XllChSetRecord s192 = xllSet(2, 0x6);
    s192.sampleRateIndex = 14;
    s192.interpolationCode = 3;
    cases.push_back({"192000 Hz, two bands", xllFrame({s192}), {0}, 1});
  }
  {
    XllChSetRecord mono = xllSet(1, 0x1);
    mono.pairwise = true;  // 0-bit order entry, no pair
    // Order 15 needs fifteen indices. They include 127 and -127, while -128 is refused in the test
    // of bad fields below.
    mono.adaptiveOrder = {15};
    mono.rcIndices = {{0, 1, -1, 2, -2, 127, -127, 64, -64, 3, 4, 5, 6, 7, 8}};
    cases.push_back({"one channel", xllFrame({mono}), {0}, 1});
  }
  {
    XllChSetRecord s = xllSet(5, 0x1F);
    s.pairwise = true;
    // The pairs are the neighbours in this order, (4, 2) and (0, 1), and channel 3 is left alone.
    // That is why there are two pair coefficients for five channels.
    s.channelOrder = {4, 2, 0, 1, 3};
    s.pairCoeffs = {-64, std::nullopt};
    s.adaptiveOrder = {0, 3, 0, 1, 0};
    s.fixedOrder = {3, 0, 1, 0, 2};
    s.rcIndices = {{}, {10, -10, 0}, {}, {-127}, {}};
    // Resolution and storage width differ, so a mix-up of the two fields would be noticed.
    s.pcmResolution = 20;
    s.storageWidth = 16;
    // Bits 0, 2 and 4 are set, so the per-channel flags have to alternate 1, 0, 1, 0, 1.
    s.residualEncodeMask = 0x15;
    cases.push_back({"decorrelation and prediction orders", xllFrame({s}), {0}, 1});
  }
  {
    XllFrameRecord f = xllFrame({xllSet(2, 0x6), xllSet(1, 0x1, false)});
    // With this flag off, expectRecord wants 0 in the LSB fields whatever the writer's record
    // holds; this case is the one that compares real values.
    f.scalableLSBs = true;
    f.fixedLSBWidth = 5;
    f.sets[0].lsbSectionSize = 17;
    f.sets[0].lsbCount = {4, 15};
    f.sets[0].bitWidthAdjust = {8, 0};
    f.sets[1].lsbSectionSize = 1023;
    f.sets[1].lsbCount = {1};
    f.sets[1].bitWidthAdjust = {15};
    f.bandCrcMode = 3;
    cases.push_back({"scalable LSB fields", f, {0, 1}, 2});
  }
  return cases;
}

// Each case is written to bytes, run through one frame start in a fresh harness and compared from
// the outside in: common header, set records, per-channel arrays, then the NavI table.
TEST(XllHeaders, WriterRecordsComeBackThroughFrameStart) {
  for (const RoundTrip &t : roundTrips()) {
    SCOPED_TRACE(t.name);
    const BuiltXll b = buildXll(t.frame);
    XllHarness h(t.frame.one2One);
    // This must come before start(), because frame start consults the table when it chooses the
    // sets.
    for (size_t i = 0; i < t.replacement.size(); ++i) h.context().replacementSets[i] = t.replacement[i];
    OutputCapture quiet;
    ASSERT_EQ(h.start(b.bytes), 1) << quiet.text();
    const zorDecoderXLLInstance *x = h.instance();
    const XllFrameRecord &f = t.frame;
    EXPECT_EQ(x->commonHeader.version, f.version);
    EXPECT_EQ(x->commonHeader.headerSize, b.commonHeaderSize);
    EXPECT_EQ(x->commonHeader.frameSizeBits, f.frameSizeBits);
    EXPECT_EQ(x->commonHeader.frameSize, b.bytes.size());
    EXPECT_EQ(x->commonHeader.numChSets, f.sets.size());
    EXPECT_EQ(x->commonHeader.segmentsPerFrame, 1u << f.log2SegmentsPerFrame);
    EXPECT_EQ(x->commonHeader.samplesPerSegment, 1u << f.log2SamplesPerSegment);
    EXPECT_EQ(x->commonHeader.segmentSizeBits, f.segmentSizeBits);
    EXPECT_EQ(x->commonHeader.bandCrcMode, f.bandCrcMode);
    EXPECT_EQ(x->commonHeader.scalableLSBs, f.scalableLSBs ? 1u : 0u);
    EXPECT_EQ(x->commonHeader.channelMaskBits, f.channelMaskBits);
    EXPECT_EQ(x->commonHeader.fixedLSBWidth, f.fixedLSBWidth);
    // The loop below asks for one record per entry of `recorded`, so a different count has to end
    // the test first.
    ASSERT_EQ(x->numChSetRecords, t.recorded.size());
    EXPECT_EQ(x->numChSetsDecoded, t.decoded);
    EXPECT_EQ(h.sets, t.decoded);
    // The reported count is 1 for each case, even for the 192000 Hz one whose NavI table has two
    // bands; expectNavi checks the table's own count.
    EXPECT_EQ(h.bands, 1u);
    EXPECT_EQ(h.valid, 1u);
    // Index of the current set's first channel in the flat per-channel arrays. With sets of two
    // channels and one, the second set starts at 2. Only decoded sets advance it.
    size_t channels = 0;
    for (size_t i = 0; i < t.recorded.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "record " << i);
      const zorXLLChSetHeader &r = h.record(static_cast<int>(i));
      const XllChSetRecord &s = f.sets[t.recorded[i]];
      EXPECT_EQ(r.chSetIndex, t.recorded[i]);
      EXPECT_EQ(r.headerSize, b.setSize[t.recorded[i]]);
      // Only record 0 can have a derived downmix, and only if it wrote no codes of its own;
      // otherwise the ordinary comparison of the codes applies.
      expectRecord(f, s, r, i < t.decoded, i == 0 && zorDecoderHaveEmbeddedStereo(h.instance()) && !s.dmixCoeffsPresent);
      if (i < t.decoded) {
        for (size_t k = 0; k < s.numChannels; ++k) {
          EXPECT_EQ(x->residualEncode[channels + k], (s.residualEncodeMask >> k) & 1u);
          EXPECT_EQ(x->pcmResolution[channels + k], s.pcmResolution);
          EXPECT_EQ(x->chSetOfChannel[channels + k], i);
        }
        channels += s.numChannels;
        EXPECT_EQ(r.numChannelsToDecode, s.numChannels);
      }
      // Widths up to 8 bits need 3, up to 16 need 4, and larger ones 5. Two or more sets in the
      // stream, or a rate above 96000 Hz, add one up to the limit of 5: a 16-bit set at 192000 Hz
      // gives 5. The number of sets in the stream counts, not the number recorded.
      uint8_t bits = s.storageWidth <= 8 ? 3 : (s.storageWidth <= 16 ? 4 : 5);
      if ((f.sets.size() >= 2 || xllSampleRate(s.sampleRateIndex) > 96000) && bits < 5) ++bits;
      EXPECT_EQ(r.codingParamBits, bits);
      EXPECT_EQ(x->samplesPerSSFrame[i], xllSampleRate(s.sampleRateIndex) > 48000 ? 512u : 256u);
    }
    EXPECT_EQ(x->numChannelsDecoded, channels);
    expectNavi(h, b);
  }
}

TEST(XllHeaders, ThePartsNumbers) {
  // 1 band, 8 segments, 2 sets, 10-bit sizes: 22 bytes.
  const BuiltXll b = buildXll(xllFrame({xllSet(2, 0x6), xllSet(2, 0x18, false)}));
  XllHarness h;
  ASSERT_EQ(h.start(b.bytes), 1);
  const zorXLLNavITable &t = *h.instance()->naviTable;
  EXPECT_EQ(t.naviBytes, 22u);
  EXPECT_EQ(calculateNavIOffset(&t, 0, 0, 0), 0);
  // Segment 1 begins where segment 0 ends, so its first set lies at the whole size of segment 0.
  EXPECT_EQ(calculateNavIOffset(&t, 0, 1, 0), static_cast<int32_t>(t.bands[0].segments[0].segmentBytes));
  EXPECT_EQ(h.instance()->segPerSSFrame, 8u);  // 48000 Hz, 32 samples
  // Past the table: -1, never a read beyond it.
  EXPECT_EQ(calculateNavIOffset(&t, 1, 0, 0), -1);
  EXPECT_EQ(calculateNavIOffset(&t, 0, 8, 0), -1);
  EXPECT_EQ(calculateNavIOffset(&t, 0, 0, 2), -1);
  EXPECT_EQ(calculateNavIOffset(&t, 0, 7, 1), static_cast<int32_t>(b.payloadOffset[0][7][1]));
  // A copy is changed, so the harness's own table stays valid.
  zorXLLNavITable invalid = t;
  invalid.valid = 0;
  EXPECT_EQ(calculateNavIOffset(&invalid, 0, 0, 0), -1);

  XllChSetRecord s96 = xllSet(2, 0x6);
  s96.sampleRateIndex = 13;
  XllFrameRecord f96 = xllFrame({s96});
  // 32 segments of 32 samples are 1024 samples. At 96000 Hz a sub-sub-frame has 512, which gives
  // the 16 segments each and the count of 2 checked below.
  f96.log2SegmentsPerFrame = 5;
  XllHarness h96;
  ASSERT_EQ(h96.start(buildXll(f96).bytes), 1);
  EXPECT_EQ(h96.instance()->segPerSSFrame, 16u);
  zorUInt32 count = 0;
  zorDecoderLossLessGetNumSubSubFrames(&h96.context(), &count);
  EXPECT_EQ(count, 2u);

  zorUInt32 position = 0;
  // The wanted values work out as (low byte x 4 + high byte) x 2 segments, plus position / 32.
  // Here that is (4 + 2) x 2 + 0 = 12.
  EXPECT_EQ(convertFrameToSeg(static_cast<zorUInt16>(1 | (2 << 8)), 2, &position, 32), 12u);
  position = 64;  // a whole sub-sub-frame: starts again at 0
  EXPECT_EQ(convertFrameToSeg(0, 2, &position, 32), 0u);
  EXPECT_EQ(position, 0u);
  position = 32;
  // Halfway through a sub-sub-frame of two segments: (0 + 1) x 2 + 32 / 32 = 3.
  EXPECT_EQ(convertFrameToSeg(0x0100, 2, &position, 32), 3u);
}

// The table is filled by hand, so that entries outside the counts hold believable sizes. A lookup
// that went past a count would then return a plausible offset instead of -1.
TEST(XllHeaders, NavIOffsetAtTheCountsIsOutsideTheTable) {
  // Entries just past this frame's band and segment counts still hold a
  // longer frame's sizes: an index equal to a count must not reach them.
  auto t = std::make_unique<zorXLLNavITable>();
  std::memset(t.get(), 0, sizeof *t);
  for (zorXLLNavIBand &band : t->bands) {
    band.numSegments = ZOR_XLL_MAX_SEGMENTS;
    band.bandBytes = 100;
    for (zorXLLNavISegment &s : band.segments) {
      s.numChSets = 2;
      s.segmentBytes = 10;
      s.chSetBytes[0] = s.chSetBytes[1] = 5;
    }
  }
  t->valid = 1;
  t->numBands = 1;
  // Only the count shrinks; the sizes of segments 8 and up stay in place as bait.
  t->bands[0].numSegments = 8;
  // Seven whole segments of 10 bytes, then set 0 with 5: 7 x 10 + 5 = 75.
  EXPECT_EQ(calculateNavIOffset(t.get(), 0, 7, 1), 75);
  EXPECT_EQ(calculateNavIOffset(t.get(), 0, 8, 0), -1);
  EXPECT_EQ(calculateNavIOffset(t.get(), 1, 0, 0), -1);
  t->numBands = ZOR_XLL_MAX_BANDS;
  t->bands[1].numSegments = ZOR_XLL_MAX_SEGMENTS;
  // Band 0 is skipped by its bandBytes of 100, not by the sum of its eight segments, which would
  // be 80. Both counts are now at the array limits, so the two checks after this one sit at the
  // very end of the arrays.
  EXPECT_EQ(calculateNavIOffset(t.get(), 1, ZOR_XLL_MAX_SEGMENTS - 1, 0), 100 + 127 * 10);
  EXPECT_EQ(calculateNavIOffset(t.get(), 1, ZOR_XLL_MAX_SEGMENTS, 0), -1);
  EXPECT_EQ(calculateNavIOffset(t.get(), ZOR_XLL_MAX_BANDS, 0, 0), -1);
}

TEST(XllHeaders, MixedBandCountsSizeTheTableByItsFields) {
  XllChSetRecord high = xllSet(2, 0x6);
  high.sampleRateIndex = 14;  // 2 bands
  XllFrameRecord f = xllFrame({high, xllSet(1, 0x1, false)});
  const BuiltXll b = buildXll(f);
  // Band 0: 2 sets x 8 x 10 bits, band 1: 1 set x 8 x 10 bits: 30 + 2 bytes
  // (the product of the maxima would say 42).
  EXPECT_EQ(b.naviBytes, 32u);
  XllHarness h;
  ASSERT_EQ(h.start(b.bytes), 1);
  expectNavi(h, b);
  const zorXLLNavITable &t = *h.instance()->naviTable;
  // Band 1 starts directly after all the bytes of band 0.
  EXPECT_EQ(calculateNavIOffset(&t, 1, 0, 0), static_cast<int32_t>(t.bands[0].bandBytes));
  // The second set has no band 1. Its entry must read as 0 although the stream holds no field for
  // it.
  EXPECT_EQ(t.bands[1].segments[3].chSetBytes[1], 0u);
}

// Frame start fails with one message at one priority; the log line carries
// both.
void expectFails(const std::vector<uint8_t> &bytes, const std::string &message, const char *tag,
                 const std::string &why) {
  SCOPED_TRACE(why);
  XllHarness h;
  OutputCapture log;
  // The expected messages range from CRIT to DEBG, so all priorities must be on before start() or
  // the lower ones would not be logged.
  zorDebugEnableAllPriorities();
  EXPECT_EQ(h.start(bytes), 0);
  // Tag and message are searched as one string, so they have to stand together in a single log
  // line. The closing bracket is left off to allow further text after the message.
  EXPECT_NE(log.text().find(std::string("[") + tag + "][" + message), std::string::npos) << log.text();
}

TEST(XllHeaders, EverySingleBitFlipOfHeadersAndNavIFails) {
  XllFrameRecord f = xllFrame({xllSet(2, 0x6), xllSet(3, 0x38, false)});
  // Mixed orders put reflection indices into the second header, so the flips reach those optional
  // fields too.
  f.sets[1].adaptiveOrder = {2, 0, 1};
  f.sets[1].rcIndices = {{3, -4}, {}, {5}};
  const BuiltXll b = buildXll(f);
  // Stops where the payload begins, since only the headers and the NavI table are under test.
  for (size_t bit = 0; bit < b.dataOffset * 8; ++bit) {
    std::vector<uint8_t> bytes = b.bytes;
    // Bits are numbered from the top of each byte, as the stream is read: bit 9 is mask 0x40 in
    // byte 1.
    bytes[bit / 8] ^= static_cast<uint8_t>(0x80u >> (bit % 8));
    const std::string at = "bit " + std::to_string(bit);
    if (bit < 32) {
      expectFails(bytes, "xll common header sync incorrect SYNC", "CRIT", at);
    } else if (bit < b.commonHeaderSize * 8) {
      expectFails(bytes, "xll common header is corrupt", "INFO", at);
    } else if (bit < b.naviOffset * 8) {
      // One damaged set header has to log two lines at different priorities, so the same bytes are
      // run twice, once for each.
      expectFails(bytes, "xll channel set header is corrupt", "INFO", at);
      expectFails(bytes, "Error decoding XLL Channel Set Header", "DEBG", at);
    } else {
      // Damage in the NavI table is reported with the common header's message.
      expectFails(bytes, "xll common header is corrupt", "INFO", at);
    }
    // Ends at the first bit that fails, since later ones would probably repeat the same failure
    // many times.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(XllHeaders, RefusedLayoutsAndFieldsFailWithoutWritingPastATable) {
  // `message` is searched anywhere in the log, so it has to name the refusal without its tag.
  struct Case {
    std::string name;
    XllFrameRecord frame;
    std::string message;
  };
  std::vector<Case> cases;
  auto base = [] { return xllFrame({xllSet(2, 0x6)}); };
  {
    Case c{"256 segments", base(), "Too many segments to process"};
    // 2^8 segments of 2^2 samples: the frame is still 1024 samples long, and only the segment
    // count is too high.
    c.frame.log2SegmentsPerFrame = 8;
    c.frame.log2SamplesPerSegment = 2;
    c.frame.segmentSizeBits = 3;
    cases.push_back(c);
  }
  {
    Case c{"4 bands", base(), "XLL frame layout not supported"};
    c.frame.sets[0].sampleRateIndex = 14;
    c.frame.sets[0].bandExtension = true;
    cases.push_back(c);
  }
  {
    Case c{"512 samples per segment at 48 kHz", base(), "XLL frame layout not supported"};
    // 2^9 = 512 samples exceed the 256 of a sub-sub-frame at 48 kHz, so no whole segment would fit
    // in one.
    c.frame.log2SamplesPerSegment = 9;
    c.frame.log2SegmentsPerFrame = 1;
    cases.push_back(c);
  }
  {
    Case c{"1024 samples per segment at 96 kHz", base(), "XLL frame layout not supported"};
    c.frame.sets[0].sampleRateIndex = 13;
    c.frame.log2SamplesPerSegment = 10;
    c.frame.log2SegmentsPerFrame = 0;
    cases.push_back(c);
  }
  {
    Case c{"1 sample per segment at 96 kHz", base(), "XLL frame layout not supported"};
    c.frame.sets[0].sampleRateIndex = 13;
    // 2^0 = 1 sample per segment would make 512 segments per sub-sub-frame at 96 kHz.
    c.frame.log2SamplesPerSegment = 0;
    cases.push_back(c);
  }
  {
    Case c{"scalable LSBs with 32 segments per sub-sub-frame", base(), "XLL frame layout not supported"};
    c.frame.scalableLSBs = true;
    // 2^3 = 8 samples per segment give 256 / 8 = 32 segments per sub-sub-frame.
    c.frame.log2SamplesPerSegment = 3;
    cases.push_back(c);
  }
  {
    Case c{"reflection index 255", base(), "xll reflection coefficient index out of range"};
    c.frame.sets[0].adaptiveOrder = {2, 0};
    // One step below -127, the lowest index that the round trip accepts.
    c.frame.sets[0].rcIndices = {{1, -128}, {}};
    cases.push_back(c);
  }
  {
    Case c{"channel order repeats", base(), "xll channel order is not a permutation"};
    c.frame.sets[0].pairwise = true;
    // Both entries are inside the set, so a range check alone would not catch the repeat.
    c.frame.sets[0].channelOrder = {1, 1};
    cases.push_back(c);
  }
  {
    Case c{"channel order past the set", xllFrame({xllSet(3, 0x7)}), "xll channel order is not a permutation"};
    c.frame.sets[0].pairwise = true;
    // 3 fits the two bits an entry needs for three channels, but the valid channels are 0 to 2.
    c.frame.sets[0].channelOrder = {0, 3, 1};
    cases.push_back(c);
  }
  {
    Case c{"common header too small for its fields", base(), "xll common header is corrupt"};
    c.frame.headerSizeOverride = 8;
    cases.push_back(c);
  }
  {
    Case c{"common header size 1", base(), "xll common header is corrupt"};
    c.frame.headerSizeOverride = 1;
    cases.push_back(c);
  }
  {
    Case c{"set header past the data", base(), "xll channel set header is corrupt"};
    c.frame.sets[0].headerSizeOverride = 1000;
    cases.push_back(c);
  }
  {
    Case c{"set header shorter than its fields", xllFrame({xllSet(2, 0x6), xllSet(2, 0x18, false)}),
           "xll channel set header is corrupt"};
    c.frame.sets[0].headerSizeOverride = 4;
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BuiltXll b = buildXll(c.frame);
    // A header with a wrong CRC fails as corrupt, as the bit flips above show. The CRCs must fit
    // the altered fields, or the layout and index messages would not be reached.
    fixXllHeaderCrcs(b.bytes);
    // Guard words after the reported size and in front of the record.
    const size_t size = zorDecoderXLLInstance_GetSizeOf(nullptr);
    // The extra words leave at least 64 bytes of pattern behind the instance. For a size of 1000
    // that is 134 words or 1072 bytes, 72 of them guard.
    std::vector<uint64_t> memory((size + 64) / 8 + 1, 0xA5A5A5A5A5A5A5A5ull);
    zorDecoderXLLInstance *x = nullptr;
    // The instance is created in the test's own memory instead of through the harness, so that a
    // write past its reported size can be seen afterwards.
    ASSERT_EQ(zorDecoderXLLInstance_Create(&x, memory.data(), nullptr, nullptr), 1);
    const zorUInt32 init[2] = {0, 0};
    zorDecoderLossLessInitialize(init, x);
    SegmentBuffer buffer(layoutBytes(b.bytes, Layout::kWords32), b.bytes.size() * 8);
    zorDecoderLossLessContext ctx{};
    ctx.instance = x;
    ctx.one2OneMapChannels2Speakers = 1;
    ctx.segment = &buffer.segment();
    zorUInt32 bands = 0, sets = 0, valid = 0;
    OutputCapture log;
    zorDebugEnableAllPriorities();
    EXPECT_EQ(zorDecoderLossLessFrameStart(&ctx, &bands, &sets, nullptr, nullptr, &valid), 0);
    EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    // Counts how often the segment message was logged. It may appear once, but must not repeat for
    // each segment or set.
    size_t lines = 0;
    for (size_t p = log.text().find("Too many segments"); p != std::string::npos;
         p = log.text().find("Too many segments", p + 1))
      ++lines;
    EXPECT_LE(lines, 1u);
    // A start value other than 0 proves that the call writes the count after a failed frame start.
    zorUInt32 count = 7;
    zorDecoderLossLessGetNumSubSubFrames(&ctx, &count);
    EXPECT_EQ(count, 0u);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(memory.data());
    // Any byte that changed behind the reported size means frame start wrote past the end of the
    // instance.
    for (size_t i = size; i < memory.size() * 8; ++i) ASSERT_EQ(bytes[i], 0xA5) << i;
  }
}

TEST(XllHeaders, RemapPositionsPastTheSixSlotsAreDiscarded) {
  // Two decoded channels first, so the remap set's slots start at 2: four
  // remain for six speakers.
  XllFrameRecord f = xllFrame({xllSet(2, 0), xllSet(3, 0)}, false);
  XllRemapConfig six;
  six.channelsMask = 0x7;
  six.numSpeakers = 6;
  six.speakerMaskPresent = false;
  for (int s = 0; s < 6; ++s) {
    six.positions.push_back({static_cast<uint16_t>(100 + s), 1, 2});
    six.coeffs.push_back({1, 2, 3});
  }
  f.sets[1].remapPresent = true;
  f.sets[1].remapConfigs = {six};
  const BuiltXll b = buildXll(f);
  XllHarness h(false);
  ASSERT_EQ(h.start(b.bytes), 1);
  const zorDecoderXLLInstance *x = h.instance();
  ASSERT_EQ(x->numChSetsDecoded, 2u);
  // Speakers 0 to 3 take slots 2 to 5, so slot 2 + s holds 100 + s. Speakers 4 and 5 find no slot.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(x->speakerPositions[2 + s][0][0], 100 + s);
  // Only positions are dropped. The last speaker keeps its coefficients, and its code for channel
  // 2 is 3.
  EXPECT_EQ(h.record(1).remapSets[0].remapCoeffs[5][2], 3);
}

}  // namespace
