#include "platform/xml/Document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/fs/TextFile.h"
#include "platform/text/Utf.h"
#include "platform/xml/Internal.h"

namespace platform::xml {

struct Document::Impl {
  pugi::xml_document doc;
};

namespace {

// The DOM keeps declarations, comments, processing instructions and the
// document type as nodes; so do we, so that a loaded file saves back whole.
unsigned int ParseFlags(const LoadOptions& options) {
  unsigned int flags = pugi::parse_full;
  if (options.preserveWhitespace) flags |= pugi::parse_ws_pcdata;
  return flags;
}

XmlStatus Failure(XmlError error, std::string reason, int osError = 0) {
  XmlStatus status;
  status.error = error;
  status.reason = std::move(reason);
  status.osError = osError;
  return status;
}

// A parse error at a byte offset of the parsed text: the 1-based line (LF,
// CR LF and a lone CR each end a line, as XML reads them), the column and
// the line's own text.
XmlStatus ParseErrorAt(std::string_view text, size_t offset, std::string reason) {
  offset = std::min(offset, text.size());
  int32_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  size_t lineEnd = text.find_first_of("\r\n", lineStart);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  XmlStatus status = Failure(XmlError::kParse, std::move(reason));
  status.line = line;
  status.column = static_cast<int32_t>(offset - lineStart + 1);
  status.sourceLine =
      std::string(text.substr(lineStart, std::min(lineEnd - lineStart, XmlStatus::kMaxSourceLine)));
  return status;
}

std::string ReasonFor(pugi::xml_parse_status status, bool atEnd) {
  switch (status) {
    case pugi::status_no_document_element:
      return "The document has no root element";
    case pugi::status_unrecognized_tag:
      return "Invalid markup after '<'";
    case pugi::status_bad_pi:
      return "Invalid processing instruction or XML declaration";
    case pugi::status_bad_comment:
      return "Invalid comment";
    case pugi::status_bad_cdata:
      return "Invalid CDATA section";
    case pugi::status_bad_doctype:
      return "Invalid document type declaration";
    case pugi::status_bad_pcdata:
      return "Invalid text";
    case pugi::status_bad_start_element:
      return "Invalid start tag";
    case pugi::status_bad_attribute:
      return "Invalid attribute";
    case pugi::status_bad_end_element:
      return "Invalid end tag";
    case pugi::status_end_element_mismatch:
      return atEnd ? "The document ends before all elements are closed"
                   : "The end tag does not match the start tag";
    case pugi::status_out_of_memory:
      return "Out of memory while parsing";
    default:
      return "The document cannot be parsed";
  }
}

struct Problem {
  size_t offset = 0;
  std::string reason;
};

// Offset in the parsed text of the '<' that starts the node; pugixml knows
// where the name is.
size_t MarkupOffset(pugi::xml_node node, size_t nameDistance) {
  const ptrdiff_t at = node.offset_debug();
  if (at < 0) return 0;
  return static_cast<size_t>(at) >= nameDistance ? static_cast<size_t>(at) - nameDistance : 0;
}

std::optional<std::string_view> RepeatedAttribute(pugi::xml_node element) {
  // Elements mostly have a handful of attributes: compare those pairwise
  // from a small array, sort only the rare long lists.
  constexpr size_t kFew = 8;
  const char* few[kFew];
  std::vector<std::string_view> many;
  size_t count = 0;
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (count < kFew) {
      few[count] = a.name();
    } else {
      if (many.empty()) many.assign(few, few + kFew);
      many.emplace_back(a.name());
    }
    ++count;
  }
  if (count <= kFew) {
    for (size_t i = 1; i < count; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (few[i][0] == few[j][0] && std::strcmp(few[i], few[j]) == 0) return std::string_view(few[i]);
      }
    }
    return std::nullopt;
  }
  std::sort(many.begin(), many.end());
  const auto twice = std::adjacent_find(many.begin(), many.end());
  if (twice == many.end()) return std::nullopt;
  return *twice;
}

// What the DOM refuses but pugixml accepts, found after parsing.
std::optional<Problem> CheckStructure(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_declaration && (c != doc.first_child() || c.offset_debug() != 2)) {
      return Problem{MarkupOffset(c, 2), "The XML declaration is allowed only at the start of the document"};
    }
    if (c.type() == pugi::node_element && ++elements == 2) {
      return Problem{MarkupOffset(c, 1), "Only one top level element is allowed"};
    }
  }
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      if (const auto name = RepeatedAttribute(node)) {
        return Problem{MarkupOffset(node, 1), "Attribute '" + std::string(*name) + "' appears twice"};
      }
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return std::nullopt;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

XmlStatus Parse(pugi::xml_document& doc, std::string_view bytes, const LoadOptions& options) {
  std::string converted;
  std::string_view text = bytes;
  if (StartsWith(text, "\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  } else if (StartsWith(text, "\xFF\xFE") || StartsWith(text, "\xFE\xFF")) {
    const bool little = text[0] == '\xFF';
    text.remove_prefix(2);
    if (text.size() % 2 != 0) {
      return Failure(XmlError::kParse, "The UTF-16 text has an odd number of bytes");
    }
    std::u16string wide(text.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
      const auto b0 = static_cast<unsigned char>(text[2 * i]);
      const auto b1 = static_cast<unsigned char>(text[2 * i + 1]);
      wide[i] = static_cast<char16_t>(little ? (b0 | (b1 << 8)) : ((b0 << 8) | b1));
    }
    converted = text::Utf16ToUtf8(wide);
    text = converted;
  }
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return ParseErrorAt(text, nul, "The document contains a NUL character");
  }
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), ParseFlags(options), pugi::encoding_utf8);
  if (!result) {
    doc.reset();
    if (result.status == pugi::status_out_of_memory) {
      return Failure(XmlError::kOutOfMemory, ReasonFor(result.status, false));
    }
    const auto offset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), text.size());
    // pugixml reports a wrong end tag and elements left open at the end
    // alike; only the first points at the name in "</name".
    const bool atEnd = offset < 2 || text.substr(offset - 2, 2) != "</";
    return ParseErrorAt(text, offset, ReasonFor(result.status, atEnd));
  }
  if (std::optional<Problem> problem = CheckStructure(doc)) {
    doc.reset();
    return ParseErrorAt(text, problem->offset, std::move(problem->reason));
  }
  return {};
}

bool IsVersionText(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// XML's EncName: a letter, then letters, digits, '.', '_' and '-'.
bool IsEncodingName(std::string_view text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text[0])) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

}  // namespace

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;

Document::Impl& Document::EnsureImpl() {
  if (!impl_) impl_ = std::make_unique<Impl>();
  return *impl_;
}

XmlStatus Document::LoadXml(std::string_view bytes, const LoadOptions& options) {
  try {
    Impl& impl = EnsureImpl();
    impl.doc.reset();
    if (bytes.size() > options.maxBytes) {
      return Failure(XmlError::kTooLarge, "The XML text of " + std::to_string(bytes.size()) +
                                              " bytes is larger than the limit of " +
                                              std::to_string(options.maxBytes) + " bytes");
    }
    return Parse(impl.doc, bytes, options);
  } catch (const std::bad_alloc&) {
    Clear();
    return Failure(XmlError::kOutOfMemory, "Out of memory while loading the document");
  }
}

XmlStatus Document::LoadXml(std::u16string_view text, const LoadOptions& options) {
  try {
    Impl& impl = EnsureImpl();
    impl.doc.reset();
    if (text.size() > options.maxBytes / 2) {
      return Failure(XmlError::kTooLarge, "The XML text of " + std::to_string(text.size() * 2) +
                                              " bytes is larger than the limit of " +
                                              std::to_string(options.maxBytes) + " bytes");
    }
    if (!text.empty() && text.front() == u'\uFEFF') text.remove_prefix(1);
    const std::string converted = text::Utf16ToUtf8(text);
    return Parse(impl.doc, converted, options);
  } catch (const std::bad_alloc&) {
    Clear();
    return Failure(XmlError::kOutOfMemory, "Out of memory while loading the document");
  }
}

XmlStatus Document::Load(const std::filesystem::path& file, const LoadOptions& options) {
  try {
    Clear();
    fs::FsResult<std::string> bytes = fs::ReadWholeFile(file, options.maxBytes);
    if (!bytes) {
      return Failure(bytes.status.error == EFBIG ? XmlError::kTooLarge : XmlError::kIo,
                     std::move(bytes.status.message), bytes.status.error);
    }
    return LoadXml(bytes.value, options);
  } catch (const std::bad_alloc&) {
    Clear();
    return Failure(XmlError::kOutOfMemory, "Out of memory while loading '" + file.native() + "'");
  }
}

void Document::Clear() noexcept {
  if (impl_) impl_->doc.reset();
}

Node Document::AsNode() const noexcept {
  if (!impl_) return Node();
  return NodeAccess::Make(impl_->doc);
}

Node Document::Root() const noexcept {
  if (!impl_) return Node();
  return NodeAccess::Make(impl_->doc.document_element());
}

std::optional<std::string> Document::DeclaredEncoding() const {
  if (!impl_) return std::nullopt;
  for (pugi::xml_node c = impl_->doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_declaration) return NodeAccess::Make(c).Attribute("encoding");
  }
  return std::nullopt;
}

Node Document::SetDeclaration(std::string_view encoding, std::string_view version) {
  if (!IsVersionText(version) || (!encoding.empty() && !IsEncodingName(encoding))) return Node();
  pugi::xml_document& doc = EnsureImpl().doc;
  for (pugi::xml_node c = doc.first_child(); c;) {
    const pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_declaration) doc.remove_child(c);
    c = next;
  }
  pugi::xml_node declaration = doc.prepend_child(pugi::node_declaration);
  if (!declaration) return Node();
  bool ok = declaration.append_attribute("version").set_value(version.data(), version.size());
  if (ok && !encoding.empty()) {
    ok = declaration.append_attribute("encoding").set_value(encoding.data(), encoding.size());
  }
  if (!ok) {
    doc.remove_child(declaration);
    return Node();
  }
  return NodeAccess::Make(declaration);
}

std::string Document::Xml(const SaveOptions& options) const {
  std::string out;
  if (impl_) AppendXml(out, impl_->doc, options);
  return out;
}

XmlStatus Document::Save(const std::filesystem::path& file, const SaveOptions& options,
                         const fs::AtomicWriteOptions& writeOptions) const {
  try {
    const fs::FsStatus written = fs::WriteFileAtomic(file, Xml(options), writeOptions);
    if (!written) return Failure(XmlError::kIo, written.message, written.error);
    return {};
  } catch (const std::bad_alloc&) {
    return Failure(XmlError::kOutOfMemory, "Out of memory while writing '" + file.native() + "'");
  }
}

}  // namespace platform::xml
