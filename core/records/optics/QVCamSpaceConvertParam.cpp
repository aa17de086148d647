#include "core/records/optics/QVCamSpaceConvertParam.h"

#include <optional>
#include <string>

#include "platform/fs/WinPath.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

// A required positive size; false when missing, not a number or not above 0.
bool ReadSize(Node element, const char* name, int32_t* out) {
  const std::optional<int32_t> value = element.AttributeInt32(name);
  if (!value || *value <= 0) return false;
  *out = *value;
  return true;
}

bool ReadConversion(Node element, SQVCamSpaceConvertParam* c) {
  *c = SQVCamSpaceConvertParam{};
  if (element.AttributeInt32("tConvert") != std::optional<int32_t>(kQVCamConvertMapFile)) return false;
  c->tConvert = kQVCamConvertMapFile;
  if (!ReadSize(element, "width", &c->width) || !ReadSize(element, "height", &c->height)) return false;
  Node dim = element.FirstChildElement("DimDst");
  if (!dim || !ReadSize(dim, "width", &c->dstWidth) || !ReadSize(dim, "height", &c->dstHeight)) return false;
  if (const std::optional<std::string> name = element.FirstChildElement("DescDst").Attribute("name")) {
    CopyText(c->dstName, *name);
  }
  if (const std::optional<std::string> file = element.FirstChildElement("MapFile").Attribute("name")) {
    // A path from a stored file: separators in the program's form.
    CopyText(c->mapFile, platform::fs::ToForwardSlashes(*file));
  }
  return c->IsValid() != 0;
}

}  // namespace

int32_t SQVCamSpaceConvertParam::IsValid() const noexcept {
  return tConvert == kQVCamConvertMapFile && width > 0 && height > 0 && dstWidth > 0 && dstHeight > 0 &&
                 mapFile[0] != '\0'
             ? 1
             : 0;
}

int32_t QVPutCamSpaceConvert(CQVCamSpaceConvertArray& conversions,
                             const SQVCamSpaceConvertParam& conversion) noexcept {
  for (SQVCamSpaceConvertParam& held : conversions) {
    if (held.width == conversion.width && held.height == conversion.height) {
      held = conversion;
      return 1;
    }
  }
  return conversions.Append(&conversion) != nullptr ? 1 : 0;
}

int32_t QVReadCameraSpaceConvertXml(CQVCamSpaceConvertArray& conversions, Node camera) {
  conversions.Release();
  Node element = camera.FirstChildElement("CameraSpaceConvertParameter");
  if (!element) return 0;
  uint64_t n = 0;
  for (Node c : element.ChildElements("ConvertParam")) {
    (void)c;
    ++n;
  }
  if (n == 0) return 0;
  if (conversions.SetCapacity(n, false) != 1) return -1;
  for (Node c : element.ChildElements("ConvertParam")) {
    SQVCamSpaceConvertParam conversion;
    if (ReadConversion(c, &conversion)) (void)QVPutCamSpaceConvert(conversions, conversion);
  }
  return conversions.count != 0 ? 1 : 0;
}

int32_t QVWriteCameraSpaceConvertXml(Node camera, const CQVCamSpaceConvertArray& conversions) {
  if (conversions.count == 0 || !camera) return 0;
  Node element = camera.AppendElement("CameraSpaceConvertParameter");
  if (!element) return -1;
  for (const SQVCamSpaceConvertParam& c : conversions) {
    if (c.IsValid() == 0) continue;
    Node param = element.AppendElement("ConvertParam");
    if (!param || !param.SetAttributeInt32("tConvert", c.tConvert) ||
        !param.SetAttributeInt32("width", c.width) || !param.SetAttributeInt32("height", c.height)) {
      return -1;
    }
    Node dim = param.AppendElement("DimDst");
    if (!dim || !dim.SetAttributeInt32("width", c.dstWidth) ||
        !dim.SetAttributeInt32("height", c.dstHeight)) {
      return -1;
    }
    Node desc = param.AppendElement("DescDst");
    if (!desc || !desc.SetAttribute("name", TextOf(c.dstName))) return -1;
    Node map = param.AppendElement("MapFile");
    if (!map || !map.SetAttribute("name", TextOf(c.mapFile))) return -1;
  }
  return 1;
}
