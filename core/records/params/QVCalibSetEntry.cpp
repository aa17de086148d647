#include "core/records/params/QVCalibSetEntry.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "core/runtime/formats/QVFileHelpers.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "platform/kernel/CalendarTime.h"
#include "platform/kernel/Clock.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

constexpr size_t kSrcUnits = 259;
constexpr size_t kDisplayNameChars = kQVDisplayNameUnits - 1;

bool Has(const SQVCalibSetEntry& e, uint32_t bit) {
  return (static_cast<uint32_t>(e.MethDesc.fExtCalib) & bit) != 0;
}

// ---------------------------------------------------------------------------
// Raw parts without a raw form of their own

// Reads a format; one that is not usable is left all zero (false).
bool ReadFormat(CQVByteReader& cursor, SQVImgFormat& f) noexcept {
  QVReadImgFormatRaw(cursor, f);
  f.Name[sizeof f.Name - 1] = 0;
  if (QVImgFormatIsUsable(f)) return true;
  f.SetZeroState();
  return false;
}

void WriteBlend(CQVByteWriter& cursor, const SQVBlendParam& b) noexcept {
  cursor.WriteI32(b.bAvailable);
  cursor.WriteI32(b.tManipulate);
  for (const auto& channel : b.vStdParam) {
    for (const float v : channel) cursor.WriteF32(v);
  }
  for (const auto& channel : b.vSplineParam) {
    for (const float v : channel) cursor.WriteF32(v);
  }
}

void ReadBlend(CQVByteReader& cursor, SQVBlendParam& b) noexcept {
  cursor.ReadI32(b.bAvailable);
  cursor.ReadI32(b.tManipulate);
  for (auto& channel : b.vStdParam) {
    for (float& v : channel) cursor.ReadF32(v);
  }
  for (auto& channel : b.vSplineParam) {
    for (float& v : channel) cursor.ReadF32(v);
  }
}

void WriteSystemTime(CQVByteWriter& cursor, const platform::SYSTEMTIME& t) noexcept {
  for (const uint16_t w :
       {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) {
    cursor.WriteU16(w);
  }
}

void ReadSystemTime(CQVByteReader& cursor, platform::SYSTEMTIME& t) noexcept {
  for (uint16_t* w :
       {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds}) {
    cursor.ReadU16(*w);
  }
}

// ---------------------------------------------------------------------------
// Element parts

platform::SYSTEMTIME ReadCreated(Node element) {
  const std::optional<uint64_t> fileTime = element.AttributeUInt64("tmCreated");
  platform::SYSTEMTIME time{};
  if (fileTime && *fileTime != 0 && platform::kernel::FileTimeToSystemTime(*fileTime, &time)) return time;
  return platform::kernel::GetLocalTime();
}

uint64_t CreatedAsFileTime(const platform::SYSTEMTIME& time) {
  uint64_t fileTime = 0;
  return platform::kernel::SystemTimeToFileTime(time, &fileTime) ? fileTime : 0;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

SQVCalibSetEntry* InitCalibSetEntry(SQVCalibSetEntry* entry) noexcept {
  if (entry == nullptr) return nullptr;
  std::memset(static_cast<void*>(entry), 0, sizeof(*entry));
  entry->PrjInfo.resID = -1;
  entry->CamInfo.resID = -1;
  entry->uidCompoundDS = -1;
  entry->compoundID = -1;
  entry->superCompoundID = -1;
  return entry;
}

SQVCalibSetEntry::SQVCalibSetEntry() noexcept { InitCalibSetEntry(this); }

int SQVCalibSetEntry::WriteXml(Node element, uint32_t slotCount) const {
  if (!element.IsElement()) return 0;
  bool ok = element.SetAttributeInt32("uidCompoundDS", uidCompoundDS);
  ok = element.SetAttributeInt32("compoundID", compoundID) && ok;
  ok = element.SetAttributeInt32("superCompoundID", superCompoundID) && ok;
  ok = element.SetAttributeInt32("bytPerCalib", bytPerCalib) && ok;
  ok = element.SetAttributeUtf16("strSrcW", TextOf(strSrcW)) && ok;
  ok = element.SetAttributeUInt64("tmCreated", CreatedAsFileTime(tmCreated)) && ok;

  // A child that cannot be made fails the write; one that is made but not
  // wholly filled fails it too, after the rest is written.
  auto child = [&](const char* name, auto&& fill) {
    const Node c = element.AppendElement(name);
    if (c.IsNull() || fill(c) != 1) ok = false;
  };
  child("PrjInfo", [&](Node c) { return PrjInfo.WriteXml(c); });
  child("CamInfo", [&](Node c) { return CamInfo.WriteXml(c); });
  child("MethDesc", [&](Node c) { return MethDesc.WriteXml(c); });
  child("EdgeBlend", [&](Node c) { return EdgeBlend.WriteXml(c); });
  child("PartCntInfo", [&](Node c) { return PartCntInfo.WriteXml(c); });
  const uint32_t slots = slotCount < kQVScatterSlotCount ? slotCount : kQVScatterSlotCount;
  for (uint32_t i = 0; i < slots; ++i) {
    child("ScatterCalibInfo", [&](Node c) { return ScatterCalibInfo[i].WriteXml(c); });
  }
  return ok ? 1 : -1;
}

int SQVCalibSetEntry::ReadXml(Node element, const int32_t* fileVersion) {
  if (!element.IsElement()) return 0;
  InitCalibSetEntry(this);
  for (const auto& [name, field] :
       {std::pair{"uidCompoundDS", &uidCompoundDS}, std::pair{"compoundID", &compoundID},
        std::pair{"superCompoundID", &superCompoundID}, std::pair{"bytPerCalib", &bytPerCalib}}) {
    *field = element.AttributeInt32(name).value_or(*field);
  }
  if (const std::optional<std::u16string> src = element.AttributeUtf16("strSrcW")) {
    if (src->size() <= kSrcUnits) CopyText(strSrcW, *src);
  }
  tmCreated = ReadCreated(element);

  if (const Node c = element.FirstChildElement("PrjInfo")) PrjInfo.ReadXml(c);
  if (const Node c = element.FirstChildElement("CamInfo")) CamInfo.ReadXml(c);
  if (const Node c = element.FirstChildElement("MethDesc")) MethDesc.ReadXml(c, fileVersion);
  if (const Node c = element.FirstChildElement("EdgeBlend")) EdgeBlend.ReadXml(c);
  if (const Node c = element.FirstChildElement("PartCntInfo")) PartCntInfo.ReadXml(c);
  int32_t slot = 0;
  for (const Node c : element.ChildElements("ScatterCalibInfo")) {
    if (slot == kQVScatterSlotCount) break;
    // A slot refuses a bitmap format that its size and type do not derive
    // on its own; the entry takes the slot as it is.
    ScatterCalibInfo[slot++].ReadXml(c, fileVersion);
  }
  return 1;
}

int SQVCalibSetEntry::GetDisplayName(char16_t* text) const {
  if (text == nullptr) return 0;
  std::u16string name;
  if (PrjInfo.descStr[0] != 0) {
    name = TextOf(PrjInfo.descStr);
  } else if (strSrcW[0] != 0) {
    const std::u16string_view src = TextOf(strSrcW);
    if (src.size() > kDisplayNameChars) {
      text[0] = 0;
      return 0;
    }
    name = src;
  } else if (Has(*this, kQVExtCalibDisplayCompound)) {
    name = platform::text::FormatW(u"Display Compound %i", compoundID);
  } else if (Has(*this, kQVExtCalibSuperCompound)) {
    name = platform::text::FormatW(u"Super Compound %i", superCompoundID);
  } else {
    name = u"unknown device";
  }
  CopyText(text, kQVDisplayNameUnits, name);
  return 1;
}

std::string SQVCalibSetEntry::GetShortName() const {
  const std::u16string_view src = TextOf(strSrcW);
  if (!src.empty() && !StartsWith(src, u"Display Compound ") && !StartsWith(src, u"Super Compound ")) {
    const std::u16string terminated(src);
    return WideToStdString(terminated.c_str());
  }
  if (Has(*this, kQVExtCalibSuperCompound)) return platform::text::Format("DSC-%i", superCompoundID);
  if (Has(*this, kQVExtCalibDisplayCompound)) return platform::text::Format("DC-%i", compoundID);
  return "SD";
}

std::string SQVCalibSetEntry::GetDeviceLabel() const {
  if (PrjInfo.descStr[0] != 0) {
    const std::u16string desc(TextOf(PrjInfo.descStr));
    return WideToStdString(desc.c_str());
  }
  const int32_t number = PrjInfo.GetDisplayNumber();
  if (PrjInfo.splitRowQ > 0 && PrjInfo.splitColQ > 0) {
    return platform::text::Format("D%i-%ix%i", number, PrjInfo.splitRow, PrjInfo.splitCol);
  }
  return platform::text::Format("D%i", number);
}

int32_t SQVCalibSetEntry::GetCompoundId(int32_t kind) const noexcept {
  if (kind != kQVCompoundKindDisplay && kind != kQVCompoundKindSuper) return -1;
  if (Has(*this, kQVExtCalibSuperCompound)) return kind == kQVCompoundKindSuper ? superCompoundID : -1;
  if (Has(*this, kQVExtCalibDisplayCompound | kQVExtCalibCompoundLike)) {
    return kind == kQVCompoundKindDisplay ? compoundID : superCompoundID;
  }
  return -1;
}

int SQVCalibSetEntry::RemapCompoundIds(int32_t offset, CQVIdMap& idMap) noexcept {
  if (QVRemapId(&compoundID, offset, idMap) != 1) return 0;
  if (QVRemapId(&superCompoundID, offset, idMap) != 1) return 0;
  if (!Has(*this, kQVExtCalibSuperCompound)) return 1;
  for (SQVScatterCalibInfo& slot : ScatterCalibInfo) {
    if (slot.bSuitable == 0) break;
    if (slot.tScatterCorr != kQVScatterCorrCompound) continue;
    if (QVRemapId(&slot.tileID, offset, idMap) != 1) return 0;
  }
  return 1;
}

int SQVCalibSetEntry::GetViewSize(int32_t* width, int32_t* height, float aspect) const {
  if (width == nullptr || height == nullptr) return 0;
  const uint32_t type = CamBMPDef.tImage;
  if ((type <= kQVImgFloatGray || (type >= kQVImgI16RG && type <= kQVImgFloatRG)) && CamBMPDef.Width > 0 &&
      CamBMPDef.Height > 0) {
    *width = CamBMPDef.Width;
    *height = CamBMPDef.Height;
  } else if (MethDesc.tCorrGeom == kQVCorrGeomManualSingle) {
    *width = PrjInfo.rDimW;
    *height = PrjInfo.rDimH;
  } else {
    // In float, as the view sizes have always been computed: 4096 / 1.6f is
    // 2560 there, and one less in double.
    const float v = static_cast<float>(QVGetViewDimMax());
    if (aspect >= 1.0f) {
      *width = static_cast<int32_t>(v);
      *height = static_cast<int32_t>(v / aspect);
    } else if (aspect > 0.0000001f) {
      *width = static_cast<int32_t>(v * aspect);
      *height = static_cast<int32_t>(v);
    } else {
      *width = static_cast<int32_t>(v);
      *height = static_cast<int32_t>(v);
    }
  }
  return *width > 0 && *height > 0 ? 1 : 0;
}

int SQVCalibSetEntry::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.Remaining() < kQVCalibSetEntryBinarySize) return -1;
  cursor.WriteU64(uid);
  cursor.WriteI64(uidOrigin);
  WriteSystemTime(cursor, tmCreated);
  PrjInfo.Pack(cursor);
  CamInfo.Pack(cursor);
  QVWriteImgFormatRaw(cursor, PrjBMPDef);
  QVWriteImgFormatRaw(cursor, CamBMPDef);
  QVWriteImgFormatRaw(cursor, Map3DBMPDef);
  MethDesc.Pack(cursor);
  WriteBlend(cursor, EdgeBlend);
  cursor.WriteI32(PartCntInfo.bAvailable);
  for (const float v : PartCntInfo.vRelPartCntPos) cursor.WriteF32(v);
  for (const SQVScatterCalibInfo& slot : ScatterCalibInfo) slot.Pack(cursor);
  cursor.WriteI32(_fKindOf);
  cursor.WriteI32(uidCompoundDS);
  cursor.WriteI32(compoundID);
  cursor.WriteI32(superCompoundID);
  for (const char16_t unit : strSrcW) cursor.WriteU16(unit);
  cursor.WriteI32(iWorkIndex);
  cursor.WriteI32(bytPerCalib);
  return 1;
}

int SQVCalibSetEntry::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.Remaining() < kQVCalibSetEntryBinarySize) return -1;
  cursor.ReadU64(uid);
  cursor.ReadI64(uidOrigin);
  ReadSystemTime(cursor, tmCreated);
  PrjInfo.Unpack(cursor);
  CamInfo.Unpack(cursor);
  ReadFormat(cursor, PrjBMPDef);
  ReadFormat(cursor, CamBMPDef);
  ReadFormat(cursor, Map3DBMPDef);
  MethDesc.Unpack(cursor);
  ReadBlend(cursor, EdgeBlend);
  cursor.ReadI32(PartCntInfo.bAvailable);
  for (float& v : PartCntInfo.vRelPartCntPos) cursor.ReadF32(v);
  // A slot refuses its own unusable bitmap format and still moves on.
  for (SQVScatterCalibInfo& slot : ScatterCalibInfo) slot.Unpack(cursor);
  cursor.ReadI32(_fKindOf);
  cursor.ReadI32(uidCompoundDS);
  cursor.ReadI32(compoundID);
  cursor.ReadI32(superCompoundID);
  for (char16_t& unit : strSrcW) {
    uint16_t u = 0;
    cursor.ReadU16(u);
    unit = static_cast<char16_t>(u);
  }
  strSrcW[kSrcUnits] = 0;
  cursor.ReadI32(iWorkIndex);
  cursor.ReadI32(bytPerCalib);
  return 1;
}
