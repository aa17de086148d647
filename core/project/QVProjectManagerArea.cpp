#include "core/project/QVProjectManagerArea.h"
#include "core/runtime/base/QVErrorTexts.h"

void SQVProjectManagerArea::Reset() {
  state = 0;
  ++resetCount;
}

int SQVProjectManagerArea::StartFloorwrightForCurrentProject(int32_t* error) {
  QVSetError(error, kQVErrEntityWrongState);
  return 0;
}
