#pragma once
// What the NDI camera input last delivered into its camera image data set:
// the frame's format as received and as stored, whether storing it changed
// the data set's format, and the timing of the delivery. The agent keeps one
// in its receive state; its delivery thread fills a private one per frame and
// publishes it whole under the receive state's lock. A plain record copied
// byte for byte; it owns nothing.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgFormat.h"

struct SQVNDIDeliveryStatus {
  SQVImgFormat fmtReceived;
  SQVImgFormat fmtDelivered;
  int32_t bFmtChanged;
  // How long the delivery thread waits for its locks, in ms.
  uint32_t tmLockWait;
  // When the frame was taken from the source, in 100-ns units.
  uint64_t tmReceived;
  // The tick the stored frame was stamped with, in ms.
  uint32_t tickDelivered;
  uint64_t reserved;
  // Between the stamps of the last two delivered frames, in ms.
  uint32_t tmFrameInterval;
  // From tmReceived to the end of the delivery, in 100-ns units.
  uint64_t tmDeliveryDelay;

  SQVNDIDeliveryStatus() noexcept { Init(); }

  // Every byte 0, then tDesired of both formats -1, tmLockWait 0xFFFFFFFF
  // and tmFrameInterval 1000. Always 0.
  int Init() noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVNDIDeliveryStatus>);
static_assert(offsetof(SQVNDIDeliveryStatus, fmtDelivered) == 128);
static_assert(offsetof(SQVNDIDeliveryStatus, bFmtChanged) == 256);
static_assert(offsetof(SQVNDIDeliveryStatus, tmLockWait) == 260);
static_assert(offsetof(SQVNDIDeliveryStatus, tmReceived) == 264);
static_assert(offsetof(SQVNDIDeliveryStatus, tickDelivered) == 272);
static_assert(offsetof(SQVNDIDeliveryStatus, reserved) == 280);
static_assert(offsetof(SQVNDIDeliveryStatus, tmFrameInterval) == 288);
static_assert(offsetof(SQVNDIDeliveryStatus, tmDeliveryDelay) == 296);
static_assert(sizeof(SQVNDIDeliveryStatus) == 304);
