#include "platform/testsupport/Golden.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace platform::testsupport {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every test starts with the update switch off, whatever the caller's
// environment says, and gets it back afterwards.
class GoldenTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (const char* value = std::getenv("NUVEXA_UPDATE_GOLDEN")) {
      savedUpdate_ = value;
    }
    ::unsetenv("NUVEXA_UPDATE_GOLDEN");
  }
  void TearDown() override {
    if (savedUpdate_) {
      ::setenv("NUVEXA_UPDATE_GOLDEN", savedUpdate_->c_str(), 1);
    } else {
      ::unsetenv("NUVEXA_UPDATE_GOLDEN");
    }
    TempFolderTest::TearDown();
  }

  std::filesystem::path Golden(std::string_view bytes) {
    const std::filesystem::path path = Root() / "golden.txt";
    WriteBytes(path, bytes);
    return path;
  }

 private:
  std::optional<std::string> savedUpdate_;
};

TEST_F(GoldenTest, MismatchNamesLineNumberAndBothLines) {
  const auto golden = Golden("first\r\nsecond line\r\nthird\r\n");
  const ::testing::AssertionResult result =
      MatchesGolden("first\r\nsecond lime\r\nthird\r\n", golden);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_THAT(message, HasSubstr("line 2"));
  EXPECT_THAT(message, HasSubstr("golden:   \"second line\\r\\n\""));
  EXPECT_THAT(message, HasSubstr("produced: \"second lime\\r\\n\""));
  EXPECT_THAT(message, HasSubstr(golden.native()));
  EXPECT_THAT(message, HasSubstr("NUVEXA_UPDATE_GOLDEN=1"));
  EXPECT_THAT(message, Not(HasSubstr("only the line ends differ")));
}

TEST_F(GoldenTest, ExactModeRefusesLfWhereGoldenHasCrLf) {
  const auto golden = Golden("a\r\nb\r\n");
  const ::testing::AssertionResult result = MatchesGolden("a\nb\n", golden);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.message(), HasSubstr("line 1"));
  EXPECT_THAT(result.message(), HasSubstr("\"a\\r\\n\""));
  EXPECT_THAT(result.message(), HasSubstr("\"a\\n\""));
  EXPECT_THAT(result.message(), HasSubstr("only the line ends differ"));
  EXPECT_TRUE(MatchesGolden("a\r\nb\r\n", golden));
}

TEST_F(GoldenTest, NormaliseModeIgnoresLineEndsButNotContent) {
  const auto golden = Golden("a\nb\n");
  EXPECT_TRUE(MatchesGolden("a\r\nb\r\n", golden, GoldenLineEnds::kNormalise));
  EXPECT_TRUE(MatchesGolden("a\nb\n", golden, GoldenLineEnds::kNormalise));
  EXPECT_FALSE(MatchesGolden("a\r\nc\r\n", golden, GoldenLineEnds::kNormalise));
  // A lone CR is content, not a line end.
  EXPECT_FALSE(MatchesGolden("a\rb\n", golden, GoldenLineEnds::kNormalise));
  // A missing final line end is a real difference.
  EXPECT_FALSE(MatchesGolden("a\r\nb", golden, GoldenLineEnds::kNormalise));
}

TEST_F(GoldenTest, ShorterOrLongerOutputShowsEndOfFile) {
  const struct {
    const char* golden;
    const char* produced;
    const char* expectedLine;
    const char* expectedGolden;
    const char* expectedProduced;
  } cases[] = {
      {"a\nb\n", "a\n", "line 2", "\"b\\n\"", "<end of file>"},
      {"a\n", "a\nextra\n", "line 2", "<end of file>", "\"extra\\n\""},
      {"abc", "abc\n", "line 1", "\"abc\"", "\"abc\\n\""},
      {"", "x", "line 1", "<end of file>", "\"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.produced);
    const std::string message = DescribeFirstDifference(c.golden, c.produced);
    EXPECT_THAT(message, HasSubstr(c.expectedLine));
    EXPECT_THAT(message, HasSubstr(std::string("golden:   ") + c.expectedGolden));
    EXPECT_THAT(message, HasSubstr(std::string("produced: ") + c.expectedProduced));
  }
  EXPECT_EQ(DescribeFirstDifference("same\r\n", "same\r\n"), "");
}

TEST_F(GoldenTest, ControlBytesAreShownEscaped) {
  const std::string message =
      DescribeFirstDifference(std::string("x\tq\x01\n", 5), std::string("x\tq\x02\n", 5));
  EXPECT_THAT(message, HasSubstr("\"x\\tq\\x01\\n\""));
  EXPECT_THAT(message, HasSubstr("\"x\\tq\\x02\\n\""));
}

TEST_F(GoldenTest, MissingGoldenFailsAndSaysHowToCreateIt) {
  const ::testing::AssertionResult result = MatchesGolden("x", Root() / "absent.txt");
  ASSERT_FALSE(result);
  EXPECT_THAT(result.message(), HasSubstr("absent.txt"));
  EXPECT_THAT(result.message(), HasSubstr("NUVEXA_UPDATE_GOLDEN=1"));
}

TEST_F(GoldenTest, UpdateSwitchRewritesGoldenInsteadOfComparing) {
  const auto exact = Golden("old\r\n");
  const auto normalised = Root() / "new/folder/normalised.txt";
  ::setenv("NUVEXA_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(MatchesGolden("new\r\nbytes\r\n", exact));
  EXPECT_TRUE(MatchesGolden("one\r\ntwo\r\n", normalised, GoldenLineEnds::kNormalise));
  ::unsetenv("NUVEXA_UPDATE_GOLDEN");

  EXPECT_EQ(ReadBytes(exact), "new\r\nbytes\r\n");
  EXPECT_EQ(ReadBytes(normalised), "one\ntwo\n");
  EXPECT_TRUE(MatchesGolden("new\r\nbytes\r\n", exact));
}

TEST_F(GoldenTest, UpdateSwitchMustBeExactlyOne) {
  const auto golden = Golden("kept\n");
  ::setenv("NUVEXA_UPDATE_GOLDEN", "0", 1);
  EXPECT_FALSE(MatchesGolden("other\n", golden));
  ::setenv("NUVEXA_UPDATE_GOLDEN", "yes", 1);
  EXPECT_FALSE(MatchesGolden("other\n", golden));
  EXPECT_EQ(ReadBytes(golden), "kept\n");
}

TEST(GoldenSourcePath, FindsCheckedInDataFromAnyWorkingFolder) {
  const auto path = SourcePath("platform/testsupport/tests/data/lf_sample.txt");
  EXPECT_TRUE(path.is_absolute());
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  // Stored with LF: it matches CR LF output only with line ends normalised.
  EXPECT_TRUE(MatchesGolden("alpha\r\nbeta\r\n", path, GoldenLineEnds::kNormalise));
}

}  // namespace
}  // namespace platform::testsupport
