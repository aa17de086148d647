// The display calibration inside its ScatterCalib element, and its size in
// the binary calibration stream.

#include <optional>
#include <string>
#include <string_view>

#include "core/records/params/QVDisplayCalib.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/sync/QVClock.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

constexpr std::string_view kPrjTopo = "_lPrjTopo";
constexpr std::string_view kSurfArea = "surfArea";
constexpr std::string_view kCalibBmp = "_CalibBmp";
constexpr std::string_view kOverlapContourSet = "OverlapContourSet";
constexpr std::string_view kBlacklevelContourSet = "BlacklevelContourSet";

std::string TopologyName(int k) { return "TP" + std::to_string(k); }

// A present attribute that converts replaces the field; anything else keeps it.
void ReadInt(Node element, std::string_view name, int32_t& field) {
  field = element.AttributeInt32(name).value_or(field);
}

bool WriteArea(Node element, const SQVSurfaceArea& a) {
  return element.SetAttributeInt32("fSurfacePos", a.fSurfacePos) &&
         element.SetAttributeInt32("vOrigin0", a.vOrigin0) && element.SetAttributeInt32("vOrigin1", a.vOrigin1) &&
         element.SetAttributeInt32("vOrigin2", a.vOrigin2) &&
         element.SetAttributeInt32("vDiagonal0", a.vDiagonal0) &&
         element.SetAttributeInt32("vDiagonal1", a.vDiagonal1) &&
         element.SetAttributeInt32("vDiagonal2", a.vDiagonal2);
}

void ReadArea(Node element, SQVSurfaceArea& a) {
  ReadInt(element, "fSurfacePos", a.fSurfacePos);
  ReadInt(element, "vOrigin0", a.vOrigin0);
  ReadInt(element, "vOrigin1", a.vOrigin1);
  ReadInt(element, "vOrigin2", a.vOrigin2);
  ReadInt(element, "vDiagonal0", a.vDiagonal0);
  ReadInt(element, "vDiagonal1", a.vDiagonal1);
  ReadInt(element, "vDiagonal2", a.vDiagonal2);
}

}  // namespace

int SQVDisplayCalib::WriteXml(Node element, SQVXmlBinaryWriter* writer) const {
  if (!element.IsElement() || writer == nullptr) return 0;
  Node topo = element.AppendElement(kPrjTopo);
  if (!topo) return -1;
  for (int k = 0; k < kQVPrjTopologyValues; ++k) {
    if (!topo.SetAttributeFloat(TopologyName(k), topology.TP[k])) return -1;
  }
  if (!topo.SetAttributeInt32("nSurAreas", static_cast<int32_t>(topology.surfAreas.count))) return -1;
  for (const SQVSurfaceArea& area : topology.surfAreas) {
    Node child = element.AppendElement(kSurfArea);
    if (!child || !WriteArea(child, area)) return -1;
  }
  Node bitmap = element.AppendElement(kCalibBmp);
  if (!bitmap || CalibBmp.WriteXml(bitmap, writer) != 1) return -1;
  Node overlap = element.AppendElement(kOverlapContourSet);
  if (!overlap || OverlapContourSet.WriteXml(overlap) != 1) return -1;
  Node blacklevel = element.AppendElement(kBlacklevelContourSet);
  if (!blacklevel || BlacklevelContourSet.WriteXml(blacklevel) != 1) return -1;
  return 1;
}

int SQVDisplayCalib::ReadXml(Node element, const SQVScatterCalibInfo& summary, const SQVXmlBinaryBlockMap& map,
                             const int32_t* fileVersion) {
  if (!element.IsElement()) return 0;
  uid = QVGetTime100ns();
  tScatterCorr = summary.tScatterCorr;
  measuredPrimColor = summary.measuredPrimColor;
  primColor = summary.primColor;
  topLevelPrimColor = summary.topLevelPrimColor;
  dstPrjInfo = summary.dstPrjInfo;
  srcPrjInfo = summary.srcPrjInfo;
  tileID = summary.tileID;
  for (int i = 0; i < 4; ++i) extAdjust[i] = summary.extAdjust[i];

  // Every value the writer stored comes back; one that is missing or does
  // not convert keeps its value.
  if (const Node topo = element.FirstChildElement(kPrjTopo)) {
    for (int k = 0; k < kQVPrjTopologyValues; ++k) {
      topology.TP[k] = topo.AttributeFloat(TopologyName(k)).value_or(topology.TP[k]);
    }
  }
  // The count is that of the elements; nSurAreas is not trusted. New slots
  // start zeroed, so a missing attribute reads as 0.
  uint64_t areas = 0;
  for (Node child : element.ChildElements(kSurfArea)) {
    (void)child;
    ++areas;
  }
  topology.surfAreas.Clear();
  if (areas > 0) {
    if (topology.surfAreas.Extend(areas) != 1) return -1;
    uint64_t i = 0;
    for (Node child : element.ChildElements(kSurfArea)) {
      topology.surfAreas[i] = SQVSurfaceArea{};
      ReadArea(child, topology.surfAreas[i]);
      ++i;
    }
  }

  // A present part that cannot be read would otherwise pass as an empty
  // one: the display calibration is reported as not read.
  int result = 1;
  if (const Node bitmap = element.FirstChildElement(kCalibBmp)) {
    if (CalibBmp.ReadXml(bitmap, map, fileVersion) != 1) {
      LogPrintf(0, 1, "Display calibration: its calibration bitmap could not be read.");
      result = -1;
    }
  } else {
    CalibBmp.Reset();
  }
  if (const Node overlap = element.FirstChildElement(kOverlapContourSet)) {
    if (OverlapContourSet.ReadXml(overlap) != 1) {
      LogPrintf(0, 1, "Display calibration: its overlap contours could not be read.");
      result = -1;
    }
  } else {
    OverlapContourSet.Reset();
  }
  if (const Node blacklevel = element.FirstChildElement(kBlacklevelContourSet)) {
    if (BlacklevelContourSet.ReadXml(blacklevel, fileVersion) != 1) {
      LogPrintf(0, 1, "Display calibration: its black-level contour set could not be read.");
      result = -1;
    }
  } else {
    BlacklevelContourSet.Reset();
  }
  return result;
}

uint64_t SQVDisplayCalib::BinarySize() const noexcept {
  // Topology plain part and area count, the areas, the bitmap's frames, the
  // contour set, the overlap set's plain part and its contours.
  uint64_t size = kQVPrjTopologyPlainSize + 4 + uint64_t{kQVSurfaceAreaSize} * topology.surfAreas.count;
  if (CalibBmp.fmt.tDesired > 0 && CalibBmp.fmt.BytPerBm > 0) {
    size += static_cast<uint64_t>(CalibBmp.fmt.tDesired) * static_cast<uint64_t>(CalibBmp.fmt.BytPerBm);
  }
  size += OverlapContourSet.BinarySize();
  size += kQVOverlapSetPlainSize + BlacklevelContourSet.contours.BinarySize();
  return size;
}
