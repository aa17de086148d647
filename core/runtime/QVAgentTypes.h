#pragma once
// The agent type codes the runtime itself refers to, and the small
// classifications it makes on type codes. The full table of type names and
// codes belongs to the agent creation operations; each agent class sets its
// own code in its constructor.

#include <cstdint>

// Scheduler agents.
inline constexpr int32_t kQVTypeIdleScheduler = 14;
inline constexpr int32_t kQVTypeAbstractDisplay = 24;
// Input agents.
inline constexpr int32_t kQVTypeDshCamera = 6;
inline constexpr int32_t kQVTypeCanonCamera = 7;
inline constexpr int32_t kQVTypeNdiCamera = 8;
inline constexpr int32_t kQVTypeGUITransceiver = 9;
// Process agents created by scheduler agents as their steps.
inline constexpr int32_t kQVTypeCalibDevSel = 37;
inline constexpr int32_t kQVType3DCalibDevSel = 38;
inline constexpr int32_t kQVTypeAutoBright = 39;
inline constexpr int32_t kQVTypeAutoThreshold = 40;
inline constexpr int32_t kQVTypeEstimateGeom = 41;
inline constexpr int32_t kQVTypeEstimateColor = 42;
inline constexpr int32_t kQVTypeCalibDevConc = 43;
inline constexpr int32_t kQVTypeManualMPAdjust = 44;
inline constexpr int32_t kQVTypeNetManualMPAdjust = 45;
inline constexpr int32_t kQVTypeBubbleInspect = 46;
inline constexpr int32_t kQVTypeCalibHelper = 48;
inline constexpr int32_t kQVTypeRemoteCoreSel = 49;
inline constexpr int32_t kQVTypeQVCorrection = 51;
inline constexpr int32_t kQVTypeQVNetCorrection = 52;
inline constexpr int32_t kQVTypeCalibCommerceTask = 55;
inline constexpr int32_t kQVType3DModelComputation = 57;
inline constexpr int32_t kQVTypeAddGUIInteraction = 59;

// The name of the idle scheduler, which receives the end reports.
inline constexpr const char* kQVIdleName = "IDLE";

// Display output agents: type codes 3, 4, 5 and 24.
bool QVIsDisplayAgentType(int32_t typeCode);
// Scheduler agents: type codes 14 to 34 except 26.
bool QVIsSchedulerAgentType(int32_t typeCode);
// The camera input agents (6, 7, 8), whose release is announced first.
bool QVIsCameraAgentType(int32_t typeCode);
