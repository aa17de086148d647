#pragma once
// The model-rendering-definition parameters that every input-device
// information record of the capture agents carries: a plain part (leading
// view fields, the render view, its camera name, the render parameters, the
// model's coordinate ranges and up to 72 marker records), the size of that
// part, and the definition's content elements.
//
// The plain part lies as in the full-description work buffer of control
// data of type 11 (there after a leading size word), with the render view's
// angles in radians here and in degrees there.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/optics/QVMRDRenderParam.h"
#include "core/records/optics/QVRenderViewParam.h"
#include "core/runtime/base/QVArray.h"

inline constexpr uint32_t kQVMRDMaxMarkers = 72;

// One content element: a custom content space and its texture image.
struct SQVMRDElement {
  char name[72] = {};
  char imageFile[260] = {};
};
static_assert(std::is_trivially_copyable_v<SQVMRDElement>);
static_assert(sizeof(SQVMRDElement) == 332);

struct SQVMRDParamPlain {
  // Leading view fields, as the exported adjustment record names them:
  // nonzero when a definition is held, the view size in pixels and the
  // largest dimension of rendered images.
  int32_t bValid = 0;
  int32_t viewPxW = 0;
  int32_t viewPxH = 0;
  int32_t preferedDim = 0;
  SQVRenderViewParam renderView;
  // UTF-8, at most 71 bytes.
  char defCamName[72] = {};
  SQVMRDRenderParam renderParam;
  // The model's coordinate and texture-coordinate ranges with the word
  // before them; carried, not interpreted here.
  uint8_t rangeBlock[52] = {};
  uint32_t markerQ = 0;
  uint8_t markers[kQVMRDMaxMarkers][128] = {};
};

static_assert(std::is_standard_layout_v<SQVMRDParamPlain>);
static_assert(std::is_trivially_copyable_v<SQVMRDParamPlain>);
static_assert(sizeof(SQVMRDParamPlain) == 10044);
static_assert(offsetof(SQVMRDParamPlain, renderView) == 16);
static_assert(offsetof(SQVMRDParamPlain, defCamName) == 96);
static_assert(offsetof(SQVMRDParamPlain, renderParam) == 168);
static_assert(offsetof(SQVMRDParamPlain, rangeBlock) == 772);
static_assert(offsetof(SQVMRDParamPlain, markerQ) == 824);
static_assert(offsetof(SQVMRDParamPlain, markers) == 828);

struct SQVMRDParam : SQVMRDParamPlain {
  // Bytes of the plain part; always sizeof(SQVMRDParamPlain) here, and never
  // trusted beyond that.
  uint64_t plainSize = sizeof(SQVMRDParamPlain);
  CQVArrayT<SQVMRDElement> elements;

  SQVMRDParam() noexcept { Init(); }
  SQVMRDParam(const SQVMRDParam&) = delete;
  SQVMRDParam& operator=(const SQVMRDParam&) = delete;

  // Zeroes the plain part, then the render-view defaults and the render
  // parameters' defaults (InitMRDRenderParam). The elements stay.
  void Init() noexcept;

  // Copies other's plain part bytewise, then its elements. 1; 0 when the
  // elements could not be copied (the plain part is copied all the same).
  int CopyFrom(const SQVMRDParam& other) noexcept;

 private:
  uint64_t PlainBytes() const noexcept;
};
