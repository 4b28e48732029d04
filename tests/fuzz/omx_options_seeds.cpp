// Writes the option-line fuzz target's starting corpus: the lines of the
// option tests.
#include <cstdio>
#include <string>

// Writes each option line unchanged to its own numbered file in the directory given as argv[1],
// with no control bytes, since the target takes the whole input as the line.
int main(int argc, char **argv) {
  if (argc < 2) return 1;
  std::string dashes;
  // 134 two-character pieces make 268 characters; with "-log " in front the line has 273, below
  // the 383 at which the target cuts.
  for (int k = 0; k < 134; ++k) dashes += "- ";
  std::string timed;
  // 38 seven-character options and the final "-log" make 270 characters, also uncut.
  for (int k = 0; k < 38; ++k) timed += "-adsp1 ";
  const std::string lines[] = {
      "-drc50 -spkr2", "-drc50 -spkr2 -b16 -log", "-ndial0 -log", "-apst2_5 -log", "-apst0_0 -log",
      "-rs2_7 -rs4_7 -rs2_16 -rs1_1 -rs3_3 -log", "-aamk5 -aamk2/7 -aamk9/1 -asamk3/255 -log",
      "-drc50-lfe1 --SpkrOut2 -log", "-dsmp4800 -adct-6 -adfd300 -log", "-sec -fnmovie.wav",
      "-log -fnmovie.wav", "-masd -acmp -ndspkrmp -oc -digp -mulmo3 -tranen1 -pridec -spdifoutput -upfs -log",
      "-b99999999999 -b1 -log", "-log " + dashes, timed + "-log", "-log -drc" + std::string(261, '5'),
      "-log -fn" + std::string(200, 'n'), "ab-c -fn",
  };
  int n = 0;
  for (const std::string &line : lines) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  }
  return 0;
}
