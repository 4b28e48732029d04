// Driver-node helpers on a node root of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "support/omx_client.h"
#include "node_root.h"
#include "zor_omx_nodes.h"

namespace {

constexpr const char *kAudCh = "/sys/class/vnhdmitx/vnhdmitx0/aud_ch";
constexpr const char *kDebug = "/sys/class/vnaudio/debug";

TEST(DriverNodes, HdmiChannelCommand) {
  struct Case {
    const char *text;  // the node's text before the call
    int channels;
    const char *command;  // appended after what the helper read; "" for none
  };
  // Index 15 holds the current setting; under 17 bytes it reads as 0.
  const Case cases[] = {
      {"cur_ch_setting=2ch now", 6, "6ch"}, {"cur_ch_setting=6ch now", 6, ""},
      {"cur_ch_setting=6ch now", 2, "2ch"}, {"cur_ch_setting=8ch now", 7, ""},
      {"cur_ch_setting=6ch now", 8, "8ch"}, {"short node", 2, "2ch"},
      {"cur_ch_setting=2ch now", 9, ""},    {"cur_ch_setting=2ch now", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.channels);
    zortest::NodeRoot root;
    root.write(kAudCh, c.text);
    HDMI_Aud_ch_Set(c.channels);
    EXPECT_EQ(root.read(kAudCh), std::string(c.text) + c.command);
  }
  zortest::NodeRoot root;
  HDMI_Aud_ch_Set(2);  // no node: nothing made
  EXPECT_FALSE(root.exists(kAudCh));
}

TEST(DriverNodes, ReadsWritesAndHints) {
  zortest::NodeRoot root;
  root.write("/sys/class/audiodsp/digital_codec", "0x10");
  EXPECT_EQ(omxzor_get_sysfs_uint("/sys/class/audiodsp/digital_codec"), 16u);
  EXPECT_EQ(omxzor_get_sysfs_int("/sys/class/audiodsp/digital_codec"), 0);
  EXPECT_EQ(omxzor_get_sysfs_int("/sys/class/audiodsp/digital_raw"), 0);  // missing: PCM output
  EXPECT_EQ(omxzor_get_sysfs_uint("/sys/class/audiodsp/digital_raw"), 0u);
  // A long node text is read in one bounded (16 bytes), terminated read.
  root.write("/sys/class/audiodsp/digital_raw", "0000000000000042999");
  EXPECT_EQ(omxzor_get_sysfs_int("/sys/class/audiodsp/digital_raw"), 42);

  // Written nodes are created and truncated.
  root.write("/sys/class/audiodsp/digital_codec", "12345");
  EXPECT_EQ(omxzor_set_sysfs_int("/sys/class/audiodsp/digital_codec", 3), 0);
  EXPECT_EQ(root.read("/sys/class/audiodsp/digital_codec"), "3");
  EXPECT_EQ(omxzor_set_sysfs_int("/sys/class/nowhere/node", 3), -1);

  EXPECT_EQ(zork3_HPS_set_info(1), 0);  // no vnaudio directory
  root.write(kDebug, "old text that is longer");
  EXPECT_EQ(zork3_HPS_set_info(3), 1);
  EXPECT_EQ(root.read(kDebug), "zork3_hps_hint3");
  zork3_clear_exchange_info();
  EXPECT_EQ(root.read(kDebug), "zork3_clear_info");
}

TEST(DriverNodes, ThreadEndClearsTheDriverAndSetsTwoChannels) {
  zortest::NodeRoot root;
  root.write("/sys/class/audiodsp/digital_raw", "1");
  root.write("/sys/class/audiodsp/digital_codec", "0");
  root.write(kAudCh, "cur_ch_setting=6ch now");
  root.write(kDebug, "");
  {
    zortest::Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    auto z = zortest::omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(0);
    z.nFlags = OMX_AUDIO_ZORHD_FLAG_EXTEND_FORMAT;
    ASSERT_EQ(c.h()->SetParameter(c.h(), OMX_IndexParamAudioZorhd, &z), OMX_ErrorNone);
    EXPECT_EQ(root.read("/sys/class/audiodsp/digital_codec"), "3");
  }
  EXPECT_EQ(root.read("/sys/class/audiodsp/digital_codec"), "0");
  EXPECT_EQ(root.read(kDebug), "zork3_clear_info");
  EXPECT_EQ(root.read(kAudCh), "cur_ch_setting=6ch now2ch");
}

}  // namespace
