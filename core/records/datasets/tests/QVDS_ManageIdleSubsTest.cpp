// "IDLE_ACTIVESUBS" and "MANAGE_INTERN": request tables, the owner draining
// each queue exactly once while others only look, forgetting an agent, and
// the node-list copy.

#include "core/records/datasets/QVDS_ManageIdleSubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

class QVDS_ManageIdleSubsTest : public QVDataSetTableTest {
 protected:
  void TearDown() override {
    // Nodes no data set took over.
    for (SQVSubscriptionNode* n : looseNodes_) delete n;
    looseNodes_.clear();
    QVDataSetTableTest::TearDown();
  }

  CQVEntityRef<CQVDS_ManageIdleSubs> Make(const char* name = "IDLE_ACTIVESUBS") {
    return Create<CQVDS_ManageIdleSubs>(name);
  }

  SQVSubscriptionNode* Node(CQVAgent* agent, std::initializer_list<int32_t> ids = {}) {
    auto* n = new SQVSubscriptionNode;
    n->agent = agent;
    for (int32_t id : ids) *n->ids.Append() = id;
    looseNodes_.insert(n);
    return n;
  }
  // The data set took the node over.
  void Taken(SQVSubscriptionNode* n) { looseNodes_.erase(n); }

  SQVAgentReport* Report(CQVAgent* agent, int32_t value) {
    reports_.push_back(SQVAgentReport{});
    reports_.back().agent = agent;
    reports_.back().iValue = value;
    return &reports_.back();
  }
  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<T>(std::move(p)));
    return raw;
  }

  // One request, one report by the other agent, one node of the other agent
  // and two ids queued; the mask says so.
  void Fill(CQVDS_ManageIdleSubs& ds) {
    SQVUMA_BehaviourRequest r;
    r.tKind = 2;
    ASSERT_EQ(ds.Write(kQVReqFrontendRequest, &r, other_.Get()), 1);
    ASSERT_EQ(ds.Write(kQVReqAgentReport, Report(other_.Get(), 8), other_.Get()), 1);
    SQVSubscriptionNode* n = Node(other_.Get(), {4, 5});
    ASSERT_EQ(ds.Write(kQVReqSubscriptionNode, n, other_.Get()), 1);
    Taken(n);
    CQVArrayT<int32_t> ids;
    *ids.Append() = 11;
    *ids.Append() = 12;
    ASSERT_EQ(ds.Write(kQVReqIds, &ids, other_.Get()), 1);
    ASSERT_EQ(ds.fChanged, 0x407u);
  }

  std::set<SQVSubscriptionNode*> looseNodes_;
  std::deque<SQVAgentReport> reports_;
  std::vector<std::shared_ptr<void>> kept_;
};

using Row = QVRequestRow<CQVDS_ManageIdleSubs>;

TEST_F(QVDS_ManageIdleSubsTest, RequestTable) {
  auto fill = [this](CQVDS_ManageIdleSubs& ds) { Fill(ds); };
  auto requests = [this] { return static_cast<void*>(Keep(std::make_unique<CQVArrayT<SQVUMA_BehaviourRequest>>())); };
  auto reports = [this] { return static_cast<void*>(Keep(std::make_unique<CQVArrayT<SQVAgentReport>>())); };
  auto nodeList = [this] { return static_cast<void*>(Keep(std::make_unique<SQVSubscriptionNodeList>())); };
  auto idList = [this] { return static_cast<void*>(Keep(std::make_unique<CQVArrayT<int32_t>>())); };
  const std::vector<Row> rows = {
      {.name = "115 appends a request", .code = kQVReqFrontendRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x407, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVUMA_BehaviourRequest>())); },
       .check = [](CQVDS_ManageIdleSubs& ds) { EXPECT_EQ(ds.requests.count, 2u); }},
      {.name = "115 null", .code = kQVReqFrontendRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = -1, .mask = 0},
      {.name = "116 another agent looks", .code = kQVReqBehaviourRequests, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x407, .setup = fill,
       .buffer = requests,
       .check = [this](CQVDS_ManageIdleSubs& ds) {
         EXPECT_EQ(ds.requests.count, 1u);
         EXPECT_EQ(std::static_pointer_cast<CQVArrayT<SQVUMA_BehaviourRequest>>(kept_.back())->count, 1u);
       }},
      {.name = "116 the owner drains", .code = kQVReqBehaviourRequests, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x406, .setup = fill,
       .buffer = requests,
       .check = [this](CQVDS_ManageIdleSubs& ds) {
         EXPECT_EQ(ds.requests.count, 0u);
         auto out = std::static_pointer_cast<CQVArrayT<SQVUMA_BehaviourRequest>>(kept_.back());
         ASSERT_EQ(out->count, 1u);
         EXPECT_EQ((*out)[0].tKind, 2u);
       }},
      {.name = "116 into an array of another element size", .code = kQVReqBehaviourRequests,
       .dir = kQVItemRead, .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x406,
       .setup = fill, .buffer = idList,
       .check = [this](CQVDS_ManageIdleSubs& ds) {
         EXPECT_EQ(std::static_pointer_cast<CQVArrayT<int32_t>>(kept_.back())->count, 0u);
         EXPECT_EQ(ds.requests.count, 0u) << "the owner's read drains all the same";
       }},
      {.name = "122 appends a report", .code = kQVReqAgentReport, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0x2,
       .buffer = [this] { return static_cast<void*>(Report(owner_.Get(), 3)); },
       .check = [](CQVDS_ManageIdleSubs& ds) { EXPECT_EQ(ds.reports.count, 1u); }},
      {.name = "122 null", .code = kQVReqAgentReport, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = -1, .mask = 0},
      {.name = "123 another agent looks", .code = kQVReqAgentReports, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x407, .setup = fill,
       .buffer = reports, .check = [](CQVDS_ManageIdleSubs& ds) { EXPECT_EQ(ds.reports.count, 1u); }},
      {.name = "123 the owner drains", .code = kQVReqAgentReports, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0x405, .setup = fill, .buffer = reports,
       .check = [this](CQVDS_ManageIdleSubs& ds) {
         EXPECT_EQ(ds.reports.count, 0u);
         auto out = std::static_pointer_cast<CQVArrayT<SQVAgentReport>>(kept_.back());
         ASSERT_EQ(out->count, 1u);
         EXPECT_EQ((*out)[0].iValue, 8);
       }},
      {.name = "128 takes a node over", .code = kQVReqSubscriptionNode, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x4,
       .buffer = [this] { return static_cast<void*>(Node(other_.Get(), {1})); },
       .check = [this](CQVDS_ManageIdleSubs& ds) {
         ASSERT_EQ(ds.nodes.count, 1);
         Taken(ds.nodes.first);
       }},
      {.name = "128 null", .code = kQVReqSubscriptionNode, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = -1, .mask = 0},
      {.name = "129 another agent copies", .code = kQVReqSubscriptionNodes, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x407, .setup = fill,
       .buffer = nodeList,
       .check = [this](CQVDS_ManageIdleSubs& ds) {
         EXPECT_EQ(ds.nodes.count, 1);
         auto out = std::static_pointer_cast<SQVSubscriptionNodeList>(kept_.back());
         ASSERT_EQ(out->count, 1);
         EXPECT_NE(out->first, ds.nodes.first);
         EXPECT_EQ(out->first->ids.count, 2u);
         EXPECT_NE(out->first->ids.buffer, ds.nodes.first->ids.buffer) << "a deep copy";
       }},
      {.name = "129 the owner takes them", .code = kQVReqSubscriptionNodes, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x403, .setup = fill,
       .buffer = nodeList, .check = [](CQVDS_ManageIdleSubs& ds) { EXPECT_EQ(ds.nodes.count, 0); }},
      {.name = "131 appends ids", .code = kQVReqIds, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x407, .setup = fill,
       .buffer = [this] {
         auto* ids = Keep(std::make_unique<CQVArrayT<int32_t>>());
         *ids->Append() = 13;
         return static_cast<void*>(ids);
       },
       .check = [](CQVDS_ManageIdleSubs& ds) {
         ASSERT_EQ(ds.ids.count, 3u);
         EXPECT_EQ(ds.ids[2], 13);
       }},
      {.name = "131 null", .code = kQVReqIds, .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = true,
       .result = -1, .mask = 0},
      {.name = "132 the owner drains", .code = kQVReqIdsTaken, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0x7, .setup = fill, .buffer = idList,
       .check = [this](CQVDS_ManageIdleSubs& ds) {
         EXPECT_EQ(ds.ids.count, 0u);
         EXPECT_EQ(std::static_pointer_cast<CQVArrayT<int32_t>>(kept_.back())->count, 2u);
       }},
      {.name = "132 another agent looks", .code = kQVReqIdsTaken, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x407, .setup = fill, .buffer = idList},
      {.name = "121 removes the agent's reports and nodes", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x401, .setup = fill,
       .buffer = [this] { return static_cast<void*>(other_.Get()); },
       .check = [](CQVDS_ManageIdleSubs& ds) {
         EXPECT_EQ(ds.reports.count, 0u);
         EXPECT_EQ(ds.nodes.count, 0);
         EXPECT_EQ(ds.requests.count, 1u);
       }},
      {.name = "121 for an agent without entries", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0x407, .setup = fill,
       .buffer = [this] { return static_cast<void*>(watcher_.Get()); }},
      {.name = "121 by another agent", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0x407, .setup = fill,
       .buffer = [this] { return static_cast<void*>(other_.Get()); }},
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x407, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<uint32_t>(0))); }},
  };
  RunTable<CQVDS_ManageIdleSubs>(rows, [this](const char* name) { return Make(name); });
}

TEST_F(QVDS_ManageIdleSubsTest, OwnerDrainsEachQueueExactlyOnceWhileOthersOnlyCopy) {
  auto ds = Make();
  for (uint32_t kind = 1; kind <= 3; ++kind) {
    SQVUMA_BehaviourRequest r;
    r.tKind = kind;
    ASSERT_EQ(ds->Write(kQVReqFrontendRequest, &r, other_.Get()), 1);
  }
  CQVArrayT<SQVUMA_BehaviourRequest> seen;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(ds->Read(kQVReqBehaviourRequests, &seen, other_.Get()), 1);
    EXPECT_EQ(seen.count, 3u) << "others may look as often as they like";
  }
  CQVArrayT<SQVUMA_BehaviourRequest> taken;
  ASSERT_EQ(ds->Read(kQVReqBehaviourRequests, &taken, owner_.Get()), 1);
  ASSERT_EQ(taken.count, 3u);
  EXPECT_EQ(taken[0].tKind, 1u);
  EXPECT_EQ(taken[2].tKind, 3u);
  EXPECT_EQ(ds->fChanged & CQVDS_ManageIdleSubs::kRequests, 0u);
  ASSERT_EQ(ds->Read(kQVReqBehaviourRequests, &taken, owner_.Get()), 1);
  EXPECT_EQ(taken.count, 0u) << "a second read returns none";
}

TEST_F(QVDS_ManageIdleSubsTest, ForgettingLeavesTheOtherAgentsEntriesAndTheirBits) {
  auto ds = Make();
  Fill(*ds);
  ASSERT_EQ(ds->Write(kQVReqAgentReport, Report(watcher_.Get(), 1), other_.Get()), 1);
  SQVSubscriptionNode* n = Node(watcher_.Get());
  ASSERT_EQ(ds->Write(kQVReqSubscriptionNode, n, other_.Get()), 1);
  Taken(n);
  CQVAgent* gone = other_.Get();
  EXPECT_EQ(ds->Write(kQVReqForgetAgent, gone, owner_.Get()), 1);
  ASSERT_EQ(ds->reports.count, 1u);
  EXPECT_EQ(ds->reports[0].agent, watcher_.Get());
  ASSERT_EQ(ds->nodes.count, 1);
  EXPECT_EQ(ds->nodes.first, n);
  EXPECT_EQ(ds->fChanged, 0x407u) << "bits stay while entries remain";
  EXPECT_EQ(ds->Write(kQVReqForgetAgent, gone, owner_.Get()), 0) << "nothing left to remove";
}

// The caller's list is made equal to the data set's, reusing its nodes in
// order and freeing the ones left over.
TEST_F(QVDS_ManageIdleSubsTest, NodeCopyReusesAddsAndFreesTheCallersNodes) {
  auto ds = Make();
  for (int32_t v = 0; v < 2; ++v) {
    SQVSubscriptionNode* n = Node(other_.Get(), {v, v + 1, v + 2});
    n->iValue = v;
    ASSERT_EQ(ds->Write(kQVReqSubscriptionNode, n, other_.Get()), 1);
    Taken(n);
  }
  SQVSubscriptionNodeList mine;
  for (int i = 0; i < 3; ++i) mine.PushBack(new SQVSubscriptionNode);
  SQVSubscriptionNode* const firstOfMine = mine.first;
  ASSERT_EQ(ds->Read(kQVReqSubscriptionNodes, &mine, other_.Get()), 1);
  ASSERT_EQ(mine.count, 2);
  EXPECT_EQ(mine.first, firstOfMine);
  EXPECT_EQ(mine.first->iValue, 0);
  EXPECT_EQ(mine.last->iValue, 1);
  EXPECT_EQ(mine.last->ids[2], 3);

  SQVSubscriptionNodeList empty;
  ASSERT_EQ(ds->Read(kQVReqSubscriptionNodes, &empty, owner_.Get()), 1);
  EXPECT_EQ(empty.count, 2);
  EXPECT_EQ(ds->nodes.count, 0);
  EXPECT_EQ(ds->fChanged & CQVDS_ManageIdleSubs::kNodes, 0u);
}

TEST_F(QVDS_ManageIdleSubsTest, CloseEmptiesTheQueuesAndDestroyAlsoTheMask) {
  auto ds = Make();
  Fill(*ds);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  ASSERT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->requests.count, 0u);
  EXPECT_EQ(ds->reports.count, 0u);
  EXPECT_EQ(ds->ids.count, 0u);
  EXPECT_EQ(ds->nodes.count, 0);
  EXPECT_EQ(ds->fChanged, 0x407u);
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->fChanged, 0u);
}

// --- "MANAGE_INTERN" ---------------------------------------------------------

class QVDS_InternManageTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_InternManage> Make(const char* name = "MANAGE_INTERN") {
    return Create<CQVDS_InternManage>(name);
  }
  SQVAgentReport* Report(CQVAgent* agent, int32_t value) {
    reports_.push_back(SQVAgentReport{});
    reports_.back().agent = agent;
    reports_.back().iValue = value;
    return &reports_.back();
  }
  std::deque<SQVAgentReport> reports_;
};

TEST_F(QVDS_InternManageTest, RequestTable) {
  auto stored = [this](CQVDS_InternManage& ds) {
    ASSERT_EQ(ds.Write(kQVReqAgentReport, Report(other_.Get(), 6), other_.Get()), 1);
  };
  const std::vector<QVRequestRow<CQVDS_InternManage>> rows = {
      {.name = "122 any agent stores a report", .code = kQVReqAgentReport, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x1,
       .buffer = [this] { return static_cast<void*>(Report(other_.Get(), 4)); },
       .check = [](CQVDS_InternManage& ds) { EXPECT_EQ(ds.report.iValue, 4); }},
      {.name = "122 only the owner empties", .code = kQVReqAgentReport, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0x1, .setup = stored},
      {.name = "122 the owner empties", .code = kQVReqAgentReport, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = stored,
       .check = [](CQVDS_InternManage& ds) {
         EXPECT_EQ(ds.report.iValue, -1);
         EXPECT_EQ(ds.report.agent, nullptr);
       }},
      {.name = "122 read takes the mark", .code = kQVReqAgentReport, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = stored,
       .buffer = [this] { return static_cast<void*>(Report(nullptr, 0)); },
       .check = [this](CQVDS_InternManage& ds) {
         EXPECT_EQ(reports_.back().iValue, 6);
         EXPECT_EQ(ds.report.iValue, 6) << "the report itself stays";
       }},
      {.name = "121 empties the agent's report", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = stored,
       .buffer = [this] { return static_cast<void*>(other_.Get()); },
       .check = [](CQVDS_InternManage& ds) { EXPECT_EQ(ds.report.agent, nullptr); }},
      {.name = "121 for another agent keeps it", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = stored,
       .buffer = [this] { return static_cast<void*>(watcher_.Get()); },
       .check = [](CQVDS_InternManage& ds) { EXPECT_EQ(ds.report.iValue, 6); }},
      {.name = "121 by another agent", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0x1, .setup = stored,
       .buffer = [this] { return static_cast<void*>(other_.Get()); }},
      {.name = "unknown code", .code = kQVReqAgentReports, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = -1, .mask = 0, .buffer = [this] { return static_cast<void*>(Report(nullptr, 0)); }},
  };
  RunTable<CQVDS_InternManage>(rows, [this](const char* name) { return Make(name); });
}

TEST_F(QVDS_InternManageTest, TablesAreWellFormed) {
  EXPECT_TRUE(Make()->Items().IsWellFormed());
  EXPECT_TRUE(Create<CQVDS_ManageIdleSubs>("IDLE_ACTIVESUBS")->Items().IsWellFormed());
}

}  // namespace
