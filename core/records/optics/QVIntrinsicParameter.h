#pragma once
// Pinhole intrinsics of a camera or projector for one image size, with
// OpenCV's five-coefficient distortion (vector order K1, K2, P1, P2, K3).
// Device records keep an array of them, at most one entry per size; the
// device definition file stores the array as the element IntrinsicParameter,
// and single entries are imported from external intrinsics files.
//
// The record is plain and travels between cores as its memory image (the
// packed device lists), so its layout is fixed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/xml/Node.h"

struct SQVIntrinsicParameter {
  // Image size in pixels for which the entry holds.
  int32_t width = 0;
  int32_t height = 0;
  // Camera matrix: focal lengths on the diagonal, principal point in the
  // third column (pixels).
  float FocalLengthX = 0.0f;
  float FocalLengthY = 0.0f;
  float PrincipalPointX = 0.0f;
  float PrincipalPointY = 0.0f;
  // Radial and tangential distortion coefficients.
  float K1 = 0.0f;
  float K2 = 0.0f;
  float K3 = 0.0f;
  float P1 = 0.0f;
  float P2 = 0.0f;

  // 1 when width and height are positive and both focal lengths exceed 1e-7;
  // writers skip other entries and device lists refuse them.
  int32_t IsValid() const noexcept;
  // Same image size.
  bool SameSize(const SQVIntrinsicParameter& other) const noexcept {
    return width == other.width && height == other.height;
  }
};
static_assert(std::is_trivially_copyable_v<SQVIntrinsicParameter>);
static_assert(std::is_standard_layout_v<SQVIntrinsicParameter>);
static_assert(sizeof(SQVIntrinsicParameter) == 44);
static_assert(offsetof(SQVIntrinsicParameter, FocalLengthX) == 8);
static_assert(offsetof(SQVIntrinsicParameter, PrincipalPointX) == 16);
static_assert(offsetof(SQVIntrinsicParameter, K1) == 24);
static_assert(offsetof(SQVIntrinsicParameter, K3) == 32);
static_assert(offsetof(SQVIntrinsicParameter, P1) == 36);
static_assert(offsetof(SQVIntrinsicParameter, P2) == 40);

using CQVIntrinsicArray = CQVArrayT<SQVIntrinsicParameter>;

// The entry of the array with that size; null when there is none.
SQVIntrinsicParameter* QVFindIntrinsic(CQVIntrinsicArray& entries, int32_t width, int32_t height) noexcept;
// Overwrites the entry of the same size or appends a copy. 1, or 0 when the
// array cannot grow (nothing changed).
int32_t QVPutIntrinsic(CQVIntrinsicArray& entries, const SQVIntrinsicParameter& entry) noexcept;

// Appends the IntrinsicParameter element as the device definition file's
// text has it: one Resolution block per valid entry in array order, numbers
// as "%i" and "%.6f", lines ending with LF. 1 written (also when no entry is
// valid: the element is then empty); 0 for an empty array (nothing
// appended); -1 when the text cannot grow (what was appended stays).
int32_t QVWriteIntrinsicParamXmlText(std::string& text, const CQVIntrinsicArray& entries);

// Appends the IntrinsicParameter element to parent: one Resolution per valid
// entry, sizes as 32-bit integers, the other values as 32-bit floats. 1
// written; 0 for an empty array or a null parent (nothing written); -1 when
// an element or attribute cannot be made (a non-finite value included; the
// part built so far stays).
int32_t QVWriteIntrinsicParamXml(platform::xml::Node parent, const CQVIntrinsicArray& entries);

// Replaces the array's contents with the entries of parent's first
// IntrinsicParameter child. A Resolution without a positive width and
// height, a FocalLength or a PrincipalPoint (each with X and Y) is skipped;
// missing distortion values are 0; focal lengths below 0.001 read as 0.001;
// a later entry of the same size replaces the earlier one. An attribute
// whose text does not convert counts as missing. 1 when the array holds an
// entry afterwards, 0 when it is empty, -1 when it cannot grow.
int32_t QVReadIntrinsicParamXml(CQVIntrinsicArray& entries, platform::xml::Node parent);

// Reads one entry from an external intrinsics file: a root element of any
// name with the children Image (Width, Height; optional), Intrinsics (m11,
// m22, m13, m23) and Distortion (a, b, c, d, and e for K3, which may be
// missing). A size counts as requested when width and height are both 1 or
// more: the file's Image must then have that size, and a file without Image
// takes it. Nothing is clamped. 1 when the file holds a complete entry; 0
// for anything else (no file, no XML, a size that does not match or is
// missing, a missing value). out is zeroed first and may hold part of the
// values after a 0.
int32_t QVImportIntrinsicsXml(SQVIntrinsicParameter* out, const char* path, int32_t width, int32_t height);
