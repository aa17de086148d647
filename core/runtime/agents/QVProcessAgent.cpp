#include "core/runtime/agents/QVProcessAgent.h"

#include <algorithm>

CQVProcessAgent::CQVProcessAgent(int32_t typeCodeValue) : CQVAgent(kKindProcess, typeCodeValue) {}

int CQVProcessAgent::Create(CQVParam* param) {
  const int r = CQVAgent::Create(param);
  if (r != 1) return r;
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

int CQVProcessAgent::Open(int32_t* error) { return OpenWithHook(error); }

int CQVProcessAgent::Run(int32_t* loopResult, uint32_t* error) {
  return RunRequestLoop(EQVLoopFlavour::kProcess, loopResult, error);
}

int CQVProcessAgent::DoTerminate(uint32_t timeoutMs) {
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
  return std::min(r, CQVAgent::DoTerminate(timeoutMs));
}

int CQVProcessAgent::DoDestroy() {
  SetLifeState(0);
  int r;
  try {
    r = OnDestroy() > 0 ? 1 : -1;
  } catch (...) {
    r = -1;
  }
  return std::min(r, CQVAgent::DoDestroy());
}
