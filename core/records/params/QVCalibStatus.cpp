#include "core/records/params/QVCalibStatus.h"

#include <cstring>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

void InitStatusRecord(SQVCalibStatus* status) noexcept {
  if (status == nullptr) return;
  std::memset(status, 0, sizeof *status);
  status->id = -1;
  status->code = 47;
  status->mark = -1;
}

namespace {

// Copies a text of at most units units up to its terminator.
template <typename Char>
void PutText(uint8_t* at, const Char* text, size_t units) noexcept {
  size_t n = 0;
  while (n < units && text[n] != 0) ++n;
  std::memcpy(at, text, n * sizeof(Char));
}

// The front end's record ends with the five counters after the value.
static_assert(620 + sizeof(int64_t) + 5 * sizeof(int32_t) == kQVCalibStatusCtrlBytes);
static_assert(sizeof(SQVCalibStatus) == kQVCalibStatusCtrlBytes);

}  // namespace

int32_t SQVCalibStatus::ToGuiCtrl(SQVUMA_GUICtrlData* ctrl) const noexcept {
  if (ctrl == nullptr || ctrl->initBuffer == nullptr) return 0;
  if (ctrl->type != kQVGUICtrlCalibStatus) return -1;
  if (ctrl->initSize < kQVCalibStatusCtrlBytes) return 0;
  uint8_t* const out = ctrl->initBuffer;
  std::memset(out, 0, kQVCalibStatusCtrlBytes);
  const int32_t head[3] = {id, code, mode};
  std::memcpy(out, head, sizeof head);
  const int32_t words[5] = {state, fFlags, further1, mark, further2};
  std::memcpy(out + 16, words, sizeof words);
  PutText(out + 36, text, 128);
  PutText(out + 292, coreName, 72);
  PutText(out + 364, text2, 128);
  std::memcpy(out + 620, &value, sizeof value);
  std::memcpy(out + 628, counters, sizeof counters);
  return 1;
}
