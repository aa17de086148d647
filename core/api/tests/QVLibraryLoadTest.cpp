// The library's load and unload steps: the unload stops a core the front
// end never stopped, within bounded waits, destroys the core state and
// releases the library; loading again starts afresh. Through libNuvexa64
// the same steps run from the library's constructor and destructor: a front
// end that ends or closes the library without QVTerminate still has its
// core stopped, and its process ends.

#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/api/Nuvexa.h"
#include "core/api/QVCoreInstance.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/sync/QVThreadStop.h"
#include "platform/testsupport/ProcessFacts.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::messages;
using platform::testsupport::ReadBytes;
using platform::testsupport::RunProgram;
using platform::testsupport::ThreadCount;
using platform::testsupport::ThreadsSettleAt;

void TestTerminateHandler() { std::abort(); }

class QVLibraryLoadTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_GE(QVUnloadCoreLibrary(), 0);
    QVRunTimeEnvironement::QVInitAppFrontendData(record_);
    record_.hModule = 1;
    record_.logFileLevel = 3;
    const std::string data = Data().string() + "/";
    std::memcpy(record_.baseDataPath, data.data(), data.size());
  }
  void TearDown() override {
    QVTerminate();
    QVGetLogFile().SetPath("", 30'000);
    TempFolderTest::TearDown();
  }
  fs::path Data() const { return Root() / "data"; }

  QVRunTimeEnvironement::SQVAppFrontendData record_{};
};

TEST_F(QVLibraryLoadTest, LoadBuildsTheLibraryStaticsAndWritesNothing) {
  EXPECT_FALSE(QVHasCoreState());
  EXPECT_FALSE(QVIsLibraryInitialised());
  QVLoadCoreLibrary();
  EXPECT_TRUE(QVIsLibraryInitialised());
  EXPECT_FALSE(QVHasCoreState()) << "the first QVInit builds it";
  EXPECT_FALSE(fs::exists(Data()));
  QVLoadCoreLibrary();  // harmless again
  EXPECT_EQ(QVUnloadCoreLibrary(), 1);
  EXPECT_FALSE(QVHasCoreState());
  EXPECT_FALSE(QVIsLibraryInitialised());
  EXPECT_EQ(QVUnloadCoreLibrary(), 0) << "nothing left to unload";
}

TEST_F(QVLibraryLoadTest, UnloadStopsACoreTheFrontEndNeverStoppedAndALaterLoadStartsAfresh) {
  QVLoadCoreLibrary();
  const size_t threadsBefore = ThreadCount();
  const std::terminate_handler before = std::set_terminate(&TestTerminateHandler);
  ASSERT_EQ(QVInit(&record_), 0);
  EXPECT_EQ(std::get_terminate(), &QVTerminateHandler);
  EXPECT_GT(ThreadCount(), threadsBefore);

  // No QVTerminate.
  EXPECT_EQ(QVUnloadCoreLibrary(5000), 1);
  EXPECT_TRUE(ThreadsSettleAt(threadsBefore)) << ThreadCount() << " threads, " << threadsBefore << " before";
  EXPECT_EQ(QVAbandonedThreadsRunning(), 0u);
  EXPECT_FALSE(QVHasCoreState());
  EXPECT_FALSE(QVIsLibraryInitialised());
  EXPECT_EQ(std::get_terminate(), &TestTerminateHandler) << "the core's handler is taken back";
  std::set_terminate(before);
  const std::string log = ReadBytes(Data() / "Nuvexa.log");
  EXPECT_NE(log.find("The core library is unloaded while the core runs: the core is stopped first."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Nuvexa core was stopped"), std::string::npos) << log;
  EXPECT_EQ(QVTerminate(), 1) << "nothing left to stop";

  // A fresh core state on a fresh library.
  ASSERT_EQ(QVInit(&record_), 0);
  EXPECT_TRUE(QVIsLibraryInitialised());
  EXPECT_EQ(QVTerminate(), 0);
}

TEST_F(QVLibraryLoadTest, AFrontEndThatEndsWithoutTerminateHasItsCoreStoppedByTheLibrary) {
  for (const char* how : {"exit", "close"}) {
    SCOPED_TRACE(how);
    const fs::path data = Root() / how;
    const auto run = RunProgram({NUVEXA_UNLOAD_PROBE_PATH, NUVEXA64_LIBRARY_PATH, data.string(), how});
    ASSERT_TRUE(run.ended) << "the process hung at its end\n" << run.output;
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadBytes(data / "Nuvexa.log");
    EXPECT_NE(log.find("Nuvexa core was started"), std::string::npos) << log;
    EXPECT_NE(log.find("The core library is unloaded while the core runs"), std::string::npos) << log;
    EXPECT_NE(log.find("Nuvexa core was stopped"), std::string::npos) << log;
    if (std::string(how) == "close") {
      EXPECT_EQ(run.output.find("closed"), run.output.size() - 7) << "the library was closed before the end\n"
                                                                   << run.output;
    }
  }
}

}  // namespace
