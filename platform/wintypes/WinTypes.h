#pragma once
// Records of the Windows product that our files, frames and records embed,
// declared once with their exact field widths (x86-64 natural alignment
// matches the original layout).

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform {

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(offsetof(SYSTEMTIME, wMilliseconds) == 14);

// 100-ns intervals since 1601-01-01 UTC, split in two 32-bit halves.
struct FILETIME {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

struct POINT {
  int32_t x;
  int32_t y;
};
static_assert(sizeof(POINT) == 8);

struct SIZE {
  int32_t cx;
  int32_t cy;
};
static_assert(sizeof(SIZE) == 8);

struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(RECT) == 16);
static_assert(offsetof(RECT, bottom) == 12);

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data4) == 8);

// The bitmap information header, as capture devices announce their media type
// and as device-independent bitmaps begin (Windows LONG is 32-bit).
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  // Positive: bottom-up rows; negative: top-down.
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  // 0 uncompressed, 3 bit fields, otherwise a FourCC code.
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36);
static_assert(std::is_trivially_copyable_v<BITMAPINFOHEADER>);

inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitFields = 3;

// The find record of a file search, narrow and wide: what a directory search
// reports of each entry. Directory listings store it byte for byte. Times are
// 100-ns units since 1601; the names hold at most 260 characters with their
// terminator. The two differ only in the width of their text.
template <typename Char>
struct WIN32_FIND_DATA_T {
  uint32_t dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  Char cFileName[260];
  Char cAlternateFileName[14];
};
using WIN32_FIND_DATAA = WIN32_FIND_DATA_T<char>;
using WIN32_FIND_DATAW = WIN32_FIND_DATA_T<char16_t>;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
static_assert(offsetof(WIN32_FIND_DATAA, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAA, cAlternateFileName) == 304);
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAW, cAlternateFileName) == 564);
static_assert(std::is_trivially_copyable_v<WIN32_FIND_DATAA> && std::is_trivially_copyable_v<WIN32_FIND_DATAW>);

static_assert(std::is_trivially_copyable_v<SYSTEMTIME> && std::is_trivially_copyable_v<FILETIME> &&
              std::is_trivially_copyable_v<RECT> && std::is_trivially_copyable_v<GUID>);

}  // namespace platform
