#include "core/records/params/QVDisplayCalib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/records/params/tests/QVBlackLevelTestSupport.h"
#include "platform/text/FixedText.h"

namespace {

// A display calibration with every part filled, told apart by seed.
void Fill(SQVDisplayCalib& c, int32_t seed) {
  c.uid = 1000u + static_cast<uint64_t>(seed);
  c.tScatterCorr = kQVScatterCorrDisplay;
  c.primColor = {0.25f, 0.5f, 0.75f, 1.0f};
  c.measuredPrimColor.green = 0.125f * static_cast<float>(seed);
  c.srcPrjInfo.resID = seed;
  platform::text::CopyText(c.srcPrjInfo.descStr, std::u16string_view(u"Projector"));
  c.dstPrjInfo.rDimW = 1920;
  c.tileID = seed + 10;
  c.extAdjust[3] = 0.75f;
  c.topology.TP[26] = static_cast<float>(seed);
  const SQVSurfaceArea area{4, 0, 1000, seed, 0, -1000, 1000};
  ASSERT_NE(c.topology.surfAreas.Append(&area), nullptr);
  ASSERT_EQ(c.CalibBmp.Prepare(8, 4, kQVImgFloatBGR, 2, 1), 1);
  c.CalibBmp.FillFrameFloat(1, 0.5f + static_cast<float>(seed), 7);
  ASSERT_EQ(c.auxBmp.Prepare(3, 3, kQVImgFloatGray, 1, 1), 1);
  ASSERT_EQ(c.OverlapContourSet.Setup(40 + seed, 30), 1);
  ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(c.BlacklevelContourSet, 16, 12, 2, 1, kQVOverlapBorderStick), 1);
}

std::vector<uint8_t> PlainBytes(const SQVDisplayCalib& c) {
  std::vector<uint8_t> out(sizeof(SQVDisplayCalibPlain));
  std::memcpy(out.data(), static_cast<const SQVDisplayCalibPlain*>(&c), out.size());
  return out;
}

void ExpectSame(const SQVDisplayCalib& a, const SQVDisplayCalib& b) {
  EXPECT_EQ(PlainBytes(a), PlainBytes(b));
  EXPECT_EQ(a.topology.TP[26], b.topology.TP[26]);
  ASSERT_EQ(a.topology.surfAreas.count, b.topology.surfAreas.count);
  for (uint64_t i = 0; i < a.topology.surfAreas.count; ++i) EXPECT_EQ(a.topology.surfAreas[i], b.topology.surfAreas[i]);
  EXPECT_EQ(std::memcmp(&a.CalibBmp.fmt, &b.CalibBmp.fmt, sizeof(SQVImgFormat)), 0);
  ASSERT_EQ(a.CalibBmp.frames.count, b.CalibBmp.frames.count);
  for (uint64_t i = 0; i < a.CalibBmp.frames.count; ++i) {
    ASSERT_EQ(a.CalibBmp.frames[i]->qBytes, b.CalibBmp.frames[i]->qBytes);
    EXPECT_NE(a.CalibBmp.frames[i]->pData, b.CalibBmp.frames[i]->pData) << "a deep copy";
    EXPECT_EQ(std::memcmp(a.CalibBmp.frames[i]->pData, b.CalibBmp.frames[i]->pData, a.CalibBmp.frames[i]->qBytes), 0);
    EXPECT_EQ(a.CalibBmp.frames[i]->iFrameNo, b.CalibBmp.frames[i]->iFrameNo);
  }
  EXPECT_EQ(a.auxBmp.fmt.Width, b.auxBmp.fmt.Width);
  EXPECT_EQ(a.auxBmp.frames.count, b.auxBmp.frames.count);
  EXPECT_EQ(a.OverlapContourSet.imgSpaceW, b.OverlapContourSet.imgSpaceW);
  EXPECT_EQ(a.BlacklevelContourSet.contours.groups.count, b.BlacklevelContourSet.contours.groups.count);
  EXPECT_EQ(a.BlacklevelContourSet.bInit, b.BlacklevelContourSet.bInit);
}

void ExpectDefaults(const SQVDisplayCalib& c) {
  EXPECT_EQ(c.qPlainSize, sizeof(SQVDisplayCalibPlain));
  EXPECT_EQ(c.uid, 0u);
  EXPECT_EQ(c.tScatterCorr, 0);
  for (const SQVColorRGBA* colour : {&c.measuredPrimColor, &c.primColor, &c.topLevelPrimColor}) {
    EXPECT_EQ(*colour, (SQVColorRGBA{1.0f, 1.0f, 1.0f, 1.0f}));
  }
  for (const SQVDeviceDesc* d : {&c.dstPrjInfo, &c.srcPrjInfo}) {
    EXPECT_EQ(d->iSysEnum, -1);
    EXPECT_EQ(d->resID, -1);
    EXPECT_EQ(d->tDevClass, 5);
    EXPECT_EQ(d->idAgent, -1);
    EXPECT_EQ(d->descStr[0], u'\0');
  }
  EXPECT_EQ(c.tileID, -1);
  EXPECT_EQ(c.extAdjust[0], 0.5f);
  EXPECT_EQ(c.extAdjust[1], 0.0f);
  EXPECT_EQ(c.extAdjust[3], 0.0f);
  EXPECT_EQ(c.topology.qPlainSize, 112u);
  EXPECT_EQ(c.topology.surfAreas.elementSize, 28u);
  EXPECT_EQ(c.topology.surfAreas.count, 0u);
  for (int k = 0; k < kQVPrjTopologyValues; ++k) EXPECT_EQ(c.topology.TP[k], k == 1 ? 1000.0f : 1.0f) << k;
  for (const SQVImgBuffer* image : {&c.CalibBmp, &c.auxBmp}) {
    EXPECT_EQ(image->frames.count, 0u);
    EXPECT_EQ(image->iCurrent, -1);
    EXPECT_EQ(image->fmt.Width, 0);
    EXPECT_EQ(image->fmt.TmPerBm, 0);
  }
  EXPECT_EQ(c.OverlapContourSet.bInit, 0);
  EXPECT_EQ(c.OverlapContourSet.points.count, 0u);
  EXPECT_EQ(c.BlacklevelContourSet.bInit, 0);
  EXPECT_EQ(c.BlacklevelContourSet.contours.groups.count, 0u);
  EXPECT_EQ(c.BlacklevelContourSet.powerValue, 0.5f);
}

TEST(DisplayCalib, NewRecordHasItsDefaults) {
  SQVDisplayCalib c;
  ExpectDefaults(c);
  EXPECT_EQ(c.next, nullptr);
  EXPECT_EQ(c.prev, nullptr);
  SQVDisplayCalib* heap = SQVDisplayCalib::New();
  ASSERT_NE(heap, nullptr);
  ExpectDefaults(*heap);
  SQVDisplayCalib::Delete(heap);
  SQVDisplayCalib::Delete(nullptr);
}

TEST(DisplayCalib, ResetFreesEveryPartAndKeepsTheLinks) {
  SQVDisplayCalib c;
  Fill(c, 3);
  SQVDisplayCalib neighbour;
  c.next = &neighbour;
  c.Reset();
  ExpectDefaults(c);
  EXPECT_EQ(c.topology.surfAreas.buffer, nullptr) << "areas freed, not only emptied";
  EXPECT_EQ(c.next, &neighbour);
  c.next = nullptr;
}

TEST(DisplayCalib, CopyFromCopiesEveryPartButTheLinks) {
  SQVDisplayCalib source;
  Fill(source, 2);
  SQVDisplayCalib target;
  Fill(target, 5);  // parts of other sizes are replaced
  SQVDisplayCalib a, b;
  source.next = &a;
  target.prev = &b;
  ASSERT_EQ(target.CopyFrom(&source), 1);
  ExpectSame(target, source);
  EXPECT_EQ(target.next, nullptr);
  EXPECT_EQ(target.prev, &b);
  EXPECT_EQ(target.CopyFrom(&target), 1);
  ExpectSame(target, source);
  source.next = target.prev = nullptr;

  // A null source is a reset.
  ASSERT_EQ(target.CopyFrom(nullptr), 1);
  ExpectDefaults(target);
}

// The display numbers of a list, in link order, checked against the links
// back and the count.
std::vector<int32_t> Members(const SQVDisplayCalibList& list) {
  std::vector<int32_t> out;
  const SQVDisplayCalib* previous = nullptr;
  for (const SQVDisplayCalib* c = list.first; c != nullptr; c = c->next) {
    EXPECT_EQ(c->prev, previous);
    out.push_back(c->srcPrjInfo.resID);
    previous = c;
  }
  EXPECT_EQ(list.last, previous);
  EXPECT_EQ(list.count, static_cast<int32_t>(out.size()));
  return out;
}

void Build(SQVDisplayCalibList& list, const std::vector<int32_t>& ids) {
  for (int32_t id : ids) {
    SQVDisplayCalib* c = SQVDisplayCalib::New();
    ASSERT_NE(c, nullptr);
    Fill(*c, id);
    list.Append(c);
  }
}

TEST(DisplayCalibList, AppendLinksAtTheEndAndClearDeletesAll) {
  SQVDisplayCalibList list;
  EXPECT_TRUE(Members(list).empty());
  list.Append(nullptr);
  Build(list, {4, 1, 9});
  EXPECT_EQ(Members(list), (std::vector<int32_t>{4, 1, 9}));
  list.Clear();
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.count, 0);
  list.Clear();
  Build(list, {2});  // the destructor deletes what is left (LSan)
}

TEST(DisplayCalibList, CopyFromReusesAppendsAndDropsRecords) {
  struct Case {
    const char* name;
    std::vector<int32_t> target;
    std::vector<int32_t> source;
  };
  const Case cases[] = {
      {"into an empty list", {}, {1, 2, 3}},
      {"same length", {7, 8}, {1, 2}},
      {"surplus records deleted", {7, 8, 9, 10}, {1, 2}},
      {"new records appended", {7}, {1, 2, 3}},
      {"an empty source clears", {7, 8}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVDisplayCalibList source, target;
    Build(source, c.source);
    Build(target, c.target);
    const SQVDisplayCalib* firstBefore = target.first;
    ASSERT_EQ(target.CopyFrom(source), 1);
    EXPECT_EQ(Members(target), c.source);
    if (!c.source.empty() && firstBefore != nullptr) {
      EXPECT_EQ(target.first, firstBefore) << "records reused in order";
    }
    const SQVDisplayCalib* t = target.first;
    for (const SQVDisplayCalib* s = source.first; s != nullptr; s = s->next, t = t->next) ExpectSame(*t, *s);
  }
  SQVDisplayCalibList list;
  Build(list, {1, 2});
  EXPECT_EQ(list.CopyFrom(list), 1);
  EXPECT_EQ(Members(list), (std::vector<int32_t>{1, 2}));
}

}  // namespace
