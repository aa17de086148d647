#pragma once
// How a document or a node is written out as text.
//
// The default is the DOM's "xml" form: no indentation and no line ends at
// all, `<a/>` for an element without children, attributes in double quotes in
// the order they were set. Line ends appear only where an option asks for
// them, and then only between markup: the bytes of text content are never
// changed (an LF inside a text stays one LF whatever lineEnd says).
//
// Escaping, so that every text and attribute value reads back unchanged:
//   text:       & < > as entities; CR and the other control characters
//               except TAB and LF as character references (a bare CR would
//               come back as LF); an element whose whole content is
//               whitespace starts it with a character reference (a reader
//               that skips whitespace-only text would drop it); whitespace
//               between elements is layout and reads back only where the
//               reader preserves whitespace
//   attributes: & < > " as entities; TAB, LF, CR and the other control
//               characters as character references (bare ones would come
//               back as spaces)
//   CDATA:      a "]]>" inside is split over two sections; a CR goes
//               between two sections as a character reference
// Control characters other than TAB, LF and CR are not allowed in XML 1.0;
// they are written as references so that this layer reads them back, but
// other parsers may refuse such a document.

#include <cstdint>
#include <string>

namespace platform::xml {

enum class LineEnd : int32_t {
  kLf = 0,
  kCrLf,  // for formats kept as Windows text files
};

struct SaveOptions {
  // Elements whose children are all markup (no text, no CDATA) get each
  // child on its own line, indented by `indentText` per level (at most
  // kMaxIndentLevels levels; deeper ones keep that indentation). Elements
  // with text keep their content on one line as it is. Implies
  // lineAfterTopLevel.
  bool indent = false;
  std::string indentText = "\t";
  // A line end after every node at document level (declaration, comments,
  // the root element), so the declaration stands on its own line and the
  // output ends with a line end.
  bool lineAfterTopLevel = false;
  LineEnd lineEnd = LineEnd::kLf;

  static constexpr int32_t kMaxIndentLevels = 64;
};

}  // namespace platform::xml
