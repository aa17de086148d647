#pragma once
// The progress data set of a network calibration (named after the agent
// with "_PROGRESSLOG"): one progress log, written whole by the owner and
// read in place by the GUI transceiver under its hold.

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVProgressLog.h"

class CQVDS_BehaviourProgressLog final : public CQVItemDataSet {
 public:
  SQVProgressLog log;

  CQVDS_BehaviourProgressLog();

 private:
  static const SQVDataSetItemTable& Table();

  // The buffer points to a pointer to a log; a null buffer or a null
  // pointer clears the log.
  int WriteLog(void* buffer, CQVAgent* writer);

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};
