// Writes the downmix-text fuzz target's starting corpus: valid and broken
// downmix-configuration texts.
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  const char *texts[] = {"-d3/2/1", "-d2/t", "-l1 -d2/2", "-d3/3", "-d0", "-x", "-lx",
                         "                  -d", "'-d2 x' \"-l0\" \\-d1", "-d1\n-l1"};
  int n = 0;
  for (const char *text : texts) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
      std::fputs(text, f);
      std::fclose(f);
    }
  }
  return 0;
}
