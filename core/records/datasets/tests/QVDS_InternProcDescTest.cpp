// "MANAGE_INTERN_PROCDESC" and the progress-log data set: request tables,
// records keyed by agent id, and whole-log copies.

#include "core/records/datasets/QVDS_InternProcDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "core/records/datasets/QVDS_BehaviourProgressLog.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

// A record for an agent id with a marker in its plain part, one resource
// entry and a playlist text.
std::unique_ptr<SQVPresentStartParam> StartParam(int32_t agentId, uint8_t marker) {
  auto p = std::make_unique<SQVPresentStartParam>();
  p->uidPipe = agentId;
  p->InDev_bAlwaysUsePreferedFormat = marker;
  SQVPresentResourceParam* r = p->resources.Append();
  std::memset(static_cast<void*>(r), marker, sizeof(*r));
  p->Playlist = u"list1";
  return p;
}

class QVDS_InternProcDescTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_InternProcDesc> Make(const char* name = "MANAGE_INTERN_PROCDESC") {
    return Create<CQVDS_InternProcDesc>(name);
  }
  SQVPresentStartParam* Param(int32_t agentId, uint8_t marker) {
    params_.push_back(StartParam(agentId, marker));
    return params_.back().get();
  }
  SQVPresentStartParamList* List(std::initializer_list<std::pair<int32_t, uint8_t>> records) {
    lists_.push_back(std::make_unique<SQVPresentStartParamList>());
    for (auto [id, marker] : records) lists_.back()->list.PushBack(StartParam(id, marker).release());
    return lists_.back().get();
  }

  std::deque<std::unique_ptr<SQVPresentStartParam>> params_;
  std::deque<std::unique_ptr<SQVPresentStartParamList>> lists_;
};

using Row = QVRequestRow<CQVDS_InternProcDesc>;

TEST_F(QVDS_InternProcDescTest, RequestTable) {
  // Pending: one record for the other agent, one for the watcher; current:
  // one for the other agent.
  auto filled = [this](CQVDS_InternProcDesc& ds) {
    ASSERT_EQ(ds.Write(kQVReqPendingStartParams, List({{other_->id, 1}, {watcher_->id, 2}}), owner_.Get()), 1);
    ASSERT_EQ(ds.Write(kQVReqCurrentStartParam, Param(other_->id, 3), owner_.Get()), 1);
    ds.fChanged = 0x1;
  };
  const std::vector<Row> rows = {
      {.name = "145 the named agent takes its record", .code = kQVReqPendingStartParam, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(Param(-1, 0)); },
       .check = [this](CQVDS_InternProcDesc& ds) {
         EXPECT_EQ(params_.back()->InDev_bAlwaysUsePreferedFormat, 1);
         EXPECT_EQ(params_.back()->Playlist, u"list1");
         EXPECT_EQ(ds.pending.list.count, 1);
         EXPECT_EQ(ds.pending.FindByAgent(other_->id), nullptr);
       }},
      {.name = "145 nothing for the owner", .code = kQVReqPendingStartParam, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(Param(-1, 0)); }},
      {.name = "146 replaces by agent id and appends", .code = kQVReqPendingStartParams, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(List({{watcher_->id, 7}, {owner_->id, 8}})); },
       .check = [this](CQVDS_InternProcDesc& ds) {
         EXPECT_EQ(ds.pending.list.count, 3);
         EXPECT_EQ(ds.pending.FindByAgent(watcher_->id)->InDev_bAlwaysUsePreferedFormat, 7);
         EXPECT_EQ(lists_.back()->list.count, 2) << "the caller keeps its list";
       }},
      {.name = "146 an empty list", .code = kQVReqPendingStartParams, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(List({})); }},
      {.name = "146 null empties the pending records", .code = kQVReqPendingStartParams, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0x1, .setup = filled,
       .check = [](CQVDS_InternProcDesc& ds) { EXPECT_EQ(ds.pending.list.count, 0); }},
      {.name = "147 read by the owner", .code = kQVReqCurrentStartParam, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(Param(other_->id, 0)); },
       .check = [this](CQVDS_InternProcDesc&) { EXPECT_EQ(params_.back()->InDev_bAlwaysUsePreferedFormat, 3); }},
      {.name = "147 read of an unknown agent id", .code = kQVReqCurrentStartParam, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(Param(watcher_->id, 0)); }},
      {.name = "147 read by another agent", .code = kQVReqCurrentStartParam, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(Param(other_->id, 0)); }},
      {.name = "147 write replaces", .code = kQVReqCurrentStartParam, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(Param(other_->id, 9)); },
       .check = [this](CQVDS_InternProcDesc& ds) {
         EXPECT_EQ(ds.current.list.count, 1);
         EXPECT_EQ(ds.current.FindByAgent(other_->id)->InDev_bAlwaysUsePreferedFormat, 9);
       }},
      {.name = "148 the owner takes the current list", .code = kQVReqCurrentStartParams, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(List({{5, 5}, {6, 6}})); },
       .check = [this](CQVDS_InternProcDesc& ds) {
         EXPECT_EQ(ds.current.list.count, 0);
         ASSERT_EQ(lists_.back()->list.count, 1);
         EXPECT_EQ(lists_.back()->list.first->uidPipe, other_->id);
       }},
      {.name = "148 read by another agent", .code = kQVReqCurrentStartParams, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(List({})); }},
      {.name = "148 the owner writes a copy", .code = kQVReqCurrentStartParams, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(List({{5, 5}, {6, 6}})); },
       .check = [](CQVDS_InternProcDesc& ds) {
         EXPECT_EQ(ds.current.list.count, 2);
         EXPECT_EQ(ds.current.FindByAgent(6)->InDev_bAlwaysUsePreferedFormat, 6);
       }},
      {.name = "148 written by another agent", .code = kQVReqCurrentStartParams, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0x1, .setup = filled},
      {.name = "149 address of the current list", .code = kQVReqCurrentStartParamsPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [] {
         static void* slot = nullptr;
         return static_cast<void*>(&slot);
       }},
      {.name = "121 drops the agent's records", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(other_.Get()); },
       .check = [](CQVDS_InternProcDesc& ds) {
         EXPECT_EQ(ds.pending.list.count, 1);
         EXPECT_EQ(ds.current.list.count, 0);
       }},
      {.name = "121 by another agent", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0x1, .setup = filled,
       .buffer = [this] { return static_cast<void*>(other_.Get()); }},
  };
  RunTable<CQVDS_InternProcDesc>(rows, [this](const char* name) { return Make(name); });
}

TEST_F(QVDS_InternProcDescTest, TableIsWellFormed) { EXPECT_TRUE(Make()->Items().IsWellFormed()); }

// --- Progress log ------------------------------------------------------------

// Three nodes: a top-level step with two children, the current node the
// second child.
void BuildLog(SQVProgressLog& log) {
  auto* top = new SQVProgressNode;
  auto* a = new SQVProgressNode;
  auto* b = new SQVProgressNode;
  log.Append(top);
  log.Append(a);
  log.Append(b);
  a->pParent = b->pParent = top;
  a->pRoot = b->pRoot = top;
  a->iDepth = b->iDepth = 1;
  *top->children.Append() = a;
  *top->children.Append() = b;
  b->strText[0] = u'x';
  log.pCurrent = b;
  log.tTable = 2;
  log.tmChanged = 1234;
}

class QVDS_ProgressLogTest : public QVDataSetTableTest {};

TEST_F(QVDS_ProgressLogTest, RequestTable) {
  static SQVProgressLog source;
  if (source.count == 0) BuildLog(source);
  static SQVProgressLog* sourcePointer = &source;
  static SQVProgressLog* nullPointer = nullptr;
  static void* slot = nullptr;
  auto built = [](CQVDS_BehaviourProgressLog& ds) { ASSERT_EQ(ds.log.CopyFrom(source), 1); };
  const std::vector<QVRequestRow<CQVDS_BehaviourProgressLog>> rows = {
      {.name = "3 owner writes a copy", .code = kQVReqProgressLog, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [] { return static_cast<void*>(&sourcePointer); },
       .check = [](CQVDS_BehaviourProgressLog& ds) {
         ASSERT_EQ(ds.log.count, 3);
         EXPECT_NE(ds.log.first, source.first);
         EXPECT_EQ(ds.log.pCurrent, ds.log.NodeAt(2)) << "the current node at the same position";
         EXPECT_EQ(ds.log.NodeAt(2)->pParent, ds.log.first);
         ASSERT_EQ(ds.log.first->children.count, 2u);
         EXPECT_EQ(ds.log.first->children[1], ds.log.NodeAt(2));
         EXPECT_EQ(ds.log.NodeAt(2)->strText[0], u'x');
         EXPECT_EQ(ds.log.tmChanged, 1234u);
       }},
      {.name = "3 owner writes a log built from the step tables", .code = kQVReqProgressLog, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [] {
         static SQVProgressLog built;
         static SQVProgressLog* builtPointer = &built;
         if (built.count == 0) {
           built.Reset(2);
           for (int32_t step : {0, 1, 2, 3, 6, 11}) built.AddStep(nullptr, step, QVGetProgressStepTable(2), -1);
           built.Select(1, 1);
         }
         return static_cast<void*>(&builtPointer);
       },
       .check = [](CQVDS_BehaviourProgressLog& ds) {
         SQVUMA_GUICtrlData ctrl{};
         ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlProgressLog, nullptr, 0), 1);
         EXPECT_EQ(ds.log.ToGuiCtrl(&ctrl), 1);
         int32_t words[4];
         std::memcpy(words, ctrl.initBuffer, sizeof words);
         EXPECT_EQ(words[0], 2);
         EXPECT_EQ(words[2], 7) << "the current node's position";
         EXPECT_EQ(words[3], 14);
         EXPECT_EQ(ctrl.workSize, 14u * kQVProgressCtrlNodeBytes);
         QVDestroy(&ctrl);
       }},
      {.name = "3 written by another agent", .code = kQVReqProgressLog, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [] { return static_cast<void*>(&sourcePointer); }},
      {.name = "3 null buffer clears", .code = kQVReqProgressLog, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = built,
       .check = [](CQVDS_BehaviourProgressLog& ds) { EXPECT_EQ(ds.log.count, 0); }},
      {.name = "3 null log clears", .code = kQVReqProgressLog, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = built,
       .buffer = [] { return static_cast<void*>(&nullPointer); },
       .check = [](CQVDS_BehaviourProgressLog& ds) {
         EXPECT_EQ(ds.log.count, 0);
         EXPECT_EQ(ds.log.pCurrent, nullptr);
       }},
      {.name = "3 read gives the log's address", .code = kQVReqProgressLog, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = built,
       .buffer = [] { return static_cast<void*>(&slot); },
       .check = [](CQVDS_BehaviourProgressLog& ds) { EXPECT_EQ(slot, &ds.log); }},
      {.name = "117 is not answered", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [] { return static_cast<void*>(&slot); }},
  };
  RunTable<CQVDS_BehaviourProgressLog>(
      rows, [this](const char* name) { return Create<CQVDS_BehaviourProgressLog>(name); });
}

}  // namespace
