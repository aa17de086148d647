// The extrapolation parameters as XML attributes (the BMMParam element of a
// bubble mesh set, the BMM element of the device parameter cache) and as the
// init buffer of type-68 control data. Declared with the record in
// core/runtime/records/QVExtrapolateParam.h.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/records/QVExtrapolateParam.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

// A path attribute: bytes as the document holds them (UTF-8). Missing, or
// longer than the field can hold with its NUL, gives an empty field: a path
// is never cut.
template <size_t N>
void ReadPath(Node element, std::string_view name, char (&field)[N]) {
  std::memset(field, 0, N);
  const std::optional<std::string> text = element.Attribute(name);
  if (!text || text->size() >= N || text->find('\0') != std::string::npos) return;
  std::memcpy(field, text->data(), text->size());
}

// Every attribute after tExtrapolate, by the fallback and limit of each.
// The range tests are written so that a NaN takes the fallback too.
void ReadFields(SQVExtrapolateParam& p, Node e) {
  ReadPath(e, "testImageFile", p.testImageFile);
  ReadPath(e, "cropMaskFile", p.cropMaskFile);
  ReadPath(e, "saveFile", p.saveFile);

  p.qGridPtExtrapolateDist = e.AttributeInt32("qGridPtExtrapolateDist").value_or(-1);
  const int32_t gridOrder = e.AttributeInt32("gridPtExtrapolatePolyOrder").value_or(3);
  p.gridPtExtrapolatePolyOrder = gridOrder < 1 ? 3 : gridOrder;
  const int32_t pseudo = e.AttributeInt32("tVCPseudoPtExtrapolate").value_or(0);
  p.tVCPseudoPtExtrapolate = pseudo < 0 || pseudo > 2 ? 0 : pseudo;
  const std::optional<int32_t> cropOnly = e.AttributeInt32("bBubbleCropOnly");
  p.bBubbleCropOnly = !cropOnly || *cropOnly > 0 ? 1 : 0;
  const float dimDiff = e.AttributeFloat("bubbleValidateAbsDimDiffMax").value_or(3.0f);
  p.bubbleValidateAbsDimDiffMax = dimDiff >= 0.1f ? dimDiff : 3.0f;
  const int32_t validateOrder = e.AttributeInt32("bubbleValidatePolyOrder").value_or(1);
  p.bubbleValidatePolyOrder = validateOrder < 1 ? 1 : validateOrder;

  // From here on a missing attribute keeps the value the record started with.
  if (const auto v = e.AttributeInt32("fExtParam")) p.fExtParam = static_cast<uint32_t>(*v) & kQVExtParamBits;
  if (const auto v = e.AttributeDouble("polyOrderDetectErrMax"))
    p.polyOrderDetectErrMax = *v >= 0.0 ? *v : 0.0;
  if (const auto v = e.AttributeDouble("polyOrderDetectErrDiff"))
    p.polyOrderDetectErrDiff = *v >= 0.0 ? *v : 0.0;
  if (const auto v = e.AttributeDouble("gridPtSetUseFactor")) {
    p.gridPtSetUseFactor = *v >= 0.01 ? (*v > 1.0 ? 1.0 : *v) : 0.01;
  }
  if (const auto v = e.AttributeDouble("ellipseBoundDetectPtExtend")) {
    p.ellipseBoundDetectPtExtend = *v >= 0.0 ? *v : 0.0;
  }
  if (const auto v = e.AttributeInt32("paramPtExtrapolatePolyOrderMax")) {
    p.paramPtExtrapolatePolyOrderMax = *v < 1 ? 1 : *v;
  }
  if (const auto v = e.AttributeDouble("radiusDome")) p.radiusDome = *v >= 1.0 ? *v : 1.0;
  if (const auto v = e.AttributeDouble("meshCurveValidationFactor")) {
    p.meshCurveValidationFactor = *v >= 0.0 ? *v : 0.0;
  }
  if (const auto v = e.AttributeInt32("maxMeshCurveValidationItQ"))
    p.maxMeshCurveValidationItQ = *v < 1 ? 1 : *v;
  if (const auto v = e.AttributeInt32("tEllipseExtrapolate"))
    p.tEllipseExtrapolate = *v < 0 ? 0 : (*v > 1 ? 1 : *v);
}

// tExtrapolate when it is there and names a method.
std::optional<int32_t> ReadMethod(Node e) {
  const std::optional<int32_t> method = e.AttributeInt32("tExtrapolate");
  if (!method || static_cast<uint32_t>(*method) > kQVExtrapolateMethodMax) return std::nullopt;
  return method;
}

}  // namespace

int SQVExtrapolateParam::ReadXml(SQVExtrapolateParam& param, Node element) {
  Init(param);
  if (!element.IsElement()) return 0;
  const std::optional<int32_t> filled = element.AttributeInt32("bFilled");
  if (!filled || *filled == 0) return 1;
  const std::optional<int32_t> method = ReadMethod(element);
  if (!method) return -1;
  param.bFilled = 1;
  param.tExtrapolate = *method;
  ReadFields(param, element);
  return 1;
}

int SQVExtrapolateParam::WriteXml(const SQVExtrapolateParam& p, Node e) {
  if (!e.IsElement()) return 0;
  if (!e.SetAttributeInt32("bFilled", p.bFilled)) return -1;
  if (p.bFilled == 0) return 1;
  const bool written =
      e.SetAttributeInt32("tExtrapolate", p.tExtrapolate) &&
      e.SetAttribute("testImageFile", platform::text::TextOf(p.testImageFile)) &&
      e.SetAttribute("cropMaskFile", platform::text::TextOf(p.cropMaskFile)) &&
      e.SetAttribute("saveFile", platform::text::TextOf(p.saveFile)) &&
      e.SetAttributeInt32("qGridPtExtrapolateDist", p.qGridPtExtrapolateDist) &&
      e.SetAttributeInt32("gridPtExtrapolatePolyOrder", p.gridPtExtrapolatePolyOrder) &&
      e.SetAttributeInt32("tVCPseudoPtExtrapolate", p.tVCPseudoPtExtrapolate) &&
      e.SetAttributeInt32("bBubbleCropOnly", p.bBubbleCropOnly) &&
      e.SetAttributeFloat("bubbleValidateAbsDimDiffMax", p.bubbleValidateAbsDimDiffMax) &&
      e.SetAttributeInt32("bubbleValidatePolyOrder", p.bubbleValidatePolyOrder) &&
      // The option bits travel as a 32-bit integer; the reader keeps bits 0..8.
      e.SetAttributeInt32("fExtParam", static_cast<int32_t>(p.fExtParam)) &&
      e.SetAttributeDouble("polyOrderDetectErrMax", p.polyOrderDetectErrMax) &&
      e.SetAttributeDouble("polyOrderDetectErrDiff", p.polyOrderDetectErrDiff) &&
      e.SetAttributeDouble("gridPtSetUseFactor", p.gridPtSetUseFactor) &&
      e.SetAttributeDouble("ellipseBoundDetectPtExtend", p.ellipseBoundDetectPtExtend) &&
      e.SetAttributeInt32("paramPtExtrapolatePolyOrderMax", p.paramPtExtrapolatePolyOrderMax) &&
      e.SetAttributeDouble("radiusDome", p.radiusDome) &&
      e.SetAttributeDouble("meshCurveValidationFactor", p.meshCurveValidationFactor) &&
      e.SetAttributeInt32("maxMeshCurveValidationItQ", p.maxMeshCurveValidationItQ) &&
      e.SetAttributeInt32("tEllipseExtrapolate", p.tEllipseExtrapolate);
  return written ? 1 : -1;
}

int SQVExtrapolateParam::ReadCacheXml(SQVExtrapolateParam& param, Node displayEntry) {
  InitSettingsDefault(param);
  if (!displayEntry.IsElement()) return 0;
  const Node bmm = displayEntry.FirstChildElement("BMM");
  if (bmm.IsNull()) return 0;
  const std::optional<int32_t> method = ReadMethod(bmm);
  if (!method) return 0;
  param.tExtrapolate = *method;
  ReadFields(param, bmm);
  return 1;
}

int SQVExtrapolateParam::ExportCtrlData(const SQVExtrapolateParam& param, SQVUMA_GUICtrlData* ctrlData) {
  if (ctrlData == nullptr || ctrlData->initBuffer == nullptr) return 0;
  if (ctrlData->type != kQVGUICtrlExtrapolateParam) return -1;
  // Never written past a buffer that is not the record's size.
  if (ctrlData->initSize < sizeof param) return 0;
  SQVExtrapolateParam out;
  std::memcpy(&out, &param, sizeof out);
  out.bFilled = 0;  // the change mask: nothing edited yet
  platform::text::CopyText(out.testImageFile, platform::text::TextOf(param.testImageFile));
  platform::text::CopyText(out.cropMaskFile, platform::text::TextOf(param.cropMaskFile));
  platform::text::CopyText(out.saveFile, platform::text::TextOf(param.saveFile));
  std::memcpy(ctrlData->initBuffer, &out, sizeof out);
  return 1;
}
