/*
 * Builds LBR frames from the bit level up: a bit writer, codebooks read from the decoder's trees,
 * chunks with headers, and whole frames with a checksum. The payload builders for LFE, embedding
 * levels and spatial replacement each fill a writer and return its bytes, which a chunk record can
 * then carry. Declared lengths, header forms and the checksum can be set wrong on purpose, so
 * malformed input comes from the same path as valid input. LfeAdpcmEncoder tracks the decoder's
 * state while choosing codes, so its reconstruction is the expected output.
 */
#include "support/lbr_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "lbr/lbr_lfe.h"

namespace zortest::lbr {

// Fills each byte from its lowest bit: 5 in 3 bits followed by 1 in 1 bit gives 0x0D. Value bits
// above the count are ignored.
void LsbWriter::put(uint32_t value, int bits) {
  for (int i = 0; i < bits; ++i) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    // Shifting a 32-bit value by 32 or more is undefined, so positions past 31 are written as
    // zeros.
    if (i < 32 && ((value >> i) & 1u)) bytes_.back() |= static_cast<uint8_t>(1u << (bits_ % 8));
    ++bits_;
  }
}

void LsbWriter::putCode(const std::string &code) {
  for (char c : code) put(c == '1' ? 1u : 0u, 1);
}

// A 3-bit width minus one, then the value in that width: 5 becomes 2 and then 5 in 3 bits. Zero
// still takes one bit.
void LsbWriter::putRare(uint32_t value) {
  if (value > 255) throw std::invalid_argument("rare value above 255");
  int w = 1;
  while (w < 8 && (value >> w) != 0) ++w;
  put(static_cast<uint32_t>(w - 1), 3);
  put(value, w);
}

void LsbWriter::alignByte() {
  while (bits_ % 8 != 0) put(0, 1);
}

namespace {

void collect(const uint8_t *table, int node, const std::string &prefix, CodeBook &book, int depth) {
  // Stops a malformed tree, such as one with a zero child offset, from recursing without end.
  if (depth > 40) throw std::runtime_error("tree too deep");
  const uint8_t a = table[2 * node], b = table[2 * node + 1];
  // A node is two bytes, the distances to its 0 and 1 children; 255 in the first marks a leaf with
  // its value in the second.
  if (a == 255) {
    if (table[0] != 0 && b == 0) {
      book.escape = prefix;
      book.hasEscape = true;
      return;
    }
    // In a table with an escape, leaf 0 is the escape and the values are stored one higher, so a
    // stored 5 means 4.
    const uint32_t v = table[0] != 0 ? b - 1u : b;
    if (book.code.size() <= v) book.code.resize(v + 1);
    book.code[v] = prefix;
    return;
  }
  if (a != 255) collect(table, node + a, prefix + '0', book, depth + 1);
  // A second byte of 255 marks a missing 1 branch.
  if (b != 255) collect(table, node + b, prefix + '1', book, depth + 1);
}

void putHeader(std::vector<uint8_t> &out, uint8_t id, size_t length, HeaderForm form) {
  // The long form sets the id's top bit and stores 16 bits of length, high byte first: 300 gives
  // 01 2C. A short header forced on a longer body keeps only the low byte.
  const bool longForm = form == HeaderForm::kLong || (form == HeaderForm::kAuto && length >= 256);
  if (longForm) {
    out.push_back(static_cast<uint8_t>(id | 0x80));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
  } else {
    out.push_back(id);
    out.push_back(static_cast<uint8_t>(length));
  }
}

}  // namespace

CodeBook codeBookFromTree(const uint8_t *table) {
  CodeBook book;
  // The root is entry 1; entry 0 holds the table's escape flag.
  collect(table, 1, "", book, 0);
  return book;
}

void putValue(LsbWriter &w, const CodeBook &book, uint32_t v, bool forceEscape) {
  // Forcing the escape lets a test send a value the long way even though it has a codeword.
  if (!forceEscape && book.has(v)) {
    w.putCode(book.code[v]);
    return;
  }
  if (!book.hasEscape) throw std::invalid_argument("value without codeword and no escape");
  w.putCode(book.escape);
  w.putRare(v);
}

std::vector<uint8_t> chunkBytes(const ChunkRecord &c) {
  std::vector<uint8_t> out;
  // A chunk with id 0 is a single byte with no length, and its payload is not written.
  if (c.id == 0) {
    out.push_back(0);
    return out;
  }
  const size_t length = c.declaredLength >= 0 ? static_cast<size_t>(c.declaredLength) : c.payload.size();
  putHeader(out, c.id, length, c.form);
  out.insert(out.end(), c.payload.begin(), c.payload.end());
  return out;
}

uint16_t frameChecksum(const std::vector<uint8_t> &bytes) {
  if (bytes.size() < 2) return 0;
  const bool longForm = bytes[0] & 0x80;
  const size_t header = longForm ? 3 : 2;
  const size_t length = longForm ? (size_t{bytes[1]} << 8 | bytes[2]) : bytes[1];
  uint32_t sum = 0;
  for (size_t i = 0; i < header && i < bytes.size(); ++i) sum += bytes[i];
  // The two bytes after the header hold the sum itself and are skipped, so the result is the same
  // whether they are filled in or not. The loop also stops at the buffer's end when the declared
  // length is larger.
  for (size_t i = header + 2; i < header + length && i < bytes.size(); ++i) sum += bytes[i];
  return static_cast<uint16_t>(sum);
}

std::vector<uint8_t> buildFrame(const FrameRecord &f) {
  std::vector<uint8_t> body;
  // Reserves the checksum's place before the chunks, so the frame length counts it.
  if (f.id == 4) body.insert(body.end(), {0, 0});
  for (const ChunkRecord &c : f.chunks) {
    const std::vector<uint8_t> b = chunkBytes(c);
    body.insert(body.end(), b.begin(), b.end());
  }
  const size_t length = f.declaredLength >= 0 ? static_cast<size_t>(f.declaredLength) : body.size();
  std::vector<uint8_t> out;
  putHeader(out, f.id, length, f.form);
  const size_t header = out.size();
  out.insert(out.end(), body.begin(), body.end());
  if (f.id == 4) {
    // Taken once the header is in place, since its bytes are part of the sum, and before the
    // padding is added.
    uint16_t sum = frameChecksum(out);
    if (f.wrongChecksum) sum = static_cast<uint16_t>(sum + 1);
    out[header] = static_cast<uint8_t>(sum >> 8);
    out[header + 1] = static_cast<uint8_t>(sum);
  }
  if (out.size() < f.padTo) out.resize(f.padTo, 0);
  return out;
}

std::vector<uint8_t> lfePayload(const LfeFrameRecord &r) {
  LsbWriter w;
  const uint32_t sign = r.predictor < 0 ? 1u : 0u;
  // Widened before negating, because the most negative 32-bit value has no positive counterpart.
  const uint32_t magnitude = static_cast<uint32_t>(r.predictor < 0 ? -static_cast<int64_t>(r.predictor) : r.predictor);
  if (r.wide) {
    const uint32_t v = (sign << 23) | ((magnitude >> 4) & 0x7FFFFFu);
    w.put(v & 0xFFu, 8);
    w.put(v >> 8, 16);
  } else {
    // Sign and magnitude, not two's complement: -8192 has magnitude 8192 >> 12 = 2 and is written
    // as 0x8002.
    w.put((sign << 15) | ((magnitude >> 12) & 0x7FFFu), 16);
  }
  w.put(r.stepIndex, 8);
  for (uint8_t c : r.codes) w.put(c, r.wide ? 6 : 4);
  std::vector<uint8_t> out = w.bytes();
  if (out.size() < r.padTo) out.resize(r.padTo, 0);
  return out;
}

void LfeAdpcmEncoder::update(bool wide, int32_t &predictor, int &stepIndex, uint32_t code) {
  static const int kIndex16[8] = {-4, -3, -2, -1, 2, 4, 6, 8};
  static const int kIndex24[32] = {-8, -8, -7, -7, -6, -6, -5, -5, -4, -4, -3, -3, -2, -2, -1, -1,
                                   1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8};
  const int bits = wide ? 5 : 3;
  const int64_t s = wide ? lbr_lfeadpcm_StepSizeTable24[stepIndex] : lbr_lfeadpcm_StepSizeTable16[stepIndex];
  // delta = s (m + 1/2) / 2^(bits - 1) with each term truncated on its own.
  int64_t delta = s >> bits;
  // With 3 magnitude bits, step 80 and code 5 this adds 20 and 80 to the initial 10, giving 110 =
  // 80 * 5.5 / 4.
  for (int b = 0; b < bits; ++b)
    if (code >> b & 1u) delta += s >> (bits - 1 - b);
  const int64_t limit = 174483040;
  int64_t p = predictor;
  p = (code >> bits & 1u) ? std::max(p - delta, -limit) : std::min(p + delta, limit);
  predictor = static_cast<int32_t>(p);
  const int magnitude = static_cast<int>(code & ((1u << bits) - 1u));
  // The index moves only after the current step has been used, and is held within the step table.
  stepIndex = std::clamp(stepIndex + (wide ? kIndex24[magnitude] : kIndex16[magnitude]), 0, wide ? 143 : 100);
}

LfeFrameRecord LfeAdpcmEncoder::encodeFrame(const std::vector<int32_t> &target) {
  LfeFrameRecord r;
  r.wide = wide_;
  const int64_t grid = wide_ ? 16 : 4096;
  const int64_t top = (wide_ ? 0x7FFFFF : 0x7FFF) * grid;
  // Rounds the carried predictor to what the frame header can store, so encoder and decoder start
  // the frame from the same value. In the narrow form 5000 becomes 4096 and -7000 becomes -8192;
  // without this the two would drift apart.
  int64_t p = predictor_ >= 0 ? (predictor_ + grid / 2) / grid * grid : -((-int64_t{predictor_} + grid / 2) / grid * grid);
  predictor_ = static_cast<int32_t>(std::clamp(p, -top, top));
  r.predictor = predictor_;
  r.stepIndex = static_cast<uint8_t>(stepIndex_);
  const uint32_t codes = wide_ ? 64u : 16u;
  for (int32_t t : target) {
    uint32_t best = 0;
    int64_t bestError = INT64_MAX;
    // Tries every code on copies of the state and keeps the closest; on a tie the lowest code
    // wins. The choice looks one sample ahead only.
    for (uint32_t c = 0; c < codes; ++c) {
      int32_t q = predictor_;
      int k = stepIndex_;
      update(wide_, q, k, c);
      const int64_t e = std::llabs(int64_t{q} - t);
      if (e < bestError) bestError = e, best = c;
    }
    // Only the chosen code moves the real state, which the next sample and the next frame continue
    // from.
    update(wide_, predictor_, stepIndex_, best);
    recon_.push_back(predictor_);
    r.codes.push_back(static_cast<uint8_t>(best));
  }
  return r;
}

std::vector<uint8_t> embedLevelsPayload(const EmbedLevelsRecord &r) {
  LsbWriter w;
  w.put(r.channelA, 4);
  w.put(r.channelB, 4);
  // Neither list's count is written, so the record must hold as many entries as the reader
  // expects.
  for (uint8_t c : r.contributions) w.put(c, 6);
  w.put(r.perChannel ? 1 : 0, 1);
  for (uint8_t k : r.indices) w.put(k, 5);
  return w.bytes();
}

namespace {

int markAt(const SpatialReplaceRecord &r, int bands, int i) {
  for (size_t k = 0; k < r.marks.size(); ++k) {
    const StreamReplaceMark &m = r.marks[k];
    // Flat position by channel, band and segment: with 16 bands, channel 1, band 3, segment 2 is
    // (16 + 3) * 4 + 2 = 78.
    if ((m.channel * bands + m.band) * 4 + m.segment == i) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace

std::vector<uint8_t> spatialReplacePayload(const SpatialReplaceRecord &r, int bands, int channels) {
  for (const StreamReplaceMark &m : r.marks)
    if (m.band < r.firstBand || m.band >= r.endBand || m.channel >= channels)
      throw std::invalid_argument("mark outside the coded bands or channels");
  LsbWriter w;
  w.put(static_cast<uint32_t>(r.firstBand), 7);
  w.put(static_cast<uint32_t>(r.endBand), 7);
  for (int i = 0; i < 4 * bands * channels; ++i) {
    // The mask works as a modulo only when bands is a power of two: 78 / 4 = 19, and 19 & 15 = 3.
    const int band = (i / 4) & (bands - 1);
    if (band < r.firstBand || band >= r.endBand) continue;
    const int k = markAt(r, bands, i);
    // The source bit follows only a set mark, and bands outside the coded range take no bits at
    // all.
    w.put(k >= 0 ? 1 : 0, 1);
    if (k >= 0) w.put(static_cast<uint32_t>(r.marks[static_cast<size_t>(k)].source), 1);
  }
  return w.bytes();
}

void spatialReplaceMasks(const SpatialReplaceRecord &r, int bands, uint8_t *replace, uint8_t *source, size_t bytes) {
  std::fill(replace, replace + bytes, 0);
  std::fill(source, source + bytes, 0);
  for (const StreamReplaceMark &m : r.marks) {
    const size_t i = static_cast<size_t>((m.channel * bands + m.band) * 4 + m.segment);
    if (i / 8 >= bytes) throw std::invalid_argument("mark past the bit set");
    // Bits count from the lowest in each byte, so position 78 is bit 6 of byte 9.
    replace[i / 8] = static_cast<uint8_t>(replace[i / 8] | (1u << (i % 8)));
    if (m.source) source[i / 8] = static_cast<uint8_t>(source[i / 8] | (1u << (i % 8)));
  }
}

}  // namespace zortest::lbr
