// Arbitrary downmix-configuration texts through the option tokenizer and the
// downmix-configuration reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/zor_player_queries.h"
#include "zor_flib_print.h"

namespace {
void discard(const char *, size_t, void *) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  zor_flib_set_output_sink(discard, nullptr);
  // Exactly the input's bytes, so that a read past the text is caught.
  std::vector<char> text(data, data + size);
  text.push_back('\0');

  zorDmixConfigRequest req{};
  if (zorDmixConfigParse(text.data(), &req)) {
    if (req.amode > 9 || req.lfe > 1 || req.lfeIntoFront > 1) __builtin_trap();
    const zorUInt32 mask = zorDmixConfigToSpkrOutMask(req.amode, req.lfe);
    if (mask & ~0x4001Fu) __builtin_trap();
  }

  zorTokenizer t;
  zorTokenizerInitialise(&t);
  const char *end = text.data() + text.size();
  size_t count = 0;
  for (char *tok = zorTokenizerGetToken(&t, text.data()); tok; tok = zorTokenizerGetToken(&t, nullptr)) {
    if (tok < text.data() || tok >= end || ++count > size + 1) __builtin_trap();
  }
  zor_flib_set_output_sink(nullptr, nullptr);
  return 0;
}
