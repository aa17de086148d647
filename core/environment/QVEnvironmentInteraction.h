#pragma once
// The environment's part that carries the front end's requests into the
// core: control data and notifications into GUI data sets, behaviour
// requests through "APP", the GUI manipulation queue that goes the other
// way, and the system shutdown.
//
// Where a data set asks for its holder, this part stands in as one: the
// holder is only ever compared (current writer, owner-only rule, owner or
// other), never called, so the part's own address serves as its token.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/environment/QVEnvironmentFrame.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/wintypes/WinTypes.h"

class CQVEnvironmentIdentity;
struct SQVUMA_BehaviourRequest;
struct SQVGUIManipulationRequest;

// What InitiateShutdown asks of the operating system.
struct SQVShutdownRequest {
  uint32_t timeoutSeconds;
  char message[1024];
  int32_t closeAppsWithoutAsking;
  int32_t restartAfterShutdown;
  uint32_t reasonCode;
};
static_assert(sizeof(SQVShutdownRequest) == 1040);

// Classes of a console entry.
enum EQVConsoleClass : int32_t {
  kQVConsoleInformation = 0,  // code: an information text
  kQVConsoleRequest = 1,      // code: a request text
  kQVConsoleError = 3,        // code: an error code of the core's table
  kQVConsoleTracker = 4,      // the three values and the code are a position
  kQVConsolePreset = 6,       // code: the preset's load result
};

// An entry of the front-end message table: the core queues it and posts
// kQVMsgConsoleEntry with its slot; the front end takes it by that slot.
struct SQVConsoleEntry {
  int32_t slot = -1;  // while in use; -1 when free
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t sender = -1;  // the posting agent's id; negative for the core itself
  int32_t entryClass = kQVConsoleInformation;
  int32_t code = 0;
  int32_t sequence = 0;
  int32_t preset = 0;
  platform::SYSTEMTIME time{};  // local time of posting
};
static_assert(sizeof(SQVConsoleEntry) == 52);
static_assert(offsetof(SQVConsoleEntry, time) == 36);

// Entries the table holds at most: a front end that never takes them must
// not make the core grow without end.
inline constexpr size_t kQVMaxConsoleEntries = 64;

class CQVEnvironmentInteraction {
 public:
  CQVEnvironmentInteraction(SQVEnvironmentFrame& frame, const CQVEnvironmentIdentity& identity);
  // Frees every request still queued.
  ~CQVEnvironmentInteraction();
  CQVEnvironmentInteraction(const CQVEnvironmentInteraction&) = delete;
  CQVEnvironmentInteraction& operator=(const CQVEnvironmentInteraction&) = delete;

  // ---- Front-end requests (QVEnvironmentInteraction.cpp) ----

  // Control data into the GUI data set with that id (write request 104 with
  // the entry index and value). Each attempt takes the data-set registry
  // shared, tries the data set's own lock for 5 ms and lets the registry go
  // again, so an agent that keeps its data set locked delays only this
  // caller. 1 written (subscribers told); 0 refused (12, 13 for a negative
  // id or index); -1 no access (18, or 114 when the time-out ran out); the
  // write's result with error 74 (released without telling anyone).
  int SetInteractData(int32_t dataSetId, int32_t entryIndex, const SQVUMA_GUICtrlData* data, int32_t* error,
                      uint32_t timeoutMs, int32_t value);
  // Request 120 read from / written into the GUI data set (notify types
  // 0..5; the writer then writes request 173 with the value). Results as
  // SetInteractData, without 114; a read the data set refuses gives 75.
  int GetInteractNotify(int32_t* notifyType, int32_t dataSetId, int32_t* error, uint32_t timeoutMs);
  int SetInteractNotify(int32_t dataSetId, int32_t notifyType, int32_t* error, uint32_t timeoutMs,
                        int32_t value);
  // Hands a behaviour request to "IDLE" through the data set "APP" (write
  // 115). Without waiting: 1 once it is queued. With waiting: the reply's
  // result (0 or more); the request carries the reply slot only while it is
  // written. 0 refused (12, 13 for a kind outside 1..32); -1 failed (71, 18,
  // 74, 72).
  int SubmitBehaviourRequest(SQVUMA_BehaviourRequest* request, int32_t* error, int32_t wait,
                             uint32_t timeoutMs);
  // Queues a copy for the front end and posts window message 1079 to the
  // front-end window when the queue was empty. 1 queued; -2 refused (12, 7
  // without a front-end window, 37 no memory); the lock's result with 70.
  int PushGUIManipulationRequest(const SQVGUIManipulationRequest* request, int32_t* error,
                                 uint32_t timeoutMs);
  // The oldest queued request, taken out of the queue (the caller frees it
  // with QVFreeGUIManipulationRequest); null when the queue is empty.
  SQVGUIManipulationRequest* PopGUIManipulationRequest(uint32_t timeoutMs);
  int32_t GUIManipulationRequestCount();
  // Asks the operating system to power the machine off (or restart it).
  // Off unless the settings allow it (SetSystemShutdownAllowed): a core
  // that runs a display installation must not be switched off by whoever
  // can reach one of its interfaces. 1 started; -2 with 12, 37 (not
  // allowed) or 48 (the system refused).
  int InitiateShutdown(const SQVShutdownRequest& request, int32_t* error);
  void SetSystemShutdownAllowed(bool allowed);
  bool IsSystemShutdownAllowed() const;

  // ---- Front-end message table ----

  // Queues a copy of the entry (class, code, sender and values; slot, time
  // and sequence are filled in) in the first free slot and posts
  // kQVMsgConsoleEntry (wParam the slot, lParam 0) to the front-end window
  // once the lock is released. 1 posted; 0 no front-end window or not set
  // up; -1 the lock was not obtained or the table is full.
  int PostConsoleEntry(const SQVConsoleEntry& entry, uint32_t timeoutMs);
  // Takes the entry of a slot out of the table (its slot becomes free). 1
  // taken; 0 the slot holds no entry; -1 the lock was not obtained.
  int TakeConsoleEntry(int32_t slot, SQVConsoleEntry* entry, uint32_t timeoutMs);

 private:
  // Frees every queued GUI manipulation request.
  void FreeGUIManipulationRequests();

  SQVEnvironmentFrame& frame_;
  const CQVEnvironmentIdentity& identity_;
  // The GUI manipulation requests waiting for the front end (oldest first).
  SQVGUIManipulationRequest* guiRequestHead_ = nullptr;
  SQVGUIManipulationRequest* guiRequestTail_ = nullptr;
  int64_t guiRequestCount_ = 0;
  std::atomic<bool> shutdownAllowed_{false};
  // The front-end message table; a table whose entries were all taken
  // begins again at slot 0.
  std::vector<SQVConsoleEntry> consoleEntries_;
  int32_t consoleSequence_ = 0;
};
