#include "core/runtime/base/QVFrontendMessages.h"

#include <gtest/gtest.h>

TEST(QVFrontendMessages, NumbersAreTheOnesTheFrontEndsReceive) {
  static_assert(kQVMsgConsoleEntry == 1029);
  static_assert(kQVMsgInteractStart == 1031);
  static_assert(kQVMsgInteractEnd == 1033);
  static_assert(kQVMsgBehaviourStarted == 1035);
  static_assert(kQVMsgChildrenStopped == 1037);
  static_assert(kQVMsgChildrenStarted == 1039);
  static_assert(kQVMsgCalibrationListChanged == 1040);
  static_assert(kQVMsgStartCore == 1046);
  static_assert(kQVMsgCoreQuit == 1059);
  static_assert(kQVMsgAgentEvent == 1068);
  static_assert(kQVMsgAgentRegistry == 1070);
  static_assert(kQVMsgGUIManipulationRequest == 1079);
  static_assert(kQVMsgScriptHostNotify == 1081);
  static_assert(kQVFrontendMessageFirst == 1029 && kQVFrontendMessageLast == 1084);
  static_assert(kQVAgentChanged == 102 && kQVAgentEventAdded == 105);
  static_assert(kQVDeviceChangeOutputs == 20 && kQVDeviceChangeInputs == 21);
}

TEST(QVFrontendMessages, EveryListedMessageHasItsNameAndLiesInTheRange) {
#define QV_CHECK_ROW(code, name)                                   \
  EXPECT_STREQ(QVFrontendMessageName(code), #name);                \
  EXPECT_GE(static_cast<uint32_t>(code), kQVFrontendMessageFirst); \
  EXPECT_LE(static_cast<uint32_t>(code), kQVFrontendMessageLast);
  QV_FRONTEND_MESSAGE_LIST(QV_CHECK_ROW)
#undef QV_CHECK_ROW
  EXPECT_EQ(QVFrontendMessageName(1042), nullptr);
  EXPECT_EQ(QVFrontendMessageName(0), nullptr);
}

TEST(QVFrontendMessages, EventWordsCarryTheIdInTheHighWord) {
  EXPECT_EQ(QVFrontendEventWord(3, kQVEventGUIChannelData), 3u * 65536 + 6);
  EXPECT_EQ(QVFrontendEventWord(0x12345, kQVEventCalibrationFinished), 0x2345u * 65536 + 7)
      << "the id is taken as 16 bits";
  EXPECT_EQ(QVFrontendEventWord(kQVEventNoAgent, kQVEventProcessTask), 0xFFFF0008u);
  EXPECT_EQ(QVScriptHostWord(kQVScriptHostWindowRegistered, 49), 49u * 65536 + 2);
}
