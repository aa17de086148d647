#include "core/records/datasets/QVDS_BehaviourProgressLog.h"

#include "core/records/datasets/QVRequestCodes.h"

CQVDS_BehaviourProgressLog::CQVDS_BehaviourProgressLog()
    : CQVItemDataSet(kQVDSTypeBehaviourProgressLog, Table()) {}

const SQVDataSetItemTable& CQVDS_BehaviourProgressLog::Table() {
  using C = CQVDS_BehaviourProgressLog;
  static const SQVDataSetItem rows[] = {
      QVItemAddress<&C::log>(kQVReqProgressLog),
      QVItemWriter<&C::WriteLog>(kQVReqProgressLog).OwnerWrite(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_BehaviourProgressLog::WriteLog(void* buffer, CQVAgent*) {
  const SQVProgressLog* given = buffer != nullptr ? *static_cast<const SQVProgressLog* const*>(buffer) : nullptr;
  if (given == nullptr) {
    log.Clear();
    return 1;
  }
  return log.CopyFrom(*given) == 1 ? 1 : -1;
}

int CQVDS_BehaviourProgressLog::OnCloseItems(uint32_t) {
  log.Clear();
  return 1;
}

int CQVDS_BehaviourProgressLog::OnDestroyItems() { return OnCloseItems(0); }
