#pragma once
// A set-up environment per test, with its module folder and every XDG and
// machine-wide folder inside the test's temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/environment/QVEnvironment.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/RecordingSink.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace qvenvtest {

namespace fs = std::filesystem;

using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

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

// With a front-end window whose posted messages are recorded.
class EnvironmentWithWindowTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    sink_ = std::make_shared<platform::messages::RecordingSink>();
    window_ = platform::messages::RegisterSink(sink_);
    ASSERT_NE(window_, platform::messages::kNoWindow);
  }
  void TearDown() override {
    platform::messages::UnregisterSink(window_);
    EnvironmentTest::TearDown();
  }

  std::shared_ptr<platform::messages::RecordingSink> sink_;
  platform::messages::WindowId window_ = platform::messages::kNoWindow;
};

}  // namespace qvenvtest
