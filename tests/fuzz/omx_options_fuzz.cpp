// Arbitrary option lines through the splitter, the certification-mode
// parse and the file-name reader. Input: the line (at most the 383
// characters the three properties' room holds; a zero ends it early).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "zor_flib_print.h"
#include "zor_omx_options.h"

namespace {

void discard(const char *, size_t, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zor_flib_set_output_sink(discard, nullptr);
  char line[ZOR_OMX_OPTION_LINE_BYTES] = {};
  const size_t n = size < sizeof line - 1 ? size : sizeof line - 1;
  std::memcpy(line, data, n);
  const int length = static_cast<int>(std::strlen(line));

  std::unique_ptr<omxZORDecContext> ctx(new (std::nothrow) omxZORDecContext{});
  if (!ctx) return 0;
  char *argv[ZOR_OMX_MAX_ARGS];
  int argc = 0;
  OMX_U32 cert = 0, sec = 0;
  // Every few inputs an allocation fails part-way.
  zorOmxFailOptionAllocation(size % 7 == 3 ? 1 + static_cast<unsigned>(size % 5) : 0);
  get_argv_argc(line, length, &argc, argv, &cert, &sec);
  zorOmxFailOptionAllocation(0);
  if (argc < 0 || argc > ZOR_OMX_MAX_ARGS) std::abort();
  zorOmxParseCertificationOptions(ctx.get(), argc, argv);
  if (ctx->decoderOptions.nReplaceSets > OMX_AUDIO_ZOR_MAX_REPLACE_SETS) std::abort();
  if (ctx->ParaSetNum > ZOR_OMX_TIMED_SETTINGS) std::abort();
  for (char *arg : argv) std::free(arg);

  char name[ZOR_OMX_NAME_BYTES] = {};
  const int found = Get_Filename_From_prop(line, length, name);
  if (found < 0 || found >= ZOR_OMX_NAME_BYTES || name[ZOR_OMX_NAME_BYTES - 1] != '\0') std::abort();
  return 0;
}
