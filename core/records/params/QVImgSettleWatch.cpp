#include "core/records/params/QVImgSettleWatch.h"

#include <algorithm>

#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgOps.h"
#include "platform/kernel/Clock.h"

namespace {

constexpr int32_t kSettleFrames = 3;
constexpr int32_t kDiffSlot = 2;

uint64_t After(uint64_t now, int32_t milliseconds) noexcept {
  return now + static_cast<uint64_t>(std::max(milliseconds, 0));
}

}  // namespace

int SQVImgSettleWatch::Init(const SQVImgFormat* cameraFormat, const SQVImgSettleParam& settle) noexcept {
  if (cameraFormat == nullptr || cameraFormat->IsValid() != 1) return 0;
  if (bInit != 0) static_cast<SQVImgSettleWatchPlain&>(*this) = SQVImgSettleWatchPlain{};
  SQVImgFormat format;
  if (format.Init(cameraFormat->Width, cameraFormat->Height, kQVImgGray, nullptr, kSettleFrames, 0,
                  cameraFormat->tOrientate, 0) != 1 ||
      frames.Create(&format, 0) != 1) {
    return -1;
  }
  param = settle;
  bInit = 1;
  bFirst = 1;
  iSlot = 0;
  return 1;
}

int SQVImgSettleWatch::Update(const SQVImgFormat* cameraFormat, const void* cameraData) noexcept {
  if (bInit == 0 || cameraData == nullptr || cameraFormat == nullptr ||
      cameraFormat->Width != frames.fmt.Width || cameraFormat->Height != frames.fmt.Height) {
    return -1;
  }
  const uint64_t now = platform::kernel::GetTickCount64();
  if (bFirst != 0) {
    iSlot = 1;
    tmStable = After(now, param.tmSettle);
    tmTimeout = After(now, param.tmMaxWait);
    if (QVConvertImgData(frames.GetFrame(0), &frames.fmt, cameraData, cameraFormat) != 1) return -1;
    bFirst = 0;
    return 0;
  }
  if (iSlot != 0 && iSlot != 1) return -1;
  if (QVConvertImgData(frames.GetFrame(iSlot), &frames.fmt, cameraData, cameraFormat) != 1) return -1;
  SQVImgFrame* diff = frames.GetFrame(kDiffSlot);
  if (diff == nullptr ||
      QVImgFrameOperation(&diff, kQVImgOpAbsDiff, &frames.fmt, frames.GetFrame(0), frames.GetFrame(1), 0.0f,
                          0) != 1 ||
      diff->IsAllocated() != 1) {
    return -1;
  }
  if (QVImgStatistics(&diffStat, diff->pData, &frames.fmt) != 1) return -1;
  if (diffStat.mean > param.threshold) tmStable = After(now, param.tmSettle);
  iSlot = 1 - iSlot;
  return now > tmStable || now > tmTimeout ? 1 : 0;
}

void SQVImgSettleWatch::Reset() noexcept {
  frames.Reset();
  static_cast<SQVImgSettleWatchPlain&>(*this) = SQVImgSettleWatchPlain{};
}

void SQVImgSettleWatch::Free() noexcept { frames.Free(); }
