// Uniform fills, colour fills, stripe patterns from a profile and the marking
// of black pixels.

#include <cstring>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgOpsShared.h"

using namespace qv_imgops;

namespace {

// The marker colour of black pixels, bytes in memory order.
constexpr uint8_t kMarker[4] = {20, 20, 200, 255};
// What a black float grey pixel becomes.
constexpr float kMarkerGrey = 80.0f / 255.0f;
// A pixel is black when the mean of its colour channels is at most one step
// of 255.
constexpr float kBlackFloat = 1.0f / 255.0f;
constexpr uint32_t kBlackByteSum = 3;

}  // namespace

int SQVImgBuffer::FillFrameByte(int32_t index, uint32_t value) noexcept {
  SQVImgFrame* frame = GetFrame(index);
  if (frame == nullptr || frame->IsAllocated() == 0) return 0;
  const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  if (fmt.tChannel == kQVChnU8) {
    std::memset(frame->pData, byte, frame->qBytes);
    return 1;
  }
  if (fmt.tChannel != kQVChnF32) return 0;
  const float v = static_cast<float>(byte) / 255.0f;
  for (uint64_t i = 0; i < frame->qBytes / 4; ++i) StoreF(frame->pData + 4 * i, v);
  return 1;
}

int SQVImgBuffer::FillFrameFloat(int32_t index, float value, int32_t frameNo) noexcept {
  SQVImgFrame* frame = GetFrame(index);
  if (frame == nullptr || frame->IsAllocated() == 0) return 0;
  if (fmt.tChannel == kQVChnF32) {
    for (uint64_t i = 0; i < frame->qBytes / 4; ++i) StoreF(frame->pData + 4 * i, value);
  } else if (fmt.tChannel == kQVChnF64) {
    const double wide = value;
    for (uint64_t i = 0; i < frame->qBytes / 8; ++i) std::memcpy(frame->pData + 8 * i, &wide, sizeof wide);
  } else {
    return 0;
  }
  if (frameNo != 0) frame->iFrameNo = frameNo;
  frame->tFill = 1;
  return 1;
}

int SQVImgBuffer::FillColor(int32_t /*unusedIndex*/, uint8_t red, uint8_t green, uint8_t blue,
                            uint8_t alpha) noexcept {
  SQVImgFrame* frame = GetFrame(0);
  // Row 0 is painted over the format's width: the frame must hold a row.
  if (frame == nullptr || frame->IsAllocated() == 0 || !Walkable(&fmt) || !Holds(frame, fmt)) return 0;
  const uint8_t pixel[4] = {blue, green, red, alpha};
  const uint32_t w = static_cast<uint32_t>(fmt.Width);
  const uint32_t chn = static_cast<uint32_t>(fmt.ChnPerPx);
  uint8_t* row = frame->ppRows[0];
  switch (fmt.tImage) {
    case kQVImgBGR:
    case kQVImgBGRA:
      for (uint32_t x = 0; x < w; ++x) std::memcpy(row + static_cast<uint64_t>(x) * chn, pixel, chn);
      break;
    case kQVImgFloatBGR:
    case kQVImgFloatBGRA: {
      float floats[4];
      for (int c = 0; c < 4; ++c) floats[c] = static_cast<float>(pixel[c]) / 255.0f;
      for (uint32_t x = 0; x < w; ++x) std::memcpy(row + static_cast<uint64_t>(x) * chn * 4, floats, chn * 4);
      break;
    }
    case kQVImgFloatGray: {
      const float grey = static_cast<float>(int32_t{red} + green + blue) / 765.0f;
      for (uint32_t x = 0; x < w; ++x) StoreF(row + 4 * static_cast<uint64_t>(x), grey);
      break;
    }
    default: return 0;
  }
  frame->ReplicateFirstRow(static_cast<uint32_t>(fmt.BytPerLn));
  return 1;
}

int SQVImgBuffer::MarkBlackPixels() noexcept {
  SQVImgFrame* frame = GetFrame(0);
  if (frame == nullptr || frame->IsAllocated() == 0 || !Walkable(&fmt) || !Holds(frame, fmt)) return 0;
  const uint64_t w = static_cast<uint64_t>(fmt.Width);
  const uint64_t h = static_cast<uint64_t>(fmt.Height);
  const uint32_t chn = static_cast<uint32_t>(fmt.ChnPerPx);
  uint8_t* p = frame->pData;
  switch (fmt.tImage) {
    case kQVImgFloatBGR:
    case kQVImgFloatBGRA: {
      float marker[4];
      for (int c = 0; c < 4; ++c) marker[c] = static_cast<float>(kMarker[c]) / 255.0f;
      const uint64_t px = 4 * chn;
      for (uint64_t i = 0; i < w * h; ++i) {
        uint8_t* q = p + i * px;
        if ((LoadF(q) + LoadF(q + 4) + LoadF(q + 8)) / 3.0f <= kBlackFloat) std::memcpy(q, marker, px);
      }
      return 1;
    }
    case kQVImgFloatGray:
      for (uint64_t i = 0; i < w * h; ++i) {
        if (LoadF(p + 4 * i) <= kBlackFloat) StoreF(p + 4 * i, kMarkerGrey);
      }
      return 1;
    case kQVImgBGR:
    case kQVImgBGRA:
      // The byte form of the float rule: a mean of at most 1 of 255.
      for (uint64_t r = 0; r < h; ++r) {
        uint8_t* row = p + r * static_cast<uint64_t>(fmt.BytPerLn);
        for (uint64_t x = 0; x < w; ++x) {
          uint8_t* q = row + x * chn;
          if (uint32_t{q[0]} + q[1] + q[2] <= kBlackByteSum) std::memcpy(q, kMarker, chn);
        }
      }
      return 1;
  }
  return 0;
}

int SQVImgBuffer::FillFromProfile(int32_t /*unusedIndex*/, int32_t mode, const uint8_t* profile,
                                  int32_t length) noexcept {
  SQVImgFrame* frame = GetFrame(0);
  if (frame == nullptr || frame->IsAllocated() == 0 || profile == nullptr || length <= 0) return 0;
  if (!Walkable(&fmt) || !Holds(frame, fmt)) return 0;
  if (mode == 0) {
    const int32_t n = length < fmt.BytPerLn ? length : fmt.BytPerLn;
    std::memcpy(frame->ppRows[0], profile, static_cast<size_t>(n));
    frame->ReplicateFirstRow(static_cast<uint32_t>(fmt.BytPerLn));
    return 1;
  }
  const int64_t chn = fmt.ChnPerPx;
  if (fmt.tChannel != kQVChnU8 || length < int64_t{fmt.Height} * chn) return 0;
  const uint64_t w = static_cast<uint64_t>(fmt.Width);
  for (int32_t j = 0; j < fmt.Height; ++j) {
    uint8_t* row = frame->ppRows[j];
    const uint8_t* px = profile + j * chn;
    if (chn == 1) {
      std::memset(row, px[0], w);
      continue;
    }
    for (uint64_t x = 0; x < w; ++x) std::memcpy(row + x * chn, px, static_cast<size_t>(chn));
  }
  return 1;
}
