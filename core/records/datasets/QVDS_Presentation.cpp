#include "core/records/datasets/QVDS_Presentation.h"

#include <cstring>

#include "core/records/datasets/QVDataSetCopies.h"

namespace {

const SQVPresentColorParam& CorrectionDefaults() {
  static const SQVPresentColorParam defaults = [] {
    SQVPresentColorParam p;
    return SQVPresentColorParam::Init(p);
  }();
  return defaults;
}

const SQVCalibRef kRef{};
const SQVCalibProgress kProgress{};

}  // namespace

CQVDS_DirectRenderer::CQVDS_DirectRenderer() : CQVItemDataSet(kQVDSTypeDirectRenderer, Table()) {
  correctionParam = CorrectionDefaults();
}

const SQVDataSetItemTable& CQVDS_DirectRenderer::Table() {
  using C = CQVDS_DirectRenderer;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemValue<&C::calibRef2>(kQVReqCalibRef2, kQVItemReadWrite, &kRef),
      QVItemValue<&C::correctionParam>(kQVReqCorrectionParam, kQVItemReadWrite, &CorrectionDefaults()),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_DirectRenderer::OnDestroyItems() {
  correctionParam = CorrectionDefaults();
  calibRef = SQVCalibRef{};
  calibRef2 = SQVCalibRef{};
  return 1;
}

CQVDS_CalibCommerce::CQVDS_CalibCommerce() : CQVItemDataSet(kQVDSTypeCalibCommerce, Table()) {}

CQVDS_CalibCommerce::~CQVDS_CalibCommerce() { ctrl.Assign(nullptr); }

const SQVDataSetItemTable& CQVDS_CalibCommerce::Table() {
  using C = CQVDS_CalibCommerce;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemCtrlData<&C::ctrl>(kQVReqCtrlB),
      QVItemAddress<&C::ctrl>(kQVReqCtrlBRef),
      QVItemValue<&C::progress>(kQVReqProgress, kQVItemReadWrite, &kProgress),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_CalibCommerce::OnCreate(CQVParam* param) {
  progress = SQVCalibProgress{};
  return CQVItemDataSet::OnCreate(param);
}

int CQVDS_CalibCommerce::OnDestroyItems() {
  ctrl.Assign(nullptr);
  calibRef = SQVCalibRef{};
  progress = SQVCalibProgress{};
  return 1;
}


CQVDS_NWUseSA_Ctrl::CQVDS_NWUseSA_Ctrl() : CQVItemDataSet(kQVDSTypeNWUseSACtrl, Table()) {}

const SQVDataSetItemTable& CQVDS_NWUseSA_Ctrl::Table() {
  static const SQVDataSetItem rows[] = {QVItemChangeMask()};
  static const SQVDataSetItemTable table(rows);
  return table;
}

CQVDS_NWUseSA_Info::CQVDS_NWUseSA_Info() : CQVItemDataSet(kQVDSTypeNWUseSAInfo, Table()) {}

const SQVDataSetItemTable& CQVDS_NWUseSA_Info::Table() {
  using C = CQVDS_NWUseSA_Info;
  static const SQVDataSetItem rows[] = {
      QVItemChangeMask(),
      QVItemReader<&C::ReadInfo>(kQVReqNativeWarpInfo),
      QVItemWriter<&C::WriteInfo>(kQVReqNativeWarpInfo),
      QVItemAddress<&C::info>(kQVReqNativeWarpInfoPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_NWUseSA_Info::OnDestroyItems() {
  std::memset(info.head, 0, sizeof info.head);
  info.list.Release();
  fChanged = 0;
  return 1;
}

// The list is copied first, so a copy that fails leaves the record whole.
int CQVDS_NWUseSA_Info::ReadInfo(void* buffer, CQVAgent*) {
  auto* out = static_cast<SQVNativeWarpInfo*>(buffer);
  if (out->list.CopyFrom(info.list) != 1) return -1;
  std::memcpy(out->head, info.head, sizeof info.head);
  return 1;
}
int CQVDS_NWUseSA_Info::WriteInfo(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    std::memset(info.head, 0, sizeof info.head);
    info.list.Release();
    return 1;
  }
  const auto* in = static_cast<const SQVNativeWarpInfo*>(buffer);
  if (info.list.CopyFrom(in->list) != 1) return -1;
  std::memcpy(info.head, in->head, sizeof info.head);
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_PresenterInOut

namespace {

// The reset state of a calibration-set entry (400 KB: kept once).
const SQVCalibSetEntry& EntryDefaults() {
  static const SQVCalibSetEntry defaults;
  return defaults;
}

const int32_t kNoSelection = -1;

}  // namespace

CQVDS_PresenterInOut::CQVDS_PresenterInOut() : CQVItemDataSet(kQVDSTypePresenterInOut, Table()) {
  correctionParam = CorrectionDefaults();
}

const SQVDataSetItemTable& CQVDS_PresenterInOut::Table() {
  using C = CQVDS_PresenterInOut;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemArrayCopy<&C::cameraList>(kQVReqCameraList).OwnerWrite(),
      QVItemArrayCopy<&C::displayList>(kQVReqDisplayList).OwnerWrite(),
      QVItemValue<&C::correctionParam>(kQVReqCorrectionParam, kQVItemReadWrite, &CorrectionDefaults()).OwnerWrite(),
      QVItemRecordCopy<&C::presentRecord, &SQVPresentStartParam::Reset>(kQVReqPresentRecord),
      QVItemChangeMask(),
      QVItemValue<&C::selection>(kQVReqPresentSelection, kQVItemReadWrite, &kNoSelection).OwnerWrite(),
      QVItemArrayCopy<&C::displayList2>(kQVReqDisplayList2).OwnerWrite(),
      QVItemValue<&C::calibSetEntry>(kQVReqCalibSetEntry, kQVItemReadWrite, &EntryDefaults()),
      QVItemAddress<&C::calibSetEntry>(kQVReqCalibSetEntryPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_PresenterInOut::RestoreDefaults(bool release) noexcept {
  for (auto* list : {&displayList, &displayList2}) {
    if (release) {
      list->Release();
    } else {
      list->Clear();
    }
  }
  if (release) {
    cameraList.Release();
  } else {
    cameraList.Clear();
  }
  correctionParam = CorrectionDefaults();
  presentRecord.Reset();
  calibSetEntry = EntryDefaults();
  fChanged = 0;
  selection = -1;
}

int CQVDS_PresenterInOut::OnCloseItems(uint32_t) {
  RestoreDefaults(false);
  return 1;
}

int CQVDS_PresenterInOut::OnDestroyItems() {
  RestoreDefaults(true);
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_PresenterFiles

CQVDS_PresenterFiles::CQVDS_PresenterFiles() : CQVItemDataSet(kQVDSTypePresenterFiles, Table()) {}

CQVDS_PresenterFiles::~CQVDS_PresenterFiles() { contentFiles.ctrl.Assign(nullptr); }

const SQVDataSetItemTable& CQVDS_PresenterFiles::Table() {
  using C = CQVDS_PresenterFiles;
  static const SQVDataSetItem rows[] = {
      QVItemReader<&C::ReadCtrl>(kQVReqCtrlA),
      QVItemWriter<&C::WriteCtrl>(kQVReqCtrlA).OwnerWrite(),
      QVItemChangeMask(),
      QVItemAddress<&C::contentFiles>(kQVReqContentFilesPtr),
      QVItemAnswer(kQVReqContentFilesClear, kQVItemRead, 1),
      QVItemWriter<&C::ClearFiles>(kQVReqContentFilesClear).OwnerWrite(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

// The owner is checked before the code: another agent's write answers 0
// even for a code the set does not answer.
int CQVDS_PresenterFiles::WriteRequest(uint32_t code, void* buffer, CQVAgent* writer) {
  if (!IsOwner(writer)) return 0;
  return CQVItemDataSet::WriteRequest(code, buffer, writer);
}

int CQVDS_PresenterFiles::OnCreate(CQVParam* param) {
  contentFiles.files.Release();
  return CQVItemDataSet::OnCreate(param);
}

void CQVDS_PresenterFiles::Empty() noexcept {
  contentFiles.files.Release();
  contentFiles.ctrl.Assign(nullptr);
  fChanged = 0;
}

int CQVDS_PresenterFiles::OnCloseItems(uint32_t) {
  Empty();
  return 1;
}

int CQVDS_PresenterFiles::OnDestroyItems() {
  Empty();
  return 1;
}

int CQVDS_PresenterFiles::ReadCtrl(void* buffer, CQVAgent*) {
  return static_cast<SQVUMA_GUICtrlData*>(buffer)->CopyFrom(contentFiles.ctrl) == 1 ? 1 : -1;
}
int CQVDS_PresenterFiles::WriteCtrl(void* buffer, CQVAgent*) {
  return contentFiles.ctrl.Assign(static_cast<const SQVUMA_GUICtrlData*>(buffer)) == 1 ? 1 : -1;
}

int CQVDS_PresenterFiles::ClearFiles(void* buffer, CQVAgent*) {
  if (buffer == nullptr) contentFiles.files.Release();
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_AbstractDisplay

CQVDS_AbstractDisplay::CQVDS_AbstractDisplay() : CQVDeltaDisplayItems(kQVDSTypeAbstractDisplay, Table()) {}

const SQVDataSetItemTable& CQVDS_AbstractDisplay::Table() {
  using C = CQVDS_AbstractDisplay;
  static const SQVDisplayView kView{};
  static const auto rows = QVItemRows(
      DeltaRows(),
      // Any agent may write the mask here, not only the owner.
      QVItemValue<&CQVItemDataSet::fChanged>(kQVReqChangeMask, kQVItemReadWrite),
      QVItemValue<&C::viewRecord>(kQVReqViewRecord, kQVItemReadWrite, &kView)
          .MarkOnOtherWrite(kQVDispChangedView)
          .ClearOnOwnerRead(kQVDispChangedView),
      QVItemAddress<&C::viewRecord>(kQVReqViewRecordUse).CountedUse(kQVDispChangedView),
      QVItemAddress<&C::viewRecord>(kQVReqViewRecordPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_AbstractDisplay::OnDestroyItems() {
  RestoreDeltaDefaults(true);
  viewRecord = SQVDisplayView{};
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_AbstractDisplayInfo

CQVDS_AbstractDisplayInfo::CQVDS_AbstractDisplayInfo() : CQVItemDataSet(kQVDSTypeAbstractDisplayInfo, Table()) {}

const SQVDataSetItemTable& CQVDS_AbstractDisplayInfo::Table() {
  using C = CQVDS_AbstractDisplayInfo;
  static const SQVDataSetItem rows[] = {
      QVItemRemoveSubscriber().OwnerWrite(),
      QVItemValue<&C::infoValue>(kQVReqDisplayInfoValue, kQVItemReadWrite).OwnerWrite(),
      QVItemArrayCopy<&C::calibSets>(kQVReqCalibSets).OwnerWrite(),
      QVItemAddress<&C::calibSets>(kQVReqCalibSetsPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_AbstractDisplayInfo::OnDestroyItems() {
  calibSets.Release();
  infoValue = 0;
  return 1;
}
