// HDMI I2S high-bit-rate packing: burst timing for one or four lines, the
// preamble and the data chunk, packed in place with one copy of the frame.
#include "zor_omx_hdmi_packer.h"

#include <cstdlib>
#include <cstring>

#include "zor_omx_context.h"
#include "zor_omx_log.h"

// Wraps compressed frames into bursts for HDMI I2S output. zorOmxHdmiPackerSetUp derives the line
// rate and burst size from the stream's timing, allocates the buffer and publishes the result in
// the context; zorOmxHdmiPackFrame then writes preamble, chunk and zero fill into that buffer for
// each frame. A failed set-up moves the packer to the core state, in which further set-up calls
// return 0 at once. zorOmxHdmiPackerRelease frees the buffer.
const uint32_t kZorHdmiSampleRates[16] = {8000,  16000, 32000, 64000, 128000, 22050,  44100,  88200,
                                          176400, 352800, 12000, 24000, 48000,  96000, 192000, 384000};

namespace {

// Works in 64 bits so that sizes near the 32-bit limit don't wrap. For example, 1001 rounded to 4
// gives 1004, and 1008 rounded to 16 stays 1008.
uint64_t roundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// The family's base rate (44100 or 48000) of the stream's maximum rate, or 0.
uint32_t familyBase(uint32_t maxRate) {
  // High rates are scaled down before the lookup: 192000 / 4 = 48000 and 176400 / 2 = 88200, while
  // 96000 stays as it is.
  const uint32_t reduced = maxRate >= 192000 ? maxRate / 4 : maxRate > 96000 ? maxRate / 2 : maxRate;
  // Depends on the order of the table: a match at index 4 to 8 means 44100, at 9 to 14 means
  // 48000. Rates such as 32000 sit below index 4 and give 0, so they are turned down.
  for (int k = 4; k <= 14; ++k)
    if (kZorHdmiSampleRates[k] == reduced) return k <= 8 ? 44100 : 48000;
  return 0;
}

// Frame duration samples / rate compared with periods / base, exactly.
bool longerThan(uint32_t samples, uint32_t rate, uint32_t periods, uint32_t base) {
  // Cross-multiplied in 64 bits to avoid rounding. An equal duration is not longer: 1024 samples
  // at 96000 against 512 periods at 48000 gives false.
  return static_cast<uint64_t>(samples) * base > static_cast<uint64_t>(periods) * rate;
}

double duration(uint32_t samples, uint32_t rate) { return static_cast<double>(samples) / rate; }

// Bytes the packer writes for a frame: preamble and chunk.
uint64_t packedSize(uint32_t frameBytes) {
  // Must agree with what zorOmxHdmiPackFrame writes, because its buffer check relies on it. A
  // frame of 1001 bytes is padded to 1004, becomes 1008 with the chunk header, already a multiple
  // of 16, and 1024 with the preamble.
  return ZOR_HDMI_PACKER_PREAMBLE + roundUp(4 + roundUp(frameBytes, 4), 16);
}

uint32_t repetitionCode(uint32_t period) {
  switch (period) {
    case 512: return 0;
    case 1024: return 1;
    case 2048: return 2;
    case 4096: return 3;
    case 8192: return 4;
    case 16384: return 5;
    default: return 0;
  }
}

// The chunk with `dataBytes` of data followed by zeros up to `length`.
uint32_t packChunk(uint32_t t, const uint8_t *data, uint32_t dataBytes, uint32_t length, uint8_t *buf,
                   uint32_t *packed) {
  static const uint16_t kSync[5] = {0xFEFE, 0xFDFD, 0xFCFC, 0xFBFB, 0xFAFA};
  // The length has to fit the 16-bit header field, and t indexes the five sync words.
  if (length == 0 || t > 4 || length > 0xFFFFu || dataBytes > length) return 0;
  buf[0] = static_cast<uint8_t>(kSync[t] >> 8);
  buf[1] = static_cast<uint8_t>(kSync[t]);
  buf[2] = static_cast<uint8_t>(length >> 8);
  buf[3] = static_cast<uint8_t>(length);
  // The header was stored high byte first; swapping each pair makes it little-endian, so a length
  // of 0x0123 ends up as 23 01.
  ReverseByteOrder(buf, 4, 16, 1);
  const uint32_t total = static_cast<uint32_t>(roundUp(4 + length, 16));
  std::memcpy(buf + 4, data, dataBytes);
  // Clears both the gap between the data and the stated length and the fill up to 16. With 1001
  // data bytes and length 1004, total is 1008 and 3 bytes are cleared.
  std::memset(buf + 4 + dataBytes, 0, total - 4 - dataBytes);
  // Swaps the 16-bit halves of each 32-bit word, so bytes 0 1 2 3 become 2 3 0 1. It has to follow
  // the fill, since the last data word may be partly padding.
  for (uint8_t *w = buf + 4; w < buf + total; w += 4) {
    const uint8_t b0 = w[0], b1 = w[1];
    w[0] = w[2];
    w[1] = w[3];
    w[2] = b0;
    w[3] = b1;
  }
  *packed = total;
  return 1;
}

}  // namespace

uint32_t InitSingleI2SModeFromPrimary(uint32_t frameBytes, uint32_t maxSampleRate, uint32_t samplesPerFrame,
                                      uint32_t *nFrmRep, uint32_t *PackFrmSize, uint32_t *FsI2S,
                                      uint32_t *BitsPackI2S) {
  const uint32_t base = familyBase(maxSampleRate);
  if (base == 0) {
    ZOR_OMX_LOG_AT("[%s %d]Error: Unsupport primary sample rate for HDMI\n");
    return 0;
  }
  *BitsPackI2S = 16;
  // Checked before either rate is tried: a longer frame has no repetition
  // period to go with it.
  if (longerThan(samplesPerFrame, maxSampleRate, 4096, base)) {
    ZOR_OMX_LOG_AT("[%s %d]Error: Unsupported frame duration (%f) sec\n", duration(samplesPerFrame, maxSampleRate));
    return 0;
  }
  // The bytes the burst carries, preamble and chunk with its fill.
  const uint64_t need = packedSize(frameBytes);
  // Burst size with the line at the base rate, 4 bytes per period: 4096 samples at 48000 give
  // 16384 bytes. Multiplying before dividing keeps the precision.
  const uint64_t atBase = static_cast<uint64_t>(samplesPerFrame) * 4 * base / maxSampleRate;
  uint64_t size;
  if (longerThan(samplesPerFrame, maxSampleRate, 2048, base) && need <= atBase) {
    size = atBase;
    *FsI2S = base;
  } else {
    // Four times the base rate gives four times the room: 4096 samples at 96000 give 32768 bytes,
    // 8192 periods at 192000. The same count at 48000 would need 65536, beyond the buffer.
    size = static_cast<uint64_t>(samplesPerFrame) * 16 * base / maxSampleRate;
    // A burst period beyond the packing buffer can't be sent either.
    if (need > size || size > ZOR_HDMI_PACKER_BUF_SINGLE) {
      ZOR_OMX_LOG_AT("[%s %d]Error: Bitrate exceeds HDMI single I2S mode\n");
      return 0;
    }
    *FsI2S = 4 * base;
  }
  *PackFrmSize = static_cast<uint32_t>(size);
  *nFrmRep = *PackFrmSize / 4;
  return 1;
}

uint32_t InitFourI2SModeFromPrimary(uint32_t /*frameBytes*/, uint32_t maxSampleRate, uint32_t samplesPerFrame,
                                    uint32_t *nFrmRep, uint32_t *PackFrmSize, uint32_t *FsI2S,
                                    uint32_t *BitsPackI2S) {
  const uint32_t base = familyBase(maxSampleRate);
  if (base == 0) {
    ZOR_OMX_LOG_AT("[%s %d]Error: Unsupported primary sampling rate\n");
    return 0;
  }
  uint32_t line;
  // Tested from the shortest duration up, so each branch only sees what the one before let
  // through. For 1024 samples at 96000, exactly 512 periods at 48000, line is 192000 and FsI2S
  // 768000.
  if (!longerThan(samplesPerFrame, maxSampleRate, 512, base)) {
    line = 4 * base;
  } else if (!longerThan(samplesPerFrame, maxSampleRate, 1024, base)) {
    line = 2 * base;
  } else if (!longerThan(samplesPerFrame, maxSampleRate, 2048, base)) {
    line = base;
  } else if (!longerThan(samplesPerFrame, maxSampleRate, 4096, base)) {
    ZOR_OMX_LOG_AT("[%s %d]Required I2S rate = %d is unsupported on Soundcards\n", static_cast<int>(base / 2));
    return 0;
  } else {
    ZOR_OMX_LOG_AT("[%s %d]Error: Unsupported frame duration (%f) sec\n", duration(samplesPerFrame, maxSampleRate));
    return 0;
  }
  *FsI2S = 4 * line;
  *nFrmRep = 8192;
  *PackFrmSize = 32768;
  *BitsPackI2S = 16;
  return 1;
}

uint32_t CreatePreamble(uint32_t bits, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, uint32_t l5,
                        uint32_t selector, uint32_t period, uint32_t /*unused*/, uint8_t *buf, uint32_t alignFlag) {
  static const uint16_t kTypes[3] = {0x000B, 0x010C, 0x020D};
  const uint32_t lengths[5] = {l1, l2, l3, l4, l5};
  // Selectors 0 to 2 give a fixed type; 3 puts the repetition code in the high byte, so a period
  // of 8192 gives 0x0411. Others give 0.
  const uint32_t pc = selector < 3 ? kTypes[selector] : selector == 3 ? (repetitionCode(period) << 8) | 0x11 : 0;
  // Each chunk length counts rounded up to 16, on top of 8: a single length of 1004 gives 1016.
  // Only the low 16 bits are stored below, so the caller has to keep the sum within 65535.
  uint64_t pd = 8;
  for (uint32_t l : lengths) pd += roundUp(l, 16);
  std::memset(buf, 0, ZOR_HDMI_PACKER_PREAMBLE);
  buf[0] = 0xF8;
  buf[1] = 0x72;
  buf[2] = 0x4E;
  buf[3] = 0x1F;
  buf[4] = static_cast<uint8_t>(pc >> 8);
  buf[5] = static_cast<uint8_t>(pc);
  buf[6] = static_cast<uint8_t>(pd >> 8);
  buf[7] = static_cast<uint8_t>(pd);
  int at = 8;
  for (int id = 1; id <= 5; ++id)
    if (lengths[id - 1] != 0) buf[at++] = static_cast<uint8_t>(id);
  // Everything above was written high byte first; with 16 bits this swaps each pair, so F8 72 goes
  // out as 72 F8.
  ReverseByteOrder(buf, ZOR_HDMI_PACKER_PREAMBLE, bits, alignFlag);
  return ZOR_HDMI_PACKER_PREAMBLE;
}

uint32_t PackChunkData(uint32_t t, const uint8_t *data, uint32_t length, uint8_t *buf, uint32_t *packed) {
  return packChunk(t, data, length, length, buf, packed);
}

uint32_t ReverseByteOrder(uint8_t *buf, uint32_t length, uint32_t bits, uint32_t alignFlag) {
  const uint32_t word = (bits + 7) / 8;
  const uint64_t total = roundUp(length, alignFlag ? 4 : 16);
  if (word < 2) return 1;
  // An incomplete word at the end is left alone: with 24 bits over 16 bytes, five words are
  // reversed and the last byte stays.
  for (uint64_t at = 0; at + word <= total; at += word)
    for (uint32_t k = 0; k < word / 2; ++k) {
      const uint8_t b = buf[at + k];
      buf[at + k] = buf[at + word - 1 - k];
      buf[at + word - 1 - k] = b;
    }
  return 1;
}

uint32_t zorOmxHdmiPackerSetUp(ZorhdHdmiPacker *p, omxZORDecContext *ctx, uint32_t frameBytes, uint32_t maxSampleRate,
                               uint32_t samplesPerFrame) {
  if (p->state != ZOR_HDMI_PACKER_STATE_HD) return 0;
  // Only the timing is compared. Frame sizes may differ under the same timing, and
  // zorOmxHdmiPackFrame checks each one against the buffer itself.
  if (p->initialised && p->samplesPerFrame == samplesPerFrame && p->sampleRate == maxSampleRate) return 1;
  ZOR_OMX_LOG("m_nSamplesPerFrame:%d/%d SampleRate:%d/%d\n", static_cast<int>(p->samplesPerFrame),
              static_cast<int>(samplesPerFrame), static_cast<int>(p->sampleRate), static_cast<int>(maxSampleRate));
  p->samplesPerFrame = samplesPerFrame;
  p->sampleRate = maxSampleRate;
  p->initialised = 0;
  p->packedLen = 0;
  const bool four = p->fourI2S != 0;
  uint32_t ok = four ? InitFourI2SModeFromPrimary(frameBytes, maxSampleRate, samplesPerFrame, &p->nFrmRep,
                                                  &p->PackFrmSize, &p->FsI2S, &p->BitsPackI2S)
                     : InitSingleI2SModeFromPrimary(frameBytes, maxSampleRate, samplesPerFrame, &p->nFrmRep,
                                                    &p->PackFrmSize, &p->FsI2S, &p->BitsPackI2S);
  if (ok) {
    if (four)
      ZOR_OMX_LOG_AT("[%s %d]InitFourI2SMode:FrameSizeInByte/%d MaxSampleRate/%d SamplesInFrame/%d nFrmRep/%d "
                     "PackFrmSize/%d FsI2S/%d BitsPackI2S/%d\n",
                     static_cast<int>(frameBytes), static_cast<int>(maxSampleRate), static_cast<int>(samplesPerFrame),
                     static_cast<int>(p->nFrmRep), static_cast<int>(p->PackFrmSize), static_cast<int>(p->FsI2S),
                     static_cast<int>(p->BitsPackI2S));
    else
      ZOR_OMX_LOG_AT("[%s %d]InitSingleI2SMode:FrameSizeInByte/%d MaxSampleRate/%d SamplesInFrame/%d nFrmRep/%d "
                     "PackFrmSize/%d FsI2S/%d BitsPackI2S/%d\n",
                     static_cast<int>(frameBytes), static_cast<int>(maxSampleRate), static_cast<int>(samplesPerFrame),
                     static_cast<int>(p->nFrmRep), static_cast<int>(p->PackFrmSize), static_cast<int>(p->FsI2S),
                     static_cast<int>(p->BitsPackI2S));
    std::free(p->buf);
    p->bufSize = four ? ZOR_HDMI_PACKER_BUF_FOUR : ZOR_HDMI_PACKER_BUF_SINGLE;
    p->buf = static_cast<uint8_t *>(std::calloc(p->bufSize, 1));
    if (!p->buf) {
      ZOR_OMX_LOG_AT("[%s %d]malloc memory for ZorhdHdmiPacker.buf failed!!\n");
      p->bufSize = 0;
      ok = 0;
    }
  }
  if (!ok) {
    if (four)
      ZOR_OMX_LOG_AT("[%s %d]FourI2sMode init Fail,Switch to Core digital output!\n");
    else
      ZOR_OMX_LOG_AT("[%s %d]SingleI2sMode init Fail,Switch to Core digital output!\n");
    p->state = ZOR_HDMI_PACKER_STATE_CORE;
    if (ctx) {
      pthread_mutex_lock(&ctx->formatLock);
      ctx->hdmiI2sMode = 0;
      pthread_mutex_unlock(&ctx->formatLock);
    }
    return 0;
  }
  p->initialised = 1;
  if (!four) p->alignFlag = 1;
  if (ctx) {
    // All three values are written under one lock, so a reader holding formatLock never sees the
    // rate of one set-up with the size of another.
    pthread_mutex_lock(&ctx->formatLock);
    ctx->FsI2S = p->FsI2S;
    ctx->PackFrmSize = p->PackFrmSize;
    ctx->hdmiI2sMode = four ? 2 : 1;
    pthread_mutex_unlock(&ctx->formatLock);
  }
  return 1;
}

void zorOmxHdmiPackFrame(ZorhdHdmiPacker *p, const uint8_t *frame, uint32_t frameBytes) {
  // Reset first, so that every early return below reports the frame as not packed.
  p->packedLen = 0;
  if (!p->buf || frameBytes == 0 || packedSize(frameBytes) > p->bufSize) return;
  const uint32_t length = static_cast<uint32_t>(roundUp(frameBytes, 4));
  // Both 16-bit lengths must hold: the chunk's and the preamble's.
  if (8 + roundUp(length, 16) > 0xFFFFu) return;
  uint32_t len = CreatePreamble(16, length, 0, 0, 0, 0, 3, p->nFrmRep, 0, p->buf, p->alignFlag);
  uint32_t chunk = 0;
  // Takes the true frame size beside the padded length; PackChunkData would copy the padded length
  // and read up to 3 bytes past the frame.
  if (!packChunk(0, frame, frameBytes, length, p->buf + len, &chunk)) return;
  len += chunk;
  // The rest of the burst period goes out as zeros.
  const uint32_t period = p->PackFrmSize < p->bufSize ? p->PackFrmSize : p->bufSize;
  // The buffer is reused, so the tail of a longer earlier frame would otherwise remain. With 1024
  // bytes packed in a period of 8192, 7168 are cleared; packedLen leaves them out.
  if (period > len) std::memset(p->buf + len, 0, period - len);
  p->packedLen = len;
}

void zorOmxHdmiPackerRelease(ZorhdHdmiPacker *p) {
  std::free(p->buf);
  p->buf = nullptr;
  p->bufSize = 0;
  // Makes the next set-up allocate again instead of returning early with no buffer.
  p->initialised = 0;
  p->packedLen = 0;
}
