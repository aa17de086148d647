#include "core/api/QVCoreAreas.h"

#include "core/export/QVWarpDeviceRegistry.h"
#include "core/project/QVValidationPatternsStub.h"

namespace {

void InitWarpDevices() {
  SQVWarpDeviceRegistry& registry = QVGetWarpDeviceRegistry();
  registry.Clear(true);
  QVRegisterStdWarpBoxCreators(registry);
}

void ReleaseWarpDevices() {
  QVGetWarpDeviceRegistry().Clear(true);
  QVReleaseSharedWarpBoxLink();
}

}  // namespace

SQVLibraryInitOptions QVCoreLibraryInitOptions() {
  SQVLibraryInitOptions options;
  options.areas = {
      {&InitWarpDevices, &ReleaseWarpDevices},
      {[] { QVCompileValidationPatterns(); }, &QVClearValidationPatterns},
  };
  return options;
}
