// The platform stand-ins the component is built on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "node_root.h"
#include "support/output_capture.h"
#include "zor_android_audio_system.h"
#include "zor_android_log.h"
#include "zor_android_properties.h"
#include "zor_android_soft_omx.h"
#include "zor_android_sysfs.h"

namespace {

TEST(AndroidProperties, SetGetUnsetAndCutAtNinetyOne) {
  // Properties are shared by the whole process, so the test clears them first and again at the end
  // to neither inherit values nor leave any behind.
  zorAndroidPropertiesClear();
  char value[ZOR_PROP_VALUE_MAX];
  EXPECT_EQ(__system_property_get("media.libplayer.zordecopt", value), 0);
  EXPECT_STREQ(value, "");
  zorAndroidPropertySet("media.libplayer.zordecopt", "-drc50 -log");
  // The return value is the length without the terminator: "-drc50 -log" has 11 characters.
  EXPECT_EQ(__system_property_get("media.libplayer.zordecopt", value), 11);
  EXPECT_STREQ(value, "-drc50 -log");
  // 200 characters are cut to 91, which leaves the terminator its place. The cut is silent, and
  // the returned length is that of the stored part.
  const std::string longValue(200, 'v');
  zorAndroidPropertySet("persist.sys.zordecopt", longValue.c_str());
  EXPECT_EQ(__system_property_get("persist.sys.zordecopt", value), 91);
  EXPECT_EQ(std::string(value), longValue.substr(0, 91));
  // A null value removes the property, after which reading it gives length 0, as for one never
  // set.
  zorAndroidPropertySet("persist.sys.zordecopt", nullptr);
  EXPECT_EQ(__system_property_get("persist.sys.zordecopt", value), 0);
  zorAndroidPropertiesClear();
  EXPECT_EQ(__system_property_get("media.libplayer.zordecopt", value), 0);
}

TEST(AndroidLog, PrintGoesToThePlatformLogUnderItsTag) {
  // Must exist before the first print, since it collects only what is written during its lifetime.
  zortest::OutputCapture capture;
  __android_log_print(ANDROID_LOG_VERBOSE, "SoftZorK5", "[%s %d]open %s failed!\n", "f", 7, "node");
  __android_log_print(ANDROID_LOG_INFO, "SoftZorK5", "no newline %d", 3);
  // The first message ends in its own newline and gets no second one, while the other has one
  // added, so each message takes exactly one line.
  EXPECT_EQ(capture.text(), "SoftZorK5: [f 7]open node failed!\nSoftZorK5: no newline 3\n");
}

TEST(AndroidAudioSystem, DeviceMaskIsSettable) {
  android::AudioSystem::setDevicesForStream(0x8);
  EXPECT_EQ(android::AudioSystem::getDevicesForStream(android::AUDIO_STREAM_MUSIC), 0x8u);
  // The mask is static and outlives the test, so it is set back to 0.
  android::AudioSystem::setDevicesForStream(0);
  EXPECT_EQ(android::AudioSystem::getDevicesForStream(android::AUDIO_STREAM_MUSIC), 0u);
}

TEST(AndroidSysfs, NodesLieUnderTheNodeRootAndAreAbsentWithoutOne) {
  // Three steps follow: no root at all, a root without the node, and a root with it. Only the last
  // may give a descriptor.
  zorDriverNodeSetRoot(nullptr);
  EXPECT_LT(zorAndroidSysfsOpen("/sys/class/audiodsp/digital_raw", O_RDONLY, 0), 0);
  zortest::NodeRoot root;
  EXPECT_LT(zorAndroidSysfsOpen("/sys/class/audiodsp/digital_raw", O_RDONLY, 0), 0);
  root.write("/sys/class/audiodsp/digital_raw", "2\n");
  const int fd = zorAndroidSysfsOpen("/sys/class/audiodsp/digital_raw", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  // Zero-filled and read with room for three bytes, so the two bytes that arrive are followed by a
  // terminator.
  char text[4] = {};
  EXPECT_EQ(::read(fd, text, sizeof text - 1), 2);
  ::close(fd);
  EXPECT_STREQ(text, "2\n");
}

// A component that answers two calls, to see the outer handle reach them.
class ProbeComponent : public android::SimpleSoftOMXComponent {
 public:
  // The base class stores the outer handle through this pointer, so the caller has it once
  // construction ends.
  ProbeComponent(OMX_COMPONENTTYPE **component)
      : SimpleSoftOMXComponent("probe", nullptr, nullptr, component) {}
  OMX_U32 lastParam = 0;

 protected:
  OMX_ERRORTYPE getState(OMX_STATETYPE *state) override {
    *state = OMX_StateIdle;
    return OMX_ErrorNone;
  }
  OMX_ERRORTYPE sendCommand(OMX_COMMANDTYPE, OMX_U32 param, OMX_PTR) override {
    lastParam = param;
    return OMX_ErrorNone;
  }
};

TEST(AndroidSoftOMX, OuterHandleCallsTheVirtualsAndRefCountDeletes) {
  OMX_COMPONENTTYPE *outer = nullptr;
  auto *probe = new ProbeComponent(&outer);
  // Takes the first strong reference. The matching decStrong at the end drops the count from 1 to
  // 0 and deletes the probe, so neither probe nor outer may be used after it.
  probe->incStrong(nullptr);
  ASSERT_EQ(outer, probe->handle());
  EXPECT_EQ(outer->nSize, sizeof(OMX_COMPONENTTYPE));
  // Starts from a value the probe never returns, so reading Idle proves that the call reached the
  // override.
  OMX_STATETYPE state = OMX_StateInvalid;
  EXPECT_EQ(outer->GetState(outer, &state), OMX_ErrorNone);
  EXPECT_EQ(state, OMX_StateIdle);
  EXPECT_EQ(outer->SendCommand(outer, OMX_CommandFlush, 7, nullptr), OMX_ErrorNone);
  EXPECT_EQ(probe->lastParam, 7u);
  // Slots the probe leaves alone answer that they are not implemented.
  EXPECT_EQ(outer->GetConfig(outer, OMX_IndexParamAudioPcm, nullptr), OMX_ErrorNotImplemented);
  EXPECT_EQ(probe->initCheck(), android::OK);
  EXPECT_EQ(probe->getStrongCount(), 1);
  probe->decStrong(nullptr);  // deletes; ASan reports a leak otherwise
}

}  // namespace
