#include "core/records/optics/QVAbsentMapValues.h"

#include <algorithm>
#include <cstring>
#include <vector>

int32_t QVFillAbsentMapValues(SQVImgBuffer& map, float threshold, float newFlag) noexcept {
  const SQVImgFormat& f = map.fmt;
  SQVImgFrame* frame = map.GetFrame(0);
  if (f.tImage != kQVImgFloatBGR || f.tChannel != kQVChnF32 || f.ChnPerPx < 3 || f.Width < 2 || f.Height < 2 ||
      f.IsConsistent() != 1 || frame == nullptr || frame->IsAllocated() != 1 ||
      frame->qBytes < static_cast<uint32_t>(f.BytPerBm)) {
    return 0;
  }
  const int32_t W = f.Width;
  const int32_t H = f.Height;
  const size_t stride = static_cast<size_t>(f.BytPerLn);
  const int32_t channels = f.ChnPerPx;
  auto cell = [&](int32_t x, int32_t y) {
    return reinterpret_cast<float*>(frame->pData + static_cast<size_t>(y) * stride) +
           static_cast<size_t>(x) * static_cast<size_t>(channels);
  };

  // A cell left unfilled at its visit can only change once a neighbour
  // changes after that visit: in its own or an adjacent row later in the same
  // pass, or in the row above earlier in the next pass. So a row needs a
  // visit when it or a neighbouring row changed in the previous pass, or the
  // row above changed in this one.
  std::vector<uint8_t> changedBefore;
  std::vector<uint8_t> changedNow;
  try {
    changedBefore.assign(static_cast<size_t>(H), 1);
    changedNow.assign(static_cast<size_t>(H), 0);
  } catch (...) {
    return 0;
  }
  bool any = true;
  while (any) {
    any = false;
    for (int32_t y = 0; y < H; ++y) {
      const bool visit = changedBefore[y] != 0 || (y > 0 && (changedBefore[y - 1] != 0 || changedNow[y - 1] != 0)) ||
                         (y + 1 < H && changedBefore[y + 1] != 0);
      if (!visit) continue;
      for (int32_t x = 0; x < W; ++x) {
        float* c = cell(x, y);
        if (!(c[2] <= threshold)) continue;
        int32_t count = 0;
        double sx = 0.0, sy = 0.0;
        for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
          if (ny < 0 || ny >= H) continue;
          for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
            if (nx < 0 || nx >= W || (nx == x && ny == y)) continue;
            const float* n = cell(nx, ny);
            if (n[2] > threshold) {
              ++count;
              sx += n[0];
              sy += n[1];
            }
          }
        }
        if (count < 2) continue;
        // A change is a change of bits: refilling a cell with what it holds
        // (a new flag not above the threshold) must let the passes end.
        const float filled[3] = {static_cast<float>(sx / count), static_cast<float>(sy / count), newFlag};
        if (std::memcmp(c, filled, sizeof filled) == 0) continue;
        std::memcpy(c, filled, sizeof filled);
        changedNow[y] = 1;
        any = true;
      }
    }
    changedBefore.swap(changedNow);
    std::fill(changedNow.begin(), changedNow.end(), uint8_t{0});
  }
  return 1;
}
