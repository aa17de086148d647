// The bubble grid of the geometry estimation and the bubble mesh set, in both
// directions, and the two inspection images of a set.
//
// A grid cell (one pixel of image type 34, 13 words; the cells of frame 0
// follow each other row by row):
//   0      u32  state bits, bit 0: the cell holds a bubble
//   1      i32  not used here (0 when rebuilt)
//   2, 3   f32  centre in display pixels
//   4      f32  first half axis of the camera ellipse
//   5, 6   f32  centre in camera pixels
//   7      f32  second half axis
//   8      f32  first display radius
//   9      f32  product of the two half axes (written when rebuilt)
//   10     f32  second display radius
//   11     f32  ellipse angle in degrees
//   12     -    not used here

#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgOpenCV.h"
#include "core/records/params/QVExtrapolateParamSet.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/text/Format.h"

namespace {

constexpr uint64_t kCellWords = 13;
constexpr uint64_t kCellBytes = kCellWords * 4;

// The frame numbers of the three inspection frames.
constexpr int32_t kShapesFrameNo = 10;
constexpr int32_t kShapesCopyFrameNo = 11;
constexpr int32_t kLabelsFrameNo = 12;

const cv::Scalar kShapeColour(200, 200, 200);  // light grey (blue, green, red)
const cv::Scalar kMarkColour(200, 10, 10);     // blue

// Drawing coordinates beyond this are left out: OpenCV works on them in
// fixed point, and no part of a bubble that far out reaches an image of at
// most kQVBubbleViewMaxSide pixels.
constexpr double kDrawLimit = 32767.0;

static_assert(kCellBytes == 52);

float CellFloat(const uint8_t* cell, uint64_t word) {
  float v;
  std::memcpy(&v, cell + word * 4, sizeof v);
  return v;
}

void SetCellWord(uint8_t* cell, uint64_t word, float v) { std::memcpy(cell + word * 4, &v, sizeof v); }

// The value truncated towards zero, when it is finite and within the
// drawing limit.
bool Truncated(float v, int* out) {
  if (!(std::fabs(v) <= kDrawLimit)) return false;
  *out = static_cast<int>(v);
  return true;
}

enum class View { kCamera, kDisplay };

int Draw(const SQVExtrapolateParamSet& set, SQVImgBuffer* image, View view) {
  if (image == nullptr) return 0;
  const SQVExtrapolateParamSetHeader& h = set.header;
  const int32_t width = view == View::kCamera ? h.camW : h.dispW;
  const int32_t height = view == View::kCamera ? h.camH : h.dispH;
  if (h.bFilled == 0 || set.bubbles.count == 0 || width <= 0 || height <= 0) {
    image->Reset();
    return 0;
  }
  if (width > kQVBubbleViewMaxSide || height > kQVBubbleViewMaxSide) {
    image->Reset();
    LogPrintf(0, 2, "Bubble inspection image of %i x %i pixels refused: a side is larger than %i pixels.",
              width, height, kQVBubbleViewMaxSide);
    return -1;
  }
  SQVImgFormat format;
  if (format.Init(width, height, kQVImgBGR, nullptr, 3, 0, 0, 0) != 1 || image->Create(&format, 1) != 1) {
    image->Reset();
    return -1;
  }
  SQVImgFrame* frames[3] = {image->GetFrame(0), image->GetFrame(1), image->GetFrame(2)};
  const uint32_t frameBytes = static_cast<uint32_t>(image->fmt.BytPerBm);
  cv::Mat shapes;
  cv::Mat labels;
  for (SQVImgFrame* frame : frames) {
    if (frame == nullptr || frame->pData == nullptr || frame->qBytes != frameBytes) {
      image->Reset();
      return -1;
    }
  }
  if (QVImgFormatToMat(shapes, image->fmt, frames[0]->pData) != 1 ||
      QVImgFormatToMat(labels, image->fmt, frames[2]->pData) != 1) {
    image->Reset();
    return -1;
  }

  try {
    for (const SQVSingleBubble& b : set.bubbles) {
      int cx = 0;
      int cy = 0;
      const bool camera = view == View::kCamera;
      if (!Truncated(camera ? b.camCx : b.dispCx, &cx) || !Truncated(camera ? b.camCy : b.dispCy, &cy))
        continue;
      const cv::Point centre(cx, cy);
      if (camera) {
        int axisW = 0;
        int axisH = 0;
        if (Truncated(b.camAxisW, &axisW) && Truncated(b.camAxisH, &axisH) && axisW / 2 >= 0 &&
            axisH / 2 >= 0 && std::isfinite(b.camAngle)) {
          // OpenCV steps an angle into 0..360 one turn at a time: reduced
          // here so that a huge angle costs nothing.
          const double angle = std::fmod(static_cast<double>(b.camAngle), 360.0);
          cv::ellipse(shapes, centre, cv::Size(axisW / 2, axisH / 2), angle, 0.0, 360.0, kShapeColour,
                      cv::FILLED, cv::LINE_8, 0);
        }
      } else {
        int radA = 0;
        int radB = 0;
        if (Truncated(b.dispRadA, &radA) && Truncated(b.dispRadB, &radB)) {
          const int radius = radB < radA ? radB : radA;
          if (radius >= 0) cv::circle(shapes, centre, radius, kShapeColour, cv::FILLED, cv::LINE_8, 0);
        }
      }
      cv::circle(shapes, centre, 1, kMarkColour, cv::FILLED, cv::LINE_8, 0);
    }
    frames[0]->tFill = 1;
    frames[0]->StampTime(0);
    frames[0]->iFrameNo = kShapesFrameNo;
    frames[1]->Fill(frames[0]->pData, frameBytes, nullptr, kShapesCopyFrameNo);

    for (const SQVSingleBubble& b : set.bubbles) {
      int cx = 0;
      int cy = 0;
      const bool camera = view == View::kCamera;
      if (!Truncated(camera ? b.camCx : b.dispCx, &cx) || !Truncated(camera ? b.camCy : b.dispCy, &cy))
        continue;
      cv::putText(labels, QVBubbleLabel(b.iGridRow, b.iGridCol), cv::Point(cx + 2, cy + 2),
                  cv::FONT_HERSHEY_PLAIN, 0.5, kMarkColour, 1, cv::LINE_8, false);
    }
    frames[2]->tFill = 1;
    frames[2]->StampTime(0);
    frames[2]->iFrameNo = kLabelsFrameNo;
  } catch (const std::exception&) {
    // OpenCV's refusals and memory running out.
    image->Reset();
    return -1;
  }
  return 1;
}

}  // namespace

std::string QVBubbleLabel(int32_t row, int32_t col) { return platform::text::Format("%1.i,%1.i", row, col); }

int SQVExtrapolateParamSet::BuildFromBubbleGrid(const SQVImgBuffer* grid, int32_t dispW, int32_t dispH,
                                                int32_t camW, int32_t camH,
                                                const SQVExtrapolateParam* parameters) noexcept {
  Clear();
  const SQVImgFrame* frame = grid != nullptr ? grid->GetFrame(0) : nullptr;
  if (frame == nullptr || frame->pData == nullptr || grid->fmt.Width <= 1 || grid->fmt.Height <= 1 ||
      grid->fmt.tImage != kQVImgVCPoint || dispW <= 0 || dispH <= 0 || camW <= 0 || camH <= 0) {
    return 0;
  }
  const uint64_t width = static_cast<uint64_t>(grid->fmt.Width);
  const uint64_t height = static_cast<uint64_t>(grid->fmt.Height);
  // The cells are read from the frame's own memory only.
  if (width * height > frame->qBytes / kCellBytes) return 0;
  if (bubbles.Extend(width * height) != 1) {
    Clear();
    return -1;
  }
  bubbles.count = 0;
  for (uint64_t r = 0; r < height; ++r) {
    for (uint64_t c = 0; c < width; ++c) {
      const uint8_t* cell = frame->pData + (r * width + c) * kCellBytes;
      uint32_t state;
      std::memcpy(&state, cell, sizeof state);
      if ((state & 1u) == 0) continue;
      SQVSingleBubble& b = bubbles[bubbles.count++];
      b.iGridRow = static_cast<int32_t>(r);
      b.iGridCol = static_cast<int32_t>(c);
      b.dispCx = CellFloat(cell, 2);
      b.dispCy = CellFloat(cell, 3);
      b.camCx = CellFloat(cell, 5);
      b.camCy = CellFloat(cell, 6);
      b.dispRadA = CellFloat(cell, 8);
      b.dispRadB = CellFloat(cell, 10);
      b.camAxisW = 2.0f * CellFloat(cell, 4);
      b.camAxisH = 2.0f * CellFloat(cell, 7);
      b.camAngle = CellFloat(cell, 11);
    }
  }
  if (bubbles.count == 0) return 0;
  header.qRow = static_cast<int32_t>(height) + 1;
  header.qCol = static_cast<int32_t>(width) + 1;
  header.dispW = dispW;
  header.dispH = dispH;
  header.camW = camW;
  header.camH = camH;
  if (parameters != nullptr) {
    param = *parameters;
  } else {
    SQVExtrapolateParam::Init(param);
  }
  header.bFilled = 1;
  return 1;
}

int SQVExtrapolateParamSet::ToBubbleGrid(SQVImgBuffer* grid) const noexcept {
  if (grid == nullptr) return 0;
  // In 64 bits: the sizes come from a stored set.
  const int64_t width = static_cast<int64_t>(header.qCol) - 1;
  const int64_t height = static_cast<int64_t>(header.qRow) - 1;
  if (header.bFilled == 0 || width <= 1 || height <= 1) {
    grid->Reset();
    return 0;
  }
  SQVImgFormat format;
  if (format.Init(static_cast<int32_t>(width), static_cast<int32_t>(height), kQVImgVCPoint, nullptr, 2, 0, 0,
                  0) != 1 ||
      grid->Create(&format, 1) != 1) {
    grid->Reset();
    return -1;
  }
  if (bubbles.count == 0) return 0;
  SQVImgFrame* frame0 = grid->GetFrame(0);
  SQVImgFrame* frame1 = grid->GetFrame(1);
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (frame0 == nullptr || frame1 == nullptr || frame0->qBytes < cells * kCellBytes) {
    grid->Reset();
    return -1;
  }
  bool placed = false;
  for (const SQVSingleBubble& b : bubbles) {
    // Row 0 and column 0 are the border.
    if (b.iGridRow < 1 || b.iGridRow > height - 1 || b.iGridCol < 1 || b.iGridCol > width - 1) continue;
    uint8_t* cell = frame0->pData + (static_cast<uint64_t>(b.iGridRow) * static_cast<uint64_t>(width) +
                                     static_cast<uint64_t>(b.iGridCol)) *
                                        kCellBytes;
    std::memset(cell, 0, kCellBytes);
    const uint32_t state = 1;
    std::memcpy(cell, &state, sizeof state);
    const float halfW = b.camAxisW * 0.5f;
    const float halfH = b.camAxisH * 0.5f;
    SetCellWord(cell, 2, b.dispCx);
    SetCellWord(cell, 3, b.dispCy);
    SetCellWord(cell, 4, halfW);
    SetCellWord(cell, 5, b.camCx);
    SetCellWord(cell, 6, b.camCy);
    SetCellWord(cell, 7, halfH);
    SetCellWord(cell, 8, b.dispRadA);
    SetCellWord(cell, 9, halfW * halfH);
    SetCellWord(cell, 10, b.dispRadB);
    SetCellWord(cell, 11, b.camAngle);
    placed = true;
  }
  if (!placed) return 0;
  frame0->tFill = 1;
  frame0->StampTime(0);
  frame1->Fill(frame0->pData, frame0->qBytes, nullptr, 0);
  return 1;
}

int SQVExtrapolateParamSet::DrawCameraView(SQVImgBuffer* image) const noexcept {
  return Draw(*this, image, View::kCamera);
}

int SQVExtrapolateParamSet::DrawDisplayView(SQVImgBuffer* image) const noexcept {
  return Draw(*this, image, View::kDisplay);
}
