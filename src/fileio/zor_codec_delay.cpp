/*
 * Trims the encoder's delay and the samples past the audio's end from decoded PCM, keeps the
 * timeline positions of a primary and a secondary stream, and maps test keywords to codes. For
 * trimming, zorCodecDelayControl hands the presentation to zorCheckQmfDelay, which converts its
 * lengths to the output rate and runs zorCalculateQmfSamples once per slot against counters kept
 * in the stream record. For sync, both records must be initialised first; the primary's position
 * then advances with the decoded frames, and the align and span checks compare it with the
 * secondary's, which is why both must be at the primary's rate.
 */
#include "fileio/zor_codec_delay.h"

#include <cctype>
#include <cstring>

#include "common/zor_debug.h"

namespace {

using U128 = unsigned __int128;

// value x num / den rounded to nearest; den 0 leaves the value.
zorUInt64 scaleRounded(zorUInt64 value, zorUInt64 num, zorUInt64 den) {
  // The product is formed in 128 bits so that it cannot overflow, and a quotient too large for 64
  // bits is capped. Adding den / 2 rounds halves up: 1001 x 48000 / 96000 is 500.5 and gives 501.
  if (den == 0) return value;
  const U128 v = (U128(value) * num + den / 2) / den;
  return v > UINT64_MAX ? UINT64_MAX : static_cast<zorUInt64>(v);
}

// The same ratio with the fraction cut off: 1001 x 48000 / 96000 gives 500.
zorUInt64 scaleDown(zorUInt64 value, zorUInt64 num, zorUInt64 den) {
  if (den == 0) return value;
  const U128 v = U128(value) * num / den;
  return v > UINT64_MAX ? UINT64_MAX : static_cast<zorUInt64>(v);
}

// Rate of the lowest present slot, or `none`.
zorUInt32 lowestSlotRate(const zorPCMDescriptor *pcm, zorUInt32 none) {
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if (pcm->speakerMask & (1u << s)) return pcm->sampleRate[s];
  return none;
}

}  // namespace

extern "C" {

// counters[slot] is the slot's position on a line of delay, then audio, then surplus. With delay
// 1000, total 5000 and n 512, the first frame yields 0 samples, the second skips 488 and keeps 24,
// and the one starting at 5632 keeps 368.
void zorCalculateQmfSamples(zorPCMDescriptor *pcm, zorUInt32 n, zorUInt64 total, zorUInt64 *counters,
                            zorUInt64 delay, zorUInt32 slot) {
  ZOR_CHECK_PTR_VOID(pcm);
  ZOR_CHECK_PTR_VOID(counters);
  if (slot >= ZOR_PCM_NUM_SLOTS) return;
  const zorUInt64 c = counters[slot];
  // The sum is capped at the 64-bit maximum, as a wrapped end would lie before the delay.
  const zorUInt64 end = delay + total < delay ? UINT64_MAX : delay + total;
  if (c >= delay) {
    if (c < end) {
      if (end - c < n) {
        // The frame runs past the end of the audio.
        pcm->numSamples = static_cast<zorUInt32>(end - c);
        // Parking the counter at the end sends the following frames to the zero-sample branch.
        counters[slot] = end;
      } else {
        counters[slot] = c + n;
      }
    } else {
      pcm->numSamples = 0;
    }
    return;
  }
  counters[slot] = c + n;
  if (c + n <= delay) {
    pcm->numSamples = 0;  // the whole frame is delay
    return;
  }
  // The frame ends the delay: its samples from delay - c on are the audio,
  // and when the audio ends inside the same frame, only up to that end.
  const zorUInt32 skip = static_cast<zorUInt32>(delay - c);
  zorUInt32 audio = n - skip;
  if (c + n > end) {
    audio = static_cast<zorUInt32>(end - delay);
    counters[slot] = end;
  }
  // numSamples is shared by the slots: the first slot to get here shortens it, and later ones,
  // finding a value other than n, leave it alone.
  if (pcm->numSamples == n) pcm->numSamples = audio;
  zorInt32 *buffer = pcm->sampleBuffer[slot];
  if (pcm->numSamples != 0 && buffer && (pcm->speakerMask & (1u << slot))) {
    // The bound keeps the read within the n samples that arrived. Source and target can overlap,
    // hence memmove.
    const zorUInt32 count = pcm->numSamples < n - skip ? pcm->numSamples : n - skip;
    std::memmove(buffer, buffer + skip, count * sizeof *buffer);
  }
}

void zorCheckQmfDelay(zorPCMDescriptor *pcm, const zorHDAudioPresentation *p, zorUInt64 *counters) {
  ZOR_CHECK_PTR_VOID(pcm);
  ZOR_CHECK_PTR_VOID(p);
  ZOR_CHECK_PTR_VOID(counters);
  if (!p->isValid) return;
  const zorUInt32 ref = lowestSlotRate(pcm, 0);
  const zorUInt64 total = p->Num_Samples_Orig_Audio_At_Max_Fs;
  const zorUInt64 delay = p->Codec_Delay_At_Max_Fs;
  // Taken before the loop because the per-slot call rewrites pcm->numSamples, while each slot must
  // count the full frame.
  const zorUInt32 n = pcm->numSamples;
  zorUInt64 t = total, d = delay;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    // An absent slot gets the reference rate, so its counter advances as well.
    const zorUInt32 rate = (pcm->speakerMask & (1u << slot)) ? pcm->sampleRate[slot] : ref;
    if (rate != ref) {
      if (ref != 0) t = scaleRounded(total, rate, ref);
    } else if (p->Max_Sample_Rate_Hz != rate && p->Max_Sample_Rate_Hz != 0 && ref != 0) {
      // With a maximum of 96000 and output at 48000, a total of 5001 becomes 2501 and a delay of
      // 1001 becomes 500.
      t = scaleRounded(total, ref, p->Max_Sample_Rate_Hz);
      d = scaleDown(delay, ref, p->Max_Sample_Rate_Hz);
    }
    zorCalculateQmfSamples(pcm, n, t, counters, d, slot);
  }
}

void zorCodecDelayControl(const ZORDecAuxBitstreamData *aux, zorFilePlayerStreamRecord *record,
                          zorPCMDescriptor *pcm) {
  if (!aux || !record || !pcm) return;
  if (aux->presentationValid && aux->presentation.isValid)
    zorCheckQmfDelay(pcm, &aux->presentation, record->counters);
}

void zorStreamRecordInitPrimary(zorFilePlayerStreamRecord *r, const ZORDecAuxBitstreamData *aux) {
  ZOR_CHECK_PTR_VOID(r);
  ZOR_CHECK_PTR_VOID(aux);
  if (r->isInitialised) return;
  r->sampleRate = 48000;
  // Without a timecode the record stays uninitialised, so a later call that has one can still fill
  // it in.
  if (!aux->timecodeValid) return;
  zorUInt64 start = aux->timecode.Start_Samples_Since_Midnight;
  r->endSample = aux->timecode.endSample;
  if (aux->presentationValid) {
    if (aux->presentation.Max_Sample_Rate_Hz != 0) r->sampleRate = aux->presentation.Max_Sample_Rate_Hz;
    // A start below the delay is kept as it is, since the unsigned subtraction would wrap.
    if (start >= aux->presentation.Codec_Delay_At_Max_Fs) start -= aux->presentation.Codec_Delay_At_Max_Fs;
  }
  r->startSample = start;
  r->currentSample = start;
  r->isInitialised = 1;
}

void zorStreamRecordInitSecondary(zorFilePlayerStreamRecord *r, ZORDecAuxBitstreamData *aux,
                                  const ZORDecAuxBitstreamData *primaryAux) {
  ZOR_CHECK_PTR_VOID(r);
  ZOR_CHECK_PTR_VOID(aux);
  ZOR_CHECK_PTR_VOID(primaryAux);
  // This return also keeps the delay in aux from being scaled a second time.
  if (r->isInitialised) return;
  r->sampleRate = 48000;
  if (!aux->timecodeValid) return;
  zorUInt64 start = aux->timecode.Start_Samples_Since_Midnight;
  zorUInt64 end = aux->timecode.endSample;
  if (aux->presentationValid && primaryAux->presentationValid) {
    const zorUInt32 secRate = aux->presentation.Max_Sample_Rate_Hz;
    const zorUInt32 primRate = primaryAux->presentation.Max_Sample_Rate_Hz;
    if (secRate != 0) r->sampleRate = secRate;
    if (primRate != secRate && primRate != 0 && secRate != 0) {
      // Positions at the primary's rate, so that the two can be compared.
      start = scaleRounded(start, primRate, secRate);
      end = scaleRounded(end, primRate, secRate);
      zorHDAudioPresentation &p = aux->presentation;
      if (p.Codec_Delay_At_Max_Fs != 0) {
        const zorUInt64 d = scaleRounded(p.Codec_Delay_At_Max_Fs, primRate, secRate);
        // The field takes 16 bits, so a larger result is capped at 65535. From 48000 to 96000 a
        // delay of 512 becomes 1024, and the subtraction below uses that new value.
        p.Codec_Delay_At_Max_Fs = d > 0xFFFF ? 0xFFFF : static_cast<zorUInt16>(d);
      }
    }
    if (start >= aux->presentation.Codec_Delay_At_Max_Fs) start -= aux->presentation.Codec_Delay_At_Max_Fs;
  }
  r->startSample = start;
  r->currentSample = start;
  r->endSample = end;
  r->isInitialised = 1;
}

zorInt32 zorSecondaryAlignFrame(const zorFilePlayerStreamRecord *primary,
                                const zorFilePlayerStreamRecord *secondary,
                                const ZORDecAuxBitstreamData *primaryAux,
                                const ZORDecAuxBitstreamData *secondaryAux, zorUInt64 *frame) {
  ZOR_CHECK_PTR(primary, 0);
  ZOR_CHECK_PTR(secondary, 0);
  ZOR_CHECK_PTR(primaryAux, 0);
  ZOR_CHECK_PTR(secondaryAux, 0);
  ZOR_CHECK_PTR(frame, 0);
  if (!primary->isInitialised || !secondary->isInitialised) return 0;
  if (!primaryAux->presentationValid || !secondaryAux->presentationValid) return 0;
  const zorUInt64 now = primary->currentSample;
  if (!(secondary->startSample < now && now <= secondary->endSample)) return 0;
  const zorUInt64 secRate = secondaryAux->presentation.Max_Sample_Rate_Hz;
  const zorUInt64 spf = secondaryAux->presentation.Samples_Per_Frame_At_Max_Fs;
  // One secondary frame in samples at the primary's rate.
  const zorUInt64 length = secRate == 0 ? 0 : scaleDown(spf, primary->sampleRate, secRate);
  // Also stops the division below when a rate or the frame size is 0.
  if (length == 0) return 0;
  // Frame k begins (k - 1) x length after the start, and rounding up picks the first frame that
  // begins at or after now: with length 512, both 1000 and 1024 elapsed samples give frame 3.
  const zorUInt64 elapsed = now - secondary->startSample;
  *frame = elapsed / length + (elapsed % length != 0) + 1;
  return 1;
}

// Returns 0 on every path; its effect is the new primary->currentSample, which moves only while a
// secondary is present and both records are initialised.
zorInt32 zorMixingTimecodeSyncControl(zorUInt32 secondaryPresent, zorFilePlayerStreamRecord *primary,
                                      const zorFilePlayerStreamRecord *secondary,
                                      const zorPCMDescriptor *pcm) {
  if (!primary || !secondary || !pcm) return 0;
  if (!secondaryPresent || !primary->isInitialised || !secondary->isInitialised) return 0;
  const zorUInt32 rate = lowestSlotRate(pcm, 1);
  zorUInt64 advance = pcm->numSamples;
  // 512 samples put out at 48000 advance a 96000 timeline by 1024.
  if (rate != primary->sampleRate && rate != 0) advance = scaleRounded(advance, primary->sampleRate, rate);
  primary->currentSample += advance;
  return 0;
}

zorInt32 zorSecondaryInSpan(const zorFilePlayerStreamRecord *primary,
                            const zorFilePlayerStreamRecord *secondary) {
  if (!primary || !secondary) return 1;
  if (!primary->isInitialised || !secondary->isInitialised) return 1;
  return secondary->currentSample <= primary->currentSample &&
                 primary->currentSample <= secondary->endSample
             ? 1
             : 0;
}

void zorStringToLower(char *text) {
  ZOR_CHECK_PTR_VOID(text);
  // The cast is needed because tolower is undefined for negative values other than EOF.
  for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

zorInt32 zorClassifyRealTimeTest(char *keyword) {
  // The array index is the returned code, so the order must stay.
  static const char *const kKeywords[10] = {"ad_fade",  "ad_pan",    "ad_front",    "ad_center",
                                            "ad_surround", "ad_user", "ca_front",   "ca_center",
                                            "ca_surround", "ca_user"};
  ZOR_CHECK_PTR(keyword, 10);
  // Rewrites the caller's buffer, so a string literal must not be passed in.
  zorStringToLower(keyword);
  for (zorInt32 i = 0; i < 10; ++i)
    if (std::strcmp(keyword, kKeywords[i]) == 0) return i;
  return 10;
}

}  // extern "C"
