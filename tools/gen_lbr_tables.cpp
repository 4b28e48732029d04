// Writes the LBR decoder's constant tables:
//   gen_lbr_tables > src/lbr/lbr_tables.cpp
//
// Prefix-code trees. Codes given in full (the four small codes, and the
// grid-2 and grid-3 codes that the fast decoders define) are laid out as
// they are. Every other tree is designed: its escape codeword and listed
// short codes are kept, every other value gets a codeword longer than the
// longest listed one, and the lengths are the optimal ones (exact dynamic
// programme over the free subtrees the kept codewords leave, lengths up to
// the table's longest codeword) for a model distribution p(v) ~ rho^d(v):
// d the distance from the table's centre (the listed shortest code's value,
// the mean when several share the shortest length; for the amplitude
// difference the size of the signed difference), rho such that the value
// farthest from the centre has an ideal length equal to the longest
// codeword. Within one length the more probable value takes the lower
// codeword. The generator fails when a table's code count, value set,
// longest codeword, escape, listed codes, one escape leaf, completeness or
// byte layout cannot all be met.
//
// Tree bytes: entry 0 = (1, 0); entries in preorder from entry 1, a node
// holding the forward distances to its bit-0 and bit-1 children, a leaf
// (255, value + 1), the escape leaf (255, 0). Fast tables come from walking
// the trees; lbr_HuffmanFirstNum from entry k + 1 = entry k + 2^(k/4).
//
// FFT tables: n2fft_cos192[i] = round(2^30 cos(2 pi i / 192)); the 128-point
// kernel's twiddles are twice the radix-2 tables built for 256 (Q31), with
// the two unit entries (cos of 0, sin of a quarter turn) held at 2^31 - 1
// (the kernel multiplies by them exactly); its bit reversal is the 7-bit one;
// lbr_Fft128StageTwiddles repeats those pairs stage by stage.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &table, const std::string &why) {
  std::fprintf(stderr, "gen_lbr_tables: %s: %s\n", table.c_str(), why.c_str());
  std::exit(1);
}

constexpr int kEscape = -1;

struct Code {
  std::string bits;  // first bit read first
  int value;         // kEscape for the escape
};

enum class Distance { kAbs, kSignedDifference };

struct TreeSpec {
  const char *name;
  int bytes;
  int codes;
  std::vector<int> values;
  int longest;
  std::string escape;
  std::vector<Code> fixed;  // listed or given codes (without the escape)
  bool complete;            // all codes given
  Distance distance;
  double centre;            // < 0: from the shortest listed codes
};

std::vector<int> range(int lo, int hi, std::vector<int> without = {}) {
  std::vector<int> v;
  for (int i = lo; i <= hi; ++i)
    if (std::find(without.begin(), without.end(), i) == without.end()) v.push_back(i);
  return v;
}

double distanceOf(const TreeSpec &t, double centre, int v) {
  if (t.distance == Distance::kSignedDifference) {
    const int diff = (v % 2 == 0) ? -(v / 2) : (v + 1) / 2;
    return std::fabs(static_cast<double>(diff));
  }
  return std::fabs(v - centre);
}

struct Designed {
  std::vector<Code> codes;  // escape included
};

Designed design(const TreeSpec &t) {
  const std::string name = t.name;
  if (static_cast<int>(t.values.size()) + 1 != t.codes) fail(name, "value count and code count disagree");
  if (static_cast<int>(t.escape.size()) != t.longest) fail(name, "escape is not a longest codeword");
  std::vector<Code> fixed = t.fixed;
  fixed.push_back({t.escape, kEscape});
  // Kept codewords: prefix-free, values in the set, each value once.
  std::map<int, int> seen;
  for (const Code &c : fixed) {
    if (c.value != kEscape && std::find(t.values.begin(), t.values.end(), c.value) == t.values.end())
      fail(name, "listed value outside the value set");
    if (seen[c.value]++) fail(name, "a value listed twice");
    if (static_cast<int>(c.bits.size()) > t.longest) fail(name, "listed code longer than the longest");
    for (const Code &d : fixed)
      if (&c != &d && d.bits.compare(0, c.bits.size(), c.bits) == 0) fail(name, "listed codes not prefix-free");
  }
  std::vector<int> free;
  for (int v : t.values)
    if (!seen.count(v)) free.push_back(v);
  if (t.complete && !free.empty()) fail(name, "a code given in full misses values");

  // Free subtrees: siblings of the kept codewords' paths that hold none of them.
  auto isPrefixOfFixed = [&](const std::string &p) {
    for (const Code &c : fixed)
      if (c.bits.compare(0, p.size(), p) == 0) return true;
    return false;
  };
  std::vector<std::string> freeNodes;
  std::vector<std::string> stack = {""};
  while (!stack.empty()) {
    const std::string p = stack.back();
    stack.pop_back();
    bool isLeaf = false;
    for (const Code &c : fixed) isLeaf |= (c.bits == p);
    if (isLeaf) continue;
    for (char b : {'0', '1'}) {
      const std::string q = p + b;
      if (isPrefixOfFixed(q)) stack.push_back(q);
      else freeNodes.push_back(q);
    }
  }
  const int F = static_cast<int>(free.size());
  if (F == 0 && !freeNodes.empty()) fail(name, "code incomplete and no values left to fill it");
  if (F < static_cast<int>(freeNodes.size())) fail(name, "more free subtrees than free values");

  std::vector<Code> codes = fixed;
  if (F > 0) {
    int minDepth = 1;
    for (const Code &c : t.fixed) minDepth = std::max(minDepth, static_cast<int>(c.bits.size()) + 1);
    // Model distribution.
    double centre = t.centre;
    if (centre < 0) {
      size_t shortest = 99;
      for (const Code &c : t.fixed) shortest = std::min(shortest, c.bits.size());
      double sum = 0;
      int n = 0;
      for (const Code &c : t.fixed)
        if (c.bits.size() == shortest) { sum += c.value; ++n; }
      if (n == 0) fail(name, "no centre");
      centre = sum / n;
    }
    double far = 0;
    for (int v : t.values) far = std::max(far, distanceOf(t, centre, v));
    auto idealFar = [&](double rho) {
      double z = 0;
      for (int v : t.values) z += std::pow(rho, distanceOf(t, centre, v));
      return -std::log2(std::pow(rho, far) / z);
    };
    double lo = 1e-6, hi = 1.0 - 1e-12;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (lo + hi);
      if (idealFar(mid) > t.longest) lo = mid;
      else hi = mid;
    }
    const double rho = 0.5 * (lo + hi);
    std::vector<std::pair<double, int>> byProb;  // (p, value), most probable first
    for (int v : free) byProb.push_back({std::pow(rho, distanceOf(t, centre, v)), v});
    std::stable_sort(byProb.begin(), byProb.end(), [](const auto &a, const auto &b) {
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    std::vector<double> tail(F + 1, 0.0);  // sum of the k least probable
    for (int k = 1; k <= F; ++k) tail[k] = tail[k - 1] + byProb[F - k].first;

    const int L = t.longest;
    std::vector<int> nodesAt(L + 2, 0);
    for (const std::string &n : freeNodes) nodesAt[n.size()]++;
    // best[t][u][m]: least cost from level t with u unused units carried in
    // and m leaves placed above.
    constexpr double kInf = 1e300;
    const int U = F + 1;
    std::vector<double> best((L + 2) * U * U, kInf);
    std::vector<int> choice((L + 2) * U * U, -1);
    auto at = [&](int lev, int u, int m) { return (lev * U + u) * U + m; };
    for (int lev = L; lev >= 1; --lev) {
      for (int carried = 0; carried <= F; ++carried) {
        for (int m = 0; m <= F; ++m) {
          const int avail = 2 * carried + nodesAt[lev];
          double bestCost = kInf;
          int bestX = -1;
          for (int x = 0; x <= avail && m + x <= F; ++x) {
            if (x > 0 && lev < minDepth) break;
            const int unused = avail - x;
            if (unused > F - m - x) continue;
            double rest;
            if (lev == L) rest = (unused == 0 && m + x == F) ? 0.0 : kInf;
            else rest = unused <= F ? best[at(lev + 1, unused, m + x)] : kInf;
            if (rest >= kInf) continue;
            const double cost = tail[F - m] + rest;
            if (cost < bestCost - 1e-15) { bestCost = cost; bestX = x; }
          }
          best[at(lev, carried, m)] = bestCost;
          choice[at(lev, carried, m)] = bestX;
        }
      }
    }
    if (best[at(1, 0, 0)] >= kInf) fail(name, "no code meets the constraints");
    // Walk the choices, placing leaves at the lowest free codewords of each level.
    std::vector<std::string> carriedUnits;
    int m = 0;
    size_t next = 0;
    for (int lev = 1; lev <= L; ++lev) {
      std::vector<std::string> units;
      for (const std::string &u : carriedUnits) {
        units.push_back(u + '0');
        units.push_back(u + '1');
      }
      for (const std::string &n : freeNodes)
        if (static_cast<int>(n.size()) == lev) units.push_back(n);
      std::sort(units.begin(), units.end());
      const int x = choice[at(lev, static_cast<int>(carriedUnits.size()), m)];
      if (x < 0) fail(name, "internal: no choice");
      for (int i = 0; i < x; ++i) codes.push_back({units[i], byProb[next++].second});
      carriedUnits.assign(units.begin() + x, units.end());
      m += x;
    }
    if (!carriedUnits.empty() || next != free.size()) fail(name, "internal: code not filled");
  }

  // Checks of the whole code.
  if (static_cast<int>(codes.size()) != t.codes) fail(name, "code count");
  uint64_t kraft = 0;
  size_t longest = 0;
  int escapes = 0;
  for (const Code &c : codes) {
    kraft += uint64_t{1} << (40 - c.bits.size());
    longest = std::max(longest, c.bits.size());
    escapes += c.value == kEscape;
  }
  if (kraft != (uint64_t{1} << 40)) fail(name, "not complete");
  if (static_cast<int>(longest) != t.longest) fail(name, "longest codeword");
  if (escapes != 1) fail(name, "escape leaves");
  for (const Code &c : codes)
    for (const Code &d : codes)
      if (&c != &d && d.bits.compare(0, c.bits.size(), c.bits) == 0) fail(name, "not prefix-free");
  return {codes};
}

// Preorder layout of the tree of a code.
struct Node {
  int child[2] = {-1, -1};
  int leaf = -2;  // value, kEscape, or -2 for an inner node
};

std::vector<uint8_t> layout(const std::string &name, const std::vector<Code> &codes) {
  std::vector<Node> nodes(1);
  for (const Code &c : codes) {
    int n = 0;
    for (char b : c.bits) {
      const int k = b - '0';
      if (nodes[n].child[k] < 0) {
        nodes[n].child[k] = static_cast<int>(nodes.size());
        nodes.emplace_back();
      }
      n = nodes[n].child[k];
    }
    nodes[n].leaf = c.value;
  }
  std::vector<uint8_t> out = {1, 0};
  // Returns the entry index of node n once written.
  auto emit = [&](auto &self, int n) -> int {
    const int index = static_cast<int>(out.size() / 2);
    out.push_back(0);
    out.push_back(0);
    if (nodes[n].leaf != -2) {
      out[2 * index] = 255;
      out[2 * index + 1] = static_cast<uint8_t>(nodes[n].leaf == kEscape ? 0 : nodes[n].leaf + 1);
      return index;
    }
    for (int k = 0; k < 2; ++k) {
      if (nodes[n].child[k] < 0) fail(name, "unused branch");
      const int c = self(self, nodes[n].child[k]);
      const int distance = c - index;
      if (distance <= 0 || distance >= 255) fail(name, "distance does not fit");
      out[2 * index + k] = static_cast<uint8_t>(distance);
    }
    return index;
  };
  emit(emit, 0);
  return out;
}

// Walks a tree over bits given LSB first; returns (length, value) of the first
// codeword the bits begin with, or length 0 when none ends within `bits`.
std::pair<int, int> walk(const std::vector<uint8_t> &tree, unsigned pattern, int bits) {
  int node = 1;
  for (int i = 0; i <= bits; ++i) {
    if (tree[2 * node] == 255) {
      const int v = tree[2 * node + 1];
      return {i, v == 0 ? kEscape : v - 1};
    }
    if (i == bits) break;
    node += tree[2 * node + ((pattern >> i) & 1u)];
  }
  return {0, 0};
}

void printBytes(const char *type, const std::string &name, const std::vector<int> &v, int perLine) {
  std::printf("const %s %s[%zu] = {", type, name.c_str(), v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (i % perLine == 0) std::printf("\n   ");
    std::printf(" %d,", v[i]);
  }
  std::printf("\n};\n\n");
}

std::vector<Code> codesOf(std::initializer_list<std::pair<const char *, int>> list) {
  std::vector<Code> v;
  for (const auto &p : list) v.push_back({p.first, p.second});
  return v;
}

}  // namespace

int main() {
  const std::vector<TreeSpec> trees = {
      {"lbr_ResidualAmplitudeHuffmanTable", 96, 24, range(0, 22), 10, "0011111011",
       codesOf({{"011", 15}, {"101", 14}, {"110", 12}, {"111", 13}}), false, Distance::kAbs, -1},
      {"lbr_ResidualAmplitudeDifferenceHuffmanTable", 132, 33, range(0, 35, {26, 30, 32, 34}), 13,
       "1110101000111", {}, false, Distance::kSignedDifference, 0},
      {"lbr_ResidualApproximationHuffmanTable", 24, 6, range(0, 4), 5, "11111",
       codesOf({{"0", 0}, {"10", 1}, {"110", 2}, {"1110", 3}, {"11110", 4}}), true, Distance::kAbs, 0},
      {"lbr_ResidualGrid2AmplitudeHuffmanTable", 80, 20, range(0, 18), 14, "10111000010111",
       codesOf({{"00", 2},           {"01", 1},           {"11", 0},           {"100", 3},
                {"1010", 4},         {"10110", 5},        {"101111", 6},       {"1011101", 7},
                {"10111001", 8},     {"101110001", 9},    {"10111000000", 10}, {"10111000011", 11},
                {"101110000010", 12}, {"101110000011", 16}, {"1011100001010", 14},
                {"1011100001001", 17}, {"10111000010000", 18}, {"10111000010001", 13},
                {"10111000010110", 15}}),
       true, Distance::kAbs, 0},
      {"lbr_ResidualGrid3AmplitudeHuffmanTable", 52, 13, range(10, 21), 12, "001111010101",
       codesOf({{"1", 16}, {"01", 15}, {"000", 17}, {"0010", 14}, {"00110", 18}, {"001110", 13},
                {"0011111", 19}, {"00111100", 12}, {"001111011", 20}, {"0011110100", 11},
                {"00111101011", 21}, {"001111010100", 10}}),
       true, Distance::kAbs, 0},
      {"lbr_ResidualGrid3AverageHuffmanTable", 72, 18, range(5, 22, {21}), 11, "00100110011", {}, false,
       Distance::kAbs, 16},
      {"lbr_ResidualStereoGridHuffmanTable", 88, 22, range(0, 23, {18, 20, 22}), 13, "0011010011111",
       codesOf({{"1", 5}, {"01", 0}}), false, Distance::kAbs, -1},
      {"lbr_ResidualQuantization30HuffmanTable", 36, 9, range(0, 7), 6, "001111",
       codesOf({{"011", 0}, {"000", 1}, {"10", 2}, {"11", 3}, {"010", 4}, {"0010", 5}, {"00110", 6},
                {"001110", 7}}),
       true, Distance::kAbs, 0},
      {"lbr_TonalScalefactorHuffmanTable", 80, 20, range(0, 18), 12, "001001001111", {}, false, Distance::kAbs, 9},
      {"lbr_TonalAmplitudeDifferenceHuffmanTable", 28, 7, range(0, 5), 6, "011111",
       codesOf({{"1", 0}, {"00", 1}, {"010", 2}, {"0110", 3}, {"01110", 4}, {"011110", 5}}), true,
       Distance::kAbs, 0},
      {"lbr_TonalPhaseDifferenceHuffmanTable", 36, 9, range(0, 7), 6, "101011",
       codesOf({{"01", 0}, {"00", 1}, {"1000", 2}, {"1011", 3}, {"101010", 4}, {"10100", 5}, {"1001", 6},
                {"11", 7}}),
       true, Distance::kAbs, 0},
      {"lbr_TonalFrequencyDifferenceHuffmanTable0", 92, 23, range(0, 21), 10, "0111000111",
       codesOf({{"1", 0}, {"00", 1}}), false, Distance::kAbs, 0},
      {"lbr_TonalFrequencyDifferenceHuffmanTable1", 112, 28, range(0, 26), 11, "00100101111", {}, false,
       Distance::kAbs, 0},
      {"lbr_TonalFrequencyDifferenceHuffmanTable2", 124, 31, range(0, 30, {1}), 13, "0000011011101", {}, false,
       Distance::kAbs, 0},
      {"lbr_TonalFrequencyDifferenceHuffmanTable3", 136, 34, range(0, 33, {1}), 14, "01010111110011", {}, false,
       Distance::kAbs, 0},
      {"lbr_TonalFrequencyDifferenceHuffmanTable4", 148, 37, range(0, 36, {1}), 15, "010000010100101", {},
       false, Distance::kAbs, 0},
  };

  std::printf("// Generated by tools/gen_lbr_tables.cpp; do not edit.\n");
  std::printf("#include \"lbr/lbr_fft.h\"\n#include \"lbr/lbr_huffman.h\"\n\n");
  std::printf("extern \"C\" {\n\n");
  std::map<std::string, std::vector<uint8_t>> built;
  for (const TreeSpec &t : trees) {
    const Designed d = design(t);
    std::vector<uint8_t> bytes = layout(t.name, d.codes);
    if (static_cast<int>(bytes.size()) != t.bytes) fail(t.name, "byte size");
    // Codewords as a comment, by value.
    std::vector<Code> sorted = d.codes;
    std::sort(sorted.begin(), sorted.end(), [](const Code &a, const Code &b) { return a.value < b.value; });
    std::printf("/* %s:", t.name);
    int k = 0;
    for (const Code &c : sorted) {
      if (k++ % 6 == 0) std::printf("\n *");
      if (c.value == kEscape) std::printf(" esc %s", c.bits.c_str());
      else std::printf(" %d %s", c.value, c.bits.c_str());
    }
    std::printf(" */\n");
    printBytes("zorUInt8", t.name, std::vector<int>(bytes.begin(), bytes.end()), 16);
    built[t.name] = bytes;
  }
  std::printf("const zorUInt8 *const lbr_TonalFrequencyDifferenceHuffmanTable[5] = {\n");
  for (int i = 0; i < 5; ++i) std::printf("    lbr_TonalFrequencyDifferenceHuffmanTable%d,\n", i);
  std::printf("};\n\n");

  // Fast tables.
  for (const char *which : {"Grid2", "Grid3"}) {
    const std::string tree = std::string("lbr_Residual") + which + "AmplitudeHuffmanTable";
    std::vector<int> v;
    for (unsigned i = 0; i < 32; ++i) {
      const auto [len, value] = walk(built[tree], i, 5);
      if (len == 0) v.push_back((5 << 5) | 31);
      else if (value == kEscape || value >= 31) fail(tree, "fast entry");
      else v.push_back((len << 5) | value);
    }
    printBytes("zorUInt8", std::string("lbr_") + which + "FastTable", v, 8);
  }
  {
    std::vector<int> lengths, values;
    for (unsigned i = 0; i < 64; ++i) {
      const auto [len, value] = walk(built["lbr_ResidualQuantization30HuffmanTable"], i, 6);
      if (len == 0) fail("RQ30", "fast entry");
      lengths.push_back(len);
      values.push_back(value == kEscape ? 4 : value);
    }
    printBytes("zorInt8", "lbr_RQ30FastLengths", lengths, 16);
    printBytes("zorInt8", "lbr_RQ30FastValues", values, 16);
  }
  {
    std::vector<int> first = {0};
    for (int k = 0; k + 1 < 44; ++k) first.push_back(first[k] + (1 << (k / 4)));
    printBytes("zorUInt16", "lbr_HuffmanFirstNum", first, 11);
  }

  // FFT tables.
  {
    std::vector<int> c;
    for (int i = 0; i < 192; ++i)
      c.push_back(static_cast<int>(std::lround(std::ldexp(std::cos(2.0 * M_PI * i / 192.0), 30))));
    printBytes("zorInt32", "n2fft_cos192", c, 8);
  }
  {
    // Radix-2 tables for T = 256, computed as the library's initialisation does.
    const int T = 256;
    int32_t cq[65], sq[65];
    const float quotient = 6.283186f / static_cast<float>(T);
    for (int j = 0; j <= T / 4; ++j) {
      const float angle = quotient * static_cast<float>(j);
      const float cf = static_cast<float>(std::cos(static_cast<double>(angle)));
      const float sf = static_cast<float>(std::sin(static_cast<double>(angle)));
      cq[j] = static_cast<int32_t>(cf * 1073741824.0f);
      sq[j] = static_cast<int32_t>(sf * 1073741824.0f);
    }
    cq[T / 4] = 0;
    sq[0] = 0;
    std::vector<int> pairs;
    for (int a = 0; a <= T / 2; ++a) {
      int64_t cv, sv;
      if (a <= T / 4) { cv = cq[a]; sv = sq[a]; }
      else { cv = -static_cast<int64_t>(cq[T / 2 - a]); sv = sq[T / 2 - a]; }
      cv *= 2;
      sv *= 2;
      if (cv > INT32_MAX) cv = INT32_MAX;
      if (sv > INT32_MAX) sv = INT32_MAX;
      pairs.push_back(static_cast<int>(cv));
      pairs.push_back(static_cast<int>(sv));
    }
    printBytes("zorInt32", "FftCos_SineTables_128_I32", pairs, 8);
    std::vector<int> rev;
    for (int j = 0; j < 128; ++j) {
      int r = 0;
      for (int b = 0; b < 7; ++b) r |= ((j >> b) & 1) << (6 - b);
      rev.push_back(r);
    }
    rev.push_back(128);
    rev.push_back(129);
    printBytes("zorUInt16", "FftBitReverseTables_128_I32", rev, 16);
    // The same twiddles laid out per stage for the vector kernel: stage h
    // (4 to 64) holds the pairs of a = (128 / h) j for j below h, stages one
    // after another.
    std::vector<int> stages;
    for (int h = 4; h <= 64; h *= 2)
      for (int j = 0; j < h; ++j) {
        stages.push_back(pairs[static_cast<size_t>(2 * (128 / h) * j)]);
        stages.push_back(pairs[static_cast<size_t>(2 * (128 / h) * j + 1)]);
      }
    printBytes("zorInt32", "lbr_Fft128StageTwiddles", stages, 8);
  }
  std::printf("}  // extern \"C\"\n");
  return 0;
}
