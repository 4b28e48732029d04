/*
 * Turns a core frame or queued trans-encoded frames into left and right 16-bit words in the
 * controller's output descriptor. For each frame, zorSPDIFSetupCoreSegmentPointer reads the core's
 * header, works out the payload length and decides on a preamble; the share calls then draw the
 * payload through the clone reader until it runs out and fill the rest with zeros. Reader position
 * and payloadBytesLeft carry over from share to share, so shares must be asked for in order, with
 * index 0 first. The trans-encoder path bypasses that reader but uses the same preamble array,
 * buffers and numSamples.
 */
#include "spdif_output/zor_spdif_output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/zor_debug.h"
#include "player/zor_segmenter.h"
#include "spdif_output/zor_spdif_pairs.h"
#include "transencoder/zor_transencoder_adapter.h"

namespace {

constexpr zorUInt32 kClearedWords = 512 / sizeof(zorInt32);  // 512 bytes per buffer
constexpr zorInt32 kHeaderBits = 39 + 7 + 14 + 6 + 4;        // up to and with SFREQ
constexpr zorUInt32 kMinimumNBLKS = 5;

struct RateCode {
  zorUInt32 code;
  zorUInt32 rate;
};
constexpr std::array<RateCode, 9> kRates{{{1, 8000},
                                          {2, 16000},
                                          {3, 32000},
                                          {6, 11025},
                                          {7, 22050},
                                          {8, 44100},
                                          {11, 12000},
                                          {12, 24000},
                                          {13, 48000}}};

// Masks to the low `width` bits, then flips the sign bit and subtracts its weight. With width 14,
// 0x3FFF becomes 0x1FFF - 0x2000 = -1, while 0x1FFF stays 8191.
inline zorInt32 signExtend(zorUInt32 value, int width) {
  const zorUInt32 sign = 1u << (width - 1);
  value &= (sign << 1) - 1u;
  return static_cast<zorInt32>(value ^ sign) - static_cast<zorInt32>(sign);
}

inline zorInt32 word16(zorUInt32 value) { return static_cast<zorInt16>(static_cast<zorUInt16>(value)); }

// Slot 0 gets the rate too, although only the left and right slots have buffers.
void setRate(zorPCMDescriptor &d, zorUInt32 rate) {
  for (int s = 0; s <= ZOR_PCM_SLOT_R; ++s) d.sampleRate[s] = rate;
}

void clearBuffers(zorPCMDescriptor &d, zorUInt32 words) {
  words = std::min<zorUInt32>(words, ZOR_SPDIF_BUFFER_WORDS);
  for (int s = ZOR_PCM_SLOT_L; s <= ZOR_PCM_SLOT_R; ++s)
    if (d.sampleBuffer[s] != nullptr) std::fill_n(d.sampleBuffer[s], words, 0);
}

// Checks neither pointers nor index: callers first test hasBuffers and keep i below
// ZOR_SPDIF_BUFFER_WORDS.
inline void putPair(zorPCMDescriptor &d, zorUInt32 i, zorInt32 left, zorInt32 right) {
  d.sampleBuffer[ZOR_PCM_SLOT_L][i] = left;
  d.sampleBuffer[ZOR_PCM_SLOT_R][i] = right;
}

// Next payload unit. A 16-bit stream sends exactly the core's bytes; an odd
// last byte is the high half of its word. Past the payload units read 0.
zorInt32 nextUnit(zorSPDIFController &c) {
  zorBitstreamSegment &seg = c.clone;
  if (c.stream14Bit) {
    const zorInt32 left = std::max(seg.bitsLeft, 0);
    if (left == 0) return 0;
    // A last unit of fewer than 14 bits is moved to the top of its word: four bits 1010 become
    // 0x2800, which sign-extends to -6144.
    const zorInt32 n = std::min(left, 14);
    const zorUInt32 v = zor::bits::extractUnsigned(&seg, n) << (14 - n);
    return signExtend(v, 14);
  }
  // The 16-bit path counts payload bytes instead of testing bitsLeft, because the segment can be
  // longer than the frame.
  if (c.payloadBytesLeft >= 2) {
    c.payloadBytesLeft -= 2;
    return word16(zor::bits::extractUnsigned(&seg, 16));
  }
  if (c.payloadBytesLeft == 1) {
    c.payloadBytesLeft = 0;
    return word16(zor::bits::extractUnsigned(&seg, 8) << 8);
  }
  return 0;
}

// The caller keeps n within the payload, so at most the word after the
// segment's last one is read.
void copyPairs(zorSPDIFController &c, zorInt32 *left, zorInt32 *right, zorUInt32 n) {
  zorSPDIFSplitPairs(c.clone.pBitstreamCurrent, c.clone.bitOffset, left, right, n);
  // The split reads the words directly and leaves the reader where it was, so the position and the
  // byte count must both be moved here, or the next share would repeat data. For n = 128 that is
  // 4096 bits and 512 bytes.
  zor::bits::fastForward(&c.clone, static_cast<zorInt32>(32 * n));
  c.payloadBytesLeft -= 4 * n;
}

bool hasBuffers(const zorPCMDescriptor &d) {
  return d.sampleBuffer[ZOR_PCM_SLOT_L] != nullptr && d.sampleBuffer[ZOR_PCM_SLOT_R] != nullptr;
}

}  // namespace

extern "C" {

void zorSPDIFInitialiseOutputDescriptor(zorPCMDescriptor *descriptor, zorInt32 *const buffers[2]) {
  ZOR_CHECK_PTR_VOID(descriptor);
  ZOR_CHECK_PTR_VOID(buffers);
  // Wipes any earlier buffer pointers without freeing them; the buffers stay the caller's. The
  // pointers must be set before clearBuffers runs, which skips a null one.
  std::memset(descriptor, 0, sizeof(*descriptor));
  for (int s = ZOR_PCM_SLOT_L; s <= ZOR_PCM_SLOT_R; ++s) {
    descriptor->bitWidth[s] = 16;
    descriptor->sampleRate[s] = 48000;
    descriptor->sampleBuffer[s] = buffers[s - ZOR_PCM_SLOT_L];
  }
  clearBuffers(*descriptor, ZOR_SPDIF_BUFFER_WORDS);
  descriptor->speakerMask = (1u << ZOR_PCM_SLOT_L) | (1u << ZOR_PCM_SLOT_R);
}

void zorSPDIFInitialiseController(zorSPDIFController *controller, zorInt32 *const buffers[2]) {
  ZOR_CHECK_PTR_VOID(controller);
  ZOR_CHECK_PTR_VOID(buffers);
  // Leaves corePresent 0, so a share asked for before any frame is set up gives numSamples 0.
  std::memset(controller, 0, sizeof(*controller));
  zorSPDIFInitialiseOutputDescriptor(&controller->output, buffers);
}

zorInt32 zorSPDIFConvertSFREQ(zorUInt32 code, zorUInt32 *rateOut) {
  ZOR_CHECK_PTR(rateOut, 0);
  for (const RateCode &r : kRates) {
    if (r.code == code) {
      *rateOut = r.rate;
      return 1;
    }
  }
  *rateOut = 0;
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unknown Sampling Rate %d", static_cast<int>(code));
  return 0;
}

void zorSPDIFPrepareIECHeader(zorSPDIFController *controller, zorUInt32 kind,
                              zorUInt32 lengthBytes, zorUInt32 periodBytes) {
  ZOR_CHECK_PTR_VOID(controller);
  zorUInt16 pc = 0;
  switch (kind) {
    case ZOR_SPDIF_BURST_512: pc = 0x000B; break;
    case ZOR_SPDIF_BURST_1024: pc = 0x010C; break;
    case ZOR_SPDIF_BURST_2048: pc = 0x020D; break;
    case ZOR_SPDIF_BURST_TYPE_IV: {
      zorUInt16 period = 0;
      // periodBytes counts four bytes per pair and matters for this kind only. 8192 bytes are 2048
      // pairs, period code 2, so Pc becomes 0x0211; a length not listed gets code 0.
      switch (periodBytes / 4) {
        case 1024: period = 1; break;
        case 2048: period = 2; break;
        case 4096: period = 3; break;
        case 8192: period = 4; break;
        case 16384: period = 5; break;
        default: period = 0; break;
      }
      pc = static_cast<zorUInt16>(0x0011u | (period << 8));
      break;
    }
    default: pc = 0; break;
  }
  controller->preamble[0] = ZOR_SPDIF_PA;
  controller->preamble[1] = ZOR_SPDIF_PB;
  controller->preamble[2] = pc;
  // Pd is the payload length in bits, cut to 16 bits: 2012 bytes give 16096, and 8191 bytes are
  // the most that fit.
  controller->preamble[3] = static_cast<zorUInt16>(lengthBytes * 8u);
}

void zorSPDIFSetupCoreSegmentPointer(zorSPDIFController *controller,
                                     const zorAssetSegments *segments) {
  ZOR_CHECK_PTR_VOID(controller);
  ZOR_CHECK_PTR_VOID(segments);
  zorSPDIFController &c = *controller;
  // Zeroed before any early return. A frame rejected below keeps corePresent 1, but with
  // samplesPerFrame 0 its shares come out empty.
  c.samplesPerFrame = 0;
  c.payloadBytesLeft = 0;
  c.corePresent = 1;
  const zorBitstreamSegment *core = nullptr;
  if (segments->bPresent[ZOR_ASSET_CORE] && segments->pSegment[ZOR_ASSET_CORE] != nullptr) {
    core = segments->pSegment[ZOR_ASSET_CORE];
    c.coreFromSubstream = 0;
  } else if (segments->bPresent[ZOR_ASSET_EXSS_CORE] &&
             segments->pSegment[ZOR_ASSET_EXSS_CORE] != nullptr) {
    core = segments->pSegment[ZOR_ASSET_EXSS_CORE];
    c.coreFromSubstream = 1;
  }
  if (core == nullptr || !zorBitstreamIsSegmentValid(core)) {
    c.corePresent = 0;
    return;
  }
  // Works on a copy of the segment descriptor, so reading here does not move the position held in
  // `segments`.
  c.clone = *core;
  zorBitstreamMoveToStart(&c.clone);
  if (c.clone.bitsLeft < kHeaderBits) return;  // too short to be a core frame
  zor::bits::fastForward(&c.clone, 39);          // SYNC, FTYPE, SHORT, CPF
  const zorUInt32 nblks = zor::bits::extractUnsigned(&c.clone, 7);
  const zorUInt32 fsize = zor::bits::extractUnsigned(&c.clone, 14);
  zor::bits::fastForward(&c.clone, 6);  // AMODE
  const zorUInt32 sfreq = zor::bits::extractUnsigned(&c.clone, 4);
  if (nblks < kMinimumNBLKS) return;
  zorUInt32 rate = 0;
  if (!zorSPDIFConvertSFREQ(sfreq, &rate)) return;
  setRate(c.output, rate);

  // NBLKS 15 gives 16 x 32 = 512 samples. The 7-bit field tops out at 127, or 4096 samples, which
  // just fills a buffer.
  c.samplesPerFrame = (nblks + 1) * 32;
  std::fill(std::begin(c.preamble), std::end(c.preamble), zorUInt16{0});
  zorBitstreamMoveToStart(&c.clone);
  c.stream14Bit = zorBitstreamIn14BitMode(&c.clone) ? 1u : 0u;
  if (!c.stream14Bit) {
    // The segment may run on past the frame to a word boundary: only the
    // frame's own bytes are sent.
    const zorUInt32 segmentBytes = static_cast<zorUInt32>(c.clone.bitsLeft) / 8;
    c.payloadBytesLeft = std::min(fsize + 1, segmentBytes);
    const zorUInt64 bits = zorUInt64{c.payloadBytesLeft} * 8;
    // A preamble is sent only if more than 128 bits of the burst remain free. At 512 samples the
    // burst has 16384 bits, so 2031 bytes (16248 bits) get one and 2032 bytes do not. Frame
    // lengths other than 512, 1024 and 2048 never get one.
    if (bits + 128 < zorUInt64{c.samplesPerFrame} * 32) {
      const zorUInt32 spf = c.samplesPerFrame;
      const zorUInt32 kind = spf == 512    ? zorUInt32{ZOR_SPDIF_BURST_512}
                             : spf == 1024 ? zorUInt32{ZOR_SPDIF_BURST_1024}
                             : spf == 2048 ? zorUInt32{ZOR_SPDIF_BURST_2048}
                                           : ~0u;
      if (kind != ~0u) zorSPDIFPrepareIECHeader(&c, kind, c.payloadBytesLeft, spf * 4);
    }
  } else {
    // Comes after the header fields are read and the mode is recorded; from here on the shares go
    // by stream14Bit.
    zorBitstreamSetMode16bit(&c.clone);
  }
}

void zorSPDIFPrepareSubSubFrameOutput(zorSPDIFController *controller, zorUInt32 index,
                                      zorUInt32 parts) {
  ZOR_CHECK_PTR_VOID(controller);
  zorSPDIFController &c = *controller;
  zorPCMDescriptor &out = c.output;
  if (!c.corePresent || parts == 0 || !hasBuffers(out)) {
    out.numSamples = 0;
    return;
  }
  // The division drops a remainder. 512 samples in 4 parts give 128 pairs each; a preamble takes
  // two of those in share 0, leaving 126 for payload.
  const zorUInt32 words = std::min<zorUInt32>(c.samplesPerFrame / parts, ZOR_SPDIF_BUFFER_WORDS);
  zorInt32 *const left = out.sampleBuffer[ZOR_PCM_SLOT_L];
  zorInt32 *const right = out.sampleBuffer[ZOR_PCM_SLOT_R];
  zorUInt32 i = 0;
  // A payload shorter than a sync word has none to swap (16-bit streams).
  const bool holdsSync = c.stream14Bit || c.payloadBytesLeft >= 4;
  const bool preamble = index == 0 && c.preamble[0] != 0;
  if (preamble && words >= 2) {
    putPair(out, 0, word16(c.preamble[0]), word16(c.preamble[1]));
    putPair(out, 1, word16(c.preamble[2]), word16(c.preamble[3]));
    i = 2;
  }
  if (c.stream14Bit) {
    for (; i < words; ++i) {
      // Two statements, because C++ does not fix the order in which function arguments are
      // evaluated and left must be read before right. Past the end nextUnit returns 0, so this
      // loop also does the zero fill.
      const zorInt32 l = nextUnit(c);
      const zorInt32 r = nextUnit(c);
      putPair(out, i, l, r);
    }
  } else {
    // Whole pairs only. With 512 words, a preamble and 2013 payload bytes, n is 503; the odd byte
    // then makes one more pair, and the last 6 pairs are zero.
    const zorUInt32 n = std::min(words - i, c.payloadBytesLeft / 4);
    copyPairs(c, left + i, right + i, n);
    i += n;
    if (i < words && c.payloadBytesLeft > 0) {  // the payload's last, partial pair
      const zorInt32 l = nextUnit(c);
      const zorInt32 r = nextUnit(c);
      putPair(out, i++, l, r);
    }
    std::fill(left + i, left + words, 0);
    std::fill(right + i, right + words, 0);
  }
  // holdsSync was taken before the copy, which lowers payloadBytesLeft. In a 16-bit stream the
  // sync follows the preamble, at pair 2, or else sits at pair 0; setup makes no preamble for
  // 14-bit streams, so theirs is at pair 0.
  if (index == 0 && c.coreFromSubstream && holdsSync) {
    // The asset's own sync word gives way to the core's.
    if (!c.stream14Bit) {
      const zorUInt32 at = preamble ? 2 : 0;
      if (at < words) putPair(out, at, word16(0x7FFE), word16(0x8001));
    } else if (words > 0) {
      putPair(out, 0, word16(0x1FFF), word16(0xE800));
    }
  }
  out.numSamples = words;
}

void zorSPDIFPrepareFrameOutput(zorSPDIFController *controller) {
  zorSPDIFPrepareSubSubFrameOutput(controller, 0, 1);
}

void zorSPDIFPrepareBlankIECHeaderOutput(zorSPDIFController *controller) {
  ZOR_CHECK_PTR_VOID(controller);
  // Clears up to 128 words per buffer but reports only two pairs. The payload position is
  // untouched, so a frame in progress can continue.
  clearBuffers(controller->output, kClearedWords);
  controller->output.numSamples = hasBuffers(controller->output) ? 2 : 0;
}

void zorSPDIFPrepareTranscoderOutput(zorSPDIFController *controller,
                                     zorTransEncoderState *transEncoder, zorUInt32 withPreamble) {
  ZOR_CHECK_PTR_VOID(controller);
  ZOR_CHECK_PTR_VOID(transEncoder);
  zorSPDIFController &c = *controller;
  zorPCMDescriptor &out = c.output;
  zorUInt32 rate = transEncoder->sampleRate;
  // The trans-encoder codes 96000 and 88200 Hz input at half rate, so the link runs at 48000 or
  // 44100.
  if (rate > 48000) rate /= 2;
  setRate(out, rate);

  zorUInt32 total = 0;
  if (hasBuffers(out)) {
    const zorUInt32 queued = zorTransEncoderGetNumberOfEncodedFrames(transEncoder);
    for (zorUInt32 q = 0; q < queued; ++q) {
      zorTransEncoderFrame *entry = nullptr;
      if (!zorTransEncoderGetEncodedFrame(transEncoder, q, &entry) || entry == nullptr) continue;
      const zorUInt32 pairs =
          std::min<zorUInt32>(entry->byteCount, sizeof(entry->data)) / 4;
      // Two pairs are the least that hold a preamble. A burst that does not fit whole is passed
      // over, though a shorter one after it may still be taken; at 512 pairs each, eight fit.
      if (pairs < 2 || total + pairs > ZOR_SPDIF_BUFFER_WORDS) continue;
      const zorUInt32 k = total;
      if (withPreamble) {
        if (entry->valid == 1)
          zorSPDIFPrepareIECHeader(&c, ZOR_SPDIF_BURST_512, entry->fsize, entry->byteCount);
        else
          std::fill(std::begin(c.preamble), std::end(c.preamble), zorUInt16{0});
        putPair(out, k, word16(c.preamble[0]), word16(c.preamble[1]));
        putPair(out, k + 1, word16(c.preamble[2]), word16(c.preamble[3]));
      }
      const zorUInt32 payloadAt = withPreamble ? k + 2 : k;
      // Two pairs of each burst are kept for the preamble, so 512 pairs carry 510 pairs of data.
      // Without a preamble the data starts at once and the two zero pairs close the burst.
      for (zorUInt32 j = 0; j + 2 < pairs; ++j)
        putPair(out, payloadAt + j, word16(entry->data[2 * j]), word16(entry->data[2 * j + 1]));
      if (!withPreamble) {
        putPair(out, k + pairs - 2, 0, 0);
        putPair(out, k + pairs - 1, 0, 0);
      }
      total += pairs;
    }
  }
  // Runs even when buffers are missing or entries were passed over, so no queued frame is offered
  // twice.
  zorTransEncoderClearNumberOfEncodedFrames(transEncoder);
  out.numSamples = total;
}

}  // extern "C"
