#pragma once
// Bridge between the layer's handles and pugixml, for this folder's sources
// only: nothing outside platform/xml includes this file, so pugixml stays out
// of every other translation unit.

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/xml/Node.h"
#include "platform/xml/SaveOptions.h"

namespace platform::xml {

struct NodeAccess {
  static pugi::xml_node Get(Node node) noexcept {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node.handle_));
  }
  static Node Make(pugi::xml_node node) noexcept { return Node(node.internal_object()); }
};

// An XML name: a letter, '_' or ':' first, then letters, digits, '_', ':',
// '-' and '.'; every byte from 0x80 up counts as a letter, so UTF-8 and
// ISO-8859-1 names both pass.
bool IsXmlName(std::string_view name) noexcept;
bool IsNameStartByte(unsigned char c) noexcept;
bool IsNameByte(unsigned char c) noexcept;

// A pugixml name or value (NUL-terminated) against a view, without measuring
// it first: lookups compare many sibling names that mostly differ early.
inline bool TextEquals(const char* stored, std::string_view name) noexcept {
  for (size_t i = 0; i < name.size(); ++i) {
    if (stored[i] != name[i] || stored[i] == '\0') return false;
  }
  return stored[name.size()] == '\0';
}

// The attribute of an element (or declaration) with exactly this name.
pugi::xml_attribute FindAttribute(pugi::xml_node node, std::string_view name) noexcept;

// Appends the node and everything below it as text.
void AppendXml(std::string& out, pugi::xml_node node, const SaveOptions& options);

// First node the path selects from `start` (null when none or when the path
// is not supported); with `all`, every one in document order.
pugi::xml_node SelectPath(pugi::xml_node start, std::string_view path, std::vector<Node>* all);

}  // namespace platform::xml
