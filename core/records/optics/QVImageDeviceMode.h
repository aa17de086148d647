#pragma once
// Capture modes of cameras. A mode is one media type of a capture device with
// its format block and stream capabilities; a mode definition says which mode
// a camera input uses (a position in the device's list, the fastest, the
// first of a preferred image type, or a mode given explicitly), which camera
// properties it applies and which extended camera parameter set goes with it.
//
// Both records are plain and their memory image is stored in setup files and
// calibration streams and sent to other cores, so the layout is fixed (x64).
// The pointer slots of the media type are zero in every record these
// operations produce: the format bytes live in FormatBlock.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgFormat.h"
#include "platform/wintypes/WinTypes.h"
#include "platform/xml/Node.h"

class SQVXmlBinaryWriter;
class SQVXmlBinaryBlockMap;
struct SQVCameraModeRecord;
struct SQVCaptureModeEntry;

// Kinds of format block (tAMMediaFormatI) and the bytes each defines.
inline constexpr int32_t kQVFormatVideoInfo = 1;   // 88 bytes
inline constexpr int32_t kQVFormatVideoInfo2 = 2;  // 112
inline constexpr int32_t kQVFormatMPEG2Video = 3;  // 136
inline constexpr int32_t kQVFormatMPEGVideo = 4;   // 104
inline constexpr int32_t kQVFormatNone = 6;

// Bytes of a format block a mode keeps.
inline constexpr uint32_t kQVFormatBlockSize = 10240;

// Ways a definition chooses its mode (iMode); 0 and above is a list position.
inline constexpr int32_t kQVModeFastest = -2;
inline constexpr int32_t kQVModePreferredType = -3;
inline constexpr int32_t kQVModeExplicit = -4;
inline constexpr int32_t kQVModeUnset = -5;

struct SQVImageDeviceMode {
  // Non-zero when the pixel format has an image type and the format block a
  // known kind.
  int32_t bSupported = 0;
  // Position in the device's list of modes; a mode the device does not list
  // gets the position after the last one.
  int32_t iDevMode = -1;
  // The first min(cbFormat, 10240) bytes of the format block, the rest zero.
  uint8_t FormatBlock[kQVFormatBlockSize] = {};
  // Bytes of FormatBlock that the kind defines; 0 without a usable block.
  uint32_t qAMMediaFormatI = 0;
  int32_t tAMMediaFormatI = kQVFormatNone;
  // Image type of the pixel format; kQVImgTypeNone when it has none.
  int32_t tImage = static_cast<int32_t>(kQVImgTypeNone);
  int32_t reserved0 = 0;
  // cbFormat keeps the device's value; pUnk and pbFormat are zero.
  platform::AM_MEDIA_TYPE MediaType = {};
  platform::VIDEO_STREAM_CONFIG_CAPS StreamCaps = {};

  void Init() noexcept { *this = SQVImageDeviceMode{}; }

  // Fills the mode from a device's media type, its format block (cbFormat
  // bytes at format; null when the type has none) and its capabilities (null:
  // zero): the classifications below, the pointer slots zeroed, cbFormat 0
  // without a block.
  void Fill(const platform::AM_MEDIA_TYPE& mediaType, const uint8_t* format,
            const platform::VIDEO_STREAM_CONFIG_CAPS* caps, int32_t devMode) noexcept;

  // Read out of the format block; 0 when the kind is unknown or the block is
  // shorter than the kind needs. Height as stored (negative: top-down).
  int32_t GetWidth() const noexcept;
  int32_t GetHeight() const noexcept;
  uint16_t GetBitCount() const noexcept;
  // 10^7 / AvgTimePerFrame truncated (29.97 gives 29); 0 for a frame time of
  // 0 or less.
  uint32_t GetFrameRate() const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVImageDeviceMode>);
static_assert(std::is_standard_layout_v<SQVImageDeviceMode>);
static_assert(sizeof(SQVImageDeviceMode) == 10480);
static_assert(offsetof(SQVImageDeviceMode, FormatBlock) == 8);
static_assert(offsetof(SQVImageDeviceMode, qAMMediaFormatI) == 10248);
static_assert(offsetof(SQVImageDeviceMode, tImage) == 10256);
static_assert(offsetof(SQVImageDeviceMode, MediaType) == 10264);
static_assert(offsetof(SQVImageDeviceMode, StreamCaps) == 10352);

// One camera property setting.
struct SQVDSHPropertyParam {
  // Only entries with bValid set are applied and written.
  int32_t bValid = 0;
  // The property (its position in its array).
  int32_t iParam = 0;
  int32_t actV = 0;
  // Applied instead when the device refuses actV.
  int32_t defV = 0;
  // 1 automatic, 2 manual.
  int32_t fSet = 0;

  friend bool operator==(const SQVDSHPropertyParam&, const SQVDSHPropertyParam&) = default;
};
static_assert(sizeof(SQVDSHPropertyParam) == 20);

inline constexpr int32_t kQVProcAmpProperties = 10;  // brightness ... gain
inline constexpr int32_t kQVCamCtrlProperties = 7;   // pan ... focus

// The camera property settings of a mode; all zero when bFilled is 0.
struct SQVDSHCameraParam {
  int32_t bFilled = 0;
  SQVDSHPropertyParam paramProcAmp[kQVProcAmpProperties] = {};
  SQVDSHPropertyParam paramCamCtrl[kQVCamCtrlProperties] = {};
  int32_t fVideoCtrlModesSet = 0;
  int32_t fVideoCtrlModesAvailable = 0;

  friend bool operator==(const SQVDSHCameraParam&, const SQVDSHCameraParam&) = default;
};
static_assert(sizeof(SQVDSHCameraParam) == 352);
static_assert(offsetof(SQVDSHCameraParam, paramCamCtrl) == 204);
static_assert(offsetof(SQVDSHCameraParam, fVideoCtrlModesSet) == 344);

struct SQVImageDeviceModeDefinition {
  int32_t iMode = kQVModeUnset;
  // The image type kQVModePreferredType looks for.
  int32_t tPrefCaptFormat = 0;
  // Authoritative for kQVModeExplicit; filled from a running device it is the
  // device's current mode.
  SQVImageDeviceMode Mode;
  SQVDSHCameraParam paramDSH;
  // UTF-8, at most 71 bytes.
  char extParamSetName[72] = {};

  void Init() noexcept { *this = SQVImageDeviceModeDefinition{}; }

  // Appends the element ImageDeviceModeDefinition to parent. For an explicit
  // mode its format block goes to writer as a reference: the definition must
  // stay in place and unchanged until the document has been written with
  // that writer. 1 written; 0 without a parent; -1 when an element,
  // attribute or the block reference cannot be made (what was appended
  // stays).
  int32_t WriteXml(platform::xml::Node parent, SQVXmlBinaryWriter* writer) const;
  // Starts from the defaults and reads the first ImageDeviceModeDefinition
  // child of parent; the block of an explicit mode comes from map (version:
  // the file's, or null). A bad explicit mode falls back to
  // kQVModePreferredType with the default Mode; bad property settings become
  // all zero. 1 whenever there is a parent (with or without the element);
  // 0 without one.
  int32_t ReadXml(platform::xml::Node parent, const SQVXmlBinaryBlockMap& map, const int32_t* version);
};
static_assert(std::is_trivially_copyable_v<SQVImageDeviceModeDefinition>);
static_assert(std::is_standard_layout_v<SQVImageDeviceModeDefinition>);
static_assert(sizeof(SQVImageDeviceModeDefinition) == 10912);
static_assert(offsetof(SQVImageDeviceModeDefinition, Mode) == 8);
static_assert(offsetof(SQVImageDeviceModeDefinition, paramDSH) == 10488);
static_assert(offsetof(SQVImageDeviceModeDefinition, extParamSetName) == 10840);
// Every gap is a named field: a stored or sent record carries no stale bytes.
static_assert(std::has_unique_object_representations_v<SQVImageDeviceModeDefinition>);

// The image type of a media type's pixel format (format: its block of
// cbFormat bytes, or null). *tImage (when given) is always written,
// kQVImgTypeNone when the result is false.
bool QVMediaTypeToImgType(const platform::AM_MEDIA_TYPE* mediaType, const uint8_t* format, uint32_t cbFormat,
                          int32_t* tImage) noexcept;
// The kind of the format block and the bytes it defines; true when the kind
// is known and the block long enough. The outputs (when given) are always
// written: kQVFormatNone and 0 when false.
bool QVMediaTypeToFormatKind(const platform::AM_MEDIA_TYPE* mediaType, const uint8_t* format,
                             uint32_t cbFormat, int32_t* kind, uint32_t* size) noexcept;

// The entry of a device's list of count modes that iMode selects:
//   0 .. count-1   that entry; count or more: the last
//   kQVModeFastest the highest frame rate, the first of equal rates
//   kQVModePreferredType  the first entry of image type tPrefCaptFormat;
//                  entry 0 when none matches or tPrefCaptFormat is above 50
//   any other negative value: entry 0
// kQVModeExplicit gives kQVModeExplicit: the caller sets the definition's
// Mode and, when the device refuses it, chooses again with
// kQVModePreferredType. An empty list (or null modes) gives -1: there is no
// entry to take.
int32_t QVChooseDeviceMode(int32_t iMode, int32_t tPrefCaptFormat, const SQVImageDeviceMode* modes,
                           int32_t count) noexcept;

// The runtime's records carry a definition as opaque bytes; these move it in
// and out (pointer slots cleared both ways).
void QVGetModeDefinition(const SQVCameraModeRecord& record,
                         SQVImageDeviceModeDefinition* definition) noexcept;
void QVPutModeDefinition(SQVCameraModeRecord* record,
                         const SQVImageDeviceModeDefinition& definition) noexcept;
void QVGetModeDefinition(const SQVCaptureModeEntry& entry, SQVImageDeviceModeDefinition* definition) noexcept;
void QVPutModeDefinition(SQVCaptureModeEntry* entry, const SQVImageDeviceModeDefinition& definition) noexcept;
