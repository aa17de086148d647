// The record lists of the calibration data as instances of the one list
// template, the byte-copying arrays between element sizes, and the
// add-GUI-interaction record's control data.

#include "core/records/params/QVRecordLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/records/params/QVAddGUIInteraction.h"
#include "core/records/params/QVCalibEntryList.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

template <typename List>
std::vector<const typename List::ElementType*> Nodes(const List& list) {
  std::vector<const typename List::ElementType*> out;
  for (auto* n = list.first; n != nullptr; n = n->next) out.push_back(n);
  return out;
}

SQVMaskImageNode* MaskNode(int32_t id, uint8_t pixel) {
  auto* n = new SQVMaskImageNode;
  n->id = id;
  std::snprintf(n->name, sizeof n->name, "N%d", id);
  EXPECT_EQ(n->mask.Create(64, 32, 1), 1);
  n->mask.SetMaskDefFromText("def", 3);
  EXPECT_EQ(n->image.Prepare(4, 2, kQVImgGray, 1, 1), 1);
  std::memset(n->image.GetFrame(0)->pData, pixel, n->image.GetFrame(0)->qBytes);
  return n;
}

TEST(QVRecordListsTest, MaskImageListAssignCopiesNodesDeeplyIntoReusedNodes) {
  SQVMaskImageList source;
  for (int i = 0; i < 3; ++i) source.Append(MaskNode(10 + i, static_cast<uint8_t>(i + 1)));
  SQVMaskImageList target;
  for (int i = 0; i < 5; ++i) target.Append(MaskNode(90 + i, 0));
  const auto before = Nodes(target);

  ASSERT_TRUE(target.Assign(source));
  const auto after = Nodes(target);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(target.count, 3);
  EXPECT_EQ(target.cursor, target.first);
  EXPECT_EQ(target.last->next, nullptr);
  const SQVMaskImageNode* s = source.first;
  for (size_t i = 0; i < 3; ++i, s = s->next) {
    EXPECT_EQ(after[i], before[i]) << "reused in place";
    EXPECT_EQ(after[i]->id, s->id);
    EXPECT_STREQ(after[i]->name, s->name);
    EXPECT_EQ(after[i]->mask.MaskDef.count, s->mask.MaskDef.count);
    ASSERT_NE(after[i]->image.GetFrame(0), nullptr);
    EXPECT_NE(after[i]->image.GetFrame(0)->pData, s->image.GetFrame(0)->pData);
    EXPECT_EQ(after[i]->image.GetFrame(0)->pData[0], i + 1);
    EXPECT_NE(after[i]->mask.MaskBmp.GetFrame(0), s->mask.MaskBmp.GetFrame(0));
  }

  SQVMaskImageList empty;
  EXPECT_TRUE(target.Assign(empty));
  EXPECT_EQ(target.first, nullptr);
  EXPECT_EQ(target.last, nullptr);
  EXPECT_EQ(target.cursor, nullptr);
  EXPECT_EQ(target.count, 0);
  EXPECT_FALSE(target.Append(nullptr));
}

TEST(QVRecordListsTest, WarpGridListCopiesGridsAndGrowsByNewNodes) {
  SQVWarpGridList source;
  for (uint32_t cols : {2u, 3u, 4u, 5u, 6u}) {
    auto* g = new SQVWarpGrid;
    ASSERT_EQ(g->MakeDefault(1.0f, 2, 1, 2, cols), 1);
    source.Append(g);
  }
  SQVWarpGridList target;
  target.Append(new SQVWarpGrid);
  target.Append(new SQVWarpGrid);
  const auto before = Nodes(target);
  ASSERT_TRUE(target.Assign(source));
  const auto after = Nodes(target);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  const SQVWarpGrid* s = source.first;
  for (const SQVWarpGrid* t : after) {
    EXPECT_EQ(t->points.count, s->points.count);
    EXPECT_NE(t->points.buffer, s->points.buffer);
    s = s->next;
  }
}

TEST(QVRecordListsTest, HandleSetListCopiesHandlesAndSize) {
  SQVHandleSetList source;
  auto* h = new SQVHandleSet;
  h->width = 1920;
  h->height = 1080;
  SQVPointHandle p{};
  p.centreX = 7;
  ASSERT_NE(h->handles.Append(&p), nullptr);
  source.Append(h);
  SQVHandleSetList target;
  ASSERT_TRUE(target.Assign(source));
  ASSERT_NE(target.first, nullptr);
  EXPECT_EQ(target.first->width, 1920);
  EXPECT_EQ(target.first->height, 1080);
  ASSERT_EQ(target.first->handles.count, 1u);
  EXPECT_EQ(target.first->handles.buffer[0].centreX, 7);
  EXPECT_EQ(target.first->handles.elementSize, 40u);
}

TEST(QVRecordListsTest, CalibEntryNodeListCopiesThePlainPartsAndKeepsTheNodeDefaults) {
  SQVCalibEntryNodeList source;
  for (int i = 0; i < 2; ++i) {
    SQVCalibEntryNode* n = SQVCalibEntryNode::New();
    ASSERT_NE(n, nullptr);
    n->iHeadA = 5 + i;
    n->entry.compoundID = 40 + i;
    source.Append(n);
  }
  SQVCalibEntryNodeList target;
  ASSERT_TRUE(target.Assign(source));
  const auto after = Nodes(target);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1]->iHeadA, 6);
  EXPECT_EQ(after[1]->entry.compoundID, 41);
  EXPECT_EQ(after[1]->iTail, -1);
  EXPECT_EQ(after[1]->qPlainSize, sizeof(SQVCalibEntryNodePlain));
}

TEST(QVRecordListsTest, ArrayCopyBetweenElementSizesIsRefusedAndLeavesTheTarget) {
  CQVArrayT<SQVDeviceDesc> devices;
  SQVDeviceDesc d;
  d.resID = 3;
  ASSERT_NE(devices.Append(&d), nullptr);
  CQVArrayT<uint16_t> units;
  const uint16_t unit = 1;
  ASSERT_NE(units.Append(&unit), nullptr);
  EXPECT_EQ(devices.CopyFrom(units), 0);
  ASSERT_EQ(devices.count, 1u);
  EXPECT_EQ(devices.buffer[0].resID, 3);
  EXPECT_EQ(units.CopyFrom(devices), 0);
  EXPECT_EQ(units.count, 1u);
  CQVArrayT<SQVDeviceDesc> copy;
  EXPECT_EQ(copy.CopyFrom(devices), 1);
  EXPECT_EQ(copy.buffer[0].resID, 3);
}

TEST(QVRecordListsTest, AddGUIInteractionClearsAndFillsItsControlData) {
  SQVAddGUIInteraction r;
  std::memset(&r, 0x5A, sizeof r);
  r.Clear();
  EXPECT_EQ(r.index, -1);
  EXPECT_EQ(r.iValueA, 0);
  EXPECT_EQ(r.text[0], '\0');
  r.iValueA = 2;
  r.iValueB = -4;
  std::memset(r.text, 'x', sizeof r.text);  // no terminator

  SQVUMA_GUICtrlData ctrl{};
  EXPECT_EQ(r.ToCtrlData(nullptr), 0);
  EXPECT_EQ(r.ToCtrlData(&ctrl), 0) << "no init buffer";
  ASSERT_EQ(ctrl.CreateInitBuffer(66, nullptr, 0), 1);
  EXPECT_EQ(r.ToCtrlData(&ctrl), -1);
  ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlAddGUIInteraction, nullptr, 0), 1);
  ASSERT_EQ(ctrl.initSize, 268u);
  EXPECT_EQ(r.ToCtrlData(&ctrl), 1);
  SQVAddGUIInteractionCtrl out;
  std::memcpy(&out, ctrl.initBuffer, sizeof out);
  EXPECT_EQ(out.iValueA, 2);
  EXPECT_EQ(out.iValueB, -4);
  EXPECT_EQ(std::strlen(out.text), 259u) << "at most 259 characters and the terminator";
  QVDestroy(&ctrl);
}

}  // namespace
