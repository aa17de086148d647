#pragma once
// Display layers for the display records' tests: over a fixture file written
// into the test's folder, or over the simulated rig of a shipped scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/display/DisplayLayer.h"
#include "platform/display/rig/RigSource.h"
#include "platform/testsupport/TestFiles.h"
#include "sim/Rig.h"
#include "sim/Scene.h"

namespace qvtest {

// outputs: the JSON array of the fixture's outputs.
inline std::shared_ptr<platform::display::DisplayLayer> OpenFixtureLayer(const std::filesystem::path& folder,
                                                                         std::string_view outputs) {
  const std::filesystem::path file = folder / "displays.json";
  platform::testsupport::WriteBytes(file, std::string(R"({"version": 1, "outputs": )") + std::string(outputs) + "}");
  platform::display::DisplayPlatform record;
  record.kind = platform::display::DisplayBackendKind::kFixture;
  record.fixtureFile = file;
  std::string error;
  std::shared_ptr<platform::display::DisplayLayer> layer = platform::display::DisplayLayer::Open(record, &error);
  EXPECT_NE(layer, nullptr) << error;
  return layer;
}

struct RigLayer {
  std::shared_ptr<sim::Rig> rig;
  std::shared_ptr<platform::display::DisplayLayer> layer;
};

inline std::filesystem::path SceneFile(const std::string& name) {
  return std::filesystem::path(NV_SIM_SCENES_DIR) / name;
}

// The outputs do not depend on the camera: light transport sampled coarsely.
inline RigLayer OpenRigLayer(const std::filesystem::path& sceneFile) {
  RigLayer r;
  sim::Scene scene;
  std::string error;
  EXPECT_TRUE(sim::LoadScene(sceneFile, scene, &error)) << error;
  scene.subsamples = 1;
  sim::RigOptions options;
  options.threads = 2;
  r.rig = sim::Rig::Create(scene, options, &error);
  EXPECT_NE(r.rig, nullptr) << error;
  if (r.rig == nullptr) return r;
  r.layer = platform::display::DisplayLayer::Open(platform::display::RigDisplayPlatform(r.rig), &error);
  EXPECT_NE(r.layer, nullptr) << error;
  return r;
}

// Installs a layer for one test and removes it again.
class ScopedDisplayLayer {
 public:
  explicit ScopedDisplayLayer(std::shared_ptr<platform::display::DisplayLayer> layer);
  ~ScopedDisplayLayer();
  ScopedDisplayLayer(const ScopedDisplayLayer&) = delete;
  ScopedDisplayLayer& operator=(const ScopedDisplayLayer&) = delete;
};

}  // namespace qvtest
