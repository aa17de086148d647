// The progress log of a network calibration: building the step tree from
// the step tables, selecting steps, the copy into another list and the
// control data of type 36 the front end reads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/records/datasets/QVProgressLog.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/sync/QVClock.h"

namespace {

// The top-level entries of table 2 (bChild 0).
constexpr int32_t kTopLevel[] = {0, 1, 2, 3, 6, 11};

void Build(SQVProgressLog& log, int32_t number, int32_t depth) {
  ASSERT_EQ(log.Reset(number), 1);
  const SQVProgressStepTable* table = QVGetProgressStepTable(number);
  for (int32_t step : kTopLevel) {
    SQVProgressNode* node = nullptr;
    ASSERT_EQ(log.AddStep(&node, step, table, depth), 1) << step;
    ASSERT_NE(node, nullptr);
  }
}

// Every link of a list designates one of its nodes.
void ExpectLinksInside(const SQVProgressNodeList& list) {
  int32_t n = 0;
  for (const SQVProgressNode* node = list.first; node != nullptr; node = node->next, ++n) {
    EXPECT_TRUE(node->pParent == nullptr || list.PositionOf(node->pParent) >= 0) << n;
    EXPECT_TRUE(node->pRoot == nullptr || list.PositionOf(node->pRoot) >= 0) << n;
    for (const SQVProgressNode* child : node->children) EXPECT_GE(list.PositionOf(child), 0) << n;
  }
  EXPECT_EQ(n, list.count);
}

struct CtrlData {
  SQVUMA_GUICtrlData record{};
  explicit CtrlData(uint32_t type) { EXPECT_EQ(record.CreateInitBuffer(type, nullptr, 0), 1); }
  ~CtrlData() { QVDestroy(&record); }
  int32_t Word(uint32_t offset) const {
    int32_t v;
    std::memcpy(&v, record.initBuffer + offset, sizeof v);
    return v;
  }
};

TEST(QVProgressLogTest, ResetTakesTablesOneToThreeOnly) {
  struct Row {
    int32_t number;
    int32_t result;
  };
  for (const Row row : {Row{0, 0}, Row{1, 1}, Row{2, 1}, Row{3, 1}, Row{4, 0}, Row{-2, 0}}) {
    SCOPED_TRACE(row.number);
    SQVProgressLog log;
    Build(log, 2, -1);
    const uint32_t before = static_cast<uint32_t>(QVGetTimeMs());
    EXPECT_EQ(log.Reset(row.number), row.result);
    EXPECT_EQ(log.count, 0);
    EXPECT_EQ(log.first, nullptr);
    EXPECT_EQ(log.pCurrent, nullptr);
    EXPECT_EQ(log.tTable, row.result == 1 ? row.number : 0);
    if (row.result == 1) {
      EXPECT_LT(log.tmChanged - before, 10000u) << "the tick of the reset";
    }
    SQVProgressNode* node = reinterpret_cast<SQVProgressNode*>(&log);
    EXPECT_EQ(log.AddStep(&node, 0, QVGetProgressStepTable(1), 0), row.result);
    EXPECT_EQ(node == nullptr, row.result == 0) << "a refused step hands out no node";
  }
}

TEST(QVProgressLogTest, AddStepRefusesBadArguments) {
  SQVProgressLog log;
  ASSERT_EQ(log.Reset(2), 1);
  const SQVProgressStepTable* table = QVGetProgressStepTable(2);
  SQVProgressNode* node = nullptr;
  EXPECT_EQ(log.AddStep(&node, 0, nullptr, 0), 0);
  EXPECT_EQ(log.AddStep(&node, -1, table, 0), 0);
  EXPECT_EQ(log.AddStep(&node, 12, table, -1), 0) << "past the table's end";
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(log.count, 0);
  // Children that would run past the table's end fail the step.
  const SQVProgressStepEntry shortEntries[] = {{0, 3, 0}, {1, 0, 0}};
  const SQVProgressStepTable shortTable{shortEntries, 2};
  EXPECT_EQ(log.AddStep(&node, 0, &shortTable, -1), 0);
  // Tables that name each other without end fail instead of recursing on.
  const SQVProgressStepEntry loop[] = {{0, 1, 0}, {1, 1, 0}, {1, 1, 0}};
  const SQVProgressStepTable loopTable{loop, 3};
  EXPECT_EQ(log.AddStep(&node, 0, &loopTable, -1), 0);
}

TEST(QVProgressLogTest, FullDepthBuildsTheTreeDepthFirst) {
  SQVProgressLog log;
  Build(log, 2, -1);
  struct Expected {
    int32_t tTable, iStep, tNode, iDepth, parent, root, children;
  };
  const Expected expected[] = {
      {2, 0, 0, 0, -1, -1, 0}, {2, 1, 0, 0, -1, -1, 0}, {2, 2, 0, 0, -1, -1, 0}, {2, 3, 2, 0, -1, -1, 2},
      {2, 4, 0, 1, 3, 3, 0},   {2, 5, 1, 1, 3, 3, 2},   {1, 0, 0, 2, 5, 3, 0},   {1, 1, 0, 2, 5, 3, 0},
      {2, 6, 1, 0, -1, -1, 4}, {2, 7, 0, 1, 8, 8, 0},   {2, 8, 0, 1, 8, 8, 0},   {2, 9, 0, 1, 8, 8, 0},
      {2, 10, 0, 1, 8, 8, 0},  {2, 11, 0, 0, -1, -1, 0},
  };
  ASSERT_EQ(log.count, 14);
  int32_t i = 0;
  for (const SQVProgressNode* n = log.first; n != nullptr; n = n->next, ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    EXPECT_EQ(n->iIndex, i);
    EXPECT_EQ(n->tTable, e.tTable);
    EXPECT_EQ(n->iStep, e.iStep);
    EXPECT_EQ(n->tNode, e.tNode);
    EXPECT_EQ(n->iDepth, e.iDepth);
    EXPECT_EQ(log.PositionOf(n->pParent), e.parent);
    EXPECT_EQ(log.PositionOf(n->pRoot), e.root);
    ASSERT_EQ(n->children.count, static_cast<uint64_t>(e.children));
    for (const SQVProgressNode* child : n->children) EXPECT_EQ(child->pParent, n);
    EXPECT_EQ(std::u16string(n->strText), e.tNode == 2 ? u" ... " : u"");
    EXPECT_EQ(n->bActive, 0);
    EXPECT_EQ(n->bNoSelect, 0);
    EXPECT_EQ(n->iOwnerCode, -1);
    EXPECT_EQ(n->pOwnerData, nullptr);
  }
  EXPECT_EQ(log.pCurrent, nullptr);
}

TEST(QVProgressLogTest, DepthLimitsTheLevels) {
  struct Row {
    int32_t number;
    int32_t depth;
    int32_t nodes;
  };
  // Table 2: entry 3 has two children, its child 5 the two of table 1, entry
  // 6 four. Table 3: entry 5 has none.
  for (const Row row : {Row{2, 0, 6}, Row{2, 1, 12}, Row{2, 2, 14}, Row{2, -1, 14}, Row{3, -1, 12},
                        Row{3, 0, 6}}) {
    SCOPED_TRACE(testing::Message() << row.number << " depth " << row.depth);
    SQVProgressLog log;
    Build(log, row.number, row.depth);
    EXPECT_EQ(log.count, row.nodes);
    if (row.depth == 0) {
      for (const SQVProgressNode* n = log.first; n != nullptr; n = n->next) EXPECT_EQ(n->children.count, 0u);
    }
    ExpectLinksInside(log);
  }
}

// The active and expanded flags of the whole log, as 'a', 'e' (both) or '.'.
std::string Flags(const SQVProgressLog& log) {
  std::string s;
  for (const SQVProgressNode* n = log.first; n != nullptr; n = n->next) {
    s += n->bExpanded != 0 ? (n->bActive != 0 ? 'e' : 'x') : (n->bActive != 0 ? 'a' : '.');
  }
  return s;
}

TEST(QVProgressLogTest, SelectMovesTheActiveBranch) {
  SQVProgressLog log;
  Build(log, 2, -1);
  const uint32_t changed = log.tmChanged;
  struct Step {
    int32_t step, number, result, current;
    const char* flags;
  };
  // Node positions: 3 has 4 and 5; 5 has 6 and 7 (table 1); 8 has 9 to 12.
  const Step steps[] = {
      {0, 2, 1, 0, "a............."},
      {0, 2, 0, 0, "a............."},  // the current step again
      {4, 2, 1, 4, "...ea........."},  // another branch
      {5, 2, 1, 5, "...e.a........"},  // a sibling keeps the ancestors
      {0, 1, 1, 6, "...e.ea......."},  // table 1's entry below 5
      {1, 1, 1, 7, "...e.e.a......"},  // its sibling
      {7, 2, 1, 9, "........ea...."},  // another branch: the old one cleared
      {99, 2, 0, 9, "........ea...."},
      {0, 3, 0, 9, "........ea...."},  // no node of table 3
      {0, 4, 0, 9, "........ea...."},
      {-1, 2, 0, 9, "........ea...."},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.step << "/" << s.number);
    EXPECT_EQ(log.Select(s.step, s.number), s.result);
    EXPECT_EQ(log.PositionOf(log.pCurrent), s.current);
    EXPECT_EQ(Flags(log), s.flags);
  }
  EXPECT_EQ(log.tmChanged, changed) << "Select leaves the tick";
}

TEST(QVProgressLogTest, SelectSkipsNodesThatRefuseSelection) {
  SQVProgressLog log;
  Build(log, 2, -1);
  log.NodeAt(1)->bNoSelect = 1;
  EXPECT_EQ(log.Select(1, 2), 0);
  EXPECT_EQ(log.pCurrent, nullptr);
  SQVProgressLog empty;
  ASSERT_EQ(empty.Reset(2), 1);
  EXPECT_EQ(empty.Select(0, 2), 0);
}

TEST(QVProgressLogTest, SetActiveCollapsesActiveDescendants) {
  SQVProgressLog log;
  Build(log, 2, -1);
  ASSERT_EQ(log.Select(0, 1), 1);  // node 6, below 5 below 3
  EXPECT_EQ(Flags(log), "...e.ea.......");
  log.SetActive(log.NodeAt(3), false, 0);
  EXPECT_EQ(Flags(log), "..............");
  EXPECT_EQ(log.pCurrent, log.NodeAt(6)) << "clearing leaves the current node";
  log.SetActive(log.NodeAt(9), true, 1);
  EXPECT_EQ(Flags(log), "........ea....");
  EXPECT_EQ(log.pCurrent, log.NodeAt(9));
  log.SetActive(nullptr, true, 1);  // ignored
  EXPECT_EQ(log.pCurrent, log.NodeAt(9));
}

TEST(QVProgressLogTest, ClearNodesKeepsTheHeader) {
  SQVProgressLog log;
  Build(log, 3, -1);
  ASSERT_EQ(log.Select(4, 3), 1);
  const uint32_t changed = log.tmChanged;
  log.ClearNodes();
  EXPECT_EQ(log.count, 0);
  EXPECT_EQ(log.first, nullptr);
  EXPECT_EQ(log.pCurrent, nullptr) << "no current node left pointing at a deleted one";
  EXPECT_EQ(log.tTable, 3);
  EXPECT_EQ(log.tmChanged, changed);
}

TEST(QVProgressLogTest, AssignReusesTrimsAndRetargets) {
  SQVProgressLog source;
  Build(source, 2, -1);
  source.NodeAt(6)->iOwnerValue = 17;
  source.NodeAt(6)->strText[0] = u'n';
  struct Row {
    int32_t targetNodes;
  };
  for (const Row row : {Row{0}, Row{3}, Row{14}, Row{20}}) {
    SCOPED_TRACE(row.targetNodes);
    SQVProgressLog target;
    ASSERT_EQ(target.Reset(3), 1);
    for (int32_t i = 0; i < row.targetNodes; ++i) ASSERT_EQ(target.AddStep(nullptr, i % 12, QVGetProgressStepTable(3), 0), 1);
    ASSERT_EQ(target.count, row.targetNodes);
    SQVProgressNodeList& list = target;
    ASSERT_TRUE(list.Assign(source));
    EXPECT_EQ(target.count, 14);
    EXPECT_EQ(target.cursor, target.first);
    ExpectLinksInside(target);
    int32_t i = 0;
    const SQVProgressNode* s = source.first;
    for (const SQVProgressNode* n = target.first; n != nullptr; n = n->next, s = s->next, ++i) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(n->iStep, s->iStep);
      EXPECT_EQ(n->tTable, s->tTable);
      EXPECT_EQ(target.PositionOf(n->pParent), source.PositionOf(s->pParent)) << i;
      EXPECT_EQ(target.PositionOf(n->pRoot), source.PositionOf(s->pRoot)) << i;
      ASSERT_EQ(n->children.count, s->children.count);
      for (uint64_t c = 0; c < n->children.count; ++c) {
        EXPECT_EQ(target.PositionOf(n->children[c]), source.PositionOf(s->children[c]));
      }
    }
    EXPECT_EQ(i, 14) << "surplus nodes deleted";
    EXPECT_EQ(target.last, target.NodeAt(13));
    EXPECT_EQ(target.last->next, nullptr);
    EXPECT_EQ(target.NodeAt(6)->iOwnerValue, 17);
    EXPECT_EQ(target.NodeAt(6)->strText[0], u'n');
  }
  SQVProgressLog empty;
  SQVProgressLog target;
  Build(target, 2, -1);
  SQVProgressNodeList& list = target;
  EXPECT_TRUE(list.Assign(empty));
  EXPECT_EQ(target.count, 0);
  EXPECT_EQ(target.first, nullptr);
}

TEST(QVProgressLogTest, CopyFromTakesTheHeaderAndCurrentPosition) {
  SQVProgressLog source;
  Build(source, 2, -1);
  ASSERT_EQ(source.Select(1, 1), 1);
  source.tmChanged = 4242;
  SQVProgressLog copy;
  Build(copy, 3, 0);
  ASSERT_EQ(copy.CopyFrom(source), 1);
  EXPECT_EQ(copy.tTable, 2);
  EXPECT_EQ(copy.tmChanged, 4242u);
  EXPECT_EQ(copy.PositionOf(copy.pCurrent), 7);
  EXPECT_EQ(Flags(copy), Flags(source));
  ExpectLinksInside(copy);
}

TEST(QVProgressLogTest, ToGuiCtrlOfAnEmptyLog) {
  SQVProgressLog log;
  ASSERT_EQ(log.Reset(1), 1);
  CtrlData ctrl(kQVGUICtrlProgressLog);
  ASSERT_EQ(ctrl.record.initSize, kQVProgressCtrlInitBytes);
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl.record, 64, nullptr), 1);
  EXPECT_EQ(log.ToGuiCtrl(&ctrl.record), 1);
  EXPECT_EQ(ctrl.Word(0), 1);
  EXPECT_EQ(static_cast<uint32_t>(ctrl.Word(4)), log.tmChanged);
  EXPECT_EQ(ctrl.Word(8), -1);
  EXPECT_EQ(ctrl.Word(12), 0);
  EXPECT_EQ(ctrl.record.workBuffer, nullptr);
  EXPECT_EQ(ctrl.record.workSize, 0u);
}

TEST(QVProgressLogTest, ToGuiCtrlRefusals) {
  SQVProgressLog log;
  Build(log, 2, 0);
  CtrlData other(kQVGUICtrlCalibInfo);
  SQVUMA_GUICtrlData noInit{};
  noInit.type = kQVGUICtrlProgressLog;
  EXPECT_EQ(log.ToGuiCtrl(nullptr), 0);
  EXPECT_EQ(log.ToGuiCtrl(&noInit), 0);
  EXPECT_EQ(log.ToGuiCtrl(&other.record), 0);
  EXPECT_EQ(other.record.workBuffer, nullptr);
}

TEST(QVProgressLogTest, ToGuiCtrlNodeRecords) {
  SQVProgressLog log;
  Build(log, 2, -1);
  ASSERT_EQ(log.Select(0, 1), 1);  // node 6
  SQVProgressNode* node = log.NodeAt(6);
  node->strText[0] = u'A';
  node->strText[71] = u'\u00e9';
  CtrlData ctrl(kQVGUICtrlProgressLog);
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl.record, 100000, nullptr), 1);
  ASSERT_EQ(log.ToGuiCtrl(&ctrl.record), 1);
  EXPECT_EQ(ctrl.Word(0), 2);
  EXPECT_EQ(ctrl.Word(8), 6);
  EXPECT_EQ(ctrl.Word(12), 14);
  ASSERT_EQ(ctrl.record.workSize, 14u * 188u);

  // Node 6: table 1, entry 0, depth 2, active; parent 5, root 3.
  std::vector<uint8_t> golden(188, 0);
  const uint8_t head[32] = {0, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(golden.data(), head, sizeof head);
  golden[32] = 0x41;
  golden[32 + 142] = 0xe9;
  golden[176] = 5;
  golden[180] = 3;
  EXPECT_EQ(std::vector<uint8_t>(ctrl.record.workBuffer + 6 * 188, ctrl.record.workBuffer + 7 * 188), golden);

  // Node 3: the " ... " step with two children, expanded and active.
  std::vector<uint8_t> golden3(188, 0);
  const uint8_t head3[32] = {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                             1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  std::memcpy(golden3.data(), head3, sizeof head3);
  const char text[] = " ... ";
  for (int k = 0; k < 5; ++k) golden3[32 + 2 * k] = static_cast<uint8_t>(text[k]);
  for (int k : {176, 177, 178, 179, 180, 181, 182, 183}) golden3[k] = 0xff;
  golden3[184] = 2;
  EXPECT_EQ(std::vector<uint8_t>(ctrl.record.workBuffer + 3 * 188, ctrl.record.workBuffer + 4 * 188), golden3);
}

}  // namespace
