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
SQVPatterns g_patterns;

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
      if (!g_patterns.narrow[i]) g_patterns.narrow[i] = std::make_unique<std::regex>(kSources[i], kFlags);
    } catch (const std::exception&) {
      g_patterns.narrow[i].reset();
    }
    try {
      if (!g_patterns.wide[i])
        g_patterns.wide[i] = std::make_unique<std::wregex>(ToWide(kSources[i]), kFlags);
    } catch (const std::exception&) {
      g_patterns.wide[i].reset();
    }
  }
  return 1;
}

void QVClearValidationPatterns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_patterns = SQVPatterns{};
}

bool QVMatchValidationPattern(QVValidationPattern pattern, std::string_view text) {
  const int i = static_cast<int>(pattern);
  if (i < 0 || i >= kCount) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_patterns.narrow[i]) return false;
  return std::regex_search(text.begin(), text.end(), *g_patterns.narrow[i]);
}

bool QVMatchValidationPatternW(QVValidationPattern pattern, std::u16string_view text) {
  const int i = static_cast<int>(pattern);
  if (i < 0 || i >= kCount) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_patterns.wide[i]) return false;
  return std::regex_search(ToWide(text), *g_patterns.wide[i]);
}
