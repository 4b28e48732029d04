/* CRC-16 of the stream formats: polynomial 0x1021, most significant bit
 * first, no reflection, no final inversion. The caller owns the running value
 * and chooses the initial value and the final test. */
#ifndef ZOR_CRC16_H
#define ZOR_CRC16_H

#include "common/zor_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* crc = ((crc << 4) & 0xFFFF) ^ table[(crc >> 12) ^ nibble] */
void zorDecoderCrc16UpdateNibble(zorUInt32 nibble, zorUInt16 *crc);
/* High nibble, then low nibble. */
void zorDecoderCrc16Update(zorUInt32 byte, zorUInt16 *crc);
/* Feeds the next bitCount bits of the segment and consumes them. The count is
 * clamped to the bits the segment has left: it never reads past the end. */
void zorDecoderCrc16UpdateBulk(zorBitstreamSegment *seg, zorUInt16 *crc, zorInt32 bitCount);

/* The 16-entry nibble table (entry n = n * 2^12 shifted four times through
 * the polynomial), shared with the frame parser's own CRC. */
extern const zorUInt16 zorDecoderCrc16NibbleTable[16];

ZOR_EXTERN_C_END

#ifdef __cplusplus
namespace zor::crc16 {
/* Byte-aligned bulk form over a byte array (used by readers that check CRCs
 * over whole bytes); same result as feeding each byte with zorDecoderCrc16Update. */
zorUInt16 updateBytes(zorUInt16 crc, const zorUInt8 *data, size_t length);
}  // namespace zor::crc16
#endif

#endif
