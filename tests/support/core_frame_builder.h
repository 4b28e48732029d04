// Test support: core frames from field records. The header writer is kept
// separate so that frames with real audio data can reuse it; the helpers
// below append the extension headers that the frame description looks for
// and pad a frame to its size.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bit_writer.h"

namespace zortest {

// Every field of the core frame header, in stream order. Defaults: a 48 kHz
// 5.1 frame of 512 samples and 1024 bytes.
struct CoreFrameHeader {
  uint32_t sync = 0x7FFE8001;   // 32
  uint32_t frameType = 1;       // FTYPE, 1
  uint32_t deficitSamples = 31; // SHORT, 5
  uint32_t crcPresent = 0;      // CPF, 1
  uint32_t nblks = 15;          // NBLKS, 7: 32-sample blocks - 1
  uint32_t fsize = 1023;        // FSIZE, 14: frame bytes - 1
  uint32_t amode = 9;           // AMODE, 6
  uint32_t sfreq = 13;          // SFREQ, 4
  uint32_t rate = 24;           // RATE, 5
  uint32_t downmix = 0;         // MIX, 1
  uint32_t dynRange = 0;        // DYNF, 1
  uint32_t timeStamp = 0;       // TIMEF, 1
  uint32_t aux = 0;             // AUXF, 1
  uint32_t hdcd = 0;            // HDCD (mastering), 1
  uint32_t extAudioId = 0;      // EXT_AUDIO_ID, 3
  uint32_t extAudio = 0;        // EXT_AUDIO, 1
  uint32_t audioSync = 0;       // ASPF, 1
  uint32_t lff = 1;             // LFF, 2
  uint32_t predictorHistory = 1; // HFLAG, 1
  uint32_t headerCrc = 0;       // HCRC, 16, written only when crcPresent
  uint32_t filterSelect = 0;    // FILTS, 1
  uint32_t vernum = 7;          // VERNUM, 4
  uint32_t copyHistory = 0;     // CHIST, 2
  uint32_t pcmResolution = 0;   // PCMR, 3
  uint32_t frontSumDiff = 0;    // SUMF, 1
  uint32_t surroundSumDiff = 0; // SUMS, 1
  uint32_t dialNorm = 0;        // DIALNORM, 4

  uint32_t frameBytes() const { return fsize + 1; }
};

// Writes the header fields from the record, starting at the writer's
// current position.
void writeCoreFrameHeader(BitWriter &w, const CoreFrameHeader &h);

// Stream bits a frame of `frameBytes` bytes carries in a layout (14-bit
// layouts carry 14 payload bits per 16-bit word).
size_t coreFramePayloadBits(uint32_t frameBytes, Layout layout);

// Extension headers, each written at the next 32-bit boundary of the stream
// bits, which is where the frame description scans for them.
struct XChHeader {
  uint32_t reserved = 0;        // 4 bits passed by the scan
  uint32_t extraChannels = 1;   // written as value - 1 in 3 bits
};
struct X96Header {
  uint32_t revision = 0; // 4 bits after the size
};
struct XxchChannelSet {
  uint32_t channels = 1;     // written as value - 1 in 3 bits
  uint32_t speakerMask = 0;  // maskBits - 6 bits, the bits above the core's 6
  uint32_t bytes = 16;       // size of the channel set, at least 2
};
struct XxchHeader {
  uint32_t crcFlag = 1;
  uint32_t maskBits = 16;     // 1..32
  uint32_t speakerMask = 0x3F;
  std::vector<XxchChannelSet> sets{XxchChannelSet{}};
};

// XCh and X96 carry a size that makes them end at `frameBytes` (pass the
// frame's size field + 1); the content after the header is zero up to the
// frame end, which padCoreFrame writes. Layout14 positions are stream bits.
void appendXChHeader(BitWriter &w, const XChHeader &x, uint32_t frameBytes);
void appendX96Header(BitWriter &w, const X96Header &x, uint32_t frameBytes);
// The header (with its CRC) and its channel sets, each padded to its size.
void appendXxchHeader(BitWriter &w, const XxchHeader &x);
// A 32-bit word at the next 32-bit boundary (stray sync words).
void appendAlignedWord(BitWriter &w, uint32_t word);
// Zero bits up to the frame's end in the given layout.
void padCoreFrame(BitWriter &w, uint32_t frameBytes, Layout layout = Layout::kBE16);

// A whole core frame of the header's size: header, zero body, laid out.
std::vector<uint8_t> buildCoreFrame(const CoreFrameHeader &h, Layout layout = Layout::kBE16);
// Same, with the written stream bits laid out (after padCoreFrame).
std::vector<uint8_t> finishCoreFrame(const BitWriter &w, Layout layout);

}  // namespace zortest
