/* The player's output stages and the post-process-only path. */
#include "player/zor_output_stages.h"

#include "common/zor_debug.h"
#include "zor_fixed.h"

namespace {

constexpr zorUInt32 kSlots = ZOR_PCM_NUM_SLOTS;
constexpr zorUInt32 kLs = 0x8, kRs = 0x10, kLfe = 0x20, kLsr = 0x80, kRsr = 0x100, kLss = 0x200,
                    kRss = 0x400;

/* zorRound24To16Bit in 32-bit steps the compiler can vectorise: beyond
 * +-2^24 the result saturates anyway, so the input is clamped there first;
 * the quotient truncates toward zero. */
inline zorInt32 round24To16One(zorInt32 x) {
  x = x > (1 << 24) ? (1 << 24) : (x < -(1 << 24) ? -(1 << 24) : x);
  zorInt32 v = x > 0 ? x + 128 : x - 128;
  v = v > 0x7FFFFF ? 0x7FFFFF : (v < -8388608 ? -8388608 : v);
  return (v + ((v >> 31) & 255)) >> 8;
}

ZOR_VECTOR_KERNEL void round24To16(zorInt32 *x, zorUInt32 n) {
  for (zorUInt32 i = 0; i < n; ++i) x[i] = round24To16One(x[i]);
}

ZOR_VECTOR_KERNEL void shiftSamples(zorInt32 *x, zorUInt32 n, zorInt32 shift) {
  for (zorUInt32 i = 0; i < n; ++i) x[i] = zor::fx::shiftWrap(x[i], shift);
}

}  // namespace

void zorMoveSpeaker(zorPCMDescriptor *desc, zorUInt32 dst, zorUInt32 dstBit, zorUInt32 src,
                    zorUInt32 srcBit) {
  ZOR_CHECK_PTR_VOID(desc);
  if (dst >= kSlots || src >= kSlots) return;
  desc->speakerMask &= ~srcBit;
  desc->sampleBuffer[dst] = desc->sampleBuffer[src];
  desc->bitWidth[dst] = desc->bitWidth[src];
  desc->sampleRate[dst] = desc->sampleRate[src];
  desc->sampleBuffer[src] = nullptr;
  desc->bitWidth[src] = 0;
  desc->speakerMask |= dstBit;
}

void zorRemapSurroundSpeakers(zorPCMDescriptor *desc, zorUInt32 target) {
  ZOR_CHECK_PTR_VOID(desc);
  if ((target | kLfe) != 0x3F) return;
  const zorUInt32 m = desc->speakerMask;
  const bool rear = (m & (kLsr | kRsr)) != 0, side = (m & (kLss | kRss)) != 0;
  if ((rear && side) || !(rear || side) || (m & (kLs | kRs)) != 0) return;
  if (desc->speakerMask & kLss) zorMoveSpeaker(desc, 3, kLs, 9, kLss);
  if (desc->speakerMask & kRss) zorMoveSpeaker(desc, 4, kRs, 10, kRss);
  if (desc->speakerMask & kLsr) zorMoveSpeaker(desc, 3, kLs, 7, kLsr);
  if (desc->speakerMask & kRsr) zorMoveSpeaker(desc, 4, kRs, 8, kRsr);
}

zorInt32 zorRound24To16Bit(zorInt32 sample) { return round24To16One(sample); }

zorInt32 zorConvertPCMBitWidth(zorPCMDescriptor *desc, zorUInt32 width, zorUInt32 *forceMono) {
  ZOR_CHECK_PTR(desc, 0);
  const zorUInt32 mask = desc->speakerMask;
  zorUInt32 w0 = 0;
  for (zorUInt32 s = 0; s < kSlots && w0 == 0; ++s)
    if (mask >> s & 1u) w0 = desc->bitWidth[s];
  if (width == 0) {
    for (zorUInt32 s = 0; s < kSlots; ++s)
      if ((mask >> s & 1u) && desc->bitWidth[s] != w0 && forceMono != nullptr) *forceMono = 1;
    return 1;
  }
  for (zorUInt32 s = 0; s < kSlots; ++s) {
    if (!(mask >> s & 1u)) continue;
    zorInt32 *x = desc->sampleBuffer[s];
    const zorUInt32 n = desc->numSamples;
    if (desc->bitWidth[s] == 24 && width == 16) {
      if (x == nullptr) return 0;
      round24To16(x, n);
      desc->bitWidth[s] = 16;
    }
    if (desc->bitWidth[s] == width) continue;
    if (x == nullptr) return 0;
    const zorInt32 from = desc->bitWidth[s] > 24 ? 24 : desc->bitWidth[s];
    shiftSamples(x, n, static_cast<zorInt32>(width) - from);
    desc->bitWidth[s] = static_cast<zorUInt16>(width);
  }
  return 1;
}
