#pragma once
// The additional calibration parameters of a calibration set: the camera
// capture mode the calibration used, the values with which the projected
// patterns were found in the camera images, and a camera mask image.
//
// The plain part (capture mode and 128 detection entries, 17,056 bytes) is
// copied raw by the binary calibration stream, so its layout is fixed; the
// media-type pointer slots of the capture mode are zero in it. Only entry 0
// is stored in XML; the others are room for further entries, copied with the
// record.
//
// Also here: QVCopyWideToName, the playlist's helper that turns a UTF-16
// text into a 72-byte name.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/optics/QVImageDeviceMode.h"

class SQVXmlBinaryBlockMap;
class SQVXmlBinaryWriter;
namespace platform::xml {
class Node;
}

// One set of pattern-detection values. Entry 0 is stored in XML with the
// suffix 0: "bFilled0", "threshold0", ...
struct SQVPatternDetection {
  // Nonzero when the values of this entry are set.
  int32_t bFilled = 0;
  // Measured value of the automatic threshold (0..1).
  float threshold = 0.0f;
  // Manual correction k (-1..1) of a measured m: m + (1 - m) k for k > 0,
  // m (1 + k) for k < 0.
  float thresManualCorr = 0.0f;
  // Integer setting of the automatic threshold stored with it.
  int32_t thresholdLnW = 0;
  // The calibration's detection area size.
  float areaSize = 0.0f;
  int32_t patternPadding = 0;
  // Crop of the pattern at the left, top, right and bottom.
  int32_t vPatternCropL = 0;
  int32_t vPatternCropT = 0;
  int32_t vPatternCropR = 0;
  int32_t vPatternCropB = 0;
  // Measured value of the automatic brightness (0..1) and its manual
  // correction, combined as for the threshold.
  float brightMeasured = 0.0f;
  float brightManualCorr = 0.0f;
};
static_assert(std::is_standard_layout_v<SQVPatternDetection>);
static_assert(std::is_trivially_copyable_v<SQVPatternDetection>);
static_assert(sizeof(SQVPatternDetection) == 48);
static_assert(offsetof(SQVPatternDetection, threshold) == 4);
static_assert(offsetof(SQVPatternDetection, thresManualCorr) == 8);
static_assert(offsetof(SQVPatternDetection, thresholdLnW) == 12);
static_assert(offsetof(SQVPatternDetection, areaSize) == 16);
static_assert(offsetof(SQVPatternDetection, patternPadding) == 20);
static_assert(offsetof(SQVPatternDetection, vPatternCropL) == 24);
static_assert(offsetof(SQVPatternDetection, vPatternCropB) == 36);
static_assert(offsetof(SQVPatternDetection, brightMeasured) == 40);
static_assert(offsetof(SQVPatternDetection, brightManualCorr) == 44);

inline constexpr int32_t kQVPatternDetectionEntries = 128;

// The plain part, copied and streamed as one block.
struct SQVAdditionalCalibPlain {
  SQVImageDeviceModeDefinition captureMode;
  SQVPatternDetection detection[kQVPatternDetectionEntries];
};
static_assert(std::is_standard_layout_v<SQVAdditionalCalibPlain>);
static_assert(std::is_trivially_copyable_v<SQVAdditionalCalibPlain>);
static_assert(sizeof(SQVImageDeviceModeDefinition) == 10912);
static_assert(sizeof(SQVAdditionalCalibPlain) == 17056);
static_assert(offsetof(SQVAdditionalCalibPlain, detection) == 10912);

struct SQVAdditionalCalibParam : SQVAdditionalCalibPlain {
  uint64_t qPlainSize = sizeof(SQVAdditionalCalibPlain);
  SQVImgBuffer CamMask;

  // Capture-mode defaults, entries zero, an empty camera mask.
  SQVAdditionalCalibParam() noexcept = default;
  ~SQVAdditionalCalibParam() = default;
  // Copies go through CopyFrom, which can fail.
  SQVAdditionalCalibParam(const SQVAdditionalCalibParam&) = delete;
  SQVAdditionalCalibParam& operator=(const SQVAdditionalCalibParam&) = delete;

  // The camera mask's format and frames, then the plain part. 1, or 0 when
  // a frame could not be copied (the plain part is copied all the same).
  int CopyFrom(const SQVAdditionalCalibParam& source) noexcept;
  // Camera mask frames released and format zeroed, capture-mode defaults,
  // every detection entry zero.
  void Reset() noexcept;
  // Frees the camera mask's memory; the plain part stays.
  void Free() noexcept;

  // Element AdditionalCalibParam: the capture mode as its child element
  // ImageDeviceModeDefinition, the values of entry 0 as attributes when its
  // bFilled is nonzero, and always the camera mask as a child CamMask. Its
  // blocks are references through writer: the record must stay alive and
  // unchanged until the document has been written. 1; 0 without an element
  // or writer; -1 when the capture mode, an attribute or the camera mask
  // could not be written (what was written stays). Memory running out in
  // the XML layer raises std::bad_alloc.
  int WriteXml(platform::xml::Node element, SQVXmlBinaryWriter* writer) const;
  // Resets the record, reads the capture mode, then the values of entry 0
  // only when "bFilled0" is present and nonzero (a missing or non-numeric
  // value keeps its zero), then CamMask when present (an empty mask
  // otherwise). 1; 0 without an element (record untouched); -1 when the
  // capture mode or the camera mask could not be read (the record keeps
  // what was read).
  int ReadXml(platform::xml::Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion);
};

// Turns UTF-16 text (up to its zero unit, at most textCapacity units) into
// a zero-terminated narrow name of at most 72 bytes with its zero. Null or
// empty text zeroes the name and gives 1. A text whose narrow form does not
// fit gives 0 with the name zeroed; otherwise 1, the rest of the name zero.
int QVCopyWideToName(char* name72, const char16_t* text, size_t textCapacity = SIZE_MAX) noexcept;
