/* Services of the file player: the codec delay (the leading samples the
 * encoder added, and the end of the encoded audio, trimmed from the decoded
 * PCM per channel slot), the secondary stream's timecode sync with the
 * primary, and the real-time test keywords.
 *
 * Rate ratios are exact (rational, 64-bit products with 128-bit
 * intermediates) and every division by a file rate or length is guarded. */
#ifndef ZOR_CODEC_DELAY_H
#define ZOR_CODEC_DELAY_H

#include "common/zor_pcm_descriptor.h"
#include "zor_file_reader.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Playback position of one stream, and the codec-delay counters of one PCM
 * output. Positions are samples since midnight at `sampleRate`. */
typedef struct zorFilePlayerStreamRecord {
  zorUInt64 counters[ZOR_PCM_NUM_SLOTS]; /* samples seen per channel slot */
  zorUInt32 sampleRate;                  /* 48000 until known */
  zorUInt64 startSample;
  zorUInt64 currentSample;
  zorUInt64 endSample;
  zorUInt32 isInitialised;
} zorFilePlayerStreamRecord;

/* Trims the delay and the tail of the presentation-0 audio from the
 * descriptor (nothing without aux data or a valid presentation). */
void zorCodecDelayControl(const ZORDecAuxBitstreamData *aux, zorFilePlayerStreamRecord *record,
                          zorPCMDescriptor *pcm);
void zorCheckQmfDelay(zorPCMDescriptor *pcm, const zorHDAudioPresentation *presentation,
                      zorUInt64 *counters);
/* One slot: n samples arrived, totalSamples of audio follow delay samples. */
void zorCalculateQmfSamples(zorPCMDescriptor *pcm, zorUInt32 n, zorUInt64 totalSamples,
                            zorUInt64 *counters, zorUInt64 delay, zorUInt32 slot);

/* From the stream's timecode: start (less the codec delay), end, rate. */
void zorStreamRecordInitPrimary(zorFilePlayerStreamRecord *record, const ZORDecAuxBitstreamData *aux);
/* The same for the secondary, its positions scaled to the primary's rate;
 * the secondary's codec delay in `secondaryAux` is scaled with them. */
void zorStreamRecordInitSecondary(zorFilePlayerStreamRecord *secondary,
                                  ZORDecAuxBitstreamData *secondaryAux,
                                  const ZORDecAuxBitstreamData *primaryAux);
/* 1 and the secondary frame (from 1) that plays at the primary's current
 * position, when the secondary must be moved there; else 0. */
zorInt32 zorSecondaryAlignFrame(const zorFilePlayerStreamRecord *primary,
                                const zorFilePlayerStreamRecord *secondary,
                                const ZORDecAuxBitstreamData *primaryAux,
                                const ZORDecAuxBitstreamData *secondaryAux, zorUInt64 *frame);
/* Advances the primary position by the decoded samples, at its own rate. */
zorInt32 zorMixingTimecodeSyncControl(zorUInt32 secondaryPresent, zorFilePlayerStreamRecord *primary,
                                      const zorFilePlayerStreamRecord *secondary,
                                      const zorPCMDescriptor *pcm);
/* 1 while the primary position lies inside the secondary's span (or the
 * positions are not known). */
zorInt32 zorSecondaryInSpan(const zorFilePlayerStreamRecord *primary,
                            const zorFilePlayerStreamRecord *secondary);

/* Lower-cases the keyword in place and returns its code: "ad_fade" 0,
 * "ad_pan" 1, "ad_front" 2, "ad_center" 3, "ad_surround" 4, "ad_user" 5,
 * "ca_front" 6, "ca_center" 7, "ca_surround" 8, "ca_user" 9, other 10. */
zorInt32 zorClassifyRealTimeTest(char *keyword);
void zorStringToLower(char *text);

ZOR_EXTERN_C_END

#endif
