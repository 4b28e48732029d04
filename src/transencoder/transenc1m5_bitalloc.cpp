// Bit allocation within the frame budget: a template by channel arrangement,
// then greedy steps to the subbands whose level most exceeds their
// resolution, through a bucketed priority queue of 128 levels.
#include "transencoder/transenc1m5_internal.h"

namespace zortransenc {

namespace {

constexpr int kBuckets = 128;
constexpr int kNodes = kMaxChannels * kVqStart;

// Extra bits of one more ABITS step, and how far it lowers the priority
// (one bit of resolution is 8 level units).
constexpr zorInt32 kIncAbits[26] = {28, 12, 8, 4, 8, 8, 8, 4, 16, 16, 16, 16, 16,
                                    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr zorInt32 kIncNsr[26] = {14, 6, 4, 2, 4, 4, 4, 2, 8, 8, 8, 8, 8,
                                  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// Mantissa boundaries 2^(k/4 + 1/8) in Q31, rounded up: an integer mantissa
// is at or above the real boundary exactly when it is at or above these.
constexpr zorUInt64 kQuarterOctave[4] = {2341847524ULL, 2784941738ULL, 3311872530ULL, 3938502376ULL};

zorInt32 templateAbits(zorInt32 amode, int b) {
  static const zorInt32 kMono[7] = {26, 26, 26, 26, 26, 26, 26};
  static const zorInt32 kStereo[7] = {11, 8, 7, 3, 2, 1, 1};
  static const zorInt32 kOther[7] = {9, 7, 6, 2, 1, 1, 1};
  const zorInt32 *t = amode == 0 ? kMono : (amode == 2 ? kStereo : kOther);
  const int slot = b < 4 ? b : (b < 10 ? 4 : (b < 16 ? 5 : 6));
  return t[slot];
}

}  // namespace

const zorInt32 kAbitsCost[28] = {0,   28,  40,  48,  52,  60,  68,  76,  80,  96,
                                 112, 128, 144, 160, 176, 192, 208, 224, 240, 256,
                                 272, 288, 304, 320, 336, 352, 368, 384};

zorInt32 zorEnc_Get4xLog2(zorInt64 x) {
  if (x <= 0) return 0;
  const zorUInt64 v = static_cast<zorUInt64>(x);
  const int e = 63 - __builtin_clzll(v);
  // Mantissa in Q31: exact for every 32-bit level; wider values lose low
  // bits and may round down at a boundary.
  const zorUInt64 m = e <= 31 ? v << (31 - e) : v >> (e - 31);
  zorInt32 r = 4 * e;
  for (int k = 0; k < 4; ++k)
    if (m >= kQuarterOctave[k]) ++r;
  return r;
}

zorInt32 Calc_base_bits(zorUInt8 (*abitsOut)[kSubbands], zorInt32 channels, zorInt32 amode) {
  zorInt32 cost = 0;
  for (zorInt32 c = 0; c < channels; ++c) {
    for (int b = 0; b < kSubbands; ++b) {
      const zorInt32 a = templateAbits(amode, b);
      abitsOut[c][b] = static_cast<zorUInt8>(a);
      if (b < kVqStart) cost += kAbitsCost[a];
    }
  }
  return cost;
}

zorInt32 fixedCost(zorInt32 headerBits, const TransEncSetup *setup, zorInt32 transientCount,
                   zorInt32 predictedCount) {
  const zorInt32 ch = setup->primaryChannels;
  const zorInt32 coded = setup->vqStart;
  const zorInt32 vq = setup->subbands - setup->vqStart;
  return headerBits + 5 + ch * setup->subbands + predictedCount * 12 + ch * coded * 5 +
         ch * coded * 2 + ch * setup->subbands * 7 + transientCount * 7 + ch * vq * 10 + 32 +
         (setup->lff == 2 ? 72 : 0);
}

void ZORTransEnc_BitAllocation(zorInt32 headerBits, const TransEncSetup *setup, TransEncWork *work,
                               zorInt32 transientCount, zorInt32 predictedCount) {
  const zorInt32 ch = setup->primaryChannels;
  const zorInt32 coded = setup->vqStart;
  const zorInt32 templateCost = Calc_base_bits(work->abits, ch, setup->amode);
  const zorInt32 fixed = fixedCost(headerBits, setup, transientCount, predictedCount);

  zorInt32 maxLevel = 0;
  for (zorInt32 c = 0; c < ch; ++c) {
    for (int b = 0; b < coded; ++b) {
      work->rmsSel[c][b] = 2 * zorEnc_Get4xLog2(work->rmsSel[c][b]);
      if (work->rmsSel[c][b] > maxLevel) maxLevel = work->rmsSel[c][b];
    }
  }
  const zorInt32 offset = kBuckets - 1 - maxLevel;

  zorInt16 head[kBuckets];
  zorInt16 next[kNodes];
  zorUInt8 abits[kNodes];
  for (auto &h : head) h = -1;
  for (int b = 0; b < coded; ++b) {
    for (zorInt32 c = 0; c < ch; ++c) {
      const zorInt16 node = static_cast<zorInt16>(c * coded + b);
      abits[node] = work->abits[c][b];
      zorInt32 bucket = work->rmsSel[c][b] + offset;
      if (bucket < 0) bucket = 0;
      next[node] = head[bucket];
      head[bucket] = node;
    }
  }

  // The highest non-empty bucket gives its nodes in list order, each one
  // step, to lower buckets (a step lowers the level by at least 2, so the
  // list being walked never gains a node); in bucket 0 a node stays at the
  // head and takes steps until it is full. Only the ABITS are kept, so the
  // lists are not tidied when the budget runs out.
  zorInt32 budget = kFrameBitBudget - (fixed + templateCost);
  for (zorInt32 bucket = kBuckets - 1; bucket >= 0 && budget >= 1; --bucket) {
    zorInt16 node = head[bucket];
    while (node >= 0) {
      const zorInt32 a = abits[node];
      if (a >= kMaxAbits) {
        node = next[node];
        continue;
      }
      if (budget < kIncAbits[a]) goto allocated;
      budget -= kIncAbits[a];
      abits[node] = static_cast<zorUInt8>(a + 1);
      if (budget < 1) goto allocated;
      if (bucket == 0) continue;
      zorInt32 target = bucket - kIncNsr[a];
      if (target < 0) target = 0;
      const zorInt16 following = next[node];
      next[node] = head[target];
      head[target] = node;
      node = following;
    }
  }
allocated:
  for (zorInt32 c = 0; c < ch; ++c)
    for (int b = 0; b < coded; ++b) work->abits[c][b] = abits[c * coded + b];
}

}  // namespace zortransenc
