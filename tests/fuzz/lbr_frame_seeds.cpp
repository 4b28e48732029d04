// Seeds: writer frames with id 4 and 6, short and long headers, fillers and
// sub-chunks of coded values.
#include <fstream>
#include <string>

#include "lbr/lbr_huffman.h"
#include "support/lbr_writer.h"

using namespace zortest::lbr;

// Encodes runs of values with three code books taken from the decoder's own trees and packs them
// as sub-chunks of frames. Two ids, two header forms and a good and a damaged variant of each give
// eight files.
int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int k = 0;
  auto save = [&](const std::vector<uint8_t> &bytes) {
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  const CodeBook books[] = {codeBookFromTree(lbr_ResidualAmplitudeHuffmanTable),
                            codeBookFromTree(lbr_ResidualGrid2AmplitudeHuffmanTable),
                            codeBookFromTree(lbr_TonalScalefactorHuffmanTable)};
  for (int id : {4, 6}) {
    for (HeaderForm form : {HeaderForm::kShort, HeaderForm::kLong}) {
      FrameRecord f;
      f.id = static_cast<uint8_t>(id);
      f.form = form;
      for (int c = 0; c < 4; ++c) {
        LsbWriter w;
        // The flag is set for v = 0, 17, 34 and 51, so each chunk mixes both ways of writing a
        // value.
        for (uint32_t v = 0; v < 60; ++v) putValue(w, books[c % 3], v % 23, v % 17 == 0);
        ChunkRecord chunk;
        // Ids 0x10, 0x13, 0x16 and 0x19 make the target start at trees 0, 3, 6 and 9; the odd ones
        // also make it read rare values.
        chunk.id = static_cast<uint8_t>(0x10 + c * 3);
        chunk.payload = w.bytes();
        chunk.form = form;
        f.chunks.push_back(chunk);
        f.chunks.push_back(ChunkRecord{});  // filler
      }
      save(buildFrame(f));
      f.wrongChecksum = true;
      f.declaredLength = 900;
      save(buildFrame(f));
    }
  }
  return 0;
}
