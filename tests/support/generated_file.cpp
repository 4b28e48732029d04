/*
 * Reads the committed text from the source tree and captures the generator's standard output,
 * leaving the comparison to the caller. Each failure returns early with an error text, and
 * available is set only at the end.
 */
#include "support/generated_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zortest {

GeneratedFile loadGeneratedFile(const char *generator, const char *path) {
  GeneratedFile result;
  const char *sourceDir = std::getenv("ZOR_SOURCE_DIR");
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Two levels up from the test binary: build/x/tests/t leads to build/x/tools.
  const std::filesystem::path program = exe.parent_path().parent_path() / "tools" / generator;
  if (sourceDir == nullptr || ec || !std::filesystem::exists(program)) {
    result.error = "generator or source directory not available";
    return result;
  }
  result.found = true;
  std::ifstream file(std::filesystem::path(sourceDir) / path);
  if (!file.good()) {
    result.error = std::string("cannot read ") + path;
    return result;
  }
  std::stringstream committed;
  committed << file.rdbuf();
  result.committed = committed.str();

  FILE *pipe = popen(program.c_str(), "r");
  if (pipe == nullptr) {
    result.error = "cannot run the generator";
    return result;
  }
  char buffer[4096];
  // Reads to the end of the output before pclose waits for the generator and gives its exit
  // status.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.generated.append(buffer, n);
  if (pclose(pipe) != 0) {
    result.error = "generator failed";
    return result;
  }
  result.available = true;
  return result;
}

}  // namespace zortest
