#pragma once
// Golden files: produced bytes compared with a file checked in under a
// folder's tests/data/. Golden files are stored byte for byte (the
// repository's .gitattributes keeps git from touching their line ends).
//
// With NUVEXA_UPDATE_GOLDEN=1 in the environment, MatchesGolden writes the
// produced bytes to the golden file instead of comparing, and passes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace platform::testsupport {

enum class GoldenLineEnds : int32_t {
  // Byte-exact. For formats whose line ends are part of the format (the CR LF
  // text files): the golden file holds the CR LF bytes.
  kExact = 0,
  // CR LF and LF compare equal, for golden files kept with LF where the line
  // end is not what the test pins. An update writes LF.
  kNormalise,
};

// EXPECT_TRUE(MatchesGolden(bytes, SourcePath("platform/fs/tests/data/x.txt")));
// On a mismatch the message gives the first differing line (number, golden
// and produced line with CR, LF and other control bytes made visible).
::testing::AssertionResult MatchesGolden(std::string_view produced,
                                         const std::filesystem::path& golden,
                                         GoldenLineEnds lineEnds = GoldenLineEnds::kExact);

// Absolute path of a file in the source tree, from a path relative to the
// repository root; independent of the working folder the test runs in.
std::filesystem::path SourcePath(std::string_view relativeToRepository);

// True when NUVEXA_UPDATE_GOLDEN is "1".
bool GoldenUpdateRequested();

// The first difference between two byte strings, as MatchesGolden reports
// it; empty when they are equal.
std::string DescribeFirstDifference(std::string_view golden, std::string_view produced);

// CR LF -> LF; a lone CR stays.
std::string NormaliseLineEnds(std::string_view text);

}  // namespace platform::testsupport
