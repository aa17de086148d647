#pragma once
// The rig's own small image types. Callers hand in and receive pixels through
// these views so that no imaging library leaks into the interface.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

enum class PixelFormat : int32_t {
  kBGRA8 = 0,  // 4 bytes per pixel: blue, green, red, alpha
  kBGR8 = 1,   // 3 bytes per pixel: blue, green, red
  kGREY8 = 2,  // 1 byte per pixel
  kF32x3 = 3,  // 3 floats per pixel: the layout of the image buffer's type 6
};

int32_t BytesPerPixel(PixelFormat format) noexcept;
const char* FormatName(PixelFormat format) noexcept;

// Read-only window onto pixels owned elsewhere. Rows are `stride` bytes apart.
struct ImageView {
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int64_t stride = 0;
  PixelFormat format = PixelFormat::kBGRA8;

  const uint8_t* Row(int32_t y) const noexcept { return data + stride * y; }
  // A view is usable when its rows hold at least `width` pixels.
  bool Valid() const noexcept;
};

// Owning image with tightly packed rows.
class Image {
 public:
  Image() = default;
  Image(int32_t width, int32_t height, PixelFormat format);

  // Keeps the allocation when the size and format already match.
  void Reset(int32_t width, int32_t height, PixelFormat format);

  int32_t Width() const noexcept { return width_; }
  int32_t Height() const noexcept { return height_; }
  PixelFormat Format() const noexcept { return format_; }
  int64_t Stride() const noexcept { return stride_; }
  bool IsEmpty() const noexcept { return pixels_.empty(); }

  uint8_t* Data() noexcept { return pixels_.data(); }
  const uint8_t* Data() const noexcept { return pixels_.data(); }
  uint8_t* Row(int32_t y) noexcept { return pixels_.data() + stride_ * y; }
  const uint8_t* Row(int32_t y) const noexcept { return pixels_.data() + stride_ * y; }
  float* FloatRow(int32_t y) noexcept { return reinterpret_cast<float*>(Row(y)); }
  const float* FloatRow(int32_t y) const noexcept { return reinterpret_cast<const float*>(Row(y)); }
  size_t SizeBytes() const noexcept { return pixels_.size(); }

  ImageView View() const noexcept { return {pixels_.data(), width_, height_, stride_, format_}; }

  friend bool operator==(const Image& a, const Image& b) = default;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int64_t stride_ = 0;
  PixelFormat format_ = PixelFormat::kBGRA8;
  // The allocator aligns to at least 16 bytes and F32x3 strides are multiples
  // of 4, so F32x3 rows can be read as float arrays.
  std::vector<uint8_t> pixels_;
};

}  // namespace sim
