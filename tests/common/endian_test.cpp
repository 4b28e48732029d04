/*
 * Checks host byte order detection, the byte reversal functions and the file helpers that read and
 * write little-endian values whatever the host order. The file test compares the raw bytes first,
 * so a matching mistake in reader and writer cannot hide.
 */
#include "common/zor_endian.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

TEST(Endian, HostOrderFromCompilerAndRuntimeAgree) {
  const zorInt32 expected = std::endian::native == std::endian::little ? 1 : 0;
  EXPECT_EQ(zorPlatformIsLittleEndian(), expected);
  zorPlatformEndianCheckInit();
  EXPECT_EQ(zorPlatformIsLittleEndian(), expected);
}

TEST(Endian, ByteReversal) {
  EXPECT_EQ(zorHDEndianConvert16(0x1234), 0x3412);
  // The upper half, 0xABCD, must not reach the result.
  EXPECT_EQ(zorHDEndianConvert16(0xABCD1234u), 0x3412);
  EXPECT_EQ(zorHDEndianConvert32(0x11223344u), 0x44332211u);
  // The low word comes first: the value is 0x89ABCDEF01234567 before reversal.
  EXPECT_EQ(zorHDEndianConvert64(0x01234567u, 0x89ABCDEFu), 0x67452301EFCDAB89ull);
}

TEST(Endian, LittleEndianFileHelpers) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fwriteLE16(0xBEEF, f), 2u);
  EXPECT_EQ(fwriteLE32(0x11223344u, f), 4u);
  EXPECT_EQ(fwriteLE64(0x55667788u, 0x01020304u, f), 8u);
  // C requires a repositioning call between writing to a stream and reading from it.
  std::rewind(f);
  unsigned char raw[14];
  ASSERT_EQ(std::fread(raw, 1, 14, f), 14u);
  const unsigned char expected[14] = {0xEF, 0xBE, 0x44, 0x33, 0x22, 0x11, 0x88,
                                      0x77, 0x66, 0x55, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(raw, expected, 14), 0);
  std::rewind(f);
  uint16_t v16;
  uint32_t v32;
  uint64_t v64;
  EXPECT_EQ(freadLE16(&v16, f), 2u);
  EXPECT_EQ(freadLE32(&v32, f), 4u);
  EXPECT_EQ(freadLE64(&v64, f), 8u);
  EXPECT_EQ(v16, 0xBEEF);
  EXPECT_EQ(v32, 0x11223344u);
  EXPECT_EQ(v64, 0x0102030455667788ull);
  // Short read: the count is returned and nothing is reversed.
  EXPECT_EQ(freadLE32(&v32, f), 0u);
  std::fclose(f);
}

TEST(Endian, NullArguments) {
  uint32_t v;
  EXPECT_EQ(freadLE32(&v, nullptr), 0u);
  EXPECT_EQ(freadLE32(nullptr, stdout), 0u);
  EXPECT_EQ(fwriteLE32(1, nullptr), 0u);
}

}  // namespace
