#include "core/runtime/records/QVExtrapolateParam.h"

#include <cstring>

#include "platform/text/FixedText.h"

void SQVExtrapolateParam::Init(SQVExtrapolateParam& param) {
  // Zeroed whole: the paths end up empty and the reserved word 0.
  std::memset(&param, 0, sizeof param);
  param.bFilled = 0;
  param.tExtrapolate = 6;
  param.bBubbleCropOnly = 0;
  param.qGridPtExtrapolateDist = -1;
  param.gridPtExtrapolatePolyOrder = 4;
  param.tVCPseudoPtExtrapolate = 0;
  param.bubbleValidateAbsDimDiffMax = 3.0f;
  param.bubbleValidatePolyOrder = 1;
  param.fExtParam = 22;
  param.polyOrderDetectErrMax = 0.1;
  param.polyOrderDetectErrDiff = 0.001;
  param.gridPtSetUseFactor = 0.4;
  param.ellipseBoundDetectPtExtend = 0.0;
  param.paramPtExtrapolatePolyOrderMax = 5;
  param.radiusDome = 10000.0;
  param.meshCurveValidationFactor = 0.01;
  param.maxMeshCurveValidationItQ = 1000;
  param.tEllipseExtrapolate = 0;
}

void SQVExtrapolateParam::InitSettingsDefault(SQVExtrapolateParam& param) {
  Init(param);
  param.fExtParam = 30;
}

namespace {

// The paths of a record that arrived from elsewhere may lack their NUL: they
// are cut to 259 bytes between whole characters, the tail zeroed.
void CopyPaths(SQVExtrapolateParam& to, const SQVExtrapolateParam& from) {
  platform::text::CopyText(to.testImageFile, platform::text::TextOf(from.testImageFile));
  platform::text::CopyText(to.cropMaskFile, platform::text::TextOf(from.cropMaskFile));
  platform::text::CopyText(to.saveFile, platform::text::TextOf(from.saveFile));
}

// Everything behind the first word (bFilled, or the change mask of control
// data), paths kept terminated.
void CopyBehindFirstWord(SQVExtrapolateParam& to, const SQVExtrapolateParam& from) {
  constexpr size_t kFirst = sizeof from.bFilled;
  std::memcpy(reinterpret_cast<unsigned char*>(&to) + kFirst,
              reinterpret_cast<const unsigned char*>(&from) + kFirst, sizeof from - kFirst);
  CopyPaths(to, from);
  to.reserved = 0;
}

}  // namespace

bool SQVExtrapolateParam::IsValid(const SQVExtrapolateParam& p) {
  // Written as "in range" tests so that a NaN fails each of them.
  return p.bFilled != 0 && static_cast<uint32_t>(p.tExtrapolate) <= kQVExtrapolateMethodMax &&
         p.gridPtExtrapolatePolyOrder > 0 && static_cast<uint32_t>(p.tVCPseudoPtExtrapolate) <= 2 &&
         p.bubbleValidateAbsDimDiffMax >= 0.1f && p.bubbleValidatePolyOrder > 0 &&
         p.polyOrderDetectErrMax >= 0.0 && p.polyOrderDetectErrDiff >= 0.0 && p.gridPtSetUseFactor > 0.0 &&
         p.gridPtSetUseFactor <= 1.0 && p.ellipseBoundDetectPtExtend >= 0.0 &&
         p.paramPtExtrapolatePolyOrderMax >= 1 && p.radiusDome >= 1.0 && p.meshCurveValidationFactor >= 0.0 &&
         p.maxMeshCurveValidationItQ > 0 && static_cast<uint32_t>(p.tEllipseExtrapolate) <= 1;
}

int SQVExtrapolateParam::AssignChecked(SQVExtrapolateParam& param, const SQVExtrapolateParam& source) {
  // The source may be the record itself.
  SQVExtrapolateParam taken;
  Init(taken);
  CopyBehindFirstWord(taken, source);
  taken.fExtParam &= kQVExtParamBits;
  taken.bFilled = 1;
  if (!IsValid(taken)) {
    Init(param);
    return 0;
  }
  param = taken;
  return 1;
}

int SQVExtrapolateParam::ExportSurvey(const SQVExtrapolateParam& param, SQVExtrapolateParam& target) {
  if (&param == &target) {
    const SQVExtrapolateParam copy = param;
    return ExportSurvey(copy, target);
  }
  InitSettingsDefault(target);
  if (param.bFilled == 0) return 0;
  CopyBehindFirstWord(target, param);
  return 1;
}
