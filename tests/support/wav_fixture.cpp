/*
 * Assembles RIFF/WAVE files byte by byte from a fixture and supplies the file, directory and shell
 * helpers that tests need around them. The writers append to one growing vector, so the order of
 * calls in buildWav is the file layout; only the RIFF length is filled in afterwards. Overridden
 * lengths change what is declared, not the bytes that are written.
 */
#include "support/wav_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zortest {

namespace {

void put16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void putId(std::vector<uint8_t> &out, std::string id) {
  // Pads or cuts to exactly four characters, so an odd id cannot shift the fields after it: "ab"
  // becomes "ab" and two spaces.
  id.resize(4, ' ');
  out.insert(out.end(), id.begin(), id.end());
}

void putChunk(std::vector<uint8_t> &out, const WavChunk &c, bool fill) {
  putId(out, c.id);
  put32(out, static_cast<uint32_t>(c.payload.size()));
  out.insert(out.end(), c.payload.begin(), c.payload.end());
  // The fill byte stays out of the declared size: a 3-byte payload declares 3 and occupies 4.
  if (fill && (c.payload.size() & 1)) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> buildWav(const WavFixture &f) {
  std::vector<uint8_t> out;
  putId(out, f.riffId);
  put32(out, 0);  // patched below
  putId(out, f.formType);
  for (const WavChunk &c : f.before) putChunk(out, c, f.fillOddChunks);
  // Rounds up to whole bytes: 20 bits give 27 / 8 = 3, so a stereo block is 6 bytes.
  const uint32_t width = (f.bits + 7u) / 8u;
  putId(out, "fmt ");
  put32(out, 16 + static_cast<uint32_t>(f.fmtExtra.size()));
  put16(out, f.formatTag);
  put16(out, f.channels);
  put32(out, f.sampleRate);
  put32(out, f.avgBytesPerSec ? *f.avgBytesPerSec : width * f.channels * f.sampleRate);
  put16(out, f.blockAlign ? *f.blockAlign : width * f.channels);
  put16(out, f.bits);
  out.insert(out.end(), f.fmtExtra.begin(), f.fmtExtra.end());
  for (const WavChunk &c : f.between) putChunk(out, c, f.fillOddChunks);
  putId(out, "data");
  put32(out, f.dataLength ? *f.dataLength : static_cast<uint32_t>(f.data.size()));
  out.insert(out.end(), f.data.begin(), f.data.end());
  // Goes by the real data size, not dataLength, and only when a chunk follows; otherwise the file
  // ends on the last data byte.
  if (f.fillOddChunks && (f.data.size() & 1) && !f.after.empty()) out.push_back(0);
  for (const WavChunk &c : f.after) putChunk(out, c, f.fillOddChunks);
  // Needs the finished size: the default fixture with 4 data bytes is 12 + 24 + 12 = 48 bytes long
  // and declares 40.
  const uint32_t riff = f.riffLength ? *f.riffLength : static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return out;
}

// Shifts the unsigned value, so negatives come out in two's complement: -2 in 3 bytes is FE FF FF.
// `bytes` may be at most 4, the width of a sample.
std::vector<uint8_t> packLE(const std::vector<int32_t> &samples, int bytes) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * bytes);
  for (int32_t s : samples)
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * i)));
  return out;
}

std::vector<uint8_t> readWholeFile(const std::string &path) {
  // A file that cannot be opened reads as empty, just like one of zero length.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeWholeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/zortest.XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy. On
  // failure path_ stays empty, which tells the destructor to remove nothing.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload reports a failed removal in ec instead of throwing from the
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

CommandResult runCommand(const std::string &command) {
  CommandResult r;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // Closed only after reading to end of file, so that a command with long output is not cut off.
  const int status = pclose(p);
  // A shell ended by a signal gives -1, the same as a failed popen.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool haveProgram(const std::string &name) {
  // `command -v` also succeeds for names built into the shell.
  return runCommand("command -v " + shellQuote(name) + " >/dev/null 2>&1").status == 0;
}

std::string shellQuote(const std::string &arg) {
  std::string out = "'";
  for (char c : arg) {
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added, and the string reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace zortest
