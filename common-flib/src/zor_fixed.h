/* The library's fixed-point operations, in one place: saturation to 24 and 32
 * bits, 64-bit products brought back with a rounding arithmetic shift, and
 * two's-complement wrap-around where the arithmetic is defined to wrap. Every
 * kernel (filter banks, core reconstruction, downmix, dial-norm, DRC,
 * limiters, re-encoder) reads as the arithmetic it does through these. */
#ifndef ZOR_FIXED_H
#define ZOR_FIXED_H

#include <stdint.h>

/* Per-sample loops with 64-bit products vectorise well only with wider
 * multiply instructions than the baseline target has; on x86-64 Linux such
 * kernels get an AVX2 (or also an AVX-512) clone chosen at load time.
 * Under ThreadSanitizer only the baseline form is built: the clones' resolvers
 * run while the loader relocates, before the sanitizer's runtime is up, and
 * their instrumented entry faults. The vector forms then build as plain
 * functions, still checked against their plain twins. */
#if defined(__SANITIZE_THREAD__)
#define ZOR_THREAD_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOR_THREAD_SANITIZER_BUILD 1
#endif
#endif

#if defined(__x86_64__) && defined(__linux__) && !defined(__ANDROID__) && \
    (defined(__GNUC__) || defined(__clang__)) && !defined(ZOR_THREAD_SANITIZER_BUILD)
#define ZOR_VECTOR_KERNEL __attribute__((target_clones("avx2", "default")))
#define ZOR_VECTOR_KERNEL_WITH_AVX512 \
  __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ZOR_VECTOR_KERNEL
#define ZOR_VECTOR_KERNEL_WITH_AVX512
#endif

#ifdef __cplusplus
namespace zor::fx {

constexpr int32_t kMax24 = 8388607;
constexpr int32_t kMin24 = -8388608;

constexpr int32_t sat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}
constexpr int32_t sat24(int64_t v) {
  return v > kMax24 ? kMax24 : (v < kMin24 ? kMin24 : static_cast<int32_t>(v));
}
/* Same as sat24; the name the filter banks use for output clipping. */
constexpr int32_t clip24(int64_t v) { return sat24(v); }
/* 32-bit form, for loops the compiler can vectorise. */
constexpr int32_t clamp24(int32_t v) { return v > kMax24 ? kMax24 : (v < kMin24 ? kMin24 : v); }
constexpr int32_t clampInt(int64_t v, int32_t lo, int32_t hi) {
  return v > hi ? hi : (v < lo ? lo : static_cast<int32_t>(v));
}

/* (v + 2^(s-1)) >> s with arithmetic shift, s >= 1; the add wraps rather than
 * overflowing. */
inline int64_t roundShift(int64_t v, int s) {
  return static_cast<int64_t>(static_cast<uint64_t>(v) + (uint64_t{1} << (s - 1))) >> s;
}
/* (a x b + 2^(shift-1)) >> shift with a 64-bit product, low 32 bits kept. */
inline int32_t mulRound(int64_t a, int64_t b, int shift) {
  return static_cast<int32_t>((a * b + (int64_t{1} << (shift - 1))) >> shift);
}
inline int64_t mulRound64(int64_t a, int64_t b, int shift) {
  return (a * b + (int64_t{1} << (shift - 1))) >> shift;
}
/* Multiplication by a multiplier (t, q): sat32(round(v * t / 2^q)). */
inline int32_t mulQ(int32_t v, int32_t t, int q) {
  return sat32(roundShift(static_cast<int64_t>(v) * t, q));
}

/* Two's-complement wrap of a 32-bit sum, difference or truncation. */
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }
/* A 32-bit shift that wraps on the left and truncates on the right: a left
 * shift of 32 or more moves every bit out. */
inline int32_t shiftWrap(int32_t v, int s) {
  if (s >= 32) return 0;
  if (s >= 0) return static_cast<int32_t>(static_cast<uint32_t>(v) << s);
  return v >> (s < -31 ? 31 : -s);
}

}  // namespace zor::fx
#endif

#endif
