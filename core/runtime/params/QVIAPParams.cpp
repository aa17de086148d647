#include "core/runtime/params/QVIAPParams.h"

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/messages/MessageWindow.h"

int32_t CQVIAP_GUITransceiver::FieldError() const {
  if (hFrontendWnd != platform::messages::kNoWindow && !platform::messages::IsWindow(hFrontendWnd)) {
    return kQVErrParamMissing;
  }
  return kQVErrNone;
}
