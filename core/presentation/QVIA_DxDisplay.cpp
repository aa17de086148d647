#include "core/presentation/QVIA_DxDisplay.h"

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/entities/QVParamTypes.h"
#include "core/runtime/scheduling/QVInputAgentFactory.h"

namespace {
// Scene requests of a display output agent (the board's release, the scene
// update of the scripts); taken without effect.
constexpr int32_t kDisplayRequests[] = {84, 85, 99};
}  // namespace

CQVIA_DxDisplay::CQVIA_DxDisplay() : CQVActiveAgent(kQVTypeDxDisplay) {}

std::vector<int32_t> CQVIA_DxDisplay::ReceivedRequests() const {
  const std::lock_guard<std::mutex> hold(receivedMutex_);
  return received_;
}

int CQVIA_DxDisplay::OnCreate(CQVParam* param) {
  if (param == nullptr || param->typeCode != kQVParamDxDisplay) {
    if (param != nullptr) param->error = kQVErrWrongParamContainer;
    return -1;
  }
  LogPrintf(0, 1, "Agent \"%s\": Direct3D display output is not available in this build.", name);
  return 1;
}

int CQVIA_DxDisplay::HandleRequest(uint32_t* error, int32_t* result, int32_t, int32_t code, void*) {
  {
    const std::lock_guard<std::mutex> hold(receivedMutex_);
    received_.push_back(code);
  }
  if (error != nullptr) *error = kQVErrNone;
  bool known = false;
  for (int32_t c : kDisplayRequests) known = known || c == code;
  if (result != nullptr) *result = known ? 1 : -1;
  return 1;
}

int QVRegisterStandInDisplayClass() {
  if (QVHasInputAgentClass(kQVTypeDxDisplay)) return 0;
  return QVSetInputAgentClass(kQVTypeDxDisplay, [] {
           return CQVEntityRef<CQVAgent>(QVNewEntity<CQVIA_DxDisplay>());
         }) == 1
             ? 1
             : 0;
}
