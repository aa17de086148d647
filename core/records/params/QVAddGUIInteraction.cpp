#include "core/records/params/QVAddGUIInteraction.h"

#include <cstring>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

void SQVAddGUIInteraction::Clear() noexcept {
  std::memset(this, 0, sizeof *this);
  index = -1;
}

int SQVAddGUIInteraction::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->initSize < sizeof(SQVAddGUIInteractionCtrl)) {
    return 0;
  }
  if (record->type != kQVGUICtrlAddGUIInteraction) return -1;
  SQVAddGUIInteractionCtrl out{};
  out.iValueA = iValueA;
  out.iValueB = iValueB;
  std::memcpy(out.text, text, strnlen(text, sizeof text - 1));
  std::memcpy(record->initBuffer, &out, sizeof out);
  return 1;
}
