// Compares a committed generated source file with what its generator in
// tools/ writes now. Generators are built beside the tests (build/<x>/tools);
// the source tree is found through ZOR_SOURCE_DIR, which CTest sets.
#pragma once

#include <string>

namespace zortest {

struct GeneratedFile {
  bool found = false;      // generator and source tree found
  bool available = false;  // found, and both texts read
  std::string error;       // why the comparison could not run
  std::string committed;
  std::string generated;
};

// generator: program name under build/<x>/tools; path: relative to the source tree.
GeneratedFile loadGeneratedFile(const char *generator, const char *path);

}  // namespace zortest
