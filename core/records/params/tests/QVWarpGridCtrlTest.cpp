#include "core/records/params/QVWarpGridCtrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
