#include "sim/Image.h"

namespace sim {

int32_t bytesPerPixel(PixelFormat format) noexcept {
  switch (format) {
    case PixelFormat::BGRA8:
      return 4;
    case PixelFormat::BGR8:
      return 3;
    case PixelFormat::GREY8:
      return 1;
    case PixelFormat::F32x3:
      return 12;
  }
  return 0;
}

const char* formatName(PixelFormat format) noexcept {
  switch (format) {
    case PixelFormat::BGRA8:
      return "BGRA8";
    case PixelFormat::BGR8:
      return "BGR8";
    case PixelFormat::GREY8:
      return "GREY8";
    case PixelFormat::F32x3:
      return "F32x3";
  }
  return "?";
}

bool ImageView::valid() const noexcept {
  const int32_t bpp = bytesPerPixel(format);
  return data != nullptr && width > 0 && height > 0 && bpp > 0 && stride >= static_cast<int64_t>(width) * bpp;
}

Image::Image(int32_t width, int32_t height, PixelFormat format) { reset(width, height, format); }

void Image::reset(int32_t width, int32_t height, PixelFormat format) {
  if (width <= 0 || height <= 0) {
    width = 0;
    height = 0;
  }
  const int64_t stride = static_cast<int64_t>(width) * bytesPerPixel(format);
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
  width_ = width;
  height_ = height;
  format_ = format;
  stride_ = stride;
  if (pixels_.size() != size) {
    pixels_.assign(size, 0);
  }
}

}  // namespace sim
