#include "core/records/params/QVNDIDeliveryStatus.h"

#include <cstring>

int SQVNDIDeliveryStatus::Init() noexcept {
  // Padding included: the record is published and compared byte for byte.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  fmtReceived.tDesired = -1;
  fmtDelivered.tDesired = -1;
  tmLockWait = 0xFFFFFFFFu;
  tmFrameInterval = 1000;
  return 0;
}
