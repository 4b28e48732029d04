// Benchmark support: the 5.1 48 kHz core stream the decode benchmarks share,
// and frame capture from a byte stream through the frame parser.
#pragma once

#include <cstdint>
#include <vector>

#include "zor_parser.h"

namespace zortest {

// Frames of this stream: 2 sub-frames of 2 sub-sub-frames of 256 samples.
constexpr double kBenchSamplesPerFrame = 1024;

// Eight 5.1 frames with every subband coded: ADPCM subbands with random
// codes of mixed allocations below the VQ start, VQ above, and an LFE.
std::vector<uint8_t> fiveOneBenchStream();

// Captures every frame of the whole stream (handed over at once, as its
// last chunk); `use` gets each frame while it is valid.
template <typename Use>
void captureStream(ZORDecParserInstance *parser, const std::vector<uint8_t> &stream, Use use) {
  zorUInt32 offset = 0, left = static_cast<zorUInt32>(stream.size());
  for (int guard = 0; guard < 100000; ++guard) {
    zorUInt32 flags = ZOR_PARSER_FLAG_END_OF_STREAM;
    zorUInt8 *frame = nullptr;
    zorUInt32 bytes = 0;
    ZORDecParser_SAPI_CaptureFrame(parser, stream.data(), &offset, &left, &flags, &frame, &bytes);
    const bool delivered = (flags & ZOR_PARSER_FLAG_FRAME_DELIVERED) && frame;
    if (delivered) use(frame, bytes);
    if (!delivered && left == 0) break;
  }
}

}  // namespace zortest
