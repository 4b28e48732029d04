// The component's capture, decode and output tasks on the calling thread
// (the component stays in Loaded, so its own thread only sleeps). The first
// four bytes choose the mode and how input and output buffers are cut,
// placed and sized; the rest is the stream. Buffers are allocated to their
// exact size, so a write or read outside one is caught; the passes must end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zor_omx_context.h"

namespace {

struct Returned {
  std::vector<OMX_BUFFERHEADERTYPE *> outputs;
};

OMX_ERRORTYPE onEvent(OMX_HANDLETYPE, OMX_PTR, OMX_EVENTTYPE, OMX_U32, OMX_U32, OMX_PTR) { return OMX_ErrorNone; }
OMX_ERRORTYPE onEmptyDone(OMX_HANDLETYPE, OMX_PTR, OMX_BUFFERHEADERTYPE *) { return OMX_ErrorNone; }
OMX_ERRORTYPE onFillDone(OMX_HANDLETYPE, OMX_PTR app, OMX_BUFFERHEADERTYPE *h) {
  static_cast<Returned *>(app)->outputs.push_back(h);
  return OMX_ErrorNone;
}

OMX_BUFFERHEADERTYPE *newHeader(OMX_U32 size) {
  auto *h = static_cast<OMX_BUFFERHEADERTYPE *>(std::calloc(1, sizeof(OMX_BUFFERHEADERTYPE)));
  h->pBuffer = static_cast<OMX_U8 *>(std::malloc(size ? size : 1));
  h->nAllocLen = size;
  return h;
}

void freeHeader(OMX_BUFFERHEADERTYPE *h) {
  std::free(h->pBuffer);
  std::free(h);
}

uint32_t next(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const uint8_t mode = data[0];
  uint32_t rng = data[1] | (static_cast<uint32_t>(data[2]) << 8);
  const uint8_t outSel = data[3];
  const uint8_t *stream = data + 4;
  const size_t streamBytes = size - 4;

  OMX_COMPONENTTYPE handle;
  std::memset(&handle, 0, sizeof handle);
  if (OMX_ZORDec_ComponentInit(&handle) != OMX_ErrorNone) return 0;
  Returned returned;
  OMX_CALLBACKTYPE callbacks = {onEvent, onEmptyDone, onFillDone};
  handle.SetCallbacks(&handle, &callbacks, &returned);
  omxZORDecContext *ctx = zorOmxContext(&handle);
  ctx->PktPcmRawFlag = mode & 1;
  pthread_mutex_lock(&ctx->formatLock);
  ctx->decoderOptions.MultPCMOutMode = (mode >> 1) & 1;
  if (mode & 4) ctx->decoderOptions.nSpkrOut = 0;
  if (mode & 8) ctx->decoderOptions.nOutputBitWidth = 24;
  pthread_mutex_unlock(&ctx->formatLock);
  ResetZORParser(ctx);
  ResetZORDecoder(ctx);

  // Output buffers of one size: from under one sample frame to the full size.
  static const OMX_U32 kOutSizes[] = {1, 5, 100, 4099, 32776, ZOR_OMX_OUTPUT_BUFFER_SIZE};
  const OMX_U32 outSize = kOutSizes[outSel % 6];
  std::vector<OMX_BUFFERHEADERTYPE *> outputs, inputs;
  for (int k = 0; k < 4; ++k) {
    OMX_BUFFERHEADERTYPE *h = newHeader(outSize);
    h->nOffset = (outSel >> 3) % (outSize + 1);
    outputs.push_back(h);
    zorOmxQueuePush(&ctx->outputQueue, h);
  }
  // Input buffers: the stream cut at random, each at a random offset; the
  // end flag on the last or on an extra empty buffer.
  for (size_t pos = 0; pos < streamBytes;) {
    const size_t n = 1 + next(rng) % (mode & 16 ? 64 : 5000);
    const size_t take = n < streamBytes - pos ? n : streamBytes - pos;
    const OMX_U32 offset = next(rng) % 16;
    OMX_BUFFERHEADERTYPE *h = newHeader(static_cast<OMX_U32>(offset + take));
    std::memcpy(h->pBuffer + offset, stream + pos, take);
    h->nOffset = offset;
    h->nFilledLen = take;
    pos += take;
    inputs.push_back(h);
  }
  if (inputs.empty() || (mode & 32)) inputs.push_back(newHeader(0));
  inputs.back()->nFlags = OMX_BUFFERFLAG_EOS;

  size_t fed = 0;
  // Every pass that makes progress consumes input or writes samples, so
  // their number is bounded by the stream; output buffers too small for one
  // sample frame make none, and the run ends after a few such passes.
  const size_t limit = 64 + streamBytes * 8;
  size_t passes = 0, still = 0;
  for (; passes < limit && still < 4; ++passes) {
    const uint64_t consumed = ctx->bytesConsumed;
    const OMX_U32 remaining = ctx->samplesRemaining;
    const size_t fedBefore = fed;
    bool wrote = false;
    while (fed < inputs.size() && ctx->inputQueue.count < ZOR_OMX_MAX_BUFFERS)
      zorOmxQueuePush(&ctx->inputQueue, inputs[fed++]);
    const OMX_U32 c = omx_ZORDec_CaptureTask(&handle, ctx);
    const OMX_U32 d = omx_ZORDec_DecodeTask(&handle, ctx);
    const OMX_U32 o = omx_ZORDec_OutputTask(&handle, ctx);
    for (OMX_BUFFERHEADERTYPE *h : returned.outputs) {
      if (h->nOffset + h->nFilledLen > h->nAllocLen) __builtin_trap();
      wrote |= h->nFilledLen != 0;
      h->nFilledLen = 0;
      h->nFlags = 0;
      zorOmxQueuePush(&ctx->outputQueue, h);
    }
    returned.outputs.clear();
    const bool idle = c == OMX_ZORDEC_RC_EMPTY && d == OMX_ZORDEC_RC_NO_FRAME &&
                      (o == OMX_ZORDEC_RC_NO_SAMPLES || o == OMX_ZORDEC_RC_EMPTY);
    if (idle && fed == inputs.size() && !ctx->inputEos) break;
    const bool progress = wrote || consumed != ctx->bytesConsumed || remaining != ctx->samplesRemaining ||
                          fedBefore != fed;
    still = progress ? 0 : still + 1;
  }
  if (passes == limit) __builtin_trap();  // the tasks did not come to rest
  // Give back what the tasks hold before the component goes.
  omx_ZORDec_FlushInputPort(&handle, ctx);
  omx_ZORDec_FlushOutputPort(&handle, ctx);
  handle.ComponentDeInit(&handle);
  for (auto *h : inputs) freeHeader(h);
  for (auto *h : outputs) freeHeader(h);
  return 0;
}
