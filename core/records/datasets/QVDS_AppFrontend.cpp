#include "core/records/datasets/QVDS_AppFrontend.h"

#include <cstring>

#include "core/records/datasets/QVRequestCodes.h"

namespace {

// Requests 78 and 79 on one table: an index outside the filled part is
// replaced by 0, in the caller's buffer too.
template <size_t kBytes>
int ReadDef(const uint8_t (&table)[kQVFrontendDefsMax][kBytes], int32_t count, SQVFrontendDefRequest* request) {
  if (request->iIndex < 0 || request->iIndex >= count) request->iIndex = 0;
  if (request->entry == nullptr) return -1;
  std::memcpy(request->entry, table[request->iIndex], kBytes);
  return 1;
}

// A null buffer clears the table; a null entry zeroes the indexed entry.
template <size_t kBytes>
int WriteDef(uint8_t (&table)[kQVFrontendDefsMax][kBytes], int32_t& count, SQVFrontendDefRequest* request) {
  if (request == nullptr) {
    std::memset(table, 0, sizeof(table));
    count = 0;
    return 1;
  }
  if (request->iIndex < 0 || request->iIndex >= count) request->iIndex = 0;
  if (request->entry == nullptr) {
    std::memset(table[request->iIndex], 0, kBytes);
  } else {
    std::memcpy(table[request->iIndex], request->entry, kBytes);
  }
  return 1;
}

}  // namespace

CQVDS_AppFrontend::CQVDS_AppFrontend() : CQVItemDataSet(kQVDSTypeAppFrontend, Table()) {}

const SQVDataSetItemTable& CQVDS_AppFrontend::Table() {
  using C = CQVDS_AppFrontend;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::hFrontendWnd>(kQVReqFrontendWindow, kQVItemReadWrite).NullWrite(EQVItemNull::kRefuse),
      QVItemReader<&C::ReadInputDef>(kQVReqInputDef),
      QVItemWriter<&C::WriteInputDef>(kQVReqInputDef),
      QVItemReader<&C::ReadOutputDef>(kQVReqOutputDef),
      QVItemWriter<&C::WriteOutputDef>(kQVReqOutputDef),
      QVItemReader<&C::TakeRequest>(kQVReqFrontendRequest).ClearOnRead(kRequestStored),
      QVItemWriter<&C::StoreRequest>(kQVReqFrontendRequest).MarkOnWrite(kRequestStored),
      QVItemChangeMask(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_AppFrontend::OnCreate(CQVParam* param) {
  const CQVDSP_AppFrontend* p = QVAcceptCreateParam<CQVDSP_AppFrontend>(param);
  if (p == nullptr) return -1;
  hFrontendWnd = p->hFrontendWnd;
  qInputDef = p->qInputDef;
  std::memset(inputDefs, 0, sizeof(inputDefs));
  std::memcpy(inputDefs, p->inputDefs, static_cast<size_t>(qInputDef) * kQVFrontendInputDefBytes);
  qOutputDef = p->qOutputDef;
  std::memset(outputDefs, 0, sizeof(outputDefs));
  std::memcpy(outputDefs, p->outputDefs, static_cast<size_t>(qOutputDef) * kQVFrontendOutputDefBytes);
  return 1;
}

// The request is taken: copied out and the slot emptied.
int CQVDS_AppFrontend::TakeRequest(void* buffer, CQVAgent*) {
  *static_cast<SQVUMA_BehaviourRequest*>(buffer) = request;
  request = SQVUMA_BehaviourRequest{};
  return 1;
}

int CQVDS_AppFrontend::StoreRequest(void* buffer, CQVAgent*) {
  // A caller waits for the stored request's answer: it stays until taken.
  if (request.pCompletion != nullptr) return 0;
  request = buffer != nullptr ? *static_cast<const SQVUMA_BehaviourRequest*>(buffer) : SQVUMA_BehaviourRequest{};
  return 1;
}

int CQVDS_AppFrontend::ReadInputDef(void* buffer, CQVAgent*) {
  return ReadDef(inputDefs, qInputDef, static_cast<SQVFrontendDefRequest*>(buffer));
}
int CQVDS_AppFrontend::WriteInputDef(void* buffer, CQVAgent*) {
  return WriteDef(inputDefs, qInputDef, static_cast<SQVFrontendDefRequest*>(buffer));
}
int CQVDS_AppFrontend::ReadOutputDef(void* buffer, CQVAgent*) {
  return ReadDef(outputDefs, qOutputDef, static_cast<SQVFrontendDefRequest*>(buffer));
}
int CQVDS_AppFrontend::WriteOutputDef(void* buffer, CQVAgent*) {
  return WriteDef(outputDefs, qOutputDef, static_cast<SQVFrontendDefRequest*>(buffer));
}
