/*
 * Writes residual fields as codewords from books built out of the decoder's own Huffman trees,
 * each built once on first use. envelopeValues computes separately what an envelope should decode
 * to, so a test can compare it with the reader's result.
 */
#include "support/lbr_residual_writer.h"

#include <stdexcept>

#include "lbr/lbr_huffman.h"

namespace zortest::lbr {

void putEnvelope(LsbWriter &w, int first, const std::vector<EnvelopeRun> &runs) {
  static const CodeBook amp = codeBookFromTree(lbr_ResidualAmplitudeHuffmanTable);
  static const CodeBook approx = codeBookFromTree(lbr_ResidualApproximationHuffmanTable);
  static const CodeBook diff = codeBookFromTree(lbr_ResidualAmplitudeDifferenceHuffmanTable);
  putValue(w, amp, static_cast<uint32_t>(first));
  for (const EnvelopeRun &r : runs) {
    putValue(w, approx, static_cast<uint32_t>(r.length - 1));
    // Signed steps interleave: 0, 1, -1, 2, -2 become 0, 1, 2, 3, 4.
    const int code = r.difference <= 0 ? -2 * r.difference : 2 * r.difference - 1;
    putValue(w, diff, static_cast<uint32_t>(code));
  }
}

std::vector<int> envelopeValues(int first, const std::vector<EnvelopeRun> &runs) {
  std::vector<int> v(8, 0);
  int prev = first > 56 ? 56 : first;
  v[0] = prev;
  int p = 0;
  for (const EnvelopeRun &r : runs) {
    // Interpolation truncates toward zero. First value 10 with runs {4, 8} and {3, -3} gives 10,
    // 12, 14, 16, 18, 17, 16, 15.
    for (int i = 1; i < r.length; ++i) v[static_cast<size_t>(p + i)] = prev + i * r.difference / r.length;
    prev += r.difference;
    p += r.length;
    v[static_cast<size_t>(p)] = prev;
  }
  if (p != 7) throw std::invalid_argument("runs must reach position 7");
  return v;
}

void putGrid2Band(LsbWriter &w, const std::vector<std::vector<int>> &groups) {
  static const CodeBook book = codeBookFromTree(lbr_ResidualGrid2AmplitudeHuffmanTable);
  for (const auto &g : groups) {
    if (g.empty()) {
      w.put(0, 1);
      continue;
    }
    w.put(1, 1);
    for (int v : g) putValue(w, book, static_cast<uint32_t>(v));
  }
}

void putGrid3Group(LsbWriter &w, const std::vector<int> &values) {
  static const CodeBook book = codeBookFromTree(lbr_ResidualGrid3AmplitudeHuffmanTable);
  for (int v : values) putValue(w, book, static_cast<uint32_t>(v + 16));
}

}  // namespace zortest::lbr
