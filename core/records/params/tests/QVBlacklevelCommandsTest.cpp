#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/records/params/QVBlacklevelAdjustSet.h"
#include "core/records/params/tests/QVBlacklevelSetTestSupport.h"

namespace {

using qv_blacklevel_set_test::Bytes;
using qv_blacklevel_set_test::CtrlData;
using qv_blacklevel_set_test::MakeCommand;
using qv_blacklevel_set_test::Populate;

using Set = SQVBlacklevelAdjustSet;

SQVBlacklevelAdjust& R0(Set& s) { return *s.views.pFirst; }
SQVBlacklevelAdjust& R1(Set& s) { return *s.views.pLast; }
SQVOverlapContourSet& C0(Set& s) { return s.views.pFirst->contourSet; }

std::vector<uint8_t> Floats(std::vector<float> v) { return Bytes(v); }
std::vector<uint8_t> Ints(std::vector<int32_t> v) { return Bytes(v); }

// Two records (ids 0 and 1) with one closed main quad each; record 0 is
// selected, its contour 0 current.
void Fixture(Set& s) {
  Populate(s, 2);
  s.iSelView = 0;
  C0(s).iCurrContour = 0;
}

// Points on the border may then leave it (the fixture's quads fill the
// image space).
void NoBorderStick(Set& s) {
  for (SQVBlacklevelAdjust* r = s.views.pFirst; r != nullptr; r = r->pNext) r->contourSet.fParam = 0;
}

void AddSecondContour(Set& s) {
  ASSERT_EQ(C0(s).contours.AddRectangle(kQVContourClosed | kQVContourMain), 1);
}

struct Row {
  const char* name;
  int32_t code;
  int32_t viewId;
  int32_t contour;
  int32_t items;
  std::vector<uint8_t> work;
  int result;
  int32_t flag;        // the unchanged flag after the call (it starts at 1)
  int32_t lastCommand; // tLastCommand after the call (it starts at 0)
  uint32_t viewBits0;  // change bits of record 0 after the call
  std::function<void(Set&)> setup;
  std::function<void(Set&, const CtrlData&)> check;
};

SQVBlacklevelPointItem PointItem(int32_t index, int32_t x) {
  SQVBlacklevelPointItem item{};
  item.point.posX = x;
  item.point.posY = 5;
  item.point.coordX = x / 16.0;
  item.point.coordY = 5 / 12.0;
  item.point.bMark = 1;
  item.point.bSuitable = 1;
  item.index = index;
  return item;
}

std::vector<Row> Rows() {
  const std::vector<uint8_t> none;
  return {
      {"select record", 1, 1, 0, 0, none, 1, 0, 1, 0, nullptr,
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(s.iSelView, 1);
         EXPECT_EQ(s.snapshot.count, 2);
       }},
      {"accept", 2, 0, 0, 0, none, 1, 1, 2, 0,
       [](Set& s) { ASSERT_TRUE(s.snapshot.CopyFrom(s.views)); },
       [](Set& s, const CtrlData&) { EXPECT_EQ(s.snapshot.count, 0); }},
      {"cancel without snapshot", 3, 0, 0, 0, none, 0, 1, 3, 0, nullptr, nullptr},
      {"cancel", 3, 0, 0, 0, none, 1, 0, 3, 15,
       [](Set& s) {
         ASSERT_TRUE(s.snapshot.CopyFrom(s.views));
         C0(s).adjustGain = 0.9f;
       },
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(C0(s).adjustGain, 0.0f);
         EXPECT_EQ(R1(s).fViewChanged[1], 15u);
       }},
      {"set points", 4, 0, 0, 2,
       Bytes(std::vector<SQVBlacklevelPointItem>{PointItem(1, 3), PointItem(99, 4)}), 1, 1, 4,
       kQVViewCurrentImage, [](Set& s) { C0(s).fImgValid = kQVImgValidAll; },
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(C0(s).contours.points[1].posX, 3);
         EXPECT_EQ(C0(s).fImgValid, kQVImgValidMain | kQVImgValidSecond);
       }},
      {"set points, no index applies", 4, 0, 0, 1, Bytes(std::vector<SQVBlacklevelPointItem>{PointItem(4, 3)}), 0,
       1, 0, 0, nullptr, nullptr},
      {"set points, not the current contour", 4, 0, 1, 1,
       Bytes(std::vector<SQVBlacklevelPointItem>{PointItem(1, 3)}), 0, 0, 0, 0, nullptr, nullptr},
      {"set points, work shorter than the items", 4, 0, 0, 2,
       Bytes(std::vector<SQVBlacklevelPointItem>{PointItem(1, 3)}), 0, 0, 0, 0, nullptr, nullptr},
      {"overall gain clamped", 5, -1, 0, 0, Floats({1.5f}), 1, 1, 5, kQVViewParams, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(R1(s).contourSet.adjustGain, 1.0f); }},
      {"overall gain without work", 5, -1, 0, 0, none, 0, 0, 0, 0, nullptr, nullptr},
      {"power", 6, 0, 0, 0, Floats({0.3f}), 1, 1, 6, kQVViewParams, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).powerValue, 0.3f); }},
      {"power of a record not selected", 6, 1, 0, 0, Floats({0.3f}), 0, 0, 0, 0, nullptr, nullptr},
      {"gains written back clamped", 7, -1, 0, 0, Floats(std::vector<float>(16, 2.0f)), 1, 1, 7, kQVViewParams,
       nullptr,
       [](Set& s, const CtrlData& c) {
         EXPECT_EQ(R1(s).contourSet.gains[9], 1.0f);
         float back;
         std::memcpy(&back, c.d.workBuffer + 36, 4);
         EXPECT_EQ(back, 1.0f);
       }},
      {"gains, work under 64 bytes", 7, -1, 0, 0, Floats(std::vector<float>(15, 0.5f)), 0, 0, 0, 0, nullptr,
       nullptr},
      {"select the current contour", 8, 0, 0, 0, none, 0, 1, 0, 0, nullptr, nullptr},
      {"select a negative contour", 8, 0, -1, 0, none, 0, 0, 0, 0, nullptr, nullptr},
      {"select contour past the count", 8, 0, 1, 0, none, 0, 0, 0, 0, nullptr, nullptr},
      {"select contour", 8, 0, 1, 0, none, 1, 0, 8, 3, AddSecondContour,
       [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).iCurrContour, 1); }},
      {"pick at x = 1.0", 9, 0, 0, 0, Floats({1.0f, 0.5f}), 0, 1, 0, 0, nullptr, nullptr},
      {"filter size", 10, 0, 0, 0, Ints({4}), 1, 0, 10, kQVViewParams, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).postProcFilterSz, 4); }},
      {"filter size unchanged", 10, 0, 0, 0, Ints({0}), 1, 1, 10, kQVViewParams, nullptr, nullptr},
      {"mix distance below 1", 11, 0, 0, 0, Ints({0}), 1, 0, 11, kQVViewParams, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).postProcMixDist, 1); }},
      {"post-processing kind out of range", 12, 0, 0, 0, Ints({7}), 1, 0, 12, kQVViewParams,
       [](Set& s) { C0(s).tPostProc = 2; }, [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).tPostProc, 0); }},
      {"mouse marker on", 13, 0, 0, 0, Floats({1.0f, 0.2f, 0.3f}), 1, 0, 13, kQVViewShowMouse, nullptr,
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(R0(s).bShowMouse, 1);
         EXPECT_EQ(s.mouseX, 0.2f);
         EXPECT_EQ(s.mouseY, 0.3f);
       }},
      {"mouse marker unchanged", 13, 0, 0, 0, Floats({0.4f, 0.2f, 0.3f}), 0, 1, 0, 0, nullptr, nullptr},
      {"mouse position", 14, 0, 0, 0, Floats({0.6f, 0.7f}), 1, 1, 14, kQVViewMousePos, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(s.mouseY, 0.7f); }},
      {"mouse position of a record not selected", 14, 1, 0, 0, Floats({0.6f, 0.7f}), 0, 1, 0, 0, nullptr,
       nullptr},
      {"offset a contour of any record", 15, 1, 0, 0, Ints({2}), 1, 0, 15, 0,
       [](Set& s) { R1(s).contourSet.fParam = 0; },
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(R1(s).fViewChanged[0], kQVViewCurrentImage);
         EXPECT_EQ(R1(s).contourSet.contours.groups[0].qResizeAll, 2);
       }},
      {"offset by 0", 15, 1, 0, 0, Ints({0}), 0, 1, 0, 0, nullptr, nullptr},
      {"offset all contours of a record", 16, 0, 0, 0, Ints({2}), 1, 0, 16, kQVViewCurrentImage, NoBorderStick, nullptr},
      {"offset all contours, none moves", 16, 0, 0, 0, Ints({2}), 0, 1, 0, 0, nullptr, nullptr},
      {"offset all records by 0", 17, -1, 0, 0, Ints({0}), 0, 1, 0, 0, nullptr, nullptr},
      {"offset all records", 17, -1, 0, 0, Ints({1}), 1, 0, 17, kQVViewCurrentImage, NoBorderStick,
       [](Set& s, const CtrlData&) { EXPECT_EQ(R1(s).fViewChanged[0], kQVViewCurrentImage); }},
      {"remove a point", 18, 0, 0, 1, Ints({2}), 1, 0, 18, 3, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).contours.points.count, 3u); }},
      {"insert a point", 19, 0, 0, 1, Ints({0}), 1, 0, 19, 3, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).contours.points.count, 5u); }},
      {"insert, work shorter than the items", 19, 0, 0, 2, Ints({0}), 0, 0, 0, 0, nullptr, nullptr},
      {"delete a contour", 20, 0, 0, 1, Ints({0}), 1, 0, 20, 3, AddSecondContour,
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(C0(s).contours.groups.count, 1u);
         EXPECT_EQ(C0(s).contours.points.count, 4u);
         EXPECT_EQ(C0(s).iCurrContour, 0);
       }},
      {"delete the last contour", 20, 0, 0, 1, Ints({0}), 1, 0, 20, 3, nullptr,
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(C0(s).contours.groups.count, 0u);
         EXPECT_EQ(C0(s).iCurrContour, -1);
       }},
      {"delete no valid contour", 20, 0, 0, 1, Ints({7}), 0, 1, 0, 0, nullptr, nullptr},
      {"clear all records", 21, -1, 0, 0, none, 1, 0, 21, 3, nullptr,
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(R1(s).contourSet.contours.groups.count, 0u);
         EXPECT_EQ(C0(s).iCurrContour, -1);
       }},
      {"clear all records without contours", 21, -1, 0, 0, none, 1, 1, 21, 0,
       [](Set& s) {
         C0(s).RemoveAllContours();
         R1(s).contourSet.RemoveAllContours();
       },
       nullptr},
      {"clear an unknown record", 22, 9, 0, 0, none, 1, 1, 22, 0, nullptr, nullptr},
      {"clear one record", 22, 0, 0, 0, none, 1, 0, 22, 3, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(R1(s).contourSet.contours.groups.count, 1u); }},
      {"duplicate contours", 23, 0, 0, 2, Ints({0, 1}), 1, 0, 23, 3, AddSecondContour,
       [](Set& s, const CtrlData& c) {
         EXPECT_EQ(C0(s).contours.groups.count, 4u);
         EXPECT_EQ(C0(s).iCurrContour, 1);
         int32_t first;
         std::memcpy(&first, c.d.workBuffer, 4);
         EXPECT_EQ(first, 1);  // the caller's list sorted descending
       }},
      {"add margin contours", 24, 0, 0, 1, Ints({1}), 1, 0, 24, 3, AddSecondContour,
       [](Set& s, const CtrlData&) {
         ASSERT_EQ(C0(s).contours.groups.count, 3u);
         EXPECT_EQ(C0(s).contours.groups[1].fParam & kQVContourMain, 0u);
         EXPECT_EQ(C0(s).contours.groups[1].linkedID, C0(s).contours.groups[2].id);
       }},
      // A margin copy of a contour that fills the image space cannot grow.
      {"add margin contours that cannot grow", 24, 0, 0, 1, Ints({0}), -1, 1, 0, 0, nullptr, nullptr},
      {"add contour without work", 25, 0, 0, 0, none, 1, 0, 25, 3, nullptr,
       [](Set& s, const CtrlData&) {
         ASSERT_EQ(C0(s).contours.groups.count, 2u);
         EXPECT_EQ(C0(s).contours.groups[1].fParam, kQVContourClosed | kQVContourMain);
         EXPECT_EQ(C0(s).iCurrContour, 1);
       }},
      {"add a secondary contour", 25, 0, 0, 0, Ints({0}), 1, 0, 25, 3, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(C0(s).contours.groups[1].fParam, kQVContourClosed); }},
      {"contour colour doubled", 26, 0, 0, 0, Floats({0.5f, 0.25f, 0.0f, 0.5f}), 1, 0, 26, kQVViewCurrentColour,
       nullptr,
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(C0(s).contours.groups[0].red, 1.0f);
         EXPECT_EQ(C0(s).contours.groups[0].green, 0.5f);
       }},
      {"move past the end", 27, 0, 0, 0, Ints({1}), 0, 1, 0, 0, nullptr, nullptr},
      {"move past the start", 27, 0, 0, 0, Ints({-1}), 0, 1, 0, 0, nullptr, nullptr},
      {"move contour", 27, 0, 1, 0, Ints({-1}), 1, 0, 27, 3,
       [](Set& s) {
         AddSecondContour(s);
         C0(s).iCurrContour = 1;
       },
       [](Set& s, const CtrlData&) {
         EXPECT_EQ(C0(s).iCurrContour, 0);
         EXPECT_EQ(C0(s).contours.groups[0].iFirstPt, 4u);
       }},
      {"contour identification", 28, 0, 0, 0, Floats({1.0f}), 1, 0, 28, kQVViewContourIdent, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(R0(s).bShowContourIdent, 1); }},
      {"smoothing on all", 29, -1, 0, 0, Ints({1}), 1, 0, 29, kQVViewParams, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_NE(R1(s).contourSet.fParam & kQVOverlapSmoothPreview, 0); }},
      {"border stick off on all", 30, -1, 0, 0, Ints({0}), 1, 1, 30, 0, nullptr,
       [](Set& s, const CtrlData&) { EXPECT_EQ(R1(s).contourSet.fParam & kQVOverlapBorderStick, 0); }},
      {"combined on all", 35, -1, 0, 0, Ints({1}), 1, 0, 35, 15,
       [](Set& s) { C0(s).fImgValid = kQVImgValidAll; },
       [](Set& s, const CtrlData&) {
         EXPECT_NE(C0(s).fParam & kQVOverlapCombined, 0);
         EXPECT_EQ(C0(s).fImgValid, 0u);
       }},
      {"code 36", 36, 0, 0, 0, none, 0, 1, 0, 0, [](Set& s) { s.tLastCommand = 5; }, nullptr},
      {"code 0", 0, 0, 0, 0, none, 0, 1, 0, 0, nullptr, nullptr},
  };
}

TEST(BlacklevelCommands, EveryCommandAsTheTableSays) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    Set set;
    Fixture(set);
    if (row.setup) row.setup(set);
    for (SQVBlacklevelAdjust* r = set.views.pFirst; r != nullptr; r = r->pNext) {
      r->fViewChanged[0] = r->fViewChanged[1] = 0;
    }
    CtrlData cmd;
    MakeCommand(cmd, row.code, row.viewId, row.contour, row.items, row.work.data(), row.work.size());
    int32_t flag = 1;
    EXPECT_EQ(set.ExecuteCommand(&flag, &cmd.d), row.result);
    EXPECT_EQ(flag, row.flag);
    EXPECT_EQ(set.tLastCommand, row.lastCommand);
    EXPECT_EQ(R0(set).fViewChanged[0], row.viewBits0);
    EXPECT_EQ(R0(set).fViewChanged[1], row.viewBits0);
    if (row.lastCommand != 0) {
      EXPECT_EQ(set.lastCommand.type, 82u);
      ASSERT_NE(set.lastCommand.initBuffer, nullptr);
      EXPECT_EQ(0, std::memcmp(set.lastCommand.initBuffer, cmd.d.initBuffer, 16));
    } else {
      EXPECT_EQ(set.lastCommand.initBuffer, nullptr);
    }
    if (row.check) row.check(set, cmd);
  }
}

TEST(BlacklevelCommands, RefusesOtherControlData) {
  Set set;
  Fixture(set);
  int32_t flag = 1;
  CtrlData state(81);
  EXPECT_EQ(set.ExecuteCommand(&flag, &state.d), -1);
  CtrlData empty;
  EXPECT_EQ(set.ExecuteCommand(&flag, &empty.d), 0);
  EXPECT_EQ(set.ExecuteCommand(&flag, nullptr), 0);
  EXPECT_EQ(flag, 1);
}

TEST(BlacklevelCommands, ColourRoundTripsThroughThePublishedState) {
  Set set;
  Fixture(set);
  CtrlData cmd;
  const std::vector<uint8_t> rgba = Floats({0.5f, 0.5f, 0.5f, 0.5f});
  MakeCommand(cmd, kQVBlkCmdContourColour, 0, 0, 0, rgba.data(), rgba.size());
  int32_t flag = 1;
  ASSERT_EQ(set.ExecuteCommand(&flag, &cmd.d), 1);
  EXPECT_EQ(C0(set).contours.groups[0].red, 1.0f);
  CtrlData state(81);
  ASSERT_EQ(set.WriteGuiState(&state.d), 1);
  SQVContourGroup g;
  std::memcpy(&g, state.d.workBuffer + 2 * 468, sizeof g);
  EXPECT_EQ(g.red, 0.5f);
  EXPECT_EQ(g.blue, 0.5f);
}

TEST(BlacklevelCommands, SelectAcceptCancelFrameAnAdjustment) {
  Set set;
  Populate(set, 2);
  int32_t flag = 1;
  CtrlData cmd;
  MakeCommand(cmd, kQVBlkCmdSelectRecord, 1);
  ASSERT_EQ(set.ExecuteCommand(&flag, &cmd.d), 1);
  const std::vector<uint8_t> gain = Floats({0.7f});
  MakeCommand(cmd, kQVBlkCmdOverallGain, -1, 0, 0, gain.data(), gain.size());
  ASSERT_EQ(set.ExecuteCommand(&flag, &cmd.d), 1);
  EXPECT_EQ(R1(set).contourSet.adjustGain, 0.7f);
  MakeCommand(cmd, kQVBlkCmdCancel);
  ASSERT_EQ(set.ExecuteCommand(&flag, &cmd.d), 1);
  EXPECT_EQ(R1(set).contourSet.adjustGain, 0.0f);
  EXPECT_EQ(set.views.count, 2);
  // Selecting the same record again takes no new snapshot.
  set.snapshot.Clear();
  MakeCommand(cmd, kQVBlkCmdSelectRecord, 1);
  ASSERT_EQ(set.ExecuteCommand(&flag, &cmd.d), 1);
  EXPECT_EQ(set.snapshot.count, 0);
}

}  // namespace
