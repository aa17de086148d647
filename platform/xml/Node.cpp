#include "platform/xml/Node.h"

#include <cmath>
#include <string>

#include "platform/text/Numbers.h"
#include "platform/text/Utf.h"
#include "platform/text/VariantConvert.h"
#include "platform/xml/Internal.h"

namespace platform::xml {
namespace {

pugi::xml_node Get(Node node) { return NodeAccess::Get(node); }
Node Make(pugi::xml_node node) { return NodeAccess::Make(node); }

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool CanHoldContent(pugi::xml_node node) {
  return node.type() == pugi::node_element || node.type() == pugi::node_document;
}

// A new child of the given kind with name and value set; nothing is left
// behind when the document runs out of memory half-way.
pugi::xml_node AppendNew(pugi::xml_node parent, pugi::xml_node_type type, std::string_view name,
                         std::string_view value) {
  pugi::xml_node child = parent.append_child(type);
  if (!child) return child;
  const bool named = name.empty() || child.set_name(std::string(name).c_str());
  const bool valued = value.empty() || child.set_value(value.data(), value.size());
  if (!named || !valued) {
    parent.remove_child(child);
    return pugi::xml_node();
  }
  return child;
}

template <class T>
std::optional<T> Typed(const std::optional<std::string>& text,
                       std::optional<T> (*convert)(std::string_view)) {
  if (!text) return std::nullopt;
  return convert(*text);
}

}  // namespace

bool IsNameStartByte(unsigned char c) noexcept {
  return IsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameByte(unsigned char c) noexcept {
  return IsNameStartByte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsXmlName(std::string_view name) noexcept {
  if (name.empty() || !IsNameStartByte(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!IsNameByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

pugi::xml_attribute FindAttribute(pugi::xml_node node, std::string_view name) noexcept {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (TextEquals(a.name(), name)) return a;
  }
  return pugi::xml_attribute();
}

NodeKind Node::Kind() const noexcept {
  switch (Get(*this).type()) {
    case pugi::node_document:
      return NodeKind::kDocument;
    case pugi::node_element:
      return NodeKind::kElement;
    case pugi::node_pcdata:
      return NodeKind::kText;
    case pugi::node_cdata:
      return NodeKind::kCData;
    case pugi::node_comment:
      return NodeKind::kComment;
    case pugi::node_pi:
      return NodeKind::kProcessingInstruction;
    case pugi::node_declaration:
      return NodeKind::kDeclaration;
    case pugi::node_doctype:
      return NodeKind::kDocumentType;
    case pugi::node_null:
      break;
  }
  return NodeKind::kNull;
}

std::string_view Node::Name() const noexcept {
  const pugi::xml_node n = Get(*this);
  switch (n.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration:
      return n.name();
    default:
      return {};
  }
}

std::string_view Node::Value() const noexcept {
  const pugi::xml_node n = Get(*this);
  switch (n.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
    case pugi::node_doctype:
      return n.value();
    default:
      return {};
  }
}

std::string Node::Text() const {
  const pugi::xml_node top = Get(*this);
  if (top.type() == pugi::node_pcdata || top.type() == pugi::node_cdata) return top.value();
  if (!CanHoldContent(top)) return {};
  // Iterative walk: deep documents must not exhaust the stack.
  std::string text;
  pugi::xml_node node = top.first_child();
  while (node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != top && !node.next_sibling()) node = node.parent();
    if (node == top) break;
    node = node.next_sibling();
  }
  return text;
}

Node Node::Parent() const noexcept { return Make(Get(*this).parent()); }
Node Node::FirstChild() const noexcept { return Make(Get(*this).first_child()); }
Node Node::LastChild() const noexcept { return Make(Get(*this).last_child()); }
Node Node::NextSibling() const noexcept { return Make(Get(*this).next_sibling()); }
Node Node::PreviousSibling() const noexcept { return Make(Get(*this).previous_sibling()); }

Node Node::FirstChildElement() const noexcept {
  for (pugi::xml_node c = Get(*this).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return Make(c);
  }
  return Node();
}

Node Node::FirstChildElement(std::string_view name) const noexcept {
  for (pugi::xml_node c = Get(*this).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && TextEquals(c.name(), name)) return Make(c);
  }
  return Node();
}

Node Node::NextSiblingElement() const noexcept {
  for (pugi::xml_node c = Get(*this).next_sibling(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return Make(c);
  }
  return Node();
}

Node Node::NextSiblingElement(std::string_view name) const noexcept {
  for (pugi::xml_node c = Get(*this).next_sibling(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && TextEquals(c.name(), name)) return Make(c);
  }
  return Node();
}

Node Node::SelectSingleNode(std::string_view path) const {
  return Make(SelectPath(Get(*this), path, nullptr));
}

std::vector<Node> Node::SelectNodes(std::string_view path) const {
  std::vector<Node> nodes;
  SelectPath(Get(*this), path, &nodes);
  return nodes;
}

std::optional<std::string> Node::Attribute(std::string_view name) const {
  const pugi::xml_attribute a = FindAttribute(Get(*this), name);
  if (!a) return std::nullopt;
  return std::string(a.value());
}

bool Node::HasAttribute(std::string_view name) const noexcept {
  return static_cast<bool>(FindAttribute(Get(*this), name));
}

std::vector<AttributeEntry> Node::Attributes() const {
  std::vector<AttributeEntry> entries;
  for (pugi::xml_attribute a = Get(*this).first_attribute(); a; a = a.next_attribute()) {
    entries.push_back({a.name(), a.value()});
  }
  return entries;
}

std::optional<int32_t> Node::AttributeInt32(std::string_view name) const {
  return Typed<int32_t>(Attribute(name), &text::VariantToInt32);
}
std::optional<uint32_t> Node::AttributeUInt32(std::string_view name) const {
  return Typed<uint32_t>(Attribute(name), &text::VariantToUInt32);
}
std::optional<int64_t> Node::AttributeInt64(std::string_view name) const {
  return Typed<int64_t>(Attribute(name), &text::VariantToInt64);
}
std::optional<uint64_t> Node::AttributeUInt64(std::string_view name) const {
  return Typed<uint64_t>(Attribute(name), &text::VariantToUInt64);
}
std::optional<uint16_t> Node::AttributeUInt16(std::string_view name) const {
  return Typed<uint16_t>(Attribute(name), &text::VariantToUInt16);
}
std::optional<uint8_t> Node::AttributeUInt8(std::string_view name) const {
  return Typed<uint8_t>(Attribute(name), &text::VariantToUInt8);
}
std::optional<float> Node::AttributeFloat(std::string_view name) const {
  return Typed<float>(Attribute(name), &text::VariantToFloat);
}
std::optional<double> Node::AttributeDouble(std::string_view name) const {
  return Typed<double>(Attribute(name), &text::VariantToDouble);
}

std::optional<std::u16string> Node::AttributeUtf16(std::string_view name) const {
  const pugi::xml_attribute a = FindAttribute(Get(*this), name);
  if (!a) return std::nullopt;
  return text::Utf8ToUtf16(a.value());
}

Node Node::AppendElement(std::string_view name) {
  const pugi::xml_node self = Get(*this);
  if (!CanHoldContent(self) || !IsXmlName(name)) return Node();
  if (self.type() == pugi::node_document) {
    for (pugi::xml_node c = self.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) return Node();
    }
  }
  return Make(AppendNew(self, pugi::node_element, name, {}));
}

bool Node::SetAttribute(std::string_view name, std::string_view value) {
  pugi::xml_node self = Get(*this);
  if (self.type() != pugi::node_element || !IsXmlName(name) || HasNul(value)) return false;
  pugi::xml_attribute a = FindAttribute(self, name);
  if (a) return a.set_value(value.data(), value.size());
  a = self.append_attribute(std::string(name).c_str());
  if (!a) return false;
  if (!a.set_value(value.data(), value.size())) {
    self.remove_attribute(a);
    return false;
  }
  return true;
}

bool Node::SetAttributeInt32(std::string_view name, int32_t value) {
  return SetAttribute(name, text::FormatInteger(value));
}
bool Node::SetAttributeUInt32(std::string_view name, uint32_t value) {
  return SetAttribute(name, text::FormatInteger(value));
}
bool Node::SetAttributeInt64(std::string_view name, int64_t value) {
  return SetAttribute(name, text::FormatInteger(value));
}
bool Node::SetAttributeUInt64(std::string_view name, uint64_t value) {
  return SetAttribute(name, text::FormatInteger(value));
}
bool Node::SetAttributeUInt16(std::string_view name, uint16_t value) {
  return SetAttribute(name, text::FormatInteger(value));
}
bool Node::SetAttributeUInt8(std::string_view name, uint8_t value) {
  return SetAttribute(name, text::FormatInteger(value));
}
bool Node::SetAttributeFloat(std::string_view name, float value) {
  return std::isfinite(value) && SetAttribute(name, text::FormatShortest(value));
}
bool Node::SetAttributeDouble(std::string_view name, double value) {
  return std::isfinite(value) && SetAttribute(name, text::FormatShortest(value));
}
bool Node::SetAttributeUtf16(std::string_view name, std::u16string_view value) {
  return SetAttribute(name, text::Utf16ToUtf8(value));
}

bool Node::RemoveAttribute(std::string_view name) {
  pugi::xml_node self = Get(*this);
  if (self.type() != pugi::node_element) return false;
  const pugi::xml_attribute a = FindAttribute(self, name);
  return a && self.remove_attribute(a);
}

Node Node::AppendText(std::string_view text) {
  const pugi::xml_node self = Get(*this);
  if (self.type() != pugi::node_element || HasNul(text)) return Node();
  return Make(AppendNew(self, pugi::node_pcdata, {}, text));
}

Node Node::AppendCData(std::string_view text) {
  const pugi::xml_node self = Get(*this);
  if (self.type() != pugi::node_element || HasNul(text)) return Node();
  return Make(AppendNew(self, pugi::node_cdata, {}, text));
}

Node Node::AppendComment(std::string_view text) {
  const pugi::xml_node self = Get(*this);
  if (!CanHoldContent(self) || HasNul(text) || text.find("--") != std::string_view::npos ||
      (!text.empty() && text.back() == '-')) {
    return Node();
  }
  return Make(AppendNew(self, pugi::node_comment, {}, text));
}

Node Node::AppendProcessingInstruction(std::string_view target, std::string_view data) {
  const pugi::xml_node self = Get(*this);
  if (!CanHoldContent(self) || !IsXmlName(target) || HasNul(data) ||
      data.find("?>") != std::string_view::npos) {
    return Node();
  }
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
      (target[2] | 0x20) == 'l') {
    return Node();
  }
  return Make(AppendNew(self, pugi::node_pi, target, data));
}

bool Node::SetText(std::string_view text) {
  pugi::xml_node self = Get(*this);
  if (self.type() != pugi::node_element || HasNul(text)) return false;
  self.remove_children();
  return text.empty() || AppendNew(self, pugi::node_pcdata, {}, text);
}

bool Node::RemoveChild(Node child) {
  pugi::xml_node self = Get(*this);
  const pugi::xml_node c = Get(child);
  if (!self || !c || c.parent() != self) return false;
  return self.remove_child(c);
}

std::string Node::Xml(const SaveOptions& options) const {
  std::string out;
  AppendXml(out, Get(*this), options);
  return out;
}

}  // namespace platform::xml
