#pragma once
// An XML document in memory: loaded from text or a file, navigated and
// changed through Node handles, written to text or (atomically) to a file.
//
// Encodings. Narrow input is taken as bytes and never transcoded: files that
// declare encoding="ISO-8859-1" keep their bytes (0xE9 stays 0xE9), UTF-8
// stays UTF-8, ASCII is identical either way. A UTF-8 byte order mark is
// dropped. UTF-16 input with a byte order mark (either order) is converted
// to UTF-8 before parsing (an unpaired surrogate becomes U+FFFD); its
// declaration still names UTF-16, so a caller that writes such a document
// back sets the declaration it wants.
//
// Well-formedness. The parser refuses what would leave the structure
// ambiguous: unclosed or mismatched tags, malformed tags and attributes, an
// empty or blank text, no root element or more than one, a repeated
// attribute, an XML declaration anywhere but at the very start, a NUL byte.
// It is lenient where the Windows DOM was strict but the content is still
// clear: an unknown entity or a bare '&' stays as written, '<' inside an
// attribute value and "--" inside a comment are accepted. Text outside the
// root element is ignored. Document type declarations are kept as a node;
// their entities are not expanded and nothing external is ever read.
//
// Whitespace. As with the DOM's default, text nodes that are only
// whitespace are dropped when loading (so an indented file reads as its
// compact form), unless LoadOptions::preserveWhitespace is set. Other text
// keeps its whitespace exactly. Line ends in the input (CR LF, lone CR)
// read as LF, as XML requires.
//
// Nothing here throws; a Document is not safe to use from two threads at
// once, different Documents are independent.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/AtomicFile.h"
#include "platform/xml/Node.h"
#include "platform/xml/SaveOptions.h"
#include "platform/xml/XmlStatus.h"

namespace platform::xml {

struct LoadOptions {
  static constexpr uint64_t kDefaultMaxBytes = 64ull * 1024 * 1024;

  // Larger inputs are refused with kTooLarge; a file is refused before any
  // of it is read (and also when it grows past the limit while being read).
  uint64_t maxBytes = kDefaultMaxBytes;
  bool preserveWhitespace = false;
};

class Document {
 public:
  // An empty document: no declaration, no root element.
  Document();
  ~Document();
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Replaces the content with the parsed text. On any failure the document
  // is left empty, as the DOM's load leaves it.
  XmlStatus LoadXml(std::string_view bytes, const LoadOptions& options = {});
  XmlStatus Load(const std::filesystem::path& file, const LoadOptions& options = {});
  // The same from UTF-16 text already in memory, with or without a leading
  // byte order mark (U+FEFF); converted to UTF-8 before parsing, an
  // unpaired surrogate becoming U+FFFD. The limit counts the UTF-16 bytes.
  XmlStatus LoadXml(std::u16string_view text, const LoadOptions& options = {});
  void Clear() noexcept;

  // The document node: parent of the declaration and the root element, and
  // the context in which "Root/Child" paths start.
  Node AsNode() const noexcept;
  // The root (document) element; null when there is none.
  Node Root() const noexcept;
  // Same as AsNode().SelectSingleNode(path): the path starts with the root
  // element's name.
  Node SelectSingleNode(std::string_view path) const { return AsNode().SelectSingleNode(path); }

  // The encoding named in the XML declaration; nullopt without a
  // declaration or without an encoding in it.
  std::optional<std::string> DeclaredEncoding() const;
  // Puts <?xml version="<version>" encoding="<encoding>"?> at the start,
  // replacing any declaration there was. An empty encoding leaves that
  // attribute out. Null on an invalid version or encoding text.
  Node SetDeclaration(std::string_view encoding = "ISO-8859-1", std::string_view version = "1.0");
  // Adds the root element; null when there already is one (see
  // Node::AppendElement for the other rules).
  Node AppendElement(std::string_view name) { return AsNode().AppendElement(name); }

  // The whole document as text.
  std::string Xml(const SaveOptions& options = {}) const;
  // Writes Xml(options) through the atomic writer: on failure the previous
  // file is untouched and the status says why (kIo with the errno).
  XmlStatus Save(const std::filesystem::path& file, const SaveOptions& options = {},
                 const fs::AtomicWriteOptions& writeOptions = {}) const;

 private:
  struct Impl;
  Impl& EnsureImpl();

  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::xml
