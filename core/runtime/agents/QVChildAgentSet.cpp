#include "core/runtime/agents/QVChildAgentSet.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <algorithm>
#include <utility>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentMsg.h"
#include "core/runtime/agents/QVQuitAgent.h"
#include "core/runtime/sync/QVHold.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;

namespace {

CQVAgent* AsAgent(CQVEntity* e) { return static_cast<CQVAgent*>(e); }

}  // namespace

void SQVChildAgentSet::PostWindow(uint32_t message, bool success) {
  const platform::messages::WindowId w = window.load(std::memory_order_acquire);
  if (w == platform::messages::kNoWindow) return;
  platform::messages::PostMessage(w, message, success ? 1 : 0, owner != nullptr ? owner->id : -1);
}

int SQVChildAgentSet::AddChild(CQVAgent* agent, int32_t* error) {
  if (state.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  if (agent == nullptr || agent->LifeState() != 1) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  {
    CQVHold hold(lock, 0, pk::kInfinite);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return -1;
    }
    if (agent->name[0] == '\0' || children.FindByName(agent->name) != nullptr) {
      QVSetError(error, kQVErrEntityName);
      return 0;
    }
  }
  int32_t openError = 0;
  if (agent->Open(&openError) != 1) {
    agent->Terminate(pk::kInfinite);
    QVSetError(error, kQVErrRegisterEntity);
    return -1;
  }
  if (agent->StartThread() != 1) {
    if (agent->LifeState() == 2) agent->Terminate(pk::kInfinite);
    QVSetError(error, kQVErrAgentRevoke);
    return -1;
  }
  CQVHold hold(lock, 1, pk::kInfinite);
  // Checked again under the exclusive hold: the name may have been taken
  // since the look-up.
  const int32_t code = !hold.Held() ? 17 : (children.FindByName(agent->name) != nullptr ? 77 : 0);
  if (code != 0) {
    hold.End();
    QVQuitAgent(agent, agent->defaultTimeout, nullptr);
    QVSetError(error, code);
    return -1;
  }
  agent->AddRef();
  children.PushBack(agent);
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVChildAgentSet::RemoveChild(CQVAgent* agent, uint32_t timeoutMs, int32_t* error) {
  if (state.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  bool found = false;
  {
    CQVHold hold(lock, 1, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaUnavailable);
      return -1;
    }
    found = children.Remove(agent);
  }
  if (!found) {
    QVSetError(error, kQVErrAgentNotFound);
    return -1;
  }
  const auto held = CQVEntityRef<CQVAgent>::Adopt(agent);
  return QVQuitAgent(agent, timeoutMs, error);
}

int SQVChildAgentSet::FindChildById(CQVEntityRef<CQVAgent>* out, int32_t id) {
  if (out != nullptr) out->Reset();
  if (state.load(std::memory_order_acquire) != 1 || id < 0) return 0;
  CQVHold hold(lock, 0, pk::kInfinite);
  if (!hold.Held()) return -1;
  CQVEntity* found = children.FindById(id);
  if (found == nullptr) return -1;
  if (out != nullptr) *out = CQVEntityRef<CQVAgent>(AsAgent(found));
  return 1;
}

int SQVChildAgentSet::FindChildByName(CQVEntityRef<CQVAgent>* out, const char* name) {
  if (out != nullptr) out->Reset();
  if (state.load(std::memory_order_acquire) != 1 || name == nullptr) return -1;
  CQVHold hold(lock, 0, pk::kInfinite);
  if (!hold.Held()) return -1;
  CQVEntity* found = children.FindByName(name);
  if (found == nullptr) return 0;
  if (out != nullptr) *out = CQVEntityRef<CQVAgent>(AsAgent(found));
  return 1;
}

std::vector<CQVEntityRef<CQVAgent>> SQVChildAgentSet::ReachableChildren() const {
  std::vector<CQVEntityRef<CQVAgent>> targets;
  for (CQVEntity* e = children.first; e != nullptr; e = e->next) {
    CQVAgent* child = AsAgent(e);
    if (child->LifeState() == 2 && (child->Activation() > 0 || child->ThreadAlive()))
      targets.emplace_back(child);
  }
  return targets;
}

int SQVChildAgentSet::SendEach(const std::vector<CQVEntityRef<CQVAgent>>& targets, uint32_t code,
                               SQVReplySlot* slot, uint32_t timeoutMs) {
  // Without an event the post would not wait for the answer.
  if (slot == nullptr || !slot->event) return -1;
  int result = 1;
  for (const CQVEntityRef<CQVAgent>& target : targets) {
    if (target->PostRequest(code, timeoutMs, nullptr, slot) != 1) {
      result = -1;
    } else {
      result = std::min(result, static_cast<int>(slot->Result()));
    }
    slot->Reset();
  }
  return result;
}

int SQVChildAgentSet::Broadcast(uint32_t code, SQVReplySlot* slot, uint32_t timeoutMs) {
  if (state.load(std::memory_order_acquire) != 1) return 0;
  const bool sync = QVIsSyncRequest(code);
  if (sync && slot == nullptr) return 0;
  // Without the hold the list cannot be walked: nothing is posted.
  CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return -1;
  if (sync) {
    const std::vector<CQVEntityRef<CQVAgent>> targets = ReachableChildren();
    hold.End();
    return SendEach(targets, code, slot, timeoutMs);
  }
  int result = 1;
  for (CQVEntity* e = children.first; e != nullptr; e = e->next) {
    CQVAgent* child = AsAgent(e);
    if (child->LifeState() != 2) continue;
    if (child->PostRequest(code, timeoutMs, nullptr, slot) != 1) result = -1;
  }
  return result;
}

int SQVChildAgentSet::InstallIn(CQVArrayT<SQVForwardEntry>& entries, int32_t value, uint32_t timeoutMs) {
  SQVReplySlot slot(owner);
  if (!slot.event) return -1;
  int result = 1;
  for (uint64_t i = 0; i < entries.count; ++i) {
    SQVForwardEntry& e = entries[i];
    if (e.active == value) continue;
    int answer = -1;
    if (e.host == nullptr) {
      answer = -1;
    } else if (e.host == owner && owner->OnAgentThread()) {
      // The scheduler's own table: its thread cannot wait for itself.
      slot.payload = &e;
      answer = owner->forwards.Toggle(&slot);
    } else if (value == 0 && e.host->LifeState() != 2) {
      // A host that closed emptied its forward table when it closed.
      answer = 1;
    } else {
      slot.payload = &e;
      if (e.host->PostRequest(kQVAgentReqToggleForward, timeoutMs, nullptr, &slot) == 1)
        answer = slot.Result();
      slot.Reset();
    }
    if (answer == 1) {
      e.active = value;
    } else {
      result = -1;
      if (value == 1) return -1;
    }
  }
  return result;
}

int SQVChildAgentSet::InstallEntries(int32_t value, uint32_t timeoutMs) {
  return InstallIn(installed, value, timeoutMs);
}

int SQVChildAgentSet::StartAll(uint32_t timeoutMs) {
  if (state.load(std::memory_order_acquire) != 1) return 0;
  SQVReplySlot slot(owner);
  bool ok = false;
  {
    CQVHold hold(lock, 0, timeoutMs);
    ok = hold.Held() && slot.event && InstallIn(installed, 1, timeoutMs) == 1 &&
         SendEach(ReachableChildren(), kQVAgentReqActivateSync, &slot, timeoutMs) == 1;
    for (uint64_t i = 0; ok && i < startRequests.count; ++i) {
      const SQVForwardEntry& r = startRequests[i];
      if (r.active == 0 || r.target == nullptr) continue;
      if (r.target->PostRequest(r.code, timeoutMs, nullptr, r.pointer) != 1) ok = false;
    }
  }
  PostWindow(kQVMsgChildrenStarted, ok);
  return ok ? 1 : -1;
}

int SQVChildAgentSet::SuspendAll(uint32_t timeoutMs) {
  if (state.load(std::memory_order_acquire) != 1) return 0;
  SQVReplySlot slot(owner);
  int result = -1;
  if (slot.event) {
    CQVHold hold(lock, 0, timeoutMs);
    if (hold.Held()) {
      const std::vector<CQVEntityRef<CQVAgent>> targets = ReachableChildren();
      hold.End();
      result = SendEach(targets, kQVAgentReqSuspendSync, &slot, timeoutMs);
    }
  }
  PostWindow(kQVMsgChildrenSuspended, result == 1);
  return result;
}

int SQVChildAgentSet::StopAll(uint32_t timeoutMs) {
  if (state.load(std::memory_order_acquire) != 1) return 0;
  bool ok = true;
  // The stopped children stay alive until their entries are out of their
  // hosts: a host or target is never a freed agent.
  std::vector<CQVEntityRef<CQVAgent>> stopped;
  for (;;) {
    CQVEntity* last = nullptr;
    {
      CQVHold hold(lock, 1, timeoutMs);
      if (!hold.Held()) {
        ok = false;
        break;
      }
      last = children.last;
      if (last != nullptr) children.Remove(last);
    }
    if (last == nullptr) break;
    auto child = CQVEntityRef<CQVAgent>::Adopt(AsAgent(last));
    // Request 0, a wait for the thread, Terminate when it does not end; a
    // thread still running is abandoned (exit code 76), never killed.
    int32_t exitCode = 0;
    if (QVQuitAgent(child.Get(), timeoutMs, &exitCode) != 1) ok = false;
    stopped.push_back(std::move(child));
  }
  CQVArrayT<SQVForwardEntry> entries;
  CQVArrayT<SQVForwardEntry> starts;
  {
    CQVHold hold(lock, 1, timeoutMs);
    if (hold.Held()) {
      entries = std::move(installed);
      starts = std::move(startRequests);
    } else {
      ok = false;
    }
  }
  if (InstallIn(entries, 0, timeoutMs) != 1) ok = false;
  for (CQVEntityRef<CQVAgent>& child : stopped) child->Destroy();
  stopped.clear();
  PostWindow(kQVMsgChildrenStopped, ok);
  return ok ? 1 : -1;
}

int SQVChildAgentSet::ReleaseInstalledEntries(uint32_t timeoutMs) {
  if (state.load(std::memory_order_acquire) != 1) return -1;
  CQVArrayT<SQVForwardEntry> entries;
  {
    CQVHold hold(lock, 1, timeoutMs);
    if (!hold.Held()) return -1;
    entries = std::move(installed);
  }
  return InstallIn(entries, 0, timeoutMs) == 1 ? 1 : -1;
}

int SQVChildAgentSet::ReleaseStartRequests(uint32_t timeoutMs) {
  if (state.load(std::memory_order_acquire) != 1) return -1;
  CQVArrayT<SQVForwardEntry> entries;
  {
    CQVHold hold(lock, 1, timeoutMs);
    if (!hold.Held()) return -1;
    entries = std::move(installed);
  }
  const int removed = InstallIn(entries, 0, timeoutMs);
  CQVHold hold(lock, 1, pk::kInfinite);
  if (!hold.Held()) return -1;
  // The entries go back (inactive now), ahead of any added meanwhile.
  for (const SQVForwardEntry& e : installed) {
    if (entries.Append(&e) == nullptr) return -1;
  }
  installed = std::move(entries);
  startRequests.Release();
  return removed == 1 ? 1 : -1;
}

int SQVChildAgentSet::ReleaseAgent(CQVAgent* agent) {
  SQVReplySlot slot(agent);
  std::vector<CQVEntityRef<CQVAgent>> targets;
  {
    CQVHold hold(lock, 1, pk::kInfinite);
    if (!hold.Held()) return -1;
    for (uint64_t i = startRequests.count; i-- > 0;) {
      const SQVForwardEntry& e = startRequests[i];
      if (e.target == nullptr || e.target == agent) startRequests.RemoveAt(i);
    }
    for (uint64_t i = installed.count; i-- > 0;) {
      const SQVForwardEntry& e = installed[i];
      if (e.installer == nullptr || e.target == nullptr || e.installer == agent || e.target == agent) {
        installed.RemoveAt(i);
      }
    }
    for (CQVEntity* e = children.first; e != nullptr; e = e->next) {
      if (e->LifeState() > 1) targets.emplace_back(AsAgent(e));
    }
  }
  if (!slot.event) return -1;
  const uint32_t timeoutMs = owner != nullptr ? owner->defaultTimeout : pk::kInfinite;
  return SendEach(targets, kQVAgentReqRelease, &slot, timeoutMs);
}

int SQVChildAgentSet::SetWindow(platform::messages::WindowId newWindow, uint32_t) {
  if (state.load(std::memory_order_acquire) != 1) return 0;
  window.store(newWindow, std::memory_order_release);
  return 1;
}

int SQVChildAgentSet::Destroy() {
  state.store(0, std::memory_order_release);
  installed.Release();
  startRequests.Release();
  while (CQVEntity* e = children.first) {
    children.Remove(e);
    auto child = CQVEntityRef<CQVAgent>::Adopt(AsAgent(e));
    // Nobody waits here: a thread still running is abandoned.
    if (child->ThreadAlive()) QVQuitAgent(child.Get(), 0, nullptr);
    child->Destroy();
  }
  owner = nullptr;
  window.store(platform::messages::kNoWindow, std::memory_order_release);
  return lock.Destroy();
}
