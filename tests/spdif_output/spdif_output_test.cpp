// IEC 61937 bursts from builder frames cut by the segmenter: preambles, the
// payload against the frame's own bytes, shares, and the trans-encoder
// queue's bursts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "spdif_output/zor_spdif_output.h"
#include "spdif_output/zor_spdif_pairs.h"
#include "support/bit_writer.h"
#include "support/core_frame_builder.h"
#include "support/frame_segments.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"
#include "transencoder/zor_transencoder_adapter.h"

namespace {

using zortest::CoreFrameHeader;
using zortest::FrameSegments;

// Both words are kept sign-extended from 16 bits, as the controller delivers them, so expected
// values above 0x7FFF must go through s16 before they are compared.
struct Pair {
  int32_t left, right;
  bool operator==(const Pair &o) const { return left == o.left && right == o.right; }
};
using Pairs = std::vector<Pair>;

// A controller over buffers of exactly the capacity (AddressSanitizer sees a
// write past them).
struct Spdif {
  // The fill 0x5555 is non-zero, so padding that the controller forgets to clear shows up in the
  // zero checks of expectPayload. The controller works on these vectors through raw pointers: do
  // not resize them or copy the object after construction.
  std::vector<zorInt32> left = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS, 0x5555);
  std::vector<zorInt32> right = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS, 0x5555);
  zorSPDIFController c{};
  Spdif() {
    zorInt32 *const buffers[2] = {left.data(), right.data()};
    zorSPDIFInitialiseController(&c, buffers);
  }
  // Takes numSamples from the last call as the valid length and copies the words out, because the
  // next share is written from the start of the same buffers.
  Pairs pairs() const {
    Pairs p;
    for (uint32_t i = 0; i < c.output.numSamples; ++i) p.push_back({left[i], right[i]});
    return p;
  }
  Pairs share(uint32_t index, uint32_t parts) {
    zorSPDIFPrepareSubSubFrameOutput(&c, index, parts);
    return pairs();
  }
};

// Example: 0x8001 becomes -32767 and 0xE800 becomes -6144.
int32_t s16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Stream bytes of payload pairs (each word high byte first).
std::vector<uint8_t> bytesOf(const Pairs &p, size_t from) {
  // The masks drop the sign extension: the pair 0x7FFE, -32767 gives the bytes 7F FE 80 01. `from`
  // counts pairs, not bytes, so 2 skips a preamble.
  std::vector<uint8_t> b;
  for (size_t i = from; i < p.size(); ++i) {
    for (int32_t w : {p[i].left, p[i].right}) {
      b.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
      b.push_back(static_cast<uint8_t>(w & 0xFF));
    }
  }
  return b;
}

// The payload starts with `frame` and is zero after it.
void expectPayload(const Pairs &p, size_t from, const std::vector<uint8_t> &frame) {
  // The size assertion has to come before std::equal, which would otherwise read past the end of b
  // when the payload is too short. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  const std::vector<uint8_t> b = bytesOf(p, from);
  ASSERT_GE(b.size(), frame.size());
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), b.begin()));
  for (size_t i = frame.size(); i < b.size(); ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

// The header fields hold one less than the quantity they stand for. NBLKS 15 means 16 blocks of 32
// samples, 512 in all, and 2000 bytes are stored as FSIZE 1999.
CoreFrameHeader header(uint32_t nblks, uint32_t bytes, uint32_t sfreq = 13) {
  CoreFrameHeader h;
  h.nblks = nblks;
  h.fsize = bytes - 1;
  h.sfreq = sfreq;
  return h;
}

TEST(SpdifPassThrough, PreambleAndPayloadByFrameLength) {
  struct Case {
    uint32_t nblks, bytes;
    uint16_t pc, pd;  // pc 0: no preamble
  };
  // Pd is the frame length in bits: 2000 bytes give 16000. In the last two rows the length is not
  // what rules the preamble out: 500 bytes are 4000 bits, far below 256 x 32, so it is the sample
  // count that has no burst kind.
  const Case cases[] = {
      {15, 2000, 0x000B, 16000},
      {15, 2031, 0x000B, 16248},  // 16248 + 128 bits still below the period
      {15, 2032, 0, 0},           // exactly 512 x 32 - 128 bits: the test is strict
      {31, 3000, 0x010C, 24000},
      {63, 6000, 0x020D, 48000},
      {7, 500, 0, 0},             // 256 samples: no burst kind
      {127, 6000, 0, 0},          // 4096 samples, the whole frame in one share
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "NBLKS " << k.nblks << ", " << k.bytes << " bytes");
    const auto frame = zortest::buildCoreFrame(header(k.nblks, k.bytes));
    FrameSegments seg(frame);
    ASSERT_NE(seg.asset(), nullptr);
    Spdif s;
    zorSPDIFSetupCoreSegmentPointer(&s.c, seg.asset());
    ASSERT_EQ(s.c.samplesPerFrame, (k.nblks + 1) * 32);
    const Pairs p = s.share(0, 1);
    // One pair goes out per sample, so the size of a whole-frame share depends on NBLKS alone and
    // not on the number of bytes in the frame.
    ASSERT_EQ(p.size(), (k.nblks + 1) * 32);
    EXPECT_EQ(s.c.output.sampleRate[ZOR_PCM_SLOT_L], 48000u);
    size_t from = 0;
    if (k.pc != 0) {
      EXPECT_EQ(p[0], (Pair{-1934, 0x4E1F}));  // 0xF872 sign-extended
      // Pd passes through s16 because 6000 bytes are 48000 bits, which reads as -17536 in a signed
      // 16-bit word.
      EXPECT_EQ(p[1], (Pair{k.pc, s16(k.pd)}));
      from = 2;
    }
    // A 2000-byte frame fills 500 pairs; with the two preamble pairs that leaves 10 of the 512 to
    // be zero. Without a preamble the frame starts at pair 0.
    expectPayload(p, from, frame);
  }
}

TEST(SpdifPassThrough, SharesContinueThePayload) {
  const auto frame = zortest::buildCoreFrame(header(15, 2000));
  FrameSegments seg(frame);
  Spdif whole;
  zorSPDIFSetupCoreSegmentPointer(&whole.c, seg.asset());
  const Pairs all = whole.share(0, 1);
  // Each division starts from a fresh controller on the same segment, so set-up must not use the
  // segment up. The preamble belongs to the first share only: with 16 parts that share holds two
  // preamble pairs and 30 payload pairs, and the later ones carry 32 payload pairs each.
  for (uint32_t parts : {2u, 4u, 16u}) {
    Spdif s;
    zorSPDIFSetupCoreSegmentPointer(&s.c, seg.asset());
    Pairs joined;
    for (uint32_t i = 0; i < parts; ++i) {
      const Pairs p = s.share(i, parts);
      ASSERT_EQ(p.size(), 512 / parts);
      joined.insert(joined.end(), p.begin(), p.end());
    }
    EXPECT_EQ(joined, all) << parts << " parts";
  }
  // Parts 0 gives nothing.
  Spdif s;
  zorSPDIFSetupCoreSegmentPointer(&s.c, seg.asset());
  EXPECT_TRUE(s.share(0, 0).empty());
}

TEST(SpdifPassThrough, FourteenBitCoreIsSentAsItsOwnWords) {
  const CoreFrameHeader h = header(15, 2000);
  const auto frame = zortest::buildCoreFrame(h, zortest::Layout::kBE14);
  FrameSegments seg(frame);
  ASSERT_NE(seg.asset(), nullptr);
  Spdif s;
  zorSPDIFSetupCoreSegmentPointer(&s.c, seg.asset());
  EXPECT_EQ(s.c.stream14Bit, 1u);
  // The 14-bit units go out sign-extended to 16 bits. 0x2800 has bit 13 set, so it becomes 0xE800;
  // 0x1FFF has it clear and stays as it is.
  const Pairs p = s.share(0, 1);
  ASSERT_EQ(p.size(), 512u);
  // No preamble; the 14-bit sync's second unit 0x2800 reads 0xE800.
  EXPECT_EQ(p[0], (Pair{0x1FFF, s16(0xE800)}));
  expectPayload(p, 0, frame);
}

TEST(SpdifPassThrough, UnusableFramesGiveNoPairsAndTheNextIsSent) {
  Spdif s;
  // The capture has to exist before the set-up and share calls, since the message about the rate
  // is looked for in what they print.
  zortest::OutputCapture log;
  // NBLKS 4 is 5 x 32 = 160 samples. The segmenter still delivers an asset for it, so it is the
  // controller that has to refuse the frame, and for every share.
  const auto shortBlocks = zortest::buildCoreFrame(header(4, 400));
  FrameSegments a(shortBlocks);
  ASSERT_NE(a.asset(), nullptr);
  zorSPDIFSetupCoreSegmentPointer(&s.c, a.asset());
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(s.share(i, 4).empty());

  const auto unknownRate = zortest::buildCoreFrame(header(15, 1000, 5));
  FrameSegments b(unknownRate);
  ASSERT_NE(b.asset(), nullptr);
  zorSPDIFSetupCoreSegmentPointer(&s.c, b.asset());
  EXPECT_TRUE(s.share(0, 1).empty());
  EXPECT_NE(log.text().find("Unknown Sampling Rate 5"), std::string::npos);

  // The same controller is used again: nothing left over from the two refused frames may block
  // this one. 1000 bytes give Pd 8000.
  const auto good = zortest::buildCoreFrame(header(15, 1000));
  FrameSegments c(good);
  zorSPDIFSetupCoreSegmentPointer(&s.c, c.asset());
  const Pairs p = s.share(0, 1);
  ASSERT_EQ(p.size(), 512u);
  EXPECT_EQ(p[1], (Pair{0x000B, 8000}));
}

TEST(SpdifPassThrough, SegmentTooShortForTheHeaderFailsTheSetUp) {
  std::vector<uint32_t> words = {0x7FFE8001u, 0xFFFFFFFFu, 0, 0};  // NBLKS 127
  zorBitstreamSegment seg{};
  zorBitstreamInitSegment(words.data(), 2, &seg);
  // Counted from the sync, NBLKS ends at bit 46, FSIZE at 60, AMODE at 66 and SFREQ at 70, so a
  // 64-bit segment breaks off inside AMODE.
  const zorBitstreamPosition end{2, 0};  // 64 bits: SFREQ is not reached
  zorBitstreamSetEndToPosition(&seg, &end);
  zorAssetSegments asset{};
  asset.bPresent[ZOR_ASSET_CORE] = 1;
  asset.pSegment[ZOR_ASSET_CORE] = &seg;
  Spdif s;
  zorSPDIFSetupCoreSegmentPointer(&s.c, &asset);
  // NBLKS itself was readable and would mean 4096 samples. A header that fails later must not
  // leave that count behind, or the next share would send pairs.
  EXPECT_EQ(s.c.samplesPerFrame, 0u);
  EXPECT_TRUE(s.share(0, 1).empty());
  // And a frame without a core gives nothing either.
  zorAssetSegments none{};
  zorSPDIFSetupCoreSegmentPointer(&s.c, &none);
  EXPECT_EQ(s.c.corePresent, 0u);
  EXPECT_TRUE(s.share(0, 1).empty());
}

// A substream-only frame carrying `core` as its asset's core, with the
// asset's data starting at `residue` mod 4 and foreign bytes right after it.
std::vector<uint8_t> substreamWithCoreAt(const std::vector<uint8_t> &coreFrame, uint32_t residue) {
  std::vector<uint8_t> core = coreFrame;
  // Writes the substream sync over the first four bytes, high byte first. Only the copy changes,
  // so the caller can still compare the output with the original frame.
  for (int i = 0; i < 4; ++i) core[i] = static_cast<uint8_t>(zortest::kSubstreamCoreSync >> (24 - 8 * i));
  // Reserved header bits are added a byte at a time to move the asset's offset until it has the
  // wanted residue. If none of the eight paddings gives it, the result is empty, and callers must
  // check for that.
  for (uint32_t pad = 0; pad < 64; pad += 8) {
    zortest::SubstreamRecord desc;
    zortest::AssetRecord a;
    a.sampleRateCode = 13;
    a.componentsMask = 0x010;
    a.coreSize = static_cast<uint16_t>(core.size());
    a.coreSyncDistanceCode = 0;
    a.data = core;
    desc.assets = {a};
    desc.reservedHeaderBits = pad;
    // These bytes are non-zero on purpose: if the controller reads beyond the core, they land
    // where expectPayload demands zeros.
    desc.trailing = {0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x78, 0x9A};
    const zortest::BuiltSubstream b = zortest::buildSubstream(desc);
    if (b.assetOffset[0] % 4 == residue) return b.bytes;
  }
  return {};
}

TEST(SpdifPassThrough, SubstreamCoreSendsItsOwnBytesWithTheCoreSync) {
  // Every byte alignment of the asset, an even and an odd frame size.
  for (uint32_t residue : {0u, 1u, 2u, 3u}) {
    // 2001 bytes are 500 full pairs and one byte, so the last pair used holds one frame byte and
    // three zero bytes. Pd is then 16008.
    for (uint32_t bytes : {2000u, 2001u}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes at " << residue << " mod 4");
      const auto core = zortest::buildCoreFrame(header(15, bytes));
      const auto frame = substreamWithCoreAt(core, residue);
      ASSERT_FALSE(frame.empty());
      FrameSegments seg(frame);
      ASSERT_NE(seg.asset(), nullptr);
      ASSERT_TRUE(seg.asset()->bPresent[ZOR_ASSET_EXSS_CORE]);
      Spdif s;
      zorSPDIFSetupCoreSegmentPointer(&s.c, seg.asset());
      EXPECT_EQ(s.c.coreFromSubstream, 1u);
      const Pairs p = s.share(0, 1);
      ASSERT_EQ(p.size(), 512u);
      EXPECT_EQ(p[1], (Pair{0x000B, s16(bytes * 8)}));
      EXPECT_EQ(p[2], (Pair{0x7FFE, s16(0x8001)}));
      expectPayload(p, 2, core);  // the original core, sync included; no foreign bytes
    }
  }
}

// A substream core whose FSIZE + 1 is under the four bytes of a sync word:
// the burst carries exactly those bytes (Pd counts them), zeros after.
TEST(SpdifPassThrough, SubstreamCoreShorterThanItsSyncGetsNoSyncSwap) {
  // Four is the first size that holds a whole sync word, so the swap to the core sync is expected
  // there and not at 1 to 3.
  for (uint32_t bytes : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes");
    zortest::BitWriter w;
    w.put(zortest::kSubstreamCoreSync, 32);
    w.put(1, 1), w.put(31, 5), w.put(0, 1);  // FTYPE, SHORT, CPF
    w.put(15, 7);                            // NBLKS: 512 samples
    w.put(bytes - 1, 14);                    // FSIZE
    w.put(9, 6), w.put(13, 4);               // AMODE, SFREQ 48 kHz
    while (w.byteCount() < 64) w.put(0xA5, 8);
    // The reader's own form: host-order words, zeroed padding after.
    std::vector<uint32_t> words(w.byteCount() / 4 + 2, 0);
    // Packs the bytes high byte first: byte 0 goes to bits 31 to 24 of word 0, byte 3 to bits 7 to
    // 0.
    for (size_t i = 0; i < w.byteCount(); ++i) words[i / 4] |= uint32_t{w.bytes()[i]} << (24 - 8 * (i % 4));
    zorBitstreamSegment seg{};
    zorBitstreamInitSegment(words.data(), static_cast<zorUInt32>(w.byteCount() / 4), &seg);
    const zorBitstreamPosition end{static_cast<zorUInt32>(w.byteCount() / 4), 0};
    zorBitstreamSetEndToPosition(&seg, &end);
    zorAssetSegments asset{};
    asset.bPresent[ZOR_ASSET_EXSS_CORE] = 1;
    asset.pSegment[ZOR_ASSET_EXSS_CORE] = &seg;
    Spdif s;
    zorSPDIFSetupCoreSegmentPointer(&s.c, &asset);
    ASSERT_EQ(s.c.coreFromSubstream, 1u);
    const Pairs p = s.share(0, 1);
    ASSERT_EQ(p.size(), 512u);
    EXPECT_EQ(p[1], (Pair{0x000B, s16(bytes * 8)}));
    // The 0xA5 filler follows in the segment, so a burst that ignored FSIZE would show it after
    // these bytes.
    std::vector<uint8_t> sent(w.bytes().begin(), w.bytes().begin() + bytes);
    if (bytes == 4) sent = {0x7F, 0xFE, 0x80, 0x01};
    expectPayload(p, 2, sent);
  }
}

// ---- Bursts of the trans-encoder queue ----

struct QueueFixture {
  std::unique_ptr<zorTransEncoderState> te = std::make_unique<zorTransEncoderState>();
  QueueFixture() {
    std::memset(te.get(), 0, sizeof *te);
    te->sampleRate = 48000;
  }
  void push(uint32_t fsize, uint16_t seed, uint32_t valid = 1) {
    // Appends at queueCount without a bound check; the tests queue at most two frames.
    zorTransEncoderFrame &e = te->queue[te->queueCount++];
    e.fsize = fsize;
    e.byteCount = 2048;
    // The first fsize / 2 words get a pattern that wraps at 16 bits, the rest are 0. With fsize
    // 2032 that is 1016 pattern words and 8 zero words, 2048 bytes in all.
    for (uint32_t i = 0; i < 1024; ++i) e.data[i] = static_cast<uint16_t>(i < fsize / 2 ? seed + i * 7 : 0);
    e.valid = valid;
  }
};

TEST(SpdifTranscoderOutput, QueuedFramesBecomeBurstsOf512Pairs) {
  for (uint32_t withPreamble : {1u, 0u}) {
    SCOPED_TRACE(withPreamble);
    QueueFixture q;
    q.push(2032, 0x7FFE);
    q.push(2032, 0x1234);
    Spdif s;
    zorSPDIFPrepareTranscoderOutput(&s.c, q.te.get(), withPreamble);
    const Pairs p = s.pairs();
    ASSERT_EQ(p.size(), 1024u);
    EXPECT_EQ(q.te->queueCount, 0u);
    for (int f = 0; f < 2; ++f) {
      const Pair *b = p.data() + 512 * f;
      // Read after the queue was drained: the call resets queueCount, while the entries keep their
      // data, and the comparison relies on that.
      const uint16_t *data = q.te->queue[f].data;
      const int at = withPreamble ? 2 : 0;
      if (withPreamble) {
        EXPECT_EQ(b[0], (Pair{-1934, 0x4E1F}));
        // 2032 bytes give Pd 16256. A pass-through frame of this length gets no preamble, but a
        // queued frame does: the strict length test is not applied here.
        EXPECT_EQ(b[1], (Pair{0x000B, 16256}));
      } else {
        // Without a preamble the data moves up two pairs, and the two spare pairs fall at the end
        // of the burst.
        EXPECT_EQ(b[510], (Pair{0, 0}));
        EXPECT_EQ(b[511], (Pair{0, 0}));
      }
      // 510 pairs are 1020 words: the 1016 of the frame and four of its zero words.
      for (int j = 0; j < 510; ++j)
        ASSERT_EQ(b[at + j], (Pair{s16(data[2 * j]), s16(data[2 * j + 1])})) << "pair " << j;
    }
  }
}

TEST(SpdifTranscoderOutput, InvalidEntryRateAndEmptyQueue) {
  QueueFixture q;
  // An entry marked invalid still takes up its 512 pairs, which keeps the output timing, but its
  // preamble pairs are zero even though a preamble is asked for.
  q.push(0, 0, 0);
  q.te->sampleRate = 96000;
  Spdif s;
  zorSPDIFPrepareTranscoderOutput(&s.c, q.te.get(), 1);
  Pairs p = s.pairs();
  ASSERT_EQ(p.size(), 512u);
  EXPECT_EQ(p[0], (Pair{0, 0}));
  EXPECT_EQ(p[1], (Pair{0, 0}));
  EXPECT_EQ(s.c.output.sampleRate[ZOR_PCM_SLOT_L], 48000u);
  EXPECT_EQ(s.c.output.sampleRate[0], 48000u);

  // The first call emptied the queue. The second therefore gives no pairs, yet it still updates
  // the rate, here from 88200 to 44100.
  q.te->sampleRate = 88200;
  zorSPDIFPrepareTranscoderOutput(&s.c, q.te.get(), 1);
  EXPECT_EQ(s.c.output.numSamples, 0u);
  EXPECT_EQ(s.c.output.sampleRate[ZOR_PCM_SLOT_R], 44100u);
}

TEST(SpdifOutput, PreambleKindsAndRateCodes) {
  Spdif s;
  struct K {
    uint32_t kind, period;
    uint16_t pc;
  };
  // For kind 3 the high byte of Pc is the power of two by which the period exceeds 2048: 65536 /
  // 2048 = 32 = 2^5 gives 0x0511. A period outside that series, such as 1000, is coded like 2048.
  // Kind 4 gets Pc 0, while the sync words and Pd are still written.
  for (const K &k : {K{0, 2048, 0x000B}, K{1, 4096, 0x010C}, K{2, 8192, 0x020D}, K{3, 2048, 0x0011},
                     K{3, 4096, 0x0111}, K{3, 65536, 0x0511}, K{3, 1000, 0x0011}, K{4, 2048, 0}}) {
    zorSPDIFPrepareIECHeader(&s.c, k.kind, 100, k.period);
    EXPECT_EQ(s.c.preamble[0], 0xF872);
    EXPECT_EQ(s.c.preamble[1], 0x4E1F);
    EXPECT_EQ(s.c.preamble[2], k.pc) << k.kind << " " << k.period;
    EXPECT_EQ(s.c.preamble[3], 800);
  }
  zorSPDIFPrepareIECHeader(&s.c, 0, 9000, 2048);
  // 72000 bits do not fit in 16; the low part, 6464, is kept.
  EXPECT_EQ(s.c.preamble[3], (9000 * 8) & 0xFFFF);

  const uint32_t known[][2] = {{1, 8000},   {2, 16000}, {3, 32000}, {6, 11025}, {7, 22050},
                               {8, 44100}, {11, 12000}, {12, 24000}, {13, 48000}};
  for (const auto &r : known) {
    zorUInt32 rate = 1;
    EXPECT_EQ(zorSPDIFConvertSFREQ(r[0], &rate), 1);
    EXPECT_EQ(rate, r[1]);
  }
  zortest::OutputCapture log;
  for (uint32_t code : {0u, 4u, 5u, 9u, 10u, 14u, 15u, 99u}) {
    // Starts at 1 so that the 0 expected for an unknown code must have been written by the call.
    zorUInt32 rate = 1;
    EXPECT_EQ(zorSPDIFConvertSFREQ(code, &rate), 0);
    EXPECT_EQ(rate, 0u);
  }
  EXPECT_NE(log.text().find("Unknown Sampling Rate 99"), std::string::npos);

  zorSPDIFPrepareBlankIECHeaderOutput(&s.c);
  // Comparing the whole vector also fixes the length: the blank header is exactly two pairs.
  EXPECT_EQ(s.pairs(), (Pairs{{0, 0}, {0, 0}}));
  EXPECT_EQ(s.c.output.speakerMask, 0x6u);
  EXPECT_EQ(s.c.output.bitWidth[ZOR_PCM_SLOT_L], 16);
}

}  // namespace

namespace {

// Buffers at capacity with guard words after them: no request may reach
// the guards, whatever it asks for.
TEST(SpdifCapacity, LargestRequestsStopAtTheBuffersEnd) {
  constexpr zorInt32 kGuard = 0x5A5A5A5A;
  constexpr size_t kGuards = 64;
  std::vector<zorInt32> left(ZOR_SPDIF_BUFFER_WORDS + kGuards, kGuard);
  std::vector<zorInt32> right(ZOR_SPDIF_BUFFER_WORDS + kGuards, kGuard);
  zorInt32 *const buffers[2] = {left.data(), right.data()};
  zorSPDIFController c{};
  zorSPDIFInitialiseController(&c, buffers);
  // Both buffers have the same length, so one index serves for the two; it starts at the first
  // word past the capacity.
  auto guardsIntact = [&] {
    for (size_t i = ZOR_SPDIF_BUFFER_WORDS; i < left.size(); ++i)
      if (left[i] != kGuard || right[i] != kGuard) return false;
    return true;
  };
  // NBLKS 127 with the largest frame, the whole frame in one share.
  const auto frame = zortest::buildCoreFrame(header(127, 16384));
  FrameSegments seg(frame);
  ASSERT_NE(seg.asset(), nullptr);
  zorSPDIFSetupCoreSegmentPointer(&c, seg.asset());
  zorSPDIFPrepareSubSubFrameOutput(&c, 0, 1);
  // 16384 bytes is the largest length FSIZE can state in 14 bits, and at four bytes a pair it
  // fills the 4096 pairs exactly.
  EXPECT_EQ(c.output.numSamples, 4096u);
  EXPECT_TRUE(guardsIntact());
  // Two queued frames fill 1024 pairs; entries claiming more than they hold
  // are cut at their own size.
  QueueFixture q;
  q.push(2032, 1);
  q.push(2032, 2);
  q.te->queue[1].byteCount = 1u << 20;
  zorSPDIFPrepareTranscoderOutput(&c, q.te.get(), 1);
  EXPECT_EQ(c.output.numSamples, 1024u);
  EXPECT_TRUE(guardsIntact());
}

}  // namespace

namespace {

TEST(SpdifPairs, VectorAndPlainFormsGiveTheSameWords) {
  std::mt19937 rng(3);
  // The furthest pair needs 1025 words at a non-zero offset, starting at word 3, so 1028 of the
  // 1100 are in reach.
  std::vector<zorUInt32> words(1100);
  for (auto &w : words) w = static_cast<zorUInt32>(rng());
  for (zorUInt32 offset = 0; offset < 32; ++offset) {
    for (zorUInt32 n : {0u, 1u, 7u, 8u, 33u, 510u, 1024u}) {
      // The extra element keeps its 99, so comparing whole vectors also catches a write past n
      // made by one form alone, including for n = 0.
      std::vector<zorInt32> l1(n + 1, 99), r1(n + 1, 99), l2(n + 1, 99), r2(n + 1, 99);
      zorSPDIFSplitPairs(words.data() + 3, offset, l1.data(), r1.data(), n);
      zorSPDIFSplitPairsPlain(words.data() + 3, offset, l2.data(), r2.data(), n);
      ASSERT_EQ(l1, l2) << offset << " " << n;
      ASSERT_EQ(r1, r2) << offset << " " << n;
    }
  }
  // Pair 0 at offset 8 is the 32 bits after the first byte.
  const zorUInt32 two[2] = {0x11223344u, 0x55667788u};
  zorInt32 l = 0, r = 0;
  zorSPDIFSplitPairsPlain(two, 8, &l, &r, 1);
  EXPECT_EQ(l, 0x2233);
  EXPECT_EQ(r, 0x4455);
  // Only one word is left from here, so at offset 0 the pair has to come from that word alone.
  zorSPDIFSplitPairsPlain(two + 1, 0, &l, &r, 1);
  EXPECT_EQ(l, 0x5566);
  EXPECT_EQ(r, static_cast<int16_t>(0x7788));
}

}  // namespace
