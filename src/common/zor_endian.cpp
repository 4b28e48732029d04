/*
 * Reverses byte order and moves 2, 4 or 8 byte values to and from files in little-endian order.
 * Reading depends on the host-order flag, while writing picks bytes out by shifts and needs no
 * flag.
 */
#include "common/zor_endian.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "common/zor_debug.h"

namespace {

zorInt32 g_littleEndian = std::endian::native == std::endian::little ? 1 : 0;

size_t readLE(void *buffer, FILE *file, size_t bytes) {
  const size_t got = std::fread(buffer, 1, bytes, file);
  // A short read is left in file order, since reversing a partly filled value would put its bytes
  // in the wrong places; callers compare the result with the size.
  if (got == bytes && !g_littleEndian) {
    auto *b = static_cast<zorUInt8 *>(buffer);
    std::reverse(b, b + bytes);
  }
  return got;
}

// Stops at the first failed byte and returns how many went out. 0x1234 as two bytes is written
// 0x34, then 0x12.
size_t writeLE(zorUInt64 value, size_t bytes, FILE *file) {
  size_t written = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const int byte = static_cast<int>((value >> (8 * i)) & 0xFF);
    if (std::fputc(byte, file) == EOF) break;
    ++written;
  }
  return written;
}

}  // namespace

extern "C" {

void zorPlatformEndianCheckInit(void) {
  const zorUInt32 probe = 0x11223344;
  zorUInt8 first;
  std::memcpy(&first, &probe, 1);
  // The first byte in memory is 0x44 on a little-endian host and 0x11 on a big-endian one.
  g_littleEndian = first != 0x11 ? 1 : 0;
}

zorInt32 zorPlatformIsLittleEndian(void) { return g_littleEndian; }

// Bits above the low 16 are ignored: 0x1234 gives 0x3412.
zorUInt16 zorHDEndianConvert16(zorUInt32 value) {
  return static_cast<zorUInt16>(((value & 0xFF) << 8) | ((value >> 8) & 0xFF));
}

zorUInt32 zorHDEndianConvert32(zorUInt32 value) { return __builtin_bswap32(value); }

zorUInt64 zorHDEndianConvert64(zorUInt32 low, zorUInt32 high) {
  return __builtin_bswap64(static_cast<zorUInt64>(high) << 32 | low);
}

size_t freadLE16(void *buffer, FILE *file) {
  ZOR_CHECK_PTR(buffer, 0);
  ZOR_CHECK_PTR(file, 0);
  return readLE(buffer, file, 2);
}

size_t freadLE32(void *buffer, FILE *file) {
  ZOR_CHECK_PTR(buffer, 0);
  ZOR_CHECK_PTR(file, 0);
  return readLE(buffer, file, 4);
}

size_t freadLE64(void *buffer, FILE *file) {
  ZOR_CHECK_PTR(buffer, 0);
  ZOR_CHECK_PTR(file, 0);
  return readLE(buffer, file, 8);
}

size_t fwriteLE16(zorUInt32 value, FILE *file) {
  ZOR_CHECK_PTR(file, 0);
  return writeLE(value, 2, file);
}

size_t fwriteLE32(zorUInt32 value, FILE *file) {
  ZOR_CHECK_PTR(file, 0);
  return writeLE(value, 4, file);
}

size_t fwriteLE64(zorUInt32 low, zorUInt32 high, FILE *file) {
  ZOR_CHECK_PTR(file, 0);
  return writeLE(static_cast<zorUInt64>(high) << 32 | low, 8, file);
}

}  // extern "C"
