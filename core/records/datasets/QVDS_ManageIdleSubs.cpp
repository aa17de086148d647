#include "core/records/datasets/QVDS_ManageIdleSubs.h"

#include <cstring>
#include <new>

#include "core/records/datasets/QVRequestCodes.h"

int SQVSubscriptionNode::CopyFrom(const SQVSubscriptionNode& other) noexcept {
  if (&other == this) return 1;
  if (ids.CopyFrom(other.ids) != 1) return 0;
  agent = other.agent;
  tKind = other.tKind;
  iIndex = other.iIndex;
  iValue = other.iValue;
  iReserved = other.iReserved;
  return 1;
}

namespace {

// Copies a queue into the caller's array. An array of another element size
// gets nothing and the read still counts as done (the owner's read then
// drains all the same); -1 when the array cannot hold the copy.
template <typename T>
int CopyQueue(const CQVArrayT<T>& queue, void* buffer) {
  auto* out = static_cast<CQVArrayT<T>*>(buffer);
  if (out->elementSize != sizeof(T)) return 1;
  return out->CopyFrom(queue) == 1 ? 1 : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// "IDLE_ACTIVESUBS"

CQVDS_ManageIdleSubs::CQVDS_ManageIdleSubs() : CQVItemDataSet(kQVDSTypeManageIdleSubs, Table()) {}

CQVDS_ManageIdleSubs::~CQVDS_ManageIdleSubs() = default;

const SQVDataSetItemTable& CQVDS_ManageIdleSubs::Table() {
  using C = CQVDS_ManageIdleSubs;
  static const SQVDataSetItem rows[] = {
      QVItemWriter<&C::AppendRequest>(kQVReqFrontendRequest).NullWrite(EQVItemNull::kFail).MarkOnWrite(kRequests),
      QVItemReader<&C::TakeRequests>(kQVReqBehaviourRequests).ClearOnOwnerRead(kRequests),
      QVItemWriter<&C::AppendReport>(kQVReqAgentReport).NullWrite(EQVItemNull::kFail).MarkOnWrite(kReports),
      QVItemReader<&C::TakeReports>(kQVReqAgentReports).ClearOnOwnerRead(kReports),
      QVItemWriter<&C::AppendNode>(kQVReqSubscriptionNode).NullWrite(EQVItemNull::kFail).MarkOnWrite(kNodes),
      QVItemReader<&C::TakeNodes>(kQVReqSubscriptionNodes).ClearOnOwnerRead(kNodes),
      QVItemWriter<&C::AppendIds>(kQVReqIds).NullWrite(EQVItemNull::kFail).MarkOnWrite(kIds),
      QVItemReader<&C::TakeIds>(kQVReqIdsTaken).ClearOnOwnerRead(kIds),
      QVItemChangeMask(),
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent).OwnerWrite(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_ManageIdleSubs::AppendRequest(void* buffer, CQVAgent*) {
  return requests.Append(static_cast<const SQVUMA_BehaviourRequest*>(buffer)) != nullptr ? 1 : -1;
}

int CQVDS_ManageIdleSubs::TakeRequests(void* buffer, CQVAgent* reader) {
  const int r = CopyQueue(requests, buffer);
  if (r == 1 && IsOwner(reader)) requests.Clear();
  return r;
}

int CQVDS_ManageIdleSubs::AppendReport(void* buffer, CQVAgent*) {
  return reports.Append(static_cast<const SQVAgentReport*>(buffer)) != nullptr ? 1 : -1;
}

int CQVDS_ManageIdleSubs::TakeReports(void* buffer, CQVAgent* reader) {
  const int r = CopyQueue(reports, buffer);
  if (r == 1 && IsOwner(reader)) reports.Clear();
  return r;
}

int CQVDS_ManageIdleSubs::AppendNode(void* buffer, CQVAgent*) {
  nodes.PushBack(static_cast<SQVSubscriptionNode*>(buffer));
  return 1;
}

// The caller's list becomes a deep copy of the nodes, its own nodes reused
// in order, missing ones added and the rest freed; a copy that fails leaves
// the caller's list empty.
int CQVDS_ManageIdleSubs::TakeNodes(void* buffer, CQVAgent* reader) {
  auto* out = static_cast<SQVSubscriptionNodeList*>(buffer);
  SQVSubscriptionNode* target = out->first;
  bool ok = true;
  for (const SQVSubscriptionNode* n = nodes.first; n != nullptr && ok; n = n->next) {
    if (target == nullptr) {
      auto* fresh = new (std::nothrow) SQVSubscriptionNode;
      if (fresh == nullptr) {
        ok = false;
        break;
      }
      out->PushBack(fresh);
      target = fresh;
    }
    ok = target->CopyFrom(*n) == 1;
    target = target->next;
  }
  if (!ok) {
    out->Clear();
    return -1;
  }
  while (target != nullptr) {
    SQVSubscriptionNode* const next = target->next;
    out->Remove(target);
    target = next;
  }
  if (IsOwner(reader)) nodes.Clear();
  return 1;
}

int CQVDS_ManageIdleSubs::AppendIds(void* buffer, CQVAgent*) {
  const auto* in = static_cast<const CQVArrayT<int32_t>*>(buffer);
  if (in->elementSize != sizeof(int32_t)) return -1;
  const uint64_t at = ids.count;
  if (ids.Extend(in->count) != 1) return -1;
  if (in->count != 0) std::memcpy(ids.buffer + at, in->buffer, in->count * sizeof(int32_t));
  return 1;
}

int CQVDS_ManageIdleSubs::TakeIds(void* buffer, CQVAgent* reader) {
  const int r = CopyQueue(ids, buffer);
  if (r == 1 && IsOwner(reader)) ids.Clear();
  return r;
}

int CQVDS_ManageIdleSubs::ForgetAgent(void* buffer, CQVAgent*) {
  const CQVAgent* const gone = static_cast<const CQVAgent*>(buffer);
  if (gone == nullptr) return 0;
  bool removed = false;
  for (uint64_t i = 0; i < reports.count;) {
    if (reports[i].agent == gone) {
      reports.RemoveAt(i);
      removed = true;
    } else {
      ++i;
    }
  }
  if (reports.count == 0) fChanged &= ~kReports;
  for (SQVSubscriptionNode* n = nodes.first; n != nullptr;) {
    SQVSubscriptionNode* const next = n->next;
    if (n->agent == gone) {
      nodes.Remove(n);
      removed = true;
    }
    n = next;
  }
  if (nodes.IsEmpty()) fChanged &= ~kNodes;
  return removed ? 1 : 0;
}

int CQVDS_ManageIdleSubs::OnCloseItems(uint32_t) {
  requests.Clear();
  reports.Clear();
  ids.Clear();
  nodes.Clear();
  return 1;
}

int CQVDS_ManageIdleSubs::OnDestroyItems() {
  requests.Release();
  reports.Release();
  ids.Release();
  nodes.Clear();
  fChanged = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// "MANAGE_INTERN"

CQVDS_InternManage::CQVDS_InternManage() : CQVItemDataSet(kQVDSTypeInternManage, Table()) {}

const SQVDataSetItemTable& CQVDS_InternManage::Table() {
  using C = CQVDS_InternManage;
  static const SQVDataSetItem rows[] = {
      QVItemWriter<&C::WriteReport>(kQVReqAgentReport),
      QVItemValue<&C::report>(kQVReqAgentReport, kQVItemRead).ClearOnRead(kReportStored),
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent).OwnerWrite(),
      QVItemChangeMask(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

// Anyone stores a report; only the owner may empty the slot.
int CQVDS_InternManage::WriteReport(void* buffer, CQVAgent* writer) {
  if (buffer == nullptr) {
    if (!IsOwner(writer)) return 0;
    report = SQVAgentReport{};
    fChanged &= ~kReportStored;
    return 1;
  }
  report = *static_cast<const SQVAgentReport*>(buffer);
  fChanged |= kReportStored;
  return 1;
}

int CQVDS_InternManage::ForgetAgent(void* buffer, CQVAgent*) {
  if (buffer != nullptr && report.agent == static_cast<const CQVAgent*>(buffer)) {
    report = SQVAgentReport{};
    fChanged &= ~kReportStored;
  }
  return 1;
}

int CQVDS_InternManage::OnCloseItems(uint32_t) {
  report = SQVAgentReport{};
  fChanged = 0;
  return 1;
}

int CQVDS_InternManage::OnDestroyItems() { return OnCloseItems(0); }
