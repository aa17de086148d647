#include "core/runtime/agents/QVActiveAgent.h"

#include <algorithm>

CQVActiveAgent::CQVActiveAgent(int32_t typeCodeValue) : CQVAgent(kKindInput, typeCodeValue) {}

int CQVActiveAgent::Create(CQVParam* param) {
  const int r = CQVAgent::Create(param);
  if (r != 1) return r;
  if (controlStack.state == 1) {
    param->error = 28;  // "Could not create compound area."
    Destroy();
    return -1;
  }
  controlStack.state = 1;
  controlStack.owner = this;
  controlStack.ownId = id;
  controlStack.linkValue = static_cast<CQVAgentCreateParam*>(param)->initialLinkValue;
  int h;
  try {
    h = OnCreate(param);
  } catch (...) {
    param->error = 138;
    h = -1;
  }
  if (h == 1) {
    SetLifeState(1);
    return 1;
  }
  Destroy();
  return -1;
}

int CQVActiveAgent::Open(int32_t* error) { return OpenWithHook(error); }

int CQVActiveAgent::ReleaseAgent(CQVAgent* agent) {
  int r = 1;
  if (lock.Lock(defaultTimeout) == 1) {
    controlStack.RemoveAgent(owner, agent, defaultTimeout);
    lock.Unlock();
  } else {
    r = -1;
  }
  return std::min(r, CQVAgent::ReleaseAgent(agent));
}

int CQVActiveAgent::Run(int32_t* loopResult, uint32_t* error) {
  return RunRequestLoop(EQVLoopFlavour::kActive, loopResult, error);
}

int CQVActiveAgent::DoTerminate(uint32_t timeoutMs) {
  const bool wasOpen = TakeWasOpen();
  const bool wasActive = TakeWasActive();
  int r = 1;
  if (wasOpen) {
    if (wasActive) {
      uint32_t e = 0;
      r = std::min(r, Suspend(&e));
      SetActivation(1);
    }
    int h;
    try {
      h = OnClose(timeoutMs);
    } catch (...) {
      h = -1;
    }
    r = std::min(r, h);
    SetLifeState(1);
  }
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

int CQVActiveAgent::HasQueuedCode110(uint32_t mask, uint32_t timeoutMs) {
  if (queueGuard.Wait(timeoutMs) != 1) return -1;
  int found = 0;
  for (uint64_t i = 0; i < queue.Count(); ++i) {
    const SQVAgentMsg* m = queue.At(i);
    if (m->code == kQVAgentReqDisplayUpdate && (mask == 0 || (m->extra & mask) != 0)) {
      found = 1;
      break;
    }
  }
  queueGuard.Signal();
  return found;
}

int CQVActiveAgent::RemoveQueuedCode66() {
  if (queueGuard.Wait(defaultTimeout) != 1) return -1;
  bool previousRemoved = false;
  bool removedAny = false;
  queue.RemoveIf([&](const SQVAgentMsg& m) {
    const bool remove =
        m.code == kQVAgentReqWindowMetrics || (m.code == kQVAgentReqRenderFrame && previousRemoved);
    previousRemoved = m.code == kQVAgentReqWindowMetrics;
    removedAny = removedAny || remove;
    return remove;
  });
  queueGuard.Signal();
  return removedAny ? 1 : 0;
}
