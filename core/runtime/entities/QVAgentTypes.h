#pragma once
// The agent type codes and type names, and the small classifications the
// runtime makes on type codes. Each agent class sets its own code in its
// constructor; the name of an input, output or process agent starts with its
// type name (the agent creation operations add "_<instance number>").

#include <cstdint>
#include <span>

// The kinds of agent.
enum EQVAgentKind : int32_t {
  kQVAgentKindInput = 0,  // input, output and interface agents
  kQVAgentKindScheduler = 1,
  kQVAgentKindProcess = 2,  // created by scheduler agents as their steps
  kQVAgentKindNone = 3,     // a cleared entry
};

// The agent type codes, one row each: number, name, kind.
// X(code, name, kind)
// clang-format off
#define QV_AGENT_TYPE_LIST(X) \
  X( 1, kQVTypeOSInfo,             kQVAgentKindInput) \
  X( 2, kQVTypeImgDisplay,         kQVAgentKindInput) \
  /* GL image display (its create parameter is CQVIAP_GlDisplay) */ \
  X( 3, kQVTypeGlDisplay,          kQVAgentKindInput) \
  X( 4, kQVTypeDxDisplay,          kQVAgentKindInput) \
  X( 5, kQVTypeDeltaDisplay,       kQVAgentKindInput) \
  X( 6, kQVTypeDshCamera,          kQVAgentKindInput) \
  X( 7, kQVTypeCanonCamera,        kQVAgentKindInput) \
  X( 8, kQVTypeNdiCamera,          kQVAgentKindInput) \
  X( 9, kQVTypeGUITransceiver,     kQVAgentKindInput) \
  X(10, kQVTypeDesktopGrab,        kQVAgentKindInput) \
  X(11, kQVTypeFileLoader,         kQVAgentKindInput) \
  X(14, kQVTypeIdleScheduler,      kQVAgentKindScheduler) \
  X(15, kQVTypePresenter,          kQVAgentKindScheduler) \
  X(16, kQVTypeNetPresenter,       kQVAgentKindScheduler) \
  X(17, kQVTypeGUIService,         kQVAgentKindScheduler) \
  X(18, kQVTypeDirectRenderer,     kQVAgentKindScheduler) \
  X(19, kQVTypeCalibCommerce,      kQVAgentKindScheduler) \
  /* a scheduler agent that takes control back only when no other waits */ \
  X(20, kQVTypeYieldingScheduler,  kQVAgentKindScheduler) \
  X(21, kQVTypeNetworkController,  kQVAgentKindScheduler) \
  X(22, kQVType3DModelTreating,    kQVAgentKindScheduler) \
  X(23, kQVTypeScriptHost,         kQVAgentKindScheduler) \
  X(24, kQVTypeAbstractDisplay,    kQVAgentKindScheduler) \
  X(25, kQVTypeNativeWarpUse,      kQVAgentKindScheduler) \
  /* inside the scheduler range, but no scheduler agent has it */ \
  X(26, kQVTypeSchedulerGap,       kQVAgentKindNone) \
  X(27, kQVTypeSingleCalib,        kQVAgentKindScheduler) \
  X(28, kQVTypeMultiCalib,         kQVAgentKindScheduler) \
  X(29, kQVType3DModelCalib,       kQVAgentKindScheduler) \
  X(30, kQVTypeRoundCaveCalib,     kQVAgentKindScheduler) \
  X(31, kQVTypeScatterCalib,       kQVAgentKindScheduler) \
  X(32, kQVTypeNetCalib,           kQVAgentKindScheduler) \
  X(34, kQVTypeCamBasedCalib,      kQVAgentKindScheduler) \
  X(37, kQVTypeCalibDevSel,        kQVAgentKindProcess) \
  X(38, kQVType3DCalibDevSel,      kQVAgentKindProcess) \
  X(39, kQVTypeAutoBright,         kQVAgentKindProcess) \
  X(40, kQVTypeAutoThreshold,      kQVAgentKindProcess) \
  X(41, kQVTypeEstimateGeom,       kQVAgentKindProcess) \
  X(42, kQVTypeEstimateColor,      kQVAgentKindProcess) \
  X(43, kQVTypeCalibDevConc,       kQVAgentKindProcess) \
  X(44, kQVTypeManualMPAdjust,     kQVAgentKindProcess) \
  X(45, kQVTypeNetManualMPAdjust,  kQVAgentKindProcess) \
  X(46, kQVTypeBubbleInspect,      kQVAgentKindProcess) \
  X(47, kQVTypeCalibRoundCave,     kQVAgentKindProcess) \
  X(48, kQVTypeCalibHelper,        kQVAgentKindProcess) \
  X(49, kQVTypeRemoteCoreSel,      kQVAgentKindProcess) \
  X(51, kQVTypeQVCorrection,       kQVAgentKindProcess) \
  X(52, kQVTypeQVNetCorrection,    kQVAgentKindProcess) \
  X(54, kQVTypeManageIdleDS,       kQVAgentKindProcess) \
  X(55, kQVTypeCalibCommerceTask,  kQVAgentKindProcess) \
  X(56, kQVType3DModelMeasure,     kQVAgentKindProcess) \
  X(57, kQVType3DModelComputation, kQVAgentKindProcess) \
  X(58, kQVTypeIntrinsicPrjCalib,  kQVAgentKindProcess) \
  X(59, kQVTypeAddGUIInteraction,  kQVAgentKindProcess) \
  /* no agent: a cleared link or registration entry */ \
  X(61, kQVTypeNone,               kQVAgentKindNone)
// clang-format on

enum EQVAgentType : int32_t {
#define QV_AGENT_TYPE_ENUMERATOR(code, name, kind) name = code,
  QV_AGENT_TYPE_LIST(QV_AGENT_TYPE_ENUMERATOR)
#undef QV_AGENT_TYPE_ENUMERATOR
};

// The kind of a type code; kQVAgentKindNone for codes without a row.
constexpr EQVAgentKind QVAgentKindOf(int32_t typeCode) {
  switch (typeCode) {
#define QV_AGENT_TYPE_CASE(code, name, kind) \
  case code:                                 \
    return kind;
    QV_AGENT_TYPE_LIST(QV_AGENT_TYPE_CASE)
#undef QV_AGENT_TYPE_CASE
    default:
      return kQVAgentKindNone;
  }
}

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
  EQVAgentKind kind;
  const char* name;
};

// Every row, ordered by type code and, within a code, as the behaviours
// list them.
std::span<const SQVAgentTypeName> QVAgentTypeNames();
// The first name of a type code; null for codes without a name (the GUI
// transceiver's, unknown codes).
const char* QVAgentTypeName(int32_t typeCode);

// Display output agents: the GL, Direct3D and remote displays and the
// abstract display.
bool QVIsDisplayAgentType(int32_t typeCode);
// Scheduler agents: the type codes from the idle scheduler's to the
// camera-based calibration's, the gap excepted.
bool QVIsSchedulerAgentType(int32_t typeCode);
// The camera input agents (DirectShow, still and NDI cameras), whose release
// is announced first.
bool QVIsCameraAgentType(int32_t typeCode);

// Behaviour types of behaviour requests and of the window messages that
// report behaviour agents.
enum EQVBehaviourType : uint32_t {
  kQVBehaviourSingleCalib = 6,
  kQVBehaviourMultiCalib = 7,
  kQVBehaviourRoundCaveCalib = 8,
  kQVBehaviourScatterCalib = 9,
  kQVBehaviourNetCalib = 10,
  kQVBehaviour3DModelCalib = 11,
  kQVBehaviourCamBasedCalib = 12,
  kQVBehaviour3DModelTreating = 14,
  kQVBehaviourScriptHost = 15,
  kQVBehaviourPresenter = 16,
  kQVBehaviourDirectRenderer = 19,
  kQVBehaviourAbstractDisplay = 21,
  kQVBehaviourNetworkController = 24,
  kQVBehaviourNetPresenter = 25,
  kQVBehaviourGUIService = 26,
  kQVBehaviourExport = 27,
  kQVBehaviourConversion = 36,
  kQVBehaviourNativeWarpUse = 44,
  kQVBehaviourNone = 47,
};

// The type code of the scheduler agent that serves a behaviour type, by
// which a running agent of that kind is found; kQVTypeNone (61) for a
// behaviour no scheduler agent type serves, camera-based calibration (12)
// included.
int32_t QVBehaviourTypeToAgentType(uint32_t behaviourType);
