// Embedded downmix coefficients carried by the stream as 9-bit gain codes.
#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "downmixer/zor_downmixer.h"

// The low eight bits are a one-based index into dmixCoeffTable and bit 8 is the sign, where set
// means positive: 0x103 gives dmixCoeffTable[2] and 0x003 gives its negative.
zorInt32 zorDownmixerGainFromEmbeddedCode(zorUInt32 code, zorInt32 *gain) {
  ZOR_CHECK_PTR(gain, 0);
  *gain = 0;
  const zorUInt32 index = code & 0xFFu;
  // Index 0 is a valid silent code whatever the sign bit, and returning here keeps index - 1 from
  // wrapping below.
  if (index == 0) return 1;
  if (index - 1 >= GetNumElementsInDmixCoeffTable()) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error reading dmixCoeffTable table\n");
    return 0;
  }
  *gain = (code & 0x100u) ? dmixCoeffTable[index - 1] : -dmixCoeffTable[index - 1];
  return 1;
}

zorInt32 zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(zorDownmixer *dm, zorUInt32 type,
                                                             const zorUInt32 *codes,
                                                             zorUInt32 numChannels,
                                                             zorUInt32 lfeColumn,
                                                             zorUInt32 numRows) {
  ZOR_CHECK_PTR(dm, 0);
  ZOR_CHECK_PTR(codes, 0);
  // This sum can wrap: 0xFFFFFFFF channels plus an LFE column gives 0, which is why the check
  // below also tests numChannels alone.
  const zorUInt32 columns = numChannels + (lfeColumn ? 1 : 0);
  // Type and sizes come from the stream: refuse anything the matrix or the
  // code record cannot hold, leaving the downmixer as it was.
  if (type >= ZOR_MAX_DOWNMIX_TYPES || numChannels > ZOR_DOWNMIXER_MATRIX_SIZE ||
      columns > ZOR_DOWNMIXER_MATRIX_SIZE || numRows > ZOR_DOWNMIXER_MATRIX_SIZE ||
      numRows * columns > ZOR_DOWNMIXER_MAX_EMBEDDED_CODES) {
    ZOR_ASSERT_REPORT(codes);
    return 0;
  }
  dm->scaleLimit = ZOR_DOWNMIXER_UNITY;
  // A downmixer that is not enabled keeps its coefficients and embedded fields; only scaleLimit
  // has been reset.
  if (dm->enable != 1) return 1;
  dm->embedded = 1;
  dm->embeddedType = static_cast<zorInt32>(type);
  for (zorUInt32 r = 0; r < numRows; ++r) {
    // Codes lie row after row: with five channels and an LFE column, row 1 starts at codes[6].
    for (zorUInt32 c = 0; c < columns; ++c) {
      zorInt32 value = 0;
      if (!zorDownmixerGainFromEmbeddedCode(codes[r * columns + c], &value)) return 0;
      dm->coefficients[r][c] = value;
    }
  }
  return 1;
}
