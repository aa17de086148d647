#include "core/records/params/QVInterfaceName.h"

#include <algorithm>

#include "platform/text/FixedText.h"

namespace {

constexpr size_t kMaxUnits = 127;

std::u16string_view Part(const SQVInterfaceName& n, int32_t pos, int32_t len) {
  if (n.bValid == 0 || !n.IsConsistent()) return {};
  return n.Text().substr(static_cast<size_t>(pos), static_cast<size_t>(len));
}

}  // namespace

int SQVInterfaceName::Parse(std::u16string_view text) noexcept {
  Clear();
  // The stored text ends at its first zero unit.
  text = text.substr(0, text.find(u'\0'));
  if (text.empty() || text.size() > kMaxUnits) return 0;
  std::copy(text.begin(), text.end(), name);
  nameLen = static_cast<int32_t>(text.size());

  size_t hash[3];
  size_t found = 0;
  for (size_t i = 0; i < text.size() && found < 3; ++i) {
    if (text[i] == u'#') hash[found++] = i;
  }
  if (found < 3) return 0;
  const auto at = [](size_t v) { return static_cast<int32_t>(v); };
  hardwareIdPos = at(hash[0] + 1);
  hardwareIdLen = at(hash[1] - hash[0] - 1);
  instancePos = at(hash[1] + 1);
  instanceLen = at(hash[2] - hash[1] - 1);
  classPos = at(hash[2] + 1);
  classLen = at(text.size() - hash[2] - 1);
  bValid = 1;
  return 1;
}

int SQVInterfaceName::Parse(const char16_t* text) noexcept {
  return Parse(std::u16string_view(text != nullptr ? text : u""));
}

std::u16string_view SQVInterfaceName::Text() const noexcept { return platform::text::TextOf(name); }

std::u16string_view SQVInterfaceName::HardwareId() const noexcept {
  return Part(*this, hardwareIdPos, hardwareIdLen);
}

std::u16string_view SQVInterfaceName::Instance() const noexcept {
  return Part(*this, instancePos, instanceLen);
}

std::u16string_view SQVInterfaceName::InterfaceClass() const noexcept {
  return Part(*this, classPos, classLen);
}

bool SQVInterfaceName::IsConsistent() const noexcept {
  const int64_t stored = static_cast<int64_t>(Text().size());
  if (nameLen < 0 || nameLen != stored) return false;
  const auto within = [&](int32_t pos, int32_t len) {
    return pos >= 0 && len >= 0 && static_cast<int64_t>(pos) + len <= stored;
  };
  return within(hardwareIdPos, hardwareIdLen) && within(instancePos, instanceLen) &&
         within(classPos, classLen);
}
