#pragma once
// The Direct3D 9 output parameters of a display agent: the settings block
// the environment keeps (RuntimeOptions/OutputDevices/DXapi) and the
// output parameters each display data set holds (request 115).

#include <cstdint>
#include <type_traits>

// The display parameters the output engine starts from. The engine owns the
// meaning of the projection values.
struct SQVDx9DisplayParam {
  float projection[23];
  char16_t fontFace[32];
  int32_t fontHeight;
  int32_t fontWeight;
  int32_t adapterIndex;
  int32_t tPresentation;
  int32_t qPresentThreadBuffer;
  int32_t qVBlankScanLines;
  int32_t bContinuousRendering;
  int32_t bExperimental;
  int32_t bPureDevice;
  int32_t bUseDefaultAdapter;
  float bgColor[4];        // red, green, blue, alpha, 0..1
  uint32_t bgColorPacked;  // 0x00RRGGBB
  int32_t tCntFillMethod;
  int32_t qBackBuffer;
  int32_t tmOutAccessDefault;
  int32_t qTexFillThreads;
  int32_t bUseTexFmtConvertShader;
  int32_t tmSleepTexFmtConvertShader;
};
static_assert(std::is_trivially_copyable_v<SQVDx9DisplayParam>);

// All zero, then font "Verdana" 22 / 500, adapter index -1, presentation
// type 1, present-thread buffer 4, vertical-blank scan lines 10, one back
// buffer, output access time-out 5000 ms, conversion-shader sleep 1 ms.
void InitDx9DisplayParam(SQVDx9DisplayParam& param);

// Stores the background colour (each component clamped to 0..1) and its
// packed form 0x00RRGGBB (components rounded to 0..255).
void SetDx9BgColor(SQVDx9DisplayParam& param, float red, float green, float blue, float alpha);
