#include "core/api/QVCoreAreas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/export/QVWarpBoxStub.h"
#include "core/export/QVWarpDeviceRegistry.h"
#include "core/project/QVValidationPatternsStub.h"
#include "platform/text/Utf.h"

namespace {

// Every test starts from a released library and leaves it initialised with
// the core's areas, as QVInit would.
class QVCoreAreasTest : public ::testing::Test {
 protected:
  void SetUp() override { QVReleaseLibrary(); }
  void TearDown() override {
    QVReleaseLibrary();
    QVInitLibrary(QVCoreLibraryInitOptions());
  }
};

TEST_F(QVCoreAreasTest, AreasAreSetUpWithTheLibraryAndClearedWithIt) {
  QVInitLibrary(QVCoreLibraryInitOptions());
  EXPECT_EQ(QVGetWarpDeviceRegistry().CreatorNames().size(), 6u);
  QVReleaseLibrary();
  EXPECT_TRUE(QVGetWarpDeviceRegistry().CreatorNames().empty());
  // The runtime alone sets up no area.
  QVInitLibrary();
  EXPECT_TRUE(QVGetWarpDeviceRegistry().CreatorNames().empty());
}

TEST_F(QVCoreAreasTest, WarpDeviceRegistriesHoldTheStandardCreators) {
  QVInitLibrary(QVCoreLibraryInitOptions());
  SQVWarpDeviceRegistry& registry = QVGetWarpDeviceRegistry();
  const std::vector<std::string> expected = {"DELTA", "Norxe", "Warper4K", "hive", "mips", "pulse"};
  EXPECT_EQ(registry.CreatorNames(), expected);  // ordered map
  // A name already present keeps its first creator.
  EXPECT_EQ(registry.RegisterCreator("mips", &SQVOSS_WarpBox_HIVE_Communication::Create), 0);
  EXPECT_EQ(registry.FindCreator("mips"), &SQVOSS_WarpBox_MIPS_Communication::Create);
  EXPECT_EQ(registry.FindCreator("MIPS"), nullptr);
  // Wide names are narrowed by their low bytes.
  EXPECT_EQ(registry.RegisterCreatorW(u"\u0178x", &SQVOSS_WarpBox_HIVE_Communication::Create), 1);
  EXPECT_NE(registry.FindCreator("\x78x"), nullptr);

  EXPECT_EQ(registry.LinkCount(), 0u);
  SQVOSS_WarpBox_Communication* link = registry.GetOrCreateLink("pulse", "10.0.0.5:5000");
  ASSERT_NE(link, nullptr);
  EXPECT_STREQ(link->TypeName(), "pulse");
  EXPECT_EQ(link->address, "10.0.0.5:5000");
  EXPECT_EQ(registry.GetOrCreateLink("mips", "10.0.0.5:5000"), link);  // the address decides
  EXPECT_EQ(registry.FindLink("10.0.0.5:5000"), link);
  EXPECT_EQ(registry.GetOrCreateLink("unknown", "10.0.0.6"), nullptr);

  QVSetSharedWarpBoxLink(std::make_unique<SQVOSS_WarpBox_DELTA_Communication>("1.2.3.4"));
  QVReleaseLibrary();
  EXPECT_EQ(registry.LinkCount(), 0u);
  EXPECT_EQ(QVGetSharedWarpBoxLink(), nullptr);
}

TEST_F(QVCoreAreasTest, ValidationPatternsAreCompiledAtInitialisation) {
  QVInitLibrary(QVCoreLibraryInitOptions());
  struct Case {
    QVValidationPattern pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {QVValidationPattern::kValidFileName, "Show 1.qvs", true},
      {QVValidationPattern::kValidFileName, "PRN", false},
      {QVValidationPattern::kValidFileName, "com1.txt", false},
      {QVValidationPattern::kValidFileName, "a:b", false},
      {QVValidationPattern::kValidFileName, "Caf\xC3\xA9", true},
      {QVValidationPattern::kBadFileName, "a  b", true},
      {QVValidationPattern::kBadFileName, "a..b", true},
      {QVValidationPattern::kBadFileName, "name.", true},
      {QVValidationPattern::kBadFileName, " name", true},
      {QVValidationPattern::kBadFileName, "name.txt", false},
      {QVValidationPattern::kValidPath, "/data/shows/a.qvs", true},
      {QVValidationPattern::kValidPath, "C:\\data\\a.qvs", true},
      {QVValidationPattern::kValidPath, "/data/a?.qvs", false},
      {QVValidationPattern::kBadPath, "/data//a", true},
      {QVValidationPattern::kBadPath, "/data /a", true},
      {QVValidationPattern::kBadPath, "/data/a", false},
      {QVValidationPattern::kIPv4Address, "192.168.1.20", true},
      {QVValidationPattern::kIPv4Address, "10.0.0.1x", false},
      {QVValidationPattern::kIPv4Address, "256.1.1.1", false},
      {QVValidationPattern::kIPv4Address, "192.168.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVMatchValidationPattern(c.pattern, c.text), c.match) << c.text;
    const std::u16string wide = platform::text::Utf8ToUtf16(c.text);
    EXPECT_EQ(QVMatchValidationPatternW(c.pattern, wide), c.match) << c.text;
  }
  QVReleaseLibrary();
  EXPECT_FALSE(QVMatchValidationPattern(QVValidationPattern::kIPv4Address, "192.168.1.20"));
}

}  // namespace
