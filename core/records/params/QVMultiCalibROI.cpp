#include "core/records/params/QVMultiCalibROI.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

constexpr size_t kDescUnits = 127;

// A text attribute into a 128-unit field; false when it is missing or does
// not fit.
bool ReadDesc(Node node, char16_t (&field)[128]) {
  const std::optional<std::u16string> text = node.AttributeUtf16("desc");
  if (!text || text->size() > kDescUnits) return false;
  CopyText(field, *text);
  return true;
}

bool ReadInt(Node node, const char* name, int32_t& field) {
  const std::optional<int32_t> value = node.AttributeInt32(name);
  if (!value) return false;
  field = *value;
  return true;
}

bool ReadElement(Node node, SQVMultiCalibROIElement& e) {
  return ReadDesc(node, e.desc) && ReadInt(node, "bUsed", e.bUsed) && ReadInt(node, "uid", e.uid) &&
         ReadInt(node, "tCalib", e.tCalib) && ReadInt(node, "left", e.left) && ReadInt(node, "top", e.top) &&
         ReadInt(node, "width", e.width) && ReadInt(node, "height", e.height);
}

bool WriteElement(Node node, const SQVMultiCalibROIElement& e) {
  return node.SetAttributeUtf16("desc", TextOf(e.desc)) && node.SetAttributeInt32("bUsed", e.bUsed) &&
         node.SetAttributeInt32("uid", e.uid) && node.SetAttributeInt32("tCalib", e.tCalib) &&
         node.SetAttributeInt32("left", e.left) && node.SetAttributeInt32("top", e.top) &&
         node.SetAttributeInt32("width", e.width) && node.SetAttributeInt32("height", e.height);
}

}  // namespace

void SQVMultiCalibROI::Clear() noexcept {
  elements.Release();
  std::memset(static_cast<void*>(static_cast<SQVMultiCalibROIPlain*>(this)), 0,
              std::min<uint64_t>(qPlainSize, sizeof(SQVMultiCalibROIPlain)));
}

int SQVMultiCalibROI::CopyFrom(const SQVMultiCalibROI& other) noexcept {
  if (&other == this) return 1;
  if (elements.CopyFrom(other.elements) != 1) return 0;
  std::memcpy(static_cast<void*>(static_cast<SQVMultiCalibROIPlain*>(this)),
              static_cast<const SQVMultiCalibROIPlain*>(&other),
              std::min<uint64_t>(qPlainSize, sizeof(SQVMultiCalibROIPlain)));
  return 1;
}

int SQVMultiCalibROI::ReadXml(Node node) noexcept {
  Clear();
  if (node.IsNull()) return 0;
  try {
    bool ok = ReadDesc(node, desc) && ReadInt(node, "cntW", cntW) && ReadInt(node, "cntH", cntH);
    std::vector<Node> children;
    if (ok) {
      for (Node child : node.ChildElements("Element")) children.push_back(child);
    }
    if (ok && !children.empty()) {
      ok = elements.Extend(children.size()) == 1;
      elements.count = 0;
      for (size_t i = 0; ok && i < children.size(); ++i) {
        SQVMultiCalibROIElement e;
        ok = ReadElement(children[i], e);
        if (ok && e.uid >= 0) ok = elements.Append(&e) != nullptr;
      }
    }
    if (ok) return 1;
  } catch (const std::exception&) {
    // Out of memory while reading: a failed read like any other.
  }
  Clear();
  return -1;
}

int SQVMultiCalibROI::WriteXml(Node node) const noexcept {
  if (!node.IsElement()) return 0;
  try {
    if (!node.SetAttributeUtf16("desc", TextOf(desc)) || !node.SetAttributeInt32("cntW", cntW) ||
        !node.SetAttributeInt32("cntH", cntH)) {
      return -1;
    }
    for (const SQVMultiCalibROIElement& e : elements) {
      if (e.uid < 0) continue;
      const Node child = node.AppendElement("Element");
      if (child.IsNull() || !WriteElement(child, e)) return -1;
    }
    return 1;
  } catch (const std::exception&) {
    return -1;
  }
}
