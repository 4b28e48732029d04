// Writes the substream fuzz target's starting corpus, made with the
// substream builder: control byte 1 (CRC rewritten) and the substream after
// its sync word.
#include <cstdio>
#include <string>
#include <vector>

#include "support/substream_builder.h"

using namespace zortest;

namespace {

std::vector<SubstreamRecord> seedSpecs() {
  std::vector<SubstreamRecord> specs;
  SubstreamRecord s;
  specs.push_back(s);

  // Starting again from a default record keeps one seed's settings out of the next; push_back has
  // already stored a copy.
  s = SubstreamRecord{};
  s.staticFields = false;
  s.assets[0].codingMode = 2;
  s.assets[0].rev2Drc = AssetRev2Drc{1, {1, 2}};
  specs.push_back(s);

  s = SubstreamRecord{};
  s.longHeader = true;
  s.substreamIndex = 3;
  s.timeStamp = 12345;
  s.frameDurationCode = 7;
  s.presentations.resize(2);
  s.presentations[0].activeSubstreamMask = 0xF;
  // Mask 0xF names four substreams, and each has its own entry here, selecting a single asset: 1,
  // 2, 4 and 8.
  s.presentations[0].activeAssetMask = {1, 2, 4, 8};
  s.presentations[1].bcCore = true;
  s.mixMetadata = true;
  s.mixOutMasks = {0x000F, 0x004F, 0x0006};
  AssetRecord a;
  a.totalChannels = 8;
  a.embeddedStereo = a.embedded6Ch = true;
  a.speakerActivityMask = 0x004F;
  a.infoText = {'s', 'e', 'e', 'd'};
  a.drcCode = 3;
  a.dialNormCode = 4;
  a.componentsMask = 0x3F0;
  a.coreSyncDistanceCode = 1;
  a.lbrSyncDistanceCode = 2;
  a.xll = {true, 2, 6, 33, 44};
  AssetMixing m;
  m.perChannelScale = true;
  m.drcControl = 3;
  // The helpers receive s and a as filled so far, so the mix masks and the asset's channel layout
  // have to be set before these calls.
  m.scaleCodes = simpleScaleCodes(s, true, 3);
  m.mixMaps = simpleMixMaps(s, a, 9);
  a.mixing = m;
  a.rev2Drc = AssetRev2Drc{2, std::vector<int8_t>(16, -3)};
  AssetRecord b;
  b.assetIndex = 1;
  b.totalChannels = 6;
  b.speakerActivityMask = 0x000F;
  b.oneToOneMixing = AssetOneToOneMixing{true, simpleScaleCodes(s, true, 20)};
  SpeakerRemapSet set;
  set.layoutMask = 0x0002;
  set.decodedChannels = 3;
  // Each channel mask needs a row of codes with one code per set bit: 0x5 takes {1, 2} and 0x2
  // takes {3}. The masks stay within the three decoded channels, bits 0 to 2.
  set.channelMasks = {0x5, 0x2};
  set.codes = {{1, 2}, {3}};
  b.remapSets = {set};
  AssetRecord c;
  c.assetIndex = 2;
  c.one2one = false;
  c.representationType = 1;
  c.codingMode = 1;
  c.xllSize = 500;
  c.xll = {true, 1, 1, 1, 1};
  AssetRecord d;
  d.assetIndex = 3;
  // Coding modes 1 and 3 are covered by assets c and d of this record, and mode 2 by the second
  // record.
  d.codingMode = 3;
  d.auxSyncDistance = 4;
  s.assets = {a, b, c, d};
  specs.push_back(s);
  return specs;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  int n = 0;
  for (const SubstreamRecord &desc : seedSpecs()) {
    const BuiltSubstream built = buildSubstream(desc);
    const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(n++);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    // Bit 1 stays clear, so the target parses into zeroed records.
    const unsigned char control = 1;
    std::fwrite(&control, 1, 1, f);
    // The target puts the four sync bytes back in front itself; keeping them here would shift
    // every header field by four bytes.
    std::fwrite(built.bytes.data() + 4, 1, built.bytes.size() - 4, f);
    std::fclose(f);
  }
  return 0;
}
