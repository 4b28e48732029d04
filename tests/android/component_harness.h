// A component built straight on a handle of its own, with callbacks that
// record events and buffer returns, can hold the decoder thread inside a
// callback, and wait for a given event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "zor_omx_context.h"

namespace zortest {

struct OmxEvent {
  OMX_EVENTTYPE event;
  OMX_U32 data1, data2;
  OMX_PTR data;
};

class OmxClient {
 public:
  OmxClient() {
    callbacks_.EventHandler = onEvent;
    callbacks_.EmptyBufferDone = onEmptyDone;
    callbacks_.FillBufferDone = onFillDone;
  }
  OMX_CALLBACKTYPE *callbacks() { return &callbacks_; }
  OMX_PTR appData() { return this; }

  // Waits until more than `seen` events equal to this one have been recorded.
  bool waitFor(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2, int seen = 0) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return countLocked(event, data1, data2) > seen; });
  }
  int count(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) {
    std::lock_guard<std::mutex> guard(lock_);
    return countLocked(event, data1, data2);
  }
  std::vector<OmxEvent> events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  // Waits until at least `n` buffers have come back.
  bool waitReturned(std::size_t n) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return returned_.size() >= n; });
  }
  std::vector<OMX_BUFFERHEADERTYPE *> returned() {
    std::lock_guard<std::mutex> guard(lock_);
    return returned_;
  }
  // The next callbacks wait (on the decoder thread) until release().
  void hold() {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = true;
    holding_ = false;
  }
  // Waits until the thread is inside a held callback.
  bool waitHolding() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_; });
  }
  void release() {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = false;
    changed_.notify_all();
  }

 private:
  int countLocked(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) const {
    int n = 0;
    for (const OmxEvent &e : events_) n += e.event == event && e.data1 == data1 && e.data2 == data2;
    return n;
  }
  void record(std::unique_lock<std::mutex> &lock) {
    changed_.notify_all();
    if (!held_) return;
    holding_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
  }
  static OMX_ERRORTYPE onEvent(OMX_HANDLETYPE, OMX_PTR app, OMX_EVENTTYPE event, OMX_U32 d1, OMX_U32 d2,
                               OMX_PTR data) {
    auto *self = static_cast<OmxClient *>(app);
    std::unique_lock<std::mutex> lock(self->lock_);
    self->events_.push_back({event, d1, d2, data});
    self->record(lock);
    return OMX_ErrorNone;
  }
  static OMX_ERRORTYPE onEmptyDone(OMX_HANDLETYPE, OMX_PTR app, OMX_BUFFERHEADERTYPE *header) {
    auto *self = static_cast<OmxClient *>(app);
    std::unique_lock<std::mutex> lock(self->lock_);
    self->returned_.push_back(header);
    self->record(lock);
    return OMX_ErrorNone;
  }
  static OMX_ERRORTYPE onFillDone(OMX_HANDLETYPE h, OMX_PTR app, OMX_BUFFERHEADERTYPE *header) {
    return onEmptyDone(h, app, header);
  }

  OMX_CALLBACKTYPE callbacks_{};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<OmxEvent> events_;
  std::vector<OMX_BUFFERHEADERTYPE *> returned_;
  bool held_ = false;
  bool holding_ = false;
};

// One component on a zero-filled handle of its own (no core slot).
class Component {
 public:
  Component() {
    std::memset(&handle_, 0, sizeof handle_);
    initResult_ = OMX_ZORDec_ComponentInit(&handle_);
    if (initResult_ == OMX_ErrorNone) handle_.SetCallbacks(&handle_, client_.callbacks(), client_.appData());
  }
  ~Component() {
    client_.release();
    if (handle_.ComponentDeInit) handle_.ComponentDeInit(&handle_);
  }
  Component(const Component &) = delete;
  Component &operator=(const Component &) = delete;

  OMX_ERRORTYPE initResult() const { return initResult_; }
  OMX_COMPONENTTYPE *h() { return &handle_; }
  omxZORDecContext *ctx() { return zorOmxContext(&handle_); }
  OmxClient &client() { return client_; }

  OMX_STATETYPE state() {
    OMX_STATETYPE s = OMX_StateInvalid;
    handle_.GetState(&handle_, &s);
    return s;
  }
  // Allocates every buffer of both ports (freed with the component).
  bool populate() {
    for (OMX_U32 port : {0u, 1u}) {
      const OMX_U32 wanted = port == 0 ? ctx()->inputPortDef.nBufferCountActual : ctx()->outputPortDef.nBufferCountActual;
      for (OMX_U32 n = (port == 0 ? ctx()->inputBuffers : ctx()->outputBuffers).count; n < wanted; ++n)
        if (!allocate(port)) return false;
    }
    return true;
  }
  // Sends the state command and waits for its completion; Loaded to Idle
  // with no buffers yet allocates them first, as the framework does.
  bool toState(OMX_STATETYPE target) {
    if (target == OMX_StateIdle && state() == OMX_StateLoaded && ctx()->inputBuffers.count == 0 &&
        ctx()->outputBuffers.count == 0 && !populate())
      return false;
    const int seen = client_.count(OMX_EventCmdComplete, OMX_CommandStateSet, target);
    if (handle_.SendCommand(&handle_, OMX_CommandStateSet, target, nullptr) != OMX_ErrorNone) return false;
    return client_.waitFor(OMX_EventCmdComplete, OMX_CommandStateSet, target, seen);
  }
  OMX_BUFFERHEADERTYPE *allocate(OMX_U32 port) {
    OMX_BUFFERHEADERTYPE *header = nullptr;
    const OMX_U32 size = port == 0 ? ctx()->inputPortDef.nBufferSize : ctx()->outputPortDef.nBufferSize;
    return handle_.AllocateBuffer(&handle_, &header, port, nullptr, size) == OMX_ErrorNone ? header : nullptr;
  }

 private:
  OmxClient client_;
  OMX_COMPONENTTYPE handle_;
  OMX_ERRORTYPE initResult_;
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

}  // namespace zortest
