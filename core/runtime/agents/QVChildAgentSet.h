#pragma once
// The process agents of a scheduler agent (a member of CQVSchedulerAgent):
// the children themselves, the forward entries the scheduler installs in
// other agents while its behaviour runs, and the requests it posts when it
// starts the children.
//
// A typical behaviour adds its children (open, thread running, inactive),
// registers forward entries and start requests, and calls StartAll: the
// entries are installed in their hosts (request 22), the children activated
// (19) and the start requests (usually 50) posted. SuspendAll pauses the
// children (18); StopAll ends them, last added first, takes the forward
// entries out of their hosts again and deletes the children.
//
// The set's lock guards the child list and both arrays: shared for
// broadcasts and look-ups, exclusive for changes. Requests that wait for an
// answer are never posted while the lock is held exclusively (entries to be
// taken out of their hosts are taken out of the set first), and a
// synchronous broadcast copies the children and posts after releasing its
// own hold, so a child that answers slowly never blocks changes of the set.
// Only StartAll keeps its shared hold while hosts and children answer: what
// they do on requests 22 and 19 never takes this set's lock. The list holds
// one reference on each child.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/entities/QVEntity.h"
#include "core/runtime/entities/QVEntityList.h"
#include "core/runtime/agents/QVForwardTable.h"
#include "core/runtime/sync/QVRWLock.h"
#include "platform/messages/Msg.h"

class CQVAgent;
struct SQVReplySlot;

// The set's window messages are kQVMsgChildrenStopped, kQVMsgChildrenSuspended
// and kQVMsgChildrenStarted (QVFrontendMessages.h): wParam 1 success / 0
// failure, lParam the owner's id.

struct SQVChildAgentSet {
  // 1 ready. Set and cleared by the owner's Create and Destroy.
  std::atomic<int32_t> state{0};
  CQVAgent* owner = nullptr;
  CQVRWLock lock;
  std::atomic<platform::messages::WindowId> window{platform::messages::kNoWindow};
  SQVEntityList children;
  // Entries this scheduler installs in their hosts while its behaviour runs.
  CQVArrayT<SQVForwardEntry> installed;
  // Requests posted when the children are started.
  CQVArrayT<SQVForwardEntry> startRequests;

  SQVChildAgentSet() = default;
  SQVChildAgentSet(const SQVChildAgentSet&) = delete;
  SQVChildAgentSet& operator=(const SQVChildAgentSet&) = delete;
  ~SQVChildAgentSet() { Destroy(); }

  // Opens a created agent, starts its thread and lists it. 1; 0 with error
  // 12 (not ready), 13 (not created) or 77 (a child has its name); -1 with
  // error 49 (Open failed: terminated), 51 (thread not started) or 77 (a
  // child of that name was added meanwhile: the agent is stopped again).
  int AddChild(CQVAgent* agent, int32_t* error);
  // Unlinks the agent and stops it: the QVQuitAgent result (its error). The
  // set's reference is dropped; the agent is not destroyed. -1 with error 22
  // (not a child) or 17 (lock); 0 with error 12 (not ready).
  int RemoveChild(CQVAgent* agent, uint32_t timeoutMs, int32_t* error);
  // The first child with this id. 1 found, -1 not, 0 not ready or id < 0.
  int FindChildById(CQVEntityRef<CQVAgent>* out, int32_t id);
  // The child named exactly so. 1 found, 0 not, -1 not ready or no name.
  int FindChildByName(CQVEntityRef<CQVAgent>* out, const char* name);

  // Posts a request to the children. Codes 17 to 44 need the slot and go to
  // every open and running child in turn, the slot reset after each answer:
  // the lowest answer (a failed post counts -1), 1 when nobody runs. Other
  // codes go to every open child: 1, or -1 when a post failed. 0 when not
  // ready or a synchronous code comes without slot; -1 when the lock could
  // not be taken (nothing posted).
  int Broadcast(uint32_t code, SQVReplySlot* slot, uint32_t timeoutMs);
  // Installs the forward entries, activates the children (19) and posts the
  // active start requests (the first failure ends it). 1 / -1; posts 1039.
  // 0 when not ready.
  int StartAll(uint32_t timeoutMs);
  // Request 18 to the children: the lowest answer; posts 1038.
  int SuspendAll(uint32_t timeoutMs);
  // Ends every child, last added first (an agent that does not end in time
  // is abandoned: exit code 76), takes the installed forward entries out of
  // their hosts, frees both arrays and deletes the children. 1, -1 when a
  // child could not be unlinked or an entry not removed; posts 1037. 0 when
  // not ready.
  int StopAll(uint32_t timeoutMs);
  // Brings every installed entry whose active flag differs from value into
  // that state in its host (request 22). With 1 the first failure ends it;
  // with 0 every entry is tried. 1 / -1. The caller holds the lock.
  int InstallEntries(int32_t value, uint32_t timeoutMs);
  // Takes the installed entries out of their hosts and frees them,
  // respectively frees the start requests (after the same removal). 1 / -1.
  int ReleaseInstalledEntries(uint32_t timeoutMs);
  int ReleaseStartRequests(uint32_t timeoutMs);
  // Forgets every entry that names the agent (installed entries by installer
  // or target, start requests by target; empty ones too) and asks every open
  // child to drop its references to the agent (request 17, the agent as
  // sender). 1, the lowest answer, or -1 when a child could not be reached.
  int ReleaseAgent(CQVAgent* agent);
  // The window of the set's messages. 1; 0 not ready.
  int SetWindow(platform::messages::WindowId newWindow, uint32_t timeoutMs);
  // Frees both arrays, deletes every child still listed (stopping it without
  // waiting) and destroys the lock. The lock's Destroy result.
  int Destroy();

 private:
  // The children a synchronous request can reach: open, with their loop
  // running or about to run (a thread just started has not marked itself
  // inactive yet, and will take the request when it has). The caller holds
  // the lock.
  std::vector<CQVEntityRef<CQVAgent>> ReachableChildren() const;
  // Sends a synchronous request to each target in turn, resetting the slot
  // after each answer: the lowest answer, -1 for a failed post, 1 for none.
  static int SendEach(const std::vector<CQVEntityRef<CQVAgent>>& targets, uint32_t code, SQVReplySlot* slot,
                      uint32_t timeoutMs);
  int InstallIn(CQVArrayT<SQVForwardEntry>& entries, int32_t value, uint32_t timeoutMs);
  void PostWindow(uint32_t message, bool success);
};
