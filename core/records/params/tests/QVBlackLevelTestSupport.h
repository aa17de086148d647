#pragma once
// Building overlap contour sets and reading black-level maps for the tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/records/params/QVOverlapContourSet.h"
#include "core/records/params/tests/QVContourTestSupport.h"

namespace qv_blacklevel_test {

// A set over w x h whose mains main contours and seconds secondary contours
// each cover the whole image space, colour 1.0.
inline int SetWithFullContours(SQVOverlapContourSet& set, int32_t w, int32_t h, int mains, int seconds,
                               int32_t fParam) {
  SQVContourGroups groups;
  if (groups.Setup(w, h) != 1) return 0;
  const qv_contour_test::Pixels corners = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
  for (int i = 0; i < mains; ++i) qv_contour_test::AddGroup(groups, corners, kQVContourClosed | kQVContourMain);
  for (int i = 0; i < seconds; ++i) qv_contour_test::AddGroup(groups, corners, kQVContourClosed);
  const int r = set.SetContours(groups, 0);
  set.fParam = fParam;
  return r;
}

// Every float sample of frame index, row by row, without padding.
inline std::vector<float> Samples(const SQVImgBuffer& image, int32_t index) {
  const SQVImgFormat& f = image.fmt;
  const SQVImgFrame* frame = image.frames[index];
  const size_t rowFloats = static_cast<size_t>(f.Width) * static_cast<size_t>(f.ChnPerPx);
  std::vector<float> out(rowFloats * static_cast<size_t>(f.Height));
  for (int32_t y = 0; y < f.Height; ++y) {
    std::memcpy(out.data() + rowFloats * static_cast<size_t>(y),
                frame->pData + static_cast<size_t>(y) * static_cast<size_t>(f.BytPerLn), rowFloats * sizeof(float));
  }
  return out;
}

// The box mean by its definition: every window summed afresh.
inline std::vector<float> NaiveBox(const std::vector<float>& src, int32_t w, int32_t h, int32_t ch, int32_t b) {
  std::vector<float> out(src.size());
  for (int32_t i = 0; i < h; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      for (int32_t c = 0; c < ch; ++c) {
        double sum = 0.0;
        int count = 0;
        for (int32_t r = std::max(0, i - b); r <= std::min(h - 1, i + b); ++r) {
          for (int32_t k = std::max(0, j - b); k <= std::min(w - 1, j + b); ++k) {
            sum += src[static_cast<size_t>((r * w + k) * ch + c)];
            ++count;
          }
        }
        out[static_cast<size_t>((i * w + j) * ch + c)] = static_cast<float>(sum / count);
      }
    }
  }
  return out;
}

// The state Reset leaves.
inline bool IsEmptySet(const SQVOverlapContourSet& set) {
  const SQVOverlapContourSetPlain defaults;
  return std::memcmp(static_cast<const SQVOverlapContourSetPlain*>(&set), &defaults, sizeof defaults) == 0 &&
         set.contours.bInit == 0 && set.contours.points.count == 0 && set.contours.groups.count == 0;
}

}  // namespace qv_blacklevel_test
