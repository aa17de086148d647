#pragma once
// Change requests on a VCR definition, as the front ends send them through
// control data of type 87: the fixed-content switch, another content size,
// one display moved or resized, one or every display inflated, and a rebuild
// at the native content size. SQVVCRDef::HandleRequest carries one out;
// QVHandleCntSpaceVCRRequest is what the exported function does around it
// (under the environment's area lock, which the handler does not take).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVVCRDef.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

struct SQVCustomContentSpace;

// Request codes.
inline constexpr int32_t kQVVCRReqFixedContent = 1;
inline constexpr int32_t kQVVCRReqContentSize = 2;
inline constexpr int32_t kQVVCRReqChangeDisplay = 3;
inline constexpr int32_t kQVVCRReqReset = 4;
inline constexpr int32_t kQVVCRReqInflate = 5;
inline constexpr int32_t kQVVCRReqInflateAll = 6;

// The init buffer of a request.
struct SQVUMA_VCRRequestInit {
  char Name[72] = {};
  int32_t request = 0;
  // Size of the request data; informative, the work buffer's size counts.
  int32_t dataSize = 0;
};
static_assert(sizeof(SQVUMA_VCRRequestInit) == 80);
static_assert(offsetof(SQVUMA_VCRRequestInit, request) == 72);
static_assert(offsetof(SQVUMA_VCRRequestInit, dataSize) == 76);

// Flags of the display info.
inline constexpr uint32_t kQVVCRInfoGridPlaced = 1;
inline constexpr uint32_t kQVVCRInfoFitRequested = 2;

// One display as the front ends see it (request 3 reads the fields named).
struct SQVUMA_VCRDisplayInfo {
  int32_t tEl = 0;
  // New rectangle in root-group coordinates.
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t reserved0[16] = {};
  char16_t hwID[260] = {};
  uint8_t reserved1[340] = {};
  uint32_t flags = 0;
  uint8_t reserved2[16] = {};
  // 1 or more: fit the parent groups.
  int32_t fitParent = 0;
};
static_assert(std::is_trivially_copyable_v<SQVUMA_VCRDisplayInfo>);
static_assert(sizeof(SQVUMA_VCRDisplayInfo) == 920);
static_assert(offsetof(SQVUMA_VCRDisplayInfo, left) == 4);
static_assert(offsetof(SQVUMA_VCRDisplayInfo, height) == 16);
static_assert(offsetof(SQVUMA_VCRDisplayInfo, hwID) == 36);
static_assert(offsetof(SQVUMA_VCRDisplayInfo, flags) == 896);
static_assert(offsetof(SQVUMA_VCRDisplayInfo, fitParent) == 916);

// Flags of an inflation.
inline constexpr uint32_t kQVVCRInflateFitParent = 1;
inline constexpr uint32_t kQVVCRInflateClamp = 2;

// Sides are left, top, right, bottom.
struct SQVUMA_VCRInflation {
  int32_t tEl = 0;
  char16_t hwID[260] = {};
  // 0: pixels count; else fractions of the root's pure width and height.
  int32_t bRelative = 0;
  int32_t pixels[4] = {};
  float fractions[4] = {};
  uint32_t flags = 0;

  // With bRelative fractions of at most 1e-7 (and those that are not finite)
  // become 0, else negative pixel values become 0.
  void Normalise() noexcept;
  // At least one fraction above 1e-7 (bRelative) or pixel value above 0.
  bool IsValid() const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVUMA_VCRInflation>);
static_assert(sizeof(SQVUMA_VCRInflation) == 564);
static_assert(offsetof(SQVUMA_VCRInflation, hwID) == 4);
static_assert(offsetof(SQVUMA_VCRInflation, bRelative) == 524);
static_assert(offsetof(SQVUMA_VCRInflation, pixels) == 528);
static_assert(offsetof(SQVUMA_VCRInflation, fractions) == 544);
static_assert(offsetof(SQVUMA_VCRInflation, flags) == 560);

// The exported function's part for one content space: its definition must
// have a display and a group (else error 21 and 0); the handler runs, and
// when it changed the definition and returned 1 the space's width and
// height become the root group's.
int32_t QVHandleCntSpaceVCRRequest(SQVCustomContentSpace& space, const SQVUMA_GUICtrlData* request,
                                   int32_t* changed, int32_t* error) noexcept;
