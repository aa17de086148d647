#include "core/records/params/QVBlacklevelAdjustSet.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/records/params/tests/QVBlacklevelSetTestSupport.h"
#include "core/runtime/base/QVByteCursor.h"

namespace {

using qv_blacklevel_set_test::CtrlData;
using qv_blacklevel_set_test::MakeCalib;
using qv_blacklevel_set_test::Populate;

TEST(BlacklevelAdjustSet, RecordIdsStartAtZeroAndWrap) {
  SQVBlacklevelAdjustSet set;
  EXPECT_EQ(set.qPlainSize, 24u);
  EXPECT_EQ(set.NewViewId(), 0);
  EXPECT_EQ(set.NewViewId(), 1);
  set.iLastViewId = INT32_MAX;
  EXPECT_EQ(set.NewViewId(), 0);
  set.iLastViewId = -7;
  EXPECT_EQ(set.NewViewId(), 0);
}

TEST(BlacklevelAdjustSet, AddFromDisplayCalibRefusesUnfitRecords) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t display;
    bool initialised;
  };
  const Case cases[] = {
      {"kind 2", 2, 0, true},
      {"negative display", 1, -1, true},
      {"uninitialised set", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVDisplayCalib calib;
    MakeCalib(calib, 0, 16, 12);
    calib.tScatterCorr = c.kind;
    calib.srcPrjInfo.resID = c.display;
    if (!c.initialised) calib.BlacklevelContourSet.Reset();
    SQVBlacklevelAdjustSet set;
    EXPECT_EQ(set.AddFromDisplayCalib(&calib), 0);
    EXPECT_EQ(set.views.count, 0);
    EXPECT_EQ(set.iLastViewId, -1);
  }
  SQVBlacklevelAdjustSet set;
  EXPECT_EQ(set.AddFromDisplayCalib(nullptr), 0);
}

TEST(BlacklevelAdjustSet, AddingADisplayTwiceReusesItsRecordWithANewId) {
  SQVBlacklevelAdjustSet set;
  SQVDisplayCalib calib;
  MakeCalib(calib, 3, 20, 10, 2);
  ASSERT_EQ(set.AddFromDisplayCalib(&calib), 1);
  SQVBlacklevelAdjust* first = set.views.pFirst;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->iViewId, 0);
  EXPECT_EQ(first->iDisplay, 3);
  EXPECT_EQ(first->iCore, 0);
  EXPECT_EQ(std::u16string(platform::text::TextOf(first->strDispID)), u"MON-D");
  EXPECT_EQ(std::u16string(platform::text::TextOf(first->strDispName)), u"Projector");
  EXPECT_EQ(first->dispX, 300);
  EXPECT_EQ(first->dispY, 7);
  EXPECT_EQ(first->dispW, 20);
  EXPECT_EQ(first->dispH, 10);
  EXPECT_EQ(first->contourSet.contours.groups.count, 2u);
  EXPECT_EQ(first->contourSet.fImgValid, 0u);

  first->bShowMouse = 1;
  calib.BlacklevelContourSet.contours.groups.count = 1;
  ASSERT_EQ(set.AddFromDisplayCalib(&calib), 1);
  EXPECT_EQ(set.views.count, 1);
  EXPECT_EQ(set.views.pFirst, first);
  EXPECT_EQ(first->iViewId, 1);
  EXPECT_EQ(first->bShowMouse, 0);
  EXPECT_EQ(first->contourSet.contours.groups.count, 1u);

  SQVDisplayCalib other;
  MakeCalib(other, 4, 20, 10);
  ASSERT_EQ(set.AddFromDisplayCalib(&other), 1);
  EXPECT_EQ(set.views.count, 2);
  EXPECT_EQ(set.views.pLast->iViewId, 2);
}

TEST(BlacklevelAdjustSet, GainsForAllRecords) {
  SQVBlacklevelAdjustSet set;
  float gains[16];
  EXPECT_EQ(set.SetAdjustGainAll(0.5f, 0), 0);  // no records
  EXPECT_EQ(set.SetGainsAll(gains, 0), 0);
  Populate(set, 2);
  ASSERT_TRUE(set.snapshot.CopyFrom(set.views));
  set.views.pLast->contourSet.Reset();  // uninitialised records keep theirs

  EXPECT_EQ(set.SetAdjustGainAll(1.5f, 1), 0);
  EXPECT_EQ(set.SetAdjustGainAll(-0.1f, 1), 0);
  EXPECT_EQ(set.views.pFirst->contourSet.adjustGain, 0.0f);

  EXPECT_EQ(set.SetAdjustGainAll(0.25f, 0), 1);
  EXPECT_EQ(set.views.pFirst->contourSet.adjustGain, 0.25f);
  EXPECT_EQ(set.views.pFirst->fViewChanged[0], kQVViewParams);
  EXPECT_EQ(set.views.pFirst->fViewChanged[1], kQVViewParams);
  EXPECT_EQ(set.views.pLast->contourSet.adjustGain, 0.0f);
  EXPECT_EQ(set.views.pLast->fViewChanged[0], 0u);
  EXPECT_EQ(set.snapshot.pFirst->contourSet.adjustGain, 0.0f);
  // An unchanged value marks nothing.
  set.views.pFirst->fViewChanged[0] = 0;
  EXPECT_EQ(set.SetAdjustGainAll(0.25f, 1), 1);
  EXPECT_EQ(set.views.pFirst->fViewChanged[0], 0u);
  EXPECT_EQ(set.snapshot.pFirst->contourSet.adjustGain, 0.25f);

  for (int i = 0; i < 16; ++i) gains[i] = 0.05f * static_cast<float>(i);
  gains[3] = 1.5f;
  gains[4] = -2.0f;
  EXPECT_EQ(set.SetGainsAll(gains, 1), 1);
  EXPECT_EQ(gains[3], 1.0f);
  EXPECT_EQ(gains[4], 0.0f);
  EXPECT_EQ(set.views.pFirst->contourSet.gains[3], 1.0f);
  EXPECT_EQ(set.views.pFirst->contourSet.gains[15], 0.75f);
  EXPECT_EQ(set.snapshot.pFirst->contourSet.gains[4], 0.0f);
  EXPECT_EQ(set.views.pLast->contourSet.gains[3], 1.0f);  // the default, untouched
  EXPECT_EQ(set.views.pLast->contourSet.gains[15], 1.0f);
}

TEST(BlacklevelAdjustSet, SyncCombinedFlagFollowsTheFirstInitialisedRecord) {
  SQVBlacklevelAdjustSet set;
  uint32_t options = 0x5;
  EXPECT_EQ(set.SyncCombinedFlag(&options), 0);
  Populate(set, 2);
  set.views.pFirst->contourSet.Reset();
  set.views.pLast->contourSet.fParam |= kQVOverlapCombined;
  EXPECT_EQ(set.SyncCombinedFlag(&options), 1);
  EXPECT_EQ(options, 0x5u | 67108864u);
  EXPECT_EQ(set.SyncCombinedFlag(&options), 0);
  set.views.pLast->contourSet.fParam &= ~kQVOverlapCombined;
  EXPECT_EQ(set.SyncCombinedFlag(&options), 1);
  EXPECT_EQ(options, 0x5u);
}

TEST(BlacklevelAdjustSet, GuiStateWithoutRecords) {
  SQVBlacklevelAdjustSet set;
  set.iSelView = 4;
  set.iReserved = 9;
  CtrlData data(81);
  ASSERT_EQ(QVCreateWorkBuffer(&data.d, 16, nullptr), 1);
  EXPECT_EQ(set.WriteGuiState(&data.d), 1);
  EXPECT_EQ(data.d.initSize, 12u);
  EXPECT_EQ(data.Init(0), 4);
  EXPECT_EQ(data.Init(1), 9);
  EXPECT_EQ(data.Init(2), 0);
  EXPECT_EQ(data.d.workBuffer, nullptr);
  EXPECT_EQ(data.d.workSize, 0u);

  CtrlData wrong(82);
  EXPECT_EQ(set.WriteGuiState(&wrong.d), -1);
  CtrlData empty;
  EXPECT_EQ(set.WriteGuiState(&empty.d), 0);
  EXPECT_EQ(set.WriteGuiState(nullptr), 0);
}

TEST(BlacklevelAdjustSet, GuiStateGoldenEntryWithHalvedColours) {
  SQVBlacklevelAdjustSet set;
  Populate(set, 2, 8, 4);
  SQVBlacklevelAdjust* r = set.views.pLast;
  platform::text::CopyText(r->coreName, std::string_view("core-b"));
  r->bShowContourIdent = 1;
  SQVOverlapContourSet& cs = r->contourSet;
  cs.iCurrContour = 0;
  cs.adjustGain = 0.5f;
  cs.powerValue = 0.25f;
  cs.gains[15] = 0.125f;
  cs.postProcFilterSz = 3;
  cs.postProcMixDist = 2;
  cs.tPostProc = kQVPostProcSoftenUp;
  cs.fParam = kQVOverlapSmoothPreview | kQVOverlapCombined;
  cs.contours.groups[0].green = 0.5f;
  set.views.pFirst->contourSet.contours.groups.count = 0;
  set.views.pFirst->contourSet.contours.points.count = 0;
  set.iSelView = 1;

  CtrlData data(81);
  ASSERT_EQ(set.WriteGuiState(&data.d), 1);
  EXPECT_EQ(data.Init(0), 1);
  EXPECT_EQ(data.Init(2), 2);
  // One contour of four points: 5 x 40 data bytes behind two entries.
  ASSERT_EQ(data.d.workSize, 2u * 468u + 200u);

  const uint8_t* e = data.d.workBuffer + 468;
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, e + at, 4);
    return v;
  };
  auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, e + at, 4);
    return v;
  };
  EXPECT_EQ(i32(0), 1);
  EXPECT_EQ(i32(4), 1);
  EXPECT_EQ(i32(8), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 12)), "core-b");
  EXPECT_EQ(e + 84 - data.d.workBuffer, 468 + 84);
  char16_t name[128];
  std::memcpy(name, e + 84, sizeof name);
  EXPECT_EQ(std::u16string(name), u"Projector");
  EXPECT_EQ(i32(340), 8);
  EXPECT_EQ(i32(344), 4);
  EXPECT_EQ(i32(348), 0);
  EXPECT_EQ(i32(352), 1);
  EXPECT_EQ(i32(356), 1);
  EXPECT_EQ(i32(360), 0);
  EXPECT_EQ(f32(364), 0.5f);
  EXPECT_EQ(f32(368), 0.25f);
  EXPECT_EQ(f32(372), 1.0f);
  EXPECT_EQ(f32(372 + 60), 0.125f);
  EXPECT_EQ(i32(436), 3);
  EXPECT_EQ(i32(440), 2);
  EXPECT_EQ(i32(444), 2);
  EXPECT_EQ(i32(448), 1);
  EXPECT_EQ(i32(452), 0);
  EXPECT_EQ(i32(456), 1);
  EXPECT_EQ(i32(460), 200);
  EXPECT_EQ(i32(464), 0);
  // The record without contours: no data, offset 0.
  int32_t first[2];
  std::memcpy(first, data.d.workBuffer + 460, 8);
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 0);

  SQVContourGroup g;
  std::memcpy(&g, data.d.workBuffer + 2 * 468, sizeof g);
  EXPECT_EQ(g.red, 0.5f);
  EXPECT_EQ(g.green, 0.25f);
  EXPECT_EQ(g.alpha, 0.5f);
  EXPECT_EQ(g.qPts, 4u);
  EXPECT_EQ(0, std::memcmp(data.d.workBuffer + 2 * 468 + 40, cs.contours.points.buffer, 160));
  EXPECT_EQ(cs.contours.groups[0].red, 1.0f);  // the record keeps its scale
}

std::vector<uint8_t> NetUpdate(const SQVBlacklevelNetHeader& h, const SQVOverlapContourSet* set = nullptr) {
  std::vector<uint8_t> out(sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  if (set != nullptr) {
    std::vector<uint8_t> block(4096);
    CQVByteWriter w(block.data(), block.size());
    EXPECT_EQ(set->WriteBlock(w), 1);
    out.insert(out.end(), block.data(), w.Cursor());
  }
  return out;
}

SQVBlacklevelNetDisplay Display(int32_t number, int32_t core) {
  SQVBlacklevelNetDisplay d;
  d.iDisplay = number;
  d.iCore = core;
  platform::text::CopyText(d.strDispID, std::u16string_view(u"REMOTE"));
  d.posX = 10;
  d.posY = 20;
  d.sizeX = 16;
  d.sizeY = 12;
  return d;
}

TEST(BlacklevelAdjustSetNet, ShortBlocksAndMissingArgumentsAreRefused) {
  SQVBlacklevelAdjustSet set;
  const SQVBlacklevelNetDisplay d = Display(0, 0);
  std::vector<uint8_t> bytes = NetUpdate(SQVBlacklevelNetHeader{5, 0, 0, 0, 0, 0, 0, 0});
  const uint8_t* cur = bytes.data();
  EXPECT_EQ(set.ApplyNetUpdate(cur, bytes.data() + 31, &d), 0);
  EXPECT_EQ(cur, bytes.data());
  EXPECT_EQ(set.ApplyNetUpdate(cur, bytes.data() + 32, nullptr), 0);
  const uint8_t* none = nullptr;
  EXPECT_EQ(set.ApplyNetUpdate(none, bytes.data() + 32, &d), 0);
  EXPECT_EQ(set.views.count, 0);
  EXPECT_EQ(set.tLastCommand, 0);
}

TEST(BlacklevelAdjustSetNet, UpdateOnlyForAnUnknownDisplayTouchesOnlyCommandAndMouse) {
  SQVBlacklevelAdjustSet set;
  Populate(set, 1);
  set.iSelView = 0;
  const SQVBlacklevelNetDisplay d = Display(5, 0);
  std::vector<uint8_t> bytes = NetUpdate(SQVBlacklevelNetHeader{2, 0x7F, 7, 1, 1, 0.25f, 0.75f, 1});
  const uint8_t* cur = bytes.data();
  EXPECT_EQ(set.ApplyNetUpdate(cur, bytes.data() + bytes.size(), &d), 1);
  EXPECT_EQ(cur, bytes.data() + 32);
  EXPECT_EQ(set.tLastCommand, 2);
  EXPECT_EQ(set.mouseX, 0.25f);
  EXPECT_EQ(set.mouseY, 0.75f);
  EXPECT_EQ(set.iSelView, 0);
  EXPECT_EQ(set.views.count, 1);
  EXPECT_EQ(set.views.pFirst->fViewChanged[0], 0u);
  EXPECT_EQ(set.views.pFirst->bShowMouse, 0);
}

TEST(BlacklevelAdjustSetNet, UpdateCreatesAndAppliesForADisplayOfAnotherCore) {
  SQVBlacklevelAdjustSet set;
  Populate(set, 1);  // display 0 of the local core
  SQVBlacklevelAdjust* local = set.views.pFirst;
  SQVOverlapContourSet sent;
  ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(sent, 16, 12, 3, 1, kQVOverlapCombined), 1);
  sent.adjustGain = 0.5f;
  const SQVBlacklevelNetDisplay d = Display(0, 2);
  std::vector<uint8_t> bytes = NetUpdate(SQVBlacklevelNetHeader{9, 0xFF, 0, 1, 0, 0.5f, 0.5f, 1}, &sent);
  const uint8_t* cur = bytes.data();
  EXPECT_EQ(set.ApplyNetUpdate(cur, bytes.data() + bytes.size(), &d), 1);
  EXPECT_EQ(cur, bytes.data() + bytes.size());
  ASSERT_EQ(set.views.count, 2);
  EXPECT_EQ(set.views.pFirst, local);
  EXPECT_EQ(local->contourSet.contours.groups.count, 1u);  // the local record untouched
  SQVBlacklevelAdjust* remote = set.views.pLast;
  EXPECT_EQ(remote->iCore, 2);
  EXPECT_EQ(remote->iDisplay, 0);
  EXPECT_EQ(remote->iViewId, 1);
  EXPECT_EQ(remote->dispX, 10);
  EXPECT_EQ(remote->dispW, 16);
  EXPECT_EQ(std::u16string(platform::text::TextOf(remote->strDispID)), u"REMOTE");
  EXPECT_EQ(set.iSelView, 1);
  EXPECT_EQ(set.tLastCommand, 9);
  EXPECT_EQ(remote->bShowMouse, 1);
  EXPECT_EQ(remote->fViewChanged[0], 0x7Fu);
  EXPECT_EQ(remote->fViewChanged[1], 0x7Fu);
  EXPECT_EQ(remote->contourSet.contours.groups.count, 4u);
  EXPECT_EQ(remote->contourSet.adjustGain, 0.5f);

  // A second update finds the record; the image word clears valid bits.
  remote->contourSet.fImgValid = kQVImgValidAll;
  bytes = NetUpdate(SQVBlacklevelNetHeader{9, 0x100, 0xF5, 0, 0, 0.0f, 0.0f, 0});
  cur = bytes.data();
  EXPECT_EQ(set.ApplyNetUpdate(cur, bytes.data() + bytes.size(), &d), 1);
  EXPECT_EQ(set.views.count, 2);
  EXPECT_EQ(remote->contourSet.fImgValid, kQVImgValidSecond);
  EXPECT_EQ(set.iSelView, -1);
  EXPECT_EQ(remote->bShowMouse, 0);
}

TEST(BlacklevelAdjustSetNet, ForgedContourCountsAreRefused) {
  SQVBlacklevelAdjustSet set;
  Populate(set, 1);
  SQVOverlapContourSet sent;
  ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(sent, 16, 12, 1, 0, 0), 1);
  std::vector<uint8_t> bytes = NetUpdate(SQVBlacklevelNetHeader{9, 0, 0, 0, 0, 0.0f, 0.0f, 0}, &sent);
  // The point count behind the 104-byte plain part and the 16-byte head.
  const size_t pointCountAt = 32 + 104 + 16;
  struct Case {
    const char* name;
    size_t at;
    uint32_t count;
  };
  const Case cases[] = {
      {"huge point count", pointCountAt, 0xFFFFFFF0u},
      {"points past the block", pointCountAt, 6u},
      {"huge contour count", pointCountAt + 4 + 4 * 40, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> forged = bytes;
    std::memcpy(forged.data() + c.at, &c.count, 4);
    const SQVBlacklevelNetDisplay d = Display(0, 0);
    const uint8_t* cur = forged.data();
    EXPECT_EQ(set.ApplyNetUpdate(cur, forged.data() + forged.size(), &d), -1);
    EXPECT_LE(cur, forged.data() + forged.size());
    EXPECT_EQ(set.views.pFirst->contourSet.contours.groups.count, 0u);
  }
}

TEST(BlacklevelAdjustSet, CopyFromAndReset) {
  SQVBlacklevelAdjustSet a;
  Populate(a, 2);
  a.iSelView = 1;
  a.mouseX = 0.5f;
  ASSERT_TRUE(a.snapshot.CopyFrom(a.views));
  SQVBlacklevelAdjustSet b;
  ASSERT_EQ(b.CopyFrom(a), 1);
  EXPECT_EQ(b.views.count, 2);
  EXPECT_EQ(b.snapshot.count, 2);
  EXPECT_EQ(b.iSelView, 1);
  EXPECT_EQ(b.iLastViewId, 1);
  EXPECT_EQ(b.views.pLast->contourSet.contours.groups.count, 1u);
  b.Reset();
  EXPECT_EQ(b.views.count, 0);
  EXPECT_EQ(b.snapshot.pFirst, nullptr);
  EXPECT_EQ(b.iSelView, -1);
  EXPECT_EQ(b.mouseX, -1.0f);
  EXPECT_EQ(b.iLastViewId, -1);
}

}  // namespace
