#include "core/records/params/QVDeviceDesc.h"

#include <cstring>
#include <limits>
#include <optional>

#include "core/records/params/QVMonitorNameSeam.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

constexpr size_t kDescUnits = 127;
constexpr size_t kUidUnits = 259;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

const char16_t* Replacement(char16_t c) {
  switch (c) {
    case u'\u00C4':
      return u"Ae";
    case u'\u00D6':
      return u"Oe";
    case u'\u00DC':
      return u"Ue";
    case u'\u00DF':
      return u"ss";
    case u'\u00E4':
      return u"ae";
    case u'\u00F6':
      return u"oe";
    case u'\u00FC':
      return u"ue";
    default:
      return nullptr;
  }
}

// Reads a text attribute into a fixed field. Returns true when the text was
// taken; a missing one, or one longer than maxUnits, leaves the field as it
// is.
template <size_t N>
bool ReadText(Node element, std::string_view name, char16_t (&field)[N], size_t maxUnits) {
  const std::optional<std::u16string> text = element.AttributeUtf16(name);
  if (!text || text->size() > maxUnits) return false;
  CopyText(field, *text);
  return true;
}

// The number after the last 'Y' of a display device name, or 0 when there is
// none or it does not fit.
int32_t NumberAfterLastY(std::u16string_view name) {
  const size_t y = name.rfind(u'Y');
  if (y == std::u16string_view::npos) return 0;
  int64_t value = 0;
  for (size_t i = y + 1; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
    value = value * 10 + (name[i] - u'0');
    if (value > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

std::u16string QVTransliterateDescStr(std::u16string_view text) {
  std::u16string out;
  out.reserve(kDescUnits);
  for (size_t i = 0; i < text.size() && out.size() < kDescUnits; ++i) {
    const char16_t c = text[i];
    if (const char16_t* pair = Replacement(c)) {
      out.push_back(pair[0]);
      if (out.size() < kDescUnits) out.push_back(pair[1]);
      continue;
    }
    // A pair that would not fit whole is left out.
    if (IsHighSurrogate(c) && out.size() + 1 >= kDescUnits) break;
    out.push_back(c);
  }
  return out;
}

int SQVDeviceDesc::WriteXml(Node element) const {
  if (!element.IsElement()) return 0;
  bool ok = element.SetAttributeUtf16("descStr", QVTransliterateDescStr(TextOf(descStr))) &&
            element.SetAttributeUtf16("orgDescStr", TextOf(orgDescStr)) &&
            element.SetAttributeUtf16("uidStr", TextOf(uidStr));
  if (ok && interfaceName.nameLen != 0) ok = element.SetAttributeUtf16("interfaceName", interfaceName.Text());
  const struct {
    const char* name;
    int32_t value;
  } numbers[] = {
      {"resID", resID},
      {"iSysEnum", iSysEnum},
      {"tDevClass", tDevClass},
      {"rDimX", rDimX},
      {"rDimY", rDimY},
      {"rDimW", rDimW},
      {"rDimH", rDimH},
      {"splitRow", splitRow},
      {"splitCol", splitCol},
      {"splitRowQ", splitRowQ},
      {"splitColQ", splitColQ},
      {"splitOrgDispW", splitOrgDispW},
      {"splitOrgDispH", splitOrgDispH},
  };
  for (const auto& n : numbers) {
    if (!ok) break;
    ok = element.SetAttributeInt32(n.name, n.value);
  }
  return ok ? 1 : -1;
}

int SQVDeviceDesc::ReadXml(Node element) {
  if (!element.IsElement()) return 0;
  Reset();
  ReadText(element, "descStr", descStr, kDescUnits);
  if (!ReadText(element, "orgDescStr", orgDescStr, kDescUnits) && descStr[0] != 0) {
    std::memcpy(orgDescStr, descStr, sizeof(orgDescStr));
  }
  ReadText(element, "uidStr", uidStr, kUidUnits);
  if (const std::optional<std::u16string> text = element.AttributeUtf16("interfaceName")) {
    interfaceName.Parse(*text);
  }
  const struct {
    const char* name;
    int32_t* field;
  } numbers[] = {
      {"resID", &resID},
      {"iSysEnum", &iSysEnum},
      {"tDevClass", &tDevClass},
      {"rDimX", &rDimX},
      {"rDimY", &rDimY},
      {"rDimW", &rDimW},
      {"rDimH", &rDimH},
      {"splitRow", &splitRow},
      {"splitCol", &splitCol},
      {"splitRowQ", &splitRowQ},
      {"splitColQ", &splitColQ},
      {"splitOrgDispW", &splitOrgDispW},
      {"splitOrgDispH", &splitOrgDispH},
  };
  for (const auto& n : numbers) *n.field = element.AttributeInt32(n.name).value_or(*n.field);
  return 1;
}

int32_t SQVDeviceDesc::GetDisplayNumber() const {
  if (hDevice == 0) return iSysEnum;
  std::u16string name;
  if (QVGetMonitorDeviceName(hDevice, &name) == 1) {
    const int32_t number = NumberAfterLastY(name);
    if (number > 0) return number;
  }
  if (tDevClass >= 2 && tDevClass <= 4) return resID;
  // iSysEnum is at most INT32_MAX - 1 for a real device; the largest stays.
  return iSysEnum < std::numeric_limits<int32_t>::max() ? iSysEnum + 1 : iSysEnum;
}

void QVGetDeviceSummary(const SQVDeviceSummaryBlock& block, SQVDeviceDesc* desc) noexcept {
  if (desc != nullptr) std::memcpy(static_cast<void*>(desc), block.bytes, sizeof *desc);
}

void QVPutDeviceSummary(SQVDeviceSummaryBlock* block, const SQVDeviceDesc& desc) noexcept {
  if (block != nullptr) std::memcpy(block->bytes, &desc, sizeof desc);
}

int SQVDeviceDesc::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVDeviceDesc image = *this;
  image.reserved = 0;
  return cursor.Write(&image, sizeof(image));
}

int SQVDeviceDesc::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVDeviceDesc read;
  const int result = cursor.Read(&read, sizeof(read));
  if (result != 1) return result;
  read.descStr[kDescUnits] = 0;
  read.orgDescStr[kDescUnits] = 0;
  read.uidStr[kUidUnits] = 0;
  read.interfaceName.name[kDescUnits] = 0;
  if (!read.interfaceName.IsConsistent()) {
    const std::u16string text(read.interfaceName.Text());
    read.interfaceName.Parse(text);
  }
  read.reserved = 0;
  *this = read;
  return 1;
}
