// The sticky display numbers and saved modes of the XRandR backend, and how
// the backend refuses to open without what it needs.

#include <gtest/gtest.h>

#include <string>

#include "platform/display/DisplayLayer.h"
#include "platform/display/DisplayNumbering.h"
#include "platform/display/DisplayTiming.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using namespace platform::display;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

class Numbering : public platform::testsupport::TempFolderTest {
 protected:
  std::filesystem::path File() const { return Root() / "data" / kDisplayNumberingFile; }
  std::unique_ptr<DisplayNumbering> Load() {
    std::string error;
    auto map = DisplayNumbering::Load(File(), &error);
    EXPECT_NE(map, nullptr) << error;
    return map;
  }
};

DisplayMode Ntsc1080() {
  DisplayMode m;
  m.width = 1920;
  m.height = 1080;
  m.dotClockHz = 148'351'648;
  m.hTotal = 2200;
  m.vTotal = 1125;
  m.refreshHz = RefreshRate(m.dotClockHz, m.hTotal, m.vTotal, false, false);
  return m;
}

TEST_F(Numbering, NumbersStayAcrossReloadsAndWhileAConnectorIsAway) {
  auto map = Load();
  ASSERT_NE(map, nullptr);
  bool added = false;
  EXPECT_EQ(map->NumberOf("card0-DP-1", &added), 1);
  EXPECT_TRUE(added);
  EXPECT_EQ(map->NumberOf("card0-HDMI-A-1"), 2);
  EXPECT_EQ(map->NumberOf("x11-DUMMY0"), 3);
  EXPECT_EQ(map->NumberOf("card0-DP-1", &added), 1);
  EXPECT_FALSE(added);
  std::string error;
  ASSERT_EQ(map->Save(&error), 1) << error;

  // Next run: card0-HDMI-A-1 is unplugged; the others keep their numbers, a
  // new connector does not take the absent one's number, and the absent one
  // gets its own back when it returns.
  map = Load();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->NumberOf("x11-DUMMY0"), 3);
  EXPECT_EQ(map->NumberOf("card0-DP-1"), 1);
  EXPECT_EQ(map->NumberOf("card1-DP-3"), 4);
  ASSERT_EQ(map->Save(&error), 1) << error;
  map = Load();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->NumberOf("card0-HDMI-A-1"), 2);
  EXPECT_EQ(map->Find("card1-DP-3"), 4);
  EXPECT_EQ(map->Find("card9-DP-9"), 0);
}

TEST_F(Numbering, ANewConnectorTakesTheLowestFreeNumber) {
  WriteBytes(File(), R"({"version": 1, "connectors": [{"key": "a", "number": 1}, {"key": "c", "number": 3},
                                                     {"key": "d", "number": 4}]})");
  auto map = Load();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->NumberOf("b"), 2);
  EXPECT_EQ(map->NumberOf("e"), 5);
}

TEST_F(Numbering, SavedModesAreKeptWithTheNumbers) {
  auto map = Load();
  ASSERT_NE(map, nullptr);
  map->NumberOf("card0-DP-1");
  EXPECT_FALSE(map->SetSavedMode("card7-DP-7", Ntsc1080())) << "unknown connector";
  ASSERT_TRUE(map->SetSavedMode("card0-DP-1", Ntsc1080()));
  std::string error;
  ASSERT_EQ(map->Save(&error), 1) << error;

  map = Load();
  ASSERT_NE(map, nullptr);
  const auto saved = map->SavedMode("card0-DP-1");
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(SameTiming(*saved, Ntsc1080()));
  EXPECT_EQ(saved->Frequency(), 59u);
  EXPECT_NEAR(saved->refreshHz, 59.94, 0.005);
  map->ClearSavedMode("card0-DP-1");
  EXPECT_FALSE(map->SavedMode("card0-DP-1").has_value());

  DisplayMode other = Ntsc1080();
  other.dotClockHz = 148'500'000;
  EXPECT_FALSE(SameTiming(other, Ntsc1080()));
}

TEST_F(Numbering, ABadMapIsRefusedAndLeftAsItIs) {
  struct Bad {
    const char* text;
    const char* why;
  };
  const Bad bads[] = {
      {"{", "not JSON"},
      {R"({"version": 2, "connectors": []})", "version"},
      {R"({"version": 1})", "connector list"},
      {R"({"version": 1, "connectors": [{"key": "a", "number": 0}]})", "connectors[0]"},
      {R"({"version": 1, "connectors": [{"key": "a", "number": 1.5}]})", "connectors[0]"},
      {R"({"version": 1, "connectors": [{"key": "", "number": 1}]})", "bad key"},
      {R"({"version": 1, "connectors": [{"key": "a", "number": 1}, {"key": "b", "number": 1}]})", "twice"},
      {R"({"version": 1, "connectors": [{"key": "a", "number": 1}, {"key": "a", "number": 2}]})", "twice"},
      {R"({"version": 1, "connectors": [{"key": "a", "number": 1, "savedMode": {"width": 1}}]})", "saved mode"},
  };
  for (const Bad& b : bads) {
    WriteBytes(File(), b.text);
    std::string error;
    EXPECT_EQ(DisplayNumbering::Load(File(), &error), nullptr) << b.text;
    EXPECT_NE(error.find(b.why), std::string::npos) << b.text << "\n" << error;
    EXPECT_NE(error.find(File().string()), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(File()), b.text);
  }
}

TEST_F(Numbering, AFailedSaveSaysWhy) {
  // The file's folder cannot be made: a file stands where it should be.
  WriteBytes(Root() / "blocked", "x");
  std::string error;
  auto map = DisplayNumbering::Load(Root() / "blocked" / kDisplayNumberingFile, &error);
  ASSERT_NE(map, nullptr) << error;
  map->NumberOf("a");
  EXPECT_EQ(map->Save(&error), -2);
  EXPECT_NE(error.find("blocked"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(Root() / "blocked"), "x");
}

TEST_F(Numbering, TheXrandrBackendNeedsAServerAndASoundMap) {
  DisplayPlatform record;
  record.kind = DisplayBackendKind::kXrandr;
  record.dataFolder = Root() / "data";
  record.x11Display = ":9931";
  std::string error;
  EXPECT_EQ(DisplayLayer::Open(record, &error), nullptr);
  EXPECT_NE(error.find("cannot open the X display ':9931'"), std::string::npos) << error;

  record.x11Display.clear();
  EXPECT_EQ(DisplayLayer::Open(record, &error), nullptr);
  EXPECT_NE(error.find("DISPLAY is not set"), std::string::npos) << error;

  // A damaged map stops the backend before it touches the X server.
  WriteBytes(File(), "not a map");
  record.x11Display = ":9931";
  EXPECT_EQ(DisplayLayer::Open(record, &error), nullptr);
  EXPECT_NE(error.find(File().string()), std::string::npos) << error;

  // Without a data folder the default one of the machine is used.
  record.dataFolder.clear();
  EXPECT_EQ(DisplayLayer::Open(record, &error), nullptr);
  EXPECT_NE(error.find(":9931"), std::string::npos) << error;
}

}  // namespace
