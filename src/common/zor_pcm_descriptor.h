/* The record by which decoded PCM travels between the decoders, the player's
 * processing steps and the caller. It describes channel buffers and never
 * owns them. Slot n carries the channel of speaker-mask bit n. */
#ifndef ZOR_PCM_DESCRIPTOR_H
#define ZOR_PCM_DESCRIPTOR_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_PCM_NUM_SLOTS 29

/* Channel slots (speaker-mask bit = 1 << slot). */
enum {
  ZOR_PCM_SLOT_C = 0,
  ZOR_PCM_SLOT_L = 1,
  ZOR_PCM_SLOT_R = 2,
  ZOR_PCM_SLOT_LS = 3,
  ZOR_PCM_SLOT_RS = 4,
  ZOR_PCM_SLOT_LFE1 = 5,
  ZOR_PCM_SLOT_CS = 6,
  ZOR_PCM_SLOT_LSR = 7,
  ZOR_PCM_SLOT_RSR = 8,
  ZOR_PCM_SLOT_LSS = 9,
  ZOR_PCM_SLOT_RSS = 10,
  ZOR_PCM_SLOT_LC = 11,
  ZOR_PCM_SLOT_RC = 12,
  ZOR_PCM_SLOT_LH = 13,
  ZOR_PCM_SLOT_CH = 14,
  ZOR_PCM_SLOT_RH = 15,
  ZOR_PCM_SLOT_LFE2 = 16,
  ZOR_PCM_SLOT_LW = 17,
  ZOR_PCM_SLOT_RW = 18,
  ZOR_PCM_SLOT_OH = 19,
  ZOR_PCM_SLOT_LHS = 20,
  ZOR_PCM_SLOT_RHS = 21,
  ZOR_PCM_SLOT_CHR = 22,
  ZOR_PCM_SLOT_LHR = 23,
  ZOR_PCM_SLOT_RHR = 24,
  ZOR_PCM_SLOT_CLF = 25,
  ZOR_PCM_SLOT_LLF = 26,
  ZOR_PCM_SLOT_RLF = 27,
  ZOR_PCM_SLOT_NONE = 28 /* no speaker position */
};

/* Speaker-out value asking for matrix-encoded Lt/Rt stereo in slots 1 and 2. */
#define ZOR_SPEAKER_OUT_LTRT 0x30000000u

/* flags */
#define ZOR_PCM_FLAG_NOT_ONE_TO_ONE 0x1u /* channels not mapped one-to-one to speakers */
#define ZOR_PCM_FLAG_LTRT 0x2u           /* slots 1 and 2 hold an Lt/Rt pair */

typedef struct zorPCMDescriptor {
  zorUInt16 bitWidth[ZOR_PCM_NUM_SLOTS];   /* bits per sample; 0 if never used */
  zorUInt32 sampleRate[ZOR_PCM_NUM_SLOTS]; /* Hz; 0 if never used */
  zorUInt32 speakerMask;                   /* bit n: slot n carries a channel */
  zorUInt32 numSamples;                    /* samples in every present slot */
  zorInt32 *sampleBuffer[ZOR_PCM_NUM_SLOTS]; /* right-aligned, sign-extended */
  zorUInt32 flags;
} zorPCMDescriptor;

ZOR_EXTERN_C_END

#endif
