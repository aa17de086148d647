#pragma once
// The region of interest of several calibrations that share one content
// canvas: which rectangle of the canvas each calibration (display compound)
// shows. The core keeps the current one in its environment; the setup file
// holds it as the element MultiCalibROI, and front ends exchange it as
// control data of type 91.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/xml/Node.h"

inline constexpr uint32_t kQVMultiCalibROIElementSize = 284;
inline constexpr uint32_t kQVMultiCalibROICtrlInitSize = 268;

// One calibration's part. The layout crosses the library boundary as the
// entries of control data 91. A new slot is zero with uid -1.
struct SQVMultiCalibROIElement {
  // Nonzero when the calibration takes part.
  int32_t bUsed = 0;
  // UTF-16, at most 127 units.
  char16_t desc[128] = {};
  // The calibration-set entry the element stands for; negative: none, and
  // such an element is neither written nor read.
  int32_t uid = -1;
  // Kept as it is.
  int32_t tCalib = 0;
  // The rectangle in canvas pixels.
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};
static_assert(std::is_standard_layout_v<SQVMultiCalibROIElement>);
static_assert(std::is_trivially_copyable_v<SQVMultiCalibROIElement>);
static_assert(sizeof(SQVMultiCalibROIElement) == kQVMultiCalibROIElementSize);
static_assert(offsetof(SQVMultiCalibROIElement, desc) == 4);
static_assert(offsetof(SQVMultiCalibROIElement, uid) == 260);
static_assert(offsetof(SQVMultiCalibROIElement, tCalib) == 264);
static_assert(offsetof(SQVMultiCalibROIElement, left) == 268);
static_assert(offsetof(SQVMultiCalibROIElement, height) == 280);

// The plain part: cleared and copied as one block of qPlainSize bytes.
struct SQVMultiCalibROIPlain {
  // Canvas size in pixels.
  int32_t cntW = 0;
  int32_t cntH = 0;
  // UTF-16, at most 127 units.
  char16_t desc[128] = {};
};
static_assert(std::is_trivially_copyable_v<SQVMultiCalibROIPlain>);
static_assert(sizeof(SQVMultiCalibROIPlain) == 264);
static_assert(offsetof(SQVMultiCalibROIPlain, desc) == 8);

struct SQVMultiCalibROI : SQVMultiCalibROIPlain {
  uint64_t qPlainSize = sizeof(SQVMultiCalibROIPlain);
  CQVArrayT<SQVMultiCalibROIElement> elements;

  SQVMultiCalibROI() noexcept = default;
  ~SQVMultiCalibROI() { Clear(); }
  // Copies go through CopyFrom, which can fail.
  SQVMultiCalibROI(const SQVMultiCalibROI&) = delete;
  SQVMultiCalibROI& operator=(const SQVMultiCalibROI&) = delete;

  // Clears the record, then reads the attributes desc, cntW and cntH and
  // one element per child Element (desc, bUsed, uid, tCalib, left, top,
  // width, height); elements with a negative uid are read and dropped. Every
  // attribute must be there: a missing one, an integer that does not convert
  // or a description of 128 units or more fails the whole read. 1 read; 0
  // for a null node; -1 on failure, the record cleared.
  int ReadXml(platform::xml::Node node) noexcept;
  // Sets desc, cntW and cntH on node (an attribute already there is
  // replaced) and appends one Element per element whose uid is not negative,
  // in order; children already there stay. 1; 0 when node is not an element
  // (nothing written); -1 when an attribute or child cannot be made (what was
  // written stays).
  int WriteXml(platform::xml::Node node) const noexcept;
  // The other's elements, then its plain part. 1; 0 when the element sizes
  // differ or the elements cannot be held (the record unchanged).
  int CopyFrom(const SQVMultiCalibROI& other) noexcept;
  // Frees the elements (the element size stays) and zeroes the plain part.
  void Clear() noexcept;
};

// The init record of control data 91; its work buffer holds qElements
// SQVMultiCalibROIElement entries.
struct SQVMultiCalibROICtrlInit {
  int32_t cntW;
  int32_t cntH;
  char16_t desc[128];
  uint32_t qElements;
};
static_assert(std::is_trivially_copyable_v<SQVMultiCalibROICtrlInit>);
static_assert(sizeof(SQVMultiCalibROICtrlInit) == kQVMultiCalibROICtrlInitSize);
static_assert(offsetof(SQVMultiCalibROICtrlInit, desc) == 8);
static_assert(offsetof(SQVMultiCalibROICtrlInit, qElements) == 264);
