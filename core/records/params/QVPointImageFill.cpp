#include "core/records/params/QVPointImageFill.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVDisplayHomography.h"
#include "core/records/params/QVPointImageAccess.h"
#include "core/runtime/base/QVMem.h"

bool SQVPointImageView::Open(const SQVImgFormat& format, const SQVImgFrame* frame) noexcept {
  *this = SQVPointImageView{};
  if (format.IsValid() != 1 || format.tImage != kQVImgVCPoint || format.tChannel != kQVChnVCPoint)
    return false;
  if (frame == nullptr || frame->tFill < 0 || frame->pData == nullptr || frame->ppRows == nullptr)
    return false;
  const int64_t rowBytes = int64_t{format.Width} * kQVVCPointSize;
  if (format.BytPerLn < rowBytes || int64_t{format.BytPerLn} * format.Height > format.BytPerBm ||
      frame->qBytes < static_cast<uint32_t>(format.BytPerBm) ||
      frame->qRows < static_cast<uint32_t>(format.Height)) {
    return false;
  }
  data = frame->pData;
  bytesPerLine = format.BytPerLn;
  width = format.Width;
  height = format.Height;
  return true;
}

int QVFitPointHomography(const float* src, const float* dst, int32_t n, double h[9]) noexcept {
  if (src == nullptr || dst == nullptr || n < 4) return 0;
  try {
    // The points are wrapped, not copied.
    const cv::Mat from(n, 1, CV_32FC2, const_cast<float*>(src));
    const cv::Mat to(n, 1, CV_32FC2, const_cast<float*>(dst));
    const cv::Mat fitted = cv::findHomography(from, to, 0, kQVHomographyReprojThreshold);
    if (fitted.empty() || fitted.rows != 3 || fitted.cols != 3) return 0;
    cv::Mat asDouble;
    fitted.convertTo(asDouble, CV_64F);
    double values[9];
    for (int i = 0; i < 9; ++i) {
      values[i] = asDouble.at<double>(i / 3, i % 3);
      if (!std::isfinite(values[i])) return 0;
    }
    std::copy(values, values + 9, h);
    return 1;
  } catch (const std::exception&) {
    return -1;
  }
}

namespace {

// One collected neighbour: the point and the ring it was found in.
struct SQVRingPoint {
  const SQVVCPoint* point;
  int32_t ring;
};

// Everything a hole filling works with, released on every way out.
struct SQVHoleFillWork {
  SQVImgBuffer mask;
  CQVArrayT<SQVRingPoint> lists[4];
  CQVArrayT<float> src;
  CQVArrayT<float> dst;
};

// The search around one candidate (g, t) of a W x H point image.
class CQVHoleSearch {
 public:
  CQVHoleSearch(const SQVPointImageView& view, const uint8_t* const* state, int32_t a) noexcept
      : view_(view), state_(state), a_(a) {}

  // Collects the quadrant's valid neighbours into list. False when the list
  // could not grow.
  bool Quadrant(int quadrant, int32_t g, int32_t t, CQVArrayT<SQVRingPoint>& list) const noexcept {
    const int32_t lastRow = view_.height - 1;
    const int32_t lastCol = view_.width - 1;
    // Whether the quadrant is searched at all.
    switch (quadrant) {
      case 0:
        if (g < 2) return true;
        break;
      case 1:
        if (t >= lastCol) return true;
        break;
      case 2:
        if (t < 2) return true;
        break;
      default:
        if (g >= lastRow) return true;
        break;
    }
    for (int32_t k = 1;; ++k) {
      // The ring's new row and new column; out of bounds means that
      // direction has stopped growing.
      const bool up = quadrant < 2;
      const bool left = quadrant == 0 || quadrant == 2;
      const int32_t row = up ? g - k : g + k;
      const int32_t col = left ? t - k : t + k;
      const bool rowIn = row >= 1 && row <= lastRow;
      const bool colIn = col >= 1 && col <= lastCol;
      if (!rowIn && !colIn) return true;
      int32_t rowC0 = 0, rowC1 = 0, colR0 = 0, colR1 = 0;
      switch (quadrant) {
        case 0:  // up-left
          rowC0 = t - k;
          rowC1 = t;
          colR0 = g - k + 1;
          colR1 = g - 1;
          break;
        case 1:  // up-right
          rowC0 = t + 1;
          rowC1 = t + k;
          colR0 = g - k + 1;
          colR1 = g;
          break;
        case 2:  // down-left
          rowC0 = t - k;
          rowC1 = t - 1;
          colR0 = g;
          colR1 = g + k - 1;
          break;
        default:  // down-right
          rowC0 = t;
          rowC1 = t + k;
          colR0 = g + 1;
          colR1 = g + k - 1;
          break;
      }
      if (rowIn) {
        for (int32_t c = std::max(rowC0, 1); c <= std::min(rowC1, lastCol); ++c) {
          if (!Take(row, c, k, list)) return false;
        }
      }
      if (colIn) {
        for (int32_t r = std::max(colR0, 1); r <= std::min(colR1, lastRow); ++r) {
          if (!Take(r, col, k, list)) return false;
        }
      }
      if (list.count >= static_cast<uint64_t>(a_)) return true;
    }
  }

 private:
  bool Take(int32_t r, int32_t c, int32_t ring, CQVArrayT<SQVRingPoint>& list) const noexcept {
    if (state_[r][c] <= 200) return true;
    const SQVRingPoint entry{&view_.At(r, c), ring};
    return list.Append(&entry) != nullptr;
  }

  const SQVPointImageView& view_;
  const uint8_t* const* state_;
  int32_t a_;
};

// Whether an interior 4-neighbour of (g, t) was valid at the pass's start.
bool HasValidNeighbour(const uint8_t* const* state, int32_t g, int32_t t, int32_t lastRow,
                       int32_t lastCol) noexcept {
  return (t - 1 >= 1 && state[g][t - 1] > 200) || (t + 1 <= lastCol && state[g][t + 1] > 200) ||
         (g - 1 >= 1 && state[g - 1][t] > 200) || (g + 1 <= lastRow && state[g + 1][t] > 200);
}

}  // namespace

int QVFillPointImageHoles(SQVImgBuffer* pointImage, int32_t a, int32_t b) noexcept {
  if (pointImage == nullptr || pointImage->IsValid() != 1 || b < 1 || a < 0) return -1;
  SQVPointImageView view;
  if (!view.Open(pointImage->fmt, pointImage->GetFrame(0))) return -1;
  const int32_t W = view.width;
  const int32_t H = view.height;
  const int32_t lastRow = H - 1;
  const int32_t lastCol = W - 1;

  SQVHoleFillWork work;
  SQVImgFormat maskFormat;
  if (maskFormat.Init(W, H, kQVImgGray, "hole mask", 2, 0, 0, 0) != 1 ||
      work.mask.Create(&maskFormat, 1) != 1) {
    return -1;
  }
  uint8_t* const* before = work.mask.GetFrame(0)->ppRows;
  uint8_t* const* after = work.mask.GetFrame(1)->ppRows;

  int64_t invalid = 0;
  int64_t valid = 0;
  for (int32_t g = 1; g <= lastRow; ++g) {
    for (int32_t t = 1; t <= lastCol; ++t) {
      if (QVIsValidPoint(view.At(g, t))) {
        before[g][t] = kQVHoleValid;
        ++valid;
      } else {
        before[g][t] = kQVHoleOpen;
        ++invalid;
      }
    }
  }
  if (invalid == 0) return 1;
  if (valid < 4) return 0;

  // Room for 2a + 5 entries, but never more than the image has points.
  const uint64_t room =
      std::min<uint64_t>(2 * static_cast<uint64_t>(a) + 5, static_cast<uint64_t>(W) * H + 5);
  for (auto& list : work.lists) {
    if (list.SetCapacity(room, false) != 1) return -1;
  }

  const auto maskBytes = static_cast<size_t>(work.mask.fmt.BytPerBm);
  const CQVHoleSearch search(view, before, a);
  for (int32_t passes = 0;;) {
    std::memcpy(after[0], before[0], maskBytes);
    int64_t candidates = 0;
    for (int32_t g = 1; g <= lastRow; ++g) {
      for (int32_t t = 1; t <= lastCol; ++t) {
        if (before[g][t] != kQVHoleOpen || !HasValidNeighbour(before, g, t, lastRow, lastCol)) continue;
        ++candidates;
        uint64_t n = 0;
        for (int q = 0; q < 4; ++q) {
          work.lists[q].count = 0;
          if (!search.Quadrant(q, g, t, work.lists[q])) return -1;
          n += work.lists[q].count;
        }
        SQVVCPoint& point = view.At(g, t);
        if (n <= 3) {
          after[g][t] = kQVHoleFailed;
          continue;
        }
        if (n > static_cast<uint64_t>(INT32_MAX / 2) || work.src.SetCount(2 * n) != 1 ||
            work.dst.SetCount(2 * n) != 1) {
          return -1;
        }
        float* s = work.src.buffer;
        float* d = work.dst.buffer;
        for (const auto& list : work.lists) {
          for (uint64_t i = 0; i < list.count; ++i) {
            const SQVVCPoint& p = *list.buffer[i].point;
            *s++ = p.Position.X;
            *s++ = p.Position.Y;
            *d++ = p.Texture.X;
            *d++ = p.Texture.Y;
          }
        }
        double h[9];
        const int fitted = QVFitPointHomography(work.src.buffer, work.dst.buffer, static_cast<int32_t>(n), h);
        if (fitted < 0) return -1;
        const double x = static_cast<double>(point.Position.X);
        const double y = static_cast<double>(point.Position.Y);
        const double w = h[6] * x + h[7] * y + h[8];
        if (fitted == 0 || w == 0.0) {
          after[g][t] = kQVHoleFailed;
          continue;
        }
        point.Texture.X = static_cast<float>((h[0] * x + h[1] * y + h[2]) / w);
        point.Texture.Y = static_cast<float>((h[3] * x + h[4] * y + h[5]) / w);
        point.Texture.Z = 0.0f;
        point.fUse |= kQVVCValid;
        after[g][t] = kQVHoleValid;
      }
    }
    ++passes;
    if (candidates == 0) break;
    std::memcpy(before[0], after[0], maskBytes);
    if (passes > b) break;
  }
  return 1;
}

void SQVPointHomography::ReleaseMatrices() noexcept {
  QVFreeMem(src);
  QVFreeMem(dst);
  QVFreeMem(H);
  src = nullptr;
  dst = nullptr;
  H = nullptr;
  capacity = 0;
}

void SQVPointHomography::Release() noexcept {
  ReleaseMatrices();
  points.Release();
}

int SQVPointHomography::Allocate(uint32_t n) noexcept {
  ReleaseMatrices();
  if (n == 0) return 1;
  const size_t pairBytes = size_t{2} * n * sizeof(float);
  src = reinterpret_cast<float*>(QVAllocMem(pairBytes));
  dst = reinterpret_cast<float*>(QVAllocMem(pairBytes));
  H = reinterpret_cast<float*>(QVAllocMem(9 * sizeof(float)));
  // The point array holds as many points as the matrices, not a count that
  // grows with every reallocation.
  points.count = 0;
  if (src == nullptr || dst == nullptr || H == nullptr || points.Extend(n) != 1) {
    Release();
    return 0;
  }
  std::fill(H, H + 9, 0.0f);
  capacity = n;
  return 1;
}

int SQVPointHomography::Fit(const CQVArrayT<SQVVCPoint>& controlPoints) noexcept {
  const uint64_t n = controlPoints.count;
  if (n < 4 || n > static_cast<uint64_t>(INT32_MAX / 2)) return 0;
  if (n != capacity && Allocate(static_cast<uint32_t>(n)) != 1) return 0;
  for (uint64_t i = 0; i < n; ++i) {
    const SQVVCPoint& p = controlPoints.buffer[i];
    src[2 * i] = p.Position.X;
    src[2 * i + 1] = p.Position.Y;
    dst[2 * i] = p.Texture.X;
    dst[2 * i + 1] = p.Texture.Y;
  }
  double h[9];
  if (QVFitPointHomography(src, dst, static_cast<int32_t>(n), h) != 1) {
    std::fill(H, H + 9, 0.0f);
    return 0;
  }
  for (int i = 0; i < 9; ++i) H[i] = static_cast<float>(h[i]);
  return 1;
}

int QVPointImageToControlPoints(CQVArrayT<SQVVCPoint>* out, const SQVImgFrame* frame,
                                const SQVImgFormat* format) noexcept {
  if (out == nullptr) return 0;
  out->count = 0;
  if (frame == nullptr || format == nullptr || frame->qBytes == 0 || frame->qRows == 0) return 0;
  SQVPointImageView view;
  if (!view.Open(*format, frame) || view.height < 2) return 0;
  uint64_t valid = 0;
  for (int32_t g = 1; g < view.height; ++g) {
    for (int32_t t = 1; t < view.width; ++t) valid += QVIsValidPoint(view.At(g, t)) ? 1 : 0;
  }
  if (valid == 0 || out->Extend(valid) != 1) return 0;
  SQVVCPoint* next = out->buffer;
  for (int32_t g = 1; g < view.height; ++g) {
    for (int32_t t = 1; t < view.width; ++t) {
      const SQVVCPoint& p = view.At(g, t);
      if (!QVIsValidPoint(p)) continue;
      SQVVCPoint c;
      c.Position = p.Position;
      c.Texture = p.Texture;
      *next++ = c;
    }
  }
  return 1;
}
