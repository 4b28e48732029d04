// Certification mode end to end: trans-encoder streams through the
// component with "-log -fnmovie.wav", the programme described by an HD
// container "header_info.tmp"; the WAV dumps (read back by Python's wave
// module) against the frame player fed the same frames, trimmed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/omx_client.h"
#include "support/frame_player_harness.h"
#include "support/hd_container_builder.h"
#include "support/mixing_streams.h"
#include "support/output_capture.h"
#include "support/parser_harness.h"
#include "support/wav_fixture.h"
#include "zor_android_properties.h"
#include "zor_omx_cert.h"

namespace {

using zortest::Component;
using Bytes = std::vector<uint8_t>;

constexpr OMX_U32 kRawReserve = 4 + 4 + ZOR_OMX_RAW_BUF_SIZE;

Bytes concat(const std::vector<Bytes> &frames) {
  Bytes out;
  for (const auto &f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

// The data directory of one test, with its properties.
struct DataDir : zortest::OmxDataDir {
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // "header_info.tmp": the stream in a container whose presentation record
  // gives the delay and length at its maximum rate.
  // Without the record (delay 0) the dump is neither skipped nor trimmed.
  void header(const std::vector<Bytes> &frames, uint32_t maxRate, uint16_t delay, uint64_t samples) const {
    using namespace zortest;
    HdHeaderRecord h;
    HdCoreRecord core;
    core.framePayloadBytes = static_cast<uint32_t>(frames[0].size());
    HdPresentationRecord p;
    p.maxSampleRate = maxRate;
    p.numFrames = static_cast<uint32_t>(frames.size());
    p.numSamples = samples;
    p.codecDelay = delay;
    std::vector<HdChunk> chunks = {hdHeaderChunk(h), hdCoreChunk(core)};
    if (delay != 0) chunks.push_back(hdPresentationChunk(p));
    chunks.push_back(hdStreamChunk(joinFrames(frames)));
    const Bytes file = buildHdContainer(chunks);
    ASSERT_TRUE(zortest::writeWholeFile(dir.file("header_info.tmp"), file));
  }
};

struct Played {
  Bytes pcm;  // payloads of the buffers that came back with data (plain mode)
  int withData = 0, empty = 0, eos = 0;
  bool offsetsKept = true;  // every empty buffer came back at the offset it went in with
};

// Plays the stream in 4000-byte input buffers; each output buffer leaves
// `room` bytes for PCM.
Played play(Component &c, const Bytes &stream, OMX_U32 room, bool raw = false) {
  zortest::OmxPlayOptions options;
  options.wholeChunks = true;
  options.outputRoom = room + (raw ? kRawReserve : 0);
  options.rawPackets = raw;
  options.seconds = 20;
  const zortest::OmxPlayed played = zortest::playStream(c, stream, options);
  Played result;
  result.eos = played.eosBuffers;
  result.pcm = played.pcm();
  const OMX_U32 offset = c.portDefinition(1).nBufferSize - options.outputRoom;
  for (const zortest::OmxOutputBuffer &b : played.buffers) {
    if (!b.bytes.empty()) {
      ++result.withData;
    } else {
      ++result.empty;
      result.offsetsKept = result.offsetsKept && b.offset == offset;
    }
  }
  return result;
}

// The frame player fed the frames directly, set up as certification mode
// sets the component's.
zortest::SlotPcm referencePcm(const Bytes &stream, OMX_U32 bits) {
  zortest::FramePlayerHarness player([&](ZORDecFramePlayerInstance *p) {
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(p, 0);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(p, bits);
    ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(p, 0);
  });
  zortest::ParserHarness parser({true, false});
  bool first = true;
  for (const zortest::CaptureEvent &e : parser.run(stream, zortest::wholeChunks(stream.size())))
    if (e.rc == 0 && !e.frame.empty()) {
      player.decodeFrame(e.frame, first ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0);
      first = false;
    }
  return player.pcm();
}

// Channels interleaved from `from` for `count` frames, `bytes` per sample.
Bytes interleave(const std::vector<const std::vector<int32_t> *> &channels, size_t from, size_t count, int bytes) {
  Bytes out;
  for (size_t k = from; k < from + count; ++k)
    for (const auto *ch : channels) {
      const int32_t s = (*ch)[k];
      for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(s >> (8 * b)));
    }
  return out;
}

struct WavRead {
  int channels = 0, width = 0, rate = 0, frames = 0;
  Bytes data;
  bool ok = false;
};

// Read by Python's wave module (a reader not of this project).
WavRead readWav(const zortest::TempDir &scratch, const std::string &path) {
  WavRead r;
  const std::string raw = scratch.file("frames.raw");
  const std::string script =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
      "open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\n";
  const std::string scriptPath = scratch.file("read.py");
  zortest::writeWholeFile(scriptPath, Bytes(script.begin(), script.end()));
  const zortest::CommandResult c = zortest::runCommand("/usr/bin/python3 " + zortest::shellQuote(scriptPath) + " " +
                                                       zortest::shellQuote(path) + " " + zortest::shellQuote(raw));
  if (c.status != 0 || std::sscanf(c.output.c_str(), "%d %d %d %d", &r.channels, &r.width, &r.rate, &r.frames) != 4)
    return r;
  r.data = zortest::readWholeFile(raw);
  r.ok = true;
  return r;
}

bool havePython() { return zortest::runCommand("/usr/bin/python3 -c 'import wave' 2>/dev/null").status == 0; }

const std::vector<Bytes> &stereoFrames() {
  static const std::vector<Bytes> frames = zortest::toneCoreFrames(2, 0, 440.0, 8000.0, 96);
  return frames;
}

const std::vector<Bytes> &surroundFrames() {
  static const std::vector<Bytes> frames = zortest::toneCoreFrames(5, 1, 300.0, 6000.0, 12);
  return frames;
}

struct StereoCase {
  const char *name;
  bool raw;
  OMX_U32 room;  // bytes of PCM per output buffer
  uint16_t delay; // at 96 kHz
};

class CertStereo : public ::testing::TestWithParam<StereoCase> {};

// Delay 1024 at 96 kHz skips 512 frames at 48 kHz (over three buffers of 250
// frames), 1100 skips 550 (into the fourth buffer); a length of 96000 at
// 96 kHz leaves exactly 48000 frames. A header without its presentation record
// neither skips nor trims.
TEST_P(CertStereo, DumpIsTheProgrammeOfTheOutputPcm) {
  if (!havePython()) GTEST_SKIP() << "python3 not installed";
  const StereoCase &tc = GetParam();
  DataDir data;
  const std::vector<Bytes> &frames = stereoFrames();
  ASSERT_EQ(frames.size(), 96u);
  data.header(frames, 96000, tc.delay, 96000);
  zorAndroidPropertySet("media.libplayer.zordecopt", "-log -fnmovie.wav -b16");
  if (tc.raw) zorAndroidPropertySet("media.libplayer.zoropt0", "1");
  const Bytes stream = concat(frames);
  Played played;
  {
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    ASSERT_EQ(c.ctx()->dump_wav_flag_cert, 1u);
    ASSERT_EQ(c.ctx()->PktPcmRawFlag, tc.raw ? 1u : 0u);
    played = play(c, stream, tc.room, tc.raw);
    EXPECT_EQ(c.client().count(OMX_EventPortSettingsChanged, 1, 0), 0);  // none in certification mode
  }
  EXPECT_EQ(played.eos, 1);
  EXPECT_EQ(played.withData, 0);  // every buffer goes back empty
  EXPECT_GT(played.empty, 96 * 2);
  EXPECT_TRUE(played.offsetsKept);
  // The extra writers saw no block: only the PCM pair file exists.
  EXPECT_EQ(data.files(), (std::vector<std::string>{"header_info.tmp", "movie_L_R.wav"}));

  const zortest::SlotPcm ref = referencePcm(stream, 16);
  ASSERT_EQ(ref.slots[ZOR_PCM_SLOT_L].size(), 96u * 512);
  const WavRead wav = readWav(data.dir, data.dir.file("movie_L_R.wav"));
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.width, 2);
  EXPECT_EQ(wav.rate, 48000);
  const size_t n = tc.delay ? 48000 : 96 * 512;
  EXPECT_EQ(wav.frames, static_cast<int>(n));
  EXPECT_TRUE(wav.data == interleave({&ref.slots[ZOR_PCM_SLOT_L], &ref.slots[ZOR_PCM_SLOT_R]}, tc.delay / 2u, n, 2));
}

INSTANTIATE_TEST_SUITE_P(Modes, CertStereo,
                         ::testing::Values(StereoCase{"plain", false, 1000, 1024},
                                           StereoCase{"delayInsideABuffer", false, 1000, 1100},
                                           StereoCase{"rawPacket", true, 1000, 1100},
                                           StereoCase{"wholeBlocks", false, 32768, 1100},
                                           StereoCase{"noPresentationRecord", false, 1000, 0}),
                         [](const ::testing::TestParamInfo<StereoCase> &i) { return i.param.name; });

// 5.1 at 24 bits: three pair files, each its two channels of the output.
TEST(Cert, SurroundAt24BitsGoesToThreePairFiles) {
  if (!havePython()) GTEST_SKIP() << "python3 not installed";
  DataDir data;
  const std::vector<Bytes> &frames = surroundFrames();
  data.header(frames, 96000, 960, 10000);  // 480 and 5000 at 48 kHz
  zorAndroidPropertySet("media.libplayer.zordecopt", "-log -fnmovie.wav");
  const Bytes stream = concat(frames);
  {
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    const Played played = play(c, stream, 6 * 3 * 300);
    EXPECT_EQ(played.eos, 1);
    EXPECT_EQ(played.withData, 0);
  }
  const zortest::SlotPcm ref = referencePcm(stream, 24);
  ASSERT_EQ(ref.speakerMask, 0x3Fu);
  struct Pair {
    const char *file;
    int a, b;
  };
  for (const Pair &p : {Pair{"movie_L_R.wav", ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R},
                        Pair{"movie_C_LFE1.wav", ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LFE1},
                        Pair{"movie_Ls_Rs.wav", ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}}) {
    SCOPED_TRACE(p.file);
    const WavRead wav = readWav(data.dir, data.dir.file(p.file));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.width, 3);
    EXPECT_EQ(wav.frames, 5000);
    EXPECT_TRUE(wav.data == interleave({&ref.slots[p.a], &ref.slots[p.b]}, 480, 5000, 3));
  }
}

// The decode's extra outputs go to their own writers: the downmix below five
// channels, the 6-channel downmix and the S/PDIF stream, each whole.
TEST(Cert, ExtraOutputsGoToTheirWriters) {
  if (!havePython()) GTEST_SKIP() << "python3 not installed";
  DataDir data;
  const std::vector<Bytes> &frames = surroundFrames();
  data.header(frames, 48000, 0, 0);
  zorAndroidPropertySet("media.libplayer.zordecopt", "-log -fnmovie.wav -b16 -mulmo2 -spdif");
  const Bytes stream = concat(frames);
  {
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    const Played played = play(c, stream, 32768);
    EXPECT_EQ(played.eos, 1);
  }
  zortest::FramePlayerHarness ref([&](ZORDecFramePlayerInstance *p) {
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(p, 0);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(p, 16);
    ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(p, 0);
    ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(p, 2);
    ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(p);
  });
  ref.decodeStream(stream);
  const size_t samples = frames.size() * 512;
  ASSERT_EQ(ref.extraB().speakerMask, 0x6u);
  ASSERT_EQ(ref.extraA().speakerMask, 0x3Fu);
  struct Expected {
    const char *file;
    const zortest::SlotPcm *pcm;
    int a, b;
  };
  for (const Expected &e : {Expected{"movie_MultDmixLess5xCh_L_R.wav", &ref.extraB(), ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R},
                            Expected{"movie_MultDmix6Ch_L_R.wav", &ref.extraA(), ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R},
                            Expected{"movie_MultDmix6Ch_C_LFE1.wav", &ref.extraA(), ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LFE1},
                            Expected{"movie_MultDmix6Ch_Ls_Rs.wav", &ref.extraA(), ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}}) {
    SCOPED_TRACE(e.file);
    const WavRead wav = readWav(data.dir, data.dir.file(e.file));
    ASSERT_TRUE(wav.ok);
    ASSERT_EQ(wav.frames, static_cast<int>(samples));
    EXPECT_TRUE(wav.data == interleave({&e.pcm->slots[e.a], &e.pcm->slots[e.b]}, 0, samples, wav.width));
  }
  const WavRead spdif = readWav(data.dir, data.dir.file("movie_SPDIF.wav"));
  ASSERT_TRUE(spdif.ok);
  std::vector<int32_t> left, right;
  for (const auto &p : ref.digital()) {
    left.push_back(p.first);
    right.push_back(p.second);
  }
  // The writer closes the file with two silent frames.
  left.insert(left.end(), 2, 0);
  right.insert(right.end(), 2, 0);
  ASSERT_EQ(spdif.frames, static_cast<int>(left.size()));
  EXPECT_TRUE(spdif.data == interleave({&left, &right}, 0, left.size(), 2));
}

// Certification switches itself off at the first output block when the name
// is missing or refused, or the programme file is missing: the buffers then
// carry their PCM as usual, and nothing is written.
TEST(Cert, WithoutItsFilesCertificationEndsAndBuffersKeepTheirPcm) {
  struct Case {
    const char *line;
    bool header;
  };
  for (const Case &tc : {Case{"-log -b16", true}, Case{"-log -b16 -fn../movie.wav", true},
                         Case{"-log -b16 -fn..", true}, Case{"-log -b16 -fnmovie.wav", false}}) {
    SCOPED_TRACE(tc.line);
    DataDir data;
    const std::vector<Bytes> frames(stereoFrames().begin(), stereoFrames().begin() + 4);
    if (tc.header) data.header(frames, 48000, 0, 0);
    zorAndroidPropertySet("media.libplayer.zordecopt", tc.line);
    const Bytes stream = concat(frames);
    zortest::OutputCapture capture;
    Played played;
    {
      Component c;
      ASSERT_EQ(c.initResult(), OMX_ErrorNone);
      played = play(c, stream, 32768);
      EXPECT_EQ(c.ctx()->dump_wav_flag_cert, 0u);
    }
    EXPECT_EQ(played.eos, 1);
    EXPECT_GT(played.withData, 0);
    const zortest::SlotPcm ref = referencePcm(stream, 16);
    EXPECT_TRUE(played.pcm == interleave({&ref.slots[ZOR_PCM_SLOT_L], &ref.slots[ZOR_PCM_SLOT_R]}, 0, 4 * 512, 2));
    EXPECT_NE(capture.text().find("WARNING-->set dump_wav_flag_cert/0\n"), std::string::npos);
    EXPECT_EQ(data.files(), tc.header ? std::vector<std::string>{"header_info.tmp"} : std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(data.dir.path() + "/../movie_L_R.wav"));
  }
}

// Each component keeps its own flags; one at a time writes the dumps, the
// other plays on without them.
TEST(Cert, OneComponentAtATimeOwnsTheWriters) {
  DataDir data;
  const std::vector<Bytes> frames(stereoFrames().begin(), stereoFrames().begin() + 4);
  data.header(frames, 48000, 0, 0);
  const Bytes stream = concat(frames);
  const char *line = "-log -fnmovie.wav -b16 -sec -dsmp512 -adsp7";
  zorAndroidPropertySet("media.libplayer.zordecopt", line);
  zortest::OutputCapture capture;
  {
    Component first;
    ASSERT_EQ(first.initResult(), OMX_ErrorNone);
    zorAndroidPropertySet("media.libplayer.zordecopt", "-drc20");
    {
      Component plain;
      ASSERT_EQ(plain.initResult(), OMX_ErrorNone);
      EXPECT_EQ(plain.ctx()->dump_wav_flag_cert, 0u);
    }
    EXPECT_EQ(first.ctx()->dump_wav_flag_cert, 1u);
    EXPECT_EQ(first.ctx()->sec_dec_flag, 1u);
    EXPECT_EQ(first.ctx()->ParaSetNum, 1u);
    // The name is read at the first output block.
    zorAndroidPropertySet("media.libplayer.zordecopt", "-fnmovie.wav");
    const Played a = play(first, stream, 32768);
    EXPECT_EQ(a.withData, 0);

    zorAndroidPropertySet("media.libplayer.zordecopt", "-log -fnother.wav -b16");
    Component second;
    ASSERT_EQ(second.initResult(), OMX_ErrorNone);
    const Played b = play(second, stream, 32768);
    EXPECT_GT(b.withData, 0);
    EXPECT_EQ(second.ctx()->dump_wav_flag_cert, 0u);
  }
  EXPECT_NE(capture.text().find("another component writes the certification dumps"), std::string::npos);
  EXPECT_EQ(data.files(), (std::vector<std::string>{"header_info.tmp", "movie_L_R.wav"}));
}

// The dump itself: widths and channel counts it can't hold write nothing; a
// block longer than the channel buffers goes in parts.
TEST(CertWrite, BlocksItCannotHoldAndLongBlocks) {
  if (!havePython()) GTEST_SKIP() << "python3 not installed";
  zortest::TempDir dir;
  const OMX_U32 frames = ZOR_OMX_CERT_FRAMES + 802;
  std::vector<int32_t> left(frames), right(frames);
  for (OMX_U32 k = 0; k < frames; ++k) {
    left[k] = static_cast<int32_t>(k * 37 % 65536) - 32768;
    right[k] = 32767 - static_cast<int32_t>(k * 11 % 65536);
  }
  Bytes pcm = interleave({&left, &right}, 0, frames, 2);
  pcm.insert(pcm.begin(), 4, 0xEE);  // the data starts at the offset
  OMX_BUFFERHEADERTYPE header{};
  header.pBuffer = pcm.data();
  header.nAllocLen = static_cast<OMX_U32>(pcm.size());
  header.nOffset = 4;
  header.nFilledLen = static_cast<OMX_U32>(pcm.size() - 4);
  auto mode = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  mode.nSamplingRate = 48000;
  mode.eChannelMapping[0] = OMX_AUDIO_ChannelLF;
  mode.eChannelMapping[1] = OMX_AUDIO_ChannelRF;
  struct Case {
    OMX_U32 channels, bits;
    bool written;
  };
  for (const Case &tc : {Case{0, 16, false}, Case{2, 0, false}, Case{2, 20, false}, Case{9, 16, false},
                         Case{2, 16, true}}) {
    SCOPED_TRACE(testing::Message() << tc.channels << " channels " << tc.bits << " bits");
    ZORDecFileWriterInstance *writer = nullptr;
    ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&writer, "blk"), 0);
    ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Dir(writer, dir.path().c_str()), 0);
    mode.nChannels = tc.channels;
    mode.nBitPerSample = tc.bits;
    {
      zortest::OutputCapture quiet;
      ZORDec_Cert_WavDump_Write(nullptr, writer, &header, &mode);
    }
    EXPECT_EQ(header.nOffset, 4u);
    ZORDecFileWriter_SAPI_Destroy(writer);
    const std::string path = dir.file("blk_L_R.wav");
    ASSERT_EQ(std::filesystem::exists(path), tc.written);
    if (!tc.written) continue;
    const WavRead wav = readWav(dir, path);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.frames, static_cast<int>(frames));
    EXPECT_TRUE(wav.data == Bytes(pcm.begin() + 4, pcm.end()));
  }
}

// The longest delay at 96 kHz, output at 96 kHz: rate x delay does not fit
// 32 bits (96000 x 65535), yet exactly 65535 frames are skipped, over blocks.
TEST(CertWrite, LongestDelayAtTheHighRateIsSkippedWhole) {
  if (!havePython()) GTEST_SKIP() << "python3 not installed";
  DataDir data;
  const std::vector<Bytes> frames(stereoFrames().begin(), stereoFrames().begin() + 4);
  data.header(frames, 96000, 65535, 1000000);
  const OMX_U32 total = 70000, block = 7000;
  std::vector<int32_t> left(total), right(total);
  for (OMX_U32 k = 0; k < total; ++k) {
    left[k] = static_cast<int32_t>(k % 65536) - 32768;
    right[k] = static_cast<int32_t>((k * 7) % 65536) - 32768;
  }
  const Bytes pcm = interleave({&left, &right}, 0, total, 2);
  auto mode = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  mode.nChannels = 2;
  mode.nBitPerSample = 16;
  mode.nSamplingRate = 96000;
  mode.eChannelMapping[0] = OMX_AUDIO_ChannelLF;
  mode.eChannelMapping[1] = OMX_AUDIO_ChannelRF;
  zortest::TempDir out;
  {
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    ASSERT_TRUE(zorOmxCertClaimWriters(c.ctx()));
    zortest::OutputCapture quiet;
    ASSERT_EQ(ZORDec_Cert_WavDump_Init(c.inner(), "movie.wav"), 0);
    ZORDecFileWriterInstance *writer = nullptr;
    ASSERT_EQ(ZORDecFileWriter_SAPI_Create(&writer, "dly"), 0);
    ASSERT_EQ(ZORDecFileWriter_SAPI_Config_Dir(writer, out.path().c_str()), 0);
    Bytes chunk;
    for (OMX_U32 at = 0; at < total; at += block) {
      chunk.assign(pcm.begin() + at * 4, pcm.begin() + (at + block) * 4);
      OMX_BUFFERHEADERTYPE header{};
      header.pBuffer = chunk.data();
      header.nAllocLen = header.nFilledLen = static_cast<OMX_U32>(chunk.size());
      ZORDec_Cert_WavDump_Write(c.inner(), writer, &header, &mode);
    }
    ZORDecFileWriter_SAPI_Destroy(writer);
  }  // the thread end gives the writers back
  const WavRead wav = readWav(out, out.file("dly_L_R.wav"));
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.frames, static_cast<int>(total - 65535));
  EXPECT_TRUE(wav.data == interleave({&left, &right}, 65535, total - 65535, 2));
}

}  // namespace
