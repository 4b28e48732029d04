// The capture, decode and output tasks in a first form: nothing is taken,
// decoded or written yet, so the thread sleeps while executing.
#include "zor_omx_context.h"

OMX_U32 omx_ZORDec_CaptureTask(OMX_HANDLETYPE, omxZORDecContext *) { return OMX_ZORDEC_RC_EMPTY; }
OMX_U32 omx_ZORDec_DecodeTask(OMX_HANDLETYPE, omxZORDecContext *) { return OMX_ZORDEC_RC_NO_FRAME; }
OMX_U32 omx_ZORDec_OutputTask(OMX_HANDLETYPE, omxZORDecContext *) { return OMX_ZORDEC_RC_NO_SAMPLES; }
