#include "core/records/params/QVLocalHomographyGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVPointImageAccess.h"
#include "core/runtime/pools/QVBandPool.h"
#include "core/runtime/records/QVNumericHelpers.h"

namespace {

constexpr double kTiny = 1e-7;
constexpr double kDegToRad = 0.017453292;
constexpr float kUnitNormal[3] = {0.0f, 0.0f, 1.0f};

// The homography of one hypothesis of a cell.
struct SQVCellHypothesis {
  double h[9];
  int32_t bFitted;
  double cost;
  // The corners' projections, (x, y) for TL, TR, BL, BR, unscaled.
  double corners[8];
  int32_t bFinite;
};
static_assert(std::is_trivially_copyable_v<SQVCellHypothesis>);

struct V2 {
  double x;
  double y;
};
struct V3 {
  double x;
  double y;
  double z;
};

V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
double Norm(V2 a) { return std::hypot(a.x, a.y); }
double Norm2(V2 a) { return a.x * a.x + a.y * a.y; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Norm(V3 a) { return std::sqrt(Dot(a, a)); }

// The crossing of the lines p0 -> p1 and q0 -> q1 as p0 + s (p1 - p0): 2 x 2
// elimination with partial pivoting. False when a pivot is below kTiny.
bool CrossLines(V2 p0, V2 p1, V2 q0, V2 q1, V2* at) {
  // s (p1 - p0) - u (q1 - q0) = q0 - p0
  double m[2][3] = {{p1.x - p0.x, -(q1.x - q0.x), q0.x - p0.x}, {p1.y - p0.y, -(q1.y - q0.y), q0.y - p0.y}};
  if (std::fabs(m[1][0]) > std::fabs(m[0][0])) std::swap(m[0], m[1]);
  if (std::fabs(m[0][0]) < kTiny) return false;
  const double f = m[1][0] / m[0][0];
  for (int i = 0; i < 3; ++i) m[1][i] -= f * m[0][i];
  if (std::fabs(m[1][1]) < kTiny) return false;
  const double u = m[1][2] / m[1][1];
  const double s = (m[0][2] - m[0][1] * u) / m[0][0];
  *at = {p0.x + s * (p1.x - p0.x), p0.y + s * (p1.y - p0.y)};
  return true;
}

// Depths of the ends of one diagonal along the unit rays e1 and e2 such that
// the 3-D diagonal is length long and the centre ray ec meets it at ratio
// from the e1 end. 1; -1 when ec does not lie between the two rays (no
// positive depths exist).
int DiagonalDepths(V3 e1, V3 e2, V3 ec, double ratio, double length, double* d1, double* d2) {
  const V3 c1 = Cross(e1, ec);
  const V3 c2 = Cross(ec, e2);
  const double sinA = Norm(c1);  // angle from e1 to the centre ray
  const double sinB = Norm(c2);  // angle from the centre ray to e2
  const double cosG = Dot(e1, e2);
  // (1 - r) d1 sin A = r d2 sin B: the centre point lies on the centre ray.
  const double denominator = ratio * sinB;
  if (Dot(c1, c2) <= 0.0 || !(denominator > kTiny)) return -1;
  const double rho = (1.0 - ratio) * sinA / denominator;
  const double q = 1.0 + rho * rho - 2.0 * rho * cosG;
  if (!(rho > kTiny) || !(q > kTiny)) return -1;
  *d1 = length / std::sqrt(q);
  *d2 = rho * *d1;
  return 1;
}

V3 Unit(V3 a) {
  const double n = Norm(a);
  return {a.x / n, a.y / n, a.z / n};
}

// Homography times (x, y, 1).
void Project(const double* h, double x, double y, double* px, double* py, double* pw) {
  *px = h[0] * x + h[1] * y + h[2];
  *py = h[3] * x + h[4] * y + h[5];
  *pw = h[6] * x + h[7] * y + h[8];
}

// Centroid distance of BR, four edges and centroid of a quad of scaled
// corners: the quantities hypotheses are compared by.
struct SQVQuadShape {
  V2 centroid;
  double brDistance;
  double edges[4];
};

SQVQuadShape ShapeOf(const V2 c[4]) {
  SQVQuadShape s;
  s.centroid = {(c[0].x + c[1].x + c[2].x + c[3].x) / 4.0, (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0};
  s.brDistance = Norm(c[3] - s.centroid);
  s.edges[0] = Norm(c[0] - c[1]);  // top
  s.edges[1] = Norm(c[2] - c[3]);  // bottom
  s.edges[2] = Norm(c[0] - c[2]);  // left
  s.edges[3] = Norm(c[1] - c[3]);  // right
  return s;
}

// The pixel bound of a grid line: scaled rounded to the nearest pixel,
// clamped into 0 ... limit and never below floor, so that every pixel of the
// map belongs to exactly one patch. NaN gives floor.
int32_t BoundOf(double scaled, int32_t limit, int32_t floor) {
  int32_t bound = floor;
  if (scaled >= static_cast<double>(limit)) {
    bound = limit;
  } else if (scaled > 0.0) {
    bound = std::clamp(QVRound(scaled), 0, limit);
  } else if (scaled <= 0.0) {
    bound = 0;
  }
  return std::max(bound, floor);
}

}  // namespace

int QVCollectRingPoints(CQVArrayT<const SQVVCPoint*>* list, int32_t rings, const SQVVCPoint* const* rows,
                        int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t rowLimit,
                        int32_t colLimit) noexcept {
  if (list == nullptr) return 0;
  list->count = 0;
  if (rows == nullptr || r0 < 1 || c0 < 1 || r0 > r1 || c0 > c1 || r1 > rowLimit || c1 > colLimit) return 0;
  bool top = true;
  bool bottom = true;
  bool left = true;
  bool right = true;
  auto take = [&](int32_t r, int32_t c) {
    const SQVVCPoint* p = &rows[r][c];
    return !QVIsValidPoint(*p) || list->Append(p) == 1;
  };
  for (int32_t round = 0; round < rings && (top || bottom || left || right); ++round) {
    // Rows the columns of this round span: those no row of it collects.
    int32_t from = r0;
    int32_t to = r1;
    int32_t topRow = -1;
    if (top) {
      for (int32_t c = c0; c <= c1; ++c) {
        if (!take(r0, c)) return 0;
      }
      topRow = r0;
      from = r0 + 1;
      if (r0 > 1) {
        --r0;
      } else {
        top = false;
      }
    }
    if (bottom) {
      // A rectangle of one row has it collected once, by the top.
      if (r1 != topRow) {
        for (int32_t c = c0; c <= c1; ++c) {
          if (!take(r1, c)) return 0;
        }
      }
      to = r1 - 1;
      if (r1 < rowLimit) {
        ++r1;
      } else {
        bottom = false;
      }
    }
    if (left) {
      for (int32_t r = from; r <= to; ++r) {
        if (!take(r, c0)) return 0;
      }
    }
    if (right && !(left && c1 == c0)) {
      for (int32_t r = from; r <= to; ++r) {
        if (!take(r, c1)) return 0;
      }
    }
    if (left) {
      if (c0 > 1) {
        --c0;
      } else {
        left = false;
      }
    }
    if (right) {
      if (c1 < colLimit) {
        ++c1;
      } else {
        right = false;
      }
    }
  }
  return 1;
}

int QVPatchNormalAngles(float* mean, float* max, int32_t col, int32_t row,
                        SQVHomographyPatch* const* patchRows, int32_t lastCol, int32_t lastRow) noexcept {
  if (mean != nullptr) *mean = 0.0f;
  if (max != nullptr) *max = 0.0f;
  if (mean == nullptr || max == nullptr || patchRows == nullptr || row < 0 || col < 0 || row > lastRow ||
      col > lastCol) {
    return 0;
  }
  const float* n = patchRows[row][col].normal;
  double sum = 0.0;
  double largest = 0.0;
  int32_t count = 0;
  auto add = [&](int32_t r, int32_t c) {
    const SQVHomographyPatch& p = patchRows[r][c];
    if (p.bValid == 0) return;
    // The angle whose cosine is the dot product, taken with the cross
    // product's length so that near-parallel normals keep their precision.
    const V3 a{n[0], n[1], n[2]};
    const V3 b{p.normal[0], p.normal[1], p.normal[2]};
    const double angle = std::atan2(Norm(Cross(a, b)), Dot(a, b));
    sum += angle;
    largest = std::max(largest, angle);
    ++count;
  };
  const int32_t cFrom = std::max(0, col - 1);
  const int32_t cTo = std::min(lastCol, col + 1);
  if (row > 0) {
    for (int32_t c = cFrom; c <= cTo; ++c) add(row - 1, c);
  }
  if (row < lastRow) {
    for (int32_t c = cFrom; c <= cTo; ++c) add(row + 1, c);
  }
  if (col > 0) add(row, col - 1);
  if (col < lastCol) add(row, col + 1);
  if (count == 0) return 0;
  *mean = static_cast<float>(sum / count);
  *max = static_cast<float>(largest);
  return 1;
}

int QVEstimatePatchNormal(float normal[3], const float position[8], const float texture[8], double aspect,
                          double ratio, const SQVGeomCorrParam& options) noexcept {
  if (normal == nullptr || position == nullptr || texture == nullptr) return 0;
  const double d1 = options.unnamed2;
  const double d2 = options.unnamed3;
  if (!(ratio > kTiny) || !(aspect > kTiny) || !(d1 > kTiny) || !(d2 > kTiny)) return 0;
  const double t = std::tan(options.unnamed1 / 360.0 * std::numbers::pi);

  // The texture quad in the units of the surface.
  V2 b[4];
  for (int i = 0; i < 4; ++i) b[i] = {texture[2 * i] * d2, texture[2 * i + 1] * d2 / ratio};
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (!(Norm2(b[i] - b[j]) >= kTiny)) return 0;
    }
  }
  // Where its diagonals TL-BR and TR-BL cut each other.
  V2 c;
  if (!CrossLines(b[0], b[3], b[1], b[2], &c)) return 0;
  if (!(Norm2(c - b[0]) >= kTiny) || !(Norm2(c - b[1]) >= kTiny)) return 0;
  const double r1 = Norm(c - b[0]) / Norm(b[3] - b[0]);
  const double r2 = Norm(c - b[1]) / Norm(b[2] - b[1]);
  if (!(r1 <= 0.9999999) || !(r2 <= 0.9999999)) return 0;

  // The position quad on the virtual image plane, and its centre ray.
  V2 a[4];
  for (int i = 0; i < 4; ++i) {
    a[i] = {d1 * t * (2.0 * position[2 * i] - 1.0), d1 * t * (1.0 - 2.0 * position[2 * i + 1]) / aspect};
  }
  V2 centre;
  if (!CrossLines(a[0], a[3], a[1], a[2], &centre)) return 0;
  V3 e[4];
  for (int i = 0; i < 4; ++i) e[i] = Unit({a[i].x, a[i].y, d1});
  const V3 ec = Unit({centre.x, centre.y, d1});

  double depth[4];
  if (DiagonalDepths(e[0], e[3], ec, r1, Norm(b[3] - b[0]), &depth[0], &depth[3]) != 1 ||
      DiagonalDepths(e[1], e[2], ec, r2, Norm(b[2] - b[1]), &depth[1], &depth[2]) != 1) {
    return -1;
  }
  V3 p[4];
  for (int i = 0; i < 4; ++i) p[i] = depth[i] * e[i];
  // The law of cosines at TR: how well the two diagonals make one quad.
  const double residual = std::fabs(Norm2(b[1] - b[0]) + Norm2(b[3] - b[1]) -
                                    2.0 * Dot(p[0] - p[1], p[3] - p[1]) - Norm2(b[3] - b[0]));
  if (!(residual >= 0.0)) return 0;
  const V3 n = Cross(p[2] - p[0], p[1] - p[0]);
  const double length = Norm(n);
  if (!(length > kTiny)) return 0;
  normal[0] = static_cast<float>(n.x / length);
  normal[1] = static_cast<float>(n.y / length);
  normal[2] = static_cast<float>(n.z / length);
  return 1;
}

void SQVLocalHomographyGrid::Clear() noexcept {
  patches.Release();
  bFilled = 0;
  qCols = 0;
  qRows = 0;
  qPatches = 0;
  mapW = 0;
  mapH = 0;
  qHypotheses = 0;
}

SQVHomographyPatch* SQVLocalHomographyGrid::Patch(int32_t row, int32_t col) const noexcept {
  if (patches.pData == nullptr || row < 0 || col < 0 || row >= qRows || col >= qCols) return nullptr;
  return reinterpret_cast<SQVHomographyPatch*>(patches.ppRows[row]) + col;
}

int SQVLocalHomographyGrid::Build(const SQVImgBuffer* pointImage, int32_t mapWidth, int32_t mapHeight,
                                  const SQVGeomCorrParam& param, float scaleX, float scaleY,
                                  SQVProgressRecord* progress) noexcept {
  if (pointImage == nullptr || mapWidth <= 0 || mapHeight <= 0 || param.qHomoHypothesis <= 0 ||
      param.qStagePerSector <= 0 || pointImage->IsValid() != 1 || pointImage->fmt.tChannel != kQVChnVCPoint) {
    return 0;
  }
  SQVPointImageView view;
  if (!view.Open(pointImage->fmt, pointImage->GetFrame(0)) || view.width < 2 || view.height < 2) return 0;
  double sx = scaleX;
  double sy = scaleY;
  if (!(sx > kTiny) || !(sy > kTiny)) sx = sy = 1.0;
  const int32_t W = view.width;
  const int32_t H = view.height;
  const int32_t hypotheses = param.qHomoHypothesis;
  const bool normals = param.bEraseBadSector != 0;

  // Working memory. The point list never needs more room than the image has
  // points.
  CQVArrayT<const SQVVCPoint*> list;
  CQVArrayT<const SQVVCPoint*> rows;
  CQVArrayT<int32_t> colBounds;
  CQVArrayT<int32_t> rowBounds;
  CQVArrayT<SQVCellHypothesis> hyps;
  CQVArrayT<float> src;
  CQVArrayT<float> dst;
  const double reach = static_cast<double>(param.qStagePerSector) + hypotheses;
  const uint64_t listRoom =
      static_cast<uint64_t>(std::min(4.0 * reach * reach + 5.0, static_cast<double>(W) * H + 5.0));
  if (list.SetCapacity(listRoom, false) != 1 || rows.SetCount(static_cast<uint64_t>(H)) != 1 ||
      colBounds.SetCount(static_cast<uint64_t>(W) + 1) != 1 ||
      rowBounds.SetCount(static_cast<uint64_t>(H) + 1) != 1 ||
      hyps.SetCount(static_cast<uint64_t>(hypotheses)) != 1) {
    Clear();
    return -1;
  }
  for (int32_t r = 0; r < H; ++r) rows[r] = view.Row(r);

  // Pixel bounds along the grid lines of row 1 and column 1.
  colBounds[0] = 0;
  for (int32_t m = 1; m < W; ++m) {
    colBounds[m] =
        BoundOf(static_cast<double>(mapWidth) * view.At(1, m).Position.X, mapWidth, colBounds[m - 1]);
  }
  colBounds[W] = mapWidth;
  rowBounds[0] = 0;
  for (int32_t m = 1; m < H; ++m) {
    rowBounds[m] =
        BoundOf(static_cast<double>(mapHeight) * view.At(m, 1).Position.Y, mapHeight, rowBounds[m - 1]);
  }
  rowBounds[H] = mapHeight;

  Clear();
  const uint64_t bytes = static_cast<uint64_t>(W) * static_cast<uint64_t>(H) * sizeof(SQVHomographyPatch);
  if (bytes > UINT32_MAX || patches.Alloc(static_cast<uint32_t>(bytes), static_cast<uint32_t>(H), 1) != 1) {
    Clear();
    return -1;
  }
  // Set now so that Patch works; bFilled comes at the end.
  qCols = W;
  qRows = H;
  qPatches = W * H;
  for (int32_t r = 0; r < H; ++r) {
    for (int32_t col = 0; col < W; ++col) {
      SQVHomographyPatch* p = Patch(r, col);
      p->x0 = colBounds[col];
      p->x1 = colBounds[col + 1];
      p->y0 = rowBounds[r];
      p->y1 = rowBounds[r + 1];
    }
  }

  SQVGeomCorrParam cameraOptions;
  SQVGeomCorrParam::Init(cameraOptions);
  const double aspect = static_cast<double>(mapWidth) / mapHeight;

  for (int32_t m = 1; m <= H - 2; ++m) {
    for (int32_t j = 1; j <= W - 2; ++j) {
      const SQVVCPoint* corner[4] = {&view.At(m, j), &view.At(m, j + 1), &view.At(m + 1, j),
                                     &view.At(m + 1, j + 1)};
      if (!QVIsValidPoint(*corner[0]) || !QVIsValidPoint(*corner[1]) || !QVIsValidPoint(*corner[2]) ||
          !QVIsValidPoint(*corner[3])) {
        continue;
      }
      for (int32_t k = 0; k < hypotheses; ++k) {
        SQVCellHypothesis& hyp = hyps[k];
        hyp.bFitted = 0;
        hyp.bFinite = 0;
        const int64_t ringCount = std::min<int64_t>(int64_t{param.qStagePerSector} + k, int64_t{W} + H);
        if (QVCollectRingPoints(&list, static_cast<int32_t>(ringCount), rows.buffer, m, m + 1, j, j + 1,
                                H - 1, W - 1) != 1 ||
            src.SetCount(2 * list.count) != 1 || dst.SetCount(2 * list.count) != 1) {
          Clear();
          return -1;
        }
        for (uint64_t i = 0; i < list.count; ++i) {
          src[2 * i] = list[i]->Position.X;
          src[2 * i + 1] = list[i]->Position.Y;
          dst[2 * i] = list[i]->Texture.X;
          dst[2 * i + 1] = list[i]->Texture.Y;
        }
        const int fitted =
            QVFitPointHomography(src.buffer, dst.buffer, static_cast<int32_t>(list.count), hyp.h);
        if (fitted < 0) {
          Clear();
          return -1;
        }
        if (fitted == 0) continue;
        hyp.bFitted = 1;
        hyp.bFinite = 1;
        for (int i = 0; i < 4; ++i) {
          double x = 0.0, y = 0.0, w = 0.0;
          Project(hyp.h, corner[i]->Position.X, corner[i]->Position.Y, &x, &y, &w);
          if (w == 0.0) {
            hyp.bFinite = 0;
            break;
          }
          hyp.corners[2 * i] = x / w;
          hyp.corners[2 * i + 1] = y / w;
        }
      }

      int32_t chosen = -1;
      if (hypotheses == 1) {
        if (hyps[0].bFitted != 0 && (!normals || hyps[0].bFinite != 0)) chosen = 0;
      } else {
        V2 measured[4];
        for (int i = 0; i < 4; ++i) measured[i] = {corner[i]->Texture.X * sx, corner[i]->Texture.Y * sy};
        const SQVQuadShape want = ShapeOf(measured);
        double best = std::numeric_limits<double>::infinity();
        for (int32_t k = 0; k < hypotheses; ++k) {
          SQVCellHypothesis& hyp = hyps[k];
          if (hyp.bFitted == 0) continue;  // no homography: never chosen
          if (hyp.bFinite == 0) {
            hyp.cost = sx + sy;
          } else {
            V2 got[4];
            for (int i = 0; i < 4; ++i) got[i] = {hyp.corners[2 * i] * sx, hyp.corners[2 * i + 1] * sy};
            const SQVQuadShape shape = ShapeOf(got);
            hyp.cost =
                std::fabs(shape.brDistance - want.brDistance) + 8.0 * Norm(shape.centroid - want.centroid);
            for (int e = 0; e < 4; ++e) hyp.cost += std::fabs(shape.edges[e] - want.edges[e]);
          }
          if (hyp.cost < best) {
            best = hyp.cost;
            chosen = k;
          }
        }
        // A hypothesis sending a corner to infinity cannot give the normal.
        if (chosen >= 0 && normals && hyps[chosen].bFinite == 0) chosen = -1;
      }
      if (chosen < 0) continue;

      const SQVCellHypothesis& hyp = hyps[chosen];
      SQVHomographyPatch* patch = Patch(m, j);
      float n[3] = {kUnitNormal[0], kUnitNormal[1], kUnitNormal[2]};
      if (normals) {
        float pos[8];
        float tex[8];
        for (int i = 0; i < 4; ++i) {
          pos[2 * i] = corner[i]->Position.X;
          pos[2 * i + 1] = corner[i]->Position.Y;
          tex[2 * i] = static_cast<float>(hyp.corners[2 * i]);
          tex[2 * i + 1] = static_cast<float>(hyp.corners[2 * i + 1]);
        }
        if (QVEstimatePatchNormal(n, pos, tex, aspect, sx / sy, cameraOptions) != 1) {
          std::copy(kUnitNormal, kUnitNormal + 3, n);
        }
      }
      double cx = 0.0;
      double cy = 0.0;
      for (const SQVVCPoint* p : corner) {
        cx += p->Position.X;
        cy += p->Position.Y;
      }
      cx /= 4.0;
      cy /= 4.0;
      const double radius = std::hypot(cx - corner[0]->Position.X, cy - corner[0]->Position.Y);
      if (!(radius > 0.0)) continue;  // the patch keeps no homography
      patch->bValid = 1;
      for (int i = 0; i < 9; ++i) patch->H[i] = static_cast<float>(hyp.h[i]);
      patch->radius = static_cast<float>(radius);
      patch->cx = static_cast<float>(cx);
      patch->cy = static_cast<float>(cy);
      patch->iHypothesis = chosen;
      std::copy(n, n + 3, patch->normal);
    }
  }

  mapW = mapWidth;
  mapH = mapHeight;
  qHypotheses = hypotheses;
  bFilled = 1;

  if (normals && param.maxAngleDiff >= 0.0f) {
    SQVHomographyPatch* const* patchRows = reinterpret_cast<SQVHomographyPatch* const*>(patches.ppRows);
    for (int32_t r = 0; r < H; ++r) {
      for (int32_t col = 0; col < W; ++col) {
        SQVHomographyPatch& p = patchRows[r][col];
        if (p.bValid == 0) {
          p.tState = 0;
          continue;
        }
        QVPatchNormalAngles(&p.angleMean, &p.angleMax, col, r, patchRows, W - 1, H - 1);
        p.tState = kQVPatchNormalChecked;
      }
    }
    const double limit = static_cast<double>(param.maxAngleDiff) * kDegToRad;
    for (int32_t r = 0; r < H; ++r) {
      for (int32_t col = 0; col < W; ++col) {
        SQVHomographyPatch& p = patchRows[r][col];
        if (p.bValid != 0 && p.angleMean > limit) p.bValid = 0;
      }
    }
  }

  if (progress != nullptr && progress->pDataSet != nullptr && progress->iTarget >= 0 &&
      progress->qSteps > 0) {
    progress->qStepsToAdd = progress->qSteps;
    QVReportProgress(progress, nullptr);
  }
  return 1;
}

namespace {

// The rendering of a range of patch rows; each band has its own gathering.
struct SQVRenderJob {
  const SQVLocalHomographyGrid* grid;
  uint8_t* pixels;
  int64_t bytesPerLine;
  int32_t channels;
  int32_t a;
  double k1;
  double k2;
  bool clip;

  // Precomputed per gathered patch.
  struct Source {
    double h[9];
    double cx;
    double cy;
    double invRadius2;
  };

  int32_t Rows(int32_t firstRow, int32_t rowCount) const noexcept {
    const int32_t rowsMax = grid->qRows;
    const int32_t colsMax = grid->qCols;
    const uint64_t window =
        std::min<uint64_t>(static_cast<uint64_t>(2 * int64_t{a} + 1) * (2 * int64_t{a} + 1),
                           static_cast<uint64_t>(grid->qPatches));
    CQVArrayT<Source> gathered;
    if (gathered.SetCapacity(std::max<uint64_t>(window, 1), false) != 1) return -1;
    const double invW = 1.0 / grid->mapW;
    const double invH = 1.0 / grid->mapH;
    for (int32_t r = firstRow; r < firstRow + rowCount; ++r) {
      for (int32_t c = 0; c < colsMax; ++c) {
        const SQVHomographyPatch* self = grid->Patch(r, c);
        if (self->x1 <= self->x0 || self->y1 <= self->y0) continue;
        gathered.count = 0;
        const int32_t rTo = static_cast<int32_t>(std::min<int64_t>(rowsMax - 1, int64_t{r} + a));
        const int32_t cTo = static_cast<int32_t>(std::min<int64_t>(colsMax - 1, int64_t{c} + a));
        for (int32_t gr = std::max(0, r - a); gr <= rTo; ++gr) {
          for (int32_t gc = std::max(0, c - a); gc <= cTo; ++gc) {
            const SQVHomographyPatch* p = grid->Patch(gr, gc);
            if (p->bValid == 0) continue;
            Source* s = gathered.Append();
            if (s == nullptr) return -1;
            for (int i = 0; i < 9; ++i) s->h[i] = p->H[i];
            s->cx = p->cx;
            s->cy = p->cy;
            s->invRadius2 = 1.0 / (static_cast<double>(p->radius) * p->radius);
          }
        }
        for (int32_t y = self->y0; y < self->y1; ++y) {
          auto* px = reinterpret_cast<float*>(pixels + y * bytesPerLine) +
                     static_cast<ptrdiff_t>(self->x0) * channels;
          const double v = y * invH;
          for (int32_t x = self->x0; x < self->x1; ++x, px += channels) {
            const double u = x * invW;
            double sumW = 0.0;
            double sumX = 0.0;
            double sumY = 0.0;
            bool predicted = false;
            for (uint64_t i = 0; i < gathered.count; ++i) {
              const Source& s = gathered.buffer[i];
              double hx = 0.0, hy = 0.0, hw = 0.0;
              Project(s.h, u, v, &hx, &hy, &hw);
              if (hw == 0.0) continue;
              predicted = true;
              const double du = u - s.cx;
              const double dv = v - s.cy;
              const double w = k1 * std::exp(k2 * (du * du + dv * dv) * s.invRadius2);
              sumW += w;
              sumX += w * (hx / hw);
              sumY += w * (hy / hw);
            }
            float out[3] = {0.0f, 0.0f, 0.0f};
            if (predicted && sumW != 0.0) {
              const double mx = sumX / sumW;
              const double my = sumY / sumW;
              if (!clip || (mx >= 0.0 && mx < 1.0 && my >= 0.0 && my < 1.0)) {
                out[0] = static_cast<float>(mx);
                out[1] = static_cast<float>(my);
                out[2] = 1.0f;
              }
            }
            px[0] = out[0];
            px[1] = out[1];
            px[2] = out[2];
          }
        }
      }
    }
    return 0;
  }
};

}  // namespace

int SQVLocalHomographyGrid::RenderMap(SQVImgBuffer* map, int32_t a, float s, int32_t clip,
                                      SQVProgressRecord* progress, SQVBandPool* pool) const noexcept {
  if (bFilled == 0 || patches.pData == nullptr || a < 1 || map == nullptr) return 0;
  const SQVImgFormat& f = map->fmt;
  const SQVImgFrame* frame = map->GetFrame(0);
  if (f.IsValid() != 1 || f.Width != mapW || f.Height != mapH || f.tChannel != kQVChnF32 || f.ChnPerPx < 3 ||
      int64_t{f.BytPerLn} < int64_t{f.Width} * f.ChnPerPx * 4 || frame == nullptr ||
      frame->pData == nullptr || frame->qBytes < static_cast<uint32_t>(f.BytPerBm) ||
      int64_t{f.BytPerLn} * f.Height > f.BytPerBm) {
    return 0;
  }
  const double sigma = s;
  SQVRenderJob job{this,
                   frame->pData,
                   f.BytPerLn,
                   f.ChnPerPx,
                   a,
                   1.0 / (2.0 * std::numbers::pi * sigma * sigma),
                   -1.0 / (2.0 * sigma * sigma),
                   clip != 0};

  const bool reporting = progress != nullptr && progress->pDataSet != nullptr && progress->iTarget >= 0 &&
                         progress->qSteps > 0 && progress->divisor > 0;
  const double perStep = static_cast<double>(qRows) / (reporting ? progress->divisor : 1);
  int32_t reported = 0;
  auto report = [&](int32_t doneRows) {
    if (!reporting) return;
    const int32_t n = QVRoundFraction(doneRows / perStep, 0.8);
    if (n > reported) {
      progress->qStepsToAdd = n - reported;
      QVReportProgress(progress, nullptr);
      reported = n;
    }
  };

  const bool banded = pool != nullptr && pool->started != 0 && pool->threadCount > 1;
  // Rows go to the pool a few at a time so that progress still moves.
  const int32_t chunk = banded ? pool->threadCount : 1;
  const QVBandCallable band = [&job](int32_t, int32_t y, int32_t, int32_t rows) { return job.Rows(y, rows); };
  for (int32_t r = 0; r < qRows; r += chunk) {
    const int32_t rows = std::min(chunk, qRows - r);
    if (banded) {
      int32_t sum = 0;
      if (pool->Run(&sum, band, SQVBandRect{0, r, 1, rows}) != 1 || sum != 0) return -1;
    } else if (job.Rows(r, rows) != 0) {
      return -1;
    }
    report(r + rows);
  }
  return 1;
}
