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
  kQVDSTypeSingleCalib = 31,
  kQVDSTypeScatterCalib = 32,
  kQVDSTypeMultiCalib = 33,
  kQVDSType3DModelCalib = 34,
  kQVDSTypeRoundCaveCalib = 36,
  kQVDSTypeNetCalib = 37,
  kQVDSTypePresenterInOut = 38,
  kQVDSTypePresenterFiles = 39,
  kQVDSTypeAbstractResources = 41,
  kQVDSTypeDirectRenderer = 42,
  kQVDSTypeCalibCommerce = 43,
  kQVDSTypeRemoteCoreFeature = 45,
  kQVDSTypeLimitedResources = kQVResourceDataSetType,
  kQVDSTypeBehaviourProgressLog = 48,
  kQVDSTypeCalibCommerceTask = 49,
  kQVDSTypeCalibCommerceTaskHlp = 50,
  kQVDSType3DModelTreatingData = 51,
  kQVDSType3DModelTreatingExchange = 52,
  kQVDSTypeIntrinsicPrjCalib = 53,
  kQVDSTypeScriptHostBase = 54,
  kQVDSTypeAddGUIInteraction = 55,
  kQVDSTypeEstimateGeom = 56,
  kQVDSTypeAbstractDisplay = 57,
  kQVDSTypeAbstractDisplayInfo = 58,
  kQVDSTypeNWUseSACtrl = 60,
  kQVDSTypeNWUseSAInfo = 61,
  kQVDSTypeDeltaDisplay = 62,
  kQVDSTypeManualMPAdjustBigData = 63,
};

// The network calibration run's selection answers the progress log's code.
inline constexpr uint32_t kQVReqNetSelection = kQVReqProgressLog;

// The 3D-model treatment's result: the 64-bit value and array of the export
// step's code.
inline constexpr uint32_t kQVReqTreatResult = kQVReqExportValue;
inline constexpr uint32_t kQVReqTreatResultPtr = kQVReqExportValuePtr;

// Names under which the idle scheduler creates its data sets.
inline constexpr char kQVAppDataSetName[] = "APP";
inline constexpr char kQVIdleSubsDataSetName[] = "IDLE_ACTIVESUBS";
inline constexpr char kQVInternManageDataSetName[] = "MANAGE_INTERN";
inline constexpr char kQVInternProcDescDataSetName[] = "MANAGE_INTERN_PROCDESC";
inline constexpr char kQVAbstractResourceDataSetName[] = "MANAGE_ABSRESOURCE";
inline constexpr char kQVImgCntBoardDataSetName[] = "CURRENT_IMGCNTBOARD";
inline constexpr char kQVContentCacheDataSetName[] = "CURRENT_CONTENTCACHE";
// Name patterns: a GUI data set per interaction ("%s_GUIDATA_%i": the
// interacting agent's name and a number) and the progress log (agent's name
// followed by the suffix).
inline constexpr char kQVGUIDataNameFormat[] = "%s_GUIDATA_%i";
inline constexpr char kQVProgressLogSuffix[] = "_PROGRESSLOG";
// The big-data set of an agent: the agent's name followed by the suffix.
inline constexpr char kQVBigDataSuffix[] = "_BIGDATA";
// The model exchange of a 3D-model treatment: the treatment agent's name.
inline constexpr char kQVModelExchangeNameFormat[] = "%s_EXCHANGE";

// Display data sets: the codes they share with other items, by their
// meaning there.
inline constexpr EQVDataSetRequest kQVReqContentImage = kQVReqImgBuffer;        // address of the content image
inline constexpr EQVDataSetRequest kQVReqDisplayContent = kQVReqCtrlRecord;     // main content (copy)
inline constexpr EQVDataSetRequest kQVReqDisplayContentUse = kQVReqCtrlRecordPtr;  // its address, a change
inline constexpr EQVDataSetRequest kQVReqOutputParam = kQVReqFrontendRequest;   // output parameters
inline constexpr EQVDataSetRequest kQVReqAttached = kQVReqBlacklevelSetPtr;     // attached object
// The bubble inspection set answers the option-record code with its result.
// Calibration-step data sets name these shared codes for what they hold there.
inline constexpr uint32_t kQVReqTaskCtrlData = kQVReqCtrlB;
inline constexpr uint32_t kQVReqTaskCtrlDataPtr = kQVReqCtrlBRef;
inline constexpr uint32_t kQVReqManualAdjustState = kQVReqNetDisplays;
inline constexpr uint32_t kQVReqManualAdjustStatePtr = kQVReqNetDisplaysPtr;
inline constexpr uint32_t kQVReqManualCursor = kQVReqNetState;
inline constexpr uint32_t kQVReqExportTasks = kQVReqNativeWarpInfo;
inline constexpr uint32_t kQVReqExportTasksPtr = kQVReqNativeWarpInfoPtr;
inline constexpr uint32_t kQVReqBubbleResult = kQVReqOptionsE;
// The network controller's data set holds its command record at the first
// control record's code.
inline constexpr uint32_t kQVReqNetCtrlRecord = kQVReqCtrlA;
// The helper set of the calibration export agent: the agent's name followed
// by the suffix.
inline constexpr char kQVCalibCommerceHlpSuffix[] = "_HLP";
// The content board's request record answers the subscription-node code, and
// the content cache's requests the new-frame code.
inline constexpr uint32_t kQVReqBoardRequest = kQVReqSubscriptionNode;
inline constexpr uint32_t kQVReqContentCacheRequest = kQVReqNewFrame;
// The abstract display's information set answers the delta display's
// attached-pointer code with its 64-bit value.
inline constexpr uint32_t kQVReqDisplayInfoValue = kQVReqDeltaAttached;
