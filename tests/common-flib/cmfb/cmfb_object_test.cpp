// Filter-bank object: layout from this build's real sizes, argument checks,
// reset, and the analysis argument rules and output layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "cmfb_support.h"
#include "support/output_capture.h"

using cmfbtest::Bank;

// Checks the filter bank as an object in caller-supplied memory, then the analysis calls that use
// it. A bank has to be initialised before use, and deinitialising clears p_xin, after which calls
// are refused with -10012; bad arguments give -10006 and a misaligned block -10003. Failure
// messages are read through an OutputCapture that is created before the failing call. The analysis
// tests compare the object form, which keeps its history in the bank, with the stateless form,
// which reads it from the samples before the input pointer.
TEST(CmfbObject, SizeCoversHeaderHistoryAndPartialSumsOfThisBuild) {
  for (int bands : {32, 64}) {
    // Tries each start address modulo 16 that the build's alignment allows: 0 and 8 when
    // ZOR_ALIGN_BYTES is 8.
    for (size_t misalign = 0; misalign < 16; misalign += ZOR_ALIGN_BYTES) {
      Bank bank(bands, misalign);
      ASSERT_EQ(bank.result(), 0);
      const char *header_end = reinterpret_cast<const char *>(bank.get()) + sizeof(zor_flib_cmfb_i32_t);
      const char *xin = reinterpret_cast<const char *>(bank->p_xin);
      EXPECT_GE(xin, header_end) << "history overlaps the header";
      // The history is aligned to 16 even when the block is not, so the gap after the header
      // varies with misalign and the reported size has to cover the largest one.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(xin) % 16, 0u);
      EXPECT_EQ(bank->p_zout, bank->p_xin + 16 * bands);
      // The partial sums take one word per band right after the 16 * bands history words, and must
      // end inside the block.
      EXPECT_LE(reinterpret_cast<const char *>(bank->p_zout + bands), bank.blockEnd(bands));
      EXPECT_EQ(bank->num_subbands, static_cast<zorUInt32>(bands));
      EXPECT_EQ(bank->ring_index, 0u);
    }
  }
}

TEST(CmfbObject, ArgumentFailures) {
  zortest::OutputCapture out;
  EXPECT_EQ(zor_flib_cmfb_i32_t_sizeof(48), -10006);
  EXPECT_NE(out.text().find("subband_count should be either 32 or 64"), std::string::npos);
  EXPECT_EQ(zor_flib_cmfb_i32_t_initialize(nullptr, 32), -10006);
  EXPECT_NE(out.text().find("ZOR_VERIFY(p_cmfb != NULL)"), std::string::npos);
  Bank two_mod_four(32, 2);
  EXPECT_EQ(two_mod_four.result(), -10003);
  // Blocks aligned to 4 serve where the header needs no more (32-bit builds).
  Bank four_mod_sixteen(32, 4);
  EXPECT_EQ(four_mod_sixteen.result(), ZOR_ALIGN_BYTES <= 4 ? 0 : -10003);
  EXPECT_NE(out.text().find("( ( uintptr_t )p_cmfb & ( ( ZOR_ALIGN_BYTES ) - 1 ) ) == 0"), std::string::npos);
  EXPECT_EQ(zor_flib_cmfb_i32_t_reset_state(nullptr), -10006);
  EXPECT_EQ(zor_flib_cmfb_i32_t_deinitialize(nullptr), -10006);

  Bank bank(64);
  // A refused band count must leave the initialised bank usable, as the deinitialise call that
  // follows still has to succeed.
  EXPECT_EQ(zor_flib_cmfb_i32_t_initialize(bank.get(), 16), -10006);
  ASSERT_EQ(zor_flib_cmfb_i32_t_deinitialize(bank.get()), 0);
  EXPECT_EQ(bank->p_xin, nullptr);
  // Drops the earlier messages, so that the text found below can only come from the calls after
  // this point.
  out.clear();
  EXPECT_EQ(zor_flib_cmfb_i32_t_reset_state(bank.get()), -10012);
  EXPECT_NE(out.text().find("p_cmfb_struct->p_xin != NULL"), std::string::npos);
  zorInt32 in[64] = {}, outb[64];
  EXPECT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in, 1, outb, 32, 1, 0), -10012);
  EXPECT_EQ(zor_flib_cmfb_i32_t_analysis_32band_i32i32(bank.get(), in, outb, 1, 32, 1, 0), -10012);
}

TEST(CmfbObject, ResetClearsHistoryPartialSumsAndRing) {
  Bank bank(32);
  // Eight blocks of nonzero input go through first; on a bank straight from initialisation the
  // checks below could pass without the reset doing anything.
  std::vector<zorInt32> in(256, 1000), out(256);
  ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in.data(), 8, out.data(), 256, 1, 0), 0);
  ASSERT_EQ(zor_flib_cmfb_i32_t_reset_state(bank.get()), 0);
  EXPECT_EQ(bank->ring_index, 0u);
  // 512 is the 16 * 32 words of history, and the 32 words after it are the partial sums.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(bank->p_xin[i], 0);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(bank->p_zout[i], 0);
}

struct AnalysisArgCase {
  const char *name;
  // The sign of stride picks the layout: positive for band-major, negative for block-major. mode
  // is passed as the reconstruction type for 32 bands and as the half-band flag for 64.
  int bands, stride, count, mode;
  int expected;
  const char *text;
};

TEST(CmfbAnalysis, ArgumentRules) {
  // A band-major stride must hold one word per block, so 64 samples in 32 bands need at least 2. A
  // block-major stride must hold the bands written, which is why -32 passes for 64 bands in half
  // mode and fails in full mode.
  const AnalysisArgCase cases[] = {
      {"zero samples", 32, 1, 0, 1, 0, nullptr},
      {"16 samples", 32, 1, 16, 1, -10006, "sample_count should be multiple of 32"},
      {"block-major two blocks", 32, -32, 64, 1, 0, nullptr},
      {"band-major stride too small", 32, 1, 64, 1, -10006, "out_stride_sample >= sample_count / ZOR_32BANDS"},
      {"block-major stride too small", 32, -31, 64, 1, -10006, "-out_stride_sample >= ZOR_32BANDS"},
      {"recon type 2", 32, 2, 64, 2, -10006, "recon_type == k_zor_flib_cmfb_nonperfect"},
      {"64: 32 samples", 64, 1, 32, 0, -10006, "sample_count should be multiple of 64"},
      {"64: half bands block-major 32", 64, -32, 128, 1, 0, nullptr},
      {"64: full bands block-major 32", 64, -32, 128, 0, -10006, "-out_stride_sample >= num_bands_out"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    zortest::OutputCapture out;
    Bank bank(c.bands);
    // Starting 1024 samples in leaves room for the stateless form's history, at most 15 * 64 = 960
    // samples, ahead of the pointer.
    std::vector<zorInt32> in(2048, 0), outbuf(4096, 0);
    const int stateful = c.bands == 32
                             ? zor_flib_cmfb_i32_t_analysis_32band_i32i32(bank.get(), in.data() + 1024, outbuf.data(),
                                                                          c.stride, c.count, c.mode, 0)
                             : zor_flib_cmfb_i32_t_analysis_64band_i32i32(bank.get(), in.data() + 1024, outbuf.data(),
                                                                          c.stride, c.count, c.mode, 0);
    const int stateless = c.bands == 32
                              ? zor_flib_cmfb_i32_analysis_32band_i32i32(in.data() + 1024, outbuf.data(), c.stride,
                                                                         c.count, c.mode, 0)
                              : zor_flib_cmfb_i32_analysis_64band_i32i32(in.data() + 1024, outbuf.data(), c.stride,
                                                                         c.count, c.mode, 0);
    EXPECT_EQ(stateful, c.expected);
    EXPECT_EQ(stateless, c.expected);
    // The capture spans both calls, so this shows that the message was printed but not by which
    // form.
    if (c.text) {
      EXPECT_NE(out.text().find(c.text), std::string::npos) << out.text();
    }
  }
}

TEST(CmfbAnalysis, StatelessFormEqualsObjectFormAndLayoutsAgree) {
  for (int bands : {32, 64}) {
    SCOPED_TRACE(bands);
    // 24 blocks outlast the 15 blocks of history, so the later ones depend only on real samples
    // and not on the initial silence.
    const int blocks = 24, count = bands * blocks, hist = 15 * bands;
    auto x = cmfbtest::noise(static_cast<size_t>(hist + count), 4e6, 7);
    for (int i = 0; i < hist; ++i) x[i] = 0;  // the object starts from silence
    Bank bank(bands);
    std::vector<zorInt32> band_major(static_cast<size_t>(bands * blocks)), block_major(band_major.size()),
        stateless(band_major.size());
    if (bands == 32) {
      // The bank runs with reconstruction type 1 and the stateless calls with 0, so equality also
      // requires the two types to give the same output.
      ASSERT_EQ(zor_flib_cmfb_i32_t_analysis_32band_i32i32(bank.get(), x.data() + hist, band_major.data(), blocks,
                                                           count, 1, 0), 0);
      ASSERT_EQ(zor_flib_cmfb_i32_analysis_32band_i32i32(x.data() + hist, block_major.data(), -32, count, 0, 0), 0);
      ASSERT_EQ(zor_flib_cmfb_i32_analysis_32band_i32i32(x.data() + hist, stateless.data(), blocks, count, 0, 0), 0);
    } else {
      // Here the argument after count is the half-band flag; a 1 would write 32 bands and leave
      // the rest of the buffer at zero.
      ASSERT_EQ(zor_flib_cmfb_i32_t_analysis_64band_i32i32(bank.get(), x.data() + hist, band_major.data(), blocks,
                                                           count, 0, 0), 0);
      ASSERT_EQ(zor_flib_cmfb_i32_analysis_64band_i32i32(x.data() + hist, block_major.data(), -64, count, 0, 0), 0);
      ASSERT_EQ(zor_flib_cmfb_i32_analysis_64band_i32i32(x.data() + hist, stateless.data(), blocks, count, 0, 0), 0);
    }
    EXPECT_EQ(band_major, stateless);
    // The same value sits at transposed positions: for 32 bands, band 2 of block 5 is at 2 * 24 +
    // 5 = 53 in one layout and 2 + 5 * 32 = 162 in the other.
    for (int b = 0; b < blocks; ++b)
      for (int k = 0; k < bands; ++k) ASSERT_EQ(band_major[k * blocks + b], block_major[k + b * bands]);
  }
}

TEST(CmfbAnalysis, FirstBlockAfterResetSeesOnlyItsOwnSamples) {
  Bank bank(32);
  // 512 samples are 16 blocks, enough to replace the whole history with noise before the reset.
  std::vector<zorInt32> junk = cmfbtest::noise(512, 1e6, 3), out(512);
  ASSERT_EQ(zor_flib_cmfb_i32_t_analysis_32band_i32i32(bank.get(), junk.data(), out.data(), 16, 512, 1, 0), 0);
  ASSERT_EQ(zor_flib_cmfb_i32_t_reset_state(bank.get()), 0);
  std::vector<zorInt32> block = cmfbtest::noise(32, 1e6, 4), after_reset(32), fresh(32);
  ASSERT_EQ(zor_flib_cmfb_i32_t_analysis_32band_i32i32(bank.get(), block.data(), after_reset.data(), 1, 32, 1, 0), 0);
  // 480 zeros are the 15 blocks of silence that a reset bank should hold. Any noise left in the
  // bank would make the two outputs differ.
  std::vector<zorInt32> padded(512, 0);
  std::memcpy(padded.data() + 480, block.data(), 32 * sizeof(zorInt32));
  ASSERT_EQ(zor_flib_cmfb_i32_analysis_32band_i32i32(padded.data() + 480, fresh.data(), 1, 32, 1, 0), 0);
  EXPECT_EQ(after_reset, fresh);
}

TEST(CmfbAnalysis, HalfBandsWritesTheLowerBandsOfTheFullAnalysis) {
  auto x = cmfbtest::noise(1024 + 960, 2e6, 11);
  std::vector<zorInt32> full(64 * 16), half(32 * 16, 0);
  ASSERT_EQ(zor_flib_cmfb_i32_analysis_64band_i32i32(x.data() + 960, full.data(), 16, 1024, 0, 0), 0);
  ASSERT_EQ(zor_flib_cmfb_i32_analysis_64band_i32i32(x.data() + 960, half.data(), 16, 1024, 1, 0), 0);
  // Comparing a plain prefix works because the layout is band-major with stride 16: bands 0 to 31
  // fill the first 512 words of both buffers. In block-major order the upper bands would lie
  // between them.
  EXPECT_TRUE(std::equal(half.begin(), half.end(), full.begin()));
}
