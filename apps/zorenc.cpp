// zorenc: PCM WAV in, back-to-back frames of the 1.5 Mbit/s core stream out,
// through the library's trans-encoder. The input is followed by silence long
// enough to carry the codec delay out, so a decode holds every input sample.
//
//   zorenc [-o out] [-f] input.wav
//
// Exit status: 0 success, 1 usage error, 2 input or output failure.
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

#include "zor_cli_files.h"
#include "zor_transenc1m5.h"

namespace {

constexpr int kExitUsage = 1, kExitFailure = 2;
// Decoder output lags the input by this many samples (per 512-sample frame
// length); the silence appended covers it with a frame to spare.
constexpr int kCodecDelay = 480;

const char kUsage[] =
    "usage: zorenc [-o output] [-f] input.wav\n"
    "  Codes a PCM WAV file (16 or 24 bits; 1 to 5 main channels with or\n"
    "  without an LFE; 44100, 48000, 88200 or 96000 Hz; plain PCM or\n"
    "  WAVE_FORMAT_EXTENSIBLE with PCM samples, whose channel mask gives the\n"
    "  layout) as a 1.5 Mbit/s core stream of 2032-byte frames.\n"
    "  -o output  stream file to write (default: the input's name with .zor);\n"
    "             an existing file is replaced only when named here\n"
    "  -f         replace an existing default output\n"
    "  -h         this text\n"
    "  A decode gives every input sample back, 480 samples late (the codec\n"
    "  delay), followed by the silence that carried the delay out. At 88.2\n"
    "  and 96 kHz the stream carries the band below a quarter of the rate, and\n"
    "  decodes at half the input rate, 480 of its samples late.\n";

// Prints the reason and the usage text on standard error and returns the exit status, so that a
// caller can end main with a single return.
int usageError(const std::string &what) {
  std::fprintf(stderr, "zorenc: %s\n%s", what.c_str(), kUsage);
  return kExitUsage;
}

// Like usageError but without the usage text, for when the command line was understood and the
// work itself could not be done.
int failure(const std::string &what) {
  std::fprintf(stderr, "zorenc: %s\n", what.c_str());
  return kExitFailure;
}

// The top byte is cast to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. Assembling from bytes also keeps the result independent of the
// host's byte order and of the alignment of p.
uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// WAV channel-mask bits.
enum : uint32_t {
  kFL = 0x1, kFR = 0x2, kFC = 0x4, kLFE = 0x8, kBL = 0x10, kBR = 0x20, kSL = 0x200, kSR = 0x400,
};

// Filled by openWav. The struct does not close its file: openWav can fail with the file already
// open, and main takes ownership of the handle whatever the outcome.
struct WavInput {
  FILE *file = nullptr;
  int channels = 0, rate = 0, bits = 0, bytesPerSample = 0, blockAlign = 0;
  uint32_t mask = 0;
  uint64_t dataBytes = 0, dataLeft = 0;
};

// Masks of plain PCM files, by channel count (WAV convention).
uint32_t defaultMask(int channels) {
  static const uint32_t kMasks[7] = {0, kFC, kFL | kFR, kFL | kFR | kFC, kFL | kFR | kBL | kBR,
                                     kFL | kFR | kFC | kBL | kBR, kFL | kFR | kFC | kLFE | kBL | kBR};
  // A count outside 1 to 6 gives 0, which is harmless because openWav rejects such counts once its
  // chunk loop is done.
  return channels >= 1 && channels <= 6 ? kMasks[channels] : 0;
}

// Reads the RIFF header, "fmt " and positions at "data". Empty on success,
// else the reason.
std::string openWav(const char *path, WavInput *in) {
  // The handle is stored at once, so the later error returns leave it in the struct for the caller
  // to close.
  in->file = std::fopen(path, "rb");
  if (in->file == nullptr) return std::string("cannot open ") + path + ": " + std::strerror(errno);
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, in->file) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return std::string(path) + " is not a WAV file";
  bool haveFormat = false;
  // Walks the chunks until "data", skipping those it does not know. It stops with the file
  // position on the first sample byte, which is where main starts reading.
  for (;;) {
    uint8_t head[8];
    if (std::fread(head, 1, 8, in->file) != 8) return std::string(path) + ": no data chunk";
    const uint32_t length = le32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      // The lower bound covers the fields read below up to offset 16; the upper bound is the size
      // of the buffer f.
      if (length < 16 || length > 64) return std::string(path) + ": format chunk of " + std::to_string(length) + " bytes";
      uint8_t f[64];
      if (std::fread(f, 1, length, in->file) != length) return std::string(path) + ": truncated format chunk";
      // RIFF chunks are padded to an even length and the pad byte is not counted in the length, so
      // it has to be skipped for the next header to line up.
      if (length & 1) std::fgetc(in->file);
      const uint16_t tag = le16(f);
      in->channels = le16(f + 2);
      in->rate = static_cast<int>(le32(f + 4));
      in->bits = le16(f + 14);
      in->blockAlign = le16(f + 12);
      if (tag == 0xFFFE) {
        // WAVE_FORMAT_EXTENSIBLE: the PCM sub-format GUID and the channel mask.
        static const uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The mask sits at offset 20 and the GUID fills offsets 24 to 39, so 40 bytes must have
        // been read before either is looked at.
        if (length < 40 || le16(f + 16) < 22) return std::string(path) + ": short extensible format chunk";
        if (std::memcmp(f + 24, kPcmGuid, 16) != 0) return std::string(path) + ": samples are not integer PCM";
        in->mask = le32(f + 20);
        // A valid-bits count of 0 is accepted as unstated. Any other value must equal the sample
        // width, so 20 valid bits in 24-bit samples are refused.
        const int valid = le16(f + 18);
        if (valid != 0 && valid != in->bits) return std::string(path) + ": " + std::to_string(valid) +
                                                     " valid bits in " + std::to_string(in->bits) + "-bit samples";
      } else if (tag == 1) {
        in->mask = defaultMask(in->channels);
      } else {
        return std::string(path) + ": format tag " + std::to_string(tag) + " is not PCM";
      }
      haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      // The sample layout must be known by the time the loop ends, as the checks after it and the
      // reading in main depend on it.
      if (!haveFormat) return std::string(path) + ": data before the format chunk";
      in->dataBytes = in->dataLeft = length;
      break;
    } else {
      // The odd length's pad byte is added here too: a 7-byte chunk is skipped with a seek of 8.
      if (fseeko(in->file, static_cast<off_t>(length) + (length & 1), SEEK_CUR) != 0)
        return std::string(path) + ": truncated chunk";
    }
  }
  // These checks stand after the loop so that they apply to both kinds of format chunk. Only
  // values that pass reach main, which divides by the sample size and the rate.
  if (in->bits != 16 && in->bits != 24) return std::to_string(in->bits) + "-bit samples: only 16 and 24 bits are coded";
  if (in->rate != 44100 && in->rate != 48000 && in->rate != 88200 && in->rate != 96000)
    return std::to_string(in->rate) + " Hz: only 44100, 48000, 88200 and 96000 Hz are coded";
  if (in->channels < 1 || in->channels > 6) return std::to_string(in->channels) + " channels: 1 to 6 are coded";
  in->bytesPerSample = in->bits / 8;
  // Samples are read packed: a wider container would be read as other samples.
  if (in->blockAlign != in->channels * in->bytesPerSample)
    return std::string(path) + ": " + std::to_string(in->blockAlign) + "-byte sample frames for " +
           std::to_string(in->channels) + " channels of " + std::to_string(in->bits) + " bits";
  return {};
}

// Encoder input order (C, L, R, Ls, Rs as the layout has them, then the LFE)
// as indexes into the file's interleaved channels; empty when the mask names
// a layout the stream cannot carry.
std::vector<int> encoderOrder(uint32_t mask, int channels, int *mains, int *lfe) {
  // An extensible header may carry a mask that names more or fewer speakers than there are
  // channels, 0 included. The ranks computed below would then not match the interleaving, so the
  // layout is refused.
  if (__builtin_popcount(mask) != channels) return {};
  // A file channel's index is the rank of its bit in the mask.
  auto index = [&](uint32_t bit) { return __builtin_popcount(mask & (bit - 1)); };
  // The surrounds may be the back or the side pair, but must be a complete pair. If both pairs are
  // present the back one is picked, and the side bits left in mainMask then match none of the
  // layouts below.
  const uint32_t surround = (mask & (kBL | kBR)) == (kBL | kBR) ? (kBL | kBR) : ((mask & (kSL | kSR)) == (kSL | kSR) ? (kSL | kSR) : 0);
  const uint32_t ls = surround & (kBL | kSL), rs = surround & (kBR | kSR);
  *lfe = (mask & kLFE) ? 1 : 0;
  // The LFE is taken out so that each main layout is matched once, with or without it. A mask of
  // the LFE alone leaves 0 here and is refused.
  const uint32_t mainMask = mask & ~kLFE;
  std::vector<uint32_t> bits;
  if (mainMask == kFC) bits = {kFC};
  else if (mainMask == (kFL | kFR)) bits = {kFL, kFR};
  else if (mainMask == (kFL | kFR | kFC)) bits = {kFC, kFL, kFR};
  else if (surround && mainMask == (kFL | kFR | surround)) bits = {kFL, kFR, ls, rs};
  else if (surround && mainMask == (kFL | kFR | kFC | surround)) bits = {kFC, kFL, kFR, ls, rs};
  else return {};
  *mains = static_cast<int>(bits.size());
  // The LFE goes last, after the mains. A 5.1 file of mask 0x3F therefore gives the order 2, 0, 1,
  // 4, 5, 3.
  if (*lfe) bits.push_back(kLFE);
  std::vector<int> order;
  for (uint32_t b : bits) order.push_back(index(b));
  return order;
}

std::string layoutName(int mains, int lfe) {
  static const char *kNames[6] = {"", "mono", "stereo", "3.0", "2.2", "5.0"};
  // mains is 1 to 5 here, as encoderOrder sets it from a layout it accepted and main stops on any
  // other.
  std::string n = kNames[mains];
  if (lfe) n = mains == 5 ? "5.1" : n + " + LFE";
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  std::string input, output;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-o") {
      if (i + 1 >= argc) return usageError("-o needs a file name");
      output = argv[++i];
    } else if (a == "-f") {
      force = true;
    } else if (!a.empty() && a[0] == '-') {
      return usageError("unknown option " + a);
    } else if (input.empty()) {
      input = a;
    } else {
      return usageError("one input file only (" + a + ")");
    }
  }
  if (input.empty()) return usageError("no input file");
  // Recorded before the default name is filled in, because naming the output is what permits
  // replacing an existing file.
  const bool named = !output.empty();
  if (!named) {
    output = zorcli::withoutExtension(input) + ".zor";
  }
  if (!named && !force && zorcli::exists(output)) return failure(output + " exists: name it with -o, or give -f, to replace it");
  // Never the input itself, however named.
  if (zorcli::sameFile(input, output)) return failure(output + " is the input file");

  WavInput in;
  const std::string why = openWav(input.c_str(), &in);
  // Ownership is taken before the result is checked, so the file is closed on the error return as
  // well. When the open itself failed the pointer is null and the deleter is not run.
  std::unique_ptr<FILE, int (*)(FILE *)> inFile(in.file, &std::fclose);
  if (!why.empty()) return failure(why);
  int mains = 0, lfe = 0;
  const std::vector<int> order = encoderOrder(in.mask, in.channels, &mains, &lfe);
  if (order.empty()) {
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%X", in.mask);
    return failure(input + ": channel layout " + mask + " cannot be coded (mono, stereo, 3.0, 2.2 or 5.0, each with or without an LFE)");
  }

  zorUInt32 align = 0;
  const zorUInt32 size = ZORTransEnc1m5_Sizeof(&align);
  if (align == 0) align = 16;
  // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 1000 bytes
  // at alignment 16 become 1008. The encoder instance lives in this block, so the block must
  // outlast the last use of enc.
  std::unique_ptr<void, void (*)(void *)> block(std::aligned_alloc(align, (size + align - 1) / align * align), &std::free);
  ZORTransEnc1m5Instance *enc = block ? ZORTransEnc1m5_Initialize(block.get()) : nullptr;
  // The LFE is given apart from the count of mains, so a 5.1 input passes 5 and 1.
  ZORTransEnc1m5Config config{mains, lfe, in.bits, 1, in.rate, 0};
  if (enc == nullptr || ZORTransEnc1m5_Init(enc, &config) != 1) return failure("the encoder refused the set-up");
  zorUInt32 fsize = 0;
  ZORTransEnc1m5_GetEncodeFrame_FSIZE(enc, &fsize);

  // Written under a temporary name, renamed once complete; created afresh,
  // as a file that has that name already is not ours to replace.
  const std::string partial = output + ".part";
  // The x makes the open fail if the name exists, instead of truncating that file.
  FILE *out = std::fopen(partial.c_str(), "wbx");
  if (out == nullptr) return failure("cannot write " + partial + ": " + std::strerror(errno));
  // For failures while out is still open: it closes the stream, removes the partial file and
  // returns the exit status. After the fclose below it must not be called, so the later error
  // paths remove the file themselves.
  auto abandon = [&](const std::string &what) {
    std::fclose(out);
    std::remove(partial.c_str());
    return failure(what);
  };

  const auto started = std::chrono::steady_clock::now();
  // Above 48 kHz the decode runs at half the input rate, so a frame takes twice the input samples,
  // and the delay of 480 decoded samples is 960 input samples.
  const int frameLength = in.rate > 48000 ? 1024 : 512;
  const int delay = in.rate > 48000 ? 2 * kCodecDelay : kCodecDelay;
  // The division drops an incomplete sample frame at the end of the data.
  const uint64_t inputFrames = in.dataBytes / (static_cast<uint64_t>(in.bytesPerSample) * in.channels);
  // Frames holding the input and then the delay.
  const uint64_t frames = (inputFrames + delay + frameLength - 1) / frameLength;
  const size_t coded = order.size();
  std::vector<std::vector<zorInt32>> pcm(coded, std::vector<zorInt32>(frameLength));
  std::vector<uint8_t> raw(static_cast<size_t>(frameLength) * in.channels * in.bytesPerSample);
  std::vector<zorUInt16> words(1024);
  std::vector<uint8_t> bytes(fsize);
  std::vector<const zorInt32 *> ptrs(coded);
  // The pointers are taken once, which holds as long as the vectors in pcm are not resized; the
  // loop below only overwrites their contents.
  for (size_t c = 0; c < coded; ++c) ptrs[c] = pcm[c].data();
  uint64_t readFrames = 0;
  for (uint64_t f = 0; f < frames; ++f) {
    // The inner min keeps the unsigned subtraction from going below zero. Once the input is used
    // up want is 0, the read is skipped and the frame is silence.
    const uint64_t want = std::min<uint64_t>(frameLength, inputFrames - std::min(inputFrames, readFrames));
    const size_t frameBytes = static_cast<size_t>(in.channels) * in.bytesPerSample;
    const size_t got = want ? std::fread(raw.data(), frameBytes, want, inFile.get()) : 0;
    if (got != want) return abandon(input + ": data ends before its stated length");
    readFrames += got;
    for (size_t c = 0; c < coded; ++c) {
      zorInt32 *dst = pcm[c].data();
      // Starts at this coded channel's place in the first sample frame; the loop then advances by
      // a whole sample frame, which undoes the interleaving and reorders the channels in one pass.
      const uint8_t *src = raw.data() + static_cast<size_t>(order[c]) * in.bytesPerSample;
      size_t n = 0;
      // A 24-bit sample is put in the top three bytes of a 32-bit word and shifted down by 8,
      // which extends its sign: bytes FF FF FF become -1. A 16-bit sample of 1 becomes 256.
      for (; n < got; ++n, src += frameBytes) {
        // 24-bit words: 16-bit samples are scaled up.
        dst[n] = in.bytesPerSample == 2 ? static_cast<int16_t>(le16(src)) * 256
                                        : static_cast<int32_t>((src[0] << 8) | (src[1] << 16) | (static_cast<uint32_t>(src[2]) << 24)) >> 8;
      }
      // Clears what the input did not fill. The buffers are reused from frame to frame, so old
      // samples would otherwise be coded again.
      for (; n < static_cast<size_t>(frameLength); ++n) dst[n] = 0;
    }
    zorUInt32 written = 0;
    if (ZORTransEnc1m5_Encode_Frame(enc, ptrs.data(), words.data(), 0, &written) <= 0)
      return abandon("the encoder failed on frame " + std::to_string(f));
    // Words are stored high byte first whatever the host's order: 0x1234 is written as 12 34.
    for (zorUInt32 i = 0; i < fsize / 2; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(words[i] >> 8);
      bytes[2 * i + 1] = static_cast<uint8_t>(words[i] & 0xFF);
    }
    if (std::fwrite(bytes.data(), 1, fsize, out) != fsize) return abandon("cannot write " + partial);
  }
  // Closing flushes what stdio still holds, so a full disk may show up only here. It has to
  // succeed before the rename makes the file visible under its final name.
  if (std::fclose(out) != 0) {
    std::remove(partial.c_str());
    return failure("cannot write " + partial);
  }
  // The temporary name differs only by its suffix, so both are in the same directory and the
  // rename does not cross file systems.
  if (std::rename(partial.c_str(), output.c_str()) != 0) {
    std::remove(partial.c_str());
    return failure("cannot write " + output + ": " + std::strerror(errno));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Counts the input alone, without the silence added after it, so the duration and the speed
  // printed below are those of the real audio.
  const double audio = static_cast<double>(inputFrames) / in.rate;
  std::printf("zorenc: %s -> %s\n  %s, %d Hz, %d bits, %.2f s in %llu frames of %u bytes\n"
              "  codec delay %d samples (silence appended); %.0f x real time\n",
              input.c_str(), output.c_str(), layoutName(mains, lfe).c_str(), in.rate, in.bits, audio,
              static_cast<unsigned long long>(frames), fsize, delay, seconds > 0 ? audio / seconds : 0.0);
  return 0;
}
