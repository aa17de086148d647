// Grid-point extrapolation and chain closing, checked against geometry the
// tests work out on their own (line intersections, rotations, lattices
// under a known perspective) and against the simulated rig's ground truth.

#include "core/records/params/QVGridExtrapolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "sim/GroundTruth.h"
#include "sim/Rig.h"
#include "sim/Scene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct P2 {
  double x;
  double y;
};

SQVVCPoint Pt(double x, double y, double tx = 0.0, double ty = 0.0) {
  SQVVCPoint p;
  p.fUse = kQVVCValid;
  p.Position.X = static_cast<float>(x);
  p.Position.Y = static_cast<float>(y);
  p.Texture.X = static_cast<float>(tx);
  p.Texture.Y = static_cast<float>(ty);
  return p;
}

double Dist(const SQVVCPoint& p, P2 q) { return std::hypot(p.Position.X - q.x, p.Position.Y - q.y); }

// Clockwise by angle with Y up: how a positive turn acts.
P2 RotateCw(P2 v, double a) { return {v.x * std::cos(a) + v.y * std::sin(a), -v.x * std::sin(a) + v.y * std::cos(a)}; }

// The intersection of a + t (b - a) and c + s (d - c), by Cramer's rule.
P2 Cross(P2 a, P2 b, P2 c, P2 d) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - c.x, vy = d.y - c.y;
  const double det = ux * (-vy) - uy * (-vx);
  const double t = ((c.x - a.x) * (-vy) - (c.y - a.y) * (-vx)) / det;
  return {a.x + t * ux, a.y + t * uy};
}

// A regular grid of points held the way the estimation holds it: one block,
// row pointers into it.
struct Grid {
  int32_t nRows = 0;
  int32_t nCols = 0;
  std::vector<SQVVCPoint> points;
  std::vector<const SQVVCPoint*> rows;

  Grid(int32_t r, int32_t c) : nRows(r), nCols(c), points(static_cast<size_t>(r) * c) { PointRows(); }
  Grid(const Grid& other) : nRows(other.nRows), nCols(other.nCols), points(other.points) { PointRows(); }
  Grid& operator=(const Grid&) = delete;
  void PointRows() {
    for (int32_t i = 0; i < nRows; ++i) rows.push_back(&points[static_cast<size_t>(i) * nCols]);
  }
  SQVVCPoint& At(int32_t r, int32_t c) { return points[static_cast<size_t>(r) * nCols + c]; }
  const SQVVCPoint* const* Rows() const { return rows.data(); }
  int32_t LastRow() const { return nRows - 1; }
  int32_t LastCol() const { return nCols - 1; }
};

// Fills the invalid points the way the estimation drives the extrapolation:
// cells with more usable directions first, each estimate stored (valid and
// marked estimated) before the next cell is looked at, until a pass fills
// nothing. Returns the number of points filled.
int FillGrid(Grid& g, double limitDeg) {
  SQVGridExtrapolation work;
  int filled = 0;
  for (bool progress = true; progress;) {
    progress = false;
    std::vector<SQVGridCandidate> candidates;
    for (int32_t r = 0; r < g.nRows; ++r) {
      for (int32_t c = 0; c < g.nCols; ++c) {
        if (g.At(r, c).fUse & kQVVCValid) continue;
        SQVGridCandidate cand;
        if (QVAnalyseGridCandidate(&cand, r, c, g.Rows(), g.LastRow(), g.LastCol(), 0, kQVGridChainPoints) == 1 &&
            cand.qSupported > 0) {
          candidates.push_back(cand);
        }
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SQVGridCandidate& a, const SQVGridCandidate& b) { return a.qSupported > b.qSupported; });
    for (const SQVGridCandidate& old : candidates) {
      // Neighbours filled meanwhile count.
      SQVGridCandidate cand;
      if (QVAnalyseGridCandidate(&cand, old.row, old.col, g.Rows(), g.LastRow(), g.LastCol(), 0,
                                 kQVGridChainPoints) != 1) {
        continue;
      }
      if (QVExtrapolateGridPoint(&work, &cand, g.Rows(), g.LastRow(), g.LastCol(), limitDeg) != 1) continue;
      SQVVCPoint& p = g.At(cand.row, cand.col);
      const int32_t fPos = p.fPos;
      p = work.result;
      p.fPos = fPos;
      p.fUse = kQVVCValid | kQVVCEstimated;
      ++filled;
      progress = true;
    }
  }
  return filled;
}

// ---------------------------------------------------------------------------
// One direction's estimate.

TEST(QVExtrapolateChainPoint, EvenChainsGoOnByOneStepAndTextureLinearly) {
  struct Case {
    P2 start;
    P2 step;
  };
  const Case cases[] = {
      {{-0.4, 0.1}, {0.05, 0.0}},
      {{0.2, 0.4}, {0.0, -0.07}},
      {{-0.3, -0.3}, {0.03, 0.04}},
      {{0.45, 0.2}, {-0.02, 0.01}},
  };
  for (const Case& c : cases) {
    SQVVCPoint chain[4];
    for (int i = 0; i < 4; ++i) {
      chain[i] = Pt(c.start.x + i * c.step.x, c.start.y + i * c.step.y, 0.1 + 0.02 * i, 0.7 - 0.03 * i);
    }
    SQVGridExtrapolation work;
    SQVVCPoint out;
    out.reserved = 77;
    const double spacing = std::hypot(c.step.x, c.step.y);
    ASSERT_EQ(QVExtrapolateChainPoint(&work, &out, chain, 4, spacing, 1.0), 1);
    EXPECT_NEAR(out.Position.X, c.start.x + 4 * c.step.x, 1e-6);
    EXPECT_NEAR(out.Position.Y, c.start.y + 4 * c.step.y, 1e-6);
    EXPECT_NEAR(out.Texture.X, 0.18, 1e-6);
    EXPECT_NEAR(out.Texture.Y, 0.58, 1e-6);
    EXPECT_EQ(out.fUse, 0);
    EXPECT_EQ(out.reserved, 0u) << "the estimate is a new point";
    EXPECT_EQ(out.TangenteX.distance, 1.0f);
    EXPECT_EQ(out.TangenteY.distance, 1.0f);
  }
}

TEST(QVExtrapolateChainPoint, WithoutASpacingTheChainPredictsItsNextStep) {
  // Steps 10, 11, 12 along a slanted line: the next is 13.
  const P2 u{0.6, 0.8};
  const double at[4] = {0, 10, 21, 33};
  SQVVCPoint chain[4];
  for (int i = 0; i < 4; ++i) chain[i] = Pt(at[i] * u.x, at[i] * u.y);
  SQVGridExtrapolation work;
  SQVVCPoint out;
  ASSERT_EQ(QVExtrapolateChainPoint(&work, &out, chain, 4, 0.0, 1.0), 1);
  EXPECT_NEAR(out.Position.X, 46 * u.x, 1e-4);
  EXPECT_NEAR(out.Position.Y, 46 * u.y, 1e-4);
}

TEST(QVExtrapolateChainPoint, ACurvedChainFollowsItsCurve) {
  // Points on a circle: the curve's end tangent keeps the estimate on the
  // circle, far closer than going on straight.
  const double radius = 0.3;
  const double step = 0.1;
  SQVVCPoint chain[4];
  for (int i = 0; i < 4; ++i) chain[i] = Pt(radius * std::cos(i * step), radius * std::sin(i * step));
  const P2 truth{radius * std::cos(4 * step), radius * std::sin(4 * step)};
  const double chord = 2 * radius * std::sin(step / 2);

  SQVGridExtrapolation work;
  SQVVCPoint bent;
  ASSERT_EQ(QVExtrapolateChainPoint(&work, &bent, chain, 4, chord, 1.0), 1);
  ASSERT_EQ(work.bezier.count, 4u);
  SQVVCPoint straight;
  // The chords turn by 0.1 rad (5.7 degrees): a limit of 10 degrees keeps
  // the curve's inner points on the chain, which then goes on straight.
  ASSERT_EQ(QVExtrapolateChainPoint(&work, &straight, chain, 4, chord, 10.0), 1);
  EXPECT_EQ(work.bezier.buffer[1].X, chain[1].Position.X);
  EXPECT_EQ(work.bezier.buffer[2].Y, chain[2].Position.Y);

  EXPECT_LT(Dist(bent, truth), 1e-5);
  EXPECT_GT(Dist(straight, truth), 100 * Dist(bent, truth));
  EXPECT_NEAR(Dist(straight, {chain[3].Position.X, chain[3].Position.Y}), chord, 1e-6);
}

TEST(QVFitChainBezier, DegenerateChainsGiveNoCurve) {
  const SQVVCPoint even[5] = {Pt(0, 0), Pt(1, 0), Pt(2, 0), Pt(3, 0), Pt(4, 0)};
  struct Case {
    const char* what;
    std::vector<SQVVCPoint> chain;
    uint64_t count;
  };
  const Case cases[] = {
      {"three points", {even[0], even[1], even[2]}, 3},
      {"five points", {even[0], even[1], even[2], even[3], even[4]}, 5},
      {"P2 on P0", {Pt(0, 0), Pt(1, 0), Pt(0, 0), Pt(3, 0)}, 4},
      {"P3 on P1", {Pt(0, 0), Pt(1, 0), Pt(2, 0), Pt(1, 0)}, 4},
      {"P2 on P1", {Pt(0, 0), Pt(1, 0), Pt(1, 0), Pt(3, 0)}, 4},
      {"P3 on P2", {Pt(0, 0), Pt(1, 0), Pt(2, 0), Pt(2, 0)}, 4},
  };
  for (const Case& c : cases) {
    CQVArrayT<SQVVCVector> controls;
    EXPECT_EQ(QVFitChainBezier(&controls, c.chain.data(), c.count, 1.0), 0) << c.what;
    EXPECT_EQ(controls.count, 0u) << c.what;
    SQVGridExtrapolation work;
    SQVVCPoint out = Pt(9, 9);
    EXPECT_EQ(QVExtrapolateChainPoint(&work, &out, c.chain.data(), c.count, 1.0, 1.0), 0) << c.what;
    EXPECT_EQ(out.Position.X, 9.0f) << c.what;
  }
  CQVArrayT<SQVVCVector> controls;
  EXPECT_EQ(QVFitChainBezier(nullptr, even, 4, 1.0), 0);
  EXPECT_EQ(QVFitChainBezier(&controls, nullptr, 4, 1.0), 0);
}

// ---------------------------------------------------------------------------
// Combining the directions.

// A direction's chain as the combination sees it: P2 at index 2, the
// estimate at index 4.
void SetChain(CQVArrayT<SQVVCPoint>& chain, P2 p2, P2 estimate, P2 texture = {0, 0}) {
  ASSERT_EQ(chain.SetCount(5), 1);
  for (uint64_t i = 0; i < 5; ++i) chain.buffer[i] = Pt(p2.x, p2.y);
  chain.buffer[4] = Pt(estimate.x, estimate.y, texture.x, texture.y);
}

TEST(QVCombineDirectionEstimates, CrossingLinesGiveTheMeanOfTheirIntersections) {
  // Slanted lines from four sides towards a point near the origin; each
  // pair of a horizontal and a vertical direction meets somewhere else.
  const P2 leftP2{-0.2, 0.01}, leftE{0.0, 0.02};
  const P2 upP2{0.03, 0.2}, upE{0.01, 0.0};
  const P2 rightP2{0.2, -0.02}, rightE{0.0, 0.005};
  const P2 downP2{-0.01, -0.2}, downE{0.0, 0.0};
  struct Case {
    const char* what;
    bool left, up, right, down;
    std::vector<P2> meets;
    P2 texture;
  };
  const Case cases[] = {
      {"left and up", true, true, false, false, {Cross(leftP2, leftE, upP2, upE)}, {0.25, 0.5}},
      {"right and down", false, false, true, true, {Cross(rightP2, rightE, downP2, downE)}, {0.75, 0.5}},
      {"all four",
       true,
       true,
       true,
       true,
       {Cross(leftP2, leftE, upP2, upE), Cross(leftP2, leftE, downP2, downE), Cross(rightP2, rightE, upP2, upE),
        Cross(rightP2, rightE, downP2, downE)},
       {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    CQVArrayT<SQVVCPoint> chains[4];
    // Textures: the horizontal directions' count, the vertical ones' do not.
    if (c.left) SetChain(chains[kQVGridLeft], leftP2, leftE, {0.25, 0.5});
    if (c.up) SetChain(chains[kQVGridUp], upP2, upE, {9, 9});
    if (c.right) SetChain(chains[kQVGridRight], rightP2, rightE, {0.75, 0.5});
    if (c.down) SetChain(chains[kQVGridDown], downP2, downE, {9, 9});
    SQVImgFrame solver;
    SQVVCPoint out;
    ASSERT_EQ(QVCombineDirectionEstimates(&out, chains, &solver, 1.0), 1) << c.what;
    P2 mean{0, 0};
    for (const P2& m : c.meets) mean = {mean.x + m.x / c.meets.size(), mean.y + m.y / c.meets.size()};
    EXPECT_NEAR(out.Position.X, mean.x, 1e-6) << c.what;
    EXPECT_NEAR(out.Position.Y, mean.y, 1e-6) << c.what;
    EXPECT_NEAR(out.Texture.X, c.texture.x, 1e-6) << c.what;
    EXPECT_NEAR(out.Texture.Y, c.texture.y, 1e-6) << c.what;
    EXPECT_EQ(out.fUse, 0);
    EXPECT_EQ(out.TangenteX.distance, 1.0f);
    solver.Release();
  }

  // Only lines that meet ahead of both their starts count: here (left, down)
  // and (right, up) meet behind one of them, and (left, up) and (right,
  // down) give the result alone.
  const P2 l2{-0.2, 0.0}, lE{0.0, 0.0}, u2{0.0, 0.2}, uE{0.0, 0.0};
  const P2 r2{0.2, 0.25}, rE{0.0, 0.28}, d2{0.28, -0.2}, dE{-0.23, 0.0};
  CQVArrayT<SQVVCPoint> chains[4];
  SetChain(chains[kQVGridLeft], l2, lE, {0.25, 0.5});
  SetChain(chains[kQVGridUp], u2, uE);
  SetChain(chains[kQVGridRight], r2, rE, {0.75, 0.5});
  SetChain(chains[kQVGridDown], d2, dE);
  SQVVCPoint out;
  ASSERT_EQ(QVCombineDirectionEstimates(&out, chains, nullptr, 1.0), 1);
  const P2 lu = Cross(l2, lE, u2, uE), rd = Cross(r2, rE, d2, dE);
  EXPECT_NEAR(out.Position.X, (lu.x + rd.x) / 2, 1e-6);
  EXPECT_NEAR(out.Position.Y, (lu.y + rd.y) / 2, 1e-6);
  EXPECT_NEAR(out.Texture.X, 0.5, 1e-6);
}

TEST(QVCombineDirectionEstimates, OppositeDirectionsAloneMeetOrAverage) {
  struct Case {
    const char* what;
    P2 leftP2, leftE, rightP2, rightE;
    P2 want;
  };
  const Case cases[] = {
      // Nearly collinear (0.06 degrees apart): the midpoint.
      {"collinear", {-0.2, 0.0}, {0.0, 0.0}, {0.2, 0.0002}, {0.002, 0.0002}, {0.001, 0.0001}},
      // A bent row: the two lines meet at (0, 0.05).
      {"bent", {-0.2, 0.0}, {-0.01, 0.0475}, {0.2, 0.0}, {0.01, 0.0475}, {0.0, 0.05}},
  };
  for (const Case& c : cases) {
    CQVArrayT<SQVVCPoint> chains[4];
    SetChain(chains[kQVGridLeft], c.leftP2, c.leftE, {0.1, 0.2});
    SetChain(chains[kQVGridRight], c.rightP2, c.rightE, {0.3, 0.4});
    SQVImgFrame solver;
    SQVVCPoint out;
    ASSERT_EQ(QVCombineDirectionEstimates(&out, chains, &solver, 1.0), 1) << c.what;
    EXPECT_NEAR(out.Position.X, c.want.x, 1e-6) << c.what;
    EXPECT_NEAR(out.Position.Y, c.want.y, 1e-6) << c.what;
    EXPECT_NEAR(out.Texture.X, 0.1, 1e-6) << "the left estimate's texture: " << c.what;
    solver.Release();
  }

  // Up and down the same way, with the upper texture.
  CQVArrayT<SQVVCPoint> chains[4];
  SetChain(chains[kQVGridUp], {0.0, 0.2}, {0.0, 0.002}, {0.5, 0.6});
  SetChain(chains[kQVGridDown], {0.0, -0.2}, {0.0, -0.002}, {0.7, 0.8});
  SQVImgFrame solver;
  SQVVCPoint out;
  ASSERT_EQ(QVCombineDirectionEstimates(&out, chains, &solver, 1.0), 1);
  EXPECT_NEAR(out.Position.Y, 0.0, 1e-7);
  EXPECT_NEAR(out.Texture.Y, 0.6, 1e-6);
  solver.Release();
}

TEST(QVCombineDirectionEstimates, ALoneDirectionIsTakenWholeAndNoneGivesNothing) {
  CQVArrayT<SQVVCPoint> chains[4];
  SetChain(chains[kQVGridDown], {0.1, -0.2}, {0.1, -0.1}, {0.3, 0.9});
  chains[kQVGridDown].buffer[4].fUse = 0x40;
  chains[kQVGridDown].buffer[4].reserved = 5;
  // A chain without its fifth point did not succeed.
  SetChain(chains[kQVGridLeft], {-0.2, 0.0}, {0.0, 0.0});
  chains[kQVGridLeft].count = 4;
  SQVVCPoint out;
  ASSERT_EQ(QVCombineDirectionEstimates(&out, chains, nullptr, 1.0), 1);
  EXPECT_EQ(std::memcmp(&out, &chains[kQVGridDown].buffer[4], sizeof out), 0);

  CQVArrayT<SQVVCPoint> none[4];
  SQVVCPoint untouched = Pt(7, 7);
  EXPECT_EQ(QVCombineDirectionEstimates(&untouched, none, nullptr, 1.0), 0);
  EXPECT_EQ(untouched.Position.X, 7.0f);
  EXPECT_EQ(QVCombineDirectionEstimates(nullptr, chains, nullptr, 1.0), 0);
}

// ---------------------------------------------------------------------------
// Spacing prediction.

// Positions whose steps grow linearly along both axes: x = f(c), y = g(r).
double Fx(int32_t c) { return -0.45 + 0.02 * c + 0.0004 * c * c; }
double Gy(int32_t r) { return 0.45 - 0.03 * r - 0.0005 * r * r; }

TEST(QVPredictGridSpacing, StepsThatGrowLinearlyArePredictedExactly) {
  Grid g(12, 14);
  for (int32_t r = 0; r < g.nRows; ++r) {
    for (int32_t c = 0; c < g.nCols; ++c) g.At(r, c) = Pt(Fx(c), Gy(r));
  }
  struct Case {
    int32_t row, col;
    int want;
  };
  // At the border the fits reach the missing side from the far side alone.
  const Case cases[] = {{6, 7, 4}, {1, 1, 4}, {0, 0, 4}, {11, 13, 4}, {5, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    g.At(c.row, c.col).fUse = 0;
    SQVGridCandidate cand{};
    cand.row = c.row;
    cand.col = c.col;
    double spacing[4] = {-1, -1, -1, -1};
    EXPECT_EQ(QVPredictGridSpacing(nullptr, spacing, &cand, g.Rows(), g.LastRow(), g.LastCol()), c.want);
    const double truth[4] = {Fx(c.col) - Fx(c.col - 1), Gy(c.row - 1) - Gy(c.row), Fx(c.col + 1) - Fx(c.col),
                             Gy(c.row) - Gy(c.row + 1)};
    for (int d = 0; d < 4; ++d) EXPECT_NEAR(spacing[d], truth[d], 2e-6) << "direction " << d;
    g.At(c.row, c.col).fUse = kQVVCValid;
  }
}

TEST(QVPredictGridSpacing, IsolatedCellsAndMissingInputPredictNothing) {
  Grid g(9, 9);
  for (int32_t r = 0; r < 9; ++r) {
    for (int32_t c = 0; c < 9; ++c) g.At(r, c) = Pt(0.05 * c, -0.05 * r);
  }
  // Only the cell's own row holds valid points, on its left: the fits along
  // the row alone give the left step, and the right one from the far side.
  for (SQVVCPoint& p : g.points) p.fUse = 0;
  for (int32_t c = 0; c < 4; ++c) g.At(4, c).fUse = kQVVCValid;
  SQVGridCandidate cand{};
  cand.row = 4;
  cand.col = 4;
  double spacing[4];
  EXPECT_EQ(QVPredictGridSpacing(nullptr, spacing, &cand, g.Rows(), 8, 8), 2);
  EXPECT_NEAR(spacing[kQVGridLeft], 0.05, 1e-6);
  EXPECT_NEAR(spacing[kQVGridRight], 0.05, 1e-6);
  EXPECT_EQ(spacing[kQVGridUp], 0.0);
  EXPECT_EQ(spacing[kQVGridDown], 0.0);

  for (SQVVCPoint& p : g.points) p.fUse = 0;
  EXPECT_EQ(QVPredictGridSpacing(nullptr, spacing, &cand, g.Rows(), 8, 8), 0);
  for (double s : spacing) EXPECT_EQ(s, 0.0);
  cand.row = 9;
  EXPECT_EQ(QVPredictGridSpacing(nullptr, spacing, &cand, g.Rows(), 8, 8), 0);
  EXPECT_EQ(QVPredictGridSpacing(nullptr, spacing, nullptr, g.Rows(), 8, 8), 0);
  EXPECT_EQ(QVPredictGridSpacing(nullptr, nullptr, &cand, g.Rows(), 8, 8), 0);
}

// ---------------------------------------------------------------------------
// One grid point, and the work record.

Grid EvenGrid(int32_t rows, int32_t cols, double step) {
  Grid g(rows, cols);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) g.At(r, c) = Pt(-0.4 + step * c, 0.4 - step * r, c / 10.0, r / 10.0);
  }
  return g;
}

TEST(QVExtrapolateGridPoint, FillsAHoleOfAnEvenGrid) {
  Grid g = EvenGrid(11, 11, 0.05);
  g.At(5, 5).fUse = 0;
  SQVGridCandidate cand;
  ASSERT_EQ(QVAnalyseGridCandidate(&cand, 5, 5, g.Rows(), 10, 10, 2, 4), 1);
  ASSERT_EQ(cand.qSupported, 4);
  SQVGridExtrapolation work;
  ASSERT_EQ(QVExtrapolateGridPoint(&work, &cand, g.Rows(), 10, 10, 1.0), 1);
  EXPECT_EQ(work.bDone, 1);
  EXPECT_EQ(work.row, 5);
  EXPECT_EQ(work.col, 5);
  EXPECT_NEAR(work.result.Position.X, -0.15, 1e-6);
  EXPECT_NEAR(work.result.Position.Y, 0.15, 1e-6);
  EXPECT_NEAR(work.result.Texture.X, 0.5, 1e-6);
  EXPECT_NEAR(work.result.Texture.Y, 0.5, 1e-6);
  for (const auto& chain : work.chains) EXPECT_EQ(chain.count, 5u);
  EXPECT_EQ(work.solver.qBytes, 48u);
  EXPECT_EQ(work.solver.qRows, 2u);
}

TEST(QVExtrapolateGridPoint, RefusesWhatItCannotUse) {
  Grid g = EvenGrid(11, 11, 0.05);
  g.At(5, 5).fUse = 0;
  SQVGridCandidate good;
  ASSERT_EQ(QVAnalyseGridCandidate(&good, 5, 5, g.Rows(), 10, 10, 0, 4), 1);
  SQVGridCandidate none = good;
  for (auto& d : none.dirs) d.bNeighbourValid = 0;
  SQVGridCandidate outside = good;
  outside.col = 11;
  SQVGridCandidate shortRuns = good;
  for (auto& d : shortRuns.dirs) d.qRun = 3;
  struct Case {
    const char* what;
    const SQVGridCandidate* cand;
    const SQVVCPoint* const* rows;
    int32_t lastRow, lastCol;
  };
  const Case cases[] = {
      {"no candidate", nullptr, g.Rows(), 10, 10},
      {"no grid", &good, nullptr, 10, 10},
      {"last row 0", &good, g.Rows(), 0, 10},
      {"last column 0", &good, g.Rows(), 10, 0},
      {"no usable direction", &none, g.Rows(), 10, 10},
      {"runs below four", &shortRuns, g.Rows(), 10, 10},
      {"cell outside", &outside, g.Rows(), 10, 10},
  };
  for (const Case& c : cases) {
    SQVGridExtrapolation work;
    work.bDone = 1;
    EXPECT_EQ(QVExtrapolateGridPoint(&work, c.cand, c.rows, c.lastRow, c.lastCol, 1.0), 0) << c.what;
    EXPECT_EQ(work.bDone, 0) << c.what;
  }
  EXPECT_EQ(QVExtrapolateGridPoint(nullptr, &good, g.Rows(), 10, 10, 1.0), 0);
}

TEST(QVExtrapolateGridPoint, AStaleCandidateDoesNotReachOutsideTheGridOrIntoInvalidPoints) {
  // The candidate claims four usable directions; since it was made, the
  // cells above were invalidated and the grid shrank to columns 0..6.
  Grid g = EvenGrid(11, 11, 0.05);
  g.At(5, 5).fUse = 0;
  SQVGridCandidate cand;
  ASSERT_EQ(QVAnalyseGridCandidate(&cand, 5, 5, g.Rows(), 10, 10, 0, 4), 1);
  g.At(2, 5).fUse = 0;
  SQVGridExtrapolation work;
  ASSERT_EQ(QVExtrapolateGridPoint(&work, &cand, g.Rows(), 10, 6, 1.0), 1);
  EXPECT_EQ(work.chains[kQVGridUp].count, 0u);
  EXPECT_EQ(work.chains[kQVGridRight].count, 0u);
  EXPECT_EQ(work.chains[kQVGridLeft].count, 5u);
  EXPECT_NEAR(work.result.Position.X, -0.15, 1e-6);

  // An earlier call's estimates take no part in a later one.
  SQVGridCandidate leftOnly = cand;
  leftOnly.dirs[kQVGridDown].bNeighbourValid = 0;
  g.At(5, 1).fUse = 0;
  EXPECT_EQ(QVExtrapolateGridPoint(&work, &leftOnly, g.Rows(), 10, 6, 1.0), 0);
  EXPECT_EQ(work.bDone, 0);
}

TEST(SQVGridExtrapolation, ReleaseFreesEverythingAndResets) {
  Grid g = EvenGrid(11, 11, 0.05);
  g.At(5, 5).fUse = 0;
  SQVGridCandidate cand;
  ASSERT_EQ(QVAnalyseGridCandidate(&cand, 5, 5, g.Rows(), 10, 10, 0, 4), 1);
  SQVGridExtrapolation work;
  ASSERT_EQ(QVExtrapolateGridPoint(&work, &cand, g.Rows(), 10, 10, 1.0), 1);
  work.result.reserved = 99;
  work.result.fUse = 3;
  for (int pass = 0; pass < 2; ++pass) {
    work.Release();
    for (const auto& chain : work.chains) {
      EXPECT_EQ(chain.buffer, nullptr);
      EXPECT_EQ(chain.capacity, 0u);
      EXPECT_EQ(chain.elementSize, sizeof(SQVVCPoint));
    }
    EXPECT_EQ(work.solver.pData, nullptr);
    EXPECT_EQ(work.solver.ppRows, nullptr);
    EXPECT_EQ(work.solver.qBytes, 0u);
    EXPECT_EQ(work.solver.qRows, 0u);
    EXPECT_EQ(work.bezier.buffer, nullptr);
    EXPECT_EQ(work.bezier.count, 0u);
    EXPECT_EQ(work.bDone, 0);
    EXPECT_EQ(work.row, -1);
    EXPECT_EQ(work.col, -1);
    EXPECT_EQ(work.result.fUse, 0);
    EXPECT_EQ(work.result.Position.X, 0.0f);
    EXPECT_EQ(work.result.TangenteX.distance, 1.0f);
    EXPECT_EQ(work.result.TangenteY.distance, 1.0f);
    EXPECT_EQ(work.result.reserved, 99u) << "the reserved word is left alone";
  }
  // And it is usable again.
  ASSERT_EQ(QVExtrapolateGridPoint(&work, &cand, g.Rows(), 10, 10, 1.0), 1);
}

// ---------------------------------------------------------------------------
// Ground truth: a lattice under a known perspective with random holes.

TEST(QVExtrapolateGridPoint, HolesOfAPerspectiveLatticeAreFilledNearTheTruth) {
  const int32_t rows = 30, cols = 40;
  // Texture (0..1, Y down) to Position (Y up): the unit square onto a
  // quadrilateral.
  const cv::Point2f from[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const cv::Point2f to[4] = {{-0.45f, 0.40f}, {0.42f, 0.46f}, {0.36f, -0.42f}, {-0.40f, -0.33f}};
  const cv::Matx33d h = cv::getPerspectiveTransform(from, to);
  auto place = [&](double u, double v) {
    const cv::Vec3d p = h * cv::Vec3d(u, v, 1.0);
    return P2{p[0] / p[2], p[1] / p[2]};
  };
  Grid g(rows, cols);
  std::vector<P2> truth;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const double u = c / double(cols - 1), v = r / double(rows - 1);
      truth.push_back(place(u, v));
      g.At(r, c) = Pt(truth.back().x, truth.back().y, u, v);
    }
  }
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int32_t> pickRow(1, rows - 2), pickCol(1, cols - 2);
  int holes = 0;
  while (holes < (rows - 2) * (cols - 2) / 10) {
    SQVVCPoint& p = g.At(pickRow(rng), pickCol(rng));
    if (p.fUse == 0) continue;
    p.fUse = 0;
    ++holes;
  }

  ASSERT_EQ(FillGrid(g, 1.0), holes);
  // Local spacing is about 0.02; the estimates lie within a thousandth of it.
  double worst = 0.0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const SQVVCPoint& p = g.At(r, c);
      ASSERT_TRUE(p.fUse & kQVVCValid);
      if (!(p.fUse & kQVVCEstimated)) continue;
      worst = std::max(worst, Dist(p, truth[static_cast<size_t>(r) * cols + c]));
      EXPECT_NEAR(p.Texture.X, c / double(cols - 1), 1e-5);
      EXPECT_NEAR(p.Texture.Y, r / double(rows - 1), 1e-5);
    }
  }
  RecordProperty("worstError", std::to_string(worst));
  EXPECT_LT(worst, 1e-5);
}

// Ground truth from the simulated rig: the camera places of a lattice of
// projector pixels on the curved screen of the four-projector cylinder,
// seen through the fisheye camera.
TEST(QVExtrapolateGridPoint, HolesOfAGridOnTheCylinderAreFilledNearTheRigsTruth) {
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(sim::LoadScene(std::string(NV_SIM_SCENES_DIR) + "/cylinder-4.json", scene, &error)) << error;
  // The truth comes from the geometry alone; one sub-sample keeps the
  // transport the rig builds on creation small.
  scene.subsamples = 1;
  auto rig = sim::Rig::Create(scene, sim::RigOptions{4}, &error);
  ASSERT_NE(rig, nullptr) << error;
  const sim::PairTruth t = rig->GetPairTruth(1);
  ASSERT_GT(t.projectorWidth, 0);

  const int32_t rows = 21, cols = 31;
  Grid g(rows, cols);
  std::vector<P2> truth(static_cast<size_t>(rows) * cols, P2{0, 0});
  int valid = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const int32_t px = 16 + c * (t.projectorWidth - 33) / (cols - 1);
      const int32_t py = 16 + r * (t.projectorHeight - 33) / (rows - 1);
      const double* m = &t.p2c[3 * (static_cast<size_t>(py) * t.projectorWidth + px)];
      SQVVCPoint& p = g.At(r, c);
      if (m[2] == 0) continue;
      // Camera pixels to the grid's Position (-0.5..0.5, Y up).
      const P2 at{m[0] / t.cameraWidth - 0.5, 0.5 - m[1] / t.cameraHeight};
      truth[static_cast<size_t>(r) * cols + c] = at;
      p = Pt(at.x, at.y, double(px) / t.projectorWidth, double(py) / t.projectorHeight);
      ++valid;
    }
  }
  ASSERT_EQ(valid, rows * cols) << "the projector lies wholly in the camera's view";

  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> pickRow(1, rows - 2), pickCol(1, cols - 2);
  int holes = 0;
  while (holes < (rows - 2) * (cols - 2) / 10) {
    SQVVCPoint& p = g.At(pickRow(rng), pickCol(rng));
    if (p.fUse == 0) continue;
    p.fUse = 0;
    ++holes;
  }
  // Rows and columns bend by a few tenths of a degree per step here: chords
  // count as curved from 0.1 degrees, and as straight below 10.
  Grid straight = g;
  ASSERT_EQ(FillGrid(g, 0.1), holes);
  ASSERT_EQ(FillGrid(straight, 10.0), holes);

  auto worstOf = [&](Grid& filled) {
    double worst = 0.0;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        const SQVVCPoint& p = filled.At(r, c);
        if (!(p.fUse & kQVVCEstimated)) continue;
        const P2 q = truth[static_cast<size_t>(r) * cols + c];
        worst = std::max(worst,
                         std::hypot((p.Position.X - q.x) * t.cameraWidth, (p.Position.Y - q.y) * t.cameraHeight));
      }
    }
    return worst;
  };
  double spacing = 1e9;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c + 1 < cols; ++c) {
      const P2 a = truth[static_cast<size_t>(r) * cols + c];
      const P2 b = truth[static_cast<size_t>(r) * cols + c + 1];
      spacing = std::min(spacing, std::hypot((a.x - b.x) * t.cameraWidth, (a.y - b.y) * t.cameraHeight));
    }
  }
  const double curved = worstOf(g);
  const double flat = worstOf(straight);
  RecordProperty("worstErrorCameraPixels", std::to_string(curved));
  RecordProperty("worstErrorStraightCameraPixels", std::to_string(flat));
  RecordProperty("smallestSpacingCameraPixels", std::to_string(spacing));
  // Grid steps are 12.6 camera pixels and more; the filled points lie
  // within 0.05 pixels of the truth, and following the curve matters.
  EXPECT_LT(curved, 0.05);
  EXPECT_LT(curved, 0.5 * flat);
}

// ---------------------------------------------------------------------------
// Chains of segments.

TEST(QVChainToSegments, TurnsRebuildTheDirectionsWithTheirSides) {
  // Left turns of 45 and 135 degrees, then right turns: every turn's sign
  // follows its side, and rotating each direction by the next turn gives
  // the next direction.
  const P2 at[] = {{0, 0}, {1, 0}, {2, 1}, {1.5, 1.2}, {1.0, 2.0}, {1.8, 2.3}, {2.8, 2.3}};
  const int32_t n = 7;
  std::vector<SQVVCPoint> pts;
  for (const P2& p : at) pts.push_back(Pt(p.x, p.y));
  std::vector<const SQVVCPoint*> list;
  for (const auto& p : pts) list.push_back(&p);
  CQVArrayT<SQVChainSegment> segs;
  int32_t good = -1, bad = -1;
  ASSERT_EQ(QVChainToSegments(&segs, &good, &bad, list.data(), n), 1);
  ASSERT_EQ(segs.count, 6u);
  EXPECT_EQ(good, 6);
  EXPECT_EQ(bad, 0);
  for (uint64_t i = 0; i < segs.count; ++i) {
    const SQVChainSegment& s = segs.buffer[i];
    EXPECT_EQ(s.index, double(i));
    EXPECT_EQ(s.x, pts[i].Position.X);
    EXPECT_NEAR(s.length, std::hypot(at[i + 1].x - at[i].x, at[i + 1].y - at[i].y), 1e-6);
    if (i == 0) {
      EXPECT_EQ(s.flags, kQVSegStartKnown | kQVSegDirKnown | kQVSegLengthKnown);
      continue;
    }
    EXPECT_EQ(s.flags, kQVSegStartKnown | kQVSegDirKnown | kQVSegLengthKnown | kQVSegTurnKnown);
    const P2 rebuilt = RotateCw({segs.buffer[i - 1].ux, segs.buffer[i - 1].uy}, s.turn);
    EXPECT_NEAR(rebuilt.x, s.ux, 1e-12) << i;
    EXPECT_NEAR(rebuilt.y, s.uy, 1e-12) << i;
  }
  EXPECT_NEAR(segs.buffer[1].turn, -kPi / 4, 1e-6) << "left by 45 degrees";
  EXPECT_LT(segs.buffer[2].turn, -kPi / 2) << "left by more than a right angle";
  EXPECT_GT(segs.buffer[5].turn, 0.0) << "right";
}

TEST(QVChainToSegments, RightAnglesAndMissingPointsMakeBadSegments) {
  struct Case {
    const char* what;
    std::vector<P2> at;
    std::vector<bool> present;
    std::vector<uint32_t> flags;
    int32_t good;
    int32_t bad;
  };
  const uint32_t kStart = kQVSegStartKnown, kFull = kQVSegStartKnown | kQVSegDirKnown | kQVSegLengthKnown;
  const Case cases[] = {
      {"right angle",
       {{0, 0}, {1, 0}, {1, 1}, {1, 2}},
       {true, true, true, true},
       {kFull, kFull, kFull | kQVSegTurnKnown},
       2,
       1},
      {"missing point",
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
       {true, false, true, true},
       {kStart, 0, kFull},
       1,
       2},
      {"coincident points", {{0, 0}, {0, 0.0001}, {1, 0}}, {true, true, true}, {kStart, kFull}, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<SQVVCPoint> pts;
    for (const P2& p : c.at) pts.push_back(Pt(p.x, p.y));
    std::vector<const SQVVCPoint*> list;
    for (size_t i = 0; i < pts.size(); ++i) list.push_back(c.present[i] ? &pts[i] : nullptr);
    CQVArrayT<SQVChainSegment> segs;
    int32_t good = -1, bad = -1;
    ASSERT_EQ(QVChainToSegments(&segs, &good, &bad, list.data(), int32_t(list.size())), 1) << c.what;
    ASSERT_EQ(segs.count, c.flags.size()) << c.what;
    for (size_t i = 0; i < c.flags.size(); ++i) {
      EXPECT_EQ(segs.buffer[i].flags, c.flags[i]) << c.what << " segment " << i;
      EXPECT_EQ(segs.buffer[i].index, double(i)) << c.what;
      if (!(c.flags[i] & kQVSegTurnKnown)) {
        EXPECT_EQ(segs.buffer[i].turn, 0.0) << c.what << " segment " << i;
      }
    }
    EXPECT_EQ(good, c.good) << c.what;
    EXPECT_EQ(bad, c.bad) << c.what;
  }

  CQVArrayT<SQVChainSegment> segs;
  const SQVVCPoint one = Pt(0, 0);
  const SQVVCPoint* single[1] = {&one};
  int32_t good = -1, bad = -1;
  EXPECT_EQ(QVChainToSegments(&segs, &good, &bad, single, 1), 1);
  EXPECT_EQ(segs.count, 0u);
  EXPECT_EQ(QVChainToSegments(&segs, &good, &bad, nullptr, 3), 0);
  EXPECT_EQ(QVChainToSegments(&segs, &good, &bad, single, 0), 0);
  EXPECT_EQ(QVChainToSegments(nullptr, &good, &bad, single, 1), 0);
}

// Segments of a chain through the points, with everything known.
CQVArrayT<SQVChainSegment> SegmentsOf(const std::vector<P2>& at) {
  std::vector<SQVVCPoint> pts;
  for (const P2& p : at) pts.push_back(Pt(p.x, p.y));
  std::vector<const SQVVCPoint*> list;
  for (const auto& p : pts) list.push_back(&p);
  CQVArrayT<SQVChainSegment> segs;
  EXPECT_EQ(QVChainToSegments(&segs, nullptr, nullptr, list.data(), int32_t(list.size())), 1);
  return segs;
}

// How far (in x plus y) the run [first, after) walked forward from the
// segment before it misses the start of segment after.
double ForwardMiss(const CQVArrayT<SQVChainSegment>& s, uint64_t first, uint64_t after) {
  P2 dir{s.buffer[first - 1].ux, s.buffer[first - 1].uy};
  P2 end{s.buffer[first].x, s.buffer[first].y};
  for (uint64_t i = first; i < after; ++i) {
    dir = RotateCw(dir, s.buffer[i].turn);
    end = {end.x + s.buffer[i].length * dir.x, end.y + s.buffer[i].length * dir.y};
  }
  return std::fabs(end.x - s.buffer[after].x) + std::fabs(end.y - s.buffer[after].y);
}

// The run [first, last] walked backwards from the segment after it.
double BackwardMiss(const CQVArrayT<SQVChainSegment>& s, uint64_t last, uint64_t first) {
  P2 dir{-s.buffer[last + 1].ux, -s.buffer[last + 1].uy};
  P2 end{s.buffer[last + 1].x, s.buffer[last + 1].y};
  for (uint64_t j = last + 1; j-- > first;) {
    dir = RotateCw(dir, -s.buffer[j + 1].turn);
    end = {end.x + s.buffer[j].length * dir.x, end.y + s.buffer[j].length * dir.y};
  }
  return std::fabs(end.x - s.buffer[first].x) + std::fabs(end.y - s.buffer[first].y);
}

std::vector<P2> Arc(int n) {
  std::vector<P2> at;
  for (int i = 0; i < n; ++i) at.push_back({std::cos(0.15 * i), std::sin(0.15 * i)});
  return at;
}

bool Same(const SQVChainSegment& a, const SQVChainSegment& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(QVCloseSegmentRun, ARunThatClosesIsLeftAlone) {
  CQVArrayT<SQVChainSegment> segs = SegmentsOf(Arc(9));
  CQVArrayT<SQVChainSegment> before;
  ASSERT_EQ(before.CopyFrom(segs), 1);
  ASSERT_LT(ForwardMiss(segs, 2, 5), 1e-6);
  EXPECT_EQ(QVCloseSegmentRunForward(&segs, 2, 5), 1);
  EXPECT_EQ(QVCloseSegmentRunBackward(&segs, 5, 3), 1);
  for (uint64_t i = 0; i < segs.count; ++i) EXPECT_TRUE(Same(segs.buffer[i], before.buffer[i])) << i;
}

TEST(QVCloseSegmentRun, ForwardBendsAndScalesTheRunOntoTheKnownPoint) {
  struct Case {
    uint64_t first, after;
    double turnError, lengthError;
    double closesBelow;  // the miss after closing, as a share of the miss before
  };
  // One increment for every turn bends a longer run more than it rotates
  // it: such runs come nearer, or stay as they are when neither increment
  // helps.
  const Case cases[] = {
      {3, 4, 0.05, 1.1, 1e-9},  // one segment: a rotation and a factor close it exactly
      {2, 5, 0.02, 1.05, 0.8},
      {2, 6, -0.01, 0.97, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.after);
    CQVArrayT<SQVChainSegment> segs = SegmentsOf(Arc(9));
    // The run's lengths and turns as an estimation might have filled them.
    for (uint64_t i = c.first; i < c.after; ++i) {
      segs.buffer[i].turn += c.turnError;
      segs.buffer[i].length *= c.lengthError;
    }
    CQVArrayT<SQVChainSegment> before;
    ASSERT_EQ(before.CopyFrom(segs), 1);
    const double miss = ForwardMiss(segs, c.first, c.after);
    ASSERT_GT(miss, 1e-3);
    ASSERT_EQ(QVCloseSegmentRunForward(&segs, c.first, c.after), 1);
    EXPECT_LE(ForwardMiss(segs, c.first, c.after), c.closesBelow * miss);
    // One increment and one factor for the whole run; nothing else moves.
    const double dTurn = segs.buffer[c.first].turn - before.buffer[c.first].turn;
    const double k = segs.buffer[c.first].length / before.buffer[c.first].length;
    for (uint64_t i = 0; i < segs.count; ++i) {
      if (i < c.first || i >= c.after) {
        EXPECT_TRUE(Same(segs.buffer[i], before.buffer[i])) << i;
        continue;
      }
      EXPECT_NEAR(segs.buffer[i].turn - before.buffer[i].turn, dTurn, 1e-12);
      EXPECT_NEAR(segs.buffer[i].length / before.buffer[i].length, k, 1e-12);
    }
  }
}

TEST(QVCloseSegmentRun, BackwardBendsAndScalesOnlyTheRun) {
  struct Case {
    uint64_t first, last;
    double turnError, lengthError;
    double closesBelow;
  };
  const Case cases[] = {
      {3, 3, 0.0, 1.1, 1e-9},  // one segment: its length alone closes it
      {2, 4, 0.02, 1.05, 0.1},
      {1, 5, -0.01, 0.97, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    CQVArrayT<SQVChainSegment> segs = SegmentsOf(Arc(9));
    for (uint64_t i = c.first; i <= c.last; ++i) {
      segs.buffer[i].turn += c.turnError;
      segs.buffer[i].length *= c.lengthError;
    }
    CQVArrayT<SQVChainSegment> before;
    ASSERT_EQ(before.CopyFrom(segs), 1);
    const double miss = BackwardMiss(segs, c.last, c.first);
    ASSERT_GT(miss, 1e-3);
    ASSERT_EQ(QVCloseSegmentRunBackward(&segs, c.last, c.first), 1);
    EXPECT_LE(BackwardMiss(segs, c.last, c.first), c.closesBelow * miss);
    for (uint64_t i = 0; i < segs.count; ++i) {
      if (i < c.first || i > c.last) {
        EXPECT_TRUE(Same(segs.buffer[i], before.buffer[i])) << i;
      }
    }
  }
}

TEST(QVCloseSegmentRun, EmptyRunsRunsWithoutNeighboursAndDegenerateSystemsAreRefused) {
  CQVArrayT<SQVChainSegment> segs = SegmentsOf(Arc(6));  // five segments
  EXPECT_EQ(QVCloseSegmentRunForward(&segs, 2, 2), 0) << "empty run";
  EXPECT_EQ(QVCloseSegmentRunForward(&segs, 3, 2), 0) << "reversed run";
  EXPECT_EQ(QVCloseSegmentRunForward(&segs, 0, 2), 0) << "no segment before the run";
  EXPECT_EQ(QVCloseSegmentRunForward(&segs, 2, 5), 0) << "no segment after the run";
  EXPECT_EQ(QVCloseSegmentRunForward(nullptr, 1, 2), 0);
  EXPECT_EQ(QVCloseSegmentRunBackward(&segs, 4, 2), 0) << "no segment after the run";
  EXPECT_EQ(QVCloseSegmentRunBackward(&segs, 1, 2), 0) << "reversed run";
  EXPECT_EQ(QVCloseSegmentRunBackward(nullptr, 1, 1), 0);

  // The run heads off at a right angle to its target: no closing system.
  CQVArrayT<SQVChainSegment> before;
  segs.buffer[1].ux = 1.0, segs.buffer[1].uy = 0.0;
  segs.buffer[2].turn = 0.0, segs.buffer[2].length = 1.0;
  segs.buffer[2].x = 0.0, segs.buffer[2].y = 0.0;
  segs.buffer[3].x = 0.0, segs.buffer[3].y = 1.0;
  ASSERT_EQ(before.CopyFrom(segs), 1);
  EXPECT_EQ(QVCloseSegmentRunForward(&segs, 2, 3), 0);
  for (uint64_t i = 0; i < segs.count; ++i) EXPECT_TRUE(Same(segs.buffer[i], before.buffer[i])) << i;
}

// ---------------------------------------------------------------------------
// Candidates.

Grid ValidGrid(int32_t rows, int32_t cols) {
  Grid g(rows, cols);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) g.At(r, c) = Pt(0.01 * c, -0.01 * r);
  }
  return g;
}

void ExpectDir(const SQVGridCandidateDir& d, int32_t tDir, int32_t valid, int32_t run, int32_t behind) {
  EXPECT_EQ(d.tDir, tDir);
  EXPECT_EQ(d.bNeighbourValid, valid);
  EXPECT_EQ(d.qRun, run);
  EXPECT_EQ(d.qBehind, behind);
}

TEST(QVAnalyseGridCandidate, ACornerCellHasOnlyTwoDirections) {
  Grid g = ValidGrid(6, 6);
  g.At(0, 0).fUse = 0;
  SQVGridCandidate cand;
  std::memset(&cand, 0x7f, sizeof cand);
  ASSERT_EQ(QVAnalyseGridCandidate(&cand, 0, 0, g.Rows(), 5, 5, 0, 4), 1);
  EXPECT_EQ(cand.row, 0);
  EXPECT_EQ(cand.col, 0);
  EXPECT_EQ(cand.qSupported, 2);
  ExpectDir(cand.dirs[kQVGridLeft], 0, 0, 0, 0);
  ExpectDir(cand.dirs[kQVGridUp], 0, 0, 0, 0);
  ExpectDir(cand.dirs[kQVGridRight], kQVVCBorderRight, 1, 5, 0);
  ExpectDir(cand.dirs[kQVGridDown], kQVVCBorderBottom, 1, 5, 0);
}

TEST(QVAnalyseGridCandidate, RunsAndWhatLiesBehindAGap) {
  // One row: columns 0-3 and 7-9 valid, 4-6 invalid.
  Grid g = ValidGrid(1, 10);
  for (int32_t c = 4; c <= 6; ++c) g.At(0, c).fUse = 0;
  SQVGridCandidate at4, at5;
  ASSERT_EQ(QVAnalyseGridCandidate(&at4, 0, 4, g.Rows(), 0, 9, 0, 4), 1);
  ASSERT_EQ(QVAnalyseGridCandidate(&at5, 0, 5, g.Rows(), 0, 9, 0, 4), 1);
  ExpectDir(at4.dirs[kQVGridLeft], kQVVCBorderLeft, 1, 4, 0);
  ExpectDir(at4.dirs[kQVGridRight], kQVVCBorderRight, 0, 2, 3);
  ExpectDir(at4.dirs[kQVGridUp], 0, 0, 0, 0);
  EXPECT_EQ(at4.qSupported, 1);
  ExpectDir(at5.dirs[kQVGridLeft], kQVVCBorderLeft, 0, 1, 4);
  ExpectDir(at5.dirs[kQVGridRight], kQVVCBorderRight, 0, 1, 3);
  EXPECT_EQ(at5.qSupported, 0);

  // An invalid run that reaches the border has nothing behind it; a valid
  // run shorter than the minimum does not support; estimated points count
  // as valid.
  Grid h = ValidGrid(1, 10);
  for (int32_t c = 6; c <= 9; ++c) h.At(0, c).fUse = 0;
  h.At(0, 2).fUse = kQVVCValid | kQVVCEstimated;
  SQVGridCandidate at8;
  ASSERT_EQ(QVAnalyseGridCandidate(&at8, 0, 8, h.Rows(), 0, 9, 0, 4), 1);
  ExpectDir(at8.dirs[kQVGridRight], kQVVCBorderRight, 0, 1, 0);
  ExpectDir(at8.dirs[kQVGridLeft], kQVVCBorderLeft, 0, 2, 6);
  SQVGridCandidate at6;
  ASSERT_EQ(QVAnalyseGridCandidate(&at6, 0, 6, h.Rows(), 0, 9, 0, 7), 1);
  ExpectDir(at6.dirs[kQVGridLeft], kQVVCBorderLeft, 1, 6, 0);
  EXPECT_EQ(at6.qSupported, 0);
}

TEST(QVAnalyseGridCandidate, TheRadiusWindowNeedsAMeasuredPoint) {
  // Around (5, 5) every point within two cells is estimated; measured ones
  // lie further out.
  Grid g = ValidGrid(11, 11);
  for (int32_t r = 3; r <= 7; ++r) {
    for (int32_t c = 3; c <= 7; ++c) g.At(r, c).fUse = kQVVCValid | kQVVCEstimated;
  }
  g.At(5, 5).fUse = 0;
  SQVGridCandidate cand;
  std::memset(&cand, 0x7f, sizeof cand);
  const SQVGridCandidate sentinel = cand;
  EXPECT_EQ(QVAnalyseGridCandidate(&cand, 5, 5, g.Rows(), 10, 10, 2, 4), 0);
  EXPECT_EQ(std::memcmp(&cand, &sentinel, sizeof cand), 0) << "not written";
  EXPECT_EQ(QVAnalyseGridCandidate(&cand, 5, 5, g.Rows(), 10, 10, 3, 4), 1);
  EXPECT_EQ(cand.qSupported, 4);
  // The window is clipped at the grid's border.
  EXPECT_EQ(QVAnalyseGridCandidate(&cand, 5, 5, g.Rows(), 10, 10, 1000, 4), 1);

  struct Case {
    const char* what;
    const SQVVCPoint* const* rows;
    int32_t row, col, radius, minRun;
  };
  const Case refused[] = {
      {"no grid", nullptr, 5, 5, 0, 4},     {"minimum run 0", g.Rows(), 5, 5, 0, 0},
      {"row -1", g.Rows(), -1, 5, 0, 4},    {"row beyond", g.Rows(), 11, 5, 0, 4},
      {"column beyond", g.Rows(), 5, 11, 0, 4},
  };
  for (const Case& c : refused) {
    SQVGridCandidate out = sentinel;
    EXPECT_EQ(QVAnalyseGridCandidate(&out, c.row, c.col, c.rows, 10, 10, c.radius, c.minRun), 0) << c.what;
    EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0) << c.what;
  }
}

}  // namespace
