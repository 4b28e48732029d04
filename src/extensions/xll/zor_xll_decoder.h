/* Lossless extension decoder: the services the CA decoder and the player
 * use. The CA decoder creates one instance beside itself, initialises it once
 * and drives it frame by frame through its zorDecoderLossLessContext:
 *
 *   frame end of the previous frame, frame start (headers, NavI table,
 *   channel-set choice), per sub-sub-frame one partial decode per decoded
 *   channel set, then scalable-LSB set-up, combination with the core and the
 *   LSB stage at the channel-mapping step, the output stage at the downmix
 *   step.
 *
 * Internal operations return 1 on success and 0 on failure. */
#ifndef ZOR_XLL_DECODER_H
#define ZOR_XLL_DECODER_H

#include "common/zor_bitstream.h"
#include "common/zor_pcm_descriptor.h"
#include "extensions/xll/zor_xll_types.h"
#include "zor_memory.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct zorDownmixer;

/* ---- sizing, creation ---- */

/* Bytes of the persistent record. */
zorUInt32 zorDecoderXLLInstance_GetSizeOf_Persistent(void);
/* Bytes of the scratch blocks with 8 bytes of alignment slack. The tables
 * hold 6 channels and 4 channel sets whatever the limits say, so the size
 * does not depend on them. */
zorUInt32 zorDecoderXLLInstance_GetSizeOf_Scratch(const ZORDecChannelLimits *limits);
/* Persistent plus scratch, plus the slack to align the record itself. */
zorUInt32 zorDecoderXLLInstance_GetSizeOf(const ZORDecChannelLimits *limits);
/* In caller memory (`memory` non-null): with *instance null the record is
 * placed at `memory` rounded up to 8 and the scratch follows it (GetSizeOf
 * bytes); with *instance set the whole block is scratch (GetSizeOf_Scratch
 * bytes). Otherwise every block is requested from the callbacks (codes
 * 0x4000000D to 0x40000012); a failed request returns what was obtained in
 * reverse order and gives 0. Neither memory nor callbacks: 0. */
zorInt32 zorDecoderXLLInstance_Create(zorDecoderXLLInstance **instance, void *memory,
                                      const ZORDecMemoryCallbacks *callbacks, const ZORDecChannelLimits *limits);
/* Returns allocator blocks in reverse order of allocation; caller memory is
 * never passed to the allocator. 1, also for null arguments. */
zorInt32 zorDecoderXLLInstance_Destroy(zorDecoderXLLInstance *instance, const ZORDecMemoryCallbacks *callbacks);
/* Back to the created state, memory and carving kept. 1. */
zorInt32 zorDecoderXLLInstance_Flush(zorDecoderXLLInstance *instance);
/* Flushes, copies the two-word record and links the channel-set records. A
 * null record gives "Invalid Config Pointer\n" and 0; the instance then stays
 * uninitialised and every frame start fails. */
zorInt32 zorDecoderLossLessInitialize(const zorUInt32 *initRecord, zorDecoderXLLInstance *instance);

/* ---- frame cycle ---- */

/* Reads the common header, the channel-set headers and the NavI table of the
 * context's segment (which is moved to its end) and chooses the decoded
 * sets. *frameValid = 1 unless the frame fails or decodes no channel. On
 * success *bandCount = 1 and *decodedSets = the decoded set count. */
zorInt32 zorDecoderLossLessFrameStart(zorDecoderLossLessContext *context, zorUInt32 *bandCount,
                                      zorUInt32 *decodedSets, struct zorDownmixer *xllDownmixer,
                                      struct zorDownmixer *coreDownmixer, zorUInt32 *frameValid);
/* Decodes the context's current set (band 0) over one sub-sub-frame into the
 * instance's buffers and points the descriptor's slots (channel offset + k)
 * at them. *valid = the result. */
zorInt32 zorDecoderLossLessDecodePartial(zorDecoderLossLessContext *context, zorPCMDescriptor *band,
                                         zorUInt32 *valid, zorInt32 *historyTaps, zorUInt32 *historyValues);
void zorSetupScalableLSBs(zorDecoderLossLessContext *context, zorUInt32 bandCount, zorUInt32 decodedSets);
/* Copies each decoded channel into the core output buffers; with a core, a
 * channel coded as the core plus a residual keeps its core samples. */
zorInt32 zorDecoderLossLessCombine(zorDecoderLossLessContext *context, zorInt32 **coreOutput,
                                   zorPCMDescriptor *descriptor);
/* Only checks the buffers ("Null pointer detected"). */
zorInt32 zorDecoderLossLessOutputCore(zorDecoderLossLessContext *context, zorInt32 **coreOutput,
                                      zorPCMDescriptor *descriptor);
void zorDecoderLossLessFrameEnd(zorDecoderLossLessContext *context);
/* *count = segments per frame / segments per sub-sub-frame; 0 while the
 * latter is 0 (no frame started). 1. */
zorInt32 zorDecoderLossLessGetNumSubSubFrames(zorDecoderLossLessContext *context, zorUInt32 *count);
zorUInt32 zorGetNumDecodedChSet(const zorDecoderXLLInstance *instance);
zorUInt32 zorGetNumDecodableChSet(const zorDecoderXLLInstance *instance);
/* 1 when the core must be decoded beside the lossless sets this sub-sub-frame. */
zorInt32 zorUseLossyDecoder(zorDecoderXLLInstance *instance, zorUInt32 codingMode);
/* Does nothing; 1. */
zorInt32 zorDecoderLossLessDecode(zorDecoderLossLessContext *context, void *a, void *b, void *c);

/* ---- decimation history (band-1 block of the CA decoder's taps) ---- */

/* Zeroes the current and saved band-1 taps of every channel. */
void ResetDecimationHistory(zorInt32 *historyTaps);
/* Saves taps and values of channels first..5. */
void zorDecoderStorePrevDecHistoryFreqBand(zorInt32 *historyTaps, zorUInt32 *historyValues, zorUInt32 first);
/* Restores the saved taps and values of every channel. */
void zorDecoderRecallPrevDecHistoryFreqBand(zorInt32 *historyTaps, zorUInt32 *historyValues);

/* ---- channel mapping ----
 * LL channel index: decoded channels numbered in decoding order, the first
 * decoded set's channels first. */

/* Channel counts of AMODE 0..15. */
extern const zorUInt8 zorXLLAmodeChannelCount[16];
/* Output slot of each channel of AMODE 0..9 in AMODE channel order (rest 0). */
extern const zorUInt32 ui32ChannelMask[10][7];

/* 1 with the LL index and set of the decoded channel carrying the speaker
 * bit; 0 with 255 and numChSetsDecoded. A mask bit past the set's channels
 * names no channel. */
zorInt32 zorDecoderGetLLChannelIndex(zorDecoderXLLInstance *instance, zorUInt32 speaker, zorUInt8 *index,
                                     zorUInt8 *set);
/* Decoded set holding the LL channel, 255 when none. */
zorUInt8 zorDecoderXLLGetObjectByChIndex(zorDecoderXLLInstance *instance, zorUInt8 index);
/* AMODE of the decoded channels (at most 9: three surrounds are placed by
 * speaker bit); *highestSet is the highest set counted (0 unless primaryOnly). */
zorUInt8 zorDecoderXLLGetLLAMODE(zorDecoderXLLInstance *instance, zorUInt8 *highestSet, zorUInt32 primaryOnly);
/* AMODE of the sets up to `limit` (below numChSetsDecoded, else 0 and *amode
 * untouched); 0 with *amode 0 when no front or surround speaker counts. */
zorInt32 zorDecoderXLLDeriveLLAMODE(zorDecoderXLLInstance *instance, zorUInt8 limit, zorUInt8 *amode);
zorInt32 zorDecoderChSetHasAltSrrd(zorDecoderXLLInstance *instance, zorUInt8 set);
zorInt32 zorDecoderHaveAltSrrd(zorDecoderXLLInstance *instance, zorUInt32 embeddedStereo);
/* 1 for a stereo first set whose C, Ls, Rs, LFE1 come from the set whose
 * downmix is embedded in it (left in esCursor). */
zorInt32 zorDecoderHaveEmbeddedStereo(zorDecoderXLLInstance *instance);
/* lfeLLChannelIndex and llChannelMap (core channel -> LL index) for the
 * core's AMODE; entries past the channels found stay 0. */
void zorDecoderXLLGetLLChlMap(zorDecoderXLLInstance *instance, zorUInt32 coreAmode);
/* channelSpeaker: the speaker bit of each output channel, 0 when unknown. */
void zorDecoderXLLGetChannelMask(zorDecoderXLLInstance *instance, zorUInt32 representationType,
                                 zorUInt32 soundFieldRejected);
/* ll[map[k]] = core[k]; an entry aiming at or past the runtime channel limit,
 * or at a slot an earlier entry took, places nothing. The core's LFE buffer
 * goes to the LFE index. */
void zorDecoderLossLessMapCoreChXLLCh(zorUInt32 count, zorInt32 lfeIndex, const zorUInt8 *map,
                                      zorInt32 **coreBuffers, zorInt32 **llBuffers, zorUInt32 coreChannels);
/* Places the channels into the output slots (by the downmixer's destination
 * layout while its downmix is active, else by speaker bit or source AMODE
 * row). 0 for null arguments or a channel without a row to place it by. */
zorInt32 zorDecoderLossLessMapXLLCh(zorUInt32 count, const zorUInt32 *speakerBits, zorInt32 **buffers,
                                    struct zorDownmixer *xllDownmixer, const zorPCMDescriptor *source,
                                    zorPCMDescriptor *output);
/* Speakers of bits 6..28 carried above the highest primary set, leaving out
 * the embedded-stereo set. */
void zorXLLDeriveNumXChannels(zorDecoderXLLInstance *instance, zorUInt32 *count);

/* ---- embedded downmixes ---- */

zorInt32 zorDecoderLossLessIsEmbDwnMixFirstFrame(zorDecoderXLLInstance *instance);
void zorXLLDownMixLacunaInc(zorDecoderXLLInstance *instance);
void zorXLLGetNumChannelsInPrimaryChSetGrp(zorDecoderXLLInstance *instance, zorUInt8 *count);
zorInt32 zorXLLDeriveEmbeddedStereoDownmixCoefficients(zorDecoderXLLInstance *instance);
zorInt32 zorDecoderLossLessInverseScaleLossy(zorDecoderXLLInstance *instance, zorInt32 **buffers,
                                             zorUInt32 samples, zorUInt32 coreChannels, zorUInt32 coreLfe);

/* ---- decoded-channel management, sound fields ----
 * Frame start calls the management after the set headers: the AMODE rule
 * (when every set need not be played), then the sound-field route (one
 * primary set rendered through a remap set) or the run-time channel limit. */

/* Chooses the decoded sets and numOutputChannels; 1. */
zorInt32 zorXLLManageNumChannelsDecoded(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                        struct zorDownmixer *coreDownmixer, zorUInt32 representationType,
                                        zorUInt32 soundFieldRejected);
/* Stops at the first set whose layout serves the core downmixer's
 * destination; 0 when the primary channels have no AMODE. */
zorInt32 zorXLLManageNumChannelsDecodedByAMODE(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                               struct zorDownmixer *coreDownmixer, zorUInt32 representationType);
/* numChSetsDecoded = count; 0 (nothing changed) past the records or onto a
 * parse-only record. */
zorInt32 zorDecoderSetLastDecodedChSet(zorDecoderXLLInstance *instance, zorUInt32 count);
zorUInt8 zorDecoderGetLastDecodedChSet(const zorDecoderXLLInstance *instance);
/* numChSetsDecoded - 1, 255 when none. */
zorUInt8 zorDecoderGetLastInverseLLChSet(const zorDecoderXLLInstance *instance);
/* Keeps the leading decoded sets within `limit` channels (the sound-field
 * route: the first primary set); the embedded downmix above a primary last
 * set is then played (invEmbDwnMixNeeded = 0). 0 when no set is kept. */
zorInt32 zorDecoderSetMaxChannelsDecoded(zorDecoderXLLInstance *instance, zorUInt32 limit,
                                         zorUInt32 representationType);
/* Sound-field route only: chooses the remap set and sets up the core
 * downmixer; 0 (frame start fails) when no remap set serves. */
zorInt32 zorManageCfgForNotOne2OneCh2Spkr(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                          struct zorDownmixer *coreDownmixer, zorUInt32 representationType,
                                          zorUInt32 corePresent, zorUInt32 *soundFieldRejected,
                                          zorInt32 soundFieldIndex);
/* Exact speaker-out match, then a downmixable set, then the largest; with no
 * speaker-out mask the index. More than 6 outputs: *rejected = 1 and
 * numOutputChannels = numChannelsDecoded (the result stands). */
zorInt32 zorXLLSelectSoundFieldCfg(zorDecoderXLLInstance *instance, zorXLLChSetHeader *record,
                                   struct zorDownmixer *xllDownmixer, zorUInt32 *amode, zorInt32 index,
                                   zorUInt32 *rejected);
/* Loads the XLL downmixer from the core downmixer's layouts, with the highest
 * primary set's own downmix when it targets exactly that destination; 0 when
 * its codes do not convert. */
zorInt32 zorXLLInitDwnMixCoeffs(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                struct zorDownmixer *coreDownmixer);
/* Samples of LL channel k per sub-sub-frame (times its bands when allBands). */
zorUInt32 zorDecoderGetNumSamples(const zorDecoderXLLInstance *instance, zorUInt32 channel, zorUInt32 allBands);
/* Renders numOutputChannels loudspeaker feeds into the buffers from copies of
 * the decoded channels; nothing for a remap set without stored
 * coefficients. 1. */
zorInt32 zorDecoderLossLessAmbisonicReconstruct(zorDecoderXLLInstance *instance, zorInt32 **llBuffers,
                                                zorPCMDescriptor *decoded, void *a, void *b, void *c);
/* dest[k][i] = (2^(q-1) + sum_c (coeff[k][c] << shift) x src[c][i]) >> q,
 * q = remapCoeffBits - 4; a shift of 9 or more leaves dest as it is. 1. */
zorInt32 zorDecoderConvertXLLCh2Speaker(zorDecoderXLLInstance *instance, zorUInt32 channel, zorUInt32 shift,
                                        zorInt32 *const *sources, zorInt32 **destinations);
/* Codes above 2^(bits-1) become negative (once per reading of the set). 1. */
zorInt32 zorInitSndFieldCoeff(zorXLLChSetHeader *record, zorXLLRemapSet *remap);

/* ---- residuals and LSBs ---- */

zorInt32 zorXLLDecodeChannelSet(zorDecoderXLLInstance *instance, zorUInt32 set, zorUInt32 band,
                                zorUInt32 channelOffset, zorUInt16 subFramePosition,
                                zorBitstreamSegment *reader, zorInt32 *historyTaps, zorUInt32 *historyValues,
                                zorInt32 **channelBuffers, zorInt32 **reorderedBuffers);
zorInt32 zorXLLMSBLSB(zorDecoderLossLessContext *context, zorUInt32 band, zorUInt32 set,
                      zorPCMDescriptor *descriptor);

/* ---- downmix coefficient queries ---- */

/* 1 when the set is decoded, has a channel mask and carries C, L, R, Ls, Rs
 * or LFE1 (a primary set also by the primary AMODE). */
zorInt32 zorXLLChSetHasCorePrmCh(zorDecoderXLLInstance *instance, zorUInt8 set);
/* Q8 dB level (its magnitude below 0 dB) to the 6-bit mix code 1..61. */
void zorConvertMixCoeffToCode(zorInt32 level, zorInt32 *code);
zorUInt32 zorXLLHasEmbeddedCoeffs(zorDecoderXLLInstance *instance);
zorUInt32 zorXLLGetDownMixFlag(zorDecoderXLLInstance *instance);
zorUInt32 zorXLLGetDownMixType(zorDecoderXLLInstance *instance);
/* Rows of 6 gains; 0 for more than 6 columns. */
zorInt32 zorXLLGetDownMixCoeffs(zorDecoderXLLInstance *instance, zorInt32 *rowsOfSix);
/* 9 rows of 10 (caller-cleared); 0 without one-to-one mapping, for more than
 * 8 core channels or an extension set of more than 8 channels. */
zorInt32 zorXLLGetESDownMixCoefArray(zorDecoderXLLInstance *instance, zorInt32 *matrix);
zorInt32 zorXLLGetAvgESDownMixScaleCoeff(zorDecoderXLLInstance *instance, zorInt32 *scale);

/* ---- output stage ---- */

/* Finishes a block's lossless output: the core added under core-plus-residual
 * channels, embedded downmixes reversed or targets scaled, samples copied into
 * the output buffers, narrow channels raised to 24 bits, the core-order
 * downmix into `output`, the limiter. Always 1. */
zorInt32 zorDecoderControlLossLessDownMix(zorDecoderLossLessContext *context, zorInt32 **outputBuffers,
                                          zorPCMDescriptor *decoded, zorPCMDescriptor *output, void *a, void *b,
                                          struct zorDownmixer *xllDownmixer, struct zorDownmixer *coreDownmixer,
                                          zorInt32 **coreBuffers, zorUInt32 unused);
/* Clamps each output channel of a set at most 24 bits wide to 24 bits. */
void zorDecoderLimitLossLessOutput(zorDecoderXLLInstance *instance, zorInt32 **buffers);
void zorDecoderLimitLossLessOutputCore(zorInt32 *samples, zorUInt32 count);

ZOR_EXTERN_C_END

#endif
