// Writes the core code books and their lookup tables (src/core/zor_core_huffman_tables.cpp).
//
// The small books (3-level samples, transient modes, bit allocations) are fixed
// by the format and listed below as bit strings. The sample books of 5 to 129
// levels and the five 129-entry scale books are designed here: each book is
// the length-limited (16 bits, package-merge) optimal code of a two-sided
// Laplacian-like source (two-sided geometric, see laplacianBook), and the
// books of one group step from a narrow to a wide source so that an encoder
// has a real choice. Codes are
// assigned canonically in (length, entry) order, so each book is complete.
//
// The lookup tables reproduce the entry-by-entry walk exactly: for every
// value of the book's longest code length the walk's answer is computed and
// stored in a two-level table (root of up to 9 bits, one full-width subtable
// per root slot that the root alone does not decide).
//
// Usage: gen_core_huffman > src/core/zor_core_huffman_tables.cpp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Entry {
  uint32_t length;
  uint32_t code;
};
using Book = std::vector<Entry>;

Book fromStrings(const std::vector<std::string> &codes) {
  Book b;
  for (const auto &s : codes) {
    uint32_t c = 0;
    for (char ch : s) c = (c << 1) | (ch == '1' ? 1u : 0u);
    b.push_back({static_cast<uint32_t>(s.size()), c});
  }
  return b;
}

// Package-merge: lengths of the optimal prefix code limited to maxLen.
std::vector<uint32_t> limitedLengths(const std::vector<uint64_t> &weights, int maxLen) {
  const size_t n = weights.size();
  struct Item {
    uint64_t w;
    std::vector<uint16_t> count;  // occurrences of each symbol
  };
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  // Lighter first; on equal weight the later entry counts as lighter, so that
  // +v gets a code no longer than -v.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return weights[a] != weights[b] ? weights[a] < weights[b] : a > b;
  });
  std::vector<Item> leaves;
  for (size_t i : order) {
    Item it{weights[i], std::vector<uint16_t>(n, 0)};
    it.count[i] = 1;
    leaves.push_back(it);
  }
  std::vector<Item> list = leaves;
  for (int level = 1; level < maxLen; ++level) {
    std::vector<Item> pkgs;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
      Item p{list[i].w + list[i + 1].w, list[i].count};
      for (size_t s = 0; s < n; ++s) p.count[s] += list[i + 1].count[s];
      pkgs.push_back(p);
    }
    std::vector<Item> merged;
    size_t a = 0, b = 0;
    while (a < leaves.size() || b < pkgs.size()) {
      // Leaves first on equal weight: deterministic and shorter codes for leaves.
      if (b >= pkgs.size() || (a < leaves.size() && leaves[a].w <= pkgs[b].w))
        merged.push_back(leaves[a++]);
      else
        merged.push_back(pkgs[b++]);
    }
    list = merged;
  }
  std::vector<uint32_t> len(n, 0);
  for (size_t i = 0; i < 2 * n - 2; ++i)
    for (size_t s = 0; s < n; ++s) len[s] += list[i].count[s];
  return len;
}

Book canonical(const std::vector<uint32_t> &len) {
  const size_t n = len.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return len[a] < len[b]; });
  Book b(n);
  uint64_t code = 0;
  uint32_t prevLen = len[order[0]];
  for (size_t k = 0; k < n; ++k) {
    const size_t s = order[k];
    code <<= (len[s] - prevLen);
    prevLen = len[s];
    b[s] = {len[s], static_cast<uint32_t>(code)};
    ++code;
  }
  return b;
}

// Entry e codes 0, +1, -1, +2, -2, ...
int entryValue(size_t e) { return e % 2 ? static_cast<int>((e + 1) / 2) : -static_cast<int>(e / 2); }

// Laplacian source of spread lambda (in quantiser steps) through a quantiser
// with dead zone z: p(0) = 1 - e^(-z/lambda), and p(+-k) falls geometrically
// by e^(-1/lambda) per step. z = 0.5 is the plain two-sided geometric source.
Book laplacianBook(size_t entries, double lambda, double z) {
  const double a = std::exp(-1.0 / lambda);
  std::vector<double> p(entries);
  double sum = 0;
  for (size_t e = 0; e < entries; ++e) {
    const int k = std::abs(entryValue(e));
    p[e] = k == 0 ? 1 - std::exp(-z / lambda) : 0.5 * std::exp(-(z + k - 1) / lambda) * (1 - a);
    sum += p[e];
  }
  std::vector<uint64_t> w(entries);
  for (size_t e = 0; e < entries; ++e) w[e] = static_cast<uint64_t>(std::llround(p[e] / sum * 1e15)) + 1;
  return canonical(limitedLengths(w, 16));
}

bool sameLengths(const Book &a, const Book &b) {
  for (size_t e = 0; e < a.size(); ++e)
    if (a[e].length != b[e].length) return false;
  return true;
}

// Books of one group with spreads from lambdaLo (narrow) to lambdaHi (wide) in
// geometric steps. Where a spread gives the same code as an earlier book (small
// books have few distinct optimal codes), the nearest spread and dead zone
// that give a new code are taken instead.
std::vector<Book> group(size_t entries, int books, double lambdaLo, double lambdaHi) {
  struct Try {
    int cost, step, zone;
  };
  std::vector<Try> tries;
  for (int j = -20; j <= 20; ++j)
    for (int zi = 0; zi < 9; ++zi) tries.push_back({std::abs(j) + zi, j, zi});
  std::stable_sort(tries.begin(), tries.end(), [](const Try &a, const Try &b) {
    return a.cost != b.cost ? a.cost < b.cost : (a.step != b.step ? a.step < b.step : a.zone < b.zone);
  });
  std::vector<Book> g;
  for (int s = 0; s < books; ++s) {
    const double t = books > 1 ? static_cast<double>(s) / (books - 1) : 0.0;
    const double lambda = lambdaLo * std::pow(lambdaHi / lambdaLo, t);
    bool found = false;
    for (const Try &tr : tries) {
      Book b = laplacianBook(entries, lambda * std::pow(1.15, tr.step), 0.5 + 0.25 * tr.zone);
      bool fresh = true;
      for (const Book &o : g) fresh = fresh && !sameLengths(o, b);
      if (fresh) {
        g.push_back(b);
        found = true;
        break;
      }
    }
    if (!found) {
      std::fprintf(stderr, "no distinct book %d for %zu entries\n", s, entries);
      std::exit(1);
    }
  }
  return g;
}

// The entry-by-entry walk on a peek of maxLen bits: entry index + 1, 0 for none.
uint32_t walk(const Book &b, uint32_t v, uint32_t maxLen) {
  for (size_t e = 0; e < b.size(); ++e)
    if ((v >> (maxLen - b[e].length)) == b[e].code) return static_cast<uint32_t>(e + 1);
  return 0;
}

struct Lut {
  uint32_t offset, root, maxLen;
};

Lut buildLut(const Book &b, std::vector<uint32_t> &data) {
  uint32_t maxLen = 0;
  for (const auto &e : b) maxLen = std::max(maxLen, e.length);
  if (maxLen < 1 || maxLen > 16) std::abort();
  const uint32_t root = std::min<uint32_t>(maxLen, 9), sub = maxLen - root;
  std::vector<uint32_t> answer(size_t{1} << maxLen);
  for (uint32_t v = 0; v < answer.size(); ++v) {
    const uint32_t r = walk(b, v, maxLen);
    answer[v] = r ? (b[r - 1].length << 16) | r : 0;
  }
  Lut lut{static_cast<uint32_t>(data.size()), root, maxLen};
  data.resize(data.size() + (size_t{1} << root));
  for (uint32_t p = 0; p < (1u << root); ++p) {
    const uint32_t first = answer[p << sub];
    bool same = true;
    for (uint32_t x = 0; x < (1u << sub); ++x) same = same && answer[(p << sub) | x] == first;
    if (same) {
      data[lut.offset + p] = first;
    } else {
      const uint32_t at = static_cast<uint32_t>(data.size());
      if (at >= (1u << 24)) std::abort();
      data[lut.offset + p] = 0x80000000u | at;
      for (uint32_t x = 0; x < (1u << sub); ++x) data.push_back(answer[(p << sub) | x]);
    }
  }
  return lut;
}

}  // namespace

int main() {
  // Groups in table order; each group is a list of books of equal size.
  std::vector<std::vector<Book>> groups;
  groups.push_back({fromStrings({"0", "10", "11"})});
  groups.push_back(group(5, 3, 0.4, 1.6));
  groups.push_back(group(7, 3, 0.4, 2.4));
  groups.push_back(group(9, 3, 0.4, 3.2));
  groups.push_back(group(13, 3, 0.5, 4.8));
  groups.push_back(group(17, 7, 0.4, 6.4));
  groups.push_back(group(25, 7, 0.4, 9.6));
  groups.push_back(group(33, 7, 0.4, 12.8));
  groups.push_back(group(65, 7, 0.5, 25.6));
  groups.push_back(group(129, 7, 0.6, 51.2));
  groups.push_back({fromStrings({"0", "10", "110", "111"})});
  groups.push_back({fromStrings({"10", "110", "111", "0"})});
  groups.push_back({fromStrings({"110", "111", "0", "10"})});
  groups.push_back({fromStrings({"00", "01", "10", "11"})});
  groups.push_back({fromStrings({"0", "10", "110", "1110", "11110", "111110", "11111111", "11111110",
                                 "111111011", "111111010", "111111001", "111111000"})});
  groups.push_back({fromStrings({"1", "00", "010", "01111", "01100", "011101", "0111001", "0111000",
                                 "0110111", "0110110", "0110101", "0110100"})});
  groups.push_back({fromStrings({"00", "111", "101", "100", "010", "1101", "1100", "0110", "01111",
                                 "011101", "0111001", "0111000"})});
  groups.push_back({fromStrings({"11", "10", "00", "010", "0110", "01110", "011110", "0111110",
                                 "01111110", "011111110", "0111111111", "0111111110"})});
  groups.push_back({fromStrings({"1", "00", "010", "0110", "01110", "0111111", "0111101", "01111100",
                                 "01111001", "01111000", "011111011", "011111010"})});
  for (double lambda : {0.4, 0.9, 2.0, 4.5, 10.0}) groups.push_back({laplacianBook(129, lambda, 0.5)});

  std::printf("// Generated by tools/gen_core_huffman.cpp; do not edit.\n");
  std::printf("#include \"core/zor_core_huffman.h\"\n\n");
  std::printf("extern \"C\" {\n\n");
  std::printf("const zorUInt32 zorCoreHuffmanBookData[] = {\n");
  std::vector<size_t> groupOffset;
  std::vector<const Book *> allBooks;
  size_t words = 0;
  for (const auto &g : groups) {
    groupOffset.push_back(words);
    for (const auto &b : g) {
      allBooks.push_back(&b);
      for (size_t e = 0; e < b.size(); ++e) {
        std::printf("%s%u, 0x%X,", e % 6 == 0 ? "    " : " ", b[e].length, b[e].code);
        if (e % 6 == 5 || e + 1 == b.size()) std::printf("\n");
      }
      words += 2 * b.size();
    }
  }
  std::printf("};\n\n");
  std::printf("const zorHuffmanTable tHuffmanTables[ZOR_HUFFMAN_TABLE_COUNT] = {\n");
  size_t bookId = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    std::printf("    {zorCoreHuffmanBookData + %zu, %zu, %zu, %zu},\n", groupOffset[g],
                2 * groups[g][0].size(), groups[g].size(), bookId);
    bookId += groups[g].size();
  }
  std::printf("};\n\n");
  std::vector<uint32_t> data;
  std::vector<Lut> luts;
  for (const Book *b : allBooks) luts.push_back(buildLut(*b, data));
  std::printf("const zorUInt32 zorCoreHuffmanLutData[] = {\n");
  for (size_t i = 0; i < data.size(); ++i) {
    std::printf("%s0x%X,", i % 8 == 0 ? "    " : " ", data[i]);
    if (i % 8 == 7 || i + 1 == data.size()) std::printf("\n");
  }
  std::printf("};\n\n");
  std::printf("const zorCoreHuffmanLut zorCoreHuffmanLuts[ZOR_HUFFMAN_BOOK_COUNT] = {\n");
  for (const auto &l : luts) std::printf("    {zorCoreHuffmanLutData + %u, %u, %u},\n", l.offset, l.root, l.maxLen);
  std::printf("};\n\n}  // extern \"C\"\n");
  return allBooks.size() == 62 ? 0 : 1;
}
