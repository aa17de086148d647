// The serialiser. pugixml has its own, but its output differs from the
// DOM's in details the files depend on (`<a />` for an empty element, no
// CR LF line ends, a CR in text written bare), so the markup is written
// here. The walk is iterative: a deep document cannot exhaust the stack.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/Internal.h"

namespace platform::xml {
namespace {

void AppendCharReference(std::string& out, unsigned char c) {
  out += "&#";
  if (c >= 10) out += static_cast<char>('0' + c / 10);
  out += static_cast<char>('0' + c % 10);
  out += ';';
}

// Bytes that need a reference or entity: in text & < > and the control
// characters but TAB and LF; in attributes also " and every control
// character (whitespace would read back as a space).
struct EscapeTable {
  bool text[256] = {};
  bool attribute[256] = {};

  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) {
      text[c] = c != '\t' && c != '\n';
      attribute[c] = true;
    }
    for (unsigned char c : {'&', '<', '>'}) text[c] = attribute[c] = true;
    attribute[static_cast<unsigned char>('"')] = true;
  }
};
constexpr EscapeTable kEscape;

// Escapes what the parser would otherwise read differently; everything else,
// bytes 0x80 and above included, is copied unchanged.
void AppendEscaped(std::string& out, const char* text, bool attribute) {
  const bool* special = attribute ? kEscape.attribute : kEscape.text;
  for (;;) {
    const char* plain = text;
    while (*text != '\0' && !special[static_cast<unsigned char>(*text)]) ++text;
    out.append(plain, static_cast<size_t>(text - plain));
    const auto c = static_cast<unsigned char>(*text);
    switch (c) {
      case '\0':
        return;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        AppendCharReference(out, c);
        break;
    }
    ++text;
  }
}

void AppendCData(std::string& out, std::string_view text) {
  // Inside a section nothing can be escaped. "]]>" would end it: the section
  // is closed after "]]" and a new one starts with ">". A CR would read back
  // as LF: it goes between two sections as a character reference.
  out += "<![CDATA[";
  size_t plainStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.append(text.data() + plainStart, i - plainStart);
      out += "]]>&#13;<![CDATA[";
      plainStart = i + 1;
    } else if (text.compare(i, 3, "]]>") == 0) {
      out.append(text.data() + plainStart, i + 2 - plainStart);
      out += "]]><![CDATA[";
      plainStart = i + 2;
      ++i;
    }
  }
  out.append(text.data() + plainStart, text.size() - plainStart);
  out += "]]>";
}

void AppendAttributes(std::string& out, pugi::xml_node node) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    AppendEscaped(out, a.value(), true);
    out += '"';
  }
}

// Everything but an element's own tags.
void AppendLeaf(std::string& out, pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_pcdata: {
      // An element whose whole content is whitespace would read back empty
      // from a reader that skips whitespace-only text (ours by default); a
      // reference to its first character keeps it. Whitespace between
      // elements is layout and is written as it is.
      const char* text = node.value();
      if (*text != '\0' && !node.previous_sibling() && !node.next_sibling() &&
          std::strspn(text, " \t\n\r") == std::strlen(text)) {
        AppendCharReference(out, static_cast<unsigned char>(*text));
        ++text;
      }
      AppendEscaped(out, text, false);
      break;
    }
    case pugi::node_cdata:
      AppendCData(out, node.value());
      break;
    case pugi::node_comment:
      out += "<!--";
      out += node.value();
      out += "-->";
      break;
    case pugi::node_pi:
      out += "<?";
      out += node.name();
      if (*node.value() != '\0') {
        out += ' ';
        out += node.value();
      }
      out += "?>";
      break;
    case pugi::node_declaration:
      out += "<?xml";
      AppendAttributes(out, node);
      out += "?>";
      break;
    case pugi::node_doctype:
      out += "<!DOCTYPE ";
      out += node.value();
      out += '>';
      break;
    default:
      break;
  }
}

class TreeWriter {
 public:
  TreeWriter(std::string& out, const SaveOptions& options) : out_(out), options_(options) {}

  void Write(pugi::xml_node top) {
    if (top.type() == pugi::node_document) {
      const bool breakLines = options_.indent || options_.lineAfterTopLevel;
      for (pugi::xml_node child = top.first_child(); child; child = child.next_sibling()) {
        WriteTree(child);
        if (breakLines) LineEnd();
      }
      return;
    }
    WriteTree(top);
  }

 private:
  void LineEnd() { out_ += options_.lineEnd == LineEnd::kCrLf ? "\r\n" : "\n"; }

  void Indent(size_t depth) {
    const size_t levels = std::min<size_t>(depth, SaveOptions::kMaxIndentLevels);
    while (indent_.size() < levels * options_.indentText.size()) indent_ += options_.indentText;
    out_.append(indent_, 0, levels * options_.indentText.size());
  }

  // Children go on their own lines only where no text is among them, so
  // indentation never adds whitespace to text content.
  bool Pretty(pugi::xml_node element) const {
    if (!options_.indent) return false;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return false;
    }
    return true;
  }

  void Break(size_t depth) {
    LineEnd();
    Indent(depth);
  }

  void WriteTree(pugi::xml_node top) {
    // pretty_[d] tells whether the children at depth d + 1 are laid out on
    // lines of their own.
    pretty_.clear();
    pugi::xml_node node = top;
    for (;;) {
      if (node.type() == pugi::node_element) {
        out_ += '<';
        out_ += node.name();
        AppendAttributes(out_, node);
        if (node.first_child()) {
          out_ += '>';
          pretty_.push_back(Pretty(node));
          node = node.first_child();
          if (pretty_.back()) Break(pretty_.size());
          continue;
        }
        out_ += "/>";
      } else {
        AppendLeaf(out_, node);
      }
      // Close every element whose last child is done, then go on with the
      // next sibling.
      while (node != top && !node.next_sibling()) {
        node = node.parent();
        const bool pretty = pretty_.back();
        pretty_.pop_back();
        if (pretty) Break(pretty_.size());
        out_ += "</";
        out_ += node.name();
        out_ += '>';
      }
      if (node == top) return;
      node = node.next_sibling();
      if (pretty_.back()) Break(pretty_.size());
    }
  }

  std::string& out_;
  const SaveOptions& options_;
  std::vector<bool> pretty_;
  std::string indent_;  // indentText repeated, grown on demand
};

}  // namespace

void AppendXml(std::string& out, pugi::xml_node node, const SaveOptions& options) {
  if (!node) return;
  TreeWriter(out, options).Write(node);
}

}  // namespace platform::xml
