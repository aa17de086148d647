#include "core/records/params/QVDisplayContentInfoStub.h"

#include <cstring>

int QVCombineDisplayContentInfo(uint8_t* summary, const uint8_t* entries, int32_t /*entryCount*/) noexcept {
  if (summary == nullptr || entries == nullptr) return 0;
  std::memset(summary, 0, kQVDisplayContentSummarySize);
  return 1;
}
