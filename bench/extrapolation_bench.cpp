// Filling the missing points of a camera-to-projector grid: a 100 x 100
// lattice under a known perspective with 10 % of its interior points taken
// out, filled point by point with QVExtrapolateGridPoint the way the
// estimation drives it (candidates analysed, more supported directions
// first, every estimate stored before the next). The peer is OpenCV's
// inpainting of the same holes in the two coordinate maps.
//
// Both report, besides their time, the worst distance of a filled point from
// the true lattice point, in grid steps. Every run warms up first.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <random>
#include <vector>

#include "core/records/params/QVGridExtrapolation.h"

namespace {

constexpr int32_t kSide = 100;

struct Lattice {
  std::vector<SQVVCPoint> truth;
  std::vector<SQVVCPoint> holed;
  std::vector<uint8_t> hole;
  int holes = 0;
  double step = 0.0;
};

const Lattice& TheLattice() {
  static const Lattice lattice = [] {
    Lattice l;
    const cv::Point2f from[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const cv::Point2f to[4] = {{-0.45f, 0.40f}, {0.42f, 0.46f}, {0.36f, -0.42f}, {-0.40f, -0.33f}};
    const cv::Matx33d h = cv::getPerspectiveTransform(from, to);
    for (int32_t r = 0; r < kSide; ++r) {
      for (int32_t c = 0; c < kSide; ++c) {
        const double u = c / double(kSide - 1), v = r / double(kSide - 1);
        const cv::Vec3d p = h * cv::Vec3d(u, v, 1.0);
        SQVVCPoint pt;
        pt.fUse = kQVVCValid;
        pt.Position.X = static_cast<float>(p[0] / p[2]);
        pt.Position.Y = static_cast<float>(p[1] / p[2]);
        pt.Texture.X = static_cast<float>(u);
        pt.Texture.Y = static_cast<float>(v);
        l.truth.push_back(pt);
      }
    }
    l.holed = l.truth;
    l.hole.assign(l.truth.size(), 0);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> pick(1, kSide - 2);
    while (l.holes < kSide * kSide / 10) {
      const size_t i = static_cast<size_t>(pick(rng)) * kSide + pick(rng);
      if (l.hole[i]) continue;
      l.hole[i] = 1;
      l.holed[i].fUse = 0;
      ++l.holes;
    }
    // The smallest step of the lattice, to state errors in steps.
    l.step = 1e9;
    for (int32_t r = 0; r < kSide; ++r) {
      for (int32_t c = 0; c + 1 < kSide; ++c) {
        const SQVVCPoint& a = l.truth[static_cast<size_t>(r) * kSide + c];
        const SQVVCPoint& b = l.truth[static_cast<size_t>(r) * kSide + c + 1];
        l.step = std::min(l.step, double(std::hypot(a.Position.X - b.Position.X, a.Position.Y - b.Position.Y)));
      }
    }
    return l;
  }();
  return lattice;
}

int Fill(std::vector<SQVVCPoint>& points, SQVGridExtrapolation& work) {
  std::vector<const SQVVCPoint*> rows;
  for (int32_t r = 0; r < kSide; ++r) rows.push_back(&points[static_cast<size_t>(r) * kSide]);
  const int32_t last = kSide - 1;
  int filled = 0;
  std::vector<SQVGridCandidate> candidates;
  for (bool progress = true; progress;) {
    progress = false;
    candidates.clear();
    for (int32_t r = 0; r < kSide; ++r) {
      for (int32_t c = 0; c < kSide; ++c) {
        if (points[static_cast<size_t>(r) * kSide + c].fUse & kQVVCValid) continue;
        SQVGridCandidate cand;
        if (QVAnalyseGridCandidate(&cand, r, c, rows.data(), last, last, 0, kQVGridChainPoints) == 1 &&
            cand.qSupported > 0) {
          candidates.push_back(cand);
        }
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SQVGridCandidate& a, const SQVGridCandidate& b) { return a.qSupported > b.qSupported; });
    for (const SQVGridCandidate& old : candidates) {
      SQVGridCandidate cand;
      if (QVAnalyseGridCandidate(&cand, old.row, old.col, rows.data(), last, last, 0, kQVGridChainPoints) != 1) {
        continue;
      }
      if (QVExtrapolateGridPoint(&work, &cand, rows.data(), last, last, 1.0) != 1) continue;
      SQVVCPoint& p = points[static_cast<size_t>(cand.row) * kSide + cand.col];
      p = work.result;
      p.fUse = kQVVCValid | kQVVCEstimated;
      ++filled;
      progress = true;
    }
  }
  return filled;
}

double WorstInSteps(const Lattice& l, auto positionAt) {
  double worst = 0.0;
  for (size_t i = 0; i < l.truth.size(); ++i) {
    if (!l.hole[i]) continue;
    const cv::Point2d p = positionAt(i);
    worst = std::max(worst, std::hypot(p.x - l.truth[i].Position.X, p.y - l.truth[i].Position.Y));
  }
  return worst / l.step;
}

void BM_FillHolesByExtrapolation(benchmark::State& state) {
  const Lattice& l = TheLattice();
  std::vector<SQVVCPoint> points;
  SQVGridExtrapolation work;
  int filled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    points = l.holed;
    state.ResumeTiming();
    filled = Fill(points, work);
    benchmark::DoNotOptimize(points.data());
  }
  if (filled != l.holes) state.SkipWithError("holes left unfilled");
  state.counters["holes"] = l.holes;
  state.counters["worstSteps"] =
      WorstInSteps(l, [&](size_t i) { return cv::Point2d(points[i].Position.X, points[i].Position.Y); });
  state.SetItemsProcessed(state.iterations() * l.holes);
}
BENCHMARK(BM_FillHolesByExtrapolation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

// One call on a hole with four usable directions, the unit the filling
// repeats.
void BM_ExtrapolateOnePoint(benchmark::State& state) {
  const Lattice& l = TheLattice();
  std::vector<SQVVCPoint> points = l.truth;
  std::vector<const SQVVCPoint*> rows;
  for (int32_t r = 0; r < kSide; ++r) rows.push_back(&points[static_cast<size_t>(r) * kSide]);
  points[50 * kSide + 50].fUse = 0;
  SQVGridCandidate cand;
  if (QVAnalyseGridCandidate(&cand, 50, 50, rows.data(), kSide - 1, kSide - 1, 0, kQVGridChainPoints) != 1 ||
      cand.qSupported != 4) {
    state.SkipWithError("no candidate");
    return;
  }
  SQVGridExtrapolation work;
  for (auto _ : state) {
    if (QVExtrapolateGridPoint(&work, &cand, rows.data(), kSide - 1, kSide - 1, 1.0) != 1) {
      state.SkipWithError("no estimate");
    }
    benchmark::DoNotOptimize(work.result);
  }
}
BENCHMARK(BM_ExtrapolateOnePoint)->MinWarmUpTime(0.2);

// Peer: Navier-Stokes inpainting of the X and Y maps over the same holes
// (OpenCV's Telea method mishandles float maps). The maps get a replicated
// border first: without one, the inpainting pulls holes next to the image
// edge towards the edge's padding.
void BM_FillHolesByInpainting(benchmark::State& state) {
  const Lattice& l = TheLattice();
  constexpr int kPad = 4;
  cv::Mat x(kSide, kSide, CV_32F), y(kSide, kSide, CV_32F), mask(kSide, kSide, CV_8U);
  for (size_t i = 0; i < l.holed.size(); ++i) {
    x.at<float>(static_cast<int>(i)) = l.hole[i] ? 0.0f : l.holed[i].Position.X;
    y.at<float>(static_cast<int>(i)) = l.hole[i] ? 0.0f : l.holed[i].Position.Y;
    mask.at<uint8_t>(static_cast<int>(i)) = l.hole[i] ? 255 : 0;
  }
  cv::Mat px, py, pmask;
  cv::copyMakeBorder(x, px, kPad, kPad, kPad, kPad, cv::BORDER_REPLICATE);
  cv::copyMakeBorder(y, py, kPad, kPad, kPad, kPad, cv::BORDER_REPLICATE);
  cv::copyMakeBorder(mask, pmask, kPad, kPad, kPad, kPad, cv::BORDER_CONSTANT, 0);
  cv::Mat fx, fy;
  for (auto _ : state) {
    cv::inpaint(px, pmask, fx, 3.0, cv::INPAINT_NS);
    cv::inpaint(py, pmask, fy, 3.0, cv::INPAINT_NS);
    benchmark::DoNotOptimize(fx.data);
    benchmark::DoNotOptimize(fy.data);
  }
  const cv::Rect inner(kPad, kPad, kSide, kSide);
  const cv::Mat ix = fx(inner), iy = fy(inner);
  state.counters["holes"] = l.holes;
  state.counters["worstSteps"] = WorstInSteps(l, [&](size_t i) {
    const int r = static_cast<int>(i) / kSide, c = static_cast<int>(i) % kSide;
    return cv::Point2d(ix.at<float>(r, c), iy.at<float>(r, c));
  });
  state.SetItemsProcessed(state.iterations() * l.holes);
}
BENCHMARK(BM_FillHolesByInpainting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);

}  // namespace

BENCHMARK_MAIN();
