#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/runtime/base/QVErrorCodes.h"

namespace {

using namespace qvenvtest;

constexpr uint32_t kWait = 5000;
constexpr const char* kSevenFiles[] = {"QVDevices.ini",          "QV3DMarkerDef.ini",   "QVContentSpaces.ini",
                                       "QVSurDef.ini",           "Config/QVDevParamCache.ini",
                                       "Config/QVParamCache.ini", "Config/QVExportInfoCache.ini"};

std::string MarkerFile(const char* set) {
  return std::string("<?xml version=\"1.0\"?>\r\n<Qelvar>\r\n  <MarkerSet name=\"") + set +
         "\" />\r\n</Qelvar>\r\n";
}

class DataPathTest : public EnvironmentTest {
 protected:
  std::string Folder(const char* name) { return Slash(Root() / name); }
  std::string BaseData() { return Folders().baseData; }
};

TEST_F(DataPathTest, EmptyFolderGetsItsSevenFilesAndASecondSwitchLoadsThem) {
  const std::string a = Folder("a");
  int32_t error = -1;
  ASSERT_EQ(env_.InitToDataPath(a.c_str(), &error), 1) << error;
  EXPECT_EQ(BaseData(), a);
  for (const char* file : kSevenFiles) EXPECT_TRUE(fs::exists(a + file)) << file;
  EXPECT_TRUE(env_.definitions.Markers().setNames.empty());

  WriteBytes(a + "QV3DMarkerDef.ini", MarkerFile("Wall"));
  ASSERT_EQ(env_.InitToDataPath(a.c_str(), &error), 1) << error;
  EXPECT_EQ(env_.definitions.Markers().setNames, std::vector<std::string>{"Wall"});
}

TEST_F(DataPathTest, FailureAtTheFifthFileKeepsTheOldFolderAndItsStores) {
  const std::string a = Folder("a");
  const std::string b = Folder("b");
  fs::create_directories(a);
  WriteBytes(a + "QV3DMarkerDef.ini", MarkerFile("Wall"));
  int32_t error = -1;
  ASSERT_EQ(env_.InitToDataPath(a.c_str(), &error), 1);
  ASSERT_EQ(env_.definitions.SurfaceDefinitions().cores.Add("10.0.0.1"), 1);

  fs::create_directories(b + "Config");
  WriteBytes(b + "QV3DMarkerDef.ini", MarkerFile("Floor"));
  WriteBytes(b + "Config/QVDevParamCache.ini", "<Qelvar><Display name=");
  EXPECT_EQ(env_.InitToDataPath(b.c_str(), &error), -2);
  EXPECT_EQ(error, kQVErrGetData);
  EXPECT_EQ(BaseData(), a);
  EXPECT_EQ(env_.definitions.Markers().setNames, std::vector<std::string>{"Wall"});
  EXPECT_EQ(env_.definitions.SurfaceDefinitions().cores.items.count, 1u);
  // The files before the failing one were made; the ones after were not.
  EXPECT_TRUE(fs::exists(b + "QVSurDef.ini"));
  EXPECT_FALSE(fs::exists(b + "Config/QVParamCache.ini"));
}

TEST_F(DataPathTest, SwitchRefusals) {
  int32_t error = -1;
  EXPECT_EQ(env_.InitToDataPath("", &error), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.ReloadFromDataPath(nullptr, &error), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.InitToDataPath("relative/folder", &error), -2);
  EXPECT_EQ(error, kQVErrSetData);
}

TEST_F(DataPathTest, ReloadTakesWhatIsThereAndCreatesNothing) {
  const std::string a = Folder("a");
  int32_t error = -1;
  ASSERT_EQ(env_.InitToDataPath(a.c_str(), &error), 1);
  ASSERT_EQ(env_.definitions.SurfaceDefinitions().cores.Add("10.0.0.1"), 1);

  const std::string c = Folder("c");
  fs::create_directories(c);
  WriteBytes(c + "QV3DMarkerDef.ini", MarkerFile("Ceiling"));
  EXPECT_EQ(env_.ReloadFromDataPath(c.c_str(), &error), 1);
  EXPECT_EQ(BaseData(), c);
  EXPECT_EQ(env_.definitions.Markers().setNames, std::vector<std::string>{"Ceiling"});
  EXPECT_EQ(env_.definitions.SurfaceDefinitions().cores.items.count, 0u);
  EXPECT_FALSE(fs::exists(c + "QVSurDef.ini"));
  EXPECT_FALSE(fs::exists(c + "Config/QVParamCache.ini"));
}

}  // namespace
