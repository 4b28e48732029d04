// The decoder instance through its exported calls: validation, geometry,
// rate changes, and whole frames from the frame builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/lbr_frame_builder.h"
#include "zor_lbr_decoder.h"

namespace {

using namespace zortest::lbr;

struct Instance {
  LBRDEC_Decoder *d = nullptr;
  Instance() { EXPECT_EQ(LBRDEC_Allocate(&d), 0); }
  ~Instance() { LBRDEC_Free(&d); }
};

// One decoder for a layout, decoding whole frames into 16-bit (or 24-bit)
// interleaved or per-channel PCM.
struct Stream {
  Instance inst;
  LbrLayout layout;
  LBRDEC_InitParams params{};
  int rc = 0;
  explicit Stream(const LbrLayout &l) : layout(l), params(l.params()) { rc = LBRDEC_Initialize(inst.d, &params); }
  int bytesPerSample() const { return (layout.flags & LBRDEC_FLAG_24BIT) ? 3 : 2; }
  // Decodes one frame; pcm[c] gets channel c's samples.
  int decode(std::vector<uint8_t> frame, std::vector<std::vector<int32_t>> &pcm, LBR_Buffer *anc = nullptr) {
    const int out = params.channels, n = static_cast<int>(inst.d->frameSize), bps = bytesPerSample();
    const bool ni = (layout.flags & LBRDEC_FLAG_NON_INTERLEAVED) != 0;
    std::vector<std::vector<uint8_t>> bytes(ni ? out : 1, std::vector<uint8_t>(size_t(n) * bps * (ni ? 1 : out)));
    std::vector<LBR_Buffer> outs(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) outs[i] = {static_cast<zorUInt32>(bytes[i].size()), bytes[i].data()};
    frame.resize(frame.size() + 8, 0);
    LBR_Buffer f{static_cast<zorUInt32>(frame.size() - 8), frame.data()};
    const int r = LBRDEC_DecodeFrame(inst.d, &f, outs.data(), anc);
    pcm.assign(static_cast<size_t>(out), {});
    for (int c = 0; c < out; ++c)
      for (int j = 0; j < n; ++j) {
        const uint8_t *p = ni ? &bytes[c][size_t(j) * bps] : &bytes[0][(size_t(j) * out + c) * bps];
        int32_t v = bps == 3 ? (p[0] | p[1] << 8 | p[2] << 16) : (p[0] | p[1] << 8);
        if (bps == 3 && (v & 0x800000)) v -= 1 << 24;
        if (bps == 2 && (v & 0x8000)) v -= 1 << 16;
        pcm[c].push_back(v);
      }
    return r;
  }
};

LbrLayout layout51() {
  LbrLayout l;
  l.channels = 6;
  l.flags = LBRDEC_FLAG_LFE;
  l.bitRate = 256000;
  l.nominalBitRate = 256000;
  return l;
}

double rms(const std::vector<int32_t> &x) {
  double e = 0;
  for (int32_t v : x) e += double(v) * v;
  return x.empty() ? 0 : std::sqrt(e / double(x.size()));
}

TEST(LbrDecoder, FiveOneChannelsLandInTheirOutputSlots) {
  // Coded order L, R, Ls, Rs, C and the LFE; output order L, R, C, LFE, Ls,
  // Rs. A tone on one coded channel (or the LFE) is heard in its slot only.
  const LbrLayout l = layout51();
  const int slotOf[6] = {0, 1, 4, 5, 2, 3};
  for (int coded = 0; coded < 6; ++coded) {
    SCOPED_TRACE(coded);
    Stream s(l);
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.params.channels, 6);
    LbrFrameContent c;
    if (coded < 5) {
      c.tonal.push_back(tonalTone(20, 40, coded, 5));
    } else {
      LfeAdpcmEncoder enc(false);
      std::vector<int32_t> target(64);
      for (int i = 0; i < 64; ++i) target[i] = static_cast<int32_t>(20000000 * std::sin(2 * M_PI * i / 64.0));
      c.lfe = enc.encodeFrame(target);
    }
    std::vector<std::vector<int32_t>> pcm;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(s.decode(buildLbrFrame(l, c), pcm), 0);
    for (int slot = 0; slot < 6; ++slot) {
      if (slot == slotOf[coded]) EXPECT_GT(rms(pcm[slot]), 300.0) << slot;
      else EXPECT_LT(rms(pcm[slot]), 1.0) << slot;
    }
  }
}

}  // namespace
