// Initialisation and de-initialisation of the component.
#include <gtest/gtest.h>
#include <dirent.h>

#include <chrono>
#include <thread>

#include "support/omx_client.h"
#include "node_root.h"

namespace {

// Exercises a component from the harness, or a bare handle, at both ends of its life. The first
// two tests read back the sizes and records that initialisation leaves. The third makes
// initialisation fail at one step after another, and compares threadCount before and after to see
// that no decoder thread stays behind. The last holds the decoder thread in a callback so that
// de-initialisation has to run against a full command ring.
int threadCount() {
  int n = 0;
  // The kernel lists each thread here under its numeric id, so skipping names that begin with a
  // dot drops just "." and "..".
  if (DIR *dir = opendir("/proc/self/task")) {
    while (const dirent *e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

TEST(ComponentInit, OutputBufferSizeFollowsTheDigitalOutputMode) {
  struct Case {
    const char *digitalRaw;  // null: no node
    OMX_U32 size;
  };
  for (const Case c : {Case{nullptr, 65552}, Case{"0", 65552}, Case{"1", 65552}, Case{"2\n", 163880}}) {
    // Declared before the component, so the node is in place when initialisation runs and the root
    // outlives the component.
    zortest::NodeRoot root;
    if (c.digitalRaw) root.write("/sys/class/audiodsp/digital_raw", c.digitalRaw);
    zortest::Component component;
    ASSERT_EQ(component.initResult(), OMX_ErrorNone);
    auto def = zortest::omxRecord<OMX_PARAM_PORTDEFINITIONTYPE>(1);
    ASSERT_EQ(component.h()->GetParameter(component.h(), OMX_IndexParamPortDefinition, &def), OMX_ErrorNone);
    EXPECT_EQ(def.nBufferSize, c.size) << (c.digitalRaw ? c.digitalRaw : "absent");
  }
}

TEST(ComponentInit, StartsLoadedWithTheDefaultRecords) {
  zortest::Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  OMX_COMPONENTTYPE *h = component.h();
  EXPECT_EQ(h->nSize, sizeof(OMX_COMPONENTTYPE));
  // The major number is the lowest byte in memory, so 1, 1, 2, 0 reads as 0x00020101 on a
  // little-endian machine.
  EXPECT_EQ(h->nVersion.nVersion, 0x00020101u);  // 1.1.2.0
  EXPECT_EQ(component.state(), OMX_StateLoaded);

  auto pcm = zortest::omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  ASSERT_EQ(h->GetParameter(h, OMX_IndexParamAudioPcm, &pcm), OMX_ErrorNone);
  EXPECT_EQ(pcm.nSize, sizeof pcm);
  EXPECT_EQ(pcm.nChannels, 2u);
  EXPECT_EQ(pcm.nBitPerSample, 16u);
  EXPECT_EQ(pcm.nSamplingRate, 0u);
  EXPECT_EQ(pcm.eNumData, OMX_NumericalDataSigned);
  EXPECT_EQ(pcm.eEndian, OMX_EndianLittle);
  EXPECT_EQ(pcm.bInterleaved, OMX_TRUE);
  EXPECT_EQ(pcm.eChannelMapping[0], OMX_AUDIO_ChannelLF);
  EXPECT_EQ(pcm.eChannelMapping[1], OMX_AUDIO_ChannelRF);
  EXPECT_EQ(pcm.eChannelMapping[2], OMX_AUDIO_ChannelNone);

  auto in = zortest::omxRecord<OMX_PARAM_PORTDEFINITIONTYPE>(0);
  ASSERT_EQ(h->GetParameter(h, OMX_IndexParamPortDefinition, &in), OMX_ErrorNone);
  EXPECT_EQ(in.eDir, OMX_DirInput);
  EXPECT_EQ(in.nBufferCountActual, 6u);
  EXPECT_EQ(in.nBufferCountMin, 6u);
  EXPECT_EQ(in.nBufferSize, 40960u);
  EXPECT_EQ(in.bEnabled, OMX_TRUE);
  // No buffer has been allocated yet; the harness does that in populate().
  EXPECT_EQ(in.bPopulated, OMX_FALSE);
  EXPECT_STREQ(in.format.audio.cMIMEType, "audio/zorhd");
  EXPECT_EQ(in.format.audio.eEncoding, OMX_AUDIO_CodingZORHD);

  auto options = zortest::omxRecord<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE>();
  ASSERT_EQ(h->GetParameter(h, OMX_IndexParamAudioZORDecoderOptions, &options), OMX_ErrorNone);
  EXPECT_EQ(options.nSize, sizeof options);
  EXPECT_EQ(options.bDialNorm, 1u);
  EXPECT_EQ(options.nSpkrOut, 2u);
  EXPECT_EQ(options.nOutputBitWidth, 16u);
  EXPECT_EQ(component.ctx()->speakerMask, 0x6u);
}

// Every resource the initialiser makes can fail: the result is then
// OMX_ErrorInsufficientResources, no context and no thread are left, and
// what was made is released (ASan's leak check sees the rest).
TEST(ComponentInit, EachFailingStepLeavesNothingBehind) {
  const int threadsBefore = threadCount();
  unsigned failures = 0;
  for (unsigned k = 1; k < 64; ++k) {
    zorOmxFailResourceStep(k);
    // A bare handle instead of zortest::Component, whose destructor would call ComponentDeInit if
    // a failed initialisation had left it set.
    OMX_COMPONENTTYPE handle;
    std::memset(&handle, 0, sizeof handle);
    const OMX_ERRORTYPE result = OMX_ZORDec_ComponentInit(&handle);
    // Disarmed at once, so neither the de-initialisation below nor a later test meets an injected
    // failure.
    zorOmxFailResourceStep(0);
    if (result == OMX_ErrorNone) {
      // k is past the last step: everything was made.
      EXPECT_EQ(handle.ComponentDeInit(&handle), OMX_ErrorNone);
      break;
    }
    ++failures;
    EXPECT_EQ(result, OMX_ErrorInsufficientResources) << k;
    EXPECT_EQ(handle.pComponentPrivate, nullptr) << k;
    EXPECT_EQ(threadCount(), threadsBefore) << k;
  }
  EXPECT_GE(failures, 13u);  // context, player, parser, ring, 5 locks, 4 tables and queues, thread
}

TEST(ComponentInit, DeInitJoinsTheThreadWhenTheRingIsFull) {
  zortest::Component component;
  ASSERT_EQ(component.initResult(), OMX_ErrorNone);
  OMX_COMPONENTTYPE *h = component.h();
  // Hold the thread inside the callback of a state change, then fill the ring.
  ASSERT_TRUE(component.populate());
  // Must come before the command: otherwise the thread could pass its callback before the hold is
  // set.
  component.client().hold();
  ASSERT_EQ(h->SendCommand(h, OMX_CommandStateSet, OMX_StateIdle, nullptr), OMX_ErrorNone);
  // Once the thread is in the callback it has taken the state command off the ring, so exactly 16
  // flushes fit and the 17th is refused.
  ASSERT_TRUE(component.client().waitHolding());
  for (int n = 0; n < 16; ++n)
    ASSERT_EQ(h->SendCommand(h, OMX_CommandFlush, OMX_ALL, nullptr), OMX_ErrorNone) << n;
  EXPECT_EQ(h->SendCommand(h, OMX_CommandFlush, OMX_ALL, nullptr), OMX_ErrorInsufficientResources);
  OMX_ERRORTYPE result = OMX_ErrorUndefined;
  // De-initialisation waits for the decoder thread, which is still held, so it runs on its own
  // thread and leaves this one free to call release().
  std::thread deinit([&] { result = h->ComponentDeInit(h); });
  // Gives de-initialisation time to meet the full ring; with an immediate release the ring could
  // drain first and the case would go untested.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  component.client().release();
  deinit.join();
  EXPECT_EQ(result, OMX_ErrorNone);
  EXPECT_EQ(h->pComponentPrivate, nullptr);
}

}  // namespace
