/*
 * Splits one frame into per-asset records whose segments are windows onto the frame's own buffer,
 * ready for the decoders. zorSegmentFrame finds the core frame and the substream headers, turns a
 * presentation or a caller's mask into a set of assets, and cuts each asset's components into the
 * next free record. Components spread over several frames pass through a split store, which joins
 * their pieces and lends the result to the record. The split stores and the previous sample rate
 * live in the state from one frame to the next; the rest of a frame's result is reset at its
 * start, so a state must follow one stream in frame order.
 */
#include "player/zor_segmenter.h"

#include <cstring>

#include "common/zor_debug.h"

namespace {

using BitNumber = zorInt64;

constexpr zorUInt32 kCoreSync = 0x7FFE8001u;

// Entry i is the mask bit of component index i, so the order here must match the ZOR_ASSET indexes
// that bComponent, bPresent and pSegment use.
constexpr zorUInt32 kComponentBits[ZOR_ASSET_NUM_COMPONENTS] = {
    ZOR_SUBSTREAM_COMP_CORE_IN_CORE_SUBSTREAM, ZOR_SUBSTREAM_COMP_X96_IN_CORE_SUBSTREAM,
    ZOR_SUBSTREAM_COMP_XCH_IN_CORE_SUBSTREAM,  ZOR_SUBSTREAM_COMP_XXCH_IN_CORE_SUBSTREAM,
    ZOR_SUBSTREAM_COMP_CORE,                   ZOR_SUBSTREAM_COMP_XBR,
    ZOR_SUBSTREAM_COMP_XXCH,                   ZOR_SUBSTREAM_COMP_X96,
    ZOR_SUBSTREAM_COMP_LBR,                    ZOR_SUBSTREAM_COMP_XLL};

// Absolute bit number within the buffer: dword 3, bit 5 gives 3 * 32 + 5 = 101, and positionAt
// takes 101 back to dword 3, bit 5. The 64-bit type keeps sums of large sizes and offsets from
// wrapping.
BitNumber bitsOf(const zorBitstreamPosition &p) { return BitNumber{p.dword} * 32 + p.bit; }

zorBitstreamPosition positionAt(BitNumber b) {
  zorBitstreamPosition p;
  p.dword = static_cast<zorUInt32>(b >> 5);
  p.bit = static_cast<zorUInt8>(b & 31);
  return p;
}

// Where the reader stands, counted from the start of the buffer and not from the segment's own
// start, so it compares directly with bitsOf(start) and bitsOf(end).
BitNumber currentBits(const zorBitstreamSegment &s) {
  return BitNumber{s.pBitstreamCurrent - s.pBitstream} * 32 + s.bitOffset;
}

// Narrows a segment to [from, to] of its buffer and stands it at `from`.
// Callers pass bounds inside the segment they cloned, so the window stays
// inside the frame.
void window(zorBitstreamSegment &s, BitNumber from, BitNumber to) {
  s.start = positionAt(from);
  s.end = positionAt(to);
  s.pBitstreamCurrent = s.pBitstream + (from >> 5);
  s.bitOffset = static_cast<zorUInt32>(from & 31);
  s.bitsLeft = static_cast<zorInt32>(to - from);
}

// Moves to an absolute bit number, clamped to the segment.
void moveClamped(zorBitstreamSegment &s, BitNumber b) {
  // An offset from the stream can point anywhere; clamped to the end it leaves bitsLeft at 0 and
  // never negative.
  const BitNumber lo = bitsOf(s.start), hi = bitsOf(s.end);
  if (b < lo) b = lo;
  if (b > hi) b = hi;
  s.pBitstreamCurrent = s.pBitstream + (b >> 5);
  s.bitOffset = static_cast<zorUInt32>(b & 31);
  s.bitsLeft = static_cast<zorInt32>(hi - b);
}

// A code without a rate gives 0, which finishSampleRate replaces with the previous frame's rate;
// code 13 gives 48000.
zorUInt32 coreSampleRate(zorUInt32 sfreq) {
  static const zorUInt32 kRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                       44100, 0,    0,     12000, 24000, 48000, 0,     0};
  return kRates[sfreq & 15u];
}

int maskBitCount(const zorUInt8 m[4]) {
  int n = 0;
  for (int s = 0; s < 4; ++s) n += __builtin_popcount(m[s]);
  return n;
}

bool maskEmpty(const zorUInt8 m[4]) { return maskBitCount(m) == 0; }

// A slot's place in the array need not equal its substream index, so the index is searched for. If
// two valid slots carry the same index, the earlier one wins.
const zorSubstreamHeader *firstSlotWithIndex(const zorSegmentedFrame &st, zorUInt32 index) {
  for (const zorSubstreamHeader &h : st.substreams)
    if (h.bValid && h.nuSubstreamIndex == index) return &h;
  return nullptr;
}

// Descriptor number k of the slot that declares asset index n, or -1.
int descriptorDeclaring(const zorSubstreamHeader &h, zorUInt32 n) {
  for (zorUInt32 k = 0; k < h.nuNumAssets && k < ZOR_SUBSTREAM_MAX_AUDIO_ASSETS; ++k)
    if (h.nuAssetIndex[k] == n) return static_cast<int>(k);
  return -1;
}

// Bit n of mask[s] selects asset n of substream s: mask[1] = 0x05 selects assets 0 and 2 of
// substream 1. A coreSubstream of -1 means that no backward-compatible core was named.
struct Selection {
  zorUInt8 mask[4] = {0, 0, 0, 0};
  int coreSubstream = -1;
  int coreAsset = -1;
};

void selectByPresentation(const zorSegmentedFrame &st, Selection &sel) {
  const zorSubstreamHeader *slot = nullptr;
  zorUInt32 presentation = 0;
  // A negative substream or presentation number asks for an automatic choice: presentation 0 of
  // the highest slot that has any presentation.
  if (st.nSubstreamId < 0 || st.nAudioPresentation < 0) {
    for (int i = ZOR_SUBSTREAM_MAX_INDEXES - 1; i >= 0 && !slot; --i)
      if (st.substreams[i].bValid && st.substreams[i].nuNumAudioPresentations >= 1)
        slot = &st.substreams[i];
  } else {
    presentation = static_cast<zorUInt32>(st.nAudioPresentation);
    for (const zorSubstreamHeader &h : st.substreams) {
      if (h.bValid && h.nuSubstreamIndex == static_cast<zorUInt32>(st.nSubstreamId) &&
          h.nuNumAudioPresentations > presentation) {
        slot = &h;
        break;
      }
    }
  }
  if (slot) {
    // A presentation beyond the arrays leaves the mask empty, so no asset is selected.
    if (presentation >= ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS) return;
    for (int s = 0; s < 4; ++s) sel.mask[s] = slot->staticFields.nuActiveAssetMask[presentation][s];
    if (slot->bBcCorePresent[presentation]) {
      // The masks keep the indexes inside the four mask bytes and the eight bits of each, which
      // applyBackwardCompatibleCore relies on when it shifts and indexes.
      sel.coreSubstream = slot->nuBcCoreSubstreamIndex[presentation] & 3;
      sel.coreAsset = slot->nuBcCoreAssetIndex[presentation] & 7;
    }
  } else if (st.bCorePresent && (st.nSubstreamId < 0 || st.nAudioPresentation < 0 ||
                                 (st.nSubstreamId == 0 && st.nAudioPresentation == 0))) {
    // With no usable slot, the core frame stands in as asset 0 of substream 0, but only for an
    // automatic choice or an explicit request for 0/0.
    sel.mask[0] = 1;
  }
}

bool assetInFrame(const zorSegmentedFrame &st, int s, int n) {
  // The core frame counts as asset 0 of substream 0 even when no header declares it.
  if (s == 0 && n == 0 && st.bCorePresent) return true;
  const zorSubstreamHeader *h = firstSlotWithIndex(st, static_cast<zorUInt32>(s));
  return h && descriptorDeclaring(*h, static_cast<zorUInt32>(n)) >= 0;
}

// Keeps a backward-compatible core and the assets that may replace it
// consistent: the core is decoded instead of an asset that may not replace it.
void applyBackwardCompatibleCore(const zorSegmentedFrame &st, Selection &sel) {
  if (sel.coreSubstream < 0) return;
  const zorUInt8 bit = static_cast<zorUInt8>(1u << sel.coreAsset);
  zorUInt8 *m = sel.mask;
  // When several assets may be decoded together, the core gives way to them and is kept only if
  // nothing else is selected: with core 0/0, a mask byte of 0x03 becomes 0x02, while 0x01 stays
  // 0x01.
  if (st.bMultipleAssetDecode) {
    m[sel.coreSubstream] &= static_cast<zorUInt8>(~bit);
    if (maskEmpty(m)) m[sel.coreSubstream] |= bit;
    return;
  }
  // With one asset decoded at a time, three or more selected assets fall back to the core alone,
  // and two are settled by bReplacesCore. A single selected asset is left as it is.
  const int bits = maskBitCount(m);
  const bool coreInFrame = assetInFrame(st, sel.coreSubstream, sel.coreAsset);
  if (bits >= 3 && coreInFrame) {
    std::memset(m, 0, 4);
    m[sel.coreSubstream] = bit;
  } else if (bits == 2) {
    m[sel.coreSubstream] &= static_cast<zorUInt8>(~bit);
    for (int s = 0; s < 4; ++s) {
      if (!m[s]) continue;
      // Only the lowest-numbered asset of the lowest substream still selected is asked whether it
      // replaces the core.
      const int n = __builtin_ctz(m[s]);
      const zorSubstreamHeader *h = firstSlotWithIndex(st, static_cast<zorUInt32>(s));
      const int k = h ? descriptorDeclaring(*h, static_cast<zorUInt32>(n)) : -1;
      const bool mayReplace = k >= 0 && h->bReplacesCore[k];
      // An asset that may not replace the core still stays selected when the core is absent from
      // the frame, as there is nothing to fall back to.
      if (!mayReplace && coreInFrame) {
        std::memset(m, 0, 4);
        m[sel.coreSubstream] = bit;
      }
      break;
    }
  }
}

void resetRecord(zorSegmentedFrame &st, zorAssetSegments &r) {
  r.nuComponentMask = 0;
  r.pHeader = nullptr;
  r.pAsset = nullptr;
  r.pOwner = &st;
  std::memset(r.bPresent, 0, sizeof r.bPresent);
  for (zorBitstreamSegment &s : r.segments) zorBitstreamClearSegment(&s);
  // gatherSplitComponent may have pointed a segment pointer into a split store during the previous
  // frame; this brings it back to the record's own segments before anything is cut into them.
  SetupSegmentPtrs(&r);
}

// Cuts a component into the record from the source's position (or from the
// start of the asset's data plus an offset) and marks it present.
bool cutInto(zorAssetSegments &r, int index, zorBitstreamSegment &source, zorUInt32 bytes) {
  if (!zorSegmentFromBitstream(&source, bytes, r.pSegment[index])) return false;
  r.bPresent[index] = 1;
  return true;
}

// An LBR frame is read byte by byte up to its component's size: its segment
// ends there, not at the next word, whose bytes belong to what follows.
bool cutLbr(zorAssetSegments &r, zorBitstreamSegment &source, zorUInt32 bytes) {
  if (!cutInto(r, ZOR_ASSET_LBR, source, bytes)) return false;
  zorBitstreamSegment &seg = *r.pSegment[ZOR_ASSET_LBR];
  const BitNumber from = bitsOf(seg.start);
  const BitNumber exact = from + BitNumber{bytes} * 8;
  // Five bytes are first cut as two words, 64 bits; this narrows the segment to 40. A cut already
  // shortened by the end of the source is not widened.
  if (exact < bitsOf(seg.end)) window(seg, from, exact);
  return true;
}

bool cutAtOffset(zorAssetSegments &r, int index, const zorBitstreamSegment &assetData,
                 zorUInt32 offset, zorUInt32 bytes) {
  zorBitstreamSegment src = assetData;
  // The offset counts from the start of the asset's data, not from the reader's position, so an
  // earlier cut from the same data does not shift it.
  moveClamped(src, bitsOf(src.start) + BitNumber{offset} * 8);
  return cutInto(r, index, src, bytes);
}

// The LBR component of a mode-0 asset: refused unless all of it lies inside
// the asset's data.
bool cutLbrInsideAsset(zorAssetSegments &r, const zorBitstreamSegment &assetData,
                       zorUInt32 offset, zorUInt32 bytes) {
  const BitNumber held = (bitsOf(assetData.end) - bitsOf(assetData.start)) / 8;
  // Offset 100 with 60 bytes needs 160, so an asset holding 150 is refused. The sum is formed in
  // 64 bits and cannot wrap.
  if (BitNumber{offset} + bytes > held) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "component at %u of %u bytes outside the asset's %d bytes",
              static_cast<unsigned>(offset), static_cast<unsigned>(bytes), static_cast<int>(held));
    return false;
  }
  zorBitstreamSegment src = assetData;
  moveClamped(src, bitsOf(src.start) + BitNumber{offset} * 8);
  return cutLbr(r, src, bytes);
}

// Cuts the components that the asset's coding mode describes and returns 0 if one of the cuts
// fails. Reads r.pAsset, so the descriptor must be parsed and attached first.
zorInt32 setupAssetComponents(zorSegmentedFrame &st, const zorBitstreamSegment &coreReader,
                              zorAssetSegments &r, zorBitstreamSegment &assetData) {
  const zorSubstreamAsset &a = *r.pAsset;
  bool ok = true;
  switch (a.nuCodingMode) {
    case ZOR_SUBSTREAM_CODING_COMPONENTS: {
      const zorSubstreamCodingComponents &c = a.codingComponents;
      const zorUInt32 mask = c.nuComponentsMask;
      // bComponent notes what the asset announces, while bPresent is set only once a segment has
      // been cut; a component can be announced without being present.
      for (int i = 0; i < ZOR_ASSET_NUM_COMPONENTS; ++i)
        if (mask & kComponentBits[i]) r.bComponent[i] = 1;
      r.nuComponentMask = mask;
      if (mask & ZOR_SUBSTREAM_COMP_CORE_IN_CORE_SUBSTREAM) {
        // Each record cuts from its own copy, so every one starts at the sync word.
        zorBitstreamSegment core = coreReader;
        ok = st.bCorePresent && cutInto(r, ZOR_ASSET_CORE, core, st.nuCoreSize);
      }
      // Both cores share one segment: the core frame of the core substream wins.
      if ((mask & ZOR_SUBSTREAM_COMP_CORE) && !r.bPresent[ZOR_ASSET_CORE])
        ok = cutInto(r, ZOR_ASSET_EXSS_CORE, assetData, c.nuCoreSize) && ok;
      // The cut stands before "&& ok" so that it is still made when an earlier component failed;
      // the failure is kept in ok.
      if (mask & ZOR_SUBSTREAM_COMP_LBR)
        ok = cutLbrInsideAsset(r, assetData, c.nuLbrOffset, c.nuLbrSize) && ok;
      if (mask & ZOR_SUBSTREAM_COMP_XLL)
        ok = cutAtOffset(r, ZOR_ASSET_XLL, assetData, c.nuXllOffset, c.nuXllSize) && ok;
      break;
    }
    case ZOR_SUBSTREAM_CODING_LOSSLESS:
      r.nuComponentMask = ZOR_SUBSTREAM_COMP_XLL;
      r.bComponent[ZOR_ASSET_XLL] = 1;
      ok = cutInto(r, ZOR_ASSET_XLL, assetData, a.losslessCoding.nuXllSize);
      break;
    case ZOR_SUBSTREAM_CODING_LBR:
      r.nuComponentMask = ZOR_SUBSTREAM_COMP_LBR;
      r.bComponent[ZOR_ASSET_LBR] = 1;
      ok = cutLbr(r, assetData, a.lbrCoding.nuLbrSize);
      break;
    // The component mask stays 0, which tells zorSegmentFrame to give the record back.
    default:
      break;
  }
  return ok ? 1 : 0;
}

// Clears only the marks; the segment itself is untouched.
void removeComponent(zorAssetSegments &r, int index, zorUInt32 bit) {
  r.bPresent[index] = 0;
  r.nuComponentMask &= ~bit;
}

// Appends a piece's bytes to the gathered component, so that pieces which
// do not start or end on a word boundary join without foreign bytes. The
// padding after the gathered bytes stays zeroed.
bool appendBytes(zorBitstreamSegment &gather, const zorBitstreamSegment &piece, zorUInt32 bytes) {
  // Bytes are added at the segment's end, not at its reader, which stays where it was.
  const BitNumber at = bitsOf(gather.end);
  const BitNumber room = BitNumber{gather.sizeIn32BitWords} * 32 - at;
  if (BitNumber{bytes} * 8 > room) {
    zorDebug(ZOR_DEBUG_CRIT, __func__, __LINE__,
             "insufficient room for extra words, need %d words, only %d available",
             static_cast<int>((bytes + 3) / 4), static_cast<int>(room / 32));
    return false;
  }
  zorBitstreamSegment src = piece;
  zorBitstreamMoveToStart(&src);
  zorUInt32 *words = gather.pBitstream;
  zorUInt32 pos = static_cast<zorUInt32>(at / 8);
  for (zorUInt32 k = 0; k < bytes; ++k, ++pos) {
    // Bytes fill each word from its most significant end: byte 5 goes into word 1 with a shift of
    // 16. Writing byte by byte lets a piece begin in the middle of a word.
    const zorUInt32 shift = 8u * (3u - (pos & 3u));
    zorUInt32 &w = words[pos >> 2];
    w = (w & ~(0xFFu << shift)) | (zor::bits::extractUnsigned(&src, 8) << shift);
  }
  // Clear the rest of the last word and the two padding words after it.
  if (pos & 3u) words[pos >> 2] &= ~(0xFFFFFFFFu >> (8u * (pos & 3u)));
  // If 11 bytes are now held, word 2 keeps three of them and words 3 and 4 are zeroed. With a full
  // buffer these are the two words beyond sizeIn32BitWords, so the buffer must be allocated that
  // much larger.
  const zorUInt32 next = (pos + 3) >> 2;
  words[next] = 0;
  words[next + 1] = 0;
  gather.end = positionAt(BitNumber{pos} * 8);
  gather.bitsLeft = static_cast<zorInt32>(BitNumber{pos} * 8 - currentBits(gather));
  return true;
}

// Joins a core or LBR component that is sent in pieces over `distance` frames, then lends the
// whole to the record for as many frames. With distance 4, frames 1 to 4 bring the pieces, and
// frame 4 completes the component and hands it over. Frames 5 to 7 hand it over again while the
// next one is gathered, and frame 8 switches to that one. Until the first component is complete,
// the record shows none.
void gatherSplitComponent(zorAssetSegments &r, zorSplitComponentStore &store) {
  const zorSubstreamAsset &a = *r.pAsset;
  zorUInt32 kind, sync, distance, size;
  int index;
  if (r.bPresent[ZOR_ASSET_EXSS_CORE]) {
    kind = ZOR_SUBSTREAM_COMP_CORE;
    index = ZOR_ASSET_EXSS_CORE;
    sync = a.codingComponents.bCoreSyncPresent;
    distance = a.codingComponents.nuCoreSyncDistance;
    size = a.codingComponents.nuCoreSize;
  } else if (r.bPresent[ZOR_ASSET_LBR]) {
    kind = ZOR_SUBSTREAM_COMP_LBR;
    index = ZOR_ASSET_LBR;
    const bool mode2 = a.nuCodingMode == ZOR_SUBSTREAM_CODING_LBR;
    sync = mode2 ? a.lbrCoding.bLbrSyncPresent : a.codingComponents.bLbrSyncPresent;
    distance = mode2 ? a.lbrCoding.nuLbrSyncDistance : a.codingComponents.nuLbrSyncDistance;
    size = mode2 ? a.lbrCoding.nuLbrSize : a.codingComponents.nuLbrSize;
  } else {
    return;
  }
  // A piece without a sync does not supply its own distance, so the one from the last sync frame
  // applies.
  if (!sync) distance = store.nuLastDistance;

  if (distance < 2) {
    // A distance below 2 means that the component is whole in its own frame. Without a sync it
    // cannot be started, so it is taken out of the record.
    if (!sync) {
      removeComponent(r, ZOR_ASSET_EXSS_CORE, ZOR_SUBSTREAM_COMP_CORE);
      removeComponent(r, ZOR_ASSET_LBR, ZOR_SUBSTREAM_COMP_LBR);
      return;
    }
    store.nuPieces = distance;
    store.nuLastDistance = distance;
  } else {
    // The piece is copied and its marks cleared first, so that a decoder never takes a fragment
    // for a whole component; the marks return only with a hand-over.
    const zorBitstreamSegment piece = *r.pSegment[index];
    removeComponent(r, index, kind);
    if (sync) {
      // A sync starts a new component and discards whatever an unfinished one had gathered.
      store.nuPiecesLeft = store.nuPieces = distance;
      store.nuGatherKind = kind;
      store.nuLastDistance = distance;
      store.nuOutputKind = kind;
      zorUInt32 *buffer = store.buffer[store.nuCurrentBuffer & 1];
      std::memset(buffer + ZOR_SPLIT_COMPONENT_WORDS, 0, 2 * sizeof(zorUInt32));
      zorBitstreamInitSegment(buffer, ZOR_SPLIT_COMPONENT_WORDS, &store.gather);
    }
    // Pieces beyond the announced count are not gathered.
    if (store.nuGatherKind == kind && store.nuPieces == distance && store.nuPiecesLeft > 0) {
      // The piece's segment reaches up to the next word: only its own bytes.
      const BitNumber held = (bitsOf(piece.end) - bitsOf(piece.start)) / 8;
      const zorUInt32 bytes = BitNumber{size} < held ? size : static_cast<zorUInt32>(held);
      appendBytes(store.gather, piece, bytes);
      --store.nuPiecesLeft;
    }
  }

  if (store.nuOutputFramesLeft > 0) --store.nuOutputFramesLeft;
  // A gathered component is handed over once; without this the same data
  // would be handed over again and its buffer reused while still being read.
  if (store.nuOutputFramesLeft == 0 && store.nuPieces > 1 && store.nuPiecesLeft == 0 &&
      store.nuGatherKind != 0) {
    store.assembled = store.gather;
    zorBitstreamMoveToStart(&store.assembled);
    store.nuOutputFramesLeft = store.nuPieces;
    // The next sync frame then fills the other buffer while `assembled` is still read from this
    // one.
    store.nuCurrentBuffer ^= 1u;
    store.nuGatherKind = 0;
  }
  if (store.nuOutputFramesLeft > 0) {
    const int out = store.nuOutputKind == ZOR_SUBSTREAM_COMP_CORE ? ZOR_ASSET_EXSS_CORE : ZOR_ASSET_LBR;
    // Every hand-over reads the component from its start: the decoder of the
    // previous frame left the last reader at its end.
    store.output = store.assembled;
    r.bPresent[out] = 1;
    r.nuComponentMask |= store.nuOutputKind;
    // The record now reads from the store, so the store must stay in place for as long as the
    // record is in use.
    r.pSegment[out] = &store.output;
  }
}

void finishSampleRate(zorSegmentedFrame &st) {
  zorUInt32 rate = st.nuSampleRate;
  if (st.bMax6ChannelMode || st.bDecodeOnlyCore) {
    // Halving can happen twice: 192000 becomes 96000, then 48000 if the first asset has a core.
    // Without a core it stays at 96000.
    if (rate > 96000) rate /= 2;
    const zorUInt32 cores = ZOR_SUBSTREAM_COMP_CORE_IN_CORE_SUBSTREAM | ZOR_SUBSTREAM_COMP_CORE;
    if (rate > 48000 && (st.assets[0].nuComponentMask & cores)) rate /= 2;
  }
  // In limited mode the previous rate, once known, overrides whatever this frame gave.
  if (st.bLimited && st.nuPreviousSampleRate != 0) rate = st.nuPreviousSampleRate;
  if (rate == 0)
    rate = st.nuPreviousSampleRate;
  else
    st.nuPreviousSampleRate = rate;
  st.nuSampleRate = rate;
}

}  // namespace

extern "C" {

// Core, XXCH and X96 each share one segment between their two substream forms, so cutting the
// second form would overwrite the first. The pointers lead into the record itself, so a record
// copied elsewhere needs this call again.
void SetupSegmentPtrs(zorAssetSegments *r) {
  ZOR_CHECK_PTR_VOID(r);
  zorBitstreamSegment *s = r->segments;
  r->pSegment[ZOR_ASSET_CORE] = &s[ZOR_SEGMENT_CORE];
  r->pSegment[ZOR_ASSET_EXSS_CORE] = &s[ZOR_SEGMENT_CORE];
  r->pSegment[ZOR_ASSET_XCH] = &s[ZOR_SEGMENT_XCH];
  r->pSegment[ZOR_ASSET_XXCH] = &s[ZOR_SEGMENT_XXCH];
  r->pSegment[ZOR_ASSET_EXSS_XXCH] = &s[ZOR_SEGMENT_XXCH];
  r->pSegment[ZOR_ASSET_X96] = &s[ZOR_SEGMENT_X96];
  r->pSegment[ZOR_ASSET_EXSS_X96] = &s[ZOR_SEGMENT_X96];
  r->pSegment[ZOR_ASSET_XBR] = &s[ZOR_SEGMENT_XBR];
  r->pSegment[ZOR_ASSET_XLL] = &s[ZOR_SEGMENT_XLL];
  r->pSegment[ZOR_ASSET_LBR] = &s[ZOR_SEGMENT_LBR];
}

// Makes seg a window of the next `bytes` bytes, rounded up to whole words, over the same buffer,
// and moves the source past it. No data is copied. A component longer than the source is shortened
// and still returns 1; only an invalid source gives 0.
zorInt32 zorSegmentFromBitstream(zorBitstreamSegment *source, zorUInt32 bytes,
                                 zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(source, 0);
  ZOR_CHECK_PTR(seg, 0);
  if (!zorBitstreamIsSegmentValid(source)) return 0;
  const BitNumber from = currentBits(*source);
  const BitNumber end = bitsOf(source->end);
  // With 6 bytes left, a 5-byte component rounds up to 8 and is clamped to 6. Nothing of it is
  // lost, so no message is given.
  BitNumber to = from + ((BitNumber{bytes} + 3) / 4) * 32;
  if (to > end) {
    if (from + BitNumber{bytes} * 8 > end)
      ZOR_DEBUG(ZOR_DEBUG_DETAIL, "component of %u bytes cut to the %d bytes left",
                static_cast<unsigned>(bytes), static_cast<int>((end - from) / 8));
    to = end;
  }
  *seg = *source;
  window(*seg, from, to);
  moveClamped(*source, to);
  return 1;
}

// Stores the selection choices only; split stores and the previous sample rate are left alone.
// Negative numbers ask for an automatic presentation.
void zorSegmentFrameInit(zorSegmentedFrame *state, zorInt32 substreamId, zorInt32 audioPresentation,
                         zorUInt32 decodeOnlyCore, zorUInt32 decodeOnlyCoreSubstream,
                         zorUInt32 multipleAssetDecode, zorUInt32 max6ChannelMode) {
  ZOR_CHECK_PTR_VOID(state);
  state->nSubstreamId = substreamId;
  state->nAudioPresentation = audioPresentation;
  state->bDecodeOnlyCore = decodeOnlyCore;
  state->bDecodeOnlyCoreSubstream = decodeOnlyCoreSubstream;
  state->bMultipleAssetDecode = multipleAssetDecode;
  state->bMax6ChannelMode = max6ChannelMode;
}

// Returns 0 when a component could not be cut and 1 otherwise, even if nothing was selected;
// nuSelectedAssets tells how many records are filled.
zorInt32 zorSegmentFrame(zorSegmentedFrame *state, zorBitstreamSegment *frame, zorUInt32 activated,
                         const zorUInt8 activatedMask[4]) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(frame, 0);
  ZOR_CHECK_PTR(frame->pBitstream, 0);
  if (activated) ZOR_CHECK_PTR(activatedMask, 0);
  zorSegmentedFrame &st = *state;

  st.nuSelectedAssets = 0;
  st.bCorePresent = 0;
  st.nuCoreSize = 0;
  st.nuSampleRate = 0;
  for (zorSubstreamHeader &h : st.substreams) h.bValid = 0;
  for (zorAssetSegments &r : st.assets) resetRecord(st, r);

  // The sync test compares a whole word and the headers are read as bits, so the conversion has to
  // come before both.
  EndiannessConversion(frame);

  zorBitstreamSegment coreReader;
  zorUInt32 sfreq = 0;
  if (frame->bitsLeft >= 32 && frame->bitOffset == 0 && frame->pBitstreamCurrent[0] == kCoreSync) {
    // Copied before any header bit is read, so that segments cut from it begin at the sync word.
    coreReader = *frame;
    st.bCorePresent = 1;
    zor::bits::fastForward(frame, 46);
    // The field holds the size less one: 95 means 96 bytes. A size beyond the frame is cut to what
    // is held.
    zorUInt32 size = zor::bits::extractUnsigned(frame, 14) + 1;
    const zorUInt32 held = static_cast<zorUInt32>(coreReader.bitsLeft / 8);
    if (size > held) size = held;
    st.nuCoreSize = size;
    zor::bits::fastForward(frame, 6);
    sfreq = zor::bits::extractUnsigned(frame, 4);
    // 46 + 14 + 6 + 4 = 70 bits have been read by now, so for 96 bytes another 698 reach the end
    // of the core, where the first substream is looked for.
    if (size >= 96) zor::bits::fastForward(frame, static_cast<zorInt32>(size * 8 - 70));
  } else {
    zorBitstreamClearSegment(&coreReader);
  }

  // With either flag set the slots remain invalid and only the core can be found. Parsing stops at
  // the first slot that fails, and the later ones keep the cleared bValid.
  if (!st.bDecodeOnlyCoreSubstream && !st.bLimited)
    for (zorSubstreamHeader &h : st.substreams)
      if (!zorSubstreamParse(frame, &h)) break;

  Selection sel;
  if (activated) {
    // A caller's mask names no backward-compatible core, so applyBackwardCompatibleCore leaves it
    // unchanged.
    std::memcpy(sel.mask, activatedMask, 4);
  } else {
    selectByPresentation(st, sel);
  }
  applyBackwardCompatibleCore(st, sel);

  const BitNumber frameEnd = bitsOf(frame->end);
  zorInt32 result = 1;
  // Records fill in ascending substream and asset order. Split stores go by that same place, so
  // pieces join across frames only while their asset keeps its position among the selected ones.
  for (zorUInt32 s = 0; s < ZOR_SUBSTREAM_MAX_INDEXES; ++s) {
    for (zorUInt32 n = 0; n < 8; ++n) {
      if (!(sel.mask[s] & (1u << n))) continue;
      bool found = false;
      const zorSubstreamHeader *slot = firstSlotWithIndex(st, s);
      if (slot) {
        // The asset's data follows the header and the data of the assets
        // described before it; all of it is kept inside the substream.
        const BitNumber ssStart = bitsOf(slot->substreamStart);
        BitNumber ssEnd = ssStart + BitNumber{slot->nuFrameSize} * 8;
        if (ssEnd > frameEnd) ssEnd = frameEnd;
        BitNumber offset = slot->nuHeaderSize;
        for (zorUInt32 k = 0; k < slot->nuNumAssets && k < ZOR_SUBSTREAM_MAX_AUDIO_ASSETS; ++k) {
          if (slot->nuAssetIndex[k] != n) {
            // Counts bytes from the substream's start: with a header of 40 and assets of 200 and
            // 300 bytes, the second asset's data begins at 240.
            offset += slot->nuAssetSize[k];
            continue;
          }
          found = true;
          if (st.nuSelectedAssets >= ZOR_SEGMENTER_MAX_ASSETS) break;
          const zorUInt32 j = st.nuSelectedAssets++;
          zorAssetSegments &r = st.assets[j];
          zorSubstreamAsset &desc = st.descriptors[j];
          zorBitstreamSegment reader = *frame;
          window(reader, ssStart, ssEnd);
          moveClamped(reader, bitsOf(slot->descriptorPosition[k]));
          // The descriptor is parsed into the state's own storage, so r.pAsset stays valid after
          // this call, until a later frame reuses the entry.
          zorSubstreamParseAsset(&reader, slot, &desc);

          BitNumber dataStart = ssStart + offset * 8;
          BitNumber dataEnd = dataStart + BitNumber{slot->nuAssetSize[k]} * 8;
          // Both ends are clamped, so an asset wholly beyond the substream gets an empty window
          // and not one of negative length.
          if (dataStart > ssEnd) dataStart = ssEnd;
          if (dataEnd > ssEnd) {
            ZOR_DEBUG(ZOR_DEBUG_DETAIL, "asset %u of substream %u reaches past the substream",
                      static_cast<unsigned>(n), static_cast<unsigned>(s));
            dataEnd = ssEnd;
          }
          zorBitstreamSegment assetData = *frame;
          window(assetData, dataStart, dataEnd);

          r.pAsset = &desc;
          if (!setupAssetComponents(st, coreReader, r, assetData)) {
            // Only this asset is given up; the loops go on to the next selected one, and the
            // failure is reported at the end.
            result = 0;
            break;
          }
          // Index arithmetic on the state's array yields a writable pointer from the const slot
          // without a cast.
          r.pHeader = st.substreams + (slot - st.substreams);
          if (r.nuComponentMask == 0) {
            --st.nuSelectedAssets;
            resetRecord(st, r);
            // Lets the core frame step in below when asset 0 of substream 0 describes no
            // component.
            found = false;
          } else {
            gatherSplitComponent(r, st.split[j]);
            if (desc.nuMaxSampleRate > st.nuSampleRate) st.nuSampleRate = desc.nuMaxSampleRate;
          }
          break;
        }
      }
      if (!found && s == 0 && n == 0 && st.bCorePresent &&
          st.nuSelectedAssets < ZOR_SEGMENTER_MAX_ASSETS) {
        zorAssetSegments &r = st.assets[st.nuSelectedAssets++];
        r.bPresent[ZOR_ASSET_CORE] = 1;
        r.nuComponentMask = ZOR_SUBSTREAM_COMP_CORE_IN_CORE_SUBSTREAM;
        zorBitstreamSegment core = coreReader;
        // Takes everything from the sync word to the end of the frame, not just nuCoreSize bytes
        // as an asset that lists the core does.
        if (!zorSegmentFromBitstream(&core, static_cast<zorUInt32>((core.bitsLeft + 7) / 8),
                                     r.pSegment[ZOR_ASSET_CORE])) {
          result = 0;
          break;
        }
        r.pHeader = &st.substreams[0];
        // Asset 0 of substream 0 is the first one visited, so no rate from another asset is
        // overwritten here.
        st.nuSampleRate = coreSampleRate(sfreq);
      }
    }
  }

  // Runs after a failure too, so the rate carried to the next frame stays up to date.
  finishSampleRate(st);
  return result;
}

}  // extern "C"
