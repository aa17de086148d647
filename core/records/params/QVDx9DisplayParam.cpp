#include "core/records/params/QVDx9DisplayParam.h"

#include <cstring>
#include <string_view>

#include "platform/text/FixedText.h"

void InitDx9DisplayParam(SQVDx9DisplayParam& param) {
  std::memset(&param, 0, sizeof(param));
  platform::text::CopyText(param.fontFace, std::u16string_view(u"Verdana"));
  param.fontHeight = 22;
  param.fontWeight = 500;
  param.adapterIndex = -1;
  param.tPresentation = 1;
  param.qPresentThreadBuffer = 4;
  param.qVBlankScanLines = 10;
  param.qBackBuffer = 1;
  param.tmOutAccessDefault = 5000;
  param.qTexFillThreads = 0;
  param.tmSleepTexFmtConvertShader = 1;
}

void SetDx9BgColor(SQVDx9DisplayParam& param, float red, float green, float blue, float alpha) {
  // NaN becomes 0 as well: the comparisons fail for it.
  const auto clamp = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
  param.bgColor[0] = clamp(red);
  param.bgColor[1] = clamp(green);
  param.bgColor[2] = clamp(blue);
  param.bgColor[3] = clamp(alpha);
  const auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
  param.bgColorPacked = (byte(param.bgColor[0]) << 16) | (byte(param.bgColor[1]) << 8) | byte(param.bgColor[2]);
}
