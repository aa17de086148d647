#include "core/records/params/QVDataSource.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/text/FixedText.h"

namespace {

constexpr const char* kKindNames[] = {"core", "gui", "network", "process", "projectdesign"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void SQVDataSource::Reset() noexcept { *this = SQVDataSource(); }

uint32_t SQVDataSource::Set(int32_t kind, int32_t sourceId, const char* text) noexcept {
  tSource = kind < 0 ? 0 : (kind > kQVSourceUndefined ? kQVSourceUndefined : kind);
  id = sourceId < -1 ? -1 : sourceId;
  std::memset(idString, 0, sizeof(idString));
  if (text != nullptr && text[0] != '\0') {
    if (platform::text::CopyText(idString, std::string_view(text)).truncated) {
      std::memset(idString, 0, sizeof(idString));
    }
  }
  const bool hasText = idString[0] != '\0';
  switch (kind) {
    case kQVSourceCore: bValid = sourceId >= 0; break;
    case kQVSourceGui:
    case kQVSourceProcess: bValid = 1; break;
    case kQVSourceNetwork: bValid = sourceId >= 0 && hasText; break;
    case kQVSourceProjectDesign: bValid = hasText; break;
    default: bValid = 0; break;
  }
  return bValid;
}

uint32_t SQVDataSource::ReadXml(platform::xml::Node node) noexcept {
  Reset();
  if (node.IsNull()) return 0;
  int32_t kind = kQVSourceUndefined;
  if (std::optional<std::string> name = node.Attribute("tSource")) {
    for (int32_t k = 0; k < kQVSourceUndefined; ++k) {
      if (EqualsNoCase(*name, kKindNames[k])) kind = k;
    }
  }
  const int32_t sourceId = node.AttributeInt32("id").value_or(-1);
  const std::string text = node.Attribute("idString").value_or(std::string());
  return Set(kind, sourceId, text.c_str());
}

const char* QVDataSourceKindName(int32_t kind) noexcept {
  return kind >= 0 && kind < kQVSourceUndefined ? kKindNames[kind] : "undef";
}
