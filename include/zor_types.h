/* Fixed-width types and boolean values shared by the whole decoder library. */
#ifndef ZOR_TYPES_H
#define ZOR_TYPES_H

#include <stddef.h>
#include <stdint.h>

/* Gives the library exact-width integer names, a 32-bit boolean, and macros that let one header
   serve both C and C++ callers. */
typedef int8_t zorInt8;
typedef uint8_t zorUInt8;
typedef int16_t zorInt16;
typedef uint16_t zorUInt16;
typedef int32_t zorInt32;
typedef uint32_t zorUInt32;
typedef int64_t zorInt64;
typedef uint64_t zorUInt64;
typedef int32_t zorBool;

#define zorTrue 1
#define zorFalse 0

#ifdef __cplusplus
#define ZOR_EXTERN_C_BEGIN extern "C" {
#define ZOR_EXTERN_C_END }
#else
#define ZOR_EXTERN_C_BEGIN
#define ZOR_EXTERN_C_END
#endif

#if defined(__GNUC__)
#define ZOR_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
/* Without GNU attributes this expands to nothing: declarations still compile, but format strings
   go unchecked. */
#define ZOR_PRINTF_LIKE(fmt, args)
#endif

#endif
