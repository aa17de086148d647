#pragma once
// The maker's resource and branding library: optional images (test patterns,
// logos, point markers, the device-lost picture) and branding values. It is
// looked for only beside the program (kQVResourceLibraryFile in the folder of
// the running executable) and opened only from that trusted, absolute path.
// Each function may be missing; every caller then uses the built-in
// replacement, which the accessors below apply.
//
// Images handed out (by the library or built in) are image records: the
// 128-byte image format record followed directly by the pixel rows. They are
// static: callers read them and never free them.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/wintypes/WinTypes.h"

inline constexpr const char* kQVResourceLibraryFile = "libBrandpack64.so";

// Signatures of the library's functions (each returns non-zero on success).
using QVResImageGetter = int32_t (*)(const void** image, int32_t reserved);
using QVResMarkerRGBAGetter = int32_t (*)(const void** image, int32_t reserved, const platform::RECT* area,
                                          int32_t variant);
using QVResProgressNotifyGetter = int32_t (*)(const void** logo, float* scale, int32_t* gap, int32_t* inset,
                                              int32_t reserved);
using QVResProgressColorGetter = int32_t (*)(uint32_t* colour, uint32_t* barColour, int32_t reserved);
using QVResExportTypGetter = int32_t (*)(int32_t requestFlags, int32_t currentType);
using QVResExportPrefixGetter = int32_t (*)(char* buffer, int32_t size, int32_t* error, int32_t* error2);

// The image getters of the library, in the order of SQVResourceLibrary::images.
enum class QVResImage : int32_t {
  kStdTestPattern = 0,
  kStdTestPatternWide,
  kCompanyLogo,
  kCompanyLogoSmall,
  kDeviceLost,
  kPointMarkerMono32,
  kPointMarkerMono32I,
  kPointMarkerMono48,
  kPointMarkerMono48I,
  kPointMarkerRGB32,
  kPointMarkerRGB32I,
  kPointMarkerRGB64,
  kPointMarkerRGB64I,
  kCount,
};

// The library's exported name of each image getter.
const char* QVResImageExportName(QVResImage image);

struct SQVResourceLibrary {
  void* handle = nullptr;
  QVResImageGetter images[static_cast<int>(QVResImage::kCount)] = {};
  QVResMarkerRGBAGetter pointMarkerRGBA = nullptr;
  QVResProgressNotifyGetter progressNotifyParam = nullptr;
  QVResProgressColorGetter progressBarColorParam = nullptr;
  QVResExportTypGetter preferedExportTyp = nullptr;
  QVResExportPrefixGetter exportFilePrefix = nullptr;

  // Opens the library at path when it is trusted and binds every function it
  // has. 1 loaded (with any number of functions bound); 0 not there or not
  // trusted, every binding null (reason, when given, says why).
  int Load(const std::filesystem::path& path, std::string* reason = nullptr);
  // Clears every binding and closes the library; harmless when not loaded.
  void Release();
  bool IsLoaded() const noexcept { return handle != nullptr; }
};

// The process's bindings, set up by the library initialisation
// (QVLibraryInit.h); empty until then.
const SQVResourceLibrary& QVGetResourceLibrary();
// The path the initialisation looks at: the executable's folder + the file.
std::filesystem::path QVResourceLibraryPath();
// Called by the library initialisation and release only.
int QVLoadResourceLibrary(const std::filesystem::path& path, std::string* reason = nullptr);
void QVReleaseResourceLibrary();

// ---------------------------------------------------------------------------
// The getters with their built-in replacements.

// The standard test pattern (wide: 1920 x 1080, else 1024 x 768 built in; BGR,
// 24 bits, top row first): the library's when it gives one, else the
// built-in picture. Never null.
const uint8_t* QVGetStdTestPatternImage(bool wide);
// The built-in pictures themselves.
const uint8_t* QVBuiltInTestPatternImage(bool wide);

// An image of the library, or null: the caller then uses its own built-in
// picture of that kind.
const void* QVGetResourceImage(QVResImage image);
const void* QVGetPointMarkerImageRGBA(const platform::RECT* area, int32_t variant);

// The export type the library prefers for these request flags; 2 without it.
int32_t QVGetPreferedCalibrationExportTyp(int32_t requestFlags, int32_t currentType);

// Layout of the progress notice: the library's values when it gives them
// (1), else the built-in ones (0): no logo (the caller's built-in one), scale
// 0.5, gap 25, inset 60.
int QVGetProgressNotifyParam(const void** logo, float* scale, int32_t* gap, int32_t* inset);
// Outline/text and bar colours (COLORREF): the library's (1), else 0xE6E6E6
// and 0x64BEC8 (0).
int QVGetProgressBarColors(uint32_t* colour, uint32_t* barColour);

// The default prefix of export file names, into buffer (size bytes): the
// library's when it gives one, else the file part of the last file request
// recorded with the log. 1 with a prefix; 0 when neither has one (buffer
// empty).
int QVGetDefaultCalibExportFilePrefix(char* buffer, int32_t size);

// Offsets of the image format record fields the built-in pictures fill.
inline constexpr uint32_t kQVImgRecordHeaderSize = 128;
