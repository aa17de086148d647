#pragma once
// State shared by a rig and the camera feeds opened on it (internal). Feeds
// hold it through shared ownership, so a feed stays usable after its rig is
// gone.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/CameraFeed.h"
#include "sim/RigModel.h"
#include "sim/WorkerPool.h"

namespace sim {

struct PresentedImage {
  int64_t time = 0;
  int64_t frameNumber = 0;
  std::shared_ptr<const std::vector<uint8_t>> pixels;  // BGRA8, tightly packed
};

struct Timeline {
  std::deque<PresentedImage> images;  // in present-time order
  // Older images were let go: the first kept one also stands for the time before it.
  bool trimmed = false;
};

// The camera values that the capture layer's controls change.
struct CameraSettings {
  double exposure = 20;  // ms
  double gain = 1;
  std::array<double, 3> whiteBalance{1, 1, 1};  // red, green, blue
  std::array<bool, kControlCount> automatic{};
};

struct RigState {
  explicit RigState(int32_t threads) : pool(threads) {}

  WorkerPool pool;
  std::mutex updateMutex;  // one scene update at a time
  mutable std::mutex mutex;
  std::shared_ptr<const RigModel> model;
  std::vector<Timeline> timelines;
  CameraSettings settings;
  int64_t operatorBuilds = 0;
};

CameraSettings SettingsFromScene(const Scene& scene);

}  // namespace sim
