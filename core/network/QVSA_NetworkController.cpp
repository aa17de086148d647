#include "core/network/QVSA_NetworkController.h"

#include <cstring>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

int CQVSA_NetworkController::OnOwnRequest(uint32_t*, int32_t* result, int32_t code, void* payload) {
  *result = -1;
  if (code != kQVAgentReqRemoteCtrlData || payload == nullptr) return 1;
  auto* record = static_cast<SQVUMA_GUICtrlData*>(payload);
  if (record->initBuffer == nullptr || record->initSize < kQVRemoteExchangeHeaderBytes) return 1;
  int32_t kind = 0;
  std::memcpy(&kind, record->initBuffer, sizeof kind);
  const int32_t headerError = kind == kQVRemoteExchangeKind ? kQVErrObjectNotFound : kQVErrSetMode;
  std::memcpy(record->initBuffer + kQVRemoteExchangeErrorOffset, &headerError, sizeof headerError);
  *result = kind == kQVRemoteExchangeKind ? -1 : 0;
  return 1;
}
