// Parameter and configuration indexes, version, role and callback entries.
#include <cstring>

#include "player/zor_frame_player_config.h"
#include "zor_omx_context.h"
#include "zor_omx_log.h"
#include "zor_omx_nodes.h"

namespace {

// Answers the client's OMX calls for parameters, version, role, state and callbacks, mostly from
// fields of the component context. The get and set entries check the handle, the state and the
// pointer, then switch on the index; the record helpers compare the client's nSize with the
// expected layout before they copy. Formats, port definitions and decoder options are shared with
// the component's thread and guarded by formatLock. Parameters can be set only in the Loaded
// state, and option settings are merely stored until the thread applies them. Configs, extension
// names, tunnels and EGL images are answered as not implemented.
constexpr OMX_U32 kRoleBytes = OMX_MAX_STRINGNAME_SIZE;
constexpr const char kComponentName[] = ZOR_OMX_COMPONENT_NAME;
// The one role of the component: the get entry reports it, the set entry accepts no other, and the
// enumeration returns it at index 0.
constexpr const char kComponentRole[] = ZOR_OMX_COMPONENT_ROLE;

// A whole record must be at least as large as this build's layout of it.
template <typename T>
bool wholeRecord(const void *params) {
  // nSize is the client's statement about its own record. A larger one passes, and only the
  // sizeof(T) bytes known here are then used. `params` must not be null; the get and set entries
  // check that before they dispatch.
  return static_cast<const T *>(params)->nSize >= sizeof(T);
}

// Copies the component's record into the client's, keeping the client's size.
template <typename T>
OMX_ERRORTYPE copyOut(void *params, const T &record) {
  // Tested before the copy, which would otherwise write past the end of a smaller record.
  if (!wholeRecord<T>(params)) return OMX_ErrorBadParameter;
  std::memcpy(params, &record, sizeof record);
  return OMX_ErrorNone;
}

// The counterpart of copyOut for records that are stored as they come; beyond the size nothing is
// checked here, so port and index tests are the caller's part.
template <typename T>
OMX_ERRORTYPE copyIn(T &record, const void *params) {
  if (!wholeRecord<T>(params)) return OMX_ErrorBadParameter;
  std::memcpy(&record, params, sizeof record);
  // The client may have stated a larger size than was copied. The stored record must carry its
  // own, because copyOut hands it back whole.
  record.nSize = sizeof record;
  return OMX_ErrorNone;
}

// Port 0 is the input and 1 the output. Any other index gives null, which the callers answer with
// OMX_ErrorBadPortIndex.
OMX_PARAM_PORTDEFINITIONTYPE *portDef(omxZORDecContext *ctx, OMX_U32 index) {
  return index == 0 ? &ctx->inputPortDef : index == 1 ? &ctx->outputPortDef : nullptr;
}

// Same numbering and null result as portDef.
OMX_AUDIO_PARAM_PORTFORMATTYPE *portFormat(omxZORDecContext *ctx, OMX_U32 index) {
  return index == 0 ? &ctx->inputPortFormat : index == 1 ? &ctx->outputPortFormat : nullptr;
}

void copyString(void *out, const char *text, std::size_t room) {
  // strncpy fills the remaining room with zeros but adds no terminator to a text that takes all of
  // it, hence the last byte set below. `out` must have at least `room` bytes, since all of them
  // are written.
  std::strncpy(static_cast<char *>(out), text, room);
  static_cast<char *>(out)[room - 1] = '\0';
}

// Returns the stored PCM format and, in multichannel mode, passes the channel count on to the HDMI
// driver as a side effect. That happens for 3 to 7 channels; other counts are returned without
// touching the driver.
OMX_ERRORTYPE getPcm(omxZORDecContext *ctx, OMX_PTR params) {
  auto *pcm = static_cast<OMX_AUDIO_PARAM_PCMMODETYPE *>(params);
  if (!wholeRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(params)) return OMX_ErrorBadParameter;
  // PCM exists only on the output port, so the input port is refused as well as unknown ones.
  if (pcm->nPortIndex != 1) return OMX_ErrorBadPortIndex;
  pthread_mutex_lock(&ctx->formatLock);
  // Format and mode are read under one lock, and the driver's node is written after its release,
  // so the thread doesn't wait for that write.
  OMX_AUDIO_PARAM_PCMMODETYPE record = ctx->pcmMode;
  const OMX_U32 multiPcm = ctx->decoderOptions.MultPCMOutMode;
  pthread_mutex_unlock(&ctx->formatLock);
  // The record is what the thread writes, LFE included.
  if (multiPcm && record.nChannels >= 3 && record.nChannels <= 7)
    HDMI_Aud_ch_Set(static_cast<int>(record.nChannels));
  std::memcpy(params, &record, sizeof record);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE setPcm(omxZORDecContext *ctx, const OMX_PTR params) {
  const auto *pcm = static_cast<const OMX_AUDIO_PARAM_PCMMODETYPE *>(params);
  if (!wholeRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(params)) return OMX_ErrorBadParameter;
  if (pcm->nPortIndex != 1) return OMX_ErrorBadPortIndex;
  // One sample layout is supported: interleaved, little-endian, signed and linear. Anything else
  // is refused instead of converted.
  if (pcm->bInterleaved != OMX_TRUE || pcm->eEndian != OMX_EndianLittle ||
      pcm->eNumData != OMX_NumericalDataSigned || pcm->ePCMMode != OMX_AUDIO_PCMModeLinear)
    return OMX_ErrorBadParameter;
  // The mapping has OMX_AUDIO_MAXCHANNELS entries.
  if (pcm->nChannels < 1 || pcm->nChannels > OMX_AUDIO_MAXCHANNELS) return OMX_ErrorBadParameter;
  // Bit n of the mask is set when some channel of the mapping equals entry n of
  // kZorOmxChannelTypes. Channels equal to entries 0 and 2 give 1 + 4 = 5. A channel named twice
  // sets its bit once, and one not in the table adds nothing.
  OMX_U32 mask = 0;
  for (OMX_U32 ch = 0; ch < pcm->nChannels; ++ch)
    for (int bit = 0; bit < ZOR_OMX_CHANNEL_TYPES; ++bit)
      if (kZorOmxChannelTypes[bit] == pcm->eChannelMapping[ch]) mask |= 1u << bit;
  pthread_mutex_lock(&ctx->formatLock);
  // Format and speaker mask are replaced under the same lock, so a reader that holds it sees a
  // matching pair.
  std::memcpy(&ctx->pcmMode, pcm, sizeof ctx->pcmMode);
  ctx->pcmMode.nSize = sizeof ctx->pcmMode;
  ctx->speakerMask = mask;
  pthread_mutex_unlock(&ctx->formatLock);
  return OMX_ErrorNone;
}

// Only the buffer count and size are the client's to choose; the rest of the
// definition (MIME text pointer included) stays the component's.
OMX_ERRORTYPE setPortDefinition(omxZORDecContext *ctx, const OMX_PTR params) {
  const auto *def = static_cast<const OMX_PARAM_PORTDEFINITIONTYPE *>(params);
  if (!wholeRecord<OMX_PARAM_PORTDEFINITIONTYPE>(params)) return OMX_ErrorBadParameter;
  OMX_PARAM_PORTDEFINITIONTYPE *port = portDef(ctx, def->nPortIndex);
  if (!port) return OMX_ErrorBadPortIndex;
  // The input minimum is a constant, while the output minimum is the size now stored. An output
  // size can therefore grow but not shrink again: once 16384 is accepted, 8192 is refused.
  const OMX_U32 componentSize =
      def->nPortIndex == 0 ? ZOR_OMX_INPUT_BUFFER_SIZE : port->nBufferSize;
  // The count must lie between the port's own minimum and ZOR_OMX_MAX_BUFFERS, both included.
  // Count and size are checked together, so a refused request changes neither.
  if (def->nBufferCountActual < port->nBufferCountMin || def->nBufferCountActual > ZOR_OMX_MAX_BUFFERS ||
      def->nBufferSize < componentSize)
    return OMX_ErrorBadParameter;
  pthread_mutex_lock(&ctx->formatLock);
  port->nBufferCountActual = def->nBufferCountActual;
  port->nBufferSize = def->nBufferSize;
  pthread_mutex_unlock(&ctx->formatLock);
  return OMX_ErrorNone;
}

// Stores the client's stream flags, writes the codec node where that applies, and can switch on
// multichannel PCM. The two context flags are set anew by each call, whereas PktPcmRawFlag and
// MultPCMOutMode are only ever raised here, so a later call without the flags doesn't undo them.
OMX_ERRORTYPE setZorhd(omxZORDecContext *ctx, const OMX_PTR params) {
  const auto *zorhd = static_cast<const OMX_AUDIO_PARAM_ZORHDTYPE *>(params);
  if (!wholeRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(params)) return OMX_ErrorBadParameter;
  // Another port is answered with OMX_ErrorUndefined here, not with OMX_ErrorBadPortIndex as in
  // the other setters.
  if (zorhd->nPortIndex != 0) return OMX_ErrorUndefined;
  ctx->bExtendFormat = (zorhd->nFlags & OMX_AUDIO_ZORHD_FLAG_EXTEND_FORMAT) ? 1 : 0;
  ctx->adec_call_flag = (zorhd->nFlags & OMX_AUDIO_ZORHD_FLAG_ADEC_CALL) ? 1 : 0;
  if (ctx->bExtendFormat) {
    ctx->PktPcmRawFlag = 1;
    // A node that can't be opened reads as 0, so on a device without it the codec node is left
    // alone.
    if (omxzor_get_sysfs_uint(ZOR_NODE_DIGITAL_RAW) != 0) {
      omxzor_set_sysfs_int(ZOR_NODE_DIGITAL_CODEC, 3);
      // The node is read back, so the log shows what the driver holds and not just what was
      // written.
      ZOR_OMX_LOG("[raw_output]digital codec/%d \n", omxzor_get_sysfs_int(ZOR_NODE_DIGITAL_CODEC));
    }
  }
  if (ctx->adec_call_flag) ctx->PktPcmRawFlag = 1;
  // Needs both the client's request and a digital_raw reading of 0, which is also what a node that
  // can't be opened gives. A request of 0 leaves the current mode as it is.
  if (zorhd->nMultiChannelPcm != 0 && omxzor_get_sysfs_int(ZOR_NODE_DIGITAL_RAW) == 0) {
    // Stored only: the thread applies the options when it resets the decoder.
    pthread_mutex_lock(&ctx->formatLock);
    ctx->decoderOptions.MultPCMOutMode = 1;
    ctx->decoderOptions.nSpkrOut = 0;
    ctx->speakerMask = 0;
    pthread_mutex_unlock(&ctx->formatLock);
  }
  ZOR_OMX_LOG_AT("[%s %d]bExtendFormat/%d adec_call_flag/%d\n", static_cast<int>(ctx->bExtendFormat),
                 static_cast<int>(ctx->adec_call_flag));
  return OMX_ErrorNone;
}

// Replaces the whole options record after checking it, so settings made earlier through the
// private indexes are overwritten too. A client that uses both must send this record first.
OMX_ERRORTYPE setDecoderOptions(omxZORDecContext *ctx, OMX_PTR params) {
  auto *o = static_cast<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE *>(params);
  if (!wholeRecord<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE>(params)) return OMX_ErrorBadParameter;
  if (o->nPortIndex != ctx->decoderOptions.nPortIndex) return OMX_ErrorBadPortIndex;
  // Accepts substreams 0 to 3, presentations 0 to 7, a DRC percentage up to 100 and widths of 16
  // or 24 bits. The limit on nReplaceSets protects the array that setPrivate indexes with that
  // count.
  if (o->nSubstreamIndex > 3 || o->nPresentationIndex > 7 || o->nDRCPercent > 100 ||
      (o->nOutputBitWidth != 16 && o->nOutputBitWidth != 24) || o->nReplaceSets > OMX_AUDIO_ZOR_MAX_REPLACE_SETS)
    return OMX_ErrorBadParameter;
  // The frame player's own check, without changing the player on this thread.
  if (o->nSpkrOut > 0xFFFFFFFFu || !checkValidSpkrOut(static_cast<zorUInt32>(o->nSpkrOut)))
    return OMX_ErrorBadParameter;
  // The cap comes after the validity check, so a value the player would refuse isn't turned into a
  // valid one. It is applied to the client's own record, which therefore also reads 15 afterwards.
  if (o->nSpkrOut > 15) o->nSpkrOut = 15;
  pthread_mutex_lock(&ctx->formatLock);
  std::memcpy(&ctx->decoderOptions, o, sizeof ctx->decoderOptions);
  ctx->decoderOptions.nSize = sizeof ctx->decoderOptions;
  pthread_mutex_unlock(&ctx->formatLock);
  return OMX_ErrorNone;
}

// The private indexes record their setting in the options; the thread hands
// the options to the frame player and the parser when it resets them.
OMX_ERRORTYPE setPrivate(omxZORDecContext *ctx, OMX_U32 index, const OMX_PTR params) {
  // These indexes carry no record header, so there is no size or port to check. Depending on the
  // index, `params` is read as one or two words, as mask bytes, or not at all. The plain switches
  // just set their flag to 1, whatever `params` holds, and can't be turned off this way.
  const auto *value = static_cast<const OMX_U32 *>(params);
  const auto *bytes = static_cast<const OMX_U8 *>(params);
  OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &o = ctx->decoderOptions;
  // Held across the whole switch, so each case must leave by `break` to reach the unlock; a
  // `return` inside would keep the lock.
  pthread_mutex_lock(&ctx->formatLock);
  switch (index) {
    case OMX_IndexParamAudioZORMultipleAssetDecode:
      ZOR_OMX_LOG_AT("[%s %d]enable --multipleassetdecode\n");
      o.bMultipleAssetDecode = 1;
      break;
    case OMX_IndexParamAudioZORAnalogComp:
      ZOR_OMX_LOG_AT("[%s %d]enable --AnalogComp\n");
      o.bAnalogComp = 1;
      break;
    case OMX_IndexParamAudioZORDefaultSpkrRemap:
      ZOR_OMX_LOG_AT("[%s %d]enable --DefaultSpkrRemap\n");
      o.bNoDecDefaultSpkrRemap = 1;
      break;
    case OMX_IndexParamAudioZORDecodeOnlyCore:
      ZOR_OMX_LOG_AT("[%s %d]enable --DecodeOnlyCore\n");
      o.bDecodeOnlyCore = 1;
      break;
    case OMX_IndexParamAudioZORReplaceSet:
      ZOR_OMX_LOG_AT("[%s %d]ReplaceSet Grp/%d ChSet/%d\n", static_cast<int>(value[0]), static_cast<int>(value[1]));
      // As the option line: a pair the frame player would refuse, or one
      // beyond the record's two entries, adds nothing.
      if (value[0] >= 1 && value[0] <= 3 && value[1] <= 15 && o.nReplaceSets < OMX_AUDIO_ZOR_MAX_REPLACE_SETS) {
        // The count is the index of the next free pair and was compared with the limit just above.
        // With one pair stored, the new one goes to entry 1 and the count becomes 2.
        o.replaceSets[o.nReplaceSets] = {value[0], value[1]};
        ++o.nReplaceSets;
      }
      break;
    case OMX_IndexParamAudioZORActiveAssetMask:
      ZOR_OMX_LOG_AT("[%s %d]set --Activeassetmask\n");
      o.bActiveAssetMask = 1;
      // The client's bytes replace the whole mask; unlike the option line, there is no form that
      // names a single byte.
      std::memcpy(o.activeAssetMask, bytes, sizeof o.activeAssetMask);
      break;
    case OMX_IndexParamAudioZORActiveSecondaryAssetMask:
      ZOR_OMX_LOG_AT("[%s %d]set --ActiveSecondaryAssetMask\n");
      o.bActiveSecondaryAssetMask = 1;
      std::memcpy(o.activeSecondaryAssetMask, bytes, sizeof o.activeSecondaryAssetMask);
      break;
    case OMX_IndexParamAudioZORDigDeliveryParse:
      ZOR_OMX_LOG_AT("[%s %d]enable -DigDeliveryParse\n");
      o.bDigDeliveryParser = 1;
      break;
    case OMX_IndexParamAudioZORMultDmixOutput:
      ZOR_OMX_LOG_AT("[%s %d]enable --multdmixoutput/0x%0x\n", static_cast<unsigned>(value[0]));
      o.bMultDmixOutput = 1;
      // The word is stored unchecked, as the option line does with its number; the same goes for
      // the transcoding mode below.
      o.nMultDmixOutputMask = value[0];
      break;
    case OMX_IndexParamAudioZORTransEncode:
      ZOR_OMX_LOG_AT("[%s %d]enable --transencode/%d\n", static_cast<int>(value[0]));
      o.bTransEncode = 1;
      o.nTransEncodeMode = value[0];
      break;
    case OMX_IndexParamAudioZORPrimaryDecOnly:
      ZOR_OMX_LOG_AT("[%s %d]enable -primarydeconly\n");
      o.bPrimaryDecOnly = 1;
      break;
    case OMX_IndexParamAudioZORSpdifOutput:
      ZOR_OMX_LOG_AT("[%s %d]enable -spdifoutput\n");
      o.bSpdifOutput = 1;
      break;
    // Takes whatever the range test in omx_ZORDec_SetParameter lets through without a case above,
    // so a new index in that range needs its own case.
    default:  // OMX_IndexParamAudioZORHeadphoneAvailable
      o.bHeadphoneAvailable = value[0];
      break;
  }
  pthread_mutex_unlock(&ctx->formatLock);
  return OMX_ErrorNone;
}

}  // namespace

// Allowed in any state except Invalid, unlike the set entry. Records that name a port are read as
// well as written: the client fills in nPortIndex, and that selects what is returned.
OMX_ERRORTYPE omx_ZORDec_GetParameter(OMX_HANDLETYPE hComponent, OMX_INDEXTYPE index, OMX_PTR params) {
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorInvalidComponent;
  if (zorOmxState(ctx) == OMX_StateInvalid) return OMX_ErrorIncorrectStateOperation;
  if (!params) return OMX_ErrorBadParameter;
  const OMX_COMPONENTTYPE *handle = static_cast<OMX_COMPONENTTYPE *>(hComponent);
  switch (static_cast<OMX_U32>(index)) {
    case OMX_IndexParamPriorityMgmt:
      return copyOut(params, ctx->priorityMgmt);
    case OMX_IndexParamAudioInit:
      return copyOut(params, ctx->audioPortParam);
    case OMX_IndexParamStandardComponentRole: {
      auto *role = static_cast<OMX_PARAM_COMPONENTROLETYPE *>(params);
      if (!wholeRecord<OMX_PARAM_COMPONENTROLETYPE>(params)) return OMX_ErrorBadParameter;
      role->nSize = sizeof *role;
      // The version is the one stored in the handle, the same that omx_ZORDec_GetComponentVersion
      // gives as the specification version.
      role->nVersion = handle->nVersion;
      copyString(role->cRole, kComponentRole, kRoleBytes);
      return OMX_ErrorNone;
    }
    case OMX_IndexParamPortDefinition: {
      // The size is checked before nPortIndex is read, since a smaller record might not contain
      // that field.
      if (!wholeRecord<OMX_PARAM_PORTDEFINITIONTYPE>(params)) return OMX_ErrorBadParameter;
      const OMX_PARAM_PORTDEFINITIONTYPE *port =
          portDef(ctx, static_cast<OMX_PARAM_PORTDEFINITIONTYPE *>(params)->nPortIndex);
      if (!port) return OMX_ErrorBadPortIndex;
      // The thread changes bPopulated and client threads bEnabled.
      pthread_mutex_lock(&ctx->formatLock);
      // The snapshot lets the lock be released before copyOut, which has a return path of its own.
      const OMX_PARAM_PORTDEFINITIONTYPE copy = *port;
      pthread_mutex_unlock(&ctx->formatLock);
      return copyOut(params, copy);
    }
    case OMX_IndexParamCompBufferSupplier: {
      auto *supplier = static_cast<OMX_PARAM_BUFFERSUPPLIERTYPE *>(params);
      if (!wholeRecord<OMX_PARAM_BUFFERSUPPLIERTYPE>(params)) return OMX_ErrorBadParameter;
      if (supplier->nPortIndex > 1) return OMX_ErrorBadPortIndex;
      // Only this field is written; the rest of the client's record stays as it was passed in.
      supplier->eBufferSupplier = static_cast<OMX_BUFFERSUPPLIERTYPE>(
          supplier->nPortIndex == 0 ? ctx->inputBufferSupplier : ctx->outputBufferSupplier);
      return OMX_ErrorNone;
    }
    case OMX_IndexParamAudioPortFormat: {
      auto *format = static_cast<OMX_AUDIO_PARAM_PORTFORMATTYPE *>(params);
      if (!wholeRecord<OMX_AUDIO_PARAM_PORTFORMATTYPE>(params)) return OMX_ErrorBadParameter;
      const OMX_AUDIO_PARAM_PORTFORMATTYPE *stored = portFormat(ctx, format->nPortIndex);
      if (!stored) return OMX_ErrorBadPortIndex;
      // Each port stores one format, and its nIndex serves as the highest valid index. A client
      // that counts upwards gets OMX_ErrorNoMore once it passes that.
      if (format->nIndex > stored->nIndex) return OMX_ErrorNoMore;
      return copyOut(params, *stored);
    }
    case OMX_IndexParamAudioPcm:
      return getPcm(ctx, params);
    case OMX_IndexParamZORComponentCapability: {
      // A fixed answer of ten words, the same for every instance; nothing is read from the
      // context.
      static const OMX_U32 kCapability[10] = {1, 1, 1, 1, 1, 0, 1, 0, 0, 0};
      std::memcpy(static_cast<OMX_PARAM_ZORCOMPONENTCAPABILITYTYPE *>(params)->nWords, kCapability,
                  sizeof kCapability);
      return OMX_ErrorNone;
    }
    case OMX_IndexConfigAudioZorhdDecoderInfo: {
      auto *info = static_cast<OMX_AUDIO_CONFIG_ZORHDDECODERINFOTYPE *>(params);
      ZOR_OMX_LOG("internalGetParameter OMX_IndexConfigAudioZorhdDecoderInfo \n");
      if (!wholeRecord<OMX_AUDIO_CONFIG_ZORHDDECODERINFOTYPE>(params)) return OMX_ErrorBadParameter;
      info->nSize = sizeof *info;
      // The four values are read under a single lock, so they belong together for any writer that
      // also holds it.
      pthread_mutex_lock(&ctx->formatLock);
      info->FsI2S = ctx->FsI2S;
      info->PackFrmSize = ctx->PackFrmSize;
      info->hdmiI2sMode = ctx->hdmiI2sMode;
      info->nSamplesPerFrame = ctx->decoderOptions.nSamplesPerFrame;
      pthread_mutex_unlock(&ctx->formatLock);
      return OMX_ErrorNone;
    }
    // The index is accepted, but nothing is written to the client's record.
    case OMX_IndexParamAudioZorhd:
      ZOR_OMX_LOG("internalGetParameter OMX_IndexParamAudioZorhd \n");
      return OMX_ErrorNone;
    case OMX_IndexParamAudioZORDecoderOptions: {
      if (!wholeRecord<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE>(params)) return OMX_ErrorBadParameter;
      if (static_cast<OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE *>(params)->nPortIndex != ctx->decoderOptions.nPortIndex)
        return OMX_ErrorBadPortIndex;
      pthread_mutex_lock(&ctx->formatLock);
      std::memcpy(params, &ctx->decoderOptions, sizeof ctx->decoderOptions);
      pthread_mutex_unlock(&ctx->formatLock);
      return OMX_ErrorNone;
    }
    default:
      return OMX_ErrorUnsupportedIndex;
  }
}

// Allowed only in the Loaded state, so the setters below don't have to deal with a component that
// is already running. Each case checks its own record, because `params` has no common type.
OMX_ERRORTYPE omx_ZORDec_SetParameter(OMX_HANDLETYPE hComponent, OMX_INDEXTYPE index, OMX_PTR params) {
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorInvalidComponent;
  if (zorOmxState(ctx) != OMX_StateLoaded) return OMX_ErrorIncorrectStateOperation;
  if (!params) return OMX_ErrorBadParameter;
  const OMX_U32 i = static_cast<OMX_U32>(index);
  switch (i) {
    case OMX_IndexParamPriorityMgmt:
      return copyIn(ctx->priorityMgmt, params);
    case OMX_IndexParamAudioInit:
      return copyIn(ctx->audioPortParam, params);
    case OMX_IndexParamStandardComponentRole: {
      if (!wholeRecord<OMX_PARAM_COMPONENTROLETYPE>(params)) return OMX_ErrorBadParameter;
      const auto *role = static_cast<const OMX_PARAM_COMPONENTROLETYPE *>(params);
      // Setting the role is only a check: a matching name succeeds and nothing is stored. The
      // bounded compare doesn't run past the field when the client's text has no terminator.
      return std::strncmp(reinterpret_cast<const char *>(role->cRole), kComponentRole, kRoleBytes) == 0
                 ? OMX_ErrorNone
                 : OMX_ErrorBadParameter;
    }
    case OMX_IndexParamPortDefinition:
      return setPortDefinition(ctx, params);
    case OMX_IndexParamCompBufferSupplier: {
      const auto *supplier = static_cast<const OMX_PARAM_BUFFERSUPPLIERTYPE *>(params);
      if (!wholeRecord<OMX_PARAM_BUFFERSUPPLIERTYPE>(params)) return OMX_ErrorBadParameter;
      // Checked first because the choice below treats any index other than 0 as the output port.
      if (supplier->nPortIndex > 1) return OMX_ErrorBadPortIndex;
      (supplier->nPortIndex == 0 ? ctx->inputBufferSupplier : ctx->outputBufferSupplier) =
          supplier->eBufferSupplier;
      return OMX_ErrorNone;
    }
    case OMX_IndexParamAudioPortFormat: {
      const auto *format = static_cast<const OMX_AUDIO_PARAM_PORTFORMATTYPE *>(params);
      if (!wholeRecord<OMX_AUDIO_PARAM_PORTFORMATTYPE>(params)) return OMX_ErrorBadParameter;
      OMX_AUDIO_PARAM_PORTFORMATTYPE *stored = portFormat(ctx, format->nPortIndex);
      if (!stored) return OMX_ErrorBadPortIndex;
      // The same limit as in the get entry, so a format the client could not have enumerated can't
      // be set either.
      if (format->nIndex > stored->nIndex) return OMX_ErrorNoMore;
      return copyIn(*stored, params);
    }
    case OMX_IndexParamAudioPcm:
      return setPcm(ctx, params);
    case OMX_IndexParamAudioZorhd:
      return setZorhd(ctx, params);
    case OMX_IndexParamAudioZORDecoderOptions:
      return setDecoderOptions(ctx, params);
    default:
      // Relies on the private indexes being numbered without a gap between these two. An index
      // added outside the range is answered as unsupported until the test is widened.
      if (i >= OMX_IndexParamAudioZORMultipleAssetDecode && i <= OMX_IndexParamAudioZORHeadphoneAvailable)
        return setPrivate(ctx, i, params);
      return OMX_ErrorUnsupportedIndex;
  }
}

// Neither the handle nor the state is checked, and the client's record isn't touched; the answer
// is the same for every index. The next four entries work the same way.
OMX_ERRORTYPE omx_ZORDec_GetConfig(OMX_HANDLETYPE hComponent, OMX_INDEXTYPE, OMX_PTR) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_GetConfig", hComponent);
  return OMX_ErrorNotImplemented;
}

OMX_ERRORTYPE omx_ZORDec_SetConfig(OMX_HANDLETYPE hComponent, OMX_INDEXTYPE, OMX_PTR) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_SetConfig", hComponent);
  return OMX_ErrorNotImplemented;
}

// The index pointer is left unwritten, so the client must look at the result before using it.
// Private indexes can't be looked up by name through this entry.
OMX_ERRORTYPE omx_ZORDec_GetExtensionIndex(OMX_HANDLETYPE hComponent, OMX_STRING, OMX_INDEXTYPE *) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_GetExtensionIndex", hComponent);
  return OMX_ErrorNotImplemented;
}

OMX_ERRORTYPE omx_ZORDec_ComponentTunnelRequest(OMX_HANDLETYPE hComponent, OMX_U32, OMX_HANDLETYPE, OMX_U32,
                                                OMX_TUNNELSETUPTYPE *) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_ComponentTunnelRequest", hComponent);
  return OMX_ErrorNotImplemented;
}

OMX_ERRORTYPE omx_ZORDec_UseEGLImage(OMX_HANDLETYPE hComponent, OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR,
                                     void *) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_UseEGLImage", hComponent);
  return OMX_ErrorNotImplemented;
}

// No state is refused here, so a client can still ask after the component has become Invalid, when
// omx_ZORDec_GetParameter no longer answers.
OMX_ERRORTYPE omx_ZORDec_GetState(OMX_HANDLETYPE hComponent, OMX_STATETYPE *state) {
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorInvalidComponent;
  if (!state) return OMX_ErrorBadParameter;
  *state = zorOmxState(ctx);
  return OMX_ErrorNone;
}

// Needs only the handle and not the context, so it tests the handle alone. All four outputs are
// required, and nothing is written when one is missing. `name` must have room for
// OMX_MAX_STRINGNAME_SIZE bytes, since the copy fills them all.
OMX_ERRORTYPE omx_ZORDec_GetComponentVersion(OMX_HANDLETYPE hComponent, OMX_STRING name,
                                             OMX_VERSIONTYPE *componentVersion, OMX_VERSIONTYPE *specVersion,
                                             OMX_UUIDTYPE *uuid) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_GetComponentVersion", hComponent);
  if (!hComponent) return OMX_ErrorInvalidComponent;
  if (!name || !componentVersion || !specVersion || !uuid) return OMX_ErrorBadParameter;
  copyString(name, kComponentName, kRoleBytes);
  // The component reports itself as 3.80.9.0.
  componentVersion->s.nVersionMajor = 3;
  componentVersion->s.nVersionMinor = 80;
  componentVersion->s.nRevision = 9;
  componentVersion->s.nStep = 0;
  *specVersion = static_cast<OMX_COMPONENTTYPE *>(hComponent)->nVersion;
  // The identifier is the handle's address followed by zeros. It tells instances apart only while
  // they exist in the same process, so it must not be stored as a lasting identity.
  std::memset(*uuid, 0, sizeof *uuid);
  std::memcpy(*uuid, &hComponent, sizeof hComponent);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE omx_ZORDec_ComponentRoleEnum(OMX_HANDLETYPE hComponent, OMX_U8 *role, OMX_U32 index) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_ComponentRoleEnum", hComponent);
  // The index is tested before the pointer, so a client that counts roles gets OMX_ErrorNoMore at
  // 1 even with a null `role`.
  if (index != 0) return OMX_ErrorNoMore;
  if (!role) return OMX_ErrorBadParameter;
  copyString(role, kComponentRole, kRoleBytes);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE omx_ZORDec_SetCallbacks(OMX_HANDLETYPE hComponent, OMX_CALLBACKTYPE *callbacks, OMX_PTR appData) {
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorInvalidComponent;
  if (!callbacks) return OMX_ErrorBadParameter;
  // The pointer is kept, not a copy of the table, so the client's structure must stay valid for as
  // long as the component may call back.
  ctx->callbacks = callbacks;
  // The client's data goes into the public handle, not into the context. A second call replaces
  // both values, and no state is required for it.
  static_cast<OMX_COMPONENTTYPE *>(hComponent)->pApplicationPrivate = appData;
  return OMX_ErrorNone;
}
