#include "core/export/QVWarpDeviceDispatchStub.h"

#include "core/runtime/base/QVErrorTexts.h"

int WarpDeviceDispatch(SQVWarpDeviceRegistry* registry, const char* family,
                       const SQVWarpDeviceCommandParam* command, const char* text, uint32_t value,
                       int32_t* error) {
  (void)registry;
  (void)family;
  (void)command;
  (void)text;
  (void)value;
  // No device link can carry a command yet.
  QVSetError(error, kQVErrAreaUnavailable);
  return -1;
}
