#pragma once
// The display records of the resource data set "MANAGE_RESOURCE": the data
// of request 18 and the summary of a present display (read 16). Both hold or
// come from the output display description; the request record and the
// camera records are in core/runtime/scheduling/QVResourceQuery.h.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/records/params/QVOutputDisplayDesc.h"
#include "core/runtime/scheduling/QVResourceQuery.h"

// Display operations: 0 fills desc, regParam, shared and reg (its two 64-bit
// values are left as they were); 1 reads regParam; 4 reads and 5 fills
// shared; 6 reads the display name of desc when fFlags has kQVResUpdateName.
struct SQVDisplayResourceData {
  uint32_t fFlags = 0;
  int32_t iReserved = 0;
  SQVOutputDisplayDesc desc;
  SQVDisplayRegParam regParam;
  SQVDisplaySharedRecord shared;
  SQVResourceRegistration reg;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayResourceData>);

// One present display. A fresh summary (the device selection of a process
// agent's parameter starts as one) holds -1, 5 and -1 in its first three
// fields.
struct SQVDisplaySummary {
  int32_t iResource = -1;
  int32_t tKind = 5;
  int32_t iIndex = -1;
  int32_t bRegistered = 0;
  char16_t wszName[kQVResNameChars] = {};
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
};
static_assert(sizeof(SQVDisplaySummary) == 288);
static_assert(offsetof(SQVDisplaySummary, wszName) == 16);
static_assert(std::is_trivially_copyable_v<SQVDisplaySummary>);

// The summary of a description: its device class, display index, display
// name and monitor area.
inline void QVFillDisplaySummary(SQVDisplaySummary* out, int32_t resource, const SQVOutputDisplayDesc& desc,
                                 bool registered) noexcept {
  *out = SQVDisplaySummary{};
  out->iResource = resource;
  out->tKind = desc.tDeviceClass;
  out->iIndex = desc.iDisplayIndex;
  out->bRegistered = registered ? 1 : 0;
  static_assert(sizeof(out->wszName) == sizeof(desc.strDisplayName));
  std::memcpy(out->wszName, desc.strDisplayName, sizeof(out->wszName));
  out->posX = desc.monitorArea.x;
  out->posY = desc.monitorArea.y;
  out->sizeX = desc.monitorArea.width;
  out->sizeY = desc.monitorArea.height;
}
