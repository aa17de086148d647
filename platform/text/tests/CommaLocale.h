#pragma once
// Test helper: a locale whose decimal point is ',' as front ends will set it.
// The install script generates de_DE.UTF-8; on a machine set up otherwise
// the tests that need such a locale skip when none is found.

#include <locale.h>

#include <string>

namespace platform::text::tests {

// Name of an installed locale with a comma decimal point, or "" when none.
const std::string& CommaLocaleName();

// A locale_t of that locale (owned by the helper), or nullptr when none.
locale_t CommaLocale();

// Sets the process locale (setlocale LC_ALL) to the comma locale for the
// scope and restores the previous one afterwards.
class ScopedCommaProcessLocale {
 public:
  ScopedCommaProcessLocale();
  ~ScopedCommaProcessLocale();
  ScopedCommaProcessLocale(const ScopedCommaProcessLocale&) = delete;
  ScopedCommaProcessLocale& operator=(const ScopedCommaProcessLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace platform::text::tests

// Skips the current test when the machine has no comma locale.
#define NV_REQUIRE_COMMA_LOCALE()                                          \
  do {                                                                     \
    if (::platform::text::tests::CommaLocaleName().empty()) {              \
      GTEST_SKIP() << "no locale with a comma decimal point is installed"; \
    }                                                                      \
  } while (0)
