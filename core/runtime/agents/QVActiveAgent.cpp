#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVActiveAgent.h"
#include "core/runtime/sync/QVHold.h"

#include <algorithm>

CQVActiveAgent::CQVActiveAgent(int32_t typeCodeValue) : CQVAgent(kKindInput, typeCodeValue) {}

int CQVActiveAgent::Create(CQVParam* param) {
  const int r = CQVAgent::Create(param);
  if (r != 1) return r;
  if (controlStack.state == 1) {
    param->error = kQVErrCreateCompoundArea;
    Destroy();
    return -1;
  }
  controlStack.state = 1;
  controlStack.owner = this;
  controlStack.ownId = id;
  controlStack.linkValue = static_cast<CQVAgentCreateParam*>(param)->valCreate;
  return FinishCreate(param);
}

int CQVActiveAgent::Open(int32_t* error) { return OpenWithHook(error); }

int CQVActiveAgent::ReleaseAgent(CQVAgent* agent) {
  int r = 1;
  {
    const CQVEventHold hold(lock, defaultTimeout);
    if (hold.Held()) {
      controlStack.RemoveAgent(owner, agent, defaultTimeout);
    } else {
      r = -1;
    }
  }
  return std::min(r, CQVAgent::ReleaseAgent(agent));
}

int CQVActiveAgent::Run(int32_t* loopResult, uint32_t* error) { return RunRequestLoop(loopResult, error); }

uint8_t CQVActiveAgent::RequestKind() const { return kQVReqKindActive; }

bool CQVActiveAgent::EndsWithoutController() const {
  return owner.load(std::memory_order_acquire) == nullptr;
}

void CQVActiveAgent::OnDataSetClosed(CQVIO_Subscribe* subscription, uint32_t* error) {
  if (typeCode == 4 || typeCode == 5) {
    CallHandler(0, kQVAgentReqDataSetClosed, subscription, nullptr, error);
    return;
  }
  EndWithClosedInput(error);
}

void CQVActiveAgent::EndWithClosedInput(uint32_t* error) {
  *error = kQVErrDataSetClosedUnexpectedly;
  // The agents that work with a controlled input agent are told first.
  if (owner.load(std::memory_order_acquire) != nullptr) {
    if (ReportEnd(kQVErrDataSetClosedUnexpectedly, 1) != 1) ReportFailure(kQVErrDataSetClosedUnexpectedly, 1);
  } else {
    ReportFailure(kQVErrDataSetClosedUnexpectedly, 1);
  }
}

int CQVActiveAgent::DoTerminate(uint32_t timeoutMs) {
  int r = CloseIfOpen(timeoutMs);
  // A stack nobody waits on (RevokeAll 0) does not make the close fail.
  if (controlStack.RevokeAll(timeoutMs) < 0 && controlStack.state == 1) r = -1;
  closedMark = 1;
  return std::min(r, CQVAgent::DoTerminate(timeoutMs));
}

int CQVActiveAgent::DoDestroy() {
  SetLifeState(0);
  int r;
  try {
    r = std::min(1, OnDestroy());
  } catch (...) {
    r = -1;
  }
  controlStack.Destroy();
  closedMark = 1;
  return std::min(r, CQVAgent::DoDestroy());
}

int CQVActiveAgent::HasQueuedCode110(uint32_t mask, uint32_t) {
  std::unique_lock<SQVQueueGuard> hold;
  if (!LockQueue(hold, /*evenIfClosed=*/false)) return -1;
  int found = 0;
  queue.ForEach([&](const SQVAgentMsg& m) {
    if (m.code == kQVAgentReqDisplayUpdate && (mask == 0 || (m.extra & mask) != 0)) found = 1;
  });
  return found;
}

int CQVActiveAgent::RemoveQueuedCode66() {
  std::unique_lock<SQVQueueGuard> hold;
  if (!LockQueue(hold, /*evenIfClosed=*/false)) return -1;
  bool previousRemoved = false;
  bool removedAny = false;
  queue.RemoveIf([&](const SQVAgentMsg& m) {
    const bool remove =
        m.code == kQVAgentReqWindowMetrics || (m.code == kQVAgentReqRenderFrame && previousRemoved);
    previousRemoved = m.code == kQVAgentReqWindowMetrics;
    removedAny = removedAny || remove;
    return remove;
  });
  return removedAny ? 1 : 0;
}
