#include "core/records/params/QVDisplayHomography.h"

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVWarpGrid.h"

using platform::xml::Node;

namespace {

constexpr int kMatrixEntries = 9;
// Thinning of the correspondences: every 101st candidate is taken.
constexpr int32_t kTakeEvery = 100;
// Below this many valid pixels the fallback takes every one.
constexpr int64_t kTakeAllBelow = 10000;
// A candidate within this many display pixels of the display's edge, or
// this many map pixels of the map's edge, counts as an edge pixel.
constexpr int64_t kDisplayEdge = 20;
constexpr int32_t kMapEdge = 5;

std::string MatrixName(int index) { return "_HomoMat3x3" + std::to_string(index); }

// Fits src -> dst with all points and stores the matrix. False when OpenCV
// gives nothing usable or throws.
bool FindHomography(const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst,
                    float (&out)[kMatrixEntries]) noexcept {
  try {
    const cv::Mat h = cv::findHomography(src, dst, 0, kQVHomographyReprojThreshold);
    if (h.empty() || h.rows != 3 || h.cols != 3) return false;
    cv::Mat asDouble;
    h.convertTo(asDouble, CV_64F);
    float fitted[kMatrixEntries];
    for (int i = 0; i < kMatrixEntries; ++i) {
      fitted[i] = static_cast<float>(asDouble.at<double>(i / 3, i % 3));
      if (!std::isfinite(fitted[i])) return false;
    }
    for (int i = 0; i < kMatrixEntries; ++i) out[i] = fitted[i];
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A float map of at least three channels per pixel with a valid format.
bool IsFloatMap(const SQVImgFormat& f) noexcept {
  return f.IsValid() == 1 && f.tChannel == kQVChnF32 && f.ChnPerPx >= 3;
}

// The frame holds a whole image of its format.
bool HoldsImage(const SQVImgFrame* frame, const SQVImgFormat& f) noexcept {
  return frame != nullptr && frame->pData != nullptr && f.BytPerBm > 0 &&
         frame->qBytes >= static_cast<uint32_t>(f.BytPerBm);
}

const float* PixelRow(const SQVImgFrame* frame, const SQVImgFormat& f, int32_t row) noexcept {
  return reinterpret_cast<const float*>(frame->pData + static_cast<size_t>(row) * static_cast<size_t>(f.BytPerLn));
}

// One map value scaled to a display extent, truncated and taken as
// unsigned, lies within kDisplayEdge pixels of either end of that extent.
bool NearDisplayEdge(float value, int32_t extent) noexcept {
  const double scaled = std::trunc(static_cast<double>(extent) * static_cast<double>(value));
  // Out of 32-bit range (or NaN): not near the display at all.
  if (!(scaled >= -2147483648.0 && scaled < 4294967296.0)) return false;
  const int64_t u = static_cast<int64_t>(static_cast<uint32_t>(static_cast<int64_t>(scaled)));
  return u < kDisplayEdge || (u >= int64_t{extent} - kDisplayEdge && u < extent);
}

}  // namespace

void SQVDisplayHomography::Reset() noexcept { *this = SQVDisplayHomography{}; }

int SQVDisplayHomography::ReadXml(Node element) {
  Reset();
  if (element.IsNull()) return 0;
  bFilled = element.AttributeInt32("_bFilled").value_or(bFilled);
  dispStartX = element.AttributeDouble("dispStartX").value_or(0.0);
  dispStartY = element.AttributeDouble("dispStartY").value_or(0.0);
  dispScaleX = element.AttributeDouble("dispScaleX").value_or(1.0);
  dispScaleY = element.AttributeDouble("dispScaleY").value_or(1.0);
  for (int i = 0; i < kMatrixEntries; ++i) HomoMat[i] = element.AttributeFloat(MatrixName(i)).value_or(0.0f);
  return 1;
}

int SQVDisplayHomography::WriteXml(Node element) const {
  if (!element.IsElement()) return 0;
  if (!element.SetAttributeInt32("_bFilled", bFilled) || !element.SetAttributeDouble("dispStartX", dispStartX) ||
      !element.SetAttributeDouble("dispStartY", dispStartY) || !element.SetAttributeDouble("dispScaleX", dispScaleX) ||
      !element.SetAttributeDouble("dispScaleY", dispScaleY)) {
    return -1;
  }
  for (int i = 0; i < kMatrixEntries; ++i) {
    if (!element.SetAttributeFloat(MatrixName(i), HomoMat[i])) return -1;
  }
  return 1;
}

int SQVDisplayHomography::Fit(const CQVArrayT<SQVVCPoint>& points) noexcept {
  if (points.count < 4) return 0;
  if (bFilled != 0) Reset();
  float fitted[kMatrixEntries];
  try {
    std::vector<cv::Point2f> src;
    std::vector<cv::Point2f> dst;
    src.reserve(points.count);
    dst.reserve(points.count);
    for (uint64_t i = 0; i < points.count; ++i) {
      const SQVVCPoint& p = points[i];
      src.emplace_back(p.Position.X, p.Position.Y);
      dst.emplace_back(p.Texture.X, p.Texture.Y);
    }
    if (!FindHomography(src, dst, fitted)) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  Reset();
  for (int i = 0; i < kMatrixEntries; ++i) HomoMat[i] = fitted[i];
  bFilled = 1;
  return 1;
}

int SQVDisplayHomography::FitFromMaps(const SQVImgBuffer* const* maps, int32_t count, int32_t dispW, int32_t dispH,
                                      float threshold) noexcept {
  if (maps == nullptr || count < 1 || dispW < 1 || dispH < 1) return 0;
  if (bFilled != 0) Reset();

  // Every map is a type-6 map of the first map's size whose first frame
  // holds the whole image: the scan below indexes all of them alike.
  std::vector<const SQVImgFrame*> frames;
  const SQVImgBuffer* first = maps[0];
  if (first == nullptr) return -1;
  const SQVImgFormat& f0 = first->fmt;
  try {
    frames.resize(static_cast<size_t>(count));
  } catch (const std::exception&) {
    return -1;
  }
  for (int32_t k = 0; k < count; ++k) {
    const SQVImgBuffer* map = maps[k];
    if (map == nullptr) return -1;
    const SQVImgFormat& f = map->fmt;
    if (f.tImage != kQVImgFloatBGR || !IsFloatMap(f) || f.Width != f0.Width || f.Height != f0.Height ||
        f.ChnPerPx != f0.ChnPerPx || f.BytPerLn != f0.BytPerLn) {
      return -1;
    }
    frames[static_cast<size_t>(k)] = map->GetFrame(0);
    if (!HoldsImage(frames[static_cast<size_t>(k)], f)) return -1;
  }

  const int32_t w = f0.Width;
  const int32_t h = f0.Height;
  const int32_t c = f0.ChnPerPx;
  float fitted[kMatrixEntries];
  try {
    std::vector<cv::Point2f> src;
    std::vector<cv::Point2f> dst;
    src.reserve(100);
    dst.reserve(100);
    int64_t valid = 0;
    int32_t counter = 0;
    const auto take = [&](const float* px, int32_t row, int32_t col) {
      src.emplace_back(px[0], px[1]);
      dst.emplace_back(static_cast<float>(col) / static_cast<float>(w), static_cast<float>(row) / static_cast<float>(h));
    };
    const auto thinned = [&counter]() {
      if (counter == kTakeEvery) {
        counter = 0;
        return true;
      }
      ++counter;
      return false;
    };

    for (int32_t row = 0; row < h; ++row) {
      const float* line = PixelRow(frames[0], f0, row);
      for (int32_t col = 0; col < w; ++col) {
        const float* px = line + static_cast<size_t>(col) * static_cast<size_t>(c);
        if (!(px[2] > threshold)) continue;
        ++valid;
        bool candidate = count == 1;
        for (int32_t k = 1; !candidate && k < count; ++k) {
          const float* other = PixelRow(frames[static_cast<size_t>(k)], f0, row) + static_cast<size_t>(col) * c;
          candidate = other[2] > threshold;
        }
        if (!candidate) {
          candidate = NearDisplayEdge(px[0], dispW) || NearDisplayEdge(px[1], dispH) || row < kMapEdge ||
                      row >= h - kMapEdge || col < kMapEdge || col >= w - kMapEdge;
        }
        if (candidate && thinned()) take(px, row, col);
      }
    }

    if (src.size() < 4) {
      if (valid < 4) return -1;
      src.clear();
      dst.clear();
      counter = 0;
      const bool all = valid < kTakeAllBelow;
      for (int32_t row = 0; row < h; ++row) {
        const float* line = PixelRow(frames[0], f0, row);
        for (int32_t col = 0; col < w; ++col) {
          const float* px = line + static_cast<size_t>(col) * static_cast<size_t>(c);
          if (!(px[2] > threshold)) continue;
          if (all || thinned()) take(px, row, col);
        }
      }
    }
    if (src.size() < 4 || !FindHomography(src, dst, fitted)) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  Reset();
  for (int i = 0; i < kMatrixEntries; ++i) HomoMat[i] = fitted[i];
  bFilled = 1;
  return 1;
}

int SQVDisplayHomography::FillMap(const SQVImgBuffer* map, SQVImgFrame* mapFrame, const SQVImgBuffer* weight,
                                  const SQVImgFrame* weightFrame, float threshold, float xOffset,
                                  float yOffset) const noexcept {
  if (bFilled == 0 || map == nullptr || mapFrame == nullptr || weight == nullptr || weightFrame == nullptr) return 0;
  const SQVImgFormat& fm = map->fmt;
  const SQVImgFormat& fw = weight->fmt;
  if (!IsFloatMap(fm) || !IsFloatMap(fw)) return 0;
  // Both images are walked with the map's size.
  if (fw.Width != fm.Width || fw.Height != fm.Height) return 0;
  if (!HoldsImage(mapFrame, fm) || !HoldsImage(weightFrame, fw)) return 0;

  const int32_t width = fm.Width;
  const int32_t height = fm.Height;
  const size_t cm = static_cast<size_t>(fm.ChnPerPx);
  const size_t cw = static_cast<size_t>(fw.ChnPerPx);
  const double stepX = dispScaleX / width;
  const double stepY = dispScaleY / height;
  double m[kMatrixEntries];
  for (int i = 0; i < kMatrixEntries; ++i) m[i] = HomoMat[i];
  for (int32_t i = 0; i < height; ++i) {
    float* out = reinterpret_cast<float*>(mapFrame->pData + static_cast<size_t>(i) * static_cast<size_t>(fm.BytPerLn));
    const float* wt = PixelRow(weightFrame, fw, i);
    const double y = i * stepY + dispStartY;
    for (int32_t j = 0; j < width; ++j, out += cm, wt += cw) {
      if (wt[2] < threshold) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
        continue;
      }
      const double x = j * stepX + dispStartX;
      const double px = m[0] * x + m[1] * y + m[2];
      const double py = m[3] * x + m[4] * y + m[5];
      const double pw = m[6] * x + m[7] * y + m[8];
      if (pw != 0.0) {
        out[0] = static_cast<float>(px / pw + xOffset);
        out[1] = static_cast<float>(py / pw + yOffset);
      } else {
        out[0] = 1.0f + xOffset;
        out[1] = 1.0f + yOffset;
      }
      out[2] = 1.0f;
    }
  }
  return 1;
}

int SQVDisplayHomography::FillMapFrame(SQVImgBuffer* map, int32_t mapIndex, const SQVImgBuffer* weight,
                                       int32_t weightIndex, float threshold, float xOffset,
                                       float yOffset) const noexcept {
  SQVImgFrame* mapFrame = map != nullptr ? map->GetFrame(mapIndex) : nullptr;
  const SQVImgFrame* weightFrame = weight != nullptr ? weight->GetFrame(weightIndex) : nullptr;
  if (bFilled == 0 || mapFrame == nullptr || weightFrame == nullptr) {
    if (mapFrame != nullptr) mapFrame->tFill = 0;
    return 0;
  }
  const int result = FillMap(map, mapFrame, weight, weightFrame, threshold, xOffset, yOffset);
  mapFrame->tFill = result == 1 ? 1 : 0;
  return result;
}

int SQVDisplayHomography::ProjectPoint(float* out, const float* in) const noexcept {
  if (bFilled == 0 || out == nullptr || in == nullptr) return 0;
  const float x = in[0];
  const float y = in[1];
  const float z = in[2];
  for (int r = 0; r < 3; ++r) out[r] = HomoMat[3 * r] * x + HomoMat[3 * r + 1] * y + HomoMat[3 * r + 2] * z;
  if (out[2] == 0.0f) return 0;
  out[0] /= out[2];
  out[1] /= out[2];
  out[2] = 1.0f;
  return 1;
}
