#pragma once
// "MANAGE_INTERN_PROCDESC": presentation start parameters on their way from
// whoever starts a presentation to the presenter agent they name (by agent
// id, the record's second word). Pending records wait for their agent, which
// takes its own with a read of 145; the owner (the idle scheduler) keeps the
// records in use as the current list.

#include <cstdint>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/params/QVPresentStartParam.h"

class CQVDS_InternProcDesc final : public CQVItemDataSet {
 public:
  // Bit of fChanged: pending records were written.
  static constexpr uint32_t kPending = 0x1;

  SQVPresentStartParamList pending;
  SQVPresentStartParamList current;

  CQVDS_InternProcDesc();

 private:
  static const SQVDataSetItemTable& Table();

  int TakePending(void* buffer, CQVAgent* reader);
  int WritePending(void* buffer, CQVAgent* writer);
  int ReadCurrent(void* buffer, CQVAgent* reader);
  int WriteCurrent(void* buffer, CQVAgent* writer);
  int TakeCurrentList(void* buffer, CQVAgent* reader);
  int WriteCurrentList(void* buffer, CQVAgent* writer);
  int ForgetAgent(void* buffer, CQVAgent* writer);

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};
