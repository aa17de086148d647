#include "core/records/params/QVDeviceDesc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/records/params/QVMonitorNameSeam.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::text::CopyText;
using platform::text::TextOf;
using platform::text::Utf8ToUtf16;
using platform::xml::Document;
using platform::xml::Node;

Node Parse(Document& doc, std::string_view xml) {
  EXPECT_TRUE(doc.LoadXml(xml)) << xml;
  return doc.Root();
}

std::u16string U(std::string_view utf8) { return Utf8ToUtf16(utf8); }

SQVDeviceDesc Filled() {
  SQVDeviceDesc d;
  d.hDevice = 0x1234'5678'9ABC'DEF0ull;
  CopyText(d.descStr, U("Beamer links"));
  CopyText(d.orgDescStr, U("PJ-4000"));
  CopyText(d.uidStr, U("MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0003"));
  d.interfaceName.Parse(u"\\\\?\\DISPLAY#ABC1234#5&1a2b&0&UID4352#{e6f07b5f-ee97}");
  d.iSysEnum = 2;
  d.resID = 7;
  d.tDevClass = 1;
  d.bActive = 1;
  d.devWord[0] = 11;
  d.devWord[1] = 12;
  d.bRegistered = 1;
  d.idAgent = 44;
  d.rDimX = -1920;
  d.rDimY = 0;
  d.rDimW = 1920;
  d.rDimH = 1200;
  d.geomValue[2] = 9;
  d.geomRect[1] = {1, 2, 3, 4};
  d.geomTail[0] = 5;
  d.splitRow = 1;
  d.splitCol = 0;
  d.splitRowQ = 2;
  d.splitColQ = 2;
  d.splitOrgDispW = 3840;
  d.splitOrgDispH = 2400;
  return d;
}

// ---------------------------------------------------------------------------
// Interface name

TEST(QVInterfaceNameTest, ThreeHashesGiveTheThreeParts) {
  SQVInterfaceName n;
  ASSERT_EQ(n.Parse(u"\\\\?\\DISPLAY#ABC1234#5&1a2b&0&UID4352#{e6f07b5f-ee97}"), 1);
  EXPECT_EQ(n.bValid, 1);
  EXPECT_EQ(n.nameLen, 52);
  EXPECT_EQ(n.hardwareIdPos, 12);
  EXPECT_EQ(n.hardwareIdLen, 7);
  EXPECT_EQ(n.HardwareId(), u"ABC1234");
  EXPECT_EQ(n.Instance(), u"5&1a2b&0&UID4352");
  EXPECT_EQ(n.InterfaceClass(), u"{e6f07b5f-ee97}");
  EXPECT_EQ(n.classPos + n.classLen, n.nameLen);
  EXPECT_TRUE(n.IsConsistent());

  // The display records' name for the same routine.
  SQVDeviceInterfaceName alias;
  EXPECT_EQ(QVParseDeviceInterfaceName(&alias, u"a#b#c#"), 1);
  EXPECT_EQ(alias.InterfaceClass(), u"");
  EXPECT_EQ(alias.classPos, 6);
  EXPECT_EQ(alias.classLen, 0);
  EXPECT_EQ(QVParseDeviceInterfaceName(nullptr, u"a#b#c#d"), 0);
}

TEST(QVInterfaceNameTest, UnusableTextsLeaveTextOrNothing) {
  const std::u16string longest(127, u'#');
  const std::u16string tooLong(128, u'#');
  struct Case {
    const char* what;
    const char16_t* text;
    int result;
    int32_t length;
  } cases[] = {
      {"null", nullptr, 0, 0},
      {"empty", u"", 0, 0},
      {"two hashes keep the text", u"a#b#c", 0, 5},
      {"no hash keeps the text", u"plain", 0, 5},
      {"127 units", longest.c_str(), 1, 127},
      {"128 units", tooLong.c_str(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVInterfaceName n;
    n.Parse(u"x#y#z#w");  // stale content must go
    EXPECT_EQ(n.Parse(c.text), c.result);
    EXPECT_EQ(n.nameLen, c.length);
    EXPECT_EQ(n.Text().size(), static_cast<size_t>(c.length));
    EXPECT_EQ(n.bValid, c.result);
    if (c.result == 0) {
      EXPECT_EQ(n.hardwareIdPos, 0);
      EXPECT_EQ(n.classLen, 0);
      EXPECT_EQ(n.HardwareId(), u"");
    }
  }
}

// ---------------------------------------------------------------------------
// Reset and XML

TEST(QVDeviceDescTest, ResetGivesZeroWithTheFourDefaults) {
  SQVDeviceDesc d = Filled();
  d.Reset();
  SQVDeviceDesc expected;
  std::memset(static_cast<void*>(&expected), 0, sizeof(expected));
  expected.iSysEnum = -1;
  expected.resID = -1;
  expected.idAgent = -1;
  expected.tDevClass = 5;
  EXPECT_EQ(std::memcmp(&d, &expected, sizeof(d)), 0);
  const SQVDeviceDesc fresh;
  EXPECT_EQ(std::memcmp(&fresh, &expected, sizeof(d)), 0) << "a new description is reset";
}

TEST(QVDeviceDescTest, WritesTheElementAttributesInOrder) {
  Document doc;
  Node e = doc.AppendElement("PrjInfo");
  ASSERT_EQ(Filled().WriteXml(e), 1);
  std::vector<std::string> names;
  for (const auto& a : e.Attributes()) names.push_back(a.name);
  const std::vector<std::string> expected = {
      "descStr",   "orgDescStr", "uidStr",    "interfaceName", "resID",        "iSysEnum",
      "tDevClass", "rDimX",      "rDimY",     "rDimW",         "rDimH",        "splitRow",
      "splitCol",  "splitRowQ",  "splitColQ", "splitOrgDispW", "splitOrgDispH"};
  EXPECT_EQ(names, expected) << "the in-memory fields are not written";
  EXPECT_EQ(e.Attribute("rDimX"), "-1920");
  EXPECT_EQ(e.Attribute("interfaceName"), "\\\\?\\DISPLAY#ABC1234#5&1a2b&0&UID4352#{e6f07b5f-ee97}");

  EXPECT_EQ(SQVDeviceDesc{}.WriteXml(Node{}), 0);
}

TEST(QVDeviceDescTest, RoundTripKeepsTheWrittenFieldsAndResetsTheOthers) {
  const SQVDeviceDesc written = Filled();
  Document doc;
  Node e = doc.AppendElement("CamInfo");
  ASSERT_EQ(written.WriteXml(e), 1);

  Document reread;
  SQVDeviceDesc back = Filled();  // reading starts from the reset state
  ASSERT_EQ(back.ReadXml(Parse(reread, doc.Xml())), 1);
  SQVDeviceDesc expected = written;
  expected.hDevice = 0;
  expected.bActive = 0;
  expected.devWord[0] = expected.devWord[1] = 0;
  expected.bRegistered = 0;
  expected.idAgent = -1;
  std::memset(expected.geomValue, 0, sizeof(expected.geomValue));
  std::memset(static_cast<void*>(expected.geomRect), 0, sizeof(expected.geomRect));
  std::memset(expected.geomTail, 0, sizeof(expected.geomTail));
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0);
  EXPECT_EQ(back.interfaceName.Instance(), u"5&1a2b&0&UID4352");
}

TEST(QVDeviceDescTest, DescriptionIsTransliteratedAndTheOriginalKept) {
  SQVDeviceDesc d;
  CopyText(d.descStr, U("Große Bühne 1"));
  CopyText(d.orgDescStr, U("Große Bühne 1"));
  Document doc;
  Node e = doc.AppendElement("PrjInfo");
  ASSERT_EQ(d.WriteXml(e), 1);
  EXPECT_EQ(e.Attribute("descStr"), "Grosse Buehne 1");
  EXPECT_EQ(e.Attribute("orgDescStr"), "Große Bühne 1");

  SQVDeviceDesc back;
  ASSERT_EQ(back.ReadXml(e), 1);
  EXPECT_EQ(TextOf(back.descStr), u"Grosse Buehne 1");
  EXPECT_EQ(TextOf(back.orgDescStr), U("Große Bühne 1"));
}

TEST(QVDeviceDescTest, TransliterationStopsAt127Units) {
  struct Case {
    const char* what;
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"all seven", u"\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC", u"AeOeUessaeoeue"},
      {"ending in u-umlaut at 127", std::u16string(126, u'x') + u"\u00FC", std::u16string(126, u'x') + u"u"},
      {"a pair at the end is left out", std::u16string(126, u'x') + u"\U0001F600", std::u16string(126, u'x')},
      {"a pair that fits stays", std::u16string(125, u'x') + u"\U0001F600",
       std::u16string(125, u'x') + u"\U0001F600"},
      {"other letters unchanged", u"\u00E9\u00C9 Salle", u"\u00E9\u00C9 Salle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QVTransliterateDescStr(c.in), c.out);
    EXPECT_LE(QVTransliterateDescStr(c.in).size(), 127u);
  }
  // Through the writer, on a full field.
  SQVDeviceDesc d;
  CopyText(d.descStr, std::u16string(126, u'a') + u"\u00FC");
  Document doc;
  Node e = doc.AppendElement("PrjInfo");
  ASSERT_EQ(d.WriteXml(e), 1);
  EXPECT_EQ(e.Attribute("descStr"), std::string(126, 'a') + "u");
}

TEST(QVDeviceDescTest, ReaderFallbacksByTable) {
  const std::string long128(128, 'n');
  const std::string long127(127, 'n');
  const std::string uid260(260, 'u');
  struct Case {
    const char* what;
    std::string attrs;
    std::u16string desc;
    std::u16string org;
    std::u16string uid;
  } cases[] = {
      {"only descStr", R"(descStr="Beamer 1")", u"Beamer 1", u"Beamer 1", u""},
      {"empty orgDescStr stays empty", R"(descStr="Beamer 1" orgDescStr="")", u"Beamer 1", u"", u""},
      {"refused orgDescStr takes descStr", R"(descStr="B" orgDescStr=")" + long128 + "\"", u"B", u"B", u""},
      {"refused descStr is empty", R"(descStr=")" + long128 + R"(" orgDescStr="O")", u"", u"O", u""},
      {"127 characters are taken", R"(descStr=")" + long127 + "\"", U(long127), U(long127), u""},
      {"uidStr over 259 refused", R"(uidStr=")" + uid260 + "\"", u"", u"", u""},
      {"nothing", "", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc;
    SQVDeviceDesc d;
    ASSERT_EQ(d.ReadXml(Parse(doc, "<PrjInfo " + c.attrs + "/>")), 1);
    EXPECT_EQ(TextOf(d.descStr), c.desc);
    EXPECT_EQ(TextOf(d.orgDescStr), c.org);
    EXPECT_EQ(TextOf(d.uidStr), c.uid);
    EXPECT_EQ(d.iSysEnum, -1);
    EXPECT_EQ(d.resID, -1);
    EXPECT_EQ(d.tDevClass, 5);
    EXPECT_EQ(d.idAgent, -1);
  }
}

TEST(QVDeviceDescTest, NumbersThatDoNotConvertKeepTheResetValue) {
  Document doc;
  SQVDeviceDesc d;
  ASSERT_EQ(d.ReadXml(Parse(doc, R"(<PrjInfo resID="abc" iSysEnum="3000000000" tDevClass="2" rDimW=" 1920 "
      rDimH="1080px" splitRowQ="-1" interfaceName="a#b"/>)")),
            1);
  EXPECT_EQ(d.resID, -1);
  EXPECT_EQ(d.iSysEnum, -1) << "a value beyond 32 bits counts as missing";
  EXPECT_EQ(d.tDevClass, 2);
  EXPECT_EQ(d.rDimW, 1920);
  EXPECT_EQ(d.rDimH, 0);
  EXPECT_EQ(d.splitRowQ, -1);
  EXPECT_FALSE(d.IsSplit());
  EXPECT_EQ(d.interfaceName.bValid, 0);
  EXPECT_EQ(d.interfaceName.Text(), u"a#b");

  SQVDeviceDesc untouched = Filled();
  EXPECT_EQ(untouched.ReadXml(Node{}), 0);
  EXPECT_EQ(untouched.resID, 7);
}

TEST(QVDeviceDescTest, EmptyInterfaceNameIsNotWrittenAndReadsCleared) {
  SQVDeviceDesc d;
  CopyText(d.descStr, u"Beamer 1");
  Document doc;
  Node e = doc.AppendElement("PrjInfo");
  ASSERT_EQ(d.WriteXml(e), 1);
  EXPECT_FALSE(e.HasAttribute("interfaceName"));
  SQVDeviceDesc back = Filled();
  ASSERT_EQ(back.ReadXml(e), 1);
  const SQVInterfaceName cleared;
  EXPECT_EQ(std::memcmp(&back.interfaceName, &cleared, sizeof(cleared)), 0);
}

TEST(QVDeviceDescTest, SplitNeedsBothCountsAtLeastOne) {
  struct Case {
    int32_t rows, cols;
    bool split;
  } cases[] = {{2, 2, true}, {1, 1, true}, {0, 2, false}, {2, 0, false}, {-1, 3, false}};
  for (const Case& c : cases) {
    SQVDeviceDesc d;
    d.splitRow = 1;
    d.splitCol = 1;
    d.splitRowQ = c.rows;
    d.splitColQ = c.cols;
    EXPECT_EQ(d.IsSplit(), c.split) << c.rows << " x " << c.cols;
  }
}

TEST(QVDeviceDescTest, ReadsAndWritesTheSameUnderACommaLocale) {
  NV_REQUIRE_COMMA_LOCALE();
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document doc;
  Node e = doc.AppendElement("PrjInfo");
  ASSERT_EQ(Filled().WriteXml(e), 1);
  EXPECT_EQ(e.Attribute("splitOrgDispW"), "3840");
  SQVDeviceDesc back;
  ASSERT_EQ(back.ReadXml(e), 1);
  EXPECT_EQ(back.rDimX, -1920);
  EXPECT_EQ(back.splitOrgDispH, 2400);
}

// ---------------------------------------------------------------------------
// Raw form

TEST(QVDeviceDescTest, RawFormFollowsTheOffsetTable) {
  SQVDeviceDesc d = Filled();
  d.reserved = 0x7777;  // the gap is zero in every raw copy
  uint8_t raw[kQVDeviceDescBinarySize + 4];
  std::memset(raw, 0xEE, sizeof(raw));
  CQVByteWriter writer(raw, sizeof(raw));
  ASSERT_EQ(d.Pack(writer), 1);
  EXPECT_EQ(writer.Remaining(), 4u);
  EXPECT_EQ(raw[kQVDeviceDescBinarySize], 0xEE);

  const auto u64 = [&](size_t at) {
    uint64_t v;
    std::memcpy(&v, raw + at, 8);
    return v;
  };
  const auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, raw + at, 4);
    return v;
  };
  const auto text = [&](size_t at, size_t units) {
    std::u16string s(units, u'\0');
    std::memcpy(s.data(), raw + at, units * 2);
    return s.substr(0, s.find(u'\0'));
  };
  EXPECT_EQ(u64(0), 0x1234'5678'9ABC'DEF0ull);
  EXPECT_EQ(text(8, 128), u"Beamer links");
  EXPECT_EQ(text(264, 128), u"PJ-4000");
  EXPECT_EQ(text(520, 260).substr(0, 7), u"MONITOR");
  EXPECT_EQ(i32(1040), 1);
  EXPECT_EQ(text(1044, 128).substr(0, 11), u"\\\\?\\DISPLAY");
  EXPECT_EQ(i32(1300), 52);
  EXPECT_EQ(i32(1304), 12);
  EXPECT_EQ(i32(1308), 7);
  EXPECT_EQ(i32(1320) + i32(1324), 52);
  EXPECT_EQ(i32(1328), 2);
  EXPECT_EQ(i32(1332), 7);
  EXPECT_EQ(i32(1336), 1);
  EXPECT_EQ(i32(1340), 1);
  EXPECT_EQ(i32(1344), 11);
  EXPECT_EQ(i32(1348), 12);
  EXPECT_EQ(i32(1352), 1);
  EXPECT_EQ(i32(1356), 44);
  EXPECT_EQ(i32(1360), -1920);
  EXPECT_EQ(i32(1368), 1920);
  EXPECT_EQ(i32(1372), 1200);
  EXPECT_EQ(i32(1384), 9);
  EXPECT_EQ(i32(1404), 1);
  EXPECT_EQ(i32(1416), 4);
  EXPECT_EQ(i32(1420), 5);
  EXPECT_EQ(i32(1428), 1);
  EXPECT_EQ(i32(1436), 2);
  EXPECT_EQ(i32(1444), 3840);
  EXPECT_EQ(i32(1448), 2400);
  EXPECT_EQ(i32(1452), 0);

  SQVDeviceDesc back;
  CQVByteReader reader(raw, kQVDeviceDescBinarySize);
  ASSERT_EQ(back.Unpack(reader), 1);
  d.reserved = 0;
  EXPECT_EQ(std::memcmp(&back, &d, sizeof(d)), 0);
}

TEST(QVDeviceDescTest, RawReadOfAShortOrHostileImage) {
  uint8_t raw[kQVDeviceDescBinarySize];
  std::memset(raw, 0x41, sizeof(raw));  // no terminators, nonsense positions
  SQVDeviceDesc d;
  CQVByteReader shortReader(raw, kQVDeviceDescBinarySize - 1);
  EXPECT_EQ(d.Unpack(shortReader), -1);
  EXPECT_EQ(shortReader.Remaining(), kQVDeviceDescBinarySize - 1u);
  EXPECT_EQ(d.resID, -1) << "nothing read";
  CQVByteReader none;
  EXPECT_EQ(d.Unpack(none), 0);

  CQVByteReader reader(raw, sizeof(raw));
  ASSERT_EQ(d.Unpack(reader), 1);
  EXPECT_EQ(TextOf(d.descStr).size(), 127u);
  EXPECT_EQ(TextOf(d.uidStr).size(), 259u);
  EXPECT_EQ(d.reserved, 0);
  EXPECT_TRUE(d.interfaceName.IsConsistent());
  EXPECT_EQ(d.interfaceName.nameLen, 127);
  EXPECT_EQ(d.interfaceName.bValid, 0) << "the text has no '#'";
}

TEST(QVDeviceDescTest, CreateParameterBlockHoldsTheDescription) {
  // A fresh block is a fresh description: no device selected.
  const SQVDeviceSummaryBlock fresh;
  const SQVResourceSummary reset;
  EXPECT_EQ(std::memcmp(fresh.bytes, &reset, sizeof reset), 0);

  const SQVDeviceDesc filled = Filled();
  SQVDeviceSummaryBlock block;
  QVPutDeviceSummary(&block, filled);
  EXPECT_FALSE(block == fresh);
  SQVDeviceDesc back;
  QVGetDeviceSummary(block, &back);
  EXPECT_EQ(std::memcmp(&back, &filled, sizeof back), 0);
  QVPutDeviceSummary(nullptr, filled);  // ignored
  QVGetDeviceSummary(block, nullptr);
}

// ---------------------------------------------------------------------------
// Display number

class FakeDisplays : public CQVMonitorNameSeam {
 public:
  int GetMonitorDeviceName(uint64_t monitorId, std::u16string* name) override {
    if (monitorId == 0xA000'0001ull) {
      *name = u"\\\\.\\DISPLAY3";
      return 1;
    }
    if (monitorId == 0xA000'0002ull) {
      *name = u"\\\\.\\DISPLAY0";
      return 1;
    }
    if (monitorId == 0xA000'0003ull) {
      *name = u"\\\\.\\DISPLAY12\\Monitor0";  // the number after the last Y
      return 1;
    }
    return 0;
  }
};

class QVDisplayNumberTest : public ::testing::Test {
 protected:
  void TearDown() override { QVSetMonitorNameSeam(nullptr); }
};

TEST_F(QVDisplayNumberTest, FallbacksWithoutTheDisplayLayer) {
  struct Case {
    const char* what;
    uint64_t handle;
    int32_t devClass;
    int32_t expected;
  } cases[] = {
      {"no handle gives iSysEnum", 0, 2, 4},
      {"stale handle, class 2 gives resID", 0xBEEF, 2, 9},
      {"stale handle, class 4 gives resID", 0xBEEF, 4, 9},
      {"stale handle, class 1 gives iSysEnum + 1", 0xBEEF, 1, 5},
      {"stale handle, class 5 gives iSysEnum + 1", 0xA000'0001ull, 5, 5},
  };
  SQVDeviceDesc largest;
  largest.hDevice = 0xBEEF;
  largest.iSysEnum = INT32_MAX;
  EXPECT_EQ(largest.GetDisplayNumber(), INT32_MAX) << "no overflow past the largest index";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVDeviceDesc d;
    d.hDevice = c.handle;
    d.iSysEnum = 4;
    d.resID = 9;
    d.tDevClass = c.devClass;
    EXPECT_EQ(d.GetDisplayNumber(), c.expected);
  }
}

TEST_F(QVDisplayNumberTest, TheDisplayLayerNamesTheNumber) {
  QVSetMonitorNameSeam(std::make_shared<FakeDisplays>());
  struct Case {
    uint64_t handle;
    int32_t expected;
  } cases[] = {
      {0xA000'0001ull, 3},
      {0xA000'0003ull, 12},
      {0xA000'0002ull, 10},  // DISPLAY0 is no number: resID for class 3
      {0xBEEF, 10},          // a handle of another run
      {0, 4},
  };
  for (const Case& c : cases) {
    SQVDeviceDesc d;
    d.hDevice = c.handle;
    d.iSysEnum = 4;
    d.resID = 10;
    d.tDevClass = 3;
    EXPECT_EQ(d.GetDisplayNumber(), c.expected) << std::hex << c.handle;
  }
}

TEST_F(QVDisplayNumberTest, InstallingWhileOthersAskIsSafe) {
  std::atomic<bool> stop{false};
  std::atomic<int> named{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t) {
    askers.emplace_back([&] {
      SQVDeviceDesc d;
      d.hDevice = 0xA000'0001ull;
      d.iSysEnum = 0;
      d.tDevClass = 5;
      while (!stop.load()) {
        const int32_t number = d.GetDisplayNumber();
        ASSERT_TRUE(number == 3 || number == 1) << number;
        if (number == 3) named.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    QVSetMonitorNameSeam(i % 2 == 0 ? std::make_shared<FakeDisplays>() : nullptr);
    std::this_thread::yield();
  }
  QVSetMonitorNameSeam(std::make_shared<FakeDisplays>());
  while (named.load() == 0) std::this_thread::yield();
  stop.store(true);
  for (std::thread& t : askers) t.join();
}

}  // namespace
