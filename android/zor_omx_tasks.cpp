// The capture, decode and output tasks the decoder thread runs while
// executing, and the PCM interleaver. They share state only through the
// context; formatLock guards what client queries read.
#include <cstdlib>
#include <cstring>

#include "zor_omx_cert.h"
#include "zor_omx_context.h"
#include "zor_omx_log.h"
#include "zor_omx_nodes.h"

namespace {

// Both slot scans below stop here, so speakerMask bits 29 and up select no channel.
constexpr OMX_U32 kMaskSlots = 29;
constexpr OMX_U32 kFrameCaptured = ZOR_PARSER_FLAG_FRAME_DELIVERED;
constexpr OMX_U32 kMoreSubFrames = ZOR_FRAME_PLAYER_FLAG_MORE;
constexpr OMX_U32 kCountBytes = 4;

// Set by the parser in CaptureTask and cleared by DecodeTask once the last sub-frame is taken.
// While it is set, ctx->frame is still needed and no further input may be parsed.
bool frameCaptured(const omxZORDecContext *ctx) { return (ctx->captureFlags & kFrameCaptured) != 0; }
bool subFramesPending(const omxZORDecContext *ctx) { return (ctx->decodeFlags & kMoreSubFrames) != 0; }

// Writes low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
void putU32(OMX_U8 *p, OMX_U32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<OMX_U8>(v >> (8 * k));
}

// s x 23170 / 32768: a channel spread over two outputs at -3 dB.
void scaleInPlace(zorInt32 *samples, OMX_U32 n) {
  for (OMX_U32 k = 0; k < n; ++k)
    samples[k] = static_cast<zorInt32>((static_cast<int64_t>(samples[k]) * 23170) >> 15);
}

void sendEvent(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) {
  if (!ctx->callbacks || !ctx->callbacks->EventHandler) return;
  ctx->callbacks->EventHandler(handle, static_cast<OMX_COMPONENTTYPE *>(handle)->pApplicationPrivate, event,
                               data1, data2, nullptr);
}

// Zero marks a width that can't be written. roomFor then reports no room, the interleaver returns
// early and OutputTask discards the block.
OMX_U32 bytesPerSample(OMX_U32 bits) { return bits == 16 ? 2 : bits == 24 ? 3 : 0; }

// Declared early because DecodeTask hands back a buffer on a format change, while the definition
// needs zorOmxCloseOutput.
void finishOutput(OMX_HANDLETYPE handle, omxZORDecContext *ctx);

// Channel selection and the published format of a decoded block.
struct Selection {
  zorInt32 *channels[ZOR_OMX_OUT_CHANNELS] = {};
  OMX_U32 count = 0, rate = 0, bits = 0;
  OMX_AUDIO_CHANNELTYPE mapping[ZOR_OMX_OUT_CHANNELS] = {};
};

// First gathers the slots that have both a mask bit and a buffer, then arranges them in one of
// three ways: fixed six-position order, stereo reduction for 16-bit, or plain mask order. Rate and
// width come from the last slot gathered, so the slots are taken to agree.
Selection selectChannels(zorPCMDescriptor *pcm, bool multPcm, OMX_U32 spkrOut, bool cert) {
  Selection sel;
  zorInt32 *taken[ZOR_OMX_OUT_CHANNELS] = {};
  OMX_U32 takenSlot[ZOR_OMX_OUT_CHANNELS] = {};
  OMX_U32 n = 0;
  for (OMX_U32 slot = 0; slot < kMaskSlots && n < ZOR_OMX_OUT_CHANNELS; ++slot) {
    if (!(pcm->speakerMask & (1u << slot)) || !pcm->sampleBuffer[slot]) continue;
    taken[n] = pcm->sampleBuffer[slot];
    takenSlot[n++] = slot;
    sel.rate = pcm->sampleRate[slot];
    sel.bits = pcm->bitWidth[slot];
  }
  if (n == 0) return sel;
  const OMX_U32 mask = pcm->speakerMask;
  auto slotBuffer = [&](OMX_U32 slot) -> zorInt32 * {
    return (mask & (1u << slot)) ? pcm->sampleBuffer[slot] : nullptr;
  };
  if (multPcm) {
    // L R C LFE Ls Rs; absent positions are silent.
    zorInt32 *order[ZOR_OMX_OUT_CHANNELS] = {};
    // A centre with no left or right is attenuated and feeds both front outputs, and the centre
    // position stays empty. Mask 0x1 gives two channels. Mask 0x21 with a buffer in slot 5 gives
    // four, the third silent, unless spkrOut is 2.
    if (mask == 0x1 || mask == 0x21) {
      if (zorInt32 *c = slotBuffer(0)) {
        scaleInPlace(c, pcm->numSamples);
        order[0] = order[1] = c;
      }
    } else {
      if (mask != 0x30000000u) {
        order[0] = slotBuffer(1);
        order[1] = slotBuffer(2);
      }
      order[2] = slotBuffer(0);
    }
    if (spkrOut != 2) order[3] = slotBuffer(5);
    // Slot 6 counts as a lone surround when bits 14 and 19 are both clear, and is then spread over
    // both surround outputs. Otherwise slots 3 and 4 are used, and just as a pair: one without the
    // other is not output.
    if ((mask & 0x84040u) == 0x40u && slotBuffer(6)) {
      scaleInPlace(slotBuffer(6), pcm->numSamples);
      order[4] = order[5] = slotBuffer(6);
    } else if ((mask & 0x18u) == 0x18u) {
      order[4] = slotBuffer(3);
      order[5] = slotBuffer(4);
    }
    static const OMX_AUDIO_CHANNELTYPE kOrder[ZOR_OMX_OUT_CHANNELS] = {
        OMX_AUDIO_ChannelLF, OMX_AUDIO_ChannelRF, OMX_AUDIO_ChannelCF,
        OMX_AUDIO_ChannelLFE, OMX_AUDIO_ChannelLS, OMX_AUDIO_ChannelRS};
    // Written (and published): up to the last position with a signal, two
    // at least; two when the speaker out asks for stereo.
    OMX_U32 last = 2;
    // Gaps below the last used position are kept as silent channels so that later ones hold their
    // place. Mask 0x1F with all buffers present gives six channels with a silent fourth, mask 0x7
    // gives three.
    for (OMX_U32 k = 2; k < ZOR_OMX_OUT_CHANNELS; ++k)
      if (order[k]) last = k + 1;
    sel.count = spkrOut == 2 ? 2 : last;
    for (OMX_U32 k = 0; k < sel.count; ++k) {
      sel.channels[k] = order[k];
      sel.mapping[k] = kOrder[k];
    }
    return sel;
  }
  const bool reduce = bytesPerSample(sel.bits) == 2 && n >= 3 && !cert;
  if (reduce) {
    // 16-bit output carries left and right only.
    zorInt32 *left = slotBuffer(1), *right = slotBuffer(2);
    // When slot 1 or 2 is absent, the first or second gathered slot stands in. Mask 0x7 yields
    // slots 1 and 2 and drops slot 0.
    sel.channels[0] = left ? left : taken[0];
    sel.channels[1] = right ? right : taken[1];
    sel.count = 2;
    sel.mapping[0] = OMX_AUDIO_ChannelLF;
    sel.mapping[1] = OMX_AUDIO_ChannelRF;
    return sel;
  }
  // Here the channels stay in mask order, so mask 0x7 at 24 bits gives slots 0, 1, 2 rather than
  // left, right, centre. Slots beyond the type table are published as ChannelNone.
  sel.count = n;
  for (OMX_U32 k = 0; k < n; ++k) {
    sel.channels[k] = taken[k];
    sel.mapping[k] = takenSlot[k] < ZOR_OMX_CHANNEL_TYPES ? kZorOmxChannelTypes[takenSlot[k]] : OMX_AUDIO_ChannelNone;
  }
  return sel;
}

}  // namespace

// Loops until a frame is ready (0) or there is no input left to take (OMX_ZORDEC_RC_EMPTY). One
// input buffer is held at a time and may supply several frames over several calls, so its offset
// and length record how far parsing has come.
OMX_U32 omx_ZORDec_CaptureTask(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  for (;;) {
    OMX_BUFFERHEADERTYPE *in = ctx->heldInput;
    // Parsing while a frame is outstanding would overwrite ctx->frame and frameSize before
    // DecodeTask has finished with them.
    if (in && in->nFilledLen != 0 && !frameCaptured(ctx)) {
      ctx->captureFlags = (in->nFlags & OMX_BUFFERFLAG_EOS) ? ZOR_PARSER_FLAG_END_OF_STREAM : 0;
      // The parser works on 32-bit counts; the header's are checked to lie
      // inside the buffer when it was handed in.
      zorUInt32 offset = static_cast<zorUInt32>(in->nOffset), left = static_cast<zorUInt32>(in->nFilledLen);
      zorUInt32 flags = static_cast<zorUInt32>(ctx->captureFlags), frameBytes = 0;
      zorUInt8 *frame = nullptr;
      ZORDecParser_SAPI_CaptureFrame(ctx->parser, in->pBuffer, &offset, &left, &flags, &frame, &frameBytes);
      // The running total of bytes taken from input: 4096 before the call and 1000 left after it
      // adds 3096. OutputTask can use it in place of a time stamp.
      ctx->bytesConsumed += in->nFilledLen - left;
      in->nOffset = offset;
      in->nFilledLen = left;
      ctx->captureFlags = flags;
      ctx->frame = frame;
      ctx->frameSize = frameBytes;
      // The header's time belongs to the first sync found in a buffer. Clearing newInputBuffer
      // keeps later frames from the same buffer from reusing it; DecodeTask works out their times
      // from block lengths.
      if ((flags & ZOR_PARSER_FLAG_SYNC_FOUND) && ctx->newInputBuffer == 1) {
        ctx->newInputBuffer = 0;
        ctx->timestampPending = 1;
        ctx->inputTimestamp = in->nTimeStamp;
      }
    }
    if (in && in->nFilledLen == 0) {
      // The flag must be read before the buffer goes back to the client. inputEos holds the end of
      // stream until OutputTask can pass it on, or until a later buffer without the flag is used
      // up.
      ctx->inputEos = (in->nFlags & OMX_BUFFERFLAG_EOS) ? 1 : 0;
      if (ctx->inputEos) ctx->eosDrain = 1;
      in->nFilledLen = 0;
      in->nOffset = 0;
      // Dropped from the context first, so no pointer remains to a buffer that has been returned.
      ctx->heldInput = nullptr;
      omx_ZORDec_ReturnInputBuffer(handle, ctx, in);
    }
    // This runs before the next buffer is popped, so frames still inside the parser come out ahead
    // of newer input.
    if (!frameCaptured(ctx) && !ctx->heldInput && ctx->eosDrain) {
      // The parser hands over its last frame only once told the input
      // ended, which an empty end-of-stream buffer never told it.
      static const zorUInt8 kNone[4] = {};
      zorUInt32 offset = 0, left = 0, flags = ZOR_PARSER_FLAG_END_OF_STREAM, frameBytes = 0;
      zorUInt8 *frame = nullptr;
      ZORDecParser_SAPI_CaptureFrame(ctx->parser, kNone, &offset, &left, &flags, &frame, &frameBytes);
      // eosDrain stays set while frames keep coming, so the next call asks again after this one is
      // decoded. The first empty answer clears it, which OutputTask waits for before it signals
      // the end of stream.
      if (flags & kFrameCaptured) {
        ctx->captureFlags = flags;
        ctx->frame = frame;
        ctx->frameSize = frameBytes;
      } else {
        ctx->eosDrain = 0;
      }
    }
    if (!ctx->heldInput && !frameCaptured(ctx)) {
      OMX_BUFFERHEADERTYPE *next;
      if (!zorOmxQueuePop(&ctx->inputQueue, &next)) return OMX_ZORDEC_RC_EMPTY;
      ctx->heldInput = next;
      ctx->newInputBuffer = 1;
    }
    if (frameCaptured(ctx)) return 0;
  }
}

// Decodes sub-frames until a block waits for output (OUTPUT_PENDING) or the frame is used up
// (NO_FRAME). After a good block the loop goes round once more and leaves through the
// samplesRemaining test. A block without a usable format returns 0.
OMX_U32 omx_ZORDec_DecodeTask(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  for (;;) {
    if (!frameCaptured(ctx) && !subFramesPending(ctx)) return OMX_ZORDEC_RC_NO_FRAME;
    // Another decode now would replace outChannels and the sample counts, losing what OutputTask
    // has not yet written.
    if (ctx->samplesRemaining != 0) return OMX_ZORDEC_RC_OUTPUT_PENDING;
    // Must be worked out before the player call, which overwrites decodeFlags. Just the first
    // sub-frame of a frame may take the input buffer's time stamp.
    const bool newFrame = !subFramesPending(ctx);
    // On a new lock the old decode flags are replaced by the discontinuity flag, and the stream's
    // properties are published for client queries. Clearing the capture flag afterwards makes this
    // happen once per lock, not for each sub-frame.
    if (ctx->captureFlags & ZOR_PARSER_FLAG_LOCK_ACQUIRED) {
      ctx->decodeFlags = ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY;
      ZORDecParserBitstreamInfo *info = nullptr;
      if (ZORDecParser_SAPI_GetBitstreamInfo(ctx->parser, &info) == 0 && info) {
        pthread_mutex_lock(&ctx->formatLock);
        ctx->decoderOptions.nChannels = info->numChannels;
        ctx->decoderOptions.nChannelMask = info->channelMask;
        ctx->decoderOptions.nSampleRate = info->streamSampleRate;
        ctx->decoderOptions.nSamplesPerFrame = info->samplesPerFrame;
        pthread_mutex_unlock(&ctx->formatLock);
      }
      ctx->captureFlags &= ~static_cast<OMX_U32>(ZOR_PARSER_FLAG_LOCK_ACQUIRED);
    }
    // The player may rewrite these option fields; it works on copies that
    // go back under the lock client queries take.
    pthread_mutex_lock(&ctx->formatLock);
    OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &o = ctx->decoderOptions;
    zorUInt32 reconfigure = static_cast<zorUInt32>(o.bTransEncode);
    zorUInt32 companion = static_cast<zorUInt32>(o.nTransEncodeMode);
    zorUInt32 multipleAssets = static_cast<zorUInt32>(o.bMultipleAssetDecode);
    zorInt32 substream = static_cast<zorInt32>(o.nSubstreamIndex);
    zorInt32 presentation = static_cast<zorInt32>(o.nPresentationIndex);
    zorUInt32 upSample = static_cast<zorUInt32>(o.bUpSample), upRate = static_cast<zorUInt32>(o.nUpSampleRate);
    const zorUInt32 detection = static_cast<zorUInt32>(o.multipleassetdecodeMenu);
    zorUInt8 masks[4];
    std::memcpy(masks, o.activeSecondaryAssetMask, sizeof masks);
    zorUInt32 masksChanged = static_cast<zorUInt32>(o.bActiveSecondaryAssetMask);
    const OMX_U32 spkrOut = o.nSpkrOut;
    // Certification dumps override the fixed six-position order even when the client has asked for
    // it.
    const bool multPcm = o.MultPCMOutMode && !ctx->dump_wav_flag_cert;
    pthread_mutex_unlock(&ctx->formatLock);
    zorUInt32 streamDetected = static_cast<zorUInt32>(ctx->streamDetectLogged);
    zorUInt32 flags = static_cast<zorUInt32>(ctx->decodeFlags), secondaryFlags = 0;
    zorUInt8 lossless = 0;
    zorPCMDescriptor *pcm = nullptr;
    // The lock is not held during the decode, so client queries don't wait for it. Flags go in and
    // come out through the same variable; the MORE bit returned decides whether this frame is
    // decoded again.
    const zorInt32 rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        ctx->framePlayer, ctx->frame, static_cast<zorUInt32>(ctx->frameSize), &flags, nullptr, 0, &secondaryFlags,
        &pcm, &ctx->extraOutA, &ctx->extraOutB, &ctx->spdifOut, &lossless, &reconfigure, &companion,
        &multipleAssets, &substream, &presentation, &upSample, &upRate, &detection, &streamDetected, masks,
        &masksChanged);
    ctx->decodeFlags = flags;
    ctx->streamDetectLogged = streamDetected;
    pthread_mutex_lock(&ctx->formatLock);
    o.bTransEncode = reconfigure;
    o.nTransEncodeMode = companion;
    o.bMultipleAssetDecode = multipleAssets;
    o.nSubstreamIndex = static_cast<OMX_U32>(substream);
    o.nPresentationIndex = static_cast<OMX_U32>(presentation);
    o.bUpSample = upSample;
    o.nUpSampleRate = upRate;
    std::memcpy(o.activeSecondaryAssetMask, masks, sizeof masks);
    o.bActiveSecondaryAssetMask = masksChanged;
    pthread_mutex_unlock(&ctx->formatLock);

    if (rc != 0) {
      // The frame is dropped; the options as the player left them come back
      // with the reset.
      ResetZORParser(ctx);
      ResetZORDecoder(ctx);
      // Keeps OutputTask from packing a raw block left by the failed call.
      ctx->spdifOut = nullptr;
      continue;
    }
    ctx->pcm = pcm;
    // No further sub-frames: the frame is done, with or without a block (kept,
    // it would be decoded again on every pass).
    if (!subFramesPending(ctx)) ctx->captureFlags &= ~kFrameCaptured;
    // No block came out: the loop goes on to the next sub-frame, or returns NO_FRAME if there is
    // none.
    if (!pcm) continue;
    zorOmxDecodedBlock(ctx, pcm);
    // samplesInBlock stays fixed while samplesRemaining counts down; their difference is the read
    // position in the block.
    ctx->samplesRemaining = ctx->samplesInBlock = pcm->numSamples;

    const Selection sel = selectChannels(pcm, multPcm, spkrOut, ctx->dump_wav_flag_cert != 0);
    // The block is discarded before any time or format field changes, so the published format
    // stays as it was.
    if (sel.rate == 0 || sel.bits == 0 || sel.count == 0) {
      ctx->samplesRemaining = ctx->samplesInBlock = 0;
      return 0;
    }
    for (OMX_U32 k = 0; k < ZOR_OMX_OUT_CHANNELS; ++k) ctx->outChannels[k] = sel.channels[k];

    // A pending input time is taken over as it is. Otherwise the time advances by the block's
    // length at outRate, which at this point is still the previous block's rate: 512 samples at
    // 48000 Hz add 10666 microseconds. The zero test avoids a division by zero before the first
    // block.
    if (newFrame && ctx->timestampPending == 1) {
      ctx->blockTimestamp = ctx->inputTimestamp;
      ctx->timestampPending = 0;
    } else if (ctx->outRate != 0) {
      ctx->blockTimestamp += static_cast<int64_t>(pcm->numSamples) * 1000000 / ctx->outRate;
    }

    pthread_mutex_lock(&ctx->formatLock);
    // Against the published record too: the client may have set it in Loaded.
    const bool changed = sel.rate != ctx->outRate || sel.bits != ctx->outBits || sel.count != ctx->outChannelCount ||
                         sel.rate != ctx->pcmMode.nSamplingRate || sel.bits != ctx->pcmMode.nBitPerSample ||
                         sel.count != ctx->pcmMode.nChannels || pcm->speakerMask != ctx->speakerMask ||
                         pcm->flags != ctx->decoderOptions.nStreamKind;
    if (changed) {
      ctx->speakerMask = pcm->speakerMask;
      ctx->decoderOptions.nStreamKind = pcm->flags;
      ctx->pcmMode.nChannels = sel.count;
      ctx->pcmMode.nSamplingRate = sel.rate;
      ctx->pcmMode.nBitPerSample = sel.bits;
      // The whole table is rewritten, so entries from an earlier, wider format don't survive.
      for (OMX_U32 k = 0; k < OMX_AUDIO_MAXCHANNELS; ++k)
        ctx->pcmMode.eChannelMapping[k] = k < sel.count && k < ZOR_OMX_OUT_CHANNELS ? sel.mapping[k] : OMX_AUDIO_ChannelNone;
    }
    pthread_mutex_unlock(&ctx->formatLock);
    // The decoder thread's own copies, read by the output code without the lock. They are updated
    // after the comparison above, which needs the old values.
    ctx->outRate = sel.rate;
    ctx->outBits = sel.bits;
    ctx->outChannelCount = sel.count;
    if (changed) {
      // The old figure was counted in sample frames of the former size.
      ctx->outputRoom = 0;
      // A buffer still holding the old format goes back before the new one
      // is announced: one buffer carries one format.
      if (ctx->heldOutput && ctx->heldOutput->nFilledLen != 0 && !ctx->dump_wav_flag_cert) finishOutput(handle, ctx);
      if (!ctx->dump_wav_flag_cert) {
        // Sent with formatLock released, so a client that queries the new format from its handler
        // can take the lock.
        sendEvent(handle, ctx, OMX_EventPortSettingsChanged, 1, 0);
        ZOR_OMX_LOG("%s EventHandler(OMX_EventPortSettingsChanged) nChannels = 0x%08x nSampleRate = 0x%08x "
                    "nSpkrMask = 0x%08x\n",
                    "omx_ZORDec_DecodeTask", static_cast<unsigned>(sel.count), static_cast<unsigned>(sel.rate),
                    static_cast<unsigned>(pcm->speakerMask));
      }
    }
  }
}

// Appends n sample frames to the held buffer. The caller must have limited n with roomFor, since
// nothing here checks the space, and must lower samplesRemaining afterwards, because the read
// position is derived from it.
void omx_ZORDec_InterleavePcm(omxZORDecContext *ctx, OMX_U32 n) {
  OMX_BUFFERHEADERTYPE *out = ctx->heldOutput;
  const OMX_U32 width = bytesPerSample(ctx->outBits);
  const OMX_U32 channels = ctx->outChannelCount;
  if (!out || width == 0 || channels == 0 || n == 0) return;
  // With 512 samples in the block and 112 remaining, reading resumes at sample 400.
  const OMX_U32 start = ctx->samplesInBlock - ctx->samplesRemaining;
  OMX_U8 *dest = out->pBuffer + out->nOffset + out->nFilledLen;
  for (OMX_U32 c = 0; c < channels; ++c) {
    const zorInt32 *src = ctx->outChannels[c] ? ctx->outChannels[c] + start : nullptr;
    // Each channel is written in its own pass, stepping over the others. Six channels at 24 bits
    // give a stride of 18, and channel 2 starts at byte 6.
    OMX_U8 *d = dest + c * width;
    const OMX_U32 stride = channels * width;
    if (width == 2) {
      for (OMX_U32 k = 0; k < n; ++k, d += stride) {
        // Silent channels are written out as zeros, since the buffer may still hold old data.
        const zorInt32 s = src ? src[k] : 0;
        // The low 16 bits are stored low byte first, without scaling or clipping.
        d[0] = static_cast<OMX_U8>(s);
        d[1] = static_cast<OMX_U8>(s >> 8);
      }
    } else {
      for (OMX_U32 k = 0; k < n; ++k, d += stride) {
        const zorInt32 s = src ? src[k] : 0;
        d[0] = static_cast<OMX_U8>(s);
        d[1] = static_cast<OMX_U8>(s >> 8);
        d[2] = static_cast<OMX_U8>(s >> 16);
      }
    }
  }
  out->nFilledLen += n * channels * width;
}

// Completes a buffer before its return. In raw-packet mode the layout becomes PCM count, PCM, raw
// count, raw block. For 4096 PCM bytes and 1024 raw bytes the filled length ends at 4 + 4096 + 4 +
// 1024 = 5128.
void zorOmxCloseOutput(omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *out) {
  // An empty buffer has had no offset shift, so there is nothing to undo.
  if (out->nFilledLen == 0) return;
  if (ctx->PktPcmRawFlag) {
    // Moves the start back over the PCM count, which OutputTask stepped past before the first
    // write.
    out->nOffset -= kCountBytes;
    out->nFilledLen += kCountBytes;
    OMX_U8 *raw = out->pBuffer + out->nOffset + out->nFilledLen;
    // prawBuf begins with its own count, hence the four extra bytes copied. Without raw data a
    // zero count is written, so the second count is present either way. roomFor has kept this
    // space free.
    if (ctx->raw_valid_len != 0 && ctx->prawBuf) {
      std::memcpy(raw, ctx->prawBuf, ctx->raw_valid_len + kCountBytes);
    } else {
      ctx->raw_valid_len = 0;
      putU32(raw, 0);
    }
    out->nFilledLen += ctx->raw_valid_len + kCountBytes;
  }
  if (ctx->debugLog) {
    // In raw-packet mode the PCM is what the two counts and the raw block leave.
    const OMX_U32 pcmBytes = ctx->PktPcmRawFlag ? out->nFilledLen - ctx->raw_valid_len - 8 : out->nFilledLen;
    ZOR_OMX_LOG("[FillBufferDone] output total len %d,pcm size %d PktPcmRawFlag %d,raw_valid_len %d,"
                "p_zordec->prawBuf %p\n",
                static_cast<int>(out->nFilledLen), static_cast<int>(pcmBytes), static_cast<int>(ctx->PktPcmRawFlag),
                static_cast<int>(ctx->raw_valid_len), static_cast<void *>(ctx->prawBuf));
  }
  // Raw data collected from now on belongs to the next buffer.
  if (ctx->PktPcmRawFlag) ctx->raw_valid_len = 0;
}

// On entry *length is the room in bytes, on return the bytes used; the whole room is zeroed first.
// The first two mask bits pick the channels, and unlike in selectChannels a bit without a buffer
// still takes its place, as silence.
OMX_U32 omx_ZORDec_PackStereoFromMask(const zorPCMDescriptor *pcm, OMX_U8 *dest, OMX_U32 *length) {
  const OMX_U32 room = *length;
  std::memset(dest, 0, room);
  const zorInt32 *slots[2] = {};
  int found = 0;
  for (OMX_U32 slot = 0; slot < kMaskSlots && found < 2; ++slot)
    if (pcm->speakerMask & (1u << slot)) slots[found++] = pcm->sampleBuffer[slot];
  // Whole pairs within the room; a missing second slot is zeros.
  const OMX_U32 pairs = pcm->numSamples < room / 4 ? pcm->numSamples : room / 4;
  // Each pair takes four bytes, the low 16 bits of left then right, low byte first, so 512 pairs
  // fill 2048 bytes.
  for (OMX_U32 k = 0; k < pairs; ++k) {
    for (int c = 0; c < 2; ++c) {
      const zorInt32 s = slots[c] ? slots[c][k] : 0;
      dest[4 * k + 2 * c] = static_cast<OMX_U8>(s);
      dest[4 * k + 2 * c + 1] = static_cast<OMX_U8>(s >> 8);
    }
  }
  *length = pairs * 4;
  return 1;
}

namespace {

// Needs a held buffer. The context lets go of it before the return call, which gives it to the
// client.
void finishOutput(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  OMX_BUFFERHEADERTYPE *out = ctx->heldOutput;
  zorOmxCloseOutput(ctx, out);
  ctx->heldOutput = nullptr;
  ctx->outputRoom = 0;
  omx_ZORDec_ReturnOutputBuffer(handle, ctx, out);
}

// Sample frames that still fit the held buffer; in raw-packet mode the two
// counts and the whole raw staging capacity are kept free.
OMX_U32 roomFor(const omxZORDecContext *ctx, const OMX_BUFFERHEADERTYPE *out) {
  const OMX_U32 frameBytes = bytesPerSample(ctx->outBits) * ctx->outChannelCount;
  if (frameBytes == 0) return 0;
  // The sum is made in 64 bits so that offset plus length can't wrap.
  uint64_t used = static_cast<uint64_t>(out->nOffset) + out->nFilledLen;
  // The PCM count is added just while the buffer is empty; after the first write nOffset already
  // includes it.
  if (ctx->PktPcmRawFlag) used += (out->nFilledLen == 0 ? kCountBytes : 0) + kCountBytes + ZOR_OMX_RAW_BUF_SIZE;
  if (used >= out->nAllocLen) return 0;
  return static_cast<OMX_U32>((out->nAllocLen - used) / frameBytes);
}

}  // namespace

// Moves the decoded block into client buffers, splitting it over several or gathering several
// blocks in one. The result tells why it stopped: no output buffer (EMPTY) or no samples
// (NO_SAMPLES). The end of stream is checked after the loop in both cases.
OMX_U32 omx_ZORDec_OutputTask(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  OMX_U32 result;
  for (;;) {
    // A buffer is taken even before samples are known to exist, so that one is at hand to carry
    // the end-of-stream flag.
    if (!ctx->heldOutput) {
      OMX_BUFFERHEADERTYPE *next;
      if (!zorOmxQueuePop(&ctx->outputQueue, &next)) {
        result = OMX_ZORDEC_RC_EMPTY;
        break;
      }
      ctx->heldOutput = next;
      next->nFilledLen = 0;
    }
    if (ctx->samplesRemaining == 0) {
      result = OMX_ZORDEC_RC_NO_SAMPLES;
      break;
    }
    OMX_BUFFERHEADERTYPE *out = ctx->heldOutput;
    if (bytesPerSample(ctx->outBits) == 0) {
      // A width the interleaver can't write: the block gives no output.
      ctx->samplesRemaining = 0;
      continue;
    }
    // The stamp is that of the first sample put in the buffer. If 512 samples of the block have
    // already gone out at 48000 Hz, it is the block's time plus 10666 microseconds.
    if (out->nFilledLen == 0) {
      out->nTimeStamp = ctx->outRate ? ctx->blockTimestamp + static_cast<int64_t>(ctx->samplesInBlock -
                                                                                 ctx->samplesRemaining) *
                                                                 1000000 / ctx->outRate
                                     : ctx->blockTimestamp;
      if (ctx->PktPcmRawFlag && ctx->adec_call_flag) out->nTimeStamp = static_cast<OMX_TICKS>(ctx->bytesConsumed);
    }
    const OMX_U32 room = roomFor(ctx, out);
    ctx->outputRoom = room;
    // With room for 100 and 512 remaining, 100 are written; the other 412 go to later buffers.
    const OMX_U32 n = room < ctx->samplesRemaining ? room : ctx->samplesRemaining;
    if (n == 0) {
      // A buffer that takes no more goes back now (empty when it can't hold
      // one sample frame) rather than being kept for ever.
      finishOutput(handle, ctx);
      continue;
    }
    // Leaves a gap for the PCM count. It must come after roomFor, which allows for the gap while
    // the buffer is empty, and before the interleaver, which writes from nOffset.
    if (out->nFilledLen == 0 && ctx->PktPcmRawFlag) out->nOffset += kCountBytes;
    omx_ZORDec_InterleavePcm(ctx, n);
    zorOmxCertOpenOutput(handle, ctx);
    if (!ctx->dump_wav_flag_cert) {
      pthread_mutex_lock(&ctx->formatLock);
      const OMX_U32 headphone = ctx->decoderOptions.bHeadphoneAvailable;
      const OMX_U32 hintSent = ctx->decoderOptions.bHpsHintSent;
      pthread_mutex_unlock(&ctx->formatLock);
      if (headphone == 0 && ctx->pcm && ctx->pcm->flags == 4) {
        // Silences all PCM gathered in the buffer so far but keeps its length, so timing is
        // unaffected.
        std::memset(out->pBuffer + out->nOffset, 0, out->nFilledLen);
        // The call's result is stored as the sent mark, so a zero result leads to another try at
        // the next write.
        if (!hintSent) {
          const int sent = zork3_HPS_set_info(1);
          pthread_mutex_lock(&ctx->formatLock);
          ctx->decoderOptions.bHpsHintSent = static_cast<OMX_U32>(sent);
          pthread_mutex_unlock(&ctx->formatLock);
        }
      }
      // Rewritten after each append, because the count covers all PCM in the buffer up to now.
      if (ctx->PktPcmRawFlag) putU32(out->pBuffer + out->nOffset - kCountBytes, static_cast<OMX_U32>(out->nFilledLen));
      if (ctx->spdifOut && ctx->spdifOut->numSamples != 0) {
        // Allocated at the first raw block and kept for later ones. If the allocation fails this
        // block is skipped and the next one tries again.
        if (!ctx->prawBuf) {
          ctx->prawBuf = static_cast<OMX_U8 *>(std::malloc(ZOR_OMX_RAW_BUF_SIZE));
          ctx->rawBufSize = ctx->prawBuf ? ZOR_OMX_RAW_BUF_SIZE : 0;
          if (!ctx->prawBuf) ZOR_OMX_LOG_AT("[%s %d]WARNING:malloc for rawbuf failed\n");
        }
        if (ctx->prawBuf) {
          const OMX_U32 used = kCountBytes + ctx->raw_valid_len;
          OMX_U32 length = ctx->rawBufSize - used;
          // A block is staged whole or not at all; the packer by itself would cut it to fit. The
          // 64-bit product can't wrap.
          if (ctx->spdifOut->numSamples * 4ull <= length) {
            omx_ZORDec_PackStereoFromMask(ctx->spdifOut, ctx->prawBuf + used, &length);
            ctx->raw_valid_len += length;
            putU32(ctx->prawBuf, ctx->raw_valid_len);
          } else {
            ZOR_OMX_LOG_AT("[%s %d]raw block of %u pairs dropped: no room\n",
                           static_cast<unsigned>(ctx->spdifOut->numSamples));
          }
        }
        // The raw block belongs to the whole PCM block, so later parts of a split block must not
        // pack it again.
        ctx->spdifOut = nullptr;
      }
    }
    ctx->samplesRemaining -= n;
    if (ctx->dump_wav_flag_cert) {
      zorOmxCertDumpOutput(handle, ctx);
      continue;
    }
    // With no frame waiting, the buffer goes out part full instead of being held until more input
    // arrives. While a frame is captured it stays, to be filled further.
    if (out->nFilledLen != 0 && !frameCaptured(ctx)) finishOutput(handle, ctx);
  }
  // The end is signalled once nothing is left in the input queue, the parser, the player or the
  // current block. Without a held output buffer inputEos stays set, and a later call sends it.
  if (ctx->inputEos && !frameCaptured(ctx) && !subFramesPending(ctx) && ctx->samplesRemaining == 0 &&
      !ctx->eosDrain && ctx->inputQueue.count == 0 && !ctx->heldInput && ctx->heldOutput) {
    OMX_BUFFERHEADERTYPE *out = ctx->heldOutput;
    zorOmxCloseOutput(ctx, out);
    out->nFlags |= OMX_BUFFERFLAG_EOS;
    // Flags are set and reported before the return, while the buffer is still held here. It may be
    // empty and carry just the flag.
    sendEvent(handle, ctx, OMX_EventBufferFlag, 1, static_cast<OMX_U32>(out->nFlags));
    ctx->heldOutput = nullptr;
    ctx->outputRoom = 0;
    // Stops the same end of stream from being signalled twice.
    ctx->inputEos = 0;
    omx_ZORDec_ReturnOutputBuffer(handle, ctx, out);
  }
  return result;
}
