#include "core/records/params/QVCalibSetContent.h"

#include <cstring>

SQVCalibSetContent::SQVCalibSetContent() noexcept { ResetPlain(); }

void SQVCalibSetContent::ResetPlain() noexcept {
  fContent = 0;
  InitCalibSetEntry(&entry);
  SQVPresentColorParam::Init(colorState);
}

void SQVCalibSetContent::Release() noexcept {
  bytes.Release();
  namedItems.Clear();
  image.Free();
  maskItems.Clear();
  displayItems.Clear();
  warpGrid.points.Release();
}

void QVReleaseCalibSetContent(SQVCalibSetContent* content) noexcept {
  if (content == nullptr) return;
  content->warpGrid.Reset();
  content->maskItems.Clear();
  content->displayItems.Clear();
  content->image.Reset();
  content->namedItems.Clear();
  content->bytes.Release();
  content->ResetPlain();
}

namespace {

// Every step but the image.
int CopyParts(SQVCalibSetContent& target, const SQVCalibSetContent& source, bool wholeImage) noexcept {
  std::memcpy(static_cast<void*>(static_cast<SQVCalibSetContentPlain*>(&target)),
              static_cast<const void*>(static_cast<const SQVCalibSetContentPlain*>(&source)),
              sizeof(SQVCalibSetContentPlain));
  if (target.warpGrid.CopyFrom(source.warpGrid) != 1) return 0;
  if (!target.displayItems.Assign(source.displayItems)) return 0;
  if (!target.maskItems.Assign(source.maskItems)) return 0;
  if (wholeImage) {
    if (target.image.CopyFrom(source.image) != 1) return 0;
  } else {
    std::memcpy(static_cast<void*>(&target.image.fmt), &source.image.fmt, sizeof source.image.fmt);
    if (target.image.CopyFramesFrom(source.image.frames) != 1) return 0;
  }
  if (!target.namedItems.Assign(source.namedItems)) return 0;
  return target.bytes.CopyFrom(source.bytes) == 1 ? 1 : 0;
}

}  // namespace

int SQVCalibSetContent::CopyFrom(const SQVCalibSetContent* source) noexcept {
  if (source == nullptr) {
    QVReleaseCalibSetContent(this);
    return 1;
  }
  if (source == this) return 1;
  return CopyParts(*this, *source, true);
}

int SQVCalibSetContent::CopyContentFrom(const SQVCalibSetContent& source) noexcept {
  if (&source == this) return 1;
  return CopyParts(*this, source, false);
}
