/*
 * Drives the decoder component through its OMX interface and collects what it gives back.
 * Component callbacks are appended to a log under one lock, and waiting test threads are woken
 * through a condition variable. The stream client reads that log by position on the test's own
 * thread, where it refills buffers, follows port changes and gathers output. Commands are
 * asynchronous, so the count of a completion event is taken before its command is sent and the
 * wait is for a higher one.
 */
#include "support/omx_client.h"

#include <algorithm>

#include "zor_soft_zordec.h"

namespace zortest {

namespace {

constexpr char kComponentName[] = "VNT.google.zorhd.decoder";
constexpr auto kWaitLimit = std::chrono::seconds(10);

// Reads little-endian, so bytes 10 02 00 00 (hex) give 0x210. The caller makes sure that four
// bytes are there from `at` on.
uint32_t u32At(const std::vector<uint8_t> &b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

// Count P, P bytes of PCM, count R, R raw bytes: exactly the filled range.
void splitRawPacket(OmxOutputBuffer &out) {
  const std::vector<uint8_t> &b = out.bytes;
  if (b.empty()) return;
  // Stays false unless every length check passes. An empty buffer has returned before this and
  // keeps the default.
  out.layoutOk = false;
  if (b.size() < 8) return;
  // Held in 64 bits so that the sums below cannot wrap for large counts. With P = 4 and R = 2 the
  // second count lies at byte 8 and the buffer must hold exactly 14 bytes.
  const uint64_t p = u32At(b, 0);
  if (p + 8 > b.size()) return;
  const uint64_t r = u32At(b, 4 + p);
  if (p + r + 8 != b.size()) return;
  out.pcm.assign(b.begin() + 4, b.begin() + 4 + static_cast<long>(p));
  out.raw.assign(b.begin() + 8 + static_cast<long>(p), b.end());
  out.layoutOk = true;
}

}  // namespace

OmxClient::OmxClient() {
  callbacks_.EventHandler = onEvent;
  callbacks_.EmptyBufferDone = onBufferDone;
  callbacks_.FillBufferDone = onBufferDone;
}

// `seen` is the count taken before the command, so an event that arrives before this wait begins
// still satisfies it.
bool OmxClient::waitFor(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2, int seen) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, kWaitLimit, [&] { return countLocked(event, data1, data2) > seen; });
}

int OmxClient::count(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) {
  std::lock_guard<std::mutex> guard(lock_);
  return countLocked(event, data1, data2);
}

std::vector<OmxEvent> OmxClient::events() {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

// returned_ only grows here: a buffer that comes back twice counts twice, and n is a total rather
// than a number of new returns.
bool OmxClient::waitReturned(std::size_t n) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, kWaitLimit, [&] { return returned_.size() >= n; });
}

std::vector<OMX_BUFFERHEADERTYPE *> OmxClient::returned() {
  std::lock_guard<std::mutex> guard(lock_);
  return returned_;
}

// Returns copies of the entries from position `from` on, or nothing when none arrive in time. A
// timeout of 0 just collects what is already logged.
std::vector<OmxCallback> OmxClient::callbacksFrom(std::size_t from, int timeoutMs) {
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return log_.size() > from; });
  if (log_.size() <= from) return {};
  return {log_.begin() + static_cast<long>(from), log_.end()};
}

std::size_t OmxClient::callbackCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return log_.size();
}

// holding_ is cleared here and not in release(), so waitHolding() reports a callback caught since
// the latest hold().
void OmxClient::hold() {
  std::lock_guard<std::mutex> guard(lock_);
  held_ = true;
  holding_ = false;
}

bool OmxClient::waitHolding() {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, kWaitLimit, [&] { return holding_; });
}

void OmxClient::release() {
  std::lock_guard<std::mutex> guard(lock_);
  held_ = false;
  changed_.notify_all();
}

int OmxClient::countLocked(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) const {
  const auto it = counts_.find({event, data1, data2});
  return it == counts_.end() ? 0 : it->second;
}

// Called with the lock held. It returns with the lock released on the normal path but still held
// after a hold, so callers must not touch shared members afterwards.
void OmxClient::recordLocked(std::unique_lock<std::mutex> &lock, const OmxCallback &callback) {
  log_.push_back(callback);
  if (callback.header) {
    returned_.push_back(callback.header);
  } else {
    events_.push_back(callback.event);
    ++counts_[{callback.event.event, callback.event.data1, callback.event.data2}];
  }
  if (!held_) {
    // The waiter runs at once without finding the lock taken.
    lock.unlock();
    changed_.notify_all();
    return;
  }
  changed_.notify_all();
  // Set before blocking so that waitHolding() can see that a callback is stuck here. The wait
  // below gives up the lock, which lets the test thread inspect the log and call release().
  holding_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !held_; });
}

OMX_ERRORTYPE OmxClient::onEvent(OMX_HANDLETYPE, OMX_PTR app, OMX_EVENTTYPE event, OMX_U32 d1, OMX_U32 d2,
                                 OMX_PTR data) {
  auto *self = static_cast<OmxClient *>(app);
  std::unique_lock<std::mutex> lock(self->lock_);
  OmxCallback cb;
  cb.event = {event, d1, d2, data};
  self->recordLocked(lock, cb);
  return OMX_ErrorNone;
}

OMX_ERRORTYPE OmxClient::onBufferDone(OMX_HANDLETYPE, OMX_PTR app, OMX_BUFFERHEADERTYPE *header) {
  auto *self = static_cast<OmxClient *>(app);
  std::unique_lock<std::mutex> lock(self->lock_);
  // Read while the lock is still held, since resubmitOutputs() may change it once recordLocked()
  // lets go. Input buffers are not resubmitted.
  OMX_COMPONENTTYPE *resubmit = header->nInputPortIndex != 0 ? self->resubmit_ : nullptr;
  OmxCallback cb;
  cb.header = header;
  // The contents are copied before the buffer goes back, because the component may overwrite data
  // and header fields before the test thread reads the log.
  if (resubmit) {
    cb.snapshot = true;
    cb.bytes.assign(header->pBuffer + header->nOffset, header->pBuffer + header->nOffset + header->nFilledLen);
    cb.timeStamp = header->nTimeStamp;
    cb.flags = static_cast<OMX_U32>(header->nFlags);
    cb.offset = static_cast<OMX_U32>(header->nOffset);
  }
  self->recordLocked(lock, cb);
  if (resubmit) {
    header->nOffset = 0;
    header->nFilledLen = 0;
    header->nFlags = 0;
    resubmit->FillThisBuffer(resubmit, header);
  }
  return OMX_ErrorNone;
}

void OmxClient::resubmitOutputs(OMX_COMPONENTTYPE *handle) {
  std::lock_guard<std::mutex> guard(lock_);
  resubmit_ = handle;
}

// Each source gets its handle in its own way, and the destructor undoes the same one. handle_ is
// what tests call; inner_ differs from it only for the factory, where the handle is a wrapper
// around the component's own.
Component::Component(OmxHandleSource source) : source_(source) {
  switch (source) {
    case OmxHandleSource::kInitialiser:
      std::memset(&own_, 0, sizeof own_);
      handle_ = inner_ = &own_;
      initResult_ = OMX_ZORDec_ComponentInit(&own_);
      if (initResult_ == OMX_ErrorNone) initResult_ = own_.SetCallbacks(&own_, client_.callbacks(), client_.appData());
      break;
    case OmxHandleSource::kCore: {
      OMX_Init();
      OMX_HANDLETYPE h = nullptr;
      initResult_ = OMX_GetHandle(&h, const_cast<OMX_STRING>(kComponentName), client_.appData(), client_.callbacks());
      handle_ = inner_ = static_cast<OMX_COMPONENTTYPE *>(h);
      break;
    }
    case OmxHandleSource::kFactory: {
      OMX_COMPONENTTYPE *outer = nullptr;
      soft_ = createSoftOMXComponent(kComponentName, client_.callbacks(), client_.appData(), &outer);
      if (!soft_) break;
      // The reference is taken with `this` as its owner and dropped with the same owner in the
      // destructor.
      soft_->incStrong(this);
      handle_ = outer;
      inner_ = static_cast<android::SoftZORDec *>(soft_)->innerHandle();
      initResult_ = soft_->initCheck() == android::OK && inner_ ? OMX_ErrorNone : OMX_ErrorInvalidComponent;
      break;
    }
  }
}

Component::~Component() {
  // A callback still blocked by hold() must go on first, or a teardown that waits for its thread
  // would never end.
  client_.release();
  switch (source_) {
    case OmxHandleSource::kInitialiser:
      // own_ was zeroed before initialisation, so a null entry means that there is nothing to
      // undo.
      if (own_.ComponentDeInit) own_.ComponentDeInit(&own_);
      break;
    case OmxHandleSource::kCore:
      if (handle_) OMX_FreeHandle(handle_);
      OMX_Deinit();
      break;
    case OmxHandleSource::kFactory:
      if (soft_) soft_->decStrong(this);
      break;
  }
}

OMX_STATETYPE Component::state() {
  OMX_STATETYPE s = OMX_StateInvalid;
  handle_->GetState(handle_, &s);
  return s;
}

OMX_PARAM_PORTDEFINITIONTYPE Component::portDefinition(OMX_U32 port) {
  auto def = omxRecord<OMX_PARAM_PORTDEFINITIONTYPE>(port);
  handle_->GetParameter(handle_, OMX_IndexParamPortDefinition, &def);
  return def;
}

// Tops each port up to its actual count: with 4 wanted and 1 present it allocates 3. The lock is
// held only to read the present count, not across the allocations.
bool Component::populate() {
  for (OMX_U32 port : {0u, 1u}) {
    pthread_mutex_lock(&ctx()->bufferLock);
    OMX_U32 n = (port == 0 ? ctx()->inputBuffers : ctx()->outputBuffers).count;
    pthread_mutex_unlock(&ctx()->bufferLock);
    for (const OMX_U32 wanted = portDefinition(port).nBufferCountActual; n < wanted; ++n)
      if (!allocate(port)) return false;
  }
  return true;
}

bool Component::toState(OMX_STATETYPE target) {
  // OMX completes Loaded to Idle only once the enabled ports have their buffers. They are
  // allocated here only when neither port has any; a caller that has allocated some is left in
  // charge of the rest.
  if (target == OMX_StateIdle && state() == OMX_StateLoaded) {
    pthread_mutex_lock(&ctx()->bufferLock);
    const bool none = ctx()->inputBuffers.count == 0 && ctx()->outputBuffers.count == 0;
    pthread_mutex_unlock(&ctx()->bufferLock);
    if (none && !populate()) return false;
  }
  const int seen = client_.count(OMX_EventCmdComplete, OMX_CommandStateSet, target);
  if (handle_->SendCommand(handle_, OMX_CommandStateSet, target, nullptr) != OMX_ErrorNone) return false;
  return client_.waitFor(OMX_EventCmdComplete, OMX_CommandStateSet, target, seen);
}

OMX_BUFFERHEADERTYPE *Component::allocate(OMX_U32 port) {
  OMX_BUFFERHEADERTYPE *header = nullptr;
  const OMX_U32 size = portDefinition(port).nBufferSize;
  return handle_->AllocateBuffer(handle_, &header, port, nullptr, size) == OMX_ErrorNone ? header : nullptr;
}

std::vector<uint8_t> OmxPlayed::pcm() const {
  std::vector<uint8_t> all;
  for (const OmxOutputBuffer &b : buffers) all.insert(all.end(), b.pcm.begin(), b.pcm.end());
  return all;
}

OmxStreamClient::OmxStreamClient(Component &component, const OmxPlayOptions &options)
    : c_(component), opt_(options), rng_(options.seed) {}

// The first start allocates the buffers and goes to Idle; a later one, after stop(), reuses the
// same buffers.
bool OmxStreamClient::start() {
  if (in_.empty()) {
    for (OMX_U32 n = c_.portDefinition(0).nBufferCountActual; n > 0; --n) in_.push_back(c_.allocate(0));
    for (OMX_U32 n = c_.portDefinition(1).nBufferCountActual; n > 0; --n) out_.push_back(c_.allocate(1));
    if (std::find(in_.begin(), in_.end(), nullptr) != in_.end() ||
        std::find(out_.begin(), out_.end(), nullptr) != out_.end() || !c_.toState(OMX_StateIdle))
      return false;
  }
  // Reading starts at the present end of the log, so callbacks from before this run are not
  // handled again.
  seen_ = c_.client().callbackCount();
  if (!c_.toState(OMX_StateExecuting)) return false;
  if (opt_.resubmitInCallback) c_.client().resubmitOutputs(c_.h());
  stopping_ = false;
  played_.finished = false;
  freeIn_ = in_;
  lateOut_.clear();
  // With 8 buffers, outputsUsed 6 and outputBuffers 2, two are handed out now, four wait in
  // lateOut_ and two stay unused. An outputsUsed of 0 means all.
  const size_t used = opt_.outputsUsed > 0 ? std::min<size_t>(static_cast<size_t>(opt_.outputsUsed), out_.size())
                                           : out_.size();
  for (size_t k = 0; k < used; ++k) {
    if (static_cast<int>(k) < opt_.outputBuffers)
      handOut(out_[k]);
    else
      lateOut_.push_back(out_[k]);
  }
  return true;
}

void OmxStreamClient::handOut(OMX_BUFFERHEADERTYPE *b) {
  // Leaves just outputRoom bytes free at the end: 8192 allocated with room for 1024 gives offset
  // 7168. A room of 0 means the whole buffer.
  b->nOffset = opt_.outputRoom ? b->nAllocLen - opt_.outputRoom : 0;
  b->nFilledLen = 0;
  b->nFlags = 0;
  c_.h()->FillThisBuffer(c_.h(), b);
}

bool OmxStreamClient::feed(const std::vector<uint8_t> &bytes, bool end) {
  OMX_COMPONENTTYPE *h = c_.h();
  size_t pos = 0;
  bool eosSent = false;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(opt_.seconds);
  // Goes on after the last byte until the end-of-stream flag is sent, so an empty stream with
  // `end` set still sends one flagged buffer.
  while (pos < bytes.size() || (end && !eosSent)) {
    while (freeIn_.empty())
      if (!pump()) return false;
    OMX_BUFFERHEADERTYPE *b = freeIn_.back();
    freeIn_.pop_back();
    // Unless whole chunks are asked for, the data starts at a random offset from 0 to 96 and has a
    // random length from 1 to maxChunk, repeatable through the seed. The length is then cut to
    // what is left of the stream and of the buffer.
    const size_t offset = opt_.wholeChunks ? 0 : rng_() % 97;
    size_t n = opt_.wholeChunks ? opt_.maxChunk : 1 + rng_() % opt_.maxChunk;
    n = std::min({n, bytes.size() - pos, static_cast<size_t>(b->nAllocLen) - offset});
    if (n) std::memcpy(b->pBuffer + offset, bytes.data() + pos, n);
    pos += n;
    b->nOffset = offset;
    b->nFilledLen = n;
    b->nFlags = 0;
    // With emptyEosBuffer the last data goes out unflagged and the loop runs once more, with n =
    // 0, to send the flag alone.
    if (end && pos == bytes.size() && (!opt_.emptyEosBuffer || n == 0)) {
      b->nFlags = OMX_BUFFERFLAG_EOS;
      eosSent = true;
    }
    if (h->EmptyThisBuffer(h, b) != OMX_ErrorNone) return false;
  }
  return true;
}

// Waits up to 50 ms for new callbacks and handles them. An idle round also returns true; only a
// passed deadline, set by feed() or runUntil(), gives false.
bool OmxStreamClient::pump() {
  if (std::chrono::steady_clock::now() > deadline_) return false;
  const std::vector<OmxCallback> callbacks = c_.client().callbacksFrom(seen_, 50);
  seen_ += callbacks.size();
  for (const OmxCallback &cb : callbacks) handle(cb);
  return true;
}

bool OmxStreamClient::runUntil(const std::function<bool()> &done) {
  deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(opt_.seconds);
  while (!done())
    if (!pump()) return false;
  return true;
}

// Done when all input buffers are back and the running PCM total has reached pcmBytes. start()
// does not reset that total, so the figure covers earlier runs of this client too.
bool OmxStreamClient::drainTo(size_t pcmBytes) {
  return runUntil([&] { return freeIn_.size() == in_.size() && pcmBytes_ >= pcmBytes; });
}

// Runs on the test's thread from the log, not inside the component's callback, so it may send
// commands and allocate or free buffers. port1_ steps from running through disabling and enabling
// back to running.
void OmxStreamClient::handle(const OmxCallback &cb) {
  OMX_COMPONENTTYPE *h = c_.h();
  if (OMX_BUFFERHEADERTYPE *b = cb.header) {
    if (b->nInputPortIndex == 0)
      freeIn_.push_back(b);
    else
      takeOutput(cb);
    // The late output buffers come once the first buffer came back.
    if (!lateOut_.empty() && port1_ == Port1::kRunning && !stopping_) {
      for (OMX_BUFFERHEADERTYPE *late : lateOut_) handOut(late);
      lateOut_.clear();
    }
    return;
  }
  const OmxEvent &e = cb.event;
  if (e.event == OMX_EventPortSettingsChanged && e.data1 == 1) {
    settingsChanged();
  } else if (e.event == OMX_EventCmdComplete && e.data1 == OMX_CommandPortDisable && e.data2 == 1 &&
             port1_ == Port1::kDisabling) {
    // The framework's buffers for the new format: as many and as large as
    // the port now asks.
    h->SendCommand(h, OMX_CommandPortEnable, 1, nullptr);
    for (OMX_U32 n = c_.portDefinition(1).nBufferCountActual; n > 0; --n)
      if (OMX_BUFFERHEADERTYPE *b = c_.allocate(1)) out_.push_back(b);
    // A completion that has already arrived is still waiting in the log, so it is handled only
    // after this state is set.
    port1_ = Port1::kEnabling;
  } else if (e.event == OMX_EventCmdComplete && e.data1 == OMX_CommandPortEnable && e.data2 == 1 &&
             port1_ == Port1::kEnabling) {
    // Output is handed out only now that the port is enabled; out_ has lost the old buffers as
    // each was freed.
    port1_ = Port1::kRunning;
    for (OMX_BUFFERHEADERTYPE *b : out_) handOut(b);
  }
}

void OmxStreamClient::settingsChanged() {
  OMX_COMPONENTTYPE *h = c_.h();
  ++settingsChanges_;
  auto pcm = omxRecord<OMX_AUDIO_PARAM_PCMMODETYPE>(1);
  h->GetParameter(h, OMX_IndexParamAudioPcm, &pcm);
  format_ = {static_cast<OMX_U32>(pcm.nChannels), static_cast<OMX_U32>(pcm.nSamplingRate),
             static_cast<OMX_U32>(pcm.nBitPerSample)};
  played_.formats.push_back(format_);
  // A change that comes while the port is being reallocated, or while stopping, only records the
  // format.
  if (opt_.reaction != OmxSettingsReaction::kReallocateOutputs || port1_ != Port1::kRunning || stopping_) return;
  // The disable goes first and completes once the port's buffers are freed. Those still with the
  // component are freed in takeOutput() as they return.
  h->SendCommand(h, OMX_CommandPortDisable, 1, nullptr);
  port1_ = Port1::kDisabling;
  // Buffers not handed in yet go at once; the others as they come back.
  for (OMX_BUFFERHEADERTYPE *b : lateOut_) {
    h->FreeBuffer(h, 1, b);
    out_.erase(std::find(out_.begin(), out_.end(), b));
  }
  lateOut_.clear();
}

// Uses the snapshot when there is one, since the component may already be refilling that buffer;
// otherwise the buffer belongs to this client until handOut() and is read directly.
void OmxStreamClient::takeOutput(const OmxCallback &cb) {
  OMX_BUFFERHEADERTYPE *b = cb.header;
  OmxOutputBuffer out;
  if (opt_.keepOutput) {
    if (cb.snapshot)
      out.bytes = cb.bytes;
    else
      out.bytes.assign(b->pBuffer + b->nOffset, b->pBuffer + b->nOffset + b->nFilledLen);
    if (opt_.rawPackets)
      splitRawPacket(out);
    else
      out.pcm = out.bytes;
  }
  out.timeStamp = cb.snapshot ? cb.timeStamp : b->nTimeStamp;
  out.flags = cb.snapshot ? cb.flags : static_cast<OMX_U32>(b->nFlags);
  out.offset = cb.snapshot ? cb.offset : static_cast<OMX_U32>(b->nOffset);
  out.format = format_;
  out.settingsChanges = settingsChanges_;
  // Without keepOutput the packet is not split, so the whole filled length counts, raw part
  // included.
  pcmBytes_ += opt_.keepOutput ? out.pcm.size() : cb.snapshot ? cb.bytes.size() : b->nFilledLen;
  if (out.flags & OMX_BUFFERFLAG_EOS) {
    ++played_.eosBuffers;
    played_.finished = true;
  }
  if (opt_.keepOutput) played_.buffers.push_back(std::move(out));
  // A snapshot's buffer has already been resubmitted, and handing it out again would queue it
  // twice. While stopping, buffers are kept for the next start().
  if (stopping_ || cb.snapshot) return;
  if (port1_ == Port1::kDisabling) {
    c_.h()->FreeBuffer(c_.h(), 1, b);
    out_.erase(std::find(out_.begin(), out_.end(), b));
    return;
  }
  handOut(b);
}

// OMX_ALL completes once per port, so both counts are taken first and both must rise. Input
// buffers must also all be back, and pumping goes on meanwhile so that returns are handled.
bool OmxStreamClient::flush() {
  OMX_COMPONENTTYPE *h = c_.h();
  OmxClient &client = c_.client();
  const int in = client.count(OMX_EventCmdComplete, OMX_CommandFlush, 0);
  const int out = client.count(OMX_EventCmdComplete, OMX_CommandFlush, 1);
  if (h->SendCommand(h, OMX_CommandFlush, OMX_ALL, nullptr) != OMX_ErrorNone) return false;
  return runUntil([&] {
    return client.count(OMX_EventCmdComplete, OMX_CommandFlush, 0) > in &&
           client.count(OMX_EventCmdComplete, OMX_CommandFlush, 1) > out && freeIn_.size() == in_.size();
  });
}

bool OmxStreamClient::stop() {
  // Set before the move to Idle, which makes the component return its buffers; they must not be
  // handed out again. Callbacks stop resubmitting for the same reason.
  stopping_ = true;
  c_.client().resubmitOutputs(nullptr);
  const bool ok = c_.toState(OMX_StateIdle);
  // toState() waits without reading the log, so the callbacks logged up to the Idle completion are
  // handled here, including any last output.
  const std::vector<OmxCallback> callbacks = c_.client().callbacksFrom(seen_, 0);
  seen_ += callbacks.size();
  for (const OmxCallback &cb : callbacks) handle(cb);
  return ok;
}

// stop() runs even when starting or feeding failed, so the component is asked back to Idle and
// whatever was decoded is still returned.
OmxPlayed playStream(Component &component, const std::vector<uint8_t> &stream, const OmxPlayOptions &options) {
  OmxStreamClient client(component, options);
  if (client.start() && client.feed(stream, true)) client.finish();
  client.stop();
  return client.played();
}

}  // namespace zortest
