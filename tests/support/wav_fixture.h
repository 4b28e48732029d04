// WAV files written for tests without the library: every header field can
// be set apart from the others (fmt size and tag, lengths, ids), chunks of
// any id can stand before or after the format chunk, and odd chunks get
// their fill byte or not. Also a temporary directory and whole-file
// helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zortest {

struct WavChunk {
  std::string id;  // 4 characters
  std::vector<uint8_t> payload;
};

struct WavFixture {
  std::string riffId = "RIFF";
  std::string formType = "WAVE";
  std::optional<uint32_t> riffLength;  // else the true length
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t sampleRate = 48000;
  uint16_t bits = 16;
  std::optional<uint16_t> blockAlign;    // else ((bits + 7) / 8) x channels
  std::optional<uint32_t> avgBytesPerSec;
  // A format chunk longer than 16 bytes carries these extra bytes (an
  // extensible or cbSize-style header).
  std::vector<uint8_t> fmtExtra;
  std::vector<WavChunk> before;   // between "WAVE" and "fmt "
  std::vector<WavChunk> between;  // between "fmt " and "data"
  std::vector<WavChunk> after;    // after the data
  bool fillOddChunks = true;      // a zero byte after every odd-length chunk
  std::vector<uint8_t> data;
  std::optional<uint32_t> dataLength;  // else data.size()
};

std::vector<uint8_t> buildWav(const WavFixture &f);

// Little-endian samples of `bytes` bytes each (the low bytes of every value).
std::vector<uint8_t> packLE(const std::vector<int32_t> &samples, int bytes);

std::vector<uint8_t> readWholeFile(const std::string &path);
bool writeWholeFile(const std::string &path, const std::vector<uint8_t> &bytes);

// A fresh directory under $TMPDIR (or /tmp), removed with its files.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command, returning its standard output and exit status.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult runCommand(const std::string &command);
// True when the program answers on the PATH.
bool haveProgram(const std::string &name);
// The argument quoted for the shell.
std::string shellQuote(const std::string &arg);

}  // namespace zortest
