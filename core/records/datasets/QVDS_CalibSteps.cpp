#include "core/records/datasets/QVDS_CalibSteps.h"

#include <utility>

#include "core/records/datasets/QVImgBufferRequests.h"

namespace {

// Frame writes without a buffer fail; a new format clears every frame.
constexpr SQVImgRequestRules kStepImgRules{.frameNull = EQVFrameNull::kFail, .clearOnCreate = true};

void EmptyImg(SQVImgBuffer& img) noexcept {
  img.ReleaseFrames();
  img.iCurrent = -1;
}

// The image-buffer rows of a step set: reads by any agent, writes by the
// owner.
template <auto Img>
constexpr auto StepImgRows() {
  return QVItemRows(QVItemImgRequest<kQVReqImgBufferState, Img, kStepImgRules>(kQVItemRead),
                    QVItemImgRequest<kQVReqCurrentFrame, Img, kStepImgRules>().OwnerWrite(),
                    QVItemImgRequest<kQVReqImgFormat, Img, kStepImgRules>().OwnerWrite(),
                    QVItemImgRequest<kQVReqFrameIndex, Img, kStepImgRules>().OwnerWrite());
}

// Requests 222 on a data set's added-interaction record.
int ReadAddedInteraction(const SQVAddedInteraction& own, void* buffer) noexcept {
  return static_cast<SQVAddedInteraction*>(buffer)->CopyFrom(own) == 1 ? 1 : -1;
}
int WriteAddedInteraction(SQVAddedInteraction& own, void* buffer) noexcept {
  if (buffer == nullptr) {
    own.Clear();
    return 1;
  }
  return own.CopyFrom(*static_cast<const SQVAddedInteraction*>(buffer)) == 1 ? 1 : -1;
}

}  // namespace

int SQVAddedInteraction::CopyFrom(const SQVAddedInteraction& other) noexcept {
  if (&other == this) return 1;
  if (points.CopyFrom(other.points) != 1) return 0;
  static_cast<SQVAddedInteractionPlain&>(*this) = other;
  return 1;
}

void SQVAddedInteraction::Clear() noexcept {
  static_cast<SQVAddedInteractionPlain&>(*this) = SQVAddedInteractionPlain{};
  points.Clear();
}

// ---------------------------------------------------------------------------

CQVDS_AutoThreshold::CQVDS_AutoThreshold() : CQVItemDataSet(kQVDSTypeAutoThreshold, Table()) {}

const SQVDataSetItemTable& CQVDS_AutoThreshold::Table() {
  static const auto rows = StepImgRows<&CQVDS_AutoThreshold::img>();
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_AutoThreshold::OnCloseItems(uint32_t) {
  EmptyImg(img);
  return 1;
}

int CQVDS_AutoThreshold::OnDestroyItems() {
  EmptyImg(img);
  return 1;
}

// ---------------------------------------------------------------------------

CQVDS_BubbleInspect::CQVDS_BubbleInspect() : CQVItemDataSet(kQVDSTypeBubbleInspect, Table()) {}

const SQVDataSetItemTable& CQVDS_BubbleInspect::Table() {
  using C = CQVDS_BubbleInspect;
  static const auto rows = QVItemRows(StepImgRows<&C::img>(),
                                      QVItemValue<&C::bubbleResult>(kQVReqBubbleResult, kQVItemReadWrite).OwnerWrite());
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_BubbleInspect::OnCloseItems(uint32_t) {
  EmptyImg(img);
  bubbleResult = SQVBubbleResult{};
  return 1;
}

int CQVDS_BubbleInspect::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

CQVDS_IntrinsicPrjCalib::CQVDS_IntrinsicPrjCalib() : CQVItemDataSet(kQVDSTypeIntrinsicPrjCalib, Table()) {}

const SQVDataSetItemTable& CQVDS_IntrinsicPrjCalib::Table() {
  using C = CQVDS_IntrinsicPrjCalib;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::iState>(kQVReqIntrinsicState, kQVItemReadWrite).OwnerWrite(),
      QVItemValue<&C::intrinsic>(kQVReqIntrinsicCalib, kQVItemReadWrite).OwnerWrite(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_IntrinsicPrjCalib::OnCloseItems(uint32_t) {
  iState = 0;
  intrinsic = SQVIntrinsicCalib{};
  return 1;
}

int CQVDS_IntrinsicPrjCalib::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

CQVDS_CalibCommerceTaskHlp::CQVDS_CalibCommerceTaskHlp() : CQVItemDataSet(kQVDSTypeCalibCommerceTaskHlp, Table()) {}

const SQVDataSetItemTable& CQVDS_CalibCommerceTaskHlp::Table() {
  using C = CQVDS_CalibCommerceTaskHlp;
  static const SQVCalibRef kRef{};
  static const SQVCalibProgress kProgress{};
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemValue<&C::progress>(kQVReqProgress, kQVItemReadWrite, &kProgress),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_CalibCommerceTaskHlp::OnCreate(CQVParam* param) {
  const int r = CQVItemDataSet::OnCreate(param);
  if (r != 1) return r;
  progress.range = 100;
  progress.step = 10;
  return 1;
}

int CQVDS_CalibCommerceTaskHlp::OnDestroyItems() {
  calibRef = SQVCalibRef{};
  progress = SQVCalibProgress{};
  return 1;
}

// ---------------------------------------------------------------------------

CQVDS_ManualMPAdjust::CQVDS_ManualMPAdjust() : CQVItemDataSet(kQVDSTypeManualMPAdjust, Table()) {}

const SQVDataSetItemTable& CQVDS_ManualMPAdjust::Table() {
  using C = CQVDS_ManualMPAdjust;
  static const SQVManualAdjustState kState{};
  static const SQVManualCursor kCursor{};
  static const auto rows = QVItemRows(
      QVItemImgRequest<kQVReqImgBufferState, &C::img, kStepImgRules>(kQVItemRead),
      QVItemImgRequest<kQVReqCurrentFrame, &C::img, kStepImgRules>().OwnerWrite(),
      QVItemImgRequest<kQVReqImgFormat, &C::img, kStepImgRules>().OwnerWrite(),
      // The scheduler moves through the frames too.
      QVItemImgRequest<kQVReqFrameIndex, &C::img, kStepImgRules>(), QVItemChangeMask(),
      QVItemValue<&C::adjustState>(kQVReqManualAdjustState, kQVItemReadWrite, &kState),
      QVItemAddress<&C::adjustState>(kQVReqManualAdjustStatePtr),
      QVItemValue<&C::cursor>(kQVReqManualCursor, kQVItemReadWrite, &kCursor),
      QVItemReader<&C::ReadManualMP>(kQVReqManualMP), QVItemWriter<&C::WriteManualMP>(kQVReqManualMP),
      QVItemAddress<&C::manualMP>(kQVReqManualMPPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_ManualMPAdjust::ReadManualMP(void* buffer, CQVAgent*) {
  return static_cast<SQVManualMPParam*>(buffer)->CopyFrom(manualMP) == 1 ? 1 : -1;
}

// The display list is copied before the plain part, so a list that cannot be
// copied leaves the plain part as it was.
int CQVDS_ManualMPAdjust::WriteManualMP(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    manualMP.Reset();
    return 1;
  }
  return manualMP.CopyFrom(*static_cast<const SQVManualMPParam*>(buffer)) == 1 ? 1 : -1;
}

int CQVDS_ManualMPAdjust::OnCloseItems(uint32_t) {
  EmptyImg(img);
  adjustState = SQVManualAdjustState{};
  cursor = SQVManualCursor{};
  manualMP.Init();
  fChanged = 0;
  return 1;
}

int CQVDS_ManualMPAdjust::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

CQVDS_ManualMPAdjustBigData::CQVDS_ManualMPAdjustBigData()
    : CQVItemDataSet(kQVDSTypeManualMPAdjustBigData, Table()) {}

const SQVDataSetItemTable& CQVDS_ManualMPAdjustBigData::Table() {
  using C = CQVDS_ManualMPAdjustBigData;
  static const SQVDataSetItem rows[] = {
      QVItemChangeMask(),
      QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>().OwnerWrite(),
      QVItemMaskImageListRequest<kQVReqMaskImageListPtr, &C::maskImages>(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_ManualMPAdjustBigData::OnCloseItems(uint32_t) {
  maskImages.Clear();
  fChanged = 0;
  return 1;
}

int CQVDS_ManualMPAdjustBigData::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

namespace {

const SQVExtrapolateParam& ExtrapolateDefaults() {
  static const SQVExtrapolateParam defaults = [] {
    SQVExtrapolateParam p{};
    SQVExtrapolateParam::Init(p);
    return p;
  }();
  return defaults;
}

}  // namespace

CQVDS_EstimateGeom::CQVDS_EstimateGeom() : CQVItemDataSet(kQVDSTypeEstimateGeom, Table()) {
  SQVExtrapolateParam::Init(extrapolateParam);
}

const SQVDataSetItemTable& CQVDS_EstimateGeom::Table() {
  using C = CQVDS_EstimateGeom;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::extrapolateParam>(kQVReqExtrapolateParam, kQVItemReadWrite, &ExtrapolateDefaults())
          .OwnerWrite(),
      QVItemAddress<&C::extrapolateParam>(kQVReqExtrapolateParamPtr),
      QVItemValue<&C::estimateValue>(kQVReqEstimateValue, kQVItemReadWrite).OwnerWrite(),
      QVItemValue<&C::estimateResult>(kQVReqEstimateResult, kQVItemReadWrite).OwnerWrite(),
      QVItemReader<&C::ReadAdded>(kQVReqAddedInteraction),
      QVItemWriter<&C::WriteAdded>(kQVReqAddedInteraction).OwnerWrite(),
      QVItemAddress<&C::addedInteraction>(kQVReqAddedInteractionPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_EstimateGeom::ReadAdded(void* buffer, CQVAgent*) { return ReadAddedInteraction(addedInteraction, buffer); }
int CQVDS_EstimateGeom::WriteAdded(void* buffer, CQVAgent*) { return WriteAddedInteraction(addedInteraction, buffer); }

int CQVDS_EstimateGeom::OnCloseItems(uint32_t) {
  SQVExtrapolateParam::Init(extrapolateParam);
  estimateValue = SQVEstimateValue{};
  estimateResult = SQVEstimateResult{};
  addedInteraction.Clear();
  return 1;
}

int CQVDS_EstimateGeom::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

CQVDS_AddGUIInteraction::CQVDS_AddGUIInteraction() : CQVItemDataSet(kQVDSTypeAddGUIInteraction, Table()) {}

const SQVDataSetItemTable& CQVDS_AddGUIInteraction::Table() {
  using C = CQVDS_AddGUIInteraction;
  static const SQVInteractionRecord kInteraction{};
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::interaction>(kQVReqInteraction, kQVItemReadWrite, &kInteraction).OwnerWrite(),
      QVItemAddress<&C::interaction>(kQVReqInteractionPtr),
      QVItemReader<&C::ReadAdded>(kQVReqAddedInteraction),
      QVItemWriter<&C::WriteAdded>(kQVReqAddedInteraction).OwnerWrite(),
      QVItemAddress<&C::addedInteraction>(kQVReqAddedInteractionPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_AddGUIInteraction::ReadAdded(void* buffer, CQVAgent*) {
  return ReadAddedInteraction(addedInteraction, buffer);
}
int CQVDS_AddGUIInteraction::WriteAdded(void* buffer, CQVAgent*) {
  return WriteAddedInteraction(addedInteraction, buffer);
}

int CQVDS_AddGUIInteraction::OnCloseItems(uint32_t) {
  interaction = SQVInteractionRecord{};
  addedInteraction.Clear();
  return 1;
}

int CQVDS_AddGUIInteraction::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

int SQVExportValue::CopyFrom(const SQVExportValue& other) noexcept {
  if (&other == this) return 1;
  if (items.CopyFrom(other.items) != 1) return 0;
  value = other.value;
  return 1;
}

void SQVExportValue::Clear() noexcept {
  value = 0;
  items.Clear();
}

namespace {

// The list's words and a copy of its nodes. false when the nodes cannot be
// copied.
bool CopyTaskList(SQVCalibEntryList& target, const SQVCalibEntryList& source) noexcept {
  if (&target == &source) return true;
  if (!target.Assign(source)) return false;
  target.bValid = source.bValid;
  target.iReportA = source.iReportA;
  target.iReportB = source.iReportB;
  return true;
}

}  // namespace

CQVDS_CalibCommerceTask::CQVDS_CalibCommerceTask() : CQVItemDataSet(kQVDSTypeCalibCommerceTask, Table()) {}

CQVDS_CalibCommerceTask::~CQVDS_CalibCommerceTask() { QVDestroy(&ctrlData); }

const SQVDataSetItemTable& CQVDS_CalibCommerceTask::Table() {
  using C = CQVDS_CalibCommerceTask;
  static const SQVDataSetItem rows[] = {
      QVItemReader<&C::ReadCtrlData>(kQVReqTaskCtrlData),
      QVItemWriter<&C::WriteCtrlData>(kQVReqTaskCtrlData),
      QVItemAddress<&C::ctrlData>(kQVReqTaskCtrlDataPtr),
      QVItemReader<&C::ReadTasks>(kQVReqExportTasks),
      QVItemWriter<&C::WriteTasks>(kQVReqExportTasks),
      QVItemAddress<&C::tasks>(kQVReqExportTasksPtr),
      QVItemReader<&C::ReadExportValue>(kQVReqExportValue),
      QVItemWriter<&C::WriteExportValue>(kQVReqExportValue),
      QVItemAddress<&C::exportValue>(kQVReqExportValuePtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

// The export agent answers 0 to a write code it does not know, where the
// other data sets fail with -1.
int CQVDS_CalibCommerceTask::WriteRequest(uint32_t code, void* buffer, CQVAgent* writer) {
  if (Items().Find(code, kQVItemWrite) == nullptr) return 0;
  return CQVItemDataSet::WriteRequest(code, buffer, writer);
}

int CQVDS_CalibCommerceTask::ReadCtrlData(void* buffer, CQVAgent*) {
  return static_cast<SQVUMA_GUICtrlData*>(buffer)->CopyFrom(ctrlData) == 1 ? 1 : -1;
}

int CQVDS_CalibCommerceTask::WriteCtrlData(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    QVDestroy(&ctrlData);
    return 1;
  }
  return ctrlData.CopyFrom(*static_cast<const SQVUMA_GUICtrlData*>(buffer)) == 1 ? 1 : -1;
}

int CQVDS_CalibCommerceTask::ReadTasks(void* buffer, CQVAgent*) {
  return CopyTaskList(*static_cast<SQVCalibEntryList*>(buffer), tasks) ? 1 : -1;
}

int CQVDS_CalibCommerceTask::WriteTasks(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    QVClearTaskNodeList(&tasks);
    return 1;
  }
  return CopyTaskList(tasks, *static_cast<const SQVCalibEntryList*>(buffer)) ? 1 : -1;
}

int CQVDS_CalibCommerceTask::ReadExportValue(void* buffer, CQVAgent*) {
  return static_cast<SQVExportValue*>(buffer)->CopyFrom(exportValue) == 1 ? 1 : -1;
}

int CQVDS_CalibCommerceTask::WriteExportValue(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    exportValue.Clear();
    return 1;
  }
  return exportValue.CopyFrom(*static_cast<const SQVExportValue*>(buffer)) == 1 ? 1 : -1;
}

void CQVDS_CalibCommerceTask::Empty() noexcept {
  QVDestroy(&ctrlData);
  QVClearTaskNodeList(&tasks);
  exportValue.Clear();
}

int CQVDS_CalibCommerceTask::OnCloseItems(uint32_t) {
  Empty();
  return 1;
}

int CQVDS_CalibCommerceTask::OnDestroyItems() {
  Empty();
  return 1;
}

// ---------------------------------------------------------------------------

int SQVModelMeasure::CopyFrom(const SQVModelMeasure& other) noexcept {
  if (&other == this) return 1;
  // SQVWarpGrid::CopyFrom copies the plain part before the points; into a
  // fresh grid first, so a failure leaves nothing half copied.
  SQVWarpGrid copy;
  if (copy.CopyFrom(other.grid) != 1) return 0;
  grid = std::move(copy);
  static_cast<SQVModelMeasurePlain&>(*this) = other;
  return 1;
}

void SQVModelMeasure::Reset() noexcept {
  static_cast<SQVModelMeasurePlain&>(*this) = SQVModelMeasurePlain{};
  grid.Reset();
}

CQVDS_3DModelMeasure::CQVDS_3DModelMeasure() : CQVItemDataSet(kQVDSType3DModelMeasure, Table()) {}

const SQVDataSetItemTable& CQVDS_3DModelMeasure::Table() {
  using C = CQVDS_3DModelMeasure;
  static const SQVMediaInput kInput{};
  static const auto rows = QVItemRows(
      QVItemRecordCopy<&C::measure, &SQVModelMeasure::Reset>(kQVReqModelMeasure).OwnerWrite(),
      QVItemAddress<&C::measure>(kQVReqModelMeasurePtr),
      QVItemRecordCopy<&C::inDevInfo, &SQVInDevInfo::Reset>(kQVReqInDevInfo).OwnerWrite(),
      QVItemAddress<&C::inDevInfo>(kQVReqInDevInfoPtr),
      QVItemValue<&C::input>(kQVReqInputRecord, kQVItemReadWrite, &kInput).OwnerWrite(), StepImgRows<&C::img>());
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_3DModelMeasure::OnCloseItems(uint32_t) {
  measure.Reset();
  inDevInfo.Release();
  input = SQVMediaInput{};
  EmptyImg(img);
  return 1;
}

int CQVDS_3DModelMeasure::OnDestroyItems() { return OnCloseItems(0); }
