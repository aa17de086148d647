#include "core/agents/models/QVModel3DDesc.h"

#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/xml/Escape.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

void SQVModel3DDesc::Init() noexcept {
  std::memset(Name, 0, sizeof Name);
  tForceCullMode = 0;
  TransMat = SQVModel3DTransMat{};
  transform.SetDefaults();
  reserved = 0;
  prefixSize = kQVModel3DDescPrefixSize;
}

void SQVModel3DDesc::Release() noexcept { subMeshes.Release(); }

int32_t SQVModel3DDesc::CopyFrom(const SQVModel3DDesc& source) noexcept {
  if (&source == this) return 1;
  std::memcpy(Name, source.Name, sizeof Name);
  tForceCullMode = source.tForceCullMode;
  TransMat = source.TransMat;
  transform = source.transform;
  prefixSize = kQVModel3DDescPrefixSize;
  return CopySubMeshesFrom(source);
}

int32_t SQVModel3DDesc::CopySubMeshesFrom(const SQVModel3DDesc& source) noexcept {
  return subMeshes.CopyFrom(source.subMeshes) == 1 ? 1 : 0;
}

int32_t SQVModel3DDesc::WriteXml(std::string& text) const {
  if (Name[0] == '\0') return 0;
  // The text carries the normalised values; the description itself stays
  // untouched, since the file writer holds only a shared lock.
  SQVModel3DTransform t = transform;
  t.Normalize();
  const std::string name = platform::xml::EscapeAttribute(TextOf(Name));
  const std::string matName = platform::xml::EscapeAttribute(TextOf(TransMat.Name));
  const std::string matNode = platform::xml::EscapeAttribute(TextOf(TransMat.Node));
  try {
    using platform::text::AppendFormat;
    AppendFormat(text, "    <Model3D  Name=\"%s\" tForceCullMode=\"%i\" fCreateMesh=\"%i\" >\n", name.c_str(),
                 tForceCullMode, t.fCreateMesh);
    AppendFormat(text, "      <TransMat  bUse=\"%i\" Name=\"%s\" Node=\"%s\" />\n", TransMat.bUse,
                 matName.c_str(), matNode.c_str());
    AppendFormat(text, "      <PosScale  X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" />\n", t.PosScale.X, t.PosScale.Y,
                 t.PosScale.Z);
    AppendFormat(text, "      <BasePoint X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" />\n", t.BasePoint.X, t.BasePoint.Y,
                 t.BasePoint.Z);
    AppendFormat(text, "      <Rotation  X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" />\n", t.Rotation.X, t.Rotation.Y,
                 t.Rotation.Z);
    for (const SQVSubMeshSel& sel : subMeshes) {
      // A name with an angle bracket is written empty and the index alone
      // selects; any other is escaped.
      const std::string_view rawName = TextOf(sel.name);
      const std::string selName = rawName.find_first_of("<>") != std::string_view::npos
                                      ? std::string()
                                      : platform::xml::EscapeAttribute(rawName);
      AppendFormat(text, "      <SubMesh  Name=\"%s\" index=\"%i\" />\n", selName.c_str(), sel.index);
    }
    text += "    </Model3D>\n";
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

namespace {

void ReadFloat3(Node parent, const char* name, SQVFloat3* v) {
  const Node element = parent.FirstChildElement(name);
  if (!element) return;
  if (const auto x = element.AttributeFloat("X")) v->X = *x;
  if (const auto y = element.AttributeFloat("Y")) v->Y = *y;
  if (const auto z = element.AttributeFloat("Z")) v->Z = *z;
}

// Copies an attribute into a fixed buffer only when it fits whole; otherwise
// the buffer stays empty.
template <size_t N>
void ReadWholeText(Node element, const char* name, char (&out)[N]) {
  const std::optional<std::string> value = element.Attribute(name);
  if (!value || CopyText(out, *value).truncated) std::memset(out, 0, N);
}

}  // namespace

int32_t SQVModel3DDesc::ReadXml(Node node) {
  subMeshes.count = 0;
  Init();
  if (!node) return 0;

  const std::optional<std::string> name = node.Attribute("Name");
  if (!name || CopyText(Name, *name).truncated) {
    std::memset(Name, 0, sizeof Name);
    return -1;
  }
  if (const auto cull = node.AttributeInt32("tForceCullMode")) tForceCullMode = *cull;
  if (const auto create = node.AttributeInt32("fCreateMesh")) transform.fCreateMesh = *create;

  if (const Node mat = node.FirstChildElement("TransMat")) {
    TransMat.bUse = mat.AttributeInt32("bUse").value_or(0);
    ReadWholeText(mat, "Name", TransMat.Name);
    ReadWholeText(mat, "Node", TransMat.Node);
  }
  ReadFloat3(node, "PosScale", &transform.PosScale);
  ReadFloat3(node, "BasePoint", &transform.BasePoint);
  ReadFloat3(node, "Rotation", &transform.Rotation);

  int32_t result = 1;
  uint64_t n = 0;
  for (Node sub : node.ChildElements("SubMesh")) {
    (void)sub;
    ++n;
  }
  if (n != 0) {
    if (subMeshes.capacity < n && subMeshes.SetCapacity(n, true) != 1) {
      result = -1;
    } else {
      for (Node sub : node.ChildElements("SubMesh")) {
        SQVSubMeshSel sel;
        // Cut to fit: a long name still selects by its leading part.
        if (const auto subName = sub.Attribute("Name")) CopyText(sel.name, *subName);
        sel.index = sub.AttributeInt32("index").value_or(-1);
        if (sel.name[0] == '\0' && sel.index < 0) continue;
        if (subMeshes.Append(&sel) == nullptr) result = -1;
      }
    }
  }
  transform.Normalize();
  return result;
}
