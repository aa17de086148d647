// The status record of a calibration run and the mask-and-image list, as the
// data sets of a calibration run hold them.

#include <gtest/gtest.h>

#include <cstring>

#include "core/records/params/QVCalibStatus.h"
#include "core/records/params/QVMaskImageList.h"

namespace {

TEST(QVCalibRunRecordsTest, InitStatusRecordGivesTheDefaults) {
  SQVCalibStatus status;
  std::memset(&status, 0xAB, sizeof status);
  InitStatusRecord(&status);
  SQVCalibStatus expected;
  std::memset(&expected, 0, sizeof expected);
  expected.id = -1;
  expected.code = 47;
  expected.mark = -1;
  EXPECT_EQ(std::memcmp(&status, &expected, sizeof status), 0);
  InitStatusRecord(nullptr);  // ignored
}

SQVMaskImageEntry* Entry(int32_t kind, uint8_t pixel) {
  auto* e = new SQVMaskImageEntry;
  e->tEntry = kind;
  e->iDisplay = kind * 2;
  e->name[0] = u'M';
  SQVImgFormat f;
  EXPECT_EQ(f.Init(4, 2, kQVImgGray, "mask", 0, 0, 0, 0), 1);
  EXPECT_EQ(e->image.Create(&f, 1), 1);
  std::memset(e->image.GetFrame(0)->pData, pixel, e->image.GetFrame(0)->qBytes);
  return e;
}

TEST(QVCalibRunRecordsTest, MaskImageListAssignCopiesEveryEntryDeeply) {
  SQVMaskImageList source;
  source.PushBack(Entry(1, 10));
  source.PushBack(Entry(2, 20));
  SQVMaskImageList target;
  target.PushBack(Entry(9, 90));
  ASSERT_TRUE(target.Assign(source));
  ASSERT_EQ(target.Count(), 2);
  const SQVMaskImageEntry* a = source.first;
  for (const SQVMaskImageEntry* b = target.first; b != nullptr; b = b->next, a = a->next) {
    EXPECT_EQ(b->tEntry, a->tEntry);
    EXPECT_EQ(b->iDisplay, a->iDisplay);
    EXPECT_EQ(b->name[0], u'M');
    ASSERT_NE(b->image.GetFrame(0), nullptr);
    EXPECT_NE(b->image.GetFrame(0)->pData, a->image.GetFrame(0)->pData);
    EXPECT_EQ(std::memcmp(b->image.GetFrame(0)->pData, a->image.GetFrame(0)->pData, 8), 0);
  }
  EXPECT_TRUE(target.Assign(target));
  EXPECT_EQ(target.Count(), 2);
  target.Clear();
  EXPECT_TRUE(target.IsEmpty());
  EXPECT_EQ(source.Count(), 2);
}

}  // namespace
