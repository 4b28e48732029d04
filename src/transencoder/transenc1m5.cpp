// Trans-encoder interface: instance memory, set-up, frame header, bit packer
// and the frame loop.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transencoder/transenc1m5_filterbank.h"
#include "transencoder/transenc1m5_internal.h"

using namespace zortransenc;

extern "C" const char zor_transcoder_lib_version_string[] = "3.80.08.0";

namespace {

// Seed of the VQ index sequence: fixed, so that equal input gives equal frames.
constexpr zorUInt32 kVqSeed = 0x5A0Bu;

// std::aligned_alloc wants a size that is a multiple of the alignment, hence the rounding. The
// zero fill matters to ZORTransEnc1m5_Allocate, as layout does not set every instance field.
void *aligned_malloc(size_t size, size_t align) {
  // The heap's own alignment is not assumed: the block is aligned as asked.
  void *p = std::aligned_alloc(align, roundUp(size, align));
  if (p != nullptr) std::memset(p, 0, roundUp(size, align));
  return p;
}

void aligned_free(void *block) {
  if (block != nullptr) std::free(block);
}

// Hands out pool memory in 64-word steps; null when the pool is exhausted.
zorUInt32 *aligned_grab(ZORTransEnc1m5Instance *inst, zorUInt32 words) {
  // Rounds up to the next multiple of 64: with 70 words used, the next block starts at 128.
  const zorUInt32 start = (inst->poolUsed + 63u) & ~63u;
  // The start is tested first so that the subtraction cannot wrap below zero. There is no way to
  // give back a single block; set-up reclaims the whole pool by zeroing poolUsed.
  if (start > static_cast<zorUInt32>(kPoolWords) || words > kPoolWords - start) return nullptr;
  inst->poolUsed = start + words;
  return inst->pool + start;
}

// Leaves fromHeap alone: it stays 0 for caller memory, and ZORTransEnc1m5_Allocate sets it
// afterwards. The null analysis pointers let releaseBanks run before any bank exists.
void layout(ZORTransEnc1m5Instance *inst, zorUInt32 *pool, TransEncWork *work) {
  inst->pool = pool;
  inst->work = work;
  inst->poolUsed = 0;
  inst->channels = 0;
  inst->lfe = 0;
  inst->pcmBits = 0;
  inst->sampleRate = 0;
  inst->band64 = 0;
  inst->output = nullptr;
  inst->outputBytes = 0;
  inst->initialised = 0;
  inst->banksReady = 0;
  for (auto &a : inst->analysis) a = nullptr;
}

// Rates whose one halving (or none) gives a rate the header codes; the
// analysis keeps the lower half of the spectrum at most once.
bool rateSupported(zorInt32 rate) {
  return rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000;
}

// es is not checked, since Setup1536000 treats every value but 1 as off.
bool configSupported(const ZORTransEnc1m5Config *c) {
  return c->channels >= 1 && c->channels <= kMaxChannels && (c->lfe == 0 || c->lfe == 1) &&
         (c->pcmBits == 16 || c->pcmBits == 20 || c->pcmBits == 24) &&
         rateSupported(c->sampleRate);
}

// Each pointer is nulled once released, so a repeated call releases nothing twice and a partly
// built set is handled as well.
void releaseBanks(ZORTransEnc1m5Instance *inst) {
  for (auto &a : inst->analysis) {
    if (a != nullptr) filterBankRelease(a);
    a = nullptr;
  }
  inst->banksReady = 0;
}

// Takes the high half first, which gives stream order whatever the host's byte order: 0x7FFE8001
// becomes 0x7FFE, 0x8001. `out` must hold 2 * kFrameWords values.
void ZORTransEnc1m5_CopyFrameTo16Bit(const zorUInt32 *words, zorUInt16 *out) {
  for (int i = 0; i < kFrameWords; ++i) {
    out[2 * i] = static_cast<zorUInt16>(words[i] >> 16);
    out[2 * i + 1] = static_cast<zorUInt16>(words[i] & 0xFFFFu);
  }
}

}  // namespace

namespace zortransenc {

zorInt32 pack_cbits(zorUInt32 *frameWords, const zorInt8 *bytes, zorInt32 width, zorInt32 count,
                    zorInt32 freeBits, zorInt32 *wordIndex) {
  // Each byte is sign-extended before the cast, so -1 is passed on as 0xFFFFFFFF. The free-bit
  // count is threaded through the calls and returned; the next write must continue from it and
  // from the same wordIndex.
  for (zorInt32 i = 0; i < count; ++i)
    freeBits = pack_cbits_singleint(frameWords, static_cast<zorUInt32>(static_cast<zorInt32>(bytes[i])),
                                    width, freeBits, wordIndex);
  return freeBits;
}

void Setup1536000(TransEncSetup *setup, zorInt32 channels, zorInt32 lfe, zorInt32 pcmBits,
                  zorInt32 sampleRate, zorInt32 es) {
  static const zorInt32 kAmodeOfChannels[6] = {-1, 0, 2, 5, 8, 9};
  static const zorInt32 kPrimaryChannels[10] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};
  // Maps 1 to 5 channels to modes 0, 2, 5, 8 and 9, and kPrimaryChannels maps these back to the
  // same counts. A channel count out of range leaves amode as it was, which is 0 after the
  // clearing in ZORTransEnc1m5_Init.
  if (channels >= 1 && channels <= kMaxChannels) setup->amode = kAmodeOfChannels[channels];
  setup->aspf = 1;
  setup->sums = 0;
  setup->sumf = 0;
  setup->vqStart = kVqStart;
  setup->subbands = kSubbands;
  setup->cpf = 0;
  setup->fixedBit = 0;
  setup->dynf = 0;
  setup->timef = 0;
  setup->auxf = 0;
  setup->hdcd = 0;
  setup->hflag = 1;
  setup->vernum = 7;
  setup->chist = 1;
  setup->fsize = kFrameBytes;
  setup->subsubframes = 2;
  // The header carries the rate after halving: 96000 is coded as 48000 (code 13) and 88200 as
  // 44100 (code 8).
  zorInt32 rate = sampleRate;
  while (rate > 48000) rate /= 2;
  if (rate == 44100) {
    setup->sfreq = 8;
    setup->rate = 22;
  } else {
    setup->sfreq = 13;
    setup->rate = 24;
  }
  // The es variant applies only to five channels, mode 9. It picks 1, 3 or 5 for 16, 20 or 24
  // bits, against 0, 2 or 6 without it.
  const bool esCoded = es == 1 && setup->amode == 9;
  switch (pcmBits) {
    case 16: setup->pcmr = esCoded ? 1 : 0; break;
    case 20: setup->pcmr = esCoded ? 3 : 2; break;
    default: setup->pcmr = esCoded ? 5 : 6; break;
  }
  setup->lff = lfe == 1 ? 2 : 0;
  setup->primaryChannels =
      setup->amode >= 0 && setup->amode <= 9 ? kPrimaryChannels[setup->amode] : 1;
}

// Writes the fields in stream order through one lambda that carries the free bits and word index
// along, so adding, dropping or reordering a put shifts everything after it. With cpf 0 the length
// is 111 bits plus 45 per channel: 201 bits for two channels, 336 for five. The position is handed
// back for the subframe data to continue from.
zorInt32 PackFrmHeader(zorUInt32 *frameWords, zorInt32 *freeBitsOut, zorInt32 *wordIndexOut,
                       const TransEncSetup *setup) {
  zorInt32 wi = 0;
  zorInt32 fb = 32;
  auto put = [&](zorUInt32 v, zorInt32 width) { fb = pack_cbits_singleint(frameWords, v, width, fb, &wi); };
  put(kSyncWord >> 16, 16);
  put(kSyncWord & 0xFFFFu, 16);
  put(1, 1);                   // FTYPE: normal frame
  put(31, 5);                  // SHORT
  put(setup->cpf, 1);
  // Stored less one, like FSIZE below. 15 stands for 512 samples, which is also right for 1024
  // input samples at a double rate, since those are coded at half rate.
  put(15, 7);                  // NBLKS: 16 blocks of 32 samples
  put(setup->fsize - 1, 14);
  put(setup->amode, 6);
  put(setup->sfreq, 4);
  put(setup->rate, 5);
  put(setup->fixedBit, 1);
  put(setup->dynf, 1);
  put(setup->timef, 1);
  put(setup->auxf, 1);
  put(setup->hdcd, 1);
  put(0, 3);                   // EXT_AUDIO_ID
  put(0, 1);                   // EXT_AUDIO
  put(setup->aspf, 1);
  put(setup->lff, 2);
  put(setup->hflag, 1);
  if (setup->cpf == 1) put(0xFFFF, 16);
  put(0, 1);                   // FILTS
  put(setup->vernum, 4);
  put(setup->chist, 2);
  put(setup->pcmr, 3);
  put(setup->sumf, 1);
  put(setup->sums, 1);
  put(0, 4);                   // DIALNORM
  // Primary audio coding header.
  const zorInt32 ch = setup->primaryChannels;
  put(0, 4);                   // SUBFS: one subframe
  put(ch - 1, 3);
  // Each field is written for all channels before the next field starts. Subbands are stored less
  // 2 and the VQ start less 1.
  for (zorInt32 c = 0; c < ch; ++c) put(setup->subbands - 2, 5);
  for (zorInt32 c = 0; c < ch; ++c) put(setup->vqStart - 1, 5);
  for (zorInt32 c = 0; c < ch; ++c) put(0, 3);   // JOINX
  for (zorInt32 c = 0; c < ch; ++c) put(3, 2);   // THUFF: 2-bit codes
  for (zorInt32 c = 0; c < ch; ++c) put(6, 3);   // SHUFF: 7-bit indexes
  for (zorInt32 c = 0; c < ch; ++c) put(6, 3);   // BHUFF: 5-bit ABITS
  // Code book selects: every slot escapes to block or linear codes.
  for (zorInt32 c = 0; c < ch; ++c) put(1, 1);
  // With the single bit of slot 0, slots 1 to 4 at 2 bits and slots 5 to 9 at 3 bits make 24 bits
  // of selects per channel.
  for (zorInt32 slot = 1; slot <= 4; ++slot)
    for (zorInt32 c = 0; c < ch; ++c) put(3, 2);
  for (zorInt32 slot = 5; slot <= 9; ++slot)
    for (zorInt32 c = 0; c < ch; ++c) put(7, 3);
  if (setup->cpf == 1) put(0xFFFF, 16);
  *freeBitsOut = fb;
  *wordIndexOut = wi;
  return bitPosition(fb, wi);
}

// The same arithmetic as POSIX srand48 and lrand48, but with the state in the caller's variable,
// so each instance has its own sequence and other users of the C library generator cannot disturb
// it.
void seedVqRandom(zorUInt64 *state, zorUInt32 seed) {
  *state = (static_cast<zorUInt64>(seed) << 16) | 0x330Eu;
}

// Advances the 48-bit state in place and returns 0 to 1023. The product may wrap at 64 bits
// without harm, because only its low 48 bits are kept.
zorUInt32 nextVqIndex(zorUInt64 *state) {
  *state = (*state * 0x5DEECE66DULL + 0xBu) & ((1ULL << 48) - 1u);
  // The generator's 31-bit output is bits 47..17; its low 10 bits are the index.
  return static_cast<zorUInt32>(*state >> 17) & 1023u;
}

}  // namespace zortransenc

extern "C" {

zorUInt32 ZORTransEnc1m5_Sizeof(zorUInt32 *alignmentOut) {
  if (alignmentOut != nullptr) *alignmentOut = kAlignment;
  return static_cast<zorUInt32>(kTotalBytes);
}

// Carves one caller-owned block into instance, pool and work area, in that order. Only the
// instance part is cleared; ZORTransEnc1m5_Init resets the pool and work contents it depends on.
// fromHeap stays 0, so ZORTransEnc1m5_Free leaves the block to its owner.
ZORTransEnc1m5Instance *ZORTransEnc1m5_Initialize(void *memory) {
  if (memory == nullptr || (reinterpret_cast<uintptr_t>(memory) & (kAlignment - 1)) != 0)
    return nullptr;
  auto *base = static_cast<zorUInt8 *>(memory);
  std::memset(base, 0, kInstanceBytes);
  auto *inst = reinterpret_cast<ZORTransEnc1m5Instance *>(base);
  layout(inst, reinterpret_cast<zorUInt32 *>(base + kInstanceBytes),
         reinterpret_cast<TransEncWork *>(base + kInstanceBytes + kPoolBytes));
  return inst;
}

ZORTransEnc1m5Instance *ZORTransEnc1m5_Allocate(void) {
  auto *inst = static_cast<ZORTransEnc1m5Instance *>(aligned_malloc(sizeof(ZORTransEnc1m5Instance), kAlignment));
  if (inst == nullptr) return nullptr;
  auto *pool = static_cast<zorUInt32 *>(aligned_malloc(kPoolBytes, kAlignment));
  auto *work = static_cast<TransEncWork *>(aligned_malloc(sizeof(TransEncWork), kAlignment));
  // Either pointer may be null here, which aligned_free accepts, so a partial failure gives back
  // whatever was obtained.
  if (pool == nullptr || work == nullptr) {
    aligned_free(pool);
    aligned_free(work);
    aligned_free(inst);
    return nullptr;
  }
  layout(inst, pool, work);
  inst->fromHeap = 1;
  return inst;
}

// Must succeed before frames can be encoded. With reinitialise 0 on a ready instance the rest of
// the config is ignored, so a changed rate or channel count takes effect only with reinitialise
// non-zero.
zorInt32 ZORTransEnc1m5_Init(ZORTransEnc1m5Instance *inst, const ZORTransEnc1m5Config *config) {
  if (inst == nullptr || config == nullptr) return 0;
  // Keeping the set-up needs the filter banks that Deinitialize released.
  if (config->reinitialise == 0 && inst->initialised == 1 && inst->banksReady == 1) return 1;
  if (!configSupported(config)) {
    releaseBanks(inst);
    inst->initialised = 0;
    return 0;
  }
  // The banks are set up in analysisStorage inside the instance, so old ones must be released
  // before that storage is used again.
  releaseBanks(inst);
  inst->channels = config->channels;
  inst->lfe = config->lfe;
  inst->pcmBits = config->pcmBits;
  inst->sampleRate = config->sampleRate;
  inst->es = config->es;
  inst->outputBytes = 0;
  // Stays 0 until the last step, so that a failure on the way leaves an instance that
  // ZORTransEnc1m5_Encode_Frame refuses.
  inst->initialised = 0;
  inst->frameCount = 0;
  inst->band64 = config->sampleRate > 48000 ? 1u : 0u;
  inst->frameLength = inst->band64 ? 1024u : 512u;
  // Hands the whole pool out anew, which is why the set-up block has to be cleared again below: it
  // can hold data from an earlier run.
  inst->poolUsed = 0;

  const zorUInt32 setupWords = static_cast<zorUInt32>((sizeof(TransEncSetup) + 3) / 4);
  inst->setup = reinterpret_cast<TransEncSetup *>(aligned_grab(inst, setupWords));
  if (inst->setup == nullptr) return 0;
  std::memset(inst->setup, 0, sizeof(TransEncSetup));

  TransEncWork *work = inst->work;
  std::memset(work->codeWidths, 0, sizeof(work->codeWidths));
  std::memset(work->bandRecord, 0, sizeof(work->bandRecord));
  std::memset(work->lfeState, 0, sizeof(work->lfeState));
  std::memset(inst->frameWords, 0, sizeof(inst->frameWords));
  DecimateInit(inst);
  deriveStems(work->predictorStems);
  seedVqRandom(&inst->vqRandom, kVqSeed);

  Setup1536000(inst->setup, inst->channels, inst->lfe, inst->pcmBits, inst->sampleRate, inst->es);
  zorInt32 freeBits = 32, wordIndex = 0;
  // The header is packed once and stays in frameWords for every frame. The saved word index and
  // free bits mark where it ends.
  inst->headerBits = static_cast<zorUInt32>(PackFrmHeader(inst->frameWords, &freeBits, &wordIndex, inst->setup));
  inst->headerFreeBits = freeBits;
  inst->headerWord = wordIndex;
  // Keeps the header's bits in the word it shares with the payload. A 201-bit header ends 9 bits
  // into word 6 with 23 free, giving 0xFF800000. With 32 free bits the shift would be undefined,
  // and the mask is 0 because the word holds no header bits.
  inst->headerMask = freeBits >= 32 ? 0u : (0xFFFFFFFFu << freeBits);

  inst->frameBuffer = aligned_grab(inst, kFrameBufferWords);
  if (inst->frameBuffer == nullptr) return 0;

  for (zorInt32 c = 0; c < inst->channels; ++c) {
    void *bank = filterBankSetUp(inst->analysisStorage[c], sizeof(inst->analysisStorage[c]),
                                 inst->band64 ? 64 : 32);
    if (bank == nullptr) {
      releaseBanks(inst);
      return 0;
    }
    inst->analysis[c] = bank;
  }
  inst->banksReady = 1;
  inst->initialised = 1;
  return 1;
}

// Each input must hold inst->frameLength samples, 512 or 1024; the frameLength argument is
// ignored. Returns the bit count from Encode, or 0 on a failed check or analysis, in which case
// bytesOut is not written.
zorInt32 ZORTransEnc1m5_Encode_Frame(ZORTransEnc1m5Instance *inst, const zorInt32 *const *inputs,
                                     zorUInt16 *output, zorInt32 frameLength, zorUInt32 *bytesOut) {
  (void)frameLength;
  if (inst == nullptr || inputs == nullptr || output == nullptr || bytesOut == nullptr) return 0;
  if (inst->initialised != 1 || inst->banksReady != 1) return 0;
  for (zorInt32 c = 0; c < inst->channels + inst->lfe; ++c)
    if (inputs[c] == nullptr) return 0;
  inst->output = output;
  // Clears the previous frame's payload bits from the word where the header ends.
  inst->frameWords[inst->headerWord] &= inst->headerMask;

  TransEncWork *work = inst->work;
  // A half is 256 input samples, or 512 with 64 bands, yet fills 256 subband samples either way:
  // at double rates only the lower half of the spectrum is kept.
  const zorInt32 half = static_cast<zorInt32>(inst->frameLength / 2);
  for (zorInt32 c = 0; c < inst->channels; ++c) {
    for (zorInt32 h = 0; h < 2; ++h) {
      const zorInt32 *in = inputs[c] + h * half;
      zorInt32 *out = work->subbandSamples[c] + 256 * h;
      if (!filterBankAnalyse(inst->analysis[c], in, out, half, inst->band64 != 0)) return 0;
    }
  }
  const zorInt32 *lfeInput = nullptr;
  if (inst->lfe == 1) {
    // The LFE signal is the input after the main channels. At double rates it is halved first, so
    // Encode gets it at the coded rate.
    lfeInput = inputs[inst->channels];
    if (inst->band64) {
      DecimateLFE(inst, lfeInput);
      lfeInput = inst->lfeHalfRate;
    }
  }
  inst->frameCount += 1;
  const zorInt32 bits = Encode(inst, lfeInput);
  ZORTransEnc1m5_CopyFrameTo16Bit(inst->frameWords, output);
  // The frame size is fixed: the byte count is the same however many bits Encode used.
  inst->outputBytes = kFrameWords * 4;
  *bytesOut = inst->outputBytes;
  return bits;
}

zorInt32 ZORTransEnc1m5_GetEncodeFrame_FSIZE(const ZORTransEnc1m5Instance *inst, zorUInt32 *fsizeOut) {
  // Still answers after ZORTransEnc1m5_Deinitialize, which leaves `initialised` and the set-up
  // block in place.
  if (inst == nullptr || inst->initialised != 1) return 0;
  if (fsizeOut != nullptr) *fsizeOut = static_cast<zorUInt32>(inst->setup->fsize);
  return 1;
}

// Releases only the filter banks. Encoding is refused from then on, and the next
// ZORTransEnc1m5_Init does a full set-up even with reinitialise 0.
zorInt32 ZORTransEnc1m5_Deinitialize(ZORTransEnc1m5Instance *inst) {
  if (inst == nullptr) return 0;
  releaseBanks(inst);
  return 1;
}

zorInt32 ZORTransEnc1m5_Free(ZORTransEnc1m5Instance *inst) {
  if (inst == nullptr) return 1;
  ZORTransEnc1m5_Deinitialize(inst);
  // Only heap instances own their memory. The pool and work pointers live in the instance, so it
  // must be freed last.
  if (inst->fromHeap == 1) {
    aligned_free(inst->pool);
    aligned_free(inst->work);
    aligned_free(inst);
  }
  return 1;
}

const char *ZORTransEnc1m5_GetVersion(void) { return zor_transcoder_lib_version_string; }

}  // extern "C"
