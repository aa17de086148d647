// The data sets of a 3D-model treatment: which codes each answers, the
// treatment phase read from the agent registry, the copy rules of the model
// and of the mesh set, and the empty state after close and destroy.

#include "core/records/datasets/QVDS_ModelTreating.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"

namespace {

void ExpectAnswers(const SQVDataSetItemTable& items, const std::set<uint32_t>& read,
                   const std::set<uint32_t>& write) {
  ASSERT_TRUE(items.IsWellFormed());
  for (uint32_t code = 0; code <= kQVReqLast + 1; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(items.Find(code, kQVItemRead) != nullptr, read.count(code) == 1);
    EXPECT_EQ(items.Find(code, kQVItemWrite) != nullptr, write.count(code) == 1);
  }
}

// A mesh set of groups with the given numbers of displays; display ids count
// up from 10 and the head's words are 1, 2, 3, 4.
void FillDisplays(SQVTreatDisplayList& list, const std::vector<int>& perGroup) {
  int32_t id = 10;
  for (size_t g = 0; g < perGroup.size(); ++g) {
    auto* group = list.AddNode();
    ASSERT_NE(group, nullptr);
    group->data.id = static_cast<int32_t>(g);
    for (int i = 0; i < perGroup[g]; ++i) list.AddEntry(group)->data.id = id++;
  }
  ASSERT_EQ(list.Reindex(), 1);
  list.plain = SQVTreatDisplayListHead{{1, 2, 3, 4}};
}

// Every display of the list's own groups is in the index in order, with its
// group as parent.
void ExpectLinkedInto(const SQVTreatDisplayList& list, uint64_t displays) {
  uint64_t i = 0;
  for (const auto* group = list.nodes.first; group != nullptr; group = group->next) {
    for (const auto* entry = group->entries.first; entry != nullptr; entry = entry->next) {
      ASSERT_LT(i, list.index.Count());
      EXPECT_EQ(list.index[i], entry);
      EXPECT_EQ(entry->parent, group);
      ++i;
    }
  }
  EXPECT_EQ(i, displays);
  EXPECT_EQ(list.index.Count(), displays);
}

class QVDS_ModelTreatingTest : public QVDataSetTableTest {
 protected:
  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<void>(std::move(p)));
    return raw;
  }
  template <typename T>
  T* Kept() const {
    return static_cast<T*>(kept_.back().get());
  }

  // A real agent registry in place of the double, with a node for the
  // owner (type code and state as given).
  SQVAgentNode* InstallRegistryWithOwnerNode(int32_t typeCode) {
    registry_ = std::make_shared<SQVAgentRegistry>();
    EXPECT_EQ(registry_->Create(), 1);
    QVSetAgentRegistrySeam(registry_);
    auto* node = new SQVAgentNode;
    node->id = owner_->id;
    node->typeCode = typeCode;
    registry_->nodes.PushBack(node);
    return node;
  }

  SQVTreatPhase ReadPhase(CQVDS_3DModelTreatingData& ds, CQVAgent* reader) {
    SQVTreatPhase p{.phase = -9, .step = -9, .count = -9};
    EXPECT_EQ(ds.Read(kQVReqTreatPhase, &p, reader), 1);
    return p;
  }

  std::shared_ptr<SQVAgentRegistry> registry_;
  std::deque<std::shared_ptr<void>> kept_;
};

TEST_F(QVDS_ModelTreatingTest, EachClassAnswersItsCodesOnly) {
  {
    SCOPED_TRACE("data");
    auto ds = Create<CQVDS_3DModelTreatingData>("SA_3DMODELTREATING_1");
    EXPECT_EQ(ds->typeCode, kQVDSType3DModelTreatingData);
    const std::set<uint32_t> both = {kQVReqCalibRef,   kQVReqCalibRef2,   kQVReqProgress,
                                     kQVReqIdList,     kQVReqCalibStatus, kQVReqModelComputeParam,
                                     kQVReqTreatValue, kQVReqTreatResult, kQVReqResultList};
    std::set<uint32_t> read = both;
    read.insert({kQVReqTreatResultPtr, kQVReqTreatPhase, kQVReqResultListPtr});
    ExpectAnswers(ds->Items(), read, both);
  }
  {
    SCOPED_TRACE("exchange");
    auto ds = Create<CQVDS_3DModelTreatingExchange>("SA_3DMODELTREATING_1_EXCHANGE");
    EXPECT_EQ(ds->typeCode, kQVDSType3DModelTreatingExchange);
    ExpectAnswers(ds->Items(), {kQVReqTreatModel, kQVReqTreatModelPtr, kQVReqMeshSet, kQVReqMeshSetHead},
                  {kQVReqTreatModel, kQVReqMeshSet});
  }
}

TEST_F(QVDS_ModelTreatingTest, DataRequestTable) {
  using C = CQVDS_3DModelTreatingData;
  using Row = QVRequestRow<C>;
  const auto entries = [this](uint64_t n, uint64_t elementSize) {
    auto list = std::make_unique<CQVArrayT<SQVTreatResultEntry>>();
    for (uint64_t i = 0; i < n; ++i) list->Append()->words[0] = static_cast<int32_t>(i + 1);
    list->elementSize = elementSize;
    return static_cast<void*>(Keep(std::move(list)));
  };
  const std::vector<Row> rows = {
      {.name = "1 null restores -1, 7",
       .code = kQVReqCalibRef,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             ds.calibRef = {4, 1};
           },
       .check =
           [](C& ds) {
             EXPECT_EQ(ds.calibRef.id, -1);
             EXPECT_EQ(ds.calibRef.kind, 7);
           }},
      {.name = "98 null restores 100, 0, 10, 0",
       .code = kQVReqProgress,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             ds.progress = {1, 2, 3, 4};
           },
       .check =
           [](C& ds) {
             EXPECT_EQ(ds.progress.range, 100);
             EXPECT_EQ(ds.progress.value, 0);
             EXPECT_EQ(ds.progress.step, 10);
             EXPECT_EQ(ds.progress.position, 0);
           }},
      {.name = "177 copies the ids in",
       .code = kQVReqIdList,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             auto ids = std::make_unique<CQVArrayT<int32_t>>();
             for (int32_t v : {5, 6, 7}) *ids->Append() = v;
             return static_cast<void*>(Keep(std::move(ids)));
           },
       .check =
           [](C& ds) {
             ASSERT_EQ(ds.idList.Count(), 3u);
             EXPECT_EQ(ds.idList[2], 7);
           }},
      {.name = "177 null empties the ids",
       .code = kQVReqIdList,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup = [](C& ds) { *ds.idList.Append() = 1; },
       .check = [](C& ds) { EXPECT_EQ(ds.idList.Count(), 0u); }},
      {.name = "178 null restores the status record",
       .code = kQVReqCalibStatus,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup = [](C& ds) { ds.status.id = 12; },
       .check =
           [](C& ds) {
             SQVCalibStatus fresh;
             InitStatusRecord(&fresh);
             EXPECT_EQ(std::memcmp(&ds.status, &fresh, sizeof fresh), 0);
           }},
      {.name = "185 null restores the treatment defaults",
       .code = kQVReqModelComputeParam,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             ds.treatParam.bounds[0] = 3.0f;
             ds.treatParam.qCount = 9;
           },
       .check =
           [](C& ds) {
             EXPECT_EQ(ds.treatParam.bounds[0], -1000.0f);
             EXPECT_EQ(ds.treatParam.qCount, 1);
           }},
      {.name = "186 null gives 0",
       .code = kQVReqTreatValue,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup = [](C& ds) { ds.treatValue = 3; },
       .check = [](C& ds) { EXPECT_EQ(ds.treatValue, 0); }},
      {.name = "193 copies the value and the spaces out",
       .code = kQVReqTreatResult,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             ds.treatResult.value = int64_t{1} << 40;
             ds.treatResult.spaces.Append()->width = 640;
           },
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVTreatResult>())); },
       .check =
           [this](C& ds) {
             const auto* out = Kept<SQVTreatResult>();
             EXPECT_EQ(out->value, int64_t{1} << 40);
             ASSERT_EQ(out->spaces.Count(), 1u);
             EXPECT_EQ(out->spaces[0].width, 640);
             EXPECT_NE(out->spaces.buffer, ds.treatResult.spaces.buffer);
           }},
      {.name = "193 null releases both",
       .code = kQVReqTreatResult,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             ds.treatResult.value = 5;
             ds.treatResult.spaces.Append();
           },
       .check =
           [](C& ds) {
             EXPECT_EQ(ds.treatResult.value, 0);
             EXPECT_EQ(ds.treatResult.spaces.buffer, nullptr);
           }},
      {.name = "194 gives the result's address",
       .code = kQVReqTreatResultPtr,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [this] { return Slot(); },
       .check = [this](C& ds) { EXPECT_EQ(slots_.back(), static_cast<void*>(&ds.treatResult)); }},
      {.name = "202 without a registry node gives phase 6",
       .code = kQVReqTreatPhase,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             return static_cast<void*>(Keep(std::make_unique<SQVTreatPhase>(SQVTreatPhase{-1, -1, -1})));
           },
       .check =
           [this](C&) {
             const auto* p = Kept<SQVTreatPhase>();
             EXPECT_EQ(p->phase, 6);
             EXPECT_EQ(p->step, 0);
             EXPECT_EQ(p->count, 0);
           }},
      {.name = "202 is read only",
       .code = kQVReqTreatPhase,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = -1,
       .mask = 0},
      {.name = "203 copies the list in",
       .code = kQVReqResultList,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [entries] { return entries(4, sizeof(SQVTreatResultEntry)); },
       .check =
           [](C& ds) {
             ASSERT_EQ(ds.resultList.Count(), 4u);
             EXPECT_EQ(ds.resultList[3].words[0], 4);
           }},
      {.name = "203 of another element size fails and keeps the list",
       .code = kQVReqResultList,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = -1,
       .mask = 0,
       .setup = [](C& ds) { ds.resultList.Append()->words[0] = 77; },
       .buffer = [entries] { return entries(2, 8); }},
      {.name = "203 read into another element size fails",
       .code = kQVReqResultList,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = -1,
       .mask = 0,
       .buffer = [entries] { return entries(0, 16); }},
      {.name = "203 null empties the list",
       .code = kQVReqResultList,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup = [](C& ds) { ds.resultList.Append(); },
       .check = [](C& ds) { EXPECT_EQ(ds.resultList.Count(), 0u); }},
      {.name = "204 gives the list's address",
       .code = kQVReqResultListPtr,
       .dir = kQVItemRead,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [this] { return Slot(); },
       .check = [this](C& ds) { EXPECT_EQ(slots_.back(), static_cast<void*>(&ds.resultList)); }},
      {.name = "117 is not answered",
       .code = kQVReqChangeMask,
       .dir = kQVItemRead,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = -1,
       .mask = 0,
       .buffer = [this] { return Slot(); }},
  };
  RunTable<C>(rows, [this](const char* name) { return Create<C>(name); });
}

TEST_F(QVDS_ModelTreatingTest, ListOfAnotherElementSizeLeavesTheListAsItWas) {
  auto ds = Create<CQVDS_3DModelTreatingData>("SA_3DMODELTREATING_1");
  ds->resultList.Append()->words[0] = 77;
  CQVArrayT<SQVTreatResultEntry> other;
  other.Append();
  other.Append();
  other.elementSize = 8;
  EXPECT_EQ(ds->Write(kQVReqResultList, &other, other_.Get()), -1);
  ASSERT_EQ(ds->resultList.Count(), 1u);
  EXPECT_EQ(ds->resultList[0].words[0], 77);
  other.elementSize = sizeof(SQVTreatResultEntry);
}

// The phase of the owner's node: (activation, step, the two counters) ->
// (phase, step, count).
TEST_F(QVDS_ModelTreatingTest, PhaseTable) {
  struct Case {
    int32_t activation;
    int32_t step;
    SQVTreatPhase expected;
  };
  const Case cases[] = {
      {3, 7, {0, 0, 0}},   {0, 20, {0, 0, 0}},   {2, 0, {0, 0, 0}},  {2, 1, {1, 0, 0}},   {2, 2, {2, 1, 12}},
      {2, 7, {2, 6, 12}},  {2, 12, {2, 11, 12}}, {2, 13, {3, 0, 0}}, {2, 14, {4, 3, 40}}, {2, 16, {4, 3, 40}},
      {2, 18, {4, 3, 40}}, {2, 19, {5, 1, 2}},   {2, 20, {5, 2, 2}}, {2, 21, {0, 0, 0}},  {2, -1, {0, 0, 0}},
  };
  auto ds = Create<CQVDS_3DModelTreatingData>("SA_3DMODELTREATING_1");
  ds->iComputeStep = 3;
  ds->iComputeSteps = 40;
  SQVAgentNode* node = InstallRegistryWithOwnerNode(kQVType3DModelTreating);
  for (const Case& c : cases) {
    SCOPED_TRACE("activation " + std::to_string(c.activation) + ", step " + std::to_string(c.step));
    {
      const CQVHold hold(registry_->lock, 1, 30'000);
      ASSERT_TRUE(hold.Held());
      node->activation = c.activation;
      node->step = c.step;
    }
    for (CQVAgent* reader : {owner_.Get(), other_.Get()}) {
      const SQVTreatPhase p = ReadPhase(*ds, reader);
      EXPECT_EQ(p.phase, c.expected.phase);
      EXPECT_EQ(p.step, c.expected.step);
      EXPECT_EQ(p.count, c.expected.count);
    }
  }
}

// The owner ended (no node), is no treatment agent, or the registry is held
// by a writer: phase 6, and the read does not wait for the registry.
TEST_F(QVDS_ModelTreatingTest, PhaseSixWhenTheOwnerCannotBeLookedUp) {
  auto ds = Create<CQVDS_3DModelTreatingData>("SA_3DMODELTREATING_1");
  SQVAgentNode* node = InstallRegistryWithOwnerNode(kQVTypeRoundCaveCalib);
  node->activation = 2;
  node->step = 7;
  EXPECT_EQ(ReadPhase(*ds, other_.Get()).phase, 6) << "not a treatment agent";

  {
    const CQVHold hold(registry_->lock, 1, 30'000);
    node->typeCode = kQVType3DModelTreating;
  }
  EXPECT_EQ(ReadPhase(*ds, other_.Get()).phase, 2);

  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread writer([&] {
    const CQVHold hold(registry_->lock, 1, 30'000);
    held = hold.Held();
    while (!release) std::this_thread::yield();
  });
  ASSERT_TRUE(QVEventually([&] { return held.load(); }));
  const SQVTreatPhase busy = ReadPhase(*ds, other_.Get());
  release = true;
  writer.join();
  EXPECT_EQ(busy.phase, 6) << "registry not had";
  EXPECT_EQ(busy.step, 0);
  EXPECT_EQ(busy.count, 0);

  {
    const CQVHold hold(registry_->lock, 1, 30'000);
    registry_->nodes.Remove(node);
  }
  EXPECT_EQ(ReadPhase(*ds, other_.Get()).phase, 6) << "owner ended";
}

TEST_F(QVDS_ModelTreatingTest, CreateSetsTheProgressAndCloseRestoresEveryItem) {
  auto ds = Create<CQVDS_3DModelTreatingData>("SA_3DMODELTREATING_1");
  EXPECT_EQ(ds->progress.range, 100);
  EXPECT_EQ(ds->progress.step, 10);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1) << e;
  ds->calibRef.id = 3;
  ds->calibRef2.kind = 1;
  ds->progress.value = 50;
  *ds->idList.Append() = 4;
  ds->status.id = 8;
  ds->treatParam.qCount = 6;
  ds->treatValue = 2;
  ds->treatResult.value = 9;
  ds->treatResult.spaces.Append();
  ds->resultList.Append();
  ASSERT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->calibRef.id, -1);
  EXPECT_EQ(ds->calibRef2.kind, 7);
  EXPECT_EQ(ds->progress.value, 0);
  EXPECT_EQ(ds->progress.range, 100);
  EXPECT_EQ(ds->idList.buffer, nullptr);
  SQVCalibStatus fresh;
  InitStatusRecord(&fresh);
  EXPECT_EQ(std::memcmp(&ds->status, &fresh, sizeof fresh), 0);
  EXPECT_EQ(ds->treatParam.qCount, 1);
  EXPECT_EQ(ds->treatValue, 0);
  EXPECT_EQ(ds->treatResult.value, 0);
  EXPECT_EQ(ds->treatResult.spaces.buffer, nullptr);
  EXPECT_EQ(ds->resultList.buffer, nullptr);
}

TEST_F(QVDS_ModelTreatingTest, ExchangeRequestTable) {
  using C = CQVDS_3DModelTreatingExchange;
  using Row = QVRequestRow<C>;
  // A mesh with a name, two sub-meshes, three indices, four vertices and
  // one colour.
  const auto mesh = [this] {
    auto m = std::make_unique<SQVMesh>();
    std::strcpy(m->name, "dome.obj");
    m->cullMode = 2;
    m->subMeshes.Append();
    m->subMeshes.Append();
    for (uint32_t i : {0u, 1u, 2u}) *m->indices.Append() = i;
    for (int i = 0; i < 4; ++i) m->vertices.Append()->x = static_cast<float>(i);
    *m->colours.Append() = 0xFF00FF00u;
    return Keep(std::move(m));
  };
  const std::vector<Row> rows = {
      {.name = "187 copies the model in",
       .code = kQVReqTreatModel,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [mesh] { return static_cast<void*>(mesh()); },
       .check =
           [](C& ds) {
             EXPECT_STREQ(ds.model.name, "dome.obj");
             EXPECT_EQ(ds.model.cullMode, 2);
             EXPECT_EQ(ds.model.subMeshes.Count(), 2u);
             EXPECT_EQ(ds.model.indices.Count(), 3u);
             ASSERT_EQ(ds.model.vertices.Count(), 4u);
             EXPECT_EQ(ds.model.vertices[3].x, 3.0f);
             EXPECT_EQ(ds.model.colours.Count(), 1u);
           }},
      {.name = "187 stops at the first array it cannot copy",
       .code = kQVReqTreatModel,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = -1,
       .mask = 0,
       .buffer =
           [mesh] {
             SQVMesh* m = mesh();
             m->vertices.elementSize = 12;
             return static_cast<void*>(m);
           }},
      {.name = "187 null resets the model",
       .code = kQVReqTreatModel,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             std::strcpy(ds.model.name, "x");
             ds.model.vertices.Append();
           },
       .check =
           [](C& ds) {
             EXPECT_EQ(ds.model.name[0], '\0');
             EXPECT_EQ(ds.model.vertices.buffer, nullptr);
             EXPECT_EQ(ds.model.prefixSize, kQVMeshPrefixSize);
           }},
      {.name = "187 copies the model out",
       .code = kQVReqTreatModel,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             ds.model.cullMode = 3;
             *ds.model.indices.Append() = 9;
           },
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVMesh>())); },
       .check =
           [this](C&) {
             const auto* out = Kept<SQVMesh>();
             EXPECT_EQ(out->cullMode, 3);
             ASSERT_EQ(out->indices.Count(), 1u);
             EXPECT_EQ(out->indices[0], 9u);
           }},
      {.name = "188 gives the model's address",
       .code = kQVReqTreatModelPtr,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer = [this] { return Slot(); },
       .check = [this](C& ds) { EXPECT_EQ(slots_.back(), static_cast<void*>(&ds.model)); }},
      {.name = "188 is read only",
       .code = kQVReqTreatModelPtr,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = -1,
       .mask = 0},
      {.name = "189 of an empty set gives an empty record",
       .code = kQVReqMeshSet,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .buffer =
           [this] {
             auto list = std::make_unique<SQVTreatDisplayList>();
             FillDisplays(*list, {2, 3});
             return static_cast<void*>(Keep(std::move(list)));
           },
       .check =
           [this](C&) {
             const auto* out = Kept<SQVTreatDisplayList>();
             EXPECT_EQ(out->nodes.Count(), 0);
             EXPECT_EQ(out->index.Count(), 0u);
             const SQVTreatDisplayListHead zero{};
             EXPECT_EQ(std::memcmp(&out->plain, &zero, sizeof zero), 0);
           }},
      {.name = "189 copies the set in, linked into the data set",
       .code = kQVReqMeshSet,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = [](C& ds) { FillDisplays(ds.meshSet, {4}); },
       .buffer =
           [this] {
             auto list = std::make_unique<SQVTreatDisplayList>();
             FillDisplays(*list, {1, 0, 3});
             return static_cast<void*>(Keep(std::move(list)));
           },
       .check =
           [this](C& ds) {
             const auto* in = Kept<SQVTreatDisplayList>();
             ExpectLinkedInto(ds.meshSet, 4);
             ASSERT_EQ(ds.meshSet.nodes.Count(), 3);
             for (uint64_t i = 0; i < 4; ++i) {
               EXPECT_EQ(ds.meshSet.index[i]->data.id, in->index[i]->data.id);
               EXPECT_NE(ds.meshSet.index[i], in->index[i]);
             }
             EXPECT_EQ(ds.meshSet.plain.words[3], 4);
           }},
      {.name = "189 copies the set out, linked into the caller's record",
       .code = kQVReqMeshSet,
       .dir = kQVItemRead,
       .caller = QVCaller::kOwner,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup =
           [](C& ds) {
             FillDisplays(ds.meshSet, {2, 2, 1});
           },
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVTreatDisplayList>())); },
       .check =
           [this](C& ds) {
             const auto* out = Kept<SQVTreatDisplayList>();
             ExpectLinkedInto(*out, 5);
             for (uint64_t i = 0; i < 5; ++i) {
               EXPECT_NE(out->index[i], ds.meshSet.index[i]);
               EXPECT_EQ(out->index[i]->data.id, static_cast<int32_t>(10 + i));
             }
           }},
      {.name = "189 null clears the set",
       .code = kQVReqMeshSet,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = 1,
       .mask = 0,
       .setup = [](C& ds) { FillDisplays(ds.meshSet, {2}); },
       .check =
           [](C& ds) {
             EXPECT_EQ(ds.meshSet.nodes.Count(), 0);
             EXPECT_EQ(ds.meshSet.index.buffer, nullptr);
             EXPECT_EQ(ds.meshSet.plain.words[0], 0);
           }},
      {.name = "190 gives the head's first eight bytes",
       .code = kQVReqMeshSetHead,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = 1,
       .mask = 0,
       .setup = [](C& ds) { FillDisplays(ds.meshSet, {1}); },
       .buffer =
           [this] {
             auto words = std::make_unique<std::array<int32_t, 3>>();
             *words = {-1, -1, -1};
             return static_cast<void*>(Keep(std::move(words)));
           },
       .check =
           [this](C&) {
             const auto* words = Kept<std::array<int32_t, 3>>();
             EXPECT_EQ((*words)[0], 1);
             EXPECT_EQ((*words)[1], 2);
             EXPECT_EQ((*words)[2], -1) << "only eight bytes";
           }},
      {.name = "190 is read only",
       .code = kQVReqMeshSetHead,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true,
       .result = -1,
       .mask = 0},
  };
  RunTable<C>(rows, [this](const char* name) { return Create<C>(name); });
}

TEST_F(QVDS_ModelTreatingTest, FailedModelCopyKeepsThePartsBeforeIt) {
  auto ds = Create<CQVDS_3DModelTreatingExchange>("SA_3DMODELTREATING_1_EXCHANGE");
  SQVMesh in;
  std::strcpy(in.name, "wall.3ds");
  in.subMeshes.Append();
  *in.indices.Append() = 4;
  in.vertices.Append();
  in.vertices.elementSize = 12;
  EXPECT_EQ(ds->Write(kQVReqTreatModel, &in, other_.Get()), -1);
  EXPECT_STREQ(ds->model.name, "wall.3ds");
  EXPECT_EQ(ds->model.subMeshes.Count(), 1u);
  EXPECT_EQ(ds->model.indices.Count(), 1u);
  EXPECT_EQ(ds->model.vertices.Count(), 0u);
  in.vertices.elementSize = sizeof(SQVMeshVertex);
}

TEST_F(QVDS_ModelTreatingTest, DestroyEmptiesTheExchangeAndCloseKeepsIt) {
  auto ds = Create<CQVDS_3DModelTreatingExchange>("SA_3DMODELTREATING_1_EXCHANGE");
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1) << e;
  ds->model.vertices.Append();
  FillDisplays(ds->meshSet, {2});
  ASSERT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->model.vertices.Count(), 1u);
  EXPECT_EQ(ds->meshSet.index.Count(), 2u);
  ASSERT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->model.vertices.buffer, nullptr);
  EXPECT_EQ(ds->meshSet.nodes.Count(), 0);
  EXPECT_EQ(ds->meshSet.index.buffer, nullptr);
}

}  // namespace
