/*
 * Builds a base layer and up to seven enhancement layers from one target frame. plan divides the
 * target's bytes, pieces turns that division into copies, and splitFrame sizes the command lists,
 * writes header, commands and payload for the enhancement layers, then chains the layers by CRC.
 * rebuiltBytesOfLayer runs plan again, so its totals follow the same division. Nothing is kept
 * between calls.
 */
#include "support/layer_builder.h"

#include <algorithm>
#include <stdexcept>

namespace zortest {

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kMinLayer = 32;
// Equals the largest value the 13-bit size field in copyCommand can hold, so a longer run is
// split: 10000 bytes become copies of 8191 and 1809.
constexpr size_t kMaxCopy = 8191;

void put32(std::vector<uint8_t> &v, size_t at, uint32_t w) {
  v[at] = static_cast<uint8_t>(w >> 24);
  v[at + 1] = static_cast<uint8_t>(w >> 16);
  v[at + 2] = static_cast<uint8_t>(w >> 8);
  v[at + 3] = static_cast<uint8_t>(w);
}

struct Piece {
  int source;
  size_t offset, size;
};

struct Plan {
  size_t baseOffset = 0, shared = 0;
  std::vector<std::vector<uint8_t>> payloads;  // [n] for enhancement n
};

Plan plan(const std::vector<uint8_t> &target, const LayerSplit &s) {
  Plan p;
  p.baseOffset = s.layeredBase ? kHeader : 0;
  const std::vector<uint8_t> &b = s.base;
  while (p.shared < target.size() && p.baseOffset + p.shared < b.size() &&
         target[p.shared] == b[p.baseOffset + p.shared])
    ++p.shared;
  p.payloads.resize(static_cast<size_t>(s.enhancements) + 1);
  const size_t rest = target.size() - p.shared;
  size_t at = p.shared;
  for (int n = 1; n <= s.enhancements; ++n) {
    // The remainder goes one byte each to the lowest layers, so the parts add up to rest exactly:
    // 10 bytes over 3 layers give 4, 3 and 3.
    const size_t part = rest / s.enhancements + (static_cast<size_t>(n) <= rest % s.enhancements ? 1 : 0);
    p.payloads[n].assign(target.begin() + static_cast<long>(at), target.begin() + static_cast<long>(at + part));
    at += part;
  }
  return p;
}

// The pieces layer n's commands copy: the shared start, then the payloads of
// layers 1..n, each cut to copy-command sizes. `headerOf[m]` is the offset of
// layer m's payload in its frame.
std::vector<Piece> pieces(const Plan &p, int n, const std::vector<size_t> &payloadAt) {
  std::vector<Piece> out;
  auto add = [&](int source, size_t offset, size_t size) {
    for (size_t done = 0; done < size; done += kMaxCopy)
      out.push_back({source, offset + done, std::min(kMaxCopy, size - done)});
  };
  if (p.shared) add(0, p.baseOffset, p.shared);
  for (int m = 1; m <= n; ++m)
    if (!p.payloads[m].empty()) add(m, payloadAt[m], p.payloads[m].size());
  return out;
}

bool carries(const LayerSplit &s, int n) { return s.commandsInEveryLayer || n == s.enhancements; }

}  // namespace

uint16_t crc16Bitwise(const uint8_t *data, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

uint32_t copyCommand(int source, int size, int offset) {
  // Callers keep source within 7 and offset within 32767, because the masks drop higher bits.
  // Source 1, size 100 and offset 12 give 0x1032000C.
  return static_cast<uint32_t>(source & 7) << 28 | static_cast<uint32_t>(size & 0x1FFF) << 15 |
         static_cast<uint32_t>(offset & 0x7FFF);
}

std::vector<uint8_t> plainSubstreamFrame(size_t size, uint8_t fill) {
  if (size < 9 || size > 65536) throw std::invalid_argument("frame size");
  std::vector<uint8_t> f(size);
  for (size_t i = 0; i < size; ++i) f[i] = static_cast<uint8_t>(fill + i);
  put32(f, 0, 0x64582025u);
  // Storing size - 1 lets 65536 fit in 16 bits. The value straddles bytes 6 to 8, and the low five
  // bits of byte 8 keep the fill pattern. For size 100, 99 << 5 is 0xC60, so byte 7 becomes 0x0C.
  const uint32_t field = static_cast<uint32_t>(size - 1) << 5 | (f[8] & 0x1Fu);
  f[6] = static_cast<uint8_t>(field >> 16);
  f[7] = static_cast<uint8_t>(field >> 8);
  f[8] = static_cast<uint8_t>(field);
  return f;
}

void setLayerCrc(std::vector<uint8_t> &layer, const std::vector<uint8_t> &below) {
  // The CRC field lies inside the first 32 bytes hashed, so it is zeroed to keep its old value out
  // of the result. Both frames must hold at least 32 bytes; below 64 the head and tail windows
  // overlap.
  layer[4] = layer[5] = 0;
  uint16_t crc = 0xFFFF;
  crc = crc16Bitwise(layer.data(), 32, crc);
  crc = crc16Bitwise(layer.data() + layer.size() - 32, 32, crc);
  crc = crc16Bitwise(below.data(), 32, crc);
  crc = crc16Bitwise(below.data() + below.size() - 32, 32, crc);
  layer[4] = static_cast<uint8_t>(crc >> 8);
  layer[5] = static_cast<uint8_t>(crc);
}

// n must not exceed the number of enhancements; 0 gives the shared start alone.
size_t rebuiltBytesOfLayer(const std::vector<uint8_t> &target, const LayerSplit &s, int n) {
  const Plan p = plan(target, s);
  size_t total = p.shared;
  for (int m = 1; m <= n; ++m) total += p.payloads[m].size();
  return total;
}

std::vector<std::vector<uint8_t>> splitFrame(const std::vector<uint8_t> &target, const LayerSplit &s) {
  // Seven is the highest layer the 3-bit source field of a copy command can name.
  if (s.enhancements < 0 || s.enhancements > 7) throw std::invalid_argument("enhancements");
  std::vector<std::vector<uint8_t>> layers(static_cast<size_t>(s.enhancements) + 1);
  layers[0] = s.base;
  if (s.layeredBase) {
    std::vector<uint8_t> header(kHeader, 0);
    put32(header, 0, 0x7364AB00u);
    layers[0].insert(layers[0].begin(), header.begin(), header.end());
  }
  if (s.enhancements == 0) return layers;
  const Plan p = plan(target, s);

  // Command counts fix where each payload starts.
  std::vector<size_t> commands(layers.size(), 0), payloadAt(layers.size(), kHeader);
  for (int pass = 0; pass < 2; ++pass)
    for (int n = 1; n <= s.enhancements; ++n) {
      // The count depends on payload sizes alone, not on the offsets still being settled here.
      // Three commands put the payload at 8 + 12 = 20.
      commands[n] = carries(s, n) ? pieces(p, n, payloadAt).size() : 0;
      payloadAt[n] = kHeader + 4 * commands[n];
    }
  for (int n = 1; n <= s.enhancements; ++n) {
    std::vector<uint8_t> &l = layers[n];
    l.assign(payloadAt[n], 0);
    put32(l, 0, 0x7364AB00u + static_cast<uint32_t>(n));
    l[7] = static_cast<uint8_t>(commands[n]);
    if (carries(s, n)) {
      const auto list = pieces(p, n, payloadAt);
      for (size_t c = 0; c < list.size(); ++c)
        put32(l, kHeader + 4 * c,
              copyCommand(list[c].source, static_cast<int>(list[c].size), static_cast<int>(list[c].offset)));
    }
    l.insert(l.end(), p.payloads[n].begin(), p.payloads[n].end());
    // Header and commands count towards the minimum, so a layer without commands needs at least 24
    // payload bytes. setLayerCrc relies on this length.
    if (l.size() < kMinLayer) throw std::invalid_argument("an enhancement layer under 32 bytes");
  }
  // Runs upward because the hashed head of an enhancement layer includes its own CRC field, which
  // must be final before the layer above is hashed.
  for (int n = 1; n <= s.enhancements; ++n) setLayerCrc(layers[n], layers[n - 1]);
  return layers;
}

}  // namespace zortest
