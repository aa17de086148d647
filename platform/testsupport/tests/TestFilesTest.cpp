#include "platform/testsupport/TestFiles.h"

#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"

namespace platform::testsupport {
namespace {

class TestFilesTest : public TempFolderTest {};

TEST_F(TestFilesTest, BytesComeBackUnchanged) {
  const std::string cases[] = {
      "",
      "plain",
      "crlf\r\nlf\nlone cr\r",
      std::string("nul\0inside\0", 11),
      "\xFF\xFE\x80 high bytes",
      std::string(200'000, 'x') + "end",  // more than one read chunk
  };
  const auto path = Root() / "file.bin";
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    WriteBytes(path, bytes);
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

TEST_F(TestFilesTest, WriteReplacesALongerFile) {
  const auto path = Root() / "file.txt";
  WriteBytes(path, "a longer first text");
  WriteBytes(path, "short");
  EXPECT_EQ(ReadBytes(path), "short");
}

TEST_F(TestFilesTest, WriteCreatesMissingParentFolders) {
  const auto path = Root() / "a/b/c/file.txt";
  WriteBytes(path, "deep");
  EXPECT_EQ(ReadBytes(path), "deep");
}

TEST_F(TestFilesTest, MissingFileReadsAsEmptyWithoutAFailure) {
  EXPECT_EQ(ReadBytes(Root() / "absent.txt"), "");
}

TEST_F(TestFilesTest, UnreadableOrUnwritablePathsFailTheTest) {
  const auto folder = Root() / "folder";
  std::filesystem::create_directories(folder);
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ReadBytes(folder), ""), "cannot read");
  EXPECT_NONFATAL_FAILURE(WriteBytes(folder, "x"), "to write");

  WriteBytes(Root() / "plain", "x");
  EXPECT_NONFATAL_FAILURE(WriteBytes(Root() / "plain/inside.txt", "x"), "cannot create the folder");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ModeOf(Root() / "absent"), 0u), "cannot examine");
}

TEST_F(TestFilesTest, GivenModeHoldsWhateverTheUmask) {
  const ScopedUmask umask(0);
  const auto path = Root() / "moded";
  for (const uint32_t mode : {0644u, 0600u, 0666u, 0755u}) {
    SCOPED_TRACE(mode);
    WriteBytes(path, "x", mode);
    EXPECT_EQ(ModeOf(path), mode);
  }
}

TEST_F(TestFilesTest, UmaskShapesNewFilesOnlyInsideItsScope) {
  const ScopedUmask outer(022);
  {
    const ScopedUmask inner(077);
    WriteBytes(Root() / "strict", "x");
  }
  WriteBytes(Root() / "usual", "x");
  EXPECT_EQ(ModeOf(Root() / "strict"), 0600u);
  EXPECT_EQ(ModeOf(Root() / "usual"), 0644u) << "the outer umask is back";
}

TEST_F(TestFilesTest, FileSizeLimitCutsWritesOnlyInsideItsScope) {
  const auto path = Root() / "big.bin";
  const std::string bytes(8192, 'b');
  {
    const ScopedFileSizeLimit limit(1024);
    EXPECT_NONFATAL_FAILURE(WriteBytes(path, bytes), "cannot write");
  }
  WriteBytes(path, bytes);
  EXPECT_EQ(ReadBytes(path), bytes);
}

}  // namespace
}  // namespace platform::testsupport
