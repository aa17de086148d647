// The 3D-model computation parameters as control data 43 and 44.

#include <cstring>

#include "core/records/params/QVAgentParams.h"
#include "core/records/params/QVAgentRecords.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

constexpr size_t kPathSize = 260;
// Type 43.
constexpr size_t kTreatFlag = 0;
constexpr size_t kTreatPath = 4;
// Type 44.
constexpr size_t kOptModelId = 0;
constexpr size_t kOptPath = 4;
constexpr size_t kOptCount = 264;
constexpr size_t kOptMask = 268;
constexpr size_t kOptHoleContourQ = 272;
constexpr size_t kOptHoleAngle = 276;
constexpr size_t kOptHoleSearch = 280;
constexpr size_t kOptEnd = 284;
static_assert(kTreatPath + kPathSize == 264);
static_assert(kOptPath + kPathSize == kOptCount);

constexpr int32_t kOptionMask = 0x3FF;
constexpr int32_t kMinHoleContourQ = 8;

size_t InitBytes(uint32_t type) { return type == kQVGUICtrlModelCompute ? kTreatPath + kPathSize : kOptEnd; }

void Put(uint8_t* init, size_t offset, int32_t v) { std::memcpy(init + offset, &v, sizeof(v)); }
int32_t Get(const uint8_t* init, size_t offset) {
  int32_t v;
  std::memcpy(&v, init + offset, sizeof(v));
  return v;
}

// Copies a sent path that ends inside its field; false (target untouched)
// for one that does not.
bool TakePath(char (&target)[kPathSize], const uint8_t* sent) {
  const void* end = std::memchr(sent, 0, kPathSize);
  if (end == nullptr) return false;
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - sent);
  std::memset(target, 0, kPathSize);
  std::memcpy(target, sent, length);
  return true;
}

}  // namespace

int32_t SQVModelComputeParam::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != kQVGUICtrlModelCompute && record->type != kQVGUICtrlModelComputeOptions) return -1;
  if (record->initSize < InitBytes(record->type)) return 0;
  QVDestroyWorkBuffer(record);
  uint8_t* init = record->initBuffer;
  std::memset(init, 0, record->initSize);
  if (record->type == kQVGUICtrlModelCompute) {
    Put(init, kTreatFlag, bTreatment);
    std::memcpy(init + kTreatPath, filePath1, kPathSize);
    return 1;
  }
  Put(init, kOptModelId, idModel);
  std::memcpy(init + kOptPath, filePath2, kPathSize);
  Put(init, kOptCount, qCount);
  Put(init, kOptMask, fOptions);
  Put(init, kOptHoleContourQ, options.maxSmallHoleContourQ);
  Put(init, kOptHoleAngle, options.smallHoleDetectAngle);
  Put(init, kOptHoleSearch, options.smallHoleSearchSz);
  return 1;
}

int32_t SQVModelComputeParam::FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record) noexcept {
  int32_t same = 1;
  int32_t result = 1;
  if (record == nullptr || record->initBuffer == nullptr) {
    result = 0;
  } else if (record->type != kQVGUICtrlModelCompute && record->type != kQVGUICtrlModelComputeOptions) {
    same = 0;
    result = -1;
  } else if (record->initSize < InitBytes(record->type)) {
    result = 0;
  } else if (record->type == kQVGUICtrlModelCompute) {
    const uint8_t* init = record->initBuffer;
    const uint32_t flag = static_cast<uint32_t>(Get(init, kTreatFlag));
    bTreatment = flag > 1 ? 0 : static_cast<int32_t>(flag);
    if (flag > 1) same = 0;
    if (!TakePath(filePath1, init + kTreatPath)) same = 0;
  } else {
    const uint8_t* init = record->initBuffer;
    if (Get(init, kOptModelId) != idModel) same = 0;
    if (!TakePath(filePath2, init + kOptPath)) same = 0;
    qCount = Get(init, kOptCount);
    fOptions = Get(init, kOptMask) & kOptionMask;
    const int32_t contourQ = Get(init, kOptHoleContourQ);
    options.maxSmallHoleContourQ = contourQ < kMinHoleContourQ ? kMinHoleContourQ : contourQ;
    const int32_t search = Get(init, kOptHoleSearch);
    options.smallHoleSearchSz = search == 0 ? 1 : search;
    const int32_t angle = Get(init, kOptHoleAngle);
    options.smallHoleDetectAngle = angle <= 0 ? 1 : angle;
  }
  if (unchanged != nullptr) *unchanged = same;
  return result;
}
