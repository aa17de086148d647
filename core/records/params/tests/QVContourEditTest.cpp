#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/records/params/QVContourGroups.h"
#include "core/records/params/tests/QVContourTestSupport.h"
#include "core/records/params/tests/QVHeapFailure.h"

namespace {

using qv_contour_test::AddGroup;
using qv_contour_test::Contents;
using qv_contour_test::Pixels;

std::vector<int32_t> PosX(const SQVContourGroups& r) {
  std::vector<int32_t> xs;
  for (const SQVContourPoint& p : r.points) xs.push_back(p.posX);
  return xs;
}

std::vector<uint32_t> Firsts(const SQVContourGroups& r) {
  std::vector<uint32_t> v;
  for (const SQVContourGroup& g : r.groups) v.push_back(g.iFirstPt);
  return v;
}

std::vector<uint32_t> Counts(const SQVContourGroups& r) {
  std::vector<uint32_t> v;
  for (const SQVContourGroup& g : r.groups) v.push_back(g.qPts);
  return v;
}

// Three groups on a 100 x 100 space whose points carry posX 0 .. 9: an open
// one of three points, a closed one of four and a closed one of three.
void MakeThree(SQVContourGroups& r) {
  ASSERT_EQ(r.Setup(100, 100), 1);
  AddGroup(r, {{0, 0}, {1, 0}, {2, 0}}, 0);
  AddGroup(r, {{3, 10}, {4, 10}, {5, 10}, {6, 10}}, kQVContourClosed);
  AddGroup(r, {{7, 20}, {8, 20}, {9, 20}}, kQVContourClosed | kQVContourMain);
}

// ---------------------------------------------------------------------------
// AddRectangle

TEST(ContourEdit, AddRectangleCentresAQuarterOfTheImageSpace) {
  struct Case {
    int32_t w, h;
    Pixels corners;
  };
  const Case cases[] = {
      {7, 5, {{3, 2}, {3, 3}, {4, 3}, {4, 2}}},
      {640, 480, {{240, 180}, {240, 300}, {400, 300}, {400, 180}}},
  };
  for (const Case& c : cases) {
    SQVContourGroups r;
    ASSERT_EQ(r.Setup(c.w, c.h), 1);
    AddGroup(r, {{1, 1}}, 0);
    ASSERT_EQ(r.AddRectangle(0xFF), 1) << c.w;
    ASSERT_EQ(r.points.count, 5u);
    ASSERT_EQ(r.groups.count, 2u);
    const SQVContourGroup& g = r.groups[1];
    EXPECT_EQ(g.id, 1);
    EXPECT_EQ(g.linkedID, -1);
    EXPECT_EQ(g.iFirstPt, 1u);
    EXPECT_EQ(g.qPts, 4u);
    EXPECT_EQ(g.fParam, kQVContourClosed | kQVContourMain) << "the flags masked to two bits";
    EXPECT_EQ(g.red, 1.0f);
    EXPECT_EQ(g.alpha, 1.0f);
    EXPECT_EQ(g.qResizeAll, 0);
    for (size_t i = 0; i < 4; ++i) {
      const SQVContourPoint& p = r.points[1 + i];
      EXPECT_EQ(p.posX, c.corners[i].first) << c.w << " corner " << i;
      EXPECT_EQ(p.posY, c.corners[i].second) << c.w << " corner " << i;
      EXPECT_EQ(p.coordX, static_cast<double>(c.corners[i].first) / c.w);
      EXPECT_EQ(p.coordY, static_cast<double>(c.corners[i].second) / c.h);
      EXPECT_EQ(p.bMark, 1);
      EXPECT_EQ(p.bSuitable, 1);
    }
  }
  SQVContourGroups empty;
  EXPECT_EQ(empty.AddRectangle(1), 0);
}

// ---------------------------------------------------------------------------
// InsertMidpoints

TEST(ContourEdit, InsertMidpointsFollowsEachGroupsOwnNeighbour) {
  struct Case {
    const char* name;
    std::vector<int32_t> indices;
    int result;
    std::vector<int32_t> posX;
    std::vector<uint32_t> firsts;
    std::vector<uint32_t> counts;
  };
  const Case cases[] = {
      {"the last point of an open group", {2}, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 3, 7}, {3, 4, 3}},
      {"the last point of a closed group goes back to its first",
       {6},
       1,
       {0, 1, 2, 3, 4, 5, 6, 4, 7, 8, 9},
       {0, 3, 8},
       {3, 5, 3}},
      {"inside the open group", {0}, 1, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 4, 8}, {4, 4, 3}},
      // Sorted to -1, 0, 0, 5, 100: -1 and 100 are skipped, 0 inserts twice.
      {"unsorted, repeated and out of range",
       {5, -1, 100, 0, 0},
       1,
       {0, 0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9},
       {0, 5, 10},
       {5, 5, 3}},
      {"nothing but indices beyond the points",
       {10, 11},
       0,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {0, 3, 7},
       {3, 4, 3}},
  };
  for (const Case& c : cases) {
    SQVContourGroups r;
    MakeThree(r);
    std::vector<int32_t> indices = c.indices;
    EXPECT_EQ(r.InsertMidpoints(indices.data(), static_cast<uint32_t>(indices.size())), c.result) << c.name;
    EXPECT_EQ(PosX(r), c.posX) << c.name;
    EXPECT_EQ(Firsts(r), c.firsts) << c.name;
    EXPECT_EQ(Counts(r), c.counts) << c.name;
  }
}

TEST(ContourEdit, AMidpointIsACopyHalfWayWithPixelsHalvedDownwards) {
  struct Case {
    int32_t p, q, mid;
  };
  const Case cases[] = {
      {3, 6, 4},
      {6, 3, 4},  // 6 + floor(-3 / 2)
      {-3, -6, -5},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1},
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -1},
  };
  for (const Case& c : cases) {
    SQVContourGroups r;
    ASSERT_EQ(r.Setup(100, 100), 1);
    AddGroup(r, {{c.p, 1}, {c.q, 1}}, kQVContourClosed);
    r.points[0].coordX = 0.2;
    r.points[0].coordZ = 0.5;
    r.points[0].bSuitable = 0;
    r.points[1].coordX = 0.6;
    int32_t indices[] = {1, 0};
    ASSERT_EQ(r.InsertMidpoints(indices, 2), 1);
    ASSERT_EQ(r.points.count, 4u);
    EXPECT_EQ(r.points[1].posX, c.mid) << c.p << " to " << c.q;
    EXPECT_EQ(r.points[3].posX, c.mid) << c.q << " to " << c.p;
    EXPECT_DOUBLE_EQ(r.points[1].coordX, 0.4);
    EXPECT_EQ(r.points[1].coordZ, 0.5);
    EXPECT_EQ(r.points[1].bSuitable, 0) << "the flags are those of the point before";
    EXPECT_EQ(r.groups[0].qPts, 4u);
  }
}

TEST(ContourEdit, InsertMidpointsWithoutInputDoesNothing) {
  SQVContourGroups r;
  MakeThree(r);
  int32_t one[] = {1};
  EXPECT_EQ(r.InsertMidpoints(nullptr, 1), 0);
  EXPECT_EQ(r.InsertMidpoints(one, 0), 0);
  SQVContourGroups empty;
  ASSERT_EQ(empty.Setup(10, 10), 1);
  EXPECT_EQ(empty.InsertMidpoints(one, 1), 0);
}

// ---------------------------------------------------------------------------
// RemoveUnmarkedPoints

TEST(ContourEdit, RemoveUnmarkedPointsDropsPointsAndEmptiedGroups) {
  struct Case {
    const char* name;
    std::vector<int32_t> unmarked;
    int result;
    std::vector<int32_t> posX;
    std::vector<uint32_t> firsts;
    std::vector<uint32_t> counts;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"one of three groups emptied", {3, 4, 5, 6}, 1, {0, 1, 2, 7, 8, 9}, {0, 3}, {3, 3}, {0, 2}},
      {"points of two groups", {1, 8}, 1, {0, 2, 3, 4, 5, 6, 7, 9}, {0, 2, 6}, {2, 4, 2}, {0, 1, 2}},
      {"every point", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, {}, {}, {}, {}},
      {"none", {}, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 3, 7}, {3, 4, 3}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SQVContourGroups r;
    MakeThree(r);
    for (int32_t k : c.unmarked) r.points[k].bMark = 0;
    EXPECT_EQ(r.RemoveUnmarkedPoints(), c.result) << c.name;
    EXPECT_EQ(PosX(r), c.posX) << c.name;
    EXPECT_EQ(Firsts(r), c.firsts) << c.name;
    EXPECT_EQ(Counts(r), c.counts) << c.name;
    std::vector<int32_t> ids;
    for (const SQVContourGroup& g : r.groups) ids.push_back(g.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

// ---------------------------------------------------------------------------
// DuplicateGroups and AddOffsetCopies

TEST(ContourEdit, DuplicateGroupsInsertsCopiesBeforeTheirSources) {
  SQVContourGroups r;
  MakeThree(r);
  r.groups[2].qResizeAll = 7;
  r.groups[2].linkedID = 0;
  int32_t indices[] = {0, 9, 2, -1};
  ASSERT_EQ(r.DuplicateGroups(indices, 4), 1);
  EXPECT_EQ(indices[0], 9) << "the list is sorted descending in place";
  ASSERT_EQ(r.groups.count, 5u);
  // Handled from the highest index down: group 2 gets id 3, group 0 id 4.
  std::vector<int32_t> ids;
  for (const SQVContourGroup& g : r.groups) ids.push_back(g.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 0, 1, 3, 2}));
  EXPECT_EQ(Firsts(r), (std::vector<uint32_t>{13, 0, 3, 10, 7}));
  EXPECT_EQ(Counts(r), (std::vector<uint32_t>{3, 3, 4, 3, 3}));
  EXPECT_EQ(PosX(r), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 0, 1, 2}));
  EXPECT_EQ(r.groups[3].qResizeAll, 0);
  EXPECT_EQ(r.groups[3].linkedID, 0);
  EXPECT_EQ(r.groups[3].fParam, r.groups[4].fParam);
  EXPECT_EQ(r.idLastGroup, 4);
}

TEST(ContourEdit, DuplicateGroupsWithNothingToCopyChangesNothing) {
  SQVContourGroups r;
  MakeThree(r);
  r.groups[1].qPts = 0;
  const Contents before(r);
  int32_t indices[] = {1, 3, -2};
  EXPECT_EQ(r.DuplicateGroups(indices, 3), 0);
  EXPECT_EQ(r.DuplicateGroups(nullptr, 3), 0);
  EXPECT_EQ(r.AddOffsetCopies(indices, 0), 0);
  int32_t notMain[] = {1};
  EXPECT_EQ(r.AddOffsetCopies(notMain, 1), 0);
  EXPECT_EQ(Contents(r), before);
}

TEST(ContourEdit, AddOffsetCopiesAddsALinkedRingAroundEachMainGroup) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(640, 480), 1);
  ASSERT_EQ(r.AddRectangle(kQVContourClosed | kQVContourMain), 1);
  int32_t indices[] = {0};
  ASSERT_EQ(r.AddOffsetCopies(indices, 1), 1);
  ASSERT_EQ(r.groups.count, 2u);
  const SQVContourGroup& copy = r.groups[0];
  EXPECT_EQ(copy.id, 1);
  EXPECT_EQ(copy.linkedID, 0);
  EXPECT_EQ(copy.fParam, kQVContourClosed);
  EXPECT_EQ(copy.qResizeAll, kQVContourOffsetCopyDistance);
  EXPECT_EQ(copy.iFirstPt, 4u);
  // Each corner moves 12 / sqrt(2) outwards along both axes.
  const double d = 12.0 / std::sqrt(2.0);
  const double expected[4][2] = {
      {240 - d, 180 - d}, {240 - d, 300 + d}, {400 + d, 300 + d}, {400 + d, 180 - d}};
  for (int k = 0; k < 4; ++k) {
    const SQVContourPoint& p = r.points[4 + k];
    EXPECT_NEAR(p.coordX * 640, expected[k][0], 1e-9) << k;
    EXPECT_NEAR(p.coordY * 480, expected[k][1], 1e-9) << k;
    EXPECT_EQ(p.posX, static_cast<int32_t>(p.coordX * 640));
  }
  // The source stays.
  EXPECT_EQ(r.points[0].posX, 240);
  EXPECT_EQ(r.groups[1].qResizeAll, 0);
}

TEST(ContourEdit, AddOffsetCopiesOfAnOpenMainGroupFailsWithTheArraysUnchanged) {
  SQVContourGroups r;
  MakeThree(r);
  r.groups[0].fParam = kQVContourMain;
  const Contents before(r);
  int32_t indices[] = {2, 0};
  EXPECT_EQ(r.AddOffsetCopies(indices, 2), -1);
  EXPECT_EQ(Contents(r), before);
}

// ---------------------------------------------------------------------------
// OffsetGroup

TEST(ContourEdit, OffsetGroupWithTheClampKeepsBorderPointsOnTheBorder) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(100, 80), 1);
  AddGroup(r, {{0, 20}, {0, 60}, {50, 60}, {50, 20}}, kQVContourClosed);
  struct Case {
    int32_t distance;
    int32_t clamp;
    int32_t leftX;  // posX of the two left points afterwards
  };
  const Case cases[] = {{5, 1, 0}, {-5, 1, 0}, {-5, 0, 3}};
  for (const Case& c : cases) {
    SQVContourGroups copy;
    ASSERT_EQ(copy.CopyFrom(r), 1);
    ASSERT_EQ(copy.OffsetGroup(0, c.distance, c.clamp, 0), 1);
    EXPECT_EQ(copy.points[0].posX, c.leftX) << c.distance << " " << c.clamp;
    EXPECT_EQ(copy.points[1].posX, c.leftX) << c.distance << " " << c.clamp;
    // The y offset of a corner is distance / sqrt(2), outwards for > 0.
    const double dy = c.distance / std::sqrt(2.0);
    EXPECT_NEAR(copy.points[0].coordY * 80, 20 - dy, 1e-9);
    EXPECT_NEAR(copy.points[1].coordY * 80, 60 + dy, 1e-9);
    EXPECT_NEAR(copy.points[2].coordX * 100, 50 + dy, 1e-9) << "points off the border move freely";
    EXPECT_EQ(copy.groups[0].qResizeAll, c.distance);
  }
}

TEST(ContourEdit, OffsetGroupLandsPointsOnTheImageEdgeAndSumsItsDistances) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(100, 100), 1);
  AddGroup(r, {{2, 2}, {2, 90}, {90, 90}, {90, 2}}, kQVContourClosed);
  ASSERT_EQ(r.OffsetGroup(0, 5, 0, 0), 1);
  // The corner at (2, 2) would go to (-1.5, -1.5): it lands on (0, 0).
  EXPECT_NEAR(r.points[0].coordX, 0.0, 1e-12);
  EXPECT_NEAR(r.points[0].coordY, 0.0, 1e-12);
  // (90, 90) goes to 93.5, inside the last column 99.
  EXPECT_NEAR(r.points[2].coordX * 100, 90 + 5 / std::sqrt(2.0), 1e-9);
  ASSERT_EQ(r.OffsetGroup(0, -5, 0, 0), 1);
  EXPECT_EQ(r.groups[0].qResizeAll, 0);
}

TEST(ContourEdit, OffsetGroupDoesNotApplyToOpenOrMissingGroups) {
  SQVContourGroups r;
  MakeThree(r);
  const Contents before(r);
  EXPECT_EQ(r.OffsetGroup(0, 5, 0, 0), 0) << "open";
  EXPECT_EQ(r.OffsetGroup(3, 5, 0, 0), 0) << "out of range";
  EXPECT_EQ(r.OffsetGroup(-1, 5, 0, 0), 0) << "out of range";
  EXPECT_EQ(r.OffsetGroup(1, 0, 0, 0), 0) << "distance 0";
  EXPECT_EQ(r.OffsetGroup(1, 5, 0, 1), 0) << "empty work arrays";
  // Every point on one spot: no edge has a direction.
  SQVContourGroups flat;
  ASSERT_EQ(flat.Setup(10, 10), 1);
  AddGroup(flat, {{4, 4}, {4, 4}, {4, 4}}, kQVContourClosed);
  EXPECT_EQ(flat.OffsetGroup(0, 5, 0, 0), 0);
  r.bInit = 0;
  EXPECT_EQ(r.OffsetGroup(1, 5, 0, 0), 0) << "not set up";
  r.bInit = 1;
  EXPECT_EQ(Contents(r), before);
}

TEST(ContourEdit, SortIndicesDescending) {
  std::vector<int32_t> list{3, 1, 3, -2, 2};
  EXPECT_EQ(QVSortIndicesDescending(list.data(), 5), 1);
  EXPECT_EQ(list, (std::vector<int32_t>{3, 3, 2, 1, -2}));
  EXPECT_EQ(QVSortIndicesDescending(nullptr, 5), 0);
  EXPECT_EQ(QVSortIndicesDescending(list.data(), 0), 0);
}

// ---------------------------------------------------------------------------
// Failed allocations: each allocation an operation makes is failed in turn;
// every failure must give -1 and leave points, groups and ids as they were.

struct Operation {
  const char* name;
  std::function<int(SQVContourGroups&)> run;
};

// The record with arrays filled to capacity, so that growing must allocate.
void MakeTight(SQVContourGroups& r) {
  MakeThree(r);
  r.groups[2].fParam |= kQVContourMain;
  r.groups[1].fParam |= kQVContourMain;
  r.points[4].bMark = 0;
  ASSERT_EQ(r.points.SetCapacity(r.points.count, true), 1);
  ASSERT_EQ(r.groups.SetCapacity(r.groups.count, true), 1);
}

TEST(ContourEdit, AFailedAllocationLeavesPointsAndGroupsAsTheyWere) {
  const Operation operations[] = {
      {"AddRectangle", [](SQVContourGroups& r) { return r.AddRectangle(kQVContourClosed); }},
      {"InsertMidpoints",
       [](SQVContourGroups& r) {
         int32_t indices[] = {6, 0, 8};
         return r.InsertMidpoints(indices, 3);
       }},
      {"RemoveUnmarkedPoints", [](SQVContourGroups& r) { return r.RemoveUnmarkedPoints(); }},
      {"DuplicateGroups",
       [](SQVContourGroups& r) {
         int32_t indices[] = {0, 2};
         return r.DuplicateGroups(indices, 2);
       }},
      {"AddOffsetCopies",
       [](SQVContourGroups& r) {
         int32_t indices[] = {1, 2};
         return r.AddOffsetCopies(indices, 2);
       }},
      {"OffsetGroup", [](SQVContourGroups& r) { return r.OffsetGroup(1, 3, 1, 0); }},
  };
  for (const Operation& op : operations) {
    int failures = 0;
    for (int64_t n = 0;; ++n) {
      SQVContourGroups r;
      MakeTight(r);
      const Contents before(r);
      int rc = 0;
      {
        qv_test::SQVHeapFailureGuard guard(n);
        rc = op.run(r);
      }
      if (!qv_test::HeapFailureHappened()) {
        EXPECT_EQ(rc, 1) << op.name;
        break;
      }
      ++failures;
      EXPECT_EQ(rc, -1) << op.name << " allocation " << n;
      EXPECT_EQ(Contents(r), before) << op.name << " allocation " << n;
    }
    EXPECT_GE(failures, 1) << op.name;
  }
}

}  // namespace
