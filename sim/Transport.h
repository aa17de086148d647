#pragma once
// The light-transport operator of one camera (internal): for every camera
// pixel, the projector pixels whose light it receives and with what weight.
// Stored as compressed rows, one row per camera pixel, and rebuilt only when a
// pose, size or lens changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/DeviceModel.h"
#include "sim/Scene.h"
#include "sim/Surface.h"
#include "sim/WorkerPool.h"

namespace sim {

struct TransportEntry {
  // Projector number in the top bits, the projector pixel's index below.
  uint32_t key;
  float weight;
};
static_assert(sizeof(TransportEntry) == 8);

inline constexpr int kPixelBits = 26;
inline constexpr uint32_t kPixelMask = (uint32_t{1} << kPixelBits) - 1;
static_assert(limits::kMaxProjectorPixels <= (int64_t{1} << kPixelBits));
static_assert(limits::kMaxProjectors <= (1 << (32 - kPixelBits)));
// A camera pixel holds at most one entry per sub-sample and projector.
static_assert(limits::kMaxSubsamples * limits::kMaxSubsamples * limits::kMaxProjectors <= 0xffff);

// What one projector shows during an exposure: up to a few images with their
// time shares, each as its BGRA8 pixels and a table from 8-bit level to the
// camera's linear signal (already scaled by the share, exposure, gain and
// white balance).
struct ProjectorSource {
  struct Segment {
    const uint8_t* pixels = nullptr;  // BGRA8, tightly packed; never null (see stride)
    uint32_t stride = 4;              // bytes per pixel index; 0 repeats one black pixel
    float lut[3][256];                // blue, green, red
  };
  std::vector<Segment> segments;
};

class Transport {
 public:
  static std::shared_ptr<const Transport> Build(const Scene& scene, const Surface& surface,
                                                const DeviceModel& camera,
                                                const std::vector<DeviceModel>& projectors, WorkerPool& pool);

  int32_t Width() const noexcept { return width_; }
  int32_t Height() const noexcept { return height_; }
  size_t EntryCount() const noexcept { return entries_.size(); }
  size_t MemoryBytes() const noexcept;

  // The linear signal of one camera row, in blue, green, red order, 3 floats
  // per pixel; `room` is the ambient light's signal per channel on a surface
  // of albedo 1 (0 skips it).
  void Gather(int32_t row, const std::vector<ProjectorSource>& sources, const float room[3],
              float* out) const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  // Entries of camera row y start at lineStart_[y]; within it, pixel x has
  // rowLength_[x] entries after those of the pixels before it.
  std::vector<uint64_t> lineStart_;
  std::vector<uint16_t> rowLength_;
  std::vector<TransportEntry> entries_;
  std::vector<float> ambient_;  // share of each pixel that sees the screen, times albedo and vignetting
};

}  // namespace sim
