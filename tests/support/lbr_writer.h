// Test support: writes LBR frames and chunks from field records, the exact
// inverse of the LBR frame reader: bits least significant first, chunk
// headers in the short or long form, frames with id 4 (checksum) or 6,
// right or wrong checksums, fillers, over-long lengths; raw and rare values
// and a prefix-code encoder for any tree table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zortest::lbr {

class LsbWriter {
 public:
  // Appends the low `bits` bits of value, least significant first (bits
  // past 32 are zeros).
  void put(uint32_t value, int bits);
  // A codeword given as its bits in reading order ("0110").
  void putCode(const std::string &code);
  // A rare value: 3-bit width less one, then the value in that many bits
  // (the smallest width from 1 to 8 that holds it).
  void putRare(uint32_t value);
  void alignByte();
  size_t bitCount() const { return bits_; }
  const std::vector<uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// The codewords of a tree table, read from its bytes: code[v] for each value
// (empty when the value has no codeword), and the escape's codeword.
struct CodeBook {
  std::vector<std::string> code;
  std::string escape;
  bool hasEscape = false;
  bool has(uint32_t v) const { return v < code.size() && !code[v].empty(); }
};
CodeBook codeBookFromTree(const uint8_t *table);

// Writes v with its codeword, or the escape followed by v as a rare value
// when v has none (or when forceEscape).
void putValue(LsbWriter &w, const CodeBook &book, uint32_t v, bool forceEscape = false);

enum class HeaderForm { kAuto, kShort, kLong };

struct ChunkRecord {
  uint8_t id = 0;                // 0 writes a one-byte filler (payload ignored)
  std::vector<uint8_t> payload;
  HeaderForm form = HeaderForm::kAuto;
  int declaredLength = -1;       // >= 0: written instead of the payload size
};

struct FrameRecord {
  uint8_t id = 4;                // 4: with checksum, 6: without; others for broken frames
  HeaderForm form = HeaderForm::kAuto;
  std::vector<ChunkRecord> chunks;
  bool wrongChecksum = false;
  int declaredLength = -1;       // >= 0: frame chunk length written instead of the true one
  size_t padTo = 0;              // zero bytes appended after the frame up to this size
};

// Bytes of one chunk (header and payload).
std::vector<uint8_t> chunkBytes(const ChunkRecord &c);
// Bytes of a frame.
std::vector<uint8_t> buildFrame(const FrameRecord &f);
// The checksum of the frame that starts at bytes[0], from its definition.
uint16_t frameChecksum(const std::vector<uint8_t> &bytes);

// LFE chunk (id 10) payload: the start state, then 4-bit codes (6-bit in
// the wide, 24-bit mode), zeros appended up to padTo bytes.
struct LfeFrameRecord {
  bool wide = false;
  int32_t predictor = 0;  // a multiple of 4096 (16 when wide), |p| < 2^27
  uint8_t stepIndex = 0;
  std::vector<uint8_t> codes;
  size_t padTo = 0;
};
std::vector<uint8_t> lfePayload(const LfeFrameRecord &r);

// An LFE ADPCM encoder: each code is the one whose decoded predictor comes
// nearest the target; it keeps the decoder's state with its own copy of the
// update, so reconstruction() is what a decoder must give back.
class LfeAdpcmEncoder {
 public:
  explicit LfeAdpcmEncoder(bool wide) : wide_(wide) {}
  // One frame of predictor-domain targets (64 for a frame); the frame's
  // start predictor is the current one on the header's grid.
  LfeFrameRecord encodeFrame(const std::vector<int32_t> &target);
  // The decoder's update for one code (predictor and step index in place).
  static void update(bool wide, int32_t &predictor, int &stepIndex, uint32_t code);
  const std::vector<int32_t> &reconstruction() const { return recon_; }

 private:
  bool wide_;
  int32_t predictor_ = 0;
  int stepIndex_ = 0;
  std::vector<int32_t> recon_;
};

// Embedded-levels chunk (id 11), level form.
struct EmbedLevelsRecord {
  uint8_t channelA = 3, channelB = 4;
  std::vector<uint8_t> contributions = std::vector<uint8_t>(4, 1);  // 2 with the LFE in the extension
  bool perChannel = false;
  std::vector<uint8_t> indices = std::vector<uint8_t>(1, 1);  // one common index, or one per slot
};
std::vector<uint8_t> embedLevelsPayload(const EmbedLevelsRecord &r);

// Spatial mode: the embedded-levels chunk (id 11) as a map of the sample
// streams (channel, band, segment) the two extra channels replace.
struct StreamReplaceMark {
  int channel = 0;
  int band = 0;
  int segment = 0;  // quarter 0..3
  int source = 0;   // 0 or 1: which of the two extra channels
};
struct SpatialReplaceRecord {
  int firstBand = 0;
  int endBand = 0;  // marks outside firstBand..endBand - 1 cannot be written
  std::vector<StreamReplaceMark> marks;
};
// Payload for B = bands sub-bands and `channels` coded channels.
std::vector<uint8_t> spatialReplacePayload(const SpatialReplaceRecord &r, int bands, int channels);
// The replace and source bit sets the payload stands for, one bit per
// (channel, band, segment) at ((channel x B) + band) x 4 + segment, least
// significant bit of each byte first.
void spatialReplaceMasks(const SpatialReplaceRecord &r, int bands, uint8_t *replace, uint8_t *source, size_t bytes);

}  // namespace zortest::lbr
