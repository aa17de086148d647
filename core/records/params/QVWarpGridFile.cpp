// The WarpGrid text file. The writer produces the text itself, byte for byte
// as the other systems that read these files expect it (CR LF line ends, the
// doubled blanks, no line end after the last tag); the reader goes through
// the XML layer and takes any layout with the same elements and attributes.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/params/QVWarpGrid.h"
#include "core/records/params/QVWarpGridInternal.h"
#include "platform/fs/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/xml/Document.h"

using platform::text::AppendFormat;
using platform::xml::Node;

namespace {

// Bytes of one VCPoint block, give or take the signs and digits.
constexpr size_t kPointTextSize = 330;

void AppendHeader(std::string& text, const SQVWarpGrid& grid) {
  AppendFormat(text, "<?xml version=\"1.0\"?>\r\n");
  AppendFormat(text,
               "<WarpGrid version=\"1.0\"  width=\"%u\" height=\"%u\"  topology=\"%i\" interpolate=\"%i\" "
               "extrapolate=\"%i\" \r\n",
               grid.qPtCols, grid.qPtRows, grid.tPtTopo, grid.tPtInterpolate, grid.tPtExtrapolate);
  AppendFormat(text,
               " bKeepRatio=\"%i\" bCWOrientate=\"%i\" bDummyVC=\"%i\" bAsGUIDefault=\"%i\" "
               "bPrjAlignedWS=\"%i\" bVolatileState=\"%i\" \r\n",
               grid.bKeepRatio, grid.bCWOrientate, grid.bDummyVC, grid.bAsGUIDefault, grid.bPrjAlignedWS,
               grid.bVolatileState);
  AppendFormat(text, " viewRatio=\"%1.9f\" prjRatio=\"%1.9f\" >\r\n", static_cast<double>(grid.viewRatio),
               static_cast<double>(grid.prjRatio));
}

void AppendPoint(std::string& text, const SQVVCPoint& p) {
  AppendFormat(text,
               "  <VCPoint fUse=\"%i\" fPos=\"%i\" >\r\n"
               "    <Position X=\"%1.9f\" Y=\"%1.9f\" Z=\"%1.9f\" />\r\n"
               "    <Texture  X=\"%1.9f\" Y=\"%1.9f\" Z=\"%1.9f\" />\r\n"
               "    <TangenteX distance=\"%1.9f\" degree=\"%1.9f\" />\r\n"
               "    <TangenteY distance=\"%1.9f\" degree=\"%1.9f\" />\r\n"
               "  </VCPoint>\r\n",
               p.fUse, p.fPos, static_cast<double>(p.Position.X), static_cast<double>(p.Position.Y),
               static_cast<double>(p.Position.Z), static_cast<double>(p.Texture.X),
               static_cast<double>(p.Texture.Y), static_cast<double>(p.Texture.Z),
               static_cast<double>(p.TangenteX.distance), static_cast<double>(p.TangenteX.degree),
               static_cast<double>(p.TangenteY.distance), static_cast<double>(p.TangenteY.degree));
}

// A number attribute, read as a double and stored as float; a missing or
// unconvertible one leaves the field.
void ReadFloat(const Node& node, std::string_view name, float& field) {
  if (const std::optional<double> v = node.AttributeDouble(name)) field = static_cast<float>(*v);
}

void ReadInt(const Node& node, std::string_view name, int32_t& field) {
  if (const std::optional<int32_t> v = node.AttributeInt32(name)) field = *v;
}

void ReadFlag(const Node& node, std::string_view name, int32_t& field) {
  if (const std::optional<int32_t> v = node.AttributeInt32(name)) field = *v != 0 ? 1 : 0;
}

void ReadPoint(const Node& element, SQVVCPoint& p) {
  ReadInt(element, "fUse", p.fUse);
  ReadInt(element, "fPos", p.fPos);
  if (const Node n = element.FirstChildElement("Position")) {
    ReadFloat(n, "X", p.Position.X);
    ReadFloat(n, "Y", p.Position.Y);
    ReadFloat(n, "Z", p.Position.Z);
  }
  if (const Node n = element.FirstChildElement("Texture")) {
    ReadFloat(n, "X", p.Texture.X);
    ReadFloat(n, "Y", p.Texture.Y);
    ReadFloat(n, "Z", p.Texture.Z);
  }
  if (const Node n = element.FirstChildElement("TangenteX")) {
    ReadFloat(n, "distance", p.TangenteX.distance);
    ReadFloat(n, "degree", p.TangenteX.degree);
  }
  if (const Node n = element.FirstChildElement("TangenteY")) {
    ReadFloat(n, "distance", p.TangenteY.distance);
    ReadFloat(n, "degree", p.TangenteY.degree);
  }
}

}  // namespace

int SQVWarpGrid::WriteFile(const char* fileName) const noexcept {
  if (fileName == nullptr || *fileName == '\0') return 0;
  try {
    std::string text;
    text.reserve(1024 + points.count * kPointTextSize);
    AppendHeader(text, *this);
    for (const SQVVCPoint& p : points) AppendPoint(text, p);
    text += "</WarpGrid>";
    return platform::fs::WriteFileAtomic(fileName, text).Ok() ? 1 : 0;
  } catch (const std::exception&) {
    // Without memory for the text nothing was written.
    return 0;
  }
}

int SQVWarpGrid::ReadFile(const char* fileName) noexcept {
  if (fileName == nullptr || *fileName == '\0') return 0;
  try {
    platform::xml::Document document;
    if (!document.Load(fileName).Ok()) return -1;
    const Node root = document.SelectSingleNode("WarpGrid");
    if (!root) return 1;
    Clear();
    if (const std::optional<uint32_t> v = root.AttributeUInt32("width")) qPtCols = *v;
    if (const std::optional<uint32_t> v = root.AttributeUInt32("height")) qPtRows = *v;
    ReadInt(root, "topology", tPtTopo);
    ReadInt(root, "interpolate", tPtInterpolate);
    ReadInt(root, "extrapolate", tPtExtrapolate);
    ReadFlag(root, "bKeepRatio", bKeepRatio);
    ReadFlag(root, "bCWOrientate", bCWOrientate);
    ReadFlag(root, "bDummyVC", bDummyVC);
    ReadFlag(root, "bAsGUIDefault", bAsGUIDefault);
    ReadFlag(root, "bPrjAlignedWS", bPrjAlignedWS);
    ReadFlag(root, "bVolatileState", bVolatileState);
    ReadFloat(root, "viewRatio", viewRatio);
    ReadFloat(root, "prjRatio", prjRatio);

    uint64_t elements = 0;
    for (const Node n : root.ChildElements("VCPoint")) {
      (void)n;
      ++elements;
    }
    // In 64 bits: two 32-bit sizes can multiply past any count.
    const uint64_t expected = uint64_t{qPtCols} * qPtRows;
    if (elements == 0 || expected != elements || qv_grid::GrowPoints(*this, expected) != 1) return 1;
    uint64_t i = 0;
    for (const Node n : root.ChildElements("VCPoint")) {
      // Fields the file leaves out are those of a new point, not what a
      // reused buffer held before.
      SQVVCPoint& p = points[i++];
      p = SQVVCPoint{};
      ReadPoint(n, p);
    }
    return 1;
  } catch (const std::exception&) {
    // Out of memory while building the document or the points.
    return -1;
  }
}
