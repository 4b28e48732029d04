// The decoder thread: it takes the client's messages one at a time, carries
// out state changes, flushes, port commands and marks, and while executing
// runs the capture, decode and output tasks in turn.
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "zor_android_properties.h"
#include "zor_omx_cert.h"
#include "zor_omx_context.h"
#include "zor_omx_log.h"
#include "zor_omx_nodes.h"

namespace {

// At these defaults a wait that never passes gives up after 25 pauses of 100000 microseconds,
// about 2.5 seconds. Both are atomic because zorOmxSetPortWait may store new values while the
// decoder thread is waiting.
std::atomic<unsigned> gWaitChecks{25};
std::atomic<unsigned> gWaitPauseMicros{100000};

// The client's handler runs synchronously on the calling thread. The callers in this file send
// events with none of their own locks held, and new ones should do the same, since a handler may
// call back into the component.
void sendEvent(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2,
               OMX_PTR eventData = nullptr) {
  if (!ctx->callbacks || !ctx->callbacks->EventHandler) return;
  ctx->callbacks->EventHandler(handle, static_cast<OMX_COMPONENTTYPE *>(handle)->pApplicationPrivate, event,
                               data1, data2, eventData);
}

bool propertyOn(const char *name) {
  // Zero-filled, so a property that is not set compares as an empty text and counts as off. The
  // match is exact: "TRUE" or "yes" is off too.
  char value[ZOR_PROP_VALUE_MAX] = {};
  __system_property_get(name, value);
  return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0;
}

struct PortView {
  OMX_U32 count;  /* headers in the buffer table */
  OMX_U32 wanted; /* nBufferCountActual */
  bool enabled;
};

// The two locks are taken one after the other and never nested, so no lock order arises here. The
// count and the definition may therefore come from slightly different moments, which the waiting
// callers tolerate because they look again on each check.
PortView viewPort(omxZORDecContext *ctx, bool input) {
  PortView view;
  pthread_mutex_lock(&ctx->bufferLock);
  view.count = (input ? ctx->inputBuffers : ctx->outputBuffers).count;
  pthread_mutex_unlock(&ctx->bufferLock);
  OMX_PARAM_PORTDEFINITIONTYPE &def = input ? ctx->inputPortDef : ctx->outputPortDef;
  pthread_mutex_lock(&ctx->formatLock);
  view.wanted = def.nBufferCountActual;
  view.enabled = def.bEnabled != OMX_FALSE;
  pthread_mutex_unlock(&ctx->formatLock);
  return view;
}

// Up to the configured number of checks with a pause after each failed one;
// true once `check` passes.
// A component being de-initialised stops waiting.
template <typename Check>
bool waitUntil(omxZORDecContext *ctx, Check check) {
  // The count is fixed for the whole wait, while the pause is read afresh before each sleep. With
  // a count of zero the result is false without `check` being called. A stop request also gives
  // false, so callers handle it just like a timeout.
  const unsigned checks = gWaitChecks.load();
  for (unsigned k = 0; k < checks && !ctx->stopRequested.load(); ++k) {
    if (check()) return true;
    usleep(gWaitPauseMicros.load());
  }
  return false;
}

bool portPopulated(omxZORDecContext *ctx, bool input) {
  const PortView v = viewPort(ctx, input);
  // A disabled port needs no buffers and must not hold up a state change. For an enabled one with
  // 4 wanted, 3 headers fail and 4 pass.
  if (!v.enabled) return true;
  return v.count >= v.wanted;
}

bool portEmpty(omxZORDecContext *ctx, bool input) {
  const PortView v = viewPort(ctx, input);
  return !v.enabled || v.count == 0;
}

// Population (or depopulation) of both ports; bPopulated follows.
bool waitForPorts(omxZORDecContext *ctx, bool populate) {
  auto passes = [&](bool input) { return populate ? portPopulated(ctx, input) : portEmpty(ctx, input); };
  // Both ports have to pass within the same check. On failure neither bPopulated flag has been
  // touched.
  if (!waitUntil(ctx, [&] { return passes(true) && passes(false); })) return false;
  for (bool input : {true, false}) {
    // A disabled port passed without being looked at, so its flag keeps its value.
    if (viewPort(ctx, input).enabled)
      zorOmxSetPortFlag(ctx, &(input ? ctx->inputPortDef : ctx->outputPortDef).bPopulated, populate);
  }
  return true;
}

// Works in a fixed order: check the transition, reset or flush, wait for the buffers, store the
// state, report it. Until the store, other threads still read the old state. A failed wait keeps
// that old state, but the resets and flushes before it have already happened.
void setState(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_U32 target) {
  const OMX_STATETYPE current = zorOmxState(ctx);
  // A value past the last state is dropped without an event.
  if (target > OMX_StateWaitForResources) return;
  if (target == static_cast<OMX_U32>(current)) {
    sendEvent(handle, ctx, OMX_EventError, OMX_ErrorSameState, 0);
    return;
  }
  // Tells whether the current state is one of those the target may be entered from. Loaded to
  // Executing, for example, is refused because Executing lists only Idle and Pause; the client has
  // to pass through Idle.
  auto from = [&](std::initializer_list<OMX_STATETYPE> states) {
    for (OMX_STATETYPE s : states)
      if (s == current) return true;
    return false;
  };
  bool allowed = false;
  switch (target) {
    case OMX_StateInvalid:
      // Stored before the event, so a handler that asks for the state already sees Invalid.
      zorOmxSetState(ctx, OMX_StateInvalid);
      sendEvent(handle, ctx, OMX_EventError, OMX_ErrorInvalidState, 0);
      allowed = true;
      break;
    case OMX_StateLoaded:
      allowed = from({OMX_StateIdle, OMX_StateWaitForResources});
      break;
    case OMX_StateIdle:
      allowed = from({OMX_StateLoaded, OMX_StateWaitForResources, OMX_StateExecuting, OMX_StatePause});
      break;
    case OMX_StateExecuting:
      allowed = from({OMX_StateIdle, OMX_StatePause});
      break;
    case OMX_StatePause:
      allowed = from({OMX_StateIdle, OMX_StateExecuting});
      break;
    case OMX_StateWaitForResources:
      allowed = current == OMX_StateLoaded;
      break;
    default:
      break;
  }
  if (!allowed) {
    sendEvent(handle, ctx, OMX_EventError, OMX_ErrorIncorrectStateTransition, 0);
    return;
  }
  // Parser and decoder start afresh when the component leaves Loaded for Idle, so nothing of an
  // earlier stream carries over into the new run.
  if ((target == OMX_StateIdle && current == OMX_StateLoaded) || target == OMX_StateWaitForResources) {
    ResetZORParser(ctx);
    ResetZORDecoder(ctx);
  }
  // Stopping, and resuming from Pause, hand the held and queued buffers back first. The input
  // flush also resets the parser, so decoding resumes at newly found frames.
  if ((target == OMX_StateIdle && (current == OMX_StateExecuting || current == OMX_StatePause)) ||
      (target == OMX_StateExecuting && current == OMX_StatePause)) {
    omx_ZORDec_FlushInputPort(handle, ctx);
    omx_ZORDec_FlushOutputPort(handle, ctx);
  }
  // Idle needs the enabled ports populated and Loaded needs them empty. Nothing here adds or frees
  // headers: the thread only polls while the client allocates or frees them, and it takes no
  // further messages meanwhile.
  if ((target == OMX_StateIdle || target == OMX_StateLoaded) && !waitForPorts(ctx, target == OMX_StateIdle)) {
    sendEvent(handle, ctx, OMX_EventError, OMX_ErrorInsufficientResources, 0);
    return;
  }
  // The state comes before the event, because a client may act on the new state as soon as it is
  // told.
  zorOmxSetState(ctx, static_cast<OMX_STATETYPE>(target));
  sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandStateSet, target);
}

bool knownPort(OMX_U32 port) { return port == 0 || port == 1 || port == OMX_ALL; }

void disablePort(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_U32 port) {
  if (!knownPort(port)) {
    sendEvent(handle, ctx, OMX_EventError, OMX_ErrorBadPortIndex, 0);
    return;
  }
  const bool in = port == 0 || port == OMX_ALL, out = port == 1 || port == OMX_ALL;
  // Flushed before the wait: the client can't free headers that the component still holds, so the
  // count would not reach zero.
  if (in) omx_ZORDec_FlushInputPort(handle, ctx);
  if (out) omx_ZORDec_FlushOutputPort(handle, ctx);
  // Looks at the count alone. portEmpty would pass a port already marked disabled while its
  // headers are still in the table.
  auto empty = [&](bool input) {
    pthread_mutex_lock(&ctx->bufferLock);
    const OMX_U32 n = (input ? ctx->inputBuffers : ctx->outputBuffers).count;
    pthread_mutex_unlock(&ctx->bufferLock);
    return n == 0;
  };
  // With OMX_ALL both tables must be empty before either port is reported. A timeout gives one
  // error event and leaves both bPopulated flags as they were; success gives one completion for
  // each port, 0 and then 1.
  if (!waitUntil(ctx, [&] { return (!in || empty(true)) && (!out || empty(false)); })) {
    sendEvent(handle, ctx, OMX_EventError, OMX_ErrorInsufficientResources, 0);
    return;
  }
  if (in) {
    zorOmxSetPortFlag(ctx, &ctx->inputPortDef.bPopulated, false);
    sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandPortDisable, 0);
  }
  if (out) {
    zorOmxSetPortFlag(ctx, &ctx->outputPortDef.bPopulated, false);
    sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandPortDisable, 1);
  }
}

void enablePort(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_U32 port) {
  if (!knownPort(port)) {
    sendEvent(handle, ctx, OMX_EventError, OMX_ErrorBadPortIndex, 0);
    return;
  }
  const bool in = port == 0 || port == OMX_ALL, out = port == 1 || port == OMX_ALL;
  const OMX_STATETYPE s = zorOmxState(ctx);
  // In these states the client has not been asked for buffers yet, so enabling completes at once
  // and bPopulated stays unchanged. The later move to Idle does the waiting.
  const bool unallocated = s == OMX_StateLoaded || s == OMX_StateWaitForResources;
  // Compares the counts whatever the enabled flag says, where portPopulated would pass a disabled
  // port straight away.
  auto full = [&](bool input) {
    const PortView v = viewPort(ctx, input);
    return v.count == v.wanted;
  };
  if (!unallocated) {
    if (!waitUntil(ctx, [&] { return (!in || full(true)) && (!out || full(false)); })) {
      sendEvent(handle, ctx, OMX_EventError, OMX_ErrorInsufficientResources, 0);
      return;
    }
    if (in) zorOmxSetPortFlag(ctx, &ctx->inputPortDef.bPopulated, true);
    if (out) zorOmxSetPortFlag(ctx, &ctx->outputPortDef.bPopulated, true);
  }
  if (in) sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandPortEnable, 0);
  if (out) sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandPortEnable, 1);
}

}  // namespace

// Sets the per-run fields to their starting values. omx_ZORDec_ComponentThread does not call this
// itself, so it has to run before the thread's loop uses them.
void zorOmxThreadStart(omxZORDecContext *ctx) {
  ctx->bytesConsumed = 0;
  ctx->PktPcmRawFlag = 0;
  ctx->bExtendFormat = 0;
  ctx->adec_call_flag = 0;
  if (propertyOn("media.libplayer.zoropt0")) {
    ctx->PktPcmRawFlag = 1;
    ctx->adec_call_flag = 1;
  }
  ctx->debugLog = propertyOn("media.omx.audio.debug") ? 1 : 0;
  // Overwritten, not released: anything an earlier run left in the packer must already have gone
  // through threadEnd.
  ctx->hdmiPacker = {};
  ctx->hdmiPacker.state = ZOR_HDMI_PACKER_STATE_CORE;
}

namespace {

void threadEnd(omxZORDecContext *ctx) {
  // The node is written back only if this run had set bExtendFormat; the steps below run in any
  // case.
  if (ctx->bExtendFormat) omxzor_set_sysfs_int(ZOR_NODE_DIGITAL_CODEC, 0);
  zork3_clear_exchange_info();
  HDMI_Aud_ch_Set(2);
  zorOmxCertThreadEnd(ctx);
  zorOmxFileModeEnd(ctx);
  zorOmxHdmiPackerRelease(&ctx->hdmiPacker);
}

void sleepUntilWoken(omxZORDecContext *ctx) {
  pthread_mutex_lock(&ctx->wakeLock);
  // wakeFlag is tested under the lock, so a wake-up that came after the last look at the queue is
  // not lost. A plain `if` is enough, since a spurious return only costs the main loop one more
  // idle round. Whoever sets stopRequested must also signal wakeCond, or a thread already waiting
  // here stays asleep.
  if (!ctx->wakeFlag && !ctx->stopRequested.load()) pthread_cond_wait(&ctx->wakeCond, &ctx->wakeLock);
  ctx->wakeFlag = 0;
  pthread_mutex_unlock(&ctx->wakeLock);
}

}  // namespace

void zorOmxSetPortWait(unsigned checks, unsigned pauseMicros) {
  gWaitChecks.store(checks);
  gWaitPauseMicros.store(pauseMicros);
}

// Takes formatLock itself, so the caller must not be holding it. The flag has to be a field which
// that lock guards.
void zorOmxSetPortFlag(omxZORDecContext *ctx, OMX_BOOL *flag, bool on) {
  pthread_mutex_lock(&ctx->formatLock);
  *flag = on ? OMX_TRUE : OMX_FALSE;
  pthread_mutex_unlock(&ctx->formatLock);
}

bool zorOmxPortFlag(omxZORDecContext *ctx, const OMX_BOOL *flag) {
  pthread_mutex_lock(&ctx->formatLock);
  const bool on = *flag != OMX_FALSE;
  pthread_mutex_unlock(&ctx->formatLock);
  return on;
}

// Reinitialises the parser, puts the client's choices back and drops the capture state. The
// options are copied under formatLock, which is released before the parser is called.
OMX_U32 ResetZORParser(omxZORDecContext *ctx) {
  pthread_mutex_lock(&ctx->formatLock);
  const OMX_U32 substream = ctx->decoderOptions.nSubstreamIndex;
  const OMX_U32 presentation = ctx->decoderOptions.nPresentationIndex;
  pthread_mutex_unlock(&ctx->formatLock);
  ZORDecParser_SAPI_Deinitialize(ctx->parser);
  ZORDecParser_SAPI_Initialize(ctx->parser);
  OMX_U32 result = static_cast<OMX_U32>(ZORDecParser_SAPI_AllowUnalignedSyncWord(ctx->parser));
  // With both indexes zero no selection is made and the result is that of the sync-word call.
  // Otherwise the result of the selection replaces it.
  if (substream != 0 || presentation != 0)
    result = static_cast<OMX_U32>(ZORDecParser_SAPI_SelectAudioPresentation(
        ctx->parser, static_cast<zorUInt32>(substream), static_cast<zorUInt32>(presentation)));
  pthread_mutex_lock(&ctx->formatLock);
  const bool noResync = ctx->decoderOptions.bDigDeliveryParser != 0;
  pthread_mutex_unlock(&ctx->formatLock);
  // Initialize forgets the no-resync mode.
  if (noResync) ZORDecParser_SAPI_SetNoResyncMode(ctx->parser, 1);
  ctx->captureFlags = 0;
  ctx->newInputBuffer = 0;
  ctx->timestampPending = 0;
  ctx->eosDrain = 0;
  // Sub-frames still pending belonged to a frame the reset invalidated.
  ctx->decodeFlags &= ~static_cast<OMX_U32>(ZOR_FRAME_PLAYER_FLAG_MORE);
  // The frame was found by the parser before its reset, so the decode task must not be offered it
  // again.
  ctx->frame = nullptr;
  ctx->frameSize = 0;
  return result;
}

// Rebuilds the frame player from one consistent copy of the options. The settings have to follow
// Initialize, as they configure the fresh instance. The result is that of set_decoder_param alone.
OMX_U32 ResetZORDecoder(omxZORDecContext *ctx) {
  ZOR_OMX_LOG("\n[%s %d]-->", "ResetZORDecoder", __LINE__);
  pthread_mutex_lock(&ctx->formatLock);
  const OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE o = ctx->decoderOptions;
  pthread_mutex_unlock(&ctx->formatLock);
  ZORDecFramePlayerInstance *fp = ctx->framePlayer;
  ZORDecFramePlayer_SAPI_Deinitialize(fp);
  ZORDecFramePlayer_SAPI_Initialize(fp);
  zorOmxApplyBasicSettings(fp, o);
  const OMX_U32 result = set_decoder_param(ctx, nullptr);
  zorOmxApplyTimedSettings(ctx, true);
  // Samples still waiting from before the reset are given up and not played after it.
  ctx->decodeFlags = 0;
  ctx->samplesRemaining = 0;
  ctx->samplesInBlock = 0;
  return result;
}

OMX_U32 omx_ZORDec_ReturnInputBuffer(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header) {
  // A mark aimed at this component is reported at once. One for another component waits in the
  // context, which has room for a single mark, so one already waiting is kept.
  if (header->hMarkTargetComponent) {
    if (header->hMarkTargetComponent == handle)
      sendEvent(handle, ctx, OMX_EventMark, 1, 0, header->pMarkData);
    else if (!ctx->markTarget) {
      // Passed on with the next output buffer.
      ctx->markTarget = header->hMarkTargetComponent;
      ctx->markData = header->pMarkData;
    }
  }
  // The bookkeeping comes before the callback, because the client may reuse or resubmit the header
  // from inside it. The header must not be touched after that call.
  zorOmxBufferReturned(ctx, header);
  if (ctx->callbacks && ctx->callbacks->EmptyBufferDone)
    ctx->callbacks->EmptyBufferDone(handle, static_cast<OMX_COMPONENTTYPE *>(handle)->pApplicationPrivate, header);
  return OMX_ErrorNone;
}

OMX_U32 omx_ZORDec_ReturnOutputBuffer(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header) {
  // The waiting mark leaves with whichever output buffer goes back next, flushed ones included,
  // and is cleared so that it travels once.
  if (ctx->markTarget) {
    header->hMarkTargetComponent = ctx->markTarget;
    header->pMarkData = ctx->markData;
    ctx->markTarget = nullptr;
    ctx->markData = nullptr;
  }
  zorOmxBufferReturned(ctx, header);
  if (ctx->callbacks && ctx->callbacks->FillBufferDone)
    ctx->callbacks->FillBufferDone(handle, static_cast<OMX_COMPONENTTYPE *>(handle)->pApplicationPrivate, header);
  return OMX_ErrorNone;
}

OMX_U32 omx_ZORDec_FlushInputPort(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  ZOR_OMX_LOG("[%s %d]-->\n", "omx_ZORDec_FlushInputPort", __LINE__);
  ResetZORParser(ctx);
  // An end not yet signalled goes with the input it ended.
  ctx->inputEos = 0;
  if (ctx->heldInput) {
    OMX_BUFFERHEADERTYPE *held = ctx->heldInput;
    // Cleared before the callback, so the context no longer refers to a header the client owns
    // again. The held buffer goes back ahead of those still queued.
    ctx->heldInput = nullptr;
    omx_ZORDec_ReturnInputBuffer(handle, ctx, held);
  }
  OMX_BUFFERHEADERTYPE *header;
  while (zorOmxQueuePop(&ctx->inputQueue, &header)) omx_ZORDec_ReturnInputBuffer(handle, ctx, header);
  ZOR_OMX_LOG("[%s %d]-->\n", "omx_ZORDec_FlushInputPort", __LINE__);
  return OMX_ErrorNone;
}

OMX_U32 omx_ZORDec_FlushOutputPort(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  if (ctx->heldOutput) {
    OMX_BUFFERHEADERTYPE *held = ctx->heldOutput;
    ctx->heldOutput = nullptr;
    // outputRoom describes the held buffer and has to go with it. That buffer may be partly
    // filled, so it is closed before its return, while queued ones go back as they are. The
    // decoder is not reset here.
    ctx->outputRoom = 0;
    zorOmxCloseOutput(ctx, held);
    omx_ZORDec_ReturnOutputBuffer(handle, ctx, held);
  }
  OMX_BUFFERHEADERTYPE *header;
  while (zorOmxQueuePop(&ctx->outputQueue, &header)) omx_ZORDec_ReturnOutputBuffer(handle, ctx, header);
  return OMX_ErrorNone;
}

OMX_U32 omx_ZORDec_ProcessMessage(OMX_HANDLETYPE handle, omxZORDecContext *ctx) {
  omxZORDecMessage message;
  // The lock covers only the taking of the message. Handling one can wait for seconds and call the
  // client, and senders must be able to post meanwhile.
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
      // OMX_ALL runs both branches and so gives two completion events, port 0 first.
      if (message.parameter == 0 || message.parameter == OMX_ALL) {
        result = omx_ZORDec_FlushInputPort(handle, ctx);
        if (result == OMX_ErrorNone) sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandFlush, 0);
      }
      if (message.parameter == 1 || message.parameter == OMX_ALL) {
        result = omx_ZORDec_FlushOutputPort(handle, ctx);
        sendEvent(handle, ctx, OMX_EventCmdComplete, OMX_CommandFlush, 1);
      }
      break;
    case OMX_CommandPortDisable:
      disablePort(handle, ctx, message.parameter);
      break;
    case OMX_CommandPortEnable:
      enablePort(handle, ctx, message.parameter);
      break;
    case OMX_CommandMarkBuffer: {
      const auto *mark = static_cast<const OMX_MARKTYPE *>(message.data);
      if (!ctx->markTarget) {
        // The fields are copied out, so nothing refers to message.data once it is dropped below.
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
        // Given straight back rather than lost to the client.
        if (input)
          omx_ZORDec_ReturnInputBuffer(handle, ctx, header);
        else
          omx_ZORDec_ReturnOutputBuffer(handle, ctx, header);
        result = OMX_ErrorInsufficientResources;
      }
      break;
    }
    case OMX_ZORDEC_MSG_PORT_UNPOPULATED: {
      auto *port = static_cast<OMX_PARAM_PORTDEFINITIONTYPE *>(message.data);
      // The event is sent only when the flag goes from true to false, so several such messages in
      // a row give one error.
      if (zorOmxPortFlag(ctx, &port->bPopulated)) {
        zorOmxSetPortFlag(ctx, &port->bPopulated, false);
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
  // Each case leaves by `break` to get here; a return from inside the switch would skip this step.
  zorOmxDropMessageData(message);
  return result;
}

void *omx_ZORDec_ComponentThread(void *handle) {
  omxZORDecContext *ctx = zorOmxContext(handle);
  // The idle test below reads this even when secondary-file mode has kept the output task from
  // running.
  OMX_U32 o = OMX_ZORDEC_RC_EMPTY;
  zorOmxFileModeStart(ctx);
  while (!ctx->stopRequested.load()) {
    const OMX_U32 m = omx_ZORDec_ProcessMessage(handle, ctx);
    if (m == OMX_ZORDEC_RC_STOP) break;
    bool idle = m == OMX_ZORDEC_RC_EMPTY;
    if (zorOmxState(ctx) == OMX_StateExecuting) {
      const OMX_U32 c = omx_ZORDec_CaptureTask(handle, ctx);
      const OMX_U32 d = omx_ZORDec_DecodeTask(handle, ctx);
      // In secondary-file mode o keeps its last value.
      if (!ctx->secondaryFileMode) o = omx_ZORDec_OutputTask(handle, ctx);
      // Sleep is allowed when no message came and either nothing was captured, decoded or left to
      // output, or the decoder waits on pending output while the output task reports empty. In the
      // second case the capture result does not matter, as more input could not move anything on.
      idle = idle && ((c == OMX_ZORDEC_RC_EMPTY && d == OMX_ZORDEC_RC_NO_FRAME &&
                       (o == OMX_ZORDEC_RC_NO_SAMPLES || o == OMX_ZORDEC_RC_EMPTY)) ||
                      (o == OMX_ZORDEC_RC_EMPTY && d == OMX_ZORDEC_RC_OUTPUT_PENDING));
    }
    // Outside Executing the message queue alone decides, so a paused or idle component sleeps
    // between messages.
    if (idle) sleepUntilWoken(ctx);
  }
  threadEnd(ctx);
  return nullptr;
}
