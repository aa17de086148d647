// Export jobs and their items: list operations, building the items of a
// compound, device rectangles, the suitability check and map statistics.

#include "core/records/params/QVExportJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/records/params/QVDesktopDisplayList.h"
#include "core/runtime/base/QVErrorCodes.h"

namespace {

// A calibration-set entry on the heap (they are 400 KB).
std::unique_ptr<SQVCalibSetEntry> Display(int32_t resId) {
  auto e = std::make_unique<SQVCalibSetEntry>();
  e->PrjInfo.resID = resId;
  return e;
}

std::unique_ptr<SQVCalibSetEntry> Compound(uint32_t flags, int32_t compoundId, int32_t superId,
                                           const std::vector<int32_t>& tiles, int32_t slotKind = 1) {
  auto e = std::make_unique<SQVCalibSetEntry>();
  e->MethDesc.fExtCalib = flags;
  e->compoundID = compoundId;
  e->superCompoundID = superId;
  for (size_t i = 0; i < tiles.size(); ++i) {
    SQVScatterCalibInfo& s = e->ScatterCalibInfo[i];
    s.bSuitable = 1;
    s.tScatterCorr = slotKind;
    s.tileID = tiles[i];
    s.measuredPrimColor = {0.1f, 0.1f, 0.1f, 0.1f};
    s.primColor = {0.2f, 0.2f, 0.2f, 0.2f};
    s.topLevelPrimColor = {0.3f, 0.3f, 0.3f, 0.3f};
  }
  return e;
}

std::vector<int32_t> ItemIds(const SQVExportJob& job) {
  std::vector<int32_t> ids;
  for (const SQVExportItem* i = job.items.first; i != nullptr; i = i->next)
    ids.push_back(i->calib.PrjInfo.resID);
  return ids;
}

TEST(QVExportJob, AddingTwiceKeepsOneItemAndRemovingAnAbsentItemGivesZero) {
  auto job = std::make_unique<SQVExportJob>();
  auto* a = new SQVExportItem();
  auto* b = new SQVExportItem();
  EXPECT_EQ(job->AddItem(a), 1);
  EXPECT_EQ(job->AddItem(a), 1);
  EXPECT_EQ(job->items.count, 1);
  EXPECT_EQ(a->owner, job.get());
  EXPECT_EQ(job->AddItem(b), 1);
  EXPECT_EQ(job->AddItem(nullptr), 0);
  EXPECT_EQ(job->items.count, 2);

  auto stranger = std::make_unique<SQVExportItem>();
  EXPECT_EQ(job->RemoveItem(stranger.get()), 0);
  EXPECT_EQ(job->RemoveItem(a), 1);
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_EQ(job->items.first, b);
  EXPECT_EQ(job->items.last, b);
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(job->RemoveItem(a), 0);
  EXPECT_EQ(job->items.count, 1);
  delete a;  // b goes with the job
}

TEST(QVExportJob, ItemsOfACompoundAreItsMembersWithACalibration) {
  struct Case {
    uint32_t flags;
    int32_t firstFactors;
    float factor;
  };
  for (const Case k : {Case{0x2, 0, 0.2f}, Case{0x2, 1, 0.1f}, Case{0x2 | 0x400, 0, 0.3f}}) {
    auto entry = Compound(k.flags, 7, -1, {10, 11, 12});
    auto d10 = Display(10);
    auto d12 = Display(12);
    auto decoy = Compound(0x2, 9, -1, {11});
    decoy->PrjInfo.resID = 11;  // a compound never stands for a display
    std::vector<SQVCalibSetEntry> calibs(3);
    calibs[0] = *decoy;
    calibs[1] = *d12;
    calibs[2] = *d10;
    auto job = std::make_unique<SQVExportJob>();
    int32_t error = -1;
    ASSERT_EQ(
        SQVExportJob::BuildItems(job.get(), entry.get(), "wall", calibs.data(), 3, k.firstFactors, &error),
        1);
    EXPECT_EQ(error, kQVErrNone);
    EXPECT_EQ(job->items.count, 2);
    EXPECT_EQ(job->qMembers, 3) << "members without a calibration count too";
    EXPECT_EQ(job->bReady, 1);
    EXPECT_STREQ(job->name, "wall");
    EXPECT_EQ(job->entry.compoundID, 7);
    EXPECT_EQ(ItemIds(*job), (std::vector<int32_t>{10, 12}));
    for (const SQVExportItem* i = job->items.first; i != nullptr; i = i->next) {
      EXPECT_EQ(i->owner, job.get());
      EXPECT_EQ(i->factors[0], k.factor) << k.flags << "/" << k.firstFactors;
      EXPECT_EQ(i->level, 0.5f);
    }
  }
}

TEST(QVExportJob, ItemsOfASuperCompoundComeFromItsMemberCompounds) {
  auto entry = Compound(0x800, -1, 5, {1, 2, 3}, kQVScatterCorrCompound);
  std::vector<SQVCalibSetEntry> calibs(6);
  calibs[0] = *Compound(0x2, 1, 5, {10, 11});
  calibs[1] = *Compound(0x2, 2, 5, {12});
  calibs[2] = *Compound(0x2, 3, 6, {13});  // of another super compound
  calibs[3] = *Display(12);
  calibs[4] = *Display(11);
  calibs[5] = *Display(10);
  auto job = std::make_unique<SQVExportJob>();
  int32_t error = -1;
  ASSERT_EQ(SQVExportJob::BuildItems(job.get(), entry.get(), "dome", calibs.data(), 6, 0, &error), 1);
  EXPECT_EQ(ItemIds(*job), (std::vector<int32_t>{10, 11, 12}));
  EXPECT_EQ(job->qMembers, 3);
  EXPECT_EQ(job->items.first->factors[0], 0.3f) << "a super compound takes the third quadruple";
}

TEST(QVExportJob, BuildItemsRefusesMissingArgumentsAndEntriesThatAreNoCompound) {
  auto good = Compound(0x2, 7, -1, {10});
  auto single = Display(10);
  auto noId = Compound(0x2, -1, -1, {10});
  auto d10 = Display(10);
  struct Case {
    const char* what;
    const SQVCalibSetEntry* entry;
    const char* name;
    int32_t count;
  };
  const Case cases[] = {{"no entry", nullptr, "x", 1},
                        {"no name", good.get(), nullptr, 1},
                        {"count 0", good.get(), "x", 0},
                        {"not a compound", single.get(), "x", 1},
                        {"negative id", noId.get(), "x", 1}};
  for (const Case& k : cases) {
    auto job = std::make_unique<SQVExportJob>();
    job->AddItem(new SQVExportItem());
    int32_t error = -1;
    EXPECT_EQ(SQVExportJob::BuildItems(job.get(), k.entry, k.name, d10.get(), k.count, 0, &error), 0)
        << k.what;
    EXPECT_EQ(error, kQVErrParamMismatch) << k.what;
    EXPECT_EQ(job->items.count, 0) << "the job is reset first";
    EXPECT_EQ(job->bReady, 0);
  }
}

TEST(QVExportJob, ResetAndCopySetTheDefaultsAndLeaveTheItems) {
  auto job = std::make_unique<SQVExportJob>();
  const float factors[27] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(job->factors, factors, sizeof(factors)), 0);
  EXPECT_EQ(job->entry.compoundID, -1);
  EXPECT_EQ(job->entry.PrjInfo.resID, -1);

  auto other = std::make_unique<SQVExportJob>();
  other->contentW = 1920;
  other->factors[4] = 0.25f;
  std::strcpy(other->name, "copy me");
  other->entry.compoundID = 3;
  ASSERT_EQ(other->image.Prepare(4, 2, 2, 1, 1), 1);
  other->AddItem(new SQVExportItem());
  job->AddItem(new SQVExportItem());
  ASSERT_EQ(job->CopyFrom(*other), 1);
  EXPECT_EQ(job->contentW, 1920);
  EXPECT_EQ(job->factors[4], 0.25f);
  EXPECT_STREQ(job->name, "copy me");
  EXPECT_EQ(job->entry.compoundID, 3);
  EXPECT_EQ(job->image.fmt.Width, 4);
  EXPECT_EQ(job->items.count, 0) << "items are not copied, and the own ones went with the reset";
}

TEST(QVExportItem, CopyFromNullResetsAndCopyFromAnItemCopiesEveryPart) {
  auto src = std::make_unique<SQVExportItem>();
  std::strcpy(src->name, "left");
  src->content.uMax = 0.5f;
  src->calib.PrjInfo.resID = 4;
  ASSERT_EQ(src->images[1].Prepare(8, 4, 6, 1, 1), 1);
  ASSERT_EQ(src->grids[0].MakeDefault(1.0f, 2, 0, 3, 3), 1);
  const int32_t v = 42;
  ASSERT_NE(src->values.Append(&v), nullptr);

  auto item = std::make_unique<SQVExportItem>();
  ASSERT_EQ(item->CopyFrom(src.get()), 1);
  EXPECT_STREQ(item->name, "left");
  EXPECT_EQ(item->content.uMax, 0.5f);
  EXPECT_EQ(item->calib.PrjInfo.resID, 4);
  EXPECT_EQ(item->images[1].fmt.Width, 8);
  EXPECT_EQ(item->grids[0].points.count, 9u);
  ASSERT_EQ(item->values.count, 1u);
  EXPECT_EQ(item->values.buffer[0], 42);

  ASSERT_EQ(item->CopyFrom(nullptr), 1);
  EXPECT_EQ(item->name[0], '\0');
  EXPECT_EQ(item->content.uMax, 0.0f);
  EXPECT_EQ(item->calib.PrjInfo.resID, -1);
  EXPECT_EQ(item->images[1].fmt.Width, 0);
  EXPECT_EQ(item->grids[0].points.count, 0u);
  EXPECT_EQ(item->values.count, 0u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(item->factors[i], 1.0f);
    EXPECT_EQ(item->factors2[i], 1.0f);
  }
  EXPECT_EQ(item->level, 0.5f);
}

SQVExportItem* ItemOn(int32_t x, int32_t w, float uMin, float uMax) {
  auto* item = new SQVExportItem();
  item->calib.PrjInfo.rDimX = x;
  item->calib.PrjInfo.rDimY = 0;
  item->calib.PrjInfo.rDimW = w;
  item->calib.PrjInfo.rDimH = 1080;
  item->content.uMin = uMin;
  item->content.uMax = uMax;
  item->content.vMax = 1.0f;
  return item;
}

TEST(QVExportJob, DeviceRectsWidenEachDevicesBoundsOverItsItems) {
  SQVDesktopDisplayList devices;
  for (int32_t i = 0; i < 2; ++i) {
    SQVDesktopDisplay* d = SQVDesktopDisplay::New();
    ASSERT_NE(d, nullptr);
    d->posX = i * 1920;
    d->sizeX = 1920;
    d->sizeY = 1080;
    d->rows = 1;
    d->cols = 2;
    devices.Append(d);
  }
  auto job = std::make_unique<SQVExportJob>();
  job->contentW = 1920;
  job->contentH = 1080;
  CQVArrayT<SQVExportDeviceRect> rects;
  EXPECT_EQ(SQVExportJob::DeviceRects(job.get(), &rects, &devices), 0) << "no items";

  job->AddItem(ItemOn(0, 960, 0.0f, 0.5f));       // left half of display 0
  job->AddItem(ItemOn(5000, 960, 0.0f, 0.2f));    // on no display
  job->AddItem(ItemOn(960, 960, 0.5f, 1.0f));     // right half of display 0
  job->AddItem(ItemOn(1920, 1920, 0.3f, 0.61f));  // the whole of display 1
  ASSERT_EQ(SQVExportJob::DeviceRects(job.get(), &rects, &devices), 1);
  ASSERT_EQ(rects.count, 2u);
  const SQVExportDeviceRect& a = rects.buffer[0];
  EXPECT_EQ(a.device, 0);
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(a.right, 1920);
  EXPECT_EQ(a.bottom, 1080);
  const SQVExportDeviceRect& b = rects.buffer[1];
  EXPECT_EQ(b.device, 1);
  EXPECT_EQ(b.left, 576) << "floor(1920 x 0.3)";
  EXPECT_EQ(b.right, 1172) << "ceil(1920 x 0.61)";

  SQVDesktopDisplayList none;
  EXPECT_EQ(SQVExportJob::DeviceRects(job.get(), &rects, &none), 0);
}

TEST(QVEntrySuitsExportType, MembersMustBeListedAndTheTypeMustFitTheCalibration) {
  const int32_t ids[] = {10, 11, 12};
  auto entry = Compound(0x2, 7, -1, {10, 12});
  EXPECT_EQ(QVEntrySuitsExportType(entry.get(), ids, 3, nullptr), 1);
  EXPECT_EQ(QVEntrySuitsExportType(entry.get(), ids, 1, nullptr), 0) << "12 not listed";
  EXPECT_EQ(QVEntrySuitsExportType(entry.get(), ids, 0, nullptr), 0);
  EXPECT_EQ(QVEntrySuitsExportType(nullptr, ids, 3, nullptr), 0);
  EXPECT_EQ(QVEntrySuitsExportType(Compound(0x800, 7, 7, {10}).get(), ids, 3, nullptr), 0) << "no 0x2";
  EXPECT_EQ(QVEntrySuitsExportType(Compound(0x2, -1, -1, {10}).get(), ids, 3, nullptr), 0);

  struct Case {
    int32_t tExport;
    int32_t kind;
    uint32_t flags;
    int32_t suits;
  };
  const Case cases[] = {
      {4, 2, 0x8000, 1}, {4, 2, 0x8004, 0}, {4, 2, 0, 0},  {3, 2, 0x4, 1}, {3, 2, 0x8004, 0},
      {2, 2, 0, 1},      {2, 2, 0x4, 0},    {0, 0, 0, 1},  {5, 3, 0, 1},   {9, 7, 0, 1},
      {9, 6, 0, 0},      {10, 7, 0, 0},     {-1, 0, 0, 0},
  };
  for (const Case& k : cases) {
    entry->MethDesc.tCorrGeom = k.kind;
    entry->MethDesc.fExtCalib = 0x2 | k.flags;
    const SQVExportTypeDesc checked{0x2, k.tExport};
    EXPECT_EQ(QVEntrySuitsExportType(entry.get(), ids, 3, &checked), k.suits) << k.tExport << "/" << k.flags;
    const SQVExportTypeDesc unchecked{0x1, k.tExport};
    EXPECT_EQ(QVEntrySuitsExportType(entry.get(), ids, 3, &unchecked), 1);
  }
}

// A statistics map of 64-bit values: the third channel holds values.
void FillMap(SQVExportItem* item, int32_t w, int32_t h, const std::vector<double>& values) {
  ASSERT_EQ(item->images[3].Prepare(w, h, kQVImgDoubleBGR, 1, 1), 1);
  const SQVImgFormat& f = item->images[3].fmt;
  ASSERT_EQ(f.ChnPerPx, 3);
  SQVImgFrame* frame = item->images[3].GetFrame(0);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const double noise = 99.0;  // other channels must not count
      uint8_t* px = frame->pData + static_cast<size_t>(r) * f.BytPerLn + static_cast<size_t>(c) * 24;
      std::memcpy(px, &noise, 8);
      std::memcpy(px + 16, &values[static_cast<size_t>(r) * w + c], 8);
    }
  }
  frame->tFill = 1;
}

TEST(QVMapStatistics, StatisticsOfSyntheticMaps) {
  // Items are large: on the heap.
  auto pa = std::make_unique<SQVExportItem>();
  auto pb = std::make_unique<SQVExportItem>();
  SQVExportItem& a = *pa;
  SQVExportItem& b = *pb;
  FillMap(&a, 2, 2, {1.0, 2.0, 3.0, -5.0});
  FillMap(&b, 3, 1, {4.0, 5.0, 6.0});
  a.next = &b;
  double out[3] = {};
  int32_t error = -1;
  ASSERT_EQ(QVMapStatistics(out, &a, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(a.statistics[0], 1.0);
  EXPECT_EQ(a.statistics[1], 3.0);
  EXPECT_EQ(a.statistics[2], 2.0);
  EXPECT_EQ(b.statistics[2], 5.0);
  // Values 1..6: mean 3.5; 4, 5, 6 lie above with excess 0.5 + 1.5 + 2.5.
  EXPECT_DOUBLE_EQ(out[0], 0.35);
  EXPECT_DOUBLE_EQ(out[1], 3.5 + 2.0 * 4.5 / 3.0);
  EXPECT_DOUBLE_EQ(out[2], 3.5);

  struct Case {
    const char* what;
    double* out;
    SQVExportItem* first;
    int32_t error;
  };
  auto negative = std::make_unique<SQVExportItem>();
  FillMap(negative.get(), 2, 1, {-1.0, -2.0});
  auto zero = std::make_unique<SQVExportItem>();
  FillMap(zero.get(), 2, 1, {0.0, 0.0});
  auto empty = std::make_unique<SQVExportItem>();
  const Case cases[] = {{"no output", nullptr, &a, kQVErrParamMismatch},
                        {"no items", out, nullptr, kQVErrObjectNotFound},
                        {"only negative values", out, negative.get(), kQVErrCalculation},
                        {"mean 0", out, zero.get(), kQVErrCalculation},
                        {"no map", out, empty.get(), kQVErrCalculation}};
  for (const Case& k : cases) {
    EXPECT_EQ(QVMapStatistics(k.out, k.first, &error), 0) << k.what;
    EXPECT_EQ(error, k.error) << k.what;
  }
}

TEST(FreeHostCalibList, DeletesEveryItemAndZeroesTheHeader) {
  SQVExportItemList list;
  auto job = std::make_unique<SQVExportJob>();
  for (int i = 0; i < 3; ++i) job->AddItem(new SQVExportItem());
  list = job->items;
  job->items = {};
  FreeHostCalibList(&list);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.count, 0);
  FreeHostCalibList(nullptr);
}

}  // namespace
