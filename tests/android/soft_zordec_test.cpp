// The framework-facing component: factory, forwarding, headphone word.
#include <gtest/gtest.h>

#include "support/omx_client.h"
#include "zor_android_audio_system.h"
#include "zor_soft_zordec.h"

namespace {

// Each test gets a component from the factory through create(), works it through the outer C
// handle, and ends with decStrong(this) to drop the reference create() took. The device mask and
// the armed failure step are set through global calls and not on the component, so TearDown puts
// both back to 0 even when an assertion ends a test early.
class SoftZORDecTest : public ::testing::Test {
 protected:
  void TearDown() override {
    android::AudioSystem::setDevicesForStream(0);
    zorOmxFailResourceStep(0);
  }
  // Creates, holds one strong reference, and hands the outer handle out.
  android::SoftOMXComponent *create(OMX_COMPONENTTYPE **outer) {
    android::SoftOMXComponent *c =
        createSoftOMXComponent("VNT.google.zorhd.decoder", client_.callbacks(), client_.appData(), outer);
    // The fixture's address is the reference's owner id, so the matching decStrong must also pass
    // this. A null component is handed back as it is, for the caller to assert on.
    if (c) c->incStrong(this);
    return c;
  }
  // The component is given this client's callbacks and data pointer, so it has to be released
  // before the fixture goes away.
  zortest::OmxClient client_;
};

OMX_U32 headphoneWord(OMX_COMPONENTTYPE *outer) {
  auto options = zortest::omxRecord<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE>();
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(outer->GetParameter(outer, OMX_IndexParamAudioZORDecoderOptions, &options), OMX_ErrorNone);
  return options.bHeadphoneAvailable;
}

TEST_F(SoftZORDecTest, HeadphoneWordFollowsTheMusicStreamDevices) {
  struct Case {
    android::audio_devices_t devices;
    OMX_U32 word;
  };
  // 0x2 alone gives 0 while 0x100 | 0x2 gives 1, so one matching bit is enough and other bits
  // beside it do not cancel it.
  for (const Case c : {Case{0x8, 1}, Case{0x2, 0}, Case{0x100 | 0x2, 1}, Case{0x0, 0}}) {
    // Set before create(), so the component is built with this mask already in place.
    android::AudioSystem::setDevicesForStream(c.devices);
    OMX_COMPONENTTYPE *outer = nullptr;
    android::SoftOMXComponent *component = create(&outer);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->initCheck(), android::OK);
    ASSERT_EQ(outer, component->handle());
    // Starts at a value other than the expected one, so a GetState that wrote nothing would fail
    // the check below.
    OMX_STATETYPE state = OMX_StateInvalid;
    EXPECT_EQ(outer->GetState(outer, &state), OMX_ErrorNone);
    EXPECT_EQ(state, OMX_StateLoaded);
    EXPECT_EQ(headphoneWord(outer), c.word) << std::hex << c.devices;
    component->decStrong(this);
  }
}

TEST_F(SoftZORDecTest, EveryOperationReachesTheInnerComponent) {
  OMX_COMPONENTTYPE *outer = nullptr;
  android::SoftOMXComponent *component = create(&outer);
  ASSERT_NE(component, nullptr);
  auto *zor = static_cast<android::SoftZORDec *>(component);
  ASSERT_NE(zor->innerHandle(), nullptr);
  // The inner context lets the test see past the outer handle, to where a forwarded call should
  // land.
  omxZORDecContext *ctx = zorOmxContext(zor->innerHandle());
  // Parameters both ways.
  auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  EXPECT_EQ(outer->GetParameter(outer, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
  EXPECT_EQ(pcm.nChannels, 2u);
  // Differs from the 2 just read, so finding 1 in the inner context proves that the write arrived.
  pcm.nChannels = 1;
  EXPECT_EQ(outer->SetParameter(outer, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
  EXPECT_EQ(ctx->pcmMode.nChannels, 1u);
  EXPECT_EQ(outer->GetConfig(outer, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNotImplemented);
  EXPECT_EQ(outer->SetConfig(outer, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNotImplemented);
  OMX_INDEXTYPE index;
  EXPECT_EQ(outer->GetExtensionIndex(outer, const_cast<char *>("x"), &index), OMX_ErrorNotImplemented);
  // Buffers: use, allocate, hand in (refused while Loaded), free.
  OMX_BUFFERHEADERTYPE *in = nullptr, *out = nullptr;
  // Memory the client owns: UseBuffer must wrap it and not replace it, hence the pointer
  // comparison below.
  static OMX_U8 storage[ZOR_OMX_INPUT_BUFFER_SIZE];
  EXPECT_EQ(outer->UseBuffer(outer, &in, 0, nullptr, sizeof storage, storage), OMX_ErrorNone);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->pBuffer, storage);
  EXPECT_EQ(outer->AllocateBuffer(outer, &out, 1, nullptr, ZOR_OMX_OUTPUT_BUFFER_SIZE), OMX_ErrorNone);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(outer->EmptyThisBuffer(outer, in), OMX_ErrorIncorrectStateOperation);
  EXPECT_EQ(outer->FillThisBuffer(outer, out), OMX_ErrorIncorrectStateOperation);
  // Commands: the state change arrives through the framework's own callbacks.
  EXPECT_EQ(outer->SendCommand(outer, OMX_CommandPortDisable, OMX_ALL, nullptr), OMX_ErrorNone);
  EXPECT_EQ(outer->FreeBuffer(outer, 0, in), OMX_ErrorNone);
  EXPECT_EQ(outer->FreeBuffer(outer, 1, out), OMX_ErrorNone);
  // With both ports disabled, OpenMAX lets the component reach Idle without any buffers.
  EXPECT_EQ(outer->SendCommand(outer, OMX_CommandStateSet, OMX_StateIdle, nullptr), OMX_ErrorNone);
  // SendCommand only starts the change, so GetState has to wait for the completion event.
  EXPECT_TRUE(client_.waitFor(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateIdle));
  OMX_STATETYPE state;
  EXPECT_EQ(outer->GetState(outer, &state), OMX_ErrorNone);
  EXPECT_EQ(state, OMX_StateIdle);
  component->decStrong(this);
}

TEST_F(SoftZORDecTest, NoInnerHandleGivesNoInitAndInvalidComponent) {
  zorOmxFailResourceStep(2);  // the frame player's creation
  OMX_COMPONENTTYPE *outer = nullptr;
  android::SoftOMXComponent *component = create(&outer);
  // Disarmed straight after creation, so the injected failure hits nothing later.
  zorOmxFailResourceStep(0);
  // The factory still returns an object when its inner part fails; initCheck is what reports the
  // failure.
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->initCheck(), android::NO_INIT);
  EXPECT_EQ(static_cast<android::SoftZORDec *>(component)->innerHandle(), nullptr);
  OMX_STATETYPE state;
  auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  // Stays null if the allocation is refused, so the buffer calls below must answer for the missing
  // inner handle without needing a real header.
  OMX_BUFFERHEADERTYPE *header = nullptr;
  EXPECT_EQ(outer->GetState(outer, &state), OMX_ErrorInvalidComponent);
  EXPECT_EQ(outer->GetParameter(outer, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorInvalidComponent);
  EXPECT_EQ(outer->SetParameter(outer, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorInvalidComponent);
  EXPECT_EQ(outer->SendCommand(outer, OMX_CommandStateSet, OMX_StateIdle, nullptr), OMX_ErrorInvalidComponent);
  EXPECT_EQ(outer->AllocateBuffer(outer, &header, 0, nullptr, 1 << 16), OMX_ErrorInvalidComponent);
  EXPECT_EQ(outer->EmptyThisBuffer(outer, header), OMX_ErrorInvalidComponent);
  EXPECT_EQ(outer->FreeBuffer(outer, 0, header), OMX_ErrorInvalidComponent);
  component->decStrong(this);
}

}  // namespace
