// Command submission and the buffer calls: they only check, record and post
// messages; the decoder thread acts on them.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zor_omx_context.h"
#include "zor_omx_log.h"

namespace {

// Fills the index of the direction a header does not serve. newBuffer writes it and handIn demands
// it, so an output header passed to EmptyThisBuffer is refused.
constexpr OMX_U32 kNoPort = 0xFFFFFFFEu;

// Pairs a port's definition with its buffer table, so the calls below need no branch on direction.
// Both pointers lead into the context and are not owned.
struct Port {
  OMX_PARAM_PORTDEFINITIONTYPE *def;
  omxZORDecBufferTable *table;
};

bool findPort(omxZORDecContext *ctx, OMX_U32 index, Port *port) {
  if (ctx->inputPortDef.nPortIndex == index) {
    *port = {&ctx->inputPortDef, &ctx->inputBuffers};
    return true;
  }
  if (ctx->outputPortDef.nPortIndex == index) {
    *port = {&ctx->outputPortDef, &ctx->outputBuffers};
    return true;
  }
  return false;
}

// The caller must hold bufferLock, and may use the result only while holding it, since other calls
// move entries about. The mask wraps the ring and needs a capacity that is a power of two: with
// capacity 8, read 6 and n 3, the slot is 9 & 7 = 1.
omxZORDecBufferEntry *findEntry(omxZORDecBufferTable &table, const OMX_BUFFERHEADERTYPE *header) {
  for (OMX_U32 n = 0; n < table.count; ++n) {
    omxZORDecBufferEntry &e = table.entries[(table.read + n) & (table.capacity - 1)];
    if (e.header == header) return &e;
  }
  return nullptr;
}

// Shared by UseBuffer and AllocateBuffer: checks the request, builds the header outside the lock,
// then enters it in the port's table. *out is written only on success.
OMX_ERRORTYPE newBuffer(OMX_HANDLETYPE hComponent, OMX_BUFFERHEADERTYPE **out, OMX_U32 portIndex,
                        OMX_PTR appPrivate, OMX_U32 size, OMX_U8 *clientBuffer, bool allocate) {
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorInvalidComponent;
  if (!out || (!allocate && !clientBuffer)) return OMX_ErrorBadParameter;
  Port port;
  if (!findPort(ctx, portIndex, &port)) return OMX_ErrorBadParameter;
  if (!zorOmxPortFlag(ctx, &port.def->bEnabled)) return OMX_ErrorIncorrectStateOperation;
  // Size and count are read under one lock, so they belong to the same port format.
  pthread_mutex_lock(&ctx->formatLock);
  const OMX_U32 wantedSize = port.def->nBufferSize, wantedCount = port.def->nBufferCountActual;
  pthread_mutex_unlock(&ctx->formatLock);
  if (size < wantedSize) return OMX_ErrorBadParameter;
  pthread_mutex_lock(&ctx->bufferLock);
  const OMX_U32 held = port.table->count;
  pthread_mutex_unlock(&ctx->bufferLock);
  // The client may register no more buffers than the port's actual count, even if the ring has
  // space left.
  if (held >= wantedCount) return OMX_ErrorBadParameter;

  auto *header = static_cast<OMX_BUFFERHEADERTYPE *>(std::calloc(1, sizeof(OMX_BUFFERHEADERTYPE)));
  OMX_U8 *data = clientBuffer;
  // A size of 0 still asks for one byte, because calloc may return null for zero bytes and that
  // would look like a failure.
  if (header && allocate) data = static_cast<OMX_U8 *>(std::calloc(size ? size : 1, 1));
  if (!header || !data) {
    // Data is allocated only after the header succeeded, so there is never component data to free
    // here; a client's buffer stays the client's.
    std::free(header);
    return OMX_ErrorInsufficientResources;
  }
  header->nSize = sizeof *header;
  header->nVersion = port.def->nVersion;
  header->pBuffer = data;
  header->nAllocLen = size;
  header->pAppPrivate = appPrivate;
  const bool input = port.def->eDir == OMX_DirInput;
  header->nInputPortIndex = input ? portIndex : kNoPort;
  header->nOutputPortIndex = input ? kNoPort : portIndex;

  pthread_mutex_lock(&ctx->bufferLock);
  omxZORDecBufferTable &table = *port.table;
  // Tested under the same lock as the write: other calls may have added entries since the count
  // was read, and a full ring must not be overwritten.
  const bool room = table.count < table.capacity;
  if (room) {
    // The second value records who owns the data, which tells FreeBuffer whether to free it. The
    // third starts at 0: the client holds the new buffer.
    table.entries[table.write] = {header, allocate ? 1u : 0u, 0u};
    table.write = (table.write + 1) & (table.capacity - 1);
    ++table.count;
  }
  pthread_mutex_unlock(&ctx->bufferLock);
  if (!room) {
    if (allocate) std::free(data);
    std::free(header);
    return OMX_ErrorInsufficientResources;
  }
  *out = header;
  return OMX_ErrorNone;
}

// Checks a header handed in on `port` and marks it as the component's.
OMX_ERRORTYPE handIn(omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header, bool input) {
  const OMX_PARAM_PORTDEFINITIONTYPE &def = input ? ctx->inputPortDef : ctx->outputPortDef;
  // Port and state are tested before the header, so a null header on a disabled port gives the
  // state error, not the parameter error.
  if (!zorOmxPortFlag(ctx, &def.bEnabled) || (zorOmxState(ctx) != OMX_StateExecuting && zorOmxState(ctx) != OMX_StatePause))
    return OMX_ErrorIncorrectStateOperation;
  if (!header) return OMX_ErrorBadParameter;
  if (header->nSize != sizeof *header || header->nVersion.s.nVersionMajor != 1 ||
      header->nVersion.s.nVersionMinor > 1)
    return OMX_ErrorBadParameter;
  // Input is port 0 and output port 1; the opposite index must still hold what newBuffer put
  // there.
  if (input ? (header->nInputPortIndex != 0 || header->nOutputPortIndex != kNoPort)
            : (header->nOutputPortIndex != 1 || header->nInputPortIndex != kNoPort))
    return OMX_ErrorBadPortIndex;
  pthread_mutex_lock(&ctx->bufferLock);
  // Search and mark happen under one lock, so of two calls handing in the same header only one can
  // pass.
  omxZORDecBufferEntry *entry = findEntry(input ? ctx->inputBuffers : ctx->outputBuffers, header);
  // Only a header of this port's table, not already with the component, and
  // whose filled range lies inside its buffer (the output room too).
  bool ok = entry && !entry->withComponent && header->pBuffer && header->nOffset <= header->nAllocLen;
  // nOffset is already known not to exceed nAllocLen, so the subtraction cannot wrap, while adding
  // offset and length could. With nAllocLen 4096 and nOffset 96, up to 4000 filled bytes pass.
  if (ok && input) ok = header->nFilledLen <= header->nAllocLen - header->nOffset;
  if (ok) entry->withComponent = 1;
  pthread_mutex_unlock(&ctx->bufferLock);
  return ok ? OMX_ErrorNone : OMX_ErrorBadParameter;
}

// The header is marked before the message is posted. The other way round, the decoder thread could
// give the buffer back first, and the late mark would then stay on it.
OMX_ERRORTYPE handInAndPost(omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header, bool input) {
  if (!ctx) return OMX_ErrorInvalidComponent;
  OMX_ERRORTYPE result = handIn(ctx, header, input);
  if (result != OMX_ErrorNone) return result;
  result = zorOmxPostMessage(ctx, input ? OMX_ZORDEC_MSG_EMPTY_BUFFER : OMX_ZORDEC_MSG_FILL_BUFFER, 0, header);
  // Nothing was queued, so the mark is undone; otherwise the client could neither hand the buffer
  // in again nor free it.
  if (result != OMX_ErrorNone) zorOmxBufferReturned(ctx, header);
  return result;
}

}  // namespace

// Clears the mark that handIn set, after which the header may be handed in again or freed. The
// header is only compared, not read, and one found in neither table changes nothing.
void zorOmxBufferReturned(omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header) {
  pthread_mutex_lock(&ctx->bufferLock);
  omxZORDecBufferEntry *entry = findEntry(ctx->inputBuffers, header);
  if (!entry) entry = findEntry(ctx->outputBuffers, header);
  if (entry) entry->withComponent = 0;
  pthread_mutex_unlock(&ctx->bufferLock);
}

// Success means that the command was queued, not that it was carried out. Arguments are checked
// here because the client can be told of an error directly only before the post.
OMX_ERRORTYPE omx_ZORDec_SendCommand(OMX_HANDLETYPE hComponent, OMX_COMMANDTYPE command, OMX_U32 param,
                                     OMX_PTR data) {
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorInvalidComponent;
  if (zorOmxState(ctx) == OMX_StateInvalid) return OMX_ErrorInvalidState;
  OMX_PTR messageData = nullptr;
  switch (command) {
    case OMX_CommandStateSet:
      // A state the thread would never reach.
      if (param > OMX_StateWaitForResources) return OMX_ErrorBadParameter;
      break;
    case OMX_CommandFlush:
      if (param != 0 && param != 1 && param != OMX_ALL) return OMX_ErrorBadPortIndex;
      break;
    case OMX_CommandPortDisable:
    case OMX_CommandPortEnable: {
      const bool enable = command == OMX_CommandPortEnable;
      // The flag changes at once, ahead of the thread's handling of the message, so buffer calls
      // made right after a disable already see the port as disabled.
      if (param == 0 || param == OMX_ALL) zorOmxSetPortFlag(ctx, &ctx->inputPortDef.bEnabled, enable);
      if (param == 1 || param == OMX_ALL) zorOmxSetPortFlag(ctx, &ctx->outputPortDef.bEnabled, enable);
      break;
    }
    case OMX_CommandMarkBuffer:
      // Marks are accepted on the input port only.
      if (param != 0) return OMX_ErrorBadPortIndex;
      if (!data) return OMX_ErrorBadParameter;
      // The client's mark may be gone by the time the thread reads it.
      messageData = new (std::nothrow) OMX_MARKTYPE(*static_cast<const OMX_MARKTYPE *>(data));
      if (!messageData) return OMX_ErrorInsufficientResources;
      break;
    default:
      return OMX_ErrorUnsupportedIndex;
  }
  const OMX_ERRORTYPE result = zorOmxPostMessage(ctx, command, param, messageData);
  // The thread will not receive this message, so the copied mark it may carry has to be disposed
  // of here.
  if (result != OMX_ErrorNone) zorOmxDropMessageData({static_cast<OMX_U32>(command), param, messageData});
  return result;
}

OMX_ERRORTYPE omx_ZORDec_UseBuffer(OMX_HANDLETYPE hComponent, OMX_BUFFERHEADERTYPE **header, OMX_U32 port,
                                   OMX_PTR appPrivate, OMX_U32 size, OMX_U8 *buffer) {
  return newBuffer(hComponent, header, port, appPrivate, size, buffer, false);
}

OMX_ERRORTYPE omx_ZORDec_AllocateBuffer(OMX_HANDLETYPE hComponent, OMX_BUFFERHEADERTYPE **header, OMX_U32 port,
                                        OMX_PTR appPrivate, OMX_U32 size) {
  ZOR_OMX_LOG("%s hComponent = %p\n", "omx_ZORDec_AllocateBuffer", hComponent);
  return newBuffer(hComponent, header, port, appPrivate, size, nullptr, true);
}

// Takes the entry out of the ring under the lock, frees the memory after unlocking, and tells the
// thread when the port has no buffers left.
OMX_ERRORTYPE omx_ZORDec_FreeBuffer(OMX_HANDLETYPE hComponent, OMX_U32 portIndex, OMX_BUFFERHEADERTYPE *header) {
  omxZORDecContext *ctx = zorOmxContext(hComponent);
  if (!ctx) return OMX_ErrorInvalidComponent;
  if (!header) return OMX_ErrorBadParameter;
  Port port;
  if (!findPort(ctx, portIndex, &port)) return OMX_ErrorBadParameter;
  // An enabled port may lose buffers only in the idle state; a disabled one in any state.
  if (zorOmxPortFlag(ctx, &port.def->bEnabled) && zorOmxState(ctx) != OMX_StateIdle) return OMX_ErrorIncorrectStateOperation;

  pthread_mutex_lock(&ctx->bufferLock);
  omxZORDecBufferTable &table = *port.table;
  omxZORDecBufferEntry *entry = findEntry(table, header);
  // A header the thread still holds stays alive until it is given back.
  const bool found = entry && !entry->withComponent;
  // A copy of the entry, since its slot in the ring may be overwritten before the memory is freed.
  omxZORDecBufferEntry dropped{};
  if (found) {
    // Once around the ring: the freed entry leaves, the others keep their order.
    const OMX_U32 n = table.count;
    // The loop runs over the count taken beforehand, as table.count changes inside it. Each entry
    // is copied out and read advanced before the write, so even a full ring has a free slot.
    // Freeing B from A, B, C leaves A, C.
    for (OMX_U32 k = 0; k < n; ++k) {
      const omxZORDecBufferEntry e = table.entries[table.read];
      table.read = (table.read + 1) & (table.capacity - 1);
      --table.count;
      if (e.header == header) {
        dropped = e;
        continue;
      }
      table.entries[table.write] = e;
      table.write = (table.write + 1) & (table.capacity - 1);
      ++table.count;
    }
  }
  // Read while the lock is held, so it describes the table as this removal left it.
  const bool empty = table.count == 0;
  pthread_mutex_unlock(&ctx->bufferLock);
  if (!found) return OMX_ErrorBadParameter;
  if (dropped.ownsData) std::free(dropped.header->pBuffer);
  std::free(dropped.header);
  // The header is already freed here, so an error from the post does not mean that the buffer
  // still exists.
  if (empty) return zorOmxPostMessage(ctx, OMX_ZORDEC_MSG_PORT_UNPOPULATED, portIndex, port.def);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE omx_ZORDec_EmptyThisBuffer(OMX_HANDLETYPE hComponent, OMX_BUFFERHEADERTYPE *header) {
  return handInAndPost(zorOmxContext(hComponent), header, true);
}

OMX_ERRORTYPE omx_ZORDec_FillThisBuffer(OMX_HANDLETYPE hComponent, OMX_BUFFERHEADERTYPE *header) {
  return handInAndPost(zorOmxContext(hComponent), header, false);
}
