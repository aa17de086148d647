#include "core/records/params/QVCalibStatus.h"

#include <cstring>

void InitStatusRecord(SQVCalibStatus* status) noexcept {
  if (status == nullptr) return;
  std::memset(status, 0, sizeof *status);
  status->id = -1;
  status->code = 47;
  status->mark = -1;
}
