#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "core/records/params/QVWarpGrid.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/tests/CommaLocale.h"

namespace {

using platform::testsupport::MatchesGolden;
using platform::testsupport::SourcePath;

std::string Slurp(const std::filesystem::path& path) { return platform::testsupport::ReadBytes(path); }

class QVWarpGridFileTest : public platform::testsupport::TempFolderTest {
 protected:
  std::string PathOf(const char* name) const { return (Root() / name).string(); }
  std::string WriteText(const char* name, const std::string& text) const {
    const std::string path = PathOf(name);
    platform::testsupport::WriteBytes(path, text);
    return path;
  }
  static std::filesystem::path Golden() {
    return SourcePath("core/records/params/tests/data/default-2x2.vcc");
  }
};

TEST_F(QVWarpGridFileTest, DefaultGridMatchesTheGoldenFile) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);
  const std::string path = PathOf("default.vcc");
  ASSERT_EQ(g.WriteFile(path.c_str()), 1);
  EXPECT_TRUE(MatchesGolden(Slurp(path), Golden()));
}

TEST_F(QVWarpGridFileTest, CommaLocaleWritesTheSameBytes) {
  NV_REQUIRE_COMMA_LOCALE();
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);
  const std::string path = PathOf("comma.vcc");
  ASSERT_EQ(g.WriteFile(path.c_str()), 1);
  EXPECT_TRUE(MatchesGolden(Slurp(path), Golden()));
  // And the reader does not take the comma either.
  SQVWarpGrid back;
  ASSERT_EQ(back.ReadFile(path.c_str()), 1);
  EXPECT_EQ(back.points[0].Position.X, -0.5f);
}

TEST_F(QVWarpGridFileTest, RegularGridsRoundTripToNineDecimals) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> real(-1.5f, 1.5f);
  std::uniform_int_distribution<uint32_t> size(2, 7);
  std::uniform_int_distribution<int32_t> word(-1000, 1000);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    SQVWarpGrid g;
    ASSERT_EQ(g.MakeDefault(real(rng) + 2.0f, kQVPtTopoRegular, round % 3, size(rng), size(rng)), 1);
    g.bKeepRatio = 5;
    g.bCWOrientate = round % 2;
    g.bDummyVC = -1;
    g.bVolatileState = 1;
    g.prjRatio = real(rng);
    g.tPtExtrapolate = word(rng);
    g.icParam.bUseIC = 1;
    g.icParam.ICFocal0 = 800.0f;
    for (SQVVCPoint& p : g.points) {
      p.fUse = word(rng);
      p.fPos = word(rng);
      p.Position = {real(rng), real(rng), real(rng)};
      p.Texture = {real(rng), real(rng), real(rng)};
      p.TangenteX = {real(rng), real(rng) * 90.0f};
      p.TangenteY = {real(rng), real(rng) * 90.0f};
      p.reserved = 77;
    }
    const std::string path = PathOf("round.vcc");
    ASSERT_EQ(g.WriteFile(path.c_str()), 1);
    SQVWarpGrid back;
    ASSERT_EQ(back.ReadFile(path.c_str()), 1);
    EXPECT_EQ(back.qPtRows, g.qPtRows);
    EXPECT_EQ(back.qPtCols, g.qPtCols);
    EXPECT_EQ(back.tPtTopo, g.tPtTopo);
    EXPECT_EQ(back.tPtInterpolate, g.tPtInterpolate);
    EXPECT_EQ(back.tPtExtrapolate, g.tPtExtrapolate);
    EXPECT_EQ(back.bKeepRatio, 1) << "flags read as 0 or 1";
    EXPECT_EQ(back.bCWOrientate, round % 2);
    EXPECT_EQ(back.bDummyVC, 1);
    EXPECT_EQ(back.bAsGUIDefault, 0);
    EXPECT_EQ(back.bVolatileState, 1);
    EXPECT_NEAR(back.viewRatio, g.viewRatio, 1e-9);
    EXPECT_NEAR(back.prjRatio, g.prjRatio, 1e-9);
    const SQVICParam defaults;
    EXPECT_EQ(std::memcmp(&back.icParam, &defaults, sizeof(SQVICParam)), 0)
        << "the file carries no camera model";
    ASSERT_EQ(back.points.count, g.points.count);
    for (uint64_t i = 0; i < g.points.count; ++i) {
      const SQVVCPoint& a = g.points[i];
      const SQVVCPoint& b = back.points[i];
      EXPECT_EQ(b.fUse, a.fUse);
      EXPECT_EQ(b.fPos, a.fPos);
      const float want[10] = {a.Position.X, a.Position.Y, a.Position.Z, a.Texture.X, a.Texture.Y,
                              a.Texture.Z,  a.TangenteX.distance, a.TangenteX.degree, a.TangenteY.distance,
                              a.TangenteY.degree};
      const float got[10] = {b.Position.X, b.Position.Y, b.Position.Z, b.Texture.X, b.Texture.Y,
                             b.Texture.Z,  b.TangenteX.distance, b.TangenteX.degree, b.TangenteY.distance,
                             b.TangenteY.degree};
      // Nine decimals, then the float nearest to them.
      for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(got[k], want[k], 5e-10 + std::abs(want[k]) * 6e-8) << "point " << i << " value " << k;
      }
      EXPECT_EQ(b.reserved, 0u) << "the reserved word is not in the file";
    }
  }
}

TEST_F(QVWarpGridFileTest, FivePointGridIsWrittenWithoutSizeAndReadsWithoutPoints) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoCornersCentre, 0, 0, 0), 1);
  const std::string path = PathOf("five.vcc");
  ASSERT_EQ(g.WriteFile(path.c_str()), 1);
  const std::string text = Slurp(path);
  EXPECT_NE(text.find("width=\"0\" height=\"0\"  topology=\"1\""), std::string::npos);
  SQVWarpGrid back;
  ASSERT_EQ(back.ReadFile(path.c_str()), 1);
  EXPECT_EQ(back.tPtTopo, kQVPtTopoCornersCentre);
  EXPECT_EQ(back.points.count, 0u);
}

// A file laid out otherwise (LF, other spacing and attribute order) with a
// header for 3 x 2 points.
std::string HandWritten(int pointElements, const char* widthText = "3") {
  std::string text = "<?xml version=\"1.0\"?>\n<WarpGrid height=\"2\" width=\"";
  text += widthText;
  text += "\" topology=\"2\" interpolate=\"1\" bPrjAlignedWS=\"9\" viewRatio=\"1.75\" prjRatio=\"x\">\n";
  for (int i = 0; i < pointElements; ++i) {
    text += "<VCPoint fPos=\"" + std::to_string(i) + "\" fUse=\"1\"><Texture X=\"0.5\" Y=\"0.25\" Z=\"1\"/>";
    text += "<Position Z=\"0\" Y=\"-0.125\" X=\"" + std::to_string(i) + "\"/></VCPoint>\n";
  }
  return text + "</WarpGrid>\n";
}

TEST_F(QVWarpGridFileTest, ReaderTakesAnyLayoutAndFillsMissingFieldsAsNewPoints) {
  const std::string path = WriteText("six.vcc", HandWritten(6));
  SQVWarpGrid g;
  // A reused buffer: its old tangents must not show through.
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, 4, 4), 1);
  for (SQVVCPoint& p : g.points) p.TangenteX = {9.0f, 9.0f};
  ASSERT_EQ(g.ReadFile(path.c_str()), 1);
  EXPECT_EQ(g.qPtCols, 3u);
  EXPECT_EQ(g.qPtRows, 2u);
  EXPECT_EQ(g.tPtInterpolate, 1);
  EXPECT_EQ(g.bPrjAlignedWS, 1);
  EXPECT_EQ(g.bDummyVC, 0);
  EXPECT_EQ(g.viewRatio, 1.75f);
  EXPECT_EQ(g.prjRatio, 1.0f) << "a ratio that does not convert keeps its default";
  ASSERT_EQ(g.points.count, 6u);
  EXPECT_EQ(g.points[4].fPos, 4);
  EXPECT_EQ(g.points[4].Position.X, 4.0f);
  EXPECT_EQ(g.points[4].Position.Y, -0.125f);
  EXPECT_EQ(g.points[4].Texture.Y, 0.25f);
  EXPECT_EQ(g.points[4].TangenteX.distance, 1.0f);
  EXPECT_EQ(g.points[4].TangenteX.degree, 0.0f);
}

TEST_F(QVWarpGridFileTest, ReaderResults) {
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    int result;
    bool unchanged;
    uint32_t cols;
    uint64_t points;
  } cases[] = {
      {"five VCPoints for width 3, height 2", HandWritten(5), 1, false, 3, 0},
      {"width that does not convert", HandWritten(6, "three"), 1, false, 0, 0},
      {"width times height beyond 32 bits", HandWritten(6, "4294967295"), 1, false, 4294967295u, 0},
      {"another root element", "<?xml version=\"1.0\"?><Grid width=\"2\"/>", 1, true, 0, 0},
      {"not well formed", "<WarpGrid width=\"2\"><VCPoint></WarpGrid>", -1, true, 0, 0},
      {"missing file", "", -1, true, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(n++) + ".vcc";
    const std::string path = c.text.empty() ? PathOf(name.c_str()) : WriteText(name.c_str(), c.text);
    SQVWarpGrid g;
    ASSERT_EQ(g.MakeDefault(1.5f, kQVPtTopoCornersCentre, 0, 0, 0), 1);
    EXPECT_EQ(g.ReadFile(path.c_str()), c.result);
    if (c.unchanged) {
      EXPECT_EQ(g.tPtTopo, kQVPtTopoCornersCentre);
      EXPECT_EQ(g.bDummyVC, 1);
      EXPECT_EQ(g.viewRatio, 1.5f);
      EXPECT_EQ(g.points.count, 5u);
    } else {
      EXPECT_EQ(g.tPtTopo, kQVPtTopoRegular) << "the header is taken over";
      EXPECT_EQ(g.bDummyVC, 0);
      EXPECT_EQ(g.qPtCols, c.cols);
      EXPECT_EQ(g.points.count, c.points);
    }
  }
}

TEST_F(QVWarpGridFileTest, NamesAndFolders) {
  SQVWarpGrid g;
  ASSERT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);
  EXPECT_EQ(g.WriteFile(""), 0);
  EXPECT_EQ(g.WriteFile(nullptr), 0);
  EXPECT_EQ(g.ReadFile(""), 0);
  EXPECT_EQ(g.ReadFile(nullptr), 0);
  EXPECT_EQ(g.points.count, 4u);
  const std::string missing = PathOf("no-such-folder/grid.vcc");
  EXPECT_EQ(g.WriteFile(missing.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(Root() / "no-such-folder"));

  // A write that falls short leaves the previous file as it was.
  const std::string path = PathOf("kept.vcc");
  platform::testsupport::WriteBytes(path, "old");
  SQVWarpGrid big;
  ASSERT_EQ(big.MakeDefault(1.0f, kQVPtTopoRegular, 0, 20, 20), 1);
  {
    platform::testsupport::ScopedFileSizeLimit limit(4096);
    EXPECT_EQ(big.WriteFile(path.c_str()), 0);
  }
  EXPECT_EQ(Slurp(path), "old");
  for (const auto& entry : std::filesystem::directory_iterator(Root())) {
    EXPECT_TRUE(entry.path().filename() == "kept.vcc" || entry.is_directory()) << "left behind: " << entry.path();
  }
}

}  // namespace
