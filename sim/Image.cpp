#include "sim/Image.h"

namespace sim {

int32_t BytesPerPixel(PixelFormat format) noexcept {
  switch (format) {
    case PixelFormat::kBGRA8:
      return 4;
    case PixelFormat::kBGR8:
      return 3;
    case PixelFormat::kGREY8:
      return 1;
    case PixelFormat::kF32x3:
      return 12;
  }
  return 0;
}

const char* FormatName(PixelFormat format) noexcept {
  switch (format) {
    case PixelFormat::kBGRA8:
      return "BGRA8";
    case PixelFormat::kBGR8:
      return "BGR8";
    case PixelFormat::kGREY8:
      return "GREY8";
    case PixelFormat::kF32x3:
      return "F32x3";
  }
  return "?";
}

bool ImageView::Valid() const noexcept {
  const int32_t bpp = BytesPerPixel(format);
  return data != nullptr && width > 0 && height > 0 && bpp > 0 && stride >= static_cast<int64_t>(width) * bpp;
}

Image::Image(int32_t width, int32_t height, PixelFormat format) { Reset(width, height, format); }

void Image::Reset(int32_t width, int32_t height, PixelFormat format) {
  if (width <= 0 || height <= 0) {
    width = 0;
    height = 0;
  }
  const int64_t stride = static_cast<int64_t>(width) * BytesPerPixel(format);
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
