/*
 * Wraps an OMX IL component as an Android soft component. The constructor starts the core, gets
 * the inner handle with the framework's own callbacks and appData, and tells it whether headphones
 * are attached. After that each operation passes its arguments on to the matching entry of that
 * handle through one macro. mInner is the state they share: it is set once in the constructor, and
 * a null there makes them all fail in the same way.
 */
#include "zor_soft_zordec.h"

#include <new>

#include "zor_android_audio_system.h"
#include "zor_omx_log.h"
#include "zor_omx_version.h"
#include "zor_omx_zordec.h"

namespace android {

namespace {

// Wired headset and headphone, Bluetooth SCO headset and A2DP headphones,
// analogue and digital dock headsets.
constexpr audio_devices_t kHeadphoneDevices = 0x192C;

}  // namespace

SoftZORDec::SoftZORDec(const char *name, const OMX_CALLBACKTYPE *callbacks, OMX_PTR appData,
                       OMX_COMPONENTTYPE **component)
    : SimpleSoftOMXComponent(name, callbacks, appData, component) {
  print_version_info();
  OMX_Init();
  OMX_HANDLETYPE inner = nullptr;
  if (OMX_GetHandle(&inner, const_cast<OMX_STRING>(name), appData, const_cast<OMX_CALLBACKTYPE *>(callbacks)) !=
      OMX_ErrorNone) {
    // A constructor can't return an error, so the failure is left for initCheck(). The object
    // still counts as built, so its destructor runs and OMX_Deinit pairs with the OMX_Init above.
    setInitCheck(NO_INIT);
    return;
  }
  mInner = static_cast<OMX_COMPONENTTYPE *>(inner);
  // Asked once, at creation; this class does not follow devices plugged in later. One matching bit
  // in the mask is enough.
  const audio_devices_t devices = AudioSystem::getDevicesForStream(AUDIO_STREAM_MUSIC);
  OMX_U32 headphone = 0;
  if (devices & kHeadphoneDevices) {
    headphone = 1;
    ZOR_OMX_LOGV("[device/0x%x]HeadPhone Device Availabe\n", static_cast<unsigned>(devices));
  } else {
    ZOR_OMX_LOGV("HeadPhone Device not Availabe\n");
  }
  // A refusal is only logged, and the component stays usable.
  const OMX_ERRORTYPE result = mInner->SetParameter(mInner, OMX_IndexParamAudioZORHeadphoneAvailable, &headphone);
  ZOR_OMX_LOG("setParameter():OMX_IndexParamAudioZORHeadphoneAvailable returns 0x%x", static_cast<unsigned>(result));
}

SoftZORDec::~SoftZORDec() {
  // The handle belongs to the core, so it is freed before the core shuts down.
  if (mInner) OMX_FreeHandle(mInner);
  OMX_Deinit();
}

// The handle is passed again as the first argument because the entries are plain C function
// pointers. __VA_OPT__ drops the comma when an entry takes nothing else.
#define ZOR_FORWARD(entry, ...) \
  (mInner ? mInner->entry(mInner __VA_OPT__(, ) __VA_ARGS__) : OMX_ErrorInvalidComponent)

OMX_ERRORTYPE SoftZORDec::sendCommand(OMX_COMMANDTYPE cmd, OMX_U32 param, OMX_PTR data) {
  return ZOR_FORWARD(SendCommand, cmd, param, data);
}
OMX_ERRORTYPE SoftZORDec::getParameter(OMX_INDEXTYPE index, OMX_PTR params) {
  return ZOR_FORWARD(GetParameter, index, params);
}
OMX_ERRORTYPE SoftZORDec::setParameter(OMX_INDEXTYPE index, const OMX_PTR params) {
  return ZOR_FORWARD(SetParameter, index, params);
}
OMX_ERRORTYPE SoftZORDec::getConfig(OMX_INDEXTYPE index, OMX_PTR params) {
  return ZOR_FORWARD(GetConfig, index, params);
}
OMX_ERRORTYPE SoftZORDec::setConfig(OMX_INDEXTYPE index, const OMX_PTR params) {
  return ZOR_FORWARD(SetConfig, index, params);
}
OMX_ERRORTYPE SoftZORDec::getExtensionIndex(const char *name, OMX_INDEXTYPE *index) {
  return ZOR_FORWARD(GetExtensionIndex, const_cast<OMX_STRING>(name), index);
}
OMX_ERRORTYPE SoftZORDec::useBuffer(OMX_BUFFERHEADERTYPE **buffer, OMX_U32 portIndex, OMX_PTR appPrivate,
                                    OMX_U32 size, OMX_U8 *ptr) {
  return ZOR_FORWARD(UseBuffer, buffer, portIndex, appPrivate, size, ptr);
}
OMX_ERRORTYPE SoftZORDec::allocateBuffer(OMX_BUFFERHEADERTYPE **buffer, OMX_U32 portIndex, OMX_PTR appPrivate,
                                         OMX_U32 size) {
  return ZOR_FORWARD(AllocateBuffer, buffer, portIndex, appPrivate, size);
}
OMX_ERRORTYPE SoftZORDec::freeBuffer(OMX_U32 portIndex, OMX_BUFFERHEADERTYPE *buffer) {
  return ZOR_FORWARD(FreeBuffer, portIndex, buffer);
}
OMX_ERRORTYPE SoftZORDec::emptyThisBuffer(OMX_BUFFERHEADERTYPE *buffer) { return ZOR_FORWARD(EmptyThisBuffer, buffer); }
OMX_ERRORTYPE SoftZORDec::fillThisBuffer(OMX_BUFFERHEADERTYPE *buffer) { return ZOR_FORWARD(FillThisBuffer, buffer); }
OMX_ERRORTYPE SoftZORDec::getState(OMX_STATETYPE *state) { return ZOR_FORWARD(GetState, state); }

#undef ZOR_FORWARD

}  // namespace android

android::SoftOMXComponent *createSoftOMXComponent(const char *name, const OMX_CALLBACKTYPE *callbacks,
                                                  OMX_PTR appData, OMX_COMPONENTTYPE **component) {
  ZOR_OMX_LOGV("createSoftOMXComponent called for SoftZORDec");
  // Exceptions, such as a failed allocation, become a null result. A missing inner handle is not
  // one of them: the caller then gets an object and has to check initCheck().
  try {
    return new android::SoftZORDec(name, callbacks, appData, component);
  } catch (...) {
    return nullptr;
  }
}
