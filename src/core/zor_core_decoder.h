/* Core decoder: frame header, primary audio coding header, side information,
 * subband samples with their reconstruction, LFE, optional information and
 * the two auxiliary blocks of a core frame.
 *
 * Calling order for one frame: zorDecoderCoreDecodeHeader, then per sub-frame
 * zorDecoderCoreDecodeSubFrame (after the first one zorDecoderCoreDecodeRev2AuxData)
 * and per sub-sub-frame k zorDecoderCoreDecodeSubSubFrame (k) and
 * zorDecoderCoreProcessAudioSubband (k + 1); last zorDecoderCoreDecodeOptionalInformation.
 * All reads continue on the same segment.
 *
 * Every operation returns 1 for success and 0 for failure unless its comment
 * says otherwise; a null argument or an instance that was not initialised is
 * reported and fails. */
#ifndef ZOR_CORE_DECODER_H
#define ZOR_CORE_DECODER_H

#include "common/zor_bitstream.h"
#include "core/zor_core_subband_samples.h"
#include "zor_types.h"

#define ZOR_CORE_ABITS_SLOTS 27    /* codebookSelect / scaleAdjust slots per channel */
#define ZOR_CORE_CODEBOOK_SLOTS_SENT 10
#define ZOR_CORE_MAX_AMODE 9
#define ZOR_CORE_AUX_BYTES 64
#define ZOR_CORE_DOWNMIX_CODES 32
#define ZOR_CORE_AUX_SYNC 0x9A1105A0u
#define ZOR_CORE_REV2AUX_SYNC 0x7004C070u
#define ZOR_CORE_DSYNC 0xFFFFu

ZOR_EXTERN_C_BEGIN

typedef struct zorCoreFrameHeader {
  zorUInt8 frameType;
  zorUInt8 deficitSamples;
  zorUInt8 crcPresent;
  zorUInt8 NBLKS;
  zorInt16 FSIZE;
  zorUInt8 AMODE;
  zorUInt8 SFREQ;
  zorUInt8 rateCode;
  zorUInt8 downmixPresent;
  zorUInt8 dynRangePresent;
  zorUInt8 timeStampPresent;
  zorUInt8 auxPresent;
  zorUInt8 masteringFlag;
  zorUInt8 extAudioId;
  zorUInt8 extAudioPresent;
  zorUInt8 audioSyncInserted;
  zorUInt8 lfeFlag;
  zorUInt8 predictorHistory;
  zorUInt16 headerCrc;
  zorUInt8 filterSelect;
  zorUInt8 VERNUM;
  zorUInt8 copyHistory;
  zorUInt8 pcmResolution;
  zorUInt32 esFlag; /* derived: pcmResolution is odd */
  zorUInt8 frontSumDiff;
  zorUInt8 surroundSumDiff;
  zorUInt8 dialNorm;
} zorCoreFrameHeader;

typedef struct zorCorePrimaryAudioHeader {
  zorUInt8 numSubFrames;    /* 1..4 */
  zorUInt8 primaryChannels; /* 1..5 */
  zorUInt8 subbandCount[ZOR_CORE_EXT_PRM_CHANNELS];   /* at most 32 kept */
  zorUInt8 vqStartSubband[ZOR_CORE_EXT_PRM_CHANNELS]; /* 1..32 */
  zorUInt8 jointChannel[ZOR_CORE_EXT_PRM_CHANNELS];   /* 0, or source channel + 1 */
  zorUInt8 THUFF[ZOR_CORE_EXT_PRM_CHANNELS];
  zorUInt8 SHUFF[ZOR_CORE_EXT_PRM_CHANNELS];
  zorUInt8 BHUFF[ZOR_CORE_EXT_PRM_CHANNELS];
  zorUInt8 codebookSelect[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_ABITS_SLOTS];
  zorInt32 scaleAdjust[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_ABITS_SLOTS]; /* Q22 */
  zorUInt16 audioHeaderCrc;
} zorCorePrimaryAudioHeader;

typedef struct zorCoreSideInfo {
  zorUInt8 subSubFrameCount; /* 1..4 */
  zorUInt8 partialSamples;
  zorInt32 predictionMode[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS];
  zorInt16 predictorIndex[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS];
  zorInt8 ABITS[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS];
  zorInt8 transientMode[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS];
  zorInt32 scaleFactors[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS][2];
  zorUInt8 JOIN_SHUFF[ZOR_CORE_EXT_PRM_CHANNELS];
  zorInt32 jointScales[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS]; /* Q17 */
  zorInt32 downmixCodes[ZOR_CORE_EXT_PRM_CHANNELS][2];
  zorUInt16 sideInfoCrc;
} zorCoreSideInfo;

typedef struct zorCoreHFVQIndexes {
  zorInt32 index[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS]; /* 0..1023 */
} zorCoreHFVQIndexes;

typedef struct zorCoreADPCMHistory {
  zorInt32 history[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS][4]; /* oldest first */
} zorCoreADPCMHistory;

typedef struct zorCoreAuxInfo {
  zorUInt32 timeStamp;
  zorUInt8 AUXCT;
  zorUInt8 auxBytes[ZOR_CORE_AUX_BYTES];
  zorUInt16 optionalCrc;
  zorUInt32 auxTimeStampPresent;
  zorUInt32 auxTimeStamp;
  zorUInt32 embeddedDownmixPresent;
  zorUInt8 downmixCodeCount;
  zorUInt8 downmixType;
  zorUInt32 downmixCodes[ZOR_CORE_DOWNMIX_CODES]; /* 9-bit, row by row */
  zorUInt8 downmixRows;
  zorUInt8 rev2Size;
  zorUInt32 esScalePresent;
  zorUInt32 esPrimaryScale; /* Q15 */
  zorUInt32 broadcastMetadataPresent;
  zorUInt32 broadcastDrcPresent;
  zorUInt32 dialNormPresent;
  zorUInt32 drcVersion;
  zorInt32 broadcastDrc[4][4]; /* Q8 dB by sub-frame and sub-sub-frame */
} zorCoreAuxInfo;

typedef struct zorDecoderCore {
  zorUInt32 initialised;
  zorCoreFrameHeader frameHeader;
  zorCorePrimaryAudioHeader *primaryAudioHeader;
  zorCoreSideInfo *sideInfo;
  zorCoreHFVQIndexes *vqIndexes;
  zorCoreLFEData lfeData;
  zorCoreSubbandSamples *subbandSamples;
  zorCoreADPCMHistory *adpcmHistory;
  zorCoreAuxInfo auxInfo;
  zorUInt8 subFrameCount;
  zorUInt8 subSubFrameCount;
  zorUInt8 dialNormCode;
  zorUInt32 rev2DialNormPresent;
  zorUInt8 rev2DialNorm;
  zorCoreSubbandSamples *currentSubbandSamples;
  zorCoreLFEData *currentLFEData;
  zorUInt32 limiterState[9];
  zorUInt32 lastSubSubFrameResult;
  zorUInt32 lossyPathFlag;
} zorDecoderCore;

/* ---- Interface, in calling order ---- */

/* Clears the instance, keeps the five records (owned by the caller) and marks
 * it initialised; the lossy path flag becomes 1. Null arguments leave the
 * instance uninitialised. */
void zorDecoderCoreInitialize(zorDecoderCore *core, zorCorePrimaryAudioHeader *primaryAudioHeader,
                              zorCoreSideInfo *sideInfo, zorCoreHFVQIndexes *vqIndexes,
                              zorCoreSubbandSamples *subbandSamples,
                              zorCoreADPCMHistory *adpcmHistory);
/* Frame header and primary audio coding header (with the auxiliary block when
 * present); clears the ADPCM history when the frame asks for it. */
zorInt32 zorDecoderCoreDecodeHeader(zorDecoderCore *core, zorBitstreamSegment *seg,
                                    zorUInt8 *subFrameCount, zorUInt8 *dialNormCode);
/* Side information, VQ indexes and LFE samples of the next sub-frame. */
zorInt32 zorDecoderCoreDecodeSubFrame(zorDecoderCore *core, zorBitstreamSegment *seg,
                                      zorCoreLFEData **lfeData, zorUInt8 *subSubFrameCount);
/* Sample codes of sub-sub-frame `index` (from 0) into the subband record. */
zorInt32 zorDecoderCoreDecodeSubSubFrame(zorDecoderCore *core, zorBitstreamSegment *seg,
                                         zorCoreSubbandSamples **samples, zorInt8 index);
/* Rebuilds the samples of sub-sub-frame indexPlus1 - 1 in place and updates
 * the ADPCM history. Returns 1 without doing anything when not initialised. */
zorInt32 zorDecoderCoreProcessAudioSubband(zorDecoderCore *core, const void *handle,
                                           zorInt8 indexPlus1);
zorInt32 zorDecoderCoreDecodeOptionalInformation(zorDecoderCore *core, zorBitstreamSegment *seg);
/* Searches the Rev2 auxiliary block after the current position (on a clone);
 * 1 for an initialised core whether or not a block was found. */
zorInt32 zorDecoderCoreDecodeRev2AuxData(zorDecoderCore *core, zorBitstreamSegment *seg,
                                         zorUInt8 subFrameCount, zorUInt8 subSubFrameCount,
                                         zorUInt8 *dialNorm, zorUInt32 *dialNormPresent);
void zorDecoderCoreClearLFEData(zorDecoderCore *core);
/* 1 when lfeFlag is above 0. */
zorInt32 zorDecoderCoreIsLFEPresent(const zorDecoderCore *core);
/* extAudioPresent; writes extAudioId when it is 1. */
zorInt32 zorDecoderCoreGetExtAudioID(const zorDecoderCore *core, zorUInt8 *extAudioId);
/* 1 and the Q8 dB gain when the frame carried broadcast DRC of a non-zero version. */
zorInt32 zorDecoderCoreGetBroadcastDynRange(const zorDecoderCore *core, zorInt32 *value,
                                            zorInt32 subFrame, zorInt32 subSubFrame);
/* 1 and the Q15 ES primary scale when the Rev2 block carried one. */
zorInt32 zorDecoderGetESPrimaryScaleFromRev2AUX(const zorDecoderCore *core, zorUInt32 *value);
/* Sampling rate of an SFREQ code; 0 with rate 0 for unassigned codes. */
zorInt32 zorDecoderCoreConvertSFREQ(const zorDecoderCore *core, zorInt8 sfreq, zorUInt16 *rate);

/* ---- Stages (used by the interface above) ---- */

/* Rate of an SFREQ code without an instance; 0 (and a message) when unassigned. */
zorInt32 zorCoreSampleRateOfSFREQ(zorInt32 sfreq, zorUInt16 *rate);
/* Reads every header field; 0 for FSIZE below 96, an unassigned SFREQ, VERNUM
 * above 7 or AMODE above 9. */
zorInt32 decodeFrameHeader(zorCoreFrameHeader *header, zorBitstreamSegment *seg);
zorInt32 decodePrimaryAudioHeader(zorCorePrimaryAudioHeader *pah, const zorCoreFrameHeader *header,
                                  zorCoreAuxInfo *aux, zorBitstreamSegment *seg);
zorInt32 zorDecoderCoreDecodeSideInformation(zorDecoderCore *core, zorBitstreamSegment *seg);
/* extensionFlag 0 for the core: the sub-sub-frame count, partial count,
 * downmix codes and dynamic-range byte are read only then. */
zorInt32 decodeAudioSideInformation(zorCoreSideInfo *side, const zorCorePrimaryAudioHeader *pah,
                                    zorBitstreamSegment *seg, zorInt32 extensionFlag,
                                    zorInt32 firstChannel, zorInt8 endChannel,
                                    const zorCoreFrameHeader *header);
/* Per-channel readers of the side information. A null book selects the
 * fixed-width form (BHUFF - 1 bits for ABITS, JOIN_SHUFF + 1 bits for joint
 * scales). */
void decodeSideInformationGetABits(zorCoreSideInfo *side, const zorCorePrimaryAudioHeader *pah,
                                   const zorUInt32 *book, zorInt16 bookWords, zorInt32 channel,
                                   zorBitstreamSegment *seg);
void decodeSideInformationGetTMode(zorCoreSideInfo *side, const zorCorePrimaryAudioHeader *pah,
                                   const zorUInt32 *book, zorInt16 bookWords, zorInt32 channel,
                                   zorBitstreamSegment *seg);
/* Huffman differences of the running index into the 6-bit scale table. */
void decodeSideInformationGetScales(zorCoreSideInfo *side, const zorCorePrimaryAudioHeader *pah,
                                    const zorUInt32 *book, zorInt16 bookWords, zorInt32 channel,
                                    zorBitstreamSegment *seg);
/* SHUFF + 1 bit indexes into scaleTable (zorCoreScaleFactors7Bit takes 7-bit
 * indexes; any other table gets them limited to 0..63). */
void decodeSideInformationGetLinearScales(zorCoreSideInfo *side,
                                          const zorCorePrimaryAudioHeader *pah,
                                          const zorInt32 *scaleTable, zorInt32 channel,
                                          zorBitstreamSegment *seg);
void decodeSideInformationGetJoinScales(zorCoreSideInfo *side, const zorCorePrimaryAudioHeader *pah,
                                        const zorUInt32 *book, zorInt16 bookWords,
                                        zorInt32 channel, zorBitstreamSegment *seg);
zorInt32 decodeVQHighFreqSubBand(zorCoreHFVQIndexes *vq, const zorCorePrimaryAudioHeader *pah,
                                 zorBitstreamSegment *seg, zorInt32 firstChannel,
                                 zorInt32 endChannel);
/* Sample codes of one sub-sub-frame and its DSYNC; 0 on a wrong DSYNC. */
zorInt32 decodePrimaryAudio(zorCoreSubbandSamples *samples, const zorCoreFrameHeader *header,
                            const zorCorePrimaryAudioHeader *pah, const zorCoreSideInfo *side,
                            zorInt8 indexPlus1, zorBitstreamSegment *seg, zorInt32 firstChannel,
                            zorInt32 endChannel);
/* Two block codes of `bits` bits into 8 samples of `levels` levels; -1 when a
 * code exceeds levels^4 - 1, else 0. */
zorInt32 decoderCommonBlockDecode(zorInt32 *out, zorInt32 levels, zorInt32 bits,
                                  zorBitstreamSegment *seg, zorInt32 unused);
zorInt32 processAudioSubband(zorCoreSubbandSamples *samples, const zorCoreFrameHeader *header,
                             const zorCorePrimaryAudioHeader *pah, const zorCoreSideInfo *side,
                             const zorCoreHFVQIndexes *vq, const zorCoreADPCMHistory *history,
                             zorInt8 indexPlus1);
void processAudioSubbandInverseQuantizeCore(zorInt32 scale, zorInt32 stepSize, zorInt32 *samples);
/* coeffs in Q21; history oldest first. */
void processAudioSubbandInverseADPCMCore(zorInt32 *samples, const zorInt32 *history,
                                         const zorInt32 *coeffs);
void updateADPCMHistory(const zorCoreSubbandSamples *samples, const zorCorePrimaryAudioHeader *pah,
                        zorCoreADPCMHistory *history);
/* Zeroes channels first..end-1; 0 (reported, nothing cleared) for a range
 * outside 0..5. */
zorInt32 clearADPCMHistory(zorCoreADPCMHistory *history, zorInt32 firstChannel,
                           zorInt32 endChannel);

void updateLFEHistory(zorCoreLFEData *lfe, const zorCoreSideInfo *side);
zorInt32 decodeLFEChannel(zorCoreLFEData *lfe, const zorCoreFrameHeader *header,
                          const zorCoreSideInfo *side, zorBitstreamSegment *seg);

zorInt32 decodeOptionalInformation(zorCoreAuxInfo *aux, const zorCoreFrameHeader *header,
                                   zorBitstreamSegment *seg);
zorInt32 unpackAuxInfo(zorBitstreamSegment *seg, zorUInt8 amode, zorUInt8 lfeFlag,
                       zorCoreAuxInfo *aux);
zorInt32 DeriveNumDwnMixCodeCoeffs(zorUInt8 downmixType, zorUInt8 amode, zorUInt8 lfeFlag,
                                   zorCoreAuxInfo *aux);
zorInt32 unpackRev2AuxData(zorCoreAuxInfo *aux, zorBitstreamSegment *seg, zorUInt8 subFrameCount,
                           zorUInt8 subSubFrameCount, zorUInt8 *dialNorm,
                           zorUInt32 *dialNormPresent);

ZOR_EXTERN_C_END

#endif
