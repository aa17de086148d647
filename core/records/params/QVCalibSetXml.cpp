// The children of a setup file's CalibSet element: everything of a
// calibration set that its summary entry does not hold.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/records/params/QVCalibSet.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/sync/QVClock.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/xml/Node.h"

using platform::xml::Node;
namespace pt = platform::text;

namespace {

constexpr std::string_view kVCDef = "VCDef";
constexpr std::string_view kPrjMask = "PrjMask";
constexpr std::string_view kPrjCalibMask = "PrjCalibMask";
constexpr std::string_view kLoD0Plane = "LoD0Plane";
constexpr std::string_view kAdditionalCalibParam = "AdditionalCalibParam";
constexpr std::string_view kPrjBmp = "PrjBmp";
constexpr std::string_view kCamBmp = "CamBmp";
constexpr std::string_view kMap3DBmp = "Map3DBmp";
constexpr std::string_view kCntSpace3DConvert = "cntSpace3DConvert";
constexpr std::string_view kBubbleDetectI = "bubbleDetectI";
constexpr std::string_view kScatterCalib = "ScatterCalib";
constexpr std::string_view kColorAdjustment = "colorAdjustment";

constexpr const char* kColorNames[kQVColorAdjustGain0] = {
    "red",     "green",     "blue",     "contrast",       "blacklevel",      "lod",
    "primRed", "primGreen", "primBlue", "blDarkMaintain", "blBrightMaintain"};

// The log line is limited to this many bytes (with its NUL).
constexpr size_t kLogLineBytes = 512;
constexpr uint32_t kLogTimeoutMs = 1000;
// The log level above which the content-space conversion is described.
constexpr int32_t kCntSpaceLogLevel = 2;

std::string ColorName(int i) {
  return i < kQVColorAdjustGain0 ? std::string(kColorNames[i]) : pt::Format("blGain%.1i", i - kQVColorAdjustGain0);
}

// Camera-space images that are structures rather than pixels, and sets
// whose camera images must stay whole, are never reduced.
bool MayReduce(const SQVImgBuffer& image, const SQVCalibOptions& options) noexcept {
  const uint32_t type = image.fmt.tImage;
  return image.fmt.tDesired >= 1 && options.tCorrGeom != kQVCorrGeomManualMultiPrj && type != kQVImgGeneric &&
         type != kQVImgVCPoint && type != kQVImgTile;
}

// The image element of a buffer that lives only during the write: its
// pixels are stored into the writer's section (copied), not referred to.
int WriteOwnedImage(Node element, const SQVImgBuffer& image, SQVXmlBinaryWriter* writer) {
  if (image.fmt.WriteXml(element, QVImgXmlOrder::kBuffer) != 1) return -1;
  for (const SQVImgFrame* frame : image.frames) {
    const bool hasData = frame != nullptr && frame->pData != nullptr && frame->qBytes != 0;
    if (!hasData) {
      if (QVWriteXmlBinaryBlock(nullptr, element, writer, nullptr, 0) != 1) return -1;
      continue;
    }
    int32_t error = 0;
    if (writer->AddBlock(element, frame->pData, frame->qBytes, 0, 0, &error) != 1) return -1;
    Node data = element.LastChild();
    if (!data.SetAttributeInt32("bFilled", frame->tFill == 1 ? 1 : 0) ||
        !data.SetAttributeInt32("tData", frame->iFrameNo)) {
      return -1;
    }
  }
  return 1;
}

// The camera-space images as they are stored: bit 0x1 the format alone
// with no frames, else bit 0x2 a shrunk copy. The set's own images are
// never changed.
int WriteCamBmp(Node element, const SQVCalibSet& set, uint32_t reduction, SQVXmlBinaryWriter* writer) {
  const SQVImgBuffer& image = set.CamBmp;
  if (!MayReduce(image, set.MethDesc)) return image.WriteXml(element, writer);
  if ((reduction & kQVReducedCalibSetDrop) != 0) {
    SQVImgBuffer substitute;
    SQVImgFormat& f = substitute.fmt;
    if (f.Init(image.fmt.Width, image.fmt.Height, image.fmt.tImage, image.fmt.Name, 0, image.fmt.TmPerBm,
               image.fmt.tOrientate, 0) == 1) {
      return substitute.WriteXml(element, writer);
    }
    return image.WriteXml(element, writer);
  }
  if ((reduction & kQVReducedCalibSetShrink) != 0) {
    const SQVCalibTransferOptions options = QVGetCalibTransferOptions();
    SQVImgBuffer shrunk;
    if (shrunk.CopyFrom(image) == 1 && shrunk.DownScale(options.minImageWidth, options.minImageHeight) == 1) {
      return WriteOwnedImage(element, shrunk, writer);
    }
    // Without the memory for a copy the images are stored whole.
  }
  return image.WriteXml(element, writer);
}

// Applies the load setting fReducedCalibSet to freshly read camera images.
void ReduceLoadedCamBmp(SQVCalibSet& set) noexcept {
  if (!MayReduce(set.CamBmp, set.MethDesc)) return;
  const SQVCalibTransferOptions options = QVGetCalibTransferOptions();
  if ((options.fReducedCalibSet & kQVReducedCalibSetDrop) != 0) {
    set.CamBmp.ReleaseFrames();
    set.CamBmp.fmt.tDesired = 0;
  } else if ((options.fReducedCalibSet & kQVReducedCalibSetShrink) != 0) {
    set.CamBmp.DownScale(options.minImageWidth, options.minImageHeight);
  }
}

void ReadColorAdjustment(Node element, float* values) {
  for (int i = 0; i < kQVColorAdjustCount; ++i) {
    float v = element.AttributeFloat(ColorName(i)).value_or(kQVColorAdjustDefaults[i]);
    // As the files have always been read: a fractional value creeps up by
    // 1e-7 (in 32-bit floats) with each load.
    if (v != std::trunc(v)) v = v + 0.0000001f;
    values[i] = v;
  }
}

void LogContentSpace(const SQVCalibSet& set) {
  if (QVGetLogLevel() <= kCntSpaceLogLevel) return;
  const SQVCntSpaceConvert& c = set.cntSpace3DConvert;
  const bool grid = c.transVC.points.count >= 4;
  if (c.camBm.IsValid() == 0 && !grid) return;
  std::u16string name;
  const uint32_t ext = set.ExtCalib();
  if ((ext & (kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound)) == 0) {
    name = pt::TextOf(set.PrjInfo.descStr);
  } else if (set.strSrcW[0] != 0) {
    name = pt::TextOf(set.strSrcW);
  } else if ((ext & kQVExtCalibDisplayCompound) != 0) {
    name = pt::FormatW(u"Compound %i", set.compoundID);
  } else {
    name = pt::FormatW(u"SuperCompound %i", set.superCompoundID);
  }
  const std::string line = pt::Format(
      "output= \"%S\" Auto-3DCntSpaceConvert-Param:  Size: ( %i x %i ) | CamBm: ( %i x %i ) q=%u | TransVC: %s",
      name.c_str(), c.cntSpaceW, c.cntSpaceH, c.camBm.fmt.Width, c.camBm.fmt.Height,
      static_cast<uint32_t>(c.camBm.frames.count), grid ? "YES" : "NO");
  char limited[kLogLineBytes];
  pt::CopyText(limited, sizeof(limited), std::string_view(line));
  QVWriteLogLine(limited, 0, kLogTimeoutMs);
}

}  // namespace

int SQVCalibSet::WriteXml(Node element, uint32_t reduction, SQVXmlBinaryWriter* writer) const {
  if (!element.IsElement() || writer == nullptr) return 0;
  element.SetAttributeInt32("nScatterCalibs", displayCalibs.count);

  VCDef.WriteToElement(element.AppendElement(kVCDef), writer);
  PrjMask.WriteXml(element.AppendElement(kPrjMask), writer);
  PrjCalibMask.WriteXml(element.AppendElement(kPrjCalibMask), writer);
  LoD0Plane.WriteXml(element.AppendElement(kLoD0Plane));
  if (AdditionalCalibParam.WriteXml(element.AppendElement(kAdditionalCalibParam), writer) != 1) return -1;

  PrjBmp.WriteXml(element.AppendElement(kPrjBmp), writer);
  WriteCamBmp(element.AppendElement(kCamBmp), *this, reduction, writer);
  Map3DBmp.WriteXml(element.AppendElement(kMap3DBmp), writer);
  cntSpace3DConvert.WriteXml(element.AppendElement(kCntSpace3DConvert), writer);
  bubbleDetectI.WriteXml(element.AppendElement(kBubbleDetectI), writer);

  for (const SQVDisplayCalib* c = displayCalibs.first; c != nullptr; c = c->next) {
    c->WriteXml(element.AppendElement(kScatterCalib), writer);
  }

  Node color = element.AppendElement(kColorAdjustment);
  for (int i = 0; i < kQVColorAdjustCount; ++i) color.SetAttributeFloat(ColorName(i), colorAdjustment[i]);
  return 1;
}

int SQVCalibSet::ReadXml(Node element, const SQVCalibSetEntry* entry, const SQVXmlBinaryBlockMap& map,
                         const int32_t* fileVersion) {
  if (!element.IsElement() || entry == nullptr) return 0;
  uid = QVGetTime100ns();
  uidOrigin = entry->uidOrigin;
  tmCreated = entry->tmCreated;
  PrjInfo = entry->PrjInfo;
  CamInfo = entry->CamInfo;
  MethDesc = entry->MethDesc;
  EdgeBlend = entry->EdgeBlend;
  PartCntInfo = entry->PartCntInfo;
  uidCompoundDS = entry->uidCompoundDS;
  compoundID = entry->compoundID;
  superCompoundID = entry->superCompoundID;
  iListPos = -1;
  if (entry->strSrcW[0] != 0) {
    std::memcpy(strSrcW, entry->strSrcW, sizeof(strSrcW));
    strSrcW[259] = 0;
  }

  if (const Node n = element.FirstChildElement(kVCDef)) {
    VCDef.ReadFromElement(n, map, fileVersion);
  } else {
    VCDef.Reset();
  }
  if (const Node n = element.FirstChildElement(kPrjMask)) {
    PrjMask.ReadXml(n, map, fileVersion);
  } else {
    PrjMask.Reset();
  }
  if (const Node n = element.FirstChildElement(kPrjCalibMask)) {
    PrjCalibMask.ReadXml(n, map, fileVersion);
  } else {
    PrjCalibMask.Reset();
  }
  LoD0Plane = SQVDisplayHomography{};
  if (const Node n = element.FirstChildElement(kLoD0Plane)) LoD0Plane.ReadXml(n);
  if (const Node n = element.FirstChildElement(kAdditionalCalibParam)) {
    if (AdditionalCalibParam.ReadXml(n, map, fileVersion) != 1) return -1;
  } else {
    AdditionalCalibParam.Reset();
  }

  // Element i pairs with the entry's slot i; a slot that is not suitable or
  // names no member leaves its element unread.
  int32_t i = 0;
  for (Node n : element.ChildElements(kScatterCalib)) {
    if (i >= kQVMaxDisplayCalibs) break;
    const SQVScatterCalibInfo& slot = entry->ScatterCalibInfo[i++];
    const int32_t member = slot.tScatterCorr == kQVScatterCorrCompound ? slot.tileID : slot.srcPrjInfo.resID;
    if (slot.bSuitable == 0 || member < 0) continue;
    SQVDisplayCalib* calib = SQVDisplayCalib::New();
    if (calib == nullptr) return -1;
    if (calib->ReadXml(n, slot, map, fileVersion) != 1) {
      SQVDisplayCalib::Delete(calib);
      return -1;
    }
    displayCalibs.Append(calib);
  }

  if (const Node n = element.FirstChildElement(kColorAdjustment)) ReadColorAdjustment(n, colorAdjustment);

  if (const Node n = element.FirstChildElement(kPrjBmp)) PrjBmp.ReadXml(n, map, fileVersion);
  if (const Node n = element.FirstChildElement(kCamBmp)) {
    CamBmp.ReadXml(n, map, fileVersion);
    ReduceLoadedCamBmp(*this);
  }
  if (const Node n = element.FirstChildElement(kMap3DBmp)) {
    Map3DBmp.ReadXml(n, map, fileVersion);
  } else {
    Map3DBmp.Reset();
  }
  if (const Node n = element.FirstChildElement(kCntSpace3DConvert)) {
    cntSpace3DConvert.ReadXml(n, map, fileVersion);
  } else {
    cntSpace3DConvert.Reset();
  }
  if (const Node n = element.FirstChildElement(kBubbleDetectI)) {
    bubbleDetectI.ReadXml(n, map, fileVersion);
  } else {
    bubbleDetectI.Release();
  }
  LogContentSpace(*this);
  return 1;
}
