// Rasterisation of closed contour groups into 8-bit masks over the image
// space, and the writing of those masks into callers' image buffers.
//
// The outline is drawn with a value per edge (1 and 2 alternately, 3 for the
// closing edge, 4 where edges meet or cross), and each row is filled between
// outline runs by counting the runs that the outline crosses: a run crosses
// when the outline goes on both above and below it and it is a vertex where
// edges meet (4) or holds an odd number of distinct edge values.
//
// Rendering into images rasterises each group only over its bounding box
// clamped to the image: every outline pixel lies between the points, and the
// fill of a row needs nothing beyond the outline, so the box gives the same
// mask as the whole image with zeros around it.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/records/params/QVContourGroups.h"

namespace {

constexpr uint8_t kEdgeOdd = 1;
constexpr uint8_t kEdgeEven = 2;
constexpr uint8_t kEdgeClosing = 3;
constexpr uint8_t kEdgeMeet = 4;

// The first column at or after x whose outline pixel is set; width when
// none is. Empty stretches, most of every row, are skipped a word at a time.
int32_t NextOutline(const uint8_t* row, int32_t x, int32_t width) noexcept {
  for (; x + 8 <= width; x += 8) {
    uint64_t word;
    std::memcpy(&word, row + x, sizeof word);
    if (word != 0) break;
  }
  while (x < width && row[x] == 0) ++x;
  return x;
}

bool AnyOutline(const uint8_t* row, int64_t from, int64_t to) noexcept {
  for (int64_t x = from; x <= to; ++x) {
    if (row[x] != 0) return true;
  }
  return false;
}

// An 8-bit plane: row r starts at data + r * stride.
struct Plane {
  uint8_t* data = nullptr;
  int64_t stride = 0;
  uint8_t* Row(int32_t r) const noexcept { return data + r * stride; }
};

// Fills `fill` from the outline over width x height, row by row; see the
// file comment. The planes cover the whole image or a part of a box that
// holds the whole outline. The outline plane also has the row above row 0
// with hasAbove and the row below the last with hasBelow; a neighbour row
// it lacks has no outline, which is what the first and last image rows see
// too.
void FillFromOutline(const Plane& outline, const Plane& fill, int32_t width, int32_t height, bool hasAbove,
                     bool hasBelow, uint8_t value) noexcept {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* o = outline.Row(y);
    uint8_t* f = fill.Row(y);
    // Each row is cleared (with its padding) just before it is filled, while
    // it is in the cache.
    std::memset(f, 0, static_cast<size_t>(fill.stride));
    const bool inner = (y > 0 || hasAbove) && (y + 1 < height || hasBelow);
    int32_t crossings = 0;
    int32_t x = NextOutline(o, 0, width);
    while (x < width) {
      const int32_t start = x;
      bool meets = false;
      uint32_t values = 0;
      for (; x < width && o[x] != 0; ++x) {
        if (o[x] == kEdgeMeet) meets = true;
        if (o[x] <= kEdgeClosing) values |= 1u << o[x];
        f[x] = value;
      }
      const int32_t end = x - 1;
      if (inner && (meets || (std::popcount(values) & 1) != 0)) {
        const int64_t from = start > 0 ? start - 1 : start;
        const int64_t to = std::min(end + 1, width - 1);
        if (AnyOutline(outline.Row(y - 1), from, to) && AnyOutline(outline.Row(y + 1), from, to)) {
          ++crossings;
        }
      }
      const int32_t next = NextOutline(o, x, width);
      if (next < width && (crossings & 1) != 0) std::memset(f + x, value, static_cast<size_t>(next - x));
      x = next;
    }
  }
}

Plane PlaneOf(const SQVImgFrame& frame) noexcept { return {frame.pData, frame.qBytes / frame.qRows}; }

// The line rule of QVDrawMaskLine over the pixels inside the clip rectangle
// [clipX, clipX + clipW) x [clipY, clipY + clipH); at(x, y) is the pixel.
template <typename PixelAt>
int WalkLine(PixelAt at, int64_t clipX, int64_t clipY, int64_t clipW, int64_t clipH, int32_t x0, int32_t y0,
             int32_t x1, int32_t y1, uint8_t emptyValue, uint8_t setValue) noexcept {
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  const bool xMajor = ady < adx;

  // The walk in major / minor terms, from the end with the smaller major
  // coordinate.
  int64_t major = 0, length = 0, minor = 0, farMinor = 0;
  if (xMajor) {
    const bool forward = x0 <= x1;
    major = forward ? x0 : x1;
    minor = forward ? y0 : y1;
    farMinor = forward ? y1 : y0;
    length = adx;
  } else {
    const bool forward = y0 <= y1;
    major = forward ? y0 : y1;
    minor = forward ? x0 : x1;
    farMinor = forward ? x1 : x0;
    length = ady;
  }
  const int64_t majorFrom = xMajor ? clipX : clipY;
  const int64_t majorTo = majorFrom + (xMajor ? clipW : clipH);
  const int64_t minorFrom = xMajor ? clipY : clipX;
  const int64_t minorTo = minorFrom + (xMajor ? clipH : clipW);
  int64_t bigDelta = xMajor ? adx : ady;
  int64_t smallDelta = xMajor ? ady : adx;
  if (bigDelta <= 1) {
    bigDelta *= 2;
    smallDelta *= 2;
  }
  const int64_t step = farMinor > minor ? 1 : -1;
  const int64_t error0 = -(bigDelta / 2);

  // Only the part of the major axis inside the clip is walked. The state
  // after k steps follows in closed form: the error stays in [-M, -1] (M >=
  // 2 whenever there is a step), so after k steps the minor coordinate has
  // moved q = floor((e0 + k m) / M) + 1 times and the error is e0 + k m - q M.
  int64_t first = std::max<int64_t>(major, majorFrom);
  const int64_t last = std::min<int64_t>(major + length, majorTo - 1);
  if (first > last) return 0;
  int64_t error = error0;
  if (first > major && bigDelta > 0) {
    const __int128 sum = static_cast<__int128>(error0) + static_cast<__int128>(first - major) * smallDelta;
    const __int128 moves = (sum + bigDelta) / bigDelta;
    minor += static_cast<int64_t>(moves) * step;
    error = static_cast<int64_t>(sum - moves * bigDelta);
  }
  // The minor coordinate only moves towards the far end: a walk that starts
  // outside the clip's minor range skips, in the same closed form, to the
  // first step that enters it (none when it starts beyond it), and ends
  // when it leaves it.
  if (minor < minorFrom || minor >= minorTo) {
    const int64_t need = step > 0 ? minorFrom - minor : minor - (minorTo - 1);
    if (need <= 0 || smallDelta == 0) return 0;
    const __int128 steps =
        (static_cast<__int128>(need - 1) * bigDelta - error + smallDelta - 1) / smallDelta;
    if (static_cast<__int128>(last - first) < steps) return 0;
    const __int128 sum = static_cast<__int128>(error) + steps * smallDelta;
    const __int128 moves = (sum + bigDelta) / bigDelta;
    first += static_cast<int64_t>(steps);
    minor += static_cast<int64_t>(moves) * step;
    error = static_cast<int64_t>(sum - moves * bigDelta);
  }

  int set = 0;
  for (int64_t along = first; along <= last; ++along) {
    if (minor < minorFrom || minor >= minorTo) break;
    uint8_t& pixel = xMajor ? at(along, minor) : at(minor, along);
    pixel = pixel != 0 ? setValue : emptyValue;
    ++set;
    const int64_t t = error + smallDelta;
    if (t >= 0) {
      minor += step;
      error = t - bigDelta;
    } else {
      error = t;
    }
  }
  return set;
}

bool CanRasterise(const SQVContourGroup& group, uint64_t pointCount) noexcept {
  return group.qPts >= 3 && group.IsClosed() && uint64_t{group.iFirstPt} + group.qPts <= pointCount;
}

// The bounding box of the points clamped to width x height.
SQVContourBox BoxOf(const SQVContourPoint* p, uint32_t count, int32_t width, int32_t height) noexcept {
  int32_t left = p[0].posX, right = p[0].posX, top = p[0].posY, bottom = p[0].posY;
  for (uint32_t k = 1; k < count; ++k) {
    left = std::min(left, p[k].posX);
    right = std::max(right, p[k].posX);
    top = std::min(top, p[k].posY);
    bottom = std::max(bottom, p[k].posY);
  }
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width - 1);
  bottom = std::min(bottom, height - 1);
  if (left > right || top > bottom) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Rows [top, top + rows) of the box, which lie inside it, of the closed
// group given by its points (box: its bounding box clamped to the image):
// the outline of those rows and of the box rows next to them into outline
// (cleared here), then the fill of those rows into fill; both box.w bytes a
// row.
void RasteriseBand(const SQVContourPoint* p, uint32_t count, const SQVContourBox& box, int32_t top, int32_t rows,
                   uint8_t* outline, uint8_t* fill, uint8_t value) noexcept {
  const int32_t outTop = std::max(box.y0, top - 1);
  const int32_t outEnd = std::min(box.y0 + box.h, top + rows + 1);
  std::memset(outline, 0, static_cast<size_t>(outEnd - outTop) * static_cast<size_t>(box.w));
  const auto at = [outline, &box, outTop](int64_t x, int64_t y) -> uint8_t& {
    return outline[(y - outTop) * box.w + (x - box.x0)];
  };
  for (uint32_t k = 0; k + 1 < count; ++k) {
    WalkLine(at, box.x0, outTop, box.w, outEnd - outTop, p[k].posX, p[k].posY, p[k + 1].posX, p[k + 1].posY,
             k % 2 == 0 ? kEdgeOdd : kEdgeEven, kEdgeMeet);
  }
  const SQVContourPoint& end = p[count - 1];
  WalkLine(at, box.x0, outTop, box.w, outEnd - outTop, end.posX, end.posY, p[0].posX, p[0].posY, kEdgeClosing,
           kEdgeMeet);
  FillFromOutline(Plane{outline + int64_t{top - outTop} * box.w, box.w}, Plane{fill, box.w}, box.w, rows,
                  top > outTop, top + rows < outEnd, value);
}

// Where a mask goes in a target image and how.
struct TargetLayout {
  bool isFloat = false;
  // Channels that receive the mask.
  uint32_t used = 0;
  uint32_t channels = 0;
  uint32_t pixelBytes = 0;
};

// Whether rows of rowBytes laid out by fmt can take masks of a width x height
// image space, and their layout: same size, 8-bit or float channels, a
// consistent format.
bool FormatFits(const SQVImgFormat& fmt, int64_t rowBytes, int32_t width, int32_t height,
                TargetLayout* layout) noexcept {
  if (fmt.Width != width || fmt.Height != height) return false;
  if (fmt.tChannel != kQVChnU8 && fmt.tChannel != kQVChnF32) return false;
  if (fmt.IsConsistent() != 1 || fmt.ChnPerPx <= 0 || fmt.BitPerPx % 8 != 0) return false;
  layout->isFloat = fmt.tChannel == kQVChnF32;
  layout->channels = static_cast<uint32_t>(fmt.ChnPerPx);
  layout->used = fmt.tImage == kQVImgFloatRG ? 1 : std::min<uint32_t>(layout->channels, 3);
  layout->pixelBytes = static_cast<uint32_t>(fmt.BitPerPx / 8);
  const uint32_t sample = layout->isFloat ? 4 : 1;
  return layout->pixelBytes >= layout->channels * sample &&
         int64_t{layout->pixelBytes} * static_cast<int64_t>(width) <= rowBytes;
}

// The same for a frame of the target, which must also hold the whole image.
bool TargetFits(const SQVImgBuffer& target, const SQVImgFrame* frame, int32_t width, int32_t height,
                TargetLayout* layout) noexcept {
  const SQVImgFormat& fmt = target.fmt;
  if (frame == nullptr || frame->pData == nullptr ||
      uint64_t{frame->qBytes} < uint64_t(std::max(fmt.BytPerLn, 0)) * static_cast<uint64_t>(std::max(height, 0))) {
    return false;
  }
  return FormatFits(fmt, fmt.BytPerLn, width, height, layout);
}

// Writes (or, with add, adds) the mask of the box into the target frame;
// outside the box the mask is 0, which changes nothing in a cleared or summed
// frame.
// rows holds image row row0 at its start, rowBytes apart.
void PutMask(const uint8_t* mask, const SQVContourBox& box, uint8_t* rows, int64_t rowBytes, int32_t row0,
             const TargetLayout& layout, const SQVContourGroup& group, bool add) noexcept {
  const float colour[3] = {group.red, group.green, group.blue};
  for (int32_t y = 0; y < box.h; ++y) {
    const uint8_t* m = mask + static_cast<int64_t>(y) * box.w;
    uint8_t* row = rows + int64_t{box.y0 + y - row0} * rowBytes + int64_t{box.x0} * layout.pixelBytes;
    if (!layout.isFloat && layout.channels == 1 && !add) {
      std::memcpy(row, m, static_cast<size_t>(box.w));
      continue;
    }
    // Samples go through fixed-size copies, which compile to plain loads
    // and stores.
    const auto load = [](const uint8_t* at) {
      float f;
      std::memcpy(&f, at, sizeof f);
      return f;
    };
    const auto store = [](uint8_t* at, float f) { std::memcpy(at, &f, sizeof f); };
    const uint32_t step = layout.pixelBytes;
    if (layout.isFloat && layout.used == 1) {
      for (int32_t x = 0; x < box.w; ++x, row += step) store(row, add ? load(row) + m[x] : static_cast<float>(m[x]));
    } else if (layout.isFloat) {
      // A mask holds 0 and one fill value: the colour samples of the last
      // value met are kept.
      uint8_t last = 0;
      float values[3] = {};
      for (int32_t x = 0; x < box.w; ++x, row += step) {
        const uint8_t v = m[x];
        if (v == 0) continue;
        if (v != last) {
          for (uint32_t j = 0; j < 3; ++j) values[j] = static_cast<float>(v - 1) + colour[j];
          last = v;
        }
        if (layout.used == 3) {
          store(row, add ? load(row) + values[0] : values[0]);
          store(row + 4, add ? load(row + 4) + values[1] : values[1]);
          store(row + 8, add ? load(row + 8) + values[2] : values[2]);
        } else {
          for (uint32_t j = 0; j < layout.used; ++j) {
            store(row + j * sizeof(float), add ? load(row + j * sizeof(float)) + values[j] : values[j]);
          }
        }
      }
    } else {
      // 8-bit sums wrap modulo 256.
      for (int32_t x = 0; x < box.w; ++x, row += step) {
        const uint8_t v = m[x];
        for (uint32_t j = 0; j < layout.used; ++j) row[j] = static_cast<uint8_t>(add ? row[j] + v : v);
      }
    }
  }
}

}  // namespace

int QVDrawMaskLine(uint8_t* const* rows, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, uint8_t emptyValue, uint8_t setValue) noexcept {
  if (rows == nullptr || width <= 0 || height <= 0) return 0;
  const auto at = [rows](int64_t x, int64_t y) -> uint8_t& { return rows[y][x]; };
  return WalkLine(at, 0, 0, width, height, x0, y0, x1, y1, emptyValue, setValue);
}

int SQVContourGroups::RasteriseGroup(int32_t index, int32_t subtractLinked, int32_t fillTwo) noexcept {
  if (!IsSetUp() || index < 0 || static_cast<uint64_t>(index) >= groups.count) return 0;
  const SQVContourGroup group = groups[index];
  if (!CanRasterise(group, points.count)) return 0;

  int64_t linked = -1;
  if (subtractLinked != 0 && group.linkedID >= 0) {
    for (uint64_t k = 0; k < groups.count; ++k) {
      if (groups[k].id == group.linkedID) {
        linked = static_cast<int64_t>(k);
        break;
      }
    }
  }
  const int32_t frameCount = linked >= 0 ? 3 : 2;
  if (mask.Prepare(imgSpaceW, imgSpaceH, kQVImgGray, frameCount, 0) != 1) return 0;
  for (int32_t i = 0; i < frameCount; ++i) {
    const SQVImgFrame* frame = mask.frames[i];
    if (frame == nullptr || frame->pData == nullptr || frame->ppRows == nullptr ||
        frame->qRows < static_cast<uint32_t>(imgSpaceH)) {
      return 0;
    }
  }

  SQVImgFrame& outline = *mask.frames[1];
  outline.Clear();
  const SQVContourPoint* p = points.buffer + group.iFirstPt;
  for (uint32_t k = 0; k + 1 < group.qPts; ++k) {
    QVDrawMaskLine(outline.ppRows, imgSpaceW, imgSpaceH, p[k].posX, p[k].posY, p[k + 1].posX, p[k + 1].posY,
                   k % 2 == 0 ? kEdgeOdd : kEdgeEven, kEdgeMeet);
  }
  const SQVContourPoint& end = p[group.qPts - 1];
  QVDrawMaskLine(outline.ppRows, imgSpaceW, imgSpaceH, end.posX, end.posY, p[0].posX, p[0].posY, kEdgeClosing,
                 kEdgeMeet);

  SQVImgFrame& own = *mask.frames[linked >= 0 ? 2 : 0];
  FillFromOutline(PlaneOf(outline), PlaneOf(own), imgSpaceW, imgSpaceH, false, false, fillTwo != 0 ? 2 : 1);

  if (linked >= 0) {
    if (RasteriseGroup(static_cast<int32_t>(linked), 0, 0) == 1) {
      // Frame 0 holds the linked area: what it covers is cut out.
      SQVImgFrame& result = *mask.frames[0];
      for (int32_t y = 0; y < imgSpaceH; ++y) {
        uint8_t* r = result.ppRows[y];
        const uint8_t* o = own.ppRows[y];
        for (int32_t x = 0; x < imgSpaceW; ++x) r[x] = r[x] != 0 ? 0 : o[x];
      }
    } else {
      std::swap(mask.frames[0], mask.frames[2]);
    }
  }
  return 1;
}

int SQVContourGroups::RasteriseRows(int32_t index, int32_t fillTwo, int32_t row0, int32_t rows,
                                    SQVContourBox* box, const uint8_t** pixels) noexcept {
  *box = {};
  *pixels = nullptr;
  if (!IsSetUp() || index < 0 || static_cast<uint64_t>(index) >= groups.count) return 0;
  const SQVContourGroup group = groups[index];
  if (!CanRasterise(group, points.count)) return 0;
  const SQVContourBox own = BoxOf(points.buffer + group.iFirstPt, group.qPts, imgSpaceW, imgSpaceH);
  // The rows of the box asked for, and the outline rows they need.
  const auto part = [row0, rows](const SQVContourBox& b) {
    const int32_t top = std::max(b.y0, row0);
    const int32_t end = std::min(b.y0 + b.h, row0 + rows);
    return top < end ? SQVContourBox{b.x0, top, b.w, end - top} : SQVContourBox{};
  };
  const auto outlineArea = [](const SQVContourBox& b, const SQVContourBox& p) {
    if (p.h == 0) return uint64_t{0};
    const int32_t top = std::max(b.y0, p.y0 - 1);
    const int32_t end = std::min(b.y0 + b.h, p.y0 + p.h + 1);
    return uint64_t(end - top) * uint64_t(b.w);
  };
  const SQVContourBox ownPart = part(own);
  const uint64_t ownArea = uint64_t(ownPart.w) * uint64_t(ownPart.h);
  if (ownArea == 0) return 1;

  // The linked group that can be rasterised, as RasteriseGroup finds it.
  const SQVContourGroup* linked = nullptr;
  if (group.linkedID >= 0) {
    for (uint64_t k = 0; k < groups.count; ++k) {
      if (groups[k].id == group.linkedID) {
        if (CanRasterise(groups[k], points.count)) linked = &groups[k];
        break;
      }
    }
  }
  const SQVContourBox cut =
      linked != nullptr ? BoxOf(points.buffer + linked->iFirstPt, linked->qPts, imgSpaceW, imgSpaceH)
                        : SQVContourBox{};
  const SQVContourBox cutPart = part(cut);
  const uint64_t cutArea = uint64_t(cutPart.w) * uint64_t(cutPart.h);
  const uint64_t scratch = std::max(outlineArea(own, ownPart), outlineArea(cut, cutPart));
  if (rasterScratch.SetCount(ownArea + cutArea + scratch) != 1) return 0;
  uint8_t* ownFill = rasterScratch.buffer;
  uint8_t* cutFill = ownFill + ownArea;
  uint8_t* outline = cutFill + cutArea;
  RasteriseBand(points.buffer + group.iFirstPt, group.qPts, own, ownPart.y0, ownPart.h, outline, ownFill,
                fillTwo != 0 ? 2 : 1);

  if (cutArea != 0) {
    RasteriseBand(points.buffer + linked->iFirstPt, linked->qPts, cut, cutPart.y0, cutPart.h, outline, cutFill, 1);
    // What the linked area covers is cut out, where the parts meet.
    const int32_t left = std::max(ownPart.x0, cutPart.x0);
    const int32_t right = std::min(ownPart.x0 + ownPart.w, cutPart.x0 + cutPart.w);
    const int32_t top = std::max(ownPart.y0, cutPart.y0);
    const int32_t bottom = std::min(ownPart.y0 + ownPart.h, cutPart.y0 + cutPart.h);
    for (int32_t y = top; y < bottom; ++y) {
      uint8_t* o = ownFill + int64_t{y - ownPart.y0} * ownPart.w - ownPart.x0;
      const uint8_t* c = cutFill + int64_t{y - cutPart.y0} * cutPart.w - cutPart.x0;
      for (int32_t x = left; x < right; ++x) {
        if (c[x] != 0) o[x] = 0;
      }
    }
  }
  *box = ownPart;
  *pixels = ownFill;
  return 1;
}

int SQVContourGroups::RenderGroupToImage(SQVImgBuffer* target, int32_t index, int32_t mainFill) noexcept {
  if (target == nullptr) return 0;
  SQVImgFrame* frame = target->frames.count > 0 ? target->frames[0] : nullptr;
  if (frame != nullptr) frame->Clear();
  if (!IsSetUp() || index < 0 || static_cast<uint64_t>(index) >= groups.count) return 0;
  TargetLayout layout;
  if (!TargetFits(*target, frame, imgSpaceW, imgSpaceH, &layout)) return 0;
  const int32_t fillTwo = groups[index].IsMain() ? mainFill : 0;
  SQVContourBox box;
  const uint8_t* pixels = nullptr;
  if (RasteriseRows(index, fillTwo, 0, imgSpaceH, &box, &pixels) != 1) return 0;
  PutMask(pixels, box, frame->pData, target->fmt.BytPerLn, 0, layout, groups[index], false);
  frame->tFill = 1;
  return 1;
}

int SQVContourGroups::AccumulateIntoImage(SQVImgBuffer* target, int32_t frameIndex, int32_t excluded,
                                          uint32_t selection, int32_t fillTwoMain) noexcept {
  if (target == nullptr || !IsSetUp() || frameIndex < 0 ||
      static_cast<uint64_t>(frameIndex) >= target->frames.count) {
    return 0;
  }
  SQVImgFrame* frame = target->frames[frameIndex];
  TargetLayout layout;
  if (!TargetFits(*target, frame, imgSpaceW, imgSpaceH, &layout)) return 0;
  frame->Clear();
  frame->tFill = 1;
  return AccumulateRows(frame->pData, target->fmt.BytPerLn, target->fmt, 0, imgSpaceH, excluded, selection,
                        fillTwoMain);
}

int SQVContourGroups::AccumulateRows(uint8_t* rows, int64_t rowBytes, const SQVImgFormat& fmt, int32_t row0,
                                     int32_t rowCount, int32_t excluded, uint32_t selection,
                                     int32_t fillTwoMain) noexcept {
  TargetLayout layout;
  if (rows == nullptr || !IsSetUp() || row0 < 0 || rowCount < 0 || rowCount > imgSpaceH - row0 ||
      !FormatFits(fmt, rowBytes, imgSpaceW, imgSpaceH, &layout)) {
    return 0;
  }
  for (uint64_t g = 0; g < groups.count; ++g) {
    if (static_cast<int64_t>(g) == excluded) continue;
    const bool main = groups[g].IsMain();
    if (main ? (selection & 1u) == 0 : (selection & 2u) == 0) continue;
    SQVContourBox box;
    const uint8_t* pixels = nullptr;
    if (RasteriseRows(static_cast<int32_t>(g), main ? fillTwoMain : 0, row0, rowCount, &box, &pixels) != 1) {
      return -1;
    }
    PutMask(pixels, box, rows, rowBytes, row0, layout, groups[g], true);
  }
  return 1;
}
