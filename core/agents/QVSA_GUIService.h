#pragma once
// The GUI service "SA_GUIService" (scheduler agent, type code 17): the agent
// through which a front end sees and changes the machine's display
// configuration and the names of displays, devices and compounds. The idle
// scheduler makes exactly one when the core starts and keeps it for the
// core's life.
//
// This first form publishes its data set (named like the agent) and answers
// its activation, its start and the GUI data notices with 1; the display
// list, the name list and the front-end interaction come with the displays
// and devices.

#include <cstdint>

#include "core/runtime/scheduling/QVSchedulerAgent.h"

class CQVIO_Subscribe;

class CQVSA_GUIService final : public CQVSchedulerAgent {
 public:
  // The creation flags of the parameter (bit 0: the front-end interaction).
  int32_t creationFlags = 0;
  // The subscription to its own data set.
  CQVIO_Subscribe* ownSubscription = nullptr;

  CQVSA_GUIService();

  // Requires a CQVSAP_GUIService (error 3); creates its data set and
  // subscribes to it.
  int OnCreate(CQVParam* param) override;
  int OnClose(uint32_t timeoutMs) override;
  int OnDestroy() override;
  // Every request is answered with 1.
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code, void* pointer) override;
};
