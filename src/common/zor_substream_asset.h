/* Asset descriptor of an extension substream: what the asset is, how its
 * channels map to speakers, its DRC, dialogue-normalisation and mixing
 * metadata, and how its data is coded (component sizes and offsets).
 *
 * Component sizes and offsets are recorded as the stream sends them, without
 * any test against the asset size or the frame: whoever cuts segments out of
 * the asset data by these fields must check each piece against the asset's
 * size and the frame it holds before reading it. */
#ifndef ZOR_SUBSTREAM_ASSET_H
#define ZOR_SUBSTREAM_ASSET_H

#include "common/zor_bitstream.h"
#include "common/zor_substream.h"
#include "zor_types.h"

#define ZOR_SUBSTREAM_ASSET_MAX_SPEAKER_REMAP_SETS 8
#define ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS 32
#define ZOR_SUBSTREAM_ASSET_MAX_BITS_SET_TO_ONE 32
#define ZOR_SUBSTREAM_ASSET_MAX_EMBEDDED_DOWNMIXES 3
#define ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT 6
#define ZOR_SUBSTREAM_ASSET_MAX_EMBEDDED_DOWNMIX_COEFFS 32
#define ZOR_SUBSTREAM_ASSET_MAX_INFO_TEXT 1024
#define ZOR_SUBSTREAM_ASSET_MAX_REV2_DRC_GAINS 16

/* Coding components mask bits. */
#define ZOR_SUBSTREAM_COMP_CORE_IN_CORE_SUBSTREAM 0x001u
#define ZOR_SUBSTREAM_COMP_XXCH_IN_CORE_SUBSTREAM 0x002u
#define ZOR_SUBSTREAM_COMP_X96_IN_CORE_SUBSTREAM 0x004u
#define ZOR_SUBSTREAM_COMP_XCH_IN_CORE_SUBSTREAM 0x008u
#define ZOR_SUBSTREAM_COMP_CORE 0x010u
#define ZOR_SUBSTREAM_COMP_XBR 0x020u
#define ZOR_SUBSTREAM_COMP_XXCH 0x040u
#define ZOR_SUBSTREAM_COMP_X96 0x080u
#define ZOR_SUBSTREAM_COMP_LBR 0x100u
#define ZOR_SUBSTREAM_COMP_XLL 0x200u
#define ZOR_SUBSTREAM_COMP_RESERVED_1 0x400u
#define ZOR_SUBSTREAM_COMP_RESERVED_2 0x800u

/* Coding modes. */
#define ZOR_SUBSTREAM_CODING_COMPONENTS 0u
#define ZOR_SUBSTREAM_CODING_LOSSLESS 1u
#define ZOR_SUBSTREAM_CODING_LBR 2u
#define ZOR_SUBSTREAM_CODING_AUXILIARY 3u

ZOR_EXTERN_C_BEGIN

/* Sample rate in Hz of a 4-bit maximum-sample-rate code. */
extern const zorUInt32 ZORLL_nFsTbl[16];

typedef struct zorSubstreamSpeakerMapping {
  zorUInt8 nuNumSpkrRemapSets; /* kept sets, 0..7 */
  zorUInt16 nuStandardLayoutMask[ZOR_SUBSTREAM_ASSET_MAX_SPEAKER_REMAP_SETS];
  zorUInt8 nuNumDecodedChannels[ZOR_SUBSTREAM_ASSET_MAX_SPEAKER_REMAP_SETS]; /* 1..6 */
  /* Per set and speaker: decoded channels feeding the speaker. */
  zorUInt32 nuRemapChannelMask[ZOR_SUBSTREAM_ASSET_MAX_SPEAKER_REMAP_SETS]
                              [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT];
  /* Per set, speaker and set bit of its channel mask: a 5-bit remap code. */
  zorUInt8 nuRemapCodes[ZOR_SUBSTREAM_ASSET_MAX_SPEAKER_REMAP_SETS]
                       [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT]
                       [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT];
} zorSubstreamSpeakerMapping;

typedef struct zorSubstreamOne2OneMap {
  zorUInt32 bOne2OneMapping;
  zorUInt32 bEmbeddedStereo;
  zorUInt32 bEmbedded6Ch;
  zorUInt32 bSpeakerMaskEnabled;
  zorUInt8 nuBitsPerSpeakerMask; /* 4, 8, 12 or 16 */
  zorUInt16 nuSpeakerActivityMask;
  zorSubstreamSpeakerMapping speakerMapping;
} zorSubstreamOne2OneMap;

typedef struct zorSubstreamXllParams {
  zorUInt32 bXllSyncPresent;
  zorUInt8 nuPeakBitRateBufferKB; /* 4-bit code x 16 */
  zorUInt8 nuBitsInitialDelay;    /* 1..32 */
  zorUInt32 nuInitialDelayFrames;
  zorUInt32 nuXllSyncOffset; /* bytes */
} zorSubstreamXllParams;

/* Mode 0. Offsets in bytes from the first byte of the asset's data. */
typedef struct zorSubstreamCodingComponents {
  zorUInt16 nuComponentsMask; /* 12 bits */
  zorUInt16 nuCoreSize;
  zorUInt32 bCoreSyncPresent;
  zorUInt8 nuCoreSyncDistance; /* frames */
  zorUInt32 nuCoreOffset;      /* always 0 */
  zorUInt16 nuXbrSize;
  zorUInt32 nuXbrOffset;
  zorUInt16 nuXxchSize;
  zorUInt32 nuXxchOffset;
  zorUInt16 nuX96Size;
  zorUInt32 nuX96Offset;
  zorUInt16 nuLbrSize;
  zorUInt32 bLbrSyncPresent;
  zorUInt8 nuLbrSyncDistance; /* frames */
  zorUInt32 nuLbrOffset;
  zorUInt32 nuXllSize;
  zorSubstreamXllParams xll;
  zorUInt32 nuXllOffset;
} zorSubstreamCodingComponents;

/* Mode 1. */
typedef struct zorSubstreamLosslessCoding {
  zorUInt32 nuXllSize;
  zorSubstreamXllParams xll;
} zorSubstreamLosslessCoding;

/* Mode 2. */
typedef struct zorSubstreamLbrCoding {
  zorUInt16 nuLbrSize;
  zorUInt32 bLbrSyncPresent;
  zorUInt8 nuLbrSyncDistance; /* frames */
} zorSubstreamLbrCoding;

/* Mode 3. */
typedef struct zorSubstreamAuxiliaryCoding {
  zorUInt16 nuAuxSize;
  zorUInt8 nuAuxCodecId;
  zorUInt32 bAuxSyncPresent;
  zorUInt8 nuAuxSyncDistance; /* 1..8 */
} zorSubstreamAuxiliaryCoding;

typedef struct zorSubstreamAsset {
  zorUInt32 nuDescriptorSize; /* bytes */
  zorUInt8 nuAssetIndex;
  zorUInt32 bAssetTypePresent;
  zorUInt8 nuAssetType;
  zorUInt32 bLanguagePresent;
  zorUInt32 nuLanguage; /* 24 bits */
  zorUInt32 bInfoTextPresent;
  zorUInt16 nuInfoTextLength; /* 1..1024 */
  zorUInt8 infoText[ZOR_SUBSTREAM_ASSET_MAX_INFO_TEXT];
  zorUInt8 nuBitResolution;   /* 1..32 */
  zorUInt32 nuMaxSampleRate;  /* Hz */
  zorUInt16 nuTotalNumChannels; /* 1..256 */
  zorSubstreamOne2OneMap one2OneMapChannels2Speakers;
  zorUInt8 nuRepresentationType;
  zorUInt32 bDrcPresent;
  zorUInt8 nuDrcCode;
  zorUInt32 bDialNormPresent;
  zorUInt8 nuDialNormCode;
  zorUInt8 nuStereoDownmixDrcCode;

  /* Mixing metadata. Arrays are indexed by kept mix-out configuration of the
   * header (dropped configurations are read and discarded), downmix level
   * (0: all channels, then the embedded 6-channel and stereo downmixes that
   * are present) and decoded channel; only the first six channels of a level
   * are stored. */
  zorUInt32 bMixMetadataPresent;
  zorUInt32 bExternalMix;
  zorUInt8 nuPostMixGainAdjCode;
  zorUInt8 nuMixerDrcControlCode; /* 0..2 embedded DRC with a limit, 3 custom */
  zorUInt8 nuLimitForEmbeddedDrc;
  zorUInt8 nuCustomDrcCode;
  zorUInt32 bPerChannelMainAudioScale;
  zorUInt32 nuMainAudioScaleCodes[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS]
                                 [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT];
  zorUInt32 nuMixMapMask[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS]
                        [ZOR_SUBSTREAM_ASSET_MAX_EMBEDDED_DOWNMIXES]
                        [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT];
  zorUInt8 nuMixCoeffCodes[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS]
                          [ZOR_SUBSTREAM_ASSET_MAX_EMBEDDED_DOWNMIXES]
                          [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT]
                          [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT];

  zorUInt32 nuCodingMode;
  zorSubstreamCodingComponents codingComponents;
  zorSubstreamLosslessCoding losslessCoding;
  zorSubstreamLbrCoding lbrCoding;
  zorSubstreamAuxiliaryCoding auxiliaryCoding;
  /* The XLL parameter group of the current mode; null without XLL data. */
  zorSubstreamXllParams *pXllParams;
  zorUInt8 nuStreamId;

  zorUInt32 bOneToOneMixing;
  zorUInt32 bOneToOnePerChannelScale;
  zorUInt32 nuOneToOneScaleCodes[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS]
                                [ZOR_SUBSTREAM_ASSET_MAX_SPEAKERS_SUPPORT];
  zorUInt32 bDecodeInSecondaryDecoder;
  zorUInt32 bRev2DrcPresent;
  zorUInt8 nuRev2DrcVersion;
  zorInt8 nuRev2DrcGains[ZOR_SUBSTREAM_ASSET_MAX_REV2_DRC_GAINS];
  zorUInt32 nuRev2DrcCount; /* frame duration / 256, at most 16 */
} zorSubstreamAsset;

/* Parses the descriptor at the reader's position, using the parsed header of
 * the same substream. Returns 1; the reader always ends on the first bit
 * after the descriptor (its start plus its declared size), whatever the
 * fields said. Returns 0 only for a null argument. Mixing metadata rows of
 * channels beyond the sixth are read and discarded. */
zorInt32 zorSubstreamParseAsset(zorBitstreamSegment *seg, const zorSubstreamHeader *header,
                                zorSubstreamAsset *asset);

ZOR_EXTERN_C_END

#endif
