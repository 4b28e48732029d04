/* The component's private state (the handle's pComponentPrivate), its
 * message ring, buffer tables and queues, and the entries the handle table
 * points to. */
#ifndef ZOR_OMX_CONTEXT_H
#define ZOR_OMX_CONTEXT_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "zor_omx_hdmi_packer.h"
#include "zor_omx_zordec.h"
#include "zor_file_player.h"
#include "zor_frame_player.h"
#include "zor_parser.h"

/* Thread messages besides the five OMX commands. */
#define OMX_ZORDEC_MSG_STOP 0x7F000000u
#define OMX_ZORDEC_MSG_FILL_BUFFER 0x7F000001u
#define OMX_ZORDEC_MSG_EMPTY_BUFFER 0x7F000002u
#define OMX_ZORDEC_MSG_PORT_UNPOPULATED 0x7F000003u

/* Results of the thread's steps. */
#define OMX_ZORDEC_RC_EMPTY 0x90000000u
#define OMX_ZORDEC_RC_NO_SAMPLES 0x90000001u
#define OMX_ZORDEC_RC_NO_FRAME 0x90000002u
#define OMX_ZORDEC_RC_OUTPUT_PENDING 0x90000003u
#define OMX_ZORDEC_RC_STOP 0x90000004u

#define ZOR_OMX_RING_CAPACITY 16u
#define ZOR_OMX_MAX_BUFFERS 16u
#define ZOR_OMX_INPUT_BUFFER_SIZE 40960u
#define ZOR_OMX_OUTPUT_BUFFER_SIZE 65552u      /* 32776 PCM + 32776 raw */
#define ZOR_OMX_OUTPUT_BUFFER_SIZE_HBR 163880u /* 32776 PCM + 131104 raw */
#define ZOR_OMX_CHANNEL_TYPES 29
#define ZOR_OMX_SPEAKER_LFE 0x20u
#define ZOR_OMX_OUT_CHANNELS 6
#define ZOR_OMX_RAW_BUF_SIZE 32776u

struct omxZORDecMessage {
  OMX_U32 command;
  OMX_U32 parameter;
  OMX_PTR data; /* a mark is the component's own copy, freed by whoever drops it */
};

struct omxZORDecBufferEntry {
  OMX_BUFFERHEADERTYPE *header;
  OMX_U32 ownsData;
  OMX_U32 withComponent; /* handed in and not yet given back */
};

struct omxZORDecBufferTable {
  OMX_U32 read, write, count, capacity;
  omxZORDecBufferEntry *entries;
};

struct omxZORDecBufferQueue {
  OMX_U32 read, write, count, capacity;
  OMX_BUFFERHEADERTYPE **entries;
};

/* A timed mixing setting: the setter takes the value once the decode
 * reaches `samples`. The setter is a pointer here, so an entry is wider
 * than four 32-bit words. */
struct zorOmxTimedSetting {
  OMX_S32 samples;
  OMX_S32 type;
  OMX_S32 value;
  zorInt32 (*setter)(ZORDecFramePlayerInstance *handle, zorUInt32 code);
};
#define ZOR_OMX_TIMED_SETTINGS 32

struct omxZORDecContext {
  OMX_CALLBACKTYPE *callbacks;
  OMX_STATETYPE state;
  OMX_U32 inputBufferSupplier, outputBufferSupplier;
  OMX_PRIORITYMGMTTYPE priorityMgmt;
  OMX_PORT_PARAM_TYPE audioPortParam;
  OMX_PARAM_PORTDEFINITIONTYPE inputPortDef;
  OMX_PARAM_PORTDEFINITIONTYPE outputPortDef;
  OMX_AUDIO_PARAM_PORTFORMATTYPE inputPortFormat;
  OMX_AUDIO_PARAM_PORTFORMATTYPE outputPortFormat;
  OMX_AUDIO_PARAM_PCMMODETYPE pcmMode;
  OMX_U32 speakerMask;
  OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE decoderOptions;
  pthread_t thread;
  OMX_U32 msgRead, msgWrite, msgCount, msgCapacity;
  omxZORDecMessage *msgEntries;
  pthread_mutex_t msgLock;
  OMX_U32 wakeFlag;
  pthread_mutex_t wakeLock;
  pthread_cond_t wakeCond;
  pthread_mutex_t formatLock;
  /* Guards the buffer tables and their entries' hand-in marks, which client
   * calls and the thread both change. */
  pthread_mutex_t bufferLock;
  omxZORDecBufferTable inputBuffers, outputBuffers;
  omxZORDecBufferQueue inputQueue, outputQueue;
  OMX_BUFFERHEADERTYPE *heldInput, *heldOutput;
  OMX_U32 inputEos;
  OMX_HANDLETYPE markTarget;
  OMX_PTR markData;
  ZORDecParserInstance *parser;
  OMX_U32 captureFlags;
  zorUInt8 *frame;
  OMX_U32 frameSize;
  OMX_U32 newInputBuffer;
  OMX_U32 timestampPending;
  int64_t inputTimestamp;
  ZORDecFramePlayerInstance *framePlayer;
  zorPCMDescriptor *pcm;
  zorPCMDescriptor *extraOutA, *extraOutB, *spdifOut; /* the decode's other outputs */
  /* Channel buffers the interleaver writes, in output order; null is a
   * silent channel. outChannelCount, outBits and outRate are what is
   * written (and published), owned by the thread. */
  zorInt32 *outChannels[ZOR_OMX_OUT_CHANNELS];
  OMX_U32 outChannelCount, outBits, outRate;
  /* The stream ended: the parser is asked for its held frame until none comes. */
  OMX_U32 eosDrain;
  OMX_U32 decodeFlags;
  OMX_U32 samplesRemaining;
  OMX_U32 samplesInBlock;
  OMX_U32 outputRoom;
  int64_t blockTimestamp;
  uint64_t bytesConsumed;
  OMX_U32 PktPcmRawFlag;
  OMX_U32 bExtendFormat;
  OMX_U32 streamDetectLogged;
  /* Written under formatLock (decoder-information queries read them). */
  OMX_U32 FsI2S, PackFrmSize;
  OMX_U32 hdmiI2sMode;
  /* The pass-through packer; kept in the core digital-output state. */
  ZorhdHdmiPacker hdmiPacker;
  OMX_U32 adec_call_flag;
  OMX_U8 *prawBuf;
  OMX_U32 rawBufSize;
  OMX_U32 raw_valid_len;
  OMX_U32 debugLog;
  /* Secondary-file mode: the thread plays files and runs no output task. */
  OMX_U32 secondaryFileMode;

  /* The option line's session flags and timed settings, this component's
   * own (another component's initialiser leaves them alone). */
  OMX_U32 dump_wav_flag_cert; /* certification mode */
  OMX_U32 sec_dec_flag;       /* secondary audio; secondary-file mode */
  OMX_U32 ParaSetNum;
  zorOmxTimedSetting ParaSetDuringDecing[ZOR_OMX_TIMED_SETTINGS];
  OMX_U32 ParaSetApplied;  /* entries already given to the frame player */
  uint64_t samplesDecoded; /* per channel, by the decode task */
  /* File mode: the file player the thread start made, and whether its files
   * are layers of one stream. */
  ZORDecFilePlayerInstance *filePlayer;
  OMX_U32 layeredFileMode;
  /* The certification writers were opened (or their opening failed). */
  OMX_U32 certWritersOpened;

  /* Set before the stop message is posted, so the thread also stops when
   * the ring had no room for it. */
  std::atomic<bool> stopRequested;
  /* Which of the locks and the thread exist, for a partial tear-down. */
  bool msgLockMade, wakeLockMade, wakeCondMade, formatLockMade, bufferLockMade, threadStarted;
};

extern const OMX_AUDIO_CHANNELTYPE kZorOmxChannelTypes[ZOR_OMX_CHANNEL_TYPES];


/* Test seam: the k-th resource step of the next initialisations (counted
 * from 1; 0 switches it off) fails as an allocation would. */
void zorOmxFailResourceStep(unsigned k);
/* 1 when the resource step due now is to fail. */
bool zorOmxResourceStepFails();

inline omxZORDecContext *zorOmxContext(OMX_HANDLETYPE h) {
  return h ? static_cast<omxZORDecContext *>(static_cast<OMX_COMPONENTTYPE *>(h)->pComponentPrivate)
           : nullptr;
}

/* The state is written by the thread and read by client calls. */
inline OMX_STATETYPE zorOmxState(const omxZORDecContext *ctx) { return __atomic_load_n(&ctx->state, __ATOMIC_ACQUIRE); }
inline void zorOmxSetState(omxZORDecContext *ctx, OMX_STATETYPE state) {
  __atomic_store_n(&ctx->state, state, __ATOMIC_RELEASE);
}

/* Ring and queue helpers (callers hold the locks). 1 on success, 0 full/empty. */
int zorOmxRingPost(omxZORDecContext *ctx, OMX_U32 command, OMX_U32 parameter, OMX_PTR data);
int zorOmxRingTake(omxZORDecContext *ctx, omxZORDecMessage *message);
int zorOmxQueuePush(omxZORDecBufferQueue *queue, OMX_BUFFERHEADERTYPE *header);
int zorOmxQueuePop(omxZORDecBufferQueue *queue, OMX_BUFFERHEADERTYPE **header);
/* Posts under msgLock and wakes the thread; OMX_ErrorInsufficientResources
 * when the ring is full (the wake happens all the same). */
OMX_ERRORTYPE zorOmxPostMessage(omxZORDecContext *ctx, OMX_U32 command, OMX_U32 parameter, OMX_PTR data);
/* Frees a message's own data (a copied mark). */
void zorOmxDropMessageData(const omxZORDecMessage &message);
/* Marks the header as given back to the client. */
void zorOmxBufferReturned(omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header);

/* Entries of the handle. */
OMX_ERRORTYPE omx_ZORDec_ComponentDeInit(OMX_HANDLETYPE hComponent);
OMX_ERRORTYPE omx_ZORDec_GetComponentVersion(OMX_HANDLETYPE, OMX_STRING, OMX_VERSIONTYPE *, OMX_VERSIONTYPE *,
                                             OMX_UUIDTYPE *);
OMX_ERRORTYPE omx_ZORDec_SendCommand(OMX_HANDLETYPE, OMX_COMMANDTYPE, OMX_U32, OMX_PTR);
OMX_ERRORTYPE omx_ZORDec_GetParameter(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
OMX_ERRORTYPE omx_ZORDec_SetParameter(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
OMX_ERRORTYPE omx_ZORDec_GetConfig(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
OMX_ERRORTYPE omx_ZORDec_SetConfig(OMX_HANDLETYPE, OMX_INDEXTYPE, OMX_PTR);
OMX_ERRORTYPE omx_ZORDec_GetExtensionIndex(OMX_HANDLETYPE, OMX_STRING, OMX_INDEXTYPE *);
OMX_ERRORTYPE omx_ZORDec_GetState(OMX_HANDLETYPE, OMX_STATETYPE *);
OMX_ERRORTYPE omx_ZORDec_ComponentTunnelRequest(OMX_HANDLETYPE, OMX_U32, OMX_HANDLETYPE, OMX_U32,
                                                OMX_TUNNELSETUPTYPE *);
OMX_ERRORTYPE omx_ZORDec_UseBuffer(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR, OMX_U32, OMX_U8 *);
OMX_ERRORTYPE omx_ZORDec_AllocateBuffer(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR, OMX_U32);
OMX_ERRORTYPE omx_ZORDec_FreeBuffer(OMX_HANDLETYPE, OMX_U32, OMX_BUFFERHEADERTYPE *);
OMX_ERRORTYPE omx_ZORDec_EmptyThisBuffer(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE *);
OMX_ERRORTYPE omx_ZORDec_FillThisBuffer(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE *);
OMX_ERRORTYPE omx_ZORDec_SetCallbacks(OMX_HANDLETYPE, OMX_CALLBACKTYPE *, OMX_PTR);
OMX_ERRORTYPE omx_ZORDec_UseEGLImage(OMX_HANDLETYPE, OMX_BUFFERHEADERTYPE **, OMX_U32, OMX_PTR, void *);
OMX_ERRORTYPE omx_ZORDec_ComponentRoleEnum(OMX_HANDLETYPE, OMX_U8 *, OMX_U32);

/* Decoder thread. */
void *omx_ZORDec_ComponentThread(void *handle);
OMX_U32 omx_ZORDec_ProcessMessage(OMX_HANDLETYPE handle, omxZORDecContext *ctx);
OMX_U32 omx_ZORDec_ReturnInputBuffer(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header);
OMX_U32 omx_ZORDec_ReturnOutputBuffer(OMX_HANDLETYPE handle, omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *header);
OMX_U32 omx_ZORDec_FlushInputPort(OMX_HANDLETYPE handle, omxZORDecContext *ctx);
OMX_U32 omx_ZORDec_FlushOutputPort(OMX_HANDLETYPE handle, omxZORDecContext *ctx);
/* The thread's start settings (properties of the session); made by the
 * initialiser just before the thread starts. */
void zorOmxThreadStart(omxZORDecContext *ctx);
/* The tasks the thread runs while executing. */
OMX_U32 omx_ZORDec_CaptureTask(OMX_HANDLETYPE handle, omxZORDecContext *ctx);
OMX_U32 omx_ZORDec_DecodeTask(OMX_HANDLETYPE handle, omxZORDecContext *ctx);
OMX_U32 omx_ZORDec_OutputTask(OMX_HANDLETYPE handle, omxZORDecContext *ctx);
/* Writes n sample frames of outChannels into heldOutput. */
void omx_ZORDec_InterleavePcm(omxZORDecContext *ctx, OMX_U32 n);
/* A held buffer with data about to go back: in raw-packet mode its PCM
 * count and raw part are put in place (nOffset back where the client had it). */
void zorOmxCloseOutput(omxZORDecContext *ctx, OMX_BUFFERHEADERTYPE *out);
/* The first two slots of the mask as 16-bit stereo pairs; *length is the
 * room in, the bytes written out (never above the room). */
OMX_U32 omx_ZORDec_PackStereoFromMask(const zorPCMDescriptor *pcm, OMX_U8 *dest, OMX_U32 *length);
/* Test seam: the population, depopulation and port-enable waits make
 * `checks` checks with `pauseMicros` between them (25 and 100000 unless set). */
void zorOmxSetPortWait(unsigned checks, unsigned pauseMicros);
/* bEnabled and bPopulated are shared by client calls and the thread: read
 * and written under formatLock. */
void zorOmxSetPortFlag(omxZORDecContext *ctx, OMX_BOOL *flag, bool on);
bool zorOmxPortFlag(omxZORDecContext *ctx, const OMX_BOOL *flag);
OMX_U32 ResetZORParser(omxZORDecContext *ctx);
OMX_U32 ResetZORDecoder(omxZORDecContext *ctx);

/* Options: reads them into decoderOptions at initialisation; applies the
 * record's fields to a frame player (null: the context's, skipping the six
 * basic settings). */
void zorOmxReadDecoderOptions(omxZORDecContext *ctx, OMX_S32 digitalRaw);
OMX_U32 set_decoder_param(omxZORDecContext *ctx, ZORDecFramePlayerInstance *player);
/* The six basic settings on their own, as the reset gives them back; the
 * last setter's result. */
zorInt32 zorOmxApplyBasicSettings(ZORDecFramePlayerInstance *player, const OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE &o);

#endif
