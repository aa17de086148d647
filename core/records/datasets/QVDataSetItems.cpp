#include "core/records/datasets/QVDataSetItems.h"

#include <cstring>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/base/QVLogFile.h"

// ---------------------------------------------------------------------------
// Table

const SQVDataSetItem* SQVDataSetItemTable::Find(uint32_t code, uint8_t dir) const noexcept {
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].code == code && (rows[i].dir & dir) != 0) return &rows[i];
  }
  return nullptr;
}

bool SQVDataSetItemTable::IsWellFormed() const noexcept {
  for (size_t i = 0; i < count; ++i) {
    const SQVDataSetItem& r = rows[i];
    if (r.code < kQVReqFirst || r.code > kQVReqLast) return false;
    if ((r.dir & kQVItemReadWrite) == 0 || (r.dir & ~kQVItemReadWrite) != 0) return false;
    if (r.readsNull && (r.shape != EQVItemShape::kCustom || r.read == nullptr)) return false;
    switch (r.shape) {
      case EQVItemShape::kCopy:
        if (r.field == nullptr || r.size == 0) return false;
        break;
      case EQVItemShape::kAddress:
        if (r.field == nullptr || r.dir != kQVItemRead) return false;
        break;
      case EQVItemShape::kAnswer:
        break;
      case EQVItemShape::kCustom:
        if (((r.dir & kQVItemRead) != 0 && r.read == nullptr) || ((r.dir & kQVItemWrite) != 0 && r.write == nullptr)) {
          return false;
        }
        break;
    }
    for (size_t j = 0; j < i; ++j) {
      if (rows[j].code == r.code && (rows[j].dir & r.dir) != 0) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Base

CQVItemDataSet::CQVItemDataSet(int32_t typeCodeValue, const SQVDataSetItemTable& items) noexcept
    : CQVDataSet(typeCodeValue), items_(items) {}

int CQVItemDataSet::ReadRequest(uint32_t code, void* buffer, CQVAgent* reader) {
  return Serve(kQVItemRead, code, buffer, reader);
}

int CQVItemDataSet::WriteRequest(uint32_t code, void* buffer, CQVAgent* writer) {
  return Serve(kQVItemWrite, code, buffer, writer);
}

int CQVItemDataSet::OnClose(uint32_t timeoutMs) {
  std::lock_guard hold(requests_);
  return OnCloseItems(timeoutMs);
}

int CQVItemDataSet::OnDestroy() {
  std::lock_guard hold(requests_);
  return OnDestroyItems();
}

int CQVItemDataSet::OnCloseItems(uint32_t) { return 1; }
int CQVItemDataSet::OnDestroyItems() { return 1; }
void CQVItemDataSet::OnChangedByOther(uint32_t) {}

void CQVItemDataSet::MarkWritten(const CQVAgent* writer, uint32_t always, uint32_t byOthers) {
  fChanged |= always;
  if (byOthers != 0 && !IsOwner(writer)) {
    fChanged |= byOthers;
    OnChangedByOther(byOthers);
  }
}

int CQVItemDataSet::PostToOwner(uint32_t code, void* pointer) {
  if (owner == nullptr) return 0;
  return owner->PostRequest(code, defaultTimeout, nullptr, pointer);
}

int CQVItemDataSet::PostToAgent(CQVAgent* agent, uint32_t code, void* pointer) {
  if (agent == nullptr) return 0;
  int32_t error = 0;
  const int r = agent->PostRequest(code, kQVPostWhileHeldMs, &error, pointer);
  if (r != 1) {
    LogPrintf(0, 1, "Data set \"%s\": request %u to agent \"%s\" could not be posted (%d, error %d).", name, code,
              agent->name, r, error);
  }
  return r;
}

int CQVItemDataSet::Serve(uint8_t dir, uint32_t code, void* buffer, CQVAgent* agent) {
  const SQVDataSetItem* row = items_.Find(code, dir);
  if (row == nullptr) return -1;
  const bool write = dir == kQVItemWrite;
  // CQVDataSet::Read refuses a null buffer first (0); a class reached
  // directly still never reads into one.
  if (!write && buffer == nullptr && !row->readsNull) return -1;
  if ((write ? row->writeBy : row->readBy) == EQVItemCaller::kOwner && !IsOwner(agent)) return 0;
  if (write && buffer == nullptr) {
    if (row->nullWrite == EQVItemNull::kRefuse) return 0;
    if (row->nullWrite == EQVItemNull::kFail) return -1;
  }

  std::lock_guard hold(requests_);
  int r = -1;
  switch (row->shape) {
    case EQVItemShape::kCopy: {
      void* field = row->field(*this);
      if (!write) {
        std::memcpy(buffer, field, row->size);
      } else if (buffer != nullptr) {
        std::memmove(field, buffer, row->size);
      } else if (row->defaults != nullptr) {
        std::memcpy(field, row->defaults, row->size);
      } else {
        std::memset(field, 0, row->size);
      }
      r = 1;
      break;
    }
    case EQVItemShape::kAddress:
      *static_cast<void**>(buffer) = row->field(*this);
      r = 1;
      break;
    case EQVItemShape::kAnswer:
      r = row->answer;
      break;
    case EQVItemShape::kCustom:
      r = write ? row->write(*this, buffer, agent) : row->read(*this, buffer, agent);
      break;
  }
  if (r != 1) return r;
  if (write) {
    MarkWritten(agent, row->markOnWrite, row->markOnOtherWrite);
  } else {
    fChanged &= ~row->clearOnRead;
    if (IsOwner(agent)) fChanged &= ~row->clearOnOwnerRead;
    MarkWritten(agent, 0, row->markOnOtherRead);
  }
  return 1;
}

int qv_items::RemoveSubscriberRow(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  if (buffer == nullptr) return 0;
  return ds.RemoveSubscriber(static_cast<CQVAgent*>(buffer)) == 1 ? 1 : 0;
}
