#pragma once
// The request codes of data sets and the data-set type codes.
//
// One numbering (1 to 227) serves the whole system: a code names the same
// item in every data set that answers it, and each class answers its own
// subset (-1 for any other code). Results: 1 done; 0 refused (caller not
// allowed, state forbids it, unusable argument); -1 a code the class does not
// answer, a missing pointer inside the buffer, an index out of range, or a
// failed copy or allocation. A write with a null buffer resets its item to
// the defaults unless the class says otherwise.

#include <cstdint>

#include "core/runtime/scheduling/QVResourceQuery.h"

inline constexpr uint32_t kQVReqFirst = 1;
inline constexpr uint32_t kQVReqLast = 227;

// ---------------------------------------------------------------------------
// Codes shared by many classes

inline constexpr uint32_t kQVReqChangeMask = 117;       // uint32: read any, write owner
inline constexpr uint32_t kQVReqForgetAgent = 121;      // write; the buffer is the agent
inline constexpr uint32_t kQVReqImgBufferState = 35;    // SQVImgBufferState
inline constexpr uint32_t kQVReqImgBuffer = 41;         // pointer to the image buffer
inline constexpr uint32_t kQVReqCurrentFrame = 42;      // SQVImgFrame
inline constexpr uint32_t kQVReqImgFormat = 44;         // SQVImgFormat
inline constexpr uint32_t kQVReqFrameIndex = 45;        // int32
inline constexpr uint32_t kQVReqMaskImageList = 137;    // write: copy in
inline constexpr uint32_t kQVReqMaskImageListPtr = 138; // read: pointer
inline constexpr uint32_t kQVReqNewFrame = 150;         // WriteFrame only

// ---------------------------------------------------------------------------
// Front end and GUI

inline constexpr uint32_t kQVReqProgressLog = 3;           // progress log (address / copy in)
inline constexpr uint32_t kQVReqFrontendWindow = 4;        // 64-bit window
inline constexpr uint32_t kQVReqDesktop = 24;              // desktop layout record
inline constexpr uint32_t kQVReqDesktopPtr = 25;           // its address
inline constexpr uint32_t kQVReqDisplayValue = 27;         // int64 and display array
inline constexpr uint32_t kQVReqDisplayValuePtr = 28;      // their address
inline constexpr uint32_t kQVReqServiceState = 29;         // GUI service state record
inline constexpr uint32_t kQVReqInputDef = 78;             // index record on the input entries
inline constexpr uint32_t kQVReqOutputDef = 79;            // index record on the output entries
inline constexpr uint32_t kQVReqCtrlRecords = 83;          // install the control records
inline constexpr uint32_t kQVReqCtrlRecord = 104;          // one control record by index
inline constexpr uint32_t kQVReqCtrlCount = 107;           // number of control records
inline constexpr uint32_t kQVReqCtrlRecordPtr = 113;       // address of one control record
inline constexpr uint32_t kQVReqFrontendRequest = 115;     // front-end / behaviour request
inline constexpr uint32_t kQVReqBehaviourRequests = 116;   // queued behaviour requests
inline constexpr uint32_t kQVReqChangeBits = 118;          // OR bits into the change mask
inline constexpr uint32_t kQVReqChangedByOthers = 119;     // read and clear
inline constexpr uint32_t kQVReqNotifyState = 120;         // interaction state
inline constexpr uint32_t kQVReqAgentReport = 122;         // one agent report
inline constexpr uint32_t kQVReqAgentReports = 123;        // queued agent reports
inline constexpr uint32_t kQVReqSubscriptionNode = 128;    // one subscription node
inline constexpr uint32_t kQVReqSubscriptionNodes = 129;   // the node list
inline constexpr uint32_t kQVReqIds = 131;                 // append ids
inline constexpr uint32_t kQVReqIdsTaken = 132;            // queued ids
inline constexpr uint32_t kQVReqPendingStartParam = 145;   // take the reader's pending record
inline constexpr uint32_t kQVReqPendingStartParams = 146;  // replace pending records
inline constexpr uint32_t kQVReqCurrentStartParam = 147;   // one current record
inline constexpr uint32_t kQVReqCurrentStartParams = 148;  // the current list
inline constexpr uint32_t kQVReqCurrentStartParamsPtr = 149;
inline constexpr uint32_t kQVReqGUIDataDesc = 169;         // descriptor of a GUI data set
inline constexpr uint32_t kQVReqNotifyValue = 173;         // value of the last notification
inline constexpr uint32_t kQVReqWakeEvent = 227;           // register / unregister an event

// ---------------------------------------------------------------------------
// Resources ("MANAGE_RESOURCE" codes 5 and 16 to 19 are with its request
// record)

inline constexpr uint32_t kQVReqCalibSetEntries = 31;     // summaries of the calibration sets
inline constexpr uint32_t kQVReqCalibSet = 32;            // copy out / add or replace
inline constexpr uint32_t kQVReqCalibSetRemoveId = 33;    // remove by calibration number
inline constexpr uint32_t kQVReqCalibSetRemoveIndex = 34; // remove by index
inline constexpr uint32_t kQVReqCalibSetPtr = 108;        // address of one set
inline constexpr uint32_t kQVReqLogicalDisplays = 215;    // value and logical display list
inline constexpr uint32_t kQVReqLogicalDisplaysPtr = 216; // their address
inline constexpr uint32_t kQVReqGridNames = 224;          // distinct names of the grids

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
