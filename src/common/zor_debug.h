/* Prioritised debug log. One line per message:
 *   [function][line, 5 digits][priority tag][message]
 * Only priority 0 is enabled at start. A message body longer than 4095
 * characters is cut there. */
#ifndef ZOR_DEBUG_H
#define ZOR_DEBUG_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

enum {
  ZOR_DEBUG_CRIT = 0,   /* argument and invariant checks, hard errors */
  ZOR_DEBUG_DEBG = 1,   /* errors found in the stream */
  ZOR_DEBUG_INFO = 2,   /* information */
  ZOR_DEBUG_WARN = 3,   /* warnings */
  ZOR_DEBUG_DETAIL = 4, /* detailed information, printed with the "INFO" tag */
  ZOR_DEBUG_NUM_PRIORITIES = 5
};

/* Process-wide enable table; read inline so that a disabled message costs one
 * lookup and no formatting. Players on several threads set and read it at
 * once, so every access in the library is a relaxed atomic one (a plain load
 * or store on the targets built for). */
extern zorInt32 zorDebugPriorityEnabled[ZOR_DEBUG_NUM_PRIORITIES];

void zorDebug(zorInt32 priority, const char *function, zorInt32 line, const char *format, ...)
    ZOR_PRINTF_LIKE(4, 5);
void zorDebugEnablePriority(zorInt32 priority);
void zorDebugDisablePriority(zorInt32 priority);
void zorDebugEnableAllPriorities(void);
void zorDebugDisableAllPriorities(void);
/* "CRIT", "DEBG", "INFO", "WARN", "INFO", or "UNKN" for any other value. */
const char *zorDebugGetPriorityName(zorInt32 priority);

ZOR_EXTERN_C_END

static inline zorInt32 zorDebugPriorityIsEnabled(unsigned priority) {
  return __atomic_load_n(&zorDebugPriorityEnabled[priority % ZOR_DEBUG_NUM_PRIORITIES],
                         __ATOMIC_RELAXED);
}

/* Call-site form: tests the enable flag before any argument is evaluated. */
#define ZOR_DEBUG(priority, ...)                                                   \
  do {                                                                             \
    if ((unsigned)(priority) >= ZOR_DEBUG_NUM_PRIORITIES ||                        \
        zorDebugPriorityIsEnabled((unsigned)(priority)))                           \
      zorDebug((priority), __func__, __LINE__, __VA_ARGS__);                       \
  } while (0)

/* Report of a null argument or a broken internal invariant. */
#define ZOR_ASSERT_REPORT(ptr) \
  zorDebug(ZOR_DEBUG_CRIT, __func__, __LINE__, "Assertion failed, reason %p", (const void *)(ptr))

/* Returns `ret` from the calling function after reporting a null pointer. */
#define ZOR_CHECK_PTR(ptr, ret)   \
  do {                            \
    if ((ptr) == nullptr) {       \
      ZOR_ASSERT_REPORT(ptr);     \
      return ret;                 \
    }                             \
  } while (0)
#define ZOR_CHECK_PTR_VOID(ptr) \
  do {                          \
    if ((ptr) == nullptr) {     \
      ZOR_ASSERT_REPORT(ptr);   \
      return;                   \
    }                           \
  } while (0)

#endif
