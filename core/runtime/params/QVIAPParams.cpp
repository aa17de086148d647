#include "core/runtime/params/QVIAPParams.h"

#include "platform/messages/MessageWindow.h"

int32_t CQVIAP_GUITransceiver::FieldError() const {
  if (hFrontendWnd != platform::messages::kNoWindow && !platform::messages::IsWindow(hFrontendWnd)) {
    return 5;  // "Reqired parameter missing."
  }
  return 0;
}
