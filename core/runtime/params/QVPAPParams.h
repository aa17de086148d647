#pragma once
// The create parameters of the process agents that scheduler agents create
// as the steps of their behaviours. Most carry the ids of the data sets the
// step works on (A, B, C ... in declaration order; -1 while unset), which the
// process agent looks up in the core's data-set registry and subscribes to.
// Process agents do not compare the type code (their scheduler's factory
// chose the class); FieldError gives each step's rules on its fields (error
// 13 unless noted). An id that names no data set is the agent's own refusal
// (errors 18 and 21), not a field rule.

#include <cstdint>

#include "core/runtime/agents/QVAgentLinkList.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVCreateParams.h"
#include "core/runtime/entities/QVParamTypes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/params/QVDeviceSummaryBlock.h"

template <class TDerived, class TFields, int32_t kCode>
using CQVPAP_Base =
    CQVCreateParamT<TDerived, CQVAgentCreateParam, TFields, kCode, EQVParamConsumer::kTrustsCreator>;

// Records of other subsystems carried by value (filled by their creators):
// the calibration options of the calibration agents (328 bytes), the
// correction options of the projector correction agents and the summary of a
// selected device in the resource data set (QVDeviceSummaryBlock.h). The
// records' library sits above the runtime: it asserts that SQVCalibOptions
// and SQVPresentColorParam fill the first two blocks exactly and moves them
// in and out (core/records/params/QVPresentColorParam.h).
using SQVCalibAgentRecordBlock = SQVParamRecordBlock<328>;
using SQVCorrectionRecordBlock = SQVParamRecordBlock<164>;

// --- Device selection ----------------------------------------------------------

struct SQVPAP_CalibDevSelFields {
  int32_t idA = -1;
  int32_t idB = -1;
  // Optional; subscribed with change mask 10.
  int32_t idC = -1;
  int64_t value = 0;

  friend bool operator==(const SQVPAP_CalibDevSelFields&, const SQVPAP_CalibDevSelFields&) = default;
};

class CQVPAP_CalibDevSel final
    : public CQVPAP_Base<CQVPAP_CalibDevSel, SQVPAP_CalibDevSelFields, kQVParamCalibDevSel> {
 public:
  int32_t FieldError() const { return QVIdSet(idA) && QVIdSet(idB) ? kQVErrNone : kQVErrParamMismatch; }
};

struct SQVPAP_3DCalibDevSelFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  // At most 2.
  int32_t mode = 3;

  friend bool operator==(const SQVPAP_3DCalibDevSelFields&, const SQVPAP_3DCalibDevSelFields&) = default;
};

class CQVPAP_3DCalibDevSel final
    : public CQVPAP_Base<CQVPAP_3DCalibDevSel, SQVPAP_3DCalibDevSelFields, kQVParam3DCalibDevSel> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idB) && mode <= 2 ? kQVErrNone : kQVErrParamMismatch;
  }
};

// --- Brightness and threshold measurement --------------------------------------

struct SQVPAP_AutoBrightFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t value = 0;

  friend bool operator==(const SQVPAP_AutoBrightFields&, const SQVPAP_AutoBrightFields&) = default;
};

// The owner's link entry of the display agent whose projector is measured
// (taken over by the agent); an entry that names no agent until the owner
// copies its own in. Its second pointer-sized slot carries the display
// agent's data set.
struct SQVPAP_DisplayLink {
  SQVLinkEntry entry;

  void* DataSet() const { return entry.reserved; }
  void SetDataSet(void* dataSet) { entry.reserved = dataSet; }
};

class CQVPAP_AutoBright final
    : public CQVPAP_Base<CQVPAP_AutoBright, SQVPAP_AutoBrightFields, kQVParamAutoBright> {
 public:
  SQVPAP_DisplayLink displayLink;

  void ResetOwned() { displayLink.entry.Clear(); }
  int CopyOwned(const CQVPAP_AutoBright& from) {
    displayLink = from.displayLink;
    return 1;
  }
  // A subscribed with change mask 8 and time gating.
  int32_t FieldError() const {
    return QVIdSet(idA) && displayLink.DataSet() != nullptr ? kQVErrNone : kQVErrParamMismatch;
  }
};

class CQVPAP_AutoThreshold final
    : public CQVPAP_Base<CQVPAP_AutoThreshold, SQVPAP_AutoBrightFields, kQVParamAutoThreshold> {
 public:
  SQVPAP_DisplayLink displayLink;

  void ResetOwned() { displayLink.entry.Clear(); }
  int CopyOwned(const CQVPAP_AutoThreshold& from) {
    displayLink = from.displayLink;
    return 1;
  }
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idC) && displayLink.DataSet() != nullptr ? kQVErrNone
                                                                            : kQVErrParamMismatch;
  }
};

// --- Device concurrence ----------------------------------------------------------

struct SQVPAP_CalibDevConcFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t value = 0;
  // The selected device as the resource data set summarises it; copied.
  SQVDeviceSummaryBlock device;

  friend bool operator==(const SQVPAP_CalibDevConcFields&, const SQVPAP_CalibDevConcFields&) = default;
};

class CQVPAP_CalibDevConc final
    : public CQVPAP_Base<CQVPAP_CalibDevConc, SQVPAP_CalibDevConcFields, kQVParamCalibDevConc> {
 public:
  // Link entries of the calibration's display agents; copied.
  CQVArrayT<SQVLinkEntry> displayLinks;

  void ResetOwned() { displayLinks.Clear(); }
  int CopyOwned(const CQVPAP_CalibDevConc& from) { return displayLinks.CopyFrom(from.displayLinks); }
  int32_t FieldError() const { return QVIdSet(idA) && QVIdSet(idC) ? kQVErrNone : kQVErrParamMismatch; }
};

// --- Manual adjustment -----------------------------------------------------------

struct SQVPAP_ManualMPAdjustFields {
  // Not 0: the agent starts from the calibration record's defaults; 0: it
  // takes the record over.
  int32_t mode = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  SQVCalibAgentRecordBlock calibRecord;

  friend bool operator==(const SQVPAP_ManualMPAdjustFields&, const SQVPAP_ManualMPAdjustFields&) = default;
};

class CQVPAP_ManualMPAdjust final
    : public CQVPAP_Base<CQVPAP_ManualMPAdjust, SQVPAP_ManualMPAdjustFields, kQVParamManualMPAdjust> {
 public:
  // Mode not 0 needs A and C, mode 0 needs A and E; refused without an error
  // code otherwise.
  int32_t FieldError() const {
    const bool ok = QVIdSet(idA) && (mode != 0 ? QVIdSet(idC) : QVIdSet(idE));
    return ok ? kQVErrNone : kQVRefuseWithoutError;
  }
};

struct SQVPAP_NetManualMPAdjustFields {
  int32_t value = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;

  friend bool operator==(const SQVPAP_NetManualMPAdjustFields&, const SQVPAP_NetManualMPAdjustFields&) = default;
};

class CQVPAP_NetManualMPAdjust final
    : public CQVPAP_Base<CQVPAP_NetManualMPAdjust, SQVPAP_NetManualMPAdjustFields,
                         kQVParamNetManualMPAdjust> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idB) && QVIdSet(idC) ? kQVErrNone : kQVErrParamMismatch;
  }
};

// --- Inspection and estimation -------------------------------------------------

struct SQVPAP_BubbleInspectFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t value = 0;

  friend bool operator==(const SQVPAP_BubbleInspectFields&, const SQVPAP_BubbleInspectFields&) = default;
};

class CQVPAP_BubbleInspect final
    : public CQVPAP_Base<CQVPAP_BubbleInspect, SQVPAP_BubbleInspectFields, kQVParamBubbleInspect> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idB) && QVIdSet(idD) ? kQVErrNone : kQVErrParamMismatch;
  }
};

struct SQVPAP_EstimateGeomFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;

  friend bool operator==(const SQVPAP_EstimateGeomFields&, const SQVPAP_EstimateGeomFields&) = default;
};

class CQVPAP_EstimateGeom final
    : public CQVPAP_Base<CQVPAP_EstimateGeom, SQVPAP_EstimateGeomFields, kQVParamEstimateGeom> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idB) && QVIdSet(idD) ? kQVErrNone : kQVErrParamMismatch;
  }
};

struct SQVPAP_EstimateColorFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  int32_t value = 0;

  friend bool operator==(const SQVPAP_EstimateColorFields&, const SQVPAP_EstimateColorFields&) = default;
};

class CQVPAP_EstimateColor final
    : public CQVPAP_Base<CQVPAP_EstimateColor, SQVPAP_EstimateColorFields, kQVParamEstimateColor> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idB) && QVIdSet(idD) ? kQVErrNone : kQVErrParamMismatch;
  }
};

// --- Calibration helper ----------------------------------------------------------

struct SQVPAP_CalibHelperFields {
  // 1 or 2.
  int32_t mode = 0;
  int32_t idA = -1;
  int32_t idB = -1;

  friend bool operator==(const SQVPAP_CalibHelperFields&, const SQVPAP_CalibHelperFields&) = default;
};

class CQVPAP_CalibHelper final
    : public CQVPAP_Base<CQVPAP_CalibHelper, SQVPAP_CalibHelperFields, kQVParamCalibHelper> {
 public:
  // Link entries of the calibration's display agents; the agent takes the
  // buffer over (moved, not copied).
  CQVArrayT<SQVLinkEntry> displayLinks;

  void ResetOwned() { displayLinks.Clear(); }
  int CopyOwned(const CQVPAP_CalibHelper& from) { return displayLinks.CopyFrom(from.displayLinks); }
  int32_t FieldError() const {
    return QVIdSet(idA) && (mode == 1 || mode == 2) ? kQVErrNone : kQVErrParamMismatch;
  }
};

// --- Projector correction ----------------------------------------------------------

struct SQVPAP_QVCorrectionFields {
  int64_t value1 = 0;
  int64_t value2 = 0;
  int64_t value3 = 0;
  int32_t compoundKind = 5;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  int32_t value4 = 0;
  int32_t value5 = 0;
  SQVCorrectionRecordBlock correction;
  // Null: the core's image-transport settings.
  const SQVPresenterImageTransportParam* imageTransport = nullptr;

  friend bool operator==(const SQVPAP_QVCorrectionFields&, const SQVPAP_QVCorrectionFields&) = default;
};

// Taken over field by field: no field rule.
class CQVPAP_QVCorrection final
    : public CQVPAP_Base<CQVPAP_QVCorrection, SQVPAP_QVCorrectionFields, kQVParamQVCorrection> {};

struct SQVPAP_QVNetCorrectionFields {
  int64_t value1 = 0;
  int64_t value2 = 0;
  int32_t value3 = 0;
  int32_t displayMode = 5;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t value4 = 0;

  friend bool operator==(const SQVPAP_QVNetCorrectionFields&, const SQVPAP_QVNetCorrectionFields&) = default;
};

class CQVPAP_QVNetCorrection final
    : public CQVPAP_Base<CQVPAP_QVNetCorrection, SQVPAP_QVNetCorrectionFields, kQVParamQVNetCorrection> {
 public:
  int32_t FieldError() const { return QVIdSet(idD) ? kQVErrNone : kQVErrParamMismatch; }
};

struct SQVPAP_PixelMapFields {
  int32_t value1 = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  int32_t idF = -1;
  int32_t idG = -1;
  SQVCorrectionRecordBlock correction;
  uint8_t block[16] = {};

  friend bool operator==(const SQVPAP_PixelMapFields&, const SQVPAP_PixelMapFields&) = default;
};

// Taken over as given: no field rule.
class CQVPAP_PixelMap final : public CQVPAP_Base<CQVPAP_PixelMap, SQVPAP_PixelMapFields, kQVParamPixelMap> {};

// --- Idle scheduler's data-set watcher -----------------------------------------

// The data sets the watcher subscribes to, in its order: the front-end
// requests, the resources, the calibration sets, the hand-over mailbox, the
// inbox it writes, the image-content board and the two device lists.
struct SQVPAP_ManageIdleDSFields {
  int32_t idApp = -1;
  int32_t idResource = -1;
  int32_t idAbsResource = -1;
  int32_t idIntern = -1;
  int32_t idActiveSubs = -1;
  int32_t idImgCntBoard = -1;
  int32_t idDevInfoIn = -1;
  int32_t idDevInfoOut = -1;

  friend bool operator==(const SQVPAP_ManageIdleDSFields&, const SQVPAP_ManageIdleDSFields&) = default;
};

// All eight ids are read as given.
class CQVPAP_ManageIdleDS final
    : public CQVPAP_Base<CQVPAP_ManageIdleDS, SQVPAP_ManageIdleDSFields, kQVParamManageIdleDS> {};

// --- Round cave, remote cores, export task ------------------------------------

struct SQVPAP_CalibRoundCaveMeasureFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;

  friend bool operator==(const SQVPAP_CalibRoundCaveMeasureFields&,
                         const SQVPAP_CalibRoundCaveMeasureFields&) = default;
};

// Used by both the measuring and the adjusting agent.
class CQVPAP_CalibRoundCaveMeasure final
    : public CQVPAP_Base<CQVPAP_CalibRoundCaveMeasure, SQVPAP_CalibRoundCaveMeasureFields,
                         kQVParamCalibRoundCaveMeasure> {
 public:
  int32_t FieldError() const { return QVIdSet(idA) && QVIdSet(idC) ? kQVErrNone : kQVErrParamMismatch; }
};

struct SQVPAP_RemoteCoreSelFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  // 1 to 6.
  int32_t mode = 0;
  int32_t value = 0;

  friend bool operator==(const SQVPAP_RemoteCoreSelFields&, const SQVPAP_RemoteCoreSelFields&) = default;
};

class CQVPAP_RemoteCoreSel final
    : public CQVPAP_Base<CQVPAP_RemoteCoreSel, SQVPAP_RemoteCoreSelFields, kQVParamRemoteCoreSel> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idB) && mode >= 1 && mode <= 6 ? kQVErrNone : kQVErrParamMismatch;
  }
};

struct SQVPAP_CalibCommerceTaskFields {
  int32_t idA = -1;
  int32_t idB = -1;

  friend bool operator==(const SQVPAP_CalibCommerceTaskFields&, const SQVPAP_CalibCommerceTaskFields&) = default;
};

// Read as given: no field rule.
class CQVPAP_CalibCommerceTask final
    : public CQVPAP_Base<CQVPAP_CalibCommerceTask, SQVPAP_CalibCommerceTaskFields,
                         kQVParamCalibCommerceTask> {
 public:
  // The export item's control data: its two heap buffers belong to the
  // parameter and are freed by Reset and by the destructor.
  SQVUMA_GUICtrlData controlData{};

  CQVPAP_CalibCommerceTask() = default;
  ~CQVPAP_CalibCommerceTask() override { QVDestroy(&controlData); }

  void ResetOwned() { QVDestroy(&controlData); }
  int CopyOwned(const CQVPAP_CalibCommerceTask& from) { return controlData.Assign(&from.controlData); }
};

// --- 3D model steps --------------------------------------------------------------

class CQVPAP_3DModelMeasure final
    : public CQVPAP_Base<CQVPAP_3DModelMeasure, SQVPAP_EstimateColorFields, kQVParam3DModelMeasure> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idD) && QVIdSet(idE) ? kQVErrNone : kQVErrParamMismatch;
  }
};

struct SQVPAP_3DModelComputationFields {
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  // 1 or 2; mode 2 also needs E.
  int32_t mode = 0;
  int32_t value = 0;

  friend bool operator==(const SQVPAP_3DModelComputationFields&, const SQVPAP_3DModelComputationFields&) = default;
};

class CQVPAP_3DModelComputation final
    : public CQVPAP_Base<CQVPAP_3DModelComputation, SQVPAP_3DModelComputationFields,
                         kQVParam3DModelComputation> {
 public:
  int32_t FieldError() const {
    const bool ids = QVIdSet(idA) && QVIdSet(idB) && QVIdSet(idC);
    const bool modeOk = mode == 1 || (mode == 2 && QVIdSet(idE));
    return ids && modeOk ? kQVErrNone : kQVErrParamMismatch;
  }
};

struct SQVPAP_IntrinsicPrjCalibFields {
  int32_t idA = -1;
  int32_t idB = -1;
  // Optional: without it the agent runs without user interaction.
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  int32_t idF = -1;

  friend bool operator==(const SQVPAP_IntrinsicPrjCalibFields&, const SQVPAP_IntrinsicPrjCalibFields&) = default;
};

class CQVPAP_IntrinsicPrjCalib final
    : public CQVPAP_Base<CQVPAP_IntrinsicPrjCalib, SQVPAP_IntrinsicPrjCalibFields,
                         kQVParamIntrinsicPrjCalib> {
 public:
  int32_t FieldError() const {
    return QVIdSet(idA) && QVIdSet(idB) && QVIdSet(idD) && QVIdSet(idE) && QVIdSet(idF) ? kQVErrNone
                                                                                        : kQVErrParamMismatch;
  }
};

// --- Added GUI interaction ---------------------------------------------------------

struct SQVPAP_AddGUIInteractionFields {
  int32_t mode = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;

  friend bool operator==(const SQVPAP_AddGUIInteractionFields&, const SQVPAP_AddGUIInteractionFields&) = default;
};

class CQVPAP_AddGUIInteraction final
    : public CQVPAP_Base<CQVPAP_AddGUIInteraction, SQVPAP_AddGUIInteractionFields,
                         kQVParamAddGUIInteraction> {
 public:
  int32_t FieldError() const { return QVIdSet(idB) && QVIdSet(idC) ? kQVErrNone : kQVErrParamMismatch; }
};
