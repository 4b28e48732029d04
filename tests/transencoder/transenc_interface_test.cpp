// Interface, set-up, frame header and bit packer of the trans-encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/bit_writer.h"
#include "transenc_test_util.h"

namespace {

using transenc_test::Encoder;
using transenc_test::readHeader;
using transenc_test::readSubframe;
using zortest::BitWriter;
using zortest::ReferenceReader;

// One zero-filled vector per channel. The count includes the LFE, so callers with one pass main
// channels plus 1.
std::vector<std::vector<int32_t>> silence(int channels, size_t n) {
  return std::vector<std::vector<int32_t>>(static_cast<size_t>(channels), std::vector<int32_t>(n, 0));
}

TEST(TransEncInterface, SizeAndAlignment) {
  zorUInt32 align = 0;
  // The size must not depend on whether the alignment is asked for: the next test passes null and
  // relies on the 16 checked here.
  const zorUInt32 size = ZORTransEnc1m5_Sizeof(&align);
  EXPECT_EQ(align, 16u);
  EXPECT_EQ(ZORTransEnc1m5_Sizeof(nullptr), size);
  // Instance, pool of 65536 words and work area.
  EXPECT_GE(size, sizeof(ZORTransEnc1m5Instance) + 65536u * 4 + sizeof(zortransenc::TransEncWork));
  EXPECT_STREQ(ZORTransEnc1m5_GetVersion(), "3.80.08.0");
  EXPECT_STREQ(zor_transcoder_lib_version_string, "3.80.08.0");
}

TEST(TransEncInterface, InitializeRefusesNullAndMisalignedBlocks) {
  const zorUInt32 size = ZORTransEnc1m5_Sizeof(nullptr);
  // The 16 spare bytes keep the full size available behind block + 8, so that pointer is refused
  // for its alignment alone. Success hands back the very pointer passed in, which leaves the
  // memory with the caller to free.
  void *block = std::aligned_alloc(16, size + 16);
  EXPECT_EQ(ZORTransEnc1m5_Initialize(nullptr), nullptr);
  EXPECT_EQ(ZORTransEnc1m5_Initialize(static_cast<char *>(block) + 8), nullptr);
  EXPECT_EQ(ZORTransEnc1m5_Initialize(block), block);
  std::free(block);
}

TEST(TransEncInterface, FrameSizeOnlyAfterInit) {
  Encoder enc;
  zorUInt32 fsize = 0;
  EXPECT_EQ(ZORTransEnc1m5_GetEncodeFrame_FSIZE(enc.get(), &fsize), 0);
  EXPECT_EQ(ZORTransEnc1m5_GetEncodeFrame_FSIZE(nullptr, &fsize), 0);
  ASSERT_TRUE(enc.init(2, 0, 48000));
  EXPECT_EQ(ZORTransEnc1m5_GetEncodeFrame_FSIZE(enc.get(), &fsize), 1);
  // This is the coded frame in bytes. The output of one call is longer: Encode_Frame reports 2048
  // bytes, as HeaderFieldsAndLength checks.
  EXPECT_EQ(fsize, 2032u);
}

struct RefusedConfig {
  const char *what;
  ZORTransEnc1m5Config config;
};

TEST(TransEncInterface, InitRefusesWhatTheHeaderCannotCarry) {
  // The fields run: channels, LFE flag, source bits, re-initialise flag, rate. The re-initialise
  // flag is 1 in every row, because with 0 an instance that is already set up would keep its
  // set-up and return 1 without applying the new one.
  const RefusedConfig cases[] = {
      {"no channels", {0, 0, 24, 1, 48000, 0}},
      {"six channels", {6, 1, 24, 1, 48000, 0}},
      {"negative channels", {-1, 0, 24, 1, 48000, 0}},
      {"LFE flag 2", {2, 2, 24, 1, 48000, 0}},
      {"18-bit source", {2, 0, 18, 1, 48000, 0}},
      {"32 kHz", {2, 0, 24, 1, 32000, 0}},
      {"24 kHz", {2, 0, 24, 1, 24000, 0}},
      {"22.05 kHz", {2, 0, 24, 1, 22050, 0}},
      {"16 kHz", {2, 0, 24, 1, 16000, 0}},
      {"64 kHz (halves to 32 kHz)", {2, 0, 24, 1, 64000, 0}},
      {"192 kHz (needs decimation first)", {2, 0, 24, 1, 192000, 0}},
      {"176.4 kHz", {2, 0, 24, 1, 176400, 0}},
  };
  for (const auto &c : cases) {
    // A new instance for each row, so the first refusal is seen on one never set up and the second
    // on one that was working.
    Encoder enc;
    EXPECT_EQ(ZORTransEnc1m5_Init(enc.get(), &c.config), 0) << c.what;
    zorUInt32 fsize = 0;
    EXPECT_EQ(ZORTransEnc1m5_GetEncodeFrame_FSIZE(enc.get(), &fsize), 0) << c.what;
    // A refused set-up also ends an earlier one.
    ASSERT_TRUE(enc.init(2, 0, 48000));
    EXPECT_EQ(ZORTransEnc1m5_Init(enc.get(), &c.config), 0) << c.what;
    EXPECT_EQ(enc.encode(silence(2, 512)), 0) << c.what;
  }
  ZORTransEnc1m5Config ok{2, 0, 24, 1, 48000, 0};
  EXPECT_EQ(ZORTransEnc1m5_Init(nullptr, &ok), 0);
  Encoder enc;
  EXPECT_EQ(ZORTransEnc1m5_Init(enc.get(), nullptr), 0);
}

TEST(TransEncInterface, InitWithoutReinitialiseKeepsTheSetUp) {
  Encoder enc;
  ASSERT_TRUE(enc.init(2, 0, 48000));
  // The fourth field is 0, so Init reports success but applies none of this. The instance keeps 2
  // channels, not 5, and sfreq 13 (48 kHz), not 8 (44.1 kHz).
  ZORTransEnc1m5Config other{5, 1, 24, 0, 44100, 0};
  EXPECT_EQ(ZORTransEnc1m5_Init(enc.get(), &other), 1);
  EXPECT_EQ(enc.get()->channels, 2);
  EXPECT_EQ(enc.get()->setup->sfreq, 13);
}

TEST(TransEncInterface, InitWithoutReinitialiseSetsUpAgainAfterDeinitialize) {
  // The banks are gone after de-initialisation: an Init that keeps the set-up
  // must not report success for an instance that can no longer encode.
  Encoder enc;
  ASSERT_TRUE(enc.init(2, 0, 48000));
  ASSERT_EQ(ZORTransEnc1m5_Deinitialize(enc.get()), 1);
  ZORTransEnc1m5Config keep{2, 0, 24, 0, 48000, 0};
  ASSERT_EQ(ZORTransEnc1m5_Init(enc.get(), &keep), 1);
  // The return value of Init alone would not show that the banks are back; only a frame that
  // encodes does.
  EXPECT_GT(enc.encode(silence(2, 512)), 0);
}

TEST(TransEncInterface, EncodeRefusesNullArgumentsAndUnsetInstances) {
  Encoder enc;
  auto in = silence(2, 512);
  EXPECT_EQ(enc.encode(in), 0);  // not set up
  ASSERT_TRUE(enc.init(2, 0, 48000));
  // The second channel starts as null to test a hole inside the pointer array, and is filled in
  // once that has been refused.
  const zorInt32 *ptrs[2] = {in[0].data(), nullptr};
  // 1024 words of 16 bits hold the 2048 bytes one call delivers.
  zorUInt16 out[1024];
  zorUInt32 bytes = 0;
  EXPECT_EQ(ZORTransEnc1m5_Encode_Frame(nullptr, ptrs, out, 512, &bytes), 0);
  EXPECT_EQ(ZORTransEnc1m5_Encode_Frame(enc.get(), nullptr, out, 512, &bytes), 0);
  EXPECT_EQ(ZORTransEnc1m5_Encode_Frame(enc.get(), ptrs, out, 512, &bytes), 0);  // null channel
  ptrs[1] = in[1].data();
  EXPECT_EQ(ZORTransEnc1m5_Encode_Frame(enc.get(), ptrs, nullptr, 512, &bytes), 0);
  EXPECT_EQ(ZORTransEnc1m5_Encode_Frame(enc.get(), ptrs, out, 512, nullptr), 0);
  // The same arguments, now complete, must succeed. This shows that the refusals above came from
  // the missing argument and not from the state of the instance.
  EXPECT_GT(ZORTransEnc1m5_Encode_Frame(enc.get(), ptrs, out, 512, &bytes), 0);
  // After de-initialisation the filter banks are gone: no encoding until the
  // next set-up.
  EXPECT_EQ(ZORTransEnc1m5_Deinitialize(enc.get()), 1);
  EXPECT_EQ(ZORTransEnc1m5_Deinitialize(nullptr), 0);
  EXPECT_EQ(enc.encode(in), 0);
  ASSERT_TRUE(enc.init(2, 0, 48000));
  EXPECT_GT(enc.encode(in), 0);
}

// The first line is what goes into the set-up, the second what must come out. The es flag changes
// pcmr only in the five-channel rows: 24 bits give 5 instead of 6, 20 bits 3, 16 bits 1, while
// four channels keep 6. Rates above 48 kHz take 1024 input samples a frame and carry the sfreq of
// half the rate, so 96000 gives 13 like 48000.
struct HeaderCase {
  int channels, lfe, rate, pcmBits, es;
  uint32_t amode, sfreq, rateCode, lff, pcmr, pchs, bits, frameLength;
};

TEST(TransEncInterface, HeaderFieldsAndLength) {
  const HeaderCase cases[] = {
      {5, 1, 48000, 24, 0, 9, 13, 24, 2, 6, 4, 336, 512},
      {2, 0, 44100, 24, 0, 2, 8, 22, 0, 6, 1, 201, 512},
      {1, 0, 48000, 16, 0, 0, 13, 24, 0, 0, 0, 156, 512},
      {3, 1, 96000, 20, 0, 5, 13, 24, 2, 2, 2, 246, 1024},
      {4, 0, 88200, 24, 1, 8, 8, 22, 0, 6, 3, 291, 1024},
      {5, 0, 48000, 24, 1, 9, 13, 24, 0, 5, 4, 336, 512},
      {5, 0, 48000, 20, 1, 9, 13, 24, 0, 3, 4, 336, 512},
      {5, 1, 44100, 16, 1, 9, 8, 22, 2, 1, 4, 336, 512},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, lfe " << c.lfe << ", " << c.rate);
    Encoder enc;
    ASSERT_TRUE(enc.init(c.channels, c.lfe, c.rate, c.pcmBits, c.es));
    // The header grows by 45 bits per main channel from a base of 111: one channel gives 156, five
    // give 336. The LFE adds nothing here. The count is fixed by the set-up, before any frame is
    // encoded, and is compared again below with what the reader consumed.
    EXPECT_EQ(enc.get()->headerBits, c.bits);
    EXPECT_EQ(enc.get()->frameLength, c.frameLength);
    const int bits = enc.encode(silence(c.channels + c.lfe, c.frameLength));
    ASSERT_GT(bits, 0);
    EXPECT_EQ(enc.bytes(), 2048u);
    EXPECT_EQ(enc.words()[0], 0x7FFE);
    EXPECT_EQ(enc.words()[1], 0x8001);
    const auto bytes = enc.streamBytes();
    // Bytes 2028 to 2047: the last four of the 2032-byte frame and the 16 that fill the output up
    // to 2048.
    for (size_t i = 2048 - 20; i < 2048; ++i) EXPECT_EQ(bytes[i], 0) << i;

    // The reader carries its position, so readHeader must run before readSubframe, which goes on
    // from the bit where the header ended.
    ReferenceReader r(bytes, bytes.size() * 8);
    const auto h = readHeader(r);
    EXPECT_EQ(h.sync, 0x7FFE8001u);
    EXPECT_EQ(h.ftype, 1u);
    EXPECT_EQ(h.shortCount, 31u);
    EXPECT_EQ(h.cpf, 0u);
    EXPECT_EQ(h.nblks, 15u);
    // Stored less one, for a frame of 2032 bytes.
    EXPECT_EQ(h.fsize, 2031u);
    EXPECT_EQ(h.amode, c.amode);
    EXPECT_EQ(h.sfreq, c.sfreq);
    EXPECT_EQ(h.rate, c.rateCode);
    for (uint32_t f : h.flags) EXPECT_EQ(f, 0u);
    EXPECT_EQ(h.extId, 0u);
    EXPECT_EQ(h.ext, 0u);
    EXPECT_EQ(h.aspf, 1u);
    EXPECT_EQ(h.lff, c.lff);
    EXPECT_EQ(h.hflag, 1u);
    EXPECT_EQ(h.filts, 0u);
    EXPECT_EQ(h.vernum, 7u);
    EXPECT_EQ(h.chist, 1u);
    EXPECT_EQ(h.pcmr, c.pcmr);
    EXPECT_EQ(h.sumf + h.sums + h.dialnorm + h.subfs, 0u);
    EXPECT_EQ(h.pchs, c.pchs);
    // pchs is the channel count less one, hence the inclusive bound: 4 means channels 0 to 4.
    for (int ch = 0; ch <= static_cast<int>(c.pchs); ++ch) {
      // Stored less two, for 32 subbands; the 29 below is stored less one, for a first VQ subband
      // of 30. The round-trip test sees the decoder read them back as 32 and 30.
      EXPECT_EQ(h.subs[ch], 30u);
      EXPECT_EQ(h.vqsub[ch], 29u);
      EXPECT_EQ(h.joinx[ch], 0u);
      EXPECT_EQ(h.thuff[ch], 3u);
      EXPECT_EQ(h.shuff[ch], 6u);
      EXPECT_EQ(h.bhuff[ch], 6u);
      EXPECT_EQ(h.sel[0][ch], 1u);
      for (int s = 1; s <= 4; ++s) EXPECT_EQ(h.sel[s][ch], 3u);
      for (int s = 5; s <= 9; ++s) EXPECT_EQ(h.sel[s][ch], 7u);
    }
    EXPECT_EQ(h.bits, c.bits);
    // The subframe ends exactly where the encoder says the frame ends.
    const auto s = readSubframe(r, c.channels, c.lfe == 1);
    // Also less one: two sub-sub-frames, each with its own sync word, checked below.
    EXPECT_EQ(s.ssc, 1u);
    EXPECT_EQ(s.psc, 0u);
    EXPECT_EQ(s.dsync[0], 0xFFFFu);
    EXPECT_EQ(s.dsync[1], 0xFFFFu);
    EXPECT_EQ(s.end, static_cast<size_t>(bits));
    EXPECT_LE(bits, 2032 * 8);
  }
}

TEST(TransEncInterface, HeapInstanceEncodesLikeCallerMemory) {
  ZORTransEnc1m5Instance *heap = ZORTransEnc1m5_Allocate();
  ASSERT_NE(heap, nullptr);
  ZORTransEnc1m5Config cfg{2, 0, 24, 1, 48000, 0};
  ASSERT_EQ(ZORTransEnc1m5_Init(heap, &cfg), 1);
  Encoder enc;
  ASSERT_TRUE(enc.init(2, 0, 48000));
  std::vector<std::vector<int32_t>> in = {transenc_test::tone(512, 1000, 48000, 1e6),
                                          transenc_test::noise(512, 1e5, 3)};
  // Both instances are new and take the same single frame, so neither carries earlier input that
  // could make the outputs differ.
  const zorInt32 *ptrs[2] = {in[0].data(), in[1].data()};
  zorUInt16 out[1024];
  zorUInt32 bytes = 0;
  const int bits = ZORTransEnc1m5_Encode_Frame(heap, ptrs, out, 512, &bytes);
  EXPECT_EQ(bits, enc.encode(in));
  EXPECT_EQ(std::memcmp(out, enc.words().data(), sizeof(out)), 0);
  EXPECT_EQ(ZORTransEnc1m5_Free(heap), 1);
  // Freeing null counts as success, whereas Deinitialize returns 0 for null.
  EXPECT_EQ(ZORTransEnc1m5_Free(nullptr), 1);
}

TEST(TransEncPacker, MatchesAReferenceWriter) {
  std::mt19937 rng(7);
  zorUInt32 words[512];
  std::memset(words, 0xA5, sizeof(words));  // a fresh word is assigned, not ORed
  BitWriter ref;
  // The position in the stream is this pair, starting at 32 and 0. Each call returns the new fb
  // and updates wi, so both must be handed on to the next call.
  zorInt32 fb = 32, wi = 0;
  // Stops while a field of the full 32 bits still fits: the last one starts at bit 16351 at the
  // latest and ends by 16383, inside the 512 words.
  while (ref.bitCount() + 32 < 512 * 32) {
    const int width = static_cast<int>(rng() % 32) + 1;
    // Shifting a 32-bit one by 32 is undefined, so the full width needs its own mask. Values are
    // cut to their width here; wider ones are tried separately below.
    const uint32_t value = rng() & (width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1));
    fb = zortransenc::pack_cbits_singleint(words, value, width, fb, &wi);
    ref.put(value, width);
    ASSERT_EQ(zortransenc::bitPosition(fb, wi), static_cast<zorInt32>(ref.bitCount()));
  }
  ref.align(32);
  const auto &b = ref.bytes();
  // Only words below wi are compared, as the one at wi may be partly filled. The reference bytes
  // are joined with the first as the most significant.
  for (int i = 0; i < wi; ++i) {
    const uint32_t expect = uint32_t{b[4 * i]} << 24 | uint32_t{b[4 * i + 1]} << 16 |
                            uint32_t{b[4 * i + 2]} << 8 | b[4 * i + 3];
    ASSERT_EQ(words[i], expect) << i;
  }
  // Values wider than their field are cut to it.
  zorUInt32 w2[2] = {0, 0};
  zorInt32 wi2 = 0;
  zortransenc::pack_cbits_singleint(w2, 0xFFFFFFFFu, 3, 32, &wi2);
  // Three one bits, placed from the top of the word: 7 << 29.
  EXPECT_EQ(w2[0], 0xE0000000u);
}

TEST(TransEncPacker, NeverWritesPastTheFrame) {
  std::vector<zorUInt32> words(512 + 8, 0x12345678u);
  zorInt32 fb = 32, wi = 0;
  for (int i = 0; i < 600; ++i) fb = zortransenc::pack_cbits_singleint(words.data(), 0x7FFFF, 19, fb, &wi);
  EXPECT_EQ(zortransenc::bitPosition(fb, wi), 600 * 19);  // the position still counts
  for (size_t i = 512; i < words.size(); ++i) EXPECT_EQ(words[i], 0x12345678u) << i;
  const zorInt8 bytes[3] = {1, 127, 5};
  zorUInt32 w3[1] = {0};
  zorInt32 wi3 = 0;
  // Three values of 7 bits each, packed from the top: the shifts are 32 - 7 = 25, then 18, then
  // 11, and the low 11 bits stay zero.
  zortransenc::pack_cbits(w3, bytes, 7, 3, 32, &wi3);
  EXPECT_EQ(w3[0], (1u << 25) | (127u << 18) | (5u << 11));
}

TEST(TransEncSetup, EveryLayoutMapsToItsArrangement) {
  // Indexed by channel count. Entry 0 is a filler that the loop, starting at 1, does not reach.
  const int amodes[6] = {-1, 0, 2, 5, 8, 9};
  const int primary[6] = {0, 1, 2, 3, 4, 5};
  for (int ch = 1; ch <= 5; ++ch) {
    zortransenc::TransEncSetup s{};
    zortransenc::Setup1536000(&s, ch, 0, 24, 48000, 0);
    EXPECT_EQ(s.amode, amodes[ch]);
    EXPECT_EQ(s.primaryChannels, primary[ch]);
    EXPECT_EQ(s.lff, 0);
    // The set-up holds plain values and the header stores them reduced by one: 2032 becomes 2031,
    // 2 sub-sub-frames become 1 and subband 30 becomes 29.
    EXPECT_EQ(s.fsize, 2032);
    EXPECT_EQ(s.subsubframes, 2);
    EXPECT_EQ(s.vqStart, 30);
  }
}

}  // namespace
