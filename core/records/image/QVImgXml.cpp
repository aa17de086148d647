// The XML form of the image format: attributes on an element the caller
// chooses.

#include <cstdint>
#include <string_view>

#include "core/records/image/QVImgFormat.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

constexpr std::string_view kData = "data";

// The unsigned fields are written and read through their 32-bit signed view,
// as the stored files hold them.
int32_t SignedOf(uint32_t value) { return static_cast<int32_t>(value); }

bool WriteNumbers(const SQVImgFormat& f, Node element) {
  const std::pair<std::string_view, int32_t> numbers[] = {
      {"_Width", f.Width},
      {"_Height", f.Height},
      {"_ChnPerPx", f.ChnPerPx},
      {"_BitPerPx", f.BitPerPx},
      {"_BytPerBm", f.BytPerBm},
      {"_BytPerLn", f.BytPerLn},
      {"_PadPerLn", f.PadPerLn},
      {"_tChannel", SignedOf(f.tChannel)},
      {"_tImage", SignedOf(f.tImage)},
      {"_tOrientate", SignedOf(f.tOrientate)},
      {"_tContent", f.tContent},
      {"_tDesired", f.tDesired},
  };
  for (const auto& [name, value] : numbers) {
    if (!element.SetAttributeInt32(name, value)) return false;
  }
  return true;
}

bool WriteTime(const SQVImgFormat& f, Node element) {
  // The upper half is written signed (a negative time gives a negative
  // text), the lower half unsigned.
  const auto high = static_cast<int32_t>(f.TmPerBm >> 32);
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(f.TmPerBm) & 0xFFFFFFFFu);
  return element.SetAttributeInt32("_TmPerBmHi", high) && element.SetAttributeUInt32("_TmPerBmLo", low);
}

bool WriteName(const SQVImgFormat& f, Node element) {
  // Through UTF-16 so that bytes that are not UTF-8 cannot make the document
  // unwritable as text.
  return element.SetAttributeUtf16("_Name", platform::text::Utf8ToUtf16(platform::text::TextOf(f.Name)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Format

int SQVImgFormat::WriteXml(Node element, QVImgXmlOrder order) const {
  if (!element.IsElement()) return 0;
  if (!WriteNumbers(*this, element)) return -1;
  const bool written = order == QVImgXmlOrder::kBuffer ? WriteName(*this, element) && WriteTime(*this, element)
                                                       : WriteTime(*this, element) && WriteName(*this, element);
  return written ? 1 : -1;
}

int SQVImgFormat::ReadXml(Node element, const int32_t* /*fileVersion*/) {
  SetResetState();
  if (!element.IsElement()) return 0;
  const auto readSigned = [&](std::string_view name, int32_t& field) {
    if (const auto value = element.AttributeInt32(name)) field = *value;
  };
  const auto readUnsigned = [&](std::string_view name, uint32_t& field) {
    if (const auto value = element.AttributeInt32(name)) field = static_cast<uint32_t>(*value);
  };
  readSigned("_Width", Width);
  readSigned("_Height", Height);
  readSigned("_ChnPerPx", ChnPerPx);
  readSigned("_BitPerPx", BitPerPx);
  readSigned("_BytPerBm", BytPerBm);
  readSigned("_BytPerLn", BytPerLn);
  readSigned("_PadPerLn", PadPerLn);
  readUnsigned("_tChannel", tChannel);
  readUnsigned("_tImage", tImage);
  readUnsigned("_tOrientate", tOrientate);
  readSigned("_tContent", tContent);
  readSigned("_tDesired", tDesired);
  const uint64_t high = element.AttributeUInt32("_TmPerBmHi").value_or(0);
  const uint64_t low = element.AttributeUInt32("_TmPerBmLo").value_or(0);
  TmPerBm = static_cast<int64_t>(high << 32 | low);
  if (const auto name = element.AttributeUtf16("_Name")) platform::text::CopyText(Name, *name);
  return 1;
}
