/* The component as the media framework sees it: a soft component whose
 * every OMX operation goes to the inner handle that the library's own OMX IL
 * core makes. When that handle could not be made, initCheck() gives NO_INIT
 * and every operation OMX_ErrorInvalidComponent. */
#ifndef ZOR_SOFT_ZORDEC_H
#define ZOR_SOFT_ZORDEC_H

#include "zor_android_soft_omx.h"

namespace android {

class SoftZORDec : public SimpleSoftOMXComponent {
 public:
  SoftZORDec(const char *name, const OMX_CALLBACKTYPE *callbacks, OMX_PTR appData, OMX_COMPONENTTYPE **component);

  /* The inner handle; null when it could not be made. */
  OMX_COMPONENTTYPE *innerHandle() const { return mInner; }

 protected:
  ~SoftZORDec() override;

  OMX_ERRORTYPE sendCommand(OMX_COMMANDTYPE cmd, OMX_U32 param, OMX_PTR data) override;
  OMX_ERRORTYPE getParameter(OMX_INDEXTYPE index, OMX_PTR params) override;
  OMX_ERRORTYPE setParameter(OMX_INDEXTYPE index, const OMX_PTR params) override;
  OMX_ERRORTYPE getConfig(OMX_INDEXTYPE index, OMX_PTR params) override;
  OMX_ERRORTYPE setConfig(OMX_INDEXTYPE index, const OMX_PTR params) override;
  OMX_ERRORTYPE getExtensionIndex(const char *name, OMX_INDEXTYPE *index) override;
  OMX_ERRORTYPE useBuffer(OMX_BUFFERHEADERTYPE **buffer, OMX_U32 portIndex, OMX_PTR appPrivate, OMX_U32 size,
                          OMX_U8 *ptr) override;
  OMX_ERRORTYPE allocateBuffer(OMX_BUFFERHEADERTYPE **buffer, OMX_U32 portIndex, OMX_PTR appPrivate,
                               OMX_U32 size) override;
  OMX_ERRORTYPE freeBuffer(OMX_U32 portIndex, OMX_BUFFERHEADERTYPE *buffer) override;
  OMX_ERRORTYPE emptyThisBuffer(OMX_BUFFERHEADERTYPE *buffer) override;
  OMX_ERRORTYPE fillThisBuffer(OMX_BUFFERHEADERTYPE *buffer) override;
  OMX_ERRORTYPE getState(OMX_STATETYPE *state) override;

  void onQueueFilled(OMX_U32 /*portIndex*/) override {}
  void onPortFlushCompleted(OMX_U32 /*portIndex*/) override {}
  void onPortEnableCompleted(OMX_U32 /*portIndex*/, bool /*enabled*/) override {}

 private:
  OMX_COMPONENTTYPE *mInner = nullptr;
};

}  // namespace android

/* The framework's factory: a new SoftZORDec (null when it can't be made). */
android::SoftOMXComponent *createSoftOMXComponent(const char *name, const OMX_CALLBACKTYPE *callbacks,
                                                  OMX_PTR appData, OMX_COMPONENTTYPE **component);

#endif
