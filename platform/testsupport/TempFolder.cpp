#include "platform/testsupport/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "platform/testsupport/TestEnvironment.h"

namespace platform::testsupport {

namespace {

struct FolderVariable {
  const char* name;
  const char* sub;
};

// Keep in step with the accessors of TempFolderTest.
constexpr FolderVariable kFolderVariables[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"XDG_DOCUMENTS_DIR", "home/Documents"},
    {"NUVEXA_COMMON_APPDATA", "common-appdata"},
    {"NUVEXA_PUBLIC_DOCUMENTS", "public-documents"},
};

}  // namespace

ScopedTempFolder::ScopedTempFolder() {
  std::string pattern = (ProcessTempRoot() / "tmp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    // gtest reports an exception from a fixture as the test's failure; going
    // on with an empty path would write relative to the working folder.
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScopedTempFolder::~ScopedTempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempFolderTest::SetUp() {
  folder_.emplace();
  root_ = folder_->Path();
  saved_.clear();
  for (const FolderVariable& variable : kFolderVariables) {
    const char* old = std::getenv(variable.name);
    saved_.push_back({variable.name, old ? std::optional<std::string>(old) : std::nullopt});
    const std::filesystem::path dir = root_ / variable.sub;
    std::filesystem::create_directories(dir);
    ::setenv(variable.name, dir.c_str(), 1);
  }
  std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

void TempFolderTest::TearDown() {
  for (const SavedVariable& variable : saved_) {
    if (variable.value) {
      ::setenv(variable.name.c_str(), variable.value->c_str(), 1);
    } else {
      ::unsetenv(variable.name.c_str());
    }
  }
  saved_.clear();
  folder_.reset();
  root_.clear();
}

}  // namespace platform::testsupport
