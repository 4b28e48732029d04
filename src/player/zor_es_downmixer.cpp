/* ES downmixer: matching a coefficient set to a layout, the ramped mix and
 * the ramped scale. */
#include "player/zor_es_downmixer.h"

#include <cstring>

#include "common/zor_debug.h"

namespace {

constexpr zorInt32 row(zorInt32 r) { return r * ZOR_ES_COLUMNS; }

}  // namespace

// clang-format off
const zorInt32 DEFAULT_ES_MATRIX[ZOR_ES_SET_WORDS] = {
  0,     0,     0x80,  0x100, 0, 0, 0, 0, 0, 0,
  0x1,   16423, 0,     0,     0, 0, 0, 0, 0, 0,
  0x2,   16243, 0,     0,     0, 0, 0, 0, 0, 0,
  0x4,   16423, 0,     0,     0, 0, 0, 0, 0, 0,
  0x20,  16423, 0,     0,     0, 0, 0, 0, 0, 0,
  0x200, 16423, 23199, 16423, 0, 0, 0, 0, 0, 0,
  0x400, 16423, 16423, 23199, 0, 0, 0, 0, 0, 0,
  0,     0,     0,     0,     0, 0, 0, 0, 0, 0,
  0,     0,     0,     0,     0, 0, 0, 0, 0, 0,
};
// clang-format on

void zorESDownmixerInitialise(zorESDownmixer *es) {
  ZOR_CHECK_PTR_VOID(es);
  std::memset(es, 0, sizeof *es);
}

void zorESDownmixerSetCoefficientMatrix(zorESDownmixer *es, const zorInt32 *set) {
  ZOR_CHECK_PTR_VOID(es);
  ZOR_CHECK_PTR_VOID(set);
  std::memcpy(es->current, set, sizeof es->current);
  es->setLoaded = 1;
  (void)row;
}
