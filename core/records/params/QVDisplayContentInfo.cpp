#include "core/records/params/QVDisplayContentInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kTiny = 1e-7;
constexpr float kCovered = 0.5f;

// The sample of a pixel: u, v, coverage.
struct Pixel {
  float u;
  float v;
  float cover;
};

Pixel At(const uint8_t* row, int32_t column, size_t stride) noexcept {
  Pixel p;
  std::memcpy(&p, row + static_cast<size_t>(column) * stride, sizeof(Pixel));
  return p;
}

// Running mean of step samples.
struct Samples {
  double sum = 0.0;
  int64_t count = 0;
  void Add(double step) noexcept {
    sum += step;
    ++count;
  }
  double Mean() const noexcept { return sum / static_cast<double>(count); }
};

// Pixel count across a span: the integer part, one more when the fraction is
// above 0.99 (a span computed from float steps lands just short).
int32_t PixelCount(double value) noexcept {
  if (!(value > 0.0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  const double whole = std::floor(value);
  return static_cast<int32_t>(whole) + (value - whole > 0.99 ? 1 : 0);
}

int32_t Saturate(int64_t value) noexcept {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The integer part; entries come from other processes, so a value that is
// not finite or out of range counts as 0 or the nearest bound.
int64_t Truncate(float value) noexcept {
  if (!std::isfinite(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

bool Differs(float a, float b) noexcept {
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) > kTiny;
}

}  // namespace

void SQVDisplayContentInfo::GetContentInfo(SQVContentInfo* info) const noexcept {
  if (info == nullptr) return;
  info->bValid = bUsed != 0 ? 1 : 0;
  std::memcpy(&info->colMin, content, sizeof(content));
}

void SQVDisplayContentInfo::SetContentInfo(const SQVContentInfo& info) noexcept {
  bUsed = info.bValid;
  std::memcpy(content, &info.colMin, sizeof(content));
}

int QVAnalyseWarpContent(SQVContentInfo* info, int32_t imageType, int32_t width, int32_t height,
                         int32_t pitch, const void* pixels, CQVArrayT<SQVContentColumn>* columns) noexcept {
  if (info == nullptr) return 0;
  std::memset(info, 0, sizeof(*info));
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch <= 0) return 0;
  size_t stride = 0;
  if (imageType == 6) {
    stride = 12;
  } else if (imageType == 7) {
    stride = 16;
  } else {
    return 0;
  }
  // A pitch shorter than a row would read the next row's pixels, and past the
  // end of the last one.
  if (static_cast<uint64_t>(pitch) < static_cast<uint64_t>(width) * stride) return 0;

  CQVArrayT<SQVContentColumn> own;
  CQVArrayT<SQVContentColumn>& work = columns != nullptr ? *columns : own;
  const auto w = static_cast<uint64_t>(width);
  if (work.capacity < w && work.SetCapacity(w + 5, false) != 1) return 0;
  work.count = w;
  std::memset(work.buffer, 0, static_cast<size_t>(w) * sizeof(SQVContentColumn));

  const auto* base = static_cast<const uint8_t*>(pixels);
  auto rowAt = [&](int32_t r) { return base + static_cast<size_t>(r) * static_cast<size_t>(pitch); };

  // The first covered pixel, scanning rows from the top.
  int32_t startRow = -1;
  int32_t startCol = -1;
  for (int32_t r = 0; r < height && startRow < 0; ++r) {
    const uint8_t* row = rowAt(r);
    for (int32_t c = 0; c < width; ++c) {
      if (At(row, c, stride).cover > kCovered) {
        startRow = r;
        startCol = c;
        break;
      }
    }
  }
  if (startRow < 0) return 0;
  {
    const Pixel p = At(rowAt(startRow), startCol, stride);
    info->colMin = info->colMax = static_cast<float>(startCol);
    info->rowMin = info->rowMax = static_cast<float>(startRow);
    info->uMin = info->uMax = p.u;
    info->vMin = info->vMax = p.v;
  }

  Samples xs;
  Samples ys;
  double covered = 0.0;
  for (int32_t r = startRow; r < height; ++r) {
    const uint8_t* row = rowAt(r);
    int32_t firstCol = -1;
    int32_t lastCol = -1;
    Pixel first{};
    Pixel last{};
    int32_t inRow = 0;
    for (int32_t c = (r == startRow ? startCol : 0); c < width; ++c) {
      const Pixel p = At(row, c, stride);
      if (!(p.cover > kCovered)) continue;
      covered += 1.0;
      info->uMin = std::min(info->uMin, p.u);
      info->uMax = std::max(info->uMax, p.u);
      info->vMin = std::min(info->vMin, p.v);
      info->vMax = std::max(info->vMax, p.v);
      info->colMin = std::min(info->colMin, static_cast<float>(c));
      info->colMax = std::max(info->colMax, static_cast<float>(c));
      if (inRow == 0 && r != startRow) info->rowMax = static_cast<float>(r);
      SQVContentColumn& column = work.buffer[c];
      if (column.count == 0) {
        column.firstRow = r;
        column.firstU = p.u;
        column.firstV = p.v;
      } else {
        column.lastRow = r;
        column.lastU = p.u;
        column.lastV = p.v;
      }
      ++column.count;
      if (inRow == 0) {
        firstCol = c;
        first = p;
      }
      lastCol = c;
      last = p;
      ++inRow;
    }
    if (inRow >= 2) {
      const double du = static_cast<double>(last.u) - first.u;
      const double dv = static_cast<double>(last.v) - first.v;
      const double d2 = du * du + dv * dv;
      if (d2 > kTiny) {
        const double step = std::sqrt(d2) / static_cast<double>(lastCol - firstCol);
        (std::fabs(du) >= std::fabs(dv) ? xs : ys).Add(step);
      }
    }
  }
  for (uint64_t c = 0; c < w; ++c) {
    const SQVContentColumn& column = work.buffer[c];
    if (column.count < 2) continue;
    const double du = static_cast<double>(column.lastU) - column.firstU;
    const double dv = static_cast<double>(column.lastV) - column.firstV;
    const double d2 = du * du + dv * dv;
    if (d2 > kTiny) {
      const double step = std::sqrt(d2) / static_cast<double>(column.lastRow - column.firstRow);
      (std::fabs(du) > std::fabs(dv) ? xs : ys).Add(step);
    }
  }
  if (xs.count == 0 && ys.count == 0) return 0;
  const double stepX = xs.count != 0 ? xs.Mean() : ys.Mean();
  const double stepY = ys.count != 0 ? ys.Mean() : stepX;

  info->uMin = std::max(info->uMin, 0.0f);
  info->vMin = std::max(info->vMin, 0.0f);
  info->uMax = std::min(static_cast<float>(info->uMax + stepX), 1.0f);
  info->vMax = std::min(static_cast<float>(info->vMax + stepY), 1.0f);
  info->stepX = static_cast<float>(stepX);
  info->stepY = static_cast<float>(stepY);
  info->qPixels = static_cast<float>(covered);
  if (info->stepX > kTiny && info->stepY > kTiny && info->qPixels > kTiny) {
    info->bValid = 1;
    return 1;
  }
  return 0;
}

int QVCombineDisplayContentInfo(SQVDisplayContentSummary* summary, const SQVDisplayContentInfo* entries,
                                int32_t entryCount) noexcept {
  if (summary == nullptr) return 0;
  std::memset(summary, 0, sizeof(*summary));
  if (entries == nullptr) return 0;

  const SQVDisplayContentInfo* firstEntry = nullptr;
  SQVContentInfo first{};
  SQVContentInfo bounds{};
  float aux = 0.0f;
  bool region = false;
  bool split = false;
  double sumStepX = 0.0;
  double sumStepY = 0.0;
  int64_t displayArea = 0;
  int64_t pixels = 0;
  int64_t coveredArea = 0;
  int32_t used = 0;
  for (int32_t i = 0; i < entryCount; ++i) {
    const SQVDisplayContentInfo& entry = entries[i];
    if (entry.bUsed == 0) continue;
    SQVContentInfo info;
    entry.GetContentInfo(&info);
    if (firstEntry == nullptr) {
      firstEntry = &entry;
      first = info;
      bounds = info;
      aux = info.auxValue;
      region = info.regionW > kTiny && info.regionH > kTiny;
      split = entry.splitRowQ >= 1 && entry.splitColQ >= 1;
    } else {
      bounds.uMin = std::min(bounds.uMin, info.uMin);
      bounds.vMin = std::min(bounds.vMin, info.vMin);
      bounds.uMax = std::max(bounds.uMax, info.uMax);
      bounds.vMax = std::max(bounds.vMax, info.vMax);
      if (aux > kTiny && Differs(aux, info.auxValue)) aux = 0.0f;
      if (Differs(info.regionX, first.regionX) || Differs(info.regionY, first.regionY) ||
          Differs(info.regionW, first.regionW) || Differs(info.regionH, first.regionH)) {
        region = false;
      }
      if (entry.devId != firstEntry->devId) split = false;
    }
    sumStepX += info.stepX;
    sumStepY += info.stepY;
    // Each term is held to 32 bits so that no sum can overflow.
    displayArea += Saturate(int64_t{Saturate(int64_t{entry.rectRight} - entry.rectLeft)} *
                            Saturate(int64_t{entry.rectBottom} - entry.rectTop));
    pixels += Saturate(Truncate(info.qPixels));
    coveredArea +=
        Saturate(Truncate(info.rowMax - info.rowMin + 1.0f) * Truncate(info.colMax - info.colMin + 1.0f));
    ++used;
  }
  if (used == 0) return 0;

  const double meanX = sumStepX / used;
  const double meanY = sumStepY / used;
  if (!(meanX > kTiny) || !(meanY > kTiny)) return 0;

  summary->stepX = static_cast<float>(meanX);
  summary->stepY = static_cast<float>(meanY);
  summary->uMin = bounds.uMin;
  summary->vMin = bounds.vMin;
  summary->uMax = bounds.uMax;
  summary->vMax = bounds.vMax;
  summary->auxValue = aux;
  if (region) {
    summary->bRegion = 1;
    summary->regionX = first.regionX;
    summary->regionY = first.regionY;
    summary->regionW = first.regionW;
    summary->regionH = first.regionH;
  }
  double spanU = static_cast<double>(bounds.uMax) - bounds.uMin;
  double spanV = static_cast<double>(bounds.vMax) - bounds.vMin;
  if (spanU > 0.99) spanU = 1.0;
  if (spanV > 0.99) spanV = 1.0;
  summary->spanPxX = PixelCount(spanU / summary->stepX);
  summary->spanPxY = PixelCount(spanV / summary->stepY);
  summary->resPxX = PixelCount(1.0 / summary->stepX);
  summary->resPxY = PixelCount(1.0 / summary->stepY);
  summary->sumDisplayArea = Saturate(displayArea);
  summary->sumPixels = Saturate(pixels);
  summary->sumCoveredArea = Saturate(coveredArea);
  if (split) {
    summary->bSplit = 1;
    summary->splitRowQ = firstEntry->splitRowQ;
    summary->splitColQ = firstEntry->splitColQ;
  }
  summary->qDisplays = used;
  summary->bValid = 1;
  return 1;
}

int QVCombineDisplayContentBytes(uint8_t* summary, const uint8_t* entries, int32_t entryCount) noexcept {
  if (summary == nullptr) return 0;
  // The buffers of a control record carry no alignment promise: work on
  // aligned copies.
  SQVDisplayContentSummary combined;
  CQVArrayT<SQVDisplayContentInfo> copies;
  int result = 0;
  if (entries == nullptr || entryCount <= 0) {
    result = QVCombineDisplayContentInfo(&combined, nullptr, 0);
  } else if (copies.SetCount(static_cast<uint64_t>(entryCount)) == 1) {
    std::memcpy(copies.buffer, entries, static_cast<size_t>(entryCount) * sizeof(SQVDisplayContentInfo));
    result = QVCombineDisplayContentInfo(&combined, copies.buffer, entryCount);
  } else {
    std::memset(&combined, 0, sizeof(combined));
  }
  std::memcpy(summary, &combined, sizeof(combined));
  return result;
}
