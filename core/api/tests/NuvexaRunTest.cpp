// The README's main job, nuvexa_run, as a user runs it: the core's window
// messages by name, the settings file the core used, and a temporary folder
// too long for the start record refused before the core writes anything.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/base/QVFrontendMessages.h"
#include "platform/testsupport/ProcessFacts.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::testsupport::RunProgram;

TEST(FrontendMessageNamesTest, MessagesAndTheirWParamValuesHaveNames) {
  EXPECT_STREQ(QVFrontendMessageName(kQVMsgAgentRegistry), "kQVMsgAgentRegistry");
  EXPECT_STREQ(QVFrontendWParamName(kQVMsgAgentRegistry, kQVAgentChanged), "kQVAgentChanged");
  EXPECT_STREQ(QVFrontendWParamName(kQVMsgAgentRegistry, kQVAgentUnregisteredEnded),
               "kQVAgentUnregisteredEnded");
  EXPECT_STREQ(QVFrontendWParamName(kQVMsgDeviceDataSetChanged, kQVDeviceChangeInputs), "kQVDeviceChangeInputs");
  EXPECT_STREQ(QVFrontendWParamName(kQVMsgAgentEvent, QVFrontendEventWord(7, kQVEventPresenterReady)),
               "kQVEventPresenterReady");
  EXPECT_STREQ(QVFrontendWParamName(kQVMsgScriptHostNotify, QVScriptHostWord(kQVScriptHostReady, 3)),
               "kQVScriptHostReady");
  EXPECT_EQ(QVFrontendWParamName(kQVMsgAgentRegistry, 99), nullptr);
  EXPECT_EQ(QVFrontendWParamName(kQVMsgConsoleEntry, 0), nullptr) << "a slot, not a value of a list";
}

class NuvexaRunTest : public platform::testsupport::TempFolderTest {
 protected:
  void TearDown() override {
    if (savedTmpdir_) {
      ::setenv("TMPDIR", savedTmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    TempFolderTest::TearDown();
  }
  void SetTmpdir(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) savedTmpdir_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  std::optional<std::string> savedTmpdir_;
};

TEST_F(NuvexaRunTest, ItNamesTheCoresMessagesAndTheSettingsFileTheCoreUsed) {
  SetTmpdir(Root());
  const auto run = RunProgram({NUVEXA_RUN_PATH, "--remove"});
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[front-end window] kQVMsgAgentRegistry posted: wParam kQVAgentChanged (102), "
                            "lParam "),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("message 1070"), std::string::npos) << run.output;
  const std::string used = "Settings file used      " + Root().string() + "/nuvexa-run-";
  const size_t at = run.output.find(used);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(run.output.find('\n', at) - 19, 19), "/machine/Nuvexa.ini") << run.output;
}

TEST_F(NuvexaRunTest, ATemporaryFolderTooLongForTheStartRecordEndsTheRunBeforeTheCoreStarts) {
  fs::path tmp = Root();
  while (tmp.string().size() < 250) tmp /= std::string(40, 't');
  fs::create_directories(tmp);
  SetTmpdir(tmp);
  const fs::path program = NUVEXA_RUN_PATH;
  const auto run = RunProgram({program.string(), "--remove"});
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("does not fit the start record"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("QVInit"), std::string::npos) << "the core was not started\n" << run.output;
  // Nothing beside the program.
  for (const char* name : {"Calibration", "Temp", "Config", "Nuvexa.log"}) {
    EXPECT_FALSE(fs::exists(program.parent_path() / name)) << name;
  }
}

}  // namespace
