#include "core/records/params/QVGridExtrapolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/agents/numeric/QVLinearRegression.h"
#include "core/agents/numeric/QVLinearSystem.h"

namespace {

constexpr double kTiny = 1e-7;
constexpr double kPi = 3.14159265358979323846;

// Row and column steps of the four directions: left, up, right, down.
constexpr int32_t kStepRow[4] = {0, -1, 0, 1};
constexpr int32_t kStepCol[4] = {-1, 0, 1, 0};
constexpr int32_t kDirCode[4] = {kQVVCBorderLeft, kQVVCBorderTop, kQVVCBorderRight, kQVVCBorderBottom};

struct V2 {
  double x = 0.0;
  double y = 0.0;
};

V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(double k, V2 a) { return {k * a.x, k * a.y}; }
double Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double Cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
double Norm(V2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

V2 PositionOf(const SQVVCPoint& p) { return {p.Position.X, p.Position.Y}; }
V2 TextureOf(const SQVVCPoint& p) { return {p.Texture.X, p.Texture.Y}; }

// Clockwise by angle, in coordinates with Y up: the sense of a positive turn.
V2 Rotate(V2 v, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

bool IsValid(const SQVVCPoint& p) { return (p.fUse & kQVVCValid) != 0; }

bool Inside(int32_t r, int32_t c, int32_t lastRow, int32_t lastCol) {
  return r >= 0 && r <= lastRow && c >= 0 && c <= lastCol;
}

// The distance between two grid cells when both are inside and valid and
// apart; -1 otherwise.
double CellDistance(const SQVVCPoint* const* rows, int32_t lastRow, int32_t lastCol, int32_t r1, int32_t c1,
                    int32_t r2, int32_t c2) {
  if (!Inside(r1, c1, lastRow, lastCol) || !Inside(r2, c2, lastRow, lastCol)) return -1.0;
  const SQVVCPoint& a = rows[r1][c1];
  const SQVVCPoint& b = rows[r2][c2];
  if (!IsValid(a) || !IsValid(b)) return -1.0;
  const V2 d = PositionOf(a) - PositionOf(b);
  const double squared = Dot(d, d);
  if (!(squared > kTiny)) return -1.0;
  return std::sqrt(squared);
}

// The value at 0 of the line fitted through the samples; 0 without a line.
double InterceptOf(SQVRegressionSums& sums) {
  if (QVLinearRegression(&sums, 2) != 1) return 0.0;
  return sums.intercept;
}

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The new point an estimate starts from: tangent distances 1.0, all else 0.
SQVVCPoint FreshPoint() { return SQVVCPoint{}; }

// Intersection of the lines a + t da and b + s db through the solver frame;
// counts only ahead of both starts.
bool Intersect(SQVImgFrame* solver, V2 a, V2 da, V2 b, V2 db, V2* at) {
  constexpr uint32_t kBytes = 2 * 3 * sizeof(double);
  if (solver->pData == nullptr || solver->qBytes != kBytes || solver->qRows != 2) {
    if (solver->Alloc(kBytes, 2, 0) != 1) return false;
  }
  const double m[2][3] = {{da.x, -db.x, b.x - a.x}, {da.y, -db.y, b.y - a.y}};
  for (uint32_t r = 0; r < 2; ++r) std::memcpy(solver->ppRows[r], m[r], sizeof m[r]);
  double t[2] = {};
  if (QVSolveLinearSystem(solver->ppRows, solver->qRows, solver->qBytes, t) != 1) return false;
  if (!(t[0] > kTiny) || !(t[1] > kTiny)) return false;
  *at = a + t[0] * da;
  return true;
}

// Angle in degrees between two directions.
double AngleDeg(V2 a, V2 b) {
  const double n = Norm(a) * Norm(b);
  if (!(n > 0.0)) return 0.0;
  return std::acos(Clamp(Dot(a, b) / n, -1.0, 1.0)) * 180.0 / kPi;
}

}  // namespace

int QVIsGridDirectionUsable(const SQVGridCandidate& candidate, int32_t d) noexcept {
  if (d < 0 || d > 3) return 0;
  const SQVGridCandidateDir& e = candidate.dirs[d];
  return e.tDir != 0 && e.bNeighbourValid == 1 && e.qRun >= kQVGridChainPoints ? 1 : 0;
}

void SQVGridExtrapolation::Release() noexcept {
  for (CQVArrayT<SQVVCPoint>& chain : chains) chain.Release();
  solver.Release();
  bezier.Release();
  bDone = 0;
  row = -1;
  col = -1;
  const uint32_t reserved = result.reserved;
  result = FreshPoint();
  result.reserved = reserved;
}

int QVPredictGridSpacing(SQVGridExtrapolation* /*work*/, double spacing[4], const SQVGridCandidate* candidate,
                         const SQVVCPoint* const* rows, int32_t lastRow, int32_t lastCol) noexcept {
  if (spacing == nullptr) return 0;
  for (int d = 0; d < 4; ++d) spacing[d] = 0.0;
  if (candidate == nullptr || rows == nullptr) return 0;
  const int32_t r = candidate->row;
  const int32_t c = candidate->col;
  if (!Inside(r, c, lastRow, lastCol)) return 0;

  int predicted = 0;
  for (int d = 0; d < 4; ++d) {
    const int32_t dr = kStepRow[d];
    const int32_t dc = kStepCol[d];
    // Across: the same step on up to four parallel lines on each side.
    const int32_t pr = dc != 0 ? 1 : 0;
    const int32_t pc = dr != 0 ? 1 : 0;
    SQVRegressionSums across;
    for (int32_t o = -4; o <= 4; ++o) {
      if (o == 0) continue;
      const int32_t r1 = r + o * pr;
      const int32_t c1 = c + o * pc;
      const double dist = CellDistance(rows, lastRow, lastCol, r1, c1, r1 + dr, c1 + dc);
      if (dist >= 0.0) across.Add(o, dist);
    }
    // Along: step p joins the points -p and 1 - p steps (in this direction)
    // away from the cell; step 0 is the wanted one. Four steps on this side,
    // three beyond the cell (step 1 would touch the missing point).
    SQVRegressionSums along;
    for (int32_t p = -4; p <= 4; ++p) {
      if (p == 0 || p == 1) continue;
      const double dist =
          CellDistance(rows, lastRow, lastCol, r - p * dr, c - p * dc, r + (1 - p) * dr, c + (1 - p) * dc);
      if (dist >= 0.0) along.Add(p, dist);
    }
    const double a = InterceptOf(across);
    const double b = InterceptOf(along);
    double value = 0.0;
    if (a > kTiny) {
      value = b > kTiny ? 0.75 * a + 0.25 * b : a;
    } else if (b > kTiny) {
      value = b;
    }
    spacing[d] = value;
    if (value > kTiny) ++predicted;
  }
  return predicted;
}

int QVFitChainBezier(CQVArrayT<SQVVCVector>* controls, const SQVVCPoint* chain, uint64_t count,
                     double cosLimit) noexcept {
  if (controls == nullptr || chain == nullptr || count != 4) return 0;
  const V2 p0 = PositionOf(chain[0]);
  const V2 p1 = PositionOf(chain[1]);
  const V2 p2 = PositionOf(chain[2]);
  const V2 p3 = PositionOf(chain[3]);
  const V2 d0 = p2 - p0;
  const V2 d1 = p3 - p1;
  if (!(Norm(d0) > kTiny) || !(Norm(d1) > kTiny)) return 0;
  const double l12 = Norm(p2 - p1);
  const double s = l12 + Norm(p3 - p2);
  if (!(s > kTiny)) return 0;
  // Where P2 lies on the curve, from the chord lengths.
  const double w = std::pow(l12 / s, Norm(d1) / s);
  if (!(w > kTiny) || w > 0.9999999) return 0;
  const double a = 1.0 - w;

  V2 c1 = p1;
  V2 c2 = p2;
  const double scaled = Cross(d1, d0) * a * w;
  const double cosChords = Dot(d0, d1) / (Norm(d0) * Norm(d1));
  if (std::fabs(scaled) > kTiny && cosChords < cosLimit) {
    // B(w) = P2 gives a C1 + w C2 = K; C1 leaves P1 along the chord P0->P2.
    const V2 k = (1.0 / (3.0 * a * w)) * (p2 - (a * a * a) * p1 - (w * w * w) * p3);
    const V2 v = p2 - a * p1 - w * k;
    const double t = (v.y * d1.x - v.x * d1.y) / scaled;
    if (std::fabs(t) > kTiny) {
      c1 = p1 + t * d0;
      c2 = (1.0 / w) * (k - a * c1);
    }
  }

  if (controls->capacity < 4 && controls->SetCapacity(4, false) != 1) return 0;
  controls->count = 4;
  const V2 out[4] = {p1, c1, c2, p3};
  for (int i = 0; i < 4; ++i) {
    controls->buffer[i] = SQVVCVector{static_cast<float>(out[i].x), static_cast<float>(out[i].y), 0.0f};
  }
  return 1;
}

int QVExtrapolateChainPoint(SQVGridExtrapolation* work, SQVVCPoint* out, const SQVVCPoint* chain,
                            uint64_t count, double spacing, double limitDeg) noexcept {
  if (work == nullptr || out == nullptr || chain == nullptr || count != 4) return 0;
  const double limit = Clamp(std::isnan(limitDeg) ? 0.0 : limitDeg, 0.0, 180.0);
  if (QVFitChainBezier(&work->bezier, chain, count, std::cos(limit * kPi / 180.0)) != 1) return 0;

  const V2 p0 = PositionOf(chain[0]);
  const V2 p1 = PositionOf(chain[1]);
  const V2 p2 = PositionOf(chain[2]);
  const V2 p3 = PositionOf(chain[3]);
  const SQVVCVector& c2f = work->bezier.buffer[2];
  const V2 c2{c2f.X, c2f.Y};
  const V2 tangent = p3 - c2;
  const double tangentLength = Norm(tangent);
  if (tangentLength < kTiny) return 0;
  const V2 last = p3 - p2;
  const double e = Norm(last);
  if (!(Norm(p2 - p1) > kTiny) || !(e > kTiny)) return 0;
  V2 u = (1.0 / tangentLength) * tangent;
  if (Dot(u, last) < 0.0) u = -1.0 * u;

  double x = spacing;
  if (!(x > kTiny)) {
    SQVRegressionSums lengths;
    lengths.Add(0.0, Norm(p1 - p0));
    lengths.Add(1.0, Norm(p2 - p1));
    lengths.Add(2.0, e);
    if (QVLinearRegression(&lengths, 2) == 1) x = lengths.intercept + 3.0 * lengths.slope;
  }

  // The point on the ray from P2 along u whose distance from P3 is x.
  const double f = Dot(u, last) / e;
  const double h = f * e + std::sqrt(std::fabs((f * f - 1.0) * e * e + x * x));
  const V2 position = p2 + h * u;
  const V2 texture = 2.0 * TextureOf(chain[3]) - TextureOf(chain[2]);
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return 0;

  SQVVCPoint point = FreshPoint();
  point.Position.X = static_cast<float>(position.x);
  point.Position.Y = static_cast<float>(position.y);
  point.Texture.X = static_cast<float>(texture.x);
  point.Texture.Y = static_cast<float>(texture.y);
  *out = point;
  return 1;
}

int QVCombineDirectionEstimates(SQVVCPoint* out, const CQVArrayT<SQVVCPoint>* chains, SQVImgFrame* solver,
                                double limitDeg) noexcept {
  if (out == nullptr || chains == nullptr) return 0;
  const double limit = Clamp(std::isnan(limitDeg) ? 1.0 : limitDeg, 1.0, 180.0);
  SQVImgFrame localSolver;
  SQVImgFrame* frame = solver != nullptr ? solver : &localSolver;

  bool has[4];
  V2 start[4];
  V2 dir[4];
  for (int d = 0; d < 4; ++d) {
    has[d] = chains[d].count >= 5 && chains[d].buffer != nullptr;
    if (has[d]) {
      start[d] = PositionOf(chains[d].buffer[2]);
      dir[d] = PositionOf(chains[d].buffer[4]) - start[d];
    }
  }
  auto estimate = [&](int d) -> const SQVVCPoint& { return chains[d].buffer[4]; };

  V2 position;
  V2 texture;
  int contributions = 0;
  auto contribute = [&](V2 p, V2 t) {
    position = position + p;
    texture = texture + t;
    ++contributions;
  };

  constexpr int kCrossing[4][2] = {
      {kQVGridLeft, kQVGridUp}, {kQVGridLeft, kQVGridDown}, {kQVGridRight, kQVGridUp}, {kQVGridRight, kQVGridDown}};
  for (const auto& pair : kCrossing) {
    const int h = pair[0];
    const int v = pair[1];
    if (!has[h] || !has[v]) continue;
    V2 at;
    if (Intersect(frame, start[h], dir[h], start[v], dir[v], &at)) contribute(at, TextureOf(estimate(h)));
  }

  if (contributions == 0) {
    constexpr int kOpposite[2][2] = {{kQVGridLeft, kQVGridRight}, {kQVGridUp, kQVGridDown}};
    for (const auto& pair : kOpposite) {
      const int a = pair[0];
      const int b = pair[1];
      if (!has[a] || !has[b]) continue;
      V2 at;
      if (AngleDeg(dir[a], -1.0 * dir[b]) > limit && Intersect(frame, start[a], dir[a], start[b], dir[b], &at)) {
        contribute(at, TextureOf(estimate(a)));
      } else {
        contribute(0.5 * (PositionOf(estimate(a)) + PositionOf(estimate(b))), TextureOf(estimate(a)));
      }
    }
  }

  if (contributions == 0) {
    for (int d = 0; d < 4; ++d) {
      if (has[d]) {
        *out = estimate(d);
        localSolver.Release();
        return 1;
      }
    }
    localSolver.Release();
    return 0;
  }
  localSolver.Release();

  SQVVCPoint point = FreshPoint();
  point.Position.X = static_cast<float>(position.x / contributions);
  point.Position.Y = static_cast<float>(position.y / contributions);
  point.Texture.X = static_cast<float>(texture.x / contributions);
  point.Texture.Y = static_cast<float>(texture.y / contributions);
  *out = point;
  return 1;
}

int QVExtrapolateGridPoint(SQVGridExtrapolation* work, const SQVGridCandidate* candidate,
                           const SQVVCPoint* const* rows, int32_t lastRow, int32_t lastCol,
                           double limitDeg) noexcept {
  if (work == nullptr) return 0;
  work->bDone = 0;
  if (candidate == nullptr || rows == nullptr || lastRow < 1 || lastCol < 1) return 0;
  const int32_t r = candidate->row;
  const int32_t c = candidate->col;
  if (!Inside(r, c, lastRow, lastCol)) return 0;
  bool any = false;
  for (int d = 0; d < 4; ++d) any = any || QVIsGridDirectionUsable(*candidate, d) == 1;
  if (!any) return 0;

  work->row = r;
  work->col = c;
  double spacing[4];
  QVPredictGridSpacing(work, spacing, candidate, rows, lastRow, lastCol);

  int succeeded = 0;
  for (int d = 0; d < 4; ++d) {
    CQVArrayT<SQVVCPoint>& chain = work->chains[d];
    // An estimate of an earlier call must not take part in this one.
    chain.count = 0;
    if (QVIsGridDirectionUsable(*candidate, d) != 1) continue;
    // The candidate may be older than the grid: the chain must lie inside
    // it and consist of valid points.
    bool usable = true;
    for (int32_t k = kQVGridChainPoints; k >= 1 && usable; --k) {
      const int32_t pr = r + k * kStepRow[d];
      const int32_t pc = c + k * kStepCol[d];
      usable = Inside(pr, pc, lastRow, lastCol) && IsValid(rows[pr][pc]);
    }
    if (!usable) continue;
    if (chain.capacity < 5 && chain.SetCapacity(10, false) != 1) continue;
    for (int32_t k = kQVGridChainPoints; k >= 1; --k) {
      chain.buffer[chain.count++] = rows[r + k * kStepRow[d]][c + k * kStepCol[d]];
    }
    SQVVCPoint estimate;
    if (QVExtrapolateChainPoint(work, &estimate, chain.buffer, chain.count, spacing[d], limitDeg) != 1) continue;
    chain.buffer[chain.count++] = estimate;
    ++succeeded;
  }
  if (succeeded == 0) return 0;
  if (QVCombineDirectionEstimates(&work->result, work->chains, &work->solver, limitDeg) != 1) return 0;
  work->bDone = 1;
  return 1;
}

int QVChainToSegments(CQVArrayT<SQVChainSegment>* segments, int32_t* good, int32_t* bad,
                      const SQVVCPoint* const* points, int32_t count) noexcept {
  if (good != nullptr) *good = 0;
  if (bad != nullptr) *bad = 0;
  if (segments == nullptr || points == nullptr || count < 1) return 0;
  const uint64_t n = static_cast<uint64_t>(count) - 1;
  if (segments->SetCount(n) != 1) return 0;

  int32_t goodCount = 0;
  int32_t badCount = 0;
  for (uint64_t i = 0; i < n; ++i) {
    SQVChainSegment seg;
    seg.index = static_cast<double>(i);
    const SQVVCPoint* from = points[i];
    const SQVVCPoint* to = points[i + 1];
    bool isBad = false;
    if (from != nullptr) {
      seg.x = from->Position.X;
      seg.y = from->Position.Y;
      seg.flags |= kQVSegStartKnown;
      if (to != nullptr) {
        const V2 step = PositionOf(*to) - PositionOf(*from);
        const double squared = Dot(step, step);
        if (squared >= kTiny) {
          seg.length = std::sqrt(squared);
          seg.ux = step.x / seg.length;
          seg.uy = step.y / seg.length;
          seg.flags |= kQVSegDirKnown | kQVSegLengthKnown;
          const SQVChainSegment* prev = i > 0 ? &segments->buffer[i - 1] : nullptr;
          if (prev != nullptr && (prev->flags & kQVSegDirKnown) != 0) {
            const V2 up{prev->ux, prev->uy};
            const double along = Dot(up, step);
            if (std::fabs(along) < kTiny) {
              // A right angle: no turn can be told reliably.
              isBad = true;
            } else {
              seg.turn = std::acos(Clamp(Dot(up, V2{seg.ux, seg.uy}), -1.0, 1.0));
              // Counter-clockwise turns are negative. The side comes from
              // the cross product alone, so that turns beyond a right angle
              // keep the sign of their side too.
              if (up.y * step.x - up.x * step.y < 0.0) seg.turn = -seg.turn;
              seg.flags |= kQVSegTurnKnown;
            }
          }
        }
      }
    }
    if ((seg.flags & kQVSegDirKnown) != 0 && !isBad) {
      ++goodCount;
    } else {
      ++badCount;
    }
    segments->buffer[i] = seg;
  }
  if (good != nullptr) *good = goodCount;
  if (bad != nullptr) *bad = badCount;
  return 1;
}

namespace {

// One step of a walk along a run: the turn into the segment, whether the
// turn increment shows on that step, and the segment's length.
struct WalkStep {
  double turn;
  double weight;
  double length;
};

// The end vector of a run walked from u0, with the increment phi on the
// steps that carry it and every length scaled by k.
template <typename StepAt>
V2 WalkRun(V2 u0, uint64_t n, const StepAt& stepAt, double phi, double k) {
  V2 dir = u0;
  V2 end;
  for (uint64_t i = 0; i < n; ++i) {
    const WalkStep s = stepAt(i);
    dir = Rotate(dir, s.turn + s.weight * phi);
    end = end + (k * s.length) * dir;
  }
  return end;
}

double Miss(V2 target, V2 end) { return std::fabs(target.x - end.x) + std::fabs(target.y - end.y); }

// The length factor that brings the end vector, rotated by phi, onto the
// target along its larger component.
double FactorFor(V2 target, V2 end, double phi) {
  const V2 r = Rotate(end, phi);
  if (std::fabs(r.x) >= std::fabs(r.y) && std::fabs(r.x) > kTiny) return target.x / r.x;
  if (std::fabs(r.y) > kTiny) return target.y / r.y;
  return 1.0;
}

struct Closing {
  double phi = 0.0;
  double k = 1.0;
  bool apply = false;
};

// Tries the two increments that turn the run's end vector towards the
// target, each with its length factor, and takes the one whose rebuilt run
// misses the target least, when that is less than the run misses it now.
// False when the closing system is degenerate.
template <typename StepAt>
bool ChooseClosing(V2 u0, V2 target, uint64_t n, const StepAt& stepAt, Closing* out) {
  const V2 end = WalkRun(u0, n, stepAt, 0.0, 1.0);
  const double e0 = Miss(target, end);
  const double g = Dot(end, target);
  const double h = end.x * target.y - end.y * target.x;
  if (!(std::fabs(g) > kTiny)) return false;
  // A run that already ends on the target stays as it is, rounding noise
  // included.
  if (!(e0 > kTiny)) return true;
  // One of the two increments turns the run towards the target, the other
  // away; with the length factor fitted to one component the wrong one can
  // still lower the miss. The better of the two is taken, so the run is
  // never bent the wrong way while the right way closes it better.
  double best = e0;
  for (const double phi : {std::atan(h / g), std::atan(-h / g)}) {
    const double k = FactorFor(target, end, phi);
    if (!std::isfinite(k)) continue;
    const double miss = Miss(target, WalkRun(u0, n, stepAt, phi, k));
    if (miss < best) {
      best = miss;
      out->phi = phi;
      out->k = k;
      out->apply = true;
    }
  }
  return true;
}

}  // namespace

int QVCloseSegmentRunForward(CQVArrayT<SQVChainSegment>* segments, uint64_t first, uint64_t after) noexcept {
  if (segments == nullptr || segments->buffer == nullptr) return 0;
  if (first == 0 || first >= after || after >= segments->count) return 0;
  SQVChainSegment* seg = segments->buffer;
  const V2 u0{seg[first - 1].ux, seg[first - 1].uy};
  const V2 target{seg[after].x - seg[first].x, seg[after].y - seg[first].y};
  auto stepAt = [&](uint64_t i) {
    const SQVChainSegment& s = seg[first + i];
    return WalkStep{s.turn, 1.0, s.length};
  };
  Closing closing;
  if (!ChooseClosing(u0, target, after - first, stepAt, &closing)) return 0;
  if (closing.apply) {
    for (uint64_t i = first; i < after; ++i) {
      seg[i].turn += closing.phi;
      seg[i].length *= closing.k;
    }
  }
  return 1;
}

int QVCloseSegmentRunBackward(CQVArrayT<SQVChainSegment>* segments, uint64_t last, uint64_t first) noexcept {
  if (segments == nullptr || segments->buffer == nullptr) return 0;
  if (first > last || last + 1 >= segments->count) return 0;
  SQVChainSegment* seg = segments->buffer;
  const uint64_t after = last + 1;
  const V2 u0{-seg[after].ux, -seg[after].uy};
  const V2 target{seg[first].x - seg[after].x, seg[first].y - seg[after].y};
  // Walking back, segment j's direction comes from the following segment's
  // turn, negated. The increment is subtracted from the run's own turns, so
  // it shows (negated: +phi) on every step whose following segment is in
  // the run: all but the first step, whose turn belongs to the segment after
  // the run and stays. The walk with the increment is therefore exactly the
  // backward measurement of the changed run.
  auto stepAt = [&](uint64_t i) {
    const uint64_t j = last - i;
    return WalkStep{-seg[j + 1].turn, j + 1 <= last ? 1.0 : 0.0, seg[j].length};
  };
  Closing closing;
  if (!ChooseClosing(u0, target, last - first + 1, stepAt, &closing)) return 0;
  if (closing.apply) {
    for (uint64_t j = first; j <= last; ++j) {
      seg[j].turn -= closing.phi;
      seg[j].length *= closing.k;
    }
  }
  return 1;
}

int QVAnalyseGridCandidate(SQVGridCandidate* out, int32_t row, int32_t col, const SQVVCPoint* const* rows,
                           int32_t lastRow, int32_t lastCol, int32_t radius, int32_t minRun) noexcept {
  if (out == nullptr || rows == nullptr || minRun <= 0) return 0;
  if (!Inside(row, col, lastRow, lastCol)) return 0;
  if (radius > 0) {
    const int32_t r0 = std::max(0, row - radius);
    const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(lastRow, int64_t{row} + radius));
    const int32_t c0 = std::max(0, col - radius);
    const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(lastCol, int64_t{col} + radius));
    bool measured = false;
    for (int32_t r = r0; r <= r1 && !measured; ++r) {
      for (int32_t c = c0; c <= c1 && !measured; ++c) {
        measured = (rows[r][c].fUse & kQVVCValid) != 0 && (rows[r][c].fUse & kQVVCEstimated) == 0;
      }
    }
    if (!measured) return 0;
  }

  SQVGridCandidate cand{};
  cand.row = row;
  cand.col = col;
  for (int d = 0; d < 4; ++d) {
    const int32_t dr = kStepRow[d];
    const int32_t dc = kStepCol[d];
    int32_t r = row + dr;
    int32_t c = col + dc;
    if (!Inside(r, c, lastRow, lastCol)) continue;
    SQVGridCandidateDir& e = cand.dirs[d];
    e.tDir = kDirCode[d];
    e.bNeighbourValid = IsValid(rows[r][c]) ? 1 : 0;
    while (Inside(r, c, lastRow, lastCol) && (IsValid(rows[r][c]) ? 1 : 0) == e.bNeighbourValid) {
      ++e.qRun;
      r += dr;
      c += dc;
    }
    if (e.bNeighbourValid == 0) {
      while (Inside(r, c, lastRow, lastCol) && IsValid(rows[r][c])) {
        ++e.qBehind;
        r += dr;
        c += dc;
      }
    } else if (e.qRun >= minRun) {
      ++cand.qSupported;
    }
  }
  *out = cand;
  return 1;
}
