/*
 * Runs the once-per-frame exchange with the platform's driver node and applies the presentation
 * and asset that the platform picks. zorPlayerExchangePresentation passes the player's state to
 * zorPresentationExchange, which reads the node, rebuilds the presentation table if needed,
 * reports what the stream offers, and then checks the platform's choice against the table. The
 * order matters: the choice is an index into that table, so it can be judged only after the
 * rebuild. The table and the last applied choice live in zorPresentationState between frames,
 * while the node text is read afresh on each call.
 */
#include "player/zor_presentation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/zor_debug.h"
#include "common/zor_platform_log.h"
#include "player/zor_driver_node.h"
#include "player/zor_player.h"
#include "player/zor_player_driver.h"
#include "player/zor_player_seams.h"

namespace {

#define LOG(...) zorPlatformLog(ZOR_PLATFORM_LOG_TAG, __VA_ARGS__)

constexpr zorInt32 kMaxEntries = ZOR_PRESENTATION_MAX_ENTRIES;

// The text read from the node: bytes, NULs allowed, with a terminator after.
struct NodeText {
  zorUInt8 bytes[ZOR_EXCHANGE_READ_BYTES + 1] = {};
  zorUInt32 size = 0;

  // Offset just after the first occurrence of key, or -1.
  long after(std::string_view key) const {
    const auto *begin = reinterpret_cast<const char *>(bytes);
    // The view carries its own length, so the search runs past NUL bytes, which the raw asset
    // array can contain, and stops at the bytes really read.
    const std::string_view text(begin, size);
    const std::size_t at = text.find(key);
    return at == std::string_view::npos ? -1 : static_cast<long>(at + key.size());
  }

  // The signed decimal number right after key (spaces and tabs before it
  // allowed); 0 when the key is missing or no 32-bit number follows.
  zorInt32 number(std::string_view key) const {
    long p = after(key);
    if (p < 0) return 0;
    const long end = size;
    while (p < end && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
    bool negative = false;
    // At most one sign is taken and digits must follow it directly: "-5" gives -5, but "- 5" has
    // no digit after the sign and gives 0.
    if (p < end && (bytes[p] == '-' || bytes[p] == '+')) negative = bytes[p++] == '-';
    zorInt64 value = 0;
    long digits = 0;
    for (; p < end && bytes[p] >= '0' && bytes[p] <= '9'; ++p, ++digits) {
      value = value * 10 + (bytes[p] - '0');
      // Checking after each digit keeps the 64-bit value from overflowing on a long digit run. The
      // limit is 2^31 itself, not 2^31 - 1, so that -2147483648 gets through; a positive
      // 2147483648 also passes here and is turned into 0 by the range test below.
      if (value > zorInt64{1} << 31) return 0;
    }
    if (digits == 0) return 0;
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<zorInt32>(value);
  }
};

// Counts from the node or a caller end up as memcpy sizes, where a negative number would become a
// huge unsigned one.
zorInt32 clampCount(zorInt32 count) { return std::clamp(count, 0, kMaxEntries); }

void setIf(zorInt32 *out, zorInt32 value) {
  if (out) *out = value;
}

void writeMessage(zorDriverNodeHandle *node, const char *format, zorInt32 value) {
  char text[ZOR_EXCHANGE_WRITE_BYTES];
  const int n = std::snprintf(text, sizeof text, format, static_cast<int>(value));
  // snprintf returns the length the full text would have had, so the size is cut to the bytes that
  // are in the buffer. The terminator is not sent.
  if (n > 0)
    zorDriverNodeWrite(node, reinterpret_cast<const zorUInt8 *>(text),
                       static_cast<zorUInt32>(std::min<int>(n, sizeof text - 1)));
}

// Matches on the index stored in the header, not on the position in the array; if two valid
// headers share an index, the first one wins.
const zorSubstreamHeader *headerWithIndex(const zorSegmentedFrame &seg, zorUInt32 index) {
  for (const zorSubstreamHeader &h : seg.substreams)
    if (h.bValid && h.nuSubstreamIndex == index) return &h;
  return nullptr;
}

// The cap keeps p inside the per-presentation arrays of the header. The frame total uses it too,
// so both count a header alike.
zorUInt32 presentationsOf(const zorSubstreamHeader &h) {
  return std::min<zorUInt32>(h.nuNumAudioPresentations, ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS);
}

// Entries are numbered by ascending substream index, then by presentation within the substream;
// that number is what the platform selects by. Once 32 entries exist, further presentations are
// left out, so numEntries can be lower than the frame's total.
void buildTable(zorPresentationState &st, const zorSegmentedFrame &seg) {
  std::memset(st.table, 0, sizeof st.table);
  std::memset(st.presentationAssets, 0, sizeof st.presentationAssets);
  zorUInt32 entry = 0;
  for (zorUInt32 s = 0; s < ZOR_SUBSTREAM_MAX_INDEXES; ++s) {
    const zorSubstreamHeader *h = headerWithIndex(seg, s);
    if (!h) continue;
    const zorUInt32 mixMeta = h->staticFields.mixMetaData.bMixMetadataEnabled ? 1 : 0;
    for (zorUInt32 p = 0; p < presentationsOf(*h) && entry < kMaxEntries; ++p, ++entry) {
      zorUInt8 *e = st.table[entry];
      e[ZOR_PRES_ENTRY_INDEX] = static_cast<zorUInt8>(entry);
      if (h->bStaticFieldsPresent) {
        e[ZOR_PRES_SUBSTREAM_MASK] = h->staticFields.nuActiveSubstreamMask[p];
        for (zorUInt32 i = 0; i < 4; ++i)
          e[ZOR_PRES_ASSET_MASK + i] = h->staticFields.nuActiveAssetMask[p][i];
        // The count includes the backward-compatible core, in line with
        // zorSelectPresentationAssets, where the core also takes up a position.
        e[ZOR_PRES_ASSET_COUNT] = static_cast<zorUInt8>(zorCountAssetMaskBits(&e[ZOR_PRES_ASSET_MASK]));
      } else {
        // Without static fields there are no masks to copy: the entry counts as one asset in its
        // own substream. Its asset mask bytes stay 0 from the memset, so
        // zorSelectPresentationAssets finds no asset to take in it.
        e[ZOR_PRES_ASSET_COUNT] = 1;
        e[ZOR_PRES_SUBSTREAM_MASK] = static_cast<zorUInt8>(1u << s);
      }
      e[ZOR_PRES_INDEX_IN_SUBSTREAM] = static_cast<zorUInt8>(p);
      e[ZOR_PRES_SUBSTREAM_INDEX] = static_cast<zorUInt8>(s);
      e[ZOR_PRES_MIX_METADATA] = static_cast<zorUInt8>(mixMeta);
      e[ZOR_PRES_BC_CORE_PRESENT] = h->bBcCorePresent[p] ? 1 : 0;
      e[ZOR_PRES_BC_CORE_SUBSTREAM] = h->nuBcCoreSubstreamIndex[p];
      e[ZOR_PRES_BC_CORE_ASSET] = h->nuBcCoreAssetIndex[p];
      st.presentationAssets[entry] = e[ZOR_PRES_ASSET_COUNT];
      LOG("|  [StreamID/%d]bStaticField/%d bMixMetaDataEnbl/%d APre_ID/%d APre_ID_INSS/%d "
          "ExSSMask/0x%x nuActiveAssetMask/0x[%x %x %x %x]\n",
          static_cast<int>(s), h->bStaticFieldsPresent ? 1 : 0, static_cast<int>(mixMeta),
          static_cast<int>(entry), static_cast<int>(p), e[0], e[1], e[2], e[3], e[4]);
    }
  }
  st.numEntries = entry;
}

}  // namespace

extern "C" {

void zork3_get_exchange_info(zorInt32 *streamType, zorInt32 *presentationCount,
                             zorInt32 *selectedPresentation, zorInt32 *selectedAsset,
                             zorInt32 *multiAssetHint, zorUInt8 *presentationAssets) {
  for (zorInt32 *out : {streamType, presentationCount, selectedPresentation, selectedAsset,
                        multiAssetHint})
    setIf(out, 0);
  if (presentationAssets) std::memset(presentationAssets, 0, kMaxEntries);

  zorDriverNodeHandle node;
  if (!zorDriverNodeOpen(&node, 0)) {
    // An open that fails because the node is switched off is not logged.
    if (zorDriverNodeGetKind() != ZOR_DRIVER_NODE_OFF)
      LOG("[%s %d]open %s failed!\n", "zork3_get_exchange_info", 969, zorDriverNodeGetPath());
    return;
  }
  NodeText text;
  text.size = zorDriverNodeRead(&node, text.bytes, ZOR_EXCHANGE_READ_BYTES);
  zorDriverNodeClose(&node);

  const zorInt32 count = clampCount(text.number("ApreCnt"));
  setIf(streamType, text.number("StreamType"));
  setIf(presentationCount, count);
  setIf(selectedPresentation, text.number("ApreSel"));
  setIf(selectedAsset, text.number("ApreAssetSel"));
  setIf(multiAssetHint, text.number("MulAssetHint"));
  const long at = text.after("ApresAssetsArray");
  if (presentationAssets && at >= 0) {
    // The copy is limited by the text left as well as by the count: with ApreCnt 5 and the array
    // starting at offset 254 of 256 bytes, two bytes are copied and the rest stay 0.
    const long n = std::min<long>(count, static_cast<long>(text.size) - at);
    if (n > 0) std::memcpy(presentationAssets, text.bytes + at, static_cast<std::size_t>(n));
  }
}

void zork3_set_exchange_info(zorInt32 streamType, zorInt32 presentationCount,
                             const zorUInt8 *presentationAssets, zorInt32 multiAssetHint) {
  zorDriverNodeHandle node;
  if (!zorDriverNodeOpen(&node, 1)) {
    if (zorDriverNodeGetKind() != ZOR_DRIVER_NODE_OFF)
      LOG("[%s %d]open %s failed!\n", "zork3_set_exchange_info", 997, zorDriverNodeGetPath());
    return;
  }
  // A null array forces the count to 0, so the count message and the array message agree.
  const zorInt32 count = presentationAssets ? clampCount(presentationCount) : 0;
  writeMessage(&node, "zork3_stream_type_set%d", streamType);
  writeMessage(&node, "zork3_apre_cnt_set%d", count);
  writeMessage(&node, "zork3_mulasset_hint%d", multiAssetHint);
  static constexpr char kAssets[] = "zork3_apres_assets_set";
  // Built by hand because the array bytes are raw and may be 0, which would end a formatted
  // string. The key takes 22 bytes and the array at most 32, well within the buffer. With a count
  // of 0 the key is still written alone.
  zorUInt8 message[ZOR_EXCHANGE_WRITE_BYTES] = {};
  const zorUInt32 keyBytes = sizeof kAssets - 1;
  std::memcpy(message, kAssets, keyBytes);
  if (count > 0) std::memcpy(message + keyBytes, presentationAssets, static_cast<std::size_t>(count));
  zorDriverNodeWrite(&node, message, keyBytes + static_cast<zorUInt32>(count));
  zorDriverNodeClose(&node);
}

zorInt32 zorSelectPresentationAssets(const zorPresentationState *state, zorInt32 entry,
                                     zorInt32 k, zorUInt8 *substreamMask, zorUInt8 assetMasks[4]) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(substreamMask, 0);
  ZOR_CHECK_PTR(assetMasks, 0);
  *substreamMask = 0;
  std::memset(assetMasks, 0, 4);
  if (entry < 0 || static_cast<zorUInt32>(entry) >= state->numEntries) return 0;
  const zorUInt8 *e = state->table[entry];
  LOG("|  APre_ID/%d SecAssetSelID/%d i_Apre_ExSSMask/0x%x i_APre_AssetCnts/%d "
      "i_Apre_AssetMask/0x[%x %x %x %x]\n",
      static_cast<int>(entry), static_cast<int>(k), e[ZOR_PRES_SUBSTREAM_MASK],
      e[ZOR_PRES_ASSET_COUNT], e[1], e[2], e[3], e[4]);
  LOG("|  BcCorePresent/%d BcCoreExtSSIndex/%d BcCoreAssetIndex/%d bMixMetaEnbl/%d\n",
      e[ZOR_PRES_BC_CORE_PRESENT], e[ZOR_PRES_BC_CORE_SUBSTREAM], e[ZOR_PRES_BC_CORE_ASSET],
      e[ZOR_PRES_MIX_METADATA]);

  const bool mixMeta = e[ZOR_PRES_MIX_METADATA] != 0;
  // Position counts the entry's assets across substreams in ascending order, and it advances
  // before the core is skipped. With the core at position 0, asset selection 1 therefore means the
  // first asset after it.
  zorInt32 position = 0;
  zorUInt32 taken = 0;
  bool firstWasAtK = false;
  for (zorUInt32 s = 0; s < ZOR_SUBSTREAM_MAX_INDEXES && taken < 2; ++s) {
    if (!(e[ZOR_PRES_SUBSTREAM_MASK] & (1u << s))) continue;
    for (zorUInt32 a = 0; a < 8 && taken < 2; ++a) {
      if (!(e[ZOR_PRES_ASSET_MASK + s] & (1u << a))) continue;
      const zorInt32 here = position++;
      if (e[ZOR_PRES_BC_CORE_PRESENT] && e[ZOR_PRES_BC_CORE_SUBSTREAM] == s &&
          e[ZOR_PRES_BC_CORE_ASSET] == a)
        continue;
      // With mixing metadata off, only position k passes. With it on, the first eligible asset
      // passes whatever k is, followed by position k, or by the next asset if the first was
      // already at k. For three assets and no core, k = 2 takes 0 and 2, while k = 0 takes 0 and
      // 1; with metadata off, k = 2 takes just 2.
      if (here != k && (taken > 0 || !mixMeta) && !(firstWasAtK && mixMeta)) continue;
      if (taken == 0 && here == k && mixMeta) firstWasAtK = true;
      *substreamMask = static_cast<zorUInt8>(*substreamMask | (1u << s));
      assetMasks[s] = static_cast<zorUInt8>(assetMasks[s] | (1u << a));
      ++taken;
    }
  }
  // Also returned with both masks 0, for example when k lies past the last asset and mixing
  // metadata is off.
  return 1;
}

zorInt32 zorPresentationExchange(zorPresentationState *state, const zorSegmentedFrame *segmenter,
                                 const zorAssetSegments *asset, zorUInt32 multiAssetDecode,
                                 zorUInt32 *substreamId, zorUInt32 *presentationIndex,
                                 zorUInt8 outputAssetMasks[4]) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(segmenter, 0);
  zorPresentationState &st = *state;

  zorInt32 nodeStreamType = 0, nodeCount = 0, nodeSelection = 0, nodeAsset = 0, nodeHint = 0;
  zorUInt8 nodeAssets[kMaxEntries];
  zork3_get_exchange_info(&nodeStreamType, &nodeCount, &nodeSelection, &nodeAsset, &nodeHint,
                          nodeAssets);

  zorUInt32 total = 0;
  for (const zorSubstreamHeader &h : segmenter->substreams)
    if (h.bValid) total += presentationsOf(h);
  // A changed total is the only trigger for a rebuild. A frame without presentations keeps the old
  // table, which is why the selection below is checked against total as well as numEntries.
  if (total >= 1 && total != st.numPresentationsAtLastBuild) {
    buildTable(st, *segmenter);
    st.numPresentationsAtLastBuild = total;
  }

  zorInt32 streamType = ZOR_EXCHANGE_STREAM_OTHER;
  // XLL takes precedence when the asset has both.
  if (asset && asset->bPresent[ZOR_ASSET_XLL])
    streamType = ZOR_EXCHANGE_STREAM_XLL;
  else if (asset && asset->bPresent[ZOR_ASSET_LBR])
    streamType = ZOR_EXCHANGE_STREAM_LBR;

  // The comparison is with what the node reported in this call, not with remembered values. A
  // multiAssetDecode other than 1 lets only a stream type change cause a write, and the count sent
  // is then 0. The hint triggers a write only when it has to rise from 0.
  const bool severalAssets = segmenter->nuSelectedAssets >= 2;
  const bool typeChanged = streamType != nodeStreamType;
  if ((typeChanged || static_cast<zorInt32>(total) != nodeCount || (nodeHint == 0 && severalAssets)) &&
      (multiAssetDecode == 1 || typeChanged))
    zork3_set_exchange_info(streamType, multiAssetDecode == 1 ? static_cast<zorInt32>(total) : 0,
                            st.presentationAssets, severalAssets ? 1 : 0);

  // The platform's selection counts only when it names a built entry; a
  // negative asset selection means none.
  if (nodeSelection < 0 || static_cast<zorUInt32>(nodeSelection) >= st.numEntries ||
      static_cast<zorUInt32>(nodeSelection) >= total)
    return 0;
  const zorInt32 k = std::max<zorInt32>(nodeAsset, 0);
  const zorUInt8 *e = st.table[nodeSelection];
  // The same presentation is applied again only for a different asset within its count: after
  // asset 0 of 3, k = 2 is applied and k = 3 is ignored. A newly chosen presentation skips that
  // range test. As the state starts zeroed, choosing presentation 0 with asset 0 right after
  // initialisation changes nothing and returns 0.
  if (nodeSelection == st.lastSelectedPresentation &&
      !(k != st.lastSelectedAsset && k < e[ZOR_PRES_ASSET_COUNT]))
    return 0;

  const zorUInt32 ssid = e[ZOR_PRES_SUBSTREAM_INDEX], apid = e[ZOR_PRES_INDEX_IN_SUBSTREAM];
  if (substreamId) *substreamId = ssid;
  if (presentationIndex) *presentationIndex = apid;
  LOG("--------------------------\n");
  zorUInt8 ssMask = 0, masks[4] = {};
  zorSelectPresentationAssets(&st, nodeSelection, k, &ssMask, masks);
  // For asset 0 the computed masks are dropped and the caller's four bytes stay as they were.
  if (!outputAssetMasks || k < 1) {
    LOG("|  ApreSel  Update:%d->%d(SSID/%d  APID/%d)\n", static_cast<int>(st.lastSelectedPresentation),
        static_cast<int>(nodeSelection), static_cast<int>(ssid), static_cast<int>(apid));
  } else {
    LOG("|  AssetSel Update:%d->%d(SSIDMask/0x%x OutAssetMask/0x[%x %x %x %x])",
        static_cast<int>(st.lastSelectedAsset), static_cast<int>(k), ssMask, masks[0], masks[1],
        masks[2], masks[3]);
    std::memcpy(outputAssetMasks, masks, 4);
  }
  LOG("--------------------------\n");
  // Stored only once a choice has been applied, so an ignored one is judged again on the next
  // frame.
  st.lastSelectedPresentation = nodeSelection;
  st.lastSelectedAsset = k;
  return 1;
}

}  // extern "C"

// The driver's step: the player's own state, segmenter and current asset.
// The caller's values change only when a platform selection was applied.
extern "C" void zorPlayerExchangePresentation(zorPlayer *p, zorInt32 *substreamId, zorInt32 *presentationIndex,
                                              zorUInt8 *outputAssetMasks) {
  ZOR_CHECK_PTR_VOID(p);
  // Local unsigned values bridge to the driver's signed ones and are copied out only after a
  // result of 1. The asset masks go straight through, since the exchange writes them only when it
  // applies a choice.
  zorUInt32 ssid = 0, apid = 0;
  // Without a configuration this is 0, so only a stream type change is reported to the platform.
  const zorUInt32 multiAssetDecode = p->config ? p->config->multiAssetDecode : 0;
  if (zorPresentationExchange(&p->presentation, &p->primarySegmenter, p->currentAsset, multiAssetDecode, &ssid,
                              &apid, outputAssetMasks) != 1)
    return;
  if (substreamId) *substreamId = static_cast<zorInt32>(ssid);
  if (presentationIndex) *presentationIndex = static_cast<zorInt32>(apid);
}
