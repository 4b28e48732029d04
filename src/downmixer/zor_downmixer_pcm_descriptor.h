/* Filling a PCM descriptor for a downmix destination layout. */
#ifndef ZOR_DOWNMIXER_PCM_DESCRIPTOR_H
#define ZOR_DOWNMIXER_PCM_DESCRIPTOR_H

#include "common/zor_pcm_descriptor.h"
#include "downmixer/zor_downmixer.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Channels of a destination AMODE (5 for 9 and any other value). */
zorInt32 zorPCMDescriptorNumChannelsForAmode(zorInt32 amode);

/* Points the descriptor at the channels of a destination layout: channels[d]
 * is destination channel d in the AMODE's order (as many as
 * zorPCMDescriptorNumChannelsForAmode gives), lfe the LFE buffer or null when
 * the output carries none. Every other slot's buffer becomes null. The width
 * of every written slot is the first non-zero width of the old descriptor,
 * the rate the rate of the first slot of the old speaker mask. The mask and
 * flags are rebuilt (AMODE 4 sets ZOR_PCM_FLAG_LTRT); a slot whose buffer is
 * null is left out of the mask. numSamples, and the widths and rates of
 * slots not written, are kept. */
void zorPCMDescriptorPlaceChannels(zorPCMDescriptor *desc, zorInt32 destinationAmode,
                                   zorInt32 *const *channels, zorInt32 *lfe);

/* Fills the descriptor for the downmixer's destination layout from the
 * buffer array the downmix wrote (ZOR_DOWNMIXER_MAX_CHANNELS entries, the LFE
 * at ZOR_DOWNMIXER_LFE_INDEX). While a downmix applies, destination channel d
 * lies in the buffer named by the downmixer's sourceOrder[d]; otherwise in
 * buffer d. The descriptor must hold the decoded widths and rates already. */
void zorDownmixerSetupPCMDescriptor(const zorDownmixer *dm, zorInt32 *const *buffers,
                                    zorPCMDescriptor *desc);

ZOR_EXTERN_C_END

#endif
