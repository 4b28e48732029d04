/* Frame player: decodes a captured primary frame (and optionally a
 * secondary frame mixed into it) one sub-frame per call into PCM channel
 * buffers, with downmixing, dialogue normalisation, dynamic range control,
 * fade-in, output bit width and peak limiting, and prepares the digital
 * outputs.
 *
 * Life: size it (GetSizeOf, GetSizeOf_Dynamic), build it in a caller block
 * or through the caller's allocator (Initialize, Initialize_Dynamic) or on
 * the heap (Create), configure it (Config_*: a changed setting only marks
 * the player for re-initialisation, which the next decode at sub-frame 0 or
 * the next post-process call performs), decode, then tear it down
 * (Deinitialize*, Destroy).
 *
 * Result codes of the family:
 *    0     success
 *   -1000  an allocation through the caller's allocator or the heap failed
 *   -1001  a required pointer is null, or an argument is out of range
 *   -1002  the operation is not supported
 *   -1003  the player could not be initialised
 *   -1004  decoding or post-processing failed, or the decode call asks the
 *          caller to reconfigure
 *
 * A frame player is used by one thread at a time; players share nothing but
 * the debug enable table. */
#ifndef ZOR_FRAME_PLAYER_H
#define ZOR_FRAME_PLAYER_H

#include "common/zor_pcm_descriptor.h"
#include "zor_memory.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct ZORDecFramePlayerInstance ZORDecFramePlayerInstance;

#define ZOR_FRAME_PLAYER_OK 0
#define ZOR_FRAME_PLAYER_ERR_ALLOC (-1000)
#define ZOR_FRAME_PLAYER_ERR_ARGUMENT (-1001)
#define ZOR_FRAME_PLAYER_ERR_UNSUPPORTED (-1002)
#define ZOR_FRAME_PLAYER_ERR_INIT (-1003)
#define ZOR_FRAME_PLAYER_ERR_DECODE (-1004)

/* Flag words of ZORDecFramePlayer_SAPI_DecodeSubFrame. */
#define ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY 0x2u /* in: the frame does not follow the previous one */
#define ZOR_FRAME_PLAYER_FLAG_RESTART 0x4u       /* in: restart the streams first (sub-frame 0) */
#define ZOR_FRAME_PLAYER_FLAG_MORE 0x20u         /* out: further sub-frames remain / input kept */

/* ---- Sizing and life ---- */

/* Bytes of one stream's shared area: the larger of the CA decoder's scratch
 * for the limits (null: 6 channels, 4 channel sets) and the LBR state. */
zorUInt32 ZORDecFramePlayer_GetSizeOf_SharedMem(const ZORDecChannelLimits *limits);
/* Bytes of a whole frame player in one caller block, for the limits; the
 * block may have any address (alignment slack included). */
zorUInt32 ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(const ZORDecChannelLimits *limits);
zorUInt32 ZORDecFramePlayer_SAPI_GetSizeOf(void);
/* Builds a frame player in `block` (GetSizeOf_Dynamic bytes; callbacks are
 * only passed on) or, with a null block, through the callbacks. *handle is
 * written (null first). 0, -1000 (everything obtained returned in reverse
 * order), -1001 (null handle, or no block and no callbacks), -1003 (built
 * but not initialised: the caller still owns it). */
zorInt32 ZORDecFramePlayer_SAPI_Initialize_Dynamic(ZORDecFramePlayerInstance **handle, void *block,
                                                   const ZORDecMemoryCallbacks *callbacks,
                                                   const ZORDecChannelLimits *limits);
/* Builds a frame player in the caller's block (GetSizeOf bytes), which is
 * also the handle and so must be 8-byte aligned (else -1001). */
zorInt32 ZORDecFramePlayer_SAPI_Initialize(void *block);
/* On the process heap. 0, -1000, -1001 for a null handle pointer, -1003. */
zorInt32 ZORDecFramePlayer_SAPI_Create(ZORDecFramePlayerInstance **handle);
/* De-initialises the player; releases nothing. -1001 for a null handle. */
zorInt32 ZORDecFramePlayer_SAPI_Deinitialize(ZORDecFramePlayerInstance *handle);
/* With callbacks returns every block of a callback-built player to the
 * allocator; without, only de-initialises. A null handle returns 0. */
zorInt32 ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(ZORDecFramePlayerInstance *handle,
                                                     const ZORDecMemoryCallbacks *callbacks);
/* For handles from Create only. -1001 for a null handle. */
zorInt32 ZORDecFramePlayer_SAPI_Destroy(ZORDecFramePlayerInstance *handle);

/* ---- Configuration (0, or -1001 for a null handle or a refused value;
 * -1002 for features not supported) ---- */

/* Called by the output stage with the current output and a record it must
 * fill completely, which then replaces the output. Its result is not used. */
typedef zorInt32 (*ZORDecFramePlayerPostProcessingCallback)(zorPCMDescriptor *output,
                                                            zorPCMDescriptor *replacement,
                                                            void *userData);

/* Restores the defaults. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DecodeOnly96KFrom192(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCoreSubStream(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_CoreInterpx2(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_MultipleAssetDecode(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_LFE_DMixIntoFront(ZORDecFramePlayerInstance *handle);
/* Substream id and presentation number; negative selects automatically. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(ZORDecFramePlayerInstance *handle,
                                                              zorInt32 substreamId, zorInt32 presentation);
/* Channel-set group 1..3 and channel set 0..15, stored in the first free of
 * three pairs (none free: nothing stored, 0). */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(ZORDecFramePlayerInstance *handle,
                                                                 zorUInt32 channelSet, zorUInt32 value);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_UpSampleRate(ZORDecFramePlayerInstance *handle, zorUInt32 rate);
/* The digital output mode; not a re-initialisation setting. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(ZORDecFramePlayerInstance *handle, zorUInt32 flag);
/* 0..100. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(ZORDecFramePlayerInstance *handle, zorUInt32 percent);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableZORES61Matrix(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(ZORDecFramePlayerInstance *handle);
/* Mode 0 or 1. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncodeMode(ZORDecFramePlayerInstance *handle,
                                                                  zorUInt32 mode);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(ZORDecFramePlayerInstance *handle);
/* Compact speaker-out mask: bit 0 C, 1 L R, 2 Ls Rs, 3 LFE, 4 Cs, 5 Lh Rh,
 * 6 Lsr Rsr, 7 Ch, 8 Oh, 9 Lc Rc, 10 Lw Rw, 11 Lss Rss, 12 LFE2, 13 Lhs Rhs,
 * 14 Chr, 15 Lhr Rhr, 16 Clf, 17 Llf Rlf, 18 Lt Rt. An unsupported layout
 * is refused and the previous mask kept. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(ZORDecFramePlayerInstance *handle, zorUInt32 mask);
/* 0..2; larger values select 0. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_MixOutMode(ZORDecFramePlayerInstance *handle, zorUInt32 mode);
/* 0..2. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_PlayerDecOut(ZORDecFramePlayerInstance *handle, zorUInt32 value);
/* 0 soft linear, 1 hard, 2 soft cubic spline. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_MixerPeakLimiter(ZORDecFramePlayerInstance *handle, zorUInt32 type);
/* Turns off the information priorities of the debug log. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DisableSreenReport(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DisableDecDefaultSpkrRemap(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_LimitSecDecodeToStereo(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableAnalogCompensation(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Auto_Fade_In_Start(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Verify_Mode(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Force24BitLFESynthesis(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Disable_Transcode_FadeIn(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_ThirdPartyPostProcessingCallback(
    ZORDecFramePlayerInstance *handle, ZORDecFramePlayerPostProcessingCallback callback, void *userData);
zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_StereoToPax6(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetPax6CGAINRatio(ZORDecFramePlayerInstance *handle, double ratio);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetPax6Mode(ZORDecFramePlayerInstance *handle, zorUInt32 mode);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetSubstreamID(ZORDecFramePlayerInstance *handle, zorInt32 id);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioPresentationNumber(ZORDecFramePlayerInstance *handle,
                                                                  zorInt32 number);
zorInt32 ZORDecFramePlayer_SAPI_Config_EnableLossyMode(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_EnableLosslessMode(ZORDecFramePlayerInstance *handle);
/* 0..32 bits. */
zorInt32 ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(ZORDecFramePlayerInstance *handle, zorUInt32 width);
zorInt32 ZORDecFramePlayer_SAPI_Config_EnableDownmix(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_DisableDownmix(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetSoundfieldIndex(ZORDecFramePlayerInstance *handle, zorInt32 index);
zorInt32 ZORDecFramePlayer_SAPI_Config_SecondaryMixing_EnableHDDVDMixing(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_SecondaryMixing_DisableHDDVDMixing(ZORDecFramePlayerInstance *handle);
/* Ratio 0.0..1.0 (not NaN). */
zorInt32 ZORDecFramePlayer_SAPI_Config_SecondaryMixing_SetUserMixRatio(ZORDecFramePlayerInstance *handle,
                                                                       double ratio);
/* Ratio 0.0..1.0 (not NaN); also enables HD DVD mixing. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(ZORDecFramePlayerInstance *handle, double ratio);
zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_Solo_Primary(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_Solo_Secondary(ZORDecFramePlayerInstance *handle);
/* 0..3. */
zorInt32 ZORDecFramePlayer_SAPI_Config_SetSecondaryMixOutIndex(ZORDecFramePlayerInstance *handle,
                                                               zorUInt32 index);
/* Compact mask of extra downmix output B: 0 (stereo), 0x1, 0x2, 0x40000,
 * 0x3, 0x12, 0x13 or 0x6, each also with 0x8. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(ZORDecFramePlayerInstance *handle,
                                                                        zorUInt32 mask);
/* One active-asset mask byte per substream (four bytes). */
zorInt32 ZORDecFramePlayer_SAPI_Config_SetActivatedPrimaryAssets(ZORDecFramePlayerInstance *handle,
                                                                 const zorUInt8 *masks);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetActivatedSecondaryAssets(ZORDecFramePlayerInstance *handle,
                                                                   const zorUInt8 *masks);
zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(ZORDecFramePlayerInstance *handle);
/* Gain codes: the low byte, signed, in 0.6 dB steps (-128: -144 dB). They
 * take effect with the next block, without re-initialisation. */
zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioUserGain(ZORDecFramePlayerInstance *handle, zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioFront(ZORDecFramePlayerInstance *handle, zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioCenter(ZORDecFramePlayerInstance *handle, zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioSurround(ZORDecFramePlayerInstance *handle, zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetSecondaryUserGain(ZORDecFramePlayerInstance *handle, zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFront(ZORDecFramePlayerInstance *handle, zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionCenter(ZORDecFramePlayerInstance *handle,
                                                                 zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionSurround(ZORDecFramePlayerInstance *handle,
                                                                   zorUInt32 code);
/* Fade code: the low byte, in -0.3 dB steps. */
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFade(ZORDecFramePlayerInstance *handle, zorUInt32 code);
/* Pan position: the low byte, 0..255 around the listener. */
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan(ZORDecFramePlayerInstance *handle, zorUInt32 code);
zorInt32 ZORDecFramePlayer_SAPI_Config_EnableAudioDescription(ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_DisableAudioDescription(ZORDecFramePlayerInstance *handle);
/* The run-time channel limit stays 6 whatever the mode. */
zorInt32 ZORDecFramePlayer_SAPI_Config_SetMax6ChannelMode(ZORDecFramePlayerInstance *handle, zorUInt32 mode);

/* Queries: the stored setting; a null handle gives 0, or -1001 where said. */
zorInt32 ZORDecFramePlayer_SAPI_Config_Is_MultipleAssetDecode_Enabled(const ZORDecFramePlayerInstance *handle);
/* -1001 for a null handle. */
zorInt32 ZORDecFramePlayer_SAPI_Config_IsMultiAssetDecodeEnabled(const ZORDecFramePlayerInstance *handle);
/* -1001 for a null handle. */
zorInt32 ZORDecFramePlayer_SAPI_Config_IsSecondaryAudioEnabled(const ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_IsForceMonoOutput(const ZORDecFramePlayerInstance *handle);
zorInt32 ZORDecFramePlayer_SAPI_Config_ArePrimaryDecoderDefaultSpeakersNotRemapped(
    const ZORDecFramePlayerInstance *handle);

/* ---- Decoding ---- */

/* Largest frame the decode call takes (bytes): the frame parser's capture. */
#define ZOR_FRAME_PLAYER_MAX_FRAME_BYTES 131072u

/* Decodes one sub-frame of a captured primary frame (and, with secondary
 * audio enabled, takes a secondary frame) into the player's PCM buffers.
 *
 * At sub-frame 0 the primary frame (primaryFrameBytes, at most
 * ZOR_FRAME_PLAYER_MAX_FRAME_BYTES, rounded up to whole 32-bit words) is
 * copied into the player; later calls of the same frame ignore both frame
 * arguments. A configuration change marked by a setter re-initialises the
 * player first. *primaryFlags in: ZOR_FRAME_PLAYER_FLAG_RESTART (sub-frame 0
 * only), ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY; out: ZOR_FRAME_PLAYER_FLAG_MORE
 * while sub-frames remain.
 *
 * A secondary frame is taken at even primary sub-frames while the secondary
 * stream can take one; handed in at an odd one it is parked (the caller
 * keeps it valid) and taken at the next opportunity, also when
 * secondaryFrame is then null. *secondaryFlags out: ZOR_FRAME_PLAYER_FLAG_MORE
 * when the input was not consumed (hand in no new frame); left unchanged
 * with secondary audio disabled.
 *
 * Outputs (each may be null): the primary PCM, extra downmix outputs A and
 * B and the digital output descriptors; *losslessIndicator the current
 * asset's lossless indicator (also on failure). Reconfiguration requests
 * return -1004 with the outputs above untouched: *reconfigure = 1 and
 * *reconfigureCompanion = 0 (digital output on and the stream has XLL or
 * LBR without trans-encoding, or padded frames above 512 samples);
 * *multipleAssets = 1 (several assets while *multipleAssetsDetection is 1);
 * *substreamId / *presentationIndex or outputAssetMasks (four bytes, with
 * *assetMasksChanged = 1) rewritten by the platform's selection;
 * *upSampleNeeded = 1 and *upSampleRate 44100 or 48000 (an LBR stream at
 * 22050 or 24000 Hz with digital output on). *streamDetected: when not 1,
 * the stream's components are logged once and it is set to 1.
 *
 * 0; -1001 null handle, a null frame with a length, or a frame too long;
 * -1003 the player could not be re-initialised; -1004 decoding failed, the
 * player is not initialised, or a reconfiguration request. */
zorInt32 ZORDecFramePlayer_SAPI_DecodeSubFrame(
    ZORDecFramePlayerInstance *handle, const void *primaryFrame, zorUInt32 primaryFrameBytes,
    zorUInt32 *primaryFlags, const void *secondaryFrame, zorUInt32 secondaryFrameBytes, zorUInt32 *secondaryFlags,
    zorPCMDescriptor **pcmOut, zorPCMDescriptor **extraDownmixOutputA, zorPCMDescriptor **extraDownmixOutputB,
    zorPCMDescriptor **digitalOutput, zorUInt8 *losslessIndicator, zorUInt32 *reconfigure,
    zorUInt32 *reconfigureCompanion, zorUInt32 *multipleAssets, zorInt32 *substreamId, zorInt32 *presentationIndex,
    zorUInt32 *upSampleNeeded, zorUInt32 *upSampleRate, const zorUInt32 *multipleAssetsDetection,
    zorUInt32 *streamDetected, zorUInt8 *outputAssetMasks, zorUInt32 *assetMasksChanged);
/* Runs the post-processing chain over PCM decoded elsewhere (input's slots
 * below 24 bits are widened in place). Outputs as for DecodeSubFrame. 0,
 * -1001, -1003, -1004. */
zorInt32 ZORDecFramePlayer_SAPI_PostProcessPCM(ZORDecFramePlayerInstance *handle, zorPCMDescriptor *input,
                                               zorPCMDescriptor **pcmOut, zorPCMDescriptor **extraDownmixOutputA,
                                               zorPCMDescriptor **extraDownmixOutputB,
                                               zorPCMDescriptor **digitalOutput);
/* Whole-frame decoding is not supported: -1002. */
zorInt32 ZORDecFramePlayer_SAPI_DecodeFrame(ZORDecFramePlayerInstance *handle, const void *frame,
                                            zorUInt32 frameBytes, zorPCMDescriptor **pcmOut);
/* Initialises a player that is not initialised (after Flush) with the
 * current configuration. 0, -1001, -1003 (also when already initialised). */
zorInt32 ZORDecFramePlayer_SAPI_InitialisePlayer(ZORDecFramePlayerInstance *handle);
/* Restarts both streams; the next frame starts afresh. 0, -1001. */
zorInt32 ZORDecFramePlayer_SAPI_ResetStreams(ZORDecFramePlayerInstance *handle);
/* Zeroes the configuration (defaults are not restored) and the player: the
 * caller configures (Config_Init or setters) or calls InitialisePlayer
 * before decoding again. 0, -1001. */
zorInt32 ZORDecFramePlayer_SAPI_Flush(ZORDecFramePlayerInstance *handle);
/* Restarts the primary fade-in over the current output on the channels of
 * the mask. 0, -1001, -1004 before any sub-frame was decoded. */
zorInt32 ZORDecFramePlayer_SAPI_ResetFadeIn(ZORDecFramePlayerInstance *handle, zorUInt32 channelMask);
/* Frames decoded by the primary decoder and those before the first failed
 * one. 0, -1001 for any null argument. */
zorInt32 ZORDecFramePlayer_SAPI_GetFrameCount(const ZORDecFramePlayerInstance *handle, zorUInt32 *frames,
                                              zorUInt32 *goodFrames);

/* ---- Getters (a null handle or a required output gives 0; otherwise the
 * player's answer: 1, or 0 before the first decode or when the value is not
 * available) ---- */

#define ZOR_FRAME_PLAYER_ES_DOWNMIX_WORDS 90       /* 360 bytes */
#define ZOR_FRAME_PLAYER_EMBEDDED_DOWNMIX_WORDS 36 /* 144 bytes: 6 x 6 */
#define ZOR_FRAME_PLAYER_MIX_SCALE_WORDS 12        /* 6 x (speaker bit, Q15 scale) */
#define ZOR_FRAME_PLAYER_MIX_COEFF_WORDS 36        /* 6 rows: speaker bit, 5 Q15 coefficients */

/* The stream record of GetDecInfoData (104 bytes). */
typedef struct ZORDecFramePlayerDecInfo {
  zorUInt32 numSpeakers;
  zorUInt32 sampleRate; /* Hz */
  zorUInt32 bitWidth;
  zorUInt32 reserved0[3];
  double frameDuration; /* seconds; 0 while the rate is unknown */
  zorUInt32 coreBitRate;  /* kbit/s */
  zorUInt32 totalBitRate; /* kbit/s, three copies */
  zorUInt32 totalBitRate2;
  zorUInt32 totalBitRate3;
  zorUInt32 speakerMask;
  zorUInt32 flags; /* 0x1 0x2 embedded stereo, six-channel downmix; 0x4 0x8 their
                      coefficients; 0x20 matrix surround; 0x40 representation 3 */
  zorUInt8 reserved1[36];
  zorUInt16 dialNormdB; /* whole dB, negative */
  zorUInt16 reserved2;
  zorUInt32 streamType;
  zorUInt32 reserved3;
} ZORDecFramePlayerDecInfo;

/* -1001 for a null argument, else 0 with the text set. */
zorInt32 ZORDecFramePlayer_SAPI_GetLibVersion(const char **version);
zorInt32 ZORDecFramePlayer_SAPI_GetPkgVersion(const char **description);
/* 1 with the record filled; 0 (record untouched) for null arguments, before
 * the first decode or without a CA or LBR primary. */
zorInt32 ZORDecFramePlayer_SAPI_GetDecInfoData(ZORDecFramePlayerInstance *handle,
                                               ZORDecFramePlayerDecInfo *info);

zorInt32 ZORDecFramePlayer_SAPI_GetCoreESFlag(ZORDecFramePlayerInstance *handle, zorUInt32 *flag);
zorInt32 ZORDecFramePlayer_SAPI_GetDRCdB(ZORDecFramePlayerInstance *handle, float *dB, zorUInt32 stereo,
                                         zorUInt32 subFrameIndex, zorUInt32 subSubFrameIndex);
zorInt32 ZORDecFramePlayer_SAPI_GetDialNormdB(ZORDecFramePlayerInstance *handle, zorUInt16 *dB);
/* Clears the matrix first. */
zorInt32 ZORDecFramePlayer_SAPI_GetESDownMixMatrix(ZORDecFramePlayerInstance *handle, zorInt32 *matrix);
/* Clears the coefficients first. */
zorInt32 ZORDecFramePlayer_SAPI_GetEmbeddedPrmDownMixMatrix(ZORDecFramePlayerInstance *handle,
                                                            zorUInt32 *amode, zorUInt32 *type,
                                                            zorInt32 *coefficients);
zorInt32 ZORDecFramePlayer_SAPI_GetESDownMixPrmScaleCoeff(ZORDecFramePlayerInstance *handle,
                                                          zorInt32 *coefficient);
zorInt32 ZORDecFramePlayer_SAPI_GetPrmNumberSubFrames(ZORDecFramePlayerInstance *handle, zorUInt32 *count);
zorInt32 ZORDecFramePlayer_SAPI_GetNumberOfSamplesPerSubSubFrame(ZORDecFramePlayerInstance *handle,
                                                                 zorUInt32 *count);
zorInt32 ZORDecFramePlayer_SAPI_GetPrmNumberSubSubFrames(ZORDecFramePlayerInstance *handle, zorUInt32 *count);
/* `speakerMask`: the output layout (29-slot mask) the mix-out configuration
 * is chosen for. */
zorInt32 ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixMainAudioScaleTable(ZORDecFramePlayerInstance *handle,
                                                                     zorUInt32 speakerMask, zorUInt32 *table);
zorInt32 ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixCoeffTable(ZORDecFramePlayerInstance *handle,
                                                            zorUInt32 speakerMask, zorUInt32 *columns,
                                                            zorUInt32 *table);
zorInt32 ZORDecFramePlayer_SAPI_GetPrmControlMixerDRC(ZORDecFramePlayerInstance *handle, zorUInt32 *code);
zorInt32 ZORDecFramePlayer_SAPI_GetPrmLimitEmbededDRCRatio(ZORDecFramePlayerInstance *handle, float *ratio);
zorInt32 ZORDecFramePlayer_SAPI_GetPrmCustomDRCdB(ZORDecFramePlayerInstance *handle, float *dB);
zorInt32 ZORDecFramePlayer_SAPI_GetPrmPostMixGainAdjustCoeff(ZORDecFramePlayerInstance *handle,
                                                             zorUInt32 *coefficient);
zorInt32 ZORDecFramePlayer_SAPI_GetSecDRCdB(ZORDecFramePlayerInstance *handle, float *dB, zorUInt32 stereo,
                                            zorUInt32 subFrameIndex, zorUInt32 subSubFrameIndex);
zorInt32 ZORDecFramePlayer_SAPI_GetSecDialNormdB(ZORDecFramePlayerInstance *handle, zorUInt16 *dB);
zorInt32 ZORDecFramePlayer_SAPI_GetSecControlMixerDRC(ZORDecFramePlayerInstance *handle, zorUInt32 *code);
zorInt32 ZORDecFramePlayer_SAPI_GetSecLimitEmbededDRCRatio(ZORDecFramePlayerInstance *handle, float *ratio);
zorInt32 ZORDecFramePlayer_SAPI_GetSecCustomDRCdB(ZORDecFramePlayerInstance *handle, float *dB);
zorInt32 ZORDecFramePlayer_SAPI_GetSecPostMixGainAdjustCoeff(ZORDecFramePlayerInstance *handle,
                                                             zorUInt32 *coefficient);
zorInt32 ZORDecFramePlayer_SAPI_GetSecEmbeddedMixMainAudioScaleTable(ZORDecFramePlayerInstance *handle,
                                                                     zorUInt32 speakerMask, zorUInt32 *table);
zorInt32 ZORDecFramePlayer_SAPI_GetSecEmbeddedMixCoeffTable(ZORDecFramePlayerInstance *handle,
                                                            zorUInt32 speakerMask, zorUInt32 *columns,
                                                            zorUInt32 *table);
zorInt32 ZORDecFramePlayer_SAPI_GetSecGainControl(ZORDecFramePlayerInstance *handle, zorUInt32 oneToOneMode,
                                                  float *dB, zorInt32 *gain);
zorInt32 ZORDecFramePlayer_SAPI_GetVerifyData(ZORDecFramePlayerInstance *handle, zorUInt32 *channels,
                                              zorUInt32 *sampleRate, zorUInt32 *frameCount,
                                              zorUInt32 *samplesPerFrame, zorUInt32 *coreFrameBytes,
                                              zorUInt32 *substreamBytes, double *duration,
                                              zorUInt32 *lossless);

ZOR_EXTERN_C_END

#endif
