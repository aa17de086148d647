#include "core/records/datasets/QVDS_InternProcDesc.h"

#include <new>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVAgent.h"

namespace {

// Replaces the record with the same agent id by a copy of record, or
// appends one. 1, or -1 when memory ran out.
int Put(SQVPresentStartParamList& list, const SQVPresentStartParam& record) {
  if (SQVPresentStartParam* stored = list.FindByAgent(record.uidPipe)) {
    return stored->CopyFrom(record) == 1 ? 1 : -1;
  }
  auto* copy = new (std::nothrow) SQVPresentStartParam;
  if (copy == nullptr) return -1;
  if (copy->CopyFrom(record) != 1) {
    delete copy;
    return -1;
  }
  list.list.PushBack(copy);
  return 1;
}

// to becomes a copy of from; on failure to is empty (-1).
int CopyList(SQVPresentStartParamList& to, const SQVPresentStartParamList& from) {
  to.DeleteList();
  for (const SQVPresentStartParam* p = from.list.first; p != nullptr; p = p->next) {
    auto* copy = new (std::nothrow) SQVPresentStartParam;
    if (copy == nullptr || copy->CopyFrom(*p) != 1) {
      delete copy;
      to.DeleteList();
      return -1;
    }
    to.list.PushBack(copy);
  }
  return 1;
}

void RemoveAgent(SQVPresentStartParamList& list, int32_t agentId) {
  for (SQVPresentStartParam* p = list.list.first; p != nullptr;) {
    SQVPresentStartParam* const next = p->next;
    if (p->uidPipe == agentId) list.list.Remove(p);
    p = next;
  }
}

}  // namespace

CQVDS_InternProcDesc::CQVDS_InternProcDesc() : CQVItemDataSet(kQVDSTypeInternProcDesc, Table()) {}

const SQVDataSetItemTable& CQVDS_InternProcDesc::Table() {
  using C = CQVDS_InternProcDesc;
  static const SQVDataSetItem rows[] = {
      QVItemReader<&C::TakePending>(kQVReqPendingStartParam),
      QVItemWriter<&C::WritePending>(kQVReqPendingStartParams).MarkOnWrite(kPending),
      QVItemReader<&C::ReadCurrent>(kQVReqCurrentStartParam).OwnerRead(),
      QVItemWriter<&C::WriteCurrent>(kQVReqCurrentStartParam).NullWrite(EQVItemNull::kFail),
      QVItemReader<&C::TakeCurrentList>(kQVReqCurrentStartParams).OwnerRead(),
      QVItemWriter<&C::WriteCurrentList>(kQVReqCurrentStartParams).OwnerWrite(),
      QVItemAddress<&C::current>(kQVReqCurrentStartParamsPtr),
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent).OwnerWrite(),
      QVItemChangeMask(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

// The reading agent takes the record that names it.
int CQVDS_InternProcDesc::TakePending(void* buffer, CQVAgent* reader) {
  SQVPresentStartParam* mine = pending.FindByAgent(reader->id);
  if (mine == nullptr) return 0;
  if (static_cast<SQVPresentStartParam*>(buffer)->CopyFrom(*mine) != 1) return -1;
  pending.list.Remove(mine);
  return 1;
}

int CQVDS_InternProcDesc::WritePending(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    pending.DeleteList();
    return 1;
  }
  const auto* given = static_cast<const SQVPresentStartParamList*>(buffer);
  if (given->list.IsEmpty()) return 0;
  for (const SQVPresentStartParam* p = given->list.first; p != nullptr; p = p->next) {
    if (Put(pending, *p) != 1) return -1;
  }
  return 1;
}

int CQVDS_InternProcDesc::ReadCurrent(void* buffer, CQVAgent*) {
  auto* out = static_cast<SQVPresentStartParam*>(buffer);
  const SQVPresentStartParam* stored = current.FindByAgent(out->uidPipe);
  if (stored == nullptr) return 0;
  return out->CopyFrom(*stored) == 1 ? 1 : -1;
}

int CQVDS_InternProcDesc::WriteCurrent(void* buffer, CQVAgent*) {
  return Put(current, *static_cast<const SQVPresentStartParam*>(buffer));
}

int CQVDS_InternProcDesc::TakeCurrentList(void* buffer, CQVAgent*) {
  if (CopyList(*static_cast<SQVPresentStartParamList*>(buffer), current) != 1) return -1;
  current.DeleteList();
  return 1;
}

int CQVDS_InternProcDesc::WriteCurrentList(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    current.DeleteList();
    return 1;
  }
  return CopyList(current, *static_cast<const SQVPresentStartParamList*>(buffer));
}

int CQVDS_InternProcDesc::ForgetAgent(void* buffer, CQVAgent*) {
  if (buffer == nullptr) return 0;
  const int32_t agentId = static_cast<const CQVAgent*>(buffer)->id;
  RemoveAgent(pending, agentId);
  RemoveAgent(current, agentId);
  return 1;
}

int CQVDS_InternProcDesc::OnCloseItems(uint32_t) {
  pending.DeleteList();
  current.DeleteList();
  fChanged = 0;
  return 1;
}

int CQVDS_InternProcDesc::OnDestroyItems() { return OnCloseItems(0); }
