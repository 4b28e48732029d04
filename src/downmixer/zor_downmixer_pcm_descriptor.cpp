/*
 * Turns a destination AMODE into a descriptor whose loudspeaker slots point at the right buffers.
 * One table lists the slots of each AMODE in channel order, and the channel count and the placing
 * both read it through the same clamped lookup, so they agree for any AMODE value. The setup
 * function resolves the downmixer's routing into a channel list and hands it to the placing
 * function, which must read width and rate from the old descriptor before it clears the mask.
 */
#include "downmixer/zor_downmixer_pcm_descriptor.h"

#include "common/zor_debug.h"

namespace {

// Sizes both the slot lists and the channel list below, so a longer layout in the table needs a
// larger value here.
constexpr zorInt32 kMaxPlacedChannels = 5;

/* Slots written for each destination AMODE, in the AMODE's channel order. */
struct AmodeSlots {
  // Unused slot entries are zero, which does not mark them as unused, so loops must stop at count.
  zorInt32 count;
  zorInt32 slot[kMaxPlacedChannels];
  zorUInt32 flags;
};

constexpr AmodeSlots kAmodeSlots[] = {
    {1, {ZOR_PCM_SLOT_C}, 0},                                             /* 0: C */
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 0},                             /* 1: A, B */
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 0},                             /* 2: L, R */
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 0},                             /* 3: L+R, L-R */
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, ZOR_PCM_FLAG_LTRT},             /* 4: Lt, Rt */
    {3, {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}, 0},             /* 5: C, L, R */
    {3, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_CS}, 0},            /* 6: L, R, S */
    {4, {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_CS}, 0}, /* 7 */
    {4, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}, 0}, /* 8 */
    {5, {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}, 0},
};
constexpr zorInt32 kLastAmode = sizeof kAmodeSlots / sizeof kAmodeSlots[0] - 1;

// Values outside the table, such as -1 or 12, get the last layout with its five channels.
const AmodeSlots &slotsFor(zorInt32 amode) {
  return kAmodeSlots[amode >= 0 && amode <= kLastAmode ? amode : kLastAmode];
}

}  // namespace

zorInt32 zorPCMDescriptorNumChannelsForAmode(zorInt32 amode) { return slotsFor(amode).count; }

void zorPCMDescriptorPlaceChannels(zorPCMDescriptor *desc, zorInt32 destinationAmode,
                                   zorInt32 *const *channels, zorInt32 *lfe) {
  ZOR_CHECK_PTR_VOID(desc);
  ZOR_CHECK_PTR_VOID(channels);

  // The width search ignores the speaker mask: widths 0, 24, 16 give 24.
  zorUInt16 width = 0;
  for (zorInt32 n = 0; n < ZOR_PCM_NUM_SLOTS && width == 0; ++n) width = desc->bitWidth[n];
  // An empty old mask leaves the rate at 0, and every slot placed below then gets 0.
  zorUInt32 rate = 0;
  for (zorInt32 n = 0; n < ZOR_PCM_NUM_SLOTS; ++n) {
    if (desc->speakerMask & (1u << n)) {
      rate = desc->sampleRate[n];
      break;
    }
  }

  for (zorInt32 n = 0; n < ZOR_PCM_NUM_SLOTS; ++n) desc->sampleBuffer[n] = nullptr;
  desc->speakerMask = 0;

  const AmodeSlots &layout = slotsFor(destinationAmode);
  desc->flags = layout.flags;
  auto place = [&](zorInt32 slot, zorInt32 *buffer) {
    desc->sampleBuffer[slot] = buffer;
    desc->bitWidth[slot] = width;
    desc->sampleRate[slot] = rate;
    // A slot without samples must not be named: consumers trust the mask.
    if (buffer != nullptr) desc->speakerMask |= 1u << slot;
  };
  for (zorInt32 d = 0; d < layout.count; ++d) place(layout.slot[d], channels[d]);
  // Without an LFE buffer the slot is not placed at all, so its old width and rate survive.
  if (lfe != nullptr) place(ZOR_PCM_SLOT_LFE1, lfe);
}

void zorDownmixerSetupPCMDescriptor(const zorDownmixer *dm, zorInt32 *const *buffers,
                                    zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR_VOID(dm);
  ZOR_CHECK_PTR_VOID(buffers);
  ZOR_CHECK_PTR_VOID(desc);
  zorInt32 *channels[kMaxPlacedChannels] = {};
  const zorInt32 count = zorPCMDescriptorNumChannelsForAmode(dm->destinationAmode);
  for (zorInt32 d = 0; d < count; ++d) {
    // sourceOrder is consulted just while a downmix applies.
    const zorInt32 source = dm->enable == 1 ? dm->sourceOrder[d] : d;
    // A source outside the buffer array becomes null, which the placing then leaves out of the
    // mask.
    channels[d] = source >= 0 && source < ZOR_DOWNMIXER_MAX_CHANNELS ? buffers[source] : nullptr;
  }
  zorPCMDescriptorPlaceChannels(desc, dm->destinationAmode, channels,
                                dm->lfeOutput == 1 ? buffers[ZOR_DOWNMIXER_LFE_INDEX] : nullptr);
}
