#pragma once
// How XML files name a device (a display, a camera, a file used as source or
// target): an element with tDevice, iDeviceGroup, name, ip, file and extern
// and an optional split child with hParts and vParts. The parameter cache
// reads its Display and Camera elements this way, the task-script parser its
// display, camera, source and target elements.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/xml/Node.h"

// Device kinds (tDevice).
inline constexpr int32_t kQVDeviceRefSD = 0;
inline constexpr int32_t kQVDeviceRefFile = 1;
inline constexpr int32_t kQVDeviceRefCamera = 2;
inline constexpr int32_t kQVDeviceRefDC = 3;
inline constexpr int32_t kQVDeviceRefSC = 4;
inline constexpr int32_t kQVDeviceRefNone = 5;

struct SQVDeviceRef {
  int32_t tDevice = kQVDeviceRefNone;
  int32_t iDeviceGroup = 0;
  char16_t name[72] = {};
  // Address of the computer that has the device.
  char ip[72] = {};
  // Path of a file device ('/' separators).
  char file[260] = {};
  // External reference; "$...$" is a placeholder.
  char extern_[72] = {};
  // From the split child.
  int32_t hParts = 0;
  int32_t vParts = 0;

  // Fills the record from the element and returns IsValid(). Missing or
  // unusable attributes: tDevice 5, iDeviceGroup 1, texts empty (a name of
  // 72 or more characters, an ip or extern of 72 or more bytes, a file of
  // 260 or more bytes are dropped), parts 0. Backslashes of file become '/'.
  // A null element gives the defaults with iDeviceGroup 0, and false.
  bool ReadXml(platform::xml::Node element);
  // A file device; or an extern placeholder of at least 3 characters
  // beginning and ending with '$'; or a device kind 0 to 4 with a name or a
  // device group above 0.
  bool IsValid() const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVDeviceRef>);
static_assert(offsetof(SQVDeviceRef, name) == 8);
static_assert(offsetof(SQVDeviceRef, ip) == 152);
static_assert(offsetof(SQVDeviceRef, file) == 224);
static_assert(offsetof(SQVDeviceRef, extern_) == 484);
static_assert(offsetof(SQVDeviceRef, hParts) == 556);
static_assert(sizeof(SQVDeviceRef) == 564);

// "sd" 0, "file" 1, "camera" 2, "dc" 3, "sc" 4, compared without regard to
// ASCII case; anything else, and null, 5.
int32_t QVDeviceKindFromName(const char16_t* name) noexcept;
