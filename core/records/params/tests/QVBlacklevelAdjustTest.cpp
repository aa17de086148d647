#include "core/records/params/QVBlacklevelAdjust.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/params/tests/QVBlackLevelTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

using platform::testsupport::ReadBytes;
using platform::testsupport::ScopedTempFolder;
using platform::testsupport::WriteBytes;
using platform::xml::Document;
using platform::xml::Node;

void Fill(SQVBlacklevelAdjust& a, int32_t id) {
  a.iViewId = id;
  a.iDisplay = id + 10;
  platform::text::CopyText(a.strDispID, u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + id)));
  platform::text::CopyText(a.coreName, std::string_view("wall-core"));
  platform::text::CopyText(a.strDispName, std::u16string_view(u"Projector \u00e9"));
  a.dispX = 1920 * id;
  a.dispY = -5;
  a.dispW = 16;
  a.dispH = 12;
  a.bShowMouse = 1;
  ASSERT_EQ(qv_blacklevel_test::SetWithFullContours(a.contourSet, 16, 12, id + 1, 0, 0), 1);
}

TEST(BlacklevelAdjust, DefaultsAndReset) {
  SQVBlacklevelAdjust a;
  EXPECT_EQ(a.qPlainSize, 896u);
  EXPECT_EQ(a.iViewId, -1);
  EXPECT_EQ(a.iDisplay, -1);
  Fill(a, 1);
  a.MarkViewChanged(QVViewBitsOfStaleMask(kQVImgValidCurrent | kQVImgValidSecond));
  EXPECT_EQ(a.fViewChanged[0], kQVViewCurrentImage | kQVViewOtherImages);
  EXPECT_EQ(a.fViewChanged[1], a.fViewChanged[0]);
  EXPECT_EQ(QVViewBitsOfStaleMask(kQVImgValidMain), kQVViewOtherImages);
  a.Reset();
  const SQVBlacklevelAdjustPlain defaults;
  EXPECT_EQ(0, std::memcmp(static_cast<const SQVBlacklevelAdjustPlain*>(&a), &defaults, sizeof defaults));
  EXPECT_TRUE(qv_blacklevel_test::IsEmptySet(a.contourSet));
}

TEST(BlacklevelAdjust, XmlRoundTripSharesTheElement) {
  SQVBlacklevelAdjust a;
  Fill(a, 2);
  a.contourSet.adjustGain = 0.4f;
  Document doc;
  Node e = doc.AppendElement("BlacklevelAdjust");
  ASSERT_EQ(a.WriteXml(e), 1);
  EXPECT_EQ(e.Attribute("coreName"), "wall-core");
  EXPECT_EQ(e.Attribute("adjustGain"), "0.4");
  EXPECT_FALSE(e.HasAttribute("iViewId"));
  EXPECT_FALSE(e.HasAttribute("strDispName"));
  EXPECT_TRUE(e.FirstChildElement("OverlapContourSet"));

  SQVBlacklevelAdjust back;
  const int32_t version[4] = {6, 2, 0, 100};
  ASSERT_EQ(back.ReadXml(e, version), 1);
  EXPECT_EQ(back.iViewId, -1);
  EXPECT_EQ(back.iDisplay, -1);
  EXPECT_EQ(std::u16string(platform::text::TextOf(back.strDispID)), u"\\\\.\\DISPLAY2");
  EXPECT_EQ(std::string(platform::text::TextOf(back.coreName)), "wall-core");
  EXPECT_EQ(back.dispX, 3840);
  EXPECT_EQ(back.dispY, -5);
  EXPECT_EQ(back.bShowMouse, 1);
  EXPECT_EQ(back.contourSet.adjustGain, 0.4f);
  EXPECT_EQ(back.contourSet.contours.groups.count, 3u);
}

TEST(BlacklevelAdjust, NotWrittenWithoutIdDisplayOrContours) {
  struct Case {
    const char* what;
    void (*spoil)(SQVBlacklevelAdjust&);
  };
  const Case cases[] = {
      {"no id", [](SQVBlacklevelAdjust& a) { a.iViewId = -1; }},
      {"no display", [](SQVBlacklevelAdjust& a) { a.iDisplay = -1; }},
      {"contour set not initialised", [](SQVBlacklevelAdjust& a) { a.contourSet.Reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVBlacklevelAdjust a;
    Fill(a, 0);
    c.spoil(a);
    Document doc;
    Node e = doc.AppendElement("BlacklevelAdjust");
    EXPECT_EQ(a.WriteXml(e), 0);
    EXPECT_TRUE(e.Attributes().empty());
  }
  SQVBlacklevelAdjust a;
  Fill(a, 0);
  EXPECT_EQ(a.WriteXml(Node()), 0);
}

TEST(BlacklevelAdjust, ReadingRequiredAndOptionalAttributes) {
  struct Case {
    const char* what;
    const char* name;
    std::string value;  // empty: removed
    int result;
  };
  const Case cases[] = {
      {"no dispH", "dispH", "", -1},
      {"dispX not a number", "dispX", "left", -1},
      {"no strDispID", "strDispID", "", -1},
      {"strDispID of 259", "strDispID", std::string(259, 'D'), 1},
      {"strDispID of 260", "strDispID", std::string(260, 'D'), -1},
      {"coreName of 71", "coreName", std::string(71, 'c'), 1},
      {"coreName of 72", "coreName", std::string(72, 'c'), -1},
      {"no bShowMouse", "bShowMouse", "", 1},
      {"contour set without its contours", "bInit", "1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVBlacklevelAdjust a;
    Fill(a, 1);
    Document doc;
    Node e = doc.AppendElement("BlacklevelAdjust");
    ASSERT_EQ(a.WriteXml(e), 1);
    if (c.value.empty()) {
      e.RemoveAttribute(c.name);
    } else {
      e.SetAttribute(c.name, c.value);
    }
    if (std::string(c.name) == "bInit") e.RemoveChild(e.FirstChildElement("OverlapContourSet"));
    SQVBlacklevelAdjust back;
    back.bShowMouse = 5;
    EXPECT_EQ(back.ReadXml(e, nullptr), c.result);
    EXPECT_EQ(back.iViewId, -1);
    EXPECT_EQ(back.iDisplay, -1);
    if (std::string(c.name) == "bShowMouse") {
      EXPECT_EQ(back.bShowMouse, 0);
    }
  }
  SQVBlacklevelAdjust back;
  EXPECT_EQ(back.ReadXml(Node(), nullptr), 0);
}

// ---------------------------------------------------------------------------
// The display list

void Build(SQVBlacklevelDisplayList& list, int n, int32_t firstId) {
  for (int i = 0; i < n; ++i) {
    SQVBlacklevelAdjust* node = SQVBlacklevelAdjust::New();
    ASSERT_NE(node, nullptr);
    Fill(*node, firstId + i);
    list.Append(node);
  }
}

std::vector<int32_t> Ids(const SQVBlacklevelDisplayList& list) {
  std::vector<int32_t> ids;
  const SQVBlacklevelAdjust* prev = nullptr;
  for (const SQVBlacklevelAdjust* n = list.pFirst; n != nullptr; n = n->pNext) {
    EXPECT_EQ(n->pPrev, prev);
    prev = n;
    ids.push_back(n->iViewId);
  }
  EXPECT_EQ(list.pLast, prev);
  return ids;
}

TEST(BlacklevelDisplayList, CopiesIntoListsOfEverySize) {
  struct Case {
    int sourceCount;
    int targetCount;
  };
  const Case cases[] = {{3, 5}, {3, 0}, {3, 3}, {2, 4}, {4, 1}, {0, 3}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceCount) + " into " + std::to_string(c.targetCount));
    SQVBlacklevelDisplayList source, target;
    Build(source, c.sourceCount, 0);
    Build(target, c.targetCount, 20);
    target.pCursor = target.pLast;
    const SQVBlacklevelAdjust* firstBefore = target.pFirst;
    ASSERT_TRUE(target.CopyFrom(source));
    EXPECT_EQ(target.count, c.sourceCount);
    EXPECT_EQ(Ids(target), Ids(source));
    EXPECT_EQ(target.pCursor, target.pFirst);
    if (c.sourceCount > 0 && c.targetCount > 0) {
      EXPECT_EQ(target.pFirst, firstBefore);  // nodes reused
    }
    const SQVBlacklevelAdjust* s = source.pFirst;
    for (const SQVBlacklevelAdjust* t = target.pFirst; t != nullptr; t = t->pNext, s = s->pNext) {
      EXPECT_EQ(0, std::memcmp(static_cast<const SQVBlacklevelAdjustPlain*>(t),
                               static_cast<const SQVBlacklevelAdjustPlain*>(s), sizeof(SQVBlacklevelAdjustPlain)));
      EXPECT_EQ(t->contourSet.contours.groups.count, s->contourSet.contours.groups.count);
      EXPECT_NE(t->contourSet.contours.groups.buffer, s->contourSet.contours.groups.buffer);
    }
  }
  SQVBlacklevelDisplayList list;
  Build(list, 2, 0);
  list.Clear();
  EXPECT_EQ(list.pFirst, nullptr);
  EXPECT_EQ(list.pLast, nullptr);
  EXPECT_EQ(list.count, 0);
}

// ---------------------------------------------------------------------------
// XML text files

TEST(XmlTextFile, SaveThenLoadGivesTheCodeUnitsAndAZero) {
  ScopedTempFolder folder;
  const std::string path = (folder.Path() / "blacklevel.xml").string();
  const std::u16string text = u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><settings n=\"\u00e9\U0001F600\"/>";
  ASSERT_EQ(QVSaveXmlTextFile(text.c_str(), path.c_str()), 1);
  const std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), text.size() * 2);
  EXPECT_EQ(bytes.substr(0, 2), std::string("<\0", 2));
  CQVArrayT<char16_t> loaded;
  ASSERT_EQ(QVLoadXmlTextFile(&loaded, path.c_str()), 1);
  ASSERT_EQ(loaded.count, text.size() + 1);
  EXPECT_EQ(std::u16string(loaded.buffer, text.size()), text);
  EXPECT_EQ(loaded.buffer[text.size()], u'\0');
}

TEST(XmlTextFile, SizesAndRefusals) {
  ScopedTempFolder folder;
  const auto at = [&](const char* name) { return (folder.Path() / name).string(); };
  CQVArrayT<char16_t> loaded;

  // 7 bytes: three code units, the odd byte ignored, and the zero.
  WriteBytes(at("seven"), std::string("a\0b\0\xFF\xFE" "c", 7));
  ASSERT_EQ(QVLoadXmlTextFile(&loaded, at("seven").c_str()), 1);
  ASSERT_EQ(loaded.count, 4u);
  EXPECT_EQ(std::u16string(loaded.buffer, 4), std::u16string(u"ab\uFEFF", 3) + u'\0');

  WriteBytes(at("empty"), "");
  EXPECT_EQ(QVLoadXmlTextFile(&loaded, at("empty").c_str()), 1);
  EXPECT_EQ(loaded.count, 0u);

  EXPECT_EQ(QVLoadXmlTextFile(&loaded, at("missing").c_str()), 0);
  EXPECT_EQ(QVLoadXmlTextFile(&loaded, ""), 0);
  EXPECT_EQ(QVLoadXmlTextFile(&loaded, nullptr), 0);

  // Larger than 64 MiB: refused before reading.
  {
    std::FILE* big = std::fopen(at("big").c_str(), "wb");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(std::fseek(big, static_cast<long>(kQVXmlTextFileMaxBytes), SEEK_SET), 0);
    ASSERT_EQ(std::fputc('x', big), 'x');
    std::fclose(big);
  }
  ASSERT_EQ(QVLoadXmlTextFile(&loaded, at("seven").c_str()), 1);
  EXPECT_EQ(QVLoadXmlTextFile(&loaded, at("big").c_str()), 0);
  EXPECT_EQ(loaded.count, 0u);

  // An empty text: an empty file, and 0.
  EXPECT_EQ(QVSaveXmlTextFile(u"", at("none").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(at("none")));
  EXPECT_EQ(std::filesystem::file_size(at("none")), 0u);
  EXPECT_EQ(QVSaveXmlTextFile(nullptr, at("null").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(at("null")));
  // A folder that does not exist.
  EXPECT_EQ(QVSaveXmlTextFile(u"x", at("no/such/file").c_str()), 0);
}

}  // namespace
