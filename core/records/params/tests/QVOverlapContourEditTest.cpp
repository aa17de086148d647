#include <gtest/gtest.h>

#include <vector>

#include "core/records/params/QVOverlapContourSet.h"
#include "core/records/params/tests/QVBlackLevelTestSupport.h"

namespace {

using qv_contour_test::AddGroup;
using qv_contour_test::Pixels;

constexpr uint32_t kClosedMain = kQVContourClosed | kQVContourMain;

void Take(SQVOverlapContourSet& set, SQVContourGroups& groups) {
  ASSERT_EQ(set.SetContours(groups, 0), 1);
  set.fImgValid = kQVImgValidAll;
}

TEST(OverlapContourPick, RepeatedPicksCycleDownThroughStackedContours) {
  SQVContourGroups groups;
  ASSERT_EQ(groups.Setup(20, 20), 1);
  for (int i = 0; i < 3; ++i) AddGroup(groups, {{2, 2}, {17, 2}, {17, 17}, {2, 17}}, kClosedMain);
  SQVOverlapContourSet set;
  Take(set, groups);
  set.iCurrContour = 1;
  const float at[2] = {0.5f, 0.5f};
  for (int32_t expected : {0, 2, 1, 0}) {
    set.fImgValid = kQVImgValidAll;
    ASSERT_EQ(set.PickContour(at), 1);
    EXPECT_EQ(set.iCurrContour, expected);
    EXPECT_EQ(set.fImgValid, 0u);
  }
  // Nothing under the position: refused, current kept.
  const float outside[2] = {0.02f, 0.02f};
  EXPECT_EQ(set.PickContour(outside), 0);
  EXPECT_EQ(set.iCurrContour, 0);
}

TEST(OverlapContourPick, PositionsHolesAndOpenContours) {
  SQVContourGroups groups;
  ASSERT_EQ(groups.Setup(20, 20), 1);
  const int32_t inner = AddGroup(groups, {{6, 6}, {13, 6}, {13, 13}, {6, 13}}, kClosedMain);
  // A margin around the inner contour, whose area is cut out of it.
  AddGroup(groups, {{0, 0}, {19, 0}, {19, 19}, {0, 19}}, kQVContourClosed, groups.groups[inner].id);
  // An open contour on the left column.
  AddGroup(groups, {{0, 0}, {0, 19}, {3, 19}}, kQVContourMain);
  SQVOverlapContourSet set;
  Take(set, groups);
  set.iCurrContour = -1;

  struct Case {
    float x, y;
    int result;
    int32_t current;
  };
  const Case cases[] = {
      {1.0f, 0.5f, 0, -1},    // x = 1 is outside
      {0.5f, -0.1f, 0, -1},   // so is a negative y
      {0.0f, 0.0f, 1, 1},     // x = 0 is tried: the margin (the open contour never hits)
      {0.5f, 0.5f, 1, 0},     // inside the hole: the margin is topmost, but below current 1 is 0
      {0.5f, 0.5f, 1, 1},     // and then the margin again
  };
  for (const Case& c : cases) {
    const float at[2] = {c.x, c.y};
    EXPECT_EQ(set.PickContour(at), c.result) << c.x << "," << c.y;
    EXPECT_EQ(set.iCurrContour, c.current);
  }
  EXPECT_EQ(set.PickContour(nullptr), 0);
  SQVOverlapContourSet empty;
  const float at[2] = {0.5f, 0.5f};
  EXPECT_EQ(empty.PickContour(at), 0);
}

TEST(OverlapContourOffset, StaleMasksOfOffsets) {
  SQVContourGroups groups;
  ASSERT_EQ(groups.Setup(40, 40), 1);
  const int32_t main = AddGroup(groups, {{10, 10}, {29, 10}, {29, 29}, {10, 29}}, kClosedMain);
  AddGroup(groups, {{5, 5}, {34, 5}, {34, 34}, {5, 34}}, kQVContourClosed, groups.groups[main].id);
  AddGroup(groups, {{2, 2}, {8, 2}, {8, 8}, {2, 8}}, kQVContourClosed);
  SQVOverlapContourSet set;
  Take(set, groups);

  struct Case {
    int32_t current;
    int32_t index;
    int32_t fParam;
    int32_t mask;
  };
  const Case cases[] = {
      {0, 0, kQVOverlapBorderStick, kQVImgValidCurrent | kQVImgValidSecond},  // current with a margin
      {1, 0, kQVOverlapBorderStick, kQVImgValidMain | kQVImgValidCurrent},    // its margin is current
      {2, 0, kQVOverlapBorderStick, kQVImgValidMain | kQVImgValidSecond},
      {0, 2, kQVOverlapBorderStick, kQVImgValidSecond},
      {0, 2, kQVOverlapCombined, kQVImgValidMain},
      {2, 2, kQVOverlapBorderStick, kQVImgValidCurrent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current * 10 + c.index);
    set.iCurrContour = c.current;
    set.fParam = c.fParam;
    set.fImgValid = kQVImgValidAll;
    int32_t mask = -1;
    EXPECT_EQ(set.OffsetContour(&mask, c.index, 1), 1);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(set.fImgValid, kQVImgValidAll & ~static_cast<uint32_t>(c.mask));
  }

  // An offset by 0 is refused without touching anything.
  const std::vector<SQVContourPoint> before(set.contours.points.begin(), set.contours.points.end());
  set.fImgValid = kQVImgValidAll;
  int32_t mask = -1;
  EXPECT_EQ(set.OffsetContour(&mask, 0, 0), 0);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(set.fImgValid, kQVImgValidAll);
  int32_t unmoved = -1;
  EXPECT_EQ(set.OffsetAllContours(&mask, &unmoved, 0), 0);
  EXPECT_EQ(0, std::memcmp(before.data(), set.contours.points.buffer, before.size() * sizeof(SQVContourPoint)));
}

TEST(OverlapContourOffset, AllContoursCountTheUnmoved) {
  SQVContourGroups groups;
  ASSERT_EQ(groups.Setup(40, 40), 1);
  // In the order of the contour groups' rectangles, for which a positive
  // amount grows outwards.
  AddGroup(groups, {{10, 10}, {10, 29}, {29, 29}, {29, 10}}, kClosedMain);
  AddGroup(groups, {{0, 0}, {39, 0}, {39, 39}, {0, 39}}, kQVContourClosed);  // on the border, sticks
  AddGroup(groups, {{3, 3}, {6, 3}}, kQVContourMain);                         // open: never moves
  SQVOverlapContourSet set;
  Take(set, groups);
  set.iCurrContour = 0;
  int32_t mask = 0, unmoved = 0;
  EXPECT_EQ(set.OffsetAllContours(&mask, &unmoved, 2), 1);
  EXPECT_EQ(unmoved, 2);
  EXPECT_EQ(mask, static_cast<int32_t>(kQVImgValidCurrent));
  EXPECT_EQ(set.contours.groups[0].qResizeAll, 2);
  EXPECT_EQ(set.contours.points[0].posX, 8);
}

TEST(OverlapContourRemove, PointDeletionKeepsEachContoursMinimum) {
  struct Case {
    const char* what;
    std::vector<int32_t> indices;
    int result;
    uint64_t pointsLeft;
    uint64_t contoursLeft;
  };
  // Quad 0..3, triangle 4..6, open polyline 7..9.
  const Case cases[] = {
      {"all of the quad", {0, 1, 2, 3}, 1, 9, 3},
      {"all of the triangle", {4, 5, 6}, 0, 10, 3},
      {"all of the polyline", {7, 8, 9}, 1, 9, 3},
      {"one quad point and out-of-range ones", {2, -1, 10, 99}, 1, 9, 3},
      {"only out-of-range", {-1, 10}, 0, 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVContourGroups groups;
    ASSERT_EQ(groups.Setup(30, 30), 1);
    AddGroup(groups, {{2, 2}, {12, 2}, {12, 12}, {2, 12}}, kClosedMain);
    AddGroup(groups, {{15, 15}, {25, 15}, {20, 25}}, kQVContourClosed);
    AddGroup(groups, {{1, 20}, {5, 20}, {9, 20}}, 0);
    SQVOverlapContourSet set;
    Take(set, groups);
    set.iCurrContour = 2;
    int32_t mask = -1;
    EXPECT_EQ(set.RemovePoints(&mask, c.indices.data(), static_cast<uint32_t>(c.indices.size())), c.result);
    EXPECT_EQ(set.contours.points.count, c.pointsLeft);
    EXPECT_EQ(set.contours.groups.count, c.contoursLeft);
    EXPECT_EQ(mask, c.result == 1 ? 7 : 0);
    EXPECT_EQ(set.fImgValid, c.result == 1 ? 0u : kQVImgValidAll);
    for (const SQVContourPoint& p : set.contours.points) EXPECT_EQ(p.bMark, 1);
  }
  // Deleting all four points of the quad keeps its first three.
  SQVContourGroups groups;
  ASSERT_EQ(groups.Setup(30, 30), 1);
  AddGroup(groups, {{2, 2}, {12, 2}, {12, 12}, {2, 12}}, kClosedMain);
  SQVOverlapContourSet set;
  Take(set, groups);
  const int32_t all[] = {3, 2, 1, 0};
  int32_t mask = 0;
  ASSERT_EQ(set.RemovePoints(&mask, all, 4), 1);
  ASSERT_EQ(set.contours.points.count, 3u);
  EXPECT_EQ(set.contours.points[2].posX, 12);
  EXPECT_EQ(set.contours.points[2].posY, 12);
  EXPECT_EQ(set.RemovePoints(&mask, nullptr, 4), 0);
  EXPECT_EQ(set.RemovePoints(&mask, all, 0), 0);
}

TEST(OverlapContourRemove, AllContours) {
  SQVOverlapContourSet set;
  EXPECT_EQ(set.RemoveAllContours(), 0);
  ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(set, 8, 8, 0, 0, 0), 1);
  EXPECT_EQ(set.RemoveAllContours(), 0);
  ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(set, 8, 8, 2, 1, 0), 1);
  set.fImgValid = kQVImgValidAll;
  const uint64_t capacity = set.contours.points.capacity;
  EXPECT_EQ(set.RemoveAllContours(), 1);
  EXPECT_EQ(set.contours.points.count, 0u);
  EXPECT_EQ(set.contours.groups.count, 0u);
  EXPECT_EQ(set.contours.points.capacity, capacity);
  EXPECT_EQ(set.iCurrContour, -1);
  EXPECT_EQ(set.fImgValid, 0u);
}

}  // namespace
