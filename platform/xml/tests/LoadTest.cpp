#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/xml/Document.h"

namespace platform::xml {
namespace {

using ::testing::HasSubstr;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

struct ParseErrorCase {
  std::string text;
  std::string reason;
  int32_t line;
  int32_t column;  // 0: not pinned
  std::string sourceLine;
};

// The settings reader shows "<reason> at <file> at line <n>" and the line
// itself: all three parts must point at the place a user has to fix.
const ParseErrorCase kParseErrors[] = {
    {"", "The document has no root element", 1, 1, ""},
    {"  \n  ", "The document has no root element", 2, 3, "  "},
    {"<?xml version=\"1.0\"?>\n", "The document has no root element", 2, 1, ""},
    {"<Qelvar>\n  <Nuvexa>\n  </Nuvexa>\n  <Debug x=\"1\">\n</Qelvar>\n",
     "The end tag does not match the start tag", 5, 0, "</Qelvar>"},
    {"<Qelvar>\r\n  <Item x=1/>\r\n</Qelvar>\r\n", "Invalid attribute", 2, 0, "  <Item x=1/>"},
    {"<a>\r<b>\r</c></a>", "The end tag does not match the start tag", 3, 0, "</c></a>"},
    {"<a>\n<b>\n", "The document ends before all elements are closed", 2, 4, "<b>"},
    {"<a>\n<b>", "The document ends before all elements are closed", 2, 0, "<b>"},
    {"<a/>\n<b/>\n", "Only one top level element is allowed", 2, 1, "<b/>"},
    {"<a>\n  <b k=\"1\" k=\"2\"/>\n</a>", "Attribute 'k' appears twice", 2, 3, "  <b k=\"1\" k=\"2\"/>"},
    {"<a/>\n<?xml version=\"1.0\"?>", "The XML declaration is allowed only at the start of the document", 2,
     1, "<?xml version=\"1.0\"?>"},
    {" <?xml version=\"1.0\"?><a/>", "The XML declaration is allowed only at the start of the document", 1, 2,
     " <?xml version=\"1.0\"?><a/>"},
    {std::string("<a>\nx\0y</a>", 11), "The document contains a NUL character", 2, 2,
     std::string("x\0y</a>", 7)},
    {"<a\n", "Invalid start tag", 1, 0, "<a"},
    {"<a k=\"1\"\n", "Invalid start tag", 1, 0, "<a k=\"1\""},
    {"<a k=\"1\n", "Invalid attribute", 0, 0, ""},
    {"<a><1/></a>", "Invalid markup after '<'", 1, 0, "<a><1/></a>"},
};

TEST(XmlLoad, ParseErrorGivesReasonLineAndSourceLine) {
  for (const ParseErrorCase& c : kParseErrors) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Document doc;
    const XmlStatus status = doc.LoadXml(c.text);
    ASSERT_FALSE(status.Ok());
    EXPECT_EQ(status.error, XmlError::kParse);
    EXPECT_EQ(status.reason, c.reason);
    if (c.line != 0) {
      EXPECT_EQ(status.line, c.line);
      EXPECT_EQ(status.sourceLine, c.sourceLine);
    } else {
      EXPECT_GE(status.line, 1);
    }
    if (c.column != 0) {
      EXPECT_EQ(status.column, c.column);
    }
    EXPECT_FALSE(doc.Root());
  }
}

TEST(XmlLoad, ParseErrorSourceLineIsCappedOnHugeLines) {
  std::string text = "<a>" + std::string(100000, 'x') + "</b>";
  Document doc;
  const XmlStatus status = doc.LoadXml(text);
  ASSERT_EQ(status.error, XmlError::kParse);
  EXPECT_EQ(status.line, 1);
  EXPECT_EQ(status.sourceLine.size(), XmlStatus::kMaxSourceLine);
  EXPECT_GT(status.column, 100000);
}

TEST(XmlLoad, FailedLoadLeavesTheDocumentEmpty) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<a><b/></a>"));
  ASSERT_TRUE(doc.Root());
  EXPECT_FALSE(doc.LoadXml("<a><b></a>"));
  EXPECT_FALSE(doc.Root());
  EXPECT_FALSE(doc.AsNode().FirstChild());
  EXPECT_EQ(doc.Xml(), "");
}

// Files that declare ISO-8859-1 carry the system's narrow bytes: nothing is
// transcoded on the way in or out.
TEST(XmlLoad, Latin1BytesComeBackUnchanged) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
      "<Settings Name=\"Caf\xE9\"><Note>\xE9t\xE9 \xFF</Note></Settings>";
  Document doc;
  ASSERT_TRUE(doc.LoadXml(text));
  EXPECT_EQ(doc.DeclaredEncoding(), "ISO-8859-1");
  EXPECT_EQ(doc.Root().Attribute("Name"), "Caf\xE9");
  EXPECT_EQ(doc.SelectSingleNode("Settings/Note").Text(), "\xE9t\xE9 \xFF");
  EXPECT_EQ(doc.Xml(), text);
}

TEST(XmlLoad, Latin1FileSavesBackByteForByte) {
  testsupport::ScopedTempFolder folder;
  const std::filesystem::path golden = testsupport::SourcePath("platform/xml/tests/data/settings-latin1.xml");
  Document doc;
  const XmlStatus loaded = doc.Load(golden);
  ASSERT_TRUE(loaded) << loaded.reason;
  EXPECT_EQ(doc.SelectSingleNode("Qelvar/Nuvexa/Display").Attribute("Name"),
            "\xC9"
            "cran gauche");
  const std::filesystem::path copy = folder.Path() / "copy.xml";
  ASSERT_TRUE(doc.Save(copy, SaveOptions{.indent = true, .lineEnd = LineEnd::kCrLf}));
  EXPECT_TRUE(testsupport::MatchesGolden(ReadBytes(copy), golden));
}

TEST(XmlLoad, Utf16WithByteOrderMarkIsConvertedToUtf8) {
  // <a k="é">ü</a> in both byte orders.
  const std::u16string wide = u"<a k=\"\u00E9\">\u00FC</a>";
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little ? "little endian" : "big endian");
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : wide) {
      const char lo = static_cast<char>(c & 0xFF);
      const char hi = static_cast<char>(c >> 8);
      bytes += little ? lo : hi;
      bytes += little ? hi : lo;
    }
    Document doc;
    ASSERT_TRUE(doc.LoadXml(bytes));
    EXPECT_EQ(doc.Root().Attribute("k"), "\xC3\xA9");
    EXPECT_EQ(doc.Root().Text(), "\xC3\xBC");
  }
  Document doc;
  EXPECT_EQ(doc.LoadXml(std::string("\xFF\xFE<\0a", 5)).error, XmlError::kParse);
}

TEST(XmlLoad, Utf16TextInMemoryLoadsWithOrWithoutByteOrderMark) {
  // As a wide text file reader hands it over: a declaration naming UTF-16
  // and characters beyond Latin-1 (a CJK one and a pair of surrogates).
  const std::u16string body = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a k=\"\u00E9\u6F22\">\U0001F600</a>";
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with mark" : "without mark");
    Document doc;
    ASSERT_TRUE(doc.LoadXml(mark ? u"\uFEFF" + body : body));
    EXPECT_EQ(doc.Root().Attribute("k"), "\xC3\xA9\xE6\xBC\xA2");
    EXPECT_EQ(doc.Root().Text(), "\xF0\x9F\x98\x80");
  }
  Document doc;
  EXPECT_EQ(doc.LoadXml(std::u16string_view(u"<a><b></a>")).error, XmlError::kParse);
  EXPECT_TRUE(doc.Root().IsNull());
  const std::u16string big = u"<a>" + std::u16string(100, u'x') + u"</a>";
  EXPECT_EQ(doc.LoadXml(big, LoadOptions{.maxBytes = big.size() * 2 - 1}).error, XmlError::kTooLarge);
  EXPECT_TRUE(doc.LoadXml(big, LoadOptions{.maxBytes = big.size() * 2}));
}

TEST(XmlLoad, Utf8ByteOrderMarkIsDropped) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("\xEF\xBB\xBF<a>\xC3\xA9</a>"));
  EXPECT_EQ(doc.Xml(), "<a>\xC3\xA9</a>");
}

TEST(XmlLoad, CharacterReferencesDecodeToUtf8) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<a k=\"&#233;&lt;&amp;&quot;&apos;\">&#x20AC;&gt;</a>"));
  EXPECT_EQ(doc.Root().Attribute("k"), "\xC3\xA9<&\"'");
  EXPECT_EQ(doc.Root().Text(), "\xE2\x82\xAC>");
}

TEST(XmlLoad, WhitespaceOnlyTextIsDroppedUnlessPreserved) {
  const std::string indented = "<a>\n\t<b> x </b>\n\t<c/>\n</a>";
  Document doc;
  ASSERT_TRUE(doc.LoadXml(indented));
  EXPECT_EQ(doc.Xml(), "<a><b> x </b><c/></a>");
  ASSERT_TRUE(doc.LoadXml(indented, LoadOptions{.preserveWhitespace = true}));
  EXPECT_EQ(doc.Xml(), indented);
}

TEST(XmlLoad, LineEndsInTextReadAsLf) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<a>1\r\n2\r3\n4</a>"));
  EXPECT_EQ(doc.Root().Text(), "1\n2\n3\n4");
}

TEST(XmlLoad, DocumentTypeIsKeptAndItsEntitiesAreNotExpanded) {
  const std::string text = "<!DOCTYPE a [<!ENTITY e \"expanded\">]><a>&e;</a>";
  Document doc;
  ASSERT_TRUE(doc.LoadXml(text));
  EXPECT_EQ(doc.AsNode().FirstChild().Kind(), NodeKind::kDocumentType);
  EXPECT_EQ(doc.Root().Text(), "&e;");
}

// Where the Windows DOM refused but the content is still clear, the text
// stays as written rather than failing the whole file.
TEST(XmlLoad, LenientWhereTheContentIsStillClear) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<a k=\"x<y\">&unknown; & b<!-- a -- b --></a>trailing"));
  EXPECT_EQ(doc.Root().Attribute("k"), "x<y");
  EXPECT_EQ(doc.Root().Text(), "&unknown; & b");
  EXPECT_EQ(doc.Root().LastChild().Value(), " a -- b ");
  EXPECT_FALSE(doc.Root().NextSibling());
}

TEST(XmlLoad, TextAboveTheLimitIsRefused) {
  const std::string text = "<a>" + std::string(100, 'x') + "</a>";
  Document doc;
  const XmlStatus refused = doc.LoadXml(text, LoadOptions{.maxBytes = text.size() - 1});
  EXPECT_EQ(refused.error, XmlError::kTooLarge);
  EXPECT_THAT(refused.reason, HasSubstr(std::to_string(text.size() - 1)));
  EXPECT_TRUE(doc.LoadXml(text, LoadOptions{.maxBytes = text.size()}));
}

class XmlFileLoad : public testsupport::TempFolderTest {};

// A sparse file of 8 GiB: reading it before checking the size would take
// minutes and gigabytes, so passing quickly shows the check comes first.
TEST_F(XmlFileLoad, FileAboveTheLimitIsRefusedBeforeReading) {
  const std::filesystem::path file = Root() / "huge.xml";
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 8ll << 30), 0);
  ::close(fd);
  Document doc;
  const XmlStatus status = doc.Load(file, LoadOptions{.maxBytes = 1 << 20});
  EXPECT_EQ(status.error, XmlError::kTooLarge);
  EXPECT_EQ(status.osError, EFBIG);
  EXPECT_THAT(status.reason, HasSubstr("huge.xml"));
}

TEST_F(XmlFileLoad, MissingFileIsAnIoError) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<a/>"));
  const XmlStatus status = doc.Load(Root() / "missing.xml");
  EXPECT_EQ(status.error, XmlError::kIo);
  EXPECT_EQ(status.osError, ENOENT);
  EXPECT_THAT(status.reason, HasSubstr("missing.xml"));
  EXPECT_FALSE(doc.Root());
}

TEST_F(XmlFileLoad, ParseErrorInFileGivesLine) {
  const std::filesystem::path file = Root() / "Nuvexa.ini";
  WriteBytes(file,
             "<Qelvar>\r\n<Nuvexa>\r\n<DebugOptions ErrorHandling=\"1\">\r\n</Nuvexa>\r\n</Qelvar>\r\n");
  Document doc;
  const XmlStatus status = doc.Load(file);
  EXPECT_EQ(status.error, XmlError::kParse);
  EXPECT_EQ(status.line, 4);
  EXPECT_EQ(status.sourceLine, "</Nuvexa>");
}

// Each level is handled without recursion: parsing, the structure checks,
// Text, path selection, serialising and destruction.
TEST(XmlLoad, DeepDocumentIsHandledWithoutRecursion) {
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<e>";
  text += "deep";
  for (int i = 0; i < kDepth; ++i) text += "</e>";
  Document doc;
  ASSERT_TRUE(doc.LoadXml(text));
  EXPECT_EQ(doc.Root().Text(), "deep");
  EXPECT_EQ(doc.SelectSingleNode("e/e/e/e").Name(), "e");
  EXPECT_EQ(doc.Xml(), text);
  const std::string indented = doc.Xml(SaveOptions{.indent = true, .indentText = " "});
  // Indentation stops growing past its cap, so the output stays linear.
  EXPECT_LT(indented.size(), text.size() + kDepth * (SaveOptions::kMaxIndentLevels + 2) * 2);
  Document again;
  EXPECT_TRUE(again.LoadXml(indented));
}

}  // namespace
}  // namespace platform::xml
