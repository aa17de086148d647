#include "core/records/params/QVDisplayResourceCache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/image/QVImgFormat.h"
#include "core/records/params/tests/QVBlackLevelTestSupport.h"
#include "core/records/params/tests/QVContourTestSupport.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using qv_contour_test::AddGroup;
using qv_contour_test::Contents;

template <size_t N>
void SetName(char16_t (&field)[N], const std::u16string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1) * sizeof(char16_t));
}

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

void Store(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

void FillGrid(SQVWarpGrid& grid, int seed) {
  ASSERT_EQ(grid.MakeDefault(1.25f + static_cast<float>(seed), kQVPtTopoRegular, 1, 3, 2 + seed), 1);
  for (SQVVCPoint& p : grid.points) p.Position.Z = 0.01f * static_cast<float>(seed);
  grid.bAsGUIDefault = seed;
}

// A small 24-bit bitmap with a definition, so that a whole file stays short.
void FillMask(SQVPrjMask& mask, int seed) {
  SQVImgBuffer image;
  ASSERT_EQ(image.Prepare(5, 3, kQVImgBGR, 1, 0), 1);
  SQVImgFrame* f = image.frames[0];
  for (uint32_t i = 0; i < f->qBytes; ++i) f->pData[i] = static_cast<uint8_t>(i * 7 + seed);
  f->tFill = 1;
  ASSERT_EQ(mask.SetBitmapFromImage(image), 1);
  mask.paramGamma = 0.25f;
  mask.fKindOf = kQVMaskApplyColor;
  const std::string def = "<Stack n=\"" + std::to_string(seed) + "\"/>";
  ASSERT_EQ(mask.SetMaskDefFromText(def.data(), def.size()), 1);
}

void FillContours(SQVContourGroups& groups, int w, int h) {
  ASSERT_EQ(groups.Setup(w, h), 1);
  AddGroup(groups, {{1, 1}, {w - 2, 1}, {w - 2, h - 2}, {1, h - 2}}, kQVContourClosed | kQVContourMain);
  AddGroup(groups, {{0, 0}, {w / 2, 0}, {w / 2, h / 2}}, kQVContourClosed);
}

SQVDisplayCacheEntry* MakeDisplay(const std::u16string& name, int seed, bool withContours) {
  auto* d = new SQVDisplayCacheEntry;
  SetName(d->name, name);
  for (int i = 0; i < kQVColorAdjustCount; ++i) d->colorAdjustment[i] = 0.5f + 0.01f * static_cast<float>(i + seed);
  d->fDefRenderFeature = 0x23 + seed;
  d->bKeepCntRatio = 1;
  for (int i = 0; i < 4; ++i) {
    d->primColor[i] = 0.9f - 0.1f * static_cast<float>(i);
    d->topLevelPrimColor[i] = 0.8f - 0.05f * static_cast<float>(i + seed);
    d->extAdjust[i] = 0.25f * static_cast<float>(i);
  }
  FillGrid(d->warpGrid, seed);
  FillMask(d->prjMask, seed);
  if (withContours) {
    FillContours(d->overlapContours, 16, 12);
    SQVContourGroups groups;
    FillContours(groups, 16, 12);
    EXPECT_EQ(d->blacklevelContours.SetContours(groups, 0), 1);
    d->blacklevelContours.gains[3] = 0.5f;
  }
  return d;
}

SQVCompoundCacheEntry* MakeCompound(const std::u16string& name, int seed, const std::vector<std::u16string>& displays) {
  auto* c = new SQVCompoundCacheEntry;
  SetName(c->name, name);
  for (int i = 0; i < kQVColorAdjustCount; ++i) c->colorAdjustment[i] = 0.3f + 0.02f * static_cast<float>(i + seed);
  c->EdgeBlend.vStdParam[1][2] = 0.75f;
  c->EdgeBlend.bAvailable = 1;
  c->fDefRenderFeature = 0x11;
  c->bKeepCntRatio = 1;
  c->fExtCalib = kQVExtCalibBlacklevelCombined | kQVExtCalibDisplayCompound;
  FillGrid(c->warpGrid, seed);
  FillMask(c->prjMask, seed + 1);
  for (size_t i = 0; i < displays.size(); ++i) {
    c->displays.PushBack(MakeDisplay(displays[i], seed + static_cast<int>(i), i % 2 == 0));
  }
  return c;
}

void ExpectSameGrid(const SQVWarpGrid& a, const SQVWarpGrid& b) {
  const SQVWarpGridPlain& pa = a;
  const SQVWarpGridPlain& pb = b;
  EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0);
  ASSERT_EQ(a.points.count, b.points.count);
  if (a.points.count != 0) {
    EXPECT_EQ(std::memcmp(a.points.buffer, b.points.buffer, a.points.count * 52), 0);
  }
}

void ExpectSameMask(const SQVPrjMask& a, const SQVPrjMask& b) {
  const SQVPrjMaskPlain& pa = a;
  const SQVPrjMaskPlain& pb = b;
  EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0);
  EXPECT_EQ(a.MaskBmp.fmt.Width, b.MaskBmp.fmt.Width);
  EXPECT_EQ(a.MaskBmp.fmt.Height, b.MaskBmp.fmt.Height);
  EXPECT_EQ(a.MaskBmp.fmt.tImage, b.MaskBmp.fmt.tImage);
  ASSERT_EQ(a.HasBitmap(), b.HasBitmap());
  if (a.HasBitmap() == 1) {
    ASSERT_EQ(a.MaskBmp.frames[0]->qBytes, b.MaskBmp.frames[0]->qBytes);
    EXPECT_EQ(std::memcmp(a.MaskBmp.frames[0]->pData, b.MaskBmp.frames[0]->pData, a.MaskBmp.frames[0]->qBytes), 0);
  }
  ASSERT_EQ(a.MaskDef.count, b.MaskDef.count);
  if (a.MaskDef.count != 0) {
    EXPECT_EQ(std::memcmp(a.MaskDef.buffer, b.MaskDef.buffer, a.MaskDef.count * 2), 0);
  }
}

void ExpectSameCache(const SQVDisplayResourceCache& a, const SQVDisplayResourceCache& b) {
  EXPECT_EQ(std::memcmp(a.header, b.header, sizeof a.header), 0);
  ASSERT_EQ(a.compounds.count, b.compounds.count);
  for (const SQVCompoundCacheEntry *x = a.compounds.first, *y = b.compounds.first; x != nullptr;
       x = x->next, y = y->next) {
    const SQVCompoundCachePlain& px = *x;
    const SQVCompoundCachePlain& py = *y;
    EXPECT_EQ(std::memcmp(&px, &py, sizeof px), 0);
    ExpectSameGrid(x->warpGrid, y->warpGrid);
    ExpectSameMask(x->prjMask, y->prjMask);
    ASSERT_EQ(x->displays.count, y->displays.count);
    for (const SQVDisplayCacheEntry *d = x->displays.first, *e = y->displays.first; d != nullptr;
         d = d->next, e = e->next) {
      const SQVDisplayCachePlain& pd = *d;
      const SQVDisplayCachePlain& pe = *e;
      EXPECT_EQ(std::memcmp(&pd, &pe, sizeof pd), 0);
      ExpectSameGrid(d->warpGrid, e->warpGrid);
      ExpectSameMask(d->prjMask, e->prjMask);
      EXPECT_TRUE(Contents(d->overlapContours) == Contents(e->overlapContours));
      const SQVOverlapContourSetPlain& sd = d->blacklevelContours;
      const SQVOverlapContourSetPlain& se = e->blacklevelContours;
      EXPECT_EQ(std::memcmp(&sd, &se, sizeof sd), 0);
      EXPECT_TRUE(Contents(d->blacklevelContours.contours) == Contents(e->blacklevelContours.contours));
    }
  }
}

bool IsEmpty(const SQVDisplayResourceCache& cache) {
  static const uint8_t kZero[8] = {};
  return cache.compounds.first == nullptr && cache.compounds.count == 0 &&
         std::memcmp(cache.header, kZero, sizeof kZero) == 0;
}

class DisplayResourceCacheFile : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::memcpy(cache.header, "NVXcache", 8);
    cache.compounds.PushBack(MakeCompound(u"Hall", 0, {u"Projector 1", u"Projector 2"}));
    cache.compounds.PushBack(MakeCompound(u"Dome", 3, {u"Left"}));
    path = Root() / "cache.bin";
  }

  SQVDisplayResourceCache cache;
  std::filesystem::path path;
};

TEST_F(DisplayResourceCacheFile, WriteThenReadGivesTheSameCache) {
  // Reserved words are carried in memory but written as zero.
  cache.compounds.first->reserved = 0xDEADBEEF;
  cache.compounds.first->displays.first->reserved = 0xFEEDF00D;
  int32_t error = -5;
  ASSERT_EQ(cache.WriteFile(path.c_str(), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  cache.compounds.first->reserved = 0;
  cache.compounds.first->displays.first->reserved = 0;

  SQVDisplayResourceCache back;
  ASSERT_EQ(back.ReadFile(path.c_str(), &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ExpectSameCache(cache, back);

  // The layout: magic, header, count, then the first compound's size word
  // and plain part with its reserved word zero.
  const std::vector<uint8_t> bytes = Bytes(path);
  ASSERT_GT(bytes.size(), 16u + 4 + 784);
  int32_t word = 0;
  std::memcpy(&word, bytes.data(), 4);
  EXPECT_EQ(word, 8);
  EXPECT_EQ(std::memcmp(bytes.data() + 4, "NVXcache", 8), 0);
  std::memcpy(&word, bytes.data() + 12, 4);
  EXPECT_EQ(word, 2);
  std::memcpy(&word, bytes.data() + 16, 4);
  EXPECT_EQ(word, 784);
  std::memcpy(&word, bytes.data() + 20 + 780, 4);
  EXPECT_EQ(word, 0);
}

TEST_F(DisplayResourceCacheFile, EmptyContourSetsReadBackEmpty) {
  SQVDisplayResourceCache plain;
  plain.compounds.PushBack(MakeCompound(u"Hall", 1, {u"A", u"B", u"C"}));
  // Displays B has no contours at all; A and C have some.
  ASSERT_EQ(plain.WriteFile(path.c_str(), nullptr), 1);
  SQVDisplayResourceCache back;
  ASSERT_EQ(back.ReadFile(path.c_str(), nullptr), 1);
  const SQVDisplayCacheEntry* b = back.compounds.first->displays.first->next;
  EXPECT_EQ(b->overlapContours.bInit, 0);
  EXPECT_EQ(b->overlapContours.points.count, 0u);
  EXPECT_EQ(b->overlapContours.groups.count, 0u);
  EXPECT_EQ(b->blacklevelContours.contours.points.count, 0u);
  EXPECT_EQ(b->blacklevelContours.contours.groups.count, 0u);
  ExpectSameCache(plain, back);
}

TEST_F(DisplayResourceCacheFile, RefusedFilesAndTheirCodes) {
  ASSERT_EQ(cache.WriteFile(path.c_str(), nullptr), 1);
  const std::vector<uint8_t> good = Bytes(path);
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    int result;
    int32_t error;
  };
  const size_t firstGridCount = 20 + 784 + 248;
  const Case cases[] = {
      {"magic 9", 0, 9, -1, kQVErrFileTypeRejected},
      {"compound count 0", 12, 0, 0, kQVErrObjectNotFound},
      {"compound count -3", 12, -3, 0, kQVErrObjectNotFound},
      {"compound size 783", 16, 783, -1, kQVErrFileTypeRejected},
      {"compound count beyond the file", 12, 0x7FFFFFFF, -1, kQVErrLoadFromFile},
      {"point count beyond the file", firstGridCount, 0x7FFFFFFF, -1, kQVErrLoadFromFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    Store(path, bytes);
    SQVDisplayResourceCache back;
    back.compounds.PushBack(MakeCompound(u"old", 0, {}));
    int32_t error = -5;
    EXPECT_EQ(back.ReadFile(path.c_str(), &error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(back.compounds.count, 0);
    EXPECT_EQ(back.compounds.first, nullptr);
  }
}

TEST_F(DisplayResourceCacheFile, DisplaySizeWordAndMissingFiles) {
  // The first display entry follows the first compound's grid, mask and
  // display count.
  SQVDisplayResourceCache one;
  one.compounds.PushBack(MakeCompound(u"Hall", 0, {u"A"}));
  ASSERT_EQ(one.WriteFile(path.c_str(), nullptr), 1);
  std::vector<uint8_t> bytes = Bytes(path);
  const SQVCompoundCacheEntry& e = *one.compounds.first;
  const size_t display = 20 + 784 + e.warpGrid.PackedSize() + 56 + 128 +
                         static_cast<size_t>(e.prjMask.MaskBmp.fmt.BytPerBm) + 4 + e.prjMask.MaskDef.count * 2 + 4;
  int32_t word = 0;
  std::memcpy(&word, bytes.data() + display, 4);
  ASSERT_EQ(word, 688);
  word = 687;
  std::memcpy(bytes.data() + display, &word, 4);
  Store(path, bytes);
  SQVDisplayResourceCache back;
  int32_t error = 0;
  EXPECT_EQ(back.ReadFile(path.c_str(), &error), -1);
  EXPECT_EQ(error, kQVErrFileTypeRejected);
  EXPECT_TRUE(IsEmpty(back));

  EXPECT_EQ(back.ReadFile((Root() / "missing.bin").c_str(), &error), -1);
  EXPECT_EQ(error, kQVErrCreateResource);
  EXPECT_EQ(back.ReadFile("", &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(back.ReadFile(nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

TEST_F(DisplayResourceCacheFile, EveryTruncationIsRefusedWithAnEmptyCache) {
  SQVDisplayResourceCache small;
  std::memcpy(small.header, "12345678", 8);
  small.compounds.PushBack(MakeCompound(u"Hall", 0, {u"A", u"B"}));
  ASSERT_EQ(small.WriteFile(path.c_str(), nullptr), 1);
  const std::vector<uint8_t> whole = Bytes(path);
  const std::filesystem::path cut = Root() / "cut.bin";
  Store(cut, whole);
  SQVDisplayResourceCache back;
  for (size_t n = whole.size(); n-- > 0;) {
    ASSERT_EQ(truncate(cut.c_str(), static_cast<off_t>(n)), 0);
    int32_t error = 0;
    ASSERT_EQ(back.ReadFile(cut.c_str(), &error), -1) << "cut at " << n;
    ASSERT_NE(error, kQVErrNone);
    ASSERT_TRUE(IsEmpty(back)) << "cut at " << n;
  }
  ASSERT_EQ(back.ReadFile(path.c_str(), nullptr), 1);
  ExpectSameCache(small, back);
}

TEST_F(DisplayResourceCacheFile, FailedWritesKeepThePreviousFile) {
  ASSERT_EQ(cache.WriteFile(path.c_str(), nullptr), 1);
  const std::vector<uint8_t> before = Bytes(path);

  // A mask whose format its frames cannot be stored with.
  SQVDisplayResourceCache broken;
  broken.compounds.PushBack(MakeCompound(u"Hall", 0, {u"A"}));
  broken.compounds.first->displays.first->prjMask.MaskBmp.fmt.BytPerBm += 3;
  int32_t error = 0;
  EXPECT_EQ(broken.WriteFile(path.c_str(), &error), -1);
  EXPECT_EQ(error, kQVErrSaveToFile);
  EXPECT_EQ(Bytes(path), before);

  EXPECT_EQ(cache.WriteFile((Root() / "no/such/folder/cache.bin").c_str(), &error), -1);
  EXPECT_EQ(error, kQVErrCreateResource);
  EXPECT_EQ(cache.WriteFile("", &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(cache.WriteFile(nullptr, &error), 0);
  EXPECT_EQ(error, kQVErrParamMismatch);
}

// ---------------------------------------------------------------------------
// Taking over

SQVDisplayCalib* AddDisplayCalib(SQVCalibSet& set, const std::u16string& name) {
  SQVDisplayCalib* d = SQVDisplayCalib::New();
  SetName(d->srcPrjInfo.descStr, name);
  d->tScatterCorr = kQVScatterCorrDisplay;
  d->uid = 5;
  set.displayCalibs.Append(d);
  return d;
}

// Stored calibrations: the compound "Hall" with the displays P1 and P2, the
// single-display set of P1 only, and a compound "hall" that differs in case.
struct Calibrations {
  SQVCalibSet hall;
  SQVCalibSet single1;
  SQVCalibSet lower;
  SQVDisplayCalib* d1 = nullptr;
  SQVDisplayCalib* d2 = nullptr;

  Calibrations() {
    for (SQVCalibSet* s : {&hall, &single1, &lower}) s->uid = 5;
    hall.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound | kQVExtCalibKeepBlacklevelBitmap);
    hall.compoundID = 0;
    SetName(hall.strSrcW, u"Hall");
    d1 = AddDisplayCalib(hall, u"P1");
    d2 = AddDisplayCalib(hall, u"P2");
    single1.PrjInfo.resID = 1;
    SetName(single1.PrjInfo.descStr, u"P1");
    lower.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
    lower.compoundID = 1;
    SetName(lower.strSrcW, u"hall");
    lower.next = &hall;
    hall.prev = &lower;
    hall.next = &single1;
    single1.prev = &hall;
  }
  SQVCalibSet* First() { return &lower; }
};

TEST(DisplayResourceCacheApply, TakesOverCompoundsDisplaysAndSingleSets) {
  Calibrations cal;
  SQVDisplayResourceCache cache;
  cache.compounds.PushBack(MakeCompound(u"Hall", 0, {u"P1", u"P2"}));
  const SQVCompoundCacheEntry& e = *cache.compounds.first;
  const SQVDisplayCacheEntry& x1 = *e.displays.first;
  const SQVDisplayCacheEntry& x2 = *x1.next;

  int32_t changed = -1;
  int32_t failed = -1;
  ASSERT_EQ(cache.ApplyTo(&changed, &failed, cal.First()), 1);
  // Compound 1; per display colours 1 and contours 1; the single set of P1 1.
  EXPECT_EQ(changed, 6);
  EXPECT_EQ(failed, 0);

  EXPECT_EQ(std::memcmp(cal.hall.colorAdjustment, e.colorAdjustment, sizeof e.colorAdjustment), 0);
  EXPECT_EQ(std::memcmp(&cal.hall.EdgeBlend, &e.EdgeBlend, sizeof e.EdgeBlend), 0);
  EXPECT_EQ(cal.hall.MethDesc.fDefRenderFeature, e.fDefRenderFeature);
  // The two cache bits come from the entry (the set's bitmap bit goes), the
  // others stay the set's; the combined bit then follows P1's contour set,
  // which is in use and not combined.
  EXPECT_EQ(cal.hall.ExtCalib(), kQVExtCalibDisplayCompound);
  ExpectSameGrid(cal.hall.VCDef, e.warpGrid);
  ExpectSameMask(cal.hall.PrjMask, e.prjMask);
  EXPECT_NE(cal.hall.uid, 5u);

  EXPECT_EQ(std::memcmp(&cal.d1->primColor, x1.primColor, 16), 0);
  EXPECT_EQ(std::memcmp(&cal.d1->topLevelPrimColor, x1.topLevelPrimColor, 16), 0);
  EXPECT_EQ(std::memcmp(cal.d1->extAdjust, x1.extAdjust, 16), 0);
  EXPECT_TRUE(Contents(cal.d1->OverlapContourSet) == Contents(x1.overlapContours));
  EXPECT_TRUE(Contents(cal.d1->BlacklevelContourSet.contours) == Contents(x1.blacklevelContours.contours));
  EXPECT_EQ(std::memcmp(&cal.d2->topLevelPrimColor, x2.topLevelPrimColor, 16), 0);
  EXPECT_EQ(cal.d1->uid, cal.hall.uid);

  EXPECT_EQ(std::memcmp(cal.single1.colorAdjustment, x1.colorAdjustment, sizeof x1.colorAdjustment), 0);
  EXPECT_EQ(cal.single1.MethDesc.fDefRenderFeature, x1.fDefRenderFeature);
  ExpectSameGrid(cal.single1.VCDef, x1.warpGrid);
  ExpectSameMask(cal.single1.PrjMask, x1.prjMask);
  // The compound whose name differs in case is not touched.
  EXPECT_EQ(cal.lower.uid, 5u);
  EXPECT_EQ(cal.lower.VCDef.points.count, 0u);
}

TEST(DisplayResourceCacheApply, UnmatchedCompoundChangesNothing) {
  Calibrations cal;
  SQVDisplayResourceCache cache;
  cache.compounds.PushBack(MakeCompound(u"Foyer", 0, {u"P1"}));
  cache.compounds.PushBack(MakeCompound(u"", 1, {u"P1"}));
  int32_t changed = -1;
  int32_t failed = -1;
  EXPECT_EQ(cache.ApplyTo(&changed, &failed, cal.First()), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(failed, 0);
  for (const SQVCalibSet* s : {&cal.hall, &cal.single1, &cal.lower}) {
    EXPECT_EQ(s->uid, 5u);
    EXPECT_EQ(s->VCDef.points.count, 0u);
  }
  EXPECT_EQ(cal.d1->uid, 5u);

  SQVDisplayResourceCache empty;
  changed = failed = -1;
  EXPECT_EQ(empty.ApplyTo(&changed, &failed, cal.First()), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(failed, 0);
  changed = failed = -1;
  EXPECT_EQ(cache.ApplyTo(&changed, &failed, nullptr), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(failed, 0);
}

TEST(DisplayResourceCacheApply, DisplayWithoutSingleSetStillUpdatesTheCompound) {
  Calibrations cal;
  SQVDisplayResourceCache cache;
  // Only P2, which has no single-display set; and an entry for a display the
  // compound does not have.
  cache.compounds.PushBack(MakeCompound(u"Hall", 0, {u"P2", u"P9"}));
  int32_t changed = 0;
  int32_t failed = 0;
  ASSERT_EQ(cache.ApplyTo(&changed, &failed, cal.First()), 1);
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(failed, 0);
  const SQVDisplayCacheEntry& x2 = *cache.compounds.first->displays.first;
  EXPECT_EQ(std::memcmp(&cal.d2->primColor, x2.primColor, 16), 0);
  EXPECT_EQ(cal.d2->uid, cal.hall.uid);
  EXPECT_EQ(cal.d1->uid, 5u);
  EXPECT_EQ(cal.single1.uid, 5u);
}

TEST(DisplayResourceCacheApply, BlackLevelMapAndCombinedFlag) {
  struct Case {
    const char* what;
    bool keepBitmap;
    int32_t fParam;
    bool rendered;
    bool combined;
  };
  const Case cases[] = {
      {"rendered, combined", false, kQVOverlapCombined, true, true},
      {"rendered, separate", false, kQVOverlapBorderStick, true, false},
      {"bitmap kept", true, kQVOverlapCombined, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Calibrations cal;
    uint32_t flags = kQVExtCalibDisplayCompound | (c.combined ? 0 : kQVExtCalibBlacklevelCombined);
    if (c.keepBitmap) flags |= kQVExtCalibKeepBlacklevelBitmap;
    cal.hall.MethDesc.fExtCalib = static_cast<int32_t>(flags);
    ASSERT_EQ(cal.d1->CalibBmp.Prepare(16, 12, kQVImgFloatGray, 2, 1), 1);

    SQVDisplayResourceCache cache;
    auto* e = new SQVCompoundCacheEntry;
    SetName(e->name, u"Hall");
    e->fExtCalib = flags;
    auto* x = new SQVDisplayCacheEntry;
    SetName(x->name, u"P1");
    ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(x->blacklevelContours, 16, 12, 1, 0, c.fParam), 1);
    e->displays.PushBack(x);
    cache.compounds.PushBack(e);

    int32_t changed = 0;
    int32_t failed = 0;
    ASSERT_EQ(cache.ApplyTo(&changed, &failed, cal.First()), 1);
    EXPECT_EQ(failed, 0);
    const std::vector<float> frame1 = qv_blacklevel_test::Samples(cal.d1->CalibBmp, 1);
    ASSERT_FALSE(frame1.empty());
    // One main contour over everything: overlap level 1 at least.
    if (c.rendered) {
      EXPECT_GE(frame1.front(), kQVBlackLevelPackedMin + 0.1f);
      EXPECT_LE(frame1.front(), kQVBlackLevelPackedMax);
    } else {
      EXPECT_EQ(frame1.front(), 0.0f);
    }
    EXPECT_EQ(qv_blacklevel_test::Samples(cal.d1->CalibBmp, 0).front(), 0.0f);
    EXPECT_EQ((cal.hall.ExtCalib() & kQVExtCalibBlacklevelCombined) != 0, c.combined);
  }
}

}  // namespace
