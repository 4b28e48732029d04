// zordec: decodes a stream file (raw, HD container or WAV carrier) to an
// interleaved PCM WAV through the file player. With no input it decodes the
// demonstration stream the build made.
//
//   zordec [options] [input] [-o output.wav]
//
// Exit status: 0 success (at least one frame decoded), 1 usage error,
// 2 input or output failure.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fileio/zor_file_writer_wav.h"
#include "fileio/zor_wav_file_access.h"
#include "zor_cli_files.h"
#include "zor_file_player.h"
#include "zor_file_writer.h"
#include "zor_flib_print.h"
#include "zor_frame_player.h"
#include "zor_parser.h"

#ifndef ZOR_DEMO_STREAM
#define ZOR_DEMO_STREAM ""
#endif

namespace {

constexpr int kExitUsage = 1, kExitFailure = 2;

const char kUsage[] =
    "usage: zordec [options] [input [layer ...]] [-o output.wav]\n"
    "  Decodes a stream file (raw stream, HD container or WAV carrier) to one\n"
    "  interleaved PCM WAV, channels in WAV order. Several inputs are the\n"
    "  layers (base first, up to 8) of one layered stream. With no input it\n"
    "  decodes the demonstration stream the build made (5.1, 48 kHz) to\n"
    "  demo_5.1.wav.\n"
    "  -o name     output WAV (default: the input's name with .wav); an\n"
    "              existing file is replaced only when named here\n"
    "  -f          replace an existing default output\n"
    "  -b<n>       output bits, 16 or 24 (default 24)\n"
    "  -spkr<n>    speaker-out mask, decimal (downmix to that layout)\n"
    "  -drc<n>     dynamic range control, 0 to 100 percent (default 0)\n"
    "  -lfe<n>     1: mix the LFE into the front channels\n"
    "  -ndial<n>   0: dialogue normalisation off (default on)\n"
    "  -apst<s>_<p> substream index s and presentation p\n"
    "  -oc         decode only the core\n"
    "  -masd       decode multiple assets\n"
    "  -tranen<n>  trans-encode mode (0 or 1)\n"
    "  -mulmo<n>   extra downmix outputs mask, decimal\n"
    "  -spdif      also write the digital output to <output>_SPDIF.wav\n"
    "  -pairs      write one WAV per speaker pair, named after the output with\n"
    "              the speakers' names (out_L_R.wav, out_C_LFE1.wav, ...)\n"
    "  -fn<name>   the input, as a glued option\n"
    "  -v          the library's diagnostic lines on standard error\n"
    "  -h          this text\n"
    "  Streams from zorenc decode with every input sample present, 480\n"
    "  samples late (the codec delay).\n";

int usageError(const std::string &what) {
  std::fprintf(stderr, "zordec: %s\n%s", what.c_str(), kUsage);
  return kExitUsage;
}

int failure(const std::string &what) {
  std::fprintf(stderr, "zordec: %s\n", what.c_str());
  return kExitFailure;
}

// A glued decimal value (optional sign, digits only, the whole rest).
bool number(const std::string &text, long min, long max, long *out) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

struct Options {
  std::string input, output;
  std::vector<std::string> layers;  // with more than one input: all of them, base first
  bool force = false, verbose = false, spdif = false, pairs = false, coreOnly = false, multiAsset = false, lfeToFront = false, dialNormOff = false;
  long bits = 24, speakerOut = -1, drc = 0, transEncode = -1, multipleDmix = -1, substream = 0, presentation = 0;
  bool presentationSet = false;
};

// Parses the command line; empty on success, else the usage error.
std::string parse(int argc, char **argv, Options *o) {
  auto glued = [](const std::string &a, const char *name, std::string *value) {
    const size_t n = std::strlen(name);
    if (a.compare(0, n, name) != 0) return false;
    *value = a.substr(n);
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    long n = 0;
    if (a == "-h" || a == "--help") {
      return "help";
    } else if (a == "-o") {
      if (i + 1 >= argc) return "-o needs a file name";
      o->output = argv[++i];
    } else if (a == "-f") {
      o->force = true;
    } else if (a == "-v") {
      o->verbose = true;
    } else if (a == "-oc") {
      o->coreOnly = true;
    } else if (a == "-masd") {
      o->multiAsset = true;
    } else if (a == "-spdif") {
      o->spdif = true;
    } else if (a == "-pairs") {
      o->pairs = true;
    } else if (glued(a, "-fn", &v)) {
      if (v.empty()) return "-fn needs a file name";
      if (!o->input.empty()) return "-fn names the input once (" + v + ")";
      o->input = v;
    } else if (glued(a, "-spkr", &v)) {
      if (!number(v, 0, 0x7FFFFFFF, &n)) return "bad value for -spkr: '" + v + "'";
      o->speakerOut = n;
    } else if (glued(a, "-drc", &v)) {
      if (!number(v, 0, 100, &n)) return "bad value for -drc (0 to 100): '" + v + "'";
      o->drc = n;
    } else if (glued(a, "-lfe", &v)) {
      if (!number(v, 0, 1, &n)) return "bad value for -lfe (0 or 1): '" + v + "'";
      o->lfeToFront = n == 1;
    } else if (glued(a, "-ndial", &v)) {
      if (!number(v, 0, 1, &n)) return "bad value for -ndial (0 or 1): '" + v + "'";
      o->dialNormOff = n == 0;
    } else if (glued(a, "-apst", &v)) {
      const size_t sep = v.find('_');
      long s = 0, p = 0;
      if (sep == std::string::npos || !number(v.substr(0, sep), 0, 3, &s) || !number(v.substr(sep + 1), 0, 7, &p))
        return "bad value for -apst (<substream 0..3>_<presentation 0..7>): '" + v + "'";
      o->substream = s;
      o->presentation = p;
      o->presentationSet = true;
    } else if (glued(a, "-tranen", &v)) {
      if (!number(v, 0, 1, &n)) return "bad value for -tranen (0 or 1): '" + v + "'";
      o->transEncode = n;
    } else if (glued(a, "-mulmo", &v)) {
      if (!number(v, 0, 0x7FFFFFFF, &n)) return "bad value for -mulmo: '" + v + "'";
      o->multipleDmix = n;
    } else if (glued(a, "-b", &v)) {
      if (!number(v, 16, 24, &n) || (n != 16 && n != 24)) return "bad value for -b (16 or 24): '" + v + "'";
      o->bits = n;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else {
      o->layers.push_back(a);
    }
  }
  if (!o->layers.empty()) {
    if (!o->input.empty()) o->layers.insert(o->layers.begin(), o->input);
    o->input = o->layers[0];
    if (o->layers.size() > 8) return "at most 8 layers (" + std::to_string(o->layers.size()) + " inputs)";
    if (o->layers.size() == 1) o->layers.clear();
  }
  return {};
}

// WAV channel order of the player's speaker slots: front left, right,
// centre, LFE, then the surrounds (as the back pair of a 5.1 file when no
// rear pair is present, else as the side pair), then the rest.
std::vector<int> wavOrder(uint32_t mask) {
  const bool rear = (mask >> ZOR_PCM_SLOT_LSR) & 1;
  std::vector<int> order = {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LFE1};
  if (rear) {
    order.insert(order.end(), {ZOR_PCM_SLOT_LSR, ZOR_PCM_SLOT_RSR, ZOR_PCM_SLOT_LC, ZOR_PCM_SLOT_RC, ZOR_PCM_SLOT_CS,
                               ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS});
  } else {
    order.insert(order.end(), {ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS, ZOR_PCM_SLOT_LC, ZOR_PCM_SLOT_RC, ZOR_PCM_SLOT_CS});
  }
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    bool listed = false;
    for (int o : order) listed |= o == s;
    if (!listed && s != ZOR_PCM_SLOT_NONE) order.push_back(s);
  }
  std::vector<int> present;
  for (int s : order)
    if ((mask >> s) & 1) present.push_back(s);
  return present;
}

std::string layoutName(uint32_t mask) {
  static const char *kNames[ZOR_PCM_NUM_SLOTS] = {"C",   "L",   "R",  "Ls", "Rs",  "LFE", "Cs",  "Lsr", "Rsr", "Lss",
                                                  "Rss", "Lc",  "Rc", "Lh", "Ch",  "Rh",  "LFE2", "Lw", "Rw",  "Oh",
                                                  "Lhs", "Rhs", "Chr", "Lhr", "Rhr", "Clf", "Llf", "Rlf"};
  std::string n;
  for (int s : wavOrder(mask)) {
    if (!n.empty()) n.push_back(' ');
    n.append(s < ZOR_PCM_NUM_SLOTS ? kNames[s] : "?");
  }
  return n;
}

// One WAV output: opened at start (so a bad path fails before decoding),
// its header written with the first PCM, renamed into place when complete.
class WavOut {
 public:
  explicit WavOut(std::string path) : path_(std::move(path)), partial_(path_ + ".part") {}
  ~WavOut() {
    if (file_) {
      std::fclose(file_);
      std::remove(partial_.c_str());
    }
  }
  // Created afresh: a file that happens to have the temporary's name is
  // someone's, not ours to replace.
  bool open() { return (file_ = std::fopen(partial_.c_str(), "wb+x")) != nullptr; }
  const std::string &path() const { return path_; }
  const std::string &partial() const { return partial_; }
  bool started() const { return !order_.empty(); }
  uint32_t mask() const { return mask_; }
  uint32_t rate() const { return rate_; }
  int bits() const { return bits_; }
  uint64_t frames() const { return frames_; }

  // Appends the descriptor's samples; the layout is the first block's
  // (slots it lacks later are silent, new ones are left out).
  bool write(const zorPCMDescriptor &d, int bits) {
    if (d.numSamples == 0 || d.speakerMask == 0) return true;
    if (!started()) {
      mask_ = d.speakerMask;
      order_ = wavOrder(mask_);
      rate_ = d.sampleRate[order_[0]];
      bits_ = bits;
      zorUInt32 written = 0;
      if (!zorWavFileInitWrite(file_, &info_, static_cast<zorUInt16>(order_.size()), rate_,
                               static_cast<zorUInt16>(bits_), &written))
        return false;
    }
    // Channel by channel into the interleaved block: each slot's shift to
    // the file's width (the player's samples are right-aligned at their
    // slot's width) is found once.
    const size_t bytes = static_cast<size_t>(bits_ / 8), stride = bytes * order_.size();
    const size_t start = buffer_.size();
    buffer_.resize(start + stride * d.numSamples);
    for (size_t k = 0; k < order_.size(); ++k) {
      const int s = order_[k];
      const zorInt32 *src = ((d.speakerMask >> s) & 1) ? d.sampleBuffer[s] : nullptr;  // null: silent
      const int from = d.bitWidth[s] ? d.bitWidth[s] : bits_;
      const int down = from > bits_ ? from - bits_ : 0, up = from < bits_ ? bits_ - from : 0;
      uint8_t *out = buffer_.data() + start + k * bytes;
      for (zorUInt32 n = 0; n < d.numSamples; ++n, out += stride) {
        const uint32_t v = src ? static_cast<uint32_t>(src[n] >> down) << up : 0;
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
        if (bytes == 3) out[2] = static_cast<uint8_t>(v >> 16);
      }
    }
    frames_ += d.numSamples;
    return buffer_.size() < kFlushBytes || flush();
  }

  bool flush() {
    if (buffer_.empty()) return true;
    const bool ok = zorWavFileWrite(file_, buffer_.data(), static_cast<zorUInt32>(buffer_.size()), &info_, 1) == 1;
    buffer_.clear();
    return ok;
  }

  // Flushes, closes and renames into place.
  bool finish() {
    const bool ok = flush() && std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok || !closed || std::rename(partial_.c_str(), path_.c_str()) != 0) {
      std::remove(partial_.c_str());
      return false;
    }
    return true;
  }

 private:
  static constexpr size_t kFlushBytes = 1 << 18;
  std::string path_, partial_;
  FILE *file_ = nullptr;
  zorWavFileInfo info_{};
  std::vector<int> order_;
  uint32_t mask_ = 0, rate_ = 0;
  int bits_ = 24;
  uint64_t frames_ = 0;
  std::vector<uint8_t> buffer_;
};

void configure(ZORDecFramePlayerInstance *fp, const Options &o) {
  if (o.speakerOut >= 0) ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(fp, static_cast<zorUInt32>(o.speakerOut));
  if (o.presentationSet)
    ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(fp, static_cast<zorInt32>(o.substream),
                                                         static_cast<zorInt32>(o.presentation));
  if (o.lfeToFront) ZORDecFramePlayer_SAPI_Config_Init_Enable_LFE_DMixIntoFront(fp);
  ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(fp, static_cast<zorUInt32>(o.bits));
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(fp, static_cast<zorUInt32>(o.drc));
  if (o.dialNormOff) ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(fp);
  if (o.coreOnly) ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(fp);
  if (o.multiAsset) ZORDecFramePlayer_SAPI_Config_Init_Enable_MultipleAssetDecode(fp);
  if (o.transEncode >= 0) ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncodeMode(fp, static_cast<zorUInt32>(o.transEncode));
  if (o.multipleDmix >= 0)
    ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(fp, static_cast<zorUInt32>(o.multipleDmix));
  if (o.spdif) ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(fp);
  // A file decode has no six-channel output to fit: the lossless extension
  // is decoded over the core, not dropped for it.
  ZORDecFramePlayer_SAPI_Config_SetMax6ChannelMode(fp, 0);
  // Every sample of the stream comes back as coded: no fade at the start.
  ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(fp);
}

// Beside the input, with .wav for its extension; never the input itself.
std::string defaultOutput(const std::string &input) {
  std::string base = input;
  const size_t slash = base.rfind('/'), dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) base.resize(dot);
  return base + ".wav" == input ? base + ".decoded.wav" : base + ".wav";
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  const std::string why = parse(argc, argv, &o);
  if (why == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!why.empty()) return usageError(why);
  // The library's diagnostics are for -v; the summary is the program's own.
  zor_flib_set_output_sink(
      [](const char *text, size_t length, void *verbose) {
        if (*static_cast<bool *>(verbose)) std::fwrite(text, 1, length, stderr);
      },
      &o.verbose);
  bool demo = false;
  if (o.input.empty()) {
    o.input = ZOR_DEMO_STREAM;
    demo = true;
    if (o.input.empty() || !zorcli::exists(o.input)) return failure("no input named, and the demonstration stream is not built");
  }
  const bool named = !o.output.empty();
  if (!named) o.output = demo ? "demo_5.1.wav" : defaultOutput(o.input);
  // A default name never replaces a file; the demonstration output is the
  // program's own, made again on every run.
  if (!named && !demo && !o.force && !o.pairs && zorcli::exists(o.output))
    return failure(o.output + " exists: name it with -o, or give -f, to replace it");
  std::string spdifName;
  if (o.spdif) {
    std::string base = o.output;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".wav") == 0) base.resize(base.size() - 4);
    spdifName = base + "_SPDIF.wav";
  }
  // The pair set: the writer opens its files at the first block, named
  // after the output with its extension taken off (as the writer does).
  const std::string pairsBase = zorcli::withoutExtension(o.output);
  // Files named after a default output are not replaced either.
  if (!named && !demo && !o.force) {
    if (o.spdif && zorcli::exists(spdifName)) return failure(spdifName + " exists: name the output with -o, or give -f, to replace it");
    for (const zorWavOutputRow &row : zorWavOutputTable)
      if (o.pairs && zorcli::exists(pairsBase + row.suffix))
        return failure(pairsBase + row.suffix + " exists: name the output with -o, or give -f, to replace it");
  }
  if (!zorcli::exists(o.input)) return failure("cannot open " + o.input + ": " + std::strerror(ENOENT));
  // The output is never an input, however named.
  for (const std::string &in : o.layers.empty() ? std::vector<std::string>{o.input} : o.layers)
    if (zorcli::sameFile(in, o.output) || (!spdifName.empty() && zorcli::sameFile(in, spdifName)))
      return failure(o.output + " is an input file");
  for (const std::string &layer : o.layers)
    if (!zorcli::exists(layer)) return failure("cannot open " + layer + ": " + std::strerror(ENOENT));

  WavOut out(o.output);
  ZORDecFileWriterInstance *writer = nullptr;
  if (o.pairs) {
    if (ZORDecFileWriter_SAPI_Create(&writer, o.output.c_str()) != 0 ||
        ZORDecFileWriter_SAPI_Config_Mode(writer, ZOR_FILE_WRITER_MODE_PCM, 1) != 0)
      return failure("cannot set up the pair files " + pairsBase + "_*.wav");
  } else if (!out.open()) {
    return failure("cannot write " + out.partial() + ": " + std::strerror(errno));
  }
  std::unique_ptr<ZORDecFileWriterInstance, zorInt32 (*)(ZORDecFileWriterInstance *)> writerOwner(
      writer, &ZORDecFileWriter_SAPI_Destroy);
  uint64_t pairFrames = 0;
  uint32_t pairMask = 0, pairRate = 0;
  std::unique_ptr<WavOut> spdif;
  if (o.spdif) {
    spdif = std::make_unique<WavOut>(spdifName);
    if (!spdif->open()) return failure("cannot write " + spdif->partial() + ": " + std::strerror(errno));
  }

  ZORDecFilePlayerInstance *player = nullptr;
  // A layered set is opened layer by layer below, not as one file.
  const zorInt32 created = ZORDecFilePlayer_SAPI_Create(&player, o.layers.empty() ? o.input.c_str() : nullptr, nullptr);
  std::unique_ptr<ZORDecFilePlayerInstance, zorInt32 (*)(ZORDecFilePlayerInstance *)> owner(player,
                                                                                          &ZORDecFilePlayer_SAPI_Destroy);
  // Layered: every layer file in order, the frames rebuilt from them.
  ZORDecFileReaderInstance *reader = player ? ZORDecFilePlayer_SAPI_GetPrimaryFileReader(player) : nullptr;
  for (size_t k = 0; created == 0 && k < o.layers.size(); ++k)
    if (ZORDecFileReader_SAPI_Config_Layered_FileName(reader, o.layers[k].c_str(), static_cast<zorUInt32>(k)) != 0)
      return failure(o.layers[k] + " cannot be opened as layer " + std::to_string(k));
  ZORDecFileInfo *info = nullptr;
  // The summary of a layered set is that of its last layer file, which need
  // not hold frames of its own: there the decode decides.
  if (created != 0 || player == nullptr) return failure(o.input + " is not a stream this decoder reads (no frame found)");
  if (ZORDecFilePlayer_SAPI_GetFileInfo(player, &info) != 0 || info == nullptr || info->numFrames == 0 ||
      info->sampleRate == 0) {
    if (o.layers.empty()) return failure(o.input + " is not a stream this decoder reads (no frame found)");
    info = nullptr;
  }
  // After a damaged stretch the stream may continue at any byte.
  ZORDecParser_SAPI_AllowUnalignedSyncWord(ZORDecFileReader_SAPI_GetParser(reader));
  ZORDecFramePlayerInstance *fp = ZORDecFilePlayer_SAPI_GetFramePlayer(player);
  configure(fp, o);

  const bool progress = isatty(STDERR_FILENO) && info && info->durationMs > 10000;
  const auto started = std::chrono::steady_clock::now();
  uint64_t errors = 0, calls = 0;
  for (;;) {
    zorPCMDescriptor *pcm = nullptr, *a = nullptr, *b = nullptr, *digital = nullptr;
    zorUInt32 end = 0;
    const zorInt32 rc = ZORDecFilePlayer_SAPI_DecodeSubFrame(player, &pcm, o.multipleDmix >= 0 ? &a : nullptr,
                                                            o.multipleDmix >= 0 ? &b : nullptr,
                                                            o.spdif ? &digital : nullptr, &end);
    ++calls;
    if (rc != 0) ++errors;
    if (pcm && writer && pcm->numSamples && pcm->speakerMask) {
      if (ZORDecFileWriter_SAPI_WritePCMData(writer, pcm) != 0) return failure("cannot write the pair files " + pairsBase + "_*.wav");
      if (!pairMask) {
        pairMask = pcm->speakerMask;
        for (int s = 0; s < ZOR_PCM_NUM_SLOTS && !pairRate; ++s)
          if ((pairMask >> s) & 1) pairRate = pcm->sampleRate[s];
      }
      pairFrames += pcm->numSamples;
    } else if (pcm && !writer && !out.write(*pcm, static_cast<int>(o.bits))) {
      return failure("cannot write " + out.partial());
    }
    if (digital && spdif && !spdif->write(*digital, 16)) return failure("cannot write " + spdif->partial());
    if (end) break;
    if (progress && calls % 256 == 0 && out.rate()) {
      std::fprintf(stderr, "\rzordec: %.1f of %.1f s", static_cast<double>(out.frames()) / out.rate(),
                   info->durationMs / 1000.0);
      std::fflush(stderr);
    }
    if (errors > 1000000) break;  // a stream of nothing but errors ends too
  }
  if (progress) std::fputs("\n", stderr);
  zorUInt32 decoded = 0, good = 0;
  ZORDecFramePlayer_SAPI_GetFrameCount(fp, &decoded, &good);
  if (decoded == 0 || (writer ? pairFrames == 0 : !out.started()))
    return failure(o.input + (o.layers.empty() ? ": no frame decoded" : " and its layers: no frame decoded"));
  if (writer) {
    const zorInt32 closed = ZORDecFileWriter_SAPI_Destroy(writerOwner.release());
    if (closed != 0) return failure("cannot write the pair files " + pairsBase + "_*.wav");
  } else if (!out.finish()) {
    return failure("cannot write " + o.output);
  }
  if (spdif && spdif->started() && !spdif->finish()) return failure("cannot write " + spdifName);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const uint32_t rate = writer ? pairRate : out.rate(), mask = writer ? pairMask : out.mask();
  const double audio = static_cast<double>(writer ? pairFrames : out.frames()) / (rate ? rate : 1);
  const std::string written = writer ? "one WAV per speaker pair, " + pairsBase + "_*.wav" : o.output;
  if (!o.layers.empty()) std::printf("zordec: %zu layers, base %s\n", o.layers.size(), o.layers[0].c_str());
  std::printf("zordec: %s -> %s\n"
              "  %u frames (%llu in error), %s, %u Hz, %d bits, %.2f s\n"
              "  written: %s%s%s; %.0f x real time\n",
              o.input.c_str(), writer ? (pairsBase + "_*.wav").c_str() : o.output.c_str(), decoded,
              static_cast<unsigned long long>(errors), layoutName(mask).c_str(), rate,
              writer ? static_cast<int>(o.bits) : out.bits(), audio, written.c_str(),
              spdif && spdif->started() ? ", " : "", spdif && spdif->started() ? spdifName.c_str() : "",
              seconds > 0 ? audio / seconds : 0.0);
  if (demo) std::printf("  (the demonstration stream the build made from recorded speech: one voice per channel)\n");
  return 0;
}
