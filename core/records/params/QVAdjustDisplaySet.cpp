#include "core/records/params/QVAdjustDisplaySet.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/records/params/QVCalibSetUpdate.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

namespace {

constexpr float kMinRatio = 1e-7f;

void SetRatios(SQVWarpGrid& grid, float aspect, int32_t a, int32_t b) {
  if (aspect > kMinRatio) grid.viewRatio = aspect;
  if (a > 0 && b > 0) grid.prjRatio = static_cast<float>(a) / static_cast<float>(b);
}

// The four corners of the partial-content rectangle left, top, right,
// bottom (0..1, Y downwards) as a 2 x 2 grid.
int MakeCornerGrid(SQVWarpGrid& grid, const float (&pos)[4], float aspect, int32_t a, int32_t b) {
  if (grid.points.Extend(4) != 1) return -1;
  grid.qPtRows = 2;
  grid.qPtCols = 2;
  grid.tPtTopo = kQVPtTopoRegular;
  grid.tPtInterpolate = 0;
  grid.tPtExtrapolate = 0;
  grid.bAsGUIDefault = 0;
  SetRatios(grid, aspect, a, b);
  const float left = pos[0];
  const float top = pos[1];
  const float right = pos[2];
  const float bottom = pos[3];
  struct Corner {
    int32_t fPos;
    float x, y, u, v;
  };
  const Corner corners[4] = {
      {kQVVCTopLeft, left - 0.5f, 0.5f - top, 0.0f, 0.0f},
      {kQVVCTopRight, right - 0.5f, 0.5f - top, 1.0f, 0.0f},
      {kQVVCBottomLeft, left - 0.5f, 0.5f - bottom, 0.0f, 1.0f},
      {kQVVCBottomRight, right - 0.5f, 0.5f - bottom, 1.0f, 1.0f},
  };
  for (int i = 0; i < 4; ++i) {
    SQVVCPoint p;
    p.fPos = corners[i].fPos;
    p.Position = {corners[i].x, corners[i].y, 0.0f};
    p.Texture = {corners[i].u, corners[i].v, 1.0f};
    grid.points.buffer[i] = p;
  }
  return 1;
}

// The point map of a point image: rows x cols points from frame 0, which
// must hold them all.
int MakePointMapGrid(SQVWarpGrid& grid, const SQVImgBuffer& image, float aspect, int32_t a, int32_t b) {
  if (image.IsValid() == 0 || image.fmt.tImage != kQVImgVCPoint) return -1;
  const SQVImgFrame* frame = image.GetFrame(0);
  const auto rows = static_cast<uint64_t>(image.fmt.Height);
  const auto cols = static_cast<uint64_t>(image.fmt.Width);
  const uint64_t n = rows * cols;
  if (frame == nullptr || frame->pData == nullptr || n > frame->qBytes / kQVVCPointSize) return -1;
  grid.qPtRows = static_cast<uint32_t>(rows);
  grid.qPtCols = static_cast<uint32_t>(cols);
  if (grid.points.Extend(n) != 1) return -1;
  std::memcpy(grid.points.buffer, frame->pData, n * kQVVCPointSize);
  SetRatios(grid, aspect, a, b);
  grid.bAsGUIDefault = 0;
  grid.tPtTopo = kQVPtTopoRegular;
  grid.tPtExtrapolate = 0;
  grid.tPtInterpolate = image.fmt.tContent == kQVPointImageInterpolate1   ? 1
                        : image.fmt.tContent == kQVPointImageInterpolate2 ? 2
                                                                          : 0;
  return 1;
}

// "<from the last '.' of the core's name>  [<descStr>]" for a remote core
// with an address, else the descStr; at most 71 bytes, cut between whole
// characters.
void MakeDisplayName(SQVDisplayName72& slot, const SQVCoreRef& core, const SQVDeviceDesc& prj) {
  const std::string_view coreName = platform::text::TextOf(core.name);
  const std::u16string_view desc(prj.descStr, platform::text::BoundedLength(prj.descStr, 128));
  const size_t dot = coreName.rfind('.');
  if (!coreName.empty() && dot != std::string_view::npos) {
    const std::string tail(coreName.substr(dot));
    const std::u16string wide(desc);
    platform::text::CopyText(slot.text, platform::text::Format("%s  [%S]", tail.c_str(), wide.c_str()));
  } else {
    platform::text::CopyText(slot.text, desc);
  }
}

}  // namespace

void SQVAdjustDisplaySet::Release() noexcept {
  prjInfos.Release();
  coreRefs.Release();
  displayNames.Release();
  displayGrids.Clear();
  sourceGrids.Clear();
  handleSets.Clear();
  commonGrid.points.Release();
}

int SQVAdjustDisplaySet::CopyFrom(const SQVAdjustDisplaySet& source) noexcept {
  if (&source == this) return 1;
  static_cast<SQVAdjustDisplayPlain&>(*this) = source;
  if (commonGrid.CopyFrom(source.commonGrid) != 1) return 0;
  if (!displayGrids.Assign(source.displayGrids) || !sourceGrids.Assign(source.sourceGrids)) return 0;
  if (prjInfos.CopyFrom(source.prjInfos) != 1 || coreRefs.CopyFrom(source.coreRefs) != 1 ||
      displayNames.CopyFrom(source.displayNames) != 1) {
    return 0;
  }
  return handleSets.Assign(source.handleSets) ? 1 : 0;
}

int SQVAdjustDisplaySet::Assign(const SQVAdjustDisplaySet* source) noexcept {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  return CopyFrom(*source);
}

void SQVAdjustDisplaySet::Reset() noexcept {
  commonGrid.Reset();
  displayGrids.Clear();
  sourceGrids.Clear();
  handleSets.Clear();
  prjInfos.Release();
  coreRefs.Release();
  displayNames.Release();
  static_cast<SQVAdjustDisplayPlain&>(*this) = SQVAdjustDisplayPlain{};
}

void SQVAdjustDisplaySet::Clear() noexcept {
  commonGrid.Clear();
  displayGrids.Clear();
  sourceGrids.Clear();
  handleSets.Clear();
  prjInfos.Clear();
  coreRefs.Clear();
  displayNames.Clear();
  static_cast<SQVAdjustDisplayPlain&>(*this) = SQVAdjustDisplayPlain{};
}

int SQVAdjustDisplaySet::AddCalibration(const SQVCalibSetUpdate* update, float aspect,
                                        const SQVCoreRef& core) noexcept {
  if (update == nullptr) return 0;
  const SQVCalibSetEntry& e = update->entry;
  const int32_t a = e.PrjInfo.rDimW;
  const int32_t b = e.PrjInfo.rDimH;
  std::unique_ptr<SQVWarpGrid> grid(new (std::nothrow) SQVWarpGrid);
  if (!grid) return -1;

  if (bPartCnt != 0) {
    if (e.PartCntInfo.bAvailable == 0) return -1;
    if (MakeCornerGrid(*grid, e.PartCntInfo.vRelPartCntPos, aspect, a, b) != 1) return -1;
    std::unique_ptr<SQVWarpGrid> source(new (std::nothrow) SQVWarpGrid);
    if (!source || source->CopyFrom(update->warpGrid) != 1) return -1;
    source->bAsGUIDefault = 0;
    sourceGrids.Append(source.release());
    std::unique_ptr<SQVHandleSet> handles(new (std::nothrow) SQVHandleSet);
    if (!handles || BuildPointHandles(handles.get(), update->warpGrid, a, b, 0) < 0) return -1;
    handleSets.Append(handles.release());
  } else if (MakePointMapGrid(*grid, update->image2, aspect, a, b) != 1) {
    return -1;
  }

  if (prjInfos.Append(&e.PrjInfo) == nullptr) return -1;
  SQVDisplayName72* name = displayNames.Append();
  if (name == nullptr) return -1;
  MakeDisplayName(*name, core, e.PrjInfo);
  displayGrids.Append(grid.release());
  if (coreRefs.count == coreRefs.capacity && coreRefs.SetCapacity(coreRefs.count + 5, true) != 1) return -1;
  return coreRefs.Append(&core) != nullptr ? 1 : -1;
}
