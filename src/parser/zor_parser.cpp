// Frame parser: object lifecycle and the capture state machine.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/zor_crc16.h"
#include "parser/zor_parser_internal.h"
#include "parser/zor_parser_word_reader.h"

using namespace zor::parser;

namespace {

using P = ZORDecParserInstance;

// The input of one CaptureFrame call.
struct Input {
  const zorUInt8 *data;
  // Moves against consumed: whatever raises consumed lowers left by the same amount, so
  // data[consumed] is the next unread byte as long as left is above 0.
  zorUInt32 left;
  zorUInt32 consumed;
  // Output flags only. They start at 0 and replace the caller's flags when the call returns.
  zorUInt32 flags;
};

// For example 1001 becomes 1004 and 1004 stays 1004. Values within 3 of the 32-bit limit would
// wrap to 0, so this is meant for buffer offsets.
inline zorUInt32 roundUp4(zorUInt32 v) { return (v + 3u) & ~3u; }

// The pointer must lie inside captureBuffer; one below it would come out as a huge unsigned
// offset.
inline zorUInt32 offsetOf(const P *p, const zorUInt8 *ptr) {
  return static_cast<zorUInt32>(ptr - p->captureBuffer);
}

// The sum is formed in 64 bits, so a very large n is refused instead of wrapping to a small total.
// The padding that zeroPadding writes behind a frame is not counted here, so captureBuffer needs
// room for it beyond kCaptureBytes.
inline bool fits(const P *p, zorUInt32 n) {
  return static_cast<zorUInt64>(offsetOf(p, p->writeBase)) + p->writeBytes + n <= kCaptureBytes;
}

// Does not test for input itself: the caller must know that left is above 0.
inline zorUInt8 takeByte(Input &in) {
  const zorUInt8 b = in.data[in.consumed++];
  --in.left;
  return b;
}

// The register keeps the last four bytes with the newest lowest, so 01 02 03 04 gives 0x01020304.
// The bulk paths kCopy and kSkip advance byteCount but not the register, which is therefore stale
// until four more bytes are shifted in.
inline void shiftByte(P *p, zorUInt8 b) {
  p->syncRegister = (p->syncRegister << 8) | b;
  ++p->byteCount;
}

// byteCount already includes the byte just shifted in, so an aligned sync is one whose last byte
// is the 4th, 8th, 12th and so on, counted over the whole stream and not from the last restart.
inline bool atTestPosition(const P *p) {
  return p->allowUnalignedSyncWord != 0 || (p->byteCount & 3u) == 0;
}

// Chooses where the next frame is written: slot 0 when nothing is queued, otherwise slot 1 behind
// the first frame. slotBytes[0] must be final before slot 1 is opened, because the start of slot 1
// is computed from it.
void openSlot(P *p) {
  zorUInt8 *base = p->captureBuffer;
  const zorUInt32 slot = p->framesQueued > 0 ? 1 : 0;
  if (slot == 1) {
    // The second slot keeps clear of the first frame's padding.
    const zorUInt32 end = offsetOf(p, p->slotBase[0]) + p->slotBytes[0];
    // A frame ending at offset 1001 puts the second slot at 1004 + kPaddingBytes. If that passes
    // kCaptureBytes the start is held there, and fits then refuses the first write.
    const zorUInt32 start = std::min(roundUp4(end) + kPaddingBytes, kCaptureBytes);
    std::memset(p->captureBuffer + end, 0, start - end);
    base = p->captureBuffer + start;
  }
  p->slotBase[slot] = base;
  p->slotBytes[slot] = 0;
  p->writeBase = base;
  p->writeBytes = 0;
}

// Zeroes the padding after a frame of `bytes` bytes at `base`, so the bit
// reader may look past its end.
void zeroPadding(P *p, zorUInt8 *base, zorUInt32 bytes) {
  const zorUInt32 end = offsetOf(p, base) + bytes;
  std::memset(p->captureBuffer + end, 0, roundUp4(end) + kPaddingBytes - end);
}

// Closes the slot that openSlot opened. Both derive the slot from framesQueued, so the count must
// not change between them unless openSlot is called again.
void queueFrame(P *p) {
  const zorUInt32 slot = std::min<zorUInt32>(p->framesQueued, 1);
  p->slotBytes[slot] = p->writeBytes;
  zeroPadding(p, p->slotBase[slot], p->writeBytes);
  ++p->framesQueued;
}

// Writes the register back in arrival order on any host. The register itself stays unchanged, so a
// state may drop the stored sync and have it stored again later.
bool storeSync(P *p) {
  if (!fits(p, 4)) return false;
  zorUInt8 *dst = p->writeBase + p->writeBytes;
  dst[0] = static_cast<zorUInt8>(p->syncRegister >> 24);
  dst[1] = static_cast<zorUInt8>(p->syncRegister >> 16);
  dst[2] = static_cast<zorUInt8>(p->syncRegister >> 8);
  dst[3] = static_cast<zorUInt8>(p->syncRegister);
  p->writeBytes += 4;
  return true;
}

void enterState(P *p, State s) {
  p->state = s;
  // Copying and skipping bypass the sync register, so four fresh bytes must be shifted in before
  // the next sync can be judged. Assigning kAfterFrame directly would leave out this request.
  if (s == State::kAfterFrame) p->bytesNeeded = 4;
}

// Every copy is bounded when its length is known, so an oversized frame is
// refused at the same point whatever the chunking of the input.
bool beginCopy(P *p, zorUInt32 n, State next) {
  if (!fits(p, n)) return false;
  p->bytesNeeded = n;
  p->nextState = next;
  // An empty copy moves on at once. CaptureFrame runs a step only while input is left, so waiting
  // in kCopy would hide a complete frame from its end-of-stream test, which looks for kAfterFrame.
  if (n == 0)
    enterState(p, next);
  else
    p->state = State::kCopy;
  return true;
}

// Counterpart of beginCopy for bytes that are dropped; nothing is written, so there is no buffer
// limit to test and it cannot fail.
void beginSkip(P *p, zorUInt32 n, State next) {
  p->bytesNeeded = n;
  p->nextState = next;
  if (n == 0)
    enterState(p, next);
  else
    p->state = State::kSkip;
}

// The flag reports only the change from unlocked to locked, and not at all in no-resync mode. The
// lock itself is taken in either case.
void takeLock(P *p, Input &in) {
  if (!p->locked && p->noResyncMode == 0) in.flags |= ZOR_PARSER_FLAG_LOCK_ACQUIRED;
  p->locked = 1;
}

// Looks at one byte only, so h must point at a substream sync that is already stored.
bool isLittleEndianSubstream(const zorUInt8 *h) { return h[0] == 0x58; }

// A little-endian substream keeps its bytes in exchanged pairs; an odd-sized
// header shares its last pair with the data, so that byte is held too.
zorUInt32 headerBytesHeld(const P *p) {
  // A 41-byte header needs 42 bytes in little-endian order and 41 in big-endian order; a 42-byte
  // header needs 42 in both.
  return p->substreamHeaderSize + (isLittleEndianSubstream(p->pSubstreamHeader) &&
                                           (p->substreamHeaderSize & 1u)
                                       ? 1u
                                       : 0u);
}

// Needs the first ten header bytes in the buffer. In little-endian order index i ^ 1 undoes the
// pair exchange: logical bytes 5, 6, 7, 8, 9 are found at 4, 7, 6, 9, 8.
void readSubstreamSizes(P *p) {
  const zorUInt8 *h = p->pSubstreamHeader;
  const bool le = isLittleEndianSubstream(h);
  zorUInt64 v = 0;
  for (zorUInt32 i = 5; i < 10; ++i) v = (v << 8) | h[le ? (i ^ 1u) : i];
  // 40 bits from byte 5: index 2, size type 1, then 8+16 or 12+20 bits.
  p->substreamIndex = static_cast<zorUInt32>(v >> 38) & 3u;
  if (((v >> 37) & 1u) == 0) {
    // Sizes are stored less one, so a field of 39 means 40 bytes. The short form reaches 256
    // header bytes and 65536 substream bytes, the long form 4096 and 1048576.
    p->substreamHeaderSize = static_cast<zorUInt32>((v >> 29) & 0xFFu) + 1;
    p->substreamFrameBytes = static_cast<zorUInt32>((v >> 13) & 0xFFFFu) + 1;
  } else {
    p->substreamHeaderSize = static_cast<zorUInt32>((v >> 25) & 0xFFFu) + 1;
    p->substreamFrameBytes = static_cast<zorUInt32>((v >> 5) & 0xFFFFFu) + 1;
  }
}

// The checksum is run over the header from byte 5 through its own stored CRC, which leaves 0 for
// an intact header. The size minimum tested in kSubstreamSizes has to come first, or size - 5
// could wrap.
bool substreamHeaderCrcGood(const P *p) {
  const zorUInt8 *h = p->pSubstreamHeader;
  const zorUInt32 size = p->substreamHeaderSize;
  if (!isLittleEndianSubstream(h)) return zor::crc16::updateBytes(0xFFFF, h + 5, size - 5) == 0;
  zorUInt16 crc = 0xFFFF;
  // With an odd size the last index reads one byte past the header: for size 41, i = 40 reads
  // h[41]. This is the extra byte headerBytesHeld asks for.
  for (zorUInt32 i = 5; i < size; ++i) zorDecoderCrc16Update(h[i ^ 1u], &crc);
  return crc == 0;
}

void recordSubstream(P *p) {
  const zorUInt32 k = p->substreamsRecorded;
  // A full table drops further entries and leaves the count where it is.
  if (k >= kMaxRecordedSubstreams) return;
  // Points into the capture buffer, so it is good only until that slot is written again.
  p->substreamStart[k] = p->pSubstreamHeader;
  p->substreamIndexes[k] = p->substreamIndex;
  p->substreamBytes[k] = p->substreamFrameBytes;
  p->substreamHeaderBytes[k] = p->substreamHeaderSize;
  p->substreamsRecorded = k + 1;
}

// The frame size field (+1) of a 16-bit core from bytes 5 to 7, taken where
// the frame is tested against the substream that follows it.
zorUInt32 coreFrameSize16(const zorUInt8 *f) {
  // Bytes 5, 6, 7 sit at 4, 7, 6 in little-endian order. The low four bits of the 24 are dropped:
  // 00 3F F0 gives 0x3FF, hence a frame of 1024 bytes.
  const bool le = f[0] != 0x7F;
  const zorUInt32 v = le ? (zorUInt32{f[4]} << 16 | zorUInt32{f[7]} << 8 | f[6])
                         : (zorUInt32{f[5]} << 16 | zorUInt32{f[6]} << 8 | f[7]);
  return ((v >> 4) & 0x3FFFu) + 1;
}

// Both syncs must have the same byte order, and only 16-bit cores qualify; a 14-bit core never
// pairs with a substream here.
bool coreFollowedBySubstream(zorUInt32 coreSync, zorUInt32 next) {
  return (coreSync == kSyncCoreBE16 && next == kSyncSubstreamBE) ||
         (coreSync == kSyncCoreLE16 && next == kSyncSubstreamLE);
}

// Drops the lock, the queue and the frame counters but keeps syncRegister, byteCount and the
// caller's settings. Alignment thus carries on across a restart, and no input is consumed.
void restart(P *p) {
  p->locked = 0;
  p->framesQueued = 0;
  p->deliverSlot = 0;
  p->substreamsRecorded = 0;
  p->substreamsInFrame = 0;
  p->writeBytes = 0;
  p->framePeriod = 0;
  p->fillerBytes = 0;
  p->state = State::kSearch;
}

void search(P *p, Input &in) {
  shiftByte(p, takeByte(in));
  if (!atTestPosition(p)) return;
  const zorUInt32 s = p->syncRegister;
  if (isCoreSync(s)) {
    p->frameSync = s;
    openSlot(p);
    // kMeasureCore only appends the bytes that follow, so the sync has to be stored now. The
    // substream branch leaves it in the register, because kSubstreamHeader stores it itself.
    storeSync(p);
    in.flags |= ZOR_PARSER_FLAG_SYNC_FOUND;
    p->state = State::kMeasureCore;
  } else if (isSubstreamSync(s)) {
    p->frameSync = s;
    openSlot(p);
    p->streamType = StreamType::kSubstream;
    in.flags |= ZOR_PARSER_FLAG_SYNC_FOUND;
    p->state = State::kSubstreamHeader;
  }
}

// Finds the length of an unknown core by storing bytes until the next sync appears. That sync is
// stored too, so for a 1024-byte frame writeBytes is 1028 when it is recognised and the length is
// writeBytes - 4.
bool measureCore(P *p, Input &in) {
  const zorUInt8 b = takeByte(in);
  shiftByte(p, b);
  if (!fits(p, 1)) return false;
  p->writeBase[p->writeBytes++] = b;
  // Without a following sync within this limit the first one is taken as a chance match and the
  // search starts over.
  if (p->writeBytes >= kMaxMeasureBytes) {
    p->state = State::kRestart;
    return true;
  }
  // A sync pattern that would make the frame shorter than the minimum is treated as frame data and
  // measuring goes on.
  if (!atTestPosition(p) || p->writeBytes - 4 < kMinCoreFrameBytes) return true;
  const zorUInt32 frameBytes = p->writeBytes - 4;
  if (p->syncRegister == p->frameSync) {
    p->coreFrameBytes = frameBytes;
    p->slotBytes[0] = frameBytes;
    // The measured frame is queued but not yet delivered, since CaptureFrame hands out frames only
    // when locked. The lock waits until a second frame of the same length is followed by another
    // sync.
    p->framesQueued = 1;
    // Opening slot 1 clears the area behind the first frame, including the sync just stored there;
    // storeSync then writes it again from the register at the new place.
    openSlot(p);
    if (!storeSync(p)) return false;
    p->streamType = StreamType::kCore;
    return beginCopy(p, frameBytes - 4, State::kAfterFrame);
  }
  // The length field must agree with the measured distance, which keeps a substream pattern inside
  // the core data from ending the frame early.
  if (coreFollowedBySubstream(p->frameSync, p->syncRegister) && (p->writeBytes & 3u) == 0 &&
      coreFrameSize16(p->writeBase) == frameBytes) {
    p->coreFrameBytes = frameBytes;
    // Takes the stored sync off again: kSubstreamHeader writes it at the same position and needs
    // writeBase + writeBytes to be the start of the header.
    p->writeBytes = frameBytes;
    p->streamType = StreamType::kCoreSubstream;
    p->state = State::kSubstreamHeader;
  }
  return true;
}

// Bytes of the frame in slot 0: still being written while the queue is empty.
zorUInt32 slot0Bytes(const P *p) { return p->framesQueued > 0 ? p->slotBytes[0] : p->writeBytes; }

// Judges the four bytes behind a captured core. The expected sync confirms the frame; anything
// else either adds a substream to it or ends the run.
bool decideCore(P *p, Input &in) {
  const zorUInt32 s = p->syncRegister;
  if (s == p->frameSync) {
    if (!p->locked) {
      // Remembers the frame size field that sizeTest compares with every later core header.
      p->lockedCoreFsize = coreFrameSize(p->slotBase[0], slot0Bytes(p));
      takeLock(p, in);
    }
    queueFrame(p);
    // The sync of the next frame stays in syncRegister. kNextCore stores it in a new slot, but
    // only after the queued frames have been delivered and released.
    p->state = State::kNextCore;
  } else if (!p->locked) {
    // The measured length did not lead to another sync, so the frame waiting in slot 0 is dropped
    // along with this one.
    p->state = State::kRestart;
  } else if (coreFollowedBySubstream(p->frameSync, s)) {
    // The substream belongs to the frame being captured; lock is taken
    // again at the next core sync.
    p->streamType = StreamType::kCoreSubstream;
    p->locked = 0;
    p->state = State::kSubstreamHeader;
  } else {
    // The locked stream has lost its sync, yet the captured frame is complete. CaptureFrame stops
    // while it is queued and delivers it, and the restart that clears lock and queue runs in a
    // later call.
    queueFrame(p);
    p->framesQueued = 1;
    p->state = State::kRestart;
  }
  return true;
}

bool decideCoreSubstream(P *p, Input &in) {
  const zorUInt32 s = p->syncRegister;
  if (s == p->frameSync) {
    if (!p->locked) {
      p->lockedCoreFsize = coreFrameSize(p->slotBase[0], slot0Bytes(p));
      // With 3000 bytes captured and 1096 filler bytes before the next core sync, the period is
      // 4096. Frames that follow each other directly leave it at 0.
      p->framePeriod = p->fillerBytes != 0 ? p->writeBytes + p->fillerBytes : 0;
      takeLock(p, in);
      // Fixed when the lock is taken; GetBitstreamInfo reports no more substreams than this.
      p->substreamsInFrame = p->substreamsRecorded;
    }
    queueFrame(p);
    p->state = State::kNextCoreSubstream;
  } else if (isSubstreamSync(s)) {
    if (p->substreamsRecorded < 4) {
      p->state = State::kSubstreamHeader;
    } else if (p->framePeriod != 0 && p->writeBytes < p->framePeriod && p->fillerBytes == 0) {
      // The four bytes just read already belong to the filler, so counting starts at 4. A nonzero
      // value also marks that the filler has been tried, which limits it to one attempt per frame.
      p->fillerBytes = 4;
      p->state = State::kSkipFiller;
    } else {
      p->state = State::kRestart;
    }
  } else if (p->locked && p->framePeriod != 0 && p->fillerBytes == 0) {
    p->fillerBytes = 4;
    p->state = State::kSkipFiller;
  } else if (p->locked && p->framePeriod == 0) {
    queueFrame(p);
    p->framesQueued = 1;
    // The queued frame goes out first. After that the rest of one core length is dropped, four
    // bytes of it having been read already, before the search starts anew.
    beginSkip(p, p->coreFrameBytes - 4, State::kRestart);
  } else if (p->locked) {
    p->state = State::kRestart;
  } else if (p->writeBytes + p->fillerBytes < kMaxUnlockedSearchBytes) {
    // Before the lock the gap is measured word by word: the state stays kAfterFrame and four more
    // bytes are requested until a sync appears or the limit is reached.
    p->fillerBytes += 4;
    p->bytesNeeded = 4;
  } else {
    p->state = State::kRestart;
  }
  return true;
}

bool decideSubstream(P *p, Input &in) {
  const zorUInt32 s = p->syncRegister;
  if (s == p->frameSync) {
    // Four recorded substreams still allow one more header, since it may be the one that opens the
    // next frame; substreamHeaderDone decides that by its index.
    p->state = p->substreamsRecorded > 4 ? State::kRestart : State::kSubstreamHeader;
  } else if (!p->locked && isCoreSync(s) && atTestPosition(p)) {
    // A core behind the substreams: the stream is taken to be a core stream.
    p->frameSync = s;
    p->framesQueued = 0;
    // With the queue emptied this reopens slot 0, so the core overwrites the substreams captured
    // so far.
    openSlot(p);
    if (!storeSync(p)) return false;
    p->substreamsInFrame = 0;
    p->substreamsRecorded = 0;
    in.flags |= ZOR_PARSER_FLAG_SYNC_FOUND;
    p->state = State::kMeasureCore;
  } else if (!p->locked && p->writeBytes + p->fillerBytes < kMaxUnlockedSearchBytes) {
    p->fillerBytes += 4;
    p->bytesNeeded = 4;
  } else if (p->locked && p->framePeriod != 0 && p->fillerBytes == 0) {
    p->fillerBytes = 4;
    p->state = State::kSkipFiller;
  } else {
    // A locked frame with at least one recorded substream is still delivered before the restart
    // takes effect.
    if (p->locked && p->substreamsRecorded >= 1) {
      queueFrame(p);
      p->framesQueued = 1;
    }
    p->state = State::kRestart;
  }
  return true;
}

bool afterFrame(P *p, Input &in) {
  if (p->bytesNeeded > 0) {
    const zorUInt32 n = std::min(p->bytesNeeded, in.left);
    for (zorUInt32 i = 0; i < n; ++i) shiftByte(p, takeByte(in));
    p->bytesNeeded -= n;
    // Returns even when the four bytes are complete. The decision falls in the next step, which
    // runs only if more input is there; at the end of the stream CaptureFrame queues the last
    // frame itself.
    return true;
  }
  switch (p->streamType) {
    case StreamType::kCore:
      return decideCore(p, in);
    case StreamType::kCoreSubstream:
      return decideCoreSubstream(p, in);
    case StreamType::kSubstream:
      return decideSubstream(p, in);
  }
  p->state = State::kRestart;
  return true;
}

// Tries to resume after a Reset without measuring again: the next four bytes must be the same sync
// as before. The lock and the frame length are kept, so a match goes directly to the next-frame
// states.
void afterReset(P *p, Input &in) {
  const zorUInt32 n = std::min(p->bytesNeeded, in.left);
  for (zorUInt32 i = 0; i < n; ++i) shiftByte(p, takeByte(in));
  p->bytesNeeded -= n;
  if (p->bytesNeeded > 0) return;
  const zorUInt32 s = p->syncRegister;
  // Comparing with frameSync is not enough, as it is 0 in an instance that has not found a sync
  // yet and four zero bytes would match it.
  if (s != p->frameSync || !(isCoreSync(s) || isSubstreamSync(s))) {
    p->state = State::kRestart;
    return;
  }
  switch (p->streamType) {
    case StreamType::kCore:
      p->state = State::kNextCore;
      return;
    case StreamType::kCoreSubstream:
      p->state = State::kNextCoreSubstream;
      return;
    case StreamType::kSubstream:
      // kSubstreamHeader does not clear these counts, unlike the core path, where
      // kNextCoreSubstream clears the recorded ones.
      p->substreamsInFrame = 0;
      p->substreamsRecorded = 0;
      openSlot(p);
      p->state = State::kSubstreamHeader;
      return;
  }
  p->state = State::kRestart;
}

bool substreamHeaderDone(P *p, Input &in) {
  // With a lock, the first header of a frame must carry the index seen in the previous one:
  // clearing the count leaves substreamIndexes[0] in place for this comparison.
  if (!substreamHeaderCrcGood(p) ||
      (p->locked && p->substreamsRecorded == 0 && p->substreamIndex != p->substreamIndexes[0])) {
    p->state = State::kRestart;
    return true;
  }
  // Recorded before the test below, so a count of 2 means one earlier substream plus this header.
  recordSubstream(p);
  const zorUInt32 held = headerBytesHeld(p);
  if (p->streamType == StreamType::kSubstream && p->substreamsRecorded >= 2 &&
      p->substreamIndex == p->substreamIndexes[0]) {
    // This header opens the next frame.
    takeLock(p, in);
    // The header was written directly behind the frame, so its bytes are taken off the frame
    // length, and it is also taken off the substream count.
    const zorUInt32 frameBytes = p->writeBytes - held;
    p->framePeriod = p->fillerBytes != 0 ? frameBytes + p->fillerBytes : 0;
    p->substreamsInFrame = p->substreamsRecorded - 1;
    // The padding after the frame covers the start of that header: keep it.
    const zorUInt32 end = offsetOf(p, p->writeBase) + frameBytes;
    p->savedHeaderCount = std::min(roundUp4(end) + kPaddingBytes - end, held);
    std::memcpy(p->savedHeaderBytes, p->pSubstreamHeader, p->savedHeaderCount);
    p->writeBytes = frameBytes;
    queueFrame(p);
    p->state = State::kNextSubstreamFrame;
    return true;
  }
  return beginCopy(p, p->substreamFrameBytes - held, State::kAfterFrame);
}

bool nextSubstreamFrame(P *p) {
  // queueFrame zeroed this part of the header, so it must be put back first: headerBytesHeld reads
  // the first header byte, and the move below copies the rest.
  std::memcpy(p->pSubstreamHeader, p->savedHeaderBytes, p->savedHeaderCount);
  p->savedHeaderCount = 0;
  const zorUInt32 held = headerBytesHeld(p);
  openSlot(p);
  if (!fits(p, held)) return false;
  // The header may overlap its destination when the previous frame was short.
  std::memmove(p->writeBase, p->pSubstreamHeader, held);
  p->pSubstreamHeader = p->writeBase;
  p->writeBytes = held;
  p->substreamsRecorded = 0;
  p->fillerBytes = 0;
  // Comes after the pointer and the count are updated, so the moved header becomes entry 0. Its
  // sizes and index are still those read before the frame was queued.
  recordSubstream(p);
  return beginCopy(p, p->substreamFrameBytes - held, State::kAfterFrame);
}

// Runs with 12 bytes captured. The size field covers bits 46 to 59, which end in byte 8 for 16-bit
// words and in byte 10 for 14-bit words, so it is complete in each packing.
bool sizeTest(P *p, Input &in, bool withSubstreams) {
  if (coreFrameSize(p->writeBase, p->writeBytes) == p->lockedCoreFsize &&
      p->coreFrameBytes >= kMinCoreFrameBytes)
    return beginCopy(p, p->coreFrameBytes - 12, State::kAfterFrame);
  // A different size field means the stream has changed. The bytes already held stay as the start
  // of a frame whose length is measured again.
  p->locked = 0;
  p->writeBytes = 12;
  in.flags |= ZOR_PARSER_FLAG_SYNC_FOUND;
  if (withSubstreams) {
    p->framesQueued = 0;
    p->substreamsRecorded = 0;
    p->substreamsInFrame = 0;
  }
  p->state = State::kMeasureCore;
  return true;
}

// One step of the machine. False when the capture buffer would overflow.
bool step(P *p, Input &in) {
  // Must be called with input left, because kSearch and kMeasureCore take a byte without testing.
  // Calls continue across input chunks, since all progress is kept in the instance.
  switch (p->state) {
    case State::kRestart:
      restart(p);
      return true;
    case State::kSearch:
      search(p, in);
      return true;
    case State::kMeasureCore:
      return measureCore(p, in);
    case State::kNextCore:
      openSlot(p);
      return storeSync(p) && beginCopy(p, 8, State::kSizeTestCore);
    case State::kNextSubstreamFrame:
      return nextSubstreamFrame(p);
    case State::kNextCoreSubstream:
      openSlot(p);
      // Both belong to the frame just released; leftover filler would block the single filler
      // attempt of the new one.
      p->substreamsRecorded = 0;
      p->fillerBytes = 0;
      return storeSync(p) && beginCopy(p, 8, State::kSizeTestCoreSubstream);
    case State::kSubstreamHeader:
      // Taken before storeSync moves writeBytes on, so it points at the first sync byte. Sync and
      // copy together give the ten bytes that readSubstreamSizes needs.
      p->pSubstreamHeader = p->writeBase + p->writeBytes;
      return storeSync(p) && beginCopy(p, 6, State::kSubstreamSizes);
    case State::kSubstreamSizes:
      readSubstreamSizes(p);
      // A frame shorter than its header would make the remaining copy wrap.
      if (p->substreamHeaderSize >= kMinSubstreamBytes &&
          p->substreamFrameBytes >= kMinSubstreamBytes && (p->substreamFrameBytes & 3u) == 0 &&
          p->substreamFrameBytes >= headerBytesHeld(p))
        return beginCopy(p, headerBytesHeld(p) - 10, State::kSubstreamHeaderDone);
      p->state = State::kRestart;
      return true;
    case State::kSubstreamHeaderDone:
      return substreamHeaderDone(p, in);
    case State::kCopy: {
      const zorUInt32 n = std::min(p->bytesNeeded, in.left);
      // Not tested against the buffer here, as beginCopy checked the whole length before the first
      // chunk.
      std::memcpy(p->writeBase + p->writeBytes, in.data + in.consumed, n);
      p->writeBytes += n;
      in.consumed += n;
      in.left -= n;
      p->byteCount += n;
      p->bytesNeeded -= n;
      if (p->bytesNeeded == 0) enterState(p, p->nextState);
      return true;
    }
    case State::kSkip: {
      const zorUInt32 n = std::min(p->bytesNeeded, in.left);
      in.consumed += n;
      in.left -= n;
      p->byteCount += n;
      p->bytesNeeded -= n;
      if (p->bytesNeeded == 0) enterState(p, p->nextState);
      return true;
    }
    case State::kSkipFiller: {
      // For a period of 4096 with 3000 bytes captured and 4 already counted, 1092 more are
      // dropped. When the period is already reached, nothing is skipped and the next sync is read.
      const zorUInt32 held = p->writeBytes + p->fillerBytes;
      if (held < p->framePeriod) {
        const zorUInt32 n = std::min(p->framePeriod - held, in.left);
        in.consumed += n;
        in.left -= n;
        p->byteCount += n;
        p->fillerBytes += n;
      }
      if (p->writeBytes + p->fillerBytes >= p->framePeriod) enterState(p, State::kAfterFrame);
      return true;
    }
    case State::kAfterFrame:
      return afterFrame(p, in);
    case State::kAfterReset:
      afterReset(p, in);
      return true;
    case State::kSizeTestCore:
      return sizeTest(p, in, false);
    case State::kSizeTestCoreSubstream:
      return sizeTest(p, in, true);
  }
  p->state = State::kRestart;
  return true;
}

}  // namespace

namespace zor::parser {

// Needs four readable bytes. On false, width is left unset and must not be used.
bool coreLayout(const zorUInt8 *frame, zorUInt32 &width, bool &littleEndian) {
  zorUInt32 hostWord;
  std::memcpy(&hostWord, frame, 4);
  const zorUInt32 sync = zorUInt32{frame[0]} << 24 | zorUInt32{frame[1]} << 16 |
                         zorUInt32{frame[2]} << 8 | frame[3];
  littleEndian = sync == kSyncCoreLE16 || sync == kSyncCoreLE14;
  // The sync matches when loaded as a native 32-bit word, so the frame is held in host-order words
  // and no byte exchange is asked for. The memcpy makes the load independent of alignment.
  if (hostWord == kSyncCoreBE16) {
    width = 32;
    littleEndian = false;
  } else if (sync == kSyncCoreBE16 || sync == kSyncCoreLE16) {
    width = 16;
  } else if (sync == kSyncCoreBE14 || sync == kSyncCoreLE14) {
    width = 14;
  } else {
    return false;
  }
  return true;
}

zorUInt32 coreFrameSize(const zorUInt8 *frame, zorUInt32 bytes) {
  zorUInt32 width;
  bool le;
  if (frame == nullptr || bytes < 4 || !coreLayout(frame, width, le)) return 0;
  WordReader r(frame, bytes, width, le);
  // The field holds the size less one, so a readable frame gives at least 1 and the 0 of the
  // failure paths cannot be confused with a size.
  const zorUInt32 v = r.peekAt(46, 14);
  return r.overrun() ? 0 : v + 1;
}

}  // namespace zor::parser

extern "C" {

zorUInt32 ZORDecParser_SAPI_GetSizeOf(void) { return sizeof(ZORDecParserInstance); }

zorInt32 ZORDecParser_SAPI_Initialize(ZORDecParserInstance *instance) {
  if (instance == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  // The caller's storage must hold GetSizeOf bytes. Any earlier state and settings in it are lost.
  std::memset(static_cast<void *>(instance), 0, sizeof(*instance));
  return ZOR_PARSER_OK;
}

zorInt32 ZORDecParser_SAPI_Deinitialize(ZORDecParserInstance *instance) {
  return instance == nullptr ? ZOR_PARSER_ERR_ARGUMENT : ZOR_PARSER_OK;
}

zorInt32 ZORDecParser_SAPI_Create(ZORDecParserInstance **instance) {
  if (instance == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  *instance = static_cast<ZORDecParserInstance *>(std::malloc(sizeof(ZORDecParserInstance)));
  if (*instance == nullptr) return ZOR_PARSER_ERR_ALLOC;
  return ZORDecParser_SAPI_Initialize(*instance);
}

// For instances from Create only, since it frees the memory. A null pointer returns the argument
// error, and freeing null does nothing.
zorInt32 ZORDecParser_SAPI_Destroy(ZORDecParserInstance *instance) {
  const zorInt32 rc = ZORDecParser_SAPI_Deinitialize(instance);
  std::free(instance);
  return rc;
}

// Drops queued frames but keeps lock, sync, frame length and settings; afterReset uses them to
// resume if the next four bytes are the known sync.
zorInt32 ZORDecParser_SAPI_Reset(ZORDecParserInstance *instance) {
  if (instance == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  instance->framesQueued = 0;
  instance->deliverSlot = 0;
  instance->state = State::kAfterReset;
  instance->bytesNeeded = 4;
  return ZOR_PARSER_OK;
}

zorInt32 ZORDecParser_SAPI_AllowUnalignedSyncWord(ZORDecParserInstance *instance) {
  if (instance == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  instance->allowUnalignedSyncWord = 1;
  return ZOR_PARSER_OK;
}

zorInt32 ZORDecParser_SAPI_SetNoResyncMode(ZORDecParserInstance *instance, zorInt32 flag) {
  if (instance == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  // Any nonzero flag counts as on; it suppresses the lock-acquired flag in takeLock.
  instance->noResyncMode = static_cast<zorUInt32>(flag);
  return ZOR_PARSER_OK;
}

// A hint for the caller. The 0 of the remaining states means that no figure is given, not that
// capture can go on without input.
zorInt32 ZORDecParser_SAPI_GetInputNeeded(ZORDecParserInstance *instance, zorUInt32 *bytes) {
  if (instance == nullptr || bytes == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  switch (instance->state) {
    case State::kCopy:
    case State::kAfterFrame:
    case State::kAfterReset:
      *bytes = instance->bytesNeeded;
      break;
    case State::kSearch:
    case State::kMeasureCore:
      *bytes = 4;
      break;
    default:
      *bytes = 0;
      break;
  }
  return ZOR_PARSER_OK;
}

zorInt32 ZORDecParser_SAPI_CaptureFrame(ZORDecParserInstance *instance, const zorUInt8 *input,
                                        zorUInt32 *offset, zorUInt32 *bytesLeft,
                                        zorUInt32 *flags, zorUInt8 **frame,
                                        zorUInt32 *frameBytes) {
  if (instance == nullptr || input == nullptr || offset == nullptr || bytesLeft == nullptr ||
      flags == nullptr || frame == nullptr || frameBytes == nullptr)
    return ZOR_PARSER_ERR_ARGUMENT;
  P *p = instance;
  // Read now, because the same variable is overwritten with the output flags on return.
  const bool endOfStream = (*flags & ZOR_PARSER_FLAG_END_OF_STREAM) != 0;
  Input in{input + *offset, *bytesLeft, 0, 0};

  // The frame delivered by the previous call is released.
  if (p->locked && p->framesQueued > 0) {
    --p->framesQueued;
    // With two frames queued at lock time, slot 0 goes out first and slot 1 in the next call. A
    // frame pointer is therefore good only until the next call.
    p->deliverSlot = p->framesQueued > 0 ? 1 : 0;
  }

  while (in.left > 0) {
    // A further step could reuse the slot about to be handed out, so capture pauses and the
    // remaining input stays with the caller.
    if (p->locked && p->framesQueued > 0) break;
    if (!step(p, in)) {
      // Oversized frame: dropped, and the search starts again next call.
      p->state = State::kRestart;
      *offset += in.consumed;
      *bytesLeft = in.left;
      *flags = in.flags;
      *frame = nullptr;
      *frameBytes = 0;
      return ZOR_PARSER_ERR_OVERFLOW;
    }
  }

  if (in.left == 0 && endOfStream && p->locked &&
      (p->state == State::kSkipFiller || p->state == State::kAfterFrame) &&
      (p->writeBytes >= p->coreFrameBytes || p->substreamsRecorded >= 1)) {
    // The last frame has no following sync to confirm it. It is accepted because its copy is
    // finished and it holds a whole core or at least one substream.
    queueFrame(p);
    p->state = State::kRestart;
  }

  if (p->locked && p->framesQueued > 0) {
    *frame = p->slotBase[p->deliverSlot];
    *frameBytes = p->slotBytes[p->deliverSlot];
    in.flags |= ZOR_PARSER_FLAG_FRAME_DELIVERED;
  } else {
    *frame = nullptr;
    *frameBytes = 0;
    // Returned only when no frame goes out, so a caller that repeats the call receives the frames
    // still queued before it sees the end.
    if (in.left == 0 && endOfStream) in.flags |= ZOR_PARSER_FLAG_END_OF_STREAM;
  }
  *offset += in.consumed;
  *bytesLeft = in.left;
  *flags = in.flags;
  return ZOR_PARSER_OK;
}

}  // extern "C"
