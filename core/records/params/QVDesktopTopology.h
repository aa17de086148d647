#pragma once
// The desktop's display topology as the operating-system information agent
// last read it ("DEVINFO_OUT", request 26): how the displays are combined
// (internal only, cloned, extended, external only) and the paths and modes
// of the configuration that produced it, so that the idle scheduler can
// report the topology and apply another one.

#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

// Kinds of the record: 1 to 3 a topology was read; 4 none.
inline constexpr int32_t kQVTopologyKindNone = 4;

// A path from a source (a desktop area) to a target (a monitor output).
struct SQVTopologyPath {
  int32_t iSource;
  int32_t iTarget;
  uint32_t fFlags;
  int32_t reserved;
};
static_assert(std::is_trivially_copyable_v<SQVTopologyPath>);

// The mode of a source or target: its place and size on the desktop.
struct SQVTopologyMode {
  int32_t tMode;
  int32_t id;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};
static_assert(std::is_trivially_copyable_v<SQVTopologyMode>);

// A target's output: the monitor's device name.
struct SQVTopologyTarget {
  int32_t id;
  char16_t wszDevice[32];
};
static_assert(std::is_trivially_copyable_v<SQVTopologyTarget>);

struct SQVDesktopTopology {
  int32_t kind = kQVTopologyKindNone;
  CQVArrayT<SQVTopologyPath> paths;
  CQVArrayT<SQVTopologyMode> modes;
  CQVArrayT<SQVTopologyTarget> targets;
  // The topology value reported with a valid kind.
  int32_t topology = 0;
  uint8_t reserved[68] = {};

  SQVDesktopTopology() noexcept = default;
  SQVDesktopTopology(const SQVDesktopTopology&) = delete;
  SQVDesktopTopology& operator=(const SQVDesktopTopology&) = delete;

  // True for the kinds 1, 2 and 3.
  bool IsValid() const noexcept { return kind >= 1 && kind <= 3; }
  // The arrays, then the plain fields. 1; 0 when an array could not be
  // copied, this record then released (counts 0, kind 4).
  int CopyFrom(const SQVDesktopTopology& other) noexcept;
  // Counts 0 (memory kept), kind 4, plain fields zero.
  void Reset() noexcept;
  // Reset, and the memory freed.
  void Release() noexcept;
};
