/*
 * Builds an LBR substream from the inside out: the header bytes, then header and frame joined in
 * an asset record, then a substream holding that single record. lbrSilentFrame makes a frame
 * without chunks that can serve as the frame part.
 */
#include "support/lbr_asset_header.h"

#include "support/bit_writer.h"
#include "support/lbr_writer.h"

namespace zortest {

std::vector<uint8_t> lbrAssetHeaderBytes(const LbrAssetHeader &h) {
  std::vector<uint8_t> b;
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(h.sync >> (8 * k)));
  b.push_back(h.formatCode);
  if (h.formatCode != 2) return b;
  // Unlike the sync word, which goes out high byte first, these fields are stored low byte first.
  auto le16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  b.push_back(h.rateCode);
  le16(h.activityMask);
  le16(h.version);
  b.push_back(h.flags);
  // Bits 16 to 19 of both rates share this byte, bitRate in the low half; the lower 16 bits
  // follow. A bitRate of 96000 (0x17700) puts 1 here, then bytes 00 77.
  b.push_back(static_cast<uint8_t>(((h.bitRate >> 16) & 0x0F) | (((h.nominalBitRate >> 16) & 0x0F) << 4)));
  le16(h.bitRate & 0xFFFF);
  le16(h.nominalBitRate & 0xFFFF);
  return b;
}

std::vector<uint8_t> lbrSilentFrame(bool wrongChecksum, size_t bytes) {
  lbr::FrameRecord f;
  f.wrongChecksum = wrongChecksum;
  f.padTo = bytes;
  return lbr::buildFrame(f);
}

AssetRecord lbrAssetRecord(const LbrSubstream &s) {
  AssetRecord a;
  std::vector<uint8_t> data = lbrAssetHeaderBytes(s.header);
  data.insert(data.end(), s.frame.begin(), s.frame.end());
  a.sampleRateCode = s.sampleRateCode;
  a.totalChannels = s.totalChannels != 0 ? s.totalChannels
                                         : static_cast<uint16_t>(activityMaskSpeakers(s.header.activityMask));
  if (a.totalChannels == 0) a.totalChannels = 1;
  a.one2one = s.one2one;
  a.representationType = s.representationType;
  a.speakerActivityMask = s.header.activityMask;
  if (s.mode0) {
    a.codingMode = 0;
    a.componentsMask = 0x100;
  } else {
    a.codingMode = 2;
  }
  // Counts header and frame together, so the total must stay below 65536 to fit.
  a.lbrSize = static_cast<uint16_t>(data.size());
  a.lbrSyncDistanceCode = s.syncDistanceCode;
  a.data = data;
  return a;
}

std::vector<uint8_t> lbrSubstreamBytes(const LbrSubstream &s) {
  SubstreamRecord desc;
  desc.assets = {lbrAssetRecord(s)};
  return buildSubstream(desc).bytes;
}

}  // namespace zortest
