// Writes the programme of the demonstration stream: 5.1 at 48 kHz, 24 bits,
// each main channel the recorded voice naming that speaker (Debian's
// alsa-utils recordings) in turn, the LFE a 50 Hz tone under each voice;
// a tone per channel where the recordings are absent.
//
//   zor_demo_source <output.wav> [recordings directory]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fileio/zor_wav_file_access.h"

namespace {

constexpr int kRate = 48000;
constexpr double kSlot = 1.6;  // seconds between voices
constexpr int kMains = 5;

// A mono 16-bit recording as 24-bit samples; empty when absent or not so.
std::vector<int32_t> readVoice(const std::string &path) {
  std::vector<int32_t> out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  zorWavFileInfo info{};
  if (zorWavFileInitRead(f, &info) && info.numChannels == 1 && info.bitsPerSample == 16 &&
      info.samplesPerSec == kRate) {
    std::vector<uint8_t> bytes(static_cast<size_t>(info.dataLength & ~uint64_t{1}));
    // Samples come most significant byte first.
    if (!bytes.empty() && zorWavFileRead(f, bytes.data(), static_cast<zorUInt32>(bytes.size()), &info))
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>((bytes[i] << 8) | bytes[i + 1]) * 256);
  }
  std::fclose(f);
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zor_demo_source <output.wav> [recordings directory]\n");
    return 1;
  }
  const std::string dir = argc > 2 ? argv[2] : "/usr/share/sounds/alsa";
  // Stream order C, L, R, Ls, Rs; the file is written in WAV order below.
  const char *names[kMains] = {"Front_Center", "Front_Left", "Front_Right", "Rear_Left", "Rear_Right"};
  const int speakOrder[kMains] = {1, 0, 2, 4, 3};  // L, C, R, Rs, Ls: round the room
  const size_t total = static_cast<size_t>((kSlot * kMains + 1.0) * kRate);
  std::vector<std::vector<int32_t>> ch(kMains + 1, std::vector<int32_t>(total, 0));
  for (int k = 0; k < kMains; ++k) {
    const int c = speakOrder[k];
    std::vector<int32_t> voice = readVoice(dir + "/" + names[c] + ".wav");
    if (voice.empty()) {  // a tone of its own per channel instead
      voice.resize(kRate);
      for (size_t n = 0; n < voice.size(); ++n)
        voice[n] = static_cast<int32_t>(2e6 * std::sin(2 * M_PI * (300.0 + 100.0 * c) * n / kRate) *
                                        std::sin(M_PI * n / voice.size()));
    }
    const size_t at = static_cast<size_t>(k * kSlot * kRate);
    for (size_t n = 0; n < voice.size() && at + n < total; ++n) {
      ch[c][at + n] = voice[n];
      // The LFE hums at 50 Hz while a voice speaks, rising and falling.
      ch[kMains][at + n] = static_cast<int32_t>(1e6 * std::sin(2 * M_PI * 50.0 * n / kRate) *
                                                std::sin(M_PI * n / voice.size()));
    }
  }
  FILE *f = std::fopen(argv[1], "wb+");
  if (!f) {
    std::perror(argv[1]);
    return 2;
  }
  zorWavFileInfo info{};
  zorUInt32 written = 0;
  if (!zorWavFileInitWrite(f, &info, 6, kRate, 24, &written)) return 2;
  // WAV order FL FR FC LFE BL BR from stream order C L R Ls Rs + LFE.
  const int wavOrder[6] = {1, 2, 0, kMains, 3, 4};
  std::vector<uint8_t> bytes;
  bytes.reserve(total * 18);
  for (size_t n = 0; n < total; ++n)
    for (int c : wavOrder)
      for (int b = 0; b < 3; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(ch[c][n]) >> (8 * b)));
  const bool ok = zorWavFileWrite(f, bytes.data(), static_cast<zorUInt32>(bytes.size()), &info, 1) == 1;
  return std::fclose(f) == 0 && ok ? 0 : 2;
}
