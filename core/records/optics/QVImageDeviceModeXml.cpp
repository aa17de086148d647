// The element ImageDeviceModeDefinition:
//
//   <ImageDeviceModeDefinition iMode="" tPrefCaptFormat="" extParamSetName=""
//       [explicit mode: bSupported ... tImage, the media type's fields with
//        GUIDs in braced text, the stream capabilities]>
//     <data .../>                          explicit mode: all 10240 block bytes
//     <paramDSH bFilled="" [fVideoCtrlModesSet="" fVideoCtrlModesAvailable=""]>
//       <paramProcAmp iParam="" actV="" defV="" fSet=""/>   set entries only
//       <paramCamCtrl iParam="" actV="" defV="" fSet=""/>
//     </paramDSH>
//   </ImageDeviceModeDefinition>

#include <optional>
#include <string>

#include "core/records/optics/QVImageDeviceMode.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

using platform::GUID;
using platform::xml::Node;

namespace {

constexpr char kElement[] = "ImageDeviceModeDefinition";

bool SetGuid(Node element, const char* name, const GUID& guid) {
  return element.SetAttribute(name, platform::GuidToText(guid));
}

bool ReadGuid(Node element, const char* name, GUID* guid) {
  const std::optional<std::string> text = element.Attribute(name);
  return text && platform::ParseGuidText(*text, guid);
}

// Capabilities in table order, with the sizes as .x/.y pairs.
bool WriteCaps(Node e, const platform::VIDEO_STREAM_CONFIG_CAPS& c) {
  auto size = [&](const char* x, const char* y, const platform::SIZE& s) {
    return e.SetAttributeInt32(x, s.cx) && e.SetAttributeInt32(y, s.cy);
  };
  return SetGuid(e, "guid", c.guid) && e.SetAttributeUInt32("VideoStandard", c.VideoStandard) &&
         size("InputSize.x", "InputSize.y", c.InputSize) &&
         size("MinCroppingSize.x", "MinCroppingSize.y", c.MinCroppingSize) &&
         size("MaxCroppingSize.x", "MaxCroppingSize.y", c.MaxCroppingSize) &&
         e.SetAttributeInt32("CropGranularityX", c.CropGranularityX) &&
         e.SetAttributeInt32("CropGranularityY", c.CropGranularityY) &&
         e.SetAttributeInt32("CropAlignX", c.CropAlignX) && e.SetAttributeInt32("CropAlignY", c.CropAlignY) &&
         size("MinOutputSize.x", "MinOutputSize.y", c.MinOutputSize) &&
         size("MaxOutputSize.x", "MaxOutputSize.y", c.MaxOutputSize) &&
         e.SetAttributeInt32("OutputGranularityX", c.OutputGranularityX) &&
         e.SetAttributeInt32("OutputGranularityY", c.OutputGranularityY) &&
         e.SetAttributeInt32("StretchTapsX", c.StretchTapsX) &&
         e.SetAttributeInt32("StretchTapsY", c.StretchTapsY) &&
         e.SetAttributeInt32("ShrinkTapsX", c.ShrinkTapsX) &&
         e.SetAttributeInt32("ShrinkTapsY", c.ShrinkTapsY) &&
         e.SetAttributeInt64("MinFrameInterval", c.MinFrameInterval) &&
         e.SetAttributeInt64("MaxFrameInterval", c.MaxFrameInterval) &&
         e.SetAttributeInt32("MinBitsPerSecond", c.MinBitsPerSecond) &&
         e.SetAttributeInt32("MaxBitsPerSecond", c.MaxBitsPerSecond);
}

// The capabilities after guid, each where present.
void ReadCaps(Node e, platform::VIDEO_STREAM_CONFIG_CAPS* c) {
  auto i32 = [&](const char* name, int32_t* field) { *field = e.AttributeInt32(name).value_or(*field); };
  auto size = [&](const char* x, const char* y, platform::SIZE* s) {
    i32(x, &s->cx);
    i32(y, &s->cy);
  };
  c->VideoStandard = e.AttributeUInt32("VideoStandard").value_or(c->VideoStandard);
  size("InputSize.x", "InputSize.y", &c->InputSize);
  size("MinCroppingSize.x", "MinCroppingSize.y", &c->MinCroppingSize);
  size("MaxCroppingSize.x", "MaxCroppingSize.y", &c->MaxCroppingSize);
  i32("CropGranularityX", &c->CropGranularityX);
  i32("CropGranularityY", &c->CropGranularityY);
  i32("CropAlignX", &c->CropAlignX);
  i32("CropAlignY", &c->CropAlignY);
  size("MinOutputSize.x", "MinOutputSize.y", &c->MinOutputSize);
  size("MaxOutputSize.x", "MaxOutputSize.y", &c->MaxOutputSize);
  i32("OutputGranularityX", &c->OutputGranularityX);
  i32("OutputGranularityY", &c->OutputGranularityY);
  i32("StretchTapsX", &c->StretchTapsX);
  i32("StretchTapsY", &c->StretchTapsY);
  i32("ShrinkTapsX", &c->ShrinkTapsX);
  i32("ShrinkTapsY", &c->ShrinkTapsY);
  c->MinFrameInterval = e.AttributeInt64("MinFrameInterval").value_or(c->MinFrameInterval);
  c->MaxFrameInterval = e.AttributeInt64("MaxFrameInterval").value_or(c->MaxFrameInterval);
  i32("MinBitsPerSecond", &c->MinBitsPerSecond);
  i32("MaxBitsPerSecond", &c->MaxBitsPerSecond);
}

// The explicit mode of the element; false when it is rejected (a required
// GUID missing or malformed, a block that is not exactly the 10240 bytes).
bool ReadMode(Node e, const SQVXmlBinaryBlockMap& map, const int32_t* version, SQVImageDeviceMode* m) {
  m->bSupported = e.AttributeInt32("bSupported").value_or(m->bSupported);
  m->iDevMode = e.AttributeInt32("iDevMode").value_or(m->iDevMode);
  m->qAMMediaFormatI = e.AttributeUInt32("qAMMediaFormatI").value_or(m->qAMMediaFormatI);
  m->tAMMediaFormatI = e.AttributeInt32("tAMMediaFormatI").value_or(m->tAMMediaFormatI);
  m->tImage = e.AttributeInt32("tImage").value_or(m->tImage);

  if (const Node data = e.FirstChildElement("data")) {
    uint64_t delivered = 0;
    if (QVReadXmlBinaryBlock(&delivered, m->FormatBlock, kQVFormatBlockSize, map, data, version, nullptr) !=
            1 ||
        delivered != kQVFormatBlockSize) {
      return false;
    }
  }

  platform::AM_MEDIA_TYPE& t = m->MediaType;
  if (!ReadGuid(e, "majortype", &t.majortype) || !ReadGuid(e, "subtype", &t.subtype)) return false;
  t.bFixedSizeSamples = e.AttributeInt32("bFixedSizeSamples").value_or(t.bFixedSizeSamples);
  t.bTemporalCompression = e.AttributeInt32("bTemporalCompression").value_or(t.bTemporalCompression);
  t.lSampleSize = e.AttributeUInt32("lSampleSize").value_or(t.lSampleSize);
  if (!ReadGuid(e, "formattype", &t.formattype)) return false;
  t.cbFormat = e.AttributeUInt32("cbFormat").value_or(t.cbFormat);
  if (!ReadGuid(e, "guid", &m->StreamCaps.guid)) return false;
  ReadCaps(e, &m->StreamCaps);
  return true;
}

// One paramProcAmp or paramCamCtrl child into its array; false when an
// attribute is missing or bad or the index is outside the array.
bool ReadProperty(Node child, SQVDSHPropertyParam* entries, int32_t count) {
  const auto index = child.AttributeInt32("iParam");
  const auto actV = child.AttributeInt32("actV");
  const auto defV = child.AttributeInt32("defV");
  const auto fSet = child.AttributeInt32("fSet");
  if (!index || *index < 0 || *index >= count || !actV || !defV || !fSet) return false;
  entries[*index] = SQVDSHPropertyParam{1, *index, *actV, *defV, *fSet};
  return true;
}

// All or nothing: any fault leaves the settings all zero.
SQVDSHCameraParam ReadCameraParam(Node e) {
  const Node dsh = e.FirstChildElement("paramDSH");
  if (!dsh) return {};
  SQVDSHCameraParam p;
  const auto filled = dsh.AttributeInt32("bFilled");
  const auto set = dsh.AttributeInt32("fVideoCtrlModesSet");
  const auto available = dsh.AttributeInt32("fVideoCtrlModesAvailable");
  if (!filled || *filled == 0 || !set || !available) return {};
  p.bFilled = *filled;
  p.fVideoCtrlModesSet = *set;
  p.fVideoCtrlModesAvailable = *available;
  for (Node child : dsh.ChildElements("paramProcAmp")) {
    if (!ReadProperty(child, p.paramProcAmp, kQVProcAmpProperties)) return {};
  }
  for (Node child : dsh.ChildElements("paramCamCtrl")) {
    if (!ReadProperty(child, p.paramCamCtrl, kQVCamCtrlProperties)) return {};
  }
  return p;
}

bool WriteProperties(Node dsh, const char* name, const SQVDSHPropertyParam* entries, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const SQVDSHPropertyParam& p = entries[i];
    if (p.bValid == 0) continue;
    Node child = dsh.AppendElement(name);
    if (!child || !child.SetAttributeInt32("iParam", p.iParam) || !child.SetAttributeInt32("actV", p.actV) ||
        !child.SetAttributeInt32("defV", p.defV) || !child.SetAttributeInt32("fSet", p.fSet)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t SQVImageDeviceModeDefinition::WriteXml(Node parent, SQVXmlBinaryWriter* writer) const {
  if (!parent) return 0;
  Node e = parent.AppendElement(kElement);
  if (!e) return -1;
  const std::u16string name = platform::text::Utf8ToUtf16(platform::text::TextOf(extParamSetName));
  if (!e.SetAttributeInt32("iMode", iMode) || !e.SetAttributeInt32("tPrefCaptFormat", tPrefCaptFormat) ||
      !e.SetAttributeUtf16("extParamSetName", name)) {
    return -1;
  }

  if (iMode == kQVModeExplicit) {
    const SQVImageDeviceMode& m = Mode;
    const platform::AM_MEDIA_TYPE& t = m.MediaType;
    if (!e.SetAttributeInt32("bSupported", m.bSupported) || !e.SetAttributeInt32("iDevMode", m.iDevMode) ||
        !e.SetAttributeUInt32("qAMMediaFormatI", m.qAMMediaFormatI) ||
        !e.SetAttributeInt32("tAMMediaFormatI", m.tAMMediaFormatI) ||
        !e.SetAttributeInt32("tImage", m.tImage)) {
      return -1;
    }
    // A reference, not a copy: the block is taken from this record when the
    // document is written.
    if (QVWriteXmlBinaryBlock(nullptr, e, writer, m.FormatBlock, kQVFormatBlockSize) != 1) return -1;
    if (!SetGuid(e, "majortype", t.majortype) || !SetGuid(e, "subtype", t.subtype) ||
        !e.SetAttributeInt32("bFixedSizeSamples", t.bFixedSizeSamples) ||
        !e.SetAttributeInt32("bTemporalCompression", t.bTemporalCompression) ||
        !e.SetAttributeUInt32("lSampleSize", t.lSampleSize) || !SetGuid(e, "formattype", t.formattype) ||
        !e.SetAttributeUInt32("cbFormat", t.cbFormat) || !WriteCaps(e, m.StreamCaps)) {
      return -1;
    }
  }

  Node dsh = e.AppendElement("paramDSH");
  if (!dsh || !dsh.SetAttributeInt32("bFilled", paramDSH.bFilled)) return -1;
  if (paramDSH.bFilled == 0) return 1;
  if (!dsh.SetAttributeInt32("fVideoCtrlModesSet", paramDSH.fVideoCtrlModesSet) ||
      !dsh.SetAttributeInt32("fVideoCtrlModesAvailable", paramDSH.fVideoCtrlModesAvailable) ||
      !WriteProperties(dsh, "paramProcAmp", paramDSH.paramProcAmp, kQVProcAmpProperties) ||
      !WriteProperties(dsh, "paramCamCtrl", paramDSH.paramCamCtrl, kQVCamCtrlProperties)) {
    return -1;
  }
  return 1;
}

int32_t SQVImageDeviceModeDefinition::ReadXml(Node parent, const SQVXmlBinaryBlockMap& map,
                                              const int32_t* version) {
  Init();
  if (!parent) return 0;
  const Node e = parent.FirstChildElement(kElement);
  if (!e) return 1;

  iMode = e.AttributeInt32("iMode").value_or(iMode);
  tPrefCaptFormat = e.AttributeInt32("tPrefCaptFormat").value_or(tPrefCaptFormat);
  // A name that is not well-formed text or does not fit is dropped, never cut.
  if (const std::optional<std::string> name = e.Attribute("extParamSetName")) {
    const bool wellFormed = platform::text::Utf16ToUtf8(platform::text::Utf8ToUtf16(*name)) == *name;
    if (wellFormed && name->size() < sizeof extParamSetName && name->find('\0') == std::string::npos) {
      platform::text::CopyText(extParamSetName, *name);
    }
  }

  if (iMode == kQVModeExplicit) {
    SQVImageDeviceMode m;
    if (ReadMode(e, map, version, &m)) {
      Mode = m;
    } else {
      iMode = kQVModePreferredType;
    }
  }
  paramDSH = ReadCameraParam(e);
  return 1;
}
