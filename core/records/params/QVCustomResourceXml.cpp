// The CostumResourceParam elements of the setup file: one per entry of the
// custom resource list, directly under /qelvar/nuvexa.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/params/QVCustomResource.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"

using platform::xml::Node;
namespace pt = platform::text;

namespace {

constexpr std::string_view kElement = "CostumResourceParam";
constexpr std::string_view kPath = "/qelvar/nuvexa/CostumResourceParam";
// Files of earlier writers spell the root with capitals.
constexpr std::string_view kCapitalisedPath = "/Qelvar/Nuvexa/CostumResourceParam";

bool WriteEntry(Node element, uint32_t no, const SQVCustomResource& e) {
  return element.SetAttributeUInt32("no", no) && element.SetAttributeInt32("bActive", e.bActive) &&
         element.SetAttributeInt32("tResource", e.tResource) &&
         element.SetAttributeInt32("fIdentify", static_cast<int32_t>(e.fIdentify)) &&
         element.SetAttributeInt32("fParam", static_cast<int32_t>(e.fParam)) &&
         element.SetAttributeInt32("uid", e.uid) &&
         element.SetAttributeUtf16("uidStr", pt::TextOf(e.uidStr)) &&
         element.SetAttributeUtf16("orgDesc", pt::TextOf(e.orgDesc)) &&
         element.SetAttributeInt32("tDevClass", e.tDevClass) &&
         ((e.fParam & kQVCustomResParamStrDesc) == 0 ||
          element.SetAttributeUtf16("strDesc", pt::TextOf(e.strDesc)));
}

// A text longer than its field is dropped, never cut.
template <size_t N>
void ReadText(Node element, std::string_view name, char16_t (&field)[N]) {
  const std::optional<std::u16string> text = element.AttributeUtf16(name);
  if (!text || text->size() >= N || text->find(u'\0') != std::u16string::npos) return;
  pt::CopyText(field, *text);
}

int32_t ReadInt(Node element, std::string_view name, int32_t value) {
  return element.AttributeInt32(name).value_or(value);
}

}  // namespace

int QVWriteCostumResourceParamXml(const SQVCustomResourceList* list, Node parent,
                                  SQVXmlBinaryWriter* writer) {
  if (list == nullptr || !parent.IsElement()) return 0;
  for (uint64_t i = 0; i < list->entries.count; ++i) {
    const SQVCustomResource& e = list->entries.buffer[i];
    Node element = parent.AppendElement(kElement);
    if (!element || !WriteEntry(element, static_cast<uint32_t>(i), e)) return -1;
    if ((e.fParam & kQVCustomResParamCaptureMode) != 0 && e.captureMode.WriteXml(element, writer) != 1)
      return -1;
  }
  return 1;
}

int QVReadCostumResourceParamXml(SQVCustomResourceList* list, Node node, const SQVXmlBinaryBlockMap& map,
                                 const int32_t* fileVersion) {
  if (list == nullptr || !node) return 0;
  QVReleaseListRecord(list);
  list->bFilled = 0;
  std::vector<Node> elements = node.SelectNodes(kPath);
  if (elements.empty()) elements = node.SelectNodes(kCapitalisedPath);
  for (const Node element : elements) {
    SQVCustomResource* e = list->entries.Append();
    if (e == nullptr) return -1;
    *e = SQVCustomResource{};
    e->bActive = ReadInt(element, "bActive", e->bActive);
    e->tResource = ReadInt(element, "tResource", e->tResource);
    e->fIdentify = static_cast<uint32_t>(ReadInt(element, "fIdentify", static_cast<int32_t>(e->fIdentify)));
    e->fParam = static_cast<uint32_t>(ReadInt(element, "fParam", static_cast<int32_t>(e->fParam)));
    e->uid = ReadInt(element, "uid", e->uid);
    e->tDevClass = ReadInt(element, "tDevClass", e->tDevClass);
    ReadText(element, "uidStr", e->uidStr);
    ReadText(element, "orgDesc", e->orgDesc);
    if ((e->fParam & kQVCustomResParamStrDesc) != 0) ReadText(element, "strDesc", e->strDesc);
    if ((e->fParam & kQVCustomResParamCaptureMode) != 0 &&
        e->captureMode.ReadXml(element, map, fileVersion) != 1) {
      return -1;
    }
  }
  list->bFilled = list->entries.count != 0 ? 1 : 0;
  return 1;
}
