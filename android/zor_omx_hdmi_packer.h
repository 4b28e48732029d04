/* High-bit-rate pass-through over HDMI I2S: each frame wrapped in a burst of
 * 16-bit little-endian samples (a 16-byte preamble, then one data chunk) for
 * one I2S line or four. The component keeps the packer in the core
 * digital-output state and does not drive it. */
#ifndef ZOR_OMX_HDMI_PACKER_H
#define ZOR_OMX_HDMI_PACKER_H

#include <cstdint>

struct omxZORDecContext;

#define ZOR_HDMI_PACKER_BUF_SINGLE 32776u
#define ZOR_HDMI_PACKER_BUF_FOUR 131104u
#define ZOR_HDMI_PACKER_PREAMBLE 16u
/* Pass-through wanted / core digital output (also after a failed set-up). */
#define ZOR_HDMI_PACKER_STATE_CORE 1u
#define ZOR_HDMI_PACKER_STATE_HD 2u

struct ZorhdHdmiPacker {
  uint32_t initialised;
  uint32_t samplesPerFrame, sampleRate;
  uint32_t alignFlag;
  uint32_t nFrmRep;
  uint32_t PackFrmSize;
  uint32_t FsI2S;
  uint32_t BitsPackI2S;
  uint32_t bufSize;
  uint8_t *buf;
  uint32_t packedLen;
  uint8_t fourI2S;
  uint32_t state;
};

/* The sixteen stream rates the families are looked up in. */
extern const uint32_t kZorHdmiSampleRates[16];

/* One line: I2S rate and burst period for the frame size, maximum sample
 * rate and samples per frame; 1, or 0 (logged) when the stream can't go. */
uint32_t InitSingleI2SModeFromPrimary(uint32_t frameBytes, uint32_t maxSampleRate, uint32_t samplesPerFrame,
                                      uint32_t *nFrmRep, uint32_t *PackFrmSize, uint32_t *FsI2S,
                                      uint32_t *BitsPackI2S);
/* Four lines (the frame size is not used). */
uint32_t InitFourI2SModeFromPrimary(uint32_t frameBytes, uint32_t maxSampleRate, uint32_t samplesPerFrame,
                                    uint32_t *nFrmRep, uint32_t *PackFrmSize, uint32_t *FsI2S,
                                    uint32_t *BitsPackI2S);
/* Writes the 16-byte preamble for chunks of lengths l1..l5; returns 16. */
uint32_t CreatePreamble(uint32_t bits, uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, uint32_t l5,
                        uint32_t selector, uint32_t period, uint32_t unused, uint8_t *buf, uint32_t alignFlag);
/* Writes chunk type t (0..4) with `length` data bytes; *packed = 4 + length
 * + fill to 16. The buffer must hold that much. 1, or 0 for length 0 or
 * t above 4. */
uint32_t PackChunkData(uint32_t t, const uint8_t *data, uint32_t length, uint8_t *buf, uint32_t *packed);
/* Reverses the bytes of every ceil(bits / 8)-byte word over `length`
 * rounded up to 4 (alignFlag set) or 16 bytes; the buffer must hold that. */
uint32_t ReverseByteOrder(uint8_t *buf, uint32_t length, uint32_t bits, uint32_t alignFlag);

/* Sets the packer up for the stream's timing when it changed (state HD
 * only), publishing the I2S rate, packed size and lane mode in the context
 * (null: nowhere). 1 when set up (or already). */
uint32_t zorOmxHdmiPackerSetUp(ZorhdHdmiPacker *packer, omxZORDecContext *ctx, uint32_t frameBytes,
                               uint32_t maxSampleRate, uint32_t samplesPerFrame);
/* Packs one frame into buf; packedLen is what was written (0: not packed:
 * no buffer, an empty frame, or one that does not fit the buffer or the
 * 16-bit lengths). The rest of the burst period is zeros. */
void zorOmxHdmiPackFrame(ZorhdHdmiPacker *packer, const uint8_t *frame, uint32_t frameBytes);
/* Frees the packing buffer. */
void zorOmxHdmiPackerRelease(ZorhdHdmiPacker *packer);

#endif
