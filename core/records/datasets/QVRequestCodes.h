#pragma once
// The request codes of data sets (listed once, in
// core/runtime/base/QVDataSetRequests.h) and the data-set type codes.

#include <cstdint>

#include "core/runtime/base/QVDataSetRequests.h"
#include "core/runtime/scheduling/QVResourceQuery.h"

// ---------------------------------------------------------------------------
// Data-set type codes (the number each class gives the base)

enum EQVDataSetType : int32_t {
  kQVDSTypeOSInfo = 0,
  kQVDSTypeAppFrontend = 1,
  kQVDSTypeDxDisplay = 4,
  kQVDSTypeGUIService = 5,
  kQVDSTypeNetworkController = 6,
  kQVDSTypeNetworkConfig = 7,
  kQVDSTypeUCI = 8,
  kQVDSTypeInternManage = 9,
  kQVDSTypeInternProcDesc = 10,
  kQVDSTypeContentCache = 11,
  kQVDSTypeCntTimeSync = 12,
  kQVDSTypeManageIdleSubs = 13,
  kQVDSTypeImgCntBoard = 14,
  kQVDSTypeImgDisplay = 15,
  kQVDSTypeImgDesktopGrab = 16,
  kQVDSTypeImgMediaCtrl = 17,
  kQVDSTypeFileLoader = 18,
  kQVDSTypeCameraIA = 19,
  kQVDSTypeOutDevices = 20,
  kQVDSTypeInDevices = 21,
  kQVDSTypeAutoThreshold = 22,
  kQVDSTypeQVCorrection = 23,
  kQVDSTypeQVNetCorrection = 24,
  kQVDSTypeQVCorrBigData = 25,
  kQVDSTypeManualMPAdjust = 27,
  kQVDSTypeBubbleInspect = 28,
  kQVDSType3DModelMeasure = 29,
  kQVDSTypeGUIData = 30,
  kQVDSTypeMultiCalib = 33,
  kQVDSTypeAbstractResources = 41,
  kQVDSTypeLimitedResources = kQVResourceDataSetType,
  kQVDSTypeBehaviourProgressLog = 48,
  kQVDSTypeCalibCommerceTask = 49,
  kQVDSTypeCalibCommerceTaskHlp = 50,
  kQVDSTypeIntrinsicPrjCalib = 53,
  kQVDSTypeAddGUIInteraction = 55,
  kQVDSTypeEstimateGeom = 56,
  kQVDSTypeDeltaDisplay = 62,
  kQVDSTypeManualMPAdjustBigData = 63,
};

// Names under which the idle scheduler creates its data sets.
inline constexpr char kQVAppDataSetName[] = "APP";
inline constexpr char kQVIdleSubsDataSetName[] = "IDLE_ACTIVESUBS";
inline constexpr char kQVInternManageDataSetName[] = "MANAGE_INTERN";
inline constexpr char kQVInternProcDescDataSetName[] = "MANAGE_INTERN_PROCDESC";
inline constexpr char kQVAbstractResourceDataSetName[] = "MANAGE_ABSRESOURCE";
// Name patterns: a GUI data set per interaction ("%s_GUIDATA_%i": the
// interacting agent's name and a number) and the progress log (agent's name
// followed by the suffix).
inline constexpr char kQVGUIDataNameFormat[] = "%s_GUIDATA_%i";
inline constexpr char kQVProgressLogSuffix[] = "_PROGRESSLOG";
// The big-data set of an agent: the agent's name followed by the suffix.
inline constexpr char kQVBigDataSuffix[] = "_BIGDATA";
// The bubble inspection set answers the option-record code with its result.
inline constexpr uint32_t kQVReqBubbleResult = kQVReqOptionsE;
// The helper set of the calibration export agent: the agent's name followed
// by the suffix.
inline constexpr char kQVCalibCommerceHlpSuffix[] = "_HLP";
