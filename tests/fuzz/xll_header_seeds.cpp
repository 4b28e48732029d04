// Seeds: writer frames of one to five sets, both set branches, 192 kHz with
// two bands, scalable LSBs and downmix codes, each with control bytes that
// repair CRCs and choose the mapping.
#include <fstream>
#include <string>
#include <vector>

#include "support/xll_writer.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  std::vector<XllFrameRecord> frames;
  {
    XllFrameRecord f;
    f.sets = {XllChSetRecord{}};
    frames.push_back(f);
  }
  {
    XllFrameRecord f;
    XllChSetRecord a, b;
    a.numChannels = 3;
    a.residualEncodeMask = 7;
    a.channelMask = 0x7;
    a.pairwise = true;
    a.channelOrder = {2, 0, 1};
    a.pairCoeffs = {-3};
    // The per-channel lists have to agree: adaptive orders 4, 0 and 2 match the lengths of the
    // three rcIndices lists, and the channel with adaptive order 0 is the one given fixed order 2.
    a.adaptiveOrder = {4, 0, 2};
    a.fixedOrder = {0, 2, 0};
    a.rcIndices = {{1, -2, 3, -4}, {}, {100, -100}};
    b.primary = false;
    b.dmixCoeffsPresent = true;
    b.dmixCodes.assign(9, 40);
    b.channelMaskPresent = false;
    b.positions = {{1, 2, 3}, {4, 5, 6}};
    f.sets = {a, b, XllChSetRecord{}, XllChSetRecord{}, XllChSetRecord{}};
    f.scalableLSBs = true;
    // Runs after the sets are in the frame, since both lists take their length from each set's own
    // numChannels; the first set gets three entries.
    for (auto &s : f.sets) {
      s.lsbSectionSize = 3;
      s.lsbCount.assign(s.numChannels, 2);
      s.bitWidthAdjust.assign(s.numChannels, 1);
    }
    frames.push_back(f);
  }
  {
    XllFrameRecord f;
    f.one2One = false;
    XllChSetRecord r;
    r.remapPresent = true;
    XllRemapConfig c;
    c.channelsMask = 0x3;
    c.numSpeakers = 3;
    c.speakerMaskPresent = false;
    c.positions = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    // One row for each of the 3 speakers, with one column for each of the 2 bits in channelsMask.
    c.coeffs = {{1, 2}, {3, 4}, {5, 6}};
    r.remapConfigs = {c, c};
    XllChSetRecord high;
    high.sampleRateIndex = 14;
    f.sets = {r, high};
    frames.push_back(f);
  }
  int k = 0;
  for (const auto &f : frames) {
    const std::vector<uint8_t> xll = buildXll(f).bytes;
    // Each frame goes out under both mappings of xll_header_fuzz, so it also meets the parser with
    // the mapping it was not written for. 0x02 leaves the CRCs as written and 0x07 adds
    // representation type 1. The second byte, 0x10, selects group 1, set 0.
    for (uint8_t control : {uint8_t{0x03}, uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x07}}) {
      std::vector<uint8_t> seed = {control, 0x10};
      seed.insert(seed.end(), xll.begin(), xll.end());
      std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
          .write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
  }
  return 0;
}
