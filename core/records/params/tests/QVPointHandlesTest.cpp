#include "core/records/params/QVPointHandles.h"

#include <gtest/gtest.h>

namespace {

void SetPoints(SQVWarpGrid& grid, int32_t topology, std::initializer_list<std::pair<float, float>> points) {
  grid.tPtTopo = topology;
  ASSERT_EQ(grid.points.SetCount(points.size()), 1);
  uint64_t i = 0;
  for (const auto& [x, y] : points) {
    grid.points.buffer[i] = SQVVCPoint{};
    grid.points.buffer[i].Position.X = x;
    grid.points.buffer[i].Position.Y = y;
    ++i;
  }
}

}  // namespace

TEST(QVPointHandlesTest, MakeCountsByTopology) {
  struct Case {
    int32_t topology;
    int points;
    int result;
    uint64_t handles;
  };
  const Case cases[] = {
      {kQVPtTopoRegular, 3, 0, 0}, {kQVPtTopoCornersCentre, 4, 0, 0}, {kQVPtTopoCornersCentre, 5, 1, 4},
      {kQVPtTopoRegular, 6, 1, 6}, {kQVPtTopoCorners, 4, 1, 4},
  };
  for (const Case& c : cases) {
    SQVWarpGrid grid;
    grid.tPtTopo = c.topology;
    ASSERT_EQ(grid.points.SetCount(c.points), 1);
    SQVHandleSet set;
    EXPECT_EQ(QVMakePointHandles(&set, grid, 1000, 800, 0), c.result) << c.topology << " " << c.points;
    EXPECT_EQ(set.handles.count, c.handles);
  }
}

TEST(QVPointHandlesTest, MakePlacesBoxesAndMarksUsedPoints) {
  SQVWarpGrid grid;
  SetPoints(grid, kQVPtTopoRegular, {{0.25f, -0.25f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.0f, 0.0f}});
  grid.points.buffer[0].fUse = kQVVCValid;
  SQVHandleSet set;
  ASSERT_EQ(QVMakePointHandles(&set, grid, 1000, 800, 1), 1);
  const SQVPointHandle& h = set.handles.buffer[0];
  EXPECT_EQ(h.centreX, 750);
  EXPECT_EQ(h.centreY, 600);
  EXPECT_EQ(h.boxLeft, 700);
  EXPECT_EQ(h.boxTop, 550);
  EXPECT_EQ(h.boxWidth, 101);
  EXPECT_EQ(h.boxHeight, 101);
  EXPECT_EQ(h.bSelected, 1);
  EXPECT_EQ(set.handles.buffer[1].centreX, 0);
  EXPECT_EQ(set.handles.buffer[2].centreY, 800);
  EXPECT_EQ(set.handles.buffer[3].bSelected, 0);
  EXPECT_EQ(set.width, 1000);
  EXPECT_EQ(set.height, 800);
  EXPECT_EQ(QVMakePointHandles(&set, grid, 0, 800, 1), 0);
}

TEST(QVPointHandlesTest, UpdateMovesPlacedHandlesInTheView) {
  SQVWarpGrid grid;
  SetPoints(grid, kQVPtTopoRegular, {{0.25f, -0.25f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.0f, 0.0f}});
  SQVHandleSet set;
  ASSERT_EQ(QVMakePointHandles(&set, grid, 1000, 800, 0), 1);
  // The view shows the top-left quarter, twice as large.
  SQVPointHandleView view{-0.5, 0.5, 0.5, 0.5};
  grid.points.buffer[3].fUse = kQVVCValid;
  ASSERT_EQ(QVUpdatePointHandles(&set, grid, 1000, 800, &view), 1);
  EXPECT_EQ(set.handles.buffer[0].centreX, 1500);
  EXPECT_EQ(set.handles.buffer[0].centreY, 1200);
  EXPECT_EQ(set.handles.buffer[0].boxLeft, 1450);
  EXPECT_EQ(set.handles.buffer[3].centreX, 1000);
  EXPECT_EQ(set.handles.buffer[3].centreY, 800);
  EXPECT_EQ(set.handles.buffer[3].bSelected, 1);
  // Without a view (or with a flat one) the whole grid fills the size; the
  // selection stays.
  grid.points.buffer[3].fUse = 0;
  SQVPointHandleView flat{0.0, 0.0, 0.0, 1.0};
  ASSERT_EQ(QVUpdatePointHandles(&set, grid, 1000, 800, &flat), 1);
  EXPECT_EQ(set.handles.buffer[0].centreX, 750);
  EXPECT_EQ(set.handles.buffer[3].bSelected, 1);
}

TEST(QVPointHandlesTest, UpdateAppendsUnplacedHandles) {
  SQVWarpGrid grid;
  SetPoints(grid, kQVPtTopoRegular, {{0.25f, -0.25f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.0f, 0.0f}});
  SQVHandleSet set;
  ASSERT_EQ(QVMakePointHandles(&set, grid, 1000, 800, 0), 1);
  SetPoints(grid, kQVPtTopoRegular, {{0.25f, -0.25f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.0f, 0.0f}, {0.1f, 0.1f}});
  ASSERT_EQ(QVUpdatePointHandles(&set, grid, 1000, 800, nullptr), 1);
  ASSERT_EQ(set.handles.count, 5u);
  EXPECT_EQ(set.handles.buffer[4].boxWidth, 0);
  EXPECT_EQ(set.handles.buffer[4].centreX, 0);
  SQVWarpGrid small;
  EXPECT_EQ(QVUpdatePointHandles(&set, small, 1000, 800, nullptr), 0);
  EXPECT_EQ(QVUpdatePointHandles(nullptr, grid, 1000, 800, nullptr), 0);
}
