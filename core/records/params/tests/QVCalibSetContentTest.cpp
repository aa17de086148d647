#include "core/records/params/QVCalibSetContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

bool SamePlain(const SQVCalibSetContent& a, const SQVCalibSetContent& b) {
  return std::memcmp(static_cast<const void*>(static_cast<const SQVCalibSetContentPlain*>(&a)),
                     static_cast<const void*>(static_cast<const SQVCalibSetContentPlain*>(&b)),
                     sizeof(SQVCalibSetContentPlain)) == 0;
}

// A record with every part filled.
void Fill(SQVCalibSetContent& c, int32_t seed) {
  c.fContent = 0x21;
  c.entry.PrjInfo.resID = seed;
  c.entry.compoundID = seed + 1;
  c.colorState.level2 = 0.25f;
  c.colorState.iIndex = seed;
  ASSERT_EQ(c.warpGrid.MakeDefault(1.25f, 2, 0, 3, 4), 1);
  for (int32_t i = 0; i < 2 + seed % 2; ++i) {
    SQVMaskImageNode* node = SQVMaskImageNode::New();
    ASSERT_NE(node, nullptr);
    node->id = seed * 10 + i;
    ASSERT_EQ(node->image.Prepare(8, 4, 2, 1, 1), 1);
    node->image.GetFrame(0)->pData[0] = static_cast<uint8_t>(seed + i);
    c.displayItems.PushBack(node);
  }
  SQVMaskImageNode* mask = SQVMaskImageNode::New();
  ASSERT_NE(mask, nullptr);
  mask->id = seed;
  c.maskItems.PushBack(mask);
  ASSERT_EQ(c.image.Prepare(6, 5, 0, 2, 1), 1);
  c.image.GetFrame(1)->pData[3] = static_cast<uint8_t>(seed);
  auto* item = new SQVNamedItem();
  std::snprintf(item->name, sizeof item->name, "item %d", seed);
  item->kind = 4;
  ASSERT_NE(item->records.Append(), nullptr);
  item->records[0].data[959] = static_cast<uint8_t>(seed);
  c.namedItems.PushBack(item);
  ASSERT_EQ(c.bytes.SetCount(3), 1);
  c.bytes[2] = static_cast<uint8_t>(seed);
}

void ExpectFresh(const SQVCalibSetContent& c) {
  const auto fresh = std::make_unique<SQVCalibSetContent>();
  EXPECT_TRUE(SamePlain(c, *fresh));
  EXPECT_EQ(c.warpGrid.points.count, 0u);
  EXPECT_EQ(c.warpGrid.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(c.displayItems.count, 0);
  EXPECT_EQ(c.maskItems.count, 0);
  EXPECT_EQ(c.image.fmt.Width, 0);
  EXPECT_EQ(c.image.frames.count, 0u);
  EXPECT_EQ(c.image.iCurrent, -1);
  EXPECT_EQ(c.namedItems.count, 0);
  EXPECT_EQ(c.bytes.count, 0u);
  EXPECT_EQ(c.bytes.buffer, nullptr);
}

TEST(CalibSetContent, NewRecordDefaults) {
  const auto c = std::make_unique<SQVCalibSetContent>();
  EXPECT_EQ(c->qPlainSize, sizeof(SQVCalibSetContentPlain));
  EXPECT_EQ(c->fContent, 0u);
  EXPECT_EQ(c->entry.PrjInfo.resID, -1);
  EXPECT_EQ(c->entry.CamInfo.resID, -1);
  EXPECT_EQ(c->entry.uidCompoundDS, -1);
  EXPECT_EQ(c->entry.compoundID, -1);
  EXPECT_EQ(c->entry.superCompoundID, -1);
  EXPECT_EQ(c->entry.uid, 0u);
  const SQVPresentColorParam& s = c->colorState;
  EXPECT_EQ(s.iIndex, -1);
  EXPECT_EQ(s.bKeepCntRatio, 1);
  for (int32_t v : {s.fAvail, s.fActive, s.fPanel, s.tCorrColor, s.tCorrGeom, s.fExtCalib, s.tSwitchSet,
                    s.bSwitch[0], s.bSwitch[1], s.bSwitch[2], s.bSwitch[3], s.bLevel2}) {
    EXPECT_EQ(v, 0);
  }
  // The 27 colour values: channels 1, 1, 1, level 1, level2 0, then 1, 1, 1,
  // 1, 0, 0 and sixteen times 1.
  float values[27];
  std::memcpy(values, s.vChannel, sizeof values);
  const float expected[27] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 27; ++i) EXPECT_EQ(values[i], expected[i]) << i;
  EXPECT_EQ(c->warpGrid.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(c->image.iCurrent, -1);
  EXPECT_EQ(c->bytes.elementSize, 1u);
}

TEST(CalibSetContent, CopyTakesEveryPartAndReusesNodes) {
  const auto source = std::make_unique<SQVCalibSetContent>();
  Fill(*source, 3);
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "CopyContentFrom" : "CopyFrom");
    const auto target = std::make_unique<SQVCalibSetContent>();
    Fill(*target, 4);  // one display node more than the source
    const SQVMaskImageNode* reused = target->displayItems.first;
    ASSERT_EQ(second ? target->CopyContentFrom(*source) : target->CopyFrom(source.get()), 1);
    EXPECT_TRUE(SamePlain(*target, *source));
    EXPECT_EQ(target->qPlainSize, sizeof(SQVCalibSetContentPlain));
    EXPECT_EQ(target->warpGrid.points.count, source->warpGrid.points.count);
    ASSERT_EQ(target->displayItems.count, 3);
    EXPECT_EQ(target->displayItems.first, reused);
    EXPECT_EQ(target->displayItems.last->id, 32);
    EXPECT_EQ(target->displayItems.last->image.GetFrame(0)->pData[0], 5);
    ASSERT_EQ(target->maskItems.count, 1);
    EXPECT_EQ(target->maskItems.first->id, 3);
    EXPECT_EQ(std::memcmp(&target->image.fmt, &source->image.fmt, sizeof(SQVImgFormat)), 0);
    ASSERT_EQ(target->image.frames.count, 2u);
    EXPECT_EQ(target->image.GetFrame(1)->pData[3], 3);
    ASSERT_EQ(target->namedItems.count, 1);
    EXPECT_STREQ(target->namedItems.first->name, "item 3");
    EXPECT_EQ(target->namedItems.first->records[0].data[959], 3);
    ASSERT_EQ(target->bytes.count, 3u);
    EXPECT_EQ(target->bytes[2], 3);
  }
}

TEST(CalibSetContent, CopyFromNullGivesAFreshRecord) {
  const auto c = std::make_unique<SQVCalibSetContent>();
  Fill(*c, 1);
  EXPECT_EQ(c->CopyFrom(nullptr), 1);
  ExpectFresh(*c);
  Fill(*c, 2);
  QVReleaseCalibSetContent(c.get());
  ExpectFresh(*c);
  QVReleaseCalibSetContent(nullptr);
}

TEST(CalibSetContent, ReleaseKeepsThePlainPart) {
  const auto c = std::make_unique<SQVCalibSetContent>();
  Fill(*c, 1);
  c->Release();
  EXPECT_EQ(c->fContent, 0x21u);
  EXPECT_EQ(c->colorState.level2, 0.25f);
  EXPECT_EQ(c->displayItems.count, 0);
  EXPECT_EQ(c->namedItems.count, 0);
  EXPECT_EQ(c->image.frames.count, 0u);
  EXPECT_EQ(c->warpGrid.points.buffer, nullptr);
  EXPECT_EQ(c->bytes.buffer, nullptr);
}

}  // namespace
