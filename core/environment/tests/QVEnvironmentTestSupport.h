#pragma once
// A set-up environment per test, with its module folder and every XDG and
// machine-wide folder inside the test's temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/environment/QVEnvironment.h"
#include "platform/testsupport/TempFolder.h"

namespace qvenvtest {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Slash(const fs::path& folder) { return folder.string() + "/"; }

class EnvironmentTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    module_ = Root() / "opt/nuvexa/bin";
    fs::create_directories(module_);
    SQVEnvironmentSetup setup;
    setup.moduleFolder = module_;
    ASSERT_EQ(env_.Setup(setup), 1);
  }

  std::string ModuleFolder() const { return Slash(module_); }
  // The default base data folder: the program's folder below the
  // machine-wide application data.
  std::string DefaultBaseFolder() const { return Slash(CommonAppData() / "Nuvexa"); }

  SQVEnvFolders Folders() {
    SQVEnvFolders folders;
    EXPECT_EQ(env_.folders.GetFolders(&folders, 5000), 1);
    return folders;
  }

  fs::path module_;
  SQVEnvironment env_;
};

}  // namespace qvenvtest
