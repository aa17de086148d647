#pragma once
// The summary of a present device as the resource data set gives it, carried
// by value in create parameters: the 1456-byte image of the device
// description (SQVDeviceDesc, also named SQVResourceSummary, in
// core/records/params/QVDeviceDesc.h). The records' library sits above the
// runtime: it asserts the size and the offsets below and moves descriptions
// in and out of the block.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

inline constexpr size_t kQVDeviceSummaryBytes = 1456;
// The fields a new description does not hold at zero: iSysEnum, resID and
// idAgent -1, tDevClass 5.
inline constexpr size_t kQVDeviceSummarySysEnumAt = 1328;
inline constexpr size_t kQVDeviceSummaryResIdAt = 1332;
inline constexpr size_t kQVDeviceSummaryDevClassAt = 1336;
inline constexpr size_t kQVDeviceSummaryAgentAt = 1356;

struct SQVDeviceSummaryBlock {
  alignas(8) uint8_t bytes[kQVDeviceSummaryBytes];

  // The image of a new description: no device selected.
  SQVDeviceSummaryBlock() noexcept {
    std::memset(bytes, 0, sizeof bytes);
    const int32_t none = -1;
    const int32_t devClass = 5;
    std::memcpy(bytes + kQVDeviceSummarySysEnumAt, &none, sizeof none);
    std::memcpy(bytes + kQVDeviceSummaryResIdAt, &none, sizeof none);
    std::memcpy(bytes + kQVDeviceSummaryDevClassAt, &devClass, sizeof devClass);
    std::memcpy(bytes + kQVDeviceSummaryAgentAt, &none, sizeof none);
  }

  friend bool operator==(const SQVDeviceSummaryBlock&, const SQVDeviceSummaryBlock&) = default;
};
static_assert(sizeof(SQVDeviceSummaryBlock) == kQVDeviceSummaryBytes);
static_assert(std::is_trivially_copyable_v<SQVDeviceSummaryBlock>);
