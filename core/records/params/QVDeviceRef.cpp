#include "core/records/params/QVDeviceRef.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/WinPath.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Takes the attribute when it fits whole, else leaves the field empty.
template <size_t N>
void TakeWhole(char (&field)[N], const std::optional<std::string>& value) {
  if (value && CopyText(field, *value).truncated) std::memset(field, 0, N);
}

}  // namespace

int32_t QVDeviceKindFromName(const char16_t* name) noexcept {
  if (name == nullptr) return kQVDeviceRefNone;
  const std::u16string_view text(name);
  static constexpr std::u16string_view kNames[] = {u"sd", u"file", u"camera", u"dc", u"sc"};
  for (int32_t kind = 0; kind < 5; ++kind) {
    if (EqualsNoCase(text, kNames[kind])) return kind;
  }
  return kQVDeviceRefNone;
}

bool SQVDeviceRef::ReadXml(Node element) {
  *this = SQVDeviceRef{};
  if (!element) return false;

  if (const std::optional<std::u16string> kind = element.AttributeUtf16("tDevice")) {
    tDevice = QVDeviceKindFromName(kind->c_str());
  }
  iDeviceGroup = element.AttributeInt32("iDeviceGroup").value_or(1);
  if (const std::optional<std::u16string> text = element.AttributeUtf16("name")) {
    if (CopyText(name, *text).truncated) std::memset(name, 0, sizeof name);
  }
  TakeWhole(ip, element.Attribute("ip"));
  if (std::optional<std::string> path = element.Attribute("file")) {
    TakeWhole(file, platform::fs::ToForwardSlashes(*path));
  }
  TakeWhole(extern_, element.Attribute("extern"));
  if (const Node split = element.FirstChildElement("split")) {
    hParts = split.AttributeInt32("hParts").value_or(0);
    vParts = split.AttributeInt32("vParts").value_or(0);
  }
  return IsValid();
}

bool SQVDeviceRef::IsValid() const noexcept {
  if (tDevice == kQVDeviceRefFile) return true;
  const std::string_view ref = TextOf(extern_);
  if (ref.size() >= 3 && ref.front() == '$' && ref.back() == '$') return true;
  return tDevice >= kQVDeviceRefSD && tDevice <= kQVDeviceRefSC && (name[0] != u'\0' || iDeviceGroup > 0);
}
