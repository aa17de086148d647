#include "platform/testsupport/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace platform::testsupport {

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
  saved_ = PointFolderVariablesInto(root_);
}

void TempFolderTest::TearDown() {
  for (const EnvironmentValue& variable : saved_) {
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
