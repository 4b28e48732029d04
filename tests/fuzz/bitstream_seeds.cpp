// Seeds: a short stream in each byte layout the reader converts.
#include <fstream>
#include <string>

#include "support/bit_writer.h"

// Writes the same 65 words once per layout into the directory given as argument, as seed0 to seed4
// in the order of the layout table.
int main(int argc, char **argv) {
  if (argc < 2) return 1;
  zortest::BitWriter w;
  w.put(0x7FFE8001, 32);
  // The product wraps modulo 2^32, which spreads the counter over all bits; the first of these
  // words is zero.
  for (uint32_t i = 0; i < 64; ++i) w.put(i * 0x9E3779B9u, 32);
  const zortest::Layout layouts[] = {zortest::Layout::kWords32, zortest::Layout::kBE16,
                                     zortest::Layout::kLE16, zortest::Layout::kBE14,
                                     zortest::Layout::kLE14};
  int k = 0;
  for (auto layout : layouts) {
    const auto bytes = zortest::layoutBytes(w.bytes(), layout);
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
