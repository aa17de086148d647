// Displacement fields between camera-to-projector maps: pixel by pixel, the
// direction and length from one map to another, and a map moved along such
// a field.

#include <cmath>
#include <cstring>

#include "core/records/params/QVDisplayCalib.h"

namespace {

constexpr float kValidAbove = 0.5f;
constexpr float kMinDistance = 0.0000001f;

struct MapPx {
  float x, y, v;
};
static_assert(sizeof(MapPx) == 12);

// The pixels of a map are walked as width x height runs of ChnPerPx floats;
// the pixel count and channel stride, or 0 for a map that cannot be walked.
uint64_t WalkablePixels(const SQVImgBuffer& image, uint64_t* stride) {
  const SQVImgFormat& f = image.fmt;
  if (f.tImage != kQVImgFloatBGR || f.Width <= 0 || f.Height <= 0 || f.ChnPerPx < 3) return 0;
  *stride = static_cast<uint64_t>(f.ChnPerPx);
  return static_cast<uint64_t>(f.Width) * static_cast<uint64_t>(f.Height);
}

// The frame's floats, when it holds at least pixels runs of stride floats.
float* FrameFloats(const SQVImgBuffer& image, int32_t index, uint64_t pixels, uint64_t stride) {
  const SQVImgFrame* frame = image.GetFrame(index);
  if (frame == nullptr || frame->pData == nullptr) return nullptr;
  uint64_t floats = 0;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(pixels, stride, &floats) || __builtin_mul_overflow(floats, sizeof(float), &bytes) ||
      static_cast<uint64_t>(frame->qBytes) < bytes) {
    return nullptr;
  }
  return reinterpret_cast<float*>(frame->pData);
}

MapPx Load(const float* p) {
  MapPx m;
  std::memcpy(&m, p, sizeof m);
  return m;
}

void Store(float* p, MapPx m) { std::memcpy(p, &m, sizeof m); }

}  // namespace

int QVComputeMapDisplacement(SQVImgBuffer* image, int32_t frameA, int32_t frameB) noexcept {
  if (image == nullptr) return 0;
  uint64_t stride = 0;
  const uint64_t pixels = WalkablePixels(*image, &stride);
  if (pixels == 0) return 0;
  float* a = FrameFloats(*image, frameA, pixels, stride);
  const float* b = FrameFloats(*image, frameB, pixels, stride);
  if (a == nullptr || b == nullptr) return 0;
  for (uint64_t i = 0; i < pixels; ++i, a += stride, b += stride) {
    const MapPx p = Load(a);
    const MapPx q = Load(b);
    if (p.v > kValidAbove && q.v > kValidAbove) {
      const float dx = p.x - q.x;
      const float dy = p.y - q.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      Store(a, d > kMinDistance ? MapPx{dx / d, dy / d, d} : MapPx{0.0f, 0.0f, kMinDistance});
    } else {
      Store(a, MapPx{0.0f, 0.0f, 0.0f});
    }
  }
  return 1;
}

int QVApplyMapDisplacement(SQVImgBuffer* image) noexcept {
  if (image == nullptr || image->frames.count < 2) return 0;
  uint64_t stride = 0;
  const uint64_t pixels = WalkablePixels(*image, &stride);
  if (pixels == 0) return 0;
  float* displacement = FrameFloats(*image, 0, pixels, stride);
  const float* map = FrameFloats(*image, 1, pixels, stride);
  if (displacement == nullptr || map == nullptr) return 0;
  for (uint64_t i = 0; i < pixels; ++i, displacement += stride, map += stride) {
    const MapPx p = Load(displacement);
    const MapPx q = Load(map);
    Store(displacement, q.v > kValidAbove ? MapPx{p.v * p.x + q.x, p.v * p.y + q.y, 1.0f} : MapPx{0.0f, 0.0f, 0.0f});
  }
  return 1;
}
