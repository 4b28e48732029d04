// HDMI I2S pass-through packing: burst timing per family and layout, and
// frames packed and read back by an unpacker written here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/omx_client.h"
#include "support/output_capture.h"
#include "zor_omx_hdmi_packer.h"

namespace {

// Tests the packer from its parts up to its whole path. The timing functions and the chunk and
// preamble builders are called directly, then complete frames go through set-up and packing.
// Set-up has to come first: it picks the burst period and I2S rate and provides the buffer that
// zorOmxHdmiPackFrame fills. unpack reads a burst back as a 16-byte preamble, a 4-byte chunk
// header and payload words with swapped halves, so the tests compare content as well as sizes. The
// last test ties set-up to a component and its decoder information record.
struct Timing {
  uint32_t ok, nFrmRep, PackFrmSize, FsI2S, bits;
};

// The capture starts before the call so that the failure message can be handed back through `log`.
// The fields start at zero, so they have defined values even when the function fails.
Timing timing(bool four, uint32_t frameBytes, uint32_t rate, uint32_t samples, std::string *log = nullptr) {
  zortest::OutputCapture out;
  Timing t{};
  t.ok = four ? InitFourI2SModeFromPrimary(frameBytes, rate, samples, &t.nFrmRep, &t.PackFrmSize, &t.FsI2S, &t.bits)
              : InitSingleI2SModeFromPrimary(frameBytes, rate, samples, &t.nFrmRep, &t.PackFrmSize, &t.FsI2S,
                                             &t.bits);
  if (log) *log = out.text();
  return t;
}

// In the rows that succeed, nFrmRep is samples * FsI2S / rate and PackFrmSize is four times that.
// For 512 samples at 48 kHz on one line: 512 * 192000 / 48000 = 2048, and 2048 * 4 = 8192 bytes.
TEST(HdmiPacker, TimingPerFamilyAndLayout) {
  struct Case {
    const char *name;
    bool four;
    uint32_t frameBytes, rate, samples;
    Timing want;
    const char *message;  // logged on failure
  };
  // Packed size is 16 for the preamble plus the chunk, which is a 4-byte header and the frame
  // rounded up to 4, together rounded up to 16. 8172 gives 16 + 8176 = 8192 and just fits the
  // period; 8173 becomes 8176, its chunk 8192, and the total 8208 is too long.
  const Case cases[] = {
      {"48 kHz 512, one line", false, 4000, 48000, 512, {1, 2048, 8192, 192000, 16}, nullptr},
      {"48 kHz 512, packed 8192 exactly", false, 8172, 48000, 512, {1, 2048, 8192, 192000, 16}, nullptr},
      {"48 kHz 512, packed 8208", false, 8173, 48000, 512, {}, "Bitrate exceeds HDMI single I2S mode"},
      {"48 kHz 512, four lines", true, 4000, 48000, 512, {1, 8192, 32768, 768000, 16}, nullptr},
      {"48 kHz 4096, one line at 48 kHz", false, 10000, 48000, 4096, {1, 4096, 16384, 48000, 16}, nullptr},
      // At 192 kHz its period would be 65536 bytes, twice the buffer.
      {"48 kHz 4096, too big for 48 kHz", false, 20000, 48000, 4096, {}, "Bitrate exceeds HDMI single I2S mode"},
      {"48 kHz 4096, four lines", true, 4000, 48000, 4096, {}, "Required I2S rate = 24000 is unsupported"},
      {"96 kHz 1024 is not reduced", false, 4000, 96000, 1024, {1, 2048, 8192, 192000, 16}, nullptr},
      {"192 kHz reduces to 48 kHz", false, 4000, 192000, 2048, {1, 2048, 8192, 192000, 16}, nullptr},
      {"176.4 kHz reduces to 88.2 kHz", false, 4000, 176400, 2048, {1, 2048, 8192, 176400, 16}, nullptr},
      {"44.1 kHz 1024, four lines", true, 0, 44100, 1024, {1, 8192, 32768, 352800, 16}, nullptr},
      {"44.1 kHz 4096, one line at 44.1 kHz", false, 4000, 44100, 4096, {1, 4096, 16384, 44100, 16}, nullptr},
      {"44.1 kHz 4096, four lines", true, 4000, 44100, 4096, {}, "Required I2S rate = 22050 is unsupported"},
      {"32 kHz, one line", false, 4000, 32000, 512, {}, "Unsupport primary sample rate for HDMI"},
      {"32 kHz, four lines", true, 4000, 32000, 512, {}, "Unsupported primary sampling rate"},
      // Checked before either rate: a small frame took the 192 kHz branch.
      {"48 kHz 8192, one line", false, 100, 48000, 8192, {}, "Unsupported frame duration"},
      {"48 kHz 8192, four lines", true, 100, 48000, 8192, {}, "Unsupported frame duration"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    const Timing t = timing(c.four, c.frameBytes, c.rate, c.samples, &log);
    EXPECT_EQ(t.ok, c.want.ok);
    // Rows that succeed have a null message, which find() must not be given, so the log is
    // searched just for the failing rows.
    if (c.want.ok) {
      EXPECT_EQ(t.nFrmRep, c.want.nFrmRep);
      EXPECT_EQ(t.PackFrmSize, c.want.PackFrmSize);
      EXPECT_EQ(t.FsI2S, c.want.FsI2S);
      EXPECT_EQ(t.bits, 16u);
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
  }
}

// Builds the value from single bytes, so neither alignment nor the host's byte order matters: 72
// F8 reads as 0xF872.
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What a receiver reads from a burst: preamble fields and the chunk's payload.
struct Unpacked {
  uint32_t sync = 0;
  uint16_t pc = 0, pd = 0;
  uint8_t chunkList[5] = {};
  uint16_t chunkSync = 0, length = 0;
  std::vector<uint8_t> payload;  // `length` bytes, halves of each word put back
  // Starts true and is only ever ANDed, so a single non-zero fill byte clears it for good.
  bool fillZero = true;          // chunk fill and the rest of the period
};

// `buf` must hold at least the 16 preamble bytes. A `period` of 0 skips the check of the bytes
// after the burst.
Unpacked unpack(const uint8_t *buf, uint32_t packedLen, uint32_t period) {
  Unpacked u;
  // The preamble's 16-bit words are little endian.
  u.sync = static_cast<uint32_t>(le16(buf)) << 16 | le16(buf + 2);
  u.pc = le16(buf + 4);
  u.pd = le16(buf + 6);
  // The list is stored as 16-bit words too, so neighbouring bytes are swapped: entry 0 is at byte
  // 9, entry 1 at byte 8, entry 4 at byte 13.
  for (int k = 0; k < 5; ++k) u.chunkList[k] = buf[8 + (k ^ 1)];
  for (uint32_t k = packedLen; k < period; ++k) u.fillZero &= buf[k] == 0;
  // 16 bytes of preamble and 4 of chunk header: anything shorter has no chunk to read. This also
  // keeps packedLen - 16 below from wrapping.
  if (packedLen < 20) return u;
  const uint8_t *chunk = buf + 16;
  u.chunkSync = le16(chunk);
  u.length = le16(chunk + 2);
  std::vector<uint8_t> words;
  for (uint32_t at = 4; at + 4 <= packedLen - 16; at += 4) {
    const uint8_t *w = chunk + at;
    // Undoes the swap of 16-bit halves: bytes stored as 2 3 0 1 come back as 0 1 2 3.
    for (uint8_t b : {w[2], w[3], w[0], w[1]}) words.push_back(b);
  }
  // A length larger than the burst can carry leaves the payload empty, and the caller's size check
  // then fails instead of this code reading past `words`.
  if (words.size() >= u.length) {
    u.payload.assign(words.begin(), words.begin() + u.length);
    // What follows the payload is chunk padding. A 4000-byte frame has a 4016-byte chunk, so 4016
    // - 4 - 4000 = 12 bytes must be zero.
    for (size_t k = u.length; k < words.size(); ++k) u.fillZero &= words[k] == 0;
  }
  return u;
}

// Neighbouring bytes differ by 37 and the pattern repeats only after 256 bytes, so swapped or
// shifted bytes show up in the comparison.
std::vector<uint8_t> frameBytes(size_t n) {
  std::vector<uint8_t> f(n);
  for (size_t k = 0; k < n; ++k) f[k] = static_cast<uint8_t>(k * 37 + 11);
  return f;
}

// A packer set up for one line or four, state as the component would want
// pass-through.
struct Packer {
  ZorhdHdmiPacker p{};
  Packer(bool four, uint32_t frameBytes, uint32_t rate, uint32_t samples) {
    // Has to be set before set-up, which in the core state returns 0 and provides no buffer.
    p.state = ZOR_HDMI_PACKER_STATE_HD;
    p.fourI2S = four ? 1 : 0;
    zortest::OutputCapture quiet;
    // The result is dropped here; tests look at p.initialised before they touch the buffer. The
    // null context means that no component is involved.
    zorOmxHdmiPackerSetUp(&p, nullptr, frameBytes, rate, samples);
  }
  ~Packer() { zorOmxHdmiPackerRelease(&p); }
};

TEST(HdmiPacker, FramesRoundTripThroughTheBurst) {
  struct Case {
    const char *name;
    bool four;
    uint32_t bytes, rate, samples;
    uint32_t packedLen, pd;
    uint16_t pc;
  };
  // The high byte of pc follows the period in samples: 2048 gives 2, 4096 gives 3 and 8192 gives
  // 4. pd is 8 plus the payload rounded up to 16, so 3999 bytes give 8 + 4000 = 4008.
  const Case cases[] = {
      {"4000 bytes, 512 at 48 kHz", false, 4000, 48000, 512, 4032, 4008, 0x0211},
      {"3999 bytes (rounded to 4000)", false, 3999, 48000, 512, 4032, 4008, 0x0211},
      {"2032 bytes, 1024 at 96 kHz", false, 2032, 96000, 1024, 2064, 2040, 0x0211},
      {"10000 bytes, 4096 at 48 kHz", false, 10000, 48000, 4096, 10032, 10008, 0x0311},
      {"30000 bytes, four lines", true, 30000, 48000, 512, 30032, 30008, 0x0411},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Packer pk(c.four, c.bytes, c.rate, c.samples);
    ASSERT_EQ(pk.p.initialised, 1u);
    ASSERT_EQ(pk.p.bufSize, c.four ? ZOR_HDMI_PACKER_BUF_FOUR : ZOR_HDMI_PACKER_BUF_SINGLE);
    const std::vector<uint8_t> f = frameBytes(c.bytes);
    // Stale bytes from an earlier, larger frame must not reach the output.
    std::memset(pk.p.buf, 0xA5, pk.p.bufSize);
    zorOmxHdmiPackFrame(&pk.p, f.data(), c.bytes);
    ASSERT_EQ(pk.p.packedLen, c.packedLen);
    if (c.bytes == 4000) {
      const uint8_t first[4] = {0x72, 0xF8, 0x1F, 0x4E};
      EXPECT_EQ(std::memcmp(pk.p.buf, first, 4), 0);
    }
    // Passing the whole period makes unpack check the tail after the burst as well, where leftover
    // 0xA5 bytes would show.
    const Unpacked u = unpack(pk.p.buf, pk.p.packedLen, pk.p.PackFrmSize);
    // The bytes 72 F8 1F 4E are the words F872 and 4E1F, joined with the first one high.
    EXPECT_EQ(u.sync, 0xF8724E1Fu);
    EXPECT_EQ(u.pc, c.pc);
    EXPECT_EQ(u.pd, c.pd);
    EXPECT_EQ(u.chunkList[0], 1);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(u.chunkList[k], 0);
    EXPECT_EQ(u.chunkSync, 0xFEFE);
    EXPECT_EQ(u.length, (c.bytes + 3) / 4 * 4);
    ASSERT_EQ(u.payload.size(), u.length);
    // Covers the frame's own bytes; the loop below checks the padding up to a multiple of 4, one
    // byte for the 3999-byte frame.
    EXPECT_TRUE(std::equal(f.begin(), f.end(), u.payload.begin()));
    for (size_t k = c.bytes; k < u.payload.size(); ++k) EXPECT_EQ(u.payload[k], 0);
    EXPECT_TRUE(u.fillZero);
  }
}

TEST(HdmiPacker, FramesThatDoNotFitAreNotPacked) {
  struct Case {
    const char *name;
    bool four;
    uint32_t bytes;
  };
  // Lengths are 16-bit: 65520 is the largest payload whose preamble length
  // (8 + payload rounded to 16) still fits.
  for (const Case &c : {Case{"over the one-line buffer", false, 40000}, Case{"empty", false, 0},
                        Case{"payload length past 16 bits", true, 65521}, Case{"largest payload", true, 65520}}) {
    SCOPED_TRACE(c.name);
    // Set up for 4000 bytes whatever the case, so it is the packing call that has to refuse the
    // frame.
    Packer pk(c.four, 4000, 48000, 512);
    ASSERT_EQ(pk.p.initialised, 1u);
    const std::vector<uint8_t> f = frameBytes(c.bytes);
    zorOmxHdmiPackFrame(&pk.p, f.data(), c.bytes);
    if (c.bytes == 65520) {
      // 65520 + 4 bytes of header is 65524, padded to 65536. One byte more would round the payload
      // itself to 65536, and 8 + 65536 no longer fits in 16 bits.
      EXPECT_EQ(pk.p.packedLen, 16u + 65536u);
      EXPECT_EQ(unpack(pk.p.buf, pk.p.packedLen, 0).pd, 65528u);
    } else {
      EXPECT_EQ(pk.p.packedLen, 0u);
    }
  }
  // The chunk alone: no type past 4, no empty payload.
  uint8_t buf[32] = {};
  uint32_t n = 0;
  EXPECT_EQ(PackChunkData(5, buf, 4, buf, &n), 0u);
  EXPECT_EQ(PackChunkData(0, buf, 0, buf, &n), 0u);
  ASSERT_EQ(PackChunkData(4, buf, 4, buf + 8, &n), 1u);
  // 4 bytes of header and 4 of payload, padded from 8 to 16; written at buf + 8, they end at byte
  // 24 of 32.
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(le16(buf + 8), 0xFAFA);
}

TEST(HdmiPacker, PreambleTypesAndRepetitionCodes) {
  struct Case {
    uint32_t selector, period;
    uint16_t pc;
  };
  // With selector 3 the high byte counts doublings from 512: 1024 gives 1 and 16384 gives 5. 3000
  // is not one of these periods and gets the same code as 512.
  for (const Case &c : {Case{0, 0, 0x000B}, Case{1, 0, 0x010C}, Case{2, 0, 0x020D}, Case{3, 512, 0x0011},
                        Case{3, 1024, 0x0111}, Case{3, 16384, 0x0511}, Case{3, 3000, 0x0011}}) {
    uint8_t buf[16];
    ASSERT_EQ(CreatePreamble(16, 100, 0, 33, 0, 1, c.selector, c.period, 0, buf, 1), 16u);
    // A length of 16 stops unpack after the preamble, which is all that this buffer holds.
    const Unpacked u = unpack(buf, 16, 0);
    EXPECT_EQ(u.pc, c.pc) << c.selector << " " << c.period;
    // Each non-zero length is rounded up to 16 before it is added: 100 to 112, 33 to 48, and 16
    // stays. The zero length adds nothing and takes no slot in the list.
    EXPECT_EQ(u.pd, 8 + 112 + 48 + 16);
    EXPECT_EQ(u.chunkList[0], 1);
    EXPECT_EQ(u.chunkList[1], 3);
    EXPECT_EQ(u.chunkList[2], 5);
    EXPECT_EQ(u.chunkList[3], 0);
  }
  // Three-byte words reversed, the length rounded up to 16.
  uint8_t w[16];
  for (int k = 0; k < 16; ++k) w[k] = static_cast<uint8_t>(k);
  ReverseByteOrder(w, 10, 24, 0);
  // Length 10 becomes 16, which holds five whole three-byte words; the last byte, 15, belongs to
  // none and stays put.
  const uint8_t want[16] = {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15};
  EXPECT_EQ(std::memcmp(w, want, 16), 0);
}

// Set-up: only when pass-through is wanted, again only when the timing
// changes; the decoder information shows it; a failure falls back to the
// core digital output.
TEST(HdmiPacker, SetUpPublishesOrFallsBack) {
  zortest::Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  // The thread keeps its packer in the core digital-output state.
  EXPECT_EQ(c.ctx()->hdmiPacker.state, ZOR_HDMI_PACKER_STATE_CORE);
  // Asks the component again on each call, so every check sees what has been published up to that
  // point.
  auto info = [&] {
    OMX_AUDIO_CONFIG_ZORHDDECODERINFOTYPE i{};
    i.nSize = sizeof i;
    EXPECT_EQ(c.h()->GetParameter(c.h(), OMX_IndexConfigAudioZorhdDecoderInfo, &i), OMX_ErrorNone);
    return i;
  };
  EXPECT_EQ(info().FsI2S, 0u);
  EXPECT_EQ(info().hdmiI2sMode, 0u);

  zortest::OutputCapture quiet;
  ZorhdHdmiPacker p{};
  p.state = ZOR_HDMI_PACKER_STATE_CORE;
  EXPECT_EQ(zorOmxHdmiPackerSetUp(&p, c.ctx(), 4000, 48000, 512), 0u);
  EXPECT_EQ(p.buf, nullptr);
  p.state = ZOR_HDMI_PACKER_STATE_HD;
  ASSERT_EQ(zorOmxHdmiPackerSetUp(&p, c.ctx(), 4000, 48000, 512), 1u);
  EXPECT_EQ(p.alignFlag, 1u);
  EXPECT_EQ(info().FsI2S, 192000u);
  EXPECT_EQ(info().PackFrmSize, 8192u);
  EXPECT_EQ(info().hdmiI2sMode, 1u);
  // Kept to show that a second set-up with equal timing leaves the buffer where it was.
  uint8_t *buf = p.buf;
  EXPECT_EQ(zorOmxHdmiPackerSetUp(&p, c.ctx(), 4000, 48000, 512), 1u);
  EXPECT_EQ(p.buf, buf);  // same timing: not set up again
  // Drops the earlier output, so the message looked for below can only come from the failing
  // set-up.
  quiet.clear();
  // 32 kHz has no one-line timing, so this set-up fails after one that worked and has to withdraw
  // the mode already published.
  EXPECT_EQ(zorOmxHdmiPackerSetUp(&p, c.ctx(), 4000, 32000, 512), 0u);
  EXPECT_NE(quiet.text().find("SingleI2sMode init Fail,Switch to Core digital output!"), std::string::npos);
  EXPECT_EQ(p.state, ZOR_HDMI_PACKER_STATE_CORE);
  EXPECT_EQ(info().hdmiI2sMode, 0u);
  // This packer is a plain local without the Packer wrapper, so its buffer has to be released by
  // hand.
  zorOmxHdmiPackerRelease(&p);
  EXPECT_EQ(p.buf, nullptr);
}

}  // namespace
