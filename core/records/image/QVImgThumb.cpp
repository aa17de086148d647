// Thumbnails, subsampling, rotation of correction maps, aspect fitting, frame
// order and four-decimal rounding.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgOps.h"
#include "core/records/image/QVImgOpsShared.h"

using namespace qv_imgops;

namespace {

constexpr int32_t kThumbWidth = 400;
constexpr int32_t kThumbHeight = 300;

// The integer reduction factor of a thumbnail: by the width for portrait
// images, by the height otherwise.
int32_t ThumbFactor(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight) {
  if (maxWidth <= 0) maxWidth = kThumbWidth;
  if (maxHeight <= 0) maxHeight = kThumbHeight;
  return height > width ? width / maxWidth : height / maxHeight;
}

// Samples every f-th pixel of every f-th row, copying pixels of kPx bytes.
template <uint32_t kPx>
void SampleRows(uint8_t* dst, uint64_t dstLn, const uint8_t* src, uint64_t srcLn, uint32_t w, uint32_t h,
                uint32_t f) {
  const uint64_t step = static_cast<uint64_t>(f) * kPx;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* s = src + static_cast<uint64_t>(r) * f * srcLn;
    uint8_t* d = dst + r * dstLn;
    for (uint32_t c = 0; c < w; ++c) std::memcpy(d + static_cast<uint64_t>(c) * kPx, s + c * step, kPx);
  }
}

// Samples 8-bit BGR or BGRA pixels into packed 16-bit RGB, packed as the
// row converter packs them.
void SamplePacked(uint8_t* dst, uint64_t dstLn, const uint8_t* src, uint64_t srcLn, uint32_t srcPx, bool k565,
                  uint32_t w, uint32_t h, uint32_t f) {
  const uint64_t step = static_cast<uint64_t>(f) * srcPx;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* s = src + static_cast<uint64_t>(r) * f * srcLn;
    uint8_t* d = dst + r * dstLn;
    for (uint32_t c = 0; c < w; ++c) {
      const uint8_t* p = s + c * step;
      const unsigned b = p[0], g = p[1], red = p[2];
      const unsigned word = k565 ? ((red >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                 : ((red >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      d[2 * c] = static_cast<uint8_t>(word);
      d[2 * c + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
}

// ---------------------------------------------------------------------------
// Map rotation. A map pixel is three floats: x, y and a validity value.

struct MapPx {
  float x, y, v;
};
static_assert(sizeof(MapPx) == 12);

inline MapPx LoadPx(const uint8_t* p) {
  MapPx m;
  std::memcpy(&m, p, sizeof m);
  return m;
}
inline void StorePx(uint8_t* p, MapPx m) { std::memcpy(p, &m, sizeof m); }

// What the stored coordinates become.
enum class Turn { kYX, kYx, kXY };  // (y, X - x), (Y - y, x), (X - x, Y - y)

template <Turn kTurn>
inline MapPx Turned(MapPx p, float xr, float yr) {
  if constexpr (kTurn == Turn::kYX) return {p.y, xr - p.x, p.v};
  if constexpr (kTurn == Turn::kYx) return {yr - p.y, p.x, p.v};
  return {xr - p.x, yr - p.y, p.v};
}

// A quarter turn: destination row k (H pixels) is a source column, walked
// downwards. Counter-clockwise takes the columns from the right (k = 0 is
// column W - 1) and each column top to bottom; clockwise takes them from the
// left and each column bottom to top. Squares of the picture are turned at
// a time so that the column walk stays in the cache.
template <Turn kTurn, bool kClockwise>
void QuarterTurn(uint8_t* dst, const uint8_t* src, uint64_t w, uint64_t h, float xr, float yr) {
  constexpr uint64_t kTile = 32;
  const uint64_t srcLn = w * sizeof(MapPx);
  const uint64_t dstLn = h * sizeof(MapPx);
  for (uint64_t c0 = 0; c0 < w; c0 += kTile) {
    const uint64_t c1 = std::min(w, c0 + kTile);
    for (uint64_t j0 = 0; j0 < h; j0 += kTile) {
      const uint64_t j1 = std::min(h, j0 + kTile);
      for (uint64_t c = c0; c < c1; ++c) {
        const uint64_t k = kClockwise ? c : w - 1 - c;
        uint8_t* d = dst + k * dstLn;
        const uint8_t* column = src + c * sizeof(MapPx);
        for (uint64_t j = j0; j < j1; ++j) {
          // Destination pixel j of the row takes source row j (from the top
          // or, clockwise, from the bottom).
          const uint64_t row = kClockwise ? h - 1 - j : j;
          StorePx(d + j * sizeof(MapPx), Turned<kTurn>(LoadPx(column + row * srcLn), xr, yr));
        }
      }
    }
  }
}

void HalfTurn(uint8_t* dst, const uint8_t* src, uint64_t n, float xr, float yr) {
  for (uint64_t i = 0; i < n; ++i) {
    StorePx(dst + i * sizeof(MapPx), Turned<Turn::kXY>(LoadPx(src + (n - 1 - i) * sizeof(MapPx)), xr, yr));
  }
}

}  // namespace

int QVThumbnailSize(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height, int32_t maxWidth,
                    int32_t maxHeight) noexcept {
  if (outWidth == nullptr || outHeight == nullptr || width <= 0 || height <= 0) return 0;
  const int32_t f = ThumbFactor(width, height, maxWidth, maxHeight);
  if (f > 1) {
    width /= f;
    height /= f;
  }
  *outWidth = width;
  *outHeight = height;
  return 1;
}

int QVSubsampleImgData(void* dst, const SQVImgFormat* dstFormat, const SQVImgFormat* srcFormat,
                       const SQVImgFrame* source) noexcept {
  if (dst == nullptr || dstFormat == nullptr || srcFormat == nullptr || source == nullptr ||
      source->pData == nullptr) {
    return 0;
  }
  const SQVImgFormat& D = *dstFormat;
  const SQVImgFormat& S = *srcFormat;
  if (D.tOrientate != S.tOrientate || D.Width <= 0 || D.Height <= 0) return 0;
  if (!Walkable(&D) || !Walkable(&S) || source->qBytes < static_cast<uint32_t>(S.BytPerBm)) return 0;
  const int32_t f = S.Width / D.Width;
  if (f == 0 || f != S.Height / D.Height) return 0;
  // The destination is written as far as the sampled picture reaches: it
  // must hold all of it.
  const uint32_t w = static_cast<uint32_t>(S.Width / f);
  const uint32_t h = static_cast<uint32_t>(S.Height / f);
  if (w > static_cast<uint32_t>(D.Width) || h > static_cast<uint32_t>(D.Height)) return 0;
  auto* d = static_cast<uint8_t*>(dst);
  const uint64_t dstLn = static_cast<uint64_t>(D.BytPerLn);
  const uint64_t srcLn = static_cast<uint64_t>(S.BytPerLn);

  if (f == 1) {
    if (D.tImage != S.tImage) {
      return QVConvertPixelRows(d, D.tImage, static_cast<uint32_t>(D.BytPerLn), source->pData, S.tImage,
                                static_cast<uint32_t>(S.BytPerLn), w, h, nullptr);
    }
    if (source->qBytes != static_cast<uint32_t>(D.BytPerBm)) return 0;
    std::memcpy(d, source->pData, source->qBytes);
    return 1;
  }

  const uint32_t uf = static_cast<uint32_t>(f);
  if (D.tImage != S.tImage) {
    const bool bgrIn = S.tImage == kQVImgBGR || S.tImage == kQVImgBGRA;
    const bool packedOut = D.tImage == kQVImgRgb555 || D.tImage == kQVImgRgb565;
    if (!bgrIn || !packedOut) return 0;
    SamplePacked(d, dstLn, source->pData, srcLn, S.tImage == kQVImgBGR ? 3 : 4, D.tImage == kQVImgRgb565, w, h,
                 uf);
    return 1;
  }
  uint32_t px = 0;
  if (QVRowPixelSize(S.tImage, &px) == 0) return 0;
  switch (px) {
    case 1: SampleRows<1>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    case 2: SampleRows<2>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    case 3: SampleRows<3>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    case 4: SampleRows<4>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    case 6: SampleRows<6>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    case 8: SampleRows<8>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    case 12: SampleRows<12>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    case 16: SampleRows<16>(d, dstLn, source->pData, srcLn, w, h, uf); break;
    default: return 0;
  }
  return 1;
}

namespace {

// The reduction behind thumbnails and stored calibration images. Thumbnails
// are pictures of their own and start their numbering afresh; a stored
// calibration image keeps its frame numbers, by which its maps are told
// apart.
int Reduce(SQVImgBuffer& image, int32_t maxWidth, int32_t maxHeight, bool keepNumbers) noexcept {
  SQVImgFormat& fmt = image.fmt;
  if (fmt.Width <= 0 || fmt.Height <= 0) return 0;
  if (fmt.tImage == kQVImgGeneric || fmt.tImage == kQVImgVCPoint || fmt.tImage == kQVImgTile) return 0;
  const int32_t f = ThumbFactor(fmt.Width, fmt.Height, maxWidth, maxHeight);
  if (f <= 1) return 0;
  const int32_t width = fmt.Width / f;
  const int32_t height = fmt.Height / f;
  if (width == fmt.Width && height == fmt.Height) return 0;

  char name[sizeof fmt.Name];
  std::memcpy(name, fmt.Name, sizeof name);
  name[sizeof name - 1] = '\0';
  SQVImgFormat reduced;
  if (reduced.Init(width, height, fmt.tImage, name, fmt.tDesired, fmt.TmPerBm, fmt.tOrientate, 0) != 1) return 0;

  // The reduced frames are built beside the old ones, which stay until all
  // of them have been made.
  CQVArrayT<SQVImgFrame*> small;
  auto fail = [&small]() {
    for (SQVImgFrame* frame : small) SQVImgFrame::Delete(frame);
    return -1;
  };
  for (const SQVImgFrame* old : image.frames) {
    SQVImgFrame* frame = nullptr;
    if (old != nullptr) {
      frame = SQVImgFrame::New();
      if (frame == nullptr) return fail();
      if (frame->Alloc(static_cast<uint32_t>(reduced.BytPerBm), static_cast<uint32_t>(reduced.Height), 1) != 1 ||
          QVSubsampleImgData(frame->pData, &reduced, &fmt, old) != 1) {
        SQVImgFrame::Delete(frame);
        return fail();
      }
      frame->tFill = old->tFill;
      if (keepNumbers) frame->iFrameNo = old->iFrameNo;
    }
    if (small.Append(frame) != 1) {
      SQVImgFrame::Delete(frame);
      return fail();
    }
  }
  for (SQVImgFrame* old : image.frames) SQVImgFrame::Delete(old);
  image.frames = std::move(small);
  fmt = reduced;
  return 1;
}

}  // namespace

int SQVImgBuffer::ReduceToThumbnail(int32_t maxWidth, int32_t maxHeight) noexcept {
  return Reduce(*this, maxWidth, maxHeight, false);
}

int SQVImgBuffer::DownScale(int32_t minWidth, int32_t minHeight) noexcept {
  if (fmt.Width <= 0 || fmt.Height <= 0) return 0;
  return Reduce(*this, minWidth, minHeight, true) < 0 ? -1 : 1;
}

int QVRotateMapFrame(SQVImgFrame* dst, const SQVImgFrame* src, int32_t mode, float xRange, float yRange,
                     int32_t flag) noexcept {
  if (dst == nullptr || src == nullptr || dst->IsAllocated() == 0 || src->IsAllocated() == 0) return 0;
  const int64_t key = int64_t{mode} + 16 * int64_t{flag & 0xFF};
  if (key != 1 && key != 2 && key != 3 && key != 17 && key != 18 && key != 19) return 1;
  // Turning a map onto itself would read pixels already written.
  if (dst->pData == src->pData) return 0;
  const uint64_t w = src->qBytes / sizeof(MapPx) / src->qRows;
  const uint64_t h = src->qRows;
  if (dst->qBytes < w * h * sizeof(MapPx)) return 0;
  uint8_t* d = dst->pData;
  const uint8_t* s = src->pData;
  switch (key) {
    case 1: QuarterTurn<Turn::kYX, false>(d, s, w, h, xRange, yRange); break;
    case 17: QuarterTurn<Turn::kYx, false>(d, s, w, h, xRange, yRange); break;
    case 3: QuarterTurn<Turn::kYx, true>(d, s, w, h, xRange, yRange); break;
    case 19: QuarterTurn<Turn::kYX, true>(d, s, w, h, xRange, yRange); break;
    default: HalfTurn(d, s, w * h, xRange, yRange); break;
  }
  return 1;
}

int SQVImgBuffer::RotateMap(int32_t mode, float xRange, float yRange, int32_t flag) noexcept {
  if (IsValid() == 0 || fmt.tImage != kQVImgFloatBGR) return 0;
  // Any other flag selects no rule in the frame rotation, which would
  // report every frame done without writing it.
  if (flag != 0 && flag != 1) return 0;
  if (mode < 1 || mode > 3) return 1;

  SQVImgFormat turned = fmt;
  if (mode != 2) {
    SQVImgFormat sized;
    if (sized.Init(fmt.Height, fmt.Width, fmt.tImage, nullptr, -1, 0, 0, 0) != 1) return 0;
    turned.Width = sized.Width;
    turned.Height = sized.Height;
    turned.BytPerLn = sized.BytPerLn;
    turned.PadPerLn = sized.PadPerLn;
    turned.BytPerBm = sized.BytPerBm;
  }
  // New frames start zeroed, and the turn writes every pixel: no clearing
  // pass on top.
  SQVImgBuffer rotated;
  if (rotated.Create(&turned, 0) != 1 || rotated.frames.count != frames.count) return -1;
  // Every frame the buffer holds, also the single frame of tDesired 0.
  for (uint64_t i = 0; i < frames.count; ++i) {
    const SQVImgFrame* src = frames[i];
    SQVImgFrame* dst = rotated.frames[i];
    const int result = QVRotateMapFrame(dst, src, mode, xRange, yRange, flag);
    if (result != 1) return result;
    // The turned frame is the same picture: it keeps its fill state, stamps
    // and number.
    dst->tFill = src->tFill;
    dst->tmStamp = src->tmStamp;
    dst->tmDelta = src->tmDelta;
    dst->qPerfCount = src->qPerfCount;
    dst->iFrameNo = src->iFrameNo;
  }
  const int32_t current = iCurrent;
  Swap(rotated);
  iCurrent = current;
  return 1;
}

int QVFitAspectRect(SQVImgRect* rect, int32_t numerator, int32_t denominator) noexcept {
  if (rect == nullptr || numerator <= 0 || denominator <= 0 || rect->width <= 0 || rect->height <= 0) return 0;
  const float r = static_cast<float>(numerator) / static_cast<float>(denominator);
  // A fitted side never exceeds the other side scaled by r; limiting before
  // the conversion only guards against rounding at the int range's edge.
  auto side = [](double v) {
    return static_cast<int32_t>(std::clamp(std::trunc(v), double{INT32_MIN}, double{INT32_MAX}));
  };
  // Half of the space given up; positions wrap like the product's ints.
  auto shift = [](int32_t& position, int32_t before, int32_t after) {
    position = static_cast<int32_t>(int64_t{position} + ((int64_t{before} - after) >> 1));
  };
  if (r >= 1.0f) {
    const int32_t h = side(static_cast<float>(rect->width) / r);
    if (h <= rect->height) {
      shift(rect->top, rect->height, h);
      rect->height = h;
      return 1;
    }
  }
  const int32_t w = side(static_cast<double>(r) * rect->height);
  if (w <= rect->width) {
    shift(rect->left, rect->width, w);
    rect->width = w;
    return 1;
  }
  const int32_t h = side(static_cast<float>(rect->width) / r);
  shift(rect->top, rect->height, h);
  rect->height = h;
  return 1;
}

int SQVImgBuffer::ReorderFrames(const int32_t* frameNos, int32_t count) noexcept {
  if (frameNos == nullptr || count <= 0 || frames.count < static_cast<uint64_t>(count)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    if (FindFrameIndex(frameNos[i]) < 0) return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = FindFrameIndex(frameNos[i]);
    if (at != i) std::swap(frames[i], frames[at]);
  }
  return 1;
}

double QVRound4(double x) noexcept {
  const double s = x * 1e4;
  double whole = std::trunc(s);
  const double fraction = s - whole;
  if (fraction >= 0.5) whole += 1.0;
  if (fraction <= -0.5) whole -= 1.0;
  return whole / 1e4;
}
