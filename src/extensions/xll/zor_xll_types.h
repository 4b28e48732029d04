/* Records of the lossless extension decoder: the decoded common header, the
 * channel-set header records, the NavI segment table, the decoder instance
 * and the CA decoder's side of it.
 *
 * The instance is built for at most 6 decoded channels in at most 4 decoded
 * channel sets; a frame may carry up to 16 channel sets, the NavI table
 * holds 2 bands of 128 segments. */
#ifndef ZOR_XLL_TYPES_H
#define ZOR_XLL_TYPES_H

#include "common/zor_bitstream.h"
#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

#define ZOR_XLL_SYNC 0x41A29547u
#define ZOR_XLL_MAX_CHANNELS 6u       /* decoded channels */
#define ZOR_XLL_MAX_CHANNEL_SETS 4u   /* channel-set records */
#define ZOR_XLL_MAX_STREAM_SETS 16u   /* channel sets a frame can declare */
#define ZOR_XLL_MAX_SET_CHANNELS 16u  /* channels a set can declare */
#define ZOR_XLL_MAX_BANDS 2u
#define ZOR_XLL_MAX_SEGMENTS 128u
#define ZOR_XLL_MAX_DMIX_CODES 98u
#define ZOR_XLL_MAX_DMIX_ROWS 30u
#define ZOR_XLL_BUFFER_SAMPLES 512u
#define ZOR_XLL_MAX_ORDER 16u
#define ZOR_XLL_FIXED_STATE_WORDS 8u
#define ZOR_XLL_REMAP_SETS 4u
#define ZOR_XLL_REMAP_GRID 6u /* speakers x channels stored per remap set */
#define ZOR_XLL_POSITION_CONFIGS 4u
#define ZOR_XLL_LSB_SEGMENTS 16u /* LSB offsets kept per sub-sub-frame */
#define ZOR_XLL_DMIX_RAMP_WORDS 20u
#define ZOR_XLL_REPLACEMENT_PAIRS 3u
#define ZOR_XLL_SOUND_FIELD_COPY_SAMPLES 1024u /* per decoded channel */
#define ZOR_XLL_HISTORY_TAPS 7u
/* Decimation history: per band block 6 channels x 7 current taps then the
 * saved copy; blocks for band 1 and band 3. */
#define ZOR_XLL_HISTORY_BLOCK_WORDS (2u * ZOR_XLL_MAX_CHANNELS * ZOR_XLL_HISTORY_TAPS)
#define ZOR_XLL_HISTORY_VALUES (2u * ZOR_XLL_MAX_CHANNELS)

ZOR_EXTERN_C_BEGIN

/* The CA decoder's decimation history: taps of band 1 and band 3, and per
 * history channel the speaker bit of its channel (current, then saved). */
typedef struct zorXLLDecimationHistory {
  zorInt32 taps[2][ZOR_XLL_HISTORY_BLOCK_WORDS]; /* band 1, band 3 */
  zorUInt32 values[ZOR_XLL_HISTORY_VALUES];
} zorXLLDecimationHistory;

typedef struct zorXLLCommonHeader {
  zorUInt8 version;
  zorUInt32 headerSize; /* bytes from the sync word, CRC included */
  zorUInt8 frameSizeBits;
  zorUInt32 frameSize;
  zorUInt8 numChSets;
  zorUInt32 segmentsPerFrame;
  zorUInt32 samplesPerSegment;
  zorUInt8 segmentSizeBits;
  zorUInt8 bandCrcMode;
  zorUInt32 scalableLSBs;
  zorUInt8 channelMaskBits;
  zorUInt32 fixedLSBWidth;
} zorXLLCommonHeader;

typedef struct zorXLLRemapSet {
  zorUInt64 channelsMask;
  zorUInt8 numSpeakers;
  zorUInt32 speakerMaskPresent;
  zorUInt32 speakerMask;
  /* Speaker-major; 0 for channels outside channelsMask. */
  zorInt32 remapCoeffs[ZOR_XLL_REMAP_GRID][ZOR_XLL_REMAP_GRID];
  zorUInt32 numRemapCoeffs;
  zorUInt32 remapCoeffsSignExtended;
} zorXLLRemapSet;

/* Three position fields (9, 9, 7 bits) for each of 4 configurations. */
typedef zorUInt16 zorXLLSpeakerPositions[ZOR_XLL_POSITION_CONFIGS][3];

typedef struct zorXLLCodingParams {
  zorUInt8 riceCode;
  zorUInt8 isoWidth;
  zorUInt8 paramA;
  zorUInt32 countA;
  zorUInt8 paramB;
} zorXLLCodingParams;

typedef struct zorXLLChSetHeader {
  zorUInt8 chSetIndex;
  zorUInt32 headerSize;
  zorUInt8 numChannels;
  zorUInt8 numChannelsToDecode;
  zorUInt64 residualEncodeMask;
  zorUInt32 pcmResolution;
  zorUInt8 storageWidth;
  zorUInt32 sampleRate;
  zorUInt8 codingParamBits;
  zorUInt32 interpolationFactor;
  zorUInt32 replacementSet;
  zorUInt32 activeReplacementSet;
  zorUInt32 primaryChSet;
  zorUInt32 dmixCoeffsPresent;
  zorUInt32 dmixEmbedded;
  zorUInt8 dmixType;
  zorUInt32 hierChSet;
  zorUInt32 numDmixCodes;
  zorUInt16 *dmixCodes;
  zorUInt32 dmixCoeffsReady;
  zorUInt16 numDmixEntries;
  zorUInt16 prevDmixChannels;
  zorInt32 *dmixCoeffValues;
  zorInt32 *dmixInvScales;
  zorUInt32 prevDmixValid;
  zorInt32 *prevDmixCoeffValues;
  zorInt32 *prevDmixInvScales;
  /* Ramp positions reach (cur - prev) x frame length: 64 bits. */
  zorInt64 dmixRamp[ZOR_XLL_DMIX_RAMP_WORDS];
  zorUInt8 dmixChannels;
  zorUInt32 channelMaskPresent;
  zorUInt32 channelMask;
  zorXLLSpeakerPositions *speakerPositions; /* null for a parse-only record */
  zorUInt32 positionSlots;                   /* slots from speakerPositions on */
  zorUInt32 remapPresent;
  zorUInt32 remapCoeffBits;
  zorUInt32 numRemapSets;
  zorXLLRemapSet *remapSets;
  zorUInt32 selectedRemapSet;
  zorUInt8 numFreqBands;
  zorUInt32 pairwiseDecorrelation;
  zorUInt8 *channelOrder;
  zorInt32 *pairCoeff;
  zorUInt8 maxAdaptiveOrder;
  zorUInt8 *adaptiveOrder;
  zorInt32 **predCoeffs;
  zorInt32 **predHistory;
  zorUInt8 *fixedOrder;
  zorInt32 **fixedState;
  zorInt32 **rcIndices;
  zorUInt32 *lsbCount;
  zorUInt32 *bitWidthAdjust;
  zorXLLCodingParams *codingParams;
  zorUInt32 lsbSectionSize;
  struct zorXLLChSetHeader *prevChSetHeader;
  /* Where this record's downmix values sit in the shared stores (code and
   * row offsets), and where last frame's values are to be copied from: the
   * instance's copy of the stores taken at frame start, at last frame's
   * offsets (records move within the stores from frame to frame). */
  zorUInt32 dmixCodeOffset;
  zorUInt32 dmixRowOffset;
  const zorInt32 *lastCoeffValues;
  const zorInt32 *lastInvScales;
  zorUInt32 lastCodeRoom; /* values readable at lastCoeffValues */
  zorUInt32 lastRowRoom;
  zorUInt32 decoded; /* 0: parsed, not decoded */
} zorXLLChSetHeader;

typedef struct zorXLLNavISegment {
  zorUInt32 segmentBytes;
  zorUInt8 numChSets;
  zorUInt32 chSetBytes[ZOR_XLL_MAX_STREAM_SETS];
} zorXLLNavISegment;

typedef struct zorXLLNavIBand {
  zorUInt32 bandBytes;
  zorUInt32 numSegments;
  zorXLLNavISegment segments[ZOR_XLL_MAX_SEGMENTS];
} zorXLLNavIBand;

typedef struct zorXLLNavITable {
  zorUInt32 valid;
  zorUInt32 totalBytes;
  zorUInt32 numBands;
  zorXLLNavIBand bands[ZOR_XLL_MAX_BANDS];
  zorUInt32 storedCrc;
  zorUInt32 naviBytes;
} zorXLLNavITable;

typedef struct zorDecoderXLLInstance {
  zorUInt32 initRecord[2];
  zorUInt32 initialised;
  zorXLLCommonHeader commonHeader;
  zorUInt16 segPerSSFrame;
  zorXLLCodingParams *chSetCodingParams[ZOR_XLL_MAX_CHANNEL_SETS];
  zorXLLChSetHeader *chSetHeaders;
  zorUInt8 esCursor;
  zorUInt32 chSetHeaderBytes;
  zorUInt32 residualEncode[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 pcmResolution[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 chSetOfChannel[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 samplesPerSSFrame[ZOR_XLL_MAX_CHANNEL_SETS];
  zorUInt8 numChannelsDecoded;
  zorUInt8 numOutputChannels;
  zorUInt8 numChSetsDecoded;
  zorUInt8 lastDecodedChSet;
  zorUInt8 numChSetRecords;
  zorInt32 lfeLLChannelIndex;
  zorUInt8 llChannelMap[ZOR_PCM_NUM_SLOTS];
  zorUInt32 channelSpeaker[ZOR_PCM_NUM_SLOTS];
  zorUInt32 one2OneMapChannels2Speakers;
  zorXLLNavITable *naviTable;
  zorUInt8 maxFreqBands;
  zorUInt32 samplesDecoded;
  zorUInt32 ssfSamplePosition;
  zorUInt32 currentSegment;
  zorInt32 *sampleBuffer[ZOR_XLL_MAX_CHANNELS];
  zorInt32 lsbSamples[ZOR_XLL_BUFFER_SAMPLES];
  zorInt32 lsbShift[ZOR_XLL_MAX_BANDS][ZOR_XLL_MAX_CHANNELS];
  zorBitstreamSegment bitstream;
  zorUInt32 *frameState;
  zorInt64 esScaleRamp[ZOR_XLL_MAX_BANDS][ZOR_XLL_MAX_CHANNELS];
  zorInt64 invScaleRamp[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 embDwnMixPrepNeeded;
  /* The frame's first embedded set above the highest primary set, found at
   * its first reversal (frame start forgets it). */
  zorUInt32 reversalSetKnown;
  zorUInt32 reversalHasSet;
  zorUInt8 reversalFirstSet;
  zorUInt32 embDwnMixFirstFrame;
  zorUInt32 invEmbDwnMixNeeded;
  zorInt32 embStereoCoeffs[2][ZOR_XLL_MAX_CHANNELS];
  zorInt32 embStereoValues[2][ZOR_XLL_MAX_CHANNELS];
  zorUInt32 embStereoNumValues;
  zorInt32 totalScale[ZOR_XLL_MAX_CHANNELS];
  zorInt32 prevTotalScale[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 representationType;
  zorUInt8 channelOrder[ZOR_XLL_MAX_CHANNELS];
  zorInt32 pairCoeff[ZOR_XLL_MAX_CHANNELS];
  zorUInt8 adaptiveOrder[ZOR_XLL_MAX_CHANNELS];
  zorInt32 *predCoeffs[ZOR_XLL_MAX_CHANNELS];
  zorInt32 *predHistory[ZOR_XLL_MAX_CHANNELS];
  zorUInt8 fixedOrder[ZOR_XLL_MAX_CHANNELS];
  zorInt32 *fixedState[ZOR_XLL_MAX_CHANNELS];
  zorInt32 *rcIndices[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 lsbCount[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 bitWidthAdjust[ZOR_XLL_MAX_CHANNELS];
  zorUInt16 dmixCodes[ZOR_XLL_MAX_DMIX_CODES];
  zorInt32 dmixCoeffValues[ZOR_XLL_MAX_DMIX_CODES];
  zorInt32 dmixInvScales[ZOR_XLL_MAX_DMIX_ROWS];
  zorInt32 prevDmixCoeffValues[ZOR_XLL_MAX_DMIX_CODES];
  zorInt32 prevDmixInvScales[ZOR_XLL_MAX_DMIX_ROWS];
  /* The value stores as the previous frame left them, taken at frame start
   * before records move within the stores. */
  zorInt32 lastDmixCoeffValues[ZOR_XLL_MAX_DMIX_CODES];
  zorInt32 lastDmixInvScales[ZOR_XLL_MAX_DMIX_ROWS];
  zorXLLSpeakerPositions speakerPositions[ZOR_XLL_MAX_CHANNELS];
  zorXLLRemapSet remapSets[ZOR_XLL_REMAP_SETS];
  /* The decoded channels as the sound-field rendering reads them while it
   * writes the loudspeaker feeds over the same buffers. */
  zorInt32 soundFieldCopies[ZOR_XLL_MAX_CHANNELS][ZOR_XLL_SOUND_FIELD_COPY_SAMPLES];
  zorXLLCodingParams codingParams[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 lsbOffsets[ZOR_XLL_MAX_CHANNEL_SETS][ZOR_XLL_LSB_SEGMENTS];
  zorUInt32 maxChannels;
  zorUInt32 maxChSets;
  zorUInt32 allocatedByCallbacks; /* the blocks came from the allocator */
} zorDecoderXLLInstance;

typedef struct zorXLLReplacementEntry {
  zorUInt8 group;    /* replacement group, 0 = unused */
  zorUInt8 chSetIndex;
} zorXLLReplacementEntry;

/* The CA decoder's area for the lossless decoder. */
typedef struct zorDecoderLossLessContext {
  zorDecoderXLLInstance *instance;
  zorUInt32 corePresent;
  zorUInt32 one2OneMapChannels2Speakers;
  zorUInt8 representationType;
  zorBitstreamSegment *segment; /* the frame's XLL data */
  zorXLLReplacementEntry replacementSets[ZOR_XLL_REPLACEMENT_PAIRS];
  zorUInt32 currentBand;
  zorUInt32 currentChSet;
  zorUInt16 subFramePosition; /* low byte sub-frame, high byte sub-sub-frame */
  zorUInt32 soundFieldRejected;
  zorInt32 soundFieldIndex;
  zorUInt32 initRecord[2];
} zorDecoderLossLessContext;

ZOR_EXTERN_C_END

#endif
