#pragma once
// Records of the Windows product that our files, frames and records embed,
// declared once with their exact field widths (x86-64 natural alignment
// matches the original layout).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data4) == 8);

// The registry text of a GUID: braced, groups of 8, 4, 4, 4 and 12 upper-case
// hexadecimal digits joined by hyphens, 38 characters.
inline constexpr std::size_t kGuidTextLength = 38;

inline std::string GuidToText(const GUID& guid) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(kGuidTextLength);
  auto put = [&](uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  };
  text += '{';
  put(guid.Data1, 8);
  text += '-';
  put(guid.Data2, 4);
  text += '-';
  put(guid.Data3, 4);
  text += '-';
  put(guid.Data4[0], 2);
  put(guid.Data4[1], 2);
  text += '-';
  for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
  text += '}';
  return text;
}

// Reads exactly the form GuidToText writes, hexadecimal digits of either
// case; anything else (no braces, blanks, other lengths or separators) is
// refused and leaves *guid unchanged.
inline bool ParseGuidText(std::string_view text, GUID* guid) {
  if (guid == nullptr || text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}')
    return false;
  uint8_t bytes[16] = {};
  std::size_t at = 1;
  int nibbles = 0;
  for (; at + 1 < text.size(); ++at) {
    const char c = text[at];
    if (at == 9 || at == 14 || at == 19 || at == 24) {
      if (c != '-') return false;
      continue;
    }
    int value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else {
      return false;
    }
    bytes[nibbles / 2] = static_cast<uint8_t>(bytes[nibbles / 2] << 4 | value);
    ++nibbles;
  }
  // The text is read in the order it is written: the first three groups as
  // numbers, the last two as bytes.
  GUID out{};
  out.Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  out.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  out.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) out.Data4[i] = bytes[8 + i];
  *guid = out;
  return true;
}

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

// ---------------------------------------------------------------------------
// Capture media types. Capture modes store these records byte for byte in
// setup files and hand them between cores, in the x64 layout. The two pointer
// slots of the media type are plain 64-bit words here: they are zero in every
// stored or sent record and are never followed; the format block travels
// beside the record.

// The time per frame and the stream times, in 100-ns units.
using REFERENCE_TIME = int64_t;

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  int32_t bFixedSizeSamples;
  int32_t bTemporalCompression;
  uint32_t lSampleSize;
  GUID formattype;
  // The alignment gaps of the x64 layout, named so that they are zero.
  uint32_t reserved0;
  uint64_t pUnk;
  uint32_t cbFormat;
  uint32_t reserved1;
  uint64_t pbFormat;
};
static_assert(sizeof(AM_MEDIA_TYPE) == 88);
static_assert(offsetof(AM_MEDIA_TYPE, subtype) == 16);
static_assert(offsetof(AM_MEDIA_TYPE, bFixedSizeSamples) == 32);
static_assert(offsetof(AM_MEDIA_TYPE, lSampleSize) == 40);
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);
static_assert(offsetof(AM_MEDIA_TYPE, pUnk) == 64);
static_assert(offsetof(AM_MEDIA_TYPE, cbFormat) == 72);
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == 80);
static_assert(std::is_trivially_copyable_v<AM_MEDIA_TYPE>);

// What a capture pin reports it can do in one of its modes.
struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  uint32_t VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int32_t CropGranularityX;
  int32_t CropGranularityY;
  int32_t CropAlignX;
  int32_t CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int32_t OutputGranularityX;
  int32_t OutputGranularityY;
  int32_t StretchTapsX;
  int32_t StretchTapsY;
  int32_t ShrinkTapsX;
  int32_t ShrinkTapsY;
  uint32_t reserved0;
  REFERENCE_TIME MinFrameInterval;
  REFERENCE_TIME MaxFrameInterval;
  int32_t MinBitsPerSecond;
  int32_t MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, VideoStandard) == 16);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, InputSize) == 20);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, CropGranularityX) == 44);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinOutputSize) == 60);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, OutputGranularityX) == 76);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, ShrinkTapsY) == 96);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);
static_assert(offsetof(VIDEO_STREAM_CONFIG_CAPS, MinBitsPerSecond) == 120);
static_assert(std::is_trivially_copyable_v<VIDEO_STREAM_CONFIG_CAPS>);

// Format blocks. Readers take values at these positions out of a block's
// bytes (which need not be aligned) rather than casting the bytes.
struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  uint32_t dwInterlaceFlags;
  uint32_t dwCopyProtectFlags;
  uint32_t dwPictAspectRatioX;
  uint32_t dwPictAspectRatioY;
  uint32_t dwControlFlags;
  uint32_t dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);

// The MPEG forms begin with the headers above; only their fixed sizes matter
// here (the sequence header that follows has a variable length).
inline constexpr uint32_t kMpeg1VideoInfoSize = 104;  // VIDEOINFOHEADER + 16, 8-byte aligned
inline constexpr uint32_t kMpeg2VideoInfoSize = 136;  // VIDEOINFOHEADER2 + 24

// Positions inside a format block of any of the four kinds.
inline constexpr uint32_t kFormatAvgTimePerFrameAt = offsetof(VIDEOINFOHEADER, AvgTimePerFrame);
// VideoInfo and MPEG-1 blocks; VideoInfo2 and MPEG-2 blocks.
inline constexpr uint32_t kFormatBitmapHeaderAt = offsetof(VIDEOINFOHEADER, bmiHeader);
inline constexpr uint32_t kFormatBitmapHeader2At = offsetof(VIDEOINFOHEADER2, bmiHeader);
static_assert(kFormatAvgTimePerFrameAt == 40 && kFormatBitmapHeaderAt == 48 && kFormatBitmapHeader2At == 72);

// The media subtype of a four-character code: the code read as a
// little-endian number, then 0000-0010-8000-00AA00389B71.
constexpr GUID FourCCMediaSubtype(const char (&code)[5]) {
  return GUID{uint32_t{static_cast<uint8_t>(code[0])} | uint32_t{static_cast<uint8_t>(code[1])} << 8 |
                  uint32_t{static_cast<uint8_t>(code[2])} << 16 |
                  uint32_t{static_cast<uint8_t>(code[3])} << 24,
              0x0000,
              0x0010,
              {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Major type, subtypes and format types of capture modes. The named ones are
// fixed values; the others are four-character codes.
inline constexpr GUID MEDIATYPE_Video = FourCCMediaSubtype("vids");
inline constexpr GUID MEDIASUBTYPE_RGB8 = {
    0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB565 = {
    0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555 = {
    0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24 = {
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_ARGB32 = {
    0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}};
inline constexpr GUID MEDIASUBTYPE_AYUV = FourCCMediaSubtype("AYUV");
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCMediaSubtype("UYVY");
inline constexpr GUID MEDIASUBTYPE_Y411 = FourCCMediaSubtype("Y411");
inline constexpr GUID MEDIASUBTYPE_Y41P = FourCCMediaSubtype("Y41P");
inline constexpr GUID MEDIASUBTYPE_Y211 = FourCCMediaSubtype("Y211");
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCMediaSubtype("YUY2");
inline constexpr GUID MEDIASUBTYPE_YVYU = FourCCMediaSubtype("YVYU");
inline constexpr GUID MEDIASUBTYPE_YUYV = FourCCMediaSubtype("YUYV");
inline constexpr GUID MEDIASUBTYPE_dvsl = FourCCMediaSubtype("dvsl");
inline constexpr GUID MEDIASUBTYPE_dvsd = FourCCMediaSubtype("dvsd");
inline constexpr GUID MEDIASUBTYPE_dvhd = FourCCMediaSubtype("dvhd");
inline constexpr GUID MEDIASUBTYPE_dv25 = FourCCMediaSubtype("dv25");
inline constexpr GUID MEDIASUBTYPE_dv50 = FourCCMediaSubtype("dv50");
inline constexpr GUID MEDIASUBTYPE_dvh1 = FourCCMediaSubtype("dvh1");
inline constexpr GUID MEDIASUBTYPE_HDYC = FourCCMediaSubtype("HDYC");
inline constexpr GUID MEDIASUBTYPE_MJPG = FourCCMediaSubtype("MJPG");
inline constexpr GUID FORMAT_VideoInfo = {
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2 = {
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID FORMAT_MPEGVideo = {
    0x05589F82, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_MPEG2Video = {
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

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
              std::is_trivially_copyable_v<RECT> && std::is_trivially_copyable_v<GUID> &&
              std::is_trivially_copyable_v<VIDEOINFOHEADER> &&
              std::is_trivially_copyable_v<VIDEOINFOHEADER2>);

// A display mode as the display functions report and take it (the display
// variant of the device mode; the printer fields that share its union are
// not used). dmFields says which members are set.
struct DEVMODEW {
  char16_t dmDeviceName[32];
  uint16_t dmSpecVersion;
  uint16_t dmDriverVersion;
  uint16_t dmSize;
  uint16_t dmDriverExtra;
  uint32_t dmFields;
  POINT dmPosition;
  uint32_t dmDisplayOrientation;
  uint32_t dmDisplayFixedOutput;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  char16_t dmFormName[32];
  uint16_t dmLogPixels;
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
  uint32_t dmDisplayFlags;
  uint32_t dmDisplayFrequency;
  uint32_t dmICMMethod;
  uint32_t dmICMIntent;
  uint32_t dmMediaType;
  uint32_t dmDitherType;
  uint32_t dmReserved1;
  uint32_t dmReserved2;
  uint32_t dmPanningWidth;
  uint32_t dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmPosition) == 76);
static_assert(offsetof(DEVMODEW, dmDisplayOrientation) == 84);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

// dmFields bits.
inline constexpr uint32_t DM_POSITION = 0x20;
inline constexpr uint32_t DM_DISPLAYORIENTATION = 0x80;
inline constexpr uint32_t DM_BITSPERPEL = 0x40000;
inline constexpr uint32_t DM_PELSWIDTH = 0x80000;
inline constexpr uint32_t DM_PELSHEIGHT = 0x100000;
inline constexpr uint32_t DM_DISPLAYFREQUENCY = 0x400000;

// One display adapter or monitor of the display enumeration; cb holds the
// record's size (840).
struct DISPLAY_DEVICEW {
  uint32_t cb;
  char16_t DeviceName[32];
  char16_t DeviceString[128];
  uint32_t StateFlags;
  char16_t DeviceID[128];
  char16_t DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEW) == 840);
static_assert(offsetof(DISPLAY_DEVICEW, DeviceString) == 68);
static_assert(offsetof(DISPLAY_DEVICEW, StateFlags) == 324);
static_assert(offsetof(DISPLAY_DEVICEW, DeviceID) == 328);
static_assert(offsetof(DISPLAY_DEVICEW, DeviceKey) == 584);

// A monitor handle: in-memory records only, never stored or sent.
using HMONITOR = void*;
static_assert(std::is_trivially_copyable_v<DEVMODEW> && std::is_trivially_copyable_v<DISPLAY_DEVICEW>);

// dmDisplayOrientation values: the desktop turned by 0, 90, 180, 270 degrees.
inline constexpr uint32_t DMDO_DEFAULT = 0;
inline constexpr uint32_t DMDO_90 = 1;
inline constexpr uint32_t DMDO_180 = 2;
inline constexpr uint32_t DMDO_270 = 3;

// DISPLAY_DEVICEW StateFlags.
inline constexpr uint32_t DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;
inline constexpr uint32_t DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;
inline constexpr uint32_t DISPLAY_DEVICE_MIRRORING_DRIVER = 0x8;
// On a monitor device: the monitor is in use.
inline constexpr uint32_t DISPLAY_DEVICE_ACTIVE = 0x1;

// A monitor's rectangles and GDI device name; cbSize holds 104.
struct MONITORINFOEXW {
  uint32_t cbSize;
  RECT rcMonitor;
  RECT rcWork;
  uint32_t dwFlags;
  char16_t szDevice[32];
};
static_assert(sizeof(MONITORINFOEXW) == 104);
static_assert(offsetof(MONITORINFOEXW, rcMonitor) == 4);
static_assert(offsetof(MONITORINFOEXW, rcWork) == 20);
static_assert(offsetof(MONITORINFOEXW, dwFlags) == 36);
static_assert(offsetof(MONITORINFOEXW, szDevice) == 40);
inline constexpr uint32_t MONITORINFOF_PRIMARY = 0x1;

// ---------------------------------------------------------------------------
// The display configuration: active paths from a source (a GDI device) to a
// target (a monitor connector), with their source and target modes.

// An adapter's locally unique id.
struct LUID {
  uint32_t LowPart;
  int32_t HighPart;
  friend constexpr bool operator==(const LUID&, const LUID&) = default;
};
static_assert(sizeof(LUID) == 8 && alignof(LUID) == 4);

struct DISPLAYCONFIG_RATIONAL {
  uint32_t Numerator;
  uint32_t Denominator;
};
static_assert(sizeof(DISPLAYCONFIG_RATIONAL) == 8);

struct DISPLAYCONFIG_2DREGION {
  uint32_t cx;
  uint32_t cy;
};
static_assert(sizeof(DISPLAYCONFIG_2DREGION) == 8);

struct DISPLAYCONFIG_PATH_SOURCE_INFO {
  LUID adapterId;
  uint32_t id;
  // Index into the mode array (DISPLAYCONFIG_PATH_MODE_IDX_INVALID for none).
  uint32_t modeInfoIdx;
  uint32_t statusFlags;
};
static_assert(sizeof(DISPLAYCONFIG_PATH_SOURCE_INFO) == 20);

struct DISPLAYCONFIG_PATH_TARGET_INFO {
  LUID adapterId;
  uint32_t id;
  uint32_t modeInfoIdx;
  int32_t outputTechnology;
  int32_t rotation;
  int32_t scaling;
  DISPLAYCONFIG_RATIONAL refreshRate;
  int32_t scanLineOrdering;
  int32_t targetAvailable;
  uint32_t statusFlags;
};
static_assert(sizeof(DISPLAYCONFIG_PATH_TARGET_INFO) == 48);
static_assert(offsetof(DISPLAYCONFIG_PATH_TARGET_INFO, outputTechnology) == 16);
static_assert(offsetof(DISPLAYCONFIG_PATH_TARGET_INFO, refreshRate) == 28);
static_assert(offsetof(DISPLAYCONFIG_PATH_TARGET_INFO, statusFlags) == 44);

struct DISPLAYCONFIG_PATH_INFO {
  DISPLAYCONFIG_PATH_SOURCE_INFO sourceInfo;
  DISPLAYCONFIG_PATH_TARGET_INFO targetInfo;
  uint32_t flags;
};
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);
static_assert(offsetof(DISPLAYCONFIG_PATH_INFO, targetInfo) == 20);
static_assert(offsetof(DISPLAYCONFIG_PATH_INFO, flags) == 68);

struct DISPLAYCONFIG_VIDEO_SIGNAL_INFO {
  uint64_t pixelRate;
  DISPLAYCONFIG_RATIONAL hSyncFreq;
  DISPLAYCONFIG_RATIONAL vSyncFreq;
  DISPLAYCONFIG_2DREGION activeSize;
  DISPLAYCONFIG_2DREGION totalSize;
  uint32_t videoStandard;
  int32_t scanLineOrdering;
};
static_assert(sizeof(DISPLAYCONFIG_VIDEO_SIGNAL_INFO) == 48);
static_assert(offsetof(DISPLAYCONFIG_VIDEO_SIGNAL_INFO, totalSize) == 32);

struct DISPLAYCONFIG_TARGET_MODE {
  DISPLAYCONFIG_VIDEO_SIGNAL_INFO targetVideoSignalInfo;
};

struct DISPLAYCONFIG_SOURCE_MODE {
  uint32_t width;
  uint32_t height;
  int32_t pixelFormat;
  POINT position;
};
static_assert(sizeof(DISPLAYCONFIG_SOURCE_MODE) == 20);

struct DISPLAYCONFIG_DESKTOP_IMAGE_INFO {
  POINT PathSourceSize;
  RECT DesktopImageRegion;
  RECT DesktopImageClip;
};
static_assert(sizeof(DISPLAYCONFIG_DESKTOP_IMAGE_INFO) == 40);

struct DISPLAYCONFIG_MODE_INFO {
  int32_t infoType;
  uint32_t id;
  LUID adapterId;
  union {
    DISPLAYCONFIG_TARGET_MODE targetMode;
    DISPLAYCONFIG_SOURCE_MODE sourceMode;
    DISPLAYCONFIG_DESKTOP_IMAGE_INFO desktopImageInfo;
  };
};
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);
static_assert(offsetof(DISPLAYCONFIG_MODE_INFO, adapterId) == 8);
static_assert(offsetof(DISPLAYCONFIG_MODE_INFO, targetMode) == 16);

struct DISPLAYCONFIG_DEVICE_INFO_HEADER {
  int32_t type;
  uint32_t size;
  LUID adapterId;
  uint32_t id;
};
static_assert(sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) == 20);

// The GDI device name ("\\.\DISPLAY1") of a path's source.
struct DISPLAYCONFIG_SOURCE_DEVICE_NAME {
  DISPLAYCONFIG_DEVICE_INFO_HEADER header;
  char16_t viewGdiDeviceName[32];
};
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);
static_assert(offsetof(DISPLAYCONFIG_SOURCE_DEVICE_NAME, viewGdiDeviceName) == 20);

static_assert(std::is_trivially_copyable_v<MONITORINFOEXW> && std::is_trivially_copyable_v<DISPLAYCONFIG_PATH_INFO> &&
              std::is_trivially_copyable_v<DISPLAYCONFIG_MODE_INFO> &&
              std::is_trivially_copyable_v<DISPLAYCONFIG_SOURCE_DEVICE_NAME>);

inline constexpr uint32_t DISPLAYCONFIG_PATH_ACTIVE = 0x1;
inline constexpr uint32_t DISPLAYCONFIG_PATH_MODE_IDX_INVALID = 0xFFFFFFFFu;
inline constexpr int32_t DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE = 1;
inline constexpr int32_t DISPLAYCONFIG_MODE_INFO_TYPE_TARGET = 2;
inline constexpr int32_t DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME = 1;
inline constexpr int32_t DISPLAYCONFIG_PIXELFORMAT_32BPP = 4;
inline constexpr int32_t DISPLAYCONFIG_SCALING_IDENTITY = 1;
inline constexpr int32_t DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE = 1;
inline constexpr int32_t DISPLAYCONFIG_SCANLINE_ORDERING_INTERLACED = 2;

// DISPLAYCONFIG_ROTATION.
inline constexpr int32_t DISPLAYCONFIG_ROTATION_IDENTITY = 1;
inline constexpr int32_t DISPLAYCONFIG_ROTATION_ROTATE90 = 2;
inline constexpr int32_t DISPLAYCONFIG_ROTATION_ROTATE180 = 3;
inline constexpr int32_t DISPLAYCONFIG_ROTATION_ROTATE270 = 4;

// DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY (the ones the layer reports).
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_OTHER = -1;
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HD15 = 0;
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DVI = 4;
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI = 5;
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_LVDS = 6;
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL = 10;
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED = 11;
inline constexpr int32_t DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL = static_cast<int32_t>(0x80000000u);

// The topology id of the configuration query.
inline constexpr uint32_t DISPLAYCONFIG_TOPOLOGY_INTERNAL = 0x1;
inline constexpr uint32_t DISPLAYCONFIG_TOPOLOGY_CLONE = 0x2;
inline constexpr uint32_t DISPLAYCONFIG_TOPOLOGY_EXTEND = 0x4;
inline constexpr uint32_t DISPLAYCONFIG_TOPOLOGY_EXTERNAL = 0x8;

}  // namespace platform
