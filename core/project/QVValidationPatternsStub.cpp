#include "core/project/QVValidationPatternsStub.h"

#include <memory>
#include <mutex>
#include <regex>
#include <string>

#include "platform/text/Utf.h"

namespace {

constexpr int kCount = static_cast<int>(QVValidationPattern::kCount);

// Reserved characters of file names on every system the files travel to.
#define QV_NAME_CHAR R"([^<>:"/\\|?*\x00-\x1F])"
#define QV_OCTET R"((?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9]))"

constexpr const char* kSources[kCount] = {
    R"(^(?!(?:CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\.[^.]*)?$))" QV_NAME_CHAR "+$",
    R"(^ |  |\.\.|[ .]$)",
    R"(^(?:[A-Za-z]:)?[\\/]?(?:)" QV_NAME_CHAR R"(+[\\/]?)*$)",
    R"([\\/]{2,}|  |\.\.\.|[ .][\\/]|[\\/] |^ )",
    "^" QV_OCTET R"((?:\.)" QV_OCTET "){3}$",
};

#undef QV_NAME_CHAR
#undef QV_OCTET

struct SQVPatterns {
  std::unique_ptr<std::regex> narrow[kCount];
  std::unique_ptr<std::wregex> wide[kCount];
};

std::mutex g_mutex;
// Never destroyed (only emptied by the release): the library's unload step
// releases the patterns when the process ends, after the statics that the
// run time destroys.
SQVPatterns& Patterns() {
  static auto* const patterns = new SQVPatterns();
  return *patterns;
}

std::wstring ToWide(std::string_view utf8) {
  std::wstring out;
  while (!utf8.empty()) {
    const auto decoded = platform::text::DecodeUtf8(utf8);
    out += static_cast<wchar_t>(decoded.codePoint);
    utf8.remove_prefix(decoded.length);
  }
  return out;
}

std::wstring ToWide(std::u16string_view utf16) {
  std::wstring out;
  while (!utf16.empty()) {
    const auto decoded = platform::text::DecodeUtf16(utf16);
    out += static_cast<wchar_t>(decoded.codePoint);
    utf16.remove_prefix(decoded.length);
  }
  return out;
}

constexpr auto kFlags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;

}  // namespace

int QVCompileValidationPatterns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < kCount; ++i) {
    try {
      if (!Patterns().narrow[i]) Patterns().narrow[i] = std::make_unique<std::regex>(kSources[i], kFlags);
    } catch (const std::exception&) {
      Patterns().narrow[i].reset();
    }
    try {
      if (!Patterns().wide[i])
        Patterns().wide[i] = std::make_unique<std::wregex>(ToWide(kSources[i]), kFlags);
    } catch (const std::exception&) {
      Patterns().wide[i].reset();
    }
  }
  return 1;
}

void QVClearValidationPatterns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Patterns() = SQVPatterns{};
}

bool QVMatchValidationPattern(QVValidationPattern pattern, std::string_view text) {
  const int i = static_cast<int>(pattern);
  if (i < 0 || i >= kCount) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Patterns().narrow[i]) return false;
  return std::regex_search(text.begin(), text.end(), *Patterns().narrow[i]);
}

bool QVMatchValidationPatternW(QVValidationPattern pattern, std::u16string_view text) {
  const int i = static_cast<int>(pattern);
  if (i < 0 || i >= kCount) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Patterns().wide[i]) return false;
  return std::regex_search(ToWide(text), *Patterns().wide[i]);
}
