// The image buffer's files through OpenCV (any image file in, map images out),
// resizing, and PFM float maps.
//
// OpenCV is used through its C++ interface over the frames' own memory: a
// cv::Mat header from QVImgFormatToMat has the frame's stride, so nothing is
// copied on the way in or out. OpenCV reports failures by exceptions, which
// stop here.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgFiles.h"
#include "core/records/image/QVImgOpenCV.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"

namespace {

// Colour model and channel sequence of the OpenCV header, by channel count.
void SetChannelNames(SQVIplHeader& h, int32_t channels) {
  const char* model = channels == 4 ? "RGBA" : channels == 3 ? "RGB" : "GRAY";
  const char* seq = channels == 4 ? "BGRA" : channels == 3 ? "BGR" : "GRAY";
  std::memset(h.colorModel, 0, sizeof h.colorModel);
  std::memset(h.channelSeq, 0, sizeof h.channelSeq);
  std::memcpy(h.colorModel, model, std::strlen(model));
  std::memcpy(h.channelSeq, seq, std::strlen(seq));
}

// The file extension of a path (".png"), or empty: what the encoder is chosen
// by.
std::string Extension(const char* path) {
  const std::string p(path);
  const size_t slash = p.find_last_of('/');
  const size_t dot = p.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return p.substr(dot);
}

}  // namespace

int QVImgFormatToIplImage(SQVIplHeader* header, const SQVImgFormat& format) noexcept {
  if (header == nullptr || format.IsValid() == 0) return 0;
  int32_t depth = 0;
  switch (format.tImage) {
    case kQVImgBGR:
    case kQVImgBGRA:
    case kQVImgGray: depth = 8; break;
    case kQVImgFloatBGR:
    case kQVImgFloatBGRA:
    case kQVImgFloatGray: depth = 32; break;
    case kQVImgDoubleBGR:
    case kQVImgDoubleBGRA:
    case kQVImgDoubleGray: depth = 64; break;
    default: return 0;
  }
  SQVIplHeader h;
  h.nChannels = format.ChnPerPx;
  h.depth = depth;
  SetChannelNames(h, format.ChnPerPx);
  h.dataOrder = 0;
  h.origin = format.tOrientate == 1 ? 1 : 0;
  h.align = 4;
  h.width = format.Width;
  h.height = format.Height;
  h.imageSize = format.BytPerBm;
  h.widthStep = format.BytPerLn;
  *header = h;
  return 1;
}

int QVConvertResizeImgData(SQVImgFrame* dst, const SQVImgFormat* dstFormat, const void* src,
                           const SQVImgFormat* srcFormat) noexcept {
  if (dst == nullptr || dst->pData == nullptr || dstFormat == nullptr || srcFormat == nullptr || src == nullptr) {
    return 0;
  }
  const SQVImgFormat& D = *dstFormat;
  const SQVImgFormat& S = *srcFormat;
  if (D.Width <= 0 || D.Height <= 0 || S.Width <= 0 || S.Height <= 0) return 0;
  if (D.Width == S.Width && D.Height == S.Height) return QVConvertImgData(dst, dstFormat, src, srcFormat);
  // OpenCV walks both frames by their formats' strides.
  if (S.IsConsistent() == 0 || D.IsConsistent() == 0) return 0;

  try {
    // Resampling runs in memory order, so a source of another type or row
    // order is first converted into the destination's type and order (made
    // upright by the conversion) at its own size.
    SQVImgBuffer temporary;
    cv::Mat from;
    if (D.tImage == S.tImage && D.tOrientate == S.tOrientate) {
      if (QVImgFormatToMat(from, S, const_cast<void*>(src)) != 1) return 0;
    } else {
      SQVImgFormat between;
      if (between.Init(S.Width, S.Height, D.tImage, nullptr, 1, 0, D.tOrientate, 0) != 1 ||
          temporary.Create(&between, 0) != 1 ||
          QVConvertImgData(temporary.frames[0], &between, src, srcFormat) != 1 ||
          QVImgFormatToMat(from, between, temporary.frames[0]->pData) != 1) {
        return 0;
      }
    }
    if (dst->qBytes != static_cast<uint32_t>(D.BytPerBm)) return 0;
    cv::Mat to;
    if (QVImgFormatToMat(to, D, dst->pData) != 1) return 0;
    cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    // A header of the right size and type is written in place; anything else
    // would have left the frame untouched.
    if (to.data != dst->pData) return 0;
    dst->tFill = 1;
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

int SQVImgBuffer::LoadImageFile(const char* path) noexcept {
  if (path == nullptr || path[0] == '\0') return 0;
  try {
    // A file that cannot be read fails here, before OpenCV warns about it on
    // the console.
    const auto facts = platform::fs::GetReadableFileFacts(path);
    if (!facts.Ok() || !facts.value.IsRegular()) return -1;
    // OpenCV 4 would otherwise turn images by their EXIF orientation.
    const cv::Mat image =
        cv::imread(path, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR | cv::IMREAD_IGNORE_ORIENTATION);
    if (image.empty()) return -1;
    SQVImgFormat format;
    if (QVImgFormatInitFromMat(format, image, 0) != 1 || Create(&format, 0) != 1) return -1;
    // OpenCV's rows are not padded; the frame's are, to 4 bytes.
    SQVImgFrame* frame = frames[0];
    const size_t row = image.cols * image.elemSize();
    const size_t line = static_cast<size_t>(format.BytPerLn);
    for (int32_t y = 0; y < format.Height; ++y) {
      uint8_t* to = frame->pData + y * line;
      std::memcpy(to, image.ptr(y), row);
      std::memset(to + row, 0, line - row);
    }
    frame->StampTime(0);
    frame->tFill = 1;
    frame->iFrameNo = 0;
    return 1;
  } catch (const std::exception&) {
    return -1;
  }
}

int SQVImgBuffer::Resize(int32_t width, int32_t height) noexcept {
  if (width <= 0 || height <= 0 || IsValid() == 0 || frames.count != 1 || frames[0] == nullptr) return 0;
  if (width == fmt.Width && height == fmt.Height) return 1;
  // A bottom-up buffer is resampled in memory order and stays bottom-up.
  SQVImgFormat resized;
  if (resized.Init(width, height, fmt.tImage, nullptr, 1, 0, fmt.tOrientate, 0) != 1) return 0;
  SQVImgBuffer temporary;
  if (temporary.Create(&resized, 0) != 1 ||
      QVConvertResizeImgData(temporary.frames[0], &resized, frames[0]->pData, &fmt) != 1) {
    return 0;
  }
  // The resized frame is the same picture: it keeps the number and stamps.
  SQVImgFrame* from = frames[0];
  SQVImgFrame* to = temporary.frames[0];
  to->iFrameNo = from->iFrameNo;
  to->tmStamp = from->tmStamp;
  to->tmDelta = from->tmDelta;
  to->qPerfCount = from->qPerfCount;
  fmt = temporary.fmt;
  std::swap(frames, temporary.frames);
  iCurrent = 0;
  return 1;
}

int SQVImgBuffer::SaveMapImage(const char* path, int32_t index, int32_t channels, int32_t depth, int32_t rotation,
                               int32_t scale) const noexcept {
  const SQVImgFrame* frame = GetFrame(index);
  if (frame == nullptr || frame->pData == nullptr || path == nullptr || path[0] == '\0' ||
      fmt.tImage != kQVImgFloatBGR || frame->qBytes != static_cast<uint32_t>(fmt.BytPerBm)) {
    return 0;
  }
  if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16) || fmt.IsConsistent() == 0) return 0;
  try {
    cv::Mat map;
    if (QVImgFormatToMat(map, fmt, frame->pData) != 1) return 0;
    cv::Mat turned;
    if (rotation <= 0) {
      turned = map;
    } else {
      const int code = rotation == 1   ? cv::ROTATE_90_COUNTERCLOCKWISE
                       : rotation == 2 ? cv::ROTATE_180
                                       : cv::ROTATE_90_CLOCKWISE;
      cv::rotate(map, turned, code);
    }
    const double factor = scale > 0 ? scale : depth == 8 ? 255.0 : 65535.0;
    cv::Mat scaled;
    turned.convertTo(scaled, depth == 8 ? CV_8UC3 : CV_16UC3, factor, 0.0);
    // Channel 0 of the map is read as red.
    cv::Mat out;
    cv::cvtColor(scaled, out, channels == 1 ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2RGB);
    std::vector<uint8_t> bytes;
    const std::string ext = Extension(path);
    if (ext.empty() || !cv::imencode(ext, out, bytes)) return -1;
    return platform::fs::WriteFileAtomic(path, bytes.data(), bytes.size()).Ok() ? 1 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

int SQVImgBuffer::SavePfm(const char* path) const noexcept {
  const SQVImgFrame* frame = GetFrame(0);
  if (frame == nullptr || frame->pData == nullptr || path == nullptr || path[0] == '\0' ||
      fmt.tImage != kQVImgFloatBGR || fmt.IsValid() == 0 || frame->qBytes < static_cast<uint32_t>(fmt.BytPerBm)) {
    return 0;
  }
  try {
    // "PF\n<width> <height>\n-1\n": little-endian samples, scale 1. Integer
    // to_string does not look at the locale.
    const std::string header = "PF\n" + std::to_string(static_cast<uint32_t>(fmt.Width)) + " " +
                               std::to_string(static_cast<uint32_t>(fmt.Height)) + "\n-1\n";
    platform::fs::AtomicFileWriter writer;
    if (!writer.Open(path).Ok() || !writer.Write(header).Ok() ||
        !writer.Write(frame->pData, static_cast<size_t>(fmt.BytPerBm)).Ok()) {
      writer.Discard();
      return -1;
    }
    return writer.Commit().Ok() ? 1 : -1;
  } catch (const std::exception&) {
    return -1;
  }
}
