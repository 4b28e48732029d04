// Fast residual and prediction loops against their plain forms on random
// input, bit for bit: orders 1 to 16, Rice parameters 0 to 31 with and
// without isolated samples (also cut short), LSB widths 0 to 15.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "extensions/xll/zor_xll_residual.h"
#include "support/bit_writer.h"

namespace {

using namespace zortest;

TEST(XllKernels, PredictionLoopMatchesThePlainForm) {
  std::mt19937 rng(3);
  for (zorUInt32 order = 1; order <= 16; ++order) {
    for (int trial = 0; trial < 20; ++trial) {
      zorInt32 coeffs[16];
      // Realistic coefficients, and any 32-bit ones for the wrapping sums.
      for (zorInt32 &c : coeffs)
        c = trial % 2 ? static_cast<zorInt32>(rng()) : static_cast<zorInt32>(rng() % 200001) - 100000;
      std::vector<zorInt32> x(256);
      // Two of three trials use 24-bit samples, -8388608 to 8388607, the third any 32-bit word. As
      // coefficients alternate by trial % 2, six trials cover the four combinations.
      for (zorInt32 &v : x) v = trial % 3 ? static_cast<zorInt32>(rng() % 16777216) - 8388608 : static_cast<zorInt32>(rng());
      // Both forms work in place, so each needs its own copy of the input.
      std::vector<zorInt32> y = x;
      inverseAdaptivePredictionCore(x.data(), coeffs, order, 256);
      zor::xll::plain::predictionCore(y.data(), coeffs, order, 256);
      ASSERT_EQ(x, y) << "order " << order << " trial " << trial;
    }
  }
}

struct Written {
  std::vector<uint8_t> bytes;
  // Exact length in bits; the last byte may be partly used, so it cannot be derived from bytes.
  size_t bits;
};

// Writes count samples, each either raw in iso bits with its mark set, or as q zeros, a one and k
// low bits. With k 2, q 3 and low bits 01 that is 000101, six bits.
Written riceStream(std::mt19937 &rng, zorUInt32 k, zorUInt32 iso, std::vector<zorUInt8> &marks, size_t count) {
  BitWriter w;
  marks.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (iso && rng() % 7 == 0) {
      marks[i] = 1;
      // A shift by 32 is undefined for a 32-bit word, hence the separate mask for full width.
      w.put(rng() & (iso == 32 ? 0xFFFFFFFFu : ((1u << iso) - 1)), static_cast<int>(iso));
      continue;
    }
    // One code in nine or so draws a run of 0 to 69 zeros, which can be longer than two 32-bit
    // words; the rest draw 0 to 3.
    const zorUInt32 q = rng() % 9 == 0 ? rng() % 70 : rng() % 4;
    for (zorUInt32 z = 0; z < q; ++z) w.put(0, 1);
    w.put(1, 1);
    if (k) w.put(rng() & (k == 32 ? 0xFFFFFFFFu : ((1u << k) - 1)), static_cast<int>(k));
  }
  std::vector<uint8_t> b = w.bytes();
  b.resize(w.byteCount());
  return {b, w.bitCount()};
}

// Two readers run over the same stream and have to agree on the result and, if it succeeds, on the
// samples and the position where they stop.
TEST(XllKernels, RiceLoopsMatchThePlainForm) {
  std::mt19937 rng(5);
  for (zorUInt32 k = 0; k <= 31; ++k) {
    for (zorUInt32 iso : {0u, 5u, 24u, 32u}) {
      // A cut of 1 bit hits the last code, and 37 bits is more than a 32-bit word.
      for (int cut : {0, 1, 37}) {
        std::vector<zorUInt8> marks;
        Written s = riceStream(rng, k, iso, marks, 200);
        const size_t bits = s.bits > static_cast<size_t>(cut) ? s.bits - cut : 0;
        // Reading moves the segment's position, so each form gets a buffer of its own.
        SegmentBuffer a(layoutBytes(s.bytes, Layout::kWords32), bits), b(layoutBytes(s.bytes, Layout::kWords32), bits);
        std::vector<zorInt32> fast(200, 7), plain(200, 7);
        // Streams without isolated samples go through a separate function that takes no marks; the
        // plain form handles both cases.
        const zorInt32 rf = iso ? zorXLLUnpackMSBRiceBinaryIso(fast.data(), 200, &a.segment(), k, iso, marks.data())
                                : zorXLLUnpackMSBRiceIso(fast.data(), 200, &a.segment(), k);
        const zorInt32 rp = zor::xll::plain::unpackRice(plain.data(), 200, &b.segment(), k, iso, iso ? marks.data() : nullptr);
        SCOPED_TRACE(::testing::Message() << "k " << k << " iso " << iso << " cut " << cut);
        ASSERT_EQ(rf, rp);
        // After a failure only the agreement of the return values counts; samples and position are
        // not compared.
        if (rf) {
          EXPECT_EQ(fast, plain);
          EXPECT_EQ(a.segment().bitsLeft, b.segment().bitsLeft);
          // The buffers are at different addresses, so b's offset in words is applied to a's
          // start.
          EXPECT_EQ(a.segment().pBitstreamCurrent, a.words() + (b.segment().pBitstreamCurrent - b.words()));
          EXPECT_EQ(a.segment().bitOffset, b.segment().bitOffset);
        }
        // An uncut stream has to decode; otherwise two forms that both fail would pass as equal.
        if (cut == 0) {
          EXPECT_EQ(rf, 1);
        }
      }
    }
  }
}

TEST(XllKernels, LsbWidthsAgainstAReferenceReader) {
  std::mt19937 rng(9);
  for (zorUInt32 width = 0; width <= 15; ++width) {
    BitWriter w;
    // Width 0 gives a mask of 0 and writes no bits, which is why the cut below needs a lower
    // bound.
    for (int i = 0; i < 64; ++i) w.put(rng() & ((1u << width) - 1), static_cast<int>(width));
    std::vector<uint8_t> b = w.bytes();
    b.resize(w.byteCount());
    // Cut inside the last samples: a partly covered one takes what is left.
    const size_t bits = w.bitCount() > 5 ? w.bitCount() - 5 : 0;
    SegmentBuffer buffer(layoutBytes(b, Layout::kWords32), bits);
    ReferenceReader ref(b, bits);
    std::vector<zorInt32> got(64);
    zorXLLUnpackLSBCore(got.data(), 64, &buffer.segment(), width);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], static_cast<zorInt32>(ref.read(static_cast<int>(width)))) << width << " " << i;
  }
}

}  // namespace

namespace {

// Vector forms (when the processor has them) and plain forms give the same
// words, extremes included, at every length (the vector loops leave tails).
TEST(XllKernels, VectorDecorrelationAndCombineMatchThePlainForms) {
  std::mt19937 rng(13);
  const zorInt32 extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 1, -(1 << 28), 1 << 28};
  // Lengths on both sides of 4 and 8, plus 257 = 32 x 8 + 1, leave differing tails; 0 is the empty
  // case.
  for (zorUInt32 count : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 64u, 257u}) {
    for (zorInt32 coeff = -64; coeff <= 63; coeff += 9) {
      std::vector<zorInt32> src(count), a(count), b;
      for (zorUInt32 i = 0; i < count; ++i) {
        // About a quarter of the source words are extremes, where products and sums are most
        // likely to wrap.
        src[i] = rng() % 4 == 0 ? extremes[rng() % 7] : static_cast<zorInt32>(rng());
        a[i] = static_cast<zorInt32>(rng());
      }
      b = a;
      inverseJChDecorrelationCore(src.data(), a.data(), coeff, count);
      zor::xll::plain::decorrelationCore(src.data(), b.data(), coeff, count);
      ASSERT_EQ(a, b) << count << " " << coeff;
    }
    for (zorInt32 shift : {0, 1, 8, 23, 30, 31}) {
      std::vector<zorInt32> m(count), l(count), n;
      for (zorUInt32 i = 0; i < count; ++i) {
        m[i] = static_cast<zorInt32>(rng());
        l[i] = static_cast<zorInt32>(rng() & 0x7FFF);
      }
      n = m;
      // The fourth argument follows the shift modulo 16: shift 23 goes with 7 and 31 with 15.
      zorXLLCombineMSBLSBPartsCore(m.data(), l.data(), shift, static_cast<zorUInt32>(shift) % 16, count);
      zor::xll::plain::combineCore(n.data(), l.data(), shift, static_cast<zorUInt32>(shift) % 16, count);
      ASSERT_EQ(m, n) << count << " " << shift;
    }
  }
}

}  // namespace

namespace {

// The channels' lanes against each channel on its own: mixed orders (0 and
// 1 to 16, so the lanes' windows are padded), three segments in a row so the
// history carries, one to six channels.
TEST(XllKernels, PredictionLanesMatchEachChannelAlone) {
  std::mt19937 rng(21);
  for (zorUInt32 channels = 1; channels <= 6; ++channels) {
    for (int trial = 0; trial < 12; ++trial) {
      const zorUInt32 m = trial % 2 ? 64 : 16;
      std::vector<zorUInt8> orders(channels);
      std::vector<std::vector<zorInt32>> indices(channels, std::vector<zorInt32>(16));
      for (zorUInt32 k = 0; k < channels; ++k) {
        // Order 0 is drawn too, so a channel without prediction can share the lanes with one of
        // order 16.
        orders[k] = static_cast<zorUInt8>(rng() % 17);
        if (orders[k] > m) orders[k] = static_cast<zorUInt8>(m);
        for (zorInt32 &i : indices[k]) i = static_cast<zorInt32>(rng() % 255) - 127;
      }
      std::vector<zorInt32 *> rc(channels);
      for (zorUInt32 k = 0; k < channels; ++k) rc[k] = indices[k].data();
      std::vector<std::vector<zorInt32>> coeffs[2], history[2], x[2];
      for (int form = 0; form < 2; ++form) {
        // Coefficients and history live outside the segment loop, so what one segment leaves is
        // the start of the next.
        coeffs[form].assign(channels, std::vector<zorInt32>(16, 0));
        history[form].assign(channels, std::vector<zorInt32>(16, 0));
      }
      std::vector<std::vector<zorInt32>> input(channels, std::vector<zorInt32>(m));
      for (int segment = 0; segment < 3; ++segment) {
        for (auto &c : input)
          for (zorInt32 &v : c) v = trial % 3 ? static_cast<zorInt32>(rng() % 4000001) - 2000000 : static_cast<zorInt32>(rng());
        for (int form = 0; form < 2; ++form) {
          // Form 0 may use the vector kernels, form 1 may not. The switch outlasts the call, so it
          // is set again before each form and turned back on after the loop.
          zor::cmfb::allowVectorKernels(form == 0);
          x[form] = input;
          std::vector<zorInt32 *> s(channels), c(channels), h(channels);
          for (zorUInt32 k = 0; k < channels; ++k) {
            s[k] = x[form][k].data();
            c[k] = coeffs[form][k].data();
            h[k] = history[form][k].data();
          }
          ASSERT_EQ(inverseAdaptivePredictionSet(s.data(), orders.data(), rc.data(), channels, m,
                                                 static_cast<zorUInt32>(segment), c.data(), h.data()),
                    1);
        }
        zor::cmfb::allowVectorKernels(true);
        ASSERT_EQ(x[0], x[1]) << channels << " channels, trial " << trial << ", segment " << segment;
        // A difference in the history would otherwise show only in a later segment, or not at all
        // after the last one.
        ASSERT_EQ(history[0], history[1]);
      }
    }
  }
}

}  // namespace

#include "cmfb/zor_flib_cmfb_simd.h"
#include "extensions/xll/zor_xll_downmix.h"

namespace {

// The embedded-downmix kernels' vector forms against their plain twins:
// constant and ramped coefficients, ramp states from every sub-sub-frame of
// a frame, shifts, extreme samples, lengths with and without tails.
TEST(XllKernels, DownmixKernelsMatchThePlainForms) {
  // (Without AVX2 both sides run the plain loops.)
  std::mt19937 rng(29);
  const zorInt32 extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 1, -8388608, 8388607, 1 << 28};
  auto sample = [&]() { return rng() % 5 == 0 ? extremes[rng() % 8] : static_cast<zorInt32>(rng()); };
  const zorInt32 coefficients[] = {0, 1, -1, 12000, -32768, 32767, 70000, -2000000, INT32_MAX, INT32_MIN};
  for (zorUInt32 n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 255u, 256u, 257u}) {
    for (int trial = 0; trial < 40; ++trial) {
      // A third of the trials or more use equal coefficients, the constant case without a ramp.
      const zorInt32 cur = coefficients[rng() % 10], prev = trial % 3 == 0 ? cur : coefficients[rng() % 10];
      const zorUInt32 rampBits = 8 + rng() % 5, position = (rng() % 4) * (1u << rampBits) / 4;
      // The state is the ramp's progress scaled by its length: from 0 to 12000 with rampBits 8 and
      // position 64 it is 768000, and 768000 >> 8 = 3000, a quarter of the way. Widening before
      // the subtraction avoids overflow at the 32-bit extremes.
      const zorInt64 state = zorInt64{position} * (zorInt64{cur} - prev);
      // Eight words past the samples: neither form may touch them.
      std::vector<zorInt32> target(n + 8), ext(n + 8);
      for (zorUInt32 i = 0; i < n + 8; ++i) {
        target[i] = sample();
        ext[i] = sample();
      }
      const zorUInt32 shift = rng() % 9;
      std::vector<zorInt32> a = target, b = target;
      const zorInt64 sa = zorDecoderInv_LLESDownMixingCore(a.data(), ext.data(), cur, prev, shift, rampBits, n, state);
      const zorInt64 sb = zor::xll::plain::invDownmixCore(b.data(), ext.data(), cur, prev, shift, rampBits, n, state);
      ASSERT_EQ(a, b) << "reversal n " << n << " trial " << trial;
      // Equality of a and b alone would miss both forms overrunning alike, so the eight words
      // behind are compared with the input.
      ASSERT_TRUE(std::equal(a.begin() + n, a.end(), target.begin() + n));
      ASSERT_EQ(sa, sb);

      // Q23 target scales and Q16 inverse scales.
      const zorInt32 gCur = trial % 4 == 0 ? 8388608 : static_cast<zorInt32>(rng() % 16777216),
                     gPrev = trial % 3 == 0 ? gCur : static_cast<zorInt32>(rng() % 16777216);
      const zorUInt32 length = 1u << rampBits;
      // Here the state is passed by pointer and updated, so each form has its own.
      zorInt64 s1 = zorInt64{position} * (zorInt64{gCur} - gPrev), s2 = s1;
      a = target;
      b = target;
      ASSERT_EQ(zorDecoderLLES_ScalePrmCh(a.data(), n, gCur, gPrev, &s1, length), 1);
      ASSERT_EQ(zor::xll::plain::scaleCore(b.data(), n, gCur, gPrev, &s2, length), 1);
      ASSERT_EQ(a, b) << "scale n " << n << " trial " << trial;
      ASSERT_TRUE(std::equal(a.begin() + n, a.end(), target.begin() + n));
      ASSERT_EQ(s1, s2);
      // 65536 is 1.0 in Q16, so a previous scale that differs lies between 1.0 and about 1.06.
      const zorInt32 iCur = coefficients[rng() % 10], iPrev = trial % 3 == 0 ? iCur : 65536 + static_cast<zorInt32>(rng() % 4096);
      s1 = s2 = zorInt64{position} * (zorInt64{iCur} - iPrev);
      a = target;
      b = target;
      ASSERT_EQ(zorDecoder_InvScalePrmCh(a.data(), n, iCur, iPrev, &s1, length), 1);
      ASSERT_EQ(zor::xll::plain::invScaleCore(b.data(), n, iCur, iPrev, &s2, length), 1);
      ASSERT_EQ(a, b) << "inverse scale n " << n << " trial " << trial;
      ASSERT_EQ(s1, s2);
    }
  }
}

}  // namespace

namespace {

// The same kernels on inputs a frame never gives: every shift, ramp lengths
// from 0 to 2^32 - 1, ramp states off the frame (coefficients past the 32-bit
// range take the plain loop), misaligned buffers and short tails.
TEST(XllKernels, DownmixKernelsMatchThePlainFormsOffTheFrame) {
  std::mt19937_64 rng(31);
  const zorInt32 extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 1, INT32_MIN + 1, INT32_MAX - 1, 65536};
  auto word = [&]() { return rng() % 4 == 0 ? extremes[rng() % 8] : static_cast<zorInt32>(rng()); };
  auto coefficient = [&]() {
    switch (rng() % 3) {
      case 0: return extremes[rng() % 8];
      case 1: return static_cast<zorInt32>(rng() % 200001) - 100000;
      default: return static_cast<zorInt32>(rng());
    }
  };
  // The largest |k| a ramp reaches over n samples (the plain form multiplies
  // it by a 32-bit sample in 64 bits).
  auto peak = [](zorInt32 prev, zorInt64 acc, zorInt64 step, zorUInt32 bits, zorUInt32 n) {
    // A ramp is linear, so its largest magnitude is at the first or the last sample; for n 0 the
    // first stands for both.
    const zorInt64 a = prev + (acc >> bits), b = prev + ((acc + step * (n ? n - 1 : 0)) >> bits);
    return std::max(a < 0 ? -a : a, b < 0 ? -b : b);
  };
  for (zorUInt32 n : {1u, 2u, 5u, 8u, 12u, 16u, 17u, 23u, 31u, 33u, 64u, 100u}) {
    for (zorUInt32 offset : {0u, 1u, 3u, 5u}) {
      for (int trial = 0; trial < 60; ++trial) {
        std::vector<zorInt32> target(offset + n + 8), ext(offset + n + 8);
        for (zorUInt32 i = 0; i < target.size(); ++i) {
          target[i] = word();
          ext[i] = word();
        }
        const zorInt32 cur = coefficient(), prev = trial % 5 == 0 ? cur : coefficient();
        const zorUInt32 bits = static_cast<zorUInt32>(rng() % 32), shift = static_cast<zorUInt32>(rng() % 32);
        const zorInt64 step = zorInt64{cur} - prev, frame = zorInt64{1} << bits;
        // Positions from half a frame before it to half a frame past it.
        const __int128 wide = static_cast<__int128>(static_cast<zorInt64>(rng() % static_cast<zorUInt64>(2 * frame + 1)) - frame / 2) * step;
        // The position can reach 1.5 x 2^31 and the step almost 2^32, which is past signed 64
        // bits; the product is formed in 128 bits, and beyond 2^60 in magnitude the state becomes
        // 0.
        const zorInt64 state = wide > (__int128{1} << 60) || wide < -(__int128{1} << 60) ? 0 : static_cast<zorInt64>(wide);
        // Half of the ramp unit, added in the bound below; bits 0 has none, as the shift count
        // would be negative.
        const zorInt64 half = bits ? zorInt64{1} << (bits - 1) : 0;
        SCOPED_TRACE(::testing::Message() << "n " << n << " offset " << offset << " trial " << trial);
        // Below 2^32 the ramp times a 32-bit sample stays within 2^63, so the plain form's product
        // fits. Equal coefficients give a step and state of 0 and need no bound.
        if (cur == prev || peak(prev, state + half, step, bits, n) < (zorInt64{1} << 32)) {
          std::vector<zorInt32> a = target, b = target;
          const zorInt64 sa =
              zorDecoderInv_LLESDownMixingCore(a.data() + offset, ext.data() + offset, cur, prev, shift, bits, n, state);
          const zorInt64 sb =
              zor::xll::plain::invDownmixCore(b.data() + offset, ext.data() + offset, cur, prev, shift, bits, n, state);
          ASSERT_EQ(a, b) << "reversal";
          ASSERT_EQ(sa, sb);
        }
        // Scales: any words (the product wraps both factors to 32 bits).
        const zorUInt32 length = rng() % 4 == 0 ? (rng() % 2 ? 0u : 0xFFFFFFFFu) : static_cast<zorUInt32>(rng());
        const zorInt32 g = word(), gPrev = trial % 5 == 0 ? g : word();
        zorInt64 s1 = static_cast<zorInt64>(rng() % (zorUInt64{1} << 40)) - (zorInt64{1} << 39), s2 = s1;
        std::vector<zorInt32> a = target, b = target;
        ASSERT_EQ(zorDecoderLLES_ScalePrmCh(a.data() + offset, n, g, gPrev, &s1, length), 1);
        ASSERT_EQ(zor::xll::plain::scaleCore(b.data() + offset, n, g, gPrev, &s2, length), 1);
        ASSERT_EQ(a, b) << "scale, length " << length;
        ASSERT_EQ(s1, s2);
        // Inverse scales: the ramp kept where the plain 64-bit product holds.
        const zorUInt32 invBits = length ? 31u - static_cast<zorUInt32>(__builtin_clz(length)) : 0u;
        const zorInt64 invHalf = invBits ? zorInt64{1} << (invBits - 1) : 0;
        s1 = s2 = state;
        // The state was made for bits but is now shifted by invBits, so the bound is checked anew;
        // a short length can make the same state a far larger ramp.
        if (cur == prev || peak(prev, state + invHalf, step, invBits, n) < (zorInt64{1} << 32)) {
          a = target;
          b = target;
          ASSERT_EQ(zorDecoder_InvScalePrmCh(a.data() + offset, n, cur, prev, &s1, length), 1);
          ASSERT_EQ(zor::xll::plain::invScaleCore(b.data() + offset, n, cur, prev, &s2, length), 1);
          ASSERT_EQ(a, b) << "inverse scale, length " << length;
          ASSERT_EQ(s1, s2);
        }
      }
    }
  }
}

}  // namespace
