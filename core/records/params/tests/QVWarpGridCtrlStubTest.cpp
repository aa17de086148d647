#include "core/records/params/QVWarpGridCtrlStub.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/ctrldata/tests/QVCtrlDataTestSupport.h"

namespace {

using qvtest::Record;
using qvtest::I32;

SQVWarpGrid Grid(int32_t columns, int32_t rows, double base) {
  SQVWarpGrid g;
  g.columns = columns;
  g.rows = rows;
  for (int32_t i = 0; i < columns * rows; ++i) {
    g.points.push_back({base + i, base - i, 0.5, 0.25, 0.75, i, -i});
  }
  return g;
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
  SQVWarpGridCtrlHeader h{};
  std::memcpy(&h, w, sizeof(h));
  EXPECT_EQ(h.pointCount, 4);
  EXPECT_STREQ(h.name, "") << "the main grid has no name";
  SQVWarpGridCtrlPoint p{};
  std::memcpy(&p, w + 384 + 48 * 3, sizeof(p));
  EXPECT_EQ(p.x, 103.0);
  EXPECT_EQ(p.index, -3);
  const size_t second = 384 + 48 * 4;
  std::memcpy(&h, w + second, sizeof(h));
  EXPECT_STREQ(h.name, "edge");
  EXPECT_EQ(h.columns, 3);
  EXPECT_EQ(h.pointCount, 6);
  std::memcpy(&p, w + second + 384, sizeof(p));
  EXPECT_EQ(p.x, 200.0);
  const size_t third = second + 384 + 48 * 6;
  std::memcpy(&h, w + third, sizeof(h));
  EXPECT_EQ(h.rows, 3);
  EXPECT_EQ(h.pointCount, 0);
  for (size_t i = third + 384; i < r.d.workSize; ++i) ASSERT_EQ(w[i], 0) << "unwritten points stay zero";

  SQVWarpGridSet empty;
  ASSERT_EQ(QVWarpGridSetToCtrlData(&empty, &r.d), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(I32(r.d.initBuffer, 4 * static_cast<size_t>(i)), 0);
  EXPECT_EQ(r.d.workBuffer, nullptr);
  Record wrong;
  ASSERT_EQ(wrong.d.CreateInitBuffer(7, nullptr, 0), 1);
  EXPECT_EQ(QVWarpGridSetToCtrlData(&set, &wrong.d), 0);
}

}  // namespace
