/*
 * Drives the decoding of a core frame by binding an instance to records owned by the caller and
 * handing them from stage to stage. The frame header is parsed first and kept in the instance,
 * because the later stages take channel layout, sample rate, filter choice and presence flags from
 * it. Side information is then decoded for a sub-frame, and the sample stages rely on it to read
 * and rebuild each sub-sub-frame. The ADPCM history carries state from one sub-sub-frame to the
 * next. The getters at the end only report what earlier calls stored and read nothing from the
 * bitstream.
 */
#include "core/zor_core_decoder.h"

#include <cstring>

#include "common/zor_debug.h"

namespace {

// Indexed by the 4-bit SFREQ code; a 0 marks a code without a rate.
constexpr zorUInt16 kSampleRates[16] = {0,    8000,  16000, 32000, 0, 0,     11025, 22050,
                                        44100, 0,    0,     12000, 24000, 48000, 0, 0};

// Reports and refuses an instance that is null or was not initialised.
#define ZOR_CHECK_CORE(core, ret)                          \
  do {                                                     \
    ZOR_CHECK_PTR(core, ret);                              \
    if ((core)->initialised != 1) {                        \
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Core not initialised");   \
      return ret;                                          \
    }                                                      \
  } while (0)

// For fields of at most 8 bits; a wider one would lose its upper bits in the cast.
zorUInt8 u8(zorBitstreamSegment *seg, int bits) {
  return static_cast<zorUInt8>(zor::bits::extractUnsigned(seg, bits));
}

}  // namespace

extern "C" {

// The range is tested before the lookup because sfreq is signed and can be negative. Code 13 gives
// 48000, while 14 writes a rate of 0 and fails.
zorInt32 zorCoreSampleRateOfSFREQ(zorInt32 sfreq, zorUInt16 *rate) {
  ZOR_CHECK_PTR(rate, 0);
  *rate = (sfreq >= 0 && sfreq < 16) ? kSampleRates[sfreq] : 0;
  if (*rate == 0) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unknown Sampling Rate %d", static_cast<int>(sfreq));
    return 0;
  }
  return 1;
}

zorInt32 zorDecoderCoreConvertSFREQ(const zorDecoderCore *core, zorInt8 sfreq, zorUInt16 *rate) {
  ZOR_CHECK_CORE(core, 0);
  return zorCoreSampleRateOfSFREQ(sfreq, rate);
}

// The fields follow one another in the bitstream, so the order of the reads must not change.
// Checking starts only after the last field, so a refused header has still been consumed and
// stored in full.
zorInt32 decodeFrameHeader(zorCoreFrameHeader *h, zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(h, 0);
  ZOR_CHECK_PTR(seg, 0);
  zor::bits::extractUnsigned(seg, 32);  // sync word, checked by the frame parser
  h->frameType = u8(seg, 1);
  h->deficitSamples = u8(seg, 5);
  h->crcPresent = u8(seg, 1);
  h->NBLKS = u8(seg, 7);
  // Fourteen bits reach 16383 at most, which fits the signed 16-bit field.
  h->FSIZE = static_cast<zorInt16>(zor::bits::extractUnsigned(seg, 14));
  h->AMODE = u8(seg, 6);
  h->SFREQ = u8(seg, 4);
  h->rateCode = u8(seg, 5);
  h->downmixPresent = u8(seg, 1);
  h->dynRangePresent = u8(seg, 1);
  h->timeStampPresent = u8(seg, 1);
  h->auxPresent = u8(seg, 1);
  h->masteringFlag = u8(seg, 1);
  h->extAudioId = u8(seg, 3);
  h->extAudioPresent = u8(seg, 1);
  h->audioSyncInserted = u8(seg, 1);
  h->lfeFlag = u8(seg, 2);
  h->predictorHistory = u8(seg, 1);
  // Without crcPresent these 16 bits are not in the stream, and reading them anyway would shift
  // every field that follows.
  h->headerCrc = h->crcPresent ? static_cast<zorUInt16>(zor::bits::extractUnsigned(seg, 16)) : 0;
  h->filterSelect = u8(seg, 1);
  h->VERNUM = u8(seg, 4);
  h->copyHistory = u8(seg, 2);
  h->pcmResolution = u8(seg, 3);
  h->esFlag = h->pcmResolution & 1u;
  h->frontSumDiff = u8(seg, 1);
  h->surroundSumDiff = u8(seg, 1);
  h->dialNorm = u8(seg, 4);

  // Failures are collected instead of returned at once, so a header with several bad fields
  // reports each of them.
  zorInt32 ok = 1;
  if (h->FSIZE < 96) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "illegal FSIZE while decoding primary audio header");
    ok = 0;
  }
  zorUInt16 rate;
  if (!zorCoreSampleRateOfSFREQ(h->SFREQ, &rate)) ok = 0;
  // The field is 4 bits wide, so values 8..15 can arrive and are refused here.
  if (h->VERNUM > 7) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "illegal VERNUM while decoding primary audio header");
    ok = 0;
  }
  // Channel counts, downmix matrices and the output mapping are indexed by AMODE.
  if (h->AMODE > ZOR_CORE_MAX_AMODE) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "unsupported AMODE %d while decoding frame header",
              static_cast<int>(h->AMODE));
    ok = 0;
  }
  return ok;
}

// Stores only the pointers, so the five records must outlive the instance; their contents are not
// cleared here.
void zorDecoderCoreInitialize(zorDecoderCore *core, zorCorePrimaryAudioHeader *primaryAudioHeader,
                              zorCoreSideInfo *sideInfo, zorCoreHFVQIndexes *vqIndexes,
                              zorCoreSubbandSamples *subbandSamples,
                              zorCoreADPCMHistory *adpcmHistory) {
  ZOR_CHECK_PTR_VOID(core);
  // Clearing comes before the record checks, so a null record leaves initialised at 0 and later
  // calls refuse the instance.
  std::memset(core, 0, sizeof *core);
  ZOR_CHECK_PTR_VOID(primaryAudioHeader);
  ZOR_CHECK_PTR_VOID(sideInfo);
  ZOR_CHECK_PTR_VOID(vqIndexes);
  ZOR_CHECK_PTR_VOID(subbandSamples);
  ZOR_CHECK_PTR_VOID(adpcmHistory);
  core->primaryAudioHeader = primaryAudioHeader;
  core->sideInfo = sideInfo;
  core->vqIndexes = vqIndexes;
  core->subbandSamples = subbandSamples;
  core->adpcmHistory = adpcmHistory;
  core->lossyPathFlag = 1;
  // Set last, once all the pointers are in place.
  core->initialised = 1;
}

// The dialNorm code depends on VERNUM: version 6 adds 16, so a field of 5 becomes 21; version 7
// passes the field through; other versions give 1. It is written before the primary audio header
// is decoded, whereas subFrameCount is written only on success.
zorInt32 zorDecoderCoreDecodeHeader(zorDecoderCore *core, zorBitstreamSegment *seg,
                                    zorUInt8 *subFrameCount, zorUInt8 *dialNormCode) {
  ZOR_CHECK_CORE(core, 0);
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(subFrameCount, 0);
  ZOR_CHECK_PTR(dialNormCode, 0);
  zorCoreFrameHeader &h = core->frameHeader;
  if (!decodeFrameHeader(&h, seg)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "unable to decode frame header");
    return 0;
  }
  *dialNormCode = h.VERNUM == 6 ? static_cast<zorUInt8>(h.dialNorm + 16)
                                : (h.VERNUM == 7 ? h.dialNorm : 1);
  if (!decodePrimaryAudioHeader(core->primaryAudioHeader, &h, &core->auxInfo, seg)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "unable to decode primary audio header");
    return 0;
  }
  // Must happen before any subband of this frame is rebuilt, so that prediction starts from zeros
  // rather than from the previous frame's samples.
  if (h.predictorHistory == 0) clearADPCMHistory(core->adpcmHistory, 0, ZOR_CORE_EXT_PRM_CHANNELS);
  *subFrameCount = core->primaryAudioHeader->numSubFrames;
  return 1;
}

// The pointer handed out refers to the LFE record inside the instance, so its contents change with
// the next sub-frame.
zorInt32 zorDecoderCoreDecodeSubFrame(zorDecoderCore *core, zorBitstreamSegment *seg,
                                      zorCoreLFEData **lfeData, zorUInt8 *subSubFrameCount) {
  ZOR_CHECK_CORE(core, 0);
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(lfeData, 0);
  ZOR_CHECK_PTR(subSubFrameCount, 0);
  // Comes first because the LFE steps and the returned count use the side information it fills in.
  zorDecoderCoreDecodeSideInformation(core, seg);
  decodeVQHighFreqSubBand(core->vqIndexes, core->primaryAudioHeader, seg, 0,
                          core->primaryAudioHeader->primaryChannels);
  // Has to precede decodeLFEChannel, since both work on the same LFE record and the history is
  // taken before new samples arrive.
  updateLFEHistory(&core->lfeData, core->sideInfo);
  decodeLFEChannel(&core->lfeData, &core->frameHeader, core->sideInfo, seg);
  *lfeData = &core->lfeData;
  *subSubFrameCount = core->sideInfo->subSubFrameCount;
  return 1;
}

zorInt32 zorDecoderCoreDecodeSideInformation(zorDecoderCore *core, zorBitstreamSegment *seg) {
  ZOR_CHECK_CORE(core, 0);
  // The core passes extension flag 0 and covers channels 0 up to primaryChannels - 1.
  return decodeAudioSideInformation(core->sideInfo, core->primaryAudioHeader, seg, 0, 0,
                                    static_cast<zorInt8>(core->primaryAudioHeader->primaryChannels),
                                    &core->frameHeader);
}

// The samples go into the single subband record supplied at initialisation, so each call replaces
// the previous sub-sub-frame. That one must have been processed and used by then.
zorInt32 zorDecoderCoreDecodeSubSubFrame(zorDecoderCore *core, zorBitstreamSegment *seg,
                                         zorCoreSubbandSamples **samples, zorInt8 index) {
  ZOR_CHECK_CORE(core, 0);
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(samples, 0);
  zorCoreSubbandSamples *s = core->subbandSamples;
  // The record is described before decoding, because the stage below receives its channel count
  // from it.
  s->recordType = 1;
  s->channels = core->primaryAudioHeader->primaryChannels;
  s->filterSelect = core->frameHeader.filterSelect;
  if (!zorCoreSampleRateOfSFREQ(core->frameHeader.SFREQ, &s->sampleRate)) return 0;
  s->bitWidth = 24;
  // The stage counts sub-sub-frames from 1, so index 0 is passed as 1.
  const zorInt32 ok = decodePrimaryAudio(s, &core->frameHeader, core->primaryAudioHeader,
                                         core->sideInfo, static_cast<zorInt8>(index + 1), seg, 0,
                                         s->channels);
  if (!ok) ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unable to decode primary audio");
  *samples = s;
  return ok;
}

zorInt32 zorDecoderCoreProcessAudioSubband(zorDecoderCore *core, const void *handle,
                                           zorInt8 indexPlus1) {
  ZOR_CHECK_PTR(core, 0);
  // Written out instead of using ZOR_CHECK_CORE, because here a null instance gives 0 but an
  // uninitialised one gives 1.
  if (core->initialised != 1) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Core not initialised");
    return 1;
  }
  ZOR_CHECK_PTR(handle, 0);
  // Works in place on the codes left by zorDecoderCoreDecodeSubSubFrame, and reads the ADPCM
  // history without changing it.
  const zorInt32 ok = processAudioSubband(core->subbandSamples, &core->frameHeader,
                                          core->primaryAudioHeader, core->sideInfo,
                                          core->vqIndexes, core->adpcmHistory, indexPlus1);
  // The history is taken from the rebuilt samples, so it can only be updated afterwards. When
  // processing fails it keeps its earlier state.
  if (ok)
    updateADPCMHistory(core->subbandSamples, core->primaryAudioHeader, core->adpcmHistory);
  else
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unable to process audio subband");
  return ok;
}

// Depends on the flags of the frame header decoded earlier for this frame. It also fails when
// auxiliary data is announced with a byte count of zero.
zorInt32 zorDecoderCoreDecodeOptionalInformation(zorDecoderCore *core, zorBitstreamSegment *seg) {
  ZOR_CHECK_CORE(core, 0);
  ZOR_CHECK_PTR(seg, 0);
  if (!decodeOptionalInformation(&core->auxInfo, &core->frameHeader, seg)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unable to decode optional information");
    return 0;
  }
  return 1;
}

// Whether a dialNorm value arrived is told by dialNormPresent, not by the return value. The DRC
// gains and the ES scale stay in the instance for the getters below.
zorInt32 zorDecoderCoreDecodeRev2AuxData(zorDecoderCore *core, zorBitstreamSegment *seg,
                                         zorUInt8 subFrameCount, zorUInt8 subSubFrameCount,
                                         zorUInt8 *dialNorm, zorUInt32 *dialNormPresent) {
  ZOR_CHECK_CORE(core, 0);
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(dialNorm, 0);
  ZOR_CHECK_PTR(dialNormPresent, 0);
  unpackRev2AuxData(&core->auxInfo, seg, subFrameCount, subSubFrameCount, dialNorm,
                    dialNormPresent);
  return 1;
}

// Zeroes as many LFE samples as the current sub-frame holds, using the LFE flag and the side
// information of the last decode.
void zorDecoderCoreClearLFEData(zorDecoderCore *core) {
  ZOR_CHECK_PTR_VOID(core);
  if (core->initialised != 1) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Core not initialised");
    return;
  }
  // A flag of 3 would count more samples than the record holds: clear them all.
  const zorUInt32 flag = core->lfeData.lfeFlag;
  zorUInt32 n = flag == 0 ? 0 : ZOR_CORE_LFE_MAX_SAMPLES;
  // With flag 2 and 4 sub-sub-frames, 4 * 2 * 2 = 16 samples are cleared; with flag 1 and 2
  // sub-sub-frames it is 4. A count above 4 keeps the full-record size chosen above.
  if ((flag == 1 || flag == 2) && core->sideInfo->subSubFrameCount <= 4)
    n = core->sideInfo->subSubFrameCount * flag * 2;
  std::memset(core->lfeData.samples, 0, n * sizeof(zorInt32));
}

zorInt32 zorDecoderCoreIsLFEPresent(const zorDecoderCore *core) {
  ZOR_CHECK_CORE(core, 0);
  return core->frameHeader.lfeFlag > 0 ? 1 : 0;
}

zorInt32 zorDecoderCoreGetExtAudioID(const zorDecoderCore *core, zorUInt8 *extAudioId) {
  ZOR_CHECK_CORE(core, 0);
  ZOR_CHECK_PTR(extAudioId, 0);
  // Without an extension the caller's variable keeps its old value, so the return value has to be
  // checked first.
  if (core->frameHeader.extAudioPresent == 1) *extAudioId = core->frameHeader.extAudioId;
  return core->frameHeader.extAudioPresent;
}

// A null instance gives 0 without a message, unlike a null value pointer. The decoder fills gains
// only up to the frame's sub-frame and sub-sub-frame counts, so the indexes should stay below
// those.
zorInt32 zorDecoderCoreGetBroadcastDynRange(const zorDecoderCore *core, zorInt32 *value,
                                            zorInt32 subFrame, zorInt32 subSubFrame) {
  if (core == nullptr) return 0;
  ZOR_CHECK_PTR(value, 0);
  const zorCoreAuxInfo &a = core->auxInfo;
  if (a.broadcastDrcPresent != 1 || a.drcVersion == 0) return 0;
  // Both indexes address the 4 by 4 gain array directly, so anything outside 0..3 is refused.
  if (subFrame < 0 || subFrame > 3 || subSubFrame < 0 || subSubFrame > 3) return 0;
  *value = a.broadcastDrc[subFrame][subSubFrame];
  return 1;
}

zorInt32 zorDecoderGetESPrimaryScaleFromRev2AUX(const zorDecoderCore *core, zorUInt32 *value) {
  if (core == nullptr) return 0;
  ZOR_CHECK_PTR(value, 0);
  // The flag is also 0 when the block held a code outside 40..240, so a code of 30 looks the same
  // as no scale at all.
  if (core->auxInfo.esScalePresent == 0) return 0;
  *value = core->auxInfo.esPrimaryScale;
  return 1;
}

}  // extern "C"
