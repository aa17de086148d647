#include "core/records/params/QVWarpGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVWarpGridInternal.h"

SQVWarpGrid::SQVWarpGrid(SQVWarpGrid&& other) noexcept
    : SQVWarpGridPlain(other), qPlainSize(other.qPlainSize), points(std::move(other.points)) {}

SQVWarpGrid& SQVWarpGrid::operator=(SQVWarpGrid&& other) noexcept {
  if (this != &other) {
    static_cast<SQVWarpGridPlain&>(*this) = other;
    points = std::move(other.points);
  }
  return *this;
}

int SQVWarpGrid::CopyFrom(const SQVWarpGrid& source) noexcept {
  if (&source == this) return 1;
  static_cast<SQVWarpGridPlain&>(*this) = source;
  return points.CopyFrom(source.points) == 1 ? 1 : 0;
}

void SQVWarpGrid::Reset() noexcept {
  points.Release();
  static_cast<SQVWarpGridPlain&>(*this) = SQVWarpGridPlain{};
}

void SQVWarpGrid::Clear() noexcept {
  points.Clear();
  static_cast<SQVWarpGridPlain&>(*this) = SQVWarpGridPlain{};
}

bool SQVWarpGrid::IsRegularConsistent() const noexcept {
  return tPtTopo == kQVPtTopoRegular && uint64_t{qPtRows} * qPtCols == points.count;
}

int SQVWarpGrid::MakeDefault(float x, int32_t kind, uint32_t interpolation, uint32_t rows,
                             uint32_t cols) noexcept {
  Clear();
  bDummyVC = 1;
  if (kind == kQVPtTopoRegular) {
    const uint32_t r = std::max(rows, 2u);
    const uint32_t c = std::max(cols, 2u);
    if (qv_grid::GrowPoints(*this, uint64_t{r} * c) != 1) {
      Reset();
      return 0;
    }
    qPtRows = r;
    qPtCols = c;
    if (static_cast<double>(x) > 1e-7) viewRatio = x;
    tPtTopo = kQVPtTopoRegular;
    tPtInterpolate = interpolation <= 2 ? static_cast<int32_t>(interpolation) : 0;
    qv_grid::FillLattice(*this);
  } else {
    tPtTopo = kQVPtTopoCornersCentre;
    tPtInterpolate = 0;
    qPtRows = 0;
    qPtCols = 0;
    if (static_cast<double>(x) > 1e-7) viewRatio = x;
    // Position X, Y; Texture X, Y.
    static constexpr float kFive[5][4] = {
        {-0.5f, -0.5f, 0.0f, 1.0f}, {0.5f, -0.5f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 0.0f},
        {-0.5f, 0.5f, 0.0f, 0.0f},  {0.0f, 0.0f, 0.5f, 0.5f},
    };
    if (qv_grid::GrowPoints(*this, 5) != 1) {
      Reset();
      return 0;
    }
    for (uint64_t i = 0; i < 5; ++i) {
      SQVVCPoint& p = points[i];
      p = SQVVCPoint{};
      p.Position = {kFive[i][0], kFive[i][1], 0.0f};
      p.Texture = {kFive[i][2], kFive[i][3], 1.0f};
    }
  }
  icParam.Reset();
  return 1;
}

int SQVWarpGrid::SetFromPointImage(const SQVImgFormat* format, const void* data, float x,
                                   float p) noexcept {
  if (format == nullptr || data == nullptr || format->tImage != kQVImgVCPoint || format->Width < 2 ||
      format->Height < 2) {
    return 0;
  }
  // The pixels are walked by the format's own stride: it must be the one the
  // type gives.
  if (format->IsConsistent() != 1) return 0;
  const uint64_t width = static_cast<uint64_t>(format->Width);
  const uint64_t height = static_cast<uint64_t>(format->Height);
  Clear();
  if (qv_grid::GrowPoints(*this, width * height) != 1) return -1;
  tPtInterpolate = format->tContent == kQVPointImageInterpolate1   ? 1
                   : format->tContent == kQVPointImageInterpolate2 ? 2
                                                                   : 0;
  prjRatio = static_cast<double>(p) > 1e-7 ? p : 1.0f;
  viewRatio = static_cast<double>(x) > 1e-7 ? x : 1.0f;
  tPtTopo = kQVPtTopoRegular;
  tPtExtrapolate = 0;
  qPtRows = static_cast<uint32_t>(height);
  qPtCols = static_cast<uint32_t>(width);
  const uint8_t* row = static_cast<const uint8_t*>(data);
  for (uint64_t r = 0; r < height; ++r, row += format->BytPerLn) {
    std::memcpy(static_cast<void*>(points.buffer + r * width), row, width * sizeof(SQVVCPoint));
  }
  return 1;
}

int SQVWarpGrid::EstimateAspect(float* out, float factor) const noexcept {
  if (out != nullptr) *out = 0.0f;
  if (out == nullptr || points.count < 4 || !(static_cast<double>(factor) > 1e-7) || !IsRegularConsistent()) {
    return 0;
  }
  const uint64_t rows = qPtRows;
  const uint64_t cols = qPtCols;
  const auto distance = [&](uint64_t a, uint64_t b) {
    const double dx = static_cast<double>(points[a].Position.X) - points[b].Position.X;
    const double dy = static_cast<double>(points[a].Position.Y) - points[b].Position.Y;
    return std::sqrt(dx * dx + dy * dy);
  };
  double rowLength = 0.0;
  for (uint64_t r = 0; r < rows; ++r) rowLength += distance(r * cols, r * cols + cols - 1);
  rowLength /= static_cast<double>(rows);
  double colLength = 0.0;
  for (uint64_t c = 0; c < cols; ++c) colLength += distance(c, (rows - 1) * cols + c);
  colLength /= static_cast<double>(cols);
  if (!(rowLength > 1e-7) || !(colLength > 1e-7)) return 0;
  *out = static_cast<float>(factor * rowLength / colLength);
  return 1;
}

int SQVWarpGrid::DividePoints(float sx, float sy) noexcept {
  if (points.count == 0 || !(std::fabs(static_cast<double>(sx)) >= 1e-7) ||
      !(std::fabs(static_cast<double>(sy)) >= 1e-7)) {
    return 0;
  }
  for (SQVVCPoint& p : points) {
    p.Position.X /= sx;
    p.Position.Y /= sy;
  }
  return 1;
}

int SQVWarpGrid::OffsetPoints(float dx, float dy, int32_t flip) noexcept {
  if (points.count == 0) return 0;
  for (SQVVCPoint& p : points) {
    p.Position.X += dx;
    p.Position.Y = flip != 0 ? dy - p.Position.Y : dy + p.Position.Y;
  }
  return 1;
}

uint64_t SQVWarpGrid::PackedSize() const noexcept {
  return kQVWarpGridHeaderBinarySize + 4 + points.count * uint64_t{kQVVCPointSize};
}

int SQVWarpGrid::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (points.count > qv_grid::kMaxPoints) return -1;
  SQVWarpGridPlain header = *this;
  header.reserved = 0;
  int result = cursor.Write(&header, sizeof(header));
  if (result != 1) return result;
  result = cursor.WriteI32(static_cast<int32_t>(points.count));
  if (result != 1) return result;
  return cursor.Write(points.buffer, points.count * sizeof(SQVVCPoint));
}

int SQVWarpGrid::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  Reset();
  SQVWarpGridPlain header{};
  int result = cursor.Read(&header, sizeof(header));
  if (result != 1) return result;
  static_cast<SQVWarpGridPlain&>(*this) = header;
  int32_t count = 0;
  result = cursor.ReadI32(count);
  if (result != 1) return result;
  if (count <= 0) return 1;
  // The count comes from another core or a file: the points must all be
  // there before the array grows.
  const uint64_t bytes = static_cast<uint64_t>(count) * kQVVCPointSize;
  if (bytes > cursor.Remaining()) return -1;
  if (points.Extend(static_cast<uint64_t>(count)) != 1) return -1;
  return cursor.Read(points.buffer, bytes);
}

int QVGetWarpPointBounds(SQVRectF* out, const SQVVCPoint* points, uint64_t count) noexcept {
  if (out == nullptr) return 0;
  bool found = false;
  float minX = 0.0f;
  float maxX = 0.0f;
  float minY = 0.0f;
  float maxY = 0.0f;
  for (uint64_t i = 0; points != nullptr && i < count; ++i) {
    const SQVVCPoint& p = points[i];
    if ((p.fPos & kQVVCExcluded) != 0) continue;
    if (!found) {
      minX = maxX = p.Position.X;
      minY = maxY = p.Position.Y;
      found = true;
      continue;
    }
    minX = std::min(minX, p.Position.X);
    maxX = std::max(maxX, p.Position.X);
    minY = std::min(minY, p.Position.Y);
    maxY = std::max(maxY, p.Position.Y);
  }
  if (!found) {
    *out = SQVRectF{0.0f, 0.0f, 1.0f, 1.0f};
    return 0;
  }
  *out = SQVRectF{0.5f + minX, 0.5f - maxY, 0.5f + maxX, 0.5f - minY};
  return 1;
}

int QVSetCornerPoints(SQVVCPoint* out, const SQVCornerRect* rect) noexcept {
  if (out == nullptr || rect == nullptr) return 0;
  const float left = rect->x - 0.5f;
  const float right = rect->x + rect->w - 0.5f;
  const float top = 0.5f - rect->y;
  const float bottom = 0.5f - (rect->y + rect->h);
  const struct {
    int32_t fPos;
    float x, y, s, t;
  } corners[4] = {
      {kQVVCTopLeft, left, top, 0.0f, 0.0f},
      {kQVVCTopRight, right, top, 1.0f, 0.0f},
      {kQVVCBottomLeft, left, bottom, 0.0f, 1.0f},
      {kQVVCBottomRight, right, bottom, 1.0f, 1.0f},
  };
  for (int i = 0; i < 4; ++i) {
    out[i] = SQVVCPoint{};
    out[i].fPos = corners[i].fPos;
    out[i].Position = {corners[i].x, corners[i].y, 0.0f};
    out[i].Texture = {corners[i].s, corners[i].t, 1.0f};
  }
  return 1;
}

void qv_grid::FillLattice(SQVWarpGrid& grid) noexcept {
  const uint64_t rows = grid.qPtRows;
  const uint64_t cols = grid.qPtCols;
  for (uint64_t r = 0; r < rows; ++r) {
    const float v = static_cast<float>(r) / static_cast<float>(rows - 1);
    for (uint64_t c = 0; c < cols; ++c) {
      const float u = static_cast<float>(c) / static_cast<float>(cols - 1);
      SQVVCPoint& p = grid.points[r * cols + c];
      p = SQVVCPoint{};
      p.fPos = LatticeBorder(r, c, rows, cols);
      p.Position = {u - 0.5f, 0.5f - v, 0.0f};
      p.Texture = {u, v, 1.0f};
    }
  }
}
