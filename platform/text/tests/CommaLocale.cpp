#include "platform/text/tests/CommaLocale.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::text::tests {

namespace {

std::vector<std::string> Candidates() {
  std::vector<std::string> names;
  if (FILE* p = ::popen("locale -a 2>/dev/null", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
      std::string name(line);
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      if (!name.empty()) names.push_back(name);
    }
    ::pclose(p);
  }
  for (const char* base : {"de_DE", "fr_FR", "it_IT", "es_ES", "nl_NL", "pt_BR", "ru_RU", "pl_PL"}) {
    names.push_back(std::string(base) + ".UTF-8");
    names.push_back(std::string(base) + ".utf8");
  }
  return names;
}

struct Found {
  std::string name;
  locale_t locale = static_cast<locale_t>(nullptr);
};

const Found& Find() {
  static const Found found = [] {
    Found f;
    for (const auto& name : Candidates()) {
      const locale_t loc = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
      if (loc == static_cast<locale_t>(nullptr)) continue;
      if (std::strcmp(::nl_langinfo_l(RADIXCHAR, loc), ",") == 0) {
        f.name = name;
        f.locale = loc;  // kept for the whole test process
        break;
      }
      ::freelocale(loc);
    }
    return f;
  }();
  return found;
}

}  // namespace

const std::string& CommaLocaleName() { return Find().name; }

locale_t CommaLocale() { return Find().locale; }

ScopedCommaProcessLocale::ScopedCommaProcessLocale() {
  if (CommaLocaleName().empty()) return;
  previous_ = ::setlocale(LC_ALL, nullptr);
  active_ = ::setlocale(LC_ALL, CommaLocaleName().c_str()) != nullptr;
}

ScopedCommaProcessLocale::~ScopedCommaProcessLocale() {
  if (active_) ::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace platform::text::tests
