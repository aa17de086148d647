#include "core/project/QVProjectManagerArea.h"
#include "core/runtime/base/QVErrorTexts.h"

void SQVProjectManagerArea::Reset() {
  state = 0;
  ++resetCount;
}

int SQVProjectManagerArea::StartFloorwrightForCurrentProject(int32_t* error) {
  QVSetError(error, 9);  // "Entity has wrong state due to this action."
  return 0;
}
