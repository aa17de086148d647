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
