/* Low bit-rate (LBR) decoder library: turns LBR frames into 16- or 24-bit
 * PCM, one frame (1024 to 8192 samples per channel) at a time or in its 16
 * sub-frames.
 *
 * Results: 0 for success, else a negative code (LBRDEC_ERR_*). The library
 * allocates only in LBRDEC_Allocate and never logs. An instance is used by
 * one thread at a time; instances share only constant tables. The frame bytes
 * handed to the sub-frame decode must stay in place for all 16 calls of a
 * frame: the chunks found at sub-frame 0 are read during the later calls. */
#ifndef ZOR_LBR_DECODER_H
#define ZOR_LBR_DECODER_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Result codes. */
#define LBRDEC_OK 0
#define LBRDEC_ERR_BIT_RATE (-1)       /* "Invalid bit rate" */
#define LBRDEC_ERR_CHANNELS (-2)       /* "Invalid number of channels" */
#define LBRDEC_ERR_SAMPLE_RATE (-3)    /* "Invalid sample rate" */
#define LBRDEC_ERR_VERSION (-4)        /* "Incompatible bitstream version" */
#define LBRDEC_ERR_DATA_LENGTH (-5)    /* "Invalid data length" */
#define LBRDEC_ERR_MEMORY (-6)         /* "Out of memory": no data, or allocation failed */
#define LBRDEC_ERR_SAMPLES (-7)        /* "Invalid samples per frame" (never produced) */
#define LBRDEC_ERR_NOT_FRAME (-8)      /* not a frame chunk, or an unrecognised sub-chunk */
#define LBRDEC_ERR_CHECKSUM (-10)      /* the frame's checksum failed */
#define LBRDEC_ERR_VALUE (-11)         /* out-of-range stream value with strict values on */
#define LBRDEC_ERR_NULL_INSTANCE (-12)

/* LBRDEC_InitParams.flags. */
#define LBRDEC_FLAG_24BIT 0x100u            /* 3-byte little-endian samples instead of 2 */
#define LBRDEC_FLAG_LFE 0x200u              /* the stream's last channel is an LFE */
#define LBRDEC_FLAG_UPSAMPLE_MASK 0x1C00u   /* up-sampling of the coded signal to sampleRate */
#define LBRDEC_FLAG_UPSAMPLE_1_5X 0x400u
#define LBRDEC_FLAG_UPSAMPLE_2X 0x800u
#define LBRDEC_FLAG_UPSAMPLE_3X 0xC00u
#define LBRDEC_FLAG_UPSAMPLE_4X 0x1000u
#define LBRDEC_FLAG_UPSAMPLE_1X 0x1400u     /* also what 0 means */
#define LBRDEC_FLAG_UPSAMPLE_8X 0x1800u
#define LBRDEC_FLAG_EXTRA_PAIR 0x2000u      /* two channels beyond the count: spatial pair or stereo downmix */
#define LBRDEC_FLAG_STRICT_VALUES 0x4000u   /* out-of-range stream values fail with -11 */
#define LBRDEC_FLAG_STRICT_CHECKSUM 0x8000u /* a checksum failure stops the frame at once */
#define LBRDEC_FLAG_NON_INTERLEAVED 0x10000u
#define LBRDEC_FLAG_STEREO_ONLY 0x20000u    /* output the first two channels only */
#define LBRDEC_FLAG_EXT_DOWNMIX 0x40000u    /* multichannel downmix with embedded levels */
#define LBRDEC_FLAG_LFE_IN_EXT 0x80000u     /* with EXT_DOWNMIX: the LFE is an extension channel */

/* Filled by the caller; channels, maxFrameBytes and pcmBytesPerFrame are
 * written back by LBRDEC_Initialize. */
typedef struct LBRDEC_InitParams {
  zorUInt16 version;          /* bit-stream version, 0x08xx */
  zorUInt16 channels;         /* stream channels, LFE included; out: output channels */
  zorUInt32 sampleRate;       /* output rate, 8000 to 250000 Hz */
  zorUInt32 bitRate;          /* bit/s: frame size and residual profile */
  zorUInt32 nominalBitRate;   /* bit/s for the noise scale and limiter; 0: from each frame's size */
  zorUInt32 maxFrameBytes;    /* out: largest frame accepted */
  zorUInt32 pcmBytesPerFrame; /* out: PCM bytes of one frame, all output channels */
  zorUInt32 flags;            /* LBRDEC_FLAG_* */
} LBRDEC_InitParams;

/* A byte range: a frame (size = its bytes), an output buffer (only data is
 * used) or the ancillary destination (size: capacity in, bytes copied out). */
typedef struct LBR_Buffer {
  zorUInt32 size;
  zorUInt8 *data;
} LBR_Buffer;

typedef struct LBRDEC_Decoder LBRDEC_Decoder;

/* Bytes of one instance for this build; stores the required alignment (32)
 * in *alignment when it is not null. */
zorUInt32 LBRDEC_Sizeof(zorUInt32 *alignment);

/* Allocates an instance from the heap into *decoder: 0, or -6 (then
 * *decoder is null). Release with LBRDEC_Free. */
zorInt32 LBRDEC_Allocate(LBRDEC_Decoder **decoder);

/* Full (re)initialisation of an instance of LBRDEC_Sizeof bytes, aligned as
 * reported (it need not be cleared). 0, or -1 (bit rate), -2 (channels),
 * -3 (sample rate or up-sampling mode), -4 (version), -5 (frame size past
 * 65535 bytes), -6 (null argument); the instance is not usable after a
 * failure. */
zorInt32 LBRDEC_Initialize(LBRDEC_Decoder *decoder, LBRDEC_InitParams *params);

/* Ends an instance: -12 for null, else 0. */
zorInt32 LBRDEC_Deinitialize(LBRDEC_Decoder *decoder);

/* Deinitialises and frees an instance of LBRDEC_Allocate, then sets
 * *decoder to null; nothing for a null pointer. 0. */
zorInt32 LBRDEC_Free(LBRDEC_Decoder **decoder);

/* Decodes all 16 sub-frames of a frame. outputs: one buffer per output
 * channel with LBRDEC_FLAG_NON_INTERLEAVED, else one interleaved buffer;
 * each takes frameSize samples per channel. ancillary (may be null): the
 * payload of the frame's ancillary chunk when it is the first sub-chunk,
 * else size 0. 0, -10 (checksum failed; decoded anyway unless strict), -11
 * (strict values), -12, or -6 (no frame data). */
zorInt32 LBRDEC_DecodeFrame(LBRDEC_Decoder *decoder, LBR_Buffer *frame, LBR_Buffer *outputs,
                            LBR_Buffer *ancillary);

/* Decodes the next sub-frame (subframeSize samples per channel at the
 * outputs' data pointers); the frame is parsed at sub-frame 0. Results as
 * LBRDEC_DecodeFrame; -10 is reported by the sub-frame-0 call and by every
 * call of a frame whose checksum failed. */
zorInt32 LBRDEC_DecodeSubFrame(LBRDEC_Decoder *decoder, LBR_Buffer *frame, LBR_Buffer *outputs,
                               LBR_Buffer *ancillary);

/* Sets buffer->size to the size of the frame at buffer->data: 0, -5 (not a
 * frame, or larger than the instance's maximum), -6 (no data), -12. */
zorInt32 LBRDEC_ReadActualFrameSize(LBRDEC_Decoder *decoder, LBR_Buffer *buffer);

/* Copies the payload of the frame's first ancillary chunk, at most
 * ancillary->size bytes, setting the size to the bytes copied (0: none).
 * The frame reader's result: 0, -8 or -10; -6 for a null argument. */
zorInt32 LBRDEC_GetAncillaryData(LBR_Buffer *frame, LBR_Buffer *ancillary);

/* Chooses the up-sampling mode (params->flags) and params->sampleRate for
 * a new output rate before LBRDEC_Initialize: 0, or -3 (no mode reaches
 * it; params unchanged). */
zorInt32 LBRDEC_ChangeSampleRate(LBRDEC_InitParams *params, zorUInt32 newRate);

/* Applies params->bitRate and nominalBitRate to a running instance (writes
 * params->maxFrameBytes): 0, -1 (rates out of range; nothing changed), -3
 * (never initialised), -5, -12. */
zorInt32 LBRDEC_ChangeBitRate(LBRDEC_Decoder *decoder, LBRDEC_InitParams *params);

/* The embedded downmix levels of the current frame, each output may be
 * null: contributions (4, or 2 with the LFE in the extension), levels (one
 * per slot), the two downmix channels. raw: dB as coded, else linear. 0, or
 * -2 when the frame had no levels chunk or the layout has none. */
zorInt32 LBRDEC_GetMultichannelDownMixParameters(LBRDEC_Decoder *decoder, float *contributions, float *levels,
                                                 zorInt32 *channelA, zorInt32 *channelB, zorInt32 raw);
/* Un-scaling gains of one output slot for the current sub-frame. */
void LBRDEC_ComputeUnScaling(LBRDEC_Decoder *decoder, zorInt32 slot);
void LBRDEC_CalculateDMixScaling(LBRDEC_Decoder *decoder, zorInt32 slot, zorInt32 cur, zorInt32 prev);
void LBRDEC_ApplySmoothing(LBRDEC_Decoder *decoder, zorInt32 slot, zorInt32 count, zorInt32 *destination);
/* Level indexes of a dB (isDb) or linear value. */
zorInt32 lbr_DMixScaling_dBToIndex(float value, zorInt32 isDb);
zorInt32 lbr_DMixContribution_dBToIndex(float value, zorInt32 isDb);

/* Nominal frame size in bytes for a constant bit rate. */
zorInt32 LBR_GetFrameSize(zorUInt32 sampleRate, zorUInt32 bitRate);
zorUInt32 LBR_GetLibraryVersion(void);   /* 0x0302 */
zorUInt32 LBR_GetBitStreamVersion(void); /* 0x0801 */
extern const char zor_lbr_lib_version_string[];    /* "3.02.00.00" */
extern const char zor_lbrdec_lib_version_string[]; /* "3.01.02.07" */

/* Nearest integer, halves away from zero (saturated; NaN gives 0). */
zorInt32 fast_ftol_nearest(float value);

ZOR_EXTERN_C_END

#endif
