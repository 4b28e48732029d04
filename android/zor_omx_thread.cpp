// The decoder thread in its first form: it takes messages until the stop,
// carries out state changes (resetting parser and frame player on the way
// out of Loaded), queues handed-in buffers and gives them back on a flush.
// Population waits, port commands and the decode tasks come with the
// thread's own work.
#include "zor_omx_context.h"
#include "zor_omx_log.h"

namespace {

void sendEvent(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2,
               OMX_PTR eventData = nullptr) {
  if (!ctx->callbacks || !ctx->callbacks->EventHandler) return;
  ctx->callbacks->EventHandler(handle, static_cast<OMX_COMPONENTTYPE *>(handle)->pApplicationPrivate, event,
                               data1, data2, eventData);
}

void returnBuffer(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header, bool input) {
  zorOmxBufferReturned(ctx, header);
  if (!ctx->callbacks) return;
  OMX_PTR app = static_cast<OMX_COMPONENTTYPE *>(handle)->pApplicationPrivate;
  if (input && ctx->callbacks->EmptyBufferDone) ctx->callbacks->EmptyBufferDone(handle, app, header);
  if (!input && ctx->callbacks->FillBufferDone) ctx->callbacks->FillBufferDone(handle, app, header);
}

void flushPort(OMX_HANDLETYPE handle, omxZORDecContext *ctx, bool input) {
  OMX_BUFFERHEADERTYPE *&held = input ? ctx->heldInput : ctx->heldOutput;
  if (held) returnBuffer(handle, ctx, held, input);
  held = nullptr;
  OMX_BUFFERHEADERTYPE *header;
  while (zorOmxQueuePop(input ? &ctx->inputQueue : &ctx->outputQueue, &header))
    returnBuffer(handle, ctx, header, input);
}

void setState(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_U32 target) {
  const OMX_STATETYPE current = zorOmxState(ctx);
  if (target == static_cast<OMX_U32>(current)) {
    sendEvent(handle, ctx, OMX_EventError, OMX_ErrorSameState, 0);
    return;
  }
  if ((target == OMX_StateIdle || target == OMX_StateWaitForResources) && current == OMX_StateLoaded) {
    ResetZORParser(ctx);
    ResetZORDecoder(ctx);
  }
  if (target == OMX_StateIdle && (current == OMX_StateExecuting || current == OMX_StatePause)) {
    flushPort(handle, ctx, true);
    flushPort(handle, ctx, false);
  }
  zorOmxSetState(ctx, static_cast<OMX_STATETYPE>(target));
  sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandStateSet, target);
}

}  // namespace

OMX_U32 ResetZORParser(omxZORDecContext *ctx) {
  pthread_mutex_lock(&ctx->formatLock);
  const OMX_U32 substream = ctx->decoderOptions.nSubstreamIndex;
  const OMX_U32 presentation = ctx->decoderOptions.nPresentationIndex;
  pthread_mutex_unlock(&ctx->formatLock);
  ZORDecParser_SAPI_Deinitialize(ctx->parser);
  ZORDecParser_SAPI_Initialize(ctx->parser);
  OMX_U32 result = static_cast<OMX_U32>(ZORDecParser_SAPI_AllowUnalignedSyncWord(ctx->parser));
  if (substream != 0 || presentation != 0)
    result = static_cast<OMX_U32>(ZORDecParser_SAPI_SelectAudioPresentation(
        ctx->parser, static_cast<zorUInt32>(substream), static_cast<zorUInt32>(presentation)));
  ctx->captureFlags = 0;
  ctx->newInputBuffer = 0;
  ctx->timestampPending = 0;
  return result;
}

OMX_U32 ResetZORDecoder(omxZORDecContext *ctx) {
  ZOR_OMX_LOG("\n[%s %d]-->", "ResetZORDecoder", __LINE__);
  pthread_mutex_lock(&ctx->formatLock);
  const OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE o = ctx->decoderOptions;
  pthread_mutex_unlock(&ctx->formatLock);
  ZORDecFramePlayerInstance *fp = ctx->framePlayer;
  ZORDecFramePlayer_SAPI_Deinitialize(fp);
  ZORDecFramePlayer_SAPI_Initialize(fp);
  ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(fp, static_cast<zorUInt32>(o.nSpkrOut));
  if (o.nSubstreamIndex != 0 || o.nPresentationIndex != 0)
    ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(fp, static_cast<zorInt32>(o.nSubstreamIndex),
                                                         static_cast<zorInt32>(o.nPresentationIndex));
  if (o.bLFEDmixIntoFront == 1) ZORDecFramePlayer_SAPI_Config_Init_Enable_LFE_DMixIntoFront(fp);
  ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(fp, static_cast<zorUInt32>(o.nOutputBitWidth & 0xFFFF));
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(fp, static_cast<zorUInt32>(o.nDRCPercent));
  if (o.bDialNorm == 0) ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(fp);
  const OMX_U32 result = set_decoder_param(ctx, nullptr);
  ctx->decodeFlags = 0;
  ctx->samplesRemaining = 0;
  ctx->samplesInBlock = 0;
  return result;
}

OMX_U32 omx_ZORDec_ProcessMessage(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  omxZORDecMessage message;
  pthread_mutex_lock(&ctx->msgLock);
  const int taken = zorOmxRingTake(ctx, &message);
  pthread_mutex_unlock(&ctx->msgLock);
  if (!taken) return OMX_ZORDEC_RC_EMPTY;
  OMX_U32 result = OMX_ErrorNone;
  switch (message.command) {
    case OMX_CommandStateSet:
      setState(handle, ctx, message.parameter);
      break;
    case OMX_CommandFlush:
      if (message.parameter == 0 || message.parameter == OMX_ALL) {
        flushPort(handle, ctx, true);
        sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandFlush, 0);
      }
      if (message.parameter == 1 || message.parameter == OMX_ALL) {
        flushPort(handle, ctx, false);
        sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandFlush, 1);
      }
      break;
    case OMX_CommandMarkBuffer: {
      const auto *mark = static_cast<const OMX_MARKTYPE *>(message.data);
      if (!ctx->markTarget) {
        ctx->markTarget = mark->hMarkTargetComponent;
        ctx->markData = mark->pMarkData;
      }
      break;
    }
    case OMX_ZORDEC_MSG_FILL_BUFFER:
    case OMX_ZORDEC_MSG_EMPTY_BUFFER: {
      const bool input = message.command == OMX_ZORDEC_MSG_EMPTY_BUFFER;
      auto *header = static_cast<OMX_BUFFERHEADERTYPE *>(message.data);
      if (!zorOmxQueuePush(input ? &ctx->inputQueue : &ctx->outputQueue, header)) {
        returnBuffer(handle, ctx, header, input);
        result = OMX_ErrorInsufficientResources;
      }
      break;
    }
    case OMX_ZORDEC_MSG_PORT_UNPOPULATED: {
      auto *port = static_cast<OMX_PARAM_PORTDEFINITIONTYPE *>(message.data);
      if (port->bPopulated) {
        port->bPopulated = OMX_FALSE;
        sendEvent(handle, ctx, OMX_EventError, OMX_ErrorPortUnpopulated, 0);
      }
      break;
    }
    case OMX_ZORDEC_MSG_STOP:
      result = OMX_ZORDEC_RC_STOP;
      break;
    default:
      break;
  }
  zorOmxDropMessageData(message);
  return result;
}

void *omx_ZORDec_ComponentThread(void *handle) {
  omxZORDecContext *ctx = zorOmxContext(handle);
  while (!ctx->stopRequested.load()) {
    const OMX_U32 m = omx_ZORDec_ProcessMessage(handle, ctx);
    if (m == OMX_ZORDEC_RC_STOP) break;
    if (m != OMX_ZORDEC_RC_EMPTY) continue;
    pthread_mutex_lock(&ctx->wakeLock);
    while (!ctx->wakeFlag && !ctx->stopRequested.load()) pthread_cond_wait(&ctx->wakeCond, &ctx->wakeLock);
    ctx->wakeFlag = 0;
    pthread_mutex_unlock(&ctx->wakeLock);
  }
  return nullptr;
}
