#include "core/records/params/QVCntSpaceConvert.h"

#include <optional>
#include <string_view>

#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

constexpr std::string_view kTransVC = "TransVC";
constexpr std::string_view kCamBm = "CamBm";

// Grids of three points or fewer are not worth storing.
constexpr uint64_t kMinStoredPoints = 4;

}  // namespace

void SQVCntSpaceConvert::Release() noexcept {
  camBm.ReleaseFrames();
  transVC.points.Release();
}

void SQVCntSpaceConvert::Reset() noexcept {
  transVC.Reset();
  camBm.Reset();
  cntSpaceW = 0;
  cntSpaceH = 0;
}

int SQVCntSpaceConvert::CopyFrom(const SQVCntSpaceConvert& source) noexcept {
  if (&source == this) return 1;
  cntSpaceW = source.cntSpaceW;
  cntSpaceH = source.cntSpaceH;
  if (transVC.CopyFrom(source.transVC) != 1) return 0;
  return camBm.CopyFrom(source.camBm) == 1 ? 1 : 0;
}

int SQVCntSpaceConvert::WriteXml(Node element, SQVXmlBinaryWriter* writer) const {
  if (!element.IsElement() || writer == nullptr) return 0;
  if (!element.SetAttributeInt32("cntSpaceW", cntSpaceW) ||
      !element.SetAttributeInt32("cntSpaceH", cntSpaceH)) {
    return -1;
  }
  if (transVC.points.count >= kMinStoredPoints) {
    const Node grid = element.AppendElement(kTransVC);
    if (!grid || transVC.WriteToElement(grid, writer) != 1) return -1;
  }
  if (camBm.IsValid() == 0) return 1;
  const Node image = element.AppendElement(kCamBm);
  if (!image) return -1;
  return camBm.WriteXml(image, writer) == 1 ? 1 : -1;
}

int SQVCntSpaceConvert::ReadXml(Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion) {
  if (!element.IsElement()) return 0;
  Reset();
  const std::optional<int32_t> width = element.AttributeInt32("cntSpaceW");
  if (!width) return -1;
  cntSpaceW = *width;
  const std::optional<int32_t> height = element.AttributeInt32("cntSpaceH");
  if (!height) return -1;
  cntSpaceH = *height;

  int result = 1;
  if (const Node grid = element.FirstChildElement(kTransVC)) {
    // A grid whose points are lost is reported, not passed off as read; the
    // image is read all the same.
    if (transVC.ReadFromElement(grid, map, fileVersion) != 1) {
      transVC.Reset();
      LogPrintf(0, 1, "Content-space conversion: its warp grid could not be read.");
      result = -1;
    }
  }
  if (const Node image = element.FirstChildElement(kCamBm)) {
    if (camBm.ReadXml(image, map, fileVersion) != 1) return -1;
  }
  return result;
}
