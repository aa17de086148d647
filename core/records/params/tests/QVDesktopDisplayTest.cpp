#include "core/records/params/QVDesktopDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/records/params/QVOutputDisplayDesc.h"
#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;

// A display with its parts built, as the readers leave one.
void Make(SQVDesktopDisplay& d, const char* core, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rows,
          uint32_t cols) {
  d.Init();
  pt::CopyText(d.core, std::string_view(core));
  d.posX = x;
  d.posY = y;
  d.sizeX = w;
  d.sizeY = h;
  d.rows = rows;
  d.cols = cols;
  ASSERT_EQ(d.MakeParts(), 1);
  d.MakeIdent();
}

TEST(DesktopDisplay, DefaultsAfterInit) {
  SQVDesktopDisplay d;
  d.posX = 7;
  d.gridIdent.tAPI = 3;
  d.Init();
  EXPECT_EQ(d.qPlainSize, 1504u);
  EXPECT_EQ(d.posX, 0);
  EXPECT_EQ(d.rows, 0u);
  EXPECT_EQ(d.rotation, -1);
  EXPECT_EQ(d.gridIdent.gridDisplayID, 0xFFFFFFFFu);
  EXPECT_EQ(d.gridIdent.tAPI, 0);
  EXPECT_EQ(d.gridIdent.rotateGrid, 360);
  EXPECT_EQ(d.gridIdent.rotateDisplay, 360);
  EXPECT_EQ(d.parts.Count(), 0u);
  EXPECT_EQ(d.parts.elementSize, 1304u);
}

TEST(DesktopDisplay, HardwareIdsAndIdentityOfTheParts) {
  SQVDesktopDisplay d;
  Make(d, "192.168.1.10", -1920, 0, 1920, 1080, 1, 2);
  ASSERT_EQ(d.parts.Count(), 2u);
  EXPECT_EQ(d.parts[0].iRow, 0);
  EXPECT_EQ(d.parts[1].iCol, 1);
  EXPECT_EQ(pt::TextOf(d.parts[0].hwID), u"C0A8010AFFFFF8800000000000000780000004380000000000000000");
  EXPECT_EQ(pt::TextOf(d.parts[1].hwID), u"C0A8010AFFFFF8800000000000000780000004380000000000000001");
  // The identity carries rows and columns instead of the part's position.
  EXPECT_EQ(pt::TextOf(d.strIdent), u"C0A8010AFFFFF8800000000000000780000004380000000100000002");
}

TEST(DesktopDisplay, CoreAddressNumbers) {
  struct Case {
    const char* core;
    uint32_t number;
  } cases[] = {
      {"", 0},
      {"192.168.1.10", 0xC0A8010Au},
      {"300.1.1.1", 0},
      {"10.0.0", 0x0A000000u},  // missing numbers count as 0
      {"1.-2.3.4", 0},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"99999999999999999999.1.1.1", 0},
  };
  for (const Case& c : cases) {
    char field[kQVDesktopCoreChars] = {};
    pt::CopyText(field, std::string_view(c.core));
    EXPECT_EQ(QVCoreAddressNumber(field, sizeof(field)), c.number) << c.core;
  }
  SQVDesktopDisplay d;
  Make(d, "300.1.1.1", 0, 0, 100, 50, 1, 1);
  EXPECT_EQ(pt::TextOf(d.parts[0].hwID).substr(0, 8), u"00000000");
  EXPECT_EQ(pt::TextOf(d.strIdent).substr(0, 8), u"00000000");
}

TEST(DesktopDisplay, IdentValuesNeedASize) {
  uint32_t values[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(QVMakeDisplayIdentValues(values, 1, 2, 0, 5, 1, 1, ""), 0);
  EXPECT_EQ(values[0], 1u);
  EXPECT_EQ(QVMakeDisplayIdentValues(values, -1, 2, 3, 4, 5, 6, "1.2.3.4"), 1);
  const uint32_t expected[7] = {0x01020304u, 0xFFFFFFFFu, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(values, expected, sizeof(values)), 0);
}

TEST(DesktopDisplay, WidthZeroGivesEmptyHardwareIdsAndKeepsTheIdentity) {
  SQVDesktopDisplay d;
  Make(d, "", 0, 0, 800, 600, 1, 2);
  const std::u16string before(pt::TextOf(d.strIdent));
  ASSERT_FALSE(before.empty());
  d.sizeX = 0;
  ASSERT_EQ(d.MakeParts(), 1);
  d.MakeIdent();
  EXPECT_TRUE(pt::TextOf(d.parts[0].hwID).empty());
  EXPECT_TRUE(pt::TextOf(d.parts[1].hwID).empty());
  EXPECT_EQ(pt::TextOf(d.strIdent), before);
}

TEST(DesktopDisplay, MakePartsFailsOnAnEmptyOrHugeGrid) {
  SQVDesktopDisplay d;
  Make(d, "", 0, 0, 800, 600, 2, 2);
  d.rows = 0;
  EXPECT_EQ(d.MakeParts(), 0);
  EXPECT_EQ(d.parts.Count(), 0u);
  d.rows = 0xFFFFFFFFu;
  d.cols = 0xFFFFFFFFu;
  EXPECT_EQ(d.MakeParts(), 0);
  EXPECT_EQ(d.parts.Count(), 0u);
}

TEST(DesktopDisplay, SetNamesOnOneAndFourParts) {
  SQVDesktopDisplay one;
  Make(one, "", 0, 0, 800, 600, 1, 1);
  EXPECT_EQ(one.SetNames(nullptr), 0);
  EXPECT_EQ(one.SetNames(u""), 0);
  EXPECT_TRUE(pt::TextOf(one.name).empty());
  EXPECT_EQ(one.SetNames(u"Projector"), 1);
  EXPECT_EQ(pt::TextOf(one.name), u"Projector");
  EXPECT_EQ(pt::TextOf(one.parts[0].name), u"Projector");

  SQVDesktopDisplay four;
  Make(four, "", 0, 0, 800, 600, 2, 2);
  EXPECT_EQ(four.SetNames(u"Projector"), 1);
  const char16_t* names[] = {u"Projector  [ 0,0 ]", u"Projector  [ 0,1 ]", u"Projector  [ 1,0 ]",
                             u"Projector  [ 1,1 ]"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(pt::TextOf(four.parts[k].name), names[k]);
}

TEST(DesktopDisplay, EqualComparesEverythingButDeviceIds) {
  SQVDesktopDisplay a;
  SQVDesktopDisplay b;
  Make(a, "10.0.0.2", 0, 0, 1000, 500, 1, 2);
  a.SetNames(u"Wall");
  ASSERT_EQ(b.CopyFrom(a), 1);
  EXPECT_EQ(a.Equal(&b), 1);
  EXPECT_EQ(a.Equal(nullptr), 0);

  pt::CopyText(b.strDeviceID, std::u16string_view(u"MONITOR\\X"));
  pt::CopyText(b.parts[1].strDeviceID, std::u16string_view(u"MONITOR\\Y"));
  EXPECT_EQ(a.Equal(&b), 1);

  // Parts are matched by their row and column, not their position.
  std::swap(b.parts[0], b.parts[1]);
  EXPECT_EQ(a.Equal(&b), 1);

  struct Change {
    const char* what;
    void (*apply)(SQVDesktopDisplay&);
  } changes[] = {
      {"core", [](SQVDesktopDisplay& d) { d.core[0] = '9'; }},
      {"name", [](SQVDesktopDisplay& d) { d.name[0] = u'w'; }},
      {"posY", [](SQVDesktopDisplay& d) { d.posY = 1; }},
      {"rotation", [](SQVDesktopDisplay& d) { d.rotation = 90; }},
      {"tAPI", [](SQVDesktopDisplay& d) { d.gridIdent.tAPI = 1; }},
      {"part hwID", [](SQVDesktopDisplay& d) { d.parts[0].hwID[0] = u'x'; }},
      {"part name", [](SQVDesktopDisplay& d) { d.parts[1].name[0] = u'x'; }},
      {"part count", [](SQVDesktopDisplay& d) { d.parts.count = 1; }},
  };
  for (const Change& c : changes) {
    SQVDesktopDisplay other;
    other.Init();
    ASSERT_EQ(other.CopyFrom(a), 1);
    c.apply(other);
    EXPECT_EQ(a.Equal(&other), 0) << c.what;
  }
}

TEST(DesktopDisplay, GridIdentEqual) {
  SQVGridIdent a;
  SQVGridIdent b;
  // Neither a grid display id nor an OS display id: nothing names the display.
  EXPECT_EQ(SQVGridIdent::Equal(&a, &b), 0);
  a.gridDisplayID = b.gridDisplayID = 4;
  EXPECT_EQ(SQVGridIdent::Equal(&a, &b), 1);
  b.dispW = 1;
  EXPECT_EQ(SQVGridIdent::Equal(&a, &b), 0);
  b.dispW = 0;
  a.gridDisplayID = b.gridDisplayID = 0xFFFFFFFFu;
  pt::CopyText(a.strOSDispID, std::string_view("\\\\.\\DISPLAY1"));
  pt::CopyText(b.strOSDispID, std::string_view("\\\\.\\DISPLAY1"));
  EXPECT_EQ(SQVGridIdent::Equal(&a, &b), 1);
  EXPECT_EQ(SQVGridIdent::Equal(&a, nullptr), 0);
}

TEST(DesktopDisplay, FindPartFollowsTheTiling) {
  SQVDesktopDisplay d;
  Make(d, "", 100, 20, 1000, 90, 1, 3);
  struct Case {
    SQVDisplayRect rect;
    int result;
    int32_t row;
    int32_t col;
  } cases[] = {
      {{100, 20, 334, 90}, 1, 0, 0},
      {{434, 20, 333, 90}, 1, 0, 1},
      {{767, 20, 333, 90}, 1, 0, 2},
      {{434, 20, 334, 90}, 0, 0, 0},  // right edge, wrong width
      {{435, 20, 333, 90}, 0, 0, 0},  // no column edge
      {{100, 20, 334, 89}, 0, 0, 0},
      {{100, 21, 334, 89}, 0, 0, 0},
      {{100, 20, 0, 90}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t row = -7;
    int32_t col = -7;
    EXPECT_EQ(d.FindPart(c.rect, &row, &col), c.result) << c.rect.x << "," << c.rect.width;
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
  }

  SQVDesktopDisplay odd;
  Make(odd, "", 0, 0, 1001, 100, 1, 2);
  int32_t row = 0;
  int32_t col = 0;
  EXPECT_EQ(odd.FindPart({0, 0, 501, 100}, &row, &col), 1);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(odd.FindPart({0, 0, 500, 100}, &row, &col), 0);
  EXPECT_EQ(odd.FindPart({501, 0, 500, 100}, &row, &col), 1);
  EXPECT_EQ(col, 1);

  SQVDesktopDisplay rowsOnly;
  Make(rowsOnly, "", 0, 0, 10, 1081, 2, 1);
  EXPECT_EQ(rowsOnly.FindPart({0, 541, 10, 540}, &row, &col), 1);
  EXPECT_EQ(row, 1);
}

TEST(DesktopDisplay, RotationCodes) {
  SQVDesktopDisplay d;
  d.Init();
  struct Case {
    int32_t rotation;
    int result;
    uint32_t code;
  } cases[] = {{-1, 0, 99}, {0, 1, 0}, {45, 1, 0}, {90, 1, 1}, {180, 1, 2}, {270, 1, 3}, {360, 1, 0}};
  for (const Case& c : cases) {
    d.rotation = c.rotation;
    uint32_t code = 99;
    EXPECT_EQ(d.GetRotationCode(&code), c.result) << c.rotation;
    EXPECT_EQ(code, c.code) << c.rotation;
  }
}

TEST(DesktopDisplay, ApplyPartToOutputDesc) {
  SQVDesktopDisplay d;
  Make(d, "", 0, 0, 1920, 1080, 1, 2);
  d.SetNames(u"Wall");
  d.rotation = 270;
  SQVOutputDisplayDesc desc;
  QVInitOutputDisplayDesc(&desc);
  pt::CopyText(desc.strDeviceID, std::u16string_view(u"MONITOR\\ABC\\0001"));

  EXPECT_EQ(d.ApplyPartToOutputDesc(nullptr, 0, 1), 0);
  EXPECT_EQ(d.ApplyPartToOutputDesc(&desc, 1, 0), 0);
  EXPECT_TRUE(pt::TextOf(desc.strDisplayName).empty());

  EXPECT_EQ(d.ApplyPartToOutputDesc(&desc, 0, 1), 1);
  EXPECT_EQ(pt::TextOf(d.parts[1].strDeviceID), u"MONITOR\\ABC\\0001");
  EXPECT_EQ(pt::TextOf(desc.strDisplayName), u"Wall  [ 0,1 ]");
  EXPECT_EQ(desc.mode.dmDisplayOrientation, 3u);
  EXPECT_EQ(desc.mode.dmFields & 0x80u, 0x80u);

  // Neither a name nor a rotation: the device id still goes to the part.
  SQVDesktopDisplay bare;
  Make(bare, "", 0, 0, 10, 10, 1, 1);
  SQVOutputDisplayDesc other;
  QVInitOutputDisplayDesc(&other);
  pt::CopyText(other.strDeviceID, std::u16string_view(u"M2"));
  EXPECT_EQ(bare.ApplyPartToOutputDesc(&other, 0, 0), 0);
  EXPECT_EQ(pt::TextOf(bare.parts[0].strDeviceID), u"M2");
  EXPECT_EQ(other.mode.dmFields, 0u);
}

TEST(OutputDisplayDesc, Defaults) {
  SQVOutputDisplayDesc desc;
  desc.tDeviceClass = 0;
  desc.claim.iOwnerId = 4;
  QVInitOutputDisplayDesc(&desc);
  EXPECT_EQ(desc.iDisplayIndex, -1);
  EXPECT_EQ(desc.iSlotIndex, -1);
  EXPECT_EQ(desc.iAdapterIndex, -1);
  EXPECT_EQ(desc.tDeviceClass, 5);
  EXPECT_EQ(desc.iSecondCode, 10);
  EXPECT_EQ(desc.adapterDevice.cb, 840u);
  EXPECT_EQ(desc.qPlainSize, sizeof(SQVOutputDisplayDescPlain));
  EXPECT_EQ(desc.claim.bClaimed, 0);
  EXPECT_EQ(desc.claim.iOwnerId, -1);
  EXPECT_EQ(desc.claim.iOwnerType, 61);
  EXPECT_EQ(desc.claim.iOwnerKind, 3);
  EXPECT_EQ(desc.claim.registration[2], -1);
  EXPECT_EQ(desc.claim.iFurtherIndex, -1);
}

}  // namespace
