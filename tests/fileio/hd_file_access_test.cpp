/*
 * Builds HD container images in memory, writes them to temporary files and checks what the library
 * reads back from them. Opened runs the open once and keeps the handle, the parsed info and the
 * messages, which a test then compares with the records it encoded. Later stream reads take their
 * position from the info, not from the handle, so a test passes the same info to each read and may
 * move the handle in between. Chunks with short or odd contents leave the open successful, while
 * lengths and ids that break the walk from chunk to chunk fail it.
 */
#include "fileio/zor_hd_file_access.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/hd_container_builder.h"
#include "support/output_capture.h"

namespace {

using namespace zortest;

// The bytes in an unnamed temporary file, positioned at the start.
FILE *fileOf(const Bytes &bytes) {
  FILE *f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Writing leaves the position at the end, and the C library wants a positioning call between a
  // write and a read on the same stream.
  std::rewind(f);
  return f;
}

// One opened container. It owns the handle and closes it at the end of its scope. A failed open is
// kept in result rather than asserted, so tests can look at the failure.
struct Opened {
  explicit Opened(const Bytes &bytes) : file(fileOf(bytes)) {
    // The capture ends with the constructor, so log holds the messages of the open alone and a
    // test may start its own capture later.
    zortest::OutputCapture capture;
    result = zorHDFileInitRead(file, &info);
    log = capture.text();
  }
  ~Opened() { std::fclose(file); }
  FILE *file;
  zorHDFileInfo info{};
  int result = 0;
  std::string log;
};

// Gives a fixed pattern, for example 1, 14, 27, 40 for stream(4). 256 * 13 is a multiple of 256,
// so the pattern would repeat every 256 bytes; adding i >> 8 shifts each following block by one,
// and data read from the wrong block is noticed.
Bytes stream(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return b;
}

std::vector<HdChunk> minimal(const Bytes &data) {
  return {hdHeaderChunk({}), hdPresentationChunk({}), hdStreamChunk(data)};
}

// The result tells whether eight bytes could be read, and isHD whether they matched the id. Seven
// bytes of a real header give 0 and 0, while ten bytes that start with another id give 1 and 0. A
// match leaves the handle just behind the id.
TEST(HdFileAccess, IdentificationNeedsEightBytesAndTheId) {
  struct Case {
    Bytes bytes;
    int result, isHD;
  };
  const Bytes hdr = buildHdContainer(minimal(stream(4)));
  const std::vector<Case> cases = {
      {hdr, 1, 1},
      {Bytes(hdr.begin(), hdr.begin() + 8), 1, 1},
      {Bytes(hdr.begin(), hdr.begin() + 7), 0, 0},
      {Bytes{}, 0, 0},
      {Bytes{'Z', 'O', 'R', 'H', 'D', 'H', 'D', 'X', 0, 0}, 1, 0},
  };
  for (const Case &c : cases) {
    FILE *f = fileOf(c.bytes);
    zorInt32 isHD = -1;
    zortest::OutputCapture capture;
    EXPECT_EQ(zorIsHDFile(f, &isHD), c.result);
    EXPECT_EQ(isHD, c.isHD);
    if (c.isHD) {
      EXPECT_EQ(ftello(f), 8);
    }
    std::fclose(f);
  }
}

// Random records: every chunk kind in random order after the header,
// presentations at random indexes with and without tails.
TEST(HdFileAccess, RandomRecordsRoundTrip) {
  std::mt19937_64 rng(18);
  // u(bits) draws a value below 2^bits, for example 0 to 7 for u(3). Shifting a 64-bit value by 64
  // is undefined, so 64 bits take the raw number.
  auto u = [&](uint64_t bits) { return bits >= 64 ? rng() : rng() & ((uint64_t{1} << bits) - 1); };
  for (int iter = 0; iter < 200; ++iter) {
    SCOPED_TRACE(iter);
    HdHeaderRecord h{static_cast<uint32_t>(u(32)), u(40), static_cast<uint8_t>(u(8)),
                     static_cast<uint16_t>(u(16)), static_cast<uint8_t>(u(8))};
    // The same header bit selects the form of the extension record, so the record is encoded as
    // the header announces it and the expectations below switch with it.
    const bool vbr = h.streamBits & kHdVbr;
    HdCoreRecord c{static_cast<uint32_t>(u(24)), static_cast<uint16_t>(u(16)),
                   static_cast<uint16_t>(u(16)), static_cast<uint32_t>(u(32))};
    HdExtRecord e{vbr, static_cast<uint32_t>(u(24)), static_cast<uint32_t>(u(24)),
                  static_cast<uint16_t>(u(16)), static_cast<uint32_t>(u(32))};
    std::vector<HdPresentationRecord> pres;
    // One to eight records with indexes 0 to 7, so several may share an index, and then the one
    // latest in the file has to win.
    for (int k = 0, n = 1 + static_cast<int>(u(3)); k < n; ++k) {
      HdPresentationRecord p;
      p.index = static_cast<uint8_t>(u(3));
      p.metadataBits = static_cast<uint16_t>(u(16));
      p.maxSampleRate = static_cast<uint32_t>(u(24));
      p.numFrames = static_cast<uint32_t>(u(32));
      p.samplesPerFrame = static_cast<uint16_t>(u(16));
      p.numSamples = u(40);
      p.channelMask = static_cast<uint16_t>(u(16));
      p.codecDelay = static_cast<uint16_t>(u(16));
      // A tail is written exactly when the metadata bits announce it. The core tail needs both low
      // bits, so 3 and 7 have one but 1 and 2 do not. A mismatch would make the reader take bytes
      // of the next chunk.
      p.writeCoreTail = (p.metadataBits & 3) == 3;
      p.bcSampleRate = static_cast<uint32_t>(u(24));
      p.bcBitRateKbps = static_cast<uint16_t>(u(16));
      p.bcChannelMask = static_cast<uint16_t>(u(16));
      p.writeTrimTail = p.metadataBits & kHdLsbTrim;
      p.lsbTrimPercent = static_cast<uint8_t>(u(8));
      pres.push_back(p);
    }
    HdNaviRecord n{static_cast<uint32_t>(u(32)), static_cast<uint16_t>(u(16)),
                   static_cast<uint8_t>(u(6)), {}};
    HdTimecodeRecord t{static_cast<uint32_t>(u(32)), static_cast<uint8_t>(u(8)), u(64),
                       static_cast<uint32_t>(u(32)), u(64), static_cast<uint32_t>(u(32))};
    const Bytes data = stream(u(10), static_cast<uint8_t>(iter));
    // At most 127 letters, which stays below the 128 the reader keeps, so the text comes back
    // whole.
    std::string build(static_cast<size_t>(u(7)), 'v');
    for (auto &ch : build) ch = static_cast<char>('a' + u(4));

    std::vector<HdChunk> rest = {hdCoreChunk(c), hdExtChunk(e), hdNaviChunk(n), hdStreamChunk(data),
                                 hdTimecodeChunk(t), hdBuildVersionChunk(build),
                                 HdChunk{"FILEINFO", stream(5), {}}, HdChunk{"XXXXXXXX", stream(3), {}}};
    for (const auto &p : pres) rest.push_back(hdPresentationChunk(p));
    std::shuffle(rest.begin(), rest.end(), rng);
    // The header is added after the shuffle because it has to stay first: its id is what
    // identifies the file.
    std::vector<HdChunk> chunks = {hdHeaderChunk(h)};
    chunks.insert(chunks.end(), rest.begin(), rest.end());

    // What the reader should end with, chunk by chunk in file order.
    zorHDAudioPresentation expectPres[ZOR_HD_MAX_ASSETS] = {};
    uint64_t expectEnd = 0;
    for (const HdChunk &ch : rest) {
      if (ch.id == "AUPR-HDR") {
        // A shuffled chunk carries only bytes, so its record is found by encoding each one again
        // and comparing payloads.
        const auto &p = pres[static_cast<size_t>(
            std::find_if(pres.begin(), pres.end(),
                         [&](const HdPresentationRecord &r) {
                           return hdPresentationChunk(r).payload == ch.payload;
                         }) -
            pres.begin())];
        zorHDAudioPresentation &x = expectPres[p.index];
        // A repeated index replaces the whole slot. Without the reset, tail fields of the earlier
        // record would survive when the later one has no tail.
        x = {};
        x.isValid = 1;
        x.bcCoreDesignated = p.metadataBits & 1;
        x.bcCoreInfoPresent = (p.metadataBits >> 1) & 1;
        x.lsbTrimPresent = (p.metadataBits >> 2) & 1;
        x.lbrEncoding = (p.metadataBits >> 3) & 1;
        x.Max_Sample_Rate_Hz = p.maxSampleRate;
        x.Num_Frames_Total = p.numFrames;
        x.Samples_Per_Frame_At_Max_Fs = p.samplesPerFrame;
        x.Num_Samples_Orig_Audio_At_Max_Fs = p.numSamples;
        x.Channel_Mask = p.channelMask;
        x.Codec_Delay_At_Max_Fs = p.codecDelay;
        if (p.writeCoreTail) {
          x.BC_Core_Max_Sample_Rate_Hz = p.bcSampleRate;
          x.BC_Core_Bit_Rate_Kbps = p.bcBitRateKbps;
          x.BC_Core_Channel_Mask = p.bcChannelMask;
        }
        if (p.writeTrimTail) x.LSB_Trim_Percent = p.lsbTrimPercent;
      } else if (ch.id == "TIMECODE") {
        // The end is fixed when the timecode chunk is met, from presentation 0 as known by then; a
        // later presentation 0 does not change it. startSamples uses the full 64 bits, so the sum
        // may wrap.
        expectEnd = t.startSamples + expectPres[0].Num_Samples_Orig_Audio_At_Max_Fs;
      }
    }

    Opened o(buildHdContainer(chunks));
    ASSERT_EQ(o.result, 1) << o.log;
    const zorHDFileInfo &i = o.info;
    EXPECT_EQ(i.header.isValid, 1u);
    EXPECT_EQ(i.header.Hdr_Version, h.version);
    EXPECT_EQ(i.header.Time_Code, h.timeCode);
    EXPECT_EQ(i.header.TC_Frame_Rate, h.tcFrameRate);
    EXPECT_EQ(i.header.vbr, h.streamBits & 1u);
    EXPECT_EQ(i.header.pbrScheduled, (h.streamBits >> 1) & 1u);
    EXPECT_EQ(i.header.naviTableForVbr, (h.streamBits >> 2) & 1u);
    EXPECT_EQ(i.header.coreSubstreamPresent, (h.streamBits >> 3) & 1u);
    EXPECT_EQ(i.header.extSubstreamPresent, (h.streamBits >> 4) & 1u);
    EXPECT_EQ(i.header.Num_Audio_Presentations, h.numPresentations);
    EXPECT_EQ(i.coreSS.isValid, 1u);
    EXPECT_EQ(i.coreSS.Max_Sample_Rate_Hz, c.maxSampleRate);
    EXPECT_EQ(i.coreSS.Bit_Rate_Kbps, c.bitRateKbps);
    EXPECT_EQ(i.coreSS.Channel_Mask, c.channelMask);
    EXPECT_EQ(i.coreSS.Frame_Payload_In_Bytes, c.framePayloadBytes);
    EXPECT_EQ(i.extSS.isValid, 1u);
    EXPECT_EQ(i.extSS.Avg_Bit_Rate_Kbps, e.avgBitRateKbps);
    // Each form carries only its own fields, and those of the other form have to read 0.
    EXPECT_EQ(i.extSS.Peak_Bit_Rate_Kbps, vbr ? e.peakBitRateKbps : 0u);
    EXPECT_EQ(i.extSS.Pbr_Smooth_Buff_Size_Kb, vbr ? e.pbrBufferKb : 0u);
    EXPECT_EQ(i.extSS.Frame_Payload_In_Bytes, vbr ? 0u : e.framePayloadBytes);
    for (int k = 0; k < ZOR_HD_MAX_ASSETS; ++k) {
      SCOPED_TRACE(k);
      const zorHDAudioPresentation &a = i.presentation[k], &x = expectPres[k];
      EXPECT_EQ(a.isValid, x.isValid);
      if (!x.isValid) continue;
      EXPECT_EQ(a.bcCoreDesignated, x.bcCoreDesignated);
      EXPECT_EQ(a.bcCoreInfoPresent, x.bcCoreInfoPresent);
      EXPECT_EQ(a.lsbTrimPresent, x.lsbTrimPresent);
      EXPECT_EQ(a.lbrEncoding, x.lbrEncoding);
      EXPECT_EQ(a.Max_Sample_Rate_Hz, x.Max_Sample_Rate_Hz);
      EXPECT_EQ(a.Num_Frames_Total, x.Num_Frames_Total);
      EXPECT_EQ(a.Samples_Per_Frame_At_Max_Fs, x.Samples_Per_Frame_At_Max_Fs);
      EXPECT_EQ(a.Num_Samples_Orig_Audio_At_Max_Fs, x.Num_Samples_Orig_Audio_At_Max_Fs);
      EXPECT_EQ(a.Channel_Mask, x.Channel_Mask);
      EXPECT_EQ(a.Codec_Delay_At_Max_Fs, x.Codec_Delay_At_Max_Fs);
      EXPECT_EQ(a.BC_Core_Max_Sample_Rate_Hz, x.BC_Core_Max_Sample_Rate_Hz);
      EXPECT_EQ(a.BC_Core_Bit_Rate_Kbps, x.BC_Core_Bit_Rate_Kbps);
      EXPECT_EQ(a.BC_Core_Channel_Mask, x.BC_Core_Channel_Mask);
      EXPECT_EQ(a.LSB_Trim_Percent, x.LSB_Trim_Percent);
    }
    EXPECT_EQ(i.naviTable.isValid, 1u);
    EXPECT_EQ(i.naviTable.Num_Entries_In_Navi_Tbl, n.numEntries);
    EXPECT_EQ(i.naviTable.Navi_Interval_In_Frames, n.interval);
    EXPECT_EQ(i.naviTable.Navi_Tbl_Entry_Byte_Size, n.entryBytes);
    EXPECT_EQ(i.timecode.isValid, 1u);
    EXPECT_EQ(i.timecode.Timecode_Clock, t.clock);
    EXPECT_EQ(i.timecode.Timecode_Frame_Rate, t.frameRate);
    EXPECT_EQ(i.timecode.Start_Samples_Since_Midnight, t.startSamples);
    EXPECT_EQ(i.timecode.Start_Residual, t.startResidual);
    EXPECT_EQ(i.timecode.Reference_Samples_Since_Midnight, t.referenceSamples);
    EXPECT_EQ(i.timecode.Reference_Residual, t.referenceResidual);
    EXPECT_EQ(i.timecode.endSample, expectEnd);
    EXPECT_EQ(i.buildVersion.isValid, 1u);
    EXPECT_EQ(std::string(i.buildVersion.text), build);
    EXPECT_EQ(i.streamData.isValid, 1u);
    EXPECT_EQ(i.streamData.payloadLength, data.size());
    // Other chunks may follow the stream data, so the open has to come back here after walking the
    // file.
    EXPECT_EQ(ftello(o.file), i.streamData.startPos);
    Bytes got(data.size());
    // The payload length is drawn from 0 to 1023. An empty payload skips the read, since
    // got.data() may then be null.
    if (!data.empty()) {
      ASSERT_EQ(zorHDFileRead(o.file, got.data(), static_cast<zorUInt32>(got.size()), &o.info, nullptr), 1);
    }
    EXPECT_EQ(got, data);
    EXPECT_EQ(zorHDBytesToEnd(&o.info), 0u);
  }
}

// Each case keeps a usable chunk structure, so the open has to succeed whatever a single chunk
// holds. Every case carries the same 64 stream bytes, which the loop reads at the end to show that
// the walk did not lose its place.
TEST(HdFileAccess, ChunkEdgeCases) {
  const Bytes data = stream(64);
  struct Case {
    const char *name;
    std::vector<HdChunk> chunks;
    std::function<void(const zorHDFileInfo &)> check;
    const char *message;
  };
  // The cut makes the payload shorter than its fixed fields; the reader reports the length, leaves
  // isValid at 0 and goes on.
  HdChunk shortHeader = hdHeaderChunk({});
  shortHeader.payload.resize(12);
  HdPresentationRecord index8;
  index8.index = 8;
  index8.numFrames = 99;
  // The bits announce a core tail, but writeCoreTail is not set, so none is written.
  HdPresentationRecord bcNoTail;
  bcNoTail.metadataBits = kHdBcCore | kHdBcCoreInfo;
  HdTimecodeRecord tc;
  tc.startSamples = 1000;
  // With the start of 1000 above, the end sample is 481000 when this presentation precedes the
  // timecode and 1000 when it follows.
  HdPresentationRecord p0;
  p0.numSamples = 480000;
  HdCoreRecord core;
  HdChunk shortCore = hdCoreChunk(core);
  shortCore.payload.resize(10);
  HdChunk shortTimecode = hdTimecodeChunk(tc);
  shortTimecode.payload.resize(28);
  const std::string longBuild(200, 'b');

  const std::vector<Case> cases = {
      {"header of 12 bytes",
       {shortHeader, hdStreamChunk(data)},
       [](const zorHDFileInfo &i) { EXPECT_EQ(i.header.isValid, 0u); },
       "insufficient chunk length 12"},
      {"presentation index 8 ignored",
       {hdHeaderChunk({}), hdPresentationChunk(index8), hdCoreChunk(core), hdStreamChunk(data)},
       [](const zorHDFileInfo &i) {
         for (const auto &p : i.presentation) EXPECT_EQ(p.isValid, 0u);
         EXPECT_EQ(i.coreSS.isValid, 1u);
       },
       ""},
      {"core tail announced but absent reads the next chunk's bytes",
       {hdHeaderChunk({}), hdPresentationChunk(bcNoTail), hdStreamChunk(data)},
       [](const zorHDFileInfo &i) {
         // The tail fields are big-endian, so S, T and R, which are 0x53, 0x54 and 0x52, become
         // 0x535452.
         EXPECT_EQ(i.presentation[0].isValid, 1u);
         // "STRMDAT" read as 3 + 2 + 2 bytes.
         EXPECT_EQ(i.presentation[0].BC_Core_Max_Sample_Rate_Hz, 0x535452u);
         EXPECT_EQ(i.presentation[0].BC_Core_Bit_Rate_Kbps, 0x4D44u);
         EXPECT_EQ(i.presentation[0].BC_Core_Channel_Mask, 0x4154u);
         // Finding the stream data shows that the next chunk is located from the declared length,
         // not from where the tail read stopped.
         EXPECT_EQ(i.streamData.isValid, 1u);
       },
       ""},
      {"timecode before presentation 0",
       {hdHeaderChunk({}), hdTimecodeChunk(tc), hdPresentationChunk(p0), hdStreamChunk(data)},
       [](const zorHDFileInfo &i) { EXPECT_EQ(i.timecode.endSample, 1000u); },
       ""},
      {"timecode after presentation 0",
       {hdHeaderChunk({}), hdPresentationChunk(p0), hdTimecodeChunk(tc), hdStreamChunk(data)},
       [](const zorHDFileInfo &i) { EXPECT_EQ(i.timecode.endSample, 481000u); },
       ""},
      {"chunks after the stream data",
       {hdHeaderChunk({}), hdStreamChunk(data), hdTimecodeChunk(tc), hdBuildVersionChunk("v1.2"),
        hdNaviChunk({3, 16, 4, {0, 100, 200}})},
       [](const zorHDFileInfo &i) {
         EXPECT_EQ(i.timecode.isValid, 1u);
         EXPECT_EQ(i.naviTable.Num_Entries_In_Navi_Tbl, 3u);
         EXPECT_STREQ(i.buildVersion.text, "v1.2");
       },
       ""},
      {"build version of 200 bytes keeps 128",
       {hdHeaderChunk({}), hdBuildVersionChunk(longBuild), hdStreamChunk(data)},
       [](const zorHDFileInfo &i) {
         EXPECT_EQ(std::string(i.buildVersion.text), std::string(128, 'b'));
       },
       "insufficient room for buildver 200"},
      {"short core metadata",
       {hdHeaderChunk({}), shortCore, hdStreamChunk(data)},
       [](const zorHDFileInfo &i) { EXPECT_EQ(i.coreSS.isValid, 0u); },
       "insufficient chunk length 10"},
      {"short timecode",
       {hdHeaderChunk({}), shortTimecode, hdStreamChunk(data)},
       [](const zorHDFileInfo &i) { EXPECT_EQ(i.timecode.isValid, 0u); },
       "insufficient chunk length 28"},
      {"known chunk without decoder",
       {hdHeaderChunk({}), HdChunk{"FILEINFO", stream(9), {}}, hdStreamChunk(data)},
       [](const zorHDFileInfo &i) { EXPECT_EQ(i.streamData.isValid, 1u); },
       "No decoder for chunk FILEINFO, ignoring"},
      {"extension metadata, VBR form",
       {hdHeaderChunk({1, 0, 0, kHdVbr | kHdExtPresent, 1}), hdExtChunk({true, 800, 2000, 96, 0}),
        hdStreamChunk(data)},
       [](const zorHDFileInfo &i) {
         EXPECT_EQ(i.extSS.Avg_Bit_Rate_Kbps, 800u);
         EXPECT_EQ(i.extSS.Peak_Bit_Rate_Kbps, 2000u);
         EXPECT_EQ(i.extSS.Pbr_Smooth_Buff_Size_Kb, 96u);
         EXPECT_EQ(i.extSS.Frame_Payload_In_Bytes, 0u);
       },
       ""},
      {"extension metadata, constant-rate form",
       {hdHeaderChunk({1, 0, 0, kHdExtPresent, 1}), hdExtChunk({false, 800, 0, 0, 4096}),
        hdStreamChunk(data)},
       [](const zorHDFileInfo &i) {
         EXPECT_EQ(i.extSS.Frame_Payload_In_Bytes, 4096u);
         EXPECT_EQ(i.extSS.Peak_Bit_Rate_Kbps, 0u);
       },
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(buildHdContainer(c.chunks));
    EXPECT_EQ(o.result, 1) << o.log;
    c.check(o.info);
    EXPECT_NE(o.log.find(c.message), std::string::npos) << o.log;
    // The handle is back at the first stream byte.
    EXPECT_EQ(ftello(o.file), o.info.streamData.startPos);
    Bytes got(data.size());
    ASSERT_EQ(zorHDFileRead(o.file, got.data(), 64, &o.info, nullptr), 1);
    EXPECT_EQ(got, data);
  }
}

// The trim bit promises one more byte. In the middle of a file the reader would take it from the
// next chunk; here nothing follows, so the read fails and the presentation becomes invalid. The
// open still succeeds, as the stream data was already found.
TEST(HdFileAccess, TailCutByTheEndOfFileInvalidatesThePresentation) {
  HdPresentationRecord p;
  p.metadataBits = kHdLsbTrim;
  p.numFrames = 7;
  // Presentation last, without its announced byte, and the file ends there.
  const Bytes file = buildHdContainer({hdHeaderChunk({}), hdStreamChunk(stream(8)), hdPresentationChunk(p)});
  Opened o(file);
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.info.presentation[0].isValid, 0u);
  EXPECT_NE(o.log.find("failed to read 1 bytes from chunk"), std::string::npos);
}

// With a bad id or length there is no way to the next chunk, so the open fails with a message for
// the step that stopped it.
TEST(HdFileAccess, BrokenStructuresFailTheOpen) {
  const Bytes data = stream(32);
  // 2^63 is one more than a signed 64-bit file offset can hold.
  HdChunk huge = hdCoreChunk({});
  huge.declaredLength = uint64_t{1} << 63;
  HdChunk wrapping = hdCoreChunk({});
  wrapping.declaredLength = ~uint64_t{0};
  // This length fits a signed offset, but its sum with the position does not: from position 20 on
  // it exceeds 2^63 - 1, and the chunk sits behind a whole header chunk.
  HdChunk nearWrap = hdCoreChunk({});
  nearWrap.declaredLength = (uint64_t{1} << 63) - 20;
  // Seeking past the end of a file succeeds, so this length is only noticed when the next id
  // cannot be read.
  HdChunk pastEnd = hdCoreChunk({});
  pastEnd.declaredLength = 100000;
  struct Case {
    const char *name;
    Bytes bytes;
    const char *message;
  };
  // A file may end between chunks but not inside an id, even when the stream data was already
  // found.
  Bytes cutInId = buildHdContainer({hdHeaderChunk({}), hdStreamChunk(data)});
  cutInId.insert(cutInId.end(), {'T', 'I', 'M'});
  const std::vector<Case> cases = {
      {"not an HD file", Bytes(40, 'x'), "this is not a ZOR HD file!!!!"},
      {"no stream data", buildHdContainer({hdHeaderChunk({}), hdCoreChunk({})}),
       "failed to read the chunk id of the next chunk"},
      {"length 2^63", buildHdContainer({hdHeaderChunk({}), huge, hdStreamChunk(data)}),
       "failed to skip past the chunk"},
      {"length 2^64 - 1", buildHdContainer({hdHeaderChunk({}), wrapping, hdStreamChunk(data)}),
       "failed to skip past the chunk"},
      {"length that overflows the position",
       buildHdContainer({hdHeaderChunk({}), nearWrap, hdStreamChunk(data)}),
       "failed to skip past the chunk"},
      {"length past the end", buildHdContainer({hdHeaderChunk({}), pastEnd, hdStreamChunk(data)}),
       "failed to read the chunk id of the next chunk"},
      {"cut inside a length", [] {
         Bytes b = buildHdContainer({hdHeaderChunk({})});
         b.insert(b.end(), {'C', 'O', 'R', 'E', 'S', 'S', 'M', 'D', 0, 0});
         return b;
       }(),
       "failed to read the chunk length"},
      {"cut inside an id after the stream data", cutInId, "failed to read the chunk id of the next chunk"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.bytes);
    EXPECT_EQ(o.result, 0);
    EXPECT_NE(o.log.find(c.message), std::string::npos) << o.log;
  }
}

// Reads of 1 to 700 bytes are mixed with foreign moves of the handle. Each read has to go to its
// own place in the stream and put the handle back where it was.
TEST(HdFileAccess, StreamReadsKeepTheirCursorAndTheHandlePosition) {
  const Bytes data = stream(5000);
  HdTimecodeRecord tc;
  Opened o(buildHdContainer({hdHeaderChunk({}), hdStreamChunk(data), hdTimecodeChunk(tc)}));
  ASSERT_EQ(o.result, 1);
  Bytes got;
  std::mt19937 rng(3);
  while (zorHDBytesToEnd(&o.info) > 0) {
    const zorUInt32 n = std::min<zorUInt32>(1 + rng() % 700, static_cast<zorUInt32>(zorHDBytesToEnd(&o.info)));
    // Someone else moves and reads the shared handle in between.
    const off_t elsewhere = static_cast<off_t>(rng() % 100);
    ASSERT_EQ(fseeko(o.file, elsewhere, SEEK_SET), 0);
    char scratch[3];
    ASSERT_EQ(std::fread(scratch, 1, 3, o.file), 3u);
    Bytes part(n);
    zorUInt32 read = 0;
    ASSERT_EQ(zorHDFileRead(o.file, part.data(), n, &o.info, &read), 1);
    EXPECT_EQ(read, n);
    EXPECT_EQ(ftello(o.file), elsewhere + 3);
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(got, data);
  // Reading exactly to the last byte does not raise the end flag; only a request for more does, as
  // the next test shows.
  EXPECT_EQ(zorHDIsEndofFile(o.file, &o.info), 0);
}

// A request beyond the payload is refused as a whole. After 60 of 100 bytes, asking for 41 gives
// none and raises the end flag, yet the cursor stays, and asking for the remaining 40 still
// succeeds.
TEST(HdFileAccess, ReadPastTheStreamEndReadsNothing) {
  const Bytes data = stream(100);
  Opened o(buildHdContainer({hdHeaderChunk({}), hdStreamChunk(data), hdBuildVersionChunk("x")}));
  Bytes got(200, 0xEE);
  ASSERT_EQ(zorHDFileRead(o.file, got.data(), 60, &o.info, nullptr), 1);
  zorUInt32 read = 99;
  EXPECT_EQ(zorHDFileRead(o.file, got.data(), 41, &o.info, &read), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(o.info.endOfStream, 1u);
  EXPECT_EQ(zorHDIsEndofFile(o.file, &o.info), 1);
  EXPECT_EQ(zorHDBytesToEnd(&o.info), 40u);
  ASSERT_EQ(zorHDFileRead(o.file, got.data(), 40, &o.info, nullptr), 1);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 40, data.begin() + 60));
}

// The chunk declares 2^30 bytes, but only 1000 follow. The open shortens payloadLength to what the
// file holds, so reads and the remaining count use the real size.
TEST(HdFileAccess, StreamDataLongerThanTheFileIsCutAtOpen) {
  const Bytes data = stream(1000);
  HdChunk s = hdStreamChunk(data);
  s.declaredLength = 1u << 30;
  Opened o(buildHdContainer({hdHeaderChunk({}), s}));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.info.streamData.payloadLength, 1000u);
  Bytes got(1000);
  ASSERT_EQ(zorHDFileRead(o.file, got.data(), 1000, &o.info, nullptr), 1);
  EXPECT_EQ(got, data);
  EXPECT_EQ(zorHDBytesToEnd(&o.info), 0u);
  EXPECT_EQ(zorHDFileRead(o.file, got.data(), 1, &o.info, nullptr), 0);
}

TEST(HdFileAccess, ShortReadCountsWhatArrived) {
  // The file shrinks after the open: the read counts the bytes it got.
  const Bytes data = stream(1000);
  const Bytes file = buildHdContainer({hdHeaderChunk({}), hdStreamChunk(data)});
  Opened o(file);
  ASSERT_EQ(o.result, 1);
  // The stream data is the last chunk, so cutting 300 bytes from the file leaves 700 of its 1000.
  ASSERT_EQ(ftruncate(fileno(o.file), static_cast<off_t>(file.size() - 300)), 0);
  Bytes got(1000, 0xEE);
  zorUInt32 read = 0;
  zortest::OutputCapture capture;
  EXPECT_EQ(zorHDFileRead(o.file, got.data(), 1000, &o.info, &read), 0);
  // Unlike a request beyond payloadLength, this one does read, so the bytes that arrived are
  // delivered, counted and consumed.
  EXPECT_EQ(read, 700u);
  EXPECT_EQ(o.info.streamData.bytesConsumed, 700u);
  EXPECT_EQ(o.info.endOfStream, 1u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 700, data.begin()));
  EXPECT_NE(capture.text().find("failed to read 1000 bytes from stream data chunk"), std::string::npos);
}

// The write calls refuse with 0 and a message, and the reset clears the valid flags that the open
// had set.
TEST(HdFileAccess, ResetAndWritesFail) {
  Opened o(buildHdContainer(minimal(stream(10))));
  zortest::OutputCapture capture;
  EXPECT_EQ(zorHDFileInitWrite(o.file, &o.info), 0);
  EXPECT_EQ(zorHDFileWrite(o.file, "ab", 2, &o.info), 0);
  EXPECT_NE(capture.text().find("Writing to HD files is currently not supported"), std::string::npos);
  ASSERT_EQ(zorHDFileResetInfo(&o.info), 1);
  EXPECT_EQ(o.info.header.isValid, 0u);
  EXPECT_EQ(o.info.presentation[0].isValid, 0u);
  EXPECT_EQ(o.info.streamData.isValid, 0u);
}

}  // namespace
