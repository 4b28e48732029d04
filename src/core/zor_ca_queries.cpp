// What the player, the mixer and the output stages ask the CA decoder and
// the selected asset about the decoded stream.
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "core/zor_ca_decoder.h"

namespace {

constexpr zorInt32 kUnityIndex = 240;   // dmixCoeffTable: 1.0 in Q15
constexpr zorInt32 kMinus3dBIndex = 216; // 1/sqrt 2
// A caller's matrix holds six words per row whatever the stream carries, so row r, column c sits
// at r * 6 + c.
constexpr zorUInt32 kMatrixRows = 6, kMatrixColumns = 6;

// Accepts a null asset, so callers test one pointer for both a missing asset and an asset without
// a descriptor.
const zorSubstreamAsset *descriptorOf(const zorAssetSegments *asset) {
  return asset ? asset->pAsset : nullptr;
}

// An asset without a descriptor counts as component coded, which keeps it out of the LBR and
// lossless branches of the scale queries.
zorUInt32 codingMode(const zorAssetSegments *asset) {
  const zorSubstreamAsset *d = descriptorOf(asset);
  return d ? d->nuCodingMode : ZOR_SUBSTREAM_CODING_COMPONENTS;
}

// The result points into the asset's header rather than to a copy, so it must not outlive that
// header.
const zorSubstreamMixMetaData *mixOf(const zorAssetSegments *asset) {
  return asset && asset->pHeader ? &asset->pHeader->staticFields.mixMetaData : nullptr;
}

// Rate of the first slot present in the descriptor's speaker mask, 0 for none.
zorUInt32 firstPresentRate(const zorPCMDescriptor *d) {
  // A null descriptor gives the same 0 as an empty speaker mask.
  if (!d) return 0;
  // Slots are tried in ascending order, so the lowest set bit decides: a mask of 0x6 gives the
  // rate of slot 1, and slot 2 is not looked at.
  for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if (d->speakerMask & (1u << s)) return d->sampleRate[s];
  return 0;
}

// A decoder without a configuration counts as not restricted to the core.
bool decodeOnlyCore(const zorCADecoderInstance *instance) {
  return instance->config && instance->config->decodeOnlyCore;
}

}  // namespace

extern "C" {

// The core may come from either of two places in the asset, and one of them is enough.
zorInt32 CorePresent(const zorAssetSegments *asset) {
  ZOR_CHECK_PTR(asset, 0);
  return asset->bPresent[ZOR_ASSET_CORE] || asset->bPresent[ZOR_ASSET_EXSS_CORE];
}

zorInt32 XLLPresent(const zorAssetSegments *asset) {
  ZOR_CHECK_PTR(asset, 0);
  return asset->bPresent[ZOR_ASSET_XLL] ? 1 : 0;
}

// An asset with neither core nor lossless data also gives 0, so 0 does not imply that lossless
// data is there.
zorInt32 zorOnlyCoreSStream(const zorAssetSegments *asset) {
  return CorePresent(asset) && !XLLPresent(asset);
}

// Both conditions are needed: the presence flag is recorded while the record is still invalid,
// whereas bLosslessValid is set only when a frame's lossless data was really usable.
zorInt32 PreviousFrameHadValidXLL(const zorPreviousFrame *p) {
  ZOR_CHECK_PTR(p, 0);
  return p->bPresent[ZOR_PREV_XLL] && p->bLosslessValid;
}

void zorGetPrimAssetPtr(const zorAssetSegments *asset, zorSubstreamAsset **out) {
  ZOR_CHECK_PTR_VOID(asset);
  ZOR_CHECK_PTR_VOID(out);
  *out = asset->pAsset;
}

zorUInt32 zorGetCAOne2OneMapChannels2Speakers(const zorCADecoderInstance *instance,
                                              const zorAssetSegments *asset) {
  ZOR_CHECK_PTR(instance, 1);
  ZOR_CHECK_PTR(asset, 1);
  // The instance's mapping flag counts only when the asset has lossless data; otherwise the
  // mapping is one to one by definition here.
  return XLLPresent(asset) ? instance->bOne2OneMapping : 1;
}

// Reads the descriptor's own flag, unlike the query above, which reads the value the instance
// keeps.
zorUInt32 zorGetOne2OneMapChannels2Speakers(const zorSubstreamAsset *d) {
  ZOR_CHECK_PTR(d, 0);
  return d->one2OneMapChannels2Speakers.bOne2OneMapping;
}

// Enabled is a property of the header that the asset points to, while zorGetMixMetadataPresent
// below reads the single asset's descriptor; the two can differ.
zorUInt32 zorGetMixMetadataEnabled(const zorAssetSegments *asset) {
  const zorSubstreamMixMetaData *mix = mixOf(asset);
  return mix ? mix->bMixMetadataEnabled : 0;
}

zorUInt32 zorGetMixMetadataPresent(const zorSubstreamAsset *d) { return d ? d->bMixMetadataPresent : 0; }
zorUInt32 zorGetAssetDecodedInSecondary(const zorSubstreamAsset *d) {
  return d ? d->bDecodeInSecondaryDecoder : 0;
}

void zorGetControlMixerDRCVars(const zorSubstreamAsset *d, zorUInt8 *control, zorUInt8 *limit,
                               zorUInt8 *custom) {
  ZOR_CHECK_PTR_VOID(d);
  ZOR_CHECK_PTR_VOID(control);
  ZOR_CHECK_PTR_VOID(limit);
  ZOR_CHECK_PTR_VOID(custom);
  *control = d->nuMixerDrcControlCode;
  *limit = d->nuLimitForEmbeddedDrc;
  *custom = d->nuCustomDrcCode;
}

zorUInt32 zorGetEnblPerChMainAudioScale(const zorSubstreamAsset *d) {
  return d ? d->bOneToOnePerChannelScale : 0;
}
zorUInt32 zorGetOne2OneMixingFlag(const zorSubstreamAsset *d) { return d ? d->bOneToOneMixing : 0; }

zorUInt32 zorDecoderGetNumMixOutCfgs(const zorAssetSegments *asset) {
  const zorSubstreamMixMetaData *mix = mixOf(asset);
  return mix ? mix->nuNumMixOutConfigs : 0;
}

zorUInt32 zorGetEmbeddedSixChFlag(const void *, const void *, const zorSubstreamAsset *d) {
  return d ? d->one2OneMapChannels2Speakers.bEmbedded6Ch : 0;
}
zorUInt32 zorGetEmbeddedStereoFlag(const zorSubstreamAsset *d) {
  return d ? d->one2OneMapChannels2Speakers.bEmbeddedStereo : 0;
}
zorUInt32 zorGetTotalDecodedChannels(const zorSubstreamAsset *d) { return d ? d->nuTotalNumChannels : 0; }
zorUInt32 zorGetPostMixGainAdjCode(const zorSubstreamAsset *d) { return d ? d->nuPostMixGainAdjCode : 0; }

void zorDecoderGetMixOutChMask(const zorAssetSegments *asset, zorUInt32 out[4]) {
  ZOR_CHECK_PTR_VOID(out);
  // mixOf gives null for a missing asset or header, so the pointer is checked before its array is
  // read.
  const zorSubstreamMixMetaData *mix = mixOf(asset);
  ZOR_CHECK_PTR_VOID(mix);
  std::memcpy(out, mix->nuMixOutChMask, 4 * sizeof(zorUInt32));
}

void zorDecoderGetNumMixOutChs(const zorAssetSegments *asset, zorUInt8 out[4]) {
  ZOR_CHECK_PTR_VOID(out);
  const zorSubstreamMixMetaData *mix = mixOf(asset);
  ZOR_CHECK_PTR_VOID(mix);
  // The counts are single bytes, so four bytes cover the four output configurations.
  std::memcpy(out, mix->nuNumMixOutSpeakers, 4);
}

void zorDecoderGetMainAudioScaleCodes(const zorSubstreamAsset *d, zorUInt32 out[4][6]) {
  ZOR_CHECK_PTR_VOID(d);
  ZOR_CHECK_PTR_VOID(out);
  // One of two code tables is chosen, but the size is taken from the first for both. The two
  // tables and the caller's 4 x 6 array must therefore keep the same layout.
  std::memcpy(out, d->bMixMetadataPresent ? d->nuMainAudioScaleCodes : d->nuOneToOneScaleCodes,
              sizeof d->nuMainAudioScaleCodes);
}

void zorDecoderGetMixMapMask(const zorSubstreamAsset *d, zorUInt32 out[4][3][6]) {
  ZOR_CHECK_PTR_VOID(d);
  ZOR_CHECK_PTR_VOID(out);
  // Without mix metadata the caller's array keeps its contents, so clear it beforehand if old
  // values would matter.
  if (d->bMixMetadataPresent) std::memcpy(out, d->nuMixMapMask, sizeof d->nuMixMapMask);
}

void zorDecoderGetMixCoeffs(const zorSubstreamAsset *d, zorUInt8 out[4][3][6][6]) {
  ZOR_CHECK_PTR_VOID(d);
  ZOR_CHECK_PTR_VOID(out);
  // As with the map mask, nothing is written when the asset has no mix metadata.
  if (d->bMixMetadataPresent) std::memcpy(out, d->nuMixCoeffCodes, sizeof d->nuMixCoeffCodes);
}

zorUInt32 zorDecoderHasAltSrrd(zorUInt32 mask) {
  // Either of bits 3 and 4 rules the alternative layout out, whatever else is set. A mask of 0x187
  // passes and gives 1 through bits 7 and 8; 0x19F contains 0x18 and gives 0.
  if (mask & 0x18u) return 0;
  return (mask & 0x780u) ? 1 : 0;
}

zorUInt32 zorDecoderHasAltSrrdRearOnly(zorUInt32 mask) {
  // One of bits 7 and 8 is enough, but bits 3, 4, 9 and 10 must all be clear. So 0x187 gives 1,
  // while 0x780 gives 0 here although zorDecoderHasAltSrrd gives 1 for it.
  return (mask & 0x180u) && !(mask & 0x618u) ? 1 : 0;
}

void zorDecoderGetNumXChannels(const zorCADecoderInstance *instance, zorUInt32 *out) {
  ZOR_CHECK_PTR_VOID(instance);
  ZOR_CHECK_PTR_VOID(out);
  *out = instance->extensionChannels;
}

// The return value is the LFE presence, not a status: a 0 can come with a valid count in *out.
zorInt32 zorDecoderGetPrimaryChannelCount(const zorCADecoderInstance *instance,
                                          const zorAssetSegments *, zorUInt32 *out) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(out, 0);
  *out = instance->primaryAudioHeader.primaryChannels;
  return zorDecoderCoreIsLFEPresent(&instance->core);
}

zorUInt32 zorGetEmbedPrmDownMixCoeffFlag(const zorCADecoderInstance *instance,
                                         const zorAssetSegments *asset) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(asset, 0);
  // Lossless data takes precedence: the core's auxiliary information is consulted only when the
  // asset has none. The type and coefficient queries below choose their source the same way, so
  // that flag, type and matrix belong together.
  if (XLLPresent(asset)) return static_cast<zorUInt32>(zorXLLGetDownMixFlag(instance->pLosslessInstance));
  return instance->core.auxInfo.embeddedDownmixPresent;
}

zorUInt32 zorGetEmbedPrmDownMixType(const zorCADecoderInstance *instance,
                                    const zorAssetSegments *asset) {
  // The type is read only once a downmix is known to exist; without one the result is 0.
  if (!zorGetEmbedPrmDownMixCoeffFlag(instance, asset)) return 0;
  if (XLLPresent(asset)) return static_cast<zorUInt32>(zorXLLGetDownMixType(instance->pLosslessInstance));
  return instance->core.auxInfo.downmixType;
}

zorInt32 zorGetEmbedCoreDownMixCoeffs(const zorCADecoderInstance *instance, zorInt32 *matrix) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(matrix, 0);
  const zorCoreAuxInfo &aux = instance->core.auxInfo;
  // The codes have one column for each channel of the core's arrangement, plus one for the LFE if
  // present.
  const zorUInt32 columns = static_cast<zorUInt32>(zorDownmixerNumChannels(instance->core.frameHeader.AMODE)) +
                            (zorDecoderCoreIsLFEPresent(&instance->core) ? 1u : 0u);
  const zorUInt32 rows = aux.downmixRows;
  // The codes come from the stream: the matrix and the code record bound them.
  if (rows > kMatrixRows || columns > kMatrixColumns || rows * columns > ZOR_CORE_DOWNMIX_CODES) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error reading dmixCoeffTable table\n");
    return 0;
  }
  // With zero rows the function succeeds and leaves the matrix untouched.
  for (zorUInt32 r = 0; r < rows; ++r) {
    for (zorUInt32 c = 0; c < columns; ++c) {
      zorInt32 value = 0;
      // A code that cannot be converted ends the query with earlier entries already written, so
      // the matrix must be ignored when the result is 0.
      if (!zorDownmixerGainFromEmbeddedCode(aux.downmixCodes[r * columns + c], &value)) return 0;
      // Codes are packed by the real column count, the matrix by six. With five columns, row 1,
      // column 2 reads code 7 and writes word 8; column 5 is then left unwritten.
      matrix[r * kMatrixColumns + c] = value;
    }
  }
  return 1;
}

zorInt32 zorDecoderGetEmbedPrmDownMixCoeffs(const zorCADecoderInstance *instance,
                                            const zorAssetSegments *asset, zorInt32 *matrix) {
  if (!zorGetEmbedPrmDownMixCoeffFlag(instance, asset)) return 0;
  if (XLLPresent(asset)) return zorXLLGetDownMixCoeffs(instance->pLosslessInstance, matrix);
  // A bad code fails the query: no partial matrix is handed on as a success.
  return zorGetEmbedCoreDownMixCoeffs(instance, matrix);
}

// Writes nothing and reports 0, which zorDecoderGetEsDownMixMatrix hands on as "no matrix".
zorInt32 zorDecoderGetESDownMixCoefsMatrix(const zorCADecoderInstance *instance, zorInt32 *matrix) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(matrix, 0);
  return 0;
}

zorInt32 zorDecoderGetEsDownMixMatrix(const zorCADecoderInstance *instance,
                                      const zorAssetSegments *asset, zorInt32 *matrix) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(matrix, 0);
  if (codingMode(asset) == ZOR_SUBSTREAM_CODING_LBR) return 0;
  // If the lossless decoder has no matrix to give, control falls through to the core query instead
  // of returning at once.
  if (XLLPresent(asset) && zorXLLGetESDownMixCoefArray(instance->pLosslessInstance, matrix)) return 1;
  return zorDecoderGetESDownMixCoefsMatrix(instance, matrix);
}

// *out is set to unity before any decision, so each later return of 1 leaves a usable gain even
// when no better one is found. The order of the tests matters: the core-only cases are settled
// before flag is looked at.
zorInt32 zorDecoderGetESDownMixScaleCoeff(const zorCADecoderInstance *instance,
                                          const zorAssetSegments *asset, zorUInt32 flag,
                                          zorInt32 *out) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(out, 0);
  *out = dmixCoeffTable[kUnityIndex];
  const zorSegmentedFrame *owner = asset->pOwner;
  const zorUInt32 mode = codingMode(asset);
  zorUInt32 scale = 0;
  if (mode == ZOR_SUBSTREAM_CODING_LBR) return 1;
  if (owner && owner->bDecodeOnlyCore) {
    // The scale replaces unity only when the auxiliary data supplies one; scale itself starts at 0
    // and must not be used otherwise.
    if (zorDecoderGetESPrimaryScaleFromRev2AUX(&instance->core, &scale)) *out = static_cast<zorInt32>(scale);
    return 1;
  }
  if (owner && owner->bDecodeOnlyCoreSubstream) {
    // With extension channels decoded the core's scale is not applied and unity stays.
    if (instance->extensionChannels == 0 &&
        zorDecoderGetESPrimaryScaleFromRev2AUX(&instance->core, &scale))
      *out = static_cast<zorInt32>(scale);
    return 1;
  }
  if (!flag) return 1;
  // Other coding modes than lossless use the average scale reported by the lossless decoder; in
  // lossless mode the gain stays at unity.
  if (XLLPresent(asset) && mode != ZOR_SUBSTREAM_CODING_LOSSLESS) {
    zorInt32 avg = 0;
    if (zorXLLGetAvgESDownMixScaleCoeff(instance->pLosslessInstance, &avg)) *out = avg;
    return 1;
  }
  if (XLLPresent(asset) && mode == ZOR_SUBSTREAM_CODING_LOSSLESS) return 1;
  *out = dmixCoeffTable[kUnityIndex];  // the core's ES primary scale
  return 1;
}

zorInt32 zorDecoderGetStereoPrmDownMixScaleCoeff(const zorCADecoderInstance *instance,
                                                 const zorAssetSegments *asset, zorUInt32 flag,
                                                 const zorInt32 *matrix, zorInt32 *out,
                                                 zorUInt32 enable) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(asset, 0);
  ZOR_CHECK_PTR(out, 0);
  *out = dmixCoeffTable[kUnityIndex];
  if (codingMode(asset) == ZOR_SUBSTREAM_CODING_LBR || !flag) return 1;
  // The core downmixer's destination decides here even when the lossless downmixer is examined
  // below. Any destination other than 6 keeps unity.
  if (instance->coreDownmixer.destinationAmode != 6) return 1;
  *out = dmixCoeffTable[kMinus3dBIndex];
  const bool lossless = XLLPresent(asset) != 0;
  const zorDownmixer &dm = lossless ? instance->losslessDownmixer : instance->coreDownmixer;
  // From here on -3 dB is the fallback, kept when the refinement is off or the chosen downmixer is
  // idle.
  if (!enable || !dm.enable) return 1;
  if (dm.sourceAmode == 2) {
    // The matrix is needed on this path only; callers that cannot reach it may pass null.
    ZOR_CHECK_PTR(matrix, 0);
    // Indexed by channel arrangement: 5, 7 and 9 skip the first entry. As src is 2 here, row is 0.
    // A core arrangement of 9 averages matrix[1] and matrix[8], and one of 2 averages matrix[0]
    // and matrix[7]. The added 1 rounds halves up: 23170 and 23171 give 23171.
    static const zorInt32 kOffsets[10] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 1};
    const zorUInt32 src = static_cast<zorUInt32>(dm.sourceAmode), core = instance->coreAMODE;
    // Arrangements of 10 and above fall back to entry 0, which keeps the index inside the table.
    const zorInt32 row = kOffsets[src < 10 ? src : 0];
    const zorInt32 col = kOffsets[core < 10 ? core : 0];
    *out = (matrix[row * 6 + col] + matrix[(row + 1) * 6 + col + 1] + 1) >> 1;
  }
  return 1;
}

zorUInt32 zorGetEmbeddedSixChCoeffFlag(const zorCADecoderInstance *instance, const void *,
                                       const zorSubstreamAsset *d) {
  if (!d) return 0;
  // The descriptor alone can settle the answer, so the instance is checked only after this test.
  if (d->one2OneMapChannels2Speakers.bOne2OneMapping && d->one2OneMapChannels2Speakers.bEmbedded6Ch)
    return 1;
  ZOR_CHECK_PTR(instance, 0);
  // Starts at 0 so that a count the lossless decoder does not fill in fails the 5 or 6 test below.
  zorUInt8 channels = 0;
  zorXLLGetNumChannelsInPrimaryChSetGrp(instance->pLosslessInstance, &channels);
  return (channels == 5 || channels == 6) && zorXLLHasEmbeddedCoeffs(instance->pLosslessInstance) ? 1 : 0;
}

zorUInt32 zorGetEmbeddedStereoCoeffFlag(const zorCADecoderInstance *instance,
                                        const zorAssetSegments *asset, const zorSubstreamAsset *d) {
  if (!d) return 0;
  // An LBR asset cannot be accepted on its descriptor flags; it goes on to the lossless test.
  if (d->one2OneMapChannels2Speakers.bOne2OneMapping &&
      d->one2OneMapChannels2Speakers.bEmbeddedStereo && d->nuCodingMode != ZOR_SUBSTREAM_CODING_LBR)
    return 1;
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(asset, 0);
  // The embedded downmix must exist and be of type 1; another type gives 0.
  return XLLPresent(asset) && zorXLLGetDownMixFlag(instance->pLosslessInstance) == 1 &&
                 zorXLLGetDownMixType(instance->pLosslessInstance) == 1
             ? 1
             : 0;
}

// Returns 1 for a change. bValid is not examined, so the record must have been filled by
// zorRecordPreviousFrameDetails first.
zorUInt32 zorCheckDecodeForSampleRateChange(const zorPreviousFrame *p, const void *,
                                            const zorPCMDescriptor *output, zorUInt32 channelCount,
                                            zorUInt32 checkChannels) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(output, 0);
  // The channel count is compared only when checkChannels is exactly 1.
  if (checkChannels == 1 && p->numChannels != channelCount) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "ERROR: Total num of channels decoded changed from [%d] to [%d]",
              static_cast<int>(p->numChannels), static_cast<int>(channelCount));
    return 1;
  }
  // An output with no speakers has rate 0, so after a 48000 Hz frame it is reported as a change.
  if (p->sampleRate != firstPresentRate(output)) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "ERROR: Sampling rate changed");
    return 1;
  }
  return 0;
}

void zorRecordPreviousFrameDetails(zorPreviousFrame *p, zorUInt32 decoderType,
                                   const zorCADecoderInstance *instance,
                                   const zorAssetSegments *asset, const zorPCMDescriptor *output,
                                   zorUInt32 channelCount) {
  ZOR_CHECK_PTR_VOID(p);
  ZOR_CHECK_PTR_VOID(asset);
  const bool core = CorePresent(asset) != 0;
  const zorCoreFrameHeader *h = instance ? &instance->core.frameHeader : nullptr;
  // These fields are taken once and then stay until someone clears bValid. Later frames are thus
  // compared with the first recorded one, not with their direct predecessor.
  if (!p->bValid) {
    // The asset's presence list has one more entry in front, hence the + 1: ZOR_PREV_X96 (0) takes
    // entry 1 and ZOR_PREV_XLL (8) takes entry 9. Both enumerations must keep the same order.
    for (int i = 0; i < ZOR_PREV_NUM_PRESENCE; ++i) p->bPresent[i] = asset->bPresent[i + 1];
    if (core && h) {
      p->extAudioPresent = h->extAudioPresent;
      p->extAudioId = h->extAudioId;
      p->amode = h->AMODE;
    }
    p->sampleRate = firstPresentRate(output);
    p->numChannels = channelCount;
    p->decoderType = decoderType;
    p->bValid = 1;
  }
  // Unlike the fields above, this one follows every frame that has a core.
  if (core && h) p->nblks = h->NBLKS;
  // A frame without usable lossless data leaves the earlier lossless fields as they were.
  if (XLLPresent(asset) && instance && instance->losslessValid) {
    const zorDecoderXLLInstance *x = instance->pLosslessInstance;
    p->bLosslessValid = 1;
    if (x) {
      // Limits the count to the record's arrays, since n bounds the loop below.
      const zorUInt32 n = x->numOutputChannels < ZOR_PCM_NUM_SLOTS ? x->numOutputChannels : ZOR_PCM_NUM_SLOTS;
      p->numLosslessChannels = n;
      // The whole array is copied, sized by the destination, so entries from n upwards are not
      // meaningful.
      std::memcpy(p->channelToSpeaker, x->channelSpeaker, sizeof p->channelToSpeaker);
      std::memcpy(p->channelMap, x->llChannelMap, sizeof p->channelMap);
      p->channelMapCount = static_cast<zorUInt8>(n);
      p->channelMapMask = 0;
      // Each entry contributes its speaker bits: 0x1, 0x2 and 0x8 combine to 0xB.
      for (zorUInt32 k = 0; k < n; ++k) p->channelMapMask |= x->channelSpeaker[k];
    }
    // Only pointers are copied; the record does not own these sample buffers and depends on them
    // staying alive.
    std::memcpy(p->losslessChannels, instance->losslessLayout.channels, sizeof p->losslessChannels);
  }
  p->numSamples = output ? output->numSamples : 0;
}

zorUInt32 zorDecoderGetExtErrorFlag(const zorCADecoderInstance *instance, const zorPreviousFrame *p,
                                    const zorAssetSegments *asset, zorUInt32 checkAll) {
  ZOR_CHECK_PTR(instance, 0);
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(asset, 0);
  // When only the core is decoded, missing extensions do not matter.
  if (decodeOnlyCore(instance)) return 0;
  if (p->bValid) {
    const zorCoreFrameHeader &h = instance->core.frameHeader;
    // Any difference in the core's extension fields counts, including an extension that newly
    // appears.
    if (h.extAudioPresent != p->extAudioPresent || h.extAudioId != p->extAudioId) return 1;
    // Works in one direction only: an extension that was present and is now gone is lost, while a
    // new one is accepted.
    auto lost = [&](int prev, int now) { return p->bPresent[prev] && !asset->bPresent[now]; };
    if (lost(ZOR_PREV_XCH, ZOR_ASSET_XCH) || lost(ZOR_PREV_XXCH, ZOR_ASSET_XXCH) ||
        lost(ZOR_PREV_EXSS_XXCH, ZOR_ASSET_EXSS_XXCH))
      return 1;
    // Losses of these three extensions are reported only on request, whereas those tested above
    // are always reported.
    if (checkAll && (lost(ZOR_PREV_EXSS_X96, ZOR_ASSET_EXSS_X96) || lost(ZOR_PREV_X96, ZOR_ASSET_X96) ||
                     lost(ZOR_PREV_XBR, ZOR_ASSET_XBR)))
      return 1;
  }
  // Reached without a valid record too, so a stopped lossless decoder is reported even on the
  // first frame.
  return instance->losslessStopped ? 1 : 0;
}

}  // extern "C"
