#include "core/network/QVNetStartRecords.h"

#include <cstring>

void SQVNetThreadParam::InitRemoteControl(SQVNetThreadParam& param) {
  std::memset(&param, 0, sizeof(param));
  param.role = kQVNetRoleRemoteControl;
  param.uidCore = -1;
  param.protocol = kQVNetProtocolUDP;
  param.port = 0xFFFF;
  param.tmWaitForNTH = 15000;
  param.tmWaitHandler2 = 15000;
  param.tmWaitHandler3 = 10000;
  param.tmWaitForCore = 1000;
}

void SQVNetThreadParam::InitNBI(SQVNetThreadParam& param) {
  InitRemoteControl(param);
  param.role = kQVNetRoleNBI;
}

void SQVNetThreadParam::InitHttp(SQVNetThreadParam& param) {
  InitRemoteControl(param);
  param.role = kQVNetRoleHttp;
  param.protocol = kQVNetProtocolTCP;
  param.tmWaitForCore = 5000;
  param.tmWaitHttp = 2000;
  param.bUseWaitingCoreRequests = 1;
  param.bEraseRTDataOnChange = 1;
}

int SQVNetThreadParam::IsValid() const { return uidCore >= 0 && port > 0 ? 1 : 0; }

void SQVNciStartParam::Init(SQVNciStartParam& param) {
  std::memset(&param, 0, sizeof(param));
  param.uidCore = -1;
  param.tmWaitIntern = 15000;
  param.tmWaitNetwork = 15000;
  param.tmWaitReserved = 5000;
  param.tmWaitForCore = 5000;
  param.tmCyclicWait = 2000;
}

int SQVNciStartParam::IsValid() const {
  return uidCore >= 0 && port > 0 && NIIport > 0 && tmWaitIntern > 0 && tmWaitNetwork > 0 && tmWaitForCore > 0 &&
                 tmCyclicWait > 0
             ? 1
             : 0;
}
