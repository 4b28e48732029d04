// Writes the node-text fuzz target's starting corpus: header records of one
// to four substreams and node texts with every key.
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds sixteen seeds, one for each pairing of one to four valid substreams with the four texts,
// and writes them to the directory in argv[1]. Every seed has one control byte, four 12-byte
// header records and the text, the layout the node-text target splits at fixed offsets.
void writeSeed(const std::string &dir, int n, const std::vector<unsigned char> &bytes) {
  const std::string path = dir + "/seed" + std::to_string(n);
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

std::vector<unsigned char> header(int valid, int index, int presentations, int staticFields,
                                  int mixMeta) {
  // Five arguments and seven fixed bytes make the 12 bytes of a record; changing the length would
  // shift the later records and the text.
  return {static_cast<unsigned char>(valid), static_cast<unsigned char>(index),
          static_cast<unsigned char>(presentations), static_cast<unsigned char>(staticFields),
          static_cast<unsigned char>(mixMeta), 0x3, 0x1, 0x7, 0x2, 0x0, 0x1, 0x0};
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  const std::string texts[] = {
      "",
      "StreamType0ApreCnt1ApreSel0ApreAssetSel0MulAssetHint0ApresAssetsArray\x01",
      "StreamType2 ApreCnt3 ApreSel2 ApreAssetSel1 MulAssetHint1 ApresAssetsArray\x01\x02\x02",
      "ApreSel1ApreAssetSel-1ApreCnt40",
  };
  int n = 0;
  for (int substreams = 1; substreams <= 4; ++substreams) {
    for (const std::string &text : texts) {
      // For substreams = 2 and n = 5 this is 21: two selected assets, multi-asset decode on, LBR
      // absent, XLL present.
      std::vector<unsigned char> seed = {static_cast<unsigned char>(substreams << 3 | (n & 7))};
      // Records past the substream count are still written, with valid = 0, to keep the text at
      // byte 49.
      for (int s = 0; s < 4; ++s) {
        const auto h = header(s < substreams, s, 1 + (s + n) % 8, (n + s) & 1, n & 1);
        seed.insert(seed.end(), h.begin(), h.end());
      }
      seed.insert(seed.end(), text.begin(), text.end());
      writeSeed(argv[1], n++, seed);
    }
  }
  return 0;
}
