#pragma once
// The camera image settle watch: after a pattern is projected it tells a
// process agent when consecutive camera frames have stopped changing. Each
// frame is compared with the previous one; the watch reports "settled" once
// the mean absolute difference has stayed at or below a threshold for a set
// time, or once a maximum wait has passed since the first frame.
//
// The watch runs on the 64-bit millisecond clock, so a measurement that
// spans the 32-bit tick count's wrap (every 49.7 days) is timed like any
// other. It belongs to one process agent and runs on its thread only.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgStats.h"

struct SQVImgSettleParam {
  // Mean absolute difference (0..1 for 8-bit images) above which the image
  // still counts as moving.
  float threshold = 0.0f;
  // Milliseconds the image must stay still.
  int32_t tmSettle = 0;
  // Milliseconds after the first frame after which the watch reports 1
  // anyway.
  int32_t tmMaxWait = 0;
};
static_assert(sizeof(SQVImgSettleParam) == 12);

struct SQVImgSettleWatchPlain {
  int32_t bInit = 0;
  // 1 while the next frame is the first of a measurement.
  int32_t bFirst = 0;
  // The frame slot (0 or 1) the next camera frame goes to.
  int32_t iSlot = 0;
  // Clock readings (GetTickCount64, ms) after which the image counts as
  // settled, and after which the watch stops waiting.
  uint64_t tmStable = 0;
  uint64_t tmTimeout = 0;
  SQVImgSettleParam param;
  // Statistics of the last difference image.
  SQVImgStatistics diffStat;
};

struct SQVImgSettleWatch : SQVImgSettleWatchPlain {
  // Three 8-bit one-channel frames at the camera's size: 0 and 1 take the
  // camera frames in turn, 2 their absolute difference.
  SQVImgBuffer frames;

  SQVImgSettleWatch() noexcept = default;
  SQVImgSettleWatch(const SQVImgSettleWatch&) = delete;
  SQVImgSettleWatch& operator=(const SQVImgSettleWatch&) = delete;

  // Starts a measurement for frames of the camera's format. 1; 0 for a
  // format that is not valid; -1 when the frames cannot be made.
  int Init(const SQVImgFormat* cameraFormat, const SQVImgSettleParam& settle) noexcept;
  // One step per camera frame. The first frame of a measurement gives 0.
  // Then 1 when the image has been still (mean difference at most the
  // threshold) for tmSettle ms, or tmMaxWait ms have passed since the first
  // frame; else 0. Negative times count as 0. -1 without Init, without data,
  // for a frame of another size or when a conversion or the difference fails.
  int Update(const SQVImgFormat* cameraFormat, const void* cameraData) noexcept;
  // Frames released, format zeroed, plain part zeroed.
  void Reset() noexcept;
  // Frees the frame buffer.
  void Free() noexcept;
};
