#include "core/network/QVRemoteControlSettings.h"

#include <cstring>

void InitRemoteControlSettings(SQVRemoteControlSettings* settings) noexcept {
  if (settings == nullptr) return;
  std::memset(static_cast<void*>(settings), 0, sizeof(*settings));
  settings->tRole = kQVNetRoleHttpServer;
  settings->uidCore = -1;
  settings->tProtocol = kQVNetProtocolTcp;
  settings->port = kQVNetPortUnset;
  settings->tmWaitForNTH = 15000;
  settings->tmWaitRequest = 15000;
  settings->tmWaitHandler = 10000;
  settings->tmWaitForCore = 5000;
  settings->tmCyclicWait = 2000;
  settings->bUseWaitingCoreRequests = 1;
  settings->bEraseRTDataOnChange = 1;
}
