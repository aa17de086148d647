#include "core/agents/QVSA_IdleScheduler.h"

#include <algorithm>
#include <new>

#include "core/environment/QVCoreState.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"

CQVSA_IdleScheduler::CQVSA_IdleScheduler() : CQVSchedulerAgent(kQVTypeIdleScheduler) {}

CQVSA_IdleScheduler::~CQVSA_IdleScheduler() = default;

int CQVSA_IdleScheduler::OnPreCreate(CQVParam* param) {
  // Refuses any other parameter with error 3.
  const CQVSAP_IdleCreate* idle = QVAcceptCreateParam<CQVSAP_IdleCreate>(param);
  if (idle == nullptr) return -1;
  agentEntries.clear();
  channelEntries.clear();
  idleOption = 0;
  if (const QVRunTimeEnvironement::SQVAppFrontendData* record = idle->frontend) {
    idleOption = record->idleOption;
    const uint32_t agents = std::min<uint32_t>(record->qAgentEntries, 4);
    const uint32_t channels = std::min<uint32_t>(record->qChannelEntries, 4);
    agentEntries.assign(record->agentEntries, record->agentEntries + agents);
    channelEntries.assign(record->channelEntries, record->channelEntries + channels);
  }
  return 1;
}

int CQVSA_IdleScheduler::OnActivate(uint32_t* error, int64_t a, int64_t b) {
  (void)a;
  (void)b;
  trigger.SetMask(1);
  if (error != nullptr) *error = kQVErrNone;
  return 1;
}

int CQVSA_IdleScheduler::HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                                       void* pointer) {
  (void)cycleFlag;
  (void)code;
  (void)pointer;
  if (error != nullptr) *error = kQVErrNone;
  if (result != nullptr) *result = 1;
  return 1;
}

CQVSchedulerAgent* QVNewIdleScheduler() { return new (std::nothrow) CQVSA_IdleScheduler(); }
