#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/records/params/QVCalibEntryList.h"
#include "core/records/params/QVCalibOptions.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// The control record, released at the end of a test.
struct Ctrl {
  SQVUMA_GUICtrlData data{};
  ~Ctrl() { QVDestroy(&data); }
};

SQVCalibEntryNode* AddNode(SQVCalibEntryList& list, uint32_t fNode) {
  SQVCalibEntryNode* node = SQVCalibEntryNode::New();
  EXPECT_NE(node, nullptr);
  node->fNode = fNode;
  EXPECT_EQ(list.Append(node), 1);
  return node;
}

TEST(QVCalibEntryListTest, NewAndResetNodesHoldOnlyTheFiveIdentifiers) {
  SQVCalibEntryNode* node = SQVCalibEntryNode::New();
  ASSERT_NE(node, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(node->iHead0, 0);
    EXPECT_EQ(node->iHeadA, 0);
    EXPECT_EQ(node->iHeadB, 0);
    EXPECT_EQ(node->fNode, 0u);
    EXPECT_EQ(node->qTail[0], 0u);
    EXPECT_EQ(node->qTail[1], 0u);
    EXPECT_EQ(node->iTail, -1);
    EXPECT_EQ(node->tailWord, 0u);
    EXPECT_EQ(node->qPlainSize, sizeof(SQVCalibEntryNodePlain));
    // The entry: every byte zero apart from the five identifiers at -1 (the
    // device descriptions' own defaults, tDevClass 5 among them, are not
    // restored).
    const SQVCalibSetEntry& e = node->entry;
    EXPECT_EQ(e.PrjInfo.resID, -1);
    EXPECT_EQ(e.CamInfo.resID, -1);
    EXPECT_EQ(e.uidCompoundDS, -1);
    EXPECT_EQ(e.compoundID, -1);
    EXPECT_EQ(e.superCompoundID, -1);
    SQVCalibSetEntry copy = e;
    copy.PrjInfo.resID = copy.CamInfo.resID = copy.uidCompoundDS = copy.compoundID = copy.superCompoundID = 0;
    const std::vector<uint8_t> zero(sizeof copy, 0);
    EXPECT_EQ(std::memcmp(&copy, zero.data(), sizeof copy), 0) << "pass " << pass;

    // Dirty everything, then reset.
    node->iHead0 = node->iHeadA = node->iHeadB = 7;
    node->fNode = 0x810;
    node->entry.PrjInfo.tDevClass = 5;
    node->entry.PrjInfo.descStr[0] = u'D';
    node->entry.compoundID = 3;
    node->entry.bytPerCalib = 99;
    node->qTail[0] = node->qTail[1] = 5;
    node->iTail = 4;
    node->tailWord = 1;
    node->Clear();
  }
  EXPECT_EQ(node->next, nullptr);
  EXPECT_EQ(node->prev, nullptr);
  SQVCalibEntryNode::Delete(node);
}

TEST(QVCalibEntryListTest, MarkSetsTheBitOfTheIndexedNodeOnly) {
  SQVCalibEntryList list;
  SQVCalibEntryNode* nodes[3] = {AddNode(list, 0), AddNode(list, 0x10), AddNode(list, 0)};
  struct Case {
    int32_t index;
    int expected;
  };
  const Case cases[] = {{-1, 0}, {3, 0}, {100, 0}, {1, 1}, {2, 1}};
  for (const Case& c : cases) EXPECT_EQ(list.Mark(c.index), c.expected) << c.index;
  EXPECT_EQ(nodes[0]->fNode, 0u);
  EXPECT_EQ(nodes[1]->fNode, 0x10u | kQVCalibNodeMarked);
  EXPECT_EQ(nodes[2]->fNode, kQVCalibNodeMarked);
  EXPECT_EQ(SQVCalibEntryList{}.Mark(0), 0);
}

TEST(QVCalibEntryListTest, DeleteAllKeepsTheHeaderValuesAndClearingZeroesThem) {
  SQVCalibEntryList list;
  list.bValid = 1;
  list.iReportA = 5;
  list.iReportB = 6;
  AddNode(list, 0);
  AddNode(list, 0);
  list.cursor = list.first;
  EXPECT_EQ(list.count, 2);
  list.DeleteAll();
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.cursor, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.bValid, 1);
  EXPECT_EQ(list.iReportA, 5);
  EXPECT_EQ(list.iReportB, 6);

  // On an empty list too.
  QVClearTaskNodeList(&list);
  EXPECT_EQ(list.bValid, 0);
  EXPECT_EQ(list.iReportA, 0);
  EXPECT_EQ(list.iReportB, 0);

  AddNode(list, 0);
  list.bValid = 1;
  QVClearTaskNodeList(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
  QVClearTaskNodeList(nullptr);
}

TEST(QVCalibEntryListTest, ListThatIsNotValidGivesAZeroHeaderAndNoWorkBuffer) {
  SQVCalibEntryList list;
  list.iReportA = 3;
  list.iReportB = 4;
  AddNode(list, 0);
  Ctrl ctrl;
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl.data, 4000, nullptr), 1);
  ASSERT_EQ(ctrl.data.CreateInitBuffer(3, nullptr, 0), 1);  // a 16-byte buffer is reused
  std::memset(ctrl.data.initBuffer, 0xAB, ctrl.data.initSize);
  ASSERT_EQ(list.ToCtrlData(&ctrl.data), 1);
  EXPECT_EQ(ctrl.data.type, static_cast<uint32_t>(kQVGUICtrlCalibInfo));
  EXPECT_EQ(ctrl.data.type, 21u);
  ASSERT_EQ(ctrl.data.initSize, kQVCalibInfoInitSize);
  EXPECT_EQ(std::vector<uint8_t>(ctrl.data.initBuffer, ctrl.data.initBuffer + 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(ctrl.data.workBuffer, nullptr);
  EXPECT_EQ(ctrl.data.workSize, 0u);
  EXPECT_EQ(list.ToCtrlData(nullptr), 0);
}

TEST(QVCalibEntryListTest, ControlDataCarriesEveryNodeAtItsOffsets) {
  SQVCalibEntryList list;
  list.bValid = 1;
  list.iReportA = 11;
  list.iReportB = 0x1000;

  // A split single display, a display compound, a super compound (marked).
  SQVCalibEntryNode* single = AddNode(list, 0x810);
  SQVCalibEntryNode* compound = AddNode(list, 0x10);
  SQVCalibEntryNode* super = AddNode(list, kQVCalibNodeMarked);
  const char16_t name[] = u"Left wall";
  std::memcpy(single->entry.PrjInfo.descStr, name, sizeof name);
  single->iHeadA = 21;
  single->iHeadB = 22;
  single->qTail[0] = 0x1111;
  single->qTail[1] = 0x0102030405060708ull;
  single->iTail = 7;
  SQVDeviceDesc& prj = single->entry.PrjInfo;
  prj.hDevice = 0xAABBCCDD00112233ull;
  prj.rDimW = 1920;
  prj.rDimH = 1200;
  prj.splitRow = 1;
  prj.splitCol = 2;
  prj.splitRowQ = 2;
  prj.splitColQ = 3;
  prj.splitOrgDispW = 3840;
  prj.splitOrgDispH = 2400;
  prj.iSysEnum = 4;
  prj.resID = 9;
  single->entry.tmCreated = {2024, 5, 3, 17, 12, 30, 45, 500};
  compound->entry.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
  compound->entry.compoundID = 2;
  compound->entry.PrjInfo.splitRowQ = 2;  // one count only: no whole-display size
  compound->entry.PrjInfo.splitOrgDispW = 99;
  compound->entry.PrjInfo.splitOrgDispH = 98;
  super->entry.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibSuperCompound | kQVExtCalibDisplayCompound);
  super->entry.superCompoundID = 6;

  Ctrl ctrl;
  ASSERT_EQ(list.ToCtrlData(&ctrl.data), 1);
  EXPECT_EQ(ctrl.data.type, 21u);
  ASSERT_EQ(ctrl.data.initSize, 16u);
  const uint8_t* head = ctrl.data.initBuffer;
  EXPECT_EQ(At<int32_t>(head, 0), 2);  // 0x810 counts, 0x4 does not
  EXPECT_EQ(At<int32_t>(head, 4), 11);
  EXPECT_EQ(At<int32_t>(head, 8), 3);
  EXPECT_EQ(At<int32_t>(head, 12), 0x1000);
  ASSERT_NE(ctrl.data.workBuffer, nullptr);
  ASSERT_GE(ctrl.data.workSize, 3u * 1208u);

  struct Field {
    size_t offset;
    int64_t e0;  // 32-bit values per node
    int64_t e1;
    int64_t e2;
  };
  const Field fields[] = {
      {776, 22, 0, 0},        // iHeadB
      {780, 0x810, 0x10, 4},  // fNode
      {784, 1920, 0, 0},      {788, 1200, 0, 0},  // rDimW, rDimH
      {792, 1, 0, 0},         {796, 2, 0, 0},     {800, 2, 2, 0}, {804, 3, 0, 0},
      {808, 4, 0, 0},         // iSysEnum
      {812, 0, 0x2, 0x802},   // fExtCalib
      {816, -1, 2, -1},       {820, -1, -1, 6},   // compoundID, superCompoundID
      {832, 9, -1, -1},       // resID
      {836, 0, 0, 0},
      {848, 0, 3, 4},         // kind
      {852, 7, -1, -1},       // iTail
      {872, 21, 0, 0},        // iHeadA
      {900, -1, -1, -1},      {904, -1, -1, -1},  {908, 0, 0, 0}, {912, 0, 0, 0},
      {916, 3840, 0, 0},      {920, 2400, 0, 0},
  };
  for (int n = 0; n < 3; ++n) {
    const uint8_t* e = ctrl.data.workBuffer + n * 1208;
    std::vector<bool> named(1208, false);
    for (const Field& f : fields) {
      const int64_t expected = n == 0 ? f.e0 : n == 1 ? f.e1 : f.e2;
      EXPECT_EQ(At<int32_t>(e, f.offset), static_cast<int32_t>(expected)) << "node " << n << " offset " << f.offset;
      for (size_t i = 0; i < 4; ++i) named[f.offset + i] = true;
    }
    EXPECT_EQ(At<uint64_t>(e, 824), n == 0 ? 0x0102030405060708ull : 0u);
    EXPECT_EQ(At<uint64_t>(e, 840), n == 0 ? 0xAABBCCDD00112233ull : 0u);
    for (size_t i = 824; i < 832; ++i) named[i] = true;
    for (size_t i = 840; i < 848; ++i) named[i] = true;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(At<float>(e, 1192 + 4 * k), 1.0f);
      for (size_t i = 0; i < 4; ++i) named[1192 + 4 * k + i] = true;
    }
    const uint8_t* time = e + 856;
    if (n == 0) {
      EXPECT_EQ(std::memcmp(time, &single->entry.tmCreated, 16), 0);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e)), u"Left wall");
    }
    for (size_t i = 0; i < 256; ++i) named[i] = true;
    for (size_t i = 856; i < 872; ++i) named[i] = true;
    for (size_t i = 0; i < 1208; ++i) {
      if (!named[i]) {
        ASSERT_EQ(e[i], 0) << "node " << n << " byte " << i;
      }
    }
  }
}

TEST(QVCalibEntryListTest, WorkBufferFollowsTheNodeCount) {
  SQVCalibEntryList list;
  list.bValid = 1;
  Ctrl ctrl;
  // A larger buffer is reused and keeps nothing of its old bytes.
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl.data, 3000, nullptr), 1);
  std::memset(ctrl.data.workBuffer, 0xEE, 3000);
  AddNode(list, 0);
  ASSERT_EQ(list.ToCtrlData(&ctrl.data), 1);
  EXPECT_EQ(ctrl.data.workSize, 3000u);
  for (uint32_t i = 1208; i < 3000; ++i) ASSERT_EQ(ctrl.data.workBuffer[i], 0) << i;
  // A smaller one is replaced.
  AddNode(list, 0);
  AddNode(list, 0);
  ASSERT_EQ(list.ToCtrlData(&ctrl.data), 1);
  EXPECT_GE(ctrl.data.workSize, 3u * 1208u);
  EXPECT_EQ(At<int32_t>(ctrl.data.initBuffer, 8), 3);
  // No nodes: no work buffer.
  list.DeleteAll();
  ASSERT_EQ(list.ToCtrlData(&ctrl.data), 1);
  EXPECT_EQ(ctrl.data.workBuffer, nullptr);
  EXPECT_EQ(At<int32_t>(ctrl.data.initBuffer, 8), 0);
}

}  // namespace
