#include "core/presentation/QVNativeWarpArea.h"

#include "core/presentation/QVNativeWarpJobParams.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/pools/QVWorkerPool.h"

SQVNativeWarpArea::SQVNativeWarpArea(SQVCoreState* coreState) : core(coreState) {
  ready = lock.Create() == 1 ? 1 : 0;
}

SQVNativeWarpArea::~SQVNativeWarpArea() {
  ready = 0;
  lock.Destroy();
}

namespace {

// The check both jobs start with. False when the item was refused.
bool AcceptNativeWarpBlock(SQVWorkItem* item) {
  item->done = 1;
  if (item->context != nullptr && item->parameters.buffer != nullptr &&
      item->parameters.count >= sizeof(NativeWarpJobParams)) {
    return true;
  }
  item->error = kQVErrParamMissing;
  item->result = 0;
  return false;
}

int32_t FailUnavailable(SQVWorkItem* item) {
  item->error = kQVErrAreaUnavailable;
  item->result = -1;
  return 0;
}

}  // namespace

int32_t NativeWarpApplyJob(SQVWorkItem* item) {
  if (item == nullptr || !AcceptNativeWarpBlock(item)) return 0;
  return FailUnavailable(item);
}

int32_t NativeWarpOtherJob(SQVWorkItem* item) {
  if (item == nullptr || !AcceptNativeWarpBlock(item)) return 0;
  return FailUnavailable(item);
}
