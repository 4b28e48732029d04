// The decoder thread's message handling: the state table with its
// population waits, port commands, flushes, marks and the ring's limit.
#include <gtest/gtest.h>

#include <vector>

#include "support/omx_client.h"

namespace {

using zortest::Component;
using zortest::omxRecord;

// Short population waits for the cases that time out on purpose.
class ShortWaits {
 public:
  // These settings reach the component through a global call, so they also govern components that
  // already exist when the object is made.
  ShortWaits(unsigned checks, unsigned pauseMicros) { zorOmxSetPortWait(checks, pauseMicros); }
  // Puts back fixed values, 25 checks of 100000 microseconds (about 2.5 seconds), not whatever was
  // set before. Two overlapping objects would therefore end the short wait as soon as the first is
  // destroyed.
  ~ShortWaits() { zorOmxSetPortWait(25, 100000); }
};

// Returns a snapshot, so call it again after each change. A failed query is recorded by EXPECT and
// the test runs on with the definition as it was.
OMX_PARAM_PORTDEFINITIONTYPE portOf(Component &c, OMX_U32 port) {
  auto def = omxRecord<OMX_PARAM_PORTDEFINITIONTYPE>(port);
  EXPECT_EQ(c.h()->GetParameter(c.h(), OMX_IndexParamPortDefinition, &def), OMX_ErrorNone);
  return def;
}

// Element k is the k-th buffer allocated, and the tests use that index to tell buffers apart.
// Passing 5 instead of 6 leaves port 1 one short of populated.
std::vector<OMX_BUFFERHEADERTYPE *> allocateAll(Component &c, OMX_U32 port, int n) {
  std::vector<OMX_BUFFERHEADERTYPE *> headers;
  for (int k = 0; k < n; ++k) headers.push_back(c.allocate(port));
  return headers;
}

TEST(ThreadStates, PopulationCompletesAtOnceOrFailsAfterItsChecks) {
  {
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    ASSERT_TRUE(c.populate());
    ASSERT_TRUE(c.toState(OMX_StateIdle));
    EXPECT_EQ(portOf(c, 0).bPopulated, OMX_TRUE);
    EXPECT_EQ(portOf(c, 1).bPopulated, OMX_TRUE);
  }
  // Set only after the first component is gone, so the populated case runs with the normal waits.
  // Port 1 holds 5 of its 6 buffers here, so the wait for Idle can't succeed and gives up after 4
  // checks of 1 ms.
  ShortWaits waits(4, 1000);
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  allocateAll(c, 0, 6);
  allocateAll(c, 1, 5);
  // OMX_ErrorNone says only that the command was accepted; its outcome arrives later as an event.
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandStateSet, OMX_StateIdle, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventError, OMX_ErrorInsufficientResources, 0));
  EXPECT_EQ(c.state(), OMX_StateLoaded);
  EXPECT_EQ(portOf(c, 1).bPopulated, OMX_FALSE);
  // The command may be sent again once the port is full.
  ASSERT_NE(c.allocate(1), nullptr);
  EXPECT_TRUE(c.toState(OMX_StateIdle));
}

TEST(ThreadStates, TransitionTable) {
  struct Step {
    OMX_STATETYPE target;
    OMX_U32 error;  // 0: completes
  };
  // The rows run in order on one component, so each starts in the state left by the last row that
  // completed. Row 7 asks for Idle while row 6 has already reached it, hence OMX_ErrorSameState.
  // Inserting or moving a row changes the starting state of those after it.
  const Step steps[] = {
      {OMX_StateExecuting, OMX_ErrorIncorrectStateTransition},
      {OMX_StatePause, OMX_ErrorIncorrectStateTransition},
      {OMX_StateLoaded, OMX_ErrorSameState},
      {OMX_StateWaitForResources, 0},
      {OMX_StateExecuting, OMX_ErrorIncorrectStateTransition},
      {OMX_StateIdle, 0},
      {OMX_StateIdle, OMX_ErrorSameState},
      {OMX_StateWaitForResources, OMX_ErrorIncorrectStateTransition},
      {OMX_StatePause, 0},
      {OMX_StateLoaded, OMX_ErrorIncorrectStateTransition},
      {OMX_StateExecuting, 0},
      {OMX_StatePause, 0},
      {OMX_StateIdle, 0},
      {OMX_StateExecuting, 0},
      {OMX_StateIdle, 0},
      {OMX_StateLoaded, 0},
  };
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  // Both ports are filled while still in Loaded, so the later row that goes from WaitForResources
  // to Idle finds them populated and completes.
  std::vector<OMX_BUFFERHEADERTYPE *> in = allocateAll(c, 0, 6), out = allocateAll(c, 1, 6);
  OMX_STATETYPE expected = OMX_StateLoaded;
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "from " << expected << " to " << s.target);
    // This branch frees the headers but leaves them in the vectors, so a successful Loaded row has
    // to stay last: a second one would free them again, and a later Idle row would find the ports
    // empty.
    if (s.target == OMX_StateLoaded && s.error == 0) {
      // Depopulation: the client frees its buffers while the thread waits.
      ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandStateSet, s.target, nullptr), OMX_ErrorNone);
      for (auto *h : in) EXPECT_EQ(c.h()->FreeBuffer(c.h(), 0, h), OMX_ErrorNone);
      for (auto *h : out) EXPECT_EQ(c.h()->FreeBuffer(c.h(), 1, h), OMX_ErrorNone);
      ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateLoaded));
      expected = OMX_StateLoaded;
    } else if (s.error == 0) {
      ASSERT_TRUE(c.toState(s.target));
      expected = s.target;
    } else {
      // Counts the matching events before sending, so that the wait skips them. Rows 1 and 2 both
      // expect OMX_ErrorIncorrectStateTransition: row 2 gets seen = 1 and waits for a second
      // event, where a plain wait would be met by row 1's.
      const int seen = c.client().count(OMX_EventError, s.error, 0);
      ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandStateSet, s.target, nullptr), OMX_ErrorNone);
      ASSERT_TRUE(c.client().waitFor(OMX_EventError, s.error, 0, seen));
    }
    EXPECT_EQ(c.state(), expected);
  }
  // No message was left to trip a later wait: the idle loop slept.
  EXPECT_EQ(c.client().count(OMX_EventError, OMX_ErrorInsufficientResources, 0), 0);
  EXPECT_EQ(c.client().count(OMX_EventError, OMX_ErrorPortUnpopulated, 0), 0);

  // Invalid from anywhere: the error, then the completion.
  ASSERT_TRUE(c.toState(OMX_StateInvalid));
  // Needs no wait of its own, because the error comes before the completion that toState has
  // already seen.
  EXPECT_EQ(c.client().count(OMX_EventError, OMX_ErrorInvalidState, 0), 1);
  // Once Invalid, the call itself returns the error, unlike the refused transitions above, which
  // are accepted and then reported as events.
  EXPECT_EQ(c.h()->SendCommand(c.h(), OMX_CommandStateSet, OMX_StateLoaded, nullptr), OMX_ErrorInvalidState);
}

// Leaving Executing (for Idle) or Pause (for Executing) gives back every
// queued buffer, inputs first, in the order they came.
TEST(ThreadStates, LeavingExecutingOrPauseReturnsInputsThenOutputs) {
  for (OMX_STATETYPE from : {OMX_StateExecuting, OMX_StatePause}) {
    SCOPED_TRACE(from);
    Component c;
    ASSERT_EQ(c.initResult(), OMX_ErrorNone);
    std::vector<OMX_BUFFERHEADERTYPE *> in = allocateAll(c, 0, 6), out = allocateAll(c, 1, 6);
    ASSERT_TRUE(c.toState(OMX_StateIdle));
    ASSERT_TRUE(c.toState(from));
    std::vector<OMX_BUFFERHEADERTYPE *> expected;
    // The order 2, 0, 1 differs from allocation order, and outputs are queued before inputs.
    // Arrival is out[2], in[2], out[0], in[0], out[1], in[1], while the return must be in[2],
    // in[0], in[1], out[2], out[0], out[1]. Returning by header index or by overall arrival would
    // both fail.
    for (int k : {2, 0, 1}) {
      ASSERT_EQ(c.h()->FillThisBuffer(c.h(), out[k]), OMX_ErrorNone);
      ASSERT_EQ(c.h()->EmptyThisBuffer(c.h(), in[k]), OMX_ErrorNone);
    }
    for (int k : {2, 0, 1}) expected.push_back(in[k]);
    for (int k : {2, 0, 1}) expected.push_back(out[k]);
    // The list is read right after the completion, so the buffers must be handed back before that
    // event is sent.
    ASSERT_TRUE(c.toState(from == OMX_StateExecuting ? OMX_StateIdle : OMX_StateExecuting));
    EXPECT_EQ(c.client().returned(), expected);
    // Every buffer is the client's again.
    EXPECT_EQ(c.h()->EmptyThisBuffer(c.h(), in[0]), from == OMX_StateExecuting ? OMX_ErrorIncorrectStateOperation
                                                                                : OMX_ErrorNone);
  }
}

TEST(ThreadStates, FlushReturnsEachPortAndCompletesPerPort) {
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  std::vector<OMX_BUFFERHEADERTYPE *> in = allocateAll(c, 0, 6), out = allocateAll(c, 1, 6);
  ASSERT_TRUE(c.toState(OMX_StateIdle));
  // In Pause the queued buffers stay put, so what comes back below is due to the flushes alone.
  ASSERT_TRUE(c.toState(OMX_StatePause));
  ASSERT_EQ(c.h()->EmptyThisBuffer(c.h(), in[0]), OMX_ErrorNone);
  ASSERT_EQ(c.h()->FillThisBuffer(c.h(), out[0]), OMX_ErrorNone);
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, 1, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandFlush, 1));
  EXPECT_EQ(c.client().returned(), std::vector<OMX_BUFFERHEADERTYPE *>{out[0]});
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, OMX_ALL, nullptr), OMX_ErrorNone);
  // The final 1 skips the completion of the earlier flush of port 1. Port 0 is completed first, so
  // its single event can be counted without another wait.
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandFlush, 1, 1));
  EXPECT_EQ(c.client().count(OMX_EventCmdComplete, OMX_CommandFlush, 0), 1);
  // out[0] appears once: the second flush finds port 1's queue empty and still completes.
  EXPECT_EQ(c.client().returned(), (std::vector<OMX_BUFFERHEADERTYPE *>{out[0], in[0]}));
}

TEST(ThreadStates, MarksTravelWithTheBuffers) {
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  std::vector<OMX_BUFFERHEADERTYPE *> in = allocateAll(c, 0, 6), out = allocateAll(c, 1, 6);
  // Only the addresses matter: &other stands in for some different component, and the three data
  // addresses tell the marks apart.
  int other = 0, data1 = 0, data2 = 0, data3 = 0;
  OMX_MARKTYPE mark{&other, &data1};
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandMarkBuffer, 0, &mark), OMX_ErrorNone);
  OMX_MARKTYPE second{&other, &data2};  // dropped: one is pending
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandMarkBuffer, 0, &second), OMX_ErrorNone);
  ASSERT_TRUE(c.toState(OMX_StateIdle));
  ASSERT_TRUE(c.toState(OMX_StatePause));
  // An input mark aimed at this component is an event; one aimed elsewhere
  // waits for the next output buffer.
  in[0]->hMarkTargetComponent = c.h();
  in[0]->pMarkData = &data3;
  in[1]->hMarkTargetComponent = &other;
  in[1]->pMarkData = &data2;
  for (int k : {0, 1}) ASSERT_EQ(c.h()->EmptyThisBuffer(c.h(), in[k]), OMX_ErrorNone);
  for (int k : {0, 1}) ASSERT_EQ(c.h()->FillThisBuffer(c.h(), out[k]), OMX_ErrorNone);
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, 1, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandFlush, 1));
  // The mark sent by command lands on the first output and is used up there, so out[1] comes back
  // unmarked. The marks on in[0] and in[1] have not moved yet, since port 0 is flushed only
  // afterwards.
  EXPECT_EQ(out[0]->hMarkTargetComponent, &other);
  EXPECT_EQ(out[0]->pMarkData, &data1);
  EXPECT_EQ(out[1]->hMarkTargetComponent, nullptr);
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, OMX_ALL, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandFlush, 1, 1));
  int markEvents = 0;
  for (const auto &e : c.client().events())
    if (e.event == OMX_EventMark) {
      ++markEvents;
      EXPECT_EQ(e.data, &data3);
      EXPECT_EQ(e.data1, 1u);
    }
  // in[0] gives the one event; in[1], aimed at &other, gives none and its mark is held for an
  // output.
  EXPECT_EQ(markEvents, 1);
  ASSERT_EQ(c.h()->FillThisBuffer(c.h(), out[1]), OMX_ErrorNone);
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, 1, nullptr), OMX_ErrorNone);
  // Port 1 has completed two flushes by now, so 2 are skipped and the third is awaited. It returns
  // out[1] with the mark that in[1] left behind.
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandFlush, 1, 2));
  EXPECT_EQ(out[1]->hMarkTargetComponent, &other);
  EXPECT_EQ(out[1]->pMarkData, &data2);
}

TEST(ThreadStates, PortDisableAndEnable) {
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  // In Loaded enabling completes at once, port 0 first.
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandPortEnable, OMX_ALL, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandPortEnable, 1));
  std::vector<zortest::OmxEvent> events = c.client().events();
  // Exactly two events means one completion per port and nothing else, so events[0] is port 0's,
  // with the port number in data2.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].data2, 0u);

  std::vector<OMX_BUFFERHEADERTYPE *> in = allocateAll(c, 0, 6), out = allocateAll(c, 1, 6);
  ASSERT_TRUE(c.toState(OMX_StateIdle));
  // Outside Loaded the disable completes only when the ports are empty, so the buffers are freed
  // after the command, while the thread waits.
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandPortDisable, OMX_ALL, nullptr), OMX_ErrorNone);
  for (auto *h : in) EXPECT_EQ(c.h()->FreeBuffer(c.h(), 0, h), OMX_ErrorNone);
  for (auto *h : out) EXPECT_EQ(c.h()->FreeBuffer(c.h(), 1, h), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandPortDisable, 1));
  EXPECT_EQ(c.client().count(OMX_EventCmdComplete, OMX_CommandPortDisable, 0), 1);
  EXPECT_EQ(portOf(c, 0).bPopulated, OMX_FALSE);
  EXPECT_EQ(portOf(c, 1).bPopulated, OMX_FALSE);

  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandPortEnable, OMX_ALL, nullptr), OMX_ErrorNone);
  in = allocateAll(c, 0, 6);
  out = allocateAll(c, 1, 6);
  // In Idle the enable waits for all six buffers on both ports. The last argument skips the
  // completion from Loaded, which is also why port 0 counts 2 below.
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandPortEnable, 1, 1));
  EXPECT_EQ(c.client().count(OMX_EventCmdComplete, OMX_CommandPortEnable, 0), 2);
  EXPECT_EQ(portOf(c, 0).bPopulated, OMX_TRUE);
  EXPECT_EQ(portOf(c, 1).bPopulated, OMX_TRUE);

  // Another port is an error event, not a silent no-op.
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandPortDisable, 7, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventError, OMX_ErrorBadPortIndex, 0));
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandPortEnable, 7, nullptr), OMX_ErrorNone);
  // Both bad-port commands raise the same event, so the first one is skipped here.
  ASSERT_TRUE(c.client().waitFor(OMX_EventError, OMX_ErrorBadPortIndex, 0, 1));

  // Buffers never freed: the disable fails after its checks.
  ShortWaits waits(3, 1000);
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandPortDisable, 0, nullptr), OMX_ErrorNone);
  ASSERT_TRUE(c.client().waitFor(OMX_EventError, OMX_ErrorInsufficientResources, 0));
  // Still the one completion from the earlier disable of both ports; the failed one reports only
  // its error.
  EXPECT_EQ(c.client().count(OMX_EventCmdComplete, OMX_CommandPortDisable, 0), 1);
}

TEST(ThreadStates, SeventeenthPostDuringAWaitIsRefused) {
  // About one second of waiting (1000 checks of 1 ms): long enough to fill the ring while the
  // thread is held, and the sixth buffer must arrive within it.
  ShortWaits waits(1000, 1000);
  Component c;
  ASSERT_EQ(c.initResult(), OMX_ErrorNone);
  allocateAll(c, 0, 6);
  allocateAll(c, 1, 5);
  ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandStateSet, OMX_StateIdle, nullptr), OMX_ErrorNone);
  // Once the thread has taken the command it is inside the wait.
  for (;;) {
    // The count is shared with the decoder thread, so it is read under the lock, which is released
    // before sleeping so that the thread can take the message.
    pthread_mutex_lock(&c.ctx()->msgLock);
    const OMX_U32 n = c.ctx()->msgCount;
    pthread_mutex_unlock(&c.ctx()->msgLock);
    if (n == 0) break;
    usleep(100);
  }
  for (int k = 0; k < 16; ++k)
    ASSERT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, OMX_ALL, nullptr), OMX_ErrorNone) << k;
  // The ring holds 16 messages, and the next is refused by the call itself, not by an event. A
  // flush of OMX_ALL takes one slot although it completes twice.
  EXPECT_EQ(c.h()->SendCommand(c.h(), OMX_CommandFlush, OMX_ALL, nullptr), OMX_ErrorInsufficientResources);
  ASSERT_NE(c.allocate(1), nullptr);
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateIdle));
  // Skipping 15 waits for the sixteenth completion on port 1, the last event of the last queued
  // flush, so port 0's count is final.
  ASSERT_TRUE(c.client().waitFor(OMX_EventCmdComplete, OMX_CommandFlush, 1, 15));
  EXPECT_EQ(c.client().count(OMX_EventCmdComplete, OMX_CommandFlush, 0), 16);
}

}  // namespace
