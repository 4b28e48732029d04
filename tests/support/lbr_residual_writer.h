// Test support: LBR residual payload pieces from field records, the
// inverse of the residual grid readers: scale-factor envelopes, grid-2
// bands and grid-3 groups.
#pragma once

#include <cstdint>
#include <vector>

#include "support/lbr_writer.h"

namespace zortest::lbr {

struct EnvelopeRun {
  int length;      // 1 to 7 - position
  int difference;  // signed step to the run's last value
};

// First value (0 to 68; 57 up through the escape) and runs reaching position 7.
void putEnvelope(LsbWriter &w, int first, const std::vector<EnvelopeRun> &runs);
// The values an envelope decodes to, from its definition.
std::vector<int> envelopeValues(int first, const std::vector<EnvelopeRun> &runs);
// One grid-2 band: eight groups; an empty group is written as its 0 bit.
void putGrid2Band(LsbWriter &w, const std::vector<std::vector<int>> &groups);
// One grid-3 group: eight values (stored value + 16, 10 to 21 or escaped).
void putGrid3Group(LsbWriter &w, const std::vector<int> &values);

}  // namespace zortest::lbr
