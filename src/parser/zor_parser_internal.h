// Frame parser object and the helpers shared by the capture machine and the
// frame description.
#pragma once

#include "common/zor_bitstream.h"
#include "zor_parser.h"
#include "zor_types.h"

namespace zor::parser {

// States of the capture machine.
enum class State : zorUInt32 {
  kRestart = 0,                // forget everything, then search
  kSearch = 1,                 // byte-wise search for any sync word
  kMeasureCore = 2,            // store a core frame until its sync repeats
  kNextCore = 3,               // locked core-only: start the next frame
  kNextSubstreamFrame = 4,     // locked substream-only: carry the header over
  kNextCoreSubstream = 5,      // locked core plus substream: start the next frame
  kSubstreamHeader = 6,        // store a substream sync and its first bytes
  kSubstreamSizes = 7,         // read and bound the header and frame sizes
  kSubstreamHeaderDone = 8,    // CRC, index continuity, end of a substream-only frame
  kCopy = 9,                   // store bytesNeeded bytes, then nextState
  kSkip = 10,                  // discard bytesNeeded bytes, then nextState
  kSkipFiller = 11,            // discard filler up to the learned frame period
  kAfterFrame = 12,            // read four bytes after a frame or substream and decide
  kAfterReset = 13,            // expect the current stream's sync after a seek
  kSizeTestCore = 14,          // locked core-only: compare the frame size field
  kSizeTestCoreSubstream = 15, // locked core plus substream: the same
};

enum class StreamType : zorUInt32 { kCore = 0, kSubstream = 1, kCoreSubstream = 2 };

constexpr zorUInt32 kSyncCoreBE16 = 0x7FFE8001;
constexpr zorUInt32 kSyncCoreLE16 = 0xFE7F0180;
constexpr zorUInt32 kSyncCoreBE14 = 0x1FFFE800;
constexpr zorUInt32 kSyncCoreLE14 = 0xFF1F00E8;
constexpr zorUInt32 kSyncSubstreamBE = 0x64582025;
constexpr zorUInt32 kSyncSubstreamLE = 0x58642520;

constexpr zorUInt32 kCaptureBytes = 131072;
constexpr zorUInt32 kPaddingBytes = ZOR_BITSTREAM_PADDING_BYTES;
// Largest core frame plus the next frame's sync: measuring gives up after this.
constexpr zorUInt32 kMaxMeasureBytes = 16389;
// No decodable core frame is shorter (its size field is at least 95); a sync
// repeating sooner is not taken as the frame's end. This also keeps the
// bytes read before the size test inside the frame.
constexpr zorUInt32 kMinCoreFrameBytes = 96;
constexpr zorUInt32 kMaxUnlockedSearchBytes = 32768;
constexpr zorUInt32 kMinSubstreamBytes = 11;
constexpr zorUInt32 kMaxRecordedSubstreams = 5;

inline bool isCoreSync(zorUInt32 s) {
  return s == kSyncCoreBE16 || s == kSyncCoreLE16 || s == kSyncCoreBE14 || s == kSyncCoreLE14;
}
inline bool isSubstreamSync(zorUInt32 s) { return s == kSyncSubstreamBE || s == kSyncSubstreamLE; }

// Presentation and asset selection, written by the setters, read and updated
// by the frame description.
struct Selection {
  zorUInt32 presentationSelected;
  zorUInt32 selectedSubstreamIndex;
  zorUInt32 selectedPresentation;
  zorUInt32 assetMode;
  zorUInt32 activeAssetMask[4];
  zorUInt32 bcCorePresent;
  zorUInt32 bcCoreSubstreamIndex;
  zorUInt32 bcCoreAssetIndex;
};

}  // namespace zor::parser

struct ZORDecParserInstance {
  zorUInt32 allowUnalignedSyncWord;
  zor::parser::State state;
  zor::parser::StreamType streamType;
  zorUInt32 locked;
  zorUInt32 syncRegister;
  zorUInt32 byteCount;
  zorUInt32 frameSync;
  zorUInt32 coreFrameBytes;
  zorUInt32 lockedCoreFsize;
  // Frame data plus zeroed padding after the last possible byte.
  alignas(8) zorUInt8 captureBuffer[zor::parser::kCaptureBytes + zor::parser::kPaddingBytes];
  zorUInt8 *slotBase[2];
  zorUInt32 slotBytes[2];
  zorUInt8 *writeBase;
  zorUInt32 writeBytes;
  zorUInt32 framesQueued;
  zorUInt32 deliverSlot;
  zorUInt32 fillerBytes;
  zorUInt32 framePeriod;
  zorUInt32 substreamsInFrame;
  zorUInt8 *substreamStart[zor::parser::kMaxRecordedSubstreams];
  zorUInt32 substreamIndexes[zor::parser::kMaxRecordedSubstreams];
  zorUInt32 substreamBytes[zor::parser::kMaxRecordedSubstreams];
  zorUInt32 substreamHeaderBytes[zor::parser::kMaxRecordedSubstreams];
  zorUInt32 substreamsRecorded;
  zorUInt8 *pSubstreamHeader;
  zorUInt32 substreamIndex;
  zorUInt32 substreamFrameBytes;
  zorUInt32 substreamHeaderSize;
  zorUInt32 bytesNeeded;
  zor::parser::State nextState;
  // Bytes of the next frame's header that the padding after a queued
  // substream-only frame overwrote; put back before the header moves.
  zorUInt8 savedHeaderBytes[zor::parser::kPaddingBytes + 4];
  zorUInt32 savedHeaderCount;
  ZORDecParserBitstreamInfo info;
  zor::parser::Selection selection;
  zorUInt32 noResyncMode;
};

namespace zor::parser {

// Word width (32 for host words, 16, 14) and byte order of a frame that
// starts with a core sync in any layout; false for anything else.
bool coreLayout(const zorUInt8 *frame, zorUInt32 &width, bool &littleEndian);

// The core frame size field (+1) of a frame in any core layout, read from
// the first `bytes` bytes; 0 when they do not begin with a core sync or are
// too few.
zorUInt32 coreFrameSize(const zorUInt8 *frame, zorUInt32 bytes);

// Fills the rate, length, channel and core fields of the record from the
// delivered frame (the record's frame and substream fields must be set).
void parseFrame(ZORDecParserInstance *p);

}  // namespace zor::parser
