#include "core/records/params/QVPartCntInfo.h"

#include <cmath>
#include <string>

namespace {

std::string PositionName(int index) { return "vRelPartCntPos" + std::to_string(index); }

}  // namespace

void SQVPartCntInfo::SetWholeContent() noexcept {
  bAvailable = 0;
  vRelPartCntPos[0] = 0.0f;
  vRelPartCntPos[1] = 0.0f;
  vRelPartCntPos[2] = 1.0f;
  vRelPartCntPos[3] = 1.0f;
}

int SQVPartCntInfo::ReadXml(platform::xml::Node element) {
  if (!element.IsElement()) return 0;
  bAvailable = element.AttributeInt32("bAvailable").value_or(bAvailable);
  for (int i = 0; i < 4; ++i) {
    float& position = vRelPartCntPos[i];
    position = element.AttributeFloat(PositionName(i)).value_or(position);
    if (position != std::trunc(position)) position = static_cast<float>(static_cast<double>(position) + 1e-7);
  }
  return 1;
}

int SQVPartCntInfo::WriteXml(platform::xml::Node element) const {
  if (!element.IsElement()) return 0;
  bool ok = element.SetAttributeInt32("bAvailable", bAvailable);
  for (int i = 0; i < 4; ++i) ok = element.SetAttributeFloat(PositionName(i), vRelPartCntPos[i]) && ok;
  return ok ? 1 : -1;
}
