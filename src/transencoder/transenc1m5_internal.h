// Internal layout of the 1.5 Mbit/s trans-encoder: the instance, its set-up
// record and work area, and the stages of one frame. Shared by the sources of
// this module, the trans-encoder adapter and the white-box tests.
#pragma once

#include "zor_transenc1m5.h"
#include "zor_fixed.h"
#include "zor_types.h"

namespace zortransenc {

constexpr int kMaxChannels = 5;
constexpr int kSubbands = 32;
constexpr int kVqStart = 30;          // subbands 30, 31: high-frequency VQ
constexpr int kSamplesPerBand = 16;   // per frame: two subsubframes of 8
constexpr int kFrameWords = 512;      // packed frame, 32-bit words
constexpr int kFrameBits = kFrameWords * 32;
constexpr int kFrameBytes = 2032;     // FSIZE + 1
constexpr int kFrameBitBudget = 16209;
constexpr int kPoolWords = 65536;
constexpr int kFrameBufferWords = 2048;
constexpr int kLfeCodes = 8;
constexpr int kLfeTaps = 16;          // half-rate FIR
constexpr int kLfeIirSections = 3;
constexpr int kMaxAbits = 26;
constexpr zorUInt32 kSyncWord = 0x7FFE8001u;

// Storage for one 64-band analysis object (the filter bank reports its own
// size; Init refuses to run if it ever exceeds this).
constexpr int kFilterBankBytes = 4608;

// The fixed frame parameters of one stream.
struct TransEncSetup {
  zorInt32 aspf;
  zorInt32 sums;
  zorInt32 sumf;
  zorInt32 vqStart;
  zorInt32 subbands;
  zorInt32 lff;
  zorInt32 amode;
  zorInt32 cpf;
  zorInt32 fixedBit;
  zorInt32 dynf;
  zorInt32 timef;
  zorInt32 auxf;
  zorInt32 hdcd;
  zorInt32 hflag;
  zorInt32 vernum;
  zorInt32 chist;
  zorInt32 sfreq;
  zorInt32 rate;
  zorInt32 fsize;
  zorInt32 pcmr;
  zorInt32 primaryChannels;
  zorInt32 subsubframes;
};

// Per-frame and carried coding state of all main channels.
struct TransEncWork {
  // Two analysis halves of 256, each subband-major: sample k of band b of
  // half h at 256 h + 8 b + k.
  zorInt32 subbandSamples[kMaxChannels][512];
  zorUInt8 abits[kMaxChannels][kSubbands];
  zorUInt8 scaleIndex[kMaxChannels][kSubbands][2];
  zorUInt8 transient[kMaxChannels][kSubbands];
  zorUInt8 predicted[kMaxChannels][kSubbands];
  zorInt32 pvq[kMaxChannels][kSubbands];
  zorInt16 predictor[kMaxChannels][kSubbands][4];
  // r[0..3] reconstructed history of the previous frame, r[4..19] this frame.
  zorInt32 bandRecord[kMaxChannels][kSubbands][20];
  // At 256 s + 8 b + k for subsubframe s.
  zorInt32 codes[kMaxChannels][512];
  zorInt32 codeWidths[kMaxChannels][512];
  // Levels: RMS pair (second only for transients) and the one the bit
  // allocation ranks; the allocation overwrites rmsSel with its levels.
  zorUInt32 rmsPairs[kMaxChannels][kSubbands][2];
  zorInt32 rmsSel[kMaxChannels][kSubbands];
  zorInt32 lfeSamples[kLfeCodes];
  zorInt32 lfeState[kLfeIirSections * 6];
  zorUInt8 lfeScaleIndex;
  // One stem per group of 64 predictor vectors (the group's rounded mean),
  // for the first stage of the tree search; derived at Init.
  zorInt16 predictorStems[64][4];
  // The half-rate LFE stage's input: 16 samples of history, then the frame.
  zorInt32 lfeSequence[kLfeTaps + 1024];
};

}  // namespace zortransenc

struct ZORTransEnc1m5Instance {
  zorUInt32 frameWords[zortransenc::kFrameWords];
  zortransenc::TransEncSetup *setup;
  zortransenc::TransEncWork *work;
  void *analysis[zortransenc::kMaxChannels];  // zor_flib_cmfb_i32_t objects
  alignas(16) zorUInt8 analysisStorage[zortransenc::kMaxChannels][zortransenc::kFilterBankBytes];
  zorInt32 lfeHalfRate[512];
  // Last 16 LFE input samples of the previous frame (half-rate stage).
  zorInt32 lfeHistory[zortransenc::kLfeTaps];
  zorInt32 channels;
  zorInt32 lfe;
  zorInt32 pcmBits;
  zorInt32 sampleRate;
  zorUInt32 headerBits;
  zorInt32 headerFreeBits;
  zorInt32 headerWord;
  zorUInt32 headerMask;
  zorUInt32 frameCount;
  zorUInt16 *output;
  zorUInt32 outputBytes;
  zorUInt32 initialised;
  zorUInt32 poolUsed;
  zorUInt32 band64;
  zorUInt32 *pool;
  zorUInt32 *frameBuffer;
  zorUInt32 frameLength;
  zorInt32 es;
  // Filter banks are set up (cleared by Deinitialize).
  zorUInt32 banksReady;
  // State of the generator of the high-frequency VQ indexes (48-bit linear
  // congruential sequence), seeded by Init.
  zorUInt64 vqRandom;
  zorUInt32 fromHeap;
};

namespace zortransenc {

// Layout of one instance block: the fixed part, the pool, the work area.
constexpr zorUInt32 kAlignment = 16;
constexpr size_t roundUp(size_t v, size_t a) { return (v + a - 1) / a * a; }
constexpr size_t kInstanceBytes = roundUp(sizeof(ZORTransEnc1m5Instance), kAlignment);
constexpr size_t kPoolBytes = static_cast<size_t>(kPoolWords) * sizeof(zorUInt32);
constexpr size_t kWorkBytes = roundUp(sizeof(TransEncWork), kAlignment);
constexpr size_t kTotalBytes = kInstanceBytes + kPoolBytes + kWorkBytes;


// Bit packer: writes the low `width` bits of value at (freeBits, wordIndex),
// most significant bit first, and returns the new free-bit count. A word
// outside the 512 of the frame is never written; the position still moves,
// so lengths stay exact.
inline zorInt32 pack_cbits_singleint(zorUInt32 *frameWords, zorUInt32 value, zorInt32 width,
                              zorInt32 freeBits, zorInt32 *wordIndex) {
  if (width <= 0) return freeBits;
  if (width < 32) value &= (1u << width) - 1u;
  const zorInt32 w = *wordIndex;
  const bool inFrame = w >= 0 && w < kFrameWords;
  if (width < freeBits) {
    const zorInt32 shift = freeBits - width;
    if (inFrame) {
      if (freeBits == 32)
        frameWords[w] = value << shift;
      else
        frameWords[w] |= value << shift;
    }
    return shift;
  }
  if (width == freeBits) {
    if (inFrame) {
      if (freeBits == 32)
        frameWords[w] = value;
      else
        frameWords[w] |= value;
    }
    *wordIndex = w + 1;
    return 32;
  }
  // Straddles two words.
  const zorInt32 rest = width - freeBits;
  if (inFrame) {
    if (freeBits == 32)
      frameWords[w] = value >> rest;
    else
      frameWords[w] |= value >> rest;
  }
  if (w + 1 >= 0 && w + 1 < kFrameWords) frameWords[w + 1] = value << (32 - rest);
  *wordIndex = w + 1;
  return 32 - rest;
}
// count values (0..127) of one width.
zorInt32 pack_cbits(zorUInt32 *frameWords, const zorInt8 *bytes, zorInt32 width, zorInt32 count,
                    zorInt32 freeBits, zorInt32 *wordIndex);

// Bits from the start of the frame to a packing position.
inline zorInt32 bitPosition(zorInt32 freeBits, zorInt32 wordIndex) {
  return wordIndex * 32 + (32 - freeBits);
}

void Setup1536000(TransEncSetup *setup, zorInt32 channels, zorInt32 lfe, zorInt32 pcmBits,
                  zorInt32 sampleRate, zorInt32 es);
// Packs the frame header and the primary audio coding header from bit 0;
// stores the position after it; returns its length in bits.
zorInt32 PackFrmHeader(zorUInt32 *frameWords, zorInt32 *freeBitsOut, zorInt32 *wordIndexOut,
                       const TransEncSetup *setup);

// Codes one frame after the header; returns headerBits + subframe bits.
zorInt32 Encode(ZORTransEnc1m5Instance *inst, const zorInt32 *lfeInput);

// Analysis stages (exposed for tests).
zorInt32 ZORTransEnc_RMS_Transient(const TransEncSetup *setup, TransEncWork *work,
                                   zorInt32 channels);
zorInt32 search(zorUInt64 doubledRms);
zorInt32 block_encode(const zorInt32 *values, zorInt32 levels, zorInt32 offset);
zorUInt32 fixsqrt64(zorInt64 value);
zorUInt32 isqrtU64(zorUInt64 value);  // floor of the square root
void zorTranscode_lpc(const zorInt32 *window, zorInt32 *coefficientsOut);
zorInt32 lpc_div(zorInt64 numerator, zorInt64 denominator);
zorInt32 zorEnc_LPC_VQSearch(const zorInt16 (*stems)[4], const zorInt16 *target);
// One stage of the search; reference 1 selects the plain scalar form, 0 the
// vector form chosen at run time.
zorInt32 zorEnc_NearestOf64(const zorInt16 (*set)[4], const zorInt16 *target, zorInt32 reference);
zorUInt64 zorTranscode_ForwardADPCMLossy(const zorInt32 *window, const zorInt16 *coefficients);
void deriveStems(zorInt16 (*stems)[4]);

// Bit allocation.
zorInt32 zorEnc_Get4xLog2(zorInt64 x);
zorInt32 Calc_base_bits(zorUInt8 (*abitsOut)[kSubbands], zorInt32 channels, zorInt32 amode);
void ZORTransEnc_BitAllocation(zorInt32 headerBits, const TransEncSetup *setup, TransEncWork *work,
                               zorInt32 transientCount, zorInt32 predictedCount);
// Fixed cost of a frame apart from its audio codes (exposed for tests).
zorInt32 fixedCost(zorInt32 headerBits, const TransEncSetup *setup, zorInt32 transientCount,
                   zorInt32 predictedCount);
extern const zorInt32 kAbitsCost[28];

// LFE.
void DecimateInit(ZORTransEnc1m5Instance *inst);
void DecimateLFE(ZORTransEnc1m5Instance *inst, const zorInt32 *lfeInput);
void IIR(const zorInt32 *lfeInput, const TransEncSetup *setup, TransEncWork *work);
void quantiseLfe(TransEncWork *work);

// Subframe and false-sync check.
zorInt32 PackSubFrames(zorUInt32 *frameWords, zorInt32 *freeBits, zorInt32 *wordIndex,
                       const TransEncSetup *setup, TransEncWork *work, zorInt32 channels,
                       zorUInt64 *random);
// Zeroes the frame after its last bit, so that no stale data of earlier
// frames (checked only within their own length) stays inside it.
void clearTail(zorUInt32 *frameWords, zorInt32 totalBits);
// Index of the first word (from 1) that is, or starts on its low half, a
// sync word within the first totalBits / 32 words; -1 when there is none.
zorInt32 findFalseSync(const zorUInt32 *frameWords, zorInt32 totalBits);
// Scans the packed frame and, while it carries a false sync, marks one more
// subband transient and packs the subframe again. Returns the new total.
zorInt32 resolveFalseSync(zorUInt32 *frameWords, zorInt32 headerBits, zorInt32 subframeBits,
                          zorInt32 freeBits, zorInt32 wordIndex, const TransEncSetup *setup,
                          TransEncWork *work, zorInt32 channels, zorUInt64 randomBefore,
                          zorUInt64 *random);

// High-frequency VQ index generator: the 48-bit linear congruential sequence
// of the POSIX rand48 family, per instance.
void seedVqRandom(zorUInt64 *state, zorUInt32 seed);
zorUInt32 nextVqIndex(zorUInt64 *state);

// Arithmetic helpers.
using zor::fx::clampInt;
using zor::fx::sat24;
using zor::fx::sat32;

}  // namespace zortransenc
