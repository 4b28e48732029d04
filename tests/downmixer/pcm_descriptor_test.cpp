/*
 * Checks how a PCM descriptor is rewritten after a downmix: which slot each destination channel
 * goes to, and how mask, flags, width and rate follow. The first group places given channel
 * pointers directly, the second starts from a downmixer and lets its buffer order decide which
 * pointer goes where. Bit n of the speaker mask stands for slot n, and a slot's buffer pointer and
 * mask bit must always agree. Width and rate are taken from the descriptor's old contents, so the
 * tests prepare those before each call. Null arguments must leave the descriptor as it was and be
 * reported.
 */
#include "downmixer/zor_downmixer_pcm_descriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "support/output_capture.h"

namespace {

// Buffers the tests hand out: channel d of the layout is buffers[d], the LFE
// is buffers[5]; only their addresses matter.
struct Buffers {
  std::array<std::array<zorInt32, 4>, 6> storage{};
  zorInt32 *channel(int d) { return storage[d].data(); }
  std::array<zorInt32 *, 5> channels() {
    return {channel(0), channel(1), channel(2), channel(3), channel(4)};
  }
};

// Describes six channels with the not-one-to-one flag set. Since the layout test expects flags of
// 0 or 2, it also shows that old flags are replaced and not merged.
zorPCMDescriptor decoderOutput() {
  zorPCMDescriptor desc;
  std::memset(&desc, 0, sizeof desc);
  for (int n = 0; n < 6; ++n) {
    desc.bitWidth[n] = 24;
    desc.sampleRate[n] = 48000;
  }
  desc.speakerMask = 0x3F;
  desc.numSamples = 256;
  desc.flags = ZOR_PCM_FLAG_NOT_ONE_TO_ONE;
  return desc;
}

// The mask is the sum of the slot bits: AMODE 7 uses slots 0, 1, 2 and 6, which gives 0x1 + 0x2 +
// 0x4 + 0x40 = 0x47. AMODE 4 has the slots of plain stereo and differs by its flag alone. Values
// outside 0 to 9 are laid out as five channels.
TEST(PCMDescriptor, LayoutOfEveryDestinationAmode) {
  struct Case {
    zorInt32 amode;
    std::array<int, 5> slots;  // slot of destination channel d, -1 past the count
    zorUInt32 mask;
    zorUInt32 flags;
  };
  const Case cases[] = {
      {0, {0, -1, -1, -1, -1}, 0x1, 0},   {1, {1, 2, -1, -1, -1}, 0x6, 0},
      {2, {1, 2, -1, -1, -1}, 0x6, 0},    {3, {1, 2, -1, -1, -1}, 0x6, 0},
      {4, {1, 2, -1, -1, -1}, 0x6, 2},    {5, {0, 1, 2, -1, -1}, 0x7, 0},
      {6, {1, 2, 6, -1, -1}, 0x46, 0},    {7, {0, 1, 2, 6, -1}, 0x47, 0},
      {8, {1, 2, 3, 4, -1}, 0x1E, 0},     {9, {0, 1, 2, 3, 4}, 0x1F, 0},
      {10, {0, 1, 2, 3, 4}, 0x1F, 0},     {-1, {0, 1, 2, 3, 4}, 0x1F, 0},
      {0x7FFFFFFF, {0, 1, 2, 3, 4}, 0x1F, 0},
  };
  for (const Case &c : cases) {
    for (bool withLfe : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "amode " << c.amode << " lfe " << withLfe);
      Buffers b;
      zorPCMDescriptor desc = decoderOutput();
      const auto channels = b.channels();
      zorPCMDescriptorPlaceChannels(&desc, c.amode, channels.data(),
                                    withLfe ? b.channel(5) : nullptr);
      EXPECT_EQ(desc.speakerMask, c.mask | (withLfe ? 0x20u : 0u));
      EXPECT_EQ(desc.flags, c.flags);
      EXPECT_EQ(desc.numSamples, 256u);
      // Starts with null in every slot, so the final loop also checks that slots outside the
      // layout hold no buffer.
      std::array<zorInt32 *, ZOR_PCM_NUM_SLOTS> expected{};
      int count = 0;
      for (int d = 0; d < 5; ++d)
        if (c.slots[d] >= 0) expected[c.slots[d]] = b.channel(d), ++count;
      if (withLfe) expected[ZOR_PCM_SLOT_LFE1] = b.channel(5);
      EXPECT_EQ(zorPCMDescriptorNumChannelsForAmode(c.amode), count);
      for (int n = 0; n < ZOR_PCM_NUM_SLOTS; ++n) EXPECT_EQ(desc.sampleBuffer[n], expected[n]) << n;
    }
  }
}

// Width and rate follow different rules: the width is the first non-zero one in any slot, the rate
// is that of the lowest slot in the old mask. Mask 0x10004 has bits 2 and 16, so slot 2 supplies
// 44100.
TEST(PCMDescriptor, WidthAndRateComeFromTheOldDescriptor) {
  struct Case {
    const char *name;
    int widthSlot;       // first slot with a non-zero width, -1 for none
    zorUInt16 width;
    zorUInt32 oldMask;
    zorUInt32 expectedRate;
  };
  const Case cases[] = {
      // The width is taken whether or not the slot is in the mask.
      {"width from an absent slot", 7, 16, 0x6, 44100},
      {"no width anywhere", -1, 0, 0x6, 44100},
      {"empty mask gives rate 0", 0, 24, 0x0, 0},
      {"rate of the first masked slot", 0, 24, 0x10004, 44100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    zorPCMDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    if (c.widthSlot >= 0) desc.bitWidth[c.widthSlot] = c.width;
    // Every other slot gets a rate of its own, so a rate read from the wrong slot shows up: slot 0
    // would give 96000 and slot 16 would give 96016.
    for (int n = 0; n < ZOR_PCM_NUM_SLOTS; ++n) desc.sampleRate[n] = n == 2 ? 44100 : 96000 + n;
    desc.sampleRate[1] = 44100;
    desc.speakerMask = c.oldMask;
    // Slot 20 gets a width only when an earlier slot has one. In the case without any width it
    // would otherwise be the first non-zero entry, and 32 would be taken.
    if (c.widthSlot >= 0) desc.bitWidth[20] = 32;  // stale values of unwritten slots stay
    desc.sampleRate[20] = 12345;
    desc.numSamples = 77;
    Buffers b;
    const auto channels = b.channels();
    zorPCMDescriptorPlaceChannels(&desc, 9, channels.data(), b.channel(5));
    // AMODE 9 with LFE fills slots 0 to 5, and each of them receives the same width and rate.
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(desc.sampleRate[n], c.expectedRate) << n;
      EXPECT_EQ(desc.bitWidth[n], c.width) << n;
    }
    EXPECT_EQ(desc.bitWidth[20], c.widthSlot >= 0 ? 32 : 0);
    EXPECT_EQ(desc.sampleRate[20], 12345u);
    EXPECT_EQ(desc.numSamples, 77u);
  }
}

// Begins with a pointer in every slot and 29 mask bits set. Placing stereo must clear both,
// because a leftover pointer would refer to a buffer that is no longer part of the output.
TEST(PCMDescriptor, StaleBuffersOfOtherSlotsAreCleared) {
  zorPCMDescriptor desc = decoderOutput();
  zorInt32 stale[4];
  for (auto &p : desc.sampleBuffer) p = stale;
  desc.speakerMask = 0x1FFFFFFF;
  Buffers b;
  const auto channels = b.channels();
  zorPCMDescriptorPlaceChannels(&desc, 2, channels.data(), nullptr);
  EXPECT_EQ(desc.speakerMask, 0x6u);
  for (int n = 0; n < ZOR_PCM_NUM_SLOTS; ++n) {
    if (n != 1 && n != 2) {
      EXPECT_EQ(desc.sampleBuffer[n], nullptr) << n;
    }
  }
}

// Channels 1 and 4 are null, so 0x3F loses bits 0x2 and 0x10 and becomes 0x2D. The other channels
// keep their slots and do not move up.
TEST(PCMDescriptor, SlotsWithoutABufferStayOutOfTheMask) {
  zorPCMDescriptor desc = decoderOutput();
  Buffers b;
  zorInt32 *channels[5] = {b.channel(0), nullptr, b.channel(2), b.channel(3), nullptr};
  zorPCMDescriptorPlaceChannels(&desc, 9, channels, b.channel(5));
  EXPECT_EQ(desc.speakerMask, 0x2Du);
  EXPECT_EQ(desc.sampleBuffer[1], nullptr);
}

TEST(PCMDescriptor, NullArgumentsAreReported) {
  zortest::OutputCapture capture;
  zorPCMDescriptor desc = decoderOutput();
  zorInt32 *channels[5] = {};
  zorPCMDescriptorPlaceChannels(nullptr, 9, channels, nullptr);
  zorPCMDescriptorPlaceChannels(&desc, 9, nullptr, nullptr);
  // The old mask is still there, so the call returned before it changed the descriptor.
  EXPECT_EQ(desc.speakerMask, 0x3Fu);
  EXPECT_NE(capture.text().find("Assertion failed, reason"), std::string::npos);
}

// The downmixer fields the descriptor follows, set as a downmix leaves them.
zorDownmixer downmixerFor(zorInt32 destinationAmode, zorInt32 lfeOutput, zorInt32 enable,
                          std::array<zorInt32, 6> sourceOrder) {
  zorDownmixer dm;
  std::memset(&dm, 0, sizeof dm);
  dm.destinationAmode = destinationAmode;
  dm.lfeOutput = lfeOutput;
  dm.enable = enable;
  for (int i = 0; i < 6; ++i) dm.sourceOrder[i] = sourceOrder[i];
  return dm;
}

// Destination d goes to the slot its AMODE assigns, with the pointer buffers[sourceOrder[d]]. For
// stereo with the order {2, 0, ...}, slot 1 gets buffer 2 and slot 2 gets buffer 0. When the
// downmix is disabled the order is ignored, as the reversed order in the first case shows. An
// index of 9 lies past the buffers, so slot 2 stays null and only bit 0x2 remains.
TEST(DownmixerSetupPCMDescriptor, FollowsTheDownmixersBufferPlacement) {
  struct Case {
    const char *name;
    zorInt32 amode, lfeOutput, enable;
    std::array<zorInt32, 6> sourceOrder;
    std::array<int, 6> expected;  // buffer index in slots 0..5, -1 for none
    zorUInt32 mask;
  };
  const Case cases[] = {
      {"5.1 passed through", 9, 1, 0, {4, 3, 2, 1, 0, 5}, {0, 1, 2, 3, 4, 5}, 0x3F},
      {"in-place reorder to stereo", 2, 0, 1, {2, 0, 1, 3, 4, 5}, {-1, 2, 0, -1, -1, -1}, 0x6},
      {"in-place reorder to 3/0 with LFE", 5, 1, 1, {1, 2, 0, 3, 4, 5}, {1, 2, 0, -1, -1, 5},
       0x27},
      {"Lt/Rt", 4, 0, 1, {0, 1, 2, 3, 4, 5}, {-1, 0, 1, -1, -1, -1}, 0x6},
      {"no LFE output drops slot 5", 8, 0, 1, {0, 1, 2, 3, 4, 5}, {-1, 0, 1, 2, 3, -1}, 0x1E},
      {"out-of-range placement gives no channel", 2, 0, 1, {0, 9, 2, 3, 4, 5},
       {-1, 0, -1, -1, -1, -1}, 0x2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const zorDownmixer dm = downmixerFor(c.amode, c.lfeOutput, c.enable, c.sourceOrder);
    Buffers b;
    zorInt32 *buffers[ZOR_DOWNMIXER_MAX_CHANNELS];
    for (int i = 0; i < ZOR_DOWNMIXER_MAX_CHANNELS; ++i) buffers[i] = b.channel(i);
    zorPCMDescriptor desc = decoderOutput();
    zorDownmixerSetupPCMDescriptor(&dm, buffers, &desc);
    EXPECT_EQ(desc.speakerMask, c.mask);
    EXPECT_EQ(desc.flags, c.amode == 4 ? ZOR_PCM_FLAG_LTRT : 0u);
    for (int n = 0; n < 6; ++n)
      EXPECT_EQ(desc.sampleBuffer[n], c.expected[n] < 0 ? nullptr : b.channel(c.expected[n])) << n;
  }
}

// Each pointer argument is null in turn. The two calls that do receive the descriptor must leave
// its mask at 0x3F.
TEST(DownmixerSetupPCMDescriptor, NullArgumentsAreReported) {
  zortest::OutputCapture capture;
  const zorDownmixer dm = downmixerFor(9, 1, 0, {0, 1, 2, 3, 4, 5});
  zorInt32 *buffers[ZOR_DOWNMIXER_MAX_CHANNELS] = {};
  zorPCMDescriptor desc = decoderOutput();
  zorDownmixerSetupPCMDescriptor(nullptr, buffers, &desc);
  zorDownmixerSetupPCMDescriptor(&dm, nullptr, &desc);
  zorDownmixerSetupPCMDescriptor(&dm, buffers, nullptr);
  EXPECT_EQ(desc.speakerMask, 0x3Fu);
  EXPECT_NE(capture.text().find("Assertion failed, reason"), std::string::npos);
}

}  // namespace
