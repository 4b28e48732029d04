/*
 * Routes C calls on an OpenMAX handle to C++ virtual methods. The constructor fills the handle's
 * function table with static wrappers and stores the object's address beside them; each wrapper
 * reads that address back and calls the matching virtual with the same arguments. A derived
 * component supplies behaviour by overriding, and a slot it leaves alone answers with an error
 * code. The handle lies inside the object, so it lives exactly as long as the object.
 */
#include "zor_android_soft_omx.h"

#include <cstring>

namespace android {

// Callbacks and appData are kept as plain pointers, so what they point to must outlive their use
// by the component. A null name becomes empty text, because std::string cannot be built from null.
SoftOMXComponent::SoftOMXComponent(const char *name, const OMX_CALLBACKTYPE *callbacks, OMX_PTR appData,
                                   OMX_COMPONENTTYPE **component)
    : name_(name ? name : ""), callbacks_(callbacks), appData_(appData) {
  // Zeroed first, so that any entry of the table not set below is a null pointer and not a stray
  // address.
  std::memset(&component_, 0, sizeof component_);
  component_.nSize = sizeof component_;
  component_.nVersion.s.nVersionMajor = 1;
  component_.nVersion.s.nVersionMinor = 0;
  // self() casts this back to SoftOMXComponent, so the field must keep holding a pointer of
  // exactly that type; a derived class that reuses it would break every wrapper.
  component_.pComponentPrivate = this;
  component_.SendCommand = SendCommandWrapper;
  component_.GetParameter = GetParameterWrapper;
  component_.SetParameter = SetParameterWrapper;
  component_.GetConfig = GetConfigWrapper;
  component_.SetConfig = SetConfigWrapper;
  component_.GetExtensionIndex = GetExtensionIndexWrapper;
  component_.UseBuffer = UseBufferWrapper;
  component_.AllocateBuffer = AllocateBufferWrapper;
  component_.FreeBuffer = FreeBufferWrapper;
  component_.EmptyThisBuffer = EmptyThisBufferWrapper;
  component_.FillThisBuffer = FillThisBufferWrapper;
  component_.GetState = GetStateWrapper;
  // The address of a member: the caller must neither free it nor use it after the object is
  // deleted.
  if (component) *component = &component_;
}

SoftOMXComponent::~SoftOMXComponent() = default;

// Gives OK unless a derived class has called setInitCheck, which lets a constructor report a
// failure it cannot return.
status_t SoftOMXComponent::initCheck() const { return initCheck_; }

OMX_ERRORTYPE SoftOMXComponent::sendCommand(OMX_COMMANDTYPE, OMX_U32, OMX_PTR) {
  return OMX_ErrorNotImplemented;
}
OMX_ERRORTYPE SoftOMXComponent::getParameter(OMX_INDEXTYPE, OMX_PTR) { return OMX_ErrorNotImplemented; }
OMX_ERRORTYPE SoftOMXComponent::setParameter(OMX_INDEXTYPE, const OMX_PTR) { return OMX_ErrorNotImplemented; }
OMX_ERRORTYPE SoftOMXComponent::getConfig(OMX_INDEXTYPE, OMX_PTR) { return OMX_ErrorNotImplemented; }
OMX_ERRORTYPE SoftOMXComponent::setConfig(OMX_INDEXTYPE, const OMX_PTR) { return OMX_ErrorNotImplemented; }
// The index is not written, so a caller may read it only after a successful result from an
// override.
OMX_ERRORTYPE SoftOMXComponent::getExtensionIndex(const char *, OMX_INDEXTYPE *) {
  return OMX_ErrorNotImplemented;
}
OMX_ERRORTYPE SoftOMXComponent::useBuffer(OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR, OMX_U32, OMX_U8 *) {
  return OMX_ErrorNotImplemented;
}
OMX_ERRORTYPE SoftOMXComponent::allocateBuffer(OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR, OMX_U32) {
  return OMX_ErrorNotImplemented;
}
OMX_ERRORTYPE SoftOMXComponent::freeBuffer(OMX_U32, OMX_BUFFERHEADERTYPE *) { return OMX_ErrorNotImplemented; }
OMX_ERRORTYPE SoftOMXComponent::emptyThisBuffer(OMX_BUFFERHEADERTYPE *) { return OMX_ErrorNotImplemented; }
OMX_ERRORTYPE SoftOMXComponent::fillThisBuffer(OMX_BUFFERHEADERTYPE *) { return OMX_ErrorNotImplemented; }
OMX_ERRORTYPE SoftOMXComponent::getState(OMX_STATETYPE *) { return OMX_ErrorNotImplemented; }

// Precondition: h is a handle the constructor filled. Neither h nor its private pointer is tested
// for null here.
SoftOMXComponent *SoftOMXComponent::self(OMX_HANDLETYPE h) {
  return static_cast<SoftOMXComponent *>(static_cast<OMX_COMPONENTTYPE *>(h)->pComponentPrivate);
}

// The call is dispatched virtually, so a derived override runs although the base constructor
// filled the table.
OMX_ERRORTYPE SoftOMXComponent::SendCommandWrapper(OMX_HANDLETYPE h, OMX_COMMANDTYPE c, OMX_U32 p, OMX_PTR d) {
  return self(h)->sendCommand(c, p, d);
}
OMX_ERRORTYPE SoftOMXComponent::GetParameterWrapper(OMX_HANDLETYPE h, OMX_INDEXTYPE i, OMX_PTR p) {
  return self(h)->getParameter(i, p);
}
OMX_ERRORTYPE SoftOMXComponent::SetParameterWrapper(OMX_HANDLETYPE h, OMX_INDEXTYPE i, OMX_PTR p) {
  return self(h)->setParameter(i, p);
}
OMX_ERRORTYPE SoftOMXComponent::GetConfigWrapper(OMX_HANDLETYPE h, OMX_INDEXTYPE i, OMX_PTR p) {
  return self(h)->getConfig(i, p);
}
OMX_ERRORTYPE SoftOMXComponent::SetConfigWrapper(OMX_HANDLETYPE h, OMX_INDEXTYPE i, OMX_PTR p) {
  return self(h)->setConfig(i, p);
}
OMX_ERRORTYPE SoftOMXComponent::GetExtensionIndexWrapper(OMX_HANDLETYPE h, OMX_STRING n, OMX_INDEXTYPE *i) {
  return self(h)->getExtensionIndex(n, i);
}
OMX_ERRORTYPE SoftOMXComponent::UseBufferWrapper(OMX_HANDLETYPE h, OMX_BUFFERHEADERTYPE **b, OMX_U32 port,
                                                 OMX_PTR app, OMX_U32 size, OMX_U8 *ptr) {
  return self(h)->useBuffer(b, port, app, size, ptr);
}
OMX_ERRORTYPE SoftOMXComponent::AllocateBufferWrapper(OMX_HANDLETYPE h, OMX_BUFFERHEADERTYPE **b, OMX_U32 port,
                                                      OMX_PTR app, OMX_U32 size) {
  return self(h)->allocateBuffer(b, port, app, size);
}
OMX_ERRORTYPE SoftOMXComponent::FreeBufferWrapper(OMX_HANDLETYPE h, OMX_U32 port, OMX_BUFFERHEADERTYPE *b) {
  return self(h)->freeBuffer(port, b);
}
OMX_ERRORTYPE SoftOMXComponent::EmptyThisBufferWrapper(OMX_HANDLETYPE h, OMX_BUFFERHEADERTYPE *b) {
  return self(h)->emptyThisBuffer(b);
}
OMX_ERRORTYPE SoftOMXComponent::FillThisBufferWrapper(OMX_HANDLETYPE h, OMX_BUFFERHEADERTYPE *b) {
  return self(h)->fillThisBuffer(b);
}
OMX_ERRORTYPE SoftOMXComponent::GetStateWrapper(OMX_HANDLETYPE h, OMX_STATETYPE *s) {
  return self(h)->getState(s);
}

// No wrapper leads to these two slots, and the base getParameter and setParameter do not call
// them; a derived class has to do so itself.
OMX_ERRORTYPE SimpleSoftOMXComponent::internalGetParameter(OMX_INDEXTYPE, OMX_PTR) { return OMX_ErrorUndefined; }
OMX_ERRORTYPE SimpleSoftOMXComponent::internalSetParameter(OMX_INDEXTYPE, const OMX_PTR) {
  return OMX_ErrorUndefined;
}

}  // namespace android
