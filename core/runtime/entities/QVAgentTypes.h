#pragma once
// The agent type codes and type names, and the small classifications the
// runtime makes on type codes. Each agent class sets its own code in its
// constructor; the name of an input, output or process agent starts with its
// type name (the agent creation operations add "_<instance number>").

#include <cstdint>
#include <span>

// Scheduler agents.
inline constexpr int32_t kQVTypeIdleScheduler = 14;
inline constexpr int32_t kQVTypePresenter = 15;
inline constexpr int32_t kQVTypeNetPresenter = 16;
inline constexpr int32_t kQVTypeGUIService = 17;
inline constexpr int32_t kQVTypeDirectRenderer = 18;
inline constexpr int32_t kQVTypeCalibCommerce = 19;
inline constexpr int32_t kQVTypeNetworkController = 21;
inline constexpr int32_t kQVType3DModelTreating = 22;
inline constexpr int32_t kQVTypeScriptHost = 23;
inline constexpr int32_t kQVTypeAbstractDisplay = 24;
inline constexpr int32_t kQVTypeNativeWarpUse = 25;
inline constexpr int32_t kQVTypeSingleCalib = 27;
inline constexpr int32_t kQVTypeMultiCalib = 28;
inline constexpr int32_t kQVType3DModelCalib = 29;
inline constexpr int32_t kQVTypeRoundCaveCalib = 30;
inline constexpr int32_t kQVTypeScatterCalib = 31;
inline constexpr int32_t kQVTypeNetCalib = 32;
inline constexpr int32_t kQVTypeCamBasedCalib = 34;
// Input, output and interface agents (kind 0).
inline constexpr int32_t kQVTypeOSInfo = 1;
inline constexpr int32_t kQVTypeImgDisplay = 2;
inline constexpr int32_t kQVTypeDxDisplay = 4;
inline constexpr int32_t kQVTypeDeltaDisplay = 5;
inline constexpr int32_t kQVTypeDshCamera = 6;
inline constexpr int32_t kQVTypeCanonCamera = 7;
inline constexpr int32_t kQVTypeNdiCamera = 8;
inline constexpr int32_t kQVTypeGUITransceiver = 9;
inline constexpr int32_t kQVTypeDesktopGrab = 10;
inline constexpr int32_t kQVTypeFileLoader = 11;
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
inline constexpr int32_t kQVTypeCalibRoundCave = 47;
inline constexpr int32_t kQVTypeCalibHelper = 48;
inline constexpr int32_t kQVTypeRemoteCoreSel = 49;
inline constexpr int32_t kQVTypeQVCorrection = 51;
inline constexpr int32_t kQVTypeQVNetCorrection = 52;
inline constexpr int32_t kQVTypeManageIdleDS = 54;
inline constexpr int32_t kQVTypeCalibCommerceTask = 55;
inline constexpr int32_t kQVType3DModelMeasure = 56;
inline constexpr int32_t kQVType3DModelComputation = 57;
inline constexpr int32_t kQVTypeIntrinsicPrjCalib = 58;
inline constexpr int32_t kQVTypeAddGUIInteraction = 59;

// The name of the idle scheduler, which receives the end reports.
inline constexpr const char* kQVIdleName = "IDLE";

// Type names of the input, output and interface agents. The GUI transceiver
// has none: it is named from the name its creator gives.
inline constexpr const char* kQVNameOSInfo = "IA_OS_INFO";
inline constexpr const char* kQVNameImgDisplay = "IA_IMG_DISP";
inline constexpr const char* kQVNameDxDisplay = "DX_Projektor";
inline constexpr const char* kQVNameDeltaDisplay = "DELTA_Projektor";
inline constexpr const char* kQVNameDshCamera = "IA_DSH_CAM";
inline constexpr const char* kQVNameCanonCamera = "IA_CANON_CAM";
inline constexpr const char* kQVNameNdiCamera = "IA_NDI_CAM";
inline constexpr const char* kQVNameDesktopGrab = "IA_IMG_DESKGRAB";
inline constexpr const char* kQVNameFileLoader = "IA_FILE_LOADER";

// One row of the type-name table. A process agent class serves several
// behaviours and so has several names (one row each); a name may appear
// under two codes (the correction agents of the local and the network
// calibration).
struct SQVAgentTypeName {
  int32_t typeCode;
  // 0 input, output or interface; 1 scheduler; 2 process.
  int32_t kind;
  const char* name;
};

// Every row, ordered by type code and, within a code, as the behaviours
// list them.
std::span<const SQVAgentTypeName> QVAgentTypeNames();
// The first name of a type code; null for codes without a name (the GUI
// transceiver's, unknown codes).
const char* QVAgentTypeName(int32_t typeCode);

// Display output agents: type codes 3, 4, 5 and 24.
bool QVIsDisplayAgentType(int32_t typeCode);
// Scheduler agents: type codes 14 to 34 except 26.
bool QVIsSchedulerAgentType(int32_t typeCode);
// The camera input agents (6, 7, 8), whose release is announced first.
bool QVIsCameraAgentType(int32_t typeCode);
