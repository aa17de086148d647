#pragma once
// A GUI manipulation request: what the script host (and other parts of the
// core) ask the front end to do with its windows, queued by the environment
// for the front end to take. 696 bytes: a plain part whose length the size
// word gives, the control data that travels with it, and the links of the
// environment's queue.

#include <cstddef>
#include <cstdint>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

inline constexpr uint64_t kQVGUIManipulationPlainSize = 632;

struct SQVGUIManipulationRequest {
  // The request's content; its meaning belongs to the script host.
  uint8_t content[628];
  // The request's index in its script; -1 when it has none.
  int32_t index;
  SQVUMA_GUICtrlData ctrlData;
  // The length of the plain part (content and index).
  uint64_t plainSize;
  SQVGUIManipulationRequest* next;
  SQVGUIManipulationRequest* previous;
  uint64_t reserved;
};
static_assert(offsetof(SQVGUIManipulationRequest, index) == 628);
static_assert(offsetof(SQVGUIManipulationRequest, ctrlData) == kQVGUIManipulationPlainSize);
static_assert(offsetof(SQVGUIManipulationRequest, plainSize) == 664);
static_assert(offsetof(SQVGUIManipulationRequest, next) == 672);
static_assert(sizeof(SQVGUIManipulationRequest) == 696);

// An empty request: plain part zeroed, index -1, size word 632, empty control
// data, links null.
void InitGUIManipulationRequest(SQVGUIManipulationRequest* request) noexcept;
// Releases the control data's buffers and zeroes the plain part again (index
// -1); size word and links stay.
void ClearGUIManipulationRequest(SQVGUIManipulationRequest* request) noexcept;

// A request on the core's heap, initialised as InitGUIManipulationRequest
// does; null without memory. Requests queued for the front end are made
// here, and whoever takes one frees it with QVFreeGUIManipulationRequest.
SQVGUIManipulationRequest* QVNewGUIManipulationRequest() noexcept;
// Releases the control data's buffers and frees the request. Null is ignored.
void QVFreeGUIManipulationRequest(SQVGUIManipulationRequest* request) noexcept;
