#pragma once
// The one bounds-checked cursor through which the core reads and writes its
// binary forms (raw image blocks, records embedded in calibration streams,
// frames between cores). Every form is little-endian except the SGI image,
// which is big-endian; both are served by the same template.
//
// Results follow the core's convention:
//   1  the item was read or written and the cursor moved past it;
//   0  the cursor is unusable (no memory behind it);
//  -1  the item does not fit in what is left; nothing was read or written and
//      the cursor stays where it was.
// A block reader or writer that must not start at the very end of its memory
// checks IsUsable() first and reports 0 itself.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "the binary forms are read and written as little-endian memory images");

namespace qv_detail {

template <typename T>
inline constexpr bool kQVCursorScalar =
    std::is_integral_v<T> || std::is_same_v<T, float> || std::is_same_v<T, double>;

// The bytes of value in the order of byte order E.
template <std::endian E, typename T>
inline void StoreOrdered(uint8_t* out, T value) noexcept {
  std::memcpy(out, &value, sizeof(T));
  if constexpr (E != std::endian::native && sizeof(T) > 1) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
      const uint8_t t = out[i];
      out[i] = out[sizeof(T) - 1 - i];
      out[sizeof(T) - 1 - i] = t;
    }
  }
}

template <std::endian E, typename T>
inline T LoadOrdered(const uint8_t* in) noexcept {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, in, sizeof(T));
  if constexpr (E != std::endian::native && sizeof(T) > 1) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
      const uint8_t t = bytes[i];
      bytes[i] = bytes[sizeof(T) - 1 - i];
      bytes[sizeof(T) - 1 - i] = t;
    }
  }
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

}  // namespace qv_detail

template <std::endian E>
class CQVByteReaderT {
 public:
  CQVByteReaderT() noexcept = default;
  CQVByteReaderT(const void* data, size_t size) noexcept
      : cur_(static_cast<const uint8_t*>(data)), end_(data ? cur_ + size : nullptr) {}
  CQVByteReaderT(const uint8_t* cursor, const uint8_t* end) noexcept : cur_(cursor), end_(end) {}

  // Memory behind the cursor, and at least one byte left.
  bool IsUsable() const noexcept { return HasMemory() && cur_ < end_; }
  const uint8_t* Cursor() const noexcept { return cur_; }
  const uint8_t* End() const noexcept { return end_; }
  uint64_t Remaining() const noexcept { return HasMemory() ? static_cast<uint64_t>(end_ - cur_) : 0; }

  int Read(void* out, uint64_t n) noexcept {
    const int fit = Fits(n);
    if (fit != 1) return fit;
    if (n != 0) std::memcpy(out, cur_, static_cast<size_t>(n));
    cur_ += n;
    return 1;
  }

  int Skip(uint64_t n) noexcept {
    const int fit = Fits(n);
    if (fit == 1) cur_ += n;
    return fit;
  }

  // The next n bytes in place, without copying; null (cursor unchanged) when
  // they are not all there.
  const uint8_t* Take(uint64_t n) noexcept {
    if (Fits(n) != 1) return nullptr;
    const uint8_t* at = cur_;
    cur_ += n;
    return at;
  }

  template <typename T>
    requires qv_detail::kQVCursorScalar<T>
  int ReadValue(T& out) noexcept {
    const int fit = Fits(sizeof(T));
    if (fit != 1) return fit;
    out = qv_detail::LoadOrdered<E, T>(cur_);
    cur_ += sizeof(T);
    return 1;
  }

  int ReadU8(uint8_t& v) noexcept { return ReadValue(v); }
  int ReadU16(uint16_t& v) noexcept { return ReadValue(v); }
  int ReadI16(int16_t& v) noexcept { return ReadValue(v); }
  int ReadU32(uint32_t& v) noexcept { return ReadValue(v); }
  int ReadI32(int32_t& v) noexcept { return ReadValue(v); }
  int ReadU64(uint64_t& v) noexcept { return ReadValue(v); }
  int ReadI64(int64_t& v) noexcept { return ReadValue(v); }
  int ReadF32(float& v) noexcept { return ReadValue(v); }
  int ReadF64(double& v) noexcept { return ReadValue(v); }

 private:
  bool HasMemory() const noexcept { return cur_ != nullptr && end_ != nullptr && cur_ <= end_; }
  int Fits(uint64_t n) const noexcept {
    if (!HasMemory()) return 0;
    return n <= static_cast<uint64_t>(end_ - cur_) ? 1 : -1;
  }

  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
};

template <std::endian E>
class CQVByteWriterT {
 public:
  CQVByteWriterT() noexcept = default;
  CQVByteWriterT(void* data, size_t size) noexcept
      : cur_(static_cast<uint8_t*>(data)), end_(data ? cur_ + size : nullptr) {}
  CQVByteWriterT(uint8_t* cursor, uint8_t* end) noexcept : cur_(cursor), end_(end) {}

  bool IsUsable() const noexcept { return HasMemory() && cur_ < end_; }
  uint8_t* Cursor() const noexcept { return cur_; }
  uint8_t* End() const noexcept { return end_; }
  uint64_t Remaining() const noexcept { return HasMemory() ? static_cast<uint64_t>(end_ - cur_) : 0; }

  int Write(const void* data, uint64_t n) noexcept {
    const int fit = Fits(n);
    if (fit != 1) return fit;
    if (n != 0) std::memcpy(cur_, data, static_cast<size_t>(n));
    cur_ += n;
    return 1;
  }

  // n copies of one byte (zero padding, reserved fields).
  int Fill(uint8_t byte, uint64_t n) noexcept {
    const int fit = Fits(n);
    if (fit != 1) return fit;
    if (n != 0) std::memset(cur_, byte, static_cast<size_t>(n));
    cur_ += n;
    return 1;
  }

  template <typename T>
    requires qv_detail::kQVCursorScalar<T>
  int WriteValue(T value) noexcept {
    const int fit = Fits(sizeof(T));
    if (fit != 1) return fit;
    qv_detail::StoreOrdered<E, T>(cur_, value);
    cur_ += sizeof(T);
    return 1;
  }

  int WriteU8(uint8_t v) noexcept { return WriteValue(v); }
  int WriteU16(uint16_t v) noexcept { return WriteValue(v); }
  int WriteI16(int16_t v) noexcept { return WriteValue(v); }
  int WriteU32(uint32_t v) noexcept { return WriteValue(v); }
  int WriteI32(int32_t v) noexcept { return WriteValue(v); }
  int WriteU64(uint64_t v) noexcept { return WriteValue(v); }
  int WriteI64(int64_t v) noexcept { return WriteValue(v); }
  int WriteF32(float v) noexcept { return WriteValue(v); }
  int WriteF64(double v) noexcept { return WriteValue(v); }

 private:
  bool HasMemory() const noexcept { return cur_ != nullptr && end_ != nullptr && cur_ <= end_; }
  int Fits(uint64_t n) const noexcept {
    if (!HasMemory()) return 0;
    return n <= static_cast<uint64_t>(end_ - cur_) ? 1 : -1;
  }

  uint8_t* cur_ = nullptr;
  uint8_t* end_ = nullptr;
};

using CQVByteReader = CQVByteReaderT<std::endian::little>;
using CQVByteWriter = CQVByteWriterT<std::endian::little>;
// The SGI image is the one big-endian form.
using CQVByteReaderBE = CQVByteReaderT<std::endian::big>;
using CQVByteWriterBE = CQVByteWriterT<std::endian::big>;

// FourCC codes compare as the little-endian 32-bit value of their four
// characters: QVFourCC("YUY2").
constexpr uint32_t QVFourCC(const char (&code)[5]) noexcept {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}
