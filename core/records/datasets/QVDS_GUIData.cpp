#include "core/records/datasets/QVDS_GUIData.h"

#include <cstring>
#include <utility>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVAgentRequests.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/params/QVDSPParams.h"

// ---------------------------------------------------------------------------
// Entries and the front-end record

void QVReleaseInteractionEntries(CQVArrayT<SQVGUIInteractionEntry>& entries) noexcept {
  for (SQVGUIInteractionEntry& e : entries) QVDestroy(&e.data);
  entries.Release();
}

int QVCopyInteractionEntries(CQVArrayT<SQVGUIInteractionEntry>& to,
                             const CQVArrayT<SQVGUIInteractionEntry>& from) noexcept {
  if (&to == &from) return 1;
  CQVArrayT<SQVGUIInteractionEntry> copy;
  if (from.count != 0 && copy.SetCapacity(from.count, false) != 1) return 0;
  for (const SQVGUIInteractionEntry& e : from) {
    SQVGUIInteractionEntry* slot = copy.Append();
    *slot = e;
    slot->data = SQVUMA_GUICtrlData{};
    if (slot->data.CopyFrom(e.data) != 1) {
      QVReleaseInteractionEntries(copy);
      return 0;
    }
  }
  QVReleaseInteractionEntries(to);
  to = std::move(copy);
  return 1;
}

int SQVGUIFrontendRequest::CopyFrom(const SQVGUIFrontendRequest& other) noexcept {
  if (&other == this) return 1;
  if (QVCopyInteractionEntries(entries, other.entries) != 1) return 0;
  iAgentId = other.iAgentId;
  bByOwner = other.bByOwner;
  iReserved = other.iReserved;
  hWnd = other.hWnd;
  tInteraction = other.tInteraction;
  return 1;
}

void SQVGUIFrontendRequest::Release() noexcept {
  QVReleaseInteractionEntries(entries);
  iAgentId = -1;
  bByOwner = 0;
  iReserved = 0;
  hWnd = platform::messages::kNoWindow;
  tInteraction = kQVGUIInteractionNone;
}

// ---------------------------------------------------------------------------
// The data set

CQVDS_GUIData::CQVDS_GUIData() : CQVItemDataSet(kQVDSTypeGUIData, Table()) {}

CQVDS_GUIData::~CQVDS_GUIData() { ReleaseAll(); }

const SQVDataSetItemTable& CQVDS_GUIData::Table() {
  static const SQVGUIDataDesc kDefaultDesc{};
  using C = CQVDS_GUIData;
  static const SQVDataSetItem rows[] = {
      // Installing needs the caller's array: no null reset.
      QVItemWriter<&C::InstallRecords>(kQVReqCtrlRecords).OwnerWrite().NullWrite(EQVItemNull::kFail),
      QVItemAnswer(kQVReqCtrlRecords, kQVItemRead, 0),
      QVItemReader<&C::ReadRecord>(kQVReqCtrlRecord),
      QVItemWriter<&C::WriteRecord>(kQVReqCtrlRecord).NullWrite(EQVItemNull::kRefuse),
      QVItemReader<&C::ReadCount>(kQVReqCtrlCount),
      QVItemReader<&C::ReadRecordAddress>(kQVReqCtrlRecordPtr),
      QVItemReader<&C::ReadFrontend>(kQVReqFrontendRequest).ClearOnOwnerRead(kFrontendBit),
      QVItemWriter<&C::WriteFrontend>(kQVReqFrontendRequest),
      QVItemChangeMask(),
      // Nothing to OR without a buffer.
      QVItemWriter<&C::WriteChangeBits>(kQVReqChangeBits).NullWrite(EQVItemNull::kRefuse),
      QVItemReader<&C::TakeChangedByOthers>(kQVReqChangedByOthers).OwnerRead(),
      QVItemValue<&C::tNotify>(kQVReqNotifyState, kQVItemRead).ClearOnOwnerRead(kNotifyBit),
      QVItemWriter<&C::WriteNotify>(kQVReqNotifyState).MarkOnOtherWrite(kNotifyBit),
      QVItemValue<&C::desc>(kQVReqGUIDataDesc, kQVItemReadWrite, &kDefaultDesc).OwnerWrite(),
      QVItemValue<&C::iNotifyValue>(kQVReqNotifyValue, kQVItemReadWrite),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_GUIData::OnCreate(CQVParam* param) {
  const CQVDSP_GUIData* p = QVAcceptCreateParam<CQVDSP_GUIData>(param);
  if (p == nullptr) return -1;
  if (QVCopyInteractionEntries(frontend.entries, p->entries) != 1) {
    param->error = kQVErrCreateDynamicList;
    return -1;
  }
  frontend.hWnd = p->hWnd;
  frontend.tInteraction = p->tInteraction;
  frontend.bByOwner = 0;
  frontend.iReserved = 0;
  return 1;
}

void CQVDS_GUIData::OnChangedByOther(uint32_t bits) {
  fChangedByOthers |= bits;
  if (desc.bNotifyOwner != 0)
    PostToOwner(kQVAgentReqGUIDataChanged, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

// The owner's records are replaced by the caller's, which are moved in (the
// caller's array is left empty); the interaction opens for input again.
int CQVDS_GUIData::InstallRecords(void* buffer, CQVAgent*) {
  auto* records = static_cast<CQVArrayT<SQVUMA_GUICtrlData>*>(buffer);
  for (SQVUMA_GUICtrlData& r : ctrlData) QVDestroy(&r);
  ctrlData = std::move(*records);
  tNotify = kQVGUINotifyOpen;
  fChanged = 0;
  fChangedByOthers = 0;
  iNotifyValue = 0;
  return 1;
}

int CQVDS_GUIData::ReadRecord(void* buffer, CQVAgent* reader) {
  auto* request = static_cast<SQVGUICtrlIndexRecord*>(buffer);
  if (!HasRecord(request->iIndex) || request->pRecord == nullptr) return -1;
  const SQVUMA_GUICtrlData& stored = ctrlData[request->iIndex];
  auto* destination = static_cast<SQVUMA_GUICtrlData*>(request->pRecord);
  if (destination->type != 0 && destination->type != stored.type) return 0;
  if (destination->Assign(&stored) != 1) return -1;
  if (!IsOwner(reader) && request->iValue == 0) fChanged &= ~RecordBit(request->iIndex);
  return 1;
}

// Only a record of the stored type, and only while the interaction is open,
// for the owner too.
int CQVDS_GUIData::WriteRecord(void* buffer, CQVAgent* writer) {
  const auto* request = static_cast<const SQVGUICtrlIndexRecord*>(buffer);
  if (!HasRecord(request->iIndex) || request->pRecord == nullptr) return -1;
  SQVUMA_GUICtrlData& stored = ctrlData[request->iIndex];
  const auto* source = static_cast<const SQVUMA_GUICtrlData*>(request->pRecord);
  if (source->type != stored.type || tNotify != kQVGUINotifyOpen) return 0;
  if (stored.Assign(source) != 1) return -1;
  iNotifyValue = request->iValue;
  MarkWritten(writer, 0, RecordBit(request->iIndex));
  return 1;
}

int CQVDS_GUIData::ReadCount(void* buffer, CQVAgent*) {
  *static_cast<int32_t*>(buffer) = static_cast<int32_t>(ctrlData.count);
  return 1;
}

// In-place access under an exclusive hold only while the interaction is open
// or just moved on (tNotify 1 or 2).
int CQVDS_GUIData::ReadRecordAddress(void* buffer, CQVAgent* reader) {
  auto* request = static_cast<SQVGUICtrlIndexRecord*>(buffer);
  if (exclusiveHolder.load(std::memory_order_acquire) != nullptr && tNotify != kQVGUINotifyOpen &&
      tNotify != kQVGUINotifyNext) {
    return 0;
  }
  if (!HasRecord(request->iIndex)) return -1;
  request->pRecord = &ctrlData[request->iIndex];
  if (IsOwner(reader) && desc.bNotifyOwner != 0) fChanged &= ~RecordBit(request->iIndex);
  return 1;
}

int CQVDS_GUIData::ReadFrontend(void* buffer, CQVAgent*) {
  return static_cast<SQVGUIFrontendRequest*>(buffer)->CopyFrom(frontend) == 1 ? 1 : 0;
}

int CQVDS_GUIData::WriteFrontend(void* buffer, CQVAgent* writer) {
  if (buffer == nullptr) {
    frontend.Release();
  } else if (frontend.CopyFrom(*static_cast<const SQVGUIFrontendRequest*>(buffer)) != 1) {
    return -1;
  }
  if (IsOwner(writer)) {
    frontend.bByOwner = 1;
  } else {
    // Marked for the owner, who reads it on its own schedule: no request 56.
    frontend.bByOwner = 0;
    fChanged |= kFrontendBit;
    fChangedByOthers |= kFrontendBit;
  }
  return 1;
}

int CQVDS_GUIData::WriteChangeBits(void* buffer, CQVAgent* writer) {
  const uint32_t bits = *static_cast<const uint32_t*>(buffer);
  MarkWritten(writer, bits, bits);
  return 1;
}

int CQVDS_GUIData::TakeChangedByOthers(void* buffer, CQVAgent*) {
  *static_cast<uint32_t*>(buffer) = fChangedByOthers;
  fChangedByOthers = 0;
  return 1;
}

int CQVDS_GUIData::WriteNotify(void* buffer, CQVAgent* writer) {
  if (!IsOwner(writer) && tNotify != kQVGUINotifyOpen) return 0;
  tNotify = buffer != nullptr ? *static_cast<const int32_t*>(buffer) : kQVGUINotifyNone;
  iNotifyValue = 0;
  return 1;
}

void CQVDS_GUIData::ReleaseAll() noexcept {
  for (SQVUMA_GUICtrlData& r : ctrlData) QVDestroy(&r);
  ctrlData.Release();
  frontend.Release();
  fChanged = 0;
  fChangedByOthers = 0;
  tNotify = kQVGUINotifyNone;
  iNotifyValue = 5;
  desc = SQVGUIDataDesc{};
}

int CQVDS_GUIData::OnDestroyItems() {
  ReleaseAll();
  return 1;
}
