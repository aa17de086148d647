#include "platform/fs/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace platform::fs {
namespace {

using ::testing::HasSubstr;
using testsupport::ModeOf;
using testsupport::ReadBytes;
using testsupport::ScopedFileSizeLimit;
using testsupport::ScopedUmask;
using testsupport::WriteBytes;

// Every path below `folder`, relative, so a stray temporary file anywhere shows.
std::set<std::string> Tree(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

class AtomicFileTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    work_ = Root() / "work";
    std::filesystem::create_directory(work_);
  }
  const std::filesystem::path& Work() const { return work_; }

 private:
  std::filesystem::path work_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesFilesLeavingNothingElse) {
  const auto target = Work() / "show.xml";
  ASSERT_TRUE(WriteFileAtomic(target, "first"));
  EXPECT_EQ(ReadBytes(target), "first");
  ASSERT_TRUE(WriteFileAtomic(target, std::string_view("second\0bytes", 12)));
  EXPECT_EQ(ReadBytes(target), std::string("second\0bytes", 12));
  ASSERT_TRUE(WriteFileAtomic(target, ""));
  EXPECT_EQ(ReadBytes(target), "");
  EXPECT_EQ(Tree(Work()), std::set<std::string>({"show.xml"}));
}

TEST_F(AtomicFileTest, TemporaryFileSitsBesideTheTarget) {
  const auto target = Work() / "calibration.bin";
  WriteBytes(target, "old");
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(target));
  ASSERT_TRUE(writer.Write("new"));
  const std::filesystem::path temp = writer.TemporaryPath();
  EXPECT_EQ(temp.parent_path(), target.parent_path());
  EXPECT_NE(temp, target);
  EXPECT_THAT(temp.filename().string(), HasSubstr("calibration.bin"));
  EXPECT_TRUE(std::filesystem::is_regular_file(temp));
  // Nothing of the new content reaches the target before the commit.
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_EQ(Tree(Work()).size(), 2u);

  ASSERT_TRUE(writer.Commit());
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_TRUE(writer.TemporaryPath().empty());
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(Tree(Work()), std::set<std::string>({"calibration.bin"}));
}

TEST_F(AtomicFileTest, ModeIs0644LessUmaskOrExactlyTheGivenMode) {
  ScopedUmask mask(027);
  const struct {
    const char* name;
    std::optional<uint32_t> mode;
    uint32_t expected;
  } cases[] = {
      {"default", std::nullopt, 0640},
      {"private", 0600u, 0600},
      {"shared", 0664u, 0664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = Work() / c.name;
    ASSERT_TRUE(WriteFileAtomic(target, "x", AtomicWriteOptions{c.mode}));
    EXPECT_EQ(ModeOf(target), c.expected);
    // A replaced file gets the same mode, not its predecessor's.
    ::chmod(target.c_str(), 0400);
    ASSERT_TRUE(WriteFileAtomic(target, "y", AtomicWriteOptions{c.mode}));
    EXPECT_EQ(ModeOf(target), c.expected);
  }
}

TEST_F(AtomicFileTest, FailuresLeaveEverythingAsItWasAndSayWhy) {
  const struct {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
    int error;  // 0: any error
  } cases[] = {
      {"target folder missing",
       [](const std::filesystem::path& dir) { return dir / "absent" / "file.xml"; }, ENOENT},
      {"parent is a regular file",
       [](const std::filesystem::path& dir) {
         WriteBytes(dir / "plain", "plain file");
         return dir / "plain" / "file.xml";
       },
       ENOTDIR},
      {"target is a folder with content (rename fails)",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "taken");
         WriteBytes(dir / "taken" / "inside", "kept");
         return dir / "taken";
       },
       EISDIR},
      {"target path names a folder",
       [](const std::filesystem::path& dir) { return dir / "sub/"; }, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = Work() / c.name;
    std::filesystem::create_directory(dir);
    const std::filesystem::path target = c.prepare(dir);
    const std::set<std::string> before = Tree(dir);

    const FsStatus status = WriteFileAtomic(target, "new content");
    EXPECT_FALSE(status);
    if (c.error != 0) {
      EXPECT_EQ(status.error, c.error) << status.message;
    }
    EXPECT_THAT(status.message, HasSubstr(target.native()));
    EXPECT_EQ(Tree(dir), before);

    AtomicFileWriter writer;
    FsStatus streamed = writer.Open(target);
    if (streamed) {
      streamed = writer.Write("new content");
    }
    if (streamed) {
      streamed = writer.Commit();
    }
    EXPECT_EQ(streamed.error, status.error);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(Tree(dir), before);
  }
  EXPECT_EQ(ReadBytes(Work() / "target is a folder with content (rename fails)" / "taken" /
                      "inside"),
            "kept");
}

TEST_F(AtomicFileTest, FolderThatRootCannotWriteIsAFailure) {
  // Kernel file systems refuse new files even to root, where permission bits
  // would not (sysfs answers EACCES, procfs ENOENT).
  for (const char* path : {"/sys/nuvexa-atomic-test", "/proc/self/nuvexa-atomic-test"}) {
    SCOPED_TRACE(path);
    const FsStatus status = WriteFileAtomic(path, "x");
    EXPECT_FALSE(status);
    EXPECT_NE(status.error, 0);
    EXPECT_THAT(status.message, HasSubstr(path));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(AtomicFileTest, DiskFullKeepsThePreviousFile) {
  const auto target = Work() / "settings.ini";
  const std::string previous = "previous\r\ncontent\r\n";
  WriteBytes(target, previous);
  ::chmod(target.c_str(), 0640);
  const std::string big(1 << 20, 'n');
  FsStatus status;
  {
    ScopedFileSizeLimit limit(64 * 1024);
    status = WriteFileAtomic(target, big);
  }
  EXPECT_EQ(status.error, EFBIG) << status.message;
  EXPECT_THAT(status.message, HasSubstr(target.native()));
  EXPECT_EQ(ReadBytes(target), previous);
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_EQ(Tree(Work()), std::set<std::string>({"settings.ini"}));
}

TEST_F(AtomicFileTest, StreamedWriteFailureIsStickyAndCleansUp) {
  const auto target = Work() / "log.txt";
  WriteBytes(target, "old");
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(target));
  const std::string piece(1000, 'p');
  FsStatus failure;
  {
    ScopedFileSizeLimit limit(100 * 1000 + 10);
    for (int i = 0; i < 1000 && failure; ++i) {
      failure = writer.Write(piece);
    }
    if (failure) {
      failure = writer.Commit();
    }
  }
  EXPECT_EQ(failure.error, EFBIG);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_TRUE(writer.TemporaryPath().empty());
  EXPECT_EQ(Tree(Work()), std::set<std::string>({"log.txt"}));
  // Later calls repeat the failure rather than pretend to succeed.
  EXPECT_EQ(writer.Write("more").error, EFBIG);
  EXPECT_EQ(writer.Commit().error, EFBIG);
  EXPECT_EQ(ReadBytes(target), "old");
}

TEST_F(AtomicFileTest, DroppingAnUncommittedWriterDiscardsIt) {
  const auto target = Work() / "kept.xml";
  WriteBytes(target, "old");
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write(std::string(200000, 'n')));
  }
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_EQ(Tree(Work()), std::set<std::string>({"kept.xml"}));

  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(Work() / "never.xml"));
  ASSERT_TRUE(writer.Write("x"));
  writer.Discard();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(Tree(Work()), std::set<std::string>({"kept.xml"}));
}

TEST_F(AtomicFileTest, PiecesOfEverySizeArriveInOrder) {
  // Small pieces are buffered, large ones written through: mix both across
  // buffer boundaries.
  std::string expected;
  AtomicFileWriter writer;
  const auto target = Work() / "pieces.bin";
  ASSERT_TRUE(writer.Open(target));
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1103515245u + 12345u;
    const size_t size = (seed >> 8) % (i % 10 == 0 ? 200000 : 3000);
    std::string piece(size, '\0');
    for (size_t k = 0; k < size; ++k) {
      piece[k] = static_cast<char>((i * 31 + k) & 0xFF);
    }
    ASSERT_TRUE(writer.Write(piece.data(), piece.size()));
    expected += piece;
  }
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(ReadBytes(target), expected);
}

TEST_F(AtomicFileTest, MisuseIsReportedNotIgnored) {
  AtomicFileWriter writer;
  EXPECT_EQ(writer.Write("x").error, EBADF);
  EXPECT_EQ(writer.Commit().error, EBADF);

  const auto target = Work() / "once.txt";
  ASSERT_TRUE(writer.Open(target));
  EXPECT_EQ(writer.Open(Work() / "other.txt").error, EBUSY);
  ASSERT_TRUE(writer.Write("once"));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(writer.Commit().error, EBADF);
  EXPECT_EQ(writer.Write("late").error, EBADF);
  EXPECT_EQ(ReadBytes(target), "once");

  // The same writer serves the next file.
  ASSERT_TRUE(writer.Open(target));
  ASSERT_TRUE(writer.Write("twice"));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(ReadBytes(target), "twice");
}

TEST_F(AtomicFileTest, MovedWriterKeepsItsFile) {
  const auto target = Work() / "moved.txt";
  AtomicFileWriter first;
  ASSERT_TRUE(first.Open(target));
  ASSERT_TRUE(first.Write("abc"));
  AtomicFileWriter second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): pinned on purpose
  ASSERT_TRUE(second.Write("def"));
  AtomicFileWriter third;
  third = std::move(second);
  ASSERT_TRUE(third.Commit());
  EXPECT_EQ(ReadBytes(target), "abcdef");
  EXPECT_EQ(Tree(Work()), std::set<std::string>({"moved.txt"}));
}

TEST_F(AtomicFileTest, LongFileNamesStillGetATemporaryFile) {
  const std::string name(250, 'L');
  const auto target = Work() / name;
  ASSERT_TRUE(WriteFileAtomic(target, "long")) << target;
  EXPECT_EQ(ReadBytes(target), "long");
  EXPECT_EQ(Tree(Work()), std::set<std::string>({name}));
}

TEST_F(AtomicFileTest, ASaveRemovesTemporariesThatKilledSavesLeftBehind) {
  const auto target = Work() / "Nuvexa.ini";
  const auto stale = Work() / ".Nuvexa.ini.tmp-0123456789abcdef";
  const auto recent = Work() / ".Nuvexa.ini.tmp-fedcba9876543210";
  const auto otherTarget = Work() / ".Other.ini.tmp-0123456789abcdef";
  const auto notOurs = Work() / ".Nuvexa.ini.tmp-backup";
  for (const auto& p : {stale, recent, otherTarget, notOurs}) WriteBytes(p, "left");
  // Old enough to be stale; `recent` keeps its fresh time.
  const struct timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
  for (const auto& p : {stale, otherTarget, notOurs}) ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), past, 0), 0);

  // A writer still at work on the same target keeps its file.
  AtomicFileWriter live;
  ASSERT_TRUE(live.Open(target));
  const auto liveTemp = live.TemporaryPath();
  ASSERT_EQ(::utimensat(AT_FDCWD, liveTemp.c_str(), past, 0), 0);

  ASSERT_TRUE(WriteFileAtomic(target, "new"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(recent)) << "its writer may not have locked it yet";
  EXPECT_TRUE(std::filesystem::exists(liveTemp));
  EXPECT_TRUE(std::filesystem::exists(otherTarget)) << "another target's";
  EXPECT_TRUE(std::filesystem::exists(notOurs)) << "not a temporary file's name";
  ASSERT_TRUE(live.Write("live"));
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(ReadBytes(target), "live");
}

}  // namespace
}  // namespace platform::fs
