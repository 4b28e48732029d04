/* IEC 61937 burst packing for a two-channel 16-bit digital link: the core of
 * each decoded frame passed through, or the trans-encoder's queued frames,
 * laid into the left and right slots of a PCM descriptor as one 16-bit word
 * (sign-extended in a 32-bit slot) per sample period.
 *
 * The controller never writes more than ZOR_SPDIF_BUFFER_WORDS words into
 * either buffer: a request for more is cut at that capacity. */
#ifndef ZOR_SPDIF_OUTPUT_H
#define ZOR_SPDIF_OUTPUT_H

#include "common/zor_bitstream.h"
#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

/* Words of each of the two output buffers the caller hands the controller:
 * a whole 4096-sample frame in one share, or two queued trans-encoded
 * bursts of 512 pairs. */
#define ZOR_SPDIF_BUFFER_WORDS 4096

/* Burst kinds of zorSPDIFPrepareIECHeader. */
enum {
  ZOR_SPDIF_BURST_512 = 0,  /* data type 11: 512-sample cores, trans-encoded frames */
  ZOR_SPDIF_BURST_1024 = 1, /* data type 12 */
  ZOR_SPDIF_BURST_2048 = 2, /* data type 13 */
  ZOR_SPDIF_BURST_TYPE_IV = 3 /* data type 17, period code in bits 8..15 */
};

#define ZOR_SPDIF_PA 0xF872u
#define ZOR_SPDIF_PB 0x4E1Fu

ZOR_EXTERN_C_BEGIN

struct zorAssetSegments;
struct zorTransEncoderState;

typedef struct zorSPDIFController {
  zorBitstreamSegment clone;   /* the current frame's core; the payload is read through it */
  zorUInt32 corePresent;       /* the current frame has a core segment */
  zorUInt32 coreFromSubstream; /* that core came from an extension-substream asset */
  zorUInt32 stream14Bit;       /* the core segment is in 14-bit mode */
  zorUInt32 samplesPerFrame;   /* (NBLKS + 1) x 32; 0 while no usable frame is set up */
  zorPCMDescriptor output;     /* slots 1 (left) and 2 (right) carry the burst words */
  zorUInt16 preamble[4];       /* Pa Pb Pc Pd; all zero when the frame gets no header */
  /* Payload bytes of the current core still to be sent (16-bit stream):
   * the core's FSIZE + 1 bytes from its first byte; words after them are 0. */
  zorUInt32 payloadBytesLeft;
} zorSPDIFController;

/* Clears the controller and sets its output descriptor up over the two
 * buffers (buffers[0] left, buffers[1] right, ZOR_SPDIF_BUFFER_WORDS each). */
void zorSPDIFInitialiseController(zorSPDIFController *controller, zorInt32 *const buffers[2]);

/* Clears the descriptor; slots 1 and 2 get 16 bits, 48000 Hz and the two
 * buffers (cleared), the speaker mask 0x6. */
void zorSPDIFInitialiseOutputDescriptor(zorPCMDescriptor *descriptor, zorInt32 *const buffers[2]);

/* Takes the core of a new frame (core substream first, else the extension
 * substream's). A frame that cannot be sent (no core, NBLKS below 5, an
 * unknown rate code, a segment too short for its header) leaves
 * samplesPerFrame 0, so its shares give no pairs. */
void zorSPDIFSetupCoreSegmentPointer(zorSPDIFController *controller,
                                     const struct zorAssetSegments *segments);

/* Writes share `index` of `parts` equal shares of the current frame's burst
 * and sets output.numSamples to the pairs written (0 without a core or for
 * parts 0). Shares continue the payload where the previous one stopped. */
void zorSPDIFPrepareSubSubFrameOutput(zorSPDIFController *controller, zorUInt32 index,
                                      zorUInt32 parts);

/* The whole frame in one share. */
void zorSPDIFPrepareFrameOutput(zorSPDIFController *controller);

/* Writes every frame queued in the trans-encoder adapter, each as one burst
 * (with its preamble when withPreamble is non-zero, else two zero pairs in
 * its place), and empties the queue. */
void zorSPDIFPrepareTranscoderOutput(zorSPDIFController *controller,
                                     struct zorTransEncoderState *transEncoder,
                                     zorUInt32 withPreamble);

/* Two pairs of zero words: a blank preamble. */
void zorSPDIFPrepareBlankIECHeaderOutput(zorSPDIFController *controller);

/* Fills controller->preamble for a burst of `kind` carrying lengthBytes of
 * payload in a period of periodBytes. */
void zorSPDIFPrepareIECHeader(zorSPDIFController *controller, zorUInt32 kind,
                              zorUInt32 lengthBytes, zorUInt32 periodBytes);

/* 1 and the rate in Hz for a known core SFREQ code; else 0, rate 0 and
 * "Unknown Sampling Rate %d". */
zorInt32 zorSPDIFConvertSFREQ(zorUInt32 code, zorUInt32 *rateOut);

ZOR_EXTERN_C_END

#endif
