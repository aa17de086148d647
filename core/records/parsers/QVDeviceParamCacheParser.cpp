#include "core/records/parsers/QVDeviceParamCacheParser.h"

#include <cstring>
#include <new>
#include <string>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

namespace pt = platform::text;
namespace px = platform::xml;

namespace {

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

// Reads integers and floats of one group in order; the first that is
// missing or does not convert ends the group (what was read stays).
class GroupReader {
 public:
  explicit GroupReader(px::Node node) : node_(node) {}
  GroupReader& Int(const char* name, int32_t& field) {
    if (ok_) {
      if (const std::optional<int32_t> v = QVReadIntAttr(node_, name)) {
        field = *v;
      } else {
        ok_ = false;
      }
    }
    return *this;
  }
  GroupReader& Float(const char* name, float& field) {
    if (ok_) {
      if (const std::optional<float> v = QVReadFloatAttr(node_, name)) {
        field = *v;
      } else {
        ok_ = false;
      }
    }
    return *this;
  }
  bool Ok() const { return ok_; }

 private:
  px::Node node_;
  bool ok_ = true;
};

int ReadName(px::Node node, char (&name)[kQVCacheNameChars]) {
  return QVReadNarrowAttr(node, "name", name) == 1 && name[0] != '\0' ? 1 : 0;
}

bool ReadDisplay(px::Node e, SQVDisplayCacheEntry& entry) {
  if (ReadName(e, entry.name) != 1) return false;
  const std::optional<int32_t> flags = QVReadIntAttr(e, "fParam");
  if (!flags || *flags == 0) return false;
  const auto wanted = static_cast<uint32_t>(*flags);
  uint32_t read = 0;
  if ((wanted & kQVDevCacheGeomCorr) != 0 && GroupReader(e).Int("tGeomCorr", entry.tGeomCorr).Ok()) {
    read |= kQVDevCacheGeomCorr;
  }
  if ((wanted & kQVDevCacheThreshold) != 0 && GroupReader(e)
                                                  .Int("thresLnWidth", entry.thresLnWidth)
                                                  .Int("thresMeasured", entry.thresMeasured)
                                                  .Int("thresUsed", entry.thresUsed)
                                                  .Float("thresCorrVal", entry.thresCorrVal)
                                                  .Ok()) {
    read |= kQVDevCacheThreshold;
  }
  if ((wanted & kQVDevCacheBrightness) != 0 && GroupReader(e)
                                                   .Int("brightMeasured", entry.brightMeasured)
                                                   .Int("brightUsed", entry.brightUsed)
                                                   .Float("brightCorrVal", entry.brightCorrVal)
                                                   .Ok()) {
    read |= kQVDevCacheBrightness;
  }
  if ((wanted & kQVDevCacheBubble) != 0 && GroupReader(e)
                                               .Float("bubbleAreaSz", entry.bubbleAreaSz)
                                               .Int("bubblePadding", entry.bubblePadding)
                                               .Int("bubbleCropL", entry.bubbleCropL)
                                               .Int("bubbleCropT", entry.bubbleCropT)
                                               .Int("bubbleCropR", entry.bubbleCropR)
                                               .Int("bubbleCropB", entry.bubbleCropB)
                                               .Ok()) {
    read |= kQVDevCacheBubble;
  }
  if ((wanted & kQVDevCacheMarkerMap) != 0 && SQVExtrapolateParam::ReadCacheXml(entry.bmm, e) == 1) {
    read |= kQVDevCacheMarkerMap;
  }
  entry.fParam = read;
  return true;
}

bool ReadCamera(px::Node e, SQVCameraCacheEntry& entry) {
  if (ReadName(e, entry.name) != 1) return false;
  const std::optional<int32_t> flags = QVReadIntAttr(e, "fParam");
  if (!flags || *flags == 0) return false;
  const auto wanted = static_cast<uint32_t>(*flags);
  if ((wanted & kQVDevCacheModeFile) != 0 && QVReadNarrowAttr(e, "modeFile", entry.modeFile) == 1 &&
      entry.modeFile[0] != '\0') {
    entry.fParam |= kQVDevCacheModeFile;
  }
  if ((wanted & kQVDevCacheMaskFile) != 0 && QVReadNarrowAttr(e, "maskFile", entry.maskFile) == 1 &&
      entry.maskFile[0] != '\0') {
    entry.fParam |= kQVDevCacheMaskFile;
  }
  return true;
}

int AppendDisplay(CQVTextBuilder& out, const SQVDisplayCacheEntry& d) {
  std::string line = pt::Format("  <Display name=\"%s\" fParam=\"%.1i\"", QVEscapeAttr(d.name).c_str(),
                                static_cast<int32_t>(d.fParam));
  if ((d.fParam & kQVDevCacheGeomCorr) != 0) line += pt::Format(" tGeomCorr=\"%.1i\"", d.tGeomCorr);
  if ((d.fParam & kQVDevCacheThreshold) != 0) {
    line += pt::Format(" thresLnWidth=\"%.1i\" thresMeasured=\"%.1i\" thresUsed=\"%.1i\" thresCorrVal=\"%1.5f\"",
                       d.thresLnWidth, d.thresMeasured, d.thresUsed, static_cast<double>(d.thresCorrVal));
  }
  if ((d.fParam & kQVDevCacheBrightness) != 0) {
    line += pt::Format(" brightMeasured=\"%.1i\" brightUsed=\"%.1i\" brightCorrVal=\"%1.5f\"", d.brightMeasured,
                       d.brightUsed, static_cast<double>(d.brightCorrVal));
  }
  if ((d.fParam & kQVDevCacheBubble) != 0) {
    line += pt::Format(
        " bubbleAreaSz=\"%1.5f\" bubblePadding=\"%.1i\" bubbleCropL=\"%.1i\" bubbleCropT=\"%.1i\" "
        "bubbleCropR=\"%.1i\" bubbleCropB=\"%.1i\"",
        static_cast<double>(d.bubbleAreaSz), d.bubblePadding, d.bubbleCropL, d.bubbleCropT, d.bubbleCropR,
        d.bubbleCropB);
  }
  line += " >\n";
  if (out.Append(line) != 1) return 0;
  if ((d.fParam & kQVDevCacheMarkerMap) != 0) {
    const SQVExtrapolateParam& m = d.bmm;
    const std::string bmm = pt::Format(
        "    <BMM tExtrapolate=\"%.1i\" testImageFile=\"%s\" cropMaskFile=\"%s\" saveFile=\"%s\" "
        "bBubbleCropOnly=\"%.1i\" qGridPtExtrapolateDist=\"%.1i\" gridPtExtrapolatePolyOrder=\"%.1i\" "
        "tVCPseudoPtExtrapolate=\"%.1i\" bubbleValidateAbsDimDiffMax=\"%1.6f\" bubbleValidatePolyOrder=\"%.1i\" "
        "fExtParam=\"%.1i\" polyOrderDetectErrMax=\"%1.6f\" polyOrderDetectErrDiff=\"%1.6f\" "
        "gridPtSetUseFactor=\"%1.6f\" ellipseBoundDetectPtExtend=\"%1.6f\" paramPtExtrapolatePolyOrderMax=\"%.1i\" "
        "radiusDome=\"%1.6f\" meshCurveValidationFactor=\"%1.6f\" maxMeshCurveValidationItQ=\"%.1i\" "
        "tEllipseExtrapolate=\"%.1i\" />\n",
        m.tExtrapolate, QVEscapeAttr(m.testImageFile).c_str(), QVEscapeAttr(m.cropMaskFile).c_str(),
        QVEscapeAttr(m.saveFile).c_str(), m.bBubbleCropOnly, m.qGridPtExtrapolateDist, m.gridPtExtrapolatePolyOrder,
        m.tVCPseudoPtExtrapolate, static_cast<double>(m.bubbleValidateAbsDimDiffMax), m.bubbleValidatePolyOrder,
        static_cast<int32_t>(m.fExtParam), m.polyOrderDetectErrMax, m.polyOrderDetectErrDiff, m.gridPtSetUseFactor,
        m.ellipseBoundDetectPtExtend, m.paramPtExtrapolatePolyOrderMax, m.radiusDome, m.meshCurveValidationFactor,
        m.maxMeshCurveValidationItQ, m.tEllipseExtrapolate);
    if (out.Append(bmm) != 1) return 0;
  }
  return out.Append("  </Display>\n");
}

int AppendCamera(CQVTextBuilder& out, const SQVCameraCacheEntry& c) {
  std::string line = pt::Format("  <Camera name=\"%s\" fParam=\"%.1i\"", QVEscapeAttr(c.name).c_str(),
                                static_cast<int32_t>(c.fParam));
  if ((c.fParam & kQVDevCacheModeFile) != 0) line += " modeFile=\"" + QVEscapeAttr(c.modeFile) + "\"";
  if ((c.fParam & kQVDevCacheMaskFile) != 0) line += " maskFile=\"" + QVEscapeAttr(c.maskFile) + "\"";
  line += " >\n";
  return out.Append(line) == 1 && out.Append("  </Camera>\n") == 1 ? 1 : 0;
}

bool FitsName(const char* name) {
  return name != nullptr && name[0] != '\0' && std::strlen(name) < kQVCacheNameChars;
}

}  // namespace

void SQVDisplayCacheEntry::Init() noexcept {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  SQVExtrapolateParam::InitSettingsDefault(bmm);
}

void CQVSWS_DeviceParamCache_FileParser::Clear() {
  displays.count = 0;
  cameras.count = 0;
  CQVSWS_NoPlaceholder_FileParser::Clear();
}

void CQVSWS_DeviceParamCache_FileParser::Release() {
  displays.Release();
  cameras.Release();
  CQVSWS_NoPlaceholder_FileParser::Clear();
}

int CQVSWS_DeviceParamCache_FileParser::WriteText(CQVTextArray* text) {
  if (text == nullptr) return -1;
  try {
    CQVTextBuilder out(*text, kQVTextStep);
    if (out.AppendFormat("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Qelvar>\n  <File version=\"1.0.0\" "
                         "build=\"%.1u\"/>\n\n",
                         kQVDevCacheDisplayBuild) != 1) {
      return -1;
    }
    for (const SQVDisplayCacheEntry& d : displays) {
      if (AppendDisplay(out, d) != 1) return -1;
    }
    for (const SQVCameraCacheEntry& c : cameras) {
      if (AppendCamera(out, c) != 1) return -1;
    }
    return QVAppendClosingLine(out) == 1 ? 1 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int CQVSWS_DeviceParamCache_FileParser::Load(const char* path, int32_t* error) {
  std::unique_ptr<px::Document> doc;
  if (LoadFrame(path, &doc, error) != 1) return 0;
  auto noRoom = [&] {
    Clear();
    SetError(error, kQVErrCreateDynamicList);
    return 0;
  };
  try {
    const std::vector<px::Node> displayNodes = doc->AsNode().SelectNodes("Qelvar/Display");
    if (!displayNodes.empty()) {
      displays.count = 0;
      if (displays.capacity < displayNodes.size() && displays.SetCapacity(displayNodes.size() + 5, false) != 1) {
        return noRoom();
      }
      for (const px::Node e : displayNodes) {
        SQVDisplayCacheEntry entry;
        entry.Init();
        if (ReadDisplay(e, entry)) displays.Append(&entry);
      }
    }
    const std::vector<px::Node> cameraNodes = doc->AsNode().SelectNodes("Qelvar/Camera");
    if (!cameraNodes.empty()) {
      cameras.count = 0;
      if (cameras.capacity < cameraNodes.size() && cameras.SetCapacity(cameraNodes.size() + 5, false) != 1) {
        return noRoom();
      }
      for (const px::Node e : cameraNodes) {
        SQVCameraCacheEntry entry{};
        if (ReadCamera(e, entry)) cameras.Append(&entry);
      }
    }
  } catch (const std::bad_alloc&) {
    return noRoom();
  }
  bLoaded = 1;
  SetError(error, kQVErrNone);
  return 1;
}

SQVCameraCacheEntry* CQVSWS_DeviceParamCache_FileParser::FindCamera(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (SQVCameraCacheEntry& c : cameras) {
    if (pt::TextOf(c.name) == name) return &c;
  }
  return nullptr;
}

int CQVSWS_DeviceParamCache_FileParser::FindOrAddDisplay(SQVDisplayCacheEntry** entry, const char* name) {
  if (entry == nullptr) return 0;
  *entry = nullptr;
  if (!FitsName(name)) return 0;
  for (SQVDisplayCacheEntry& d : displays) {
    if (pt::TextOf(d.name) == name) {
      *entry = &d;
      return 1;
    }
  }
  SQVDisplayCacheEntry fresh;
  fresh.Init();
  std::memcpy(fresh.name, name, std::strlen(name));
  *entry = displays.Append(&fresh);
  return *entry != nullptr ? 1 : 0;
}

int CQVSWS_DeviceParamCache_FileParser::FindOrAddCamera(SQVCameraCacheEntry** entry, const char* name) {
  if (entry == nullptr) return 0;
  *entry = nullptr;
  if (!FitsName(name)) return 0;
  if ((*entry = FindCamera(name)) != nullptr) return 1;
  SQVCameraCacheEntry fresh{};
  std::memcpy(fresh.name, name, std::strlen(name));
  *entry = cameras.Append(&fresh);
  return *entry != nullptr ? 1 : 0;
}
