#pragma once
// The display configuration of the desktop: its active paths (GDI source to
// monitor target), their source and target modes, each path's source name
// and the topology (internal, clone, extend, external).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/wintypes/WinTypes.h"

namespace platform::display {
class DisplayLayer;
}

// Topology numbers of the records.
inline constexpr int32_t kQVTopologyInternal = 0;
inline constexpr int32_t kQVTopologyClone = 1;
inline constexpr int32_t kQVTopologyExtend = 2;
inline constexpr int32_t kQVTopologyExternal = 3;
inline constexpr int32_t kQVTopologyOther = 4;

// The topology number of a DISPLAYCONFIG_TOPOLOGY_* id: internal, clone,
// extend, external by the first bit set in that order; 4 for none.
int32_t QVTopologyFromId(uint32_t topologyId) noexcept;

// State after a query (consumers take 1 to 3 as valid).
inline constexpr int32_t kQVDisplayConfigFilled = 3;

struct SQVDisplayConfig {
  int32_t iState = 0;
  int32_t iTopology = kQVTopologyOther;
  CQVArrayT<platform::DISPLAYCONFIG_PATH_INFO> paths;
  CQVArrayT<platform::DISPLAYCONFIG_SOURCE_DEVICE_NAME> sourceNames;
  CQVArrayT<platform::DISPLAYCONFIG_MODE_INFO> modes;
  uint8_t further[88] = {};

  SQVDisplayConfig() noexcept = default;
  SQVDisplayConfig(const SQVDisplayConfig&) = delete;
  SQVDisplayConfig& operator=(const SQVDisplayConfig&) = delete;

  // Asks the layer (null: the installed one). 1 filled (state 3); 0 the
  // layer has no display configuration or there is no layer (reset); -1
  // memory failure (reset).
  int Query(const platform::display::DisplayLayer* layer) noexcept;
  // Frees the three arrays.
  void Release() noexcept;
  // Frees the arrays; state 0, topology 4.
  void Reset() noexcept;
  // Arrays, then state, topology and further data. 1; 0 after a memory
  // failure (reset).
  int CopyFrom(const SQVDisplayConfig& source) noexcept;
};
