/*
 * Builds and tears down the component's context and supplies the ring, queue and message helpers
 * around it. OMX_ZORDec_ComponentInit fills the handle's function table, allocates the context,
 * creates the frame player and parser, reads the options, makes the rings and locks and starts the
 * thread last. When a step after the context allocation fails, releaseContext undoes whatever
 * exists by then. Messages travel through a ring under msgLock, with a wake flag under wakeLock.
 * omx_ZORDec_ComponentDeInit asks the thread to stop, joins it and then goes through the same
 * releaseContext.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "zor_omx_context.h"
#include "zor_omx_log.h"
#include "zor_omx_nodes.h"

// The index is the bit number in a speaker mask, so the order must not change: mask 0x6 has bits 1
// and 2 set and gives ChannelLF and ChannelRF, and ZOR_OMX_SPEAKER_LFE (0x20) is bit 5,
// ChannelLFE. The last entry, index 28, is OMX_AUDIO_ChannelNone and stands for no bit of the
// vendor range.
const OMX_AUDIO_CHANNELTYPE kZorOmxChannelTypes[ZOR_OMX_CHANNEL_TYPES] = {
    OMX_AUDIO_ChannelCF, OMX_AUDIO_ChannelLF, OMX_AUDIO_ChannelRF, OMX_AUDIO_ChannelLS,
    OMX_AUDIO_ChannelRS, OMX_AUDIO_ChannelLFE, OMX_AUDIO_ChannelCS, OMX_AUDIO_ChannelLR,
    OMX_AUDIO_ChannelRR,
    // Bits 9 to 27: the vendor channel values in bit order.
    (OMX_AUDIO_CHANNELTYPE)0x7F000001, (OMX_AUDIO_CHANNELTYPE)0x7F000002, (OMX_AUDIO_CHANNELTYPE)0x7F000003,
    (OMX_AUDIO_CHANNELTYPE)0x7F000004, (OMX_AUDIO_CHANNELTYPE)0x7F000005, (OMX_AUDIO_CHANNELTYPE)0x7F000006,
    (OMX_AUDIO_CHANNELTYPE)0x7F000007, (OMX_AUDIO_CHANNELTYPE)0x7F000008, (OMX_AUDIO_CHANNELTYPE)0x7F000009,
    (OMX_AUDIO_CHANNELTYPE)0x7F00000A, (OMX_AUDIO_CHANNELTYPE)0x7F00000B, (OMX_AUDIO_CHANNELTYPE)0x7F00000C,
    (OMX_AUDIO_CHANNELTYPE)0x7F00000D, (OMX_AUDIO_CHANNELTYPE)0x7F00000E, (OMX_AUDIO_CHANNELTYPE)0x7F00000F,
    (OMX_AUDIO_CHANNELTYPE)0x7F000010, (OMX_AUDIO_CHANNELTYPE)0x7F000011, (OMX_AUDIO_CHANNELTYPE)0x7F000012,
    (OMX_AUDIO_CHANNELTYPE)0x7F000013, OMX_AUDIO_ChannelNone};

namespace {

// Process-wide, not per component: initialisations running at the same time would count into the
// same steps.
std::atomic<unsigned> g_failStep{0};
std::atomic<unsigned> g_stepCount{0};

// A template so that sizeof sees the concrete record type; through a base or void pointer nSize
// would be wrong.
template <typename T>
void setHeader(T &record, const OMX_VERSIONTYPE &version) {
  record.nSize = sizeof record;
  record.nVersion = version;
}

// Index 0 is the input port and any other index an output port. The MIME text is kept as a
// pointer, not copied, so it must outlive the port; the callers pass string literals, which must
// not be written through cMIMEType despite the cast.
void initPort(OMX_PARAM_PORTDEFINITIONTYPE &port, const OMX_VERSIONTYPE &version, OMX_U32 index,
              OMX_U32 bufferSize, const char *mime, OMX_AUDIO_CODINGTYPE coding) {
  setHeader(port, version);
  port.nPortIndex = index;
  port.eDir = index == 0 ? OMX_DirInput : OMX_DirOutput;
  port.nBufferCountActual = 6;
  port.nBufferCountMin = 6;
  port.nBufferSize = bufferSize;
  port.bEnabled = OMX_TRUE;
  port.bPopulated = OMX_FALSE;
  port.eDomain = OMX_PortDomainAudio;
  port.format.audio.cMIMEType = const_cast<char *>(mime);
  port.format.audio.eEncoding = coding;
}

void initialValues(omxZORDecContext *ctx, const OMX_VERSIONTYPE &v, OMX_U32 outputBufferSize) {
  ctx->state = OMX_StateInvalid;
  setHeader(ctx->priorityMgmt, v);
  setHeader(ctx->audioPortParam, v);
  ctx->audioPortParam.nPorts = 2;
  ctx->audioPortParam.nStartPortNumber = 0;
  initPort(ctx->inputPortDef, v, 0, ZOR_OMX_INPUT_BUFFER_SIZE, "audio/zorhd", OMX_AUDIO_CodingZORHD);
  initPort(ctx->outputPortDef, v, 1, outputBufferSize, "audio/pcm", OMX_AUDIO_CodingPCM);
  setHeader(ctx->inputPortFormat, v);
  ctx->inputPortFormat.nPortIndex = 0;
  ctx->inputPortFormat.eEncoding = OMX_AUDIO_CodingZORHD;
  setHeader(ctx->outputPortFormat, v);
  ctx->outputPortFormat.nPortIndex = 1;
  ctx->outputPortFormat.eEncoding = OMX_AUDIO_CodingPCM;
  OMX_AUDIO_PARAM_PCMMODETYPE &pcm = ctx->pcmMode;
  setHeader(pcm, v);
  pcm.nPortIndex = 1;
  pcm.nChannels = 2;
  pcm.eNumData = OMX_NumericalDataSigned;
  pcm.eEndian = OMX_EndianLittle;
  pcm.bInterleaved = OMX_TRUE;
  pcm.nBitPerSample = 16;
  pcm.nSamplingRate = 0;
  pcm.ePCMMode = OMX_AUDIO_PCMModeLinear;
  pcm.eChannelMapping[0] = OMX_AUDIO_ChannelLF;
  pcm.eChannelMapping[1] = OMX_AUDIO_ChannelRF;
  // Bits 1 and 2 of kZorOmxChannelTypes, the same left and right pair as the mapping just above;
  // mask, mapping and nChannels have to agree.
  ctx->speakerMask = 0x6;
  OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &o = ctx->decoderOptions;
  setHeader(o, v);
  o.nPortIndex = 0;
  o.bDialNorm = 1;
  o.nSpkrOut = 2;
  o.nOutputBitWidth = 16;
}

// Rounds the capacity up to a power of two, because the indices wrap with "& (capacity - 1)": 16
// stays 16, while 17 would become 32. The entries start zeroed. On failure entries stays null,
// which the release code accepts.
template <typename Entry>
bool makeRing(Entry *&entries, OMX_U32 &capacity) {
  if (zorOmxResourceStepFails()) return false;
  capacity = 1;
  while (capacity < ZOR_OMX_RING_CAPACITY) capacity <<= 1;
  entries = static_cast<Entry *>(std::calloc(capacity, sizeof(Entry)));
  return entries != nullptr;
}

// The made flag is set only after a successful init, so that releaseContext never destroys a mutex
// that was not initialised.
bool makeMutex(pthread_mutex_t &m, bool &made) {
  if (zorOmxResourceStepFails() || pthread_mutex_init(&m, nullptr) != 0) return false;
  made = true;
  return true;
}

// Walks the live entries from read onwards, wrapping at the capacity: with capacity 16, read 14
// and count 4 it visits 14, 15, 0 and 1. The header is freed in each case, the data only when the
// entry owns it; otherwise the memory is left to its supplier.
void freeTable(omxZORDecBufferTable &table) {
  if (!table.entries) return;
  for (OMX_U32 n = 0; n < table.count; ++n) {
    omxZORDecBufferEntry &e = table.entries[(table.read + n) & (table.capacity - 1)];
    if (e.ownsData) std::free(e.header->pBuffer);
    std::free(e.header);
  }
  std::free(table.entries);
  table.entries = nullptr;
}

// Releases whatever of the context exists; the thread must have ended.
void releaseContext(omxZORDecContext *ctx) {
  // Messages still waiting are taken out first, since a mark's copied data would leak if the ring
  // alone were freed. No lock is needed once the thread has ended.
  if (ctx->msgEntries) {
    omxZORDecMessage message;
    while (zorOmxRingTake(ctx, &message)) zorOmxDropMessageData(message);
    std::free(ctx->msgEntries);
  }
  if (ctx->msgLockMade) pthread_mutex_destroy(&ctx->msgLock);
  if (ctx->wakeCondMade) pthread_cond_destroy(&ctx->wakeCond);
  if (ctx->wakeLockMade) pthread_mutex_destroy(&ctx->wakeLock);
  if (ctx->formatLockMade) pthread_mutex_destroy(&ctx->formatLock);
  if (ctx->bufferLockMade) pthread_mutex_destroy(&ctx->bufferLock);
  // The queues only point to headers; the headers themselves are freed once, through the buffer
  // tables below.
  std::free(ctx->inputQueue.entries);
  std::free(ctx->outputQueue.entries);
  freeTable(ctx->inputBuffers);
  freeTable(ctx->outputBuffers);
  if (ctx->framePlayer) ZORDecFramePlayer_SAPI_Destroy(ctx->framePlayer);
  if (ctx->parser) ZORDecParser_SAPI_Destroy(ctx->parser);
  std::free(ctx->prawBuf);
  delete ctx;
}

// Stops at the first failure and cleans nothing up itself: the made flags and null pointers tell
// releaseContext how far it came.
bool makeRingsAndLocks(omxZORDecContext *ctx) {
  if (!makeRing(ctx->msgEntries, ctx->msgCapacity)) return false;
  if (!makeMutex(ctx->msgLock, ctx->msgLockMade)) return false;
  ctx->wakeFlag = 0;
  if (zorOmxResourceStepFails() || pthread_cond_init(&ctx->wakeCond, nullptr) != 0) return false;
  ctx->wakeCondMade = true;
  if (!makeMutex(ctx->wakeLock, ctx->wakeLockMade)) return false;
  if (!makeMutex(ctx->formatLock, ctx->formatLockMade)) return false;
  if (!makeMutex(ctx->bufferLock, ctx->bufferLockMade)) return false;
  if (!makeRing(ctx->inputQueue.entries, ctx->inputQueue.capacity)) return false;
  if (!makeRing(ctx->outputQueue.entries, ctx->outputQueue.capacity)) return false;
  if (!makeRing(ctx->inputBuffers.entries, ctx->inputBuffers.capacity)) return false;
  return makeRing(ctx->outputBuffers.entries, ctx->outputBuffers.capacity);
}

}  // namespace

// Restarts the count, so k is relative to this call: k = 1 makes the context allocation of the
// next initialisation fail.
void zorOmxFailResourceStep(unsigned k) {
  g_stepCount.store(0);
  g_failStep.store(k);
}

// While k is 0 the count does not move. Otherwise each call counts as one step and just the k-th
// reports failure: with k = 3 the third call sees 2 + 1 == 3, and later calls succeed again.
bool zorOmxResourceStepFails() {
  const unsigned k = g_failStep.load();
  return k != 0 && g_stepCount.fetch_add(1) + 1 == k;
}

// Fullness is judged by msgCount, because read and write indices are equal both when the ring is
// empty and when it is full. With capacity 16 the write index goes from 15 to (15 + 1) & 15 = 0.
int zorOmxRingPost(omxZORDecContext *ctx, OMX_U32 command, OMX_U32 parameter, OMX_PTR data) {
  if (ctx->msgCount >= ctx->msgCapacity) return 0;
  ctx->msgEntries[ctx->msgWrite] = {command, parameter, data};
  ctx->msgWrite = (ctx->msgWrite + 1) & (ctx->msgCapacity - 1);
  ++ctx->msgCount;
  return 1;
}

// On an empty ring *message is left untouched, so callers must check the result before using it.
int zorOmxRingTake(omxZORDecContext *ctx, omxZORDecMessage *message) {
  if (ctx->msgCount == 0) return 0;
  *message = ctx->msgEntries[ctx->msgRead];
  ctx->msgRead = (ctx->msgRead + 1) & (ctx->msgCapacity - 1);
  --ctx->msgCount;
  return 1;
}

// A queue whose ring was not made has capacity 0 and so reports itself full before entries is
// touched.
int zorOmxQueuePush(omxZORDecBufferQueue *queue, OMX_BUFFERHEADERTYPE *header) {
  if (queue->count >= queue->capacity) return 0;
  queue->entries[queue->write] = header;
  queue->write = (queue->write + 1) & (queue->capacity - 1);
  ++queue->count;
  return 1;
}

int zorOmxQueuePop(omxZORDecBufferQueue *queue, OMX_BUFFERHEADERTYPE **header) {
  if (queue->count == 0) return 0;
  *header = queue->entries[queue->read];
  queue->read = (queue->read + 1) & (queue->capacity - 1);
  --queue->count;
  return 1;
}

// The message is in the ring before the flag is raised, so a thread that wakes finds it there. The
// two locks are taken one after the other, never nested. When the ring is full, data is neither
// stored nor freed here and stays with the caller.
OMX_ERRORTYPE zorOmxPostMessage(omxZORDecContext *ctx, OMX_U32 command, OMX_U32 parameter, OMX_PTR data) {
  pthread_mutex_lock(&ctx->msgLock);
  const int posted = zorOmxRingPost(ctx, command, parameter, data);
  pthread_mutex_unlock(&ctx->msgLock);
  pthread_mutex_lock(&ctx->wakeLock);
  ctx->wakeFlag = 1;
  pthread_mutex_unlock(&ctx->wakeLock);
  // Signalled after the unlock: a thread woken under the lock would block on
  // it at once (two more switches when both share a core). The flag, set
  // under the lock, keeps the wake from being lost.
  pthread_cond_signal(&ctx->wakeCond);
  return posted ? OMX_ErrorNone : OMX_ErrorInsufficientResources;
}

// Only a mark message owns its data; for other commands the pointer is left alone.
void zorOmxDropMessageData(const omxZORDecMessage &message) {
  if (message.command == OMX_CommandMarkBuffer) delete static_cast<OMX_MARKTYPE *>(message.data);
}

extern "C" OMX_ERRORTYPE OMX_ZORDec_ComponentInit(OMX_HANDLETYPE hComponent) {
  if (!hComponent) return OMX_ErrorBadParameter;
  OMX_COMPONENTTYPE *handle = static_cast<OMX_COMPONENTTYPE *>(hComponent);
  const int digitalRaw = omxzor_get_sysfs_int(ZOR_NODE_DIGITAL_RAW);

  // The version has to be filled in before initialValues, which copies it into the parameter
  // records.
  handle->nSize = sizeof *handle;
  handle->nVersion.s.nVersionMajor = 1;
  handle->nVersion.s.nVersionMinor = 1;
  handle->nVersion.s.nRevision = 2;
  handle->nVersion.s.nStep = 0;
  handle->GetComponentVersion = omx_ZORDec_GetComponentVersion;
  handle->SendCommand = omx_ZORDec_SendCommand;
  handle->GetParameter = omx_ZORDec_GetParameter;
  handle->SetParameter = omx_ZORDec_SetParameter;
  handle->GetConfig = omx_ZORDec_GetConfig;
  handle->SetConfig = omx_ZORDec_SetConfig;
  handle->GetExtensionIndex = omx_ZORDec_GetExtensionIndex;
  handle->GetState = omx_ZORDec_GetState;
  handle->ComponentTunnelRequest = omx_ZORDec_ComponentTunnelRequest;
  handle->UseBuffer = omx_ZORDec_UseBuffer;
  handle->AllocateBuffer = omx_ZORDec_AllocateBuffer;
  handle->FreeBuffer = omx_ZORDec_FreeBuffer;
  handle->EmptyThisBuffer = omx_ZORDec_EmptyThisBuffer;
  handle->FillThisBuffer = omx_ZORDec_FillThisBuffer;
  handle->SetCallbacks = omx_ZORDec_SetCallbacks;
  handle->ComponentDeInit = omx_ZORDec_ComponentDeInit;
  handle->UseEGLImage = omx_ZORDec_UseEGLImage;
  handle->ComponentRoleEnum = omx_ZORDec_ComponentRoleEnum;

  omxZORDecContext *ctx = zorOmxResourceStepFails() ? nullptr : new (std::nothrow) omxZORDecContext{};
  if (!ctx) return OMX_ErrorInsufficientResources;
  // Must be set before the thread is created: the thread receives only the handle and reaches the
  // context through it.
  handle->pComponentPrivate = ctx;
  initialValues(ctx, handle->nVersion,
                digitalRaw == 2 ? ZOR_OMX_OUTPUT_BUFFER_SIZE_HBR : ZOR_OMX_OUTPUT_BUFFER_SIZE);

  bool ok = !zorOmxResourceStepFails() && ZORDecFramePlayer_SAPI_Create(&ctx->framePlayer) >= 0;
  if (!ok) ctx->framePlayer = nullptr;  // a failed creation returns nothing
  if (ok) {
    // The thread's start settings are made before any client call can
    // change them (SetParameter sets PktPcmRawFlag and bExtendFormat).
    zorOmxThreadStart(ctx);
    ok = !zorOmxResourceStepFails() && ZORDecParser_SAPI_Create(&ctx->parser) >= 0;
    if (!ok) ctx->parser = nullptr;
  }

  // Cleared before the options are read, since these hold the option line's session flags and
  // timed settings; clearing them afterwards would lose what the options set.
  ctx->dump_wav_flag_cert = 0;
  ctx->sec_dec_flag = 0;
  ctx->ParaSetNum = 0;
  std::memset(ctx->ParaSetDuringDecing, 0, sizeof ctx->ParaSetDuringDecing);
  zorOmxReadDecoderOptions(ctx, digitalRaw);

  if (ok) ok = makeRingsAndLocks(ctx);
  // After the locks exist: the options are read under formatLock.
  if (ok) set_decoder_param(ctx, ctx->dump_wav_flag_cert ? nullptr : ctx->framePlayer);
  if (ok) {
    // Started last, when the players, rings and locks it works with exist. That also lets the
    // failure path below release the context without a join, as no thread is running then.
    ok = !zorOmxResourceStepFails() &&
         pthread_create(&ctx->thread, nullptr, omx_ZORDec_ComponentThread, hComponent) == 0;
    ctx->threadStarted = ok;
  }
  if (!ok) {
    releaseContext(ctx);
    handle->pComponentPrivate = nullptr;
    return OMX_ErrorInsufficientResources;
  }
  // The thread may already be running and can read OMX_StateInvalid until this store.
  zorOmxSetState(ctx, OMX_StateLoaded);
  return OMX_ErrorNone;
}

// Blocks until the decoder thread has ended. A handle without a context counts as success, so a
// repeated call on the same handle does nothing, as pComponentPrivate is cleared at the end.
OMX_ERRORTYPE omx_ZORDec_ComponentDeInit(OMX_HANDLETYPE hComponent) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_ComponentDeInit", hComponent);
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorNone;
  // The flag reaches the thread also when the ring has no room for the stop.
  ctx->stopRequested.store(true);
  zorOmxPostMessage(ctx, OMX_ZORDEC_MSG_STOP, 0, nullptr);
  // The join must come before the release, because the thread uses the context, its locks and its
  // buffers until it returns.
  if (ctx->threadStarted) pthread_join(ctx->thread, nullptr);
  releaseContext(ctx);
  static_cast<OMX_COMPONENTTYPE *>(hComponent)->pComponentPrivate = nullptr;
  return OMX_ErrorNone;
}
