// The frame player's decode and post-process calls, and the calls that
// flush, restart, re-initialise and count around them.
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_platform_log.h"
#include "player/zor_fade_in.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_output_stages.h"
#include "player/zor_player.h"
#include "player/zor_player_driver.h"
#include "player/zor_player_seams.h"
#include "zor_frame_player.h"

namespace {

using Instance = ZORDecFramePlayerInstance;

constexpr const char *kDecodeSubFrame = "ZORDecFramePlayer_SAPI_DecodeSubFrame";
constexpr zorUInt32 kMaxPcmSamplesPerSubFrame = 512;

// Copies the caller's frame into the player's buffer and sets the segment up
// over it: length rounded up to whole words, zeroed words after the data.
void setUpFrameSegment(zorBitstreamSegment *seg, zorUInt32 *words, const void *frame, zorUInt32 bytes) {
  // A 1001-byte frame rounds up to 1004: 251 words and 8032 bits. The buffer therefore has to hold
  // the largest accepted frame rounded up, plus the padding.
  const zorUInt32 rounded = (bytes + 3u) & ~3u;
  // An empty frame may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (bytes != 0) std::memcpy(words, frame, bytes);
  // Clears the tail of the last word as well as the padding (3 bytes plus the padding for 1001
  // bytes), so nothing of an earlier, longer frame is left where a read past the data could find
  // it.
  std::memset(reinterpret_cast<zorUInt8 *>(words) + bytes, 0, rounded - bytes + ZOR_BITSTREAM_PADDING_BYTES);
  const zorInt32 mode = seg->mode;  // the 14-bit mode stays as it is
  std::memset(seg, 0, sizeof *seg);
  seg->pBitstream = words;
  seg->pBitstreamCurrent = words;
  seg->bitOffset = 0;
  seg->bitsLeft = static_cast<zorInt32>(rounded * 8);
  seg->start = {0, 0};
  seg->end = {rounded / 4, 0};
  seg->sizeIn32BitWords = rounded / 4;
  seg->mode = mode;
}

// Re-initialisation after a setter marked the configuration changed.
bool reinitialise(Instance *inst) {
  // A player that is not initialised, as before the first frame, has nothing to tear down. The
  // flag is cleared whatever comes of the initialisation, so a failure is reported once and not
  // tried again until the flag is next set.
  if (zorPlayerHasBeenInitialised(&inst->player) == 1) zorDeinitialisePlayer(&inst->player);
  inst->reinitialiseRequired = 0;
  return zorInitialisePlayer(&inst->player, &inst->config) == 1;
}

// The lowest present slot of the descriptor, or -1.
int firstPresentSlot(const zorPCMDescriptor *d) {
  // Bit s of the mask stands for slot s, so a mask of 0x6 gives slot 1.
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if (d->speakerMask & (1u << s)) return s;
  return -1;
}

// Hands a secondary frame to the player at even sub-frame indices only. One that arrives at an odd
// index is parked as a bare pointer, not copied, so the caller's buffer must stay unchanged until
// a later even call takes it. A newer parked frame replaces an older one, and a null frame leaves
// the parked one alone.
void takeSecondaryFrame(Instance *inst, const void *frame, zorUInt32 bytes) {
  zorPlayer &p = inst->player;
  if (p.subFrameIndex % 2 != 0) {
    if (frame != nullptr) {
      inst->parkedSecondaryFrame = frame;
      inst->parkedSecondaryFrameBytes = bytes;
    }
    return;
  }
  // At an even index a stream that cannot take a frame leaves it with the
  // caller (the out-flags say so).
  if (!(p.secondaryControl.readyForFrame || p.secondary.restart)) return;
  // A frame passed in with this call wins over a parked one, which is then dropped by the clearing
  // below.
  if (frame == nullptr) {
    frame = inst->parkedSecondaryFrame;
    bytes = inst->parkedSecondaryFrameBytes;
  }
  if (frame == nullptr) return;
  // The out-flags look at this pointer too: left set, it would keep telling the caller to hold
  // back the next secondary frame.
  inst->parkedSecondaryFrame = nullptr;
  inst->parkedSecondaryFrameBytes = 0;
  // Like the primary's: the end lies in the last whole word.
  setUpFrameSegment(&inst->secondaryFrame, inst->secondaryFrameWords, frame, bytes);
  zorSetSecondaryFrame(&p, &inst->secondaryFrame);
}

// What one decode call asks for, kept apart from the caller's words so that old and new values can
// be compared before anything is reported. The two ids go in as the current selection and come
// back as the one the decoder settled on.
struct Requests {
  zorUInt32 reconfigure = 0;
  zorUInt32 multipleAssets = 0;
  zorInt32 substreamId = 0;
  zorInt32 presentationIndex = 0;
};

void logStreamDetected(const zorAssetSegments *a) {
  const zorUInt32 *c = a->bComponent;
  zorPlatformLog(ZOR_PLATFORM_LOG_TAG,
                 "[%s %d]ZORHD_Stream Detect:exss_xll/%d exss_lbr/%d exss_x96/%d exss_xxch/%d exss_xbr/%d "
                 "exss_core/%d x96/%d xch/%d xxch/%d\n",
                 kDecodeSubFrame, 716, static_cast<int>(c[ZOR_ASSET_XLL]), static_cast<int>(c[ZOR_ASSET_LBR]),
                 static_cast<int>(c[ZOR_ASSET_EXSS_X96]), static_cast<int>(c[ZOR_ASSET_EXSS_XXCH]),
                 static_cast<int>(c[ZOR_ASSET_XBR]), static_cast<int>(c[ZOR_ASSET_EXSS_CORE]),
                 static_cast<int>(c[ZOR_ASSET_X96]), static_cast<int>(c[ZOR_ASSET_XCH]),
                 static_cast<int>(c[ZOR_ASSET_XXCH]));
}

// Guards the one-time detection log, so that an asset with no components found yet does not use it
// up.
bool anyComponent(const zorAssetSegments *a) {
  for (int i = 0; i < ZOR_ASSET_NUM_COMPONENTS; ++i)
    if (a->bComponent[i] != 0) return true;
  return false;
}

}  // namespace

// Decodes one sub-frame per call. The primary frame is taken only at sub-frame index 0; later
// calls for the same frame go on from the player's copy. Apart from plain failures, ERR_DECODE
// also means that the stream needs another configuration: the caller tells the cases apart by the
// request words set here, changes its settings and calls again.
zorInt32 ZORDecFramePlayer_SAPI_DecodeSubFrame(
    Instance *inst, const void *primaryFrame, zorUInt32 primaryFrameBytes, zorUInt32 *primaryFlags,
    const void *secondaryFrame, zorUInt32 secondaryFrameBytes, zorUInt32 *secondaryFlags, zorPCMDescriptor **pcmOut,
    zorPCMDescriptor **extraDownmixOutputA, zorPCMDescriptor **extraDownmixOutputB, zorPCMDescriptor **digitalOutput,
    zorUInt8 *losslessIndicator, zorUInt32 *reconfigure, zorUInt32 *reconfigureCompanion, zorUInt32 *multipleAssets,
    zorInt32 *substreamId, zorInt32 *presentationIndex, zorUInt32 *upSampleNeeded, zorUInt32 *upSampleRate,
    const zorUInt32 *multipleAssetsDetection, zorUInt32 *streamDetected, zorUInt8 *outputAssetMasks,
    zorUInt32 *assetMasksChanged) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  zorPlayer &p = inst->player;
  const ZORDecFramePlayerConfig &c = inst->config;
  // Read at the start because the same word carries the out-flags back at the end.
  const zorUInt32 inFlags = primaryFlags != nullptr ? *primaryFlags : 0;
  // Checked at index 0 only, since later calls do not touch the primary pointer or size. A null
  // frame of zero bytes passes and becomes an empty segment.
  if (p.subFrameIndex == 0 && ((primaryFrame == nullptr && primaryFrameBytes != 0) ||
                               primaryFrameBytes > ZOR_FRAME_PLAYER_MAX_FRAME_BYTES))
    return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  // Checked at every index, because a frame parked now is copied later without another look at its
  // size.
  if (secondaryFrame != nullptr && secondaryFrameBytes > ZOR_FRAME_PLAYER_MAX_FRAME_BYTES)
    return ZOR_FRAME_PLAYER_ERR_ARGUMENT;

  zorInt32 result = ZOR_FRAME_PLAYER_OK;
  bool decode = true;
  if (p.subFrameIndex == 0) {
    // Changed settings wait for the start of a frame, so a frame is never decoded half under the
    // old configuration and half under the new. If this fails, the frame is not copied and
    // decoding is skipped.
    if (inst->reinitialiseRequired == 1 && !reinitialise(inst)) {
      result = ZOR_FRAME_PLAYER_ERR_INIT;
      decode = false;
    }
    if (decode) {
      // Comes after any re-initialisation, so the restart acts on the player that will decode this
      // frame. The flag has no effect at other indices.
      if (inFlags & ZOR_FRAME_PLAYER_FLAG_RESTART) zorPlayerRestartStream(&p);
      setUpFrameSegment(&inst->primaryFrame, inst->primaryFrameWords, primaryFrame, primaryFrameBytes);
    }
  }

  if (decode) {
    // Must precede the decode call, which can then use the new secondary frame in this same
    // sub-frame.
    if (c.secondaryAudioEnabled) takeSecondaryFrame(inst, secondaryFrame, secondaryFrameBytes);

    Requests r;
    if (substreamId != nullptr) r.substreamId = *substreamId;
    if (presentationIndex != nullptr) r.presentationIndex = *presentationIndex;
    // The decoder writes the new masks straight into the caller's four bytes, so the old ones are
    // saved here for the comparison below.
    zorUInt8 masksBefore[4] = {0, 0, 0, 0};
    if (outputAssetMasks != nullptr) std::memcpy(masksBefore, outputAssetMasks, sizeof masksBefore);
    const zorUInt32 discontinuity = (inFlags & ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY) ? 1 : 0;
    if (zorDecodeSubFrame(&p, &inst->primaryFrame, discontinuity, &r.reconfigure, &r.multipleAssets,
                          &r.substreamId, &r.presentationIndex, outputAssetMasks) != 1)
      result = ZOR_FRAME_PLAYER_ERR_DECODE;

    // Requests to reconfigure; a failed decode can still raise them.
    bool mark = false;
    // Read after decoding, since the call may have moved to another asset; it can still be null.
    const zorAssetSegments *a = p.currentAsset;
    // The caller's word works as a latch: once it is 1, the log stays quiet until the caller
    // clears it.
    if (streamDetected != nullptr && *streamDetected != 1 && a != nullptr && anyComponent(a)) {
      logStreamDetected(a);
      *streamDetected = 1;
    }
    // Passed on only with raw digital output and both words supplied; otherwise the request is
    // dropped and the sub-frame is delivered as usual.
    if (r.reconfigure && reconfigure != nullptr && reconfigureCompanion != nullptr && inst->digitalRaw != 0) {
      *reconfigure = 1;
      *reconfigureCompanion = 0;
      zorPlatformLog(ZOR_PLATFORM_LOG_TAG, "[%s %d]exss_xll/%d exss_lbr/%d detect,need reset configure..\n",
                     kDecodeSubFrame, 728, a != nullptr ? static_cast<int>(a->bPresent[ZOR_ASSET_XLL]) : 0,
                     a != nullptr ? static_cast<int>(a->bPresent[ZOR_ASSET_LBR]) : 0);
      mark = true;
    }
    // The caller opts in by setting the detection word to 1; without it, several assets do not
    // interrupt decoding.
    if (r.multipleAssets && multipleAssets != nullptr && multipleAssetsDetection != nullptr &&
        *multipleAssetsDetection == 1) {
      *multipleAssets = 1;
      zorPlatformLog(ZOR_PLATFORM_LOG_TAG, "[%s %d] multipleassets detect,need reset configure..\n",
                     kDecodeSubFrame, 736);
      mark = true;
    }
    // Both ids are written back together, so the next call starts from the new pair and does not
    // raise the same change again.
    if (substreamId != nullptr && presentationIndex != nullptr &&
        (r.substreamId != *substreamId || r.presentationIndex != *presentationIndex)) {
      zorPlatformLog(ZOR_PLATFORM_LOG_TAG,
                     "[%s %d] AudioPresentIndexSelect(%d->%d) SSID(%d->%d),need reset configure..\n",
                     kDecodeSubFrame, 742, static_cast<int>(*presentationIndex), static_cast<int>(r.presentationIndex),
                     static_cast<int>(*substreamId), static_cast<int>(r.substreamId));
      *presentationIndex = r.presentationIndex;
      *substreamId = r.substreamId;
      mark = true;
    }
    // The new masks are already in the caller's array, so only the changed word remains to be set.
    if (outputAssetMasks != nullptr && assetMasksChanged != nullptr &&
        std::memcmp(masksBefore, outputAssetMasks, sizeof masksBefore) != 0) {
      const zorUInt8 *o = masksBefore, *n = outputAssetMasks;
      zorPlatformLog(ZOR_PLATFORM_LOG_TAG,
                     "[%s %d] OutAssetMask[0x%x %x %x %x]-->[0x%x %x %x %x]),need reset configure..\n",
                     kDecodeSubFrame, 752, o[0], o[1], o[2], o[3], n[0], n[1], n[2], n[3]);
      *assetMasksChanged = 1;
      mark = true;
    }
    // A padded frame of 1024 samples without the transencoder raises the request; one of exactly
    // 512 does not.
    if (inst->digitalRaw != 0 && p.spdifController.samplesPerFrame > kMaxPcmSamplesPerSubFrame &&
        c.transEncoderConfig.enabled == 0 && reconfigure != nullptr && reconfigureCompanion != nullptr) {
      *reconfigure = 1;
      *reconfigureCompanion = 0;
      zorPlatformLog(ZOR_PLATFORM_LOG_TAG,
                     "[%s %d]numSamplesInPaddedFrame/%d(>512),force transcode,reset configure\n", kDecodeSubFrame,
                     764, static_cast<int>(p.spdifController.samplesPerFrame));
      mark = true;
    }
    // A failed first decode leaves no output to look at.
    if (a != nullptr && LBRPresent(a) && inst->digitalRaw != 0 && p.primary.output != nullptr) {
      // The first present slot stands for the whole output; an empty speaker mask gives -1 and no
      // request.
      const int slot = firstPresentSlot(p.primary.output);
      const zorUInt32 rate = slot >= 0 ? p.primary.output->sampleRate[slot] : 0;
      // Only two rates ask for up-sampling, each to its double: 22050 to 44100 and 24000 to 48000.
      // A rate of 32000 passes the first test but not the second, so it raises nothing.
      if (slot >= 0 && rate <= 32000 && upSampleNeeded != nullptr && upSampleRate != nullptr &&
          (rate == 22050 || rate == 24000)) {
        *upSampleRate = rate == 22050 ? 44100 : 48000;
        zorPlatformLog(ZOR_PLATFORM_LOG_TAG, "[%s %d]LBR_FS/%d need upsamplerate to %d\n", kDecodeSubFrame, 794,
                       static_cast<int>(rate), static_cast<int>(*upSampleRate));
        *upSampleNeeded = 1;
        mark = true;
      }
    }
    // A request ends the call even when the sub-frame decoded well: the output pointers, flags and
    // lossless indicator keep the values the caller had in them.
    if (mark) return ZOR_FRAME_PLAYER_ERR_DECODE;
  }

  // Updated even when decoding failed, provided an asset is known.
  if (losslessIndicator != nullptr && p.currentAsset != nullptr)
    *losslessIndicator = static_cast<zorUInt8>(p.currentAsset->bComponent[ZOR_ASSET_XLL] & 0xFF);
  // Relies on the error codes being negative.
  if (result < 0) return result;

  // The index is read again after decoding: non-zero means that this frame still has sub-frames to
  // give, so the caller should call again before supplying the next one.
  const zorUInt32 outFlags = p.subFrameIndex != 0 ? ZOR_FRAME_PLAYER_FLAG_MORE : 0;
  zorUInt32 secondaryOut = secondaryFlags != nullptr ? *secondaryFlags : 0;
  // MORE tells the caller to hold its next secondary frame, because the stream cannot take one or
  // a parked one is still waiting. With secondary audio off, the caller's flags go back unchanged.
  if (c.secondaryAudioEnabled)
    secondaryOut = (!p.secondaryControl.readyForFrame || inst->parkedSecondaryFrame != nullptr)
                       ? ZOR_FRAME_PLAYER_FLAG_MORE
                       : 0;
  // The caller receives pointers to the player's own descriptors, not copies, so it has to use
  // them before the next call changes them.
  if (pcmOut != nullptr) *pcmOut = p.primary.output;
  if (extraDownmixOutputA != nullptr) *extraDownmixOutputA = &p.extraDownmixOutputA;
  if (extraDownmixOutputB != nullptr) *extraDownmixOutputB = &p.extraDownmixOutputB;
  if (digitalOutput != nullptr) *digitalOutput = &p.spdifController.output;
  if (primaryFlags != nullptr) *primaryFlags = outFlags;
  if (secondaryFlags != nullptr) *secondaryFlags = secondaryOut;
  return ZOR_FRAME_PLAYER_OK;
}

// Runs the output chain on PCM the caller supplies, without decoding. Pending settings are applied
// at once here, whatever the sub-frame index.
zorInt32 ZORDecFramePlayer_SAPI_PostProcessPCM(Instance *inst, zorPCMDescriptor *input, zorPCMDescriptor **pcmOut,
                                               zorPCMDescriptor **extraDownmixOutputA,
                                               zorPCMDescriptor **extraDownmixOutputB,
                                               zorPCMDescriptor **digitalOutput) {
  if (inst == nullptr || input == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  // The chain copies into 512-sample areas, shifts by 24 minus each width
  // and divides by the frame length: refuse what it cannot take.
  if (!zorPostProcessInputIsValid(input)) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  zorPlayer &p = inst->player;
  zorInt32 result = ZOR_FRAME_PLAYER_OK;
  if (inst->reinitialiseRequired == 1) {
    if (!reinitialise(inst)) result = ZOR_FRAME_PLAYER_ERR_INIT;
    zorUpdateFadeIn(&p.primaryFadeIn, input, 0, input->numSamples, inst->config.autoFadeInStart);
  }
  // An earlier ERR_INIT is kept; ERR_DECODE here means that the player was never initialised or
  // has been torn down.
  if (result == ZOR_FRAME_PLAYER_OK && zorPlayerHasBeenInitialised(&p) != 1) result = ZOR_FRAME_PLAYER_ERR_DECODE;
  // The chain runs on the caller's descriptor, which may be gone after this
  // call: the player goes back to its own output afterwards.
  zorPCMDescriptor *const decoded = p.primary.output;
  if (result == ZOR_FRAME_PLAYER_OK && zorPostProcessOnly(&p, input) != 1) result = ZOR_FRAME_PLAYER_ERR_DECODE;
  // Picked up before the player's own pointer is put back, as the chain leaves its result there.
  // The restore comes before the error return, so a failed chain does not leave the caller's
  // descriptor behind either.
  zorPCMDescriptor *const processed = p.primary.output;
  p.primary.output = decoded;
  if (result != ZOR_FRAME_PLAYER_OK) return result;
  if (pcmOut != nullptr) *pcmOut = processed;
  if (extraDownmixOutputA != nullptr) *extraDownmixOutputA = &p.extraDownmixOutputA;
  if (extraDownmixOutputB != nullptr) *extraDownmixOutputB = &p.extraDownmixOutputB;
  if (digitalOutput != nullptr) *digitalOutput = &p.spdifController.output;
  return ZOR_FRAME_PLAYER_OK;
}

zorInt32 ZORDecFramePlayer_SAPI_DecodeFrame(Instance *inst, const void *frame, zorUInt32 frameBytes,
                                            zorPCMDescriptor **pcmOut) {
  (void)inst;
  (void)frame;
  (void)frameBytes;
  (void)pcmOut;
  // Whole-frame decoding is refused for every input, a null instance included, and the output
  // pointer is not written.
  return ZOR_FRAME_PLAYER_ERR_UNSUPPORTED;
}

// Initialises from the configuration as it stands and leaves the re-initialise flag alone, so a
// flag already set makes the next frame start initialise again.
zorInt32 ZORDecFramePlayer_SAPI_InitialisePlayer(Instance *inst) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return zorInitialisePlayer(&inst->player, &inst->config) == 1 ? ZOR_FRAME_PLAYER_OK : ZOR_FRAME_PLAYER_ERR_INIT;
}

// The same restart as the RESTART flag, but effective at any sub-frame index. The configuration
// and a parked secondary frame are kept.
zorInt32 ZORDecFramePlayer_SAPI_ResetStreams(Instance *inst) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  zorPlayerRestartStream(&inst->player);
  return ZOR_FRAME_PLAYER_OK;
}

zorInt32 ZORDecFramePlayer_SAPI_Flush(Instance *inst) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  // The settings become zeros, not the defaults of zorPlayerInitConfig, so the caller has to
  // configure the player anew before going on.
  std::memset(&inst->config, 0, sizeof inst->config);
  // This also resets the 14-bit mode, which setting up a new frame would otherwise carry over.
  std::memset(&inst->primaryFrame, 0, sizeof inst->primaryFrame);
  std::memset(&inst->secondaryFrame, 0, sizeof inst->secondaryFrame);
  inst->reinitialiseRequired = 0;
  // Forgets the caller's buffer, so a frame parked before the flush is not read after it.
  inst->parkedSecondaryFrame = nullptr;
  inst->parkedSecondaryFrameBytes = 0;
  return zorPlayer_Flush(&inst->player) == 1 ? ZOR_FRAME_PLAYER_OK : ZOR_FRAME_PLAYER_ERR_INIT;
}

// Starts the primary fade-in afresh and applies it to the output already held, so a sub-frame must
// have been produced first. The order matters: the fade is enabled and set up with rate and
// length, then reset for the given channels, and only then run.
zorInt32 ZORDecFramePlayer_SAPI_ResetFadeIn(Instance *inst, zorUInt32 channelMask) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  zorPlayer &p = inst->player;
  zorPCMDescriptor *out = p.primary.output;
  if (out == nullptr) return ZOR_FRAME_PLAYER_ERR_DECODE;
  zorUInt32 rate = 0;
  // Stops at the first present slot with a non-zero rate, passing over present slots whose rate is
  // 0; if there is none, the rate stays 0.
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS && rate == 0; ++s)
    if (out->speakerMask & (1u << s)) rate = out->sampleRate[s];
  // The fade is measured over a whole frame, not one sub-frame: 2 sub-frames of 512 samples give
  // 1024.
  const zorUInt32 frameLength = p.subFramesPerFrame * out->numSamples;
  zorEnableFadeIn(&p.primaryFadeIn);
  zorFadeInInitialise(&p.primaryFadeIn, rate, frameLength);
  zorResetFadeIn(&p.primaryFadeIn, channelMask);
  zorFadeIn(&p.primaryFadeIn, out, frameLength);
  return ZOR_FRAME_PLAYER_OK;
}

zorInt32 ZORDecFramePlayer_SAPI_GetFrameCount(const Instance *inst, zorUInt32 *frames, zorUInt32 *goodFrames) {
  if (inst == nullptr || frames == nullptr || goodFrames == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  const zorPlayer &p = inst->player;
  // The CA decoder keeps its own counts; the other decoder types count in the shared area. A CA
  // type whose decoder does not exist yet falls through to the shared area, and with neither
  // present both counts are 0 and the call still succeeds.
  if (p.primary.decoderType == ZOR_PLAYER_DECODER_CA && p.primary.caDecoder != nullptr) {
    *frames = p.primary.caDecoder->frameNumber;
    *goodFrames = p.primary.caDecoder->goodFrames;
  } else if (p.primary.sharedArea != nullptr) {
    *frames = p.primary.sharedArea->frameCount;
    *goodFrames = p.primary.sharedArea->errorFreeFrameCount;
  } else {
    *frames = *goodFrames = 0;
  }
  return ZOR_FRAME_PLAYER_OK;
}
