#pragma once
// The two small optics records every display device entry carries besides
// its intrinsics and poses: the extended parameters (principal point as
// image fractions, device position) and the external parameters (names of a
// pose file, an intrinsics file and two displacement files made outside the
// core), with their XML elements ExtendedParameter and ExternParameter, the
// check of the named files and the reader of displacement files.
//
// Both records are plain and travel between cores as their memory images
// (the packed display lists), so their layouts are fixed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/optics/QVModelPoseParameter3D.h"
#include "platform/xml/Node.h"

// Bits of SQVExtendedParameter::fParam.
inline constexpr int32_t kQVExtParamImageCenter = 0x1;
inline constexpr int32_t kQVExtParamDevicePos = 0x2;

struct SQVExtendedParameter {
  int32_t fParam = 0;
  // The alignment gap is named so that it is zero on the wire.
  int32_t reserved = 0;
  // Principal point as fractions of the image width and height.
  SQVPoseVec2 ImageCenter{};
  // Position of the device; only Z (the height the view pose calibration
  // moves the eye to) is used.
  SQVPoseVec3 DevicePos{};
};
static_assert(std::is_trivially_copyable_v<SQVExtendedParameter>);
static_assert(std::is_standard_layout_v<SQVExtendedParameter>);
static_assert(sizeof(SQVExtendedParameter) == 48);
static_assert(offsetof(SQVExtendedParameter, ImageCenter) == 8);
static_assert(offsetof(SQVExtendedParameter, DevicePos) == 24);

inline constexpr size_t kQVExternNameChars = 260;

struct SQVExternParameter {
  // File names, empty when none; NUL-terminated within their fields.
  char PoseFile[kQVExternNameChars] = {};
  char IntrinsicFile[kQVExternNameChars] = {};
  char DisplacementFileX[kQVExternNameChars] = {};
  char DisplacementFileY[kQVExternNameChars] = {};
  // Stored and written with the record, not interpreted here.
  int32_t fExtParam = 0;

  // Empties every non-empty name whose file cannot be opened for reading,
  // and logs a warning with the path for each, so the user sees what was
  // dropped. 1 when every named file is readable (or none is named), 0 when
  // a name was emptied.
  int32_t CheckFiles() noexcept;
  // Makes every name end inside its field (for records received from other
  // cores).
  void TerminateNames() noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVExternParameter>);
static_assert(std::is_standard_layout_v<SQVExternParameter>);
static_assert(sizeof(SQVExternParameter) == 1044);
static_assert(offsetof(SQVExternParameter, IntrinsicFile) == 260);
static_assert(offsetof(SQVExternParameter, DisplacementFileX) == 520);
static_assert(offsetof(SQVExternParameter, DisplacementFileY) == 780);
static_assert(offsetof(SQVExternParameter, fExtParam) == 1040);

// Appends ExtendedParameter (fParam) to parent, with ImageCenter (X, Y) when
// bit 0 is set and DevicePos (Z) when bit 1 is set. 1 written, 0 for a null
// parent, -1 when a node cannot be made (a non-finite value included; the
// part built so far stays).
int32_t QVWriteExtendedParameterXml(const SQVExtendedParameter& record, platform::xml::Node parent);
// Appends ExternParameter (fExtParam) to parent, with PoseFile and
// IntrinsicFile (name) when set and DisplacementFile (X, Y) when either
// displacement name is set. Same results.
int32_t QVWriteExternParameterXml(const SQVExternParameter& record, platform::xml::Node parent);

// Flags of QVReadDisplacementFile.
inline constexpr uint32_t kQVDisplacementFlipY = 0x1;

// Reads the displacement file of the x direction (xFile non-zero) or the y
// direction named in record. The file: a line with the width W and one with
// the height H (each at least three characters: a CR before the LF counts),
// then one line per row, top row first, of W values separated by single
// spaces: a fraction of the other image's width (x) or height (y), or -1 for
// no value. A file larger than such content can be for W x H is refused
// unread. With fill zero the file is only checked (at least H rows). With
// fill set the values go into frame 0 of map, which is made a cleared W x H
// map of type 6 unless it already is a W x H float map of three or more
// channels: the first sample of a pixel becomes v * W - x (x file), the
// second v * H - y, or (H - v * H) - y with kQVDisplacementFlipY (y file),
// and the third grows by 1; a value that does not convert counts as no
// value. The frame is marked filled when all H rows were read. 1, or 0 for
// a bad size, no name, an unreadable or malformed file or a map that cannot
// be made (values written so far stay).
int32_t QVReadDisplacementFile(const SQVExternParameter& record, SQVImgBuffer& map, int32_t W, int32_t H,
                               int32_t xFile, int32_t fill, uint32_t flags);
