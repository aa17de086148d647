#pragma once
// The agent base. Everything that runs inside the core is an agent: an
// entity with its own thread and a first-in-first-out request queue that any
// thread fills and only the agent's own thread empties. Agents exchange data
// through data sets and talk to each other only by posting requests (the
// list and its rules: QVAgentRequests.h); synchronous requests carry a reply
// slot and block the sender until they are answered.
//
// Kinds, fixed at construction: 0 input and passive agents (end reports go to
// "IDLE"), 1 scheduler agents, 2 process agents (reports go to their owner).
// Every kind runs the one request loop and the one close of this class; a
// kind says through virtual hooks which requests it takes (its column of the
// request rows), where its reports go and what it closes beside the rest.
//
// Stopping is cooperative. Closing an agent sets its gate, which ends every
// wait of its wait sets with -1. The agent's thread holds the agent's work
// lock while it handles a request (never while it waits for one); a closer on
// another thread sets the gate first and then takes the work lock, so the
// agent's state is never torn down under a running handler. A thread that
// does not end in time is not killed but abandoned: its exit is reported as
// 76 ("Entity destroyed via HardKill."), its queued senders are answered, and
// its own thread still holds a reference on the agent, so the agent, its
// queue and its events stay alive until that thread really ends; on its way
// out the thread finishes the close (and a destroy asked meanwhile) itself.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/runtime/agents/QVAgentLinkList.h"
#include "core/runtime/agents/QVAgentMsg.h"
#include "core/runtime/agents/QVControlStack.h"
#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/sync/QVEventSet.h"
#include "core/runtime/agents/QVForwardTable.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "core/runtime/agents/QVSubscriptionList.h"
#include "core/runtime/agents/QVTriggerRecord.h"
#include "core/runtime/sync/QVWorkLock.h"
#include "platform/kernel/Thread.h"

// Exit code reported for an agent thread that had to be abandoned.
inline constexpr int32_t kQVExitAbandoned = 76;
// Exit code of an agent thread whose loop threw.
inline constexpr int32_t kQVExitCrashed = 138;

class CQVAgent : public CQVEntity {
 public:
  enum : int32_t { kKindInput = 0, kKindScheduler = 1, kKindProcess = 2 };
  static constexpr int32_t kDefaultPeriodMs = 3000;

  // --- Fields in the system's order (after the entity part). ---
  // The thread record: the kernel thread's id and its priority (this kernel
  // layer keeps every thread at normal priority). The handle itself is
  // private (ThreadHandle()).
  std::atomic<uint64_t> threadId{0};
  int32_t threadPriority = 0;
  int32_t threadPriorityResult = 0;
  // Held while the queue changes (a plain mutex: never held across a wait).
  // Taking it behaves as a wait on [gate, core abort, guard] did: refused
  // once the gate or the core abort is set, except where a flush or a
  // take-back must run even then.
  SQVQueueGuard queueGuard;
  SQVAgentMsgQueue queue;
  int32_t step = 0;
  int32_t previousStep = 0;
  // Free for derived agents; cleared by Open and by the reset.
  int32_t derivedWord = 0;
  // Processing period (ms); kQVAgentReqSetPeriod and kQVAgentReqGetPeriod
  // set and read it.
  std::atomic<int32_t> period{kDefaultPeriodMs};
  // How long the loop waits before it handles the idle request.
  uint32_t loopWaitTimeout = platform::kernel::kInfinite;
  SQVAgentMsg idleRequest;
  // A process agent's scheduler agent; an input agent's current controller.
  // Changed by the agent's own thread under the entity lock. Not a counted
  // reference: an owner ends its agents before it goes, and abandoning the
  // thread detaches the owner (reports to it are posted under the same
  // mutex), so a thread that returns late never reaches a freed owner.
  std::atomic<CQVAgent*> owner{nullptr};
  // The last error code the agent reported about itself (0 after a clean
  // end, 44 after a failed Terminate, 45 after a failed Destroy).
  std::atomic<int32_t> resultValue{0};
  // Manual-reset; set while requests may be waiting. The loop waits on it.
  SQVEventSet queueSignal;
  SQVSubscriptionList subscriptions;
  SQVAgentLinkList links;
  SQVForwardTable forwards;
  SQVTriggerRecord trigger;
  // Set by derived agents while a step is in progress: start and some
  // derived requests are deferred meanwhile.
  std::atomic<int32_t> busy{0};
  // One end report per activation.
  int32_t reported = 0;
  // An active agent continues a release request as code 64.
  int32_t releaseContinues = 0;
  uint64_t derivedWord64 = 0;
  uint64_t derivedWord64Reset = 0;
  // Set when the request handler returned 0.
  std::atomic<int32_t> ended{0};

  // --- Slots. ---
  // The entity's Close is the agent's Terminate.
  int Close(uint32_t timeoutMs) final { return Terminate(timeoutMs); }
  // Guarded entry of slot 6 (see DoDestroy).
  int Destroy() final;
  // 1 created (life state still 0; the kinds set 1), -1 failed with the
  // error in the parameter, 0 (error 9) when not in state 0.
  int Create(CQVParam* param) override;
  // 1 opened, 0 wrong state (error 9), -1 failed. The kinds' Open also
  // runs OnOpen and sets the life state to 2.
  int Open(int32_t* error) override;

  virtual int OnSuspend(uint32_t* error);
  virtual int OnActivate(uint32_t* error, int64_t a, int64_t b);
  virtual int OnReleaseAgent(CQVAgent* agent);
  virtual int OnForgetAgent(CQVAgent* agent);
  // The derived agent's request handler: 1 handled, 0 finished its work,
  // anything else failure; *result becomes the answer of a synchronous
  // request. The base sets error 8 and returns -1.
  virtual int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code, void* pointer);
  virtual int Suspend(uint32_t* error);
  virtual int Activate(uint32_t* error, int64_t a, int64_t b);
  virtual int ReleaseAgent(CQVAgent* agent);
  // The thread loop; the base sets loop result -2, error 8 and returns -1.
  virtual int Run(int32_t* loopResult, uint32_t* error);
  virtual int32_t GetPeriod();

  // Slot 5 of every agent: serialised with the agent's thread (see the top
  // of this file). From another thread while the thread runs: the gate is
  // set, then the work lock is awaited for the time-out; when the thread is
  // stuck in a handler, only what is safe beside it runs (the entity closed,
  // queued senders answered) and the thread finishes the close itself: -1.
  int Terminate(uint32_t timeoutMs);

  // --- Thread and stop. ---
  // 1 started, 0 not open (or a thread of this agent still runs), -1 the
  // thread could not be created (Terminate has run).
  int StartThread();
  // 1 ended or no thread, 0 time-out, -2 the wait failed.
  int WaitThreadEnd(uint32_t timeoutMs);
  // 1 (the exit code in *exitCode); a thread still running is abandoned with
  // exit code 76 and the agent terminated: 1. -1 when called on the agent's
  // own thread while it runs.
  int CloseThread(int32_t* exitCode);
  // The running thread, or null.
  platform::kernel::ThreadHandle ThreadHandle() const;
  // The last thread that had to be abandoned (for waiting on its real end),
  // or null.
  platform::kernel::ThreadHandle AbandonedThread() const;
  // A thread of this agent (own or abandoned) still runs.
  bool ThreadAlive() const;
  bool OnAgentThread() const;
  // The owner read under the entity lock; null when not created or the lock
  // was not obtained.
  CQVAgent* GetOwner(uint32_t timeoutMs);

  // --- State and progress. ---
  // 0 unchanged or out of range, else 1. Scheduler agents tell the agent
  // registry.
  int SetActivation(int32_t value);
  int SetLifeState(int32_t value);
  void ResetStep();
  void AdvanceStep(int32_t n);
  void SetStep(int32_t newStep, int32_t value);

  // End reports to "IDLE" (kQVAgentReqInputFinished and the other rows marked
  // kEndReport; kQVAgentReqChildCrashed and the like also about others).
  // 1 posted (or already reported), -1 not possible.
  int NotifyIdle(int32_t code, CQVAgent* subject, int32_t value, int32_t suspendFirst);
  // Process agents: the step reports (kQVAgentReqStepFinished, ...Failed,
  // ...Crashed) to the owner. 1 / -1.
  int ReportToOwner(int32_t code, int32_t value, int32_t suspendFirst);
  // kQVAgentReqAgentEnded (this agent's id) to every agent that works with
  // this one.
  // 1 at least one told, -1 none (or disarming failed).
  int ReportEnd(int32_t value, int32_t suspendFirst);
  // Fills a parameter for an agent created on behalf of creator. 1; 0 a null
  // argument or no core; -1 the name does not fit or no id could be drawn.
  static int PrepareCreateParam(CQVAgent* creator, CQVAgentCreateParam* param, const char* agentName);

  // --- Request queue. ---
  // 1 queued (error 0); -1 the receiver's gate or the core abort is set
  // (error 56); -2 not open (10), no guard (56), no memory (61), the signal
  // failed (57). The guard is held only while the queue changes, so the
  // time-out never runs out waiting for it (the system's 0 does not occur). Synchronous codes with a reply slot return only after
  // the answer or the slot's time-out. A slot with a finite time-out is
  // posted as a shared copy (SQVReplySlot::Share), so the receiver never
  // answers into a slot its sender already left; a sender whose time-out
  // expired takes its request back out of the queue when it is still there.
  // Never waits for a request an agent posts to itself.
  int PostRequest(uint32_t code, uint32_t timeoutMs, int32_t* error, void* pointer);
  // Own thread only. 1 taken, 0 empty, -1 guard not obtained (no guard, or
  // the gate or the core abort is set). Takes the waiting requests into the
  // loop's hand under one guard hold when none are left there.
  int PopRequest(int32_t* code, void** pointer, int32_t* extra);
  // Answers every queued synchronous request with 0 (those the loop took
  // but has not handled included) and empties the queue (freeing the buffers
  // when asked, which only a close without a running loop does). Once the
  // gate is set a poster may still hold the guard: the flush takes it after
  // that poster, whose request it then answers. 1; 0 without a guard.
  int FlushQueue(uint32_t timeoutMs, bool freeBuffer);
  // Removes every queued request with this code and pointer, keeping the
  // order of the rest. 1 removed, 0 none, -1 guard not obtained.
  int RemoveQueuedRequests(uint32_t code, void* pointer);
  // Queued entries right now (diagnostics and tests); -1 guard not obtained.
  int64_t QueuedCount();

  // --- Subscription management (kQVAgentReqSubscribe and
  // kQVAgentReqUnsubscribeSender). ---
  int SubscribeMany(SQVReplySlot* slot);
  int UnsubscribeProvider(SQVReplySlot* slot);

 protected:
  CQVAgent(int32_t kindValue, int32_t typeCodeValue);
  ~CQVAgent() override;

  // Slot 5 body (CQVAgent::Terminate of the system). Runs with the work lock
  // held. The kinds override it: their close (CloseIfOpen and what is their
  // own), then this, the part every agent shares.
  virtual int DoTerminate(uint32_t timeoutMs);
  // Slot 6 body (CQVAgent::Destroy of the system, from step 2). Runs with
  // the work lock held, never while the thread can touch the agent.
  virtual int DoDestroy();

  // The close every kind runs (active, passive, process and scheduler
  // agents): when the close found the agent open (TakeWasOpen), an active
  // agent is suspended and made inactive, OnClose runs (an exception counts
  // -1) and the life state becomes 1. The lower result, 1 when nothing
  // failed.
  int CloseIfOpen(uint32_t timeoutMs);
  // Whether a close that is finishing found the agent open / active: true
  // also when a closer beside a stuck thread already closed the entity and
  // left the rest to the thread. Clears that note.
  bool TakeWasOpen();
  bool TakeWasActive();

  // The end of a kind's Create: OnCreate, then life state 1 (1), or the
  // agent destroyed (-1).
  int FinishCreate(CQVParam* param);
  // The kinds' Open: CQVAgent::Open, OnOpen, then activation 0 and life
  // state 2.
  int OpenWithHook(int32_t* error);
  // The reset of construction and Destroy.
  void ResetAgent();

  // --- What the kinds decide (the request loop asks). ---
  // The kind whose column of the request rows applies (kQVReqKindActive,
  // ...Passive, ...Process or ...Scheduler). Active agents also serve the
  // window messages of their thread while they wait.
  virtual uint8_t RequestKind() const = 0;
  // The agent's work has ended (the handler returned 0, a release left
  // nothing to do, an input agent lost its controller) / failed with the
  // value as error. The input agents report to "IDLE" (kQVAgentReqInputFinished,
  // kQVAgentReqInputFailed), suspending first where asked.
  virtual void ReportFinished(int32_t value);
  virtual void ReportFailure(int32_t value, int32_t suspendFirst);
  // A failure of the loop itself (the queue could not be read, Suspend or
  // Activate failed), with the error the loop had then: ReportFailure.
  virtual void ReportLoopFailure(int32_t value, uint32_t error, int32_t suspendFirst);
  // Before the report of a handler that ended the work: step, previous step
  // and result value back to 0.
  virtual void ResetWorkSteps();
  // An input agent without controller has nothing left to do; false for the
  // other kinds.
  virtual bool EndsWithoutController() const;
  // A subscribed data set closed while the agent is active: error 67 and a
  // failure report, unless the kind handles or outlives it.
  virtual void OnDataSetClosed(CQVIO_Subscribe* subscription, uint32_t* error);

  // --- The request loop. ---
  // Wait, take the next request (or the idle request on a time-out) and
  // dispatch it until a quit request or the gate or the core abort ends
  // the loop; a failed queue read is a loop failure (56).
  int RunRequestLoop(int32_t* loopResult, uint32_t* error);
  // Waits on the queue signal's wait set with the time-out, releasing the
  // work lock meanwhile; with pumpMessages also dispatches the thread's
  // window messages. 1 signalled, 0 time-out, -1 gate or abort, -2 failed.
  int WaitForRequest(uint32_t timeoutMs, bool pumpMessages);

  // The handles the loop waits on, [gate, core abort, queue signal], copied
  // once for the life of the loop so that no wait copies them again.
  struct SQVLoopWaits {
    platform::kernel::EventHandle keep[3];
    platform::kernel::Waitable* objects[3] = {};
    size_t count = 0;
    size_t own = 0;
    // The gate (or, without one, its absence) or the core abort ends the
    // loop as a wait on the set would.
    bool Closed() const;
  };
  // False when the agent has no queue signal.
  bool BuildLoopWaits(SQVLoopWaits& waits) const;
  int WaitForRequest(const SQVLoopWaits& waits, uint32_t timeoutMs, bool pumpMessages);
  // Takes the queue guard as a wait on [gate, core abort, guard] did: false
  // (guard not held) without a guard or once the gate or the core abort is
  // set. evenIfClosed: also then, for a flush or a take-back that must run.
  bool LockQueue(std::unique_lock<SQVQueueGuard>& hold, bool evenIfClosed);
  // One request taken from the queue (or the idle request), by its row:
  // a kind that does not take it answers -1, a request that needs the agent
  // active is answered by AnswerInactive while it is not, the runtime's own
  // requests are handled here and every other one goes to DispatchActive.
  // False when the loop ends (kQVAgentReqQuit). Scheduler agents handle
  // their own requests first.
  virtual bool DispatchRequest(int32_t code, void* pointer, int32_t extra, int32_t* loopResult,
                               uint32_t* error);
  // An active agent's request: deferred while busy where its row says so;
  // a start request runs the cycle check, a notification the cycle check
  // or the handler, a closed input OnDataSetClosed; every other one goes to
  // the handler.
  void DispatchActive(int32_t code, void* pointer, int32_t extra, SQVReplySlot* slot, uint32_t* error);
  // A request continues as another code, without reply slot
  // (kQVAgentReqReleaseContinues, kQVAgentReqPeriodChanged, the control
  // notices), while the agent is active.
  void ContinueAs(int32_t code, void* pointer, int32_t extra, uint32_t* error);
  // Takes a start request (kQVAgentReqStartSync or kQVAgentReqStart) into
  // the cycle: false when it came under another trigger mask or is one too
  // many (its slot answered 0). A synchronous start keeps its slot for the
  // end of the cycle, answers an older one 0, and hands its payload on in
  // *pointer.
  bool TakeStartRequest(int32_t code, int32_t extra, SQVReplySlot* slot, void** pointer);
  // With every mode-1 input delivered and every trigger bit ready, the
  // paced inputs get their thresholds and the forward list 1 is posted
  // (failure: error 63 reported) and the handler runs with the cycle flag;
  // otherwise it runs without.
  void CycleCheck(int32_t code, void* pointer, uint32_t* error);
  // One call of HandleRequest with its after-work, shared by every loop:
  // the reply slot gets the result; in a cycle the subscriptions are
  // re-armed, the trigger completes and the forward table is posted. Returns
  // the handler's value (1 go on, 0 finished, else failed; 2 when it threw,
  // -1 when the after-work failed) with the error in *error.
  int InvokeHandler(int32_t cycleFlag, int32_t code, void* pointer, SQVReplySlot* slot, uint32_t* error);
  // InvokeHandler; a value other than 1 ends the work (0 sets the ended
  // flag): ResetWorkSteps, then ReportFinished or ReportFailure.
  void CallHandler(int32_t cycleFlag, int32_t code, void* pointer, SQVReplySlot* slot, uint32_t* error);
  // Sleeps 5 ms and posts the request to the agent itself again.
  void Defer(int32_t code, void* pointer);
  // The reply slot of a request: its pointer when the code is synchronous.
  static SQVReplySlot* ReplySlotOf(int32_t code, void* pointer);
  // A request that needs the agent active, taken while it is not: answered
  // with the row's answer (the direct-render requests also write an error
  // into their payload); a notification gives its hand-over hold back.
  void AnswerInactive(int32_t code, void* pointer, SQVReplySlot* slot);
  // The control stack of an input agent (kQVAgentReqHandOver); null for the
  // others.
  virtual SQVControlStack* ControlStack() { return nullptr; }
  // The subscription of this agent at that address, or null (a pointer
  // taken from the queue may name one that is gone).
  CQVIO_Subscribe* FindSubscription(const void* pointer) const;

 private:
  friend int QVStopAgent(CQVAgent* agent, uint32_t timeoutMs, int32_t* error);
  static uint32_t ThreadProc(CQVAgent* agent);

  // Posts a report to the owner under ownerPostMutex_: -1 without owner.
  int PostToOwner(uint32_t code, void* pointer);
  // Posts without waiting for a reply (re-queueing, reports).
  int Enqueue(uint32_t code, uint32_t timeoutMs, int32_t* error, void* pointer, bool waitForAnswer);
  int RemoveQueued(uint32_t code, void* pointer, bool evenIfClosed);
  // The loop: the waiting requests taken into its hand under one hold of
  // the guard (the signal reset when nothing waits then; the loop passes the
  // signal it waits on). 1 requests in hand, 0 none, -1 guard not obtained.
  int TakeQueued(platform::kernel::Event* signal);
  // What a closer beside a stuck thread may do: close the entity, answer the
  // queued senders. The thread runs the rest.
  void CloseBesideThread(uint32_t timeoutMs);
  // The thread did not end: give up waiting for it.
  void AbandonThread(const platform::kernel::ThreadHandle& thread);
  bool LockWork(std::unique_lock<CQVWorkLock>& work, uint32_t timeoutMs);

  // Serialises request handling on the agent's thread with closers on other
  // threads (recursive: the thread may close its own agent from a handler).
  CQVWorkLock workMutex_;
  // The thread's loop holds the work lock (only the agent's thread uses it).
  bool loopHoldsWork_ = false;
  // Held while a report is posted to the owner and while an abandoned
  // thread's owner is detached (AbandonThread).
  std::mutex ownerPostMutex_;
  mutable std::mutex threadMutex_;
  platform::kernel::ThreadHandle thread_;
  platform::kernel::ThreadHandle abandoned_;
  std::atomic<bool> destroyOwed_{false};
  std::atomic<bool> closeOwedOpen_{false};
  std::atomic<bool> closeOwedActive_{false};
};

// Stops an agent from outside: kQVAgentReqQuit, a wait for the thread, Terminate
// when it does not end, then CloseThread. 0 with error 5 for a null agent;
// otherwise CloseThread's result, with the thread's exit code (76 when it
// had to be abandoned) or 44 (Terminate failed) in *error.
int QVStopAgent(CQVAgent* agent, uint32_t timeoutMs, int32_t* error);
