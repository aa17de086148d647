#pragma once
// The simulated projector-camera rig: a screen of known shape, projectors that
// show what virtual monitors present, and a camera that renders what they show,
// plus the ground truth every calibration is measured against.
//
// The rig never reads a clock: every time comes in as an argument, in 100-ns
// units. It is CPU-only and deterministic: a seed from the scene drives every
// random draw.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/CameraFeed.h"
#include "sim/GroundTruth.h"
#include "sim/Image.h"
#include "sim/Scene.h"

namespace sim {

struct RigState;

struct RigOptions {
  // Worker threads for precomputation, rendering and ground truth (the calling
  // thread counts as one); 0 uses one per hardware thread. Results do not
  // depend on it.
  int32_t threads = 0;
};

struct DesktopRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive
  friend bool operator==(const DesktopRect&, const DesktopRect&) = default;
};

// Thin interface for the virtual backend of platform/display: one output per
// projector, then the operator monitor.
struct DisplayOutput {
  std::string name;
  std::string identification;
  int32_t width = 0;
  int32_t height = 0;
  DesktopRect desktop;
  double refreshRate = 0;
  int32_t projector = -1;  // -1 for the operator monitor
};

// Thin interface for the simulated backend of platform/capture.
struct CameraDevice {
  int32_t id = 0;
  std::string name;
  std::string path;
  std::vector<CaptureMode> modes;
};

// The camera's published intrinsics, as a calibration of it would find them.
struct CameraIntrinsics {
  int32_t width = 0;
  int32_t height = 0;
  double fx = 0;
  double fy = 0;
  double cx = 0;
  double cy = 0;
  Lens lens;
};

class Rig {
 public:
  // Checks the scene and precomputes the transport operator. Returns null with
  // `*error` set when the scene is refused.
  static std::unique_ptr<Rig> Create(const Scene& scene, const RigOptions& options, std::string* error);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Scene GetScene() const;
  // Replaces the scene. The operator is recomputed only when a pose, size,
  // lens, falloff, vignetting or the screen changed; camera controls return to
  // the scene's values. 1 done, -2 refused (the old scene stays).
  int32_t UpdateScene(const Scene& scene, std::string* error);
  // How many times the operator was computed, and its size in bytes.
  int64_t OperatorBuilds() const;
  size_t OperatorMemory() const;
  int32_t Threads() const;

  // --- Thin interface for platform/display.
  std::vector<DisplayOutput> Outputs() const;

  // --- Thin interface for platform/window: what a virtual monitor's present
  // calls. The image (BGRA8, BGR8 or GREY8) must have the projector's size; it
  // is copied. The rig keeps a short timeline of presented images per
  // projector. 1 done, -2 refused.
  int32_t Present(int32_t projector, const ImageView& image, int64_t presentTime, int64_t frameNumber);

  // --- Thin interface for platform/capture.
  std::vector<CameraDevice> Cameras() const;
  // Null for an unknown id. The feed keeps the rig's state alive.
  std::unique_ptr<CameraFeed> OpenCamera(int32_t id);

  // --- Ground truth.
  CameraIntrinsics GetCameraIntrinsics() const;
  // Truth for one projector and the camera; an empty record for a bad index.
  PairTruth GetPairTruth(int32_t projector) const;
  CameraTruth GetCameraTruth() const;

 private:
  explicit Rig(std::shared_ptr<RigState> state);
  std::shared_ptr<RigState> state_;
};

}  // namespace sim
