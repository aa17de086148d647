#pragma once
// One entry of control data 14, the custom resources the core hands to the
// front ends and takes back with changed descriptions. The work buffer holds
// an array of these; the init buffer holds their count as a 64-bit number.
// Front ends include this through Nuvexa.h, so it depends on nothing else.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Set by the front end in fModified of every entry whose strDesc it changed.
inline constexpr int32_t kQVCustomResourceStrDescModified = 0x1;

struct SQVUMA_CustomResource {
  int32_t bActive;
  // 0 camera, 1 output display, 2 calibration, 3 presenter, 4 none.
  int32_t tResource;
  // Which identification fields hold values (0x1 uid ... 0x20 tDevClass).
  uint32_t fIdentify;
  // 0x1 strDesc set, 0x2 capture mode set.
  uint32_t fParam;
  int32_t uid;
  // Every text ends inside its field.
  char16_t uidStr[260];
  int32_t reserved0;
  uint64_t hDevice;
  int32_t iSysEnum;
  char16_t orgDesc[128];
  int32_t tDevClass;
  char16_t strDesc[128];
  // 0 from the core; kQVCustomResourceStrDescModified from the front end.
  int32_t fModified;
  int32_t reserved1;
};
static_assert(std::is_trivially_copyable_v<SQVUMA_CustomResource>);
static_assert(std::has_unique_object_representations_v<SQVUMA_CustomResource>);
static_assert(sizeof(SQVUMA_CustomResource) == 1080);
static_assert(offsetof(SQVUMA_CustomResource, uid) == 16);
static_assert(offsetof(SQVUMA_CustomResource, uidStr) == 20);
static_assert(offsetof(SQVUMA_CustomResource, hDevice) == 544);
static_assert(offsetof(SQVUMA_CustomResource, iSysEnum) == 552);
static_assert(offsetof(SQVUMA_CustomResource, orgDesc) == 556);
static_assert(offsetof(SQVUMA_CustomResource, tDevClass) == 812);
static_assert(offsetof(SQVUMA_CustomResource, strDesc) == 816);
static_assert(offsetof(SQVUMA_CustomResource, fModified) == 1072);
