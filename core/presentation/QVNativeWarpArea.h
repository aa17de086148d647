#pragma once
// The native-warp area of the core state: what the core knows about warping
// and blending done by the graphics driver. Its operations come with the
// native-warp subsystem; until then the area is constructed with the core
// state, reports no driver capability and is destroyed with it.

#include <cstdint>

#include "core/runtime/sync/QVRWLock.h"

struct SQVCoreState;
struct SQVWorkItem;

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

// STAND-INS until the native-warp jobs land. The script host submits these to
// its pool without workers; the parameter block starts with the
// NativeWarpJobParams head (QVNativeWarpJobParams.h). Both set done to 1 and
// refuse a block shorter than the head, or an item without context, with
// error 5 and result 0. Otherwise:
// - NativeWarpApplyJob, the job for the driver's warp interface, fails with
//   result -1 and kQVErrAreaUnavailable: no driver warp exists
//   yet.
// - NativeWarpOtherJob, the job for any other interface, always fails the
//   same way: no other interface is served.
// Both return 0.
int32_t NativeWarpApplyJob(SQVWorkItem* item);
int32_t NativeWarpOtherJob(SQVWorkItem* item);
