/*
 * Writes core audio frames bit by bit from a description, so a test knows each value a decoder
 * should read. makeCoreFrame gives a consistent start, the test changes it, and writeCoreFrame
 * emits the header, the audio header, the sub-frames and then the optional parts. Fields carry no
 * tags: earlier values such as ABITS, SHUFF and the subband counts decide which later fields exist
 * and how wide they are. One wrong condition or width therefore shifts everything after it.
 * Padding and frame size are settled last, once the length is known.
 */
#include "support/core_audio_builder.h"

#include <stdexcept>

#include "common/zor_crc16.h"
#include "core/zor_core_huffman.h"

namespace zortest {

namespace {

constexpr uint32_t kAmodeOfChannels[6] = {0, 0, 2, 5, 8, 9};
// Four samples share one block code, so the width must hold levels to the fourth power: 3^4 = 81
// fits 7 bits and 25^4 = 390625 fits 19.
constexpr uint32_t kBlockLevels[8] = {0, 3, 5, 7, 9, 13, 17, 25};
constexpr int kBlockBits[8] = {0, 7, 10, 12, 13, 15, 17, 19};

// Slot is ABITS - 1. Selects below the escape name a Huffman book; the escape itself, the largest
// value of the field's width, means the samples are coded without one.
uint32_t escapeOfSlot(int slot) { return slot == 0 ? 1 : (slot < 5 ? 3 : 7); }
int bitsOfSlot(int slot) { return slot == 0 ? 1 : (slot < 5 ? 2 : 3); }

void putCode(BitWriter &w, uint32_t group, uint32_t book, uint32_t entry) {
  const zorHuffmanTable &t = tHuffmanTables[group];
  if (book >= t.books || entry >= static_cast<uint32_t>(t.bookWords / 2))
    throw std::invalid_argument("no such Huffman code");
  // A book holds two words per entry, the code length and then the code.
  const zorUInt32 *b = zor::core::huffmanBook(group, book);
  w.put(b[2 * entry + 1], static_cast<int>(b[2 * entry]));
}

void checkSigned(int32_t v, int bits) {
  if (bits < 32 && (v < -(int64_t{1} << (bits - 1)) || v >= (int64_t{1} << (bits - 1))))
    throw std::invalid_argument("value does not fit its field");
}

void writePrimaryAudio(BitWriter &w, const CoreFrame &f) {
  const CorePrimaryAudio &a = f.audio;
  const int n = static_cast<int>(a.primaryChannels > 8 ? 8 : a.primaryChannels);
  w.put(a.numSubFrames - 1, 4);
  w.put(a.primaryChannels - 1, 3);
  const int nch = n > kCoreChannels ? kCoreChannels : n;
  // Fields are grouped by kind, all channels of one before the next, and counts are stored with an
  // offset: 32 subbands are written as 30.
  for (int ch = 0; ch < nch; ++ch) w.put(a.ch[ch].subbandCount - 2, 5);
  for (int ch = 0; ch < nch; ++ch) w.put(a.ch[ch].vqStartSubband - 1, 5);
  for (int ch = 0; ch < nch; ++ch) w.put(a.ch[ch].jointChannel, 3);
  for (int ch = 0; ch < nch; ++ch) w.put(a.ch[ch].thuff, 2);
  for (int ch = 0; ch < nch; ++ch) w.put(a.ch[ch].shuff, 3);
  for (int ch = 0; ch < nch; ++ch) w.put(a.ch[ch].bhuff, 3);
  for (int slot = 0; slot < 10; ++slot)
    for (int ch = 0; ch < nch; ++ch) w.put(a.ch[ch].codebookSelect[slot], bitsOfSlot(slot));
  // Only channels that use a Huffman book for this slot have an adjustment; writing one for an
  // escape would shift the rest of the header.
  for (int slot = 0; slot < 10; ++slot)
    for (int ch = 0; ch < nch; ++ch)
      if (a.ch[ch].codebookSelect[slot] < escapeOfSlot(slot)) w.put(a.ch[ch].adjustIndex[slot], 2);
  if (f.header.crcPresent) w.put(a.audioHeaderCrc, 16);
}

int channelsOf(const CoreFrame &f) {
  return static_cast<int>(f.audio.primaryChannels > kCoreChannels ? kCoreChannels : f.audio.primaryChannels);
}
int subbandsOf(const CoreChannelCoding &c) {
  return static_cast<int>(c.subbandCount > kCoreSubbands ? kCoreSubbands : c.subbandCount);
}

void writeSideInfo(BitWriter &w, const CoreFrame &f, const CoreSubFrame &s) {
  const int nch = channelsOf(f);
  const auto &a = f.audio.ch;
  w.put(s.subSubFrames - 1, 2);
  w.put(s.partialSamples, 3);
  for (int ch = 0; ch < nch; ++ch)
    for (int b = 0; b < subbandsOf(a[ch]); ++b) w.put(s.predictionMode[ch][b], 1);
  for (int ch = 0; ch < nch; ++ch)
    for (int b = 0; b < subbandsOf(a[ch]); ++b)
      if (s.predictionMode[ch][b]) w.put(s.predictorIndex[ch][b], 12);
  for (int ch = 0; ch < nch; ++ch) {
    const uint32_t bh = a[ch].bhuff;
    for (int b = 0; b < static_cast<int>(a[ch].vqStartSubband); ++b) {
      // BHUFF 0 to 4 are Huffman books for ABITS 1 to 12, 5 and 6 are plain fields of 4 and 5
      // bits, and 7 writes nothing.
      if (bh < 5) {
        if (s.abits[ch][b] < 1 || s.abits[ch][b] > 12) throw std::invalid_argument("ABITS not in its book");
        putCode(w, ZOR_HUFF_ABITS + bh, 0, s.abits[ch][b] - 1);
      } else if (bh < 7) {
        w.put(s.abits[ch][b], static_cast<int>(bh - 1));
      }
    }
  }
  // What the decoder will hold for ABITS (nothing read for BHUFF 7).
  auto abitsOf = [&](int ch, int b) { return a[ch].bhuff == 7 ? 0 : s.abits[ch][b]; };
  // Transient modes exist only with more than one sub-sub-frame, and only for subbands that have
  // bits.
  if (s.subSubFrames > 1)
    for (int ch = 0; ch < nch; ++ch)
      for (int b = 0; b < static_cast<int>(a[ch].vqStartSubband); ++b)
        if (abitsOf(ch, b) > 0) putCode(w, ZOR_HUFF_TMODE + a[ch].thuff, 0, s.transientMode[ch][b]);
  for (int ch = 0; ch < nch; ++ch) {
    const uint32_t sh = a[ch].shuff;
    if (sh == 7) continue;
    int32_t r = 0;
    // Huffman books code the difference from the channel's previous index, starting from 0:
    // indices 40 and 42 go out as 40 and 2. SHUFF 5 and 6 write the index itself in 6 or 7 bits.
    auto put = [&](int32_t index) {
      if (sh < 5) {
        putCode(w, ZOR_HUFF_SCALES + sh, 0, huffmanEntryOf(index - r));
        r = index;
      } else {
        w.put(static_cast<uint32_t>(index), static_cast<int>(sh + 1));
      }
    };
    const int vq = static_cast<int>(a[ch].vqStartSubband);
    for (int b = 0; b < vq; ++b) {
      if (abitsOf(ch, b) <= 0) continue;
      put(s.scaleIndex[ch][b][0]);
      if (s.subSubFrames > 1 && s.transientMode[ch][b] > 0) put(s.scaleIndex[ch][b][1]);
    }
    // VQ subbands have one scale each whatever their ABITS, and the differences carry on from the
    // last index above.
    for (int b = vq; b < subbandsOf(a[ch]); ++b) put(s.scaleIndex[ch][b][0]);
  }
  for (int ch = 0; ch < nch; ++ch)
    if (a[ch].jointChannel > 0) w.put(s.joinShuff[ch], 3);
  for (int ch = 0; ch < nch; ++ch) {
    const uint32_t j = a[ch].jointChannel;
    if (j == 0 || s.joinShuff[ch] == 7) continue;
    // jointChannel is 1-based, so the source is j - 1. Indices cover the subbands the source has
    // and this channel lacks: with counts 20 and 32, subbands 20 to 31.
    for (int b = subbandsOf(a[ch]); b < subbandsOf(a[j - 1]); ++b) {
      if (s.joinShuff[ch] < 5)
        putCode(w, ZOR_HUFF_SCALES + s.joinShuff[ch], 0, huffmanEntryOf(s.jointIndex[ch][b] - 64));
      else
        w.put(static_cast<uint32_t>(s.jointIndex[ch][b]), static_cast<int>(s.joinShuff[ch] + 1));
    }
  }
  if (f.header.downmix && f.audio.primaryChannels > 2)
    for (int ch = 0; ch < nch; ++ch) {
      w.put(s.downmixCodes[ch][0], 7);
      w.put(s.downmixCodes[ch][1], 7);
    }
  if (f.header.dynRange) w.put(s.dynRange, 8);
  if (f.header.crcPresent) w.put(s.sideInfoCrc, 16);
}

void writeVqAndLfe(BitWriter &w, const CoreFrame &f, const CoreSubFrame &s) {
  const int nch = channelsOf(f);
  for (int ch = 0; ch < nch; ++ch)
    for (int b = static_cast<int>(f.audio.ch[ch].vqStartSubband); b < subbandsOf(f.audio.ch[ch]); ++b)
      w.put(static_cast<uint32_t>(s.vqIndex[ch][b]), 10);
  const uint32_t lfe = f.header.lff;
  if (lfe == 1 || lfe == 2) {
    const size_t n = s.subSubFrames * lfe * 2;
    if (s.lfeCodes.size() != n) throw std::invalid_argument("wrong number of LFE codes");
    for (int32_t c : s.lfeCodes) {
      checkSigned(c, 8);
      w.putSigned(c, 8);
    }
    w.put(s.lfeScaleIndex, 8);
  }
}

void writeSamples(BitWriter &w, const CoreFrame &f, const CoreSubFrame &s, uint32_t k) {
  const int nch = channelsOf(f);
  static const SubbandCodes kZero{};
  // Blocks the description leaves out are written as zero samples, so the frame keeps its full
  // length.
  const SubbandCodes &codes = k < s.codes.size() ? s.codes[k] : kZero;
  for (int ch = 0; ch < nch; ++ch) {
    const CoreChannelCoding &c = f.audio.ch[ch];
    for (int b = 0; b < static_cast<int>(c.vqStartSubband); ++b) {
      const int a = c.bhuff == 7 ? 0 : s.abits[ch][b];
      const auto &x = codes[ch][b];
      if (a <= 0) continue;
      // ABITS up to 10 may use a Huffman book. At the escape, 1 to 7 use block codes and 8 to 10
      // plain signed fields, as do all higher values.
      if (a <= 10) {
        const uint32_t sel = c.codebookSelect[a - 1];
        const uint32_t esc = a == 1 ? 1 : (a <= 5 ? 3 : 7);
        if (sel < esc) {
          for (int32_t v : x) putCode(w, ZOR_HUFF_SAMPLES_ABITS1 + a - 1, sel, huffmanEntryOf(v));
          continue;
        }
        if (a <= 7) {
          const int32_t l = static_cast<int32_t>(kBlockLevels[a]), half = (l - 1) / 2;
          for (int q = 0; q < 2; ++q) {
            uint32_t code = 0;
            // Samples are digits in base l with the first one lowest, hence the loop from 3 down.
            // At three levels, -1, 0, 1, -1 become digits 0, 1, 2, 0 and the code 21.
            for (int i = 3; i >= 0; --i) {
              const int32_t v = x[4 * q + i];
              if (v < -half || v > half) throw std::invalid_argument("sample outside the block levels");
              code = code * static_cast<uint32_t>(l) + static_cast<uint32_t>(v + half);
            }
            w.put(code, kBlockBits[a]);
          }
          continue;
        }
      }
      for (int32_t v : x) {
        // The width is ABITS - 3, so ABITS 8 gives 5 bits and the range -16 to 15.
        checkSigned(v, a - 3);
        w.putSigned(v, a - 3);
      }
    }
  }
  // The last sub-sub-frame always ends with the sync word, the others only with audioSync. A dsync
  // entry replaces the usual 0xFFFF.
  if (f.header.audioSync || k + 1 == s.subSubFrames) w.put(k < s.dsync.size() ? s.dsync[k] : 0xFFFF, 16);
}

void writeOptional(BitWriter &w, const CoreFrame &f) {
  if (f.header.timeStamp) w.put(f.optional.timeStamp, 32);
  if (f.header.aux) {
    w.put(static_cast<uint32_t>(f.optional.auxBytes.size()), 6);
    w.putBytes(f.optional.auxBytes);
  }
  if (f.header.crcPresent && (f.header.downmix || f.header.dynRange)) w.put(f.optional.optionalCrc, 16);
}

void writeRev2(BitWriter &w, const CoreFrame &f) {
  const CoreRev2Aux &r = f.rev2;
  w.align(32);
  w.put(0x7004C070, 32);
  // Kept in its own writer so that byte alignment, the size and the CRC all count from the size
  // field.
  BitWriter body;  // from the size field on, with a placeholder size
  body.put(0, 7);
  size_t maxStepStart = 0;
  auto step = [&]() { maxStepStart = body.bitCount() > maxStepStart ? body.bitCount() : maxStepStart; };
  // On a byte boundary this adds a whole zero byte, not nothing.
  auto skip = [&]() { body.put(0, static_cast<int>(8 - body.bitCount() % 8)); };
  step();
  body.put(r.esScalePresent, 1);
  if (r.esScalePresent) body.put(r.esScaleCode, 8);
  step();
  body.put(r.broadcastMetadataPresent, 1);
  step();
  if (r.broadcastMetadataPresent) {
    body.put(r.broadcastDrcPresent, 1);
    body.put(r.dialNormPresent, 1);
  }
  step();
  if (r.broadcastDrcPresent) body.put(r.drcVersion, 4);
  skip();
  if (r.broadcastDrcPresent) {
    const uint32_t subSubFrames = f.subFrames.empty() ? 1 : f.subFrames[0].subSubFrames;
    for (uint32_t s = 0; s < f.audio.numSubFrames && s < 4; ++s)
      for (uint32_t k = 0; k < subSubFrames && k < 4; ++k) body.put(r.drcCodes[s][k], 8);
  }
  step();
  if (r.dialNormPresent) body.put(r.dialNorm, 5);
  skip();
  // Every step must start within the reader's budget (size x 8 - 23 bits).
  size_t bytes = body.bitCount() / 8 + 2;
  // With nothing present the last step starts at bit 16 and the body takes 3 bytes. With the CRC
  // that is 5 bytes or 40 bits, enough for 16 + 23, so no padding is added.
  if (bytes * 8 < maxStepStart + 23) bytes = (maxStepStart + 23 + 7) / 8;
  if (bytes > 128) throw std::invalid_argument("Rev2 block too long");
  while (body.bitCount() < (bytes - 2) * 8) body.put(0, 8);
  // Patched before the CRC is computed, because the CRC covers the size field. Size minus one has
  // 7 bits, hence the limit of 128 bytes.
  body.patch(0, static_cast<uint32_t>(bytes - 1), 7);
  const uint16_t crc = zor::crc16::updateBytes(0xFFFF, body.bytes().data(), bytes - 2);
  body.put(r.corruptCrc ? crc ^ 0x0100u : crc, 16);
  w.putBytes(body.bytes());
}

void writeAuxBlock(BitWriter &w, const CoreAuxBlock &a) {
  w.align(32);
  w.put(0x9A1105A0, 32);
  w.put(a.timeStampPresent, 1);
  if (a.timeStampPresent) {
    w.put(0, 4);
    w.put(0, 8);
    w.put(0, 4);
    // Only the low 28 bits of timeStamp are written; the fields around it are zero.
    w.put(a.timeStamp, 28);
    w.put(0, 4);
  }
  w.put(a.embeddedDownmixPresent, 1);
  if (a.embeddedDownmixPresent) {
    w.put(a.downmixType, 3);
    for (uint32_t c : a.downmixCodes) w.put(c, 9);
  }
}

}  // namespace

// Book entries alternate in sign: 0, 1, -1, 2, -2 are entries 0, 1, 2, 3, 4.
uint32_t huffmanEntryOf(int32_t value) {
  return value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * value);
}

CoreFrame makeCoreFrame(int channels, int subFrames, int subSubFrames) {
  CoreFrame f;
  f.header.amode = kAmodeOfChannels[channels < 1 ? 1 : (channels > 5 ? 5 : channels)];
  f.header.lff = 0;
  // Blocks of 32 samples, less one: one sub-frame of two sub-sub-frames gives 15.
  f.header.nblks = static_cast<uint32_t>(subFrames * subSubFrames * 8 - 1);
  f.audio.numSubFrames = static_cast<uint32_t>(subFrames);
  f.audio.primaryChannels = static_cast<uint32_t>(channels);
  for (auto &c : f.audio.ch) {
    // BHUFF 5 and SHUFF 5 are plain fields of 4 and 6 bits, so tests can set ABITS and scales
    // without regard to a Huffman book.
    c.bhuff = 5;
    c.shuff = 5;
  }
  f.subFrames.resize(static_cast<size_t>(subFrames));
  for (auto &s : f.subFrames) {
    s.subSubFrames = static_cast<uint32_t>(subSubFrames);
    s.codes.resize(static_cast<size_t>(subSubFrames));
  }
  return f;
}

size_t writeCoreFrame(BitWriter &w, CoreFrame &f) {
  if (f.subFrames.size() < f.audio.numSubFrames) throw std::invalid_argument("missing sub-frames");
  const size_t start = w.bitCount();
  writeCoreFrameHeader(w, f.header);
  const size_t afterHeader = w.bitCount();
  writePrimaryAudio(w, f);
  for (uint32_t s = 0; s < f.audio.numSubFrames; ++s) {
    const CoreSubFrame &sf = f.subFrames[s];
    writeSideInfo(w, f, sf);
    writeVqAndLfe(w, f, sf);
    for (uint32_t k = 0; k < sf.subSubFrames; ++k) writeSamples(w, f, sf, k);
  }
  writeOptional(w, f);
  if (f.rev2.present) writeRev2(w, f);
  for (const CoreAuxBlock &a : f.auxBlocks) writeAuxBlock(w, a);
  w.align(32);
  // The header went out before the length was known, so its size field is patched, 46 bits after
  // the start, with the byte count less one. The smallest frame is 100 bytes, stored as 99.
  // Without autoSize the frame is only filled up to the given fsize, never cut.
  if (f.autoSize) {
    size_t bytes = (w.bitCount() - start) / 8;
    if (bytes < 100) bytes = 100;
    while (w.bitCount() - start < bytes * 8) w.put(0, 32);
    f.header.fsize = static_cast<uint32_t>(bytes - 1);
    w.patch(start + 32 + 1 + 5 + 1 + 7, f.header.fsize, 14);
  } else {
    while ((w.bitCount() - start) / 8 < f.header.fsize + 1) w.put(0, 8);
  }
  // The bit position in the writer where the audio header begins, so tests can find and patch its
  // fields.
  return afterHeader;
}

std::vector<uint8_t> buildCoreAudioFrame(CoreFrame &f, Layout layout) {
  BitWriter w;
  writeCoreFrame(w, f);
  return layoutBytes(w.bytes(), layout);
}

}  // namespace zortest
