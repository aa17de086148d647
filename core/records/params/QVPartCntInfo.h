#pragma once
// Partial-content position: the rectangle of the whole content that a
// calibration shows, for content spread over several display compounds or
// computers. Calibration sets and their entries embed it (element
// PartCntInfo).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/xml/Node.h"

// A new record is all zero. A calibration that shows the whole content holds
// bAvailable 0 and the rectangle 0, 0, 1, 1 (SetWholeContent).
struct SQVPartCntInfo {
  // Nonzero when the calibration shows only the rectangle.
  int32_t bAvailable = 0;
  // Left, top, right, bottom relative to the whole content (0..1, x from the
  // left, y from the top).
  float vRelPartCntPos[4] = {};

  void SetWholeContent() noexcept;

  // Reads a PartCntInfo element without clearing the record first: bAvailable
  // and each position whose text converts (an integer outside 32 bits or a
  // real outside float counts as not given); a missing one keeps its value.
  // Then every position with a fractional part, read or not, gets 1e-7
  // added, as the files have always been read: a fractional position creeps
  // up by 1e-7 with each load. 1 read; 0 for a node that is not an element
  // (record untouched).
  int ReadXml(platform::xml::Node element);

  // Writes bAvailable and vRelPartCntPos0..3 onto the element. 1 written; 0
  // for a node that is not an element; -1 when a position is not finite (no
  // text for it; the others are still written).
  int WriteXml(platform::xml::Node element) const;
};
static_assert(std::is_trivially_copyable_v<SQVPartCntInfo>);
static_assert(std::is_standard_layout_v<SQVPartCntInfo>);
static_assert(sizeof(SQVPartCntInfo) == 20);
static_assert(offsetof(SQVPartCntInfo, vRelPartCntPos) == 4);
