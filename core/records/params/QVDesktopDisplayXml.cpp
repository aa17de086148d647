// The DesktopDisplay element: the DOM reader and writer, the text form the
// surface definition file is written in, and the list reader of the
// DesktopDisplayParam element.

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDesktopDisplayList.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/xml/Escape.h"
#include "platform/xml/Node.h"

namespace pt = platform::text;
namespace px = platform::xml;

namespace {

constexpr const char* kApiNames[] = {"unspecific", "nv", "ati", "dwm", "unknown"};
// The reader matches only these; "unknown" reads as 0 like any other text.
constexpr int kApiNamesRead = 4;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Narrow bytes as UTF-16: UTF-8 when they are valid UTF-8, else byte for
// byte as Latin-1 (names in files written by the Windows product).
std::u16string NarrowToUtf16(std::string_view bytes) {
  std::u16string wide = pt::Utf8ToUtf16(bytes);
  if (pt::Utf16ToUtf8(wide) == bytes) return wide;
  wide.clear();
  for (char c : bytes) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::optional<std::u16string> WideAttribute(px::Node node, std::string_view name) {
  std::optional<std::string> value = node.Attribute(name);
  if (!value) return std::nullopt;
  return NarrowToUtf16(*value);
}

// Narrow fields are cut to their capacity.
template <size_t N>
void ReadNarrow(px::Node node, std::string_view name, char (&field)[N]) {
  if (std::optional<std::string> value = node.Attribute(name)) pt::CopyText(field, std::string_view(*value));
}

const char* ApiName(int32_t tAPI) {
  return tAPI >= 0 && tAPI <= kQVGridApiUnknown ? kApiNames[tAPI] : nullptr;
}

}  // namespace

int SQVDesktopDisplay::ReadXml(px::Node node) noexcept {
  if (!node) return 0;
  Clear();
  if (std::optional<std::u16string> v = WideAttribute(node, "name")) pt::CopyText(name, std::u16string_view(*v));
  ReadNarrow(node, "core", core);
  QVSanitizeFileNameW(name);
  posX = node.AttributeInt32("posX").value_or(0);
  posY = node.AttributeInt32("posY").value_or(0);
  const std::optional<int32_t> width = node.AttributeInt32("sizeX");
  const std::optional<int32_t> height = node.AttributeInt32("sizeY");
  if (!width || !height || *width < 1 || *height < 1) {
    Clear();
    return 0;
  }
  sizeX = *width;
  sizeY = *height;
  rows = node.AttributeUInt32("rows").value_or(0);
  cols = node.AttributeUInt32("cols").value_or(0);
  if (rows == 0) rows = 1;
  if (cols == 0) cols = 1;
  rotation = node.AttributeInt32("rotation").value_or(-1);
  if (MakeParts() != 1) {
    Clear();
    return -1;
  }
  MakeIdent();

  if (px::Node grid = node.FirstChildElement("GridIdent")) {
    ReadNarrow(grid, "strOSDispID", gridIdent.strOSDispID);
    gridIdent.gridDisplayID = grid.AttributeUInt32("gridDisplayID").value_or(gridIdent.gridDisplayID);
    if (std::optional<std::string> api = grid.Attribute("tAPI")) {
      gridIdent.tAPI = 0;
      for (int i = 0; i < kApiNamesRead; ++i) {
        if (SameIgnoringCase(*api, kApiNames[i])) {
          gridIdent.tAPI = i;
          break;
        }
      }
    }
    gridIdent.rotateGrid = grid.AttributeInt32("rotateGrid").value_or(gridIdent.rotateGrid);
    gridIdent.rotateDisplay = grid.AttributeInt32("rotateDisplay").value_or(gridIdent.rotateDisplay);
    gridIdent.qRowConf = grid.AttributeUInt32("qRowConf").value_or(gridIdent.qRowConf);
    gridIdent.qColConf = grid.AttributeUInt32("qColConf").value_or(gridIdent.qColConf);
    gridIdent.dispW = grid.AttributeUInt32("dispW").value_or(gridIdent.dispW);
    gridIdent.dispH = grid.AttributeUInt32("dispH").value_or(gridIdent.dispH);
  }

  for (px::Node p : node.ChildElements("Part")) {
    const int32_t row = p.AttributeInt32("iRow").value_or(-1);
    const int32_t col = p.AttributeInt32("iCol").value_or(-1);
    SQVDesktopDisplayPart* part = PartAt(row, col);
    if (part == nullptr) continue;
    if (std::optional<std::u16string> v = WideAttribute(p, "name")) pt::CopyText(part->name, std::u16string_view(*v));
    // A hardware id that does not fit would be a different id: the one
    // MakeParts built stays.
    if (std::optional<std::u16string> v = WideAttribute(p, "hwID"); v && v->size() < kQVDesktopIdChars) {
      pt::CopyText(part->hwID, std::u16string_view(*v));
    }
    QVSanitizeFileNameW(part->name);
  }
  return 1;
}

int SQVDesktopDisplay::WriteXml(px::Node parent) const noexcept {
  if (!parent) return 0;
  px::Node e = parent.AppendElement("DesktopDisplay");
  if (!e) return -1;
  bool ok = e.SetAttributeUtf16("name", pt::TextOf(name)) && e.SetAttribute("core", pt::TextOf(core)) &&
            e.SetAttributeInt32("posX", posX) && e.SetAttributeInt32("posY", posY) &&
            e.SetAttributeInt32("sizeX", sizeX) && e.SetAttributeInt32("sizeY", sizeY) &&
            e.SetAttributeUInt32("rows", rows) && e.SetAttributeUInt32("cols", cols) &&
            e.SetAttributeInt32("rotation", rotation);
  if (!ok) return -1;
  px::Node g = e.AppendElement("GridIdent");
  if (!g) return -1;
  ok = g.SetAttribute("strOSDispID", pt::TextOf(gridIdent.strOSDispID)) &&
       g.SetAttributeUInt32("gridDisplayID", gridIdent.gridDisplayID);
  if (ok && ApiName(gridIdent.tAPI) != nullptr) ok = g.SetAttribute("tAPI", ApiName(gridIdent.tAPI));
  ok = ok && g.SetAttributeInt32("rotateGrid", gridIdent.rotateGrid) &&
       g.SetAttributeInt32("rotateDisplay", gridIdent.rotateDisplay) &&
       g.SetAttributeUInt32("qRowConf", gridIdent.qRowConf) && g.SetAttributeUInt32("qColConf", gridIdent.qColConf) &&
       g.SetAttributeUInt32("dispW", gridIdent.dispW) && g.SetAttributeUInt32("dispH", gridIdent.dispH);
  if (!ok) return -1;
  for (const SQVDesktopDisplayPart& part : parts) {
    px::Node p = e.AppendElement("Part");
    if (!p || !p.SetAttributeUInt32("iRow", static_cast<uint32_t>(part.iRow)) ||
        !p.SetAttributeUInt32("iCol", static_cast<uint32_t>(part.iCol)) ||
        !p.SetAttributeUtf16("name", pt::TextOf(part.name)) || !p.SetAttributeUtf16("hwID", pt::TextOf(part.hwID))) {
      return -1;
    }
  }
  return 1;
}

void SQVDesktopDisplay::AppendText(std::string& out) const {
  // Every value is escaped: one quote, ampersand or angle bracket in a name
  // would otherwise make the whole file unreadable.
  using px::EscapeAttribute;
  pt::AppendFormat(out,
                   "  <DesktopDisplay name=\"%s\" core=\"%s\" posX=\"%.1i\" posY=\"%.1i\" sizeX=\"%.1i\" "
                   "sizeY=\"%.1i\" rows=\"%.1u\" cols=\"%.1u\" rotation=\"%.1i\" >\n",
                   EscapeAttribute(pt::TextOf(name)).c_str(), EscapeAttribute(pt::TextOf(core)).c_str(), posX, posY,
                   sizeX, sizeY, rows, cols, rotation);
  const char* api = ApiName(gridIdent.tAPI);
  pt::AppendFormat(out,
                   "    <GridIdent strOSDispID=\"%s\" gridDisplayID=\"%.1u\" tAPI=\"%s\" rotateGrid=\"%.1i\" "
                   "rotateDisplay=\"%.1i\" qRowConf=\"%.1u\" qColConf=\"%.1u\" dispW=\"%.1u\" dispH=\"%.1u\" />\n",
                   EscapeAttribute(pt::TextOf(gridIdent.strOSDispID)).c_str(), gridIdent.gridDisplayID,
                   api != nullptr ? api : "", gridIdent.rotateGrid, gridIdent.rotateDisplay, gridIdent.qRowConf,
                   gridIdent.qColConf, gridIdent.dispW, gridIdent.dispH);
  for (const SQVDesktopDisplayPart& part : parts) {
    pt::AppendFormat(out, "    <Part iRow=\"%.1u\" iCol=\"%.1u\" name=\"%s\" hwID=\"%s\"/>\n",
                     static_cast<uint32_t>(part.iRow), static_cast<uint32_t>(part.iCol),
                     EscapeAttribute(pt::TextOf(part.name)).c_str(), EscapeAttribute(pt::TextOf(part.hwID)).c_str());
  }
  out += "  </DesktopDisplay>\n\n";
}

int SQVDesktopDisplayParam::ReadXml(px::Node node) noexcept {
  if (!node) return 0;
  FreeDesktopDisplayList(&list);
  SQVDesktopDisplay* d = nullptr;
  for (px::Node e : node.ChildElements("DesktopDisplay")) {
    if (d == nullptr) d = SQVDesktopDisplay::New();
    if (d == nullptr) {
      FreeDesktopDisplayList(&list);
      return -1;
    }
    const int result = d->ReadXml(e);
    if (result == 1) {
      list.Append(d);
      d = nullptr;
    } else if (result != 0) {
      DeleteDesktopDisplay(d);
      FreeDesktopDisplayList(&list);
      return -1;
    }
  }
  DeleteDesktopDisplay(d);
  list.cursor = list.first;
  return 1;
}
