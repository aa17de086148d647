#include "core/runtime/services/QVResourceLibrary.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/services/QVTrustedLibrary.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/FixedText.h"

namespace {

constexpr const char* kImageExports[] = {
    "QVGetStdTestPatternRGB",       "QVGetStdTestPatternRGB_Wide", "QVGetCompanyLogoImgRGB",
    "QVGetCompanyLogoImgRGB_Small", "QVGetDeviceLostImgRGB",       "QVGetPointMarkerImgMono_32",
    "QVGetPointMarkerImgMono_32I",  "QVGetPointMarkerImgMono_48",  "QVGetPointMarkerImgMono_48I",
    "QVGetPointMarkerImgRGB_32",    "QVGetPointMarkerImgRGB_32I",  "QVGetPointMarkerImgRGB_64",
    "QVGetPointMarkerImgRGB_64I",
};
static_assert(std::size(kImageExports) == static_cast<size_t>(QVResImage::kCount));

constexpr int32_t kDefaultExportTyp = 2;
constexpr float kDefaultNotifyScale = 0.5f;
constexpr int32_t kDefaultNotifyGap = 25;
constexpr int32_t kDefaultNotifyInset = 60;
constexpr uint32_t kDefaultOutlineColour = 0xE6E6E6;
constexpr uint32_t kDefaultBarColour = 0x64BEC8;

// Bindings change only at initialisation and release; the accessors copy a
// pointer under the mutex and call it outside.
std::mutex g_mutex;
SQVResourceLibrary g_library;

template <typename Fn>
Fn Bind(void* handle, const char* name) {
  return reinterpret_cast<Fn>(QVFindLibrarySymbol(handle, name));
}

// ---------------------------------------------------------------------------
// The built-in test pattern: colour bars under a grid, with a border, so
// that size, orientation, colour order and scaling can all be seen at once.

struct SQVPatternSize {
  int32_t width;
  int32_t height;
};

constexpr SQVPatternSize kPatternNormal{1024, 768};
constexpr SQVPatternSize kPatternWide{1920, 1080};

// Image type 0 (BGR, 8-bit channels), one frame, first row on top.
void WriteImageRecordHeader(uint8_t* header, int32_t width, int32_t height, const char* name) {
  const int32_t line = (width * 3 + 3) / 4 * 4;
  std::memset(header, 0, kQVImgRecordHeaderSize);
  CQVByteWriter out(header, kQVImgRecordHeaderSize);
  out.WriteI32(width);             // Width
  out.WriteI32(height);            // Height
  out.WriteI32(3);                 // ChnPerPx
  out.WriteI32(24);                // BitPerPx
  out.WriteI32(line * height);     // BytPerBm
  out.WriteI32(line);              // BytPerLn
  out.WriteI32(line - width * 3);  // PadPerLn
  out.WriteU32(0);                 // tChannel: 8-bit
  out.WriteU32(0);                 // tImage: BGR
  out.WriteU32(0);                 // tOrientate: top row first
  out.WriteI32(0);                 // tContent
  out.WriteI32(0);                 // tDesired: one frame
  char nameField[72] = {};
  platform::text::CopyText(nameField, std::string_view(name));
  out.Write(nameField, sizeof nameField);  // Name
  out.WriteI64(0);                         // TmPerBm
}

std::vector<uint8_t> BuildTestPattern(SQVPatternSize size) {
  const int32_t line = (size.width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> image(kQVImgRecordHeaderSize + static_cast<size_t>(line) * size.height, 0);
  WriteImageRecordHeader(image.data(), size.width, size.height, "Standard test pattern");
  // Bars in BGR: white, yellow, cyan, green, magenta, red, blue, black.
  static constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                          {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
  const int32_t gridX = size.width / 16;
  const int32_t gridY = size.height / 12;
  for (int32_t y = 0; y < size.height; ++y) {
    uint8_t* row = image.data() + kQVImgRecordHeaderSize + static_cast<size_t>(y) * line;
    for (int32_t x = 0; x < size.width; ++x) {
      const bool border = x == 0 || y == 0 || x == size.width - 1 || y == size.height - 1;
      const bool grid = x % gridX == 0 || y % gridY == 0;
      uint8_t* px = row + 3 * x;
      if (border) {
        px[0] = px[1] = px[2] = 255;
      } else if (grid) {
        px[0] = px[1] = px[2] = 128;
      } else {
        const uint8_t* bar = kBars[x * 8 / size.width];
        px[0] = bar[0];
        px[1] = bar[1];
        px[2] = bar[2];
      }
    }
  }
  return image;
}

}  // namespace

const char* QVResImageExportName(QVResImage image) {
  const auto i = static_cast<size_t>(image);
  return i < std::size(kImageExports) ? kImageExports[i] : nullptr;
}

int SQVResourceLibrary::Load(const std::filesystem::path& path, std::string* reason) {
  Release();
  handle = QVOpenTrustedLibrary(path, reason);
  if (handle == nullptr) return 0;
  for (size_t i = 0; i < std::size(kImageExports); ++i)
    images[i] = Bind<QVResImageGetter>(handle, kImageExports[i]);
  pointMarkerRGBA = Bind<QVResMarkerRGBAGetter>(handle, "QVGetPointMarkerImgRGBA");
  progressNotifyParam = Bind<QVResProgressNotifyGetter>(handle, "QVGetCompanyLogoStdProgressNotifyImgParam");
  progressBarColorParam = Bind<QVResProgressColorGetter>(handle, "QVGetStdProgressBarColorParam");
  preferedExportTyp = Bind<QVResExportTypGetter>(handle, "QVGetPreferedCalibrationExportTyp");
  exportFilePrefix = Bind<QVResExportPrefixGetter>(handle, "QVGetDefaultCalibExportFilePrefix");
  return 1;
}

void SQVResourceLibrary::Release() {
  void* open = handle;
  *this = SQVResourceLibrary{};
  QVCloseLibrary(open);
}

const SQVResourceLibrary& QVGetResourceLibrary() { return g_library; }

std::filesystem::path QVResourceLibraryPath() {
  const std::filesystem::path folder = platform::fs::ModuleFolder();
  return folder.empty() ? std::filesystem::path() : folder / kQVResourceLibraryFile;
}

int QVLoadResourceLibrary(const std::filesystem::path& path, std::string* reason) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_library.Load(path, reason);
}

void QVReleaseResourceLibrary() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_library.Release();
}

// ---------------------------------------------------------------------------

const uint8_t* QVBuiltInTestPatternImage(bool wide) {
  // Never destroyed: a thread of the core may still show them while the
  // process ends.
  static const auto* const normal = new std::vector<uint8_t>(BuildTestPattern(kPatternNormal));
  if (!wide) return normal->data();
  static const auto* const wideImage = new std::vector<uint8_t>(BuildTestPattern(kPatternWide));
  return wideImage->data();
}

const uint8_t* QVGetStdTestPatternImage(bool wide) {
  const void* image =
      QVGetResourceImage(wide ? QVResImage::kStdTestPatternWide : QVResImage::kStdTestPattern);
  return image != nullptr ? static_cast<const uint8_t*>(image) : QVBuiltInTestPatternImage(wide);
}

const void* QVGetResourceImage(QVResImage image) {
  const auto i = static_cast<size_t>(image);
  if (i >= std::size(kImageExports)) return nullptr;
  QVResImageGetter getter = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    getter = g_library.images[i];
  }
  const void* result = nullptr;
  if (getter == nullptr || getter(&result, 0) == 0) return nullptr;
  return result;
}

const void* QVGetPointMarkerImageRGBA(const platform::RECT* area, int32_t variant) {
  QVResMarkerRGBAGetter getter = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    getter = g_library.pointMarkerRGBA;
  }
  const void* result = nullptr;
  if (getter == nullptr || getter(&result, 0, area, variant) == 0) return nullptr;
  return result;
}

int32_t QVGetPreferedCalibrationExportTyp(int32_t requestFlags, int32_t currentType) {
  QVResExportTypGetter getter = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    getter = g_library.preferedExportTyp;
  }
  return getter != nullptr ? getter(requestFlags, currentType) : kDefaultExportTyp;
}

int QVGetProgressNotifyParam(const void** logo, float* scale, int32_t* gap, int32_t* inset) {
  QVResProgressNotifyGetter getter = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    getter = g_library.progressNotifyParam;
  }
  const void* gotLogo = nullptr;
  float gotScale = 0;
  int32_t gotGap = 0, gotInset = 0;
  const bool bound = getter != nullptr && getter(&gotLogo, &gotScale, &gotGap, &gotInset, 0) != 0;
  if (!bound) {
    gotLogo = nullptr;
    gotScale = kDefaultNotifyScale;
    gotGap = kDefaultNotifyGap;
    gotInset = kDefaultNotifyInset;
  }
  if (logo != nullptr) *logo = gotLogo;
  if (scale != nullptr) *scale = gotScale;
  if (gap != nullptr) *gap = gotGap;
  if (inset != nullptr) *inset = gotInset;
  return bound ? 1 : 0;
}

int QVGetProgressBarColors(uint32_t* colour, uint32_t* barColour) {
  QVResProgressColorGetter getter = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    getter = g_library.progressBarColorParam;
  }
  uint32_t first = 0, second = 0;
  const bool bound = getter != nullptr && getter(&first, &second, 0) != 0;
  if (!bound) {
    first = kDefaultOutlineColour;
    second = kDefaultBarColour;
  }
  if (colour != nullptr) *colour = first;
  if (barColour != nullptr) *barColour = second;
  return bound ? 1 : 0;
}

int QVGetDefaultCalibExportFilePrefix(char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  QVResExportPrefixGetter getter = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    getter = g_library.exportFilePrefix;
  }
  if (getter != nullptr) {
    int32_t error = 0, error2 = 0;
    if (getter(buffer, size, &error, &error2) != 0) {
      buffer[size - 1] = '\0';
      return 1;
    }
    buffer[0] = '\0';
  }
  // The file part of the last file the core was asked for.
  static const int kOwner = 0;
  SQVLogFile& log = QVGetLogFile();
  if (log.Acquire(&kOwner, 5000) != 1) return 0;
  char last[SQVLogFile::kPathChars] = {};
  if (log.lastFileFlag != 0) std::memcpy(last, log.lastFile, sizeof last - 1);
  log.Release(&kOwner);
  const char* name = QVGetFileNamePart(last);
  if (name == nullptr || name[0] == '\0') return 0;
  platform::text::CopyText(buffer, static_cast<size_t>(size), std::string_view(name));
  return 1;
}
