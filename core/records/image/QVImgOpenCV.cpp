#include "core/records/image/QVImgOpenCV.h"

#include <opencv2/core.hpp>

uint32_t QVImgTypeFromCvDepth(int depth, int channels) {
  auto pick = [channels](uint32_t one, uint32_t two, uint32_t three, uint32_t four) {
    switch (channels) {
      case 1: return one;
      case 2: return two;
      case 3: return three;
      case 4: return four;
    }
    return kQVImgTypeNone;
  };
  switch (depth) {
    case CV_8U:
    case CV_8S: return pick(kQVImgGray, kQVImgTypeNone, kQVImgBGR, kQVImgBGRA);
    case CV_16U:
    case CV_16S: return pick(kQVImgI16Gray, kQVImgI16RG, kQVImgI16BGR, kQVImgI16BGRA);
    case CV_32F: return pick(kQVImgFloatGray, kQVImgFloatRG, kQVImgFloatBGR, kQVImgFloatBGRA);
    case CV_32S: return pick(kQVImgI32Gray, kQVImgI32RG, kQVImgI32BGR, kQVImgI32BGRA);
    case CV_64F: return pick(kQVImgDoubleGray, kQVImgTypeNone, kQVImgDoubleBGR, kQVImgDoubleBGRA);
  }
  return kQVImgTypeNone;
}

int QVImgFormatInitFromMat(SQVImgFormat& format, const cv::Mat& image, int32_t bottomUp) {
  if (image.dims != 2) return 0;
  const uint32_t type = QVImgTypeFromCvDepth(image.depth(), image.channels());
  if (type == kQVImgTypeNone) return 0;
  return format.Init(image.cols, image.rows, type, nullptr, 1, 0, bottomUp != 0 ? 1 : 0, 0);
}

int QVImgFormatToMat(cv::Mat& header, const SQVImgFormat& format, void* pixels, int32_t* bottomUp) {
  if (pixels == nullptr || format.IsValid() == 0) return 0;
  int depth = -1;
  switch (format.tImage) {
    case kQVImgBGR:
    case kQVImgBGRA:
    case kQVImgGray: depth = CV_8U; break;
    case kQVImgFloatBGR:
    case kQVImgFloatBGRA:
    case kQVImgFloatGray: depth = CV_32F; break;
    case kQVImgDoubleBGR:
    case kQVImgDoubleBGRA:
    case kQVImgDoubleGray: depth = CV_64F; break;
    default: return 0;
  }
  const int type = CV_MAKETYPE(depth, format.ChnPerPx);
  // The stride must hold a row of pixels, or OpenCV would read across rows.
  if (static_cast<int64_t>(format.Width) * CV_ELEM_SIZE(type) > format.BytPerLn) return 0;
  header = cv::Mat(format.Height, format.Width, type, pixels, static_cast<size_t>(format.BytPerLn));
  if (bottomUp != nullptr) *bottomUp = format.tOrientate == 1 ? 1 : 0;
  return 1;
}
