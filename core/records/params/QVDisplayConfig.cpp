#include "core/records/params/QVDisplayConfig.h"

#include <algorithm>
#include <cstring>

#include "core/records/params/QVDisplayLayerAccess.h"
#include "platform/display/DisplayLayer.h"

int32_t QVTopologyFromId(uint32_t topologyId) noexcept {
  if ((topologyId & platform::DISPLAYCONFIG_TOPOLOGY_INTERNAL) != 0) return kQVTopologyInternal;
  if ((topologyId & platform::DISPLAYCONFIG_TOPOLOGY_CLONE) != 0) return kQVTopologyClone;
  if ((topologyId & platform::DISPLAYCONFIG_TOPOLOGY_EXTEND) != 0) return kQVTopologyExtend;
  if ((topologyId & platform::DISPLAYCONFIG_TOPOLOGY_EXTERNAL) != 0) return kQVTopologyExternal;
  return kQVTopologyOther;
}

void SQVDisplayConfig::Release() noexcept {
  paths.Release();
  sourceNames.Release();
  modes.Release();
}

void SQVDisplayConfig::Reset() noexcept {
  Release();
  iState = 0;
  iTopology = kQVTopologyOther;
}

int SQVDisplayConfig::CopyFrom(const SQVDisplayConfig& source) noexcept {
  if (&source == this) return 1;
  if (paths.CopyFrom(source.paths) != 1 || sourceNames.CopyFrom(source.sourceNames) != 1 ||
      modes.CopyFrom(source.modes) != 1) {
    Reset();
    return 0;
  }
  iState = source.iState;
  iTopology = source.iTopology;
  std::memcpy(further, source.further, sizeof(further));
  return 1;
}

int SQVDisplayConfig::Query(const platform::display::DisplayLayer* layer) noexcept {
  paths.Clear();
  sourceNames.Clear();
  modes.Clear();
  iState = 0;
  iTopology = kQVTopologyOther;

  std::shared_ptr<platform::display::DisplayLayer> installed;
  if (layer == nullptr) {
    installed = QVGetDisplayLayer();
    layer = installed.get();
  }
  if (layer == nullptr) return 0;
  platform::display::DisplayConfiguration config;
  try {
    if (layer->QueryConfiguration(&config) != 1) {
      Reset();
      return 0;
    }
  } catch (...) {
    Reset();
    return -1;
  }

  // At least five of each, as the buffers the system sizes for a query.
  const uint64_t pathCount = config.paths.size();
  const uint64_t modeCount = config.modes.size();
  if (paths.SetCount(std::max<uint64_t>(pathCount, 5)) != 1 ||
      modes.SetCount(std::max<uint64_t>(modeCount, 5)) != 1 || sourceNames.SetCount(pathCount) != 1) {
    Reset();
    return -1;
  }
  std::copy(config.paths.begin(), config.paths.end(), paths.begin());
  std::copy(config.modes.begin(), config.modes.end(), modes.begin());
  paths.count = pathCount;
  modes.count = modeCount;
  // One name per path, in path order; a path without one keeps a zero entry.
  for (uint64_t i = 0; i < pathCount; ++i) {
    sourceNames[i] = platform::DISPLAYCONFIG_SOURCE_DEVICE_NAME{};
    if (i < config.sourceNames.size()) sourceNames[i] = config.sourceNames[i];
  }
  iTopology = QVTopologyFromId(platform::display::TopologyId(config.topology));
  iState = kQVDisplayConfigFilled;
  return 1;
}
