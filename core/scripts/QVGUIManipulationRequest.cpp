#include "core/scripts/QVGUIManipulationRequest.h"

#include <cstring>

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
