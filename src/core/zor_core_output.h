/* Core output stage: undoes sum/difference coding, limits to 24 bits, runs
 * the core downmix and fills the output descriptor, or hands a lossless
 * frame to the lossless downmix control. Also the small channel operations
 * used throughout the library: core channels to speaker slots, the AMODE of
 * a speaker-out mask and the speaker count of a mask. */
#ifndef ZOR_CORE_OUTPUT_H
#define ZOR_CORE_OUTPUT_H

#include "common/zor_pcm_descriptor.h"
#include "core/zor_core_decoder.h"
#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "player/zor_segmenter.h"
#include "zor_types.h"

/* Channel buffer arrays: primary channels at 0..4 in AMODE order, the LFE last. */
#define ZOR_CORE_OUTPUT_CHANNELS 6
#define ZOR_CORE_OUTPUT_LFE_INDEX (ZOR_CORE_OUTPUT_CHANNELS - 1)
#define ZOR_CORE_LIMITER_STATES 9

ZOR_EXTERN_C_BEGIN

/* The CA decoder's fields the output stage works on; the CA decoder points
 * them at its own members. */
typedef struct zorCoreOutputStage {
  zorDecoderCore *core;
  zorInt32 **channels;           /* the channel buffer array */
  zorPCMDescriptor *output;      /* the CA decoder's own output descriptor */
  zorDownmixer *coreDownmixer;
  zorDownmixer *losslessDownmixer;
  zorUInt32 losslessDecoding;    /* the lossless decoding flag */
  zorDecoderLossLessContext *lossless;
  zorInt32 **losslessChannels;   /* the lossless decoder's channel buffers */
  zorPCMDescriptor *losslessOutput; /* the decoded lossless channels */
  zorInt32 **losslessBuffersA;
  zorInt32 **losslessBuffersB;
  zorUInt32 channelLimit;
} zorCoreOutputStage;

/* What the output stage reads of the previous-frame record. */
typedef struct zorCoreOutputPrevious {
  zorUInt32 losslessActive; /* the previous frame had valid lossless data */
  zorUInt32 losslessLfe;    /* above 0: the lossless output carried an LFE */
  zorInt32 **losslessChannels;
} zorCoreOutputPrevious;

/* Finishes one block of core PCM (see the header comment). `desc` is the
 * descriptor to fill; its numSamples is the block's count. Sets *changed to
 * 1 when a downmix was applied. 1, or the lossless downmix control's result. */
zorInt32 zorDecoderPerformDownmix(zorCoreOutputStage *ca, const zorCoreOutputPrevious *previous,
                                  const zorAssetSegments *segments, zorUInt32 blocksPerFrame,
                                  zorPCMDescriptor *desc, zorUInt32 *changed);
/* The ES inverse downmix is not performed: always 1, nothing changed. */
zorInt32 zorDecoderPerformESInverseDownmix(zorCoreOutputStage *ca, const zorAssetSegments *segments,
                                           zorUInt32 first, zorUInt32 second);
/* left' = left + right, right' = left - right (32-bit wrap) on the front pair
 * when frontSumDiff is set or AMODE is 3, and on the pair two buffers on when
 * surroundSumDiff is set; a pair the AMODE does not carry is left alone. */
void zorDecoderProcessSumDiff(const zorDecoderCore *core, zorInt32 *const *channels, zorUInt32 samples);
/* Saturates the primary channels and (with an LFE) the LFE buffer to 24 bits;
 * the subband record's bit width becomes 24. */
void zorDecoderLimitandDither(zorDecoderCore *core, zorInt32 *const *channels, zorUInt32 samples,
                              zorUInt32 *limiterState);
void zorDecoderLimitandDitherCore(zorInt32 *buffer, zorUInt32 *limiterState, zorUInt32 bitWidth, zorUInt32 samples);
void zorDecoderInitDitherLimit(zorUInt32 *limiterState);
/* Clears the mask and the 29 slots, then maps the LFE (flag 1) and the
 * AMODE's channels; AMODE 4 sets *flags to the Lt/Rt value. "Core not
 * initialised\n" and 0 for an uninitialised core. */
zorInt32 zorDecoderCoreMapCoreCh(const zorDecoderCore *core, zorInt32 **slots, zorInt32 *const *channels,
                                 zorUInt32 amode, zorUInt32 lfeFlag, zorUInt32 *speakerMask, zorUInt32 *flags);
void zorDecoderDeriveAMODEFromSpeakerOut(zorUInt32 speakerOutMask, zorUInt32 *amode);
/* Set bits among bits 0..28, without the LFE bit 0x20 when excludeLfe. */
zorUInt32 zorDecoderGetNumSpkrOutFromSpkrOutMask(zorUInt32 speakerMask, zorUInt32 excludeLfe);

ZOR_EXTERN_C_END

#endif
