/* Stand-in for the platform's soft OMX component bases. SoftOMXComponent
 * owns the outer OMX_COMPONENTTYPE that the framework holds: each of its
 * entries calls the matching virtual of the object, whose address is the
 * handle's pComponentPrivate. SimpleSoftOMXComponent adds the slots a
 * component overrides to hear about filled queues, flushed and enabled
 * ports and resets. The defaults answer OMX_ErrorNotImplemented (or
 * OMX_ErrorUndefined for the internal parameter slots): the bases keep no
 * port or buffer bookkeeping of their own. */
#ifndef ZOR_ANDROID_SOFT_OMX_H
#define ZOR_ANDROID_SOFT_OMX_H

#include <OMX_Component.h>
#include <OMX_Core.h>

#include <string>

#include "zor_android_refbase.h"

namespace android {

class SoftOMXComponent : public RefBase {
 public:
  /* Fills the outer handle and passes it out through *component. */
  SoftOMXComponent(const char *name, const OMX_CALLBACKTYPE *callbacks, OMX_PTR appData,
                   OMX_COMPONENTTYPE **component);

  virtual status_t initCheck() const;
  virtual void prepareForDestruction() {}

  const char *name() const { return name_.c_str(); }
  OMX_HANDLETYPE handle() const { return const_cast<OMX_COMPONENTTYPE *>(&component_); }

 protected:
  ~SoftOMXComponent() override;

  virtual OMX_ERRORTYPE sendCommand(OMX_COMMANDTYPE cmd, OMX_U32 param, OMX_PTR data);
  virtual OMX_ERRORTYPE getParameter(OMX_INDEXTYPE index, OMX_PTR params);
  virtual OMX_ERRORTYPE setParameter(OMX_INDEXTYPE index, const OMX_PTR params);
  virtual OMX_ERRORTYPE getConfig(OMX_INDEXTYPE index, OMX_PTR params);
  virtual OMX_ERRORTYPE setConfig(OMX_INDEXTYPE index, const OMX_PTR params);
  virtual OMX_ERRORTYPE getExtensionIndex(const char *name, OMX_INDEXTYPE *index);
  virtual OMX_ERRORTYPE useBuffer(OMX_BUFFERHEADERTYPE **buffer, OMX_U32 portIndex, OMX_PTR appPrivate,
                                  OMX_U32 size, OMX_U8 *ptr);
  virtual OMX_ERRORTYPE allocateBuffer(OMX_BUFFERHEADERTYPE **buffer, OMX_U32 portIndex,
                                       OMX_PTR appPrivate, OMX_U32 size);
  virtual OMX_ERRORTYPE freeBuffer(OMX_U32 portIndex, OMX_BUFFERHEADERTYPE *buffer);
  virtual OMX_ERRORTYPE emptyThisBuffer(OMX_BUFFERHEADERTYPE *buffer);
  virtual OMX_ERRORTYPE fillThisBuffer(OMX_BUFFERHEADERTYPE *buffer);
  virtual OMX_ERRORTYPE getState(OMX_STATETYPE *state);

  void setInitCheck(status_t status) { initCheck_ = status; }
  const OMX_CALLBACKTYPE *callbacks() const { return callbacks_; }
  OMX_PTR appData() const { return appData_; }

 private:
  std::string name_;
  const OMX_CALLBACKTYPE *callbacks_;
  OMX_PTR appData_;
  OMX_COMPONENTTYPE component_;
  status_t initCheck_ = OK;

  static SoftOMXComponent *self(OMX_HANDLETYPE h);
  static OMX_ERRORTYPE SendCommandWrapper(OMX_HANDLETYPE, OMX_COMMANDTYPE, OMX_U32, OMX_PTR);
  static OMX_ERRORTYPE GetParameterWrapper(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
  static OMX_ERRORTYPE SetParameterWrapper(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
  static OMX_ERRORTYPE GetConfigWrapper(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
  static OMX_ERRORTYPE SetConfigWrapper(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
  static OMX_ERRORTYPE GetExtensionIndexWrapper(OMX_HANDLETYPE, OMX_STRING, OMX_INDEXTYPE *);
  static OMX_ERRORTYPE UseBufferWrapper(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR, OMX_U32,
                                        OMX_U8 *);
  static OMX_ERRORTYPE AllocateBufferWrapper(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR,
                                             OMX_U32);
  static OMX_ERRORTYPE FreeBufferWrapper(OMX_HANDLETYPE, OMX_U32, OMX_BUFFERHEADERTYPE *);
  static OMX_ERRORTYPE EmptyThisBufferWrapper(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE *);
  static OMX_ERRORTYPE FillThisBufferWrapper(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE *);
  static OMX_ERRORTYPE GetStateWrapper(OMX_HANDLETYPE, OMX_STATETYPE *);
};

class SimpleSoftOMXComponent : public SoftOMXComponent {
 public:
  SimpleSoftOMXComponent(const char *name, const OMX_CALLBACKTYPE *callbacks, OMX_PTR appData,
                         OMX_COMPONENTTYPE **component)
      : SoftOMXComponent(name, callbacks, appData, component) {}

 protected:
  ~SimpleSoftOMXComponent() override = default;

  virtual OMX_ERRORTYPE internalGetParameter(OMX_INDEXTYPE index, OMX_PTR params);
  virtual OMX_ERRORTYPE internalSetParameter(OMX_INDEXTYPE index, const OMX_PTR params);
  virtual void onQueueFilled(OMX_U32 /*portIndex*/) {}
  virtual void onPortFlushCompleted(OMX_U32 /*portIndex*/) {}
  virtual void onPortEnableCompleted(OMX_U32 /*portIndex*/, bool /*enabled*/) {}
  virtual void onReset() {}
};

}  // namespace android

#endif
