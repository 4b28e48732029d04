// Test support: a client of the Android component that acts as the media
// framework does. It takes the handle from the component's initialiser, the
// library's OMX_GetHandle or the framework factory; records every callback in
// the order the decoder thread made it; walks the states; streams bytes in
// input buffers of random size and offset; reacts to port-settings changes by
// re-reading the PCM record or by disabling, reallocating and enabling the
// output port; flushes; and gathers the output buffers with the format that
// was current when each came back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <tuple>
#include <vector>

#include "support/wav_fixture.h"
#include "zor_android_properties.h"
#include "zor_omx_cert.h"
#include "zor_omx_context.h"

namespace android {
class SoftOMXComponent;
}

namespace zortest {

// The data directory of one test, with the properties cleared on both sides.
struct OmxDataDir {
  OmxDataDir() {
    zorAndroidPropertiesClear();
    zorOmxSetDataDirectory(dir.path().c_str());
  }
  ~OmxDataDir() {
    zorOmxSetDataDirectory(nullptr);
    zorAndroidPropertiesClear();
  }
  TempDir dir;
};

struct OmxEvent {
  OMX_EVENTTYPE event;
  OMX_U32 data1, data2;
  OMX_PTR data;
};

// One callback: an event, or a buffer given back (header set).
struct OmxCallback {
  OmxEvent event{};
  OMX_BUFFERHEADERTYPE *header = nullptr;
  // An output buffer handed in again from inside its callback: what it held.
  bool snapshot = false;
  std::vector<uint8_t> bytes;
  OMX_TICKS timeStamp = 0;
  OMX_U32 flags = 0, offset = 0;
};

// The callback table given to the component. Records every callback, can
// hold the decoder thread inside one, and waits for given events.
class OmxClient {
 public:
  OmxClient();
  OMX_CALLBACKTYPE *callbacks() { return &callbacks_; }
  OMX_PTR appData() { return this; }

  // Waits (10 s at most) until more than `seen` events equal to this one
  // have been recorded.
  bool waitFor(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2, int seen = 0);
  int count(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2);
  std::vector<OmxEvent> events();
  // Waits until at least `n` buffers have come back.
  bool waitReturned(std::size_t n);
  std::vector<OMX_BUFFERHEADERTYPE *> returned();
  // Callbacks from index `from` on, waiting up to `timeoutMs` for the first.
  std::vector<OmxCallback> callbacksFrom(std::size_t from, int timeoutMs);
  std::size_t callbackCount();
  // From now on each output buffer is handed in again from inside its
  // callback (on the decoder thread) through `handle`, its content kept in
  // the record; null stops it.
  void resubmitOutputs(OMX_COMPONENTTYPE *handle);
  // The next callbacks wait (on the decoder thread) until release().
  void hold();
  // Waits until the thread is inside a held callback.
  bool waitHolding();
  void release();

 private:
  int countLocked(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) const;
  void recordLocked(std::unique_lock<std::mutex> &lock, const OmxCallback &callback);
  static OMX_ERRORTYPE onEvent(OMX_HANDLETYPE, OMX_PTR app, OMX_EVENTTYPE event, OMX_U32 d1, OMX_U32 d2,
                               OMX_PTR data);
  static OMX_ERRORTYPE onBufferDone(OMX_HANDLETYPE, OMX_PTR app, OMX_BUFFERHEADERTYPE *header);

  OMX_CALLBACKTYPE callbacks_{};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<OmxEvent> events_;
  std::vector<OMX_BUFFERHEADERTYPE *> returned_;
  std::vector<OmxCallback> log_;
  std::map<std::tuple<OMX_U32, OMX_U32, OMX_U32>, int> counts_;
  bool held_ = false;
  bool holding_ = false;
  OMX_COMPONENTTYPE *resubmit_ = nullptr;
};

enum class OmxHandleSource {
  kInitialiser,  // OMX_ZORDec_ComponentInit on a zero-filled handle of the test's
  kCore,         // OMX_Init and OMX_GetHandle by the component's name
  kFactory,      // createSoftOMXComponent; the client calls its outer handle
};

// One component with its client.
class Component {
 public:
  explicit Component(OmxHandleSource source = OmxHandleSource::kInitialiser);
  ~Component();
  Component(const Component &) = delete;
  Component &operator=(const Component &) = delete;

  OMX_ERRORTYPE initResult() const { return initResult_; }
  // The handle the client calls (the outer one from the factory).
  OMX_COMPONENTTYPE *h() { return handle_; }
  // The component's own handle, whose pComponentPrivate is the context.
  OMX_COMPONENTTYPE *inner() { return inner_; }
  omxZORDecContext *ctx() { return zorOmxContext(inner_); }
  OmxClient &client() { return client_; }

  OMX_STATETYPE state();
  // Allocates every buffer both ports still lack (freed with the component).
  bool populate();
  // Sends the state command and waits for its completion; Loaded to Idle
  // with no buffers yet allocates them first, as the framework does.
  bool toState(OMX_STATETYPE target);
  OMX_BUFFERHEADERTYPE *allocate(OMX_U32 port);
  OMX_PARAM_PORTDEFINITIONTYPE portDefinition(OMX_U32 port);

 private:
  OmxClient client_;
  OMX_COMPONENTTYPE own_{};
  OMX_COMPONENTTYPE *handle_ = nullptr, *inner_ = nullptr;
  android::SoftOMXComponent *soft_ = nullptr;
  OmxHandleSource source_;
  OMX_ERRORTYPE initResult_ = OMX_ErrorUndefined;
};

template <typename T>
T omxRecord(OMX_U32 port = 0) {
  T record;
  std::memset(&record, 0, sizeof record);
  record.nSize = sizeof record;
  record.nVersion.s.nVersionMajor = 1;
  record.nVersion.s.nVersionMinor = 1;
  record.nVersion.s.nRevision = 2;
  if constexpr (requires { record.nPortIndex; }) record.nPortIndex = port;
  return record;
}

// What the PCM record said when a buffer came back.
struct OmxPcmFormat {
  OMX_U32 channels = 0, rate = 0, bits = 0;
  bool operator==(const OmxPcmFormat &) const = default;
};

struct OmxOutputBuffer {
  std::vector<uint8_t> bytes;  // the filled range
  std::vector<uint8_t> pcm;    // the PCM part (all of it in the plain layout)
  std::vector<uint8_t> raw;    // the raw part of a raw packet
  bool layoutOk = true;        // a raw packet's two counts add up to the filled length
  OMX_TICKS timeStamp = 0;
  OMX_U32 flags = 0;
  OMX_U32 offset = 0;          // nOffset as it came back
  OmxPcmFormat format;
  int settingsChanges = 0;     // port-settings events handled before it came back
};

enum class OmxSettingsReaction {
  kReadPcmRecord,       // re-read the PCM record, keep the buffers
  kReallocateOutputs,   // also disable port 1, free its buffers, enable it with new ones
};

struct OmxPlayOptions {
  uint32_t seed = 1;
  bool emptyEosBuffer = false;  // the end comes in an extra empty buffer
  size_t maxChunk = 4000;       // input buffers carry 1..maxChunk bytes at a random offset
  bool wholeChunks = false;     // or exactly maxChunk bytes (the last fewer) at offset 0
  int outputBuffers = 6;        // handed in at the start; the others after the first return
  int outputsUsed = 0;          // output buffers in use (0: all the port asks for)
  OMX_U32 outputRoom = 0;       // bytes each output buffer offers at its end (0: all)
  int seconds = 10;             // time limit of each feed and each wait
  bool rawPackets = false;      // output buffers are raw packets (count, PCM, count, raw)
  bool keepOutput = true;       // keep each output buffer's bytes (a benchmark needs not)
  bool resubmitInCallback = false;  // output buffers go back in from their callbacks
  OmxSettingsReaction reaction = OmxSettingsReaction::kReadPcmRecord;
};

struct OmxPlayed {
  std::vector<OmxOutputBuffer> buffers;  // every output buffer that came back, in order
  std::vector<OmxPcmFormat> formats;     // read at each port-settings event
  int eosBuffers = 0;
  bool finished = false;                 // the end-of-stream buffer came
  // The PCM parts of all buffers, in order.
  std::vector<uint8_t> pcm() const;
};

// Drives one component through a stream. The component starts in Loaded
// with no buffers.
class OmxStreamClient {
 public:
  OmxStreamClient(Component &component, const OmxPlayOptions &options);
  // Loaded (allocating the buffers), Idle, Executing; the early output
  // buffers handed in.
  bool start();
  // Hands in the bytes; with `end` the last buffer (or an extra empty one)
  // carries the end of stream. Handles callbacks while it waits for free
  // input buffers; false when the time limit passed.
  bool feed(const std::vector<uint8_t> &bytes, bool end);
  // Handles callbacks until `done` holds; false when the time limit passed.
  bool runUntil(const std::function<bool()> &done);
  // Until the end-of-stream buffer came back.
  bool finish() { return runUntil([&] { return played_.finished; }); }
  // Until every input buffer is back and `pcmBytes` PCM bytes came out.
  bool drainTo(size_t pcmBytes);
  // Flushes both ports, takes back every buffer and hands the outputs in again.
  bool flush();
  // Executing to Idle (buffers that come back stay with the client).
  bool stop();
  const OmxPlayed &played() const { return played_; }
  size_t pcmBytes() const { return pcmBytes_; }
  int freeInputs() const { return static_cast<int>(freeIn_.size()); }

 private:
  void handle(const OmxCallback &callback);
  void takeOutput(const OmxCallback &cb);
  void handOut(OMX_BUFFERHEADERTYPE *b);
  void settingsChanged();
  // Handles the callbacks that came (waiting a little for one); false once
  // the time limit has passed.
  bool pump();

  Component &c_;
  OmxPlayOptions opt_;
  std::mt19937 rng_;
  std::vector<OMX_BUFFERHEADERTYPE *> in_, out_, freeIn_, lateOut_;
  size_t seen_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  OmxPlayed played_;
  OmxPcmFormat format_;
  int settingsChanges_ = 0;
  size_t pcmBytes_ = 0;
  bool stopping_ = false;
  enum class Port1 { kRunning, kDisabling, kEnabling } port1_ = Port1::kRunning;
};

// The whole stream through a component in Loaded: start, feed with the end,
// finish, stop.
OmxPlayed playStream(Component &component, const std::vector<uint8_t> &stream, const OmxPlayOptions &options);

}  // namespace zortest
