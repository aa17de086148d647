#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/records/params/QVWarpGridCtrl.h"
#include "core/records/params/tests/QVFakeWarpGridMesh.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/ctrldata/tests/QVCtrlDataTestSupport.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/text/tests/CommaLocale.h"

namespace {

using platform::testsupport::MatchesGolden;
using platform::testsupport::ReadBytes;
using platform::testsupport::SourcePath;
using qvtest::Record;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class QVWarpPointListTest : public platform::testsupport::TempFolderTest {
 protected:
  // The grid as a front end holds it, and a request to write it to name.
  SQVWarpPointListRequest Request(const SQVWarpGrid& grid, const char* name, int32_t w, int32_t h) {
    EXPECT_EQ(ctrl_.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
    EXPECT_EQ(grid.ToCtrlData(&ctrl_.d, nullptr), 1);
    SQVWarpPointListRequest q{};
    q.outW = w;
    q.outH = h;
    platform::text::CopyText(q.fileName, (Root() / name).string());
    q.ctrlData = &ctrl_.d;
    return q;
  }
  std::filesystem::path PathOf(const char* name) const { return Root() / name; }

  static SQVWarpGrid Default(uint32_t rows, uint32_t cols) {
    SQVWarpGrid g;
    EXPECT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, rows, cols), 1);
    return g;
  }

  Record ctrl_;
};

TEST_F(QVWarpPointListTest, TwoByTwoGridMatchesTheGoldenList) {
  const SQVWarpPointListRequest q = Request(Default(2, 2), "points.txt", 1920, 1080);
  ASSERT_EQ(QVExportWarpPointList(&q), 1);
  const std::filesystem::path golden = SourcePath("core/records/params/tests/data/warp-points-2x2.txt");
  EXPECT_TRUE(MatchesGolden(ReadBytes(PathOf("points.txt")), golden));
}

TEST_F(QVWarpPointListTest, ACommaLocaleWritesTheSameBytes) {
  NV_REQUIRE_COMMA_LOCALE();
  const SQVWarpPointListRequest q = Request(Default(2, 2), "points.txt", 1920, 1080);
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  ASSERT_EQ(QVExportWarpPointList(&q), 1);
  EXPECT_TRUE(MatchesGolden(ReadBytes(PathOf("points.txt")),
                            SourcePath("core/records/params/tests/data/warp-points-2x2.txt")));
}

TEST_F(QVWarpPointListTest, PlacesAreRoundedToFourDecimals) {
  SQVWarpGrid grid = Default(3, 3);
  for (uint64_t i = 0; i < grid.points.count; ++i) {
    grid.points[i].Position.X += 0.0123457f * static_cast<float>(i % 3);
    grid.points[i].Position.Y -= 0.0234567f * static_cast<float>(i / 3);
  }
  const SQVWarpPointListRequest q = Request(grid, "points.txt", 1921, 1079);
  ASSERT_EQ(QVExportWarpPointList(&q), 1);
  const std::vector<std::string> lines = Lines(ReadBytes(PathOf("points.txt")));
  ASSERT_EQ(lines.size(), 11u + 9u + 1u);
  EXPECT_EQ(lines[1], "3");
  EXPECT_EQ(lines[3], "1921");
  for (uint64_t i = 0; i < 9; ++i) {
    const std::string& line = lines[11 + i];
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const double x = std::strtod(line.substr(0, tab).c_str(), nullptr);
    const double y = std::strtod(line.substr(tab + 1).c_str(), nullptr);
    // An independent reckoning: the place in pixels, to a ten-thousandth.
    const double wantX = (static_cast<double>(grid.points[i].Position.X) + 0.5) * 1921;
    const double wantY = (0.5 - static_cast<double>(grid.points[i].Position.Y)) * 1079;
    EXPECT_NEAR(x, wantX, 0.00005 + 1e-9) << line;
    EXPECT_NEAR(y, wantY, 0.00005 + 1e-9) << line;
    EXPECT_EQ(line.substr(tab - 2, 2), "00") << "four decimals, printed with six: " << line;
    EXPECT_EQ(line.substr(line.size() - 2), "00") << line;
  }
  EXPECT_EQ(lines.back(), "");
}

TEST_F(QVWarpPointListTest, SizesBelowTwoCountAsOne) {
  const SQVWarpPointListRequest q = Request(Default(2, 2), "points.txt", 0, -5);
  ASSERT_EQ(QVExportWarpPointList(&q), 1);
  const std::vector<std::string> lines = Lines(ReadBytes(PathOf("points.txt")));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[3], "1");
  EXPECT_EQ(lines[4], "1");
  EXPECT_EQ(lines[14], "1.000000\t1.000000");
}

TEST_F(QVWarpPointListTest, WantedSizesResizeTheGridAndAnUnwantedOneStays) {
  qvtest::ScopedResamplingMesh mesh;
  SQVWarpPointListRequest q = Request(Default(3, 3), "points.txt", 100, 100);
  q.qPtRows = 5;
  q.qPtCols = 1;  // not a wanted size: the grid keeps its 3 columns
  ASSERT_EQ(QVExportWarpPointList(&q), 1);
  const std::vector<std::string> lines = Lines(ReadBytes(PathOf("points.txt")));
  ASSERT_EQ(lines.size(), 11u + 15u + 1u);
  EXPECT_EQ(lines[1], "5");
  EXPECT_EQ(lines[2], "3");
  EXPECT_EQ(lines[11 + 4], "50.000000\t25.000000") << "row 1, column 1";
  EXPECT_EQ(qvtest::I32(ctrl_.d.initBuffer, 60), 3) << "the front end's record is not touched";
}

TEST_F(QVWarpPointListTest, RefusedRequestsWriteNothing) {
  struct Case {
    const char* what;
    void (*edit)(SQVWarpPointListRequest&, Record&);
  };
  const Case cases[] = {
      {"no file name", [](SQVWarpPointListRequest& q, Record&) { q.fileName[0] = '\0'; }},
      {"another export kind", [](SQVWarpPointListRequest& q, Record&) { q.tExport = 1; }},
      {"no control data", [](SQVWarpPointListRequest& q, Record&) { q.ctrlData = nullptr; }},
      {"another type", [](SQVWarpPointListRequest&, Record& r) { r.d.type = kQVGUICtrlWarpGridSet; }},
      {"no work buffer", [](SQVWarpPointListRequest&, Record& r) { QVDestroyWorkBuffer(&r.d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVWarpPointListRequest q = Request(Default(2, 2), "points.txt", 10, 10);
    c.edit(q, ctrl_);
    EXPECT_EQ(QVExportWarpPointList(&q), 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf("points.txt")));
  }
  EXPECT_EQ(QVExportWarpPointList(nullptr), 0);
}

TEST_F(QVWarpPointListTest, FailuresGiveMinusOneAndKeepThePreviousFile) {
  // A record whose entries the work buffer does not hold cannot be loaded.
  SQVWarpPointListRequest q = Request(Default(3, 3), "points.txt", 10, 10);
  platform::testsupport::WriteBytes(PathOf("points.txt"), "before");
  QVDestroyWorkBuffer(&ctrl_.d);
  ASSERT_EQ(QVCreateWorkBuffer(&ctrl_.d, 8 * 48, nullptr), 1);
  EXPECT_EQ(QVExportWarpPointList(&q), -1);
  EXPECT_EQ(ReadBytes(PathOf("points.txt")), "before");

  // A folder that is not there.
  SQVWarpPointListRequest missing = Request(Default(2, 2), "none/points.txt", 10, 10);
  EXPECT_EQ(QVExportWarpPointList(&missing), -1);
  EXPECT_FALSE(std::filesystem::exists(PathOf("none")));
}

}  // namespace
