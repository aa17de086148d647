#pragma once
// A handle to one node of a Document: the document node itself, an element,
// a text, CDATA, comment, processing instruction, the XML declaration or the
// document type.
//
// A Node is a small value that refers into its Document; copying it copies
// the reference. It stays valid while its Document lives (moving the
// Document keeps it valid) and until the node is removed or the Document is
// cleared or loaded again. A default-constructed Node is the null handle:
// every navigation that finds nothing returns it, and every call on it is
// harmless (reads give empty results, building calls fail). Handles do not
// carry constness: one obtained from a const Document can still change it.
//
// Views returned by Name() and Value() stay valid until that node is changed.
//
// Narrow text throughout: names, values and texts are the document's bytes,
// unchanged (UTF-8, or the ISO-8859-1 bytes of a file that declares that
// encoding). Character references (&#233;) are decoded to UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/SaveOptions.h"

namespace platform::xml {

enum class NodeKind : int32_t {
  kNull = 0,
  kDocument,
  kElement,
  kText,
  kCData,
  kComment,
  kProcessingInstruction,
  kDeclaration,   // <?xml version="1.0" ...?>; its pseudo-attributes read as attributes
  kDocumentType,  // <!DOCTYPE ...>; Value() is the text between the keyword and '>'
};

struct AttributeEntry {
  std::string name;
  std::string value;

  friend bool operator==(const AttributeEntry&, const AttributeEntry&) = default;
};

class ChildElementRange;

class Node {
 public:
  Node() noexcept = default;

  bool IsNull() const noexcept { return handle_ == nullptr; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }
  NodeKind Kind() const noexcept;
  bool IsElement() const noexcept { return Kind() == NodeKind::kElement; }

  // Element name, processing-instruction target, "xml" for the declaration;
  // empty for the other kinds.
  std::string_view Name() const noexcept;
  // Content of a text, CDATA, comment, processing instruction (the part
  // after the target) or document type; empty for the other kinds.
  std::string_view Value() const noexcept;
  // The DOM's text: every text and CDATA below this node (or the node's own
  // content when it is one), in document order, without any whitespace
  // normalisation. Comments and processing instructions do not count.
  std::string Text() const;

  // Navigation. The *Child/*Sibling calls see every kind of node; the
  // *Element calls only elements, optionally only those with the given name
  // (exact, case-sensitive).
  Node Parent() const noexcept;
  Node FirstChild() const noexcept;
  Node LastChild() const noexcept;
  Node NextSibling() const noexcept;
  Node PreviousSibling() const noexcept;
  Node FirstChildElement() const noexcept;
  Node FirstChildElement(std::string_view name) const noexcept;
  Node NextSiblingElement() const noexcept;
  Node NextSiblingElement(std::string_view name) const noexcept;
  // for (Node projector : node.ChildElements("Projector")) ...
  // All child elements when `name` is empty. The name's characters must stay
  // alive while the range is used.
  ChildElementRange ChildElements(std::string_view name = {}) const noexcept;

  // The first node, in document order, that the path selects relative to
  // this node; null when nothing matches or the path is not supported.
  // Supported paths (a subset of XPath; CheckPath in platform/xml/Path.h
  // tells why a path is refused):
  //   a/b/c        child elements by name, exact and case-sensitive
  //   *            any child element
  //   .            this node
  //   /a/b         from the document node, whatever node this is
  //   b[@k='v']    only elements whose attribute k is exactly v ("v" works too)
  //   b[@k]        only elements that have attribute k
  //   b[2]         the second of the children that pass the tests before it
  //                (1-based, counted per parent)
  // Several predicates apply left to right: b[@k='v'][2]. Blanks are allowed
  // inside brackets. Not supported: '//', '..', axes, functions, unions,
  // selecting attributes or text nodes.
  // With several matching elements, under one parent or under different
  // parents, the first in document order wins.
  Node SelectSingleNode(std::string_view path) const;
  // Every node the path selects, in document order; empty when none matches
  // or the path is not supported.
  std::vector<Node> SelectNodes(std::string_view path) const;

  // Attributes of an element or of the declaration. Absent (nullopt) is
  // distinct from empty ("").
  std::optional<std::string> Attribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const noexcept;
  // In document order (the order they were set, for built documents).
  std::vector<AttributeEntry> Attributes() const;
  // Typed reads through the settings conversions of platform/text
  // (VariantToInt32 and friends): nullopt when the attribute is absent or
  // its text does not convert, so a caller that does
  //   field = node.AttributeInt32("x").value_or(field);
  // keeps its default for a text that is not a number.
  std::optional<int32_t> AttributeInt32(std::string_view name) const;
  std::optional<uint32_t> AttributeUInt32(std::string_view name) const;
  std::optional<int64_t> AttributeInt64(std::string_view name) const;
  std::optional<uint64_t> AttributeUInt64(std::string_view name) const;
  std::optional<uint16_t> AttributeUInt16(std::string_view name) const;
  std::optional<uint8_t> AttributeUInt8(std::string_view name) const;
  std::optional<float> AttributeFloat(std::string_view name) const;
  std::optional<double> AttributeDouble(std::string_view name) const;
  // The value as UTF-16 (the narrow bytes read as UTF-8; malformed pieces
  // become U+FFFD); nullopt when absent.
  std::optional<std::u16string> AttributeUtf16(std::string_view name) const;

  // Building. These work on the document node and on elements, and fail
  // (null handle or false) on other kinds and on invalid input:
  // - names must be XML names (a letter, '_' or ':' first, then also digits,
  //   '-' and '.'; bytes 0x80 and above count as letters);
  // - no text may contain a NUL byte;
  // - the document node takes one element only, and no text or CDATA;
  // - a comment may not contain "--" nor end with '-';
  // - a processing instruction's data may not contain "?>", and its target
  //   may not be "xml" in any case (use Document::SetDeclaration).
  Node AppendElement(std::string_view name);
  // Replaces the value of an existing attribute in place (its position
  // stays), otherwise adds the attribute after the others. Elements only.
  bool SetAttribute(std::string_view name, std::string_view value);
  // Typed writes, with SetAttribute's placement rules. Integers are written
  // in signed or unsigned decimal without leading zeros; floating values as
  // the shortest text that reads back (through the readers above) to exactly
  // the same float or double, in the C form whatever the process locale.
  // Infinities and NaN have no such text: they are refused (false, nothing
  // written) rather than written as a text that reads back as "not given".
  bool SetAttributeInt32(std::string_view name, int32_t value);
  bool SetAttributeUInt32(std::string_view name, uint32_t value);
  bool SetAttributeInt64(std::string_view name, int64_t value);
  bool SetAttributeUInt64(std::string_view name, uint64_t value);
  bool SetAttributeUInt16(std::string_view name, uint16_t value);
  bool SetAttributeUInt8(std::string_view name, uint8_t value);
  bool SetAttributeFloat(std::string_view name, float value);
  bool SetAttributeDouble(std::string_view name, double value);
  // UTF-16 text, stored as UTF-8 (an unpaired surrogate becomes U+FFFD).
  bool SetAttributeUtf16(std::string_view name, std::u16string_view value);
  // False when the attribute was not there.
  bool RemoveAttribute(std::string_view name);
  // An empty text still adds a node, so the element is written as <a></a>.
  Node AppendText(std::string_view text);
  Node AppendCData(std::string_view text);
  Node AppendComment(std::string_view text);
  Node AppendProcessingInstruction(std::string_view target, std::string_view data);
  // The DOM's text assignment: all children are replaced by one text node
  // (by none when `text` is empty, so the element is written as <a/>).
  // Elements only.
  bool SetText(std::string_view text);
  // Removes a direct child and everything below it. False when `child` is
  // not a child of this node. Handles into the removed part become invalid.
  bool RemoveChild(Node child);

  // This node and everything below it as text (see SaveOptions). For the
  // document node this is the whole document.
  std::string Xml(const SaveOptions& options = {}) const;

  friend bool operator==(Node a, Node b) noexcept { return a.handle_ == b.handle_; }

 private:
  friend struct NodeAccess;
  explicit Node(void* handle) noexcept : handle_(handle) {}

  void* handle_ = nullptr;
};

class ChildElementRange {
 public:
  class Iterator {
   public:
    using value_type = Node;
    using difference_type = std::ptrdiff_t;

    Iterator() noexcept = default;
    Iterator(Node node, std::string_view name) noexcept : node_(node), name_(name) {}
    Node operator*() const noexcept { return node_; }
    Iterator& operator++() noexcept {
      node_ = name_.empty() ? node_.NextSiblingElement() : node_.NextSiblingElement(name_);
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.node_ == b.node_; }

   private:
    Node node_;
    std::string_view name_;
  };

  ChildElementRange(Node first, std::string_view name) noexcept : first_(first), name_(name) {}
  Iterator begin() const noexcept { return Iterator(first_, name_); }
  Iterator end() const noexcept { return Iterator(); }

 private:
  Node first_;
  std::string_view name_;
};

inline ChildElementRange Node::ChildElements(std::string_view name) const noexcept {
  return ChildElementRange(name.empty() ? FirstChildElement() : FirstChildElement(name), name);
}

}  // namespace platform::xml
