// File mode: the files the option properties name, opened by the decoder
// thread at its start from the data directory; names that would leave it
// are refused. Timed settings reach the frame player as the decode passes
// their positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/omx_client.h"
#include "player/zor_frame_player_instance.h"
#include "support/mixing_streams.h"
#include "support/output_capture.h"
#include "support/wav_fixture.h"
#include "zor_android_properties.h"
#include "zor_omx_cert.h"

namespace {

using zortest::Component;
using Bytes = std::vector<uint8_t>;

using DataDir = zortest::OmxDataDir;

Bytes coreStream(int frames) {
  Bytes out;
  for (const Bytes &f : zortest::toneCoreFrames(2, 0, 440.0, 8000.0, frames)) out.insert(out.end(), f.begin(), f.end());
  return out;
}

struct Session {
  std::string log;
  bool filePlayer = false, layered = false, secondary = false;
  ZORDecFileInfo primary{};
  bool primaryOpen = false;
};

// A component whose thread has started (a state change went through it).
Session start(const std::vector<std::pair<const char *, const char *>> &props) {
  for (const auto &p : props) zorAndroidPropertySet(p.first, p.second);
  Session s;
  zortest::OutputCapture capture;
  {
    Component c;
    EXPECT_EQ(c.initResult(), OMX_ErrorNone);
    EXPECT_TRUE(c.toState(OMX_StateIdle));
    omxZORDecContext *ctx = c.ctx();
    s.filePlayer = ctx->filePlayer != nullptr;
    s.layered = ctx->layeredFileMode != 0;
    s.secondary = ctx->secondaryFileMode != 0;
    ZORDecFileInfo *info = nullptr;
    if (ctx->filePlayer && ZORDecFilePlayer_SAPI_GetFileInfo(ctx->filePlayer, &info) == 0 && info) {
      s.primary = *info;
      s.primaryOpen = true;
    }
  }
  s.log = capture.text();
  return s;
}

bool has(const std::string &log, const std::string &text) { return log.find(text) != std::string::npos; }

TEST(FileMode, LayerFilesOpenInPropertyOrder) {
  DataDir data;
  const std::string d = data.dir.path() + "/";
  for (const char *name : {"a.lay", "b.lay", "d.lay"}) ASSERT_TRUE(zortest::writeWholeFile(d + name, {1, 2, 3}));
  const Session s = start({{"media.libplayer.zordecopt", "-fna.lay"},
                           {"media.libplayer.zordecopt1", "-drc0 -fnb.lay"},
                           {"media.libplayer.zordecopt3", "-fnd.lay"}});
  EXPECT_TRUE(s.filePlayer);
  EXPECT_TRUE(s.layered);
  EXPECT_FALSE(s.secondary);
  EXPECT_TRUE(has(s.log, "layer0:" + d + "a.lay rc/0 layer_cnt/0\n"));
  EXPECT_TRUE(has(s.log, "layer1:" + d + "b.lay rc/0 layer_cnt/1\n"));
  EXPECT_TRUE(has(s.log, "layer3:" + d + "d.lay rc/0 layer_cnt/2\n"));

  // A layer that does not open stops the later ones.
  const Session missing = start({{"media.libplayer.zordecopt", "-fna.lay"},
                                 {"media.libplayer.zordecopt1", "-fnnone.lay"},
                                 {"media.libplayer.zordecopt2", "-fnd.lay"}});
  EXPECT_TRUE(missing.filePlayer);
  EXPECT_TRUE(has(missing.log, "layer1:" + d + "none.lay rc/-"));
  EXPECT_FALSE(has(missing.log, "layer2:"));
}

TEST(FileMode, PrimaryAndSecondaryFilesWithSec) {
  DataDir data;
  const Bytes stream = coreStream(4);
  ASSERT_TRUE(zortest::writeWholeFile(data.dir.file("main.zor"), stream));
  ASSERT_TRUE(zortest::writeWholeFile(data.dir.file("desc.zor"), stream));
  const Session s = start({{"media.libplayer.zordecopt", "-sec -fnmain.zor"}, {"media.libplayer.zordecopt1", "-fndesc.zor"}});
  EXPECT_TRUE(s.filePlayer);
  EXPECT_FALSE(s.layered);
  EXPECT_TRUE(s.secondary);
  ASSERT_TRUE(s.primaryOpen);
  EXPECT_EQ(s.primary.sampleRate, 48000u);
  EXPECT_TRUE(has(s.log, "primary:" + data.dir.file("main.zor") + " rc/0"));
  EXPECT_TRUE(has(s.log, "secondary:" + data.dir.file("desc.zor") + " rc/0"));
  EXPECT_FALSE(has(s.log, "file writers for"));
}

// A name is one path component inside the data directory; anything else
// keeps file mode off and opens nothing.
TEST(FileMode, NamesLeavingTheDataDirectoryAreRefused) {
  DataDir data;
  ASSERT_TRUE(zortest::writeWholeFile(data.dir.file("a.lay"), {1, 2, 3}));
  struct Case {
    const char *opt, *opt1;
    bool on;
  };
  for (const Case &tc : {Case{"", "-fn../x", false}, Case{"", "-fn..", false}, Case{"", "-fn.", false},
                         Case{"", "-fnsub/a.lay", false}, Case{"-fn../x", "-fna.lay", false},
                         Case{"-fn/etc/passwd", "-fna.lay", false}, Case{"", "-fna.lay", true}, Case{"", "", false},
                         Case{"-fna.lay", "", false}}) {
    SCOPED_TRACE(std::string(tc.opt) + " | " + tc.opt1);
    zorAndroidPropertiesClear();
    const Session s = start({{"media.libplayer.zordecopt", tc.opt}, {"media.libplayer.zordecopt1", tc.opt1}});
    EXPECT_EQ(s.filePlayer, tc.on);
    EXPECT_EQ(has(s.log, "layer_cnt/"), tc.on);
    const std::string opt1 = tc.opt1;
    const bool refused = !opt1.empty() && !tc.on;
    EXPECT_EQ(has(s.log, "refused: not a name inside the data directory"), refused);
    EXPECT_EQ(has(s.log, "WARNING:file mode off"), refused);
  }
}

// "-dsmp" positions: each setting goes to the frame player once, in order,
// at the first block that reaches it (blocks of 256 samples here).
TEST(TimedSettings, AppliedOnceEachAsTheDecodeReachesThem) {
  DataDir data;
  zorAndroidPropertySet("media.libplayer.zordecopt", "-log -b16 -adsp3 -dsmp1500 -adct-6 -dsmp1024 -adfd20 -dsmp9000 -cact1");
  const Bytes stream = coreStream(8);
  zortest::OutputCapture capture;
  {
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    ASSERT_EQ(c.ctx()->ParaSetNum, 4u);
    zortest::OmxPlayOptions options;
    options.wholeChunks = true;
    const zortest::OmxPlayed played = zortest::playStream(c, stream, options);
    ASSERT_TRUE(played.finished);
    EXPECT_EQ(c.ctx()->ParaSetApplied, 3u);
    ASSERT_EQ(c.state(), OMX_StateIdle);
    // A reset gives the frame player its defaults; the settings applied so
    // far come back with it (the thread is idle meanwhile).
    ResetZORDecoder(c.ctx());
    EXPECT_EQ(c.ctx()->framePlayer->config.audioDescription.panValue, 3u);
    EXPECT_EQ(c.ctx()->ParaSetApplied, 3u);
  }
  const std::string log = capture.text();
  const size_t first = log.find("timed setting i/0 type/0 val/3 at 256 samples");
  const size_t second = log.find("timed setting i/1 type/1 val/-6 at 1536 samples");
  const size_t third = log.find("timed setting i/2 type/4 val/20 at 1536 samples");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_FALSE(has(log, "timed setting i/3"));
  EXPECT_EQ(log.find("timed setting i/0", first + 1), std::string::npos);
}

}  // namespace
