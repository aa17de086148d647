#pragma once
// The native-warp area of the core state: what the core knows about warping
// and blending done by the graphics driver. Its operations come with the
// native-warp subsystem; until then the area is constructed with the core
// state, reports no driver capability and is destroyed with it.

#include <cstdint>

#include "core/runtime/QVRWLock.h"

struct SQVCoreState;

// Capability flag: the driver's warp and blend interface is available.
inline constexpr uint32_t kQVNativeWarpDriverSupport = 0x20;

struct SQVNativeWarpArea {
  CQVRWLock lock;
  // 1 exactly when the lock was created.
  int32_t ready = 0;
  SQVCoreState* core = nullptr;
  // No driver interface exists on this platform: 0.
  uint32_t capabilityFlags = 0;

  explicit SQVNativeWarpArea(SQVCoreState* coreState);
  ~SQVNativeWarpArea();
  SQVNativeWarpArea(const SQVNativeWarpArea&) = delete;
  SQVNativeWarpArea& operator=(const SQVNativeWarpArea&) = delete;
};
