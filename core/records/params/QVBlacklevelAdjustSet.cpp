// The black-level adjustment set: its records, the published state and the
// network updates.

#include "core/records/params/QVBlacklevelAdjustSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/runtime/base/QVByteCursor.h"
#include "platform/text/FixedText.h"

namespace {

constexpr float kGainEpsilon = 1e-7f;

float Clamp01(float v) noexcept { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void SQVBlacklevelAdjustSet::Reset() noexcept {
  views.Clear();
  snapshot.Clear();
  qViewDataBytes.Release();
  QVDestroy(&lastCommand);
  static_cast<SQVBlacklevelAdjustSetPlain&>(*this) = SQVBlacklevelAdjustSetPlain{};
}

int SQVBlacklevelAdjustSet::CopyFrom(const SQVBlacklevelAdjustSet& source) noexcept {
  if (&source == this) return 1;
  if (!views.CopyFrom(source.views) || !snapshot.CopyFrom(source.snapshot)) {
    Reset();
    return 0;
  }
  static_cast<SQVBlacklevelAdjustSetPlain&>(*this) = static_cast<const SQVBlacklevelAdjustSetPlain&>(source);
  return 1;
}

int32_t SQVBlacklevelAdjustSet::NewViewId() noexcept {
  // Wraps at the largest int32 without signed overflow.
  iLastViewId = iLastViewId == INT32_MAX ? 0 : iLastViewId + 1;
  if (iLastViewId < 0) iLastViewId = 0;
  return iLastViewId;
}

SQVBlacklevelAdjust* SQVBlacklevelAdjustSet::FindView(int32_t viewId) const noexcept {
  for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
    if (r->iViewId == viewId) return r;
  }
  return nullptr;
}

int SQVBlacklevelAdjustSet::AddFromDisplayCalib(const SQVDisplayCalib* calib) noexcept {
  if (calib == nullptr || calib->srcPrjInfo.resID < 0 || calib->tScatterCorr != kQVScatterCorrDisplay) return 0;
  const SQVOverlapContourSet& source = calib->BlacklevelContourSet;
  if (source.bInit == 0 || source.contours.imgSpaceW <= 0 || source.contours.imgSpaceH <= 0) return 0;
  const int32_t display = calib->srcPrjInfo.resID;
  SQVBlacklevelAdjust* record = nullptr;
  for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
    if (r->iDisplay == display) {
      record = r;
      break;
    }
  }
  const bool fresh = record == nullptr;
  if (fresh) {
    record = SQVBlacklevelAdjust::New();
    if (record == nullptr) return -1;
  } else {
    record->Reset();
  }
  if (record->contourSet.CopyWithoutImages(source) != 1) {
    if (fresh) SQVBlacklevelAdjust::Delete(record);
    return -1;
  }
  record->iViewId = NewViewId();
  record->iDisplay = display;
  record->iCore = 0;
  platform::text::CopyText(record->strDispID, platform::text::TextOf(calib->srcPrjInfo.uidStr));
  platform::text::CopyText(record->strDispName, platform::text::TextOf(calib->srcPrjInfo.descStr));
  record->dispX = calib->srcPrjInfo.rDimX;
  record->dispY = calib->srcPrjInfo.rDimY;
  record->dispW = source.contours.imgSpaceW;
  record->dispH = source.contours.imgSpaceH;
  if (fresh) views.Append(record);
  return 1;
}

int SQVBlacklevelAdjustSet::SetAdjustGainAll(float value, int32_t both) noexcept {
  if (!(value >= 0.0f && value <= 1.0f) || views.pFirst == nullptr) return 0;
  auto apply = [value](SQVBlacklevelDisplayList& list) {
    for (SQVBlacklevelAdjust* r = list.pFirst; r != nullptr; r = r->pNext) {
      if (r->contourSet.bInit == 0 || std::fabs(r->contourSet.adjustGain - value) <= kGainEpsilon) continue;
      r->contourSet.adjustGain = value;
      r->MarkViewChanged(kQVViewParams);
    }
  };
  apply(views);
  if (both != 0) apply(snapshot);
  return 1;
}

int SQVBlacklevelAdjustSet::SetGainsAll(float* gains, int32_t both) noexcept {
  if (gains == nullptr || views.pFirst == nullptr) return 0;
  for (int i = 0; i < kQVOverlapGainCount; ++i) gains[i] = Clamp01(gains[i]);
  auto apply = [gains](SQVBlacklevelDisplayList& list) {
    for (SQVBlacklevelAdjust* r = list.pFirst; r != nullptr; r = r->pNext) {
      if (r->contourSet.bInit == 0) continue;
      std::memcpy(r->contourSet.gains, gains, sizeof r->contourSet.gains);
      r->MarkViewChanged(kQVViewParams);
    }
  };
  apply(views);
  if (both != 0) apply(snapshot);
  return 1;
}

int SQVBlacklevelAdjustSet::SyncCombinedFlag(uint32_t* options) const noexcept {
  if (options == nullptr) return 0;
  for (const SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
    if (r->contourSet.bInit == 0) continue;
    const bool combined = (r->contourSet.fParam & kQVOverlapCombined) != 0;
    if (((*options & kQVOptionBlacklevelCombined) != 0) == combined) return 0;
    *options = combined ? *options | kQVOptionBlacklevelCombined : *options & ~kQVOptionBlacklevelCombined;
    return 1;
  }
  return 0;
}

int SQVBlacklevelAdjustSet::WriteGuiState(SQVUMA_GUICtrlData* data) noexcept {
  if (data == nullptr || data->initBuffer == nullptr) return 0;
  if (data->type != kQVGUICtrlBlacklevelState) return -1;
  const int32_t head[3] = {iSelView, iReserved, 0};
  std::memcpy(data->initBuffer, head, std::min<size_t>(sizeof head, data->initSize));
  if (data->initSize < sizeof head) return -1;
  if (views.pFirst == nullptr) {
    QVDestroyWorkBuffer(data);
    return 1;
  }
  // Every record's data size first, bounded so that the total fits the
  // control data's 31-bit size.
  const uint64_t count = static_cast<uint64_t>(views.count);
  if (qViewDataBytes.SetCount(count) != 1) return -1;
  uint64_t total = count * kQVBlacklevelGuiEntrySize;
  uint64_t i = 0;
  for (const SQVBlacklevelAdjust* r = views.pFirst; r != nullptr && i < count; r = r->pNext, ++i) {
    const uint64_t bytes = (r->contourSet.contours.groups.count + r->contourSet.contours.points.count) * 40;
    if (bytes > INT32_MAX) return -1;
    qViewDataBytes[i] = static_cast<int32_t>(bytes);
    total += bytes;
    if (total >= (uint64_t{1} << 31)) return -1;
  }
  if (i != count) return -1;
  if (QVCreateWorkBuffer(data, static_cast<size_t>(total), nullptr) != 1) return -1;
  uint8_t* const base = data->workBuffer;
  const uint64_t size = std::max<uint64_t>(data->workSize, total);
  const uint64_t dataStart = count * kQVBlacklevelGuiEntrySize;
  uint64_t offset = 0;
  i = 0;
  for (const SQVBlacklevelAdjust* r = views.pFirst; r != nullptr && i < count; r = r->pNext, ++i) {
    const SQVOverlapContourSet& set = r->contourSet;
    SQVBlacklevelGuiEntry e;
    std::memset(&e, 0, sizeof e);
    e.iViewId = r->iViewId;
    e.iDisplay = r->iDisplay;
    e.iCore = r->iCore;
    std::memcpy(e.coreName, r->coreName, sizeof e.coreName);
    std::memcpy(e.strDispName, r->strDispName, sizeof e.strDispName);
    e.dispW = r->dispW;
    e.dispH = r->dispH;
    e.bShowMouse = r->bShowMouse;
    e.bShowContourIdent = r->bShowContourIdent;
    e.qContours = static_cast<int32_t>(set.contours.groups.count);
    e.iCurrContour = set.iCurrContour;
    e.adjustGain = set.adjustGain;
    e.powerValue = set.powerValue;
    std::memcpy(e.gains, set.gains, sizeof e.gains);
    e.postProcFilterSz = set.postProcFilterSz;
    e.postProcMixDist = set.postProcMixDist;
    e.tPostProc = set.tPostProc;
    e.bSmooth = (set.fParam & kQVOverlapSmoothPreview) != 0 ? 1 : 0;
    e.bBorderStick = (set.fParam & kQVOverlapBorderStick) != 0 ? 1 : 0;
    e.bCombined = (set.fParam & kQVOverlapCombined) != 0 ? 1 : 0;
    const uint64_t bytes = static_cast<uint64_t>(qViewDataBytes[i]);
    e.qDataBytes = static_cast<uint32_t>(bytes);
    e.qDataOffset = bytes != 0 ? static_cast<uint32_t>(offset) : 0;
    std::memcpy(base + i * kQVBlacklevelGuiEntrySize, &e, sizeof e);
    if (bytes == 0) continue;
    if (dataStart + offset + bytes > size) return -1;
    uint8_t* at = base + dataStart + offset;
    for (uint64_t g = 0; g < set.contours.groups.count; ++g) {
      SQVContourGroup group = set.contours.groups[g];
      // The front end works with colours on half the scale.
      group.red *= 0.5f;
      group.green *= 0.5f;
      group.blue *= 0.5f;
      group.alpha *= 0.5f;
      std::memcpy(at, &group, sizeof group);
      at += sizeof group;
    }
    if (set.contours.points.count > 0) {
      std::memcpy(at, set.contours.points.buffer, set.contours.points.count * sizeof(SQVContourPoint));
    }
    offset += bytes;
  }
  const int32_t recordCount = static_cast<int32_t>(count);
  std::memcpy(data->initBuffer + 8, &recordCount, sizeof recordCount);
  return 1;
}

int SQVBlacklevelAdjustSet::ApplyNetUpdate(const uint8_t*& cursor, const uint8_t* end,
                                           const SQVBlacklevelNetDisplay* display) noexcept {
  if (cursor == nullptr || end == nullptr || display == nullptr || end < cursor ||
      static_cast<uint64_t>(end - cursor) < kQVBlacklevelNetHeaderSize) {
    return 0;
  }
  SQVBlacklevelNetHeader h;
  std::memcpy(&h, cursor, sizeof h);
  auto find = [&]() -> SQVBlacklevelAdjust* {
    if (display->iDisplay < 0) return nullptr;
    for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
      if (r->iDisplay == display->iDisplay && r->iCore == display->iCore) return r;
    }
    return nullptr;
  };
  SQVBlacklevelAdjust* record = find();
  if (record == nullptr && h.kind != kQVBlacklevelNetUpdateOnly) {
    if (display->iDisplay < 0) return -1;
    // The record belongs to the display's own core: a display of another
    // core must not take over (and reset) the local record with its number.
    record = SQVBlacklevelAdjust::New();
    if (record == nullptr) return -1;
    record->iViewId = NewViewId();
    record->iDisplay = display->iDisplay;
    record->iCore = display->iCore;
    platform::text::CopyText(record->strDispID, platform::text::TextOf(display->strDispID));
    record->dispX = display->posX;
    record->dispY = display->posY;
    record->dispW = display->sizeX;
    record->dispH = display->sizeY;
    views.Append(record);
    record = find();
  }
  tLastCommand = h.kind;
  mouseX = h.mouseX;
  mouseY = h.mouseY;
  cursor += kQVBlacklevelNetHeaderSize;
  if (record == nullptr) return 1;
  iSelView = h.bSelected != 0 ? record->iViewId : -1;
  record->bShowMouse = h.bShowMouse;
  record->bShowContourIdent = h.bShowContourIdent;
  record->MarkViewChanged(h.fViewChanged & 0x7Fu);
  if (record->contourSet.bInit != 0) record->contourSet.fImgValid &= ~(h.fImgInvalid & kQVImgValidAll);
  if (cursor == end) return 1;
  CQVByteReader reader(cursor, end);
  const int r = record->contourSet.ReadBlock(reader);
  cursor = reader.Cursor();
  return r == 1 ? 1 : -1;
}
