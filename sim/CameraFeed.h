#pragma once
// The simulated camera as a capture device: the thin interface the simulated
// backend of platform/capture drives. Its streaming thread calls FrameAt with
// the platform's clock; tests pass fixed times. All times are in 100-ns units.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/Image.h"

namespace sim {

struct RigState;

struct CaptureMode {
  int32_t width = 0;
  int32_t height = 0;
  PixelFormat format = PixelFormat::kBGRA8;
  int64_t frameInterval = 0;  // 100-ns units
  friend bool operator==(const CaptureMode&, const CaptureMode&) = default;
};

// The camera properties the capture layer exposes. Values are integers as the
// capture layer holds them: exposure in microseconds, gain in hundredths,
// white-balance gains in thousandths. The automatic flag is only held for the
// caller: the rig has no automatic exposure.
enum class Control : int32_t {
  kExposure = 0,
  kGain = 1,
  kWhiteBalanceRed = 2,
  kWhiteBalanceGreen = 3,
  kWhiteBalanceBlue = 4,
};
inline constexpr int32_t kControlCount = 5;

struct ControlState {
  bool supported = false;
  int32_t value = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 1;
  int32_t defaultValue = 0;
  bool automatic = false;
};

// One projector image a camera frame was rendered from.
struct FrameSource {
  int32_t projector = 0;
  int64_t frameNumber = -1;  // -1: nothing presented yet (the projector showed black)
  int64_t presentTime = 0;
  double share = 1;  // part of the exposure it was shown for
};

struct CameraFrame {
  Image image;   // in the feed's mode
  Image linear;  // F32x3, blue, green, red; full scale 1.0; before response, clipping and quantisation
  int64_t sampleTime = 0;
  int64_t frameNumber = 0;  // floor(sampleTime / frame interval)
  int64_t latency = 0;      // true latency of this frame: end of exposure to sample time
  std::vector<FrameSource> sources;
};

class CameraFeed {
 public:
  ~CameraFeed();
  CameraFeed(const CameraFeed&) = delete;
  CameraFeed& operator=(const CameraFeed&) = delete;

  int32_t Id() const noexcept { return id_; }
  // The modes of the camera as the scene described it when the feed was
  // opened; reopen the camera after a scene update that changes its size or
  // frame rate.
  const std::vector<CaptureMode>& Modes() const noexcept { return modes_; }
  int32_t Mode() const;
  // 1 done, -2 for an index out of range.
  int32_t SetMode(int32_t index);
  // The linear image costs a pass over the frame; the capture path turns it off.
  void SetLinearOutput(bool enabled);

  // Renders what the camera delivers at `captureTime`: the light of the
  // exposure window ending latency (plus jitter) earlier. Fills the image, the
  // sample time (= captureTime), the true latency and the provenance.
  // 1 done, -2 failed (out of memory).
  int32_t FrameAt(int64_t captureTime, CameraFrame& out);

  // 1 done, -2 for a value out of range or an unknown control (nothing changes).
  int32_t SetControl(Control control, int32_t value, bool automatic);
  ControlState GetControl(Control control) const;

 private:
  friend class Rig;
  CameraFeed(std::shared_ptr<RigState> state, int32_t id, std::vector<CaptureMode> modes);

  std::shared_ptr<RigState> state_;
  int32_t id_;
  std::vector<CaptureMode> modes_;
  mutable std::mutex mutex_;  // one frame at a time per feed
  int32_t mode_ = 0;
  bool linear_ = true;
  std::vector<float> scratch_[2];
};

}  // namespace sim
