#include "core/records/params/QVScatterCalibInfo.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

using platform::xml::Node;

constexpr float kExtAdjustDefaults[4] = {0.5f, 0.0f, 0.0f, 0.0f};

std::string ExtAdjustName(int index) { return "extAdjust" + std::to_string(index); }

// Documents before 3.1 (and those that state no version) keep the byte count
// under another name and leave suitability and tile ids to be derived.
bool IsBefore31(const int32_t* fileVersion) {
  if (fileVersion == nullptr) return true;
  return fileVersion[0] < 3 || (fileVersion[0] == 3 && fileVersion[1] < 1);
}

bool WriteColor(Node parent, const char* name, const SQVColorRGBA& color) {
  Node child = parent.AppendElement(name);
  if (!child) return false;
  bool ok = child.SetAttributeFloat("red", color.red);
  ok = child.SetAttributeFloat("green", color.green) && ok;
  ok = child.SetAttributeFloat("blue", color.blue) && ok;
  ok = child.SetAttributeFloat("alpha", color.alpha) && ok;
  return ok;
}

// The child's components over the colour's values; false without the child.
bool ReadColor(Node parent, const char* name, SQVColorRGBA& color) {
  const Node child = parent.FirstChildElement(name);
  if (!child) return false;
  color.red = child.AttributeFloat("red").value_or(color.red);
  color.green = child.AttributeFloat("green").value_or(color.green);
  color.blue = child.AttributeFloat("blue").value_or(color.blue);
  color.alpha = child.AttributeFloat("alpha").value_or(color.alpha);
  return true;
}

void WriteColor(CQVByteWriter& cursor, const SQVColorRGBA& c) noexcept {
  cursor.WriteF32(c.red);
  cursor.WriteF32(c.green);
  cursor.WriteF32(c.blue);
  cursor.WriteF32(c.alpha);
}

void ReadColor(CQVByteReader& cursor, SQVColorRGBA& c) noexcept {
  cursor.ReadF32(c.red);
  cursor.ReadF32(c.green);
  cursor.ReadF32(c.blue);
  cursor.ReadF32(c.alpha);
}

}  // namespace

void SQVScatterCalibInfo::Clear() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

int SQVScatterCalibInfo::WriteXml(Node element) const {
  if (!element.IsElement()) return 0;
  bool ok = element.SetAttributeInt32("bSuitable", bSuitable);
  ok = element.SetAttributeInt32("tScatterCorr", tScatterCorr) && ok;
  ok = element.SetAttributeInt32("fDstPrjPos", fDstPrjPos) && ok;
  ok = element.SetAttributeInt32("fSrcPrjPos", fSrcPrjPos) && ok;
  ok = element.SetAttributeInt32("tileID", tileID) && ok;
  ok = element.SetAttributeInt32("szDynData", szDynData) && ok;
  for (int i = 0; i < 4; ++i) ok = element.SetAttributeFloat(ExtAdjustName(i), extAdjust[i]) && ok;

  ok = WriteColor(element, "measuredPrimColor", measuredPrimColor) && ok;
  ok = WriteColor(element, "primColor", primColor) && ok;
  ok = WriteColor(element, "topLevelPrimColor", topLevelPrimColor) && ok;
  ok = dstPrjInfo.WriteXml(element.AppendElement("dstPrjInfo")) == 1 && ok;
  ok = srcPrjInfo.WriteXml(element.AppendElement("srcPrjInfo")) == 1 && ok;
  ok = calibBMPDef.WriteXml(element.AppendElement("calibBMPDef")) == 1 && ok;
  return ok ? 1 : -1;
}

int SQVScatterCalibInfo::ReadXml(Node element, const int32_t* fileVersion) {
  if (!element.IsElement()) return 0;
  const bool before31 = IsBefore31(fileVersion);

  bSuitable = element.AttributeInt32("bSuitable").value_or(bSuitable);
  tScatterCorr = element.AttributeInt32("tScatterCorr").value_or(tScatterCorr);
  tileID = element.AttributeInt32("tileID").value_or(tileID);
  szDynData = element.AttributeInt32(before31 ? "bytPerCalib" : "szDynData").value_or(szDynData);
  for (int i = 0; i < 4; ++i) {
    extAdjust[i] = element.AttributeFloat(ExtAdjustName(i)).value_or(kExtAdjustDefaults[i]);
  }

  // An empty compBright (or one that is no number) is not given.
  if (const std::optional<float> bright = element.AttributeFloat("compBright")) {
    const float v = *bright < 0.0f ? 0.0f : (*bright > 1.0f ? 1.0f : *bright);
    primColor = {v, v, v, 1.0f};
  } else if (!ReadColor(element, "primColor", primColor)) {
    primColor = {1.0f, 1.0f, 1.0f, 1.0f};
  }
  if (!ReadColor(element, "measuredPrimColor", measuredPrimColor)) measuredPrimColor = primColor;
  if (!ReadColor(element, "topLevelPrimColor", topLevelPrimColor)) topLevelPrimColor = primColor;

  if (const Node dst = element.FirstChildElement("dstPrjInfo")) dstPrjInfo.ReadXml(dst);
  if (const Node src = element.FirstChildElement("srcPrjInfo")) srcPrjInfo.ReadXml(src);
  fDstPrjPos = element.AttributeInt32("fDstPrjPos").value_or(fDstPrjPos);
  fSrcPrjPos = element.AttributeInt32("fSrcPrjPos").value_or(fSrcPrjPos);

  if (const Node bitmap = element.FirstChildElement("calibBMPDef")) {
    SQVImgFormat format;
    if (format.ReadXml(bitmap, fileVersion) != 1 || !QVImgFormatIsUsable(format)) {
      calibBMPDef.SetZeroState();
      return -1;
    }
    calibBMPDef = format;
  }

  if (before31) {
    if (bSuitable == 0 && szDynData != 0) bSuitable = 1;
    if (tileID < 0 && tScatterCorr != kQVScatterCorrCompound) tileID = srcPrjInfo.resID;
  }
  return 1;
}

int SQVScatterCalibInfo::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.Remaining() < kQVScatterCalibInfoBinarySize) return -1;
  cursor.WriteI32(bSuitable);
  cursor.Fill(0, 4);
  cursor.WriteU64(uid);
  cursor.WriteI32(tScatterCorr);
  WriteColor(cursor, measuredPrimColor);
  WriteColor(cursor, primColor);
  WriteColor(cursor, topLevelPrimColor);
  cursor.Fill(0, 4);
  dstPrjInfo.Pack(cursor);
  srcPrjInfo.Pack(cursor);
  cursor.WriteI32(fDstPrjPos);
  cursor.WriteI32(fSrcPrjPos);
  QVWriteImgFormatRaw(cursor, calibBMPDef);
  cursor.WriteI32(tileID);
  for (const float v : extAdjust) cursor.WriteF32(v);
  cursor.WriteI32(szDynData);
  return 1;
}

int SQVScatterCalibInfo::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.Remaining() < kQVScatterCalibInfoBinarySize) return -1;
  cursor.ReadI32(bSuitable);
  cursor.Skip(4);
  reserved0 = 0;
  cursor.ReadU64(uid);
  cursor.ReadI32(tScatterCorr);
  ReadColor(cursor, measuredPrimColor);
  ReadColor(cursor, primColor);
  ReadColor(cursor, topLevelPrimColor);
  cursor.Skip(4);
  reserved1 = 0;
  dstPrjInfo.Unpack(cursor);
  srcPrjInfo.Unpack(cursor);
  cursor.ReadI32(fDstPrjPos);
  cursor.ReadI32(fSrcPrjPos);
  QVReadImgFormatRaw(cursor, calibBMPDef);
  cursor.ReadI32(tileID);
  for (float& v : extAdjust) cursor.ReadF32(v);
  cursor.ReadI32(szDynData);
  if (!QVImgFormatIsUsable(calibBMPDef)) {
    calibBMPDef.SetZeroState();
    return -1;
  }
  return 1;
}
