#include "core/scripts/QVGUIManipulationRequest.h"

#include <cstring>
#include <new>

#include "core/runtime/base/QVMem.h"

void InitGUIManipulationRequest(SQVGUIManipulationRequest* request) noexcept {
  if (request == nullptr) return;
  std::memset(request, 0, sizeof(*request));
  request->index = -1;
  request->plainSize = kQVGUIManipulationPlainSize;
}

void ClearGUIManipulationRequest(SQVGUIManipulationRequest* request) noexcept {
  if (request == nullptr) return;
  QVDestroy(&request->ctrlData);
  std::memset(request, 0, kQVGUIManipulationPlainSize);
  request->index = -1;
}

SQVGUIManipulationRequest* QVNewGUIManipulationRequest() noexcept {
  uint8_t* block = QVAllocMem(sizeof(SQVGUIManipulationRequest));
  if (block == nullptr) return nullptr;
  auto* request = new (block) SQVGUIManipulationRequest;
  InitGUIManipulationRequest(request);
  return request;
}

void QVFreeGUIManipulationRequest(SQVGUIManipulationRequest* request) noexcept {
  if (request == nullptr) return;
  QVDestroy(&request->ctrlData);
  QVFreeMem(request);
}
