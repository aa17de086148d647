#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVFloorwrightLaunchJob.h"

#include "core/environment/QVCoreState.h"
#include "core/runtime/pools/QVWorkerPool.h"

int32_t FloorwrightLaunchJob(SQVWorkItem* item) {
  if (item == nullptr) return 0;
  item->done = 1;
  if (item->context == nullptr || item->parameters.buffer == nullptr ||
      item->parameters.count < sizeof(int32_t)) {
    item->error = kQVErrParamMissing;
    item->result = 0;
    return 0;
  }
  auto* core = static_cast<SQVCoreState*>(item->context);
  item->result = core->projectManager.StartFloorwrightForCurrentProject(&item->error) == 1 ? 1 : -1;
  return item->result;
}
