// Frame parser: description of the delivered frame and the presentation and
// asset selection.
//
// Every read goes through a WordReader bounded to the bytes it concerns (the
// core frame, a substream header, the rest of the frame for a core asset),
// so size fields that point past the delivered frame cannot lead a read out
// of it. A part whose fields run out of its bytes contributes nothing: an
// extension candidate is passed over, a substream stops at that point.
#include <algorithm>
#include <cstring>

#include "common/zor_crc16.h"
#include "common/zor_speaker_masks.h"
#include "parser/zor_parser_internal.h"
#include "parser/zor_parser_word_reader.h"

using namespace zor::parser;

namespace {

using P = ZORDecParserInstance;
using Info = ZORDecParserBitstreamInfo;

constexpr zorUInt32 kCoreChannels[10] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};
// Runs parallel to kCoreChannels: each mask has as many bits set as the channel count at the same
// index.
constexpr zorUInt32 kCoreMasks[10] = {0x1, 0x6, 0x6, 0x6, 0x6, 0x7, 0x46, 0x47, 0x1E, 0x1F};
// A 0 marks an index without a sample rate.
constexpr zorUInt32 kCoreRates[16] = {0,     8000,  16000, 32000, 0, 0, 11025, 22050,
                                      44100, 0,     0,     12000, 24000, 48000, 0, 0};
// The last entry exceeds the largest possible rate times duration, 384000 * 4096 = 1572864000, so
// with it the sample count of an asset comes out as 0.
constexpr zorUInt32 kReferenceClocks[4] = {32000, 44100, 48000, 0x7FFFFFFF};
constexpr zorUInt32 kAssetRates[16] = {8000,  16000, 32000,  64000,  128000, 22050,
                                       44100, 88200, 176400, 352800, 12000,  24000,
                                       48000, 96000, 192000, 384000};
constexpr zorUInt32 kSyncXCh = 0x5A5A5A5A;
constexpr zorUInt32 kSyncXXCH = 0x47004A03;
constexpr zorUInt32 kSyncX96 = 0x1D95F262;
constexpr zorUInt32 kSyncSubstreamCore = 0x02B09261;

struct CoreHeader {
  // Raw field values: nblks and fsize are stored less one.
  zorUInt32 nblks, fsize, amode, sfreq, extId, extFlag, lff;
};

// XCh and X96: the extension must end where the frame ends.
bool endsAtFrameEnd(const CoreHeader &h, zorUInt64 pos, zorUInt32 size) {
  // With fsize 1023 and an extension at byte 900, only a size of 124 is accepted. This rejects
  // sync patterns that merely occur in the audio data.
  return static_cast<zorUInt64>(size) + pos / 8 == static_cast<zorUInt64>(h.fsize) + 1;
}

// Starts with the reader just behind the sync word. info changes only after all checks, so a
// rejected candidate leaves no trace and the scan can go on.
bool tryXCh(WordReader &r, const CoreHeader &h, zorUInt64 pos, Info &info) {
  const zorUInt32 size = r.read(10) + 1;
  if (r.overrun() || !endsAtFrameEnd(h, pos, size)) return false;
  r.skip(4);
  const zorUInt32 channels = r.read(3) + 1;
  if (r.overrun()) return false;
  info.numChannels += channels;
  info.channelMask |= 0x40;
  return true;
}

bool tryX96(WordReader &r, const CoreHeader &h, zorUInt64 pos, Info &info) {
  const zorUInt32 size = r.read(12) + 1;
  if (r.overrun() || !endsAtFrameEnd(h, pos, size)) return false;
  // The extension doubles both values: 48000 Hz with 512 samples becomes 96000 Hz with 1024, the
  // same duration.
  info.streamSampleRate *= 2;
  info.samplesPerFrame *= 2;
  return true;
}

bool tryXXCH(WordReader &r, zorUInt64 pos, Info &info) {
  const zorInt32 headerBytes = static_cast<zorInt32>(r.read(6)) + 1;
  // The checksum pass below goes over the size field again, so the position behind it is kept for
  // the return.
  const zorUInt64 afterSize = r.position();
  // The header's CRC closes it, so a good header leaves 0.
  zorUInt16 crc = 0xFFFF;
  r.seek(pos + 32);
  // The signed count makes a header shorter than four bytes skip the loop; the test that follows
  // then refuses it.
  for (zorInt32 i = 0; i < headerBytes - 4; ++i) zorDecoderCrc16Update(r.read(8), &crc);
  if (r.overrun() || headerBytes < 4 || crc != 0) return false;
  r.seek(afterSize);
  r.skip(1);
  const zorInt32 maskBits = static_cast<zorInt32>(r.read(5)) + 1;
  const zorUInt32 sets = r.read(2) + 1;
  zorUInt32 setBytes[4];
  // The sizes of all sets come before the mask, so they are kept until the sets are visited. A
  // 2-bit count plus one gives at most the four entries of the array.
  for (zorUInt32 s = 0; s < sets; ++s) setBytes[s] = r.read(14) + 1;
  zorUInt32 mask = r.read(maskBits);
  // Channels and mask are gathered in locals and written to info only if nothing ran past the end.
  zorUInt32 channels = info.numChannels;
  zorUInt64 setPos = pos + static_cast<zorUInt64>(headerBytes) * 8;
  for (zorUInt32 s = 0; s < sets; ++s) {
    r.seek(setPos);
    r.skip(7);
    channels += r.read(3) + 1;
    // The bits of a set continue above the lowest six, which come from the header's own mask.
    mask |= r.read(maskBits - 6) << 6;
    setPos += static_cast<zorUInt64>(setBytes[s]) * 8;
  }
  if (r.overrun()) return false;
  info.numChannels = channels;
  info.channelMask = mask;
  return true;
}

void parseCoreHeader(Info &info) {
  const zorUInt8 *f = info.pCore;
  if (f == nullptr || info.coreBytes < 4) return;
  zorUInt32 width;
  bool le;
  if (!coreLayout(f, width, le)) return;
  WordReader r(f, info.coreBytes, width, le);
  // The reader undoes word width and byte order, so each packing must show the same sync value
  // here.
  if (r.read(32) != kSyncCoreBE16) return;
  CoreHeader h;
  r.skip(7);
  h.nblks = r.read(7);
  h.fsize = r.read(14);
  h.amode = r.read(6);
  h.sfreq = r.read(4);
  r.skip(10);
  h.extId = r.read(3);
  h.extFlag = r.read(1);
  r.skip(1);
  h.lff = r.read(2);
  // Tested once after all fields, before info is touched, so a truncated header reports nothing.
  if (r.overrun()) return;

  // The field can go up to 63; values without a table entry give 0 channels and an empty mask.
  info.numChannels = h.amode < 10 ? kCoreChannels[h.amode] : 0;
  info.channelMask = h.amode < 10 ? kCoreMasks[h.amode] : 0;
  // Adds one channel and its bit: amode 9 goes from 5 channels with mask 0x1F to 6 with 0x3F.
  if (h.lff != 0) {
    info.numChannels += 1;
    info.channelMask |= 0x20;
  }
  info.samplesPerFrame = (h.nblks + 1) * 32;
  info.streamSampleRate = kCoreRates[h.sfreq & 15u];
  if (h.extFlag == 0 || (h.extId != 0 && h.extId != 2 && h.extId != 6)) return;

  // Positions are counted in payload bits from the frame start, and candidates are tried at 32-bit
  // steps up to the size from the header.
  const zorUInt64 limit = static_cast<zorUInt64>(h.fsize + 1) * 8;
  for (zorUInt64 pos = 0; pos < limit; pos += 32) {
    // A rejected candidate may have read past the end; without clearing that mark every later
    // position would look unreadable.
    r.clearOverrun();
    r.seek(pos);
    const zorUInt32 word = r.read(32);
    if (r.overrun()) return;  // the rest of the scan lies past the frame
    bool found = false;
    if (h.extId == 0 && word == kSyncXCh)
      found = tryXCh(r, h, pos, info);
    else if (h.extId == 2 && word == kSyncX96)
      found = tryX96(r, h, pos, info);
    else if (h.extId == 6 && word == kSyncXXCH)
      found = tryXXCH(r, pos, info);
    if (found) return;
  }
}

struct SubstreamLayout {
  zorUInt32 width;
  bool le;
};

// Only picks a reading layout and does not prove a sync: what is not recognised is read as 16-bit
// little-endian, and parseSubstream then checks the sync through the reader.
SubstreamLayout substreamLayout(const zorUInt8 *s) {
  zorUInt32 hostWord;
  std::memcpy(&hostWord, s, 4);
  if (hostWord == kSyncSubstreamBE) return {32, false};
  return {16, !(s[0] == 0x64 && s[1] == 0x58)};
}

// Selection works out which assets are active and where the core lies; description uses both, so
// it has to run second.
enum class Pass { kSelection, kDescription };

void parseSubstream(P *p, Info &info, zorUInt32 k, Pass pass, bool &activeSeen) {
  Selection &sel = p->selection;
  const zorUInt8 *s = info.pSubstream[k];
  const zorUInt8 *frameEnd = info.pFrame + info.frameBytes;
  if (s < info.pFrame || s + 4 > frameEnd) return;
  const zorUInt32 avail = static_cast<zorUInt32>(frameEnd - s);
  const SubstreamLayout layout = substreamLayout(s);

  // The header length is not known yet, so a first reader covers the whole substream just to get
  // the sizes. A second one, limited to the header, reads the rest.
  WordReader first(s, std::min(avail, info.substreamSize[k]), layout.width, layout.le);
  if (first.read(32) != kSyncSubstreamBE) return;
  first.skip(8);
  const zorUInt32 index = first.read(2);
  const zorUInt32 longSizes = first.read(1);
  const zorUInt32 headerBytes = first.read(longSizes ? 12 : 8) + 1;
  first.read(longSizes ? 20 : 16);
  if (first.overrun()) return;
  const zorInt32 assetSizeBits = longSizes ? 20 : 16;

  // Everything below the sizes lies in the header. Its last word may hold
  // header bytes and data: the region ends at the header's last bit.
  const zorUInt32 substreamBytes = std::min(avail, info.substreamSize[k]);
  const zorUInt32 wordBytes = layout.width / 8;
  // A 41-byte header in 16-bit words takes 21 words, or 42 bytes, because the reader needs whole
  // words. limitBits then stops it after 328 bits, before the data byte in the last word.
  const zorUInt32 headerWords = (headerBytes + wordBytes - 1) / wordBytes;
  WordReader r(s, std::min(substreamBytes, headerWords * wordBytes), layout.width, layout.le);
  r.limitBits(static_cast<zorUInt64>(std::min(substreamBytes, headerBytes)) * 8);
  r.seek(first.position());
  const zorUInt32 hasStatic = r.read(1);

  // These defaults hold when the static fields are absent. The duration of 0 then makes the sample
  // count 0 as well.
  zorUInt32 presentations = 1, assets = 1, duration = 0, clock = kReferenceClocks[0];
  if (hasStatic) {
    clock = kReferenceClocks[r.read(2)];
    // Counted in steps of 512 clock ticks: a field of 1 gives 1024, the maximum is 4096.
    duration = (r.read(3) + 1) * 512;
    if (r.read(1)) r.skip(36);
    presentations = r.read(3) + 1;
    assets = r.read(3) + 1;
    zorUInt32 substreamMask[8];
    zorUInt32 assetMask[8][4] = {};
    for (zorUInt32 q = 0; q < presentations; ++q) substreamMask[q] = r.read(static_cast<zorInt32>(index) + 1);
    // All substream masks precede the asset masks, hence the second loop. A substream that a
    // presentation does not use has no asset mask in the stream and keeps 0.
    for (zorUInt32 q = 0; q < presentations; ++q)
      for (zorUInt32 j = 0; j <= index; ++j)
        if ((substreamMask[q] >> j) & 1u) assetMask[q][j] = r.read(8);
    if (r.overrun()) return;
    // A presentation the header does not have activates nothing.
    if (pass == Pass::kSelection)
      for (zorUInt32 j = 0; j <= index; ++j)
        sel.activeAssetMask[j] =
            sel.selectedPresentation < presentations ? assetMask[sel.selectedPresentation][j] : 0;
    if (r.read(1)) {
      r.skip(2);
      const zorUInt32 maskBits = (r.read(2) + 1) * 4;
      const zorUInt32 configs = r.read(2) + 1;
      r.skip(static_cast<zorUInt64>(maskBits) * configs);
    }
  }
  // The 3-bit asset count plus one is at most 8, which the array covers.
  zorUInt32 assetBytes[8];
  for (zorUInt32 a = 0; a < assets; ++a) assetBytes[a] = r.read(assetSizeBits) + 1;
  if (r.overrun()) return;

  // A core asset is looked for in the rest of the frame, not the header.
  WordReader data(s, avail, layout.width, layout.le);
  // Each descriptor is found from the start and length of the one before, so fields that are not
  // read here cannot shift the next one.
  zorUInt64 descriptor = r.position();
  zorUInt32 coreOffset = 0;
  for (zorUInt32 a = 0; a < assets; ++a) {
    r.seek(descriptor);
    const zorUInt32 descriptorBytes = r.read(9) + 1;
    const zorUInt32 assetIndex = r.read(3);
    if (pass == Pass::kDescription) {
      zorUInt32 rate = 0, channels = 0, mask = 0;
      if (hasStatic) {
        if (r.read(1)) r.skip(4);
        if (r.read(1)) r.skip(24);
        if (r.read(1)) r.skip(static_cast<zorUInt64>(r.read(10) + 1) * 8);
        r.skip(5);
        rate = kAssetRates[r.read(4)];
        channels = r.read(8) + 1;
        if (r.read(1)) {
          if (channels > 2) r.skip(1);
          if (channels > 6) r.skip(1);
          if (r.read(1)) mask = zorConvertSpkrActMaskToSpkrMask(r.read(static_cast<zorInt32>((r.read(2) + 1) * 4)));
        }
      }
      if (r.overrun()) return;
      if (sel.bcCorePresent && sel.bcCoreSubstreamIndex == index) {
        if (assetIndex < sel.bcCoreAssetIndex) {
          coreOffset += assetBytes[a];
        } else if (assetIndex == sel.bcCoreAssetIndex) {
          // The core named by the presentation is the separate core frame at the start, so its
          // pointer and size are reused.
          if (index == 0 && assetIndex == 0 && info.pCore != nullptr) {
            info.pBcCore = info.pCore;
            info.bcCoreBytes = info.coreBytes;
          } else {
            // Asset data follows the header without a gap: a 40-byte header and earlier assets of
            // 500 bytes put the core at 540.
            const zorUInt64 at = static_cast<zorUInt64>(headerBytes) + coreOffset;
            // This reader is shared by all assets, so a mark left by an earlier one must not count
            // against this one.
            data.clearOverrun();
            const zorUInt32 sync = data.peekAt(at * 8, 32);
            const zorUInt32 coreBytes = data.peekAt(at * 8 + 46, 14) + 1;
            // Handed out only when the whole core lies inside the frame.
            if (!data.overrun() && sync == kSyncSubstreamCore && at + coreBytes <= avail) {
              info.pBcCore = s + at;
              info.bcCoreBytes = coreBytes;
            }
          }
        }
      }
      if ((sel.activeAssetMask[index] >> assetIndex) & 1u) {
        // Tells parseFrame that the description comes from an asset and the fallback to the core
        // is not needed.
        activeSeen = true;
        // Converts the duration to the asset's own rate: 512 ticks of a 48000 Hz clock at 96000 Hz
        // are 1024 samples. The product is formed in 64 bits before the division.
        const zorUInt32 samples =
            static_cast<zorUInt32>(static_cast<zorUInt64>(rate) * duration / clock);
        info.samplesPerFrame = std::max(info.samplesPerFrame, samples);
        info.streamSampleRate = std::max(info.streamSampleRate, rate);
        // The mask goes with the asset that has the most channels; on a tie the first one stays.
        if (info.numChannels < channels) {
          info.numChannels = channels;
          info.channelMask = mask;
        }
      }
    }
    descriptor += static_cast<zorUInt64>(descriptorBytes) * 8;
  }

  if (pass != Pass::kSelection) return;
  // The core flags come behind the last descriptor, all of them first, then an index pair for each
  // flag that is set. Every pair must be read, even for other presentations, to keep the position
  // right.
  r.seek(descriptor);
  zorUInt32 hasCore[8];
  for (zorUInt32 q = 0; q < presentations; ++q) hasCore[q] = r.read(1);
  zorUInt32 coreSubstream = 0, coreAsset = 0;
  bool selectedHasCore = false;
  for (zorUInt32 q = 0; q < presentations; ++q) {
    if (!hasCore[q]) continue;
    const zorUInt32 si = r.read(2);
    const zorUInt32 ai = r.read(3);
    if (q == sel.selectedPresentation) {
      selectedHasCore = true;
      coreSubstream = si;
      coreAsset = ai;
    }
  }
  // On this return bcCorePresent keeps the 0 that parseFrame set, so no core is looked for.
  if (r.overrun() || !selectedHasCore) return;
  sel.bcCorePresent = 1;
  sel.bcCoreSubstreamIndex = coreSubstream;
  sel.bcCoreAssetIndex = coreAsset;
}

}  // namespace

namespace zor::parser {

void parseFrame(ZORDecParserInstance *p) {
  Info &info = p->info;
  Selection &sel = p->selection;
  // Worked out afresh for each frame, so a core found earlier is not carried over.
  sel.bcCorePresent = 0;
  bool activeSeen = false;
  if (info.numSubstreams > 0) {
    // In this mode the active assets follow from a presentation. Otherwise the masks given through
    // SelectActiveAssets are used as they are.
    if (sel.assetMode == 0) {
      if (!sel.presentationSelected) {
        // Without an explicit choice the first substream of the frame and its first presentation
        // are taken.
        sel.selectedSubstreamIndex = info.extSSIndex[0];
        sel.selectedPresentation = 0;
      }
      for (zorUInt32 k = 0; k < info.numSubstreams; ++k)
        if (info.extSSIndex[k] == sel.selectedSubstreamIndex)
          parseSubstream(p, info, k, Pass::kSelection, activeSeen);
    }
    for (zorUInt32 k = 0; k < info.numSubstreams; ++k)
      parseSubstream(p, info, k, Pass::kDescription, activeSeen);
    // No active asset was described, so the core describes the frame, but only while substream 0
    // and presentation 0 are selected.
    if (!activeSeen && info.pCore != nullptr && sel.selectedSubstreamIndex == 0 &&
        sel.selectedPresentation == 0) {
      parseCoreHeader(info);
      info.pBcCore = info.pCore;
      info.bcCoreBytes = info.coreBytes;
    }
  } else if (info.pCore != nullptr) {
    parseCoreHeader(info);
  }
}

}  // namespace zor::parser

extern "C" {

zorInt32 ZORDecParser_SAPI_GetBitstreamInfo(ZORDecParserInstance *instance,
                                            ZORDecParserBitstreamInfo **info) {
  if (instance == nullptr || info == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  P *p = instance;
  // Without a queued frame there is nothing to describe. CaptureFrame releases the delivered frame
  // at its next call, so ask for the description before that.
  if (p->framesQueued == 0) {
    *info = nullptr;
    return ZOR_PARSER_ERR_NO_FRAME;
  }
  Info &r = p->info;
  // The result lives in the instance and is rebuilt on each call, and its pointers lead into the
  // capture buffer; a caller must copy what it wants to keep.
  std::memset(&r, 0, sizeof(r));
  r.pFrame = p->slotBase[p->deliverSlot];
  r.frameBytes = p->slotBytes[p->deliverSlot];
  if (p->streamType != StreamType::kSubstream) {
    r.pCore = r.pFrame;
    r.coreBytes = std::min(p->coreFrameBytes, r.frameBytes);
  }
  // Takes the smaller of the count fixed at lock time and the count recorded, since the header
  // that opens the next frame may already have been recorded.
  r.numSubstreams = std::min({p->substreamsInFrame, p->substreamsRecorded,
                              static_cast<zorUInt32>(ZOR_PARSER_MAX_SUBSTREAMS)});
  for (zorUInt32 k = 0; k < r.numSubstreams; ++k) {
    r.pSubstream[k] = p->substreamStart[k];
    r.substreamSize[k] = p->substreamBytes[k];
    r.extSSIndex[k] = p->substreamIndexes[k];
  }
  zor::parser::parseFrame(p);
  *info = &r;
  return ZOR_PARSER_OK;
}

zorInt32 ZORDecParser_SAPI_SelectAudioPresentation(ZORDecParserInstance *instance,
                                                   zorUInt32 substreamIndex,
                                                   zorUInt32 presentation) {
  if (instance == nullptr || substreamIndex > 3 || presentation > 7) return ZOR_PARSER_ERR_ARGUMENT;
  Selection &sel = instance->selection;
  sel.presentationSelected = 1;
  sel.selectedSubstreamIndex = substreamIndex;
  sel.selectedPresentation = presentation;
  // Switches back from masks set by SelectActiveAssets; the last of the two calls decides. The
  // choice shows up at the next GetBitstreamInfo.
  sel.assetMode = 0;
  return ZOR_PARSER_OK;
}

zorInt32 ZORDecParser_SAPI_SelectActiveAssets(ZORDecParserInstance *instance,
                                              const zorUInt8 masks[4]) {
  if (instance == nullptr || masks == nullptr) return ZOR_PARSER_ERR_ARGUMENT;
  Selection &sel = instance->selection;
  sel.assetMode = 1;
  // One mask per substream index, with bit n standing for asset n. The values are copied, so the
  // caller's array may go away.
  for (int k = 0; k < 4; ++k) sel.activeAssetMask[k] = masks[k];
  return ZOR_PARSER_OK;
}

}  // extern "C"
