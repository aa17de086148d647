#pragma once
// "MANAGE_ABSRESOURCE": the store of calibration sets and the logical
// display list that display and presentation agents use. The idle scheduler
// owns it; any agent may add, replace and remove sets. Change bit (1 << i)
// marks calibration set i for i from 0 to 9.

#include <cstdint>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/params/QVCalibSet.h"
#include "core/records/params/QVLogicalDisplay.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

// The buffer of requests 32 (read) and 108: an index, then the destination
// set (32) or the slot that receives the stored set's address (108).
struct SQVCalibSetIndexRequest {
  int32_t iIndex = -1;
  int32_t iReserved = 0;
  SQVCalibSet* set = nullptr;
};

// The item of requests 215 and 216: a value and the logical display list.
struct SQVLogicalDisplayState {
  int32_t iLogicalValue = 0;
  SQVLogicalDisplayList list;
};

// An element of the name list of request 224.
struct SQVGridName {
  char name[72] = {};
};
static_assert(sizeof(SQVGridName) == 72);

class CQVDS_AbstractResources final : public CQVItemDataSet {
 public:
  // Each set carries its position in iListPos.
  CQVListT<SQVCalibSet, &SQVCalibSet::next, &SQVCalibSet::prev> calibSets;
  SQVLogicalDisplayState logical;

  CQVDS_AbstractResources();
  ~CQVDS_AbstractResources() override;

  SQVCalibSet* SetAt(int32_t index) const noexcept;

 private:
  static const SQVDataSetItemTable& Table();

  int ReadEntries(void* buffer, CQVAgent* reader);
  int ReadSet(void* buffer, CQVAgent* reader);
  int WriteSet(void* buffer, CQVAgent* writer);
  int RemoveById(void* buffer, CQVAgent* writer);
  int RemoveByIndex(void* buffer, CQVAgent* writer);
  int ReadSetAddress(void* buffer, CQVAgent* reader);
  int ReadLogical(void* buffer, CQVAgent* reader);
  int WriteLogical(void* buffer, CQVAgent* writer);
  int ReadGridNames(void* buffer, CQVAgent* reader);

  void Renumber() noexcept;
  void ClearSetBit(int32_t index) noexcept;
  void ReleaseAll() noexcept;
  int OnDestroyItems() override;
};
