/* The OpenMAX IL audio decoder component "VNT.google.zorhd.decoder" (role
 * "audio_decoder.zorhd"): its vendor coding type, parameter and
 * configuration indexes and records, and its initialiser.
 *
 * Records are named structs of the standard's types: OMX_U32 is the header's
 * word (8 bytes on a 64-bit build), so every nSize is the sizeof of its
 * record on the build at hand. A record handed to GetParameter or
 * SetParameter must carry nSize of at least that sizeof, else the call gives
 * OMX_ErrorBadParameter. The private set-only indexes
 * (OMX_IndexParamAudioZORMultipleAssetDecode to
 * OMX_IndexParamAudioZORHeadphoneAvailable) take bare values: one or two
 * OMX_U32, or four OMX_U8 for the asset masks (one byte per extension
 * substream 0 to 3). */
#ifndef ZOR_OMX_ZORDEC_H
#define ZOR_OMX_ZORDEC_H

#include <OMX_Audio.h>
#include <OMX_Component.h>
#include <OMX_Core.h>
#include <OMX_Index.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZOR_OMX_COMPONENT_NAME "VNT.google.zorhd.decoder"
#define ZOR_OMX_COMPONENT_ROLE "audio_decoder.zorhd"

/* The compressed input's coding type. */
#define OMX_AUDIO_CodingZORHD ((OMX_AUDIO_CODINGTYPE)0x7F000001)

/* Parameter and configuration indexes. */
#define OMX_IndexConfigAudioZorhdDecoderInfo ((OMX_INDEXTYPE)0x04000031)
#define OMX_IndexParamAudioZorhd ((OMX_INDEXTYPE)0x04400002)
/* The platform's component-capability query (get only). */
#define OMX_IndexParamZORComponentCapability ((OMX_INDEXTYPE)0x0FF7A347)
#define OMX_IndexParamAudioZORDecoderOptions ((OMX_INDEXTYPE)0x7F000004)
#define OMX_IndexParamAudioZORMultipleAssetDecode ((OMX_INDEXTYPE)0x7F000005)
#define OMX_IndexParamAudioZORAnalogComp ((OMX_INDEXTYPE)0x7F000006)
#define OMX_IndexParamAudioZORDefaultSpkrRemap ((OMX_INDEXTYPE)0x7F000007)
#define OMX_IndexParamAudioZORDecodeOnlyCore ((OMX_INDEXTYPE)0x7F000008)
#define OMX_IndexParamAudioZORReplaceSet ((OMX_INDEXTYPE)0x7F000009)
#define OMX_IndexParamAudioZORActiveAssetMask ((OMX_INDEXTYPE)0x7F00000A)
#define OMX_IndexParamAudioZORActiveSecondaryAssetMask ((OMX_INDEXTYPE)0x7F00000B)
#define OMX_IndexParamAudioZORDigDeliveryParse ((OMX_INDEXTYPE)0x7F00000C)
#define OMX_IndexParamAudioZORMultDmixOutput ((OMX_INDEXTYPE)0x7F00000D)
#define OMX_IndexParamAudioZORTransEncode ((OMX_INDEXTYPE)0x7F00000E)
#define OMX_IndexParamAudioZORPrimaryDecOnly ((OMX_INDEXTYPE)0x7F00000F)
#define OMX_IndexParamAudioZORSpdifOutput ((OMX_INDEXTYPE)0x7F000010)
#define OMX_IndexParamAudioZORHeadphoneAvailable ((OMX_INDEXTYPE)0x7F000011)

/* OMX_IndexParamAudioZorhd. Setting: nPortIndex must be 0; nFlags bit 0
 * asks for the extended output format, bit 1 says the client is the
 * platform's audio decoder service; nMultiChannelPcm not 0 asks for
 * multichannel PCM. Getting leaves the record as it is. */
typedef struct OMX_AUDIO_PARAM_ZORHDTYPE {
  OMX_U32 nSize;
  OMX_VERSIONTYPE nVersion;
  OMX_U32 nPortIndex;
  OMX_U32 nReserved3;
  OMX_U32 nReserved4;
  OMX_U32 nReserved5;
  OMX_U32 nFlags;
  OMX_U32 nReserved7;
  OMX_U32 nMultiChannelPcm;
} OMX_AUDIO_PARAM_ZORHDTYPE;

#define OMX_AUDIO_ZORHD_FLAG_EXTEND_FORMAT 0x1u
#define OMX_AUDIO_ZORHD_FLAG_ADEC_CALL 0x2u

/* OMX_IndexConfigAudioZorhdDecoderInfo (get only): the HDMI pass-through
 * packing's I2S rate, packed frame size and lanes, and the samples per
 * frame of the stream. */
typedef struct OMX_AUDIO_CONFIG_ZORHDDECODERINFOTYPE {
  OMX_U32 nSize;
  OMX_U32 FsI2S;
  OMX_U32 PackFrmSize;
  OMX_U32 hdmiI2sMode;
  OMX_U32 nSamplesPerFrame;
  OMX_U32 nReserved[90];
} OMX_AUDIO_CONFIG_ZORHDDECODERINFOTYPE;

/* OMX_IndexParamZORComponentCapability (get only): ten capability words. */
typedef struct OMX_PARAM_ZORCOMPONENTCAPABILITYTYPE {
  OMX_U32 nWords[10];
} OMX_PARAM_ZORCOMPONENTCAPABILITYTYPE;

typedef struct OMX_AUDIO_ZORREPLACESETTYPE {
  OMX_U32 nGroup; /* 1 to 3 */
  OMX_U32 nChSet; /* 0 to 15 */
} OMX_AUDIO_ZORREPLACESETTYPE;

#define OMX_AUDIO_ZOR_MAX_REPLACE_SETS 2

/* OMX_IndexParamAudioZORDecoderOptions: the decoder options and the facts of
 * the stream last decoded, read and written as a whole. */
typedef struct OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE {
  OMX_U32 nSize;
  OMX_VERSIONTYPE nVersion;
  OMX_U32 nPortIndex;
  OMX_U32 nSubstreamIndex;    /* 0 to 3 */
  OMX_U32 nPresentationIndex; /* 0 to 7 */
  OMX_U32 nDRCPercent;        /* 0 to 100 */
  OMX_U32 bDialNorm;
  OMX_U32 nSpkrOut;
  OMX_U32 bLFEDmixIntoFront;
  OMX_U32 nOutputBitWidth; /* 16 or 24 */
  OMX_U32 nSampleRate;
  OMX_U32 nSamplesPerFrame;
  OMX_U32 nChannels;
  OMX_U32 nChannelMask;
  OMX_U32 multipleassetdecodeMenu;
  OMX_U32 bMultipleAssetDecode;
  OMX_U32 bAnalogComp;
  OMX_U32 bNoDecDefaultSpkrRemap;
  OMX_U32 bDecodeOnlyCore;
  OMX_U32 nReplaceSets; /* 0 to OMX_AUDIO_ZOR_MAX_REPLACE_SETS */
  OMX_AUDIO_ZORREPLACESETTYPE replaceSets[OMX_AUDIO_ZOR_MAX_REPLACE_SETS];
  OMX_U32 bActiveAssetMask;
  OMX_U8 activeAssetMask[4];
  OMX_U32 bActiveSecondaryAssetMask;
  OMX_U8 activeSecondaryAssetMask[4];
  OMX_U32 bDigDeliveryParser;
  OMX_U32 bMultDmixOutput;
  OMX_U32 nMultDmixOutputMask;
  OMX_U32 TransCodeMode_Memu;
  OMX_U32 bTransEncode;
  OMX_U32 nTransEncodeMode;
  OMX_U32 bPrimaryDecOnly;
  OMX_U32 bSpdifOutput;
  OMX_U32 bUpSample;
  OMX_U32 nUpSampleRate;
  OMX_U32 nDigitalRaw;
  OMX_U32 MultPCMOutMode;
  OMX_U32 bHeadphoneAvailable;
  OMX_U32 bHpsHintSent;
  OMX_U32 nStreamKind;
} OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE;

/* Fills a zero-filled handle with the component's entries and state and
 * starts its decoder thread. OMX_ErrorNone, or OMX_ErrorInsufficientResources
 * with nothing left behind. */
OMX_ERRORTYPE OMX_ZORDec_ComponentInit(OMX_HANDLETYPE hComponent);

#ifdef __cplusplus
}
#endif

#endif
