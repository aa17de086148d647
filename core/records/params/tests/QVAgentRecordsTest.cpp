// Records of the calibration and presentation agents: named items,
// device-view entries, the 3D-model treatment, the export definition, their
// list instances and the control data 39, 42, 43, 44 and 46.

#include "core/records/params/QVAgentRecords.h"
#include "core/records/params/QVExportTaskDef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/records/params/QVAgentParams.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

// A control record of type with its init buffer; released on destruction.
struct CtrlRecord {
  SQVUMA_GUICtrlData r{};
  explicit CtrlRecord(uint32_t type) { EXPECT_EQ(r.CreateInitBuffer(type, nullptr, 0), 1); }
  ~CtrlRecord() { QVDestroy(&r); }
  int32_t I32(size_t offset) const {
    int32_t v;
    std::memcpy(&v, r.initBuffer + offset, 4);
    return v;
  }
  void Set(size_t offset, int32_t v) { std::memcpy(r.initBuffer + offset, &v, 4); }
};

SQVModelPoseParameter3D ValidPose(double eyeX) {
  SQVModelPoseParameter3D pose;
  pose.bFilled = 1;
  pose.width = 1920.0;
  pose.height = 1080.0;
  pose.ViewSize = {1.6, 0.9};
  pose.EyePoint.X = eyeX;
  pose.Center = {0.5, 0.5};
  return pose;
}

TEST(QVAgentRecordsTest, NamedItemDefaultsAndCopy) {
  SQVNamedItem source;
  EXPECT_EQ(source.plainSize, 88u);
  EXPECT_EQ(source.values[0], 47);
  EXPECT_EQ(source.values[1], -1);
  EXPECT_EQ(source.values[2], -1);
  EXPECT_EQ(source.kind, 5);
  EXPECT_EQ(source.name[0], '\0');
  EXPECT_EQ(source.records.elementSize, 960u);
  EXPECT_EQ(source.bytes.elementSize, 1u);
  EXPECT_EQ(source.records.buffer, nullptr);

  std::strcpy(source.name, "Show A");
  source.kind = 4;
  source.values[1] = 12;
  SQVNamedItemRecord rec{};
  rec.data[959] = 9;
  ASSERT_NE(source.records.Append(&rec), nullptr);
  const uint8_t b = 0x5A;
  ASSERT_NE(source.bytes.Append(&b), nullptr);

  SQVNamedItem target;
  ASSERT_EQ(QVCopyNamedItem(&target, &source), 1);
  EXPECT_STREQ(target.name, "Show A");
  EXPECT_EQ(target.kind, 4);
  EXPECT_EQ(target.values[1], 12);
  ASSERT_EQ(target.records.count, 1u);
  EXPECT_NE(target.records.buffer, source.records.buffer);
  EXPECT_EQ(target.records[0].data[959], 9);
  ASSERT_EQ(target.bytes.count, 1u);
  EXPECT_EQ(target.bytes[0], 0x5A);
  EXPECT_EQ(QVCopyNamedItem(nullptr, &source), 0);
  EXPECT_EQ(QVCopyNamedItem(&target, nullptr), 0);

  EXPECT_EQ(QVInitNamedItem(&target), &target);
  EXPECT_EQ(target.kind, 5);
  EXPECT_EQ(target.records.count, 0u);
  EXPECT_EQ(target.records.buffer, nullptr);
  EXPECT_EQ(QVInitNamedItem(nullptr), nullptr);
}

TEST(QVAgentRecordsTest, DeviceViewEntryDefaultsResetAndCopy) {
  const SQVImageDeviceModeDefinition defaults{};
  SQVDeviceViewEntry e;
  EXPECT_EQ(e.id, -1);
  EXPECT_EQ(e.kind, 5);
  EXPECT_EQ(e.plainSize, sizeof(SQVDeviceViewPlain));
  EXPECT_EQ(std::memcmp(&e.mode, &defaults, sizeof(defaults)), 0);
  EXPECT_EQ(e.warpGrid.tPtTopo, kQVPtTopoNone);

  e.id = 3;
  e.kind = 1;
  e.block[463] = 7;
  e.mode.iMode = 4;
  std::strcpy(e.name, "cam");
  ASSERT_EQ(e.warpGrid.MakeDefault(1.5f, 2, 0, 3, 4), 1);

  SQVDeviceViewEntry copy;
  ASSERT_EQ(copy.CopyFrom(e), 1);
  EXPECT_EQ(copy.id, 3);
  EXPECT_EQ(copy.block[463], 7);
  EXPECT_EQ(copy.mode.iMode, 4);
  EXPECT_STREQ(copy.name, "cam");
  EXPECT_EQ(copy.warpGrid.points.count, 12u);
  EXPECT_NE(copy.warpGrid.points.buffer, e.warpGrid.points.buffer);

  e.Reset();
  EXPECT_EQ(e.id, -1);
  EXPECT_EQ(e.kind, 5);
  EXPECT_EQ(e.block[463], 0);
  EXPECT_EQ(e.name[0], '\0');
  EXPECT_EQ(std::memcmp(&e.mode, &defaults, sizeof(defaults)), 0);
  EXPECT_EQ(e.warpGrid.points.count, 0u);
  EXPECT_EQ(e.warpGrid.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(e.warpGrid.viewRatio, 1.0f);

  copy.ReleaseGrid();
  EXPECT_EQ(copy.warpGrid.points.buffer, nullptr);
}

TEST(QVAgentRecordsTest, DeviceViewListFindOrAdd) {
  SQVDeviceViewList list;
  int32_t added = -7;
  struct Refused {
    int32_t id, kind;
  };
  for (const Refused& r : {Refused{1, 5}, Refused{-1, 0}, Refused{1, -1}}) {
    added = -7;
    EXPECT_EQ(list.FindOrAdd(&added, r.id, r.kind, "x"), nullptr);
    EXPECT_EQ(added, 0);
  }
  EXPECT_EQ(list.count, 0);

  SQVDeviceViewEntry* a = list.FindOrAdd(&added, 2, 0, "first");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(a->id, 2);
  EXPECT_EQ(a->kind, 0);
  EXPECT_STREQ(a->name, "first");
  SQVDeviceViewEntry* b = list.FindOrAdd(&added, 2, 4, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(b->name[0], '\0');
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.last, b);

  // Found: the flag stays 0; a name given replaces the entry's, cut at 71.
  EXPECT_EQ(list.FindOrAdd(&added, 2, 0, nullptr), a);
  EXPECT_EQ(added, 0);
  EXPECT_STREQ(a->name, "first");
  const std::string longName(100, 'n');
  EXPECT_EQ(list.FindOrAdd(&added, 2, 0, longName.c_str()), a);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(std::string(a->name), std::string(71, 'n'));
  EXPECT_EQ(list.FindOrAdd(nullptr, 2, 4, "second"), b);
  EXPECT_STREQ(b->name, "second");
  EXPECT_EQ(list.count, 2);
}

TEST(QVAgentRecordsTest, ModelComputeOptionsFromControlData) {
  struct Case {
    int32_t contourQ, search, angle;
    int32_t wantContourQ, wantSearch, wantAngle;
  };
  const Case cases[] = {
      {3, 0, -2, 8, 1, 1},        {0, 5, 0, 8, 5, 1},
      {-5, -3, 45, 8, -3, 45},  // a negative contour count is raised too
      {INT32_MIN, 2, 1, 8, 2, 1}, {9, 1, 90, 9, 1, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contourQ);
    SQVModelComputeParam p;
    p.idModel = 11;
    CtrlRecord rec(kQVGUICtrlModelComputeOptions);
    ASSERT_EQ(p.ToCtrlData(&rec.r), 1);
    rec.Set(264, 17);
    rec.Set(268, 0x7FFFF);
    rec.Set(272, c.contourQ);
    rec.Set(276, c.angle);
    rec.Set(280, c.search);
    std::strcpy(reinterpret_cast<char*>(rec.r.initBuffer + 4), "/models/hall.obj");
    int32_t unchanged = -1;
    ASSERT_EQ(p.FromCtrlData(&unchanged, &rec.r), 1);
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(p.options.maxSmallHoleContourQ, c.wantContourQ);
    EXPECT_EQ(p.options.smallHoleSearchSz, c.wantSearch);
    EXPECT_EQ(p.options.smallHoleDetectAngle, c.wantAngle);
    EXPECT_EQ(p.qCount, 17);
    EXPECT_EQ(p.fOptions, 0x3FF);
    EXPECT_STREQ(p.filePath2, "/models/hall.obj");
  }
}

TEST(QVAgentRecordsTest, ModelComputeControlDataRoundTripAndRefusals) {
  SQVModelComputeParam p;
  p.bTreatment = 1;
  p.idModel = 4;
  std::strcpy(p.filePath1, "/a/one.obj");
  std::strcpy(p.filePath2, "/b/two.obj");
  p.qCount = 6;
  p.fOptions = 0x21;
  p.options.maxSmallHoleContourQ = 12;
  p.options.smallHoleSearchSz = 3;
  p.options.smallHoleDetectAngle = 30;

  CtrlRecord t43(kQVGUICtrlModelCompute);
  CtrlRecord t44(kQVGUICtrlModelComputeOptions);
  ASSERT_EQ(QVCreateWorkBuffer(&t44.r, 8, nullptr), 1);
  ASSERT_EQ(p.ToCtrlData(&t43.r), 1);
  ASSERT_EQ(p.ToCtrlData(&t44.r), 1);
  EXPECT_EQ(t44.r.workBuffer, nullptr);
  EXPECT_EQ(t43.I32(0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(t43.r.initBuffer + 4), "/a/one.obj");
  EXPECT_EQ(t44.I32(0), 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(t44.r.initBuffer + 4), "/b/two.obj");
  EXPECT_EQ(t44.I32(264), 6);
  EXPECT_EQ(t44.I32(268), 0x21);
  EXPECT_EQ(t44.I32(272), 12);
  EXPECT_EQ(t44.I32(276), 30);
  EXPECT_EQ(t44.I32(280), 3);

  SQVModelComputeParam q;
  q.idModel = 4;
  int32_t unchanged = -1;
  ASSERT_EQ(q.FromCtrlData(&unchanged, &t43.r), 1);
  EXPECT_EQ(unchanged, 1);
  ASSERT_EQ(q.FromCtrlData(&unchanged, &t44.r), 1);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(q.bTreatment, 1);
  EXPECT_STREQ(q.filePath1, "/a/one.obj");
  EXPECT_STREQ(q.filePath2, "/b/two.obj");
  EXPECT_EQ(std::memcmp(&q.options, &p.options, sizeof(p.options)), 0);

  // Treatment flag 2: stored 0, flag 0.
  t43.Set(0, 2);
  ASSERT_EQ(q.FromCtrlData(&unchanged, &t43.r), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(q.bTreatment, 0);
  t43.Set(0, -1);
  ASSERT_EQ(q.FromCtrlData(&unchanged, &t43.r), 1);
  EXPECT_EQ(q.bTreatment, 0);

  // Another model id: flag 0, the record's id stays.
  t44.Set(0, 5);
  ASSERT_EQ(q.FromCtrlData(&unchanged, &t44.r), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(q.idModel, 4);

  // Paths without their end mark inside 260 bytes are refused.
  t43.Set(0, 1);
  std::memset(t43.r.initBuffer + 4, 'x', 260);
  ASSERT_EQ(q.FromCtrlData(&unchanged, &t43.r), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_STREQ(q.filePath1, "/a/one.obj");
  t44.Set(0, 4);
  std::memset(t44.r.initBuffer + 4, 'y', 260);
  ASSERT_EQ(q.FromCtrlData(&unchanged, &t44.r), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_STREQ(q.filePath2, "/b/two.obj");

  // Missing record, another type.
  EXPECT_EQ(q.FromCtrlData(&unchanged, nullptr), 0);
  CtrlRecord other(45);
  EXPECT_EQ(q.FromCtrlData(&unchanged, &other.r), -1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(p.ToCtrlData(&other.r), -1);
  EXPECT_EQ(p.ToCtrlData(nullptr), 0);
}

TEST(QVAgentRecordsTest, PoseAndTripleControlData) {
  const SQVModelPoseParameter3D pose = ValidPose(2.5);
  SQVUMA_PerspViewProjectPoseParam expected;
  ASSERT_EQ(pose.ToPerspViewPose(&expected), 1);

  CtrlRecord r42(kQVGUICtrlCameraPose);
  EXPECT_EQ(r42.r.initSize, 272u);
  ASSERT_EQ(QVCreateWorkBuffer(&r42.r, 4, nullptr), 1);
  ASSERT_EQ(QVCameraPoseToCtrlData(&r42.r, &pose), 1);
  EXPECT_EQ(r42.r.workBuffer, nullptr);
  EXPECT_EQ(std::memcmp(r42.r.initBuffer, &expected, 272), 0);
  EXPECT_EQ(r42.I32(0), 1);

  const SQVModelPoseParameter3D invalid;
  ASSERT_EQ(QVCameraPoseToCtrlData(&r42.r, &invalid), 1);
  const std::vector<uint8_t> zeros(272, 0);
  EXPECT_EQ(std::memcmp(r42.r.initBuffer, zeros.data(), 272), 0);

  CtrlRecord r39(kQVGUICtrlTriple);
  const int32_t triple[3] = {7, -8, 9};
  EXPECT_EQ(QVCameraPoseToCtrlData(&r39.r, &pose), -1);
  EXPECT_EQ(QVCameraPoseToCtrlData(nullptr, &pose), 0);
  ASSERT_EQ(QVTripleToCtrlData(&r39.r, triple), 1);
  EXPECT_EQ(r39.I32(0), 7);
  EXPECT_EQ(r39.I32(4), -8);
  EXPECT_EQ(r39.I32(8), 9);
  EXPECT_EQ(QVTripleToCtrlData(&r42.r, triple), -1);
  EXPECT_EQ(QVTripleToCtrlData(&r39.r, nullptr), 0);
}

TEST(QVAgentRecordsTest, NewTreatmentItemAndGroupDefaults) {
  auto item = std::make_unique<SQVModelTreatItem>();
  EXPECT_EQ(item->id, -1);
  EXPECT_EQ(item->entry.PrjInfo.resID, 0) << "the entry is all zero";
  EXPECT_EQ(item->entry.CamInfo.resID, 0);
  EXPECT_EQ(item->entry.uidCompoundDS, 0);
  for (float s : item->scales) EXPECT_EQ(s, 1.0f);
  EXPECT_EQ(item->pose.bFilled, 0);
  EXPECT_EQ(item->intrinsics.fx, 0.0f);
  EXPECT_EQ(item->plainSize, sizeof(SQVModelTreatItemPlain));

  auto group = std::make_unique<SQVModelTreatGroup>();
  EXPECT_EQ(group->id, -1);
  EXPECT_EQ(group->kind, 5);
  EXPECT_EQ(group->entry.PrjInfo.resID, 0);
  EXPECT_EQ(group->items.count, 0);
}

// A set of two groups whose items are also in the flat table.
std::unique_ptr<SQVModelTreatSet> MakeSet() {
  auto set = std::make_unique<SQVModelTreatSet>();
  const char* names[] = {"left", "centre", "right"};
  for (int g = 0; g < 2; ++g) {
    auto* group = new SQVModelTreatGroup;
    group->id = g;
    set->groups.Append(group);
  }
  for (int i = 0; i < 3; ++i) {
    auto* item = new SQVModelTreatItem;
    item->id = 10 + i;
    std::strcpy(item->name, names[i]);
    const std::u16string desc = u"Projector " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    std::memcpy(item->entry.PrjInfo.descStr, desc.data(), desc.size() * 2);
    item->intrinsics = {1920, 1200, 1500.0f + i, 1501.0f, 960.0f, 600.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f};
    item->pose = ValidPose(i);
    (i < 2 ? set->groups.first : set->groups.last)->items.Append(item);
    SQVModelTreatItem* slot = item;
    EXPECT_EQ(set->items.Append(slot), 1);
  }
  return set;
}

TEST(QVAgentRecordsTest, TreatmentSetFindItem) {
  auto set = MakeSet();
  struct Case {
    int32_t id;
    const char* name;
    int32_t result, index;
  };
  const Case cases[] = {
      {11, "centre", 1, 1}, {12, "right", 1, 2}, {11, "left", 0, -1},
      {10, "lef", 0, -1},   {-1, "left", 0, -1}, {10, nullptr, 0, -1},
  };
  for (const Case& c : cases) {
    int32_t index = 99;
    EXPECT_EQ(set->FindItem(&index, c.id, c.name), c.result) << c.id;
    EXPECT_EQ(index, c.index) << c.id;
  }
}

TEST(QVAgentRecordsTest, TreatmentSetControlData) {
  auto set = MakeSet();
  // A table slot without an item gives no entry.
  SQVModelTreatItem* none = nullptr;
  ASSERT_EQ(set->items.Append(none), 1);

  CtrlRecord rec(kQVGUICtrlModelTreatSet);
  ASSERT_EQ(set->ToCtrlData(&rec.r), 1);
  EXPECT_EQ(rec.I32(0), 3);
  ASSERT_GE(rec.r.workSize, 4u * 716u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* e = rec.r.workBuffer + i * 716;
    const SQVModelTreatItem* item = set->items[static_cast<uint64_t>(i)];
    int32_t v;
    std::memcpy(&v, e + 0, 4);
    EXPECT_EQ(v, 0);
    std::memcpy(&v, e + 4, 4);
    EXPECT_EQ(v, 10 + i);
    EXPECT_EQ(std::memcmp(e + 8, item->entry.PrjInfo.descStr, 256), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 264), item->name);
    uint8_t panel[108];
    ASSERT_EQ(QVLensPanelFromIntrinsics(&item->intrinsics, panel), 1);
    EXPECT_EQ(std::memcmp(e + 336, panel, 108), 0);
    std::memcpy(&v, e + 336 + 64, 4);
    EXPECT_EQ(v, 1920);
    SQVUMA_PerspViewProjectPoseParam pose;
    ASSERT_EQ(item->pose.ToPerspViewPose(&pose), 1);
    EXPECT_EQ(std::memcmp(e + 444, &pose, 272), 0);
  }

  set->Release();
  EXPECT_EQ(set->items.buffer, nullptr);
  EXPECT_EQ(set->groups.count, 0);
  ASSERT_EQ(set->ToCtrlData(&rec.r), 1);
  EXPECT_EQ(rec.I32(0), 0);
  EXPECT_EQ(rec.r.workBuffer, nullptr);
  CtrlRecord other(45);
  EXPECT_EQ(set->ToCtrlData(&other.r), -1);
  EXPECT_EQ(set->ToCtrlData(nullptr), 0);

  set = MakeSet();
  std::strcpy(set->text, "job");
  set->value = 9;
  set->Reset();
  EXPECT_EQ(set->text[0], '\0');
  EXPECT_EQ(set->value, 0u);
  EXPECT_EQ(set->items.count, 0u);
  EXPECT_EQ(set->groups.first, nullptr);
}

TEST(QVAgentRecordsTest, ExportDefinitionResetGivesTaskDefaults) {
  SQVExportDefinitionSet def;
  def.bLoaded = 1;
  std::strcpy(def.strFileName, "/exports/hall.qve");
  def.request.qGridDimX = 5;
  def.main.fGammaCorr = 2.2f;
  SQVExportTaskEntry entry{};
  ASSERT_NE(def.entries.Append(&entry), nullptr);
  SQVTransferTaskDef task{};
  ASSERT_NE(def.transfers.Append(&task), nullptr);
  def.Reset();
  EXPECT_EQ(def.bLoaded, 0u);
  EXPECT_EQ(def.strFileName[0], '\0');
  EXPECT_EQ(def.entries.count, 0u);
  EXPECT_EQ(def.transfers.count, 0u);
  for (const SQVExportTaskDef* t : {&def.main, &def.request}) {
    EXPECT_EQ(t->qGridDimX, 21);
    EXPECT_EQ(t->qGridDimY, 21);
    EXPECT_EQ(t->fGammaCorr, 1.0f);
    EXPECT_EQ(t->tConvert, 2);
    EXPECT_EQ(t->source.tSource, 5);
    EXPECT_EQ(t->source.id, -1);
  }
  def.Release();
  EXPECT_EQ(def.entries.buffer, nullptr);
  EXPECT_EQ(def.transfers.buffer, nullptr);
}

// ---------------------------------------------------------------------------
// Assign of the list instances: the target's nodes are reused in order,
// missing ones made, surplus ones deleted, and the copies are deep.

template <typename List>
struct ListTraits;

template <>
struct ListTraits<SQVNamedItemList> {
  using Node = SQVNamedItem;
  static Node* Make(int32_t key) {
    auto* n = new Node;
    n->values[0] = key;
    const uint8_t b = static_cast<uint8_t>(key);
    EXPECT_NE(n->bytes.Append(&b), nullptr);
    return n;
  }
  static int32_t Key(const Node& n) { return n.values[0]; }
  static const void* Owned(const Node& n) { return n.bytes.buffer; }
};

template <>
struct ListTraits<SQVDeviceViewList> {
  using Node = SQVDeviceViewEntry;
  static Node* Make(int32_t key) {
    auto* n = new Node;
    n->id = key;
    EXPECT_EQ(n->warpGrid.MakeDefault(1.0f, 2, 0, 2, 2 + static_cast<uint32_t>(key % 3)), 1);
    return n;
  }
  static int32_t Key(const Node& n) { return n.id; }
  static const void* Owned(const Node& n) { return n.warpGrid.points.buffer; }
};

template <>
struct ListTraits<SQVModelTreatItemList> {
  using Node = SQVModelTreatItem;
  static Node* Make(int32_t key) {
    auto* n = new Node;
    n->id = key;
    n->scales[3] = static_cast<float>(key);
    return n;
  }
  static int32_t Key(const Node& n) {
    EXPECT_EQ(n.scales[3], static_cast<float>(n.id)) << "the plain part travels whole";
    return n.id;
  }
  static const void* Owned(const Node&) { return nullptr; }
};

template <>
struct ListTraits<SQVModelTreatGroupList> {
  using Node = SQVModelTreatGroup;
  static Node* Make(int32_t key) {
    auto* n = new Node;
    n->id = key;
    for (int i = 0; i < key % 3 + 1; ++i) {
      auto* item = new SQVModelTreatItem;
      item->id = key * 10 + i;
      n->items.Append(item);
    }
    return n;
  }
  static int32_t Key(const Node& n) {
    EXPECT_EQ(n.items.count, n.id % 3 + 1);
    return n.items.last->id / 10;
  }
  static const void* Owned(const Node& n) { return n.items.first; }
};

template <typename List>
class QVAgentRecordListTest : public ::testing::Test {};

using AgentLists =
    ::testing::Types<SQVNamedItemList, SQVDeviceViewList, SQVModelTreatItemList, SQVModelTreatGroupList>;
TYPED_TEST_SUITE(QVAgentRecordListTest, AgentLists);

TYPED_TEST(QVAgentRecordListTest, AssignReusesNodesAndCopiesDeeply) {
  using T = ListTraits<TypeParam>;
  for (const auto& [sourceCount, targetCount] : {std::pair{3, 5}, std::pair{4, 1}, std::pair{0, 2}}) {
    SCOPED_TRACE(testing::Message() << sourceCount << " into " << targetCount);
    TypeParam source;
    for (int i = 0; i < sourceCount; ++i) source.Append(T::Make(i + 1));
    TypeParam target;
    std::vector<const typename T::Node*> before;
    for (int i = 0; i < targetCount; ++i) {
      auto* n = T::Make(90 + i);
      before.push_back(n);
      target.Append(n);
    }
    ASSERT_TRUE(target.Assign(source));
    EXPECT_EQ(target.count, sourceCount);
    EXPECT_EQ(target.cursor, target.first);
    int i = 0;
    const auto* s = source.first;
    for (const auto* t = target.first; t != nullptr; t = t->next, s = s->next, ++i) {
      ASSERT_NE(s, nullptr);
      if (i < targetCount) {
        EXPECT_EQ(t, before[static_cast<size_t>(i)]) << "reused in place";
      }
      EXPECT_EQ(T::Key(*t), i + 1);
      if (T::Owned(*s) != nullptr) {
        EXPECT_NE(T::Owned(*t), T::Owned(*s));
      }
    }
    EXPECT_EQ(i, sourceCount);
    EXPECT_EQ(s, nullptr);
    if (sourceCount == 0) {
      EXPECT_EQ(target.first, nullptr);
      EXPECT_EQ(target.last, nullptr);
    } else {
      EXPECT_EQ(target.last->next, nullptr);
    }
  }
}

}  // namespace
