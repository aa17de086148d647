#include <algorithm>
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
using testsupport::ScopedFileSizeLimit;
using testsupport::WriteBytes;

// A settings-like document with every kind of node the writers use.
Document BuildSample() {
  Document doc;
  EXPECT_TRUE(doc.SetDeclaration("ISO-8859-1"));
  EXPECT_TRUE(doc.AsNode().AppendComment(" written by the calibration "));
  Node root = doc.AppendElement("Qelvar");
  root.SetAttribute("Version", "3");
  root.SetAttribute("Build", "a&b");
  Node nuvexa = root.AppendElement("Nuvexa");
  Node debug = nuvexa.AppendElement("DebugOptions");
  debug.SetAttribute("ErrorHandling", "1");
  debug.SetAttribute("Log", "");
  nuvexa.AppendElement("Empty");
  Node name = nuvexa.AppendElement("Name");
  name.AppendText("Left <wall>");
  Node script = root.AppendElement("Script");
  script.AppendCData("if (a < b && c) {}");
  root.AppendProcessingInstruction("calib", "step=\"2\"");
  return doc;
}

TEST(XmlWrite, BuiltDocumentSerialisesToExactCompactText) {
  const Document doc = BuildSample();
  EXPECT_EQ(
      doc.Xml(),
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
      "<!-- written by the calibration -->"
      "<Qelvar Version=\"3\" Build=\"a&amp;b\">"
      "<Nuvexa><DebugOptions ErrorHandling=\"1\" Log=\"\"/><Empty/><Name>Left &lt;wall&gt;</Name></Nuvexa>"
      "<Script><![CDATA[if (a < b && c) {}]]></Script>"
      "<?calib step=\"2\"?>"
      "</Qelvar>");
}

TEST(XmlWrite, IndentedOutputWithCrLfMatchesGolden) {
  EXPECT_TRUE(testsupport::MatchesGolden(
      BuildSample().Xml(SaveOptions{.indent = true, .lineEnd = LineEnd::kCrLf}),
      testsupport::SourcePath("platform/xml/tests/data/sample-indented-crlf.xml")));
}

TEST(XmlWrite, IndentationNeverTouchesTextContent) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<a><b>x<c>y</c>z</b><d><e>line1\nline2</e></d></a>"));
  EXPECT_EQ(doc.Xml(SaveOptions{.indent = true, .indentText = "  ", .lineEnd = LineEnd::kCrLf}),
            "<a>\r\n"
            "  <b>x<c>y</c>z</b>\r\n"
            "  <d>\r\n"
            "    <e>line1\nline2</e>\r\n"
            "  </d>\r\n"
            "</a>\r\n");
}

TEST(XmlWrite, LineAfterTopLevelBreaksOnlyBetweenTopLevelNodes) {
  const Document doc = BuildSample();
  const std::string text = doc.Xml(SaveOptions{.lineAfterTopLevel = true});
  EXPECT_EQ(text.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!--"), 0u);
  EXPECT_THAT(text, HasSubstr("-->\n<Qelvar"));
  EXPECT_EQ(text.substr(text.size() - 10), "</Qelvar>\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(XmlWrite, NodeXmlWritesTheSubtreeOnly) {
  const Document doc = BuildSample();
  EXPECT_EQ(doc.SelectSingleNode("Qelvar/Nuvexa/Name").Xml(), "<Name>Left &lt;wall&gt;</Name>");
  EXPECT_EQ(doc.SelectSingleNode("Qelvar/Nuvexa/Name").FirstChild().Xml(), "Left &lt;wall&gt;");
  EXPECT_EQ(doc.SelectSingleNode("Qelvar/Nuvexa/Empty").Xml(SaveOptions{.indent = true}), "<Empty/>");
}

struct EscapeCase {
  std::string value;
  std::string attributeForm;  // as written between the quotes
  std::string textForm;       // as written as element content
};

// Whatever a caller stores must read back unchanged: the markup characters,
// whitespace that attribute normalisation would turn into spaces, a CR that
// line-end normalisation would turn into LF, and high bytes untouched.
const EscapeCase kEscapes[] = {
    {"a<b", "a&lt;b", "a&lt;b"},
    {"a&b", "a&amp;b", "a&amp;b"},
    {"a>b", "a&gt;b", "a&gt;b"},
    {"say \"hi\"", "say &quot;hi&quot;", "say \"hi\""},
    {"it's", "it's", "it's"},
    {"&amp;", "&amp;amp;", "&amp;amp;"},
    {"tab\there", "tab&#9;here", "tab\there"},
    {"two\nlines", "two&#10;lines", "two\nlines"},
    {"cr\r\nlf", "cr&#13;&#10;lf", "cr&#13;\nlf"},
    {"  padded  ", "  padded  ", "  padded  "},
    {"bell\x07", "bell&#7;", "bell&#7;"},
    {"\xE9t\xE9 \xC3\xA9", "\xE9t\xE9 \xC3\xA9", "\xE9t\xE9 \xC3\xA9"},
    {"]]>", "]]&gt;", "]]&gt;"},
    {" ", " ", "&#32;"},
    {"\t\n ", "&#9;&#10; ", "&#9;\n "},
};

TEST(XmlWrite, WhitespaceOnlyTextSurvivesASaveAndADefaultLoad) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<a>&#32;</a>"));
  ASSERT_EQ(doc.Root().Text(), " ");
  const std::string text = doc.Xml();
  EXPECT_EQ(text, "<a>&#32;</a>");
  Document back;
  ASSERT_TRUE(back.LoadXml(text));
  EXPECT_EQ(back.Root().Text(), " ");
}

TEST(XmlWrite, EscapedValuesRoundTrip) {
  for (const EscapeCase& c : kEscapes) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    Document doc;
    Node a = doc.AppendElement("a");
    ASSERT_TRUE(a.SetAttribute("k", c.value));
    ASSERT_TRUE(a.AppendElement("t").AppendText(c.value));
    ASSERT_TRUE(a.AppendElement("c").AppendCData(c.value));
    const std::string text = doc.Xml();
    EXPECT_THAT(text, HasSubstr("k=\"" + c.attributeForm + "\""));
    EXPECT_THAT(text, HasSubstr("<t>" + c.textForm + "</t>"));

    Document back;
    ASSERT_TRUE(back.LoadXml(text, LoadOptions{.preserveWhitespace = true})) << text;
    EXPECT_EQ(back.Root().Attribute("k"), c.value);
    EXPECT_EQ(back.SelectSingleNode("a/t").Text(), c.value);
    EXPECT_EQ(back.SelectSingleNode("a/c").Text(), c.value);
    EXPECT_EQ(back.Xml(), text);
  }
}

TEST(XmlWrite, CDataWithSectionEndIsSplit) {
  Document doc;
  doc.AppendElement("a").AppendCData("x]]>y]]>");
  EXPECT_EQ(doc.Xml(), "<a><![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]></a>");
}

TEST(XmlWrite, LoadedDocumentWritesBackItsCompactForm) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE r><!--c--><r a=\"1\" b=\"&lt;\"><x/>"
      "t&amp;u<![CDATA[c]]><?p d?></r>";
  Document doc;
  ASSERT_TRUE(doc.LoadXml(text));
  EXPECT_EQ(doc.Xml(), text);
  // Single quotes and <x></x> come back in the one canonical form.
  ASSERT_TRUE(doc.LoadXml("<?xml version='1.0'?><r k='\"'><x></x></r>"));
  EXPECT_EQ(doc.Xml(), "<?xml version=\"1.0\"?><r k=\"&quot;\"><x/></r>");
}

class XmlSave : public testsupport::TempFolderTest {};

TEST_F(XmlSave, SavedFileLoadsBackEqual) {
  const Document doc = BuildSample();
  const std::filesystem::path file = Root() / "settings.xml";
  const XmlStatus saved = doc.Save(file);
  ASSERT_TRUE(saved) << saved.reason;
  EXPECT_EQ(ReadBytes(file), doc.Xml());
  Document back;
  ASSERT_TRUE(back.Load(file));
  EXPECT_EQ(back.Xml(), doc.Xml());
}

TEST_F(XmlSave, SaveIntoMissingFolderFailsWithErrno) {
  const XmlStatus status = BuildSample().Save(Root() / "no-such-folder" / "settings.xml");
  EXPECT_EQ(status.error, XmlError::kIo);
  EXPECT_EQ(status.osError, ENOENT);
  EXPECT_THAT(status.reason, HasSubstr("no-such-folder"));
}

TEST_F(XmlSave, FailedSaveLeavesThePreviousFile) {
  const std::filesystem::path file = Root() / "settings.xml";
  const std::string previous = "<Qelvar Version=\"2\"/>";
  WriteBytes(file, previous);

  Document big;
  Node root = big.AppendElement("Qelvar");
  for (int i = 0; i < 2000; ++i) root.AppendElement("Item").SetAttribute("Value", std::to_string(i));
  XmlStatus status;
  {
    ScopedFileSizeLimit limit(4096);
    status = big.Save(file);
  }
  EXPECT_EQ(status.error, XmlError::kIo);
  EXPECT_EQ(status.osError, EFBIG);
  EXPECT_FALSE(status.reason.empty());
  EXPECT_EQ(ReadBytes(file), previous);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Root()))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace platform::xml
