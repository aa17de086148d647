#pragma once
// The Direct3D display output agent (type 4): for now a stand-in, so that
// the idle scheduler's standard run-time display "STD_RTT_DISPLAY" and the
// display agents of the behaviours can be created, activated (19) and sent
// their display requests (84, 85, 99) while the display engine is not built.
// It shows nothing: its creation logs one warning that Direct3D output is not
// available in this build, and it records what it is sent.

#include <atomic>
#include <mutex>
#include <vector>

#include "core/runtime/agents/QVActiveAgent.h"

class CQVIA_DxDisplay final : public CQVActiveAgent {
 public:
  CQVIA_DxDisplay();

  std::vector<int32_t> ReceivedRequests() const;

  int OnCreate(CQVParam* param) override;
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code, void* pointer) override;

 private:
  mutable std::mutex receivedMutex_;
  std::vector<int32_t> received_;
};

// Registers the stand-in as the class of type 4 unless a class is registered
// already. 1 registered now, 0 one was there.
int QVRegisterStandInDisplayClass();
