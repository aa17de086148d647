#include "core/records/params/QVWarpGridCtrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/records/params/tests/QVFakeWarpGridMesh.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/ctrldata/tests/QVCtrlDataTestSupport.h"

namespace {

using qvtest::I32;
using qvtest::Record;

// A regular grid whose point i has Position X base + i, Y base - i, fUse i
// and fPos -i.
SQVWarpGrid Grid(uint32_t columns, uint32_t rows, float base) {
  SQVWarpGrid g;
  g.tPtTopo = kQVPtTopoRegular;
  g.qPtCols = columns;
  g.qPtRows = rows;
  for (uint32_t i = 0; i < columns * rows; ++i) {
    SQVVCPoint p;
    p.Position = {base + static_cast<float>(i), base - static_cast<float>(i), 0.5f};
    p.Texture = {0.25f, 0.75f, 1.0f};
    p.fUse = static_cast<int32_t>(i);
    p.fPos = -static_cast<int32_t>(i);
    g.points.Append(&p);
  }
  return g;
}

SQVWarpGridCtrlInit InitAt(const uint8_t* at) {
  SQVWarpGridCtrlInit h{};
  std::memcpy(&h, at, sizeof(h));
  return h;
}

SQVWarpPointCtrl EntryAt(const uint8_t* at) {
  SQVWarpPointCtrl p{};
  std::memcpy(&p, at, sizeof(p));
  return p;
}

TEST(QVGUICtrlConvertTest, WarpGridSetIsWrittenGridAfterGrid) {
  SQVWarpGridSet set;
  set.valid = 1;
  set.values[0] = 4;
  set.values[1] = 5;
  set.values[2] = 6;
  set.mainGrid = Grid(2, 2, 100);
  set.mainGrid.bPrjAlignedWS = 1;
  set.mainGrid.viewRatio = 1.5f;
  set.mainGrid.tPtInterpolate = 1;
  set.mainGrid.icParam.ICFocal0 = 1.5f;
  set.furtherGrids.push_back(Grid(3, 2, 200));
  set.furtherGrids.push_back(Grid(1, 3, 300));  // fewer than four points: no points written
  set.furtherNames = {{'e', 'd', 'g', 'e', '\0'}, {}};
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(25, nullptr, 0), 1);
  ASSERT_EQ(QVWarpGridSetToCtrlData(&set, &r.d), 1);
  const int32_t header[5] = {1, 4, 5, 6, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(I32(r.d.initBuffer, 4 * static_cast<size_t>(i)), header[i]);
  ASSERT_EQ(r.d.workSize, 3 * 384 + 48 * (4 + 6 + 3));

  const uint8_t* w = r.d.workBuffer;
  SQVWarpGridCtrlInit h = InitAt(w);
  EXPECT_EQ(h.qEntries, 4u);
  EXPECT_STREQ(h.name, "") << "the main grid has no name";
  EXPECT_EQ(h.bPrjAlignedWS, 1);
  EXPECT_EQ(h.viewRatio, 1.5f);
  EXPECT_EQ(h.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(h.tPtInterpolate, 1);
  EXPECT_EQ(h.camera.lens.ICFocal0, 0.5f) << "focal lengths travel as fractions of 0..3";
  EXPECT_EQ(h.camera.lens.sliders[0][0], 300);
  SQVWarpPointCtrl p = EntryAt(w + 384 + 48 * 3);
  EXPECT_EQ(p.Position.X, 103.0f);
  EXPECT_EQ(p.fPos, -3);
  const size_t second = 384 + 48 * 4;
  h = InitAt(w + second);
  EXPECT_STREQ(h.name, "edge");
  EXPECT_EQ(h.qPtCols, 3u);
  EXPECT_EQ(h.qEntries, 6u);
  p = EntryAt(w + second + 384);
  EXPECT_EQ(p.Position.X, 200.0f);
  const size_t third = second + 384 + 48 * 6;
  h = InitAt(w + third);
  EXPECT_EQ(h.qPtRows, 0u) << "rows and columns go out only with entries";
  EXPECT_EQ(h.qEntries, 0u);
  for (size_t i = third + 384; i < r.d.workSize; ++i) ASSERT_EQ(w[i], 0) << "unwritten points stay zero";

  SQVWarpGridSet empty;
  ASSERT_EQ(QVWarpGridSetToCtrlData(&empty, &r.d), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(I32(r.d.initBuffer, 4 * static_cast<size_t>(i)), 0);
  EXPECT_EQ(r.d.workBuffer, nullptr);
  Record wrong;
  ASSERT_EQ(wrong.d.CreateInitBuffer(7, nullptr, 0), 1);
  EXPECT_EQ(QVWarpGridSetToCtrlData(&set, &wrong.d), 0);
}

TEST(QVWarpGridCtrlTest, EntriesCarryEveryFieldOfThePoint) {
  SQVWarpGrid grid;
  ASSERT_EQ(grid.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 3), 1);
  SQVVCPoint& q = grid.points[4];
  q.fUse = 7;
  q.Position = {0.1f, 0.2f, 0.3f};
  q.Texture = {0.4f, 0.5f, 0.6f};
  q.TangenteX = {2.0f, 30.0f};
  q.TangenteY = {3.0f, 45.0f};
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
  ASSERT_EQ(grid.ToCtrlData(&r.d, "front"), 1);
  ASSERT_EQ(r.d.workSize, 6u * 48);
  const SQVWarpGridCtrlInit h = InitAt(r.d.initBuffer);
  EXPECT_EQ(h.qEntries, 6u);
  EXPECT_EQ(h.qPtRows, 2u);
  EXPECT_EQ(h.qPtCols, 3u);
  EXPECT_STREQ(h.name, "front");
  const SQVWarpPointCtrl e = EntryAt(r.d.workBuffer + 4 * 48);
  EXPECT_EQ(e.Position.X, 0.1f);
  EXPECT_EQ(e.Position.Z, 0.3f);
  EXPECT_EQ(e.Texture.Y, 0.5f);
  EXPECT_EQ(e.TangenteX.degree, 30.0f);
  EXPECT_EQ(e.TangenteY.distance, 3.0f);
  EXPECT_EQ(e.fUse, 7);
  EXPECT_EQ(e.fPos, kQVVCBorderBottom) << "point (1, 1) of a 2 x 3 grid";
}

TEST(QVWarpGridCtrlTest, FewPointsWriteNoEntriesAndKeepTheWorkBuffer) {
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 100, nullptr), 1);
  uint8_t* const before = r.d.workBuffer;
  SQVWarpGrid grid = Grid(3, 1, 0);
  ASSERT_EQ(grid.ToCtrlData(&r.d, nullptr), 1);
  const SQVWarpGridCtrlInit h = InitAt(r.d.initBuffer);
  EXPECT_EQ(h.qEntries, 0u);
  EXPECT_EQ(h.qPtRows, 0u);
  EXPECT_EQ(h.qPtCols, 0u);
  EXPECT_EQ(r.d.workBuffer, before);
  EXPECT_EQ(r.d.workSize, 100u);

  // A buffer too small for the entries is replaced.
  SQVWarpGrid bigger = Grid(3, 3, 0);
  ASSERT_EQ(bigger.ToCtrlData(&r.d, nullptr), 1);
  EXPECT_EQ(r.d.workSize, 9u * 48);
}

TEST(QVWarpGridCtrlTest, ALongNameIsCutBetweenWholeCharacters) {
  // 35 two-byte characters (70 bytes) and one more: the 72-byte field holds
  // 71 bytes, which would end inside the last character.
  std::string name;
  for (int i = 0; i < 36; ++i) name += "\xC3\xA9";
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
  SQVWarpGrid grid = Grid(2, 2, 0);
  ASSERT_EQ(grid.ToCtrlData(&r.d, name.c_str()), 1);
  const SQVWarpGridCtrlInit h = InitAt(r.d.initBuffer);
  EXPECT_EQ(std::string(h.name), name.substr(0, 70));
}

TEST(QVWarpGridCtrlTest, RefusesRecordsOfAnotherKind) {
  SQVWarpGrid grid = Grid(2, 2, 0);
  EXPECT_EQ(grid.ToCtrlData(nullptr, nullptr), 0);
  Record noInit;
  noInit.d.type = kQVGUICtrlWarpGrid;
  EXPECT_EQ(grid.ToCtrlData(&noInit.d, nullptr), 0);
  Record other;
  ASSERT_EQ(other.d.CreateInitBuffer(kQVGUICtrlWarpGridSet, nullptr, 0), 1);
  EXPECT_EQ(grid.ToCtrlData(&other.d, nullptr), 0);
  EXPECT_EQ(other.d.workBuffer, nullptr);
}

// ---------------------------------------------------------------------------
// Requests from front ends

SQVWarpGrid DefaultGrid(uint32_t rows, uint32_t cols, uint32_t interpolation = 0) {
  SQVWarpGrid g;
  EXPECT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, interpolation, rows, cols), 1);
  return g;
}

// The grid's binary form: the whole grid, byte for byte.
std::vector<uint8_t> Bytes(const SQVWarpGrid& g) {
  std::vector<uint8_t> bytes(g.PackedSize());
  CQVByteWriter writer(bytes.data(), bytes.size());
  EXPECT_EQ(g.Pack(writer), 1);
  return bytes;
}

void PutGrid(const SQVWarpGrid& g, Record& r) {
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
  ASSERT_EQ(g.ToCtrlData(&r.d, nullptr), 1);
}

void EditInit(Record& r, const std::function<void(SQVWarpGridCtrlInit&)>& edit) {
  SQVWarpGridCtrlInit h = InitAt(r.d.initBuffer);
  edit(h);
  std::memcpy(r.d.initBuffer, &h, sizeof(h));
}

void SetRequest(Record& r, int32_t kind) {
  EditInit(r, [kind](SQVWarpGridCtrlInit& h) { h.tRequest = kind; });
}

// A record of the given request whose work buffer holds only a resampling
// request.
void PutResample(Record& r, SQVWarpResampleCtrl resample) {
  QVDestroyWorkBuffer(&r.d);
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, sizeof(resample), &resample), 1);
}

TEST(QVWarpGridCtrlTest, InitRecordCarriesHeaderAndCameraAndLeavesTheFrontEndBytes) {
  SQVWarpGrid grid = DefaultGrid(2, 3, 1);
  grid.bKeepRatio = 1;
  grid.bVolatileState = 1;
  grid.viewRatio = 1.6f;
  grid.tPtExtrapolate = 2;
  grid.icParam.bUseIC = 1;
  grid.icParam.ICFocal1 = 1.5f;
  grid.icParam.ICPrincipal0 = 0.5f;
  grid.icParam.ICRadial2 = -1.5f;
  grid.icParam.ICTangential1 = 0.25f;
  grid.icParam.ICPolarParam12 = 0.75f;
  grid.icParam.ICPolarObserver2 = -2.0f;
  grid.icParam.ICEquiRectParam20 = 0.7f;
  grid.icParam.ICEquiRectParam11 = 0.5f;
  grid.icParam.ICROI_T = 0.125f;
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    std::memset(h.frontEnd, 0xAB, sizeof(h.frontEnd));
    h.tRequest = kQVWarpCtrlReplace;
  });
  ASSERT_EQ(grid.ToCtrlData(&r.d, nullptr), 1);

  const SQVWarpGridCtrlInit h = InitAt(r.d.initBuffer);
  for (int i = 28; i < 40; ++i) EXPECT_EQ(r.d.initBuffer[i], 0xAB) << "byte " << i << " is the front end's";
  EXPECT_EQ(qvtest::I32(r.d.initBuffer, 0), 1) << "bKeepRatio";
  EXPECT_EQ(qvtest::I32(r.d.initBuffer, 20), 1) << "bVolatileState";
  EXPECT_EQ(qvtest::I32(r.d.initBuffer, 8), 1) << "bDummyVC of a made-up grid";
  EXPECT_EQ(h.viewRatio, 1.6f);
  EXPECT_EQ(h.tRequest, 0);
  EXPECT_EQ(h.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(h.tPtInterpolate, 1);
  EXPECT_EQ(h.tPtExtrapolate, 2);
  EXPECT_EQ(h.qEntries, 6u);
  EXPECT_EQ(h.qPtRows, 2u);
  EXPECT_EQ(h.qPtCols, 3u);

  const SQVWarpGridCtrlCamera& c = h.camera;
  EXPECT_EQ(c.bUseIC, 1);
  EXPECT_EQ(c.lens.ICImgW, 1);
  EXPECT_EQ(c.lens.ICFocal0, 1.0f / 3.0f);
  EXPECT_EQ(c.lens.ICFocal1, 0.5f);
  EXPECT_EQ(c.lens.ICPrincipal0, 0.75f);
  EXPECT_EQ(c.lens.ICRadial2, 0.25f);
  EXPECT_EQ(c.lens.ICTangential1, 0.75f);
  EXPECT_EQ(c.ICPolarParam[6], 0.75f) << "row 1, column 2";
  EXPECT_EQ(c.ICPolarRadius, 1.0f);
  EXPECT_EQ(c.ICPolarObserver[2], -2.0f);
  // The default angles 50, 90, 50 and 180 degrees.
  const float degrees[4] = {50.0f, 90.0f, 50.0f, 180.0f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.ICEquiRectParam0[i], degrees[i], 1e-4) << i;
  EXPECT_EQ(c.ICEquiRectParam1[1], 0.5f);
  EXPECT_EQ(c.ICEquiRectParam20, 1) << "0.7 is on";
  EXPECT_EQ(c.ICROI_T, 0.125f);
  EXPECT_EQ(c.ICROI_W, 1.0f);
}

TEST(QVWarpGridCtrlTest, ReplaceRequestGivesTheGridBackExceptWhatIsNotCarried) {
  SQVWarpGrid grid = DefaultGrid(3, 4, 1);
  for (uint64_t i = 0; i < grid.points.count; ++i) {
    SQVVCPoint& p = grid.points[i];
    p.Position.X += 0.01f * static_cast<float>(i);
    p.Texture.Z = 0.5f;
    p.TangenteX = {1.5f, 10.0f};
    p.TangenteY = {0.5f, -20.0f};
    p.fUse = static_cast<int32_t>(i) % 2;
  }
  grid.bCWOrientate = 1;
  grid.bAsGUIDefault = 1;
  grid.bDummyVC = 0;
  grid.viewRatio = 1.25f;
  grid.prjRatio = 2.0f;
  grid.tPtExtrapolate = 2;
  grid.icParam.ICFocal0 = 5.0f;
  grid.icParam.ICEquiRectParam20 = 0.7f;
  grid.icParam.ICEquiRectParam21 = 0.3f;
  grid.icParam.ICEquiRectParam22 = 0.4f;
  grid.icParam.ICEquiRectParam23 = 0.5f;
  grid.icParam.ICPolarParam33 = 2.0f;
  grid.icParam.ICROI_H = 0.5f;

  Record r;
  PutGrid(grid, r);
  SetRequest(r, kQVWarpCtrlReplace);
  SQVWarpGrid back = DefaultGrid(2, 2);
  int32_t unchanged = 1;
  uint32_t kind = 99;
  ASSERT_EQ(back.FromCtrlData(&unchanged, &r.d, &kind), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(kind, 5u);

  ASSERT_EQ(back.points.count, grid.points.count);
  EXPECT_EQ(0, std::memcmp(back.points.buffer, grid.points.buffer, grid.points.count * sizeof(SQVVCPoint)));
  EXPECT_EQ(back.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(back.qPtRows, 3u);
  EXPECT_EQ(back.qPtCols, 4u);
  EXPECT_EQ(back.tPtInterpolate, 1);
  EXPECT_EQ(back.tPtExtrapolate, 2);
  EXPECT_EQ(back.viewRatio, 1.25f);
  EXPECT_EQ(back.bCWOrientate, 1);
  EXPECT_EQ(back.bAsGUIDefault, 1);
  EXPECT_EQ(back.bDummyVC, 0);
  EXPECT_EQ(back.prjRatio, 1.0f) << "not carried";
  const SQVICParam defaults;
  EXPECT_EQ(back.icParam.ICEquiRectParam21, defaults.ICEquiRectParam21);
  EXPECT_EQ(back.icParam.ICEquiRectParam22, defaults.ICEquiRectParam22);
  EXPECT_EQ(back.icParam.ICEquiRectParam23, defaults.ICEquiRectParam23);
  EXPECT_EQ(back.icParam.ICEquiRectParam20, 1.0f);
  EXPECT_EQ(back.icParam.ICFocal0, 3.0f) << "the panel covers focal lengths up to 3";
  EXPECT_NEAR(back.icParam.ICEquiRectParam03, grid.icParam.ICEquiRectParam03, 1e-6);
  EXPECT_EQ(back.icParam.ICPolarParam33, 2.0f);
  EXPECT_EQ(back.icParam.ICROI_H, 0.5f);
}

TEST(QVWarpGridCtrlTest, PointRequestsTakeOnlyTheirFields) {
  struct Case {
    int32_t kind;
    bool position;  // Position and both tangents
    bool texture;
    bool use;
  };
  const Case cases[] = {
      {kQVWarpCtrlTakePositions, true, false, false},
      {kQVWarpCtrlTakeTextures, false, true, false},
      {kQVWarpCtrlTakeUse, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SQVWarpGrid grid = DefaultGrid(2, 2);
    Record r;
    PutGrid(grid, r);
    for (uint64_t i = 0; i < 4; ++i) {
      SQVWarpPointCtrl e = EntryAt(r.d.workBuffer + i * 48);
      e.Position = {9.0f, 8.0f, 7.0f};
      e.Texture = {6.0f, 5.0f, 4.0f};
      e.TangenteX = {3.0f, 2.0f};
      e.TangenteY = {1.0f, 0.5f};
      e.fUse = 42;
      e.fPos = 0x40;
      std::memcpy(r.d.workBuffer + i * 48, &e, sizeof(e));
    }
    EditInit(r, [&](SQVWarpGridCtrlInit& h) {
      h.tRequest = c.kind;
      h.bVolatileState = 1;
    });
    const SQVVCPoint before = grid.points[3];
    int32_t unchanged = 0;
    ASSERT_EQ(grid.FromCtrlData(&unchanged, &r.d, nullptr), 1);
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(grid.bVolatileState, 1) << "the flags come with every request";
    const SQVVCPoint& p = grid.points[3];
    EXPECT_EQ(p.Position.X, c.position ? 9.0f : before.Position.X);
    EXPECT_EQ(p.Position.Z, c.position ? 7.0f : before.Position.Z);
    EXPECT_EQ(p.TangenteX.degree, c.position ? 2.0f : before.TangenteX.degree);
    EXPECT_EQ(p.TangenteY.distance, c.position ? 1.0f : before.TangenteY.distance);
    EXPECT_EQ(p.Texture.Y, c.texture ? 5.0f : before.Texture.Y);
    EXPECT_EQ(p.fUse, c.use ? 42 : before.fUse);
    EXPECT_EQ(p.fPos, before.fPos) << "border bits are never taken";
  }
}

TEST(QVWarpGridCtrlTest, RefusedRequestsLeaveGridAndRecordAlone) {
  struct Case {
    const char* what;
    std::function<void(Record&)> edit;
    uint32_t kindOut;
  };
  const auto shortWork = [](int32_t kind) {
    return [kind](Record& r) {
      SetRequest(r, kind);
      QVDestroyWorkBuffer(&r.d);
      ASSERT_EQ(QVCreateWorkBuffer(&r.d, 9 * 48 - 1, nullptr), 1);
    };
  };
  const Case cases[] = {
      {"one entry too few", [](Record& r) { EditInit(r, [](SQVWarpGridCtrlInit& h) { h.qEntries = 8; }); },
       0},
      {"no work buffer", [](Record& r) { QVDestroyWorkBuffer(&r.d); }, 0},
      {"positions, work buffer short of the entries", shortWork(kQVWarpCtrlTakePositions), 0},
      {"textures, work buffer short of the entries", shortWork(kQVWarpCtrlTakeTextures), 1},
      {"use, work buffer short of the entries", shortWork(kQVWarpCtrlTakeUse), 2},
      {"replace, work buffer short of the entries", shortWork(kQVWarpCtrlReplace), 5},
      {"replace, no work buffer",
       [](Record& r) {
         SetRequest(r, kQVWarpCtrlReplace);
         QVDestroyWorkBuffer(&r.d);
       },
       5},
      {"replace, entries that are not rows x columns",
       [](Record& r) {
         EditInit(r, [](SQVWarpGridCtrlInit& h) {
           h.tRequest = kQVWarpCtrlReplace;
           h.qPtCols = 4;
         });
       },
       5},
      {"request kind 7", [](Record& r) { SetRequest(r, 7); }, 7},
      {"request kind -1", [](Record& r) { SetRequest(r, -1); }, 0xFFFFFFFFu},
      {"topology 7", [](Record& r) { EditInit(r, [](SQVWarpGridCtrlInit& h) { h.tPtTopo = 7; }); }, 0},
      {"topology -1", [](Record& r) { EditInit(r, [](SQVWarpGridCtrlInit& h) { h.tPtTopo = -1; }); }, 0},
      {"another type", [](Record& r) { r.d.type = kQVGUICtrlWarpGridSet; }, 7},
      {"no init buffer",
       [](Record& r) {
         QVDestroy(&r.d);
         r.d.type = kQVGUICtrlWarpGrid;
       },
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVWarpGrid grid = DefaultGrid(3, 3);
    Record r;
    PutGrid(grid, r);
    c.edit(r);
    grid.points[4].fUse = 5;
    const std::vector<uint8_t> gridBefore = Bytes(grid);
    std::vector<uint8_t> initBefore;
    if (r.d.initBuffer != nullptr) initBefore.assign(r.d.initBuffer, r.d.initBuffer + r.d.initSize);
    int32_t unchanged = 0;
    uint32_t kind = 99;
    EXPECT_EQ(grid.FromCtrlData(&unchanged, &r.d, &kind), 0);
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(kind, c.kindOut);
    EXPECT_EQ(Bytes(grid), gridBefore);
    if (r.d.initBuffer != nullptr) {
      EXPECT_EQ(0, std::memcmp(r.d.initBuffer, initBefore.data(), initBefore.size()));
    }
  }
  SQVWarpGrid grid = DefaultGrid(2, 2);
  uint32_t kind = 0;
  EXPECT_EQ(grid.FromCtrlData(nullptr, nullptr, &kind), 0);
  EXPECT_EQ(kind, 7u);
}

TEST(QVWarpGridCtrlTest, ResizeRaisesSizesToTwoAndRebuildsThroughTheMesh) {
  qvtest::ScopedResamplingMesh mesh;
  SQVWarpGrid grid = DefaultGrid(3, 3);
  Record r;
  PutGrid(grid, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.tRequest = kQVWarpCtrlResize;
    h.qPtRows = 1;
    h.qPtCols = 5;
    h.tPtInterpolate = 1;
  });
  int32_t unchanged = 1;
  ASSERT_EQ(grid.FromCtrlData(&unchanged, &r.d, nullptr), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(InitAt(r.d.initBuffer).qPtRows, 2u) << "1 row is raised to 2 in the record";
  EXPECT_EQ(InitAt(r.d.initBuffer).qPtCols, 5u);
  EXPECT_EQ(grid.qPtRows, 2u);
  EXPECT_EQ(grid.qPtCols, 5u);
  EXPECT_EQ(grid.points.count, 10u);
  EXPECT_EQ(grid.tPtInterpolate, 1);
  EXPECT_EQ(qvtest::LastMeshCalls().builds, 2) << "columns, then rows";
  EXPECT_EQ(qvtest::LastMeshCalls().width, 1280u);
  EXPECT_EQ(qvtest::LastMeshCalls().height, 1024u);
  EXPECT_EQ(qvtest::LastMeshCalls().further, 32u);
  // The warp stays: the unit square, now with columns a quarter apart.
  EXPECT_NEAR(grid.points[1].Position.X, -0.25f, 1e-6);
  EXPECT_NEAR(grid.points[9].Position.Y, -0.5f, 1e-6);
}

TEST(QVWarpGridCtrlTest, ResizeWithoutAMeshKeepsTheSizes) {
  // The stand-in mesh cannot be built: each dimension stays, the rest of the
  // request is done.
  SQVWarpGrid grid = DefaultGrid(3, 3);
  Record r;
  PutGrid(grid, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.tRequest = kQVWarpCtrlResize;
    h.qPtRows = 4;
    h.qPtCols = 0;
    h.tPtInterpolate = 1;
    h.tPtExtrapolate = 2;
  });
  int32_t unchanged = 1;
  ASSERT_EQ(grid.FromCtrlData(&unchanged, &r.d, nullptr), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(InitAt(r.d.initBuffer).qPtCols, 2u);
  EXPECT_EQ(grid.qPtRows, 3u);
  EXPECT_EQ(grid.qPtCols, 3u);
  EXPECT_EQ(grid.points.count, 9u);
  EXPECT_EQ(grid.tPtInterpolate, 1);
  EXPECT_EQ(grid.tPtExtrapolate, 2);
}

TEST(QVWarpGridCtrlTest, ResizeOfAFourCornerGridThatStaysOneChangesNothing) {
  qvtest::ScopedResamplingMesh mesh;
  SQVWarpGrid grid = DefaultGrid(2, 2, 2);
  Record r;
  PutGrid(grid, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.tRequest = kQVWarpCtrlResize;
    h.qPtRows = 4;
    h.qPtCols = 4;
  });
  const std::vector<uint8_t> before = Bytes(grid);
  ASSERT_EQ(grid.FromCtrlData(nullptr, &r.d, nullptr), 1);
  EXPECT_EQ(Bytes(grid), before);
  EXPECT_EQ(qvtest::LastMeshCalls().builds, 0);
}

TEST(QVWarpGridCtrlTest, RequestsByRowsAndColumnsRefuseAGridOfAnotherPointCount) {
  qvtest::ScopedResamplingMesh mesh;
  for (int32_t kind : {kQVWarpCtrlResize, kQVWarpCtrlInterpolation}) {
    SCOPED_TRACE(kind);
    SQVWarpGrid grid = DefaultGrid(3, 3);
    Record r;
    PutGrid(grid, r);
    EditInit(r, [kind](SQVWarpGridCtrlInit& h) {
      h.tRequest = kind;
      h.qPtRows = 5;
      h.tPtInterpolate = 2;
    });
    grid.qPtRows = 4;  // 4 x 3 claimed, 9 points held
    const std::vector<uint8_t> before = Bytes(grid);
    EXPECT_EQ(grid.FromCtrlData(nullptr, &r.d, nullptr), 0);
    EXPECT_EQ(Bytes(grid), before);
    EXPECT_EQ(InitAt(r.d.initBuffer).qPtRows, 5u);
  }
}

TEST(QVWarpGridCtrlTest, InterpolationRequests) {
  struct Case {
    const char* what;
    uint32_t rows, cols;  // of the request
    int32_t interpolation;
    bool resample;
    SQVWarpResampleCtrl resampleCtrl;
    uint32_t rowsOut, colsOut;
    int32_t interpolationOut;
  };
  const Case cases[] = {
      {"four corners", 3, 3, 2, false, {}, 2, 2, 2},
      {"resampled by texture", 3, 3, 2, true, {1, 4, 4, 0}, 4, 4, 0},
      {"resampled by position", 3, 3, 2, true, {1, 4, 5, 1}, 4, 5, 0},
      {"a resampling that is not one", 3, 3, 2, true, {1, 1, 4, 0}, 2, 2, 2},
      {"another request word", 3, 3, 2, true, {2, 4, 4, 0}, 2, 2, 2},
      {"same sizes", 3, 3, 1, false, {}, 3, 3, 1},
      {"new sizes: a new default grid", 5, 5, 1, false, {}, 5, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVWarpGrid grid = DefaultGrid(3, 3);
    grid.points[4].Position.X = 0.1f;
    Record r;
    PutGrid(grid, r);
    EditInit(r, [&](SQVWarpGridCtrlInit& h) {
      h.tRequest = kQVWarpCtrlInterpolation;
      h.qPtRows = c.rows;
      h.qPtCols = c.cols;
      h.tPtInterpolate = c.interpolation;
      h.tPtExtrapolate = 1;
      h.bDummyVC = 0;
      h.bAsGUIDefault = 1;
    });
    if (c.resample) PutResample(r, c.resampleCtrl);
    int32_t unchanged = 1;
    ASSERT_EQ(grid.FromCtrlData(&unchanged, &r.d, nullptr), 1);
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(grid.qPtRows, c.rowsOut);
    EXPECT_EQ(grid.qPtCols, c.colsOut);
    EXPECT_EQ(grid.points.count, uint64_t{c.rowsOut} * c.colsOut);
    EXPECT_EQ(grid.tPtInterpolate, c.interpolationOut);
    EXPECT_EQ(grid.bDummyVC, 0) << "the flags are the record's";
    EXPECT_EQ(grid.bAsGUIDefault, 1);
    if (c.rowsOut == 3) {
      EXPECT_EQ(grid.tPtExtrapolate, 1);
      EXPECT_EQ(grid.points[4].Position.X, 0.1f) << "same sizes keep the points";
    } else {
      // Whatever the way, the grid still spans the unit square.
      EXPECT_NEAR(grid.points[0].Position.X, -0.5f, 1e-6);
      EXPECT_NEAR(grid.points[grid.points.count - 1].Position.Y, -0.5f, 1e-6);
    }
    if (c.rowsOut == 5) {
      EXPECT_EQ(grid.points[12].Position.X, 0.0f) << "the old warp is not kept";
    }
  }
}

TEST(QVWarpGridCtrlTest, AFourCornerRequestOnAGridThatIsNotRegularResetsIt) {
  SQVWarpGrid grid;
  ASSERT_EQ(grid.MakeDefault(1.0f, kQVPtTopoCornersCentre, 0, 0, 0), 1);
  Record r;
  PutGrid(grid, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.tRequest = kQVWarpCtrlInterpolation;
    h.tPtInterpolate = 2;
  });
  EXPECT_EQ(grid.FromCtrlData(nullptr, &r.d, nullptr), -1);
  EXPECT_EQ(grid.points.count, 0u);
  EXPECT_EQ(grid.tPtTopo, kQVPtTopoNone);
}

TEST(QVWarpGridCtrlTest, ReplaceRequestCorrectsWhatTheGridCannotHold) {
  SQVWarpGrid source = DefaultGrid(2, 2);
  Record r;
  PutGrid(source, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.tRequest = kQVWarpCtrlReplace;
    h.tPtInterpolate = 3;
    h.tPtExtrapolate = -1;
    h.viewRatio = 0.0f;
  });
  SQVWarpGrid grid;
  ASSERT_EQ(grid.FromCtrlData(nullptr, &r.d, nullptr), 1);
  EXPECT_EQ(grid.tPtInterpolate, 0);
  EXPECT_EQ(grid.tPtExtrapolate, 0);
  EXPECT_EQ(grid.viewRatio, 1.0f);

  // Without entries the request changes only the interpolation.
  SQVWarpGrid other = DefaultGrid(2, 2);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.qEntries = 0;
    h.tPtInterpolate = 1;
    h.camera.bUseIC = 1;
  });
  ASSERT_EQ(other.FromCtrlData(nullptr, &r.d, nullptr), 1);
  EXPECT_EQ(other.tPtInterpolate, 1);
  EXPECT_EQ(other.icParam.bUseIC, 0) << "no camera model without entries";
}

TEST(QVWarpGridCtrlTest, CameraRequestTakesOnlyTheCameraModel) {
  SQVWarpGrid grid = DefaultGrid(2, 2);
  Record r;
  PutGrid(grid, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.tRequest = kQVWarpCtrlCamera;
    h.camera.bUseIC = 1;
    h.camera.lens.ICImgW = 1920;
    h.camera.lens.ICPrincipal1 = 0.25f;
    h.camera.ICEquiRectParam0[1] = 45.0f;
    h.camera.ICEquiRectParam20 = 1;
    h.qPtRows = 7;
  });
  grid.icParam.ICEquiRectParam22 = 0.5f;
  int32_t unchanged = 1;
  ASSERT_EQ(grid.FromCtrlData(&unchanged, &r.d, nullptr), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(grid.icParam.bUseIC, 1);
  EXPECT_EQ(grid.icParam.ICImgW, 1920);
  EXPECT_EQ(grid.icParam.ICPrincipal1, -0.5f);
  EXPECT_NEAR(grid.icParam.ICEquiRectParam01, 0.78539819f, 1e-7);
  EXPECT_EQ(grid.icParam.ICEquiRectParam20, 1.0f);
  EXPECT_EQ(grid.icParam.ICEquiRectParam22, 0.5f) << "not carried, so kept";
  EXPECT_EQ(grid.qPtRows, 2u);
}

// ---------------------------------------------------------------------------
// Normalisation

SQVWarpGridCtrlInit Wanted(uint32_t rows, uint32_t cols, uint32_t interpolation) {
  SQVWarpGridCtrlInit w{};
  w.viewRatio = 1.5f;
  w.tPtTopo = kQVPtTopoRegular;
  w.tPtInterpolate = static_cast<int32_t>(interpolation);
  w.qPtRows = rows;
  w.qPtCols = cols;
  w.bKeepRatio = 1;
  return w;
}

TEST(QVWarpGridCtrlTest, NormaliseLeavesAValidCornerRecordAlone) {
  SQVWarpGrid grid = DefaultGrid(2, 2);
  Record r;
  PutGrid(grid, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) {
    h.tPtTopo = kQVPtTopoCorners;
    h.qPtRows = 0;
    h.qPtCols = 0;
  });
  const std::vector<uint8_t> init(r.d.initBuffer, r.d.initBuffer + 384);
  const std::vector<uint8_t> work(r.d.workBuffer, r.d.workBuffer + r.d.workSize);
  const SQVWarpGridCtrlInit wanted = Wanted(5, 5, 0);
  EXPECT_EQ(QVNormalizeWarpGridCtrl(&r.d, &wanted), 1);
  EXPECT_EQ(std::vector<uint8_t>(r.d.initBuffer, r.d.initBuffer + 384), init);
  EXPECT_EQ(std::vector<uint8_t>(r.d.workBuffer, r.d.workBuffer + r.d.workSize), work);
  EXPECT_EQ(QVNormalizeWarpGridCtrl(nullptr, &wanted), 0);
  EXPECT_EQ(QVNormalizeWarpGridCtrl(&r.d, nullptr), 0);
}

TEST(QVWarpGridCtrlTest, NormaliseMakesTheWantedDefaultOfAnythingElse) {
  struct Case {
    const char* what;
    std::function<void(Record&)> make;
    bool frontEndBytesKept;
  };
  const Case cases[] = {
      {"another type", [](Record& r) { ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlManualMP, nullptr, 0), 1); },
       false},
      {"no work buffer",
       [](Record& r) {
         ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
         std::memset(r.d.initBuffer + 28, 0xAB, 12);
       },
       true},
      {"corners with too few entries",
       [](Record& r) {
         PutGrid(DefaultGrid(2, 2), r);
         EditInit(r, [](SQVWarpGridCtrlInit& h) {
           h.tPtTopo = kQVPtTopoCorners;
           h.qEntries = 3;
         });
       },
       false},
      // 16384 x 16384 x 48 is 0 in 32 bits; in 64 it is far beyond the buffer.
      {"rows x columns beyond the work buffer",
       [](Record& r) {
         PutGrid(DefaultGrid(2, 2), r);
         EditInit(r, [](SQVWarpGridCtrlInit& h) {
           h.qPtRows = 0x4000;
           h.qPtCols = 0x4000;
         });
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r;
    c.make(r);
    const SQVWarpGridCtrlInit wanted = Wanted(3, 4, 1);
    ASSERT_EQ(QVNormalizeWarpGridCtrl(&r.d, &wanted), 1);
    EXPECT_EQ(r.d.type, kQVGUICtrlWarpGrid);
    ASSERT_EQ(r.d.initSize, 384u);
    const SQVWarpGridCtrlInit h = InitAt(r.d.initBuffer);
    EXPECT_EQ(h.qEntries, 12u);
    EXPECT_EQ(h.qPtRows, 3u);
    EXPECT_EQ(h.qPtCols, 4u);
    EXPECT_EQ(h.tPtInterpolate, 1);
    EXPECT_EQ(h.viewRatio, 1.5f);
    EXPECT_EQ(h.bDummyVC, 1);
    EXPECT_EQ(EntryAt(r.d.workBuffer + 11 * 48).fPos, kQVVCBottomRight);
    if (c.frontEndBytesKept) {
      EXPECT_EQ(r.d.initBuffer[39], 0xAB);
    }
  }
}

TEST(QVWarpGridCtrlTest, NormaliseResizesARegularRecordToTheWantedForm) {
  qvtest::ScopedResamplingMesh mesh;
  SQVWarpGrid grid = DefaultGrid(3, 3);
  Record r;
  PutGrid(grid, r);
  EditInit(r, [](SQVWarpGridCtrlInit& h) { h.tRequest = kQVWarpCtrlTakeUse; });
  const SQVWarpGridCtrlInit wanted = Wanted(4, 5, 0);
  ASSERT_EQ(QVNormalizeWarpGridCtrl(&r.d, &wanted), 1);
  const SQVWarpGridCtrlInit h = InitAt(r.d.initBuffer);
  EXPECT_EQ(h.qPtRows, 4u);
  EXPECT_EQ(h.qPtCols, 5u);
  EXPECT_EQ(h.qEntries, 20u);
  EXPECT_EQ(h.tRequest, 0);
  EXPECT_EQ(h.bKeepRatio, 1) << "the wanted form's flags";
  EXPECT_EQ(h.viewRatio, 1.0f) << "the record's own view ratio";
  EXPECT_NEAR(EntryAt(r.d.workBuffer + 19 * 48).Position.X, 0.5f, 1e-6);
}

}  // namespace
