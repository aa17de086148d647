#include "core/records/params/QVManualMPParam.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::text::TextOf;

namespace {

constexpr float kCanvasForCount = 3072.0f;
// Gaps the front end shows for a record that holds no arrangement.
constexpr float kFrontEndGap = 200.0f;

}  // namespace

SQVManualMPParam& SQVManualMPParam::Init() noexcept {
  qPlainSize = sizeof(SQVManualMPParamPlain);
  displays.Release();
  Reset();
  return *this;
}

void SQVManualMPParam::Reset() noexcept {
  static_cast<SQVManualMPParamPlain&>(*this) = SQVManualMPParamPlain{};
}

void SQVManualMPParam::Release() noexcept { displays.Release(); }

int SQVManualMPParam::CopyFrom(const SQVManualMPParam& other) noexcept {
  if (&other == this) return 1;
  if (displays.CopyFrom(other.displays) != 1) return 0;
  std::memcpy(static_cast<void*>(static_cast<SQVManualMPParamPlain*>(this)),
              static_cast<const SQVManualMPParamPlain*>(&other),
              std::min<uint64_t>(qPlainSize, sizeof(SQVManualMPParamPlain)));
  return 1;
}

void SQVManualMPParam::InitForCount(int32_t count) noexcept {
  const int64_t n = std::max<int64_t>(count, 1);
  int64_t columns = 1;
  while (columns * columns < n) ++columns;
  const int64_t gridRows = (n + columns - 1) / columns;

  Reset();
  bValid = 1;
  tArrangement = kQVManualMPGrid;
  camRatio = 1.0f;
  cntRatio = 1.0f;
  marginH = marginV = 0.0f;
  gapH = gapV = 0.0f;
  rows = static_cast<int32_t>(gridRows);
  cols = static_cast<int32_t>(columns);
  canvasW = canvasH = kCanvasForCount;
  contentArea.width = 1.0f;
  contentArea.height = 1.0f;
}

int SQVManualMPParam::ToCtrlData(SQVUMA_GUICtrlData* ctrlData) const noexcept {
  if (ctrlData == nullptr || ctrlData->initBuffer == nullptr || ctrlData->type != kQVGUICtrlManualMP ||
      ctrlData->initSize < kQVManualMPCtrlInitSize) {
    return 0;
  }
  SQVManualMPCtrlInit init{};
  if (bValid == 0) {
    init.camRatio = 16.0f / 9.0f;
    init.cntRatio = 4.0f / 3.0f;
    init.marginH = init.marginV = 100.0f;
    init.gapH = init.gapV = kFrontEndGap;
    init.rows = 2;
    init.cols = 2;
    std::memcpy(ctrlData->initBuffer, &init, sizeof(init));
    QVDestroyWorkBuffer(ctrlData);
    return 1;
  }
  init.bValid = 1;
  init.bOwnExtent = bOwnExtent;
  init.thirdWord = thirdWord;
  init.tArrangement = tArrangement;
  init.camRatio = camRatio;
  init.cntRatio = cntRatio;
  init.marginH = marginH;
  init.marginV = marginV;
  init.gapH = gapH;
  init.gapV = gapV;
  init.rows = rows;
  init.cols = cols;
  CopyText(init.presetPath, TextOf(presetPath));
  const uint64_t count = displays.count;
  // More displays than a work buffer holds cannot be counted either.
  init.qDisplays = count <= UINT32_MAX ? static_cast<uint32_t>(count) : 0;
  std::memcpy(ctrlData->initBuffer, &init, sizeof(init));
  if (count == 0) {
    QVDestroyWorkBuffer(ctrlData);
    return 1;
  }
  const uint64_t need = count * uint64_t{kQVManualMPCtrlEntrySize};
  if (count > UINT32_MAX || QVCreateWorkBuffer(ctrlData, static_cast<size_t>(need), nullptr) != 1) return -1;
  for (uint64_t i = 0; i < count; ++i) {
    const SQVManualMPDisplay& d = displays[i];
    SQVManualMPCtrlEntry entry{};
    entry.index = d.index;
    entry.iSysEnum = d.display.iSysEnum;
    entry.rDimW = d.display.rDimW;
    entry.rDimH = d.display.rDimH;
    entry.geomValue1 = d.display.geomValue[1];
    entry.devWord1 = d.display.devWord[1];
    entry.tDevClass = d.display.tDevClass;
    // The name field is wider than descStr: the text up to its end, zeros
    // after it, and nothing read beyond descStr.
    CopyText(entry.descStr, TextOf(d.display.descStr));
    CopyText(entry.coreName, TextOf(d.coreName));
    std::memcpy(ctrlData->workBuffer + i * kQVManualMPCtrlEntrySize, &entry, sizeof(entry));
  }
  return 1;
}
