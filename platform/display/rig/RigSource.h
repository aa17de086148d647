#pragma once
// The simulated rig as a display source: one adapter and monitor per output of
// sim::Rig::Outputs(), the operator monitor \\.\DISPLAY1 (primary, at the
// origin), projector i \\.\DISPLAY(i + 2) to its right. Each output has one
// mode (its size and rate, 32 bits per pixel) and a builder EDID: the output's
// name, maker "NVX", the GDI number as product code, a reduced-blanking timing
// (none for a side above 4095), 0 x 0 cm for projectors and 53 x 30 cm for
// the operator monitor. The rig cannot rotate an output or show another mode.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/DisplayLayer.h"
#include "platform/display/VirtualBackend.h"

namespace sim {
class Rig;
}

namespace platform::display {

inline constexpr char kRigMakerCode[] = "NVX";

class RigSource final : public VirtualSource {
 public:
  explicit RigSource(std::shared_ptr<sim::Rig> rig) : rig_(std::move(rig)) {}
  std::string Name() const override { return "simulated rig"; }
  int32_t Read(std::vector<OutputState>* outputs, std::string* error) override;
  bool CanRotate() const override { return false; }

 private:
  std::shared_ptr<sim::Rig> rig_;
};

// The platform record of a rig; the layer shares the rig with its other users
// (the window layer presents through it, the capture layer films it).
DisplayPlatform RigDisplayPlatform(std::shared_ptr<sim::Rig> rig);

// Loads a scene file and makes its rig (`threads` as sim::RigOptions has
// them). False with *error set when the scene is refused.
bool RigDisplayPlatformFromScene(const std::filesystem::path& sceneFile, DisplayPlatform* platform,
                                 std::shared_ptr<sim::Rig>* rig, std::string* error, int32_t threads = 0);

}  // namespace platform::display
