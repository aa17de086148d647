#include "platform/display/rig/RigSource.h"

#include "platform/display/DisplayNames.h"
#include "platform/display/Edid.h"
#include "sim/Rig.h"
#include "sim/Scene.h"

namespace platform::display {

int32_t RigSource::Read(std::vector<OutputState>* outputs, std::string* error) {
  if (rig_ == nullptr) {
    if (error != nullptr) *error = "no rig";
    return -2;
  }
  std::vector<OutputState> list;
  for (const sim::DisplayOutput& out : rig_->Outputs()) {
    OutputState o;
    const bool projector = out.projector >= 0;
    o.outputName = out.name;
    o.connectorKey = ConnectorKey("sim-" + out.name);
    o.gdiNumber = projector ? out.projector + 2 : 1;
    o.adapterDeviceId = VirtualAdapterDeviceId(out.name);
    o.adapterString = out.identification;
    o.connected = true;
    o.attached = true;
    o.primary = !projector;
    o.outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
    o.position = POINT{out.desktop.left, out.desktop.top};
    DisplayMode mode;
    mode.width = out.width;
    mode.height = out.height;
    mode.bitsPerPixel = 32;
    mode.refreshHz = out.refreshRate;
    o.modes.push_back(mode);
    o.currentMode = 0;
    o.preferredMode = 0;
    o.projector = out.projector;

    EdidFields fields;
    fields.name = out.name;
    fields.makerCode = kRigMakerCode;
    fields.productCode = static_cast<uint16_t>(o.gdiNumber);
    fields.serialNumber = static_cast<uint32_t>(o.gdiNumber);
    // Projectors have no fixed picture size; the operator monitor is a 24"
    // panel.
    fields.widthCm = projector ? 0 : 53;
    fields.heightCm = projector ? 0 : 30;
    if (const auto timing = ReducedBlankingTiming(out.width, out.height, out.refreshRate)) {
      fields.timings.push_back(*timing);
    }
    std::string why;
    if (!BuildEdid(fields, &o.edid, &why)) {
      if (error != nullptr) *error = out.name + ": no EDID: " + why;
      return -2;
    }
    list.push_back(std::move(o));
  }
  if (outputs != nullptr) *outputs = std::move(list);
  return 1;
}

DisplayPlatform RigDisplayPlatform(std::shared_ptr<sim::Rig> rig) {
  DisplayPlatform platform;
  platform.kind = DisplayBackendKind::kSimulatedRig;
  platform.source = std::make_shared<RigSource>(std::move(rig));
  return platform;
}

bool RigDisplayPlatformFromScene(const std::filesystem::path& sceneFile, DisplayPlatform* platform,
                                 std::shared_ptr<sim::Rig>* rig, std::string* error, int32_t threads) {
  sim::Scene scene;
  std::string why;
  if (!sim::LoadScene(sceneFile, scene, &why)) {
    if (error != nullptr) *error = sceneFile.string() + ": " + why;
    return false;
  }
  sim::RigOptions options;
  options.threads = threads;
  std::shared_ptr<sim::Rig> made = sim::Rig::Create(scene, options, &why);
  if (made == nullptr) {
    if (error != nullptr) *error = sceneFile.string() + ": " + why;
    return false;
  }
  if (platform != nullptr) *platform = RigDisplayPlatform(made);
  if (rig != nullptr) *rig = std::move(made);
  return true;
}

}  // namespace platform::display
