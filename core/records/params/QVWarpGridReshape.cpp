// Reshaping of regular warp grids: resampling through the four corners'
// homography, reduction to the corners, cropping, masking and the map of step
// distances to the valid points.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/records/params/QVWarpGridInternal.h"

namespace {

struct Corner {
  int32_t fPos;
  // Output place (u, v), Y downwards, and texture.
  double u, v;
  double s, t;
};

bool IsCornerLike(int32_t fPos) noexcept {
  return (fPos & (kQVVCBorderTop | kQVVCBorderBottom)) != 0 &&
         (fPos & (kQVVCBorderLeft | kQVVCBorderRight)) != 0;
}

// The corner-like points; false unless there are exactly four.
bool CollectCorners(const SQVWarpGrid& grid, Corner (&corners)[4]) noexcept {
  int found = 0;
  for (const SQVVCPoint& p : grid.points) {
    if (!IsCornerLike(p.fPos)) continue;
    if (found == 4) return false;
    corners[found++] = Corner{p.fPos, 0.5 + static_cast<double>(p.Position.X),
                              0.5 - static_cast<double>(p.Position.Y), p.Texture.X, p.Texture.Y};
  }
  return found == 4;
}

const Corner* FindCorner(const Corner (&corners)[4], int32_t fPos) noexcept {
  for (const Corner& c : corners) {
    if (c.fPos == fPos) return &c;
  }
  return nullptr;
}

// The least-squares homography over the four pairs (exact for four points
// in general position), row-major. False when none fits.
bool FitHomography(const Corner (&corners)[4], bool fromTexture, double (&h)[9]) noexcept {
  try {
    std::vector<cv::Point2d> src;
    std::vector<cv::Point2d> dst;
    for (const Corner& c : corners) {
      const cv::Point2d place(c.u, c.v);
      const cv::Point2d texture(c.s, c.t);
      src.push_back(fromTexture ? texture : place);
      dst.push_back(fromTexture ? place : texture);
    }
    const cv::Mat fitted = cv::findHomography(src, dst, 0);
    if (fitted.empty() || fitted.rows != 3 || fitted.cols != 3) return false;
    cv::Mat asDouble;
    fitted.convertTo(asDouble, CV_64F);
    for (int i = 0; i < 9; ++i) {
      h[i] = asDouble.at<double>(i / 3, i % 3);
      if (!std::isfinite(h[i])) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Clears the grid and gives it rows x cols points, keeping the two ratios.
// False when the points cannot be had (the grid is then reset).
bool RebuildRegular(SQVWarpGrid& grid, uint32_t rows, uint32_t cols, int32_t interpolation) noexcept {
  const float viewRatio = grid.viewRatio;
  const float prjRatio = grid.prjRatio;
  grid.Clear();
  if (qv_grid::GrowPoints(grid, uint64_t{rows} * cols) != 1) {
    grid.Reset();
    return false;
  }
  grid.viewRatio = viewRatio;
  grid.prjRatio = prjRatio;
  grid.tPtTopo = kQVPtTopoRegular;
  grid.tPtInterpolate = interpolation;
  grid.tPtExtrapolate = 0;
  grid.qPtRows = rows;
  grid.qPtCols = cols;
  return true;
}

// One resampling: which coordinate forms the lattice is the only difference.
int Resample(SQVWarpGrid& grid, uint32_t rows, uint32_t cols, bool byTexture) noexcept {
  if (grid.points.count < 4 || grid.tPtTopo != kQVPtTopoRegular) return 0;
  rows = std::max(rows, 2u);
  cols = std::max(cols, 2u);
  Corner corners[4];
  if (!CollectCorners(grid, corners)) return 0;
  const Corner* tl = FindCorner(corners, kQVVCTopLeft);
  const Corner* tr = FindCorner(corners, kQVVCTopRight);
  const Corner* bl = FindCorner(corners, kQVVCBottomLeft);
  const Corner* br = FindCorner(corners, kQVVCBottomRight);
  // Four corner-like points without the exact corners the lattice is spanned
  // from leave the lattice undefined: refused.
  if (tl == nullptr || br == nullptr) return 0;
  if (!byTexture && (tr == nullptr || bl == nullptr)) return 0;
  double h[9];
  // A fit that fails leaves the grid as it was.
  if (!FitHomography(corners, byTexture, h)) return -1;
  const Corner c6 = *tl;
  const Corner c24 = *br;
  const Corner c10 = byTexture ? Corner{} : *tr;
  const Corner c20 = byTexture ? Corner{} : *bl;
  if (!RebuildRegular(grid, rows, cols, 0)) return -1;

  for (uint64_t r = 0; r < rows; ++r) {
    const double a = static_cast<double>(r) / static_cast<double>(rows - 1);
    for (uint64_t c = 0; c < cols; ++c) {
      const double b = static_cast<double>(c) / static_cast<double>(cols - 1);
      // The lattice coordinate and where the homography takes it.
      double in0;
      double in1;
      if (byTexture) {
        in0 = c6.s + (c24.s - c6.s) * b;
        in1 = c6.t + (c24.t - c6.t) * a;
      } else {
        const double leftU = c6.u + (c20.u - c6.u) * a;
        const double leftV = c6.v + (c20.v - c6.v) * a;
        const double rightU = c10.u + (c24.u - c10.u) * a;
        const double rightV = c10.v + (c24.v - c10.v) * a;
        in0 = leftU + (rightU - leftU) * b;
        in1 = leftV + (rightV - leftV) * b;
      }
      const double x = h[0] * in0 + h[1] * in1 + h[2];
      const double y = h[3] * in0 + h[4] * in1 + h[5];
      const double w = h[6] * in0 + h[7] * in1 + h[8];
      if (w == 0.0) {
        grid.Reset();
        return -1;
      }
      SQVVCPoint& p = grid.points[r * cols + c];
      p = SQVVCPoint{};
      p.fPos = qv_grid::LatticeBorder(r, c, rows, cols);
      if (byTexture) {
        p.Position = {static_cast<float>(x / w - 0.5), static_cast<float>(0.5 - y / w), 0.0f};
        p.Texture = {static_cast<float>(in0), static_cast<float>(in1), 1.0f};
      } else {
        p.Position = {static_cast<float>(in0 - 0.5), static_cast<float>(0.5 - in1), 0.0f};
        p.Texture = {static_cast<float>(x / w), static_cast<float>(y / w), 1.0f};
      }
    }
  }
  return 1;
}

bool IsValid(const SQVVCPoint& p) noexcept { return (p.fUse & kQVVCValid) != 0; }

// Border bits from the valid marks: a valid point borders where it is on the
// edge or its neighbour is not valid; a point that is not valid becomes an
// unused point. The grid is regular and consistent.
void RecomputeBorders(SQVWarpGrid& grid) noexcept {
  const uint64_t rows = grid.qPtRows;
  const uint64_t cols = grid.qPtCols;
  SQVVCPoint* pts = grid.points.buffer;
  // Resetting a point that is not valid keeps it not valid, so the marks the
  // neighbours read do not depend on the order of the walk.
  for (uint64_t r = 0; r < rows; ++r) {
    for (uint64_t c = 0; c < cols; ++c) {
      SQVVCPoint& p = pts[r * cols + c];
      if (!IsValid(p)) {
        p = SQVVCPoint{};
        p.fPos = kQVVCUnused;
        continue;
      }
      int32_t fPos = 0;
      if (r == 0 || !IsValid(pts[(r - 1) * cols + c])) fPos |= kQVVCBorderTop;
      if (r + 1 == rows || !IsValid(pts[(r + 1) * cols + c])) fPos |= kQVVCBorderBottom;
      if (c == 0 || !IsValid(pts[r * cols + c - 1])) fPos |= kQVVCBorderLeft;
      if (c + 1 == cols || !IsValid(pts[r * cols + c + 1])) fPos |= kQVVCBorderRight;
      p.fPos = fPos;
    }
  }
}

}  // namespace

int SQVWarpGrid::ResampleByTexture(uint32_t rows, uint32_t cols) noexcept {
  return Resample(*this, rows, cols, true);
}

int SQVWarpGrid::ResampleByPosition(uint32_t rows, uint32_t cols) noexcept {
  return Resample(*this, rows, cols, false);
}

int SQVWarpGrid::ReduceToCorners() noexcept {
  if (points.count < 4 || tPtTopo != kQVPtTopoRegular) return 0;
  static constexpr int32_t kOrder[4] = {kQVVCTopLeft, kQVVCTopRight, kQVVCBottomLeft, kQVVCBottomRight};
  SQVVCPoint slots[4];
  for (const SQVVCPoint& p : points) {
    for (int i = 0; i < 4; ++i) {
      if (p.fPos == kOrder[i]) slots[i] = p;
    }
  }
  const float keptView = viewRatio;
  const float keptPrj = prjRatio;
  Clear();
  if (qv_grid::GrowPoints(*this, 4) != 1) return -1;
  viewRatio = keptView;
  prjRatio = keptPrj;
  tPtTopo = kQVPtTopoRegular;
  tPtInterpolate = 2;
  tPtExtrapolate = 0;
  qPtRows = 2;
  qPtCols = 2;
  std::memcpy(static_cast<void*>(points.buffer), slots, sizeof(slots));
  return 1;
}

int SQVWarpGrid::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept {
  if (points.count < 4 || !IsRegularConsistent()) return 0;
  const int64_t l = std::max(left, 0);
  const int64_t t = std::max(top, 0);
  const int64_t rr = std::max(right, 0);
  const int64_t b = std::max(bottom, 0);
  const int64_t newRows = int64_t{qPtRows} - t - b;
  const int64_t newCols = int64_t{qPtCols} - l - rr;
  if (newRows < 2 || newCols < 2) return 0;
  if (newRows == qPtRows && newCols == qPtCols) return 1;
  // Built aside, so a memory failure leaves the grid as it was.
  CQVArrayT<SQVVCPoint> cropped;
  const uint64_t count = static_cast<uint64_t>(newRows) * static_cast<uint64_t>(newCols);
  if (cropped.SetCapacity(count, false) != 1) return -1;
  const uint64_t oldCols = qPtCols;
  for (int64_t r = 0; r < newRows; ++r) {
    std::memcpy(static_cast<void*>(cropped.buffer + r * newCols),
                points.buffer + static_cast<uint64_t>(r + t) * oldCols + static_cast<uint64_t>(l),
                static_cast<size_t>(newCols) * sizeof(SQVVCPoint));
  }
  cropped.count = count;
  points = std::move(cropped);
  qPtRows = static_cast<uint32_t>(newRows);
  qPtCols = static_cast<uint32_t>(newCols);
  RecomputeBorders(*this);
  return 1;
}

int SQVWarpGrid::MaskPoints(const SQVImgFormat* maskFormat, const SQVImgFrame* maskFrame) noexcept {
  if (points.count < 4 || maskFormat == nullptr || maskFrame == nullptr ||
      maskFormat->tImage != kQVImgFloatGray || !IsRegularConsistent()) {
    return 0;
  }
  const int64_t width = maskFormat->Width;
  const int64_t height = maskFormat->Height;
  // The rows are read through the frame's table: it must cover the mask.
  if (width <= 0 || height <= 0 || maskFrame->ppRows == nullptr || maskFrame->qRows < height ||
      uint64_t{maskFrame->qBytes} / maskFrame->qRows < static_cast<uint64_t>(width) * sizeof(float)) {
    return 0;
  }
  for (SQVVCPoint& p : points) {
    p.fUse = p.Texture.Z > 0.5f ? kQVVCValid : 0;
    p.fPos = 0;
  }
  for (SQVVCPoint& p : points) {
    if (!IsValid(p)) continue;
    // Truncated towards zero; a texture of exactly 1.0 lands one past the
    // last pixel and is dropped.
    const float fx = p.Texture.X * static_cast<float>(width);
    const float fy = p.Texture.Y * static_cast<float>(height);
    bool keep = fx > -1.0f && fx < static_cast<float>(width) && fy > -1.0f && fy < static_cast<float>(height);
    if (keep) {
      const int64_t x = static_cast<int64_t>(fx);
      const int64_t y = static_cast<int64_t>(fy);
      keep = x >= 0 && x < width && y >= 0 && y < height;
      if (keep) {
        float value = 0.0f;
        std::memcpy(&value, maskFrame->ppRows[y] + x * static_cast<int64_t>(sizeof(float)), sizeof(value));
        keep = value > 0.5f;
      }
    }
    if (!keep) p.fUse &= ~kQVVCValid;
  }
  RecomputeBorders(*this);
  for (SQVVCPoint& p : points) p.fUse = 0;
  return 1;
}

int SQVWarpGrid::MakeStepDistanceImage(SQVImgBuffer* image) const noexcept {
  if (image == nullptr || points.count < 4 || !IsRegularConsistent() || qPtRows < 2 || qPtCols < 2) return 0;
  if (qPtRows > 0x7FFFFFFFu || qPtCols > 0x7FFFFFFFu) return 0;
  if (image->Prepare(static_cast<int32_t>(qPtCols), static_cast<int32_t>(qPtRows), kQVImgI32Gray, 1, 0) != 1) {
    return -1;
  }
  SQVImgFrame* frame = image->GetFrame(0);
  if (frame == nullptr || frame->pData == nullptr) return -1;
  const uint64_t rows = qPtRows;
  const uint64_t cols = qPtCols;
  // A distance never reaches rows + cols - 2, so rows x cols marks "not
  // reached" (the point count, at most INT32_MAX).
  const int64_t unreached = static_cast<int64_t>(rows * cols);
  const uint64_t stride = static_cast<uint64_t>(image->fmt.BytPerLn) / sizeof(int32_t);
  int32_t* const pixels = reinterpret_cast<int32_t*>(frame->pData);
  const auto at = [&](uint64_t r, uint64_t c) -> int32_t& { return pixels[r * stride + c]; };
  // The grid has no walls between neighbours, so the step distance is the
  // city-block distance to the nearest valid point: one raster pass down
  // and one up give it exactly, as the passes "every pixel next to one at i
  // gets i + 1" would, in two sweeps instead of one per distance.
  for (uint64_t r = 0; r < rows; ++r) {
    for (uint64_t c = 0; c < cols; ++c) {
      int64_t d = IsValid(points[r * cols + c]) ? 0 : unreached;
      if (r > 0) d = std::min<int64_t>(d, int64_t{at(r - 1, c)} + 1);
      if (c > 0) d = std::min<int64_t>(d, int64_t{at(r, c - 1)} + 1);
      at(r, c) = static_cast<int32_t>(d);
    }
  }
  for (uint64_t r = rows; r-- > 0;) {
    for (uint64_t c = cols; c-- > 0;) {
      int64_t d = at(r, c);
      if (r + 1 < rows) d = std::min<int64_t>(d, int64_t{at(r + 1, c)} + 1);
      if (c + 1 < cols) d = std::min<int64_t>(d, int64_t{at(r, c + 1)} + 1);
      at(r, c) = static_cast<int32_t>(d);
    }
  }
  frame->StampTime(0);
  frame->tFill = 1;
  return 1;
}
