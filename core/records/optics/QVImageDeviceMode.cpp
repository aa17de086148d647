#include "core/records/optics/QVImageDeviceMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/scheduling/QVResourceQuery.h"

namespace pw = platform;

static_assert(sizeof(SQVImageDeviceModeDefinition) == sizeof(SQVCameraModeRecord::modeTable),
              "the definition fills the runtime's capture-mode slot");
static_assert(sizeof(SQVImageDeviceModeDefinition) == sizeof(SQVCaptureModeEntry::definition),
              "the definition fills the camera parameter's capture-mode slot");

namespace {

constexpr int32_t kNone = static_cast<int32_t>(kQVImgTypeNone);

template <typename T>
T ReadAt(const uint8_t* bytes, uint32_t at) noexcept {
  T value;
  std::memcpy(&value, bytes + at, sizeof value);
  return value;
}

struct SubtypeImage {
  pw::GUID subtype;
  int32_t tImage;
};

// Pixel formats with an image type of their own. HDYC is decided by lines and
// rate below. The 16-bit RGB forms go to the image buffer's types of the same
// layout: 555 is type 10, 565 type 11.
constexpr SubtypeImage kSubtypes[] = {
    {pw::MEDIASUBTYPE_RGB24, 0}, {pw::MEDIASUBTYPE_RGB32, 1},   {pw::MEDIASUBTYPE_ARGB32, 1},
    {pw::MEDIASUBTYPE_RGB8, 2},  {pw::MEDIASUBTYPE_RGB555, 10}, {pw::MEDIASUBTYPE_RGB565, 11},
    {pw::MEDIASUBTYPE_AYUV, 12}, {pw::MEDIASUBTYPE_UYVY, 13},   {pw::MEDIASUBTYPE_Y411, 14},
    {pw::MEDIASUBTYPE_Y41P, 15}, {pw::MEDIASUBTYPE_Y211, 16},   {pw::MEDIASUBTYPE_YUY2, 17},
    {pw::MEDIASUBTYPE_YVYU, 18}, {pw::MEDIASUBTYPE_YUYV, 19},   {pw::MEDIASUBTYPE_dvsl, 20},
    {pw::MEDIASUBTYPE_dvsd, 21}, {pw::MEDIASUBTYPE_dvhd, 22},   {pw::MEDIASUBTYPE_dv25, 23},
    {pw::MEDIASUBTYPE_dv50, 24}, {pw::MEDIASUBTYPE_dvh1, 25},   {pw::MEDIASUBTYPE_MJPG, 37},
};

struct FormatKind {
  pw::GUID formattype;
  int32_t kind;
  uint32_t size;
};

constexpr FormatKind kKinds[] = {
    {pw::FORMAT_VideoInfo, kQVFormatVideoInfo, sizeof(pw::VIDEOINFOHEADER)},
    {pw::FORMAT_VideoInfo2, kQVFormatVideoInfo2, sizeof(pw::VIDEOINFOHEADER2)},
    {pw::FORMAT_MPEG2Video, kQVFormatMPEG2Video, pw::kMpeg2VideoInfoSize},
    {pw::FORMAT_MPEGVideo, kQVFormatMPEGVideo, pw::kMpeg1VideoInfoSize},
};

bool Near(double rate, double target) noexcept { return std::fabs(rate - target) <= 0.01; }

int32_t HdycType(const uint8_t* format, uint32_t cbFormat) noexcept {
  // The video-info layout is read whatever the format type says.
  if (format == nullptr || cbFormat < sizeof(pw::VIDEOINFOHEADER)) return kNone;
  const auto header = ReadAt<pw::BITMAPINFOHEADER>(format, pw::kFormatBitmapHeaderAt);
  if (header.biBitCount != 16) return kNone;
  const auto frameTime = ReadAt<int64_t>(format, pw::kFormatAvgTimePerFrameAt);
  if (frameTime <= 0) return kNone;
  const double rate = 10'000'000.0 / static_cast<double>(frameTime);
  const int64_t lines = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
  if (lines == 1080) {
    if (Near(rate, 30.0)) return 26;
    if (Near(rate, 29.97)) return 27;
    if (Near(rate, 25.0)) return 28;
  } else if (lines == 720) {
    if (Near(rate, 60.0)) return 29;
    if (Near(rate, 59.94)) return 30;
    if (Near(rate, 50.0)) return 31;
  }
  return kNone;
}

// Where the bitmap header of a usable block starts; 0 when the block is not
// usable.
uint32_t BitmapHeaderAt(const SQVImageDeviceMode& mode) noexcept {
  for (const FormatKind& k : kKinds) {
    if (k.kind == mode.tAMMediaFormatI) {
      if (mode.qAMMediaFormatI < k.size) return 0;
      return k.kind == kQVFormatVideoInfo || k.kind == kQVFormatMPEGVideo ? pw::kFormatBitmapHeaderAt
                                                                          : pw::kFormatBitmapHeader2At;
    }
  }
  return 0;
}

// The bytes of a definition in a runtime record: the pointer slots are
// cleared whatever the bytes held, on the way in and on the way out.
void TakeDefinition(const uint8_t* slot, SQVImageDeviceModeDefinition* definition) noexcept {
  if (definition == nullptr) return;
  std::memcpy(static_cast<void*>(definition), slot, sizeof *definition);
  definition->Mode.MediaType.pUnk = 0;
  definition->Mode.MediaType.pbFormat = 0;
}

void StoreDefinition(uint8_t* slot, const SQVImageDeviceModeDefinition& definition) noexcept {
  std::memcpy(slot, &definition, sizeof definition);
  constexpr size_t kMediaType =
      offsetof(SQVImageDeviceModeDefinition, Mode) + offsetof(SQVImageDeviceMode, MediaType);
  constexpr uint64_t kZero = 0;
  std::memcpy(slot + kMediaType + offsetof(pw::AM_MEDIA_TYPE, pUnk), &kZero, sizeof kZero);
  std::memcpy(slot + kMediaType + offsetof(pw::AM_MEDIA_TYPE, pbFormat), &kZero, sizeof kZero);
}

}  // namespace

bool QVMediaTypeToImgType(const pw::AM_MEDIA_TYPE* mediaType, const uint8_t* format, uint32_t cbFormat,
                          int32_t* tImage) noexcept {
  int32_t type = kNone;
  if (mediaType != nullptr) {
    if (mediaType->subtype == pw::MEDIASUBTYPE_HDYC) {
      type = HdycType(format, cbFormat);
    } else {
      for (const SubtypeImage& s : kSubtypes) {
        if (s.subtype == mediaType->subtype) {
          type = s.tImage;
          break;
        }
      }
    }
  }
  if (tImage != nullptr) *tImage = type;
  return type != kNone;
}

bool QVMediaTypeToFormatKind(const pw::AM_MEDIA_TYPE* mediaType, const uint8_t* format, uint32_t cbFormat,
                             int32_t* kind, uint32_t* size) noexcept {
  int32_t k = kQVFormatNone;
  uint32_t n = 0;
  if (mediaType != nullptr && format != nullptr) {
    for (const FormatKind& f : kKinds) {
      if (f.formattype == mediaType->formattype) {
        if (cbFormat >= f.size) {
          k = f.kind;
          n = f.size;
        }
        break;
      }
    }
  }
  if (kind != nullptr) *kind = k;
  if (size != nullptr) *size = n;
  return k != kQVFormatNone;
}

void SQVImageDeviceMode::Fill(const pw::AM_MEDIA_TYPE& mediaType, const uint8_t* format,
                              const pw::VIDEO_STREAM_CONFIG_CAPS* caps, int32_t devMode) noexcept {
  Init();
  iDevMode = devMode;
  MediaType = mediaType;
  MediaType.pUnk = 0;
  MediaType.pbFormat = 0;
  MediaType.reserved0 = 0;
  MediaType.reserved1 = 0;
  if (format == nullptr) {
    MediaType.cbFormat = 0;
  } else {
    std::memcpy(FormatBlock, format, std::min(MediaType.cbFormat, kQVFormatBlockSize));
  }
  if (caps != nullptr) {
    StreamCaps = *caps;
    StreamCaps.reserved0 = 0;
  }
  const bool typed = QVMediaTypeToImgType(&mediaType, format, MediaType.cbFormat, &tImage);
  const bool known =
      QVMediaTypeToFormatKind(&mediaType, format, MediaType.cbFormat, &tAMMediaFormatI, &qAMMediaFormatI);
  bSupported = typed && known ? 1 : 0;
}

int32_t SQVImageDeviceMode::GetWidth() const noexcept {
  const uint32_t at = BitmapHeaderAt(*this);
  return at == 0 ? 0 : ReadAt<int32_t>(FormatBlock, at + offsetof(pw::BITMAPINFOHEADER, biWidth));
}

int32_t SQVImageDeviceMode::GetHeight() const noexcept {
  const uint32_t at = BitmapHeaderAt(*this);
  return at == 0 ? 0 : ReadAt<int32_t>(FormatBlock, at + offsetof(pw::BITMAPINFOHEADER, biHeight));
}

uint16_t SQVImageDeviceMode::GetBitCount() const noexcept {
  const uint32_t at = BitmapHeaderAt(*this);
  return at == 0 ? 0 : ReadAt<uint16_t>(FormatBlock, at + offsetof(pw::BITMAPINFOHEADER, biBitCount));
}

uint32_t SQVImageDeviceMode::GetFrameRate() const noexcept {
  if (BitmapHeaderAt(*this) == 0) return 0;
  const auto frameTime = ReadAt<int64_t>(FormatBlock, pw::kFormatAvgTimePerFrameAt);
  if (frameTime <= 0) return 0;
  return static_cast<uint32_t>(10'000'000.0 / static_cast<double>(frameTime));
}

int32_t QVChooseDeviceMode(int32_t iMode, int32_t tPrefCaptFormat, const SQVImageDeviceMode* modes,
                           int32_t count) noexcept {
  if (iMode == kQVModeExplicit) return kQVModeExplicit;
  if (modes == nullptr || count <= 0) return -1;
  if (iMode >= 0) return std::min(iMode, count - 1);
  if (iMode == kQVModeFastest) {
    int32_t best = 0;
    uint32_t bestRate = modes[0].GetFrameRate();
    for (int32_t i = 1; i < count; ++i) {
      const uint32_t rate = modes[i].GetFrameRate();
      if (rate > bestRate) {
        best = i;
        bestRate = rate;
      }
    }
    return best;
  }
  if (iMode == kQVModePreferredType && tPrefCaptFormat <= static_cast<int32_t>(kQVImgTypeMax)) {
    for (int32_t i = 0; i < count; ++i) {
      if (modes[i].tImage == tPrefCaptFormat) return i;
    }
  }
  return 0;
}

void QVGetModeDefinition(const SQVCameraModeRecord& record,
                         SQVImageDeviceModeDefinition* definition) noexcept {
  TakeDefinition(record.modeTable, definition);
}

void QVPutModeDefinition(SQVCameraModeRecord* record,
                         const SQVImageDeviceModeDefinition& definition) noexcept {
  if (record != nullptr) StoreDefinition(record->modeTable, definition);
}

void QVGetModeDefinition(const SQVCaptureModeEntry& entry,
                         SQVImageDeviceModeDefinition* definition) noexcept {
  TakeDefinition(entry.definition, definition);
}

void QVPutModeDefinition(SQVCaptureModeEntry* entry,
                         const SQVImageDeviceModeDefinition& definition) noexcept {
  if (entry != nullptr) StoreDefinition(entry->definition, definition);
}
