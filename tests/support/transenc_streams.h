// Streams made by the project's own 1.5 Mbit/s trans-encoder, for tests,
// seeds and benchmarks: recorded speech (Debian's alsa-utils recordings) or
// any per-channel PCM in, back-to-back core frames out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zortest {

using PcmChannel = std::vector<int32_t>;

// A mono 16-bit PCM WAV file as 24-bit samples (value x 256); empty when the
// file is missing or not of that form.
PcmChannel readMonoWav16(const std::string &path);

// `channels` recordings (one voice per channel, repeated from the first when
// more are asked than exist), each cut or looped to `samples`; empty when the
// recordings are not installed.
std::vector<PcmChannel> speechChannels(int channels, size_t samples);

// Encodes `frames` frames of the input (main channels, then the LFE when
// `lfe` is 1; each channel at least frames x 512 samples, x 1024 above
// 48 kHz). Each frame is the encoder's 2032 stream bytes (16-bit words, high
// byte first). Empty when the encoder refuses the set-up.
std::vector<std::vector<uint8_t>> encodeCoreFrames(int channels, int lfe, int rate,
                                                   const std::vector<PcmChannel> &input, int frames);

}  // namespace zortest
