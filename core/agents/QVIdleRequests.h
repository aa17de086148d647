#pragma once
// Requests that the idle scheduler and the agents around it define beyond
// the runtime's own (those are in QVAgentRequests.h). Codes from 45 up reach
// the handler of an active agent.

#include <cstdint>

// The idle scheduler's inbox "IDLE_ACTIVESUBS" has new entries.
inline constexpr uint32_t kQVIdleReqInbox = 68;
// The operating-system information agent: enumerate the display outputs.
inline constexpr uint32_t kQVIdleReqRefreshOutputs = 74;
// Device or display names changed: the idle scheduler applies the GUI
// service's name list.
inline constexpr uint32_t kQVIdleReqApplyNames = 75;
// GUI data ready (answered by the GUI service with 1).
inline constexpr uint32_t kQVIdleReqGUIDataReady = 82;

// The update codes the watcher writes into the inbox when a device list or a
// resource data set changed.
inline constexpr int32_t kQVIdleUpdateOutputs = 6;
inline constexpr int32_t kQVIdleUpdateInputs = 7;
inline constexpr int32_t kQVIdleUpdateResources = 16;
inline constexpr int32_t kQVIdleUpdateCalibSets = 32;
