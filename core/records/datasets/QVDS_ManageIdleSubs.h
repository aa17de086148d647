#pragma once
// The idle scheduler's queues, "IDLE_ACTIVESUBS", and its single report
// slot, "MANAGE_INTERN". Other agents (chiefly the idle scheduler's own
// process agent that watches its data sets) append behaviour requests,
// agent reports, subscription nodes and ids; every reader gets a copy, and
// only the owner's read drains a queue and clears its bit, so the owner
// consumes each item exactly once while others may look.

#include <cstdint>
#include <type_traits>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVUMA_BehaviourRequest.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

class CQVAgent;

// A report about an agent (32 bytes). Empty: value -1, everything else 0.
struct SQVAgentReport {
  int32_t iValue = -1;
  int32_t iReserved = 0;
  CQVAgent* agent = nullptr;
  int64_t values[2] = {};
};
static_assert(sizeof(SQVAgentReport) == 32);
static_assert(std::is_trivially_copyable_v<SQVAgentReport>);

// A subscription node: the agent it is about and its ids.
struct SQVSubscriptionNode {
  CQVAgent* agent = nullptr;
  int32_t tKind = 4;
  int32_t iIndex = -1;
  int32_t iValue = 0;
  int32_t iReserved = 0;
  CQVArrayT<int32_t> ids;
  SQVSubscriptionNode* next = nullptr;
  SQVSubscriptionNode* previous = nullptr;

  // Everything but the links; 1, or 0 when the ids could not be copied.
  int CopyFrom(const SQVSubscriptionNode& other) noexcept;
};
using SQVSubscriptionNodeList = CQVListT<SQVSubscriptionNode>;

class CQVDS_ManageIdleSubs final : public CQVItemDataSet {
 public:
  // Bits of fChanged.
  static constexpr uint32_t kRequests = 0x1;
  static constexpr uint32_t kReports = 0x2;
  static constexpr uint32_t kNodes = 0x4;
  static constexpr uint32_t kIds = 0x400;

  CQVArrayT<SQVUMA_BehaviourRequest> requests;
  CQVArrayT<SQVAgentReport> reports;
  SQVSubscriptionNodeList nodes;
  CQVArrayT<int32_t> ids;

  CQVDS_ManageIdleSubs();
  ~CQVDS_ManageIdleSubs() override;

 private:
  static const SQVDataSetItemTable& Table();

  int AppendRequest(void* buffer, CQVAgent* writer);
  int TakeRequests(void* buffer, CQVAgent* reader);
  int AppendReport(void* buffer, CQVAgent* writer);
  int TakeReports(void* buffer, CQVAgent* reader);
  int AppendNode(void* buffer, CQVAgent* writer);
  int TakeNodes(void* buffer, CQVAgent* reader);
  int AppendIds(void* buffer, CQVAgent* writer);
  int TakeIds(void* buffer, CQVAgent* reader);
  int ForgetAgent(void* buffer, CQVAgent* writer);

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

class CQVDS_InternManage final : public CQVItemDataSet {
 public:
  // Bit of fChanged: a report is stored.
  static constexpr uint32_t kReportStored = 0x1;

  SQVAgentReport report;

  CQVDS_InternManage();

 private:
  static const SQVDataSetItemTable& Table();

  int WriteReport(void* buffer, CQVAgent* writer);
  int ForgetAgent(void* buffer, CQVAgent* writer);

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};
