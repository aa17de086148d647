#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/records/params/QVContourPoint.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

using XY = std::pair<double, double>;

void Load(SQVPolylineSimplifier& s, const std::vector<XY>& xy) {
  s.points.count = 0;
  for (const auto& [x, y] : xy) {
    SQVContourPoint p;
    p.coordX = x;
    p.coordY = y;
    ASSERT_NE(s.points.Append(&p), nullptr);
  }
}

std::vector<uint64_t> KeptIndices(const SQVPolylineSimplifier& s) {
  std::vector<uint64_t> kept;
  for (uint64_t i = 0; i < s.points.count; ++i) {
    if (s.points[i].IsKept()) kept.push_back(i);
  }
  return kept;
}

// ---------------------------------------------------------------------------
// Point element

Node PointElement(Document& doc, const std::vector<std::pair<const char*, const char*>>& attributes) {
  Node e = doc.AppendElement("Point");
  for (const auto& [name, value] : attributes) e.SetAttribute(name, value);
  return e;
}

TEST(ContourPointXml, ReadsSevenFieldsWithCoordinatesThroughAFloat) {
  Document doc;
  const Node e = PointElement(doc, {{"coordX", "0.1"},
                                    {"coordY", "0.3333333333333"},
                                    {"coordZ", "-2.5"},
                                    {"posX", "64"},
                                    {"posY", "-7"},
                                    {"bMark", "1"},
                                    {"bSuitable", "0"}});
  SQVContourPoint p;
  p.posX = 99;
  ASSERT_EQ(p.ReadXml(e), 1);
  // Only a float's resolution survives.
  EXPECT_EQ(p.coordX, static_cast<double>(0.1f));
  EXPECT_NE(p.coordX, 0.1);
  EXPECT_EQ(p.coordY, static_cast<double>(0.3333333333333f));
  EXPECT_EQ(p.coordZ, -2.5);
  EXPECT_EQ(p.posX, 64);
  EXPECT_EQ(p.posY, -7);
  EXPECT_EQ(p.bMark, 1);
  EXPECT_EQ(p.bSuitable, 0);
}

TEST(ContourPointXml, StopsAtTheFirstMissingAttribute) {
  struct Case {
    const char* missing;
    int32_t fieldsRead;  // of the seven, in order
  };
  const Case cases[] = {{"coordX", 0}, {"coordY", 1}, {"posX", 3}, {"bMark", 5}, {"bSuitable", 6}};
  const std::vector<std::pair<const char*, const char*>> all = {
      {"coordX", "1"}, {"coordY", "2"}, {"coordZ", "3"},   {"posX", "4"},
      {"posY", "5"},   {"bMark", "6"},  {"bSuitable", "7"}};
  for (const Case& c : cases) {
    Document doc;
    std::vector<std::pair<const char*, const char*>> given;
    for (const auto& a : all) {
      if (std::string(a.first) != c.missing) given.push_back(a);
    }
    SQVContourPoint p;
    p.bSuitable = 9;
    EXPECT_EQ(p.ReadXml(PointElement(doc, given)), 0) << c.missing;
    const double values[7] = {p.coordX,       p.coordY,        p.coordZ,           double(p.posX),
                              double(p.posY), double(p.bMark), double(p.bSuitable)};
    for (int32_t i = 0; i < 7; ++i)
      EXPECT_EQ(values[i], i < c.fieldsRead ? i + 1 : 0) << c.missing << " " << i;
  }
}

TEST(ContourPointXml, AnAttributeThatDoesNotConvertCountsAsZero) {
  Document doc;
  const Node e = PointElement(doc, {{"coordX", "abc"},
                                    {"coordY", "1,5"},
                                    {"coordZ", ""},
                                    {"posX", "twelve"},
                                    {"posY", "3"},
                                    {"bMark", "1"},
                                    {"bSuitable", "x1"}});
  SQVContourPoint p;
  p.coordX = 4.0;
  p.posX = 4;
  ASSERT_EQ(p.ReadXml(e), 1);
  EXPECT_EQ(p.coordX, 0.0);
  EXPECT_EQ(p.coordY, 0.0);
  EXPECT_EQ(p.coordZ, 0.0);
  EXPECT_EQ(p.posX, 0);
  EXPECT_EQ(p.posY, 3);
  EXPECT_EQ(p.bSuitable, 0);
}

TEST(ContourPointXml, WritesTheSevenAttributesInOrderAndRefusesANullElement) {
  Document doc;
  Node e = doc.AppendElement("Point");
  SQVContourPoint p{0.25, 0.125, 0.0, 160, 60, 1, 1};
  ASSERT_EQ(p.WriteXml(e), 1);
  std::string names;
  for (const auto& a : e.Attributes()) names += a.name + " ";
  EXPECT_EQ(names, "coordX coordY coordZ posX posY bMark bSuitable ");
  EXPECT_EQ(e.Attribute("coordX"), "0.25");
  EXPECT_EQ(e.Attribute("posX"), "160");
  EXPECT_EQ(p.WriteXml(Node()), 0);
  EXPECT_EQ(p.ReadXml(Node()), 0);
}

// ---------------------------------------------------------------------------
// Simplifier

TEST(PolylineSimplifier, NoPointsGivesZero) {
  SQVPolylineSimplifier s;
  EXPECT_EQ(s.Simplify(kQVSimplifySegments, 1.0, 1.0, 0), 0);
  EXPECT_EQ(s.qKept, 0u);
}

TEST(PolylineSimplifier, OnePointIsKeptWithoutASegment) {
  SQVPolylineSimplifier s;
  Load(s, {{3.0, 4.0}});
  ASSERT_EQ(s.Simplify(kQVSimplifySegments, 1.0, 1.0, 0), 1);
  EXPECT_EQ(s.qKept, 1u);
  EXPECT_TRUE(s.points[0].IsKept());
  EXPECT_EQ(s.segments.count, 0u);
}

TEST(PolylineSimplifier, TwoPointsGiveOneSegment) {
  SQVPolylineSimplifier s;
  Load(s, {{1.0, 2.0}, {4.0, 6.0}});
  ASSERT_EQ(s.Simplify(kQVSimplifySegments, 0.0, 1.0, 0), 1);
  EXPECT_EQ(s.qKept, 2u);
  EXPECT_EQ(KeptIndices(s), (std::vector<uint64_t>{0, 1}));
  ASSERT_EQ(s.segments.count, 1u);
  EXPECT_EQ(s.segments[0].x, 1.0);
  EXPECT_EQ(s.segments[0].y, 2.0);
  EXPECT_EQ(s.segments[0].dx, 3.0);
  EXPECT_EQ(s.segments[0].dy, 4.0);
}

struct SegmentValues {
  double x, y, dx, dy;
};

struct RingCase {
  const char* name;
  std::vector<XY> points;
  double closeTolerance;
  double tolerance;
  XY first;  // point 0 after the call
  std::vector<uint64_t> kept;
  std::vector<SegmentValues> segments;
  bool lastDropped;
};

// A square traced from the middle of its top edge back onto its start: turned
// so that the corner (10, 0) comes first, the repeated start point dropped,
// and the last segment redirected to the first point. A triangle whose last
// point is off the closing line keeps it and gets a closing segment.
const RingCase kRings[] = {
    {"SquareTracedBackOntoItsStart",
     {{5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 0}, {5, 0}},
     1.0,
     0.5,
     {10, 0},
     {0, 2, 4, 6},
     {{10, 0, 0, 10}, {10, 10, -10, 0}, {0, 10, 0, -10}, {0, 0, 10, 0}},
     true},
    {"TriangleWithAnEndOffTheClosingLine",
     {{0, 0}, {10, 0}, {5, 8}, {0.5, 0.5}},
     1.0,
     0.1,
     {0, 0},
     {0, 1, 2, 3},
     {{0, 0, 10, 0}, {10, 0, -5, 8}, {5, 8, -4.5, -7.5}, {0.5, 0.5, -0.5, -0.5}},
     false},
};

class ClosedRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(ClosedRing, TurnsToTheFarthestPairAndClosesTheRing) {
  const RingCase& c = GetParam();
  SQVPolylineSimplifier s;
  Load(s, c.points);
  ASSERT_EQ(s.Simplify(kQVSimplifySegments, c.closeTolerance, c.tolerance, 0), 1);
  EXPECT_EQ(s.points[0].coordX, c.first.first);
  EXPECT_EQ(s.points[0].coordY, c.first.second);
  EXPECT_EQ(KeptIndices(s), c.kept);
  EXPECT_EQ(s.qKept, c.kept.size());
  EXPECT_EQ(s.points[s.points.count - 1].bMark, c.lastDropped ? 0 : 1);
  ASSERT_EQ(s.segments.count, c.segments.size());
  for (size_t i = 0; i < c.segments.size(); ++i) {
    EXPECT_DOUBLE_EQ(s.segments[i].x, c.segments[i].x) << i;
    EXPECT_DOUBLE_EQ(s.segments[i].y, c.segments[i].y) << i;
    EXPECT_DOUBLE_EQ(s.segments[i].dx, c.segments[i].dx) << i;
    EXPECT_DOUBLE_EQ(s.segments[i].dy, c.segments[i].dy) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rings, ClosedRing, ::testing::ValuesIn(kRings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PolylineSimplifier, AChordShorterThanTheEpsilonNeverSplits) {
  struct Case {
    double endX;  // the chord runs from (0, 0) to (endX, 0)
    bool splits;
  };
  // Squared length 4e-8 and 9e-8 are not above 1e-7; 1.6e-7 is.
  const Case cases[] = {{2e-4, false}, {3e-4, false}, {4e-4, true}};
  for (const Case& c : cases) {
    SQVPolylineSimplifier s;
    Load(s, {{0, 0}, {5, 5}, {c.endX, 0}});
    for (SQVContourPoint& p : s.points) p.bSuitable = 1;
    s.tolerance = 0.5;
    s.Refine(0, 2);
    EXPECT_EQ(s.points[1].bMark, c.splits ? 1 : 0) << c.endX;
  }
}

TEST(PolylineSimplifier, TheClipFlagTakesAwaySuitabilityBeyondTheChord) {
  struct Case {
    uint32_t flags;
    uint32_t maxRun;
    int32_t middleMark;
    int32_t middleSuitable;
    uint32_t kept;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 3},
      {kQVSimplifyClip, 0, 0, 0, 2},
      // The even spacing marks it, but it can no longer be kept.
      {kQVSimplifyClip, 1, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SQVPolylineSimplifier s;
    // The middle point lies 1.0 beside the chord's line but before its start.
    Load(s, {{0, 0}, {-5, 1}, {10, 0}});
    ASSERT_EQ(s.Simplify(c.flags, 0.0, 0.5, c.maxRun), 1);
    EXPECT_EQ(s.points[1].bMark, c.middleMark) << c.flags << " " << c.maxRun;
    EXPECT_EQ(s.points[1].bSuitable, c.middleSuitable) << c.flags << " " << c.maxRun;
    EXPECT_EQ(s.qKept, c.kept) << c.flags << " " << c.maxRun;
  }
}

TEST(PolylineSimplifier, EvenSpacingCutsLongGaps) {
  struct Case {
    uint32_t gap;
    uint32_t maxRun;
    std::vector<uint64_t> kept;
  };
  const Case cases[] = {
      {10, 3, {0, 3, 6, 8, 10}},  // spans of 3, 3, 2, 2
      {10, 5, {0, 5, 10}},        //
      {10, 10, {0, 10}},          // not longer than maxRun
      {7, 2, {0, 2, 4, 6, 7}},    // 2, 2, 2, 1
      {3, 1, {0, 1, 2, 3}},       //
  };
  for (const Case& c : cases) {
    SQVPolylineSimplifier s;
    std::vector<XY> line;
    for (uint32_t i = 0; i <= c.gap; ++i) line.push_back({double(i), 0.0});
    Load(s, line);
    ASSERT_EQ(s.Simplify(kQVSimplifySegments, 0.0, 0.5, c.maxRun), 1);
    EXPECT_EQ(KeptIndices(s), c.kept) << c.gap << " by " << c.maxRun;
    EXPECT_EQ(s.segments.count, c.kept.size() - 1);
  }
}

TEST(PolylineSimplifier, FarthestFromTakesTheFirstOfEqualDistances) {
  SQVPolylineSimplifier s;
  Load(s, {{0, 0}, {3, 4}, {-3, 4}, {1, 1}});
  uint64_t index = 99;
  EXPECT_EQ(s.FarthestFrom(0, &index), 5.0);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(s.FarthestFrom(3, &index), 0.0);
  EXPECT_EQ(index, 3u);
}

// Open polylines without the clip flag: both ends are kept and every dropped
// point lies within the tolerance of the line of the final chord it falls
// under (chords too short to split excepted). Even spacing keeps those
// points and leaves no span longer than maxRun.
TEST(PolylineSimplifier, OpenPolylinesKeepEveryDroppedPointWithinTolerance) {
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> step(-3.0, 3.0);
  std::uniform_real_distribution<double> tolerance(0.05, 4.0);
  std::uniform_int_distribution<int> count(3, 300);
  std::uniform_int_distribution<uint32_t> run(1, 12);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<XY> line{{0.0, 0.0}};
    const int n = count(random);
    for (int i = 1; i < n; ++i)
      line.push_back({line.back().first + step(random), line.back().second + step(random)});
    // Far enough apart to be an open polyline.
    line.back().first += 200.0;
    const double tol = tolerance(random);

    SQVPolylineSimplifier s;
    Load(s, line);
    ASSERT_EQ(s.Simplify(kQVSimplifySegments, 1.0, tol, 0), 1);
    const std::vector<uint64_t> kept = KeptIndices(s);
    ASSERT_EQ(kept.front(), 0u) << trial;
    ASSERT_EQ(kept.back(), uint64_t(n - 1)) << trial;
    EXPECT_EQ(s.qKept, kept.size());
    EXPECT_EQ(s.segments.count, kept.size() - 1);
    for (size_t k = 0; k + 1 < kept.size(); ++k) {
      const XY a = line[kept[k]];
      const XY b = line[kept[k + 1]];
      const double vx = b.first - a.first, vy = b.second - a.second;
      const double length = std::hypot(vx, vy);
      if (length * length <= kQVSimplifyEpsilon) continue;
      for (uint64_t i = kept[k] + 1; i < kept[k + 1]; ++i) {
        const double cross = (line[i].first - a.first) * vy - (line[i].second - a.second) * vx;
        EXPECT_LE(std::fabs(cross) / length, tol + 1e-9) << "trial " << trial << " point " << i;
      }
    }

    const uint32_t maxRun = run(random);
    Load(s, line);
    ASSERT_EQ(s.Simplify(0, 1.0, tol, maxRun), 1);
    const std::vector<uint64_t> spaced = KeptIndices(s);
    for (uint64_t i : kept) EXPECT_TRUE(s.points[i].IsKept()) << "trial " << trial << " point " << i;
    for (size_t k = 0; k + 1 < spaced.size(); ++k) {
      EXPECT_LE(spaced[k + 1] - spaced[k], maxRun) << "trial " << trial;
    }
  }
}

}  // namespace
