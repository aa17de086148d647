#include "core/records/params/QVSurfaceDef.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/base/QVLogFile.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/xml/Escape.h"
#include "platform/xml/Node.h"

namespace pt = platform::text;
namespace px = platform::xml;

namespace {

bool IsUtf8(std::string_view bytes) {
  return pt::Utf16ToUtf8(pt::Utf8ToUtf16(bytes)) == bytes;
}

// The file's narrow bytes as UTF-16: UTF-8 where they are valid UTF-8, else
// byte for byte as Latin-1 (names in files written on other systems), never
// refused.
std::u16string NarrowToUtf16(std::string_view bytes) {
  if (IsUtf8(bytes)) return pt::Utf8ToUtf16(bytes);
  std::u16string wide;
  wide.reserve(bytes.size());
  for (const char c : bytes) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

// The same for narrow fields: our narrow text is UTF-8.
std::string NarrowToUtf8(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  return pt::Utf16ToUtf8(NarrowToUtf16(bytes));
}

// The text inside CDATA sections: a "]]>" would end the section early, so
// it is split across two sections, which every reader joins again.
std::string CDataBody(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", from)) {
    out.append(text.substr(from, at - from));
    out += "]]]]><![CDATA[>";
    from = at + 3;
  }
  out.append(text.substr(from));
  return out;
}

std::string DescribeElement(const SQVLogicalDisplay& d) {
  return d.name[0] != '\0' ? "\"" + std::string(pt::TextOf(d.name)) + "\"" : std::string("without a name");
}

int32_t Refuse(SQVLogicalDisplay* display, const char* why) {
  LogPrintf(0, 2, "Surface definition: logicalDisplay element %s refused: %s.", DescribeElement(*display).c_str(),
            why);
  display->Reset();
  return -1;
}

// A member from a display element.
void ReadMember(SQVLogicalDisplayMember& m, px::Node e, const SQVLogicalDisplay& owner) {
  m.Init();
  m.iRow = e.AttributeInt32("iRow").value_or(-1);
  m.iCol = e.AttributeInt32("iCol").value_or(-1);
  if (std::optional<std::string> core = e.Attribute("core")) pt::CopyText(m.core, NarrowToUtf8(*core));
  if (std::optional<std::string> hw = e.Attribute("hwID")) {
    // A hardware id that does not fit would be another display's: the
    // field stays empty, as for any text longer than its field.
    if (pt::CopyText(m.hwID, NarrowToUtf16(*hw)).truncated) {
      std::memset(m.hwID, 0, sizeof m.hwID);
      LogPrintf(0, 1, "Surface definition: logicalDisplay %s: a member's hwID is longer than %i characters and is "
                "not taken.", DescribeElement(owner).c_str(), kQVLogicalIdChars - 1);
    }
  }
  m.posX = e.AttributeInt32("posX").value_or(0);
  m.posY = e.AttributeInt32("posY").value_or(0);
  m.sizeX = e.AttributeInt32("sizeX").value_or(0);
  m.sizeY = e.AttributeInt32("sizeY").value_or(0);
  const std::string info = e.Text();
  if (!info.empty()) pt::CopyText(m.strInfo, NarrowToUtf8(info));
}

bool IsWritable(const SQVLogicalDisplay& d) {
  if (d.name[0] == '\0' || d.idString[0] == u'\0' || d.rows <= 0 || d.cols <= 0) return false;
  // One without a valid member would be written without display elements,
  // which the reader refuses, and with it the whole file.
  for (const SQVLogicalDisplayMember& m : d.members) {
    if (m.IsValid() == 1) return true;
  }
  return false;
}

void AppendDisplay(std::string& text, const SQVLogicalDisplay& d) {
  using px::EscapeAttributeText;
  pt::AppendFormat(text,
                   "  <logicalDisplay bAvailable=\"%.1i\" name=\"%s\" idString=\"%s\" >\n"
                   "    <topology rows=\"%.1i\" cols=\"%.1i\" />\n",
                   d.bAvailable, EscapeAttributeText(pt::TextOf(d.name)).c_str(),
                   EscapeAttributeText(pt::TextOf(d.idString)).c_str(), d.rows, d.cols);
  for (const SQVLogicalDisplayMember& m : d.members) {
    if (m.IsValid() != 1) continue;
    pt::AppendFormat(text, "    <display iRow=\"%.1i\" iCol=\"%.1i\"", m.iRow, m.iCol);
    if (m.sizeX > 0 && m.sizeY > 0) {
      pt::AppendFormat(text, " posX=\"%.1i\" posY=\"%.1i\" sizeX=\"%.1i\" sizeY=\"%.1i\"", m.posX, m.posY, m.sizeX,
                       m.sizeY);
    }
    if (m.hwID[0] != u'\0') pt::AppendFormat(text, " hwID=\"%s\"", EscapeAttributeText(pt::TextOf(m.hwID)).c_str());
    if (m.strInfo[0] != '\0') {
      pt::AppendFormat(text, " core=\"%s\" ><![CDATA[%s]]></display>\n", EscapeAttributeText(pt::TextOf(m.core)).c_str(),
                       CDataBody(pt::TextOf(m.strInfo)).c_str());
    } else {
      pt::AppendFormat(text, " core=\"%s\" />\n", EscapeAttributeText(pt::TextOf(m.core)).c_str());
    }
  }
  text += "  </logicalDisplay>\n\n";
}

}  // namespace

int32_t SQVSurfaceDef::Assign(const SQVSurfaceDef& source) noexcept {
  if (&source == this) return 1;
  if (!list.Assign(source.list)) {
    list.Clear();
    bLoaded = 0;
    return 0;
  }
  bLoaded = source.bLoaded;
  return 1;
}

int32_t QVReadLogicalDisplayXml(SQVLogicalDisplay* display, px::Node node) {
  if (display == nullptr || node.IsNull()) return 0;
  display->Reset();

  const std::optional<std::string> name = node.Attribute("name");
  if (!name || name->empty()) return Refuse(display, "it has no name");
  if (pt::CopyText(display->name, NarrowToUtf8(*name)).truncated) {
    return Refuse(display, "its name is longer than 71 bytes");
  }
  const std::optional<std::string> id = node.Attribute("idString");
  if (!id || id->empty()) return Refuse(display, "it has no idString");
  if (pt::CopyText(display->idString, NarrowToUtf16(*id)).truncated) {
    return Refuse(display, "its idString is longer than 259 characters");
  }
  display->bAvailable = node.AttributeInt32("bAvailable").value_or(1) > 0 ? 1 : 0;

  const px::Node topology = node.FirstChildElement("topology");
  if (topology.IsNull()) return Refuse(display, "it has no topology element");
  display->rows = topology.AttributeInt32("rows").value_or(0);
  display->cols = topology.AttributeInt32("cols").value_or(0);

  uint64_t count = 0;
  for (px::Node e : node.ChildElements("display")) {
    (void)e;
    ++count;
  }
  if (count == 0) return Refuse(display, "it has no display element");
  if (display->members.SetCapacity(count + 5, false) != 1) return Refuse(display, "out of memory");

  int32_t position = 0;
  for (px::Node e : node.ChildElements("display")) {
    SQVLogicalDisplayMember member;
    ReadMember(member, e, *display);
    if (member.IsValid() != 1) {
      const std::string why = pt::Format(
          "its display element %i is not a valid member (it needs iRow and iCol, a core or an hwID, and a size)",
          position);
      return Refuse(display, why.c_str());
    }
    // A member that cannot be appended is dropped.
    display->members.Append(&member);
    ++position;
  }
  return display->IsValid();
}

void QVAppendSurfaceDefHeader(std::string& text) {
  pt::AppendFormat(text,
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n"
                   "  <File version=\"1.0.0\" build=\"%.1u\"/>\n\n",
                   kQVSurfaceDefBuild);
}

void QVAppendSurfaceDefClosing(std::string& text) { text += "</Qelvar>\n"; }

int32_t QVWriteLogicalDisplaysXml(const SQVLogicalDisplayList& list, std::string& text, bool header,
                                  bool closing) noexcept {
  try {
    if (header) {
      text.clear();
      QVAppendSurfaceDefHeader(text);
    }
    for (const SQVLogicalDisplay* d = list.first; d != nullptr; d = d->next) {
      if (IsWritable(*d)) AppendDisplay(text, *d);
    }
    if (closing) QVAppendSurfaceDefClosing(text);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}
