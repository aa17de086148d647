#pragma once
// The message-window thread: one hidden window of one of the core's ten
// window classes, run by a thread of its own whose message loop ends on a
// stop event. The core start-up runs the window of the HTTP control interface
// this way (class 8); the display and camera agents run theirs later.
//
// Window classes. The class table with its use counts is the environment's,
// which is built on this folder: the window reaches it through
// CQVWindowClassTable, which the environment implements. The procedure of a
// class belongs to the class's owner (display agents, presenter, HTTP control
// interface ...), which installs it here with QVSetWindowClassProcedure
// before the first window of its class starts. A class without a procedure
// cannot be registered; class 9 has the default procedure from the start and
// class 5 never gets one.
//
// The thread owns its window and runs its procedure; other threads talk to
// it by posting to Window() and by the stop event. Threads are never killed:
// a window thread that does not end within Stop's time-out is abandoned
// (exit code 76) and keeps what it uses alive until it ends.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/kernel/Event.h"
#include "platform/kernel/Thread.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/Msg.h"

struct SQVCoreState;

inline constexpr int32_t kQVWindowClassIndexCount = 10;
// The class index of the HTTP control interface's watchdog window.
inline constexpr int32_t kQVWindowClassAreaWatchdog = 8;
// The module instance a window is created on when the caller names none: the
// running program's own.
inline constexpr uint64_t kQVOwnModuleInstance = 1;

// Installs the window procedure of a class (null removes it). False for
// index 5 and indexes outside 0..9.
bool QVSetWindowClassProcedure(int32_t classIndex, platform::messages::WindowProc procedure);
// The installed procedure, or null.
platform::messages::WindowProc QVGetWindowClassProcedure(int32_t classIndex);

// The window-class table (the environment's), as the window uses it.
class CQVWindowClassTable {
 public:
  virtual ~CQVWindowClassTable() = default;
  virtual bool IsReady() = 0;
  // One more use of the class: a new entry, or the use count raised. 1; the
  // lock's result (0 time-out, -1 aborted) when the table's lock was not
  // obtained; -2 when no module instance is set.
  virtual int AddClassUse(int32_t classIndex, uint32_t timeoutMs) = 0;
  // One use less; the class is released when no use is left. 1, or a
  // failure value.
  virtual int ReleaseClassUse(int32_t classIndex, int32_t flags, uint32_t timeoutMs) = 0;
};

// What the caller describes; Start copies it.
struct SQVMessageWindowDesc {
  SQVCoreState* core = nullptr;
  CQVWindowClassTable* classes = nullptr;
  // How long Start waits for the window (and for the class table's lock).
  uint32_t timeout = platform::kernel::kInfinite;
  int32_t classIndex = 0;  // 0..9
  int32_t exStyle = 0;
  int32_t style = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Handed to every call of the window procedure; required.
  void* creationParam = nullptr;
  // Manual reset; the caller's, or null to have Start create one.
  platform::kernel::EventHandle stopEvent;
  // 0: the running program's own.
  uint64_t moduleInstance = 0;
};

// What the window thread works with; shared between the owner and the thread
// so that an abandoned thread never reads freed memory.
struct SQVMessageWindowThread {
  platform::messages::WindowProc procedure = nullptr;
  void* creationParam = nullptr;
  platform::kernel::EventHandle stopEvent;
  platform::kernel::EventHandle readyEvent;
  std::atomic<platform::messages::WindowId> window{platform::messages::kNoWindow};
};

struct SQVMessageWindow {
  SQVMessageWindowDesc desc;
  SQVMessageWindow* self = nullptr;
  int32_t classRegistered = 0;
  // The stop event Start created (dropped by Stop), the ready event, the
  // thread and its id.
  platform::kernel::EventHandle createdStopEvent;
  platform::kernel::EventHandle readyEvent;
  platform::kernel::ThreadHandle thread;
  uint64_t threadId = 0;

  SQVMessageWindow() = default;
  ~SQVMessageWindow() { Destroy(); }
  SQVMessageWindow(const SQVMessageWindow&) = delete;
  SQVMessageWindow& operator=(const SQVMessageWindow&) = delete;

  // Stops a window still running, then starts the described one and waits
  // (within the description's time-out) until its window exists.
  // 1 running (error 0). 0 with error 5 for a description without core,
  // class table or creation parameter, or a class index outside 0..9. -1
  // with error 12 (class table not ready), 49 (the class has no procedure),
  // 6 (no module instance), 70 (the table's lock was not obtained), 37 (an
  // event or the thread could not be made, or the window could not be
  // created), 114 (the window did not appear within the time-out); nothing
  // is left running then.
  int Start(const SQVMessageWindowDesc& description, int32_t* error);
  // Sets the stop event and waits for the thread within the time-out (one
  // that does not end is abandoned, exit code 76), drops the events, gives
  // the class use back (flags and time-out passed on) and resets the
  // description.
  void Stop(uint32_t timeoutMs, int32_t flags);
  void Destroy() { Stop(platform::kernel::kInfinite, 0); }

  bool IsRunning() const;
  // The window while it runs; 0 otherwise.
  platform::messages::WindowId Window() const;
  // The exit code of the last thread that ended (76 when it was abandoned).
  uint32_t LastExitCode() const { return lastExitCode_; }

  // The thread body: creates the window, sets the ready event and dispatches
  // the thread's messages until the stop event is set. 0 stopped; 5 for an
  // incomplete block; 37 the window could not be created (the ready event
  // stays unset); 7 the wait failed (the stop event is then set).
  static uint32_t ThreadProc(const std::shared_ptr<SQVMessageWindowThread>& block);

 private:
  std::shared_ptr<SQVMessageWindowThread> block_;
  uint32_t lastExitCode_ = 0;
};
